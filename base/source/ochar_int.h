// Routines shared by the sources of the string module and by nothing else: every
// change of a length, a buffer size or the class bits goes through them.
#pragma once

#include "ochar.h"

#include <cstdint>

// Sets the length in characters and, in varchar form, rewrites the prefix (the
// characters with OCHAR_F_REAL_LENGTH, else iSizeUsed, so set iSizeUsed first).
void _charSetLen(ochar* pochar, int iLen);

// Makes room for lRequest bytes of text. Keeps prefix, text and ownership; a string
// without a buffer gets an owned one, also for 0 (the zero byte needs room). A buffer
// that belongs to the caller is never reallocated: the text moves to an owned copy.
// Returns 0, or 0x10001 with the string unchanged.
int _charSetBufferSize(ochar* pochar, int64_t lRequest);

// Takes the class and family bits from the CCSID's class word; other bits stay.
void _charSetFlag(ochar* pochar);

// Offset of the text in the buffer: past the prefix in varchar form.
inline int _charTextOffset(const ochar* pochar)
{
    return (pochar->usFlags & OCHAR_F_VARCHAR) != 0 ? 2 : 0;
}

inline unsigned char* _charText(const ochar* pochar)
{
    return reinterpret_cast<unsigned char*>(pochar->data.pcBuffer) + _charTextOffset(pochar);
}
