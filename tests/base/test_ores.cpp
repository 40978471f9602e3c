/*
 * Checks how resource records describe themselves through a 32-bit type word. Strings carry their
 * CCSID in that word, arrays keep a type and a count ahead of their pointers, and headers built on
 * the stack are sorted into dictionaries and arrays by their type bits. The code page used for a
 * record is the caller's choice or, failing that, the one stored in its header. Two tests also pin
 * field offsets, so the layout of these structures cannot shift unnoticed.
 */
#include "ores.h"
#include "ores_int.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace {

struct CharDeleter
{
    void operator()(ochar* p) const { ocharDestroy(p); }
};

// The fields not set here stay zero, so a test depends on the type and code page words alone.
oresHeader header(uint32_t ulType, uint32_t ulCodePage)
{
    oresHeader res{};
    res.ulType = ulType;
    res.ulCodePage = ulCodePage;
    return res;
}

} // namespace

TEST(Ores, StringTypeWordCarriesTheCcsid)
{
    struct Case
    {
        unsigned short usCcsid;
        uint32_t ulWant;
    };
    // The CCSID fills the low half below 0x40000000: 850 is 0x352, giving 0x40000352. The value
    // 65535 shows that all sixteen bits are kept and none spill into the upper half.
    const Case cases[] = {{850, 0x40000352}, {1200, 0x400004B0}, {65535, 0x4000FFFF}};
    for (const Case& c : cases) {
        std::unique_ptr<ochar, CharDeleter> p(ocharCreateFromFixed("AB", 2, c.usCcsid));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ORES_OCHAR(p.get()), c.ulWant) << c.usCcsid;
    }
}

TEST(Ores, ArrayIsZeroFilledWithTypeAndCount)
{
    for (uint32_t ulCount : {0u, 1u, 3u, 1000u}) {
        oresVarArray* parray = oresVarArrayCreate(ORES_T_ARRAY | 7, ulCount);
        ASSERT_NE(parray, nullptr) << ulCount;
        // The low bits passed with the type, here 7, must be stored along with it.
        EXPECT_EQ(parray->ulType, ORES_T_ARRAY | 7);
        EXPECT_EQ(parray->ulCount, ulCount);
        for (uint32_t ul = 0; ul < ulCount; ul++)
            ASSERT_EQ(parray->apItem[ul], nullptr) << ul;
        // Every pointer slot is writable (the sanitizer sees one past the end).
        if (ulCount > 0)
            parray->apItem[ulCount - 1] = parray;
        oresVarArrayDestroy(parray);
    }
    // Pointers sit right after the two words, pointer-aligned.
    EXPECT_EQ(offsetof(oresVarArray, apItem), 8u);
}

TEST(Ores, KindsIgnoreTheFreeBitsAndTheLowHalf)
{
    struct Case
    {
        uint32_t ulType;
        int iDict, iArray;
    };
    // Setting 0x60000000 or anything in the low sixteen bits leaves the kind unchanged, while
    // 0x80000000 or 0x00010000 makes the record neither kind.
    const Case cases[] = {
        {0x00200000, 1, 0}, {0x0020FFFF, 1, 0}, {0x60200000, 1, 0}, {0x00300000, 0, 1}, {0x20301234, 0, 1},
        {0x80200000, 0, 0}, {0x00210000, 0, 0}, {0x40000352, 0, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        oresHeader res = header(c.ulType, 850);
        EXPECT_EQ(_resIsDict(&res), c.iDict) << std::hex << c.ulType;
        EXPECT_EQ(_resIsArray(&res), c.iArray) << std::hex << c.ulType;
    }
}

TEST(Ores, CodePageIsTheGivenOneOrTheRecordsDefault)
{
    struct Case
    {
        uint32_t ulWord;
        uint16_t usGiven, usWant;
    };
    // A nonzero code page from the caller wins. Otherwise only the low half of the word counts:
    // 0xABCD04B0 yields 0x04B0, which is 1200.
    const Case cases[] = {
        {850, 0, 850},
        {850, 1208, 1208},
        {0xABCD04B0, 0, 1200},
        {0, 37, 37},
    };
    for (const Case& c : cases) {
        oresHeader res = header(ORES_T_DICT, c.ulWord);
        EXPECT_EQ(oresDetermineCodePage(&res, c.usGiven), c.usWant) << c.ulWord;
    }
    oresHeader res = header(ORES_T_DICT, 0xABCD04B0);
    EXPECT_EQ(oresGetDefaultCodePage(&res), 1200);
    // The default code page is the fifth 32-bit word of the record.
    EXPECT_EQ(offsetof(oresHeader, ulType), 4u);
    EXPECT_EQ(offsetof(oresHeader, ulCodePage), 16u);
}

TEST(OresDeathTest, NoCodePageAtAllIsAnInvariant)
{
    // The word itself is nonzero but its low half is 0, so neither source offers a code page.
    oresHeader res = header(ORES_T_DICT, 0xFFFF0000);
    EXPECT_DEATH(oresDetermineCodePage(&res, 0), "usResult != 0");
}
