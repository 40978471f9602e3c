// Catalog records from the catalog tables of a live database: one fixed query
// per kind of record, its result columns bound once into a frame of buffers
// described by a table of fetch forms, one record built per fetched row.
// Runs on one connection from one thread at a time; keeps no state.
#include "vrk3sqlcat.h"

#include "oassert.h"
#include "obf.h"
#include "ofail.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3config.h"
#include "vrk3db2util.h"
#include "vrk3sysibm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <span>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

OMSGS_MODULE("$SQLCAT", nullptr);

namespace {

const char* const kQueryTablespaces =
    "SELECT TBSPACE, DEFINER, CREATE_TIME, TBSPACEID, TBSPACETYPE, DATATYPE, EXTENTSIZE, PREFETCHSIZE, OVERHEAD, "
    "TRANSFERRATE, REMARKS, NGNAME, BUFFERPOOLID, PAGESIZE, DROP_RECOVERY FROM SYSIBM.SYSTABLESPACES WHERE TBSPACE "
    "<> 'SYSCATSPACE' AND (DATATYPE = 'A' OR DATATYPE = 'L')";
const char* const kQueryTablespace =
    "SELECT TBSPACE, DEFINER, CREATE_TIME, TBSPACEID, TBSPACETYPE, DATATYPE, EXTENTSIZE, PREFETCHSIZE, OVERHEAD, "
    "TRANSFERRATE, REMARKS, NGNAME, BUFFERPOOLID, PAGESIZE, DROP_RECOVERY FROM SYSIBM.SYSTABLESPACES WHERE TBSPACE = ?";
#define SQLCAT_TABLE_COLUMNS \
    "SELECT NAME, CREATOR, TYPE, CTIME, REMARKS, COLCOUNT, FID, TID, CARD, NPAGES, FPAGES, OVERFLOW, PARENTS, " \
    "CHILDREN, SELFREFS, KEYCOLUMNS, KEYOBID, BASE_NAME, BASE_SCHEMA, TBSPACE , INDEX_TBSPACE, LONG_TBSPACE, " \
    "KEYUNIQUE, CHECKCOUNT, STATS_TIME, DEFINER, DATA_CAPTURE, STATUS, CONST_CHECKED, PMAP_ID, LOG_ATTRIBUTE, " \
    "PCTFREE, ROWTYPESCHEMA, ROWTYPENAME, APPEND_MODE, PARTITION_MODE, REFRESH, REFRESH_TIME, LOCKSIZE, VOLATILE, " \
    "PACKED_DESC FROM   SYSIBM.SYSTABLES WHERE  "
const char* const kQueryTables = SQLCAT_TABLE_COLUMNS "TID = ? AND TYPE = 'T'";
const char* const kQueryTable = SQLCAT_TABLE_COLUMNS "NAME = ? AND CREATOR = ? ";
const char* const kQuerySameObject =
    "SELECT NAME, CREATOR FROM SYSIBM.SYSTABLES WHERE TID = ? AND FID = ? AND TYPE = 'T'";
const char* const kQueryColumns =
    "SELECT NAME, TBNAME, TBCREATOR, REMARKS, COLTYPE, NULLS, CODEPAGE, DBCSCODEPG, LENGTH, SCALE, COLNO, COLCARD, "
    "HIGH2KEY, LOW2KEY, AVGCOLLEN, KEYSEQ, TYPENAME, TYPESCHEMA, DEFAULT, LONGLENGTH, LOGGED, COMPACT, NQUANTILES, "
    "NMOSTFREQ, COMPOSITE_CODEPAGE, PARTKEYSEQ, SOURCE_TABSCHEMA, SOURCE_TABNAME, HIDDEN, GENERATED, INLINE_LENGTH, "
    "NUMNULLS, DATAMODEL, SUB_COUNT, SUB_DELIM_LENGTH, IDENTITY FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? AND "
    "TBNAME = ? ORDER BY TBNAME, COLNO ASC";
// The distinct type of a column: its source type, length and scale, and its id.
const char* const kQueryDatatype = "SELECT SOURCETYPE, LENGTH, SCALE, TYPEID FROM SYSIBM.SYSDATATYPES WHERE SCHEMA = ? "
                                   "AND NAME = ? AND METATYPE = 'T'";
const char* const kQueryTSFromTB = "SELECT TBSPACE, TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?";
const char* const kQueryTbsParts = "SELECT NODENUM FROM SYSIBM.SYSNODEGROUPDEF WHERE NGNAME = (SELECT NGNAME FROM "
                                   "SYSIBM.SYSTABLESPACES WHERE TBSPACE = ?)";

// Marker buffers of names: a catalog name is at most 128 bytes.
constexpr int kNameBuffer = 129;
constexpr int kPiece = 4096;
constexpr int16_t kFlagTablespace = 2;
constexpr int16_t kFlagTable = 5;
constexpr int16_t kFlagColumn = 1;

bool _cliOk(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// How one result column is fetched: text of n bytes with its NUL, or a number.
struct _sqlcatForm
{
    SQLSMALLINT sCType;
    SQLINTEGER iSize;
};
constexpr _sqlcatForm T(int n)
{
    return {SQL_C_CHAR, n};
}
constexpr _sqlcatForm kS16{SQL_C_SHORT, 2};
constexpr _sqlcatForm kS32{SQL_C_LONG, 4};
constexpr _sqlcatForm kS64{SQL_C_SBIGINT, 8};
constexpr _sqlcatForm kF64{SQL_C_DOUBLE, 8};
constexpr _sqlcatForm kLoc{SQL_C_BLOB_LOCATOR, 8};

const _sqlcatForm aformTablespace[] = {T(129), T(129), T(32),  kS32,   T(2), T(2), kS32, kS32,
                                       kF64,   kF64,   T(255), T(129), kS32, kS32, T(2)};
const _sqlcatForm aformTable[] = {T(129), T(129), T(2),  T(32),  T(255), kS16, kS16,   kS16,   kS64,   kS32,   kS32,
                                  kS32,   kS16,   kS16,  kS16,   kS16,   kS16, T(129), T(129), T(129), T(129), T(129),
                                  kS16,   kS16,   T(32), T(129), T(2),   T(2), T(33),  kS16,   T(2),   kS16,   T(129),
                                  T(129), T(2),   T(2),  T(2),   T(27),  T(2), T(2),   kLoc};
// LENGTH is fetched 32 bits wide: a LOB's length in it passes 16 bits.
const _sqlcatForm aformColumn[] = {T(129), T(129), T(129), T(255), T(9),   T(2), kS16, kS16,   kS32,
                                   kS16,   kS16,   kS64,   T(255), T(255), kS32, kS16, T(129), T(129),
                                   T(255), kS32,   T(2),   T(2),   kS16,   kS16, kS16, kS16,   T(129),
                                   T(129), T(2),   T(2),   kS32,   kS64,   kS16, kS16, kS32,   T(2)};
const _sqlcatForm aformParts[] = {kS16};
const _sqlcatForm aformDatatype[] = {T(129), kS32, kS16, kS32};
const _sqlcatForm aformTSFromTB[] = {T(129), T(2)};
const _sqlcatForm aformNameCreator[] = {T(129), T(129)};

// The bound buffers of one statement's result columns and their indicators;
// allocated once per call, reused by every row.
struct _sqlcatFrame
{
    std::span<const _sqlcatForm> forms;
    std::vector<size_t> offsets;
    std::vector<SQLINTEGER> indicators;
    std::vector<char> bytes;
    bool boNoMemory = false; // a text of a row could not be kept

    explicit _sqlcatFrame(std::span<const _sqlcatForm> f) : forms(f), offsets(f.size()), indicators(f.size())
    {
        size_t ul = 0;
        for (size_t i = 0; i < f.size(); i++) {
            offsets[i] = ul;
            ul += (static_cast<size_t>(f[i].iSize) + 7) & ~size_t{7};
        }
        bytes.assign(ul, 0);
    }
    char* at(int i) { return bytes.data() + offsets[i - 1]; }
    bool isNull(int i) const { return indicators[i - 1] == SQL_NULL_DATA; }

    SQLRETURN bind(SQLHSTMT hstmt)
    {
        for (size_t i = 0; i < forms.size(); i++) {
            SQLRETURN rc = SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(i + 1), forms[i].sCType,
                                      bytes.data() + offsets[i], forms[i].iSize, &indicators[i]);
            if (!_cliOk(rc))
                return rc;
        }
        return SQL_SUCCESS;
    }

    // The text as a string; none for a NULL. A length past the buffer keeps
    // what the buffer holds.
    ochar* text(int i)
    {
        if (isNull(i))
            return nullptr;
        const char* pc = at(i);
        size_t ulHeld = strnlen(pc, static_cast<size_t>(forms[i - 1].iSize));
        size_t ulLen = indicators[i - 1] < 0 ? ulHeld : std::min(ulHeld, static_cast<size_t>(indicators[i - 1]));
        ochar* pchar = ocharCreateFromFixed(pc, static_cast<int>(ulLen), gconfig.gccsidMixed);
        if (pchar == nullptr)
            boNoMemory = true;
        return pchar;
    }
    // A text column that is never NULL in the catalog still gets a string.
    ochar* textAlways(int i)
    {
        if (!isNull(i))
            return text(i);
        ochar* pchar = ocharCreateFromFixed("", 0, gconfig.gccsidMixed);
        if (pchar == nullptr)
            boNoMemory = true;
        return pchar;
    }
    char ch(int i) { return isNull(i) ? ' ' : at(i)[0]; }
    int16_t s16(int i, int16_t sNull = 0)
    {
        int16_t s;
        std::memcpy(&s, at(i), sizeof s);
        return isNull(i) ? sNull : s;
    }
    int32_t s32(int i)
    {
        int32_t l;
        std::memcpy(&l, at(i), sizeof l);
        return isNull(i) ? 0 : l;
    }
    int64_t s64(int i)
    {
        int64_t ll;
        std::memcpy(&ll, at(i), sizeof ll);
        return isNull(i) ? 0 : ll;
    }
    double f64(int i)
    {
        double d;
        std::memcpy(&d, at(i), sizeof d);
        return isNull(i) ? 0.0 : d;
    }
};

// Name of the connection's data source for VRKU019E and VRKU020E.
std::string _dataSource(SQLHDBC hdbc)
{
    char acName[255];
    SQLSMALLINT sLen = 0;
    acName[0] = '\0';
    if (!_cliOk(SQLGetInfo(hdbc, SQL_DATA_SOURCE_NAME, acName, sizeof acName, &sLen)))
        acName[0] = '\0';
    acName[sizeof acName - 1] = '\0';
    return acName;
}

std::string _dataSource(SQLHDBC hdbc, const char* pzcTbs)
{
    std::string str = _dataSource(hdbc);
    if (pzcTbs != nullptr)
        str += std::string(".") + pzcTbs;
    return str;
}

// A name as a NUL-terminated marker value; false when it is longer than any
// catalog name, which then cannot match.
bool _nameMarker(const ochar* pchar, char (&acBuffer)[kNameBuffer])
{
    if (pchar == nullptr || pchar->iSizeUsed < 0 || pchar->iSizeUsed >= kNameBuffer)
        return false;
    std::memcpy(acBuffer, ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
    acBuffer[pchar->iSizeUsed] = '\0';
    return true;
}

// One statement from allocation to its first fetch.
struct _sqlcatQuery
{
    SQLHDBC hdbc;
    SQLHSTMT hstmt = 0;
    const char* pzcText = nullptr;
    char acRows[2 * kNameBuffer + 8] = {}; // whose rows these are ("table Z.T"), for the report of a damaged value
    explicit _sqlcatQuery(SQLHDBC h) : hdbc(h) {}
    _sqlcatQuery(const _sqlcatQuery&) = delete;
    _sqlcatQuery& operator=(const _sqlcatQuery&) = delete;
    ~_sqlcatQuery()
    {
        if (hstmt != 0)
            SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }

    uint32_t prepare(const char* pzcQuery)
    {
        pzcText = pzcQuery;
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
        if (!_cliOk(rc)) {
            hstmt = 0;
            OMSGS_TRACE("SQLAllocHandle Failed sqlrc %i, hdbc(%i)\n", static_cast<int>(rc), static_cast<int>(hdbc));
            sqlcatGetDb2ErrorInfo(SQL_HANDLE_DBC, hdbc, rc);
            return SQLCAT_RC_ALLOC;
        }
        rc = SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(pzcQuery)), SQL_NTS);
        if (!_cliOk(rc)) {
            OMSGS_TRACE("SQLPrepare Failed sqlrc %i, hstmt(%i)\n", static_cast<int>(rc), static_cast<int>(hstmt));
            sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
            return SQLCAT_RC_PREPARE;
        }
        return 0;
    }

    uint32_t bindText(SQLUSMALLINT usMarker, SQLSMALLINT sSqlType, SQLUINTEGER ulSize, char* pcBuffer,
                      SQLINTEGER* piInd)
    {
        *piInd = SQL_NTS;
        return _checkBind(SQLBindParameter(hstmt, usMarker, SQL_PARAM_INPUT, SQL_C_CHAR, sSqlType, ulSize, 0, pcBuffer,
                                           static_cast<SQLINTEGER>(ulSize), piInd));
    }

    uint32_t bindShort(SQLUSMALLINT usMarker, int16_t* ps)
    {
        return _checkBind(
            SQLBindParameter(hstmt, usMarker, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, ps, 0, nullptr));
    }

    uint32_t _checkBind(SQLRETURN rc)
    {
        if (_cliOk(rc))
            return 0;
        OMSGS_TRACE("SQLBindParameter Failed sqlrc %i, hstmt(%i)\n", static_cast<int>(rc), static_cast<int>(hstmt));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
        return SQLCAT_RC_BIND;
    }

    // Execute, bind the result columns and fetch the first row: 0 with a row,
    // SQL_NO_DATA's outcome left to the caller through *pboEmpty.
    uint32_t open(_sqlcatFrame* pframe, const std::string& strSource, bool* pboEmpty)
    {
        *pboEmpty = false;
        SQLRETURN rc = SQLExecute(hstmt);
        if (rc != SQL_SUCCESS) {
            // The failure first, then DB2's reason for it.
            uint32_t ulRc = orcFail(SQLCAT_RC_EXECUTE, vrku020e, static_cast<int>(strSource.size()), strSource.c_str());
            sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
            return ulRc;
        }
        rc = pframe->bind(hstmt);
        if (!_cliOk(rc)) {
            sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
            return SQLCAT_RC_EXECUTE;
        }
        return fetch(strSource, pboEmpty);
    }

    // The next row; *pboEnd at no data. A failing fetch ends the rows with the
    // execute's code, so that a cut result never passes for a whole one.
    uint32_t fetch(const std::string& strSource, bool* pboEnd)
    {
        SQLRETURN rc = SQLFetch(hstmt);
        *pboEnd = rc == SQL_NO_DATA;
        if (*pboEnd || _cliOk(rc))
            return 0;
        char acColumn[40];
        // Fixed buffers: this path allocates nothing, as memory may be short.
        char acSource[300];
        if (_castFailed(acColumn)) {
            std::snprintf(acSource, sizeof acSource, "catalog of %s", strSource.c_str());
            return orcDamaged(SQLCAT_RC_DAMAGED, acSource, "%s%sits %s is not a value of the column's type", acRows,
                              acRows[0] == '\0' ? "" : ": ", acColumn);
        }
        // The failure first, then DB2's reason for it.
        uint32_t ulRc = orcFail(SQLCAT_RC_EXECUTE, vrku020e, static_cast<int>(strSource.size()), strSource.c_str());
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
        return ulRc;
    }

    // True when the fetch failed on a catalog value that the client cannot
    // cast to its column's type (SQLSTATE 22018): damage of the catalog, not
    // of the connection. The catalog column's name, from the query's select
    // list, into acColumn.
    bool _castFailed(char (&acColumn)[40])
    {
        SQLCHAR acState[6] = {}, acText[256] = {};
        SQLINTEGER iNative = 0;
        SQLSMALLINT sLen = 0;
        if (!_cliOk(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, acState, &iNative, acText, sizeof acText, &sLen)) ||
            std::memcmp(acState, "22018", 5) != 0)
            return false;
        std::snprintf(acColumn, sizeof acColumn, "value");
        const char* pzcColumn = std::strstr(reinterpret_cast<const char*>(acText), "(column ");
        int iColumn = pzcColumn != nullptr ? std::atoi(pzcColumn + 8) : 0;
        std::string_view sv = pzcText != nullptr ? pzcText : "";
        size_t ulFrom = sv.find("SELECT ");
        size_t ulEnd = sv.find(" FROM ");
        if (iColumn <= 0 || ulFrom == std::string_view::npos || ulEnd == std::string_view::npos)
            return true;
        sv = sv.substr(ulFrom + 7, ulEnd - ulFrom - 7);
        for (int i = 1; i < iColumn && !sv.empty(); i++) {
            size_t ulComma = sv.find(',');
            sv = ulComma == std::string_view::npos ? std::string_view() : sv.substr(ulComma + 1);
        }
        sv = sv.substr(0, sv.find(','));
        while (!sv.empty() && sv.front() == ' ')
            sv.remove_prefix(1);
        if (!sv.empty())
            std::snprintf(acColumn, sizeof acColumn, "%.*s value", static_cast<int>(std::min<size_t>(sv.size(), 30)),
                          sv.data());
        return true;
    }
};

// Releases a record that joins no chain: the loaders' records carry no kind,
// so the kind is given for the release.
void _release(void* precord, int16_t sObid, int16_t sFlag)
{
    auto* pheader = static_cast<osysibmHeader*>(precord);
    pheader->Obid = sObid;
    pheader->Flag = sFlag;
    osysibmDestroy(precord);
}

// Memory ran out: the load ends with a message and a code.
[[nodiscard]] uint32_t _noMemory()
{
    return orcNoMemory(SQLCAT_RC_ALLOC, "LOADING THE CATALOG");
}

template <typename R>
R* _newRecord()
{
    return static_cast<R*>(std::calloc(1, sizeof(R)));
}

SYSTABLESPACE* _buildTablespace(_sqlcatFrame& f)
{
    auto* p = _newRecord<SYSTABLESPACE>();
    if (p == nullptr)
        return nullptr;
    p->NAME = f.textAlways(1);
    p->CREATOR = f.textAlways(2);
    p->CREATEDTS = f.textAlways(3);
    p->OBID = static_cast<int16_t>(f.s32(4));
    p->TBSPACETYPE = f.ch(5);
    p->DATATYPE = f.ch(6);
    p->EXTENTSIZE = f.s32(7);
    p->PREFETCHSIZE = f.s32(8);
    p->OVERHEAD = f.f64(9);
    p->TRANSFERRATE = f.f64(10);
    p->REMARKS = f.text(11);
    p->NGNAME = f.textAlways(12);
    p->BUFFERPOOLID = f.s32(13);
    p->PAGESIZE = f.s32(14);
    p->DROP_RECOVERY = f.ch(15);
    if (f.boNoMemory) {
        _release(p, OSYSIBM_OBID_SYSTABLESPACE, kFlagTablespace);
        return nullptr;
    }
    return p;
}

// The packed descriptor through its locator, in pieces of 4,096 bytes.
[[nodiscard]] uint32_t _readPackedDesc(SQLHDBC hdbc, SQLINTEGER iLocator, ochar** ppchar)
{
    _sqlcatQuery q{hdbc};
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &q.hstmt);
    if (!_cliOk(rc)) {
        q.hstmt = 0;
        OMSGS_TRACE("SQLAllocHandle failed sqlrc %i, hdbc(%i)\n", static_cast<int>(rc), static_cast<int>(hdbc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_DBC, hdbc, rc);
        return SQLCAT_RC_ALLOC;
    }
    SQLINTEGER iLength = 0, iInd = 0;
    rc = SQLGetLength(q.hstmt, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd);
    if (!_cliOk(rc) || iLength < 0) {
        OMSGS_TRACE("SQLGetLength failed sqlrc %i, hdbc(%i)\n", static_cast<int>(rc), static_cast<int>(hdbc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, q.hstmt, rc);
        return SQLCAT_RC_PACKED_DESC;
    }
    ochar* pchar = ocharCreate(std::max<int>(iLength, 1), OCHAR_CCSID_BIT_DATA);
    if (pchar == nullptr)
        return _noMemory();
    char acPiece[kPiece + 1];
    SQLINTEGER iPiece = std::min<SQLINTEGER>(iLength, kPiece);
    SQLUINTEGER ulPos = 1;
    SQLINTEGER iLeft = iLength;
    while (iLeft > 0) {
        SQLINTEGER iRead = 0;
        rc = SQLGetSubString(q.hstmt, SQL_C_BLOB_LOCATOR, iLocator, ulPos, static_cast<SQLUINTEGER>(iPiece),
                             SQL_C_BINARY, acPiece, sizeof acPiece, &iRead, &iInd);
        if (rc == SQL_NO_DATA)
            break;
        // More bytes than asked would run past the piece: the descriptor is
        // not to be trusted then.
        if (!_cliOk(rc) || iRead < 0 || iRead > iPiece) {
            OMSGS_TRACE("SQLGetSubString failed sqlrc %i, hdbc(%i)\n", static_cast<int>(rc), static_cast<int>(hdbc));
            sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, q.hstmt, rc);
            ocharDestroy(pchar);
            return SQLCAT_RC_PACKED_DESC;
        }
        OMSGS_TRACE("Longueur lue LOB : %ld \n", static_cast<long>(iRead));
        if (ocharAppendFixed(pchar, acPiece, iRead) != 0) {
            ocharDestroy(pchar);
            return _noMemory();
        }
        iLeft -= iRead;
        ulPos += static_cast<SQLUINTEGER>(iPiece);
        if (iLeft < kPiece)
            iPiece = iLeft;
    }
    // A descriptor that came back shorter than its length is cut.
    if (iLeft != 0) {
        OMSGS_TRACE("SQLGetSubString failed sqlrc %i, hdbc(%i)\n", static_cast<int>(rc), static_cast<int>(hdbc));
        ocharDestroy(pchar);
        return SQLCAT_RC_PACKED_DESC;
    }
    *ppchar = pchar;
    return 0;
}

// A table record from the bound row, or none with the failing code.
SYSTABLES* _buildTable(_sqlcatFrame& f, SQLHDBC hdbc, void* pOwner, uint32_t* prc)
{
    auto* p = _newRecord<SYSTABLES>();
    if (p == nullptr) {
        *prc = _noMemory();
        return nullptr;
    }
    p->header.pOwner = pOwner;
    p->NAME = f.textAlways(1);
    p->CREATOR = f.textAlways(2);
    p->TYPE = f.ch(3);
    p->CREATEDTS = f.textAlways(4);
    p->REMARKS = f.text(5);
    p->COLCOUNT = f.s16(6);
    p->OBID = f.s16(7);
    p->TID = f.s16(8);
    p->CARD = f.s64(9);
    p->NPAGES = f.s32(10);
    p->FPAGES = f.s32(11);
    p->OVERFLOW = f.s32(12);
    p->PARENTS = f.s16(13, -1);
    p->CHILDREN = f.s16(14, -1);
    p->SELFREFS = f.s16(15, -1);
    p->KEYCOLUMNS = f.s16(16, -1);
    p->KEYOBID = f.s16(17, -1);
    p->BASE_NAME = f.text(18);
    p->BASE_SCHEMA = f.text(19);
    p->TSNAME = f.text(20);
    p->INDEX_TBSPACE = f.text(21);
    p->LONG_TBSPACE = f.text(22);
    p->CHECKS = f.s16(24);
    p->STATSTIME = f.text(25);
    p->DEFINER = f.textAlways(26);
    p->DATACAPTURE = f.ch(27);
    p->STATUS = f.ch(28);
    p->CONST_CHECKED = f.textAlways(29);
    p->PMAP_ID = f.s16(30, -1);
    p->LOG_ATTRIBUTE = f.ch(31);
    p->PCTFREE = f.s16(32);
    p->ROWTYPESCHEMA = f.text(33);
    p->ROWTYPENAME = f.text(34);
    p->APPEND_MODE = f.ch(35);
    p->PARTITION_MODE = f.ch(36);
    p->REFRESH = f.ch(37);
    p->REFRESH_TIME = f.text(38);
    p->LOCKSIZE = f.ch(39);
    p->VOLATILE = f.ch(40);
    if (f.boNoMemory) {
        _release(p, OSYSIBM_OBID_SYSTABLES, kFlagTable);
        *prc = _noMemory();
        return nullptr;
    }
    if (!f.isNull(41)) {
        SQLINTEGER iLocator;
        std::memcpy(&iLocator, f.at(41), sizeof iLocator);
        *prc = _readPackedDesc(hdbc, iLocator, &p->PACKED_DESC);
        if (*prc != 0) {
            _release(p, OSYSIBM_OBID_SYSTABLES, kFlagTable);
            return nullptr;
        }
    }
    return p;
}

[[nodiscard]] uint32_t _loadTablespaces(ochaine* pchaine, const ochar* pcharName, SQLHDBC hdbc)
{
    char acName[kNameBuffer] = {};
    std::string strSource = pcharName == nullptr ? _dataSource(hdbc) : "";
    if (pcharName != nullptr) {
        bool boFits = _nameMarker(pcharName, acName);
        strSource = _dataSource(hdbc, boFits ? acName : "");
        if (!boFits) {
            strSource += std::string(ocharGetBuffer(pcharName), static_cast<size_t>(std::max(pcharName->iSizeUsed, 0)));
            return orcFail(SQLCAT_RC_TBS_NOT_FOUND, vrku019e, static_cast<int>(strSource.size()), strSource.c_str());
        }
    }
    _sqlcatQuery q{hdbc};
    uint32_t ulRc = q.prepare(pcharName == nullptr ? kQueryTablespaces : kQueryTablespace);
    SQLINTEGER iInd = 0;
    if (ulRc == 0 && pcharName != nullptr)
        ulRc = q.bindText(1, SQL_CHAR, kNameBuffer, acName, &iInd);
    if (ulRc != 0)
        return ulRc;
    _sqlcatFrame f(aformTablespace);
    bool boEnd = false;
    ulRc = q.open(&f, strSource, &boEnd);
    if (ulRc == 0 && boEnd)
        return orcFail(SQLCAT_RC_TBS_NOT_FOUND, vrku019e, static_cast<int>(strSource.size()), strSource.c_str());
    while (ulRc == 0 && !boEnd) {
        SYSTABLESPACE* p = _buildTablespace(f);
        if (p == nullptr)
            return _noMemory();
        ochaineAppend(pchaine, p);
        ulRc = q.fetch(strSource, &boEnd);
    }
    return ulRc;
}

// A table's rows are those of its object: a second table of the tablespace
// that names the same object would be unloaded from the other's rows, and
// nothing in the pages tells which of the two the catalog meant.
[[nodiscard]] uint32_t _checkOwnObject(const SYSTABLES* ptable, const char* pzcCreator, const char* pzcName,
                                       SQLHDBC hdbc)
{
    _sqlcatQuery q{hdbc};
    int16_t sTid = ptable->TID, sFid = ptable->OBID;
    uint32_t ulRc = q.prepare(kQuerySameObject);
    if (ulRc == 0)
        ulRc = q.bindShort(1, &sTid);
    if (ulRc == 0)
        ulRc = q.bindShort(2, &sFid);
    _sqlcatFrame f(aformNameCreator);
    bool boEnd = false;
    std::string strSource = _dataSource(hdbc);
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    while (ulRc == 0 && !boEnd) {
        std::string strName(f.at(1), strnlen(f.at(1), 129)), strCreator(f.at(2), strnlen(f.at(2), 129));
        strName.erase(strName.find_last_not_of(' ') + 1);
        strCreator.erase(strCreator.find_last_not_of(' ') + 1);
        if (strName != pzcName || strCreator != pzcCreator) {
            std::string strObject = "catalog of " + strSource;
            return orcDamaged(SQLCAT_RC_DAMAGED, strObject.c_str(),
                              "table %s.%s: its object id %d in tablespace id %d is that of table %s.%s too",
                              pzcCreator, pzcName, static_cast<int>(sFid), static_cast<int>(sTid), strCreator.c_str(),
                              strName.c_str());
        }
        ulRc = q.fetch(strSource, &boEnd);
    }
    return ulRc;
}

} // namespace

void sqlcatGetDb2ErrorInfo(SQLSMALLINT sHandleType, SQLHANDLE handle, SQLSMALLINT sRc)
{
    db2utilGetHandleInfo(sHandleType, handle, sRc);
}

uint32_t sqlcatGetTablespaces(ochaine* pchaine, SQLHDBC hdbc)
{
    OMSGS_TRACE_IN("sqlcatGetTablespaces");
    uint32_t ulRc = _loadTablespaces(pchaine, nullptr, hdbc);
    OMSGS_TRACE_OUT("sqlcatGetTablespaces", ulRc);
    return ulRc;
}

uint32_t sqlcatGetTablespace(ochaine* pchaine, const ochar* pcharName, SQLHDBC hdbc)
{
    OMSGS_TRACE_IN("sqlcatGetTablespace");
    uint32_t ulRc = _loadTablespaces(pchaine, pcharName, hdbc);
    OMSGS_TRACE_OUT("sqlcatGetTablespace", ulRc);
    return ulRc;
}

uint32_t sqlcatGetTables(SYSTABLESPACE* ptbs, SQLHDBC hdbc)
{
    OMSGS_TRACE_IN("sqlcatGetTables");
    OMSGS_TRACE("sqlcatGetTables\n");
    _sqlcatQuery q{hdbc};
    int16_t sTid = ptbs->OBID;
    uint32_t ulRc = q.prepare(kQueryTables);
    if (ulRc == 0)
        ulRc = q.bindShort(1, &sTid);
    _sqlcatFrame f(aformTable);
    bool boEnd = false;
    std::string strSource = _dataSource(hdbc);
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    if (ulRc == 0 && boEnd)
        ulRc = SQLCAT_RC_NO_ROW;
    while (ulRc == 0 && !boEnd) {
        SYSTABLES* p = _buildTable(f, hdbc, ptbs, &ulRc);
        if (p == nullptr)
            break;
        ochaineAppend(ptbs->TABLES_CHILD, p);
        ulRc = q.fetch(strSource, &boEnd);
    }
    OMSGS_TRACE_OUT("sqlcatGetTables", ulRc);
    return ulRc;
}

namespace {

// A table and its columns, released whole.
void _releaseTable(SYSTABLES* p)
{
    // Its columns go with it, so they get their kind too.
    if (p->COLUMNS_CHILD != nullptr)
        for (void* pcol = p->COLUMNS_CHILD->pitemTop; pcol != nullptr;
             pcol = static_cast<osysibmHeader*>(pcol)->ItemNext) {
            static_cast<osysibmHeader*>(pcol)->Obid = OSYSIBM_OBID_SYSCOLUMNS;
            static_cast<osysibmHeader*>(pcol)->Flag = kFlagColumn;
        }
    _release(p, OSYSIBM_OBID_SYSTABLES, kFlagTable);
}

// The look-up proper; the table is in *pp as soon as it exists, so that the
// caller releases it when a standard container throws.
[[nodiscard]] uint32_t _getTable(char* pzcCreator, char* pzcName, SQLHDBC hdbc, SYSTABLES** pp)
{
    SYSTABLES*& p = *pp;
    uint32_t ulRc = 0;
    {
        _sqlcatQuery q{hdbc};
        SQLINTEGER iIndName = 0, iIndCreator = 0;
        ulRc = q.prepare(kQueryTable);
        if (ulRc == 0)
            ulRc = q.bindText(1, SQL_VARCHAR, 0, pzcName, &iIndName);
        if (ulRc == 0)
            ulRc = q.bindText(2, SQL_VARCHAR, 0, pzcCreator, &iIndCreator);
        _sqlcatFrame f(aformTable);
        bool boEnd = false;
        if (ulRc == 0)
            ulRc = q.open(&f, _dataSource(hdbc), &boEnd);
        if (ulRc == 0 && boEnd)
            ulRc = SQLCAT_RC_TABLE_NOT_FOUND;
        if (ulRc == 0)
            p = _buildTable(f, hdbc, nullptr, &ulRc);
    }
    if (p == nullptr)
        return ulRc;
    if (p->TYPE == 'T' && (ulRc = _checkOwnObject(p, pzcCreator, pzcName, hdbc)) != 0)
        return ulRc;
    p->COLUMNS_CHILD = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS);
    if (p->COLUMNS_CHILD == nullptr)
        return _noMemory();
    p->COLUMNS_CHILD->procPrintItem = sysibmColOchainePrintServices;
    return sqlcatGetColumns(p, hdbc);
}

} // namespace

SYSTABLES* sqlcatGetTable(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc, uint32_t* prc)
{
    OMSGS_TRACE_IN("sqlcatGetTable");
    OMSGS_TRACE("sqlcatGetTable\n");
    *prc = 0;
    char acName[kNameBuffer], acCreator[kNameBuffer];
    if (!_nameMarker(pcharName, acName) || !_nameMarker(pcharCreator, acCreator)) {
        *prc = SQLCAT_RC_TABLE_NOT_FOUND;
        return nullptr;
    }
    SYSTABLES* p = nullptr;
    try {
        *prc = _getTable(acCreator, acName, hdbc, &p);
    } catch (const std::bad_alloc&) {
        *prc = _noMemory();
    }
    if (*prc != 0) {
        if (p != nullptr)
            _releaseTable(p);
        return nullptr;
    }
    if (p->TYPE != 'T')
        *prc = SQLCAT_RC_NOT_TABLE;
    return p;
}

bool sqlcatTablesNamedAlike(const ochar* pcharName, SQLHDBC hdbc, char* pcOut, size_t ulOut)
{
    OASSERT(pcOut != nullptr && ulOut > 0);
    *pcOut = '\0';
    char acName[kNameBuffer];
    if (!_nameMarker(pcharName, acName))
        return false;
    for (char* pc = acName; *pc != '\0'; pc++)
        *pc = static_cast<char>(std::toupper(static_cast<unsigned char>(*pc)));
    SQLHSTMT hstmt = 0;
    if (!_cliOk(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt)))
        return false;
    SQLINTEGER iInd = SQL_NTS, iIndCreator = 0, iIndTable = 0;
    char acCreator[kNameBuffer] = {}, acTable[kNameBuffer] = {};
    static const char* const pzcQuery =
        "SELECT CREATOR, NAME FROM SYSIBM.SYSTABLES WHERE UPPER(NAME) = ? AND TYPE = 'T' ORDER BY CREATOR, NAME";
    bool boOk = _cliOk(SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(pzcQuery)), SQL_NTS)) &&
                _cliOk(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kNameBuffer, 0, acName,
                                        kNameBuffer, &iInd)) &&
                _cliOk(SQLExecute(hstmt)) &&
                _cliOk(SQLBindCol(hstmt, 1, SQL_C_CHAR, acCreator, kNameBuffer, &iIndCreator)) &&
                _cliOk(SQLBindCol(hstmt, 2, SQL_C_CHAR, acTable, kNameBuffer, &iIndTable));
    size_t ulUsed = 0;
    for (int iFound = 0; boOk && iFound < 3 && _cliOk(SQLFetch(hstmt)); iFound++) {
        // Catalog names are padded in some clients: the blanks are no part of them.
        for (char* pz : {acCreator, acTable})
            for (size_t ul = strnlen(pz, kNameBuffer); ul > 0 && pz[ul - 1] == ' '; ul--)
                pz[ul - 1] = '\0';
        int iLen =
            std::snprintf(pcOut + ulUsed, ulOut - ulUsed, "%s%s.%s", ulUsed != 0 ? ", " : "", acCreator, acTable);
        if (iLen < 0 || static_cast<size_t>(iLen) >= ulOut - ulUsed)
            break;
        ulUsed += static_cast<size_t>(iLen);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    return ulUsed != 0;
}

namespace {

// The catalog names a source type by its SQL name; the type dictionary knows
// the 8-character COLTYPE texts, which these names do not all fit.
int32_t _sourceTypeId(const ochar* pcharName)
{
    struct Alias
    {
        const char* pzcName;
        const char* pzcColType;
    };
    static const Alias aAliases[] = {
        {"CHARACTER", "CHAR"},      {"INT", "INTEGER"},
        {"DEC", "DECIMAL"},         {"NUMERIC", "DECIMAL"},
        {"TIMESTAMP", "TIMESTMP"},  {"LONG VARCHAR", "LONGVAR"},
        {"VARGRAPHIC", "VARGRAPH"}, {"LONG VARGRAPHIC", "LONGVARG"},
    };
    std::string strName(ocharGetBuffer(pcharName), static_cast<size_t>(pcharName->iSizeUsed));
    strName.erase(strName.find_last_not_of(' ') + 1);
    for (const Alias& alias : aAliases)
        if (strName == alias.pzcName)
            strName = alias.pzcColType;
    ochar* pcharColType = ocharCreateFromFixed(strName.data(), static_cast<int>(strName.size()), gconfig.gccsidMixed);
    if (pcharColType == nullptr)
        return -1;
    int32_t iId = osysibmGetId(pcharColType);
    ocharDestroy(pcharColType);
    return iId;
}

// Gives a DISTINCT column its source type through SYSIBM.SYSDATATYPES.
// 0; SQLCAT_RC_UNSUPPORTED, without a message (the caller knows whether the
// column can be named), for a type the catalog does not describe or whose
// source no column can have; SQLCAT_RC_ALLOC when memory runs out; a failing
// query's code.
[[nodiscard]] uint32_t _distinctSource(SYSCOLUMNS* pcol, SQLHDBC hdbc, const std::string& strSource)
{
    char acSchema[kNameBuffer], acName[kNameBuffer];
    if (!_nameMarker(pcol->TYPESCHEMA, acSchema) || !_nameMarker(pcol->TYPENAME, acName))
        return SQLCAT_RC_UNSUPPORTED;
    _sqlcatQuery q{hdbc};
    SQLINTEGER iIndSchema = 0, iIndName = 0;
    uint32_t ulRc = q.prepare(kQueryDatatype);
    if (ulRc == 0)
        ulRc = q.bindText(1, SQL_CHAR, kNameBuffer, acSchema, &iIndSchema);
    if (ulRc == 0)
        ulRc = q.bindText(2, SQL_CHAR, kNameBuffer, acName, &iIndName);
    _sqlcatFrame f(aformDatatype);
    bool boEnd = false;
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    if (ulRc != 0)
        return ulRc;
    if (boEnd)
        return SQLCAT_RC_UNSUPPORTED;
    ochar* pcharSource = f.text(1);
    if (f.boNoMemory)
        return _noMemory();
    ulRc = pcharSource != nullptr ? sqlcatSetDistinctSource(pcol, pcharSource, f.s32(4), f.s32(2), f.s16(3))
                                  : SQLCAT_RC_UNSUPPORTED;
    ocharDestroy(pcharSource);
    return ulRc;
}

// The name and type of a column that the load stopped at, for the caller.
void _noteUnread(std::string* pstrUnread, const ochar* pcharName, const char* pzcType)
{
    try {
        pstrUnread->assign(ocharGetBuffer(pcharName), static_cast<size_t>(std::max(pcharName->iSizeUsed, 0)));
        pstrUnread->push_back('\0');
        pstrUnread->append(pzcType);
    } catch (const std::bad_alloc&) {
        pstrUnread->clear(); // the caller names the table alone
    }
}

// True for a catalog type of the database that this program does not read:
// such a column's SELECT may still go to DB2 (VRKU184E), unlike a type text
// that names no type at all.
bool _typeNotRead(std::string_view svType)
{
    static const std::string_view asvTypes[] = {"XML",     "DATALINK", "REF",    "REFERENCE", "DECFLOAT",
                                                "BOOLEAN", "BINARY",   "VARBIN", "VARBINARY", "STRUCT"};
    return std::find(std::begin(asvTypes), std::end(asvTypes), svType) != std::end(asvTypes);
}

// The length that the catalog gives every column of a fixed-width type (a
// FLOAT is 4 or 8 bytes wide); 0 for a type of any length, or when iLength is
// one of its widths.
int _fixedWidthOtherThan(int32_t iValueType, int32_t iLength)
{
    switch (iValueType) {
    case OSYSIBM_SMALLINT: return iLength == 2 ? 0 : 2;
    case OSYSIBM_INTEGER:
    case OSYSIBM_DATE: return iLength == 4 ? 0 : 4;
    case OSYSIBM_BIGINT:
    case OSYSIBM_DOUBLE: return iLength == 8 ? 0 : 8;
    case OSYSIBM_FLOAT: return iLength == 4 || iLength == 8 ? 0 : 8;
    case OSYSIBM_TIME: return iLength == 3 ? 0 : 3;
    case OSYSIBM_TIMESTAMP: return iLength == 10 ? 0 : 10;
    default: return 0;
    }
}

// Why a column's catalog row cannot describe a column of the table, into
// acWhy; false when it can. The checks are those that a later step would
// otherwise meet as an assertion or as values read at the wrong width.
bool _damagedColumn(const SYSCOLUMNS* pcol, int32_t iValueType, bool boNullCodePage, bool boNullLength, char cNulls,
                    int16_t sColCount, char (&acWhy)[160])
{
    if (pcol->COLNO < 0 || (sColCount > 0 && pcol->COLNO >= sColCount))
        std::snprintf(acWhy, sizeof acWhy, "its column number %d lies beyond the table's %d columns",
                      static_cast<int>(pcol->COLNO), static_cast<int>(sColCount));
    else if (boNullCodePage)
        std::snprintf(acWhy, sizeof acWhy, "its code page is NULL");
    else if (cNulls != 'Y' && cNulls != 'N')
        std::snprintf(acWhy, sizeof acWhy, "its NULLS value X'%02X' is neither Y nor N",
                      static_cast<unsigned>(static_cast<unsigned char>(cNulls)));
    else if (boNullLength)
        std::snprintf(acWhy, sizeof acWhy, "its length is NULL");
    else if (int iWidth = _fixedWidthOtherThan(iValueType, pcol->LENGTH); iWidth != 0)
        std::snprintf(acWhy, sizeof acWhy, "its length %d is not %d, the width of %s", static_cast<int>(pcol->LENGTH),
                      iWidth, osysibmGetTypeStr(iValueType));
    else if (iValueType == OSYSIBM_DECIMAL && (pcol->LENGTH < 1 || pcol->LENGTH > 31))
        std::snprintf(acWhy, sizeof acWhy, "its DECIMAL precision %d lies outside 1 to 31",
                      static_cast<int>(pcol->LENGTH));
    else if (iValueType == OSYSIBM_DECIMAL && (pcol->SCALE < 0 || pcol->SCALE > pcol->LENGTH))
        std::snprintf(acWhy, sizeof acWhy, "its DECIMAL scale %d lies outside 0 to its precision %d",
                      static_cast<int>(pcol->SCALE), static_cast<int>(pcol->LENGTH));
    else
        return false;
    return true;
}

} // namespace

uint32_t sqlcatSetDistinctSource(SYSCOLUMNS* pcol, const ochar* pcharSourceType, int32_t iTypeId, int32_t iLength,
                                 int16_t sScale)
{
    int32_t iSourceId = _sourceTypeId(pcharSourceType);
    if (iSourceId < 0)
        return _noMemory();
    if (iSourceId == 0 || iSourceId == OSYSIBM_DISTINCT)
        return SQLCAT_RC_UNSUPPORTED;
    if (osysibmInitDictDatatypes() == 12)
        return _noMemory();
    // One record per type and process: the live catalog and an image's give
    // the same type the same id.
    if (osysibmGetSysDatatypes(iTypeId) == nullptr) {
        auto* ptype = _newRecord<Sysdatatypes>();
        if (ptype == nullptr)
            return _noMemory();
        ptype->header.Obid = OSYSIBM_OBID_SYSDATATYPES;
        ptype->SOURCETYPE = ocharClone(pcharSourceType);
        ptype->NAME = pcol->TYPENAME != nullptr ? ocharClone(pcol->TYPENAME) : nullptr;
        ptype->SCHEMA = pcol->TYPESCHEMA != nullptr ? ocharClone(pcol->TYPESCHEMA) : nullptr;
        ptype->METATYPE = 'T';
        ptype->DATATYPEID = iTypeId;
        ptype->SOURCETYPEID = iSourceId;
        ptype->LENGTH = iLength;
        ptype->SCALE = sScale;
        if (ptype->SOURCETYPE == nullptr || (pcol->TYPENAME != nullptr && ptype->NAME == nullptr) ||
            (pcol->TYPESCHEMA != nullptr && ptype->SCHEMA == nullptr) ||
            osysibmStoreSysDatatypes(iTypeId, ptype) != 0) {
            osysibmDestroy(ptype);
            return _noMemory();
        }
    }
    pcol->DATATYPEID = iTypeId;
    pcol->SOURCETYPEID = iSourceId;
    return 0;
}

void sqlcatRegisterSlots()
{
    db2utilRegisterTableReader(sqlcatGetTable);
}

// The table whose column rows are read, named as its messages name it.
struct _sqlcatColumnsOf
{
    SQLHDBC hdbc;
    const std::string& strSource;
    const std::string& strObject;
    const char* pzcCreator;
    const char* pzcName;
};

// The names and the type of one column row; the type its values have (a
// distinct type's source type) in *piValueType. 0, or the failure's code with
// its message (an unread type only noted in *pstrUnread when there is one).
[[nodiscard]] static uint32_t _sqlcatColumnType(SYSCOLUMNS* p, _sqlcatFrame& f, const _sqlcatColumnsOf& of,
                                                std::string* pstrUnread, int32_t* piValueType)
{
    p->NAME = f.textAlways(1);
    p->TBNAME = f.textAlways(2);
    p->TBCREATOR = f.textAlways(3);
    p->REMARKS = f.text(4);
    p->COLTYPE = f.textAlways(5);
    p->TYPENAME = f.textAlways(17);
    p->TYPESCHEMA = f.textAlways(18);
    if (f.boNoMemory)
        return _noMemory();
    p->TYPEID = osysibmGetId(p->COLTYPE);
    int iType = std::max(p->COLTYPE->iSizeUsed, 0);
    while (iType > 0 && ocharGetBuffer(p->COLTYPE)[iType - 1] == ' ')
        iType--;
    if (p->TYPEID == 0 && _typeNotRead(std::string_view(ocharGetBuffer(p->COLTYPE), static_cast<size_t>(iType)))) {
        ocharMakeC(p->COLTYPE);
        if (pstrUnread == nullptr)
            return orcFail(SQLCAT_RC_UNSUPPORTED, vrku184e, ocharGetBuffer(p->COLTYPE));
        _noteUnread(pstrUnread, p->NAME, ocharGetBuffer(p->COLTYPE)); // the caller names it
        return SQLCAT_RC_UNSUPPORTED;
    }
    // Any other text is no type at all: leaving the column out would write
    // the table's rows without it, so the table is refused instead.
    if (p->TYPEID == 0)
        return orcDamaged(SQLCAT_RC_DAMAGED, of.strObject.c_str(),
                          "table %s.%s, column %.*s: its type '%.*s' is none of the column types", of.pzcCreator,
                          of.pzcName, std::max(p->NAME->iSizeUsed, 0), ocharGetBuffer(p->NAME), iType,
                          ocharGetBuffer(p->COLTYPE));
    // A distinct type's values are those of its source type.
    *piValueType = p->TYPEID;
    if (p->TYPEID != OSYSIBM_DISTINCT)
        return 0;
    uint32_t ulRc = _distinctSource(p, of.hdbc, of.strSource);
    // One message: the caller's names the column when it can.
    if (ulRc == SQLCAT_RC_UNSUPPORTED && pstrUnread != nullptr)
        _noteUnread(pstrUnread, p->NAME, "DISTINCT");
    else if (ulRc == SQLCAT_RC_UNSUPPORTED)
        omsgsFMTEDO(vrku184e, "DISTINCT");
    *piValueType = p->SOURCETYPEID;
    return ulRc;
}

// The other fields of one column row, checked against the values' type and
// the table's column count. 0, or the failure's code with its message.
[[nodiscard]] static uint32_t _sqlcatColumnFields(SYSCOLUMNS* p, _sqlcatFrame& f, const _sqlcatColumnsOf& of,
                                                  int32_t iValueType, int16_t sColCount)
{
    p->NULLS = f.ch(6);
    p->CODEPAGE = f.s16(7);
    p->DBCSCODEPG = f.s16(8);
    // The record keeps 16 bits: a LOB's length lives in LENGTH2 (LONGLENGTH),
    // and no other type has a length past them.
    int32_t iLength = f.s32(9);
    bool boLob = iValueType == OSYSIBM_BLOB || iValueType == OSYSIBM_CLOB || iValueType == OSYSIBM_DBCLOB;
    if (iLength < INT16_MIN || iLength > INT16_MAX) {
        if (!boLob)
            return orcDamaged(SQLCAT_RC_DAMAGED, of.strObject.c_str(),
                              "table %s.%s, column %.*s: its length %d lies beyond that of any %s", of.pzcCreator,
                              of.pzcName, std::max(p->NAME->iSizeUsed, 0), ocharGetBuffer(p->NAME),
                              static_cast<int>(iLength), osysibmGetTypeStr(iValueType));
        iLength = 0;
    }
    p->LENGTH = static_cast<int16_t>(iLength);
    p->SCALE = f.s16(10);
    p->COLNO = f.s16(11);
    p->COLCARD = static_cast<int32_t>(static_cast<uint32_t>(f.s64(12)));
    p->HIGH2KEY = f.text(13);
    p->LOW2KEY = f.text(14);
    p->AVGCOLLEN = f.s32(15);
    p->KEYSEQ = f.s16(16, -1);
    const char* pcDefault = f.at(19);
    int32_t iDefault = f.isNull(19) ? -1 : static_cast<int32_t>(strnlen(pcDefault, 255));
    bool boDefaultMemory = false;
    p->DEFAULTVALUE = sqlcatGetDefaultValue(iValueType, iDefault, &p->NULLS, pcDefault, p->LENGTH, p->SCALE,
                                            static_cast<uint16_t>(p->CODEPAGE), static_cast<uint16_t>(p->DBCSCODEPG),
                                            &boDefaultMemory);
    // The text itself too: an IXF file describes each column's default.
    p->DEFAULTTEXT = iDefault > 0 ? f.text(19) : nullptr;
    p->LENGTH2 = f.s32(20);
    p->LOGGED = f.ch(21);
    p->COMPACT = f.ch(22);
    p->NQUANTILES = f.s16(23);
    p->NMOSTFREQ = f.s16(24);
    p->COMPOSITE_CODEPAGE = f.s16(25);
    p->PARTKEYSEQ = f.s16(26, -1);
    p->SOURCE_TABSCHEMA = f.text(27);
    p->SOURCE_TABNAME = f.text(28);
    p->HIDDEN = f.ch(29);
    p->GENERATED = f.ch(30);
    p->INLINE_LENGTH = f.s32(31);
    p->NUMNULLS = static_cast<int32_t>(static_cast<uint32_t>(f.s64(32)));
    p->DATAMODEL = f.s16(33);
    p->SUB_COUNT = f.s16(34);
    p->SUB_DELIM_LENGTH = static_cast<int16_t>(f.s32(35));
    p->IDENTITY = f.ch(36);
    if (f.boNoMemory || boDefaultMemory)
        return _noMemory();
    char acWhy[160];
    if (_damagedColumn(p, iValueType, f.isNull(7), f.isNull(9), f.ch(6), sColCount, acWhy))
        return orcDamaged(SQLCAT_RC_DAMAGED, of.strObject.c_str(), "table %s.%s, column %.*s: %s", of.pzcCreator,
                          of.pzcName, std::max(p->NAME->iSizeUsed, 0), ocharGetBuffer(p->NAME), acWhy);
    return 0;
}

uint32_t sqlcatGetColumns(SYSTABLES* ptable, SQLHDBC hdbc, std::string* pstrUnread)
{
    OMSGS_TRACE_IN("sqlcatGetColumns");
    if (osysibmCreateDictType() != 0)
        return _noMemory();
    char acCreator[kNameBuffer], acName[kNameBuffer];
    if (!_nameMarker(ptable->CREATOR, acCreator) || !_nameMarker(ptable->NAME, acName))
        return SQLCAT_RC_NO_COLUMN;
    _sqlcatQuery q{hdbc};
    std::snprintf(q.acRows, sizeof q.acRows, "table %s.%s", acCreator, acName);
    SQLINTEGER iIndCreator = 0, iIndName = 0;
    uint32_t ulRc = q.prepare(kQueryColumns);
    if (ulRc == 0)
        ulRc = q.bindText(1, SQL_CHAR, kNameBuffer, acCreator, &iIndCreator);
    if (ulRc == 0)
        ulRc = q.bindText(2, SQL_CHAR, kNameBuffer, acName, &iIndName);
    _sqlcatFrame f(aformColumn);
    bool boEnd = false;
    std::string strSource = _dataSource(hdbc);
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    std::string strObject = "catalog of " + strSource;
    if (ulRc == 0 && boEnd) {
        // VRKU353I is a notice: a table without a column is a damaged catalog,
        // which gets its own E message.
        (void)orcFail(SQLCAT_RC_NO_COLUMN, vrku353i, acCreator, acName);
        ulRc = orcDamaged(SQLCAT_RC_NO_COLUMN, strObject.c_str(), "table %s.%s: COLCOUNT is %d but no column was found",
                          acCreator, acName, int(ptable->COLCOUNT));
    }
    int32_t iPlace = 0, iOutOfPlace = 0, iExpected = 0;
    std::string strOutOfPlace;
    const _sqlcatColumnsOf of{hdbc, strSource, strObject, acCreator, acName};
    while (ulRc == 0 && !boEnd) {
        auto* p = _newRecord<SYSCOLUMNS>();
        if (p == nullptr) {
            ulRc = _noMemory();
            break;
        }
        // Released here until the chain takes it: the read of a distinct
        // type's source may throw std::bad_alloc through this loop.
        std::unique_ptr<SYSCOLUMNS, void (*)(SYSCOLUMNS*)> guard(
            p, [](SYSCOLUMNS* pcol) { _release(pcol, OSYSIBM_OBID_SYSCOLUMNS, kFlagColumn); });
        p->header.pOwner = ptable;
        int32_t iValueType = 0;
        ulRc = _sqlcatColumnType(p, f, of, pstrUnread, &iValueType);
        if (ulRc == 0)
            ulRc = _sqlcatColumnFields(p, f, of, iValueType, ptable->COLCOUNT);
        if (ulRc != 0)
            break;
        // A number out of its place is named once all rows are in: a number
        // past the table, which sorts last, is the likelier damage.
        if (p->COLNO != iPlace && strOutOfPlace.empty()) {
            strOutOfPlace.assign(ocharGetBuffer(p->NAME), static_cast<size_t>(std::max(p->NAME->iSizeUsed, 0)));
            iOutOfPlace = p->COLNO;
            iExpected = iPlace;
        }
        iPlace++;
        ochaineAppend(ptable->COLUMNS_CHILD, guard.release());
        ulRc = q.fetch(strSource, &boEnd);
    }
    if (ulRc == 0 && !strOutOfPlace.empty())
        ulRc = orcDamaged(SQLCAT_RC_DAMAGED, strObject.c_str(),
                          "table %s.%s, column %s: its column number %d is not %d, its place among the table's columns",
                          acCreator, acName, strOutOfPlace.c_str(), iOutOfPlace, iExpected);
    OMSGS_TRACE_OUT("sqlcatGetColumns", ulRc);
    return ulRc;
}

obf* sqlcatGetTbsParts(const ochar* pcharTbs, SQLHDBC hdbc, uint32_t* prc)
{
    OMSGS_TRACE_IN("sqlcatGetTbsParts");
    char acName[kNameBuffer] = {};
    bool boFits = _nameMarker(pcharTbs, acName);
    std::string strSource = _dataSource(hdbc, acName);
    if (!boFits) {
        *prc = orcFail(SQLCAT_RC_PARTS_NOT_FOUND, vrku019e, static_cast<int>(strSource.size()), strSource.c_str());
        return nullptr;
    }
    _sqlcatQuery q{hdbc};
    SQLINTEGER iInd = 0;
    uint32_t ulRc = q.prepare(kQueryTbsParts);
    if (ulRc == 0)
        ulRc = q.bindText(1, SQL_CHAR, kNameBuffer, acName, &iInd);
    _sqlcatFrame f(aformParts);
    bool boEnd = false;
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    if (ulRc == 0 && boEnd)
        ulRc = orcFail(SQLCAT_RC_PARTS_NOT_FOUND, vrku019e, static_cast<int>(strSource.size()), strSource.c_str());
    obf* pbf = nullptr;
    if (ulRc == 0) {
        pbf = obfCreate(DB2UTIL_NODES_MAX);
        if (pbf == nullptr)
            ulRc = orcNoMemory(SQLCAT_RC_PARTS_MEMORY, "READING THE PARTITIONS OF A TABLESPACE");
        else
            obfClearAll(pbf);
    }
    int iLargest = -1;
    while (ulRc == 0 && !boEnd) {
        int16_t sNode = f.s16(1, -1);
        // A partition number outside the instance's range has no bit.
        if (sNode < 0 || sNode >= DB2UTIL_NODES_MAX) {
            ulRc = orcFail(SQLCAT_RC_EXECUTE, vrku020e, static_cast<int>(strSource.size()), strSource.c_str());
            break;
        }
        obfSet(pbf, static_cast<uint32_t>(sNode));
        iLargest = std::max<int>(iLargest, sNode);
        ulRc = q.fetch(strSource, &boEnd);
    }
    if (ulRc != 0) {
        if (pbf != nullptr)
            obfDestroy(pbf);
        *prc = ulRc;
        OMSGS_TRACE_OUT("sqlcatGetTbsParts", ulRc);
        return nullptr;
    }
    obfResize(pbf, static_cast<uint32_t>(iLargest + 1));
    OMSGS_TRACE_OUT("sqlcatGetTbsParts", ulRc);
    return pbf;
}

uint32_t sqlcatGetTSFromTB(const ochar* pcharCreator, const ochar* pcharName, SQLHDBC hdbc, ochar** ppcharTbs,
                           char* pcType)
{
    OMSGS_TRACE_IN("sqlcatGetTSFromTB");
    *ppcharTbs = nullptr;
    *pcType = ' ';
    char acCreator[kNameBuffer], acName[kNameBuffer];
    if (!_nameMarker(pcharCreator, acCreator) || !_nameMarker(pcharName, acName))
        return SQLCAT_RC_NO_ROW;
    _sqlcatQuery q{hdbc};
    SQLINTEGER iIndCreator = 0, iIndName = 0;
    uint32_t ulRc = q.prepare(kQueryTSFromTB);
    if (ulRc == 0)
        ulRc = q.bindText(1, SQL_CHAR, kNameBuffer, acCreator, &iIndCreator);
    if (ulRc == 0)
        ulRc = q.bindText(2, SQL_CHAR, kNameBuffer, acName, &iIndName);
    _sqlcatFrame f(aformTSFromTB);
    bool boEnd = false;
    std::string strSource = _dataSource(hdbc);
    if (ulRc == 0)
        ulRc = q.open(&f, strSource, &boEnd);
    if (ulRc == 0 && boEnd)
        ulRc = SQLCAT_RC_NO_ROW;
    if (ulRc == 0) {
        *ppcharTbs = f.text(1);
        *pcType = f.ch(2);
        if (*ppcharTbs == nullptr)
            ulRc = SQLCAT_RC_TBS_NULL;
    }
    if (ulRc == 0) {
        ulRc = q.fetch(strSource, &boEnd);
        if (ulRc == 0 && !boEnd)
            ulRc = SQLCAT_RC_MANY_ROWS;
    }
    OMSGS_TRACE_OUT("sqlcatGetTSFromTB", ulRc);
    return ulRc;
}
