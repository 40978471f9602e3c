// Values between rows and value blocks: the leaves of every tree load a column
// of the current row or a constant into a block, and the value of a select
// expression is written back into the row image in DB2's internal column form
// (big-endian numbers, packed decimals and date-times, null byte after the
// value), which the output converters read like any column.
#include "vrkeval.h"
#include "vrkeval_int.h"

#include "oassert.h"
#include "obytes.h"
#include "odecimal.h"
#include "otime.h"
#include "vrknode.h"

#include <cstring>

namespace {

inline uint8_t _type(uint16_t usCtrlType)
{
    return static_cast<uint8_t>(usCtrlType & 0xFF);
}

// A block that holds ulBytes of text after its length: small when it fits.
// Longer than a big block can be only with a damaged row: the row is dropped.
vrkevalValue* _textBlock(vrkeval* peval, uint32_t ulBytes, uint16_t usCtrlType)
{
    if (ulBytes > VRKEVAL_BIG_TEXT)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
    vrkevalValue* pval = ulBytes > VRKEVAL_SMALL_TEXT ? _vrkevalAllocBig(peval) : _vrkevalAllocSmall(peval);
    pval->usCtrlType = usCtrlType;
    pval->iNull = 0;
    return pval;
}

vrkevalValue* _loadText(vrkeval* peval, uint16_t usCtrlType, int16_t sLength, const unsigned char* pcText,
                        uint32_t ulBytes)
{
    vrkevalValue* pval = _textBlock(peval, ulBytes, usCtrlType);
    std::memcpy(pval->aucValue, &sLength, 2);
    std::memcpy(pval->aucValue + 2, pcText, ulBytes);
    return pval;
}

} // namespace

vrkevalValue* _vrkevalProc_LoadVar(vrkeval* peval, VRKNODE* pnodeCurrent)
{
    OASSERT(pnodeCurrent != NULL);
    OASSERT(pnodeCurrent->isTypeNoeud == NODE_VAR);
    const auto* pcolumn = static_cast<const vrkevalColumn*>(pnodeCurrent->left.pValue);
    const unsigned char* pcRow = peval->pcRow;
    int32_t iNull = pcolumn->iNullOffset == -1 ? 0 : static_cast<int8_t>(pcRow[pcolumn->iNullOffset]);
    const unsigned char* p = pcRow + pcolumn->iOffset;
    uint16_t usCtrlType = pnodeCurrent->usCtrlType;

    if (iNull == 0) {
        // Varying values live elsewhere in the row; their length decides the block.
        if (usCtrlType == NODE_T_VVCH || usCtrlType == NODE_T_VVGR) {
            int16_t sOffset = get_sbe16(p);
            int16_t sBytes = get_sbe16(p + 2);
            if (sBytes < 0 || (usCtrlType == NODE_T_VVGR && sBytes % 2 != 0))
                _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
            int16_t sLength = usCtrlType == NODE_T_VVGR ? static_cast<int16_t>(sBytes / 2) : sBytes;
            return _loadText(peval, usCtrlType, sLength, pcRow + sOffset, static_cast<uint32_t>(sBytes));
        }
        if (usCtrlType == NODE_T_VCHR)
            return _loadText(peval, usCtrlType, static_cast<int16_t>(pcolumn->ulLength), p, pcolumn->ulLength);
        if (usCtrlType == NODE_T_VGRA)
            return _loadText(peval, usCtrlType, static_cast<int16_t>(pcolumn->ulLength), p, pcolumn->ulLength * 2);
    }

    vrkevalValue* pval = _vrkevalAllocSmall(peval);
    pval->usCtrlType = usCtrlType;
    pval->iNull = iNull;
    if (iNull != 0)
        return pval;
    switch (usCtrlType) {
    case NODE_T_VSMI: vrkevalSet<int32_t>(pval, get_sbe16(p)); break;
    case NODE_T_VINT: vrkevalSet<int32_t>(pval, get_sbe32(p)); break;
    case NODE_T_VBIG: vrkevalSet<int64_t>(pval, get_sbe64(p)); break;
    case NODE_T_VDEC: {
        int iPrecision = static_cast<uint16_t>(pnodeCurrent->usLen) >> 8;
        int iScale = pnodeCurrent->usLen & 0xFF;
        // A damaged packed value is kept as no number and shows where it is used.
        (void)decInitFromInternal(reinterpret_cast<_dec*>(pval->aucValue), p, iPrecision, iScale);
        break;
    }
    case NODE_T_VFLT:
        if (pcolumn->ulLength == 4) {
            uint32_t ul = get_be32(p);
            float f;
            std::memcpy(&f, &ul, 4);
            vrkevalSet<double>(pval, f);
        } else {
            uint64_t ull = get_be64(p);
            double d;
            std::memcpy(&d, &ull, 8);
            vrkevalSet<double>(pval, d);
        }
        break;
    case NODE_T_VDTE: otimePackedInitDate(reinterpret_cast<otime*>(pval->aucValue), p); break;
    case NODE_T_VTME: otimePackedInitTime(reinterpret_cast<otime*>(pval->aucValue), p); break;
    case NODE_T_VTST: otimePackedInitTimestamp(reinterpret_cast<otime*>(pval->aucValue), p); break;
    default:
        // Long values and LOBs carry only their header; anything else is
        // copied as it stands, within the block.
        if ((usCtrlType & NODE_T_LONG) == 0)
            std::memcpy(pval->aucValue, p,
                        pcolumn->ulLength < VRKEVAL_SMALL_VALUE ? pcolumn->ulLength : VRKEVAL_SMALL_VALUE);
        break;
    }
    return pval;
}

vrkevalValue* _vrkevalProc_LoadCste(vrkeval* peval, VRKNODE* pnodeCurrent)
{
    OASSERT(pnodeCurrent != NULL);
    OASSERT(pnodeCurrent->isTypeNoeud == NODE_CSTE);
    const auto* pcValue = static_cast<const unsigned char*>(pnodeCurrent->left.pValue);
    uint16_t usCtrlType = pnodeCurrent->usCtrlType;
    int16_t sLength = 0;
    if (usCtrlType == NODE_T_CHN || usCtrlType == NODE_T_GRA_CSTE) {
        std::memcpy(&sLength, pcValue, 2);
        // A graphic constant's length in characters is the node's.
        if (usCtrlType == NODE_T_GRA_CSTE)
            sLength = pnodeCurrent->usLen;
        uint32_t ulBytes = static_cast<uint32_t>(sLength) * (usCtrlType == NODE_T_GRA_CSTE ? 2 : 1);
        return _loadText(peval, usCtrlType, sLength, pcValue + 2, ulBytes);
    }

    vrkevalValue* pval = _vrkevalAllocSmall(peval);
    pval->usCtrlType = usCtrlType;
    pval->iNull = 0;
    switch (usCtrlType) {
    case NODE_T_SMI: {
        // The node module keeps a SMALLINT constant in 16 bits.
        int16_t s;
        std::memcpy(&s, pcValue, 2);
        vrkevalSet<int32_t>(pval, s);
        break;
    }
    case NODE_T_INT: std::memcpy(pval->aucValue, pcValue, 4); break;
    case NODE_T_FLT:
    case NODE_T_BIG: std::memcpy(pval->aucValue, pcValue, 8); break;
    case NODE_T_DEC: {
        const auto* pdec = reinterpret_cast<const odec*>(pcValue);
        int iBytes = pdec->ucPrecision / 2 + 1;
        // A damaged packed value is kept as no number and shows where it is used.
        (void)decInitFromInternal(reinterpret_cast<_dec*>(pval->aucValue),
                                  pdec->aucValue + sizeof pdec->aucValue - iBytes, pdec->ucPrecision, pdec->ucScale);
        break;
    }
    case NODE_T_DTE: otimePackedInitDate(reinterpret_cast<otime*>(pval->aucValue), pcValue + 2); break;
    case NODE_T_TME: otimePackedInitTime(reinterpret_cast<otime*>(pval->aucValue), pcValue + 2); break;
    case NODE_T_TST: otimePackedInitTimestamp(reinterpret_cast<otime*>(pval->aucValue), pcValue + 2); break;
    case NODE_T_NULL:
        // The NULL constant has no storage: it is the SQL NULL, never a read.
        pval->iNull = 1;
        break;
    default: {
        // No constant of the check reaches here; read as a column would be.
        const auto* pcolumn = static_cast<const vrkevalColumn*>(pnodeCurrent->left.pValue);
        uint32_t ulLen = static_cast<uint16_t>(pnodeCurrent->usLen);
        std::memcpy(pval->aucValue, peval->pcRow + pcolumn->iOffset,
                    ulLen < VRKEVAL_SMALL_VALUE ? ulLen : VRKEVAL_SMALL_VALUE);
        break;
    }
    }
    return pval;
}

// ---------------------------------------------------------------------------
// Writing a select expression's value.

namespace {

[[nodiscard]] int32_t _popDecimal(const VRKNODE* pnode, unsigned char* pcOut, const vrkevalValue* pval, bool boNullable)
{
    int iPrecision = static_cast<uint16_t>(pnode->usLen) >> 8;
    int iScale = pnode->usLen & 0xFF;
    int iBytes = iPrecision / 2 + 1;
    if (pval->iNull != 0) {
        pcOut[iBytes] = 0xFF;
        return 0;
    }
    const auto* pd = reinterpret_cast<const _dec*>(pval->aucValue);
    // Fraction digits beyond the scale are cut as SQL does; integer digits
    // beyond the precision are an overflow, never a silently shortened number.
    int32_t iRc = decChangeFormatCheck(pd, static_cast<uint16_t>(iPrecision), static_cast<uint16_t>(iScale), 0);
    if (iRc != 0)
        return iRc;
    odec dec;
    iRc = odecInitFromDec(pd, &dec, static_cast<uint16_t>(iPrecision), static_cast<uint16_t>(iScale));
    if (iRc != 0)
        return iRc;
    std::memcpy(pcOut, dec.aucValue + sizeof dec.aucValue - iBytes, static_cast<size_t>(iBytes));
    if (boNullable)
        pcOut[iBytes] = 0x00;
    return 0;
}

// Pad of a fixed character field: the node's pad character, else a blank.
void _padText(unsigned char* pcOut, uint32_t ulFrom, uint32_t ulTo, const VRKNODE* pnode, bool boGraphic)
{
    uint16_t usPad = pnode->usPadChar;
    for (uint32_t ul = ulFrom; ul < ulTo;) {
        if (boGraphic) {
            put_be16(pcOut + ul, usPad != 0 ? usPad : 0x0020);
            ul += 2;
        } else
            pcOut[ul++] = usPad != 0 ? static_cast<unsigned char>(usPad) : 0x20;
    }
}

} // namespace

int32_t _vrkevalPopDb2Internal(vrkeval*, const VRKNODE* pnode, unsigned char* pcOut, const vrkevalValue* pval)
{
    bool boNullable = (pnode->usStatus & NODE_NULLABLE) != 0;
    uint8_t ucType = _type(pnode->usCtrlType);
    uint32_t ulLen = static_cast<uint16_t>(pnode->usLen);
    bool boNull = pval->iNull != 0;
    // A field without a null byte has no room for NULL.
    if (boNull && !boNullable && ucType != NODE_CTVCH && ucType != NODE_CTVGR && (pnode->usCtrlType & NODE_T_LONG) == 0)
        return VRKEVAL_RC_RANGE;

    if (pnode->usExternalType != 0 && ucType == NODE_CTDEC)
        return _popDecimal(pnode, pcOut, pval, boNullable);
    if (pnode->usExternalType != 0 && ucType == NODE_CTINT)
        ulLen = 4;

    switch (ucType) {
    case NODE_CTSMI:
    case NODE_CTINT: {
        uint32_t ulWidth = ucType == NODE_CTSMI ? 2 : (ulLen == 2 ? 2 : 4);
        if (boNull) {
            pcOut[ulWidth] = 0xFF;
            return 0;
        }
        int32_t i = vrkevalGet<int32_t>(pval);
        if (ulWidth == 2) {
            // The block holds 32 bits; a value beyond SMALLINT is an overflow.
            if (i < INT16_MIN || i > INT16_MAX)
                return VRKEVAL_RC_RANGE;
            put_be16(pcOut, static_cast<uint16_t>(i));
        } else
            put_be32(pcOut, static_cast<uint32_t>(i));
        if (boNullable)
            pcOut[ulWidth] = 0x00;
        return 0;
    }
    case NODE_CTBIG:
        if (boNull) {
            pcOut[8] = 0xFF;
            return 0;
        }
        put_be64(pcOut, static_cast<uint64_t>(vrkevalGet<int64_t>(pval)));
        if (boNullable)
            pcOut[8] = 0x00;
        return 0;
    case NODE_CTFLT: {
        uint32_t ulWidth = ulLen == 4 ? 4 : 8;
        if (boNull) {
            pcOut[ulWidth] = 0xFF;
            return 0;
        }
        double d = vrkevalGet<double>(pval);
        if (ulWidth == 4) {
            // A REAL field takes the value as a float, not the double's first half.
            float f = static_cast<float>(d);
            uint32_t ul;
            std::memcpy(&ul, &f, 4);
            put_be32(pcOut, ul);
        } else {
            uint64_t ull;
            std::memcpy(&ull, &d, 8);
            put_be64(pcOut, ull);
        }
        if (boNullable)
            pcOut[ulWidth] = 0x00;
        return 0;
    }
    case NODE_CTDEC: return _popDecimal(pnode, pcOut, pval, boNullable);
    case NODE_CTCHR:
    case NODE_CTGRA: {
        bool boGraphic = ucType == NODE_CTGRA;
        uint32_t ulField = boGraphic ? ulLen * 2 : ulLen;
        if (boNull) {
            pcOut[ulField] = 0xFF;
            return 0;
        }
        int16_t sLength = vrkevalGet<int16_t>(pval);
        uint32_t ulBytes = sLength < 0 ? 0 : static_cast<uint32_t>(sLength) * (boGraphic ? 2 : 1);
        if (ulBytes > ulField)
            ulBytes = ulField;
        std::memcpy(pcOut, pval->aucValue + 2, ulBytes);
        // A shorter value is padded, so nothing of an earlier row shows through.
        _padText(pcOut, ulBytes, ulField, pnode, boGraphic);
        if (boNullable)
            pcOut[ulField] = 0x00;
        return 0;
    }
    case NODE_CTVCH:
    case NODE_CTVGR: {
        bool boGraphic = ucType == NODE_CTVGR;
        if (boNull) {
            put_be16(pcOut, 0);
            pcOut[2] = 0xFF;
            return 0;
        }
        int16_t sLength = vrkevalGet<int16_t>(pval);
        uint32_t ulBytes = sLength < 0 ? 0 : static_cast<uint32_t>(sLength) * (boGraphic ? 2 : 1);
        uint32_t ulField = boGraphic ? ulLen * 2 : ulLen;
        if (ulBytes > ulField)
            return VRKEVAL_RC_RANGE;
        put_be16(pcOut, static_cast<uint16_t>(ulBytes));
        pcOut[2] = 0x00;
        std::memcpy(pcOut + 3, pval->aucValue + 2, ulBytes);
        return 0;
    }
    case NODE_CTDTE:
    case NODE_CTTME:
    case NODE_CTTST: {
        uint32_t ulFrom = ucType == NODE_CTTME ? 4 : 0;
        uint32_t ulWidth = ucType == NODE_CTDTE ? 4 : ucType == NODE_CTTME ? 3 : 10;
        if (boNull) {
            pcOut[ulWidth] = 0xFF;
            return 0;
        }
        const auto* ptime = reinterpret_cast<const otime*>(pval->aucValue);
        std::memcpy(pcOut, ptime->acPacked + ulFrom, ulWidth);
        if (boNullable)
            pcOut[ulWidth] = 0x00;
        return 0;
    }
    default: return 0;
    }
}
