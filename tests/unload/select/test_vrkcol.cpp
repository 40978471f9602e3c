/*
 * These tests build column descriptors from catalog records, from the client's description of a
 * result column, or by hand with vrkcolCreate, then compare type, lengths, CCSID, flags and names
 * with tables of expected values. A descriptor's expression is a node that can refer to a second
 * descriptor, so many checks follow that pointer to show that the inner one is separate and stops
 * the chain. The fixture keeps three descriptors in a chain against which references are resolved
 * by name or by position. Descriptors made in a test are released with vrkcolDestroy, and those in
 * the chain by the chain's own destroy callback.
 */
#include "vrkcol.h"

#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "msgs_capture.h"
#include "packed_desc.h"
#include "syscolumn.h"
#include "vrknode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The string is new on each call and tagged with CCSID 850. Callers pass it straight into a
// descriptor, node or record and do not destroy it themselves.
ochar* name(const char* pzc)
{
    return ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850);
}

// A missing string becomes readable text, so a failed comparison prints "(none)" instead of
// reading through a null pointer. The length comes from iSizeUsed, which keeps trailing blanks:
// "ABC" and "ABC  " stay different here.
std::string text(const ochar* pchar)
{
    return pchar == nullptr ? std::string("(none)") : std::string(ocharGetBuffer(pchar), pchar->iSizeUsed);
}

// A column reference over a fresh descriptor, as the parser makes one.
VRKNODE* makeVar(const char* pzcName)
{
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, vrkcolCreate(name(pzcName), 0, nullptr, COL_VAR), nullptr,
                         0, nullptr, nullptr);
}

// vrkcolPrint writes only to a FILE, so the output goes through a temporary file and is read back.
// The rewind between writing and reading is required on such a stream and also returns to the
// first byte.
std::string picture(const VRKCOL* pcol)
{
    FILE* pfile = std::tmpfile();
    vrkcolPrint(pcol, pfile);
    std::fflush(pfile);
    std::rewind(pfile);
    std::string s;
    // c is an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(pfile)) != EOF;)
        s += static_cast<char>(c);
    std::fclose(pfile);
    return s;
}

// The search resumes one character after each hit, so overlapping occurrences would count
// separately: "aa" occurs twice in "aaa".
size_t count(const std::string& s, const std::string& sWhat)
{
    size_t n = 0;
    for (size_t i = s.find(sWhat); i != std::string::npos; i = s.find(sWhat, i + 1))
        n++;
    return n;
}

} // namespace

TEST(Vrkcol, CatalogColumnsGiveTypeLengthsAndCcsid)
{
    // The fields from iType to lLongLength are handed to makeSyscolumn; those from ulSubType on
    // are what the descriptor must hold.
    struct Case
    {
        const char* pzcWhat;
        int32_t iType;
        int16_t sLength;
        int16_t sScale;
        int16_t sCodepage;
        int16_t sDbcsCodepage;
        int16_t sComposite;
        int32_t lLongLength;
        // For DECIMAL this packs precision and scale into two bytes: (11,2) gives 11 * 256 + 2 =
        // 0x0B02. The date and time types expect 0, the other rows the length.
        uint32_t ulSubType;
        // Bytes of the stored value. A packed decimal needs precision / 2 + 1 bytes, so 11 digits
        // take 5 + 1 = 6.
        int32_t iLength;
        uint16_t usCcsid;
        // Only the character class flags; the check adds COL_NULL and COL_VAR, which all rows
        // share.
        uint16_t usClass;
    };
    // The LOB rows have sLength 0 and take their size from lLongLength: 0x80100000 without its top
    // bit is 0x00100000, or 1048576. The CCSID is not always the code page given: 1200 becomes
    // 13488 and mixed 954 becomes 5050, while 300 and 1252 pass unchanged. With all code pages 0
    // there is neither CCSID nor class.
    const Case cases[] = {
        {"DECIMAL(11,2)", 3, 11, 2, 0, 0, 0, 0, 0x0B02, 6, 0, 0},
        {"INTEGER", 2, 4, 0, 0, 0, 0, 0, 4, 4, 0, 0},
        {"TIMESTAMP", 12, 10, 0, 0, 0, 0, 0, 0, 10, 0, 0},
        {"DATE", 10, 4, 0, 0, 0, 0, 0, 0, 4, 0, 0},
        {"TIME", 11, 3, 0, 0, 0, 0, 0, 0, 3, 0, 0},
        // LONGLENGTH's top bit is not part of the length.
        {"CLOB 1M", 17, 0, 0, 819, 0, 819, static_cast<int32_t>(0x80100000u), 1048576, 1048576, 819, COL_SBCS},
        {"BLOB", 16, 0, 0, 0, 0, 0, 5000, 5000, 5000, 0, 0},
        // A Unicode database: graphic data is UCS-2.
        {"GRAPHIC in 1200", 13, 10, 0, 1208, 1200, 1208, 0, 10, 10, 13488, COL_VBCS | COL_DBCS},
        {"VARGRAPHIC in 930", 14, 20, 0, 930, 300, 930, 0, 20, 20, 300, COL_VBCS | COL_DBCS},
        // No composite code page: the column's own code page.
        {"CHAR without composite", 7, 8, 0, 1252, 0, 0, 0, 8, 8, 1252, COL_SBCS},
        {"CHAR mixed 954", 8, 30, 0, 0, 0, 954, 0, 30, 30, 5050, COL_VBCS},
        {"CHAR FOR BIT DATA", 7, 8, 0, 0, 0, 0, 0, 8, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The 7 is the column number expected in iNumeroDb2, and 'Y' makes the column nullable,
        // which gives COL_NULL.
        SyscolumnsPtr psys = makeSyscolumn("C1", c.iType, c.sLength, c.sScale, 7, 'Y', c.sCodepage, c.sDbcsCodepage,
                                           c.sComposite, c.lLongLength);
        VRKCOL* pcol = vrkcolCreateFromSyscolumn(psys.get());
        ASSERT_NE(pcol, nullptr);
        EXPECT_EQ(text(pcol->pcharName), "C1");
        EXPECT_EQ(pcol->ulType, static_cast<uint32_t>(c.iType));
        EXPECT_EQ(pcol->ulSubType, c.ulSubType);
        EXPECT_EQ(pcol->iLength, c.iLength);
        EXPECT_EQ(pcol->usCcsid, c.usCcsid);
        EXPECT_EQ(pcol->usFlags, COL_NULL | COL_VAR | c.usClass);
        // The catalog number goes to iNumeroDb2 alone; iNumero, the position that references are
        // matched by, stays 0.
        EXPECT_EQ(pcol->iNumero, 0);
        EXPECT_EQ(pcol->iNumeroDb2, 7);
        EXPECT_EQ(pcol->pcharDefault, nullptr);

        // The expression is a reference to a copy of the descriptor without expression.
        const VRKNODE* pnode = pcol->pnodeExpression;
        ASSERT_NE(pnode, nullptr);
        EXPECT_EQ(pnode->isTypeNoeud, NODE_VAR);
        EXPECT_EQ(pnode->isAttr, c.iType);
        const VRKCOL* pcolSelf = pnode->left.pcolVal;
        ASSERT_NE(pcolSelf, nullptr);
        // If the node pointed back to pcol, the descriptor and its own expression would form a
        // loop.
        EXPECT_NE(pcolSelf, pcol);
        EXPECT_EQ(pcolSelf->pnodeExpression, nullptr);
        EXPECT_EQ(text(pcolSelf->pcharName), "C1");
        EXPECT_EQ(pcolSelf->ulSubType, c.ulSubType);
        EXPECT_EQ(pcolSelf->usCcsid, c.usCcsid);
        EXPECT_EQ(pcolSelf->iNumeroDb2, 7);
        vrkcolDestroy(pcol);
    }
}

// One record is read three times with more information each time: no default, then DEFAULTVALUE,
// then an owning table with a packed descriptor.
TEST(Vrkcol, CatalogDefaultComesFromThePackedDescriptorElseTheRecord)
{
    SyscolumnsPtr psys = makeSyscolumn("C1", 7, 5, 0, 0, 'N', 850, 0, 850);
    VRKCOL* pcol = vrkcolCreateFromSyscolumn(psys.get());
    EXPECT_EQ(pcol->pcharDefault, nullptr);
    EXPECT_EQ(pcol->usFlags, COL_VAR | COL_SBCS);
    vrkcolDestroy(pcol);

    psys->DEFAULTVALUE = name("'ABC'");
    pcol = vrkcolCreateFromSyscolumn(psys.get());
    EXPECT_EQ(text(pcol->pcharDefault), "'ABC'");
    // Record and descriptor are released separately, so they must not hold the same string.
    EXPECT_NE(pcol->pcharDefault, psys->DEFAULTVALUE);
    vrkcolDestroy(pcol);

    // A table with a packed descriptor gives the value as DB2 stores it.
    SystablesPtr ptable = makeSystable(packedDescriptor(0x0A00, {{0, "ABC  "}}));
    // DEFAULTVALUE is still set to 'ABC' with its quotes, so reading back the blank-padded "ABC  "
    // proves that the packed descriptor takes precedence.
    psys->header.pOwner = ptable.get();
    pcol = vrkcolCreateFromSyscolumn(psys.get());
    EXPECT_EQ(text(pcol->pcharDefault), "ABC  ");
    // The clone is read only after its source is gone, which shows that its default does not
    // depend on the source's lifetime.
    VRKCOL* pcolCopy = vrkcolClone(pcol);
    vrkcolDestroy(pcol);
    EXPECT_EQ(text(pcolCopy->pcharDefault), "ABC  ");
    vrkcolDestroy(pcolCopy);
    // The record only borrowed the table. ptable is declared later and therefore destroyed first,
    // so without this reset psys would be left with a dangling owner pointer.
    psys->header.pOwner = nullptr;
}

TEST(Vrkcol, CatalogColumnsThatNoDescriptorCanTellGiveNone)
{
    struct Case
    {
        const char* pzcWhat;
        int32_t iType;
        int16_t sLength;
        int16_t sScale;
    };
    // The decimal rows step just outside the limits: precision 32, a scale above the precision,
    // and precision 0.
    const Case cases[] = {
        {"DISTINCT", 47, 9, 2},
        {"DECIMAL(32,0)", 3, 32, 0},
        {"DECIMAL(5,6)", 3, 5, 6},
        {"DECIMAL(0,0)", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SyscolumnsPtr psys = makeSyscolumn("MONEY", c.iType, c.sLength, c.sScale);
        EXPECT_EQ(vrkcolCreateFromSyscolumn(psys.get()), nullptr) << c.pzcWhat;
    }
    // The largest decimal still accepted, with scale equal to precision: 31 is 0x1F, hence 0x1F1F,
    // and 31 / 2 + 1 gives 16 bytes.
    SyscolumnsPtr psys = makeSyscolumn("MONEY", 3, 31, 31);
    VRKCOL* pcol = vrkcolCreateFromSyscolumn(psys.get());
    ASSERT_NE(pcol, nullptr);
    EXPECT_EQ(pcol->ulSubType, 0x1F1Fu);
    EXPECT_EQ(pcol->iLength, 16);
    vrkcolDestroy(pcol);
}

// Types arrive here as the client's SQL codes and must come out as the catalog's internal numbers,
// for example -99 as 17 for a CLOB.
TEST(Vrkcol, ResultColumnsDescribedByDb2)
{
    struct Case
    {
        const char* pzcWhat;
        int16_t sSqlType;
        uint32_t ulSize;
        int16_t sDigits;
        uint32_t ulOctetLength;
        uint16_t usCcsidClient;
        uint32_t ulType;
        uint32_t ulSubType;
        int32_t iLength;
        uint16_t usCcsid;
        uint16_t usClass;
        int32_t iLobs;
    };
    // Size and octet length differ for many types, and the rows fix which one counts. INTEGER
    // takes its 4 octets and not its 10 digits, DBCLOB its 500 characters and not its 1000 octets.
    // DECIMAL(7,2) follows neither: 7 / 2 + 1 gives 4 bytes although the client reports 9.
    const Case cases[] = {
        {"CHAR FOR BIT DATA", -2, 10, 0, 10, 1208, 7, 10, 10, 0, COL_FBD, 0},
        {"VARCHAR", 12, 20, 0, 20, 850, 8, 20, 20, 850, COL_SBCS, 0},
        {"CHAR mixed", 1, 20, 0, 20, 1208, 7, 20, 20, 1208, COL_VBCS, 0},
        {"DECIMAL(7,2)", 3, 7, 2, 9, 1208, 3, 0x0702, 4, 0, COL_FBD, 0},
        {"DECIMAL(11,2)", 3, 11, 2, 13, 1208, 3, 0x0B02, 6, 0, COL_FBD, 0},
        {"INTEGER", 4, 10, 0, 4, 1208, 2, 4, 4, 0, COL_FBD, 0},
        {"DATE", 91, 10, 0, 6, 850, 10, 10, 67, 850, COL_SBCS, 0},
        {"TIME", 92, 8, 0, 6, 850, 11, 8, 65, 850, COL_SBCS, 0},
        {"TIMESTAMP", 93, 26, 6, 16, 850, 12, 26, 66, 850, COL_SBCS, 0},
        {"BLOB", -98, 5000, 0, 5000, 1208, 16, 5000, 5000, 0, COL_FBD, 1},
        {"CLOB", -99, 1000, 0, 1000, 1208, 17, 1000, 1000, 1208, COL_VBCS, 1},
        {"DBCLOB", -350, 500, 0, 1000, 1208, 18, 500, 500, 1200, COL_DBCS, 1},
        // The double-byte part of the client's CCSID, 1200 when it has none.
        {"GRAPHIC in 1208", -95, 10, 0, 20, 1208, 13, 10, 10, 1200, COL_DBCS, 0},
        {"GRAPHIC in 850", -95, 10, 0, 20, 850, 13, 10, 10, 1200, COL_DBCS, 0},
        {"VARGRAPHIC in 954", -96, 10, 0, 20, 954, 14, 10, 10, 13488, COL_DBCS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // Starts at 0 for each row, so the value checked afterwards is what this one column added.
        int32_t iLobs = 0;
        // Position 2 counts from zero, so both numbers are expected to be 3. The 1 after the octet
        // length makes the column nullable.
        VRKCOL* pcol = vrkcolCreateFromColDescription(2, "RES", c.sSqlType, c.ulSize, c.sDigits, c.ulOctetLength, 1,
                                                      c.usCcsidClient, 0, &iLobs);
        ASSERT_NE(pcol, nullptr);
        EXPECT_EQ(pcol->ulType, c.ulType);
        EXPECT_EQ(pcol->ulSubType, c.ulSubType);
        EXPECT_EQ(pcol->iLength, c.iLength);
        EXPECT_EQ(pcol->usCcsid, c.usCcsid);
        EXPECT_EQ(pcol->usFlags, COL_NULL | COL_VAR | c.usClass);
        EXPECT_EQ(iLobs, c.iLobs);
        EXPECT_EQ(pcol->iNumero, 3);
        EXPECT_EQ(pcol->iNumeroDb2, 3);
        EXPECT_EQ(text(pcol->pcharName), "RES");
        // The name keeps CCSID 850 even in the rows where the client's data is in 1208.
        EXPECT_EQ(pcol->pcharName->usCCSID, 850);
        ASSERT_NE(pcol->pnodeExpression, nullptr);
        EXPECT_EQ(pcol->pnodeExpression->isTypeNoeud, NODE_VAR);
        EXPECT_EQ(pcol->pnodeExpression->left.pcolVal->pnodeExpression, nullptr);
        EXPECT_EQ(pcol->pnodeExpression->left.pcolVal->ulSubType, c.ulSubType);
        vrkcolDestroy(pcol);
    }
}

// The argument before the LOB counter decides the name: 0 in the table above keeps the given one,
// 1 generates one from the position, and 2 leaves the column without a name even though "X" is
// passed.
TEST(Vrkcol, ResultColumnNamesAndRefusals)
{
    int32_t iLobs = 0;
    // Unnamed: generated from the position.
    VRKCOL* pcol = vrkcolCreateFromColDescription(4, "", 4, 10, 0, 4, 0, 850, 1, &iLobs);
    ASSERT_NE(pcol, nullptr);
    EXPECT_EQ(text(pcol->pcharName), "COL005");
    EXPECT_EQ(pcol->usFlags, COL_VAR | COL_FBD | COL_NAMED);
    // The generated name must reach the inner descriptor too, or the expression would refer to a
    // column without a name.
    EXPECT_EQ(text(pcol->pnodeExpression->left.pcolVal->pcharName), "COL005");
    vrkcolDestroy(pcol);

    // Another unnamed value: no name at all.
    pcol = vrkcolCreateFromColDescription(0, "X", 4, 10, 0, 4, 0, 850, 2, &iLobs);
    ASSERT_NE(pcol, nullptr);
    EXPECT_EQ(pcol->pcharName, nullptr);
    vrkcolDestroy(pcol);

    // SQL_NUMERIC has no internal type; the client's lengths are checked.
    EXPECT_EQ(vrkcolCreateFromColDescription(0, "N", 2, 10, 0, 4, 0, 850, 0, &iLobs), nullptr);
    // The decimal refusals in turn: precision 40 is above 31, scale 8 is above precision 7, and a
    // scale may not be negative.
    EXPECT_EQ(vrkcolCreateFromColDescription(0, "D", 3, 40, 0, 21, 0, 850, 0, &iLobs), nullptr);
    EXPECT_EQ(vrkcolCreateFromColDescription(0, "D", 3, 7, 8, 4, 0, 850, 0, &iLobs), nullptr);
    EXPECT_EQ(vrkcolCreateFromColDescription(0, "D", 3, 7, -1, 4, 0, 850, 0, &iLobs), nullptr);
    // An octet length of 0x80000000 does not fit the signed 32-bit iLength.
    EXPECT_EQ(vrkcolCreateFromColDescription(0, "B", -98, 0, 0, 0x80000000u, 0, 850, 0, &iLobs), nullptr);
    // The refused BLOB must not be counted, since the caller gets no descriptor for it.
    EXPECT_EQ(iLobs, 0);
}

// A generated name is COL and the item number padded to at least three digits, so 5 gives COL005
// while 1234 keeps all four. COL_NAMED marks such a name.
TEST(Vrkcol, DefaultNames)
{
    struct Case
    {
        int32_t iNumero;
        const char* pzcName;
    };
    const Case cases[] = {{5, "COL005"}, {42, "COL042"}, {999, "COL999"}, {123, "COL123"}, {1234, "COL1234"}};
    for (const Case& c : cases) {
        // Item n whose expression is A + 1.
        VRKCOL* pcol = vrkcolCreate(nullptr, c.iNumero,
                                    vrknodeCreate(NODE_OPRT, NODE_PLS_OP, makeVar("A"),
                                                  vrknodeCreateInteger(1, nullptr, nullptr), 0, nullptr, nullptr),
                                    COL_OPRT);
        // An operator expression has no column name to lend, so the name stays null until
        // vrkcolBuildDefaultName runs.
        EXPECT_EQ(pcol->pcharName, nullptr);
        EXPECT_EQ(vrkcolBuildDefaultName(pcol), 0);
        EXPECT_EQ(text(pcol->pcharName), c.pzcName);
        EXPECT_EQ(pcol->pcharName->usCCSID, 850);
        EXPECT_EQ(pcol->usFlags, COL_OPRT | COL_NAMED);
        vrkcolDestroy(pcol);
    }

    // Item 5 whose expression is the column A: A's name, not generated.
    VRKCOL* pcol = vrkcolCreate(nullptr, 5, makeVar("A"), 0);
    EXPECT_EQ(text(pcol->pcharName), "A"); // lent at creation already
    EXPECT_EQ(vrkcolBuildDefaultName(pcol), 0);
    EXPECT_EQ(text(pcol->pcharName), "A");
    EXPECT_EQ(pcol->usFlags & COL_NAMED, 0);
    vrkcolDestroy(pcol);
}

namespace {

// A chain of descriptors as the control step builds one for a table.
class VrkcolChain : public testing::Test
{
protected:
    // The order of the items matters, because a search takes the first match. They cover a name
    // with trailing blanks, a descriptor without a name and a plain name, each with its own flag
    // bits.
    void SetUp() override
    {
        // The callback lets ochaineDestroy in TearDown release the appended descriptors along with
        // the chain.
        pchaine = ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem);
        append(name("NAME   "), 1, 10, 0x0410);
        append(nullptr, 2, 11, 0x0020);
        append(name("OTHER"), 3, 12, 0x0080);
    }
    void TearDown() override { ochaineDestroy(pchaine); }

    // The chain takes over the new descriptor, which in turn holds pcharName.
    void append(ochar* pcharName, int32_t iNumero, int32_t iNumeroDb2, uint16_t usFlags)
    {
        VRKCOL* pcol = vrkcolCreate(pcharName, iNumero, nullptr, usFlags);
        pcol->iNumeroDb2 = iNumeroDb2;
        pcol->ulType = 7;
        // Length and CCSID are derived from the position, so a test can tell which descriptor was
        // copied: item 1 has 21 and 801, item 3 has 23 and 803.
        pcol->ulSubType = pcol->iLength = 20 + iNumero;
        pcol->usCcsid = static_cast<uint16_t>(800 + iNumero);
        pcol->pcharDefault = name("DFLT");
        ochaineAppend(pchaine, pcol);
    }

    ochaine* pchaine = nullptr;
};

} // namespace

TEST_F(VrkcolChain, ReferenceResolvesByNameIgnoringTrailingBlanks)
{
    // Position 9 exists nowhere in the chain, so only the name can match; the position is then
    // overwritten with 1.
    VRKCOL* pcolRef = vrkcolCreate(name("NAME"), 9, nullptr, COL_VAR);
    ASSERT_EQ(vrkcolCheckVariable(pcolRef, pchaine), 0);
    EXPECT_EQ(pcolRef->iNumero, 1);
    EXPECT_EQ(pcolRef->iNumeroDb2, 10);
    EXPECT_EQ(pcolRef->ulType, 7u);
    EXPECT_EQ(pcolRef->ulSubType, 21u);
    EXPECT_EQ(pcolRef->iLength, 21);
    EXPECT_EQ(pcolRef->usCcsid, 801);
    // The flags found are added to the reference's own and do not replace them.
    EXPECT_EQ(pcolRef->usFlags, COL_VAR | 0x0410);
    EXPECT_EQ(text(pcolRef->pcharName), "NAME");
    EXPECT_EQ(text(pcolRef->pcharDefault), "DFLT");
    vrkcolDestroy(pcolRef);
}

TEST_F(VrkcolChain, ReferenceWithoutNameResolvesByPosition)
{
    // The first descriptor whose position matches, named or not.
    VRKCOL* pcolRef = vrkcolCreate(nullptr, 3, nullptr, 0);
    ASSERT_EQ(vrkcolCheckVariable(pcolRef, pchaine), 0);
    EXPECT_EQ(pcolRef->iNumeroDb2, 12);
    // A reference without a name also receives the name of the descriptor it met.
    EXPECT_EQ(text(pcolRef->pcharName), "OTHER");
    EXPECT_EQ(pcolRef->usFlags, 0x0080);
    vrkcolDestroy(pcolRef);

    // A named reference meets the unnamed descriptor by position.
    pcolRef = vrkcolCreate(name("Z"), 2, nullptr, 0);
    // Z equals no name in the chain, but item 2 has none to compare, so its position decides.
    ASSERT_EQ(vrkcolCheckVariable(pcolRef, pchaine), 0);
    EXPECT_EQ(pcolRef->iNumeroDb2, 11);
    EXPECT_EQ(text(pcolRef->pcharName), "Z");
    vrkcolDestroy(pcolRef);
}

// Position is no fallback when both sides have names. A failed search must leave the reference as
// it was, which the checks after the return code confirm.
TEST_F(VrkcolChain, NamedReferenceMatchingNoNameIsNotFound)
{
    // Same position as the named descriptor OTHER, but another name.
    VRKCOL* pcolRef = vrkcolCreate(name("NOPE"), 3, nullptr, COL_VAR);
    EXPECT_EQ(vrkcolCheckVariable(pcolRef, pchaine), COL_RC_NOT_FOUND);
    EXPECT_EQ(pcolRef->iNumeroDb2, 0);
    EXPECT_EQ(pcolRef->usFlags, COL_VAR);
    EXPECT_EQ(pcolRef->pcharDefault, nullptr);
    vrkcolDestroy(pcolRef);
}

// A default already present on the reference wins over the chain's "DFLT"; an empty one is filled,
// as the first chain test shows.
TEST_F(VrkcolChain, ReferenceKeepsItsNameAndDefaultAndFlags)
{
    VRKCOL* pcolRef = vrkcolCreate(name("NAME"), 0, nullptr, COL_ORDER_DESC);
    pcolRef->pcharDefault = name("MINE");
    ASSERT_EQ(vrkcolCheckVariable(pcolRef, pchaine), 0);
    EXPECT_EQ(text(pcolRef->pcharName), "NAME");
    EXPECT_EQ(text(pcolRef->pcharDefault), "MINE");
    EXPECT_EQ(pcolRef->usFlags, COL_ORDER_DESC | 0x0410);
    vrkcolDestroy(pcolRef);
}

TEST(Vrkcol, CloneCopiesExpressionAndDefaultAndOutlivesTheSource)
{
    VRKCOL* pcol = vrkcolCreate(name("X"), 4,
                                vrknodeCreate(NODE_OPRT, NODE_MLT_OP, makeVar("A"),
                                              vrknodeCreateInteger(3, nullptr, nullptr), 0, nullptr, nullptr),
                                COL_OPRT);
    pcol->pcharDefault = name("0");
    VRKCOL* pcolCopy = vrkcolClone(pcol);
    ASSERT_NE(pcolCopy, nullptr);
    EXPECT_NE(pcolCopy->pnodeExpression, pcol->pnodeExpression);
    // Left of the operator is the reference node for A, and left of that its descriptor. Different
    // pointers at this depth show that the whole tree was copied, not just its top node.
    EXPECT_NE(pcolCopy->pnodeExpression->left.pnode->left.pcolVal, pcol->pnodeExpression->left.pnode->left.pcolVal);
    EXPECT_NE(pcolCopy->pcharDefault, pcol->pcharDefault);
    EXPECT_EQ(pcolCopy->iNumero, 4);

    // Released in this order the copy's constant goes before the buffer it shares.
    vrkcolDestroy(pcolCopy);
    // Destroying the copy must leave the source's tree readable.
    EXPECT_EQ(text(pcol->pnodeExpression->left.pnode->left.pcolVal->pcharName), "A");
    vrkcolDestroy(pcol);
    EXPECT_EQ(vrkcolClone(nullptr), nullptr);
}

TEST(Vrkcol, PictureShowsTheReferencedDescriptorOneLevelOnly)
{
    SyscolumnsPtr psys = makeSyscolumn("C1", 2, 4, 0, 0, 'Y');
    VRKCOL* pcol = vrkcolCreateFromSyscolumn(psys.get());
    // Even a referenced descriptor that has an expression does not draw it.
    pcol->pnodeExpression->left.pcolVal->pnodeExpression = vrknodeCreateInteger(1, nullptr, nullptr);
    std::string s = picture(pcol);
    // One pair of arrows and two "column   :" headings mean the outer descriptor and the one it
    // refers to, and nothing deeper.
    EXPECT_EQ(count(s, "-------------->"), 1u);
    EXPECT_EQ(count(s, "<--------------"), 1u);
    EXPECT_EQ(count(s, "column   :"), 2u);
    EXPECT_NE(s.find("NULL VAR"), std::string::npos);
    EXPECT_NE(s.find("Pas de valeur par defaut"), std::string::npos);
    // The flag is cleared afterwards: a second picture is whole again.
    EXPECT_EQ(picture(pcol), s);
    // Printing through the services must not change the descriptor either, so the picture taken
    // afterwards is compared with the first.
    vrkcolPrintServices(pcol, "$COL");
    EXPECT_EQ(picture(pcol), s);
    vrkcolDestroy(pcol);
    // A null descriptor is accepted here; the test only needs the call to return.
    vrkcolPrint(nullptr, stdout);
}

// Each call must end its process, and the text it prints on stderr must contain the failed
// condition. Null is thus an internal error for these three, unlike for vrkcolClone and
// vrkcolPrint.
TEST(VrkcolDeath, MissingDescriptorsAndRecordsAreInternalErrors)
{
    EXPECT_DEATH(vrkcolSetNumero(nullptr, 1), "pcol != NULL");
    EXPECT_DEATH((void)vrkcolCheckVariable(nullptr, nullptr), "pcolVar != NULL");
    EXPECT_DEATH(vrkcolCreateFromSyscolumn(nullptr), "psysColumn != NULL");
}

// A graphic result column whose CCSID splits into a double-byte part that is
// no double-byte code page cannot be read: no descriptor, and a message that
// names the CCSID rather than a silent refusal.
TEST(Vrkcol, GraphicResultColumnOutsideTheDoubleByteClassIsRefusedWithAMessage)
{
    // Client CCSID 5039 finds the first row, whose 850 is the double-byte part named in the
    // expected message. The row of zeros ends the table.
    static ocnvftMixedRow amixed[] = {{5039, 1041, 850}, {0, 0, 0}};
    ocnvftMixedRow* pSaved = gamixedDecompUser;
    // The table is a global shared with the other tests in this process, so it is put back at the
    // end. The checks in between are EXPECTs, which continue after a failure and so still reach
    // the restore.
    gamixedDecompUser = amixed;
    int32_t iLobs = 0;
    for (int16_t sSqlType : {int16_t(-95), int16_t(-96), int16_t(-350)}) {
        // A new capture for each type, so the text must be exactly one message and not a growing
        // list.
        MsgsCapture msgs;
        EXPECT_EQ(vrkcolCreateFromColDescription(0, "G", sSqlType, 10, 0, 20, 1, 5039, 0, &iLobs), nullptr);
        EXPECT_EQ(msgs.text(), "VRKU457E INVALID CATEGORY FOR CCSID 850\n") << sSqlType;
    }
    // The DBCLOB type -350 is among those refused, and it must not raise the LOB count.
    EXPECT_EQ(iLobs, 0);
    gamixedDecompUser = pSaved;
}
