// Singly linked list that owns its items. A value list holds records that begin
// with a link to the next item; a reference list holds olistRefItem records that
// point at objects and say whether they own them. The same record serves as a
// queue or a stack; iterators may insert and remove while walking. Not locked.
#pragma once

#include <cstdint>
#include <cstdio>

struct olist;

// Every value item begins with this link; the rest of the record is the user's.
struct olistItem
{
    void* next;
};

constexpr uint16_t OLIST_REF_OWNED = 0x1; // the list releases the object with its item

struct olistRefItem
{
    olistRefItem* next;
    void* pRef;          // the object
    uint16_t usRefFlags; // OLIST_REF_OWNED
};

constexpr uint32_t OLIST_F_REF = 0x1;   // reference list
constexpr uint32_t OLIST_F_STACK = 0x2; // olistPush prepends

// Value list: clone gives a new item (an empty one for no item); destroy releases
// an item and what it holds, the item's memory included.
typedef void* (*olistCloneProc)(olist* plist, void* pitem);
typedef void (*olistDestroyProc)(olist* plist, void* pitem);
// Reference list: clone gives a new object; destroy releases an owned object.
typedef void* (*olistRefCloneProc)(void* pObject);
typedef void (*olistRefDestroyProc)(void* pObject);
typedef void* (*olistCreateProc)(olist* plist, void* pArg);
// The target is the FILE* of olistPrint or the trace word of olistPrintServices.
typedef void (*olistPrintItemProc)(olist* plist, void* pitem, void* pTarget, int iSize);
// Takes the addresses of two item pointers, as qsort does over an array of items.
typedef int (*olistCompareProc)(const void* ppitemA, const void* ppitemB);

struct olist
{
    void* pitemTop;
    void* pitemBottom; // its next is none
    int32_t iItemCount;
    uint32_t iItemSize; // link included; 0 when the clone procedure makes items
    union
    {
        olistCloneProc procClone;       // value list
        olistRefCloneProc procRefClone; // reference list
    };
    union
    {
        olistDestroyProc procDestroy;
        olistRefDestroyProc procRefDestroy;
    };
    olistCreateProc procCreate;
    olistPrintItemProc procPrintItem; // users store it themselves
    void* pData;                      // the user's word; only the dumps show it
    uint32_t ulFlags;                 // OLIST_F_REF, OLIST_F_STACK
};

constexpr uint32_t kLIST_INIT_VALUE = 0xACCEDED0;

// A walk in the caller's storage. Bit 0 of iInitialized is the stay bit: set by
// a removal, so the next advance stays on the follower of the removed item.
struct olistIterator
{
    olist* plistOwner;
    void* pitemNext;    // where the next advance moves
    void* pitemCurrent; // none before the first advance and after removing the last item
    void* pitemPrev;    // before the current item; none when the current item is the top
    uint32_t iInitialized;
};

// Filled and moved by users along the links; gives access to reference objects.
struct olistCursor
{
    void* pitemCurrent;
    olist* plist;
};

// An item size of 0 needs both procedures (asserted). None when memory is short.
olist* olistCreate(uint32_t iItemSize, olistCloneProc procClone, olistDestroyProc procDestroy);
// Items are olistRefItem records; the object procedures are optional.
olist* olistCreateRef(olistRefCloneProc procClone, olistRefDestroyProc procDestroy);
// Releases every item from the top (olistDestroyItem), then the record.
void olistDestroy(olist* plistToDestroy);
// Deep copy through olistCloneItem; create and print procedures, pData and the
// stack flag are not carried. None when any item cannot be cloned.
olist* olistClone(olist* plist);

// procCreate when set, else a new empty item. A reference list with a clone
// procedure has no object to clone: none.
void* olistCreateItem(olist* plist, void* pArg);
void olistSetCreateProc(olist* plist, olistCreateProc procCreate);
olistRefItem* olistCreateRefItem(olist* plist, uint16_t usRefFlags, void* pRef);
// A copy of the item (a zeroed item for none). Without a clone procedure a
// reference copy shares the object and does not own it.
void* olistCloneItem(olist* plist, void* pitem);
// Releases an item that is already out of the list, and an object it owns.
void olistDestroyItem(olist* plist, void* plistItemToKill);

void olistAppend(olist* plist, void* plistItemToAdd);
void olistPrepend(olist* plist, void* plistItemToAdd);
// Before the first item that does not sort below it (equal items: ahead of them).
void olistInsertSorted(olist* plistSorted, void* plistItemToInsert, olistCompareProc procCompare);
void olistPush(olist* plist, void* plistItem);
void* olistPull(olist* plist); // the top item, or none
void olistSetAsStack(olist* plist, int boOn);
int olistIsRefList(const olist* plist);

// Empties the record and gives the former top; the items stay linked and are the caller's.
void* olistDetachList(olist* plist);
// Makes the run of items from the item on the list's content (none empties it);
// what the record held is neither freed nor unlinked.
void olistAttachList(olist* plist, void* pitemFirst);
// A empty: B, both unchanged. Otherwise B's items go after A's, B's record is
// left empty (not freed), and A is given.
olist* olistMerge(olist* plistA, olist* plistB);
// Merges two sorted lists into A (ties take B's item first); B is left empty.
// A empty: B, both unchanged.
olist* olistMergeSort(olist* plistA, olist* plistB, olistCompareProc procCompare);
// Not stable. 0, or 5 when the work array cannot be allocated (list unchanged).
[[nodiscard]] int olistSort(olist* plist, olistCompareProc procCompare);
void olistReverse(olist* plistReverse);

void* olistGetTopItemRef(olist* plist);
void* olistGetBottomItemRef(olist* plist);
void* olistCursorGetRef(olistCursor* plistCursor);
// The old object is not released; the owned bit stays.
void olistCursorSetRef(olistCursor* plistCursor, void* pRef);

void olistIteratorInit(olistIterator* plistIterator, olist* plist);
int olistIteratorNext(olistIterator* plistIterator); // 1 while there is a current item
void* olistIteratorGetItem(olistIterator* plistIterator);
void* olistIteratorGetRef(olistIterator* plistIterator);
// The next advance visits the inserted item.
void olistIteratorInsertAfter(olistIterator* plistIterator, void* plistItemToInsert);
// The inserted item becomes current; the next advance visits the one that was.
void olistIteratorInsertBefore(olistIterator* plistIterator, void* plistItemToInsert);
// Unlinks and gives the current item (none without one); the caller releases it.
// The follower becomes current and the next advance stays on it.
void* olistIteratorRemoveItem(olistIterator* plistIterator);
void olistIteratorDestroy(olistIterator* plistIterator);

// Flags 1: the record's header; flags 2: every item through olistPrintItem.
void olistPrint(olist* plist, FILE* pfileOut, int iSize, int iFlags);
// procPrintItem when set, else a hexadecimal and character dump of size bytes
// (0 means one link).
void olistPrintItem(olist* plist, void* pitem, FILE* pfileOut, int iSize);
// The same pictures written to a trace word.
void olistPrintServices(olist* plist, const char* pzcTraceWord, int iSize, int iFlags);
void olistPrintItemServices(olist* plist, void* pitem, const char* pzcTraceWord, int iSize);
