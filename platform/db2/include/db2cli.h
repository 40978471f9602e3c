// DB2 call level interface as this system calls it: the handles, types,
// constants and functions of the CLI session, the catalog queries and the SQL
// path. The stand-in library behind it serves them from SQLite databases; the
// declarations are ours, written from what the calling code needs.
// Numeric values come from the calling code's own needs where it states them;
// the others (marked "standard value") are the usual CLI/ODBC values.
#pragma once

#include <cstdint>

extern "C" {

typedef int16_t SQLSMALLINT;
typedef uint16_t SQLUSMALLINT;
typedef int32_t SQLINTEGER;
typedef uint32_t SQLUINTEGER;
typedef int64_t SQLBIGINT;
typedef double SQLDOUBLE;
typedef float SQLREAL;
typedef unsigned char SQLCHAR;
typedef void* SQLPOINTER;

// Return values are tested as 16-bit values by the callers.
typedef SQLSMALLINT SQLRETURN;

// Handles are 32-bit words: the callers keep them in integer variables and
// treat 0 as "no handle".
typedef SQLINTEGER SQLHANDLE;
typedef SQLHANDLE SQLHENV;
typedef SQLHANDLE SQLHDBC;
typedef SQLHANDLE SQLHSTMT;

// Length-or-indicator words are 32 bits wide: the row areas of the SQL path
// end every slot with a 32-bit indicator that SQLBindCol fills.
typedef SQLINTEGER SQLLEN;

// LOB locators.
typedef SQLINTEGER SQLLOCATOR;

#define SQL_NULL_HANDLE 0
#define SQL_NULL_HENV 0
#define SQL_NULL_HDBC 0
#define SQL_NULL_HSTMT 0

// Return values.
#define SQL_SUCCESS 0
#define SQL_SUCCESS_WITH_INFO 1
#define SQL_NO_DATA 100
#define SQL_NO_DATA_FOUND SQL_NO_DATA
#define SQL_ERROR (-1)
#define SQL_INVALID_HANDLE (-2)

// Lengths and indicators.
#define SQL_NTS (-3)
#define SQL_NULL_DATA (-1)

// Handle types (1 and 2 as the callers give them; 3 standard value).
#define SQL_HANDLE_ENV 1
#define SQL_HANDLE_DBC 2
#define SQL_HANDLE_STMT 3

// Standard values.
#define SQL_FALSE 0
#define SQL_TRUE 1

// SQLGetInfo items.
#define SQL_DATA_SOURCE_NAME 2
#define SQL_DBMS_VER 18

// Environment attribute: whether strings are returned with a closing NUL.
#define SQL_ATTR_OUTPUT_NTS 10001

// Connection attribute: the database partition a connection goes to.
#define SQL_ATTR_CONNECT_NODE 1290

// Statement attribute: whether SQLPrepare waits for the execute to reach the
// server (on, 1) or goes to it at once (off, 0).
#define SQL_ATTR_DEFERRED_PREPARE 1277
#define SQL_DEFERRED_PREPARE_OFF 0
#define SQL_DEFERRED_PREPARE_ON 1 // standard value

// SQLColAttribute fields.
#define SQL_DESC_TYPE_NAME 14
#define SQL_DESC_BASE_COLUMN_NAME 22
#define SQL_DESC_BASE_TABLE_NAME 23
#define SQL_DESC_NULLABLE 1008
#define SQL_DESC_UNNAMED 1012
#define SQL_DESC_OCTET_LENGTH 1013

// Values of SQL_DESC_NULLABLE and SQL_DESC_UNNAMED (standard values).
#define SQL_NO_NULLS 0
#define SQL_NULLABLE 1
#define SQL_NAMED 0
#define SQL_UNNAMED 1

// Parameter direction (standard value).
#define SQL_PARAM_INPUT 1

// C data types of bound buffers.
#define SQL_C_CHAR 1
#define SQL_C_LONG 4
#define SQL_C_SHORT 5
#define SQL_C_FLOAT 7
#define SQL_C_DOUBLE 8
#define SQL_C_BINARY (-2)
#define SQL_C_SBIGINT (-25)
#define SQL_C_BLOB_LOCATOR 31
#define SQL_C_CLOB_LOCATOR 41
#define SQL_C_DBCHAR (-350)
#define SQL_C_DBCLOB_LOCATOR (-351)

// SQL data types as SQLDescribeCol reports them and SQLBindParameter takes them.
#define SQL_CHAR 1
#define SQL_NUMERIC 2
#define SQL_DECIMAL 3
#define SQL_INTEGER 4
#define SQL_SMALLINT 5
#define SQL_FLOAT 6
#define SQL_REAL 7
#define SQL_DOUBLE 8
#define SQL_TIME 10
#define SQL_TIMESTAMP 11
#define SQL_VARCHAR 12
#define SQL_TYPE_DATE 91
#define SQL_TYPE_TIME 92
#define SQL_TYPE_TIMESTAMP 93
#define SQL_LONGVARCHAR (-1)
#define SQL_BINARY (-2)
#define SQL_VARBINARY (-3)
#define SQL_LONGVARBINARY (-4)
#define SQL_BIGINT (-5)
#define SQL_WLONGVARCHAR (-10)
#define SQL_GRAPHIC (-95)
#define SQL_VARGRAPHIC (-96)
#define SQL_LONGVARGRAPHIC (-97)
#define SQL_BLOB (-98)
#define SQL_CLOB (-99)
#define SQL_DBCLOB (-350)

// Handles. SQLAllocHandle takes SQL_NULL_HANDLE as input for an environment.
SQLRETURN SQLAllocHandle(SQLSMALLINT fHandleType, SQLHANDLE hInput, SQLHANDLE* phOutput);
SQLRETURN SQLFreeHandle(SQLSMALLINT fHandleType, SQLHANDLE hHandle);

// Environment.
SQLRETURN SQLSetEnvAttr(SQLHENV henv, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue);

// Connection. Integer attributes travel in the pointer argument itself.
SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID, SQLSMALLINT cbUID,
                     SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr);
SQLRETURN SQLDisconnect(SQLHDBC hdbc);
SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue);
SQLRETURN SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValueMax,
                            SQLINTEGER* pcbValue);
SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                     SQLSMALLINT* pcbInfoValue);

// Diagnostics: records 1, 2, ... of the last call on the handle.
SQLRETURN SQLGetDiagRec(SQLSMALLINT fHandleType, SQLHANDLE hHandle, SQLSMALLINT iRecNumber, SQLCHAR* szSqlState,
                        SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                        SQLSMALLINT* pcbErrorMsg);

// Statements.
SQLRETURN SQLPrepare(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr);
SQLRETURN SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue);
SQLRETURN SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                           SQLSMALLINT fSqlType, SQLUINTEGER cbColDef, SQLSMALLINT ibScale, SQLPOINTER rgbValue,
                           SQLINTEGER cbValueMax, SQLINTEGER* pcbValue);
SQLRETURN SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* pccol);
SQLRETURN SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                         SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLUINTEGER* pcbColDef, SQLSMALLINT* pibScale,
                         SQLSMALLINT* pfNullable);
SQLRETURN SQLColAttribute(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                          SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLINTEGER* pfDesc);
SQLRETURN SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLINTEGER cbValueMax,
                     SQLINTEGER* pcbValue);
SQLRETURN SQLExecute(SQLHSTMT hstmt);
// Prepare and execute in one call.
SQLRETURN SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr);
SQLRETURN SQLFetch(SQLHSTMT hstmt);

// LOB locators fetched by this connection. Lengths and positions count
// characters: double-byte characters for a DBCLOB locator, bytes otherwise.
// A locator lives until its statement is freed, prepared or executed again,
// or until the statement "FREE LOCATOR n[, n ...]" is executed on any
// statement of the connection.
SQLRETURN SQLGetLength(SQLHSTMT hstmt, SQLSMALLINT fLocatorCType, SQLINTEGER iLocator, SQLINTEGER* piStringLength,
                       SQLINTEGER* piIndicatorValue);
SQLRETURN SQLGetSubString(SQLHSTMT hstmt, SQLSMALLINT fLocatorCType, SQLINTEGER iSourceLocator,
                          SQLUINTEGER ulFromPosition, SQLUINTEGER ulForLength, SQLSMALLINT fTargetCType,
                          SQLPOINTER rgbValue, SQLINTEGER cbValueMax, SQLINTEGER* piStringLength,
                          SQLINTEGER* piIndicatorValue);

} // extern "C"
