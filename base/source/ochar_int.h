// Routines shared by the sources of the string module and by nothing else: every
// change of a length, a buffer size or the class bits goes through them.
#pragma once

#include "ochar.h"

#include "oassert.h"

#include <cstdint>

// Sets the length in characters and, in varchar form, rewrites the prefix (the
// characters with OCHAR_F_REAL_LENGTH, else iSizeUsed, so set iSizeUsed first).
void _charSetLen(ochar* pochar, int iLen);

// Makes room for lRequest bytes of text. Keeps prefix, text and ownership; a string
// without a buffer gets an owned one, also for 0 (the zero byte needs room). A buffer
// that belongs to the caller is never reallocated: the text moves to an owned copy.
// Returns 0, or 0x10001 with the string unchanged.
[[nodiscard]] int _charSetBufferSize(ochar* pochar, int64_t lRequest);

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

// A text of the string with a buffer; none has no text to read.
inline const unsigned char* _charTextOrNull(const ochar* pochar)
{
    return pochar->data.pcBuffer == nullptr ? nullptr : _charText(pochar);
}

// Strings whose characters are one byte each: SBCS, mixed and bit data.
inline bool _charIsSingleByte(const ochar* pochar)
{
    return ocharIsSBCS(pochar) || ocharIsVBCS(pochar) || ocharIsFBD(pochar) || (pochar->usFlags & OCHAR_F_FBD) != 0;
}

// An invariant stated by its text alone ("Unknown xBCS"); like OASSERT it reports
// and aborts, and compiles to nothing in the libZALNet build, where the caller's
// return code carries the failure.
#ifdef ZAL_LIBZALNET
#define OCHAR_ASSERT_TEXT(text) ((void)0)
#else
#define OCHAR_ASSERT_TEXT(text) oassertFail(text, __FILE__, __LINE__)
#endif
