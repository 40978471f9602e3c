// Hash dictionary: maps a pointer-wide key to a pointer-wide value (integers or
// pointers), chains colliding keys, doubles its bucket array past a load
// threshold and walks its entries through cursors. Most keys are interned-name
// pointers, so key equality is plain integer equality. Not locked: a dictionary
// that several threads reach is guarded by its user or frozen before they start.
#pragma once

#include <cstdint>

// Applied to every non-zero value when the dictionary is destroyed.
typedef void (*odictDestroyProc)(void* pValue);
// Called by odictForEach for every entry.
typedef void (*odictForEachProc)(uintptr_t ulKey, uintptr_t ulValue, void* pData);

struct odictEntry
{
    odictEntry* pentryNext; // next entry of the same bucket, null at the end of the chain
    uintptr_t ulKey;
    uintptr_t ulValue;
};

struct odict
{
    uint32_t ulThreshold;         // grows when the count exceeds it (auto-resize on)
    uint32_t ulCount;             // distinct keys stored, those holding 0 included
    uint32_t ulMask;              // bucket count - 1, always 2^n - 1
    uint32_t ulFlags;             // ODICT_F_AUTORESIZE
    odictEntry** ppdictEntry;     // mask + 1 bucket heads
    odictDestroyProc procDestroy; // or null
    void* pvBlocks;               // the blocks of entries, newest first
    odictEntry* pentrySpare;      // unused entries of the newest block
    uint32_t ulSpare;             // how many
};

constexpr uint32_t ODICT_F_AUTORESIZE = 0x1;

// A walk over a dictionary, in storage the caller owns. Stays valid while values
// are replaced; adding keys during a walk may rehash, so users do not.
struct odictCursor
{
    odict* pdict;
    uint32_t ulIndex;   // current bucket
    odictEntry* pentry; // current entry, null at the end
};

// Creates an empty dictionary: mask is the smallest 2^n - 1 not below the size
// (size 0 means 255), threshold = mask * load factor / 100 + 1 (load factor 0
// means 80). Auto-resize on, no destroy procedure. Null when memory is short.
odict* odictCreate(uint32_t ulSize, uint32_t ulLoadFactor);

// Passes every non-zero value to the destroy procedure (when set), then frees
// the entries, the buckets and the record. Keys are never destroyed.
void odictDestroy(odict* pdict);

void odictSetDestroyProc(odict* pdict, odictDestroyProc procDestroy);

// Stores a new key or replaces the value of an existing one (the old value is
// not destroyed). A new key may grow the table. Returns 1, or 0 when the entry
// of a new key could not be allocated (the dictionary is then unchanged).
[[nodiscard]] int odictStore(odict* pdict, uintptr_t ulKey, uintptr_t ulValue);

// The value of the key; 0 when absent or stored with 0.
uintptr_t odictLoad(const odict* pdict, uintptr_t ulKey);

// Grows the bucket array to the mask covering the size; never shrinks. When the
// new array cannot be allocated auto-resize is switched off and the table stays.
void odictSetSize(odict* pdict, uint32_t ulSize);

// Switching on when off grows the table at once by count / threshold.
void odictSetAutoResize(odict* pdict, int boOn);
int odictIsAutoResize(const odict* pdict);
uint32_t odictGetSize(const odict* pdict);       // the mask
uint32_t odictGetLoadFactor(const odict* pdict); // the resize threshold
uint32_t odictGetCount(const odict* pdict);

// Calls the procedure once per entry in cursor order (entries holding 0 too).
void odictForEach(odict* pdict, odictForEachProc procEach, void* pData);

// Cursor order: buckets ascending, each chain from its head.
void odictCursorInit(odictCursor* pcursor, odict* pdict);
void odictCursorNext(odictCursor* pcursor);
// 0 at the end (outs untouched); else fills the outs that are not null and gives 1.
int odictCursorGet(const odictCursor* pcursor, uintptr_t* pulKey, uintptr_t* pulValue);
uintptr_t odictCursorGetKey(const odictCursor* pcursor);   // 0 at the end
uintptr_t odictCursorGetValue(const odictCursor* pcursor); // 0 at the end
void odictCursorDestroy(odictCursor* pcursor);
