// Translation between CCSIDs 37 and 850 by table, checked against ICU's converters.
#include "ochar.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct OcharDestroyer
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};
using OcharPtr = std::unique_ptr<ochar, OcharDestroyer>;

struct ConverterCloser
{
    void operator()(UConverter* p) const { ucnv_close(p); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A failed open is only recorded here and may return null, so callers must check the pointer. The
// later ICU call does nothing once err holds a failure.
ConverterPtr openStrict(const char* pzcName)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr p(ucnv_open(pzcName, &err));
    EXPECT_TRUE(U_SUCCESS(err)) << pzcName << ": " << u_errorName(err);
    // A character the code page lacks is an error, not a substitution byte.
    ucnv_setFromUCallBack(p.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return p;
}

// The code point of one byte of a single-byte code page.
UChar32 toUnicode(UConverter* pcnv, unsigned char uc)
{
    // One UTF-16 unit is enough because the characters of 37 and 850 all lie in the BMP; the
    // length check would report anything else.
    UChar auch[4];
    UErrorCode err = U_ZERO_ERROR;
    char c = static_cast<char>(uc);
    int32_t iLen = ucnv_toUChars(pcnv, auch, 4, &c, 1, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    EXPECT_EQ(iLen, 1);
    return auch[0];
}

// The single byte of a code point in a code page, -1 when the code page lacks it.
int fromUnicode(UConverter* pcnv, UChar32 cp)
{
    UChar uch = static_cast<UChar>(cp);
    char ac[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(pcnv);
    int32_t iLen = ucnv_fromUChars(pcnv, ac, sizeof(ac), &uch, 1, &err);
    // -1 lies outside the range of a byte, so it can never equal a table entry by accident.
    if (U_FAILURE(err) || iLen != 1) {
        return -1;
    }
    return static_cast<unsigned char>(ac[0]);
}

} // namespace

TEST(OcharTrans, TablesArePermutationsAndInverse)
{
    // With 256 entries and no value seen twice, the table must hit every byte once. That is what
    // makes an exact inverse possible, and the loop then checks the inverse starting from either
    // table.
    bool abSeen[256] = {};
    for (int i = 0; i < 256; ++i) {
        unsigned char uc = ocharTransEBCDIC_ASCII[i];
        EXPECT_FALSE(abSeen[uc]) << "0x" << std::hex << int(uc) << " twice";
        abSeen[uc] = true;
        EXPECT_EQ(ocharTransASCII_EBCDIC[uc], i);
        EXPECT_EQ(ocharTransEBCDIC_ASCII[ocharTransASCII_EBCDIC[i]], i);
    }
}

TEST(OcharTrans, SpotValues)
{
    struct Case
    {
        unsigned char ucEbcdic;
        unsigned char ucAscii;
    };
    // Each row pins one entry in both tables. The last four rows are control characters, which the
    // comparison with ICU skips, so their exact values are fixed only here.
    const Case cases[] = {
        {0x40, 0x20},
        {0xC1, 'A'},
        {0xC9, 'I'},
        {0xD1, 'J'},
        {0xE9, 'Z'},
        {0x81, 'a'},
        {0xA9, 'z'},
        {0xF0, '0'},
        {0xF9, '9'},
        {0x5A, '!'},
        {0x4B, '.'},
        {0x6B, ','},
        {0x7D, '\''},
        {0x7F, '"'},
        {0xBA, '['},
        {0xBB, ']'},
        {0xB0, '^'},
        {0x4F, '|'},
        {0x4A, 0xBD /* cent */},
        {0x5F, 0xAA /* not sign */},
        {0xC0, '{'},
        {0xD0, '}'},
        {0xE0, '\\'},
        {0xA1, '~'},
        {0x51, 0x82 /* e acute */},
        {0x25, 0x0A},
        {0x05, 0x09},
        {0x00, 0x00},
        {0x07, 0x7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ocharTransEBCDIC_ASCII[c.ucEbcdic], c.ucAscii) << std::hex << int(c.ucEbcdic);
        EXPECT_EQ(ocharTransASCII_EBCDIC[c.ucAscii], c.ucEbcdic) << std::hex << int(c.ucAscii);
    }
}

TEST(OcharTrans, TablesAgreeWithIcuForEveryGraphicCharacter)
{
    ConverterPtr pcnv37 = openStrict("ibm-37");
    ConverterPtr pcnv850 = openStrict("ibm-850");
    // Stops the test before a converter that failed to open is used.
    ASSERT_TRUE(pcnv37 && pcnv850);
    int iChecked = 0;
    for (int i = 0; i < 256; ++i) {
        UChar32 cp = toUnicode(pcnv37.get(), static_cast<unsigned char>(i));
        if (u_charType(cp) == U_CONTROL_CHAR) {
            continue;
        }
        // If 850 lacked the character, fromUnicode would give -1 and the check would fail; every
        // graphic character of 37 must therefore have a place in 850.
        EXPECT_EQ(ocharTransEBCDIC_ASCII[i], fromUnicode(pcnv850.get(), cp))
            << "EBCDIC 0x" << std::hex << i << " U+" << cp;
        ++iChecked;
    }
    // 256 bytes less 65 controls (32 below the blank, DEL and 32 from U+0080 to U+009F) leaves
    // 191. The count also catches a loop that skipped too much.
    EXPECT_EQ(iChecked, 191); // every character of 37 that is not a control

    // The way back cannot demand a match for every byte, since 850 has graphic characters with no
    // counterpart in 37.
    for (int i = 0; i < 256; ++i) {
        UChar32 cp = toUnicode(pcnv850.get(), static_cast<unsigned char>(i));
        int iEbcdic = fromUnicode(pcnv37.get(), cp);
        if (u_charType(cp) == U_CONTROL_CHAR || iEbcdic < 0) {
            continue; // box drawing and the like: 37 has no such character
        }
        EXPECT_EQ(ocharTransASCII_EBCDIC[i], iEbcdic) << "ASCII 0x" << std::hex << i << " U+" << cp;
    }
}

TEST(OcharTrans, TranslateHandlesOnlyThe37And850Pairs)
{
    struct Case
    {
        unsigned short usSource;
        unsigned short usTarget;
        std::string source;
        int rc;
        std::string target;
    };
    // Equal CCSIDs copy the bytes and return 0. A pair outside 37 and 850 returns 0x10002 and
    // leaves the target's "keep" in place, whereas an empty source of a known pair succeeds and
    // empties the target.
    const Case cases[] = {
        {37, 850, "\xC8\x85\x93\x93\x96\x5A", 0, "Hello!"},
        {850, 37, "Hello!", 0, "\xC8\x85\x93\x93\x96\x5A"},
        {850, 850, "Hello!", 0, "Hello!"},
        {37, 37, "\xC8\x85", 0, "\xC8\x85"},
        {850, 1208, "Hello", 0x10002, "keep"},
        {1208, 850, "Hello", 0x10002, "keep"},
        {37, 850, "", 0, ""},
    };
    for (const Case& c : cases) {
        OcharPtr pSource(ocharCreateFromFixed(c.source.data(), static_cast<int>(c.source.size()), c.usSource));
        // "Hello!" has 6 bytes, so a target made from 4 must also take a longer result.
        OcharPtr pTarget(ocharCreateFromFixed("keep", 4, c.usTarget));
        EXPECT_EQ(ocharTranslate(pSource.get(), pTarget.get()), c.rc);
        EXPECT_EQ(std::string(ocharGetBuffer(pTarget.get()), static_cast<size_t>(pTarget->iSizeUsed)), c.target);
        EXPECT_EQ(ocharGetBuffer(pTarget.get())[pTarget->iSizeUsed], '\0');
        // The target's CCSID selects the table and must come through unchanged, on refusal as
        // well.
        EXPECT_EQ(pTarget->usCCSID, c.usTarget);
    }
}

TEST(OcharTrans, CloneAndCopyOfBytes)
{
    const unsigned char aucAll[4] = {0xC1, 0x4A, 0x5F, 0xBA};
    int iOut = -1;
    // The clone is allocated for the caller, who releases it with std::free; its length comes back
    // through iOut.
    char* pc = ocharTranslateClone(37, 850, aucAll, 4, &iOut);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(iOut, 4);
    // By the table C1 becomes 'A', 4A the cent sign 0xBD, 5F the not sign 0xAA and BA '['.
    EXPECT_EQ(std::string(pc, 4), "A\xBD\xAA[");
    // The fifth byte is a guard: the copy must write exactly 4 bytes and add no terminator.
    unsigned char aucBack[5] = {0, 0, 0, 0, 0xEE};
    ocharTranslateCopy(850, 37, pc, 4, aucBack);
    EXPECT_EQ(std::memcmp(aucBack, aucAll, 4), 0);
    EXPECT_EQ(aucBack[4], 0xEE);
    std::free(pc);

    // Any other pair is copied.
    pc = ocharTranslateClone(1208, 850, "ab", 2, &iOut);
    // ocharTranslate refuses this same pair with 0x10002, but the byte version hands back an
    // unconverted copy, so a result that is not null does not prove a translation took place.
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(std::string(pc, 2), "ab");
    std::free(pc);
}
