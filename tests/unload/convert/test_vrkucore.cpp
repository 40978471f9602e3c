// The conversion descriptor (create, clone, destroy), the shared conversion
// routines and the module's registration and constant columns.
#include "failalloc.h"
#include "msgs_capture.h"
#include "ochar.h"
#include "orc.h"
#include "oconvert.h"
#include "orow.h"
#include "process_run.h"
#include "ucore_fixture.h"
#include "vrkcol.h"
#include "vrkucdel.h"
#include "vrkucixf.h"
#include "vrkucore.h"
#include "vrkuctia.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// n copies of s.
std::string repeated(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

// The value converted whole, or as a prefix (boPrefix).
std::string convert(vrkucoreData* pd, const std::string& sIn, int32_t iCapacity, uint32_t* piRc = nullptr,
                    bool boPrefix = false)
{
    char ac[128];
    std::memset(ac, 0x55, sizeof ac);
    auto n = static_cast<int32_t>(sIn.size());
    int32_t m = boPrefix ? vrkucoreConvertPrefix(pd, n, sIn.data(), iCapacity, ac, piRc)
                         : vrkucoreConvert(pd, n, sIn.data(), iCapacity, ac, piRc);
    return std::string(ac, static_cast<size_t>(m));
}

std::string hexOf(const std::string& s)
{
    std::string sHex;
    char ac[4];
    for (unsigned char c : s) {
        std::snprintf(ac, sizeof ac, "%02X", c);
        sHex += ac;
    }
    return sHex;
}

TEST(UcoreData, CloneWithoutConvertersCopiesEverythingElse)
{
    UcoreData pd = ucoreAsc("N", "?", 6, "xy");
    pd->ulKey = 0xD8020000 | 0xC802;
    pd->sCharSize = 2;
    pd->pcharNullDefault = ucoreText(std::string(4, '\0'), 65535);
    pd->pcolOut = vrkcolCreate(ucoreText("COL1"), 1, nullptr, 0);
    pd->pcWorkBuffer[0] = 0x7F;
    UcoreData pcopy(vrkucoreDataClone(pd.get()));
    ASSERT_NE(pcopy, nullptr);
    EXPECT_EQ(pcopy->ulKey, pd->ulKey);
    EXPECT_EQ(pcopy->sCharSize, 2);
    EXPECT_EQ(pcopy->pconvIn, nullptr);
    EXPECT_EQ(pcopy->pconvOut, nullptr);
    EXPECT_EQ(pcopy->sNullIndPos, 6);
    EXPECT_EQ(std::string(ocharGetBuffer(pcopy->pcharNotNull), 1), "N");
    EXPECT_NE(pcopy->pcharNotNull, pd->pcharNotNull);
    EXPECT_EQ(std::string(ocharGetBuffer(&pcopy->charPad), 2), "xy");
    EXPECT_EQ(pcopy->pcharNullDefault->iSizeUsed, 4);
    EXPECT_EQ(pcopy->pcTemplate, nullptr);
    // Its own zero-filled work buffer of the same size.
    EXPECT_EQ(pcopy->iWorkSize, pd->iWorkSize);
    EXPECT_EQ(pcopy->iWorkChars, pd->iWorkSize / 2);
    EXPECT_NE(pcopy->pcWorkBuffer, pd->pcWorkBuffer);
    EXPECT_EQ(pcopy->pcWorkBuffer[0], 0);
    // Its own column copy: destroying the copy leaves the source's column whole.
    ASSERT_NE(pcopy->pcolOut, nullptr);
    EXPECT_NE(pcopy->pcolOut, pd->pcolOut);
    pcopy.reset();
    EXPECT_EQ(std::string(ocharGetBuffer(pd->pcolOut->pcharName), 4), "COL1");
    vrkcolDestroy(pd->pcolOut);
    pd->pcolOut = nullptr;
}

// A clone short of memory is refused whole: one without its separator,
// decimal point or pad would write every row of its column without them.
TEST(UcoreData, CloneShortOfMemoryIsRefusedNotLeftWithoutItsTexts)
{
    UcoreData pd = ucoreAsc("N", "?", 6, "xy");
    ucoreSetText(&pd->charSep, ";");
    bool boHit = true;
    for (uint64_t ulFail = 1; boHit; ulFail++) {
        failallocArm(ulFail);
        UcoreData pcopy(vrkucoreDataClone(pd.get()));
        boHit = failallocHit();
        failallocDisarm();
        if (pcopy == nullptr) {
            EXPECT_TRUE(boHit) << "allocation " << ulFail;
            continue;
        }
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        auto text = [](const ochar& ch) {
            const char* pc = ocharGetBuffer(&ch);
            return pc == nullptr ? std::string() : std::string(pc, static_cast<size_t>(ch.iLen));
        };
        EXPECT_EQ(text(pcopy->charSep), ";");
        EXPECT_EQ(text(pcopy->charDecimal), ".");
        EXPECT_EQ(text(pcopy->charSignPlus), "+");
        EXPECT_EQ(text(pcopy->charPad), "xy");
    }
}

// Memory that runs out while ICU opens a column's converter is no converter
// missing: the column would be written unconverted under a warning. Each
// failed allocation of the opens gives the memory code after its message.
// Each runs in a child: ICU keeps a failed load of its alias table for the
// rest of the process.
TEST(UcoreData, ConverterThatMemoryRefusesIsNotTakenForAMissingOne)
{
    enum Outcome
    {
        HitAndTold = 1, // or absorbed
        HitAndTakenForMissing,
        OpenedWhole,
        NotOpened,
    };
    int iOutcome = HitAndTold;
    for (uint64_t ulFail = 1; iOutcome == HitAndTold; ulFail++) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        pid_t pid = forkRun([&] {
            UcoreData pd = ucoreAsc();
            pd->usCcsidIn = 273;
            pd->usCcsidOut = 1208;
            MsgsCapture msgs;
            uint16_t usFailed = 0;
            failallocArm(ulFail);
            uint32_t ulRc = vrkucoreDataOpenConverters(pd.get(), &usFailed);
            bool boHit = failallocHit();
            failallocDisarm();
            if (!boHit)
                return ulRc == 0 ? OpenedWhole : NotOpened;
            // ICU absorbs some failures (a cache that did not grow).
            bool boTold =
                ulRc == VRKUCORE_E_MEMORY &&
                msgs.text() == "VRK0666F FATAL ERROR : NO MORE MEMORY WHILE OPENING THE CONVERTERS OF A COLUMN\n";
            return ulRc == 0 || boTold ? HitAndTold : HitAndTakenForMissing;
        });
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
        ASSERT_TRUE(WIFEXITED(iStatus)) << "status 0x" << std::hex << iStatus;
        iOutcome = WEXITSTATUS(iStatus);
        EXPECT_NE(iOutcome, HitAndTakenForMissing);
    }
    EXPECT_EQ(iOutcome, OpenedWhole);
}

// A byte table that memory refuses leaves its descriptor to convert through
// ICU alone, and is no answer of the pair's: the pair's next descriptor has
// its table. The two code pages are loaded before, so that the failures fall
// on the opens and the probes; each runs in a child, whose pairs are those
// of this process so far.
TEST(UcoreData, ByteTableThatMemoryRefusesIsProbedAgainForThePairsNextDescriptor)
{
    enum Outcome
    {
        Hit = 1,
        NotHit,
        NextWithoutTable,
        NotLoaded,
    };
    int iOutcome = Hit;
    for (uint64_t ulFail = 1; iOutcome == Hit; ulFail++) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        pid_t pid = forkRun([&] {
            for (auto [usFrom, usTo] : {std::pair<uint16_t, uint16_t>{500, 1208}, {1208, 1252}}) {
                UcoreData pdLoad = ucoreAsc();
                pdLoad->usCcsidIn = usFrom;
                pdLoad->usCcsidOut = usTo;
                uint16_t usFailed = 0;
                if (vrkucoreDataOpenConverters(pdLoad.get(), &usFailed) != 0)
                    return static_cast<int>(NotLoaded);
            }
            UcoreData pd = ucoreAsc();
            pd->usCcsidIn = 500;
            pd->usCcsidOut = 1252;
            MsgsCapture msgs;
            uint16_t usFailed = 0;
            failallocArm(ulFail);
            (void)vrkucoreDataOpenConverters(pd.get(), &usFailed); // failures of the open are another test's
            bool boHit = failallocHit();
            failallocDisarm();
            UcoreData pdNext = ucoreAsc();
            pdNext->usCcsidIn = 500;
            pdNext->usCcsidOut = 1252;
            if (vrkucoreDataOpenConverters(pdNext.get(), &usFailed) != 0 || pdNext->pusByte == nullptr)
                return static_cast<int>(NextWithoutTable);
            return static_cast<int>(boHit ? Hit : NotHit);
        });
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
        ASSERT_TRUE(WIFEXITED(iStatus)) << "status 0x" << std::hex << iStatus;
        iOutcome = WEXITSTATUS(iStatus);
    }
    EXPECT_EQ(iOutcome, NotHit);
}

TEST(UcoreData, CloneHasConvertersOfItsOwnThatConvertAlike)
{
    UcoreData pd = ucoreAsc();
    ucoreConvert(pd.get(), 37, 1208);
    EXPECT_EQ(pd->sCharSize, 3);
    pd->pcTemplate = static_cast<char*>(std::malloc(4));
    std::memcpy(pd->pcTemplate, "YYMD", 4);
    pd->sTemplateLen = 4;
    UcoreData pcopy(vrkucoreDataClone(pd.get()));
    ASSERT_NE(pcopy, nullptr);
    EXPECT_NE(pcopy->pconvIn, pd->pconvIn);
    EXPECT_NE(pcopy->pconvOut, pd->pconvOut);
    EXPECT_EQ(std::string(pcopy->pcTemplate, 4), "YYMD");
    const std::string sEbcdic = ucoreBytes({0xC1, 0x4A, 0x81}); // A, cent sign, a
    EXPECT_EQ(convert(pcopy.get(), sEbcdic, 0), convert(pd.get(), sEbcdic, 0));
    EXPECT_EQ(convert(pcopy.get(), sEbcdic, 0), "A\xC2\xA2"
                                                "a");
}

TEST(UcoreData, OpeningAnUnknownCcsidFails)
{
    UcoreData pd = ucoreAsc();
    pd->usCcsidIn = 850;
    pd->usCcsidOut = 9; // no such converter
    uint16_t usFailed = 0;
    EXPECT_EQ(vrkucoreDataOpenConverters(pd.get(), &usFailed), VRKUCORE_E_OPEN);
    EXPECT_EQ(usFailed, 9);
    EXPECT_EQ(pd->pconvOut, nullptr);
    // Opened again for other CCSIDs, the earlier converters are released.
    pd->usCcsidOut = 37;
    EXPECT_EQ(vrkucoreDataOpenConverters(pd.get(), &usFailed), 0);
    EXPECT_EQ(convert(pd.get(), "a", 0), ucoreBytes({0x81}));
}

TEST(UcoreConvert, ThroughUtf16WithBothBordersBigEndian)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usFrom, usTo;
        std::string sIn;
        int32_t iCapacity;
        std::string sExpected;
        uint32_t iRc;
    };
    const Case cases[] = {
        {"empty", 850, 37, "", 10, "", 0},
        {"850 to 37", 850, 37, "Ab", 10, ucoreBytes({0xC1, 0x82}), 0},
        {"37 to 500", 37, 500, ucoreBytes({0xBA, 0xBB}), 10, ucoreBytes({0x4A, 0x5A}), 0}, // [ ]
        {"819 to 1200", 819, 1200, "\xE9", 10, ucoreBytes({0x00, 0xE9}), 0},
        {"1200 to 850", 1200, 850, ucoreBytes({0x00, 0xE9, 0x00, 0x41}), 10,
         "\x82"
         "A",
         0},
        {"1208 to 1200, supplementary", 1208, 1200, "\xF0\x9F\x98\x80", 10, ucoreBytes({0xD8, 0x3D, 0xDE, 0x00}), 0},
        {"neither converter: cut to even", 1200, 1200, "abc", 10, "ab", 0},
        // A cut keeps whole characters and is a warning.
        {"cut at the capacity", 850, 1208, "\x82\x82", 3, "\xC3\xA9", VRKUCORE_W_CUT},
        {"UTF-16 output cut", 850, 1200, "abc", 4, ucoreBytes({0, 'a', 0, 'b'}), VRKUCORE_W_CUT},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        pd->usCcsidIn = c.usFrom;
        pd->usCcsidOut = c.usTo;
        if (c.usFrom != c.usTo) {
            ASSERT_EQ(vrkucoreDataOpenConverters(pd.get(), nullptr), 0) << c.pzcWhat;
        }
        uint32_t iRc = 0;
        EXPECT_EQ(convert(pd.get(), c.sIn, c.iCapacity, &iRc), c.sExpected) << c.pzcWhat;
        EXPECT_EQ(iRc, c.iRc) << c.pzcWhat;
    }
}

// The leading run of bytes that both code pages hold alike is copied, the
// rest converted by ICU: the result is ICU's for the whole value, whatever
// the run ends on (a character of two bytes whose second looks like ASCII, a
// shift into double-byte, a substitution, the capacity).
TEST(UcoreConvert, LeadingRunCommonToBothPagesConvertsAsTheWholeValue)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usFrom, usTo;
        std::string sIn;
        int32_t iCapacity;
        std::string sExpected;
        uint32_t iRc;
        uint32_t ulSubstituted;
    };
    const Case cases[] = {
        {"ASCII alone", 1208, 819, "plain text", 0, "plain text", 0, 0},
        {"accent after the run, ASCII after it", 1208, 819, "caf\xC3\xA9 au lait", 0, "caf\xE9 au lait", 0, 0},
        {"into 850", 1208, 850, "d\xC3\xA9j\xC3\xA0 vu", 0, "d\x82j\x85 vu", 0, 0},
        {"no common byte: EBCDIC", 1208, 37, "Ab", 0, ucoreBytes({0xC1, 0x82}), 0, 0},
        {"Latin-1 to UTF-8", 819, 1208, "na\xEFve", 0, "na\xC3\xAFve", 0, 0},
        {"second byte of a Shift-JIS character", 943, 1208,
         "A\x83\x41"
         "B",
         0,
         "A\xE3\x82\xA2"
         "B",
         0, 0},
        {"shift into double-byte", 930, 1208, ucoreBytes({0xC1, 0x0E, 0x44, 0x5A, 0x0F, 0xC2}), 0,
         "A\xE2\x80\x90"
         "B",
         0, 0},
        {"substitution after the run", 1208, 819, "x \xE2\x82\xAC y", 0, "x \x1A y", 0, 1},
        {"cut inside the run", 1208, 819, "abcdef", 3, "abc", VRKUCORE_W_CUT, 0},
        {"cut after the run", 1208, 819,
         "ab\xC3\xA9\xC3\xA9"
         "cd",
         3, "ab\xE9", VRKUCORE_W_CUT, 0},
        {"run fills the capacity exactly", 1208, 819, "abc", 3, "abc", 0, 0},
        // Runs past one word are tested eight bytes at a time.
        {"accent right after a word", 1208, 819, "abcdefgh\xC3\xA9", 0, "abcdefgh\xE9", 0, 0},
        {"accent inside the second word", 1208, 819, "abcdefghijkl\xC3\xA9mnop", 0, "abcdefghijkl\xE9mnop", 0, 0},
        {"cut inside a long run", 1208, 819, "abcdefghijklmnopq", 10, "abcdefghij", VRKUCORE_W_CUT, 0},
        {"long value with no common byte", 1208, 37, "ABCDEFGHIJ", 0,
         ucoreBytes({0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1}), 0, 0},
        // Longer than the pivot's 128 characters: the two-byte characters
        // that convert whole still go by the table, the rest from the first
        // other one is ICU's.
        {"accents past the pivot's length", 1208, 819, repeated("\xC3\xA9", 70), 0, std::string(70, '\xE9'), 0, 0},
        {"substitution past the pivot's length", 1208, 819, repeated("\xC3\xA9", 64) + "\xE2\x82\xAC", 0,
         std::string(64, '\xE9') + "\x1A", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        uint32_t iRc = 0;
        EXPECT_EQ(convert(pd.get(), c.sIn, c.iCapacity, &iRc), c.sExpected);
        EXPECT_EQ(iRc, c.iRc);
        EXPECT_EQ(pd->ulSubstituted, c.ulSubstituted);
        // A copy converts alike.
        UcoreData pcopy(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pcopy, nullptr);
        EXPECT_EQ(convert(pcopy.get(), c.sIn, c.iCapacity), c.sExpected);
    }
}

// Two-byte characters from UTF-8 into a one-byte page go by the process's
// BMP table, among ASCII, three-byte characters, lone and cut sequences:
// every value, capacity and prefix converts as ICU converts it without the
// table, with the same cut, failure and count of substituted characters.
TEST(UcoreConvert, TwoByteCharactersConvertAsIcuAlone)
{
    const std::string pieces[] = {"a",    "\xC3\xA9", "\xC5\x91", "\xE6\x97\xA5", "\x80",
                                  "\xC3", "\xC0\x80", "\xDF\xBF", "\x1A"};
    std::vector<std::string> values;
    for (const std::string& a : pieces)
        for (const std::string& b : pieces)
            for (const std::string& c : pieces)
                values.push_back(a + b + c);
    for (uint16_t usTo : {819, 850, 37}) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), 1208, usTo);
        ASSERT_NE(pd->pusBmp, nullptr);
        UcoreData pdIcu(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pdIcu, nullptr);
        pdIcu->pusBmp = nullptr;
        for (const std::string& v : values)
            for (int32_t iCapacity = 1; iCapacity <= 10; iCapacity++)
                for (bool boPrefix : {false, true}) {
                    SCOPED_TRACE(std::to_string(usTo) + " " + hexOf(v) + " capacity " + std::to_string(iCapacity) +
                                 (boPrefix ? " prefix" : ""));
                    uint32_t iRc = 0, iRcIcu = 0;
                    EXPECT_EQ(convert(pd.get(), v, iCapacity, &iRc, boPrefix),
                              convert(pdIcu.get(), v, iCapacity, &iRcIcu, boPrefix));
                    EXPECT_EQ(iRc, iRcIcu);
                    EXPECT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted);
                }
    }
    // Only UTF-8 into a page of one byte a character has the table.
    for (auto [usFrom, usTo] : {std::pair<uint16_t, uint16_t>{819, 1208}, {1208, 943}, {850, 819}}) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), usFrom, usTo);
        EXPECT_EQ(pd->pusBmp, nullptr) << usFrom << " " << usTo;
    }
}

// From UTF-8 into a page of one byte a character, every character of the
// BMP goes by the process's table, substituted ones too: alone, between
// ASCII, after a character only ICU takes, cut by the capacity and as a
// prefix cut inside it, each converts as ICU alone converts it, with the same
// result and the same count of substituted characters.
TEST(UcoreConvert, BmpTableConvertsAsIcuAlone)
{
    auto utf8 = [](uint32_t u) {
        std::string s;
        if (u < 0x80)
            s += static_cast<char>(u);
        else if (u < 0x800) {
            s += static_cast<char>(0xC0 | u >> 6);
            s += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | u >> 12);
            s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (u & 0x3F));
        }
        return s;
    };
    const std::string sFourByte = "\xF0\x9F\x98\x80";
    for (uint16_t usTo : {819, 37, 1252, 850}) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), 1208, usTo);
        ASSERT_NE(pd->pusBmp, nullptr) << usTo;
        UcoreData pdIcu(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pdIcu, nullptr);
        EXPECT_EQ(pdIcu->pusBmp, pd->pusBmp) << "copies share the table";
        pdIcu->pusBmp = nullptr;
        std::free(pdIcu->pusByte);
        pdIcu->pusByte = nullptr;
        pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
        auto same = [&](const std::string& v, int32_t iCapacity, bool boPrefix) {
            uint32_t iRc = 0, iRcIcu = 0;
            ASSERT_EQ(hexOf(convert(pd.get(), v, iCapacity, &iRc, boPrefix)),
                      hexOf(convert(pdIcu.get(), v, iCapacity, &iRcIcu, boPrefix)))
                << usTo << " " << hexOf(v) << " capacity " << iCapacity << (boPrefix ? " prefix" : "");
            ASSERT_EQ(iRc, iRcIcu) << usTo << " " << hexOf(v);
            ASSERT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted) << usTo << " " << hexOf(v) << " " << iCapacity;
        };
        for (uint32_t u = 0; u < 0x10000; u++) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const std::string c = utf8(u);
            same(c, 0, false);
            same("a" + c + "b", 0, false);
            same(sFourByte + c, 0, false);
            same(c + c + "z", 2, false);
            same(c + "z", 1, false);
        }
        // Sequences that are no character, and cut ones, stay ICU's.
        const std::string pieces[] = {"\xE2\x82\xAC", "\xE2\x82", "\xE0\x80\xAF", "\xED\xA0\x80", "\xEF\xBF\xBF",
                                      "\xEF\xBB\xBF", "\xC0\xAF", "\x80",         sFourByte,      "y"};
        for (const std::string& a : pieces)
            for (const std::string& b : pieces)
                for (int32_t iCapacity : {0, 1, 2, 3, 5})
                    for (bool boPrefix : {false, true})
                        same(a + b, iCapacity, boPrefix);
        EXPECT_GT(pdIcu->ulSubstituted, 60000u) << usTo;
    }
    // Nor a source other than UTF-8, nor a target of several bytes.
    for (auto [usFrom, usTo] : {std::pair<uint16_t, uint16_t>{819, 37}, {1208, 943}, {1208, 1200}, {850, 819}}) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), usFrom, usTo);
        EXPECT_EQ(pd->pusBmp, nullptr) << usFrom << ">" << usTo;
    }
}

// An ASCII value that converts to itself is copied without ICU: at every
// length around the word, every capacity (a cut too) and with a character
// outside ASCII anywhere, it converts as ICU alone converts it.
TEST(UcoreConvert, AsciiCopyConvertsAsIcuAlone)
{
    // Code page 850 moves three control characters, EBCDIC every byte: both
    // go the long way.
    struct Pair
    {
        uint16_t usFrom, usTo;
        bool boSame;
    };
    const Pair pairs[] = {{1208, 819, true}, {819, 1208, true}, {1208, 850, false}, {1208, 37, false}};
    for (auto [usFrom, usTo, boSame] : pairs) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), usFrom, usTo);
        EXPECT_EQ(vrkucoreAsciiSame(pd.get()), boSame) << usFrom << " " << usTo;
        // Without its table of common bytes the copy converts through ICU alone.
        UcoreData pdIcu(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pdIcu, nullptr);
        pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
        pdIcu->pusBmp = nullptr;
        const std::string sHigh = usFrom == 1208 ? "\xC3\xA9" : "\xE9";
        std::vector<std::string> values;
        for (size_t n = 1; n <= 20; n++) {
            std::string v;
            for (size_t i = 0; i < n; i++)
                v += "ab\"\t\x7F yz012"[i % 12];
            values.push_back(v);
            values.push_back(sHigh + v);
            values.push_back(v + sHigh);
            values.push_back(v.substr(0, n / 2) + sHigh + v.substr(n / 2));
        }
        for (const std::string& v : values)
            for (int32_t iCapacity = 0; iCapacity <= 24; iCapacity++) {
                SCOPED_TRACE(std::to_string(usFrom) + ">" + std::to_string(usTo) + " " + hexOf(v) + " capacity " +
                             std::to_string(iCapacity));
                uint32_t iRc = 0, iRcIcu = 0;
                EXPECT_EQ(convert(pd.get(), v, iCapacity, &iRc), convert(pdIcu.get(), v, iCapacity, &iRcIcu));
                EXPECT_EQ(iRc, iRcIcu);
                EXPECT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted);
            }
    }
}

// One-byte sources (and UTF-8's ASCII) into a page of one byte a character
// go by a table of what each byte becomes alone: every byte, in every
// neighbourhood, at every capacity and as a prefix, converts as ICU alone
// converts it, with the same cut, failure and count of substituted
// characters. Only those pairs have the table.
TEST(UcoreConvert, ByteTableConvertsAsIcuAlone)
{
    struct Pair
    {
        uint16_t usFrom, usTo;
    };
    const Pair pairs[] = {{1208, 37}, {1208, 850}, {819, 37},  {37, 819}, {37, 850},
                          {37, 1252}, {850, 37},   {1252, 37}, {850, 819}};
    uint32_t ulTotal = 0;
    for (auto [usFrom, usTo] : pairs) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), usFrom, usTo);
        ASSERT_NE(pd->pusByte, nullptr) << usFrom << ">" << usTo;
        UcoreData pdIcu(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pdIcu, nullptr);
        std::free(pdIcu->pusByte);
        pdIcu->pusByte = nullptr;
        pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
        pdIcu->pusBmp = nullptr;
        // Each byte alone, between ASCII letters and after a character that
        // only ICU takes (for UTF-8 a three-byte one, else a byte without
        // equivalent found in the table).
        std::string sIcuOnly = usFrom == 1208 ? "\xE2\x82\xAC" : "";
        for (int b = 0; b < 256 && sIcuOnly.empty(); b++)
            if (pd->pusByte[b] > 0xFF)
                sIcuOnly = std::string(1, static_cast<char>(b));
        std::vector<std::string> values;
        for (int b = 0; b < 256; b++) {
            std::string sByte(1, static_cast<char>(b));
            values.push_back(sByte);
            values.push_back("Ab" + sByte + "yZ");
            values.push_back(sIcuOnly + sByte + "q");
            values.push_back(sByte + sIcuOnly + sByte);
        }
        for (const std::string& v : values)
            for (int32_t iCapacity : {0, 1, 2, 3, 4, 5, 8})
                for (bool boPrefix : {false, true}) {
                    SCOPED_TRACE(std::to_string(usFrom) + ">" + std::to_string(usTo) + " " + hexOf(v) + " capacity " +
                                 std::to_string(iCapacity) + (boPrefix ? " prefix" : ""));
                    uint32_t iRc = 0, iRcIcu = 0;
                    EXPECT_EQ(hexOf(convert(pd.get(), v, iCapacity, &iRc, boPrefix)),
                              hexOf(convert(pdIcu.get(), v, iCapacity, &iRcIcu, boPrefix)));
                    EXPECT_EQ(iRc, iRcIcu);
                    EXPECT_EQ(pd->ulSubstituted, pdIcu->ulSubstituted);
                }
        ulTotal += pdIcu->ulSubstituted;
    }
    // Some pairs lack characters of the other: the counts compared were not
    // all zero.
    EXPECT_GT(ulTotal, 0u);
    // Multi-byte targets and sources, and UTF-8 whose ASCII converts to
    // itself, have none.
    for (auto [usFrom, usTo] : {Pair{1208, 819}, Pair{37, 1208}, Pair{943, 37}, Pair{1208, 943}, Pair{819, 1208}}) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), usFrom, usTo);
        EXPECT_EQ(pd->pusByte, nullptr) << usFrom << ">" << usTo;
    }
}

// What each byte of a pair becomes alone is found once a process and kept for
// the pair. Pairs that share a source or a target, opened in turn, again in
// the other order and by a descriptor that had another pair before, each keep
// tables of their own: every byte the tables name converts so through ICU
// alone, and every byte ICU alone converts to itself or to one byte without a
// substitution is named.
TEST(UcoreConvert, EachPairKeepsTheByteTablesOfItsOwnConverters)
{
    // UTF-8 whose ASCII is the target's, and a target of several bytes, have
    // no byte table.
    struct Pair
    {
        uint16_t usFrom, usTo;
        bool boByte;
    };
    const Pair pairs[] = {{1208, 37, true},  {819, 37, true},  {37, 819, true},    {37, 850, true},  {850, 37, true},
                          {1208, 850, true}, {850, 819, true}, {1208, 819, false}, {37, 1208, false}};
    auto check = [](vrkucoreData* pd, Pair pair) {
        SCOPED_TRACE(std::to_string(pair.usFrom) + ">" + std::to_string(pair.usTo));
        UcoreData pdIcu(vrkucoreDataClone(pd));
        ASSERT_NE(pdIcu, nullptr);
        std::free(pdIcu->pusByte);
        pdIcu->pusByte = nullptr;
        pdIcu->aullSame[0] = pdIcu->aullSame[1] = 0;
        pdIcu->pusBmp = nullptr;
        ASSERT_EQ(pd->pusByte != nullptr, pair.boByte);
        int iBytes = pair.usFrom == 1208 ? 0x80 : 0x100;
        for (int b = 0; b < iBytes; b++) {
            uint32_t ulSubstituted = pdIcu->ulSubstituted;
            uint32_t iRc = 0;
            std::string sOut = convert(pdIcu.get(), std::string(1, static_cast<char>(b)), 0, &iRc);
            bool boOne = iRc == 0 && sOut.size() == 1 && pdIcu->ulSubstituted == ulSubstituted;
            bool boSame = b < 0x80 && (pd->aullSame[b >> 6] >> (b & 63) & 1) != 0;
            EXPECT_EQ(boSame, b < 0x80 && boOne && static_cast<unsigned char>(sOut[0]) == b) << "byte " << b;
            if (pd->pusByte == nullptr)
                continue;
            EXPECT_EQ(pd->pusByte[b], boOne ? static_cast<unsigned char>(sOut[0]) : 0xFFFF) << "byte " << b;
        }
    };
    std::vector<UcoreData> vpd;
    for (Pair pair : pairs) {
        vpd.push_back(ucoreAsc());
        ucoreConvert(vpd.back().get(), pair.usFrom, pair.usTo);
    }
    UcoreData pdReopened = ucoreAsc();
    for (size_t i = std::size(pairs); i-- > 0;) {
        ucoreConvert(pdReopened.get(), pairs[i].usFrom, pairs[i].usTo);
        check(pdReopened.get(), pairs[i]);
        check(vpd[i].get(), pairs[i]);
    }
}

TEST(UcoreConvert, WorkBufferTooSmallIsReported)
{
    UcoreData pd = ucoreAsc();
    ucoreConvert(pd.get(), 850, 37);
    EXPECT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4), 0); // two UTF-16 units
    uint32_t iRc = 0;
    EXPECT_EQ(convert(pd.get(), "abcd", 10, &iRc), ucoreBytes({0x81, 0x82}));
    EXPECT_EQ(iRc, VRKUCORE_E_CONVERT);
}

// A value that a format cannot write whole is said once per descriptor copy
// in every format, with the output code page and the reason, and every row
// still gets its code: a run never ends with a converter's bare code.
TEST(UcoreReport, EveryFormatSaysOnceThatAValueWasNotWrittenWhole)
{
    struct Case
    {
        const char* pzcFormat;
        const oconvertTabLine* ptab;
        uint16_t usIn, usOut;
        uint32_t ulLength;
        std::vector<uint8_t> data;
        uint32_t iRc;
        const char* pzcMessage;
    };
    // Four characters through a work buffer of two UTF-16 units: ICU refuses
    // the value. The binary format converts nothing: its failure is a value
    // placed past its row.
    const std::vector<uint8_t> abcd = {'a', 'b', 'c', 'd'};
    const std::vector<uint8_t> varPastRow = {0, 200, 0, 3, 0, 'a', 'b', 'c'};
    const char* const pzcConvert = "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID 37 (REASON CODE 6)\n";
    const Case cases[] = {
        {"ASC", aconvertTabLineAsc, 0x0007, 0xC207, 4, abcd, VRKUCORE_E_CONVERT, pzcConvert},
        {"DEL", aconvertTabLineDel, 0x0007, 0xB207, 4, abcd, VRKUCORE_E_CONVERT, pzcConvert},
        {"DSNTIAUL", aconvertTabLineTia, 0x0007, 0xE207, 4, abcd, VRKUCORE_E_CONVERT, pzcConvert},
        {"IXF", aconvertTabLineIxf, 0x0008, 0x8008, 3, varPastRow, VRKUCORE_E_VALUE,
         "VRKU388E ERROR WHILE CONVERTING DATA INTO CCSID 37 (REASON CODE 5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFormat);
        oconvertFunction pfunc = nullptr;
        for (const oconvertTabLine* p = c.ptab; p->pfuncConvert != nullptr && pfunc == nullptr; p++)
            if (p->usTypeIn == c.usIn && p->usTypeOut == c.usOut)
                pfunc = p->pfuncConvert;
        UcoreData pd = ucoreAsc();
        if (c.iRc == VRKUCORE_E_CONVERT) {
            ucoreConvert(pd.get(), 850, 37);
            ASSERT_EQ(vrkucoreDataSetWorkBuffer(pd.get(), 4), 0);
        } else {
            pd->usCcsidOut = 37;
        }
        MsgsCapture msgs;
        for (int iRow = 0; iRow < 2; iRow++)
            EXPECT_EQ(ucoreRunFunction(pfunc, c.usIn, c.usOut, c.ulLength, c.data, pd.get()).iRc, c.iRc) << iRow;
        EXPECT_EQ(msgs.text(), c.pzcMessage);
    }
}

TEST(UcoreConvert, DelimitersDoubled)
{
    struct Case
    {
        uint16_t usTo;
        char cDelim;
        std::string sIn; // in 850
        std::string sExpected;
        int32_t iDoubled;
    };
    const Case cases[] = {
        {37, '\x7F', "abc", ucoreBytes({0x81, 0x82, 0x83}), 0},
        {37, '\x7F', "a\"b", ucoreBytes({0x81, 0x7F, 0x7F, 0x82}), 1},
        {37, '\x7F', "\"\"", ucoreBytes({0x7F, 0x7F, 0x7F, 0x7F}), 2},
        {1200, '"', "a\"", ucoreBytes({0, 'a', 0, '"', 0, '"'}), 0},
    };
    for (const Case& c : cases) {
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), 850, c.usTo);
        pd->cDelim = c.cDelim;
        char ac[32];
        int32_t iDoubled = -1;
        int32_t n = vrkucoreConvertDD(pd.get(), static_cast<int32_t>(c.sIn.size()), c.sIn.data(), 16, ac, &iDoubled);
        EXPECT_EQ(std::string(ac, static_cast<size_t>(n)), c.sExpected);
        EXPECT_EQ(iDoubled, c.iDoubled);
    }
}

TEST(UcoreRoutines, SeparatorDelimiterUnpackCopies)
{
    UcoreData pd = ucoreAsc();
    ucoreSetText(&pd->charSep, ";");
    pd->cDelim = '"';
    unsigned char ac[4] = {};
    EXPECT_EQ(vrkucorePrintSep1C(pd.get(), ac), ac);
    EXPECT_EQ(vrkucorePrintDelim1C(pd.get(), ac), ac);
    pd->ulCoreFlags = VRKUCORE_F_SEP | VRKUCORE_F_DELIM;
    EXPECT_EQ(vrkucorePrintDelim1C(pd.get(), vrkucorePrintSep1C(pd.get(), ac)), ac + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ac), 2), ";\"");
    // A text in varchar form is written from behind its length.
    ocharDelete(&pd->charSep);
    const char acVarchar[] = {0, 1, '|'};
    ASSERT_EQ(ocharInitFromVarchar(&pd->charSep, acVarchar, 850, 0), 0);
    EXPECT_EQ(vrkucorePrintSep1C(pd.get(), ac), ac + 1);
    EXPECT_EQ(ac[0], '|');

    EXPECT_EQ(vrkucoreConvertUNPACK(0x12), 0x3132);
    EXPECT_EQ(vrkucoreConvertUNPACK(0x9A), 0x393A);

    const unsigned char acIn[4] = {1, 2, 3, 4};
    unsigned char acOut[4];
    vrkucoreCopyLE(acOut, acIn, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(acOut), 4), ucoreBytes({4, 3, 2, 1}));
    vrkucoreCopyBE(acOut, acIn, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(acOut), 4), ucoreBytes({1, 2, 3, 4}));
    // Every width reversed whole, the words' swaps and the byte loop alike,
    // and nothing written past it.
    const unsigned char acLong[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int32_t n = 0; n <= 10; n++) {
        unsigned char acRev[11];
        std::memset(acRev, 0xEE, sizeof acRev);
        vrkucoreCopyLE(acRev, acLong, n);
        for (int32_t i = 0; i < n; i++)
            EXPECT_EQ(acRev[i], acLong[n - 1 - i]) << n << " bytes, byte " << i;
        EXPECT_EQ(acRev[n], 0xEE) << n << " bytes";
    }
}

// The scan behind the copies of plain values finds a high byte or a
// delimiter wherever it lies, in values of every length around the word and
// the short reads, and reads nothing past the value (the buffer is exact).
TEST(UcoreRoutines, NoneOfFindsEveryHighByteAndDelimiter)
{
    const unsigned char ucDelim = '"';
    for (size_t n = 0; n <= 40; n++) {
        std::vector<unsigned char> v(n, 'a');
        for (size_t i = 0; i < n; i++)
            v[i] = static_cast<unsigned char>('a' + i % 26);
        SCOPED_TRACE("length " + std::to_string(n));
        EXPECT_TRUE((vrkucoreNoneOf<true, true>(v.data(), n, ucDelim)));
        for (size_t p = 0; p < n; p++)
            for (unsigned char c : {0x80, 0xC3, 0xFF, 0x22, 0x00}) {
                SCOPED_TRACE("byte " + std::to_string(c) + " at " + std::to_string(p));
                std::vector<unsigned char> w = v;
                w[p] = c;
                bool boHigh = c >= 0x80, boDelim = c == ucDelim;
                EXPECT_EQ((vrkucoreNoneOf<true, false>(w.data(), n, ucDelim)), !boHigh);
                EXPECT_EQ((vrkucoreNoneOf<false, true>(w.data(), n, ucDelim)), !boDelim);
                EXPECT_EQ((vrkucoreNoneOf<true, true>(w.data(), n, ucDelim)), !boHigh && !boDelim);
            }
    }
}

TEST(UcoreRoutines, FillShortSetsExactlyItsBytes)
{
    for (size_t n = 0; n <= 40; n++) {
        std::vector<unsigned char> v(n + 16, 0x55);
        vrkucoreFillShort(v.data() + 8, ' ', n);
        for (size_t i = 0; i < v.size(); i++)
            EXPECT_EQ(v[i], i >= 8 && i < 8 + n ? ' ' : 0x55) << "length " << n << " byte " << i;
    }
}

TEST(UcoreRoutines, CopyNoneOfCopiesExactlyWhatNoneOfAccepts)
{
    // Every length across the word sizes, clean and with one high byte or one
    // delimiter at each place: the answer is vrkucoreNoneOf's, a clean value
    // is copied whole, and nothing outside its n bytes is written.
    for (size_t n = 0; n <= 40; n++)
        for (size_t iAt = 0; iAt <= n; iAt++)
            for (unsigned char ucHit : {uint8_t{0xC3}, uint8_t{'"'}}) {
                SCOPED_TRACE("length " + std::to_string(n) + " hit " + std::to_string(iAt) + " " +
                             std::to_string(ucHit));
                std::vector<unsigned char> in(n);
                for (size_t i = 0; i < n; i++)
                    in[i] = static_cast<unsigned char>('a' + i % 26);
                if (iAt < n)
                    in[iAt] = ucHit;
                std::vector<unsigned char> out(n + 16, 0x55);
                auto check = [&](bool boCopied, bool boNone) {
                    EXPECT_EQ(boCopied, boNone);
                    for (size_t i = 0; i < 8; i++) {
                        EXPECT_EQ(out[i], 0x55);
                        EXPECT_EQ(out[8 + n + i], 0x55);
                    }
                    if (boCopied) {
                        EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin() + 8));
                    }
                    std::fill(out.begin(), out.end(), 0x55);
                };
                // The copy takes the delimiter in every byte of a word.
                const uint64_t ullQuotes = uint64_t{0x0101010101010101} * '"';
                check(vrkucoreCopyNoneOf<true, true>(out.data() + 8, in.data(), n, ullQuotes),
                      vrkucoreNoneOf<true, true>(in.data(), n, '"'));
                check(vrkucoreCopyNoneOf<true, false>(out.data() + 8, in.data(), n, 0),
                      vrkucoreNoneOf<true, false>(in.data(), n, 0));
                check(vrkucoreCopyNoneOf<false, true>(out.data() + 8, in.data(), n, ullQuotes),
                      vrkucoreNoneOf<false, true>(in.data(), n, '"'));
            }
}

TEST(UcoreRoutines, IntegerTextAsToCharsAtEveryDigitCount)
{
    std::vector<int64_t> values = {
        0,         INT64_MAX, INT64_MIN, INT64_MIN + 1, 1000000000000000000, -1000000000000000001,
        INT32_MAX, INT32_MIN, INT16_MAX, INT16_MIN};
    // Both sides of every power of ten, where the digit count and the 8-digit
    // groups change.
    for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
        for (int64_t v : {p - 1, p, p + 1, 10 * p - 1})
            values.insert(values.end(), {v, -v});
    // Every group of four digits, in both halves of an 8-digit group and in
    // the groups of a 64-bit value.
    for (int64_t k = 0; k < 10000; k++)
        values.insert(values.end(), {k * 10001, k * 100010001000100 + 7, -k * 10000});
    for (int64_t v : values) {
        SCOPED_TRACE(v);
        char acExpected[24];
        auto res = std::to_chars(acExpected, acExpected + sizeof acExpected, v);
        std::string sExpected(acExpected, res.ptr);
        unsigned char ac[24];
        std::memset(ac, 0x55, sizeof ac);
        unsigned char* pcEnd = vrkucoreIntText(ac, v);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(ac), static_cast<size_t>(pcEnd - ac)), sExpected);
        // Nothing past the end is touched.
        ASSERT_EQ(*pcEnd, 0x55);
        // The EBCDIC text is the ASCII one rewritten.
        vrkucoreEbcdicText(reinterpret_cast<unsigned char*>(sExpected.data()), static_cast<int32_t>(sExpected.size()));
        pcEnd = vrkucoreIntTextOf<VRKUCORE_EBCDIC_ZERO, VRKUCORE_EBCDIC_MINUS, 8>(ac, v);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(ac), static_cast<size_t>(pcEnd - ac)), sExpected);
        ASSERT_EQ(*pcEnd, 0x55);
        // The record converters' SMALLINT and INTEGER forms, in 32-bit
        // words, in both alphabets.
        std::string sAscii(acExpected, res.ptr);
        auto expectText = [&](unsigned char* pcTextEnd, const std::string& sText) {
            ASSERT_EQ(std::string(reinterpret_cast<char*>(ac), static_cast<size_t>(pcTextEnd - ac)), sText);
            ASSERT_EQ(*pcTextEnd, 0x55);
        };
        if (v >= INT32_MIN && v <= INT32_MAX) {
            expectText(vrkucoreIntTextOf<'0', '-', 4>(ac, v), sAscii);
            expectText(vrkucoreIntTextOf<VRKUCORE_EBCDIC_ZERO, VRKUCORE_EBCDIC_MINUS, 4>(ac, v), sExpected);
        }
        if (v >= INT16_MIN && v <= INT16_MAX) {
            expectText(vrkucoreIntTextOf<'0', '-', 2>(ac, v), sAscii);
            expectText(vrkucoreIntTextOf<VRKUCORE_EBCDIC_ZERO, VRKUCORE_EBCDIC_MINUS, 2>(ac, v), sExpected);
        }
    }
}

TEST(UcoreRoutines, PackedDigitsAtEveryPrecisionAndScale)
{
    // Every nibble differs from its neighbours, so a digit taken from the
    // wrong place shows.
    for (int p = 1; p <= 31; p++)
        for (int s = 0; s <= p; s++) {
            SCOPED_TRACE(std::to_string(p) + "," + std::to_string(s));
            int nb = p / 2 + 1;
            unsigned char acPacked[16];
            std::string sDigits;
            for (int n = 0; n < 2 * nb - 1; n++) {
                int d = (n * 7 + p) % 10;
                unsigned char& b = acPacked[n / 2];
                b = n % 2 == 0 ? static_cast<unsigned char>(d << 4) : static_cast<unsigned char>(b | d);
                // An even precision's first nibble is padding.
                if (p % 2 == 1 || n > 0)
                    sDigits += static_cast<char>('0' + d);
            }
            acPacked[nb - 1] |= 0x0D;
            std::string sExpected =
                sDigits.substr(0, static_cast<size_t>(p - s)) + "," + sDigits.substr(static_cast<size_t>(p - s));
            unsigned char ac[48];
            std::memset(ac, 0x55, sizeof ac);
            unsigned char* pcEnd = vrkucorePackedDigits(acPacked, p, s, ',', ac + 1);
            EXPECT_EQ(pcEnd, ac + 1 + p + 1);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(ac + 1), static_cast<size_t>(p + 1)), sExpected);
            // Nothing outside the text is touched.
            EXPECT_EQ(ac[0], 0x55);
            EXPECT_EQ(ac[p + 2], 0x55);
        }
}

TEST(UcoreRoutines, DayOfTheYear)
{
    struct Case
    {
        uint32_t ulPacked;
        const char* pzcIso;
        int32_t iDay;
    };
    const Case cases[] = {
        {0x20010101, "2001-01-01", 1},   {0x20010301, "2001-03-01", 60},  {0x20000301, "2000-03-01", 61},
        {0x20001231, "2000-12-31", 366}, {0x19001231, "1900-12-31", 365}, {0x20240229, "2024-02-29", 60},
        {0x20011301, "2001-13-01", 0},   {0x20010001, "2001-00-01", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vrkucoreGetQuantieme(c.ulPacked), c.iDay) << c.pzcIso;
        EXPECT_EQ(vrkucoreGetQuantiemeDB2(c.pzcIso), c.iDay) << c.pzcIso;
    }
}

TEST(UcoreModule, InitOnceDestroyWithoutInitAndConstantColumns)
{
    vrkucoreDestroyModule();
    vrkucoreDestroyModule();
    EXPECT_EQ(vrkucoreInitModule(), 0u);
    EXPECT_EQ(vrkucoreInitModule(), 0u);

    // A constant longer than the room left in the row is cut at its end, and
    // said so: never written past the row.
    struct Case
    {
        std::string sConstant;
        size_t ulRoom;
        std::string sWritten;
        uint32_t ulRc;
    };
    const Case cases[] = {{"\r\n", 8, "\r\n", 0}, {"", 8, "", 0}, {"ABCDEFGHIJ", 8, "ABCDEFGH", VRKUCORE_E_VALUE}};
    for (const Case& c : cases) {
        orowColDef defIn{};
        defIn.ulType = 0x0030;
        defIn.ulLength = static_cast<uint32_t>(c.sConstant.size());
        defIn.pValueDefault = const_cast<char*>(c.sConstant.data());
        orowColDef defOut{};
        defOut.ulType = 0xC030;
        uint32_t iRc = ~0u;
        oconvert* pconvert = oconvertCreate(orowCreateFromDef(&defIn, 1), orowCreateFromDef(&defOut, 1), 3, &iRc);
        ASSERT_NE(pconvert, nullptr);
        unsigned char acIn[8] = {}, acOut[16];
        std::memset(acOut, 0xEE, sizeof acOut);
        EXPECT_EQ(orowSetBuffer(oconvertGetRowIn(pconvert), acIn, sizeof acIn, 0), 0);
        EXPECT_EQ(orowSetBuffer(oconvertGetRowOut(pconvert), acOut, c.ulRoom, 0), 0);
        EXPECT_EQ(oconvertConvert(pconvert), c.ulRc) << c.sConstant;
        orow* prowOut = oconvertGetRowOut(pconvert);
        EXPECT_EQ(prowOut->pcCurrent - acOut, static_cast<ptrdiff_t>(c.sWritten.size()));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(acOut), c.sWritten.size()), c.sWritten);
        EXPECT_EQ(acOut[c.ulRoom], 0xEE);
        EXPECT_EQ(prowOut->iCurrentColumn, 1);
        EXPECT_EQ(oconvertGetRowIn(pconvert)->iCurrentColumn, 1);
        oconvertDestroy(pconvert);
    }
    vrkucoreDestroyModule();
}

// A character the output code page lacks is still substituted, and counted:
// each copy of a descriptor counts its own, a cut's trials count nothing,
// and the report names the column and the count once, then starts over.
TEST(UcoreConvert, SubstitutionsAreCountedAndReportedPerColumn)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usFrom, usTo;
        std::string sIn;
        int32_t iCapacity;
        std::string sExpected;
        uint32_t ulCount;
    };
    const Case cases[] = {
        {"euro sign into Latin-1", 1208, 819, "euro \xE2\x82\xAC", 0, "euro \x1A", 1},
        {"two into EBCDIC 37", 1208, 37, "\xE2\x82\xAC\xE2\x82\xAC", 0, ucoreBytes({0x3F, 0x3F}), 2},
        {"every character has its equivalent", 1208, 850, "caf\xC3\xA9", 0, "caf\x82", 0},
        {"UTF-8 output holds everything", 1200, 1208, ucoreBytes({0x20, 0xAC}), 0, "\xE2\x82\xAC", 0},
        {"a cut counts only what it keeps", 1208, 819, "ab\xE2\x82\xAC\xE2\x82\xAC", 3, "ab\x1A", 1},
        // A fallback mapping is no equivalent: ICU's 850 would make a bullet X'07'.
        {"a bullet into 850", 1208, 850, "\xE2\x80\xA2 x", 0, "\x7F x", 1},
        {"a zero-width joiner is substituted, not dropped", 1208, 819,
         "a\xE2\x80\x8D"
         "b",
         0,
         "a\x1A"
         "b",
         1},
        {"a zero-width joiner into EBCDIC 37", 1208, 37, "\xE2\x80\x8D", 0, ucoreBytes({0x3F}), 1},
        // The double-byte page's blank stands for a blank; a character it
        // lacks is still its substitute.
        {"blanks into 16684", 1200, 16684, ucoreBytes({0x4E, 0x00, 0x00, 0x20, 0x00, 0x20}), 0,
         ucoreBytes({0x45, 0x41, 0x40, 0x40, 0x40, 0x40}), 0},
        {"a letter into 16684", 1200, 16684, ucoreBytes({0x00, 0x61, 0x00, 0x20}), 0,
         ucoreBytes({0xFE, 0xFE, 0x40, 0x40}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        UcoreData pd = ucoreAsc();
        ucoreConvert(pd.get(), c.usFrom, c.usTo);
        pd->pcolOut = vrkcolCreate(ucoreText("QTY"), 3, nullptr, 0);
        pd->boOwnsColOut = 1;
        uint32_t iRc = 0;
        EXPECT_EQ(convert(pd.get(), c.sIn, c.iCapacity, &iRc), c.sExpected);
        EXPECT_EQ(pd->ulSubstituted, c.ulCount);
        UcoreData pcopy(vrkucoreDataClone(pd.get()));
        ASSERT_NE(pcopy, nullptr);
        EXPECT_EQ(pcopy->ulSubstituted, 0u);
        (void)convert(pcopy.get(), c.sIn, c.iCapacity);
        EXPECT_EQ(pcopy->ulSubstituted, c.ulCount) << "the copy counts into its own count";
        EXPECT_EQ(pd->ulSubstituted, c.ulCount) << "and not into the source's";
        MsgsCapture msgs;
        uint32_t iReport = vrkucoreReportSubstituted(pd.get());
        if (c.ulCount == 0) {
            EXPECT_EQ(iReport, 0);
            EXPECT_EQ(msgs.text(), "");
            continue;
        }
        EXPECT_EQ(iReport, VRKUCORE_W_SUBSTITUTED);
        EXPECT_EQ(orcLevel(static_cast<uint32_t>(iReport)), 4);
        EXPECT_NE(msgs.text().find("VRKU427W " + std::to_string(c.ulCount) + " CHARACTERS OF COLUMN QTY"),
                  std::string::npos)
            << msgs.text();
        EXPECT_EQ(vrkucoreReportSubstituted(pd.get()), 0) << "reported once";
    }
}

// DOUBLE and REAL text: the fewest digits that read back as the value, in
// the general (%G) or the scientific form.
TEST(UcoreFloatText, FewestDigitsThatReadBackAsTheValue)
{
    struct Case
    {
        double d;
        bool boReal, boGeneral;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {DBL_MAX, false, true, "1.7976931348623157E+308"},
        {-DBL_MAX, false, false, "-1.7976931348623157E+308"},
        {DBL_MIN, false, true, "2.2250738585072014E-308"},
        {-DBL_MIN, false, false, "-2.2250738585072014E-308"},
        {5e-324, false, true, "5E-324"},
        {FLT_MAX, true, true, "3.4028235E+38"},
        {FLT_MAX, true, false, "3.4028235E+38"},
        {FLT_MIN, true, true, "1.1754944E-38"},
        {-1.17549435e-38f, true, true, "-1.1754944E-38"},
        {1e-45f, true, true, "1E-45"},
        {16777216.0, true, true, "1.6777216E+07"},
        {16777216.0, false, true, "16777216"},
        {16777216.0, true, false, "1.6777216E+07"},
        {999999.5f, true, true, "999999.5"},
        {3.141592653589793, false, true, "3.141592653589793"},
        {3.141592653589793, false, false, "3.141592653589793E+00"},
        {static_cast<double>(3.14159274f), true, true, "3.1415927"},
        {0.1f, true, true, "0.1"},
        {0.1, false, true, "0.1"},
        {1.5, false, true, "1.5"},
        {2.0 / 3.0, false, true, "0.6666666666666666"},
        {2.0 / 3.0, false, false, "6.666666666666666E-01"},
        {1e15, false, true, "1E+15"},
        {123456789012345.0, false, true, "123456789012345"},
        {0.0001, false, true, "0.0001"},
        {-0.00012345678901234567, false, true, "-0.00012345678901234567"},
        {1e-5, false, true, "1E-05"},
        {1000.0, false, true, "1000"},
        {800.5, false, true, "800.5"},
        {0.0, false, true, "0"},
        {0.0, false, false, "0E+00"},
        {-0.0, false, true, "-0"},
        {-1e-5, true, true, "-1E-05"},
        {INFINITY, false, true, "INF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpected);
        char ac[32];
        int32_t n = vrkucoreFloatText(c.d, c.boReal, c.boGeneral, ac);
        EXPECT_EQ(std::string(ac, static_cast<size_t>(n)), c.pzcExpected);
    }
}

// Random values of both types, of every exponent, the subnormals, the limits
// and both zeros, in both forms, read back with strtod and strtof as the
// same bits, in at most 24 characters.
TEST(UcoreFloatText, RandomValuesReadBackAsTheSameBits)
{
    std::mt19937_64 gen(20261219);
    std::vector<double> vDouble = {0.0,
                                   -0.0,
                                   DBL_MAX,
                                   -DBL_MAX,
                                   DBL_MIN,
                                   -DBL_MIN,
                                   5e-324,
                                   -5e-324,
                                   std::nextafter(DBL_MIN, 0.0),
                                   1.0,
                                   std::nextafter(1.0, 2.0)};
    std::vector<float> vFloat = {
        0.0f,        -0.0f,      FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, 1e-45f, -1e-45f, std::nextafter(FLT_MIN, 0.0f),
        16777216.0f, 16777217.0f};
    while (vDouble.size() < 50000) {
        uint64_t ull = gen();
        // One in four a subnormal: the exponent bits cleared.
        if (ull % 4 == 0)
            ull &= 0x800FFFFFFFFFFFFFull;
        double d = std::bit_cast<double>(ull);
        if (std::isfinite(d))
            vDouble.push_back(d);
    }
    while (vFloat.size() < 50000) {
        auto ul = static_cast<uint32_t>(gen());
        if (ul % 4 == 0)
            ul &= 0x807FFFFFu;
        float f = std::bit_cast<float>(ul);
        if (std::isfinite(f))
            vFloat.push_back(f);
    }
    int iDiffer = 0, iTooLong = 0;
    char ac[32];
    for (bool boGeneral : {true, false}) {
        for (double d : vDouble) {
            int32_t n = vrkucoreFloatText(d, false, boGeneral, ac);
            ac[n] = 0;
            iTooLong += n > 24 ? 1 : 0;
            double dBack = std::strtod(ac, nullptr);
            if (std::bit_cast<uint64_t>(dBack) != std::bit_cast<uint64_t>(d) && iDiffer++ < 5)
                ADD_FAILURE() << ac << " is not " << std::hexfloat << d;
        }
        for (float f : vFloat) {
            int32_t n = vrkucoreFloatText(f, true, boGeneral, ac);
            ac[n] = 0;
            iTooLong += n > 15 ? 1 : 0;
            float fBack = std::strtof(ac, nullptr);
            if (std::bit_cast<uint32_t>(fBack) != std::bit_cast<uint32_t>(f) && iDiffer++ < 5)
                ADD_FAILURE() << ac << " is not " << std::hexfloat << f;
        }
    }
    EXPECT_EQ(iDiffer, 0);
    EXPECT_EQ(iTooLong, 0);
}

// The characters of numbers, dates and times in their EBCDIC form; other
// bytes stay.
TEST(UcoreEbcdicText, InvariantCharactersOnly)
{
    std::string s = "-0123456789.+,:/ EAPMaz\x80";
    vrkucoreEbcdicText(reinterpret_cast<unsigned char*>(s.data()), static_cast<int32_t>(s.size()));
    EXPECT_EQ(s, ucoreBytes({0x60, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x4B,
                             0x4E, 0x6B, 0x7A, 0x61, 0x40, 0xC5, 0xC1, 0xD7, 0xD4, 0x81, 0xA9, 0x80}));
}

} // namespace
