// Fixed-binary output for mainframe loaders: every output column becomes one
// field of the same width in every record, numbers big-endian or packed as
// stored, strings at their full declared width (varying ones behind a 2-byte
// length and filled with X'00'), dates and times as the text of their template.
// A field may carry a null indicator before or after its value.
#pragma once

#include "oconvert.h"

#include <cstdint>

struct orow;
struct vrkucoreData;

// The fixed-binary conversion table, ended by an entry without function. Two
// keys are entered twice on purpose (0x0807e007 and 0xd807e007): the later
// entry, the NoNull converter, is the one the registry keeps.
extern const oconvertTabLine aconvertTabLineTia[];

struct vrkuctiaRecord;

// The converter of whole DSNTIAUL records of row images, made once per unit
// over the unit's row converter and its descriptors: the usual field is
// written inline, any other by the column's own converter. *pprec is none when
// the record is not DSNTIAUL or no column gains by it (the row converter
// serves it then). 0, or OCONVERT_E_NO_MEMORY. Destroyed by the caller.
[[nodiscard]] uint32_t vrkuctiaRecordCreate(const oconvert* pconvert, vrkuctiaRecord** pprec) noexcept;

// Converts the record as oconvertConvert would over the same rows: the same
// bytes, the same result and the same cursors after it.
[[nodiscard]] uint32_t vrkuctiaRecordConvert(const vrkuctiaRecord* prec, orow* prowIn, orow* prowOut) noexcept;

// How many of its columns the record writes inline.
int32_t vrkuctiaRecordInline(const vrkuctiaRecord* prec) noexcept;

void vrkuctiaRecordDestroy(vrkuctiaRecord* prec) noexcept;
