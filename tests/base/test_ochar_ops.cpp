// String operations: copy, append, fields, copies out, pad, strip, compare, search.
// Copies into caller areas are checked against guard bytes after the area.
#include "ochar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct OcharDestroyer
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using OcharPtr = std::unique_ptr<ochar, OcharDestroyer>;

// Passes the length explicitly, so zero bytes inside the text survive. Double-byte cases rely on
// this and build their std::string with a length too.
OcharPtr make(const std::string& text, unsigned short usCCSID = 850)
{
    return OcharPtr(ocharCreateFromFixed(text.data(), static_cast<int>(text.size()), usCCSID));
}

// Takes the length from iSizeUsed instead of stopping at a zero byte, so 1200 text can be compared
// in full.
std::string textOf(const ochar* p)
{
    return std::string(ocharGetBuffer(p), static_cast<size_t>(p->iSizeUsed));
}

int prefixOf(const ochar* p)
{
    const unsigned char* puc = reinterpret_cast<const unsigned char*>(p->data.pcBuffer);
    return (puc[0] << 8) | puc[1];
}

// A caller's area of a given size followed by guard bytes that nothing may touch.
constexpr unsigned char kGuard = 0xEE;
constexpr size_t kGuardBytes = 8;

// The area and the guard bytes lie in one vector filled with kGuard, so a write past the area
// stays inside the allocation and shows up in guardIntact. Area bytes that a call leaves alone
// also keep 0xEE. With szArea 0, data() still gives a usable pointer, and the first byte written
// already hits the guard.
struct GuardedArea
{
    explicit GuardedArea(size_t szArea) : szArea(szArea), bytes(szArea + kGuardBytes, kGuard) {}
    unsigned char* data() { return bytes.data(); }
    std::string area() const { return std::string(bytes.begin(), bytes.begin() + static_cast<long>(szArea)); }
    bool guardIntact() const
    {
        for (size_t i = szArea; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    size_t szArea;
    std::vector<unsigned char> bytes;
};

// The text is followed by its zero byte and the record is consistent.
void expectWellFormed(const ochar* p)
{
    EXPECT_EQ(ocharIsNotValid(p), 0);
    EXPECT_EQ(ocharGetBuffer(p)[p->iSizeUsed], '\0');
    // Double-byte classes hold two bytes per character, so 8 bytes must give a length of 4; other
    // classes count bytes.
    EXPECT_EQ(p->iLen, ocharIsDBCS(p) ? p->iSizeUsed / 2 : p->iSizeUsed);
}

} // namespace

TEST(OcharCopy, EdgeCases)
{
    // A source without a buffer changes nothing.
    ochar strNone;
    EXPECT_EQ(ocharInit(&strNone, 0, 850), 0);
    OcharPtr pTarget = make("KEEP");
    EXPECT_EQ(ocharCopy(&strNone, pTarget.get()), 0);
    EXPECT_EQ(textOf(pTarget.get()), "KEEP");

    // An empty source gives a target without a buffer one that holds the zero byte.
    OcharPtr pEmpty = make("");
    ochar strTarget;
    EXPECT_EQ(ocharInit(&strTarget, 0, 37), 0);
    EXPECT_EQ(ocharCopy(pEmpty.get(), &strTarget), 0);
    ASSERT_NE(strTarget.data.pcBuffer, nullptr);
    EXPECT_EQ(strTarget.data.pcBuffer[0], '\0');
    // ocharCopy leaves the CCSID of the target alone: the source is 850 and the target stays 37.
    EXPECT_EQ(strTarget.usCCSID, 37);
    expectWellFormed(&strTarget);
    ocharDelete(&strTarget);

    // A varchar target gets its prefix rewritten.
    OcharPtr pVarchar(ocharCreateFromVarchar("\x00\x02"
                                             "AB",
                                             850, 0));
    OcharPtr pLonger = make("LONGER");
    EXPECT_EQ(ocharCopy(pLonger.get(), pVarchar.get()), 0);
    EXPECT_EQ(prefixOf(pVarchar.get()), 6);
    EXPECT_EQ(textOf(pVarchar.get()), "LONGER");
    expectWellFormed(pVarchar.get());
}

// Unlike ocharCopy, ocharInitCopy takes over the CCSID of the source as well, and the record needs
// no initialisation beforehand.
TEST(OcharCopy, InitCopyTakesCcsidAndText)
{
    OcharPtr pSource = make(std::string("\x42\xC1\x42\xC2", 4), 300);
    ochar str;
    ASSERT_EQ(ocharInitCopy(&str, pSource.get()), 0);
    EXPECT_EQ(str.usCCSID, 300);
    EXPECT_EQ(str.iLen, 2);
    EXPECT_EQ(textOf(&str), std::string("\x42\xC1\x42\xC2", 4));
    expectWellFormed(&str);
    ocharDelete(&str);
}

TEST(OcharAppend, AppendsByClass)
{
    OcharPtr p = make("AB");
    OcharPtr q = make("CD");
    EXPECT_EQ(ocharAppend(p.get(), q.get()), 0);
    EXPECT_EQ(ocharAppendFixed(p.get(), "EF", 2), 0);
    EXPECT_EQ(ocharAppendChar(p.get(), 0x0147), 0); // the low byte only
    EXPECT_EQ(textOf(p.get()), "ABCDEFG");
    expectWellFormed(p.get());

    // A string appended to itself.
    EXPECT_EQ(ocharAppend(p.get(), p.get()), 0);
    // Source and target are the same record here, so growing the target must not lose the 7 source
    // bytes before they are copied behind themselves.
    EXPECT_EQ(textOf(p.get()), "ABCDEFGABCDEFG");
    expectWellFormed(p.get());

    OcharPtr pDbcs = make(std::string("\x42\xC1", 2), 300);
    // The count is in characters, not bytes: 3 characters of CCSID 300 are 6 bytes, which brings
    // the 2 bytes already there to 8.
    EXPECT_EQ(ocharAppendFixed(pDbcs.get(), "\x42\xC2\x42\xC3\x42\xC4", 3), 0);
    EXPECT_EQ(pDbcs->iSizeUsed, 8);
    EXPECT_EQ(pDbcs->iLen, 4);
    EXPECT_EQ(ocharAppendChar(pDbcs.get(), 0x3000), 0);
    EXPECT_EQ(pDbcs->iSizeUsed, 10);
    EXPECT_EQ(pDbcs->iLen, 5);
    // A double-byte character is stored high byte first, so 0x3000 ends the text as 30 00.
    EXPECT_EQ(textOf(pDbcs.get()), std::string("\x42\xC1\x42\xC2\x42\xC3\x42\xC4\x30\x00", 10));
    expectWellFormed(pDbcs.get());

    OcharPtr pBits = make("\x01", 65535);
    EXPECT_EQ(ocharAppendFixed(pBits.get(), "\x02\x03", 2), 0);
    EXPECT_EQ(pBits->iLen, 3);

    // No class: nothing appended.
    OcharPtr pNone = make("AB", 9997);
    EXPECT_EQ(ocharAppendFixed(pNone.get(), "CD", 2), 0x10002);
    EXPECT_EQ(textOf(pNone.get()), "AB");
}

// After each append the prefix has to be rewritten in its own unit. Two characters of CCSID 300
// give prefix 2 with OCHAR_F_REAL_LENGTH but 4 without it, though both texts take 4 bytes.
TEST(OcharAppend, VarcharPrefixFollowsEveryGrowth)
{
    OcharPtr p(ocharCreateVarchar(0, 300, OCHAR_F_REAL_LENGTH));
    ASSERT_TRUE(p);
    EXPECT_EQ(ocharAppendChar(p.get(), 0x42C1), 0);
    EXPECT_EQ(ocharAppendChar(p.get(), 0x42C2), 0);
    EXPECT_EQ(prefixOf(p.get()), 2); // characters
    EXPECT_EQ(p->iSizeUsed, 4);

    OcharPtr q(ocharCreateVarchar(1, 300, 0));
    EXPECT_EQ(ocharAppendChar(q.get(), 0x42C1), 0);
    EXPECT_EQ(ocharAppendChar(q.get(), 0x42C2), 0);
    EXPECT_EQ(prefixOf(q.get()), 4); // bytes
    // Comparing 7 bytes covers the prefix, 4 text bytes and the terminator.
    EXPECT_EQ(std::memcmp(q->data.pcBuffer, "\x00\x04\x42\xC1\x42\xC2", 7), 0);
}

TEST(OcharAppend, GrowingAttachedBufferLeavesItAlone)
{
    GuardedArea area(6);
    std::memcpy(area.data(), "ABC\0\xEE\xEE", 6);
    ochar str;
    EXPECT_EQ(ocharInit(&str, 0, 850), 0);
    // The size given is 5 for an area of 6, because the terminator needs a byte beyond
    // iSizeBuffer.
    ocharSetBuffer(&str, reinterpret_cast<char*>(area.data()), 5, 3);

    EXPECT_EQ(ocharAppendFixed(&str, "D", 1), 0); // fits: written in place
    EXPECT_EQ(area.area().substr(0, 5), std::string("ABCD\0", 5));
    // 4 used bytes plus 4 new ones exceed the size of 5, so the string moves to a buffer of its
    // own. The caller's area keeps ABCD, and from here on ocharDelete has something to free.
    EXPECT_EQ(ocharAppendFixed(&str, "EFGH", 4), 0); // does not: an owned copy
    EXPECT_EQ(textOf(&str), "ABCDEFGH");
    EXPECT_NE(str.usFlags & OCHAR_F_BUFFER_OWNED, 0);
    EXPECT_EQ(area.area().substr(0, 5), std::string("ABCD\0", 5));
    EXPECT_TRUE(area.guardIntact());
    ocharDelete(&str);
}

// A width above 0 cuts or fills the text to that many bytes. Width 0 takes the whole text and, if
// a pad is given, strips trailing pads. So AB at width 4 becomes AB and two blanks, then the
// comma, then CD without its blanks. The separator follows the first string unless that is missing
// or was stripped to nothing, and separator 0 adds none.
TEST(OcharConcatene, FieldsStrippedTextsAndSeparator)
{
    struct Case
    {
        const char* pzcFirst; // none for no first string
        int iWidth1;
        unsigned short usPad1;
        const char* pzcSecond;
        int iWidth2;
        unsigned short usPad2;
        unsigned short usSep;
        std::string expected;
    };
    const Case cases[] = {
        {"AB", 4, ' ', "CD  ", 0, ' ', ',', "AB  ,CD"},
        {"ABCDEF", 3, ' ', "X", 2, '*', 0, "ABCX*"},
        {"   ", 0, ' ', "X", 0, 0, ',', "X"}, // stripped to nothing: no separator
        {"", 0, 0, "X", 0, 0, ',', ",X"},     // not stripped: the separator follows
        {nullptr, 0, 0, "Y  ", 0, ' ', ',', "Y"},
        {"A", 0, 0, nullptr, 0, 0, ';', "A;"},
    };
    for (const Case& c : cases) {
        OcharPtr pTarget = make(">");
        OcharPtr p1 = c.pzcFirst != nullptr ? make(c.pzcFirst) : nullptr;
        OcharPtr p2 = c.pzcSecond != nullptr ? make(c.pzcSecond) : nullptr;
        EXPECT_EQ(ocharConcatene(pTarget.get(), p1.get(), c.iWidth1, c.usPad1, p2.get(), c.iWidth2, c.usPad2, c.usSep),
                  0);
        // The leading '>' shows that the result is appended to the target and does not replace its
        // text.
        EXPECT_EQ(textOf(pTarget.get()), ">" + c.expected);
        expectWellFormed(pTarget.get());
    }
}

TEST(OcharConcatene, DbcsFieldIsFilledWithPadPairs)
{
    OcharPtr pTarget(ocharCreate(0, 300));
    EXPECT_EQ(ocharAppendChar(pTarget.get(), 0x42C1), 0);
    OcharPtr pSource = make(std::string("\x42\xC2", 2), 300);
    // The width of 6 counts bytes even for a double-byte class: one character takes 2, and two pad
    // pairs fill the other 4.
    EXPECT_EQ(ocharConcatene(pTarget.get(), pSource.get(), 6, 0x4040, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(textOf(pTarget.get()), std::string("\x42\xC1\x42\xC2\x40\x40\x40\x40", 8));
    EXPECT_EQ(pTarget->iLen, 4);
}

TEST(OcharCopyOut, CopyToCharStopsAtTheCount)
{
    struct Case
    {
        const char* pzcText;
        int n;
        int iCopied;
    };
    const Case cases[] = {{"ABC", 2, 2}, {"ABC", 5, 3}, {"ABC", 0, 0}, {"ABC", -1, 0}, {"", 4, 0}};
    for (const Case& c : cases) {
        OcharPtr p = make(c.pzcText);
        // The area is exactly n bytes, or empty for n of 0 or less. A terminator written after a
        // cut text would therefore land in the guard; the call copies text bytes and returns how
        // many.
        GuardedArea area(c.n > 0 ? static_cast<size_t>(c.n) : 0);
        EXPECT_EQ(ocharCopyToChar(p.get(), area.data(), c.n), c.iCopied);
        EXPECT_EQ(area.area().substr(0, static_cast<size_t>(c.iCopied)),
                  std::string(c.pzcText, static_cast<size_t>(c.iCopied)));
        EXPECT_TRUE(area.guardIntact()) << c.pzcText << " " << c.n;
    }
}

// A text that is too long still fills the field, but the call returns 0x18001 to report the cut.
// Double-byte text is padded in pairs. At width 5, 1200 text of 2 bytes gets one pair 00 20, and
// the odd last byte takes the low pad byte 20.
TEST(OcharCopyOut, FixedFieldIsCutOrPadded)
{
    struct Case
    {
        std::string text;
        unsigned short usCCSID;
        int iWidth;
        unsigned short usPad;
        std::string field;
        int rc;
    };
    const Case cases[] = {
        {"ABC", 850, 5, 0x20, "ABC  ", 0},
        {"ABCDEF", 850, 4, 0x20, "ABCD", 0x18001},
        {"ABC", 850, 3, 0x20, "ABC", 0},
        {"", 850, 2, 0x0140, "@@", 0}, // low byte of the pad
        {std::string("\x42\xC1", 2), 300, 6, 0x4040, std::string("\x42\xC1\x40\x40\x40\x40", 6), 0},
        {std::string("\x00\x41", 2), 1200, 6, 0x0020, std::string("\x00\x41\x00\x20\x00\x20", 6), 0},
        {std::string("\x00\x41", 2), 1200, 5, 0x0020, std::string("\x00\x41\x00\x20\x20", 5), 0},
        {std::string("\x00\x41\x00\x42", 4), 1200, 2, 0x0020, std::string("\x00\x41", 2), 0x18001},
        {"AB", 850, 0, 0x20, "", 0x18001},
    };
    for (const Case& c : cases) {
        OcharPtr p = make(c.text, c.usCCSID);
        GuardedArea area(static_cast<size_t>(c.iWidth));
        EXPECT_EQ(ocharCopyToCharFixed(p.get(), area.data(), c.iWidth, c.usPad), c.rc);
        EXPECT_EQ(area.area(), c.field);
        EXPECT_TRUE(area.guardIntact()) << c.iWidth;
    }
}

// iMax counts characters with OCHAR_F_REAL_LENGTH and bytes without it, like the prefix itself.
// Three characters of CCSID 300 thus fit a limit of 3 with the flag, but need 6 without it. A text
// that is too long is refused whole, not cut, and the prefix is set to 0.
TEST(OcharCopyOut, VarcharAreaHoldsPrefixAndText)
{
    struct Case
    {
        std::string text;
        unsigned short usCCSID;
        int iMax;
        unsigned short usFlags;
        int rc;
        int iPrefix;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ", 850, 9, 0, 0x18001, 0},
        {"ABCDEFGHIJ", 850, 10, 0, 0, 10},
        {"", 850, 0, 0, 0, 0},
        {std::string("\x42\xC1\x42\xC2\x42\xC3", 6), 300, 3, OCHAR_F_REAL_LENGTH, 0, 3},
        {std::string("\x42\xC1\x42\xC2\x42\xC3", 6), 300, 3, 0, 0x18001, 0},
        {std::string("\x42\xC1\x42\xC2\x42\xC3", 6), 300, 6, 0, 0, 6},
    };
    for (const Case& c : cases) {
        OcharPtr p = make(c.text, c.usCCSID);
        size_t szText = c.rc == 0 ? c.text.size() : 0;
        // For a refused copy the area is just the prefix, so a single text byte written would
        // reach the guard. The prefix bytes start as 0xEE, so reading 0 proves that the call wrote
        // them.
        GuardedArea area(2 + szText);
        EXPECT_EQ(ocharCopyToVarchar(p.get(), area.data(), c.iMax, c.usFlags), c.rc);
        EXPECT_EQ((area.bytes[0] << 8) | area.bytes[1], c.iPrefix);
        EXPECT_EQ(area.area().substr(2), c.text.substr(0, szText));
        EXPECT_TRUE(area.guardIntact()) << c.iMax;
    }
}

TEST(OcharCopyOut, VarcharRefusesLengthsBeyondItsPrefix)
{
    // 40000 bytes read as a 16-bit prefix would pass as negative, and so below any
    // limit: the copy must refuse instead of writing 40000 bytes.
    std::string text(40000, 'x');
    OcharPtr p = make(text);
    // As a signed 16-bit number 40000 becomes -25536. With 32767 the text exceeds the limit given;
    // with 50000 it would fit that limit, so the refusal has to come from the range of the prefix.
    for (int iMax : {32767, 50000}) {
        GuardedArea area(2);
        EXPECT_EQ(ocharCopyToVarchar(p.get(), area.data(), iMax, 0), 0x18001);
        EXPECT_EQ(area.bytes[0], 0);
        EXPECT_EQ(area.bytes[1], 0);
        EXPECT_TRUE(area.guardIntact());
    }
}

// n counts characters. Padding at the start also cuts at the start, so ABCDE at 3 keeps CDE, while
// the end action keeps ABC. For CCSID 300, one character padded to 3 at the start becomes two pad
// pairs and the text, 6 bytes in all.
TEST(OcharPad, FitsToLengthAtEitherEnd)
{
    struct Case
    {
        std::string text;
        unsigned short usCCSID;
        int n;
        int iAction;
        unsigned short usPad;
        std::string expected;
    };
    const Case cases[] = {
        {"AB", 850, 4, OCHAR_PAD_START, '*', "**AB"},
        {"AB", 850, 4, OCHAR_PAD_END, '*', "AB**"},
        {"ABCDE", 850, 3, OCHAR_PAD_START, '*', "CDE"},
        {"ABCDE", 850, 3, OCHAR_PAD_END, '*', "ABC"},
        {"ABC", 850, 3, OCHAR_PAD_START, '*', "ABC"},
        {"ABC", 850, 0, OCHAR_PAD_END, '*', ""},
        {"", 65535, 2, OCHAR_PAD_END, 0x00, std::string("\0\0", 2)},
        {"AB", 850, 4, OCHAR_PAD_START | OCHAR_PAD_END, '*', "**AB"}, // the start wins
        {std::string("\x42\xC1", 2), 300, 3, OCHAR_PAD_START, 0x4040, std::string("\x40\x40\x40\x40\x42\xC1", 6)},
        {std::string("\x42\xC1", 2), 300, 2, OCHAR_PAD_END, 0x4040, std::string("\x42\xC1\x40\x40", 4)},
        {std::string("\x42\xC1\x42\xC2\x42\xC3", 6), 300, 1, OCHAR_PAD_START, 0x4040, std::string("\x42\xC3", 2)},
        {std::string("\x42\xC1\x42\xC2\x42\xC3", 6), 300, 2, OCHAR_PAD_END, 0x4040, std::string("\x42\xC1\x42\xC2", 4)},
    };
    for (const Case& c : cases) {
        OcharPtr p = make(c.text, c.usCCSID);
        EXPECT_EQ(ocharPad(p.get(), c.n, c.iAction, c.usPad), 0);
        EXPECT_EQ(textOf(p.get()), c.expected);
        EXPECT_EQ(p->iLen, c.n);
        expectWellFormed(p.get());
    }
}

TEST(OcharPad, WritesNothingPastAnAttachedArea)
{
    // A caller's area of 6 bytes of text plus the zero byte, then guards.
    GuardedArea area(7);
    std::memcpy(area.data(), "AB\0\0\0\0\0", 7);
    ochar str;
    EXPECT_EQ(ocharInit(&str, 0, 850), 0);
    ocharSetBuffer(&str, reinterpret_cast<char*>(area.data()), 6, 2);
    // The target length equals the buffer size, so the work is done in place: AB moves 4 bytes to
    // the right, and the terminator goes to index 6, the last byte of the area.
    EXPECT_EQ(ocharPad(&str, 6, OCHAR_PAD_START, '.'), 0);
    EXPECT_EQ(area.area(), std::string("....AB\0", 7));
    EXPECT_TRUE(area.guardIntact());
    ocharDelete(&str);
}

TEST(OcharPad, VarcharPrefixFollows)
{
    OcharPtr p(ocharCreateFromVarchar("\x00\x02"
                                      "AB",
                                      850, 0));
    EXPECT_EQ(ocharPad(p.get(), 5, OCHAR_PAD_END, ' '), 0);
    EXPECT_EQ(prefixOf(p.get()), 5);
    EXPECT_EQ(textOf(p.get()), "AB   ");
}

// The result is the new length in characters. Blanks at the start or inside the text stay, so " A
// B " gives 4. Double-byte text is compared in whole pairs: 20 00 does not match pad 0x0020
// although it contains the same two bytes.
TEST(OcharStrip, DropsTrailingPads)
{
    struct Case
    {
        std::string text;
        unsigned short usCCSID;
        unsigned short usPad;
        int iResult;
        std::string expected;
    };
    const Case cases[] = {
        {"AB  ", 850, 0x20, 2, "AB"},
        {"    ", 850, 0x20, 0, ""},
        {"", 850, 0x20, 0, ""},
        {" A B ", 850, 0x20, 4, " A B"},
        {"AB\xE9\xE9", 850, 0xE9, 2, "AB"},
        {std::string("\x42\xC1\x40\x40\x40\x40", 6), 300, 0x4040, 1, std::string("\x42\xC1", 2)},
        {std::string("\x42\xC1\x40\x40", 4), 300, 0x4041, 2, std::string("\x42\xC1\x40\x40", 4)},
        {std::string("\x00\x41\x00\x20\x00\x20", 6), 1200, 0x0020, 1, std::string("\x00\x41", 2)},
        {std::string("\x20\x00", 2), 1200, 0x0020, 1, std::string("\x20\x00", 2)}, // pairs, not bytes
    };
    for (const Case& c : cases) {
        OcharPtr p = make(c.text, c.usCCSID);
        EXPECT_EQ(ocharStrip(p.get(), c.usPad), c.iResult);
        EXPECT_EQ(textOf(p.get()), c.expected);
        EXPECT_EQ(p->iLen, c.iResult);
        expectWellFormed(p.get());
    }
}

// The rest of the longer string is measured against the pad, so AB equals AB with two blanks but
// sorts before ABC. Bytes compare as unsigned, which puts 0x80 after A.
TEST(OcharCompare, TrailingPadsDoNotCount)
{
    struct Case
    {
        std::string a;
        std::string b;
        unsigned short usPad;
        int iSign;
    };
    const Case
        cases
            [] =
                {
                    {"AB", "AB  ", 0x20, 0},  {"AB  ", "AB", 0x20, 0}, {"AB", "ABC", 0x20, -1},
                    {"ABC", "AB", 0x20, 1},   {"ABD", "ABC", 0x20, 1}, {"AB", "AB\xE9", 0xE9, 0},
                    {"AB", "AB ", 0x120, -1}, // a pad above 0xFF matches no byte
                    {"\x80", "A", 0x20, 1},   // bytes compare unsigned
                    {"", "", 0x20, 0},        {"", "  ", 0x20, 0},     {"A B", "A", 0x20, 1},
                };
    for (const Case& c : cases) {
        OcharPtr pa = make(c.a);
        OcharPtr pb = make(c.b);
        int iResult = ocharCompare(pa.get(), pb.get(), c.usPad);
        // Reduces the result to -1, 0 or 1, because the test relies on its sign and not on its
        // size.
        EXPECT_EQ((iResult > 0) - (iResult < 0), c.iSign) << c.a << "|" << c.b;
    }
    // Differing CCSIDs are only reported; bit data is compared with anything.
    OcharPtr p37 = make("AB", 37);
    OcharPtr p850 = make("AB", 850);
    // Both strings hold the same bytes, and the result is 0 although their CCSIDs differ.
    EXPECT_EQ(ocharCompare(p37.get(), p850.get(), 0x20), 0);
}

// Results are offsets from 0, with -1 for no match. A zero byte inside the text is found at 1, but
// the terminator at offset 3 must not turn up as the last match.
TEST(OcharSearch, FirstAndLastByte)
{
    struct Case
    {
        std::string text;
        char c;
        int iFirst;
        int iLast;
    };
    const Case cases[] = {
        {"a.b.c", '.', 1, 3},
        {"a.b.c", 'x', -1, -1},
        {"a.b.c", 'a', 0, 0},
        {"", '.', -1, -1},
        {std::string("a\0b", 3), '\0', 1, 1}, // the terminator is not searched
    };
    for (const Case& c : cases) {
        OcharPtr p = make(c.text);
        EXPECT_EQ(ocharChr(p.get(), c.c), c.iFirst);
        EXPECT_EQ(ocharRChr(p.get(), c.c), c.iLast);
    }
}

TEST(OcharDeath, ClassAndActionFailuresAreAsserted)
{
    OcharPtr pNone = make("AB", 9997);
    EXPECT_DEATH((void)ocharPad(pNone.get(), 4, OCHAR_PAD_END, ' '), "Unknown xBCS");
    EXPECT_DEATH(ocharStrip(pNone.get(), ' '), "Not supported");
    OcharPtr p = make("AB");
    EXPECT_DEATH((void)ocharPad(p.get(), 4, 0, ' '), "Unknown Action for ocharPad\\(\\)");
    OcharPtr q = make("CD");
    // A width above 0 needs a pad to fill the field with, so width 4 with pad 0 trips the
    // assertion.
    EXPECT_DEATH((void)ocharConcatene(p.get(), q.get(), 4, 0, nullptr, 0, 0, 0), "isPad1 != 0");
    // With no first string, its width and pad of 0 are accepted, so the check on the second field
    // is reached.
    EXPECT_DEATH((void)ocharConcatene(p.get(), nullptr, 0, 0, q.get(), 4, 0, 0), "isPad2 != 0");
    // Here the string without a class is the target, while the source is ordinary 850 text: the
    // class of the target matters.
    EXPECT_DEATH((void)ocharConcatene(pNone.get(), q.get(), 4, ' ', nullptr, 0, 0, 0), "Unknown xBCS");
}
