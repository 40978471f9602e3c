// Default values of catalog columns from the catalog's DEFAULT text.
#include "vrk3sqlcat.h"

#include "ochar.h"
#include "odecimal.h"
#include "osysibm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The code page number expected for values that are not text, such as numbers and dates, and for
// character data whose code page is 0.
constexpr uint16_t kBIN = 0xFFFF;
// The empty string cannot serve as the marker, because it is a real default, that of a VARCHAR for
// instance. The leading control byte keeps the marker apart from the values expected here.
const char* const kNONE = "\x01none"; // marks an expected "no value"

// The arguments of one call and its expected outcome. usCodepage applies to character columns and
// usDbcsCodepage to graphic ones.
struct Case
{
    int32_t iType;
    const char* pzcText; // none: the catalog has no DEFAULT
    char cNulls;
    int16_t sLength;
    int16_t sScale;
    uint16_t usCodepage;
    uint16_t usDbcsCodepage;
    std::string sBytes; // kNONE for no value
    uint16_t usCcsid;
};

// Builds a string from numbers, so that zero bytes and values above 0x7F can be written. A plain
// literal would stop at its first zero byte.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int i : values)
        s += static_cast<char>(i);
    return s;
}

void check(const Case& c)
{
    // A length of -1 tells "no DEFAULT in the catalog" from an empty text, whose length is 0.
    int32_t iLength = c.pzcText == nullptr ? -1 : static_cast<int32_t>(std::strlen(c.pzcText));
    ochar* pchar = sqlcatGetDefaultValue(c.iType, iLength, &c.cNulls, c.pzcText, c.sLength, c.sScale, c.usCodepage,
                                         c.usDbcsCodepage);
    // Names the type and the text in each failure, since many cases share the same source lines.
    std::string sWhat =
        std::string("type ") + std::to_string(c.iType) + " text " + (c.pzcText == nullptr ? "(none)" : c.pzcText);
    if (c.sBytes == kNONE) {
        EXPECT_EQ(pchar, nullptr) << sWhat;
        // Frees a value that should not have come, so a failing case does not leak as well.
        ocharDestroy(pchar);
        return;
    }
    // A fatal failure leaves only this function, so the remaining cases of the caller's loop still
    // run.
    ASSERT_NE(pchar, nullptr) << sWhat;
    EXPECT_EQ(std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed)), c.sBytes) << sWhat;
    EXPECT_EQ(pchar->usCCSID, c.usCcsid) << sWhat;
    ocharDestroy(pchar);
}

} // namespace

TEST(SqlcatDefault, ImplicitDefaultsOfNotNullColumns)
{
    // Without a DEFAULT text a NOT NULL column gets the zero, blank, empty or earliest value of
    // its type, and a nullable one gets none. DECIMAL(7,2) packs seven digits and a sign into 4
    // bytes, 0000000C; 31 digits need 16. The earliest date is 0001-01-01. ROWID, DISTINCT and an
    // unknown type 0 have no default even when NOT NULL.
    const Case cases[] = {
        {OSYSIBM_SMALLINT, nullptr, 'N', 2, 0, 850, 0, bytes({0, 0}), kBIN},
        {OSYSIBM_INTEGER, nullptr, 'N', 4, 0, 850, 0, bytes({0, 0, 0, 0}), kBIN},
        {OSYSIBM_INTEGER, nullptr, 'Y', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_BIGINT, nullptr, 'N', 8, 0, 850, 0, std::string(8, '\0'), kBIN},
        {OSYSIBM_DOUBLE, nullptr, 'N', 8, 0, 850, 0, std::string(8, '\0'), kBIN},
        {OSYSIBM_FLOAT, nullptr, 'N', 4, 0, 850, 0, std::string(4, '\0'), kBIN},
        {OSYSIBM_DECIMAL, nullptr, 'N', 7, 2, 850, 0, bytes({0, 0, 0, 0x0C}), kBIN},
        {OSYSIBM_DECIMAL, nullptr, 'N', 31, 0, 850, 0, std::string(15, '\0') + "\x0C", kBIN},
        {OSYSIBM_CHAR, nullptr, 'N', 5, 0, 850, 0, "     ", 850},
        {OSYSIBM_CHAR, nullptr, 'N', 3, 0, 0, 0, "   ", kBIN},
        {OSYSIBM_VARCHAR, nullptr, 'N', 20, 0, 1208, 0, "", 1208},
        {OSYSIBM_CLOB, nullptr, 'N', 20, 0, 850, 0, "", 850},
        {OSYSIBM_DATE, nullptr, 'N', 4, 0, 850, 0, bytes({0, 1, 1, 1}), kBIN},
        {OSYSIBM_TIME, nullptr, 'N', 3, 0, 850, 0, bytes({0, 0, 0}), kBIN},
        {OSYSIBM_TIMESTAMP, nullptr, 'N', 10, 0, 850, 0, bytes({0, 1, 1, 1, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_VARGRAPHIC, nullptr, 'N', 10, 0, 850, 1200, "", 1200},
        {OSYSIBM_DBCLOB, nullptr, 'N', 10, 0, 850, 0, "", kBIN},
        {OSYSIBM_BLOB, nullptr, 'N', 10, 0, 850, 0, "", kBIN},
        {OSYSIBM_ROWID, nullptr, 'N', 40, 0, 850, 0, kNONE, 0},
        {OSYSIBM_DISTINCT, nullptr, 'N', 4, 0, 850, 0, kNONE, 0},
        {0, nullptr, 'N', 4, 0, 850, 0, kNONE, 0},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SqlcatDefault, NumbersFromTheirTexts)
{
    // Numbers come out with the high byte first: -5 as a SMALLINT is FF FB. For DECIMAL(7,2) the
    // text -12.50 becomes the digits 0001250 and the sign D, so 00 01 25 0D. An even precision
    // gets a zero in front: 3 as DECIMAL(4,1) is 0030 with sign C, packed as 00 03 0C. Text
    // without digits, such as abc, reads as 0 for an INTEGER.
    const Case cases[] = {
        {OSYSIBM_SMALLINT, "-5", 'N', 2, 0, 850, 0, bytes({0xFF, 0xFB}), kBIN},
        {OSYSIBM_SMALLINT, "32767", 'N', 2, 0, 850, 0, bytes({0x7F, 0xFF}), kBIN},
        {OSYSIBM_INTEGER, "5", 'Y', 4, 0, 850, 0, bytes({0, 0, 0, 5}), kBIN}, // NULLS is not asked
        {OSYSIBM_INTEGER, "-2147483648", 'N', 4, 0, 850, 0, bytes({0x80, 0, 0, 0}), kBIN},
        {OSYSIBM_INTEGER, "+12", 'N', 4, 0, 850, 0, bytes({0, 0, 0, 12}), kBIN},
        {OSYSIBM_INTEGER, "abc", 'N', 4, 0, 850, 0, bytes({0, 0, 0, 0}), kBIN},
        {OSYSIBM_BIGINT, "-9223372036854775808", 'N', 8, 0, 850, 0, bytes({0x80, 0, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_BIGINT, "4294967296", 'N', 8, 0, 850, 0, bytes({0, 0, 0, 1, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_DECIMAL, "-12.50", 'N', 7, 2, 850, 0, bytes({0x00, 0x01, 0x25, 0x0D}), kBIN},
        {OSYSIBM_DECIMAL, "12345.67", 'N', 7, 2, 850, 0, bytes({0x12, 0x34, 0x56, 0x7C}), kBIN},
        {OSYSIBM_DECIMAL, "3", 'N', 4, 1, 850, 0, bytes({0x00, 0x03, 0x0C}), kBIN},
        {OSYSIBM_DOUBLE, "1.5", 'N', 8, 0, 850, 0, bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_DOUBLE, "+1.50000000000000E+000", 'N', 8, 0, 850, 0, bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_DOUBLE, "-2", 'N', 8, 0, 850, 0, bytes({0xC0, 0, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_FLOAT, "1.5", 'N', 4, 0, 850, 0, bytes({0x3F, 0xC0, 0, 0}), kBIN},
        // REAL at its limits: the shortest text of the largest value lies above
        // it as a double and rounds down to it, as do texts up to half a unit
        // in its last place beyond it.
        {OSYSIBM_FLOAT, "3.4028235e+38", 'N', 4, 0, 850, 0, bytes({0x7F, 0x7F, 0xFF, 0xFF}), kBIN},
        {OSYSIBM_FLOAT, "-3.4028235e+38", 'N', 4, 0, 850, 0, bytes({0xFF, 0x7F, 0xFF, 0xFF}), kBIN},
        {OSYSIBM_FLOAT, "3.402823567e+38", 'N', 4, 0, 850, 0, bytes({0x7F, 0x7F, 0xFF, 0xFF}), kBIN},
        {OSYSIBM_FLOAT, "1.1754944e-38", 'N', 4, 0, 850, 0, bytes({0x00, 0x80, 0, 0}), kBIN},
        {OSYSIBM_FLOAT, "1e-45", 'N', 4, 0, 850, 0, bytes({0, 0, 0, 0x01}), kBIN},
    };
    for (const Case& c : cases)
        check(c);
}

// A number that its type cannot hold has no value rather than a cut one.
TEST(SqlcatDefault, NumbersOutOfTheirTypeGiveNone)
{
    // Far more than the 31 digits a packed decimal can have. The string must outlive the array,
    // which keeps only a pointer to its characters.
    const std::string sLong(60, '1');
    // DECIMAL(5,2) leaves three digits before the point, so 12345.6 does not fit, and 1.234 has
    // one decimal too many and is not rounded. Unlike an INTEGER, a DECIMAL refuses text with a
    // letter in it. A precision of 0 or 32 gives no value either, even where no text is there to
    // convert.
    const Case cases[] = {
        {OSYSIBM_SMALLINT, "70000", 'N', 2, 0, 850, 0, kNONE, 0},
        {OSYSIBM_SMALLINT, "-32769", 'N', 2, 0, 850, 0, kNONE, 0},
        {OSYSIBM_INTEGER, "2147483648", 'N', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_BIGINT, "99999999999999999999", 'N', 8, 0, 850, 0, kNONE, 0},
        {OSYSIBM_FLOAT, "1E300", 'N', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_FLOAT, "3.4028236e+38", 'N', 4, 0, 850, 0, kNONE, 0}, // rounds to infinity
        {OSYSIBM_FLOAT, "-3.40282357e+38", 'N', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_DOUBLE, "1E999", 'N', 8, 0, 850, 0, kNONE, 0},
        {OSYSIBM_DECIMAL, "12345.6", 'N', 5, 2, 850, 0, kNONE, 0},
        {OSYSIBM_DECIMAL, "1.234", 'N', 5, 2, 850, 0, kNONE, 0},
        {OSYSIBM_DECIMAL, "12a", 'N', 5, 2, 850, 0, kNONE, 0},
        {OSYSIBM_DECIMAL, "1", 'N', 32, 0, 850, 0, kNONE, 0}, // no packed form
        {OSYSIBM_DECIMAL, nullptr, 'N', 0, 0, 850, 0, kNONE, 0},
        {OSYSIBM_DECIMAL, sLong.c_str(), 'N', 31, 0, 850, 0, kNONE, 0},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SqlcatDefault, StringsQuotedOrHexadecimal)
{
    // The quotes are taken off, a doubled quote becomes one, and X'4142' is read as the bytes AB,
    // with either case of X and of the digits. A CHAR is then filled with blanks to its length,
    // 'ab' to five bytes, or cut to it, 'abcdef' to three. The bare word NULL gives no value
    // whatever the column's type or its NULLS flag.
    const Case cases[] = {
        {OSYSIBM_CHAR, "'ab'", 'N', 5, 0, 850, 0, "ab   ", 850},
        {OSYSIBM_CHAR, "X'4142'", 'N', 5, 0, 850, 0, "AB   ", 850},
        {OSYSIBM_CHAR, "x'4a6b'", 'N', 2, 0, 850, 0, "Jk", 850},
        {OSYSIBM_CHAR, "'abcdef'", 'N', 3, 0, 850, 0, "abc", 850},
        {OSYSIBM_CHAR, "'O''Br'", 'N', 6, 0, 850, 0, "O'Br  ", 850},
        {OSYSIBM_CHAR, "'ab'", 'N', 3, 0, 0, 0, "ab ", kBIN}, // FOR BIT DATA
        {OSYSIBM_VARCHAR, "''", 'N', 10, 0, 850, 0, "", 850},
        {OSYSIBM_VARCHAR, "'it''s'", 'N', 10, 0, 1252, 0, "it's", 1252},
        {OSYSIBM_VARCHAR, "''''", 'N', 10, 0, 850, 0, "'", 850},
        {OSYSIBM_VARCHAR, "X''", 'N', 10, 0, 850, 0, "", 850},
        {OSYSIBM_LONGVARCHAR, "'long'", 'N', 10, 0, 850, 0, "long", 850},
        {OSYSIBM_CLOB, "X'00FF'", 'N', 10, 0, 850, 0, bytes({0x00, 0xFF}), 850},
        {OSYSIBM_CHAR, "NULL", 'N', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_VARCHAR, "NULL", 'Y', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_DATE, "NULL", 'N', 4, 0, 850, 0, kNONE, 0},
        {OSYSIBM_INTEGER, "NULL", 'N', 4, 0, 850, 0, kNONE, 0},
    };
    for (const Case& c : cases)
        check(c);
}

// Special registers and broken constants have no value before a row is
// written: the column gets its type's own default, never a guess.
TEST(SqlcatDefault, TextsThatAreNoConstantGiveTheTypesDefault)
{
    // A broken constant is dropped as a whole: a timestamp text with only a date does not keep the
    // date part. Constants for VARGRAPHIC and BLOB are not read at all and give the empty value,
    // and ROWID has none to fall back on.
    const Case cases[] = {
        {OSYSIBM_CHAR, "USER", 'N', 8, 0, 850, 0, "        ", 850},
        {OSYSIBM_VARCHAR, "CURRENT SCHEMA", 'N', 8, 0, 850, 0, "", 850},
        {OSYSIBM_CHAR, "X'414'", 'N', 3, 0, 850, 0, "   ", 850}, // even length
        {OSYSIBM_CHAR, "X'4G'", 'N', 3, 0, 850, 0, "   ", 850},  // no hexadecimal digit
        {OSYSIBM_CHAR, "X'41", 'N', 3, 0, 850, 0, "   ", 850},   // no closing quote
        {OSYSIBM_CHAR, "'", 'N', 2, 0, 850, 0, "  ", 850},       // a lone quote
        {OSYSIBM_VARCHAR, "", 'N', 8, 0, 850, 0, "", 850},
        {OSYSIBM_DATE, "CURRENT DATE", 'N', 4, 0, 850, 0, bytes({0, 1, 1, 1}), kBIN},
        {OSYSIBM_DATE, "'2005-1'", 'N', 4, 0, 850, 0, bytes({0, 1, 1, 1}), kBIN},
        {OSYSIBM_DATE, "'2005-1x-28'", 'N', 4, 0, 850, 0, bytes({0, 1, 1, 1}), kBIN},
        {OSYSIBM_TIME, "CURRENT TIME", 'N', 3, 0, 850, 0, bytes({0, 0, 0}), kBIN},
        {OSYSIBM_TIMESTAMP, "CURRENT TIMESTAMP", 'N', 10, 0, 850, 0, bytes({0, 1, 1, 1, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_TIMESTAMP, "'2005-11-28'", 'N', 10, 0, 850, 0, bytes({0, 1, 1, 1, 0, 0, 0, 0, 0, 0}), kBIN},
        {OSYSIBM_VARGRAPHIC, "'x'", 'N', 4, 0, 850, 1200, "", 1200},
        {OSYSIBM_BLOB, "X'00'", 'N', 4, 0, 850, 0, "", kBIN},
        {OSYSIBM_ROWID, "'x'", 'N', 4, 0, 850, 0, kNONE, 0},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SqlcatDefault, DatesAndTimesInPackedDigits)
{
    // Each byte holds two decimal digits, so 2005-11-28 becomes 20 05 11 28 when written in
    // hexadecimal. A date takes 4 bytes, a time 3, and a timestamp both plus 3 for its six
    // fractional digits, 10 in all.
    const Case cases[] = {
        {OSYSIBM_DATE, "'2005-11-28'", 'N', 4, 0, 850, 0, bytes({0x20, 0x05, 0x11, 0x28}), kBIN},
        {OSYSIBM_DATE, "'0001-01-01'", 'Y', 4, 0, 850, 0, bytes({0x00, 0x01, 0x01, 0x01}), kBIN},
        {OSYSIBM_TIME, "'13.45.30'", 'N', 3, 0, 850, 0, bytes({0x13, 0x45, 0x30}), kBIN},
        {OSYSIBM_TIMESTAMP, "'2005-11-28-13.45.30.123456'", 'N', 10, 0, 850, 0,
         bytes({0x20, 0x05, 0x11, 0x28, 0x13, 0x45, 0x30, 0x12, 0x34, 0x56}), kBIN},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(SqlcatDefault, GraphicBlanksInTheColumnsCodePage)
{
    // The length counts double-byte characters, so length 3 gives 6 bytes. In the Unicode code
    // pages 1200 and 13488 a blank is 00 20. Length 0 yields an empty value, which is not the same
    // as the missing value of a nullable column.
    const Case cases[] = {
        {OSYSIBM_GRAPHIC, nullptr, 'N', 3, 0, 850, 1200, bytes({0, 0x20, 0, 0x20, 0, 0x20}), 1200},
        {OSYSIBM_GRAPHIC, "'ab'", 'N', 2, 0, 850, 1200, bytes({0, 0x20, 0, 0x20}), 1200}, // the text is not read
        {OSYSIBM_GRAPHIC, nullptr, 'N', 0, 0, 850, 1200, "", 1200},
        {OSYSIBM_GRAPHIC, nullptr, 'Y', 3, 0, 850, 1200, kNONE, 0},
        {OSYSIBM_GRAPHIC, nullptr, 'N', 2, 0, 1208, 13488, bytes({0, 0x20, 0, 0x20}), 13488},
        // A pure double-byte EBCDIC code page has no single-byte blank: its
        // blank is the ideographic space X'4040'.
        {OSYSIBM_GRAPHIC, nullptr, 'N', 3, 0, 930, 16684, bytes({0x40, 0x40, 0x40, 0x40, 0x40, 0x40}), 16684},
    };
    for (const Case& c : cases)
        check(c);
}

// The catalog writes a point whatever decimal character the run uses.
TEST(SqlcatDefault, DecimalTextReadsWithTheRunsDecimalComma)
{
    // The decimal character is a global of the program, so it is saved and put back; otherwise
    // later tests would run with a comma. A fatal failure inside check returns only from check, so
    // the line that restores it is still reached.
    char cSaved = gwcDecimal;
    gwcDecimal = ',';
    // The same text must give the same bytes as with a decimal point in the tests above: 00 01 25
    // 0D.
    check({OSYSIBM_DECIMAL, "-12.50", 'N', 7, 2, 850, 0, bytes({0x00, 0x01, 0x25, 0x0D}), kBIN});
    gwcDecimal = cSaved;
}
