// Doubly linked list of typed records. Every item begins with two links, next
// and prev; the chain can be walked and taken from either end, sorted, kept
// sorted by insertion in either direction, merged and concatenated. Nothing is
// asserted: callers pass valid arguments. Merges release the record of the
// chain they empty, so both chains of a merge come from ochaineCreate.
#pragma once

#include <cstdint>
#include <cstdio>

struct ochaine;

// Every item begins with these links; the rest of the record is the user's.
struct ochaineItem
{
    void* next;
    void* prev;
};

// Clone gives a new item (an empty one for no item); destroy releases an item
// and what it holds, the item's memory included.
typedef void* (*ochaineCloneProc)(ochaine* pchaine, void* pitem);
typedef void (*ochaineDestroyProc)(ochaine* pchaine, void* pitem);
typedef void* (*ochaineCreateProc)(ochaine* pchaine, void* pArg);
// The target is the FILE* of ochainePrint or the trace word of ochainePrintServices.
typedef void (*ochainePrintItemProc)(ochaine* pchaine, void* pitem, void* pTarget, int iSize);
// Takes the addresses of two item pointers, as qsort does.
typedef int (*ochaineCompareProc)(const void* ppitemA, const void* ppitemB);

struct ochaine
{
    void* pitemTop;    // its prev is none
    void* pitemBottom; // its next is none
    int32_t iItemCount;
    uint32_t iItemSize; // both links included; 0 when the clone procedure makes items
    ochaineCloneProc procClone;
    ochaineDestroyProc procDestroy; // without it the chain frees items itself
    ochaineCreateProc procCreate;   // none at creation; users set it
    ochainePrintItemProc procPrintItem;
    void* pData;        // the user's word; only the dumps show it
    uint32_t ulResType; // the user's resource type
};

constexpr uint32_t kCHAINE_INIT_VALUE = 0xACCEDED0;
constexpr int OCHAINE_FROM_TOP = 1; // any other direction is from the bottom

// Holds both neighbours of the current item: pitemNext for a forward advance,
// pitemPrev for a backward one.
struct ochaineIterator
{
    ochaine* pchaineOwner;
    void* pitemNext;
    void* pitemCurrent;
    void* pitemPrev;
    uint32_t iInitialized;
};

struct ochaineCursor
{
    void* pitemCurrent;
};

ochaine* ochaineCreate(uint32_t iItemSize, ochaineCloneProc procClone, ochaineDestroyProc procDestroy);
// The same in storage the caller owns; such a chain is emptied by the caller
// and never passed to ochaineDestroy or a merge.
void ochaineInit(ochaine* pchaine, uint32_t iItemSize, ochaineCloneProc procClone, ochaineDestroyProc procDestroy);
// Releases every item from the top, then the record; nothing for none.
void ochaineDestroy(ochaine* pchaine);
// Deep copy; create and print procedures, pData and the resource type are not
// carried. None when any item cannot be cloned.
ochaine* ochaineClone(ochaine* pchaine);
// With an item size the bytes are copied (a zeroed item for none), else the
// clone procedure makes the item; both links of the copy are cleared.
void* ochaineCloneItem(ochaine* pchaine, void* pitem);
void* ochaineCreateItem(ochaine* pchaine, void* pArg);
// Releases an item that is already out of the chain.
void ochaineDestroyItem(ochaine* pchaine, void* pitem);

void ochaineAppend(ochaine* pchaine, void* pitem);
void ochainePrepend(ochaine* pchaine, void* pitem);
void* ochaineRemoveTopItem(ochaine* pchaine);
void* ochaineRemoveBottomItem(ochaine* pchaine);
// Unlinks an item of this chain (membership is not tested); none for none.
void* ochaineRemoveItem(ochaine* pchaine, void* pitem);
// From the top, ahead of equal items; from the bottom, behind them.
void ochaineInsertSorted(ochaine* pchaine, void* pitem, ochaineCompareProc procCompare, int iDirection);
// Not stable. 0, or 5 when the work array cannot be allocated (chain unchanged).
[[nodiscard]] int ochaineSort(ochaine* pchaine, ochaineCompareProc procCompare);
// B's items go after A's; B's record is released. Gives A.
ochaine* ochaineMerge(ochaine* pchaineA, ochaine* pchaineB);
// Merges two sorted chains (ties take B's item first) and releases the record
// of the other; gives the surviving chain (B when A is empty, else A).
ochaine* ochaineMergeSort(ochaine* pchaineA, ochaine* pchaineB, ochaineCompareProc procCompare);
// Empties the record and gives its former top (from the top) or bottom; the
// items stay linked and are the caller's.
void* ochaineDetachChaine(ochaine* pchaine, int iDirection);
// Makes the run of items through the item the chain's content: from the top the
// item is the top, from the bottom it is the bottom; links are completed.
void ochaineAttachChaine(ochaine* pchaine, void* pitem, int iDirection);
void ochaineSetResType(ochaine* pchaine, uint32_t ulResType);
uint32_t ochaineGetResType(const ochaine* pchaine);

void ochaineIteratorInit(ochaineIterator* pit, ochaine* pchaine, int iDirection);
// On the item; none places it before a forward walk.
void ochaineIteratorInitFromItem(ochaineIterator* pit, ochaine* pchaine, void* pitem);
int ochaineIteratorNext(ochaineIterator* pit); // 1 on moving
int ochaineIteratorPrev(ochaineIterator* pit);
void* ochaineIteratorGetItem(ochaineIterator* pit);
// A forward advance visits the inserted item next.
void ochaineIteratorInsertAfter(ochaineIterator* pit, void* pitem);
// The current item stays current: a backward advance visits the inserted one.
void ochaineIteratorInsertBefore(ochaineIterator* pit, void* pitem);
// Unlinks and gives the current item; its follower becomes current. There is no
// stay: read the follower with GetItem, or step back, before advancing again.
void* ochaineIteratorRemoveItem(ochaineIterator* pit);
void ochaineIteratorDestroy(ochaineIterator* pit);
void ochaineCursorFromItem(ochaineCursor* pcursor, void* pitem);

// Flags 1: the record's header; flags 2: every item through ochainePrintItem.
void ochainePrint(ochaine* pchaine, FILE* pfileOut, int iSize, int iFlags);
// procPrintItem when set, else a hexadecimal and character dump of size bytes
// (0 means the two links).
void ochainePrintItem(ochaine* pchaine, void* pitem, FILE* pfileOut, int iSize);
void ochainePrintServices(ochaine* pchaine, const char* pzcTraceWord, int iSize, int iFlags);
void ochainePrintItemServices(ochaine* pchaine, void* pitem, const char* pzcTraceWord, int iSize);
