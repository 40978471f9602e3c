// Big-endian fields: the span and raw-pointer forms read and write the same
// bytes, the signed forms keep the sign of DB2's two's-complement integers,
// and a span read past its end is stopped.
#include "obytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Each row goes through three reads: the span form, the raw-pointer form and the signed pointer
// form. The first two must agree on the unsigned value, the last must give the signed one.
TEST(Obytes, ReadsEachWidthUnsignedAndSigned)
{
    // The number of bytes selects the functions under test, so a row needs 2, 4 or 8 of them.
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint64_t ullUnsigned;
        int64_t llSigned;
    };
    // Each width has a plain positive value, a small negative one and the lowest one. For example
    // FF FE is 65534 unsigned, and 65534 - 65536 = -2 signed.
    const Case cases[] = {
        {{0x12, 0x34}, 0x1234, 0x1234},
        {{0xFF, 0xFE}, 0xFFFE, -2},
        {{0x80, 0x00}, 0x8000, INT16_MIN},
        {{0x12, 0x34, 0x56, 0x78}, 0x12345678, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0xFD}, 0xFFFFFFFD, -3},
        {{0x80, 0, 0, 0}, 0x80000000, INT32_MIN},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 0x0123456789ABCDEF, 0x0123456789ABCDEF},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0xFFFFFFFFFFFFFF00, -256},
        {{0x80, 0, 0, 0, 0, 0, 0, 0}, 0x8000000000000000, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ullUnsigned);
        // One byte before the field: the span forms read at an offset.
        std::vector<uint8_t> buffer = {0xAA};
        buffer.insert(buffer.end(), c.bytes.begin(), c.bytes.end());
        obytes span(buffer);
        const uint8_t* p = c.bytes.data();
        // Any size other than 2 or 4 lands in the default branch and is read as eight bytes, so a
        // row of a new width needs its own case.
        switch (c.bytes.size()) {
        case 2:
            EXPECT_EQ(get_be16(span, 1), c.ullUnsigned);
            EXPECT_EQ(get_be16(p), c.ullUnsigned);
            EXPECT_EQ(get_sbe16(p), c.llSigned);
            break;
        case 4:
            EXPECT_EQ(get_be32(span, 1), c.ullUnsigned);
            EXPECT_EQ(get_be32(p), c.ullUnsigned);
            EXPECT_EQ(get_sbe32(p), c.llSigned);
            break;
        default:
            EXPECT_EQ(get_be64(span, 1), c.ullUnsigned);
            EXPECT_EQ(get_be64(p), c.ullUnsigned);
            EXPECT_EQ(get_sbe64(p), c.llSigned);
        }
    }
}

// Each write puts its bytes most significant first and touches nothing
// around them.
TEST(Obytes, WritesEachWidthBetweenItsNeighbours)
{
    using Bytes = std::array<uint8_t, 10>;
    struct Case
    {
        const char* pzcForm;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*put)(Bytes&);
        Bytes want;
    };
    // 0xEE marks the bytes a write must leave alone. The widest field covers indexes 1 to 8, which
    // leaves index 0 and index 9 as its neighbours in the ten bytes.
    const Bytes be16 = {0xEE, 0xBE, 0xEF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const Bytes be32 = {0xEE, 0xDE, 0xAD, 0xBE, 0xEF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    const Bytes be64 = {0xEE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xEE};
    const Case cases[] = {
        {"16, pointer", [](Bytes& a) { put_be16(a.data() + 1, 0xBEEF); }, be16},
        {"16, span", [](Bytes& a) { put_be16(std::span<uint8_t>(a), 1, 0xBEEF); }, be16},
        {"32, pointer", [](Bytes& a) { put_be32(a.data() + 1, 0xDEADBEEF); }, be32},
        {"32, span", [](Bytes& a) { put_be32(std::span<uint8_t>(a), 1, 0xDEADBEEF); }, be32},
        {"64, pointer", [](Bytes& a) { put_be64(a.data() + 1, 0x0123456789ABCDEF); }, be64},
        {"64, span", [](Bytes& a) { put_be64(std::span<uint8_t>(a), 1, 0x0123456789ABCDEF); }, be64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcForm);
        Bytes a;
        a.fill(0xEE);
        c.put(a);
        EXPECT_EQ(a, c.want);
    }
}

// Each statement runs in a child process that must die with text matching obytesFits on its error
// output.
TEST(ObytesDeathTest, ReadPastTheSpanIsStopped)
{
    const uint8_t a[8] = {};
    // Eight bytes from offset 1 end at 9, one past the span; below, four bytes from offset 5 end
    // at 9 too.
    EXPECT_DEATH((void)get_be64(obytes(a, 8), 1), "obytesFits");
    EXPECT_DEATH((void)get_be32(obytes(a, 8), 5), "obytesFits");
}

} // namespace
