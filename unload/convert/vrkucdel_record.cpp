// DELIMITED records of row images in one pass: the columns of a SELECT are
// looked at once per unit, and each becomes a step that knows its kind, its
// slot, its NULL flag, its separator and delimiter. The usual field is then
// written inline; anything else (a fetched row, a value that needs ICU, a
// delimiter inside a value, a value that does not fit, an EBCDIC record, a
// type without a step of its own) goes to the column's own converter, so
// the bytes and results are those of the row converter.
#include "vrkucdel_int.h"

#include <cstdlib>
#include <new>

namespace {

enum : uint8_t
{
    K_CALL,  // the column's converter
    K_INT2,  // SMALLINT
    K_INT4,  // INTEGER
    K_INT8,  // BIGINT
    K_DEC,   // DECIMAL
    K_CHAR,  // CHAR, whole declared length
    K_VAR,   // VARCHAR, 16-bit place and length
    K_DATE,  // DATE of template A: century, year, month, day
    K_CONST, // a constant text, usually the line end
};

struct _delStep
{
    uint8_t ucKind;
    uint8_t ucVariant; // DEL_RAW .. DEL_CONVDD, for K_CHAR and K_VAR
    uint8_t ucSep;     // written first when boSep
    uint8_t ucDelim;   // around a string value when boDelim
    uint8_t ucPoint;   // decimal point
    bool boSep;
    bool boDelim;
    bool boNullDelim;
    int32_t iSlot;               // value (or its place and length) past the record data start
    int32_t iNull;               // NULL flag past the record data start, or -1
    int32_t iReach;              // bytes past iSlot the step reads
    int32_t iLen;                // CHAR length, DECIMAL precision, template or constant length
    int32_t iScale;              // DECIMAL scale
    int16_t asPos[4];            // DATE: century, year, month and day in the template
    const unsigned char* pcText; // DATE template, constant text
    vrkucoreData* pd;
    oconvertFunction pfunc;
};

} // namespace

struct vrkucdelRecord
{
    int32_t iNbStep;
    int32_t iNbInline;
    int32_t iReach; // bytes past the record data start that the inline steps read
    _delStep astep[1];
};

namespace {

struct _delKnown
{
    oconvertFunction pfunc;
    uint8_t ucKind;
    uint8_t ucVariant;
    bool boNull;
};

const _delKnown akKnown[] = {
    {_vrkucdel_Smallint2Delimited, K_INT2, DEL_RAW, false},
    {_vrkucdel_SmallintN2Delimited, K_INT2, DEL_RAW, true},
    {_vrkucdel_Integer2Delimited, K_INT4, DEL_RAW, false},
    {_vrkucdel_IntegerN2Delimited, K_INT4, DEL_RAW, true},
    {_vrkucdel_Biginteger2Delimited, K_INT8, DEL_RAW, false},
    {_vrkucdel_BigintegerN2Delimited, K_INT8, DEL_RAW, true},
    {_vrkucdel_Decimal2Delimited, K_DEC, DEL_RAW, false},
    {_vrkucdel_DecimalN2Delimited, K_DEC, DEL_RAW, true},
    {_vrkucdel_Char2Delimited, K_CHAR, DEL_RAW, false},
    {_vrkucdel_CharN2Delimited, K_CHAR, DEL_RAW, true},
    {_vrkucdel_Char2DelimitedDD, K_CHAR, DEL_DD, false},
    {_vrkucdel_CharN2DelimitedDD, K_CHAR, DEL_DD, true},
    {_vrkucdel_Char2DelimitedConvert, K_CHAR, DEL_CONV, false},
    {_vrkucdel_CharN2DelimitedConvert, K_CHAR, DEL_CONV, true},
    {_vrkucdel_Char2DelimitedConvertDD, K_CHAR, DEL_CONVDD, false},
    {_vrkucdel_CharN2DelimitedConvertDD, K_CHAR, DEL_CONVDD, true},
    {_vrkucdel_Varchar2Delimited, K_VAR, DEL_RAW, false},
    {_vrkucdel_VarcharN2Delimited, K_VAR, DEL_RAW, true},
    {_vrkucdel_Varchar2DelimitedDD, K_VAR, DEL_DD, false},
    {_vrkucdel_VarcharN2DelimitedDD, K_VAR, DEL_DD, true},
    {_vrkucdel_Varchar2DelimitedConvert, K_VAR, DEL_CONV, false},
    {_vrkucdel_VarcharN2DelimitedConvert, K_VAR, DEL_CONV, true},
    {_vrkucdel_Varchar2DelimitedConvertDD, K_VAR, DEL_CONVDD, false},
    {_vrkucdel_VarcharN2DelimitedConvertDD, K_VAR, DEL_CONVDD, true},
    {_vrkucdel_DateA2Delimited, K_DATE, DEL_RAW, false},
    {_vrkucdel_DateAN2Delimited, K_DATE, DEL_RAW, true},
    {vrkucoreCsteExpr, K_CONST, DEL_RAW, false},
};

// The step of one column, or K_CALL when the column's converter must write
// it. The offsets a date step writes at are checked here, as the converter
// checks them on its first row.
_delStep _delStepOf(oconvertFunction pfunc, const orowColDef* pcolIn, vrkucoreData* pd)
{
    _delStep st{};
    st.ucKind = K_CALL;
    st.pfunc = pfunc;
    st.pd = pd;
    st.iNull = -1;
    const _delKnown* pk = nullptr;
    for (const _delKnown& k : akKnown)
        if (k.pfunc == pfunc)
            pk = &k;
    if (pk == nullptr)
        return st;
    if (pk->ucKind == K_CONST) {
        st.ucKind = K_CONST;
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        st.pcText = static_cast<const unsigned char*>(pcolIn->pValueDefault);
        if (st.iLen > 0 && st.pcText == nullptr)
            st.ucKind = K_CALL;
        return st;
    }
    // Fetched rows mark NULL otherwise; EBCDIC records recode their digits.
    if (pd == nullptr || ((pd->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0 ||
        (pd->ulCoreFlags & VRKUCORE_F_EBCDIC) != 0 || pcolIn->iOffset < 0)
        return st;
    int32_t iWidth = 0;
    switch (pk->ucKind) {
    case K_INT2: iWidth = 2; break;
    case K_INT4: iWidth = 4; break;
    case K_INT8: iWidth = 8; break;
    case K_DEC: {
        int p = static_cast<int>(pcolIn->ulLength >> 8 & 0xFF), s = static_cast<int>(pcolIn->ulLength & 0xFF);
        // What the converter would stop on stays the converter's.
        if (p < 1 || p > 31 || s > p || pd->charDecimal.iSizeUsed != 1)
            return st;
        st.iLen = p;
        st.iScale = s;
        st.ucPoint = vrkucoreFirstByte(&pd->charDecimal);
        iWidth = p / 2 + 1;
        break;
    }
    case K_CHAR:
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        if (st.iLen < 1)
            return st;
        iWidth = st.iLen;
        break;
    case K_VAR: iWidth = 4; break;
    case K_DATE: {
        iWidth = 4;
        int iLen = pd->sTemplateLen;
        const int16_t asPos[4] = {pd->sPosCentury, pd->sPosYear, pd->sPosMonth, pd->sPosDay};
        if (pd->pcTemplate == nullptr || iLen < 2)
            return st;
        for (int i = 0; i < 4; i++) {
            if (asPos[i] < 0 || asPos[i] + 2 > iLen)
                return st;
            st.asPos[i] = asPos[i];
        }
        pd->ulCoreFlags |= VRKUCDEL_F_DT_CHECKED;
        st.iLen = iLen;
        st.pcText = reinterpret_cast<const unsigned char*>(pd->pcTemplate);
        break;
    }
    default: return st;
    }
    st.ucKind = pk->ucKind;
    st.ucVariant = pk->ucVariant;
    st.iSlot = pcolIn->iOffset;
    st.iReach = iWidth;
    if (pk->boNull) {
        st.iNull = pcolIn->iOffset + iWidth;
        st.iReach = iWidth + 1;
    }
    st.boSep = (pd->ulCoreFlags & VRKUCORE_F_SEP) != 0;
    st.ucSep = vrkucoreFirstByte(&pd->charSep);
    st.boDelim = (pd->ulCoreFlags & VRKUCORE_F_DELIM) != 0;
    st.ucDelim = static_cast<unsigned char>(pd->cDelim);
    st.boNullDelim = (pd->ulCoreFlags & VRKUCORE_F_NULLDELIM) != 0;
    return st;
}

// The n value bytes of a string step at pc when they go by one copy: they
// fit, need no doubling and convert to themselves. Else nullptr, and the
// column's converter writes the field.
[[gnu::always_inline]] inline unsigned char* _delCopyValue(const _delStep& st, const unsigned char* pcValue, int32_t n,
                                                           unsigned char* pc, const unsigned char* pcOutEnd)
{
    if (n <= 0)
        return pc;
    ptrdiff_t lRoom = pcOutEnd - pc - (st.boDelim ? 1 : 0);
    auto un = static_cast<size_t>(n);
    bool boCopy = false;
    switch (st.ucVariant) {
    case DEL_RAW: boCopy = n <= lRoom; break;
    case DEL_DD: boCopy = n <= lRoom && vrkucoreNoneOf<false, true>(pcValue, un, st.ucDelim); break;
    case DEL_CONV:
        boCopy = n <= std::min<ptrdiff_t>(st.pd->iWorkSize, lRoom) && vrkucoreAsciiSame(st.pd) &&
                 vrkucoreNoneOf<true, false>(pcValue, un, 0);
        break;
    default:
        // Converted with doubling keeps half the room for the doubled bytes.
        boCopy = n <= std::min<ptrdiff_t>(st.pd->iWorkSize, std::max<ptrdiff_t>(lRoom, 0) / 2) &&
                 vrkucoreAsciiSame(st.pd) && vrkucoreNoneOf<true, true>(pcValue, un, st.ucDelim);
        break;
    }
    if (!boCopy)
        return nullptr;
    vrkucoreCopyShort(pc, pcValue, un);
    return pc + n;
}

// Writes the field of an inline step at pc; nullptr when the column's
// converter must write it instead.
[[gnu::always_inline]] inline unsigned char* _delInline(const _delStep& st, const unsigned char* pcData,
                                                        const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                        unsigned char* pcOutEnd)
{
    const unsigned char* pcSlot = pcData + st.iSlot;
    OASSERT(pc < pcOutEnd);
    if (st.boSep)
        *pc++ = st.ucSep;
    if (st.iNull >= 0 && pcData[st.iNull] != 0) {
        if (st.boNullDelim && st.boDelim) {
            OASSERT(pc + 2 <= pcOutEnd);
            *pc++ = st.ucDelim;
            *pc++ = st.ucDelim;
        }
        return pc;
    }
    switch (st.ucKind) {
    case K_INT2:
        OASSERT(pc + 20 <= pcOutEnd);
        return vrkucoreIntText(pc, static_cast<int16_t>(get_be16({pcSlot, 2}, 0)));
    case K_INT4:
        OASSERT(pc + 20 <= pcOutEnd);
        return vrkucoreIntText(pc, static_cast<int32_t>(get_be32({pcSlot, 4}, 0)));
    case K_INT8:
        OASSERT(pc + 20 <= pcOutEnd);
        return vrkucoreIntText(
            pc, static_cast<int64_t>(uint64_t{get_be32({pcSlot, 4}, 0)} << 32 | get_be32({pcSlot + 4, 4}, 0)));
    case K_DEC: {
        OASSERT(pc + st.iLen + 2 <= pcOutEnd);
        unsigned char ucSign = pcSlot[st.iLen / 2] & 0x0F;
        // B and D are the negative sign nibbles; A, C, E and F are positive.
        *pc = ucSign == 0x0B || ucSign == 0x0D ? '-' : '+';
        return vrkucorePackedDigits(pcSlot, st.iLen, st.iScale, st.ucPoint, pc + 1);
    }
    case K_CHAR:
    case K_VAR: {
        const unsigned char* pcValue = pcSlot;
        int32_t n = st.iLen;
        if (st.ucKind == K_VAR) {
            auto llOffset = static_cast<int64_t>(static_cast<int16_t>(get_be16({pcSlot, 2}, 0)));
            auto llLen = static_cast<int64_t>(static_cast<int16_t>(get_be16({pcSlot + 2, 2}, 0)));
            // A place outside the record is the converter's to refuse.
            if (llOffset < 0 || llLen < 0 || llOffset + llLen > pcInEnd - pcData)
                return nullptr;
            pcValue = pcData + llOffset;
            n = static_cast<int32_t>(llLen);
        }
        if (st.boDelim)
            *pc++ = st.ucDelim;
        pc = _delCopyValue(st, pcValue, n, pc, pcOutEnd);
        if (pc != nullptr && st.boDelim)
            *pc++ = st.ucDelim;
        return pc;
    }
    case K_DATE: {
        if (st.boDelim)
            *pc++ = st.ucDelim;
        OASSERT(pc + st.iLen + 1 <= pcOutEnd);
        vrkucoreCopyShort(pc, st.pcText, static_cast<size_t>(st.iLen));
        for (int i = 0; i < 4; i++) {
            // The high digit first in memory: one store of a little-endian pair.
            auto us = static_cast<uint16_t>(0x3030 | (pcSlot[i] & 0x0F) << 8 | pcSlot[i] >> 4);
            std::memcpy(pc + st.asPos[i], &us, 2);
        }
        pc += st.iLen;
        if (st.boDelim)
            *pc++ = st.ucDelim;
        return pc;
    }
    default: return nullptr;
    }
}

} // namespace

int32_t vrkucdelRecordCreate(const oconvert* pconvert, vrkucdelRecord** pprec) noexcept
{
    *pprec = nullptr;
    const orow* prowIn = pconvert->prowIn;
    const orow* prowOut = pconvert->prowOut;
    int32_t n = prowIn->iNbColumn;
    if (n < 1 || prowOut->iNbColumn != n)
        return 0;
    // A column without a converter would leave the cursors behind the steps,
    // and another format's record is not this one's: such a record keeps the
    // row converter.
    for (int32_t i = 0; i < n; i++)
        if (pconvert->ppfuncConvert[i] == nullptr ||
            (prowOut->pcolDef[i].ulType & VRKUCORE_OUT_FORMAT) != VRKUCORE_OUT_DELIMITED)
            return 0;
    auto* prec = static_cast<vrkucdelRecord*>(
        std::calloc(1, sizeof(vrkucdelRecord) + static_cast<size_t>(n - 1) * sizeof(_delStep)));
    if (prec == nullptr)
        return OCONVERT_E_NO_MEMORY;
    prec->iNbStep = n;
    for (int32_t i = 0; i < n; i++) {
        prec->astep[i] = _delStepOf(pconvert->ppfuncConvert[i], &prowIn->pcolDef[i],
                                    static_cast<vrkucoreData*>(prowOut->pcolDef[i].pData));
        const _delStep& st = prec->astep[i];
        if (st.ucKind != K_CALL && st.ucKind != K_CONST)
            prec->iReach = std::max(prec->iReach, st.iSlot + st.iReach);
        if (st.ucKind != K_CALL)
            prec->iNbInline++;
    }
    // Nothing to gain over the row converter.
    if (prec->iNbInline == 0) {
        std::free(prec);
        return 0;
    }
    *pprec = prec;
    return 0;
}

int32_t vrkucdelRecordInline(const vrkucdelRecord* prec) noexcept
{
    return prec != nullptr ? prec->iNbInline : 0;
}

int32_t vrkucdelRecordConvert(const vrkucdelRecord* prec, orow* prowIn, orow* prowOut) noexcept
{
    const unsigned char* pcData = prowIn->pcBufferStart + 8;
    const unsigned char* pcInEnd = prowIn->pcBufferEnd;
    unsigned char* pcOutEnd = prowOut->pcBufferEnd;
    unsigned char* pc = prowOut->pcCurrent;
    // Every slot an inline step reads lies inside the record, as every
    // converter asserts of its own.
    OASSERT(pcData + prec->iReach <= pcInEnd);
    int32_t iRc = 0;
    int32_t iNbStep = prec->iNbStep;
    for (int32_t i = 0; i < iNbStep; i++) {
        const _delStep& st = prec->astep[i];
        if (st.ucKind == K_CONST) {
            OASSERT(pc + st.iLen <= pcOutEnd);
            if (st.iLen > 0)
                vrkucoreCopyShort(pc, st.pcText, static_cast<size_t>(st.iLen));
            pc += st.iLen;
            continue;
        }
        if (st.ucKind != K_CALL) {
            unsigned char* pcEnd = _delInline(st, pcData, pcInEnd, pc, pcOutEnd);
            if (pcEnd != nullptr) {
                pc = pcEnd;
                continue;
            }
        }
        // The converter writes the whole field again from its start, with
        // the cursors where the row converter would have them.
        prowOut->pcCurrent = pc;
        prowIn->iCurrentColumn = i;
        prowOut->iCurrentColumn = i;
        int32_t iLast = st.pfunc(prowIn, prowOut);
        pc = prowOut->pcCurrent;
        if (iLast > iRc)
            iRc = iLast;
        if (iLast >= OCONVERT_E_STOP)
            return iRc;
    }
    prowOut->pcCurrent = pc;
    prowIn->iCurrentColumn = iNbStep;
    prowOut->iCurrentColumn = iNbStep;
    return iRc;
}

void vrkucdelRecordDestroy(vrkucdelRecord* prec) noexcept
{
    std::free(prec);
}
