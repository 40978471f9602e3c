// Links from a SELECT to the writers that receive its records, and the unload
// of one table part. A link ties one SELECT over a set of partitions to its
// writers: all partitions into one writer (aggregate), one writer per
// partition (separate), or one writer per partition of a TARGET table, each
// row going to the writer its partitioning key selects (repartition). Links
// are built in the main process; their writers are created and destroyed by
// the one process that runs the writer threads.
#pragma once

#include "orow.h"
#include "vrkts.h"

#include <cstddef>
#include <cstdint>

struct obf;
struct olist;
struct ochar;
struct vrktask;
struct vrkasw;
struct vrkaswGate;
struct vrktsLobSink;
struct db2utilPartMap;
struct vrkunloadPackedPlan;

// Link types.
constexpr int32_t VRKUNLOAD_T_AGGREGATE = 1;
constexpr int32_t VRKUNLOAD_T_SEPARATE = 2;
constexpr int32_t VRKUNLOAD_T_REPART = 3;

// Return-code word of the module for a failed allocation (after VRKU430E).
constexpr uint32_t VRKUNLOAD_RC_MEMORY = 0x011DA002;

// Partition numbers of a TARGET table: 0 to 999.
constexpr uint32_t VRKUNLOAD_TARGET_BITS = 1000;

struct vrkunloadLink
{
    int32_t iType;
    vrktask* ptaskSelect;
    obf* pbfPart;     // its own copy of the partition set it was made over
    int32_t iMaxTask; // table parts that may write into one writer at once, at least 1
    olist* plistFile; // output base names (owned strings)
    olist* plistDir;  // directories of the output items (owned strings), or none
    int32_t iNbAsw;
    vrkasw** apasw;           // none until the writers are created
    int32_t* aiPartition;     // partition each writer serves; -1 for the aggregate writer
    int32_t* aiAswOfPart;     // separate: writer index by partition number
    int32_t* aiNbGate;        // producer counts (see vrkunloadCreateLink)
    int32_t iNbPartMap;       // repartition: range of target partition numbers
    db2utilPartMap* pPartMap; // repartition: the TARGET table's partition map
};

// A link of the type over a copy of the partition set, its arrays sized and
// filled for the type and no writer yet; it takes both lists over. Producer
// counts: aggregate, one entry, min(MAXTASK, partitions); separate, one entry
// per partition number, 1 for the link's partitions; repartition, one per
// writer, min(MAXTASK, partitions). A MAXTASK below 1 counts as 1. None with
// *pulRc set (VRKUNLOAD_RC_MEMORY after VRKU430E, or the partition map's word).
vrkunloadLink* vrkunloadCreateLink(int32_t iType, vrktask* ptaskSelect, obf* pbfPart, int32_t iMaxTask,
                                   olist* plistFile, olist* plistDir, uint32_t* pulRc);

// Creates and starts the link's writers from the SELECT's output options,
// shared (System V memory, for producers in forked processes) or not, with
// each writer's gates its producers times the consumer threads of one table
// part. 0 or the first failure's word; writers made before it stay in apasw.
[[nodiscard]] uint32_t vrkunloadInitLink(vrkunloadLink* plink, int32_t boShared, int32_t iNbThread, ochar* pcharHost);

// Tells the writers of an error first when asked, then destroys them in index
// order; the most severe word of their destruction. 0 without writers.
[[nodiscard]] uint32_t vrkunloadStopLink(vrkunloadLink* plink, int32_t boError);

// Frees the link and what it owns, not its writers (stopping destroys them).
// None accepted.
void vrkunloadDestroyLink(vrkunloadLink* plink);

// ---------------------------------------------------------------------------
// The unload of one table part: one table of a group of SELECTs on one
// partition. Its units take pages from the tablespace access object, decode
// every record into their own input row and hand it to each SELECT: sampling,
// expressions, WHERE, long values, conversion and the SELECT's gates. Units
// share only what is read-only during the run, the sampling counters (atomic)
// and the ended marks.

struct oconvert;
struct vrkucascRecord;
struct vrkucdelRecord;
struct vrkucixfRecord;
struct vrkuctiaRecord;
struct orow;
struct vrkeval;
struct vrkevalColumn;
struct vrkaswGate;
struct vrkts;
struct vrkdat;
struct VRKNODE;
struct VRKCOL;
struct db2utilPartKey;

// Object flags.
constexpr uint32_t VRKUNLOAD_F_OWN_UNIT = 0x20; // the first unit belongs to the object

// Select flags (the creator of an entry passes NATIVE or DB2).
constexpr uint32_t VRKUNLOAD_S_NATIVE = 0x1;   // records are read from pages
constexpr uint32_t VRKUNLOAD_S_DB2 = 0x2;      // rows are fetched through DB2
constexpr uint32_t VRKUNLOAD_S_LOB = 0x4;      // reads a BLOB, CLOB or DBCLOB column
constexpr uint32_t VRKUNLOAD_S_LONG = 0x8;     // reads a LONG VARCHAR or LONG VARGRAPHIC column
constexpr uint32_t VRKUNLOAD_S_LOBFILE = 0x10; // LOB values go to LOB files

// Return-code words of the table-part unload (severity 2 unless said).
constexpr uint32_t VRKUNLOAD_RC_CONVERTER = 0x011DA001;    // a converter cannot be made
constexpr uint32_t VRKUNLOAD_RC_TARGET_KEY = 0x011DA003;   // a TARGET KEYS column is not selected
constexpr uint32_t VRKUNLOAD_RC_THREAD = 0x011DA004;       // a consumer thread cannot start
constexpr uint32_t VRKUNLOAD_RC_STRUCTURE = 0x011DA005;    // descriptor and catalog disagree (VRKU480E)
constexpr uint32_t VRKUNLOAD_RC_UNKNOWN_TYPE = 0x011DC001; // a column code the completion does not know (severity 4)
constexpr uint32_t VRKUNLOAD_RC_ROWS_DROPPED = 0x011DA006; // rows refused by an evaluation error: data lost (VRKU491E)

// Sizes of the long-value descriptors in a record.
constexpr uint32_t VRKUNLOAD_LF_DESC = 20;
constexpr uint32_t VRKUNLOAD_LOB_DESC = 60;

struct vrkunload;
struct vrkunloadUnit;

// The cache line: what one consumer thread writes for every row sits on lines
// that no other thread reads, or every row of the others would miss.
constexpr size_t VRKUNLOAD_LINE = 64;

// One SELECT of the table part. The object owns what the entry points to,
// except the link and the link's writers. The units read it for every row;
// the words they write stand on a line of their own at the end.
struct vrkunloadSelect
{
    vrkunload* punload;
    vrkunloadLink* punloadLink; // its ptaskSelect is the SELECT task
    VRKNODE* pnodeWhere;        // clone of the WHERE tree; none without WHERE or on the SQL path
    int32_t iNbExp;             // select-list expressions
    VRKCOL** apcolExp;          // clones of the expression columns, select-list order
    int32_t* aiExpOffset;       // offset of each result from the record area
    int32_t iMaxDepth;          // deepest tree of the WHERE and the expressions
    int32_t iNbKey;             // TARGET KEYS columns; 0 otherwise
    orowColDef* acoldefKey;     // iNbKey input definitions of the key columns, key order
    db2utilPartKey** appartKey; // repartition: one partitioning key per unit (they keep per-row state)
    int32_t boEnded;            // the SELECT's writers reached their row or size limit (atomic; set once)
    int32_t boSample;           // SKIP or INTERVAL sampling is on
    int32_t iSkip;
    int32_t iInterval;
    int32_t iNbGate;          // gates of one unit into the link's writers
    vrkaswGate*** aapaswGate; // per unit (iNumber): iNbGate gates
    int32_t iDb2FixedSize;    // SQL path: fixed and variable parts of the fetched row
    int32_t iDb2VarSize;
    vrkasw* paswLob;            // LOB writer; none without LOBFILE
    vrkaswGate** apaswGateLob;  // per unit: its gate into paswLob
    int32_t iNbColTable;        // table columns (length of apcolTable)
    vrkevalColumn** apcolTable; // column entries by DB2 column number, for the evaluator; made on first need
    uint32_t ulFlags;           // VRKUNLOAD_S_ flags
    int32_t boFromPage;         // a record that holds every column converts where it lies (no WHERE, expression,
                                // long value or partitioning key reads the row area)
    alignas(VRKUNLOAD_LINE) int64_t llSample; // sampling counters, one atomic word: records seen << 32 | last taken
    int64_t llRefused;                        // rows an evaluation error kept from the SELECT's files (atomic)
    int32_t iRefusedExp;                      // the first refused row's failing expression (from 1); 0 for the WHERE
    uint32_t ulRefusedRc;                     // its reason code
    uint32_t ulRefusedPage;                   // its object page and slot
    uint16_t usRefusedSlot;
};

struct vrkunloadRecord;

// How a SELECT's rows are converted, chosen once per unit: its record
// converter, or the row converter.
typedef uint32_t (*vrkunloadConvertProc)(const vrkunloadRecord* prec, oconvert* pconvert);

// A SELECT's record converter of its format: at most one is set.
struct vrkunloadRecord
{
    vrkucdelRecord* pdel;
    vrkucascRecord* pasc;
    vrkuctiaRecord* ptia;
    vrkucixfRecord* pixf;
    vrkunloadConvertProc procConvert;
};

// Every record of a page's slots through the unit: 0 or the first record's
// failure. arow, where the page's check listed them, holds its ulRows row
// records in slot order (else none).
typedef uint32_t (*vrkunloadPageProc)(vrkunloadUnit* punit, const vrktsSlots* pslots, int16_t sSlots,
                                      const vrktsPageRow* arow, uint32_t ulRows);

// One SELECT's gate while a page's records go through in one loop: the room
// taken in its buffer and the records built there, not yet committed.
struct vrkunloadPageGate
{
    vrkaswGate* pgate;
    oconvert* pconvert;
    const vrkunloadRecord* prec; // has a record converter
    unsigned char* pcStart;      // the room's start
    unsigned char* pc;           // where the next record goes
    unsigned char* pcEnd;        // the room's end
    uint32_t ulRecords;          // records built from pcStart to pc
};

// One consumer of pages, with everything that turning records into output
// records needs, so that units never share conversion state; on cache lines
// of its own, as are the buffers it writes.
struct alignas(VRKUNLOAD_LINE) vrkunloadUnit
{
    vrkunload* punload;
    uintptr_t thread;   // consumer thread; 0 when the unit runs in the caller's thread
    int32_t iNumber;    // 0 for the first unit; selects the unit's gates
    uint32_t iRc;       // return-code word of the unit's run
    uint32_t iRcShared; // the same without its refused rows (vrkunload's iRcShared)
    int32_t iInSize;
    int32_t iOutSize;
    int32_t iMaxDepth;
    unsigned char* pcIn;    // input row: 8-byte header, record area, expression area
    unsigned char* pcOut;   // output record
    unsigned char* pcKeep;  // the completed record before its long values were fetched
    oconvert** apconvert;   // one per SELECT
    vrkaswGate*** apapGate; // per SELECT: this unit's gates, copied at set-up so that no row reads the SELECT's
    vrkeval* peval;         // none when no SELECT has a WHERE or an expression
    int32_t iNbMatch;       // records of the page that matched a WHERE (dump-dat)
    uint16_t usSlot;        // slot of the record in hand
    uint32_t ulPage;        // object page of the record in hand
    int32_t boDropped;      // an evaluation error dropped a row (its warning was issued)
    unsigned char* pcWork;  // work buffer that every conversion descriptor of the unit shares
    int32_t iWorkSize;      // its bytes: the longest column's need, a multiple of 4
    uint32_t ulConvertRc;   // the worst warning of a conversion whose row was written (a cut value)

    // Per SELECT, how its rows are converted; none on the SQL path.
    vrkunloadRecord* arecord;
    // Per SELECT, its gate in the page loop, and the loop; none where a
    // page's records must go through one at a time.
    vrkunloadPageGate* apagegate;
    vrkunloadPageProc procPage;
    int64_t llAtOnce; // records the loop built in place, traced at the unit's end
    // The links of the pages it took, and whether it took pages to the end.
    vrktsPageLinks links;
    int32_t boScanned;
};

struct vrkunload
{
    vrkts* pts;         // none until the access object is made; none on the SQL path
    int32_t iPartition; // -1 on the SQL path
    int32_t iNbThread;  // units, at least 1
    vrkunloadUnit* punitFirst;
    int32_t iNbSelect;
    vrkunloadSelect* aunloadSelect;
    uint32_t ulFlags;
    int32_t iExpSize;            // expression area: the largest SELECT's results
    const ochar** apcharDefault; // catalog default of each table column, by column number (not owned)
    // The table columns whose fixed part places a value behind it (varying,
    // long-field and LOB codes), their place and null byte copied from the
    // descriptor so that the check of every record reads one short array.
    struct VaryingPlace
    {
        int16_t sOffset;     // of the place (offset and length) in the fixed part
        int16_t sNullOffset; // of the null byte, -1 when not nullable
    } * aVarying;
    int32_t iNbVarying;
    // The table columns of packed types (DECIMAL, DATE, TIME, TIMESTAMP),
    // whose every value a record holds is checked before anything reads it:
    // the converters print or copy any nibble.
    struct PackedPlace
    {
        int16_t sOffset;     // of the value in the fixed part
        int16_t sNullOffset; // of the null byte, -1 when not nullable
        uint16_t usType;     // descriptor type code
        uint8_t ucPrecision; // DECIMAL only
        uint8_t ucSize;      // bytes of the value
        int16_t sColumn;     // column number, for the message
        // For a record that holds every packed value: the byte that tells a
        // NULL (the value's first, with no bit, when not nullable), and the
        // 8-byte words that end at the value's end and 8 bytes before it, as
        // memory holds them: bit 3 of each nibble that must be 0 to 9, of
        // each sign nibble (A to F), and each nibble that must be 0 (the pad
        // of an even precision).
        int16_t sNullRead;
        uint8_t ucNullBits;
        uint64_t aullDigit[2], aullSign[2], aullZero[2];
    } * aPacked;
    int32_t iNbPacked;
    int32_t iPackedEnd; // of the fixed part that holds every packed value and its null byte
    // The check of a record that holds every packed value by chunks of 16
    // bytes, or none when the values need more chunks than it has or the
    // record is shorter than one: each value's words are checked then.
    vrkunloadPackedPlan* pplanPacked;
    // vrkunloadUnload's word without the rows that a SELECT's evaluation
    // refused: those fail that SELECT's writers alone, so the other SELECTs'
    // files are judged on what concerns them all.
    uint32_t iRcShared;
};

// The unload object of a table part: its first unit and iNbSelect empty
// per-SELECT entries; at least one consumer thread (asserted). None with *pulRc
// set (VRKUNLOAD_RC_MEMORY after VRKU430E).
vrkunload* vrkunloadCreate(int32_t iPartition, int32_t iNbThread, int32_t iNbSelect, uint32_t ulFlags, uint32_t* pulRc);

// Fills entry i for the link's SELECT: WHERE and expressions (native), the
// partitioning key, sampling, the gates of every unit, the LOB writer. 0 or
// the first failing step's word (VRKUNLOAD_RC_MEMORY after VRKU430E).
[[nodiscard]] uint32_t vrkunloadInitSelect(vrkunload* punload, int32_t i, vrkunloadLink* plink, uint32_t ulFlags);

// The access object over the table part's containers, or over a backup image
// (the table and its long objects named by the SELECT of entry 0). The
// call's word.
[[nodiscard]] uint32_t vrkunloadInitTsFromDat(vrkunload* punload, vrkdat* pdat);
// The creator is the one the backup handle carries.
[[nodiscard]] uint32_t vrkunloadInitTsFromBackup(vrkunload* punload, void* pBackup, vrktsBackupCreateProc procCreate);

// Runs the table part to its end: page readers, descriptor, expressions, unit
// set-up, then the units (in the caller's thread when there is one), their
// wait, and the release of the access object. The most severe word of the
// set-up, the units and the release; the end of the pages and full outputs
// are no error. The page readers are stopped and joined and the access object
// released on every path. A SELECT whose rows were refused has VRKU491E, its
// writers told of the error as the rows were refused; iRcShared keeps the rest.
[[nodiscard]] uint32_t vrkunloadUnload(vrkunload* punload);

// The SQL path: fetches the rows of the SELECT of every entry through the DB2
// client, on a connection of its own, into the first unit's input row, and
// writes them through the entry's gates. 0 or the most severe word that
// counts (the end of the rows is none).
[[nodiscard]] uint32_t vrkunloadUnloadDB2(vrkunload* punload);

// Hands the first unit to the caller, who destroys it.
vrkunloadUnit* vrkunloadGiveUnit(vrkunload* punload);

// Releases the object, the first unit while it owns it, and closes every gate;
// none accepted. Returns 0, or the highest code of the gates' closing and of
// the LOB writer's end: a LOB file that fails as it ends leaves references to
// a file that is not whole.
[[nodiscard]] uint32_t vrkunloadDestroy(vrkunload* punload);

// Fills *psink so that the LOB values storage reads go into the gate of a
// LOB-file writer; the gate stays the caller's.
void vrkunloadGateLobSink(vrkaswGate* pgate, vrktsLobSink* psink);
