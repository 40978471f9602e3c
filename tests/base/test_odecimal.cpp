// Decimal values: packed and working forms, texts, integers, doubles, fit check.
#include "dectext.h"
#include "ochar.h"
#include "odecimal.h"
#include "odecimal_int.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A packed field of precision p takes p / 2 + 1 bytes: two digits to a byte, with the sign in the
// last nibble. An odd precision fills these bytes exactly, an even one leaves the first nibble
// over as a pad. So 5 digits need 3 bytes and 6 digits need 4.
struct PackedCase
{
    std::vector<uint8_t> bytes;
    int iPrecision, iScale;
    const char* pzcValue;
    // Expected number of limb pairs in use. Pair k holds nine integer digits in iInt and nine
    // fraction digits in iFrac, counted outward from the point, and the longer side decides: 21
    // integer and 10 fraction digits give 3 pairs. A zero still takes 1.
    int iNbPair;
};

// The nibbles B and D mean minus; A, C, E and F mean plus. A zero with D keeps its sign in the
// working form, so "-0" is a possible result of reading. The bytes with 31 nines appear with scale
// 31 and with scale 0, which puts all digits on one side of the point each time and needs 4 pairs
// in both cases.
TEST(OdecPacked, ReadsOddAndEvenPrecisionWithEverySignNibble)
{
    const PackedCase cases[] = {
        {{0x12, 0x34, 0x5C}, 5, 2, "123.45", 1},
        {{0x12, 0x34, 0x5D}, 5, 2, "-123.45", 1},
        {{0x12, 0x34, 0x5B}, 5, 2, "-123.45", 1},
        {{0x12, 0x34, 0x5F}, 5, 2, "123.45", 1},
        {{0x12, 0x34, 0x5A}, 5, 2, "123.45", 1},
        {{0x12, 0x34, 0x5E}, 5, 2, "123.45", 1},
        {{0x01, 0x23, 0x45, 0x6C}, 6, 2, "1234.56", 1},
        {{0x91, 0x23, 0x45, 0x6C}, 6, 2, "1234.56", 1}, // pad nibble is no digit
        {{0x7C}, 1, 0, "7", 1},
        {{0x01, 0x2D}, 2, 2, "-0.12", 1},
        {{0x00, 0x00, 0x0D}, 5, 2, "-0", 1},
        {{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1D},
         31,
         10,
         "-123456789012345678901.2345678901",
         3},
        {{0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C},
         31,
         31,
         "0.9999999999999999999999999999999",
         4},
        {{0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9C},
         31,
         0,
         "9999999999999999999999999999999",
         4},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x8C}, 18, 9, "123456789.012345678", 1},
        {{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9C}, 19, 0, "1234567890123456789", 3},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0C}, 13, 13, "0.00000000001", 2},
    };
    for (const PackedCase& c : cases) {
        _dec d;
        // 99 is no possible pair count, so a reader that does not set iNbPair is noticed. The rest
        // of d is uninitialised, hence the reader itself has to write each field checked below,
        // iReserved included.
        d.iNbPair = 99;
        EXPECT_EQ(decInitFromInternal(&d, c.bytes.data(), c.iPrecision, c.iScale), 0) << c.pzcValue;
        EXPECT_EQ(decText(d), c.pzcValue);
        EXPECT_EQ(d.iNbPair, c.iNbPair) << c.pzcValue;
        EXPECT_EQ(d.iReserved, 0);
    }
}

TEST(OdecPacked, LimbsOfOneTwoThreeFortyFive)
{
    const uint8_t auc[] = {0x12, 0x34, 0x5C};
    _dec d;
    EXPECT_EQ(decInitFromInternal(&d, auc, 5, 2), 0);
    EXPECT_EQ(d.apair[0].iInt, 123);
    // A fraction limb is left aligned: it counts units of 10^-9, so the digits 45 after the point
    // are stored as 450000000 and not as 45.
    EXPECT_EQ(d.apair[0].iFrac, 450000000);
    EXPECT_EQ(d.iSign, 0);
}

// A refusal shows twice, in the return code and in iNbPair as -2, so a value passed on without its
// code is still recognisable as no number. Besides bad nibbles, the rows refuse precision 0, a
// scale above the precision (6 over 5) and precision 37.
TEST(OdecPacked, RefusesBadNibblesAndShapes)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int iPrecision, iScale;
    };
    const Case cases[] = {
        {{0x1A, 0x34, 0x5C}, 5, 2}, // digit nibble above 9
        {{0x12, 0x34, 0x55}, 5, 2}, // a digit where the sign belongs
        {{0x12, 0x34, 0x5C}, 0, 0}, {{0x12, 0x34, 0x5C}, 5, 6}, {{0x12, 0x34, 0x5C}, 37, 0},
    };
    for (const Case& c : cases) {
        _dec d;
        EXPECT_EQ(decInitFromInternal(&d, c.bytes.data(), c.iPrecision, c.iScale), ODEC_RC_INVALID);
        EXPECT_EQ(d.iNbPair, -2);
    }
}

// The check of packed bytes from a page: DB2's forms pass (every sign nibble
// A to F, the zero pad of an even precision), a nibble out of place fails
// wherever it stands, and the check agrees with the reader on every byte.
TEST(OdecPacked, CheckAcceptsWhatDb2StoresAndNothingElse)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int32_t iPrecision;
        bool boPacked;
    };
    // odecIsPacked is stricter than decInitFromInternal in one point: with an even precision the
    // pad nibble has to be 0. The bytes 0x11 0x2D with precision 2 fail here, while the reader
    // skips the pad and takes the digits 1 and 2.
    const Case cases[] = {
        {{0x12, 0x34, 0x5C}, 5, true},
        {{0x12, 0x34, 0x5D}, 5, true},
        {{0x12, 0x34, 0x5A}, 5, true},
        {{0x12, 0x34, 0x5B}, 5, true},
        {{0x12, 0x34, 0x5E}, 5, true},
        {{0x12, 0x34, 0x5F}, 5, true},
        {{0x99, 0x99, 0x9C}, 5, true},
        {{0x0C}, 1, true},
        {{0x01, 0x2D}, 2, true},
        {{0x12, 0x34, 0x59}, 5, false},
        {{0x12, 0x34, 0x50}, 5, false},
        {{0xA2, 0x34, 0x5C}, 5, false},
        {{0x1A, 0x34, 0x5C}, 5, false},
        {{0x12, 0x3F, 0x5C}, 5, false},
        {{0x12, 0x34, 0xAC}, 5, false},
        {{0x11, 0x2D}, 2, false}, // even precision: the pad nibble holds a digit
        {{0xF1, 0x2D}, 2, false},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x0C}, 31, true},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x6B, 0x89, 0x0C}, 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(odecIsPacked(c.bytes.data(), c.iPrecision), c.boPacked);
    }
    // The constant seed repeats the same sequence of draws on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(3107);
    for (int iRound = 0; iRound < 20000; iRound++) {
        int32_t iPrecision = 1 + static_cast<int32_t>(rng() % 31);
        uint8_t auc[16];
        // Three bytes in four are digit pairs. With purely random nibbles each one is a digit with
        // chance 10/16, and 31 of them in a row would pass less than once in a million rounds, so
        // long valid values would hardly be tested.
        for (uint8_t& uc : auc)
            uc = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>((rng() % 10) << 4 | rng() % 10);
        // The byte at iPrecision / 2 holds the last digit and the sign. Its high nibble stays as
        // drawn; the low one becomes C in about half of the rounds and a random nibble, possibly
        // an invalid one, in the others.
        auc[iPrecision / 2] = static_cast<uint8_t>((auc[iPrecision / 2] & 0xF0) | (rng() % 2 ? 0xC : rng() % 16));
        _dec d;
        bool boRead = decInitFromInternal(&d, auc, iPrecision, 0) == 0;
        // The reader does not look at the pad, so its verdict needs this extra condition before
        // the two functions can be compared. An odd precision has no pad.
        bool boPad = iPrecision % 2 == 1 || (auc[0] >> 4) == 0;
        ASSERT_EQ(odecIsPacked(auc, iPrecision), boRead && boPad) << iPrecision << testing::PrintToString(auc);
    }
}

struct FixedCase
{
    const char* pzcText;
    uint16_t usPrecision, usScale;
    int iRc;
    // The bytes before the tail have to be zero. An empty tail means that the field's content is
    // not checked.
    std::vector<uint8_t> tail; // the last bytes of the field
};

// Nothing is cut to fit. Precision 7 and scale 2 leave room for 5 integer digits, so "123456"
// overflows by its sixth digit and "123.456" by its third decimal. After an overflow the field
// holds a zero, and for "-1" that zero carries the minus nibble B, unlike a zero read from a text
// such as "-0.00".
TEST(OdecFixed, PacksTextsRightAligned)
{
    const FixedCase cases[] = {
        {"-123.45", 7, 2, 0, {0x00, 0x12, 0x34, 0x5B}},
        {"123.4", 7, 2, 0, {0x00, 0x12, 0x34, 0x0C}},
        {"12345.6", 7, 2, 0, {0x12, 0x34, 0x56, 0x0C}},
        {"+5", 3, 0, 0, {0x00, 0x5C}},
        {"12.", 4, 2, 0, {0x01, 0x20, 0x0C}},
        {"", 3, 1, 0, {0x00, 0x0C}},
        {"-", 3, 1, 0, {0x00, 0x0C}}, // a zero is never negative
        {"-0.00", 3, 2, 0, {0x00, 0x0C}},
        {".5", 5, 5, 0, {0x50, 0x00, 0x0C}},
        {"1234567890123456789012345678901",
         31,
         0,
         0,
         {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1C}},
        {"123.456", 7, 2, ODEC_RC_OVERFLOW, {0x00, 0x00, 0x00, 0x0C}},
        {"123456", 7, 2, ODEC_RC_OVERFLOW, {0x00, 0x00, 0x00, 0x0C}},
        {"-1", 32, 0, ODEC_RC_OVERFLOW, {0x00, 0x0B}},
        {"1", 3, 4, ODEC_RC_OVERFLOW, {0x00, 0x0C}},
        {"1x.5", 5, 2, ODEC_RC_INVALID, {}},
        {"1.2.3", 5, 2, ODEC_RC_INVALID, {}},
    };
    for (const FixedCase& c : cases) {
        odec dec;
        // The 0xEE filling makes leading bytes visible that the function fails to clear: all 16
        // bytes are compared below, not just those the precision covers.
        std::memset(&dec, 0xEE, sizeof dec);
        EXPECT_EQ(odecInitFromFixed(&dec, c.pzcText, c.usPrecision, c.usScale), c.iRc) << c.pzcText;
        // Precision and scale are stored for refused texts too, so they do not tell a good value
        // from a refused one; only the return code does. The precision is kept in one byte, hence
        // the mask.
        EXPECT_EQ(dec.ucPrecision, c.usPrecision & 0xFF);
        EXPECT_EQ(dec.ucScale, c.usScale);
        if (c.tail.empty())
            continue;
        std::vector<uint8_t> field(dec.aucValue, dec.aucValue + 16);
        std::vector<uint8_t> expected(16 - c.tail.size(), 0);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(field, expected) << c.pzcText;
    }
}

TEST(OdecFixed, ReadsTheRunsDecimalCharacter)
{
    // gwcDecimal is a global that other tests read through the text functions, so it has to be put
    // back. The checks in between are EXPECT and not ASSERT, because an ASSERT that fails would
    // return before the last line restores it.
    char cSaved = gwcDecimal;
    gwcDecimal = ',';
    odec dec;
    EXPECT_EQ(odecInitFromFixed(&dec, "12,5", 4, 1), 0);
    // Precision 4 takes three bytes, 00 12 5C: the digits 125 stand right before the sign nibble
    // and zeros fill the front.
    EXPECT_EQ(dec.aucValue[14], 0x12);
    EXPECT_EQ(dec.aucValue[15], 0x5C);
    EXPECT_EQ(odecInitFromFixed(&dec, "12.5", 4, 1), ODEC_RC_INVALID);
    gwcDecimal = cSaved;
}

TEST(OdecStored, CreateGetValueAndClean)
{
    odec* pdec = odecCreate();
    ASSERT_NE(pdec, nullptr);
    EXPECT_EQ(pdec->ucPrecision, 0);
    ASSERT_EQ(odecInitFromFixed(pdec, "-123.45", 5, 2), 0);
    const uint8_t* puc = odecGetValue(pdec);
    // The value is right aligned in 16 bytes, so its start follows from the precision alone: 16 -
    // (5 / 2 + 1) = 13. Setting ucPrecision to 6 moves the start to 12 without touching the bytes.
    EXPECT_EQ(puc, pdec->aucValue + 13);
    _dec d;
    ASSERT_EQ(decInitFromInternal(&d, puc, 5, 2), 0);
    EXPECT_EQ(decText(d), "-123.45");
    pdec->ucPrecision = 6;
    EXPECT_EQ(odecGetValue(pdec), pdec->aucValue + 12);
    // Cleaning resets precision and scale, but the last value byte is still 0x5B afterwards. Code
    // must not take a cleaned odec for one whose value bytes are zero.
    odecClean(pdec);
    EXPECT_EQ(pdec->ucPrecision, 0);
    EXPECT_EQ(pdec->ucScale, 0);
    EXPECT_EQ(pdec->aucValue[15], 0x5B);
    odecDestroy(pdec);
    odecDestroy(nullptr);
}

// The text has a fixed length of precision + 2: a sign, all digits with their leading zeros, and
// the point, which is written even when the scale is 0 ("-00123."). A zero keeps the sign of its
// nibble, as in "-00.0".
TEST(OdecStored, CreatesSignedTextStrings)
{
    struct Case
    {
        std::vector<uint8_t> bytes; // the packed value
        uint8_t ucPrecision, ucScale;
        char cDecimal;
        const char* pzcText;
    };
    const Case cases[] = {
        {{0x01, 0x23, 0x45, 0x6C}, 6, 2, ',', "+1234,56"},
        {{0x00, 0x12, 0x3D}, 5, 0, '.', "-00123."},
        {{0x12, 0x3F}, 3, 2, '.', "+1.23"},
        {{0x00, 0x0B}, 3, 1, '.', "-00.0"},
    };
    for (const Case& c : cases) {
        odec dec{};
        dec.ucPrecision = c.ucPrecision;
        dec.ucScale = c.ucScale;
        // The packed bytes go to the end of aucValue, since their start is computed back from byte
        // 16.
        std::copy(c.bytes.begin(), c.bytes.end(), dec.aucValue + 16 - c.bytes.size());
        ochar* pochar = odecCreateChar(&dec, c.cDecimal, 850);
        ASSERT_NE(pochar, nullptr);
        EXPECT_EQ(std::string(ocharGetBuffer(pochar), pochar->iSizeUsed), c.pzcText);
        EXPECT_EQ(pochar->usCCSID, 850);
        ocharDestroy(pochar);
    }
    odec dec{};
    // A scale equal to the precision would leave no digit before the point, and odecCreateChar
    // demands at least one by an assertion instead of returning a null pointer.
    dec.ucPrecision = 3;
    dec.ucScale = 3;
    EXPECT_DEATH(odecCreateChar(&dec, '.', 850), "pdec->ucScale < pdec->ucPrecision");
}

TEST(OdecStoredDeath, GetValueOfTooLongPrecision)
{
    odec dec{};
    // Sixteen bytes hold 32 nibbles, one of them the sign, so 31 digits are the limit. Precision
    // 32 would need 17 bytes and start at index -1. Each EXPECT_DEATH runs its call in a child
    // process, which is why the checks after it still run.
    dec.ucPrecision = 32;
    EXPECT_DEATH(odecGetValue(&dec), "pdec->ucPrecision < 32");
    EXPECT_DEATH(odecClean(nullptr), "pdec != NULL");
    EXPECT_DEATH((void)odecInitFromFixed(nullptr, "1", 3, 0), "pdec != NULL");
    EXPECT_DEATH((void)odecInitFromFixed(&dec, nullptr, 3, 0), "pcIn != NULL");
}

TEST(OdecFitDeath, InvalidPairCountIsAnInternalError)
{
    // The second argument of decOf forces the pair count. A negative count marks a value without a
    // number, and decChangeFormatCheck stops on it by assertion, where odecInitFromDec returns
    // ODEC_RC_INVALID.
    _dec d = decOf("1", -1);
    EXPECT_DEATH((void)decChangeFormatCheck(&d, 5, 0, 0), "FALSE");
}

struct StringCase
{
    const char* pzcValue;
    uint16_t usPrecision, usScale;
    char cDecimal;
    // Bits that can be combined, as the rows show: 0x1 writes a minus in front or a blank behind,
    // 0x2 writes the point, 0x4 puts C or D after the digits.
    int iFlags;
    const char* pzcText;
};

// The length depends on precision and flags, not on the value: 7 digits with scale 2 give five
// integer digits, so 123.45 becomes "0012345". With 0x1 the trailing blank of a positive value
// makes its text as long as a negative one. With 0x2 the point is written at scale 0 too, as in
// "1. ".
TEST(OdecText, WritesDigitsSignsAndPoint)
{
    const StringCase cases[] = {
        {"123.45", 7, 2, ',', 0x3, "00123,45 "},
        {"-123.45", 7, 2, ',', 0x3, "-00123,45"},
        {"123.45", 7, 2, ',', 0x4, "0012345C"},
        {"-123.45", 7, 2, ',', 0x4, "0012345D"},
        {"123.45", 7, 2, ',', 0x0, "0012345"},
        {"1.5", 1, 0, '.', 0x3, "1. "},
        {"0.5", 5, 5, '.', 0x2, ".50000"},
        {"1234567890.5", 5, 1, '.', 0x0, "78905"}, // higher integer digits dropped
        {"0.129", 3, 2, '.', 0x2, "0.12"},         // truncated, not rounded
        {"123456789012345678901234567890123456.123456789012345678901234567890123456", 72, 36, '.', 0x2,
         "123456789012345678901234567890123456.123456789012345678901234567890123456"},
        {"-0.000000000000000000000000000000000001", 37, 36, '.', 0x1, "-0000000000000000000000000000000000001"},
    };
    for (const StringCase& c : cases) {
        _dec d = decOf(c.pzcValue);
        char acOut[100];
        // The filler proves that dec2string adds no terminating zero: the byte after the text must
        // still be '#'. Callers have to know the length themselves.
        std::memset(acOut, '#', sizeof acOut);
        dec2string(&d, acOut, c.usPrecision, c.usScale, c.cDecimal, c.iFlags);
        size_t n = std::strlen(c.pzcText);
        EXPECT_EQ(std::string(acOut, n), c.pzcText);
        EXPECT_EQ(acOut[n], '#') << c.pzcText; // nothing written past the text
    }
}

TEST(OdecTextDeath, ImpossibleSignWord)
{
    _dec d = decOf("1");
    // The sign word is 0 for plus and 1 for minus. With 2, writing the sign ends in an assertion
    // instead of a guess at the sign.
    d.iSign = 2;
    char acOut[16];
    EXPECT_DEATH(dec2string(&d, acOut, 3, 0, '.', 0x1), "FALSE");
}

// The two writers serve the two sides of the point. The R form gives the last digits of a limb,
// filled with zeros on the left, as an integer part needs; the L form gives the first of its nine
// digits, so 120000000, the fraction .12, yields "12". A limb has nine digits, hence the limit.
TEST(OdecText, LimbDigitWriters)
{
    char ac[10] = {};
    _int2StringR(47, 4, ac);
    EXPECT_EQ(std::string(ac, 4), "0047");
    _int2StringL(120000000, 2, ac);
    EXPECT_EQ(std::string(ac, 2), "12");
    _int2StringR(0, 3, ac);
    EXPECT_EQ(std::string(ac, 3), "000");
    EXPECT_DEATH(_int2StringR(1, 10, ac), "iNbDigits <= 9");
}

// Unlike odecInitFromFixed, this conversion returns 0 when digits are lost, on either side of the
// point: 98765.4321 in precision 5 and scale 2 is stored as 765.43. A caller that may not lose
// digits has to ask decChangeFormatCheck first.
TEST(OdecFromDec, PacksThroughTheText)
{
    struct Case
    {
        const char* pzcValue;
        uint16_t usPrecision, usScale;
        std::vector<uint8_t> tail;
    };
    const Case cases[] = {
        {"0.5", 5, 5, {0x50, 0x00, 0x0C}},
        {"-123.45", 7, 2, {0x00, 0x12, 0x34, 0x5B}},
        {"123.45", 7, 2, {0x00, 0x12, 0x34, 0x5C}},
        {"98765.4321", 5, 2, {0x76, 0x54, 0x3C}}, // digits beyond p and s cut off
        // A negative value cut to zero is stored as zero, with the positive sign.
        {"-0.4", 2, 0, {0x00, 0x0C}},
        {"-0.004", 5, 2, {0x00, 0x00, 0x0C}},
        {"-1000.5", 3, 0, {0x00, 0x0C}},
    };
    for (const Case& c : cases) {
        _dec d = decOf(c.pzcValue);
        odec dec;
        EXPECT_EQ(odecInitFromDec(&d, &dec, c.usPrecision, c.usScale), 0) << c.pzcValue;
        EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(), dec.aucValue + 16 - c.tail.size())) << c.pzcValue;
    }
    _dec overflowed = decOf("1", -1);
    odec dec;
    EXPECT_EQ(odecInitFromDec(&overflowed, &dec, 5, 2), ODEC_RC_INVALID);
}

// The room for integer digits is precision minus scale: 123.45 needs 3 and gets 4 - 2 = 2, an
// overflow. Only mode 1 looks at the fraction as well, so scale 1 is refused there and accepted in
// mode 0. An integer part of zero needs no room, which lets 0.45 pass even with precision 0.
TEST(OdecFit, ChecksIntegerDigitsAndOptionallyFraction)
{
    struct Case
    {
        const char* pzcValue;
        uint16_t usPrecision, usScale;
        int iMode, iRc;
    };
    const Case cases[] = {
        {"123.45", 4, 2, 0, ODEC_RC_OVERFLOW},
        {"123.45", 5, 2, 1, 0},
        {"123.45", 5, 1, 1, ODEC_RC_OVERFLOW},
        {"123.45", 5, 1, 0, 0},
        {"0.45", 1, 1, 0, 0},
        {"0.45", 0, 0, 0, 0},
        {"1000000000", 10, 0, 1, 0},
        {"1000000000", 9, 0, 1, ODEC_RC_OVERFLOW},
        {"999999999999999999", 18, 0, 0, 0},
        {"0.000000000123", 12, 12, 1, 0},
        {"0.000000000123", 12, 11, 1, ODEC_RC_OVERFLOW},
    };
    for (const Case& c : cases) {
        _dec d = decOf(c.pzcValue);
        EXPECT_EQ(decChangeFormatCheck(&d, c.usPrecision, c.usScale, c.iMode), c.iRc)
            << c.pzcValue << " " << c.usPrecision << "," << c.usScale;
    }
}

TEST(OdecIntegers, FromIntAndBigAreExact)
{
    _dec d;
    // The magnitude 2147483648 has no int32_t form, so a plain negation would overflow. The
    // expected limbs are 2 and 147483648, with the sign kept apart in iSign.
    decFromInt(&d, INT32_MIN);
    EXPECT_EQ(d.iNbPair, 2);
    EXPECT_EQ(d.iSign, 1);
    EXPECT_EQ(d.apair[1].iInt, 2);
    EXPECT_EQ(d.apair[0].iInt, 147483648);
    decFromInt(&d, 999999999);
    EXPECT_EQ(d.iNbPair, 1);
    // The same limit for 64 bits: 9223372036854775808 splits from the right into 854775808,
    // 223372036 and 9, hence three pairs.
    decFromBig(&d, INT64_MIN);
    EXPECT_EQ(d.iNbPair, 3);
    EXPECT_EQ(d.apair[2].iInt, 9);
    EXPECT_EQ(d.apair[1].iInt, 223372036);
    EXPECT_EQ(d.apair[0].iInt, 854775808);
    // Eighteen digits fill two limbs exactly; one more would open the third.
    decFromBig(&d, 999999999999999999LL);
    EXPECT_EQ(d.iNbPair, 2);
    EXPECT_EQ(decText(d), "999999999999999999");
}

TEST(OdecIntegers, ToIntTruncatesAndRefusesOverflow)
{
    struct Case
    {
        _dec d;
        int iRc;
        int32_t iValue;
    };
    const Case cases[] = {
        {decOf("2147483647"), 0, 2147483647},  {decOf("2147483648"), -1, 0},
        {decOf("-2147483648"), 0, INT32_MIN}, // representable, so accepted
        {decOf("-2147483649"), -1, 0},         {decOf("-307876424.999999999"), 0, -307876424},
        {decOf("1000000000000000000"), -1, 0}, {decOf("5", -1), -1, 0},
    };
    for (const Case& c : cases) {
        // The start value shows that a refusal writes too: dec2int sets the target to 0 along with
        // the code -1. A caller that drops the code cannot tell this from a true zero.
        int32_t i = 12345;
        EXPECT_EQ(dec2int(&c.d, &i), c.iRc) << decText(c.d);
        EXPECT_EQ(i, c.iValue);
    }
}

TEST(OdecDoubles, FromDoubleCutsAfterThirtySixDigits)
{
    struct Case
    {
        double dbl;
        int iRc;
        const char* pzcValue;
    };
    // The double nearest to 0.1 is slightly larger than 0.1, and its true digits appear, cut and
    // not rounded. 1e-37 lies below the last kept place, 10^-36, and becomes zero. NaN also gives
    // zero with code 0, so a caller who cares has to test for it before the call.
    const Case cases[] = {
        {0.1, 0, "0.100000000000000005551115123125782702"},
        {3.14159, 0, "3.141589999999999882618340052431449294"},
        {-1.5, 0, "-1.5"},
        {1e-37, 0, "0"},
        {-0.0, 0, "0"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0"},
    };
    for (const Case& c : cases) {
        _dec d;
        EXPECT_EQ(decFromDouble(&d, c.dbl), c.iRc);
        EXPECT_EQ(decText(d), c.pzcValue);
    }
    _dec d;
    EXPECT_EQ(decFromDouble(&d, 1e-37), 0);
    EXPECT_EQ(d.iNbPair, 1);
    // The integer side holds 4 limbs of nine digits, 36 in all, and 10^36 needs 37. Overflow sets
    // iNbPair to -1, and infinity is refused with the same code.
    EXPECT_EQ(decFromDouble(&d, 1e36), -1);
    EXPECT_EQ(d.iNbPair, -1);
    EXPECT_EQ(decFromDouble(&d, std::numeric_limits<double>::infinity()), -1);
    EXPECT_EQ(decFromDouble(&d, 1.2345678901234567e30), 0);
    // The value has 31 integer digits: three full limbs take 27 and the top one keeps the first
    // four, 1234.
    EXPECT_EQ(d.apair[3].iInt, 1234);
    EXPECT_EQ(d.iNbPair, 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_LT(d.apair[k].iInt, kLIMIT_D9);
        EXPECT_GE(d.apair[k].iInt, 0);
    }
    double dbl = 0;
    _dec back = d;
    EXPECT_EQ(dec2Double(&back, &dbl), 0);
    // At this size neighbouring doubles lie about 1.4e14 apart, so the tolerance allows roughly
    // seven steps of rounding on the way back.
    EXPECT_NEAR(dbl, 1.2345678901234567e30, 1e15);
}

// The exact expansion of a double, cut after 36 fraction digits, against the C
// library's exact printing: random doubles of every magnitude below 10^36.
TEST(OdecDoubles, FromDoubleIsTheExactExpansionCutAt36Digits)
{
    std::mt19937_64 rng(20240611);
    // An ASSERT that fails in here leaves just the lambda, so the loop below goes on with the next
    // double.
    auto check = [](double dbl) {
        char ac[1200];
        // No double has more than 1074 fraction digits, so 1100 places print it exactly and the
        // cut below works on true digits. With a sign, 36 integer digits, the point and the final
        // zero, 1139 bytes are enough.
        std::snprintf(ac, sizeof ac, "%.1100f", dbl);
        std::string s = ac;
        size_t nPoint = s.find('.');
        // Keeps everything up to the point plus 36 digits. This cuts without rounding, as
        // decFromDouble is expected to do.
        std::string sExpected = s.substr(0, nPoint + 37);
        // Shortest form: no trailing fraction zeros, no point without digits.
        while (sExpected.back() == '0')
            sExpected.pop_back();
        // The point has stopped the removal of zeros, so those of the integer part remain:
        // "100.000" first becomes "100." and now "100".
        if (sExpected.back() == '.')
            sExpected.pop_back();
        // A tiny negative double is cut to nothing, and decFromDouble returns a positive zero for
        // it.
        if (sExpected == "-0")
            sExpected = "0";
        _dec d;
        ASSERT_EQ(decFromDouble(&d, dbl), 0) << ac;
        ASSERT_EQ(decText(d), sExpected) << std::hexfloat << dbl;
        for (int k = 0; k < 4; k++) {
            ASSERT_TRUE(d.apair[k].iInt >= 0 && d.apair[k].iInt < kLIMIT_D9);
            ASSERT_TRUE(d.apair[k].iFrac >= 0 && d.apair[k].iFrac < kLIMIT_D9);
        }
    };
    // The double the fault showed first, 0x3FE6D3D742585C82.
    check(std::bit_cast<double>(uint64_t{0x3FE6D3D742585C82}));
    int iChecked = 0;
    while (iChecked < 20000) {
        // Random bit patterns spread over all exponents instead of crowding near one magnitude.
        // Infinities, NaNs and values from 10^36 up are drawn again and do not count.
        auto dbl = std::bit_cast<double>(rng());
        if (!std::isfinite(dbl) || std::fabs(dbl) >= 1e36)
            continue;
        check(dbl);
        // Doubles near one and near the limbs' weights, where most digits show.
        check(std::ldexp(dbl, -std::ilogb(dbl)) * std::pow(10.0, static_cast<int>(rng() % 60) - 30));
        iChecked++;
    }
    _dec d;
    ASSERT_EQ(decFromDouble(&d, std::bit_cast<double>(uint64_t{0x3FE6D3D742585C82})), 0);
    // These digits are written out, so this check does not depend on the library's printing.
    EXPECT_EQ(decText(d), "0.713359479504007021333222837711218744");
}

TEST(OdecDoubles, ToDouble)
{
    double dbl = 7;
    _dec d = decOf("-123.45");
    EXPECT_EQ(dec2Double(&d, &dbl), 0);
    EXPECT_DOUBLE_EQ(dbl, -123.45);
    // The last fraction digit lies far below what a double can hold next to 30 integer digits, so
    // it may not disturb the result.
    d = decOf("123456789012345678901234567890.000000000000000000000000000001");
    EXPECT_EQ(dec2Double(&d, &dbl), 0);
    EXPECT_DOUBLE_EQ(dbl, 1.2345678901234568e29);
    // A count of 0 is invalid, since even a zero takes one pair. Here the target keeps its old
    // value, unlike in dec2int, which sets it to 0.
    d.iNbPair = 0;
    dbl = 7;
    EXPECT_EQ(dec2Double(&d, &dbl), -1);
    EXPECT_EQ(dbl, 7);
}

TEST(OdecPrint, DiagnosticPicture)
{
    struct Case
    {
        _dec d;
        const char* pzcPicture;
    };
    // The picture shows iNbPair limbs on each side of the point, nine digits each: integer limbs
    // from the highest down, then fraction limbs outward. The count decides and not the value, so
    // 0.5 forced to 3 pairs prints three limbs on both sides.
    const Case cases[] = {
        {decOf("-123.45"), "-000000123.450000000"},
        {decOf("1000000000.5"), "000000001 000000000.500000000 000000000"},
        {decOf("0.5", 3), "000000000 000000000 000000000.500000000 000000000 000000000"},
        {decOf("1", 4), "000000000 000000000 000000000 000000001.000000000 000000000 000000000 000000000"},
        {decOf("1", -1), "NAN/INFINITI"},
    };
    _dec corrupt = decOf("999999999");
    // The expected text equals the limb times 1 - 2 * iSign: 999999999 * -13 = -12999999987. That
    // product does not fit into 32 bits.
    corrupt.iSign = 7; // no sign word: printed, never an overflow
    char acCorrupt[64] = {};
    FILE* pfCorrupt = fmemopen(acCorrupt, sizeof acCorrupt, "w");
    ASSERT_NE(pfCorrupt, nullptr);
    _decPrint(&corrupt, pfCorrupt);
    std::fclose(pfCorrupt);
    EXPECT_STREQ(acCorrupt, "-12999999987.000000000");
    for (const Case& c : cases) {
        char ac[200] = {};
        FILE* pf = fmemopen(ac, sizeof ac, "w");
        ASSERT_NE(pf, nullptr);
        _decPrint(&c.d, pf);
        // The stream is buffered, so the text is sure to be in the array only after it is closed.
        std::fclose(pf);
        EXPECT_STREQ(ac, c.pzcPicture);
    }
}

// Whatever bytes a page holds, the reader gives a number whose limbs are in range
// and whose digits are exactly the nibbles, or refuses the bytes.
TEST(OdecPacked, RandomBytesReadAsTheirDigitsOrAreRefused)
{
    std::mt19937 rng(4101);
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
    for (int iRound = 0; iRound < 20000; iRound++) {
        // Runs through the precisions 1 to 31 in turn, with a scale from 0 up to the precision, so
        // each length is tried more than 600 times.
        int p = 1 + iRound % 31;
        int s = static_cast<int>(rng() % (p + 1));
        uint8_t auc[16];
        for (int i = 0; i <= p / 2; i++) {
            // Mostly digit pairs, so that valid values are common too.
            auc[i] =
                coin(rng) != 0 ? static_cast<uint8_t>((rng() % 10) << 4 | rng() % 10) : static_cast<uint8_t>(byte(rng));
        }
        // Sets a valid sign, A to F, in three rounds of four. In the others the low nibble stays
        // as drawn and is often a digit, which the reader must refuse.
        if (coin(rng) != 0)
            auc[p / 2] = static_cast<uint8_t>((auc[p / 2] & 0xF0) | (0xA + rng() % 6));
        _dec d;
        int iRc = decInitFromInternal(&d, auc, p, s);
        std::string sDigits;
        bool boValid = (auc[p / 2] & 0x0F) > 9;
        // Walks the digit nibbles only. An odd precision starts at nibble 0, an even one at nibble
        // 1 behind the pad, and both end right before the sign. For p = 6 these are the nibbles 1
        // to 6, and nibble 7 is the sign.
        for (int iNibble = (p & 1) ? 0 : 1; iNibble < p + ((p & 1) ? 0 : 1); iNibble++) {
            int iDigit = (iNibble & 1) ? (auc[iNibble >> 1] & 0x0F) : (auc[iNibble >> 1] >> 4);
            boValid = boValid && iDigit <= 9;
            sDigits += static_cast<char>('0' + iDigit);
        }
        if (!boValid) {
            ASSERT_EQ(iRc, ODEC_RC_INVALID);
            ASSERT_EQ(d.iNbPair, -2);
            continue;
        }
        ASSERT_EQ(iRc, 0);
        ASSERT_GE(d.iNbPair, 1);
        ASSERT_LE(d.iNbPair, 4);
        for (int k = 0; k < 4; k++) {
            ASSERT_TRUE(d.apair[k].iInt >= 0 && d.apair[k].iInt < kLIMIT_D9);
            ASSERT_TRUE(d.apair[k].iFrac >= 0 && d.apair[k].iFrac < kLIMIT_D9);
        }
        char acText[40];
        dec2string(&d, acText, static_cast<uint16_t>(p), static_cast<uint16_t>(s), '.', 0);
        // Flags 0 give the p digits alone, without a terminator, so the string is built with an
        // explicit length.
        ASSERT_EQ(std::string(acText, p), sDigits);
        int iSignNibble = auc[p / 2] & 0x0F;
        ASSERT_EQ(d.iSign, iSignNibble == 0xB || iSignNibble == 0xD ? 1 : 0);
        // Packed again in the same precision and scale: the same digits, with the
        // preferred sign nibble.
        odec dec;
        ASSERT_EQ(odecInitFromDec(&d, &dec, static_cast<uint16_t>(p), static_cast<uint16_t>(s)), 0);
        std::vector<uint8_t> expected(auc, auc + p / 2 + 1);
        if ((p & 1) == 0)
            expected[0] &= 0x0F; // the pad nibble is written as 0
        // A zero takes the positive sign, whatever sign it was read with.
        bool boZero = sDigits.find_first_not_of('0') == std::string::npos;
        expected[p / 2] = static_cast<uint8_t>((expected[p / 2] & 0xF0) | (d.iSign == 1 && !boZero ? 0xB : 0xC));
        // The packed value ends at byte 15 and is p / 2 + 1 bytes long, so it starts at 15 - p /
        // 2; for p = 5 that is byte 13.
        ASSERT_EQ(std::vector<uint8_t>(dec.aucValue + 15 - p / 2, dec.aucValue + 16), expected);
    }
}

} // namespace
