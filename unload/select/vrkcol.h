// Column descriptors: one record for a table column from the catalog, a select
// item with its expression, an ORDER BY key, or a result column that DB2
// describes. Descriptors are chain items (ochaine) and own their name,
// expression tree and default value.
#pragma once

#include <cstdint>
#include <cstdio>

struct VRKNODE;
struct ochaine;
struct ochar;
struct SYSCOLUMNS;

// Flags (usFlags). The class bits 0x00F0 are those of ocharGetFlagCcsid.
constexpr uint16_t COL_ORDER_ASC = 0x0100;
constexpr uint16_t COL_ORDER_DESC = 0x0200;
constexpr uint16_t COL_NULL = 0x0400;
constexpr uint16_t COL_CSTE = 0x0800;
constexpr uint16_t COL_VAR = 0x1000;
constexpr uint16_t COL_OPRT = 0x2000;
constexpr uint16_t COL_SBCS = 0x0010;
constexpr uint16_t COL_NAMED = 0x4000; // the name was generated
constexpr uint16_t COL_TABLE = 0x8000; // a described result column that is a table column of that name
constexpr uint16_t COL_DBCS = 0x0020;
constexpr uint16_t COL_VBCS = 0x0040;
constexpr uint16_t COL_FBD = 0x0080;
constexpr uint16_t COL_CLASS_MASK = 0x00F0;

// Return-code word: a reference that no descriptor of the chain resolves.
constexpr uint32_t COL_RC_NOT_FOUND = 0x0108A001;

struct VRKCOL
{
    VRKCOL* next; // chain links, the chain's
    VRKCOL* prev;
    ochar* pcharName;         // none for an unnamed item
    int32_t iNumero;          // position in the select list from 1; 0 for a table column
    int32_t iNumeroDb2;       // COLNO (from 0) of a table column; position of a described result column
    VRKNODE* pnodeExpression; // a table or result column: a column reference over a copy of itself
    uint32_t ulType;          // internal data-type id
    uint32_t ulSubType;       // declared length; precision << 8 | scale for DECIMAL
    int32_t iLength;          // length of the value in the row
    uint16_t usFlags;
    uint16_t usCcsid;
    // A described column whose pages hold another code page than the one DB2
    // sends it in: that code page, which sizes its output fields as the
    // native unload does; 0 for every other column.
    uint16_t usCcsidStored;
    ochar* pcharDefault; // the default value as DB2 stores it
    // The default as SQL text, for formats that describe it (IXF); none where
    // only the stored form is known, as for every catalog column today.
    ochar* pcharDefaultText;
};

// ---------------------------------------------------------------------------
// Construction. Results are the caller's; none when memory runs out.

// Takes the name and the expression over. Without a name, a column-reference
// expression lends a copy of its descriptor's name.
VRKCOL* vrkcolCreate(ochar* pcharName, int32_t iNumero, VRKNODE* pnodeExpression, uint16_t usFlags);

// The descriptor of a table column from its catalog record (which must exist).
// None also for a DISTINCT column, whose source type the catalog does not give,
// and for a DECIMAL whose precision and scale are no packed form.
VRKCOL* vrkcolCreateFromSyscolumn(SYSCOLUMNS* psysColumn, bool* pboNoMemory = nullptr);

// The descriptor of a result column as the DB2 client describes it (iIndex from
// 0). iUnnamed 0: pzcName is the name; 1: a generated name. BLOB, CLOB and DBCLOB
// add one to *piLobCount. None for an SQL type without an internal id, a DECIMAL
// whose size and digits are no packed form, an octet length above 2^31 - 1, or a
// graphic column whose double-byte CCSID is not of the double-byte class.
VRKCOL* vrkcolCreateFromColDescription(int32_t iIndex, const char* pzcName, int16_t sSqlType, uint32_t ulSize,
                                       int16_t sDigits, uint32_t ulOctetLength, int32_t iNullable, uint16_t usCcsid,
                                       int32_t iUnnamed, int32_t* piLobCount);

VRKCOL* vrkcolClone(const VRKCOL* pcol);

// ---------------------------------------------------------------------------
// Use.

void vrkcolSetNumero(VRKCOL* pcol, int32_t iNumero);

// Resolves a reference against a chain of descriptors: by name (trailing blanks
// do not count) when both have one, else by position; the first match gives the
// reference its type, lengths, CCSID, DB2 number, flags (or-ed) and, when it has
// none, a name and a default value. 0, or COL_RC_NOT_FOUND with the reference unchanged.
[[nodiscard]] uint32_t vrkcolCheckVariable(VRKCOL* pcolVar, ochaine* pchaine);

// Names an item: a column reference takes its column's name; any other item
// "COL" and its position on at least three digits (COL005, COL1234), with
// COL_NAMED. A name the item had is released. 0, or OCHAR_RC_NO_MEMORY.
[[nodiscard]] uint32_t vrkcolBuildDefaultName(VRKCOL* pcol);

// Pictures: to a file, or as raw text under a trace word; nothing without one.
void vrkcolPrint(const VRKCOL* pcol, FILE* pfile);
void vrkcolPrintServices(const VRKCOL* pcol, const char* pzcChannel);
// The same as a chain's item print procedure: the target is the FILE* or the trace word.
void vrkcolChainePrintServices(ochaine* pchaine, void* pitem, void* pTarget, int iSize);

// ---------------------------------------------------------------------------
// Release.

// Releases the name, the expression tree, the default value and the record.
void vrkcolDestroy(VRKCOL* pcol);
// The destroy procedure of descriptor chains.
void vrkcolDestroyChaineItem(ochaine* pchaine, void* pitem);

// Gives the task model the release, copy and print of column descriptors held
// in atoms, and the DB2 client services what output partitioning reads of a
// descriptor. Start-up calls it once before any thread.
void vrkcolRegisterSlots();
