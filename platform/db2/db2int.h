// Private records of the stand-in DB2 client: handles with their diagnostic
// records, the connection over its SQLite database, statements with their
// bindings and cursors, the call log and fault injection, and the database
// locator that walks instance home, directories and database path.
#pragma once

#include "db2api.h"
#include "db2cli.h"

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// ---- Diagnostics ---------------------------------------------------------------

// One diagnostic record of a handle. Texts end with a line end, as the callers
// cut the last character when they print them.
struct db2Diag
{
    char acState[6];
    SQLINTEGER iNative;
    std::string strText;
};

// Message text of an SQLCODE with its tokens (separated by 0xFF, as in
// sqlerrmc); the SQLSTATE goes into acState (5 characters and a NUL).
std::string db2SqlcodeText(int32_t iSqlcode, std::string_view svTokens, char acState[6]);

// Fills an SQLCA: zero for success, else code, tokens and state.
void db2SetSqlca(struct sqlca* pSqlca, int32_t iSqlcode, std::string_view svTokens = {});

// ---- Call log and fault injection ----------------------------------------------------

// A fault armed for a call: the call fails with an SQLCODE (bRaw false) or
// returns a raw CLI value (bRaw true) without diagnostics.
struct db2Fault
{
    bool bRaw;
    int32_t iValue;
};

// Counts the call (and its qualified form "NAME.QUALIFIER", when given) and
// says whether a fault of ZALDB2_FAULTS is armed for this occurrence.
bool db2FaultCheck(const char* pzcCall, const char* pzcQualifier, db2Fault* pfault);

// Appends one line to the call log named by ZALDB2_CALLLOG (nothing when it is
// not set): "<pid> <text>\n", written with one write so that processes that
// share the file never interleave their lines.
void db2LogCall(const char* pzcFormat, ...) __attribute__((format(printf, 1, 2)));
bool db2LogEnabled();

// Whether ZALDB2_FAULTS or ZALDB2_CALLLOG is set: read from the environment
// when boRead, else as the last read found it.
bool db2HooksArmed(bool boRead);

// ---- Handles ---------------------------------------------------------------------

struct db2Obj
{
    SQLSMALLINT sType = 0;
    SQLHANDLE hSelf = 0;
    SQLHANDLE hParent = 0;
    std::vector<db2Diag> vDiags;
};

struct db2Env : db2Obj
{
    bool boOutputNts = true;
};

// A LOB value served through a locator; the bytes are the value in the form
// the column's C type asks for (DBCLOB: two bytes per character).
struct db2Lob
{
    std::string strBytes;
    SQLSMALLINT sLocatorCType;
    SQLHSTMT hOwner;
};

// Where a database lies: found through the instance's directories.
struct db2Location
{
    std::string strInstance;
    std::string strInstHome;
    std::string strAlias;  // as catalogued, upper case
    std::string strDbName; // database name behind the alias
    std::string strPath;   // database path (drive)
    std::string strSubdir; // SQLnnnnn
    int iNode = 0;
    std::string strSqlite; // the SQLite file
};

// DB2 description of one result column.
struct db2ColDesc
{
    std::string strName;
    std::string strBaseName;      // the table column it reads, empty for an expression
    std::string strBaseTableName; // the table of that column, without its schema
    bool boUnnamed = false;
    int iTypeId = 0; // internal type ids: 1 SMALLINT ... 18 DBCLOB
    bool boForBitData = false;
    SQLSMALLINT sSqlType = 0;
    SQLUINTEGER ulColSize = 0;
    SQLSMALLINT sScale = 0;
    SQLINTEGER iOctetLength = 0;
    bool boNullable = true;
    uint16_t usCodePage = 0; // code page of the stored bytes, 0 for binary data
    std::string strTypeName;
};

// What the database is at a compile: a commit of another connection moves
// the data version, a write of this connection its change count, a new
// table or column the schema version. A compile holds for its stamp only.
struct db2DbStamp
{
    int64_t lDataVersion = -1;
    int64_t lSchemaVersion = -1;
    int64_t lChanges = -1;
    bool operator==(const db2DbStamp&) const = default;
};

// A compiled statement that no handle uses, kept by its connection for
// another prepare of the same text: translation, SQLite's program and the
// description of its columns.
struct db2Compiled
{
    std::string strText; // as the caller wrote it
    std::string strSqlite;
    std::vector<bool> vNullable;
    std::vector<db2ColDesc> vDesc;
    sqlite3_stmt* pstmt = nullptr;
    db2DbStamp stamp;
};

// A column as SYSIBM.SYSCOLUMNS gives it; a text that is NULL there is
// marked so.
struct db2CatColumn
{
    std::string strType, strNulls, strTypeSchema, strTypeName;
    bool boType = false, boNulls = false, boTypeSchema = false, boTypeName = false; // not NULL
    int iLength = 0, iScale = 0, iCodePage = 0, iDbcsCodePage = 0, iLongLength = 0;
};

// The catalog's columns of the tables that a connection's compiles named:
// a statement names the same columns in its translation and its
// description, and the catalog reads of a run name the same tables, so a
// table's rows are read once and kept while the database is as it was.
struct db2CatColumns
{
    db2DbStamp stamp; // of the rows kept; unset: kept for one compile only
    // By schema and name (blanks after them cut, as the catalog compares),
    // then by column name.
    std::map<std::string, std::map<std::string, db2CatColumn>> mapTables;
    sqlite3_stmt* pstRead = nullptr;  // reads one table's rows
    sqlite3_stmt* pstTable = nullptr; // finds a table by its name
};

struct db2Conn : db2Obj
{
    SQLINTEGER iConnectNode = -1; // -1: not set, the default partition applies
    bool boConnected = false;
    sqlite3* pdb = nullptr;
    pid_t pidOwner = 0; // the process that opened pdb: a forked child must not use it
    db2Location loc;
    std::string strAuthId; // upper case
    uint16_t usDbCodePage = 1208;
    uint16_t usDbGraphicCodePage = 1200; // the database's graphic code page
    uint16_t usAppCodePage = 1208;       // of the statement texts the application sends
    std::map<SQLINTEGER, db2Lob> mapLobs;
    SQLINTEGER iNextLocator = 1;
    std::vector<db2Compiled> vCompiled; // least recently used first
    sqlite3_stmt* pstStamp = nullptr;   // reads the database's data version
    sqlite3_stmt* pstSchema = nullptr;  // reads its schema version
    db2CatColumns catColumns;
};

struct db2ParamBind
{
    bool boBound = false;
    SQLSMALLINT sCType = 0;
    SQLSMALLINT sSqlType = 0;
    SQLPOINTER pValue = nullptr;
    SQLINTEGER iValueMax = 0;
    SQLINTEGER* piLength = nullptr;
};

struct db2ColBind
{
    bool boBound = false;
    SQLSMALLINT sCType = 0;
    SQLPOINTER pValue = nullptr;
    SQLINTEGER iValueMax = 0;
    SQLINTEGER* piIndicator = nullptr;
};

struct db2Stmt : db2Obj
{
    bool boDeferredPrepare = true;
    std::string strText;         // as the caller wrote it
    std::string strSqlite;       // translated
    std::vector<bool> vNullable; // of the select list's items, by the translator
    sqlite3_stmt* pstmt = nullptr;
    db2DbStamp stamp;        // of the compile; unset: not to be kept
    bool boPrepared = false; // text accepted
    bool boCompiled = false; // handed to SQLite
    bool boExecuted = false;
    bool boAtEnd = false;
    bool boRowPending = false; // the execute stepped onto the first row
    bool boOutputNts = true;   // of the environment, taken at execute
    std::vector<db2ParamBind> vParams;
    std::vector<db2ColBind> vCols;
    std::vector<db2ColDesc> vDesc;
    std::string strWork;    // conversion buffer, kept for reuse between rows
    std::string strAppText; // a text value in the application's code page
    // FREE LOCATOR: no query; the execute frees these locators.
    bool boFreeLocator = false;
    std::vector<SQLINTEGER> vFreeLocators;
};

// Looks a handle up by type; none when it does not exist or has another type.
db2Obj* db2HandleGet(SQLSMALLINT sType, SQLHANDLE h);
db2Env* db2EnvGet(SQLHENV h);
db2Conn* db2ConnGet(SQLHDBC h);
db2Stmt* db2StmtGet(SQLHSTMT h);

// Diagnostics of the handle's current call.
void db2DiagClear(db2Obj* pobj);
// A record for an SQLCODE; returns SQL_ERROR for a negative code, else
// SQL_SUCCESS_WITH_INFO.
SQLRETURN db2DiagSqlcode(db2Obj* pobj, int32_t iSqlcode, std::string_view svTokens = {});
// A record of the client itself with its SQLSTATE; returns SQL_ERROR, or
// SQL_SUCCESS_WITH_INFO for a state of class 01.
SQLRETURN db2DiagState(db2Obj* pobj, const char* pzcState, const char* pzcFormat, ...)
    __attribute__((format(printf, 3, 4)));
// Text of the first diagnostic record for the call log: " [SQLCODE n]" or
// " [SQLSTATE s]", empty when there is none.
std::string db2DiagSummary(const db2Obj* pobj);

// Frame of every CLI call on an existing handle: checks the handle (none:
// SQL_INVALID_HANDLE), clears its diagnostics, applies an armed fault, runs the
// body and writes the call log line with the detail the body gives. A fault
// with a negative SQLCODE or a raw value other than SQL_SUCCESS_WITH_INFO
// replaces the call; a warning (positive SQLCODE or raw 1) lets it run and
// turns its SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
template <class Body>
SQLRETURN db2Run(const char* pzcCall, const char* pzcQualifier, db2Obj* pobj, SQLHANDLE h, Body body)
{
    if (!pobj) {
        db2LogCall("%s(%d) = %d", pzcCall, (int)h, SQL_INVALID_HANDLE);
        return SQL_INVALID_HANDLE;
    }
    db2DiagClear(pobj);
    db2Fault fault{};
    bool boWarn = false;
    // A fetch comes once per row: it takes the environment as the
    // statement's earlier calls read it.
    bool boHooks = db2HooksArmed(std::strcmp(pzcCall, "SQLFetch") != 0);
    if (boHooks && db2FaultCheck(pzcCall, pzcQualifier, &fault)) {
        SQLRETURN rcFault = SQL_SUCCESS;
        if (fault.bRaw && fault.iValue != SQL_SUCCESS_WITH_INFO)
            rcFault = (SQLRETURN)fault.iValue;
        else if (!fault.bRaw && fault.iValue < 0)
            rcFault = db2DiagSqlcode(pobj, fault.iValue);
        else
            boWarn = true;
        if (!boWarn) {
            db2LogCall("%s(%d) = %d%s (injected)", pzcCall, (int)h, rcFault, db2DiagSummary(pobj).c_str());
            return rcFault;
        }
    }
    std::string strDetail;
    SQLRETURN rc = SQL_SUCCESS;
    try {
        rc = body(strDetail);
    } catch (const std::bad_alloc&) {
        // A C interface: memory that runs out inside is SQL0930N for the
        // caller, never an exception through its frames.
        rc = db2DiagSqlcode(pobj, -930);
    }
    if (boWarn && rc == SQL_SUCCESS) {
        if (!fault.bRaw)
            db2DiagSqlcode(pobj, fault.iValue);
        rc = SQL_SUCCESS_WITH_INFO;
    }
    if (boHooks && db2LogEnabled())
        db2LogCall("%s(%d%s%s) = %d%s", pzcCall, (int)h, strDetail.empty() ? "" : ", ", strDetail.c_str(), rc,
                   db2DiagSummary(pobj).c_str());
    return rc;
}

// The connection that the administrative calls of this thread act on.
db2Conn* db2CurrentConn();
void db2SetCurrentConn(db2Conn* pconn);

// Frees every statement of a connection (at disconnect).
void db2FreeChildren(SQLHANDLE hParent);

// Frees the locators that a statement produced.
void db2ConnDropLobs(db2Conn* pconn, SQLHSTMT hstmt);

// ---- Compiled statements kept by a connection ----------------------------------

// The database's stamp, read in the caller's read transaction; false when it
// cannot be read (then nothing is kept).
bool db2CacheStamp(db2Conn* pconn, db2DbStamp* pstamp);

// Gives the statement the compiled form of its text kept for this stamp and
// takes it from the cache, so that no other handle shares it; false when
// none is kept.
bool db2CacheTake(db2Conn* pconn, db2Stmt* pstmt, const db2DbStamp& stamp);

// Takes the statement's compiled form back, reset and unbound, when it
// compiled whole; finalizes it otherwise. The statement holds none after.
void db2CacheGive(db2Conn* pconn, db2Stmt* pstmt);

// Finalizes what the connection keeps (at disconnect).
void db2CacheDrop(db2Conn* pconn);

// Starts a compile on the catalog rows kept: those of another stamp, or of a
// compile without one, are dropped.
void db2CatBegin(db2Conn* pconn, bool boStamped, const db2DbStamp& stamp);

// The catalog's column of a table, read in the caller's read transaction;
// nullptr when the catalog has none or cannot be read.
const db2CatColumn* db2CatFind(sqlite3* pdb, db2CatColumns* pcat, std::string_view svSchema, std::string_view svTable,
                               std::string_view svColumn);

// For the tests: how many compiled statements a connection keeps, -1 when
// the handle is no connection.
extern "C" int db2KeptStatements(SQLHDBC hdbc);

// ---- Locating databases ---------------------------------------------------------------

// Instance name and home: DB2INSTANCE, then ZALDB2_INSTHOME or the home of the
// user of that name. 0 or an SQLCODE.
[[nodiscard]] int32_t db2InstanceHome(std::string* pstrInstance, std::string* pstrHome);

// Default partition of the instance: DB2NODE, else the lowest partition of
// db2nodes.cfg, else 0.
int db2DefaultNode(const std::string& strHome);

// Whether the instance lists the partition (any partition when there is no
// db2nodes.cfg is refused but 0).
bool db2NodeExists(const std::string& strHome, int iNode);

// Finds a database by alias on a partition. 0 or an SQLCODE with its tokens.
[[nodiscard]] int32_t db2Locate(const std::string& strAlias, int iNode, db2Location* ploc, std::string* pstrTokens);

// Entries of a directory: the system database directory (empty path) or the
// local database directory on a path. 0 or an SQLCODE (-1031 when missing).
[[nodiscard]] int32_t db2ReadDirectory(const std::string& strPath, std::vector<sqledinfo>* pvEntries);

// A run of reads in one deferred read transaction, when the connection is in
// none: one lock and one journal check for the lot rather than for each read.
// Held only while the reads run, never across a wait for another process, so
// a writer of the file (the quiesce server) is kept out no longer than that.
class db2ReadTxn
{
public:
    explicit db2ReadTxn(sqlite3* pdb);
    ~db2ReadTxn();
    db2ReadTxn(const db2ReadTxn&) = delete;
    db2ReadTxn& operator=(const db2ReadTxn&) = delete;

private:
    sqlite3* m_pdb = nullptr;
};

// Opens the database's SQLite file for a connection. 0 or an SQLCODE.
[[nodiscard]] int32_t db2OpenSqlite(const db2Location& loc, sqlite3** ppdb, std::string* pstrTokens);

// ---- SQL text ----------------------------------------------------------------------

// Translates a SELECT text into SQLite's dialect: qualified names of the
// database's tables, the DB2-only clauses, keywords used as column names.
// Never pastes values into the text; markers stay markers. Returns false with
// the SQLCODE (-104 for a text it cannot read) and its tokens when the text
// cannot be translated or DB2 would refuse it. pvNullable gets, for each
// item of the outer select list, whether it may be NULL. The catalog's
// columns are taken from pcat, which keeps those it reads. The text is
// UTF-8 of what the database's code page holds: a string constant's length
// counts its bytes in that code page.
bool db2TranslateSql(sqlite3* pdb, db2CatColumns* pcat, const std::string& strAuthId, uint16_t usDbCodePage,
                     std::string_view svText, std::string* pstrOut, std::string* pstrReason, int32_t* piSqlcode,
                     std::vector<bool>* pvNullable);

// SQLite's name of a table given by schema and name (both upper case): the
// name under which the database holds it, or empty when there is none. The
// search is kept compiled in pcat.
std::string db2SqliteTable(sqlite3* pdb, db2CatColumns* pcat, const std::string& strSchema, const std::string& strName);

// ---- Functions ----------------------------------------------------------------------

// Registers DB2's scalar functions, the labelled durations (ZDB2_ADD) and the
// special registers (ZDB2_CURRENT) that the translated SQL calls. SQLITE_OK or
// SQLite's code.
[[nodiscard]] int db2RegisterFunctions(sqlite3* pdb);

// ---- Code pages ------------------------------------------------------------------

// Converts between code pages (1208 UTF-8, 1200 and 13488 UTF-16BE, others
// through ICU's "ibm-N"); false when a code page has no converter or a
// character has no mapping.
bool db2ConvertCodePage(uint16_t usFrom, uint16_t usTo, std::string_view sv, std::string* pstrOut);

// The application's code page, as the client takes it at connect:
// DB2CODEPAGE, else the code set of the locale (LC_ALL, LC_CTYPE, LANG),
// ISO 8859-1 (819) for a locale that names none.
uint16_t db2ApplicationCodePage();

// Converts with the code pages' substitutes for what the target cannot hold,
// as the server converts a statement's text; *pboSubstituted is set when a
// substitute was put. False when a code page has no converter.
bool db2ConvertSubstituting(uint16_t usFrom, uint16_t usTo, std::string_view sv, std::string* pstrOut,
                            bool* pboSubstituted);

// Bytes of a UTF-8 text in a code page (its UTF-8 bytes when it has none there).
size_t db2CodePageLength(uint16_t usCodePage, std::string_view svUtf8);

// The blank of a code page, for padding fixed-length values.
const std::string& db2CodePageBlank(uint16_t usCodePage, bool boGraphic);

// Upper-cases ASCII letters.
std::string db2Upper(std::string_view sv);
