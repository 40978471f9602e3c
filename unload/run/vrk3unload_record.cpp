// One record from its slot to the gates of every SELECT that wants it: the
// value-compressed layout expanded into the standard one, sampling, the
// completion of short records, expressions and WHERE, long-field and LOB
// values in the form each SELECT asks for, conversion and the writes. Runs in
// the unit's thread on the unit's own buffers and allocates nothing.
#include "vrk3unload_int.h"

#include "ochar.h"
#include "obytes.h"
#include "oconvert.h"
#include "ofail.h"
#include "omsgs.h"
#include "vrk3config.h"
#include "orc.h"
#include "orow.h"
#include "vrk3db2util.h"
#include "vrkucasc.h"
#include "vrkucdel.h"
#include "vrkucixf.h"
#include "vrkucore.h"
#include "vrkuctia.h"
#include "vrkcol.h"
#include "vrkasw.h"
#include "vrkeval.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <emmintrin.h>

OMSGS_MODULE("$UNLOAD", "$UNLOADD");

// LOB values to a LOB file: storage writes them through a sink over the gate.
static uint32_t _lobDeclare(void* pvGate, uint32_t ulLength, char* pcSpec, uint32_t* pulSpecLength)
{
    return vrkaswDeclareWrite(static_cast<vrkaswGate*>(pvGate), ulLength, pcSpec, pulSpecLength);
}

static uint32_t _lobWrite(void* pvGate, const void* pvData, uint32_t ulLen)
{
    return vrkaswGateWrite(static_cast<vrkaswGate*>(pvGate), pvData, ulLen);
}

void vrkunloadGateLobSink(vrkaswGate* pgate, vrktsLobSink* psink)
{
    *psink = {pgate, _lobDeclare, _lobWrite};
}

// ---------------------------------------------------------------------------
// Value-compressed records.

uint32_t _vrkunloadExpandRecord(const vrkts* pts, const unsigned char* pcRecord, unsigned char* pcTarget,
                                int32_t iCapacity, int32_t* piLength)
{
    const TBDESC* pdesc = pts->pTbDesc;
    int32_t L = get_be16(pcRecord + 2);
    int32_t n = get_be16(pcRecord + VRKUNLOAD_REC_FIXED);
    int32_t T = static_cast<int32_t>(pts->ulFixedRecordLen);
    // The directory has n + 1 entries behind the header.
    if (n > pdesc->sNbCol || 8 + 2 * (n + 1) > L || 8 + T > iCapacity)
        return VRKUNLOAD_RC_DAMAGED;
    const unsigned char* pcDir = pcRecord + 8;
    // The fixed part of the columns the record holds: the variable data starts
    // behind it, so that completing the record moves it as a stored one.
    int32_t F = 0;
    for (int32_t i = 0; i < n; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        uint16_t usSize = 0;
        int boNullable = 0;
        int boVar = _vrkunloadIsVariableColumn(pdesc, i, &usSize, &boNullable);
        int32_t iEnd = pcol->sOffset + (boVar ? 4 : usSize);
        if (pcol->sNullOffset >= 0 && pcol->sNullOffset + 1 > iEnd)
            iEnd = pcol->sNullOffset + 1;
        if (iEnd > F)
            F = iEnd;
    }
    if (F > T)
        return VRKUNLOAD_RC_DAMAGED;
    std::memcpy(pcTarget, pcRecord, 8);
    pcTarget[VRKUNLOAD_REC_FORMAT] = VRKUNLOAD_FMT_STANDARD;
    std::memset(pcTarget + 8, 0, static_cast<size_t>(F));
    unsigned char* pcData = pcTarget + 8;
    int32_t iVar = F;
    int32_t iIn = 8 + 2 * (n + 1);
    for (int32_t i = 0; i < n; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        uint16_t e = get_be16(pcDir + 2 * i);
        uint16_t usSize = 0;
        int boNullable = 0;
        int boVar = _vrkunloadIsVariableColumn(pdesc, i, &usSize, &boNullable);
        if (!(e & 0x8000)) {
            int32_t iLen = boVar ? (get_be16(pcDir + 2 * (i + 1)) & 0x7FFF) - (e & 0x7FFF) : usSize;
            if (iLen < 0 || iIn + iLen > L)
                return VRKUNLOAD_RC_DAMAGED;
            if (boVar) {
                if (8 + iVar + iLen > iCapacity)
                    return VRKUNLOAD_RC_DAMAGED;
                put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(iVar));
                put_be16(pcData + pcol->sOffset + 2, static_cast<uint16_t>(iLen));
                std::memcpy(pcData + iVar, pcRecord + iIn, static_cast<size_t>(iLen));
                iVar += iLen;
            } else {
                std::memcpy(pcData + pcol->sOffset, pcRecord + iIn, usSize);
            }
            if (pcol->sNullOffset >= 0)
                pcData[pcol->sNullOffset] = 0;
            iIn += iLen;
            continue;
        }
        if (iIn + 1 > L)
            return VRKUNLOAD_RC_DAMAGED;
        uint8_t ucAttr = pcRecord[iIn++];
        if (ucAttr == 1) {
            if (pcol->sNullOffset >= 0)
                pcData[pcol->sNullOffset] = 1;
        } else if (ucAttr == 0x80) {
            uint16_t usLen = 0;
            int boLong = 0, boGraphic = 0;
            const unsigned char* pcDefault = _vrkunloadGetDefault(pdesc, i, &usLen, &boLong, &boGraphic, &boNullable);
            if (boLong) {
                if (8 + iVar + usLen > iCapacity)
                    return VRKUNLOAD_RC_DAMAGED;
                put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(iVar));
                put_be16(pcData + pcol->sOffset + 2, usLen);
                std::memcpy(pcData + iVar, pcDefault, usLen);
                iVar += usLen;
            } else if (pcDefault != nullptr) {
                std::memcpy(pcData + pcol->sOffset, pcDefault, usLen);
            } else if (pcol->usType == 0x100) {
                // The column's own blank: 0x40 in an EBCDIC code page.
                std::memset(pcData + pcol->sOffset, pcol->usUser != 0 ? pcol->usUser & 0xFF : 0x20, usLen);
            } else {
                uint16_t usBlank = pcol->usUser != 0 ? pcol->usUser : 0x0020;
                for (uint16_t b = 0; b + 1 < usLen; b += 2) {
                    pcData[pcol->sOffset + b] = static_cast<unsigned char>(usBlank >> 8);
                    pcData[pcol->sOffset + b + 1] = static_cast<unsigned char>(usBlank);
                }
            }
            if (pcol->sNullOffset >= 0)
                pcData[pcol->sNullOffset] = 0;
        }
    }
    // The column data runs to the record's end: a count lowered would leave
    // the later columns' data behind and read directory entries as values.
    if (iIn != L)
        return VRKUNLOAD_RC_DAMAGED;
    put_be16(pcTarget + VRKUNLOAD_REC_FIXED, static_cast<uint16_t>(F));
    put_be16(pcTarget + 2, static_cast<uint16_t>(8 + iVar > 0xFFFF ? 0xFFFF : 8 + iVar));
    *piLength = 8 + iVar;
    return 0;
}

// ---------------------------------------------------------------------------
// Sampling: records seen and the last one taken share one word, so that one
// decision is one atomic step across the units.

int _vrkunloadUseRecord(vrkunloadSelect* pselect)
{
    if (std::atomic_ref<int32_t>(pselect->boEnded).load(std::memory_order_relaxed))
        return 0;
    if (!pselect->boSample)
        return 1;
    std::atomic_ref<int64_t> word(pselect->llSample);
    int64_t llOld = word.load(std::memory_order_relaxed);
    int iTake = 0;
    int64_t llNew = 0;
    do {
        int64_t k = static_cast<int64_t>(static_cast<uint64_t>(llOld) >> 32);
        int64_t llLast = static_cast<uint32_t>(llOld);
        iTake = k == pselect->iSkip || (k > pselect->iSkip && k - llLast >= pselect->iInterval);
        if (iTake)
            llLast = k;
        // Past 2^32 records the count stays put: sampling by then is periodic.
        int64_t kNext = k + 1 < (int64_t{1} << 31) ? k + 1 : k;
        llNew = static_cast<int64_t>(static_cast<uint64_t>(kNext) << 32 | static_cast<uint32_t>(llLast));
    } while (!word.compare_exchange_weak(llOld, llNew, std::memory_order_relaxed));
    return iTake;
}

// ---------------------------------------------------------------------------
// Expressions.

// 0, or the reason code of the first expression that refused the row, whose
// number (from 1) goes to *piExp.
[[nodiscard]] static uint32_t _vrkunloadEvalExp(vrkunloadUnit* punit, vrkunloadSelect* pselect, int32_t* piExp)
{
    punit->peval->pcRow = punit->pcIn + 8;
    for (int32_t e = 0; e < pselect->iNbExp; e++) {
        uint32_t ulRc =
            vrkevalEval(punit->peval, pselect->apcolExp[e]->pnodeExpression, punit->pcIn + 8 + pselect->aiExpOffset[e]);
        if (ulRc != 0) {
            *piExp = e + 1;
            return ulRc;
        }
    }
    return 0;
}

// A row the evaluator refused is data missing from the SELECT's files, as a
// statement DB2 fails is: it is counted for the report at the part's end
// (VRKU491E), and the SELECT's writers are marked failed so that no file that
// may have lost it is announced as complete (VRKU410I). A repartitioned row
// has no known writer without its values: every writer of the SELECT is marked.
static void _vrkunloadRefuseRow(vrkunloadUnit* punit, int32_t s, int32_t iExp, uint32_t ulRc)
{
    vrkunloadSelect* pselect = &punit->punload->aunloadSelect[s];
    if (std::atomic_ref<int64_t>(pselect->llRefused).fetch_add(1, std::memory_order_relaxed) == 0) {
        // Read only once the units are joined.
        pselect->iRefusedExp = iExp;
        pselect->ulRefusedRc = ulRc;
        pselect->ulRefusedPage = punit->ulPage;
        pselect->usRefusedSlot = punit->usSlot;
    }
    vrkaswGate** apgate = punit->apapGate[s];
    for (int32_t g = 0; apgate != nullptr && g < pselect->iNbGate; g++)
        if (apgate[g] != nullptr)
            vrkaswNotifyError(apgate[g]->powner);
    punit->boDropped = 1;
}

// ---------------------------------------------------------------------------
// Long-field and LOB values, behind the record's data.

[[nodiscard]] static uint32_t _vrkunloadProcessLFLOB(vrkunloadUnit* punit, vrkunloadSelect* pselect,
                                                     int32_t iDataLength)
{
    vrkunload* punload = punit->punload;
    vrkts* pts = punload->pts;
    const TBDESC* pdesc = pts->pTbDesc;
    unsigned char* pcData = punit->pcIn + 8;
    int32_t iArea = punit->iInSize - punload->iExpSize - 8;
    int32_t F = get_be16(punit->pcIn + VRKUNLOAD_REC_FIXED);
    uint32_t ulPos = static_cast<uint32_t>(iDataLength);
    bool boLobFile = (pselect->ulFlags & VRKUNLOAD_S_LOBFILE) != 0;
    vrktsLobSink lob = {};
    if (boLobFile)
        vrkunloadGateLobSink(pselect->apaswGateLob[punit->iNumber], &lob);
    int32_t i = 0;
    for (; i < pdesc->sNbCol; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        if (!pcol->usNeeded)
            continue;
        bool boLF = pcol->usType == VRKTS_COL_LONGVAR || pcol->usType == VRKTS_COL_LONGVARG;
        bool boLob =
            pcol->usType == VRKTS_COL_BLOB || pcol->usType == VRKTS_COL_CLOB || pcol->usType == VRKTS_COL_DBCLOB;
        if (!boLF && !boLob)
            continue;
        if (pcol->sOffset >= F)
            break;
        if (pcol->sNullOffset >= 0 && pcData[pcol->sNullOffset] != 0)
            continue;
        uint32_t ulDesc = get_be16(pcData + pcol->sOffset);
        uint32_t ulDescLen = get_be16(pcData + pcol->sOffset + 2);
        if (ulDesc + ulDescLen > static_cast<uint32_t>(iDataLength) ||
            ulDescLen < (boLF ? VRKUNLOAD_LF_DESC : VRKUNLOAD_LOB_DESC))
            return VRKUNLOAD_RC_DAMAGED;
        unsigned char* pcDesc = pcData + ulDesc;
        // Room for the largest value, or the reference text of a LOB file.
        if (ulPos + VRKTS_MAX_LONG_VALUE > static_cast<uint32_t>(iArea))
            return VRKUNLOAD_RC_DAMAGED;
        uint32_t ulLen = 0;
        uint32_t ulRc = 0;
        if (boLF) {
            ulRc = vrktsLoadLF(pts->ptsLF, punit->iNumber, pcDesc, ulDescLen, pcData + ulPos, &ulLen);
            if (ulRc == 0)
                put_be32(pcDesc + 8, ulPos);
        } else {
            ulRc = boLobFile
                       ? vrktsLoadInFileLob(pts->ptsLOB, punit->iNumber, &lob, pcDesc, ulDescLen, nullptr,
                                            reinterpret_cast<char*>(pcData + ulPos), &ulLen)
                       : vrktsLoadInlineLob(pts->ptsLOB, punit->iNumber, pcDesc, ulDescLen, pcData + ulPos, &ulLen);
            if (ulRc == 0) {
                put_be32(pcDesc + 12, ulLen);
                put_be32(pcDesc + 56, ulPos);
            }
        }
        if (ulRc != 0)
            return ulRc;
        ulPos += ulLen;
    }
    // LOBs added after the record was written hold their default inline; a
    // SELECT with LOB files gets them as files too.
    for (; boLobFile && i < pdesc->sNbCol; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        if (!pcol->usNeeded ||
            !(pcol->usType == VRKTS_COL_BLOB || pcol->usType == VRKTS_COL_CLOB || pcol->usType == VRKTS_COL_DBCLOB))
            continue;
        if (pcol->sNullOffset >= 0 && pcData[pcol->sNullOffset] != 0)
            continue;
        uint32_t ulDesc = get_be16(pcData + pcol->sOffset);
        uint32_t ulDescLen = get_be16(pcData + pcol->sOffset + 2);
        if (ulDesc + ulDescLen > static_cast<uint32_t>(iDataLength) || ulDescLen < VRKUNLOAD_LOB_DESC)
            return VRKUNLOAD_RC_DAMAGED;
        unsigned char* pcDesc = pcData + ulDesc;
        uint32_t ulValue = get_be32(pcDesc + 56);
        if (ulValue + get_be32(pcDesc + 8) > static_cast<uint32_t>(iDataLength) ||
            ulPos + VRKTS_MAX_LONG_VALUE > static_cast<uint32_t>(iArea))
            return VRKUNLOAD_RC_DAMAGED;
        uint32_t ulLen = 0;
        uint32_t ulRc = vrktsLoadInFileLob(pts->ptsLOB, punit->iNumber, &lob, pcDesc, ulDescLen, pcData + ulValue,
                                           reinterpret_cast<char*>(pcData + ulPos), &ulLen);
        if (ulRc != 0)
            return ulRc;
        put_be32(pcDesc + 12, ulLen);
        put_be32(pcDesc + 56, ulPos);
        ulPos += ulLen;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Conversion and writes.

void _vrkunloadTaskTable(vrktask* ptask, char* ac, size_t ulSize)
{
    std::snprintf(ac, ulSize, "table");
    const ochar* pcharQ = ptask != nullptr ? vrktaskInheritedText(ptask, TOKEN_TBQUALIFIER) : nullptr;
    const ochar* pcharN = ptask != nullptr ? vrktaskInheritedText(ptask, TOKEN_TBNAME) : nullptr;
    if (pcharQ != nullptr && pcharN != nullptr)
        std::snprintf(ac, ulSize, "table %.*s.%.*s", std::max(pcharQ->iSizeUsed, 0), ocharGetBuffer(pcharQ),
                      std::max(pcharN->iSizeUsed, 0), ocharGetBuffer(pcharN));
}

void _vrkunloadTableName(const vrkunload* punload, char* ac, size_t ulSize)
{
    _vrkunloadTaskTable(punload->iNbSelect > 0 ? punload->aunloadSelect[0].punloadLink->ptaskSelect : nullptr, ac,
                        ulSize);
}

// A record the table's columns cannot read: VRKU347E naming the table, the
// page and the slot, and the damaged-input code.
[[nodiscard]] static uint32_t _vrkunloadDamagedRecord(const vrkunloadUnit* punit, const char* pzcWhy)
{
    const vrkunload* punload = punit->punload;
    char acTable[300];
    _vrkunloadTableName(punload, acTable, sizeof acTable);
    return orcDamaged(VRKUNLOAD_RC_DAMAGED, acTable, "page %u, slot %u of partition %d: %s", punit->ulPage,
                      static_cast<unsigned>(punit->usSlot), punload->iPartition, pzcWhy);
}

uint32_t _vrkunloadUnconverted(const vrkunloadUnit* punit, oconvert* pconvert, uint32_t ulRc, bool boFetched)
{
    const vrkunload* punload = punit->punload;
    char acTable[300];
    _vrkunloadTableName(punload, acTable, sizeof acTable);
    // The unit stops at its first such row: the columns whose copy reported
    // the failure are this row's.
    const orow* prowOut = oconvertGetRowOut(pconvert);
    const vrkucoreData* pd = nullptr;
    for (int32_t c = 0; c < prowOut->iNbColumnAdded && pd == nullptr; c++) {
        const auto* p = static_cast<const vrkucoreData*>(prowOut->pcolDef[c].pData);
        if (p != nullptr && (p->ucReported & VRKUCORE_R_CONVERT) != 0)
            pd = p;
    }
    char acColumn[160] = "a column";
    const VRKCOL* pcol = pd != nullptr ? pd->pcolOut : nullptr;
    if (pcol != nullptr && pcol->pcharName != nullptr && pcol->pcharName->data.pcBuffer != nullptr)
        std::snprintf(acColumn, sizeof acColumn, "column %.*s", std::max(pcol->pcharName->iSizeUsed, 0),
                      ocharGetBuffer(pcol->pcharName));
    else if (pcol != nullptr)
        std::snprintf(acColumn, sizeof acColumn, "column %d", static_cast<int>(pcol->iNumero));
    char acWhy[400];
    if (boFetched)
        std::snprintf(acWhy, sizeof acWhy,
                      "a row fetched through DB2 of partition %d, %s: its value could not be "
                      "converted into CCSID %d",
                      punload->iPartition, acColumn, pd != nullptr ? pd->usCcsidOut : 0);
    else
        std::snprintf(acWhy, sizeof acWhy,
                      "page %u, slot %u of partition %d, %s: its value could not be converted "
                      "into CCSID %d",
                      punit->ulPage, static_cast<unsigned>(punit->usSlot), punload->iPartition, acColumn,
                      pd != nullptr ? pd->usCcsidOut : 0);
    return orcFail(ulRc, vrku347e, "convert", acTable, acWhy);
}

static uint32_t _vrkunloadConvertDel(const vrkunloadRecord* prec, oconvert* pconvert)
{
    return vrkucdelRecordConvert(prec->pdel, pconvert->prowIn, pconvert->prowOut);
}

static uint32_t _vrkunloadConvertAsc(const vrkunloadRecord* prec, oconvert* pconvert)
{
    return vrkucascRecordConvert(prec->pasc, pconvert->prowIn, pconvert->prowOut);
}

static uint32_t _vrkunloadConvertTia(const vrkunloadRecord* prec, oconvert* pconvert)
{
    return vrkuctiaRecordConvert(prec->ptia, pconvert->prowIn, pconvert->prowOut);
}

static uint32_t _vrkunloadConvertIxf(const vrkunloadRecord* prec, oconvert* pconvert)
{
    return vrkucixfRecordConvert(prec->pixf, pconvert->prowIn, pconvert->prowOut);
}

static uint32_t _vrkunloadConvertRow(const vrkunloadRecord*, oconvert* pconvert)
{
    return oconvertConvert(pconvert);
}

vrkunloadConvertProc _vrkunloadConvertProcOf(const vrkunloadRecord* prec)
{
    if (prec->pdel != nullptr)
        return _vrkunloadConvertDel;
    if (prec->pasc != nullptr)
        return _vrkunloadConvertAsc;
    if (prec->ptia != nullptr)
        return _vrkunloadConvertTia;
    if (prec->pixf != nullptr)
        return _vrkunloadConvertIxf;
    return _vrkunloadConvertRow;
}

// A value cut to its field was reported by its converter: the row is
// written as cut and the unit ends with the warning.
static uint32_t _vrkunloadKeepWarning(vrkunloadUnit* punit, uint32_t ulRc)
{
    if (ulRc != 0 && orcLevel(ulRc) <= 4) {
        punit->ulConvertRc = orcHigher(punit->ulConvertRc, ulRc);
        return 0;
    }
    return ulRc;
}

uint32_t _vrkunloadConvert(vrkunloadUnit* punit, oconvert* pconvert, const vrkunloadRecord* prec)
{
    return _vrkunloadKeepWarning(punit,
                                 prec != nullptr ? prec->procConvert(prec, pconvert) : oconvertConvert(pconvert));
}

// A record's conversion that failed, with its message where the record's
// place says more than the code.
[[nodiscard]] static uint32_t _vrkunloadConvertFailure(const vrkunloadUnit* punit, oconvert* pconvert, uint32_t ulRc)
{
    // The places and lengths of a record's values come from its page: one
    // outside the record is a record the catalog's columns do not fit.
    if (ulRc == VRKUCORE_E_VALUE)
        return _vrkunloadDamagedRecord(punit, "a value of its record lies outside the record or its column");
    if (ulRc == VRKUCORE_E_CONVERT)
        return _vrkunloadUnconverted(punit, pconvert, ulRc, false);
    return ulRc;
}

void _vrkunloadWriteInGate(vrkaswGate* pgate, oconvert* pconvert, uint32_t* pulRc)
{
    orow* prowOut = oconvertGetRowOut(pconvert);
    uint32_t ulRc = vrkaswGateWrite(pgate, prowOut->pcBufferStart,
                                    static_cast<uint32_t>(prowOut->pcCurrent - prowOut->pcBufferStart));
    if (ulRc == 0)
        return;
    if (ulRc == VRKASW_RC_LIMIT) {
        if (orcLevel(*pulRc) == 0)
            *pulRc = ulRc;
    } else {
        // A failure of level 0 still replaces success.
        *pulRc = orcJoin(*pulRc, ulRc);
    }
}

// Converts the row (the unit's input row, or a whole record on its page) and
// writes it into the SELECT's gates.
[[nodiscard]] static uint32_t _vrkunloadWriteRecord(vrkunloadUnit* punit, vrkunloadSelect* pselect, int32_t s,
                                                    const unsigned char* pcRow, int32_t iLength)
{
    oconvert* pconvert = punit->apconvert[s];
    orow* prowIn = pconvert->prowIn;
    orow* prowOut = pconvert->prowOut;
    vrkaswGate** apgate = punit->apapGate[s];
    vrkunloadLink* plink = pselect->punloadLink;
    // One gate: the record is converted straight into its buffer, not
    // copied there after.
    unsigned char* pcRoom = nullptr;
    if (plink->iType != VRKUNLOAD_T_REPART && pselect->iNbGate == 1) {
        uint32_t ulRoomRc = vrkaswGateRoom(apgate[0], static_cast<uint32_t>(punit->iOutSize), &pcRoom);
        if (ulRoomRc != 0)
            return ulRoomRc;
    }
    // The unit's rows own no buffer: both borrow theirs, cursors at the start.
    orowBorrowBuffer(prowIn, pcRow, static_cast<size_t>(iLength));
    orowBorrowBuffer(prowOut, pcRoom != nullptr ? pcRoom : punit->pcOut, static_cast<size_t>(punit->iOutSize));
    uint32_t ulRc = _vrkunloadConvert(punit, pconvert, punit->arecord != nullptr ? &punit->arecord[s] : nullptr);
    if (ulRc != 0)
        return _vrkunloadConvertFailure(punit, pconvert, ulRc);
    if (pcRoom != nullptr) {
        vrkaswGateCommit(apgate[0], static_cast<uint32_t>(prowOut->pcCurrent - pcRoom));
        return 0;
    }
    uint32_t ulResult = 0;
    if (plink->iType == VRKUNLOAD_T_REPART) {
        if (plink->pPartMap->boReplicated) {
            for (int32_t w = 0; w < plink->iNbAsw; w++)
                _vrkunloadWriteInGate(apgate[plink->aiPartition[w]], pconvert, &ulResult);
            return ulResult;
        }
        int16_t sPartition = 0;
        ulRc = db2utilGetRowPartNumber(pcRow, pselect->appartKey[punit->iNumber], &sPartition);
        if (ulRc != 0)
            return ulRc;
        // A partition outside the map's range or without a writer is a map
        // that does not hold together: nothing is written past the array.
        if (sPartition < 0 || sPartition >= pselect->iNbGate || apgate[sPartition] == nullptr)
            return _vrkunloadDamagedRecord(punit, "the partitioning map gives its row a partition without a writer");
        _vrkunloadWriteInGate(apgate[sPartition], pconvert, &ulResult);
        return ulResult;
    }
    for (int32_t g = 0; g < pselect->iNbGate; g++)
        _vrkunloadWriteInGate(apgate[g], pconvert, &ulResult);
    return ulResult;
}

// ---------------------------------------------------------------------------
// One record.

// Takes a step's result for a SELECT into the record's: a full output ends
// its SELECT, and the record only once every SELECT has ended; otherwise the
// most severe failure counts.
static void _vrkunloadTakeWriteRc(vrkunload* punload, vrkunloadSelect* pselect, uint32_t ulRc, uint32_t* pulResult)
{
    if (ulRc == VRKASW_RC_LIMIT) {
        std::atomic_ref<int32_t>(pselect->boEnded).store(1, std::memory_order_relaxed);
        bool boAll = true;
        for (int32_t t = 0; t < punload->iNbSelect && boAll; t++)
            boAll = std::atomic_ref<int32_t>(punload->aunloadSelect[t].boEnded).load(std::memory_order_relaxed) != 0;
        if (boAll && orcLevel(*pulResult) == 0)
            *pulResult = VRKASW_RC_LIMIT;
    } else if (ulRc != 0) {
        *pulResult = orcJoin(*pulResult, ulRc);
    }
}

// Whether every varying, long-field and LOB value of a standard record of L
// bytes lies in its varying part, behind its fixed part and inside it: the
// record's lengths may hold while a place moved into other bytes. A record
// shorter than its fixed part is judged by the completion's checks.
static inline bool _vrkunloadVaryingInside(const vrkunload* punload, const uint8_t* R, int32_t L)
{
    int32_t F = get_be16(R + VRKUNLOAD_REC_FIXED);
    if (F > L - 8)
        return true;
    const uint8_t* pcData = R + 8;
    const vrkunload::VaryingPlace* aPlace = punload->aVarying;
    for (int32_t k = 0, n = punload->iNbVarying; k < n; k++) {
        const vrkunload::VaryingPlace& col = aPlace[k];
        // Absent from a record written before the column was added.
        if (col.sOffset + 4 > F || (col.sNullOffset >= 0 && (col.sNullOffset >= F || pcData[col.sNullOffset] != 0)))
            continue;
        int32_t iAt = get_be16(pcData + col.sOffset), iLen = get_be16(pcData + col.sOffset + 2);
        if (iLen != 0 && (iAt < F || iAt + iLen > L - 8))
            return false;
    }
    return true;
}

uint8_t _vrkunloadPackedSize(const TBDESCCOL& col)
{
    switch (col.usType) {
    case VRKTS_COL_DECIMAL: {
        uint32_t ulPrecision = col.usLength >> 8;
        return ulPrecision >= 1 && ulPrecision <= 31 ? static_cast<uint8_t>(ulPrecision / 2 + 1) : 0;
    }
    case VRKTS_COL_DATE: return 4;
    case VRKTS_COL_TIME: return 3;
    case VRKTS_COL_TIMESTAMP: return 10;
    default: return 0;
    }
}

void _vrkunloadPackedText(const TBDESCCOL& col, const uint8_t* p, char* ac, size_t ulSize)
{
    char acType[24];
    if (col.usType == VRKTS_COL_DECIMAL)
        std::snprintf(acType, sizeof acType, "DECIMAL(%u,%u)", col.usLength >> 8u, col.usLength & 0xFFu);
    else
        std::snprintf(acType, sizeof acType, "%s",
                      col.usType == VRKTS_COL_DATE   ? "DATE"
                      : col.usType == VRKTS_COL_TIME ? "TIME"
                                                     : "TIMESTAMP");
    char acHex[2 * 16 + 1] = "";
    for (uint32_t i = 0, n = _vrkunloadPackedSize(col); i < n; i++) {
        acHex[2 * i] = "0123456789ABCDEF"[p[i] >> 4];
        acHex[2 * i + 1] = "0123456789ABCDEF"[p[i] & 15];
        acHex[2 * i + 2] = '\0';
    }
    std::snprintf(ac, ulSize, "X'%s', which is no %s value", acHex, acType);
}

// Whether the date or time fields of a value whose nibbles are all digits
// lie in their ranges: packed bytes compare as the values they hold. 24.00.00
// only with ulRest (its further fields) zero as well.
static inline bool _vrkunloadTimeHolds(const uint8_t* p, uint32_t ulRest)
{
    uint32_t h = p[0], m = p[1], s = p[2];
    return (m < 0x60) & (s < 0x60) & ((h < 0x24) | ((h == 0x24) & ((m | s | ulRest) == 0)));
}

// Days of each month as packed bytes, by the month's packed byte; 0 for one
// that is no month.
static const struct _vrkunloadMonthDays
{
    uint8_t a[256];
    constexpr _vrkunloadMonthDays() : a()
    {
        const uint8_t acDays[13] = {0, 0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};
        for (int i = 1; i <= 12; i++)
            a[(i / 10) << 4 | i % 10] = acDays[i];
    }
} gacMonthDays;

static inline bool _vrkunloadDateHolds(const uint8_t* p)
{
    uint32_t c = p[0], y = p[1], m = p[2], d = p[3];
    // A year divisible by 4 is a leap year, one ending in 00 when its century is.
    uint32_t ulYear = y != 0 ? y : c;
    uint32_t ulLeap = ((((ulYear >> 4) << 1) + (ulYear & 15)) & 3) == 0;
    uint32_t ulDays = gacMonthDays.a[m] + (ulLeap & (m == 2));
    return ((c | y) != 0) & (d - 1 < ulDays);
}

// The nibbles of the word w that are not what the masks say: bit 3 of a
// nibble above 9 is bit 3 with bit 2 or bit 1.
static inline uint64_t _vrkunloadNibblesWrong(uint64_t w, uint64_t ullDigit, uint64_t ullSign, uint64_t ullZero)
{
    uint64_t ullHigh = w & ((w << 1) | (w << 2));
    return (ullHigh & ullDigit) | (~ullHigh & ullSign) | (w & ullZero);
}

bool _vrkunloadPackedAllSound(const vrkunload* punload, const uint8_t* pcData)
{
    bool boAll = true;
    const vrkunload::PackedPlace* aPlace = punload->aPacked;
    for (int32_t k = 0, n = punload->iNbPacked; k < n; k++) {
        const vrkunload::PackedPlace& col = aPlace[k];
        const uint8_t* p = pcData + col.sOffset;
        uint64_t w = 0;
        std::memcpy(&w, p + col.ucSize - 8, sizeof w);
        uint64_t ullWrong = _vrkunloadNibblesWrong(w, col.aullDigit[0], col.aullSign[0], col.aullZero[0]);
        if (col.ucSize > 8) {
            std::memcpy(&w, p + col.ucSize - 16, sizeof w);
            ullWrong |= _vrkunloadNibblesWrong(w, col.aullDigit[1], col.aullSign[1], col.aullZero[1]);
        }
        bool boHolds = col.usType == VRKTS_COL_DATE   ? _vrkunloadDateHolds(p)
                       : col.usType == VRKTS_COL_TIME ? _vrkunloadTimeHolds(p, 0)
                       : col.usType == VRKTS_COL_TIMESTAMP
                           ? _vrkunloadDateHolds(p) & _vrkunloadTimeHolds(p + 4, p[7] | p[8] | p[9])
                           : true;
        boAll &= ((ullWrong == 0) & boHolds) | ((pcData[col.sNullRead] & col.ucNullBits) != 0);
    }
    return boAll;
}

// The bytes of a record's packed values that the plan refuses, as the plan
// numbers them. NC, NN and ND are the plan's chunks, nullable values and
// dates where they are few, so that the loops unroll and their places stay
// in registers; -1 for any number.
template <int32_t NC, int32_t NN, int32_t ND>
[[gnu::always_inline]] static inline uint64_t _vrkunloadPlanBad(const vrkunloadPackedPlan& plan, const uint8_t* pcData)
{
    uint64_t ullSound = 0;
    const __m128i xLow = _mm_set1_epi8(0x0F);
    for (int32_t c = 0; c < (NC >= 0 ? NC : plan.iNbChunk); c++) {
        const vrkunloadPackedPlan::Chunk& chunk = plan.achunk[c];
        auto load = [](const uint8_t* puc) { return _mm_load_si128(reinterpret_cast<const __m128i*>(puc)); };
        const __m128i x =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pcData + plan.asAt[2 * c])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pcData + plan.asAt[2 * c + 1])));
        // A byte below its minimum wraps above its range.
        const __m128i xByte = _mm_subs_epu8(_mm_sub_epi8(x, load(chunk.aucMin)), load(chunk.aucRange));
        const __m128i xNibble =
            _mm_subs_epu8(_mm_sub_epi8(_mm_and_si128(x, xLow), load(chunk.aucLowMin)), load(chunk.aucLowRange));
        const __m128i xSound = _mm_cmpeq_epi8(_mm_or_si128(xByte, xNibble), _mm_setzero_si128());
        ullSound |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(xSound))} << 16 * c;
    }
    // The chunks' bytes that break a rule; bytes past the last chunk are none.
    uint64_t ullBad = ~ullSound & plan.ullBytes;
    // Masks rather than branches: NULLs come at random.
    for (int32_t k = 0; k < (ND >= 0 ? ND : plan.iNbDay); k++) {
        const uint8_t* p = pcData + plan.aday[k].sMonth;
        ullBad |= plan.aday[k].ullBit & (uint64_t{0} - (p[1] > gacMonthDays.a[p[0]]));
    }
    for (int32_t k = 0; k < (NN >= 0 ? NN : plan.iNbNull); k++)
        ullBad &= ~(plan.anull[k].ullBits & (uint64_t{0} - (pcData[plan.anull[k].sNull] != 0)));
    return ullBad;
}

bool _vrkunloadPackedPlanSound(const vrkunloadPackedPlan* pplan, const uint8_t* pcData)
{
    return _vrkunloadPlanBad<-1, -1, -1>(*pplan, pcData) == 0;
}

// The records of a run are judged in one loop, so that the plan's rules stay
// in registers from one to the next.
template <int32_t NC, int32_t NN, int32_t ND>
static int32_t _vrkunloadPlanRunOf(const vrkunloadPackedPlan& plan, const vrkucoreRecordSpan* aspan, int32_t n)
{
    const vrkucoreRecordSpan* pspanEnd = aspan + n;
    for (const vrkucoreRecordSpan* pspan = aspan; pspan != pspanEnd; pspan++)
        if (_vrkunloadPlanBad<NC, NN, ND>(plan, pspan->pcRecord + 8) != 0)
            return static_cast<int32_t>(pspan - aspan);
    return n;
}

// The run of a plan of NC chunks, of its few nullable values and dates or of
// any number.
template <int32_t NC>
static int32_t _vrkunloadPlanRunChunks(const vrkunloadPackedPlan& plan, const vrkucoreRecordSpan* aspan, int32_t n)
{
    using Run = int32_t (*)(const vrkunloadPackedPlan&, const vrkucoreRecordSpan*, int32_t);
    static constexpr Run aprocRun[3][2] = {{_vrkunloadPlanRunOf<NC, 0, 0>, _vrkunloadPlanRunOf<NC, 0, 1>},
                                           {_vrkunloadPlanRunOf<NC, 1, 0>, _vrkunloadPlanRunOf<NC, 1, 1>},
                                           {_vrkunloadPlanRunOf<NC, 2, 0>, _vrkunloadPlanRunOf<NC, 2, 1>}};
    if (plan.iNbNull <= 2 && plan.iNbDay <= 1)
        return aprocRun[plan.iNbNull][plan.iNbDay](plan, aspan, n);
    return _vrkunloadPlanRunOf<NC, -1, -1>(plan, aspan, n);
}

int32_t _vrkunloadPackedPlanRun(const vrkunloadPackedPlan* pplan, const vrkucoreRecordSpan* aspan, int32_t n)
{
    switch (pplan->iNbChunk) {
    case 1: return _vrkunloadPlanRunChunks<1>(*pplan, aspan, n);
    case 2: return _vrkunloadPlanRunChunks<2>(*pplan, aspan, n);
    case 3: return _vrkunloadPlanRunChunks<3>(*pplan, aspan, n);
    default: return _vrkunloadPlanRunChunks<4>(*pplan, aspan, n);
    }
}

// The first packed value of a standard record of L bytes that is no value
// of its type, as its index among the packed columns; -1 when all are
// sound. A value the record does not hold (NULL, or its column added after
// the record was written) is not read.
static inline int32_t _vrkunloadPackedUnsound(const vrkunload* punload, const uint8_t* R, int32_t L)
{
    int32_t F = get_be16(R + VRKUNLOAD_REC_FIXED);
    if (F > L - 8)
        return -1;
    const uint8_t* pcData = R + 8;
    if (F >= punload->iPackedEnd &&
        (punload->pplanPacked != nullptr ? _vrkunloadPackedPlanSound(punload->pplanPacked, pcData)
                                         : _vrkunloadPackedAllSound(punload, pcData)))
        return -1;
    const vrkunload::PackedPlace* aPlace = punload->aPacked;
    for (int32_t k = 0, n = punload->iNbPacked; k < n; k++) {
        const vrkunload::PackedPlace& col = aPlace[k];
        if (col.sOffset + col.ucSize > F ||
            (col.sNullOffset >= 0 && (col.sNullOffset >= F || pcData[col.sNullOffset] != 0)))
            continue;
        if (!_vrkunloadPackedSound(col.usType, col.ucPrecision, pcData + col.sOffset))
            return k;
    }
    return -1;
}

// A record whose packed value k is damaged: named with its column, its type
// and its bytes.
[[nodiscard]] static uint32_t _vrkunloadDamagedPacked(const vrkunloadUnit* punit, const uint8_t* R, int32_t k)
{
    const vrkunload* punload = punit->punload;
    const vrkunload::PackedPlace& col = punload->aPacked[k];
    // The catalog's name, looked up only now: the run ends here.
    vrktask* ptask = punload->iNbSelect > 0 ? punload->aunloadSelect[0].punloadLink->ptaskSelect : nullptr;
    vrkatom* patom = ptask != nullptr ? vrktaskInheritedAtom(ptask, TOKEN_COLTABLE) : nullptr;
    const ochar* pcharName = nullptr;
    for (auto* pcol = patom != nullptr && patom->value.pchaine != nullptr
                          ? static_cast<const VRKCOL*>(patom->value.pchaine->pitemTop)
                          : nullptr;
         pcol != nullptr && pcharName == nullptr; pcol = pcol->next)
        if (pcol->iNumeroDb2 == col.sColumn)
            pcharName = pcol->pcharName;
    char acColumn[160];
    if (pcharName != nullptr && pcharName->data.pcBuffer != nullptr)
        std::snprintf(acColumn, sizeof acColumn, "%.*s", std::max(pcharName->iSizeUsed, 0), ocharGetBuffer(pcharName));
    else
        std::snprintf(acColumn, sizeof acColumn, "number %d", static_cast<int>(col.sColumn));
    char acValue[80];
    _vrkunloadPackedText(punload->pts->pTbDesc->pCol[col.sColumn], R + 8 + col.sOffset, acValue, sizeof acValue);
    char acWhy[320];
    std::snprintf(acWhy, sizeof acWhy, "column %s of its record holds %s", acColumn, acValue);
    return _vrkunloadDamagedRecord(punit, acWhy);
}

// 1 when the record holds every column of the table, so that it converts
// where it lies; 0 when it must be completed in the row area first; or
// VRKUNLOAD_RC_DAMAGED for lengths that do not hold together (the checks of
// the completion, made before any conversion reads the record).
[[nodiscard]] static uint32_t _vrkunloadIsWhole(const vrkunloadUnit* punit, const unsigned char* pcRecord,
                                                int32_t iLength)
{
    const vrkunload* punload = punit->punload;
    int32_t F = get_be16(pcRecord + VRKUNLOAD_REC_FIXED);
    if (iLength > punit->iInSize - punload->iExpSize || F > iLength - 8)
        return VRKUNLOAD_RC_DAMAGED;
    return F >= static_cast<int32_t>(punload->pts->ulFixedRecordLen) ? 1 : 0;
}

uint32_t _vrkunloadUnloadRecord(vrkunloadUnit* punit, const unsigned char* pcRecord)
{
    vrkunload* punload = punit->punload;
    const unsigned char* R = pcRecord;
    int32_t L = get_be16(R + 2);
    uint32_t ulResult = 0;
    if (R[VRKUNLOAD_REC_FORMAT] == VRKUNLOAD_FMT_COMPRESSED) {
        uint32_t ulRc = _vrkunloadExpandRecord(punload->pts, R, punit->pcIn, punit->iInSize - punload->iExpSize, &L);
        if (ulRc == VRKUNLOAD_RC_DAMAGED)
            return _vrkunloadDamagedRecord(punit, "its value-compressed record does not hold together with the "
                                                  "table's columns");
        if (ulRc != 0)
            return ulRc;
        R = punit->pcIn;
    }
    if (R[VRKUNLOAD_REC_FORMAT] != VRKUNLOAD_FMT_STANDARD) {
        // Records that hold no row: page 0's control records, and the
        // descriptor moved off page 0. Any other format is a row that
        // cannot be read.
        if ((punit->ulPage == 0 && punit->usSlot < VRKTS_SLOT_FIRST_ROW) || vrktsIsTBDescRecord(punload->pts, R))
            return 0;
        return _vrkunloadDamagedRecord(punit, "its record format is neither 1 nor 2");
    }
    if (punload->iNbSelect == 0)
        return 0;
    if (!_vrkunloadVaryingInside(punload, R, L))
        return _vrkunloadDamagedRecord(punit, "a varying value of its record lies outside the record's varying part");
    if (int32_t k = _vrkunloadPackedUnsound(punload, R, L); k >= 0)
        return _vrkunloadDamagedPacked(punit, R, k);
    bool boCompleted = false;
    bool boWholeAsked = false;
    uint32_t ulWhole = 0;
    // The form the long values of the input row are in: none fetched, inline,
    // or the LOB-file references of one SELECT.
    int32_t iLongForm = -2;
    uint16_t usFixed = 0;
    int32_t iCompleted = 0;
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (!_vrkunloadUseRecord(pselect))
            continue;
        if (!boCompleted && pselect->boFromPage) {
            if (!boWholeAsked) {
                ulWhole = _vrkunloadIsWhole(punit, R, L);
                boWholeAsked = true;
            }
            if (ulWhole == VRKUNLOAD_RC_DAMAGED)
                return _vrkunloadDamagedRecord(punit, "its record does not fit the table's columns");
            if (ulWhole == 1) {
                // Nothing reads the row area for this SELECT: no copy.
                _vrkunloadTakeWriteRc(punload, pselect, _vrkunloadWriteRecord(punit, pselect, s, R, L), &ulResult);
                continue;
            }
        }
        if (!boCompleted) {
            uint32_t ulCompleteRc = _vrkunloadExpandDefaultValues(punit, R, &L, &usFixed);
            boCompleted = true;
            R = punit->pcIn;
            iCompleted = L;
            if (ulCompleteRc == VRKUNLOAD_RC_DAMAGED)
                return _vrkunloadDamagedRecord(punit, "its record does not fit the table's columns");
            // A column the completion does not know leaves the others done:
            // the record goes on and the unit stops after it.
            _vrkunloadTakeWriteRc(punload, pselect, ulCompleteRc, &ulResult);
        }
        if (pselect->pnodeWhere != nullptr) {
            punit->peval->pcRow = punit->pcIn + 8;
            punit->peval->iRcJump = 0;
            if (vrkevalBool(punit->peval, pselect->pnodeWhere) != 1) {
                // False and unknown drop the row silently; an error refuses
                // it after its warning.
                if (punit->peval->iRcJump != 0)
                    _vrkunloadRefuseRow(punit, s, 0, punit->peval->iRcJump);
                continue;
            }
            if (gconfig.gboDumpDat) {
                punit->iNbMatch++;
                OMSGS_TRACE("Slot %u matched the WHERE\n", punit->usSlot);
            }
        }
        // The expressions of the rows the WHERE keeps only: a row it rejects
        // is no row lost, whatever its expressions would give.
        if (pselect->iNbExp > 0) {
            int32_t iExp = 0;
            uint32_t ulEvalRc = _vrkunloadEvalExp(punit, pselect, &iExp);
            if (ulEvalRc != 0) {
                _vrkunloadRefuseRow(punit, s, iExp, ulEvalRc);
                continue;
            }
        }
        uint32_t ulRc = 0;
        int32_t iLength = punit->iInSize;
        if (pselect->ulFlags & (VRKUNLOAD_S_LONG | VRKUNLOAD_S_LOB)) {
            int32_t iForm = (pselect->ulFlags & VRKUNLOAD_S_LOBFILE) ? s : -1;
            if (iLongForm != iForm || iForm >= 0) {
                // Each SELECT gets the values in its own form: from the
                // record as completed, not from another SELECT's fetch.
                if (iLongForm == -2)
                    std::memcpy(punit->pcKeep, punit->pcIn, static_cast<size_t>(iCompleted));
                else
                    std::memcpy(punit->pcIn, punit->pcKeep, static_cast<size_t>(iCompleted));
                iLongForm = -2;
                ulRc = _vrkunloadProcessLFLOB(punit, pselect, iCompleted - 8);
                if (ulRc == VRKUNLOAD_RC_DAMAGED)
                    ulRc = _vrkunloadDamagedRecord(punit, "a long-field or LOB descriptor of its record is cut "
                                                          "short or lies outside it");
                if (ulRc == 0) {
                    iLongForm = iForm;
                    put_be16(punit->pcIn + VRKUNLOAD_REC_FIXED, usFixed);
                }
            }
        }
        if (ulRc == 0)
            ulRc = _vrkunloadWriteRecord(punit, pselect, s, punit->pcIn, iLength);
        _vrkunloadTakeWriteRc(punload, pselect, ulRc, &ulResult);
    }
    return ulResult;
}

// ---------------------------------------------------------------------------
// A page at a time.

// Room in every gate of the page loop, as the buffers have it now.
static void _vrkunloadTakeRoom(vrkunloadPageGate* apg, int32_t n)
{
    for (int32_t s = 0; s < n; s++) {
        vrkunloadPageGate& pg = apg[s];
        uint32_t ulLeft = vrkaswGateRoomLeft(pg.pgate, &pg.pcStart);
        pg.pc = pg.pcStart;
        pg.pcEnd = pg.pcStart + ulLeft;
        pg.ulRecords = 0;
    }
}

// The records built in every gate, taken by its buffer at once.
static void _vrkunloadCommitRoom(vrkunloadUnit* punit, vrkunloadPageGate* apg, int32_t n)
{
    for (int32_t s = 0; s < n; s++) {
        vrkunloadPageGate& pg = apg[s];
        punit->llAtOnce += pg.ulRecords;
        if (pg.ulRecords != 0)
            vrkaswGateCommitRecords(pg.pgate, static_cast<uint32_t>(pg.pc - pg.pcStart), pg.ulRecords);
        pg.pcStart = pg.pc;
        pg.ulRecords = 0;
    }
}

// One record converted into a gate's room: 0, or the failure for which it
// is not written there (its message issued).
[[gnu::always_inline]] static inline uint32_t _vrkunloadConvertInRoom(vrkunloadUnit* punit, vrkunloadPageGate& pg,
                                                                      const uint8_t* R, int32_t L, int16_t sl)
{
    orow* prowIn = pg.pconvert->prowIn;
    orow* prowOut = pg.pconvert->prowOut;
    orowBorrowBuffer(prowIn, R, static_cast<size_t>(L));
    orowBorrowBuffer(prowOut, pg.pc, static_cast<size_t>(punit->iOutSize));
    uint32_t ulRc = pg.prec->procConvert(pg.prec, pg.pconvert);
    if (ulRc != 0) {
        punit->usSlot = static_cast<uint16_t>(sl);
        ulRc = _vrkunloadKeepWarning(punit, ulRc);
        if (ulRc != 0)
            return _vrkunloadConvertFailure(punit, pg.pconvert, ulRc);
    }
    pg.pc = prowOut->pcCurrent;
    pg.ulRecords++;
    return 0;
}

// Whether a record of L bytes is whole in the standard layout: its fixed part
// at least the table's and inside it, no longer than a unit takes. Another
// goes the way of one record.
// PACKED: with the check of its packed values (else the caller's, over a run
// of records).
template <bool PACKED = true>
static inline bool _vrkunloadWholeStandard(const vrkunload* punload, const uint8_t* R, int32_t L, int32_t iFixed,
                                           int32_t iMaxLength)
{
    int32_t F = get_be16(R + VRKUNLOAD_REC_FIXED);
    return R[VRKUNLOAD_REC_FORMAT] == VRKUNLOAD_FMT_STANDARD && F >= iFixed && L <= iMaxLength && F <= L - 8 &&
           _vrkunloadVaryingInside(punload, R, L) && (!PACKED || _vrkunloadPackedUnsound(punload, R, L) < 0);
}

// The row record of slot sl, normal or overflow, or none for any other slot.
// A directory that lies inside the page (boInside) is not asked again.
[[gnu::always_inline]] static inline const uint8_t* _vrkunloadSlotRow(const vrktsSlots* pslots, bool boInside,
                                                                      int16_t sl)
{
    uint16_t usType = 0;
    const uint8_t* R = boInside ? vrktsSlotRecordInside(pslots, sl, &usType) : vrktsSlotRecord(pslots, sl, &usType);
    return R != nullptr && (usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW) ? R : nullptr;
}

// Row k of those a page's check listed (arow), with its slot in *psl.
[[gnu::always_inline]] static inline const uint8_t*
_vrkunloadListedRow(const vrktsSlots& slots, const vrktsPageRow* arow, int32_t k, int16_t* psl)
{
    *psl = arow[k].sSlot;
    return slots.pPage + arow[k].usAt;
}

// Row k of a page: the k-th that its check listed (arow), else slot k's
// record where it is a row (none otherwise), with its slot in *psl.
[[gnu::always_inline]] static inline const uint8_t* _vrkunloadPageRow(const vrktsSlots& slots, const vrktsPageRow* arow,
                                                                      bool boInside, int32_t k, int16_t* psl)
{
    if (arow != nullptr)
        return _vrkunloadListedRow(slots, arow, k, psl);
    *psl = static_cast<int16_t>(k);
    return _vrkunloadSlotRow(&slots, boInside, *psl);
}

// A record of a page that goes the way of one record: the buffer takes what
// was built so far, and the room is asked again after it.
static uint32_t _vrkunloadPageOne(vrkunloadUnit* punit, vrkunloadPageGate* apg, int32_t n, const uint8_t* R, int16_t sl)
{
    _vrkunloadCommitRoom(punit, apg, n);
    punit->usSlot = static_cast<uint16_t>(sl);
    uint32_t ulRc = _vrkunloadUnloadRecord(punit, R);
    _vrkunloadTakeRoom(apg, n);
    return ulRc;
}

// The records aspan[0, n) of one SELECT (slots asSlot) through its threaded
// converter in as few calls as it takes: each call runs up to a record
// without room, which goes the way of one record, or one whose converter
// reported, which is taken as one record converted alone.
template <vrkunloadConvertProc Proc>
static uint32_t _vrkunloadPageSpans(vrkunloadUnit* punit, const vrkucoreRecordSpan* aspan, const int16_t* asSlot,
                                    int32_t n)
{
    vrkunloadPageGate& pg = punit->apagegate[0];
    orow* prowIn = pg.pconvert->prowIn;
    orow* prowOut = pg.pconvert->prowOut;
    uint32_t ulResult = 0;
    for (int32_t k = 0; k < n && ulResult == 0;) {
        int32_t iDone = 0;
        uint32_t ulRc = 0;
        if constexpr (Proc == _vrkunloadConvertDel)
            ulRc = vrkucdelRecordConvertSpans(pg.prec->pdel, prowIn, prowOut, aspan + k, n - k, punit->iOutSize, &pg.pc,
                                              pg.pcEnd, &iDone);
        else if constexpr (Proc == _vrkunloadConvertAsc)
            ulRc = vrkucascRecordConvertSpans(pg.prec->pasc, prowIn, prowOut, aspan + k, n - k, punit->iOutSize, &pg.pc,
                                              pg.pcEnd, &iDone);
        else if constexpr (Proc == _vrkunloadConvertIxf)
            ulRc = vrkucixfRecordConvertSpans(pg.prec->pixf, prowIn, prowOut, aspan + k, n - k, punit->iOutSize, &pg.pc,
                                              pg.pcEnd, &iDone);
        else
            ulRc = vrkuctiaRecordConvertSpans(pg.prec->ptia, prowIn, prowOut, aspan + k, n - k, punit->iOutSize, &pg.pc,
                                              pg.pcEnd, &iDone);
        pg.ulRecords += static_cast<uint32_t>(iDone);
        k += iDone;
        if (k == n)
            break;
        if (ulRc == 0) {
            ulResult = _vrkunloadPageOne(punit, &pg, 1, aspan[k].pcRecord, asSlot[k]);
        } else {
            punit->usSlot = static_cast<uint16_t>(asSlot[k]);
            ulRc = _vrkunloadKeepWarning(punit, ulRc);
            if (ulRc == 0) {
                pg.pc = prowOut->pcCurrent;
                pg.ulRecords++;
            } else {
                _vrkunloadTakeWriteRc(punit->punload, &punit->punload->aunloadSelect[0],
                                      _vrkunloadConvertFailure(punit, pg.pconvert, ulRc), &ulResult);
            }
        }
        k++;
    }
    return ulResult;
}

// The page loop of a unit with one SELECT whose records a threaded
// converter writes: the page's whole records in the standard layout are
// listed up to the first that is not, and go through in one call. The rows
// come from the list the page's check made (LISTED: iEnd of them), else from
// the slot directory (iEnd slots).
template <vrkunloadConvertProc Proc, bool LISTED>
static uint32_t _vrkunloadPageRunsOf(vrkunloadUnit* punit, const vrktsSlots& slots, int32_t iEnd,
                                     const vrktsPageRow* arow)
{
    const vrkunload* punload = punit->punload;
    const bool boInside = !LISTED && vrktsSlotsInside(&slots, static_cast<int16_t>(iEnd));
    const int32_t iMaxLength = punit->iInSize - punload->iExpSize;
    const auto iFixed = static_cast<int32_t>(punload->pts->ulFixedRecordLen);
    vrkunloadPageGate* apg = punit->apagegate;
    // The packed values of a run's records are checked after it is listed,
    // in one loop; without a plan, or where a record's fixed part may not
    // hold every value, each record's as it is listed.
    const vrkunloadPackedPlan* pplan = iFixed >= punload->iPackedEnd ? punload->pplanPacked : nullptr;
    constexpr int32_t iRun = 64;
    vrkucoreRecordSpan aspan[iRun];
    int16_t asSlot[iRun];
    int32_t aiAt[iRun];
    _vrkunloadTakeRoom(apg, 1);
    uint32_t ulResult = 0;
    for (int32_t k = 0; k < iEnd && ulResult == 0;) {
        int32_t n = 0;
        const uint8_t* pOther = nullptr;
        int16_t slOther = 0;
        // One bound for the run: it takes no more records than it passes slots.
        const int32_t kEnd = std::min(iEnd, k + iRun);
        for (; k < kEnd; k++) {
            int16_t sl = static_cast<int16_t>(k);
            const uint8_t* R =
                LISTED ? _vrkunloadListedRow(slots, arow, k, &sl) : _vrkunloadSlotRow(&slots, boInside, sl);
            if (!LISTED && R == nullptr)
                continue;
            int32_t L = get_be16(R + 2);
            if (pplan != nullptr ? !_vrkunloadWholeStandard<false>(punload, R, L, iFixed, iMaxLength)
                                 : !_vrkunloadWholeStandard(punload, R, L, iFixed, iMaxLength)) {
                pOther = R;
                slOther = sl;
                k++;
                break;
            }
            aspan[n] = {R, L};
            asSlot[n] = sl;
            aiAt[n] = k;
            n++;
        }
        // A record the plan refuses goes the way of one record, and the
        // run is listed again after it.
        if (int32_t i = pplan != nullptr ? _vrkunloadPackedPlanRun(pplan, aspan, n) : n; i < n) {
            pOther = aspan[i].pcRecord;
            slOther = asSlot[i];
            k = aiAt[i] + 1;
            n = i;
        }
        ulResult = _vrkunloadPageSpans<Proc>(punit, aspan, asSlot, n);
        if (pOther != nullptr && ulResult == 0)
            ulResult = _vrkunloadPageOne(punit, apg, 1, pOther, slOther);
    }
    _vrkunloadCommitRoom(punit, apg, 1);
    return ulResult;
}

template <vrkunloadConvertProc Proc>
static uint32_t _vrkunloadPageRuns(vrkunloadUnit* punit, const vrktsSlots* pslotsPage, int16_t sSlots,
                                   const vrktsPageRow* arow, uint32_t ulRows)
{
    const vrktsSlots slots = *pslotsPage;
    if (arow != nullptr)
        return _vrkunloadPageRunsOf<Proc, true>(punit, slots, static_cast<int32_t>(ulRows), arow);
    return _vrkunloadPageRunsOf<Proc, false>(punit, slots, sSlots, nullptr);
}

// The page loop of a unit whose SELECTs' records no threaded converter
// writes, or of several SELECTs: each record through each SELECT's converter.
static uint32_t _vrkunloadPageLoop(vrkunloadUnit* punit, const vrktsSlots* pslotsPage, int16_t sSlots,
                                   const vrktsPageRow* arow, uint32_t ulRows)
{
    vrkunload* punload = punit->punload;
    // The page's directory and a single SELECT's rows, held here: the
    // converter called for every record would have them read again after it.
    const vrktsSlots slots = *pslotsPage;
    const bool boInside = arow == nullptr && vrktsSlotsInside(&slots, sSlots);
    const int32_t iEnd = arow != nullptr ? static_cast<int32_t>(ulRows) : sSlots;
    const int32_t n = punload->iNbSelect;
    vrkunloadPageGate* apg = punit->apagegate;
    const int32_t iOut = punit->iOutSize;
    const int32_t iMaxLength = punit->iInSize - punload->iExpSize;
    const auto iFixed = static_cast<int32_t>(punload->pts->ulFixedRecordLen);
    // A unit's first page finds no buffer yet, and a page may start with a
    // buffer nearly full: its first record goes the way of one record.
    _vrkunloadTakeRoom(apg, n);
    uint32_t ulResult = 0;
    for (int32_t k = 0; k < iEnd && ulResult == 0; k++) {
        int16_t sl = 0;
        const uint8_t* R = _vrkunloadPageRow(slots, arow, boInside, k, &sl);
        if (R == nullptr)
            continue;
        int32_t L = get_be16(R + 2);
        bool boRoom = true;
        for (int32_t s = 0; s < n; s++)
            boRoom = boRoom && apg[s].pcEnd - apg[s].pc >= iOut;
        // A record that is not whole in the standard layout, or a buffer
        // without room for it, goes the way of one record: the buffers take
        // what was built so far, and the room is asked again after it.
        if (!_vrkunloadWholeStandard(punload, R, L, iFixed, iMaxLength) || !boRoom) {
            ulResult = _vrkunloadPageOne(punit, apg, n, R, sl);
            continue;
        }
        // A SELECT that could not take the record does not stop the others
        // from getting it; the unit stops after it.
        for (int32_t s = 0; s < n; s++)
            if (uint32_t ulRc = _vrkunloadConvertInRoom(punit, apg[s], R, L, sl); ulRc != 0)
                _vrkunloadTakeWriteRc(punload, &punload->aunloadSelect[s], ulRc, &ulResult);
    }
    _vrkunloadCommitRoom(punit, apg, n);
    return ulResult;
}

vrkunloadPageProc _vrkunloadPageProcOf(const vrkunloadUnit* punit)
{
    if (punit->punload->iNbSelect != 1)
        return _vrkunloadPageLoop;
    vrkunloadConvertProc proc = punit->arecord[0].procConvert;
    if (proc == _vrkunloadConvertDel)
        return _vrkunloadPageRuns<_vrkunloadConvertDel>;
    if (proc == _vrkunloadConvertAsc)
        return _vrkunloadPageRuns<_vrkunloadConvertAsc>;
    if (proc == _vrkunloadConvertTia)
        return _vrkunloadPageRuns<_vrkunloadConvertTia>;
    if (proc == _vrkunloadConvertIxf)
        return _vrkunloadPageRuns<_vrkunloadConvertIxf>;
    return _vrkunloadPageLoop;
}
