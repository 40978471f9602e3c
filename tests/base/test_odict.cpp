/*
 * Checks a chained hash dictionary from pointer-sized keys to pointer-sized values by storing
 * entries and reading back the size, threshold, count, values and cursor positions. The reported
 * size is the bucket mask, one less than the number of buckets, so 255 means 256 buckets. Tests
 * that look at value destruction register a callback that tallies into one shared map, so they
 * clear the map first and destroy the dictionary by hand before comparing. The others leave the
 * release to a smart pointer. One test also makes allocations fail in turn to see that the table
 * stays consistent.
 */
#include "odict.h"

#include "failalloc.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// unique_ptr skips its deleter for a null pointer, which matters here because odictDestroy aborts
// on null.
struct DictDeleter
{
    void operator()(odict* pdict) const { odictDestroy(pdict); }
};
using DictPtr = std::unique_ptr<odict, DictDeleter>;

// Bucket of the first entry a cursor finds: the only entry of a fresh dictionary.
uint32_t bucketOf(uintptr_t ulKey, uint32_t ulMask)
{
    // ulMask must be one less than a power of two, otherwise creation rounds it up and the size
    // check below fails.
    DictPtr pdict(odictCreate(ulMask, 80));
    EXPECT_EQ(odictStore(pdict.get(), ulKey, 1), 1);
    odictCursor cursor;
    odictCursorInit(&cursor, pdict.get());
    EXPECT_EQ(odictGetSize(pdict.get()), ulMask);
    EXPECT_EQ(odictCursorGetKey(&cursor), ulKey);
    return cursor.ulIndex;
}

} // namespace

TEST(Odict, CreateDerivesMaskAndThreshold)
{
    struct Case
    {
        uint32_t ulSize, ulLoad, ulMask, ulThreshold;
    };
    // The mask is the smallest 2^n - 1 not below the requested size, with size 0 giving 255 and
    // load 0 acting as 80. The thresholds equal mask * load / 100 rounded down, plus 1: for size
    // 400, mask 511 gives 408 + 1 = 409. Size 256 no longer fits mask 255 and moves to 511.
    const Case cases[] = {
        {0, 0, 255, 205}, {1023, 75, 1023, 768}, {30, 80, 31, 25},    {400, 80, 511, 409}, {1178, 80, 2047, 1638},
        {50, 80, 63, 51}, {1, 0, 1, 1},          {255, 80, 255, 205}, {256, 80, 511, 409},
    };
    for (const Case& c : cases) {
        DictPtr pdict(odictCreate(c.ulSize, c.ulLoad));
        ASSERT_NE(pdict, nullptr);
        EXPECT_EQ(odictGetSize(pdict.get()), c.ulMask) << c.ulSize << "," << c.ulLoad;
        EXPECT_EQ(odictGetLoadFactor(pdict.get()), c.ulThreshold) << c.ulSize << "," << c.ulLoad;
        EXPECT_EQ(odictGetCount(pdict.get()), 0u);
        EXPECT_EQ(odictIsAutoResize(pdict.get()), 1);
    }
}

TEST(Odict, HashesKeyBytesAsSignedMostSignificantFirst)
{
    struct Case
    {
        uintptr_t ulKey;
        uint32_t ulMask, ulBucket;
    };
    // For these one-byte keys the buckets equal -37 times the signed byte, cut to the mask. Key 1
    // gives -37, which is 219 under 255 and 475 under 511. 0xFF counts as -1 and gives 37, where
    // an unsigned 255 would give 805. 0x80 counts as -128 and gives 4736, which is 640 under 1023.
    const Case cases[] = {
        {1, 255, 219}, {1, 511, 475}, {0xFF, 1023, 37}, {0x80, 1023, 640}, {0, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bucketOf(c.ulKey, c.ulMask), c.ulBucket) << c.ulKey << " mask " << c.ulMask;
}

TEST(Odict, KeysDifferingAbove32BitsStayDistinct)
{
    DictPtr pdict(odictCreate(0, 0));
    // Shares its low 32 bits with key 1, so a key cut to 32 bits would overwrite that entry and
    // leave a count of 1. The shift needs a 64-bit uintptr_t.
    const uintptr_t ulHigh = ((uintptr_t)1 << 32) | 1;
    EXPECT_EQ(odictStore(pdict.get(), 1, 10), 1);
    EXPECT_EQ(odictStore(pdict.get(), ulHigh, 20), 1);
    EXPECT_EQ(odictGetCount(pdict.get()), 2u);
    EXPECT_EQ(odictLoad(pdict.get(), 1), 10u);
    EXPECT_EQ(odictLoad(pdict.get(), ulHigh), 20u);
    int iLocal = 0;
    EXPECT_EQ(odictStore(pdict.get(), (uintptr_t)&iLocal, 30), 1);
    EXPECT_EQ(odictLoad(pdict.get(), (uintptr_t)&iLocal), 30u);
}

TEST(Odict, GrowsWhenThresholdPassedAndKeepsEveryKey)
{
    DictPtr pdict(odictCreate(0, 0));
    // 205 entries only reach the threshold; growth needs the count to pass it, so the size is
    // still 255 until the 206th store.
    for (uintptr_t k = 1; k <= 205; k++)
        EXPECT_EQ(odictStore(pdict.get(), k * 7919, k), 1);
    EXPECT_EQ(odictGetSize(pdict.get()), 255u);
    EXPECT_EQ(odictStore(pdict.get(), 206 * 7919, 206), 1);
    EXPECT_EQ(odictGetSize(pdict.get()), 511u);
    // Growth doubles the old threshold, 2 * 205 = 410, whereas creating a dictionary with mask 511
    // at load 80 gives 409.
    EXPECT_EQ(odictGetLoadFactor(pdict.get()), 410u);
    EXPECT_EQ(odictGetCount(pdict.get()), 206u);
    for (uintptr_t k = 1; k <= 206; k++)
        EXPECT_EQ(odictLoad(pdict.get(), k * 7919), k);
}

TEST(Odict, SmallDictionaryDoublesStepByStep)
{
    DictPtr pdict(odictCreate(1, 0));
    struct Case
    {
        uintptr_t ulKey;
        uint32_t ulMask, ulThreshold;
    };
    // The first key meets threshold 1 without passing it. The second makes the count 2 > 1 and the
    // third 3 > 2, so both double the table, to masks 3 and 7.
    const Case cases[] = {{11, 1, 1}, {12, 3, 2}, {13, 7, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(odictStore(pdict.get(), c.ulKey, c.ulKey), 1);
        EXPECT_EQ(odictGetSize(pdict.get()), c.ulMask) << c.ulKey;
        EXPECT_EQ(odictGetLoadFactor(pdict.get()), c.ulThreshold) << c.ulKey;
    }
    for (const Case& c : cases)
        EXPECT_EQ(odictLoad(pdict.get(), c.ulKey), c.ulKey);
}

namespace {
// Number of destroy calls by value. It outlives a single test, so a test using it must clear it
// first.
std::map<uintptr_t, int> gmapDestroyed;
void _countDestroy(void* pValue)
{
    // The pointer is the stored integer itself and serves only as a map key; it must not be
    // dereferenced.
    gmapDestroyed[(uintptr_t)pValue]++;
}
} // namespace

TEST(Odict, ReplacingKeepsCountAndDoesNotDestroyOldValue)
{
    gmapDestroyed.clear();
    odict* pdict = odictCreate(0, 0);
    odictSetDestroyProc(pdict, _countDestroy);
    EXPECT_EQ(odictStore(pdict, 5, 100), 1);
    EXPECT_EQ(odictStore(pdict, 5, 200), 1);
    EXPECT_EQ(odictGetCount(pdict), 1u);
    EXPECT_EQ(odictLoad(pdict, 5), 200u);
    // Storing over a key drops the old value without the callback, so a caller that owns 100 must
    // release it itself. Only 200, still held at destruction, is reported.
    EXPECT_TRUE(gmapDestroyed.empty());
    odictDestroy(pdict);
    EXPECT_EQ(gmapDestroyed, (std::map<uintptr_t, int>{{200, 1}}));
}

TEST(Odict, LoadGivesZeroForAbsentKeyAndZeroValue)
{
    DictPtr pdict(odictCreate(0, 0));
    EXPECT_EQ(odictStore(pdict.get(), 3, 0), 1);
    EXPECT_EQ(odictLoad(pdict.get(), 3), 0u);
    EXPECT_EQ(odictLoad(pdict.get(), 4), 0u);
    EXPECT_EQ(odictGetCount(pdict.get()), 1u);
}

TEST(Odict, SetSizeNeverShrinks)
{
    DictPtr pdict(odictCreate(1023, 80));
    for (uint32_t ulSize : {0u, 1u, 500u, 1023u}) {
        odictSetSize(pdict.get(), ulSize);
        EXPECT_EQ(odictGetSize(pdict.get()), 1023u) << ulSize;
        EXPECT_EQ(odictGetLoadFactor(pdict.get()), 819u) << ulSize;
    }
    // 1024 is the first request above the current mask, so the table moves to 2047 and the
    // threshold is worked out anew: 2047 * 80 / 100 = 1637 rounded down, plus 1.
    odictSetSize(pdict.get(), 1024);
    EXPECT_EQ(odictGetSize(pdict.get()), 2047u);
    EXPECT_EQ(odictGetLoadFactor(pdict.get()), 1638u);
}

TEST(Odict, SwitchingAutoResizeOnGrowsByCountOverThreshold)
{
    DictPtr pdict(odictCreate(0, 0));
    odictSetAutoResize(pdict.get(), 0);
    EXPECT_EQ(odictIsAutoResize(pdict.get()), 0);
    for (uintptr_t k = 1; k <= 410; k++)
        EXPECT_EQ(odictStore(pdict.get(), k, k), 1);
    EXPECT_EQ(odictGetSize(pdict.get()), 255u);
    // Turning resizing back on grows the table at once, without waiting for a store. The 410
    // entries are twice the threshold of 205, and one doubling brings it to 410, which they do not
    // pass.
    odictSetAutoResize(pdict.get(), 1);
    EXPECT_EQ(odictIsAutoResize(pdict.get()), 1);
    EXPECT_EQ(odictGetSize(pdict.get()), 511u);
    EXPECT_EQ(odictGetLoadFactor(pdict.get()), 410u);
    for (uintptr_t k = 1; k <= 410; k++)
        ASSERT_EQ(odictLoad(pdict.get(), k), k);
}

TEST(Odict, CursorOverEmptyDictionaryIsAtEnd)
{
    DictPtr pdict(odictCreate(0, 0));
    odictCursor cursor;
    odictCursorInit(&cursor, pdict.get());
    uintptr_t ulKey = 77, ulValue = 88;
    // At the end the cursor returns 0 and leaves the outputs untouched. The key and value getters
    // return 0 there too, which a stored 0 also gives, so only this return value tells the end
    // from an entry.
    EXPECT_EQ(odictCursorGet(&cursor, &ulKey, &ulValue), 0);
    EXPECT_EQ(ulKey, 77u);
    EXPECT_EQ(ulValue, 88u);
    EXPECT_EQ(odictCursorGetKey(&cursor), 0u);
    EXPECT_EQ(odictCursorGetValue(&cursor), 0u);
    odictCursorNext(&cursor);
    EXPECT_EQ(odictCursorGet(&cursor, nullptr, nullptr), 0);
    odictCursorDestroy(&cursor);
    EXPECT_EQ(cursor.pdict, nullptr);
}

TEST(Odict, CursorVisitsBucketsAscendingNewestFirstWithinBucket)
{
    DictPtr pdict(odictCreate(1, 0));
    odictSetAutoResize(pdict.get(), 0);
    // Even keys hash to even values: all land in bucket 0 under mask 1.
    for (uintptr_t k : {0, 2, 4, 1})
        EXPECT_EQ(odictStore(pdict.get(), k, k + 100), 1);
    std::vector<std::pair<uint32_t, uintptr_t>> visits;
    odictCursor cursor;
    uintptr_t ulKey, ulValue;
    for (odictCursorInit(&cursor, pdict.get()); odictCursorGet(&cursor, &ulKey, &ulValue); odictCursorNext(&cursor)) {
        EXPECT_EQ(ulValue, ulKey + 100);
        visits.push_back({cursor.ulIndex, ulKey});
    }
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {{0, 4}, {0, 2}, {0, 0}, {1, 1}};
    EXPECT_EQ(visits, expected);
}

namespace {
void _collect(uintptr_t ulKey, uintptr_t ulValue, void* pData)
{
    (*(std::map<uintptr_t, uintptr_t>*)pData)[ulKey] = ulValue;
}
} // namespace

TEST(Odict, ZeroValueIsVisitedButNeverDestroyed)
{
    gmapDestroyed.clear();
    odict* pdict = odictCreate(0, 0);
    odictSetDestroyProc(pdict, _countDestroy);
    EXPECT_EQ(odictStore(pdict, 1, 0), 1);
    EXPECT_EQ(odictStore(pdict, 2, 22), 1);
    std::map<uintptr_t, uintptr_t> seen;
    odictForEach(pdict, _collect, &seen);
    EXPECT_EQ(seen, (std::map<uintptr_t, uintptr_t>{{1, 0}, {2, 22}}));
    odictDestroy(pdict);
    EXPECT_EQ(gmapDestroyed, (std::map<uintptr_t, int>{{22, 1}}));
}

TEST(Odict, DestroyReleasesEveryValueOnceInEveryBucket)
{
    gmapDestroyed.clear();
    // 600 keys in 64 buckets with growth off force chains of several entries, so destruction has
    // to walk whole chains.
    odict* pdict = odictCreate(63, 80);
    odictSetDestroyProc(pdict, _countDestroy);
    odictSetAutoResize(pdict, 0);
    std::set<uint32_t> buckets;
    // Values are k + 1 because a value of 0 is never handed to the destroy callback and key 0
    // would go uncounted.
    for (uintptr_t k = 0; k < 600; k++)
        EXPECT_EQ(odictStore(pdict, k, k + 1), 1);
    odictCursor cursor;
    for (odictCursorInit(&cursor, pdict); odictCursorGet(&cursor, nullptr, nullptr); odictCursorNext(&cursor))
        buckets.insert(cursor.ulIndex);
    // The mask is itself a valid index, so a loop stopping one bucket early would miss bucket 63.
    ASSERT_TRUE(buckets.count(0) && buckets.count(63)) << "keys must fill the first and the last bucket";
    odictDestroy(pdict);
    ASSERT_EQ(gmapDestroyed.size(), 600u);
    for (const auto& [ulValue, iTimes] : gmapDestroyed)
        EXPECT_EQ(iTimes, 1) << ulValue;
}

// Filling a table allocates a few times, not once a key; a key whose entry
// memory refuses leaves the table as it was, and the next store goes on.
TEST(Odict, FillingAllocatesByBlocksAndARefusedEntryChangesNothing)
{
    constexpr uintptr_t kKeys = 2000;
    DictPtr pdict(odictCreate(3, 80));
    failallocArm(0);
    for (uintptr_t k = 1; k <= kKeys; k++)
        ASSERT_EQ(odictStore(pdict.get(), k, k * 10), 1);
    EXPECT_LT(failallocDisarm(), 40u) << "entries and bucket arrays of 2000 keys";

    // Fails the first allocation, then the second and so on, until a run finishes without reaching
    // the chosen one. The dictionary is created before arming, so only allocations made by stores
    // are refused.
    for (uint64_t ulFailing = 1;; ulFailing++) {
        gmapDestroyed.clear();
        odict* pdictSwept = odictCreate(3, 80);
        odictSetDestroyProc(pdictSwept, _countDestroy);
        std::array<bool, 101> aboStored{};
        uint32_t ulStored = 0;
        failallocArm(ulFailing);
        for (uintptr_t k = 1; k <= 100; k++)
            if (odictStore(pdictSwept, k, k * 10) == 1) {
                aboStored[k] = true;
                ulStored++;
            }
        bool boHit = failallocHit();
        failallocDisarm();
        // A refused bucket array only stops the growth: no key is lost then.
        EXPECT_GE(ulStored, boHit ? 99u : 100u) << ulFailing;
        EXPECT_EQ(odictGetCount(pdictSwept), ulStored) << ulFailing;
        // The stored values are non-zero, so a load of 0 here can only mean that the key is
        // absent.
        for (uintptr_t k = 1; k <= 100; k++)
            EXPECT_EQ(odictLoad(pdictSwept, k), aboStored[k] ? k * 10 : 0) << ulFailing << " key " << k;
        odictDestroy(pdictSwept);
        EXPECT_EQ(gmapDestroyed.size(), ulStored) << ulFailing;
        if (!boHit)
            break;
    }
}

TEST(OdictDeath, NullDictionaryIsAnInvariantFailure)
{
    EXPECT_DEATH(odictDestroy(nullptr), "pdict != NULL");
    EXPECT_DEATH(odictSetDestroyProc(nullptr, _countDestroy), "pdict != NULL");
    // Zero-initialised, so its bucket array pointer is null while the dictionary pointer is not,
    // which gets past the first check and trips the second.
    odict broken{};
    EXPECT_DEATH(odictDestroy(&broken), "pdict->ppdictEntry != NULL");
}
