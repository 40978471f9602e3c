// Doubly linked chains. Links are read and written by copy, since items are the
// users' own record types that merely begin with two pointers. Relies on the
// allocator, qsort, stream output and, for the trace pictures, omsgsTraceTo.
#include "ochaine.h"

#include "omsgs.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Keeps callers' records in doubly linked chains, where a header holds both ends and a count, and
// sorts, merges, walks and dumps them. The first pointer of an item leads to the next item and the
// second to the previous one; the small helpers here read and write those two slots and the rest
// builds on them. Top, bottom and count have to agree with the links, so an operation that adds or
// removes items updates them in the same call. An iterator caches the neighbours of its position,
// so while one is in use the chain should be changed through it. Dumps to a stream and to a trace
// word share the same printing routines.
static void* _next(const void* pitem)
{
    void* p;
    std::memcpy(&p, pitem, sizeof p);
    return p;
}

static void* _prev(const void* pitem)
{
    void* p;
    std::memcpy(&p, (const char*)pitem + sizeof(void*), sizeof p);
    return p;
}

static void _setNext(void* pitem, void* p)
{
    std::memcpy(pitem, &p, sizeof p);
}

static void _setPrev(void* pitem, void* p)
{
    std::memcpy((char*)pitem + sizeof(void*), &p, sizeof p);
}

static void _clearLinks(void* pitem)
{
    _setNext(pitem, nullptr);
    _setPrev(pitem, nullptr);
}

// Links b after a in both directions; either may be none.
static void _link(void* pitemA, void* pitemB)
{
    if (pitemA != nullptr)
        _setNext(pitemA, pitemB);
    if (pitemB != nullptr)
        _setPrev(pitemB, pitemA);
}

// Puts the record on the heap, which is what ochaineDestroy expects, since it ends by freeing the
// record itself. Returns null when memory runs out.
ochaine* ochaineCreate(uint32_t iItemSize, ochaineCloneProc procClone, ochaineDestroyProc procDestroy)
{
    ochaine* pchaine = (ochaine*)std::malloc(sizeof(ochaine));
    if (pchaine == nullptr)
        return nullptr;
    ochaineInit(pchaine, iItemSize, procClone, procDestroy);
    return pchaine;
}

// Prepares a record in memory the caller supplies. Whatever it held is overwritten, not released,
// and the fields without a parameter, such as procCreate, procPrintItem and pData, start at zero
// and are set directly by the user.
void ochaineInit(ochaine* pchaine, uint32_t iItemSize, ochaineCloneProc procClone, ochaineDestroyProc procDestroy)
{
    std::memset(pchaine, 0, sizeof(ochaine));
    pchaine->iItemSize = iItemSize;
    pchaine->procClone = procClone;
    pchaine->procDestroy = procDestroy;
}

// Releases the items and then the record, so pchaine must be a heap record and not one embedded in
// something else. Null is accepted.
void ochaineDestroy(ochaine* pchaine)
{
    if (pchaine == nullptr)
        return;
    void* pitem = pchaine->pitemTop;
    while (pitem != nullptr) {
        // The successor is read first, because the next two calls wipe the links and release the
        // item that holds them.
        void* pitemNext = _next(pitem);
        _clearLinks(pitem);
        ochaineDestroyItem(pchaine, pitem);
        pitem = pitemNext;
    }
    std::free(pchaine);
}

// Copies item by item through ochaineCloneItem, so the order is kept. The new chain takes over the
// item size, procClone and procDestroy; the other settings of the source, such as procCreate,
// pData and the resource type, are not carried over.
ochaine* ochaineClone(ochaine* pchaine)
{
    if (pchaine == nullptr)
        return nullptr;
    ochaine* pchaineNew = ochaineCreate(pchaine->iItemSize, pchaine->procClone, pchaine->procDestroy);
    if (pchaineNew == nullptr)
        return nullptr;
    for (void* pitem = pchaine->pitemTop; pitem != nullptr; pitem = _next(pitem)) {
        void* pitemNew = ochaineCloneItem(pchaineNew, pitem);
        if (pitemNew == nullptr) {
            // A half-built copy is of no use to anyone.
            ochaineDestroy(pchaineNew);
            return nullptr;
        }
        ochaineAppend(pchaineNew, pitemNew);
    }
    return pchaineNew;
}

// Makes an unlinked item that the caller must append or destroy. A nonzero iItemSize takes
// precedence over procClone and gives a flat copy, so pointers inside the record are shared with
// the original. The size must cover at least the two link pointers, which are written at the end.
void* ochaineCloneItem(ochaine* pchaine, void* pitem)
{
    void* pitemNew;
    if (pchaine->iItemSize != 0) {
        pitemNew = std::malloc(pchaine->iItemSize);
        if (pitemNew == nullptr)
            return nullptr;
        if (pitem != nullptr)
            std::memcpy(pitemNew, pitem, pchaine->iItemSize);
        else
            std::memset(pitemNew, 0, pchaine->iItemSize);
    } else {
        // Neither a size nor a procedure: nothing to make an item from.
        if (pchaine->procClone == nullptr)
            return nullptr;
        pitemNew = pchaine->procClone(pchaine, pitem);
        if (pitemNew == nullptr)
            return nullptr;
    }
    // A flat copy brings the source's links along; left in place they would lead from the new item
    // into the old chain.
    _clearLinks(pitemNew);
    return pitemNew;
}

// Uses procCreate if one is set. Otherwise it clones from null, which gives a zeroed item when
// iItemSize is set and leaves the work to procClone when it is not.
void* ochaineCreateItem(ochaine* pchaine, void* pArg)
{
    void* pitem =
        pchaine->procCreate != nullptr ? pchaine->procCreate(pchaine, pArg) : ochaineCloneItem(pchaine, nullptr);
    if (pitem != nullptr)
        _setNext(pitem, nullptr);
    return pitem;
}

// Without a procDestroy the item goes to free(), so it must then have come from malloc. The item
// is not unlinked here; the caller does that first.
void ochaineDestroyItem(ochaine* pchaine, void* pitem)
{
    if (pchaine->procDestroy != nullptr)
        pchaine->procDestroy(pchaine, pitem);
    else
        std::free(pitem);
}

// Takes the item as the new bottom. Old links in the item are discarded, so it must not still
// belong to a chain.
void ochaineAppend(ochaine* pchaine, void* pitem)
{
    _clearLinks(pitem);
    if (pchaine->pitemTop == nullptr) {
        pchaine->pitemTop = pitem;
        pchaine->pitemBottom = pitem;
    } else {
        void* pitemLast = pchaine->pitemBottom;
        // A record may have a top but no bottom; the end is then found by walking from the top,
        // and the bottom is set again below.
        if (pitemLast == nullptr) {
            pitemLast = pchaine->pitemTop;
            while (_next(pitemLast) != nullptr)
                pitemLast = _next(pitemLast);
        }
        _link(pitemLast, pitem);
        pchaine->pitemBottom = pitem;
    }
    pchaine->iItemCount++;
}

void ochainePrepend(ochaine* pchaine, void* pitem)
{
    // Both links of the new item are set before the top moves, since its next pointer is taken
    // from the old top.
    _setPrev(pitem, nullptr);
    _setNext(pitem, pchaine->pitemTop);
    if (pchaine->pitemTop != nullptr)
        _setPrev(pchaine->pitemTop, pitem);
    pchaine->pitemTop = pitem;
    // In an empty chain the first item is both top and bottom.
    if (pchaine->pitemBottom == nullptr)
        pchaine->pitemBottom = pitem;
    pchaine->iItemCount++;
}

// Unlinks the first item and hands it to the caller, who then owns it. An empty chain gives null.
void* ochaineRemoveTopItem(ochaine* pchaine)
{
    void* pitem = pchaine->pitemTop;
    if (pitem == nullptr)
        return nullptr;
    pchaine->pitemTop = _next(pitem);
    // The new top must lose its pointer back to the removed item. If there is no new top, the
    // chain is empty and the bottom is cleared too.
    if (pchaine->pitemTop != nullptr)
        _setPrev(pchaine->pitemTop, nullptr);
    else
        pchaine->pitemBottom = nullptr;
    pchaine->iItemCount--;
    _clearLinks(pitem);
    return pitem;
}

// Mirror image of ochaineRemoveTopItem: the bottom moves back to the previous item, and the
// removed item passes to the caller.
void* ochaineRemoveBottomItem(ochaine* pchaine)
{
    void* pitem = pchaine->pitemBottom;
    if (pitem == nullptr)
        return nullptr;
    pchaine->pitemBottom = _prev(pitem);
    if (pchaine->pitemBottom != nullptr)
        _setNext(pchaine->pitemBottom, nullptr);
    else
        pchaine->pitemTop = nullptr;
    pchaine->iItemCount--;
    _clearLinks(pitem);
    return pitem;
}

// Unlinks an item from wherever it stands, without walking the chain. Membership is not checked: a
// missing neighbour is taken to mean that the item is an end of this very chain, so an item from
// elsewhere would damage the ends and the count.
void* ochaineRemoveItem(ochaine* pchaine, void* pitem)
{
    if (pitem == nullptr)
        return nullptr;
    void* pitemPrev = _prev(pitem);
    void* pitemNext = _next(pitem);
    if (pitemPrev == nullptr)
        pchaine->pitemTop = pitemNext;
    else
        _setNext(pitemPrev, pitemNext);
    if (pitemNext == nullptr)
        pchaine->pitemBottom = pitemPrev;
    else
        _setPrev(pitemNext, pitemPrev);
    pchaine->iItemCount--;
    _clearLinks(pitem);
    return pitem;
}

// Inserts into a chain that is already ordered by procCompare. The direction also decides where
// equals go: with keys 1, 3, 3, 5 a new 3 lands before the first 3 when searching from the top,
// and after the last 3 when searching from the bottom.
void ochaineInsertSorted(ochaine* pchaine, void* pitem, ochaineCompareProc procCompare, int iDirection)
{
    _clearLinks(pitem);
    if (iDirection == OCHAINE_FROM_TOP) {
        void* pitemAt = pchaine->pitemTop;
        // The procedure receives the addresses of item pointers, not the items, just as qsort
        // passes them in ochaineSort, so one procedure serves both.
        while (pitemAt != nullptr && procCompare(&pitemAt, &pitem) < 0)
            pitemAt = _next(pitemAt);
        if (pitemAt != nullptr) {
            // The old neighbour is read before linking, since the first _link overwrites the back
            // pointer of pitemAt.
            void* pitemBefore = _prev(pitemAt);
            _link(pitem, pitemAt);
            _link(pitemBefore, pitem);
            if (pitemBefore == nullptr)
                pchaine->pitemTop = pitem;
        } else {
            // Nothing is equal or greater, so the item goes to the bottom. In an empty chain the
            // bottom is null, _link then leaves the missing side alone, and the item becomes the
            // top as well.
            _link(pchaine->pitemBottom, pitem);
            if (pchaine->pitemTop == nullptr)
                pchaine->pitemTop = pitem;
            pchaine->pitemBottom = pitem;
        }
    } else {
        void* pitemAt = pchaine->pitemBottom;
        while (pitemAt != nullptr && procCompare(&pitemAt, &pitem) > 0)
            pitemAt = _prev(pitemAt);
        if (pitemAt != nullptr) {
            void* pitemAfter = _next(pitemAt);
            _link(pitem, pitemAfter);
            _link(pitemAt, pitem);
            if (pitemAfter == nullptr)
                pchaine->pitemBottom = pitem;
        } else {
            // Nothing is equal or smaller, so the item becomes the new top.
            _link(pitem, pchaine->pitemTop);
            if (pchaine->pitemBottom == nullptr)
                pchaine->pitemBottom = pitem;
            pchaine->pitemTop = pitem;
        }
    }
    pchaine->iItemCount++;
}

// Sorts an array of item pointers with qsort and then relinks the items in that order; the records
// stay where they are in memory. qsort does not promise to keep the order of equal items. Returns
// 0, or 5 when the array cannot be allocated, in which case the chain is unchanged.
int ochaineSort(ochaine* pchaine, ochaineCompareProc procCompare)
{
    if (pchaine->pitemTop == nullptr || pchaine->iItemCount <= 0)
        return 0;
    void** apitem = (void**)std::malloc((size_t)pchaine->iItemCount * sizeof(void*));
    if (apitem == nullptr)
        return 5;
    int32_t iCount = 0;
    // The array has iItemCount slots, so the walk is bounded by the count as well as by the links.
    // The checks above ensure that at least one slot gets filled, which the accesses to the first
    // and last entry below rely on.
    for (void* pitem = pchaine->pitemTop; pitem != nullptr && iCount < pchaine->iItemCount; pitem = _next(pitem))
        apitem[iCount++] = pitem;
    std::qsort(apitem, (size_t)iCount, sizeof(void*), procCompare);
    // The loop sets the links between neighbours, so the two outer links must be ended separately
    // or they would still hold values from the old order.
    _setPrev(apitem[0], nullptr);
    for (int32_t i = 0; i + 1 < iCount; i++)
        _link(apitem[i], apitem[i + 1]);
    _setNext(apitem[iCount - 1], nullptr);
    pchaine->pitemTop = apitem[0];
    pchaine->pitemBottom = apitem[iCount - 1];
    std::free(apitem);
    return 0;
}

// Empties B's record and releases it.
static void _chaineRelease(ochaine* pchaine)
{
    // The items now belong to the other chain. With the top cleared, ochaineDestroy finds nothing
    // to walk and frees just the record.
    pchaine->pitemTop = nullptr;
    pchaine->pitemBottom = nullptr;
    pchaine->iItemCount = 0;
    ochaineDestroy(pchaine);
}

// Moves B's items behind A's by joining the two ends, without walking either chain. B's record is
// released even if it was empty, so the caller must not use it afterwards. The two must be
// different chains.
ochaine* ochaineMerge(ochaine* pchaineA, ochaine* pchaineB)
{
    if (pchaineA->pitemTop != nullptr && pchaineB->pitemTop != nullptr) {
        _link(pchaineA->pitemBottom, pchaineB->pitemTop);
        pchaineA->pitemBottom = pchaineB->pitemBottom;
        pchaineA->iItemCount += pchaineB->iItemCount;
    } else if (pchaineB->pitemTop != nullptr) {
        pchaineA->pitemTop = pchaineB->pitemTop;
        pchaineA->pitemBottom = pchaineB->pitemBottom;
        pchaineA->iItemCount = pchaineB->iItemCount;
    }
    _chaineRelease(pchaineB);
    return pchaineA;
}

// Merges two chains that are each ordered by procCompare. One of the records is released and the
// other returned, which is B when A is empty, so callers must go on with the return value and drop
// both arguments.
ochaine* ochaineMergeSort(ochaine* pchaineA, ochaine* pchaineB, ochaineCompareProc procCompare)
{
    if (pchaineA->pitemTop == nullptr) {
        ochaineDestroy(pchaineA);
        return pchaineB;
    }
    if (pchaineB->pitemTop == nullptr) {
        ochaineDestroy(pchaineB);
        return pchaineA;
    }
    int32_t iTotal = pchaineA->iItemCount + pchaineB->iItemCount;
    void* pitemA = pchaineA->pitemTop;
    void* pitemB = pchaineB->pitemTop;
    void* pitemLast = nullptr;
    while (pitemA != nullptr && pitemB != nullptr) {
        void* pitemTaken;
        // On a tie B's item goes first. With A = 1, 4 and B = 1, 2 the order taken is B's 1, A's
        // 1, B's 2, and then the rest of A, which is 4.
        if (procCompare(&pitemA, &pitemB) >= 0) {
            pitemTaken = pitemB;
            // The cursor steps on before the taken item is relinked, since the link made in the
            // next round overwrites its next pointer.
            pitemB = _next(pitemB);
        } else {
            pitemTaken = pitemA;
            pitemA = _next(pitemA);
        }
        if (pitemLast == nullptr) {
            pchaineA->pitemTop = pitemTaken;
            _setPrev(pitemTaken, nullptr);
        } else {
            _link(pitemLast, pitemTaken);
        }
        pitemLast = pitemTaken;
    }
    // One side has run out and the rest of the other is already linked in order, so a single link
    // attaches it. When the rest comes from A, its bottom is still right; when it comes from B,
    // B's bottom has to be taken over.
    if (pitemA != nullptr) {
        _link(pitemLast, pitemA);
    } else {
        _link(pitemLast, pitemB);
        pchaineA->pitemBottom = pchaineB->pitemBottom;
    }
    _chaineRelease(pchaineB);
    pchaineA->iItemCount = iTotal;
    return pchaineA;
}

// Hands out the bare linked items and leaves the chain empty but usable. The caller gets the first
// or the last item, depending on the direction, and owns the run from there on.
void* ochaineDetachChaine(ochaine* pchaine, int iDirection)
{
    void* pitem = iDirection == OCHAINE_FROM_TOP ? pchaine->pitemTop : pchaine->pitemBottom;
    pchaine->pitemTop = nullptr;
    pchaine->pitemBottom = nullptr;
    pchaine->iItemCount = 0;
    return pitem;
}

// Counterpart of ochaineDetachChaine. It relies on the links in the given direction alone and
// rebuilds the opposite ones, counting as it goes, so a run linked one way will do. Items the
// chain held before are forgotten, not destroyed.
void ochaineAttachChaine(ochaine* pchaine, void* pitem, int iDirection)
{
    pchaine->pitemTop = nullptr;
    pchaine->pitemBottom = nullptr;
    pchaine->iItemCount = 0;
    if (pitem == nullptr)
        return;
    int32_t iCount = 1;
    void* pitemEnd = pitem;
    if (iDirection == OCHAINE_FROM_TOP) {
        // The given item becomes an end of the chain, so any link it has to the outside is cut.
        // When attaching from the bottom, the next pointer is cut instead.
        _setPrev(pitem, nullptr);
        for (void* pitemNext = _next(pitemEnd); pitemNext != nullptr; pitemNext = _next(pitemEnd), iCount++) {
            _setPrev(pitemNext, pitemEnd);
            pitemEnd = pitemNext;
        }
        pchaine->pitemTop = pitem;
        pchaine->pitemBottom = pitemEnd;
    } else {
        _setNext(pitem, nullptr);
        for (void* pitemPrev = _prev(pitemEnd); pitemPrev != nullptr; pitemPrev = _prev(pitemEnd), iCount++) {
            _setNext(pitemPrev, pitemEnd);
            pitemEnd = pitemPrev;
        }
        pchaine->pitemTop = pitemEnd;
        pchaine->pitemBottom = pitem;
    }
    pchaine->iItemCount = iCount;
}

void ochaineSetResType(ochaine* pchaine, uint32_t ulResType)
{
    pchaine->ulResType = ulResType;
}

uint32_t ochaineGetResType(const ochaine* pchaine)
{
    return pchaine->ulResType;
}

// Places the iterator outside the chain: before the top or behind the bottom, with no current
// item. The first ochaineIteratorNext or ochaineIteratorPrev then moves onto the end item, so a
// loop can begin with the step.
void ochaineIteratorInit(ochaineIterator* pit, ochaine* pchaine, int iDirection)
{
    pit->pchaineOwner = pchaine;
    pit->pitemCurrent = nullptr;
    if (iDirection == OCHAINE_FROM_TOP) {
        pit->pitemNext = pchaine->pitemTop;
        pit->pitemPrev = nullptr;
    } else {
        pit->pitemNext = nullptr;
        pit->pitemPrev = pchaine->pitemBottom;
    }
    pit->iInitialized = kCHAINE_INIT_VALUE;
}

// Starts on the given item, which must belong to the chain, so the first step goes to a neighbour
// and not to the item itself. Null means a start before the top.
void ochaineIteratorInitFromItem(ochaineIterator* pit, ochaine* pchaine, void* pitem)
{
    if (pitem == nullptr) {
        ochaineIteratorInit(pit, pchaine, OCHAINE_FROM_TOP);
        return;
    }
    pit->pchaineOwner = pchaine;
    pit->pitemCurrent = pitem;
    pit->pitemNext = _next(pitem);
    pit->pitemPrev = _prev(pitem);
    pit->iInitialized = kCHAINE_INIT_VALUE;
}

// Returns 1 after a step and 0 at the end. On 0 the position does not change: after the last item
// the iterator still stands on it, and ochaineIteratorGetItem keeps returning it.
int ochaineIteratorNext(ochaineIterator* pit)
{
    if (pit->pitemNext == nullptr)
        return 0;
    pit->pitemPrev = pit->pitemCurrent;
    pit->pitemCurrent = pit->pitemNext;
    pit->pitemNext = _next(pit->pitemCurrent);
    return 1;
}

int ochaineIteratorPrev(ochaineIterator* pit)
{
    if (pit->pitemPrev == nullptr)
        return 0;
    pit->pitemNext = pit->pitemCurrent;
    pit->pitemCurrent = pit->pitemPrev;
    pit->pitemPrev = _prev(pit->pitemCurrent);
    return 1;
}

void* ochaineIteratorGetItem(ochaineIterator* pit)
{
    return pit->pitemCurrent;
}

// On an item, the new one goes directly behind it and the position stays. Inserting X and then Y
// after C therefore gives C, Y, X.
void ochaineIteratorInsertAfter(ochaineIterator* pit, void* pitem)
{
    ochaine* pchaine = pit->pchaineOwner;
    _clearLinks(pitem);
    if (pit->pitemCurrent != nullptr) {
        if (pit->pitemNext != nullptr)
            _link(pitem, pit->pitemNext);
        else
            pchaine->pitemBottom = pitem;
        _link(pit->pitemCurrent, pitem);
        pit->pitemNext = pitem;
    } else if (pit->pitemNext != nullptr) {
        // The iterator stands before the top, so the new item becomes the top and the next step
        // reaches it.
        _link(pitem, pit->pitemNext);
        pit->pitemNext = pitem;
        pchaine->pitemTop = pitem;
    } else {
        // The chain is empty or the iterator stands behind its bottom. The item is appended and
        // becomes the current one.
        if (pit->pitemPrev != nullptr)
            _link(pit->pitemPrev, pitem);
        else
            pchaine->pitemTop = pitem;
        pchaine->pitemBottom = pitem;
        pit->pitemCurrent = pitem;
    }
    pchaine->iItemCount++;
}

// On an item, the new one goes directly before it and the position stays. Inserting X and then Y
// before C gives X, Y, C, the order of the calls.
void ochaineIteratorInsertBefore(ochaineIterator* pit, void* pitem)
{
    ochaine* pchaine = pit->pchaineOwner;
    _clearLinks(pitem);
    if (pit->pitemPrev != nullptr)
        _link(pit->pitemPrev, pitem);
    else
        pchaine->pitemTop = pitem;
    if (pit->pitemCurrent != nullptr) {
        _link(pitem, pit->pitemCurrent);
        pit->pitemPrev = pitem;
    } else {
        // Without a current item the new one fills the gap between pitemPrev and pitemNext and
        // becomes current. Before the top, that makes it the new top, and the next step leads to
        // the old one.
        pit->pitemCurrent = pitem;
        if (pit->pitemNext != nullptr)
            _link(pitem, pit->pitemNext);
        else
            pchaine->pitemBottom = pitem;
    }
    pchaine->iItemCount++;
}

// Unlinks the current item and passes it to the caller. The iterator moves on to the following
// item by itself, so a loop that removes must not also step, or it would skip one.
void* ochaineIteratorRemoveItem(ochaineIterator* pit)
{
    void* pitemRemoved = pit->pitemCurrent;
    if (pitemRemoved == nullptr)
        return nullptr;
    ochaine* pchaine = pit->pchaineOwner;
    if (pit->pitemPrev != nullptr) {
        _link(pit->pitemPrev, pit->pitemNext);
    } else {
        pchaine->pitemTop = pit->pitemNext;
        if (pit->pitemNext != nullptr)
            _setPrev(pit->pitemNext, nullptr);
    }
    // After removing the bottom there is no current item, but pitemPrev still names the new
    // bottom, so stepping back works.
    pit->pitemCurrent = pit->pitemNext;
    if (pit->pitemCurrent != nullptr)
        pit->pitemNext = _next(pit->pitemCurrent);
    else
        pchaine->pitemBottom = pit->pitemPrev;
    pchaine->iItemCount--;
    _clearLinks(pitemRemoved);
    return pitemRemoved;
}

// Clears the mark alone; the chain and its items are untouched.
void ochaineIteratorDestroy(ochaineIterator* pit)
{
    pit->iInitialized = 0;
}

void ochaineCursorFromItem(ochaineCursor* pcursor, void* pitem)
{
    pcursor->pitemCurrent = pitem;
}

// Dumps write either to a stream or to a trace word (omsgsSink).
static unsigned long _addr(const void* p)
{
    return (unsigned long)(uintptr_t)p;
}

// Hexadecimal bytes and their characters, 16 to a line; unlike the list's dump
// only control bytes below 0x20 show as dots.
static void _chaineDumpBytes(const omsgsSink& out, const void* pitem, int iSize)
{
    const unsigned char* pc = (const unsigned char*)pitem;
    // A size of 20 gives two lines, the second with 4 bytes and 12 blank fields of three
    // characters, so that the text column stays aligned.
    for (int iLine = 0; iLine < iSize; iLine += 16) {
        int n = iSize - iLine < 16 ? iSize - iLine : 16;
        char acLine[128];
        int iPos = std::snprintf(acLine, sizeof acLine, "%8p : ", (const void*)(pc + iLine));
        for (int i = 0; i < n; i++)
            iPos += std::snprintf(acLine + iPos, sizeof acLine - iPos, "%2.2X ", pc[iLine + i]);
        for (int i = n; i < 16; i++)
            iPos += std::snprintf(acLine + iPos, sizeof acLine - iPos, "   ");
        for (int i = 0; i < n; i++) {
            unsigned char c = pc[iLine + i];
            acLine[iPos++] = c < 0x20 ? '.' : (char)c;
        }
        acLine[iPos] = '\0';
        omsgsSinkWrite(out, "%s\n", acLine);
    }
}

// A procPrintItem replaces the standard dump entirely. It gets either the stream or the trace word
// as an untyped pointer and the size exactly as the caller passed it, even 0.
static void _chainePrintItem(ochaine* pchaine, void* pitem, const omsgsSink& out, int iSize)
{
    if (pchaine != nullptr && pchaine->procPrintItem != nullptr) {
        void* pTarget = out.pfile != nullptr ? (void*)out.pfile : (void*)out.pzcWord;
        pchaine->procPrintItem(pchaine, pitem, pTarget, iSize);
        return;
    }
    // Size 0 shows just the two link pointers, which is 16 bytes where pointers have 8.
    if (iSize == 0)
        iSize = (int)(2 * sizeof(void*));
    omsgsSinkWrite(out, "Element de la chaine %lx\n", _addr(pchaine));
    _chaineDumpBytes(out, pitem, iSize);
}

// Bit 1 of iFlags prints the header record and bit 2 the items, so 3 prints both. A null chain is
// allowed: the header part then shows the zero address and the closing rule, and no items follow.
static void _chainePrint(ochaine* pchaine, const omsgsSink& out, int iSize, int iFlags)
{
    if (iFlags & 1) {
        omsgsSinkWrite(out, "ochaine : %lx\n", _addr(pchaine));
        if (pchaine != nullptr) {
            omsgsSinkWrite(out, "  pitemTop      : %lx\n", _addr(pchaine->pitemTop));
            omsgsSinkWrite(out, "  pitemBottom   : %lx\n", _addr(pchaine->pitemBottom));
            omsgsSinkWrite(out, "  iItemCount    : %i\n", pchaine->iItemCount);
            omsgsSinkWrite(out, "  iItemSize     : %i\n", (int)pchaine->iItemSize);
            omsgsSinkWrite(out, "  procClone     : %lx\n", _addr((const void*)pchaine->procClone));
            omsgsSinkWrite(out, "  procDestroy   : %lx\n", _addr((const void*)pchaine->procDestroy));
            omsgsSinkWrite(out, out.pfile != nullptr ? "  procPrintItem : %lx\n" : "  procPrintItemServices : %lx\n",
                           _addr((const void*)pchaine->procPrintItem));
            omsgsSinkWrite(out, "  pData         : %lx\n", _addr(pchaine->pData));
        }
        omsgsSinkWrite(out, "-----------------\n");
    }
    if ((iFlags & 2) && pchaine != nullptr)
        for (void* pitem = pchaine->pitemTop; pitem != nullptr; pitem = _next(pitem))
            _chainePrintItem(pchaine, pitem, out, iSize);
}

// A missing stream makes the call do nothing. The trace variants below treat a missing trace word
// the same way.
void ochainePrint(ochaine* pchaine, FILE* pfileOut, int iSize, int iFlags)
{
    if (pfileOut != nullptr)
        _chainePrint(pchaine, omsgsSink{pfileOut, nullptr}, iSize, iFlags);
}

void ochainePrintItem(ochaine* pchaine, void* pitem, FILE* pfileOut, int iSize)
{
    if (pfileOut != nullptr)
        _chainePrintItem(pchaine, pitem, omsgsSink{pfileOut, nullptr}, iSize);
}

void ochainePrintServices(ochaine* pchaine, const char* pzcTraceWord, int iSize, int iFlags)
{
    if (pzcTraceWord != nullptr)
        _chainePrint(pchaine, omsgsSink{nullptr, pzcTraceWord}, iSize, iFlags);
}

void ochainePrintItemServices(ochaine* pchaine, void* pitem, const char* pzcTraceWord, int iSize)
{
    if (pzcTraceWord != nullptr)
        _chainePrintItem(pchaine, pitem, omsgsSink{nullptr, pzcTraceWord}, iSize);
}
