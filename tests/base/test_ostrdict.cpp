/*
 * Tests a dictionary that maps strings to pointer-sized values. It joins a name table, which holds
 * the key strings, with an inner dictionary whose keys are the addresses of those strings, so
 * equal text in different buffers reaches the same entry. Storing adds a name when needed, while
 * loading must not. Values are plain numbers unless a destroy procedure is set on the inner
 * dictionary, which then releases them.
 */
#include "ostrdict.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

struct StrdictDeleter
{
    void operator()(ostrdict* pstrdict) const { ostrdictDestroy(pstrdict); }
};
using StrdictPtr = std::unique_ptr<ostrdict, StrdictDeleter>;

} // namespace

TEST(Ostrdict, StoreReplacesAndLoadFindsByText)
{
    StrdictPtr pstrdict(ostrdictCreate(0, 0));
    ASSERT_NE(pstrdict, nullptr);
    EXPECT_EQ(ostrdictStore(pstrdict.get(), "CODEPAGE", 850), 1);
    std::string sKey = "CODEPAGE"; // another buffer with the same text
    EXPECT_EQ(ostrdictStore(pstrdict.get(), sKey.c_str(), 1208), 1);
    EXPECT_EQ(ostrdictGetCount(pstrdict.get()), 1u);
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), "CODEPAGE"), 1208u);
    // Only the first 8 characters count, so the trailing X is left out and the stored key matches.
    EXPECT_EQ(ostrdictLoadFixed(pstrdict.get(), "CODEPAGEX", 8), 1208u);
}

TEST(Ostrdict, MissingKeysGiveZeroWithoutBeingInterned)
{
    StrdictPtr pstrdict(ostrdictCreate(0, 0));
    // A stored 0 and a missing key both load as 0; the result alone cannot tell them apart.
    EXPECT_EQ(ostrdictStore(pstrdict.get(), "zero", 0), 1);
    struct Case
    {
        const char* pcKey;
        int32_t iSize;
    };
    const Case cases[] = {{"absent", 6}, {nullptr, 3}, {"", 0}, {"zero", 4}, {"zero", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ostrdictLoadFixed(pstrdict.get(), c.pcKey, c.iSize), 0u);
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), "absent"), 0u);
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), nullptr), 0u);
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), ""), 0u);
    // The one name is the key stored above; none of the failed lookups may add to the table.
    EXPECT_EQ(onameGetCount(pstrdict->pnameTable), 1u);
}

TEST(Ostrdict, UnstorableKeysAreRefusedNotCut)
{
    StrdictPtr pstrdict(ostrdictCreate(0, 0));
    // One character too many: 32767 is refused, and the same text less one character, 32766, is
    // stored below.
    const std::string sTooLong(32767, 'k');
    EXPECT_EQ(ostrdictStore(pstrdict.get(), "", 1), 0);
    EXPECT_EQ(ostrdictStoreFixed(pstrdict.get(), "abc", 0, 1), 0);
    EXPECT_EQ(ostrdictStore(pstrdict.get(), sTooLong.c_str(), 1), 0);
    // Had the key been cut to fit, the refusal would have left a shortened entry behind, which the
    // count below would show.
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), sTooLong.c_str()), 0u);
    EXPECT_EQ(ostrdictGetCount(pstrdict.get()), 0u);
    EXPECT_EQ(ostrdictStore(pstrdict.get(), sTooLong.substr(1).c_str(), 7), 1);
    EXPECT_EQ(ostrdictLoad(pstrdict.get(), sTooLong.substr(1).c_str()), 7u);
}

TEST(Ostrdict, CursorKeysAreTheKeyStrings)
{
    StrdictPtr pstrdict(ostrdictCreate(0, 0));
    EXPECT_EQ(ostrdictStore(pstrdict.get(), "locales", 1), 1);
    // The length of 11 drops the plus sign, and the cursor must give back a terminated string
    // without it.
    EXPECT_EQ(ostrdictStoreFixed(pstrdict.get(), "mixeddecomp+", 11, 2), 1);
    // A sorted map makes the comparison independent of the order in which the cursor visits
    // entries.
    std::map<std::string, uintptr_t> seen;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    for (odictCursorInit(&cursor, pstrdict->pdict); odictCursorGet(&cursor, &ulKey, &ulValue); odictCursorNext(&cursor))
        seen[(const char*)ulKey] = ulValue;
    EXPECT_EQ(seen, (std::map<std::string, uintptr_t>{{"locales", 1}, {"mixeddecomp", 2}}));
}

namespace {
int giDestroyed = 0;
// The cast has to match what the test stores, a std::string made with new.
void _freeValue(void* pValue)
{
    giDestroyed++;
    delete (std::string*)pValue;
}
} // namespace

TEST(Ostrdict, DestroyReleasesValuesThroughTheDictionaryProcedure)
{
    // The counter is global, so it must be cleared in case the test runs more than once in a
    // process.
    giDestroyed = 0;
    ostrdict* pstrdict = ostrdictCreate(16, 80);
    odictSetDestroyProc(pstrdict->pdict, _freeValue);
    for (int i = 0; i < 40; i++) // past the threshold: growth keeps every value
        EXPECT_EQ(ostrdictStore(pstrdict, ("section" + std::to_string(i)).c_str(), (uintptr_t) new std::string("v")),
                  1);
    // A value of 0 counts as an entry, which makes 41, but the destroy procedure is not called for
    // it, so 40 calls are expected.
    EXPECT_EQ(ostrdictStore(pstrdict, "withdrawn", 0), 1);
    EXPECT_EQ(ostrdictGetCount(pstrdict), 41u);
    ostrdictDestroy(pstrdict);
    EXPECT_EQ(giDestroyed, 40);
}
