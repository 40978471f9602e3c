// Hash dictionary. Keys hash byte by byte with a multiply step; growth doubles
// the bucket array and relinks entries in place. Entries come from blocks that
// grow with the count, so that filling a table allocates a few times rather
// than once a key: no entry is ever removed before the whole table goes.
// Relies only on the allocator and the assertion service.
#include "odict.h"

#include "oassert.h"

#include <cstdlib>

static constexpr uint32_t kDICT_HASH_STEP = 0x8D17DB;
static constexpr uint32_t kDICT_DEFAULT_LOAD = 80;
static constexpr uint32_t kDICT_DEFAULT_SIZE = 255;
// Entries of a block: as many as the table holds already, within these bounds.
static constexpr uint32_t kDICT_BLOCK_MIN = 4;
static constexpr uint32_t kDICT_BLOCK_MAX = 1024;

// A block starts with the link to the block before it; its entries follow.
struct _dictBlock
{
    _dictBlock* pblockNext;
};

// An unused entry; none when its block cannot be allocated.
static odictEntry* _dictNewEntry(odict* pdict)
{
    if (pdict->ulSpare == 0) {
        uint32_t ulEntries = pdict->ulCount < kDICT_BLOCK_MIN   ? kDICT_BLOCK_MIN
                             : pdict->ulCount > kDICT_BLOCK_MAX ? kDICT_BLOCK_MAX
                                                                : pdict->ulCount;
        auto* pblock = (_dictBlock*)std::malloc(sizeof(_dictBlock) + ulEntries * sizeof(odictEntry));
        if (pblock == nullptr)
            return nullptr;
        pblock->pblockNext = (_dictBlock*)pdict->pvBlocks;
        pdict->pvBlocks = pblock;
        pdict->pentrySpare = (odictEntry*)(pblock + 1);
        pdict->ulSpare = ulEntries;
    }
    pdict->ulSpare--;
    return pdict->pentrySpare++;
}

// Bytes are taken most significant first and read as signed; keys below 2^32
// hash as they would in a 32-bit key, since leading zero bytes leave h at 0.
static uint32_t _dictHash(const odict* pdict, uintptr_t ulKey)
{
    uint32_t h = 0;
    for (int iShift = (int)(sizeof(uintptr_t) - 1) * 8; iShift >= 0; iShift -= 8) {
        int8_t cByte = (int8_t)(uint8_t)(ulKey >> iShift);
        h = (h + (uint32_t)(int32_t)cByte) * kDICT_HASH_STEP;
    }
    return h & pdict->ulMask;
}

static int _dictIsExist(const odict* pdict, uintptr_t ulKey, uint32_t ulIndex, odictEntry** ppentry)
{
    for (odictEntry* pentry = pdict->ppdictEntry[ulIndex]; pentry != nullptr; pentry = pentry->pentryNext) {
        if (pentry->ulKey == ulKey) {
            *ppentry = pentry;
            return 1;
        }
    }
    *ppentry = nullptr;
    return 0;
}

// Smallest 2^n - 1 not below the size (0 for 0).
static uint32_t _dictMaskFor(uint32_t ulSize)
{
    uint32_t ulMask = 0;
    while (ulMask < ulSize)
        ulMask = (ulMask << 1) | 1;
    return ulMask;
}

odict* odictCreate(uint32_t ulSize, uint32_t ulLoadFactor)
{
    odict* pdict = (odict*)std::malloc(sizeof(odict));
    if (pdict == nullptr)
        return nullptr;
    uint32_t ulMask = _dictMaskFor(ulSize == 0 ? kDICT_DEFAULT_SIZE : ulSize);
    if (ulLoadFactor == 0)
        ulLoadFactor = kDICT_DEFAULT_LOAD;
    pdict->ulMask = ulMask;
    pdict->ulThreshold = (uint32_t)((uint64_t)ulMask * ulLoadFactor / 100 + 1);
    pdict->ulCount = 0;
    pdict->ulFlags = ODICT_F_AUTORESIZE;
    pdict->procDestroy = nullptr;
    pdict->pvBlocks = nullptr;
    pdict->pentrySpare = nullptr;
    pdict->ulSpare = 0;
    pdict->ppdictEntry = (odictEntry**)std::calloc((size_t)ulMask + 1, sizeof(odictEntry*));
    if (pdict->ppdictEntry == nullptr) {
        std::free(pdict);
        return nullptr;
    }
    return pdict;
}

void odictDestroy(odict* pdict)
{
    OASSERT(pdict != NULL);
    if (pdict == nullptr)
        return;
    OASSERT(pdict->ppdictEntry != NULL);
    if (pdict->ppdictEntry != nullptr) {
        for (uint64_t i = 0; pdict->procDestroy != nullptr && i <= pdict->ulMask; i++)
            for (odictEntry* pentry = pdict->ppdictEntry[i]; pentry != nullptr; pentry = pentry->pentryNext)
                if (pentry->ulValue != 0)
                    pdict->procDestroy((void*)pentry->ulValue);
        std::free(pdict->ppdictEntry);
    }
    for (auto* pblock = (_dictBlock*)pdict->pvBlocks; pblock != nullptr;) {
        _dictBlock* pblockNext = pblock->pblockNext;
        std::free(pblock);
        pblock = pblockNext;
    }
    std::free(pdict);
}

void odictSetDestroyProc(odict* pdict, odictDestroyProc procDestroy)
{
    OASSERT(pdict != NULL);
    if (pdict != nullptr)
        pdict->procDestroy = procDestroy;
}

int odictStore(odict* pdict, uintptr_t ulKey, uintptr_t ulValue)
{
    uint32_t ulIndex = _dictHash(pdict, ulKey);
    odictEntry* pentry;
    if (_dictIsExist(pdict, ulKey, ulIndex, &pentry)) {
        pentry->ulValue = ulValue;
        return 1;
    }
    pentry = _dictNewEntry(pdict);
    if (pentry == nullptr)
        return 0;
    pentry->pentryNext = pdict->ppdictEntry[ulIndex];
    pentry->ulKey = ulKey;
    pentry->ulValue = ulValue;
    pdict->ppdictEntry[ulIndex] = pentry;
    pdict->ulCount++;
    if ((pdict->ulFlags & ODICT_F_AUTORESIZE) && pdict->ulCount > pdict->ulThreshold && pdict->ulMask < 0x7FFFFFFFu)
        odictSetSize(pdict, pdict->ulMask * 2 + 1);
    return 1;
}

uintptr_t odictLoad(const odict* pdict, uintptr_t ulKey)
{
    odictEntry* pentry;
    if (_dictIsExist(pdict, ulKey, _dictHash(pdict, ulKey), &pentry))
        return pentry->ulValue;
    return 0;
}

void odictSetSize(odict* pdict, uint32_t ulSize)
{
    uint32_t ulMaskNew = _dictMaskFor(ulSize);
    uint32_t ulMaskOld = pdict->ulMask;
    if (ulMaskNew <= ulMaskOld)
        return;
    odictEntry** ppentryNew = (odictEntry**)std::calloc((size_t)ulMaskNew + 1, sizeof(odictEntry*));
    if (ppentryNew == nullptr) {
        // The table keeps working with longer chains.
        pdict->ulFlags &= ~ODICT_F_AUTORESIZE;
        return;
    }
    uint64_t ulThreshold = (uint64_t)pdict->ulThreshold * (((uint64_t)ulMaskNew + 1) / ((uint64_t)ulMaskOld + 1));
    pdict->ulThreshold = ulThreshold > UINT32_MAX ? UINT32_MAX : (uint32_t)ulThreshold;
    odictEntry** ppentryOld = pdict->ppdictEntry;
    // The hash reads the mask from the record, so set it before relinking.
    pdict->ulMask = ulMaskNew;
    pdict->ppdictEntry = ppentryNew;
    for (uint64_t i = 0; i <= ulMaskOld; i++) {
        odictEntry* pentry = ppentryOld[i];
        while (pentry != nullptr) {
            odictEntry* pentryNext = pentry->pentryNext;
            uint32_t ulIndex = _dictHash(pdict, pentry->ulKey);
            pentry->pentryNext = ppentryNew[ulIndex];
            ppentryNew[ulIndex] = pentry;
            pentry = pentryNext;
        }
    }
    std::free(ppentryOld);
}

void odictSetAutoResize(odict* pdict, int boOn)
{
    if (!boOn) {
        pdict->ulFlags &= ~ODICT_F_AUTORESIZE;
        return;
    }
    if (pdict->ulFlags & ODICT_F_AUTORESIZE)
        return;
    pdict->ulFlags |= ODICT_F_AUTORESIZE;
    uint32_t ulRatio = pdict->ulCount / pdict->ulThreshold;
    if (ulRatio > 0) {
        uint64_t ulSize = (uint64_t)pdict->ulMask * ulRatio;
        odictSetSize(pdict, ulSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : (uint32_t)ulSize);
    }
}

int odictIsAutoResize(const odict* pdict)
{
    return (pdict->ulFlags & ODICT_F_AUTORESIZE) ? 1 : 0;
}

uint32_t odictGetSize(const odict* pdict)
{
    return pdict->ulMask;
}

uint32_t odictGetLoadFactor(const odict* pdict)
{
    return pdict->ulThreshold;
}

uint32_t odictGetCount(const odict* pdict)
{
    return pdict->ulCount;
}

void odictForEach(odict* pdict, odictForEachProc procEach, void* pData)
{
    odictCursor cursor;
    odictCursorInit(&cursor, pdict);
    uint32_t ulCount = pdict->ulCount;
    for (uint32_t i = 0; i < ulCount && cursor.pentry != nullptr; i++) {
        procEach(cursor.pentry->ulKey, cursor.pentry->ulValue, pData);
        odictCursorNext(&cursor);
    }
}

// Moves to the head of the first non-empty bucket from the index on, or to the end.
static void _dictCursorSeek(odictCursor* pcursor, uint64_t ulIndex)
{
    const odict* pdict = pcursor->pdict;
    while (ulIndex <= pdict->ulMask && pdict->ppdictEntry[ulIndex] == nullptr)
        ulIndex++;
    if (ulIndex > pdict->ulMask) {
        pcursor->ulIndex = pdict->ulMask;
        pcursor->pentry = nullptr;
        return;
    }
    pcursor->ulIndex = (uint32_t)ulIndex;
    pcursor->pentry = pdict->ppdictEntry[ulIndex];
}

void odictCursorInit(odictCursor* pcursor, odict* pdict)
{
    pcursor->pdict = pdict;
    _dictCursorSeek(pcursor, 0);
}

void odictCursorNext(odictCursor* pcursor)
{
    if (pcursor->pentry == nullptr)
        return;
    pcursor->pentry = pcursor->pentry->pentryNext;
    if (pcursor->pentry == nullptr)
        _dictCursorSeek(pcursor, (uint64_t)pcursor->ulIndex + 1);
}

int odictCursorGet(const odictCursor* pcursor, uintptr_t* pulKey, uintptr_t* pulValue)
{
    if (pcursor->pentry == nullptr)
        return 0;
    if (pulKey != nullptr)
        *pulKey = pcursor->pentry->ulKey;
    if (pulValue != nullptr)
        *pulValue = pcursor->pentry->ulValue;
    return 1;
}

uintptr_t odictCursorGetKey(const odictCursor* pcursor)
{
    return pcursor->pentry != nullptr ? pcursor->pentry->ulKey : 0;
}

uintptr_t odictCursorGetValue(const odictCursor* pcursor)
{
    return pcursor->pentry != nullptr ? pcursor->pentry->ulValue : 0;
}

void odictCursorDestroy(odictCursor* pcursor)
{
    pcursor->pdict = nullptr;
    pcursor->ulIndex = 0;
    pcursor->pentry = nullptr;
}
