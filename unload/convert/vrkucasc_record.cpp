// ASC records of row images in one pass: the columns of a SELECT are looked
// at once per unit, and each becomes a step that knows its kind, its slot,
// its NULL flag, its field width and the places of value and indicator. The
// usual field is then written inline; anything else (a fetched row, a value
// that needs ICU, a NULL that takes a default, a field without room, a
// number or date of an EBCDIC record that is not all digits, a type without
// a step of its own) goes to the column's own converter, so the bytes and
// results are those of the row converter. An EBCDIC record's numbers and
// dates are written in EBCDIC as they are made, its converted strings by the
// pair's byte table.
#include "vrkucasc_int.h"
#include "vrkucore_record.h"

#include <cstdlib>

namespace {

enum : uint8_t
{
    K_CALL = VRKUCORE_STEP_CALL,   // the column's converter
    K_CONST = VRKUCORE_STEP_CONST, // a constant text, usually the line end
    K_INT2,                        // SMALLINT as text
    K_INT4,                        // INTEGER as text
    K_INT8,                        // BIGINT as text
    K_DEC,                         // DECIMAL as text
    K_DATE,                        // DATE of template A, TIME of A or B, TIMESTAMP of A or B: their pairs
    K_CHAR,                        // CHAR as stored, its whole length
    K_CHAR_CONV,                   // CHAR converted: an ASCII value is its own conversion
    K_VAR,                         // VARCHAR as stored, 16-bit place and length
    K_VAR_CONV,                    // VARCHAR converted
    // The same kinds in an EBCDIC record, from K_INT2 + K_EBC on: its
    // numbers and dates are written in EBCDIC.
    K_EBC = K_VAR_CONV - K_INT2 + 1,
};

// An inline kind also tells whether its column is nullable and whether an
// indicator stands beside its value: settled once per unit, so that each
// field's copy tests neither.
constexpr uint8_t KF_NULL = 0x20;
constexpr uint8_t KF_IND = 0x40;
constexpr uint8_t K_BASE = 0x1F;
// Not a kind's flag but the loop's: the record has room for every field of
// its steps, so that a step checks none of its own.
constexpr uint8_t KF_ROOMY = 0x80;
static_assert(K_VAR_CONV + K_EBC <= K_BASE);

struct _ascStep
{
    uint8_t ucKind;
    uint8_t ucPlus; // DECIMAL: the signs
    uint8_t ucMinus;
    uint8_t ucPoint;             // DECIMAL: the point
    uint8_t ucZero;              // numbers and dates: the digit 0, from which the others follow
    uint8_t ucSpace;             // numbers: the blank after the text, and of a NULL
    uint8_t ucPad;               // strings: the one-byte pad string, or 0 for none
    uint8_t ucBlank;             // converted strings: the output's blank
    uint8_t ucFill;              // converted strings that take one fill (boFillOnce): its byte
    uint8_t aucInd[2];           // the one-byte NULL and not-NULL indicators, when boInd
    uint8_t ucDate;              // DATE: 8 for the digits alone, 10 for them with separators at 4 and 7, else 0
    bool boInd;                  // an indicator beside the value
    bool boPad;                  // strings: a pad string of one byte (ucPad), else none
    bool boFillOnce;             // converted strings: the pad string reaches the area's end, or there is none
    bool boEbcdic;               // numbers and dates in EBCDIC
    int32_t iSlot;               // value (or its place and length) past the record data start
    int32_t iNull;               // NULL flag past the record data start, or -1
    int32_t iReach;              // bytes past iSlot the step reads
    int32_t iLen;                // CHAR and VARCHAR length, DECIMAL precision, template or constant length
    int32_t iScale;              // DECIMAL scale
    int32_t iWidth;              // the value area
    int32_t iValuePos;           // value area past the field start
    int32_t iIndPos;             // indicator past the field start
    int32_t iCopyMax;            // the longest converted value copied as it is: none where it needs ICU
    int32_t iMaxOut;             // the field's bytes: the value area and the indicator
    int16_t asPos[10];           // dates and times: each digit pair's place in the template
    uint8_t ucPairs;             // dates and times: the pairs, one a packed byte from the first
    uint64_t ullDate;            // DATE of 10 bytes: its two separators in place, the digits 0
    uint64_t aullDigit[2];       // EBCDIC DECIMAL: the digit nibbles of its packed words
    uint64_t aullInt[2];         // DECIMAL of precision 15 or less: its text's integer digits
    uint64_t aullText[2];        // and the constant part of its text, the point in place
    const unsigned char* pcText; // DATE template, constant text
    const uint16_t* pusByte;     // a converted string between one-byte pages whose ASCII changes: the byte table
    vrkucoreData* pd;            // converted strings: the descriptor, for the BMP table
    oconvertFunction pfunc;
    const void* apvCode[2]; // the step's code in the threaded runs, without and with AT
};

} // namespace

struct vrkucascRecord : vrkucoreRecordOf<_ascStep>
{};

namespace {

// The table's codes of a converter: its input code tells a fetched row and a
// nullable column, its output code the indicator, the variant and the date
// format.
bool _ascCodesOf(oconvertFunction pfunc, uint16_t* pusIn, uint16_t* pusOut)
{
    for (const oconvertTabLine* p = aconvertTabLineAsc; p->pfuncConvert != nullptr; p++)
        if (p->pfuncConvert == pfunc) {
            *pusIn = p->usTypeIn;
            *pusOut = p->usTypeOut;
            return true;
        }
    return false;
}

// The step of one column, or K_CALL when the column's converter must write
// it. What a converter asserts on its first row (a template's offsets, a
// point of one byte) leaves the column to it.
_ascStep _ascStepOf(oconvertFunction pfunc, const orowColDef* pcolIn, vrkucoreData* pd)
{
    _ascStep st{};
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
    if (pd == nullptr || !_ascCodesOf(pfunc, &usIn, &usOut))
        return st;
    // Fetched rows mark NULL otherwise.
    if (((usIn | pd->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0 || pcolIn->iOffset < 0)
        return st;
    // The text bytes of numbers and dates, as the converters' rewrite of an
    // EBCDIC record gives them; the sign of a positive value and the point
    // are the descriptor's, rewritten as well.
    int iPlus;
    const char* pcPlus = _ascText(&pd->charSignPlus, &iPlus);
    unsigned char aucText[5] = {'0', '-', ' ', iPlus > 0 ? static_cast<unsigned char>(pcPlus[0]) : uint8_t{'+'},
                                vrkucoreFirstByte(&pd->charDecimal)};
    vrkucoreRecordText(pd, aucText, 5);
    st.boEbcdic = (pd->ulCoreFlags & VRKUCORE_F_EBCDIC) != 0;
    st.ucZero = aucText[0];
    st.ucMinus = aucText[1];
    st.ucSpace = aucText[2];
    bool boNullable = (usIn & 0x0800) != 0;
    st.boInd = (usOut & 0x0800) != 0;
    if (st.boInd) {
        if ((pd->ulCoreFlags & VRKUCASC_F_IND_KNOWN) == 0)
            _vrkucascIndicatorKnow(pd);
        if ((pd->ulCoreFlags & VRKUCASC_F_IND_ONE) == 0)
            return st;
        st.aucInd[0] = pd->aucIndicator[0];
        st.aucInd[1] = pd->aucIndicator[1];
        st.iValuePos = pd->sValuePos;
        st.iIndPos = pd->sNullIndPos;
    }
    int p;
    const char* pcPad = _ascText(&pd->charPad, &p);
    st.boPad = p == 1;
    st.ucPad = p == 1 ? static_cast<unsigned char>(pcPad[0]) : 0;
    int32_t iRead = 0;
    uint16_t usVariant = usOut & 0x0700;
    switch (usIn & 0xFF) {
    case 0x01:
    case 0x02:
    case 0x06:
        if (usVariant != 0)
            return st;
        iRead = (usIn & 0xFF) == 0x01 ? 2 : (usIn & 0xFF) == 0x02 ? 4 : 8;
        st.ucKind = iRead == 2 ? K_INT2 : iRead == 4 ? K_INT4 : K_INT8;
        st.iWidth = iRead == 2 ? 6 : iRead == 4 ? 11 : 20;
        break;
    case 0x03: {
        int iP = static_cast<int>(pcolIn->ulLength >> 8 & 0xFF), iS = static_cast<int>(pcolIn->ulLength & 0xFF);
        if (usVariant != 0 || iP < 1 || iP > 31 || iS > iP || pd->charDecimal.iSizeUsed != 1)
            return st;
        st.ucPlus = aucText[3];
        st.ucPoint = aucText[4];
        vrkucoreRecordDigitMasks(iP, st.aullDigit);
        if (iP <= 15)
            vrkucoreRecordPackedMasks(iP, iS, st.ucPoint, st.ucZero, st.aullInt, st.aullText);
        st.iLen = iP;
        st.iScale = iS;
        st.ucKind = K_DEC;
        st.iWidth = iP + 2;
        iRead = iP / 2 + 1;
        break;
    }
    case 0x07:
    case 0x08: {
        bool boVar = (usIn & 0xFF) == 0x08;
        bool boConv = usVariant == 0x0200;
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        // A pad string of more than one byte is the converter's.
        if ((usVariant != 0 && !boConv) || st.iLen < 1 || p > 1)
            return st;
        st.iWidth = st.iLen;
        if (boConv) {
            if (pd->sCharSize < 1 || pd->usCcsidOut == 1200)
                return st;
            // A value goes by one copy where every ASCII byte converts to
            // itself; where ASCII changes (into EBCDIC), by the pair's byte
            // table, as the converter takes it; a UTF-8 value of other
            // characters by the BMP table; else it needs ICU.
            if (vrkucoreAsciiSame(pd)) {
                st.iCopyMax = pd->iWorkSize;
            } else if (pd->pusByte != nullptr && pd->boConvertLost == 0 && pd->pcWorkBuffer != nullptr) {
                st.pusByte = pd->pusByte;
                st.iCopyMax = pd->iWorkChars;
            } else if (pd->pusBmp != nullptr) {
                st.iCopyMax = pd->iWorkChars;
            } else {
                return st;
            }
            st.pd = pd;
            st.iWidth = pd->sCharSize * st.iLen;
            bool boEbcdic = (ocharGetFlagCcsid(pd->usCcsidOut) & OCHAR_F_FAMILY) == OCHAR_F_EBCDIC;
            st.ucBlank = boEbcdic ? 0x40 : 0x20;
            // Under STRIPTNULLS the fill is the pad's X'00' too.
            if (st.boPad && st.ucPad == 0)
                st.ucBlank = 0;
            // One byte a character and an area as long as the column: the
            // value's end is padded in one fill, by the pad string or the blank.
            st.boFillOnce = !st.boPad || st.iLen >= st.iWidth;
            st.ucFill = st.boPad ? st.ucPad : st.ucBlank;
        }
        st.ucKind = boVar ? (boConv ? K_VAR_CONV : K_VAR) : (boConv ? K_CHAR_CONV : K_CHAR);
        iRead = boVar ? 4 : st.iLen;
        break;
    }
    case 0x0A: {
        // Template A: the formats whose converter is the one of template A.
        if (pfunc != _vrkucasc_DateA2Asc && pfunc != _vrkucasc_DateA2AscForce && pfunc != _vrkucasc_DateAN2Asc &&
            pfunc != _vrkucasc_DateAN2AscNoNull)
            return st;
        if (!vrkucoreRecordDate(pd, st.asPos, &st.iLen, &st.pcText, &st.ucDate, &st.ullDate))
            return st;
        pd->ulCoreFlags |= VRKUCASC_F_DT_CHECKED;
        vrkucoreRecordText(pd, reinterpret_cast<unsigned char*>(&st.ullDate), 8);
        st.iWidth = st.iLen;
        st.ucKind = K_DATE;
        st.ucPairs = 4;
        iRead = 4;
        break;
    }
    case 0x0B:
    case 0x0C: {
        // Templates A and B, whose converters write the pairs over the
        // template; an EBCDIC record's are its converter's.
        const auto isOf = [pfunc](oconvertFunction f, oconvertFunction fForce, oconvertFunction fN,
                                  oconvertFunction fNoNull) {
            return pfunc == f || pfunc == fForce || pfunc == fN || pfunc == fNoNull;
        };
        int iPairs = 0;
        if (isOf(_vrkucasc_TimeA2Asc, _vrkucasc_TimeA2AscForce, _vrkucasc_TimeAN2Asc, _vrkucasc_TimeAN2AscNoNull))
            iPairs = 3;
        else if (isOf(_vrkucasc_TimeB2Asc, _vrkucasc_TimeB2AscForce, _vrkucasc_TimeBN2Asc, _vrkucasc_TimeBN2AscNoNull))
            iPairs = 2;
        else if (isOf(_vrkucasc_TimestampA2Asc, _vrkucasc_TimestampA2AscForce, _vrkucasc_TimestampAN2Asc,
                      _vrkucasc_TimestampAN2AscNoNull))
            iPairs = 7;
        else if (isOf(_vrkucasc_TimestampB2Asc, _vrkucasc_TimestampB2AscForce, _vrkucasc_TimestampBN2Asc,
                      _vrkucasc_TimestampBN2AscNoNull))
            iPairs = 10;
        bool boTime = (usIn & 0xFF) == 0x0B;
        if (iPairs == 0 || st.boEbcdic || !vrkucoreRecordPairs(pd, iPairs, boTime, st.asPos, &st.iLen, &st.pcText))
            return st;
        pd->ulCoreFlags |= VRKUCASC_F_DT_CHECKED;
        st.iWidth = st.iLen;
        st.ucKind = K_DATE;
        st.ucPairs = static_cast<uint8_t>(iPairs);
        iRead = boTime ? 3 : 10;
        break;
    }
    default: return st;
    }
    // The control step places value and indicator side by side; any other
    // layout is the converter's to assert.
    st.iMaxOut = st.iWidth + (st.boInd ? 1 : 0);
    if (st.boInd && (st.iValuePos < 0 || st.iValuePos > 1 || st.iIndPos < 0 || st.iIndPos > st.iWidth)) {
        st.ucKind = K_CALL;
        return st;
    }
    if (st.boEbcdic)
        st.ucKind = static_cast<uint8_t>(st.ucKind + K_EBC);
    st.ucKind = static_cast<uint8_t>(st.ucKind | (boNullable ? KF_NULL : 0) | (st.boInd ? KF_IND : 0));
    st.iSlot = pcolIn->iOffset;
    st.iReach = iRead;
    if (boNullable) {
        st.iNull = pcolIn->iOffset + iRead;
        st.iReach = iRead + 1;
    }
    return st;
}

// A string value of n bytes at pcValue into the value area pv, padded as
// the converter pads it: a value as stored with the pad string to the area's
// end, a converted one with the pad string to its length in characters,
// then with the output's blank. A value converted by the byte table or by
// a copy of its ASCII is one byte a character, one of UTF-8 converted by the
// BMP table one byte for each of its characters; false when neither takes
// it (ICU substitutes a byte, or it holds a character only ICU converts).
template <bool CONV>
[[gnu::always_inline]] inline bool _ascString(const _ascStep& st, const unsigned char* pcValue, int32_t n,
                                              unsigned char* __restrict pv)
{
    int32_t b = n;
    if constexpr (CONV) {
        bool boDone = true;
        if (st.pusByte != nullptr) {
            // A value the table lacks a byte of is written again whole; the
            // loop leaves at that byte, with no mark gathered at every one.
            const uint16_t* pusByte = st.pusByte;
            for (int32_t i = 0; i < n && boDone; i++) {
                uint16_t us = pusByte[pcValue[i]];
                boDone = us <= 0xFF;
                pv[i] = static_cast<unsigned char>(us);
            }
        } else {
            boDone = vrkucoreCopyNoneOf<true, false>(pv, pcValue, static_cast<size_t>(n), 0);
        }
        if (!boDone) {
            unsigned char* pcEnd = st.pd != nullptr ? vrkucoreRecordBmp<false>(st.pd, pcValue, n, pv, 0) : nullptr;
            if (pcEnd == nullptr)
                return false;
            b = static_cast<int32_t>(pcEnd - pv);
        }
    } else if (n > 0) {
        vrkucoreCopyShort(pv, pcValue, static_cast<size_t>(n));
    }
    if constexpr (!CONV) {
        if (n < st.iWidth)
            vrkucoreFillShort(pv + n, st.ucPad, static_cast<size_t>(st.iWidth - n));
    } else if (st.boFillOnce) {
        if (b < st.iWidth)
            vrkucoreFillShort(pv + b, st.ucFill, static_cast<size_t>(st.iWidth - b));
    } else {
        // b characters of one byte each.
        if (st.boPad && b < st.iLen) {
            int32_t k = std::min(st.iLen - b, st.iWidth - b);
            vrkucoreFillShort(pv + b, st.ucPad, static_cast<size_t>(k));
            b += k;
        }
        if (b < st.iWidth)
            vrkucoreFillShort(pv + b, st.ucBlank, static_cast<size_t>(st.iWidth - b));
    }
    return true;
}

// The packed date's eight digits written into the template at pv, in
// EBCDIC for an EBCDIC record (EBC).
template <bool EBC>
[[gnu::always_inline]] inline void _ascDate(const _ascStep& st, const unsigned char* pcSlot,
                                            unsigned char* __restrict pv)
{
    if (st.ucDate != 0) {
        uint64_t ullDigits = vrkucoreDateDigits(pcSlot, EBC ? st.ucZero : '0');
        if (st.ucDate == 8) {
            std::memcpy(pv, &ullDigits, 8);
        } else {
            vrkucoreRecordDate10(pv, ullDigits, st.ullDate);
        }
        return;
    }
    vrkucoreCopyShort(pv, st.pcText, static_cast<size_t>(st.iLen));
    for (int i = 0; i < st.ucPairs; i++) {
        // The high digit first in memory: one store of a little-endian pair.
        auto us = static_cast<uint16_t>(0x3030 | (pcSlot[i] & 0x0F) << 8 | pcSlot[i] >> 4);
        std::memcpy(pv + st.asPos[i], &us, 2);
    }
    // Any other template is rewritten whole, as its converter does.
    if constexpr (EBC)
        vrkucoreEbcdicText(pv, st.iLen);
}

// An integer of W bytes into the value area pv, in EBCDIC for an EBCDIC
// record (EBC): blanks over the whole area first, whose width the type
// fixes (so the stores are fixed too), then the text, whose length changes
// from row to row.
template <bool EBC, int W>
[[gnu::always_inline]] inline void _ascInt(const _ascStep& st, const unsigned char* pcSlot, bool boNull,
                                           unsigned char* __restrict pv)
{
    constexpr size_t ulWidth = W == 2 ? 6 : W == 4 ? 11 : 20;
    OASSERT(st.iWidth == static_cast<int32_t>(ulWidth));
    vrkucoreFillShort(pv, EBC ? st.ucSpace : ' ', ulWidth);
    if (boNull)
        return;
    int64_t v;
    if constexpr (W == 2)
        v = static_cast<int16_t>(get_be16({pcSlot, 2}, 0));
    else if constexpr (W == 4)
        v = static_cast<int32_t>(get_be32({pcSlot, 4}, 0));
    else
        v = static_cast<int64_t>(uint64_t{get_be32({pcSlot, 4}, 0)} << 32 | get_be32({pcSlot + 4, 4}, 0));
    if constexpr (EBC)
        (void)vrkucoreIntTextOf<VRKUCORE_EBCDIC_ZERO, VRKUCORE_EBCDIC_MINUS, W>(pv, v);
    else
        (void)vrkucoreIntTextOf<'0', '-', W>(pv, v);
}

// The field of a step of kind K at pc and pc past it, or false when the
// column's converter must write it, as it must a field without room (to
// assert). An EBCDIC record's steps (EBC) have their own copies, so that
// the usual record pays nothing for them; each kind tests only what it
// can meet.
template <uint8_t KK>
[[gnu::always_inline]] inline bool _ascField(const _ascStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
{
    constexpr bool EBC = (KK & K_BASE) >= K_INT2 + K_EBC, NUL = (KK & KF_NULL) != 0, IND = (KK & KF_IND) != 0,
                   ROOMY = (KK & KF_ROOMY) != 0;
    constexpr uint8_t K = EBC ? (KK & K_BASE) - K_EBC : KK & K_BASE;
    constexpr bool VAR = K == K_VAR || K == K_VAR_CONV, CONV = K == K_CHAR_CONV || K == K_VAR_CONV;
    if (!ROOMY && st.iMaxOut > pcOutEnd - pc)
        return false;
    // A NULL without an indicator takes the column's default.
    bool boNull = NUL && pcData[st.iNull] != 0;
    if (boNull && !IND)
        return false;
    const unsigned char* pcSlot = pcData + st.iSlot;
    const unsigned char* pcValue = pcSlot;
    int32_t n = st.iLen;
    if (boNull) {
        n = 0;
    } else {
        if constexpr (VAR)
            if (!vrkucoreRecordVarchar(pcData, pcInEnd, pcSlot, st.iLen, &pcValue, &n))
                return false;
        if (CONV && n > st.iCopyMax)
            return false;
        // A digit above 9 has no EBCDIC form of its own.
        if (EBC && K == K_DEC && vrkucoreRecordDecimalNotDigits(pcSlot, st.iLen, st.aullDigit))
            return false;
        if (EBC && K == K_DATE && vrkucoreRecordNotDigits(vrkucoreLoadShort(pcSlot, 4), 0x11111111))
            return false;
    }
    // The indicator first, as the converter writes it.
    if constexpr (IND)
        pc[st.iIndPos] = st.aucInd[boNull ? 0 : 1];
    unsigned char* pv = pc + st.iValuePos;
    if constexpr (K == K_INT2 || K == K_INT4 || K == K_INT8) {
        _ascInt<EBC, K == K_INT2 ? 2 : K == K_INT4 ? 4 : 8>(st, pcSlot, boNull, pv);
    } else if constexpr (K == K_DEC) {
        if (boNull) {
            vrkucoreFillShort(pv, EBC ? st.ucSpace : ' ', static_cast<size_t>(st.iWidth));
        } else {
            unsigned char ucSign = pcSlot[st.iLen / 2] & 0x0F;
            // B and D are the negative sign nibbles; A, C, E and F are positive.
            *pv = ucSign == 0x0B || ucSign == 0x0D ? (EBC ? st.ucMinus : '-') : st.ucPlus;
            // The usual amount by vector steps.
            if (st.iLen <= 15) {
                (void)vrkucoreRecordPacked(pcSlot, pcInEnd, st.iLen, st.aullInt, st.aullText, pv + 1);
            } else {
                (void)vrkucorePackedDigits(pcSlot, st.iLen, st.iScale, st.ucPoint, pv + 1, EBC ? st.ucZero : '0');
            }
        }
    } else if constexpr (K == K_DATE) {
        // A NULL shows the first day of the calendar (a time midnight)
        // beside its indicator.
        static const unsigned char acFiller[10] = {0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        _ascDate<EBC>(st, boNull ? acFiller + (st.ucPairs <= 3 ? 4 : 0) : pcSlot, pv);
    } else {
        if (!_ascString<CONV>(st, pcValue, n, pv))
            return false;
    }
    pc += st.iMaxOut;
    return true;
}

// The four steps of a base kind: nullable or not, with or without its indicator beside the value.
#define ASC_KIND_CASES(B) VRKUCORE_KIND_CASES(_ascField, B, KF_NULL, KF_IND)

struct _ascFormat
{
    static constexpr bool boConst1 = false;

    // The field of a step of kind K in a record with room for all its steps.
    template <uint8_t K>
    [[gnu::always_inline]] static bool roomy(const _ascStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        return _ascField<K | KF_ROOMY>(st, pcData, pcInEnd, pc, pcOutEnd);
    }

    [[gnu::always_inline]] static bool field(const _ascStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        switch (st.ucKind) {
            ASC_KIND_CASES(K_INT2);
            ASC_KIND_CASES(K_INT4);
            ASC_KIND_CASES(K_INT8);
            ASC_KIND_CASES(K_DEC);
            ASC_KIND_CASES(K_DATE);
            ASC_KIND_CASES(K_CHAR);
            ASC_KIND_CASES(K_CHAR_CONV);
            ASC_KIND_CASES(K_VAR);
            ASC_KIND_CASES(K_VAR_CONV);
            ASC_KIND_CASES(K_INT2 + K_EBC);
            ASC_KIND_CASES(K_INT4 + K_EBC);
            ASC_KIND_CASES(K_INT8 + K_EBC);
            ASC_KIND_CASES(K_DEC + K_EBC);
            ASC_KIND_CASES(K_DATE + K_EBC);
            ASC_KIND_CASES(K_CHAR + K_EBC);
            ASC_KIND_CASES(K_CHAR_CONV + K_EBC);
            ASC_KIND_CASES(K_VAR + K_EBC);
            ASC_KIND_CASES(K_VAR_CONV + K_EBC);
        case K_CONST: return vrkucoreRecordConstInRoom(st, pc, pcOutEnd);
        default: return false;
        }
    }
};

#undef ASC_KIND_CASES

} // namespace

uint32_t vrkucascRecordCreate(const oconvert* pconvert, vrkucascRecord** pprec) noexcept
{
    return vrkucoreRecordMakeThreaded<_ascFormat>(pconvert, VRKUCORE_OUT_ASC, pprec, _ascStepOf);
}

int32_t vrkucascRecordInline(const vrkucascRecord* prec) noexcept
{
    return vrkucoreRecordInline(prec);
}

// The kinds as the threaded record takes them.
static_assert(int{K_INT2} == 2 && int{K_VAR_CONV + K_EBC} == 19 && K_BASE == 31 && KF_NULL == 1 << 5 &&
              KF_IND == 2 << 5);

uint32_t vrkucascRecordConvert(const vrkucascRecord* prec, orow* prowIn, orow* prowOut) noexcept
{
    return vrkucoreRecordThreaded<_ascFormat>(prec, prowIn, prowOut);
}

uint32_t vrkucascRecordConvertSpans(const vrkucascRecord* prec, orow* prowIn, orow* prowOut,
                                    const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut, unsigned char** ppc,
                                    const unsigned char* pcRoomEnd, int32_t* piDone) noexcept
{
    return vrkucoreRecordThreadedOf<_ascFormat, true>(prec, prowIn, prowOut, aspan, n, iOut, ppc, pcRoomEnd, piDone);
}

void vrkucascRecordDestroy(vrkucascRecord* prec) noexcept
{
    std::free(prec);
}
