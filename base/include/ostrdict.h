// String dictionary: values keyed by text. A key is interned in the dictionary's
// own name table and the value is stored in an odict under the interned pointer,
// so users walking pdict with odict cursors get the key strings themselves as
// keys (NUL-terminated). Users set the value destroy procedure on pdict.
#pragma once

#include "odict.h"
#include "oname.h"

#include <cstdint>

struct ostrdict
{
    oname* pnameTable; // the interned key strings
    odict* pdict;      // values keyed by the interned pointers
};

// Both tables with the same size and load factor; null when either fails.
ostrdict* ostrdictCreate(uint32_t ulSize, uint32_t ulLoadFactor);
// Destroys the values (through pdict's destroy procedure), the keys, the record.
void ostrdictDestroy(ostrdict* pstrdict);

// Stores a new key or replaces the value of an existing one. Returns 1, or 0
// when nothing was stored: an empty key, one over 32766 bytes, or memory short.
[[nodiscard]] int ostrdictStore(ostrdict* pstrdict, const char* pzcKey, uintptr_t ulValue);
[[nodiscard]] int ostrdictStoreFixed(ostrdict* pstrdict, const char* pcKey, int32_t iSize, uintptr_t ulValue);

// The value; 0 for a null or empty key, a key never stored (the look-up does
// not intern it) and a key stored with 0.
uintptr_t ostrdictLoad(ostrdict* pstrdict, const char* pzcKey);
uintptr_t ostrdictLoadFixed(ostrdict* pstrdict, const char* pcKey, int32_t iSize);

uint32_t ostrdictGetCount(const ostrdict* pstrdict);
