// ASC output: fixed-position fields, one record per row, each output column a
// field of fixed width at the same place in every record. This module holds the
// ASC conversion table and the null test and null indicator
// that every ASC converter shares (those of dates, times and LOBs too).
#pragma once

#include "oconvert.h"

#include <cstdint>

struct orow;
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

// How many of its columns the record writes inline.
int32_t vrkucascRecordInline(const vrkucascRecord* prec) noexcept;

void vrkucascRecordDestroy(vrkucascRecord* prec) noexcept;
