// The stand-in DB2 client against a database made by the test-database
// builder: connections, the catalog queries as the catalog loader writes and
// binds them, LOB locators, a SELECT compared with the builder's manifest,
// the directory scan, configuration and authorities, quiesce, and the call
// log and fault injection that the tests of the callers rely on.
#include "db2api.h"
#include "db2cli.h"
#include "files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests count on these rows as they stand: EMPNO 50 has no first name, 60 has no hire date and
// a negative salary, 30 has no bonus. A changed row shifts expected counts elsewhere; HIREDATE <
// CURRENT DATE, for example, finds 4 of the 5 rows because a null date compares as unknown.
// EMPVIEW renames LASTNAME to NAME so that a view's own column names can be told from its table's.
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
  ],
  "views": [
    {"schema": "DB2INST1", "name": "EMPVIEW", "table": "DB2INST1.EMPLOYEE",
     "columns": ["EMPNO", {"name": "NAME", "column": "LASTNAME"}, "SALARY"]}
  ]
})JSON";

// Empty until mkdtemp has made a directory, which is how TearDownTestSuite knows whether there is
// anything to remove.
std::string gstrDir;  // temporary directory of the suite
// Set together with gstrDir, before the builder runs. The tests look below it for the instance
// home, the manifest files, db2.sqlite and the db directory.
std::string gstrOut;  // what the builder wrote
// Empty when the database was built; otherwise the text that SetUp gives as the reason for
// skipping.
std::string gstrSkip; // why the suite cannot run

// Runs the builder on a description into a new temporary directory and points
// the client at its instance; returns why it could not, or nothing.
std::string _buildDatabase(const char* pzcDescription, std::string* pstrDir, std::string* pstrOut)
{
    // ZAL_SOURCE_DIR has to come from the build as a string literal. The std::string around it
    // makes the + a string concatenation and not pointer arithmetic.
    std::string strBuilder = std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py";
    // Read permission is enough, since the script is handed to python3 as an argument and not
    // executed itself.
    if (access(strBuilder.c_str(), R_OK) != 0)
        return "test-database builder not found: " + strBuilder;
    // mkdtemp writes the generated name over the X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    char acTemplate[] = "/tmp/zaldb2XXXXXX";
    // The output strings are still untouched on this return, so the teardown is never handed a
    // template name as a directory to delete.
    if (!mkdtemp(acTemplate))
        return "no temporary directory";
    *pstrDir = acTemplate;
    *pstrOut = *pstrDir + "/out";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the builder is started to read it.
    std::ofstream(*pstrDir + "/desc.json") << pzcDescription;
    std::string strCmd = "/usr/bin/python3 " + strBuilder + " -q " + *pstrDir + "/desc.json " + *pstrOut;
    // Nonzero covers both a shell that could not start and a builder that ended with an error.
    // *pstrDir is already set by now, so the half-filled directory is still removed by the
    // teardown. The command goes into the text so that it can be run again by hand.
    if (std::system(strCmd.c_str()) != 0)
        return "the builder failed: " + strCmd;
    // These settings belong to the whole test process, and forked children inherit them. The last
    // argument 1 overwrites what is there, so when a second suite builds its own database the
    // client is pointed at that one.
    setenv("DB2INSTANCE", "db2inst1", 1);
    setenv("ZALDB2_INSTHOME", (*pstrOut + "/home/db2inst1").c_str(), 1);
    // Settings inherited from the shell that starts the tests could choose another partition,
    // inject faults or write a log, so all three are cleared before the first call.
    unsetenv("DB2NODE");
    unsetenv("ZALDB2_FAULTS");
    unsetenv("ZALDB2_CALLLOG");
    // The statements of the suite are UTF-8, whatever the locale it runs in.
    setenv("DB2CODEPAGE", "1208", 1);
    // The empty string means success; SetUp tests for exactly that.
    return {};
}

// Db2Part inherits SetUp from Db2Cli but keeps its skip reason in another string. Each
// SetUpTestSuite points this at its own string before the first SetUp of that suite dereferences
// it; without the indirection a partitioned suite would be judged by the other suite's build.
const std::string* gpstrSkip = nullptr; // of the suite that runs

// Fixture that splits the work by cost: the database is built once for the suite, while every test
// gets a fresh environment and an unconnected connection handle. Tests connect for themselves,
// because the user, the database and the environment variables in force at that moment are often
// what is being tested.
class Db2Cli : public ::testing::Test
{
protected:
    // A build that fails is stored as text and not asserted, so the tests of the suite are
    // reported as skipped, with the reason, on a machine without the builder or python3.
    static void SetUpTestSuite()
    {
        gstrSkip = _buildDatabase(kDescription, &gstrDir, &gstrOut);
        gpstrSkip = &gstrSkip;
    }

    // Runs after the last test of the suite, also when the build failed part of the way. The check
    // keeps rm from being run with no directory when mkdtemp itself failed.
    static void TearDownTestSuite()
    {
        if (!gstrDir.empty())
            std::system(("rm -rf " + gstrDir).c_str());
    }

    // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is. It then
    // finds both handles at 0 and frees nothing.
    void SetUp() override
    {
        if (!gpstrSkip->empty())
            GTEST_SKIP() << *gpstrSkip;
        // The environment comes first because the connection handle is allocated from it. A failed
        // ASSERT here also keeps the test body from running with a zero handle.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_SUCCESS);
    }

    // Runs after the test body, even when an ASSERT left it early, so a test may stop at any point
    // without freeing its connection.
    void TearDown() override
    {
        // The faults are cleared before the handles are freed: a fault still pending could
        // otherwise strike one of the cleanup calls below or the SetUp of the next test.
        unsetenv("ZALDB2_FAULTS");
        unsetenv("ZALDB2_CALLLOG");
        if (hdbc) {
            // The result is ignored because many tests have disconnected already, or never
            // connected, and then this is an error. The call has to come before the free, since
            // the client refuses to free a connection handle that is still connected.
            SQLDisconnect(hdbc);
            SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        }
        if (henv)
            SQLFreeHandle(SQL_HANDLE_ENV, henv);
    }

    // Returns the code instead of checking it, because several tests expect the connection to
    // fail. Without arguments it connects to SAMPLE with no user named.
    SQLRETURN connect(const char* pzcUser = nullptr, const char* pzcPassword = nullptr, const char* pzcDb = "SAMPLE")
    {
        // A null pointer goes with length 0 and means that nothing was given, while an empty
        // string goes with SQL_NTS and is a value. The case of READER with the password "" depends
        // on this difference: it has to be refused as a wrong password.
        return SQLConnect(hdbc, (SQLCHAR*)pzcDb, SQL_NTS, (SQLCHAR*)pzcUser, pzcUser ? SQL_NTS : 0,
                          (SQLCHAR*)pzcPassword, pzcPassword ? SQL_NTS : 0);
    }

    // Leaves the deferred prepare at its default, under which a refused text may be reported only
    // by the execute. Tests that want the refusal at the prepare allocate their statement
    // themselves and switch deferral off. The caller owns the handle and frees it.
    SQLHSTMT prepare(const char* pzcText)
    {
        SQLHSTMT hstmt = 0;
        // EXPECT and not ASSERT, because ASSERT macros contain a plain return and compile only in
        // functions that return void.
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(hstmt, (SQLCHAR*)pzcText, SQL_NTS), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        return hstmt;
    }

    // The first column of the one row an executed statement gives, as text.
    static std::string fetchText(SQLHSTMT hstmt)
    {
        // Starts as an empty string, so after a failed fetch the caller compares against "" and
        // not against stray bytes.
        char acValue[64] = "";
        SQLINTEGER iInd = 0;
        // The column is bound to a local buffer, and the statement keeps that address after this
        // function returns. The caller must therefore not fetch from the statement again without a
        // new binding; the tests that use this go on to free the handle.
        EXPECT_EQ(SQLBindCol(hstmt, 1, SQL_C_CHAR, acValue, sizeof acValue, &iInd), SQL_SUCCESS);
        EXPECT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        return acValue;
    }

    // The diagnostic records of a handle, one per line.
    static std::string diag(SQLSMALLINT sType, SQLHANDLE h)
    {
        std::string str;
        // Five characters of SQLSTATE and the NUL fill acState.
        SQLCHAR acState[6], acText[1025];
        SQLINTEGER iNative;
        SQLSMALLINT sLen;
        // Record numbers start at 1 and the loop stops at the first code other than SQL_SUCCESS,
        // which is SQL_NO_DATA past the last record. No line break is added here because the
        // client's messages end with one of their own.
        for (SQLSMALLINT n = 1;
             SQLGetDiagRec(sType, h, n, acState, &iNative, acText, sizeof acText, &sLen) == SQL_SUCCESS; n++)
            str += std::string((char*)acState) + " " + std::to_string(iNative) + " " + (char*)acText;
        return str;
    }

    // Zero means not allocated, in these two as in TearDown, which tests them before it frees
    // anything.
    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
};

// ---- Connections ------------------------------------------------------------------

TEST_F(Db2Cli, ConnectsWithAndWithoutUser)
{
    // Expected outcome of one connect. iNative is read only when rc is an error.
    struct Case
    {
        const char* pzcDb;
        const char* pzcUser;
        const char* pzcPassword;
        SQLRETURN rc;
        SQLINTEGER iNative;
    };
    // Database and user names are accepted in lower case. A wrong password, an unknown user and an
    // empty password give the same SQLCODE, -30082, while an unknown database gives -1013. All
    // cases use one connection handle, so a refused connect must also leave the handle fit for the
    // next try.
    const Case cases[] = {
        {"SAMPLE", nullptr, nullptr, SQL_SUCCESS, 0},       {"sample", "db2inst1", "secret", SQL_SUCCESS, 0},
        {"SAMPLE", "DB2INST1", "wrong", SQL_ERROR, -30082}, {"SAMPLE", "NOBODY", "secret", SQL_ERROR, -30082},
        {"SAMPLE", "READER", "", SQL_ERROR, -30082},        {"NOSUCH", nullptr, nullptr, SQL_ERROR, -1013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDb) + " " + (c.pzcUser ? c.pzcUser : "-"));
        ASSERT_EQ(connect(c.pzcUser, c.pzcPassword, c.pzcDb), c.rc) << diag(SQL_HANDLE_DBC, hdbc);
        if (c.rc == SQL_SUCCESS) {
            char acName[255];
            SQLSMALLINT sLen = 0;
            // The name comes back as the catalogued SAMPLE even when the test connected as
            // "sample", and the length of 6 leaves out the NUL.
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
            // sLen does not count the terminator, so sLen - 1 is the last character of the
            // message. diag relies on this line end to separate records.
            EXPECT_EQ(acText[sLen - 1], '\n');
            // One failure leaves one record, so asking for the second finds no data.
            EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 2, acState, &iNative, acText, sizeof acText, &sLen),
                      SQL_NO_DATA);
        }
    }
}

// Handles are typed numbers. A number the client does not know, or one of another type, gives
// SQL_INVALID_HANDLE; a known handle in the wrong state gives SQL_ERROR. The test goes through the
// refusals without a connection first and then connects to reach the ones that need it.
TEST_F(Db2Cli, HandlesRefuseWrongUse)
{
    SQLHSTMT hstmt = 0;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_ERROR); // not connected
    EXPECT_EQ(hstmt, 0);
    EXPECT_EQ(SQLDisconnect(hdbc), SQL_ERROR);
    // An offset far from the handles allocated here stands for a number that was never given out.
    EXPECT_EQ(SQLDisconnect(hdbc + 1000), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, hdbc), SQL_INVALID_HANDLE); // a connection, not a statement
    ASSERT_EQ(connect(), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, hdbc), SQL_ERROR); // still connected
    // Partition 0 exists, as the next test shows, so this refusal comes from the open connection:
    // the partition has to be chosen before the connect.
    EXPECT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)0, 0), SQL_ERROR);
    EXPECT_EQ(connect(), SQL_ERROR); // already connected
}

// The description of SAMPLE names no partitions, which leaves the instance with partition 0 alone.
// The refused 3 must not stick: the value read back after the accepted call is 0.
TEST_F(Db2Cli, ConnectNodeMustBeAPartitionOfTheInstance)
{
    // The attribute's value travels in the pointer argument itself; nothing is dereferenced on a
    // set, while the get below writes through the pointer it is given.
    EXPECT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)3, 0), SQL_ERROR);
    ASSERT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)0, 0), SQL_SUCCESS);
    // A start value that is no expected partition, so a call that succeeds without writing is
    // noticed.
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
// Selects the same 15 columns in the same order as the list query above, so kTablespaceForms
// serves both. It has no condition on the name or the data type, which is why SYSCATSPACE can be
// found here and not in the list.
const char* const kQueryTablespace =
    "SELECT TBSPACE, DEFINER, CREATE_TIME, TBSPACEID, TBSPACETYPE, DATATYPE, EXTENTSIZE, PREFETCHSIZE, "
    "OVERHEAD, TRANSFERRATE, REMARKS, NGNAME, BUFFERPOOLID, PAGESIZE, DROP_RECOVERY FROM "
    "SYSIBM.SYSTABLESPACES WHERE TBSPACE = ?";
// A macro, because the compiler joins adjacent string literals and the two queries below can then
// add their conditions to one shared column list. The 41 columns match kTableForms position by
// position: a column added, removed or moved here needs the same change there, or the later
// columns are fetched in the wrong form.
#define TABLE_COLUMNS \
    "SELECT NAME, CREATOR, TYPE, CTIME, REMARKS, COLCOUNT, FID, TID, CARD, NPAGES, FPAGES, OVERFLOW, " \
    "PARENTS, CHILDREN, SELFREFS, KEYCOLUMNS, KEYOBID, BASE_NAME, BASE_SCHEMA, TBSPACE , INDEX_TBSPACE, " \
    "LONG_TBSPACE, KEYUNIQUE, CHECKCOUNT, STATS_TIME, DEFINER, DATA_CAPTURE, STATUS, CONST_CHECKED, " \
    "PMAP_ID, LOG_ATTRIBUTE, PCTFREE, ROWTYPESCHEMA, ROWTYPENAME, APPEND_MODE, PARTITION_MODE, REFRESH, " \
    "REFRESH_TIME, LOCKSIZE, VOLATILE, PACKED_DESC FROM   SYSIBM.SYSTABLES WHERE  "
// The type condition keeps views out. The marker compares TID, the tablespace's id, and not an id
// of the table.
const char* const kQueryTables = TABLE_COLUMNS "TID = ? AND TYPE = 'T'";
// Has no condition on the type, so a view is found by its name and creator just as a table is.
const char* const kQueryTable = TABLE_COLUMNS "NAME = ? AND CREATOR = ? ";
// The 36 columns match kColumnForms by position. The order by COLNO lets the tests expect the
// columns in the order of their definition. DEFAULT is a reserved word to SQLite, yet the text
// uses it as a plain column name and the client has to accept it so.
const char* const kQueryColumns =
    "SELECT NAME, TBNAME, TBCREATOR, REMARKS, COLTYPE, NULLS, CODEPAGE, DBCSCODEPG, LENGTH, SCALE, COLNO, "
    "COLCARD, HIGH2KEY, LOW2KEY, AVGCOLLEN, KEYSEQ, TYPENAME, TYPESCHEMA, DEFAULT, LONGLENGTH, LOGGED, "
    "COMPACT, NQUANTILES, NMOSTFREQ, COMPOSITE_CODEPAGE, PARTKEYSEQ, SOURCE_TABSCHEMA, SOURCE_TABNAME, "
    "HIDDEN, GENERATED, INLINE_LENGTH, NUMNULLS, DATAMODEL, SUB_COUNT, SUB_DELIM_LENGTH, IDENTITY FROM "
    "SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? AND TBNAME = ? ORDER BY TBNAME, COLNO ASC";
// The inner query turns the tablespace name into its node group and the outer one lists that
// group's partition numbers, one row each.
const char* const kQueryTbsParts =
    "SELECT NODENUM FROM SYSIBM.SYSNODEGROUPDEF WHERE NGNAME = (SELECT NGNAME FROM SYSIBM.SYSTABLESPACES "
    "WHERE TBSPACE = ?)";
// Two columns only, so the test binds it with a short list of forms written in place.
const char* const kQueryTSFromTB = "SELECT TBSPACE, TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?";

// A fetch form of the catalog loader: text of n bytes, 16-, 32- or 64-bit
// integer, 64-bit float, BLOB locator.
enum Form
{
    // The values are used as indexes into the two arrays in Row::bind. A new form needs an entry
    // at the same position in both.
    TEXT,
    I16,
    I32,
    I64,
    F64,
    LOC
};

// How one result column is to be fetched. The constructor is implicit, so the form tables can be
// written as plain lists such as {TEXT, 129} or {I32}; the size counts for TEXT alone and stays 0
// otherwise.
struct Column
{
    Column(Form f, int n = 0) : form(f), iSize(n) {}
    Form form;
    int iSize; // text buffer
};

// Binds every result column as the loader does, into one buffer per column.
struct Row
{
    // The client holds the addresses of these buffers from bind until the statement is freed or
    // bound again. A Row therefore has to outlive the fetches of its statement, and a copy of a
    // Row would not receive anything.
    std::vector<std::vector<char>> vBuf;
    // One indicator per column: the length of the value in bytes, or a negative number for null.
    std::vector<SQLINTEGER> vInd;

    // Both outer vectors get their full size before the loop, so the addresses handed to the
    // client do not move while later columns are bound. Calling this again replaces the buffers,
    // so a statement bound earlier to the same Row must have been freed or must not fetch any
    // more. A failed ASSERT leaves this function only; the calling test goes on.
    void bind(SQLHSTMT hstmt, const std::vector<Column>& vCols)
    {
        vBuf.assign(vCols.size(), {});
        vInd.assign(vCols.size(), 0);
        for (size_t i = 0; i < vCols.size(); i++) {
            // Indexed by Form, as is aiWidth below.
            static const SQLSMALLINT asCType[] = {SQL_C_CHAR,    SQL_C_SHORT,  SQL_C_LONG,
                                                  SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_BLOB_LOCATOR};
            // TEXT has no fixed width and takes its size from the column. A locator gets 8 bytes
            // although its indicator reports 4; num<SQLINTEGER> reads the first four.
            static const int aiWidth[] = {0, 2, 4, 8, 8, 8};
            int iWidth = vCols[i].form == TEXT ? vCols[i].iSize : aiWidth[vCols[i].form];
            // The filler is neither zero nor an empty string, so a value the client failed to
            // write does not pass for one: an untouched 16-bit column reads as 0x5555, that is
            // 21845.
            vBuf[i].assign(iWidth, '\x55');
            // The client counts columns from 1. A buffer length is passed for text only; for the
            // other forms the C type alone fixes how much is written.
            ASSERT_EQ(SQLBindCol(hstmt, (SQLUSMALLINT)(i + 1), asCType[vCols[i].form], vBuf[i].data(),
                                 vCols[i].form == TEXT ? iWidth : 0, &vInd[i]),
                      SQL_SUCCESS);
        }
    }
    // Meant for TEXT columns: it reads up to the first NUL, so it relies on the client terminating
    // what it writes. The negative indicator of a null is checked first, since the buffer then
    // holds no value.
    std::string text(size_t i) const { return vInd[i] < 0 ? "<null>" : std::string(vBuf[i].data()); }
    // Copies the bytes instead of casting the pointer, because a buffer of char gives no right to
    // read it as another type. T must have the width of the column's form, int16_t for I16 for
    // instance, and null is not checked here: the caller looks at vInd.
    template <class T>
    T num(size_t i) const
    {
        T v;
        std::memcpy(&v, vBuf[i].data(), sizeof v);
        return v;
    }
};

// One entry per column of the tablespace queries, in their order. {TEXT, 2} holds a one-character
// flag and its NUL. Index 3 is TBSPACEID, 6 EXTENTSIZE, 10 REMARKS and 13 PAGESIZE, the positions
// the test reads.
const std::vector<Column> kTablespaceForms = {{TEXT, 129}, {TEXT, 129}, {TEXT, 32}, {I32}, {TEXT, 2},
                                              {TEXT, 2},   {I32},       {I32},      {F64}, {F64},
                                              {TEXT, 255}, {TEXT, 129}, {I32},      {I32}, {TEXT, 2}};
// One entry per column of TABLE_COLUMNS. The last, at index 40, is PACKED_DESC and the one column
// fetched as a locator; COLCOUNT, FID and TID at 5 to 7 are 16-bit and CARD at 8 is 64-bit.
const std::vector<Column> kTableForms = {
    {TEXT, 129}, {TEXT, 129}, {TEXT, 2},   {TEXT, 32},  {TEXT, 255}, {I16},       {I16},       {I16},       {I64},
    {I32},       {I32},       {I32},       {I16},       {I16},       {I16},       {I16},       {I16},       {TEXT, 129},
    {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {I16},       {I16},       {TEXT, 32},  {TEXT, 129}, {TEXT, 2},
    {TEXT, 2},   {TEXT, 33},  {I16},       {TEXT, 2},   {I16},       {TEXT, 129}, {TEXT, 129}, {TEXT, 2},   {TEXT, 2},
    {TEXT, 2},   {TEXT, 27},  {TEXT, 2},   {TEXT, 2},   {LOC}};
// One entry per column of kQueryColumns. COLTYPE at index 4 has 9 bytes: the type name padded with
// blanks to eight characters, and the NUL.
const std::vector<Column> kColumnForms = {
    {TEXT, 129}, {TEXT, 129}, {TEXT, 129}, {TEXT, 255}, {TEXT, 9},   {TEXT, 2}, {I16}, {I16},       {I16},
    {I16},       {I16},       {I64},       {TEXT, 255}, {TEXT, 255}, {I32},     {I16}, {TEXT, 129}, {TEXT, 129},
    {TEXT, 255}, {I32},       {TEXT, 2},   {TEXT, 2},   {I16},       {I16},     {I16}, {I16},       {TEXT, 129},
    {TEXT, 129}, {TEXT, 2},   {TEXT, 2},   {I32},       {I64},       {I16},     {I16}, {I32},       {TEXT, 2}};

// Runs the three tablespace queries the way the loader does, with fixed-size buffers and markers
// bound before their values are known. The buffers are reused between statements, so each
// statement is freed before the Row is bound to the next.
TEST_F(Db2Cli, TablespaceQueriesFetchInTheLoadersForms)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare(kQueryTablespaces);
    Row row;
    row.bind(hstmt, kTablespaceForms);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(row.text(0), "USERSPACE1");
    // The indicator is the length without the NUL: USERSPACE1 has ten characters.
    EXPECT_EQ(row.vInd[0], 10);
    EXPECT_EQ(row.text(4), "S");
    EXPECT_EQ(row.text(5), "A");
    EXPECT_EQ(row.num<int32_t>(6), 4);      // EXTENTSIZE
    EXPECT_EQ(row.num<int32_t>(13), 4096);  // PAGESIZE
    EXPECT_EQ(row.vInd[10], SQL_NULL_DATA); // REMARKS
    // The description makes one tablespace and the condition leaves out SYSCATSPACE, so a second
    // row would mean that the condition was not applied.
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    // Copied out now, because the next bind replaces the buffer it is read from.
    int32_t iTbspaceId = row.num<int32_t>(3);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // One tablespace by name, SYSCATSPACE included; a 129-byte CHAR marker.
    struct Case
    {
        const char* pzcName;
        SQLRETURN rcFetch;
    };
    const Case cases[] = {{"USERSPACE1", SQL_SUCCESS}, {"SYSCATSPACE", SQL_SUCCESS}, {"NOSUCH", SQL_NO_DATA}};
    for (const Case& c : cases) {
        hstmt = prepare(kQueryTablespace);
        char acName[129];
        // The parameter is bound while acName is still uninitialised. That holds only because the
        // client reads a parameter at the execute; a client that copied it here would search for
        // garbage. The null indicator pointer marks the value as NUL-terminated.
        ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr),
                  SQL_SUCCESS);
        row.bind(hstmt, kTablespaceForms);
        std::strcpy(acName, c.pzcName); // after binding, before the execute
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        ASSERT_EQ(SQLFetch(hstmt), c.rcFetch) << c.pzcName;
        // After SQL_NO_DATA the buffers still hold the filler and no terminated text, so the name
        // is compared for a fetched row only.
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
    // Starts at -1 because the expected partition number is 0, which an unwritten variable might
    // show by chance.
    int16_t sNode = -1;
    SQLINTEGER iInd = 0;
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_SHORT, &sNode, 0, &iInd), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(sNode, 0);
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    // The test of the table queries binds 2 as the id of this tablespace; a lower id here would
    // point at the cause if that query found nothing.
    EXPECT_GE(iTbspaceId, 2);
}

// Reads a BLOB locator in pieces, as the loader reads PACKED_DESC.
std::string _readLocator(SQLHDBC hdbc, SQLINTEGER iLocator, SQLUINTEGER ulPiece, int* piPieces)
{
    // The LOB calls run on a statement of their own while the one that fetched the locator keeps
    // its cursor open. A locator is thus valid across statements of one connection.
    SQLHSTMT hLob = 0;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hLob), SQL_SUCCESS);
    SQLINTEGER iLength = -1, iInd = -1;
    EXPECT_EQ(SQLGetLength(hLob, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd), SQL_SUCCESS);
    std::string str;
    // The buffer bounds the piece size a caller may ask for: 4096 bytes and one to spare.
    std::vector<char> vBuf(4097);
    // Positions in a LOB start at 1. With a length of 250 and pieces of 100 the loop asks for 100
    // bytes at 1, 100 at 101 and 50 at 201, which makes three pieces. A length of 0 skips the loop
    // and gives an empty string.
    SQLUINTEGER ulPos = 1, ulRemaining = iLength, ulTake = std::min<SQLUINTEGER>(iLength, ulPiece);
    *piPieces = 0;
    while (ulRemaining > 0) {
        SQLINTEGER iGot = 0;
        SQLRETURN rc = SQLGetSubString(hLob, SQL_C_BLOB_LOCATOR, iLocator, ulPos, ulTake, SQL_C_BINARY, vBuf.data(),
                                       (SQLINTEGER)vBuf.size(), &iGot, &iInd);
        // An end reported before the computed length is reached stops the loop. The caller then
        // sees a short string and a wrong number of pieces.
        if (rc == SQL_NO_DATA)
            break;
        EXPECT_EQ(rc, SQL_SUCCESS);
        str.append(vBuf.data(), iGot);
        ++*piPieces;
        // What remains is reduced by the bytes received, while the position moves by the bytes
        // asked for. The two stay in step as long as a call delivers all it was asked for.
        ulRemaining -= iGot;
        ulPos += ulTake;
        ulTake = std::min(ulPiece, ulRemaining);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);
    return str;
}

// FREE LOCATOR ends locators before their statement does, from any statement
// of the connection; a locator it does not know fails the whole statement.
TEST_F(Db2Cli, FreeLocatorEndsLocatorsBeforeTheirStatement)
{
    // Selects one column twice to get two locators of the same value, so that ending one can be
    // seen to leave the other alone.
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT PACKED_DESC, PACKED_DESC FROM SYSIBM.SYSTABLES WHERE NAME = 'EMPLOYEE'");
    SQLINTEGER aiLocator[2] = {0, 0}, aiInd[2] = {0, 0};
    for (SQLUSMALLINT i = 0; i < 2; i++)
        ASSERT_EQ(SQLBindCol(hstmt, i + 1, SQL_C_BLOB_LOCATOR, &aiLocator[i], 4, &aiInd[i]), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    // The locators belong to hstmt, but both the probes and the FREE LOCATOR texts run on this
    // second statement.
    SQLHSTMT hLob = 0;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hLob), SQL_SUCCESS);
    // Asking for the length is the probe: it succeeds while a locator is valid, fails once it has
    // ended, and changes nothing in either case.
    auto live = [&](SQLINTEGER iLocator) {
        SQLINTEGER iLength = 0, iInd = 0;
        return SQLGetLength(hLob, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd) == SQL_SUCCESS;
    };
    // Passes the length of the text instead of SQL_NTS, so the form of the call that does not rely
    // on a terminator is used here too.
    auto exec = [&](const std::string& str) {
        return SQLExecDirect(hLob, (SQLCHAR*)str.data(), (SQLINTEGER)str.size());
    };
    // Both have to be valid at the start, or the expectations of the first case would prove
    // nothing.
    ASSERT_TRUE(live(aiLocator[0]) && live(aiLocator[1]));
    struct Case
    {
        std::string strText;
        SQLRETURN rc;
        bool aboLive[2]; // after the statement
    };
    // FREE LOCATOR names its locators by number in the text, so the values fetched above are
    // spelled out in decimal.
    const std::string strFirst = std::to_string(aiLocator[0]), strSecond = std::to_string(aiLocator[1]);
    // The order counts, since each case starts from what the one before it left. The first two
    // change nothing, the third ends the first locator, the fourth shows that ending it twice is
    // an error, and the last ends the second. The third is also written in lower case with two
    // blanks, which must not matter.
    const Case cases[] = {
        {"FREE LOCATOR " + strFirst + ", 999999", SQL_ERROR, {true, true}}, // one unknown: none freed
        {"FREE LOCATOR x", SQL_ERROR, {true, true}},
        {"free  locator " + strFirst, SQL_SUCCESS, {false, true}},
        {"FREE LOCATOR " + strFirst, SQL_ERROR, {false, true}}, // already freed
        {"FREE LOCATOR " + strSecond, SQL_SUCCESS, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText);
        EXPECT_EQ(exec(c.strText), c.rc) << diag(SQL_HANDLE_STMT, hLob);
        EXPECT_EQ(live(aiLocator[0]), c.aboLive[0]);
        EXPECT_EQ(live(aiLocator[1]), c.aboLive[1]);
    }
    // No cursor to fetch from; the fetching statement goes on.
    EXPECT_EQ(SQLFetch(hLob), SQL_ERROR);
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Follows the loader's way to a table: find it by tablespace, then read its packed descriptor
// through the locator. The same descriptor is first fetched whole as binary data, so the pieces
// can be compared byte for byte.
TEST_F(Db2Cli, TableQueriesReadPackedDescThroughLocatorInPieces)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // The packed descriptor as plain binary data, for comparison.
    SQLHSTMT hstmt = prepare("SELECT PACKED_DESC FROM SYSIBM.SYSTABLES WHERE NAME = 'EMPLOYEE'");
    // Large enough to take the descriptor in one fetch; iWhole then holds its true length.
    std::vector<char> vWhole(65536);
    SQLINTEGER iWhole = 0;
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, vWhole.data(), (SQLINTEGER)vWhole.size(), &iWhole), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    // Also needed further down: with more than 100 bytes, the case that reads 100 at a time takes
    // at least two pieces.
    ASSERT_GT(iWhole, 100);
    std::string strWhole(vWhole.data(), iWhole);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // Query 3: the tables of a tablespace by its id, a SMALLINT marker.
    hstmt = prepare(kQueryTables);
    // Bound at 0 and set to 2 after the result columns are bound. The query finds the table only
    // if the client reads the variable at the execute.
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
    EXPECT_EQ(row.num<int16_t>(5), 6); // COLCOUNT
    EXPECT_EQ(row.num<int16_t>(6), 2); // FID
    EXPECT_EQ(row.num<int64_t>(8), 5); // CARD
    EXPECT_EQ(row.text(19), "USERSPACE1");
    EXPECT_EQ(row.vInd[21], SQL_NULL_DATA); // LONG_TBSPACE
    // For a locator the indicator gives the size of the locator, four bytes, and not the length of
    // the LOB behind it.
    ASSERT_EQ(row.vInd[40], 4);
    SQLINTEGER iLocator = row.num<SQLINTEGER>(40);

    struct Case
    {
        SQLUINTEGER ulPiece;
        int iPieces;
    };
    // (iWhole + 99) / 100 rounds up: 250 bytes give 349 / 100 = 3 pieces and 300 give 399 / 100 =
    // 3. The last case asks for exactly the whole length. All three read the same locator, so
    // reading must not use it up.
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
    // iLocator was valid a moment ago and its number is unchanged. The call has to fail because
    // freeing hstmt ended the locator.
    EXPECT_EQ(SQLGetLength(hLob, SQL_C_BLOB_LOCATOR, iLocator, &iLength, &iInd), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);

    // Query 4: one table by name and creator, VARCHAR markers of size 0 bound
    // to the strings themselves.
    struct Named
    {
        const char* pzcName;
        const char* pzcCreator;
        SQLRETURN rcFetch;
    };
    // The second case has the right name and another creator, so it finds a row only if the second
    // marker is ignored.
    const Named named[] = {{"EMPLOYEE", "DB2INST1", SQL_SUCCESS}, {"EMPLOYEE", "OTHER", SQL_NO_DATA}};
    for (const Named& n : named) {
        hstmt = prepare(kQueryTable);
        // The size and buffer length are both 0, so the client has to take the length from the
        // terminator. The cast removes const for the C interface; an input parameter is only read.
        // The strings are literals and so still there at the execute.
        ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)n.pzcName, 0,
                                   nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)n.pzcCreator,
                                   0, nullptr),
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
    // The list of forms is a temporary, which is fine because bind uses it only during the call.
    // The buffers it makes belong to row.
    row.bind(hstmt, {{TEXT, 129}, {TEXT, 2}});
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(row.text(0), "USERSPACE1");
    EXPECT_EQ(row.text(1), "T");
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Checks the column query of the loader over all six columns of EMPLOYEE: the blank-padded type
// names, the lengths and scales, and the order.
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
    // Filled after the bindings, as in the tablespace test: the addresses were given earlier and
    // the values count from the execute on.
    std::strcpy(acCreator, "DB2INST1");
    std::strcpy(acName, "EMPLOYEE");
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);

    struct Expected
    {
        const char* pzcName;
        const char* pzcColType;
        const char* pzcNulls;
        int16_t sLength;
        int16_t sScale;
    };
    // LENGTH means different things by type: the digits for SALARY, DECIMAL(9,2), the declared
    // characters for VARCHAR(15) and CHAR(12), and stored bytes for INTEGER, DATE and DOUBLE.
    // SCALE is nonzero for the DECIMAL only.
    const Expected expected[] = {{"EMPNO", "INTEGER ", "N", 4, 0},     {"LASTNAME", "VARCHAR ", "N", 15, 0},
                                 {"FIRSTNME", "CHAR    ", "Y", 12, 0}, {"SALARY", "DECIMAL ", "Y", 9, 2},
                                 {"HIREDATE", "DATE    ", "Y", 4, 0},  {"BONUS", "DOUBLE  ", "Y", 8, 0}};
    // Column numbers in the catalog start at 0, unlike the positions used by SQLBindCol.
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

// Follows a view through three stages: its catalog row, its columns, and a SELECT over it. Since
// the view stores no data, the types and the rows must come from EMPLOYEE while the column names
// come from the view.
TEST_F(Db2Cli, ViewsComeWithTheirColumnsAndSelectThroughTheirTable)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // Query 4 finds the view: type V, no tablespace, no packed descriptor.
    SQLHSTMT hstmt = prepare(kQueryTable);
    const char* pzcName = "EMPVIEW";
    const char* pzcCreator = "DB2INST1";
    ASSERT_EQ(
        SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)pzcName, 0, nullptr),
        SQL_SUCCESS);
    ASSERT_EQ(
        SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)pzcCreator, 0, nullptr),
        SQL_SUCCESS);
    Row row;
    row.bind(hstmt, kTableForms);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(row.text(2), "V");
    EXPECT_EQ(row.num<int16_t>(5), 3);      // COLCOUNT
    EXPECT_EQ(row.vInd[19], SQL_NULL_DATA); // TBSPACE
    EXPECT_EQ(row.vInd[40], SQL_NULL_DATA); // PACKED_DESC
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // Query 5 gives the view's own column names with their table's types.
    hstmt = prepare(kQueryColumns);
    char acCreator[129] = "DB2INST1", acName[129] = "EMPVIEW";
    SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acCreator, 129, nullptr);
    SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 129, 0, acName, 129, nullptr);
    row.bind(hstmt, kColumnForms);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    struct Expected
    {
        const char* pzcName;
        const char* pzcColType;
        int16_t sLength;
    };
    // NAME is the view's name for LASTNAME and so carries VARCHAR and 15 from the table. EMPNO and
    // SALARY keep their names.
    const Expected expected[] = {{"EMPNO", "INTEGER ", 4}, {"NAME", "VARCHAR ", 15}, {"SALARY", "DECIMAL ", 9}};
    for (const Expected& e : expected) {
        ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(row.text(0), e.pzcName);
        EXPECT_EQ(row.text(4), e.pzcColType);
        EXPECT_EQ(row.num<int16_t>(8), e.sLength);
    }
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);

    // SELECT * over the view, unqualified: described by the table's catalog
    // columns under the view's names, rows as the view's manifest.
    hstmt = prepare("SELECT * FROM EMPVIEW");
    // Described before the execute, from the prepare alone. Nullability follows the table: EMPNO
    // and the column behind NAME are declared not null, SALARY is not.
    const struct
    {
        const char* pzcName;
        SQLSMALLINT sType;
        SQLUINTEGER ulSize;
        SQLSMALLINT sNullable;
    } described[] = {{"EMPNO", SQL_INTEGER, 10, SQL_NO_NULLS},
                     {"NAME", SQL_VARCHAR, 15, SQL_NO_NULLS},
                     {"SALARY", SQL_DECIMAL, 9, SQL_NULLABLE}};
    SQLSMALLINT sCols = 0;
    ASSERT_EQ(SQLNumResultCols(hstmt, &sCols), SQL_SUCCESS);
    ASSERT_EQ(sCols, 3);
    for (SQLUSMALLINT i = 1; i <= 3; i++) {
        SQLCHAR acCol[129];
        SQLSMALLINT sType, sScale, sNullable;
        SQLUINTEGER ulSize;
        ASSERT_EQ(SQLDescribeCol(hstmt, i, acCol, sizeof acCol, nullptr, &sType, &ulSize, &sScale, &sNullable),
                  SQL_SUCCESS);
        EXPECT_STREQ((char*)acCol, described[i - 1].pzcName);
        EXPECT_EQ(sType, described[i - 1].sType) << i;
        EXPECT_EQ(ulSize, described[i - 1].ulSize) << i;
        EXPECT_EQ(sNullable, described[i - 1].sNullable) << i;
    }
    row.bind(hstmt, {{TEXT, 64}, {TEXT, 64}, {TEXT, 64}});
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    std::string strFetched;
    while (SQLFetch(hstmt) == SQL_SUCCESS)
        for (size_t i = 0; i < 3; i++)
            strFetched += (row.vInd[i] < 0 ? std::string("\\N") : row.text(i)) + (i < 2 ? "\t" : "\n");
    // The comparison includes the order of the rows although the statement has no ORDER BY, so the
    // client has to return them in the order in which the builder wrote them.
    EXPECT_EQ(strFetched, readFile(gstrOut + "/manifest/DB2INST1.EMPVIEW.VIEW.txt"));
    // Five line ends, one per employee. Without this count, two empty strings would compare as
    // equal and the test would pass on nothing.
    EXPECT_EQ(std::count(strFetched.begin(), strFetched.end(), '\n'), 5);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// ---- A SELECT of the SQL path against the manifest -------------------------------------

TEST_F(Db2Cli, SelectWithWhereReturnsTheManifestRows)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // Unqualified: the user's schema.
    SQLHSTMT hstmt = prepare("SELECT EMPNO, LASTNAME, FIRSTNME, SALARY, HIREDATE, BONUS FROM EMPLOYEE "
                             "WHERE EMPNO >= ? AND LASTNAME <> 'KWAN' WITH UR");
    // Leaves EMPNO 20, 50 and 60: 10 is below the limit and 30 is KWAN.
    int32_t iMin = 20;
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &iMin, 0, nullptr),
              SQL_SUCCESS);

    struct Described
    {
        SQLSMALLINT sType;
        SQLUINTEGER ulSize;
        SQLSMALLINT sScale;
        SQLSMALLINT sNullable;
        SQLINTEGER iOctets;
    };
    // Size, scale and octet length per column type. DECIMAL(9,2) has a size of 9 digits but 11
    // octets, its digits with room for a sign and a point. A DATE has a size of 10 characters and
    // 6 octets, the size of its C structure.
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
        // Builds a line in the manifest's format: a tab between the columns, \N for null and a
        // line end after the row. FIRSTNME of EMPNO 50 and HIREDATE of 60 take the null branch.
        for (size_t i = 0; i < 6; i++)
            strFetched += (i ? "\t" : "") + (row.vInd[i] < 0 ? std::string("\\N") : row.text(i));
        strFetched += "\n";
    }
    std::istringstream manifest(readFile(gstrOut + "/manifest/DB2INST1.EMPLOYEE.NODE0000.txt"));
    std::string strLine, strExpected;
    while (std::getline(manifest, strLine)) {
        // Applies the statement's condition again in C++ to the manifest lines. atoi stops at the
        // tab after the first column, and the tabs around KWAN make it match a whole column and
        // not a part of one.
        int iEmpno = std::atoi(strLine.c_str());
        if (iEmpno >= 20 && strLine.find("\tKWAN\t") == std::string::npos)
            strExpected += strLine + "\n";
    }
    EXPECT_EQ(strFetched, strExpected);
    // Three rows must remain, so an empty manifest and an empty result cannot pass as equal.
    EXPECT_EQ(std::count(strFetched.begin(), strFetched.end(), '\n'), 3);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// A list of thousands of numbers selects as a short one does, NOT IN too.
TEST_F(Db2Cli, LongInListsSelectAsShortOnes)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    // Writes 5000 numbers and then pzcLast, which closes the list. list(0, 1, "5000)") holds every
    // whole number from 0 to 5000; list(1, 2, "7)") holds the odd numbers from 1 to 9999 and 7 a
    // second time.
    auto list = [](int iFirst, int iStep, const char* pzcLast) {
        std::string str;
        for (int i = 0; i < 5000; i++)
            str += std::to_string(iFirst + i * iStep) + ", ";
        return str + pzcLast;
    };
    struct Case
    {
        std::string strWhere;
        int iRows;
    };
    // The EMPNO values 10 to 60 are all in the first list and, being even, none of them is in the
    // odd one, so IN and NOT IN give 5 and 0 in one case and 0 and 5 in the other. The SALARY case
    // compares a DECIMAL with whole numbers; no salary lies between 0 and 5000.
    const Case cases[] = {
        {"EMPNO IN (" + list(0, 1, "5000)"), 5},  {"EMPNO NOT IN (" + list(0, 1, "5000)"), 0},
        {"EMPNO IN (" + list(1, 2, "7)"), 0},     {"EMPNO NOT IN (" + list(1, 2, "7)"), 5},
        {"SALARY IN (" + list(0, 1, "5000)"), 0},
    };
    for (const Case& c : cases) {
        // The whole text runs to tens of thousands of characters, so only its beginning goes into
        // the trace.
        SCOPED_TRACE(c.strWhere.substr(0, 40));
        std::string strText = "SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE " + c.strWhere;
        SQLHSTMT hstmt = prepare(strText.c_str());
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        int iRows = 0;
        while (SQLFetch(hstmt) == SQL_SUCCESS)
            iRows++;
        EXPECT_EQ(iRows, c.iRows);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// Fetches one row in the forms the SQL path uses: packed decimal, blank-padded CHAR and VARCHAR
// without a terminator. EMPNO 60 is chosen for its negative salary and its missing date.
TEST_F(Db2Cli, SqlPathBindingsGiveDatabaseForms)
{
    // Strings without their NUL, as the SQL path asks for.
    ASSERT_EQ(SQLSetEnvAttr(henv, SQL_ATTR_OUTPUT_NTS, (SQLPOINTER)SQL_FALSE, 0), SQL_SUCCESS);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT SALARY, FIRSTNME, HIREDATE, LASTNAME FROM DB2INST1.EMPLOYEE "
                             "WHERE EMPNO = 60 FETCH FIRST 1 ROWS ONLY");
    // A packed decimal takes half a byte per digit and half a byte for the sign: 9 digits and the
    // sign are 10 halves, so 9 / 2 + 1 = 5 bytes.
    unsigned char acDec[9 / 2 + 1];
    // The buffers are exactly as long as the values may be, with no room for a NUL. They suffice
    // because SQL_ATTR_OUTPUT_NTS was switched off on the environment before the connect.
    char acChar[12], acDate[10], acVar[15];
    SQLINTEGER aiInd[4];
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, acDec, sizeof acDec, &aiInd[0]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 2, SQL_C_BINARY, acChar, sizeof acChar, &aiInd[1]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 3, SQL_C_CHAR, acDate, sizeof acDate, &aiInd[2]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 4, SQL_C_BINARY, acVar, sizeof acVar, &aiInd[3]), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    // The digits of 0072250.25 in order, with D as the sign of a negative number in the last half
    // byte.
    const unsigned char acPacked[] = {0x00, 0x72, 0x25, 0x02, 0x5D}; // -72250.25
    EXPECT_EQ(aiInd[0], 5);
    EXPECT_EQ(std::memcmp(acDec, acPacked, 5), 0);
    // The CHAR(12) column comes back at its declared length with blanks after IRVING, while STERN
    // in the VARCHAR column below keeps its own length of 5.
    EXPECT_EQ(aiInd[1], 12);
    EXPECT_EQ(std::string(acChar, 12), "IRVING      ");
    EXPECT_EQ(aiInd[2], SQL_NULL_DATA);
    EXPECT_EQ(aiInd[3], 5);
    EXPECT_EQ(std::string(acVar, 5), "STERN");
    EXPECT_EQ(SQLFetch(hstmt), SQL_NO_DATA);

    // An unbound column is left alone by the next fetch.
    ASSERT_EQ(SQLBindCol(hstmt, 4, SQL_C_BINARY, nullptr, 0, nullptr), SQL_SUCCESS);
    // A marker that is no part of STERN. It survives the fetch only if the null pointer given
    // above really took the binding away.
    std::memset(acVar, '#', sizeof acVar);
    // The same statement is executed a second time after its rows have run out, with the other
    // three bindings still in force.
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS);
    EXPECT_EQ(acVar[0], '#');
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// The same wrong text under both settings of the deferred prepare: the SQLCODE and SQLSTATE have
// to be the same, and only the call that reports them differs.
TEST_F(Db2Cli, PrepareRefusesUnknownTablesAtOnceOrAtExecute)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        SQLINTEGER iDeferred;
        SQLRETURN rcPrepare;
    };
    const Case cases[] = {{SQL_DEFERRED_PREPARE_OFF, SQL_ERROR}, {SQL_DEFERRED_PREPARE_ON, SQL_SUCCESS}};
    for (const Case& c : cases) {
        SQLHSTMT hstmt = 0;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        // The attribute is an integer passed as a pointer; the step through intptr_t widens it to
        // pointer size first.
        ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)(intptr_t)c.iDeferred, 0), SQL_SUCCESS);
        SQLRETURN rc = SQLPrepare(hstmt, (SQLCHAR*)"SELECT * FROM DB2INST1.NOSUCH", SQL_NTS);
        EXPECT_EQ(rc, c.rcPrepare);
        if (rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLExecute(hstmt), SQL_ERROR);
        }
        SQLINTEGER iNative = 0;
        SQLCHAR acState[6];
        // Reads the record left by whichever call failed last, the prepare or the execute. The
        // message itself is not wanted, hence the null buffer.
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, acState, &iNative, nullptr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(iNative, -204);
        EXPECT_STREQ((char*)acState, "42704");
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// Runs statements in DB2's own dialect, which the client must turn into something its SQLite
// database can execute. Each case checks the number of rows and the first value, so a clause that
// was dropped or misread shows.
TEST_F(Db2Cli, SelectTextsInDb2DialectRun)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    struct Case
    {
        const char* pzcText;
        int iRows;
        const char* pzcFirst; // first column of the first row
    };
    // Counts follow from the rows: HIREDATE < CURRENT DATE gives 4 because EMPNO 60 has no date,
    // and BONUS > 600 gives 2, from 1000.0 and 800.5. The case with a quoted 'DB2INST1.EMPLOYEE'
    // and a comment holding FROM EMPLOYEE makes sure that table names are replaced neither inside
    // strings nor inside comments.
    const Case cases[] = {
        {"SELECT E.EMPNO FROM EMPLOYEE E JOIN EMPLOYEE ON E.EMPNO = EMPLOYEE.EMPNO", 5, "10"},
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE ORDER BY EMPNO DESC FETCH FIRST 2 ROWS ONLY FOR READ ONLY", 2, "60"},
        {"select count(*) from \"DB2INST1\".\"EMPLOYEE\" where HIREDATE < CURRENT DATE OPTIMIZE FOR 1 ROW", 1, "4"},
        // A string beside a special register is read as its date-time.
        {"SELECT COUNT(*) FROM EMPLOYEE WHERE CURRENT DATE < '12/31/2999'", 1, "5"},
        {"SELECT COUNT(*) FROM EMPLOYEE WHERE CURRENT TIME >= '12:00 AM'", 1, "5"},
        {"SELECT X.EMPNO FROM EMPLOYEE AS X WHERE X.EMPNO IN (SELECT EMPNO FROM DB2INST1.EMPLOYEE "
         "WHERE BONUS > 600) WITH CS",
         2, "10"},
        {"SELECT 'DB2INST1.EMPLOYEE', 'it''s' FROM DB2INST1.EMPLOYEE -- FROM EMPLOYEE\n WHERE EMPNO = 10", 1,
         "DB2INST1.EMPLOYEE"},
        {"SELECT NAME, DEFAULT FROM SYSIBM.SYSCOLUMNS WHERE TBNAME = 'EMPLOYEE'", 6, "EMPNO"},
        // CHAR values compare without their padding blanks, as in DB2.
        {"SELECT EMPNO FROM EMPLOYEE WHERE FIRSTNME = 'SALLY'", 1, "30"},
        {"SELECT EMPNO FROM EMPLOYEE WHERE FIRSTNME = 'SALLY  ' AND LASTNAME = 'KWAN '", 1, "30"},
        {"SELECT EMPNO FROM EMPLOYEE WHERE FIRSTNME > 'MICHAEL' ORDER BY FIRSTNME", 1, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        SQLHSTMT hstmt = prepare(c.pzcText);
        char acFirst[64] = "";
        SQLINTEGER iInd = 0;
        ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_CHAR, acFirst, sizeof acFirst, &iInd), SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        int iRows = 0;
        // Each fetch overwrites acFirst, so the first row's value is copied aside as soon as it
        // arrives.
        std::string strFirst;
        while (SQLFetch(hstmt) == SQL_SUCCESS)
            if (iRows++ == 0)
                strFirst = acFirst;
        EXPECT_EQ(iRows, c.iRows);
        EXPECT_EQ(strFirst, c.pzcFirst);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// DB2's scalar functions and labelled durations run with DB2's results and
// types, on the row of EMPNO 10 (HAAS, CHRISTINE, 152750.00, 1995-01-01).
TEST_F(Db2Cli, ScalarFunctionsGiveDb2ValuesAndTypes)
{
    // Each expression is described after the prepare and evaluated on one row. Type, size and
    // nullability are thus checked as they are known before the statement runs, and the value
    // afterwards.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        const char* pzcExpression;
        const char* pzcValue;
        SQLSMALLINT sType;
        SQLUINTEGER ulSize; // 0: not checked
        SQLSMALLINT sNullable;
    };
    // Some results worked out: 1995-01-01 plus a month is 1995-02-01, and 30 days more is
    // 1995-03-03, as that February has 28 days. 13.45.10 plus 11 hours passes midnight into the
    // next date, while a plain TIME wraps to 00.00.01. DIGITS(SALARY) drops the point of 152750.00
    // and fills nine digits, 015275000.
    const Case cases[] = {
        {"YEAR(HIREDATE)", "1995", SQL_INTEGER, 0, SQL_NULLABLE},
        {"DAY(DATE('2004-02-29'))", "29", SQL_INTEGER, 0, SQL_NO_NULLS},
        {"MICROSECOND(TIMESTAMP('2005-11-28-13.45.10.000123'))", "123", SQL_INTEGER, 0, SQL_NO_NULLS},
        {"HOUR('12:30 AM')", "0", SQL_INTEGER, 0, SQL_NO_NULLS},
        // A month on the 31st of January ends in February's last day.
        {"DATE('2004-01-31') + 1 MONTH", "2004-02-29", SQL_TYPE_DATE, 10, SQL_NO_NULLS},
        {"HIREDATE + 1 MONTH + 30 DAYS", "1995-03-03", SQL_TYPE_DATE, 10, SQL_NULLABLE},
        {"HIREDATE - 1 DAY", "1994-12-31", SQL_TYPE_DATE, 10, SQL_NULLABLE},
        {"2 MONTHS + HIREDATE", "1995-03-01", SQL_TYPE_DATE, 10, SQL_NULLABLE},
        {"EMPNO DAYS + DATE('2004-12-31')", "2005-01-10", SQL_TYPE_DATE, 10, SQL_NO_NULLS},
        {"TIMESTAMP(HIREDATE, '13.45.10') + 11 HOURS", "1995-01-02-00.45.10.000000", SQL_TYPE_TIMESTAMP, 26,
         SQL_NULLABLE},
        {"TIME('23.59.59') + 2 SECONDS", "00.00.01", SQL_TYPE_TIME, 8, SQL_NO_NULLS},
        {"DAYS('0001-01-01')", "1", SQL_INTEGER, 0, SQL_NO_NULLS},
        {"DAYS(HIREDATE) - DAYS('1994-12-01')", "31", SQL_INTEGER, 0, SQL_NULLABLE},
        {"INTEGER(HIREDATE)", "19950101", SQL_INTEGER, 0, SQL_NULLABLE},
        {"BIGINT(EMPNO)", "10", SQL_BIGINT, 0, SQL_NO_NULLS},
        {"FLOAT(EMPNO)", "10", SQL_DOUBLE, 0, SQL_NO_NULLS},
        {"DEC(SALARY, 7, 1)", "152750.0", SQL_DECIMAL, 7, SQL_NULLABLE},
        // A negative value cut to zero is a positive zero.
        {"DEC(-0.5, 3, 0)", "0", SQL_DECIMAL, 3, SQL_NO_NULLS},
        {"LEFT(LASTNAME, 2)", "HA", SQL_VARCHAR, 0, SQL_NO_NULLS},
        {"SUBSTR(FIRSTNME, 1, 5)", "CHRIS", SQL_CHAR, 5, SQL_NULLABLE},
        {"STRIP(FIRSTNME)", "CHRISTINE", SQL_VARCHAR, 0, SQL_NULLABLE},
        {"STRIP(LASTNAME, L, 'H')", "AAS", SQL_VARCHAR, 0, SQL_NULLABLE},
        {"CHAR(HIREDATE, USA)", "01/01/1995", SQL_CHAR, 10, SQL_NULLABLE},
        {"CHAR(TIME('13.05.00'), USA)", "01:05 PM", SQL_CHAR, 8, SQL_NULLABLE},
        {"DIGITS(EMPNO)", "0000000010", SQL_CHAR, 10, SQL_NO_NULLS},
        {"DIGITS(SALARY)", "015275000", SQL_CHAR, 9, SQL_NULLABLE},
        {"DIGITS(SMALLINT(EMPNO))", "00010", SQL_CHAR, 5, SQL_NO_NULLS},
        {"CONCAT(LASTNAME, 'X')", "HAASX", SQL_VARCHAR, 0, SQL_NO_NULLS},
        // HEX of a number or date-time: the internal form, big-endian and packed.
        {"HEX(EMPNO)", "0000000A", SQL_CHAR, 8, SQL_NO_NULLS},
        {"HEX(SMALLINT(-EMPNO))", "FFF6", SQL_CHAR, 4, SQL_NO_NULLS},
        {"HEX(SALARY)", "015275000C", SQL_CHAR, 10, SQL_NULLABLE},
        {"HEX(DEC(-EMPNO, 4, 1))", "00100D", SQL_CHAR, 6, SQL_NO_NULLS},
        {"HEX(BONUS)", "408F400000000000", SQL_CHAR, 16, SQL_NULLABLE},
        {"HEX(HIREDATE)", "19950101", SQL_CHAR, 8, SQL_NULLABLE},
        {"HEX(TIME('13.05.00'))", "130500", SQL_CHAR, 6, SQL_NO_NULLS},
        {"HEX(TIMESTAMP('2005-11-28-13.45.10.000123'))", "20051128134510000123", SQL_CHAR, 20, SQL_NO_NULLS},
        // CHAR of a DECIMAL keeps every digit and the point; of a DOUBLE, %.15E.
        {"CHAR(SALARY)", "0152750.00 ", SQL_CHAR, 11, SQL_NULLABLE},
        {"CHAR(-SALARY, ',')", "-0152750,00", SQL_CHAR, 11, SQL_NULLABLE},
        {"CHAR(DEC(EMPNO, 3, 0))", "010. ", SQL_CHAR, 5, SQL_NO_NULLS},
        {"CHAR(BONUS)", "1.000000000000000E+03   ", SQL_CHAR, 24, SQL_NULLABLE},
        {"CHAR(-BONUS, ',')", "-1,000000000000000E+03  ", SQL_CHAR, 24, SQL_NULLABLE},
        // Constants: CHAR of their length (of their bytes, in hexadecimal), INTEGER, DECIMAL of their
        // digits, none nullable.
        {"'X'", "X", SQL_CHAR, 1, SQL_NO_NULLS},
        {"'it''s'", "it's", SQL_CHAR, 4, SQL_NO_NULLS},
        {"42", "42", SQL_INTEGER, 0, SQL_NO_NULLS},
        {"1.10", "1.10", SQL_DECIMAL, 3, SQL_NO_NULLS},
        {"X'4142'", "AB", SQL_CHAR, 2, SQL_NO_NULLS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpression);
        std::string strText = std::string("SELECT ") + c.pzcExpression + " FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10";
        SQLHSTMT hstmt = prepare(strText.c_str());
        SQLSMALLINT sType = 0, sNullable = -1;
        SQLUINTEGER ulSize = 0;
        // Null pointers stand for the outputs this test does not need: the name, its length and
        // the scale.
        ASSERT_EQ(SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, &sType, &ulSize, nullptr, &sNullable), SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(sType, c.sType);
        // Zero in the table means that the size is left open, and not that a size of zero is
        // expected.
        if (c.ulSize != 0) {
            EXPECT_EQ(ulSize, c.ulSize);
        }
        EXPECT_EQ(sNullable, c.sNullable);
        EXPECT_EQ(fetchText(hstmt), c.pzcValue);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// Arithmetic on numbers is DB2's, on the row of EMPNO 10 (SALARY 152750.00,
// BONUS 1000): integer operands in INTEGER or BIGINT, DECIMAL exact in the
// precision and scale of DB2's rules, quotients cut at the scale, never a
// negative zero.
TEST_F(Db2Cli, ArithmeticIsExactInDb2ResultTypes)
{
    // Checks value, type, precision and scale together, since a right value in a wrong precision
    // would make a caller allocate and convert wrongly.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        const char* pzcExpression;
        const char* pzcValue;
        SQLSMALLINT sType;
        SQLUINTEGER ulSize; // DECIMAL only
        SQLSMALLINT sScale;
    };
    // The sizes follow from the operands, with INTEGER taken as DECIMAL(11,0). SALARY * 3 adds the
    // precisions, 9 + 11 = 20, and keeps scale 2. SALARY / 7 has precision 31 and scale 31 - 9 + 2
    // - 0 = 24. SALARY + 1 has 11 integer digits, 2 decimals and 1 for the carry, 14 in all, so
    // doubling it gives 14 + 11 = 25. DEC(EMPNO - 11, 31, 0) / 7 is -1 / 7, cut to a zero without
    // a sign.
    const Case cases[] = {
        {"0.1 + 0.2", "0.3", SQL_DECIMAL, 3, 1},
        {"SALARY + 0.005", "152750.005", SQL_DECIMAL, 11, 3},
        {"SALARY * 3", "458250.00", SQL_DECIMAL, 20, 2},
        {"SALARY / 7", "21821.428571428571428571428571", SQL_DECIMAL, 31, 24},
        {"(SALARY + 1) * 2", "305502.00", SQL_DECIMAL, 25, 2},
        {"-SALARY", "-152750.00", SQL_DECIMAL, 9, 2},
        {"SALARY * -1 + SALARY", "0.00", SQL_DECIMAL, 21, 2},
        {"123456789012345678901234567890.1 + 0.9", "123456789012345678901234567891.0", SQL_DECIMAL, 31, 1},
        {"EMPNO + EMPNO", "20", SQL_INTEGER, 0, 0},
        {"1 / 3 * 3", "0", SQL_INTEGER, 0, 0},
        {"BIGINT(EMPNO) * 3", "30", SQL_BIGINT, 0, 0},
        {"BONUS / 4 - EMPNO", "240", SQL_DOUBLE, 0, 0},
        {"DEC(EMPNO - 11, 31, 0) / 7", "0", SQL_DECIMAL, 31, 0},
        {"100000000000000000000 + 1", "100000000000000000001", SQL_DECIMAL, 22, 0},
        // Products of two 31-digit operands leave 128 bits before the cut
        // to the result's scale brings them back.
        {"DEC(0.5, 31, 31) * DEC(0.5, 31, 31)", "0.2500000000000000000000000000000", SQL_DECIMAL, 31, 31},
        {"DEC(-.9999999999999999999999999999999, 31, 31) * DEC(.9999999999999999999999999999999, 31, 31)",
         "-0.9999999999999999999999999999998", SQL_DECIMAL, 31, 31},
        // 31 - 31 + 0 - 0 gives scale 0.
        {"DEC(1000000000000000000000000000000, 31, 0) / DEC(5, 1, 0)", "200000000000000000000000000000", SQL_DECIMAL,
         31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcExpression);
        std::string strText = std::string("SELECT ") + c.pzcExpression + " FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10";
        SQLHSTMT hstmt = prepare(strText.c_str());
        SQLSMALLINT sType = 0, sScale = -1;
        SQLUINTEGER ulSize = 0;
        ASSERT_EQ(SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, &sType, &ulSize, &sScale, nullptr), SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(sType, c.sType);
        // Size and scale are compared for DECIMAL only; the zeros that the other cases carry are
        // placeholders and not expectations.
        if (c.sType == SQL_DECIMAL) {
            EXPECT_EQ(ulSize, c.ulSize);
            EXPECT_EQ(sScale, c.sScale);
        }
        EXPECT_EQ(fetchText(hstmt), c.pzcValue);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// What DB2 refuses fails with DB2's SQLCODE: at the prepare for the text, at
// the execute for a value.
TEST_F(Db2Cli, Db2RefusalsAreSqlErrorsWithTheirSqlcode)
{
    // One table for refusals of two kinds. boAtPrepare says which call must fail; afterwards the
    // SQLCODE and SQLSTATE are read from the statement in the same way for both.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        const char* pzcText;
        bool boAtPrepare;
        SQLINTEGER iSqlcode;
        const char* pzcState;
    };
    // Repeats the opening and the closing part k times around the inner one: nested(2, "(",
    // "EMPNO", ")") gives SELECT ((EMPNO)) FROM DB2INST1.EMPLOYEE. With an empty opening part it
    // writes a chain, EMPNO + 1 + 1 and so on.
    auto nested = [](int k, const std::string& strOpen, const std::string& strInner, const std::string& strClose) {
        std::string str = "SELECT ";
        for (int i = 0; i < k; i++)
            str += strOpen;
        str += strInner;
        for (int i = 0; i < k; i++)
            str += strClose;
        return str + " FROM DB2INST1.EMPLOYEE";
    };
    // Past what the client compiles (its own reading or SQLite's parser), a
    // statement is refused as DB2 refuses one too complex: never read until
    // the stack runs out.
    const std::string strParens = nested(5000, "(", "EMPNO", ")"), strFewParens = nested(120, "(", "EMPNO", ")"),
                      strSigns = nested(3000, "- ", "EMPNO", ""), strCalls = nested(3000, "ABS(", "EMPNO", ")"),
                      strCases = nested(2000, "CASE WHEN EMPNO > 0 THEN ", "EMPNO", " END"),
                      strChain = nested(30000, "", "EMPNO", " + 1");
    // The first entries point into the strings above, which therefore have to live as long as the
    // table. Some limits worked out: EMPNO * 2147483647 with 10 is 21474836470, too large for
    // INTEGER; SMALLINT gets 100000; and 10 - 9223372036854775807 - 11 is exactly the smallest
    // BIGINT, whose negation does not fit.
    const Case cases[] = {
        {strParens.c_str(), true, -101, "54001"},
        {strFewParens.c_str(), true, -101, "54001"},
        {strSigns.c_str(), true, -101, "54001"},
        {strCalls.c_str(), true, -101, "54001"},
        {strCases.c_str(), true, -101, "54001"},
        {strChain.c_str(), true, -101, "54001"},
        {"SELECT NOSUCHFN(EMPNO) FROM DB2INST1.EMPLOYEE", true, -440, "42884"},
        {"SELECT YEAR(HIREDATE, 1) FROM DB2INST1.EMPLOYEE", true, -440, "42884"},
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE EMPNO", true, -104, "42601"},
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE (BONUS) ORDER BY EMPNO", true, -104, "42601"},
        {"SELECT DATE('2005-02-30') FROM DB2INST1.EMPLOYEE", false, -181, "22007"},
        {"SELECT DATE('garbage') FROM DB2INST1.EMPLOYEE", false, -180, "22007"},
        // A start or a count past the length attribute (VARCHAR(15)) is
        // refused, whatever the value's own length.
        {"SELECT SUBSTR(LASTNAME, 16) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -138, "22011"},
        {"SELECT SUBSTR(LASTNAME, 16, 0) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -138, "22011"},
        {"SELECT LEFT(LASTNAME, 16) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -138, "22011"},
        {"SELECT RIGHT(LASTNAME, 16) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -138, "22011"},
        {"SELECT SUBSTR(CHAR(LASTNAME, 4), 5) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -138, "22011"},
        // Graphic positions count characters: seven, not the eleven bytes of their UTF-8.
        {"SELECT SUBSTR(VARGRAPHIC('\xE6\x97\xA5\xE6\x9C\xACx'), 3, 6) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false,
         -138, "22011"},
        {"SELECT GRAPHIC(EMPNO) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -171, "42815"},
        {"SELECT DEC(SALARY, 5, 0) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -413, "22003"},
        // Thirty integer digits taken to scale 31: refused before the scale
        // is extended past 128 bits.
        {"SELECT DEC(1000000000000000000000000000000, 31, 31) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -413,
         "22003"},
        {"SELECT SMALLINT(EMPNO * 10000) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -413, "22003"},
        {"SELECT HIREDATE + 1 HOUR FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -182, "42816"},
        // Beside a date a number must be a DECIMAL(8,0) duration.
        {"SELECT HIREDATE + 1 FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", true, -182, "42816"},
        {"SELECT HIREDATE - SALARY FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", true, -182, "42816"},
        {"SELECT DEC(1, 8, 0) - HIREDATE FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", true, -182, "42816"},
        {"SELECT DATE('9999-12-31') + 1 DAY FROM DB2INST1.EMPLOYEE", false, -183, "22008"},
        // Overflow of the result type and division by zero.
        {"SELECT EMPNO * 2147483647 FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802, "22003"},
        {"SELECT SALARY / (EMPNO - 10) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802, "22012"},
        {"SELECT EMPNO / (EMPNO - 10) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802, "22012"},
        {"SELECT DOUBLE(EMPNO) / (EMPNO - 10) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802, "22012"},
        {"SELECT -(BIGINT(EMPNO) - 9223372036854775807 - 11) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802,
         "22003"},
        {"SELECT DEC(SALARY, 31, 0) * 100000000000000000000000000 FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802,
         "22003"},
        // DECIMAL(31,31) holds no integer digit: a product of 1 or more overflows it.
        {"SELECT DEC(1.5, 31, 30) * DEC(2.5, 31, 30) FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10", false, -802, "22003"},
        // A quotient whose scale 31 - 31 + 0 - 31 is negative is refused when prepared.
        {"SELECT DEC(-7, 31, 0) / DEC(.0000000000000000000000000000003, 31, 31) FROM DB2INST1.EMPLOYEE WHERE EMPNO = "
         "10",
         true, -419, "42911"},
    };
    for (const Case& c : cases) {
        // Cut to 120 characters, because the nested texts are many thousands long.
        SCOPED_TRACE(std::string(c.pzcText).substr(0, 120));
        SQLHSTMT hstmt = 0;
        // Does not use prepare(), which expects success and leaves deferral on, so that a refusal
        // of the text would come only with the execute.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)(intptr_t)SQL_DEFERRED_PREPARE_OFF, 0),
                  SQL_SUCCESS);
        SQLRETURN rc = SQLPrepare(hstmt, (SQLCHAR*)c.pzcText, SQL_NTS);
        // A value error must not show early: for those cases the prepare has to succeed, which
        // proves that the text itself was accepted.
        EXPECT_EQ(rc, c.boAtPrepare ? SQL_ERROR : SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        if (rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLExecute(hstmt), SQL_ERROR);
        }
        SQLINTEGER iNative = 0;
        SQLCHAR acState[6];
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, acState, &iNative, nullptr, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(iNative, c.iSqlcode) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_STREQ(reinterpret_cast<const char*>(acState), c.pzcState);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// The level is changed while the connection is open and is seen at once, so the client reads the
// variable at each SQLGetInfo and not at the connect.
TEST_F(Db2Cli, ServerLevelIsChosenByTheTest)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        const char* pzcSet;
        const char* pzcVersion;
    };
    // The case without a setting has to come first, because the loop sets the variable and does
    // not clear it between cases.
    const Case cases[] = {{nullptr, "08.02.0000"}, {"07.01.0000", "07.01.0000"}};
    for (const Case& c : cases) {
        if (c.pzcSet)
            setenv("ZALDB2_DBMS_VER", c.pzcSet, 1);
        char acVersion[100];
        ASSERT_EQ(SQLGetInfo(hdbc, SQL_DBMS_VER, acVersion, sizeof acVersion, nullptr), SQL_SUCCESS);
        EXPECT_STREQ(acVersion, c.pzcVersion);
    }
    // TearDown does not clear this variable, so it is removed here before the other tests could
    // see it. The check below then gets the default level again.
    unsetenv("ZALDB2_DBMS_VER");
    // Room for three characters and the NUL. The call reports the cut with SQL_SUCCESS_WITH_INFO
    // and still gives the full length of 10 for "08.02.0000", so a caller can tell how much it
    // needs.
    char acShort[4];
    SQLSMALLINT sLen = 0;
    EXPECT_EQ(SQLGetInfo(hdbc, SQL_DBMS_VER, acShort, sizeof acShort, &sLen), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(acShort, "08.");
    EXPECT_EQ(sLen, 10);
}

// Result columns are named as DB2 names them: a column as the catalog holds
// it, an alias folded to upper case unless the text delimits it.
TEST_F(Db2Cli, ResultColumnsAreNamedAsDb2NamesThem)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT lastname, EMPNO AS e, FIRSTNME AS \"first name\", SALARY AS \"Pay\"\"s\" "
                             "FROM DB2INST1.EMPLOYEE");
    // In the last name the doubled quotation mark inside the delimiters stands for one. The plain
    // lastname takes the catalog's spelling and the undelimited alias e becomes E.
    const char* const apzcNames[] = {"LASTNAME", "E", "first name", "Pay\"s"};
    for (SQLUSMALLINT i = 1; i <= 4; i++) {
        char acName[129];
        ASSERT_EQ(
            SQLDescribeCol(hstmt, i, (SQLCHAR*)acName, sizeof acName, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS);
        EXPECT_STREQ(acName, apzcNames[i - 1]);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Covers columns that have no catalog entry of their own. COUNT(*) gets its position as a name,
// "1", and is marked as unnamed; MAX(LASTNAME) takes the type of its argument and the name of its
// alias.
TEST_F(Db2Cli, ExpressionsAreDescribedByTheirValues)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT COUNT(*), MAX(LASTNAME) AS LAST FROM DB2INST1.EMPLOYEE");
    SQLSMALLINT sType = 0;
    SQLINTEGER iUnnamed = -1;
    char acName[129];
    ASSERT_EQ(SQLDescribeCol(hstmt, 1, (SQLCHAR*)acName, sizeof acName, nullptr, &sType, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(sType, SQL_INTEGER);
    EXPECT_STREQ(acName, "1");
    ASSERT_EQ(SQLColAttribute(hstmt, 1, SQL_DESC_UNNAMED, nullptr, 0, nullptr, &iUnnamed), SQL_SUCCESS);
    EXPECT_EQ(iUnnamed, SQL_UNNAMED);
    ASSERT_EQ(SQLDescribeCol(hstmt, 2, (SQLCHAR*)acName, sizeof acName, nullptr, &sType, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(sType, SQL_VARCHAR);
    EXPECT_STREQ(acName, "LAST");
    // The statement has two columns, so describing a third is an error and not an empty
    // description.
    EXPECT_EQ(SQLDescribeCol(hstmt, 3, nullptr, 0, nullptr, &sType, nullptr, nullptr, nullptr), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Binds values that contain quotes and SQL text. They are compared as plain strings, so the first
// two match no LASTNAME; the last pass finds HAAS, which also shows that the table is still there.
TEST_F(Db2Cli, ValuesTravelOnlyAsParameters)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    const char* const apzcValues[] = {"x' OR '1'='1", "HAAS'; DROP TABLE x; --", "HAAS"};
    const int aiRows[] = {0, 0, 1};
    for (int i = 0; i < 3; i++) {
        SQLHSTMT hstmt = prepare("SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE LASTNAME = ?");
        ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)apzcValues[i],
                                   0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        int iRows = 0;
        while (SQLFetch(hstmt) == SQL_SUCCESS)
            iRows++;
        EXPECT_EQ(iRows, aiRows[i]) << apzcValues[i];
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
    // A marker without its binding is refused, not taken as NULL.
    SQLHSTMT hstmt = prepare("SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE LASTNAME = ?");
    // The prepare above succeeds, so it is the execute that has to notice the missing binding.
    EXPECT_EQ(SQLExecute(hstmt), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    // Statements that would change the database are refused.
    hstmt = 0;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
    // Deferral is off so that the refusal is given by the prepare itself and nothing has to be
    // executed to see it.
    ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)SQL_DEFERRED_PREPARE_OFF, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(hstmt, (SQLCHAR*)"DELETE FROM DB2INST1.EMPLOYEE", SQL_NTS), SQL_ERROR);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// ---- Administrative calls ------------------------------------------------------------

TEST_F(Db2Cli, DirectoryScanListsTheBuildersDatabase)
{
    // A scan goes in three steps: sqlgdosd opens it and gives the number of entries and a handle,
    // sqlgdgne delivers one entry per call, and sqlgdcls ends it. Each scan opened here is closed
    // before the next.
    struct sqlca ca;
    uint16_t usCount = 0, usHandle = 0;
    // A length of 0 with a null path asks for the system directory; further down, a path with its
    // length asks for the local directory there.
    ASSERT_EQ(sqlgdosd(0, &ca, &usCount, &usHandle, nullptr), 0);
    ASSERT_EQ(usCount, 1);
    struct sqledinfo* pe = nullptr;
    ASSERT_EQ(sqlgdgne(usHandle, &pe, &ca), 0);
    ASSERT_NE(pe, nullptr);
    // The names are fixed fields of eight characters padded with blanks and without a NUL, so they
    // are read with an explicit length.
    EXPECT_EQ(std::string(pe->alias, 8), "SAMPLE  ");
    EXPECT_EQ(std::string(pe->dbname, 8), "SAMPLE  ");
    EXPECT_EQ(pe->type, SQL_INDIRECT);
    std::string strDrive(pe->drive, sizeof pe->drive);
    // The path fills its field up to the first blank, which is where the comparison cuts it.
    EXPECT_EQ(strDrive.substr(0, strDrive.find(' ')), gstrOut + "/db");
    // The end of the scan is the positive code 1014, a warning, given both as the return value and
    // in the sqlca. Errors such as -1031 below are negative.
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
    // Turns the code still held in ca into message text and returns its length. A line width of 0
    // means no wrapping, so the one line end is the final one.
    int iLen = sqlgintp(sizeof acText, 0, &ca, acText);
    ASSERT_GT(iLen, 0);
    EXPECT_EQ(std::string(acText, 9), "SQL1031N ");
    EXPECT_EQ(acText[iLen - 1], '\n');
    EXPECT_EQ(std::count(acText, acText + iLen, '\n'), 1);
    // With a line width every line fits it.
    iLen = sqlgintp(sizeof acText, 30, &ca, acText);
    std::istringstream lines(std::string(acText, iLen));
    std::string strLine;
    int iLines = 0;
    while (std::getline(lines, strLine)) {
        EXPECT_LE(strLine.size(), 30u) << strLine;
        iLines++;
    }
    // Several lines show that the text was wrapped and not merely cut at 30 characters.
    EXPECT_GT(iLines, 2);
    // Too small a buffer is cut, and still ends with its NUL.
    EXPECT_EQ(sqlgintp(10, 0, &ca, acText), 9);
    EXPECT_STREQ(acText, "SQL1031N ");
}

// Attaches to the instance, reads three values in one call and detaches. The expected numbers are
// the codepage, country_code and release of the description.
TEST_F(Db2Cli, ConfigurationGivesCodePageTerritoryAndRelease)
{
    struct sqlca ca;
    // User and password have length 0 and are null; the 8 is the length of "db2inst1".
    ASSERT_EQ(sqlgatin(0, 0, 8, &ca, nullptr, nullptr, (char*)"db2inst1"), 0);
    uint16_t ausValue[3] = {0, 0, 0};
    // Each item pairs a token with the address that receives its value, so one call fills all
    // three elements of ausValue.
    struct sqlfupd items[3] = {{SQLF_DBTN_CODEPAGE, (char*)&ausValue[0]},
                               {SQLF_DBTN_TERRITORY_CODE, (char*)&ausValue[1]},
                               {SQLF_DBTN_RELEASE, (char*)&ausValue[2]}};
    ASSERT_EQ(sqlfxdb((char*)"SAMPLE", 3, items, &ca), 0);
    EXPECT_EQ(ausValue[0], 1208);
    EXPECT_EQ(ausValue[1], 33);
    EXPECT_EQ(ausValue[2], 0x0B00);
    EXPECT_EQ(sqlgdtin(&ca), 0);
    // The attachment is already gone, so the second detach is an error. The read that follows it
    // fails for the unknown database.
    EXPECT_EQ(sqlgdtin(&ca), -1427);
    EXPECT_EQ(sqlfxdb((char*)"NOSUCH", 3, items, &ca), -1013);
}

// Read beside an open connection to the same database, the configuration is
// the file's as it is now: a change another process made is seen, a fetch of
// the connection under way goes on after the read, and no lock is left behind.
TEST_F(Db2Cli, ConfigurationBesideAConnectionIsTheFilesOfNow)
{
    // A second SQLite connection to the database file plays the other process: it changes the
    // configuration behind the client's back and tests which locks the client has left.
    sqlite3* pdbWriter = nullptr;
    ASSERT_EQ(sqlite3_open_v2((gstrOut + "/db2.sqlite").c_str(), &pdbWriter, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Closes the writer however the test ends, including through a failed ASSERT. sqlite3_open_v2
    // hands over a connection even when it fails, but then the ASSERT above has already returned.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(pdbWriter, sqlite3_close_v2);
    // Writes the code page directly into the table the client reads it from. The schema and the
    // dot are part of the table's name in SQLite, hence the quotation marks around the whole.
    auto setCodePage = [&](int iCodePage) {
        std::string strSet = "UPDATE \"STANDIN.DBCFG\" SET VALUE = " + std::to_string(iCodePage) + " WHERE TOKEN = 101";
        return sqlite3_exec(pdbWriter, strSet.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Reads the same value back through the client's own call, with a zero as the start so that an
    // unwritten result shows.
    auto codePage = [&] {
        struct sqlca ca;
        uint16_t usValue = 0;
        struct sqlfupd item = {SQLF_DBTN_CODEPAGE, (char*)&usValue};
        EXPECT_EQ(sqlfxdb((char*)"SAMPLE", 1, &item, &ca), 0);
        return usValue;
    };
    ASSERT_EQ(connect(), SQL_SUCCESS);
    // The last value is 1208, which puts the description's code page back for the tests that
    // follow and for the fetch loop below.
    for (int iCodePage : {819, 1252, 1208}) {
        SCOPED_TRACE(iCodePage);
        ASSERT_TRUE(setCodePage(iCodePage));
        EXPECT_EQ(codePage(), iCodePage);
        // An exclusive transaction cannot start while another connection holds a read lock on the
        // file, so its success shows that neither the configuration read nor the open connection
        // keeps one.
        ASSERT_EQ(sqlite3_exec(pdbWriter, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
            << "the configuration read holds the file";
        ASSERT_EQ(sqlite3_exec(pdbWriter, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    SQLHSTMT hstmt = prepare("SELECT EMPNO FROM DB2INST1.EMPLOYEE");
    SQLINTEGER iEmpno = 0;
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_LONG, &iEmpno, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    int iRows = 0;
    while (SQLFetch(hstmt) == SQL_SUCCESS) {
        // Reads the configuration between two fetches of an open cursor. The cursor must keep its
        // place and the value must still be the current one.
        EXPECT_EQ(codePage(), 1208);
        iRows++;
    }
    // With a single row no configuration read would lie between two fetches that deliver data, and
    // the loop would prove nothing.
    EXPECT_GT(iRows, 1);
    SQLINTEGER iCount = 0;
    // A separate count of the same table gives the number of rows that the interrupted fetch
    // should have reached.
    SQLHSTMT hcount = prepare("SELECT COUNT(*) FROM DB2INST1.EMPLOYEE");
    ASSERT_EQ(SQLBindCol(hcount, 1, SQL_C_LONG, &iCount, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hcount), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hcount);
    ASSERT_EQ(SQLFetch(hcount), SQL_SUCCESS);
    EXPECT_EQ(iRows, iCount) << "the fetch stopped short after a configuration read";
    SQLFreeHandle(SQL_HANDLE_STMT, hcount);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// The partitions are the numbers that begin the lines of db2nodes.cfg; the
// default one is the lowest, and only a listed one can be asked for.
TEST_F(Db2Cli, PartitionsAreTheNumbersThatBeginTheLinesOfTheNodesFile)
{
    // Contents of a nodes file, the partition a connection starts with, and numbers that can and
    // cannot be chosen.
    struct Case
    {
        std::string strNodes;
        SQLINTEGER iDefault;
        std::vector<int> viListed, viUnlisted;
    };
    // The less obvious lines: blanks and a plus sign before a number are accepted, "12abc" counts
    // as 12, and 300 blanks do not hide the 9. A number too large for an integer, "+-2" and "x 5"
    // are passed over. A negative number is listed too and can be the lowest, so the second file
    // starts at -1. An empty file leaves partition 0.
    const Case cases[] = {
        {"3 host 0\n1 host 1\n", 1, {1, 3}, {0, 2}},
        {"  \t2 host\n+4 host\n-1 host\n", -1, {2, 4}, {0, 1, 3}},
        {"x 5\n\n7", 7, {7}, {0, 5}},
        {"99999999999 host\n6 host", 6, {6}, {0}},
        {"+-2 host\n12abc\n" + std::string(300, ' ') + "9 host\n", 9, {9, 12}, {0, 2}},
        {"", 0, {0}, {1}},
    };
    // A home directory of its own, so the nodes file of the suite's instance stays as the builder
    // made it.
    std::string strHome = gstrDir + "/nodes-home";
    std::filesystem::create_directories(strHome + "/sqllib");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    std::string strSaved = std::getenv("ZALDB2_INSTHOME");
    setenv("ZALDB2_INSTHOME", strHome.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strNodes.substr(0, 24));
        // The temporary stream closes the file at the end of the statement, before the client
        // opens it, and trunc removes the contents of the previous case.
        std::ofstream(strHome + "/sqllib/db2nodes.cfg", std::ios::binary | std::ios::trunc) << c.strNodes;
        // A new connection handle per case: one on which a partition was already chosen would
        // report that one and not the default of the new file.
        SQLHDBC hdbcCase = 0;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbcCase), SQL_SUCCESS);
        // Differs from every expected default, -1 included.
        SQLINTEGER iNode = -2;
        EXPECT_EQ(SQLGetConnectAttr(hdbcCase, SQL_ATTR_CONNECT_NODE, &iNode, sizeof iNode, nullptr), SQL_SUCCESS);
        EXPECT_EQ(iNode, c.iDefault);
        for (int i : c.viListed)
            EXPECT_EQ(SQLSetConnectAttr(hdbcCase, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)(intptr_t)i, 0), SQL_SUCCESS) << i;
        for (int i : c.viUnlisted)
            EXPECT_EQ(SQLSetConnectAttr(hdbcCase, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)(intptr_t)i, 0), SQL_ERROR) << i;
        SQLFreeHandle(SQL_HANDLE_DBC, hdbcCase);
    }
    // TearDown does not restore this variable, and the following tests need the suite's own
    // instance home.
    setenv("ZALDB2_INSTHOME", strSaved.c_str(), 1);
}

TEST_F(Db2Cli, AuthoritiesOfTheConnectedUser)
{
    struct Case
    {
        const char* pzcUser;
        const char* pzcPassword;
        int16_t sSysadm, sDbadm, sConnect, sConnectGroup, sLoadGroup;
    };
    // READER's LOAD_GROUP appears in the group field for LOAD, while its CONNECT is a direct one.
    // In the last case no user is named, so the connection runs as the user of the test process.
    const Case cases[] = {
        {"DB2INST1", "secret", 1, 1, 1, 0, 0},
        {"READER", "pw", 0, 0, 1, 0, 1},
        {nullptr, nullptr, 0, 0, 0, 1, 0}, // not listed: CONNECT through PUBLIC
    };
    struct sqlca ca;
    struct sql_authorizations auth;
    // The caller states the size of the structure before the call, here and again after each
    // memset below, which overwrites it.
    auth.sql_authorizations_len = sizeof auth;
    // sqluadau takes no connection handle; it answers for the connection the process has open and
    // gives -1024 when there is none.
    EXPECT_EQ(sqluadau(&auth, &ca), -1024); // no connection yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcUser ? c.pzcUser : "-");
        ASSERT_EQ(connect(c.pzcUser, c.pzcPassword), SQL_SUCCESS);
        // The filler is not zero, so a field the call left out would show as 0x5555 and not as an
        // authority that is absent.
        std::memset(&auth, 0x55, sizeof auth);
        auth.sql_authorizations_len = 42;
        ASSERT_EQ(sqluadau(&auth, &ca), 0);
        EXPECT_EQ(auth.sql_sysadm_auth, c.sSysadm);
        EXPECT_EQ(auth.sql_dbadm_auth, c.sDbadm);
        EXPECT_EQ(auth.sql_connect_auth, c.sConnect);
        EXPECT_EQ(auth.sql_connect_grp_auth, c.sConnectGroup);
        EXPECT_EQ(auth.sql_load_grp_auth, c.sLoadGroup);
        EXPECT_EQ(auth.sql_sysctrl_auth, 0);
        // Each case needs its own user, and a connected handle would refuse the next connect.
        ASSERT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
    }
}

// A quiesce lasts beyond one call and is seen by other processes, so a forked child plays the
// second user. The parent holds a share quiesce during the child's run and releases it only after
// the child has ended.
TEST_F(Db2Cli, QuiesceIsSeenByOtherUsersAndReleasedByReset)
{
    const int32_t kExclusive = 2;
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    struct sqlca ca;
    // An array and not a pointer to a literal, since the calls take the name as a plain char
    // pointer. The quotation marks are part of the name as passed.
    char acTable[] = "\"DB2INST1\".\"EMPLOYEE\"";
    ASSERT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_SHARE, nullptr, &ca), 0);
    ASSERT_EQ(sqluvtun(acTable, SQLU_UNLOAD_INITIAL, nullptr, nullptr, nullptr, &ca), 0);

    // Another process, another user: a share quiesce joins, an exclusive one
    // is refused while the first holds.
    pid_t pid = fork();
    // The child opens an environment and a connection of its own as READER and does not use the
    // parent's. It leaves through _exit in each case, so it neither runs the remaining tests nor
    // the teardown that deletes the database. Status 1 means it could not connect and 2 that a
    // call gave an unexpected code.
    if (pid == 0) {
        SQLHENV henvChild;
        SQLHDBC hdbcChild;
        SQLAllocHandle(SQL_HANDLE_ENV, 0, &henvChild);
        SQLAllocHandle(SQL_HANDLE_DBC, henvChild, &hdbcChild);
        if (SQLConnect(hdbcChild, (SQLCHAR*)"SAMPLE", SQL_NTS, (SQLCHAR*)"READER", SQL_NTS, (SQLCHAR*)"pw", SQL_NTS) !=
            SQL_SUCCESS)
            _exit(1);
        struct sqlca caChild;
        // The order shows the rule: exclusive is refused with -290 because the parent holds a
        // share, a share is granted beside it, and the reset releases what the child itself has
        // taken.
        int iExclusive = sqluvqdp(acTable, kExclusive, nullptr, &caChild);
        int iShare = sqluvqdp(acTable, SQLU_QUIESCEMODE_SHARE, nullptr, &caChild);
        int iReset = sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &caChild);
        _exit(iExclusive == -290 && iShare == 0 && iReset == 0 ? 0 : 2);
    }
    int iStatus = 0;
    // Waiting here keeps the parent's quiesce in force until the child has made all its calls, and
    // leaves no finished child behind.
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;

    EXPECT_EQ(sqluvtun(acTable, SQLU_UNLOAD_COMPLETE, nullptr, nullptr, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), 0);
    // Exclusive is now granted, which is possible only if the resets of both processes took
    // effect. It is released at once so that later tests find the table free.
    EXPECT_EQ(sqluvqdp(acTable, kExclusive, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), 0);
    char acMissing[] = "DB2INST1.NOSUCH";
    EXPECT_EQ(sqluvqdp(acMissing, SQLU_QUIESCEMODE_SHARE, nullptr, &ca), -204);
}

// The catalog reads of a prepare share one read transaction: a writer of the
// same file (the quiesce server) is not kept out while they run, and none of
// them is left holding the file once the statement is prepared or freed.
TEST_F(Db2Cli, PrepareLeavesTheDatabaseToItsWriters)
{
    ASSERT_EQ(connect(), SQL_SUCCESS);
    sqlite3* pdbWriter = nullptr;
    ASSERT_EQ(sqlite3_open_v2((gstrOut + "/db2.sqlite").c_str(), &pdbWriter, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(pdbWriter, sqlite3_close_v2);
    // Tries to take the whole file and gives it back immediately. It answers false while another
    // connection still holds a read lock.
    auto exclusive = [&] {
        bool boTaken = sqlite3_exec(pdbWriter, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (boTaken)
            sqlite3_exec(pdbWriter, "COMMIT", nullptr, nullptr, nullptr);
        return boTaken;
    };
    // boSteps marks statements for which the check between the prepare and the free is left out.
    struct Case
    {
        const char* pzcText;
        SQLRETURN rcPrepare;
        bool boSteps; // a duration's type is read from the first row
    };
    const Case cases[] = {
        {"SELECT EMPNO + 1, SALARY * 2, LASTNAME FROM DB2INST1.EMPLOYEE WHERE SALARY > EMPNO", SQL_SUCCESS, false},
        {"SELECT E.EMPNO, V.NAME FROM DB2INST1.EMPLOYEE E, DB2INST1.EMPVIEW V WHERE E.EMPNO = V.EMPNO", SQL_SUCCESS,
         false},
        {"SELECT HIREDATE + 1 MONTH FROM DB2INST1.EMPLOYEE", SQL_SUCCESS, true},
        {"SELECT SALARY / 0.5 FROM DB2INST1.NOSUCH", SQL_ERROR, false},
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE", SQL_ERROR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        // A writer that has begun its change leaves the readers their reads.
        ASSERT_EQ(sqlite3_exec(pdbWriter, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        SQLHSTMT hstmt = 0;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        // Deferral is off so that the catalog is read and the text compiled inside SQLPrepare,
        // while the writer's transaction is open.
        ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)SQL_DEFERRED_PREPARE_OFF, 0),
                  SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(hstmt, (SQLCHAR*)c.pzcText, SQL_NTS), c.rcPrepare) << diag(SQL_HANDLE_STMT, hstmt);
        // Ends the writer's own transaction first: the probe below runs on the same SQLite
        // connection, which cannot begin a second transaction inside one.
        ASSERT_EQ(sqlite3_exec(pdbWriter, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        // A statement that has been stepped to its first row to learn a type may hold its read
        // lock until it is freed, so for it the file is probed only after the free.
        if (!c.boSteps) {
            EXPECT_TRUE(exclusive()) << "the prepared statement holds the file";
        }
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
        // Holds for all cases, the refused prepares included.
        EXPECT_TRUE(exclusive()) << "the freed statement holds the file";
    }
}

// ---- Statements compiled before on the connection ------------------------------------

// The stand-in's count of the compiled statements a connection keeps.
extern "C" int db2KeptStatements(SQLHDBC hdbc);

// A refused text is refused again at each execute, with the same words, and
// its handle leaves nothing kept.
TEST_F(Db2Cli, AFailedPrepareFailsAgainAlike)
{
    // Each text is tried with two handles and executed twice on each, and all four messages must
    // be the same.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    struct Case
    {
        const char* pzcText;
        SQLINTEGER iNative;
    };
    const Case cases[] = {
        {"SELECT * FROM DB2INST1.NOSUCH", -204},
        // SQLite compiles the first statement; the text as a whole is refused.
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE; SELECT 1", -104},
        {"SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE", -104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        // Set by the first failure and shared by both handles, so the second prepare is compared
        // with the first one's words as well.
        std::string strFirst;
        for (int iTry = 0; iTry < 2; iTry++) {
            SQLHSTMT hstmt = 0;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
            EXPECT_EQ(SQLPrepare(hstmt, (SQLCHAR*)c.pzcText, SQL_NTS), SQL_SUCCESS);
            // Deferred: the refusal comes with the execute, and again with
            // the next one.
            for (int iExecute = 0; iExecute < 2; iExecute++) {
                EXPECT_EQ(SQLExecute(hstmt), SQL_ERROR);
                SQLINTEGER iNative = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, nullptr, &iNative, nullptr, 0, nullptr);
                EXPECT_EQ(iNative, c.iNative);
                if (strFirst.empty())
                    strFirst = diag(SQL_HANDLE_STMT, hstmt);
                EXPECT_EQ(diag(SQL_HANDLE_STMT, hstmt), strFirst);
            }
            SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
            // A refused text must not enter the store of compiled statements, where a later
            // prepare would find it.
            EXPECT_EQ(db2KeptStatements(hdbc), 0);
        }
    }
}

// The columns a prepared text describes, one line each.
std::string _described(SQLHSTMT hstmt)
{
    // EXPECT macros are used here and in _answer because both return a string.
    SQLSMALLINT sCols = 0;
    EXPECT_EQ(SQLNumResultCols(hstmt, &sCols), SQL_SUCCESS);
    std::string str;
    for (SQLUSMALLINT i = 1; i <= sCols; i++) {
        SQLCHAR acName[129];
        SQLSMALLINT sType, sScale, sNullable;
        SQLUINTEGER ulSize;
        EXPECT_EQ(SQLDescribeCol(hstmt, i, acName, sizeof acName, nullptr, &sType, &ulSize, &sScale, &sNullable),
                  SQL_SUCCESS);
        // One line holds the name, the type number, size and scale, and " null" for a nullable
        // column. An INTEGER column A that allows nulls reads "A 4 10,0 null". Expected texts
        // further down are written in this format.
        str += std::string((char*)acName) + " " + std::to_string(sType) + " " + std::to_string(ulSize) + "," +
               std::to_string(sScale) + (sNullable == SQL_NULLABLE ? " null\n" : "\n");
    }
    return str;
}

// What an executed statement answers: its columns as described, then every
// row as text, one line each. The columns stay bound to *prow.
std::string _answer(SQLHSTMT hstmt, const char* pzcParam, Row* prow)
{
    // The parameter is bound by address, so the string has to live until the last execute of the
    // statement and not just until this function returns.
    if (pzcParam) {
        EXPECT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)pzcParam, 0,
                                   nullptr),
                  SQL_SUCCESS);
    }
    SQLSMALLINT sCols = 0;
    EXPECT_EQ(SQLNumResultCols(hstmt, &sCols), SQL_SUCCESS);
    std::string str = _described(hstmt);
    // Whatever its type, each column is fetched as text into 64 bytes, which the values in these
    // tests fit.
    std::vector<Column> vCols(static_cast<size_t>(sCols), Column{TEXT, 64});
    // The Row comes from the caller because the statement stays bound to its buffers after the
    // return. A test that executes and fetches the same handle again would otherwise write into
    // freed memory.
    prow->bind(hstmt, vCols);
    EXPECT_EQ(SQLExecute(hstmt), SQL_SUCCESS);
    while (SQLFetch(hstmt) == SQL_SUCCESS) {
        for (size_t i = 0; i < vCols.size(); i++)
            str += (i ? "\t" : "") + prow->text(i);
        str += "\n";
    }
    return str;
}

// Follows one text through three handles: the first leaves its compiled statement behind, the
// second takes it over, and the third, prepared while the second is in use, has to work beside it.
// All three answers must be equal.
TEST_F(Db2Cli, PrepareOfATextCompiledBeforeAnswersAsTheFirst)
{
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    struct Case
    {
        const char* pzcText;
        const char* pzcParam; // of the one marker, or none
    };
    const Case cases[] = {
        {"SELECT EMPNO, LASTNAME, SALARY * 2, HIREDATE + 1 MONTH FROM EMPLOYEE WHERE LASTNAME >= ? ORDER BY EMPNO",
         "HAAS"},
        {"SELECT NAME, COLTYPE, LENGTH, NULLS FROM SYSIBM.SYSCOLUMNS WHERE TBNAME = ? ORDER BY COLNO", "EMPLOYEE"},
        {"SELECT EMPNO + 1, CHAR(SALARY), FIRSTNME FROM DB2INST1.EMPLOYEE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        // Earlier cases have left their statements in the store, so the counts below are relative
        // to this one.
        int iKept = db2KeptStatements(hdbc);
        Row first, second, third;
        SQLHSTMT hFirst = prepare(c.pzcText);
        std::string strFirst = _answer(hFirst, c.pzcParam, &first);
        // Only row lines contain tabs, as the description lines have none; a tab proves that the
        // answer has at least one row.
        EXPECT_NE(strFirst.find('\t'), std::string::npos) << strFirst;
        SQLFreeHandle(SQL_HANDLE_STMT, hFirst);
        // Freeing the handle is what puts its statement into the store.
        EXPECT_EQ(db2KeptStatements(hdbc), iKept + 1);

        // The second handle takes the compiled statement, its markers unbound.
        SQLHSTMT hSecond = prepare(c.pzcText);
        // The value bound through the first handle must not come along with the compiled
        // statement. 07002 is the state for a marker that has no binding.
        if (c.pzcParam) {
            EXPECT_EQ(SQLExecute(hSecond), SQL_ERROR);
            SQLCHAR acState[6] = "";
            SQLGetDiagRec(SQL_HANDLE_STMT, hSecond, 1, acState, nullptr, nullptr, 0, nullptr);
            EXPECT_STREQ((char*)acState, "07002");
        }
        EXPECT_EQ(_answer(hSecond, c.pzcParam, &second), strFirst);
        // A statement in use is out of the store, so the count is back where the case began.
        EXPECT_EQ(db2KeptStatements(hdbc), iKept);

        // A third while the second is open compiles its own: their cursors
        // go on apart.
        SQLHSTMT hThird = prepare(c.pzcText);
        // The binding of the parameter and of the columns made inside _answer is still in force.
        // The second cursor is left standing on its first row while the third handle runs through
        // all of its own.
        ASSERT_EQ(SQLExecute(hSecond), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(hSecond), SQL_SUCCESS);
        EXPECT_EQ(_answer(hThird, c.pzcParam, &third), strFirst);
        EXPECT_EQ(db2KeptStatements(hdbc), iKept);
        // Counts the row already fetched above.
        int iRows = 1;
        while (SQLFetch(hSecond) == SQL_SUCCESS)
            iRows++;
        // Rows are the lines with a tab: every case has two columns or more.
        std::istringstream lines(strFirst);
        std::string strLine;
        int iExpected = 0;
        // Adds the comparison as 0 or 1, so the description lines are passed over.
        while (std::getline(lines, strLine))
            iExpected += strLine.find('\t') != std::string::npos;
        EXPECT_EQ(iRows, iExpected);
        SQLFreeHandle(SQL_HANDLE_STMT, hSecond);
        SQLFreeHandle(SQL_HANDLE_STMT, hThird);
        // Both handles had compiled statements of the same text, and freeing them leaves one.
        EXPECT_EQ(db2KeptStatements(hdbc), iKept + 1) << "one kept for a text";
    }
}

// A kept statement is compiled again once another connection has changed
// the tables it reads; one that fails keeps nothing.
TEST_F(Db2Cli, PrepareAgainSeesTheDatabaseOfNow)
{
    // The table FRESH is created and changed directly in SQLite, without rows in the catalog
    // tables, so its description has to come from SQLite's own column types.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    sqlite3* pdbWriter = nullptr;
    ASSERT_EQ(sqlite3_open_v2((gstrOut + "/db2.sqlite").c_str(), &pdbWriter, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(pdbWriter, sqlite3_close_v2);
    const char* const pzcText = "SELECT * FROM DB2INST1.FRESH";
    struct Case
    {
        const char* pzcChange; // by the other connection before the prepare
        SQLINTEGER iNative;    // of the prepare; 0 for none
        const char* pzcAnswer;
        int iKept; // after the handle is freed
    };
    // The cases build on one another. The repeated empty changes show a reuse of the kept result,
    // or of the refusal, with nothing altered; the insert changes data only; and the replacement
    // changes the columns, which a stale statement would still describe as A. The last one drops
    // the table again and leaves the database as the suite knows it.
    const Case cases[] = {
        {"", -204, "", 0},
        {"", -204, "", 0},
        {"CREATE TABLE \"DB2INST1.FRESH\" (A INTEGER); INSERT INTO \"DB2INST1.FRESH\" VALUES (7)", 0,
         "A 4 10,0 null\n7\n", 1},
        {"", 0, "A 4 10,0 null\n7\n", 1},
        {"INSERT INTO \"DB2INST1.FRESH\" VALUES (8)", 0, "A 4 10,0 null\n7\n8\n", 1},
        {"DROP TABLE \"DB2INST1.FRESH\"; CREATE TABLE \"DB2INST1.FRESH\" (B TEXT, C INTEGER); "
         "INSERT INTO \"DB2INST1.FRESH\" VALUES ('x', 9)",
         0, "B 12 254,0 null\nC 4 10,0 null\nx\t9\n", 1},
        // The kept one is of a table gone: dropped.
        {"DROP TABLE \"DB2INST1.FRESH\"", -204, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcChange);
        ASSERT_EQ(sqlite3_exec(pdbWriter, c.pzcChange, nullptr, nullptr, nullptr), SQLITE_OK);
        SQLHSTMT hstmt = 0;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(hstmt, SQL_ATTR_DEFERRED_PREPARE, (SQLPOINTER)SQL_DEFERRED_PREPARE_OFF, 0),
                  SQL_SUCCESS);
        SQLRETURN rc = SQLPrepare(hstmt, (SQLCHAR*)pzcText, SQL_NTS);
        SQLINTEGER iNative = 0;
        // After a successful prepare there is no record to read and iNative keeps its 0, which is
        // what the table holds for success.
        SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, nullptr, &iNative, nullptr, 0, nullptr);
        EXPECT_EQ(iNative, c.iNative);
        EXPECT_EQ(rc, c.iNative ? SQL_ERROR : SQL_SUCCESS);
        Row row;
        if (rc == SQL_SUCCESS) {
            // Formats the description and the rows together, so a statement that returns new rows
            // under an old description fails as well.
            EXPECT_EQ(_answer(hstmt, nullptr, &row), c.pzcAnswer);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(db2KeptStatements(hdbc), c.iKept);
    }
}

// A table's catalog rows read for one compile serve the next ones only while
// no other connection has changed the database: the description and the
// types of arithmetic follow the catalog of each prepare.
TEST_F(Db2Cli, EachCompileReadsTheCatalogOfNow)
{
    // Changes LENGTH, SCALE and NULLS of catalog rows from a second connection between prepares,
    // and checks that each description follows.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    sqlite3* pdbWriter = nullptr;
    ASSERT_EQ(sqlite3_open_v2((gstrOut + "/db2.sqlite").c_str(), &pdbWriter, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> writer(pdbWriter, sqlite3_close_v2);
    // A printf pattern filled in by the lambda below. The column name and the values come from the
    // table of cases in this test.
    const char* const pzcSet = "UPDATE \"SYSIBM.SYSCOLUMNS\" SET LENGTH = %d, SCALE = %d, NULLS = '%c' "
                               "WHERE TBNAME = 'EMPLOYEE' AND NAME = '%s'";
    auto set = [&](const char* pzcColumn, int iLength, int iScale, char cNulls) {
        char acSql[256];
        std::snprintf(acSql, sizeof acSql, pzcSet, iLength, iScale, cNulls, pzcColumn);
        return sqlite3_exec(pdbWriter, acSql, nullptr, nullptr, nullptr);
    };
    struct Case
    {
        const char* pzcColumn; // changed before the prepare, or none
        int iLength, iScale;
        char cNulls;
        const char* pzcText;
        const char* pzcDescribed;
    };
    // SALARY * 2 shows that arithmetic follows too: DECIMAL(11,3) times an INTEGER taken as 11
    // digits gives 22,3, and the original DECIMAL(9,2) gives 20,2. The last two changes put
    // LASTNAME and SALARY back to what the description declared, so the order and completeness of
    // the list matter to later tests.
    const Case cases[] = {
        {nullptr, 0, 0, 0, "SELECT LASTNAME, SALARY * 2 FROM DB2INST1.EMPLOYEE", "LASTNAME 12 15,0\n2 3 20,2 null\n"},
        // Texts of their own each time: no compiled statement is taken.
        {"LASTNAME", 40, 0, 'Y', "SELECT LASTNAME FROM DB2INST1.EMPLOYEE", "LASTNAME 12 40,0 null\n"},
        {"SALARY", 11, 3, 'Y', "SELECT SALARY * 2, LASTNAME FROM DB2INST1.EMPLOYEE",
         "1 3 22,3 null\nLASTNAME 12 40,0 null\n"},
        {"LASTNAME", 15, 0, 'N', "SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE", "EMPNO 4 10,0\nLASTNAME 12 15,0\n"},
        {"SALARY", 9, 2, 'Y', "SELECT SALARY * 2 FROM DB2INST1.EMPLOYEE WHERE EMPNO > 0", "1 3 20,2 null\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        if (c.pzcColumn) {
            ASSERT_EQ(set(c.pzcColumn, c.iLength, c.iScale, c.cNulls), SQLITE_OK);
        }
        SQLHSTMT hstmt = prepare(c.pzcText);
        EXPECT_EQ(_described(hstmt), c.pzcDescribed);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// The connection keeps 32 compiled statements, the least recently used going
// first.
TEST_F(Db2Cli, KeptStatementsAreBounded)
{
    // Fills the store past its limit, then prepares chosen texts again and watches whether the
    // count falls. A count that falls by one means that the kept statement was taken, an unchanged
    // count that the text had to be compiled.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    // A different number makes a different text, and also a different first value: 10 + n from the
    // row of EMPNO 10.
    auto text = [](int n) { return "SELECT EMPNO + " + std::to_string(n) + " FROM DB2INST1.EMPLOYEE"; };
    // Forty texts go in, so the eight oldest, 0 to 7, are pushed out and 8 to 39 remain.
    for (int n = 0; n < 40; n++) {
        SQLHSTMT hstmt = prepare(text(n).c_str());
        EXPECT_EQ(fetchText(hstmt), std::to_string(10 + n));
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
    EXPECT_EQ(db2KeptStatements(hdbc), 32);
    struct Case
    {
        int n;
        int iKept; // after its prepare: one fewer when it was kept
    };
    // 39 is kept and taken, 31 left. 0 and 7 were pushed out, so nothing changes. 8 is the oldest
    // survivor and is taken, 30 left. The second 39 finds its statement in use by the first handle
    // and compiles its own.
    const Case cases[] = {{39, 31}, {0, 31}, {7, 31}, {8, 30}, {39, 30}};
    // The handles stay open until all cases have run, because freeing one would put its statement
    // back and disturb the counts.
    std::vector<SQLHSTMT> vOpen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        vOpen.push_back(prepare(text(c.n).c_str()));
        EXPECT_EQ(fetchText(vOpen.back()), std::to_string(10 + c.n));
        EXPECT_EQ(db2KeptStatements(hdbc), c.iKept);
    }
    // Five handles but four different texts come back to the 30 kept ones. That would make 34, and
    // the limit holds it at 32.
    for (SQLHSTMT hstmt : vOpen)
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(db2KeptStatements(hdbc), 32);
    // The store belongs to the connection and is emptied with it, although the handle itself
    // remains valid.
    ASSERT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
    EXPECT_EQ(db2KeptStatements(hdbc), 0);
}

// ---- Call log and fault injection ------------------------------------------------------

TEST_F(Db2Cli, ConnectFailsOnceOrTwiceAsInjected)
{
    // The list of faults and the number of connects that must fail before one succeeds.
    struct Case
    {
        const char* pzcFaults;
        int iFailures;
    };
    // An entry names a call, the number of that call after @, and the SQLCODE to give; entries are
    // separated by semicolons.
    const Case cases[] = {{"SQLConnect@1=-30082", 1}, {"SQLConnect@1=-30082;SQLConnect@2=-1013", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFaults);
        // Clearing the list alone is not enough. The client has to make a call without it, as the
        // next line does, before the new list is counted from 1 again.
        unsetenv("ZALDB2_FAULTS");
        SQLGetInfo(hdbc, SQL_DBMS_VER, nullptr, 0, nullptr); // the counts restart with the next list
        setenv("ZALDB2_FAULTS", c.pzcFaults, 1);
        // Indexed by the number of the attempt, the same in both cases since the second list
        // begins like the first.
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
            // Ten characters take in the message number and the blanks after it: a shorter number
            // such as SQL1013N is followed by one more blank.
            EXPECT_EQ(strText.substr(0, 10), i == 0 ? "SQL30082N " : "SQL1013N  ");
            EXPECT_EQ(strText.back(), '\n');
            EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 2, acState, &iNative, acText, 1025, &sLen), SQL_NO_DATA);
        }
        // The injected faults are used up, so the same arguments now connect. A successful call
        // also has to clear the diagnostic record of the failure before it.
        ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
        SQLCHAR acState[6];
        EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, hdbc, 1, acState, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
        ASSERT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
    }
}

TEST_F(Db2Cli, InjectedRawResultsAndAdministrativeFailures)
{
    // Shows the other forms of an entry. SQLAllocHandle.ENV limits the fault to environment
    // handles, @2+ means the second call and all after it, and rc: gives a bare return code
    // without a diagnostic record, where a plain number is an SQLCODE.
    setenv("ZALDB2_FAULTS", "SQLAllocHandle.ENV@1=-1;SQLFetch@2+=rc:-2;sqluadau@1=-551;SQLExecute@1=rc:1", 1);
    // Starts at a number that is no zero, so the check below proves that the failed call cleared
    // the handle.
    SQLHENV h = 77;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, 0, &h), SQL_ERROR);
    EXPECT_EQ(h, 0);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    SQLHSTMT hstmt = prepare("SELECT EMPNO FROM DB2INST1.EMPLOYEE");
    // Success with information, and the statement runs all the same.
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, hstmt, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
    // The first fetch is real; from the second on the entry with the plus sign answers with -2,
    // SQL_INVALID_HANDLE, although the handle is valid.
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
    // The entry was for the first call only, so the second one goes through and answers for the
    // open connection.
    EXPECT_EQ(sqluadau(&auth, &ca), 0);
}

// A fault may name the mode of a quiesce or the action of a registration, so
// that one step of a sequence fails and the others run.
TEST_F(Db2Cli, QuiesceAndRegistrationFaultsTakeTheirModeOrAction)
{
    // Runs the sequence a caller makes around an unload: quiesce, register, complete, reset. Two
    // of the four steps fail once, and each is then repeated successfully.
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    // The number after the dot is the action or mode passed in the call, 2 for
    // SQLU_UNLOAD_COMPLETE and 9 for SQLU_QUIESCEMODE_RESET. Calls with other modes do not count,
    // so @1 still means the first reset although a share quiesce comes before it.
    setenv("ZALDB2_FAULTS", "sqluvtun.2@1=-204;sqluvqdp.9@1=-290", 1);
    struct sqlca ca;
    char acTable[] = "\"DB2INST1\".\"EMPLOYEE\"";
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_SHARE, nullptr, &ca), 0);
    EXPECT_EQ(sqluvtun(acTable, SQLU_UNLOAD_INITIAL, nullptr, nullptr, nullptr, &ca), 0);
    EXPECT_EQ(sqluvtun(acTable, SQLU_UNLOAD_COMPLETE, nullptr, nullptr, nullptr, &ca), -204);
    EXPECT_EQ(sqluvtun(acTable, SQLU_UNLOAD_COMPLETE, nullptr, nullptr, nullptr, &ca), 0);
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), -290);
    EXPECT_EQ(ca.sqlcode, -290);
    // The injected failure released nothing. This second reset really does, and leaves the table
    // free for the following tests.
    EXPECT_EQ(sqluvqdp(acTable, SQLU_QUIESCEMODE_RESET, nullptr, &ca), 0);
}

// Parent and child write to one log file, and each line begins with the id of the process that
// made the call.
TEST_F(Db2Cli, CallLogHoldsTheLinesOfForkedChildren)
{
    std::string strLog = gstrDir + "/calls.log";
    // Removes a log left over from before, so the text searched below comes from this test.
    unlink(strLog.c_str());
    setenv("ZALDB2_CALLLOG", strLog.c_str(), 1);
    ASSERT_EQ(connect("DB2INST1", "secret"), SQL_SUCCESS);
    pid_t pid = fork();
    // The child uses the connection handle it inherited, makes one call to be logged and leaves
    // with _exit, so it does not run the teardown that deletes the database.
    if (pid == 0) {
        SQLHSTMT hstmt = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt);
        _exit(0);
    }
    int iStatus = 0;
    // The log is read after the child has ended, or its line might not be there yet.
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    std::string strText = readFile(strLog);
    // The whole line is expected: process, call, handle, database, user and result, with the line
    // end directly after the 0.
    EXPECT_NE(strText.find(std::to_string(getpid()) + " SQLConnect(" + std::to_string(hdbc) +
                           ", \"SAMPLE\", user \"DB2INST1\") = 0\n"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find(std::to_string(pid) + " SQLAllocHandle(" + std::to_string(hdbc) + ", STMT -> "),
              std::string::npos)
        << strText;
    // The connect was made with this password, and the log has to show the user without it.
    EXPECT_EQ(strText.find("secret"), std::string::npos);
}

// ---- A partitioned database with every column type -----------------------------------

const char* const kPartitioned = R"JSON({
  "instance": "db2inst1", "database": "PARTDB", "codepage": 1208, "graphic_codepage": 1200,
  "partitions": [{"number": 0}, {"number": 1}],
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [{"schema": "DB2INST1", "name": "KEYED", "tablespace": "USERSPACE1",
    "columns": [{"name": "ID", "type": "INTEGER", "not_null": true}, {"name": "CODE", "type": "VARCHAR(10)"},
                {"name": "G", "type": "GRAPHIC(3)"}, {"name": "T", "type": "TIME"},
                {"name": "TS", "type": "TIMESTAMP"}, {"name": "R", "type": "REAL"},
                {"name": "SI", "type": "SMALLINT"}, {"name": "BI", "type": "BIGINT"},
                {"name": "FB", "type": "CHAR(4) FOR BIT DATA"}, {"name": "CL", "type": "CLOB(100)"},
                {"name": "DB", "type": "DBCLOB(20)"}, {"name": "BL", "type": "BLOB(2K)"},
                {"name": "D", "type": "DECIMAL(7,2)"}],
    "partition_key": ["ID", "CODE"],
    "generate": {"count": 80, "seed": 7}}]
})JSON";

// The same three values as gstrDir, gstrOut and gstrSkip, kept apart so that neither suite deletes
// or reads the other's database.
std::string gstrPartDir, gstrPartOut, gstrPartSkip;

// Reuses the handles, connect and prepare of Db2Cli with another database. The static suite
// functions hide the ones of the base class, and _buildDatabase points the environment at this
// instance. GoogleTest runs the tests of a suite together, so the Db2Cli tests defined further
// down still run against their own database.
class Db2Part : public Db2Cli
{
protected:
    static void SetUpTestSuite()
    {
        gstrPartSkip = _buildDatabase(kPartitioned, &gstrPartDir, &gstrPartOut);
        gpstrSkip = &gstrPartSkip;
    }

    static void TearDownTestSuite()
    {
        if (!gstrPartDir.empty())
            std::system(("rm -rf " + gstrPartDir).c_str());
    }

    // Reads one partition's file, with the number in four digits: 1 gives NODE0001. Each line is a
    // row, its columns separated by tabs and still escaped.
    static std::vector<std::string> manifest(int iNode)
    {
        char acName[64];
        std::snprintf(acName, sizeof acName, "/manifest/DB2INST1.KEYED.NODE%04d.txt", iNode);
        std::istringstream in(readFile(gstrPartOut + acName));
        std::vector<std::string> v;
        std::string str;
        while (std::getline(in, str))
            v.push_back(str);
        return v;
    }
};

// Keeps empty columns, so positions stay right: "a", two tabs and "b" give three parts, and an
// empty string gives one empty part. Splitting on each tab is correct because a tab inside a value
// is written as an escape.
std::vector<std::string> _split(const std::string& str)
{
    std::vector<std::string> v;
    size_t uStart = 0;
    for (;;) {
        size_t uTab = str.find('\t', uStart);
        v.push_back(str.substr(uStart, uTab == std::string::npos ? std::string::npos : uTab - uStart));
        if (uTab == std::string::npos)
            return v;
        uStart = uTab + 1;
    }
}

// The manifest's escapes undone.
std::string _unescape(const std::string& str)
{
    std::string strOut;
    for (size_t i = 0; i < str.size(); i++) {
        // An ordinary character, or a backslash at the very end with nothing after it, is copied
        // as it is.
        if (str[i] != '\\' || i + 1 == str.size()) {
            strOut += str[i];
            continue;
        }
        // Steps past the backslash to the letter that follows. Any letter without a rule of its
        // own stands for itself, which covers the doubled backslash. It also turns the null mark
        // \N into a plain N, so callers have to test for null before or beside this call.
        char c = str[++i];
        if (c == 't')
            strOut += '\t';
        else if (c == 'n')
            strOut += '\n';
        else if (c == 'r')
            strOut += '\r';
        else if (c == 'x' && i + 2 < str.size()) {
            // Reads two hexadecimal digits as one byte, so \x1A becomes the byte 0x1A, and moves
            // past them.
            strOut += (char)std::stoi(str.substr(i + 1, 2), nullptr, 16);
            i += 2;
        } else
            strOut += c;
    }
    return strOut;
}

// Turns a fetched value into the manifest's spelling so that whole rows can be compared as text;
// it undoes _unescape. Bytes from 0x80 up pass unchanged, which leaves UTF-8 readable.
std::string _escape(const std::string& str)
{
    std::string strOut;
    // Unsigned on purpose: where char is signed, UTF-8 bytes would be negative and fall under c <
    // 0x20.
    for (unsigned char c : str) {
        if (c == '\\')
            strOut += "\\\\";
        else if (c == '\t')
            strOut += "\\t";
        else if (c == '\n')
            strOut += "\\n";
        else if (c == '\r')
            strOut += "\\r";
        else if (c < 0x20 || c == 0x7F) {
            char ac[8];
            std::snprintf(ac, sizeof ac, "\\x%02X", c);
            strOut += ac;
        } else
            strOut += (char)c;
    }
    return strOut;
}

// UTF-8 into UTF-16 big-endian (the builder's graphic code page).
std::string _utf16be(const std::string& str)
{
    // Expects valid UTF-8 and does not check the bytes that follow a lead byte. The index moves by
    // the length of the whole character.
    std::string strOut;
    for (size_t i = 0; i < str.size();) {
        unsigned char c = str[i];
        uint32_t u;
        // The lead byte tells the length of the character: below 0x80 it is 1 byte, below 0xE0 2,
        // below 0xF0 3, and otherwise 4.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The shift leaves the value bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. Each byte after it adds six bits. E6 97 A5 thus gives 6, 0x17 and 0x25,
        // together 0x65E5.
        u = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; k++)
            u = u << 6 | (str[i + k] & 0x3F);
        i += n;
        // A character beyond 16 bits becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper ten bits give 0xD83D and whose lower ten give 0xDE00.
        if (u >= 0x10000) {
            u -= 0x10000;
            uint32_t hi = 0xD800 + (u >> 10), lo = 0xDC00 + (u & 0x3FF);
            strOut += {(char)(hi >> 8), (char)hi, (char)(lo >> 8), (char)lo};
        } else {
            // The high byte goes first, whatever the byte order of the machine.
            strOut += {(char)(u >> 8), (char)u};
        }
    }
    return strOut;
}

// The builder has spread the rows over two partitions and written one manifest for each. The test
// computes the partition again from the key values of each row and expects the partition in whose
// manifest the row stands.
TEST_F(Db2Part, RowsGoToTheBuildersPartitions)
{
    ASSERT_EQ(connect(nullptr, nullptr, "PARTDB"), SQL_SUCCESS);
    struct sqlca ca;
    // Static, so the structure with its partition map does not lie on the stack.
    static struct sqlupi upi;
    char acTable[] = "\"DB2INST1\".\"KEYED\"";
    // Fetches what sqlggrpn needs for this table, the partition map and the description of the key
    // columns, once for all rows.
    ASSERT_EQ(sqlggtpi((uint16_t)std::strlen(acTable), (unsigned char*)acTable, &upi, &ca), 0);
    // The length is in bytes, two for each entry of the map.
    ASSERT_EQ(upi.pmaplen, 2 * SQL_PDB_MAP_SIZE);
    ASSERT_EQ(upi.sqld, 2);
    // DB2's type numbers are odd for a nullable column: ID is an INTEGER declared not null, and
    // CODE is a nullable VARCHAR of length 10.
    EXPECT_EQ(upi.sqlpartkey[0].sqltype, 496);
    EXPECT_EQ(upi.sqlpartkey[1].sqltype, 449);
    EXPECT_EQ(upi.sqlpartkey[1].sqllen, 10);

    for (int iNode = 0; iNode < 2; iNode++) {
        std::vector<std::string> vRows = manifest(iNode);
        // Both partitions need a fair number of rows, or a function that returned one constant
        // partition could pass.
        ASSERT_GT(vRows.size(), 10u);
        for (const std::string& strRow : vRows) {
            std::vector<std::string> vCols = _split(strRow);
            int32_t iId = std::stoi(vCols[0]);
            // The INTEGER key is passed as four bytes with the highest first, so 42 is 00 00 00
            // 2A. The shifts give this order on any machine.
            unsigned char acId[4] = {(unsigned char)(iId >> 24), (unsigned char)(iId >> 16), (unsigned char)(iId >> 8),
                                     (unsigned char)iId};
            // Must stay alive until the call below, which gets a pointer into it. For a null it
            // holds a meaningless N that is not passed on.
            std::string strCode = _unescape(vCols[1]);
            bool boNull = vCols[1] == "\\N";
            // A null key is a null pointer with length 0, which differs from an empty string: that
            // has a pointer and the length 0.
            unsigned char* apValues[2] = {acId, boNull ? nullptr : (unsigned char*)strCode.data()};
            uint16_t ausLengths[2] = {4, (uint16_t)(boNull ? 0 : strCode.size())};
            int16_t sIndex = -1, sPart = -1;
            ASSERT_EQ(sqlggrpn(2, apValues, ausLengths, 1, 1208, &upi, &sIndex, &sPart, 0, &ca,
                               SQL_PACKEDDECIMAL_DATAFORMAT, nullptr, nullptr),
                      0);
            EXPECT_EQ(sPart, iNode) << strRow;
            // sIndex is the place in the partition map at which the key landed, and the map's
            // entry there must name the partition returned.
            EXPECT_EQ(upi.pmap[sIndex], sPart);
        }
    }
    // Keys that do not fit their types are refused.
    unsigned char acShort[2] = {0, 1};
    // Two bytes cannot be an INTEGER key, so the first call is refused for the length. The second
    // also passes one key value where the table has two key columns.
    unsigned char* apValues[2] = {acShort, acShort};
    uint16_t ausLengths[2] = {2, 2};
    int16_t sPart = -1;
    EXPECT_EQ(sqlggrpn(2, apValues, ausLengths, 1, 1208, &upi, nullptr, &sPart, 0, &ca, 12, nullptr, nullptr), -2032);
    EXPECT_EQ(sqlggrpn(1, apValues, ausLengths, 1, 1208, &upi, nullptr, &sPart, 0, &ca, 12, nullptr, nullptr), -2032);
}

// Each partition of a row is logged with the keys as the function received
// them (length and bytes), so that a test sees what its caller prepared.
TEST_F(Db2Part, PartitionOfARowIsLoggedWithItsArguments)
{
    // The log is the only place where a test of a caller can see the key bytes it prepared, so the
    // exact spelling of the line is fixed here, for a call that succeeds and for one that is made
    // to fail.
    std::string strLog = gstrPartDir + "/calls.log";
    unlink(strLog.c_str());
    setenv("ZALDB2_CALLLOG", strLog.c_str(), 1);
    ASSERT_EQ(connect(nullptr, nullptr, "PARTDB"), SQL_SUCCESS);
    struct sqlca ca;
    static struct sqlupi upi;
    char acTable[] = "\"DB2INST1\".\"KEYED\"";
    ASSERT_EQ(sqlggtpi((uint16_t)std::strlen(acTable), (unsigned char*)acTable, &upi, &ca), 0);
    unsigned char acId[4] = {0, 0, 0, 42};
    // A null second key, to see that the log writes NULL for it and not a length of 0.
    unsigned char* apValues[2] = {acId, nullptr};
    uint16_t ausLengths[2] = {4, 0};
    int16_t sPart = -1;
    ASSERT_EQ(sqlggrpn(2, apValues, ausLengths, 1, 1208, &upi, nullptr, &sPart, 0, &ca, 12, nullptr, nullptr), 0);
    // Set after the first call, so the fault strikes the second one. Its arguments are identical,
    // and the two log lines differ in their ends only.
    setenv("ZALDB2_FAULTS", "sqlggrpn@1=-6024", 1);
    EXPECT_EQ(sqlggrpn(2, apValues, ausLengths, 1, 1208, &upi, nullptr, &sPart, 0, &ca, 12, nullptr, nullptr), -6024);
    std::string strText = readFile(strLog);
    // The arguments read as the number of keys, then length:bytes for the first key, 42 being
    // 0000002A, then NULL, the three numbers passed on, the result, and the partition after the
    // arrow.
    EXPECT_NE(strText.find(std::to_string(getpid()) + " sqlggrpn(2, 4:0000002A, NULL, 1, 1208, 12) = 0 -> " +
                           std::to_string(sPart) + "\n"),
              std::string::npos)
        << strText;
    // An injected failure is marked as such and shows no partition, since none was computed.
    EXPECT_NE(strText.find(" sqlggrpn(2, 4:0000002A, NULL, 1, 1208, 12) = -6024 (injected)\n"), std::string::npos)
        << strText;
}

TEST_F(Db2Part, EveryColumnTypeFetchesAsItsManifestText)
{
    // Chosen before the connect. The rows expected below come from both partitions all the same,
    // so the choice must not narrow the SELECT.
    ASSERT_EQ(SQLSetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    ASSERT_EQ(connect(nullptr, nullptr, "PARTDB"), SQL_SUCCESS);
    SQLINTEGER iNode = -1;
    ASSERT_EQ(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECT_NODE, &iNode, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(iNode, 1);
    SQLHSTMT hstmt = prepare("SELECT * FROM DB2INST1.KEYED");
    const int kCols = 13;
    // 8192 bytes suffice for the widest column: a BLOB of 2K written as two hexadecimal digits per
    // byte needs 4096 characters and the NUL.
    std::vector<std::vector<char>> vBuf(kCols, std::vector<char>(8192));
    std::vector<SQLINTEGER> vInd(kCols);
    for (int i = 0; i < kCols; i++)
        ASSERT_EQ(SQLBindCol(hstmt, (SQLUSMALLINT)(i + 1), SQL_C_CHAR, vBuf[i].data(), 8192, &vInd[i]), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    // The rows are expected in the order of the partitions, 0 before 1, and within each as the
    // builder wrote them.
    std::vector<std::string> vExpected = manifest(0), vMore = manifest(1);
    vExpected.insert(vExpected.end(), vMore.begin(), vMore.end());
    size_t uRow = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(hstmt)) == SQL_SUCCESS) {
        std::string strRow;
        // Values are escaped after the fetch, so a tab or line break inside a value cannot shift
        // the columns of the comparison. Null is decided by the indicator first and becomes \N
        // unescaped.
        for (int i = 0; i < kCols; i++)
            strRow += (i ? "\t" : "") + (vInd[i] < 0 ? std::string("\\N") : _escape(vBuf[i].data()));
        // Stops before the index leaves the vector if the client returns more rows than were
        // built.
        ASSERT_LT(uRow, vExpected.size());
        EXPECT_EQ(strRow, vExpected[uRow]) << "row " << uRow;
        uRow++;
    }
    // The loop ends on any code but SQL_SUCCESS; this tells the regular end of the rows from an
    // error in the middle.
    EXPECT_EQ(rc, SQL_NO_DATA) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(uRow, vExpected.size());
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

TEST_F(Db2Part, GraphicAndLobValuesInTheirDatabaseForms)
{
    ASSERT_EQ(connect(nullptr, nullptr, "PARTDB"), SQL_SUCCESS);
    // The first row whose DBCLOB and CLOB are present and not empty.
    std::vector<std::string> vCols;
    // Columns 2, 9, 10 and 11 are G, CL, DB and BL. A row that does not qualify is cleared again,
    // so an empty vCols after the loop means that no row was found, and the test stops there.
    for (const std::string& strRow : manifest(0)) {
        vCols = _split(strRow);
        if (vCols[9] != "\\N" && !vCols[9].empty() && vCols[10] != "\\N" && !vCols[10].empty() && vCols[11] != "\\N" &&
            vCols[2] != "\\N")
            break;
        vCols.clear();
    }
    ASSERT_FALSE(vCols.empty());
    SQLHSTMT hstmt = prepare("SELECT G, CL, DB, BL FROM DB2INST1.KEYED WHERE ID = ?");
    int32_t iId = std::stoi(vCols[0]);
    ASSERT_EQ(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &iId, 0, nullptr),
              SQL_SUCCESS);
    // GRAPHIC(3) is three UTF-16 characters of two bytes, with no terminator.
    char acGraphic[6];
    // Three locators but four indicators, since the first column is fetched as a value: locator i
    // goes with indicator i + 1.
    SQLINTEGER aiLoc[3], aiInd[4];
    ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, acGraphic, sizeof acGraphic, &aiInd[0]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 2, SQL_C_CLOB_LOCATOR, &aiLoc[0], 0, &aiInd[1]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 3, SQL_C_DBCLOB_LOCATOR, &aiLoc[1], 0, &aiInd[2]), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(hstmt, 4, SQL_C_BLOB_LOCATOR, &aiLoc[2], 0, &aiInd[3]), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
    EXPECT_EQ(aiInd[0], 6);
    EXPECT_EQ(std::string(acGraphic, 6), _utf16be(_unescape(vCols[2])));

    // One LOB with the type of its locator. uUnit is the number of bytes per character, 2 for the
    // DBCLOB, because the client counts its length and positions in characters.
    struct Case
    {
        SQLSMALLINT sLocatorType;
        SQLSMALLINT sTargetType;
        std::string strBytes; // the value in its database form
        size_t uUnit;
    };
    std::string strBlob;
    // The manifest writes a BLOB as pairs of hexadecimal digits, and two of them make one byte.
    for (size_t i = 0; i + 1 < vCols[11].size(); i += 2)
        strBlob += (char)std::stoi(vCols[11].substr(i, 2), nullptr, 16);
    const Case cases[] = {{SQL_C_CLOB_LOCATOR, SQL_C_BINARY, _unescape(vCols[9]), 1},
                          {SQL_C_DBCLOB_LOCATOR, SQL_C_BINARY, _utf16be(_unescape(vCols[10])), 2},
                          {SQL_C_BLOB_LOCATOR, SQL_C_BINARY, strBlob, 1}};
    SQLHSTMT hLob = 0;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hLob), SQL_SUCCESS);
    for (int i = 0; i < 3; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.sLocatorType);
        SQLINTEGER iLength = -1, iInd = -1;
        ASSERT_EQ(SQLGetLength(hLob, c.sLocatorType, aiLoc[i], &iLength, &iInd), SQL_SUCCESS);
        // The value bytes are divided by the unit: a DBCLOB of 10 bytes must report a length of 5.
        EXPECT_EQ((size_t)iLength, c.strBytes.size() / c.uUnit);
        // In pieces of 3 characters, as the LOB copy reads them.
        std::string strGot;
        // Three characters of at most two bytes, and one byte to spare.
        char acPiece[2 * 3 + 1];
        // The position counts characters and so moves by 3 for the DBCLOB too, where a piece is 6
        // bytes. The loop has no end condition of its own: reading past the last character gives
        // SQL_NO_DATA.
        for (SQLUINTEGER ulPos = 1;; ulPos += 3) {
            SQLINTEGER iGot = 0;
            SQLRETURN rc = SQLGetSubString(hLob, c.sLocatorType, aiLoc[i], ulPos, 3, c.sTargetType, acPiece,
                                           sizeof acPiece, &iGot, &iInd);
            if (rc == SQL_NO_DATA)
                break;
            ASSERT_EQ(rc, SQL_SUCCESS);
            strGot.append(acPiece, iGot);
        }
        EXPECT_EQ(strGot, c.strBytes);
        // The wrong locator type is refused.
        EXPECT_EQ(SQLGetLength(hLob, c.sLocatorType == SQL_C_BLOB_LOCATOR ? SQL_C_CLOB_LOCATOR : SQL_C_BLOB_LOCATOR,
                               aiLoc[i], &iLength, &iInd),
                  SQL_ERROR);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hLob);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Graphic results count UTF-16 characters where a UTF-8 text has more bytes,
// are described as graphic types of that many characters, and leave in
// UTF-16: a GRAPHIC padded with U+0020 up to its length in characters.
TEST_F(Db2Cli, GraphicFunctionsCountCharactersAndLeaveInUtf16)
{
    // Each expression is described and then fetched as SQL_C_BINARY, so the bytes are compared as
    // the database would hold them and no conversion to text can hide a wrong form.
    ASSERT_EQ(connect(), SQL_SUCCESS);
    const std::string strNihon = "\xE6\x97\xA5\xE6\x9C\xAC"; // two characters, six bytes
    const std::string strHon = "\xE6\x9C\xAC";
    struct Case
    {
        std::string strExpression;
        std::string strBytes;
        SQLSMALLINT sType;
        SQLUINTEGER ulSize;
    };
    // LENGTH gives an INTEGER, and fetched as binary it is the four bytes of the machine's own
    // integer. The expected string is therefore built from a real int32_t.
    const int32_t iThree = 3;
    // A constant's length in bytes becomes the length in characters of the graphic type: the two
    // characters and x are 7 bytes, so VARGRAPHIC has 7 and SUBSTR from position 2 leaves 6. HEX
    // writes four digits per character, 4 characters giving 16. VALUE returns its first argument
    // in the longer of the two lengths, 3 and 6.
    const Case cases[] = {
        // A CHAR(6) constant gives GRAPHIC(6): two characters, four blanks.
        {"GRAPHIC('" + strNihon + "')", _utf16be(strNihon + "    "), SQL_GRAPHIC, 6},
        {"SUBSTR(VARGRAPHIC('" + strNihon + "x'), 2, 2)", _utf16be(strHon + "x"), SQL_GRAPHIC, 2},
        {"SUBSTR(VARGRAPHIC('" + strNihon + "x'), 2)", _utf16be(strHon + "x"), SQL_VARGRAPHIC, 6},
        {"CONCAT(GRAPHIC('a', 2), VARGRAPHIC('" + strHon + "'))", _utf16be("a " + strHon), SQL_VARGRAPHIC, 5},
        {"VARCHAR(VARGRAPHIC('" + strNihon + "x'))", strNihon + "x", SQL_VARCHAR, 7},
        {"HEX(VARGRAPHIC('" + strHon + "x'))", "672C0078", SQL_VARCHAR, 16},
        {"LENGTH(VARGRAPHIC('" + strNihon + "x'))", std::string((const char*)&iThree, 4), SQL_INTEGER, 10},
        {"VALUE(GRAPHIC('a', 3), VARGRAPHIC('" + strNihon + "'))", _utf16be("a  "), SQL_VARGRAPHIC, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strExpression);
        std::string strText = "SELECT " + c.strExpression + " FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10";
        SQLHSTMT hstmt = prepare(strText.c_str());
        SQLSMALLINT sType = 0;
        SQLUINTEGER ulSize = 0;
        ASSERT_EQ(SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, &sType, &ulSize, nullptr, nullptr), SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(sType, c.sType);
        EXPECT_EQ(ulSize, c.ulSize);
        char acValue[64];
        SQLINTEGER iInd = 0;
        ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, acValue, sizeof acValue, &iInd), SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        ASSERT_GE(iInd, 0);
        // Binary data has no terminator and may contain zero bytes, so the length comes from the
        // indicator.
        EXPECT_EQ(std::string(acValue, (size_t)iInd), c.strBytes);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    }
}

// The text of a statement is in the application's code page, DB2CODEPAGE
// or the locale's: its constants are the characters that code page gives
// their bytes, described by their bytes in the database's code page.
TEST_F(Db2Cli, StatementTextIsReadInTheApplicationsCodePage)
{
    // The same constant is written under different settings, and the bytes of the value in the
    // database's code page tell how it was read.
    struct Case
    {
        const char* pzcCodePage; // DB2CODEPAGE; nullptr: none
        const char* pzcLocale;   // LC_ALL
        const char* pzcConstant; // the bytes written
        std::string strBytes;    // of the value in the database's 1208
    };
    // The byte E9 is one character in code page 819 and takes two bytes in UTF-8. Where the C
    // locale decides, the bytes C3 A9 are two characters and become four bytes; under 1208 they
    // are one character and stay as they are. A4 in ISO 8859-15 is the euro sign. The first and
    // last cases show that DB2CODEPAGE goes before the locale.
    const Case cases[] = {
        {"819", "C.UTF-8", "\xE9", "\xC3\xA9"},         {nullptr, "C", "\xE9", "\xC3\xA9"},
        {nullptr, "C", "\xC3\xA9", "\xC3\x83\xC2\xA9"}, {nullptr, "en_US.ISO-8859-15", "\xA4", "\xE2\x82\xAC"},
        {nullptr, "C.UTF-8", "\xC3\xA9", "\xC3\xA9"},   {"1208", "C", "\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcCodePage ? c.pzcCodePage : "-") + " " + c.pzcLocale + " " + c.pzcConstant);
        if (c.pzcCodePage)
            setenv("DB2CODEPAGE", c.pzcCodePage, 1);
        else
            unsetenv("DB2CODEPAGE");
        setenv("LC_ALL", c.pzcLocale, 1);
        // The code page is taken at connect.
        ASSERT_EQ(connect(), SQL_SUCCESS) << diag(SQL_HANDLE_DBC, hdbc);
        // Put back before the statement is prepared. The text must still be read in the code page
        // taken at the connect, and a failed ASSERT further down leaves the settings of the suite
        // in place.
        setenv("DB2CODEPAGE", "1208", 1);
        unsetenv("LC_ALL");
        std::string strText = std::string("SELECT '") + c.pzcConstant + "' FROM DB2INST1.EMPLOYEE WHERE EMPNO = 10";
        SQLHSTMT hstmt = prepare(strText.c_str());
        SQLSMALLINT sType = 0;
        SQLUINTEGER ulSize = 0;
        ASSERT_EQ(SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, &sType, &ulSize, nullptr, nullptr), SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(sType, SQL_CHAR);
        // The described length counts the bytes after the conversion: the single byte E9 gives a
        // CHAR(2).
        EXPECT_EQ(ulSize, c.strBytes.size());
        char acValue[16];
        SQLINTEGER iInd = 0;
        ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_BINARY, acValue, sizeof acValue, &iInd), SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        ASSERT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        // A null would give a negative indicator, which as a size_t would be an enormous length;
        // max turns it into an empty string that simply fails to compare.
        EXPECT_EQ(std::string(acValue, (size_t)std::max<SQLINTEGER>(iInd, 0)), c.strBytes);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
        // The code page holds for the whole connection, so the next case needs a new one.
        SQLDisconnect(hdbc);
    }
}

// A character value bound or fetched as SQL_C_CHAR is text of the
// application's code page, converted from and to the database's: a parameter
// is read in it (a character the database lacks becomes its substitute), a
// value leaves in it; SQL_C_BINARY gives the database's own bytes.
TEST_F(Db2Cli, CharacterValuesAsSqlCCharAreInTheApplicationsCodePage)
{
    // One character sent as a parameter and fetched back in two forms, for combinations of the
    // database's and the application's code page.
    struct Case
    {
        int iDbCodePage;         // the database's
        const char* pzcCodePage; // DB2CODEPAGE
        const char* pzcBound;    // the parameter's bytes, in DB2CODEPAGE
        const char* pzcText;     // 'caf' || the parameter, as SQL_C_CHAR
        const char* pzcBytes;    // the same, as SQL_C_BINARY
    };
    // In the second 819 case the bytes CE A9 are a Greek letter that code page 819 lacks, so the
    // substitute 0x1A comes back in both forms. In the other cases the text form equals what was
    // bound, and the binary form differs from it when the two code pages differ.
    const Case cases[] = {
        {1208, "819", "\xE9", "caf\xE9", "caf\xC3\xA9"},     {1208, "1208", "\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {819, "1208", "\xC3\xA9", "caf\xC3\xA9", "caf\xE9"}, {819, "1208", "\xCE\xA9", "caf\x1A", "caf\x1A"},
        {819, "819", "\xE9", "caf\xE9", "caf\xE9"},
    };
    sqlite3* pdbWriter = nullptr;
    ASSERT_EQ(sqlite3_open_v2((gstrOut + "/db2.sqlite").c_str(), &pdbWriter, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Takes the connection as an argument, because the deleter below calls it with the pointer it
    // is given.
    auto setCodePage = [](sqlite3* pdb, int iCodePage) {
        std::string strSet = "UPDATE \"STANDIN.DBCFG\" SET VALUE = " + std::to_string(iCodePage) + " WHERE TOKEN = 101";
        return sqlite3_exec(pdb, strSet.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // The suite's database is back in UTF-8 when the test ends, however it ends.
    auto restore = [&](sqlite3* pdb) {
        // The value is written back before the connection is closed, since the update needs it.
        // Both results are checked, because a database left in 819 would upset the tests that
        // follow.
        EXPECT_TRUE(setCodePage(pdb, 1208));
        EXPECT_EQ(sqlite3_close_v2(pdb), SQLITE_OK);
    };
    // The deleter refers to setCodePage, which is declared earlier and therefore destroyed later.
    // It also runs when an ASSERT inside the loop returns from the test.
    std::unique_ptr<sqlite3, decltype(restore)> writer(pdbWriter, restore);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iDbCodePage) + " " + c.pzcCodePage + " " + c.pzcBound);
        // Both code pages are set before the connect, as the case needs them in force at that
        // moment.
        ASSERT_TRUE(setCodePage(pdbWriter, c.iDbCodePage));
        setenv("DB2CODEPAGE", c.pzcCodePage, 1);
        ASSERT_EQ(connect(), SQL_SUCCESS) << diag(SQL_HANDLE_DBC, hdbc);
        setenv("DB2CODEPAGE", "1208", 1);
        // The text constant is in the application's code page too: the
        // parameter meets it as the same character.
        std::string strText = std::string("SELECT 'caf' || ?, 'caf' || ? FROM DB2INST1.EMPLOYEE WHERE '") + c.pzcText +
                              "' = 'caf' || ? AND EMPNO = 10";
        SQLHSTMT hstmt = prepare(strText.c_str());
        // All three markers get the same string: one for the text form, one for the binary form
        // and one for the comparison in the WHERE clause. The row appears only if the converted
        // parameter equals the converted constant.
        for (SQLUSMALLINT n = 1; n <= 3; n++)
            ASSERT_EQ(SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, (SQLPOINTER)c.pzcBound,
                                       0, nullptr),
                      SQL_SUCCESS);
        char acText[16] = "", acBytes[16] = "";
        SQLINTEGER iTextInd = 0, iBytesInd = 0;
        ASSERT_EQ(SQLBindCol(hstmt, 1, SQL_C_CHAR, acText, sizeof acText, &iTextInd), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(hstmt, 2, SQL_C_BINARY, acBytes, sizeof acBytes, &iBytesInd), SQL_SUCCESS);
        // A character replaced by the substitute may be reported as success with information, so
        // both codes are accepted. The bytes below decide whether the conversion was right.
        SQLRETURN rc = SQLExecute(hstmt);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(SQLFetch(hstmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, hstmt);
        EXPECT_EQ(std::string(acText), c.pzcText);
        EXPECT_EQ(std::string(acBytes, (size_t)std::max<SQLINTEGER>(iBytesInd, 0)), c.pzcBytes);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
        // The next case changes the database's code page and connects again on the same handle.
        SQLDisconnect(hdbc);
    }
}

} // namespace
