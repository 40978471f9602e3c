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
struct vrkucdelRecord;

// The DELIMITED converter table (row images, then rows fetched through SQL),
// ended by an entry without function.
extern const oconvertTabLine aconvertTabLineDel[];

// The longest CLOB, BLOB or DBCLOB value written inline, in bytes.
constexpr int32_t VRKUCDEL_LOB_INLINE_MAX = 32700;

// Result of a converter that cut a value to its field: level 4, below the row
// converter's stop level so the record is still written.
constexpr int32_t VRKUCDEL_W_CUT = 0x109D01;

// The converter of whole DELIMITED records of row images, made once per unit
// over the unit's row converter and its descriptors: the usual field is
// written inline, any other by the column's own converter. *pprec is none when
// the record is not DELIMITED or no column gains by it (the row converter
// serves it then). 0, or OCONVERT_E_NO_MEMORY. Destroyed by the caller.
[[nodiscard]] uint32_t vrkucdelRecordCreate(const oconvert* pconvert, vrkucdelRecord** pprec) noexcept;

// Converts the record as oconvertConvert would over the same rows: the same
// bytes, the same result and the same cursors after it.
[[nodiscard]] uint32_t vrkucdelRecordConvert(const vrkucdelRecord* prec, orow* prowIn, orow* prowOut) noexcept;

// How many of its columns the record writes inline.
int32_t vrkucdelRecordInline(const vrkucdelRecord* prec) noexcept;

void vrkucdelRecordDestroy(vrkucdelRecord* prec) noexcept;
