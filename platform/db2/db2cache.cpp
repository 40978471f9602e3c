// Compiled statements that a connection keeps between uses, by the caller's
// text: a prepare of a text compiled before on the connection takes its
// translation, SQLite program and description instead of compiling again, as
// a server's statement cache serves it. An entry serves one handle at a time
// and only while the database is as it was at its compile.
#include "db2int.h"

#include <algorithm>

namespace {

// Enough for the catalog reads of a run and the statements beside them.
constexpr size_t kKept = 32;

void _finalize(sqlite3_stmt** ppst)
{
    sqlite3_finalize(*ppst);
    *ppst = nullptr;
}

} // namespace

bool db2CacheStamp(db2Conn* pconn, db2DbStamp* pstamp)
{
    *pstamp = db2DbStamp{};
    if (!pconn->pstStamp && sqlite3_prepare_v2(pconn->pdb,
                                               "SELECT d.data_version, s.schema_version "
                                               "FROM pragma_data_version AS d, pragma_schema_version AS s",
                                               -1, &pconn->pstStamp, nullptr) != SQLITE_OK)
        return false;
    bool boRead = sqlite3_step(pconn->pstStamp) == SQLITE_ROW;
    if (boRead) {
        pstamp->lDataVersion = sqlite3_column_int64(pconn->pstStamp, 0);
        pstamp->lSchemaVersion = sqlite3_column_int64(pconn->pstStamp, 1);
        pstamp->lChanges = sqlite3_total_changes64(pconn->pdb);
    }
    sqlite3_reset(pconn->pstStamp);
    return boRead;
}

bool db2CacheTake(db2Conn* pconn, db2Stmt* pstmt, const db2DbStamp& stamp)
{
    std::vector<db2Compiled>& v = pconn->vCompiled;
    auto it = std::find_if(v.begin(), v.end(), [&](const db2Compiled& c) { return c.strText == pstmt->strText; });
    if (it == v.end())
        return false;
    if (!(it->stamp == stamp)) {
        // Compiled against another database: its description may be wrong now.
        _finalize(&it->pstmt);
        v.erase(it);
        return false;
    }
    pstmt->strSqlite = std::move(it->strSqlite);
    pstmt->vNullable = std::move(it->vNullable);
    pstmt->vDesc = std::move(it->vDesc);
    pstmt->pstmt = it->pstmt;
    pstmt->stamp = stamp;
    v.erase(it);
    return true;
}

void db2CacheGive(db2Conn* pconn, db2Stmt* pstmt)
{
    if (!pstmt->pstmt)
        return;
    bool boKeep =
        pconn && pconn->boConnected && pstmt->boCompiled && !pstmt->boFreeLocator && pstmt->stamp.lDataVersion >= 0;
    if (boKeep) {
        try {
            pconn->vCompiled.reserve(kKept);
        } catch (const std::bad_alloc&) {
            // Not kept is only slower.
            boKeep = false;
        }
    }
    if (!boKeep) {
        _finalize(&pstmt->pstmt);
        return;
    }
    sqlite3_reset(pstmt->pstmt);
    sqlite3_clear_bindings(pstmt->pstmt);
    std::vector<db2Compiled>& v = pconn->vCompiled;
    // Two handles of one text each compiled their own: the later stays.
    auto it = std::find_if(v.begin(), v.end(), [&](const db2Compiled& c) { return c.strText == pstmt->strText; });
    if (it == v.end() && v.size() == kKept)
        it = v.begin();
    if (it != v.end()) {
        _finalize(&it->pstmt);
        v.erase(it);
    }
    v.push_back(db2Compiled{std::move(pstmt->strText), std::move(pstmt->strSqlite), std::move(pstmt->vNullable),
                            std::move(pstmt->vDesc), pstmt->pstmt, pstmt->stamp});
    pstmt->pstmt = nullptr;
    pstmt->boCompiled = false;
}

void db2CacheDrop(db2Conn* pconn)
{
    for (db2Compiled& c : pconn->vCompiled)
        _finalize(&c.pstmt);
    pconn->vCompiled.clear();
    if (pconn->pstStamp)
        _finalize(&pconn->pstStamp);
}

extern "C" int db2KeptStatements(SQLHDBC hdbc)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return pconn ? (int)pconn->vCompiled.size() : -1;
}
