/*
 * Checks the lookups that turn locale names, code set names and mixed CCSIDs into CCSIDs. The
 * plain tests pin the built-in rows and expect no user rows, while the fixture tests build user
 * tables from small dictionaries and check that these are asked first. User locales take their
 * DBCS from the mixed split, so the test that combines them builds the mixed table before the
 * locale table. Building replaces process-wide state, which the fixture empties after each of its
 * tests.
 */
#include "ocnvft.h"

#include "ochar.h"
#include "ostrdict.h"
#include "print_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A section of the locale file as the configuration reader hands it over:
// keys to ochar values.
struct Section
{
    ostrdict* pstrdict;

    explicit Section(std::initializer_list<std::pair<const char*, const char*>> lines)
        : pstrdict(ostrdictCreate(16, 80))
    {
        // The dictionary holds each value as a bare uintptr_t, so it needs this procedure to
        // release the ochar objects stored below.
        odictSetDestroyProc(pstrdict->pdict, [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
        for (const auto& [pzcKey, pzcValue] : lines)
            EXPECT_EQ(ostrdictStore(pstrdict, pzcKey,
                                    reinterpret_cast<uintptr_t>(
                                        ocharCreateFromFixed(pzcValue, static_cast<int>(std::strlen(pzcValue)), 850))),
                      1);
    }
    ~Section() { ostrdictDestroy(pstrdict); }
};

// User tables are process-wide: each test that builds them leaves empty ones.
class OcnvftUserTables : public testing::Test
{
protected:
    void TearDown() override
    {
        // TearDown also runs when a failed ASSERT leaves a test early, so its rows cannot reach
        // the plain tests. An empty section is valid input: each build returns 0.
        Section empty({});
        EXPECT_EQ(ocnvftInitMixedDecompFinder(empty.pstrdict), 0);
        EXPECT_EQ(ocnvftInitCodesetFinder(empty.pstrdict), 0);
        EXPECT_EQ(ocnvftInitUserLocaleFinder(empty.pstrdict), 0);
    }
};

} // namespace

TEST(OcnvftLocale, LocaleNamesGiveCodePageAndDbcsForThePlatform)
{
    struct Case
    {
        const char* pzcLocale;
        uint32_t ulPlatform;
        int32_t iRc;
        uint16_t usCodePage;
        uint16_t usDbcs;
    };
    // The platform is a bit mask: the de_CH row with 0x12 answers for 0x10 because the two share a
    // bit. The first matching row wins. A null or empty name and "C" give the same pair as en_US.
    const Case cases[] = {
        {nullptr, 0x10, 0, 819, 1200},
        {"", 0x10, 0, 819, 1200},
        {"C", 0x10, 0, 819, 1200},
        {"en_US", 0x10, 0, 819, 1200},
        {"en_US.UTF8", 0x10, 0, 1208, 1200},
        {"ko", 0x10, 0, 970, 970},
        {"zh", 0x10, 0, 1383, 1382},
        {"ja", 0x10, 0, 5050, 1200},
        {"de_CH", 0x10, 0, 819, 1200},             // its row carries 0x12
        {"En_US", 0x10, OCNVFT_E_NOT_FOUND, 0, 0}, // only on 0x4: names are exact, case too
        {"EN_US", 0x10, OCNVFT_E_NOT_FOUND, 0, 0},
        {"zh_CN", 0x1, 0, 1386, 1386}, // before the 1381 row of the same platform
        {"zh_CN", 0x10, 0, 1383, 1383},
        {"RO_RO", 0x10, 0, 1208, 1200},
        {"fr_FR.iso885915", 0x10, 0, 923, 1200},
        {"ja_JP", 0x4, 0, 5050, 1200},
        {"xx_YY", 0x10, OCNVFT_E_NOT_FOUND, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLocale != nullptr ? c.pzcLocale : "(none)");
        // Starting at 1 shows that a failed lookup writes 0 to both results instead of leaving
        // them alone.
        uint16_t usCodePage = 1, usDbcs = 1;
        EXPECT_EQ(ocnvftGetCCSIDFromLocale(c.pzcLocale, c.ulPlatform, &usCodePage, &usDbcs), c.iRc);
        EXPECT_EQ(usCodePage, c.usCodePage);
        EXPECT_EQ(usDbcs, c.usDbcs);
    }
    // A null name ends the table. The count is exact, so adding or removing a built-in row means
    // changing 305 too.
    size_t ulRows = 0;
    while (gaLocaleFinder[ulRows].pzcLocale != nullptr)
        ulRows++;
    EXPECT_EQ(ulRows, 305u);
}

TEST(OcnvftLocale, MixedCcsidsSplitByTableOrClass)
{
    struct Case
    {
        uint16_t ccsid;
        int32_t iRc;
        uint16_t usSbcs;
        uint16_t usDbcs;
    };
    // A CCSID with only one half succeeds and gives 0 for the other: 37 has no DBCS, 1200 no SBCS.
    const Case cases[] = {
        {1208, 0, 1208, 1200},
        {930, 0, 290, 16684},
        {37, 0, 37, 0},     // SBCS by its class
        {1200, 0, 0, 1200}, // DBCS by its class
        {1386, 0, 1114, 1385},
        {943, 0, 897, 941},
        {939, OCNVFT_E_DECOMPOSE, 7, 7}, // mixed, but in no mixed-CCSID table
        {65535, OCNVFT_E_DECOMPOSE, 7, 7},
        {0, OCNVFT_E_DECOMPOSE, 7, 7},
    };
    for (const Case& c : cases) {
        // 0 is a valid half, so 7 marks "not written": unlike the locale lookup, a failed split
        // leaves both results as they were.
        uint16_t usSbcs = 7, usDbcs = 7;
        EXPECT_EQ(ocnvftDecomposeMixed(c.ccsid, &usSbcs, &usDbcs), c.iRc) << c.ccsid;
        EXPECT_EQ(usSbcs, c.usSbcs) << c.ccsid;
        EXPECT_EQ(usDbcs, c.usDbcs) << c.ccsid;
    }
}

TEST(OcnvftLocale, CodeSetNamesGiveCcsidsOrVRKU444E)
{
    struct Case
    {
        const char* pzcCodeset;
        uint16_t usCcsid;
    };
    const Case cases[] = {
        {"UTF-8", 1208}, {"IBM-1252", 1252}, {"IBM-1047", 1047}, {"IBM-", 0}, {"IBM-X1", 0}, {"ISO8859-1", 0},
    };
    for (const Case& c : cases) {
        // A new capture for each name keeps messages apart, so a successful conversion is also
        // shown to print nothing.
        PrintCapture output;
        EXPECT_EQ(ocnvftCodeSet2Ccsid(c.pzcCodeset), c.usCcsid) << c.pzcCodeset;
        std::string strExpected;
        if (c.usCcsid == 0)
            strExpected =
                std::string("VRKU444E ERROR WHILE CONVERTING BACKUP CODE SET (") + c.pzcCodeset + ") TO CCSID.\n";
        EXPECT_EQ(output.messages(), strExpected);
    }
}

TEST(OcnvftLocale, SubstitutesBothWays)
{
    // A CCSID without a substitute comes back unchanged, as 850 does here.
    EXPECT_EQ(ocnvftSubstExternal(941), 943);
    EXPECT_EQ(ocnvftSubstExternal(850), 850);
    EXPECT_EQ(ocnvftSubstInternal(1385), 1386);
    EXPECT_EQ(ocnvftSubstInternal(37), 37);
    EXPECT_EQ(ocnvftSubstFromExternal(5050), 954); // the first of 954 and 895
    EXPECT_EQ(ocnvftSubstFromExternal(943), 941);
    EXPECT_EQ(ocnvftSubstFromExternal(964), 964);
    EXPECT_EQ(ocnvftSubstFromExternal(1208), 1208);
}

TEST_F(OcnvftUserTables, UserMixedRowsComeBeforeClassAndBuiltIn)
{
    // 70000 and 66563 are 4464 and 1027 cut to 16 bits: they name no CCSID.
    Section mixed({{"5026", "290,4396"},
                   {"1208", "1208,1202"},
                   {"5035", "1027"},
                   {"cp", "1,2"},
                   {"70000", "290,4396"},
                   {"5031", "66563,4396"}});
    ASSERT_EQ(ocnvftInitMixedDecompFinder(mixed.pstrdict), 0);
    struct Case
    {
        uint16_t ccsid;
        uint16_t usSbcs;
        uint16_t usDbcs;
    };
    // 1208 takes 1202 from its user row over the built-in 1200, and 930, without a user row, still
    // gets the built-in pair. A value with no comma, as for 5035, gets DBCS 1200. For 5031 the
    // SBCS is out of range and becomes 0, not 1027, yet the row stays.
    for (const Case& c : {Case{5026, 290, 4396}, Case{1208, 1208, 1202}, Case{5035, 1027, 1200}, Case{930, 290, 16684},
                          Case{5031, 0, 4396}}) {
        uint16_t usSbcs = 0, usDbcs = 0;
        EXPECT_EQ(ocnvftDecomposeMixed(c.ccsid, &usSbcs, &usDbcs), 0);
        EXPECT_EQ(usSbcs, c.usSbcs) << c.ccsid;
        EXPECT_EQ(usDbcs, c.usDbcs) << c.ccsid;
    }
    // The keys that are not CCSIDs made no row.
    EXPECT_EQ(gamixedDecompUser[4].usMixed, 0);
    uint16_t usSbcs = 7, usDbcs = 7;
    EXPECT_EQ(ocnvftDecomposeMixed(4464, &usSbcs, &usDbcs), OCNVFT_E_DECOMPOSE);
}

TEST_F(OcnvftUserTables, UserLocalesWinOnEveryPlatformWithDecomposedDbcs)
{
    Section mixed({{"5026", "290,4396"}});
    ASSERT_EQ(ocnvftInitMixedDecompFinder(mixed.pstrdict), 0);
    Section locales({{"my_JP", "943"}, {"my_US", "819"}, {"en_US", "1252"}, {"my_KANA", "5026"}, {"my_X", "9999"}});
    ASSERT_EQ(ocnvftInitUserLocaleFinder(locales.pstrdict), 0);
    struct Case
    {
        const char* pzcLocale;
        uint32_t ulPlatform;
        uint16_t usCodePage;
        uint16_t usDbcs;
    };
    // my_JP splits 943 by the built-in row into DBCS 941, my_KANA splits 5026 by the user row into
    // 4396. my_US and my_X end with 1200. "C" follows the user row of en_US and so gives 1252.
    const Case cases[] = {
        {"my_JP", 0x1, 943, 941},    {"my_JP", 0x10, 943, 941}, {"my_US", 0x80, 819, 1200},
        {"en_US", 0x10, 1252, 1200}, {"C", 0x10, 1252, 1200},   {"my_KANA", 0x10, 5026, 4396},
        {"my_X", 0x10, 9999, 1200},  {"ko", 0x10, 970, 970},
    };
    for (const Case& c : cases) {
        uint16_t usCodePage = 0, usDbcs = 0;
        EXPECT_EQ(ocnvftGetCCSIDFromLocale(c.pzcLocale, c.ulPlatform, &usCodePage, &usDbcs), 0) << c.pzcLocale;
        EXPECT_EQ(usCodePage, c.usCodePage) << c.pzcLocale;
        EXPECT_EQ(usDbcs, c.usDbcs) << c.pzcLocale;
    }
}

TEST_F(OcnvftUserTables, UserLocaleThatIsNotACcsidFailsTheBuild)
{
    // 66355 is 819 cut to 16 bits.
    for (const char* pzcValue : {"utf8", "0", "-1", "66355"}) {
        Section locales({{"my_US", pzcValue}});
        // One bad value fails the whole build, whereas the mixed and code set tables skip a bad
        // key and still return 0. The name must not be found afterwards.
        EXPECT_EQ(ocnvftInitUserLocaleFinder(locales.pstrdict), OCNVFT_E_CREATE) << pzcValue;
        uint16_t usCodePage = 0, usDbcs = 0;
        EXPECT_EQ(ocnvftGetCCSIDFromLocale("my_US", 0x10, &usCodePage, &usDbcs), OCNVFT_E_NOT_FOUND) << pzcValue;
    }
}

TEST_F(OcnvftUserTables, UserCodeSetsComeFirst)
{
    // Here the key is the CCSID and the value the name, the reverse of the locale section. 66583
    // is 1047 cut to 16 bits, so that row must be dropped like "none".
    Section codesets({{"1047", "EBCDIC-LATIN"}, {"819", "UTF-8"}, {"none", "IGNORED"}, {"66583", "IGNORED"}});
    ASSERT_EQ(ocnvftInitCodesetFinder(codesets.pstrdict), 0);
    EXPECT_EQ(ocnvftCodeSet2Ccsid("EBCDIC-LATIN"), 1047);
    // The user row wins over the built-in answer 1208.
    EXPECT_EQ(ocnvftCodeSet2Ccsid("UTF-8"), 819);
    PrintCapture output;
    EXPECT_EQ(ocnvftCodeSet2Ccsid("IGNORED"), 0);
    EXPECT_NE(output.messages().find("VRKU444E"), std::string::npos);
}
