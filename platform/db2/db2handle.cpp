// Handles of the stand-in client: a process-wide table from 32-bit handle
// numbers to environment, connection and statement records, their diagnostic
// records, and the calls that allocate and free them. Handle numbers are never
// reused, so a stale handle is reported as invalid instead of reaching another
// record. The table is locked for look-up and change only: a handle itself is
// used by one thread at a time, as the callers guarantee.
#include "db2int.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// ObjDeleter's inline body calls this before its definition, so the name has to be declared first.
void _deleteObj(db2Obj* pobj);

// Lets the owning pointers free each record by its real type, as plain delete on a db2Obj pointer
// could not.
struct ObjDeleter
{
    void operator()(db2Obj* pobj) const { _deleteObj(pobj); }
};

// Guards gmapHandles and ghNext, not the contents of the records the map points to.
std::mutex gmutexHandles;
std::map<SQLHANDLE, std::unique_ptr<db2Obj, ObjDeleter>> gmapHandles;
// Starts at 1, so 0 never names a record and can mean "no parent" or "no current connection".
SQLHANDLE ghNext = 1;

// Keeps the number rather than a pointer: once the connection is freed, the look-up finds nothing
// instead of a dangling record.
thread_local SQLHDBC thCurrentConn = 0;

// db2Obj has no virtual destructor, so sType decides which type is deleted. It must therefore be
// set before a record is handed to _insert; a new record type needs its own case here.
void _deleteObj(db2Obj* pobj)
{
    switch (pobj->sType) {
    case SQL_HANDLE_ENV: delete static_cast<db2Env*>(pobj); break;
    case SQL_HANDLE_DBC: {
        db2Conn* pconn = static_cast<db2Conn*>(pobj);
        // The kept compiled statements belong to this SQLite connection, so they are finalized
        // before it is closed. A connection without a database skips both steps.
        if (pconn->pdb) {
            db2CacheDrop(pconn);
            sqlite3_close_v2(pconn->pdb);
        }
        delete pconn;
        break;
    }
    case SQL_HANDLE_STMT: {
        db2Stmt* pstmt = static_cast<db2Stmt*>(pobj);
        if (pstmt->pstmt)
            sqlite3_finalize(pstmt->pstmt);
        delete pstmt;
        break;
    }
    default: delete pobj;
    }
}

// Takes pobj into the table, which owns it from the call on: a table that
// cannot grow deletes it as it throws.
SQLHANDLE _insert(db2Obj* pobj)
{
    // Declared before the lock, so if the emplace throws, the lock is released first and the
    // record is deleted after that.
    std::unique_ptr<db2Obj, ObjDeleter> pown(pobj);
    std::lock_guard lock(gmutexHandles);
    pobj->hSelf = ghNext++;
    gmapHandles.emplace(pobj->hSelf, std::move(pown));
    return pobj->hSelf;
}

// Scans the whole table for a record naming h as its parent. With environment 1 and a connection 2
// whose hParent is 1, _hasChildren(1) is true.
bool _hasChildren(SQLHANDLE h)
{
    std::lock_guard lock(gmutexHandles);
    for (const auto& [hKey, pobj] : gmapHandles)
        if (pobj->hParent == h)
            return true;
    return false;
}

void _erase(SQLHANDLE h)
{
    // Lives outside the locked block, so the record is destroyed after the mutex is released and
    // SQLite's clean-up does not hold up other threads. An unknown handle leaves it empty and
    // nothing happens.
    std::unique_ptr<db2Obj, ObjDeleter> pobj;
    {
        std::lock_guard lock(gmutexHandles);
        auto it = gmapHandles.find(h);
        if (it == gmapHandles.end())
            return;
        pobj = std::move(it->second);
        gmapHandles.erase(it);
    }
}

const char* _typeName(SQLSMALLINT sType)
{
    switch (sType) {
    case SQL_HANDLE_ENV: return "ENV";
    case SQL_HANDLE_DBC: return "DBC";
    case SQL_HANDLE_STMT: return "STMT";
    }
    return "?";
}

} // namespace

// The pointer is used after the lock is gone. Growth of the table does not move the record, but
// freeing the handle ends its life. The type check is what makes the downcasts in the three
// wrappers below valid.
db2Obj* db2HandleGet(SQLSMALLINT sType, SQLHANDLE h)
{
    std::lock_guard lock(gmutexHandles);
    auto it = gmapHandles.find(h);
    if (it == gmapHandles.end() || it->second->sType != sType)
        return nullptr;
    return it->second.get();
}

db2Env* db2EnvGet(SQLHENV h)
{
    return static_cast<db2Env*>(db2HandleGet(SQL_HANDLE_ENV, h));
}

db2Conn* db2ConnGet(SQLHDBC h)
{
    return static_cast<db2Conn*>(db2HandleGet(SQL_HANDLE_DBC, h));
}

db2Stmt* db2StmtGet(SQLHSTMT h)
{
    return static_cast<db2Stmt*>(db2HandleGet(SQL_HANDLE_STMT, h));
}

// Frees every statement of a connection (at disconnect).
void db2FreeChildren(SQLHANDLE hParent)
{
    // Collects the statements under the lock and destroys them when the function returns, after
    // the lock is released. Their programs are finalized here, not given back to the connection's
    // cache as SQLFreeHandle does.
    std::vector<std::unique_ptr<db2Obj, ObjDeleter>> vFree;
    {
        std::lock_guard lock(gmutexHandles);
        for (auto it = gmapHandles.begin(); it != gmapHandles.end();) {
            if (it->second->hParent == hParent) {
                vFree.push_back(std::move(it->second));
                // erase returns the next iterator, so only the other branch advances.
                it = gmapHandles.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Gives nullptr when the thread has set no connection, when that handle has been freed, or when
// the connection is not open.
db2Conn* db2CurrentConn()
{
    db2Conn* pconn = db2ConnGet(thCurrentConn);
    return pconn && pconn->boConnected ? pconn : nullptr;
}

void db2SetCurrentConn(db2Conn* pconn)
{
    thCurrentConn = pconn ? pconn->hSelf : 0;
}

void db2DiagClear(db2Obj* pobj)
{
    pobj->vDiags.clear();
}

SQLRETURN db2DiagSqlcode(db2Obj* pobj, int32_t iSqlcode, std::string_view svTokens)
{
    db2Diag diag;
    diag.iNative = iSqlcode;
    diag.strText = db2SqlcodeText(iSqlcode, svTokens, diag.acState);
    pobj->vDiags.push_back(std::move(diag));
    return iSqlcode < 0 ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN db2DiagState(db2Obj* pobj, const char* pzcState, const char* pzcFormat, ...)
{
    // Longer texts are cut to 511 characters by vsnprintf.
    char acText[512];
    va_list ap;
    va_start(ap, pzcFormat);
    std::vsnprintf(acText, sizeof acText, pzcFormat, ap);
    va_end(ap);
    db2Diag diag;
    // The precision keeps the state to five characters, which with the NUL fill acState exactly.
    std::snprintf(diag.acState, sizeof diag.acState, "%.5s", pzcState);
    // Errors of the client itself carry no server SQLCODE.
    diag.iNative = -99999;
    // For state 08003 this gives "Connection is closed.  SQLSTATE=08003" and a line end, 38
    // characters in all.
    diag.strText = std::string(acText) + "  SQLSTATE=" + diag.acState + "\n";
    pobj->vDiags.push_back(std::move(diag));
    return std::strncmp(pzcState, "01", 2) == 0 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

std::string db2DiagSummary(const db2Obj* pobj)
{
    if (!pobj || pobj->vDiags.empty())
        return {};
    const db2Diag& d = pobj->vDiags.front();
    char ac[48];
    // -99999 marks a record made by db2DiagState, which is shown by its state since it has no
    // SQLCODE; a record for -930 gives " [SQLCODE -930]".
    if (d.iNative != -99999)
        std::snprintf(ac, sizeof ac, " [SQLCODE %d]", (int)d.iNative);
    else
        std::snprintf(ac, sizeof ac, " [SQLSTATE %s]", d.acState);
    return ac;
}

SQLRETURN SQLAllocHandle(SQLSMALLINT fHandleType, SQLHANDLE hInput, SQLHANDLE* phOutput)
{
    if (fHandleType == SQL_HANDLE_ENV) {
        // An environment has no parent record for db2Run to work on, so this branch does its own
        // fault check and logging. An armed SQLCODE has no handle to be recorded on and becomes
        // plain SQL_ERROR.
        db2Fault fault{};
        if (db2FaultCheck("SQLAllocHandle", "ENV", &fault)) {
            if (phOutput)
                *phOutput = SQL_NULL_HENV;
            SQLRETURN rc = fault.bRaw ? (SQLRETURN)fault.iValue : SQL_ERROR;
            db2LogCall("SQLAllocHandle(ENV) = %d (injected)", rc);
            return rc;
        }
        if (!phOutput)
            return SQL_ERROR;
        // No environment, no diagnostics: memory that runs out is SQL_ERROR
        // and a null handle, never an exception in the caller.
        try {
            auto* penv = new db2Env;
            // Set before _insert, whose clean-up on failure already deletes by this type.
            penv->sType = SQL_HANDLE_ENV;
            *phOutput = _insert(penv);
        } catch (const std::bad_alloc&) {
            *phOutput = SQL_NULL_HENV;
            return SQL_ERROR;
        }
        db2LogCall("SQLAllocHandle(ENV) = 0 -> %d", (int)*phOutput);
        return SQL_SUCCESS;
    }

    SQLSMALLINT sParentType = fHandleType == SQL_HANDLE_DBC    ? SQL_HANDLE_ENV
                              : fHandleType == SQL_HANDLE_STMT ? SQL_HANDLE_DBC
                                                               : 0;
    // A missing parent is left as nullptr: db2Run then returns SQL_INVALID_HANDLE without running
    // the body, which is why the body uses pparent unchecked.
    db2Obj* pparent = sParentType ? db2HandleGet(sParentType, hInput) : nullptr;
    if (sParentType == 0) {
        db2LogCall("SQLAllocHandle(%d) = %d", fHandleType, SQL_ERROR);
        return SQL_ERROR;
    }
    SQLHANDLE hNew = 0;
    SQLRETURN rc =
        db2Run("SQLAllocHandle", _typeName(fHandleType), pparent, hInput, [&](std::string& strDetail) -> SQLRETURN {
            strDetail = _typeName(fHandleType);
            if (!phOutput)
                return db2DiagState(pparent, "HY009", "Invalid argument value: no output handle.");
            if (fHandleType == SQL_HANDLE_STMT && !static_cast<db2Conn*>(pparent)->boConnected)
                return db2DiagState(pparent, "08003", "Connection is closed.");
            db2Obj* pobj;
            if (fHandleType == SQL_HANDLE_DBC)
                pobj = new db2Conn;
            else
                pobj = new db2Stmt;
            pobj->sType = fHandleType;
            // This link is what _hasChildren and db2FreeChildren search for.
            pobj->hParent = hInput;
            hNew = _insert(pobj);
            strDetail += " -> " + std::to_string(hNew);
            return SQL_SUCCESS;
        });
    // Written on failure too, so after a refused call, an injected fault or an invalid parent the
    // caller holds a null handle and not an old value.
    if (phOutput)
        *phOutput = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO ? hNew : SQL_NULL_HANDLE;
    return rc;
}

SQLRETURN SQLFreeHandle(SQLSMALLINT fHandleType, SQLHANDLE hHandle)
{
    db2Obj* pobj = db2HandleGet(fHandleType, hHandle);
    // The call log line reads the handle's diagnostics after the body: the
    // handle goes only once that line is written.
    bool boErase = false;
    SQLRETURN rc =
        db2Run("SQLFreeHandle", _typeName(fHandleType), pobj, hHandle, [&](std::string& strDetail) -> SQLRETURN {
            strDetail = _typeName(fHandleType);
            if (fHandleType == SQL_HANDLE_DBC && static_cast<db2Conn*>(pobj)->boConnected)
                return db2DiagState(pobj, "HY010", "Function sequence error: the connection is open.");
            // Connections must be freed before their environment.
            if (fHandleType == SQL_HANDLE_ENV && _hasChildren(hHandle))
                return db2DiagState(pobj, "HY010", "Function sequence error: connections of the environment remain.");
            // Done while the record still exists: its locators are dropped and its compiled form
            // goes back to the connection, leaving _deleteObj nothing to finalize. Without a
            // connection record, _deleteObj finalizes the program itself.
            if (fHandleType == SQL_HANDLE_STMT) {
                db2Conn* pconn = db2ConnGet(pobj->hParent);
                if (pconn) {
                    db2ConnDropLobs(pconn, hHandle);
                    db2CacheGive(pconn, static_cast<db2Stmt*>(pobj));
                }
            }
            boErase = true;
            return SQL_SUCCESS;
        });
    // A refused call or a fault that replaces the body leaves boErase false, so the handle stays
    // valid and can be freed again later.
    if (boErase)
        _erase(hHandle);
    return rc;
}

SQLRETURN SQLSetEnvAttr(SQLHENV henv, SQLINTEGER fAttribute, SQLPOINTER pValue, SQLINTEGER cbValue)
{
    db2Env* penv = db2EnvGet(henv);
    return db2Run("SQLSetEnvAttr", nullptr, penv, henv, [&](std::string& strDetail) -> SQLRETURN {
        // The attribute's value travels in the pointer argument itself; it is never dereferenced.
        intptr_t iValue = (intptr_t)pValue;
        strDetail = std::to_string(fAttribute) + ", " + std::to_string((long)iValue);
        if (fAttribute != SQL_ATTR_OUTPUT_NTS)
            return db2DiagState(penv, "HY092", "Invalid attribute %d.", (int)fAttribute);
        if (iValue != SQL_TRUE && iValue != SQL_FALSE)
            return db2DiagState(penv, "HY024", "Invalid attribute value %ld.", (long)iValue);
        penv->boOutputNts = iValue == SQL_TRUE;
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetDiagRec(SQLSMALLINT fHandleType, SQLHANDLE hHandle, SQLSMALLINT iRecNumber, SQLCHAR* szSqlState,
                        SQLINTEGER* pfNativeError, SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax,
                        SQLSMALLINT* pcbErrorMsg)
{
    // Reading diagnostics leaves them in place and is not itself logged as a
    // failure of the handle.
    db2Obj* pobj = db2HandleGet(fHandleType, hHandle);
    // Does not go through db2Run, which would clear the very records to be read.
    if (!pobj)
        return SQL_INVALID_HANDLE;
    if (iRecNumber < 1 || cbErrorMsgMax < 0)
        return SQL_ERROR;
    // Records count from 1, so a caller can step upwards until SQL_NO_DATA.
    if ((size_t)iRecNumber > pobj->vDiags.size())
        return SQL_NO_DATA;
    const db2Diag& d = pobj->vDiags[iRecNumber - 1];
    // Copies five characters and the NUL; the caller's buffer must hold six bytes.
    if (szSqlState)
        std::memcpy(szSqlState, d.acState, 6);
    if (pfNativeError)
        *pfNativeError = d.iNative;
    // Reports the full length even when the text is cut below, limited to what an SQLSMALLINT can
    // hold.
    if (pcbErrorMsg)
        *pcbErrorMsg = (SQLSMALLINT)std::min<size_t>(d.strText.size(), INT16_MAX);
    bool boCut = false;
    if (szErrorMsg && cbErrorMsgMax > 0) {
        // Keeps one byte for the NUL. A 38-character text in a buffer of 20 gives 19 characters, a
        // NUL at index 19 and SQL_SUCCESS_WITH_INFO; a buffer of 39 takes it whole. With no buffer
        // or size 0 nothing is copied and the call still reports SQL_SUCCESS.
        size_t uCopy = std::min<size_t>(d.strText.size(), cbErrorMsgMax - 1);
        std::memcpy(szErrorMsg, d.strText.data(), uCopy);
        szErrorMsg[uCopy] = 0;
        boCut = uCopy < d.strText.size();
    }
    db2LogCall("SQLGetDiagRec(%s %d, %d) = %d", _typeName(fHandleType), (int)hHandle, iRecNumber,
               boCut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    return boCut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
