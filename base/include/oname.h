// Interned-name table: keeps one copy of every distinct byte string (a name) and
// hands out a pointer to it, so names compare by pointer and serve as dictionary
// keys. A name pointer stays valid and unmoved for the table's life, is followed
// by a NUL byte, has its 16-bit length just before it and, in a persistent
// table, its 32-bit id just before the length. Names are 1 to 32766 bytes long.
// Not locked; the global table is first used before worker threads start.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t ONAME_AUTORESIZE = 0x1;
constexpr uint32_t ONAME_FASTENTRY = 0x2;
constexpr uint32_t ONAME_PERSISTANT = 0x4; // names are numbered from 1

struct onameEntry; // next in bucket, full hash, [id], length, bytes, NUL

struct oname
{
    uint32_t ulThreshold;     // grows when the count exceeds it (auto-resize on)
    uint32_t ulCount;         // names stored
    uint32_t ulMask;          // bucket count - 1, always 2^n - 1
    uint32_t biFlag;          // ONAME_AUTORESIZE | ONAME_FASTENTRY | ONAME_PERSISTANT
    onameEntry** pphashEntry; // mask + 1 bucket heads
    uint32_t ulCumulLen;      // sum of the lengths of all names
    uint32_t ulIdMax;         // last id given out, 0 while none
    uint32_t ulIdCapacity;    // slots of the id table
    const char** ppcIdTable;  // slot i holds the name of id i (persistent tables only)
};

// The process-wide table of keyword, attribute and task names; created on first
// use (size 250, load factor 80) and never destroyed.
extern oname* gpnameGlobal;

// Mask and threshold as for odictCreate (size 0 gives 255, load factor 0 means 80).
oname* onameCreate(uint32_t ulSize, uint32_t ulLoadFactor);
// onameCreate, then the flags are or-ed in; ONAME_PERSISTANT adds an id table.
oname* onameCreateExtended(uint32_t ulSize, uint32_t ulLoadFactor, uint32_t biFlag);
// Frees every name (invalidating the pointers given out) and the table.
void onameDestroy(oname* pnameTable);

// The stored copy of the bytes, added when new; null for length 0 (a persistent
// table still uses up an id then) or when memory is short.
const char* onameInternFixed(oname* pnameTable, const char* pcChaine, int32_t iSize);
const char* onameIntern(oname* pnameTable, const char* pzcChaine);
// Look-up without adding; null when absent.
const char* onameGetFixed(oname* pnameTable, const char* pcChaine, int32_t iSize);
const char* onameGet(oname* pnameTable, const char* pzcChaine);

uint32_t onameGetNameSize(const char* pname);
uint32_t onameGetId(const oname* pnameTable, const char* pname);    // persistent tables only
const char* onameGetFromId(const oname* pnameTable, uint32_t ulId); // null for 0, unused or empty ids

// Grows the bucket array (requested size above 0); never shrinks.
void onameSetSize(oname* pnameTable, uint32_t ulSizeNew);
void onameSetAutoResize(oname* pnameTable, int boOn);
// Every table keeps its full hashes from creation, so this changes nothing.
void onameSetFastEntry(oname* pnameTable, int boOn);
int onameIsAutoResize(const oname* pnameTable);
int onameIsFastEntry(const oname* pnameTable);
int onameIsPersistant(const oname* pnameTable);
uint32_t onameGetSize(const oname* pnameTable);       // the mask
uint32_t onameGetLoadFactor(const oname* pnameTable); // the resize threshold
uint32_t onameGetCount(const oname* pnameTable);
uint32_t onameGetStringCumulLen(const oname* pnameTable);

// The count ("%u" and a NUL byte), then every name and a NUL byte, bucket by
// bucket. A null stream is an invariant failure (standard output without checks).
void onameDump(const oname* pnameTable, FILE* pfileOut);

// The same on gpnameGlobal, which they create when it does not exist yet.
const char* onameInternGlobal(const char* pzcChaine);
const char* onameGetGlobal(const char* pzcChaine);
const char* onameGetGlobalFixed(const char* pcChaine, int32_t iSize);
// Dumps gpnameGlobal, or says it was never used.
void onameDumpGlobal(FILE* pfileOut);

void onameInitModule();
