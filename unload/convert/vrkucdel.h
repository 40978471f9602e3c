// DELIMITED output: one line of text per row, one field per output column,
// fields separated by a one-byte separator, character-like values between
// one-byte string delimiters. This module holds the DELIMITED converter table,
// the two NULL routines and the decimal text that the converters share.
#pragma once

#include "oconvert.h"

#include <unicode/ucnv.h>

#include <cstdint>

struct orow;
struct vrkucoreData;

// The DELIMITED converter table (row images, then rows fetched through SQL),
// ended by an entry without function.
extern const oconvertTabLine aconvertTabLineDel[];

// The longest CLOB, BLOB or DBCLOB value written inline, in bytes.
constexpr int32_t VRKUCDEL_LOB_INLINE_MAX = 32700;

// Result of a converter that cut a value to its field: level 4, below the row
// converter's stop level so the record is still written.
constexpr int32_t VRKUCDEL_W_CUT = 0x109D01;
