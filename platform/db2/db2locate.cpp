// Finds a database the way the client does: the instance named by DB2INSTANCE,
// its home (ZALDB2_INSTHOME, else the home of the user of that name), the
// system database directory sqllib/sqldbdir/sqldbdir there, the database path
// and name of the alias, the local database directory of the partition
// <path>/<instance>/NODEnnnn/sqldbdir/sqldbdir and the database's subdirectory
// SQLnnnnn. The SQLite database that stands for the server is looked for as
// db2.sqlite in the subdirectory, then in the database path's parent (where
// the test-database builder writes it).
//
// Directory files: big-endian; a 208-byte header with the entry count at 20,
// the deleted count at 24 and an integrity stamp at 28 that the last 4 bytes of
// the file repeat; entries of (size - 2 x deleted - 212) / count bytes with the
// alias at 0 (8 bytes, blank-padded), the database name at 9 and the
// subdirectory at 19 (NUL-terminated), and, in entries of at least 248 bytes,
// the drive at 28 (NUL-terminated), the entry type at 244 and the node at 246.
#include "db2int.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

const size_t kHeader = 208;
const size_t kStampAt = 28;
const size_t kExtendedEntry = 248;

uint16_t _be16(const unsigned char* p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

// A NUL-terminated text of at most uMax bytes inside an entry.
std::string _text(const unsigned char* p, size_t uMax)
{
    size_t u = 0;
    while (u < uMax && p[u] != 0)
        u++;
    return std::string((const char*)p, u);
}

void _fill(char* pField, size_t uWidth, const std::string& str)
{
    std::memset(pField, ' ', uWidth);
    std::memcpy(pField, str.data(), std::min(uWidth, str.size()));
}

bool _exists(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0;
}

std::string _trimRight(std::string str)
{
    while (!str.empty() && (str.back() == ' ' || str.back() == 0))
        str.pop_back();
    return str;
}

} // namespace

std::string db2Upper(std::string_view sv)
{
    std::string str(sv);
    for (char& c : str)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return str;
}

int32_t db2InstanceHome(std::string* pstrInstance, std::string* pstrHome)
{
    const char* pzcInst = std::getenv("DB2INSTANCE");
    if (!pzcInst || !*pzcInst)
        return -1390;
    *pstrInstance = pzcInst;
    const char* pzcHome = std::getenv("ZALDB2_INSTHOME");
    if (pzcHome && *pzcHome) {
        *pstrHome = pzcHome;
        return 0;
    }
    struct passwd pw;
    struct passwd* ppw = nullptr;
    char acBuf[4096];
    if (getpwnam_r(pzcInst, &pw, acBuf, sizeof acBuf, &ppw) != 0 || !ppw)
        return -1390;
    *pstrHome = ppw->pw_dir;
    return 0;
}

// The whole of a file; false when it cannot be opened. Read with stdio, as a
// run reads these files a few times and needs no stream of its own for them.
static bool _readWhole(const std::string& strFile, std::string* pstrImage)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(strFile.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    pstrImage->clear();
    char acBuffer[4096];
    for (size_t uRead; (uRead = std::fread(acBuffer, 1, sizeof acBuffer, file.get())) > 0;)
        pstrImage->append(acBuffer, uRead);
    return true;
}

// The partition numbers that begin the lines of db2nodes.cfg: blanks, then a
// number with an optional sign; a line without one, or one beyond an int, is
// passed over.
static std::vector<int> _nodes(const std::string& strHome)
{
    std::vector<int> vNodes;
    std::string strImage;
    if (!_readWhole(strHome + "/sqllib/db2nodes.cfg", &strImage))
        return vNodes;
    std::string_view sv(strImage);
    while (!sv.empty()) {
        size_t uEnd = sv.find('\n');
        std::string_view svLine = sv.substr(0, uEnd);
        sv.remove_prefix(uEnd == sv.npos ? sv.size() : uEnd + 1);
        size_t uAt = 0;
        while (uAt < svLine.size() && std::isspace((unsigned char)svLine[uAt]))
            uAt++;
        if (uAt < svLine.size() && svLine[uAt] == '+' && uAt + 1 < svLine.size() && svLine[uAt + 1] != '-')
            uAt++;
        int iNode = 0;
        auto [p, ec] = std::from_chars(svLine.data() + uAt, svLine.data() + svLine.size(), iNode);
        if (ec == std::errc() && p != svLine.data() + uAt)
            vNodes.push_back(iNode);
    }
    return vNodes;
}

int db2DefaultNode(const std::string& strHome)
{
    const char* pzcNode = std::getenv("DB2NODE");
    if (pzcNode && *pzcNode)
        return std::atoi(pzcNode);
    std::vector<int> vNodes = _nodes(strHome);
    return vNodes.empty() ? 0 : *std::min_element(vNodes.begin(), vNodes.end());
}

bool db2NodeExists(const std::string& strHome, int iNode)
{
    std::vector<int> vNodes = _nodes(strHome);
    if (vNodes.empty())
        return iNode == 0;
    return std::find(vNodes.begin(), vNodes.end(), iNode) != vNodes.end();
}

// Entries of one directory file; the drive of a local directory's entries is
// the path it lies on. 0, -1031 (no file) or -1036 (stamp or sizes wrong).
[[nodiscard]] static int32_t _readDirectoryFile(const std::string& strFile, const std::string& strPath,
                                                std::vector<sqledinfo>* pvEntries)
{
    std::string strImage;
    if (!_readWhole(strFile, &strImage))
        return -1031;
    const unsigned char* p = (const unsigned char*)strImage.data();
    size_t uSize = strImage.size();
    if (uSize < kHeader + 4 || std::memcmp(p + kStampAt, p + uSize - 4, 4) != 0)
        return -1036;
    int iCount = (int16_t)_be16(p + 20);
    int iDeleted = (int16_t)_be16(p + 24);
    if (iCount < 0 || iDeleted < 0 || (size_t)2 * iDeleted + kHeader + 4 > uSize)
        return -1036;
    if (iCount == 0)
        return 0;
    size_t uEntry = (uSize - 2 * (size_t)iDeleted - kHeader - 4) / iCount;
    if (uEntry < 28)
        return -1036;
    bool boSystem = strPath.empty();
    for (int i = 0; i < iCount; i++) {
        const unsigned char* pe = p + kHeader + i * uEntry;
        sqledinfo e;
        std::memset(&e, 0, sizeof e);
        std::string strName = _text(pe + 9, 10);
        std::string strAlias = _trimRight(std::string((const char*)pe, 8));
        std::string strDrive = strPath;
        char cType = boSystem ? SQL_INDIRECT : SQL_HOME;
        uint16_t usNode = 0;
        if (uEntry >= kExtendedEntry) {
            if (boSystem) {
                strDrive = _text(pe + 28, 215);
                if (pe[244] != 0)
                    cType = (char)pe[244];
            }
            usNode = _be16(pe + 246);
        }
        _fill(e.alias, sizeof e.alias, strAlias.empty() ? strName : strAlias);
        _fill(e.dbname, sizeof e.dbname, strName);
        _fill(e.drive, sizeof e.drive, strDrive);
        _fill(e.intname, sizeof e.intname, _text(pe + 19, 9));
        e.type = cType;
        e.nodenum = usNode;
        pvEntries->push_back(e);
    }
    return 0;
}

static std::string _nodeDir(const std::string& strPath, const std::string& strInstance, int iNode)
{
    char acNode[16];
    std::snprintf(acNode, sizeof acNode, "NODE%04d", iNode);
    return strPath + "/" + strInstance + "/" + acNode;
}

int32_t db2ReadDirectory(const std::string& strPath, std::vector<sqledinfo>* pvEntries)
{
    pvEntries->clear();
    std::string strInstance, strHome;
    int32_t iRc = db2InstanceHome(&strInstance, &strHome);
    if (iRc)
        return iRc;
    // A local directory is the one of the partition the client addresses.
    std::string strFile = strPath.empty()
                              ? strHome + "/sqllib/sqldbdir/sqldbdir"
                              : _nodeDir(strPath, strInstance, db2DefaultNode(strHome)) + "/sqldbdir/sqldbdir";
    return _readDirectoryFile(strFile, strPath, pvEntries);
}

int32_t db2Locate(const std::string& strAlias, int iNode, db2Location* ploc, std::string* pstrTokens)
{
    *pstrTokens = strAlias;
    std::string strKey = db2Upper(strAlias);
    if (strKey.empty() || strKey.size() > 8)
        return -1001;
    int32_t iRc = db2InstanceHome(&ploc->strInstance, &ploc->strInstHome);
    if (iRc)
        return iRc;
    std::vector<sqledinfo> vEntries;
    iRc = db2ReadDirectory("", &vEntries);
    if (iRc == -1031)
        return -1013;
    if (iRc)
        return iRc;
    const sqledinfo* pfound = nullptr;
    for (const sqledinfo& e : vEntries) {
        if (e.type == SQL_INDIRECT && db2Upper(_trimRight(std::string(e.alias, 8))) == strKey) {
            pfound = &e;
            break;
        }
    }
    if (!pfound)
        return -1013;
    ploc->strAlias = strKey;
    ploc->strDbName = _trimRight(std::string(pfound->dbname, 8));
    ploc->strPath = _trimRight(std::string(pfound->drive, sizeof pfound->drive));
    ploc->iNode = iNode;
    if (!db2NodeExists(ploc->strInstHome, iNode)) {
        *pstrTokens = std::to_string(iNode);
        return -1469;
    }

    std::string strNodeDir = _nodeDir(ploc->strPath, ploc->strInstance, iNode);
    std::vector<sqledinfo> vLocal;
    iRc = _readDirectoryFile(strNodeDir + "/sqldbdir/sqldbdir", ploc->strPath, &vLocal);
    if (iRc == -1036)
        *pstrTokens = strNodeDir + "/sqldbdir/sqldbdir";
    if (iRc)
        return iRc == -1031 ? -1013 : iRc;
    for (const sqledinfo& e : vLocal)
        if (_trimRight(std::string(e.dbname, 8)) == ploc->strDbName)
            ploc->strSubdir = _trimRight(std::string(e.intname, 8));
    if (ploc->strSubdir.empty())
        return -1013;

    std::string strInDir = strNodeDir + "/" + ploc->strSubdir + "/db2.sqlite";
    size_t uSlash = ploc->strPath.find_last_of('/');
    std::string strBeside =
        (uSlash == std::string::npos ? std::string(".") : ploc->strPath.substr(0, uSlash)) + "/db2.sqlite";
    if (_exists(strInDir)) {
        ploc->strSqlite = strInDir;
    } else if (_exists(strBeside)) {
        ploc->strSqlite = strBeside;
    } else {
        *pstrTokens = strInDir;
        return -1036;
    }
    return 0;
}

// Strings compare as in DB2: the shorter one is taken as padded with blanks,
// so a CHAR value equals its text without the padding.
static int _padCompare(void*, int iLeft, const void* pvLeft, int iRight, const void* pvRight)
{
    const unsigned char* pl = (const unsigned char*)pvLeft;
    const unsigned char* pr = (const unsigned char*)pvRight;
    int iCommon = std::min(iLeft, iRight);
    int iRc = std::memcmp(pl, pr, iCommon);
    if (iRc)
        return iRc;
    const unsigned char* pTail = iLeft > iRight ? pl : pr;
    int iSign = iLeft > iRight ? 1 : -1;
    for (int i = iCommon; i < std::max(iLeft, iRight); i++)
        if (pTail[i] != ' ')
            return pTail[i] < ' ' ? -iSign : iSign;
    return 0;
}

db2ReadTxn::db2ReadTxn(sqlite3* pdb)
{
    if (sqlite3_get_autocommit(pdb) && sqlite3_exec(pdb, "BEGIN DEFERRED", nullptr, nullptr, nullptr) == SQLITE_OK)
        m_pdb = pdb;
}

db2ReadTxn::~db2ReadTxn()
{
    if (m_pdb && sqlite3_exec(m_pdb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_pdb, "ROLLBACK", nullptr, nullptr, nullptr);
}

int32_t db2OpenSqlite(const db2Location& loc, sqlite3** ppdb, std::string* pstrTokens)
{
    sqlite3* pdb = nullptr;
    // Read-write: the quiesce and unload-registration state lives in the same
    // database so that every process sees it.
    int iRc = sqlite3_open_v2(loc.strSqlite.c_str(), &pdb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (iRc != SQLITE_OK) {
        // Closed first: the token copy may throw.
        if (pdb)
            sqlite3_close_v2(pdb);
        *pstrTokens = loc.strSqlite;
        return -1036;
    }
    sqlite3_busy_timeout(pdb, 10000);
    // The database holds no indexes, so replacing the default collation
    // changes comparisons only, never a stored order.
    sqlite3_create_collation_v2(pdb, "BINARY", SQLITE_UTF8, nullptr, _padCompare, nullptr);
    if (db2RegisterFunctions(pdb) != SQLITE_OK) {
        sqlite3_close_v2(pdb);
        *pstrTokens = loc.strSqlite;
        return -1036;
    }
    *ppdb = pdb;
    return 0;
}
