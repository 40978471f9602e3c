// Strings: CCSID classes, creation, varchar form, ownership.
#include "ochar.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// CCSIDs this file registers; the class-table census leaves them out.
constexpr unsigned short kRegistered9999 = 9999;
constexpr unsigned short kRegistered9998 = 9998;

// Lets a unique_ptr release a string through ocharDestroy even when an ASSERT leaves the test
// early. The deleter is skipped for a null pointer, so a failed creation can be wrapped first and
// checked afterwards.
struct OcharDestroyer
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using OcharPtr = std::unique_ptr<ochar, OcharDestroyer>;

// Joins the first two stored bytes, high byte first, so 00 05 gives 5. They are read as unsigned
// because a plain char of 0x80 or more can be negative. The string must have a buffer.
int prefixOf(const ochar* p)
{
    const unsigned char* puc = reinterpret_cast<const unsigned char*>(p->data.pcBuffer);
    return (puc[0] << 8) | puc[1];
}

} // namespace

// A class word joins one class bit from 0x00F0 with at most one family bit from 0x0700. CCSID 850
// gives 0x0110: the class bit 0x0010, which is OCHAR_F_SBCS, and the family bit 0x0100.
TEST(OcharCcsid, BuiltInClassWords)
{
    struct Case
    {
        unsigned short usCCSID;
        unsigned int uiClass;
    };
    const Case cases[] = {
        {850, 0x0110},   {65535, 0x0080}, {971, 0x0040},  {1382, 0x0040},  {1200, 0x0420}, {1202, 0x0420},
        {13488, 0x0420}, {1208, 0x0440},  {37, 0x0210},   {500, 0x0210},   {300, 0x0220},  {301, 0x0120},
        {813, 0x0110},   {819, 0x0110},   {1051, 0x0010}, {61710, 0x0010}, {930, 0x0240},  {932, 0x0140},
        {61712, 0x0210}, {0, 0},          {1, 0},         {65534, 0},      {1209, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocharGetFlagCcsid(c.usCCSID), c.uiClass) << "CCSID " << c.usCCSID;
    }
}

TEST(OcharCcsid, TableHoldsEveryListedCcsidOnce)
{
    int iCount = 0;
    // The counter is wider than a CCSID because an unsigned short would wrap from 65535 to 0 and
    // the loop would not end.
    for (unsigned int ui = 0; ui <= 0xFFFF; ++ui) {
        // Another test may already have given 9999 a class in this process, and the count would
        // then depend on the test order.
        if (ui == kRegistered9999 || ui == kRegistered9998) {
            continue;
        }
        unsigned int uiClass = ocharGetFlagCcsid(static_cast<unsigned short>(ui));
        if (uiClass == 0) {
            continue;
        }
        ++iCount;
        // One class bit and at most one family bit.
        EXPECT_EQ(std::popcount(uiClass & 0x00F0), 1) << ui;
        EXPECT_LE(std::popcount(uiClass & 0x0700), 1) << ui;
        // Bits outside 0x07F0 must stay clear because the class word shares usFlags with other
        // flags; 0x0001 there marks an owned buffer.
        EXPECT_EQ(uiClass & ~0x07F0u, 0u) << ui;
    }
    EXPECT_EQ(iCount, 463);
}

TEST(OcharCcsid, UnregisteredHasNoClassUntilRegistered)
{
    OcharPtr pBefore(ocharCreate(4, kRegistered9999));
    ASSERT_TRUE(pBefore);
    EXPECT_EQ(pBefore->usFlags, OCHAR_F_BUFFER_OWNED);

    EXPECT_EQ(ocharRegisterCcsid(kRegistered9999, 0x10), 0);
    OcharPtr pAfter(ocharCreate(4, kRegistered9999));
    ASSERT_TRUE(pAfter);
    EXPECT_EQ(pAfter->usFlags, OCHAR_F_BUFFER_OWNED | OCHAR_F_SBCS);

    // The first class given wins.
    EXPECT_EQ(ocharRegisterCcsid(kRegistered9999, 0x20), 0);
    EXPECT_EQ(ocharGetFlagCcsid(kRegistered9999), 0x10u);
}

// CCSIDs 0, 1 and 65534 and unusable class words are refused with 0x18008, and the lookup
// afterwards shows that no class was stored. A CCSID with a built-in class returns 0 yet keeps it:
// 37 asked to become 0x40 still reads 0x0210.
TEST(OcharCcsid, RegistrationRefusals)
{
    struct Case
    {
        unsigned short usCCSID;
        unsigned int uiClass;
        int rc;
        unsigned int uiClassAfter;
    };
    const Case cases[] = {
        {65534, 0x10, 0x18008, 0},
        {0, 0x10, 0x18008, 0},
        {1, 0x40, 0x18008, 0},
        {kRegistered9998, 0, 0x18008, 0},
        {kRegistered9998, 0x0001, 0x18008, 0},  // no class or family bit
        {kRegistered9998, 0x10000, 0x18008, 0}, // beyond the class word
        {37, 0x40, 0, 0x0210},                  // built-in classes stay
        {850, 0x20, 0, 0x0110},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocharRegisterCcsid(c.usCCSID, c.uiClass), c.rc) << c.usCCSID;
        EXPECT_EQ(ocharGetFlagCcsid(c.usCCSID), c.uiClassAfter) << c.usCCSID;
    }
}

// CCSID 0 is replaced by 850. Size 0 sets the CCSID and class but gives no buffer, so the flags
// lack the ownership bit 0x0001 and the string counts as not valid.
TEST(Ochar, InitGivesCcsidClassAndBuffer)
{
    struct Case
    {
        int iSize;
        unsigned short usCCSID;
        unsigned short usCCSIDAfter;
        unsigned short usFlags;
        bool boValid;
    };
    const Case cases[] = {
        {0, 0, 850, 0x0110, false},    {8, 0, 850, 0x0111, true},       {8, 850, 850, 0x0111, true},
        {8, 1200, 1200, 0x0421, true}, {3, 65535, 65535, 0x0081, true}, {3, 1382, 1382, 0x0041, true},
    };
    for (const Case& c : cases) {
        ochar str;
        // Fills the record with a nonzero pattern so that a field ocharInit leaves unset cannot
        // pass as 0 by chance.
        std::memset(&str, 0xA5, sizeof(str));
        ASSERT_EQ(ocharInit(&str, c.iSize, c.usCCSID), 0);
        EXPECT_EQ(str.usCCSID, c.usCCSIDAfter);
        EXPECT_EQ(str.usFlags, c.usFlags);
        EXPECT_EQ(str.iSizeBuffer, c.iSize);
        EXPECT_EQ(str.iSizeUsed, 0);
        EXPECT_EQ(str.iLen, 0);
        EXPECT_EQ(ocharIsNotValid(&str) == 0, c.boValid);
        if (c.boValid) {
            // The upper bound is inclusive: the buffer has one byte beyond iSizeBuffer for the
            // terminator, so size 3 means checking bytes 0 to 3.
            for (int i = 0; i <= c.iSize; ++i) {
                EXPECT_EQ(str.data.pcBuffer[i], 0);
            }
        } else {
            EXPECT_EQ(str.data.pcBuffer, nullptr);
        }
        ocharDelete(&str);
    }
}

// iSizeUsed counts bytes and iLen characters. A double-byte class halves the bytes, so 6 bytes of
// 1200 are 3 characters and 3 bytes of 300 are 1, with the odd byte still counted in iSizeUsed.
// For 1208 iLen is the byte count.
TEST(Ochar, FixedTextCountsCharactersByClass)
{
    struct Case
    {
        unsigned short usCCSID;
        const char* pzcText;
        int iBytes;
        int iLen;
        unsigned short usFlags;
    };
    const Case cases[] = {
        {1200, "\0A\0B\0C", 6, 3, 0x0421},   {850, "ABC", 3, 3, 0x0111}, {1208, "ABC", 3, 3, 0x0441},
        {300, "\x42\xC1\x42", 3, 1, 0x0221}, // an odd DBCS count cuts the half character
        {65535, "", 0, 0, 0x0081},
    };
    for (const Case& c : cases) {
        OcharPtr p(ocharCreateFromFixed(c.pzcText, c.iBytes, c.usCCSID));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->iSizeUsed, c.iBytes);
        EXPECT_EQ(p->iSizeBuffer, c.iBytes);
        EXPECT_EQ(p->iLen, c.iLen);
        EXPECT_EQ(p->usFlags, c.usFlags);
        EXPECT_EQ(std::memcmp(ocharGetBuffer(p.get()), c.pzcText, static_cast<size_t>(c.iBytes)), 0);
        EXPECT_EQ(ocharGetBuffer(p.get())[c.iBytes], '\0');
    }
}

// With OCHAR_F_REAL_LENGTH the prefix counts characters, otherwise bytes. For CCSID 300, prefix 3
// with the flag covers 6 bytes, while prefix 4 without it covers 4 bytes or 2 characters. For 850
// both readings agree.
TEST(Ochar, VarcharPrefixCountsBytesOrCharacters)
{
    struct Case
    {
        const char* pzcVarchar;
        unsigned short usCCSID;
        unsigned short usFlags;
        int iBytes;
        int iLen;
    };
    // The literals are split after the prefix because a hex escape takes in the hex digits that
    // follow it, and A, B and C are hex digits.
    const Case cases[] = {
        {"\x00\x03"
         "\x42\xC1\x42\xC2\x42\xC3",
         300, OCHAR_F_REAL_LENGTH, 6, 3},
        {"\x00\x04"
         "\x42\xC1\x42\xC2",
         300, 0, 4, 2},
        {"\x00\x03"
         "ABC",
         850, 0, 3, 3},
        {"\x00\x03"
         "ABC",
         850, OCHAR_F_REAL_LENGTH, 3, 3},
        {"\x00\x00", 37, 0, 0, 0},
    };
    for (const Case& c : cases) {
        OcharPtr p(ocharCreateFromVarchar(c.pzcVarchar, c.usCCSID, c.usFlags));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->iSizeUsed, c.iBytes);
        EXPECT_EQ(p->iLen, c.iLen);
        EXPECT_EQ(prefixOf(p.get()), static_cast<unsigned char>(c.pzcVarchar[1]));
        EXPECT_EQ(p->usFlags & (OCHAR_F_VARCHAR | OCHAR_F_BUFFER_OWNED | OCHAR_F_REAL_LENGTH),
                  OCHAR_F_VARCHAR | OCHAR_F_BUFFER_OWNED | c.usFlags);
        EXPECT_EQ(std::memcmp(ocharGetBuffer(p.get()), c.pzcVarchar + 2, static_cast<size_t>(c.iBytes)), 0);
        EXPECT_EQ(ocharGetBuffer(p.get())[c.iBytes], '\0');
    }
}

// The prefix is a signed 16-bit number, so FF FE means -2. The record passed in is uninitialised,
// and a refusal still has to leave it with a null buffer.
TEST(Ochar, VarcharWithNegativePrefixIsRefused)
{
    const char acVarchar[] = "\xFF\xFE"
                             "AB";
    ochar str;
    EXPECT_EQ(ocharInitFromVarchar(&str, acVarchar, 850, 0), 0x10002);
    EXPECT_EQ(str.data.pcBuffer, nullptr);
    EXPECT_EQ(ocharCreateFromVarchar(acVarchar, 850, 0), nullptr);
}

// The class and family bits passed by the caller give way to those of the CCSID: DBCS and ASCII go
// and 0x0210 for 37 comes in. The bit 0x0800 is carried over.
TEST(Ochar, ExtraFlagBitsSurviveButClassIsReplaced)
{
    OcharPtr p(ocharCreateFromVarchar("\x00\x01"
                                      "A",
                                      37, 0x0800 | OCHAR_F_DBCS | OCHAR_F_ASCII));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->usFlags, 0x0800 | OCHAR_F_VARCHAR | OCHAR_F_BUFFER_OWNED | 0x0210);
}

TEST(Ochar, CloneOfVarcharOwnsItsCopy)
{
    OcharPtr p(ocharCreateFromVarchar("\x00\x05"
                                      "HELLO",
                                      850, 0));
    ASSERT_TRUE(p);
    OcharPtr q(ocharClone(p.get()));
    ASSERT_TRUE(q);
    EXPECT_NE(q->data.pcBuffer, p->data.pcBuffer);
    EXPECT_EQ(q->usFlags, p->usFlags);
    EXPECT_EQ(q->iSizeUsed, 5);
    EXPECT_EQ(q->iLen, 5);
    EXPECT_EQ(q->iSizeBuffer, p->iSizeBuffer);
    EXPECT_EQ(std::memcmp(q->data.pcBuffer,
                          "\x00\x05"
                          "HELLO",
                          8),
              0);
    EXPECT_EQ(ocharClone(nullptr), nullptr);
}

TEST(Ochar, CloneOfAttachedBufferReadsNothingPastTheText)
{
    // A caller's buffer without a terminator, exactly as long as its text: the
    // clone must neither read past it nor lack its own zero byte.
    auto pcArea = std::make_unique<char[]>(4);
    std::memcpy(pcArea.get(), "WXYZ", 4);
    ochar str;
    // Size 0 leaves the record without a buffer of its own. ocharSetBuffer needs that, since it
    // asserts against replacing an owned buffer.
    EXPECT_EQ(ocharInit(&str, 0, 850), 0);
    ocharSetBuffer(&str, pcArea.get(), 4, 4);
    OcharPtr q(ocharClone(&str));
    ASSERT_TRUE(q);
    EXPECT_STREQ(ocharGetBuffer(q.get()), "WXYZ");
    EXPECT_EQ(q->usFlags & OCHAR_F_BUFFER_OWNED, OCHAR_F_BUFFER_OWNED);
    ocharDelete(&str);
}

// After ocharGiveData the caller owns the buffer and releases it with std::free. The cleared
// ownership flag keeps ocharDestroy from freeing it along with the record.
TEST(Ochar, GiveDataHandsTheBufferOver)
{
    ochar* p = ocharCreateFromFixed("ABC", 3, 850);
    ASSERT_NE(p, nullptr);
    char* pcData = ocharGiveData(p);
    EXPECT_EQ(p->usFlags & OCHAR_F_BUFFER_OWNED, 0);
    ocharDestroy(p);
    EXPECT_STREQ(pcData, "ABC"); // still ours: the leak checker would flag a lost one
    std::free(pcData);
}

TEST(Ochar, DeleteLeavesCallerBufferAlone)
{
    char acArea[8] = "ABCDEFG";
    ochar str;
    EXPECT_EQ(ocharInit(&str, 0, 850), 0);
    ocharSetBuffer(&str, acArea, 7, 3);
    EXPECT_EQ(str.iLen, 3);
    EXPECT_EQ(ocharIsNotValid(&str), 0);
    ocharDelete(&str);
    EXPECT_STREQ(acArea, "ABCDEFG");
    EXPECT_EQ(str.data.pcBuffer, nullptr);
    EXPECT_EQ(str.usFlags, 0);
    EXPECT_EQ(str.usCCSID, 0);
}

// iSize is the room for text without the prefix. Prefix 3 fits sizes 3 and 5, prefix 4 exceeds
// size 3, and 80 00 is negative as a signed number. A refusal leaves the string without a buffer.
TEST(Ochar, SetVarcharChecksThePrefixAgainstTheArea)
{
    struct Case
    {
        const char* pzcVarchar;
        int iSize;
        int rc;
    };
    const Case cases[] = {
        {"\x00\x03"
         "ABC",
         3, 0},
        {"\x00\x03"
         "ABC",
         5, 0},
        {"\x00\x04"
         "ABC",
         3, 0x10002},
        {"\x80\x00"
         "ABC",
         3, 0x10002},
    };
    for (const Case& c : cases) {
        char acArea[2 + 5 + 1 + 1];
        std::memset(acArea, '#', sizeof(acArea));
        // Copies the prefix and three letters but no terminator. ocharSetVarchar has to write the
        // zero at index 5 itself, or the text would run on into the '#' filling.
        std::memcpy(acArea, c.pzcVarchar, 5);
        OcharPtr p(ocharCreateVarchar(0, 850, 0));
        ASSERT_TRUE(p);
        EXPECT_EQ(ocharSetVarchar(p.get(), acArea, c.iSize), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(p->iSizeUsed, 3);
            EXPECT_STREQ(ocharGetBuffer(p.get()), "ABC");
        } else {
            EXPECT_EQ(p->data.pcBuffer, nullptr);
            EXPECT_EQ(acArea[5], '#');
        }
    }
}

// The varchar and character-count flags have to go with the old text, or the first two bytes of
// the new text would be taken for a prefix.
TEST(Ochar, ResetFromFixedEndsVarcharForm)
{
    OcharPtr p(ocharCreateFromVarchar("\x00\x02"
                                      "AB",
                                      850, OCHAR_F_REAL_LENGTH));
    ASSERT_TRUE(p);
    EXPECT_EQ(ocharResetFromFixed(p.get(), "\x00X\x00Y", 4, 1200), 0);
    EXPECT_EQ(p->usFlags, OCHAR_F_BUFFER_OWNED | 0x0420);
    EXPECT_EQ(p->iSizeUsed, 4);
    EXPECT_EQ(p->iLen, 2);
    EXPECT_EQ(std::memcmp(ocharGetBuffer(p.get()), "\x00X\x00Y\x00", 5), 0);
}

// ocharClean empties the text and zeroes the prefix but keeps the buffer size. ocharResetCodePage
// drops the text as well: after the switch to 300 none of the 4 bytes count as used.
TEST(Ochar, CleanAndResetCodePageEmpty)
{
    OcharPtr p(ocharCreateFromVarchar("\x00\x03"
                                      "ABC",
                                      850, 0));
    ASSERT_TRUE(p);
    ocharClean(p.get());
    EXPECT_EQ(p->iSizeUsed, 0);
    EXPECT_EQ(p->iLen, 0);
    EXPECT_EQ(prefixOf(p.get()), 0);
    EXPECT_EQ(ocharGetBuffer(p.get())[0], '\0');
    EXPECT_EQ(p->iSizeBuffer, 3);

    OcharPtr q(ocharCreateFromFixed("ABCD", 4, 850));
    ocharResetCodePage(q.get(), 300);
    EXPECT_EQ(q->usCCSID, 300);
    EXPECT_EQ(q->usFlags, OCHAR_F_BUFFER_OWNED | 0x0220);
    EXPECT_EQ(q->iSizeUsed, 0);
    EXPECT_EQ(ocharGetCodePage(q.get()), 300);
}

// A valid string has a buffer and keeps 0 <= iLen <= iSizeUsed <= iSizeBuffer. The refused entries
// break this, for example with 4 used bytes in a buffer of 3.
TEST(Ochar, NotValidChecks)
{
    char acArea[4] = "";
    struct Case
    {
        char* pcBuffer;
        int iSizeBuffer;
        int iSizeUsed;
        int iLen;
        int rc;
    };
    const Case cases[] = {
        {acArea, 3, 2, 2, 0},         {nullptr, 3, 2, 2, 0x10002}, {acArea, -1, 0, 0, 0x10002},
        {acArea, 3, -1, -1, 0x10002}, {acArea, 3, 4, 4, 0x10002},  {acArea, 3, 2, 3, 0x10002},
    };
    for (const Case& c : cases) {
        ochar str{};
        str.data.pcBuffer = c.pcBuffer;
        str.iSizeBuffer = c.iSizeBuffer;
        str.iSizeUsed = c.iSizeUsed;
        str.iLen = c.iLen;
        EXPECT_EQ(ocharIsNotValid(&str), c.rc);
    }
    EXPECT_EQ(ocharIsNotValid(nullptr), 0x10002);
}

// EXPECT_DEATH runs its statement in a child process, so the records here are unchanged for the
// next check. CCSID 0, which ocharInit turns into 850, is asserted against by ocharInitFromFixed.
TEST(OcharDeath, PreconditionsAreAsserted)
{
    ochar str;
    EXPECT_DEATH((void)ocharInitFromFixed(&str, "A", 1, 0), "usCCSID != 0");
    EXPECT_DEATH((void)ocharInit(&str, -1, 850), "iSize >= 0");
    OcharPtr p(ocharCreateFromFixed("A", 1, 850));
    char acArea[4] = "";
    EXPECT_DEATH(ocharSetBuffer(p.get(), acArea, 3, 0), "OCHAR_F_BUFFER_OWNED");
    ochar strDbcs;
    EXPECT_EQ(ocharInit(&strDbcs, 0, 300), 0);
    EXPECT_DEATH(ocharSetBuffer(&strDbcs, acArea, 3, 3), "iSizeUsed % 2");
}
