// Extent set of a DMS tablespace read from a backup image: which table's
// extent map names each extent. Every table of the tablespace is walked by a
// thread of its own at the same time; each claim is one atomic operation on
// the extent's own entry, so walkers never wait for one another, and a claim
// made at the same time as another is never lost.
#pragma once

#include <atomic>
#include <cstdint>

struct vrkbkExtentSet
{
    uint32_t ulExtents;            // entries: extent numbers 0 to ulExtents - 1
    std::atomic<uint16_t>* aOwner; // object id of the table whose map names it, 0 for none
};

// A set of ulExtents entries, all free; none when memory runs out.
vrkbkExtentSet* vrkbkExtentSetCreate(uint32_t ulExtents);
void vrkbkExtentSetDestroy(vrkbkExtentSet* pset);

// What a claim found.
enum vrkbkClaim
{
    VRKBK_CLAIM_NEW,     // the extent was free and is now the object's
    VRKBK_CLAIM_OURS,    // the object had claimed it already
    VRKBK_CLAIM_OTHER,   // another object's map names it
    VRKBK_CLAIM_OUTSIDE, // the extent lies beyond the tablespace
};

// Claims extent ulExtent for object usOwner (not 0).
vrkbkClaim vrkbkExtentSetClaim(vrkbkExtentSet* pset, uint32_t ulExtent, uint16_t usOwner);

// The object that claimed the extent; 0 for none or beyond the set.
uint16_t vrkbkExtentSetOwner(const vrkbkExtentSet* pset, uint32_t ulExtent);
