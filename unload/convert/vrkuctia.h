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
struct vrkucoreRecordSpan;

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

// The same over the n whole records of aspan, one after the other from *ppc
// on, each with iOut bytes of room while pcRoomEnd leaves that much. It ends
// after the last (0), at a record without room (0), or at the first whose
// result is not 0 (that result, the record's end the output row's cursor);
// *piDone is the records written with result 0 before it, and *ppc their
// end. The rows hold the last record converted by a column's converter.
[[nodiscard]] uint32_t vrkuctiaRecordConvertSpans(const vrkuctiaRecord* prec, orow* prowIn, orow* prowOut,
                                                  const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut,
                                                  unsigned char** ppc, const unsigned char* pcRoomEnd,
                                                  int32_t* piDone) noexcept;

// How many of its columns the record writes inline.
int32_t vrkuctiaRecordInline(const vrkuctiaRecord* prec) noexcept;

void vrkuctiaRecordDestroy(vrkuctiaRecord* prec) noexcept;
