/*
 * Checks atoms, tagged values that carry a name, a type, an optional source span and a flag
 * telling whether the value is released with the atom. Small helpers build the values, and
 * ownedAtom turns a type number into an atom that is ready to be cloned and destroyed. The tests
 * then follow ownership through clone and destroy, in both orders, and compare the printed
 * pictures. Many ownership checks have no assertion of their own: a leak or double release shows
 * only when the tests run under a sanitizer.
 */
#include "vrkatom.h"
#include "stream_capture.h"

#include "msgs_capture.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "odict.h"
#include "oconvert.h"
#include "olex.h"
#include "olist.h"
#include "oname.h"
#include "orow.h"
#include "ostack.h"
#include "ostrdict.h"
#include "osysibm.h"
#include "vrkcol.h"
#include "vrknode.h"
#include "vrkucore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A table record with a column chain holding one column: an owned catalog
// atom releases the whole tree.
void* _catalogRecord()
{
    auto* ptable = static_cast<SYSTABLES*>(osysibmCreate(OSYSIBM_OBID_SYSTABLES, nullptr));
    EXPECT_EQ(osysibmInit(ptable), 0);
    ptable->header.Flag = 1;
    ptable->NAME = ocharCreateFromFixed("T1", 2, 850);
    ptable->COLUMNS_CHILD = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS);
    auto* pcolumn = static_cast<SYSCOLUMNS*>(osysibmCreate(OSYSIBM_OBID_SYSCOLUMNS, nullptr));
    EXPECT_EQ(osysibmInit(pcolumn), 0);
    pcolumn->NAME = ocharCreateFromFixed("C1", 2, 850);
    // The chain takes the column and the table takes the chain, so the caller has a single pointer
    // to hand over.
    ochaineAppend(ptable->COLUMNS_CHILD, pcolumn);
    return ptable;
}

const char* name(const char* pzc)
{
    return onameInternGlobal(pzc);
}

ochar* text(const char* pzc)
{
    return ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850);
}

olist* refList()
{
    olist* plist = olistCreateRef(nullptr, nullptr);
    // One item is enough to make clone and destroy walk the list instead of meeting an empty one.
    olistAppend(plist, olistCreateRefItem(plist, 0, nullptr));
    return plist;
}

std::string picture(const vrkatom* patom)
{
    // vrkatomPrint writes to a FILE, so its output is captured and returned as a string that can
    // be compared exactly, blanks and line ends included.
    return captureStream([&](FILE* pfile) { vrkatomPrint(patom, pfile); });
}

TEST(Atom, SpanNeedsBothLocations)
{
    olexLocation locStart = {3, 5, 3, 9, 0};
    olexLocation locEnd = {4, 1, 6, 12, 0};

    vrkatom* patom = vrkatomCreateInteger(name("MAXRC"), 8, nullptr, nullptr);
    // The flags are compared as a whole: an integer has nothing to release, and without locations
    // the span bit must be absent.
    EXPECT_EQ(patom->ulFlags, VRKATOM_F_NOT_OWNED);
    EXPECT_EQ(patom->sFirstLine + patom->sFirstColumn + patom->sLastLine + patom->sLastColumn, 0);
    vrkatomDestroy(patom);

    // A start without an end is still recorded, but the span bit stays off and the last line
    // remains 0.
    patom = vrkatomCreateInteger(name("MAXRC"), 8, &locStart, nullptr);
    EXPECT_EQ(patom->ulFlags & VRKATOM_F_SPAN, 0u);
    EXPECT_EQ(patom->sFirstLine, 3);
    EXPECT_EQ(patom->sFirstColumn, 5);
    EXPECT_EQ(patom->sLastLine, 0);
    vrkatomDestroy(patom);

    // The span runs from the first position of locStart to the last position of locEnd, giving
    // 3:5-6:12. The end of locStart (3:9) and the start of locEnd (4:1) are not used.
    patom = vrkatomCreateInteger(name("MAXRC"), 8, &locStart, &locEnd);
    EXPECT_NE(patom->ulFlags & VRKATOM_F_SPAN, 0u);
    EXPECT_EQ(patom->sFirstLine, 3);
    EXPECT_EQ(patom->sFirstColumn, 5);
    EXPECT_EQ(patom->sLastLine, 6);
    EXPECT_EQ(patom->sLastColumn, 12);
    EXPECT_EQ(picture(patom), "ATOM MAXRC (3:5-6:12) TYPE INTEGER \n    !8!\n");
    vrkatomDestroy(patom);

    // A line beyond 16 bits stays the highest line rather than wrapping.
    olexLocation locFar = {70000, 1, 70000, 2, 0};
    patom = vrkatomCreateInteger(name("MAXRC"), 8, &locFar, &locFar);
    // 70000 cut to 16 bits would come out as 4464, a believable but wrong line; the limit 32767 is
    // kept instead.
    EXPECT_EQ(patom->sFirstLine, INT16_MAX);
    vrkatomDestroy(patom);
}

TEST(Atom, GenericConstructorKeepsThePartOfItsType)
{
    // The value arrives as one wide word and is cut to the member of the type: 0x1FF keeps its low
    // byte 0xFF, and 0x12345 below keeps its low 16 bits 0x2345.
    vrkatom* patom = vrkatomCreate(name("B"), AT_BYTE, VRKATOM_F_NOT_OWNED, 0x1FF, nullptr, nullptr);
    EXPECT_EQ(patom->value.uc, 0xFF);
    EXPECT_EQ(vrkatomGetValue(patom), 0xFFu);
    vrkatomDestroy(patom);
    patom = vrkatomCreate(name("S"), AT_SHORT, VRKATOM_F_NOT_OWNED, 0x12345, nullptr, nullptr);
    EXPECT_EQ(patom->value.us, 0x2345);
    vrkatomDestroy(patom);
    patom = vrkatomCreateInteger(name("I"), -1, nullptr, nullptr);
    // The cast looks at the low 32 bits only, so the check holds whether or not the sign was
    // extended into a wider word.
    EXPECT_EQ(static_cast<int32_t>(vrkatomGetValue(patom)), -1);
    vrkatomDestroy(patom);
}

// Every owned value type, made as the system makes them; the sanitizer build
// fails on any value left behind or freed twice.
vrkatom* ownedAtom(uint32_t ulType)
{
    // The generic constructor takes its value as an integer word, so pointers are cast to
    // uintptr_t. Passing 0 as flags leaves VRKATOM_F_NOT_OWNED clear, which makes the atom release
    // the value.
    const char* pname = name("VALUE");
    switch (ulType) {
    case AT_TASKCHAINE:
    case AT_OCHAINE: {
        ochaine* pchaine = ochaineCreate(24, nullptr, nullptr);
        // The block has the same 24 bytes that were given to ochaineCreate as the item size; the
        // two numbers must change together.
        ochaineAppend(pchaine, std::calloc(1, 24));
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pchaine), nullptr, nullptr);
    }
    case AT_DIM: return vrkatomCreateDim(pname, text("HEADER"), 0x42, nullptr, nullptr);
    case AT_OCHAR: return vrkatomCreateChar(pname, text("SELECT * FROM T "), nullptr, nullptr);
    case AT_DBLCHAR: return vrkatomCreateDoubleChar(pname, text("A"), text("B"), nullptr, nullptr);
    case AT_OLIST: return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(refList()), nullptr, nullptr);
    case AT_DBLLIST: return vrkatomCreateDoubleList(pname, refList(), refList(), nullptr, nullptr);
    case AT_OBF: {
        obf* pbf = obfCreate(64);
        obfSetRange(pbf, 3, 5);
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pbf), nullptr, nullptr);
    }
    case AT_VRKCOL:
        return vrkatomCreate(pname, ulType, 0,
                             reinterpret_cast<uintptr_t>(vrkcolCreate(text("C1"), 1, nullptr, COL_VAR)), nullptr,
                             nullptr);
    case AT_VRKNODE:
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(vrknodeCreateInteger(2, nullptr, nullptr)),
                             nullptr, nullptr);
    case AT_OSYSIBM:
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(_catalogRecord()), nullptr, nullptr);
    case AT_MATCHCOL: {
        // This type holds two columns, more than the single value word can carry, so the atom is
        // created with 0 and both pointers are set afterwards. The atom then owns both.
        vrkatom* patom = vrkatomCreate(pname, ulType, 0, 0, nullptr, nullptr);
        patom->value.apcol[0] = vrkcolCreate(text("V3"), 3, nullptr, COL_VAR);
        patom->value.apcol[1] = vrkcolCreate(text("C4"), 4, nullptr, COL_VAR);
        return patom;
    }
    case AT_ODICT: {
        odict* pdict = odictCreate(8, 80);
        // The stored value comes from malloc, so the dictionary is given std::free to release it;
        // the string dictionary below stores a plain number and needs no such call.
        odictSetDestroyProc(pdict, std::free);
        EXPECT_EQ(odictStore(pdict, 1, reinterpret_cast<uintptr_t>(std::malloc(8))), 1);
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pdict), nullptr, nullptr);
    }
    case AT_OSTRDICT: {
        ostrdict* pstrdict = ostrdictCreate(8, 80);
        EXPECT_EQ(ostrdictStore(pstrdict, "key", 1), 1);
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pstrdict), nullptr, nullptr);
    }
    case AT_OSTACK: {
        ostack* pstack = ostackCreate(4);
        EXPECT_EQ(ostackPushInt(pstack, 7), 1);
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pstack), nullptr, nullptr);
    }
    case AT_UCOREDATA:
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(vrkucoreDataCreate()), nullptr, nullptr);
    case AT_OCONVERT: {
        // Rows without columns need no registered conversion; flags 3: the
        // converter owns both rows.
        EXPECT_EQ(oconvertInitModule(), 0);
        uint32_t iRc = 0;
        oconvert* pconvert = oconvertCreate(orowCreate(0), orowCreate(0), 3, &iRc);
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pconvert), nullptr, nullptr);
    }
    case AT_BLOCK:
    case AT_FREE:
        return vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(std::malloc(16)), nullptr, nullptr);
    // The types not listed above get the plain number 7 marked as not owned, so destroy has no
    // pointer to follow.
    default: return vrkatomCreate(pname, ulType, VRKATOM_F_NOT_OWNED, 7, nullptr, nullptr);
    }
}

TEST(Atom, EveryTypeDestroysAndClonesItsOwnedValue)
{
    // The loop runs over the type numbers 1 to 27. A new type needs a higher bound here and, if it
    // owns its value, a case in ownedAtom; otherwise the default would hand it the number 7.
    for (uint32_t ulType = 1; ulType <= 27; ulType++) {
        vrkatom* patom = ownedAtom(ulType);
        ASSERT_NE(patom, nullptr) << ulType;
        // ownedAtom does not look at the result of oconvertCreate, so a failed creation is caught
        // here, before the clone.
        if (ulType == AT_OCONVERT) {
            ASSERT_NE(patom->value.pconvert, nullptr);
        }
        vrkatom* pcopy = vrkatomClone(patom);
        ASSERT_NE(pcopy, nullptr) << ulType;
        // The name is compared by address: the copy refers to the same interned name.
        EXPECT_EQ(pcopy->pname, patom->pname);
        EXPECT_EQ(pcopy->ulAtomType, ulType);
        // Destroying the source first shows that the copy owns or shares rightly.
        vrkatomDestroy(patom);
        // For a type that is shared on cloning, the value is already gone at this point and the
        // copy holds a stale pointer, which destroy must not follow. For a deep copy the value
        // must still be whole.
        vrkatomDestroy(pcopy);
    }
}

TEST(Atom, SharedTypesCopyWithoutOwning)
{
    // Cloning these five types copies the pointer and sets the not-owned flag on the copy, even
    // though the source owns its value. The copy is therefore usable only as long as the source
    // lives.
    const uint32_t shared[] = {AT_OSYSIBM, AT_BLOCK, AT_ODICT, AT_OSTRDICT, AT_FREE};
    for (uint32_t ulType : shared) {
        vrkatom* patom = ownedAtom(ulType);
        vrkatom* pcopy = vrkatomClone(patom);
        EXPECT_EQ(pcopy->value.pv, patom->value.pv) << ulType;
        EXPECT_EQ(pcopy->ulFlags & VRKATOM_F_NOT_OWNED, VRKATOM_F_NOT_OWNED) << ulType;
        vrkatomDestroy(pcopy); // leaves the source usable
        EXPECT_NE(patom->value.pv, nullptr);
        // The source still owns the value and releases it here, once.
        vrkatomDestroy(patom);
    }
}

TEST(Atom, DeepCopiesAreDistinctValues)
{
    vrkatom* patom = ownedAtom(AT_OCHAR);
    vrkatom* pcopy = vrkatomClone(patom);
    // Two owners need two buffers; the same pointer in both atoms would be released twice by the
    // destroys below.
    EXPECT_NE(pcopy->value.pchar, patom->value.pchar);
    EXPECT_STREQ(ocharGetBuffer(pcopy->value.pchar), "SELECT * FROM T ");
    vrkatomDestroy(patom);
    vrkatomDestroy(pcopy);

    // The text part of this type may be null; the clone must keep the null and still carry the
    // number over.
    vrkatom* pdim = vrkatomCreateDim(name("HEADER"), nullptr, 9, nullptr, nullptr);
    vrkatom* pdimCopy = vrkatomClone(pdim);
    EXPECT_EQ(pdimCopy->value.dim.pchar, nullptr);
    EXPECT_EQ(pdimCopy->value.dim.ulWord, 9u);
    vrkatomDestroy(pdim);
    vrkatomDestroy(pdimCopy);
}

TEST(Atom, NotOwnedValueIsLeftAndShared)
{
    ochar* pchar = text("KEPT");
    vrkatom* patom = vrkatomCreateChar(name("TBNAME"), pchar, nullptr, nullptr);
    // vrkatomCreateChar makes the atom the owner, so ownership is withdrawn before the clone. The
    // copy then shares the text instead of duplicating it, and the test itself releases the text
    // after both atoms are gone.
    vrkatomSetOwned(patom, 0);
    vrkatom* pcopy = vrkatomClone(patom);
    EXPECT_EQ(pcopy->value.pchar, pchar);
    EXPECT_NE(pcopy->ulFlags & VRKATOM_F_NOT_OWNED, 0u);
    vrkatomDestroy(pcopy);
    vrkatomDestroy(patom);
    EXPECT_STREQ(ocharGetBuffer(pchar), "KEPT");
    ocharDestroy(pchar);
    // Destroying a null atom is allowed and does nothing.
    vrkatomDestroy(nullptr);
}

TEST(Atom, PicturesByType)
{
    struct Case
    {
        vrkatom* patom;
        const char* pzcExpected;
    };
    // The atoms are built inside the table and destroyed in the loop below. None has a location,
    // so each header shows 0:0-0:0. The size 5000000000 does not fit in 32 bits, a missing name
    // prints as no_name, and AT_CHAR prints its header without the value.
    const Case cases[] = {
        {vrkatomCreateType(name("DATE"), 3, 4, nullptr, nullptr), "ATOM DATE (0:0-0:0) TYPE TYPE \n    !3! !4! \n"},
        {vrkatomCreateTripleShort(name("CCSID"), 850, 0, 1200, nullptr, nullptr),
         "ATOM CCSID (0:0-0:0) TYPE TRISHORT \n|850| |0| |1200|\n"},
        {vrkatomCreateBig(name("SIZE"), 5000000000LL, nullptr, nullptr),
         "ATOM SIZE (0:0-0:0) TYPE LONG LONG \n    !5000000000!\n"},
        {vrkatomCreateDoubleList(nullptr, nullptr, nullptr, nullptr, nullptr),
         "ATOM no_name (0:0-0:0) TYPE DBLLIST \n  plist1 : NULL\n  plist2 : NULL\n"},
        {vrkatomCreate(name("CHAR"), AT_CHAR, VRKATOM_F_NOT_OWNED, 'x', nullptr, nullptr),
         "ATOM CHAR (0:0-0:0) TYPE CHAR \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture(c.patom), c.pzcExpected);
        vrkatomDestroy(c.patom);
    }

    vrkucoreData* pcore = vrkucoreDataCreate();
    vrkatom* patom =
        vrkatomCreate(name("COREDATA"), AT_UCOREDATA, 0, reinterpret_cast<uintptr_t>(pcore), nullptr, nullptr);
    char acAddress[32];
    // This type prints as the number 25 followed by the address of its value. The address differs
    // from run to run, so the expected line is built from the same pointer.
    std::snprintf(acAddress, sizeof(acAddress), "%p \n", static_cast<void*>(pcore));
    EXPECT_EQ(picture(patom), std::string("ATOM COREDATA (0:0-0:0) TYPE 25 \n") + acAddress);
    vrkatomDestroy(patom);
}

TEST(Atom, PasswordNeverShowsInClear)
{
    // Masking goes by the name of the atom, since the type is the ordinary OCHAR. The
    // six-character value prints as eight asterisks, so the mask does not give its length.
    const char* apzcSecret[] = {"PASS", "ARGS"};
    for (const char* pzc : apzcSecret) {
        vrkatom* patom = vrkatomCreateChar(name(pzc), text("s3cr3t"), nullptr, nullptr);
        std::string s = picture(patom);
        EXPECT_EQ(s, std::string("ATOM ") + pzc + " (0:0-0:0) TYPE OCHAR \n    ********\n");
        // Kept apart from the exact comparison, so a later change of the expected picture still
        // cannot let the clear text through.
        EXPECT_EQ(s.find("s3cr3t"), std::string::npos);
        vrkatomDestroy(patom);
    }
}

} // namespace
