// SELECT texts that DB2 judges for the control step: the prepare of a text that
// the program reads natively, so that DB2 refuses it now (missing authority,
// unknown object) rather than after the data are read, and the description of
// the result columns of a text that DB2 will run. Both use the process's
// global connection and free their statement on every path.
#include "vrk3sqlcat.h"

#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstring>
#include <string>

OMSGS_MODULE("$SQLCAT", nullptr);

namespace {

constexpr int kNameBuffer = 129;

// What the SELECT language registers: the descriptors of described columns.
const sqlcatColumnOps* gpopsColumn = nullptr;
constexpr int kTypeNameBuffer = 20;
constexpr int kVersionBuffer = 100;

bool _cliOk(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string _text(const ochar* pchar)
{
    if (pchar == nullptr || pchar->iSizeUsed <= 0)
        return {};
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// A statement of the global connection, freed when the call ends.
struct _sqlcatStmt
{
    SQLHSTMT hstmt = 0;
    ~_sqlcatStmt()
    {
        if (hstmt != 0)
            SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }

    uint32_t alloc(SQLHDBC hdbc)
    {
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
        if (_cliOk(rc))
            return 0;
        hstmt = 0;
        OMSGS_TRACE("SQLAllocHandle Failed sqlrc %i\n", static_cast<int>(rc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_DBC, hdbc, rc);
        return SQLCAT_RC_ALLOC;
    }

    uint32_t prepare(const std::string& strText)
    {
        SQLRETURN rc = SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(strText.c_str())),
                                  static_cast<SQLINTEGER>(strText.size()));
        if (_cliOk(rc))
            return 0;
        OMSGS_TRACE("SQLPrepare Failed sqlrc %i\n", static_cast<int>(rc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
        return SQLCAT_RC_PREPARE;
    }

    // A failing describe or attribute call of a column.
    uint32_t failed(const char* pzcCall, SQLRETURN rc)
    {
        OMSGS_TRACE("%s Failed sqlrc %i\n", pzcCall, static_cast<int>(rc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, hstmt, rc);
        return SQLCAT_RC_PACKED_DESC;
    }

    uint32_t attribute(SQLUSMALLINT usColumn, SQLUSMALLINT usField, SQLINTEGER* piValue)
    {
        *piValue = 0;
        SQLRETURN rc = SQLColAttribute(hstmt, usColumn, usField, nullptr, 0, nullptr, piValue);
        return _cliOk(rc) ? 0 : failed("SQLColAttribute", rc);
    }
};

// Servers before version 8 convert character data into the client's code
// page; later ones send the database's bytes as they are.
[[nodiscard]] uint32_t _sqlcatServerBefore8(SQLHDBC hdbc, bool* pboBefore8)
{
    char acVersion[kVersionBuffer] = {};
    SQLSMALLINT sLen = 0;
    SQLRETURN rc = SQLGetInfo(hdbc, SQL_DBMS_VER, acVersion, sizeof acVersion, &sLen);
    if (!_cliOk(rc)) {
        OMSGS_TRACE("SQLGetInfo Failed sqlrc %i\n", static_cast<int>(rc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_DBC, hdbc, rc);
        return SQLCAT_RC_PACKED_DESC;
    }
    *pboBefore8 = std::strncmp(acVersion, "08", 2) < 0;
    return 0;
}

// Whether a described column's base table is the SELECT's table: a column of
// another table of its FROM list, or of a join, has none of its traits. A
// view's columns name the tables below it, so a view takes them by name.
bool _sqlcatOfTable(vrktask* ptaskSelect, const char* pzcBaseTable)
{
    vrkatom* patomTable = vrktaskOwnAtom(ptaskSelect, TOKEN_SYSTABLE);
    auto* ptable = patomTable != nullptr ? static_cast<const SYSTABLES*>(patomTable->value.pv) : nullptr;
    if (ptable == nullptr || ptable->TYPE == 'V' || pzcBaseTable[0] == '\0')
        return true;
    std::string strName = _text(ptable->NAME);
    while (!strName.empty() && strName.back() == ' ')
        strName.pop_back();
    return strName == pzcBaseTable;
}

} // namespace

void sqlcatSetColumnOps(const sqlcatColumnOps* pops)
{
    gpopsColumn = pops;
}

const sqlcatColumnOps* sqlcatGetColumnOps()
{
    return gpopsColumn;
}

uint32_t sqlcatTestPrepare(const ochar* pcharDatabase, const ochar* pcharUser, const ochar* pcharPassword,
                           const ochar* pcharText)
{
    std::string strDb = _text(pcharDatabase), strUser = _text(pcharUser), strPassword = _text(pcharPassword);
    uint32_t ulRc =
        db2utilConnect(strDb.c_str(), pcharUser != nullptr ? strUser.c_str() : nullptr,
                       pcharPassword != nullptr ? strPassword.c_str() : nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc);
    if (ulRc != 0)
        return ulRc;
    _sqlcatStmt stmt;
    if ((ulRc = stmt.alloc(ghdbc)) != 0)
        return ulRc;
    // DB2 would otherwise keep the prepare until the first execute.
    SQLRETURN rc = SQLSetStmtAttr(stmt.hstmt, SQL_ATTR_DEFERRED_PREPARE, reinterpret_cast<SQLPOINTER>(0), 0);
    if (!_cliOk(rc)) {
        OMSGS_TRACE("SQLSetStmtAttr Failed sqlrc %i\n", static_cast<int>(rc));
        sqlcatGetDb2ErrorInfo(SQL_HANDLE_STMT, stmt.hstmt, rc);
        return SQLCAT_RC_PACKED_DESC;
    }
    return stmt.prepare(_text(pcharText));
}

uint32_t sqlcatGetColDescription(vrktask* ptaskSelect, const ochar* pcharText, uint16_t usDbCcsid, SQLHDBC hdbc,
                                 ochaine* pchaineTable, ochaine* pchaineSelect)
{
    if (gpopsColumn == nullptr) {
        OMSGS_TRACE("no column descriptors registered\n");
        return SQLCAT_RC_TYPE_UNSUPPORTED;
    }
    bool boBefore8 = false;
    uint32_t ulRc = _sqlcatServerBefore8(hdbc, &boBefore8);
    if (ulRc != 0)
        return ulRc;
    uint16_t usCcsid = usDbCcsid;
    if (boBefore8 && gpcnvft != nullptr)
        usCcsid = gpcnvft->ccsidExternMixed;

    _sqlcatStmt stmt;
    if ((ulRc = stmt.alloc(hdbc)) != 0 || (ulRc = stmt.prepare(_text(pcharText))) != 0)
        return ulRc;
    SQLSMALLINT sColumns = 0;
    SQLRETURN rc = SQLNumResultCols(stmt.hstmt, &sColumns);
    if (!_cliOk(rc))
        return stmt.failed("SQLNumResultCols", rc);

    int32_t iLobs = 0;
    for (SQLUSMALLINT usColumn = 1; usColumn <= static_cast<SQLUSMALLINT>(sColumns < 0 ? 0 : sColumns); usColumn++) {
        char acName[kNameBuffer] = {};
        SQLSMALLINT sNameLen = 0, sSqlType = 0, sDigits = 0;
        SQLUINTEGER ulSize = 0;
        rc = SQLDescribeCol(stmt.hstmt, usColumn, reinterpret_cast<SQLCHAR*>(acName), sizeof acName, &sNameLen,
                            &sSqlType, &ulSize, &sDigits, nullptr);
        if (!_cliOk(rc))
            return stmt.failed("SQLDescribeCol", rc);
        SQLINTEGER iOctets = 0, iNullable = 0, iUnnamed = 0;
        if ((ulRc = stmt.attribute(usColumn, SQL_DESC_OCTET_LENGTH, &iOctets)) != 0 ||
            (ulRc = stmt.attribute(usColumn, SQL_DESC_NULLABLE, &iNullable)) != 0 ||
            (ulRc = stmt.attribute(usColumn, SQL_DESC_UNNAMED, &iUnnamed)) != 0)
            return ulRc;
        // Columns are numbered from 1 here, from 0 in a descriptor's index.
        void* pcol = gpopsColumn->procCreate(usColumn - 1, acName, sSqlType, ulSize, sDigits,
                                             static_cast<uint32_t>(iOctets), iNullable, usCcsid, iUnnamed, &iLobs);
        if (pcol == nullptr) {
            char acType[kTypeNameBuffer + 1] = {};
            SQLSMALLINT sTypeLen = 0;
            rc = SQLColAttribute(stmt.hstmt, usColumn, SQL_DESC_TYPE_NAME, acType, kTypeNameBuffer, &sTypeLen, nullptr);
            if (!_cliOk(rc))
                return stmt.failed("SQLColAttribute", rc);
            return orcFail(SQLCAT_RC_TYPE_UNSUPPORTED, vrku184e, acType);
        }
        // Only a table column under its own name is the catalog's column.
        char acBase[kNameBuffer] = {};
        SQLSMALLINT sBaseLen = 0;
        rc =
            SQLColAttribute(stmt.hstmt, usColumn, SQL_DESC_BASE_COLUMN_NAME, acBase, sizeof acBase, &sBaseLen, nullptr);
        if (!_cliOk(rc)) {
            gpopsColumn->procDestroy(pcol);
            return stmt.failed("SQLColAttribute", rc);
        }
        char acBaseTable[kNameBuffer] = {};
        rc = SQLColAttribute(stmt.hstmt, usColumn, SQL_DESC_BASE_TABLE_NAME, acBaseTable, sizeof acBaseTable, &sBaseLen,
                             nullptr);
        if (!_cliOk(rc)) {
            gpopsColumn->procDestroy(pcol);
            return stmt.failed("SQLColAttribute", rc);
        }
        if (gpopsColumn->procMarkTableColumn != nullptr && iUnnamed == 0 && acBase[0] != '\0' &&
            std::strcmp(acBase, acName) == 0 && _sqlcatOfTable(ptaskSelect, acBaseTable))
            gpopsColumn->procMarkTableColumn(pcol);
        void* pcolCopy = gpopsColumn->procClone(pcol);
        if (pcolCopy == nullptr) {
            gpopsColumn->procDestroy(pcol);
            return SQLCAT_RC_ALLOC;
        }
        ochaineAppend(pchaineTable, pcol);
        ochaineAppend(pchaineSelect, pcolCopy);
    }

    vrkatom* patom = vrkatomCreateInteger(gapnameTotalToken[TOKEN_NOMBRE_LOBS], iLobs, nullptr, nullptr);
    if (patom == nullptr)
        return SQLCAT_RC_ALLOC;
    // A second description of the same SELECT counts its LOBs anew.
    vrkatomDestroy(vrktaskRemoveAtom(ptaskSelect, patom->pname));
    if (vrktaskAddAtom(ptaskSelect, patom) != 0) {
        vrkatomDestroy(patom);
        return SQLCAT_RC_ALLOC;
    }
    return 0;
}
