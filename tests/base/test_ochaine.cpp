/*
 * Exercises a doubly linked chain and its iterator with small heap records that carry a value and
 * a tag. The chain tests build a chain, change it and read it back through valuesOf, which checks
 * links, ends and count on the way, while tagsOf tells records of equal value apart. ChainePtr
 * destroys a chain at the end of its scope; a raw chain is for calls that take the chain over. The
 * clone procedures share a call counter that has to be reset before use. The dump tests compare
 * printed text, and the last one needs the trace selection and the print output set up before it
 * prints.
 */
#include "ochaine.h"
#include "stream_capture.h"

#include "omsgs_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The link has to stay the first member: item pointers and the next and prev links are cast
// straight to Rec*, which works only with the link at offset 0.
struct Rec
{
    ochaineItem link;
    int iValue;
    int iTag;
};

// Allocated with calloc so that both links start out zeroed and a record taken out of a chain can
// be released with std::free.
Rec* newRec(int iValue, int iTag = 0)
{
    Rec* prec = (Rec*)std::calloc(1, sizeof(Rec));
    prec->iValue = iValue;
    prec->iTag = iTag;
    return prec;
}

// unique_ptr skips its deleter for a null pointer, so ochaineDestroy is not called for an empty
// ChainePtr.
struct ChaineDeleter
{
    void operator()(ochaine* pchaine) const { ochaineDestroy(pchaine); }
};
using ChainePtr = std::unique_ptr<ochaine, ChaineDeleter>;

// The caller owns the result and must either destroy it or pass it to a merge, which releases it.
// Use chaineOf where the chain stays with the test.
ochaine* rawChaineOf(std::initializer_list<int> values, int iTag = 0)
{
    ochaine* pchaine = ochaineCreate(sizeof(Rec), nullptr, nullptr);
    for (int i : values)
        ochaineAppend(pchaine, newRec(i, iTag));
    return pchaine;
}

ChainePtr chaineOf(std::initializer_list<int> values, int iTag = 0)
{
    return ChainePtr(rawChaineOf(values, iTag));
}

// Values from the top; also checks the prev links, the count, top and bottom.
std::vector<int> valuesOf(const ochaine* pchaine)
{
    std::vector<int> values;
    const Rec* precLast = nullptr;
    for (const Rec* prec = (const Rec*)pchaine->pitemTop; prec != nullptr; prec = (const Rec*)prec->link.next) {
        EXPECT_EQ(prec->link.prev, precLast) << "prev link of " << prec->iValue;
        values.push_back(prec->iValue);
        precLast = prec;
    }
    // After an empty chain precLast is still null, so the bottom must be null and the count 0. The
    // expectations do not abort, so the caller still gets the list to compare.
    EXPECT_EQ(pchaine->pitemBottom, precLast);
    EXPECT_EQ(pchaine->iItemCount, (int32_t)values.size());
    return values;
}

std::vector<int> tagsOf(const ochaine* pchaine)
{
    std::vector<int> tags;
    for (const Rec* prec = (const Rec*)pchaine->pitemTop; prec != nullptr; prec = (const Rec*)prec->link.next)
        tags.push_back(prec->iTag);
    return tags;
}

// The arguments are addresses of record pointers, as when qsort sorts an array of pointers, hence
// the double indirection. Subtracting the two comparisons gives -1, 0 or 1 without the overflow a
// difference of values could have: 3 against 5 gives 0 - 1 = -1.
int compareRec(const void* ppA, const void* ppB)
{
    const Rec* pA = *(const Rec* const*)ppA;
    const Rec* pB = *(const Rec* const*)ppB;
    return (pA->iValue > pB->iValue) - (pA->iValue < pB->iValue);
}

// Gives -1 when the iterator stands on no item, so test lists must not use -1 as a value.
int currentValue(ochaineIterator* pit)
{
    const Rec* prec = (const Rec*)ochaineIteratorGetItem(pit);
    return prec != nullptr ? prec->iValue : -1;
}

// The iterator is passed by value, so the walk moves a copy and the same state can be walked
// forward and then backward. It advances before it reads, which leaves the current item out: on 2
// in {1, 2, 100, 3} the forward walk gives {100, 3}.
std::vector<int> walk(ochaineIterator it, int (*advance)(ochaineIterator*))
{
    std::vector<int> values;
    while (advance(&it))
        values.push_back(currentValue(&it));
    return values;
}

} // namespace

// The values index apzcOp in the test below, so both lists must keep the same order.
enum class Op
{
    InsertAfter,
    InsertBefore,
    Remove
};

// Every iterator state against every change an iterator makes; 100 is the
// inserted item. Forward and backward walks from the state after the change
// show both neighbours are right.
TEST(OchaineIterator, ChangesInEveryState)
{
    struct Case
    {
        const char* pzcState;
        std::vector<int> list;
        int iDirection; // of the initialisation
        int iAdvances;  // forward when positive, backward when negative
        // Takes out the current item before the operation under test, to reach the state an
        // iterator is in after a removal.
        bool boRemoveFirst;
        Op op;
        // The whole chain expected after the operation; iCurrent is then the value under the
        // iterator, or -1 for none.
        std::vector<int> after;
        int iCurrent;
        std::vector<int> forward, backward;
    };
    // Two rows traced: "on item" / Remove advances twice to 2 in {1, 2, 3, 4}, and removing it
    // moves the iterator on to 3, with 4 ahead and 1 behind. "After forward end" advances four
    // times over three items; the iterator still works relative to 3, so InsertAfter appends 100
    // and InsertBefore puts it ahead of 3. Where no item is current, as in "last removed", an
    // inserted item can become the current one.
    const Case cases[] = {
        {"before forward walk", {1, 2, 3}, 1, 0, false, Op::InsertAfter, {100, 1, 2, 3}, -1, {100, 1, 2, 3}, {}},
        {"before forward walk", {1, 2, 3}, 1, 0, false, Op::InsertBefore, {100, 1, 2, 3}, 100, {1, 2, 3}, {}},
        {"before forward walk", {1, 2, 3}, 1, 0, false, Op::Remove, {1, 2, 3}, -1, {1, 2, 3}, {}},
        {"before backward walk", {1, 2, 3}, 2, 0, false, Op::InsertAfter, {1, 2, 3, 100}, 100, {}, {3, 2, 1}},
        {"before backward walk", {1, 2, 3}, 2, 0, false, Op::InsertBefore, {1, 2, 3, 100}, 100, {}, {3, 2, 1}},
        {"before backward walk", {1, 2, 3}, 2, 0, false, Op::Remove, {1, 2, 3}, -1, {}, {3, 2, 1}},
        {"on item", {1, 2, 3}, 1, 2, false, Op::InsertAfter, {1, 2, 100, 3}, 2, {100, 3}, {1}},
        {"on item", {1, 2, 3}, 1, 2, false, Op::InsertBefore, {1, 100, 2, 3}, 2, {3}, {100, 1}},
        {"on item", {1, 2, 3, 4}, 1, 2, false, Op::Remove, {1, 3, 4}, 3, {4}, {1}},
        {"on item from bottom", {1, 2, 3}, 2, -2, false, Op::Remove, {1, 3}, 3, {}, {1}},
        {"on top", {1, 2, 3}, 1, 1, false, Op::InsertBefore, {100, 1, 2, 3}, 1, {2, 3}, {100}},
        {"on top", {1, 2, 3}, 1, 1, false, Op::Remove, {2, 3}, 2, {3}, {}},
        {"after removal", {1, 2, 3}, 1, 2, true, Op::InsertAfter, {1, 3, 100}, 3, {100}, {1}},
        {"after removal", {1, 2, 3}, 1, 2, true, Op::InsertBefore, {1, 100, 3}, 3, {}, {100, 1}},
        {"after removal", {1, 2, 3}, 1, 2, true, Op::Remove, {1}, -1, {}, {1}},
        {"after forward end", {1, 2, 3}, 1, 4, false, Op::InsertAfter, {1, 2, 3, 100}, 3, {100}, {2, 1}},
        {"after forward end", {1, 2, 3}, 1, 4, false, Op::InsertBefore, {1, 2, 100, 3}, 3, {}, {100, 2, 1}},
        {"after forward end", {1, 2, 3}, 1, 4, false, Op::Remove, {1, 2}, -1, {}, {2, 1}},
        {"after backward end", {1, 2, 3}, 2, -4, false, Op::InsertAfter, {1, 100, 2, 3}, 1, {100, 2, 3}, {}},
        {"after backward end", {1, 2, 3}, 2, -4, false, Op::InsertBefore, {100, 1, 2, 3}, 1, {2, 3}, {100}},
        {"after backward end", {1, 2, 3}, 2, -4, false, Op::Remove, {2, 3}, 2, {3}, {}},
        {"last removed", {1, 2, 3}, 1, 3, true, Op::InsertAfter, {1, 2, 100}, 100, {}, {2, 1}},
        {"last removed", {1, 2, 3}, 1, 3, true, Op::InsertBefore, {1, 2, 100}, 100, {}, {2, 1}},
        {"last removed", {1, 2, 3}, 1, 3, true, Op::Remove, {1, 2}, -1, {}, {2, 1}},
        {"empty chain", {}, 1, 0, false, Op::InsertAfter, {100}, 100, {}, {}},
        {"empty chain", {}, 1, 0, false, Op::InsertBefore, {100}, 100, {}, {}},
        {"empty chain", {}, 1, 0, false, Op::Remove, {}, -1, {}, {}},
    };
    const char* apzcOp[] = {"InsertAfter", "InsertBefore", "Remove"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcState) + " / " + apzcOp[(int)c.op]);
        ChainePtr pchaine(ochaineCreate(sizeof(Rec), nullptr, nullptr));
        for (int i : c.list)
            ochaineAppend(pchaine.get(), newRec(i));
        ochaineIterator it;
        ochaineIteratorInit(&it, pchaine.get(), c.iDirection);
        // The sign of iAdvances lets at most one of the two loops run; with 0 the iterator stays
        // as initialised.
        for (int i = 0; i < c.iAdvances; i++)
            ochaineIteratorNext(&it);
        for (int i = 0; i > c.iAdvances; i--)
            ochaineIteratorPrev(&it);
        // The iterator hands the removed item back, and the test must then destroy it. Rows that
        // set this flag stand on an item, so there is something to remove.
        if (c.boRemoveFirst)
            ochaineDestroyItem(pchaine.get(), ochaineIteratorRemoveItem(&it));
        switch (c.op) {
        case Op::InsertAfter: ochaineIteratorInsertAfter(&it, newRec(100)); break;
        case Op::InsertBefore: ochaineIteratorInsertBefore(&it, newRec(100)); break;
        case Op::Remove:
            // Null is a valid result here: before a walk, after the last item was removed or on an
            // empty chain there is nothing to take out, and the list must stay unchanged.
            if (void* pitem = ochaineIteratorRemoveItem(&it))
                ochaineDestroyItem(pchaine.get(), pitem);
            break;
        }
        EXPECT_EQ(valuesOf(pchaine.get()), c.after);
        EXPECT_EQ(currentValue(&it), c.iCurrent);
        EXPECT_EQ(walk(it, ochaineIteratorNext), c.forward);
        EXPECT_EQ(walk(it, ochaineIteratorPrev), c.backward);
        ochaineIteratorDestroy(&it);
        EXPECT_EQ(it.iInitialized, 0u);
        // An append after the iterator is gone relies on the chain's own bottom and count, so it
        // shows that the iterator's changes left them usable.
        ochaineAppend(pchaine.get(), newRec(99));
        std::vector<int> expected = c.after;
        expected.push_back(99);
        EXPECT_EQ(valuesOf(pchaine.get()), expected);
    }
}

TEST(OchaineIterator, StartsFromAnItem)
{
    ChainePtr pchaine = chaineOf({1, 2, 3});
    ochaineIterator it;
    // Starting from the second record makes it current at once, without a first advance.
    ochaineIteratorInitFromItem(&it, pchaine.get(), ((Rec*)pchaine->pitemTop)->link.next);
    EXPECT_EQ(currentValue(&it), 2);
    EXPECT_EQ(walk(it, ochaineIteratorNext), std::vector<int>{3});
    EXPECT_EQ(walk(it, ochaineIteratorPrev), std::vector<int>{1});
    // A null item puts the iterator before the top, so the forward walk meets all three values.
    ochaineIteratorInitFromItem(&it, pchaine.get(), nullptr);
    EXPECT_EQ(walk(it, ochaineIteratorNext), (std::vector<int>{1, 2, 3}));
}

TEST(Ochaine, InsertSortedHonoursDirectionOnTies)
{
    struct Case
    {
        int iDirection;
        std::vector<int> tags;
    };
    // The tags follow the order of insertion, so they show where the second 5, tagged 3, went.
    // Direction 1 puts it before the 5 tagged 1, direction 2 after it; the values alone look the
    // same both ways.
    const Case cases[] = {{1, {5, 2, 3, 1, 4, 6}}, {2, {5, 2, 1, 3, 4, 6}}};
    for (const Case& c : cases) {
        ChainePtr pchaine = chaineOf({});
        for (auto [iValue, iTag] : std::vector<std::pair<int, int>>{{5, 1}, {2, 2}, {5, 3}, {9, 4}, {1, 5}, {10, 6}})
            ochaineInsertSorted(pchaine.get(), newRec(iValue, iTag), compareRec, c.iDirection);
        EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{1, 2, 5, 5, 9, 10}));
        EXPECT_EQ(tagsOf(pchaine.get()), c.tags) << "direction " << c.iDirection;
    }
}

TEST(Ochaine, SortRelinksBothDirections)
{
    struct Case
    {
        std::initializer_list<int> in;
        std::vector<int> out;
    };
    // Covers no item, one item and a list with a repeated value. Only values are compared, so the
    // order of the two equal 1s is not pinned down.
    const Case cases[] = {{{}, {}}, {{4}, {4}}, {{3, 1, 2, 1, 0}, {0, 1, 1, 2, 3}}};
    for (const Case& c : cases) {
        ChainePtr pchaine = chaineOf(c.in);
        EXPECT_EQ(ochaineSort(pchaine.get(), compareRec), 0);
        EXPECT_EQ(valuesOf(pchaine.get()), c.out);
    }
    ChainePtr pchaineOne = chaineOf({7});
    EXPECT_EQ(ochaineSort(pchaineOne.get(), compareRec), 0);
    EXPECT_EQ(((Rec*)pchaineOne->pitemTop)->link.next, nullptr);
    EXPECT_EQ(((Rec*)pchaineOne->pitemTop)->link.prev, nullptr);
}

// The record of B is released by the merges: the sanitizer build reports a
// record left behind or released twice.
TEST(Ochaine, MergeSortTakesBFirstAndReleasesB)
{
    ChainePtr pchaineA = chaineOf({1, 3}, 'A');
    // Held raw because the merge releases it; a ChainePtr would destroy it a second time.
    ochaine* pchaineB = rawChaineOf({1, 2}, 'B');
    EXPECT_EQ(ochaineMergeSort(pchaineA.get(), pchaineB, compareRec), pchaineA.get());
    EXPECT_EQ(valuesOf(pchaineA.get()), (std::vector<int>{1, 1, 2, 3}));
    // On a tie the record of B goes first: B's 1, A's 1, B's 2, then A's 3.
    EXPECT_EQ(tagsOf(pchaineA.get()), (std::vector<int>{'B', 'A', 'B', 'A'}));

    ChainePtr pchaineC = chaineOf({0, 4, 4, 8}, 'C');
    // D's 4 goes ahead of both 4s of C, and the two 9s left over once C has run out are added at
    // the end.
    ochaineMergeSort(pchaineC.get(), rawChaineOf({4, 5, 9, 9}, 'D'), compareRec);
    EXPECT_EQ(valuesOf(pchaineC.get()), (std::vector<int>{0, 4, 4, 4, 5, 8, 9, 9}));
    EXPECT_EQ(tagsOf(pchaineC.get()), (std::vector<int>{'C', 'D', 'C', 'C', 'D', 'C', 'D', 'D'}));
}

TEST(Ochaine, MergeSortWithAnEmptySideKeepsTheOther)
{
    // Whichever side is empty, the chain with items is the one returned, so it may be the first or
    // the second argument. It therefore stays a raw pointer through both calls and is destroyed by
    // hand at the end.
    ochaine* pchaineFull = rawChaineOf({1, 2});
    EXPECT_EQ(ochaineMergeSort(rawChaineOf({}), pchaineFull, compareRec), pchaineFull);
    EXPECT_EQ(ochaineMergeSort(pchaineFull, rawChaineOf({}), compareRec), pchaineFull);
    EXPECT_EQ(valuesOf(pchaineFull), (std::vector<int>{1, 2}));
    ochaineDestroy(pchaineFull);
}

TEST(Ochaine, MergeAlwaysKeepsAAndReleasesB)
{
    struct Case
    {
        std::initializer_list<int> a, b;
        std::vector<int> out;
    };
    const Case cases[] = {{{1, 2}, {3}, {1, 2, 3}}, {{}, {3, 4}, {3, 4}}, {{1}, {}, {1}}, {{}, {}, {}}};
    for (const Case& c : cases) {
        ChainePtr pchaineA = chaineOf(c.a);
        // Unlike the sorted merge, this returns A even when A is empty and B is not, so ChainePtr
        // can go on owning A. B's items follow A's in their own order, without any comparison.
        EXPECT_EQ(ochaineMerge(pchaineA.get(), rawChaineOf(c.b)), pchaineA.get());
        EXPECT_EQ(valuesOf(pchaineA.get()), c.out);
    }
}

TEST(Ochaine, TakesFromEitherEndAndFromTheMiddle)
{
    ChainePtr pchaine = chaineOf({1, 2, 3, 4});
    Rec* precTop = (Rec*)ochaineRemoveTopItem(pchaine.get());
    Rec* precBottom = (Rec*)ochaineRemoveBottomItem(pchaine.get());
    EXPECT_EQ(precTop->iValue, 1);
    EXPECT_EQ(precBottom->iValue, 4);
    // A record taken from an end must not keep a link to its old neighbour, since it is handed to
    // another place in the chain below.
    EXPECT_EQ(precTop->link.next, nullptr);
    EXPECT_EQ(precBottom->link.prev, nullptr);
    EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{2, 3}));
    // The two records go back crosswise, which turns {2, 3} into {4, 2, 3, 1}.
    ochainePrepend(pchaine.get(), precBottom);
    ochaineAppend(pchaine.get(), precTop);
    EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{4, 2, 3, 1}));
    void* pitemMiddle = ((Rec*)pchaine->pitemTop)->link.next;
    // The second record, with value 2, leaves the chain but is not released by the removal, so the
    // test frees it.
    std::free(ochaineRemoveItem(pchaine.get(), pitemMiddle));
    EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{4, 3, 1}));
    EXPECT_EQ(ochaineRemoveItem(pchaine.get(), nullptr), nullptr);
    // A null result marks the empty chain and ends the loop; each record taken out belongs to the
    // test.
    while (void* pitem = ochaineRemoveBottomItem(pchaine.get()))
        std::free(pitem);
    EXPECT_EQ(valuesOf(pchaine.get()), std::vector<int>{});
    EXPECT_EQ(ochaineRemoveTopItem(pchaine.get()), nullptr);
}

TEST(Ochaine, DetachAndAttachInBothDirections)
{
    struct Case
    {
        int iDetach, iAttach;
        // The value of the record that the detach returns: the top for direction 1, the bottom for
        // direction 2.
        int iFirstGiven;
    };
    const Case cases[] = {{1, 1, 1}, {2, 2, 3}};
    for (const Case& c : cases) {
        ChainePtr pchaine = chaineOf({1, 2, 3});
        // The chain is left empty while its records stay linked to each other, so this one pointer
        // is the handle to all three.
        void* pitem = ochaineDetachChaine(pchaine.get(), c.iDetach);
        EXPECT_EQ(((Rec*)pitem)->iValue, c.iFirstGiven);
        EXPECT_EQ(valuesOf(pchaine.get()), std::vector<int>{});
        // Links the attach must complete are spoiled first.
        if (c.iAttach == 1)
            ((Rec*)((Rec*)pitem)->link.next)->link.prev = nullptr;
        else
            ((Rec*)((Rec*)pitem)->link.prev)->link.next = nullptr;
        // For direction 1 a prev link was cleared, for direction 2 a next link. The attach has to
        // follow the links of its own direction, rebuild the opposite ones and set top, bottom and
        // count again, all of which valuesOf checks.
        ochaineAttachChaine(pchaine.get(), pitem, c.iAttach);
        EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{1, 2, 3}));
    }
    ChainePtr pchaine = chaineOf({});
    // Attaching nothing to an empty chain must leave it empty.
    ochaineAttachChaine(pchaine.get(), nullptr, 1);
    EXPECT_EQ(valuesOf(pchaine.get()), std::vector<int>{});
}

namespace {
// Calls of _cloneRec since the last reset. It outlives a single test, so a test that depends on
// the call number sets it to 0 first.
int giClones = 0;
// The second call fails on purpose; the counter has already moved on by then, so later calls
// succeed again. A copy has its source's value plus 1000, and a call without a source gives -5, so
// the value shows how a record was made.
void* _cloneRec(ochaine*, void* pitem)
{
    if (++giClones == 2)
        return nullptr;
    Rec* prec = newRec(pitem != nullptr ? ((Rec*)pitem)->iValue + 1000 : -5);
    prec->link.next = prec->link.prev = (void*)0x1; // the chain must clear them
    return prec;
}
// Reads an int through pArg, so an item created with this procedure needs a non-null argument.
void* _createRec(ochaine*, void* pArg)
{
    return newRec(*(int*)pArg);
}
} // namespace

TEST(Ochaine, CloneCopiesItemsButNotTheResourceType)
{
    ChainePtr pchaine = chaineOf({1, 2});
    ochaineSetResType(pchaine.get(), 7);
    EXPECT_EQ(ochaineGetResType(pchaine.get()), 7u);
    // A marker that the test compares and does not dereference; the clone must start with null
    // instead.
    pchaine->pData = (void*)0x10;
    ChainePtr pchaineClone(ochaineClone(pchaine.get()));
    EXPECT_EQ(valuesOf(pchaineClone.get()), (std::vector<int>{1, 2}));
    // Equal values at different top addresses show that the records were copied and are not
    // shared.
    EXPECT_NE(pchaineClone->pitemTop, pchaine->pitemTop);
    EXPECT_EQ(ochaineGetResType(pchaineClone.get()), 0u);
    EXPECT_EQ(pchaineClone->pData, nullptr);
    EXPECT_EQ(ochaineClone(nullptr), nullptr);
}

TEST(Ochaine, CloneProcedureServesSizelessChainsAndAFailedCopyGivesNone)
{
    giClones = 0;
    ChainePtr pchaine(ochaineCreate(0, _cloneRec, nullptr));
    // With no create procedure set, creating an item falls back on the clone procedure with a null
    // source, which yields -5.
    ochaineAppend(pchaine.get(), ochaineCreateItem(pchaine.get(), nullptr)); // clone 1
    int iArg = 8;
    // Once set, the create procedure takes precedence: the record gets 8 from iArg and the clone
    // counter stays at 1.
    pchaine->procCreate = _createRec;
    ochaineAppend(pchaine.get(), ochaineCreateItem(pchaine.get(), &iArg));
    EXPECT_EQ(valuesOf(pchaine.get()), (std::vector<int>{-5, 8}));
    // Copying the first record is call 2, which returns null, so the clone as a whole is null and
    // the source chain stays usable.
    EXPECT_EQ(ochaineClone(pchaine.get()), nullptr); // clone 2 fails
    ChainePtr pchaineClone(ochaineClone(pchaine.get()));
    // Calls 3 and 4 succeed: -5 + 1000 = 995 and 8 + 1000 = 1008.
    EXPECT_EQ(valuesOf(pchaineClone.get()), (std::vector<int>{995, 1008}));
}

TEST(OchaineDump, DefaultItemDumpShowsTheTwoLinks)
{
    // The links are printed byte by byte as they lie in little-endian memory, so the lowest byte,
    // 44, comes first and the text reads DCBA. 0x20 is shown as a space, while 0x1F, one below it,
    // becomes a dot.
    ochaineItem item{(void*)0x2020202041424344, (void*)0x1F};
    ochaine chaine{};
    char acExpected[200];
    std::snprintf(acExpected, sizeof acExpected,
                  "Element de la chaine %lx\n%8p : 44 43 42 41 20 20 20 20 1F 00 00 00 00 00 00 00 DCBA    ........\n",
                  (unsigned long)(uintptr_t)&chaine, (void*)&item);
    // The size is 0 here and in the chain too, so the dump falls back to the 16 bytes of the two
    // links.
    EXPECT_EQ(captureStream([&](FILE* pfile) { ochainePrintItem(&chaine, &item, pfile, 0); }), acExpected);
}

TEST(OchaineDump, HighBytesAreWrittenAsTheyAre)
{
    const unsigned char acItem[3] = {0xE9, 0x7F, 0x0A};
    ochaine chaine{};
    char acExpected[200];
    // The hex part is 16 columns of three characters, 48 in all. Three bytes use 9 of them, and
    // %39s with an empty string pads the remaining 39 before the text part.
    std::snprintf(acExpected, sizeof acExpected, "Element de la chaine %lx\n%8p : E9 7F 0A %39s\xE9\x7F.\n",
                  (unsigned long)(uintptr_t)&chaine, (const void*)acItem, "");
    EXPECT_EQ(captureStream([&](FILE* pfile) { ochainePrintItem(&chaine, (void*)acItem, pfile, 3); }), acExpected);
}

TEST(OchaineDump, HeaderOfNoChainAndOfAChain)
{
    EXPECT_EQ(captureStream([](FILE* pfile) { ochainePrint(nullptr, pfile, 0, 3); }),
              "ochaine : 0\n-----------------\n");
    ChainePtr pchaine = chaineOf({5});
    char acExpected[600];
    // The addresses change from run to run, so the expected text is built here. With a single item
    // top and bottom are the same record, which is why pitemTop is passed twice.
    std::snprintf(acExpected, sizeof acExpected,
                  "ochaine : %lx\n  pitemTop      : %lx\n  pitemBottom   : %lx\n  iItemCount    : 1\n"
                  "  iItemSize     : %i\n  procClone     : 0\n  procDestroy   : 0\n  procPrintItem : 0\n"
                  "  pData         : 0\n-----------------\n",
                  (unsigned long)(uintptr_t)pchaine.get(), (unsigned long)(uintptr_t)pchaine->pitemTop,
                  (unsigned long)(uintptr_t)pchaine->pitemTop, (int)sizeof(Rec));
    EXPECT_EQ(captureStream([&](FILE* pfile) { ochainePrint(pchaine.get(), pfile, 0, 1); }), acExpected);
}

using OchaineTrace = OmsgsTest;

TEST_F(OchaineTrace, TraceVariantNamesThePrintProcedureOfServices)
{
    char acSelection[] = "$TS ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    // The print output has to be open before the trace calls, because the test reads their text
    // back from this path.
    std::string sPath = openPrintOutput();
    ochaine chaine{};
    ochainePrintServices(&chaine, "$TS", 0, 1);
    ochainePrintServices(&chaine, "$OTHER", 0, 1);
    std::string text = readFile(sPath);
    EXPECT_NE(text.find("  procPrintItemServices : 0\n"), std::string::npos) << text;
    // The blank and colon after the name keep this search from matching the longer
    // procPrintItemServices.
    EXPECT_EQ(text.find("  procPrintItem : "), std::string::npos) << text;
    // The closing rule is 17 dashes and a line feed, 18 characters, so finding it at size - 18
    // means that no text follows it.
    EXPECT_EQ(text.rfind("-----------------\n"), text.size() - 18);
}
