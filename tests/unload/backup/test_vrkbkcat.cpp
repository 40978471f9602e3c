// The catalog of a backup image: tables asked by name, by tablespace or the
// whole database come out of the builder's images with their columns, in
// every form of image; the reading ends once what was asked is in; columns of
// distinct types take their source types from the image's SYSDATATYPES; a
// damaged catalog fails the load with a message instead of passing for a
// smaller one.
#include "backup_fixture.h"
#include "failalloc.h"
#include "vrkbkcat.h"
#include "vrkbkcat_int.h"

#include "ochaine.h"
#include "ostack.h"
#include "osysibm.h"
#include "vrk3db2util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// One column as the test compares it.
struct Col
{
    std::string strName;
    int16_t sColNo;
    int32_t iTypeId;
    char cNulls;
    // LENGTH2 is 3072 for the large object C of S.T1 and 0 for the other expected columns, so a
    // length put in the wrong place shows up as a difference.
    int32_t iLength2;
    // The defaulted comparison goes member by member, which lets a single EXPECT_EQ compare a
    // whole map of tables with their column lists.
    bool operator==(const Col&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of Col. Without it a failed comparison would print raw bytes instead of something like
// K/0/.../N/0.
std::ostream& operator<<(std::ostream& os, const Col& c)
{
    return os << c.strName << "/" << c.sColNo << "/" << c.iTypeId << "/" << c.cNulls << "/" << c.iLength2;
}

std::string text(const ochar* pchar)
{
    return pchar != nullptr ? std::string(ocharGetBuffer(pchar), size_t(std::max(pchar->iSizeUsed, 0))) : "<none>";
}

// "CREATOR.NAME" of every table of the chain, in order, with its columns.
std::map<std::string, std::vector<Col>> tables(ochaine* pchaine)
{
    // The map sorts by name, so the order of the tables in the chain is not compared, while the
    // columns of a table keep the order of their chain. A table that came twice would have its
    // columns twice under one key and fail the comparison.
    std::map<std::string, std::vector<Col>> m;
    // A null chain gives an empty map, so a failed load can be checked like a load that found
    // nothing.
    for (void* p = pchaine != nullptr ? pchaine->pitemTop : nullptr; p != nullptr;
         p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptable = static_cast<SYSTABLES*>(p);
        // The entry is created before the columns are looked at: a table without a column chain
        // still appears, with an empty list, instead of vanishing from the result.
        std::vector<Col>& v = m[text(ptable->CREATOR) + "." + text(ptable->NAME)];
        if (ptable->COLUMNS_CHILD != nullptr)
            for (void* pc = ptable->COLUMNS_CHILD->pitemTop; pc != nullptr;
                 pc = static_cast<osysibmHeader*>(pc)->ItemNext) {
                auto* pcol = static_cast<SYSCOLUMNS*>(pc);
                // A column record must point back to the very table record whose chain holds it,
                // not merely to a table of the same name.
                EXPECT_EQ(pcol->header.pOwner, ptable);
                v.push_back({text(pcol->NAME), pcol->COLNO, pcol->TYPEID, pcol->NULLS, pcol->LENGTH2});
            }
    }
    return m;
}

// Columns stand in COLNO order starting at 0, because the vectors are compared in order. 'N' marks
// a NOT NULL column and 'Y' a nullable one.
const std::vector<Col> kT1 = {
    {"K", 0, OSYSIBM_INTEGER, 'N', 0}, {"V", 1, OSYSIBM_VARCHAR, 'Y', 0}, {"C", 2, OSYSIBM_CLOB, 'Y', 3072}};
const std::vector<Col> kT2 = {{"K", 0, OSYSIBM_INTEGER, 'N', 0}, {"L", 1, OSYSIBM_LONGVARCHAR, 'Y', 0}};

// A stack of (name, creator) or (database, tablespace) pairs of new strings.
ostack* pairs(const std::vector<std::pair<std::string, std::string>>& v)
{
    // Each pair goes in as two entries, the first text below the second: {{"T2","S"},{"T1","S"}}
    // becomes T2, S, T1, S. Tests that look at the stack afterwards therefore count two entries a
    // table.
    ostack* pstack = ostackCreate(8);
    for (const auto& [a, b] : v) {
        EXPECT_EQ(ostackPush(pstack, backupText(a)), 1);
        EXPECT_EQ(ostackPush(pstack, backupText(b)), 1);
    }
    return pstack;
}

// Frees whatever texts a load has left in the stack, then the stack itself. A load clears the
// entries of the tables it found but keeps their places, so a pulled entry can be null.
void destroyPairs(ostack* pstack)
{
    if (pstack == nullptr)
        return;
    // The texts must go before the stack, since the stack holds the last pointers to them.
    while (!ostackIsEmpty(pstack))
        ocharDestroy(static_cast<ochar*>(ostackPull(pstack)));
    ostackDestroy(pstack);
}

class BackupCatalog : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests need not
        // check again that the shared images were built.
        ASSERT_EQ(backupDatabase().strFail, "");
        // The process number in the name keeps test processes that run at the same time out of
        // each other's stage directory.
        strStage = std::string(ZAL_BINARY_DIR) + "/stage-catalog-" + std::to_string(getpid());
        // Leftovers of an earlier process with the same number would make the emptiness check in
        // TearDown fail for the wrong reason.
        std::filesystem::remove_all(strStage);
        std::filesystem::create_directories(strStage);
    }
    void TearDown() override
    {
        // Stage files of the catalog's pages are gone with the load.
        EXPECT_TRUE(std::filesystem::is_empty(strStage));
        std::filesystem::remove_all(strStage);
        BackupTest::TearDown();
    }

    // What a load produced, copied into plain values, so that the chain and the stacks can be
    // destroyed before the test compares anything.
    struct Loaded
    {
        // Starts as a failure, so a load that forgets to set the code is not taken for a success.
        uint32_t ulRc = 1;
        std::map<std::string, std::vector<Col>> tables;
        std::vector<bool> pairsLeft; // per entry of the table pairs: still there
        // Both stay 0 when the load leaves the matching configuration item unset, which no test
        // here expects.
        uint16_t usCodePage = 0, usRelease = 0;
        std::string strMessages;
    };

    // Runs one complete load with fresh stacks and gathers its results. The order matters: the
    // capture starts before the task is made, the chain is read before it is destroyed, and the
    // stacks are inspected before their texts are freed.
    Loaded load(const std::string& strDir, int iSessions, const std::vector<std::pair<std::string, std::string>>& t,
                const std::vector<std::pair<std::string, std::string>>& ts, bool boWhole,
                const BuiltDatabase& db = backupDatabase())
    {
        Loaded l;
        MsgsCapture msgs;
        BackupTask task(true);
        task.from({db.dir(strDir)}).integer(TOKEN_SESSIONS, iSessions).text(TOKEN_STAGEDIR, strStage);
        ostack* pstackTables = pairs(t);
        ostack* pstackTbs = pairs(ts);
        ochaine* pchaine =
            sysibmLoadBackupCatalog(task.ptaskParmlib, task.ptask, pstackTables, pstackTbs, boWhole, &l.ulRc);
        l.tables = tables(pchaine);
        // A chain comes back exactly when the code is 0. An empty selection is no failure: an
        // unknown tablespace gives code 0 and a chain without tables.
        EXPECT_EQ(pchaine == nullptr, l.ulRc != 0);
        if (pchaine != nullptr)
            ochaineDestroy(pchaine);
        // The entry count outlives the load, with null where a text was taken out. A flag that is
        // still true thus belongs to a table that was asked for and not found.
        for (uint32_t ul = 0; ul < ostackGetCount(pstackTables); ul++)
            l.pairsLeft.push_back(ostackGetAt(pstackTables, ul) != nullptr);
        // The item comes back as plain bytes, so its two bytes are copied instead of read through
        // a cast pointer, which could be misaligned.
        if (const unsigned char* puc = db2utilGetDBCfgItem(task.ptaskParmlib, DB2UTIL_CFG_CODEPAGE))
            std::memcpy(&l.usCodePage, puc, 2);
        if (const unsigned char* puc = db2utilGetDBCfgItem(task.ptaskParmlib, DB2UTIL_CFG_RELEASE))
            std::memcpy(&l.usRelease, puc, 2);
        destroyPairs(pstackTables);
        destroyPairs(pstackTbs);
        // Read after the chain and the stacks are gone, so a message printed while they are
        // released counts as well.
        l.strMessages = msgs.text();
        return l;
    }

    std::string strStage;
};

// Five forms of image must give one and the same result. The "pages" image is read with three
// sessions and with one, so both the parallel and the single reading of its small pieces are
// covered.
TEST_F(BackupCatalog, TablesAskedByNameComeWithTheirColumnsFromEveryFormOfImage)
{
    // One piece a page over three sequences puts catalog pages before their
    // table's descriptor: they wait in stage files.
    struct Case
    {
        const char* pzcDir;
        int iSessions;
    };
    const Case cases[] = {{"plain", 1}, {"multi", 3}, {"zip", 3}, {"legacy", 1}, {"pages", 3}, {"pages", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDir) + " " + std::to_string(c.iSessions));
        // T2 is asked before T1 on purpose: the result must not depend on the order in which the
        // tables are named.
        Loaded l = load(c.pzcDir, c.iSessions, {{"T2", "S"}, {"T1", "S"}}, {}, false);
        EXPECT_EQ(l.ulRc, 0u) << l.strMessages;
        EXPECT_EQ(l.tables, (std::map<std::string, std::vector<Col>>{{"S.T1", kT1}, {"S.T2", kT2}}));
        // Two tables make four entries, name and creator each, and finding both tables must have
        // cleared all four.
        EXPECT_EQ(l.pairsLeft, std::vector<bool>(4, false));
        // 1208 is the code page number of UTF-8. It and the release must have reached the task's
        // configuration from the image itself, as the load is given nothing else to take them
        // from.
        EXPECT_EQ(l.usCodePage, 1208);
        EXPECT_EQ(l.usRelease, 0x0A00);
        EXPECT_EQ(l.strMessages, "");
    }
}

// The complete map is compared, so a single catalog table slipping into the selection would fail
// the case.
TEST_F(BackupCatalog, SelectionByTablespaceOrWholeDatabaseLeavesOutTheCatalogsOwnTables)
{
    struct Case
    {
        const char* pzcName;
        std::vector<std::pair<std::string, std::string>> tables, tablespaces;
        bool boWhole;
        std::map<std::string, std::vector<Col>> expected;
        std::vector<bool> pairsLeft;
    };
    // USERSPACE1 holds S.T1 but not S.T2, so in the third case T2 can come only through its name.
    // That case has two flags for its one named table; the others name no table and have none. The
    // last case shows that an unknown tablespace gives an empty result and code 0.
    const Case cases[] = {
        {"whole database", {}, {}, true, {{"S.T1", kT1}, {"S.T2", kT2}}, {}},
        {"one tablespace", {}, {{"BKDB", "USERSPACE1"}}, false, {{"S.T1", kT1}}, {}},
        // A table asked by name outside the tablespaces asked is found too.
        {"tablespace and table",
         {{"T2", "S"}},
         {{"BKDB", "USERSPACE1"}},
         false,
         {{"S.T1", kT1}, {"S.T2", kT2}},
         {false, false}},
        {"unknown tablespace", {}, {{"BKDB", "NOSUCHTS"}}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        Loaded l = load("multi", 2, c.tables, c.tablespaces, c.boWhole);
        EXPECT_EQ(l.ulRc, 0u) << l.strMessages;
        EXPECT_EQ(l.tables, c.expected);
        EXPECT_EQ(l.pairsLeft, c.pairsLeft);
    }
}

// Calls the catalog reader directly on an open image instead of going through load(), because the
// flag and the counters it leaves in the handle are what is being checked.
TEST_F(BackupCatalog, ReadingEndsOnceEveryAskedTableAndAllItsColumnsAreIn)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> tables;
        bool boEarly;
    };
    // S.T9 does not exist. Asking for it keeps the "all found" flag from being set, so the reading
    // goes on to the end of the image; the load still succeeds and delivers S.T1.
    for (const Case& c : {Case{{{"T1", "S"}}, true}, Case{{{"T1", "S"}, {"T9", "S"}}, false}}) {
        MsgsCapture msgs;
        BackupTask task(true);
        task.from({backupDatabase().dir("multi")}).integer(TOKEN_SESSIONS, 2).text(TOKEN_STAGEDIR, strStage);
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        ostack* pstack = pairs(c.tables);
        ochaine* pchaine = sysibmLoadCatalogFromBackup(pbk, pstack, &ulRc);
        EXPECT_EQ(ulRc, 0u) << msgs.text();
        EXPECT_EQ(tables(pchaine), (std::map<std::string, std::vector<Col>>{{"S.T1", kT1}}));
        EXPECT_EQ((pbk->ulFlags & VRKBK_F_CATALOG_TABLES_FOUND) != 0, c.boEarly);
        // Three columns are those of S.T1: K, V and C. The missing S.T9 adds nothing to the
        // expected count, so both counters are 3 in both cases.
        EXPECT_EQ(pbk->iCatalogColumnsExpected, 3);
        EXPECT_EQ(pbk->iCatalogColumnsLoaded, 3);
        ochaineDestroy(pchaine);
        destroyPairs(pstack);
        // The handle goes last, after its flag and counters have been read.
        vrkbkDestroyExtended(pbk);
    }
}

// A plain TEST without the fixture, since the comparison works on bytes in memory and needs no
// image.
TEST(BackupCatalogPairs, NameMatchesExactlyAndCreatorWithTrailingBlanksOnly)
{
    struct Case
    {
        const char* pzcName;
        std::string strCreator;
        bool boMatch;
    };
    // DB2INST1 has 8 bytes. With 36 blanks the creator is 44 bytes long and still matches; with 37
    // it is 45 and does not. The name has no such allowance: a single trailing blank, another case
    // or an extra character makes it a different table.
    const Case cases[] = {
        {"EMPLOYEE", "DB2INST1", true},
        {"EMPLOYEE", "DB2INST1" + std::string(36, ' '), true},
        {"EMPLOYEE", "DB2INST1" + std::string(37, ' '), false},
        {"EMPLOYEE", "DB2INST1X", false},
        {"EMPLOYEE", "DB2INST", false},
        {"EMPLOYEE2", "DB2INST1", false},
        {"employee", "DB2INST1", false},
        {"EMPLOYEE ", "DB2INST1", false},
    };
    ochar* pcharName = backupText("EMPLOYEE");
    ochar* pcharCreator = backupText("DB2INST1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcName) + "|" + c.strCreator + "|");
        // The catalog's side goes in as bytes with an explicit length, so trailing blanks are part
        // of what the function has to judge.
        EXPECT_EQ(_sysibmPairMatches(pcharName, pcharCreator, reinterpret_cast<const uint8_t*>(c.pzcName),
                                     std::strlen(c.pzcName), reinterpret_cast<const uint8_t*>(c.strCreator.data()),
                                     c.strCreator.size()),
                  c.boMatch);
    }
    ocharDestroy(pcharName);
    ocharDestroy(pcharCreator);
}

// Damage inside the catalog's own objects.
inline const char* const kDamagedCatalogDescription = R"JSON({
  "instance": "db2inst1", "database": "BKDB", "codepage": 1208,
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s0"]}],
  "tables": [
    {"schema": "S", "name": "T1", "tablespace": "USERSPACE1",
     "columns": [{"name": "K", "type": "INTEGER", "not_null": true}], "generate": {"count": 20, "seed": 1}}],
  "backup": [
    {"timestamp": "20240201000000", "dir": "cols", "piece_pages": 1,
     "faults": [{"fault": "truncated_object", "type": 0, "tablespace": 0, "token": 5, "keep": 100}]},
    {"timestamp": "20240202000000", "dir": "eye", "piece_pages": 1,
     "faults": [{"fault": "bad_eyecatcher", "type": 0, "tablespace": 0, "token": 4}]}]
})JSON";

// Columns of two tables, out of COLNO order, merged while memory runs out at
// each allocation in turn: a table never silently lacks a column nor keeps
// them unsorted, which would decode its rows into the wrong columns.
TEST(BackupCatalogMerge, EveryColumnReachesItsTableInOrderOrTheMergeFails)
{
    struct Column
    {
        const char* pzcTable;
        int16_t sColNo;
        const char* pzcName;
    };
    // T1's columns arrive as 2, 0, 1, so neither appending nor prepending them in turn gives the
    // right order: the merge has to sort. The T2 columns in between check that a column goes to
    // its own table and not to the last one used.
    const Column columns[] = {{"T1", 2, "C"}, {"T1", 0, "K"}, {"T2", 1, "L"}, {"T1", 1, "V"}, {"T2", 0, "K"}};
    // One merge from scratch: builds both chains, merges them and turns the outcome into text. The
    // merge changes the chains, so every run needs records of its own.
    auto run = [&] {
        // While the pause lives, building the records cannot be hit by a failing allocation. It
        // sits in an optional so that it can end in the middle of the function.
        std::optional<FailallocPause> pause(std::in_place);
        ochaine* pchaineTables = osysibmCreateChaine(OSYSIBM_OBID_SYSTABLES);
        ochaine* pchaineColumns = osysibmCreateChaine(OSYSIBM_OBID_SYSCOLUMNS);
        for (const char* pzcTable : {"T1", "T2"}) {
            auto* ptable = static_cast<SYSTABLES*>(osysibmCreate(OSYSIBM_OBID_SYSTABLES, nullptr));
            EXPECT_EQ(osysibmInit(ptable), 0);
            ptable->NAME = backupText(pzcTable);
            ptable->CREATOR = backupText("TEST");
            ochaineAppend(pchaineTables, ptable);
        }
        for (const Column& c : columns) {
            auto* pcol = static_cast<SYSCOLUMNS*>(osysibmCreate(OSYSIBM_OBID_SYSCOLUMNS, nullptr));
            EXPECT_EQ(osysibmInit(pcol), 0);
            // TBNAME and TBCREATOR tie a column to the table with the same NAME and CREATOR. The
            // creator is TEST throughout, so the table name decides here.
            pcol->NAME = backupText(c.pzcName);
            pcol->TBNAME = backupText(c.pzcTable);
            pcol->TBCREATOR = backupText("TEST");
            pcol->COLNO = c.sColNo;
            ochaineAppend(pchaineColumns, pcol);
        }
        // From here on allocations can fail again: the merge runs exposed, the preparation above
        // did not.
        pause.reset();
        MsgsCapture msgs;
        FailallocRun r;
        r.ulRc = _sysibmMergeTableColumn(pchaineTables, pchaineColumns);
        // Disarmed before the messages are read and the result text is built, so the test's own
        // allocations no longer fail.
        failallocDisarm();
        r.strMessages = failallocMessages(msgs.text());
        // Only a successful merge promises complete and sorted columns. After a failure the tables
        // may be half filled, so their content is not reported.
        if (r.ulRc == 0)
            for (const auto& [strTable, vcol] : tables(pchaineTables)) {
                r.strResult += strTable + ":";
                for (const Col& c : vcol)
                    r.strResult += " " + c.strName + "/" + std::to_string(c.sColNo);
                r.strResult += "\n";
            }
        // A record goes without its child chains.
        for (void* p = pchaineTables->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext)
            if (ochaine* pchaine = static_cast<SYSTABLES*>(p)->COLUMNS_CHILD)
                ochaineDestroy(pchaine);
        ochaineDestroy(pchaineTables);
        ochaineDestroy(pchaineColumns);
        return r;
    };
    EXPECT_GT(failallocSweep(run, 100), 0);
    // One more run with no failure armed fixes the full result: T1's columns went in as 2, 0, 1
    // and must come out as 0, 1, 2.
    FailallocRun r = run();
    EXPECT_EQ(r.strResult, "TEST.T1: K/0 V/1 C/2\nTEST.T2: K/0 L/1\n");
}

TEST_F(BackupCatalog, DamageInTheCatalogsObjectsFailsTheLoadWithAMessage)
{
    static BuiltDatabase db("damagedcat", kDamagedCatalogDescription);
    ASSERT_EQ(db.strFail, "");
    // "cols" cuts a catalog object short and "eye" spoils an eyecatcher. Both must end in the same
    // code and a VRKU347E message, not in a smaller catalog that looks complete.
    for (const char* pzcDir : {"cols", "eye"}) {
        SCOPED_TRACE(pzcDir);
        Loaded l = load(pzcDir, 1, {{"T1", "S"}}, {}, false, db);
        EXPECT_EQ(l.ulRc, VRKBK_RC_DAMAGED) << l.strMessages;
        EXPECT_EQ(l.tables.size(), 0u);
        EXPECT_NE(l.strMessages.find("VRKU347E"), std::string::npos) << l.strMessages;
    }
}

// Distinct types over a decimal, a text and a timestamp; "notypes" is an image
// whose catalog has no SYSDATATYPES.
const char* const kDistinctDescription = R"JSON({
  "instance": "db2inst1", "database": "BKDB", "codepage": 1208,
  "types": [{"schema": "S", "name": "MONEY", "source": "DECIMAL(9,2)", "id": 1001},
            {"schema": "S", "name": "LABEL", "source": "VARCHAR(20)", "id": 1002},
            {"schema": "S", "name": "STAMP", "source": "TIMESTAMP", "id": 1003}],
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [{"schema": "S", "name": "ACCOUNT", "tablespace": "USERSPACE1",
              "columns": [{"name": "ID", "type": "INTEGER", "not_null": true},
                          {"name": "AMOUNT", "type": "MONEY", "not_null": true, "default": "1.25"},
                          {"name": "OWNER", "type": "S.LABEL"},
                          {"name": "OPENED", "type": "STAMP"}],
              "rows": [[1, "10.50", "a", "2005-11-28-13.45.30.000000"]]},
             {"schema": "S", "name": "PLAIN", "tablespace": "USERSPACE1",
              "columns": [{"name": "K", "type": "INTEGER"}], "rows": [[1]]}],
  "backup": [{"timestamp": "20240101000000", "dir": "plain", "sequences": 2},
             {"timestamp": "20240102000000", "dir": "notypes", "datatypes": false}]
})JSON";

TEST_F(BackupCatalog, DistinctColumnsTakeTheirSourceTypesFromTheImagesSysdatatypes)
{
    static BuiltDatabase db("distinct", kDistinctDescription);
    ASSERT_EQ(db.strFail, "");
    // What one column of S.ACCOUNT must look like. An iSourceId of 0 marks a built-in type; for
    // such a column the length and the scale are not compared.
    struct Expected
    {
        const char* pzcColumn;
        int32_t iTypeId;
        int32_t iSourceId;
        int32_t iLength;
        int16_t sScale;
    };
    // Rows stand in column order, because the check walks this array and the column chain side by
    // side. For AMOUNT, DECIMAL(9,2) gives length 9 and scale 2; a TIMESTAMP has length 10, its
    // size in bytes.
    const Expected expected[] = {{"ID", OSYSIBM_INTEGER, 0, 0, 0},
                                 {"AMOUNT", 1001, OSYSIBM_DECIMAL, 9, 2},
                                 {"OWNER", 1002, OSYSIBM_VARCHAR, 20, 0},
                                 {"OPENED", 1003, OSYSIBM_TIMESTAMP, 10, 0}};
    struct Case
    {
        const char* pzcName;
        std::vector<std::pair<std::string, std::string>> tables, tablespaces;
        bool boWhole;
    };
    const Case cases[] = {{"by name", {{"ACCOUNT", "S"}}, {}, false},
                          {"by tablespace", {}, {{"BKDB", "USERSPACE1"}}, false},
                          {"whole database", {}, {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        // The dictionary of types is shared by the whole process. Dropping it before each case
        // makes the load fill it anew; otherwise the types of the previous case could hide a load
        // that reads none.
        osysibmDestroyDictDatatypes();
        MsgsCapture msgs;
        BackupTask task(true);
        task.from({db.dir("plain")}).integer(TOKEN_SESSIONS, 2).text(TOKEN_STAGEDIR, strStage);
        ostack* pstackTables = pairs(c.tables);
        ostack* pstackTbs = pairs(c.tablespaces);
        uint32_t ulRc = 1;
        ochaine* pchaine =
            sysibmLoadBackupCatalog(task.ptaskParmlib, task.ptask, pstackTables, pstackTbs, c.boWhole, &ulRc);
        EXPECT_EQ(ulRc, 0u) << msgs.text();
        EXPECT_EQ(msgs.text(), "");
        SYSTABLES* paccount = nullptr;
        // The selections by tablespace and by whole database also bring S.PLAIN, so ACCOUNT is
        // searched for instead of taken from the top of the chain.
        for (void* p = pchaine != nullptr ? pchaine->pitemTop : nullptr; p != nullptr;
             p = static_cast<osysibmHeader*>(p)->ItemNext)
            if (text(static_cast<SYSTABLES*>(p)->NAME) == "ACCOUNT")
                paccount = static_cast<SYSTABLES*>(p);
        ASSERT_NE(paccount, nullptr);
        ASSERT_NE(paccount->COLUMNS_CHILD, nullptr);
        // Exactly four columns, or pe would run past the end of the expected array in the loop
        // below.
        ASSERT_EQ(paccount->COLUMNS_CHILD->iItemCount, 4);
        const Expected* pe = expected;
        for (void* pc = paccount->COLUMNS_CHILD->pitemTop; pc != nullptr;
             pc = static_cast<osysibmHeader*>(pc)->ItemNext, pe++) {
            auto* pcol = static_cast<SYSCOLUMNS*>(pc);
            SCOPED_TRACE(pe->pzcColumn);
            EXPECT_EQ(text(pcol->NAME), pe->pzcColumn);
            // A built-in column has no entry of its own in SYSDATATYPES to look up. The continue
            // still moves pe on, as its step is in the loop header.
            if (pe->iSourceId == 0) {
                EXPECT_EQ(pcol->TYPEID, pe->iTypeId);
                continue;
            }
            // A distinct column carries three numbers: TYPEID says that it is distinct, DATATYPEID
            // which type it is, such as 1001 for MONEY, and SOURCETYPEID the built-in type beneath
            // it, here DECIMAL.
            EXPECT_EQ(pcol->TYPEID, OSYSIBM_DISTINCT);
            EXPECT_EQ(pcol->DATATYPEID, pe->iTypeId);
            EXPECT_EQ(pcol->SOURCETYPEID, pe->iSourceId);
            // The record that the column descriptors read.
            ASSERT_EQ(osysibmInitDictDatatypes(), 4);
            // The lookup goes by the type's own number, 1001 to 1003, and not by the number of its
            // source type.
            Sysdatatypes* ptype = osysibmGetSysDatatypes(pe->iTypeId);
            ASSERT_NE(ptype, nullptr);
            EXPECT_EQ(ptype->SOURCETYPEID, pe->iSourceId);
            EXPECT_EQ(ptype->LENGTH, pe->iLength);
            EXPECT_EQ(ptype->SCALE, pe->sScale);
        }
        // The NOT NULL column's default is read as a DECIMAL(9,2): 000000125C.
        auto* pamount =
            static_cast<SYSCOLUMNS*>(static_cast<osysibmHeader*>(paccount->COLUMNS_CHILD->pitemTop)->ItemNext);
        ASSERT_NE(pamount->DEFAULTVALUE, nullptr);
        // Nine digits and the sign fill five bytes. The expected string needs its explicit length,
        // because its leading zero byte would otherwise end it at once.
        EXPECT_EQ(std::string(ocharGetBuffer(pamount->DEFAULTVALUE), size_t(pamount->DEFAULTVALUE->iSizeUsed)),
                  std::string("\x00\x00\x00\x12\x5C", 5));
        if (pchaine != nullptr)
            ochaineDestroy(pchaine);
        destroyPairs(pstackTables);
        destroyPairs(pstackTbs);
    }
    // Leaves no types behind for tests that run later in the same process.
    osysibmDestroyDictDatatypes();
}

TEST_F(BackupCatalog, DistinctColumnWithoutItsTypeIsNamedAndFailsATableAskedByName)
{
    static BuiltDatabase db("distinct", kDistinctDescription);
    ASSERT_EQ(db.strFail, "");
    // One message for each of the three distinct columns, in column order. ID is an INTEGER and is
    // not mentioned.
    const std::string strMessages = "VRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN AMOUNT OF TABLE S.ACCOUNT IS NOT "
                                    "SUPPORTED.\nVRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN OWNER OF TABLE "
                                    "S.ACCOUNT IS NOT SUPPORTED.\nVRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN "
                                    "OPENED OF TABLE S.ACCOUNT IS NOT SUPPORTED.\n";
    // Asked by name, the table cannot be unloaded: the load fails.
    Loaded l = load("notypes", 1, {{"ACCOUNT", "S"}, {"PLAIN", "S"}}, {}, false, db);
    EXPECT_EQ(l.ulRc, VRKBKCAT_RC_UNSUPPORTED);
    EXPECT_EQ(l.strMessages, strMessages);
    // S.PLAIN has no distinct column, yet it is not delivered either: one unsupported table asked
    // by name fails the whole load.
    EXPECT_EQ(l.tables.size(), 0u);
    // A tablespace's tables load on; the table lacks the columns, which keeps
    // it from being unloaded.
    l = load("notypes", 1, {}, {{"BKDB", "USERSPACE1"}}, false, db);
    EXPECT_EQ(l.ulRc, 0u) << l.strMessages;
    // The messages are the same as in the load by name; only the code and the delivered tables
    // differ.
    EXPECT_EQ(l.strMessages, strMessages);
    // ACCOUNT keeps ID alone, with its three distinct columns dropped, while PLAIN arrives
    // complete.
    EXPECT_EQ(l.tables, (std::map<std::string, std::vector<Col>>{{"S.ACCOUNT", {{"ID", 0, OSYSIBM_INTEGER, 'N', 0}}},
                                                                 {"S.PLAIN", {{"K", 0, OSYSIBM_INTEGER, 'Y', 0}}}}));
    osysibmDestroyDictDatatypes();
}

} // namespace
