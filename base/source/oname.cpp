// Interned-name tables. An entry is one allocation: next link, full hash, the id
// in a persistent table, 16-bit length, the bytes and a NUL. The stored hash
// is compared before the bytes and lets growth relink without rehashing.
// Relies on the allocator and the assertion service.
#include "oname.h"

#include "oassert.h"

#include <cstdlib>
#include <cstring>

// Stores each distinct byte string once per table and hands back a pointer to that copy, so two
// names from one table are equal exactly when their pointers are. Interning and lookup both hash
// the bytes, pick a bucket by masking the hash and walk its chain; on a miss, interning adds an
// entry and may then grow the bucket array. Entries never move, so a returned pointer stays valid
// until onameDestroy. A table with ONAME_PERSISTANT also numbers its names from 1 and maps numbers
// back to pointers. Nothing here locks, so callers sharing a table must serialise their calls.
oname* gpnameGlobal = nullptr;

static constexpr uint32_t kNAME_HASH_STEP = 0x8D17DB;
static constexpr uint32_t kNAME_HASH_BYTES = 32;
static constexpr int32_t kNAME_MAX_SIZE = 32766;
static constexpr uint32_t kNAME_DEFAULT_LOAD = 80;
static constexpr uint32_t kNAME_DEFAULT_SIZE = 255;

struct onameEntry
{
    onameEntry* pentryNext;
    uint32_t ulHash;
    // [uint32 id], uint16 length, bytes, NUL follow, unaligned
};

// The size depends on the table's flag, so ONAME_PERSISTANT has to be settled before the first
// entry is made. With 8-byte pointers a name starts at offset 18 without an id and at 22 with one.
static size_t _nameHeaderSize(const oname* pnameTable)
{
    return sizeof(onameEntry) + ((pnameTable->biFlag & ONAME_PERSISTANT) ? sizeof(uint32_t) : 0) + sizeof(uint16_t);
}

static const char* _nameOfEntry(const oname* pnameTable, const onameEntry* pentry)
{
    return (const char*)pentry + _nameHeaderSize(pnameTable);
}

// Gives the smallest value of the form 2^k - 1 that is not below ulSize, so that masking a hash
// picks a bucket: 250 gives 255, 256 gives 511. The bucket count is one more than the mask.
static uint32_t _nameMaskFor(uint32_t ulSize)
{
    uint32_t ulMask = 0;
    while (ulMask < ulSize)
        ulMask = (ulMask << 1) | 1;
    return ulMask;
}

// The last 32 bytes, from the last one backwards, each read as signed: names
// that end alike share a bucket.
static uint32_t _nameHash(const oname* pnameTable, const char* pcData, int32_t iSize)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pcData != NULL);
    OASSERT(iSize != 0);
    uint32_t h = 0;
    // For a 40-byte name iStop is 8, so bytes 39 down to 8 count and the first eight do not. A
    // name of 32 bytes or fewer is hashed whole.
    int32_t iStop = iSize > (int32_t)kNAME_HASH_BYTES ? iSize - (int32_t)kNAME_HASH_BYTES : 0;
    for (int32_t i = iSize - 1; i >= iStop; i--)
        h = (h + (uint32_t)(int32_t)(int8_t)pcData[i]) * kNAME_HASH_STEP;
    return h;
}

static int _nameIsExist(const oname* pnameTable, const char* pcChaine, int32_t iSize, uint32_t ulHash,
                        onameEntry** pphashEntryResult)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pphashEntryResult != NULL);
    OASSERT(pcChaine != NULL);
    OASSERT(iSize > 0);
    OASSERT(iSize < 32767);
    for (onameEntry* pentry = pnameTable->pphashEntry[ulHash & pnameTable->ulMask]; pentry != nullptr;
         pentry = pentry->pentryNext) {
        if (pentry->ulHash != ulHash)
            continue;
        const char* pname = _nameOfEntry(pnameTable, pentry);
        // The length is compared first, so a stored name that merely begins with the same bytes
        // does not match and memcmp stays inside the entry.
        if (onameGetNameSize(pname) == (uint32_t)iSize && std::memcmp(pname, pcChaine, (size_t)iSize) == 0) {
            *pphashEntryResult = pentry;
            return 1;
        }
    }
    *pphashEntryResult = nullptr;
    return 0;
}

// Takes the next id, doubling the id table when it is full. 0 when the table
// cannot grow; nothing is used up then.
[[nodiscard]] static uint32_t _nameGetNextID(oname* pnameTable)
{
    OASSERT(pnameTable != NULL);
    OASSERT((pnameTable->biFlag & ONAME_PERSISTANT) && "The nameTable Have to have Persistant attribute");
    // ulIdMax starts at 0, so the first id is 1 and 0 is free to mean failure. The sum wraps to 0
    // once all ids are used up.
    uint32_t ulId = pnameTable->ulIdMax + 1;
    if (ulId == 0)
        return 0;
    // Ids index the table directly, so the capacity must exceed the id. With a capacity of 256,
    // ids 1 to 255 fit and id 256 doubles it to 512.
    if (pnameTable->ulIdCapacity <= ulId) {
        uint64_t ulCapacityNew = (uint64_t)pnameTable->ulIdCapacity * 2;
        if (ulCapacityNew > UINT32_MAX)
            return 0;
        // The new slots must start as null, which is what onameGetFromId returns for an id spent
        // on an empty name.
        const char** ppcNew = (const char**)std::calloc((size_t)ulCapacityNew, sizeof(const char*));
        if (ppcNew == nullptr)
            return 0;
        std::memcpy(ppcNew, pnameTable->ppcIdTable, (size_t)pnameTable->ulIdCapacity * sizeof(const char*));
        std::free(pnameTable->ppcIdTable);
        pnameTable->ppcIdTable = ppcNew;
        pnameTable->ulIdCapacity = (uint32_t)ulCapacityNew;
    }
    pnameTable->ulIdMax = ulId;
    return ulId;
}

oname* onameCreate(uint32_t ulSize, uint32_t ulLoadFactor)
{
    oname* pnameTable = (oname*)std::calloc(1, sizeof(oname));
    if (pnameTable == nullptr)
        return nullptr;
    uint32_t ulMask = _nameMaskFor(ulSize == 0 ? kNAME_DEFAULT_SIZE : ulSize);
    if (ulLoadFactor == 0)
        ulLoadFactor = kNAME_DEFAULT_LOAD;
    pnameTable->ulMask = ulMask;
    // The default size and load give 255 * 80 / 100 + 1 = 205, so the 206th name triggers growth.
    // The added 1 keeps a tiny product from giving a zero threshold, by which onameSetAutoResize
    // divides.
    pnameTable->ulThreshold = (uint32_t)((uint64_t)ulMask * ulLoadFactor / 100 + 1);
    pnameTable->biFlag = ONAME_AUTORESIZE | ONAME_FASTENTRY;
    pnameTable->pphashEntry = (onameEntry**)std::calloc((size_t)ulMask + 1, sizeof(onameEntry*));
    if (pnameTable->pphashEntry == nullptr) {
        std::free(pnameTable);
        return nullptr;
    }
    return pnameTable;
}

oname* onameCreateExtended(uint32_t ulSize, uint32_t ulLoadFactor, uint32_t biFlag)
{
    oname* pnameTable = onameCreate(ulSize, ulLoadFactor);
    if (pnameTable == nullptr)
        return nullptr;
    // The flags are added to the defaults, so passing 0 here does not turn automatic growth off.
    pnameTable->biFlag |= biFlag;
    if (biFlag & ONAME_PERSISTANT) {
        // The id table has at least capacity slots: the mask is never below the size.
        pnameTable->ppcIdTable = (const char**)std::calloc((size_t)pnameTable->ulMask + 1, sizeof(const char*));
        if (pnameTable->ppcIdTable == nullptr) {
            onameDestroy(pnameTable);
            return nullptr;
        }
        // Id 0 is never given out, so ulSize names need ulSize + 1 slots. UINT32_MAX is kept as it
        // is because adding 1 would wrap to 0.
        pnameTable->ulIdCapacity = ulSize == UINT32_MAX ? ulSize : ulSize + 1;
    }
    return pnameTable;
}

void onameDestroy(oname* pnameTable)
{
    OASSERT(pnameTable != NULL);
    if (pnameTable == nullptr)
        return;
    OASSERT(pnameTable->pphashEntry != NULL);
    if (pnameTable->pphashEntry != nullptr) {
        // The counter has 64 bits because a 32-bit one could never pass a mask of 0xFFFFFFFF.
        for (uint64_t i = 0; i <= pnameTable->ulMask; i++) {
            onameEntry* pentry = pnameTable->pphashEntry[i];
            while (pentry != nullptr) {
                onameEntry* pentryNext = pentry->pentryNext;
                std::free(pentry);
                pentry = pentryNext;
            }
        }
        std::free(pnameTable->pphashEntry);
    }
    std::free(pnameTable->ppcIdTable);
    std::free(pnameTable);
}

// Returns the stored copy, adding it on a miss. Null means a refused argument, an empty name, or
// no memory or id left. The input is taken by length, so it needs no NUL at its end.
const char* onameInternFixed(oname* pnameTable, const char* pcChaine, int32_t iSize)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pcChaine != NULL);
    OASSERT(iSize < 32767);
    if (pnameTable == nullptr || pcChaine == nullptr || iSize < 0 || iSize > kNAME_MAX_SIZE)
        return nullptr;
    if (iSize == 0) {
        // An empty name is never stored, but numbering stays in step with the caller's calls.
        // Numbering only: a table that cannot grow refuses the next name stored.
        if (pnameTable->biFlag & ONAME_PERSISTANT)
            (void)_nameGetNextID(pnameTable);
        return nullptr;
    }
    uint32_t ulHash = _nameHash(pnameTable, pcChaine, iSize);
    onameEntry* pentry;
    if (_nameIsExist(pnameTable, pcChaine, iSize, ulHash, &pentry))
        return _nameOfEntry(pnameTable, pentry);

    size_t ulHeader = _nameHeaderSize(pnameTable);
    // Allocated before an id is taken, so a failure here spends no number. A 3-byte name in a
    // persistent table takes 22 + 3 + 1 = 26 bytes with 8-byte pointers.
    pentry = (onameEntry*)std::malloc(ulHeader + (size_t)iSize + 1);
    if (pentry == nullptr)
        return nullptr;
    char* pname = (char*)pentry + ulHeader;
    if (pnameTable->biFlag & ONAME_PERSISTANT) {
        uint32_t ulId = _nameGetNextID(pnameTable);
        // The entry is not linked yet, so freeing it leaves the table as it was.
        if (ulId == 0) {
            std::free(pentry);
            return nullptr;
        }
        // The id and the length are placed backwards from the name, where onameGetId and
        // onameGetNameSize look for them, and are copied because they are unaligned.
        std::memcpy(pname - sizeof(uint16_t) - sizeof(uint32_t), &ulId, sizeof ulId);
        // The table pointer must be read after _nameGetNextID, which may have replaced the array.
        pnameTable->ppcIdTable[ulId] = pname;
    }
    uint16_t usSize = (uint16_t)iSize;
    std::memcpy(pname - sizeof(uint16_t), &usSize, sizeof usSize);
    std::memcpy(pname, pcChaine, (size_t)iSize);
    pname[iSize] = '\0';
    pentry->ulHash = ulHash;
    onameEntry** pphead = &pnameTable->pphashEntry[ulHash & pnameTable->ulMask];
    pentry->pentryNext = *pphead;
    *pphead = pentry;

    pnameTable->ulCount++;
    pnameTable->ulCumulLen += (uint32_t)iSize;
    // Growth comes after the entry is linked, so a failed resize still leaves the name stored and
    // pname valid. One step takes a mask of 255 to 511; a mask of 0x7FFFFFFF is not doubled again.
    if ((pnameTable->biFlag & ONAME_AUTORESIZE) && pnameTable->ulCount > pnameTable->ulThreshold &&
        pnameTable->ulMask < 0x7FFFFFFFu)
        onameSetSize(pnameTable, pnameTable->ulMask * 2 + 1);
    return pname;
}

const char* onameIntern(oname* pnameTable, const char* pzcChaine)
{
    OASSERT(pzcChaine != NULL);
    if (pzcChaine == nullptr)
        return nullptr;
    size_t ulLen = std::strlen(pzcChaine);
    OASSERT(ulLen < 32767);
    // Tested as size_t, before the cast to int32_t could turn a huge length into a plausible one.
    if (ulLen > (size_t)kNAME_MAX_SIZE)
        return nullptr;
    // An empty string reaches the size 0 case there, which spends an id in a persistent table and
    // returns null.
    return onameInternFixed(pnameTable, pzcChaine, (int32_t)ulLen);
}

// Lookup only: a miss returns null, stores nothing and spends no id.
const char* onameGetFixed(oname* pnameTable, const char* pcChaine, int32_t iSize)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pcChaine != NULL);
    OASSERT(iSize > 0);
    OASSERT(iSize < 32767);
    if (pnameTable == nullptr || pcChaine == nullptr || iSize <= 0 || iSize > kNAME_MAX_SIZE)
        return nullptr;
    onameEntry* pentry;
    if (_nameIsExist(pnameTable, pcChaine, iSize, _nameHash(pnameTable, pcChaine, iSize), &pentry))
        return _nameOfEntry(pnameTable, pentry);
    return nullptr;
}

const char* onameGet(oname* pnameTable, const char* pzcChaine)
{
    OASSERT(pzcChaine != NULL);
    if (pzcChaine == nullptr)
        return nullptr;
    size_t ulLen = std::strlen(pzcChaine);
    if (ulLen > (size_t)kNAME_MAX_SIZE)
        return nullptr;
    return onameGetFixed(pnameTable, pzcChaine, (int32_t)ulLen);
}

// Needs no table because the length sits in the two bytes before the name in both entry layouts.
// For the same reason pname must be a pointer handed out by a table, not just any equal string.
uint32_t onameGetNameSize(const char* pname)
{
    OASSERT(pname != NULL);
    if (pname == nullptr)
        return 0;
    uint16_t usSize;
    std::memcpy(&usSize, pname - sizeof(uint16_t), sizeof usSize);
    return usSize;
}

uint32_t onameGetId(const oname* pnameTable, const char* pname)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pname != NULL);
    OASSERT((pnameTable->biFlag & ONAME_PERSISTANT) && "The nameTable Have to have Persistant attribute");
    if (pnameTable == nullptr || pname == nullptr || !(pnameTable->biFlag & ONAME_PERSISTANT))
        return 0;
    uint32_t ulId;
    std::memcpy(&ulId, pname - sizeof(uint16_t) - sizeof(uint32_t), sizeof ulId);
    return ulId;
}

const char* onameGetFromId(const oname* pnameTable, uint32_t ulId)
{
    OASSERT((pnameTable->biFlag & ONAME_PERSISTANT) && "The nameTable Have to have Persistant attribute");
    OASSERT((ulId <= pnameTable->ulIdMax) && "Element ID out of range of the nameTable");
    // Id 0 passes this test and yields its slot, which stays null, as does the slot of an id spent
    // on an empty name.
    if (!(pnameTable->biFlag & ONAME_PERSISTANT) || ulId > pnameTable->ulIdMax)
        return nullptr;
    return pnameTable->ppcIdTable[ulId];
}

void onameSetSize(oname* pnameTable, uint32_t ulSizeNew)
{
    OASSERT(pnameTable != NULL);
    OASSERT(ulSizeNew > 0);
    uint32_t ulMaskNew = _nameMaskFor(ulSizeNew);
    uint32_t ulMaskOld = pnameTable->ulMask;
    // A table only grows: with a mask of 255, asking for 200 or 255 does nothing and asking for
    // 256 gives 511.
    if (ulMaskNew <= ulMaskOld)
        return;
    onameEntry** ppentryNew = (onameEntry**)std::calloc((size_t)ulMaskNew + 1, sizeof(onameEntry*));
    if (ppentryNew == nullptr) {
        // The old buckets stay in use. Clearing the flag keeps each later insertion from repeating
        // the failed allocation, until onameSetAutoResize turns it on again.
        pnameTable->biFlag &= ~ONAME_AUTORESIZE;
        return;
    }
    // Both bucket counts are powers of two, so the ratio is exact: going from mask 255 to 1023
    // turns a threshold of 205 into 205 * 4 = 820.
    uint64_t ulThreshold = (uint64_t)pnameTable->ulThreshold * (((uint64_t)ulMaskNew + 1) / ((uint64_t)ulMaskOld + 1));
    pnameTable->ulThreshold = ulThreshold > UINT32_MAX ? UINT32_MAX : (uint32_t)ulThreshold;
    onameEntry** ppentryOld = pnameTable->pphashEntry;
    pnameTable->ulMask = ulMaskNew;
    pnameTable->pphashEntry = ppentryNew;
    for (uint64_t i = 0; i <= ulMaskOld; i++) {
        onameEntry* pentry = ppentryOld[i];
        while (pentry != nullptr) {
            // Saved first, because relinking overwrites the entry's link.
            onameEntry* pentryNext = pentry->pentryNext;
            onameEntry** pphead = &ppentryNew[pentry->ulHash & ulMaskNew];
            pentry->pentryNext = *pphead;
            *pphead = pentry;
            pentry = pentryNext;
        }
    }
    std::free(ppentryOld);
}

void onameSetAutoResize(oname* pnameTable, int boOn)
{
    OASSERT(pnameTable != NULL);
    if (!boOn) {
        pnameTable->biFlag &= ~ONAME_AUTORESIZE;
        return;
    }
    if (pnameTable->biFlag & ONAME_AUTORESIZE)
        return;
    // Set before resizing, so that onameSetSize can clear it again if its allocation fails.
    pnameTable->biFlag |= ONAME_AUTORESIZE;
    uint32_t ulRatio = pnameTable->ulCount / pnameTable->ulThreshold;
    if (ulRatio > 0) {
        // Makes up for growth missed while the flag was off: with mask 255, threshold 205 and 700
        // names the ratio is 3, 765 is asked for and the mask becomes 1023. A ratio of 1 asks for
        // the present mask and changes nothing; the next new name then triggers growth.
        uint64_t ulSize = (uint64_t)pnameTable->ulMask * ulRatio;
        onameSetSize(pnameTable, ulSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : (uint32_t)ulSize);
    }
}

void onameSetFastEntry(oname* pnameTable, int boOn)
{
    OASSERT(pnameTable != NULL);
    // Only a table without buckets could change its entry layout; none exists.
    if (pnameTable->ulMask != 0)
        return;
    if (boOn)
        pnameTable->biFlag |= ONAME_FASTENTRY;
    else
        pnameTable->biFlag &= ~ONAME_FASTENTRY;
}

int onameIsAutoResize(const oname* pnameTable)
{
    return (pnameTable->biFlag & ONAME_AUTORESIZE) ? 1 : 0;
}

int onameIsFastEntry(const oname* pnameTable)
{
    return (pnameTable->biFlag & ONAME_FASTENTRY) ? 1 : 0;
}

int onameIsPersistant(const oname* pnameTable)
{
    return (pnameTable->biFlag & ONAME_PERSISTANT) ? 1 : 0;
}

// Returns the mask, one less than the number of buckets: 255 for a table of 256.
uint32_t onameGetSize(const oname* pnameTable)
{
    return pnameTable->ulMask;
}

// Returns the name count above which the table grows, not the percentage given to onameCreate: 205
// for a new table of size 255 and load 80.
uint32_t onameGetLoadFactor(const oname* pnameTable)
{
    return pnameTable->ulThreshold;
}

uint32_t onameGetCount(const oname* pnameTable)
{
    return pnameTable->ulCount;
}

uint32_t onameGetStringCumulLen(const oname* pnameTable)
{
    return pnameTable->ulCumulLen;
}

void onameDump(const oname* pnameTable, FILE* pfileOut)
{
    OASSERT(pnameTable != NULL);
    OASSERT(pfileOut != NULL);
    if (pnameTable == nullptr)
        return;
    if (pfileOut == nullptr)
        pfileOut = stdout;
    // The count is written as decimal text and closed by a NUL like the names, which follow in
    // bucket order, not in the order they were added.
    std::fprintf(pfileOut, "%u", pnameTable->ulCount);
    std::fputc('\0', pfileOut);
    for (uint64_t i = 0; i <= pnameTable->ulMask; i++) {
        for (const onameEntry* pentry = pnameTable->pphashEntry[i]; pentry != nullptr; pentry = pentry->pentryNext) {
            const char* pname = _nameOfEntry(pnameTable, pentry);
            // The NUL stored after the name ends it in the dump.
            std::fwrite(pname, 1, (size_t)onameGetNameSize(pname) + 1, pfileOut);
        }
    }
}

static oname* _nameGlobal()
{
    // The first global call makes the table, even if it is a lookup. When creation fails the
    // pointer stays null, so the next call tries again.
    if (gpnameGlobal == nullptr) {
        gpnameGlobal = onameCreate(250, 80);
        if (gpnameGlobal == nullptr)
            return nullptr;
        onameSetFastEntry(gpnameGlobal, 1);
        onameSetAutoResize(gpnameGlobal, 1);
    }
    return gpnameGlobal;
}

const char* onameInternGlobal(const char* pzcChaine)
{
    oname* pnameTable = _nameGlobal();
    return pnameTable != nullptr ? onameIntern(pnameTable, pzcChaine) : nullptr;
}

const char* onameGetGlobal(const char* pzcChaine)
{
    oname* pnameTable = _nameGlobal();
    return pnameTable != nullptr ? onameGet(pnameTable, pzcChaine) : nullptr;
}

const char* onameGetGlobalFixed(const char* pcChaine, int32_t iSize)
{
    oname* pnameTable = _nameGlobal();
    return pnameTable != nullptr ? onameGetFixed(pnameTable, pcChaine, iSize) : nullptr;
}

void onameDumpGlobal(FILE* pfileOut)
{
    // The pointer is tested directly instead of through _nameGlobal, so that dumping does not
    // create the table.
    if (gpnameGlobal == nullptr) {
        std::fputs("Global Name Table never used\n", pfileOut != nullptr ? pfileOut : stdout);
        return;
    }
    onameDump(gpnameGlobal, pfileOut);
}

void onameInitModule()
{
    // Nothing to set up: the global table is made on first use.
}
