// Growable stack. Growth doubles the array, so a push is amortised constant;
// an array that cannot grow fails the push and leaves the stack as it was, so
// that its caller names the exhausted memory. Relies on the allocator and the
// assertion service.
#include "ostack.h"

#include "oassert.h"

#include <cstdlib>
#include <cstring>

// An invariant stated only by its text; compiled out with the other assertions.
#ifdef ZAL_LIBZALNET
#define STACK_FAIL(text) ((void)0)
#else
#define STACK_FAIL(text) oassertFail(text, __FILE__, __LINE__)
#endif

// Reallocates the array to the capacity; false, the stack unchanged, when
// memory is short or the capacity passes the 32-bit size.
[[nodiscard]] static bool _stackRealloc(ostack* pstack, uint64_t ulSizeNew)
{
    uintptr_t* apNew = nullptr;
    if (ulSizeNew <= UINT32_MAX)
        apNew = (uintptr_t*)std::realloc(pstack->apStack, (size_t)ulSizeNew * sizeof(uintptr_t));
    if (apNew == nullptr)
        return false;
    pstack->apStack = apNew;
    pstack->ppBase = apNew;
    pstack->ppEnd = apNew + ulSizeNew;
    pstack->ppCursor = apNew + pstack->ulCount;
    pstack->ulSize = (uint32_t)ulSizeNew;
    return true;
}

// Called when the cursor has reached the end. A zero-capacity stack (the clone of
// an empty one) takes one slot, since doubling 0 would never make room.
[[nodiscard]] static bool _stackResize(ostack* pstack)
{
    uint64_t ulSizeNew = pstack->ulSize == 0 ? 1 : (uint64_t)pstack->ulSize * 2;
    return _stackRealloc(pstack, ulSizeNew);
}

ostack* ostackCreate(uint32_t ulSize)
{
    // Memory running out is no programming error: the caller gets none.
    ostack* pstackNew = (ostack*)std::malloc(sizeof(ostack));
    if (pstackNew == nullptr)
        return nullptr;
    pstackNew->ulMarker = 0;
    if (!ostackInit(pstackNew, ulSize)) {
        std::free(pstackNew);
        return nullptr;
    }
    return pstackNew;
}

int ostackInit(ostack* pstack, uint32_t ulSize)
{
    if (pstack->ulMarker == OSTACK_MARKER)
        std::free(pstack->apStack);
    pstack->ulMarker = 0;
    pstack->ulSize = ulSize;
    pstack->ulCount = 0;
    // At least one slot, so that a zero capacity still has an array to grow.
    pstack->apStack = (uintptr_t*)std::malloc((ulSize == 0 ? 1 : (size_t)ulSize) * sizeof(uintptr_t));
    if (pstack->apStack == nullptr) {
        pstack->ppCursor = pstack->ppBase = pstack->ppEnd = nullptr;
        pstack->ulSize = 0;
        return 0;
    }
    pstack->ppCursor = pstack->apStack;
    pstack->ppBase = pstack->apStack;
    pstack->ppEnd = pstack->apStack + ulSize;
    pstack->ulMarker = OSTACK_MARKER;
    return 1;
}

void ostackDestroy(ostack* pstack)
{
    if (pstack == nullptr)
        return;
    ostackDelete(pstack);
    std::free(pstack);
}

void ostackDelete(ostack* pstack)
{
    if (pstack->ulMarker == OSTACK_MARKER) {
        std::free(pstack->apStack);
        pstack->apStack = nullptr;
    }
    pstack->ulMarker = 0;
    pstack->ppCursor = nullptr;
    pstack->ppBase = nullptr;
    pstack->ppEnd = nullptr;
}

void ostackReset(ostack* pstack)
{
    pstack->ppCursor = pstack->ppBase;
    pstack->ulCount = 0;
}

static int _stackPushSlot(ostack* pstack, uintptr_t ulValue)
{
    if (pstack->ppCursor >= pstack->ppEnd && !_stackResize(pstack))
        return 0;
    *pstack->ppCursor++ = ulValue;
    pstack->ulCount++;
    return 1;
}

int ostackPush(ostack* pstack, void* pValue)
{
    return _stackPushSlot(pstack, (uintptr_t)pValue);
}

int ostackPushInt(ostack* pstack, int iValue)
{
    return _stackPushSlot(pstack, (uintptr_t)(intptr_t)iValue);
}

int ostackPushPair(ostack* pstack, void* pFirst, void* pSecond)
{
    if (!ostackPush(pstack, pFirst))
        return 0;
    if (ostackPush(pstack, pSecond))
        return 1;
    (void)ostackPull(pstack); // the first, still the caller's
    return 0;
}

static uintptr_t _stackPullSlot(ostack* pstack)
{
    if (!(pstack->ppCursor > pstack->ppBase)) {
        STACK_FAIL("Stack Underflow");
        return 0;
    }
    pstack->ppCursor--;
    pstack->ulCount--;
    uintptr_t ulValue = *pstack->ppCursor;
    *pstack->ppCursor = 0;
    return ulValue;
}

void* ostackPull(ostack* pstack)
{
    return (void*)_stackPullSlot(pstack);
}

int ostackPullInt(ostack* pstack)
{
    return (int)(intptr_t)_stackPullSlot(pstack);
}

void* ostackGetTop(const ostack* pstack)
{
    OASSERT(pstack->ulCount > 0);
    if (pstack->ulCount == 0)
        return nullptr;
    return (void*)pstack->ppCursor[-1];
}

uint32_t ostackGetCount(const ostack* pstack)
{
    return pstack->ulCount;
}

int ostackIsEmpty(const ostack* pstack)
{
    return pstack->ulCount == 0;
}

void* ostackGetAt(const ostack* pstack, uint32_t ulIndex)
{
    OASSERT(ulIndex < pstack->ulCount);
    if (ulIndex >= pstack->ulCount)
        return nullptr;
    return (void*)pstack->ppBase[ulIndex];
}

void ostackSetAt(ostack* pstack, uint32_t ulIndex, void* pValue)
{
    OASSERT(ulIndex < pstack->ulCount);
    if (ulIndex >= pstack->ulCount)
        return;
    pstack->ppBase[ulIndex] = (uintptr_t)pValue;
}

int ostackPushStack(ostack* pstack, const ostack* pstackToAdd)
{
    OASSERT(pstack != NULL);
    OASSERT(pstackToAdd != NULL);
    if (pstack == nullptr || pstackToAdd == nullptr)
        return 0;
    uint32_t ulAdded = pstackToAdd->ulCount;
    uint64_t ulTotal = (uint64_t)pstack->ulCount + ulAdded;
    if (ulTotal > pstack->ulSize && !_stackRealloc(pstack, (uint64_t)pstack->ulSize * 2 + ulAdded))
        return 0;
    if (ulAdded > 0)
        std::memcpy(pstack->ppCursor, pstackToAdd->ppBase, (size_t)ulAdded * sizeof(uintptr_t));
    pstack->ppCursor += ulAdded;
    pstack->ulCount = (uint32_t)ulTotal;
    return 1;
}

ostack* ostackClone(const ostack* pstack)
{
    if (pstack == nullptr)
        return nullptr;
    ostack* pstackNew = ostackCreate(pstack->ulCount);
    if (pstackNew == nullptr)
        return nullptr;
    if (!ostackPushStack(pstackNew, pstack)) {
        ostackDestroy(pstackNew);
        return nullptr;
    }
    return pstackNew;
}

void ostackDump(const ostack* pstack, FILE* pfileOut)
{
    if (pfileOut == nullptr)
        return;
    std::fprintf(pfileOut, "stack:%p, end:%p, pointer:%p\n", (void*)pstack->apStack, (void*)pstack->ppEnd,
                 (void*)pstack->ppCursor);
    uint32_t i = 0;
    for (; i + 1 < pstack->ulCount; i += 2)
        std::fprintf(pfileOut, "%p %p\n", (void*)pstack->ppBase[i], (void*)pstack->ppBase[i + 1]);
    if (i < pstack->ulCount)
        std::fprintf(pfileOut, "%p\n", (void*)pstack->ppBase[i]);
}
