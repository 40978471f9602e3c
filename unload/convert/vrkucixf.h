// PC/IXF output: the heading records of a SELECT (H, T and one C record per
// output column), the pseudo columns that cut each output row into D records,
// the IXF conversion table and the null indicator its converters share. IXF
// fields carry the source bytes unconverted; numbers are little-endian.
#pragma once

#include "oconvert.h"

#include <cstdint>

struct ochar;
struct orow;
struct vrkucoreData;
struct vrkucoreRecordSpan;
struct vrkucixfRecord;
struct vrktask;

// A SELECT whose header numbers do not fit their fields (severity 2): a name,
// a default value, a column count, a D-record number, a position or a record
// length wider than the format's field. Reported with VRKU445E or VRKU320E.
constexpr uint32_t VRKUCIXF_RC_TOO_WIDE = 0x0105A0C1;
// Memory ran out while the header text or a pseudo column was made.
constexpr uint32_t VRKUCIXF_RC_NO_MEMORY = 0x0105A0C2;

// The IXF conversion table, ended by an entry without function.
extern const oconvertTabLine aconvertTabLineIxf[];

// Builds the heading records of an IXF SELECT from its output-column sub-tasks
// (in their final order; their output codes carry what IXFTRUNC, LOBFILE and
// LLS decided) and its TBNAME, TBQUALIFIER and CCSID options, and adds them to
// the task as the text atom HEADER_IXF. Every
// number is checked against its field first: 0, or VRKUCIXF_RC_TOO_WIDE (after
// a message; nothing added) or VRKUCIXF_RC_NO_MEMORY (after VRK0666F).
[[nodiscard]] uint32_t vrkucixfWriteHeader(vrktask* ptaskSelect);

// The closing A record of a file whose heading records are pcharHeader (as
// vrkucixfWriteHeader makes them): the product and release of the H record,
// "E" and the H record's date and time, as DB2's own exports end. None when
// the header holds no H record, or when memory ran out (*pboNoMemory set).
ochar* vrkucixfTrailer(const ochar* pcharHeader, bool* pboNoMemory) noexcept;

// Inserts the D-record header and end pseudo columns, each with its conversion
// descriptor, into the SELECT's output columns; the cut follows the same rule
// as the C records. 0, or VRKUCIXF_RC_NO_MEMORY after VRK0666F (the chain is then left with
// what was inserted; the SELECT fails).
[[nodiscard]] uint32_t vrkucixfAddVirtualCol(vrktask* ptaskSelect);

// Whether the output column ends its D record: LONG and inline LOB fields,
// location specifiers and varying strings written with their actual length.
bool vrkucixfEndsRecord(uint32_t ulSourceType, uint32_t ulOutputType);

// The converter of whole IXF records of row images, made once per unit over
// the unit's row converter and its descriptors: the usual field and each D
// record's start and end are written inline, any other field by the column's
// own converter. *prec is none when the record is not IXF or no column gains
// by it (the row converter serves it then). 0, or OCONVERT_E_NO_MEMORY.
// Destroyed by the caller.
[[nodiscard]] uint32_t vrkucixfRecordCreate(const oconvert* pconvert, vrkucixfRecord** pprec) noexcept;

// Converts the record as oconvertConvert would over the same rows: the same
// bytes, the same result and the same cursors after it.
[[nodiscard]] uint32_t vrkucixfRecordConvert(const vrkucixfRecord* prec, orow* prowIn, orow* prowOut) noexcept;

// The same over the n whole records of aspan, as vrkucascRecordConvertSpans
// takes them.
[[nodiscard]] uint32_t vrkucixfRecordConvertSpans(const vrkucixfRecord* prec, orow* prowIn, orow* prowOut,
                                                  const vrkucoreRecordSpan* aspan, int32_t n, int32_t iOut,
                                                  unsigned char** ppc, const unsigned char* pcRoomEnd,
                                                  int32_t* piDone) noexcept;

// How many of its columns the record writes inline.
int32_t vrkucixfRecordInline(const vrkucixfRecord* prec) noexcept;

void vrkucixfRecordDestroy(vrkucixfRecord* prec) noexcept;
