/*
 * Tests how sysibmGetDefaultValue finds a column's default in a packed table descriptor. Each case
 * builds descriptor bytes with packedDescriptor or by hand, and defaultOf wraps them in a table
 * row and a column row and turns the answer into plain text. The damage tests start from one good
 * descriptor and change single bytes of a copy, so the cases do not affect each other.
 */
#include "vrk3sysibm.h"

#include "packed_desc.h"
#include "syscolumn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const ochar* p)
{
    return p == nullptr ? "<none>" : std::string(ocharGetBuffer(p), size_t(p->iSizeUsed));
}

std::string defaultOf(const std::vector<uint8_t>& desc, int16_t sColno, uint16_t* pusCcsid = nullptr)
{
    SystablesPtr ptable = makeSystable(desc);
    SyscolumnsPtr pcolumn = makeSyscolumn("C", 452, 5, 0, sColno);
    ochar* p = sysibmGetDefaultValue(ptable.get(), pcolumn.get());
    std::string s = text(p);
    if (p != nullptr && pusCcsid != nullptr)
        *pusCcsid = p->usCCSID;
    ocharDestroy(p);
    return s;
}

TEST(SysibmDefault, WalksTheEntriesOfBothVersionsToTheColumnsOwn)
{
    // Column 2 has an entry with an empty value and column 9 has no entry; both must read as none.
    // Column 1 names no CCSID and is expected with 850, column 4 with its last argument true as
    // 0xFFFF.
    const std::vector<PackedColumn> columns = {{1, "'one'"}, {2, ""}, {3, "ABC  ", 37}, {4, "x", 0, true}, {5, ""}};
    struct Case
    {
        int16_t sVersion;
        int16_t sColno;
        const char* pzcDefault;
        uint16_t usCcsid;
    };
    const Case cases[] = {
        {0x0A00, 1, "'one'", 850}, {0x0A00, 2, "<none>", 0}, {0x0A00, 3, "ABC  ", 37},  {0x0A01, 4, "x", 0xFFFF},
        {0x0A00, 5, "<none>", 0},  {0x0A00, 9, "<none>", 0}, {0x0900, 1, "'one'", 850}, {0x0900, 3, "ABC  ", 37},
        {0x0900, 4, "x", 0xFFFF},  {0x0900, 2, "<none>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << c.sVersion << " column " << std::dec << c.sColno);
        uint16_t usCcsid = 0;
        EXPECT_EQ(defaultOf(packedDescriptor(c.sVersion, columns), c.sColno, &usCcsid), c.pzcDefault);
        EXPECT_EQ(usCcsid, c.usCcsid);
    }
}

TEST(SysibmDefault, TableWithoutADescriptorOrWithAShortOneGivesNone)
{
    EXPECT_EQ(defaultOf({}, 1), "<none>");
    std::vector<uint8_t> shortDesc = packedDescriptor(0x0A00, {});
    EXPECT_EQ(defaultOf(shortDesc, 1), "<none>");
    EXPECT_EQ(defaultOf(std::vector<uint8_t>(5, 0), 1), "<none>");
}

// Lengths and offsets in a descriptor come from the catalog: a damaged one
// gives none, never a read past its bytes (the sanitizer build sees that).
TEST(SysibmDefault, DamagedDescriptorsGiveNoneWithoutReadingPastThem)
{
    const std::vector<uint8_t> good = packedDescriptor(0x0A00, {{1, "'one'"}, {2, "two"}});
    // That makes 536, so the last case below patches byte 652. The sum depends on the first value:
    // "'one'" has 5 bytes and takes 8, and a longer one could move the second entry.
    const size_t ulSecond = 416 + 112 + 8; // area of entry 1 at 416 + 112, its value rounded to 8
    struct Case
    {
        const char* pzcWhat;
        size_t ulAt;
        uint8_t ucByte;
    };
    const Case cases[] = {
        {"value length beyond the end", 416 + 112 + 4, 0x7F},
        {"name length pushes the area out", 416, 0xFF},
        {"entry length word huge", 416 + 63, 0xFF},
        {"stated total longer than the bytes", 0, 0x7F},
        {"second entry's value length beyond", ulSecond + 112 + 4, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::vector<uint8_t> bad = good;
        bad[c.ulAt] = c.ucByte;
        std::string s = defaultOf(bad, 2);
        // Damage may leave column 2 reachable, so its true value is accepted too, but a cut or
        // foreign string is not.
        EXPECT_TRUE(s == "<none>" || s == "two") << s;
    }
    // Every byte of the descriptor flipped in turn: no fault, at most a value.
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> bad = good;
        // The mask is not zero, so the byte does change. The result is dropped because a flip
        // inside the value itself legitimately gives another text.
        bad[i] ^= 0xA5;
        defaultOf(bad, 2);
    }
}

} // namespace
