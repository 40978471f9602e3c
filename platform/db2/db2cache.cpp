// Compiled statements that a connection keeps between uses, by the caller's
// text: a prepare of a text compiled before on the connection takes its
// translation, SQLite program and description instead of compiling again, as
// a server's statement cache serves it. An entry serves one handle at a time
// and only while the database is as it was at its compile. The catalog's
// column rows that compiles read are kept the same way, by table.
#include "db2int.h"

#include <algorithm>
#include <memory>

namespace {

// Enough for the catalog reads of a run and the statements beside them.
constexpr size_t kKept = 32;

void _finalize(sqlite3_stmt** ppst)
{
    sqlite3_finalize(*ppst);
    *ppst = nullptr;
}

// One integer of a pragma, through a statement kept on the connection.
bool _readPragma(sqlite3* pdb, const char* pzcPragma, sqlite3_stmt** ppst, int64_t* pl)
{
    if (!*ppst && sqlite3_prepare_v2(pdb, pzcPragma, -1, ppst, nullptr) != SQLITE_OK)
        return false;
    bool boRead = sqlite3_step(*ppst) == SQLITE_ROW;
    if (boRead)
        *pl = sqlite3_column_int64(*ppst, 0);
    sqlite3_reset(*ppst);
    return boRead;
}

} // namespace

bool db2CacheStamp(db2Conn* pconn, db2DbStamp* pstamp)
{
    *pstamp = db2DbStamp{};
    // The pragmas themselves, not their table-valued forms: those compile a
    // statement of their own at every read, and a stamp is read per compile.
    db2DbStamp stamp;
    if (!_readPragma(pconn->pdb, "PRAGMA data_version", &pconn->pstStamp, &stamp.lDataVersion) ||
        !_readPragma(pconn->pdb, "PRAGMA schema_version", &pconn->pstSchema, &stamp.lSchemaVersion))
        return false;
    stamp.lChanges = sqlite3_total_changes64(pconn->pdb);
    *pstamp = stamp;
    return true;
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
    if (pconn->pstSchema)
        _finalize(&pconn->pstSchema);
    pconn->catColumns.mapTables.clear();
    pconn->catColumns.stamp = db2DbStamp{};
    if (pconn->catColumns.pstRead)
        _finalize(&pconn->catColumns.pstRead);
    if (pconn->catColumns.pstTable)
        _finalize(&pconn->catColumns.pstTable);
}

void db2CatBegin(db2Conn* pconn, bool boStamped, const db2DbStamp& stamp)
{
    db2CatColumns& cat = pconn->catColumns;
    if (boStamped && cat.stamp.lDataVersion >= 0 && cat.stamp == stamp)
        return;
    cat.mapTables.clear();
    cat.stamp = boStamped ? stamp : db2DbStamp{};
}

namespace {

// Names as the catalog compares them: blanks after the name do not count.
std::string_view _cut(std::string_view sv)
{
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    return sv;
}

std::string _text(sqlite3_stmt* pst, int iCol, bool* pboThere)
{
    const char* pzc = (const char*)sqlite3_column_text(pst, iCol);
    *pboThere = pzc != nullptr;
    return pzc ? pzc : "";
}

// Reads the rows of one table into *pmap; false when they cannot be read.
bool _readTable(sqlite3* pdb, db2CatColumns* pcat, std::string_view svSchema, std::string_view svTable,
                std::map<std::string, db2CatColumn>* pmap)
{
    if (!pcat->pstRead && sqlite3_prepare_v2(pdb,
                                             "SELECT NAME, COLTYPE, LENGTH, SCALE, NULLS, CODEPAGE, DBCSCODEPG, "
                                             "LONGLENGTH, TYPESCHEMA, TYPENAME FROM \"SYSIBM.SYSCOLUMNS\" "
                                             "WHERE TBCREATOR = ? AND TBNAME = ?",
                                             -1, &pcat->pstRead, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* pst = pcat->pstRead;
    // Reset however the read ends, a copy that throws included.
    std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)> reset(pst, [](sqlite3_stmt* p) {
        sqlite3_reset(p);
        sqlite3_clear_bindings(p);
    });
    sqlite3_bind_text(pst, 1, svSchema.data(), (int)svSchema.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(pst, 2, svTable.data(), (int)svTable.size(), SQLITE_TRANSIENT);
    int iRc;
    while ((iRc = sqlite3_step(pst)) == SQLITE_ROW) {
        const char* pzcName = (const char*)sqlite3_column_text(pst, 0);
        if (!pzcName)
            continue;
        db2CatColumn col;
        col.strType = _text(pst, 1, &col.boType);
        col.iLength = sqlite3_column_int(pst, 2);
        col.iScale = sqlite3_column_int(pst, 3);
        col.strNulls = _text(pst, 4, &col.boNulls);
        col.iCodePage = sqlite3_column_int(pst, 5);
        col.iDbcsCodePage = sqlite3_column_int(pst, 6);
        col.iLongLength = sqlite3_column_int(pst, 7);
        col.strTypeSchema = _text(pst, 8, &col.boTypeSchema);
        col.strTypeName = _text(pst, 9, &col.boTypeName);
        // A name given twice answers with its first row, as a search by name does.
        pmap->emplace(std::string(_cut(pzcName)), std::move(col));
    }
    return iRc == SQLITE_DONE;
}

} // namespace

const db2CatColumn* db2CatFind(sqlite3* pdb, db2CatColumns* pcat, std::string_view svSchema, std::string_view svTable,
                               std::string_view svColumn)
{
    std::string strKey(_cut(svSchema));
    strKey += '\0';
    strKey += _cut(svTable);
    auto it = pcat->mapTables.find(strKey);
    if (it == pcat->mapTables.end()) {
        std::map<std::string, db2CatColumn> map;
        if (!_readTable(pdb, pcat, svSchema, svTable, &map))
            return nullptr;
        it = pcat->mapTables.emplace(std::move(strKey), std::move(map)).first;
    }
    auto itCol = it->second.find(std::string(_cut(svColumn)));
    return itCol == it->second.end() ? nullptr : &itCol->second;
}

extern "C" int db2KeptStatements(SQLHDBC hdbc)
{
    db2Conn* pconn = db2ConnGet(hdbc);
    return pconn ? (int)pconn->vCompiled.size() : -1;
}
