/*
 * Exercises SQL helpers on counted strings and plain buffers: letter and identifier checks,
 * delimiting, hexadecimal packing, fixed-width fields and the reflowing of statement text. For
 * string functions, Make builds an owned input from bytes and a CCSID, and Text reads back
 * iSizeUsed bytes, so embedded zeros take part in the comparison. Delimiting and reflowing append
 * to their output, so several cases start from a visible prefix. Field functions write into raw
 * buffers filled with 'Q', which makes a byte written too far show up.
 */
#include "ochar_sql.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct CharDeleter
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using Char = std::unique_ptr<ochar, CharDeleter>;

// The size is passed explicitly, so a zero byte inside s does not end the string; the UTF-16 cases
// depend on this.
Char Make(const std::string& s, unsigned short usCCSID = 850)
{
    return Char(ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), usCCSID));
}

std::string Text(const ochar* p)
{
    return std::string(ocharGetBuffer(p), static_cast<size_t>(p->iSizeUsed));
}

} // namespace

TEST(OcharSql, LetterTests)
{
    struct Case
    {
        unsigned char uc;
        int iLetter, iGenLetter;
    };
    // '#', '$' and '@' count as letters, while digits and the underscore pass only the general
    // test. 0xFF checks that a byte above 0x7F is not taken for a letter.
    const Case cases[] = {
        {'A', 1, 1}, {'z', 1, 1}, {'#', 1, 1}, {'$', 1, 1}, {'@', 1, 1},
        {'7', 0, 1}, {'_', 0, 1}, {'-', 0, 0}, {' ', 0, 0}, {0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocharIsLetter(c.uc), c.iLetter) << c.uc;
        EXPECT_EQ(ocharIsGenLetter(c.uc), c.iGenLetter) << c.uc;
    }
}

TEST(OcharSql, OrdinaryIdentifiers)
{
    struct Case
    {
        std::string text;
        unsigned short usCCSID;
        int iWant;
    };
    // The first character must be a letter, so "1T" fails though "T1" passes. Content alone does
    // not decide: UTF-16 letters under 1200 and "AB" under 65535 are both refused.
    const Case cases[] = {
        {"T1", 850, 1},    {"my_col", 850, 1}, {"1T", 850, 0},
        {"A-B", 850, 0},   {"#TMP", 850, 1},   {"@X", 850, 1},
        {"NAME", 1208, 1}, {"", 850, 0},       {std::string("\0A\0B", 4), 1200, 0},
        {"AB", 65535, 0},
    };
    for (const Case& c : cases) {
        Char p = Make(c.text, c.usCCSID);
        EXPECT_EQ(ocharIsOrdinaryIdent(p.get()), c.iWant) << c.text;
    }
}

TEST(OcharSql, DelimitedIdentifiers)
{
    struct Case
    {
        std::string in;
        std::string out;
        int iResult;
    };
    // Delimiters appear only when the name needs them. A"B has 3 bytes; doubling the quote makes 4
    // and the two delimiters make 6. Trailing blanks go before that decision, so "ABC" padded to 8
    // bytes stays bare.
    const Case cases[] = {
        {"NAME", "NAME", 4},        {"MY COL", "\"MY COL\"", 8},
        {"A\"B", "\"A\"\"B\"", 6},  {"ABC     ", "ABC", 3}, // a fixed 8-byte name loses its blanks
        {"A B     ", "\"A B\"", 5},
    };
    for (const Case& c : cases) {
        Char pOut = Make("x");
        Char pIn = Make(c.in);
        // The result counts only the appended bytes: "NAME" gives 4 although the output then holds
        // 5 with its "x".
        EXPECT_EQ(ocharBuildDelimitedIdent(pOut.get(), pIn.get(), '"', 0), c.iResult) << c.in;
        EXPECT_EQ(Text(pOut.get()), "x" + c.out);
    }
    Char pOut = Make("");
    EXPECT_EQ(ocharBuildDelimitedIdent(pOut.get(), nullptr, '"', 0), 0);
    EXPECT_EQ(pOut->iSizeUsed, 0);
}

TEST(OcharSql, DelimitedKeepsQuotesInsideDoubleByteStretches)
{
    // SO, a double-byte character holding the quote byte, SI.
    std::string in = std::string("A\x0E") + "\x42\"" + "\x0F" + "\"";
    Char pOut = Make("");
    Char pIn = Make(in, 1208);
    // The input has 6 bytes. With a last argument of 1 the quote byte between SO and SI stays
    // single, so one doubled quote and two delimiters give 9; with 0 both quote bytes are doubled,
    // giving 10.
    EXPECT_EQ(ocharBuildDelimited(pOut.get(), pIn.get(), '"', 1), 9);
    EXPECT_EQ(Text(pOut.get()), "\"A\x0E\x42\"\x0F\"\"\"");
    Char pOut2 = Make("");
    EXPECT_EQ(ocharBuildDelimited(pOut2.get(), pIn.get(), '"', 0), 10);
    EXPECT_EQ(Text(pOut2.get()), "\"A\x0E\x42\"\"\x0F\"\"\"");
}

TEST(OcharSql, DelimitedDoubleByteInput)
{
    Char pIn = Make(std::string("\x42\"\x42\xC1", 4), 1200);
    Char pOut = Make("");
    // Output in 850 needs shift bytes around double-byte data: the 4 input bytes, one doubled
    // quote byte, SO, SI and two delimiters make 9. Passing 1 leaves the quote byte single and
    // gives 8.
    EXPECT_EQ(ocharBuildDelimited(pOut.get(), pIn.get(), '"', 0), 9);
    EXPECT_EQ(Text(pOut.get()), "\"\x0E\x42\"\"\x42\xC1\x0F\"");
    Char pOut2 = Make("");
    EXPECT_EQ(ocharBuildDelimited(pOut2.get(), pIn.get(), '"', 1), 8);
    EXPECT_EQ(Text(pOut2.get()), "\"\x0E\x42\"\x42\xC1\x0F\"");
}

TEST(OcharSqlDeath, DelimitedNeedsASingleByteOrMixedOutput)
{
    Char pIn = Make("A B");
    Char pOut = Make("", 1200);
    // EXPECT_DEATH matches the message as a regular expression, hence the escaped parentheses and
    // bars.
    EXPECT_DEATH((void)ocharBuildDelimited(pOut.get(), pIn.get(), '"', 0),
                 "ocharIsSBCS\\(pcharOut\\) \\|\\| ocharIsVBCS\\(pcharOut\\)");
}

TEST(OcharSql, PackHexadecimal)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // Two digits make one byte. An odd last digit becomes the high half, so "7" packs to 0x70, and
    // "zz", which is not hexadecimal, packs to one zero byte.
    const Case cases[] = {
        {"F0F1", "\xF0\xF1"}, {"7", "\x70"}, {"zz", std::string("\0", 1)}, {"C1F0a", "\xC1\xF0\xA0"}, {"", ""},
    };
    for (const Case& c : cases) {
        Char p = Make(c.in);
        ocharPack(p.get());
        EXPECT_EQ(Text(p.get()), c.out) << c.in;
        EXPECT_EQ(p->iLen, static_cast<int>(c.out.size()));
        EXPECT_EQ(ocharGetBuffer(p.get())[p->iSizeUsed], '\0');
    }
}

TEST(OcharSql, FixedFields)
{
    char acField[8] = {'A', 'B', ' ', ' ', '\0', 'Z', 'Z', 'Z'};
    char acOut[8];
    std::memset(acOut, 'Q', sizeof acOut);
    // Width 5 covers "AB", two blanks and the zero byte; all three trailing bytes are stripped,
    // leaving 2. The Z bytes lie outside the width.
    EXPECT_EQ(ocharStripF2C(acField, acOut, 5), 2);
    EXPECT_STREQ(acOut, "AB");
    EXPECT_EQ(acOut[3], 'Q'); // nothing past the terminator
    // Source and target may be the same buffer.
    EXPECT_EQ(ocharStripF2C(acField, acField, 5), 2);
    EXPECT_STREQ(acField, "AB");
    EXPECT_EQ(ocharStripF2C("    ", acOut, 4), 0);

    char acC2F[7];
    std::memset(acC2F, 'Q', sizeof acC2F);
    // A last argument of 0 writes exactly 5 bytes and no terminator, so the sixth stays 'Q'. With
    // 1 the buffer needs width plus one bytes, and longer text is cut to the width.
    ocharC2F("ABC", acC2F, 5, '.', 0);
    EXPECT_EQ(std::string(acC2F, 6), "ABC..Q");
    ocharC2F("ABCDEFG", acC2F, 5, '.', 1);
    EXPECT_EQ(std::string(acC2F, 7), std::string("ABCDE\0Q", 7));

    // A negative width is an empty field: the terminator goes to its first byte.
    std::memset(acOut, 'Q', sizeof acOut);
    // Starting one byte into the buffer also exposes a write before the field.
    EXPECT_EQ(ocharStripF2C("AB", acOut + 1, -3), 0);
    EXPECT_EQ(std::string(acOut, 3), std::string("Q\0Q", 3));
    std::memset(acC2F, 'Q', sizeof acC2F);
    ocharC2F("ABC", acC2F + 1, -2, '.', 1);
    EXPECT_EQ(std::string(acC2F, 3), std::string("Q\0Q", 3));
}

TEST(OcharSql, IntegersInFields)
{
    struct Case
    {
        int32_t lValue;
        int n;
        char cPad;
        std::string field;
    };
    // A negative number is filled with zeros after its sign even when the pad is a blank. A number
    // too wide keeps its low-order digits: 123456 in 5 places becomes 23456.
    const Case cases[] = {
        {42, 5, ' ', "   42"}, {-42, 5, ' ', "-0042"}, {123456, 5, ' ', "23456"},
        {0, 3, ' ', "  0"},    {7, 3, '0', "007"},     {INT32_MIN, 11, ' ', "-2147483648"},
    };
    for (const Case& c : cases) {
        char ac[16];
        std::memset(ac, 'Q', sizeof ac);
        ocharLong2F(c.lValue, ac, c.n, c.cPad, 1);
        EXPECT_EQ(std::string(ac, static_cast<size_t>(c.n)), c.field) << c.lValue;
        EXPECT_EQ(ac[c.n], '\0');
        EXPECT_EQ(ac[c.n + 1], 'Q');
    }
    EXPECT_EQ(ocharF2Long("-0042", 5), -42);
    // Trailing blanks count as zero digits, so "12" followed by two blanks reads as 1200.
    EXPECT_EQ(ocharF2Long("12  ", 4), 1200);
    EXPECT_EQ(ocharF2Long("-", 1), 0);
    EXPECT_EQ(ocharF2Long("", 0), 0);
}

TEST(OcharSql, Memupr)
{
    char ac[] = "abc_Def#9z";
    memupr(ac, 10);
    EXPECT_STREQ(ac, "ABC_DEF#9Z");
    char acNone[] = "ab";
    // A zero or negative length must leave the text alone.
    memupr(acNone, 0);
    memupr(acNone, -3);
    EXPECT_STREQ(acNone, "ab");
}

TEST(OcharSql, FormatSysinReflowsIntoOneLine)
{
    struct Case
    {
        const char* pzcName;
        std::string in;
        std::string out;
    };
    // A run of blanks, tabs and line ends outside quotes shrinks to one blank. The newline that
    // ends the first statement therefore survives as the blank after X<>2.
    const Case cases[] = {
        {"indented three-line SELECT",
         "SELECT NAME, SALARY * 1.5\n"
         "       FROM \"My Tab\"\n"
         "      WHERE DEPT = 'A  B' AND X<>2\n",
         "SELECT NAME, SALARY * 1.5 FROM \"My Tab\" WHERE DEPT = 'A  B' AND X<>2 "},
        {"last lexeme at the end of the text", "SELECT AB", "SELECT AB"},
        {"runs of blanks and empty lines", "A  \n\n   B", "A B"},
        {"tabs and carriage returns stand for a blank", "SELECT\tA\r\nFROM T", "SELECT A FROM T"},
        {"strings keep their blanks, hexadecimal literals stay", "X'C1' , 'a  b'", "X'C1' , 'a  b'"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        Char pIn = Make(c.in, 1208);
        Char pOut = Make(">", 1208);
        EXPECT_EQ(ocharFormatSysin(pIn.get(), pOut.get(), '\'', '"', '.', 850, 1208, 1200, 0), 0) << c.pzcName;
        EXPECT_EQ(Text(pOut.get()), ">" + c.out) << c.pzcName;
    }
}

TEST(OcharSqlDeath, FormatSysinNeedsBothStrings)
{
    Char p = Make("A");
    EXPECT_DEATH((void)ocharFormatSysin(nullptr, p.get(), '\'', '"', '.', 850, 1208, 1200, 0), "pocharIn != nullptr");
}
