// Subsystem load/ — LOAD statement generator, two dialects. Uses config,
// convert, db2, select, task.
//
// LOAD statement generator: checks the LOADFILE requests of a run before any
// data is read, and once a SELECT's output files are complete writes the LOAD
// utility statements that load them back, in the fixed-position dialect
// (FORMAT DSNTIAUL) or the non-delimited ASCII dialect (FORMAT ASC). Runs in one
// thread of a process; the open LOAD files are kept per process by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct obf;
struct ochar;
struct vrktask;

// Return-code words (module 0x010B).
constexpr uint32_t VRKRLOAD_RC_WARNING = 0x010B9000;     // the lowest warning of the module
constexpr uint32_t VRKRLOAD_RC_CONSTANT = 0x010B9001;    // a constant column: edit the statement
constexpr uint32_t VRKRLOAD_RC_EXPRESSION = 0x010B9002;  // an expression or unknown column
constexpr uint32_t VRKRLOAD_RC_CCSID = 0x010B9003;       // a column CCSID differs from the load CCSID
constexpr uint32_t VRKRLOAD_RC_OPEN = 0x010BA001;        // the LOAD file cannot be created
constexpr uint32_t VRKRLOAD_RC_WRITE = 0x010BA002;       // the LOAD file cannot be written
constexpr uint32_t VRKRLOAD_RC_CONVERSION = 0x010BA003;  // a conversion no LOAD statement states
constexpr uint32_t VRKRLOAD_RC_FORMAT = 0x010BA004;      // LOADFILE with an output format without LOAD
constexpr uint32_t VRKRLOAD_RC_DATE_FORMAT = 0x010BA005; // a date or time format letter out of range
constexpr uint32_t VRKRLOAD_RC_MEMORY = 0x010BA006;
constexpr uint32_t VRKRLOAD_RC_FIELD_LONG = 0x010B9004; // a field wider than a LOAD statement can state
constexpr uint32_t VRKRLOAD_RC_LOAD_FORM = 0x010B9005;  // a date or time form a LOAD statement misreads

// The bits of a SELECT's LOAD word (VRKRLOAD_F_*) are in vrktask.h, where
// the control step that sets them reads them too.

// ECSOPT bit of a record pseudo column (the record end), which no statement describes.
constexpr int32_t VRKRLOAD_ECSOPT_PSEUDO = 0x1;

// Statement text is cut into card lines of this many columns.
constexpr int VRKRLOAD_CARD_COLUMNS = 72;
// Widest field a LOAD statement can state, and the inline DBCLOB limit in characters.
constexpr int VRKRLOAD_FIELD_MAX = 32700;
constexpr int VRKRLOAD_DBCLOB_MAX = 16350;
// Host names of the node table compare over this many bytes.
constexpr size_t VRKRLOAD_HOST_COMPARE = 100;

// ---------------------------------------------------------------------------
// Public operations (the run step's).

// Checks every SELECT of every UNLOAD of the GLOBAL task that carries LOADFILE:
// its format, and the columns of those valid for generation. The highest code
// of all checks, 0 when every request is sound; the unloads run only
// on 0.
[[nodiscard]] uint32_t vrkrloadControlTaskGlobal(vrktask* ptaskGlobal);

// Writes the SELECT's statements into its LOAD file when one of its outputs is
// on this host; call after the SELECT's writers stopped. 0 when nothing was to
// be written, else the highest code of the generation (a warning included).
[[nodiscard]] uint32_t vrkrloadProcessSelect(vrktask* ptaskSelect);

// Closes every LOAD file of this process and forgets them. 0, or
// VRKRLOAD_RC_WRITE after VRKU347E when a file could not be closed cleanly.
[[nodiscard]] uint32_t vrkrloadcloseFic();

// ---------------------------------------------------------------------------
// The generation context and the steps shared by the module's sources.

// Working record of one column of the fixed-position column block.
struct vrkrloadColumn
{
    vrktask* ptaskColumn;  // the output-column sub-task being described
    ochar* pcharName;      // the name as written in the statement
    ochar* pcharType;      // the field type
    ochar* pcharNullValue; // what marks a NULL in the record, as NULLIF states it
    int16_t sTypeForm;     // VRKRLOAD_FORM_*
    uint32_t ulFlags;      // VRKRLOAD_COL_F_*
    int32_t iNullIndPos;   // 1-based positions in the record
    int32_t iValuePos;
    int32_t iNextPos;   // after the last column: the record length + 1
    int32_t iPackedLen; // bytes of a DECIMAL PACKED value, else 0
};

// How a field type is followed.
constexpr int16_t VRKRLOAD_FORM_NONE = 0;   // nothing; the line goes on
constexpr int16_t VRKRLOAD_FORM_END = 1;    // the line ends
constexpr int16_t VRKRLOAD_FORM_LENGTH = 2; // "( length )"
constexpr int16_t VRKRLOAD_FORM_SCALE = 3;  // "( length, scale )"

constexpr uint32_t VRKRLOAD_COL_F_CONVERTED = 0x100; // the NULL text is written in hexadecimal

constexpr uint32_t VRKRLOAD_F_HEADER_DONE = 0x2; // the LOAD DATA header of a partitioned statement
constexpr uint32_t VRKRLOAD_F_TEXT_LOST = 0x4;   // memory cut a text of the statement (told once)

struct vrkrloadContext
{
    FILE* pfileLoad; // the LOAD file's stream (the dictionary's), or none
    vrkrloadColumn column;
    ochar* pcharFileName; // the LOAD file name, later scratch text
    uint32_t iRc;
    obf* pbfPart; // the SELECT's partition set for a partitioned statement, or none
    int32_t iCurrentPart;
    uint32_t ulFlags; // VRKRLOAD_F_HEADER_DONE
    int32_t iMixedSite;
    uint16_t usLoadCcsid;
    uint16_t usSbcsCcsid;  // the CCSID of every text the context makes
    int32_t iRecordLength; // of the last column block written, 0 before one
};
