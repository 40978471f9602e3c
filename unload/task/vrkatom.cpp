// Atoms. The type of an atom selects how its value is destroyed, copied and
// printed; this is why the module reaches into the containers, strings,
// column descriptors, expression trees, catalog records and conversion
// descriptors of other modules.
#include "vrkatom.h"

#include "obf.h"
#include "ochaine.h"
#include "oassert.h"
#include "ochar.h"
#include "oconvert.h"
#include "odict.h"
#include "olex.h"
#include "olist.h"
#include "omsgs.h"
#include "oname.h"
#include "ostack.h"
#include "ostrdict.h"
#include "osysibm.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <string>

static int16_t _atomClamp(int32_t i)
{
    if (i > INT16_MAX)
        return INT16_MAX;
    if (i < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(i);
}

// Common first step of the constructors: it fills in the name, type, flags and span and leaves the
// value to the caller. The record comes zeroed, so value bytes that a constructor does not set
// stay zero, and so does the span when no locations are given. The name pointer is stored as it
// is, not copied, so the name must outlive the atom.
static vrkatom* _atomNew(const char* pname, uint32_t ulType, uint32_t ulFlags, const olexLocation* plocStart,
                         const olexLocation* plocEnd)
{
    vrkatom* patom = static_cast<vrkatom*>(std::calloc(1, sizeof(vrkatom)));
    if (patom == nullptr)
        return nullptr;
    patom->pname = pname;
    patom->ulAtomType = ulType;
    // The span flag is never taken from the caller but worked out again below. Flags of 0x3
    // without an end location are therefore stored as 0x1.
    patom->ulFlags = ulFlags & ~VRKATOM_F_SPAN;
    if (plocStart != nullptr) {
        patom->sFirstColumn = _atomClamp(plocStart->first_column);
        patom->sFirstLine = _atomClamp(plocStart->first_line);
    }
    if (plocEnd != nullptr) {
        patom->sLastColumn = _atomClamp(plocEnd->last_column);
        patom->sLastLine = _atomClamp(plocEnd->last_line);
    }
    // With just one location its half of the span is filled and the other half stays zero, so the
    // flag is what tells a complete span from a partial one.
    if (plocStart != nullptr && plocEnd != nullptr)
        patom->ulFlags |= VRKATOM_F_SPAN;
    return patom;
}

// The ownership flag is taken from the caller: with flags of 0 a pointer passed as the value
// belongs to the atom from then on. When no atom can be made the value is left untouched, so the
// caller still has to release it.
vrkatom* vrkatomCreate(const char* pname, uint32_t ulType, uint32_t ulFlags, uintptr_t ulValue,
                       const olexLocation* plocStart, const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, ulType, ulFlags, plocStart, plocEnd);
    if (patom == nullptr)
        return nullptr;
    // The two narrow types go through their own union members, so the excess bits are dropped:
    // 0x1FF as AT_BYTE keeps 0xFF, and 0x12345 as AT_SHORT keeps 0x2345.
    if (ulType == AT_BYTE)
        patom->value.uc = static_cast<uint8_t>(ulValue);
    else if (ulType == AT_SHORT)
        patom->value.us = static_cast<uint16_t>(ulValue);
    else
        patom->value.ulp = ulValue;
    return patom;
}

// Flagged as not owned because an integer has nothing to release. vrkatomDestroy then frees the
// record alone, and vrkatomClone carries the number over with its plain copy of the record.
vrkatom* vrkatomCreateInteger(const char* pname, int32_t iValue, const olexLocation* plocStart,
                              const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_INTEGER, VRKATOM_F_NOT_OWNED, plocStart, plocEnd);
    if (patom != nullptr)
        patom->value.i = iValue;
    return patom;
}

// The number is written through the 64-bit member, so it stays whole even where a pointer has 32
// bits; there vrkatomGetValue would return just half of it.
vrkatom* vrkatomCreateBig(const char* pname, int64_t llValue, const olexLocation* plocStart,
                          const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_LONGLONG, VRKATOM_F_NOT_OWNED, plocStart, plocEnd);
    if (patom != nullptr)
        patom->value.ll = llValue;
    return patom;
}

// The two integers lie side by side in the first eight bytes. With 64-bit pointers vrkatomGetValue
// returns both packed into one word, so read them through value.ai.
vrkatom* vrkatomCreateType(const char* pname, int32_t iFirst, int32_t iSecond, const olexLocation* plocStart,
                           const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_TYPE, VRKATOM_F_NOT_OWNED, plocStart, plocEnd);
    if (patom != nullptr) {
        patom->value.ai[0] = iFirst;
        patom->value.ai[1] = iSecond;
    }
    return patom;
}

vrkatom* vrkatomCreateTripleShort(const char* pname, uint16_t us1, uint16_t us2, uint16_t us3,
                                  const olexLocation* plocStart, const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_TRISHORT, VRKATOM_F_NOT_OWNED, plocStart, plocEnd);
    if (patom != nullptr) {
        patom->value.aus[0] = us1;
        patom->value.aus[1] = us2;
        patom->value.aus[2] = us3;
    }
    return patom;
}

// The string passes through ocharMakeC before it is stored, a step that vrkatomCreate skips when
// given the same type. A null string makes an atom without text. If the atom cannot be allocated,
// the string is neither changed nor taken over, and the caller keeps it.
vrkatom* vrkatomCreateChar(const char* pname, ochar* pchar, const olexLocation* plocStart, const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_OCHAR, 0, plocStart, plocEnd);
    if (patom != nullptr) {
        if (pchar != nullptr)
            ocharMakeC(pchar);
        patom->value.pchar = pchar;
    }
    return patom;
}

// Ownership covers the string alone; the word is plain data that lives in the record. On failure
// the string stays with the caller.
vrkatom* vrkatomCreateDim(const char* pname, ochar* pchar, uint32_t ulWord, const olexLocation* plocStart,
                          const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_DIM, 0, plocStart, plocEnd);
    if (patom != nullptr) {
        patom->value.dim.pchar = pchar;
        patom->value.dim.ulWord = ulWord;
    }
    return patom;
}

// Both strings are taken over together or, when allocation fails, not at all. Either may be null,
// and its position is kept, so the second can be present without the first.
vrkatom* vrkatomCreateDoubleChar(const char* pname, ochar* pchar1, ochar* pchar2, const olexLocation* plocStart,
                                 const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_DBLCHAR, 0, plocStart, plocEnd);
    if (patom != nullptr) {
        patom->value.apchar[0] = pchar1;
        patom->value.apchar[1] = pchar2;
    }
    return patom;
}

vrkatom* vrkatomCreateDoubleList(const char* pname, olist* plist1, olist* plist2, const olexLocation* plocStart,
                                 const olexLocation* plocEnd)
{
    vrkatom* patom = _atomNew(pname, AT_DBLLIST, 0, plocStart, plocEnd);
    if (patom != nullptr) {
        patom->value.aplist[0] = plist1;
        patom->value.aplist[1] = plist2;
    }
    return patom;
}

const char* vrkatomGetName(const vrkatom* patom)
{
    return patom->pname;
}

uint32_t vrkatomGetType(const vrkatom* patom)
{
    return patom->ulAtomType;
}

// Reads the first word whatever the type is, so for AT_DIM and the pair types it gives the first
// pointer and the second part has to be read from the union. The returned pointer still belongs to
// the atom if the atom owned it before.
uintptr_t vrkatomGetValue(const vrkatom* patom)
{
    return patom->value.ulp;
}

// To keep a pointer obtained with vrkatomGetValue beyond the life of the atom, clear the ownership
// before vrkatomDestroy. Setting it makes the atom release the value, so nobody else may release
// it as well.
void vrkatomSetOwned(vrkatom* patom, int boOwned)
{
    if (boOwned)
        patom->ulFlags &= ~VRKATOM_F_NOT_OWNED;
    else
        patom->ulFlags |= VRKATOM_F_NOT_OWNED;
}

// Operations of the values that higher modules own, set before any atom holds
// such a value and read-only afterwards.
static const vrkatomValueOps* gapValueOps[VRKATOM_VALUE_KINDS];

// Keeps the pointer, not a copy of the table, so the table must stay valid as long as atoms of
// that kind are destroyed, copied or printed. The kind is used as an array index, hence the range
// check.
void vrkatomRegisterValueOps(vrkatomValueKind kind, const vrkatomValueOps* pops)
{
    OASSERT(kind < VRKATOM_VALUE_KINDS);
    gapValueOps[kind] = pops;
}

// The operations of a kind; a value of it exists only when its module, which
// registers them, is linked and started.
static const vrkatomValueOps* _atomOps(vrkatomValueKind kind)
{
    OASSERT(gapValueOps[kind] != NULL);
    return gapValueOps[kind];
}

// The null test comes before the lookup, so an atom without a value can be destroyed even if no
// operations are registered for its kind.
static void _atomDestroyOwned(vrkatomValueKind kind, void* pv)
{
    if (pv != nullptr)
        _atomOps(kind)->procDestroy(pv);
}

// A copy of an owned value; false when one should exist but could not be made.
template <typename T>
static bool _atomCloneOwned(vrkatomValueKind kind, T* pv, T** ppCopy)
{
    *ppCopy = pv != nullptr ? static_cast<T*>(_atomOps(kind)->procClone(pv)) : nullptr;
    // A null source counts as success, since there was nothing to copy. Failure means that
    // procClone was called and returned none.
    return pv == nullptr || *ppCopy != nullptr;
}

void vrkatomDestroy(vrkatom* patom)
{
    if (patom == nullptr)
        return;
    // A value that is not owned is left alone and just the record is freed. The name is not
    // released in either case.
    if ((patom->ulFlags & VRKATOM_F_NOT_OWNED) == 0) {
        vrkatomValue& v = patom->value;
        switch (patom->ulAtomType) {
        case AT_TASKCHAINE:
        case AT_OCHAINE: ochaineDestroy(v.pchaine); break;
        // These types hold their value inside the record. They need their own cases because the
        // default would pass their bits to free: the integer 5 would be taken for a memory
        // address.
        case AT_BYTE:
        case AT_SHORT:
        case AT_INTEGER:
        case AT_CHAR:
        case AT_TYPE:
        case AT_TRISHORT:
        case AT_ONAME:
        case AT_LONGLONG: break;
        case AT_DIM: ocharDestroy(v.dim.pchar); break;
        case AT_OCHAR: ocharDestroy(v.pchar); break;
        case AT_OLIST:
            if (v.plist != nullptr)
                olistDestroy(v.plist);
            break;
        case AT_OBF:
            if (v.pbf != nullptr)
                obfDestroy(v.pbf);
            break;
        case AT_DBLCHAR:
            ocharDestroy(v.apchar[0]);
            ocharDestroy(v.apchar[1]);
            break;
        case AT_VRKCOL: _atomDestroyOwned(VRKATOM_VALUE_COL, v.pcol); break;
        case AT_VRKNODE: _atomDestroyOwned(VRKATOM_VALUE_NODE, v.pnode); break;
        case AT_OSYSIBM:
            if (v.pv != nullptr)
                osysibmDestroy(v.pv);
            break;
        case AT_DBLLIST:
            if (v.aplist[0] != nullptr)
                olistDestroy(v.aplist[0]);
            if (v.aplist[1] != nullptr)
                olistDestroy(v.aplist[1]);
            break;
        // Both halves are columns and go through the same registered operations; either may be
        // null.
        case AT_MATCHCOL:
            _atomDestroyOwned(VRKATOM_VALUE_COL, v.apcol[0]);
            _atomDestroyOwned(VRKATOM_VALUE_COL, v.apcol[1]);
            break;
        case AT_ODICT:
            if (v.pdict != nullptr)
                odictDestroy(v.pdict);
            break;
        case AT_OSTRDICT:
            if (v.pstrdict != nullptr)
                ostrdictDestroy(v.pstrdict);
            break;
        case AT_OSTACK:
            if (v.pstack != nullptr)
                ostackDestroy(v.pstack);
            break;
        case AT_UCOREDATA: _atomDestroyOwned(VRKATOM_VALUE_UCORE, v.pcoreData); break;
        case AT_OCONVERT: oconvertDestroy(v.pconvert); break;
        // A block handed over as an owned value must come from the malloc family. A new type with
        // an inline value or its own release function needs a case above, here and in
        // _atomCloneValue.
        default: // AT_BLOCK, AT_FREE and unknown types: a memory block
            std::free(v.pv);
            break;
        }
    }
    std::free(patom);
}

// Copies an owned value by the type; false when a copy that should exist
// could not be made.
static bool _atomCloneValue(const vrkatom* psource, vrkatom* pcopy)
{
    // The copy already holds every byte of the source, including its pointers. Each case replaces
    // a shared pointer with a fresh copy, while the inline types have nothing left to do. On
    // failure the caller frees just the record, so a case that made part of a copy must release
    // that part itself.
    const vrkatomValue& v = psource->value;
    vrkatomValue& c = pcopy->value;
    switch (psource->ulAtomType) {
    case AT_TASKCHAINE:
    case AT_OCHAINE:
        c.pchaine = v.pchaine != nullptr ? ochaineClone(v.pchaine) : nullptr;
        return v.pchaine == nullptr || c.pchaine != nullptr;
    case AT_BYTE:
    case AT_SHORT:
    case AT_INTEGER:
    case AT_CHAR:
    case AT_TYPE:
    case AT_TRISHORT:
    case AT_ONAME:
    case AT_LONGLONG: return true;
    // Only the string needs a copy of its own; the word came across with the record.
    case AT_DIM:
        c.dim.pchar = v.dim.pchar != nullptr ? ocharClone(v.dim.pchar) : nullptr;
        return v.dim.pchar == nullptr || c.dim.pchar != nullptr;
    case AT_OCHAR:
        c.pchar = v.pchar != nullptr ? ocharClone(v.pchar) : nullptr;
        return v.pchar == nullptr || c.pchar != nullptr;
    case AT_DBLCHAR:
        for (int i = 0; i < 2; i++)
            c.apchar[i] = v.apchar[i] != nullptr ? ocharClone(v.apchar[i]) : nullptr;
        // Both copies are tried before either result is judged. If the first succeeds and the
        // second fails, the first is released here, because nobody else would know of it.
        if ((v.apchar[0] != nullptr && c.apchar[0] == nullptr) || (v.apchar[1] != nullptr && c.apchar[1] == nullptr)) {
            ocharDestroy(c.apchar[0]);
            ocharDestroy(c.apchar[1]);
            c.apchar[0] = c.apchar[1] = nullptr;
            return false;
        }
        return true;
    case AT_OLIST: c.plist = olistClone(v.plist); return v.plist == nullptr || c.plist != nullptr;
    case AT_DBLLIST:
        c.aplist[0] = olistClone(v.aplist[0]);
        c.aplist[1] = olistClone(v.aplist[1]);
        // Same rule as for the string pair: a list that exists in the source must exist in the
        // copy, or both copies are dropped and the clone fails.
        if ((v.aplist[0] != nullptr && c.aplist[0] == nullptr) || (v.aplist[1] != nullptr && c.aplist[1] == nullptr)) {
            if (c.aplist[0] != nullptr)
                olistDestroy(c.aplist[0]);
            if (c.aplist[1] != nullptr)
                olistDestroy(c.aplist[1]);
            c.aplist[0] = c.aplist[1] = nullptr;
            return false;
        }
        return true;
    case AT_OBF: c.pbf = obfClone(v.pbf); return v.pbf == nullptr || c.pbf != nullptr;
    case AT_VRKCOL: return _atomCloneOwned(VRKATOM_VALUE_COL, v.pcol, &c.pcol);
    case AT_VRKNODE: return _atomCloneOwned(VRKATOM_VALUE_NODE, v.pnode, &c.pnode);
    // The second column is not tried when the first fails, and its slot then still holds the
    // pointer of the source. That is why the cleanup destroys slot 0 alone: destroying slot 1
    // would release a column that the source atom still owns. If the second copy is the one that
    // failed, its slot is already null.
    case AT_MATCHCOL:
        if (!_atomCloneOwned(VRKATOM_VALUE_COL, v.apcol[0], &c.apcol[0]) ||
            !_atomCloneOwned(VRKATOM_VALUE_COL, v.apcol[1], &c.apcol[1])) {
            _atomDestroyOwned(VRKATOM_VALUE_COL, c.apcol[0]);
            c.apcol[0] = c.apcol[1] = nullptr;
            return false;
        }
        return true;
    case AT_OSTACK:
        c.pstack = v.pstack != nullptr ? ostackClone(v.pstack) : nullptr;
        return v.pstack == nullptr || c.pstack != nullptr;
    case AT_UCOREDATA: return _atomCloneOwned(VRKATOM_VALUE_UCORE, v.pcoreData, &c.pcoreData);
    case AT_OCONVERT: c.pconvert = oconvertClone(v.pconvert); return v.pconvert == nullptr || c.pconvert != nullptr;
    // The copy keeps the pointer of the source and must not release it, or the value would be
    // freed twice. The shared value has to outlive each use of the copy, so do not destroy the
    // source atom first.
    default: // catalog records, blocks, dictionaries, unknown types: shared
        pcopy->ulFlags |= VRKATOM_F_NOT_OWNED;
        return true;
    }
}

vrkatom* vrkatomClone(const vrkatom* patom)
{
    if (patom == nullptr)
        return nullptr;
    vrkatom* pcopy = static_cast<vrkatom*>(std::malloc(sizeof(vrkatom)));
    if (pcopy == nullptr)
        return nullptr;
    *pcopy = *patom;
    // The plain copy must come before this call, which overwrites just the parts that need a
    // duplicate. For a value that is not owned the call is skipped, and the copied flag keeps the
    // new atom from releasing it.
    if ((patom->ulFlags & VRKATOM_F_NOT_OWNED) == 0 && !_atomCloneValue(patom, pcopy)) {
        // The failed case has already dropped its partial copies, so freeing the record is enough.
        std::free(pcopy);
        return nullptr;
    }
    return pcopy;
}

namespace {
// Where a picture goes: a stream, or raw trace text under a selector.
struct _atomOut
{
    // Decides the target in the methods below: a stream when set, otherwise the trace under the
    // selector.
    FILE* pfile;
    const char* pzcSelector;

    // The format is argument 2 and not 1 because the hidden object pointer of a member function
    // counts as the first.
    __attribute__((format(printf, 2, 3))) void put(const char* pzcFormat, ...) const
    {
        va_list args;
        va_start(args, pzcFormat);
        if (pfile != nullptr) {
            std::vfprintf(pfile, pzcFormat, args);
        } else {
            // Trace text is cut to 511 characters per call; output to a stream has no such limit.
            char ac[512];
            std::vsnprintf(ac, sizeof(ac), pzcFormat, args);
            // The finished text goes out as an argument of "%s", so a percent sign inside it, for
            // example from a name, is not read as a conversion.
            omsgsTraceTo(pzcSelector, "%s", ac);
        }
        va_end(args);
    }
    void string(const ochar* pchar, int iIndent) const
    {
        if (pfile != nullptr)
            ocharDump(pchar, pfile, iIndent);
        else
            ocharPrintServices(pchar, pzcSelector, iIndent);
    }
    void list(olist* plist) const
    {
        if (pfile != nullptr)
            olistPrint(plist, pfile, 0, 3);
        else
            olistPrintServices(plist, pzcSelector, 0, 3);
    }
    void chaine(ochaine* pchaine) const
    {
        if (pfile != nullptr)
            ochainePrint(pchaine, pfile, 0, 3);
        else
            ochainePrintServices(pchaine, pzcSelector, 0, 3);
    }
    // The print operation is optional, unlike destroy and clone, which are called without a test:
    // without it the picture shows just the label. It receives both targets and makes the choice
    // between stream and trace itself.
    void owned(vrkatomValueKind kind, const void* pv) const
    {
        if (pv != nullptr && _atomOps(kind)->procPrint != nullptr)
            _atomOps(kind)->procPrint(pv, pfile, pzcSelector);
    }
};
} // namespace

// The password and the command line sent to another host (which can hold it).
static bool _atomIsSecret(const char* pname)
{
    // Names are interned, so equal names share one address and comparing pointers is enough. It
    // also means that an atom must carry the interned pointer: a separate copy of the same text
    // would not match here and its value would be printed.
    return pname != nullptr && (pname == onameGetGlobal("PASS") || pname == onameGetGlobal("ARGS"));
}

// Gives the label for hidden atoms, whose picture never reaches the switch that prints the other
// labels. The type number is the index, so a new label must sit at exactly its number: AT_DBLLIST
// is 17 and stands at position 17.
static const char* _atomLabel(uint32_t ulType)
{
    static const char* const apzcLabel[] = {
        nullptr, "TASKCHAINE", "BYTE",    "SHORT",    "INTEGER", "DIM",     "OCHAR", "CHAR",     "OLIST", "OCHAINE",
        "OBF",   "TYPE",       "DBLCHAR", "TRISHORT", "VRKCOL",  "VRKNODE", nullptr, "DBLLIST",  nullptr, "MATCHCOL",
        "ONAME", nullptr,      "ODICT",   "OSTRDICT", "OSTACK",  nullptr,   nullptr, "LONG LONG"};
    // Numbers past the table, such as 28, give none just like the null entries, and the caller
    // then prints the number itself.
    return ulType < sizeof(apzcLabel) / sizeof(apzcLabel[0]) ? apzcLabel[ulType] : nullptr;
}

static void _atomPicture(const vrkatom* patom, const _atomOut& out, bool boFile)
{
    out.put("ATOM %s", patom->pname != nullptr ? patom->pname : "no_name");
    out.put(" (%i:%i-%i:%i)", patom->sFirstLine, patom->sFirstColumn, patom->sLastLine, patom->sLastColumn);
    const char* pzcType = boFile ? " TYPE " : " Type ";
    const vrkatomValue& v = patom->value;
    uint32_t ulType = patom->ulAtomType;
    const char* pzcLabel = _atomLabel(ulType);

    // This test has to stay ahead of the switch, which prints values. A hidden atom shows its
    // name, span and type, followed by a fixed row of asterisks that does not give away the
    // length.
    if (_atomIsSecret(patom->pname)) {
        if (pzcLabel != nullptr)
            out.put("%s%s \n", pzcType, pzcLabel);
        else
            out.put("%s%i \n", pzcType, static_cast<int>(ulType));
        out.put("    ********\n");
        return;
    }

    // A case that has printed its whole picture returns; one that breaks out gets the numeric form
    // at the end.
    switch (ulType) {
    case AT_TASKCHAINE:
        out.put("%sTASKCHAINE \n", pzcType);
        if (v.pchaine != nullptr)
            out.chaine(v.pchaine);
        return;
    case AT_BYTE: out.put("%sBYTE \n    !%i!\n", pzcType, v.uc); return;
    case AT_SHORT: out.put("%sSHORT \n    !%i!\n", pzcType, v.us); return;
    case AT_INTEGER: out.put("%sINTEGER \n    !%i!\n", pzcType, v.i); return;
    case AT_LONGLONG: out.put("%sLONG LONG \n    !%" PRId64 "!\n", pzcType, v.ll); return;
    case AT_DIM:
        out.put("%sDIM \n", pzcType);
        if (v.dim.pchar != nullptr)
            out.string(v.dim.pchar, 4);
        // The word is shown in hexadecimal: 255 appears as ff.
        out.put("    %lx \n", static_cast<unsigned long>(v.dim.ulWord));
        return;
    case AT_OCHAR:
        out.put("%sOCHAR \n", pzcType);
        if (v.pchar != nullptr)
            out.string(v.pchar, 4);
        return;
    case AT_DBLCHAR:
        out.put("%sDBLCHAR \n", pzcType);
        for (const ochar* pchar : v.apchar)
            if (pchar != nullptr)
                out.string(pchar, 4);
        return;
    // Shows the label alone; the character itself is not printed.
    case AT_CHAR: out.put("%sCHAR \n", pzcType); return;
    case AT_OLIST:
        out.put("%sOLIST \n", pzcType);
        if (v.plist != nullptr)
            out.list(v.plist);
        return;
    case AT_OCHAINE:
        out.put("%sOCHAINE \n", pzcType);
        if (v.pchaine != nullptr)
            out.chaine(v.pchaine);
        return;
    case AT_OBF:
        out.put("%sOBF \n", pzcType);
        if (v.pbf != nullptr) {
            if (out.pfile != nullptr) {
                // The stream form gets a line end of its own after the dump; the trace form does
                // not.
                obfDump(v.pbf, out.pfile);
                std::fputc('\n', out.pfile);
            } else {
                obfPrintServices(v.pbf, out.pzcSelector);
            }
        }
        return;
    case AT_TYPE: out.put("%sTYPE \n    !%i! !%i! \n", pzcType, v.ai[0], v.ai[1]); return;
    case AT_TRISHORT:
        out.put("%sTRISHORT \n", pzcType);
        out.put("|%i| |%i| |%i|\n", v.aus[0], v.aus[1], v.aus[2]);
        return;
    case AT_VRKCOL:
        out.put("%sVRKCOL \n", pzcType);
        out.owned(VRKATOM_VALUE_COL, v.pcol);
        return;
    case AT_VRKNODE:
        out.put("%sVRKNODE \n", pzcType);
        out.owned(VRKATOM_VALUE_NODE, v.pnode);
        return;
    // A missing list is named explicitly, so the picture tells which of the two is absent.
    // AT_DBLCHAR skips missing strings silently.
    case AT_DBLLIST:
        out.put("%sDBLLIST \n", pzcType);
        if (v.aplist[0] != nullptr)
            out.list(v.aplist[0]);
        else
            out.put("  plist1 : NULL\n");
        if (v.aplist[1] != nullptr)
            out.list(v.aplist[1]);
        else
            out.put("  plist2 : NULL\n");
        return;
    case AT_MATCHCOL:
        out.put("%sMATCHCOL VIEW\n", pzcType);
        out.owned(VRKATOM_VALUE_COL, v.apcol[0]);
        out.put("               TABLE\n");
        out.owned(VRKATOM_VALUE_COL, v.apcol[1]);
        return;
    // Dictionaries are shown by address, without their contents.
    case AT_ODICT:
        out.put("%sODICT\n", pzcType);
        out.put("%p \n", v.pv);
        return;
    case AT_OSTRDICT:
        out.put("%sOSTRDICT\n", pzcType);
        out.put("%p \n", v.pv);
        return;
    case AT_ONAME:
        // The dump needs a stream. In a trace this type falls through to the numeric form and
        // appears as type 20 with a pointer; AT_OSTACK does the same as type 24.
        if (boFile) {
            out.put("%sONAME\n", pzcType);
            if (patom->pname != nullptr)
                ocharDumpBuffer(patom->pname, out.pfile, patom->pname, onameGetNameSize(patom->pname));
            out.put("\n");
            return;
        }
        break;
    case AT_OSTACK:
        if (boFile) {
            out.put("%sOSTACK \n", pzcType);
            if (v.pstack != nullptr)
                ostackDump(v.pstack, out.pfile);
            return;
        }
        break;
    default: break;
    }
    // Reached by types without a case, such as catalog records, memory blocks and converters, and
    // by unknown numbers. The first word is printed as an address and not followed, so its target
    // need not be valid.
    out.put("%s%i \n", pzcType, static_cast<int>(ulType));
    out.put("%p \n", v.pv);
}

// A null atom or a null stream prints nothing. The stream check matters because a null pfile
// inside _atomOut would mean trace output, here without a selector.
void vrkatomPrint(const vrkatom* patom, FILE* pfile)
{
    if (patom == nullptr || pfile == nullptr)
        return;
    _atomPicture(patom, _atomOut{pfile, nullptr}, true);
}

// The null stream in _atomOut is what sends the picture to the trace.
void vrkatomPrintServices(const vrkatom* patom, const char* pzcSelector)
{
    if (patom == nullptr || pzcSelector == nullptr)
        return;
    _atomPicture(patom, _atomOut{nullptr, pzcSelector}, false);
}
