// Block pool. The free list is threaded through the first word of each free
// element; a block is one allocation, a link word followed by its elements.
// Counts follow the caller's element size; the stride is widened to hold a
// pointer and rounded to pointer alignment, so links and users' pointer fields
// are aligned.
#include "opool.h"

#include "oassert.h"

#include <cstdlib>
#include <cstring>

struct opoolBlock
{
    opoolBlock* pblockNext;
    // the elements follow
};

static constexpr uint32_t kPOOL_BLOCK_BYTES = 4088;
static constexpr uint32_t kPOOL_MIN_SIZE = 4;

// Links are read and written by copy: an element's first word is the user's
// once it is handed out, and the pool never gives it a type.
static void* _poolGetLink(const void* pElem)
{
    void* pNext;
    std::memcpy(&pNext, pElem, sizeof pNext);
    return pNext;
}

static void _poolSetLink(void* pElem, void* pNext)
{
    std::memcpy(pElem, &pNext, sizeof pNext);
}

static opoolBlock* _poolCreateExtention(const opool* ppool, uint32_t ulCount)
{
    size_t ulBytes = sizeof(opoolBlock) + (size_t)ulCount * ppool->iSizeElem;
    opoolBlock* pblock = (opoolBlock*)std::malloc(ulBytes);
    if (pblock == nullptr)
        return nullptr;
    pblock->pblockNext = nullptr;
    char* pcElem = (char*)(pblock + 1);
    for (uint32_t i = 0; i < ulCount; i++, pcElem += ppool->iSizeElem)
        _poolSetLink(pcElem, i + 1 < ulCount ? pcElem + ppool->iSizeElem : nullptr);
    return pblock;
}

static void* _poolExtend(opool* ppool)
{
    opoolBlock* pblock = _poolCreateExtention(ppool, ppool->iExtCount);
    if (pblock == nullptr)
        return nullptr;
    pblock->pblockNext = ppool->pblockList;
    ppool->pblockList = pblock;
    void* pElem = pblock + 1;
    ppool->pfreeList = _poolGetLink(pElem);
    return pElem;
}

int opoolInit(opool* ppool, uint32_t iSizeElem, uint32_t iFirstCount, uint32_t iExtCount)
{
    OASSERT(iSizeElem > 0);
    if (iSizeElem < kPOOL_MIN_SIZE)
        iSizeElem = kPOOL_MIN_SIZE;
    if (iFirstCount == 0) {
        iFirstCount = kPOOL_BLOCK_BYTES / iSizeElem;
        if (iFirstCount == 0)
            iFirstCount = 1;
    }
    if (iExtCount == 0)
        iExtCount = iFirstCount;
    if (ppool == nullptr)
        return 0;
    uint64_t ulStride = iSizeElem < sizeof(void*) ? sizeof(void*) : iSizeElem;
    ulStride = (ulStride + alignof(void*) - 1) & ~(uint64_t)(alignof(void*) - 1);
    if (ulStride > UINT32_MAX)
        return 0;
    ppool->iSizeElem = (uint32_t)ulStride;
    ppool->iFirstCount = iFirstCount;
    ppool->iExtCount = iExtCount;
    ppool->pblockList = _poolCreateExtention(ppool, iFirstCount);
    ppool->pfreeList = nullptr;
    if (ppool->pblockList == nullptr)
        return 0;
    ppool->pfreeList = ppool->pblockList + 1;
    return 1;
}

void* opoolAlloc(opool* ppool)
{
    void* pElem = ppool->pfreeList;
    if (pElem == nullptr)
        return _poolExtend(ppool);
    ppool->pfreeList = _poolGetLink(pElem);
    return pElem;
}

void opoolFree(opool* ppool, void* pElem)
{
    _poolSetLink(pElem, ppool->pfreeList);
    ppool->pfreeList = pElem;
}

void opoolDelete(opool* ppool)
{
    opoolBlock* pblock = ppool->pblockList;
    while (pblock != nullptr) {
        opoolBlock* pblockNext = pblock->pblockNext;
        std::free(pblock);
        pblock = pblockNext;
    }
    ppool->pblockList = nullptr;
    ppool->pfreeList = nullptr;
}
