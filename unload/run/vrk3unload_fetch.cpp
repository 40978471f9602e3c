// The SQL path of the run step: a SELECT that DB2 runs is prepared, executed
// and fetched on a connection of the forked child's own, every result column
// bound into the child's fetched-row layout; LOB values fetched as locators
// are copied into LOB files in pieces. Each fetched row is then brought to
// the big-endian forms of DB2's own rows, so that one set of converters reads
// fetched and decoded rows alike.
#include "vrk3unload_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrkasw.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

OMSGS_MODULE("$SQLCAT", nullptr);

namespace {

constexpr int kVersionBuffer = 100;
constexpr int32_t kLobFileRoom = 1024; // a LOB file reference text and its length
constexpr char kNullLls[] = "dummy.0.-1/";

bool _ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string _text(const ochar* pchar)
{
    if (pchar == nullptr || pchar->iSizeUsed <= 0)
        return {};
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

bool _isVarying(int32_t iType)
{
    return iType == OSYSIBM_VARCHAR || iType == OSYSIBM_LONGVARCHAR || iType == OSYSIBM_VARGRAPHIC ||
           iType == OSYSIBM_LONGVARGRAPHIC || iType == OSYSIBM_BLOB || iType == OSYSIBM_CLOB || iType == OSYSIBM_DBCLOB;
}

bool _isLob(int32_t iType)
{
    return iType == OSYSIBM_BLOB || iType == OSYSIBM_CLOB || iType == OSYSIBM_DBCLOB;
}

bool _isGraphic(int32_t iType)
{
    return iType == OSYSIBM_GRAPHIC || iType == OSYSIBM_VARGRAPHIC || iType == OSYSIBM_LONGVARGRAPHIC ||
           iType == OSYSIBM_DBCLOB;
}

// Bytes of a fixed-size value (its slot without the indicator).
int32_t _valueWidth(const sqlcatColumnForm& f)
{
    int32_t iType = f.iType & 0xFF;
    switch (iType) {
    case OSYSIBM_DECIMAL: return static_cast<int32_t>((f.ulSubType >> 8) / 2 + 1);
    case OSYSIBM_DATE:
    case OSYSIBM_TIME:
    case OSYSIBM_TIMESTAMP: return static_cast<int32_t>(f.ulSubType);
    case OSYSIBM_GRAPHIC: return 2 * f.iLength;
    default: return f.iLength;
    }
}

int32_t _getHost32(const unsigned char* pc)
{
    int32_t i;
    std::memcpy(&i, pc, sizeof i);
    return i;
}

void _setHost32(unsigned char* pc, int32_t i)
{
    std::memcpy(pc, &i, sizeof i);
}

// Reverses n bytes in place: host order to DB2's (the host is little-endian).
void _toBigEndian(unsigned char* pc, int n)
{
    static_assert(std::endian::native == std::endian::little);
    std::reverse(pc, pc + n);
}

[[nodiscard]] uint32_t _failed(const char* pzcCall, SQLSMALLINT sType, SQLHANDLE h, SQLRETURN rc, uint32_t ulRc)
{
    OMSGS_TRACE("%s Failed sqlrc %i\n", pzcCall, static_cast<int>(rc));
    if (h != 0)
        sqlcatGetDb2ErrorInfo(sType, h, rc);
    return ulRc;
}

// Whether the statement failed because its connection is gone: a state of
// class 08, or the codes DB2 gives a connection that a FORCE or the network
// ended under the statement.
bool _connectionLost(SQLSMALLINT sType, SQLHANDLE h)
{
    SQLCHAR acState[6] = {};
    SQLINTEGER iNative = 0;
    SQLCHAR acText[8];
    SQLSMALLINT sLen = 0;
    // Only the state and the code are wanted: a cut text is no failure.
    if (h == 0 || !_ok(SQLGetDiagRec(sType, h, 1, acState, &iNative, acText, sizeof acText, &sLen)))
        return false;
    return (acState[0] == '0' && acState[1] == '8') || iNative == -1224 || iNative == -30081 || iNative == -30108;
}

// DB2's diagnostics name no table: the rows a failed step of the SELECT
// loses are named with its table, after them.
[[nodiscard]] uint32_t _selectFailed(vrktask* ptaskSelect, uint32_t ulRc, const char* pzcStep, const char* pzcFormat,
                                     ...) __attribute__((format(printf, 4, 5)));

uint32_t _selectFailed(vrktask* ptaskSelect, uint32_t ulRc, const char* pzcStep, const char* pzcFormat, ...)
{
    char acTable[300], acWhy[300];
    _vrkunloadTaskTable(ptaskSelect, acTable, sizeof acTable);
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acWhy, sizeof acWhy, pzcFormat, args);
    va_end(args);
    return orcFail(ulRc, vrku347e, pzcStep, acTable, acWhy);
}

// A CLI call of the SELECT's preparation failed: DB2's diagnostics, then
// the table whose rows never came.
[[nodiscard]] uint32_t _stepFailed(vrktask* ptaskSelect, const char* pzcStep, const char* pzcCall, SQLSMALLINT sType,
                                   SQLHANDLE h, SQLRETURN rc, uint32_t ulRc)
{
    ulRc = _failed(pzcCall, sType, h, rc, ulRc);
    return _selectFailed(ptaskSelect, ulRc, pzcStep, "%s %s of its SELECT through DB2; no row was unloaded",
                         _connectionLost(sType, h) ? "the connection to DB2 was lost in" : "DB2 failed", pzcCall);
}

// A CLI call that reads a LOB value failed: DB2's diagnostics, then the
// value and the table.
[[nodiscard]] uint32_t _lobFailed(vrktask* ptaskSelect, int64_t llRow, const sqlcatLob& lob, const char* pzcCall,
                                  SQLSMALLINT sType, SQLHANDLE h, SQLRETURN rc, uint32_t ulRc)
{
    ulRc = _failed(pzcCall, sType, h, rc, ulRc);
    return _selectFailed(ptaskSelect, _connectionLost(sType, h) ? SQLCAT_RC_LOST : ulRc, "LOB",
                         "%s %s for the LOB value of column %u of row %lld of its SELECT; the value is not whole",
                         _connectionLost(sType, h) ? "the connection to DB2 was lost in" : "DB2 failed", pzcCall,
                         static_cast<unsigned>(lob.ulColumn), static_cast<long long>(llRow));
}

// Walks the SELECT chain of the task: the forms of its result columns.
template <typename F>
void _forEachColumn(vrktask* ptaskSelect, F fn)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECT);
    OASSERT(patom != NULL);
    auto* pchaine = reinterpret_cast<ochaine*>(vrkatomGetValue(patom));
    OASSERT(pchaine != NULL);
    const sqlcatColumnOps* pops = sqlcatGetColumnOps();
    OASSERT(pops != NULL && pops->procGetForm != NULL);
    for (void* pitem = pchaine->pitemTop; pitem != nullptr; pitem = *static_cast<void**>(pitem)) {
        sqlcatColumnForm form{};
        pops->procGetForm(pitem, &form);
        if (!fn(form))
            return;
    }
}

// A fetch that warns may have cut a value to its bound room (01004): the
// length DB2 gives for it is then more than the room, and the row is not
// whole. Only warned rows are walked, so that the fetch loop stays lean.
[[nodiscard]] uint32_t _wholeValues(vrktask* ptaskSelect, int64_t llRow, const unsigned char* pcRow)
{
    int boLobFile = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE) != nullptr;
    uint32_t ulRc = 0;
    int32_t iSlot = 0, iColumn = 0;
    _forEachColumn(ptaskSelect, [&](const sqlcatColumnForm& f) {
        iColumn++;
        int32_t iType = f.iType & 0xFF;
        if (iType < OSYSIBM_SMALLINT || iType > OSYSIBM_DBCLOB)
            return true;
        int32_t iRoom = 0;
        int32_t iWidth = sqlcatSlotSize(&f, boLobFile, &iRoom);
        iSlot += iWidth;
        // A fixed column of a code page of its own comes converted to the
        // database's and may grow by its padding, which the cut takes and the
        // writer pads again: only a varying value's length says it lost
        // characters.
        if (!_isVarying(iType))
            return true;
        int32_t iInd = _getHost32(pcRow + iSlot - iWidth + 8);
        if (iInd <= iRoom)
            return true;
        ulRc = _selectFailed(ptaskSelect, SQLCAT_RC_TRUNCATED, "fetch",
                             "DB2 gave %d bytes for result column %d of row %lld of its SELECT, which holds %d; "
                             "the value was cut",
                             static_cast<int>(iInd), static_cast<int>(iColumn), static_cast<long long>(llRow),
                             static_cast<int>(iRoom));
        return false;
    });
    return ulRc;
}

} // namespace

int32_t sqlcatSlotSize(const sqlcatColumnForm* pform, int boLobFile, int32_t* piVarSize)
{
    int32_t iType = pform->iType & 0xFF;
    if (!_isVarying(iType))
        return _valueWidth(*pform) + 4;
    int32_t iRoom = _isGraphic(iType) ? 2 * pform->iLength : pform->iLength;
    if (_isLob(iType) && boLobFile)
        iRoom = std::max(iRoom, kLobFileRoom);
    *piVarSize += iRoom;
    return 12;
}

uint32_t sqlcatExecSelectDB2(vrktask* ptaskSelect, int32_t iFixed, sqlcatLob* alob, SQLHENV* phenv, SQLHDBC* phdbc,
                             SQLHSTMT* phstmt, unsigned char* pcRow)
{
    bool boLobFile = vrktaskInheritedAtom(ptaskSelect, TOKEN_LOBFILE) != nullptr;
    std::string strDb = _text(vrktaskInheritedText(ptaskSelect, TOKEN_DBNAME));
    const ochar* pcharUser = vrktaskInheritedText(ptaskSelect, TOKEN_USERNAME);
    const ochar* pcharPass = vrktaskInheritedText(ptaskSelect, TOKEN_PASS);
    std::string strUser = _text(pcharUser), strPass = _text(pcharPass);
    // Character values arrive without a terminating NUL: a value is exactly
    // the bytes its indicator counts.
    uint32_t ulConnect = db2utilConnect(strDb.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                                        pcharPass != nullptr ? strPass.c_str() : nullptr, DB2UTIL_ANY_NODE,
                                        DB2UTIL_CONNECT_RAW_TEXT, phenv, phdbc);
    if (ulConnect != 0)
        return _selectFailed(ptaskSelect, ulConnect, "connect",
                             "no connection to DB2 for its SELECT; no row was unloaded");
    SQLRETURN rc = SQL_SUCCESS;
    char acVersion[kVersionBuffer] = {};
    SQLSMALLINT sLen = 0;
    rc = SQLGetInfo(*phdbc, SQL_DBMS_VER, acVersion, sizeof acVersion, &sLen);
    if (!_ok(rc))
        return _stepFailed(ptaskSelect, "describe", "SQLGetInfo", SQL_HANDLE_DBC, *phdbc, rc, SQLCAT_RC_CLI);
    bool boBefore8 = std::strncmp(acVersion, "08", 2) < 0;
    rc = SQLAllocHandle(SQL_HANDLE_STMT, *phdbc, phstmt);
    if (!_ok(rc)) {
        *phstmt = 0;
        return _stepFailed(ptaskSelect, "prepare", "SQLAllocHandle(STMT)", SQL_HANDLE_DBC, *phdbc, rc, SQLCAT_RC_ALLOC);
    }
    vrkatom* patomText = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECTSQL);
    OASSERT(patomText != NULL);
    std::string strText = _text(reinterpret_cast<const ochar*>(vrkatomGetValue(patomText)));
    rc = SQLPrepare(*phstmt, reinterpret_cast<SQLCHAR*>(strText.data()), static_cast<SQLINTEGER>(strText.size()));
    if (!_ok(rc))
        return _stepFailed(ptaskSelect, "prepare", "SQLPrepare", SQL_HANDLE_STMT, *phstmt, rc, SQLCAT_RC_PREPARE);
    SQLSMALLINT sColumns = 0;
    rc = SQLNumResultCols(*phstmt, &sColumns);
    if (!_ok(rc))
        return _stepFailed(ptaskSelect, "describe", "SQLNumResultCols", SQL_HANDLE_STMT, *phstmt, rc, SQLCAT_RC_CLI);

    uint32_t ulRc = 0;
    int32_t iSlot = 0, iVar = iFixed, iLob = 0;
    SQLUSMALLINT usColumn = 0;
    _forEachColumn(ptaskSelect, [&](const sqlcatColumnForm& f) {
        usColumn++;
        if (usColumn > static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(sColumns, 0)))
            return false;
        int32_t iType = f.iType & 0xFF;
        if (iType < OSYSIBM_SMALLINT || iType > OSYSIBM_DBCLOB)
            return true;
        int32_t iVarBefore = 0;
        int32_t iWidth = sqlcatSlotSize(&f, boLobFile, &iVarBefore);
        SQLSMALLINT sCType = SQL_C_BINARY;
        switch (iType) {
        case OSYSIBM_SMALLINT: sCType = SQL_C_SHORT; break;
        case OSYSIBM_INTEGER: sCType = SQL_C_LONG; break;
        case OSYSIBM_BIGINT: sCType = SQL_C_SBIGINT; break;
        case OSYSIBM_DOUBLE: sCType = SQL_C_DOUBLE; break;
        case OSYSIBM_FLOAT: sCType = SQL_C_FLOAT; break;
        case OSYSIBM_DATE:
        case OSYSIBM_TIME:
        case OSYSIBM_TIMESTAMP: sCType = SQL_C_CHAR; break;
        case OSYSIBM_CHAR:
        case OSYSIBM_VARCHAR:
        case OSYSIBM_LONGVARCHAR: sCType = boBefore8 && f.usCcsid != 0 ? SQL_C_CHAR : SQL_C_BINARY; break;
        case OSYSIBM_GRAPHIC:
        case OSYSIBM_VARGRAPHIC:
        case OSYSIBM_LONGVARGRAPHIC: sCType = boBefore8 ? SQL_C_DBCHAR : SQL_C_BINARY; break;
        case OSYSIBM_BLOB: sCType = boLobFile ? SQL_C_BLOB_LOCATOR : SQL_C_BINARY; break;
        case OSYSIBM_CLOB: sCType = boLobFile ? SQL_C_CLOB_LOCATOR : boBefore8 ? SQL_C_CHAR : SQL_C_BINARY; break;
        case OSYSIBM_DBCLOB: sCType = boLobFile ? SQL_C_DBCLOB_LOCATOR : boBefore8 ? SQL_C_DBCHAR : SQL_C_BINARY; break;
        default: break;
        }
        unsigned char* pcSlot = pcRow + iSlot;
        unsigned char* pcValue;
        unsigned char* pcIndicator;
        SQLINTEGER iMax;
        if (_isVarying(iType)) {
            pcValue = pcRow + iVar;
            pcIndicator = pcSlot + 8;
            iMax = iVarBefore;
            // Offset and capacity are DB2's big-endian words from the start.
            put_be32(pcSlot, static_cast<uint32_t>(iVar));
            if (iType == OSYSIBM_VARCHAR || iType == OSYSIBM_VARGRAPHIC)
                put_be32(pcSlot + 4, static_cast<uint32_t>(iVarBefore));
        } else {
            pcValue = pcSlot;
            pcIndicator = pcSlot + iWidth - 4;
            // The value's own room: the client never writes over the
            // indicator that follows it.
            iMax = iWidth - 4;
        }
        rc = SQLBindCol(*phstmt, usColumn, sCType, pcValue, iMax, reinterpret_cast<SQLINTEGER*>(pcIndicator));
        if (!_ok(rc)) {
            ulRc = _stepFailed(ptaskSelect, "describe", "SQLBindCol", SQL_HANDLE_STMT, *phstmt, rc, SQLCAT_RC_CLI);
            return false;
        }
        if (boLobFile && _isLob(iType) && alob != nullptr) {
            sqlcatLob& lob = alob[iLob++];
            lob.ulColumn = usColumn;
            lob.sValueCType = static_cast<int16_t>(iType == OSYSIBM_BLOB   ? SQL_C_BINARY
                                                   : iType == OSYSIBM_CLOB ? SQL_C_CHAR
                                                                           : SQL_C_DBCHAR);
            lob.sLocatorCType = sCType;
            lob.pcValue = pcValue;
            lob.pcIndicator = pcIndicator;
            lob.iRoom = iVarBefore;
        }
        iSlot += iWidth;
        iVar += iVarBefore;
        return true;
    });
    if (ulRc != 0)
        return ulRc;
    rc = SQLExecute(*phstmt);
    if (!_ok(rc))
        return _stepFailed(ptaskSelect, "execute", "SQLExecute", SQL_HANDLE_STMT, *phstmt, rc, SQLCAT_RC_CLI);
    return 0;
}

// Whether a warning of the statement says that a value was cut (01004).
static bool _truncated(SQLHSTMT hstmt)
{
    SQLCHAR acState[6] = {};
    SQLINTEGER iNative = 0;
    SQLCHAR acText[8];
    SQLSMALLINT sLen = 0;
    // Record numbers are 16-bit: the walk ends there at the latest.
    for (SQLSMALLINT sRecord = 1; sRecord > 0; sRecord++) {
        if (!_ok(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, sRecord, acState, &iNative, acText, sizeof acText, &sLen)))
            return false;
        if (std::memcmp(acState, "01004", 5) == 0)
            return true;
    }
    return false;
}

uint32_t sqlcatFetchData(vrktask* ptaskSelect, int64_t llFetched, SQLHSTMT hstmt, const unsigned char* pcRow)
{
    SQLRETURN rc = SQLFetch(hstmt);
    if (rc == SQL_SUCCESS)
        return 0;
    if (rc == SQL_SUCCESS_WITH_INFO) {
        // A row whose value DB2 cut to its slot is not the row: its data
        // are lost. The lengths name the value; a warning of a cut that
        // they do not show still fails the row.
        uint32_t ulRc = _wholeValues(ptaskSelect, llFetched + 1, pcRow);
        if (ulRc == 0 && _truncated(hstmt))
            ulRc = _selectFailed(ptaskSelect, SQLCAT_RC_TRUNCATED, "fetch",
                                 "DB2 cut a value to the length it described after %lld rows of its SELECT through "
                                 "DB2; the others are missing",
                                 static_cast<long long>(llFetched));
        return ulRc;
    }
    if (rc == SQL_NO_DATA)
        return SQLCAT_RC_END;
    bool boLost = _connectionLost(SQL_HANDLE_STMT, hstmt);
    uint32_t ulRc = _failed("SQLFetch", SQL_HANDLE_STMT, hstmt, rc, boLost ? SQLCAT_RC_LOST : SQLCAT_RC_CLI);
    return _selectFailed(
        ptaskSelect, ulRc, "fetch", "%s after %lld rows of its SELECT through DB2; the others are missing",
        boLost ? "the connection to DB2 was lost" : "DB2 failed the fetch", static_cast<long long>(llFetched));
}

uint32_t sqlcatExtractInfileLOB(vrktask* ptaskSelect, int64_t llRow, SQLHDBC hdbc, sqlcatLob* alob, int32_t iCount,
                                vrkaswGate* pgate, char* pcPiece, int32_t iPieceSize, int32_t boLls)
{
    for (int32_t i = 0; i < iCount; i++) {
        sqlcatLob& lob = alob[i];
        if (_getHost32(lob.pcIndicator) == SQL_NULL_DATA) {
            if (boLls) {
                std::memcpy(lob.pcValue, kNullLls, sizeof kNullLls - 1);
                _setHost32(lob.pcIndicator, static_cast<int32_t>(sizeof kNullLls - 1));
            } else
                lob.pcValue[0] = 0;
            continue;
        }
        SQLINTEGER iLocator = _getHost32(lob.pcValue);
        SQLHSTMT hstmt = 0;
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
        if (!_ok(rc))
            return _lobFailed(ptaskSelect, llRow, lob, "SQLAllocHandle(STMT)", SQL_HANDLE_DBC, hdbc, rc,
                              SQLCAT_RC_ALLOC);
        struct _stmtFree
        {
            SQLHSTMT h;
            ~_stmtFree() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
        } guard{hstmt};
        SQLINTEGER iLength = 0, iInd = 0;
        rc = SQLGetLength(hstmt, lob.sLocatorCType, iLocator, &iLength, &iInd);
        if (!_ok(rc) || iLength < 0)
            return _lobFailed(ptaskSelect, llRow, lob, "SQLGetLength", SQL_HANDLE_STMT, hstmt, rc, SQLCAT_RC_CLI);
        bool boDouble = lob.sLocatorCType == SQL_C_DBCLOB_LOCATOR;
        int64_t llBytes = boDouble ? 2 * static_cast<int64_t>(iLength) : iLength;
        SQLINTEGER iBufferLen = boDouble ? 2 * iPieceSize + 1 : iPieceSize + 1;
        char acLocation[VRKASW_NAME_SIZE + 48];
        uint32_t ulLocation = 0;
        uint32_t ulRc = vrkaswDeclareWrite(pgate, static_cast<uint32_t>(llBytes), acLocation, &ulLocation);
        if (ulRc != 0)
            return ulRc;
        // The reference text and its length word must fit the value area.
        if (static_cast<int64_t>(ulLocation) + 4 > lob.iRoom || ulLocation > sizeof acLocation)
            return _selectFailed(ptaskSelect, SQLCAT_RC_CLI, "LOB",
                                 "the LOB file reference of column %u of row %lld does not fit its value area",
                                 static_cast<unsigned>(lob.ulColumn), static_cast<long long>(llRow));
        std::memcpy(lob.pcValue, acLocation, ulLocation);
        put_be32(lob.pcValue + ulLocation, static_cast<uint32_t>(llBytes));
        _setHost32(lob.pcIndicator, static_cast<int32_t>(ulLocation));
        SQLINTEGER iRemaining = iLength, iPosition = 1;
        SQLINTEGER iPiece = std::min(iPieceSize, iLength);
        int64_t llWritten = 0;
        while (iRemaining > 0) {
            SQLINTEGER iGot = 0, iPieceInd = 0;
            rc = SQLGetSubString(hstmt, lob.sLocatorCType, iLocator, static_cast<SQLUINTEGER>(iPosition),
                                 static_cast<SQLUINTEGER>(iPiece), lob.sValueCType, pcPiece, iBufferLen, &iGot,
                                 &iPieceInd);
            if (rc == SQL_NO_DATA)
                break;
            if (!_ok(rc))
                return _lobFailed(ptaskSelect, llRow, lob, "SQLGetSubString", SQL_HANDLE_STMT, hstmt, rc,
                                  SQLCAT_RC_CLI);
            // A piece DB2 cut is not the value the LOB file announces.
            if (rc == SQL_SUCCESS_WITH_INFO && _truncated(hstmt))
                return _selectFailed(ptaskSelect, SQLCAT_RC_TRUNCATED, "LOB",
                                     "DB2 cut a piece of the LOB value of column %u of row %lld of its SELECT; the "
                                     "value is not whole",
                                     static_cast<unsigned>(lob.ulColumn), static_cast<long long>(llRow));
            // The writer fills a value left short with zeros, and the
            // reference already gives its length: a piece that is not the
            // length asked for loses the value's bytes.
            int64_t llPiece = boDouble ? 2 * static_cast<int64_t>(iPiece) : iPiece;
            if (iGot != llPiece)
                break;
            ulRc = vrkaswGateWrite(pgate, pcPiece, static_cast<uint32_t>(iGot));
            if (ulRc != 0)
                return ulRc;
            llWritten += iGot;
            iRemaining -= iPiece;
            iPosition += iPiece;
            iPiece = std::min(iPieceSize, iRemaining);
        }
        if (llWritten != llBytes)
            return _selectFailed(ptaskSelect, SQLCAT_RC_LOB_SHORT, "LOB",
                                 "DB2 gave %lld of the %lld bytes of the LOB value of column %u of row %lld of its "
                                 "SELECT; the value is not whole",
                                 static_cast<long long>(llWritten), static_cast<long long>(llBytes),
                                 static_cast<unsigned>(lob.ulColumn), static_cast<long long>(llRow));
        // The server keeps a locator until the end of the unit of work: a
        // long fetch would hold every LOB of every row.
        char acFree[32] = "FREE LOCATOR ";
        size_t ulWords = std::strlen(acFree);
        auto [pcEnd, ec] = std::to_chars(acFree + ulWords, acFree + sizeof acFree, iLocator);
        rc = SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(acFree), static_cast<SQLINTEGER>(pcEnd - acFree));
        if (!_ok(rc))
            return _lobFailed(ptaskSelect, llRow, lob, "SQLExecDirect(FREE LOCATOR)", SQL_HANDLE_STMT, hstmt, rc,
                              SQLCAT_RC_CLI);
    }
    return 0;
}

void sqlcatToRowForm(vrktask* ptaskSelect, unsigned char* pcRow)
{
    int32_t iSlot = 0, iVar = 0;
    _forEachColumn(ptaskSelect, [&](const sqlcatColumnForm& f) {
        int32_t iType = f.iType & 0xFF;
        if (iType < OSYSIBM_SMALLINT || iType > OSYSIBM_DBCLOB)
            return true;
        // The LOB-file flag changes only the variable part, not the slots.
        int32_t iWidth = sqlcatSlotSize(&f, 0, &iVar);
        unsigned char* pcSlot = pcRow + iSlot;
        unsigned char* pcIndicator = _isVarying(iType) ? pcSlot + 8 : pcSlot + iWidth - 4;
        int32_t iInd = _getHost32(pcIndicator);
        put_be32(pcIndicator, static_cast<uint32_t>(iInd));
        if (iInd >= 0 && (iType == OSYSIBM_SMALLINT || iType == OSYSIBM_INTEGER || iType == OSYSIBM_BIGINT ||
                          iType == OSYSIBM_DOUBLE || iType == OSYSIBM_FLOAT))
            _toBigEndian(pcSlot, iWidth - 4);
        iSlot += iWidth;
        return true;
    });
}

void sqlcatCloseStmt(SQLHSTMT hstmt)
{
    if (hstmt != 0)
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}
