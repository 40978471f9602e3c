// Private to the sources of the link and table-part unload module.
#pragma once

#include "vrk3unload.h"

struct TBDESC;

// The ending procedure of every writer of a link: for a data file (a task) it
// names the file in the SELECT's OUTPUT_LIST when its format has LOAD
// statements (ASC, DSNTIAUL) and reports its rows (VRKU410I); for a separate
// header file (no task) it reports the header (VRKU381I). The parameter is
// this host's name.
void _vrkunloadEndingProc(const char* pzcFile, int64_t llRecords, void* pEndingParm, vrktask* ptask);

// A record or a value-compressed directory that does not hold together.
constexpr int32_t VRKUNLOAD_RC_DAMAGED = 0x011DA006;

// Record header fields.
constexpr uint32_t VRKUNLOAD_REC_FORMAT = 4; // 1 standard, 2 value-compressed
constexpr uint32_t VRKUNLOAD_REC_FIXED = 6;  // fixed-part length, or column count when compressed
constexpr uint8_t VRKUNLOAD_FMT_STANDARD = 1;
constexpr uint8_t VRKUNLOAD_FMT_COMPRESSED = 2;

// Expressions, constants and defaults.
[[nodiscard]] int32_t _vrkunloadCreateExpList(vrkunloadSelect* pselect);
int32_t _vrkunloadSizeExp(const VRKCOL* pcol);
[[nodiscard]] int32_t _vrkunloadInitExp(vrkunload* punload);
[[nodiscard]] int32_t _vrkunloadBuildColTable(vrkunloadSelect* pselect);
[[nodiscard]] int32_t _vrkunloadConvertCste(vrktask* ptaskEcs, orowColDef* pcoldefIn, orowColDef* pcoldefOut);
int _vrkunloadIsVariableColumn(const TBDESC* pdesc, int32_t i, uint16_t* pusSize, int* pboNullable);
const unsigned char* _vrkunloadGetDefault(const TBDESC* pdesc, int32_t i, uint16_t* pusLength, int* pboLong,
                                          int* pboGraphic, int* pboNullable);
[[nodiscard]] int32_t _vrkunloadExpandDefaultValues(vrkunloadUnit* punit, const unsigned char* pcRecord,
                                                    int32_t* piLength, uint16_t* pusFixed);

// Record processing.
[[nodiscard]] int32_t _vrkunloadExpandRecord(const vrkts* pts, const unsigned char* pcRecord, unsigned char* pcTarget,
                                             int32_t iCapacity, int32_t* piLength);
int _vrkunloadUseRecord(vrkunloadSelect* pselect);
[[nodiscard]] int32_t _vrkunloadUnloadRecord(vrkunloadUnit* punit, const unsigned char* pcRecord);

// Binding of the WHERE trees to the column entries, and of the partitioning
// keys to the first unit's input columns (run set-up).
[[nodiscard]] int32_t _vrkunloadInitWhere(vrkunload* punload);
[[nodiscard]] int32_t _vrkunloadInitTarget(vrkunload* punload);
// The set-up of a run before its units are cloned: the page readers started,
// the table's descriptor, expressions, the first unit, WHERE and target.
[[nodiscard]] uint32_t _vrkunloadSetUp(vrkunload* punload);

// Units.
vrkunloadUnit* _vrkunloadCloneUnit(vrkunloadUnit* punitFirst, int32_t i, int32_t* piRc);
void* _vrkunloadUnloadUnit(void* pvUnit);
// The warning of each of the unit's columns whose conversion substituted
// characters; the worst code, or 0.
int32_t _vrkunloadReportSubstituted(vrkunloadUnit* punit);

// The SQL path: the slot width of a result column in the fetched row, its
// value area (varying and LOB types) added to *piVarSize; with boLobFile a
// LOB's value area holds at least a LOB file reference and its length.
int32_t _vrkunloadSizeColDB2(const VRKCOL* pcol, int boLobFile, int32_t* piVarSize);
// Whether a source column has a slot in the fetched row: the pseudo columns
// of a format (the framing of an IXF record) are no result columns.
bool _vrkunloadIsFetched(const VRKCOL* pcol);
