// DELIMITED records of row images in one pass: the columns of a SELECT are
// looked at once per unit, and each becomes a step that knows its kind, its
// slot, its NULL flag, its separator and delimiter. The usual field is then
// written inline; anything else (a fetched row, a value that needs ICU, a
// delimiter inside a value, a value that does not fit, a number or date
// of an EBCDIC record that is not all digits, a type without a step of its
// own) goes to the column's own converter, so the bytes and results are
// those of the row converter. An EBCDIC record's numbers and dates are
// written in EBCDIC as they are made, not rewritten after.
#include "vrkucdel_int.h"
#include "vrkucore_record.h"

#include <algorithm>
#include <cstdlib>
#include <immintrin.h>
#include <new>

namespace {

enum : uint8_t
{
    K_CALL = VRKUCORE_STEP_CALL,   // the column's converter
    K_CONST = VRKUCORE_STEP_CONST, // a constant text, usually the line end
    K_INT2,                        // SMALLINT
    K_INT4,                        // INTEGER
    K_INT8,                        // BIGINT
    K_DEC,                         // DECIMAL
    K_DATE,                        // DATE of template A, TIME of A or B, TIMESTAMP of A or B: their pairs
    // CHAR, whole declared length, and VARCHAR, 16-bit place and length: the
    // kind of the string plus its variant, DEL_RAW to DEL_CONVDD.
    K_CHAR,
    K_CHAR_DD,
    K_CHAR_CONV,
    K_CHAR_CONVDD,
    K_VAR,
    K_VAR_DD,
    K_VAR_CONV,
    K_VAR_CONVDD,
    // The numbers and dates of an EBCDIC record, from K_INT2 + K_EBC on:
    // their own copies, so that the usual record tests nothing for them.
    K_EBC = K_VAR_CONVDD - K_INT2 + 1,
    K_CONST1 = K_DATE + K_EBC + 1, // a constant of one byte: the usual line end
};
static_assert(int{DEL_RAW} == 0 && int{DEL_DD} == 1 && int{DEL_CONV} == 2 && int{DEL_CONVDD} == 3 &&
              int{K_VAR_CONVDD} - int{K_VAR} == 3 && int{K_CHAR_CONVDD} - int{K_CHAR} == 3);

// An inline kind also tells whether its field starts with the separator and
// whether its column is nullable: settled once per unit, so that each
// field's copy tests neither.
constexpr uint8_t KF_NULL = 0x20;
constexpr uint8_t KF_SEP = 0x40;
constexpr uint8_t K_BASE = 0x1F;
// Not a kind's flag but the loop's: the record has room for the longest text
// of its steps, so that a step checks none of its own.
constexpr uint8_t KF_ROOMY = 0x80;
static_assert(K_CONST1 <= K_BASE);

struct _delStep
{
    uint8_t ucKind;
    uint8_t ucSep;   // written first when boSep
    uint8_t ucDelim; // around a string value when boDelim
    uint8_t ucPoint; // decimal point
    uint8_t ucDate;  // DATE: 8 for the digits alone, 10 for them with separators at 4 and 7, else 0
    uint8_t ucZero;  // numbers and dates: the digit 0, from which the others follow
    uint8_t ucPlus;  // DECIMAL: the signs
    uint8_t ucMinus;
    bool boSep;
    bool boDelim;
    bool boNullDelim;
    bool boEbcdic;               // numbers and dates in EBCDIC
    uint64_t ullDelims;          // ucDelim in every byte
    int32_t iSlot;               // value (or its place and length) past the record data start
    int32_t iNull;               // NULL flag past the record data start, or -1
    int32_t iReach;              // bytes past iSlot the step reads
    int32_t iLen;                // CHAR or VARCHAR length, DECIMAL precision, template or constant length
    int32_t iScale;              // DECIMAL scale
    int32_t iSign;               // DECIMAL: its sign's byte past iSlot
    int32_t iCopyMax;            // the longest string value copied as it is (or by pusByte): none where it needs ICU
    int32_t iRoomyMax;           // the same in a record with room for its longest text: no more than declared
    int32_t iMaxOut;             // the longest text of the step
    int16_t asPos[10];           // dates and times: each digit pair's place in the template
    uint8_t ucPairs;             // dates and times: the pairs, one a packed byte from the first
    uint64_t ullDate;            // DATE: the digit 0 in each digit's place, of 10 bytes the separators at 4 and 7
    uint16_t usZeros;            // DATE of 10 bytes: the digit 0 twice, for its last two
    uint64_t aullDigit[2];       // EBCDIC DECIMAL: the digit nibbles of its packed words
    uint64_t aullInt[2];         // DECIMAL of precision 15 or less: its text's integer digits
    uint64_t aullText[2];        // and the constant part of its text, the point in place
    const unsigned char* pcText; // DATE template, constant text
    const uint16_t* pusByte;     // a converted string between one-byte pages whose ASCII changes: the byte table
    vrkucoreData* pd;
    oconvertFunction pfunc;
    bool boAsciiWide;            // ASCII goes many bytes a step through aucAscii
    bool boRecordWide;           // the first step's: some step of the record is boAsciiWide
    unsigned char aucAscii[128]; // where boAsciiWide: the table's byte of each ASCII one
    const void* apvCode[2];      // the step's code in the threaded runs, without and with AT
};

} // namespace

struct vrkucdelRecord : vrkucoreRecordOf<_delStep>
{};

namespace {

struct _delKnown
{
    oconvertFunction pfunc;
    uint8_t ucKind;
    uint8_t ucVariant;
    bool boNull;
    uint8_t ucPairs = 0; // a time's or timestamp's digit pairs in its template
    bool boTime = false; // a time's: from the hour on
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
    {_vrkucdel_TimeA2Delimited, K_DATE, DEL_RAW, false, 3, true},
    {_vrkucdel_TimeAN2Delimited, K_DATE, DEL_RAW, true, 3, true},
    {_vrkucdel_TimeB2Delimited, K_DATE, DEL_RAW, false, 2, true},
    {_vrkucdel_TimeBN2Delimited, K_DATE, DEL_RAW, true, 2, true},
    {_vrkucdel_TimestampA2Delimited, K_DATE, DEL_RAW, false, 7},
    {_vrkucdel_TimestampAN2Delimited, K_DATE, DEL_RAW, true, 7},
    {_vrkucdel_TimestampB2Delimited, K_DATE, DEL_RAW, false, 10},
    {_vrkucdel_TimestampBN2Delimited, K_DATE, DEL_RAW, true, 10},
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
        st.iMaxOut = st.iLen;
        if (st.iLen > 0 && st.pcText == nullptr)
            st.ucKind = K_CALL;
        else if (st.iLen == 1)
            st.ucKind = K_CONST1;
        return st;
    }
    // Fetched rows mark NULL otherwise.
    if (pd == nullptr || ((pd->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0 || pcolIn->iOffset < 0)
        return st;
    // The text bytes of numbers and dates, as the converters' rewrite of an
    // EBCDIC record gives them.
    st.boEbcdic = (pd->ulCoreFlags & VRKUCORE_F_EBCDIC) != 0;
    unsigned char aucText[4] = {'0', '+', '-', vrkucoreFirstByte(&pd->charDecimal)};
    vrkucoreRecordText(pd, aucText, 4);
    st.ucZero = aucText[0];
    st.ucPlus = aucText[1];
    st.ucMinus = aucText[2];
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
        st.ucPoint = aucText[3];
        iWidth = p / 2 + 1;
        st.iSign = iWidth - 1;
        vrkucoreRecordDigitMasks(p, st.aullDigit);
        if (p <= 15)
            vrkucoreRecordPackedMasks(p, s, st.ucPoint, st.ucZero, st.aullInt, st.aullText);
        break;
    }
    // A string carries no EBCDIC text of its own; one that does is the converter's.
    case K_CHAR:
        st.iLen = static_cast<int32_t>(pcolIn->ulLength);
        if (st.iLen < 1 || st.boEbcdic)
            return st;
        iWidth = st.iLen;
        break;
    case K_VAR:
        if (st.boEbcdic)
            return st;
        st.iLen = static_cast<int32_t>(std::min<uint32_t>(pcolIn->ulLength, INT32_MAX));
        iWidth = 4;
        break;
    case K_DATE: {
        // A time or timestamp goes by its pairs over the template, as its
        // converter writes it.
        if (pk->ucPairs != 0) {
            if (!vrkucoreRecordPairs(pd, pk->ucPairs, pk->boTime, st.asPos, &st.iLen, &st.pcText))
                return st;
            pd->ulCoreFlags |= VRKUCDEL_F_DT_CHECKED;
            iWidth = pk->boTime ? 3 : 10;
            st.ucPairs = pk->ucPairs;
            break;
        }
        iWidth = 4;
        st.ucPairs = 4;
        if (!vrkucoreRecordDate(pd, st.asPos, &st.iLen, &st.pcText, &st.ucDate, &st.ullDate))
            return st;
        pd->ulCoreFlags |= VRKUCDEL_F_DT_CHECKED;
        vrkucoreRecordText(pd, reinterpret_cast<unsigned char*>(&st.ullDate), 8);
        // The digits' 0 joins the constant part once, not at every value.
        const uint64_t ullZeros = uint64_t{0x0101010101010101} * st.ucZero;
        st.ullDate |= st.ucDate == 10 ? ullZeros & 0x00FFFF00FFFFFFFF : ullZeros;
        st.usZeros = static_cast<uint16_t>(ullZeros);
        break;
    }
    default: return st;
    }
    // Other kinds than strings have the variant DEL_RAW, 0.
    st.ucKind = static_cast<uint8_t>(pk->ucKind + pk->ucVariant);
    // A converted value goes by one copy only where every ASCII byte converts
    // to itself and the work buffer would hold it; this is settled before the
    // unit runs.
    // Where ASCII changes (into EBCDIC), a value whose every byte has one of
    // its own in the table goes by the table, as the converter takes it.
    bool boConv = pk->ucVariant == DEL_CONV || pk->ucVariant == DEL_CONVDD;
    st.iCopyMax = boConv ? (vrkucoreAsciiSame(pd) ? pd->iWorkSize : 0) : INT32_MAX;
    if (boConv && st.iCopyMax == 0 && pd->pusByte != nullptr && pd->boConvertLost == 0 && pd->pcWorkBuffer != nullptr) {
        st.pusByte = pd->pusByte;
        st.iCopyMax = pd->iWorkChars;
        // Every ASCII byte with one of its own, on a processor that looks
        // up 128 bytes at once.
        st.boAsciiWide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vbmi") &&
                         std::all_of(st.pusByte, st.pusByte + 0x80, [](uint16_t us) { return us <= 0xFF; });
        for (int c = 0; st.boAsciiWide && c < 0x80; c++)
            st.aucAscii[c] = static_cast<unsigned char>(st.pusByte[c]);
    }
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
    st.ullDelims = uint64_t{0x0101010101010101} * st.ucDelim;
    st.boNullDelim = (pd->ulCoreFlags & VRKUCORE_F_NULLDELIM) != 0;
    // Strings of an EBCDIC record went to their converter above.
    if (st.boEbcdic)
        st.ucKind = static_cast<uint8_t>(st.ucKind + K_EBC);
    st.ucKind = static_cast<uint8_t>(st.ucKind | (st.iNull >= 0 ? KF_NULL : 0) | (st.boSep ? KF_SEP : 0));
    // The longest text: the separator, the NULL form, and the value's, which
    // for a string is its declared length between delimiters; twice that
    // where it is converted with doubling, whose step keeps half the room.
    int32_t iValue = 2;
    st.iRoomyMax = st.iCopyMax;
    switch (pk->ucKind) {
    case K_INT2:
    case K_INT4:
    case K_INT8: iValue = 20; break;
    case K_DEC: iValue = st.iLen + 2; break;
    case K_DATE: iValue = st.iLen + 2; break;
    default: {
        int32_t iDeclared = std::min<int32_t>(static_cast<int32_t>(std::min<uint32_t>(pcolIn->ulLength, 32767)),
                                              pk->ucKind == K_CHAR ? st.iLen : 32767);
        st.iRoomyMax = std::min(st.iCopyMax, iDeclared);
        iValue = (pk->ucVariant == DEL_CONVDD ? 2 : 1) * iDeclared + 2;
        break;
    }
    }
    st.iMaxOut = 1 + iValue;
    return st;
}

// The separator, and for a NULL value its NULL form: true when that ends
// the field.
template <uint8_t F>
[[gnu::always_inline]] inline bool _delOpenStep(const _delStep& st, const unsigned char* pcData,
                                                unsigned char* __restrict& pc, const unsigned char* pcOutEnd)
{
    if constexpr ((F & KF_ROOMY) == 0)
        OASSERT(pc < pcOutEnd);
    if constexpr ((F & KF_SEP) != 0)
        *pc++ = st.ucSep;
    if ((F & KF_NULL) == 0 || pcData[st.iNull] == 0)
        return false;
    if (st.boNullDelim && st.boDelim) {
        if constexpr ((F & KF_ROOMY) == 0)
            OASSERT(pc + 2 <= pcOutEnd);
        *pc++ = st.ucDelim;
        *pc++ = st.ucDelim;
    }
    return true;
}

template <int W, uint8_t F, bool EBC>
[[gnu::always_inline]] inline unsigned char* _delInt(const _delStep& st, const unsigned char* pcData,
                                                     unsigned char* __restrict pc, const unsigned char* pcOutEnd)
{
    if (_delOpenStep<F>(st, pcData, pc, pcOutEnd))
        return pc;
    const unsigned char* pcSlot = pcData + st.iSlot;
    if constexpr ((F & KF_ROOMY) == 0)
        OASSERT(pc + 20 <= pcOutEnd);
    int64_t v;
    if constexpr (W == 2)
        v = static_cast<int16_t>(get_be16({pcSlot, 2}, 0));
    else if constexpr (W == 4)
        v = static_cast<int32_t>(get_be32({pcSlot, 4}, 0));
    else
        v = static_cast<int64_t>(uint64_t{get_be32({pcSlot, 4}, 0)} << 32 | get_be32({pcSlot + 4, 4}, 0));
    if constexpr (EBC)
        return vrkucoreIntTextOf<VRKUCORE_EBCDIC_ZERO, VRKUCORE_EBCDIC_MINUS, W>(pc, v);
    else
        return vrkucoreIntTextOf<'0', '-', W>(pc, v);
}

template <uint8_t F, bool EBC>
[[gnu::always_inline]] inline unsigned char* _delDec(const _delStep& st, const unsigned char* pcData,
                                                     const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                     const unsigned char* pcOutEnd)
{
    if (_delOpenStep<F>(st, pcData, pc, pcOutEnd))
        return pc;
    const unsigned char* pcSlot = pcData + st.iSlot;
    if constexpr ((F & KF_ROOMY) == 0)
        OASSERT(pc + st.iLen + 2 <= pcOutEnd);
    if (EBC && vrkucoreRecordDecimalNotDigits(pcSlot, st.iLen, st.aullDigit))
        return nullptr;
    unsigned char ucSign = pcSlot[st.iSign] & 0x0F;
    // B and D are the negative sign nibbles; A, C, E and F are positive.
    *pc = ucSign == 0x0B || ucSign == 0x0D ? st.ucMinus : st.ucPlus;
    // The usual amount by vector steps.
    if (st.iLen <= 15)
        return vrkucoreRecordPacked(pcSlot, pcInEnd, st.iLen, st.aullInt, st.aullText, pc + 1);
    return vrkucorePackedDigits(pcSlot, st.iLen, st.iScale, st.ucPoint, pc + 1, st.ucZero);
}

template <uint8_t F, bool EBC>
[[gnu::always_inline]] inline unsigned char* _delDate(const _delStep& st, const unsigned char* pcData,
                                                      unsigned char* __restrict pc, const unsigned char* pcOutEnd)
{
    if (_delOpenStep<F>(st, pcData, pc, pcOutEnd))
        return pc;
    const unsigned char* pcSlot = pcData + st.iSlot;
    if (st.boDelim)
        *pc++ = st.ucDelim;
    if constexpr ((F & KF_ROOMY) == 0)
        OASSERT(pc + st.iLen + 1 <= pcOutEnd);
    if (EBC && st.ucDate != 0 && vrkucoreRecordNotDigits(vrkucoreLoadShort(pcSlot, 4), 0x11111111))
        return nullptr;
    if (st.ucDate != 0) {
        uint64_t ullDigits = vrkucoreDateDigits(pcSlot, 0);
        if (st.ucDate == 8) {
            ullDigits |= st.ullDate;
            std::memcpy(pc, &ullDigits, 8);
        } else {
            vrkucoreRecordDate10(pc, ullDigits, st.ullDate, st.usZeros);
        }
    } else {
        vrkucoreCopyShort(pc, st.pcText, static_cast<size_t>(st.iLen));
        for (int i = 0; i < st.ucPairs; i++) {
            // The high digit first in memory: one store of a little-endian pair.
            auto us = static_cast<uint16_t>(0x3030 | (pcSlot[i] & 0x0F) << 8 | pcSlot[i] >> 4);
            std::memcpy(pc + st.asPos[i], &us, 2);
        }
        // Any other template is rewritten whole, as its converter does.
        vrkucoreRecordText(st.pd, pc, st.iLen);
    }
    pc += st.iLen;
    if (st.boDelim)
        *pc++ = st.ucDelim;
    return pc;
}

// A string's delimiter when it has one. With room for the whole record it
// is stored either way and counted only when it is one, without a branch.
template <uint8_t F>
[[gnu::always_inline]] inline void _delPutDelim(const _delStep& st, unsigned char* __restrict& pc)
{
    if constexpr ((F & KF_ROOMY) != 0) {
        *pc = st.ucDelim;
        pc += st.boDelim ? 1 : 0;
    } else if (st.boDelim) {
        *pc++ = st.ucDelim;
    }
}

// A value whose every byte the descriptor's table turns into one byte,
// written at pc with the delimiters doubled (DD) as the converter writes it;
// nullptr for any other. The caller saw that it fits.
template <bool DD>
[[gnu::always_inline]] inline unsigned char* _delByTableInline(const _delStep& st, const unsigned char* pcValue,
                                                               int32_t n, unsigned char* __restrict pc)
{
    // A value the table lacks a byte of is written again whole by the
    // converter, and the room for doubling every byte was seen. The loop
    // leaves at that byte rather than gathering a mark: inside the record's
    // loop a gathered mark lives in memory, a dependency at every byte.
    const uint16_t* pusByte = st.pusByte;
    for (int32_t i = 0; i < n; i++) {
        uint16_t us = pusByte[pcValue[i]];
        if (us > 0xFF) [[unlikely]]
            return nullptr;
        auto c = static_cast<unsigned char>(us);
        if (DD && c == st.ucDelim)
            *pc++ = c;
        *pc++ = c;
    }
    return pc;
}

// _delByTableInline out of line, and else by the BMP table (BMP), or none
// (nullptr), which the converter writes: what _delByTableWide falls back on.
template <bool DD, bool BMP>
[[gnu::noinline]] unsigned char* _delByTable(const _delStep& st, const unsigned char* pcValue, int32_t n,
                                             unsigned char* __restrict pc) noexcept
{
    unsigned char* pcEnd = _delByTableInline<DD>(st, pcValue, n, pc);
    if (BMP && pcEnd == nullptr)
        pcEnd = vrkucoreRecordBmp<DD>(st.pd, pcValue, n, pc, st.ucDelim);
    return pcEnd;
}

// _delByTable for ASCII, 64 bytes a step: the bytes read and written under a
// mask of the value's, each looked up in the table's 128 ASCII entries at
// once. A step with a byte above ASCII, or a delimiter to double, goes by
// _delByTable from the value's start. Only where the processor has the
// instructions.
template <bool DD, bool BMP>
[[gnu::noinline, gnu::target("avx512f,avx512bw,avx512vbmi")]] unsigned char*
_delByTableWide(const _delStep& st, const unsigned char* pcValue, int32_t n, unsigned char* __restrict pc) noexcept
{
    unsigned char* pcStart = pc;
    const __m512i xLow = _mm512_loadu_si512(st.aucAscii), xHigh = _mm512_loadu_si512(st.aucAscii + 64);
    const __m512i xDelim = _mm512_set1_epi8(static_cast<char>(st.ucDelim));
    for (int32_t i = 0; i < n; i += 64) {
        int32_t r = std::min(n - i, 64);
        __mmask64 k = r == 64 ? ~__mmask64{0} : (__mmask64{1} << r) - 1;
        __m512i x = _mm512_maskz_loadu_epi8(k, pcValue + i);
        if (_mm512_movepi8_mask(x) != 0)
            return _delByTable<DD, BMP>(st, pcValue, n, pcStart);
        __m512i xOut = _mm512_permutex2var_epi8(xLow, x, xHigh);
        if (DD && (_mm512_cmpeq_epi8_mask(xOut, xDelim) & k) != 0)
            return _delByTable<DD, BMP>(st, pcValue, n, pcStart);
        _mm512_mask_storeu_epi8(pc, k, xOut);
        pc += r;
    }
    return pc;
}

// A CHAR or VARCHAR field of variant V whose value goes by one copy: it
// fits, needs no doubling and converts to itself, or converts byte by byte
// through the table. Else nullptr, and the column's converter writes the
// field.
template <bool VAR, int V, uint8_t F, bool WIDE>
[[gnu::always_inline]] inline unsigned char* _delString(const _delStep& st, const unsigned char* pcData,
                                                        const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                        const unsigned char* pcOutEnd)
{
    if (_delOpenStep<F>(st, pcData, pc, pcOutEnd))
        return pc;
    const unsigned char* pcValue = pcData + st.iSlot;
    int32_t n = st.iLen;
    // With room for the record, a value longer than declared passes
    // iRoomyMax, no more than declared, and is handed over below.
    if constexpr (VAR)
        if (!vrkucoreRecordVarchar(pcData, pcInEnd, pcValue, (F & KF_ROOMY) != 0 ? INT32_MAX : st.iLen, &pcValue, &n))
            return nullptr;
    _delPutDelim<F>(st, pc);
    if (n > 0) {
        if constexpr ((F & KF_ROOMY) != 0) {
            if (n > st.iRoomyMax)
                return nullptr;
        } else {
            ptrdiff_t lRoom = pcOutEnd - pc - (st.boDelim ? 1 : 0);
            // Converted with doubling keeps half the room for the doubled bytes.
            if constexpr (V == DEL_CONVDD)
                lRoom = std::max<ptrdiff_t>(lRoom, 0) / 2;
            if (n > lRoom || n > st.iCopyMax)
                return nullptr;
        }
        constexpr bool HIGH = V == DEL_CONV || V == DEL_CONVDD, DELIM = V == DEL_DD || V == DEL_CONVDD;
        if (HIGH && st.pusByte != nullptr) {
            // A byte ICU substitutes, or one of longer UTF-8, has none; such
            // a value may still go by the BMP table, unless it is a CHAR
            // that its converter pads.
            constexpr bool DDC = V == DEL_CONVDD, BMP = V == DEL_CONVDD || VAR;
            unsigned char* pcEnd;
            if constexpr (WIDE) {
                pcEnd = st.boAsciiWide ? _delByTableWide<DDC, BMP>(st, pcValue, n, pc)
                                       : _delByTable<DDC, BMP>(st, pcValue, n, pc);
            } else {
                pcEnd = _delByTableInline<DDC>(st, pcValue, n, pc);
                if (pcEnd == nullptr && BMP)
                    pcEnd = vrkucoreRecordBmp<DDC>(st.pd, pcValue, n, pc, st.ucDelim);
            }
            if (pcEnd == nullptr)
                return nullptr;
            pc = pcEnd;
        } else if (V == DEL_RAW ? (vrkucoreCopyShort(pc, pcValue, static_cast<size_t>(n)), true)
                                : vrkucoreCopyNoneOf<HIGH, DELIM>(pc, pcValue, static_cast<size_t>(n), st.ullDelims)) {
            pc += n;
        } else if constexpr (V == DEL_CONVDD || (V == DEL_CONV && VAR)) {
            // Accented letters into a one-byte page. A CHAR converted without
            // doubling is padded to its length: its converter does that.
            pc = vrkucoreRecordBmp<V == DEL_CONVDD>(st.pd, pcValue, n, pc, st.ucDelim);
            if (pc == nullptr)
                return nullptr;
        } else {
            return nullptr;
        }
    }
    _delPutDelim<F>(st, pc);
    return pc;
}

// The four steps of a base kind: with or without its separator, nullable or not.
#define DEL_KIND_CASES(B) VRKUCORE_KIND_CASES(as, B, KF_NULL, KF_SEP)

// The field of one step at pc and pc past it, or false when the column's
// converter must write it.
template <bool WIDE>
struct _delFormat
{
    static constexpr bool boConst1 = true;

    // The field of a step of kind K in a record with room for all its steps.
    template <uint8_t K>
    [[gnu::always_inline]] static unsigned char* roomy(const _delStep& st, const unsigned char* pcData,
                                                       const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                       const unsigned char* pcOutEnd)
    {
        return as<K | KF_ROOMY>(st, pcData, pcInEnd, pc, pcOutEnd);
    }

    // The field of a step of kind K, flags included.
    template <uint8_t K>
    [[gnu::always_inline]] static unsigned char* as(const _delStep& st, const unsigned char* pcData,
                                                    const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                    const unsigned char* pcOutEnd)
    {
        constexpr bool EBC = (K & K_BASE) >= K_INT2 + K_EBC;
        constexpr uint8_t B = EBC ? (K & K_BASE) - K_EBC : K & K_BASE, F = K & (KF_NULL | KF_SEP | KF_ROOMY);
        if constexpr (B == K_INT2)
            return _delInt<2, F, EBC>(st, pcData, pc, pcOutEnd);
        else if constexpr (B == K_INT4)
            return _delInt<4, F, EBC>(st, pcData, pc, pcOutEnd);
        else if constexpr (B == K_INT8)
            return _delInt<8, F, EBC>(st, pcData, pc, pcOutEnd);
        else if constexpr (B == K_DEC)
            return _delDec<F, EBC>(st, pcData, pcInEnd, pc, pcOutEnd);
        else if constexpr (B == K_DATE)
            return _delDate<F, EBC>(st, pcData, pc, pcOutEnd);
        else if constexpr (B >= K_VAR)
            return _delString<true, B - K_VAR, F, WIDE>(st, pcData, pcInEnd, pc, pcOutEnd);
        else
            return _delString<false, B - K_CHAR, F, WIDE>(st, pcData, pcInEnd, pc, pcOutEnd);
    }

    [[gnu::always_inline]] static unsigned char* write(const _delStep& st, const unsigned char* pcData,
                                                       const unsigned char* pcInEnd, unsigned char* __restrict pc,
                                                       const unsigned char* pcOutEnd)
    {
        switch (st.ucKind) {
            DEL_KIND_CASES(K_INT2);
            DEL_KIND_CASES(K_INT4);
            DEL_KIND_CASES(K_INT8);
            DEL_KIND_CASES(K_DEC);
            DEL_KIND_CASES(K_DATE);
            DEL_KIND_CASES(K_CHAR);
            DEL_KIND_CASES(K_CHAR_DD);
            DEL_KIND_CASES(K_CHAR_CONV);
            DEL_KIND_CASES(K_CHAR_CONVDD);
            DEL_KIND_CASES(K_VAR);
            DEL_KIND_CASES(K_VAR_DD);
            DEL_KIND_CASES(K_VAR_CONV);
            DEL_KIND_CASES(K_VAR_CONVDD);
            DEL_KIND_CASES(K_INT2 + K_EBC);
            DEL_KIND_CASES(K_INT4 + K_EBC);
            DEL_KIND_CASES(K_INT8 + K_EBC);
            DEL_KIND_CASES(K_DEC + K_EBC);
            DEL_KIND_CASES(K_DATE + K_EBC);
        // A constant without room is its converter's to cut and report.
        case K_CONST: return st.iLen <= pcOutEnd - pc ? vrkucoreRecordConst(st, pc, pcOutEnd) : nullptr;
        case K_CONST1:
            if (pc >= pcOutEnd)
                return nullptr;
            *pc = st.pcText[0];
            return pc + 1;
        default: return nullptr;
        }
    }

    [[gnu::always_inline]] static bool field(const _delStep& st, const unsigned char* pcData,
                                             const unsigned char* pcInEnd, unsigned char*& pc,
                                             const unsigned char* pcOutEnd)
    {
        return vrkucoreRecordMoveTo(write(st, pcData, pcInEnd, pc, pcOutEnd), pc);
    }
};

#undef DEL_KIND_CASES

} // namespace

uint32_t vrkucdelRecordCreate(const oconvert* pconvert, vrkucdelRecord** pprec) noexcept
{
    uint32_t ulRc = vrkucoreRecordMake(pconvert, VRKUCORE_OUT_DELIMITED, pprec, _delStepOf);
    // A record with a wide step runs its own copy of the steps: the others
    // keep the code they had without it.
    vrkucdelRecord* prec = *pprec;
    for (int32_t i = 0; prec != nullptr && i < prec->iNbStep; i++)
        prec->astep[0].boRecordWide = prec->astep[0].boRecordWide || prec->astep[i].boAsciiWide;
    if (prec != nullptr && prec->astep[0].boRecordWide)
        vrkucoreRecordThreadedLearn<_delFormat<true>>(prec);
    else if (prec != nullptr)
        vrkucoreRecordThreadedLearn<_delFormat<false>>(prec);
    return ulRc;
}

int32_t vrkucdelRecordInline(const vrkucdelRecord* prec) noexcept
{
    return vrkucoreRecordInline(prec);
}

// The kinds as the threaded record takes them.
static_assert(int{K_INT2} == 2 && int{K_DATE + K_EBC} == 19 && int{K_CONST1} == 20 && K_BASE == 31 &&
              KF_NULL == 1 << 5 && KF_SEP == 2 << 5);

uint32_t vrkucdelRecordConvert(const vrkucdelRecord* prec, orow* prowIn, orow* prowOut) noexcept
{
    if (prec->astep[0].boRecordWide)
        return vrkucoreRecordThreaded<_delFormat<true>>(prec, prowIn, prowOut);
    return vrkucoreRecordThreaded<_delFormat<false>>(prec, prowIn, prowOut);
}

uint32_t vrkucdelRecordConvertSpans(const vrkucdelRecord* prec, orow* prowIn, orow* prowOut,
                                    const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut, unsigned char** ppc,
                                    const unsigned char* pcRoomEnd, int32_t* piDone) noexcept
{
    if (prec->astep[0].boRecordWide)
        return vrkucoreRecordThreadedOf<_delFormat<true>, true>(prec, prowIn, prowOut, aspan, n, iOut, ppc, pcRoomEnd,
                                                                piDone);
    return vrkucoreRecordThreadedOf<_delFormat<false>, true>(prec, prowIn, prowOut, aspan, n, iOut, ppc, pcRoomEnd,
                                                             piDone);
}

void vrkucdelRecordDestroy(vrkucdelRecord* prec) noexcept
{
    std::free(prec);
}
