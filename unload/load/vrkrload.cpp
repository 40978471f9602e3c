// LOAD statement generator, frame: the check of every LOADFILE request before
// the unload, the generation context of one SELECT, the per-process dictionary
// of open LOAD files, whether this process writes a SELECT's statements, the
// choice of dialect, and the cutting of statement text into card lines.
// Relies on the control step's atoms on each SELECT and on its column sub-tasks.
#include "vrkrload.h"
#include "vrkrload_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "odict.h"
#include "ofail.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "ostrdict.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkparm.h"
#include "vrktask.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

// Decides which SELECTs get a LOAD statement and writes it. vrkrloadControlTaskGlobal walks the
// task tree (GLOBAL, UNLOAD, SELECT, column) before the unload and returns the highest code its
// checks gave. vrkrloadProcessSelect then handles one SELECT: it builds a context, finds or opens
// the LOAD file, calls the printers of the SELECT's FORMAT and flushes. Contexts live for one
// SELECT, but the streams stay in gpstrdictFicOpen, so SELECTs naming the same file write to one
// stream. vrkrloadcloseFic therefore belongs after the last SELECT.
OMSGS_MODULE("$RLOAD", "$RLOADD");

// The open LOAD files of this process by name (its bytes and the NUL).
static ostrdict* gpstrdictFicOpen = nullptr;

// Looks at the atoms of the task itself, not at inherited ones, so a value set on a task above
// still gives iDefault here.
static int32_t _vrkrloadOwnInt(vrktask* ptask, int iSlot, int32_t iDefault)
{
    vrkatom* patom = vrktaskOwnAtom(ptask, iSlot);
    return patom != nullptr ? patom->value.i : iDefault;
}

// ---------------------------------------------------------------------------
// Return codes.

// By severity, not by number: the code-page service's words belong to a
// module numbered below this one, and a warning of ours must not pass over
// them.
void _vrkrloadSetError(vrkrloadContext* pctx, uint32_t iRc)
{
    pctx->iRc = orcJoin(pctx->iRc, iRc);
}

void _vrkrloadSetWarning(vrkrloadContext* pctx, uint32_t iRc)
{
    pctx->iRc = orcHigher(pctx->iRc, iRc);
}

// boCut tells that a copy or an append lost text. The message comes once per context, held back by
// VRKRLOAD_F_TEXT_LOST, while the return code is set on each call. The flag also keeps the closing
// message of a DSNTIAUL statement from being issued.
void _vrkrloadCheckText(vrkrloadContext* pctx, bool boCut)
{
    if (!boCut)
        return;
    if ((pctx->ulFlags & VRKRLOAD_F_TEXT_LOST) == 0) {
        pctx->ulFlags |= VRKRLOAD_F_TEXT_LOST;
        (void)orcNoMemory(VRKRLOAD_RC_MEMORY, "WRITING A LOAD STATEMENT"); // the word is set below
    }
    _vrkrloadSetError(pctx, VRKRLOAD_RC_MEMORY);
}

// ---------------------------------------------------------------------------
// Request check.

static int _vrkrloadIsTaskValid(vrktask* ptaskSelect)
{
    // The LOAD atom's integer is a set of flag bits; without the atom it counts as 0 and the
    // SELECT is not checked.
    uint32_t ulLoad = static_cast<uint32_t>(_vrkrloadOwnInt(ptaskSelect, TOKEN_LOAD, 0));
    return (ulLoad & VRKRLOAD_F_REQUESTED) != 0 && vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE) != nullptr &&
                   !vrktaskIsInvalid(ptaskSelect)
               ? 1
               : 0;
}

// Each column sub-task must carry both atoms asked for here, COL for the output and SOURCECOL for
// the source; a missing one is a programming error, not a user error.
static VRKCOL* _vrkrloadColumnOf(vrktask* ptaskColumn, int iSlot)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskColumn, iSlot);
    OASSERT(patom != nullptr && patom->value.pcol != nullptr);
    return patom->value.pcol;
}

// Goes with _vrkrloadNameText: messages take a name as length and text, and an unnamed column
// gives 0 and an empty text, so the message can still be built.
static int _vrkrloadNameLength(const VRKCOL* pcol)
{
    return pcol->pcharName != nullptr ? pcol->pcharName->iSizeUsed : 0;
}

static const char* _vrkrloadNameText(const VRKCOL* pcol)
{
    return pcol->pcharName != nullptr ? ocharGetBuffer(pcol->pcharName) : "";
}

static bool _vrkrloadIsNumeric(uint32_t ulType)
{
    switch (ulType) {
    case OSYSIBM_SMALLINT:
    case OSYSIBM_INTEGER:
    case OSYSIBM_DECIMAL:
    case OSYSIBM_DOUBLE:
    case OSYSIBM_FLOAT:
    case OSYSIBM_BIGINT: return true;
    default: return false;
    }
}

static bool _vrkrloadIsCharacter(uint32_t ulType)
{
    return ulType == OSYSIBM_CHAR || ulType == OSYSIBM_VARCHAR || ulType == OSYSIBM_LONGVARCHAR;
}

static bool _vrkrloadIsGraphic(uint32_t ulType)
{
    return ulType == OSYSIBM_GRAPHIC || ulType == OSYSIBM_VARGRAPHIC || ulType == OSYSIBM_LONGVARGRAPHIC;
}

static bool _vrkrloadIsDateTime(uint32_t ulType)
{
    return ulType == OSYSIBM_DATE || ulType == OSYSIBM_TIME || ulType == OSYSIBM_TIMESTAMP;
}

// Decides from the pair of source and output type whether LOAD can take the column. Numbers may
// become another number or CHAR, but not VARCHAR; character and graphic types stay within their
// own group. A refused pair names the output column in the message.
[[nodiscard]] static uint32_t _vrkrloadControlConversion(const VRKCOL* pcolIn, const VRKCOL* pcolOut)
{
    // The type is the low byte of ulType; the higher bits have to be masked off before comparing
    // with the OSYSIBM constants.
    uint32_t ulIn = pcolIn->ulType & 0xFF, ulOut = pcolOut->ulType & 0xFF;
    bool boAllowed;
    if (_vrkrloadIsNumeric(ulIn)) {
        boAllowed = _vrkrloadIsNumeric(ulOut) || ulOut == OSYSIBM_CHAR;
    } else if (ulIn == OSYSIBM_CHAR) {
        // A CHAR source has one condition more than VARCHAR and LONG VARCHAR: when the mixed-site
        // option is 0, the output must also be flagged COL_SBCS. So CHAR to VARCHAR without that
        // flag fails at such a site, while VARCHAR to VARCHAR passes.
        int8_t cMixedSite = *static_cast<const int8_t*>(parmGet(PARM_OPTDB2_MIXSITE));
        boAllowed = _vrkrloadIsCharacter(ulOut) && (cMixedSite != 0 || (pcolOut->usFlags & COL_SBCS) != 0);
    } else if (_vrkrloadIsCharacter(ulIn)) {
        boAllowed = _vrkrloadIsCharacter(ulOut);
    } else if (_vrkrloadIsDateTime(ulIn) || ulIn == OSYSIBM_ROWID) {
        // No conversion between these types: DATE to DATE passes, DATE to TIMESTAMP is refused.
        boAllowed = ulOut == ulIn;
    } else if (_vrkrloadIsGraphic(ulIn)) {
        boAllowed = _vrkrloadIsGraphic(ulOut);
    } else {
        // LOB sources never get here: ASC passes them over, and the control
        // step refuses them for fixed-position output.
        OASSERT_TEXT_EXIT("LOAD statement check of a source column of unknown type", 8);
    }
    if (boAllowed)
        return 0;
    return orcFail(VRKRLOAD_RC_CONVERSION, vrku215e, _vrkrloadNameLength(pcolOut), _vrkrloadNameText(pcolOut));
}

[[nodiscard]] static uint32_t _vrkrloadControlDateFormat(const VRKCOL* pcolIn, const VRKCOL* pcolOut)
{
    // The output column's ulSubType holds the format letter, and the source type sets its range.
    // 'F' is good for DATE and TIMESTAMP but refused for TIME, which ends at 'E'. The default
    // branch means TIMESTAMP, as the caller comes here only for the three date and time types.
    uint32_t ulLetter = pcolOut->ulSubType;
    switch (pcolIn->ulType & 0xFF) {
    case OSYSIBM_DATE:
        if (ulLetter < 'A' || ulLetter > 'P')
            return orcFail(VRKRLOAD_RC_DATE_FORMAT, vrku200e, _vrkrloadNameLength(pcolOut), _vrkrloadNameText(pcolOut));
        return 0;
    case OSYSIBM_TIME:
        if (ulLetter < 'A' || ulLetter > 'E')
            return orcFail(VRKRLOAD_RC_DATE_FORMAT, vrku201e, _vrkrloadNameLength(pcolOut), _vrkrloadNameText(pcolOut));
        return 0;
    default:
        if (ulLetter < 'A' || ulLetter > 'F')
            return orcFail(VRKRLOAD_RC_DATE_FORMAT, vrku202e, _vrkrloadNameLength(pcolOut), _vrkrloadNameText(pcolOut));
        return 0;
    }
}

// Compares the CCSID of a character output column with the second value of the CCSID atom, which
// has to be set on the SELECT or above it. A difference gives the message with both numbers, for
// example 850 for the column against 1208 for the load.
[[nodiscard]] static uint32_t _vrkrloadControlCcsid(vrktask* ptaskSelect, const VRKCOL* pcolOut)
{
    vrkatom* patomCcsid = vrktaskInheritedAtom(ptaskSelect, TOKEN_CCSID);
    OASSERT(patomCcsid != nullptr);
    uint16_t usLoadCcsid = patomCcsid->value.aus[1];
    uint16_t usCcsid = pcolOut->usCcsid;
    // These CCSID values and outputs that are not character types are not compared. A graphic
    // source with a graphic output thus always passes, although the caller sends it here too.
    if (usCcsid == 0 || usCcsid == 0xFFFF || usCcsid == 0xFFFE || !_vrkrloadIsCharacter(pcolOut->ulType & 0xFF))
        return 0;
    // Of the column classes only COL_SBCS and COL_VBCS are held against the load CCSID; a column
    // of another class passes whatever its CCSID.
    uint16_t usClass = pcolOut->usFlags & COL_CLASS_MASK;
    if ((usClass == COL_SBCS || usClass == COL_VBCS) && usCcsid != usLoadCcsid)
        return orcFail(VRKRLOAD_RC_CCSID, vrku204w, _vrkrloadNameLength(pcolOut), _vrkrloadNameText(pcolOut),
                       static_cast<int>(usCcsid), static_cast<int>(usLoadCcsid));
    return 0;
}

// Checks each column and goes on after a bad one, so that one run names all the columns at fault.
// The result is the highest code by number, 0 when nothing was found or the SELECT has no column
// sub-tasks.
[[nodiscard]] static uint32_t _vrkrloadControlSelect(vrktask* ptaskSelect)
{
    uint32_t iRc = 0;
    int32_t iFormat = _vrkrloadOwnInt(ptaskSelect, TOKEN_FORMAT, 0);
    ochaine* pchaine = vrktaskGetSubTasks(ptaskSelect);
    for (vrktask* ptaskCol = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr;
         ptaskCol != nullptr; ptaskCol = ptaskCol->next) {
        VRKCOL* pcolOut = _vrkrloadColumnOf(ptaskCol, TOKEN_COL);
        VRKCOL* pcolIn = _vrkrloadColumnOf(ptaskCol, TOKEN_SOURCECOL);
        uint32_t ulIn = pcolIn->ulType & 0xFF;
        // The ASC command states these by position alone.
        if (iFormat == FORMAT_ASC &&
            (_vrkrloadIsDateTime(ulIn) || ulIn == OSYSIBM_BLOB || ulIn == OSYSIBM_CLOB || ulIn == OSYSIBM_DBCLOB))
            continue;
        // Columns without a positive number are passed over before the conversion check, so their
        // source types need not be among those it knows.
        if (pcolOut->iNumero <= 0)
            continue;
        OMSGS_TRACE("check column %d type %u from %u\n", pcolOut->iNumero, pcolOut->ulType, pcolIn->ulType);
        uint32_t iCol = _vrkrloadControlConversion(pcolIn, pcolOut);
        // The checks of one column add up: a column can get the conversion message and the format
        // or CCSID message as well, and the higher code counts.
        if (_vrkrloadIsDateTime(ulIn)) {
            uint32_t iDate = _vrkrloadControlDateFormat(pcolIn, pcolOut);
            iCol = iDate > iCol ? iDate : iCol;
        }
        if (_vrkrloadIsCharacter(ulIn) || _vrkrloadIsGraphic(ulIn)) {
            uint32_t iCcsid = _vrkrloadControlCcsid(ptaskSelect, pcolOut);
            iCol = iCcsid > iCol ? iCcsid : iCol;
        }
        if (iCol > iRc)
            iRc = iCol;
    }
    return iRc;
}

// Null for a format without a name here; the caller then still raises the code but issues no
// message.
static const char* _vrkrloadFormatName(int32_t iFormat)
{
    switch (iFormat) {
    case FORMAT_DELIMITED: return "DELIMITED";
    case FORMAT_IXF: return "IXF";
    case FORMAT_DEL: return "DEL";
    default: return nullptr;
    }
}

uint32_t vrkrloadControlTaskGlobal(vrktask* ptaskGlobal)
{
    OMSGS_TRACE_IN("vrkrloadControlTaskGlobal");
    uint32_t iRc = 0;
    ochaine* pchaineUnload = vrktaskGetSubTasks(ptaskGlobal);
    for (vrktask* ptaskUnload = pchaineUnload != nullptr ? static_cast<vrktask*>(pchaineUnload->pitemTop) : nullptr;
         ptaskUnload != nullptr; ptaskUnload = ptaskUnload->next) {
        ochaine* pchaineSelect = vrktaskGetSubTasks(ptaskUnload);
        for (vrktask* ptaskSelect = pchaineSelect != nullptr ? static_cast<vrktask*>(pchaineSelect->pitemTop) : nullptr;
             ptaskSelect != nullptr; ptaskSelect = ptaskSelect->next) {
            // The format is read from the SELECT itself while LOADFILE may come from a task above.
            // A SELECT without a FORMAT atom of its own is therefore not refused here.
            vrkatom* patomFormat = vrktaskOwnAtom(ptaskSelect, TOKEN_FORMAT);
            // Statements can be generated for DSNTIAUL and ASC only. With a LOADFILE in force, a
            // SELECT in format DEL is refused here even if its LOAD atom lacks the requested bit,
            // because _vrkrloadIsTaskValid is asked only afterwards.
            if (vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE) != nullptr && patomFormat != nullptr &&
                patomFormat->value.i != FORMAT_DSNTIAUL && patomFormat->value.i != FORMAT_ASC) {
                const char* pzcFormat = _vrkrloadFormatName(patomFormat->value.i);
                if (pzcFormat != nullptr)
                    omsgsFMTEDO(vrku436e, pzcFormat);
                if (VRKRLOAD_RC_FORMAT > iRc)
                    iRc = VRKRLOAD_RC_FORMAT;
                // Leaves the loop over the SELECTs only, so the next UNLOAD is checked as usual.
                break; // the rest of this UNLOAD is not checked
            }
            if (_vrkrloadIsTaskValid(ptaskSelect)) {
                uint32_t iSelect = _vrkrloadControlSelect(ptaskSelect);
                if (iSelect > iRc)
                    iRc = iSelect;
            }
        }
    }
    OMSGS_TRACE_OUT("vrkrloadControlTaskGlobal", iRc);
    return iRc;
}

// ---------------------------------------------------------------------------
// Context and LOAD files.

vrkrloadContext* _vrkrloadCreate(vrktask* ptaskSelect)
{
    (void)ptaskSelect;
    // Made by the first SELECT that needs it and shared by the later ones. After vrkrloadcloseFic
    // has dropped it, the next context makes a new one.
    if (gpstrdictFicOpen == nullptr) {
        gpstrdictFicOpen = ostrdictCreate(20, 50);
        if (gpstrdictFicOpen == nullptr)
            return nullptr;
    }
    // The zero fill is relied on: iRc starts as good, no flag is set, and a null pfileLoad means
    // that no file is open.
    auto* pctx = static_cast<vrkrloadContext*>(std::calloc(1, sizeof(vrkrloadContext)));
    if (pctx == nullptr)
        return nullptr;
    pctx->usSbcsCcsid = *static_cast<const uint16_t*>(parmGet(PARM_OPTDB2I_DECPSID));
    pctx->iMixedSite = *static_cast<const int8_t*>(parmGet(PARM_OPTDB2_MIXSITE));
    pctx->pcharFileName = ocharCreate(128, pctx->usSbcsCcsid);
    pctx->column.pcharName = ocharCreate(128, pctx->usSbcsCcsid);
    pctx->column.pcharType = ocharCreate(25, pctx->usSbcsCcsid);
    pctx->column.pcharNullValue = ocharCreate(6, pctx->usSbcsCcsid);
    // One test covers the four creations; when one failed, _vrkrloadDestroy releases the others
    // together with the record.
    if (pctx->pcharFileName == nullptr || pctx->column.pcharName == nullptr || pctx->column.pcharType == nullptr ||
        pctx->column.pcharNullValue == nullptr) {
        _vrkrloadDestroy(pctx);
        return nullptr;
    }
    return pctx;
}

// Leaves pfileLoad open on purpose: the stream belongs to gpstrdictFicOpen and other SELECTs may
// still write to it. Null is accepted because a SELECT that this host does not write never gets a
// context.
void _vrkrloadDestroy(vrkrloadContext* pctx)
{
    if (pctx == nullptr)
        return;
    ocharDestroy(pctx->pcharFileName);
    ocharDestroy(pctx->column.pcharName);
    ocharDestroy(pctx->column.pcharType);
    ocharDestroy(pctx->column.pcharNullValue);
    std::free(pctx);
}

// Leaves the stream in pctx->pfileLoad, or null there with iRc set. The first SELECT naming a file
// creates it; later ones in this process get the same stream and write on after the statements
// already there.
void _vrkrloadOpenSysin(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    vrkatom* patomFile = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE);
    OASSERT(patomFile != nullptr && patomFile->value.pchar != nullptr);
    _vrkrloadCheckText(pctx, ocharCopy(patomFile->value.pchar, pctx->pcharFileName) != 0);
    std::string strName(ocharGetBuffer(pctx->pcharFileName), static_cast<size_t>(pctx->pcharFileName->iSizeUsed));
    // The key holds the terminating NUL as well.
    int32_t iKeyLen = static_cast<int32_t>(strName.size()) + 1;
    // The dictionary keeps the FILE pointer as an integer, 0 meaning that the name is not known
    // yet. The name is the key as it was given, so two SELECTs share a stream only when they spell
    // it alike. The NUL in the key lets vrkrloadcloseFic use it as a C string.
    FILE* pfile = reinterpret_cast<FILE*>(ostrdictLoadFixed(gpstrdictFicOpen, strName.c_str(), iKeyLen));
    if (pfile != nullptr) {
        pctx->pfileLoad = pfile;
        return;
    }
    uint32_t ulRc = 0;
    // Locked while this process writes it: another run's LOAD statements are
    // refused, not mixed with these.
    pfile = toolsCreateOwnBFile(strName.c_str(), &ulRc);
    if (pfile != nullptr) {
        // A return of 0 means that the entry was not stored. The stream is then closed at once,
        // since nothing else would close it later.
        if (ostrdictStoreFixed(gpstrdictFicOpen, strName.c_str(), iKeyLen, reinterpret_cast<uintptr_t>(pfile)) == 0) {
            // Not kept, so not shared: the next SELECT naming it would empty it again.
            std::fclose(pfile);
            omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
            _vrkrloadSetError(pctx, VRKRLOAD_RC_MEMORY);
            return;
        }
        OMSGS_TRACE("LOAD file %s opened\n", strName.c_str());
        ofailTestStop("load file");
        pctx->pfileLoad = pfile;
        return;
    }
    // pfileLoad stays null here, which _vrkrloadCheckStream takes as a file without a statement,
    // so no success message follows.
    omsgsFMTEDO(vrku214e, pctx->pcharFileName->iSizeUsed, ocharGetBuffer(pctx->pcharFileName));
    _vrkrloadSetError(pctx, VRKRLOAD_RC_OPEN);
}

// Closes each LOAD file of the process and forgets them. Without an open file it returns 0, so a
// second call does no harm. Streams held by a context are invalid afterwards.
uint32_t vrkrloadcloseFic()
{
    OMSGS_TRACE_IN("vrkrloadcloseFic");
    uint32_t iRc = 0;
    if (gpstrdictFicOpen != nullptr) {
        odictCursor cursor;
        odictCursorInit(&cursor, gpstrdictFicOpen->pdict);
        uintptr_t ulKey = 0, ulValue = 0;
        while (odictCursorGet(&cursor, &ulKey, &ulValue) != 0) {
            const char* pzcName = reinterpret_cast<const char*>(ulKey);
            OMSGS_TRACE("LOAD file %s closed\n", pzcName);
            // fclose can still fail on its last write or on the close itself. The loop goes on, so
            // the other files are closed too and each failure gets its own message.
            if (std::fclose(reinterpret_cast<FILE*>(ulValue)) != 0)
                iRc = orcFail(VRKRLOAD_RC_WRITE, vrku347e, "fclose", pzcName, toolsGetError(-1));
            odictCursorNext(&cursor);
        }
        odictCursorDestroy(&cursor);
        ostrdictDestroy(gpstrdictFicOpen);
        // Back to null so that a later _vrkrloadCreate builds a new dictionary instead of using
        // the destroyed one.
        gpstrdictFicOpen = nullptr;
    }
    OMSGS_TRACE_OUT("vrkrloadcloseFic", iRc);
    return iRc;
}

// ---------------------------------------------------------------------------
// Card lines.

int _vrkrloadPrintLine80FromBuffer(const char* pcText, int n, int iColumn, int boEndLine, FILE* pfile)
{
    // iColumn is the column, counted from 1, where the next byte goes; the return value is that
    // column after the text, or 1 when the line was ended. Callers pass it into the next call.
    // Each turn writes either the whole rest or one card's share. With a limit of 72, say, 20
    // bytes at column 60 leave room for 13; if the last blank among them is at index 9, then 9
    // bytes are written, the blank is dropped, and the other 10 bytes go to the next line, giving
    // 11.
    for (;;) {
        if (iColumn + n <= VRKRLOAD_CARD_COLUMNS) {
            if (n > 0)
                std::fwrite(pcText, 1, static_cast<size_t>(n), pfile);
            if (boEndLine) {
                std::fputc('\n', pfile);
                return 1;
            }
            return iColumn + n;
        }
        int iRoom = VRKRLOAD_CARD_COLUMNS + 1 - iColumn;
        // A start beyond the last column leaves no room: the current line is ended and the whole
        // text begins at column 1 of the next.
        if (iRoom < 0)
            iRoom = 0;
        int iBlank = -1;
        // Looks backwards for the last blank that fits. The scan cannot leave the text: the rest
        // did not fit, so n is at least iRoom whenever iRoom is above 0.
        for (int i = iRoom - 1; i >= 0; i--) {
            if (pcText[i] == ' ') {
                iBlank = i;
                break;
            }
        }
        // At a blank the line end takes the blank's place, so it is skipped but not written.
        // Without a blank the text is cut where the room ends, and no byte is dropped.
        int iWrite = iBlank >= 0 ? iBlank : iRoom;
        int iSkip = iBlank >= 0 ? iBlank + 1 : iRoom;
        if (iWrite > 0)
            std::fwrite(pcText, 1, static_cast<size_t>(iWrite), pfile);
        std::fputc('\n', pfile);
        pcText += iSkip;
        n -= iSkip;
        iColumn = 1;
    }
}

// ---------------------------------------------------------------------------
// Where the statements are written.

static std::string _vrkrloadLocalHost()
{
    // An empty string stands for a failed lookup; _vrkrloadIsPartOnHost has to test for it before
    // comparing.
    char acHost[256];
    if (toolsGetHostName(acHost, sizeof acHost) != 0)
        return std::string();
    return std::string(acHost);
}

// Table name and qualifier are taken as a pair from the same source. With a LOADTBNAME but no
// LOADQUALIFIER the qualifier comes back null; it is not filled from TBQUALIFIER, which belongs to
// the other table name. Null when the SELECT has neither name.
vrkatom* _vrkrloadTargetTable(vrktask* ptaskSelect, vrkatom** ppatomQualifier)
{
    *ppatomQualifier = nullptr;
    vrkatom* patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_LOADTBNAME);
    if (patomTable != nullptr) {
        *ppatomQualifier = vrktaskOwnAtom(ptaskSelect, TOKEN_LOADQUALIFIER);
    } else {
        patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_TBNAME);
        if (patomTable != nullptr)
            *ppatomQualifier = vrktaskOwnAtom(ptaskSelect, TOKEN_TBQUALIFIER);
    }
    return patomTable;
}

// iPart is the index into the node array, whose length is the NODES_NB atom. A missing array, a
// number outside it or an entry marked -1 counts as not on this host.
int _vrkrloadIsPartOnHost(vrktask* ptaskSelect, int32_t iPart)
{
    vrkatom* patomNodes = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES);
    vrkatom* patomCount = vrktaskInheritedAtom(ptaskSelect, TOKEN_NODES_NB);
    if (patomNodes == nullptr || patomCount == nullptr || patomNodes->value.pv == nullptr || iPart < 0 ||
        iPart >= patomCount->value.i)
        return 0;
    const db2utilNodeEntry* pentry = static_cast<const db2utilNodeEntry*>(patomNodes->value.pv) + iPart;
    if (pentry->iPartition == -1)
        return 0;
    std::string strLocal = _vrkrloadLocalHost();
    // A host whose name the system does not give is no host of the table.
    if (strLocal.empty())
        return 0;
    // Compares at most the first VRKRLOAD_HOST_COMPARE bytes, and upper and lower case differ.
    // Names that agree that far count as the same host.
    return std::strncmp(pentry->acHost, strLocal.c_str(), VRKRLOAD_HOST_COMPARE) == 0 ? 1 : 0;
}

// True when one output is not on remote hosts only, or is a remote output one
// of whose partitions lives on this host.
static bool _vrkrloadIsWrittenHere(vrktask* ptaskSelect)
{
    vrkatom* patomOutput = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patomOutput == nullptr || patomOutput->value.plist == nullptr)
        return false;
    for (auto* pout = static_cast<udbOutFile*>(patomOutput->value.plist->pitemTop); pout != nullptr;
         pout = pout->next) {
        // The three bits of 0x1C together give the kind of output. One output of another kind than
        // remote host is enough, whatever the rest of the list holds.
        if ((pout->ulFlags & 0x1C) != UDB_OUT_REMOTE_HOST)
            return true;
        // A remote output without a partition set cannot be tied to this host and does not decide;
        // the next output is looked at.
        if (pout->pbfParts == nullptr)
            continue;
        uint32_t ulSize = obfGetSize(pout->pbfParts);
        for (uint32_t ul = 0; ul < ulSize; ul++) {
            // The bit number is the partition number. The bit is tested first, so the host lookup
            // is made only for partitions that this output covers.
            if (obfGet(pout->pbfParts, ul) && _vrkrloadIsPartOnHost(ptaskSelect, static_cast<int32_t>(ul)))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Identifiers.

// Words of SQL and of the LOAD statements, sorted: a bare name that is one
// of them is read as the word where a name stands, the same name delimited
// is the object's.
// clang-format off
static const char* const gapzcLoadWords[] = {
    "ADD", "AFTER", "ALL", "ALLOCATE", "ALLOW", "ALTER", "AND", "ANY", "AS", "ASC", "ASENSITIVE", "ASSOCIATE",
    "ASUTIME", "AT", "AUDIT", "AUX", "AUXILIARY", "BEFORE", "BEGIN", "BETWEEN", "BIGINT", "BIT", "BLOB",
    "BUFFERPOOL", "BY", "CALL", "CAPTURE", "CASCADED", "CASE", "CAST", "CCSID", "CHAR", "CHARACTER", "CHECK",
    "CLOB", "CLONE", "CLOSE", "CLUSTER", "COLLECTION", "COLLID", "COLUMN", "COMMENT", "COMMIT", "CONCAT",
    "CONDITION", "CONNECT", "CONNECTION", "CONSTRAINT", "CONTAINS", "CONTENT", "CONTINUE", "CREATE", "CURRENT",
    "CURRENT_DATE", "CURRENT_LC_CTYPE", "CURRENT_PATH", "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURSOR", "DATA", "DATABASE", "DATE", "DAY", "DAYS", "DBCLOB", "DBINFO", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEFAULTIF", "DELETE", "DESCRIPTOR", "DETERMINISTIC", "DISABLE", "DISALLOW", "DISTINCT", "DO", "DOCUMENT",
    "DOUBLE", "DROP", "DSSIZE", "DYNAMIC", "EDITPROC", "ELSE", "ELSEIF", "ENCODING", "ENCRYPTION", "END", "ENDING",
    "ERASE", "ESCAPE", "EXCEPT", "EXCEPTION", "EXECUTE", "EXISTS", "EXIT", "EXPLAIN", "EXTERNAL", "FENCED",
    "FETCH", "FIELDPROC", "FINAL", "FIRST", "FLOAT", "FOR", "FREE", "FROM", "FULL", "FUNCTION", "GENERATED", "GET",
    "GLOBAL", "GO", "GOTO", "GRANT", "GRAPHIC", "GROUP", "HANDLER", "HAVING", "HOLD", "HOUR", "HOURS", "IF",
    "IMMEDIATE", "IN", "INCLUSIVE", "INDEX", "INDICATORS", "INHERIT", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT",
    "INTEGER", "INTERSECT", "INTO", "IS", "ISOBID", "ITERATE", "JAR", "JOIN", "KEEP", "KEY", "LABEL", "LANGUAGE",
    "LAST", "LC_CTYPE", "LEAVE", "LEFT", "LIKE", "LOAD", "LOBS", "LOCAL", "LOCALE", "LOCATOR", "LOCATORS", "LOCK",
    "LOCKMAX", "LOCKSIZE", "LONG", "LOOP", "MAINTAINED", "MATERIALIZED", "METHOD", "MICROSECOND", "MICROSECONDS",
    "MINUTE", "MINUTES", "MIXED", "MODIFIED", "MODIFIES", "MONTH", "MONTHS", "NEXT", "NEXTVAL", "NO", "NONE",
    "NOT", "NULL", "NULLIF", "NULLS", "NUMPARTS", "OBID", "OF", "OLD", "ON", "OPEN", "OPTIMIZATION", "OPTIMIZE",
    "OR", "ORDER", "ORGANIZATION", "OUT", "OUTER", "PACKAGE", "PACKED", "PADDED", "PARAMETER", "PART", "PARTITION",
    "PARTITIONED", "PARTITIONING", "PATH", "PERIOD", "PIECESIZE", "PLAN", "POSITION", "PRECISION", "PREPARE",
    "PREVVAL", "PRIOR", "PRIQTY", "PRIVILEGES", "PROCEDURE", "PROGRAM", "PSID", "PUBLIC", "QUERY", "QUERYNO",
    "READS", "REAL", "REFERENCES", "REFRESH", "RELEASE", "RENAME", "REPEAT", "REPLACE", "RESIGNAL", "RESTRICT",
    "RESULT", "RESUME", "RETURN", "RETURNS", "REVOKE", "RIGHT", "ROLE", "ROLLBACK", "ROW", "ROWID", "ROWSET",
    "RUN", "SAVEPOINT", "SCHEMA", "SCRATCHPAD", "SECOND", "SECONDS", "SECQTY", "SECURITY", "SELECT", "SENSITIVE",
    "SEQUENCE", "SET", "SIGNAL", "SIMPLE", "SMALLINT", "SOME", "SOURCE", "SPECIFIC", "STANDARD", "STATEMENT",
    "STATIC", "STAY", "STOGROUP", "STORES", "STYLE", "SUMMARY", "SYNONYM", "SYSDATE", "SYSTEM", "SYSTIMESTAMP",
    "TABLE", "TABLESPACE", "THEN", "TIME", "TIMESTAMP", "TO", "TRIGGER", "TRUNCATE", "TYPE", "UNDO", "UNION",
    "UNIQUE", "UNTIL", "UPDATE", "USER", "USING", "VALIDPROC", "VALUE", "VALUES", "VARCHAR", "VARGRAPHIC",
    "VARIABLE", "VARIANT", "VCAT", "VERSIONING", "VIEW", "VOLATILE", "VOLUMES", "WHEN", "WHENEVER", "WHERE",
    "WHILE", "WITH", "WLM", "XMLCAST", "XMLEXISTS", "XMLNAMESPACES", "YEAR", "YEARS", "ZONE"
};
// clang-format on

static bool _vrkrloadIsWord(std::string_view sv)
{
    // Names may come padded with blanks, which would hide a match: "ORDER   " has to be found as
    // ORDER.
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    // The search relies on the table being in ascending byte order and in upper case; a word added
    // out of order may not be found, and may hide others. Lower-case names never match here, but
    // the caller delimits those anyway.
    return std::binary_search(std::begin(gapzcLoadWords), std::end(gapzcLoadWords), sv,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

// Appends the name to pcharOut, delimited where a bare name would be misread. False means that the
// name was not appended whole, or that memory for the copy ran out. A missing name appends nothing
// and counts as success.
bool _vrkrloadAppendIdent(ochar* pcharOut, const ochar* pcharName, int iShift)
{
    if (pcharName == nullptr || pcharName->data.pcBuffer == nullptr)
        return true;
    unsigned char ucDelim = *static_cast<const unsigned char*>(parmGet(PARM_OPTDB2_IDDELIM));
    // DB2 folds a bare name to upper case: a name with a lower-case letter
    // names its own column only when quoted; so does one that is a word.
    const auto* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pcharName));
    size_t ulLen = static_cast<size_t>(std::max(pcharName->iSizeUsed, 0));
    // The bytes are examined only in SBCS and VBCS names, where they can be read as letters. "Qty"
    // is delimited for its lower-case letters and "ORDER" as a word, while "QTY" is left to
    // ocharBuildDelimitedIdent.
    bool boDelimit = (ocharIsSBCS(pcharName) || ocharIsVBCS(pcharName)) &&
                     (std::any_of(puc, puc + ulLen, [](unsigned char uc) { return uc >= 'a' && uc <= 'z'; }) ||
                      _vrkrloadIsWord(std::string_view(reinterpret_cast<const char*>(puc), ulLen)));
    if (!boDelimit)
        return ocharBuildDelimitedIdent(pcharOut, pcharName, ucDelim, iShift) >= 0;
    // Stripping changes the string, so it works on a copy and the caller's name stays as it is.
    // Without it, padding blanks would stand between the delimiters.
    ochar* pcharStripped = ocharClone(pcharName);
    if (pcharStripped == nullptr)
        return false;
    ocharStrip(pcharStripped, ' ');
    bool boWhole = ocharBuildDelimited(pcharOut, pcharStripped, ucDelim, iShift) >= 0;
    ocharDestroy(pcharStripped);
    return boWhole;
}

// ---------------------------------------------------------------------------
// One SELECT.

// Statements stay in the stream's buffer until flushed; a worker forked later
// would inherit them and write them a second time, and a full disk would only
// show at the end of the process. So each SELECT's statements are flushed and
// checked here.
static std::string _vrkrloadLoadFileName(vrktask* ptaskSelect)
{
    // Reads the name from the atom again, without testing for null: _vrkrloadOpenSysin has already
    // asserted that the atom and its text exist.
    vrkatom* patomFile = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOADFILE);
    return std::string(ocharGetBuffer(patomFile->value.pchar), static_cast<size_t>(patomFile->value.pchar->iSizeUsed));
}

// True only when there is a stream and all that was written to it so far has gone out.
static bool _vrkrloadCheckStream(vrktask* ptaskSelect, vrkrloadContext* pctx)
{
    if (pctx->pfileLoad == nullptr)
        return false;
    int iFlush = std::fflush(pctx->pfileLoad);
    // Saved at once, since the calls that follow may change errno. When the flush succeeds but the
    // error flag is set from an earlier write, errno no longer tells the cause and EIO is reported
    // in its place.
    int iErrno = errno;
    if (iFlush != 0 || std::ferror(pctx->pfileLoad) != 0) {
        omsgsFMTEDO(vrku347e, "fwrite", _vrkrloadLoadFileName(ptaskSelect).c_str(),
                    toolsGetError(iFlush != 0 ? iErrno : EIO));
        _vrkrloadSetError(pctx, VRKRLOAD_RC_WRITE);
        // The stream is shared: with the error flag left on, the next SELECT writing to this file
        // would report this failure as its own.
        std::clearerr(pctx->pfileLoad);
        return false;
    }
    return true;
}

// The generation proper; its std::string texts throw std::bad_alloc, which
// vrkrloadProcessSelect turns into the module's memory code.
static uint32_t _vrkrloadProcessSelect(vrktask* ptaskSelect, vrkrloadContext*& pctx)
{
    // Nothing to write on this host is a success: 0 is returned and pctx stays null. pctx is a
    // reference so that the caller can reach the context, and free it, even when an exception ends
    // this function.
    if (!_vrkrloadIsWrittenHere(ptaskSelect))
        return 0;
    pctx = _vrkrloadCreate(ptaskSelect);
    if (pctx == nullptr)
        return orcFail(VRKRLOAD_RC_MEMORY, vrku363e, toolsGetError(ENOMEM));
    switch (_vrkrloadOwnInt(ptaskSelect, TOKEN_FORMAT, 0)) {
    case FORMAT_DSNTIAUL:
        _vrkrloadOpenSysin(ptaskSelect, pctx);
        // Unlike the ASC case, the printer is called whatever the open gave, so it has to allow
        // for a null pfileLoad.
        _vrkrloadPrintDsntiaul(ptaskSelect, pctx);
        // A statement memory cut is no generated LOAD file.
        if (_vrkrloadCheckStream(ptaskSelect, pctx) && (pctx->ulFlags & VRKRLOAD_F_TEXT_LOST) == 0)
            omsgsFMTEDO(vrku442i, _vrkrloadLoadFileName(ptaskSelect).c_str(), pctx->iRecordLength);
        break;
    case FORMAT_ASC:
        _vrkrloadOpenSysin(ptaskSelect, pctx);
        // The three blocks are written in this order, and only with an open file and no error so
        // far; a file name cut for lack of memory also stops them here.
        if (pctx->iRc == 0 && pctx->pfileLoad != nullptr) {
            _vrkrloadPrintAscLoadBlock(ptaskSelect, pctx);
            _vrkrloadPrintAscMethodBlock(ptaskSelect, pctx);
            _vrkrloadPrintAscTsColumnBlock(ptaskSelect, pctx);
            _vrkrloadCheckStream(ptaskSelect, pctx);
        }
        break;
    // Other formats write nothing; vrkrloadControlTaskGlobal refuses them beforehand when the
    // SELECT carries them with a LOADFILE.
    default: break;
    }
    return pctx->iRc;
}

uint32_t vrkrloadProcessSelect(vrktask* ptaskSelect)
{
    OMSGS_TRACE_IN("vrkrloadProcessSelect");
    vrkrloadContext* pctx = nullptr;
    uint32_t iRc;
    // Keeps std::bad_alloc from passing to the caller, and lets the context be freed on both
    // paths.
    try {
        iRc = _vrkrloadProcessSelect(ptaskSelect, pctx);
    } catch (const std::bad_alloc&) {
        // Whatever part of the statement reached the file is no statement to
        // load with: the SELECT fails, with the message told once.
        if (pctx != nullptr) {
            // Goes through the context so that the message is not repeated when lost text was
            // already reported, and so that an earlier code is joined with this one.
            _vrkrloadCheckText(pctx, true);
            iRc = pctx->iRc;
        } else {
            iRc = orcNoMemory(VRKRLOAD_RC_MEMORY, "WRITING A LOAD STATEMENT");
        }
    }
    // Frees the context only; the LOAD file stays open for the next SELECT that names it.
    _vrkrloadDestroy(pctx);
    OMSGS_TRACE_OUT("vrkrloadProcessSelect", iRc);
    return iRc;
}
