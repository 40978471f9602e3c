// What a record does not simply carry: the select-list expressions (their
// room in the input row and their binding to the table's columns), constants
// converted once per unit, the stored size and system default of each table
// column code, and the completion of records written before columns were
// added to the table. All numbers in records are big-endian.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "oconvert.h"
#include "odecimal.h"
#include "omsgs.h"
#include "orc.h"
#include "orow.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkeval.h"
#include "vrknode.h"
#include "vrktask.h"
#include "vrkts.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// Handles the values of an output row that cannot be read straight from a stored record. The
// expression list of each SELECT must be built before the expression set-up, which skips a SELECT
// with none, binds the others to the table's columns and lays their results out behind the record
// area. The size of that area is kept in the shared unload state, and record completion subtracts
// it from the input row to know how far a record may grow. Constants go once through a throwaway
// one-column converter, and the column definitions then carry the finished bytes.
OMSGS_MODULE("$UNLOAD", "$UNLOADD");

// ---------------------------------------------------------------------------
// Expressions.

uint32_t _vrkunloadCreateExpList(vrkunloadSelect* pselect)
{
    // The pointer array gets room for every sub-task, not just those with an expression, so it
    // never has to grow: with 10 columns of which 3 are expressions, 10 pointers are allocated and
    // iNbExp ends at 3. It is allocated at the first expression found, so a SELECT without any
    // keeps a null array. On a memory failure the clones made so far stay in the entry.
    pselect->iNbExp = 0;
    ochaine* pchaine = vrktaskGetSubTasks(pselect->punloadLink->ptaskSelect);
    int32_t n = pchaine != nullptr ? pchaine->iItemCount : 0;
    for (auto* ptaskEcs = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; ptaskEcs != nullptr;
         ptaskEcs = ptaskEcs->next) {
        vrkatom* patom = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
        OASSERT("SOURCECOL_PM Missing" && patom != NULL);
        const VRKCOL* pcol = patom->value.pcol;
        if (pcol->pnodeExpression == nullptr || !(pcol->usFlags & COL_OPRT))
            continue;
        if (pselect->apcolExp == nullptr &&
            (pselect->apcolExp = static_cast<VRKCOL**>(calloc(static_cast<size_t>(n), sizeof(void*)))) == nullptr)
            return VRKUNLOAD_RC_MEMORY;
        VRKCOL* pclone = vrkcolClone(pcol);
        if (pclone == nullptr)
            return VRKUNLOAD_RC_MEMORY;
        pselect->apcolExp[pselect->iNbExp++] = pclone;
        int32_t iDepth = vrknodeGetTreeDepth(pclone->pnodeExpression, 0);
        if (iDepth > pselect->iMaxDepth)
            pselect->iMaxDepth = iDepth;
    }
    return 0;
}

// Gives the bytes an expression's result takes in the input row; 0 means the type gets no slot. A
// null byte is added only when the expression node is nullable, except for types 8 and 14, which
// add three bytes in either case: type 14 with length 10 takes 23.
int32_t _vrkunloadSizeExp(const VRKCOL* pcol)
{
    int32_t iNull = pcol->pnodeExpression != nullptr && (pcol->pnodeExpression->usStatus & NODE_NULLABLE) ? 1 : 0;
    int32_t iLength = pcol->iLength;
    switch (pcol->ulType & 0xFF) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7: return iLength + iNull;
    // The precision sits above the low byte of ulSubType, and packed digits go two to a byte with
    // the sign in the last half byte: precision 7 gives 7 / 2 + 1 = 4 bytes.
    case 3: return static_cast<int32_t>((pcol->ulSubType >> 8) / 2 + 1) + iNull;
    case 8: return iLength + 3;
    case 13: return 2 * iLength + iNull;
    case 14: return 2 * iLength + 3;
    case 10: return 4 + iNull;
    case 11: return 3 + iNull;
    case 12: return 10 + iNull;
    case 9:
    case 15:
    case 16:
    case 17:
    case 18: return 0;
    default: OMSGS_TRACE("Expression of type 0x%x has no slot\n", pcol->ulType); return 0;
    }
}

uint32_t _vrkunloadBuildColTable(vrkunloadSelect* pselect)
{
    // A table that is already there is kept, so repeated calls cost nothing and pointers handed
    // out earlier stay valid.
    if (pselect->apcolTable != nullptr)
        return 0;
    vrkunload* punload = pselect->punload;
    const TBDESC* pdesc = punload->pts != nullptr ? punload->pts->pTbDesc : nullptr;
    vrkatom* patom = vrktaskInheritedAtom(pselect->punloadLink->ptaskSelect, TOKEN_COLTABLE);
    OASSERT(patom != NULL);
    ochaine* pchaine = patom->value.pchaine;
    int32_t n = pchaine != nullptr ? pchaine->iItemCount : 0;
    // At least one pointer is requested, because calloc of zero bytes may return null and an empty
    // column list would then pass for a memory failure.
    pselect->apcolTable = static_cast<vrkevalColumn**>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(void*)));
    if (pselect->apcolTable == nullptr)
        return VRKUNLOAD_RC_MEMORY;
    pselect->iNbColTable = n;
    for (auto* pcol = pchaine != nullptr ? static_cast<VRKCOL*>(pchaine->pitemTop) : nullptr; pcol != nullptr;
         pcol = pcol->next) {
        int32_t i = pcol->iNumeroDb2;
        // A catalog that disagrees with the descriptor was refused at unit
        // set-up; a column number outside both is left unbound.
        if (i < 0 || i >= n || pdesc == nullptr || i >= pdesc->sNbCol || pselect->apcolTable[i] != nullptr)
            continue;
        auto* pentry = static_cast<vrkevalColumn*>(calloc(1, sizeof(vrkevalColumn)));
        if (pentry == nullptr)
            return VRKUNLOAD_RC_MEMORY;
        pentry->ulType = pcol->ulType & 0xFF;
        pentry->ulLength = pcol->ulSubType;
        pentry->usCcsid = pcol->usCcsid;
        // Type, length and CCSID come from the catalog's column, but the positions come from the
        // table descriptor, which knows where the value and its null byte lie in a record.
        pentry->iOffset = pdesc->pCol[i].sOffset;
        pentry->iNullOffset = pdesc->pCol[i].sNullOffset;
        pselect->apcolTable[i] = pentry;
    }
    return 0;
}

uint32_t _vrkunloadInitExp(vrkunload* punload)
{
    uint32_t ulRc = 0;
    // The descriptor has to be loaded first: the column tables built below take their offsets from
    // it, and without it every column would stay unbound.
    vrktsGetDescTable(punload->pts, &ulRc);
    if (ulRc != 0)
        return ulRc;
    int32_t iRecordArea = static_cast<int32_t>(punload->pts->ulMaxRecordSize);
    for (int32_t s = 0; s < punload->iNbSelect; s++) {
        vrkunloadSelect* pselect = &punload->aunloadSelect[s];
        if (pselect->iNbExp == 0)
            continue;
        ulRc = _vrkunloadBuildColTable(pselect);
        if (ulRc == 0 && (pselect->aiExpOffset = static_cast<int32_t*>(
                              calloc(static_cast<size_t>(pselect->iNbExp), sizeof(int32_t)))) == nullptr)
            ulRc = VRKUNLOAD_RC_MEMORY;
        if (ulRc != 0)
            return ulRc;
        // Every SELECT starts at the area's beginning: a record is evaluated
        // and converted for one SELECT before the next.
        int32_t iOffset = iRecordArea;
        for (int32_t e = 0; e < pselect->iNbExp; e++) {
            VRKCOL* pcol = pselect->apcolExp[e];
            // Results are packed one after another without alignment. With a record area of 4096
            // bytes and two expressions of 5 and 12 bytes, the offsets are 4096 and 4101 and this
            // SELECT needs 17 bytes.
            pselect->aiExpOffset[e] = iOffset;
            iOffset += _vrkunloadSizeExp(pcol);
            ulRc = vrknodeSubstituteVar(pcol->pnodeExpression, reinterpret_cast<void* const*>(pselect->apcolTable),
                                        pselect->iNbColTable);
            if (ulRc != 0)
                OMSGS_TRACE("Expression %d of select %d: substitution 0x%x\n", e, s, static_cast<unsigned>(ulRc));
        }
        // The SELECTs share one area, so the largest need counts and not the sum: needs of 17 and
        // 40 bytes give 40.
        if (iOffset - iRecordArea > punload->iExpSize)
            punload->iExpSize = iOffset - iRecordArea;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Constants.

uint32_t _vrkunloadConvertCste(vrktask* ptaskEcs, orowColDef* pcoldefIn, orowColDef* pcoldefOut)
{
    // On success or a mere warning both definitions are rewritten to describe a finished constant;
    // on a harder error they are left as they were. Call it once per pair: after the rewrite the
    // type matches none of the cases below, and a second call would end in the assertion.
    vrkatom* patomSource = vrktaskOwnAtom(ptaskEcs, TOKEN_SOURCECOL);
    OASSERT(patomSource != NULL && patomSource->value.pcol->pnodeExpression != NULL);
    OASSERT(vrktaskInheritedAtom(ptaskEcs, TOKEN_FORMAT) != NULL);
    VRKNODE* pnode = patomSource->value.pcol->pnodeExpression;
    const auto* pcValue = static_cast<const unsigned char*>(pnode->left.pValue);
    OASSERT(pcValue != NULL);
    // The value in the row-image form: numbers of the SELECT language are
    // host-order, the converters read big-endian (as from a page).
    unsigned char acNumber[8];
    const unsigned char* pcInput = nullptr;
    uint32_t ulInput = 0;
    switch (pcoldefIn->ulType & 0xFF) {
    case 2:
    case 4:
    case 6: {
        ulInput = (pcoldefIn->ulType & 0xFF) == 2 ? 4 : 8;
        // On a little-endian host the bytes are reversed: a 4-byte 1 stored as 01 00 00 00 becomes
        // 00 00 00 01. On a big-endian host they are copied in order.
        for (uint32_t b = 0; b < ulInput; b++)
            acNumber[b] = pcValue[std::endian::native == std::endian::little ? ulInput - 1 - b : b];
        pcInput = acNumber;
        break;
    }
    case 3: {
        const auto* pdec = reinterpret_cast<const odec*>(pcValue);
        // The digits are right-aligned in aucValue, so the significant bytes are taken from its
        // end: precision 5 needs 5 / 2 + 1 = 3 bytes, the last three.
        ulInput = static_cast<uint32_t>(pdec->ucPrecision / 2 + 1);
        pcInput = pdec->aucValue + sizeof pdec->aucValue - ulInput;
        break;
    }
    case 7:
    case 13: {
        int16_t sLength = 0;
        // The length prefix is in host order and may be unaligned, hence the memcpy. For type 13
        // it counts two-byte characters, so a length of 5 means 10 bytes; a negative length is
        // taken as empty.
        std::memcpy(&sLength, pcValue, 2);
        ulInput = static_cast<uint32_t>(sLength < 0 ? 0 : sLength) * ((pcoldefIn->ulType & 0xFF) == 13 ? 2 : 1);
        pcInput = pcValue + 2;
        break;
    }
    default: OASSERT(!"constant of a type the unload does not prepare"); return VRKUNLOAD_RC_CONVERTER;
    }
    // The output room is generous because a conversion can lengthen the text: a field of 10 with
    // an input of 4 gets 6 * 10 + 64 = 124 bytes.
    size_t ulOut = 6 * static_cast<size_t>(pcoldefIn->ulLength > ulInput ? pcoldefIn->ulLength : ulInput) + 64;
    auto* pcIn = static_cast<unsigned char*>(malloc(8 + ulInput));
    auto* pcOut = static_cast<unsigned char*>(malloc(ulOut));
    orow* prowIn = orowCreate(1);
    orow* prowOut = orowCreate(1);
    if (pcIn == nullptr || pcOut == nullptr || prowIn == nullptr || prowOut == nullptr) {
        free(pcIn);
        free(pcOut);
        orowDestroy(prowIn);
        orowDestroy(prowOut);
        return VRKUNLOAD_RC_MEMORY;
    }
    // The converter reads its input as a row, so the value is placed behind an 8-byte zero header,
    // where column offset 0 points.
    std::memset(pcIn, 0, 8);
    if (ulInput > 0)
        std::memcpy(pcIn + 8, pcInput, ulInput);
    // Copies are changed, not the caller's definitions, whose offsets belong to the real rows and
    // must survive this one-column conversion.
    orowColDef coldefIn = *pcoldefIn;
    coldefIn.iOffset = 0;
    coldefIn.iOffset2 = -1;
    coldefIn.pData = nullptr;
    orowColDef coldefOut = *pcoldefOut;
    coldefOut.iOffset = -1;
    // The rows are made for exactly these columns: none is refused.
    (void)orowAddColumn(prowIn, &coldefIn);
    (void)orowAddColumn(prowOut, &coldefOut);
    uint32_t ulErr = 0;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &ulErr);
    if (pconvert == nullptr) {
        if (ulErr != OCONVERT_E_NO_FUNCTION) {
            orowDestroy(prowIn);
            orowDestroy(prowOut);
        }
        free(pcIn);
        free(pcOut);
        return _vrkunloadConverterRc(ulErr);
    }
    orow* prowI = oconvertGetRowIn(pconvert);
    orow* prowO = oconvertGetRowOut(pconvert);
    // A caller's buffer is attached, never allocated: it cannot fail.
    (void)orowSetBuffer(prowI, pcIn, 8 + ulInput, 0);
    (void)orowSetBuffer(prowO, pcOut, ulOut, 0);
    orowResetBuffer(prowI, 0);
    orowResetBuffer(prowO, 0);
    uint32_t ulRc = oconvertConvert(pconvert);
    // The length must be taken before the converter is destroyed, because it owns both rows and
    // prowO goes with it. The two buffers are not the rows' own and are freed or handed on here.
    uint32_t ulProduced = static_cast<uint32_t>(prowO->pcCurrent - pcOut);
    oconvertDestroy(pconvert);
    free(pcIn);
    // A text cut to its field (a warning) is written as cut, as a column's
    // value is; the caller keeps the warning for the run.
    if (ulRc != 0 && orcLevel(ulRc) > 4) {
        free(pcOut);
        return ulRc;
    }
    pcoldefIn->ulLength = ulProduced;
    // pcOut now belongs to the caller's input definition and must live as long as that definition
    // is used; it is not freed here on this path.
    pcoldefIn->pValueDefault = pcOut;
    pcoldefIn->pData = pnode;
    // Only the low six bits are replaced, so the higher flags of the input type survive: 0x107
    // becomes 0x130. The output type also loses the bits 0x0A00.
    pcoldefIn->ulType = (pcoldefIn->ulType & ~0x3Fu) | 0x30;
    pcoldefOut->ulType = ((pcoldefOut->ulType & ~0x3Fu) | 0x30) & ~0x0A00u;
    return ulRc;
}

// ---------------------------------------------------------------------------
// Table-descriptor column codes.

static bool _vrkunloadIsLongCode(uint16_t usType)
{
    return usType == VRKTS_COL_LONGVAR || usType == VRKTS_COL_LONGVARG || usType == VRKTS_COL_BLOB ||
           usType == VRKTS_COL_CLOB || usType == VRKTS_COL_DBCLOB;
}

// Columns of these codes hold a 4-byte slot in the fixed part, a 16-bit offset and a 16-bit
// length, while the value lies in the variable part.
static bool _vrkunloadIsVarCode(uint16_t usType)
{
    return usType == VRKTS_COL_VARCHAR || usType == VRKTS_COL_VARGRAPHIC || _vrkunloadIsLongCode(usType);
}

// Returns 1 for a variable column, with the descriptor's length as size, and 0 for a fixed one,
// with its stored size. Size 0 marks an unknown code, except for 0x100 and 0x200, whose size is
// the descriptor's length. A decimal has its precision in the high byte: 0x0B02 gives 11 / 2 + 1 =
// 6 bytes.
int _vrkunloadIsVariableColumn(const TBDESC* pdesc, int32_t i, uint16_t* pusSize, int* pboNullable)
{
    const TBDESCCOL* pcol = &pdesc->pCol[i];
    *pboNullable = (pcol->usFlags & VRKTS_COL_F_NULLABLE) != 0;
    if (_vrkunloadIsVarCode(pcol->usType)) {
        *pusSize = pcol->usLength;
        return 1;
    }
    switch (pcol->usType) {
    case 0: *pusSize = 2; break;
    case 1:
    case 4:
    case 0x105: *pusSize = 4; break;
    case 2: *pusSize = static_cast<uint16_t>((pcol->usLength >> 8) / 2 + 1); break;
    case 3:
    case 5: *pusSize = 8; break;
    case 0x100:
    case 0x200: *pusSize = pcol->usLength; break;
    case 0x106: *pusSize = 3; break;
    case 0x107: *pusSize = 10; break;
    default: *pusSize = 0; break;
    }
    return 0;
}

static const unsigned char gacZero[VRKUNLOAD_LOB_DESC] = {};
static const unsigned char gacDate[11] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// A packed zero of any size ends this array: its digits and the sign C, which
// the formats that copy packed bytes need.
static const unsigned char gacPackedZero[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C};

// The result points into static arrays: never free or change it. A null result with a length means
// a 0x100 or 0x200 column, for which the caller must supply the fill itself; null with length 0
// means an unknown code.
const unsigned char* _vrkunloadGetDefault(const TBDESC* pdesc, int32_t i, uint16_t* pusLength, int* pboLong,
                                          int* pboGraphic, int* pboNullable)
{
    const TBDESCCOL* pcol = &pdesc->pCol[i];
    *pboNullable = (pcol->usFlags & VRKTS_COL_F_NULLABLE) != 0;
    *pboLong = _vrkunloadIsLongCode(pcol->usType);
    *pboGraphic = (pcol->usType & 0x200) != 0;
    switch (pcol->usType) {
    case VRKTS_COL_VARCHAR:
    case VRKTS_COL_VARGRAPHIC: *pusLength = 4; return gacZero;
    case VRKTS_COL_LONGVAR:
    case VRKTS_COL_LONGVARG: *pusLength = VRKUNLOAD_LF_DESC; return gacZero;
    case VRKTS_COL_BLOB:
    case VRKTS_COL_CLOB:
    case VRKTS_COL_DBCLOB: *pusLength = VRKUNLOAD_LOB_DESC; return gacZero;
    case 0x105: *pusLength = 4; return gacDate;
    case 0x107: *pusLength = 10; return gacDate;
    case 2: {
        int boNull = 0;
        _vrkunloadIsVariableColumn(pdesc, i, pusLength, &boNull);
        if (*pusLength > sizeof gacPackedZero)
            return gacZero;
        // Starting late in the array makes the sign byte come last whatever the size: 3 bytes
        // start at index 13 of 16.
        return gacPackedZero + sizeof gacPackedZero - *pusLength;
    }
    case 0x100:
    case 0x200: *pusLength = pcol->usLength; return nullptr;
    default: {
        int boNull = 0;
        _vrkunloadIsVariableColumn(pdesc, i, pusLength, &boNull);
        return *pusLength > 0 ? gacZero : nullptr;
    }
    }
}

// ---------------------------------------------------------------------------
// Completion of short records.

uint32_t _vrkunloadExpandDefaultValues(vrkunloadUnit* punit, const unsigned char* pcRecord, int32_t* piLength,
                                       uint16_t* pusFixed)
{
    vrkunload* punload = punit->punload;
    const TBDESC* pdesc = punload->pts->pTbDesc;
    unsigned char* pcRow = punit->pcIn;
    // The record area ends where the expression area begins.
    int32_t iCapacity = punit->iInSize - punload->iExpSize;
    // L is the whole record with its 8-byte header, F the fixed part it was written with, T the
    // fixed part the table has now. pcRecord may already be the unit's input row; otherwise the
    // record is copied and its source stays untouched.
    int32_t L = *piLength;
    int32_t F = get_be16(pcRecord + VRKUNLOAD_REC_FIXED);
    int32_t T = static_cast<int32_t>(punload->pts->ulFixedRecordLen);
    *pusFixed = static_cast<uint16_t>(F);
    if (L > iCapacity || F > L - 8)
        return VRKUNLOAD_RC_DAMAGED;
    if (pcRecord != pcRow)
        std::memcpy(pcRow, pcRecord, static_cast<size_t>(L));
    int32_t V = L - 8 - F;
    if (F >= T)
        return 0;
    int32_t D = T - F;
    if (L + D > iCapacity)
        return VRKUNLOAD_RC_DAMAGED;
    // The variable part moves up to open room for the new slots, and memmove is needed as the
    // ranges can overlap. With L = 60, F = 30 and T = 40, V is 22 bytes, which move from 38 to 48,
    // and L becomes 70.
    std::memmove(pcRow + 8 + T, pcRow + 8 + F, static_cast<size_t>(V));
    L += D;
    unsigned char* pcData = pcRow + 8;
    uint32_t ulRc = 0;
    for (int32_t i = 0; i < pdesc->sNbCol; i++) {
        const TBDESCCOL* pcol = &pdesc->pCol[i];
        bool boVar = _vrkunloadIsVarCode(pcol->usType);
        // A slot below F was in the record as written. Offsets in variable slots count from the
        // start of the data behind the header, so they must grow by the same D as the values
        // moved.
        if (pcol->sOffset < F) {
            if (boVar)
                put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(get_be16(pcData + pcol->sOffset) + D));
            continue;
        }
        uint16_t usSize = 0;
        int boNullable = 0;
        _vrkunloadIsVariableColumn(pdesc, i, &usSize, &boNullable);
        // A column that cannot be completed sets the return code but does not stop the loop, so
        // the remaining columns still get their values; a later failure replaces the earlier code.
        if (!boVar && usSize == 0 && pcol->usType != 0x100 && pcol->usType != 0x200) {
            OMSGS_TRACE("Column %d of code 0x%x cannot be completed\n", i, pcol->usType);
            ulRc = VRKUNLOAD_RC_UNKNOWN_TYPE;
            continue;
        }
        const ochar* pcharDefault = punload->apcharDefault != nullptr ? punload->apcharDefault[i] : nullptr;
        const unsigned char* pcDefault =
            pcharDefault != nullptr ? reinterpret_cast<const unsigned char*>(ocharGetBuffer(pcharDefault)) : nullptr;
        int32_t iDefault = pcharDefault != nullptr ? pcharDefault->iSizeUsed : 0;
        bool boLong = _vrkunloadIsLongCode(pcol->usType);
        int32_t iDesc = !boLong ? 0
                        : pcol->usType == VRKTS_COL_LONGVAR || pcol->usType == VRKTS_COL_LONGVARG
                            ? static_cast<int32_t>(VRKUNLOAD_LF_DESC)
                            : static_cast<int32_t>(VRKUNLOAD_LOB_DESC);
        int32_t iSlotEnd = pcol->sOffset + (boVar ? 4 : usSize);
        // Both the slot and the null byte must lie inside the new fixed part, or the writes below
        // would hit the variable values.
        if (iSlotEnd > T || (pcol->sNullOffset >= 0 && pcol->sNullOffset >= T)) {
            ulRc = VRKUNLOAD_RC_DAMAGED;
            continue;
        }
        // Without a default a nullable column becomes null. Its variable slot still gets a valid
        // offset, the current end of the row.
        if (pcDefault == nullptr && pcol->sNullOffset >= 0) {
            pcData[pcol->sNullOffset] = 1;
            if (boVar) {
                put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(L - 8));
                put_be16(pcData + pcol->sOffset + 2, static_cast<uint16_t>(iDesc));
            }
            continue;
        }
        // The opened gap still holds old bytes, so the null byte has to be cleared explicitly,
        // just as a fixed slot is zeroed before its default is copied.
        if (pcol->sNullOffset >= 0)
            pcData[pcol->sNullOffset] = 0;
        if (!boVar) {
            // A default longer than the slot is cut to it; a shorter one
            // leaves the rest zero.
            std::memset(pcData + pcol->sOffset, 0, usSize);
            if (iDefault > 0)
                std::memcpy(pcData + pcol->sOffset, pcDefault,
                            static_cast<size_t>(iDefault < usSize ? iDefault : usSize));
            continue;
        }
        if (L + iDesc + iDefault > iCapacity) {
            ulRc = VRKUNLOAD_RC_DAMAGED;
            continue;
        }
        // New values are appended at the end of the row: with L = 70 the offset is 62, and a plain
        // 5-byte default brings L to 75. Each column starts where the previous one ended.
        int32_t iPos = L - 8;
        unsigned char* p = pcRow + L;
        if (!boLong) {
            put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(iPos));
            put_be16(pcData + pcol->sOffset + 2, static_cast<uint16_t>(iDefault));
        } else {
            put_be16(pcData + pcol->sOffset, static_cast<uint16_t>(iPos));
            put_be16(pcData + pcol->sOffset + 2, static_cast<uint16_t>(iDesc));
            // A long column gets its descriptor first and the data right behind it, so the slot's
            // length is that of the descriptor. The data's length and its position, counted from
            // the start of the data area, go into the descriptor itself, at places that differ
            // between the two kinds.
            std::memset(p, 0, static_cast<size_t>(iDesc));
            if (iDesc == static_cast<int32_t>(VRKUNLOAD_LF_DESC)) {
                put_be32(p, static_cast<uint32_t>(iDefault));
                put_be32(p + 8, static_cast<uint32_t>(iPos + iDesc));
            } else {
                put_be32(p + 8, static_cast<uint32_t>(iDefault));
                put_be32(p + 12, static_cast<uint32_t>(iDefault));
                put_be32(p + 56, static_cast<uint32_t>(iPos + iDesc));
            }
            p += iDesc;
            L += iDesc;
        }
        if (iDefault > 0)
            std::memcpy(p, pcDefault, static_cast<size_t>(iDefault));
        L += iDefault;
    }
    // The header's length word has 16 bits, so a longer row shows 65535 there; the caller gets the
    // full length through piLength.
    put_be16(pcRow + 2, static_cast<uint16_t>(L > 0xFFFF ? 0xFFFF : L));
    *piLength = L;
    *pusFixed = static_cast<uint16_t>(T);
    return ulRc;
}
