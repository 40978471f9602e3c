// Connections of the stand-in client: connect to a database found through the
// instance's directories (db2locate.cpp), open its SQLite database, check the
// user against the database's user table, and answer the connection's
// attributes and information items. A connect without a user takes the
// identity of the process; a connect with one needs a known user and, when
// the user table holds a password for it, that password.
#include "db2int.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Length of a CLI string argument: SQL_NTS or a byte count.
bool _argLength(const SQLCHAR* p, SQLSMALLINT cb, size_t* puLen)
{
    // A null pointer counts as an empty string whatever cb holds, so user and password can be left
    // out of a connect. The alias cannot: SQLConnect tests it for null itself.
    if (!p) {
        *puLen = 0;
        return true;
    }
    if (cb == SQL_NTS) {
        *puLen = std::strlen((const char*)p);
        return true;
    }
    // Negative lengths other than SQL_NTS are refused here, before the cast to size_t would turn
    // them into huge counts.
    if (cb < 0)
        return false;
    *puLen = (size_t)cb;
    return true;
}

// Takes the effective user, not the real one. Without a password entry, or when the lookup fails,
// the name is the user number in decimal, so the result is not empty.
std::string _processUser()
{
    struct passwd pw;
    struct passwd* ppw = nullptr;
    char acBuf[4096];
    // getpwuid_r returns 0 for a user that has no entry too and then leaves ppw null, so both have
    // to be tested.
    if (getpwuid_r(geteuid(), &pw, acBuf, sizeof acBuf, &ppw) == 0 && ppw)
        return ppw->pw_name;
    return std::to_string((long)geteuid());
}

// 0, or -30082 when the user is unknown or the password differs.
[[nodiscard]] int32_t _authenticate(sqlite3* pdb, const std::string& strUser, const std::string& strPassword)
{
    sqlite3_stmt* pst = nullptr;
    // A database without the user table ends here and answers as for an unknown user.
    if (sqlite3_prepare_v2(pdb, "SELECT PASSWORD FROM \"STANDIN.USERS\" WHERE UPPER(USERNAME) = ?", -1, &pst,
                           nullptr) != SQLITE_OK)
        return -30082;
    // The name is compared with UPPER(USERNAME), so strUser has to arrive in upper case;
    // SQLConnect passes it through db2Upper first.
    sqlite3_bind_text(pst, 1, strUser.c_str(), -1, SQLITE_TRANSIENT);
    int32_t iRc = -30082;
    // No row keeps the -30082 set above. If several names differ only in case, the first row
    // returned decides.
    if (sqlite3_step(pst) == SQLITE_ROW) {
        // A user stored with a NULL password has none to compare: a non-empty password is accepted
        // and an empty one refused.
        if (sqlite3_column_type(pst, 0) == SQLITE_NULL)
            iRc = strPassword.empty() ? -30082 : 0;
        else
            iRc = strPassword == (const char*)sqlite3_column_text(pst, 0) ? 0 : -30082;
    }
    sqlite3_finalize(pst);
    return iRc;
}

} // namespace

// Works in stages that each end the call with their own diagnostic: arguments, instance,
// partition, location, opening, user. The connection gets its database handle and boConnected only
// at the end, so a connect that fails on the way leaves it closed and open to another try.
SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID, SQLSMALLINT cbUID,
                     SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return db2Run("SQLConnect", nullptr, pconn, hdbc, [&](std::string& strDetail) -> SQLRETURN {
        size_t uDsn, uUid, uPwd;
        if (!szDSN || !_argLength(szDSN, cbDSN, &uDsn) || !_argLength(szUID, cbUID, &uUid) ||
            !_argLength(szAuthStr, cbAuthStr, &uPwd))
            return db2DiagState(pconn, "HY090", "Invalid string or buffer length.");
        std::string strAlias((const char*)szDSN, uDsn);
        std::string strUser = szUID ? std::string((const char*)szUID, uUid) : std::string();
        std::string strPassword = szAuthStr ? std::string((const char*)szAuthStr, uPwd) : std::string();
        // The password never reaches the log.
        strDetail = "\"" + strAlias + "\"" + (strUser.empty() ? "" : ", user \"" + strUser + "\"");
        // Tested before anything is located or opened, so the database of an open connection is
        // not replaced and its handle not lost.
        if (pconn->boConnected)
            return db2DiagState(pconn, "08002", "Connection name in use.");

        std::string strInstance, strHome, strTokens;
        int32_t iRc = db2InstanceHome(&strInstance, &strHome);
        if (iRc)
            return db2DiagSqlcode(pconn, iRc);
        // A partition set through SQLSetConnectAttr wins; a negative iConnectNode means none was
        // set, and the instance's default is taken.
        int iNode = pconn->iConnectNode >= 0 ? pconn->iConnectNode : db2DefaultNode(strHome);
        db2Location loc;
        iRc = db2Locate(strAlias, iNode, &loc, &strTokens);
        if (iRc)
            return db2DiagSqlcode(pconn, iRc, strTokens);
        sqlite3* pdb = nullptr;
        iRc = db2OpenSqlite(loc, &pdb, &strTokens);
        if (iRc)
            return db2DiagSqlcode(pconn, iRc, strTokens);
        // The strings below may throw std::bad_alloc: the guard closes the
        // database until the connection owns it.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(pdb, sqlite3_close_v2);
        std::string strAuthId;
        // The user's check and the configuration read as one.
        db2ReadTxn txn(pdb);
        // txn is declared after the guard db and is therefore destroyed before it: on an early
        // return the read transaction ends while the database is still open.
        if (!strUser.empty()) {
            strAuthId = db2Upper(strUser);
            iRc = _authenticate(pdb, strAuthId, strPassword);
            if (iRc)
                return db2DiagSqlcode(pconn, iRc);
        } else {
            strAuthId = db2Upper(_processUser());
        }
        // UTF-8 stays when the configuration table cannot be read or has no row for the token.
        pconn->usDbCodePage = 1208;
        sqlite3_stmt* pst = nullptr;
        if (sqlite3_prepare_v2(pdb, "SELECT VALUE FROM \"STANDIN.DBCFG\" WHERE TOKEN = 101", -1, &pst, nullptr) ==
            SQLITE_OK) {
            if (sqlite3_step(pst) == SQLITE_ROW)
                pconn->usDbCodePage = (uint16_t)sqlite3_column_int(pst, 0);
            sqlite3_finalize(pst);
        }
        // UTF-16 unless the database names another (a database without
        // graphic types names 0).
        pconn->usDbGraphicCodePage = 1200;
        if (sqlite3_prepare_v2(pdb, "SELECT VALUE FROM \"STANDIN.DBCFG\" WHERE NAME = 'GRAPHIC_CODEPAGE'", -1, &pst,
                               nullptr) == SQLITE_OK) {
            if (sqlite3_step(pst) == SQLITE_ROW && sqlite3_column_int(pst, 0) > 0)
                pconn->usDbGraphicCodePage = (uint16_t)sqlite3_column_int(pst, 0);
            sqlite3_finalize(pst);
        }
        pconn->usAppCodePage = db2ApplicationCodePage();
        // The two copies that can throw come before db.release(). Until then the guard closes the
        // database; from there on only plain assignments follow, so the handle has one owner
        // throughout.
        pconn->loc = loc;
        pconn->strAuthId = strAuthId;
        pconn->pdb = db.release();
        pconn->pidOwner = getpid();
        pconn->boConnected = true;
        db2SetCurrentConn(pconn);
        return SQL_SUCCESS;
    });
}

// Takes apart in reverse what was built on the database: first the handles under the connection,
// then the kept statements, then the database itself.
SQLRETURN SQLDisconnect(SQLHDBC hdbc)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return db2Run("SQLDisconnect", nullptr, pconn, hdbc, [&](std::string&) -> SQLRETURN {
        if (!pconn->boConnected)
            return db2DiagState(pconn, "08003", "Connection is closed.");
        // Has to come before db2CacheDrop and while boConnected is still set: db2CacheGive adds
        // statements to the cache of a connected connection, and one added after the drop would
        // outlive the disconnect.
        db2FreeChildren(hdbc);
        pconn->mapLobs.clear();
        db2CacheDrop(pconn);
        // The _v2 form accepts statements that are not finalized yet and puts off the real close
        // until the last of them is gone; sqlite3_close would refuse with SQLITE_BUSY.
        sqlite3_close_v2(pconn->pdb);
        pconn->pdb = nullptr;
        pconn->boConnected = false;
        return SQL_SUCCESS;
    });
}

// Accepts one attribute, the partition to connect to. It takes effect at the next SQLConnect,
// hence the refusal on an open connection.
SQLRETURN SQLSetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return db2Run("SQLSetConnectAttr", nullptr, pconn, hdbc, [&](std::string& strDetail) -> SQLRETURN {
        // The value travels in the pointer argument itself and is not read through it, which is
        // why cbValue plays no part.
        intptr_t iValue = (intptr_t)pValue;
        strDetail = std::to_string(fAttribute) + ", " + std::to_string((long)iValue);
        if (fAttribute != SQL_ATTR_CONNECT_NODE)
            return db2DiagState(pconn, "HY092", "Invalid attribute %d.", (int)fAttribute);
        if (pconn->boConnected)
            return db2DiagState(pconn, "HY011", "Attribute cannot be set now: the connection is open.");
        std::string strInstance, strHome;
        int32_t iRc = db2InstanceHome(&strInstance, &strHome);
        if (iRc)
            return db2DiagSqlcode(pconn, iRc);
        // The range is tested first, so the cast to int and the directory lookup only see values
        // from 0 to 999.
        if (iValue < 0 || iValue > 999 || !db2NodeExists(strHome, (int)iValue))
            return db2DiagState(pconn, "HY024", "Invalid attribute value: no database partition %ld.", (long)iValue);
        pconn->iConnectNode = (SQLINTEGER)iValue;
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetConnectAttr(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValueMax,
                            SQLINTEGER* pcbValue)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return db2Run("SQLGetConnectAttr", nullptr, pconn, hdbc, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(fAttribute);
        if (fAttribute != SQL_ATTR_CONNECT_NODE)
            return db2DiagState(pconn, "HY092", "Invalid attribute %d.", (int)fAttribute);
        if (!pValue)
            return db2DiagState(pconn, "HY009", "Invalid argument value: no output buffer.");
        // An open connection reports the partition it was located on, a closed one the partition
        // set for the next connect. With none set it is the instance's default, or 0 when the
        // instance cannot be found; that case raises no diagnostic.
        SQLINTEGER iNode = pconn->iConnectNode;
        if (pconn->boConnected) {
            iNode = pconn->loc.iNode;
        } else if (iNode < 0) {
            std::string strInstance, strHome;
            iNode = db2InstanceHome(&strInstance, &strHome) == 0 ? db2DefaultNode(strHome) : 0;
        }
        std::memcpy(pValue, &iNode, sizeof iNode);
        if (pcbValue)
            *pcbValue = sizeof iNode;
        strDetail += " -> " + std::to_string(iNode);
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                     SQLSMALLINT* pcbInfoValue)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return db2Run("SQLGetInfo", nullptr, pconn, hdbc, [&](std::string& strDetail) -> SQLRETURN {
        strDetail = std::to_string(fInfoType);
        std::string strValue;
        // The type is tested before the state, so an unsupported type answers HY096 on a closed
        // connection too.
        if (fInfoType != SQL_DATA_SOURCE_NAME && fInfoType != SQL_DBMS_VER)
            return db2DiagState(pconn, "HY096", "Information type %d out of range.", (int)fInfoType);
        if (!pconn->boConnected)
            return db2DiagState(pconn, "08003", "Connection is closed.");
        if (fInfoType == SQL_DATA_SOURCE_NAME) {
            strValue = pconn->loc.strAlias;
        } else {
            // The server level decides how the callers bind character data;
            // tests choose it with ZALDB2_DBMS_VER.
            const char* pzcVer = std::getenv("ZALDB2_DBMS_VER");
            // A variable that is set but empty counts as not set.
            strValue = pzcVer && *pzcVer ? pzcVer : "08.02.0000";
        }
        strDetail += " -> \"" + strValue + "\"";
        // Reports the full length without the terminator, even when the copy below is cut, so that
        // a caller can size its buffer and ask again.
        if (pcbInfoValue)
            *pcbInfoValue = (SQLSMALLINT)strValue.size();
        // Without room for even the terminator this is a pure length query and succeeds.
        if (!rgbInfoValue || cbInfoValueMax <= 0)
            return SQL_SUCCESS;
        // One byte is held back for the terminator: "08.02.0000" into a buffer of 6 copies 5
        // bytes, giving "08.02", reports length 10 and raises 01004.
        size_t uCopy = std::min<size_t>(strValue.size(), cbInfoValueMax - 1);
        std::memcpy(rgbInfoValue, strValue.data(), uCopy);
        ((char*)rgbInfoValue)[uCopy] = 0;
        if (uCopy < strValue.size())
            return db2DiagState(pconn, "01004", "String data, right truncated.");
        return SQL_SUCCESS;
    });
}
