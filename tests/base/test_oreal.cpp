// Hexadecimal floating point to and from IEEE, single and double.
#include "oreal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// The converter takes and returns a float in both directions, so HFP bits travel inside a float
// variable. Working on bit patterns lets the tests compare exactly, including zeros of either
// sign.
uint32_t toHfp(uint32_t ulIeee)
{
    return std::bit_cast<uint32_t>(orealConvertFloat(std::bit_cast<float>(ulIeee), OREAL_BFP_TO_HFP));
}
// An HFP short has a sign bit, a 7-bit characteristic and a 24-bit fraction, and its value is
// fraction * 16^(characteristic - 64). For 0x42640000 that is 0x64/256 * 16^2 = 100.
uint32_t fromHfp(uint32_t ulHfp)
{
    return std::bit_cast<uint32_t>(orealConvertFloat(std::bit_cast<float>(ulHfp), OREAL_HFP_TO_BFP));
}
uint64_t toHfp64(uint64_t ulIeee)
{
    return std::bit_cast<uint64_t>(orealConvertDouble(std::bit_cast<double>(ulIeee), OREAL_BFP_TO_HFP));
}
uint64_t fromHfp64(uint64_t ulHfp)
{
    return std::bit_cast<uint64_t>(orealConvertDouble(std::bit_cast<double>(ulHfp), OREAL_HFP_TO_BFP));
}

TEST(Oreal, SingleBothWays)
{
    struct Case
    {
        uint32_t ulIeee, ulHfp;
        uint32_t ulBack; // the IEEE value the HFP form converts back to
    };
    // The HFP exponent moves in steps of four bits, so a normalised fraction may start with up to
    // three zero bits and keep only 21 significant ones. The mantissa of pi, C90FDB, becomes
    // 3243F6C when aligned to hex digits; six digits keep 3243F6, which converts back to C90FD8.
    const Case cases[] = {
        {0x3F800000, 0x41100000, 0x3F800000},                                       // 1.0
        {0xBF800000, 0xC1100000, 0xBF800000},                                       // -1.0
        {0x3F000000, 0x40800000, 0x3F000000},                                       // 0.5
        {0x40490FD0, 0x413243F4, 0x40490FD0},                                       // 3.14159, two bits dropped
        {0x40490FDB, 0x413243F6, 0x40490FD8},                                       // pi: truncated, not rounded
        {0x42C80000, 0x42640000, 0x42C80000},                                       // 100.0
        {0x00000000, 0x00000000, 0x00000000}, {0x80000000, 0x00000000, 0x00000000}, // -0.0 has no HFP form of its own
        {0x7F7FFFFF, 0x60FFFFFF, 0x7F7FFFFF},                                       // largest single
        {0x00800000, 0x21400000, 0x00800000},                                       // smallest normal single
        {0x00000001, 0x1B800000, 0x00000001},                                       // smallest denormal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHfp(c.ulIeee), c.ulHfp) << std::hex << c.ulIeee;
        // Starts from the table's HFP value and not from the result above, so each direction is
        // checked on its own.
        EXPECT_EQ(fromHfp(c.ulHfp), c.ulBack) << std::hex << c.ulHfp;
    }
    EXPECT_EQ(fromHfp(0x80000000), 0x00000000u);
    EXPECT_EQ(fromHfp(0x42000000), 0x00000000u); // zero fraction, any characteristic
}

TEST(Oreal, SingleOutOfRangeAndSpecials)
{
    EXPECT_EQ(fromHfp(0x7FFFFFFF), 0x7F800000u); // beyond the single range: infinity
    EXPECT_EQ(fromHfp(0xFFFFFFFF), 0xFF800000u);
    EXPECT_EQ(fromHfp(0x00100000), 0x00000000u); // far below it: zero
    // Characteristic 0x21 is 33, so the value is 2/16 * 16^-31 = 2^-127, below the smallest normal
    // single but still exact as a denormal.
    EXPECT_EQ(fromHfp(0x21200000), 0x00400000u); // 2^-127: a denormal
    // HFP has no infinity, so the largest magnitude with the same sign stands in for it.
    EXPECT_EQ(toHfp(0x7F800000), 0x7FFFFFFFu);
    EXPECT_EQ(toHfp(0xFF800000), 0xFFFFFFFFu);
}

TEST(Oreal, DoubleBothWays)
{
    struct Case
    {
        uint64_t ulIeee, ulHfp;
    };
    const Case cases[] = {
        {0x3FF0000000000000, 0x4110000000000000}, // 1.0
        {0x400921FB54442D18, 0x413243F6A8885A30}, // pi
        {0xC004000000000000, 0xC128000000000000}, // -2.5
        {0x0000000000000000, 0x0000000000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toHfp64(c.ulIeee), c.ulHfp) << std::hex << c.ulIeee;
        EXPECT_EQ(fromHfp64(c.ulHfp), c.ulIeee) << std::hex << c.ulHfp;
    }
    // The three low bits of a normalised HFP long fraction do not fit a double.
    EXPECT_EQ(fromHfp64(0x411FFFFFFFFFFFFF), 0x3FFFFFFFFFFFFFFFu);
    // All 56 fraction bits are set and a double keeps 53. The rest is cut off; rounding would have
    // carried up to 2^252.
    EXPECT_EQ(fromHfp64(0x7FFFFFFFFFFFFFFF), 0x4FAFFFFFFFFFFFFFu);
    EXPECT_EQ(fromHfp64(0x0010000000000000), 0x2FB0000000000000u); // 16^-64 / 16
}

TEST(Oreal, DoubleOutOfRangeAndSpecials)
{
    // The largest HFP magnitude is just under 16^63, about 7.2e75, so anything larger is held at
    // that limit instead of wrapping the characteristic.
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(1e300)), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(-std::numeric_limits<double>::infinity())), 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(1e-300)), 0u);
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(std::numeric_limits<double>::denorm_min())), 0u);
    // 2^-264 lies one hex digit below the normal range: kept unnormalised.
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(std::ldexp(1.0, -260))), 0x0010000000000000u);
    EXPECT_EQ(toHfp64(std::bit_cast<uint64_t>(std::ldexp(1.0, -264))), 0x0001000000000000u);
    // The way back must accept a fraction with a leading zero digit and normalise it for the
    // double.
    EXPECT_EQ(fromHfp64(0x0001000000000000), std::bit_cast<uint64_t>(std::ldexp(1.0, -264)));
}

// A 56-bit fraction with at most three leading zero bits always has room for the 53 bits of a
// double, so no bit may be lost in range. The fixed seed makes a failure repeatable.
TEST(Oreal, EveryDoubleInRangeRoundTrips)
{
    std::mt19937_64 rng(42);
    // Cut to whole numbers, the exponents run from -255 to 249, which keeps the values inside the
    // normalised HFP range of 2^-260 up to 2^252.
    std::uniform_real_distribution<double> exponent(-255.0, 250.0);
    for (int i = 0; i < 20000; i++) {
        double d = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), static_cast<int>(exponent(rng)));
        if (i & 1)
            d = -d;
        uint64_t ul = std::bit_cast<uint64_t>(d);
        ASSERT_EQ(fromHfp64(toHfp64(ul)), ul) << d;
    }
}

TEST(Oreal, EveryNormalisedShortInRangeRoundTrips)
{
    // Inside the single range a normalised HFP short value converts exactly.
    std::mt19937_64 rng(43);
    for (int i = 0; i < 20000; i++) {
        // A lower bound of 0x100000 keeps the first hex digit nonzero, which is what normalised
        // means. Without it the trip back could return the same value with other bits.
        uint32_t ulFraction = std::uniform_int_distribution<uint32_t>(0x100000, 0xFFFFFF)(rng);
        // At 33 the lowest fraction bit is worth 2^-148, still within reach of a denormal single;
        // at 32 it would be 2^-152 and get lost. At 96 the largest value is the largest single,
        // and 97 would overflow.
        uint32_t c = std::uniform_int_distribution<uint32_t>(33, 96)(rng);
        uint32_t ulHfp = (i & 1) << 31 | c << 24 | ulFraction;
        ASSERT_EQ(toHfp(fromHfp(ulHfp)), ulHfp) << std::hex << ulHfp;
    }
}

TEST(Oreal, DirectionBits)
{
    // Direction 3 gives the same result for 1.0 as OREAL_BFP_TO_HFP, while 0 and 4 end the
    // process.
    EXPECT_EQ(std::bit_cast<uint32_t>(orealConvertFloat(1.0f, 3)), 0x41100000u);
    EXPECT_EQ(std::bit_cast<uint64_t>(orealConvertDouble(1.0, 3)), 0x4110000000000000u);
    EXPECT_DEATH(orealConvertFloat(1.0f, 0), "Unknown float type");
    EXPECT_DEATH(orealConvertDouble(1.0, 4), "Unknown float type");
}

} // namespace
