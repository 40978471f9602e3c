// Private to the catalog record sources: the description of every record
// kind, field by field, from which destroy, fill and dump work.
#pragma once

#include "osysibm.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How a field is held and, when it comes from a row, how its column reads.
enum _sysibmForm : uint8_t
{
    SF_CHILD,   // chain pointer; its column holds a pointer-wide link
    SF_CHAR,    // one flag letter: the column's first byte
    SF_FIXED,   // string from a fixed column of ucWidth bytes
    SF_VARCHAR, // string from a 2-byte big-endian length and its text
    SF_I16,     // big-endian 16 bits
    SF_I32,     // big-endian 32 bits
    SF_CARD,    // 64-bit field from a 32-bit column, sign-extended
    SF_F64,     // 8 bytes copied as they stand
};

constexpr int8_t SF_NEXT = 0;    // the column after the previous filled one
constexpr int8_t SF_NO_ROW = -1; // never filled from a row

struct _sysibmField
{
    const char* pzcName;
    uint16_t usOffset;
    _sysibmForm form;
    uint8_t ucWidth; // bytes of a fixed column
    int8_t cColumn;  // SF_NEXT, SF_NO_ROW or the row column
};

struct _sysibmKind
{
    int16_t sObid;
    const char* pzcName;
    uint32_t ulSize;
    int16_t sFlag; // child-chain slots, the first fields
    const _sysibmField* pfield;
    uint32_t ulFieldCount;
    int32_t iLastColumn; // last row column a fill reads
};

// The description of a kind, none for an OBID that has no structure.
const _sysibmKind* _sysibmFindKind(int16_t sObid);

// Destroys the strings of a record of the kind and frees it; child chains
// are the caller's (osysibmDestroy has released them).
void _sysibmDestroyFields(const _sysibmKind* pkind, void* precord);

// Field access by the description's offset.
template <typename T>
inline T* _sysibmAt(void* precord, const _sysibmField& field)
{
    return reinterpret_cast<T*>(static_cast<char*>(precord) + field.usOffset);
}

// The dump procedure of a kind in the OBID table; none when the kind has none
// or is not there.
typedef void (*_sysibmDumpProc)(FILE* pfile, void* precord);
_sysibmDumpProc _sysibmFindDumpProc(int16_t sObid);
void _sysibmDumpSyscopy(FILE* pfile, void* precord);

// Destroy procedures of the type dictionaries' values.
void _sysibmDestroySysdatatypes(void* precord);
void _sysibmDestroySysdatabase(void* precord);
