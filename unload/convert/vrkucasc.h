// ASC output: fixed-position fields, one record per row, each output column a
// field of fixed width at the same place in every record. This module holds the
// ASC conversion table and the null test and null indicator
// that every ASC converter shares (those of dates, times and LOBs too).
#pragma once

#include "oconvert.h"

#include <cstdint>

struct orow;
struct vrkucoreRecordSpan;
struct vrkucoreData;
struct vrkucascRecord;

// The ASC conversion table, ended by an entry without function.
extern const oconvertTabLine aconvertTabLineAsc[];

// The converter of whole ASC records of row images, made once per unit over
// the unit's row converter and its descriptors: the usual field is written
// inline, any other by the column's own converter. *prec is none when the
// record is not ASC or no column gains by it (the row converter serves it
// then). 0, or OCONVERT_E_NO_MEMORY. Destroyed by the caller.
[[nodiscard]] uint32_t vrkucascRecordCreate(const oconvert* pconvert, vrkucascRecord** pprec) noexcept;

// Converts the record as oconvertConvert would over the same rows: the same
// bytes, the same result and the same cursors after it.
[[nodiscard]] uint32_t vrkucascRecordConvert(const vrkucascRecord* prec, orow* prowIn, orow* prowOut) noexcept;

// The same over the n whole records of aspan, one after the other from *ppc
// on, each with iOut bytes of room while pcRoomEnd leaves that much. It ends
// after the last (0), at a record without room (0), or at the first whose
// result is not 0 (that result, the record's end the output row's cursor);
// *piDone is the records written with result 0 before it, and *ppc their
// end. The rows hold the last record converted by a column's converter.
[[nodiscard]] uint32_t vrkucascRecordConvertSpans(const vrkucascRecord* prec, orow* prowIn, orow* prowOut,
                                                  const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut,
                                                  unsigned char** ppc, const unsigned char* pcRoomEnd,
                                                  int32_t* piDone) noexcept;

// How many of its columns the record writes inline.
int32_t vrkucascRecordInline(const vrkucascRecord* prec) noexcept;

void vrkucascRecordDestroy(vrkucascRecord* prec) noexcept;
