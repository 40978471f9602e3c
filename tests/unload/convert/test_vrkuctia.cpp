// Fixed-binary converters: field bytes and widths per family, null indicators
// before and after the value, NULL defaults, code-page conversion, EBCDIC
// digits of dates and times, rows decoded from pages and rows fetched through
// SQL, the conversion table, and failures that reach the converter's result.
#include "oconvert.h"
#include "ucore_fixture.h"
#include "vrkuctia.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes be16(int v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

Bytes be32(int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

const std::string kZero(1, '\0');

// Where the descriptor puts the indicator: none, after a value part of the
// case's width, or before the value.
enum Ind
{
    NONE,
    AFTER,
    BEFORE
};

// A fixed-binary descriptor with the format's defaults: pad " ", one byte per
// character, NULL text "?" and not-NULL text X'00'.
UcoreData tiaData(Ind ind, int iWidth = 0, const std::string& sNotNull = kZero, const std::string& sNull = "?",
                  const std::string& sPad = " ")
{
    UcoreData pd(vrkucoreDataCreate());
    ucoreSetText(&pd->charPad, sPad);
    pd->sCharSize = 1;
    if (ind != NONE) {
        pd->pcharNotNull = ucoreText(sNotNull);
        pd->pcharNull = ucoreText(sNull);
        if (ind == AFTER)
            pd->sNullIndPos = static_cast<int16_t>(iWidth);
        else
            pd->sValuePos = static_cast<int16_t>(sNotNull.size());
    }
    EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4 * 64), 0);
    return pd;
}

void setDefault(vrkucoreData* pd, const std::string& s)
{
    ocharDestroy(pd->pcharNullDefault);
    pd->pcharNullDefault = ucoreText(s);
}

// The function the registry keeps for a key: the table's last entry of it.
oconvertFunction tiaFunction(uint16_t usIn, uint16_t usOut)
{
    oconvertFunction pfunc = nullptr;
    for (const oconvertTabLine* p = aconvertTabLineTia; p->pfuncConvert != nullptr; p++)
        if (p->usTypeIn == usIn && p->usTypeOut == usOut)
            pfunc = p->pfuncConvert;
    return pfunc;
}

// Converts one column through the DSNTIAUL table's converter (see ucoreRunFunction).
UcoreField tiaRun(uint16_t usIn, uint16_t usOut, uint32_t ulLength, const Bytes& data, vrkucoreData* pd,
                  int32_t iOffset = 0)
{
    pd->ulKey = static_cast<uint32_t>(usIn) << 16 | usOut;
    return ucoreRunFunction(tiaFunction(usIn, usOut), usIn, usOut, ulLength, data, pd, iOffset);
}

std::string hex(const std::string& s)
{
    static const char acHex[] = "0123456789ABCDEF";
    std::string str;
    for (unsigned char c : s) {
        str += acHex[c >> 4];
        str += acHex[c & 0x0F];
    }
    return str;
}

// A value followed by its null mark: a flag byte, or a 4-byte indicator for
// rows fetched through SQL.
Bytes withMark(Bytes value, int iMark, bool boFetched)
{
    return cat(std::move(value), boFetched ? be32(iMark) : Bytes{static_cast<uint8_t>(iMark)});
}

// ---------------------------------------------------------------------------
// Numbers

TEST(TiaNumbers, StoredBytesWithEveryNullVariant)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength; // DECIMAL: p << 8 | s
        Bytes data;
        Ind ind;
        int iWidth;
        const char* pzcDefault;
        std::string sExpected; // hexadecimal
    };
    const Case cases[] = {
        // Plain: the stored bytes, big-endian, packed decimals as they are.
        {0x0001, 0xE001, 0, {0xFF, 0xFF}, NONE, 0, nullptr, "FFFF"},
        {0x0002, 0xE002, 0, {0, 0, 0, 1}, NONE, 0, nullptr, "00000001"},
        {0x0006, 0xE006, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, NONE, 0, nullptr, "FFFFFFFFFFFFFFFE"},
        {0x0005, 0xE005, 0, {0x3F, 0x80, 0, 0}, NONE, 0, nullptr, "3F800000"},
        {0x0004, 0xE004, 0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, NONE, 0, nullptr, "3FF0000000000000"},
        {0x0003, 0xE003, 5 << 8 | 2, {0x12, 0x34, 0x5D}, NONE, 0, nullptr, "12345D"},
        {0x0003, 0xE003, 6 << 8 | 2, {0x01, 0x23, 0x45, 0x6C}, NONE, 0, nullptr, "0123456C"},
        {0x0003, 0xE003, 31 << 8, Bytes(15, 0x99), NONE, 0, nullptr, ""}, // 16 bytes, filled below
        // N: the indicator after or before the value, zeros for NULL.
        {0x0801, 0xE801, 0, {0, 5, 0}, AFTER, 2, nullptr, "000500"},
        {0x0801, 0xE801, 0, {0, 5, 1}, AFTER, 2, nullptr, "00003F"},
        {0x0801, 0xE801, 0, {0, 5, 0x80}, AFTER, 2, nullptr, "00003F"},
        {0x0801, 0xE801, 0, {0, 5, 0}, BEFORE, 2, nullptr, "000005"},
        {0x0801, 0xE801, 0, {0, 5, 1}, BEFORE, 2, nullptr, "3F0000"},
        {0x0803, 0xE803, 5 << 8 | 2, {0x12, 0x34, 0x5D, 0}, AFTER, 3, nullptr, "12345D00"},
        {0x0803, 0xE803, 5 << 8 | 2, {0x12, 0x34, 0x5D, 1}, AFTER, 3, nullptr, "0000003F"},
        // Force: the not-NULL text always, no mark read.
        {0x0002, 0xE802, 0, {0, 0, 0, 1}, AFTER, 4, nullptr, "0000000100"},
        {0x0003, 0xE803, 3 << 8, {0x12, 0x3F}, BEFORE, 2, nullptr, "00123F"},
        // NoNull: the NULL default for NULL, the value otherwise; no indicator.
        {0x0802, 0xE002, 0, {1, 2, 3, 4, 1}, NONE, 0, "\x00\x00\x00\x09", "00000009"},
        {0x0802, 0xE002, 0, {1, 2, 3, 4, 0}, NONE, 0, "\x00\x00\x00\x09", "01020304"},
        {0x0806,
         0xE006,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 1},
         NONE,
         0,
         "\x11\x22\x33\x44\x55\x66\x77\x88",
         "1122334455667788"},
        {0x0803, 0xE003, 5 << 8, {0x12, 0x34, 0x5D, 1}, NONE, 0, "\x00\x00\x0C", "00000C"},
    };
    for (const Case& c : cases) {
        UcoreData pd = tiaData(c.ind, c.iWidth);
        if (c.pzcDefault != nullptr)
            setDefault(pd.get(), std::string(c.pzcDefault, c.iWidth > 0 ? c.iWidth : c.data.size() - 1));
        std::string sExpected = c.sExpected.empty() ? std::string(30, '9') + "9C" : c.sExpected;
        Bytes data = c.data;
        if (c.sExpected.empty())
            data.push_back(0x9C);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, data, pd.get());
        EXPECT_EQ(hex(f.sField), sExpected) << std::hex << c.usIn << ">" << c.usOut;
        EXPECT_EQ(f.iRc, 0);
    }
}

TEST(TiaNumbers, FetchedRowsTestTheIndicatorWordNotTheValue)
{
    struct Case
    {
        int32_t iIndicator;
        const char* pzcExpected;
    };
    const Case cases[] = {{-1, "000000003F"}, {-2, "000000003F"}, {0, "0000000700"}, {5, "0000000700"}};
    for (const Case& c : cases) {
        UcoreData pd = tiaData(AFTER, 4);
        EXPECT_EQ(hex(tiaRun(0xD802, 0xE802, 0, withMark({0, 0, 0, 7}, c.iIndicator, true), pd.get()).sField),
                  c.pzcExpected);
        // NoNull: the default for NULL, whatever the value bytes hold.
        UcoreData pdNoNull = tiaData(NONE);
        setDefault(pdNoNull.get(), std::string("\x00\x00\x00\x2A", 4));
        EXPECT_EQ(hex(tiaRun(0xD802, 0xE002, 0, withMark({0, 0, 0, 7}, c.iIndicator, true), pdNoNull.get()).sField),
                  c.iIndicator < 0 ? "0000002A" : "00000007");
    }
}

TEST(TiaNumbers, IndicatorSlotIsAsWideAsTheLongerText)
{
    // The slot holds the longer of the two texts whole (the control step and
    // the LOAD statement count it so); the shorter is completed with the pad
    // string.
    struct Case
    {
        const char* pzcNull;
        int iMark;
        const char* pzcExpected;
    };
    const Case cases[] = {{"???", 1, "00003F3F3F"}, {"?", 1, "00003F20"}, {"???", 0, "00054E4E20"}};
    for (const Case& c : cases) {
        UcoreData pd = tiaData(AFTER, 2, "NN", c.pzcNull);
        EXPECT_EQ(hex(tiaRun(0x0801, 0xE801, 0, {0, 5, static_cast<uint8_t>(c.iMark)}, pd.get()).sField),
                  c.pzcExpected);
    }
}

// The control step places value and indicator side by side: a descriptor
// whose indicator lies past the value part, or a date column without its
// template, is a programming error, not data to write.
TEST(TiaNumbers, DescriptorOutsideItsFieldIsAnInvariant)
{
    UcoreData pd = tiaData(AFTER, 3);
    EXPECT_DEATH(tiaRun(0x0801, 0xE801, 0, {0, 5, 0}, pd.get()), "sNullIndPos <= W");
    UcoreData pdDate = tiaData(NONE);
    EXPECT_DEATH(tiaRun(0x000A, 0xE00A, 0, {0x20, 0x05, 0x11, 0x28}, pdDate.get()), "pcTemplate != NULL");
}

// ---------------------------------------------------------------------------
// CHAR and GRAPHIC

TEST(TiaStrings, CharsAsStoredOrConvertedAndPadded)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        Ind ind;
        uint16_t usCcsidOut; // 0: no conversion
        std::string sPad;
        const char* pzcDefault;
        std::string sExpected;
    };
    const Case cases[] = {
        {0x0007, 0xE007, 5, bytesOf("AB   "), NONE, 0, " ", nullptr, "AB   "},
        // UTF-8 takes up to 3 bytes a character: the converted text, then pad copies.
        {0x0007, 0xE207, 5, bytesOf("AB   "), NONE, 1208, " ", nullptr, "AB" + std::string(13, ' ')},
        {0x0007, 0xE207, 1, {0x82}, NONE, 1208, " ", nullptr, "\xC3\xA9 "},
        // A pad string of two bytes is cut where the field ends.
        {0x0007, 0xE207, 1, {0x82}, NONE, 1208, std::string("\x00\x20", 2), nullptr, std::string("\xC3\xA9\x00", 3)},
        {0x0007, 0xE207, 2, bytesOf("A "), NONE, 1208, kZero, nullptr, std::string("A \0\0\0\0", 6)},
        {0x0007, 0xEA07, 2, bytesOf("AB"), BEFORE, 1208, " ", nullptr, kZero + "AB    "},
        // N: zeros for NULL in the converted width too.
        {0x0807, 0xEA07, 4, withMark(bytesOf("ABCD"), 1, false), AFTER, 1200, " ", nullptr, std::string(8, '\0') + "?"},
        {0x0807, 0xEA07, 2, withMark(bytesOf("AB"), 0, false), AFTER, 1200, " ", nullptr, std::string("\0A\0B\0", 5)},
        {0x0807, 0xE807, 3, withMark(bytesOf("ABC"), 1, false), BEFORE, 0, " ", nullptr, "?" + std::string(3, '\0')},
        // NoNull: the default in place of NULL, converted like a value.
        {0x0807, 0xE207, 4, withMark(bytesOf("ABCD"), 1, false), NONE, 1208, " ", "XY  ", "XY" + std::string(10, ' ')},
        {0x0807, 0xE007, 4, withMark(bytesOf("ABCD"), 1, false), NONE, 0, " ", "WXYZ", "WXYZ"},
        {0x0807, 0xE007, 4, withMark(bytesOf("ABCD"), 0, false), NONE, 0, " ", "WXYZ", "ABCD"},
        {0xD807, 0xE007, 4, withMark(bytesOf("ABCD"), -1, true), NONE, 0, " ", "WXYZ", "WXYZ"},
        // A shorter column default is completed with the pad string.
        {0x0807, 0xE007, 4, withMark(bytesOf("ABCD"), 1, false), NONE, 0, " ", "W", "W   "},
        {0xD807, 0xE807, 2, withMark(bytesOf("AB"), -1, true), AFTER, 0, " ", nullptr, std::string("\0\0?", 3)},
    };
    for (const Case& c : cases) {
        int iWidth = static_cast<int>(c.ulLength) * (c.usCcsidOut == 1208 ? 3 : c.usCcsidOut == 1200 ? 2 : 1);
        UcoreData pd = tiaData(c.ind, iWidth, kZero, "?", c.sPad);
        if (c.usCcsidOut != 0)
            ucoreConvert(pd.get(), 850, c.usCcsidOut);
        if (c.pzcDefault != nullptr)
            setDefault(pd.get(), c.pzcDefault);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(hex(f.sField), hex(c.sExpected)) << std::hex << c.usIn << ">" << c.usOut;
        EXPECT_EQ(f.iRc, 0);
    }
}

TEST(TiaStrings, NullableCharWithoutIndicatorNeverTakesTheInputBytesForNull)
{
    // Both kinds of row have a plain entry under these keys in the table; the
    // NoNull entry after it is the one that serves them.
    for (uint16_t usIn : {0x0807, 0xD807}) {
        bool boFetched = usIn == 0xD807;
        UcoreData pd = tiaData(NONE);
        setDefault(pd.get(), "NUL");
        EXPECT_EQ(tiaRun(usIn, 0xE007, 3, withMark(bytesOf("ABC"), boFetched ? -1 : 1, boFetched), pd.get()).sField,
                  "NUL");
    }
}

TEST(TiaStrings, GraphicsAsStoredOrInTheDoubleByteCcsid)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        Ind ind;
        uint16_t usCcsidIn, usCcsidOut;
        const char* pzcDefault;
        int iDefault;
        std::string sExpected; // hexadecimal
    };
    const Bytes kTwoSpaces{0x30, 0x00, 0x30, 0x00};
    const Case cases[] = {
        {0x000D, 0xE00D, 1, {0x30, 0x42}, NONE, 0, 0, nullptr, 0, "3042"},
        {0x080D, 0xE80D, 2, withMark(kTwoSpaces, 1, false), AFTER, 0, 0, nullptr, 0, "000000003F"},
        {0x080D, 0xE80D, 2, withMark(kTwoSpaces, 0, false), AFTER, 0, 0, nullptr, 0, "3000300000"},
        {0xD80D, 0xE80D, 2, withMark(kTwoSpaces, -1, true), BEFORE, 0, 0, nullptr, 0, "3F00000000"},
        {0x000D, 0xE80D, 1, {0x30, 0x42}, BEFORE, 0, 0, nullptr, 0, "003042"},
        // NoNull: the first 2 x L bytes of the default; a short one ends in
        // the column's double-byte blank, which a loader keeps as the value's.
        {0x080D, 0xE00D, 2, withMark(kTwoSpaces, 1, false), NONE, 0, 0, "\x30\x41\x30\x42\x30\x43", 6, "30413042"},
        {0x080D, 0xE00D, 2, withMark(kTwoSpaces, 1, false), NONE, 0, 0, "\x30\x41", 2, "30413000"},
        // UTF-16 into the EBCDIC double-byte code page and back.
        {0x000D, 0xE20D, 2, kTwoSpaces, NONE, 1200, 16684, nullptr, 0, "40404040"},
        {0x000D, 0xE20D, 2, {0x40, 0x40, 0x40, 0x40}, NONE, 16684, 1200, nullptr, 0, "30003000"},
        {0x080D, 0xEA0D, 2, withMark(kTwoSpaces, 1, false), AFTER, 1200, 16684, nullptr, 0, "000000003F"},
        // A converted value shorter than its field ends in the output's
        // blank: X'4040' in the double-byte EBCDIC page, U+0020 in UTF-16
        // and UCS-2, never X'00'.
        {0x080D, 0xE20D, 2, withMark(kTwoSpaces, 1, false), NONE, 1200, 16684, "\x30\x00", 2, "40404040"},
        {0x080D, 0xE20D, 2, withMark(kTwoSpaces, 1, false), NONE, 16684, 1200, "\x40\x40", 2, "30000020"},
        {0x080D, 0xE20D, 2, withMark(kTwoSpaces, 1, false), NONE, 1200, 13488, "\x30\x00", 2, "30000020"},
        // UTF-8 output: B x L bytes, the converted text and the blank.
        {0x000D, 0xE20D, 2, {0x00, 0x41, 0x30, 0x00}, NONE, 1200, 1208, nullptr, 0, "41E380802020"},
    };
    for (const Case& c : cases) {
        int iWidth = 2 * static_cast<int>(c.ulLength);
        // The control step's pad of a double-byte column: its own blank.
        UcoreData pd = tiaData(c.ind, iWidth, kZero, "?", std::string("\x30\x00", 2));
        pd->sCharSize = 2;
        if (c.usCcsidOut != 0)
            ucoreConvert(pd.get(), c.usCcsidIn, c.usCcsidOut);
        if (c.pzcDefault != nullptr)
            setDefault(pd.get(), std::string(c.pzcDefault, static_cast<size_t>(c.iDefault)));
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(hex(f.sField), c.sExpected) << std::hex << c.usIn << ">" << c.usOut << " " << c.usCcsidOut;
        EXPECT_EQ(f.iRc, 0);
    }
}

TEST(TiaStrings, ConversionThatDoesNotFitReachesTheResult)
{
    // One byte a character for a text that needs two: the field keeps its
    // width, no part of a character is written and the converter says the
    // value was cut. The length field counts what the area holds: nothing.
    UcoreData pd = tiaData(NONE);
    ucoreConvert(pd.get(), 850, 1208);
    pd->sCharSize = 1;
    UcoreField f = tiaRun(0x0007, 0xE207, 1, {0x82}, pd.get());
    EXPECT_EQ(f.sField.size(), 1u);
    EXPECT_EQ(f.iRc, VRKUCORE_W_CUT);
    f = tiaRun(0x0008, 0xE208, 1, cat(cat(be16(4), be16(1)), {0x82}), pd.get());
    EXPECT_EQ(hex(f.sField), "000000");
    EXPECT_EQ(f.iRc, VRKUCORE_W_CUT);
}

// ---------------------------------------------------------------------------
// Varying strings and expression results

// A value in each input layout: a page slot (16-bit offset and length, then
// the flag byte) with the data behind it; a long-field descriptor; a fetch
// slot; an evaluator result in place.
Bytes pageVar(const Bytes& value, int iFlag)
{
    return cat(cat(cat(be16(5), be16(static_cast<int>(value.size()))), {static_cast<uint8_t>(iFlag)}), value);
}
Bytes pageLong(const Bytes& value, int iFlag)
{
    Bytes lf = cat(cat(be32(static_cast<int32_t>(value.size())), be32(0)), be32(17));
    return cat(cat(cat(cat(be16(5), be16(12)), {static_cast<uint8_t>(iFlag)}), lf), value);
}
Bytes fetched(const Bytes& value, int iLenInd)
{
    return cat(cat(cat(be32(12), be32(static_cast<int32_t>(value.size()))), be32(iLenInd)), value);
}
Bytes expr(const Bytes& value, int iFlag)
{
    return cat(cat(be16(iFlag == 0 ? static_cast<int>(value.size()) : 0), {static_cast<uint8_t>(iFlag)}), value);
}

TEST(TiaVarying, LengthThenDataFilledWithZerosInEveryLayout)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        Ind ind;
        const char* pzcDefault;
        std::string sExpected; // hexadecimal
    };
    const Bytes abc = bytesOf("ABC");
    const Case cases[] = {
        {0x0008, 0xE008, 5, pageVar(abc, 0), NONE, nullptr,
         "0003414243"
         "0000"},
        {0x0008, 0xE008, 5, pageVar({}, 0), NONE, nullptr,
         "0000"
         "0000000000"},
        {0x0008, 0xE008, 3, pageVar(abc, 0), NONE, nullptr, "0003414243"},
        {0x0808, 0xE808, 5, pageVar(abc, 0), AFTER, nullptr,
         "0003414243"
         "0000"
         "00"},
        {0x0808, 0xE808, 5, pageVar(abc, 1), AFTER, nullptr,
         "0000"
         "0000000000"
         "3F"},
        {0x0808, 0xE808, 5, pageVar(abc, 1), BEFORE, nullptr,
         "3F"
         "0000"
         "0000000000"},
        {0x0008, 0xE808, 5, pageVar(abc, 0), BEFORE, nullptr,
         "00"
         "0003414243"
         "0000"},
        {0x0808, 0xE008, 5, pageVar(abc, 1), NONE, "ZZ",
         "0002"
         "5A5A000000"},
        {0x0808, 0xE008, 5, pageVar(abc, 1), NONE, "",
         "0000"
         "0000000000"},
        {0x0009, 0xE009, 5, pageLong(abc, 0), NONE, nullptr,
         "0003414243"
         "0000"},
        {0x0809, 0xE809, 5, pageLong(abc, 1), AFTER, nullptr,
         "0000"
         "0000000000"
         "3F"},
        {0xD008, 0xE008, 5, fetched(abc, 3), NONE, nullptr,
         "0003414243"
         "0000"},
        {0xD808, 0xE808, 5, fetched(abc, -1), AFTER, nullptr,
         "0000"
         "0000000000"
         "3F"},
        {0xD808, 0xE008, 5, fetched(abc, -1), NONE, "Q",
         "0001"
         "5100000000"},
        {0xD009, 0xE809, 5, fetched(abc, 3), AFTER, nullptr,
         "0003414243"
         "0000"
         "00"},
        {0xD809, 0xE809, 5, fetched(abc, -1), AFTER, nullptr,
         "0000"
         "0000000000"
         "3F"},
        {0x0020, 0xE020, 10, expr(abc, 0), NONE, nullptr,
         "0003414243"
         "00000000000000"},
        {0x0820, 0xE820, 10, expr(abc, 0xFF), AFTER, nullptr,
         "0000"
         "00000000000000000000"
         "3F"},
        {0x0820, 0xE820, 4, expr(abc, 0x01), AFTER, nullptr,
         "0000"
         "00000000"
         "3F"},
        {0x0820, 0xE020, 4, expr(abc, 0xFF), NONE, "DE",
         "0002"
         "44450000"},
        {0x0020, 0xE820, 4, expr({}, 0), AFTER, nullptr,
         "0000"
         "00000000"
         "00"},
        // Graphic: the length in characters, the data area twice L bytes.
        {0x000E, 0xE00E, 3, pageVar({0x30, 0x41, 0x30, 0x42}, 0), NONE, nullptr,
         "0002"
         "30413042"
         "0000"},
        {0x000E, 0xE00E, 3, pageVar({0x30, 0x41, 0x30, 0x42, 0x30}, 0), NONE, nullptr,
         "0002"
         "3041304230"
         "00"},
        {0x080E, 0xE80E, 2, pageVar({0x30, 0x41}, 1), AFTER, nullptr,
         "0000"
         "00000000"
         "3F"},
        {0x080E, 0xE00E, 2, pageVar({0x30, 0x41}, 1), NONE, "\x30\x43",
         "0001"
         "30430000"},
        {0xD00E, 0xE00E, 2, fetched({0x30, 0x41}, 2), NONE, nullptr,
         "0001"
         "30410000"},
        {0x000F, 0xE00F, 4, pageLong({0x30, 0x41, 0x30, 0x42, 0x30, 0x43}, 0), NONE, nullptr,
         "0003"
         "304130423043"
         "0000"},
        {0xD80F, 0xE80F, 4, fetched({0x30, 0x41}, -1), AFTER, nullptr,
         "0000"
         "0000000000000000"
         "3F"},
        {0x0021, 0xE021, 3, expr({0x30, 0x41, 0x30, 0x42}, 0), NONE, nullptr,
         "0002"
         "30413042"
         "0000"},
        {0x0821, 0xE821, 3, expr({0x30, 0x41}, 0xFF), AFTER, nullptr,
         "0000"
         "000000000000"
         "3F"},
    };
    for (const Case& c : cases) {
        bool boGraphic = (c.usIn & 0xFF) == 0x0E || (c.usIn & 0xFF) == 0x0F || (c.usIn & 0xFF) == 0x21;
        int iWidth = 2 + (boGraphic ? 2 : 1) * static_cast<int>(c.ulLength);
        UcoreData pd = tiaData(c.ind, iWidth);
        if (c.pzcDefault != nullptr)
            setDefault(pd.get(), c.pzcDefault);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        if (!c.sExpected.empty()) {
            EXPECT_EQ(hex(f.sField), c.sExpected) << std::hex << c.usIn << ">" << c.usOut;
        }
        EXPECT_EQ(f.iRc, 0);
    }
}

// A loader reads as many bytes as the length field says: it counts the bytes
// after conversion (characters for a graphic value), never those before.
TEST(TiaVarying, ConvertedLengthCountsTheConvertedBytes)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        uint16_t usCcsidIn, usCcsidOut;
        Ind ind;
        std::string sExpected; // hexadecimal
    };
    const Case cases[] = {
        // e acute takes two bytes in UTF-8: the length field says 2.
        {0x0008, 0xE208, 2, pageVar({0x82}, 0), 850, 1208, NONE,
         "0002"
         "C3A9"
         "00000000"},
        {0xD008, 0xE208, 2, fetched({0x82}, 1), 850, 1208, NONE,
         "0002"
         "C3A9"
         "00000000"},
        {0x0009, 0xE209, 1, pageLong({0x82}, 0), 850, 1208, NONE,
         "0002"
         "C3A9"
         "00"},
        {0x0020, 0xE220, 2, expr({0x82, 0x41}, 0), 850, 1208, NONE,
         "0003"
         "C3A941"
         "000000"},
        // caf\xC3\xA9 takes five bytes in UTF-8 and four in EBCDIC.
        {0x0008, 0xE208, 5, pageVar({'c', 'a', 'f', 0xC3, 0xA9}, 0), 1208, 37, NONE,
         "0004"
         "83818651"
         "00"},
        {0xD009, 0xE209, 5, fetched({'c', 'a', 'f', 0xC3, 0xA9}, 5), 1208, 37, NONE,
         "0004"
         "83818651"
         "00"},
        {0x0808, 0xEA08, 2, pageVar({0x82}, 1), 850, 1208, AFTER,
         "0000"
         "000000000000"
         "3F"},
        {0x0008, 0xE208, 2, pageVar({}, 0), 850, 1208, NONE,
         "0000"
         "000000000000"},
        // Graphic: characters before conversion, into the double-byte page.
        {0x000E, 0xE20E, 2, pageVar({0x30, 0x00}, 0), 1200, 16684, NONE,
         "0001"
         "4040"
         "0000"},
        {0x0021, 0xE221, 2, expr({0x30, 0x00, 0x30, 0x00}, 0), 1200, 16684, NONE,
         "0002"
         "40404040"},
    };
    for (const Case& c : cases) {
        bool boGraphic = (c.usIn & 0xFF) == 0x0E || (c.usIn & 0xFF) == 0x21;
        UcoreData pd = tiaData(c.ind, 2 + (boGraphic ? 2 : 3) * static_cast<int>(c.ulLength));
        ucoreConvert(pd.get(), c.usCcsidIn, c.usCcsidOut);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        if (!c.sExpected.empty()) {
            EXPECT_EQ(hex(f.sField), c.sExpected) << std::hex << c.usIn << ">" << c.usOut;
        }
        EXPECT_EQ(f.iRc, 0);
    }
}

TEST(TiaVarying, ValueOutsideItsRowOrColumnReachesTheResult)
{
    // The field keeps its width whatever the slot says.
    struct Case
    {
        uint16_t usIn, usOut;
        Bytes data;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {0x0008, 0xE008, cat(cat(be16(100), be16(3)), {0}), "0000000000"}, // data past the row
        {0x0008, 0xE008, cat(cat(be16(-4), be16(3)), {0}), "0000000000"},  // before the record
        {0x0008, 0xE008, pageVar(bytesOf("ABCDE"), 0), "0003414243"},      // longer than the column: cut
        {0x0009, 0xE009, cat(cat(be16(60), be16(12)), {0}), "0000000000"}, // long-field descriptor outside
        {0xD008, 0xE008, fetched(bytesOf("ABCD"), 400), "0000000000"},     // fetched length past the row
        {0x0020, 0xE020, cat(be16(40), {0, 'A'}), "0000000000"},           // result past the row
    };
    for (const Case& c : cases) {
        UcoreData pd = tiaData(NONE);
        UcoreField f = tiaRun(c.usIn, c.usOut, 3, c.data, pd.get());
        EXPECT_EQ(hex(f.sField), c.pzcExpected) << std::hex << c.usIn;
        EXPECT_EQ(f.iRc, VRKUCORE_E_VALUE);
    }
}

// ---------------------------------------------------------------------------
// DATE, TIME and TIMESTAMP

// The descriptor of a date or time column of this format: its template in
// the given delimiters (one or two bytes) and the offsets of its components.
void setTemplate(vrkucoreData* pd, int iKind, const std::string& d, const std::string& t)
{
    std::string s;
    int D = static_cast<int>(d.size()), T = static_cast<int>(t.size());
    if (iKind == 0) {
        s = "0000" + d + "00" + d + "00";
        pd->sPosYear = 2, pd->sPosMonth = static_cast<int16_t>(D + 4), pd->sPosDay = static_cast<int16_t>(2 * D + 6);
    } else if (iKind == 1) {
        s = "00" + t + "00" + t + "00";
        pd->sPosMinute = static_cast<int16_t>(T + 2), pd->sPosSecond = static_cast<int16_t>(2 * T + 4);
    } else {
        s = "0000" + d + "00" + d + "00" + d + "00" + t + "00" + t + "00" + t + "000000";
        pd->sPosYear = 2, pd->sPosMonth = static_cast<int16_t>(D + 4), pd->sPosDay = static_cast<int16_t>(2 * D + 6);
        pd->sPosHour = static_cast<int16_t>(3 * D + 8), pd->sPosMinute = static_cast<int16_t>(3 * D + T + 10);
        pd->sPosSecond = static_cast<int16_t>(3 * D + 2 * T + 12);
        pd->sPosMicro = static_cast<int16_t>(3 * D + 3 * T + 14);
    }
    std::free(pd->pcTemplate);
    pd->pcTemplate = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(pd->pcTemplate, s.c_str(), s.size() + 1);
    pd->sTemplateLen = static_cast<int16_t>(s.size());
}

TEST(TiaDates, TemplateTextsInAsciiOrEbcdicDigits)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength; // of a fetched text
        Bytes data;
        std::string d, t; // the template's delimiters
        Ind ind;
        std::string sDefault;
        std::string sExpected;
    };
    const Bytes kDate{0x20, 0x05, 0x11, 0x28};
    const Bytes kTs{0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56};
    const std::string q = "?";
    const Case cases[] = {
        {0x000A, 0xE00A, 0, kDate, "-", "", NONE, "", "2005-11-28"},
        {0x000A, 0xE20A, 0, kDate, "\x60", "", NONE, "", "\xF2\xF0\xF0\xF5\x60\xF1\xF1\x60\xF2\xF8"},
        {0x000A, 0xE00A, 0, kDate, "--", "", NONE, "", "2005--11--28"},
        {0x000A, 0xE00A, 0, {0x2A, 0x05, 0x11, 0x28}, "-", "", NONE, "", "2:05-11-28"},
        {0xD00A, 0xE00A, 10, bytesOf("2005/11/28"), "-", "", NONE, "", "2005-11-28"},
        {0xD00A, 0xE20A, 10, bytesOf("2005-11-28"), "\x60", "", NONE, "", "\xF2\xF0\xF0\xF5\x60\xF1\xF1\x60\xF2\xF8"},
        {0x080A, 0xE80A, 0, withMark(kDate, 0, false), "-", "", AFTER, "", "2005-11-28" + kZero},
        {0x080A, 0xE80A, 0, withMark(kDate, 1, false), "-", "", AFTER, "", "0001-01-01?"},
        {0x080A, 0xEA0A, 0, withMark(kDate, 1, false), "\x60", "", BEFORE, "",
         "?\xF0\xF0\xF0\xF1\x60\xF0\xF1\x60\xF0\xF1"},
        {0x080A, 0xE00A, 0, withMark(kDate, 1, false), "-", "", NONE, "\x19\x99\x12\x31", "1999-12-31"},
        {0xD80A, 0xE00A, 10, withMark(bytesOf("2005-11-28"), -1, true), "-", "", NONE, "\x19\x99\x12\x31",
         "1999-12-31"},
        {0xD80A, 0xE80A, 10, withMark(bytesOf("2005-11-28"), -1, true), "-", "", AFTER, "", "0001-01-01?"},
        {0x000A, 0xE80A, 0, kDate, "-", "", AFTER, "", "2005-11-28" + kZero},
        {0x000B, 0xE00B, 0, {0x13, 0x45, 0x30}, "", ".", NONE, "", "13.45.30"},
        {0x000B, 0xE20B, 0, {0x13, 0x45, 0x30}, "", "\x4B", NONE, "", "\xF1\xF3\x4B\xF4\xF5\x4B\xF3\xF0"},
        {0x080B, 0xE80B, 0, {0x08, 0x05, 0x00, 0x00}, "", ".", AFTER, "", "08.05.00" + kZero},
        {0x080B, 0xE80B, 0, {0x08, 0x05, 0x00, 0x01}, "", ".", AFTER, "", "00.00.00?"},
        {0x080B, 0xEA0B, 0, {0x08, 0x05, 0x00, 0x01}, "", "\x4B", AFTER, "", "\xF0\xF0\x4B\xF0\xF0\x4B\xF0\xF0?"},
        {0x080B, 0xE00B, 0, {0x08, 0x05, 0x00, 0x01}, "", ".", NONE, std::string("\x06\x30\x00", 3), "06.30.00"},
        {0xD00B, 0xE00B, 8, bytesOf("08:15:00"), "", ".", NONE, "", "08.15.00"},
        {0xD80B, 0xE00B, 8, withMark(bytesOf("08.15.00"), -1, true), "", ".", NONE, std::string("\x06\x30\x00", 3),
         "06.30.00"},
        {0x000C, 0xE00C, 0, kTs, "-", ".", NONE, "", "2005-11-28-13.45.30.123456"},
        {0x000C, 0xE20C, 0, kTs, "\x60", "\x4B", NONE, "",
         "\xF2\xF0\xF0\xF5\x60\xF1\xF1\x60\xF2\xF8\x60\xF1\xF3\x4B\xF4\xF5\x4B\xF3\xF0\x4B\xF1\xF2\xF3\xF4\xF5\xF6"},
        {0xD00C, 0xE00C, 26, bytesOf("2005x11x28x13x45x30x123456"), "-", ".", NONE, "", "2005-11-28-13.45.30.123456"},
        {0x080C, 0xE80C, 0, withMark(kTs, 1, false), "-", ".", AFTER, "", "0001-01-01-00.00.00.000000?"},
        {0x080C, 0xE80C, 0, withMark(kTs, 0, false), "-", ".", AFTER, "", "2005-11-28-13.45.30.123456" + kZero},
        {0x080C, 0xE00C, 0, withMark(kTs, 1, false), "-", ".", NONE, std::string("\x00\x01\x01\x01\0\0\0\0\0\0", 10),
         "0001-01-01-00.00.00.000000"},
        // A default shorter than a timestamp gives the placeholder.
        {0x080C, 0xE00C, 0, withMark(kTs, 1, false), "-", ".", NONE, "\x19\x99", "0001-01-01-00.00.00.000000"},
        {0xD80C, 0xE80C, 26, withMark(bytesOf("2005-11-28-13.45.30.123456"), 0, true), "--", "..", BEFORE, "",
         kZero + "2005--11--28--13..45..30..123456"},
        {0x000C,
         0xE00C,
         0,
         {0x1A, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56},
         "-",
         ".",
         NONE,
         "",
         "1:05-11-28-13.45.30.123456"},
    };
    for (const Case& c : cases) {
        int iKind = (c.usIn & 0xFF) - 0x0A;
        UcoreData pd = tiaData(c.ind);
        setTemplate(pd.get(), iKind, c.d, c.t);
        if (c.ind == AFTER)
            pd->sNullIndPos = pd->sTemplateLen;
        if (!c.sDefault.empty())
            setDefault(pd.get(), c.sDefault);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(hex(f.sField), hex(c.sExpected)) << std::hex << c.usIn << ">" << c.usOut;
        EXPECT_EQ(f.iRc, 0);
    }
}

TEST(TiaDates, FetchedTextShorterThanItsLayoutReachesTheResult)
{
    UcoreData pd = tiaData(NONE);
    setTemplate(pd.get(), 0, "-", "");
    UcoreField f = tiaRun(0xD00A, 0xE00A, 8, bytesOf("2005-11-"), pd.get());
    EXPECT_EQ(f.sField, "0001-01-01");
    EXPECT_EQ(f.iRc, VRKUCORE_E_VALUE);
}

// ---------------------------------------------------------------------------
// Rows decoded from pages and rows fetched through SQL

// The same values in both kinds of row give the same fields, byte for byte,
// in every variant, NULL or not.
TEST(TiaRows, PageAndFetchedRowsGiveTheSameFields)
{
    struct Case
    {
        uint16_t usType;
        uint32_t ulPageLength, ulFetchedLength;
        Bytes page, fetchedValue; // a fetched fixed value is followed by its indicator
        std::string sDefault;     // in the page row's form
        uint16_t usCcsidIn, usCcsidOut;
    };
    const Bytes abc = bytesOf("AB\x82");
    const Bytes dbcs{0x30, 0x00, 0x00, 0x41};
    const Case cases[] = {
        {0x01, 0, 0, {0xFF, 0xFE}, {0xFF, 0xFE}, std::string("\x00\x09", 2), 0, 0},
        {0x02, 0, 0, {0, 1, 2, 3}, {0, 1, 2, 3}, std::string("\0\0\0\x09", 4), 0, 0},
        {0x06, 0, 0, Bytes(8, 0x81), Bytes(8, 0x81), std::string(8, '\x09'), 0, 0},
        {0x05, 0, 0, {0x3F, 0x80, 0, 0}, {0x3F, 0x80, 0, 0}, std::string(4, '\0'), 0, 0},
        {0x04, 0, 0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 1}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 1}, std::string(8, '\0'), 0, 0},
        {0x03,
         7 << 8 | 2,
         7 << 8 | 2,
         {0x12, 0x34, 0x56, 0x7D},
         {0x12, 0x34, 0x56, 0x7D},
         std::string("\x00\x00\x00\x0C", 4),
         0,
         0},
        {0x07, 3, 3, abc, abc, "XY ", 850, 1208},
        {0x0D, 2, 2, dbcs, dbcs, std::string("\x30\x00\x30\x00", 4), 1200, 16684},
        {0x08, 5, 5, abc, abc, "XY", 850, 1208},
        {0x09, 5, 5, abc, abc, "XY", 850, 1208},
        {0x0E, 3, 3, dbcs, dbcs, std::string("\x30\x00", 2), 1200, 16684},
        {0x0F, 3, 3, dbcs, dbcs, std::string("\x30\x00", 2), 1200, 16684},
        {0x0A, 0, 10, {0x20, 0x05, 0x11, 0x28}, bytesOf("2005-11-28"), "\x19\x99\x12\x31", 0, 0},
        {0x0B, 0, 8, {0x13, 0x45, 0x30}, bytesOf("13.45.30"), std::string("\x06\x30\x00", 3), 0, 0},
        {0x0C,
         0,
         26,
         {0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56},
         bytesOf("2005-11-28-13.45.30.123456"),
         std::string("\x00\x01\x01\x01\0\0\0\0\0\0", 10),
         0,
         0},
    };
    for (const Case& c : cases) {
        uint16_t t = c.usType;
        bool boVar = t == 0x08 || t == 0x0E, boLong = t == 0x09 || t == 0x0F;
        bool boNumber = t <= 0x06;
        for (uint16_t usConvert : {0x0000, 0x0200}) {
            if (usConvert != 0 && boNumber)
                continue;
            // Plain, Force, N and NoNull; N and NoNull once not NULL, once NULL.
            struct Variant
            {
                uint16_t usIn, usOut;
                bool boNull;
            };
            const Variant variants[] = {
                {0x0000, 0x0000, false}, {0x0000, 0x0800, false}, {0x0800, 0x0800, false},
                {0x0800, 0x0800, true},  {0x0800, 0x0000, false}, {0x0800, 0x0000, true},
            };
            for (const Variant& v : variants) {
                UcoreData pd = tiaData(BEFORE);
                if (v.usOut == 0) {
                    ocharDestroy(pd->pcharNotNull);
                    ocharDestroy(pd->pcharNull);
                    pd->pcharNotNull = pd->pcharNull = nullptr;
                    pd->sValuePos = 0;
                }
                if (usConvert != 0 && c.usCcsidOut != 0)
                    ucoreConvert(pd.get(), c.usCcsidIn, c.usCcsidOut);
                else if (t == 0x0D || t == 0x0E || t == 0x0F)
                    pd->sCharSize = 2;
                if (t >= 0x0A && t <= 0x0C)
                    setTemplate(pd.get(), t - 0x0A, "-", ".");
                setDefault(pd.get(), c.sDefault);
                bool boNullable = v.usIn != 0;
                Bytes page, fetchedData;
                if (boVar)
                    page = pageVar(c.page, v.boNull ? 1 : 0);
                else if (boLong)
                    page = pageLong(c.page, v.boNull ? 1 : 0);
                else
                    page = boNullable ? withMark(c.page, v.boNull ? 1 : 0, false) : c.page;
                if (boVar || boLong)
                    fetchedData = fetched(c.fetchedValue, v.boNull ? -1 : static_cast<int>(c.fetchedValue.size()));
                else
                    fetchedData = withMark(c.fetchedValue, v.boNull ? -1 : 0, true);
                uint16_t usOut = static_cast<uint16_t>(0xE000 | v.usOut | usConvert | t);
                UcoreField fPage = tiaRun(static_cast<uint16_t>(v.usIn | t), usOut, c.ulPageLength, page, pd.get());
                UcoreField fFetched =
                    tiaRun(static_cast<uint16_t>(0xD000 | v.usIn | t), usOut, c.ulFetchedLength, fetchedData, pd.get());
                EXPECT_EQ(hex(fFetched.sField), hex(fPage.sField))
                    << std::hex << "type " << t << " out " << usOut << " in " << v.usIn << " null " << v.boNull;
                EXPECT_EQ(fPage.iRc, 0);
                EXPECT_EQ(fFetched.iRc, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The table

TEST(TiaTable, EveryTypeVariantAndRowKindHasItsEntry)
{
    std::vector<uint32_t> aulKeys;
    std::set<oconvertFunction> setFunc;
    size_t ulRows = 0;
    for (const oconvertTabLine* p = aconvertTabLineTia;; p++) {
        if (p->pfuncConvert == nullptr) {
            EXPECT_EQ(p->usTypeIn, 0);
            EXPECT_EQ(p->usTypeOut, 0);
            break;
        }
        EXPECT_EQ(p->usTypeOut & 0xF000, 0xE000);
        aulKeys.push_back(uint32_t(p->usTypeIn) << 16 | p->usTypeOut);
        ulRows++;
        if (p->pfuncConvert != vrkucoreCsteExpr)
            setFunc.insert(p->pfuncConvert);
    }
    // Two keys stand twice: 211 rows before the end row, 209 keys.
    EXPECT_EQ(ulRows, 211u);
    EXPECT_EQ(setFunc.size(), 168u);

    // The keys the control step can build: numbers without Convert, strings,
    // dates and times with it, for both kinds of row but expressions and
    // constants, which only rows decoded from pages have.
    std::set<uint32_t> setExpected;
    for (uint32_t t : {0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x06u, 0x07u, 0x08u, 0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x0Eu,
                       0x0Fu, 0x20u, 0x21u})
        for (uint32_t ulFetched : {0x0000u, 0xD000u}) {
            if (ulFetched != 0 && t >= 0x20)
                continue;
            for (uint32_t ulNull : {0x0000u, 0x0800u})
                for (uint32_t ulInd : {0x0000u, 0x0800u})
                    for (uint32_t ulConvert : {0x0000u, 0x0200u}) {
                        if (ulConvert != 0 && t <= 0x06)
                            continue;
                        setExpected.insert((ulFetched | ulNull | t) << 16 | 0xE000 | ulInd | ulConvert | t);
                    }
        }
    setExpected.insert(0x0030E030);
    std::set<uint32_t> setKeys(aulKeys.begin(), aulKeys.end());
    EXPECT_EQ(setKeys.size(), 209u);
    EXPECT_EQ(setKeys, setExpected);
}

TEST(TiaTable, RegisteredWithTheOtherFormatsAndServesEveryKey)
{
    vrkucoreDestroyModule();
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // A row converter builds for every key of the table: one column each.
    for (const oconvertTabLine* p = aconvertTabLineTia; p->pfuncConvert != nullptr; p++) {
        orowColDef def{};
        def.ulType = p->usTypeIn;
        orow* prowIn = orowCreateFromDef(&def, 1);
        def.ulType = p->usTypeOut;
        orow* prowOut = orowCreateFromDef(&def, 1);
        uint32_t iRc = 0;
        oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
        ASSERT_NE(pconvert, nullptr) << std::hex << p->usTypeIn << ">" << p->usTypeOut;
        EXPECT_EQ(pconvert->ppfuncConvert[0], tiaFunction(p->usTypeIn, p->usTypeOut));
        oconvertDestroy(pconvert);
    }
    vrkucoreDestroyModule();
}

// ---------------------------------------------------------------------------
// Whole records

// Every type through the record converter and through its column's
// converter (tiaRun compares the two): the step of its own, or none when the
// column's converter must write it, and the field both give. A value the
// step does not write (a byte the table lacks, a NULL that takes the
// default, a place outside the row) is handed over within the step.
TEST(TiaRecord, EveryTypeInlineOrHandedOverGivesTheColumnConvertersBytes)
{
    struct Case
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        Ind ind;
        int iWidth;                     // the value part, for an indicator after it
        uint16_t usCcsidIn, usCcsidOut; // 0: no conversion
        const char* pzcDefault;         // NULL default, or none
        int iTemplate;                  // -1, or the kind of date template (delimiters d, t)
        const char *pzcD, *pzcT;
        int32_t iInline;       // steps the record writes inline
        std::string sExpected; // hexadecimal
        int32_t iRc = 0;
        uint32_t ulSubstituted = 0; // characters ICU substituted, once by each path
        std::string sPad = " ";
    };
    const Bytes kDate{0x20, 0x05, 0x11, 0x28};
    const Bytes kTs{0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56};
    const Bytes cafe{'c', 'a', 'f', 0xC3, 0xA9};
    const Case cases[] = {
        // Numbers at their range ends, in every null variant.
        {0x0001, 0xE001, 0, {0x80, 0x00}, NONE, 0, 0, 0, nullptr, -1, "", "", 1, "8000"},
        {0x0801, 0xE801, 0, withMark({0x7F, 0xFF}, 0, false), AFTER, 2, 0, 0, nullptr, -1, "", "", 1, "7FFF00"},
        {0x0802, 0xE802, 0, withMark({0x80, 0, 0, 0}, 1, false), BEFORE, 0, 0, 0, nullptr, -1, "", "", 1, "3F00000000"},
        {0x0002, 0xE802, 0, {0x7F, 0xFF, 0xFF, 0xFF}, AFTER, 4, 0, 0, nullptr, -1, "", "", 1, "7FFFFFFF00"},
        {0x0006, 0xE006, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}, NONE, 0, 0, 0, nullptr, -1, "", "", 1, "8000000000000000"},
        {0x0806, 0xE006, 0, withMark(Bytes(8, 0xFF), 0, false), NONE, 0, 0, 0, "\x01\x02\x03\x04\x05\x06\x07\x08", -1,
         "", "", 1, "FFFFFFFFFFFFFFFF"},
        {0x0806, 0xE006, 0, withMark(Bytes(8, 0xFF), 1, false), NONE, 0, 0, 0, "\x01\x02\x03\x04\x05\x06\x07\x08", -1,
         "", "", 1, "0102030405060708"},
        {0x0804, 0xE804, 0, withMark(Bytes(8, 0x7F), 1, false), AFTER, 8, 0, 0, nullptr, -1, "", "", 1,
         "00000000000000003F"},
        {0x0005, 0xE005, 0, {0xFF, 0x80, 0, 0}, NONE, 0, 0, 0, nullptr, -1, "", "", 1, "FF800000"},
        {0x0003, 0xE003, 31 << 8, cat(Bytes(15, 0x99), {0x9C}), NONE, 0, 0, 0, nullptr, -1, "", "", 1,
         std::string(30, '9') + "9C"},
        {0x0803, 0xE803, 1 << 8, withMark({0x1D}, 0, false), AFTER, 1, 0, 0, nullptr, -1, "", "", 1, "1D00"},
        {0x0803, 0xE803, 9 << 8 | 2, withMark({0x12, 0x34, 0x56, 0x78, 0x9F}, 1, false), AFTER, 5, 0, 0, nullptr, -1,
         "", "", 1, "00000000003F"},
        // Strings as stored, empty and full.
        {0x0007, 0xE007, 1, bytesOf("A"), NONE, 0, 0, 0, nullptr, -1, "", "", 1, "41"},
        {0x0807, 0xE807, 3, withMark(bytesOf("ABC"), 1, false), AFTER, 3, 0, 0, nullptr, -1, "", "", 1, "0000003F"},
        {0x0807, 0xE007, 3, withMark(bytesOf("ABC"), 1, false), NONE, 0, 0, 0, "XYZ", -1, "", "", 1, "58595A"},
        {0x0008, 0xE008, 3, pageVar({}, 0), NONE, 0, 0, 0, nullptr, -1, "", "", 1, "0000000000"},
        {0x0008, 0xE008, 3, pageVar(bytesOf("ABC"), 0), NONE, 0, 0, 0, nullptr, -1, "", "", 1, "0003414243"},
        {0x0808, 0xE808, 3, pageVar(bytesOf("AB"), 1), AFTER, 5, 0, 0, nullptr, -1, "", "", 1, "00000000003F"},
        {0x0808, 0xE008, 3, pageVar(bytesOf("AB"), 1), NONE, 0, 0, 0, "Z", -1, "", "", 1, "00015A0000"},
        // A value longer than its column, or placed outside the row.
        {0x0008, 0xE008, 2, pageVar(bytesOf("ABC"), 0), NONE, 0, 0, 0, nullptr, -1, "", "", 1, "00024142",
         VRKUCORE_E_VALUE},
        {0x0008, 0xE008, 3, cat(cat(be16(90), be16(3)), {0}), NONE, 0, 0, 0, nullptr, -1, "", "", 1, "0000000000",
         VRKUCORE_E_VALUE},
        // Converted by the pair's byte table: into EBCDIC from ASCII and from
        // a Latin page, padded with the pad byte, NULL as zeros.
        {0x0007, 0xE207, 4,
         bytesOf("AB"
                 "  "),
         NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "C1C24040"},
        {0x0007, 0xE207, 2, {0xE9, 0x7E}, NONE, 0, 819, 37, nullptr, -1, "", "", 1, "51A1"},
        // ASCII that converts to itself, padded to the converted width.
        {0x0007, 0xE207, 2, bytesOf("AB"), NONE, 0, 819, 1208, nullptr, -1, "", "", 1, "414220202020"},
        {0x0007, 0xE207, 2, bytesOf("AB"), NONE, 0, 819, 1208, nullptr, -1, "", "", 1, "414200000000", 0, 0, ""},
        {0x0807, 0xEA07, 2, withMark({0xE9, 0x7E}, 1, false), AFTER, 2, 819, 37, nullptr, -1, "", "", 1, "00003F"},
        {0x0008, 0xE208, 5, pageVar(bytesOf("a"), 0), NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "00018100000000"},
        {0x0008, 0xE208, 5, pageVar(bytesOf("abcde"), 0), NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "00058182838485"},
        {0x0808, 0xEA08, 5, pageVar(bytesOf("abcde"), 1), BEFORE, 0, 1208, 37, nullptr, -1, "", "", 1,
         "3F00000000000000"},
        // Characters the table lacks go to ICU: UTF-8 beyond ASCII, and a
        // character that code page 37 has no equivalent for (substituted).
        {0x0007, 0xE207, 5, cafe, NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "8381865120"},
        {0x0008, 0xE208, 5, pageVar(cafe, 0), NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "00048381865100"},
        {0x0007, 0xE207, 4, {0x41, 0xE2, 0x82, 0xAC}, NONE, 0, 1208, 37, nullptr, -1, "", "", 1, "C13F2020", 0, 1},
        // UTF-8 characters of three bytes by the BMP table, into EBCDIC and
        // into a Latin page: the euro and the quotes substituted, counted
        // once; a four-byte one goes to ICU with what was counted before it.
        {0x0007,
         0xE207,
         7,
         {'a', 0xE2, 0x82, 0xAC, 0xE2, 0x80, 0x9C},
         NONE,
         0,
         1208,
         37,
         nullptr,
         -1,
         "",
         "",
         1,
         "813F3F20202020",
         0,
         2},
        {0x0008, 0xE208, 7, pageVar({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b'}, 0), NONE, 0, 1208, 37, nullptr, -1, "", "", 1,
         "0003513F8200000000", 0, 1},
        {0x0008, 0xE208, 7, pageVar({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b'}, 0), NONE, 0, 1208, 819, nullptr, -1, "", "", 1,
         "0003E91A6200000000", 0, 1},
        {0x0008, 0xE208, 7, pageVar({0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 0), NONE, 0, 1208, 37, nullptr, -1, "",
         "", 1, "", 0, 2},
        // From a page whose table lacks some high bytes: e acute has one, a
        // box-drawing character none.
        {0x0007, 0xE207, 2, {0x82, 0x41}, NONE, 0, 850, 37, nullptr, -1, "", "", 1, "51C1"},
        {0x0007, 0xE207, 2, {0x82, 0xC4}, NONE, 0, 850, 37, nullptr, -1, "", "", 1, "513F", 0, 1},
        // A value longer than the work buffer is the sizing fault it is
        // through ICU, table or not (empty: not pinned, only compared).
        {0x0007, 0xE207, 200, Bytes(200, 'A'), NONE, 0, 819, 37, nullptr, -1, "", "", 1, "", VRKUCORE_E_CONVERT},
        // Dates and times in every shape: the digits alone, with separators
        // at 4 and 7, any other template; ASCII or EBCDIC digits; NULL
        // beside its indicator, or the default without one.
        {0x000A, 0xE00A, 0, kDate, NONE, 0, 0, 0, nullptr, 0, "-", "", 1, hex("2005-11-28")},
        {0x000A, 0xE00A, 0, kDate, NONE, 0, 0, 0, nullptr, 0, "", "", 1, hex("20051128")},
        {0x000A, 0xE20A, 0, kDate, NONE, 0, 0, 0, nullptr, 0, "\x60", "", 1, "F2F0F0F560F1F160F2F8"},
        {0x000A, 0xE20A, 0, kDate, NONE, 0, 0, 0, nullptr, 0, "\x61\x61", "", 1, "F2F0F0F56161F1F16161F2F8"},
        {0x000A, 0xE00A, 0, {0x2A, 0x05, 0x11, 0xFF}, NONE, 0, 0, 0, nullptr, 0, "-", "", 1, hex("2:05-11-??")},
        {0x080A, 0xEA0A, 0, withMark(kDate, 1, false), AFTER, 10, 0, 0, nullptr, 0, "\x60", "", 1,
         "F0F0F0F160F0F160F0F13F"},
        {0x080A, 0xE80A, 0, withMark(kDate, 1, false), BEFORE, 0, 0, 0, nullptr, 0, "", "", 1, hex("?00010101")},
        {0x080A, 0xE00A, 0, withMark(kDate, 1, false), NONE, 0, 0, 0, "\x19\x99\x12\x31", 0, "-", "", 1,
         hex("1999-12-31")},
        {0x000B, 0xE00B, 0, {0x23, 0x59, 0x59}, NONE, 0, 0, 0, nullptr, 1, "", ".", 1, hex("23.59.59")},
        {0x080B, 0xEA0B, 0, withMark({0x23, 0x59, 0x59}, 1, false), AFTER, 8, 0, 0, nullptr, 1, "", "\x4B", 1,
         "F0F04BF0F04BF0F03F"},
        {0x000C, 0xE20C, 0, kTs, NONE, 0, 0, 0, nullptr, 2, "\x60", "\x4B", 1,
         "F2F0F0F560F1F160F2F860F1F34BF4F54BF3F04BF1F2F3F4F5F6"},
        {0x080C, 0xE80C, 0, withMark(kTs, 1, false), AFTER, 26, 0, 0, nullptr, 2, "-", ".", 1,
         hex("0001-01-01-00.00.00.000000?")},
        // No step of their own: fetched rows, long and graphic strings.
        {0xD00A, 0xE00A, 10, bytesOf("2005-11-28"), NONE, 0, 0, 0, nullptr, 0, "-", "", 0, hex("2005-11-28")},
        {0xD002, 0xE002, 0, withMark({0, 0, 0, 7}, 0, true), NONE, 0, 0, 0, nullptr, -1, "", "", 0, "00000007"},
        {0x0009, 0xE009, 3, pageLong(bytesOf("AB"), 0), NONE, 0, 0, 0, nullptr, -1, "", "", 0, "0002414200"},
        {0x000D, 0xE00D, 1, {0x30, 0x00}, NONE, 0, 0, 0, nullptr, -1, "", "", 0, "3000"},
    };
    for (const Case& c : cases) {
        UcoreData pd = tiaData(c.ind, c.iWidth, kZero, "?", c.sPad);
        if (c.usCcsidOut != 0)
            ucoreConvert(pd.get(), c.usCcsidIn, c.usCcsidOut);
        if (c.pzcDefault != nullptr)
            setDefault(pd.get(), std::string(c.pzcDefault, (c.usIn & 0xFF) == 0x06 ? 8 : std::strlen(c.pzcDefault)));
        if (c.iTemplate >= 0)
            setTemplate(pd.get(), c.iTemplate, c.pzcD, c.pzcT);
        UcoreField f = tiaRun(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        if (!c.sExpected.empty()) {
            EXPECT_EQ(hex(f.sField), c.sExpected) << std::hex << c.usIn << ">" << c.usOut;
        }
        EXPECT_EQ(f.iRc, c.iRc) << std::hex << c.usIn << ">" << c.usOut;
        EXPECT_EQ(f.iInline, c.iInline) << std::hex << c.usIn << ">" << c.usOut;
        EXPECT_EQ(f.ulSubstituted, c.ulSubstituted) << std::hex << c.usIn << ">" << c.usOut;
    }
}

// Records of several columns, NULL or not, some with values handed over to
// their converter in the middle of the record: the record converter gives
// the row converter's bytes, result and cursors for each.
TEST(TiaRecord, RecordsOfSeveralColumnsGiveTheRowConvertersBytes)
{
    ASSERT_EQ(vrkucoreInitModule(), 0);
    // INTEGER, BIGINT, DECIMAL(9,2), CHAR(6), VARCHAR(24) and DATE, the last
    // four nullable and the strings converted from UTF-8 into code page 37.
    struct Col
    {
        uint16_t usIn, usOut;
        uint32_t ulLength;
        int32_t iOffset;
        int iWidth; // value part, the indicator after it
    };
    const Col cols[] = {
        {0x0002, 0xE002, 0, 0, 4},  {0x0006, 0xE006, 0, 4, 8},        {0x0803, 0xE803, 9 << 8 | 2, 12, 5},
        {0x0807, 0xEA07, 6, 18, 6}, {0x0808, 0xEA08, 24, 25, 2 + 24}, {0x080A, 0xEA0A, 0, 30, 10},
    };
    constexpr int32_t n = 6;
    std::vector<UcoreData> apd;
    std::vector<orowColDef> defIn(n), defOut(n);
    for (int32_t i = 0; i < n; i++) {
        const Col& c = cols[i];
        apd.push_back(tiaData(i < 2 ? NONE : AFTER, c.iWidth));
        vrkucoreData* pd = apd.back().get();
        if (i == 3 || i == 4) {
            ucoreConvert(pd, 1208, 37);
            ASSERT_EQ(pd->sCharSize, 1);
        }
        if (i == 5)
            setTemplate(pd, 0, "\x60", "");
        pd->ulKey = static_cast<uint32_t>(c.usIn) << 16 | c.usOut;
        defIn[i] = orowColDef{};
        defIn[i].ulType = c.usIn;
        defIn[i].ulLength = c.ulLength;
        defIn[i].iOffset = c.iOffset;
        defOut[i] = orowColDef{};
        defOut[i].ulType = c.usOut;
        defOut[i].iOffset = -1;
        defOut[i].pData = pd;
    }
    uint32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(defIn.data(), n), orowCreateFromDef(defOut.data(), n),
                                        OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
    ASSERT_NE(pconvert, nullptr) << std::hex << iRc;
    vrkuctiaRecord* prec = nullptr;
    ASSERT_EQ(vrkuctiaRecordCreate(pconvert, &prec), 0);
    ASSERT_NE(prec, nullptr);
    EXPECT_EQ(vrkuctiaRecordInline(prec), n);
    // A row image: the fixed slots, each nullable one with its flag, then the
    // VARCHAR's bytes at 35.
    auto row = [](int32_t iId, const Bytes& decimal, const std::string& sChar, const Bytes& var, const Bytes& date,
                  bool boNull) {
        Bytes b = cat(be32(iId), cat(be32(~iId), be32(iId)));
        b = cat(cat(b, decimal), {static_cast<uint8_t>(boNull)});
        b = cat(cat(b, bytesOf(sChar)), {static_cast<uint8_t>(boNull)});
        b = cat(cat(cat(b, be16(35)), be16(static_cast<int>(var.size()))), {static_cast<uint8_t>(boNull)});
        b = cat(cat(b, date), {static_cast<uint8_t>(boNull)});
        return cat(b, var);
    };
    const Bytes dec{0x00, 0x12, 0x34, 0x56, 0x7C};
    struct Row
    {
        Bytes data;
        int32_t iRc;
    };
    const Row rows[] = {
        {row(1, dec, "NORTH ", bytesOf("plain note"), {0x20, 0x05, 0x11, 0x28}, false), 0},
        {row(INT32_MAX, {0x99, 0x99, 0x99, 0x99, 0x9D}, "SOUTH ", Bytes(24, 'x'), {0x99, 0x99, 0x12, 0x31}, false), 0},
        {row(INT32_MIN, dec, "EAST  ", {}, {0x00, 0x01, 0x01, 0x01}, true), 0},
        // Handed over mid-record: UTF-8 beyond ASCII in CHAR and VARCHAR.
        {row(7, dec, "W\xC3\xA9ST ", bytesOf("caf\xC3\xA9 cr\xC3\xA8me"), {0x20, 0x24, 0x02, 0x29}, false), 0},
        // A VARCHAR longer than its column fails its field only.
        {row(8, dec, "WEST  ", Bytes(25, 'y'), {0x20, 0x24, 0x02, 0x29}, false), VRKUCORE_E_VALUE},
    };
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    for (const Row& r : rows) {
        std::vector<uint8_t> in(8, 0);
        in.insert(in.end(), r.data.begin(), r.data.end());
        std::string asOut[2];
        for (int k = 0; k < 2; k++) {
            std::vector<uint8_t> out(256, 0xEE);
            ASSERT_EQ(orowSetBuffer(prowIn, in.data(), in.size(), 0), 0);
            ASSERT_EQ(orowSetBuffer(prowOut, out.data(), out.size(), 0), 0);
            EXPECT_EQ(k == 0 ? oconvertConvert(pconvert) : vrkuctiaRecordConvert(prec, prowIn, prowOut), r.iRc);
            EXPECT_EQ(prowIn->iCurrentColumn, n);
            EXPECT_EQ(prowOut->iCurrentColumn, n);
            asOut[k].assign(reinterpret_cast<const char*>(out.data()),
                            static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart));
        }
        EXPECT_EQ(asOut[0].size(), 4u + 8 + 6 + 7 + 27 + 11);
        EXPECT_EQ(hex(asOut[1]), hex(asOut[0])) << "row " << hex(std::string(r.data.begin(), r.data.begin() + 4));
    }
    // The same records one after the other in runs, each run from the record
    // after the one it stopped at: it stops at a record without room (its
    // result 0) or at one whose result is not 0, written as converted alone
    // into the same room.
    std::vector<std::vector<uint8_t>> aRecords;
    for (int rep = 0; rep < 2; rep++)
        for (const Row& r : rows) {
            aRecords.emplace_back(8, 0);
            aRecords.back().insert(aRecords.back().end(), r.data.begin(), r.data.end());
        }
    struct Room
    {
        const char* pzcWhat;
        int32_t iOut;  // each record's room
        size_t ulRoom; // the whole room
    };
    const Room rooms[] = {
        {"usual room", 256, 4096}, {"room of the record alone", 63, 4096}, {"room that ends", 256, 400}};
    for (const Room& c : rooms) {
        SCOPED_TRACE(c.pzcWhat);
        std::vector<std::string> asAlone;
        std::vector<uint32_t> aulRc;
        for (const auto& in : aRecords) {
            std::vector<uint8_t> out(static_cast<size_t>(c.iOut), 0xEE);
            orowBorrowBuffer(prowIn, in.data(), in.size());
            orowBorrowBuffer(prowOut, out.data(), out.size());
            aulRc.push_back(vrkuctiaRecordConvert(prec, prowIn, prowOut));
            asAlone.emplace_back(reinterpret_cast<const char*>(out.data()),
                                 static_cast<size_t>(prowOut->pcCurrent - out.data()));
        }
        std::vector<vrkucoreRecordSpan> aspan;
        for (const auto& v : aRecords)
            aspan.push_back({v.data(), static_cast<int32_t>(v.size())});
        (void)ucoreRunSpans(
            [&](const vrkucoreRecordSpan* p, int32_t iCount, int32_t iOut, unsigned char** ppc,
                const unsigned char* pcEnd, int32_t* piDone) {
                return vrkuctiaRecordConvertSpans(prec, prowIn, prowOut, p, iCount, iOut, ppc, pcEnd, piDone);
            },
            prowOut, aspan, c.iOut, c.ulRoom, c.ulRoom < 4096, aulRc, asAlone);
    }
    vrkuctiaRecordDestroy(prec);
    oconvertDestroy(pconvert);
    vrkucoreDestroyModule();
}

} // namespace
