// DELIMITED converters of numbers, the NULL routines, the cut of a value at a
// character boundary and the converter table. Numbers are read big-endian for
// row images and fetched rows alike and written without the locale; they are
// never delimited, so a NULL number is an empty field.
#include "vrkucdel_int.h"

#include "omsgs.h"
#include "omsgs_table.h"
#include "vrkcol.h"

#include <bit>

// Converts number columns and constants to delimited text, and supplies the NULL, decimal and
// cut-reporting helpers that converters share. A number converter opens the field, lets the NULL
// routine finish it when the value is NULL, and otherwise formats the big-endian slot into the
// output buffer, records the text and closes the field. The thin functions made by DEL_FN give the
// templates plain names, which the table at the end pairs with an input code and an output code.
// In that table 0x0800 in the input code selects the N converter and 0xD000 marks a fetched row;
// an all-zero line ends it.
OMSGS_MODULE("$UCDEL", "$UCDELD");

namespace {

// ---------------------------------------------------------------------------
// Integers

inline int64_t _delReadInt(const unsigned char* pc, int n)
{
    // Collecting in an unsigned value keeps the left shifts well defined even when the top bit is
    // set. n must lie between 1 and 8: zero would later shift by 64, which is undefined, and more
    // than 8 bytes would push the leading ones out.
    uint64_t u = 0;
    // Going byte by byte, highest first, gives the same number on hosts of either byte order and
    // asks no alignment of the slot.
    for (int i = 0; i < n; i++)
        u = u << 8 | pc[i];
    // The shift moves the top bit of the n-byte number to bit 63. For n = 2 it is 48, so the bytes
    // FF FE, collected as 0xFFFE, become 0xFFFE000000000000; for n = 8 it is 0 and the value is
    // already complete.
    int iShift = 64 - 8 * n;
    // The cast to signed has to come before the right shift, because only a signed shift copies
    // the sign bit downwards. The 0xFFFE example comes back as -2; an unsigned shift would give
    // 65534.
    return static_cast<int64_t>(u << iShift) >> iShift;
}

// N says whether the column may hold NULL and W is the slot width in bytes. Both are fixed at
// compile time, so each instantiation serves exactly one kind of integer column.
template <bool N, int W>
[[nodiscard]] uint32_t _delInteger(orow* prowIn, orow* prowOut) noexcept
{
    _delCol c = _delOpen(prowIn, prowOut, W);
    // With N false the test is short-circuited and no indicator is consulted. On a nonzero answer
    // the converter leaves without calling _delClose, because the NULL routines, as
    // _vrkucdelNullForm shows, close the field themselves; a second close here would end it twice.
    if (N && _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, W))
        return 0;
    // Twenty bytes is the longest 64-bit result, -9223372036854775808 with its sign, so one bound
    // serves the 2, 4 and 8 byte widths.
    OASSERT(c.pcOut + 20 <= c.pcOutEnd);
    // The returned pointer is one past the last character written. The text length and the start
    // of whatever follows the field both come from it.
    unsigned char* pcEnd = vrkucoreIntText(c.pcOut, _delReadInt(c.pcSlot, W));
    vrkucoreRecordText(c.pd, c.pcOut, static_cast<int32_t>(pcEnd - c.pcOut));
    return _delClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// Floating point: placed as "%.15G" (DOUBLE) and "%.6G" (REAL) place it, in
// the fewest digits that read back as the value, whatever the locale.

template <bool N, int W>
[[nodiscard]] uint32_t _delFloat(orow* prowIn, orow* prowOut) noexcept
{
    // W is 8 for DOUBLE and 4 for REAL here, and it decides both how many bytes are read and how
    // the digits are chosen.
    _delCol c = _delOpen(prowIn, prowOut, W);
    if (N && _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, W))
        return 0;
    double d;
    // Bits are reinterpreted, not converted: the REAL word 0x3F800000 is 1.0, and so is the DOUBLE
    // made of 0x3FF00000 and 0x00000000. The high word must be widened to 64 bits before it is
    // shifted by 32, since shifting a 32-bit value that far is undefined.
    if (W == 4)
        d = std::bit_cast<float>(get_be32({c.pcSlot, 4}, 0));
    else
        d = std::bit_cast<double>(uint64_t(get_be32({c.pcSlot, 4}, 0)) << 32 | get_be32({c.pcSlot + 4, 4}, 0));
    // The text is built aside because its length is known only afterwards; the room check can then
    // use the real length before a byte reaches the row buffer.
    char ac[32];
    // After widening, d no longer shows that it came from a REAL, so W == 4 is passed along. The
    // REAL nearest 0.1 is 0.100000001490116 as a double, and without the flag those extra digits
    // would count as significant.
    int32_t iLen = vrkucoreFloatText(d, W == 4, true, ac);
    OASSERT(c.pcOut + iLen <= c.pcOutEnd);
    std::memcpy(c.pcOut, ac, static_cast<size_t>(iLen));
    vrkucoreRecordText(c.pd, c.pcOut, iLen);
    return _delClose(prowIn, prowOut, c.pcOut + iLen, 0);
}

// ---------------------------------------------------------------------------
// Decimals

template <bool N>
[[nodiscard]] uint32_t _delDecimal(orow* prowIn, orow* prowOut) noexcept
{
    // The input column is looked up before the field is opened because the slot width passed to
    // _delOpen depends on the precision stored there.
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    // Precision sits in the second lowest byte of ulLength and scale in the lowest: 0x0702 gives p
    // = 7 and s = 2.
    int p = static_cast<int>(pcolIn->ulLength >> 8 & 0xFF), s = static_cast<int>(pcolIn->ulLength & 0xFF);
    // A precision of at most 31 keeps the packed value within 16 bytes, and a scale no larger than
    // the precision keeps the point inside the digits.
    OASSERT(p >= 1 && p < 32 && s <= p);
    // Two digits share a byte and the sign takes the last half byte. Precision 7 fills 4 bytes
    // exactly; precision 6 also needs 4, with one leading half byte left over.
    int nb = p / 2 + 1;
    _delCol c = _delOpen(prowIn, prowOut, nb);
    // The decimal character must be a single byte, since _vrkucdelDecimalDel takes just its first
    // byte and the room check below counts one byte for it. The test stands before the NULL exit,
    // so a wrong setting shows up on NULL rows too.
    if (c.pd->charDecimal.iSizeUsed != 1)
        oassertFail("ocharGetByteSize(&(pucoreData->charDecimal)) == 1", __FILE__, __LINE__);
    if (N && _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, nb))
        return 0;
    // Room for the sign, p digits and the point: 9 bytes for precision 7.
    OASSERT(c.pcOut + p + 2 <= c.pcOutEnd);
    unsigned char* pcEnd =
        _vrkucdelDecimalDel(c.pcSlot, c.pcOut, static_cast<int16_t>(p), static_cast<int16_t>(s), c.pd);
    vrkucoreRecordText(c.pd, c.pcOut, static_cast<int32_t>(pcEnd - c.pcOut));
    return _delClose(prowIn, prowOut, pcEnd, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared routines

int _vrkucdelNullForm(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut) noexcept
{
    // With this flag a NULL becomes two adjacent delimiters; without it nothing is written and the
    // field stays empty. No text is recorded in either case.
    if (pucoreData->ulCoreFlags & VRKUCORE_F_NULLDELIM) {
        OASSERT(pcOut + 2 <= prowOut->pcBufferEnd);
        pcOut = vrkucorePrintDelim1C(pucoreData, pcOut);
        pcOut = vrkucorePrintDelim1C(pucoreData, pcOut);
    }
    // The field is closed with no failure of its own to pass on.
    (void)_delClose(prowIn, prowOut, pcOut, 0);
    // The result is constant and nonzero, telling the calling converter that the field is finished
    // and it must return.
    return 1;
}

// Variant for columns whose NULL is written as a fixed delimited text. Unlike _vrkucdelNullForm it
// makes the NULL test itself, using the indicator offset it is given, and it writes its delimiters
// whatever VRKUCORE_F_NULLDELIM says.
int _vrkucdelNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut,
                     int iIndOffset) noexcept
{
    // Zero means the value is not NULL: nothing has been written and the field is still open for
    // the caller to convert.
    if (_vrkucdelNullTest(pucoreData, prowIn, iIndOffset) == 0)
        return 0;
    static const char acDummy[] = "dummy.0.-1/";
    // sizeof counts the terminating zero, so 12 + 1 = 13 bytes covers the 11 characters and the
    // two delimiters. The zero itself is never copied.
    OASSERT(pcOut + sizeof acDummy + 1 <= prowOut->pcBufferEnd);
    pcOut = vrkucorePrintDelim1C(pucoreData, pcOut);
    std::memcpy(pcOut, acDummy, sizeof acDummy - 1);
    // Only the text between the delimiters is recorded, which is why this comes after pcOut has
    // moved past the opening one.
    vrkucoreRecordText(pucoreData, pcOut, sizeof acDummy - 1);
    pcOut = vrkucorePrintDelim1C(pucoreData, pcOut + sizeof acDummy - 1);
    // The field is closed with no failure of its own to pass on.
    (void)_delClose(prowIn, prowOut, pcOut, 0);
    return 1;
}

// Writes the sign, then the digits with the decimal character placed by the scale, and returns the
// end of the text. The caller must have checked for sPrecision + 2 bytes of room, as no check is
// made here.
unsigned char* _vrkucdelDecimalDel(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept
{
    int p = sPrecision, nb = p / 2 + 1;
    // The sign is the low half of the last byte. For precision 5 the value 12 34 5D has nb = 3, so
    // 5D is read and its D gives a minus.
    unsigned char ucSign = pcPacked[nb - 1] & 0x0F;
    // B and D are the negative sign nibbles; A, C, E and F are positive.
    *pcOut = ucSign == 0x0B || ucSign == 0x0D ? '-' : '+';
    unsigned char ucPoint = vrkucoreFirstByte(&pucoreData->charDecimal);
    // Digits start one byte further on because the sign is always written, a plus included.
    return vrkucorePackedDigits(pcPacked, p, sScale, ucPoint, pcOut + 1);
}

// Reports a cut without shortening anything itself. The message goes out once for each pucoreData,
// while the warning code is returned on every call.
uint32_t _vrkucdelCut(vrkucoreData* pucoreData, int32_t iLimit) noexcept
{
    // The flag lives in the converter's own data, so later rows with cut values do not repeat the
    // message for as long as it stays set.
    if ((pucoreData->ulCoreFlags & VRKUCDEL_F_CUT_TOLD) == 0) {
        pucoreData->ulCoreFlags |= VRKUCDEL_F_CUT_TOLD;
        // Column number 0 stands in when no output column is attached, which avoids following a
        // null pointer just to word the message.
        omsgsFMTEDO(vrku441w, iLimit, pucoreData->pcolOut != nullptr ? pucoreData->pcolOut->iNumero : 0);
    }
    return VRKUCDEL_W_CUT;
}

// ---------------------------------------------------------------------------
// The number converters and the constant text

[[nodiscard]] uint32_t _vrkucdel_Const2Delimited(orow* prowIn, orow* prowOut) noexcept
{
    // The constant comes from the data of the output column; the input row is used only for
    // closing the field.
    const auto* pd = static_cast<const vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    OASSERT(pd != NULL);
    unsigned char* pc = prowOut->pcCurrent;
    const ochar* pchar = pd->pcharConstant;
    // A missing constant, a missing buffer and a zero length all end the same way, as an empty
    // field. The bytes are otherwise copied as they stand, with no delimiters added and no text
    // recorded.
    if (pchar != nullptr && pchar->data.pcBuffer != nullptr && pchar->iSizeUsed > 0) {
        OASSERT(pc + pchar->iSizeUsed <= prowOut->pcBufferEnd);
        std::memcpy(pc, ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
        pc += pchar->iSizeUsed;
    }
    return _delClose(prowIn, prowOut, pc, 0);
}

// The converter is taken as variable arguments because the preprocessor splits _delInteger<false,
// 2> at its comma; __VA_ARGS__ puts the two pieces back together.
#define DEL_FN(name, ...) \
    uint32_t _vrkucdel_##name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

// The width must match the slot of the column type: 2, 4 and 8 for the integers, 8 for Double and
// 4 for Real. Decimals carry no width because _delDecimal works it out from the column on each
// call.
DEL_FN(Smallint2Delimited, _delInteger<false, 2>)
DEL_FN(SmallintN2Delimited, _delInteger<true, 2>)
DEL_FN(Integer2Delimited, _delInteger<false, 4>)
DEL_FN(IntegerN2Delimited, _delInteger<true, 4>)
DEL_FN(Biginteger2Delimited, _delInteger<false, 8>)
DEL_FN(BigintegerN2Delimited, _delInteger<true, 8>)
DEL_FN(Decimal2Delimited, _delDecimal<false>)
DEL_FN(DecimalN2Delimited, _delDecimal<true>)
DEL_FN(Double2Delimited, _delFloat<false, 8>)
DEL_FN(DoubleN2Delimited, _delFloat<true, 8>)
DEL_FN(Real2Delimited, _delFloat<false, 4>)
DEL_FN(RealN2Delimited, _delFloat<true, 4>)

// ---------------------------------------------------------------------------
// The table

// A row-image pair: the plain converter for input t, the N converter for t | 0x0800.
#define DEL_PAIR(t, o, F, FN) \
    {(t), (o), _vrkucdel_##F}, \
    { \
        0x0800 | (t), (o), _vrkucdel_##FN \
    }
// A fetched pair: the same converters for 0xD000 | t and 0xD800 | t.
#define DEL_FPAIR(t, o, F, FN) \
    {0xD000 | (t), (o), _vrkucdel_##F}, \
    { \
        0xD800 | (t), (o), _vrkucdel_##FN \
    }
#define DEL_BOTH(t, o, F, FN) DEL_PAIR(t, o, F, FN), DEL_FPAIR(t, o, F, FN)
// The four character variants of one stem, plain and N.
#define DEL_CHAR4(t, Stem) \
    DEL_PAIR(t, 0xB000 | (t), Stem##2Delimited, Stem##N2Delimited), \
        DEL_PAIR(t, 0xB100 | (t), Stem##2DelimitedDD, Stem##N2DelimitedDD), \
        DEL_PAIR(t, 0xB200 | (t), Stem##2DelimitedConvert, Stem##N2DelimitedConvert), \
        DEL_PAIR(t, 0xB300 | (t), Stem##2DelimitedConvertDD, Stem##N2DelimitedConvertDD)
// Fetched: one N converter per variant for both input codes.
#define DEL_FONE(t, o, F) DEL_FPAIR(t, o, F, F)
#define DEL_FCHAR4(t, Stem) \
    DEL_FONE(t, 0xB000 | (t), Stem##N2DelimitedSelectDB2), DEL_FONE(t, 0xB100 | (t), Stem##N2DelimitedDDSelectDB2), \
        DEL_FONE(t, 0xB200 | (t), Stem##N2DelimitedConvertSelectDB2), \
        DEL_FONE(t, 0xB300 | (t), Stem##N2DelimitedConvertDDSelectDB2)
// A fetched date or time code, with and without the conversion bit.
#define DEL_FDT(t, o, F) DEL_FONE(t, o, F), DEL_FONE(t, 0x0200 | (o), F)

const oconvertTabLine aconvertTabLineDel[] = {
    // Row images.
    {0x004E, 0xB000, _vrkucdel_Const2Delimited},
    DEL_PAIR(0x01, 0xB001, Smallint2Delimited, SmallintN2Delimited),
    DEL_PAIR(0x02, 0xB002, Integer2Delimited, IntegerN2Delimited),
    DEL_PAIR(0x03, 0xB003, Decimal2Delimited, DecimalN2Delimited),
    DEL_PAIR(0x04, 0xB004, Double2Delimited, DoubleN2Delimited),
    DEL_PAIR(0x05, 0xB005, Real2Delimited, RealN2Delimited),
    DEL_PAIR(0x06, 0xB006, Biginteger2Delimited, BigintegerN2Delimited),
    DEL_CHAR4(0x07, Char),
    DEL_CHAR4(0x08, Varchar),
    DEL_CHAR4(0x09, Longvarchar),
    DEL_PAIR(0x0A, 0xB031, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB033, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB035, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB039, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB03B, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB03D, DateA2Delimited, DateAN2Delimited),
    DEL_PAIR(0x0A, 0xB032, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB034, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB036, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB03A, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB03C, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB03E, DateB2Delimited, DateBN2Delimited),
    DEL_PAIR(0x0A, 0xB037, DateG2Delimited, DateGN2Delimited),
    DEL_PAIR(0x0A, 0xB03F, DateG2Delimited, DateGN2Delimited),
    DEL_PAIR(0x0A, 0xB038, DateH2Delimited, DateHN2Delimited),
    DEL_PAIR(0x0A, 0xB040, DateH2Delimited, DateHN2Delimited),
    DEL_PAIR(0x0B, 0xB041, TimeA2Delimited, TimeAN2Delimited),
    DEL_PAIR(0x0B, 0xB044, TimeA2Delimited, TimeAN2Delimited),
    DEL_PAIR(0x0B, 0xB042, TimeB2Delimited, TimeBN2Delimited),
    DEL_PAIR(0x0B, 0xB045, TimeB2Delimited, TimeBN2Delimited),
    DEL_PAIR(0x0B, 0xB043, TimeC2Delimited, TimeCN2Delimited),
    DEL_PAIR(0x0C, 0xB046, TimestampA2Delimited, TimestampAN2Delimited),
    DEL_PAIR(0x0C, 0xB048, TimestampA2Delimited, TimestampAN2Delimited),
    DEL_PAIR(0x0C, 0xB047, TimestampB2Delimited, TimestampBN2Delimited),
    DEL_PAIR(0x0C, 0xB04A, TimestampB2Delimited, TimestampBN2Delimited),
    DEL_PAIR(0x0C, 0xB049, TimestampD2Delimited, TimestampDN2Delimited),
    DEL_PAIR(0x0C, 0xB04B, TimestampF2Delimited, TimestampFN2Delimited),
    DEL_PAIR(0x0D, 0xB00D, Graphic2Delimited, GraphicN2Delimited),
    DEL_PAIR(0x0D, 0xB20D, Graphic2DelimitedConvert, GraphicN2DelimitedConvert),
    DEL_PAIR(0x0E, 0xB00E, Vargraphic2Delimited, VargraphicN2Delimited),
    DEL_PAIR(0x0E, 0xB20E, Vargraphic2DelimitedConvert, VargraphicN2DelimitedConvert),
    DEL_PAIR(0x0F, 0xB00F, Longvargraphic2Delimited, LongvargraphicN2Delimited),
    DEL_PAIR(0x0F, 0xB20F, Longvargraphic2DelimitedConvert, LongvargraphicN2DelimitedConvert),
    DEL_PAIR(0x0D, 0xB10D, Graphic2DelimitedDD, GraphicN2DelimitedDD),
    DEL_PAIR(0x0D, 0xB30D, Graphic2DelimitedConvertDD, GraphicN2DelimitedConvertDD),
    DEL_PAIR(0x0E, 0xB10E, Vargraphic2DelimitedDD, VargraphicN2DelimitedDD),
    DEL_PAIR(0x0E, 0xB30E, Vargraphic2DelimitedConvertDD, VargraphicN2DelimitedConvertDD),
    DEL_PAIR(0x0F, 0xB10F, Longvargraphic2DelimitedDD, LongvargraphicN2DelimitedDD),
    DEL_PAIR(0x0F, 0xB30F, Longvargraphic2DelimitedConvertDD, LongvargraphicN2DelimitedConvertDD),
    DEL_PAIR(0x10, 0xB010, Blob2Delimited, BlobN2Delimited),
    DEL_PAIR(0x10, 0xB110, Blob2DelimitedDD, BlobN2DelimitedDD),
    DEL_PAIR(0x10, 0xB410, Blob2Delimited, BlobN2Delimited),
    DEL_PAIR(0x10, 0xB510, Blob2Delimited, BlobLlsN2Delimited),
    DEL_CHAR4(0x11, Clob),
    DEL_PAIR(0x11, 0xB411, Clob2Delimited, ClobN2Delimited),
    DEL_PAIR(0x11, 0xB511, Clob2Delimited, ClobLlsN2Delimited),
    DEL_PAIR(0x11, 0xB611, Clob2Delimited, ClobN2Delimited),
    DEL_PAIR(0x11, 0xB711, Clob2Delimited, ClobLlsN2Delimited),
    DEL_PAIR(0x12, 0xB012, Dbclob2Delimited, DbclobN2Delimited),
    DEL_PAIR(0x12, 0xB212, Dbclob2DelimitedConvert, DbclobN2DelimitedConvert),
    DEL_PAIR(0x12, 0xB112, Dbclob2DelimitedDD, DbclobN2DelimitedDD),
    DEL_PAIR(0x12, 0xB312, Dbclob2DelimitedConvertDD, DbclobN2DelimitedConvertDD),
    DEL_PAIR(0x12, 0xB412, Dbclob2Delimited, DbclobN2Delimited),
    DEL_PAIR(0x12, 0xB512, Dbclob2Delimited, DbclobLlsN2Delimited),
    DEL_PAIR(0x12, 0xB612, Dbclob2Delimited, DbclobN2Delimited),
    DEL_PAIR(0x12, 0xB712, Dbclob2Delimited, DbclobLlsN2Delimited),
    DEL_PAIR(0x20, 0xB020, VarcharExprN2Delimited, VarcharExprN2Delimited),
    DEL_PAIR(0x20, 0xB120, VarcharExprN2DelimitedDD, VarcharExprN2DelimitedDD),
    DEL_PAIR(0x20, 0xB220, VarcharExprN2DelimitedConvert, VarcharExprN2DelimitedConvert),
    DEL_PAIR(0x20, 0xB320, VarcharExprN2DelimitedConvertDD, VarcharExprN2DelimitedConvertDD),
    DEL_PAIR(0x21, 0xB021, VargraphicExprN2Delimited, VargraphicExprN2Delimited),
    DEL_PAIR(0x21, 0xB221, VargraphicExprN2DelimitedConvert, VargraphicExprN2DelimitedConvert),
    DEL_PAIR(0x21, 0xB121, VargraphicExprN2DelimitedDD, VargraphicExprN2DelimitedDD),
    DEL_PAIR(0x21, 0xB321, VargraphicExprN2DelimitedConvertDD, VargraphicExprN2DelimitedConvertDD),
    {0x0030, 0xB030, vrkucoreCsteExpr},
    // A constant prepared with its delimiters doubled keeps the variant bit.
    {0x0030, 0xB130, vrkucoreCsteExpr},

    // Rows fetched through SQL.
    {0xD04E, 0xB000, _vrkucdel_Const2Delimited},
    DEL_FPAIR(0x01, 0xB001, Smallint2Delimited, SmallintN2Delimited),
    DEL_FPAIR(0x02, 0xB002, Integer2Delimited, IntegerN2Delimited),
    DEL_FPAIR(0x03, 0xB003, Decimal2Delimited, DecimalN2Delimited),
    DEL_FPAIR(0x04, 0xB004, Double2Delimited, DoubleN2Delimited),
    DEL_FPAIR(0x05, 0xB005, Real2Delimited, RealN2Delimited),
    DEL_FPAIR(0x06, 0xB006, Biginteger2Delimited, BigintegerN2Delimited),
    DEL_FPAIR(0x07, 0xB007, Char2Delimited, CharN2Delimited),
    DEL_FPAIR(0x07, 0xB107, Char2DelimitedDD, CharN2DelimitedDD),
    DEL_FPAIR(0x07, 0xB207, Char2DelimitedConvert, CharN2DelimitedConvert),
    DEL_FPAIR(0x07, 0xB307, Char2DelimitedConvertDD, CharN2DelimitedConvertDD),
    DEL_FCHAR4(0x08, Varchar),
    DEL_FCHAR4(0x09, Longvarchar),
    DEL_FDT(0x0A, 0xB031, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB033, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB035, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB039, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03B, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03D, DateAN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB032, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB034, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB036, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03A, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03C, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03E, DateBN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB037, DateGN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB03F, DateGN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB038, DateHN2DelimitedSelectDB2),
    DEL_FDT(0x0A, 0xB040, DateHN2DelimitedSelectDB2),
    DEL_FDT(0x0B, 0xB041, TimeAN2DelimitedSelectDB2),
    DEL_FDT(0x0B, 0xB044, TimeAN2DelimitedSelectDB2),
    DEL_FDT(0x0B, 0xB042, TimeBN2DelimitedSelectDB2),
    DEL_FDT(0x0B, 0xB045, TimeBN2DelimitedSelectDB2),
    DEL_FDT(0x0B, 0xB043, TimeCN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB046, TimestampAN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB048, TimestampAN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB047, TimestampBN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB04A, TimestampBN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB049, TimestampDN2DelimitedSelectDB2),
    DEL_FDT(0x0C, 0xB04B, TimestampFN2DelimitedSelectDB2),
    DEL_FPAIR(0x0D, 0xB00D, Graphic2Delimited, GraphicN2Delimited),
    DEL_FPAIR(0x0D, 0xB20D, Graphic2DelimitedConvert, GraphicN2DelimitedConvert),
    DEL_FONE(0x0E, 0xB00E, VargraphicN2DelimitedSelectDB2),
    DEL_FONE(0x0E, 0xB20E, VargraphicN2DelimitedConvertSelectDB2),
    DEL_FONE(0x0F, 0xB00F, LongvargraphicN2DelimitedSelectDB2),
    DEL_FONE(0x0F, 0xB20F, LongvargraphicN2DelimitedConvertSelectDB2),
    DEL_FPAIR(0x0D, 0xB10D, Graphic2DelimitedDD, GraphicN2DelimitedDD),
    DEL_FPAIR(0x0D, 0xB30D, Graphic2DelimitedConvertDD, GraphicN2DelimitedConvertDD),
    DEL_FONE(0x0E, 0xB10E, VargraphicN2DelimitedDDSelectDB2),
    DEL_FONE(0x0E, 0xB30E, VargraphicN2DelimitedConvertDDSelectDB2),
    DEL_FONE(0x0F, 0xB10F, LongvargraphicN2DelimitedDDSelectDB2),
    DEL_FONE(0x0F, 0xB30F, LongvargraphicN2DelimitedConvertDDSelectDB2),
    DEL_FONE(0x10, 0xB010, BlobN2DelimitedSelectDB2),
    DEL_FONE(0x10, 0xB110, BlobN2DelimitedDDSelectDB2),
    DEL_FONE(0x10, 0xB410, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x10, 0xB510, VarcharN2DelimitedSelectDB2),
    DEL_FCHAR4(0x11, Clob),
    DEL_FONE(0x11, 0xB411, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x11, 0xB511, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x11, 0xB611, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x11, 0xB711, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x12, 0xB012, DbclobN2DelimitedSelectDB2),
    DEL_FPAIR(0x12, 0xB212, ClobN2DelimitedConvertSelectDB2, DbclobN2DelimitedConvertSelectDB2),
    DEL_FONE(0x12, 0xB112, DbclobN2DelimitedDDSelectDB2),
    DEL_FONE(0x12, 0xB312, DbclobN2DelimitedConvertDDSelectDB2),
    DEL_FONE(0x12, 0xB412, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x12, 0xB512, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x12, 0xB612, VarcharN2DelimitedSelectDB2),
    DEL_FONE(0x12, 0xB712, VarcharN2DelimitedSelectDB2),
    {0, 0, nullptr},
};
