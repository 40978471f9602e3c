// The program's CLI connections: one environment and one connection handle
// per connection, opened on demand and kept while the same database is asked
// for; DB2's diagnostics (an SQLCA or a handle's records) go out as VRKU306E.
// The password travels to DB2 only: no trace or message ever holds it.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3stats.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

SQLHENV ghenv = 0;
SQLHDBC ghdbc = 0;

namespace {

bool _cliOk(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// DB2's texts end with a line end that the message adds again: one byte less,
// and never more than the buffer holds.
int _textPrecision(const char* pcText, size_t ulMax, long lLength)
{
    long lHeld = static_cast<long>(strnlen(pcText, ulMax));
    return static_cast<int>(std::clamp(lLength - 1, 0L, lHeld));
}

// Name of the connected database, or an empty text when DB2 cannot say.
void _connectedName(SQLHDBC hdbc, char* pcName, SQLSMALLINT sSize)
{
    SQLSMALLINT sLen = 0;
    pcName[0] = '\0';
    if (!_cliOk(SQLGetInfo(hdbc, SQL_DATA_SOURCE_NAME, pcName, sSize, &sLen)))
        pcName[0] = '\0';
    pcName[sSize - 1] = '\0';
}

// Connects an allocated connection handle: user and password with a user,
// neither without one; a failed connect is retried once a second later. The
// second failure prints VRKU309E and DB2's diagnostics. True when connected.
bool _connectTwice(SQLHDBC hdbc, const char* pzcDatabase, const char* pzcUser, const char* pzcPassword)
{
    // Without a user DB2 takes the identity of the process: a password alone
    // would be refused, so it is not passed either.
    SQLCHAR* pucUser = nullptr;
    SQLCHAR* pucPassword = nullptr;
    SQLSMALLINT sLen = 0;
    if (pzcUser != nullptr) {
        pucUser = reinterpret_cast<SQLCHAR*>(const_cast<char*>(pzcUser));
        pucPassword = reinterpret_cast<SQLCHAR*>(const_cast<char*>(pzcPassword != nullptr ? pzcPassword : ""));
        sLen = SQL_NTS;
    }
    SQLCHAR* pucDatabase = reinterpret_cast<SQLCHAR*>(const_cast<char*>(pzcDatabase));
    SQLRETURN rc = SQLConnect(hdbc, pucDatabase, SQL_NTS, pucUser, sLen, pucPassword, sLen);
    if (!_cliOk(rc)) {
        // A server busy for a moment (start, restart, many connects) often
        // answers the second call.
        OMSGS_TRACE("Connect failed (%d), retried in one second\n", static_cast<int>(rc));
        sleep(1);
        rc = SQLConnect(hdbc, pucDatabase, SQL_NTS, pucUser, sLen, pucPassword, sLen);
    }
    if (!_cliOk(rc)) {
        omsgsFMTEDO(vrku309e, pzcDatabase);
        db2utilGetHandleInfo(SQL_HANDLE_DBC, hdbc, rc);
        return false;
    }
    return true;
}

} // namespace

uint32_t db2utilVerifyInstance()
{
    SQLHENV henv = 0;
    if (!_cliOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv)))
        return DB2UTIL_RC_ENV;
    SQLFreeHandle(SQL_HANDLE_ENV, henv);
    return 0;
}

void _db2utilGetErrorInfo(struct sqlca* psqlca)
{
    char acText[1024];
    std::memset(acText, 0, sizeof acText);
    int iLen = sqlgintp(sizeof acText, 0, psqlca, acText);
    if (iLen <= 0 || acText[0] == '\0') {
        // Without DB2's text the SQLCODE still tells the user what failed.
        char acCode[32];
        int iCode = std::snprintf(acCode, sizeof acCode, "SQLCODE %d", static_cast<int>(psqlca->sqlcode));
        omsgsFMTEDO(vrku306e, iCode, acCode);
        return;
    }
    omsgsFMTEDO(vrku306e, _textPrecision(acText, sizeof acText, iLen), acText);
}

void db2utilGetHandleInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLRETURN rc)
{
    if (rc != SQL_ERROR)
        return;
    SQLCHAR acState[6];
    SQLINTEGER iNative = 0;
    SQLCHAR acText[1025];
    SQLSMALLINT sLen = 0;
    // Record numbers are 16-bit: the walk ends there at the latest.
    for (SQLSMALLINT sRecord = 1; sRecord > 0; sRecord++) {
        std::memset(acText, 0, sizeof acText);
        if (SQLGetDiagRec(sHandleType, handle, sRecord, acState, &iNative, acText, sizeof acText, &sLen) != SQL_SUCCESS)
            break;
        const char* pcText = reinterpret_cast<const char*>(acText);
        omsgsFMTEDO(vrku306e, _textPrecision(pcText, sizeof acText - 1, sLen), pcText);
    }
}

uint32_t _db2utilConnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, SQLHENV* phenv,
                         SQLHDBC* phdbc)
{
    OASSERT(pzcDatabase != NULL);
    OMSGS_TRACE_IN("_db2utilConnect");
    OMSGS_TRACE("Connect to %s as %s\n", pzcDatabase, pzcUser != nullptr ? pzcUser : "(process user)");
    if (*phenv != 0) {
        OMSGS_TRACE("Connect bypassed: a connection is open\n");
        OMSGS_TRACE_OUT("_db2utilConnect", 0);
        return 0;
    }
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, phenv);
    if (!_cliOk(rc)) {
        *phenv = 0;
        *phdbc = 0;
        omsgsFMTEDO(vrku307e);
        OMSGS_TRACE_OUT("_db2utilConnect", DB2UTIL_RC_ENV);
        return DB2UTIL_RC_ENV;
    }
    rc = SQLAllocHandle(SQL_HANDLE_DBC, *phenv, phdbc);
    if (!_cliOk(rc)) {
        omsgsFMTEDO(vrku308e);
        db2utilGetHandleInfo(SQL_HANDLE_ENV, *phenv, rc);
        SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
        *phenv = 0;
        *phdbc = 0;
        OMSGS_TRACE_OUT("_db2utilConnect", DB2UTIL_RC_DBC);
        return DB2UTIL_RC_DBC;
    }

    if (!_connectTwice(*phdbc, pzcDatabase, pzcUser, pzcPassword)) {
        SQLFreeHandle(SQL_HANDLE_DBC, *phdbc);
        SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
        *phenv = 0;
        *phdbc = 0;
        OMSGS_TRACE_OUT("_db2utilConnect", DB2UTIL_RC_CONNECT);
        return DB2UTIL_RC_CONNECT;
    }
    OMSGS_TRACE("Connect OK\n");
    OMSGS_TRACE_OUT("_db2utilConnect", 0);
    return 0;
}

uint32_t _db2utilConnectNode(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, int iPartition,
                             SQLHENV* phenv, SQLHDBC* phdbc)
{
    OASSERT(pzcDatabase != NULL);
    OMSGS_TRACE_IN("_db2utilConnectNode");
    OMSGS_TRACE("Connect to %s on node %d as %s\n", pzcDatabase, iPartition,
                pzcUser != nullptr ? pzcUser : "(process user)");
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, phenv);
    if (!_cliOk(rc)) {
        *phenv = 0;
        *phdbc = 0;
        omsgsFMTEDO(vrku307e);
        OMSGS_TRACE_OUT("_db2utilConnectNode", DB2UTIL_RC_DBC);
        return DB2UTIL_RC_DBC;
    }
    rc = SQLAllocHandle(SQL_HANDLE_DBC, *phenv, phdbc);
    if (!_cliOk(rc)) {
        omsgsFMTEDO(vrku308e);
        db2utilGetHandleInfo(SQL_HANDLE_ENV, *phenv, rc);
        SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
        *phenv = 0;
        *phdbc = 0;
        OMSGS_TRACE_OUT("_db2utilConnectNode", DB2UTIL_RC_DBC);
        return DB2UTIL_RC_DBC;
    }
    SQLINTEGER iNode = -1;
    if (_cliOk(SQLGetConnectAttr(*phdbc, SQL_ATTR_CONNECT_NODE, &iNode, sizeof iNode, nullptr)))
        OMSGS_TRACE("Connect node before: %d\n", static_cast<int>(iNode));
    rc = SQLSetConnectAttr(*phdbc, SQL_ATTR_CONNECT_NODE,
                           reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(iPartition)), 0);
    uint32_t ulRc = 0;
    if (!_cliOk(rc)) {
        db2utilGetHandleInfo(SQL_HANDLE_DBC, *phdbc, rc);
        ulRc = DB2UTIL_RC_NODE;
    } else {
        if (_cliOk(SQLGetConnectAttr(*phdbc, SQL_ATTR_CONNECT_NODE, &iNode, sizeof iNode, nullptr)))
            OMSGS_TRACE("Connect node after: %d\n", static_cast<int>(iNode));
        if (!_connectTwice(*phdbc, pzcDatabase, pzcUser, pzcPassword))
            ulRc = DB2UTIL_RC_CONNECT;
    }
    if (ulRc != 0) {
        SQLFreeHandle(SQL_HANDLE_DBC, *phdbc);
        SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
        *phenv = 0;
        *phdbc = 0;
    }
    OMSGS_TRACE_OUT("_db2utilConnectNode", ulRc);
    return ulRc;
}

uint32_t db2utilReconnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, SQLHENV* phenv,
                          SQLHDBC* phdbc)
{
    OMSGS_TRACE_IN("db2utilReconnect");
    if (*phenv != 0) {
        char acName[255];
        _connectedName(*phdbc, acName, sizeof acName);
        // Case counts: DB2 gives the name as it was catalogued. A name DB2
        // could not give never matches, so the connection is made anew.
        if (acName[0] != '\0' && std::strcmp(acName, pzcDatabase) == 0) {
            OMSGS_TRACE("reconnect = 0x%x\n", 0u);
            OMSGS_TRACE_OUT("db2utilReconnect", 0);
            return 0;
        }
        db2utilDisconnect(phenv, phdbc);
    }
    statsTimeTrace("Before connect step");
    uint32_t ulRc = _db2utilConnect(pzcDatabase, pzcUser, pzcPassword, phenv, phdbc);
    statsTimeTrace("After connect step");
    OMSGS_TRACE("reconnect = 0x%x\n", ulRc);
    OMSGS_TRACE_OUT("db2utilReconnect", static_cast<int>(ulRc));
    return ulRc;
}

uint32_t db2utilDisconnect(SQLHENV* phenv, SQLHDBC* phdbc)
{
    if (*phenv == 0)
        return 0;
    OMSGS_TRACE_IN("db2utilDisconnect");
    char acName[255];
    _connectedName(*phdbc, acName, sizeof acName);
    SQLRETURN rc = SQLDisconnect(*phdbc);
    if (!_cliOk(rc)) {
        omsgsFMTEDO(vrku310e, acName);
        db2utilGetHandleInfo(SQL_HANDLE_DBC, *phdbc, rc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, *phdbc);
    SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
    *phenv = 0;
    *phdbc = 0;
    OMSGS_TRACE_OUT("db2utilDisconnect", 0);
    return 0;
}
