// Private to the sources of the link and table-part unload module.
#pragma once

#include "oconvert.h"
#include "odecimal.h"
#include "otime.h"
#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "vrk3unload.h"

struct TBDESC;

// The ending procedure of every writer of a link: for a data file (a task) it
// names the file in the SELECT's OUTPUT_LIST when its format has LOAD
// statements (ASC, DSNTIAUL) and reports its rows (VRKU410I); for a separate
// header file (no task) it reports the header (VRKU381I). The parameter is
// this host's name.
void _vrkunloadEndingProc(const char* pzcFile, int64_t llRecords, void* pEndingParm, vrktask* ptask);

// A record or a value-compressed directory that does not hold together.
constexpr uint32_t VRKUNLOAD_RC_DAMAGED = 0x011DA006;

// Record header fields.
constexpr uint32_t VRKUNLOAD_REC_FORMAT = 4; // 1 standard, 2 value-compressed
constexpr uint32_t VRKUNLOAD_REC_FIXED = 6;  // fixed-part length, or column count when compressed
constexpr uint8_t VRKUNLOAD_FMT_STANDARD = 1;
constexpr uint8_t VRKUNLOAD_FMT_COMPRESSED = 2;

// The code for a converter that oconvertCreate could not make: memory, its
// own or the registry's, is the module's memory failure and reported as one;
// a missing function was named already (VRKI154E).
constexpr uint32_t _vrkunloadConverterRc(uint32_t ulCreate)
{
    return ulCreate == OCONVERT_E_NO_MEMORY || ulCreate == OCONVERT_E_NO_REGISTRY ? VRKUNLOAD_RC_MEMORY
                                                                                  : VRKUNLOAD_RC_CONVERTER;
}

// The code of a partition map or key record that could not be had: their
// memory code carries no message, and is the module's memory failure.
constexpr uint32_t _vrkunloadPartRc(uint32_t ulRc)
{
    return ulRc == DB2UTIL_RC_MEMORY ? VRKUNLOAD_RC_MEMORY : ulRc;
}

// Expressions, constants and defaults.
[[nodiscard]] uint32_t _vrkunloadCreateExpList(vrkunloadSelect* pselect);
int32_t _vrkunloadSizeExp(const VRKCOL* pcol);
[[nodiscard]] uint32_t _vrkunloadInitExp(vrkunload* punload);
[[nodiscard]] uint32_t _vrkunloadBuildColTable(vrkunloadSelect* pselect);
// A constant of the select list converted once into its output form: 0, a
// warning for a text cut to its field (the column is made all the same), or
// the failure.
[[nodiscard]] uint32_t _vrkunloadConvertCste(vrktask* ptaskEcs, orowColDef* pcoldefIn, orowColDef* pcoldefOut);
int _vrkunloadIsVariableColumn(const TBDESC* pdesc, int32_t i, uint16_t* pusSize, int* pboNullable);
const unsigned char* _vrkunloadGetDefault(const TBDESC* pdesc, int32_t i, uint16_t* pusLength, int* pboLong,
                                          int* pboGraphic, int* pboNullable);
[[nodiscard]] uint32_t _vrkunloadExpandDefaultValues(vrkunloadUnit* punit, const unsigned char* pcRecord,
                                                     int32_t* piLength, uint16_t* pusFixed);

// "table Q.N" of the table part into ac.
void _vrkunloadTableName(const vrkunload* punload, char* ac, size_t ulSize);

// Packed values of rows (DECIMAL, DATE, TIME, TIMESTAMP).
struct vrkucoreRecordSpan;
// The bytes of a value of the column that its check reads; 0 for a column of
// another type, or a precision that no DECIMAL has (the catalog's check
// names that descriptor).
uint8_t _vrkunloadPackedSize(const TBDESCCOL& col);
// Whether the bytes at p are a value of a packed type (descriptor code) as
// DB2 stores one.
inline bool _vrkunloadPackedSound(uint16_t usType, uint8_t ucPrecision, const uint8_t* p)
{
    return usType == VRKTS_COL_DECIMAL ? odecIsPacked(p, ucPrecision)
           : usType == VRKTS_COL_DATE  ? otimeIsPackedDate(p)
           : usType == VRKTS_COL_TIME  ? otimeIsPackedTime(p)
                                       : otimeIsPackedTimestamp(p);
}
// "X'<bytes>', which is no <type> value" for the column's packed bytes at p.
void _vrkunloadPackedText(const TBDESCCOL& col, const uint8_t* p, char* ac, size_t ulSize);
// Fills the NULL byte and the masks of a packed column (its other fields set)
// that the check of a whole record reads.
void _vrkunloadInitPackedMasks(vrkunload::PackedPlace* pplace);
// Whether every packed value of a fixed part (pcData, 8 bytes of header
// before it) that holds them all, up to iPackedEnd, is NULL or a value of its
// type, as _vrkunloadPackedSound judges; no branch on the NULL bytes, which
// rows set at random.
[[nodiscard]] bool _vrkunloadPackedAllSound(const vrkunload* punload, const uint8_t* pcData);
// The check of a record that holds every packed value, 16 bytes of it at a
// time, each chunk two windows of 8 bytes of its fixed part: every byte must
// lie in [aucMin, aucMin + aucRange] and its low nibble in [aucLowMin,
// aucLowMin + aucLowRange] (a byte without a rule has ranges 0xFF and 0x0F),
// a day at most the days of its month, and the bytes of a NULL value are not
// judged. It refuses some sound values (29 February, a year below 100,
// 24.00.00), which the check of each value then takes: the usual record is
// judged without a branch per value.
struct vrkunloadPackedPlan
{
    static constexpr int32_t iMaxChunks = 4;
    static constexpr int32_t iMaxValues = 32;
    struct Chunk
    {
        alignas(16) uint8_t aucMin[16];
        alignas(16) uint8_t aucRange[16];
        alignas(16) uint8_t aucLowMin[16];
        alignas(16) uint8_t aucLowRange[16];
    } achunk[iMaxChunks];
    // Of each window in the fixed part; down to -8, the record's header.
    int16_t asAt[2 * iMaxChunks];
    int32_t iNbWindow;
    int32_t iNbChunk;
    // Byte b of window w is bit 8 w + b of a word; ullBytes those of the
    // windows.
    uint64_t ullBytes;
    // The nullable values: their null byte and their bytes.
    struct Null
    {
        int16_t sNull;
        uint64_t ullBits;
    } anull[iMaxValues];
    int32_t iNbNull;
    // The dates (of DATE and TIMESTAMP values): their month byte, which the
    // day follows, and the day's bit.
    struct Day
    {
        int16_t sMonth;
        uint64_t ullBit;
    } aday[iMaxValues];
    int32_t iNbDay;
};
// Sets punload->pplanPacked for its packed columns (aPacked, iPackedEnd), or
// none where no plan holds them: 0, or the memory failure after its message.
[[nodiscard]] uint32_t _vrkunloadInitPackedPlan(vrkunload* punload);
// Whether every packed value of a fixed part (pcData, 8 bytes of header
// before it) that holds them all is NULL or a value of its type; false for
// the few sound values the plan does not take.
[[nodiscard]] bool _vrkunloadPackedPlanSound(const vrkunloadPackedPlan* pplan, const uint8_t* pcData);
// The first of the n whole records of aspan (in the standard layout, a fixed
// part of at least iPackedEnd bytes) whose packed values the plan refuses;
// n when it takes them all.
[[nodiscard]] int32_t _vrkunloadPackedPlanRun(const vrkunloadPackedPlan* pplan, const vrkucoreRecordSpan* aspan,
                                              int32_t n);

// Record processing.
[[nodiscard]] uint32_t _vrkunloadExpandRecord(const vrkts* pts, const unsigned char* pcRecord, unsigned char* pcTarget,
                                              int32_t iCapacity, int32_t* piLength);
int _vrkunloadUseRecord(vrkunloadSelect* pselect);
[[nodiscard]] uint32_t _vrkunloadUnloadRecord(vrkunloadUnit* punit, const unsigned char* pcRecord);
// The converter of a SELECT's rows: its record converter, else the row's.
vrkunloadConvertProc _vrkunloadConvertProcOf(const vrkunloadRecord* prec);
// The loop that takes a page's records at once for the unit, whose page
// gates are set: whole records are converted into the room and committed
// together; any other record, and one that finds no room (a unit's first
// page has no buffer yet), goes through _vrkunloadUnloadRecord. The same
// rows, bytes, messages and result as record by record.
vrkunloadPageProc _vrkunloadPageProcOf(const vrkunloadUnit* punit);

// Binding of the WHERE trees to the column entries, and of the partitioning
// keys to the first unit's input columns (run set-up).
[[nodiscard]] uint32_t _vrkunloadInitWhere(vrkunload* punload);
[[nodiscard]] uint32_t _vrkunloadInitTarget(vrkunload* punload);
// Marks the SELECTs whose whole records convert from the page.
void _vrkunloadInitFromPage(vrkunload* punload);
// The set-up of a run before its units are cloned: the page readers started,
// the table's descriptor, expressions, the first unit, WHERE and target.
[[nodiscard]] uint32_t _vrkunloadSetUp(vrkunload* punload);

// Units.
vrkunloadUnit* _vrkunloadCloneUnit(vrkunloadUnit* punitFirst, int32_t i, uint32_t* pulRc);
// Every record of one page through the unit, its slot count added to
// *pllSlots: 0 or the first record's failure. arow: the rows its check
// listed, if any (see vrkunloadPageProc).
[[nodiscard]] uint32_t _vrkunloadUnloadPage(vrkunloadUnit* punit, const uint8_t* pPage, int64_t* pllSlots,
                                            const vrktsPageRow* arow = nullptr, uint32_t ulRows = 0);
void* _vrkunloadUnloadUnit(void* pvUnit);
// The warning of each of the unit's columns whose conversion substituted
// characters; the worst code, or 0.
uint32_t _vrkunloadReportSubstituted(vrkunloadUnit* punit);

// True when the SELECT's output is appended to (its first OUTPUT item lacks
// REPLACE): its LOB files then keep an earlier run's beside this run's.
bool _vrkunloadOutputAppends(vrktask* ptaskSelect);

// The SQL path: the slot width of a result column in the fetched row, its
// value area (varying and LOB types) added to *piVarSize; with boLobFile a
// LOB's value area holds at least a LOB file reference and its length.
int32_t _vrkunloadSizeColDB2(const VRKCOL* pcol, int boLobFile, int32_t* piVarSize);
// Whether a source column has a slot in the fetched row: the pseudo columns
// of a format (the framing of an IXF record) are no result columns.
bool _vrkunloadIsFetched(const VRKCOL* pcol);

// The SQL path of the run step: rows of a SELECT that DB2 runs, fetched into
// the fetched-row layout. Every result column has a slot in the fixed part,
// in result order, packed; a varying or LOB column's value lies in the
// variable part after it. Slots end with the column's 4-byte indicator.

struct vrkaswGate;

// Return code of a fetch past the last row (severity 1).
constexpr uint32_t SQLCAT_RC_END = 0x01169001;
// A CLI call of the SQL path failed.
constexpr uint32_t SQLCAT_RC_CLI = 0x0116A001;
// The fetch failed because DB2 ended the connection (a FORCE, the network).
constexpr uint32_t SQLCAT_RC_LOST = 0x0116A010;
// A LOB value came shorter than the length DB2 gave for it.
constexpr uint32_t SQLCAT_RC_LOB_SHORT = 0x0116A011;
// A fetched value was longer than its bound room and came cut.
constexpr uint32_t SQLCAT_RC_TRUNCATED = 0x0116A012;

// One LOB column fetched as a locator, for its copy into a LOB file.
struct sqlcatLob
{
    uint32_t ulColumn;          // result column number
    int16_t sValueCType;        // target type of the pieces
    int16_t sLocatorCType;      // the locator's type
    unsigned char* pcValue;     // its value area: the locator, then the reference text
    unsigned char* pcIndicator; // its slot's indicator (host order until sqlcatToRowForm)
    int32_t iRoom;              // bytes of the value area
};

// The slot width of the column and, for a varying or LOB column, the room of
// its value area added to *piVarSize. LOB values to a LOB file take at least
// 1,024 bytes, room for the reference text and its length.
int32_t sqlcatSlotSize(const sqlcatColumnForm* pform, int boLobFile, int32_t* piVarSize);

// Connects (DBNAME, USERNAME and PASS of the SELECT, with inheritance) on
// handles of its own, prepares and executes SELECTSQL and binds every column
// of the SELECT chain into the row area pcRow of iFixed + variable bytes;
// with LOBFILE the LOB columns are bound as locators and fill alob in order.
// 0, the connect's word (db2utilConnect) or the failing step's word
// (SQLCAT_RC_ALLOC, SQLCAT_RC_PREPARE, SQLCAT_RC_CLI) after DB2's
// diagnostics and VRKU347E naming the table of the SELECT; the handles made stay with the
// caller, who frees them on every path (sqlcatCloseStmt, db2utilDisconnect).
[[nodiscard]] uint32_t sqlcatExecSelectDB2(vrktask* ptaskSelect, int32_t iFixed, sqlcatLob* alob, SQLHENV* phenv,
                                           SQLHDBC* phdbc, SQLHSTMT* phstmt, unsigned char* pcRow);
// Fetches the row after the llFetched ones into pcRow: 0, SQLCAT_RC_END, or
// SQLCAT_RC_LOST, SQLCAT_RC_CLI or SQLCAT_RC_TRUNCATED (a value longer than
// its room) after DB2's diagnostics and VRKU347E naming the table.
[[nodiscard]] uint32_t sqlcatFetchData(vrktask* ptaskSelect, int64_t llFetched, SQLHSTMT hstmt,
                                       const unsigned char* pcRow);
// Copies the LOB values of row llRow, just fetched, into the LOB writer
// through the gate, in pieces of at most iPieceSize characters through
// pcPiece (2 * iPieceSize + 1 bytes), and leaves in each value area the
// reference text, then the byte length (big-endian); a NULL value gives
// "dummy.0.-1/" with boLls, else stays NULL. 0, the writer's word, or the
// failing step's word (SQLCAT_RC_LOB_SHORT for a value DB2 gave short) after
// VRKU347E naming the table of the SELECT.
[[nodiscard]] uint32_t sqlcatExtractInfileLOB(vrktask* ptaskSelect, int64_t llRow, SQLHDBC hdbc, sqlcatLob* alob,
                                              int32_t iCount, vrkaswGate* pgate, char* pcPiece, int32_t iPieceSize,
                                              int32_t boLls);
// Brings the row just fetched to the forms DB2 keeps in its rows: numbers and
// indicators big-endian, so that fetched and decoded rows share converters.
void sqlcatToRowForm(vrktask* ptaskSelect, unsigned char* pcRow);
void sqlcatCloseStmt(SQLHSTMT hstmt);

// The columns of the first SELECT's table (from the catalog) against the
// descriptor of the table's page 0: 0, with each column's default and the
// blank of each CHAR and GRAPHIC column set for the record expansion; or
// VRKU480E and the damage named with table and column (VRKUNLOAD_RC_STRUCTURE
// in the damaged-input class), or VRKUNLOAD_RC_MEMORY.
[[nodiscard]] uint32_t _vrkunloadCheckStructure(vrkunload* punload, vrktask* ptask);

// Sets up the first unit (also for the SQL path): converters, buffers,
// evaluator context. 0 or a word of the module.
[[nodiscard]] uint32_t _vrkunloadInitUnit(vrkunload* punload);
void _vrkunloadDestroyUnit(vrkunloadUnit* punit);

// Converts the unit's input row into its output row, through the SELECT's
// record converter prec when it has one: 0 when the row is to be written,
// a cut value's warning kept in the unit's ulConvertRc; else the conversion's
// error, and the row is not written.
[[nodiscard]] uint32_t _vrkunloadConvert(vrkunloadUnit* punit, oconvert* pconvert, const vrkunloadRecord* prec);

// Makes the unit's DELIMITED and ASC record converters over its row converters and
// descriptors, once they are final. 0 or VRKUNLOAD_RC_MEMORY.
[[nodiscard]] uint32_t _vrkunloadInitRecords(vrkunloadUnit* punit);

// "table Q.N" of the SELECT task (or of the task it belongs to) into ac, or
// "table" without its names: names are sized texts, not C strings, and
// reports of failures allocate nothing.
void _vrkunloadTaskTable(vrktask* ptask, char* ac, size_t ulSize);

// A row whose value could not be converted (its converter said so with the
// code page): VRKU347E naming the table, the column and the row's page and
// slot (or that DB2 fetched it), with ulRc, the conversion's code.
[[nodiscard]] uint32_t _vrkunloadUnconverted(const vrkunloadUnit* punit, oconvert* pconvert, uint32_t ulRc,
                                             bool boFetched);

// Writes the output record of the converter through the gate; the answer is
// merged into *pulRc (a limit only over a word of severity 0).
void _vrkunloadWriteInGate(vrkaswGate* pgate, oconvert* pconvert, uint32_t* pulRc);
