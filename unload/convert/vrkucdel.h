// DELIMITED output: one line of text per row, one field per output column,
// fields separated by a one-byte separator, character-like values between
// one-byte string delimiters. This module holds the DELIMITED converter table,
// the two NULL routines and the decimal text that the converters share.
#pragma once

#include "oconvert.h"

#include <unicode/ucnv.h>

#include <cstdint>

struct orow;
struct vrkucoreRecordSpan;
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

// The same over the n whole records of aspan, one after the other from *ppc
// on, each with iOut bytes of room while pcRoomEnd leaves that much. It ends
// after the last (0), at a record without room (0), or at the first whose
// result is not 0 (that result, the record's end the output row's cursor);
// *piDone is the records written with result 0 before it, and *ppc their
// end. The rows hold the last record converted by a column's converter.
[[nodiscard]] uint32_t vrkucdelRecordConvertSpans(const vrkucdelRecord* prec, orow* prowIn, orow* prowOut,
                                                  const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut,
                                                  unsigned char** ppc, const unsigned char* pcRoomEnd,
                                                  int32_t* piDone) noexcept;

// How many of its columns the record writes inline.
int32_t vrkucdelRecordInline(const vrkucdelRecord* prec) noexcept;

void vrkucdelRecordDestroy(vrkucdelRecord* prec) noexcept;
