// Catalog records filled from rows of the catalog tables, and their dumps.
// A row column is read by the form of the field it feeds (osysibm_int.h) and
// never past the column's length: rows come from outside.
#include "osysibm_int.h"

#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "omsgs.h"
#include "orow.h"

#include <cstring>

// Turns catalog rows into records and prints records as text, both driven by the field description
// of a kind instead of code per structure. The Put functions name an OBID and hand over to
// _sysibmFill, which walks the kind's fields while _sysibmFillField checks and converts one column
// at a time; two of them then derive TYPEID from the type text. The record dumps go through
// _sysibmDumpRecord, which picks the output and walks the same description. osysibmDump follows
// whole chains, relying on the header's Flag, which the fill sets, to know how many child chains a
// record has.
OMSGS_MODULE("$SSIBM", "$SSIBMD");

// The same text as the second argument of OMSGS_MODULE; dumps called without a stream are written
// under this word.
static constexpr const char* _kzcDebugWord = "$SSIBMD";

// One field from its row column; false when the column cannot hold it.
static bool _sysibmFillField(orow* prow, int32_t iColumn, void* precord, const _sysibmField& field)
{
    const unsigned char* pcPos = orowGetPos(prow, iColumn);
    uint32_t ulLength = orowGetLength(prow, iColumn);
    uint16_t usCcsid = orowGetCCSID(prow, iColumn);
    // A column with CCSID 0 names no code page, so its text is taken as 850.
    if (usCcsid == 0)
        usCcsid = OCHAR_CCSID_850;
    if (pcPos == nullptr)
        return false;
    switch (field.form) {
    case SF_CHILD:
        // Links are pointer-wide; a narrower column can only say "no chain".
        if (ulLength >= sizeof(void*))
            std::memcpy(_sysibmAt<ochaine*>(precord, field), pcPos, sizeof(void*));
        else {
            // A 4-byte column of zeros where pointers take 8 bytes gives a null chain, and so does
            // an empty column. One nonzero byte refuses the row, since part of a pointer cannot be
            // used.
            for (uint32_t i = 0; i < ulLength; ++i)
                if (pcPos[i] != 0)
                    return false;
            *_sysibmAt<ochaine*>(precord, field) = nullptr;
        }
        return true;
    case SF_CHAR:
        if (ulLength < 1)
            return false;
        *_sysibmAt<char>(precord, field) = static_cast<char>(pcPos[0]);
        return true;
    case SF_FIXED:
        // A wider column is accepted and its first ucWidth bytes are used; a shorter one would be
        // read past its end.
        if (ulLength < field.ucWidth)
            return false;
        // The new string replaces the field's pointer without destroying an old one, so the record
        // must not own strings before the fill. A failed creation leaves the field null and
        // refuses the column.
        return (*_sysibmAt<ochar*>(precord, field) = ocharCreateFromFixed(pcPos, field.ucWidth, usCcsid)) != nullptr;
    case SF_VARCHAR: {
        // Needed before the subtraction below: with a length of 0 or 1, ulLength - 2 would wrap to
        // a huge unsigned value and let any prefix through.
        if (ulLength < 2)
            return false;
        auto sLen = get_sbe16(pcPos);
        // The prefix must fit in what follows it: a 10-byte column holds at most 8 bytes of text,
        // so a prefix of 9 is refused, and FF FF reads as -1 and is refused too. The creation call
        // gets the position but not the column length, so this is where the text is bounded.
        if (sLen < 0 || static_cast<uint32_t>(sLen) > ulLength - 2)
            return false;
        return (*_sysibmAt<ochar*>(precord, field) = ocharCreateFromVarchar(pcPos, usCcsid, 0)) != nullptr;
    }
    case SF_I16:
        if (ulLength < 2)
            return false;
        *_sysibmAt<int16_t>(precord, field) = get_sbe16(pcPos);
        return true;
    case SF_I32:
        if (ulLength < 4)
            return false;
        *_sysibmAt<int32_t>(precord, field) = get_sbe32(pcPos);
        return true;
    // Read as signed before widening: FF FF FF FF becomes -1 in the 64-bit field, not 4294967295.
    case SF_CARD:
        if (ulLength < 4)
            return false;
        *_sysibmAt<int64_t>(precord, field) = get_sbe32(pcPos);
        return true;
    case SF_F64:
        if (ulLength < 8)
            return false;
        // No byte swap here, unlike the integer forms; memcpy also spares the column from having
        // to be aligned for a double.
        std::memcpy(_sysibmAt<double>(precord, field), pcPos, 8);
        return true;
    }
    // Reached when the form is none of the listed values, as each case above returns.
    return false;
}

// Returns 0, or 12 when the row is too short or a column is refused. The OBID must have a
// description, because the result of the lookup is used without a test. On 12 the fields before
// the refused one stay filled, strings included, and the later ones keep what they held, so the
// record still has to be released by whoever owns it.
[[nodiscard]] static int _sysibmFill(int16_t sObid, orow* prow, void* precord)
{
    const _sysibmKind* pkind = _sysibmFindKind(sObid);
    auto* pheader = static_cast<osysibmHeader*>(precord);
    // The header is set before the row is checked, so even a refused record carries its kind and
    // its number of child slots. ItemNext and ItemPrev are left alone.
    pheader->pOwner = nullptr;
    pheader->Obid = pkind->sObid;
    pheader->Flag = pkind->sFlag;
    // Columns count from 0, so a last column of 18 needs a row of at least 19. This one test
    // covers the whole walk below, provided iLastColumn is kept in step with the field table.
    if (orowGetNbColumn(prow) <= pkind->iLastColumn) {
        omsgsDebug("row of %d columns for %s\n", orowGetNbColumn(prow), pkind->pzcName);
        return 12;
    }
    // A first field marked SF_NEXT therefore reads column 2; column 1 is read when a field names
    // it.
    int32_t iColumn = 1;
    for (uint32_t i = 0; i < pkind->ulFieldCount; ++i) {
        const _sysibmField& field = pkind->pfield[i];
        // The field keeps its content and iColumn does not move, so such fields can stand anywhere
        // in the table without shifting the others.
        if (field.cColumn == SF_NO_ROW)
            continue;
        // Fields marked 5, SF_NEXT, SF_NO_ROW, SF_NEXT read columns 5, 6, none and 7. Inserting a
        // filled field in a table shifts the SF_NEXT fields after it, up to the next explicit
        // column.
        iColumn = field.cColumn == SF_NEXT ? iColumn + 1 : field.cColumn;
        if (!_sysibmFillField(prow, iColumn, precord, field)) {
            omsgsDebug("column %d cannot hold %s.%s\n", iColumn, pkind->pzcName, field.pzcName);
            return 12;
        }
    }
    return 0;
}

// The type id of a catalog type text, a 16-bit value widened with its sign.
static int32_t _sysibmTypeId(const ochar* pcharType)
{
    if (pcharType == nullptr || osysibmCreateDictType() != 0)
        return 0;
    // A text that is not in the type table gives 0, like a null text. The lookup pads or cuts the
    // text to 8 characters, and REAL and FLOAT give the same id.
    return static_cast<int16_t>(osysibmGetId(pcharType));
}

// Like the other Put functions, pairs a structure with its OBID. The two must agree, because the
// fill writes at the offsets of the OBID's description and cannot check the structure behind the
// pointer.
int osysibmPutSystablespace(orow* prow, SYSTABLESPACE* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSTABLESPACE, prow, precord);
}

int osysibmPutSystablepart(orow* prow, Systablepart* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSTABLEPART, prow, precord);
}

int osysibmPutSystables(orow* prow, SYSTABLES* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSTABLES, prow, precord);
}

int osysibmPutSyscolumns(orow* prow, SYSCOLUMNS* precord)
{
    int iRc = _sysibmFill(OSYSIBM_OBID_SYSCOLUMNS, prow, precord);
    // COLTYPE has to be filled first, as the id is looked up from it. After a refused row it may
    // not be set, so TYPEID is left untouched.
    if (iRc == 0)
        precord->TYPEID = _sysibmTypeId(precord->COLTYPE);
    return iRc;
}

int osysibmPutSysfields(orow* prow, Sysfields* precord)
{
    int iRc = _sysibmFill(OSYSIBM_OBID_SYSFIELDS, prow, precord);
    // Same order as for SYSCOLUMNS, with FLDTYPE as the source text.
    if (iRc == 0)
        precord->TYPEID = _sysibmTypeId(precord->FLDTYPE);
    return iRc;
}

int osysibmPutSysrels(orow* prow, Sysrels* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSRELS, prow, precord);
}

int osysibmPutSysindexes(orow* prow, SYSINDEXES* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSINDEXES, prow, precord);
}

int osysibmPutSysforeignkeys(orow* prow, Sysforeignkeys* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSFOREIGNKEYS, prow, precord);
}

int osysibmPutSysindexpart(orow* prow, Sysindexpart* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSINDEXPART, prow, precord);
}

int osysibmPutSyskeys(orow* prow, Syskeys* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSKEYS, prow, precord);
}

int osysibmPutSysvtree(orow* prow, Sysvtree* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSVTREE, prow, precord);
}

int osysibmPutSysvltree(orow* prow, Sysvltree* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSVLTREE, prow, precord);
}

int osysibmPutSysviews(orow* prow, Sysviews* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSVIEWS, prow, precord);
}

int osysibmPutSysviewdep(orow* prow, Sysviewdep* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSVIEWDEP, prow, precord);
}

int osysibmPutSysstogroup(orow* prow, Sysstogroup* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSSTOGROUP, prow, precord);
}

int osysibmPutSysvolumes(orow* prow, Sysvolumes* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSVOLUMES, prow, precord);
}

int osysibmPutSyscopy(orow* prow, SYSCOPY* precord)
{
    // The format cuts the name at 39 characters and pads it to 40, so this 17-character name is
    // followed by 23 blanks before the arrow.
    omsgsDebug("\n%-40.39s -->\n", "osysibmPutSyscopy");
    // The code is held back so that the closing trace is written for refused rows too.
    int iRc = _sysibmFill(OSYSIBM_OBID_SYSCOPY, prow, precord);
    omsgsDebug("\n%-40.39s <--\n", "osysibmPutSyscopy");
    return iRc;
}

int osysibmPutSyslgrnx(orow* prow, Syslgrnx* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSLGRNX, prow, precord);
}

int osysibmPutSysdatatypes(orow* prow, Sysdatatypes* precord)
{
    return _sysibmFill(OSYSIBM_OBID_SYSDATATYPES, prow, precord);
}

// ---------------------------------------------------------------------------
// Dumps

// The stream when one is given, else the debug word; false when neither is
// read, so that nothing is formatted for nobody.
static bool _sysibmSink(FILE* pfile, omsgsSink* psink)
{
    // One of the two targets is set and the other is null: a stream wins, and the word is used
    // without one.
    psink->pfile = pfile;
    psink->pzcWord = pfile == nullptr ? _kzcDebugWord : nullptr;
    return pfile != nullptr || omsgsIsSelected(_kzcDebugWord);
}

static unsigned long _sysibmAddress(const void* pv)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pv));
}

static void _sysibmDumpHeader(const omsgsSink& sink, const void* precord)
{
    auto* pheader = static_cast<const osysibmHeader*>(precord);
    omsgsSinkWrite(sink, "      **** HEADER START ****: %lx\n", _sysibmAddress(precord));
    omsgsSinkWrite(sink, "\tItemNext : %lx\n", _sysibmAddress(pheader->ItemNext));
    omsgsSinkWrite(sink, "\tItemPrev : %lx\n", _sysibmAddress(pheader->ItemPrev));
    omsgsSinkWrite(sink, "\tpOwner   : %lx\n", _sysibmAddress(pheader->pOwner));
    // Going through uint16_t stops the sign from spreading: an Obid of -1 prints as ffff, not
    // ffffffff.
    omsgsSinkWrite(sink, "\tObid     : %x\n", static_cast<unsigned>(static_cast<uint16_t>(pheader->Obid)));
    omsgsSinkWrite(sink, "\tFlag     : %x\n", static_cast<unsigned>(static_cast<uint16_t>(pheader->Flag)));
    omsgsSinkWrite(sink, "      **** HEADER END   ****\n");
}

// Reads each field by the form that the fill wrote it with, so a new form needs a case in both
// switches. Fields that no row fills are printed as well.
static void _sysibmDumpFields(const omsgsSink& sink, const _sysibmKind* pkind, void* precord)
{
    for (uint32_t i = 0; i < pkind->ulFieldCount; ++i) {
        const _sysibmField& field = pkind->pfield[i];
        const char* pzcName = field.pzcName;
        switch (field.form) {
        case SF_CHILD:
            // Prints the address of the chain alone; its records are reached by osysibmDump.
            omsgsSinkWrite(sink, "\t%-16s: %lx\n", pzcName, _sysibmAddress(*_sysibmAt<ochaine*>(precord, field)));
            break;
        case SF_CHAR: {
            char c = *_sysibmAt<char>(precord, field);
            // A flag that was never set is zero and prints as a blank, which keeps NUL bytes out
            // of the text.
            omsgsSinkWrite(sink, "\t%-16s: %c\n", pzcName, c == '\0' ? ' ' : c);
            break;
        }
        case SF_FIXED:
        case SF_VARCHAR: {
            const ochar* pchar = *_sysibmAt<ochar*>(precord, field);
            // A string field may be null, for instance after a refused fill, and is shown as such
            // instead of being passed on.
            if (pchar == nullptr) {
                omsgsSinkWrite(sink, "\t%-16s: (null)\n", pzcName);
                break;
            }
            omsgsSinkWrite(sink, "\t%-16s:\n", pzcName);
            // Gets both targets of the sink, of which one is null, so the string lands where the
            // other lines go.
            ocharDump2(sink.pzcWord, sink.pfile, pchar, 8);
            break;
        }
        case SF_I16:
            omsgsSinkWrite(sink, "\t%-16s: %li\n", pzcName, static_cast<long>(*_sysibmAt<int16_t>(precord, field)));
            break;
        case SF_I32:
            omsgsSinkWrite(sink, "\t%-16s: %li\n", pzcName, static_cast<long>(*_sysibmAt<int32_t>(precord, field)));
            break;
        case SF_CARD:
            omsgsSinkWrite(sink, "\t%-16s: %lli\n", pzcName,
                           static_cast<long long>(*_sysibmAt<int64_t>(precord, field)));
            break;
        case SF_F64: omsgsSinkWrite(sink, "\t%-16s: %g\n", pzcName, *_sysibmAt<double>(precord, field)); break;
        }
    }
}

// One record: the block line, the header, every field, and the closing line
// of the kinds that have one.
static void _sysibmDumpRecord(FILE* pfile, int16_t sObid, void* precord, bool boClosing)
{
    omsgsSink sink;
    // Tested first, so an unselected debug word costs neither the lookup nor the formatting.
    if (!_sysibmSink(pfile, &sink))
        return;
    // Used without a test, so callers must pass an OBID that has a description, and a record of
    // that same kind.
    const _sysibmKind* pkind = _sysibmFindKind(sObid);
    omsgsSinkWrite(sink, "  **** Bloc %s %p ****\n", pkind->pzcName, precord);
    _sysibmDumpHeader(sink, precord);
    _sysibmDumpFields(sink, pkind, precord);
    if (boClosing)
        omsgsSinkWrite(sink, "  **** FIN BLOC %s ****\n", pkind->pzcName);
}

// Also the fallback of osysibmDump for kinds without a dump procedure.
void osysibmDumpHeader(FILE* pfile, void* precord)
{
    omsgsSink sink;
    if (_sysibmSink(pfile, &sink))
        _sysibmDumpHeader(sink, precord);
}

// Takes the record untyped, which gives the record dumps the signature of _sysibmDumpProc.
void osysibmDumpSystablespace(FILE* pfile, void* precord)
{
    _sysibmDumpRecord(pfile, OSYSIBM_OBID_SYSTABLESPACE, precord, false);
}

void osysibmDumpSystables(FILE* pfile, void* precord)
{
    _sysibmDumpRecord(pfile, OSYSIBM_OBID_SYSTABLES, precord, true);
}

void osysibmDumpSyscolumns(FILE* pfile, void* precord)
{
    _sysibmDumpRecord(pfile, OSYSIBM_OBID_SYSCOLUMNS, precord, true);
}

void osysibmDumpSysindexes(FILE* pfile, void* precord)
{
    _sysibmDumpRecord(pfile, OSYSIBM_OBID_SYSINDEXES, precord, false);
}

void _sysibmDumpSyscopy(FILE* pfile, void* precord)
{
    _sysibmDumpRecord(pfile, OSYSIBM_OBID_SYSCOPY, precord, false);
}

// Prints depth first: a record, then its child chains in slot order, then the next record. The
// chains must form a tree, since a link back to a parent chain would recurse without end.
void osysibmDump(FILE* pfile, ochaine* pchaine)
{
    if (pchaine == nullptr)
        return;
    // Looked up once from the chain, so its records are taken to be of one kind.
    _sysibmDumpProc procDump = _sysibmFindDumpProc(osysibmGetObidFromOccurs(pchaine));
    // The cast needs the chain links to be at the start of each record.
    for (void* precord = pchaine->pitemTop; precord != nullptr; precord = static_cast<ochaineItem*>(precord)->next) {
        if (procDump != nullptr)
            procDump(pfile, precord);
        else
            osysibmDumpHeader(pfile, precord);
        auto* pheader = static_cast<osysibmHeader*>(precord);
        // The child slots directly follow the header, so with a Flag of 2 they are the first two
        // pointers after it, and with 0 the loop does nothing. A structure with child chains must
        // therefore declare them before its other fields.
        auto** ppchaineChild = reinterpret_cast<ochaine**>(pheader + 1);
        for (int i = 0; i < pheader->Flag; ++i)
            if (ppchaineChild[i] != nullptr)
                osysibmDump(pfile, ppchaineChild[i]);
    }
}
