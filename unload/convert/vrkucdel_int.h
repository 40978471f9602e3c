// What the DELIMITED converter files share: the column frame (separator,
// cursors), big-endian reads, the writing of a value by variant (copy, doubled
// delimiters, code-page conversion) and the names of every converter, which
// the table in vrkucdel.cpp lists.
#pragma once

#include "vrkucdel.h"

#include "oassert.h"
#include "obytes.h"
#include "orc.h"
#include "ochar.h"
#include "orow.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Value variants, from the output code's 0x0100 and 0x0200 bits.
enum : int
{
    DEL_RAW,    // copied as stored
    DEL_DD,     // copied, every delimiter byte doubled
    DEL_CONV,   // converted to the output code page
    DEL_CONVDD, // converted, then every delimiter byte doubled
    DEL_GDD,    // UTF-16 copied, every unit of the delimiter doubled
};

struct _delCol
{
    vrkucoreData* pd;
    const orowColDef* pcolIn;
    const unsigned char* pcData; // record area: 8 bytes past the buffer start
    const unsigned char* pcEnd;  // end of the input buffer
    const unsigned char* pcSlot; // the column's value or value slot
    unsigned char* pcOut;        // past the separator
    unsigned char* pcOutEnd;     // end of the output buffer
};

// Opens the current column, whose iSlot bytes lie inside the input row, and
// writes the separator. This and the close are always inline: every field
// of every row makes both.
[[gnu::always_inline]] inline _delCol _delOpen(orow* prowIn, orow* prowOut, int iSlot)
{
    _delCol c;
    c.pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    c.pd = static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    c.pcData = prowIn->pcBufferStart + 8;
    c.pcEnd = prowIn->pcBufferEnd;
    c.pcSlot = c.pcData + c.pcolIn->iOffset;
    c.pcOutEnd = prowOut->pcBufferEnd;
    OASSERT(c.pd != NULL && c.pcSlot + iSlot <= c.pcEnd && prowOut->pcCurrent < c.pcOutEnd);
    c.pcOut = vrkucorePrintSep1C(c.pd, prowOut->pcCurrent);
    return c;
}

[[nodiscard, gnu::always_inline]] inline uint32_t _delClose(orow* prowIn, orow* prowOut, unsigned char* pcEnd,
                                                            uint32_t iRc)
{
    if (iRc != 0)
        iRc = vrkucoreReport(static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData), iRc);
    prowOut->pcCurrent = pcEnd;
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return iRc;
}

// The opening or closing delimiter, when the column has them.
[[gnu::always_inline]] inline unsigned char* _delDelim(const _delCol& c, unsigned char* pc)
{
    OASSERT(pc < c.pcOutEnd || (c.pd->ulCoreFlags & VRKUCORE_F_DELIM) == 0);
    return vrkucorePrintDelim1C(c.pd, pc);
}

// Bytes the value may take at pc: the output left, less a closing delimiter.
inline int32_t _delRoom(const _delCol& c, const unsigned char* pc)
{
    ptrdiff_t l = c.pcOutEnd - pc - ((c.pd->ulCoreFlags & VRKUCORE_F_DELIM) ? 1 : 0);
    return static_cast<int32_t>(std::clamp<ptrdiff_t>(l, 0, INT32_MAX));
}

// Writes n value bytes at pc by variant V, within the room of the field; a
// value that does not fit is cut there and gives VRKUCORE_E_VALUE. Gives the
// end of what was written.
template <int V>
[[gnu::noinline]] unsigned char* _delValueAll(const _delCol& c, const unsigned char* pcValue, int32_t n,
                                              unsigned char* pc, uint32_t* piRc)
{
    if (n <= 0)
        return pc;
    vrkucoreData* pd = c.pd;
    int32_t iRoom = _delRoom(c, pc);
    if constexpr (V == DEL_RAW) {
        if (n > iRoom) {
            n = iRoom;
            *piRc = orcHigher(*piRc, VRKUCORE_E_VALUE);
        }
        vrkucoreCopyShort(pc, pcValue, static_cast<size_t>(n));
        return pc + n;
    } else if constexpr (V == DEL_DD) {
        auto ucDelim = static_cast<unsigned char>(pd->cDelim);
        unsigned char* pcLimit = pc + iRoom;
        // In a mixed code page a byte of a double-byte character may equal
        // the delimiter and is no delimiter: only whole characters are seen.
        if (const ocnvftChars* pchars = vrkucoreDelimChars(pd->usCcsidIn, ucDelim); pchars != nullptr) {
            bool boCut = false;
            pc = vrkucoreCopyDoubled(pchars, pcValue, n, ucDelim, pc, pcLimit, &boCut);
            if (boCut)
                *piRc = orcHigher(*piRc, VRKUCORE_E_VALUE);
            return pc;
        }
        int32_t i = 0;
        // Most values hold no delimiter: eight bytes a step while a word of
        // the value has none and fits the field.
        const uint64_t ullDelims = uint64_t{0x0101010101010101} * ucDelim;
        for (uint64_t ull = 0; i + 8 <= n && pcLimit - pc >= 8; i += 8, pc += 8) {
            std::memcpy(&ull, pcValue + i, 8);
            uint64_t ullX = ull ^ ullDelims;
            if (((ullX - 0x0101010101010101) & ~ullX & 0x8080808080808080) != 0)
                break;
            std::memcpy(pc, &ull, 8);
        }
        for (; i < n; i++) {
            int iTimes = pcValue[i] == ucDelim ? 2 : 1;
            if (pc + iTimes > pcLimit) {
                *piRc = orcHigher(*piRc, VRKUCORE_E_VALUE);
                break;
            }
            if (iTimes == 2)
                *pc++ = ucDelim;
            *pc++ = pcValue[i];
        }
        return pc;
    } else if constexpr (V == DEL_GDD) {
        // A graphic value keeps its own encoding: the delimiter is doubled
        // as the UTF-16 unit it is there, never as a byte inside another.
        auto ucDelim = static_cast<unsigned char>(pd->cDelim);
        unsigned char* pcLimit = pc + iRoom;
        for (int32_t i = 0; i + 1 < n; i += 2) {
            int iTimes = pcValue[i] == 0 && pcValue[i + 1] == ucDelim ? 2 : 1;
            if (pc + 2 * iTimes > pcLimit) {
                *piRc = orcHigher(*piRc, VRKUCORE_E_VALUE);
                break;
            }
            for (int t = 0; t < iTimes; t++) {
                *pc++ = pcValue[i];
                *pc++ = pcValue[i + 1];
            }
        }
        return pc;
    } else {
        if (iRoom < 1) {
            *piRc = orcHigher(*piRc, VRKUCORE_E_VALUE);
            return pc;
        }
        uint32_t iRc = 0;
        int32_t m;
        // A byte output is doubled in place behind the conversion, so the
        // conversion keeps half the room; UTF-16 output bounds itself.
        int32_t iCap = V == DEL_CONV || pd->pconvOut == nullptr ? iRoom : iRoom / 2;
        // Between byte code pages a value longer than the pivot cannot be
        // converted whole, and the shortcuts would have filled the room past
        // what the failed conversion keeps: it is refused before a byte is
        // written. ASCII bytes that convert to themselves, all of them
        // within the room, need no pivot.
        if (n > pd->iWorkChars && pd->pconvIn != nullptr && pd->pconvOut != nullptr) {
            bool boSelf = n <= std::min(pd->iWorkSize, iCap);
            for (int32_t i = 0; i < n && boSelf; i++)
                boSelf = vrkucoreByteSame(pd, pcValue[i]);
            if (!boSelf) {
                *piRc = orcHigher(*piRc, VRKUCORE_E_CONVERT);
                return pc;
            }
        }
        if constexpr (V == DEL_CONV)
            m = vrkucoreConvert(pd, n, pcValue, std::min(pd->iWorkSize, iCap), pc, &iRc);
        else {
            int32_t iDoubled = 0;
            m = iCap > 0 ? vrkucoreConvertDD(pd, n, pcValue, std::min(pd->iWorkSize, iCap), pc, &iDoubled, &iRc) : 0;
            if (iCap < 1)
                iRc = VRKUCORE_E_VALUE;
        }
        *piRc = orcHigher(*piRc, iRc);
        return pc + m;
    }
}

// _delValue: the usual value, one without delimiters that needs no
// conversion (or converts to itself, as ASCII does into most one-byte code
// pages) and fits, is copied inline; the rest goes to _delValueAll.
template <int V>
[[gnu::always_inline]] inline unsigned char* _delValue(const _delCol& c, const unsigned char* pcValue, int32_t n,
                                                       unsigned char* pc, uint32_t* piRc)
{
    if constexpr (V == DEL_DD || V == DEL_CONVDD) {
        const vrkucoreData* pd = c.pd;
        auto ucDelim = static_cast<unsigned char>(pd->cDelim);
        // A converted value keeps half the room, for its doubled delimiters.
        int32_t iRoom = _delRoom(c, pc);
        bool boFits = V == DEL_DD ? n <= iRoom : n <= std::min(pd->iWorkSize, iRoom / 2) && vrkucoreAsciiSame(pd);
        if (n > 0 && boFits && vrkucoreNoneOf<V == DEL_CONVDD, true>(pcValue, static_cast<size_t>(n), ucDelim)) {
            vrkucoreCopyShort(pc, pcValue, static_cast<size_t>(n));
            return pc + n;
        }
    }
    return _delValueAll<V>(c, pcValue, n, pc, piRc);
}

// Counts a cut: the column's first cut in this unit is reported with
// VRKU441W and the limit; every cut gives the warning result.
[[nodiscard]] uint32_t _vrkucdelCut(vrkucoreData* pucoreData, int32_t iLimit) noexcept;

// ---------------------------------------------------------------------------
// The converters, by file.

#define DEL_DECLARE(name) uint32_t _vrkucdel_##name(orow* prowIn, orow* prowOut) noexcept

// vrkucdel.cpp: numbers and the constant text.
DEL_DECLARE(Const2Delimited);
DEL_DECLARE(Smallint2Delimited);
DEL_DECLARE(SmallintN2Delimited);
DEL_DECLARE(Integer2Delimited);
DEL_DECLARE(IntegerN2Delimited);
DEL_DECLARE(Biginteger2Delimited);
DEL_DECLARE(BigintegerN2Delimited);
DEL_DECLARE(Decimal2Delimited);
DEL_DECLARE(DecimalN2Delimited);
DEL_DECLARE(Double2Delimited);
DEL_DECLARE(DoubleN2Delimited);
DEL_DECLARE(Real2Delimited);
DEL_DECLARE(RealN2Delimited);

// vrkucdel_date.cpp: dates, times and timestamps of row images and of fetched rows.
DEL_DECLARE(DateA2Delimited);
DEL_DECLARE(DateAN2Delimited);
DEL_DECLARE(DateB2Delimited);
DEL_DECLARE(DateBN2Delimited);
DEL_DECLARE(DateG2Delimited);
DEL_DECLARE(DateGN2Delimited);
DEL_DECLARE(DateH2Delimited);
DEL_DECLARE(DateHN2Delimited);
DEL_DECLARE(TimeA2Delimited);
DEL_DECLARE(TimeAN2Delimited);
DEL_DECLARE(TimeB2Delimited);
DEL_DECLARE(TimeBN2Delimited);
DEL_DECLARE(TimeC2Delimited);
DEL_DECLARE(TimeCN2Delimited);
DEL_DECLARE(TimestampA2Delimited);
DEL_DECLARE(TimestampAN2Delimited);
DEL_DECLARE(TimestampB2Delimited);
DEL_DECLARE(TimestampBN2Delimited);
DEL_DECLARE(TimestampD2Delimited);
DEL_DECLARE(TimestampDN2Delimited);
DEL_DECLARE(TimestampF2Delimited);
DEL_DECLARE(TimestampFN2Delimited);
DEL_DECLARE(DateAN2DelimitedSelectDB2);
DEL_DECLARE(DateBN2DelimitedSelectDB2);
DEL_DECLARE(DateGN2DelimitedSelectDB2);
DEL_DECLARE(DateHN2DelimitedSelectDB2);
DEL_DECLARE(TimeAN2DelimitedSelectDB2);
DEL_DECLARE(TimeBN2DelimitedSelectDB2);
DEL_DECLARE(TimeCN2DelimitedSelectDB2);
DEL_DECLARE(TimestampAN2DelimitedSelectDB2);
DEL_DECLARE(TimestampBN2DelimitedSelectDB2);
DEL_DECLARE(TimestampDN2DelimitedSelectDB2);
DEL_DECLARE(TimestampFN2DelimitedSelectDB2);

// vrkucdel_str.cpp: character, graphic and LOB values, fetched varying values, expression results.
DEL_DECLARE(Char2Delimited);
DEL_DECLARE(Char2DelimitedDD);
DEL_DECLARE(Char2DelimitedConvert);
DEL_DECLARE(Char2DelimitedConvertDD);
DEL_DECLARE(CharN2Delimited);
DEL_DECLARE(CharN2DelimitedDD);
DEL_DECLARE(CharN2DelimitedConvert);
DEL_DECLARE(CharN2DelimitedConvertDD);
DEL_DECLARE(Varchar2Delimited);
DEL_DECLARE(Varchar2DelimitedDD);
DEL_DECLARE(Varchar2DelimitedConvert);
DEL_DECLARE(Varchar2DelimitedConvertDD);
DEL_DECLARE(VarcharN2Delimited);
DEL_DECLARE(VarcharN2DelimitedDD);
DEL_DECLARE(VarcharN2DelimitedConvert);
DEL_DECLARE(VarcharN2DelimitedConvertDD);
DEL_DECLARE(Longvarchar2Delimited);
DEL_DECLARE(Longvarchar2DelimitedDD);
DEL_DECLARE(Longvarchar2DelimitedConvert);
DEL_DECLARE(Longvarchar2DelimitedConvertDD);
DEL_DECLARE(LongvarcharN2Delimited);
DEL_DECLARE(LongvarcharN2DelimitedDD);
DEL_DECLARE(LongvarcharN2DelimitedConvert);
DEL_DECLARE(LongvarcharN2DelimitedConvertDD);
DEL_DECLARE(Graphic2Delimited);
DEL_DECLARE(Graphic2DelimitedConvert);
DEL_DECLARE(GraphicN2Delimited);
DEL_DECLARE(GraphicN2DelimitedConvert);
DEL_DECLARE(Vargraphic2Delimited);
DEL_DECLARE(Vargraphic2DelimitedConvert);
DEL_DECLARE(VargraphicN2Delimited);
DEL_DECLARE(VargraphicN2DelimitedConvert);
DEL_DECLARE(Longvargraphic2Delimited);
DEL_DECLARE(Longvargraphic2DelimitedConvert);
DEL_DECLARE(LongvargraphicN2Delimited);
DEL_DECLARE(LongvargraphicN2DelimitedConvert);
DEL_DECLARE(Blob2Delimited);
DEL_DECLARE(BlobN2Delimited);
DEL_DECLARE(BlobLlsN2Delimited);
DEL_DECLARE(Clob2Delimited);
DEL_DECLARE(ClobN2Delimited);
DEL_DECLARE(ClobLlsN2Delimited);
DEL_DECLARE(Clob2DelimitedDD);
DEL_DECLARE(Clob2DelimitedConvert);
DEL_DECLARE(Clob2DelimitedConvertDD);
DEL_DECLARE(ClobN2DelimitedDD);
DEL_DECLARE(ClobN2DelimitedConvert);
DEL_DECLARE(ClobN2DelimitedConvertDD);
DEL_DECLARE(Dbclob2Delimited);
DEL_DECLARE(DbclobN2Delimited);
DEL_DECLARE(DbclobLlsN2Delimited);
DEL_DECLARE(Dbclob2DelimitedConvert);
DEL_DECLARE(DbclobN2DelimitedConvert);
DEL_DECLARE(VarcharExprN2Delimited);
DEL_DECLARE(VarcharExprN2DelimitedDD);
DEL_DECLARE(VarcharExprN2DelimitedConvert);
DEL_DECLARE(VarcharExprN2DelimitedConvertDD);
DEL_DECLARE(VargraphicExprN2Delimited);
DEL_DECLARE(VargraphicExprN2DelimitedConvert);
DEL_DECLARE(VarcharN2DelimitedSelectDB2);
DEL_DECLARE(VarcharN2DelimitedDDSelectDB2);
DEL_DECLARE(VarcharN2DelimitedConvertSelectDB2);
DEL_DECLARE(VarcharN2DelimitedConvertDDSelectDB2);
DEL_DECLARE(LongvarcharN2DelimitedSelectDB2);
DEL_DECLARE(LongvarcharN2DelimitedDDSelectDB2);
DEL_DECLARE(LongvarcharN2DelimitedConvertSelectDB2);
DEL_DECLARE(LongvarcharN2DelimitedConvertDDSelectDB2);
DEL_DECLARE(ClobN2DelimitedSelectDB2);
DEL_DECLARE(ClobN2DelimitedDDSelectDB2);
DEL_DECLARE(ClobN2DelimitedConvertSelectDB2);
DEL_DECLARE(ClobN2DelimitedConvertDDSelectDB2);
DEL_DECLARE(VargraphicN2DelimitedSelectDB2);
DEL_DECLARE(VargraphicN2DelimitedConvertSelectDB2);
DEL_DECLARE(LongvargraphicN2DelimitedSelectDB2);
DEL_DECLARE(LongvargraphicN2DelimitedConvertSelectDB2);
DEL_DECLARE(DbclobN2DelimitedSelectDB2);
DEL_DECLARE(DbclobN2DelimitedConvertSelectDB2);
DEL_DECLARE(BlobN2DelimitedSelectDB2);
DEL_DECLARE(Blob2DelimitedDD);
DEL_DECLARE(BlobN2DelimitedDD);
DEL_DECLARE(BlobN2DelimitedDDSelectDB2);

// Graphic values with the delimiter doubled in their own encoding.
DEL_DECLARE(Graphic2DelimitedDD);
DEL_DECLARE(GraphicN2DelimitedDD);
DEL_DECLARE(Graphic2DelimitedConvertDD);
DEL_DECLARE(GraphicN2DelimitedConvertDD);
DEL_DECLARE(Vargraphic2DelimitedDD);
DEL_DECLARE(VargraphicN2DelimitedDD);
DEL_DECLARE(Vargraphic2DelimitedConvertDD);
DEL_DECLARE(VargraphicN2DelimitedConvertDD);
DEL_DECLARE(Longvargraphic2DelimitedDD);
DEL_DECLARE(LongvargraphicN2DelimitedDD);
DEL_DECLARE(Longvargraphic2DelimitedConvertDD);
DEL_DECLARE(LongvargraphicN2DelimitedConvertDD);
DEL_DECLARE(Dbclob2DelimitedDD);
DEL_DECLARE(DbclobN2DelimitedDD);
DEL_DECLARE(Dbclob2DelimitedConvertDD);
DEL_DECLARE(DbclobN2DelimitedConvertDD);
DEL_DECLARE(VargraphicExprN2DelimitedDD);
DEL_DECLARE(VargraphicExprN2DelimitedConvertDD);
DEL_DECLARE(VargraphicN2DelimitedDDSelectDB2);
DEL_DECLARE(VargraphicN2DelimitedConvertDDSelectDB2);
DEL_DECLARE(LongvargraphicN2DelimitedDDSelectDB2);
DEL_DECLARE(LongvargraphicN2DelimitedConvertDDSelectDB2);
DEL_DECLARE(DbclobN2DelimitedDDSelectDB2);
DEL_DECLARE(DbclobN2DelimitedConvertDDSelectDB2);

// The null test of the input row's current column, its mark iIndOffset bytes
// past the value slot: a 4-byte big-endian indicator, negative for NULL, in a
// row fetched through SQL, else a flag byte, non-zero for NULL. 1 for NULL.
inline int _vrkucdelNullTest(const vrkucoreData* pucoreData, const orow* prowIn, int iIndOffset) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    const unsigned char* pc = prowIn->pcBufferStart + 8 + pcolIn->iOffset + iIndOffset;
    if (((pucoreData->ulKey >> 16 | pcolIn->ulType) & VRKUCORE_IN_FETCHED) != 0) {
        OASSERT(pc + 4 <= prowIn->pcBufferEnd);
        return static_cast<int32_t>(get_be32({pc, 4}, 0)) < 0 ? 1 : 0;
    }
    OASSERT(pc < prowIn->pcBufferEnd);
    return *pc != 0 ? 1 : 0;
}

// Writes the NULL form at pcOut (two delimiters under NULLDELIM, else
// nothing), stores the output position and advances both column cursors. 1.
int _vrkucdelNullForm(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut) noexcept;

// The null test, and on NULL the NULL form: 1 for NULL, else 0. The test is
// inline: every nullable field of every row makes it.
inline int _vrkucdelNull(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut,
                         int iIndOffset) noexcept
{
    return _vrkucdelNullTest(pucoreData, prowIn, iIndOffset) != 0
               ? _vrkucdelNullForm(pucoreData, prowIn, prowOut, pcOut)
               : 0;
}

// The same, with the NULL form of a LOB location specifier: the delimited
// text "dummy.0.-1/", whatever NULLDELIM says.
int _vrkucdelNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut,
                     int iIndOffset) noexcept;

// Writes a packed DECIMAL(p, s) as text: "-" for the sign nibbles B and D,
// else "+", the p - s integer digits, the first byte of charDecimal, the s
// fraction digits. Gives pcOut + p + 2.
unsigned char* _vrkucdelDecimalDel(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept;
