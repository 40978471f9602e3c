/*
 * Exercises a pool that hands out fixed-size elements carved from larger blocks. The tests take
 * and return elements and read the pool's own fields to see how blocks are chained and freed
 * elements reused. An opool lives in the caller's storage: it starts zeroed, passes through
 * opoolInit before the first opoolAlloc, and gives its blocks back in opoolDelete, after which it
 * can be initialised again.
 */
#include "opool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// A failed ASSERT leaves the test body early; the destructor still releases the blocks.
struct PoolGuard
{
    opool pool{};
    ~PoolGuard() { opoolDelete(&pool); }
};

// A block begins with one pointer, and its elements follow. The result depends on the current head
// of pblockList, so it changes once an extension block is added.
const char* firstElement(const opool* ppool)
{
    return (const char*)ppool->pblockList + sizeof(void*);
}

} // namespace

TEST(Opool, InitDerivesCounts)
{
    struct Case
    {
        uint32_t ulSize, ulFirst, ulExt, ulFirstAfter, ulExtAfter;
    };
    // A count of 0 is derived from the size: 4088 / 272 gives 15 and 4088 / 8 gives 511. Size 2
    // counts like size 4, and a size too big for that room still gets 1. Counts other than 0 are
    // kept.
    const Case cases[] = {
        {4, 0, 0, 1022, 1022}, {8, 0, 0, 511, 511}, {272, 0, 0, 15, 15}, {32768, 0, 0, 1, 1},
        {2, 0, 0, 1022, 1022}, {5000, 0, 0, 1, 1},  {272, 3, 50, 3, 50}, {32768, 1, 8, 1, 8},
    };
    for (const Case& c : cases) {
        PoolGuard guard;
        ASSERT_EQ(opoolInit(&guard.pool, c.ulSize, c.ulFirst, c.ulExt), 1);
        EXPECT_EQ(guard.pool.iFirstCount, c.ulFirstAfter) << c.ulSize;
        EXPECT_EQ(guard.pool.iExtCount, c.ulExtAfter) << c.ulSize;
        EXPECT_GE(guard.pool.iSizeElem, c.ulSize);
        EXPECT_GE(guard.pool.iSizeElem, sizeof(void*)); // room for the free-list link
        EXPECT_EQ(guard.pool.iSizeElem % alignof(void*), 0u);
    }
}

TEST(Opool, FirstBlockServesItsCountThenAnExtensionBlock)
{
    PoolGuard guard;
    ASSERT_EQ(opoolInit(&guard.pool, 272, 0, 4), 1);
    const char* pcFirst = firstElement(&guard.pool);
    std::set<void*> seen;
    for (uint32_t i = 0; i < 15; i++) {
        char* pElem = (char*)opoolAlloc(&guard.pool);
        ASSERT_EQ(pElem, pcFirst + i * 272u) << i;
        std::memset(pElem, 0xA5, 272); // the whole element is the user's
        seen.insert(pElem);
    }
    // The first block is used up here, so the next allocation has to put a new block at the head
    // of the list.
    opoolBlock* pblockFirst = guard.pool.pblockList;
    char* pElem = (char*)opoolAlloc(&guard.pool);
    ASSERT_NE(guard.pool.pblockList, pblockFirst);
    EXPECT_EQ(pElem, firstElement(&guard.pool));
    for (int i = 0; i < 3; i++)
        seen.insert(opoolAlloc(&guard.pool));
    EXPECT_EQ(guard.pool.pfreeList, nullptr); // the extension held exactly 4
    seen.insert(pElem);
    EXPECT_EQ(seen.size(), 19u);
}

TEST(Opool, FreedElementsComeBackLastInFirstOut)
{
    PoolGuard guard;
    ASSERT_EQ(opoolInit(&guard.pool, 8, 0, 0), 1);
    void* pA = opoolAlloc(&guard.pool);
    void* pB = opoolAlloc(&guard.pool);
    void* pC = opoolAlloc(&guard.pool);
    opoolFree(&guard.pool, pA);
    opoolFree(&guard.pool, pC);
    EXPECT_EQ(opoolAlloc(&guard.pool), pC);
    EXPECT_EQ(opoolAlloc(&guard.pool), pA);
    // pB was never freed, so the pool must not hand it out again.
    EXPECT_NE(opoolAlloc(&guard.pool), pB);
}

TEST(Opool, ReinitAfterDeleteStartsAfresh)
{
    opool pool{};
    ASSERT_EQ(opoolInit(&pool, 32768, 0, 0), 1);
    // With one element per block, two allocations make two blocks for opoolDelete to release.
    opoolAlloc(&pool);
    opoolAlloc(&pool);
    opoolDelete(&pool);
    EXPECT_EQ(pool.pblockList, nullptr);
    ASSERT_EQ(opoolInit(&pool, 16, 2, 2), 1);
    EXPECT_NE(opoolAlloc(&pool), nullptr);
    opoolDelete(&pool);
}

TEST(Opool, NoStorageGivesZero)
{
    EXPECT_EQ(opoolInit(nullptr, 8, 0, 0), 0);
}

TEST(OpoolDeath, ZeroElementSizeIsAnInvariantFailure)
{
    opool pool{};
    EXPECT_DEATH((void)opoolInit(&pool, 0, 0, 0), "iSizeElem > 0");
}
