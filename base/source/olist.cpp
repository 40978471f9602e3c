// Singly linked lists. Item links are read and written by copy, since items are
// the users' own record types that merely begin with a pointer. Relies on the
// allocator, qsort, stream output, the assertion service and, for the trace
// pictures, omsgsTraceTo.
#include "olist.h"

#include "oassert.h"
#include "omsgs.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// An invariant on an item link, reported in the terms of the item record.
#ifdef ZAL_LIBZALNET
#define LIST_ASSERT_TEXT(cond, text) ((void)0)
#else
// The library build drops the condition without evaluating it, so a condition passed here must
// have no side effects. Elsewhere a false one hands the given text to oassertFail in place of the
// source expression.
#define LIST_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : oassertFail(text, __FILE__, __LINE__))
#endif

// Reads the first sizeof(void*) bytes of the item as its link, so an item record must be at least
// that long and keep its link at offset 0.
static void* _next(const void* pitem)
{
    void* pNext;
    std::memcpy(&pNext, pitem, sizeof pNext);
    return pNext;
}

static void _setNext(void* pitem, void* pNext)
{
    std::memcpy(pitem, &pNext, sizeof pNext);
}

// The zeroed allocation gives an empty list in queue mode: null ends, count 0, no flags and no
// optional callbacks. Items are handled either as flat records of iItemSize bytes or by the two
// callbacks, hence the assertion that one of these is given.
olist* olistCreate(uint32_t iSize, olistCloneProc procClone, olistDestroyProc procDestroy)
{
    // The assertion text is the expression as written.
    // clang-format off
    OASSERT((iSize!=0) || ((procClone != NULL) && (procDestroy != NULL)));
    // clang-format on
    olist* plist = (olist*)std::calloc(1, sizeof(olist));
    if (plist == nullptr)
        return nullptr;
    plist->iItemSize = iSize;
    plist->procClone = procClone;
    plist->procDestroy = procDestroy;
    return plist;
}

olist* olistCreateRef(olistRefCloneProc procClone, olistRefDestroyProc procDestroy)
{
    bool boBoth = procClone != nullptr && procDestroy != nullptr;
    olist* plist = (olist*)std::calloc(1, sizeof(olist));
    if (plist == nullptr)
        return nullptr;
    // With both callbacks the size is 0, because cloning goes through the object callback. If
    // either is missing, the size of the reference record is kept so that an item can still be
    // copied flat.
    plist->iItemSize = boBoth ? 0 : (uint32_t)sizeof(olistRefItem);
    plist->procRefClone = procClone;
    plist->procRefDestroy = procDestroy;
    plist->ulFlags = OLIST_F_REF;
    return plist;
}

// Destroys the items one by one, then the list itself. pitemTop and iItemCount are not updated
// during the walk, so a destroy callback must not use the list's chain or count.
void olistDestroy(olist* plistToDestroy)
{
    OASSERT(plistToDestroy != NULL);
    if (plistToDestroy == nullptr)
        return;
    void* pitem = plistToDestroy->pitemTop;
    while (pitem != nullptr) {
        // The successor is read before the item is destroyed, since its link is gone afterwards.
        // Clearing the link also keeps a destroy callback from following it into the rest of the
        // list.
        void* pitemNext = _next(pitem);
        _setNext(pitem, nullptr);
        olistDestroyItem(plistToDestroy, pitem);
        pitem = pitemNext;
    }
    std::free(plistToDestroy);
}

// Copies the items in order into a new list made with the same size and callbacks. Stack mode, the
// create and print callbacks and pData are not carried over. Null comes back for a null list or
// when any item fails to copy.
olist* olistClone(olist* plist)
{
    if (plist == nullptr)
        return nullptr;
    olist* plistNew = olistIsRefList(plist) ? olistCreateRef(plist->procRefClone, plist->procRefDestroy)
                                            : olistCreate(plist->iItemSize, plist->procClone, plist->procDestroy);
    if (plistNew == nullptr)
        return nullptr;
    for (void* pitem = plist->pitemTop; pitem != nullptr; pitem = _next(pitem)) {
        void* pitemNew = olistCloneItem(plistNew, pitem);
        if (pitemNew == nullptr) {
            // A half-built copy is of no use to anyone.
            olistDestroy(plistNew);
            return nullptr;
        }
        olistAppend(plistNew, pitemNew);
    }
    return plistNew;
}

// Returns a new item that is not yet in the list. Without a create callback it asks olistCloneItem
// to clone null: a flat list then yields a zero-filled record, while a list with its own clone
// callback has that callback called with a null item. pArg reaches the create callback alone.
void* olistCreateItem(olist* plist, void* pArg)
{
    void* pitem;
    if (plist->procCreate != nullptr)
        pitem = plist->procCreate(plist, pArg);
    else if (olistIsRefList(plist) && plist->procRefClone != nullptr)
        return nullptr; // no object to clone
    else
        pitem = olistCloneItem(plist, nullptr);
    if (pitem != nullptr)
        _setNext(pitem, nullptr);
    return pitem;
}

void olistSetCreateProc(olist* plist, olistCreateProc procCreate)
{
    plist->procCreate = procCreate;
}

// Wraps pRef in a record without adding it to the list. The object is released with the record if
// usRefFlags contains OLIST_REF_OWNED; otherwise it stays the caller's. The record comes from
// malloc because olistDestroyItem releases it with free.
olistRefItem* olistCreateRefItem(olist* plist, uint16_t usRefFlags, void* pRef)
{
    olistRefItem* plistRefItemNew = (olistRefItem*)std::malloc(sizeof(olistRefItem));
    if (plistRefItemNew == nullptr)
        return nullptr;
    plistRefItemNew->next = nullptr;
    plistRefItemNew->pRef = pRef;
    plistRefItemNew->usRefFlags = usRefFlags;
    return plistRefItemNew;
}

// Makes an unattached copy of an item by one of three ways: a flat copy when there is no clone
// callback, a cloned object in a new record for a reference list, or the list's own callback. Null
// means failure or that there is nothing to clone.
void* olistCloneItem(olist* plist, void* pitem)
{
    if (plist->procClone == nullptr) {
        if (plist->iItemSize == 0)
            return nullptr;
        void* pitemNew = std::malloc(plist->iItemSize);
        if (pitemNew == nullptr)
            return nullptr;
        // A null source is a request for a blank item, as olistCreateItem makes; zero filling also
        // leaves its link null.
        if (pitem == nullptr) {
            std::memset(pitemNew, 0, plist->iItemSize);
            return pitemNew;
        }
        // The flat copy brings the source's link along, so it is cleared next; otherwise the copy
        // would lead into the source list.
        std::memcpy(pitemNew, pitem, plist->iItemSize);
        _setNext(pitemNew, nullptr);
        // The copy points at the same object but must not release it.
        if (olistIsRefList(plist))
            ((olistRefItem*)pitemNew)->usRefFlags &= (uint16_t)~OLIST_REF_OWNED;
        return pitemNew;
    }
    if (olistIsRefList(plist)) {
        if (pitem == nullptr)
            return nullptr;
        const olistRefItem* pref = (const olistRefItem*)pitem;
        void* pObject = nullptr;
        // A reference item may hold a null pRef. It is copied as such and does not count as a
        // failed clone.
        if (pref->pRef != nullptr) {
            pObject = plist->procRefClone(pref->pRef);
            if (pObject == nullptr)
                return nullptr;
        }
        // The flags are taken over unchanged, including OLIST_REF_OWNED: here the copy has an
        // object of its own to release.
        olistRefItem* prefNew = olistCreateRefItem(plist, pref->usRefFlags, pObject);
        // When no record can be had for the object just cloned, nothing else points to it, so it
        // is released here by the same choice of callback or free as in olistDestroyItem.
        if (prefNew == nullptr && pObject != nullptr) {
            if (plist->procRefDestroy != nullptr)
                plist->procRefDestroy(pObject);
            else
                std::free(pObject);
        }
        return prefNew;
    }
    void* pitemNew = plist->procClone(plist, pitem);
    if (pitemNew != nullptr)
        _setNext(pitemNew, nullptr);
    return pitemNew;
}

// Releases the item without unlinking it: the list's ends, count and neighbouring links stay as
// they are. Take the item out first, for example with olistPull or olistIteratorRemoveItem.
void olistDestroyItem(olist* plist, void* plistItemToKill)
{
    OASSERT(plist != NULL);
    OASSERT(plistItemToKill != NULL);
    if (plist == nullptr || plistItemToKill == nullptr)
        return;
    if (olistIsRefList(plist)) {
        olistRefItem* pref = (olistRefItem*)plistItemToKill;
        // The object goes with its record if it is marked as owned; a borrowed object outlives the
        // item.
        if (pref->pRef != nullptr && (pref->usRefFlags & OLIST_REF_OWNED)) {
            if (plist->procRefDestroy != nullptr)
                plist->procRefDestroy(pref->pRef);
            else
                std::free(pref->pRef);
        }
        std::free(pref);
        return;
    }
    if (plist->procDestroy != nullptr)
        plist->procDestroy(plist, plistItemToKill);
    else
        std::free(plistItemToKill);
}

// Adds at the bottom, normally in constant time through pitemBottom. The item's link is
// overwritten, so it must not still belong to another chain, whose remainder would be lost.
void olistAppend(olist* plist, void* plistItemToAdd)
{
    OASSERT(plist != NULL);
    OASSERT(plistItemToAdd != NULL);
    _setNext(plistItemToAdd, nullptr);
    plist->iItemCount++;
    if (plist->pitemTop == nullptr) {
        plist->pitemTop = plistItemToAdd;
        plist->pitemBottom = plistItemToAdd;
        return;
    }
    if (plist->pitemBottom != nullptr) {
        LIST_ASSERT_TEXT(_next(plist->pitemBottom) == nullptr, "plist->pitemBottom->next == NULL");
        _setNext(plist->pitemBottom, plistItemToAdd);
        plist->pitemBottom = plistItemToAdd;
        return;
    }
    // Reached when the list has a top but no known bottom: the end is found by walking the chain,
    // and storing it makes the next append direct again.
    void* pitemLast = plist->pitemTop;
    while (_next(pitemLast) != nullptr)
        pitemLast = _next(pitemLast);
    _setNext(pitemLast, plistItemToAdd);
    plist->pitemBottom = plistItemToAdd;
}

void olistPrepend(olist* plist, void* plistItemToAdd)
{
    OASSERT(plist != NULL);
    OASSERT(plistItemToAdd != NULL);
    // The new item must take over the old top before pitemTop is replaced, or the rest of the
    // chain would be lost.
    _setNext(plistItemToAdd, plist->pitemTop);
    plist->pitemTop = plistItemToAdd;
    if (plist->pitemBottom == nullptr)
        plist->pitemBottom = plistItemToAdd;
    plist->iItemCount++;
}

// Keeps an already sorted list sorted. The comparison gets the addresses of item pointers, as in
// olistSort, so one function serves both. The walk stops at the first item not less than the new
// one: inserting 20 into 10, 20, 30 puts it before the existing 20, and inserting 40 runs off the
// end and makes it the bottom.
void olistInsertSorted(olist* plistSorted, void* plistItemToInsert, olistCompareProc procCompare)
{
    OASSERT(plistSorted != NULL);
    OASSERT(plistItemToInsert != NULL);
    OASSERT(procCompare != NULL);
    _setNext(plistItemToInsert, nullptr);
    void* pitemPrev = nullptr;
    void* pitem = plistSorted->pitemTop;
    while (pitem != nullptr && procCompare(&pitem, &plistItemToInsert) < 0) {
        pitemPrev = pitem;
        pitem = _next(pitem);
    }
    _setNext(plistItemToInsert, pitem);
    if (pitem == nullptr)
        plistSorted->pitemBottom = plistItemToInsert;
    if (pitemPrev != nullptr)
        _setNext(pitemPrev, plistItemToInsert);
    else
        plistSorted->pitemTop = plistItemToInsert;
    plistSorted->iItemCount++;
}

// The counterpart of olistPull, which takes from the top: pushing at the top gives last in, first
// out, and pushing at the bottom gives first in, first out.
void olistPush(olist* plist, void* plistItem)
{
    OASSERT(plist != NULL);
    OASSERT(plistItem != NULL);
    if (plist->ulFlags & OLIST_F_STACK)
        olistPrepend(plist, plistItem);
    else
        olistAppend(plist, plistItem);
}

void* olistPull(olist* plist)
{
    OASSERT(plist != NULL);
    if (plist == nullptr || plist->pitemTop == nullptr)
        return nullptr;
    void* pitem = plist->pitemTop;
    plist->pitemTop = _next(pitem);
    // An emptied list must lose its bottom too. olistPrepend tests pitemBottom, and a stale value
    // would leave the pulled item recorded as the end.
    if (plist->pitemTop == nullptr) {
        OASSERT(plist->iItemCount == 1);
        plist->pitemBottom = nullptr;
    }
    OASSERT(plist->iItemCount > 0);
    plist->iItemCount--;
    // The item is the caller's now; it no longer leads into the list.
    _setNext(pitem, nullptr);
    return pitem;
}

// Changes where later olistPush calls put their items; those already in the list keep their order.
void olistSetAsStack(olist* plist, int boOn)
{
    if (boOn)
        plist->ulFlags |= OLIST_F_STACK;
    else
        plist->ulFlags &= ~OLIST_F_STACK;
}

int olistIsRefList(const olist* plist)
{
    return (plist->ulFlags & OLIST_F_REF) ? 1 : 0;
}

// Hands the whole chain to the caller, who must now release it or give it to olistAttachList. The
// list itself stays allocated and empty, with its callbacks and flags intact.
void* olistDetachList(olist* plist)
{
    OASSERT(plist != NULL);
    if (plist == nullptr)
        return nullptr;
    void* pitemTop = plist->pitemTop;
    plist->pitemTop = nullptr;
    plist->pitemBottom = nullptr;
    plist->iItemCount = 0;
    return pitemTop;
}

// Replaces the list's chain, finding bottom and count by walking the new one, which must therefore
// end in a null link. A chain already in the list is neither released nor returned, so detach it
// first. A null pitemFirst leaves the list empty.
void olistAttachList(olist* plist, void* pitemFirst)
{
    OASSERT(plist != NULL);
    if (plist == nullptr)
        return;
    plist->pitemTop = pitemFirst;
    plist->pitemBottom = nullptr;
    plist->iItemCount = 0;
    for (void* pitem = pitemFirst; pitem != nullptr; pitem = _next(pitem)) {
        plist->pitemBottom = pitem;
        plist->iItemCount++;
    }
}

// Joins B behind A in constant time, without copying items. Use the returned list: it is B when A
// is empty, otherwise A. Neither list object is freed, and a B that was joined is left empty.
olist* olistMerge(olist* plistA, olist* plistB)
{
    OASSERT(plistA != NULL);
    OASSERT(plistB != NULL);
    if (plistA->pitemTop == nullptr)
        return plistB;
    if (plistB->pitemTop == nullptr)
        return plistA;
    _setNext(plistA->pitemBottom, plistB->pitemTop);
    plistA->pitemBottom = plistB->pitemBottom;
    plistA->iItemCount += plistB->iItemCount;
    plistB->pitemTop = nullptr;
    plistB->pitemBottom = nullptr;
    plistB->iItemCount = 0;
    return plistA;
}

// Merges two lists that are each already sorted by procCompare, relinking the items in place. As
// with olistMerge, the result may be either list, so the return value must be used.
olist* olistMergeSort(olist* plistA, olist* plistB, olistCompareProc procCompare)
{
    OASSERT(plistA != NULL);
    OASSERT(plistB != NULL);
    OASSERT(procCompare != NULL);
    if (plistA->pitemTop == nullptr)
        return plistB;
    if (plistB->pitemTop == nullptr)
        return plistA;
    int32_t iTotal = plistA->iItemCount + plistB->iItemCount;
    void* pitemA = plistA->pitemTop;
    void* pitemB = plistB->pitemTop;
    void* pitemLast = nullptr;
    while (pitemA != nullptr && pitemB != nullptr) {
        void* pitemTaken;
        // On a tie the item from B goes first. With A = 1, 4 and B = 2, 3 the items are taken as
        // 1, 2, 3, and the remaining 4 is linked on after the loop.
        if (procCompare(&pitemA, &pitemB) >= 0) {
            pitemTaken = pitemB;
            pitemB = _next(pitemB);
        } else {
            pitemTaken = pitemA;
            pitemA = _next(pitemA);
        }
        if (pitemLast == nullptr)
            plistA->pitemTop = pitemTaken;
        else
            _setNext(pitemLast, pitemTaken);
        pitemLast = pitemTaken;
    }
    void* pitemRest = pitemA != nullptr ? pitemA : pitemB;
    // Both lists had an item on entry, so the loop ran at least once and pitemLast is set. The
    // remainder is already chained and needs a single link.
    _setNext(pitemLast, pitemRest);
    // The list with items left over supplies the bottom, which must be read before B's fields are
    // cleared.
    plistA->pitemBottom = pitemA != nullptr ? plistA->pitemBottom : plistB->pitemBottom;
    plistB->pitemTop = nullptr;
    plistB->pitemBottom = nullptr;
    plistB->iItemCount = 0;
    plistA->iItemCount = iTotal;
    return plistA;
}

// Sorts an array of item pointers and then relinks the items, which do not move in memory. Returns
// 0, or 5 when the array cannot be allocated, in which case the list is unchanged. qsort does not
// promise to keep the order of equal items.
int olistSort(olist* plist, olistCompareProc procCompare)
{
    OASSERT(plist != NULL);
    OASSERT(procCompare != NULL);
    if (plist->pitemTop == nullptr || plist->iItemCount <= 0)
        return 0;
    void** apitem = (void**)std::malloc((size_t)plist->iItemCount * sizeof(void*));
    if (apitem == nullptr)
        return 5;
    int32_t i = 0;
    for (void* pitem = plist->pitemTop; pitem != nullptr; pitem = _next(pitem), i++) {
        OASSERT(i < plist->iItemCount);
        // The array was sized from iItemCount, so this stops a longer chain from being written
        // past its end.
        if (i >= plist->iItemCount)
            break;
        apitem[i] = pitem;
    }
    int32_t iCount = i;
    std::qsort(apitem, (size_t)iCount, sizeof(void*), procCompare);
    plist->pitemTop = apitem[0];
    for (i = 0; i + 1 < iCount; i++)
        _setNext(apitem[i], apitem[i + 1]);
    // The item sorted last may have stood in the middle before and still carry its old link;
    // without this the chain could loop.
    _setNext(apitem[iCount - 1], nullptr);
    plist->pitemBottom = apitem[iCount - 1];
    std::free(apitem);
    return 0;
}

// Turns each link round in a single pass. For 1, 2, 3 the old top 1 becomes the bottom with a null
// link, 2 points to 1, 3 points to 2, and 3 ends up as pitemTop. The count is unaffected.
void olistReverse(olist* plistReverse)
{
    OASSERT(plistReverse != NULL);
    void* pitemPrev = nullptr;
    void* pitem = plistReverse->pitemTop;
    plistReverse->pitemBottom = pitem;
    while (pitem != nullptr) {
        void* pitemNext = _next(pitem);
        _setNext(pitem, pitemPrev);
        pitemPrev = pitem;
        pitem = pitemNext;
    }
    plistReverse->pitemTop = pitemPrev;
}

// Null can mean an empty list or a top item whose pRef is null. The object remains under the
// list's ownership rules.
void* olistGetTopItemRef(olist* plist)
{
    OASSERT(plist != NULL);
    OASSERT(olistIsRefList(plist));
    if (plist->pitemTop == nullptr)
        return nullptr;
    return ((olistRefItem*)plist->pitemTop)->pRef;
}

void* olistGetBottomItemRef(olist* plist)
{
    OASSERT(plist != NULL);
    OASSERT(olistIsRefList(plist));
    if (plist->pitemBottom == nullptr)
        return nullptr;
    return ((olistRefItem*)plist->pitemBottom)->pRef;
}

void* olistCursorGetRef(olistCursor* plistCursor)
{
    OASSERT(plistCursor != NULL);
    OASSERT(plistCursor->plist == NULL || olistIsRefList(plistCursor->plist));
    if (plistCursor->pitemCurrent == nullptr)
        return nullptr;
    return ((olistRefItem*)plistCursor->pitemCurrent)->pRef;
}

// Needs a current item. The previous object is not released, and the ownership flag stays, so it
// applies to the new object from here on.
void olistCursorSetRef(olistCursor* plistCursor, void* pRef)
{
    OASSERT(plistCursor != NULL);
    OASSERT(olistIsRefList(plistCursor->plist));
    ((olistRefItem*)plistCursor->pitemCurrent)->pRef = pRef;
}

// Shares iInitialized with the kLIST_INIT_VALUE marker. It says that pitemCurrent is already the
// item the next olistIteratorNext call has to report.
static constexpr uint32_t kLIST_STAY = 0x1;

// Places the iterator before the first item, so olistIteratorNext must succeed before there is a
// current item to get. Nothing is allocated.
void olistIteratorInit(olistIterator* plistIterator, olist* plist)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plist != NULL);
    plistIterator->plistOwner = plist;
    plistIterator->pitemNext = plist->pitemTop;
    plistIterator->pitemCurrent = nullptr;
    plistIterator->pitemPrev = nullptr;
    plistIterator->iInitialized = kLIST_INIT_VALUE;
}

// Moves to the next item and returns 1, or returns 0 at the end, leaving the last item current.
// The successor is kept in pitemNext, so changes to the chain should go through this iterator to
// keep its pointers true.
int olistIteratorNext(olistIterator* plistIterator)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    // After a removal the successor is already current, so this call just uses up the flag. In A,
    // B, C with B removed, it reports C instead of skipping it.
    if (plistIterator->iInitialized & kLIST_STAY) {
        plistIterator->iInitialized &= ~kLIST_STAY;
        return plistIterator->pitemCurrent != nullptr ? 1 : 0;
    }
    if (plistIterator->pitemNext == nullptr)
        return 0;
    plistIterator->pitemPrev = plistIterator->pitemCurrent;
    plistIterator->pitemCurrent = plistIterator->pitemNext;
    plistIterator->pitemNext = _next(plistIterator->pitemCurrent);
    return 1;
}

void* olistIteratorGetItem(olistIterator* plistIterator)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    return plistIterator->pitemCurrent;
}

void* olistIteratorGetRef(olistIterator* plistIterator)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    OASSERT(olistIsRefList(plistIterator->plistOwner));
    if (plistIterator->pitemCurrent == nullptr)
        return nullptr;
    return ((olistRefItem*)plistIterator->pitemCurrent)->pRef;
}

// Inserts behind the current item and makes the new item pitemNext, so the next step visits it.
// Before the first step it goes in front of the whole list instead.
void olistIteratorInsertAfter(olistIterator* plistIterator, void* plistItemToInsert)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    OASSERT(plistItemToInsert != NULL);
    olist* plist = plistIterator->plistOwner;
    _setNext(plistItemToInsert, nullptr);
    void* pitemCurrent = plistIterator->pitemCurrent;
    if (pitemCurrent != nullptr) {
        _setNext(plistItemToInsert, plistIterator->pitemNext);
        _setNext(pitemCurrent, plistItemToInsert);
        plistIterator->pitemNext = plistItemToInsert;
        if (plist->pitemBottom == pitemCurrent)
            plist->pitemBottom = plistItemToInsert;
    } else if (plistIterator->pitemNext != nullptr) {
        OASSERT(plistIterator->pitemPrev == NULL);
        _setNext(plistItemToInsert, plistIterator->pitemNext);
        plistIterator->pitemNext = plistItemToInsert;
        plist->pitemTop = plistItemToInsert;
    } else {
        // With neither a current nor a next item, the list is empty or its last item was just
        // removed. The new item goes to the end and becomes current.
        if (plistIterator->pitemPrev != nullptr)
            _setNext(plistIterator->pitemPrev, plistItemToInsert);
        else
            plist->pitemTop = plistItemToInsert;
        plist->pitemBottom = plistItemToInsert;
        plistIterator->pitemCurrent = plistItemToInsert;
    }
    plist->iItemCount++;
}

// Puts the item in front of the current one and makes it current. The former current item becomes
// pitemNext, so the next step reaches it again.
void olistIteratorInsertBefore(olistIterator* plistIterator, void* plistItemToInsert)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    OASSERT(plistItemToInsert != NULL);
    olist* plist = plistIterator->plistOwner;
    _setNext(plistItemToInsert, nullptr);
    if (plistIterator->pitemPrev != nullptr)
        _setNext(plistIterator->pitemPrev, plistItemToInsert);
    else
        plist->pitemTop = plistItemToInsert;
    if (plistIterator->pitemCurrent != nullptr) {
        _setNext(plistItemToInsert, plistIterator->pitemCurrent);
        plistIterator->pitemNext = plistIterator->pitemCurrent;
    } else if (plistIterator->pitemNext != nullptr) {
        OASSERT(plistIterator->pitemPrev == NULL);
        _setNext(plistItemToInsert, plistIterator->pitemNext);
    } else {
        plist->pitemBottom = plistItemToInsert;
    }
    plistIterator->pitemCurrent = plistItemToInsert;
    plist->iItemCount++;
}

// Unlinks the current item and returns it to the caller, who must release it. Its successor
// becomes current, and pitemPrev stays because the item before the gap has not changed.
void* olistIteratorRemoveItem(olistIterator* plistIterator)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    void* pitemRemoved = plistIterator->pitemCurrent;
    if (pitemRemoved == nullptr)
        return nullptr;
    olist* plist = plistIterator->plistOwner;
    if (plistIterator->pitemPrev != nullptr)
        _setNext(plistIterator->pitemPrev, plistIterator->pitemNext);
    else
        plist->pitemTop = plistIterator->pitemNext;
    plistIterator->pitemCurrent = plistIterator->pitemNext;
    if (plistIterator->pitemCurrent != nullptr)
        plistIterator->pitemNext = _next(plistIterator->pitemCurrent);
    else
        plist->pitemBottom = plistIterator->pitemPrev;
    plist->iItemCount--;
    // Makes the following olistIteratorNext call report the successor, so a plain loop can remove
    // items as it goes.
    plistIterator->iInitialized |= kLIST_STAY;
    _setNext(pitemRemoved, nullptr);
    return pitemRemoved;
}

// Clears the marker so that a later call with this iterator fails its assertion until
// olistIteratorInit is run again. The list and its items are untouched.
void olistIteratorDestroy(olistIterator* plistIterator)
{
    OASSERT(plistIterator != NULL);
    OASSERT(plistIterator->iInitialized & kLIST_INIT_VALUE);
    plistIterator->iInitialized = 0;
}

// Dumps write either to a stream or to a trace word (omsgsSink).
// Hexadecimal bytes and their characters, 16 to a line; bytes outside the
// printable ASCII range show as dots whatever the user's locale.
static void _listDumpBytes(const omsgsSink& out, const void* pitem, int iSize)
{
    const unsigned char* pc = (const unsigned char*)pitem;
    for (int iLine = 0; iLine < iSize; iLine += 16) {
        // The last line may be short: 20 bytes give one line of 16 and one of 4.
        int n = iSize - iLine < 16 ? iSize - iLine : 16;
        // Beyond the address, a line needs 3 + 16 * 3 + 16 characters and the NUL, 68 in all,
        // which leaves 60 for the address. The character loop below does not check the space, so
        // widen this if the layout grows.
        char acLine[128];
        int iPos = std::snprintf(acLine, sizeof acLine, "%8p : ", (const void*)(pc + iLine));
        for (int i = 0; i < n; i++)
            iPos += std::snprintf(acLine + iPos, sizeof acLine - iPos, "%.2X ", pc[iLine + i]);
        // Each missing byte is padded by three blanks, the width of a hexadecimal pair and its
        // space, to keep the character column aligned.
        for (int i = n; i < 16; i++)
            iPos += std::snprintf(acLine + iPos, sizeof acLine - iPos, "   ");
        for (int i = 0; i < n; i++) {
            unsigned char c = pc[iLine + i];
            acLine[iPos++] = (c >= 0x20 && c < 0x7F) ? (char)c : '.';
        }
        acLine[iPos] = '\0';
        omsgsSinkWrite(out, "%s\n", acLine);
    }
}

static void _listPrintItem(olist* plist, void* pitem, const omsgsSink& out, int iSize)
{
    // A print callback replaces the whole default dump. Its target is the FILE* for output to a
    // stream and the trace word otherwise, passed as an untyped pointer.
    if (plist != nullptr && plist->procPrintItem != nullptr) {
        void* pTarget = out.pfile != nullptr ? (void*)out.pfile : (void*)out.pzcWord;
        plist->procPrintItem(plist, pitem, pTarget, iSize);
        return;
    }
    // Without a given size just the link at the start of the item is dumped, the one part known to
    // exist in any item.
    if (iSize == 0)
        iSize = (int)sizeof(void*);
    omsgsSinkWrite(out, out.pfile != nullptr ? "Element de la liste %lx\n" : "Element de la liste %lx \n",
                   (unsigned long)(uintptr_t)plist);
    _listDumpBytes(out, pitem, iSize);
}

// iFlags is a bit mask: 1 prints the list's fields, 2 its items, 3 both. A null list is accepted
// and gives just its heading and the closing rule.
static void _listPrint(olist* plist, const omsgsSink& out, int iSize, int iFlags)
{
    if (iFlags & 1) {
        omsgsSinkWrite(out, "olist : %lx\n", (unsigned long)(uintptr_t)plist);
        if (plist != nullptr) {
            omsgsSinkWrite(out, "  pitemTop      : %p\n", plist->pitemTop);
            omsgsSinkWrite(out, "  pitemBottom   : %p\n", plist->pitemBottom);
            omsgsSinkWrite(out, "  iItemCount    : %i\n", plist->iItemCount);
            omsgsSinkWrite(out, "  iItemSize     : %i\n", (int)plist->iItemSize);
            omsgsSinkWrite(out, "  procClone     : %p\n", (void*)plist->procClone);
            omsgsSinkWrite(out, "  procDestroy   : %p\n", (void*)plist->procDestroy);
            omsgsSinkWrite(out, "  procPrintItem : %p\n", (void*)plist->procPrintItem);
            omsgsSinkWrite(out, "  pData         : %p\n", plist->pData);
            omsgsSinkWrite(out, "  ulFlags       : %8x\n", plist->ulFlags);
        }
        omsgsSinkWrite(out, "-----------------\n");
    }
    if ((iFlags & 2) && plist != nullptr)
        for (void* pitem = plist->pitemTop; pitem != nullptr; pitem = _next(pitem))
            _listPrintItem(plist, pitem, out, iSize);
}

void olistPrint(olist* plist, FILE* pfileOut, int iSize, int iFlags)
{
    if (pfileOut != nullptr)
        _listPrint(plist, omsgsSink{pfileOut, nullptr}, iSize, iFlags);
}

void olistPrintItem(olist* plist, void* pitem, FILE* pfileOut, int iSize)
{
    if (pfileOut != nullptr)
        _listPrintItem(plist, pitem, omsgsSink{pfileOut, nullptr}, iSize);
}

// Same output as olistPrint, sent to a trace word instead of a stream; a null word prints nothing.
void olistPrintServices(olist* plist, const char* pzcTraceWord, int iSize, int iFlags)
{
    if (pzcTraceWord != nullptr)
        _listPrint(plist, omsgsSink{nullptr, pzcTraceWord}, iSize, iFlags);
}

void olistPrintItemServices(olist* plist, void* pitem, const char* pzcTraceWord, int iSize)
{
    if (pzcTraceWord != nullptr)
        _listPrintItem(plist, pitem, omsgsSink{nullptr, pzcTraceWord}, iSize);
}
