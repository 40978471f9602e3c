// Catalog queries through SQL and the SELECTs that DB2 runs: the catalog
// records of tablespaces, tables and columns and the partitions of a
// tablespace, read through the CLI connection, and the default value of a
// column from the catalog's text of it.
#pragma once

#include "db2cli.h"

#include <cstdint>

struct obf;
struct ochaine;
struct ochar;
struct SYSTABLESPACE;
struct SYSTABLES;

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

// Every loader runs one statement on the given connection (callers pass
// ghdbc), appends one zeroed record per row at the bottom of a chain (Obid
// and Flag left 0), and frees its statements before it returns. Text columns
// become strings in gccsidMixed, none for a NULL where the catalog allows
// one; counts that may be NULL hold -1 then. A name longer than a catalog
// name (128 bytes) is not found. A failing call prints DB2's diagnostics.

// Every user tablespace (DATATYPE 'A' or 'L', SYSCATSPACE left out). 0, or
// SQLCAT_RC_TBS_NOT_FOUND after VRKU019E when there is none.
uint32_t sqlcatGetTablespaces(ochaine* pchaine, SQLHDBC hdbc);
// The tablespace of that name, whatever its kind; not found as above.
uint32_t sqlcatGetTablespace(ochaine* pchaine, const ochar* pcharName, SQLHDBC hdbc);
// The tables of TYPE 'T' of the tablespace (by its OBID) into its
// TABLES_CHILD chain, which must exist; each record's owner is the
// tablespace. SQLCAT_RC_NO_ROW (warning) when it holds none.
uint32_t sqlcatGetTables(SYSTABLESPACE* ptbs, SQLHDBC hdbc);
// The table creator.name with its COLUMNS_CHILD chain filled, or none with
// SQLCAT_RC_TABLE_NOT_FOUND (no message) or the failing step's code. A view
// or other object comes back all the same with SQLCAT_RC_NOT_TABLE.
SYSTABLES* sqlcatGetTable(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc, uint32_t* prc);
// The columns of the table in COLNO order into its COLUMNS_CHILD chain, which
// must exist. A column whose type has no id ends the load with VRKU184E and
// SQLCAT_RC_UNSUPPORTED (the columns before it stay), and so does a DISTINCT
// one whose type SYSIBM.SYSDATATYPES does not describe; a described one keeps
// the type's id in DATATYPEID and its source type's in SOURCETYPEID, and the
// type's record goes into the data-type dictionary under that id.
// SQLCAT_RC_NO_COLUMN after VRKU353I when the table has none.
uint32_t sqlcatGetColumns(SYSTABLES* ptable, SQLHDBC hdbc);
// Bit n set for each partition n of the tablespace's node group, sized to
// the largest + 1; none with a code (VRKU019E when the tablespace or its
// group is unknown). *prc is not cleared on entry.
obf* sqlcatGetTbsParts(const ochar* pcharTbs, SQLHDBC hdbc, uint32_t* prc);

// The tablespace (a new string, none while not found) and the TYPE of the
// object creator.name (' ' while not found). SQLCAT_RC_NO_ROW (warning) when
// there is none, SQLCAT_RC_TBS_NULL or SQLCAT_RC_MANY_ROWS.
uint32_t sqlcatGetTSFromTB(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc, ochar** ppcharTbs,
                           char* pcType);

// One VRKU306E per diagnostic record of the handle, only after SQL_ERROR.
void _sqlcatGetDb2ErrorInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLSMALLINT sRc);

// The column's default value as DB2 stores a value of its type in a row, from
// the catalog's DEFAULT text (iTextLength bytes at pcText; -1 when the catalog
// has none). Without a text a nullable column (*pcNulls 'Y') has none and any
// other gets the type's implicit default; the text "NULL" gives none. sLength
// is the precision of a DECIMAL and counts characters of the graphic types.
// Character values take usCodepage, graphic ones usDbcsCodepage (0 making
// them bit data), the rest are binary. None also for a type without a default
// form and for a number that does not fit its type. The caller owns the result.
ochar* sqlcatGetDefaultValue(int32_t iTypeId, int32_t iTextLength, const char* pcNulls, const char* pcText,
                             int16_t sLength, int16_t sScale, uint16_t usCodepage, uint16_t usDbcsCodepage);
