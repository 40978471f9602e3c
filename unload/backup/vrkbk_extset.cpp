// Extent set of a DMS tablespace: one atomic owner entry per extent.
#include "vrkbk_extset.h"

#include "oassert.h"

#include <new>

// Two-byte atomics are plain stores and compare-exchanges on this target: no
// walker ever takes a lock.
static_assert(std::atomic<uint16_t>::is_always_lock_free);

vrkbkExtentSet* vrkbkExtentSetCreate(uint32_t ulExtents)
{
    auto* pset = new (std::nothrow) vrkbkExtentSet{};
    if (pset == nullptr)
        return nullptr;
    pset->ulExtents = ulExtents;
    pset->aOwner = new (std::nothrow) std::atomic<uint16_t>[ulExtents > 0 ? ulExtents : 1]();
    if (pset->aOwner == nullptr) {
        delete pset;
        return nullptr;
    }
    return pset;
}

void vrkbkExtentSetDestroy(vrkbkExtentSet* pset)
{
    if (pset == nullptr)
        return;
    delete[] pset->aOwner;
    delete pset;
}

vrkbkClaim vrkbkExtentSetClaim(vrkbkExtentSet* pset, uint32_t ulExtent, uint16_t usOwner)
{
    OASSERT(usOwner != 0);
    if (ulExtent >= pset->ulExtents)
        return VRKBK_CLAIM_OUTSIDE;
    uint16_t usSeen = 0;
    if (pset->aOwner[ulExtent].compare_exchange_strong(usSeen, usOwner, std::memory_order_relaxed))
        return VRKBK_CLAIM_NEW;
    return usSeen == usOwner ? VRKBK_CLAIM_OURS : VRKBK_CLAIM_OTHER;
}

uint16_t vrkbkExtentSetOwner(const vrkbkExtentSet* pset, uint32_t ulExtent)
{
    if (ulExtent >= pset->ulExtents)
        return 0;
    return pset->aOwner[ulExtent].load(std::memory_order_relaxed);
}
