// What the record converters of the formats share. A record is one step per
// column, made once per unit over the unit's row converter; a step that its
// format does not write inline hands the column to the column's own
// converter, with the cursors where the row converter would have them.
#pragma once

#include "oconvert.h"
#include "orow.h"
#include "vrkucore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

// The kinds of step every format has; a format numbers its own from 2.
constexpr uint8_t VRKUCORE_STEP_CALL = 0;  // the column's converter
constexpr uint8_t VRKUCORE_STEP_CONST = 1; // a constant text, usually the line end

// A format's record: its steps, one a column, and what the frame keeps of
// them. A format's record type derives from this over its own step, which
// has at least ucKind, pfunc, iSlot and iReach, iLen and pcText for a
// constant, and iMaxOut, its longest text, and apvCode, its code in the two
// threaded runs, where the format writes records with room for all their
// steps without a check each.
template <class Step>
struct vrkucoreRecordOf
{
    int32_t iNbStep;
    int32_t iNbInline;
    int32_t iReach;  // bytes past the record data start that the inline steps read
    int32_t iMaxOut; // the longest text of the inline steps together
    Step astep[1];
};

// The record of steps over pconvert's columns, when every column has a
// converter and is of the output format ulFormat (VRKUCORE_OUT_*). Rec is a
// vrkucoreRecordOf of the format's step; stepOf(pfunc, pcolIn, pd) makes
// a column's step, which tells its kind, and for an inline kind the slot
// (iSlot) and the bytes past it (iReach) it reads. *pprec is none when the
// record is of another format or no column is written inline. 0, or
// OCONVERT_E_NO_MEMORY.
template <class Rec, class StepOf>
uint32_t vrkucoreRecordMake(const oconvert* pconvert, uint32_t ulFormat, Rec** pprec, StepOf stepOf) noexcept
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
        if (pconvert->ppfuncConvert[i] == nullptr || (prowOut->pcolDef[i].ulType & VRKUCORE_OUT_FORMAT) != ulFormat)
            return 0;
    // One step more than the columns, zeroed: of kind VRKUCORE_STEP_CALL,
    // it ends a loop over the steps that runs until one is handed over.
    auto* prec = static_cast<Rec*>(std::calloc(1, sizeof(Rec) + static_cast<size_t>(n) * sizeof(Rec::astep[0])));
    if (prec == nullptr)
        return OCONVERT_E_NO_MEMORY;
    prec->iNbStep = n;
    for (int32_t i = 0; i < n; i++) {
        prec->astep[i] = stepOf(pconvert->ppfuncConvert[i], &prowIn->pcolDef[i],
                                static_cast<vrkucoreData*>(prowOut->pcolDef[i].pData));
        const auto& st = prec->astep[i];
        if (st.ucKind != VRKUCORE_STEP_CALL && st.ucKind != VRKUCORE_STEP_CONST)
            prec->iReach = std::max(prec->iReach, st.iSlot + st.iReach);
        if (st.ucKind != VRKUCORE_STEP_CALL) {
            prec->iNbInline++;
            if constexpr (requires { st.iMaxOut; })
                prec->iMaxOut = static_cast<int32_t>(std::min<int64_t>(int64_t{prec->iMaxOut} + st.iMaxOut, INT32_MAX));
        }
    }
    // Nothing to gain over the row converter.
    if (prec->iNbInline == 0) {
        std::free(prec);
        return 0;
    }
    *pprec = prec;
    return 0;
}

// A DATE step's template, checked once as its converter checks it on the
// first row: false when it has none or a place lies outside it. Else the
// places of century, year, month and day, the template and its length, and
// the shapes written whole: 8 for YYYYMMDD, 10 for YYYY-MM-DD with any
// separators (*pullDate then holds them in place, the digits 0), else 0.
inline bool vrkucoreRecordDate(const vrkucoreData* pd, int16_t* asPos, int32_t* piLen, const unsigned char** ppcText,
                               uint8_t* pucDate, uint64_t* pullDate) noexcept
{
    int32_t iLen = pd->sTemplateLen;
    const int16_t asAt[4] = {pd->sPosCentury, pd->sPosYear, pd->sPosMonth, pd->sPosDay};
    if (pd->pcTemplate == nullptr || iLen < 2)
        return false;
    for (int i = 0; i < 4; i++) {
        if (asAt[i] < 0 || asAt[i] + 2 > iLen)
            return false;
        asPos[i] = asAt[i];
    }
    *piLen = iLen;
    *ppcText = reinterpret_cast<const unsigned char*>(pd->pcTemplate);
    auto isAt = [&asAt](int16_t c, int16_t y, int16_t m, int16_t d) {
        return asAt[0] == c && asAt[1] == y && asAt[2] == m && asAt[3] == d;
    };
    *pucDate = 0;
    *pullDate = 0;
    if (iLen == 8 && isAt(0, 2, 4, 6))
        *pucDate = 8;
    if (iLen == 10 && isAt(0, 2, 5, 8)) {
        *pucDate = 10;
        *pullDate = uint64_t{(*ppcText)[4]} << 32 | uint64_t{(*ppcText)[7]} << 56;
    }
    return true;
}

// The places in its template of a date's, time's or timestamp's first
// iPairs digit pairs, in the order of their packed bytes: century, year,
// month, day, hour, minute, second and the microseconds' three (from the
// hour on where boTime). False when it has no template or a place lies
// outside it, which its converter asserts.
inline bool vrkucoreRecordPairs(const vrkucoreData* pd, int iPairs, bool boTime, int16_t* asPos, int32_t* piLen,
                                const unsigned char** ppcText) noexcept
{
    int32_t iLen = pd->sTemplateLen;
    if (pd->pcTemplate == nullptr || iLen < 2 * iPairs)
        return false;
    const int16_t asAt[7] = {pd->sPosCentury, pd->sPosYear,   pd->sPosMonth, pd->sPosDay,
                             pd->sPosHour,    pd->sPosMinute, pd->sPosSecond};
    for (int i = 0; i < iPairs; i++) {
        int j = boTime ? i + 4 : i;
        int iPos = j < 7 ? asAt[j] : pd->sPosMicro + 2 * (j - 7);
        if (iPos < 0 || iPos + 2 > iLen)
            return false;
        asPos[i] = static_cast<int16_t>(iPos);
    }
    *piLen = iLen;
    *ppcText = reinterpret_cast<const unsigned char*>(pd->pcTemplate);
    return true;
}

// The ten bytes at pc of a date of the shape 10 of vrkucoreRecordDate:
// ullDigits, the eight digits of vrkucoreDateDigits, moved apart for the
// separators in place in ullDate; usZeros joins the bits of the last two.
[[gnu::always_inline]] inline void vrkucoreRecordDate10(unsigned char* pc, uint64_t ullDigits, uint64_t ullDate,
                                                        uint16_t usZeros = 0) noexcept
{
    uint64_t ullHead = (ullDigits & 0xFFFFFFFF) | (ullDigits & 0x0000FFFF00000000) << 8 | ullDate;
    auto usTail = static_cast<uint16_t>(ullDigits >> 48 | usZeros);
    std::memcpy(pc, &ullHead, 8);
    std::memcpy(pc + 8, &usTail, 2);
}

// Whether a nibble of w that ullMask marks (bit 0 of each nibble) is above
// 9: such a digit has no EBCDIC form of its own, and an EBCDIC record's
// value that holds one goes to the column's converter, which rewrites what
// it wrote.
[[gnu::always_inline]] inline bool vrkucoreRecordNotDigits(uint64_t w, uint64_t ullMask) noexcept
{
    return ((w >> 3) & (w >> 2 | w >> 1) & ullMask) != 0;
}

// The masks of vrkucoreRecordNotDigits for the two words of a packed
// decimal of precision p: every nibble but the sign's, and but the first
// when p is even (no digit).
inline void vrkucoreRecordDigitMasks(int p, uint64_t* aullDigit) noexcept
{
    int nb = p / 2 + 1;
    aullDigit[0] = aullDigit[1] = 0x1111111111111111;
    aullDigit[(nb - 1) / 8] &= ~(uint64_t{1} << 8 * ((nb - 1) % 8));
    if (p % 2 == 0)
        aullDigit[0] &= ~uint64_t{0x10};
}

// Whether the packed decimal of precision p at pc holds a digit above 9
// where aullDigit marks one.
[[gnu::always_inline]] inline bool vrkucoreRecordDecimalNotDigits(const unsigned char* pc, int p,
                                                                  const uint64_t* aullDigit) noexcept
{
    int nb = p / 2 + 1;
    return vrkucoreRecordNotDigits(vrkucoreLoadShort(pc, static_cast<size_t>(std::min(nb, 8))), aullDigit[0]) ||
           (nb > 8 && vrkucoreRecordNotDigits(vrkucoreLoadShort(pc + 8, static_cast<size_t>(nb - 8)), aullDigit[1]));
}

// What a DECIMAL(p, s) of precision 15 or less needs to be written by
// vrkucoreRecordPacked: the bytes of its integer digits (aullInt) and the
// text's constant part (aullText): the digit 0 in every place, but the
// point at p - s.
inline void vrkucoreRecordPackedMasks(int p, int s, unsigned char ucPoint, unsigned char ucZero, uint64_t* aullInt,
                                      uint64_t* aullText) noexcept
{
    unsigned char acInt[16] = {}, acText[16];
    std::memset(acInt, 0xFF, static_cast<size_t>(p - s));
    std::memset(acText, ucZero, sizeof acText);
    acText[p - s] = ucPoint;
    std::memcpy(aullInt, acInt, 16);
    std::memcpy(aullText, acText, 16);
}

// The digits and point of the packed DECIMAL at pcSlot, of precision p, 15
// or less (an even one with its first nibble of padding), as
// vrkucorePackedDigits writes them: the p + 1 bytes at pc, and their end.
// Its bytes are read in one word, those past the value only inside the
// record (pcInEnd). The nibbles become bytes, those after the integer digits
// move up by one for the point and the constant part joins them, in a few
// vector steps; the text leaves in two overlapping moves, without the copies
// of a text of any length.
[[gnu::always_inline]] inline unsigned char* vrkucoreRecordPacked(const unsigned char* pcSlot,
                                                                  const unsigned char* pcInEnd, int p,
                                                                  const uint64_t* aullInt, const uint64_t* aullText,
                                                                  unsigned char* __restrict pc) noexcept
{
    // The load of constant size is the usual one.
    uint64_t ullPacked = pcInEnd - pcSlot >= 8 ? vrkucoreLoadShort(pcSlot, 8)
                                               : vrkucoreLoadShort(pcSlot, static_cast<size_t>(p / 2 + 1));
    const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(ullPacked)), xMask = _mm_set1_epi8(0x0F);
    __m128i xDigits = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(x, 4), xMask), _mm_and_si128(x, xMask));
    if (p % 2 == 0)
        xDigits = _mm_srli_si128(xDigits, 1);
    const __m128i xInt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aullInt));
    __m128i xText = _mm_or_si128(_mm_and_si128(xDigits, xInt), _mm_slli_si128(_mm_andnot_si128(xInt, xDigits), 1));
    xText = _mm_or_si128(xText, _mm_loadu_si128(reinterpret_cast<const __m128i*>(aullText)));
    // The text leaves through a copy on the stack: each load lies inside its
    // one store, which hands it over without waiting.
    alignas(16) unsigned char acText[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(acText), xText);
    int n = p + 1;
    if (n > 8) {
        std::memcpy(pc, acText, 8);
        std::memcpy(pc + n - 8, acText + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(pc, acText, 4);
        std::memcpy(pc + n - 4, acText + n - 4, 4);
    } else {
        std::memcpy(pc, acText, 2);
        std::memcpy(pc + n - 2, acText + n - 2, 2);
    }
    return pc + n;
}

// The n UTF-8 bytes of a converted string value at pcValue written at pc as
// the column's converter writes them when its byte tables and the process's
// BMP table take every character: pc past them, and the characters
// substituted added to the descriptor's count, as ICU would have counted
// them. nullptr, counting nothing, where the converter takes another way: no
// BMP table, a value longer than the pivot or a conversion lost, a character
// only ICU converts, and for DD a delimiter to double. One pass: ASCII that
// converts to itself a word at a time, other characters decoded here and
// looked up in the table, which calls out only to learn an entry.
template <bool DD>
[[gnu::noinline]] unsigned char* vrkucoreRecordBmp(vrkucoreData* pd, const unsigned char* pcValue, int32_t n,
                                                   unsigned char* __restrict pc, unsigned char ucDelim) noexcept
{
    if (pd->pusBmp == nullptr || n > pd->iWorkChars || pd->boConvertLost != 0 || pd->pcWorkBuffer == nullptr)
        return nullptr;
    constexpr uint64_t ullOnes = 0x0101010101010101, ullHigh = 0x8080808080808080;
    const uint64_t ullDelims = ullOnes * ucDelim;
    const bool boAsciiSame = (pd->aullSame[0] & pd->aullSame[1]) == ~uint64_t{0};
    const uint16_t* pusByte = pd->pusByte;
    uint32_t ulSubstituted = 0;
    int32_t i = 0;
    while (i < n) {
        unsigned char c = pcValue[i];
        int32_t iChar = 1;
        uint16_t us;
        if (c < 0x80 && boAsciiSame) {
            // A word of ASCII (the last bytes read short) goes with one
            // store, and pc moves past its bytes up to the first other one
            // or delimiter: the output never passes the input, so a whole
            // word's store stays inside the value's room.
            int32_t r = std::min(n - i, 8);
            uint64_t ull = vrkucoreLoadShort(pcValue + i, static_cast<size_t>(r));
            uint64_t ullHit = ull;
            if (DD) {
                uint64_t ullX = ull ^ ullDelims;
                ullHit |= (ullX - ullOnes) & ~ullX;
            }
            ullHit &= ullHigh;
            // Bytes in memory order are the word's from its low end; the
            // lowest mark is exact.
            int32_t k = ullHit == 0 ? r : std::min(r, std::countr_zero(ullHit) / 8);
            if (r == 8)
                std::memcpy(pc, &ull, 8);
            else
                vrkucoreCopyShort(pc, pcValue + i, static_cast<size_t>(k));
            pc += k;
            i += k;
            if (k > 0)
                continue;
            us = c;
        } else if (pusByte != nullptr && pusByte[c] <= 0xFF) {
            // The byte table is asked first: into EBCDIC no byte is the same.
            us = pusByte[c];
        } else if (c >= 0x80 || !vrkucoreByteSame(pd, c)) {
            us = vrkucoreBmpChar(pd, pcValue + i, n - i, &iChar);
            if (us == OCNVFT_BMP_NONE)
                return nullptr;
            ulSubstituted += (us & OCNVFT_BMP_SUBSTITUTED) != 0 ? 1 : 0;
        } else {
            us = c;
        }
        auto uc = static_cast<unsigned char>(us);
        if (DD && uc == ucDelim)
            return nullptr;
        *pc++ = uc;
        i += iChar;
    }
    pd->ulSubstituted += ulSubstituted;
    return pc;
}

// Column i written at pc by its own converter, which sees the cursors where
// the row converter would have them: its result, and pc past what it wrote.
inline uint32_t vrkucoreRecordHandOver(oconvertFunction pfunc, orow* prowIn, orow* prowOut, int32_t i,
                                       unsigned char*& pc) noexcept
{
    prowOut->pcCurrent = pc;
    prowIn->iCurrentColumn = i;
    prowOut->iCurrentColumn = i;
    uint32_t iLast = pfunc(prowIn, prowOut);
    pc = prowOut->pcCurrent;
    return iLast;
}

// The cursors after the record's last step, as the row converter leaves them.
inline void vrkucoreRecordEnd(orow* prowIn, orow* prowOut, unsigned char* pc, int32_t iNbStep) noexcept
{
    prowOut->pcCurrent = pc;
    prowIn->iCurrentColumn = iNbStep;
    prowOut->iCurrentColumn = iNbStep;
}

// The value of a VARCHAR slot (its 16-bit place and length past pcData):
// false where it lies outside the record or is longer than its declared
// iDeclared, which the column's converter refuses.
[[gnu::always_inline]] inline bool vrkucoreRecordVarchar(const unsigned char* pcData, const unsigned char* pcInEnd,
                                                         const unsigned char* pcSlot, int32_t iDeclared,
                                                         const unsigned char** ppcValue, int32_t* pn) noexcept
{
    auto llOffset = static_cast<int64_t>(static_cast<int16_t>(get_be16({pcSlot, 2}, 0)));
    auto llLen = static_cast<int64_t>(static_cast<int16_t>(get_be16({pcSlot + 2, 2}, 0)));
    if (llOffset < 0 || llLen < 0 || llOffset + llLen > pcInEnd - pcData || llLen > iDeclared)
        return false;
    *ppcValue = pcData + llOffset;
    *pn = static_cast<int32_t>(llLen);
    return true;
}

// The four cases of a format's base kind B in the switch of its threaded
// record, whose steps carry two flags F1 and F2 (nullable, and an indicator
// or a separator): each calls FIELD, the format's field of that kind, with
// the loop's st, pcData, pcInEnd, pc and pcOutEnd.
#define VRKUCORE_KIND_CASES(FIELD, B, F1, F2) \
    case (B): return FIELD<(B)>(st, pcData, pcInEnd, pc, pcOutEnd); \
    case (B) | (F1): return FIELD<(B) | (F1)>(st, pcData, pcInEnd, pc, pcOutEnd); \
    case (B) | (F2): return FIELD<(B) | (F2)>(st, pcData, pcInEnd, pc, pcOutEnd); \
    case (B) | (F1) | (F2): return FIELD<(B) | (F1) | (F2)>(st, pcData, pcInEnd, pc, pcOutEnd)

// A constant step's text at pc: its end.
template <class Step>
[[gnu::always_inline]] inline unsigned char* vrkucoreRecordConst(const Step& st, unsigned char* __restrict pc,
                                                                 const unsigned char* pcOutEnd) noexcept
{
    OASSERT(pc + st.iLen <= pcOutEnd);
    vrkucoreCopyShort(pc, st.pcText, static_cast<size_t>(st.iLen));
    return pc + st.iLen;
}

// The field of a format whose writer gives the field's end: pc moved there,
// or false where it gave none (the column's converter writes it).
[[gnu::always_inline]] inline bool vrkucoreRecordMoveTo(unsigned char* pcEnd, unsigned char*& pc) noexcept
{
    if (pcEnd == nullptr)
        return false;
    pc = pcEnd;
    return true;
}

// A constant step's text at pc where it has room, pc moved past it; false,
// nothing written, where it has none: its converter then cuts and reports it.
template <class Step>
[[gnu::always_inline]] inline bool vrkucoreRecordConstInRoom(const Step& st, unsigned char*& pc,
                                                             const unsigned char* pcOutEnd) noexcept
{
    if (st.iLen > pcOutEnd - pc)
        return false;
    pc = vrkucoreRecordConst(st, pc, pcOutEnd);
    return true;
}

// The steps of a record from step i on, whose field starts at pc, each
// checking its own room; the cursors at the end as the row converter leaves
// them. The highest result of the converters handed to, and the loop stops
// at the first that stops the row.
template <class Fmt, class Rec>
[[gnu::always_inline]] inline uint32_t vrkucoreRecordRunFrom(const Rec* prec, orow* prowIn, orow* prowOut, int32_t i,
                                                             unsigned char* pc) noexcept
{
    const unsigned char* pcData = prowIn->pcBufferStart + 8;
    const unsigned char* pcInEnd = prowIn->pcBufferEnd;
    const unsigned char* pcOutEnd = prowOut->pcBufferEnd;
    uint32_t iRc = 0;
    int32_t iNbStep = prec->iNbStep;
    for (; i < iNbStep; i++) {
        const auto& st = prec->astep[i];
        if (Fmt::field(st, pcData, pcInEnd, pc, pcOutEnd))
            continue;
        uint32_t iLast = vrkucoreRecordHandOver(st.pfunc, prowIn, prowOut, i, pc);
        if (iLast > iRc)
            iRc = iLast;
        if (iLast >= OCONVERT_E_STOP)
            return iRc;
    }
    vrkucoreRecordEnd(prowIn, prowOut, pc, iNbStep);
    return iRc;
}

// One record through a format's steps. Fmt::field(st, pcData, pcInEnd, pc,
// pcOutEnd) writes the field of a step at pc and moves pc past it, or gives
// false when the column's converter must write it (a VRKUCORE_STEP_CALL
// step, or a value the step does not take), which then gets the column with
// the cursors where the row converter would have them. The format's steps
// are inlined into its own copy of the loop: no call per step.
template <class Fmt, class Rec>
[[gnu::always_inline]] inline uint32_t vrkucoreRecordRun(const Rec* prec, orow* prowIn, orow* prowOut) noexcept
{
    // Every slot an inline step reads lies inside the record, as every
    // converter asserts of its own.
    OASSERT(prowIn->pcBufferStart + 8 + prec->iReach <= prowIn->pcBufferEnd);
    return vrkucoreRecordRunFrom<Fmt>(prec, prowIn, prowOut, 0, prowOut->pcCurrent);
}

// One record of a format whose steps' kinds are base kinds 2 to 19 with the
// flags 0x20 and 0x40 (four rows of 32), kind 1 a constant and, where
// Fmt::boConst1, kind 20 a constant of one byte. A record with room for the
// longest text of all its inline steps (iMaxOut) runs threaded: each step's
// code jumps straight to the next one's by its kind, since a shared loop's
// jump back, count and bounds test cost more than most fields.
// Fmt::template roomy<K> writes the field of a step of kind K at pc without
// a room check and gives its end (or moves pc and gives true), or none (or
// false) where the column's converter must write it. The run
// ends at the zeroed step past the last; from a step handed over,
// vrkucoreRecordRunFrom goes on. Not inlined: a function that takes the
// address of its labels cannot be.
#define VRKUCORE_THREAD_ROW(F, CONST, CONST1) \
    &&l_stop, &&CONST, &&l_2_##F, &&l_3_##F, &&l_4_##F, &&l_5_##F, &&l_6_##F, &&l_7_##F, &&l_8_##F, &&l_9_##F, \
        &&l_10_##F, &&l_11_##F, &&l_12_##F, &&l_13_##F, &&l_14_##F, &&l_15_##F, &&l_16_##F, &&l_17_##F, &&l_18_##F, \
        &&l_19_##F, &&CONST1, &&l_stop, &&l_stop, &&l_stop, &&l_stop, &&l_stop, &&l_stop, &&l_stop, &&l_stop, \
        &&l_stop, &&l_stop, &&l_stop
#define VRKUCORE_THREAD_STEP(B, F) \
    l_##B##_##F: \
    { \
        if constexpr (boEnd) { \
            unsigned char* pcEnd = Fmt::template roomy<(B) | (F) << 5>(*pst, pcData, pcInEnd, pc, pcOutEnd); \
            if (pcEnd == nullptr) \
                goto l_stop; \
            pc = pcEnd; \
        } else if (!Fmt::template roomy<(B) | (F) << 5>(*pst, pcData, pcInEnd, pc, pcOutEnd)) { \
            goto l_stop; \
        } \
        pst++; \
        goto * pst->apvCode[AT]; \
    }
#define VRKUCORE_THREAD_STEPS(F) \
    VRKUCORE_THREAD_STEP(2, F); \
    VRKUCORE_THREAD_STEP(3, F); \
    VRKUCORE_THREAD_STEP(4, F); \
    VRKUCORE_THREAD_STEP(5, F); \
    VRKUCORE_THREAD_STEP(6, F); \
    VRKUCORE_THREAD_STEP(7, F); \
    VRKUCORE_THREAD_STEP(8, F); \
    VRKUCORE_THREAD_STEP(9, F); \
    VRKUCORE_THREAD_STEP(10, F); \
    VRKUCORE_THREAD_STEP(11, F); \
    VRKUCORE_THREAD_STEP(12, F); \
    VRKUCORE_THREAD_STEP(13, F); \
    VRKUCORE_THREAD_STEP(14, F); \
    VRKUCORE_THREAD_STEP(15, F); \
    VRKUCORE_THREAD_STEP(16, F); \
    VRKUCORE_THREAD_STEP(17, F); \
    VRKUCORE_THREAD_STEP(18, F); \
    VRKUCORE_THREAD_STEP(19, F)

// The threaded run. Without AT, over the record the rows hold, from the
// output cursor on; the cursors end as the row converter leaves them. With
// AT, over the n records of aspan one after the other from *ppc on, each
// with iOut bytes of room, while pcRoomEnd leaves that much: the rows are
// not read, and they borrow a record and its room only where a step is
// handed over or the record lacks room for its longest text, so that the
// usual record sets no cursors and a page's records cost one call. It ends
// after the last record, at one without room (0 both), or at the first
// whose result is not 0 (that result; the record written as its converters
// went, its end the output row's cursor); *piDone is the records written
// with result 0 before it, and *ppc their end.
template <class Fmt, bool AT, class Rec>
uint32_t vrkucoreRecordThreadedOf(const Rec* prec, orow* prowIn, orow* prowOut, const vrkucoreRecordSpan* aspan,
                                  int32_t n, int32_t iOut, unsigned char** ppc, const unsigned char* pcRoomEnd,
                                  int32_t* piDone, Rec* precLearn = nullptr) noexcept
{
    static const void* const apvKind[128] = {
        VRKUCORE_THREAD_ROW(0, l_const, l_const1), VRKUCORE_THREAD_ROW(1, l_stop, l_stop),
        VRKUCORE_THREAD_ROW(2, l_stop, l_stop), VRKUCORE_THREAD_ROW(3, l_stop, l_stop)};
    // Each step keeps the address of its kind's code, so that a step's jump
    // to the next needs no table; the zeroed one past the last, the record's
    // end.
    if (precLearn != nullptr) [[unlikely]] {
        for (int32_t k = 0; k < precLearn->iNbStep; k++)
            precLearn->astep[k].apvCode[AT] = apvKind[precLearn->astep[k].ucKind & 0x7F];
        precLearn->astep[precLearn->iNbStep].apvCode[AT] = &&l_end;
        return 0;
    }
    const auto* pst = prec->astep;
    unsigned char* pc = AT ? *ppc : prowOut->pcCurrent;
    // A record with iOut bytes of room has room for its longest text or not,
    // whichever record it is.
    const bool boRoomy = AT && iOut >= prec->iMaxOut;
    const auto* pstEnd = prec->astep + prec->iNbStep;
    const int32_t iReach = prec->iReach;
    const vrkucoreRecordSpan* pspan = aspan;
    const vrkucoreRecordSpan* pspanEnd = aspan + n;
    const unsigned char* pcRecord;
    const unsigned char* pcData;
    const unsigned char* pcInEnd;
    const unsigned char* pcOutEnd;
    unsigned char* pcStart;
    int32_t i;
// The next record: a run without AT has one.
l_record:
    __attribute__((unused));
    pcStart = pc;
    if constexpr (AT) {
        if (pspan == pspanEnd || pcRoomEnd - pc < iOut) {
            *piDone = static_cast<int32_t>(pspan - aspan);
            *ppc = pc;
            return 0;
        }
        pcRecord = pspan->pcRecord;
        pcInEnd = pcRecord + pspan->iLength;
        pcOutEnd = pc + iOut;
    } else {
        pcRecord = prowIn->pcBufferStart;
        pcInEnd = prowIn->pcBufferEnd;
        pcOutEnd = prowOut->pcBufferEnd;
    }
    pcData = pcRecord + 8;
    // Every slot an inline step reads lies inside the record, as every
    // converter asserts of its own.
    OASSERT(pcData + iReach <= pcInEnd);
    i = 0;
    if (AT ? boRoomy : pcOutEnd - pc >= prec->iMaxOut) {
        pst = prec->astep;
        // Each format's writer in the form its code comes out best: the
        // field's end, or pc moved and whether it was written.
        constexpr bool boEnd = std::is_pointer_v<decltype(Fmt::template roomy<2>(*pst, pcData, pcInEnd, pc, pcOutEnd))>;
        goto * pst->apvCode[AT];
        VRKUCORE_THREAD_STEPS(0);
        VRKUCORE_THREAD_STEPS(1);
        VRKUCORE_THREAD_STEPS(2);
        VRKUCORE_THREAD_STEPS(3);
    l_const:
        pc = vrkucoreRecordConst(*pst, pc, pcOutEnd);
        pst++;
        goto * pst->apvCode[AT];
    l_const1:
        // Only a format with such constants has steps of this kind.
        if constexpr (Fmt::boConst1) {
            *pc++ = pst->pcText[0];
            pst++;
            goto * pst->apvCode[AT];
        }
    l_stop:
        if (pst == pstEnd) {
            // The usual end: the code of the zeroed step past the last.
        l_end:
            if constexpr (AT) {
                pspan++;
                goto l_record;
            } else {
                vrkucoreRecordEnd(prowIn, prowOut, pc, prec->iNbStep);
                return 0;
            }
        }
        i = static_cast<int32_t>(pst - prec->astep);
    }
    if constexpr (AT) {
        // The rows as a record converted alone would have them.
        orowBorrowBuffer(prowIn, pcRecord, static_cast<size_t>(pcInEnd - pcRecord));
        orowBorrowBuffer(prowOut, pcStart, static_cast<size_t>(iOut));
        uint32_t iRc = vrkucoreRecordRunFrom<Fmt>(prec, prowIn, prowOut, i, pc);
        if (iRc != 0) {
            *piDone = static_cast<int32_t>(pspan - aspan);
            *ppc = pcStart;
            return iRc;
        }
        pc = prowOut->pcCurrent;
        pspan++;
        goto l_record;
    } else {
        return vrkucoreRecordRunFrom<Fmt>(prec, prowIn, prowOut, i, pc);
    }
}

// The threaded run over the record the rows hold, from the output cursor on.
template <class Fmt, class Rec>
uint32_t vrkucoreRecordThreaded(const Rec* prec, orow* prowIn, orow* prowOut) noexcept
{
    return vrkucoreRecordThreadedOf<Fmt, false>(prec, prowIn, prowOut, nullptr, 0, 0, nullptr, nullptr, nullptr);
}

// Sets each step's code addresses (apvCode) for the threaded runs of Fmt,
// with and without AT: the record runs by Fmt only after this, once.
template <class Fmt, class Rec>
void vrkucoreRecordThreadedLearn(Rec* prec) noexcept
{
    (void)vrkucoreRecordThreadedOf<Fmt, false>(prec, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, prec);
    (void)vrkucoreRecordThreadedOf<Fmt, true>(prec, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, prec);
}

// A format's record over pconvert's columns (vrkucoreRecordMake), its steps'
// code learned for the threaded runs of Fmt.
template <class Fmt, class Rec, class StepOf>
uint32_t vrkucoreRecordMakeThreaded(const oconvert* pconvert, uint32_t ulFormat, Rec** pprec, StepOf stepOf) noexcept
{
    uint32_t ulRc = vrkucoreRecordMake(pconvert, ulFormat, pprec, stepOf);
    if (*pprec != nullptr)
        vrkucoreRecordThreadedLearn<Fmt>(*pprec);
    return ulRc;
}

// How many of its columns a record writes inline: none without a record.
template <class Rec>
int32_t vrkucoreRecordInline(const Rec* prec) noexcept
{
    return prec != nullptr ? prec->iNbInline : 0;
}

#undef VRKUCORE_THREAD_STEPS
#undef VRKUCORE_THREAD_STEP
#undef VRKUCORE_THREAD_ROW
