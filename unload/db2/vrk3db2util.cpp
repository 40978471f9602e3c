// The program's CLI connections: one environment and one connection handle
// per connection, opened on demand and kept while the same database is asked
// for; DB2's diagnostics (an SQLCA or a handle's records) go out as VRKU306E.
// The password travels to DB2 only: no trace or message ever holds it.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "ofail.h"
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

namespace {

// Frees the pair and sets both handles to 0.
void _freePair(SQLHENV* phenv, SQLHDBC* phdbc)
{
    SQLFreeHandle(SQL_HANDLE_DBC, *phdbc);
    SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
    *phenv = 0;
    *phdbc = 0;
}

// Allocates a new pair and connects it, on the partition when one is asked.
// Every failure has its message and leaves both handles at 0.
[[nodiscard]] uint32_t _connectNew(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword,
                                   int iPartition, uint32_t ulFlags, SQLHENV* phenv, SQLHDBC* phdbc)
{
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, phenv);
    if (!_cliOk(rc)) {
        *phenv = 0;
        *phdbc = 0;
        return orcFail(DB2UTIL_RC_ENV, vrku307e);
    }
    // The attribute holds for the connections made after it only.
    if ((ulFlags & DB2UTIL_CONNECT_RAW_TEXT) != 0) {
        rc = SQLSetEnvAttr(*phenv, SQL_ATTR_OUTPUT_NTS, reinterpret_cast<SQLPOINTER>(SQL_FALSE), 0);
        if (!_cliOk(rc)) {
            omsgsFMTEDO(vrku307e);
            db2utilGetHandleInfo(SQL_HANDLE_ENV, *phenv, rc);
            SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
            *phenv = 0;
            *phdbc = 0;
            return DB2UTIL_RC_ENV;
        }
    }
    rc = SQLAllocHandle(SQL_HANDLE_DBC, *phenv, phdbc);
    if (!_cliOk(rc)) {
        omsgsFMTEDO(vrku308e);
        db2utilGetHandleInfo(SQL_HANDLE_ENV, *phenv, rc);
        SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
        *phenv = 0;
        *phdbc = 0;
        return DB2UTIL_RC_DBC;
    }
    if (iPartition != DB2UTIL_ANY_NODE) {
        rc = SQLSetConnectAttr(*phdbc, SQL_ATTR_CONNECT_NODE,
                               reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(iPartition)), 0);
        if (!_cliOk(rc)) {
            db2utilGetHandleInfo(SQL_HANDLE_DBC, *phdbc, rc);
            _freePair(phenv, phdbc);
            return DB2UTIL_RC_NODE;
        }
    }
    if (!_connectTwice(*phdbc, pzcDatabase, pzcUser, pzcPassword)) {
        _freePair(phenv, phdbc);
        return DB2UTIL_RC_CONNECT;
    }
    return 0;
}

// True when the open pair still answers, for the database (DB2 gives the name
// as it was catalogued, so case counts) and, when one is asked, on the
// partition. *pboLost tells a pair that no longer answers at all.
bool _pairServes(SQLHDBC hdbc, const char* pzcDatabase, int iPartition, bool* pboLost)
{
    char acName[255];
    _connectedName(hdbc, acName, sizeof acName);
    *pboLost = acName[0] == '\0';
    if (*pboLost || std::strcmp(acName, pzcDatabase) != 0)
        return false;
    if (iPartition == DB2UTIL_ANY_NODE)
        return true;
    SQLINTEGER iNode = -1;
    return _cliOk(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, &iNode, sizeof iNode, nullptr)) && iNode == iPartition;
}

} // namespace

uint32_t db2utilConnect(const char* pzcDatabase, const char* pzcUser, const char* pzcPassword, int iPartition,
                        uint32_t ulFlags, SQLHENV* phenv, SQLHDBC* phdbc)
{
    OASSERT(pzcDatabase != NULL);
    OMSGS_TRACE_IN("db2utilConnect");
    OMSGS_TRACE("Connect to %s on node %d as %s\n", pzcDatabase, iPartition,
                pzcUser != nullptr ? pzcUser : "(process user)");
    if (*phenv != 0) {
        bool boLost = false;
        if (_pairServes(*phdbc, pzcDatabase, iPartition, &boLost)) {
            OMSGS_TRACE_OUT("db2utilConnect", 0);
            return 0;
        }
        if (boLost) {
            // A connection the server dropped has nothing left to close: its
            // refused disconnect is no failure of the run.
            OMSGS_TRACE("Connection lost, made anew\n");
            (void)SQLDisconnect(*phdbc);
            _freePair(phenv, phdbc);
        } else {
            db2utilDisconnect(phenv, phdbc);
        }
    }
    statsTimeTrace("Before connect step");
    uint32_t ulRc = _connectNew(pzcDatabase, pzcUser, pzcPassword, iPartition, ulFlags, phenv, phdbc);
    statsTimeTrace("After connect step");
    OMSGS_TRACE("connect = 0x%x\n", ulRc);
    OMSGS_TRACE_OUT("db2utilConnect", static_cast<int>(ulRc));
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
    uint32_t ulRc = 0;
    if (!_cliOk(rc)) {
        ulRc = orcFail(DB2UTIL_RC_DISCONNECT, vrku310e, acName);
        db2utilGetHandleInfo(SQL_HANDLE_DBC, *phdbc, rc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, *phdbc);
    SQLFreeHandle(SQL_HANDLE_ENV, *phenv);
    *phenv = 0;
    *phdbc = 0;
    OMSGS_TRACE_OUT("db2utilDisconnect", static_cast<int>(ulRc));
    return ulRc;
}
