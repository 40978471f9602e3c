// DSNTIAUL records of row images in one pass: the columns of a SELECT are
// looked at once per unit, and each becomes a step that knows its kind, its
// slot, its NULL flag, its field width and the places of value and indicator.
// The usual field is then written inline; anything else (a fetched row, a
// string byte the pair's table lacks, a NULL that takes a default, a field
// without room, a type without a step of its own) goes to the column's own
// converter, so the bytes and results are those of the row converter.
#include "vrkucasc_int.h"
#include "vrkucore_record.h"
#include "vrkuctia.h"

#include <cstdlib>

namespace {

enum : uint8_t
{
    K_CALL = VRKUCORE_STEP_CALL,   // the column's converter
    K_CONST = VRKUCORE_STEP_CONST, // a constant text
    K_BIN2,                        // SMALLINT: the stored bytes
    K_BIN4,                        // INTEGER, REAL
    K_BIN8,                        // BIGINT, DOUBLE
    K_FIX,                         // DECIMAL, CHAR as stored: iLen bytes
    K_CHAR_CONV,                   // CHAR converted, then padded
    K_VAR,                         // VARCHAR as stored: length, then the area filled with X'00'
    K_VAR_CONV,                    // VARCHAR converted
    K_DATE,                        // DATE, TIME and TIMESTAMP: the template with the digit pairs over it
    K_TIME,
    K_TIMESTAMP,
};

// An inline kind also tells whether its column is nullable and whether an
// indicator goes beside the value: settled once per unit, so that each
// field tests neither.
constexpr uint8_t KF_NULL = 0x20;
constexpr uint8_t KF_IND = 0x40;
constexpr uint8_t K_BASE = 0x1F;
// Not a kind's flag but the loop's: the record has room for all its fields,
// so that a field checks none of its own.
constexpr uint8_t KF_ROOMY = 0x80;

struct _tiaStep
{
    uint8_t ucKind;
    uint8_t ucPad;               // CHAR converted: the one-byte pad string, or X'00' for none
    uint8_t ucZero;              // dates and times: the digit 0, ASCII or EBCDIC
    uint8_t ucDate;              // DATE: 8 for the digits alone, 10 for them with separators at 4 and 7, else 0
    uint8_t aucInd[2];           // the one-byte NULL and not-NULL indicators, of a step of KF_IND
    bool boAscii;                // converted strings: an ASCII value is its own conversion
    uint8_t ucTableAll;          // converted strings: 2 when every byte has one in the table, 1 every ASCII byte
    int32_t iSlot;               // value (or its place and length) past the record data start
    int32_t iNull;               // NULL flag past the record data start, or -1
    int32_t iReach;              // bytes past iSlot the step reads
    int32_t iLen;                // bytes copied, CHAR and VARCHAR length, template or constant length
    int32_t iWidth;              // the value area
    int32_t iMaxOut;             // the field's bytes: the value area and the indicator
    int32_t iValuePos;           // value area past the field start
    int32_t iIndPos;             // indicator past the field start
    int32_t iByTableMax;         // converted strings: the longest value the table converts
    int16_t asPos[10];           // dates and times: each pair in the template
    uint64_t ullDate;            // DATE of 10 bytes: its two separators in place, the digits 0
    const unsigned char* pcText; // template, constant text
    const uint16_t* pusByte;     // converted strings: the pair's byte table, or none
    vrkucoreData* pd;            // converted strings: the descriptor, for the BMP table
    oconvertFunction pfunc;
    const void* apvCode[2]; // the step's code in the threaded runs, without and with AT
};

} // namespace

struct vrkuctiaRecord : vrkucoreRecordOf<_tiaStep>
{};

namespace {

// The packed pairs a NULL date, time or timestamp shows beside its
// indicator: the first day of the calendar, midnight.
const unsigned char acNullPairs[10] = {0x00, 0x01, 0x01, 0x01};
const unsigned char acNullTime[3] = {};

// The table's codes of a converter: its input code tells a fetched row and a
// nullable column, its output code the indicator and the conversion.
bool _tiaCodesOf(oconvertFunction pfunc, uint16_t* pusIn, uint16_t* pusOut)
{
    for (const oconvertTabLine* p = aconvertTabLineTia; p->pfuncConvert != nullptr; p++)
        if (p->pfuncConvert == pfunc) {
            *pusIn = p->usTypeIn;
            *pusOut = p->usTypeOut;
            return true;
        }
    return false;
}

// A converted string goes inline only by a conversion that vrkucoreConvert
// would take too: ASCII that converts to itself, the pair's byte table, or
// the BMP table of a UTF-8 source. False when it has none.
bool _tiaStringCopy(_tiaStep& st, vrkucoreData* pd)
{
    if (pd->sCharSize < 1)
        return false;
    st.boAscii = vrkucoreAsciiSame(pd);
    if (pd->pusByte != nullptr && pd->boConvertLost == 0 && pd->pcWorkBuffer != nullptr) {
        st.pusByte = pd->pusByte;
        st.iByTableMax = pd->iWorkChars;
        // Where the table holds every byte (or every ASCII byte of a value
        // found to be ASCII), a value goes through it without a test a byte.
        int b = 0;
        while (b < 256 && pd->pusByte[b] <= 0xFF)
            b++;
        st.ucTableAll = b == 256 ? 2 : b >= 0x80 ? 1 : 0;
    }
    st.pd = pd;
    return st.boAscii || st.pusByte != nullptr || pd->pusBmp != nullptr;
}

// A date's, time's or timestamp's pairs in its template, checked once as
// the converter asserts them on every row.
bool _tiaTemplate(_tiaStep& st, vrkucoreData* pd, uint8_t ucKind)
{
    int iPairs = ucKind == K_DATE ? 4 : ucKind == K_TIME ? 3 : 10;
    if (!vrkucoreRecordPairs(pd, iPairs, ucKind == K_TIME, st.asPos, &st.iLen, &st.pcText))
        return false;
    if (ucKind == K_DATE) {
        int16_t asPos[4];
        int32_t iDateLen;
        const unsigned char* pcText;
        // The places are checked above: only the shapes written whole are wanted.
        (void)vrkucoreRecordDate(pd, asPos, &iDateLen, &pcText, &st.ucDate, &st.ullDate);
    }
    return true;
}

// The step of one column, or K_CALL when the column's converter must write
// it. What a converter asserts on its first row (a template's offsets, a
// precision, an indicator outside its field) leaves the column to it.
_tiaStep _tiaStepOf(oconvertFunction pfunc, const orowColDef* pcolIn, vrkucoreData* pd)
{
    _tiaStep st{};
    st.ucKind = K_CALL;
    st.pfunc = pfunc;
    st.iNull = -1;
    if (pfunc == vrkucoreCsteExpr) {
        st.ucKind = K_CONST;
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        st.pcText = static_cast<const unsigned char*>(pcolIn->pValueDefault);
        st.iMaxOut = st.iLen;
        if (st.iLen > 0 && st.pcText == nullptr)
            st.ucKind = K_CALL;
        return st;
    }
    uint16_t usIn = 0, usOut = 0;
    if (pd == nullptr || !_tiaCodesOf(pfunc, &usIn, &usOut))
        return st;
    // Fetched rows mark NULL and place their values otherwise.
    if (((usIn | pd->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0 || pcolIn->iOffset < 0)
        return st;
    bool boNullable = (usIn & VRKUCORE_IN_NULLABLE) != 0;
    bool boConv = (usOut & VRKUCORE_OUT_VARIANT) != 0;
    bool boInd = (usOut & VRKUCORE_OUT_INDICATOR) != 0;
    if (boInd) {
        if ((pd->ulCoreFlags & VRKUCASC_F_IND_KNOWN) == 0)
            _vrkucascIndicatorKnow(pd);
        if ((pd->ulCoreFlags & VRKUCASC_F_IND_ONE) == 0)
            return st;
        st.aucInd[0] = pd->aucIndicator[0];
        st.aucInd[1] = pd->aucIndicator[1];
        st.iValuePos = pd->sValuePos;
        st.iIndPos = pd->sNullIndPos;
    }
    int32_t iRead = 0;
    uint8_t ucKind = K_CALL;
    auto L = static_cast<int32_t>(pcolIn->ulLength);
    switch (usIn & 0xFF) {
    case VRKUCORE_T_SMALLINT:
        ucKind = K_BIN2;
        iRead = 2;
        break;
    case VRKUCORE_T_INTEGER:
    case VRKUCORE_T_REAL:
        ucKind = K_BIN4;
        iRead = 4;
        break;
    case VRKUCORE_T_BIGINT:
    case VRKUCORE_T_DOUBLE:
        ucKind = K_BIN8;
        iRead = 8;
        break;
    case VRKUCORE_T_DECIMAL: {
        int p = static_cast<int>(pcolIn->ulLength >> 8 & 0xFF);
        if (p < 1 || p > 31)
            return st;
        ucKind = K_FIX;
        iRead = p / 2 + 1;
        st.iLen = iRead;
        break;
    }
    case VRKUCORE_T_CHAR: {
        if (L < 1)
            return st;
        iRead = L;
        st.iLen = L;
        st.iWidth = L;
        ucKind = K_FIX;
        if (!boConv)
            break;
        // A pad string of more than one byte is the converter's.
        int p;
        const char* pcPad = _ascText(&pd->charPad, &p);
        if (p > 1 || !_tiaStringCopy(st, pd))
            return st;
        st.ucPad = p == 1 ? static_cast<unsigned char>(pcPad[0]) : 0;
        st.iWidth = pd->sCharSize * L;
        ucKind = K_CHAR_CONV;
        break;
    }
    case VRKUCORE_T_VARCHAR:
        if (L < 1 || (boConv && !_tiaStringCopy(st, pd)))
            return st;
        iRead = 4;
        st.iLen = L;
        st.iWidth = 2 + (boConv ? pd->sCharSize * L : L);
        ucKind = boConv ? K_VAR_CONV : K_VAR;
        break;
    case VRKUCORE_T_DATE:
    case VRKUCORE_T_TIME:
    case VRKUCORE_T_TIMESTAMP:
        ucKind = (usIn & 0xFF) == VRKUCORE_T_DATE ? K_DATE : (usIn & 0xFF) == VRKUCORE_T_TIME ? K_TIME : K_TIMESTAMP;
        if (!_tiaTemplate(st, pd, ucKind))
            return st;
        // Converted dates carry EBCDIC digits; the template is already in the
        // output code page.
        st.ucZero = boConv ? 0xF0 : '0';
        st.iWidth = st.iLen;
        iRead = ucKind == K_DATE ? 4 : ucKind == K_TIME ? 3 : 10;
        break;
    default: return st;
    }
    if (st.iWidth == 0)
        st.iWidth = iRead;
    // The control step places value and indicator side by side; any other
    // layout is the converter's to assert.
    if (boInd && (st.iValuePos < 0 || st.iValuePos > 1 || st.iIndPos < 0 || st.iIndPos > st.iWidth))
        return st;
    st.ucKind = static_cast<uint8_t>(ucKind | (boNullable ? KF_NULL : 0) | (boInd ? KF_IND : 0));
    st.iMaxOut = st.iWidth + (boInd ? 1 : 0);
    st.iSlot = pcolIn->iOffset;
    st.iReach = iRead;
    if (boNullable) {
        st.iNull = pcolIn->iOffset + iRead;
        st.iReach = iRead + 1;
    }
    return st;
}

// The indicator, and whether the value is NULL: 1 for NULL, 0 for a value,
// -1 for a NULL that takes the column's default (the converter's). F holds
// the kind's flags.
template <uint8_t F>
[[gnu::always_inline]] inline int _tiaOpen(const _tiaStep& st, const unsigned char* pcData, unsigned char* pc)
{
    constexpr bool NUL = (F & KF_NULL) != 0, IND = (F & KF_IND) != 0;
    bool boNull = NUL && pcData[st.iNull] != 0;
    if (boNull && !IND)
        return -1;
    if constexpr (IND)
        pc[st.iIndPos] = st.aucInd[boNull ? 0 : 1];
    return boNull ? 1 : 0;
}

// A number (W bytes) or a DECIMAL or CHAR as stored (W 0: iLen bytes); a
// NULL is zeros.
template <int W, uint8_t F>
[[gnu::always_inline]] inline bool _tiaFixed(const _tiaStep& st, const unsigned char* pcData,
                                             unsigned char* __restrict pc)
{
    int iNull = _tiaOpen<F>(st, pcData, pc);
    if (iNull < 0)
        return false;
    unsigned char* pv = pc + st.iValuePos;
    size_t n = W != 0 ? size_t{W} : static_cast<size_t>(st.iLen);
    if (iNull != 0)
        vrkucoreFillShort(pv, 0, n);
    else if constexpr (W != 0)
        std::memcpy(pv, pcData + st.iSlot, n);
    else
        vrkucoreCopyShort(pv, pcData + st.iSlot, n);
    return true;
}

// n bytes of a string value converted at pv as vrkucoreConvert converts them
// without ICU: the bytes written, or -1 for a value that needs ICU.
[[gnu::always_inline]] inline int32_t _tiaConvert(const _tiaStep& st, const unsigned char* pcValue, int32_t n,
                                                  unsigned char* __restrict pv)
{
    if (st.boAscii && vrkucoreNoneOf<true, false>(pcValue, static_cast<size_t>(n), 0)) {
        vrkucoreCopyShort(pv, pcValue, static_cast<size_t>(n));
        return n;
    }
    const uint16_t* pusByte = st.pusByte;
    if (pusByte != nullptr && n <= st.iByTableMax) {
        if (st.ucTableAll == 2 ||
            (st.ucTableAll == 1 && vrkucoreNoneOf<true, false>(pcValue, static_cast<size_t>(n), 0))) {
            int32_t i = 0;
            // Eight bytes a store: the loads of the table do not wait on them.
            for (; i + 8 <= n; i += 8) {
                uint64_t ull = 0;
                for (int k = 0; k < 8; k++)
                    ull |= uint64_t{static_cast<unsigned char>(pusByte[pcValue[i + k]])} << (8 * k);
                std::memcpy(pv + i, &ull, 8);
            }
            for (; i < n; i++)
                pv[i] = static_cast<unsigned char>(pusByte[pcValue[i]]);
            return n;
        }
        // A byte ICU substitutes, or the lead of a longer character, has
        // none: such a value may still go by the BMP table.
        int32_t i = 0;
        for (; i < n && pusByte[pcValue[i]] <= 0xFF; i++)
            pv[i] = static_cast<unsigned char>(pusByte[pcValue[i]]);
        if (i == n)
            return n;
    }
    unsigned char* pcEnd = vrkucoreRecordBmp<false>(st.pd, pcValue, n, pv, 0);
    return pcEnd != nullptr ? static_cast<int32_t>(pcEnd - pv) : -1;
}

// A converted CHAR, padded with the pad byte to its area; a NULL is zeros.
template <uint8_t F>
[[gnu::always_inline]] inline bool _tiaCharConv(const _tiaStep& st, const unsigned char* pcData,
                                                unsigned char* __restrict pc)
{
    int iNull = _tiaOpen<F>(st, pcData, pc);
    if (iNull < 0)
        return false;
    unsigned char* pv = pc + st.iValuePos;
    if (iNull != 0) {
        vrkucoreFillShort(pv, 0, static_cast<size_t>(st.iWidth));
        return true;
    }
    int32_t b = _tiaConvert(st, pcData + st.iSlot, st.iLen, pv);
    if (b < 0)
        return false;
    if (b < st.iWidth)
        vrkucoreFillShort(pv + b, st.ucPad, static_cast<size_t>(st.iWidth - b));
    return true;
}

// A VARCHAR: its 2-byte length, then the area filled with X'00' after the
// value; a NULL has the length 0.
template <bool CONV, uint8_t F>
[[gnu::always_inline]] inline bool _tiaVar(const _tiaStep& st, const unsigned char* pcData,
                                           const unsigned char* pcInEnd, unsigned char* __restrict pc)
{
    int iNull = _tiaOpen<F>(st, pcData, pc);
    if (iNull < 0)
        return false;
    unsigned char* pv = pc + st.iValuePos;
    int32_t n = 0;
    if (iNull == 0) {
        const unsigned char* pcValue = nullptr;
        if (!vrkucoreRecordVarchar(pcData, pcInEnd, pcData + st.iSlot, st.iLen, &pcValue, &n))
            return false;
        if (n > 0) {
            if constexpr (CONV) {
                n = _tiaConvert(st, pcValue, n, pv + 2);
                if (n < 0)
                    return false;
            } else
                vrkucoreCopyShort(pv + 2, pcValue, static_cast<size_t>(n));
        }
    }
    put_be16(pv, static_cast<uint16_t>(n));
    vrkucoreFillShort(pv + 2 + n, 0, static_cast<size_t>(st.iWidth - 2 - n));
    return true;
}

// A date, time or timestamp: the template, with the packed pairs of the
// value (or of the first day, midnight, for NULL) written over it.
template <uint8_t KIND, uint8_t F>
[[gnu::always_inline]] inline bool _tiaDateTime(const _tiaStep& st, const unsigned char* pcData,
                                                unsigned char* __restrict pc)
{
    int iNull = _tiaOpen<F>(st, pcData, pc);
    if (iNull < 0)
        return false;
    unsigned char* pv = pc + st.iValuePos;
    const unsigned char* pcPacked = pcData + st.iSlot;
    if (iNull != 0)
        pcPacked = KIND == K_TIME ? acNullTime : acNullPairs;
    if (KIND == K_DATE && st.ucDate != 0) {
        uint64_t ullDigits = vrkucoreDateDigits(pcPacked, st.ucZero);
        if (st.ucDate == 8) {
            std::memcpy(pv, &ullDigits, 8);
        } else {
            vrkucoreRecordDate10(pv, ullDigits, st.ullDate);
        }
        return true;
    }
    vrkucoreCopyShort(pv, st.pcText, static_cast<size_t>(st.iLen));
    constexpr int iPairs = KIND == K_DATE ? 4 : KIND == K_TIME ? 3 : 10;
    for (int i = 0; i < iPairs; i++) {
        // The high digit first in memory: one store of a little-endian pair.
        unsigned char c = pcPacked[i];
        auto us = static_cast<uint16_t>((st.ucZero | c >> 4) | (st.ucZero | (c & 0x0F)) << 8);
        std::memcpy(pv + st.asPos[i], &us, 2);
    }
    return true;
}

// The field of a step of kind KK (its flags included) at pc and pc past it,
// or false when the column's converter must write it, as it must a field
// without room (to assert). The converter writes the whole field again from
// its start. Kinds without a field of their own give false.
template <uint8_t KK>
[[gnu::always_inline]] inline bool _tiaField(const _tiaStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
{
    constexpr uint8_t K = KK & K_BASE, F = KK & (KF_NULL | KF_IND);
    if ((KK & KF_ROOMY) == 0 && st.iMaxOut > pcOutEnd - pc)
        return false;
    bool boDone = false;
    if constexpr (K == K_BIN2)
        boDone = _tiaFixed<2, F>(st, pcData, pc);
    else if constexpr (K == K_BIN4)
        boDone = _tiaFixed<4, F>(st, pcData, pc);
    else if constexpr (K == K_BIN8)
        boDone = _tiaFixed<8, F>(st, pcData, pc);
    else if constexpr (K == K_FIX)
        boDone = _tiaFixed<0, F>(st, pcData, pc);
    else if constexpr (K == K_CHAR_CONV)
        boDone = _tiaCharConv<F>(st, pcData, pc);
    else if constexpr (K == K_VAR)
        boDone = _tiaVar<false, F>(st, pcData, pcInEnd, pc);
    else if constexpr (K == K_VAR_CONV)
        boDone = _tiaVar<true, F>(st, pcData, pcInEnd, pc);
    else if constexpr (K == K_DATE || K == K_TIME || K == K_TIMESTAMP)
        boDone = _tiaDateTime<K, F>(st, pcData, pc);
    if (boDone)
        pc += st.iMaxOut;
    return boDone;
}

// The four steps of a base kind: nullable or not, with or without its indicator.
#define TIA_KIND_CASES(B) VRKUCORE_KIND_CASES(_tiaField, B, KF_NULL, KF_IND)

struct _tiaFormat
{
    static constexpr bool boConst1 = false;

    // The field of a step of kind K in a record with room for all its steps.
    template <uint8_t K>
    [[gnu::always_inline]] static bool roomy(const _tiaStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        return _tiaField<K | KF_ROOMY>(st, pcData, pcInEnd, pc, pcOutEnd);
    }

    [[gnu::always_inline]] static bool field(const _tiaStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        switch (st.ucKind) {
            TIA_KIND_CASES(K_BIN2);
            TIA_KIND_CASES(K_BIN4);
            TIA_KIND_CASES(K_BIN8);
            TIA_KIND_CASES(K_FIX);
            TIA_KIND_CASES(K_CHAR_CONV);
            TIA_KIND_CASES(K_VAR);
            TIA_KIND_CASES(K_VAR_CONV);
            TIA_KIND_CASES(K_DATE);
            TIA_KIND_CASES(K_TIME);
            TIA_KIND_CASES(K_TIMESTAMP);
        case K_CONST: return vrkucoreRecordConstInRoom(st, pc, pcOutEnd);
        default: return false;
        }
    }
};

#undef TIA_KIND_CASES

} // namespace

uint32_t vrkuctiaRecordCreate(const oconvert* pconvert, vrkuctiaRecord** pprec) noexcept
{
    return vrkucoreRecordMakeThreaded<_tiaFormat>(pconvert, VRKUCORE_OUT_TIA, pprec, _tiaStepOf);
}

int32_t vrkuctiaRecordInline(const vrkuctiaRecord* prec) noexcept
{
    return vrkucoreRecordInline(prec);
}

// The kinds as the threaded record takes them.
static_assert(int{K_BIN2} == 2 && int{K_TIMESTAMP} <= 19 && K_BASE == 31 && KF_NULL == 1 << 5 && KF_IND == 2 << 5);

uint32_t vrkuctiaRecordConvert(const vrkuctiaRecord* prec, orow* prowIn, orow* prowOut) noexcept
{
    return vrkucoreRecordThreaded<_tiaFormat>(prec, prowIn, prowOut);
}

uint32_t vrkuctiaRecordConvertSpans(const vrkuctiaRecord* prec, orow* prowIn, orow* prowOut,
                                    const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut, unsigned char** ppc,
                                    const unsigned char* pcRoomEnd, int32_t* piDone) noexcept
{
    return vrkucoreRecordThreadedOf<_tiaFormat, true>(prec, prowIn, prowOut, aspan, n, iOut, ppc, pcRoomEnd, piDone);
}

void vrkuctiaRecordDestroy(vrkuctiaRecord* prec) noexcept
{
    std::free(prec);
}
