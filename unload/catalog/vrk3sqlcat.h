// Catalog queries through SQL and the SELECTs that DB2 runs: the catalog
// records of tablespaces, tables and columns and the partitions of a
// tablespace, read through the CLI connection, and the default value of a
// column from the catalog's text of it.
#pragma once

#include "db2cli.h"

#include <cstdint>
#include <string>

struct obf;
struct ochaine;
struct ochar;
struct SYSTABLESPACE;
struct SYSTABLES;
struct SYSCOLUMNS;
struct vrktask;

// Return-code words of the catalog queries (module 0x0116).
constexpr uint32_t SQLCAT_RC_NO_ROW = 0x01169001;      // no table of type 'T' (warning)
constexpr uint32_t SQLCAT_RC_UNSUPPORTED = 0x01169002; // column of an unsupported type (warning)
constexpr uint32_t SQLCAT_RC_NOT_TABLE = 0x01169003;   // the object is not a table (warning)
constexpr uint32_t SQLCAT_RC_PACKED_DESC = 0x0116A001; // reading PACKED_DESC failed
constexpr uint32_t SQLCAT_RC_ALLOC = 0x0116A002;       // statement allocation failed
constexpr uint32_t SQLCAT_RC_PREPARE = 0x0116A003;
constexpr uint32_t SQLCAT_RC_EXECUTE = 0x0116A004; // execute or fetch failed (VRKU020E)
constexpr uint32_t SQLCAT_RC_BIND = 0x0116A005;
constexpr uint32_t SQLCAT_RC_TBS_NULL = 0x0116A006;      // the table's TBSPACE is NULL
constexpr uint32_t SQLCAT_RC_MANY_ROWS = 0x0116A007;     // more than one object of that name
constexpr uint32_t SQLCAT_RC_TBS_NOT_FOUND = 0x0116A008; // VRKU019E
constexpr uint32_t SQLCAT_RC_TABLE_NOT_FOUND = 0x0116A009;
constexpr uint32_t SQLCAT_RC_NO_COLUMN = 0x0116A00A;       // VRKU353I
constexpr uint32_t SQLCAT_RC_PARTS_NOT_FOUND = 0x0116A00C; // VRKU019E
constexpr uint32_t SQLCAT_RC_PARTS_MEMORY = 0x0116A00D;
constexpr uint32_t SQLCAT_RC_TYPE_UNSUPPORTED = 0x0116A00B; // a described result column (VRKU184E)
constexpr uint32_t SQLCAT_RC_DAMAGED = 0x0116A00E;          // a catalog value no table can have (VRKU347E)

// Every loader runs one statement on the given connection (callers pass
// ghdbc), appends one zeroed record per row at the bottom of a chain (Obid
// and Flag left 0), and frees its statements before it returns. Text columns
// become strings in gccsidMixed, none for a NULL where the catalog allows
// one; counts that may be NULL hold -1 then. A name longer than a catalog
// name (128 bytes) is not found. A failing call prints DB2's diagnostics.

// Every user tablespace (DATATYPE 'A' or 'L', SYSCATSPACE left out). 0, or
// SQLCAT_RC_TBS_NOT_FOUND after VRKU019E when there is none.
[[nodiscard]] uint32_t sqlcatGetTablespaces(ochaine* pchaine, SQLHDBC hdbc);
// The tablespace of that name, whatever its kind; not found as above.
[[nodiscard]] uint32_t sqlcatGetTablespace(ochaine* pchaine, const ochar* pcharName, SQLHDBC hdbc);
// The tables of TYPE 'T' of the tablespace (by its OBID) into its
// TABLES_CHILD chain, which must exist; each record's owner is the
// tablespace. SQLCAT_RC_NO_ROW (warning) when it holds none.
[[nodiscard]] uint32_t sqlcatGetTables(SYSTABLESPACE* ptbs, SQLHDBC hdbc);
// The table creator.name with its COLUMNS_CHILD chain filled, or none with
// SQLCAT_RC_TABLE_NOT_FOUND (no message) or the failing step's code. A view
// or other object comes back all the same with SQLCAT_RC_NOT_TABLE.
SYSTABLES* sqlcatGetTable(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc, uint32_t* prc);
// For a table that is not there: the tables whose name is the same but for
// letter case, whatever their schema, as "CREATOR.NAME" texts joined by ", "
// into pcOut (at most ulOut bytes with the NUL, at most three names). False
// when there is none or the catalog could not be asked: it is a hint, so
// nothing is told then.
bool sqlcatTablesNamedAlike(const ochar* pcharName, SQLHDBC hdbc, char* pcOut, size_t ulOut);
// Gives the DB2 client services sqlcatGetTable, through which the partition
// map of a target table reads it. Start-up calls it once before any thread.
void sqlcatRegisterSlots();
// The columns of the table in COLNO order into its COLUMNS_CHILD chain, which
// must exist. A column of a database type that this program does not read
// ends the load with VRKU184E and SQLCAT_RC_UNSUPPORTED (the columns before it
// stay), and so does a DISTINCT one whose type SYSIBM.SYSDATATYPES does not
// describe; a type text that names no type, or a length that no column of its
// type can have, ends it with VRKU347E and SQLCAT_RC_DAMAGED; a described one keeps
// the type's id in DATATYPEID and its source type's in SOURCETYPEID, and the
// type's record goes into the data-type dictionary under that id.
// SQLCAT_RC_NO_COLUMN after VRKU353I when the table has none. With
// pstrUnread, SQLCAT_RC_UNSUPPORTED leaves there the column's name and type
// ("NAME", "TYPE" apart by a zero byte) for a caller that has no way to DB2.
[[nodiscard]] uint32_t sqlcatGetColumns(SYSTABLES* ptable, SQLHDBC hdbc, std::string* pstrUnread = nullptr);
// Gives a DISTINCT column (its TYPENAME and TYPESCHEMA set) its source type
// from the type's catalog row: the source type's SQL name ("DECIMAL",
// "CHARACTER" ...), the type's id, length and scale. The type's record goes
// into the data-type dictionary under its id (once per process) and the
// column keeps that id in DATATYPEID and the source's in SOURCETYPEID. 0;
// SQLCAT_RC_UNSUPPORTED, without a message, for a source that no column can
// have; SQLCAT_RC_ALLOC after VRK0666F.
[[nodiscard]] uint32_t sqlcatSetDistinctSource(SYSCOLUMNS* pcol, const ochar* pcharSourceType, int32_t iTypeId,
                                               int32_t iLength, int16_t sScale);
// Bit n set for each partition n of the tablespace's node group, sized to
// the largest + 1; none with a code (VRKU019E when the tablespace or its
// group is unknown). *prc is not cleared on entry.
obf* sqlcatGetTbsParts(const ochar* pcharTbs, SQLHDBC hdbc, uint32_t* prc);

// The tablespace (a new string, none while not found) and the TYPE of the
// object creator.name (' ' while not found). SQLCAT_RC_NO_ROW (warning) when
// there is none, SQLCAT_RC_TBS_NULL or SQLCAT_RC_MANY_ROWS.
[[nodiscard]] uint32_t sqlcatGetTSFromTB(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc,
                                         ochar** ppcharTbs, char* pcType);

// One VRKU306E per diagnostic record of the handle, only after SQL_ERROR.
void sqlcatGetDb2ErrorInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLSMALLINT sRc);

// The column's default value as DB2 stores a value of its type in a row, from
// the catalog's DEFAULT text (iTextLength bytes at pcText; -1 when the catalog
// has none). Without a text a nullable column (*pcNulls 'Y') has none and any
// other gets the type's implicit default; the text "NULL" gives none. sLength
// is the precision of a DECIMAL and counts characters of the graphic types.
// Character values take usCodepage, graphic ones usDbcsCodepage (0 making
// them bit data), the rest are binary. None also for a type without a default
// form and for a number that does not fit its type, and, with *pboNoMemory set,
// when memory ran out. The caller owns the result.
ochar* sqlcatGetDefaultValue(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage,
                             bool* pboNoMemory = nullptr);

// ---------------------------------------------------------------------------
// SELECT texts judged by DB2.

// Prepares the text on the global connection (connected to the database as
// the user first, db2utilConnect) with deferred preparation off, so that
// DB2 checks it at once, then frees the statement. 0, the connection's code,
// SQLCAT_RC_ALLOC, SQLCAT_RC_PACKED_DESC (the attribute was refused) or
// SQLCAT_RC_PREPARE; DB2's diagnostics are printed as VRKU306E lines.
[[nodiscard]] uint32_t sqlcatTestPrepare(const ochar* pcharDatabase, const ochar* pcharUser, const ochar* pcharPassword,
                                         const ochar* pcharText);

// How the descriptors of described result columns are made: the SELECT
// language, above this module, registers them (vrkcolCreateFromColDescription,
// vrkcolClone and vrkcolDestroy) before a description is asked for.
struct sqlcatColumnOps
{
    void* (*procCreate)(int32_t iIndex, const char* pzcName, int16_t sSqlType, uint32_t ulSize, int16_t sDigits,
                        uint32_t ulOctetLength, int32_t iNullable, uint16_t usCcsid, int32_t iUnnamed,
                        int32_t* piLobCount);
    void* (*procClone)(const void* pcol);
    void (*procDestroy)(void* pcol);
    // What the SQL path binds of a descriptor.
    void (*procGetForm)(const void* pcol, struct sqlcatColumnForm* pform);
    // Marks a described column that is a table column under its own name,
    // not an alias or an expression (optional).
    void (*procMarkTableColumn)(void* pcol);
};

// The form of a result column: internal type id (low byte), length (bytes;
// characters for the graphic types and DBCLOB), SubType (precision << 8 |
// scale for DECIMAL, the character form's length for dates and times), CCSID
// and result column number (from 1).
struct sqlcatColumnForm
{
    int32_t iType;
    int32_t iLength;
    uint32_t ulSubType;
    uint16_t usCcsid;
    int32_t iNumeroDb2;
};
// Registers the operations (a static table of the caller).
void sqlcatSetColumnOps(const sqlcatColumnOps* pops);
// The registered operations, or none.
const sqlcatColumnOps* sqlcatGetColumnOps();

// Prepares the text on the connection and appends one descriptor per result
// column to the table chain and a copy of it to the select chain, in result
// order; then adds NOMBRE_LOBS (the LOB columns) to the SELECT. Character
// columns take usDbCcsid, or the client's mixed CCSID from a server older than
// version 8 (which converts them). 0, SQLCAT_RC_ALLOC, SQLCAT_RC_PREPARE,
// SQLCAT_RC_PACKED_DESC for another failing call (VRKU306E lines), or
// SQLCAT_RC_TYPE_UNSUPPORTED after VRKU184E for a column without descriptor.
// The chains keep what was appended; the caller destroys them on failure.
[[nodiscard]] uint32_t sqlcatGetColDescription(vrktask* ptaskSelect, const ochar* pcharText, uint16_t usDbCcsid,
                                               SQLHDBC hdbc, ochaine* pchaineTable, ochaine* pchaineSelect);
