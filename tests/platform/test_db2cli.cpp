// The stand-in DB2 client against a database made by the test-database
// builder: connections, the catalog queries as the catalog loader writes and
// binds them, LOB locators, a SELECT compared with the builder's manifest,
// the directory scan, configuration and authorities, quiesce, and the call
// log and fault injection that the tests of the callers rely on.
#include "db2api.h"
#include "db2cli.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kDescription = R"JSON({
  "instance": "db2inst1",
  "database": "SAMPLE",
  "codepage": 1208,
  "country_code": 33,
  "release": "0x0B00",
  "users": {
    "DB2INST1": {"authorities": ["SYSADM", "DBADM", "CONNECT"], "password": "secret"},
    "READER": {"authorities": ["CONNECT", "LOAD_GROUP"], "password": "pw"}
  },
  "tablespaces": [
    {"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
     "containers": ["SQLT0002.0"]}
  ],
  "tables": [
    {"schema": "DB2INST1", "name": "EMPLOYEE", "tablespace": "USERSPACE1",
     "columns": [
       {"name": "EMPNO", "type": "INTEGER", "not_null": true},
       {"name": "LASTNAME", "type": "VARCHAR(15)", "not_null": true},
       {"name": "FIRSTNME", "type": "CHAR(12)"},
       {"name": "SALARY", "type": "DECIMAL(9,2)"},
       {"name": "HIREDATE", "type": "DATE"},
       {"name": "BONUS", "type": "DOUBLE"}
     ],
     "rows": [
       [10, "HAAS", "CHRISTINE", "152750.00", "1995-01-01", 1000.0],
       [20, "THOMPSON", "MICHAEL", "94250.00", "2003-10-10", 800.5],
       [30, "KWAN", "SALLY", "98250.00", "2005-04-05", null],
       [50, "GEYER", null, "80175.00", "1979-08-17", 0.0],
       [60, "STERN", "IRVING", "-72250.25", null, 500.0]
     ]}
  ]
})JSON";

std::string gstrDir;      // temporary directory of the suite
std::string gstrOut;      // what the builder wrote
std::string gstrSkip;     // why the suite cannot run

std::string _readFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class Db2Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string strBuilder = std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py";
        if (access(strBuilder.c_str(), R_OK) != 0) {
            gstrSkip = "test-database builder not found: " + strBuilder;
            return;
        }
        char acTemplate[] = "/tmp/zaldb2XXXXXX";
        ASSERT_NE(mkdtemp(acTemplate), nullptr);
        gstrDir = acTemplate;
        gstrOut = gstrDir + "/out";
        std::ofstream(gstrDir + "/desc.json") << kDescription;
        std::string strCmd = "/usr/bin/python3 " + strBuilder + " -q " + gstrDir + "/desc.json " + gstrOut;
        ASSERT_EQ(std::system(strCmd.c_str()), 0) << strCmd;
        setenv("DB2INSTANCE", "db2inst1", 1);
        setenv("ZALDB2_INSTHOME", (gstrOut + "/home/db2inst1").c_str(), 1);
        unsetenv("DB2NODE");
        unsetenv("ZALDB2_FAULTS");
        unsetenv("ZALDB2_CALLLOG");
    }

    static void TearDownTestSuite()
    {
        if (!gstrDir.empty())
            std::system(("rm -rf " + gstrDir).c_str());
    }

    void SetUp() override
    {
        if (!gstrSkip.empty())
            GTEST_SKIP() << gstrSkip;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_SUCCESS);
    }

    void TearDown() override
    {
        unsetenv("ZALDB2_FAULTS");
        unsetenv("ZALDB2_CALLLOG");
        if (hdbc) {
            SQLDisconnect(hdbc);
            SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        }
        if (henv)
            SQLFreeHandle(SQL_HANDLE_ENV, henv);
    }

    SQLRETURN connect(const char* pzcUser = nullptr, const char* pzcPassword = nullptr,
                      const char* pzcDb = "SAMPLE")
    {
        return SQLConnect(hdbc, (SQLCHAR*)pzcDb, SQL_NTS, (SQLCHAR*)pzcUser, pzcUser ? SQL_NTS : 0,
                          (SQLCHAR*)pzcPassword, pzcPassword ? SQL_NTS : 0);
    }

    SQLHSTMT prepare(const char* pzcText)
    {
        SQLHSTMT hstmt = 0;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(hstmt, (SQLCHAR*)pzcText, SQL_NTS), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        return hstmt;
    }

    // The diagnostic records of a handle, one per line.
    static std::string diag(SQLSMALLINT sType, SQLHANDLE h)
    {
        std::string str;
        SQLCHAR acState[6], acText[1025];
        SQLINTEGER iNative;
        SQLSMALLINT sLen;
        for (SQLSMALLINT n = 1;
             SQLGetDiagRec(sType, h, n, acState, &iNative, acText, sizeof acText, &sLen) == SQL_SUCCESS; n++)
            str += std::string((char*)acState) + " " + std::to_string(iNative) + " " + (char*)acText;
        return str;
    }

    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
};

// ---- Connections ------------------------------------------------------------------

TEST_F(Db2Cli, ConnectsWithAndWithoutUser)
{
    struct Case {
        const char* pzcDb;
        const char* pzcUser;
        const char* pzcPassword;
        SQLRETURN rc;
        SQLINTEGER iNative;
    };
    const Case cases[] = {
        {"SAMPLE", nullptr, nullptr, SQL_SUCCESS, 0},
        {"sample", "db2inst1", "secret", SQL_SUCCESS, 0},
        {"SAMPLE", "DB2INST1", "wrong", SQL_ERROR, -30082},
        {"SAMPLE", "NOBODY", "secret", SQL_ERROR, -30082},
        {"SAMPLE", "READER", "", SQL_ERROR, -30082},
        {"NOSUCH", nullptr, nullptr, SQL_ERROR, -1013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDb) + " " + (c.pzcUser ? c.pzcUser : "-"));
        ASSERT_EQ(connect(c.pzcUser, c.pzcPassword, c.pzcDb), c.rc) << diag(SQL_HANDLE_DBC, hdbc);
        if (c.rc == SQL_SUCCESS) {
            char acName[255];
            SQLSMALLINT sLen = 0;
            ASSERT_EQ(SQLGetInfo(hdbc, SQL_DATA_SOURCE_NAME, acName, sizeof acName, &sLen), SQL_SUCCESS);
            EXPECT_STREQ(acName, "SAMPLE");
            EXPECT_EQ(sLen, 6);
            EXPECT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
        } else {
            SQLCHAR acState[6], acText[1025];
            SQLINTEGER iNative = 0;
            SQLSMALLINT sLen = 0;
            ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, acState, &iNative, acText, sizeof acText, &sLen),
                      SQL_SUCCESS);
            EXPECT_EQ(iNative, c.iNative);
            EXPECT_EQ(acText[sLen - 1], '\n');
            EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 2, acState, &iNative, acText, sizeof acText, &sLen),
                      SQL_NO_DATA);
        }
    }
}

TEST_F(Db2Cli, HandlesRefuseWrongUse)
{
    SQLHSTMT hstmt = 0;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_ERROR);  // not connected
    EXPECT_EQ(hstmt, 0);
    EXPECT_EQ(SQLDisconnect(hdbc), SQL_ERROR);
    EXPECT_EQ(SQLDisconnect(hdbc + 1000), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, hdbc), SQL_INVALID_HANDLE);  // a connection, not a statement
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, hdbc), SQL_ERROR);  // still connected
    EXPECT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)0, 0), SQL_ERROR);
    EXPECT_EQ(connect(), SQL_ERROR);  // already connected
}

TEST_F(Db2Cli, ConnectNodeMustBeAPartitionOfTheInstance)
{
    EXPECT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)3, 0), SQL_ERROR);
    ASSERT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)0, 0), SQL_SUCCESS);
    SQLINTEGER iNode = -5;
    ASSERT_EQ(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, &iNode, sizeof iNode, nullptr), SQL_SUCCESS);
    EXPECT_EQ(iNode, 0);
    EXPECT_EQ(connect(), SQL_SUCCESS);
}

// ---- Catalog queries, exactly as the catalog loader sends and binds them ------------

const char* const kQueryTablespaces =
    "SELECT TBSPACE, DEFINER, CREATE_TIME, TBSPACEID, TBSPACETYPE, DATATYPE, EXTENTSIZE, PREFETCHSIZE, "
    "OVERHEAD, TRANSFERRATE, REMARKS, NGNAME, BUFFERPOOLID, PAGESIZE, DROP_RECOVERY FROM "
    "SYSIBM.SYSTABLESPACES WHERE TBSPACE <> 'SYSCATSPACE' AND (DATATYPE = 'A' OR DATATYPE = 'L')";
const char* const kQueryTablespace =
    "SELECT TBSPACE, DEFINER, CREATE_TIME, TBSPACEID, TBSPACETYPE, DATATYPE, EXTENTSIZE, PREFETCHSIZE, "
    "OVERHEAD, TRANSFERRATE, REMARKS, NGNAME, BUFFERPOOLID, PAGESIZE, DROP_RECOVERY FROM "
    "SYSIBM.SYSTABLESPACES WHERE TBSPACE = ?";
#define TABLE_COLUMNS                                                                                     \
    "SELECT NAME, CREATOR, TYPE, CTIME, REMARKS, COLCOUNT, FID, TID, CARD, NPAGES, FPAGES, OVERFLOW, "     \
    "PARENTS, CHILDREN, SELFREFS, KEYCOLUMNS, KEYOBID, BASE_NAME, BASE_SCHEMA, TBSPACE , INDEX_TBSPACE, " \
    "LONG_TBSPACE, KEYUNIQUE, CHECKCOUNT, STATS_TIME, DEFINER, DATA_CAPTURE, STATUS, CONST_CHECKED, "     \
    "PMAP_ID, LOG_ATTRIBUTE, PCTFREE, ROWTYPESCHEMA, ROWTYPENAME, APPEND_MODE, PARTITION_MODE, REFRESH, " \
    "REFRESH_TIME, LOCKSIZE, VOLATILE, PACKED_DESC FROM   SYSIBM.SYSTABLES WHERE  "
const char* const kQueryTables = TABLE_COLUMNS "TID = ? AND TYPE = 'T'";
const char* const kQueryTable = TABLE_COLUMNS "NAME = ? AND CREATOR = ? ";
const char* const kQueryColumns =
    "SELECT NAME, TBNAME, TBCREATOR, REMARKS, COLTYPE, NULLS, CODEPAGE, DBCSCODEPG, LENGTH, SCALE, COLNO, "
    "COLCARD, HIGH2KEY, LOW2KEY, AVGCOLLEN, KEYSEQ, TYPENAME, TYPESCHEMA, DEFAULT, LONGLENGTH, LOGGED, "
    "COMPACT, NQUANTILES, NMOSTFREQ, COMPOSITE_CODEPAGE, PARTKEYSEQ, SOURCE_TABSCHEMA, SOURCE_TABNAME, "
    "HIDDEN, GENERATED, INLINE_LENGTH, NUMNULLS, DATAMODEL, SUB_COUNT, SUB_DELIM_LENGTH, IDENTITY FROM "
    "SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? AND TBNAME = ? ORDER BY TBNAME, COLNO ASC";
const char* const kQueryTbsParts =
    "SELECT NODENUM FROM SYSIBM.SYSNODEGROUPDEF WHERE NGNAME = (SELECT NGNAME FROM SYSIBM.SYSTABLESPACES "
    "WHERE TBSPACE = ?)";
const char* const kQueryTSFromTB = "SELECT TBSPACE, TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?";

// A fetch form of the catalog loader: text of n bytes, 16-, 32- or 64-bit
// integer, 64-bit float, BLOB locator.
enum Form { TEXT, I16, I32, I64, F64, LOC };

struct Column {
    Column(Form f, int n = 0) : form(f), iSize(n) {}
    Form form;
    int iSize;  // text buffer
};

// Binds every result column as the loader does, into one buffer per column.
struct Row {
    std::vector<std::vector<char>> vBuf;
    std::vector<SQLINTEGER> vInd;

    void bind(SQLHSTMT hstmt, const std::vector<Column>& vCols)
    {
        vBuf.assign(vCols.size(), {});
        vInd.assign(vCols.size(), 0);
        for (size_t i = 0; i < vCols.size(); i++) {
            static const SQLSMALLINT asCType[] = {SQL_C_CHAR, SQL_C_SHORT, SQL_C_LONG, SQL_C_SBIGINT, SQL_C_DOUBLE,
                                                  SQL_C_BLOB_LOCATOR};
            static const int aiWidth[] = {0, 2, 4, 8, 8, 8};
            int iWidth = vCols[i].form == TEXT ? vCols[i].iSize : aiWidth[vCols[i].form];
            vBuf[i].assign(iWidth, '\x55');
            ASSERT_EQ(SQLBindCol(hstmt, (SQLUSMALLINT)(i + 1), asCType[vCols[i].form], vBuf[i].data(),
                                 vCols[i].form == TEXT ? iWidth : 0, &vInd[i]),
                      SQL_SUCCESS);
        }
    }
    std::string text(size_t i) const { return vInd[i] < 0 ? "<null>" : std::string(vBuf[i].data()); }
    template <class T> T num(size_t i) const
    {
        T v;
        std::memcpy(&v, vBuf[i].data(), sizeof v);
        return v;
    }
};

const std::vector<Column> kTablespaceForms = {{TEXT, 129}, {TEXT, 129}, {TEXT, 32}, {I32}, {TEXT, 2},
                                              {TEXT, 2},   {I32},       {I32},      {F64}, {F64},
                                              {TEXT, 255}, {TEXT, 129}, {I32},      {I32}, {TEXT, 2}};
const std::vector<Column> kTableForms = {
    {TEXT, 129}, {TEXT, 129}, {TEXT, 2},   {TEXT, 32},  {TEXT, 255}, {I16},      {I16},      {I16},
    {I64},       {I32},       {I32},       {I32},       {I16},       {I16},      {I16},      {I16},
    {I16},       {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {I16},     {I16},
    {TEXT, 32},  {TEXT, 129}, {TEXT, 2},   {TEXT, 2},   {TEXT, 33},  {I16},      {TEXT, 2},  {I16},
    {TEXT, 129}, {TEXT, 129}, {TEXT, 2},   {TEXT, 2},   {TEXT, 2},   {TEXT, 27}, {TEXT, 2},  {TEXT, 2},
    {LOC}};
const std::vector<Column> kColumnForms = {
    {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {TEXT, 255}, {TEXT, 9},   {TEXT, 2},   {I16},      {I16},
    {I16},       {I16},       {I16},       {I64},       {TEXT, 255}, {TEXT, 255}, {I32},      {I16},
    {TEXT, 129}, {TEXT, 129}, {TEXT, 255}, {I32},       {TEXT, 2},   {TEXT, 2},   {I16},      {I16},
    {I16},       {I16},       {TEXT, 129}, {TEXT, 129}, {TEXT, 2},   {TEXT, 2},   {I32},      {I64},
    {I16},       {I16},       {I32},       {TEXT, 2}};

TEST_F(Db2Cli, TablespaceQueriesFetchInTheLoadersForms)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare(kQueryTablespaces);
    Row row;
    row.bind(hstmt, kTablespaceForms);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(row.text(0), "USERSPACE1");
    EXPECT_EQ(row.vInd[0], 10);
    EXPECT_EQ(row.text(4), "S");
    EXPECT_EQ(row.text(5), "A");
    EXPECT_EQ(row.num<int32_t>(6), 4);      // EXTENTSIZE
    EXPECT_EQ(row.num<int32_t>(13), 4096);  // PAGESIZE
    EXPECT_EQ(row.vInd[10], SQL_NULL_DATA); // REMARKS
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    int32_t iTbspaceId = row.num<int32_t>(3);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // One tablespace by name, SYSCATSPACE included; a 129-byte CHAR marker.
    struct Case {
        const char* pzcName;
        SQLRETURN rcFetch;
    };
    const Case cases[] = {{"USERSPACE1", SQL_SUCCESS}, {"SYSCATSPACE", SQL_SUCCESS}, {"NOSUCH", SQL_NO_DATA}};
    for (const Case& c : cases) {
        hstmt = prepare(kQueryTablespace);
        char acName[129];
        ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr),
                  SQL_SUCCESS);
        row.bind(hstmt, kTablespaceForms);
        std::strcpy(acName, c.pzcName);  // after binding, before the execute
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        ASSERT_EQ(SQLFetch(hstmt), c.rcFetch) << c.pzcName;
        if (c.rcFetch == SQL_SUCCESS) {
            EXPECT_EQ(row.text(0), c.pzcName);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }

    // Partitions of the tablespace's node group.
    hstmt = prepare(kQueryTbsParts);
    char acName[129] = "USERSPACE1";
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr),
              SQL_SUCCESS);
    int16_t sNode = -1;
    SQLINTEGER iInd = 0;
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_SHORT, &sNode, 0, &iInd), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(sNode, 0);
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    EXPECT_GE(iTbspaceId, 2);
}

// Reads a BLOB locator in pieces, as the loader reads PACKED_DESC.
std::string _readLocator(SQLHDBC hdbc, SQLINTEGER iLocator, SQLUINTEGER ulPiece, int* piPieces)
{
    SQLHSTMT hLob = 0;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hLob), SQL_SUCCESS);
    SQLINTEGER iLength = -1, iInd = -1;
    EXPECT_EQ(SQLGetLength(hLob, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd), SQL_SUCCESS);
    std::string str;
    std::vector<char> vBuf(4097);
    SQLUINTEGER ulPos = 1, ulRemaining = iLength, ulTake = std::min<SQLUINTEGER>(iLength, ulPiece);
    *piPieces = 0;
    while (ulRemaining > 0) {
        SQLINTEGER iGot = 0;
        SQLRETURN rc = SQLGetSubString(hLob, SQL_C_BLOB_LOCATOR, iLocator, ulPos, ulTake, SQL_C_BINARY, vBuf.data(),
                                       (SQLINTEGER)vBuf.size(), &iGot, &iInd);
        if (rc == SQL_NO_DATA)
            break;
        EXPECT_EQ(rc, SQL_SUCCESS);
        str.append(vBuf.data(), iGot);
        ++*piPieces;
        ulRemaining -= iGot;
        ulPos += ulTake;
        ulTake = std::min(ulPiece, ulRemaining);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);
    return str;
}

TEST_F(Db2Cli, TableQueriesReadPackedDescThroughLocatorInPieces)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // The packed descriptor as plain binary data, for comparison.
    SQLHSTMT hstmt = prepare("SELECT PACKED_DESC FROM SYSIBM.SYSTABLES WHERE NAME = 'EMPLOYEE'");
    std::vector<char> vWhole(65536);
    SQLINTEGER iWhole = 0;
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, vWhole.data(), (SQLINTEGER)vWhole.size(), &iWhole), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    ASSERT_GT(iWhole, 100);
    std::string strWhole(vWhole.data(), iWhole);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // Query 3: the tables of a tablespace by its id, a SMALLINT marker.
    hstmt = prepare(kQueryTables);
    int16_t sTid = 0;
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &sTid, 0, nullptr),
              SQL_SUCCESS);
    Row row;
    row.bind(hstmt, kTableForms);
    sTid = 2;
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(row.text(0), "EMPLOYEE");
    EXPECT_EQ(row.text(1), "DB2INST1");
    EXPECT_EQ(row.text(2), "T");
    EXPECT_EQ(row.num<int16_t>(5), 6);  // COLCOUNT
    EXPECT_EQ(row.num<int16_t>(6), 2);  // FID
    EXPECT_EQ(row.num<int64_t>(8), 5);  // CARD
    EXPECT_EQ(row.text(19), "USERSPACE1");
    EXPECT_EQ(row.vInd[21], SQL_NULL_DATA);  // LONG_TBSPACE
    ASSERT_EQ(row.vInd[40], 4);
    SQLINTEGER iLocator = row.num<SQLINTEGER>(40);

    struct Case {
        SQLUINTEGER ulPiece;
        int iPieces;
    };
    const Case cases[] = {{4096, 1}, {100, (iWhole + 99) / 100}, {(SQLUINTEGER)iWhole, 1}};
    for (const Case& c : cases) {
        int iPieces = 0;
        EXPECT_EQ(_readLocator(hdbc, iLocator, c.ulPiece, &iPieces), strWhole) << c.ulPiece;
        EXPECT_EQ(iPieces, c.iPieces) << c.ulPiece;
    }
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // The locator went with its statement.
    SQLHSTMT hLob = 0;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hLob), SQL_SUCCESS);
    SQLINTEGER iLength = 0, iInd = 0;
    EXPECT_EQ(SQLGetLength(hLob, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);

    // Query 4: one table by name and creator, VARCHAR markers of size 0 bound
    // to the strings themselves.
    struct Named {
        const char* pzcName;
        const char* pzcCreator;
        SQLRETURN rcFetch;
    };
    const Named named[] = {{"EMPLOYEE", "DB2INST1", SQL_SUCCESS}, {"EMPLOYEE", "OTHER", SQL_NO_DATA}};
    for (const Named& n : named) {
        hstmt = prepare(kQueryTable);
        ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)n.pzcName, 0,
                                   nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0,
                                   (SQLPOINTER)n.pzcCreator, 0, nullptr),
                  SQL_SUCCESS);
        row.bind(hstmt, kTableForms);
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(SQLFetch(hstmt), n.rcFetch);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }

    // Query 7: tablespace and type of a table.
    hstmt = prepare(kQueryTSFromTB);
    char acCreator[129] = "DB2INST1", acName[129] = "EMPLOYEE";
    SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acCreator, 129, nullptr);
    SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr);
    row.bind(hstmt, {{TEXT, 129}, {TEXT, 2}});
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(row.text(0), "USERSPACE1");
    EXPECT_EQ(row.text(1), "T");
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

TEST_F(Db2Cli, ColumnQueryFetchesEveryColumnInOrder)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare(kQueryColumns);
    char acCreator[129], acName[129];
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acCreator, 129, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr),
              SQL_SUCCESS);
    Row row;
    row.bind(hstmt, kColumnForms);
    std::strcpy(acCreator, "DB2INST1");
    std::strcpy(acName, "EMPLOYEE");
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);

    struct Expected {
        const char* pzcName;
        const char* pzcColType;
        const char* pzcNulls;
        int16_t sLength;
        int16_t sScale;
    };
    const Expected expected[] = {{"EMPNO", "INTEGER ", "N", 4, 0},  {"LASTNAME", "VARCHAR ", "N", 15, 0},
                                 {"FIRSTNME", "CHAR    ", "Y", 12, 0}, {"SALARY", "DECIMAL ", "Y", 9, 2},
                                 {"HIREDATE", "DATE    ", "Y", 4, 0}, {"BONUS", "DOUBLE  ", "Y", 8, 0}};
    int16_t sColNo = 0;
    for (const Expected& e : expected) {
        ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(row.text(0), e.pzcName);
        EXPECT_EQ(row.text(4), e.pzcColType);
        EXPECT_EQ(row.text(5), e.pzcNulls);
        EXPECT_EQ(row.num<int16_t>(8), e.sLength) << e.pzcName;
        EXPECT_EQ(row.num<int16_t>(9), e.sScale) << e.pzcName;
        EXPECT_EQ(row.num<int16_t>(10), sColNo++);
    }
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// ---- A SELECT of the SQL path against the manifest -------------------------------------

TEST_F(Db2Cli, SelectWithWhereReturnsTheManifestRows)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // Unqualified: the user's schema.
    SQLHSTMT hstmt = prepare("SELECT EMPNO, LASTNAME, FIRSTNME, SALARY, HIREDATE, BONUS FROM EMPLOYEE "
                             "WHERE EMPNO >= ? AND LASTNAME <> 'KWAN' WITH UR");
    int32_t iMin = 20;
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &iMin, 0, nullptr),
              SQL_SUCCESS);

    struct Described {
        SQLSMALLINT sType;
        SQLUINTEGER ulSize;
        SQLSMALLINT sScale;
        SQLSMALLINT sNullable;
        SQLINTEGER iOctets;
    };
    const Described described[] = {{SQL_INTEGER, 10, 0, SQL_NO_NULLS, 4},   {SQL_VARCHAR, 15, 0, SQL_NO_NULLS, 15},
                                   {SQL_CHAR, 12, 0, SQL_NULLABLE, 12},     {SQL_DECIMAL, 9, 2, SQL_NULLABLE, 11},
                                   {SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, 6}, {SQL_DOUBLE, 15, 0, SQL_NULLABLE, 8}};
    SQLSMALLINT sCols = 0;
    ASSERT_EQ(SQLNumResultCols(hstmt, &sCols), SQL_SUCCESS);
    ASSERT_EQ(sCols, 6);
    for (SQLUSMALLINT i = 1; i <= 6; i++) {
        const Described& d = described[i - 1];
        SQLCHAR acName[129];
        SQLSMALLINT sType, sScale, sNullable;
        SQLUINTEGER ulSize;
        ASSERT_EQ(SQLDescribeCol(hstmt, i, acName, sizeof acName, nullptr, &sType, &ulSize, &sScale, &sNullable),
                  SQL_SUCCESS);
        EXPECT_EQ(sType, d.sType) << i;
        EXPECT_EQ(ulSize, d.ulSize) << i;
        EXPECT_EQ(sScale, d.sScale) << i;
        EXPECT_EQ(sNullable, d.sNullable) << i;
        SQLINTEGER iOctets = 0, iUnnamed = -1;
        ASSERT_EQ(SQLColAttribute(hstmt, i, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &iOctets), SQL_SUCCESS);
        ASSERT_EQ(SQLColAttribute(hstmt, i, SQL_DESC_UNNAMED, nullptr, 0, nullptr, &iUnnamed), SQL_SUCCESS);
        EXPECT_EQ(iOctets, d.iOctets) << i;
        EXPECT_EQ(iUnnamed, SQL_NAMED);
    }

    // Every column as text, compared with the builder's manifest.
    Row row;
    row.bind(hstmt, {{TEXT, 64}, {TEXT, 64}, {TEXT, 64}, {TEXT, 64}, {TEXT, 64}, {TEXT, 64}});
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    std::string strFetched;
    while (SQLFetch(hstmt) == SQL_SUCCESS) {
        for (size_t i = 0; i < 6; i++)
            strFetched += (i ? "\t" : "") + (row.vInd[i] < 0 ? std::string("\\N") : row.text(i));
        strFetched += "\n";
    }
    std::istringstream manifest(_readFile(gstrOut + "/manifest/DB2INST1.EMPLOYEE.NODE0000.txt"));
    std::string strLine, strExpected;
    while (std::getline(manifest, strLine)) {
        int iEmpno = std::atoi(strLine.c_str());
        if (iEmpno >= 20 && strLine.find("\tKWAN\t") == std::string::npos)
            strExpected += strLine + "\n";
    }
    EXPECT_EQ(strFetched, strExpected);
    EXPECT_EQ(std::count(strFetched.begin(), strFetched.end(), '\n'), 3);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

TEST_F(Db2Cli, SqlPathBindingsGiveDatabaseForms)
{
    // Strings without their NUL, as the SQL path asks for.
    ASSERT_EQ(SQLSetEnvAttr(henv, SQL_ATTR_OUTPUT_NTS, (SQLPOINTER)SQL_FALSE, 0), SQL_SUCCESS);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT SALARY, FIRSTNME, HIREDATE, LASTNAME FROM DB2INST1.EMPLOYEE "
                             "WHERE EMPNO = 60 FETCH FIRST 1 ROWS ONLY");
    unsigned char acDec[9 / 2 + 1];
    char acChar[12], acDate[10], acVar[15];
    SQLINTEGER aiInd[4];
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, acDec, sizeof acDec, &aiInd[0]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 2, SQL_C_BINARY, acChar, sizeof acChar, &aiInd[1]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 3, SQL_C_CHAR, acDate, sizeof acDate, &aiInd[2]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 4, SQL_C_BINARY, acVar, sizeof acVar, &aiInd[3]), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    const unsigned char acPacked[] = {0x00, 0x72, 0x25, 0x02, 0x5D};  // -72250.25
    EXPECT_EQ(aiInd[0], 5);
    EXPECT_EQ(std::memcmp(acDec, acPacked, 5), 0);
    EXPECT_EQ(aiInd[1], 12);
    EXPECT_EQ(std::string(acChar, 12), "IRVING      ");
    EXPECT_EQ(aiInd[2], SQL_NULL_DATA);
    EXPECT_EQ(aiInd[3], 5);
    EXPECT_EQ(std::string(acVar, 5), "STERN");
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

TEST_F(Db2Cli, PrepareRefusesUnknownTablesAtOnceOrAtExecute)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case {
        SQLINTEGER iDeferred;
        SQLRETURN rcPrepare;
    };
    const Case cases[] = {{SQL_DEFERRED_PREPARE_OFF, SQL_ERROR}, {SQL_DEFERRED_PREPARE_ON, SQL_SUCCESS}};
    for (const Case& c : cases) {
        SQLHSTMT hstmt = 0;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)(intptr_t)c.iDeferred, 0),
                  SQL_SUCCESS);
        SQLRETURN rc = SQLPrepare(hstmt, (SQLCHAR*)"SELECT * FROM DB2INST1.NOSUCH", SQL_NTS);
        EXPECT_EQ(rc, c.rcPrepare);
        if (rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLExecute(hstmt), SQL_ERROR);
        }
        SQLINTEGER iNative = 0;
        SQLCHAR acState[6];
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, acState, &iNative, nullptr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(iNative, -204);
        EXPECT_STREQ((char*)acState, "42704");
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// ---- Administrative calls ------------------------------------------------------------

TEST_F(Db2Cli, DirectoryScanListsTheBuildersDatabase)
{
    struct sqlca ca;
    uint16_t usCount = 0, usHandle = 0;
    ASSERT_EQ(sqlgdosd(0, &ca, &usCount, &usHandle, nullptr), 0);
    ASSERT_EQ(usCount, 1);
    struct sqledinfo* pe = nullptr;
    ASSERT_EQ(sqlgdgne(usHandle, &pe, &ca), 0);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(std::string(pe->alias, 8), "SAMPLE  ");
    EXPECT_EQ(std::string(pe->dbname, 8), "SAMPLE  ");
    EXPECT_EQ(pe->type, SQL_INDIRECT);
    std::string strDrive(pe->drive, sizeof pe->drive);
    EXPECT_EQ(strDrive.substr(0, strDrive.find(' ')), gstrOut + "/db");
    EXPECT_EQ(sqlgdgne(usHandle, &pe, &ca), 1014);
    EXPECT_EQ(ca.sqlcode, 1014);
    EXPECT_EQ(sqlgdcls(usHandle, &ca), 0);

    // The local directory on the database path gives the subdirectory.
    std::string strPath = gstrOut + "/db";
    ASSERT_EQ(sqlgdosd((uint16_t)strPath.size(), &ca, &usCount, &usHandle, strPath.data()), 0);
    ASSERT_EQ(usCount, 1);
    ASSERT_EQ(sqlgdgne(usHandle, &pe, &ca), 0);
    EXPECT_EQ(std::string(pe->intname, 8), "SQL00001");
    EXPECT_EQ(sqlgdcls(usHandle, &ca), 0);

    // A path without a directory: -1031, and its text for the caller.
    std::string strNone = gstrDir + "/none";
    EXPECT_EQ(sqlgdosd((uint16_t)strNone.size(), &ca, &usCount, &usHandle, strNone.data()), -1031);
    char acText[1024];
    int iLen = sqlgintp(sizeof acText, 0, &ca, acText);
    ASSERT_GT(iLen, 0);
    EXPECT_EQ(std::string(acText, 9), "SQL1031N ");
    EXPECT_EQ(acText[iLen - 1], '\n');
}

TEST_F(Db2Cli, ConfigurationGivesCodePageTerritoryAndRelease)
{
    struct sqlca ca;
    ASSERT_EQ(sqlgatin(0, 0, 8, &ca, nullptr, nullptr, (char*)"db2inst1"), 0);
    uint16_t ausValue[3] = {0, 0, 0};
    struct sqlfupd items[3] = {{SQLF_DBTN_CODEPAGE, (char*)&ausValue[0]},
                               {SQLF_DBTN_TERRITORY_CODE, (char*)&ausValue[1]},
                               {SQLF_DBTN_RELEASE, (char*)&ausValue[2]}};
    ASSERT_EQ(sqlfxdb((char*)"SAMPLE", 3, items, &ca), 0);
    EXPECT_EQ(ausValue[0], 1208);
    EXPECT_EQ(ausValue[1], 33);
    EXPECT_EQ(ausValue[2], 0x0B00);
    EXPECT_EQ(sqlgdtin(&ca), 0);
    EXPECT_EQ(sqlgdtin(&ca), -1427);
    EXPECT_EQ(sqlfxdb((char*)"NOSUCH", 3, items, &ca), -1013);
}

TEST_F(Db2Cli, AuthoritiesOfTheConnectedUser)
{
    struct Case {
        const char* pzcUser;
        const char* pzcPassword;
        int16_t sSysadm, sDbadm, sConnect, sConnectGroup, sLoadGroup;
    };
    const Case cases[] = {
        {"DB2INST1", "secret", 1, 1, 1, 0, 0},
        {"READER", "pw", 0, 0, 1, 0, 1},
        {nullptr, nullptr, 0, 0, 0, 1, 0},  // not listed: CONNECT through PUBLIC
    };
    struct sqlca ca;
    struct sql_authorizations auth;
    auth.sql_authorizations_len = sizeof auth;
    EXPECT_EQ(sqluadau(&auth, &ca), -1024);  // no connection yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcUser ? c.pzcUser : "-");
        ASSERT_EQ(connect(c.pzcUser, c.pzcPassword), SQL_SUCCESS);
        std::memset(&auth, 0x55, sizeof auth);
        auth.sql_authorizations_len = 42;
        ASSERT_EQ(sqluadau(&auth, &ca), 0);
        EXPECT_EQ(auth.sql_sysadm_auth, c.sSysadm);
        EXPECT_EQ(auth.sql_dbadm_auth, c.sDbadm);
        EXPECT_EQ(auth.sql_connect_auth, c.sConnect);
        EXPECT_EQ(auth.sql_connect_grp_auth, c.sConnectGroup);
        EXPECT_EQ(auth.sql_load_grp_auth, c.sLoadGroup);
        EXPECT_EQ(auth.sql_sysctrl_auth, 0);
        ASSERT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
    }
}

TEST_F(Db2Cli, QuiesceIsSeenByOtherUsersAndReleasedByReset)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    struct sqlca ca;
    char acTable[] = "\"DB2INST1\".\"EMPLOYEE\"";
    ASSERT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_SHARE, nullptr, &ca), 0);
    ASSERT_EQ(sqluvtun(acTable, SQLU_UNLOAD_INITIAL, nullptr, nullptr, nullptr, &ca), 0);

    // Another process, another user: a share quiesce joins, an exclusive one
    // is refused while the first holds.
    pid_t pid = fork();
    if (pid == 0) {
        SQLHENV henvChild;
        SQLHDBC hdbcChild;
        SQLAllocHandle(SQL_HANDLE_ENV, 0, &henvChild);
        SQLAllocHandle(SQL_HANDLE_DBC, henvChild, &hdbcChild);
        if (SQLConnect(hdbcChild, (SQLCHAR*)"SAMPLE", SQL_NTS, (SQLCHAR*)"READER", SQL_NTS, (SQLCHAR*)"pw",
                       SQL_NTS) != SQL_SUCCESS)
            _exit(1);
        struct sqlca caChild;
        int iExclusive = sqluvqdp(acTable, SQLU_QUIESCEMODE_EXCLUSIVE, nullptr, &caChild);
        int iShare = sqluvqdp(acTable, SQLU_QUIESCEMODE_SHARE, nullptr, &caChild);
        int iReset = sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &caChild);
        _exit(iExclusive == -290 && iShare == 0 && iReset == 0 ? 0 : 2);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;

    EXPECT_EQ(sqluvtun(acTable, SQLU_UNLOAD_COMPLETE, nullptr, nullptr, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_EXCLUSIVE, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), 0);
    char acMissing[] = "DB2INST1.NOSUCH";
    EXPECT_EQ(sqluvqdp(acMissing, SQLU_QUIESCEMODE_SHARE, nullptr, &ca), -204);
}

// ---- Call log and fault injection ------------------------------------------------------

TEST_F(Db2Cli, ConnectFailsOnceOrTwiceAsInjected)
{
    struct Case {
        const char* pzcFaults;
        int iFailures;
    };
    const Case cases[] = {{"SQLConnect@1=-30082", 1}, {"SQLConnect@1=-30082;SQLConnect@2=-1013", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFaults);
        unsetenv("ZALDB2_FAULTS");
        SQLGetInfo(hdbc, SQL_DBMS_VER, nullptr, 0, nullptr);  // the counts restart with the next list
        setenv("ZALDB2_FAULTS", c.pzcFaults, 1);
        static const SQLINTEGER aiNative[] = {-30082, -1013};
        static const char* const apzcState[] = {"08001", "42705"};
        for (int i = 0; i < c.iFailures; i++) {
            ASSERT_EQ(connect("DB2INST1", "secret"), SQL_ERROR);
            SQLCHAR acState[6], acText[1025];
            SQLINTEGER iNative = 0;
            SQLSMALLINT sLen = 0;
            ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, acState, &iNative, acText, 1025, &sLen), SQL_SUCCESS);
            EXPECT_EQ(iNative, aiNative[i]);
            EXPECT_STREQ((char*)acState, apzcState[i]);
            std::string strText((char*)acText, sLen);
            EXPECT_EQ(strText.substr(0, 10), i == 0 ? "SQL30082N " : "SQL1013N  ");
            EXPECT_EQ(strText.back(), '\n');
            EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 2, acState, &iNative, acText, 1025, &sLen), SQL_NO_DATA);
        }
        ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
        SQLCHAR acState[6];
        EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, acState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
        ASSERT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
    }
}

TEST_F(Db2Cli, InjectedRawResultsAndAdministrativeFailures)
{
    setenv("ZALDB2_FAULTS", "SQLAllocHandle.ENV@1=-1;SQLFetch@2+=rc:-2;sqluadau@1=-551", 1);
    SQLHENV h = 77;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, 0, &h), SQL_ERROR);
    EXPECT_EQ(h, 0);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT EMPNO FROM DB2INST1.EMPLOYEE");
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(hstmt), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFetch(hstmt), SQL_INVALID_HANDLE);
    SQLCHAR acState[6];
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, acState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    struct sqlca ca;
    struct sql_authorizations auth;
    auth.sql_authorizations_len = 42;
    EXPECT_EQ(sqluadau(&auth, &ca), -551);
    EXPECT_EQ(ca.sqlcode, -551);
    EXPECT_EQ(sqluadau(&auth, &ca), 0);
}

TEST_F(Db2Cli, CallLogHoldsTheLinesOfForkedChildren)
{
    std::string strLog = gstrDir + "/calls.log";
    unlink(strLog.c_str());
    setenv("ZALDB2_CALLLOG", strLog.c_str(), 1);
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    pid_t pid = fork();
    if (pid == 0) {
        SQLHSTMT hstmt = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
        _exit(0);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    std::string strText = _readFile(strLog);
    EXPECT_NE(strText.find(std::to_string(getpid()) + " SQLConnect(" + std::to_string(hdbc) +
                           ", \"SAMPLE\", user \"DB2INST1\") = 0\n"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find(std::to_string(pid) + " SQLAllocHandle(" + std::to_string(hdbc) + ", STMT -> "),
              std::string::npos)
        << strText;
    EXPECT_EQ(strText.find("secret"), std::string::npos);
}

} // namespace
