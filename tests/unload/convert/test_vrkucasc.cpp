// ASC converters of numbers and strings: field bytes, widths, null indicators
// and their places, padding, code-page conversion through ICU, and failures
// that reach the converter's result.
#include "oconvert.h"
#include "ucore_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Rows are built by hand, byte by byte, with numbers most significant byte first: {0, 0, 0, 42} is
// the INTEGER 42 and {0xFF, 0xF6} would be the SMALLINT -10.
typedef std::vector<uint8_t> Bytes;

// The iterator range takes the length from the string, so zero bytes inside a value survive:
// std::string(6, '\0') becomes six bytes. Each char converts modulo 256, so '\xC3' becomes 0xC3
// whether or not char is signed.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A value followed by its null mark: a flag byte, or a 4-byte indicator for
// rows fetched through SQL.
Bytes withMark(Bytes value, int iMark, bool boFetched)
{
    // The cast to unsigned comes before the shift, so a negative mark spreads as its two's
    // complement bytes: -1 is appended as FF FF FF FF and 9 as 00 00 00 09. The flag form appends
    // one byte, so the value's own bytes keep their offsets in both layouts.
    if (boFetched)
        for (int i = 3; i >= 0; i--)
            value.push_back(static_cast<uint8_t>(static_cast<uint32_t>(iMark) >> (8 * i)));
    else
        value.push_back(static_cast<uint8_t>(iMark));
    return value;
}

// Runs each integer type once as text and once with the 0x0200 variant, which passes the stored
// bytes through. Text is left-aligned in a field as wide as the type's lowest value: 6 bytes for
// "-32768", 11 for "-2147483648", 20 for "-9223372036854775808".
TEST(AscNumbers, IntegersAsTextAndBinary)
{
    struct Case
    {
        uint16_t usType; // input and output low byte
        uint16_t usVariant;
        // The column's stored bytes without a null mark, since the input codes here lack the
        // 0x0800 bit that the nullable cases of later tests carry.
        Bytes value;
        std::string sExpected;
    };
    // The lowest value of each type fills its field with no blank left, so it would show a width
    // that is one byte short. The highest has one digit position free for the missing sign, and
    // the small values show that blanks follow the digits.
    const Case cases[] = {
        {0x01, 0, {0x00, 0x00}, "0     "},
        {0x01, 0, {0xFF, 0xFF}, "-1    "},
        {0x01, 0, {0x7F, 0xFF}, "32767 "},
        {0x01, 0, {0x80, 0x00}, "-32768"},
        {0x02, 0, {0x80, 0, 0, 0}, "-2147483648"},
        {0x02, 0, {0x7F, 0xFF, 0xFF, 0xFF}, "2147483647 "},
        {0x02, 0, {0, 0, 0, 7}, "7          "},
        {0x06, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808"},
        {0x06, 0, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "9223372036854775807 "},
        {0x06, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF6}, "-10                 "},
        {0x01, 0x0200, {0xFF, 0xFE}, ucoreBytes({0xFF, 0xFE})},
        {0x02, 0x0200, {0, 0, 0, 1}, ucoreBytes({0, 0, 0, 1})},
        {0x06, 0x0200, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::string(8, '\xFF')},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        // The output code is built from the input type: 0x02 with variant 0x0200 gives 0xC000 |
        // 0x0200 | 0x02 = 0xC202. A case therefore names its type once and can't pair two
        // different types.
        UcoreField f = ucoreRun(c.usType, 0xC000 | c.usVariant | c.usType, 0, c.value, pd.get());
        // The expected text is also streamed as the message, because a case has no name of its own
        // to tell which one failed.
        EXPECT_EQ(f.sField, c.sExpected) << c.sExpected;
        EXPECT_EQ(f.iRc, 0);
    }
}

// Floating-point text is right-aligned in 24 bytes for REAL and DOUBLE alike, unlike the integers,
// which are left-aligned. With the 0x0200 variant the field is the 4 or 8 stored bytes.
TEST(AscNumbers, FloatsInScientificTextOrStoredBytes)
{
    struct Case
    {
        uint16_t usType;
        uint16_t usVariant;
        Bytes value;
        std::string sExpected;
    };
    // The width of 24 is used up by "-2.2250738585072014E-308": sign, digit, point, 16 digits and
    // a five-byte exponent. Shorter texts get their blanks in front, so "-1.5E+00" stands after 16
    // of them. The digits are the shortest that name the value in its own type, hence "5E-324" for
    // the smallest DOUBLE above zero and no digits of a widened REAL.
    const Case cases[] = {
        {0x05, 0, {0, 0, 0, 0}, "                   0E+00"},
        {0x05, 0, {0xBF, 0xC0, 0, 0}, "                -1.5E+00"},
        {0x05, 0, {0x7F, 0x7F, 0xFF, 0xFF}, "           3.4028235E+38"},
        {0x05, 0, {0x3D, 0xCC, 0xCC, 0xCD}, "                   1E-01"}, // the REAL nearest 0.1, as a REAL
        {0x05, 0, {0x4B, 0x80, 0, 0}, "           1.6777216E+07"},
        {0x04, 0, {0xBF, 0xF8, 0, 0, 0, 0, 0, 0}, "                -1.5E+00"},
        {0x04, 0, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, " 1.7976931348623157E+308"},
        {0x04, 0, {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1.7976931348623157E+308"},
        {0x04, 0, {0x80, 0x10, 0, 0, 0, 0, 0, 0}, "-2.2250738585072014E-308"},
        {0x04, 0, {0, 0, 0, 0, 0, 0, 0, 1}, "                  5E-324"},
        {0x05, 0x0200, {0xBF, 0xC0, 0, 0}, ucoreBytes({0xBF, 0xC0, 0, 0})},
        {0x04, 0x0200, {0xBF, 0xF8, 0, 0, 0, 0, 0, 0}, ucoreBytes({0xBF, 0xF8, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        // Numbers stay in the C form whatever the decimal point option says.
        ucoreSetText(&pd->charDecimal, ",");
        EXPECT_EQ(ucoreRun(c.usType, 0xC000 | c.usVariant | c.usType, 0, c.value, pd.get()).sField, c.sExpected);
    }
}

// A record converted to EBCDIC carries its numbers, signs, points and the
// blanks of their fields in EBCDIC; binary and packed forms stay as they are.
TEST(AscNumbers, EbcdicRecordWritesEbcdicText)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes value;
        std::string sExpected;
    };
    // DECIMAL(3,1) shows the mapping: the packed bytes 12 3D are -12.3, written as 60 (minus), F1,
    // F2, 4B (point), F3. The last case is a SMALLINT whose third data byte is the null flag 1, so
    // the field is one indicator byte followed by six blanks of 0x40.
    const Case cases[] = {
        {"SMALLINT", 0x01, 0xC001, 0, {0xFF, 0xFF}, ucoreBytes({0x60, 0xF1, 0x40, 0x40, 0x40, 0x40})},
        {"SMALLINT binary", 0x01, 0xC201, 0, {0xFF, 0xFE}, ucoreBytes({0xFF, 0xFE})},
        {"DECIMAL", 0x03, 0xC003, 3 << 8 | 1, {0x12, 0x3D}, ucoreBytes({0x60, 0xF1, 0xF2, 0x4B, 0xF3})},
        {"DECIMAL packed", 0x03, 0xC403, 3 << 8 | 1, {0x12, 0x3D}, ucoreBytes({0x12, 0x3D})},
        {"REAL",
         0x05,
         0xC005,
         0,
         {0xBF, 0xC0, 0, 0},
         std::string(16, '\x40') + ucoreBytes({0x60, 0xF1, 0x4B, 0xF5, 0xC5, 0x4E, 0xF0, 0xF0})},
        {"NULL SMALLINT without default",
         0x0801,
         0xC801,
         0,
         {0, 0, 1},
         ucoreBytes({0x4F, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The 0x0800 bit of the input code marks a nullable column, and here that case alone gets
        // indicator texts. They are handed over as EBCDIC bytes already, 0x4F being the NULL text,
        // and must come out unchanged.
        UcoreData pd = (c.usIn & 0x0800) != 0 ? ucoreAsc("\x40", "\x4F") : ucoreAsc();
        pd->ulCoreFlags |= VRKUCORE_F_EBCDIC;
        EXPECT_EQ(ucoreRun(c.usIn, c.usOut, c.ulLength, c.value, pd.get()).sField, c.sExpected);
    }
}

// A DECIMAL text field is precision + 2 bytes wide: one for the sign, one for each digit and one
// for the point. Leading zeros are kept and the point is written even at scale 0, so the width
// depends on the column and not on the value.
TEST(AscNumbers, DecimalsWithEveryDigitAndSignNibble)
{
    struct Case
    {
        int iPrecision, iScale;
        // Two digits a byte, with the sign in the low nibble of the last one, which makes
        // precision / 2 + 1 bytes. An even precision leaves the first nibble without a digit of
        // the value.
        Bytes packed;
        const char* pzcPoint;
        // Text for a positive sign: a blank in its place still takes its byte, so " 123.45" is as
        // wide as "+123.45". Negative values keep "-".
        const char* pzcPlus;
        std::string sExpected;
    };
    // For DECIMAL(4,0) the bytes 00 04 2C hold the nibbles 0 0 0 4 2 and the sign C; the first
    // nibble is only filler, which leaves "+0042.". DECIMAL(3,3) has no digit before the point and
    // gives "+.123". The 31-digit case takes 16 packed bytes and a field of 33.
    const Case cases[] = {
        {5, 2, {0x12, 0x34, 0x5C}, ".", "+", "+123.45"},
        {5, 2, {0x12, 0x34, 0x5C}, ".", " ", " 123.45"},
        {5, 2, {0x12, 0x34, 0x5C}, ",", "+", "+123,45"},
        {5, 2, {0x00, 0x00, 0x5D}, ".", "+", "-000.05"},
        {4, 0, {0x00, 0x04, 0x2C}, ".", "+", "+0042."},
        {3, 3, {0x12, 0x3C}, ".", "+", "+.123"},
        {4, 2, {0x01, 0x23, 0x4C}, ".", "+", "+12.34"},
        {1, 0, {0x9D}, ".", "+", "-9."},
        {31,
         5,
         {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1F},
         ".",
         "+",
         "+12345678901234567890123456.78901"},
        // B and D are negative, A, C, E and F positive.
        {2, 1, {0x01, 0x2A}, ".", "+", "+1.2"},
        {2, 1, {0x01, 0x2B}, ".", "+", "-1.2"},
        {2, 1, {0x01, 0x2C}, ".", "+", "+1.2"},
        {2, 1, {0x01, 0x2D}, ".", "+", "-1.2"},
        {2, 1, {0x01, 0x2E}, ".", "+", "+1.2"},
        {2, 1, {0x01, 0x2F}, ".", "+", "+1.2"},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        ucoreSetText(&pd->charDecimal, c.pzcPoint);
        ucoreSetText(&pd->charSignPlus, c.pzcPlus);
        // Precision goes into the high byte and scale into the low byte of the column length:
        // DECIMAL(5,2) is 0x0502. The reader of the packed value needs both, as the bytes carry
        // neither.
        uint32_t ulLength = static_cast<uint32_t>(c.iPrecision << 8 | c.iScale);
        EXPECT_EQ(ucoreRun(0x03, 0xC003, ulLength, c.packed, pd.get()).sField, c.sExpected);
        // Packed: the stored bytes, sign nibble as it is.
        std::string sPacked(c.packed.begin(), c.packed.end());
        // The same descriptor serves the packed run too: its point and plus texts must leave no
        // trace in the field, so a value with sign nibble A or F keeps that nibble.
        EXPECT_EQ(ucoreRun(0x03, 0xC403, ulLength, c.packed, pd.get()).sField, sPacked);
    }
}

// The packed digits written inline by the record converter, which
// ucoreRun compares with the column's converter: every precision up to two
// past the inline text's limit, every scale, digits of every nibble (A to F
// too), every sign nibble, the value the last bytes of the record and
// followed by others.
TEST(AscNumbers, PackedDecimalsInlineAsTheirConverterWritesThem)
{
    // One descriptor serves all the packed cases, so its plus text is set once, before the loop,
    // to the "+" that the expected texts contain.
    UcoreData pd = ucoreAsc();
    ucoreSetText(&pd->charSignPlus, "+");
    forEachPackedCase([&](const PackedCase& c) {
        UcoreField r = ucoreRun(0x03, 0xC003, c.ulLength, c.data, pd.get());
        // Without this check the test could pass with the ordinary converter having written the
        // field, since both are expected to give the same text.
        EXPECT_EQ(r.iInline, 1);
        EXPECT_EQ(r.sField, c.sText);
    });
}

// A DECIMAL field counts exactly one byte for the point in its width of precision + 2, so a point
// text of two bytes must stop the program rather than shift the digits after it.
TEST(AscNumbers, DecimalPointOfOtherThanOneByteIsAnInvariant)
{
    UcoreData pd = ucoreAsc();
    ucoreSetText(&pd->charDecimal, "..");
    // EXPECT_DEATH runs the conversion in a child process and matches the pattern against what the
    // child writes to stderr. The pattern is the text of the asserted condition with its
    // parentheses escaped, so renaming anything in that condition, or building without assertions,
    // changes the outcome here.
    EXPECT_DEATH(ucoreRun(0x03, 0xC003, 5 << 8 | 2, {0x12, 0x34, 0x5C}, pd.get()),
                 "ocharGetByteSize\\(&\\(pucoreData->charDecimal\\)\\) == 1");
}

// NULL values and indicators of the number converters, for rows decoded from
// pages (flag byte) and fetched through SQL (4-byte indicator).
TEST(AscNumbers, NullIndicatorsAndNullValues)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes value;
        // Read by the layout of the case: a page flag is NULL when it is not 0, as the case with 2
        // shows, while a fetched indicator is NULL when negative, so 9 there is still a value.
        int iMark;
        const char* pzcNotNull; // none: no indicator texts
        int iAfter;             // value width when the indicator follows the value
        // The default is given in the column's stored form, not as text: {0, 12} is the SMALLINT
        // 12 and comes out as "12    ". An empty string means that no default is set.
        std::string sDefault;   // the NULL default, when set
        std::string sExpected;
    };
    const std::string sZero4(4, '\0');
    // A NULL text field is the indicator plus blanks for the whole value width: one byte and six
    // for SMALLINT. Without an indicator, a NULL takes the default, or zero when there is none,
    // while a NULL in binary form is zero bytes even with a default set. Packed DECIMAL differs by
    // indicator: with one, a NULL is three zero bytes; without one, it is the packed zero 00 00
    // 0C, which still reads as a number.
    const Case cases[] = {
        {"smallint NULL, indicator first", 0x0801, 0xC801, 0, {0, 5}, 1, "N", 0, "", "?      "},
        {"smallint NULL, indicator after", 0x0801, 0xC801, 0, {0, 5}, 1, "N", 6, "", "      ?"},
        {"smallint value, indicator first", 0x0801, 0xC801, 0, {0, 5}, 0, "N", 0, "", "N5     "},
        {"integer NULL", 0x0802, 0xC802, 0, {0, 0, 0, 5}, 1, "N", 0, "", "?           "},
        {"integer NULL binary", 0x0802, 0xCA02, 0, {0, 0, 0, 5}, 1, "N", 0, "", "?" + sZero4},
        {"fetched -1 is NULL", 0xD802, 0xC802, 0, {0, 0, 0, 5}, -1, "N", 0, "", "?           "},
        {"fetched 0 is a value", 0xD802, 0xC802, 0, {0, 0, 0, 5}, 0, "N", 0, "", "N5          "},
        {"fetched positive is a value", 0xD802, 0xC802, 0, {0, 0, 0, 5}, 9, "N", 0, "", "N5          "},
        {"flag byte other than 1 is NULL", 0x0802, 0xC802, 0, {0, 0, 0, 5}, 2, "N", 0, "", "?           "},
        {"no indicator, default 0", 0x0801, 0xC001, 0, {0, 5}, 1, nullptr, 0, std::string(2, '\0'), "0     "},
        {"no indicator, default 12", 0x0801, 0xC001, 0, {0, 5}, 1, nullptr, 0, ucoreBytes({0, 12}), "12    "},
        {"no indicator binary ignores default",
         0x0801,
         0xC201,
         0,
         {0, 5},
         1,
         nullptr,
         0,
         ucoreBytes({0, 12}),
         std::string(2, '\0')},
        {"no indicator, value", 0x0801, 0xC001, 0, {0, 5}, 0, nullptr, 0, ucoreBytes({0, 12}), "5     "},
        {"force on not nullable", 0x0002, 0xC802, 0, {0, 0, 0, 5}, 0, "N", 0, "", "N5          "},
        {"real NULL after", 0x0805, 0xC805, 0, {0, 0, 0, 0}, 1, "N", 24, "", std::string(24, ' ') + "?"},
        {"real NULL after binary", 0x0805, 0xCA05, 0, {0, 0, 0, 0}, 1, "N", 4, "", sZero4 + "?"},
        {"double NULL default zero", 0x0804, 0xC004, 0, Bytes(8, 0), 1, nullptr, 0, std::string(8, '\0'),
         "                   0E+00"},
        {"double NULL binary", 0x0804, 0xC204, 0, Bytes(8, 1), 1, nullptr, 0, std::string(8, '\1'),
         std::string(8, '\0')},
        {"decimal NULL indicator", 0x0803, 0xC803, 5 << 8 | 2, {1, 2, 0x3C}, 1, "N", 0, "", "?       "},
        {"decimal NULL packed", 0x0803, 0xCC03, 5 << 8 | 2, {1, 2, 0x3C}, 1, "N", 0, "", "?" + std::string(3, '\0')},
        {"decimal NULL packed no indicator",
         0x0803,
         0xC403,
         5 << 8 | 2,
         {1, 2, 0x3C},
         1,
         nullptr,
         0,
         "",
         ucoreBytes({0, 0, 0x0C})},
        {"decimal NULL default",
         0x0803,
         0xC003,
         5 << 8 | 2,
         {1, 2, 0x3C},
         1,
         nullptr,
         0,
         ucoreBytes({0, 0, 0x0C}),
         "+000.00"},
        {"decimal NULL no default", 0x0803, 0xC003, 5 << 8 | 2, {1, 2, 0x3C}, 1, nullptr, 0, "", "+000.00"},
        {"decimal value after", 0x0803, 0xC803, 5 << 8 | 2, {1, 2, 0x3C}, 0, "N", 7, "", "+010.23N"},
    };
    for (const Case& c : cases) {
        // The 0xD000 bits of an input code mark a row fetched through SQL: 0xD802 has them and
        // 0x0802 does not. The nullable bit 0x0800 lies outside this mask and does not disturb the
        // test.
        bool boFetchedCase = (c.usIn & 0xD000) != 0;
        for (bool boFetchedLayout : {false, true}) {
            // Page rows and fetched rows meet the same number converters; a
            // page case runs again with the fetched layout and its indicator.
            if (boFetchedCase && !boFetchedLayout)
                continue;
            // Built anew for each layout, so the second run can't profit from anything the first
            // left in the descriptor.
            UcoreData pd = ucoreAsc(c.pzcNotNull, "?", c.iAfter);
            if (!c.sDefault.empty())
                pd->pcharNullDefault = ucoreText(c.sDefault, 65535);
            // Adding the bits turns a page code into its fetched form, 0x0802 into 0xD802, while
            // the output code and the expected field stay the same.
            uint16_t usIn = boFetchedLayout ? (c.usIn | 0xD000) : c.usIn;
            // A page flag can't be reused as a fetched indicator, because a positive indicator
            // means a value. Flags 1 and 2 therefore become -1 and 0 stays 0. Cases written for
            // the fetched layout keep their mark, so the 9 reaches the converter as it is.
            int iMark = boFetchedCase || !boFetchedLayout ? c.iMark : (c.iMark != 0 ? -1 : 0);
            Bytes row = withMark(c.value, iMark, boFetchedLayout);
            UcoreField f = ucoreRun(usIn, c.usOut, c.ulLength, row, pd.get());
            EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat << (boFetchedLayout ? " (fetched)" : "");
        }
    }
}

// NULL and not-NULL texts of different lengths: the indicator area takes the
// longer, the shorter is padded, and the value keeps one place.
TEST(AscNumbers, IndicatorAreaTakesTheLongerText)
{
    struct Case
    {
        const char* pzcNotNull;
        const char* pzcNull;
        // Where the indicator starts when it follows the value, 11 being the width of an INTEGER
        // field; 0 puts the indicator first.
        int iAfter;
        int iMark;
        std::string sExpected;
    };
    // With "N" and "NULL" the area is four bytes, so a value row reads "N", three blanks, then
    // "42" in its 11 bytes. The value starts at byte 4 for NULL and not-NULL rows alike, which a
    // loader with fixed column positions relies on. "VALUE" and "-" turn the lengths round, so the
    // longer text is not tied to one of the two roles.
    const Case cases[] = {
        {"N", "NULL", 0, 1, "NULL" + std::string(11, ' ')},   {"N", "NULL", 0, 0, "N   42         "},
        {"N", "NULL", 11, 1, std::string(11, ' ') + "NULL"},  {"N", "NULL", 11, 0, "42         N   "},
        {"VALUE", "-", 0, 1, "-    " + std::string(11, ' ')}, {"VALUE", "-", 0, 0, "VALUE42         "},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc(c.pzcNotNull, c.pzcNull, c.iAfter);
        // With the indicator in front, the value has to start behind the whole area: 4 for "N" and
        // "NULL", 5 for "VALUE" and "-". With the indicator behind, the value position is left as
        // ucoreAsc set it. This must be done before the first conversion.
        if (c.iAfter == 0)
            pd->sValuePos = vrkucoreIndicatorWidth(pd.get());
        UcoreField f = ucoreRun(0x0802, 0xC802, 0, withMark({0, 0, 0, 42}, c.iMark, false), pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcNotNull << "/" << c.pzcNull;
    }
}

// A unit's descriptor looks at its indicator texts once: row after row,
// NULL or not, and in a copy made after, every field is the one a fresh
// descriptor writes, for one-byte texts and longer ones alike.
TEST(AscNumbers, IndicatorTextsLookedAtOnceServeEveryRow)
{
    struct Case
    {
        const char* pzcNotNull;
        const char* pzcNull;
        int iAfter;
    };
    // The pairs mix one-byte texts, a longer text on either side, both placements, and an empty
    // not-NULL text beside a one-byte NULL text.
    const Case cases[] = {{"N", "?", 0}, {"N", "?", 11}, {"N", "NULL", 0}, {"VALUE", "-", 11}, {"", "Y", 0}};
    // Builds a descriptor that has converted nothing yet, with the value position set as a unit
    // would need it. It supplies the reused descriptor as well as the ones it is compared with, so
    // the two can differ only by their use.
    auto fresh = [](const Case& c) {
        UcoreData pd = ucoreAsc(c.pzcNotNull, c.pzcNull, c.iAfter);
        if (c.iAfter == 0)
            pd->sValuePos = vrkucoreIndicatorWidth(pd.get());
        return pd;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcNotNull) + "/" + c.pzcNull);
        // Kept across the rows of the case on purpose: what it remembers of its indicator texts
        // after the first row is what the comparison tests.
        UcoreData pd = fresh(c);
        // The order covers value to NULL, NULL to NULL and NULL back to value, so a text
        // remembered from the row before would show in the next field.
        for (int iMark : {0, 1, 1, 0, 1, 0}) {
            Bytes row = withMark({0, 0, 0, 42}, iMark, false);
            UcoreData pdFresh = fresh(c);
            EXPECT_EQ(ucoreRun(0x0802, 0xC802, 0, row, pd.get()).sField,
                      ucoreRun(0x0802, 0xC802, 0, row, pdFresh.get()).sField)
                << "mark " << iMark;
        }
        // The copy is made after the rows have run, so it starts from a descriptor already in use
        // and not from a new one. It is held in a UcoreData like the others, which ends its life
        // with the case.
        UcoreData pcopy(vrkucoreDataClone(pd.get()));
        // ASSERT rather than EXPECT, because the loop below passes the copy straight to the
        // converter.
        ASSERT_NE(pcopy, nullptr);
        // NULL comes first this time, so the copy's first field is not the kind the original began
        // with.
        for (int iMark : {1, 0}) {
            Bytes row = withMark({0, 0, 0, 42}, iMark, false);
            UcoreData pdFresh = fresh(c);
            EXPECT_EQ(ucoreRun(0x0802, 0xC802, 0, row, pcopy.get()).sField,
                      ucoreRun(0x0802, 0xC802, 0, row, pdFresh.get()).sField)
                << "copy, mark " << iMark;
        }
    }
}

// ---------------------------------------------------------------------------
// Strings

TEST(AscStrings, FixedLengthAsStoredAndNull)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        // Counts bytes for CHAR and two-byte characters for GRAPHIC: length 3 goes with the six
        // bytes "AaBbCc".
        uint32_t ulLength;
        std::string sValue;
        int iMark; // -1: column not nullable
        const char* pzcNotNull;
        int iAfter;
        std::string sPad;
        std::string sDefault;
        std::string sExpected;
    };
    const std::string sDbBlank = ucoreBytes({0x81, 0x40});
    // A pad string of several bytes is repeated and cut at the end of its area. In the case with
    // pad "xy" the five bytes of the value become "xyxyx"; the indicator area is two wide because
    // of "NN", so "?" is filled with a new start of the pad, "x", giving "xyxyx?x". Double-byte
    // padding writes whole characters: three times 81 40 after the "?".
    const Case cases[] = {
        {"char as stored", 0x07, 0xC007, 5, "abc  ", -1, nullptr, 0, " ", "", "abc  "},
        {"graphic as stored", 0x0D, 0xC00D, 3, "AaBbCc", -1, nullptr, 0, " ", "", "AaBbCc"},
        {"char NULL, blank pad", 0x0807, 0xC807, 5, "abcde", 1, "N", 0, " ", "", "?     "},
        {"char NULL after", 0x0807, 0xC807, 5, "abcde", 1, "N", 5, " ", "", "     ?"},
        {"char NULL, 2-byte pad cut", 0x0807, 0xC807, 5, "abcde", 1, "NN", 5, "xy", "", "xyxyx?x"},
        {"graphic NULL, double-byte pad", 0x080D, 0xC80D, 3, "AaBbCc", 1, "N", 0, sDbBlank, "",
         "?" + sDbBlank + sDbBlank + sDbBlank},
        {"char NULL default", 0x0807, 0xC007, 5, "abcde", 1, nullptr, 0, " ", "zz   ", "zz   "},
        {"graphic NULL default", 0x080D, 0xC00D, 3, "AaBbCc", 1, nullptr, 0, " ", "XxYyZz", "XxYyZz"},
        {"char force", 0x07, 0xC807, 5, "abc  ", -1, "N", 0, " ", "", "Nabc  "},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc(c.pzcNotNull, "?", c.iAfter, c.sPad);
        if (!c.sDefault.empty())
            pd->pcharNullDefault = ucoreText(c.sDefault);
        Bytes row = bytesOf(c.sValue);
        // A column that can't be NULL has no flag byte at all, which is different from a flag of
        // 0. The row then ends with its value.
        if (c.iMark >= 0)
            row.push_back(static_cast<uint8_t>(c.iMark));
        EXPECT_EQ(ucoreRun(c.usIn, c.usOut, c.ulLength, row, pd.get()).sField, c.sExpected) << c.pzcWhat;
    }
}

// A converted field is as wide as the column can become in the target code page, not as the value
// does. Each case gives the source bytes and CCSID pair, and expects the whole field with its
// padding and a result of 0.
TEST(AscStrings, FixedLengthConvertedThroughIcu)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;  // codes
        uint16_t usFrom, usTo; // CCSIDs
        uint32_t ulLength;
        std::string sValue;
        int iMark;
        std::string sExpected;
    };
    const std::string sEbcdicAbc = ucoreBytes({0x81, 0x82, 0x83, 0x40});
    // The width is the length times the bytes a character may take in the target. From 850 to
    // 1208, 4 x 3 = 12 bytes: four converted and eight blanks. GRAPHIC rounds up to an even
    // number: 3 x 3 = 9 becomes 10 for 1208, and 3 x 1 = 3 becomes 4 for code page 37. When
    // "\xC3\xA9" shrinks to one byte, six source bytes give five, and one pad fills the sixth.
    const Case cases[] = {
        {"37 to 850", 0x07, 0xC207, 37, 850, 4, sEbcdicAbc, -1, "abc "},
        {"500 to 819, brackets move", 0x07, 0xC207, 500, 819, 2, ucoreBytes({0x4A, 0x5A}), -1, "[]"},
        {"850 to 37", 0x07, 0xC207, 850, 37, 4, "abc ", -1, sEbcdicAbc},
        // r = 3: the 4 bytes convert to 4, no pad copy, the output's blank up to 12.
        {"850 to 1208, r 3", 0x07, 0xC207, 850, 1208, 4, "ab  ", -1, "ab  " + std::string(8, ' ')},
        // A 2-byte character of the source shrinks to one byte: one pad copy.
        {"1208 to 850 shrinks", 0x07, 0xC207, 1208, 850, 6,
         "\xC3\xA9"
         "abcd",
         -1,
         "\x82"
         "abcd "},
        {"NULL converted, r 3", 0x0807, 0xCA07, 850, 1208, 4, "abcd", 1, "?" + std::string(12, ' ')},
        // GRAPHIC: the output's blank, never X'00' that a loader keeps as
        // data; r x L rounded up to even.
        {"graphic 1200 to 1208", 0x0D, 0xC20D, 1200, 1208, 3, ucoreBytes({0, 'A', 0, 'B', 0, 'C'}), -1,
         "ABC" + std::string(7, ' ')},
        {"graphic NULL", 0x080D, 0xCA0D, 1200, 1208, 3, std::string(6, '\0'), 1, "?" + std::string(10, ' ')},
        {"graphic 1200 to 37, EBCDIC blank", 0x0D, 0xC20D, 1200, 37, 3, ucoreBytes({0, 'A', 0, 'B', 0, 'C'}), -1,
         ucoreBytes({0xC1, 0xC2, 0xC3, 0x40})},
        // A lone double-byte character into a stateful code page keeps both
        // shift bytes in the rounded width.
        {"graphic 1200 to 930, shifts", 0x0D, 0xC20D, 1200, 930, 1, ucoreBytes({0x30, 0x00}), -1,
         ucoreBytes({0x0E, 0x40, 0x40, 0x0F})},
        // UCS-2 and little-endian UTF-16 blank with U+0020 in their own byte
        // order; bytes 0x20 would be U+2020 there.
        {"graphic NULL into 13488", 0x080D, 0xCA0D, 1200, 13488, 2, std::string(4, '\0'), 1,
         "?" + ucoreBytes({0x00, 0x20, 0x00, 0x20})},
        {"graphic NULL into 1202", 0x080D, 0xCA0D, 1200, 1202, 2, std::string(4, '\0'), 1,
         "?" + ucoreBytes({0x20, 0x00, 0x20, 0x00})},
    };
    for (const Case& c : cases) {
        // The indicator texts are set for all the cases, but they appear only where the output
        // code has the 0x0800 bit: 0xC207 writes "abc " with nothing before it, 0xCA07 starts with
        // "?".
        UcoreData pd = ucoreAsc("N", "?");
        // The CCSID pair belongs to the descriptor, not to the type codes, so it has to be in
        // place before ucoreRun; the 0x0200 bit of the output code asks for the conversion.
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        Bytes row = bytesOf(c.sValue);
        if (c.iMark >= 0)
            row.push_back(static_cast<uint8_t>(c.iMark));
        UcoreField f = ucoreRun(c.usIn, c.usOut, c.ulLength, row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        EXPECT_EQ(f.iRc, 0) << c.pzcWhat;
    }
}

// Record data of a decoded VARCHAR or VARGRAPHIC: the 4-byte descriptor at 0,
// the null flag at 4, the value's bytes from 8.
Bytes varRow(const std::string& sValue, int iFlag = 0)
{
    // Bytes 0 and 1 are the value's offset, 8, and bytes 2 and 3 its length in bytes, for
    // VARGRAPHIC as well. The length is stored in one byte with a zero above it, so a value may be
    // at most 255 bytes. Three filler bytes after the flag bring the value to offset 8: "abc"
    // gives 0, 8, 0, 3, flag, 0, 0, 0 and the letters.
    Bytes row = {0, 8, 0, static_cast<uint8_t>(sValue.size()), static_cast<uint8_t>(iFlag), 0, 0, 0};
    row.insert(row.end(), sValue.begin(), sValue.end());
    return row;
}

// A fetched row: the 12-byte slot at 0, then the indicator copy is word 2.
Bytes fetchRow(const std::string& sValue, int iLen, int iCapacity)
{
    // The first word is the value's offset, 12, and the second the buffer's capacity, held in its
    // last byte. The indicator follows as the third word and the value starts behind it.
    Bytes row = {0, 0, 0, 12, 0, 0, 0, static_cast<uint8_t>(iCapacity)};
    // The indicator doubles as the length in bytes: -1 is NULL, 0 an empty value. It is passed
    // apart from sValue so that a row can hold bytes the converter has to ignore, such as "abc"
    // behind an indicator of 0.
    for (int i = 3; i >= 0; i--)
        row.push_back(static_cast<uint8_t>(static_cast<uint32_t>(iLen) >> (8 * i)));
    row.insert(row.end(), sValue.begin(), sValue.end());
    return row;
}

// A decoded LONG VARCHAR: descriptor at 0 pointing to the long-field
// descriptor at 8, whose word 2 places the bytes at 20.
Bytes longRow(const std::string& sValue, int iFlag = 0)
{
    // The first descriptor carries the offset 8 and a fixed length of 24. That is not the length
    // of the value, which stands in the long-field descriptor, so a converter has to follow both
    // steps.
    Bytes row = {0, 8, 0, 24, static_cast<uint8_t>(iFlag), 0, 0, 0};
    // Twelve bytes: the value's length in word 0 and its offset in word 2. The offset counts from
    // the start of the record, 8 + 12 = 20, and not from this descriptor.
    Bytes lf = {0, 0, 0, static_cast<uint8_t>(sValue.size()), 0, 0, 0, 0, 0, 0, 0, 20};
    row.insert(row.end(), lf.begin(), lf.end());
    row.insert(row.end(), sValue.begin(), sValue.end());
    return row;
}

// Compares fields whose value may be shorter than the column in three row layouts: descriptor,
// long-field descriptor and fetched slot. The same value has to give the same field in each,
// padded to the declared length.
TEST(AscStrings, VaryingLengthAsStored)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        // The declared length, which alone fixes the field's width: bytes for the character types,
        // two-byte characters for the graphic ones.
        uint32_t ulLength;
        Bytes row;
        const char* pzcNotNull;
        int iAfter;
        std::string sPad;
        std::string sDefault;
        std::string sExpected;
    };
    const std::string sDb = ucoreBytes({0x30, 0x00});
    // With length 5 and pad "xy", "ab" is filled to "abxyx" and the indicator "NN" follows. An
    // indicator of 0 gives an empty field although "abc" is in the buffer. The fetched long types
    // come with a capacity of 0 and still give their value, so capacity is no limit for them. A
    // NULL without indicator or default is padding alone.
    const Case cases[] = {
        {"varchar padded", 0x08, 0xC008, 5, varRow("abc"), nullptr, 0, " ", "", "abc  "},
        {"varchar empty", 0x08, 0xC008, 3, varRow(""), nullptr, 0, " ", "", "   "},
        {"varchar full", 0x08, 0xC008, 3, varRow("abc"), nullptr, 0, " ", "", "abc"},
        {"varchar 2-byte pad, indicator after", 0x0808, 0xC808, 5, varRow("ab"), "NN", 5, "xy", "", "abxyxNN"},
        {"varchar NULL", 0x0808, 0xC808, 5, varRow("ab", 1), "N", 0, " ", "", "?     "},
        {"varchar NULL no default", 0x0808, 0xC008, 4, varRow("ab", 1), nullptr, 0, " ", "", "    "},
        {"varchar NULL default", 0x0808, 0xC008, 4, varRow("ab", 1), nullptr, 0, " ", "dflt", "dflt"},
        {"varchar force", 0x08, 0xC808, 3, varRow("a"), "N", 0, " ", "", "Na  "},
        {"long varchar", 0x09, 0xC009, 6, longRow("abc"), nullptr, 0, " ", "", "abc   "},
        {"long varchar empty", 0x0809, 0xC809, 3, longRow(""), "N", 0, " ", "", "N   "},
        {"long varchar NULL", 0x0809, 0xC809, 3, longRow("", 1), "N", 0, " ", "", "?   "},
        {"fetched varchar", 0xD008, 0xC008, 5, fetchRow("abc", 3, 5), nullptr, 0, " ", "", "abc  "},
        {"fetched -1 is NULL", 0xD808, 0xC808, 5, fetchRow("abc", -1, 5), "N", 0, " ", "", "?     "},
        {"fetched 0 is empty", 0xD808, 0xC808, 5, fetchRow("abc", 0, 5), "N", 0, " ", "", "N     "},
        {"fetched long varchar", 0xD809, 0xC009, 4, fetchRow("ab", 2, 0), nullptr, 0, " ", "", "ab  "},
        {"vargraphic padded", 0x0E, 0xC00E, 5, varRow("AaBbCc"), nullptr, 0, sDb, "", "AaBbCc" + sDb + sDb},
        {"vargraphic NULL", 0x080E, 0xC80E, 2, varRow("", 1), "N", 0, sDb, "", "?" + sDb + sDb},
        {"fetched vargraphic", 0xD00E, 0xC00E, 2, fetchRow("Aa", 2, 4), nullptr, 0, sDb, "", "Aa" + sDb},
        {"long vargraphic empty", 0x0F, 0xC00F, 2, longRow(""), nullptr, 0, sDb, "", sDb + sDb},
        {"fetched long vargraphic", 0xD80F, 0xC00F, 2, fetchRow("Aa", 2, 0), nullptr, 0, sDb, "", "Aa" + sDb},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc(c.pzcNotNull, "?", c.iAfter, c.sPad);
        if (!c.sDefault.empty())
            pd->pcharNullDefault = ucoreText(c.sDefault);
        UcoreField f = ucoreRun(c.usIn, c.usOut, c.ulLength, c.row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        // None of these values is damaged, so shortness, emptiness and NULL must not count as
        // failures.
        EXPECT_EQ(f.iRc, 0) << c.pzcWhat;
    }
}

// Padding has two parts: the pad string fills up to the column's length in characters, and the
// output's own blank fills the bytes that the wider target area adds. Values of varying length
// make the first part visible.
TEST(AscStrings, VaryingLengthConvertedThroughIcu)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint16_t usFrom, usTo;
        uint32_t ulLength;
        Bytes row;
        // Handed to the converter as it is, so the case must give it in the target code page: 0x40
        // for code page 37 and 00 20 for 1200.
        std::string sPad; // in the output CCSID
        std::string sExpected;
        uint32_t ulSubstituted = 0; // characters substituted
    };
    // "ab" of length 4 into 1208 has 4 x 3 = 12 bytes: two letters, two pads, eight blanks. An
    // empty value of length 2 is still 6 bytes wide. VARGRAPHIC of length 1 into 1208 needs 3 and
    // is rounded up to 4, so the euro's three bytes are followed by one blank.
    const Case cases[] = {
        // r = 3: two pad copies for the two missing characters, then the output's blank.
        {"37 to 1208", 0x08, 0xC208, 37, 1208, 4, varRow(ucoreBytes({0x81, 0x82})), " ", "ab  " + std::string(8, ' ')},
        {"500 to 850", 0x08, 0xC208, 500, 850, 3, varRow(ucoreBytes({0x4A})), " ", "[  "},
        {"819 to 37", 0x08, 0xC208, 819, 37, 3, varRow("ab"), ucoreBytes({0x40}), ucoreBytes({0x81, 0x82, 0x40})},
        // One 2-byte character shrinks to one byte: b = 5, one pad copy.
        {"1208 to 850", 0x08, 0xC208, 1208, 850, 6,
         varRow("\xC3\xA9"
                "abcd"),
         " ",
         "\x82"
         "abcd "},
        // Three-byte characters shrink to one byte each, the euro and the
        // quote substituted; a four-byte one goes to ICU after them.
        {"1208 to 37, three-byte", 0x08, 0xC208, 1208, 37, 9,
         varRow("\xE2\x82\xAC\xC3\xA9\xE2\x80\x9C"
                "a"),
         ucoreBytes({0x40}), ucoreBytes({0x3F, 0x51, 0x3F, 0x81, 0x40, 0x40, 0x40, 0x40, 0x40}), 2},
        {"1208 to 819, three-byte", 0x07, 0xC207, 1208, 819, 6, Bytes{'a', 0xE2, 0x82, 0xAC, 'b', 'c'}, " ",
         "a\x1A"
         "bc  ",
         1},
        {"1208 to 37, four-byte after three-byte", 0x08, 0xC208, 1208, 37, 7, varRow("\xE2\x82\xAC\xF0\x9F\x98\x80"),
         ucoreBytes({0x40}), ucoreBytes({0x3F, 0x3F, 0x40, 0x40, 0x40, 0x40, 0x40}), 2},
        {"2-byte pad stops at the width", 0x08, 0xC208, 850, 819, 3, varRow("a"), "xy", "axy"},
        {"empty converted", 0x08, 0xC208, 850, 1208, 2, varRow(""), " ", "  " + std::string(4, ' ')},
        {"850 to 1200", 0x08, 0xC208, 850, 1200, 2, varRow("a"), ucoreBytes({0, ' '}), ucoreBytes({0, 'a', 0, ' '})},
        {"fetched 37 to 850", 0xD008, 0xC208, 37, 850, 3, fetchRow(ucoreBytes({0xC1}), 1, 3), " ", "A  "},
        {"long varchar 850 to 37", 0x09, 0xC209, 850, 37, 2, longRow("a"), ucoreBytes({0x40}),
         ucoreBytes({0x81, 0x40})},
        // VARGRAPHIC: characters are 2-byte units of the source.
        {"vargraphic 1200 to 1208", 0x0E, 0xC20E, 1200, 1208, 3, varRow(ucoreBytes({0, 'A', 0, 'B'})), " ",
         "AB " + std::string(7, ' ')},
        {"vargraphic 1200 to 850", 0x0E, 0xC20E, 1200, 850, 3, varRow(ucoreBytes({0, 0xE9})), " ",
         "\x82  " + std::string(1, ' ')},
        {"vargraphic 1200 to 939, shifts", 0x0E, 0xC20E, 1200, 939, 1, varRow(ucoreBytes({0x30, 0x00})),
         ucoreBytes({0x40}), ucoreBytes({0x0E, 0x40, 0x40, 0x0F})},
        {"fetched vargraphic", 0xD00E, 0xC20E, 1200, 1208, 1, fetchRow(ucoreBytes({0x20, 0xAC}), 2, 2), " ",
         "\xE2\x82\xAC" + std::string(1, ' ')},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        // The pad text is tagged with the target CCSID, because it goes into the output and must
        // not be converted from the source code page.
        ucoreSetText(&pd->charPad, c.sPad, c.usTo);
        UcoreField f = ucoreRun(c.usIn, c.usOut, c.ulLength, c.row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        EXPECT_EQ(f.iRc, 0) << c.pzcWhat;
        // A substituted character is counted but is no failure: the result stays 0 while the count
        // says 2. Both are checked, since the field bytes alone do not tell a substitute from a
        // character the source really held.
        EXPECT_EQ(f.ulSubstituted, c.ulSubstituted) << c.pzcWhat;
    }
}

// Damaged or oversized values keep the field's width, never read outside the
// row, and reach the converter's result.
TEST(AscStrings, FailuresReachTheResult)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes row;
        bool boConvert;
        std::string sExpected;
        uint32_t iRc;
    };
    // A row of 10 bytes: eight before the value and two letters. Byte 1 is the low half of the
    // offset, so 200 points far behind its end.
    Bytes beyond = varRow("ab");
    beyond[1] = 200; // offset past the row
    // Byte 2 is the high half of the length; 0x80 above the 2 already there makes 0x8002, which is
    // -32766 as a signed 16-bit number.
    Bytes negative = varRow("ab");
    negative[2] = 0x80; // negative length
    // Byte 19 is the last byte of word 2 in the long-field descriptor, which begins at 8. The
    // first descriptor stays valid, so the damage is met only at the second step.
    Bytes longBeyond = longRow("ab");
    longBeyond[19] = 250; // long-field data past the row
    // Two kinds of outcome: a value that can't be reached leaves a field of blanks, and one that
    // is merely too long is cut to the width, "abcd" to "ab". Both report VRKUCORE_E_VALUE,
    // whereas a conversion that runs out of room reports VRKUCORE_W_CUT.
    const Case cases[] = {
        {"offset past the row", 0x08, 0xC008, 4, beyond, false, "    ", VRKUCORE_E_VALUE},
        {"negative length", 0x08, 0xC008, 4, negative, false, "    ", VRKUCORE_E_VALUE},
        {"longer than declared", 0x08, 0xC008, 2, varRow("abcd"), false, "ab", VRKUCORE_E_VALUE},
        {"long field past the row", 0x09, 0xC009, 3, longBeyond, false, "   ", VRKUCORE_E_VALUE},
        {"fetched longer than its buffer", 0xD008, 0xC008, 2, fetchRow("abcd", 4, 2), false, "ab", VRKUCORE_E_VALUE},
        // U+20AC takes 3 bytes in 1208: with room for two it is left out whole.
        {"conversion cut", 0x0E, 0xC20E, 1, varRow(ucoreBytes({0x20, 0xAC})), true, std::string(2, ' '),
         VRKUCORE_W_CUT},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        if (c.boConvert) {
            ucoreConvert(pd.get(), 1200, 1208);
            // One byte a character is too little for UTF-8 and forces the cut: a VARGRAPHIC of
            // length 1 gets 1 x 1 bytes, rounded up to 2, and the euro needs 3. It is set after
            // ucoreConvert so that this value is the one in force for the run.
            pd->sCharSize = 1;
        }
        UcoreField f = ucoreRun(c.usIn, c.usOut, c.ulLength, c.row, pd.get());
        EXPECT_EQ(f.sField, c.sExpected) << c.pzcWhat;
        EXPECT_EQ(f.iRc, c.iRc) << c.pzcWhat;
    }
}

// A whole record through the registry: a failed field is reported and the
// fields after it are still written.
TEST(AscRecord, RowOfColumnsWithAFailedConversion)
{
    // Tearing the module down first keeps what earlier tests set up out of this one. The second
    // init checks that a repeated call succeeds too.
    vrkucoreDestroyModule();
    ASSERT_EQ(vrkucoreInitModule(), 0);
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // The column definitions below take plain pointers to these three descriptors, so they have to
    // live until the last conversion is done.
    UcoreData pdInt = ucoreAsc("N", "?");
    UcoreData pdGraphic = ucoreAsc();
    ucoreConvert(pdGraphic.get(), 1200, 1208);
    // The narrow character size makes the middle column fail with a cut, while the columns on both
    // sides convert normally.
    pdGraphic->sCharSize = 1;
    UcoreData pdDec = ucoreAsc();
    Bytes data = {0,    0,    0,   42, 0, // INTEGER 42, not NULL, at 0
                  0,    12,   0,   2,     // VARGRAPHIC descriptor at 5
                  0,    0,    0,          // pad
                  0x20, 0xAC,             // its value at 12
                  0x12, 0x34, 0x5D};      // DECIMAL(5,2) at 14
    // Eight bytes stand in front of the column data. The offsets 0, 5 and 14 in aIn count from
    // behind them, so the data array can be read with its own positions.
    std::vector<uint8_t> buffer(8, 0);
    buffer.insert(buffer.end(), data.begin(), data.end());
    orowColDef aIn[3] = {};
    aIn[0] = {0x0802, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[1] = {0x000E, 1, 0, 0, 5, 0, 0, nullptr, nullptr, nullptr};
    // The scale and precision are packed as for a single field, 5 << 8 | 2, and 14 is where the
    // packed bytes 12 34 5D start in the data.
    aIn[2] = {0x0003, 5 << 8 | 2, 0, 0, 14, 0, 0, nullptr, nullptr, nullptr};
    orowColDef aOut[3] = {};
    // The output columns name no place of their own, only -1, and their fields follow one another
    // in the record: 12 bytes, then 2, then 7.
    aOut[0] = {0xC802, 0, 0, 0, -1, 0, 0, nullptr, pdInt.get(), nullptr};
    aOut[1] = {0xC20E, 0, 0, 0, -1, 0, 0, nullptr, pdGraphic.get(), nullptr};
    aOut[2] = {0xC003, 0, 0, 0, -1, 0, 0, nullptr, pdDec.get(), nullptr};
    uint32_t iRc = 0;
    // Both rows are made in the call and the test keeps no pointer to them; from here on it
    // reaches them through oconvertGetRowIn and oconvertGetRowOut.
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(aIn, 3), orowCreateFromDef(aOut, 3), 3, &iRc);
    ASSERT_NE(pconvert, nullptr);
    // Filled with a byte that none of the three fields contains, so a write behind the record
    // shows.
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(orowSetBuffer(oconvertGetRowIn(pconvert), buffer.data(), buffer.size(), 0), 0);
    EXPECT_EQ(orowSetBuffer(oconvertGetRowOut(pconvert), out.data(), out.size(), 0), 0);
    // The cut in the second column is the result of the whole row, although the DECIMAL after it
    // succeeds.
    EXPECT_EQ(oconvertConvert(pconvert), VRKUCORE_W_CUT);
    // 12 is the indicator and 11 bytes of INTEGER, 2 the VARGRAPHIC field and 7 the DECIMAL(5,2)
    // with its sign and point. The sum, 21, is also the index of the first byte that must be
    // untouched.
    std::string sRecord(reinterpret_cast<const char*>(out.data()), 12 + 2 + 7);
    EXPECT_EQ(sRecord, "N42         " + std::string(2, ' ') + "-123.45");
    EXPECT_EQ(out[21], 0xEE);
    // The record converter writes the numbers itself and hands the graphic
    // column to its converter between them: the same record and result.
    vrkucascRecord* prec = nullptr;
    ASSERT_EQ(vrkucascRecordCreate(pconvert, &prec), 0);
    ASSERT_NE(prec, nullptr);
    // The INTEGER and the DECIMAL; the converted VARGRAPHIC between them is the one handed to its
    // own converter.
    EXPECT_EQ(vrkucascRecordInline(prec), 2);
    std::vector<uint8_t> outRecord(64, 0xEE);
    // Both rows are set again so that the second run starts at the first column and writes into a
    // buffer of its own. The two buffers are then compared whole, filler included.
    EXPECT_EQ(orowSetBuffer(oconvertGetRowIn(pconvert), buffer.data(), buffer.size(), 0), 0);
    EXPECT_EQ(orowSetBuffer(oconvertGetRowOut(pconvert), outRecord.data(), outRecord.size(), 0), 0);
    EXPECT_EQ(vrkucascRecordConvert(prec, oconvertGetRowIn(pconvert), oconvertGetRowOut(pconvert)), VRKUCORE_W_CUT);
    EXPECT_EQ(outRecord, out);
    // The record converter has to leave the output row where a column-by-column run ends, past the
    // last of the three columns, even though it wrote two of them itself.
    EXPECT_EQ(oconvertGetRowOut(pconvert)->iCurrentColumn, 3);
    // Made from pconvert, so it is given up before pconvert is.
    vrkucascRecordDestroy(prec);
    oconvertDestroy(pconvert);
    vrkucoreDestroyModule();
}

// The fields a record converter writes inline, at their edges: every one
// comes out as its column's converter writes it (ucoreRun converts both
// ways), and those that are not the usual case go to the converter.
TEST(AscRecord, RecordConverterWritesTheUsualFieldsInline)
{
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // The n low bytes of v, most significant first: be(0x8000, 2) is 80 00, the lowest SMALLINT.
    // Taking v as unsigned lets the lowest BIGINT be written as 0x8000000000000000.
    auto be = [](uint64_t v, int n) {
        Bytes b;
        for (int i = n - 1; i >= 0; i--)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return b;
    };
    // Takes its first argument by value and returns it extended, so the caller's bytes stay as
    // they were. It is used to put a null flag or a text behind other bytes.
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A VARCHAR descriptor at 0, its value of n letters at 4, a NULL flag
    // after the descriptor.
    auto varchar = [&](int n, int iFlag = 0) {
        // The offset 5 lies behind the four descriptor bytes and the flag byte, so varchar(3, 1)
        // is 0, 5, 0, 3, 1 and "abc". The flag is present even for columns that are not nullable
        // and then has no effect.
        Bytes b = {0, 5, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(iFlag)};
        for (int i = 0; i < n; i++)
            b.push_back(static_cast<uint8_t>('a' + i));
        return b;
    };
    // The same n letters that varchar(n) stores, padded to w bytes. w must not be less than n,
    // since the difference is turned into an unsigned count.
    auto letters = [](int n, char cPad, int w) {
        std::string s;
        for (int i = 0; i < n; i++)
            s.push_back(static_cast<char>('a' + i));
        return s + std::string(static_cast<size_t>(w - n), cPad);
    };
    enum Desc
    {
        PLAIN,   // no indicator texts
        IND,     // "N" and "?" before the value
        AFTER,   // the same after the value
        UTF8,    // converted from UTF-8 into ISO 8859-1
        UTF8IND, // the same with the indicator before
        TOUTF8,  // converted from 819 into UTF-8, three bytes a character, pad "x"
    };
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        Desc desc;
        int iInline;
        std::string sExpected;
        uint32_t iRc = 0;
    };
    // The VARCHAR lengths 0, 1, 7, 8, 9, 16 and 24 lie on and beside multiples of eight, where a
    // copy done in larger steps would go wrong. Damaged values report VRKUCORE_E_VALUE with the
    // width kept: "abc" in a column of 2 gives "ab". The 14 UTF-8 bytes with two three-byte
    // characters become 2 substitutes and 8 letters, so 14 blanks fill the 24.
    const Case cases[] = {
        {"smallint lowest", 0x0001, 0xC001, 0, be(0x8000, 2), PLAIN, 1, "-32768"},
        {"smallint highest", 0x0001, 0xC001, 0, be(0x7FFF, 2), PLAIN, 1, "32767 "},
        {"integer lowest", 0x0002, 0xC002, 0, be(0x80000000, 4), PLAIN, 1, "-2147483648"},
        {"integer zero", 0x0002, 0xC002, 0, be(0, 4), PLAIN, 1, "0" + std::string(10, ' ')},
        {"bigint lowest", 0x0006, 0xC006, 0, be(0x8000000000000000, 8), PLAIN, 1, "-9223372036854775808"},
        {"bigint highest", 0x0006, 0xC006, 0, be(0x7FFFFFFFFFFFFFFF, 8), PLAIN, 1, "9223372036854775807 "},
        {"integer forced indicator", 0x0002, 0xC802, 0, be(7, 4), IND, 1, "N7" + std::string(10, ' ')},
        {"integer NULL before", 0x0802, 0xC802, 0, cat(be(7, 4), {1}), IND, 1, "?" + std::string(11, ' ')},
        {"integer NULL after", 0x0802, 0xC802, 0, cat(be(7, 4), {1}), AFTER, 1, std::string(11, ' ') + "?"},
        {"integer value after", 0x0802, 0xC802, 0, cat(be(7, 4), {0}), AFTER, 1, "7" + std::string(10, ' ') + "N"},
        {"integer NULL without indicator takes the default", 0x0802, 0xC002, 0, cat(be(7, 4), {1}), PLAIN, 1,
         "0" + std::string(10, ' ')},
        {"decimal(5,2)", 0x0003, 0xC003, 5 << 8 | 2, {0x12, 0x34, 0x5C}, PLAIN, 1, "+123.45"},
        {"decimal(1,1) negative", 0x0003, 0xC003, 1 << 8 | 1, {0x5D}, PLAIN, 1, "-.5"},
        {"decimal(31,0) highest", 0x0003, 0xC003, 31 << 8, cat(Bytes(15, 0x99), {0x9F}), PLAIN, 1,
         "+" + std::string(31, '9') + "."},
        {"decimal NULL", 0x0803, 0xC803, 5 << 8 | 2, {0x12, 0x34, 0x5C, 1}, IND, 1, "?" + std::string(7, ' ')},
        {"char(1)", 0x0007, 0xC007, 1, bytesOf("a"), PLAIN, 1, "a"},
        {"char(9)", 0x0007, 0xC007, 9, bytesOf("abcdefghi"), PLAIN, 1, "abcdefghi"},
        {"char(24)", 0x0007, 0xC007, 24, bytesOf(letters(24, ' ', 24)), PLAIN, 1, letters(24, ' ', 24)},
        {"char NULL is padded", 0x0807, 0xC807, 8, cat(bytesOf("abcdefgh"), {1}), IND, 1, "?" + std::string(8, ' ')},
        {"varchar of 0", 0x0008, 0xC008, 24, varchar(0), PLAIN, 1, letters(0, ' ', 24)},
        {"varchar of 1", 0x0008, 0xC008, 24, varchar(1), PLAIN, 1, letters(1, ' ', 24)},
        {"varchar of 7", 0x0008, 0xC008, 24, varchar(7), PLAIN, 1, letters(7, ' ', 24)},
        {"varchar of 8", 0x0008, 0xC008, 24, varchar(8), PLAIN, 1, letters(8, ' ', 24)},
        {"varchar of 9", 0x0008, 0xC008, 24, varchar(9), PLAIN, 1, letters(9, ' ', 24)},
        {"varchar of 16", 0x0008, 0xC008, 24, varchar(16), PLAIN, 1, letters(16, ' ', 24)},
        {"varchar of 24", 0x0008, 0xC008, 24, varchar(24), PLAIN, 1, letters(24, ' ', 24)},
        {"varchar NULL", 0x0808, 0xC808, 8, varchar(3, 1), IND, 1, "?" + std::string(8, ' ')},
        {"varchar value beside its indicator", 0x0808, 0xC808, 8, varchar(3), IND, 1, "Nabc     "},
        {"varchar longer than its column", 0x0008, 0xC008, 2, varchar(3), PLAIN, 1, "ab", VRKUCORE_E_VALUE},
        {"varchar outside the record",
         0x0008,
         0xC008,
         24,
         {0, 40, 0, 3},
         PLAIN,
         1,
         std::string(24, ' '),
         VRKUCORE_E_VALUE},
        {"varchar of a negative length",
         0x0008,
         0xC008,
         24,
         {0, 4, 0xFF, 0xFF},
         PLAIN,
         1,
         std::string(24, ' '),
         VRKUCORE_E_VALUE},
        {"converted char of ASCII", 0x0007, 0xC207, 7, bytesOf("abcdefg"), UTF8, 1, "abcdefg"},
        {"converted varchar of 16", 0x0008, 0xC208, 24, varchar(16), UTF8, 1, letters(16, ' ', 24)},
        {"converted varchar accented", 0x0008, 0xC208, 4, {0, 4, 0, 2, 0xC3, 0xA9}, UTF8, 1, "\xE9   "},
        {"converted varchar NULL", 0x0808, 0xCA08, 4, varchar(2, 1), UTF8IND, 1, "?    "},
        // Substituted three-byte characters, and an accent after a word of ASCII.
        {"converted varchar of three-byte characters", 0x0008, 0xC208, 24,
         cat({0, 4, 0, 14}, bytesOf("\xE6\x97\xA5\xE6\x9C\xAC uniform")), UTF8, 1,
         "\x1A\x1A uniform" + std::string(14, ' ')},
        {"converted varchar accented after a word", 0x0008, 0xC208, 24,
         cat({0, 4, 0, 12}, bytesOf("abcdefgh\xC3\xA9ij")), UTF8, 1, "abcdefgh\xE9ij" + std::string(13, ' ')},
        // The pad string up to the column's length, the blank beyond it.
        {"converted varchar into a wider area", 0x0008, 0xC208, 4, varchar(2), TOUTF8, 1, "abxx" + std::string(8, ' ')},
        {"converted char into a wider area", 0x0007, 0xC207, 3, bytesOf("ab "), TOUTF8, 1, "ab " + std::string(6, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The 11 is the width of an INTEGER field, so AFTER fits the INTEGER cases only; another
        // type needs its own position.
        UcoreData pd = c.desc == IND || c.desc == UTF8IND ? ucoreAsc("N", "?")
                       : c.desc == AFTER                  ? ucoreAsc("N", "?", 11)
                                                          : ucoreAsc();
        if (c.desc == UTF8 || c.desc == UTF8IND)
            ucoreConvert(pd.get(), 1208, 819);
        // A pad of "x" tells the two kinds of filling apart: a VARCHAR(4) holding "ab" gives
        // "abxx" up to the column's length and then eight blanks up to 4 x 3 bytes.
        if (c.desc == TOUTF8) {
            ucoreConvert(pd.get(), 819, 1208);
            ucoreSetText(&pd->charPad, "x", 1208);
            ASSERT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4 * 24), 0u);
        }
        UcoreField r = ucoreRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(r.sField, c.sExpected);
        EXPECT_EQ(r.iRc, c.iRc);
        // Also expected for NULLs and damaged values: they belong to columns the record converter
        // takes on itself and must not make it give the column away.
        EXPECT_EQ(r.iInline, c.iInline);
    }
    vrkucoreDestroyModule();
}

// The fields of an EBCDIC record are written inline as their converters
// write them (ucoreRun converts both ways): numbers, signs, points, blanks
// and dates in EBCDIC at the ends of each range and for NULLs, strings as
// stored, and strings converted into code page 37 by the pair's byte table.
// A packed nibble above 9 has no EBCDIC digit, and a character the table
// lacks needs ICU: such a value goes to its converter.
TEST(AscRecord, EbcdicFieldsInlineAsTheirConvertersWriteThem)
{
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // The EBCDIC text of digits, signs, points, the blank and the date
    // separators; other bytes (the indicators) stay.
    auto ebcdic = [](const std::string& s) {
        // Looks a character up in sFrom and takes the byte at the same index of aucTo, so the two
        // lists must keep the same order and length. Digits map to F0 to F9. A character found in
        // neither way, such as "?" or "N", is returned unchanged, which lets the indicators stay
        // as the test sets them.
        std::string t;
        // ":" and "<" are here for nibbles above 9: counted on from "0" in ASCII, nibble A gives
        // ":" and nibble C gives "<".
        static const std::string sFrom = "-+.: <";
        static const unsigned char aucTo[] = {0x60, 0x4E, 0x4B, 0x7A, 0x40, 0x4C};
        for (char c : s) {
            size_t k = sFrom.find(c);
            t += c >= '0' && c <= '9'     ? static_cast<char>(0xF0 + (c - '0'))
                 : k != std::string::npos ? static_cast<char>(aucTo[k])
                                          : c;
        }
        return t;
    };
    // A VARCHAR descriptor at 0, its NULL flag at 4, its value at 5.
    auto varchar = [](const Bytes& value, int iFlag = 0) {
        Bytes b = {0, 5, 0, static_cast<uint8_t>(value.size()), static_cast<uint8_t>(iFlag)};
        b.insert(b.end(), value.begin(), value.end());
        return b;
    };
    struct Date
    {
        const char* pzcTemplate;
        // Offsets into the template of the two digits of each part. The century and the year are
        // placed apart, because they come from separate bytes of the stored date.
        int16_t asPos[4]; // century, year, month, day
    };
    // The zeros are places for digits and the other characters stay. With dateA the stored bytes
    // 00 01 12 31 go to offsets 6, 8, 0 and 3 and give "12-31-0001".
    const Date dateK = {"00000000", {0, 2, 4, 6}}, dateC = {"0000-00-00", {0, 2, 5, 8}},
               dateA = {"00-00-0000", {6, 8, 0, 3}};
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        bool boInd;         // "N" and "?" before the value
        uint16_t usCcsidIn; // converted into 37 from it, or 0
        const Date* pdate;  // DATE: its template
        std::string sExpected;
    };
    // DECIMAL(17,3) takes nine packed bytes, so its digits do not fit into one word of eight. A
    // NULL date fills its place with 0001-01-01 behind the indicator and not with blanks. "Ab 1"
    // has no 0x0200 in its output code and keeps its ASCII bytes although the record is EBCDIC;
    // the same kind of column with a conversion from 850 turns 0x81 into 0xDC.
    const Case cases[] = {
        {"smallint lowest", 0x0001, 0xC001, 0, {0x80, 0x00}, false, 0, nullptr, ebcdic("-32768")},
        {"integer highest", 0x0002, 0xC002, 0, {0x7F, 0xFF, 0xFF, 0xFF}, false, 0, nullptr, ebcdic("2147483647 ")},
        {"integer NULL", 0x0802, 0xC802, 0, {0, 0, 0, 7, 1}, true, 0, nullptr, "?" + ebcdic(std::string(11, ' '))},
        {"bigint lowest",
         0x0006,
         0xC006,
         0,
         {0x80, 0, 0, 0, 0, 0, 0, 0},
         false,
         0,
         nullptr,
         ebcdic("-9223372036854775808")},
        {"decimal(5,2) negative", 0x0003, 0xC003, 5 << 8 | 2, {0x12, 0x34, 0x5D}, false, 0, nullptr, ebcdic("-123.45")},
        {"decimal(17,3) of two words",
         0x0003,
         0xC003,
         17 << 8 | 3,
         {0, 0, 0, 0, 0, 0, 0, 0x12, 0x3F},
         false,
         0,
         nullptr,
         ebcdic("+" + std::string(14, '0') + ".123")},
        {"decimal(31,0) highest",
         0x0003,
         0xC003,
         31 << 8,
         {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9F},
         false,
         0,
         nullptr,
         ebcdic("+" + std::string(31, '9') + ".")},
        {"decimal NULL",
         0x0803,
         0xC803,
         5 << 8 | 2,
         {0x12, 0x34, 0x5C, 1},
         true,
         0,
         nullptr,
         "?" + ebcdic(std::string(7, ' '))},
        {"decimal nibble A", 0x0003, 0xC003, 5 << 8 | 2, {0x1A, 0x34, 0x5C}, false, 0, nullptr, ebcdic("+1:3.45")},
        {"date YYYYMMDD", 0x000A, 0xC03B, 0, {0x20, 0x24, 0x12, 0x31}, false, 0, &dateK, ebcdic("20241231")},
        {"date YYYY-MM-DD", 0x000A, 0xC033, 0, {0x99, 0x99, 0x01, 0x01}, false, 0, &dateC, ebcdic("9999-01-01")},
        {"date MM-DD-YYYY", 0x000A, 0xC031, 0, {0x00, 0x01, 0x12, 0x31}, false, 0, &dateA, ebcdic("12-31-0001")},
        {"date NULL", 0x080A, 0xC833, 0, {0x20, 0x24, 0x12, 0x31, 1}, true, 0, &dateC, "?" + ebcdic("0001-01-01")},
        {"date nibble C", 0x000A, 0xC033, 0, {0x20, 0x24, 0x1C, 0x31}, false, 0, &dateC, ebcdic("2024-1<-31")},
        {"char as stored", 0x0007, 0xC007, 4, bytesOf("Ab 1"), false, 0, nullptr, "Ab 1"},
        {"char from 850",
         0x0007,
         0xC207,
         4,
         {'A', 0x81, 'b', '1'},
         false,
         850,
         nullptr,
         ucoreBytes({0xC1, 0xDC, 0x82, 0xF1})},
        {"varchar from UTF-8, padded", 0x0008, 0xC208, 6, varchar(bytesOf("Hi")), false, 1208, nullptr,
         ucoreBytes({0xC8, 0x89, 0x40, 0x40, 0x40, 0x40})},
        {"varchar NULL", 0x0808, 0xCA08, 3, varchar(bytesOf("Hi"), 1), true, 1208, nullptr,
         "?" + ucoreBytes({0x40, 0x40, 0x40})},
        {"varchar of two-byte UTF-8", 0x0008, 0xC208, 4, varchar({'G', 'r', 0xC3, 0xBC}), false, 1208, nullptr,
         ucoreBytes({0xC7, 0x99, 0xDC, 0x40})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = c.boInd ? ucoreAsc("N", "?") : ucoreAsc();
        pd->ulCoreFlags |= VRKUCORE_F_EBCDIC;
        // The pad has to be the EBCDIC blank 0x40, tagged as code page 37, for a short value such
        // as "Hi" to be filled with blanks of the target.
        if (c.usCcsidIn != 0) {
            ucoreSetText(&pd->charPad, "\x40", 37);
            ucoreConvert(pd.get(), c.usCcsidIn, 37);
        }
        if (c.pdate != nullptr) {
            size_t ulLen = std::strlen(c.pdate->pzcTemplate);
            // The terminating zero is copied with the template but not counted in sTemplateLen.
            // The descriptor holds the pointer and the test does not free it, so the memory comes
            // from malloc, not from a string that ends with the block.
            pd->pcTemplate = static_cast<char*>(std::malloc(ulLen + 1));
            std::memcpy(pd->pcTemplate, c.pdate->pzcTemplate, ulLen + 1);
            pd->sTemplateLen = static_cast<int16_t>(ulLen);
            pd->sPosCentury = c.pdate->asPos[0];
            pd->sPosYear = c.pdate->asPos[1];
            pd->sPosMonth = c.pdate->asPos[2];
            pd->sPosDay = c.pdate->asPos[3];
        }
        UcoreField r = ucoreRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(r.sField, c.sExpected);
        EXPECT_EQ(r.iRc, 0);
        // Expected even for nibbles A and C, whose values are left to the converter: the number
        // speaks for how the column is handled, not for each value.
        EXPECT_EQ(r.iInline, 1);
    }
    vrkucoreDestroyModule();
}

// A field is written inline only where the record has room for it; a field
// without room is the converter's, which asserts the room the control step
// gave the record, exactly as the row converter does.
TEST(AscRecord, FieldWithoutRoomIsLeftToItsConverter)
{
    ASSERT_EQ(vrkucoreInitModule(), 0);
    UcoreData pd = ucoreAsc();
    // Eight bytes in front of the data as in the other records, then FFFFFFF9.
    std::vector<uint8_t> buffer = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF9}; // -7
    orowColDef defIn{};
    defIn.ulType = 0x0002;
    orowColDef defOut{};
    defOut.ulType = 0xC002;
    defOut.iOffset = -1;
    defOut.pData = pd.get();
    orow* prowIn = orowCreateFromDef(&defIn, 1);
    orow* prowOut = orowCreateFromDef(&defOut, 1);
    oconvertFunction pfunc = ucoreAscFunction(0x0002, 0xC002);
    // Put together by hand instead of through oconvertCreate, with a function list of one entry.
    // The rows therefore remain the test's to destroy, and pfunc has to outlive the record
    // converter made from cv.
    oconvert cv{0, prowIn, prowOut, &pfunc};
    vrkucascRecord* prec = nullptr;
    ASSERT_EQ(vrkucascRecordCreate(&cv, &prec), 0);
    ASSERT_NE(prec, nullptr);
    // 11 is exactly the width of an INTEGER field and 10 is one byte too few, although the text
    // "-7" would fit: the field with its blanks counts, not the digits.
    for (size_t ulRoom : {11, 10}) {
        SCOPED_TRACE(ulRoom);
        // The vector has 12 bytes in both rounds and only the size given to orowSetBuffer changes.
        // Byte 11 can therefore be read afterwards to see that the exact fit wrote nothing behind
        // itself.
        std::vector<uint8_t> out(12, 0xEE);
        EXPECT_EQ(orowSetBuffer(prowIn, buffer.data(), buffer.size(), 0), 0);
        EXPECT_EQ(orowSetBuffer(prowOut, out.data(), ulRoom, 0), 0);
        if (ulRoom == 11) {
            EXPECT_EQ(vrkucascRecordConvert(prec, prowIn, prowOut), 0);
            EXPECT_EQ(std::string(out.begin(), out.begin() + 11), "-7         ");
            EXPECT_EQ(out[11], 0xEE);
        } else {
            // The assertion ends a child process, so the rows and the record converter are still
            // whole for the clean-up below. The cast drops a result that never arrives.
            EXPECT_DEATH((void)vrkucascRecordConvert(prec, prowIn, prowOut), "pcEnd <= prowOut->pcBufferEnd");
        }
    }
    vrkucascRecordDestroy(prec);
    orowDestroy(prowIn);
    orowDestroy(prowOut);
    vrkucoreDestroyModule();
}

// Walks the converter table up to the line with a null function, which is its end mark, and checks
// that a pair of type codes can't be found twice.
TEST(AscTable, EveryKeyOnceAndInItsFormat)
{
    std::vector<uint32_t> keys;
    for (const oconvertTabLine* p = aconvertTabLineAsc; p->pfuncConvert != nullptr; p++) {
        EXPECT_EQ(p->usTypeOut & 0xF000, 0xC000);
        // Input code in the high half and output code in the low half: 0x0802 with 0xC802 is
        // 0x0802C802. The cast comes before the shift because a 16-bit code would be promoted to
        // int, where 0xD802 << 16 does not fit.
        keys.push_back(uint32_t(p->usTypeIn) << 16 | p->usTypeOut);
    }
    std::sort(keys.begin(), keys.end());
    // adjacent_find sees equal neighbours only, so the keys have to be sorted first.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // The sum of the 281 keys for page rows and the 372 for fetched rows that the rule in the next
    // test produces; a new converter changes both tests.
    EXPECT_EQ(keys.size(), 653u);
    // Numbers, DECIMAL, CHAR and GRAPHIC share one converter for both row kinds.
    EXPECT_EQ(ucoreAscFunction(0x0802, 0xC802), ucoreAscFunction(0xD802, 0xC802));
    // VARCHAR needs two converters, since a page row leads to its value through a descriptor and a
    // flag, and a fetched row through a slot and an indicator that is also the length.
    EXPECT_NE(ucoreAscFunction(0x0808, 0xC808), ucoreAscFunction(0xD808, 0xC808));
}

// The table against its rule: the keys of every type, null variant, output
// variant and row kind, and which keys share a converter.
TEST(AscTable, HoldsEveryKeyOfTheRule)
{
    std::vector<uint32_t> expected;
    // Adds four keys for one pair: input nullable or not, output with an indicator or not.
    // quartet(0x02, 0x0202) gives 0x0002C202, 0x0002CA02, 0x0802C202 and 0x0802CA02.
    auto quartet = [&](uint16_t t, uint16_t o) {
        // The cast is needed because t | 0x0800 is an int, and the elements of the list must have
        // one type.
        for (uint16_t usIn : {t, static_cast<uint16_t>(t | 0x0800)})
            for (uint16_t usInd : {0, 0x0800})
                expected.push_back(uint32_t(usIn) << 16 | (0xC000 | usInd | o));
    };
    size_t ulPage = 0;
    // Page rows have to come first: ulPage is taken at the end of that round, and the count of
    // fetched keys is what follows it.
    for (bool boFetched : {false, true}) {
        uint16_t f = boFetched ? 0xD000 : 0;
        // Each type with the bit of its second form: 0x0400 for packed DECIMAL and 0x0200 for the
        // others, where it means stored bytes for numbers and code-page conversion for strings.
        // These 12 types give 12 x 2 x 4 = 96 keys for each row kind.
        const uint16_t ausPlain[][2] = {{0x01, 0x0200}, {0x02, 0x0200}, {0x06, 0x0200}, {0x05, 0x0200},
                                        {0x04, 0x0200}, {0x03, 0x0400}, {0x07, 0x0200}, {0x08, 0x0200},
                                        {0x09, 0x0200}, {0x0D, 0x0200}, {0x0E, 0x0200}, {0x0F, 0x0200}};
        for (const auto& a : ausPlain) {
            quartet(f | a[0], a[0]);
            quartet(f | a[0], a[1] | a[0]);
        }
        // The output code decides the input type: 0x31 to 0x40 go with 0x0A, 0x41 to 0x45 with
        // 0x0B, and 0x46 to 0x4B with 0x0C. The 27 codes make 108 keys for page rows and 216 for
        // fetched ones, which also have the 0x0200 form.
        for (uint16_t o = 0x31; o <= 0x4B; o++) {
            uint16_t t = o <= 0x40 ? 0x0A : o <= 0x45 ? 0x0B : 0x0C;
            quartet(f | t, o);
            if (boFetched)
                quartet(f | t, 0x0200 | o);
        }
        quartet(f | 0x10, 0x10);
        quartet(f | 0x10, 0x0410);
        quartet(f | 0x10, 0x0510);
        for (uint16_t t : {0x11, 0x12})
            for (uint16_t v : {0x0000, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700})
                quartet(f | t, v | t);
        // Page rows only: 16 keys of the types 0x20 and 0x21, and one single key without null
        // variants, which is why the page total is odd.
        if (!boFetched) {
            expected.push_back(0x0030C030);
            for (uint16_t t : {0x20, 0x21}) {
                quartet(t, t);
                quartet(t, 0x0200 | t);
            }
            ulPage = expected.size();
        }
    }
    // 96 + 108 + 12 + 48 + 1 + 16 = 281. For fetched rows the sum is 96 + 216 + 12 + 48 = 372.
    // Checking the totals first shows whether a later difference lies in the rule or in the table.
    EXPECT_EQ(ulPage, 281u);
    EXPECT_EQ(expected.size() - ulPage, 372u);
    std::vector<uint32_t> keys;
    std::vector<oconvertFunction> functions;
    for (const oconvertTabLine* p = aconvertTabLineAsc; p->pfuncConvert != nullptr; p++) {
        keys.push_back(uint32_t(p->usTypeIn) << 16 | p->usTypeOut);
        functions.push_back(p->pfuncConvert);
    }
    // Both lists are sorted because the order of the table's lines is not part of the rule.
    // Comparing whole vectors then finds a missing key, an extra one and a doubled one alike.
    std::sort(expected.begin(), expected.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, expected);
    std::sort(functions.begin(), functions.end());
    // unique moves the distinct pointers to the front and returns their end, so the difference is
    // the number of different converters. It depends on the sort above, as it drops equal
    // neighbours only.
    EXPECT_EQ(std::unique(functions.begin(), functions.end()) - functions.begin(), 281);
    // Keys that differ only in bits without effect meet one converter.
    EXPECT_EQ(ucoreAscFunction(0xD80A, 0xC833), ucoreAscFunction(0xD80A, 0xCA33));
    // Output codes 0x31 and 0x3B are both dates that differ by their template, which the
    // descriptor holds, so one converter can serve both.
    EXPECT_EQ(ucoreAscFunction(0x080A, 0xC831), ucoreAscFunction(0x080A, 0xC83B));
    EXPECT_NE(ucoreAscFunction(0x080A, 0xC831), ucoreAscFunction(0xD80A, 0xC831));
    EXPECT_EQ(ucoreAscFunction(0x0811, 0xCC11), ucoreAscFunction(0x0812, 0xCF12));
    EXPECT_EQ(ucoreAscFunction(0x0811, 0xCC11), ucoreAscFunction(0x0810, 0xCD10));
    EXPECT_NE(ucoreAscFunction(0x0811, 0xCC11), ucoreAscFunction(0xD811, 0xCC11));
    EXPECT_NE(ucoreAscFunction(0x0811, 0xC811), ucoreAscFunction(0x0811, 0xCA11));
    EXPECT_EQ(ucoreAscFunction(0x0B, 0xC041), ucoreAscFunction(0x0B, 0xC044));
    EXPECT_EQ(ucoreAscFunction(0x0C, 0xC047), ucoreAscFunction(0x0C, 0xC04A));
}

// The bytes the system's uconv program gives for sText (UTF-8) converted from
// code page pzcFrom to pzcTo, through a temporary file; none when it fails.
bool uconvBytes(const std::string& sText, const char* pzcFrom, const char* pzcTo, std::string* psOut)
{
    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
    // six X.
    char acName[] = "/tmp/ascuconvXXXXXX";
    int fd = mkstemp(acName);
    if (fd < 0)
        return false;
    // A short write counts as a failure; otherwise uconv would convert a truncated text and give a
    // wrong expectation without any error.
    bool boOk = write(fd, sText.data(), sText.size()) == static_cast<ssize_t>(sText.size());
    close(fd);
    std::string sCommand = std::string("uconv -f ") + pzcFrom + " -t " + pzcTo + " " + acName + " 2>/dev/null";
    FILE* pf = boOk ? popen(sCommand.c_str(), "r") : nullptr;
    // Cleared even when the program was not started, so a failed call never leaves bytes of an
    // earlier one in the caller's string.
    psOut->clear();
    if (pf != nullptr) {
        char ac[256];
        size_t n;
        // Appends by count and not as a C string, since UTF-16BE output has a zero byte in front
        // of each Latin letter.
        while ((n = fread(ac, 1, sizeof ac, pf)) > 0)
            psOut->append(ac, n);
        // pclose waits for the program and returns its exit status. Output that was read before
        // uconv failed is thus still reported as a failure.
        boOk = pclose(pf) == 0;
    } else
        boOk = false;
    unlink(acName);
    return boOk;
}

// VARCHAR values converted by the ASC converter against uconv, both ways
// between EBCDIC (37, 500 and the stateful 930) and UTF-8 or UTF-16BE.
TEST(AscStrings, ConvertedAsUconvConverts)
{
    // The expectations come from an outside program, so a machine without it skips the test
    // instead of failing it.
    if (system("uconv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "uconv is not installed";
    struct Case
    {
        uint16_t usFrom, usTo;
        const char *pzcFrom, *pzcTo;
        const char* pzcText; // UTF-8
    };
    // Brackets, exclamation mark, bar, caret and cent sign sit at different places in code pages
    // 37 and 500, so mixing the two up shows in the bytes.
    const char* pzcLatin = "Hello [World] !|^\xC2\xA2 0123";
    // Half-width katakana, kanji and an ideographic space stand between Latin letters, which makes
    // code page 930 shift into double-byte mode and back more than once.
    const char* pzcKanji = "AB12 \xEF\xBD\xB1\xE6\xBC\xA2\xE5\xAD\x97 XY \xE3\x80\x80Z";
    const Case cases[] = {
        {37, 1208, "ibm-37", "utf-8", pzcLatin},      {500, 1208, "ibm-500", "utf-8", pzcLatin},
        {930, 1208, "ibm-930", "utf-8", pzcKanji},    {1208, 37, "utf-8", "ibm-37", pzcLatin},
        {1208, 500, "utf-8", "ibm-500", pzcLatin},    {1208, 930, "utf-8", "ibm-930", pzcKanji},
        {37, 1200, "ibm-37", "utf-16be", pzcLatin},   {500, 1200, "ibm-500", "utf-16be", pzcLatin},
        {930, 1200, "ibm-930", "utf-16be", pzcKanji}, {1200, 930, "utf-16be", "ibm-930", pzcKanji},
        {37, 500, "ibm-37", "ibm-500", pzcLatin},
    };
    for (const Case& c : cases) {
        std::string sSource, sExpected;
        const char* pzcSourceName = c.usFrom == 1208 ? "utf-8" : c.pzcFrom;
        // The source bytes and the expected bytes are both made by uconv from the same UTF-8 text.
        // For 37 to 500 the converter gets the ibm-37 form and has to arrive at the ibm-500 form.
        ASSERT_TRUE(uconvBytes(c.pzcText, "utf-8", pzcSourceName, &sSource)) << c.pzcFrom;
        ASSERT_TRUE(uconvBytes(c.pzcText, "utf-8", c.pzcTo, &sExpected)) << c.pzcTo;
        UcoreData pd = ucoreAsc(nullptr, nullptr, 0, "");
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        // Four bytes of work space for each source byte; the call must come after the CCSID pair
        // is set and before the conversion runs.
        EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4 * static_cast<int32_t>(sSource.size())), 0);
        uint32_t ulLength = static_cast<uint32_t>(sSource.size());
        Bytes row = {0, 8, 0, static_cast<uint8_t>(sSource.size()), 0, 0, 0, 0};
        row.insert(row.end(), sSource.begin(), sSource.end());
        // A UTF-16 source has to be a VARGRAPHIC column, whose declared length counts two-byte
        // units. That is why ulLength is halved below, while the length in the row's descriptor
        // stays in bytes.
        uint16_t usType = c.usFrom == 1200 ? 0x0E : 0x08;
        if (usType == 0x0E)
            ulLength /= 2;
        UcoreField f = ucoreRun(usType, 0xC200 | usType, ulLength, row, pd.get());
        EXPECT_EQ(f.iRc, 0) << c.pzcFrom << " to " << c.pzcTo;
        // The converted bytes, then the output's blank (an empty pad string) to the width.
        ASSERT_GE(f.sField.size(), sExpected.size()) << c.pzcFrom << " to " << c.pzcTo;
        EXPECT_EQ(f.sField.substr(0, sExpected.size()), sExpected) << c.pzcFrom << " to " << c.pzcTo;
        // The UTF-16BE blank is 00 20. It begins with a zero byte, so the string needs its length
        // given, or it would be empty.
        std::string sBlank = c.usTo == 1200                                                   ? std::string("\0 ", 2)
                             : (ocharGetFlagCcsid(c.usTo) & OCHAR_F_FAMILY) == OCHAR_F_EBCDIC ? "\x40"
                                                                                              : " ";
        // Whole blanks are added until the rest of the field is covered, and the last one is cut
        // to fit. The size check above has to stop the test first when the field is too short,
        // because the subtraction is unsigned and would give a huge fill length.
        std::string sFill;
        while (sFill.size() < f.sField.size() - sExpected.size())
            sFill += sBlank;
        sFill.resize(f.sField.size() - sExpected.size());
        EXPECT_EQ(f.sField.substr(sExpected.size()), sFill) << c.pzcFrom << " to " << c.pzcTo;
    }
}

} // namespace
