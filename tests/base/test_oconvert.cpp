#include "oconvert.h"

#include "failalloc.h"
#include "odict.h"
#include "orc.h"
#include "omsgs.h"
#include "print_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Column functions that record their calls and give a chosen result.
std::vector<int> gaiCalls;
// Indexed by the position of the input column, not by the function's number, so a row that is
// converted may have at most 8 columns.
uint32_t gaulResult[8];

// Each N makes a function with its own address and its own mark in gaiCalls, which tells a
// replaced registration from the first one.
template <int N>
uint32_t _columnFunction(orow* prowIn, orow* prowOut)
{
    gaiCalls.push_back(N);
    // The column function itself moves both rows on. The result is read after the step, hence the
    // minus 1: the first column takes gaulResult[0].
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return gaulResult[prowIn->iCurrentColumn - 1];
}

// Sets nothing but the type, which is what selects a function. The caller owns the row until a
// converter takes it over.
orow* makeRow(std::initializer_list<uint32_t> types)
{
    orow* prow = orowCreate(static_cast<int32_t>(types.size()));
    for (uint32_t ulType : types) {
        orowColDef col = {};
        col.ulType = ulType;
        EXPECT_EQ(orowAddColumn(prow, &col), 0);
    }
    return prow;
}

class Oconvert : public testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying first gives each test an empty dictionary, even if an earlier test left the
        // module initialised.
        oconvertDestroyModule();
        ASSERT_EQ(oconvertInitModule(), 0);
        gaiCalls.clear();
        for (uint32_t& i : gaulResult)
            i = 0;
    }
    void TearDown() override { oconvertDestroyModule(); }
};

// Input type and output type form the key as high and low half: 0x0001 with 0xB001 is 0x0001B001.
const oconvertTabLine gaTable[] = {
    {0x0001, 0xB001, _columnFunction<1>}, {0x0002, 0xB002, _columnFunction<2>}, {0x0003, 0xB003, _columnFunction<3>},
    {0x0004, 0xB004, _columnFunction<4>}, {0x0005, 0xB005, _columnFunction<5>}, {0, 0, nullptr},
};

} // namespace

TEST_F(Oconvert, DuplicateRegistrationKeepsTheLast)
{
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    const oconvertTabLine again = {0x0002, 0xB002, _columnFunction<7>};
    EXPECT_EQ(oconvertRegisterConversion(&again), 0);
    EXPECT_EQ(odictLoad(gpdictConvert, 0x0002B002), reinterpret_cast<uintptr_t>(&_columnFunction<7>));

    orow* prowIn = makeRow({2});
    orow* prowOut = makeRow({0xB002});
    // Starting from all ones shows that success really stores 0.
    uint32_t iRc = ~0u;
    // With flags 3 the converter takes over both rows, so destroying it is the only cleanup here.
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, 3, &iRc);
    ASSERT_EQ(iRc, 0);
    EXPECT_EQ(oconvertConvert(pconvert), 0);
    EXPECT_EQ(gaiCalls, std::vector<int>{7});
    oconvertDestroy(pconvert);
}

TEST_F(Oconvert, TableStopsAtFirstEntryWithoutFunction)
{
    // The null function is the end mark, whatever the types beside it say. The complete second
    // entry is therefore not registered, and the call still returns 0.
    const oconvertTabLine aEmptyFirst[] = {{0x0009, 0xB009, nullptr}, {0x0001, 0xB001, _columnFunction<1>}};
    EXPECT_EQ(oconvertRegisterTabConversion(aEmptyFirst), 0);
    EXPECT_EQ(odictGetCount(gpdictConvert), 0u);
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    EXPECT_EQ(odictGetCount(gpdictConvert), 5u);
}

TEST_F(Oconvert, MissingKeyIssuesVRKI154EAndDestroysGivenRows)
{
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    PrintCapture output;
    // Column 2 pairs input 3 with output 0xC003, which nobody registered.
    orow* prowIn = makeRow({1, 2, 3, 4, 5});
    // The key in the message is 3 in the high half and 0xC003 in the low half, printed without
    // leading zeros. After this failure neither row may be used or destroyed again.
    orow* prowOut = makeRow({0xB001, 0xB002, 0xC003, 0xB004, 0xB005});
    uint32_t iRc = 0;
    EXPECT_EQ(oconvertCreate(prowIn, prowOut, 3, &iRc), nullptr);
    EXPECT_EQ(iRc, OCONVERT_E_NO_FUNCTION);
    EXPECT_EQ(output.messages(), "VRKI154E NO FORMATTING FUNCTION FOUND FOR THE KEY 0x3c003\n");
    // Both rows went with the converter (the sanitizer build sees a leak otherwise).
}

// A converter record or function table that memory refuses is a failure of
// level 8, which no merge of results can lose; the rows stay the caller's.
TEST_F(Oconvert, ConverterThatMemoryRefusesFailsAtLevelEightAndLeavesRowsToCaller)
{
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    for (unsigned uFailing : {1u, 2u}) {
        // The rows are made before arming, so that their own allocations do not count towards the
        // one that fails.
        orow* prowIn = makeRow({1, 2});
        orow* prowOut = makeRow({0xB001, 0xB002});
        uint32_t ulRc = 0;
        failallocArm(uFailing);
        oconvert* pconvert = oconvertCreate(prowIn, prowOut, 3, &ulRc);
        // Without a hit the test would prove nothing about memory. Disarming straight after the
        // creation keeps the failure away from the checks and cleanup below.
        bool boHit = failallocHit();
        failallocDisarm();
        ASSERT_TRUE(boHit) << uFailing;
        EXPECT_EQ(pconvert, nullptr);
        EXPECT_EQ(ulRc, OCONVERT_E_NO_MEMORY);
        EXPECT_EQ(orcLevel(ulRc), 8);
        // Unlike after a missing function, the rows were not taken over despite flags 3, so they
        // must be destroyed here.
        orowDestroy(prowIn);
        orowDestroy(prowOut);
    }
}

TEST_F(Oconvert, DifferentColumnCountsLeaveRowsToCaller)
{
    orow* prowIn = makeRow({1, 2, 3});
    orow* prowOut = makeRow({0xB001, 0xB002, 0xB003, 0xB004});
    uint32_t iRc = 0;
    EXPECT_EQ(oconvertCreate(prowIn, prowOut, 3, &iRc), nullptr);
    // No function is registered in this test, yet the error is about the columns: the counts are
    // compared before any key is looked up.
    EXPECT_EQ(iRc, OCONVERT_E_COLUMNS);
    EXPECT_EQ(prowIn->iNbColumnAdded, 3);
    EXPECT_EQ(prowOut->iNbColumnAdded, 4);
    orowDestroy(prowIn);
    orowDestroy(prowOut);
}

TEST_F(Oconvert, ConvertStopsAfterFirstResultAtOrAboveThreshold)
{
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    struct Case
    {
        uint32_t aulResult[3];
        std::vector<int> calls;
        uint32_t iRc;
    };
    // 0x10A002 lets the next column run and 0x10A003 does not, so the threshold is 0x10A003. When
    // nothing stops the run, a later higher code replaces an earlier one, as in the third case.
    const Case cases[] = {
        {{0, 0x1BA001, 0}, {1, 2}, 0x1BA001},  // another module's code above the threshold
        {{0, 0x10001, 0}, {1, 2, 3}, 0x10001}, // below it: the other columns still convert
        {{0x10A002, 0, 0x10A003}, {1, 2, 3}, 0x10A003},
        {{0x10A003, 0, 0}, {1}, 0x10A003},
        {{0, 0, 0}, {1, 2, 3}, 0},
        {{0x10A002, 0x8010A001, 0}, {1, 2}, 0x8010A001}, // unsigned: a word with its top bit set is above
    };
    orow* prowIn = makeRow({1, 2, 3});
    orow* prowOut = makeRow({0xB001, 0xB002, 0xB003});
    uint32_t iRc = ~0u;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, 3, &iRc);
    ASSERT_EQ(iRc, 0);
    for (const Case& c : cases) {
        gaiCalls.clear();
        for (int i = 0; i < 3; i++)
            gaulResult[i] = c.aulResult[i];
        // One converter serves all cases. The previous case left the current columns advanced, and
        // the column functions choose their result by that position, so both rows are reset first.
        orowResetBuffer(prowIn, 0);
        orowResetBuffer(prowOut, 0);
        EXPECT_EQ(oconvertConvert(pconvert), c.iRc);
        EXPECT_EQ(gaiCalls, c.calls);
    }
    oconvertDestroy(pconvert);
}

TEST_F(Oconvert, RowsWithoutColumnsConvertNothing)
{
    orow* prowIn = makeRow({});
    orow* prowOut = makeRow({});
    uint32_t iRc = ~0u;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, 3, &iRc);
    // Nothing is registered, but without columns there is no key to miss, so creation succeeds.
    ASSERT_NE(pconvert, nullptr);
    EXPECT_EQ(oconvertConvert(pconvert), 0);
    EXPECT_TRUE(gaiCalls.empty());
    oconvertDestroy(pconvert);
}

TEST_F(Oconvert, CloneOwnsCopiesOfOwnedRowsOnly)
{
    ASSERT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    orow* prowIn = makeRow({1, 4});
    orow* prowOut = makeRow({0xB001, 0xB004});
    uint32_t iRc = ~0u;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, OCONVERT_F_OWN_ROW_IN, &iRc);
    ASSERT_EQ(iRc, 0);

    oconvert* pcopy = oconvertClone(pconvert);
    ASSERT_NE(pcopy, nullptr);
    // The owned input row is copied and the output row is shared by pointer, so each converter
    // destroys just its own input row. The shared row must outlive both of them.
    EXPECT_NE(oconvertGetRowIn(pcopy), prowIn);
    EXPECT_EQ(oconvertGetRowOut(pcopy), prowOut);
    EXPECT_EQ(pcopy->ulFlags, OCONVERT_F_OWN_ROW_IN);
    EXPECT_EQ(oconvertConvert(pcopy), 0);
    EXPECT_EQ(gaiCalls, (std::vector<int>{1, 4}));
    // Destroying the copy leaves the source's rows alone.
    oconvertDestroy(pcopy);
    EXPECT_EQ(orowGetType(prowOut, 1), 0xB004u);
    EXPECT_EQ(orowGetType(oconvertGetRowIn(pconvert), 1), 4u);
    // This destroys prowIn as well. prowOut was never owned by a converter and is left to the
    // test.
    oconvertDestroy(pconvert);
    orowDestroy(prowOut);
    EXPECT_EQ(oconvertClone(nullptr), nullptr);
}

// A plain TEST, because the fixture's SetUp would already have initialised the module.
TEST(OconvertModule, CreateInitialisesTheModuleItself)
{
    oconvertDestroyModule();
    EXPECT_EQ(gbInitialized, 0);
    orow* prowIn = makeRow({});
    orow* prowOut = makeRow({});
    uint32_t iRc = ~0u;
    oconvert* pconvert = oconvertCreate(prowIn, prowOut, 3, &iRc);
    EXPECT_EQ(iRc, 0);
    EXPECT_EQ(gbInitialized, 1);
    EXPECT_NE(gpdictConvert, nullptr);
    oconvertDestroy(pconvert);
    oconvertDestroyModule();
    EXPECT_EQ(gpdictConvert, nullptr);
}

// Registers a key twice with "$CONVERT" selected; exits 0 when only the second
// registration was traced.
[[noreturn]] static void _registerTwiceTraced()
{
    char acSelection[] = "$CONVERT ";
    EXPECT_EQ(omsgsInitTraceSelection(acSelection), 0);
    PrintCapture output;
    EXPECT_EQ(oconvertInitModule(), 0);
    EXPECT_EQ(oconvertRegisterTabConversion(gaTable), 0);
    // The first registration of the table holds no duplicates, so a warning at this point would be
    // wrong.
    bool boQuiet = output.text().find("Warning Duplicate") == std::string::npos;
    const oconvertTabLine again = {0x0002, 0xB002, _columnFunction<7>};
    EXPECT_EQ(oconvertRegisterConversion(&again), 0);
    // The warning prints both types in decimal: 45058 is 0xB002.
    std::string strTrace = output.text();
    // The trace goes to stderr so that a failed exit check can show it, and the exit code carries
    // the verdict to the parent process.
    std::fprintf(stderr, "%s", strTrace.c_str());
    std::exit(boQuiet && strTrace.find("Warning Duplicate Conversion Definition 2, 45058\n") != std::string::npos ? 0
                                                                                                                  : 1);
}

// The trace word is decided once per process, so the check runs in a process
// of its own, re-executed rather than forked.
TEST(OconvertTrace, DuplicateRegistrationIsTracedWhenSelected)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_registerTwiceTraced(), testing::ExitedWithCode(0), "");
}
