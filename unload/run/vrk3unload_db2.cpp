// The SQL path of a table-part unload: the SELECT of each entry runs in DB2 on
// a connection of its own; every row is fetched into the unit's input row in
// the fetched-row layout (slots of the result columns in order, then their
// value areas), LOB values are copied into LOB files from their locators, the
// numbers and indicators are brought to DB2's big-endian row forms, and the
// row goes through the same converters and gates as a decoded record.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "ochaine.h"
#include "oconvert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "orow.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkucore.h"
#include "vrktask.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$UNLOAD", nullptr);

namespace {

constexpr int32_t kPieceSize = 1024;

sqlcatColumnForm _form(const VRKCOL* pcol)
{
    return {static_cast<int32_t>(pcol->ulType), pcol->iLength, pcol->ulSubType, pcol->usCcsid, pcol->iNumeroDb2};
}

ochaine* _resultColumns(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECT);
    OASSERT(patom != NULL);
    return patom->value.pchaine;
}

// Sizes of the fixed and variable parts of the entry's fetched row.
void _vrkunloadSizeSelectDB2(vrkunloadSelect* pselect)
{
    int boLobFile = (pselect->ulFlags & VRKUNLOAD_S_LOBFILE) != 0;
    int32_t iFixed = 0, iVar = 0;
    for (auto* pcol = static_cast<VRKCOL*>(_resultColumns(pselect->punloadLink->ptaskSelect)->pitemTop);
         pcol != nullptr; pcol = pcol->next)
        iFixed += _vrkunloadSizeColDB2(pcol, boLobFile, &iVar);
    pselect->iDb2FixedSize = iFixed;
    pselect->iDb2VarSize = iVar;
}

// The slot offset of every input column of the entry that is a result
// column (by its result column number); constants keep theirs.
[[nodiscard]] uint32_t _vrkunloadPlaceColumnsDB2(vrkunloadSelect* pselect, orow* prowIn)
{
    vrktask* ptaskSelect = pselect->punloadLink->ptaskSelect;
    ochaine* pchaineEcs = vrktaskGetSubTasks(ptaskSelect);
    int c = 0;
    for (auto* ptaskEcs = pchaineEcs != nullptr ? static_cast<vrktask*>(pchaineEcs->pitemTop) : nullptr;
         ptaskEcs != nullptr && c < prowIn->iNbColumnAdded; ptaskEcs = ptaskEcs->next, c++) {
        vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
        OASSERT(patomSource != NULL);
        const VRKCOL* pcolS = patomSource->value.pcol;
        if ((pcolS->usFlags & COL_CSTE) || !_vrkunloadIsFetched(pcolS))
            continue;
        int32_t iSlot = 0, iVar = 0;
        bool boFound = false;
        for (auto* pcol = static_cast<VRKCOL*>(_resultColumns(ptaskSelect)->pitemTop); pcol != nullptr;
             pcol = pcol->next) {
            if (pcol->iNumeroDb2 == pcolS->iNumeroDb2) {
                boFound = true;
                break;
            }
            iSlot += _vrkunloadSizeColDB2(pcol, 0, &iVar);
        }
        // An output column that is no result column would read another's slot.
        if (!boFound) {
            char acTable[300];
            _vrkunloadTaskTable(ptaskSelect, acTable, sizeof acTable);
            const ochar* pcharName = pcolS->pcharName;
            return orcDamaged(
                VRKUNLOAD_RC_STRUCTURE, acTable, "column %.*s: DB2 describes no result column %d of its SELECT",
                pcharName != nullptr ? std::max(pcharName->iSizeUsed, 0) : 0,
                pcharName != nullptr ? ocharGetBuffer(pcharName) : "", static_cast<int>(pcolS->iNumeroDb2));
        }
        prowIn->pcolDef[c].iOffset = iSlot;
    }
    return 0;
}

// One entry: execute, fetch every row, convert it and write it.
[[nodiscard]] uint32_t _vrkunloadSelectDB2(vrkunloadUnit* punit, vrkunloadSelect* pselect, int32_t s)
{
    vrktask* ptaskSelect = pselect->punloadLink->ptaskSelect;
    oconvert* pconvert = punit->apconvert[s];
    orow* prowIn = oconvertGetRowIn(pconvert);
    uint32_t ulRc = _vrkunloadPlaceColumnsDB2(pselect, prowIn);
    if (ulRc != 0)
        return ulRc;
    vrkatom* patomLobs = vrktaskInheritedAtom(ptaskSelect, TOKEN_NOMBRE_LOBS);
    int32_t iNbLob = patomLobs != nullptr ? static_cast<int32_t>(vrkatomGetValue(patomLobs)) : 0;
    sqlcatLob* alob = nullptr;
    char* pcPiece = nullptr;
    bool boLobFile = false;
    int32_t boLls = 0;
    if (iNbLob >= 1) {
        alob = static_cast<sqlcatLob*>(calloc(static_cast<size_t>(iNbLob), sizeof(sqlcatLob)));
        if (alob == nullptr)
            return orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
        if (vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE) != nullptr) {
            boLobFile = true;
            pcPiece = static_cast<char*>(malloc(2 * kPieceSize + 1));
            if (pcPiece == nullptr) {
                free(alob);
                return orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
            }
            vrkatom* patomLls = vrktaskInheritedAtom(ptaskSelect, TOKEN_LLS);
            boLls = patomLls != nullptr && static_cast<int32_t>(vrkatomGetValue(patomLls)) == 1;
        }
    }
    // A LOB column whose slot would lie past the row is a description that
    // does not match the SELECT: nothing is bound outside the buffer.
    if (pselect->iDb2FixedSize + pselect->iDb2VarSize + 8 > punit->iInSize || pselect->iDb2FixedSize > 0xFFFF) {
        free(alob);
        free(pcPiece);
        char acTable[300];
        _vrkunloadTaskTable(ptaskSelect, acTable, sizeof acTable);
        // The row's 16-bit length word bounds its fixed part.
        return orcFail(VRKUNLOAD_RC_STRUCTURE, vrku347e, "fetch", acTable,
                       pselect->iDb2FixedSize > 0xFFFF
                           ? "the columns of its SELECT through DB2 take more than 65535 bytes of fixed slots"
                           : "the row of its SELECT through DB2 does not fit its row area");
    }
    unsigned char* pcIn = punit->pcIn;
    pcIn[6] = static_cast<unsigned char>(pselect->iDb2FixedSize >> 8);
    pcIn[7] = static_cast<unsigned char>(pselect->iDb2FixedSize);
    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
    SQLHSTMT hstmt = 0;
    ulRc = sqlcatExecSelectDB2(ptaskSelect, pselect->iDb2FixedSize, alob, &henv, &hdbc, &hstmt, pcIn + 8);
    if (ulRc == 0) {
        vrkaswGate** apgate = pselect->aapaswGate[punit->iNumber];
        vrkaswGate* pgateLob = pselect->apaswGateLob != nullptr ? pselect->apaswGateLob[punit->iNumber] : nullptr;
        uint32_t ulLoop = 0;
        int64_t llFetched = 0;
        while (ulLoop == 0) {
            ulLoop = sqlcatFetchData(hdbc, hstmt);
            if (ulLoop == SQLCAT_RC_LOST || ulLoop == SQLCAT_RC_CLI || ulLoop == SQLCAT_RC_TRUNCATED) {
                // DB2's diagnostics name no table: the rows that never came are named.
                char acTable[300], acWhy[160];
                _vrkunloadTaskTable(ptaskSelect, acTable, sizeof acTable);
                std::snprintf(acWhy, sizeof acWhy,
                              "%s after %lld rows of its SELECT through DB2; the others are missing",
                              ulLoop == SQLCAT_RC_LOST        ? "the connection to DB2 was lost"
                              : ulLoop == SQLCAT_RC_TRUNCATED ? "DB2 cut a value to the length it described"
                                                              : "DB2 failed the fetch",
                              static_cast<long long>(llFetched));
                ulLoop = orcFail(ulLoop, vrku347e, "fetch", acTable, acWhy);
                break;
            }
            if (ulLoop != 0)
                break;
            llFetched++;
            if (boLobFile) {
                ulLoop = sqlcatExtractInfileLOB(hdbc, alob, iNbLob, pgateLob, pcPiece, kPieceSize, boLls);
                if (ulLoop != 0)
                    break;
            }
            sqlcatToRowForm(ptaskSelect, pcIn + 8);
            // A caller's buffer is attached, never allocated: it cannot fail.
            (void)orowSetBuffer(prowIn, pcIn, static_cast<size_t>(punit->iInSize), 0);
            orowResetBuffer(prowIn, 0);
            orowResetBuffer(oconvertGetRowOut(pconvert), 0);
            ulLoop = _vrkunloadConvert(punit, pconvert, nullptr);
            if (ulLoop == VRKUCORE_E_CONVERT)
                ulLoop = _vrkunloadUnconverted(punit, pconvert, ulLoop, true);
            if (ulLoop != 0)
                break;
            for (int32_t g = 0; g < pselect->iNbGate; g++)
                _vrkunloadWriteInGate(apgate[g], pconvert, &ulLoop);
        }
        // The end of the rows and warnings end the loop quietly.
        if (orcLevel(ulLoop) >= 8)
            ulRc = orcHigher(ulRc, ulLoop);
    }
    sqlcatCloseStmt(hstmt);
    ulRc = orcHigher(ulRc, db2utilDisconnect(&henv, &hdbc));
    free(pcPiece);
    free(alob);
    return ulRc;
}

} // namespace

bool _vrkunloadIsFetched(const VRKCOL* pcol)
{
    uint32_t ulId = pcol->ulType & 0xFF;
    return ulId >= OSYSIBM_SMALLINT && ulId <= OSYSIBM_DBCLOB;
}

int32_t _vrkunloadSizeColDB2(const VRKCOL* pcol, int boLobFile, int32_t* piVarSize)
{
    sqlcatColumnForm form = _form(pcol);
    return sqlcatSlotSize(&form, boLobFile, piVarSize);
}

uint32_t vrkunloadUnloadDB2(vrkunload* punload)
{
    // The unit sizes its input row from the fetched-row sizes.
    for (int32_t s = 0; s < punload->iNbSelect; s++)
        _vrkunloadSizeSelectDB2(&punload->aunloadSelect[s]);
    uint32_t ulRc = _vrkunloadInitUnit(punload);
    // The unit's set-up leaves its memory failures to the caller to say, as
    // the container path says them at its end.
    if (ulRc == VRKUNLOAD_RC_MEMORY)
        return orcFail(VRKUNLOAD_RC_MEMORY, vrku430e);
    if (ulRc != 0)
        return ulRc;
    vrkunloadUnit* punit = punload->punitFirst;
    for (int32_t s = 0; s < punload->iNbSelect && ulRc == 0; s++)
        ulRc = _vrkunloadSelectDB2(punit, &punload->aunloadSelect[s], s);
    uint32_t ulSubstituted = _vrkunloadReportSubstituted(punit);
    if (ulRc != 0)
        return ulRc;
    return orcHigher(punit->ulConvertRc, ulSubstituted);
}
