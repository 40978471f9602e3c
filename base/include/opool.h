// Block pool: hands out fixed-size elements carved from large blocks and takes
// them back on a free list, so that many small values of one size cost one
// allocation per block. Elements go back to the pool, never to the allocator;
// blocks are released all together. Not locked: a pool belongs to one thread.
#pragma once

#include <cstdint>

struct opoolBlock; // a link to the next (older) block, then the elements

struct opool
{
    opoolBlock* pblockList; // newest block first
    uint32_t iSizeElem;     // element stride in bytes, room for the free-list link included
    uint32_t iFirstCount;   // elements in the first block
    uint32_t iExtCount;     // elements in every later block
    void* pfreeList;        // free elements linked through their first word
};

// Sets up the pool and allocates its first block. A first count of 0 means
// 4088 / element size (at least 1), so that the block of small elements fits in
// 4 KiB with its link; an extension count of 0 means the first count. Returns
// 1, or 0 without pool storage or when the first block cannot be allocated.
[[nodiscard]] int opoolInit(opool* ppool, uint32_t iSizeElem, uint32_t iFirstCount, uint32_t iExtCount);

// The element released last, or a fresh one (a new block when the free list is
// empty). Contents are not cleared. None when a new block cannot be allocated;
// the pool stays usable.
void* opoolAlloc(opool* ppool);

// Gives back an element taken from this pool; nothing is checked.
void opoolFree(opool* ppool, void* pElem);

// Releases every block; the record needs opoolInit before further use.
void opoolDelete(opool* ppool);
