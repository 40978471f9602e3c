/*
 * Exercises the olist linked list through its calls and its public fields: iterator changes,
 * sorted insertion, merging, sorting, queue and stack order, cloning, reference lists, dumps and
 * asserted invariants. Items are Num records that carry their own link, so item pointers and links
 * convert into each other by a cast. A typical test builds a list with listOf, runs one operation
 * and reads the result with valuesOf, which also proves that the count and the bottom agree with
 * the links. ListPtr destroys a list at the end of its scope, while an item taken out of its list
 * is the test's to destroy. The clone and object counters are globals, so a test that uses them
 * resets them first.
 */
#include "olist.h"
#include "stream_capture.h"

#include "omsgs_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Num
{
    // Must stay the first member: the list hands out and takes item addresses, and the walks below
    // cast pitemTop and link.next straight to Num.
    olistItem link;
    int iValue;
    int iTag; // tells equal values apart
};

// calloc leaves link.next null, so a new item carries no stray successor into the list, and the
// item can later be released with free, as _destroyNum and the pull test do.
Num* newNum(int iValue, int iTag = 0)
{
    Num* pnum = (Num*)std::calloc(1, sizeof(Num));
    pnum->iValue = iValue;
    pnum->iTag = iTag;
    return pnum;
}

// olistDestroy asserts that its argument is not null. unique_ptr skips the deleter for a null
// pointer, so a ListPtr that received a failed clone can go out of scope without tripping that
// assertion.
struct ListDeleter
{
    void operator()(olist* plist) const { olistDestroy(plist); }
};
using ListPtr = std::unique_ptr<olist, ListDeleter>;

// Passing no procedures is allowed because the item size is nonzero: olistCreate asserts a size or
// both procedures. The items are appended, so the first value ends up on top.
ListPtr listOf(std::initializer_list<int> values, int iTag = 0)
{
    ListPtr plist(olistCreate(sizeof(Num), nullptr, nullptr));
    for (int i : values)
        olistAppend(plist.get(), newNum(i, iTag));
    return plist;
}

// Values from the top; also checks that the count and the bottom match the links.
std::vector<int> valuesOf(const olist* plist)
{
    std::vector<int> values;
    // Stays null when the loop does not run, which is just what pitemBottom must be in an empty
    // list.
    const void* pitemLast = nullptr;
    for (const Num* pnum = (const Num*)plist->pitemTop; pnum != nullptr; pnum = (const Num*)pnum->link.next) {
        values.push_back(pnum->iValue);
        pitemLast = pnum;
    }
    // EXPECT is needed here: the ASSERT macros return without a value, which a function returning
    // a vector cannot do.
    EXPECT_EQ(plist->iItemCount, (int32_t)values.size());
    EXPECT_EQ(plist->pitemBottom, pitemLast);
    return values;
}

std::vector<int> tagsOf(const olist* plist)
{
    std::vector<int> tags;
    for (const Num* pnum = (const Num*)plist->pitemTop; pnum != nullptr; pnum = (const Num*)pnum->link.next)
        tags.push_back(pnum->iTag);
    return tags;
}

// The arguments point at item pointers, not at items, hence the double dereference. Subtracting
// the two comparisons gives -1, 0 or 1 without the overflow that subtracting the values could
// cause: 5 against 9 gives 0 - 1 = -1. The tag plays no part, so items with equal values compare
// as 0 and the tags can show which one was placed first.
int compareNum(const void* ppA, const void* ppB)
{
    const Num* pA = *(const Num* const*)ppA;
    const Num* pB = *(const Num* const*)ppB;
    return (pA->iValue > pB->iValue) - (pA->iValue < pB->iValue);
}

// Reports -1 when the iterator has no current item, so test values have to stay clear of -1.
int currentValue(olistIterator* pit)
{
    const Num* pnum = (const Num*)olistIteratorGetItem(pit);
    return pnum != nullptr ? pnum->iValue : -1;
}

// Advances before it reads, so the item that is current at the call is normally left out. After a
// removal the first advance stays where it is, and the current item is then the first one listed.
std::vector<int> restOfWalk(olistIterator* pit)
{
    std::vector<int> values;
    while (olistIteratorNext(pit))
        values.push_back(currentValue(pit));
    return values;
}

} // namespace

// The order counts: ChangesInEveryState casts an Op to int to index apzcOp, so a new enumerator
// needs its name at the same position there.
enum class Op
{
    InsertAfter,
    InsertBefore,
    Remove
};

// Every iterator state against every change an iterator makes. 100 is the
// inserted item; after the change the walk goes on to its end, then an append
// proves the bottom is right.
TEST(OlistIterator, ChangesInEveryState)
{
    struct Case
    {
        const char* pzcState;
        std::vector<int> list;
        int iAdvances;      // advances before the change (the last may give 0)
        bool boRemoveFirst; // a removal puts the iterator in the stay state
        Op op;
        // Values from the top right after the change, before the walk continues.
        std::vector<int> after;
        int iCurrent;          // current item after the change, -1 for none
        std::vector<int> walk; // what the following advances visit
    };
    // Take "on item" with Remove: two advances reach 2, its removal leaves {1, 3} with 3 current,
    // and the next advance stays on 3, so the walk is {3} and 3 is not skipped. Before the walk
    // both inserts put 100 on top, but only InsertBefore makes it current, so only there does the
    // walk leave it out. After the end the iterator still works on the last item: InsertAfter puts
    // 100 behind 3, InsertBefore ahead of it, and Remove takes 3 away.
    const Case cases[] = {
        {"before walk", {1, 2, 3}, 0, false, Op::InsertAfter, {100, 1, 2, 3}, -1, {100, 1, 2, 3}},
        {"before walk", {1, 2, 3}, 0, false, Op::InsertBefore, {100, 1, 2, 3}, 100, {1, 2, 3}},
        {"before walk", {1, 2, 3}, 0, false, Op::Remove, {1, 2, 3}, -1, {1, 2, 3}},
        {"on item", {1, 2, 3}, 2, false, Op::InsertAfter, {1, 2, 100, 3}, 2, {100, 3}},
        {"on item", {1, 2, 3}, 2, false, Op::InsertBefore, {1, 100, 2, 3}, 100, {2, 3}},
        {"on item", {1, 2, 3}, 2, false, Op::Remove, {1, 3}, 3, {3}},
        {"on top", {1, 2, 3}, 1, false, Op::InsertBefore, {100, 1, 2, 3}, 100, {1, 2, 3}},
        {"on top", {1, 2, 3}, 1, false, Op::Remove, {2, 3}, 2, {2, 3}},
        {"after removal", {1, 2, 3}, 2, true, Op::InsertAfter, {1, 3, 100}, 3, {3, 100}},
        {"after removal", {1, 2, 3}, 2, true, Op::InsertBefore, {1, 100, 3}, 100, {100, 3}},
        {"after removal", {1, 2, 3}, 2, true, Op::Remove, {1}, -1, {}},
        {"after end", {1, 2, 3}, 4, false, Op::InsertAfter, {1, 2, 3, 100}, 3, {100}},
        {"after end", {1, 2, 3}, 4, false, Op::InsertBefore, {1, 2, 100, 3}, 100, {3}},
        {"after end", {1, 2, 3}, 4, false, Op::Remove, {1, 2}, -1, {}},
        {"last removed", {1, 2, 3}, 3, true, Op::InsertAfter, {1, 2, 100}, 100, {100}},
        {"last removed", {1, 2, 3}, 3, true, Op::InsertBefore, {1, 2, 100}, 100, {100}},
        {"last removed", {1, 2, 3}, 3, true, Op::Remove, {1, 2}, -1, {}},
        {"only item removed", {7}, 1, true, Op::InsertAfter, {100}, 100, {100}},
        {"empty list", {}, 0, false, Op::InsertAfter, {100}, 100, {}},
        {"empty list", {}, 0, false, Op::InsertBefore, {100}, 100, {}},
        {"empty list", {}, 0, false, Op::Remove, {}, -1, {}},
    };
    const char* apzcOp[] = {"InsertAfter", "InsertBefore", "Remove"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcState) + " / " + apzcOp[(int)c.op]);
        ListPtr plist(olistCreate(sizeof(Num), nullptr, nullptr));
        for (int i : c.list)
            olistAppend(plist.get(), newNum(i));
        olistIterator it;
        olistIteratorInit(&it, plist.get());
        // The result is ignored because the "after end" cases advance four times over three items,
        // and the fourth advance finds nothing.
        for (int i = 0; i < c.iAdvances; i++)
            olistIteratorNext(&it);
        // Removing only unlinks the item and returns it; olistDestroyItem then releases it. The
        // cases that set boRemoveFirst advance onto an item beforehand, so there is one to return.
        if (c.boRemoveFirst)
            olistDestroyItem(plist.get(), olistIteratorRemoveItem(&it));
        switch (c.op) {
        case Op::InsertAfter: olistIteratorInsertAfter(&it, newNum(100)); break;
        case Op::InsertBefore: olistIteratorInsertBefore(&it, newNum(100)); break;
        case Op::Remove:
            // Null comes back when there is nothing to remove: before the walk, in an empty list,
            // or once the last item has already been removed. It must not be passed on to
            // olistDestroyItem.
            if (void* pitem = olistIteratorRemoveItem(&it))
                olistDestroyItem(plist.get(), pitem);
            break;
        }
        EXPECT_EQ(valuesOf(plist.get()), c.after);
        // Has to be read before restOfWalk, which runs the iterator to its end.
        EXPECT_EQ(currentValue(&it), c.iCurrent);
        EXPECT_EQ(restOfWalk(&it), c.walk);
        olistIteratorDestroy(&it);
        olistAppend(plist.get(), newNum(99));
        std::vector<int> expected = c.after;
        expected.push_back(99);
        EXPECT_EQ(valuesOf(plist.get()), expected);
    }
}

// boRemove flips at each step, so 2, 4 and 6 go. Removing 2 makes 3 current, and the next advance
// reports 3 instead of stepping past it. If the iterator moved on at that point, 3 would be
// missing from visited and the wrong items would be removed from then on.
TEST(OlistIterator, RemovingEverySecondItemVisitsEachOnce)
{
    ListPtr plist = listOf({1, 2, 3, 4, 5, 6, 7});
    std::vector<int> visited;
    olistIterator it;
    olistIteratorInit(&it, plist.get());
    bool boRemove = false;
    while (olistIteratorNext(&it)) {
        visited.push_back(currentValue(&it));
        if (boRemove)
            olistDestroyItem(plist.get(), olistIteratorRemoveItem(&it));
        boRemove = !boRemove;
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(valuesOf(plist.get()), (std::vector<int>{1, 3, 5, 7}));
}

// A new item goes ahead of the first one that is not smaller, so peers stand in reverse order of
// insertion: the 5 tagged 3 lands ahead of the 5 tagged 1. The other values cover an empty list
// (the first 5), a new top (2, then 1) and a new bottom (9, then 10).
TEST(Olist, InsertSortedPutsEqualItemAheadOfItsPeers)
{
    ListPtr plist(olistCreate(sizeof(Num), nullptr, nullptr));
    for (auto [iValue, iTag] : std::vector<std::pair<int, int>>{{5, 1}, {2, 2}, {5, 3}, {9, 4}, {1, 5}, {10, 6}})
        olistInsertSorted(plist.get(), newNum(iValue, iTag), compareNum);
    EXPECT_EQ(valuesOf(plist.get()), (std::vector<int>{1, 2, 5, 5, 9, 10}));
    EXPECT_EQ(tagsOf(plist.get()), (std::vector<int>{5, 2, 3, 1, 4, 6}));
}

// Both inputs are already sorted, and the result is gathered in the first list. For {1, 3} and {1,
// 2} the tie on 1 takes B's item, then A's 1 comes before B's 2, and A's 3 is left over, which
// gives the tags B, A, B, A.
TEST(Olist, MergeSortTakesBFirstOnTies)
{
    ListPtr plistA = listOf({1, 3}, 'A');
    ListPtr plistB = listOf({1, 2}, 'B');
    EXPECT_EQ(olistMergeSort(plistA.get(), plistB.get(), compareNum), plistA.get());
    EXPECT_EQ(valuesOf(plistA.get()), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(tagsOf(plistA.get()), (std::vector<int>{'B', 'A', 'B', 'A'}));
    // B has to be empty now: its items belong to A, and each list is destroyed with its own items
    // at the end of the scope.
    EXPECT_EQ(valuesOf(plistB.get()), std::vector<int>{});

    // Here one item ties with a run of equals: D's 4 goes ahead of both of C's, and D's 5 falls
    // between the last 4 and the 8.
    ListPtr plistC = listOf({0, 4, 4, 8}, 'C');
    ListPtr plistD = listOf({4, 5}, 'D');
    olistMergeSort(plistC.get(), plistD.get(), compareNum);
    EXPECT_EQ(valuesOf(plistC.get()), (std::vector<int>{0, 4, 4, 4, 5, 8}));
    EXPECT_EQ(tagsOf(plistC.get()), (std::vector<int>{'C', 'D', 'C', 'C', 'D', 'C'}));
}

// The returned list is not always the first argument. With an empty first list the second one
// comes back, still holding its items, so a caller has to go on with the returned pointer and not
// with the one it passed first.
TEST(Olist, MergesWithAnEmptySideGiveTheOther)
{
    using MergeFn = olist* (*)(olist*, olist*);
    // The lambda captures nothing, so it converts to a plain function pointer, and with compareNum
    // fixed inside it both merges can be called alike.
    const MergeFn merges[] = {olistMerge, [](olist* pA, olist* pB) { return olistMergeSort(pA, pB, compareNum); }};
    for (MergeFn merge : merges) {
        ListPtr plistEmpty = listOf({});
        ListPtr plistFull = listOf({1, 2});
        EXPECT_EQ(merge(plistEmpty.get(), plistFull.get()), plistFull.get());
        EXPECT_EQ(valuesOf(plistEmpty.get()), std::vector<int>{});
        EXPECT_EQ(valuesOf(plistFull.get()), (std::vector<int>{1, 2}));
        EXPECT_EQ(merge(plistFull.get(), plistEmpty.get()), plistFull.get());
        EXPECT_EQ(valuesOf(plistFull.get()), (std::vector<int>{1, 2}));
    }
}

// The unsorted values show that olistMerge joins without comparing: {3, 1} and {2, 0} become {3,
// 1, 2, 0}.
TEST(Olist, MergeConcatenatesAndEmptiesB)
{
    ListPtr plistA = listOf({3, 1});
    ListPtr plistB = listOf({2, 0});
    EXPECT_EQ(olistMerge(plistA.get(), plistB.get()), plistA.get());
    EXPECT_EQ(valuesOf(plistA.get()), (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(valuesOf(plistB.get()), std::vector<int>{});
    olistAppend(plistB.get(), newNum(5)); // B's record is still usable
    EXPECT_EQ(valuesOf(plistB.get()), std::vector<int>{5});
}

TEST(Olist, SortRelinksInOrder)
{
    struct Case
    {
        // The array behind an initializer_list lives as long as the list object it initialises,
        // here as long as cases. A copied Case would not prolong it, so the loop takes each case
        // by reference.
        std::initializer_list<int> in;
        std::vector<int> out;
    };
    // No item, a single item and a repeated value; olistSort returns 0 for all three.
    const Case cases[] = {{{}, {}}, {{4}, {4}}, {{3, 1, 2, 1, 0}, {0, 1, 1, 2, 3}}};
    for (const Case& c : cases) {
        ListPtr plist = listOf(c.in);
        EXPECT_EQ(olistSort(plist.get(), compareNum), 0);
        EXPECT_EQ(valuesOf(plist.get()), c.out);
    }
}

// valuesOf also proves that the old top, 1, has become the bottom with no successor. The empty
// list must keep both ends null.
TEST(Olist, ReverseSwapsTopAndBottom)
{
    ListPtr plist = listOf({1, 2, 3});
    olistReverse(plist.get());
    EXPECT_EQ(valuesOf(plist.get()), (std::vector<int>{3, 2, 1}));
    ListPtr plistEmpty = listOf({});
    olistReverse(plistEmpty.get());
    EXPECT_EQ(valuesOf(plistEmpty.get()), std::vector<int>{});
}

// The same three pushes come back oldest first with boStack 0 and newest first with 1; the mode is
// set while the list is still empty.
TEST(Olist, PullGivesQueueOrStackOrder)
{
    struct Case
    {
        int boStack;
        std::vector<int> order;
    };
    const Case cases[] = {{0, {1, 2, 3}}, {1, {3, 2, 1}}};
    for (const Case& c : cases) {
        ListPtr plist = listOf({});
        olistSetAsStack(plist.get(), c.boStack);
        for (int i : {1, 2, 3})
            olistPush(plist.get(), newNum(i));
        std::vector<int> pulled;
        // An empty list gives null, which ends the loop. A pulled item no longer belongs to the
        // list, so it is freed here, once its value has been read.
        while (Num* pnum = (Num*)olistPull(plist.get())) {
            // A leftover link would travel with the item: olistAppend asserts that the bottom has
            // no successor, so a later append behind such an item would fail.
            EXPECT_EQ(pnum->link.next, nullptr);
            pulled.push_back(pnum->iValue);
            std::free(pnum);
        }
        EXPECT_EQ(pulled, c.order);
        EXPECT_EQ(valuesOf(plist.get()), std::vector<int>{});
    }
}

// Between the two calls no list owns the items, so the detached pointer must not be dropped.
// olistAttachList receives the top item alone and has to arrive at the count and the bottom from
// the links; valuesOf checks both, and the append of 4 then builds on that bottom.
TEST(Olist, DetachAndAttachMoveTheItems)
{
    ListPtr plist = listOf({1, 2, 3});
    void* pitemTop = olistDetachList(plist.get());
    EXPECT_EQ(valuesOf(plist.get()), std::vector<int>{});
    ListPtr plistOther = listOf({});
    olistAttachList(plistOther.get(), pitemTop);
    EXPECT_EQ(valuesOf(plistOther.get()), (std::vector<int>{1, 2, 3}));
    olistAppend(plistOther.get(), newNum(4));
    EXPECT_EQ(valuesOf(plistOther.get()), (std::vector<int>{1, 2, 3, 4}));
}

// The clone has items of its own with equal values, but pData and the flags stay behind. A caller
// that wants the stack mode in the clone has to set it again.
TEST(Olist, CloneCopiesValueItems)
{
    ListPtr plist = listOf({1, 2});
    plist->pData = (void*)0x1234;
    olistSetAsStack(plist.get(), 1);
    ListPtr plistClone(olistClone(plist.get()));
    EXPECT_EQ(valuesOf(plistClone.get()), (std::vector<int>{1, 2}));
    EXPECT_NE(plistClone->pitemTop, plist->pitemTop);
    EXPECT_EQ(plistClone->pData, nullptr);
    EXPECT_EQ(plistClone->ulFlags, 0u);
    // A null list clones to null, whereas olistDestroy asserts on one.
    EXPECT_EQ(olistClone(nullptr), nullptr);
}

namespace {
int giCloneCalls = 0;
// Serves creation as well as copying: a null pitem asks for a new item, which gets the value 0.
// The call counter is shared by both uses, so an item made through the list also brings the
// failing third call closer.
void* _cloneNum(olist*, void* pitem)
{
    if (++giCloneCalls == 3)
        return nullptr; // the third copy fails
    Num* pnum = newNum(pitem != nullptr ? ((Num*)pitem)->iValue : 0);
    pnum->link.next = (void*)0x1; // the list must clear it
    return pnum;
}
void _destroyNum(olist*, void* pitem)
{
    std::free(pitem);
}
} // namespace

// An item size of 0 is accepted because both procedures are given. olistCreateItem uses up clone
// call 1 and yields the 0, while newNum(8) goes past the procedure and leaves the counter alone.
TEST(Olist, CloneProcedureMakesItemsAndAFailedCopyGivesNone)
{
    giCloneCalls = 0;
    ListPtr plist(olistCreate(0, _cloneNum, _destroyNum));
    olistAppend(plist.get(), olistCreateItem(plist.get(), nullptr));
    olistAppend(plist.get(), newNum(8));
    EXPECT_EQ(valuesOf(plist.get()), (std::vector<int>{0, 8}));
    ListPtr plistClone(olistClone(plist.get())); // clone calls 2 and 3: the second item fails
    EXPECT_EQ(plistClone, nullptr);
    // Calls 4 and 5 are past the failing one, so the same source now clones in full, which also
    // shows that the failed attempt left it intact.
    plistClone.reset(olistClone(plist.get()));
    ASSERT_NE(plistClone, nullptr);
    EXPECT_EQ(valuesOf(plistClone.get()), (std::vector<int>{0, 8}));
}

namespace {
// Rises in _newObject and falls in _destroyObject, so a zero at the end means that each counted
// object was destroyed.
int giObjectsAlive = 0;
void* _newObject(int iValue)
{
    giObjectsAlive++;
    int* pi = new int(iValue);
    return pi;
}
// Goes through _newObject so that copies made by a list are counted like the originals.
void* _cloneObject(void* pObject)
{
    return _newObject(*(int*)pObject);
}
void _destroyObject(void* pObject)
{
    giObjectsAlive--;
    delete (int*)pObject;
}
} // namespace

// Without a clone procedure both lists point at the same objects. The clone's items lose the owned
// flag, since otherwise destroying both lists would free piOwned twice.
TEST(OlistRef, CloneWithoutProcedureSharesAndOwnsNothing)
{
    olist* plist = olistCreateRef(nullptr, nullptr);
    EXPECT_EQ(plist->iItemSize, sizeof(olistRefItem));
    EXPECT_TRUE(olistIsRefList(plist));
    int* piOwned = (int*)std::malloc(sizeof(int));
    *piOwned = 1;
    int iShared = 2;
    olistAppend(plist, olistCreateRefItem(plist, OLIST_REF_OWNED, piOwned));
    olistAppend(plist, olistCreateRefItem(plist, 0, &iShared));
    olist* plistClone = olistClone(plist);
    EXPECT_EQ(olistGetTopItemRef(plistClone), piOwned);
    EXPECT_EQ(olistGetBottomItemRef(plistClone), &iShared);
    EXPECT_EQ(((olistRefItem*)plistClone->pitemTop)->usRefFlags, 0);
    olistDestroy(plistClone); // leaves the objects alone
    EXPECT_EQ(*piOwned, 1);
    olistDestroy(plist); // frees the owned object; the leak checker sees the rest
}

// Only objects from _newObject count: the 4 makes one, and cloning copies the 4 and the shared 5,
// which makes three. The copies keep their flags, so destroying the clone takes its 4 and leaves
// two. Destroying the copied 5 by hand leaves one, and the original list takes the last.
TEST(OlistRef, CloneProcedureCopiesObjectsKeepingOwnership)
{
    giObjectsAlive = 0;
    olist* plist = olistCreateRef(_cloneObject, _destroyObject);
    // Zero here, against sizeof(olistRefItem) for the reference list made without procedures.
    EXPECT_EQ(plist->iItemSize, 0u);
    int iShared = 5;
    olistAppend(plist, olistCreateRefItem(plist, OLIST_REF_OWNED, _newObject(4)));
    olistAppend(plist, olistCreateRefItem(plist, 0, &iShared));
    olist* plistClone = olistClone(plist);
    EXPECT_EQ(giObjectsAlive, 3);
    EXPECT_NE(olistGetTopItemRef(plistClone), olistGetTopItemRef(plist));
    EXPECT_EQ(*(int*)olistGetTopItemRef(plistClone), 4);
    EXPECT_EQ(((olistRefItem*)plistClone->pitemTop)->usRefFlags, OLIST_REF_OWNED);
    EXPECT_EQ(((olistRefItem*)plistClone->pitemBottom)->usRefFlags, 0);
    // Fetched while the clone still exists, because afterwards no item leads to this object any
    // more.
    int* piUnowned = (int*)olistGetBottomItemRef(plistClone);
    olistDestroy(plistClone);
    EXPECT_EQ(giObjectsAlive, 2); // the unowned copy of 5 stays the caller's
    _destroyObject(piUnowned);
    olistDestroy(plist);
    EXPECT_EQ(giObjectsAlive, 0);
}

TEST(OlistRef, CursorAndIteratorReachObjects)
{
    ListPtr plist(olistCreateRef(nullptr, nullptr));
    int aiObjects[3] = {10, 20, 30};
    for (int& i : aiObjects)
        olistAppend(plist.get(), olistCreateRefItem(plist.get(), 0, &i));
    olistCursor cursor{plist->pitemTop, plist.get()};
    cursor.pitemCurrent = ((olistRefItem*)cursor.pitemCurrent)->next;
    EXPECT_EQ(olistCursorGetRef(&cursor), &aiObjects[1]);
    // Replaces the pointer held in the second item and leaves aiObjects[1] at 20. The walk
    // therefore sees 10, 30, 30.
    olistCursorSetRef(&cursor, &aiObjects[2]);
    olistIterator it;
    olistIteratorInit(&it, plist.get());
    std::vector<int> seen;
    // No item is current before the first advance, so the reference is null.
    EXPECT_EQ(olistIteratorGetRef(&it), nullptr);
    while (olistIteratorNext(&it))
        seen.push_back(*(int*)olistIteratorGetRef(&it));
    EXPECT_EQ(seen, (std::vector<int>{10, 30, 30}));
    olistCursor cursorEnd{nullptr, nullptr};
    EXPECT_EQ(olistCursorGetRef(&cursorEnd), nullptr);
    ListPtr plistEmpty(olistCreateRef(nullptr, nullptr));
    EXPECT_EQ(olistGetTopItemRef(plistEmpty.get()), nullptr);
}

// Each byte takes three columns, two hexadecimal digits and a blank, and a full line holds 16
// bytes or 48 columns. Four bytes use 12, so 36 blanks bring the characters to their column. 0x00
// and 0xFF show as dots, 0x20 as itself.
TEST(OlistDump, ItemBytesAsHexadecimalAndCharacters)
{
    const unsigned char acItem[4] = {0x41, 0x00, 0xFF, 0x20};
    char acExpected[200];
    olist list{};
    std::string text = captureStream([&](FILE* pfile) { olistPrintItem(&list, (void*)acItem, pfile, 4); });
    std::snprintf(acExpected, sizeof acExpected, "Element de la liste %lx\n%8p : 41 00 FF 20 %36sA.. \n",
                  (unsigned long)(uintptr_t)&list, (const void*)acItem, "");
    EXPECT_EQ(text, acExpected);
}

// The first 16 bytes fill their line without padding. The remaining two use 6 of the 48 columns,
// which leaves 42 blanks, and that line starts with its own address, acItem + 16.
TEST(OlistDump, LongItemWrapsAtSixteenBytes)
{
    unsigned char acItem[18];
    for (int i = 0; i < 18; i++)
        acItem[i] = (unsigned char)('a' + i);
    olist list{};
    std::string text = captureStream([&](FILE* pfile) { olistPrintItem(&list, acItem, pfile, 18); });
    char acExpected[300];
    std::snprintf(acExpected, sizeof acExpected,
                  "Element de la liste %lx\n"
                  "%8p : 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 abcdefghijklmnop\n"
                  "%8p : 71 72 %42sqr\n",
                  (unsigned long)(uintptr_t)&list, (const void*)acItem, (const void*)(acItem + 16), "");
    EXPECT_EQ(text, acExpected);
}

// A last argument of 1 prints the header; 2, as in ItemsGoThroughThePrintProcedure, prints the
// items without it. The expected text uses the same printf conversions, so the platform's own
// spelling of a null pointer under %p matches.
TEST(OlistDump, HeaderOfNoListAndOfAList)
{
    EXPECT_EQ(captureStream([](FILE* pfile) { olistPrint(nullptr, pfile, 0, 3); }), "olist : 0\n-----------------\n");
    ListPtr plist = listOf({});
    char acExpected[600];
    std::snprintf(acExpected, sizeof acExpected,
                  "olist : %lx\n  pitemTop      : %p\n  pitemBottom   : %p\n  iItemCount    : 0\n"
                  "  iItemSize     : %i\n  procClone     : %p\n  procDestroy   : %p\n  procPrintItem : %p\n"
                  "  pData         : %p\n  ulFlags       : %8x\n-----------------\n",
                  (unsigned long)(uintptr_t)plist.get(), nullptr, nullptr, (int)sizeof(Num), nullptr, nullptr, nullptr,
                  nullptr, 0u);
    EXPECT_EQ(captureStream([&](FILE* pfile) { olistPrint(plist.get(), pfile, 0, 1); }), acExpected);
}

namespace {
void _printNum(olist*, void* pitem, void* pTarget, int iSize)
{
    std::fprintf((FILE*)pTarget, "<%d:%d>", ((Num*)pitem)->iValue, iSize);
}
} // namespace

// The procedure takes the place of the byte dump and receives the stream as pTarget and the 7
// given to olistPrint as iSize.
TEST(OlistDump, ItemsGoThroughThePrintProcedure)
{
    ListPtr plist = listOf({1, 2});
    plist->procPrintItem = _printNum;
    EXPECT_EQ(captureStream([&](FILE* pfile) { olistPrint(plist.get(), pfile, 7, 2); }), "<1:7><2:7>");
}

using OlistTrace = OmsgsTest;

// $TS is the selected name, so only the first of the three calls prints; an unselected name and a
// null one give nothing. Two bytes use 6 of 48 columns, hence the padding of 42.
TEST_F(OlistTrace, TraceVariantMarksItemHeaderWithABlank)
{
    char acSelection[] = "$TS ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPath = openPrintOutput();
    olist list{};
    const unsigned char acItem[2] = {'h', 'i'};
    olistPrintItemServices(&list, (void*)acItem, "$TS", 2);
    olistPrintItemServices(&list, (void*)acItem, "$OTHER", 2);
    olistPrintItemServices(&list, (void*)acItem, nullptr, 2);
    std::string text = readFile(sPath);
    char acExpected[200];
    std::snprintf(acExpected, sizeof acExpected, "Element de la liste %lx \n%8p : 68 69 %42shi\n",
                  (unsigned long)(uintptr_t)&list, (const void*)acItem, "");
    EXPECT_EQ(text, acExpected);
}

// EXPECT_DEATH runs its statement in a child process, so the parent's list survives each failure
// and can be used again. The patterns are regular expressions matched against the assertion's own
// text, hence the escaped parentheses.
TEST(OlistDeath, InvariantsAreAsserted)
{
    EXPECT_DEATH(olistCreate(0, _cloneNum, nullptr),
                 "\\(iSize!=0\\) \\|\\| \\(\\(procClone != NULL\\) && \\(procDestroy != NULL\\)\\)");
    ListPtr plist = listOf({1});
    olistIterator it;
    olistIteratorInit(&it, plist.get());
    olistIteratorDestroy(&it);
    EXPECT_DEATH(olistIteratorNext(&it), "plistIterator->iInitialized & kLIST_INIT_VALUE");
    // Hung behind the bottom to break the rule that the bottom has no successor. It has to be
    // unlinked again before it is freed, or destroying plist would meet a dangling link.
    Num* pnumStray = newNum(2);
    ((Num*)plist->pitemBottom)->link.next = pnumStray;
    EXPECT_DEATH(olistAppend(plist.get(), newNum(3)), "plist->pitemBottom->next == NULL");
    ((Num*)plist->pitemBottom)->link.next = nullptr;
    std::free(pnumStray);
    // plist holds values and not references, so the reference calls below must refuse it.
    olistCursor cursor{plist->pitemTop, plist.get()};
    EXPECT_DEATH(olistCursorSetRef(&cursor, nullptr), "olistIsRefList\\(plistCursor->plist\\)");
    EXPECT_DEATH(olistGetTopItemRef(plist.get()), "olistIsRefList\\(plist\\)");
    EXPECT_DEATH(olistDestroy(nullptr), "plistToDestroy != NULL");
}
