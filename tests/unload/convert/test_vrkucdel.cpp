// DELIMITED converters run through the converter registry and the row
// converter: field bytes of every type, separators, delimiters and their
// doubling, NULL forms, code-page conversion, date and time templates made by
// the format step, LOB values and references, rows fetched through SQL written
// as their row images are, cuts at character boundaries, and the table.
#include "del_reader.h"
#include "failalloc.h"
#include "msgs_capture.h"
#include "oconvert.h"
#include "ucore_fixture.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkctrl_int.h"
#include "vrktask.h"
#include "vrkucdel.h"
#include "vrkucdel_int.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

void putBe32(Bytes& b, uint32_t ul)
{
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>(ul >> (8 * i)));
}

void putBe16(Bytes& b, uint32_t us)
{
    b.push_back(static_cast<uint8_t>(us >> 8));
    b.push_back(static_cast<uint8_t>(us));
}

// A value followed by its null mark: a flag byte, or the 4-byte indicator of a
// row fetched through SQL.
Bytes withMark(Bytes value, int iMark, bool boFetched)
{
    if (boFetched)
        putBe32(value, static_cast<uint32_t>(iMark));
    else
        value.push_back(static_cast<uint8_t>(iMark));
    return value;
}

// Descriptor flags as the format step sets them.
constexpr uint32_t F_SEP = VRKUCORE_F_SEP;
constexpr uint32_t F_DELIM = VRKUCORE_F_DELIM;
constexpr uint32_t F_NULLDELIM = VRKUCORE_F_NULLDELIM;

// A DELIMITED descriptor: separator ",", delimiter '"' (or cDelim), point ".",
// pad " ", a work buffer for values of up to iLongest bytes.
UcoreData delData(uint32_t ulFlags, char cDelim = '"', int iLongest = 64)
{
    UcoreData pd(vrkucoreDataCreate());
    pd->ulCoreFlags = ulFlags;
    pd->cDelim = cDelim;
    ucoreSetText(&pd->charDelim, std::string(1, cDelim));
    ucoreSetText(&pd->charSep, ",");
    ucoreSetText(&pd->charDecimal, ".");
    ucoreSetText(&pd->charSignPlus, " "); // not used by this format
    ucoreSetText(&pd->charPad, " ");
    pd->sCharSize = 1;
    EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4 * iLongest), 0);
    return pd;
}

struct DelCol
{
    uint16_t usIn, usOut;
    uint32_t ulLength;
    int32_t iOffset;
    vrkucoreData* pd;
    const char* pzcConstant = nullptr; // the text of a constant column
};

struct DelRecord
{
    std::string s;
    uint32_t iRc;
    int32_t iInline = 0;                  // columns the record converter wrote inline
    std::vector<uint32_t> aulSubstituted; // each column's descriptor: characters the row converter substituted
};

// The record again through a unit's record converter, when the record
// makes one: the same bytes, result, cursors and substitutions as the row
// converter's r.
void delSameByRecordConverter(oconvert* pconvert, const std::vector<DelCol>& cols, std::vector<uint8_t>& in,
                              size_t ulOut, DelRecord& r)
{
    vrkucdelRecord* prec = nullptr;
    ASSERT_EQ(vrkucdelRecordCreate(pconvert, &prec), 0);
    if (prec == nullptr)
        return;
    r.iInline = vrkucdelRecordInline(prec);
    // Counts of the first pass are the ones its callers check.
    std::vector<uint32_t> aulSubstituted;
    for (const DelCol& c : cols)
        aulSubstituted.push_back(c.pd->ulSubstituted);
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    std::vector<uint8_t> out(ulOut + 1, 0xEE);
    EXPECT_EQ(orowSetBuffer(prowIn, in.data(), in.size(), 0), 0);
    EXPECT_EQ(orowSetBuffer(prowOut, out.data(), ulOut, 0), 0);
    EXPECT_EQ(vrkucdelRecordConvert(prec, prowIn, prowOut), r.iRc);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()),
                          static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart)),
              r.s)
        << "through the record converter";
    EXPECT_EQ(prowIn->iCurrentColumn, static_cast<int32_t>(cols.size()));
    EXPECT_EQ(prowOut->iCurrentColumn, static_cast<int32_t>(cols.size()));
    EXPECT_EQ(out[ulOut], 0xEE) << "written past the record";
    for (size_t i = 0; i < cols.size(); i++)
        EXPECT_EQ(cols[i].pd->ulSubstituted - aulSubstituted[i], r.aulSubstituted[i])
            << "substitutions of the record converter, column " << i;
    for (size_t i = 0; i < cols.size(); i++)
        cols[i].pd->ulSubstituted = aulSubstituted[i];
    vrkucdelRecordDestroy(prec);
}

// The input and output row descriptions of the columns, each column's data
// keyed by its pair of types.
void delRowDefs(const DelCol* cols, size_t n, std::vector<orowColDef>* pvIn, std::vector<orowColDef>* pvOut)
{
    pvIn->assign(n, orowColDef{});
    pvOut->assign(n, orowColDef{});
    for (size_t i = 0; i < n; i++) {
        (*pvIn)[i].ulType = cols[i].usIn;
        (*pvIn)[i].ulLength = cols[i].ulLength;
        (*pvIn)[i].iOffset = cols[i].iOffset;
        (*pvIn)[i].pValueDefault = const_cast<char*>(cols[i].pzcConstant);
        (*pvOut)[i].ulType = cols[i].usOut;
        (*pvOut)[i].iOffset = -1;
        (*pvOut)[i].pData = cols[i].pd;
        cols[i].pd->ulKey = static_cast<uint32_t>(cols[i].usIn) << 16 | cols[i].usOut;
    }
}

// Converts one record of the columns through the registry and the row
// converter, and through the record converter too; checks that nothing was
// written past the record.
DelRecord delRecord(const std::vector<DelCol>& cols, const Bytes& data, size_t ulOut = 512)
{
    DelRecord r{"", ~0u, 0, {}};
    EXPECT_EQ(vrkucoreInitModule(), 0);
    std::vector<orowColDef> defIn, defOut;
    delRowDefs(cols.data(), cols.size(), &defIn, &defOut);
    std::vector<uint8_t> buffer(8 + data.size(), 0);
    std::copy(data.begin(), data.end(), buffer.begin() + 8);
    orow* prowIn = orowCreateFromDef(defIn.data(), static_cast<int32_t>(cols.size()));
    orow* prowOut = orowCreateFromDef(defOut.data(), static_cast<int32_t>(cols.size()));
    EXPECT_EQ(orowSetBuffer(prowIn, buffer.data(), buffer.size(), 0), 0);
    std::vector<uint8_t> out(ulOut + 1, 0xEE);
    EXPECT_EQ(orowSetBuffer(prowOut, out.data(), ulOut, 0), 0);
    uint32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
    EXPECT_NE(pconvert, nullptr) << std::hex << iRc;
    if (pconvert == nullptr)
        return r;
    orow* prowO = oconvertGetRowOut(pconvert);
    for (const DelCol& c : cols)
        r.aulSubstituted.push_back(c.pd->ulSubstituted);
    r.iRc = oconvertConvert(pconvert);
    for (size_t i = 0; i < cols.size(); i++)
        r.aulSubstituted[i] = cols[i].pd->ulSubstituted - r.aulSubstituted[i];
    size_t ulLen = static_cast<size_t>(prowO->pcCurrent - prowO->pcBufferStart);
    r.s.assign(reinterpret_cast<const char*>(out.data()), ulLen);
    EXPECT_EQ(oconvertGetRowIn(pconvert)->iCurrentColumn, static_cast<int32_t>(cols.size()));
    EXPECT_EQ(out[ulOut], 0xEE) << "written past the record";
    // A cut conversion leaves its rest behind the record, inside the buffer.
    if (ulLen < ulOut && r.iRc != VRKUCDEL_W_CUT) {
        EXPECT_EQ(out[ulLen], 0xEE) << "written past the last field";
    }
    delSameByRecordConverter(pconvert, cols, buffer, ulOut, r);
    oconvertDestroy(pconvert);
    return r;
}

DelRecord delField(uint16_t usIn, uint16_t usOut, uint32_t ulLength, const Bytes& data, vrkucoreData* pd,
                   size_t ulOut = 512)
{
    return delRecord({{usIn, usOut, ulLength, 0, pd}}, data, ulOut);
}

// ---------------------------------------------------------------------------
// Numbers

TEST(DelNumbers, EveryTypeAsTextForRowImagesAndFetchedRows)
{
    struct Case
    {
        uint16_t usType;
        uint32_t ulLength; // DECIMAL: precision << 8 | scale
        Bytes value;
        const char* pzcPoint;
        std::string sExpected;
    };
    const Case cases[] = {
        {0x01, 0, {0x00, 0x00}, ".", "0"},
        {0x01, 0, {0x7F, 0xFF}, ".", "32767"},
        {0x01, 0, {0x80, 0x00}, ".", "-32768"},
        {0x01, 0, {0xFF, 0xFF}, ".", "-1"},
        {0x02, 0, {0x80, 0, 0, 0}, ".", "-2147483648"},
        {0x02, 0, {0x7F, 0xFF, 0xFF, 0xFF}, ".", "2147483647"},
        {0x02, 0, {0x3B, 0x9A, 0xCA, 0x00}, ".", "1000000000"},
        {0x02, 0, {0, 0, 0, 9}, ".", "9"},
        {0x06, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}, ".", "-9223372036854775808"},
        {0x06, 0, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ".", "9223372036854775807"},
        {0x06, 0, Bytes(8, 0), ".", "0"},
        {0x03, 4 << 8 | 2, {0x00, 0x15, 0x0C}, ".", "+01.50"},
        {0x03, 5 << 8 | 2, {0x12, 0x34, 0x5C}, ".", "+123.45"},
        {0x03, 5 << 8 | 2, {0x12, 0x34, 0x5C}, ",", "+123,45"},
        {0x03, 5 << 8 | 2, {0x00, 0x05, 0x0D}, ".", "-000.50"},
        {0x03, 3 << 8 | 0, {0x04, 0x2C}, ".", "+042."},
        {0x03, 3 << 8 | 3, {0x12, 0x3C}, ".", "+.123"},
        {0x03, 1 << 8 | 0, {0x0D}, ".", "-0."},
        // B and D are negative, A, C, E and F positive.
        {0x03, 2 << 8 | 1, {0x01, 0x2A}, ".", "+1.2"},
        {0x03, 2 << 8 | 1, {0x01, 0x2B}, ".", "-1.2"},
        {0x03, 2 << 8 | 1, {0x01, 0x2D}, ".", "-1.2"},
        {0x03, 2 << 8 | 1, {0x01, 0x2E}, ".", "+1.2"},
        {0x03, 2 << 8 | 1, {0x01, 0x2F}, ".", "+1.2"},
        {0x03,
         31 << 8 | 0,
         {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9D},
         ".",
         "-" + std::string(31, '9') + "."},
        // DOUBLE and REAL placed as "%.15G" and "%.6G" place them, in the
        // fewest digits that read back as the value; the point is never the option's.
        {0x04, 0, Bytes(8, 0), ",", "0"},
        {0x04, 0, {0xBF, 0xF8, 0, 0, 0, 0, 0, 0}, ",", "-1.5"},
        {0x04, 0, {0x3F, 0x1A, 0x36, 0xE2, 0xEB, 0x1C, 0x43, 0x2D}, ".", "0.0001"},
        {0x04, 0, {0x3E, 0xE4, 0xF8, 0xB5, 0x88, 0xE3, 0x68, 0xF1}, ".", "1E-05"},
        {0x04, 0, {0x44, 0x15, 0xAF, 0x1D, 0x78, 0xB5, 0x8C, 0x40}, ".", "1E+20"},
        {0x04, 0, {0x43, 0x7B, 0x69, 0xB4, 0xBA, 0x63, 0x0F, 0x35}, ".", "1.2345678901234568E+17"},
        {0x04, 0, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ".", "1.7976931348623157E+308"},
        {0x04, 0, {0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ".", "-1.7976931348623157E+308"},
        {0x04, 0, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, ".", "1.7976931348623127E+308"},
        {0x04, 0, {0x00, 0x00, 0, 0, 0, 0, 0, 0x01}, ".", "5E-324"},
        {0x05, 0, {0x7F, 0x7F, 0xFF, 0xFF}, ".", "3.4028235E+38"},
        {0x05, 0, {0xFF, 0x7F, 0xFF, 0xFF}, ".", "-3.4028235E+38"},
        {0x05, 0, {0x49, 0x96, 0xB4, 0x38}, ".", "1.234567E+06"},
        {0x05, 0, {0x4B, 0x80, 0, 0}, ".", "1.6777216E+07"},
        {0x04, 0, {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, ".", "3.141592653589793"},
        {0x05, 0, {0xBF, 0xC0, 0, 0}, ",", "-1.5"},
        {0x05, 0, {0x3D, 0xCC, 0xCC, 0xCD}, ".", "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sExpected);
        for (uint16_t usIn : {0x0000, 0x0800, 0xD000, 0xD800}) {
            UcoreData pd = delData(F_SEP);
            ucoreSetText(&pd->charDecimal, c.pzcPoint);
            bool boFetched = (usIn & 0xD000) != 0;
            Bytes data = (usIn & 0x0800) ? withMark(c.value, 0, boFetched) : c.value;
            DelRecord r = delField(usIn | c.usType, 0xB000 | c.usType, c.ulLength, data, pd.get());
            EXPECT_EQ(r.s, "," + c.sExpected) << std::hex << usIn;
            EXPECT_EQ(r.iRc, 0);
        }
    }
}

// In a record converted to EBCDIC the numbers, signs, points and dates are
// EBCDIC too, so that one code page reads the whole record.
TEST(DelNumbers, EbcdicRecordWritesEbcdicText)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usType;
        uint32_t ulLength;
        Bytes value;
        std::string sExpected;
    };
    const Case cases[] = {
        {"SMALLINT", 0x01, 0, {0x80, 0x00}, ucoreBytes({0x60, 0xF3, 0xF2, 0xF7, 0xF6, 0xF8})},
        {"BIGINT", 0x06, 0, {0, 0, 0, 0, 0, 0, 0, 42}, ucoreBytes({0xF4, 0xF2})},
        {"DECIMAL", 0x03, 3 << 8 | 1, {0x12, 0x3D}, ucoreBytes({0x60, 0xF1, 0xF2, 0x4B, 0xF3})},
        {"DOUBLE",
         0x04,
         0,
         {0x44, 0x15, 0xAF, 0x1D, 0x78, 0xB5, 0x8C, 0x40},
         ucoreBytes({0xF1, 0xC5, 0x4E, 0xF2, 0xF0})},
        {"REAL", 0x05, 0, {0xBF, 0xC0, 0, 0}, ucoreBytes({0x60, 0xF1, 0x4B, 0xF5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(VRKUCORE_F_EBCDIC);
        DelRecord r = delField(c.usType, 0xB000 | c.usType, c.ulLength, c.value, pd.get());
        EXPECT_EQ(r.s, c.sExpected);
        EXPECT_EQ(r.iRc, 0);
    }
}

TEST(DelNumbers, DecimalPointOfOtherThanOneByteIsAnInvariant)
{
    UcoreData pd = delData(0);
    ucoreSetText(&pd->charDecimal, "..");
    EXPECT_DEATH(delField(0x03, 0xB003, 5 << 8 | 2, {0x12, 0x34, 0x5C}, pd.get()),
                 "ocharGetByteSize\\(&\\(pucoreData->charDecimal\\)\\) == 1");
}

// A record of several columns: separators from the second field on, a NULL
// number as an empty field whatever NULLDELIM says, the indicator of a
// fetched row read big-endian and only its sign deciding.
TEST(DelRecords, SeparatorsAndNullFields)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn; // of the middle column, an INTEGER
        int iMark;
        uint32_t ulFlags;
        std::string sExpected;
    };
    const Case cases[] = {
        {"value", 0x0802, 0, 0, "1,2,3"},
        {"NULL flag 1", 0x0802, 1, 0, "1,,3"},
        {"NULL flag 0x80", 0x0802, 0x80, 0, "1,,3"},
        {"NULL under NULLDELIM", 0x0802, 1, F_NULLDELIM, "1,,3"},
        {"fetched -1", 0xD802, -1, 0, "1,,3"},
        {"fetched 0", 0xD802, 0, 0, "1,2,3"},
        {"fetched 256 is a length, not NULL", 0xD802, 256, 0, "1,2,3"},
        {"fetched not nullable is never tested", 0xD002, -1, 0, "1,2,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData p1 = delData(0), p2 = delData(F_SEP | c.ulFlags), p3 = delData(F_SEP);
        bool boFetched = (c.usIn & 0xD000) != 0;
        Bytes data = {0, 0, 0, 1};
        Bytes mid = withMark({0, 0, 0, 2}, c.iMark, boFetched);
        data.insert(data.end(), mid.begin(), mid.end());
        int32_t iThird = static_cast<int32_t>(data.size());
        data.insert(data.end(), {0, 0, 0, 3});
        DelRecord r = delRecord(
            {{0x0002, 0xB002, 0, 0, p1.get()}, {c.usIn, 0xB002, 0, 4, p2.get()}, {0x0002, 0xB002, 0, iThird, p3.get()}},
            data);
        EXPECT_EQ(r.s, c.sExpected);
    }
    // A NULL first column: the record starts with the separator of the second.
    UcoreData p1 = delData(0), p2 = delData(F_SEP);
    EXPECT_EQ(delRecord({{0x0801, 0xB001, 0, 0, p1.get()}, {0x0001, 0xB001, 0, 3, p2.get()}}, {0, 7, 1, 0, 8}).s, ",8");
}

// ---------------------------------------------------------------------------
// Character and graphic values

// A VARCHAR slot at 0 whose value follows it (after the null flag).
Bytes varcharRow(const std::string& s, int iFlag = 0)
{
    Bytes b;
    putBe16(b, 5);
    putBe16(b, static_cast<uint32_t>(s.size()));
    b.push_back(static_cast<uint8_t>(iFlag));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A LONG VARCHAR slot at 0 pointing to a long-field descriptor at 5 and the value at 17.
Bytes longRow(const std::string& s)
{
    Bytes b;
    putBe16(b, 5);
    putBe16(b, 12);
    b.push_back(0);
    putBe32(b, static_cast<uint32_t>(s.size()));
    putBe32(b, 0);
    putBe32(b, 17);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// A fetched varying slot at 0: value offset 12, capacity, length-or-indicator.
Bytes fetchedRow(const std::string& s, int iIndicator)
{
    Bytes b;
    putBe32(b, 12);
    putBe32(b, static_cast<uint32_t>(s.size()));
    putBe32(b, static_cast<uint32_t>(iIndicator));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(DelStrings, CopiedOrDoubledBetweenDelimiters)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        char cDelim;
        uint32_t ulFlags;
        std::string sExpected;
    };
    const uint32_t D = F_SEP | F_DELIM;
    const Case cases[] = {
        {"CHAR whole length", 0x0007, 0xB007, 5, bytesOf("ab   "), '"', D, ",\"ab   \""},
        {"CHAR first column", 0x0007, 0xB007, 2, bytesOf("ab"), '"', F_DELIM, "\"ab\""},
        {"CHAR raw keeps a delimiter once", 0x0007, 0xB007, 3, bytesOf("a\"b"), '"', D, ",\"a\"b\""},
        {"CHAR doubled", 0x0007, 0xB107, 3, bytesOf("a\"b"), '"', D, ",\"a\"\"b\""},
        {"CHAR NULL", 0x0807, 0xB007, 2, withMark(bytesOf("ab"), 1, false), '"', D, ","},
        {"CHAR NULL, NULLDELIM", 0x0807, 0xB107, 2, withMark(bytesOf("ab"), 1, false), '"', D | F_NULLDELIM, ",\"\""},
        {"CHAR fetched value", 0xD807, 0xB007, 2, withMark(bytesOf("ab"), 0, true), '"', D, ",\"ab\""},
        {"CHAR fetched not nullable", 0xD007, 0xB007, 2, withMark(bytesOf("ab"), -1, true), '"', D, ",\"ab\""},
        {"VARCHAR", 0x0008, 0xB008, 10, varcharRow("xy"), '"', D, ",\"xy\""},
        {"VARCHAR empty", 0x0808, 0xB008, 10, varcharRow(""), '"', D, ",\"\""},
        {"VARCHAR NULL", 0x0808, 0xB008, 10, varcharRow("xy", 1), '"', D, ","},
        {"VARCHAR NULL, NULLDELIM", 0x0808, 0xB008, 10, varcharRow("xy", 1), '"', D | F_NULLDELIM, ",\"\""},
        {"VARCHAR delimiter byte 0xFF doubled", 0x0008, 0xB108, 10, varcharRow("a\xFF\xFF"), '\xFF', D,
         ",\xFF"
         "a\xFF\xFF\xFF\xFF\xFF"},
        {"VARCHAR delimiter byte 0xFF raw", 0x0008, 0xB008, 10, varcharRow("a\xFF"), '\xFF', D,
         ",\xFF"
         "a\xFF\xFF"},
        {"LONG VARCHAR", 0x0009, 0xB109, 32700, longRow("l\"v"), '"', D, ",\"l\"\"v\""},
        {"GRAPHIC whole length",
         0x000D,
         0xB00D,
         3,
         {0, 'a', 0, '"', 0, ' '},
         '"',
         D,
         ucoreBytes({',', '"', 0, 'a', 0, '"', 0, ' ', '"'})},
        {"VARGRAPHIC", 0x000E, 0xB00E, 10, varcharRow(std::string("\0g", 2)), '"', D,
         ucoreBytes({',', '"', 0, 'g', '"'})},
        {"LONG VARGRAPHIC", 0x080F, 0xB00F, 32700, withMark(longRow(std::string("\0g", 2)), 0, false), '"', D,
         ucoreBytes({',', '"', 0, 'g', '"'})},
        {"fetched VARCHAR doubled", 0xD808, 0xB108, 10, fetchedRow("a\"", 2), '"', D, ",\"a\"\"\""},
        {"fetched VARCHAR NULL", 0xD808, 0xB008, 10, fetchedRow("a", -1), '"', D | F_NULLDELIM, ",\"\""},
        {"fetched LONG VARCHAR", 0xD009, 0xB009, 32700, fetchedRow("lv", 2), '"', D, ",\"lv\""},
        {"fetched LONG VARGRAPHIC", 0xD00F, 0xB00F, 32700, fetchedRow(std::string("\0g", 2), 2), '"', D,
         ucoreBytes({',', '"', 0, 'g', '"'})},
        // Graphic values double the delimiter as the UTF-16 unit it is, and
        // never a byte of another unit (U+2200 holds the byte 0x22).
        {"GRAPHIC doubled",
         0x000D,
         0xB10D,
         3,
         {0, 'a', 0, '"', 0x22, 0x00},
         '"',
         D,
         ucoreBytes({',', '"', 0, 'a', 0, '"', 0, '"', 0x22, 0x00, '"'})},
        {"VARGRAPHIC say \"hi\" doubled", 0x080E, 0xB10E, 10, varcharRow(std::string("\0s\0a\0y\0 \0\"\0h\0i\0\"", 16)),
         '"', D,
         ucoreBytes({',', '"', 0, 's', 0, 'a', 0, 'y', 0, ' ', 0, '"', 0, '"', 0, 'h', 0, 'i', 0, '"', 0, '"', '"'})},
        {"LONG VARGRAPHIC doubled", 0x000F, 0xB10F, 32700, longRow(std::string("\0\"", 2)), '"', D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"'})},
        {"fetched VARGRAPHIC doubled", 0xD80E, 0xB10E, 10, fetchedRow(std::string("\0\"\"\0", 4), 4), '"', D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"', 0, '"'})},
        {"fetched LONG VARGRAPHIC doubled", 0xD00F, 0xB10F, 32700, fetchedRow(std::string("\0\"", 2), 2), '"', D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(c.ulFlags, c.cDelim);
        DelRecord r = delField(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(r.s, c.sExpected);
        EXPECT_EQ(r.iRc, 0);
    }
}

// A varying value whose place or length lies outside the row: an empty field
// and a result of severity 8, never a read past the row.
TEST(DelStrings, ValueOutsideTheRowIsRefused)
{
    UcoreData pd = delData(F_DELIM);
    Bytes b;
    putBe16(b, 4);
    putBe16(b, 200);
    DelRecord r = delField(0x0008, 0xB008, 300, b, pd.get());
    EXPECT_EQ(r.s, "\"\"");
    EXPECT_EQ(r.iRc, VRKUCORE_E_VALUE);
    Bytes f = fetchedRow("ab", 90);
    r = delField(0xD808, 0xB008, 300, f, pd.get());
    EXPECT_EQ(r.s, "\"\"");
    EXPECT_EQ(r.iRc, VRKUCORE_E_VALUE);
}

// A varying value whose stored length passes its declared one is damage: DEL
// cuts it there and refuses the row with the reason and message that ASC and
// DSNTIAUL give for the same bytes; just at the length and empty, all three
// take it. The DEL record goes through the column converter and the record
// converter alike (delRecord), the others through theirs (ucoreRunFunction).
TEST(DelStrings, StoredLengthOverTheDeclaredOneIsRefusedAsAscAndDsntiaulRefuseIt)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn;
        uint16_t usDel; // DEL output code; ASC and DSNTIAUL take the type's own
        uint32_t ulLength;
        Bytes data;
        std::string sDel;
        uint32_t ulRc;
    };
    const std::string sG3("\0a\0b\0c", 6);
    const Case cases[] = {
        {"VARCHAR(3) holding 5", 0x0008, 0xB008, 3, varcharRow("abcde"), ",\"abc\"", VRKUCORE_E_VALUE},
        {"VARCHAR(3) holding 3", 0x0008, 0xB008, 3, varcharRow("abc"), ",\"abc\"", 0},
        {"VARCHAR(3) holding 0", 0x0008, 0xB008, 3, varcharRow(""), ",\"\"", 0},
        {"nullable VARCHAR(3) holding 5", 0x0808, 0xB008, 3, varcharRow("abcde"), ",\"abc\"", VRKUCORE_E_VALUE},
        {"VARCHAR(3) doubled holding 5", 0x0008, 0xB108, 3, varcharRow("a\"bcd"), ",\"a\"\"b\"", VRKUCORE_E_VALUE},
        {"VARCHAR(3) doubled holding 3", 0x0008, 0xB108, 3, varcharRow("a\"b"), ",\"a\"\"b\"", 0},
        {"VARGRAPHIC(2) holding 3", 0x000E, 0xB00E, 2, varcharRow(sG3), ",\"" + sG3.substr(0, 4) + "\"",
         VRKUCORE_E_VALUE},
        {"VARGRAPHIC(3) holding 3", 0x000E, 0xB00E, 3, varcharRow(sG3), ",\"" + sG3 + "\"", 0},
        {"LONG VARCHAR of 3 holding 5", 0x0009, 0xB009, 3, longRow("abcde"), ",\"abc\"", VRKUCORE_E_VALUE},
        {"fetched VARCHAR(3) holding 5", 0xD808, 0xB008, 3, fetchedRow("abcde", 5), ",\"abc\"", VRKUCORE_E_VALUE},
        {"fetched VARCHAR(3) holding 3", 0xD808, 0xB008, 3, fetchedRow("abc", 3), ",\"abc\"", 0},
        {"fetched VARCHAR(3) holding 0", 0xD808, 0xB008, 3, fetchedRow("", 0), ",\"\"", 0},
    };
    auto tiaFunction = [](uint16_t usIn, uint16_t usOut) {
        oconvertFunction pfunc = nullptr;
        for (const oconvertTabLine* p = aconvertTabLineTia; p->pfuncConvert != nullptr; p++)
            if (p->usTypeIn == usIn && p->usTypeOut == usOut)
                pfunc = p->pfuncConvert;
        return pfunc;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pdDel = delData(F_SEP | F_DELIM);
        std::string sDelMsgs;
        {
            MsgsCapture msgs;
            DelRecord r = delField(c.usIn, c.usDel, c.ulLength, c.data, pdDel.get());
            EXPECT_EQ(r.s, c.sDel);
            EXPECT_EQ(r.iRc, c.ulRc);
            EXPECT_EQ(r.iInline, (c.usIn & 0xF0FF) == 0x0008 ? 1 : 0);
            sDelMsgs = msgs.text();
        }
        EXPECT_EQ(sDelMsgs, c.ulRc != 0 ? "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID 0 (REASON CODE 5)\n" : "");
        // The same value into ASC and DSNTIAUL, not nullable in their layouts.
        auto usType = static_cast<uint16_t>(c.usIn & 0xF0FF);
        for (uint16_t usOut :
             {static_cast<uint16_t>(0xC000 | (usType & 0xFF)), static_cast<uint16_t>(0xE000 | (usType & 0xFF))}) {
            SCOPED_TRACE(std::to_string(usOut));
            UcoreData pd = ucoreAsc();
            pd->ulKey = static_cast<uint32_t>(usType) << 16 | usOut;
            oconvertFunction pfunc = usOut >= 0xE000 ? tiaFunction(usType, usOut) : ucoreAscFunction(usType, usOut);
            MsgsCapture msgs;
            UcoreField f = ucoreRunFunction(pfunc, usType, usOut, c.ulLength, c.data, pd.get());
            EXPECT_EQ(f.iRc, c.ulRc);
            EXPECT_EQ(msgs.text(), sDelMsgs);
        }
    }
}

TEST(DelStrings, ConvertedToTheOutputCodePage)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        Bytes data;
        uint16_t usFrom, usTo;
        char cDelim;
        std::string sPad;
        std::string sExpected;
        uint32_t iRc;
    };
    const std::string sA = "\xC3\xA4"; // a-umlaut in UTF-8
    const Case cases[] = {
        {"CHAR to EBCDIC, padded",
         0x0007,
         0xB207,
         3,
         {0xC3, 0xA4, 'b'},
         1208,
         37,
         '\x7F',
         "\x40",
         ucoreBytes({0x7F, 0x43, 0x82, 0x40, 0x7F}),
         0},
        {"CHAR to EBCDIC, delimiter doubled", 0x0007, 0xB307, 3, bytesOf("a\"b"), 1208, 37, '\x7F', "\x40",
         ucoreBytes({0x7F, 0x81, 0x7F, 0x7F, 0x82, 0x7F}), 0},
        {"CHAR to UTF-8 exactly filled",
         0x0007,
         0xB207,
         3,
         {'a', 0xE4, 0xE4},
         819,
         1208,
         '"',
         " ",
         "\"a" + sA + "\"",
         VRKUCDEL_W_CUT},
        {"CHAR to UTF-8 cut between characters",
         0x0007,
         0xB207,
         4,
         {'a', 0xE4, 0xE4, 'b'},
         819,
         1208,
         '"',
         " ",
         "\"a" + sA + " \"",
         VRKUCDEL_W_CUT},
        {"CHAR ConvertDD is neither padded nor cut",
         0x0007,
         0xB307,
         2,
         {0xE4, 0xE4},
         819,
         1208,
         '"',
         " ",
         "\"" + sA + sA + "\"",
         0},
        {"VARCHAR to UTF-16, delimiter doubled", 0x0008, 0xB308, 10, varcharRow("a\"b"), 1208, 1200, '"', " ",
         ucoreBytes({'"', 0, 'a', 0, '"', 0, '"', 0, 'b', '"'}), 0},
        {"VARCHAR to EBCDIC", 0x0008, 0xB208, 10, varcharRow("Hi"), 1208, 37, '\x7F', "\x40",
         ucoreBytes({0x7F, 0xC8, 0x89, 0x7F}), 0},
        {"GRAPHIC to UTF-8, no pad",
         0x000D,
         0xB20D,
         2,
         {0x00, 0xE4, 0x00, 'x'},
         1200,
         1208,
         '"',
         " ",
         "\"" + sA + "x\"",
         0},
        {"fetched VARCHAR to EBCDIC doubled", 0xD808, 0xB308, 10, fetchedRow("\"", 1), 1208, 37, '\x7F', "\x40",
         ucoreBytes({0x7F, 0x7F, 0x7F, 0x7F}), 0},
        {"VARGRAPHIC to UTF-8, delimiter doubled", 0x000E, 0xB30E, 10, varcharRow(std::string("\0a\0\"", 4)), 1200,
         1208, '"', " ", "\"a\"\"\"", 0},
        {"GRAPHIC to EBCDIC, delimiter doubled",
         0x000D,
         0xB30D,
         2,
         {0x00, '"', 0x00, 'b'},
         1200,
         37,
         '\x7F',
         "\x40",
         ucoreBytes({0x7F, 0x7F, 0x7F, 0x82, 0x7F}),
         0},
        {"fetched VARGRAPHIC to UTF-8 doubled", 0xD80E, 0xB30E, 10, fetchedRow(std::string("\0\"", 2), 2), 1200, 1208,
         '"', " ", "\"\"\"\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(F_DELIM, c.cDelim);
        ucoreSetText(&pd->charPad, c.sPad);
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        MsgsCapture msgs;
        DelRecord r = delField(c.usIn, c.usOut, c.ulLength, c.data, pd.get());
        EXPECT_EQ(r.s, c.sExpected);
        EXPECT_EQ(r.iRc, c.iRc);
        if (c.iRc == VRKUCDEL_W_CUT) {
            EXPECT_EQ(orcLevel(static_cast<uint32_t>(r.iRc)), 4);
            EXPECT_NE(msgs.text().find("VRKU441W"), std::string::npos) << msgs.text();
        }
    }
}

// The cut of a value keeps whole characters of every kind of code page:
// UTF-8, UTF-16, a stateful EBCDIC one whose double-byte run is closed by its
// shift-in, and the mixed ASCII pages of lead bytes, with a converter or, for
// a value kept as stored, without.
TEST(DelStrings, CutNeverInsideACharacter)
{
    struct Case
    {
        const char* pzcWhat;
        Bytes bytes;
        int32_t iMax;
        uint16_t usCcsid;
        int32_t iExpected;
        bool boShiftIn;
    };
    const Case cases[] = {
        {"ASCII", bytesOf("abcdef"), 4, 819, 4, false},
        {"UTF-8 inside a 2-byte character", {'a', 0xC3, 0xA4}, 2, 1208, 1, false},
        {"UTF-8 inside a 4-byte character", {'a', 0xF0, 0x9F, 0x98, 0x80}, 4, 1208, 1, false},
        {"UTF-8 at a boundary", {'a', 0xC3, 0xA4, 'b'}, 3, 1208, 3, false},
        {"UTF-16 odd", {0, 'a', 0, 'b'}, 3, 1200, 2, false},
        {"UTF-16 inside a surrogate pair", {0, 'a', 0xD8, 0x3D, 0xDE, 0x00}, 4, 1200, 2, false},
        {"EBCDIC stateful: shift-in kept", {0xC1, 0x0E, 0x44, 0x5A, 0x44, 0x5B, 0x0F}, 5, 930, 4, true},
        {"EBCDIC stateful: single-byte run", {0xC1, 0xC2, 0x0E, 0x44, 0x5A, 0x0F}, 2, 930, 2, false},
        {"EBCDIC stateful kept as stored", {0xC1, 0x0E, 0x44, 0x5A, 0x44, 0x5B, 0x0F}, 5, 939, 4, true},
        {"Shift-JIS inside a double-byte character", {'a', 0x82, 0xA0, 0x82, 0xA2}, 4, 943, 3, false},
        {"Shift-JIS half-width katakana is one byte", {'a', 0xB1, 0xB2, 0x82, 0xA2}, 3, 943, 3, false},
        {"GBK inside a double-byte character", {'a', 0xB0, 0x7C, 'b'}, 2, 1386, 1, false},
        {"GB18030 inside a four-byte character", {'a', 0x81, 0x30, 0x81, 0x30}, 4, 1392, 1, false},
        {"EUC-JP inside a three-byte character", {'a', 0x8F, 0xB0, 0xA1, 'b'}, 3, 954, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UConverter* pconv = nullptr;
        if (c.usCcsid == 930) {
            UErrorCode status = U_ZERO_ERROR;
            pconv = ucnv_open("ibm-930", &status);
            ASSERT_TRUE(U_SUCCESS(status));
        }
        bool boShiftIn = false;
        EXPECT_EQ(vrkucoreCharPrefix(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.iMax, c.usCcsid, pconv,
                                     &boShiftIn),
                  c.iExpected);
        EXPECT_EQ(boShiftIn, c.boShiftIn);
        if (pconv != nullptr)
            ucnv_close(pconv);
    }
}

// Text of a code page as ICU writes it, and read back.
std::string icuFrom(uint16_t usCcsid, const std::u16string& u)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = ucnv_open(("ibm-" + std::to_string(usCcsid)).c_str(), &status);
    std::string s(u.size() * 4 + 8, '\0');
    int32_t n = ucnv_fromUChars(pconv, s.data(), static_cast<int32_t>(s.size()), u.data(),
                                static_cast<int32_t>(u.size()), &status);
    ucnv_close(pconv);
    EXPECT_TRUE(U_SUCCESS(status)) << usCcsid;
    s.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return s;
}

std::u16string icuTo(uint16_t usCcsid, const std::string& s)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = ucnv_open(("ibm-" + std::to_string(usCcsid)).c_str(), &status);
    std::u16string u(s.size() + 8, u'\0');
    int32_t n = ucnv_toUChars(pconv, u.data(), static_cast<int32_t>(u.size()), s.data(), static_cast<int32_t>(s.size()),
                              &status);
    ucnv_close(pconv);
    EXPECT_TRUE(U_SUCCESS(status)) << usCcsid;
    u.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return u;
}

// A character of the page's double-byte set whose bytes hold the byte of the
// delimiter u (none when the page has none).
char16_t mixedLookalike(uint16_t usCcsid, char16_t uDelim)
{
    std::string sDelim = icuFrom(usCcsid, std::u16string(1, uDelim));
    UErrorCode status = U_ZERO_ERROR;
    UConverter* pconv = ucnv_open(("ibm-" + std::to_string(usCcsid)).c_str(), &status);
    ucnv_setFromUCallBack(pconv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    char16_t uFound = 0;
    for (char16_t c = 0x4E00; c < 0xA000 && uFound == 0 && U_SUCCESS(status); c++) {
        char ac[8];
        UErrorCode st = U_ZERO_ERROR;
        ucnv_resetFromUnicode(pconv);
        int32_t n = ucnv_fromUChars(pconv, ac, sizeof ac, &c, 1, &st);
        if (U_SUCCESS(st) && n >= 2 && std::string(ac, static_cast<size_t>(n)).find(sDelim, 1) != std::string::npos &&
            icuTo(usCcsid, std::string(ac, static_cast<size_t>(n))) == std::u16string(1, c))
            uFound = c;
    }
    ucnv_close(pconv);
    return uFound;
}

// In a mixed code page, a byte of a double-byte character that equals the
// delimiter is no delimiter: a reader that reads the page's characters (the
// field decoded by ICU, then read by the format's rules) takes back the
// value, copied as stored or converted, through the row and the record
// converters. Where the page's double-byte set holds the delimiter's byte,
// the value holds such a character beside a delimiter of its own.
TEST(DelStrings, MixedPagesDoubleOnlyOneByteDelimiters)
{
    struct Page
    {
        uint16_t usCcsid;
        char16_t uDelim;
        bool boLookalike; // the page's double-byte set holds the delimiter's byte
    };
    const Page pages[] = {{930, u'"', true},  {939, u'"', true},  {933, u'"', true},  {935, u'"', true},
                          {937, u'"', true},  {1390, u'"', true}, {1399, u'"', true}, {943, u'|', true},
                          {932, u'|', true},  {1386, u'|', true}, {950, u'|', true},  {1363, u'|', false},
                          {1392, u'|', true}, {949, u'"', false}, {954, u'"', false}, {1208, u'"', false}};
    for (const Page& g : pages) {
        SCOPED_TRACE(g.usCcsid);
        char16_t uX = mixedLookalike(g.usCcsid, g.uDelim);
        ASSERT_EQ(uX != 0, g.boLookalike);
        std::u16string uValue = u"a";
        if (uX != 0)
            uValue += std::u16string(1, uX) + g.uDelim + uX + uX;
        uValue += std::u16string(1, g.uDelim) + u"b";
        std::string sDelim = icuFrom(g.usCcsid, std::u16string(1, g.uDelim));
        ASSERT_EQ(sDelim.size(), 1u);
        std::u16string uDoubled;
        for (char16_t u : uValue)
            uDoubled += u == g.uDelim ? std::u16string(2, u) : std::u16string(1, u);
        for (bool boConvert : {false, true}) {
            SCOPED_TRACE(boConvert ? "converted from UTF-8" : "copied as stored");
            UcoreData pd = delData(F_DELIM, sDelim[0]);
            std::string sIn = icuFrom(boConvert ? 1208 : g.usCcsid, uValue);
            if (boConvert)
                ucoreConvert(pd.get(), 1208, g.usCcsid);
            else
                pd->usCcsidIn = pd->usCcsidOut = g.usCcsid;
            DelRecord r = delField(0x0008, boConvert ? 0xB308 : 0xB108, 40, varcharRow(sIn), pd.get());
            EXPECT_EQ(r.iRc, 0u);
            EXPECT_TRUE(icuTo(g.usCcsid, r.s) == std::u16string(1, g.uDelim) + uDoubled + g.uDelim);
        }
    }
}

// ---------------------------------------------------------------------------
// Dates, times and timestamps

// A descriptor with the template the format step makes for the format.
UcoreData delDateData(int iSlot, char cLetter, const std::string& sDateDelim, const std::string& sTimeDelim,
                      uint32_t ulFlags)
{
    UcoreData pd = delData(ulFlags);
    vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_ECSTASK]);
    EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreateType(gapnameTotalToken[iSlot],
                                                      10 + (iSlot == TOKEN_TIME) + 2 * (iSlot == TOKEN_TIMESTAMP),
                                                      cLetter, nullptr, nullptr)),
              0);
    ochar* pcharD = ucoreText(sDateDelim);
    ochar* pcharT = ucoreText(sTimeDelim);
    uint32_t ulRc = iSlot == TOKEN_DATE   ? _vrkcontrolUdbDateTemplate(pd.get(), ptask, pcharD)
                    : iSlot == TOKEN_TIME ? _vrkcontrolUdbTimeTemplate(pd.get(), ptask, pcharT)
                                          : _vrkcontrolUdbTimestampTemplate(pd.get(), ptask, pcharD, pcharT);
    EXPECT_EQ(ulRc, 0u);
    ocharDestroy(pcharD);
    ocharDestroy(pcharT);
    vrktaskDestroy(ptask);
    return pd;
}

uint16_t delDateCode(int iSlot, char cLetter)
{
    return static_cast<uint16_t>(0xB000 | (iSlot == TOKEN_DATE   ? vrkucoreDateFormat(cLetter)
                                           : iSlot == TOKEN_TIME ? vrkucoreTimeFormat(cLetter)
                                                                 : vrkucoreTimestampFormat(cLetter)));
}

std::string picture(const char* pzc, const std::string& sD, const std::string& sT)
{
    std::string s;
    for (const char* pc = pzc; *pc != '\0'; pc++)
        s += *pc == 'd' ? sD : *pc == 't' ? sT : std::string(1, *pc);
    return s;
}

// 2004-01-05 13:05:09.123456 in all 27 formats, with delimiters of one and of
// three characters, from row images (packed, NOT NULL and nullable) and from
// fetched rows (ISO text, with and without the conversion bit): the same bytes,
// by the record converter too.
TEST(DelDates, TwentySevenFormatsFromRowImagesAndFetchedRows)
{
    tokenInitKeyword();
    struct Case
    {
        int iSlot;
        char cLetter;
        const char* pzcPicture; // d and t stand for the date and time delimiters
        // Written by the record converter itself: dates with the century
        // and no day of the year, times but the 12-hour clock, timestamps
        // with the century.
        bool boInline;
    };
    const Case cases[] = {
        {TOKEN_DATE, 'A', "01d05d2004", true},
        {TOKEN_DATE, 'B', "01d05d04", false},
        {TOKEN_DATE, 'C', "2004d01d05", true},
        {TOKEN_DATE, 'D', "04d01d05", false},
        {TOKEN_DATE, 'E', "05d01d2004", true},
        {TOKEN_DATE, 'F', "05d01d04", false},
        {TOKEN_DATE, 'G', "2004d005", false},
        {TOKEN_DATE, 'H', "04d005", false},
        {TOKEN_DATE, 'I', "01052004", true},
        {TOKEN_DATE, 'J', "010504", false},
        {TOKEN_DATE, 'K', "20040105", true},
        {TOKEN_DATE, 'L', "040105", false},
        {TOKEN_DATE, 'M', "05012004", true},
        {TOKEN_DATE, 'N', "050104", false},
        {TOKEN_DATE, 'O', "2004005", false},
        {TOKEN_DATE, 'P', "04005", false},
        {TOKEN_TIME, 'A', "13t05t09", true},
        {TOKEN_TIME, 'B', "13t05", true},
        {TOKEN_TIME, 'C', "01t05 PM", false},
        {TOKEN_TIME, 'D', "130509", true},
        {TOKEN_TIME, 'E', "1305", true},
        {TOKEN_TIMESTAMP, 'A', "2004d01d05d13t05t09", true},
        {TOKEN_TIMESTAMP, 'B', "2004d01d05d13t05t09t123456", true},
        {TOKEN_TIMESTAMP, 'C', "20040105130509", true},
        {TOKEN_TIMESTAMP, 'D', "040105130509", false},
        {TOKEN_TIMESTAMP, 'E', "20040105130509123456", true},
        {TOKEN_TIMESTAMP, 'F', "040105130509123456", false},
    };
    const std::pair<std::string, std::string> delims[] = {{"-", "."}, {"-/-", ".:."}};
    for (const Case& c : cases) {
        for (const auto& [sD, sT] : delims) {
            SCOPED_TRACE(std::string(1, c.cLetter) + " " + c.pzcPicture + " " + sD);
            bool boDate = c.iSlot == TOKEN_DATE;
            uint16_t usType = boDate ? 0x0A : c.iSlot == TOKEN_TIME ? 0x0B : 0x0C;
            Bytes packed = boDate                  ? Bytes{0x20, 0x04, 0x01, 0x05}
                           : c.iSlot == TOKEN_TIME ? Bytes{0x13, 0x05, 0x09}
                                                   : Bytes{0x20, 0x04, 0x01, 0x05, 0x13, 0x05, 0x09, 0x12, 0x34, 0x56};
            std::string sIso = boDate                  ? "2004-01-05"
                               : c.iSlot == TOKEN_TIME ? "13.05.09"
                                                       : "2004-01-05-13.05.09.123456";
            std::string sValue = picture(c.pzcPicture, sD, sT);
            std::string sExpected = boDate ? "," + sValue : ",\"" + sValue + "\"";
            uint32_t ulFlags = F_SEP | (boDate ? 0 : F_DELIM);
            uint16_t usOut = delDateCode(c.iSlot, c.cLetter);
            UcoreData pd = delDateData(c.iSlot, c.cLetter, sD, sT, ulFlags);
            DelRecord r = delField(usType, usOut, 0, packed, pd.get());
            EXPECT_EQ(r.s, sExpected);
            EXPECT_EQ(r.iInline, c.boInline ? 1 : 0);
            r = delField(0x0800 | usType, usOut, 0, withMark(packed, 0, false), pd.get());
            EXPECT_EQ(r.s, sExpected);
            EXPECT_EQ(r.iInline, c.boInline ? 1 : 0);
            for (uint16_t usIn : {0xD000, 0xD800})
                for (uint16_t usConvert : {0x0000, 0x0200})
                    EXPECT_EQ(delField(usIn | usType, usOut | usConvert, static_cast<uint32_t>(sIso.size()),
                                       withMark(bytesOf(sIso), 0, true), pd.get())
                                  .s,
                              sExpected);
        }
    }
}

// One descriptor serves row after row: the first and last days of the
// calendar and any between, in a format of every digit pair and in one
// without separators.
TEST(DelDates, EdgeDatesRowAfterRowThroughOneDescriptor)
{
    tokenInitKeyword();
    struct Case
    {
        Bytes packed;
        const char* pzcIso;
        const char* pzcK;
    };
    const Case cases[] = {
        {{0x00, 0x01, 0x01, 0x01}, "0001-01-01", "00010101"},
        {{0x99, 0x99, 0x12, 0x31}, "9999-12-31", "99991231"},
        {{0x20, 0x04, 0x02, 0x29}, "2004-02-29", "20040229"},
        {{0x19, 0x00, 0x10, 0x09}, "1900-10-09", "19001009"},
    };
    UcoreData pdIso = delDateData(TOKEN_DATE, 'C', "-", ".", F_SEP);
    UcoreData pdK = delDateData(TOKEN_DATE, 'K', "-", ".", F_SEP);
    for (int iPass = 0; iPass < 2; iPass++)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pzcIso);
            EXPECT_EQ(delField(0x000A, delDateCode(TOKEN_DATE, 'C'), 0, c.packed, pdIso.get()).s,
                      std::string(",") + c.pzcIso);
            EXPECT_EQ(delField(0x080A, delDateCode(TOKEN_DATE, 'K'), 0, withMark(c.packed, 0, false), pdK.get()).s,
                      std::string(",") + c.pzcK);
        }
}

// Dates and times of an EBCDIC record: the digits and the template's
// separators in EBCDIC, between the record's EBCDIC delimiters.
TEST(DelDates, EbcdicRecordWritesEbcdicDatesAndTimes)
{
    tokenInitKeyword();
    UcoreData pd = delDateData(TOKEN_DATE, 'A', "-", ":", F_SEP | VRKUCORE_F_EBCDIC);
    ucoreSetText(&pd->charSep, "\x6B", 37);
    std::string sDate = delField(0x000A, delDateCode(TOKEN_DATE, 'A'), 0, {0x20, 0x04, 0x01, 0x05}, pd.get()).s;
    EXPECT_EQ(sDate, ucoreBytes({0x6B, 0xF0, 0xF1, 0x60, 0xF0, 0xF5, 0x60, 0xF2, 0xF0, 0xF0, 0xF4}));
    pd = delDateData(TOKEN_TIME, 'C', "-", ".", F_DELIM | VRKUCORE_F_EBCDIC);
    pd->cDelim = '\x7F';
    std::string sTime =
        delField(0xD00B, delDateCode(TOKEN_TIME, 'C'), 8, withMark(bytesOf("13.05.00"), 0, true), pd.get()).s;
    EXPECT_EQ(sTime, ucoreBytes({0x7F, 0xF0, 0xF1, 0x4B, 0xF0, 0xF5, 0x40, 0xD7, 0xD4, 0x7F}));
    // A timestamp of a row image, written by the record converter itself.
    pd = delDateData(TOKEN_TIMESTAMP, 'B', "-", ".", F_DELIM | VRKUCORE_F_EBCDIC);
    pd->cDelim = '\x7F';
    DelRecord r = delField(0x000C, delDateCode(TOKEN_TIMESTAMP, 'B'), 0,
                           {0x20, 0x04, 0x01, 0x05, 0x13, 0x05, 0x09, 0x12, 0x34, 0x56}, pd.get());
    EXPECT_EQ(r.s, ucoreBytes({0x7F, 0xF2, 0xF0, 0xF0, 0xF4, 0x60, 0xF0, 0xF1, 0x60, 0xF0, 0xF5, 0x60, 0xF1, 0xF3,
                               0x4B, 0xF0, 0xF5, 0x4B, 0xF0, 0xF9, 0x4B, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0x7F}));
    EXPECT_EQ(r.iInline, 1);
}

TEST(DelDates, TwelveHourClockAndDayOfTheYear)
{
    tokenInitKeyword();
    struct Case
    {
        int iSlot;
        char cLetter;
        Bytes packed;
        const char* pzcIso;
        std::string sExpected;
    };
    const Case cases[] = {
        {TOKEN_TIME, 'C', {0x00, 0x30, 0x15}, "00.30.15", "\"00.30 AM\""},
        {TOKEN_TIME, 'C', {0x11, 0x59, 0x59}, "11.59.59", "\"11.59 AM\""},
        {TOKEN_TIME, 'C', {0x12, 0x00, 0x00}, "12.00.00", "\"12.00 PM\""},
        {TOKEN_TIME, 'C', {0x13, 0x05, 0x00}, "13.05.00", "\"01.05 PM\""},
        {TOKEN_TIME, 'C', {0x19, 0x00, 0x00}, "19.00.00", "\"07.00 PM\""},
        {TOKEN_TIME, 'C', {0x20, 0x00, 0x00}, "20.00.00", "\"08.00 PM\""},
        {TOKEN_TIME, 'C', {0x22, 0x10, 0x00}, "22.10.00", "\"10.10 PM\""},
        {TOKEN_TIME, 'C', {0x24, 0x00, 0x00}, "24.00.00", "\"12.00 PM\""},
        {TOKEN_DATE, 'G', {0x20, 0x00, 0x12, 0x31}, "2000-12-31", "2000-366"},
        {TOKEN_DATE, 'G', {0x19, 0x00, 0x03, 0x01}, "1900-03-01", "1900-060"},
        {TOKEN_DATE, 'H', {0x20, 0x04, 0x03, 0x01}, "2004-03-01", "04-061"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sExpected);
        bool boDate = c.iSlot == TOKEN_DATE;
        UcoreData pd = delDateData(c.iSlot, c.cLetter, "-", ".", boDate ? 0 : F_DELIM);
        uint16_t usType = boDate ? 0x0A : 0x0B;
        uint16_t usOut = delDateCode(c.iSlot, c.cLetter);
        EXPECT_EQ(delField(usType, usOut, 0, c.packed, pd.get()).s, c.sExpected);
        std::string sIso = c.pzcIso;
        EXPECT_EQ(delField(0xD800 | usType, usOut, static_cast<uint32_t>(sIso.size()), withMark(bytesOf(sIso), 0, true),
                           pd.get())
                      .s,
                  c.sExpected);
    }
}

TEST(DelDates, NullDateIsEmptyNullTimeMayBeTwoDelimiters)
{
    tokenInitKeyword();
    UcoreData pdDate = delDateData(TOKEN_DATE, 'K', "-", ".", F_SEP);
    EXPECT_EQ(delField(0x080A, 0xB03B, 0, withMark({0x20, 0x04, 0x01, 0x05}, 1, false), pdDate.get()).s, ",");
    EXPECT_EQ(delField(0xD80A, 0xB03B, 10, withMark(bytesOf("2004-01-05"), -1, true), pdDate.get()).s, ",");
    UcoreData pdTime = delDateData(TOKEN_TIME, 'A', "-", ".", F_SEP | F_DELIM | F_NULLDELIM);
    EXPECT_EQ(delField(0x080B, 0xB041, 0, withMark({0x13, 0x05, 0x09}, 1, false), pdTime.get()).s, ",\"\"");
    EXPECT_EQ(delField(0xD80B, 0xB041, 8, withMark(bytesOf("13.05.09"), -1, true), pdTime.get()).s, ",\"\"");
}

// ---------------------------------------------------------------------------
// LOBs and expression results

// A LOB slot at 0 (with its null flag) pointing to a LOB descriptor at 5,
// whose loaded value follows it at 65; ulStored is the length the database
// keeps (0 when the test does not care).
Bytes lobRow(const std::string& s, int iFlag = 0, uint32_t ulStored = 0)
{
    Bytes b;
    putBe16(b, 5);
    putBe16(b, 60);
    b.push_back(static_cast<uint8_t>(iFlag));
    Bytes desc(60, 0);
    for (int i = 0; i < 4; i++) {
        desc[8 + i] = static_cast<uint8_t>(ulStored >> (8 * (3 - i)));
        desc[12 + i] = static_cast<uint8_t>(s.size() >> (8 * (3 - i)));
        desc[56 + i] = static_cast<uint8_t>(65u >> (8 * (3 - i)));
    }
    b.insert(b.end(), desc.begin(), desc.end());
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes exprRow(const std::string& s, int iFlag)
{
    Bytes b;
    putBe16(b, static_cast<uint32_t>(s.size()));
    b.push_back(static_cast<uint8_t>(iFlag));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(DelLobs, InlineReferencesAndNullForms)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        Bytes data;
        uint32_t ulFlags;
        std::string sExpected;
        char cDelim = '"';
    };
    const uint32_t D = F_SEP | F_DELIM;
    const std::string sLls = "lob.001.lob.1024.37/";
    const Case cases[] = {
        {"CLOB inline", 0x0011, 0xB011, lobRow("c\"l"), D, ",\"c\"l\""},
        {"CLOB inline doubled", 0x0811, 0xB111, lobRow("c\"l"), D, ",\"c\"\"l\""},
        {"BLOB inline keeps delimiters", 0x0010, 0xB010, lobRow("\x01\"\xFF"), D, ",\"\x01\"\xFF\""},
        {"BLOB inline doubled", 0x0010, 0xB110, lobRow("\x01\"\xFF\"\""), D, ",\"\x01\"\"\xFF\"\"\"\"\""},
        {"nullable BLOB inline doubled", 0x0810, 0xB110, lobRow("\"\""), D, ",\"\"\"\"\"\""},
        {"BLOB doubled, EBCDIC delimiter", 0x0010, 0xB110, lobRow("\x7F\"\x7F"), D, ",\x7F\x7F\x7F\"\x7F\x7F\x7F",
         '\x7F'},
        {"fetched BLOB doubled", 0xD810, 0xB110, fetchedRow(std::string("\"\0\"", 3), 3), D,
         ucoreBytes({',', '"', '"', '"', 0, '"', '"', '"'})},
        {"fetched BLOB doubled, EBCDIC delimiter", 0xD010, 0xB110, fetchedRow("a\x7F", 2), D,
         ",\x7F"
         "a\x7F\x7F\x7F",
         '\x7F'},
        {"DBCLOB inline", 0x0012, 0xB012, lobRow(std::string("\0d", 2)), D, ucoreBytes({',', '"', 0, 'd', '"'})},
        {"empty CLOB", 0x0811, 0xB011, lobRow(""), D, ",\"\""},
        {"LOB file name", 0x0011, 0xB411, lobRow("/out/lob.001.lob"), D, ",\"/out/lob.001.lob\""},
        {"LOB file name of a LOB past the inline limit", 0x0011, 0xB411, lobRow("/out/lob.e001", 0, 40000), D,
         ",\"/out/lob.e001\""},
        {"LLS reference", 0x0811, 0xB511, lobRow(sLls), D, ",\"" + sLls + "\""},
        {"LLS reference, conversion bit", 0x0811, 0xB711, lobRow(sLls), D, ",\"" + sLls + "\""},
        {"NULL without LLS", 0x0811, 0xB011, lobRow("x", 1), D, ","},
        {"NULL without LLS, NULLDELIM", 0x0810, 0xB410, lobRow("x", 1), D | F_NULLDELIM, ",\"\""},
        {"NULL under LLS", 0x0810, 0xB510, lobRow("x", 1), D, ",\"dummy.0.-1/\""},
        {"NULL under LLS ignores NULLDELIM", 0x0812, 0xB512, lobRow("x", 1), D | F_NULLDELIM, ",\"dummy.0.-1/\""},
        {"NOT NULL under LLS is not tested", 0x0011, 0xB511, lobRow(sLls, 1), D, ",\"" + sLls + "\""},
        {"fetched CLOB", 0xD811, 0xB011, fetchedRow("c\"l", 3), D, ",\"c\"l\""},
        {"fetched CLOB doubled", 0xD011, 0xB111, fetchedRow("c\"l", 3), D, ",\"c\"\"l\""},
        {"fetched BLOB", 0xD810, 0xB010, fetchedRow("\x01\xFF", 2), D, ",\"\x01\xFF\""},
        {"fetched DBCLOB", 0xD812, 0xB012, fetchedRow(std::string("\0d", 2), 2), D,
         ucoreBytes({',', '"', 0, 'd', '"'})},
        {"DBCLOB inline doubled", 0x0812, 0xB112, lobRow(std::string("\0\"", 2)), D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"'})},
        {"fetched DBCLOB doubled", 0xD812, 0xB112, fetchedRow(std::string("\0\"", 2), 2), D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"'})},
        {"VARGRAPHIC expression doubled", 0x0021, 0xB121, exprRow(std::string("\0\"", 2), 0), D,
         ucoreBytes({',', '"', 0, '"', 0, '"', '"'})},
        {"fetched LLS reference", 0xD811, 0xB511, fetchedRow(sLls, static_cast<int>(sLls.size())), D,
         ",\"" + sLls + "\""},
        {"fetched NULL under LLS", 0xD810, 0xB510, fetchedRow("dummy.0.-1/", 11), D, ",\"dummy.0.-1/\""},
        {"fetched NULL without LLS", 0xD812, 0xB412, fetchedRow("", -1), D | F_NULLDELIM, ",\"\""},
        {"VARCHAR expression", 0x0020, 0xB120, exprRow("e\"x", 0), D, ",\"e\"\"x\""},
        {"VARCHAR expression NULL", 0x0020, 0xB020, exprRow("ex", 1), D | F_NULLDELIM, ",\"\""},
        {"VARGRAPHIC expression of 3 characters", 0x0821, 0xB021, exprRow(std::string("\0a\0b\0c", 6), 0), D,
         ucoreBytes({',', '"', 0, 'a', 0, 'b', 0, 'c', '"'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(c.ulFlags, c.cDelim);
        DelRecord r = delField(c.usIn, c.usOut, 1000, c.data, pd.get());
        EXPECT_EQ(r.s, c.sExpected);
        EXPECT_EQ(r.iRc, 0);
    }
}

// Inline LOBs hold at most 32,700 bytes and end between two characters: a
// fetched value is cut here, a row image's cut inside a character is mended.
// Each cut is a warning; a fetched VARCHAR is never cut.
TEST(DelLobs, InlineCutAtTheLimitBetweenCharacters)
{
    const int32_t M = VRKUCDEL_LOB_INLINE_MAX;
    const std::string sA = "\xC3\xA4";
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn, usOut;
        std::string sValue;
        bool boFetched;
        uint16_t usCcsid;
        std::string sExpected;
        uint32_t iRc;
        uint32_t ulStored = 0; // a row image's stored length
    };
    const Case cases[] = {
        {"fetched CLOB of 40,000", 0xD811, 0xB011, std::string(40000, 'c'), true, 1208, std::string(M, 'c'),
         VRKUCDEL_W_CUT},
        {"fetched CLOB cut inside a character", 0xD811, 0xB011, std::string(M - 1, 'c') + sA + "z", true, 1208,
         std::string(M - 1, 'c'), VRKUCDEL_W_CUT},
        {"fetched CLOB of the limit", 0xD811, 0xB011, std::string(M, 'c'), true, 1208, std::string(M, 'c'), 0},
        {"fetched BLOB of 40,000", 0xD810, 0xB010, std::string(40000, 'b'), true, 0, std::string(M, 'b'),
         VRKUCDEL_W_CUT},
        {"fetched DBCLOB keeps whole units", 0xD812, 0xB012, std::string(M + 1, 'd'), true, 1200, std::string(M, 'd'),
         VRKUCDEL_W_CUT},
        {"fetched VARCHAR never cut", 0xD808, 0xB008, std::string(40000, 'v'), true, 1208, std::string(40000, 'v'), 0},
        {"row image loaded inside a character", 0x0011, 0xB011, std::string(M - 1, 'c') + sA.substr(0, 1), false, 1208,
         std::string(M - 1, 'c'), VRKUCDEL_W_CUT},
        {"row image of the limit on a boundary", 0x0011, 0xB011, std::string(M - 2, 'c') + sA, false, 1208,
         std::string(M - 2, 'c') + sA, 0},
        {"row image loaded short of its stored length", 0x0011, 0xB011, std::string(M, 'c'), false, 1208,
         std::string(M, 'c'), VRKUCDEL_W_CUT, 40000},
        {"row image BLOB loaded short of its stored length", 0x0810, 0xB010, std::string(M, 'b'), false, 0,
         std::string(M, 'b'), VRKUCDEL_W_CUT, 40000},
        {"row image of the limit stored whole", 0x0011, 0xB011, std::string(M, 'c'), false, 1208, std::string(M, 'c'),
         0, static_cast<uint32_t>(M)},
        {"Shift-JIS cut before a double-byte character", 0x0011, 0xB011, std::string(M - 1, 'c') + "\x82\xA0", false,
         943, std::string(M - 1, 'c'), VRKUCDEL_W_CUT},
        {"stateful EBCDIC cut in a double-byte run closes it", 0x0011, 0xB011,
         std::string(M - 4, '\x83') + "\x0E\x44\x5A\x44\x5B\x0F", false, 930,
         std::string(M - 4, '\x83') + "\x0E\x44\x5A\x0F", VRKUCDEL_W_CUT},
        {"stateful EBCDIC doubled, cut in a double-byte run", 0x0011, 0xB111,
         std::string(M - 4, '\x83') + "\x0E\x44\x7F\x44\x5B\x0F", false, 930,
         std::string(M - 4, '\x83') + "\x0E\x44\x7F\x0F", VRKUCDEL_W_CUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(F_DELIM, c.usCcsid == 930 ? '\x7F' : '"');
        pd->usCcsidIn = pd->usCcsidOut = c.usCcsid;
        MsgsCapture msgs;
        Bytes data =
            c.boFetched ? fetchedRow(c.sValue, static_cast<int>(c.sValue.size())) : lobRow(c.sValue, 0, c.ulStored);
        DelRecord r = delField(c.usIn, c.usOut, 50000, data, pd.get(), 41000);
        EXPECT_EQ(r.s.size(), c.sExpected.size() + 2);
        std::string sDelim(1, pd->cDelim);
        EXPECT_TRUE(r.s == sDelim + c.sExpected + sDelim);
        EXPECT_EQ(r.iRc, c.iRc);
        EXPECT_EQ(msgs.text().find("VRKU441W LOB VALUE TOO LONG (> 32700)") != std::string::npos,
                  c.iRc == VRKUCDEL_W_CUT)
            << msgs.text();
    }
}

// A converted CLOB with doubled delimiters of 32,690 bytes and 20 delimiters
// is written whole.
TEST(DelLobs, ConvertedClobKeepsItsDoubledDelimiters)
{
    std::string sValue(32690, 'c');
    for (int i = 0; i < 20; i++)
        sValue[static_cast<size_t>(i) * 1000] = '"';
    UcoreData pd = delData(F_DELIM, '\x7F', 32700);
    ucoreConvert(pd.get(), 1208, 37);
    DelRecord r = delField(0xD811, 0xB311, 40000, fetchedRow(sValue, 32690), pd.get(), 66000);
    EXPECT_EQ(r.s.size(), 32710u + 2);
    EXPECT_EQ(r.iRc, 0);
    EXPECT_EQ(std::count(r.s.begin(), r.s.end(), '\x7F'), 42);
}

// ---------------------------------------------------------------------------
// The table

TEST(DelTable, EntriesAndCompleteness)
{
    int iImages = 0, iFetched = 0;
    std::set<uint32_t> keys;
    const oconvertTabLine* p = aconvertTabLineDel;
    for (; p->pfuncConvert != nullptr; p++) {
        ((p->usTypeIn & 0xD000) != 0 ? iFetched : iImages)++;
        EXPECT_TRUE(keys.insert(uint32_t(p->usTypeIn) << 16 | p->usTypeOut).second)
            << std::hex << p->usTypeIn << " " << p->usTypeOut;
        EXPECT_EQ(p->usTypeOut & 0xF000, 0xB000);
        EXPECT_EQ(p->usTypeOut & 0x0800, 0);
    }
    EXPECT_EQ(iImages, 173);
    EXPECT_EQ(iFetched, 209);
    EXPECT_EQ(p->usTypeIn, 0);
    EXPECT_EQ(p->usTypeOut, 0);

    // Every code the format step gives a DELIMITED column: the type, doubled
    // delimiters for every character and graphic type and every inline LOB, a LOB file
    // with or without LLS, conversion where the types have a code page; each
    // for NOT NULL and nullable columns, of row images and of fetched rows.
    std::vector<uint16_t> outs;
    for (uint16_t t = 0x01; t <= 0x06; t++)
        outs.push_back(0xB000 | t);
    for (uint16_t t : {0x07, 0x08, 0x09})
        for (uint16_t v : {0x000, 0x100, 0x200, 0x300})
            outs.push_back(static_cast<uint16_t>(0xB000 | v | t));
    for (uint16_t t : {0x0D, 0x0E, 0x0F})
        for (uint16_t v : {0x000, 0x100, 0x200, 0x300})
            outs.push_back(static_cast<uint16_t>(0xB000 | v | t));
    for (uint16_t v : {0x000, 0x100, 0x400, 0x500})
        outs.push_back(static_cast<uint16_t>(0xB010 | v));
    for (uint16_t v : {0x000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700})
        outs.push_back(static_cast<uint16_t>(0xB011 | v));
    for (uint16_t v : {0x000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700})
        outs.push_back(static_cast<uint16_t>(0xB012 | v));
    std::vector<std::pair<uint16_t, uint16_t>> wanted;
    for (uint16_t o : outs)
        for (uint16_t n : {0x0000, 0x0800, 0xD000, 0xD800})
            wanted.emplace_back(static_cast<uint16_t>(n | (o & 0xFF)), o);
    for (uint16_t o = 0x31; o <= 0x4B; o++) {
        uint16_t t = o <= 0x40 ? 0x0A : o <= 0x45 ? 0x0B : 0x0C;
        for (uint16_t n : {0x0000, 0x0800, 0xD000, 0xD800})
            wanted.emplace_back(static_cast<uint16_t>(n | t), static_cast<uint16_t>(0xB000 | o));
    }
    for (uint16_t n : {0x0000, 0x0800})
        for (uint16_t v : {0x000, 0x100, 0x200, 0x300}) {
            wanted.emplace_back(static_cast<uint16_t>(n | 0x20), static_cast<uint16_t>(0xB020 | v));
            wanted.emplace_back(static_cast<uint16_t>(n | 0x21), static_cast<uint16_t>(0xB021 | v));
        }
    wanted.emplace_back(0x0030, 0xB030);
    wanted.emplace_back(0x0030, 0xB130);
    ASSERT_EQ(vrkucoreInitModule(), 0);
    for (const auto& [usIn, usOut] : wanted) {
        orowColDef defIn{}, defOut{};
        defIn.ulType = usIn;
        defOut.ulType = usOut;
        orow* prowIn = orowCreateFromDef(&defIn, 1);
        orow* prowOut = orowCreateFromDef(&defOut, 1);
        uint32_t iRc = 0;
        oconvert* pconvert = oconvertCreate(prowIn, prowOut, 0, &iRc);
        EXPECT_NE(pconvert, nullptr) << std::hex << usIn << " " << usOut;
        EXPECT_TRUE(keys.count(uint32_t(usIn) << 16 | usOut)) << std::hex << usIn << " " << usOut;
        oconvertDestroy(pconvert);
        orowDestroy(prowIn);
        orowDestroy(prowOut);
    }
}

// The mixed row of the benchmark, converted again and again without one
// allocation, as stored and with the strings converted.
TEST(DelRecords, MixedRowAllocatesNothingPerRow)
{
    tokenInitKeyword();
    ASSERT_EQ(vrkucoreInitModule(), 0);
    for (bool boConvert : {false, true}) {
        SCOPED_TRACE(boConvert);
        UcoreData apd[6] = {delData(0),
                            delData(F_SEP),
                            delData(F_SEP | F_DELIM),
                            delData(F_SEP | F_DELIM),
                            delDateData(TOKEN_DATE, 'K', "-", ".", F_SEP),
                            delDateData(TOKEN_TIMESTAMP, 'B', "-", ".", F_SEP | F_DELIM)};
        uint16_t usVariant = boConvert ? 0x0200 : 0;
        if (boConvert)
            for (int i : {2, 3})
                ucoreConvert(apd[i].get(), 850, 1208);
        // INTEGER at 0, DECIMAL(15,2) at 4, CHAR(20) at 12, the VARCHAR slot at
        // 32 and its value at 36, DATE at 76, TIMESTAMP at 80.
        Bytes record = {0x00, 0x12, 0xD6, 0x87, 0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0x1C};
        std::string sFixed = "a fixed text of 20 b";
        record.insert(record.end(), sFixed.begin(), sFixed.end());
        putBe16(record, 36);
        putBe16(record, 31);
        std::string sVar = "a varying text of thirty-one b.";
        sVar.resize(40, ' ');
        record.insert(record.end(), sVar.begin(), sVar.end());
        record.insert(record.end(),
                      {0x20, 0x24, 0x12, 0x31, 0x20, 0x24, 0x12, 0x31, 0x23, 0x59, 0x58, 0x00, 0x00, 0x01});
        std::vector<orowColDef> defIn(6), defOut(6);
        const uint16_t ausIn[6] = {0x0002, 0x0003, 0x0007, 0x0008, 0x000A, 0x000C};
        const uint16_t ausOut[6] = {
            0xB002, 0xB003, static_cast<uint16_t>(0xB007 | usVariant), static_cast<uint16_t>(0xB008 | usVariant),
            0xB03B, 0xB047};
        const uint32_t aulLength[6] = {0, 15 << 8 | 2, 20, 40, 0, 0};
        const int32_t aiOffset[6] = {0, 4, 12, 32, 76, 80};
        for (int i = 0; i < 6; i++) {
            defIn[i] = orowColDef{};
            defIn[i].ulType = ausIn[i];
            defIn[i].ulLength = aulLength[i];
            defIn[i].iOffset = aiOffset[i];
            defOut[i] = orowColDef{};
            defOut[i].ulType = ausOut[i];
            defOut[i].iOffset = -1;
            defOut[i].pData = apd[i].get();
            apd[i]->ulKey = static_cast<uint32_t>(ausIn[i]) << 16 | ausOut[i];
        }
        std::vector<uint8_t> in(8 + record.size(), 0), out(256, 0);
        std::copy(record.begin(), record.end(), in.begin() + 8);
        uint32_t iRc = 0;
        oconvert* pconvert = oconvertCreate(orowCreateFromDef(defIn.data(), 6), orowCreateFromDef(defOut.data(), 6),
                                            OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
        ASSERT_NE(pconvert, nullptr);
        orow* prowIn = oconvertGetRowIn(pconvert);
        orow* prowOut = oconvertGetRowOut(pconvert);
        EXPECT_EQ(orowSetBuffer(prowIn, in.data(), in.size(), 0), 0);
        EXPECT_EQ(orowSetBuffer(prowOut, out.data(), out.size(), 0), 0);
        vrkucdelRecord* prec = nullptr;
        ASSERT_EQ(vrkucdelRecordCreate(pconvert, &prec), 0);
        ASSERT_NE(prec, nullptr);
        // Row after row through the row converter, then the record converter.
        for (bool boRecord : {false, true}) {
            failallocArm(0);
            for (int iRow = 0; iRow < 100; iRow++) {
                orowResetBuffer(prowIn, 0);
                orowResetBuffer(prowOut, 0);
                EXPECT_EQ(boRecord ? vrkucdelRecordConvert(prec, prowIn, prowOut) : oconvertConvert(pconvert), 0);
            }
            EXPECT_EQ(failallocDisarm(), 0u);
            std::string s(reinterpret_cast<const char*>(out.data()),
                          static_cast<size_t>(prowOut->pcCurrent - prowOut->pcBufferStart));
            EXPECT_EQ(s, "1234567,+0000012345678.91,\"a fixed text of 20 b\",\"a varying text of thirty-one b.\","
                         "20241231,\"2024-12-31-23.59.58.000001\"");
        }
        vrkucdelRecordDestroy(prec);
        oconvertDestroy(pconvert);
    }
}

// The record of a usual table (INTEGER, BIGINT, nullable DECIMAL, CHAR,
// VARCHAR and DATE, then the line end) has every column written inline by a
// unit's record converter. What it leaves to the columns' converters (a
// doubled delimiter, a character ICU converts, a place outside the record, a
// field without room) comes out as the row converter writes it: delRecord
// converts each record both ways.
TEST(DelRecords, RecordConverterWritesTheUsualFieldsInline)
{
    tokenInitKeyword();
    struct Case
    {
        const char* pzcWhat;
        int32_t iId;
        int64_t llCustomer;
        Bytes amount; // packed, or empty for NULL
        const char* pzcRegion;
        const char* pzcNote;
        int32_t iNotePlace; // 0: behind the fixed part
        size_t ulOut;
        std::string sExpected; // under DOUBLE DELIM, into ISO 8859-1; empty: not checked
    };
    const Case cases[] = {
        {"usual",
         1,
         2571970468169263104,
         {0x29, 0x97, 0x68, 0x87, 0x5C},
         "hotel ",
         "charlie november",
         0,
         512,
         "1,2571970468169263104,+2997688.75,\"hotel \",\"charlie november\",1970-09-25\n"},
        {"NULLs", 3, -6355281495118469120, {}, nullptr, nullptr, 0, 512, "3,-6355281495118469120,,,,\n"},
        {"limits",
         INT32_MIN,
         INT64_MIN,
         {0x00, 0x00, 0x00, 0x00, 0x1D},
         "a\"b   ",
         "caf\xC3\xA9",
         0,
         512,
         "-2147483648,-9223372036854775808,-0000000.01,\"a\"\"b   \",\"caf\xE9\",1970-09-25\n"},
        {"blank and empty strings",
         0,
         0,
         {0x00, 0x00, 0x00, 0x00, 0x0C},
         "      ",
         "",
         0,
         512,
         "0,0,+0000000.00,\"      \",\"\",1970-09-25\n"},
        {"8 bytes",
         -1,
         -1,
         {0x00, 0x00, 0x00, 0x01, 0x0D},
         "abcdef",
         "abcdefgh",
         0,
         512,
         "-1,-1,-0000000.10,\"abcdef\",\"abcdefgh\",1970-09-25\n"},
        {"24 bytes",
         9,
         9,
         {0x99, 0x99, 0x99, 0x99, 0x9F},
         "abcdef",
         "abcdefghijklmnopqrstuvwx",
         0,
         512,
         "9,9,+9999999.99,\"abcdef\",\"abcdefghijklmnopqrstuvwx\",1970-09-25\n"},
        {"place outside the record", 5, 5, {0x00, 0x00, 0x00, 0x00, 0x0C}, "abcdef", "x", 200, 512, ""},
        {"no room for the string", 5, 5, {0x00, 0x00, 0x00, 0x00, 0x0C}, "abcdef", "abcdefghijklmnop", 0, 64, ""},
    };
    // Converted, as stored, and converted with a delimiter that an accented
    // letter becomes.
    for (int iVariant : {0, 1, 2})
        for (const Case& c : cases) {
            bool boConvert = iVariant != 1;
            char cDelim = iVariant == 2 ? '\xE9' : '"';
            SCOPED_TRACE(std::string(c.pzcWhat) + " variant " + std::to_string(iVariant));
            UcoreData apd[7] = {delData(0),
                                delData(F_SEP),
                                delData(F_SEP),
                                delData(F_SEP | F_DELIM, cDelim),
                                delData(F_SEP | F_DELIM, cDelim),
                                delDateData(TOKEN_DATE, 'C', "-", ".", F_SEP),
                                delData(0)};
            if (boConvert)
                for (int i : {3, 4})
                    ucoreConvert(apd[i].get(), 1208, 819);
            uint16_t usString = boConvert ? 0xB300 : 0xB100;
            // INTEGER at 0, BIGINT at 4, DECIMAL(9,2) at 12, CHAR(6) at 18,
            // the VARCHAR slot at 25, DATE at 30, each nullable one with its
            // flag behind it; the VARCHAR value at 35.
            Bytes data;
            putBe32(data, static_cast<uint32_t>(c.iId));
            putBe32(data, static_cast<uint32_t>(static_cast<uint64_t>(c.llCustomer) >> 32));
            putBe32(data, static_cast<uint32_t>(c.llCustomer));
            data.insert(data.end(), c.amount.begin(), c.amount.end());
            data.resize(17, 0);
            data.push_back(c.amount.empty() ? 1 : 0);
            std::string sRegion = c.pzcRegion != nullptr ? c.pzcRegion : "      ";
            data.insert(data.end(), sRegion.begin(), sRegion.end());
            data.push_back(c.pzcRegion == nullptr ? 1 : 0);
            std::string sNote = c.pzcNote != nullptr ? c.pzcNote : "";
            putBe16(data, static_cast<uint32_t>(c.iNotePlace != 0 ? c.iNotePlace : 35));
            putBe16(data, static_cast<uint32_t>(sNote.size()));
            data.push_back(c.pzcNote == nullptr ? 1 : 0);
            data.insert(data.end(), {0x19, 0x70, 0x09, 0x25});
            data.push_back(c.pzcNote == nullptr ? 1 : 0);
            data.insert(data.end(), sNote.begin(), sNote.end());
            DelRecord r = delRecord({{0x0002, 0xB002, 0, 0, apd[0].get()},
                                     {0x0006, 0xB006, 0, 4, apd[1].get()},
                                     {0x0803, 0xB003, 9 << 8 | 2, 12, apd[2].get()},
                                     {0x0807, static_cast<uint16_t>(usString | 0x07), 6, 18, apd[3].get()},
                                     {0x0808, static_cast<uint16_t>(usString | 0x08), 24, 25, apd[4].get()},
                                     {0x080A, delDateCode(TOKEN_DATE, 'C'), 0, 30, apd[5].get()},
                                     {0x0030, 0xB030, 1, 0, apd[6].get(), "\n"}},
                                    data, c.ulOut);
            EXPECT_EQ(r.iInline, 7);
            if (!c.sExpected.empty() && iVariant == 0) {
                EXPECT_EQ(r.s, c.sExpected);
                EXPECT_EQ(r.iRc, 0);
            }
        }
}

// A page's records in runs: the same bytes, results and substitutions as
// each record converted alone, whether a record runs inline, goes to a
// column's converter (a character only ICU takes, a value outside the
// record), has less room than its longest text, or finds the room at its end.
TEST(DelRecords, RunOfRecordsAsEachConvertedAlone)
{
    tokenInitKeyword();
    EXPECT_EQ(vrkucoreInitModule(), 0);
    UcoreData apd[7] = {delData(0),
                        delData(F_SEP),
                        delData(F_SEP),
                        delData(F_SEP | F_DELIM),
                        delData(F_SEP | F_DELIM),
                        delDateData(TOKEN_DATE, 'C', "-", ".", F_SEP),
                        delData(0)};
    for (int i : {3, 4})
        ucoreConvert(apd[i].get(), 1208, 819);
    // INTEGER, BIGINT, DECIMAL(9,2), CHAR(6), VARCHAR(24), DATE and the line end.
    const DelCol cols[] = {
        {0x0002, 0xB002, 0, 0, apd[0].get()},           {0x0006, 0xB006, 0, 4, apd[1].get()},
        {0x0803, 0xB003, 9 << 8 | 2, 12, apd[2].get()}, {0x0807, 0xB307, 6, 18, apd[3].get()},
        {0x0808, 0xB308, 24, 25, apd[4].get()},         {0x080A, delDateCode(TOKEN_DATE, 'C'), 0, 30, apd[5].get()},
        {0x0030, 0xB030, 1, 0, apd[6].get(), "\n"}};
    constexpr int32_t n = 7;
    std::vector<orowColDef> defIn, defOut;
    delRowDefs(cols, n, &defIn, &defOut);
    uint32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(defIn.data(), n), orowCreateFromDef(defOut.data(), n),
                                        OCONVERT_F_OWN_ROW_IN | OCONVERT_F_OWN_ROW_OUT, &iRc);
    ASSERT_NE(pconvert, nullptr) << std::hex << iRc;
    vrkucdelRecord* prec = nullptr;
    ASSERT_EQ(vrkucdelRecordCreate(pconvert, &prec), 0);
    ASSERT_NE(prec, nullptr);
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    // Each record: its note (its place 0: behind the fixed part).
    auto record = [](int32_t iId, const std::string& sNote, int32_t iNotePlace) {
        std::vector<uint8_t> v(8, 0);
        putBe32(v, static_cast<uint32_t>(iId));
        putBe32(v, 0x80000000u);
        putBe32(v, static_cast<uint32_t>(iId));
        v.insert(v.end(), {0x00, 0x12, 0x34, 0x56, 0x7D, 0x00});
        v.insert(v.end(), {'a', '"', 'b', ' ', ' ', ' ', 0x00});
        putBe16(v, static_cast<uint32_t>(iNotePlace != 0 ? iNotePlace : 35));
        putBe16(v, static_cast<uint32_t>(sNote.size()));
        v.push_back(0);
        v.insert(v.end(), {0x19, 0x70, 0x09, 0x25, 0x00});
        v.insert(v.end(), sNote.begin(), sNote.end());
        return v;
    };
    const std::vector<std::vector<uint8_t>> aRecords = {record(1, "charlie", 0),
                                                        record(2, "caf\xC3\xA9", 0),
                                                        record(3, "x\xF0\x9F\x98\x80y", 0),
                                                        record(4, "", 0),
                                                        record(5, "abcdefghijklmnopqrstuvwx", 0),
                                                        record(6, "x", 200),
                                                        record(7, "hotel", 0),
                                                        record(8, "\"quoted\"", 0)};
    struct Case
    {
        const char* pzcWhat;
        int32_t iOut;  // each record's room
        size_t ulRoom; // the whole room
    };
    const Case cases[] = {
        {"usual room", 256, 4096}, {"room short of the longest text", 100, 4096}, {"room that ends", 256, 256 + 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // Each alone, into a room of its own.
        std::vector<std::string> asAlone;
        std::vector<uint32_t> aulRc, aulSubAlone;
        for (const auto& v : aRecords) {
            std::vector<uint8_t> out(static_cast<size_t>(c.iOut));
            orowBorrowBuffer(prowIn, v.data(), v.size());
            orowBorrowBuffer(prowOut, out.data(), out.size());
            uint32_t ulSub = apd[4]->ulSubstituted;
            aulRc.push_back(vrkucdelRecordConvert(prec, prowIn, prowOut));
            aulSubAlone.push_back(apd[4]->ulSubstituted - ulSub);
            asAlone.emplace_back(reinterpret_cast<const char*>(out.data()),
                                 static_cast<size_t>(prowOut->pcCurrent - out.data()));
        }
        // All in runs, each run from the record after the one it stopped at.
        std::vector<vrkucoreRecordSpan> aspan;
        for (const auto& v : aRecords)
            aspan.push_back({v.data(), static_cast<int32_t>(v.size())});
        uint32_t ulSub = apd[4]->ulSubstituted;
        UcoreRuns runs = ucoreRunSpans(
            [&](const vrkucoreRecordSpan* p, int32_t iCount, int32_t iOut, unsigned char** ppc,
                const unsigned char* pcEnd, int32_t* piDone) {
                return vrkucdelRecordConvertSpans(prec, prowIn, prowOut, p, iCount, iOut, ppc, pcEnd, piDone);
            },
            prowOut, aspan, c.iOut, c.ulRoom, c.ulRoom < 4096, aulRc, asAlone);
        uint32_t ulSubAlone = 0;
        for (size_t k : runs.taken)
            ulSubAlone += aulSubAlone[k];
        EXPECT_EQ(apd[4]->ulSubstituted - ulSub, ulSubAlone);
    }
    vrkucdelRecordDestroy(prec);
    oconvertDestroy(pconvert);
}

// The packed digits a record writes inline against its column's converter:
// every precision up to two past the inline text's limit, every scale, digits
// of every nibble (A to F too), every sign nibble, the value the last bytes
// of the record and followed by others.
TEST(DelRecords, PackedDecimalsInlineAsTheirConverterWritesThem)
{
    UcoreData pd = delData(0);
    forEachPackedCase([&](const PackedCase& c) {
        DelRecord r = delField(0x0003, 0xB003, c.ulLength, c.data, pd.get());
        EXPECT_EQ(r.iInline, 1);
        EXPECT_EQ(r.s, c.sText);
    });
}

// A record at every output room from the one its numbers, date and string
// delimiters need up to more than its longest text, as stored, converted
// with doubled delimiters, and with a delimiter an accented letter becomes:
// the record converter writes what the row converter writes, cuts where it
// cuts, and nothing past the room, whether the room holds the steps'
// longest texts or not.
TEST(DelRecords, EveryOutputRoomAsTheRowConverterHasIt)
{
    tokenInitKeyword();
    const std::string asNote[] = {
        "abcdefghijklmnopqrstuvwx",
        std::string(24, '"'),
        "Z\xC3\xBCrich caf\xC3\xA9 \"x\" \xE2\x82\xAC",
    };
    for (int iVariant : {0, 1, 2})
        for (const std::string& sNote : asNote)
            for (size_t ulOut = 58; ulOut <= 120; ulOut++) {
                SCOPED_TRACE(sNote + " variant " + std::to_string(iVariant) + " room " + std::to_string(ulOut));
                bool boConvert = iVariant != 1;
                char cDelim = iVariant == 2 ? '\xE9' : '"';
                UcoreData apd[6] = {delData(0),
                                    delData(F_SEP),
                                    delData(F_SEP),
                                    delDateData(TOKEN_DATE, 'C', "-", ".", F_SEP),
                                    delData(F_SEP | F_DELIM, cDelim),
                                    delData(0)};
                if (boConvert)
                    ucoreConvert(apd[4].get(), 1208, 819);
                // INTEGER at 0, BIGINT at 4, DECIMAL(9,2) at 12, DATE at 18,
                // the VARCHAR slot at 23, each nullable one with its flag
                // behind it; the VARCHAR value at 28.
                Bytes data;
                putBe32(data, 0x80000000);
                putBe32(data, 0x80000000);
                putBe32(data, 0);
                data.insert(data.end(), {0x98, 0x76, 0x54, 0x32, 0x1D, 0});
                data.insert(data.end(), {0x19, 0x70, 0x09, 0x25, 0});
                putBe16(data, 28);
                putBe16(data, static_cast<uint32_t>(sNote.size()));
                data.push_back(0);
                data.insert(data.end(), sNote.begin(), sNote.end());
                uint16_t usString = boConvert ? 0xB308 : 0xB108;
                DelRecord r = delRecord({{0x0002, 0xB002, 0, 0, apd[0].get()},
                                         {0x0006, 0xB006, 0, 4, apd[1].get()},
                                         {0x0803, 0xB003, 9 << 8 | 2, 12, apd[2].get()},
                                         {0x080A, delDateCode(TOKEN_DATE, 'C'), 0, 18, apd[3].get()},
                                         {0x0808, usString, 24, 23, apd[4].get()},
                                         {0x0030, 0xB030, 1, 0, apd[5].get(), "\n"}},
                                        data, ulOut);
                EXPECT_EQ(r.iInline, 6);
            }
}

// Records the record converter leaves to the row converter whole: another
// format's, and one without a column it writes inline.
TEST(DelRecords, RecordConverterOnlyForDelimitedRecordsItServes)
{
    UcoreData pd = delData(0);
    // A fetched INTEGER: its NULL indicator is not a flag byte.
    EXPECT_EQ(delField(0xD802, 0xB002, 0, withMark({0, 0, 0, 7}, 0, true), pd.get()).iInline, 0);
    EXPECT_EQ(delField(0x0002, 0xB002, 0, {0, 0, 0, 7}, pd.get()).iInline, 1);
}

// The numbers and dates of an EBCDIC record are written inline in EBCDIC, and
// come out as their converters write them (delRecord converts both ways): at
// the ends of each type's range, a negative zero, a NULL, an even precision
// whose first nibble is no digit, a packed word of more than eight bytes, the
// three shapes of a date template. A nibble above 9 has no EBCDIC digit: its
// value goes to the converter, which rewrites what it wrote.
TEST(DelRecords, EbcdicNumbersAndDatesInlineAsTheirConvertersWriteThem)
{
    tokenInitKeyword();
    struct Case
    {
        const char* pzcWhat;
        uint16_t usIn;
        uint32_t ulLength;
        Bytes value;
        char cDate;         // DATE: the template's letter
        std::string sAscii; // the field in ASCII, which the test turns into EBCDIC
    };
    const Case cases[] = {
        {"SMALLINT low", 0x0001, 0, {0x80, 0x00}, 0, "-32768"},
        {"SMALLINT high", 0x0001, 0, {0x7F, 0xFF}, 0, "32767"},
        {"INTEGER low", 0x0002, 0, {0x80, 0, 0, 0}, 0, "-2147483648"},
        {"INTEGER zero", 0x0002, 0, {0, 0, 0, 0}, 0, "0"},
        {"INTEGER NULL", 0x0802, 0, {0, 0, 0, 5, 1}, 0, ""},
        {"BIGINT low", 0x0006, 0, {0x80, 0, 0, 0, 0, 0, 0, 0}, 0, "-9223372036854775808"},
        {"BIGINT high", 0x0806, 0, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, "9223372036854775807"},
        {"DECIMAL negative zero", 0x0003, 5 << 8 | 2, {0x00, 0x00, 0x0D}, 0, "-000.00"},
        {"DECIMAL even", 0x0003, 4 << 8 | 2, {0xF0, 0x15, 0x0C}, 0, "+01.50"},
        {"DECIMAL(31,31)",
         0x0003,
         31 << 8 | 31,
         {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9B},
         0,
         "-." + std::string(31, '9')},
        {"DECIMAL(17,3)",
         0x0003,
         17 << 8 | 3,
         {0, 0, 0, 0, 0, 0, 0, 0x12, 0x3F},
         0,
         "+" + std::string(14, '0') + ".123"},
        {"DECIMAL NULL", 0x0803, 5 << 8 | 2, {0x12, 0x34, 0x5C, 1}, 0, ""},
        {"DECIMAL nibble A", 0x0003, 5 << 8 | 2, {0x1A, 0x34, 0x5C}, 0, "+1:3.45"},
        {"DECIMAL(17,0) nibble F",
         0x0003,
         17 << 8,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xFC},
         0,
         "+" + std::string(16, '0') + "?."},
        {"DATE YYYYMMDD", 0x000A, 0, {0x20, 0x24, 0x12, 0x31}, 'K', "20241231"},
        {"DATE YYYY-MM-DD", 0x080A, 0, {0x00, 0x01, 0x01, 0x01, 0}, 'C', "0001-01-01"},
        {"DATE MM-DD-YYYY", 0x000A, 0, {0x99, 0x99, 0x12, 0x31}, 'A', "12-31-9999"},
        {"DATE NULL", 0x080A, 0, {0x20, 0x24, 0x12, 0x31, 1}, 'C', ""},
        {"DATE nibble C", 0x000A, 0, {0x20, 0x24, 0x1C, 0x31}, 'C', "2024-1<-31"},
        {"DATE nibble C, MM-DD-YYYY", 0x000A, 0, {0x20, 0x24, 0x1C, 0x31}, 'A', "1<-31-2024"},
    };
    // The EBCDIC text of what the fields hold.
    auto ebcdic = [](const std::string& s) {
        std::string t;
        for (char c : s) {
            static const std::string sFrom = "-+.:?<";
            static const unsigned char aucTo[] = {0x60, 0x4E, 0x4B, 0x7A, 0x6F, 0x4C};
            size_t k = sFrom.find(c);
            t += c >= '0' && c <= '9' ? static_cast<char>(0xF0 + (c - '0')) : static_cast<char>(aucTo[k]);
        }
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = c.cDate != 0 ? delDateData(TOKEN_DATE, c.cDate, "-", ".", F_SEP | VRKUCORE_F_EBCDIC)
                                    : delData(F_SEP | VRKUCORE_F_EBCDIC);
        ucoreSetText(&pd->charSep, "\x6B", 37);
        uint16_t usOut = c.cDate != 0 ? delDateCode(TOKEN_DATE, c.cDate) : 0xB000 | (c.usIn & 0xFF);
        DelRecord r = delField(c.usIn, usOut, c.ulLength, c.value, pd.get());
        EXPECT_EQ(r.s, "\x6B" + ebcdic(c.sAscii));
        EXPECT_EQ(r.iRc, 0);
        EXPECT_EQ(r.iInline, 1);
    }
}

// Strings into code page 37, where ASCII changes, go inline through the
// byte table and come out as their converters write them (delRecord
// converts both ways): CHAR and VARCHAR, converted alone and with doubled
// delimiters, from UTF-8 and from 850. A byte the table lacks (UTF-8 of two
// bytes), or a value without room, is the converter's.
TEST(DelStrings, IntoEbcdicByTheByteTableAsTheConverterWrites)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usCcsidIn;
        uint16_t usOut;
        Bytes value;
        size_t ulOut;
        std::string sExpected; // empty: as the converter writes it
    };
    const Case cases[] = {
        {"CHAR", 1208, 0xB207, bytesOf("Ab 1"), 512, ucoreBytes({0x7F, 0xC1, 0x82, 0x40, 0xF1, 0x7F})},
        {"CHAR, a delimiter doubled", 1208, 0xB307, bytesOf("A\"1 "), 512,
         ucoreBytes({0x7F, 0xC1, 0x7F, 0x7F, 0xF1, 0x40, 0x7F})},
        {"CHAR, a delimiter not doubled", 1208, 0xB207, bytesOf("A\"1 "), 512,
         ucoreBytes({0x7F, 0xC1, 0x7F, 0xF1, 0x40, 0x7F})},
        {"CHAR from 850", 850, 0xB307, {'A', 0x81, 'b', 0}, 512, ucoreBytes({0x7F, 0xC1, 0xDC, 0x82, 0x00, 0x7F})},
        {"CHAR, two-byte UTF-8", 1208, 0xB207, {'G', 'r', 0xC3, 0xBC}, 512, ""},
        {"CHAR without room to double", 1208, 0xB307, bytesOf("Ab 1"), 8, ""},
        {"VARCHAR", 1208, 0xB208, bytesOf("Ab 1"), 512, ucoreBytes({0x7F, 0xC1, 0x82, 0x40, 0xF1, 0x7F})},
        {"VARCHAR, a delimiter doubled", 1208, 0xB308, bytesOf("\"\""), 512,
         ucoreBytes({0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F})},
        {"VARCHAR empty", 1208, 0xB308, {}, 512, ucoreBytes({0x7F, 0x7F})},
        {"VARCHAR from 850", 850, 0xB208, {0x81, 0xE1}, 512, ucoreBytes({0x7F, 0xDC, 0x59, 0x7F})},
        {"VARCHAR, two-byte UTF-8", 1208, 0xB308, {'a', 0xC3, 0x9F}, 512, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(F_DELIM, '\x7F');
        ucoreSetText(&pd->charPad, "\x40", 37);
        ucoreConvert(pd.get(), c.usCcsidIn, 37);
        bool boVar = (c.usOut & 0xFF) == 0x08;
        Bytes data;
        if (boVar) {
            putBe16(data, 4);
            putBe16(data, static_cast<uint32_t>(c.value.size()));
        }
        data.insert(data.end(), c.value.begin(), c.value.end());
        uint32_t ulLength = boVar ? 24 : static_cast<uint32_t>(c.value.size());
        DelRecord r = delRecord({{static_cast<uint16_t>(boVar ? 0x0008 : 0x0007), c.usOut, ulLength, 0, pd.get()}},
                                data, c.ulOut);
        EXPECT_EQ(r.iInline, 1);
        if (!c.sExpected.empty()) {
            EXPECT_EQ(r.s, c.sExpected);
            EXPECT_EQ(r.iRc, 0);
        }
    }
}

// A record of a UTF-8 row written for an EBCDIC 37 file: the character fields,
// separators, delimiters and the record end read back with uconv as the text
// they held; the number stays in the digits the format writes for every code
// page.
TEST(DelStrings, Ebcdic37RecordReadsBackWithUconv)
{
    if (std::system("uconv --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "uconv is not installed";
    UcoreData pdInt = delData(0), pdChar = delData(F_SEP | F_DELIM, '\x7F'), pdVar = delData(F_SEP | F_DELIM, '\x7F'),
              pdEnd = delData(0);
    for (vrkucoreData* pd : {pdChar.get(), pdVar.get()}) {
        ucoreSetText(&pd->charSep, "\x6B", 37);
        ucoreSetText(&pd->charPad, "\x40", 37);
        ucoreConvert(pd, 1208, 37);
    }
    pdEnd->pcharConstant = ucoreText("\x25", 37);
    // INTEGER at 0, CHAR(6) at 4, the VARCHAR slot at 10 and its value at 15.
    Bytes data = {0, 0, 0, 42, 'G', 'r', 0xC3, 0xBC, 0xC3, 0x9F};
    putBe16(data, 15);
    putBe16(data, 3);
    data.insert(data.end(), {0, 'a', '"', 'b'});
    DelRecord r = delRecord({{0x0002, 0xB002, 0, 0, pdInt.get()},
                             {0x0007, 0xB207, 6, 4, pdChar.get()},
                             {0x0008, 0xB308, 10, 10, pdVar.get()},
                             {0x004E, 0xB000, 0, 0, pdEnd.get()}},
                            data);
    ASSERT_EQ(r.iRc, 0);
    ASSERT_GT(r.s.size(), 2u);
    EXPECT_EQ(r.s.substr(0, 2), "42");
    char acPath[] = "/tmp/ucdel37.XXXXXX";
    int fd = mkstemp(acPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r.s.data() + 2, r.s.size() - 2), static_cast<ssize_t>(r.s.size() - 2));
    close(fd);
    std::string sCommand = std::string("uconv -f ibm-37 -t utf-8 ") + acPath;
    FILE* pf = popen(sCommand.c_str(), "r");
    ASSERT_NE(pf, nullptr);
    std::string sText;
    char ac[256];
    for (size_t n; (n = fread(ac, 1, sizeof ac, pf)) > 0;)
        sText.append(ac, n);
    EXPECT_EQ(pclose(pf), 0);
    unlink(acPath);
    EXPECT_EQ(sText, ",\"Gr\xC3\xBC\xC3\x9F  \",\"a\"\"b\"\n");
}

// Doubled delimiters never run past the output: a value that does not fit
// the room left is cut there and the field says so.
TEST(DelStrings, DoublingBoundedByTheOutputRoom)
{
    UcoreData pd = delData(F_DELIM);
    DelRecord r = delField(0x0008, 0xB108, 20, varcharRow(std::string(10, '"')), pd.get(), 12);
    EXPECT_EQ(r.s, std::string(12, '"'));
    EXPECT_EQ(r.iRc, VRKUCORE_E_VALUE);
    // UTF-16 output: whole doubled units only.
    UcoreData pd16 = delData(F_DELIM);
    ucoreConvert(pd16.get(), 1208, 1200);
    r = delField(0x0008, 0xB308, 20, varcharRow("\"\"\"\""), pd16.get(), 12);
    EXPECT_EQ(r.s, "\"" + ucoreBytes({0, '"', 0, '"', 0, '"', 0, '"'}) + "\"");
    EXPECT_EQ(r.iRc, VRKUCORE_E_CONVERT);
    // Converted to a byte code page: the conversion keeps room for its doubling.
    UcoreData pd37 = delData(F_DELIM, '\x7F');
    ucoreConvert(pd37.get(), 1208, 37);
    r = delField(0x0008, 0xB308, 20, varcharRow(std::string(10, '"')), pd37.get(), 12);
    EXPECT_EQ(r.s, std::string(12, '\x7F'));
    // The conversion cut the value after its last whole character.
    EXPECT_EQ(r.iRc, VRKUCORE_W_CUT);
}

// Long values are doubled eight bytes a step where a word holds no
// delimiter: a delimiter anywhere in a word, and a room that ends inside
// one, give what doubling byte by byte gives.
TEST(DelStrings, DoublingOfLongValuesAsByteByByte)
{
    const std::string values[] = {
        "abcdefghijklmnopqrstuvwx",
        "abcdefg\"ijklmnop",
        "\"bcdefghijklmnop",
        "abcdefghijklmno\"",
        "abcdefghijk\"\"nopqrstu",
        std::string(24, '"'),
        "abcdefgh",
        "",
        "a",
        "\"",
        "ab\"d",
        "abcdefg",
        "abcdef\"",
        "\xC3\xA4\"x",
        "\xC3\xA4"
        "bcdefghi",
    };
    for (const std::string& v : values)
        for (int32_t iOut = 3; iOut <= 52; iOut++) {
            SCOPED_TRACE(v + " into " + std::to_string(iOut));
            std::string sBody;
            uint32_t iRc = 0;
            for (char c : v) {
                size_t ulTimes = c == '"' ? 2 : 1;
                if (sBody.size() + ulTimes > static_cast<size_t>(iOut - 2)) {
                    iRc = VRKUCORE_E_VALUE;
                    break;
                }
                sBody.append(ulTimes, c);
            }
            UcoreData pd = delData(F_DELIM);
            DelRecord r = delField(0x0008, 0xB108, 24, varcharRow(v), pd.get(), iOut);
            EXPECT_EQ(r.s, "\"" + sBody + "\"");
            EXPECT_EQ(r.iRc, iRc);
        }
}

// An ASCII value converted to a code page that holds ASCII as it is goes by
// a copy: with and without doubling, at every length around the word and
// every room, ASCII or not, it gives what the conversion through ICU gives.
TEST(DelStrings, ConvertedAsciiCopiedAsIcuConvertsIt)
{
    // Three-byte characters among them: the euro and the quotes have no
    // equivalent in either page, the four-byte one only ICU converts, after
    // others were counted.
    const std::string values[] = {
        "",
        "a",
        "\"",
        "ab\"d",
        "abcdefg",
        "abcdefgh",
        "abcdefghijklmnopq",
        "abcdefghijklmno\"",
        "abc\"\"defghijk",
        "caf\xC3\xA9",
        "\xC3\xA9t\xC3\xA9",
        "abcdefghij\xE2\x82\xAC",
        "\xE2\x80\x9Cq\xE2\x80\x9D \xC3\xA9\xE2\x82\xAC",
        "\xE2\x82\xAC\"\xE2\x82\xAC",
        "\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x98\x80",
        "\xEF\xBC\xA1\xC3\xA9\xE2\x82",
        // Words of ASCII around them, as a note column holds them.
        "abcdefg\xE2\x82\xAC",
        "\xE6\x97\xA5\xE6\x9C\xAC uniform",
        "oscar uniform \xE6\x97\xA5\xE6\x9C\xAC",
        "abcdefgh\"ijklmnop\xC3\xA9",
    };
    for (uint16_t usTo : {819, 37})
        for (uint16_t usOut : {0xB208, 0xB308})
            for (const std::string& v : values)
                for (int32_t iOut = 2; iOut <= 40; iOut++) {
                    SCOPED_TRACE(std::to_string(usTo) + " " + std::to_string(usOut) + " " + v + " into " +
                                 std::to_string(iOut));
                    char cDelim = usTo == 37 ? '\x7F' : '"';
                    UcoreData pd = delData(F_DELIM, cDelim);
                    ucoreConvert(pd.get(), 1208, usTo);
                    UcoreData pdIcu = delData(F_DELIM, cDelim);
                    ucoreConvert(pdIcu.get(), 1208, usTo);
                    pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
                    pdIcu->pusBmp = nullptr;
                    std::free(pdIcu->pusByte);
                    pdIcu->pusByte = nullptr;
                    DelRecord r = delField(0x0008, usOut, 24, varcharRow(v), pd.get(), iOut);
                    DelRecord rIcu = delField(0x0008, usOut, 24, varcharRow(v), pdIcu.get(), iOut);
                    EXPECT_EQ(r.s, rIcu.s);
                    EXPECT_EQ(r.iRc, rIcu.iRc);
                    EXPECT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted);
                }
}

// Into code page 37 ASCII goes through the byte table many bytes a step,
// and a value leaves that way for the byte by byte one, or the BMP table's,
// where a byte is not ASCII or a delimiter is doubled: such a byte, a
// delimiter, or both, at every place of values of 0 to 33 bytes and at the
// ends of those around 64, CHAR and VARCHAR, doubled or not, in rooms around
// the value's, give what ICU gives, with the same count of substitutions.
TEST(DelStrings, IntoEbcdicLeavingTheTableAtEveryPlace)
{
    // Each insert replaces the byte at k; "^" marks where a second one, of
    // the first kind, goes at the end of the value.
    const std::string inserts[] = {"\xC3\xA9", "\"", "\xE2\x82\xAC", "\"\xC3\xA9", "\xC3\xA9^", "\"^"};
    const std::string sAscii = "abcdefghijklmnopqrstuvwxyz0123456789 abcdefghijklmnopqrstuvwxyz0123456789";
    int iChecked = 0;
    for (bool boVar : {false, true})
        for (uint16_t usDouble : {uint16_t{0xB200}, uint16_t{0xB300}})
            for (const std::string& sInsert : inserts)
                for (size_t n = 0; n <= sAscii.size(); n++)
                    for (size_t k = 0; k <= n; k++) {
                        // Past 33 bytes, around the step of 64 only.
                        if (n > 33 && (n < 62 || n > 66 || (k > 2 && k + 2 < n && k != 63)))
                            continue;
                        // k == n: the value all ASCII.
                        std::string v = sAscii.substr(0, n);
                        if (k < n) {
                            std::string s = sInsert;
                            bool boTail = s.back() == '^';
                            if (boTail)
                                s.pop_back();
                            v.replace(k, 1, s);
                            if (boTail)
                                v += s;
                        }
                        uint16_t usOut = static_cast<uint16_t>(usDouble | (boVar ? 0x08 : 0x07));
                        auto ulLength = static_cast<uint32_t>(boVar ? 80 : v.size());
                        Bytes data = boVar ? varcharRow(v) : bytesOf(v);
                        if (!boVar && v.empty())
                            continue;
                        for (size_t ulOut : {v.size() + 2, v.size() + 3, v.size() + 9, size_t{512}}) {
                            SCOPED_TRACE((boVar ? "VARCHAR " : "CHAR ") + std::to_string(usOut) + " " + v + " into " +
                                         std::to_string(ulOut));
                            UcoreData pd = delData(F_DELIM, '\x7F');
                            ucoreConvert(pd.get(), 1208, 37);
                            UcoreData pdIcu = delData(F_DELIM, '\x7F');
                            ucoreConvert(pdIcu.get(), 1208, 37);
                            pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
                            pdIcu->pusBmp = nullptr;
                            std::free(pdIcu->pusByte);
                            pdIcu->pusByte = nullptr;
                            uint16_t usIn = boVar ? 0x0008 : 0x0007;
                            DelRecord r = delField(usIn, usOut, ulLength, data, pd.get(), ulOut);
                            DelRecord rIcu = delField(usIn, usOut, ulLength, data, pdIcu.get(), ulOut);
                            EXPECT_EQ(r.iInline, 1);
                            EXPECT_EQ(r.s, rIcu.s);
                            EXPECT_EQ(r.iRc, rIcu.iRc);
                            EXPECT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted);
                            iChecked++;
                        }
                    }
    EXPECT_GT(iChecked, 20000);
}

// A work buffer of 16 bytes holds 8 UTF-16 units. A converted value longer
// than that cannot be converted whole: it is refused with nothing written,
// neither in the field nor past it. ASCII that converts to itself needs no
// pivot, and one the pivot holds converts as usual.
TEST(DelStrings, ValueLongerThanThePivotIsRefusedWhole)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usOut;
        std::string sValue;
        std::string sExpected;
        uint32_t iRc;
    };
    // The table takes the first character and the ASCII after it up to the
    // buffer's 16 bytes before the value reaches the pivot.
    const std::string sLong = "\xC3\xA9" + std::string(20, 'b');
    const Case cases[] = {
        {"longer than the pivot", 0xB208, sLong, "\"\"", VRKUCORE_E_CONVERT},
        {"longer than the pivot, doubled delimiters", 0xB308, sLong, "\"\"", VRKUCORE_E_CONVERT},
        {"longer than the pivot with a delimiter", 0xB308, "\"" + sLong, "\"\"", VRKUCORE_E_CONVERT},
        {"ASCII past the pivot", 0xB208, "abcdefghijkl", "\"abcdefghijkl\"", 0},
        {"ASCII past the pivot, doubled delimiters", 0xB308, "abc\"defghijk", "\"abc\"\"defghijk\"", 0},
        {"held by the pivot", 0xB208, "abcd\xC3\xA9", "\"abcd\x82\"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = delData(F_DELIM, '"', 4);
        ucoreConvert(pd.get(), 1208, 850);
        ASSERT_EQ(pd->iWorkChars, 8);
        // The field is the record's last: past it the buffer must be as it was.
        DelRecord r = delField(0x0008, c.usOut, 40, varcharRow(c.sValue), pd.get(), 64);
        EXPECT_EQ(r.s, c.sExpected);
        EXPECT_EQ(r.iRc, c.iRc);
    }
}

// A record of every kind of field, NULLs and delimiters inside values among
// them, read back by the format's rules gives the row's values.
TEST(DelRecords, ReadBackByTheFormatsRules)
{
    tokenInitKeyword();
    const uint32_t S = F_SEP, D = F_SEP | F_DELIM;
    UcoreData apd[8] = {delData(0), delData(S), delData(D), delData(D),
                        delData(D), delData(S), delData(D), delDateData(TOKEN_TIME, 'A', "-", ".", D)};
    // INTEGER at 0; nullable DECIMAL(5,2) NULL at 4; VARCHAR (doubling) slot
    // at 8 with its value at 45; CHAR(3) at 13; nullable CLOB NULL at 16;
    // nullable SMALLINT at 21; empty VARCHAR slot at 24; TIME at 29.
    Bytes data(45, 0);
    data[3] = 7;
    data[7] = 1;
    data[8] = 0, data[9] = 45, data[10] = 0, data[11] = 4;
    data[13] = 'x', data[14] = ',', data[15] = '"';
    data[20] = 1;
    data[21] = 0xFF, data[22] = 0xFE;
    data[24] = 0, data[25] = 45;
    data[29] = 0x23, data[30] = 0x59, data[31] = 0x01;
    data.insert(data.end(), {'a', '"', ',', 'b'});
    DelRecord r = delRecord({{0x0002, 0xB002, 0, 0, apd[0].get()},
                             {0x0803, 0xB003, 5 << 8 | 2, 4, apd[1].get()},
                             {0x0808, 0xB108, 10, 8, apd[2].get()},
                             {0x0007, 0xB107, 3, 13, apd[3].get()},
                             {0x0811, 0xB011, 100, 16, apd[4].get()},
                             {0x0801, 0xB001, 0, 21, apd[5].get()},
                             {0x0008, 0xB008, 10, 24, apd[6].get()},
                             {0x000B, 0xB041, 0, 29, apd[7].get()}},
                            data);
    ASSERT_EQ(r.iRc, 0);
    std::optional<DelFields> fields = delReadRecord(r.s, ',', '"');
    ASSERT_TRUE(fields.has_value()) << r.s;
    const DelFields expected = {"7", std::nullopt, "a\",b", "x,\"", std::nullopt, "-2", "", "23.59.01"};
    EXPECT_EQ(*fields, expected) << r.s;
}

} // namespace

// A line end without room in the output row is cut by its converter, which
// says so: the record converter hands it over rather than stopping the
// program.
TEST(DelRecords, ConstantWithoutRoomIsCutAsItsConverterCutsIt)
{
    UcoreData pdEnd = delData(0);
    DelRecord r = delRecord({{0x0030, 0xB030, 2, 0, pdEnd.get(), "\r\n"}}, {0}, 1);
    EXPECT_EQ(r.iInline, 1);
    EXPECT_EQ(r.iRc, VRKUCORE_E_VALUE);
    EXPECT_EQ(r.s, "\r");
}
