/*
 * Tests a growable stack of pointer-sized slots that also stores integers. Pushes write at
 * ppCursor and raise the count, and pulls undo this; when the array is full it is reallocated, so
 * the tests compare capacity, order and cursor together. Growth that fails must return 0 and leave
 * count, capacity and contents alone, which is provoked by making an allocation fail or by faking
 * a huge capacity. Misuse, such as pulling from an empty stack, ends the process instead.
 */
#include "ostack.h"
#include "failalloc.h"
#include "stream_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StackDeleter
{
    void operator()(ostack* pstack) const { ostackDestroy(pstack); }
};
using StackPtr = std::unique_ptr<ostack, StackDeleter>;

// Distinct, recognisable pointer values.
void* P(uintptr_t ul)
{
    // P(3) is 0x30. These addresses are only stored and compared, never followed.
    return (void*)(ul * 0x10);
}

// Runs from slot 0, the oldest value, up to the top.
std::vector<void*> contents(const ostack* pstack)
{
    std::vector<void*> values;
    for (uint32_t i = 0; i < ostackGetCount(pstack); i++)
        values.push_back(ostackGetAt(pstack, i));
    return values;
}

// The first value listed ends up deepest. More values than ulSize make the stack grow while it is
// being built, which some tests rely on.
StackPtr stackOf(uint32_t ulSize, std::initializer_list<uintptr_t> values)
{
    StackPtr pstack(ostackCreate(ulSize));
    // EXPECT is used because ASSERT needs a function that returns void.
    for (uintptr_t ul : values)
        EXPECT_EQ(ostackPush(pstack.get(), P(ul)), 1);
    return pstack;
}

std::string dumpOf(const ostack* pstack)
{
    return captureStream([&](FILE* pfile) { ostackDump(pstack, pfile); });
}

} // namespace

TEST(Ostack, PushPastCapacityDoublesAndKeepsOrder)
{
    StackPtr pstack = stackOf(2, {1, 2});
    EXPECT_EQ(pstack->ulSize, 2u);
    EXPECT_EQ(ostackPush(pstack.get(), P(3)), 1);
    EXPECT_EQ(pstack->ulSize, 4u);
    EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(1), P(2), P(3)}));
    EXPECT_EQ(ostackGetTop(pstack.get()), P(3));
    EXPECT_EQ(ostackPull(pstack.get()), P(3));
    EXPECT_EQ(ostackPull(pstack.get()), P(2));
    EXPECT_EQ(ostackGetCount(pstack.get()), 1u);
    EXPECT_FALSE(ostackIsEmpty(pstack.get()));
    // The cursor points at the next free slot, so its distance from the base has to equal the
    // count.
    EXPECT_EQ(pstack->ppCursor - pstack->ppBase, 1);
}

TEST(Ostack, IntegersRoundTripThroughSlots)
{
    StackPtr pstack(ostackCreate(1));
    // Negative values check that the sign survives storage in an unsigned slot that may be wider
    // than an int. Starting from capacity 1, the pushes also have to carry them through growth.
    for (int i : {-1, 0, 7, 0x7FFFFFFF, (int)0x80000000})
        EXPECT_EQ(ostackPushInt(pstack.get(), i), 1);
    for (int i : {(int)0x80000000, 0x7FFFFFFF, 7, 0, -1})
        EXPECT_EQ(ostackPullInt(pstack.get()), i);
    EXPECT_TRUE(ostackIsEmpty(pstack.get()));
}

TEST(Ostack, PullClearsTheSlot)
{
    StackPtr pstack = stackOf(4, {1, 2});
    ostackPull(pstack.get());
    // Slot 1 is above the count now, so it is read directly; ostackGetAt would refuse the index.
    EXPECT_EQ(pstack->ppBase[1], 0u);
}

TEST(Ostack, PushStackGrowsToTwiceCapacityPlusAdded)
{
    struct Case
    {
        uint32_t ulSize;
        std::initializer_list<uintptr_t> base, added;
        uint32_t ulSizeAfter;
    };
    // Three values plus two need five slots. Capacity 4 is too small and becomes 2 * 4 + 2 = 10,
    // while capacity 5 stays as it is.
    const Case cases[] = {
        {4, {1, 2, 3}, {8, 9}, 10}, // does not fit: 2 * 4 + 2
        {5, {1, 2, 3}, {8, 9}, 5},  // fits exactly
        {2, {}, {}, 2},
    };
    for (const Case& c : cases) {
        StackPtr pstack = stackOf(c.ulSize, c.base);
        StackPtr pstackAdded = stackOf(2, c.added);
        EXPECT_EQ(ostackPushStack(pstack.get(), pstackAdded.get()), 1);
        EXPECT_EQ(pstack->ulSize, c.ulSizeAfter);
        std::vector<void*> expected;
        for (uintptr_t ul : c.base)
            expected.push_back(P(ul));
        for (uintptr_t ul : c.added)
            expected.push_back(P(ul));
        EXPECT_EQ(contents(pstack.get()), expected);
        // The added stack is only read and keeps its own values.
        EXPECT_EQ(ostackGetCount(pstackAdded.get()), c.added.size());
        EXPECT_EQ(pstack->ppCursor - pstack->ppBase, (ptrdiff_t)expected.size());
    }
}

TEST(Ostack, CloneIsFullAndDoublesOnFirstPush)
{
    StackPtr pstack = stackOf(16, {1, 2, 3});
    StackPtr pstackClone(ostackClone(pstack.get()));
    // The clone is sized by the count, 3, and not by the source's capacity of 16. It is therefore
    // full, and the next push takes it to 6.
    EXPECT_EQ(pstackClone->ulSize, 3u);
    EXPECT_EQ(contents(pstackClone.get()), contents(pstack.get()));
    EXPECT_EQ(ostackPush(pstackClone.get(), P(4)), 1);
    EXPECT_EQ(pstackClone->ulSize, 6u);
    EXPECT_EQ(ostackGetCount(pstack.get()), 3u);
    EXPECT_EQ(ostackClone(nullptr), nullptr);
}

TEST(Ostack, CloneOfEmptyStackStillGrows)
{
    StackPtr pstack(ostackCreate(8));
    StackPtr pstackClone(ostackClone(pstack.get()));
    // Doubling a capacity of 0 would leave it at 0, so growth needs another way to get started
    // here.
    EXPECT_EQ(pstackClone->ulSize, 0u);
    for (uintptr_t ul = 1; ul <= 5; ul++)
        EXPECT_EQ(ostackPush(pstackClone.get(), P(ul)), 1);
    EXPECT_EQ(contents(pstackClone.get()), (std::vector<void*>{P(1), P(2), P(3), P(4), P(5)}));
}

TEST(Ostack, ResetKeepsTheArray)
{
    // The third value has already grown the array from 2 to 4, so the four pushes after the reset
    // fit exactly and must not reallocate.
    StackPtr pstack = stackOf(2, {1, 2, 3});
    uintptr_t* apBefore = pstack->apStack;
    ostackReset(pstack.get());
    EXPECT_TRUE(ostackIsEmpty(pstack.get()));
    for (uintptr_t ul : {4, 5, 6, 7})
        EXPECT_EQ(ostackPush(pstack.get(), P(ul)), 1);
    EXPECT_EQ(pstack->ulSize, 4u);
    EXPECT_EQ(pstack->apStack, apBefore);
}

TEST(Ostack, SetAtReplacesBySlotFromBottom)
{
    StackPtr pstack = stackOf(4, {1, 2, 3});
    ostackSetAt(pstack.get(), 0, P(9));
    EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(9), P(2), P(3)}));
}

TEST(Ostack, CallerStorageReinitialisesAndDeletes)
{
    // ostackInit has to look at what the storage holds in order to release an earlier array, so
    // the storage starts zeroed.
    ostack stack{};
    ASSERT_EQ(ostackInit(&stack, 2), 1);
    EXPECT_EQ(stack.ulMarker, OSTACK_MARKER);
    EXPECT_EQ(ostackPush(&stack, P(1)), 1);
    EXPECT_EQ(ostackPush(&stack, P(2)), 1);
    EXPECT_EQ(ostackPush(&stack, P(3)), 1);
    ASSERT_EQ(ostackInit(&stack, 5), 1); // the grown array is released, not leaked
    EXPECT_EQ(stack.ulSize, 5u);
    EXPECT_TRUE(ostackIsEmpty(&stack));
    ostackDelete(&stack);
    // The structure belongs to the caller, so ostackDelete frees only the array and clears the
    // pointer and marker.
    EXPECT_EQ(stack.apStack, nullptr);
    EXPECT_EQ(stack.ulMarker, 0u);
}

TEST(Ostack, DumpShowsTheSlotsInUseOldestFirst)
{
    // Grown twice, then pulled: the dump follows the count, not the array.
    StackPtr pstack = stackOf(2, {1, 2, 3, 4, 5, 6});
    // Leaves five values in use; the slot emptied here must not appear in the dump.
    ostackPull(pstack.get());
    // Splits the dump into its slot values, skipping the header because its address differs
    // between runs. A line may hold one or two values, and both forms are accepted.
    auto slotsOf = [](const ostack* pstackDumped) {
        std::istringstream in(dumpOf(pstackDumped));
        std::string strLine;
        std::getline(in, strLine); // the header: where the array lies
        std::vector<std::string> vecSlots;
        while (std::getline(in, strLine)) {
            std::istringstream words(strLine);
            size_t n = 0;
            for (std::string strWord; words >> strWord; n++)
                vecSlots.push_back(strWord);
            EXPECT_TRUE(n == 1 || n == 2) << strLine;
        }
        return vecSlots;
    };
    std::vector<std::string> vecExpected;
    for (uintptr_t ul : {1, 2, 3, 4, 5}) {
        char acSlot[32];
        // The text that %p produces depends on the platform, so the expected values are formatted
        // the same way instead of being written out.
        std::snprintf(acSlot, sizeof acSlot, "%p", P(ul));
        vecExpected.push_back(acSlot);
    }
    EXPECT_EQ(slotsOf(pstack.get()), vecExpected);
    StackPtr pstackEmpty(ostackCreate(4));
    EXPECT_EQ(slotsOf(pstackEmpty.get()), std::vector<std::string>{});
    ostackDump(pstack.get(), nullptr); // no stream, nothing written
}

TEST(OstackDeath, MisuseIsAnInvariantFailure)
{
    StackPtr pstack = stackOf(4, {1, 2});
    // Index 2 is within the capacity of 4 but not below the count of 2; the count is what limits
    // access.
    EXPECT_DEATH(ostackGetAt(pstack.get(), 2), "ulIndex < pstack->ulCount");
    EXPECT_DEATH(ostackSetAt(pstack.get(), 2, P(5)), "ulIndex < pstack->ulCount");
    StackPtr pstackEmpty(ostackCreate(4));
    EXPECT_DEATH(ostackPull(pstackEmpty.get()), "Stack Underflow");
    EXPECT_DEATH(ostackPullInt(pstackEmpty.get()), "Stack Underflow");
    EXPECT_DEATH(ostackGetTop(pstackEmpty.get()), "pstack->ulCount > 0");
    EXPECT_DEATH((void)ostackPushStack(pstack.get(), nullptr), "pstackToAdd != NULL");
}

// Memory running out is no programming error: a push that cannot grow the
// array fails and leaves the stack as it was, for its caller to name.
TEST(Ostack, PushThatCannotGrowFailsAndChangesNothing)
{
    struct Case
    {
        const char* pzcName;
        bool boCapacityTooLarge; // else the reallocation fails
        // Lambdas without captures convert to this pointer type, which lets one loop drive each
        // kind of push. The second argument matters only when a whole stack is pushed.
        int (*procPush)(ostack*, const ostack*);
    };
    const Case cases[] = {
        {"push, reallocation fails", false, [](ostack* p, const ostack*) { return ostackPush(p, P(3)); }},
        {"push of an integer, reallocation fails", false, [](ostack* p, const ostack*) { return ostackPushInt(p, 3); }},
        {"push of a stack, reallocation fails", false,
         [](ostack* p, const ostack* pAdded) { return ostackPushStack(p, pAdded); }},
        {"push, capacity past 32 bits", true, [](ostack* p, const ostack*) { return ostackPush(p, P(3)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        // Two values in two slots: the stack is full, so the next push needs a larger array.
        StackPtr pstack = stackOf(2, {1, 2});
        StackPtr pstackAdded = stackOf(2, {8, 9});
        uint32_t ulSize = pstack->ulSize;
        // Twice 0x80000000 is 2^32, which no longer fits in 32 bits. No allocation failure is
        // armed in this case, so the push has to fail because of the capacity alone. Otherwise the
        // failure is armed only now, since building the stacks above allocates too.
        if (c.boCapacityTooLarge)
            pstack->ulSize = ulSize = 0x80000000u; // the array's real room is never reached
        else
            failallocArm(1);
        int iPushed = c.procPush(pstack.get(), pstackAdded.get());
        if (!c.boCapacityTooLarge) {
            // Confirms that the push really met the failing allocation; without this a push that
            // failed for another reason would pass.
            EXPECT_TRUE(failallocHit());
            failallocDisarm();
        }
        EXPECT_EQ(iPushed, 0);
        EXPECT_EQ(pstack->ulSize, ulSize);
        EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(1), P(2)}));
        EXPECT_EQ(pstack->ppCursor - pstack->ppBase, 2);
        // Restores the array's true capacity, so that the next push grows from a correct size.
        pstack->ulSize = 2;
        EXPECT_EQ(ostackPush(pstack.get(), P(3)), 1); // memory back: the stack grows
        EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(1), P(2), P(3)}));
    }
}

// A pair of which only the first value finds room goes in not at all, so
// that a stack read in pairs stays aligned.
TEST(Ostack, PairGoesInWholeOrNotAtAll)
{
    // One slot is free, so the first value of the pair would fit and only the second needs growth.
    // The failed call must not leave P(3) behind.
    StackPtr pstack = stackOf(3, {1, 2});
    failallocArm(1);
    EXPECT_EQ(ostackPushPair(pstack.get(), P(3), P(4)), 0);
    EXPECT_TRUE(failallocHit());
    failallocDisarm();
    EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(1), P(2)}));
    EXPECT_EQ(ostackPushPair(pstack.get(), P(3), P(4)), 1);
    EXPECT_EQ(contents(pstack.get()), (std::vector<void*>{P(1), P(2), P(3), P(4)}));
}
