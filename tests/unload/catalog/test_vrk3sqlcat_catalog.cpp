// Catalog records of a live database: the samples of the test-database
// builder served by the stand-in client, loaded through the real queries,
// and the failures of each step through the client's fault lists.
#include "vrk3sqlcat.h"
#include "builder_db.h"
#include "files.h"
#include "vrk3sysibm.h"

#include "vrk3db2util.h"
#include "db2util_fixture.h"
#include "debug_capture.h"
#include "failalloc.h"
#include "msgs_capture.h"
#include "print_capture.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "osysibm.h"
#include "vrk3db2util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A null pointer becomes "(none)", so a missing string never compares equal to an empty one. The
// length comes from iSizeUsed rather than from a terminating zero, which keeps the zero bytes of
// binary defaults and packed descriptors in the result.
std::string str(const ochar* pchar)
{
    if (pchar == nullptr)
        return "(none)";
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

// The size is passed along with the data, so the text needs no terminator. The string is marked as
// code page 1208 (UTF-8), and the caller has to release it with ocharDestroy.
ochar* mk(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 1208);
}

// R must start with an osysibmHeader, because the walk casts each record to it to reach ItemNext;
// the compiler cannot check this. The vector holds pointers into the chain, not copies, so it is
// of no use once the chain is destroyed. A null chain gives an empty vector, and callers rely on
// that instead of testing for null.
template <typename R>
std::vector<R*> items(ochaine* pchaine)
{
    // The records come out in chain order, from pitemTop on. Tests that compare by index depend on
    // this order.
    std::vector<R*> v;
    if (pchaine == nullptr)
        return v;
    for (void* p = pchaine->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext)
        v.push_back(static_cast<R*>(p));
    return v;
}

// The loaders leave the records without a kind so that nothing releases
// them; the tests give each its kind and release the whole catalog.
void markTable(SYSTABLES* ptable)
{
    ptable->header.Obid = OSYSIBM_OBID_SYSTABLES;
    ptable->header.Flag = 5;
    // A table whose column chain is missing is fine here, since items returns nothing for a null
    // chain.
    for (SYSCOLUMNS* pcol : items<SYSCOLUMNS>(ptable->COLUMNS_CHILD)) {
        pcol->header.Obid = OSYSIBM_OBID_SYSCOLUMNS;
        pcol->header.Flag = 1;
    }
}

// Marks every record from the tablespaces down to the columns before the single destroy call,
// because the records cannot be reached afterwards. A null chain marks nothing and is handed on as
// it is, which the failure tests and an unused Catalog both do.
void freeCatalog(ochaine* pchaine)
{
    for (SYSTABLESPACE* ptbs : items<SYSTABLESPACE>(pchaine)) {
        ptbs->header.Obid = OSYSIBM_OBID_SYSTABLESPACE;
        ptbs->header.Flag = 2;
        for (SYSTABLES* ptable : items<SYSTABLES>(ptbs->TABLES_CHILD))
            markTable(ptable);
    }
    ochaineDestroy(pchaine);
}

// For a table loaded on its own by sqlcatGetTable, which belongs to no chain. A table inside a
// loaded catalog must not be released here, as its tablespace's chain would still point to it;
// freeCatalog takes care of those.
void freeTable(SYSTABLES* ptable)
{
    if (ptable == nullptr)
        return;
    markTable(ptable);
    osysibmDestroy(ptable);
}

// Releases the catalog when the scope ends. A failed ASSERT returns from the test body at once, so
// a release written at the end of the test would be skipped. The struct owns the chain, so it must
// not be copied: both copies would release the same records.
struct Catalog
{
    ochaine* pchaine = nullptr;
    ~Catalog() { freeCatalog(pchaine); }
};

// A database of the builder whose catalog is then edited to hold what the
// builder never writes: a DISTINCT column, NULL counts, statistics past 32
// bits and packed descriptors of 4,096 and 4,097 bytes.
const char* const kEdgeDescription = R"JSON({
  "instance": "db2inst1", "database": "EDGES", "codepage": 1208,
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [
    {"schema": "S", "name": "T1", "tablespace": "USERSPACE1",
     "columns": [{"name": "A", "type": "INTEGER"}, {"name": "B", "type": "INTEGER"},
                 {"name": "C", "type": "INTEGER"}], "rows": [[1, 2, 3]]},
    {"schema": "S", "name": "T2", "tablespace": "USERSPACE1",
     "columns": [{"name": "X", "type": "INTEGER"}], "rows": [[1]]}]
})JSON";

// Run with the path of the database file as its first argument. The counts are chosen to pass 32
// bits by a little: 4294967301 is 2^32 + 5 and 4294967298 is 2^32 + 2. The descriptor of T2
// repeats every 251 bytes, which does not divide 4096, so byte 4096 is 80 while byte 0 is 0, and
// swapped or repeated pieces show up. Without the commit the updates would be lost when the script
// ends.
const char* const kEdgeEdits = R"PY(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
con.execute("""UPDATE "SYSIBM.SYSCOLUMNS" SET COLTYPE = 'DISTINCT' WHERE TBNAME = 'T1' AND NAME = 'B'""")
con.execute("""UPDATE "SYSIBM.SYSTABLES" SET PACKED_DESC = ? WHERE NAME = 'T1'""", (bytes(4096),))
con.execute("""UPDATE "SYSIBM.SYSTABLES" SET PARENTS = NULL, KEYOBID = NULL, PMAP_ID = NULL, REMARKS = 'r',
               PACKED_DESC = ? WHERE NAME = 'T2'""", (bytes(i % 251 for i in range(4097)),))
con.execute("""UPDATE "SYSIBM.SYSCOLUMNS" SET COLCARD = 4294967301, NUMNULLS = 4294967298, KEYSEQ = NULL,
               HIGH2KEY = '9' WHERE TBNAME = 'T2'""")
con.commit()
)PY";

// Fixture shared by the tests of the file. The databases are built once for the suite and kept as
// directories in gmapOut; a test then either calls connect and uses the global handle ghdbc, or
// calls load, which only points the environment at a sample and leaves connecting to the function
// under test. TearDown resets the fault list, the global handles and the environment, so the tests
// do not depend on their order.
class SqlcatCatalog : public testing::Test
{
protected:
    static inline std::map<std::string, std::string> gmapOut; // the builder's directory of each sample
    // Text of the first build that failed, or empty when all of them succeeded.
    static inline std::string gstrFail;

    // The samples and the edited database, built once per build tree.
    static void SetUpTestSuite()
    {
        for (const char* pzcSample : {"small", "alltypes", "variants"}) {
            BuilderDatabase db = builderDatabase(
                std::string("sqlcat-") + pzcSample,
                readFile(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/" + pzcSample + ".json"));
            gmapOut[pzcSample] = db.strOut;
            // Only the first failure is kept, since a later one must not overwrite it. The
            // remaining samples are still built.
            if (gstrFail.empty())
                gstrFail = db.strFail;
        }
        // Unlike the samples, this database takes its description from the string above and gets
        // the edit script as a third argument.
        BuilderDatabase db = builderDatabase("sqlcat-edges", kEdgeDescription, kEdgeEdits);
        gmapOut["edges"] = db.strOut;
        if (gstrFail.empty())
            gstrFail = db.strFail;
    }

    // A fatal failure in SetUp keeps googletest from running the test body, so after a failed
    // build each test reports the builder's message instead of obscure load errors.
    void SetUp() override { ASSERT_EQ(gstrFail, ""); }

    void TearDown() override
    {
        // The faults go first, so that no planned failure can hit the disconnect below or the next
        // test.
        db2TestFaults(nullptr);
        db2utilDisconnect(&ghenv, &ghdbc);
        unsetenv("DB2INSTANCE");
        unsetenv("ZALDB2_INSTHOME");
    }

    // Points the client at a sample's instance and connects the process.
    void connect(const char* pzcSample, const char* pzcDatabase)
    {
        setenv("DB2INSTANCE", "db2inst1", 1);
        // The name must be one of the keys filled in SetUpTestSuite: operator[] would silently add
        // an empty directory for any other.
        setenv("ZALDB2_INSTHOME", (gmapOut[pzcSample] + "/home/db2inst1").c_str(), 1);
        // Drops a connection that may still be open in the global handles, so that they are free
        // for the new one.
        db2utilDisconnect(&ghenv, &ghdbc);
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with whatever ghdbc then holds.
        ASSERT_EQ(db2utilConnect(pzcDatabase, nullptr, nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc), 0u);
    }

    // Loads through sysibmGetTablespace with the database's name, so no connect call is needed
    // before it. A null pzcTbs asks for all user tablespaces, a name for that one alone. The chain
    // returned belongs to the caller, who releases it with freeCatalog or a Catalog, and the code
    // of the load is stored through prc.
    ochaine* load(const char* pzcSample, const char* pzcDatabase, const char* pzcTbs, uint32_t* prc)
    {
        ochar* pcharDb;
        ochar* pcharTbs;
        {
            // The inner braces end the pause before the load starts. Allocations for the names and
            // the environment are thus spared, while those of the load itself can be made to fail.
            FailallocPause pause; // the set-up is not under test
            setenv("DB2INSTANCE", "db2inst1", 1);
            setenv("ZALDB2_INSTHOME", (gmapOut[pzcSample] + "/home/db2inst1").c_str(), 1);
            pcharDb = mk(pzcDatabase);
            pcharTbs = pzcTbs == nullptr ? nullptr : mk(pzcTbs);
        }
        ochaine* pchaine = sysibmGetTablespace(pcharDb, pcharTbs, nullptr, nullptr, nullptr, prc);
        ocharDestroy(pcharDb);
        ocharDestroy(pcharTbs);
        return pchaine;
    }
};

// Compares the name alone and returns the first match in any tablespace, whatever its creator. The
// table stays the property of the chain; null means that no tablespace holds it.
SYSTABLES* findTable(ochaine* pchaine, const std::string& strName)
{
    for (SYSTABLESPACE* ptbs : items<SYSTABLESPACE>(pchaine))
        for (SYSTABLES* ptable : items<SYSTABLES>(ptbs->TABLES_CHILD))
            if (str(ptable->NAME) == strName)
                return ptable;
    return nullptr;
}

} // namespace

TEST_F(SqlcatCatalog, LoadsEveryUserTablespaceWithItsTables)
{
    // Starts at a nonzero value, so that a 0 afterwards proves the loader stored its code.
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("alltypes", "ALLTYPES", nullptr, &ulRc);
    ASSERT_EQ(ulRc, 0u);
    ASSERT_NE(cat.pchaine, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cat.pchaine->pData), 0x11u);

    struct Case
    {
        const char* pzcName;
        char cType;
        char cData;
        int32_t iPageSize;
        int32_t iExtent;
        std::vector<std::string> tables;
    };
    // The rows stand in the order in which the loader chains the tablespaces, and each list of
    // tables in the order of its chain, because both are compared position by position. An extent
    // of -1 means that the value is not checked.
    const Case cases[] = {
        {"USERSPACE1", 'S', 'A', 4096, 2, {"ALLTYPES", "FORMS", "ADDED"}},
        {"DMS8K", 'D', 'A', 8192, 4, {"DMSWIDE"}},
        {"DMSDATA", 'D', 'A', 4096, 2, {"DMSMAP", "DMSLONGS"}},
        {"DMSLONG", 'D', 'L', 32768, 2, {}},
        {"SMS16K", 'S', 'A', 16384, -1, {"EMPTY", "SMS16"}},
    };
    std::vector<SYSTABLESPACE*> tbs = items<SYSTABLESPACE>(cat.pchaine);
    ASSERT_EQ(tbs.size(), std::size(cases)); // SYSCATSPACE and TEMPSPACE1 are left out
    for (size_t i = 0; i < tbs.size(); i++) {
        const Case& c = cases[i];
        SYSTABLESPACE* p = tbs[i];
        EXPECT_EQ(str(p->NAME), c.pzcName);
        EXPECT_EQ(str(p->DBNAME), "ALLTYPES") << c.pzcName;
        EXPECT_EQ(p->TBSPACETYPE, c.cType) << c.pzcName;
        EXPECT_EQ(p->DATATYPE, c.cData) << c.pzcName;
        EXPECT_EQ(p->PAGESIZE, c.iPageSize) << c.pzcName;
        if (c.iExtent > 0) {
            EXPECT_EQ(p->EXTENTSIZE, c.iExtent) << c.pzcName;
        }
        EXPECT_EQ(p->REMARKS, nullptr) << c.pzcName;
        EXPECT_EQ(str(p->NGNAME), "IBMDEFAULTGROUP") << c.pzcName;
        // DMSLONG is the case in point: it has no tables of its own, yet its chain must exist with
        // no records in it.
        ASSERT_NE(p->TABLES_CHILD, nullptr) << c.pzcName; // empty, never missing
        std::vector<std::string> names;
        for (SYSTABLES* t : items<SYSTABLES>(p->TABLES_CHILD)) {
            names.push_back(str(t->NAME));
            EXPECT_EQ(t->header.pOwner, p);
            EXPECT_EQ(str(t->CREATOR), "TEST");
            EXPECT_EQ(t->TYPE, 'T');
            // The table refers to its tablespace by number as well as by name, and both have to
            // lead to the record it hangs under.
            EXPECT_EQ(t->TID, p->OBID);
            EXPECT_EQ(str(t->TSNAME), c.pzcName);
            EXPECT_NE(t->PACKED_DESC, nullptr);
            ASSERT_NE(t->COLUMNS_CHILD, nullptr);
            // COLCOUNT is a field of the table record while iItemCount counts the columns really
            // chained, so the two agree only when no column was lost or loaded twice.
            EXPECT_EQ(t->COLUMNS_CHILD->iItemCount, t->COLCOUNT) << str(t->NAME);
            for (SYSCOLUMNS* col : items<SYSCOLUMNS>(t->COLUMNS_CHILD))
                EXPECT_EQ(col->header.pOwner, t);
        }
        EXPECT_EQ(names, c.tables) << c.pzcName;
    }
    // A table with a separate tablespace for long data is chained under the one for its regular
    // data, here DMSDATA, and only names the other in LONG_TBSPACE. DMSMAP, in the same
    // tablespace, has none.
    SYSTABLES* plongs = findTable(cat.pchaine, "DMSLONGS");
    ASSERT_NE(plongs, nullptr);
    EXPECT_EQ(str(plongs->LONG_TBSPACE), "DMSLONG");
    EXPECT_EQ(findTable(cat.pchaine, "DMSMAP")->LONG_TBSPACE, nullptr);
    EXPECT_EQ(plongs->BASE_NAME, nullptr);
    EXPECT_EQ(plongs->STATSTIME, nullptr);
    EXPECT_EQ(plongs->PMAP_ID, 1);
}

TEST_F(SqlcatCatalog, ColumnsCarryTypesLengthsNullsCodePagesAndDefaults)
{
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("alltypes", "ALLTYPES", "USERSPACE1", &ulRc);
    ASSERT_EQ(ulRc, 0u);
    ASSERT_EQ(items<SYSTABLESPACE>(cat.pchaine).size(), 1u);
    SYSTABLES* ptable = findTable(cat.pchaine, "ALLTYPES");
    ASSERT_NE(ptable, nullptr);

    struct Case
    {
        const char* pzcName;
        int32_t iType;
        int16_t sLength;
        int16_t sScale;
        char cNulls;
        int16_t sCodepage;
        int16_t sDbcs;
        const char* pzcColType;
    };
    // COLTYPE is eight characters wide, so short names are padded with blanks and long ones appear
    // in abbreviated form, such as "VARGRAPH". A code page of 0 goes with numbers, dates and bit
    // data. A length of 0 marks the LOB columns, whose LENGTH is not checked here; LENGTH2 holds
    // their size.
    const Case cases[] = {
        {"ID", OSYSIBM_INTEGER, 4, 0, 'N', 0, 0, "INTEGER "},
        {"C_SMALLINT", OSYSIBM_SMALLINT, 2, 0, 'Y', 0, 0, "SMALLINT"},
        {"C_BIGINT", OSYSIBM_BIGINT, 8, 0, 'Y', 0, 0, "BIGINT  "},
        {"C_DEC", OSYSIBM_DECIMAL, 11, 3, 'Y', 0, 0, "DECIMAL "},
        {"C_DEC_EVEN", OSYSIBM_DECIMAL, 10, 0, 'N', 0, 0, "DECIMAL "},
        {"C_REAL", OSYSIBM_FLOAT, 4, 0, 'Y', 0, 0, "REAL    "},
        {"C_DOUBLE", OSYSIBM_DOUBLE, 8, 0, 'Y', 0, 0, "DOUBLE  "},
        {"C_CHAR", OSYSIBM_CHAR, 8, 0, 'Y', 1208, 0, "CHAR    "},
        {"C_VARCHAR", OSYSIBM_VARCHAR, 40, 0, 'Y', 1208, 0, "VARCHAR "},
        {"C_CHAR_BIT", OSYSIBM_CHAR, 4, 0, 'Y', 0, 0, "CHAR    "},
        {"C_VARCHAR_BIT", OSYSIBM_VARCHAR, 16, 0, 'Y', 0, 0, "VARCHAR "},
        {"C_LONGVARCHAR", OSYSIBM_LONGVARCHAR, 32700, 0, 'Y', 1208, 0, "LONGVAR "},
        {"C_GRAPHIC", OSYSIBM_GRAPHIC, 3, 0, 'Y', 1200, 1200, "GRAPHIC "},
        {"C_VARGRAPHIC", OSYSIBM_VARGRAPHIC, 10, 0, 'Y', 1200, 1200, "VARGRAPH"},
        {"C_LONGVARGRAPHIC", OSYSIBM_LONGVARGRAPHIC, 16350, 0, 'Y', 1200, 1200, "LONGVARG"},
        {"C_DATE", OSYSIBM_DATE, 4, 0, 'Y', 0, 0, "DATE    "},
        {"C_TIME", OSYSIBM_TIME, 3, 0, 'Y', 0, 0, "TIME    "},
        {"C_TIMESTAMP", OSYSIBM_TIMESTAMP, 10, 0, 'Y', 0, 0, "TIMESTMP"},
        {"C_BLOB", OSYSIBM_BLOB, 0, 0, 'Y', 0, 0, "BLOB    "},
        {"C_CLOB", OSYSIBM_CLOB, 0, 0, 'Y', 1208, 0, "CLOB    "},
        {"C_DBCLOB", OSYSIBM_DBCLOB, 0, 0, 'Y', 1200, 1200, "DBCLOB  "},
        {"C_CP850", OSYSIBM_VARCHAR, 10, 0, 'Y', 850, 0, "VARCHAR "},
    };
    std::vector<SYSCOLUMNS*> cols = items<SYSCOLUMNS>(ptable->COLUMNS_CHILD);
    ASSERT_EQ(cols.size(), std::size(cases));
    for (size_t i = 0; i < cols.size(); i++) {
        const Case& c = cases[i];
        SYSCOLUMNS* p = cols[i];
        EXPECT_EQ(str(p->NAME), c.pzcName);
        // COLNO counts from 0, so it equals the position in the chain.
        EXPECT_EQ(p->COLNO, static_cast<int16_t>(i)) << c.pzcName;
        EXPECT_EQ(p->TYPEID, c.iType) << c.pzcName;
        EXPECT_EQ(str(p->COLTYPE), c.pzcColType) << c.pzcName;
        if (c.sLength != 0) {
            EXPECT_EQ(p->LENGTH, c.sLength) << c.pzcName;
        }
        EXPECT_EQ(p->SCALE, c.sScale) << c.pzcName;
        EXPECT_EQ(p->NULLS, c.cNulls) << c.pzcName;
        EXPECT_EQ(p->CODEPAGE, c.sCodepage) << c.pzcName;
        EXPECT_EQ(p->DBCSCODEPG, c.sDbcs) << c.pzcName;
        EXPECT_EQ(str(p->TBNAME), "ALLTYPES");
        EXPECT_EQ(str(p->TBCREATOR), "TEST");
        EXPECT_EQ(p->REMARKS, nullptr);
        EXPECT_EQ(p->KEYSEQ, -1) << c.pzcName; // NULL in the catalog
    }
    // Index 18 is C_BLOB and index 19 is C_CLOB in the table of cases above; a row inserted before
    // them shifts these numbers.
    EXPECT_EQ(cols[18]->LENGTH2, 1024 * 1024); // BLOB(1M)
    EXPECT_EQ(cols[19]->LENGTH2, 100 * 1024);

    // Defaults in the row form of their type; a nullable column without one
    // has none, a NOT NULL one its implicit default.
    EXPECT_EQ(str(cols[4]->DEFAULTVALUE), std::string("\x00\x00\x00\x00\x00\x0C", 6));
    // A CHAR default is padded to the column's length: three letters and five blanks for the eight
    // bytes of C_CHAR.
    EXPECT_EQ(str(cols[7]->DEFAULTVALUE), "abc     ");
    EXPECT_EQ(cols[7]->DEFAULTVALUE->usCCSID, 1208);
    EXPECT_EQ(cols[1]->DEFAULTVALUE, nullptr);
    // ID is NOT NULL and has an INTEGER's implicit default of zero, stored in four bytes.
    EXPECT_EQ(str(cols[0]->DEFAULTVALUE), std::string(4, '\0'));
    SYSCOLUMNS* pqty = items<SYSCOLUMNS>(findTable(cat.pchaine, "ADDED")->COLUMNS_CHILD)[2];
    EXPECT_EQ(str(pqty->NAME), "QTY");
    // The integer is stored with its highest byte first, so 7 ends in the last byte. The length
    // has to be given explicitly here, because a string built from the literal alone would stop at
    // the first zero byte and come out empty.
    EXPECT_EQ(str(pqty->DEFAULTVALUE), std::string("\x00\x00\x00\x07", 4));
}

TEST_F(SqlcatCatalog, OneTableByNameWithItsColumns)
{
    connect("small", "SAMPLE");
    ochar* pcharCreator = mk("DB2INST1");
    ochar* pcharName = mk("EMPLOYEE");
    uint32_t ulRc = 1;
    SYSTABLES* p = sqlcatGetTable(pcharCreator, pcharName, ghdbc, &ulRc);
    ASSERT_EQ(ulRc, 0u);
    ASSERT_NE(p, nullptr);
    // Loaded alone, the table hangs under no tablespace. The test therefore releases it with
    // freeTable and not through a chain.
    EXPECT_EQ(p->header.pOwner, nullptr);
    EXPECT_EQ(str(p->TSNAME), "USERSPACE1");
    EXPECT_EQ(p->COLCOUNT, 6);
    EXPECT_EQ(p->CARD, 5);
    ASSERT_NE(p->PACKED_DESC, nullptr);
    EXPECT_EQ(p->PACKED_DESC->usCCSID, 0xFFFF);
    EXPECT_GT(p->PACKED_DESC->iSizeUsed, 0);
    std::vector<std::string> names;
    for (SYSCOLUMNS* c : items<SYSCOLUMNS>(p->COLUMNS_CHILD))
        names.push_back(str(c->NAME));
    EXPECT_EQ(names, (std::vector<std::string>{"EMPNO", "LASTNAME", "FIRSTNME", "SALARY", "HIREDATE", "BONUS"}));
    SYSCOLUMNS* psalary = items<SYSCOLUMNS>(p->COLUMNS_CHILD)[3];
    EXPECT_EQ(psalary->LENGTH, 9);
    EXPECT_EQ(psalary->SCALE, 2);
    freeTable(p);

    struct Case
    {
        const char* pzcCreator;
        std::string strName;
    };
    // An unknown name, a known name under the wrong creator and a name that is too long must all
    // end in the same code.
    const Case cases[] = {
        {"DB2INST1", "NOSUCH"},
        {"NOBODY", "EMPLOYEE"},
        {"DB2INST1", std::string(200, 'X')}, // longer than any catalog name
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        ochar* pcharC = mk(c.pzcCreator);
        ochar* pcharN = mk(c.strName);
        ulRc = 0;
        EXPECT_EQ(sqlcatGetTable(pcharC, pcharN, ghdbc, &ulRc), nullptr) << c.strName;
        EXPECT_EQ(ulRc, SQLCAT_RC_TABLE_NOT_FOUND) << c.strName;
        // A table that is not found is reported by the code alone, without a message. A missing
        // tablespace, in contrast, prints VRKU019E.
        EXPECT_EQ(msgs.text(), "") << c.strName;
        ocharDestroy(pcharC);
        ocharDestroy(pcharN);
    }
    ocharDestroy(pcharCreator);
    ocharDestroy(pcharName);
}

TEST_F(SqlcatCatalog, NamedTablespaceAnyKindOrNotFound)
{
    uint32_t ulRc = 1;
    {
        // The inner scope releases this catalog before the next load starts.
        Catalog cat;
        cat.pchaine = load("small", "SAMPLE", "TEMPSPACE1", &ulRc);
        EXPECT_EQ(ulRc, 0u);
        std::vector<SYSTABLESPACE*> tbs = items<SYSTABLESPACE>(cat.pchaine);
        ASSERT_EQ(tbs.size(), 1u);
        // TEMPSPACE1 is left out when all user tablespaces are loaded, but asking for it by name
        // gives it, with an empty chain of tables.
        EXPECT_EQ(tbs[0]->DATATYPE, 'T');
        ASSERT_NE(tbs[0]->TABLES_CHILD, nullptr);
        EXPECT_EQ(tbs[0]->TABLES_CHILD->iItemCount, 0);
    }
    {
        MsgsCapture msgs;
        EXPECT_EQ(load("small", "SAMPLE", "NOSUCH", &ulRc), nullptr);
        EXPECT_EQ(ulRc, SQLCAT_RC_TBS_NOT_FOUND);
        EXPECT_EQ(msgs.text(), "VRKU019E TABLESPACE NOT FOUND IN THE CATALOG SAMPLE.NOSUCH\n");
    }
    {
        MsgsCapture msgs;
        // The name is longer than any tablespace name can be. It must come back as not found, and
        // the message must show all 300 characters uncut.
        std::string strLong(300, 'T');
        EXPECT_EQ(load("small", "SAMPLE", strLong.c_str(), &ulRc), nullptr);
        EXPECT_EQ(ulRc, SQLCAT_RC_TBS_NOT_FOUND);
        EXPECT_EQ(msgs.text(), "VRKU019E TABLESPACE NOT FOUND IN THE CATALOG SAMPLE." + strLong + "\n");
    }
}

TEST_F(SqlcatCatalog, PartitionsOfATablespace)
{
    connect("alltypes", "ALLTYPES");
    ochar* pcharTbs = mk("USERSPACE1");
    uint32_t ulRc = 0;
    obf* pbf = sqlcatGetTbsParts(pcharTbs, ghdbc, &ulRc);
    ASSERT_NE(pbf, nullptr);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(obfGetSize(pbf), 1u);
    // The result has a single entry, index 0, and it is set.
    EXPECT_EQ(obfGet(pbf, 0), 1);
    obfDestroy(pbf);
    ocharDestroy(pcharTbs);

    // The capture starts only now, so the text compared below comes from the failing call alone.
    MsgsCapture msgs;
    pcharTbs = mk("NOSUCH");
    EXPECT_EQ(sqlcatGetTbsParts(pcharTbs, ghdbc, &ulRc), nullptr);
    EXPECT_EQ(ulRc, SQLCAT_RC_PARTS_NOT_FOUND);
    // The message names the database although the call is given only the tablespace and the
    // connection.
    EXPECT_EQ(msgs.text(), "VRKU019E TABLESPACE NOT FOUND IN THE CATALOG ALLTYPES.NOSUCH\n");
    ocharDestroy(pcharTbs);
}

// Every failing step gives its own code and never a catalog that passes for
// a whole one.
TEST_F(SqlcatCatalog, FailingCallsGiveTheirCodeAndDiagnostics)
{
    struct Case
    {
        const char* pzcFaults;
        uint32_t ulRc;
        const char* pzcFirstMessage; // prefix of the messages, "" for none
        int iDiagnostics;            // VRKU306E lines
    };
    // Each fault names a client function, which of its calls fails and the error to give. A
    // negative number is an SQL code and comes with a diagnostic, which is printed as one VRKU306E
    // line; "rc:1" makes the call return a bare code with no diagnostic, hence the expected count
    // of 0. A failing fetch shares the code of a failing execute.
    const Case cases[] = {
        {"SQLAllocHandle.STMT@1=-954", SQLCAT_RC_ALLOC, "VRKU306E", 1},
        {"SQLPrepare@1=-104", SQLCAT_RC_PREPARE, "VRKU306E", 1},
        {"SQLExecute@1=-911", SQLCAT_RC_EXECUTE,
         "VRKU020E ERROR WHILE RETRIEVING TABLESPACE INFO FROM THE CATALOG SAMPLE\n", 1},
        {"SQLExecute@1=rc:1", SQLCAT_RC_EXECUTE,
         "VRKU020E ERROR WHILE RETRIEVING TABLESPACE INFO FROM THE CATALOG SAMPLE\n", 0},
        {"SQLFetch@1=-911", SQLCAT_RC_EXECUTE, "VRKU020E", 1},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        db2TestFaults(c.pzcFaults);
        uint32_t ulRc = 0;
        ochaine* pchaine = load("small", "SAMPLE", nullptr, &ulRc);
        // The list is cleared before the checks, so that the release and the next round run
        // without faults.
        db2TestFaults(nullptr);
        EXPECT_EQ(pchaine, nullptr) << c.pzcFaults;
        // Null is expected, but should a chain come back after all, it is released instead of
        // leaking into the leak report.
        freeCatalog(pchaine);
        EXPECT_EQ(ulRc, c.ulRc) << c.pzcFaults;
        std::string strMsgs = msgs.text();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(strMsgs.rfind(c.pzcFirstMessage, 0), 0u) << c.pzcFaults << ": " << strMsgs;
        EXPECT_EQ(db2TestCount(strMsgs, "VRKU306E DB2 ERROR: "), c.iDiagnostics) << c.pzcFaults << ": " << strMsgs;
    }
}

TEST_F(SqlcatCatalog, FailingTableOrColumnLoadKeepsItsCode)
{
    // Statements in order: tablespaces, tables of USERSPACE1, columns of
    // ALLTYPES, of FORMS, of ADDED, tables of DMS8K ...
    struct Case
    {
        const char* pzcFaults;
        uint32_t ulRc;
    };
    // The numbers follow the order of statements given above: the second execute reads the tables
    // of USERSPACE1, the third the columns of ALLTYPES. The last two faults hit the reading of the
    // packed descriptor, which has a code of its own.
    const Case cases[] = {
        {"SQLExecute@2=-911", SQLCAT_RC_EXECUTE}, // tables of the first tablespace
        {"SQLExecute@3=-911", SQLCAT_RC_EXECUTE}, // columns of its first table
        {"SQLGetLength@1=-911", SQLCAT_RC_PACKED_DESC},
        {"SQLGetSubString@1=-911", SQLCAT_RC_PACKED_DESC},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        db2TestFaults(c.pzcFaults);
        uint32_t ulRc = 0;
        Catalog cat;
        cat.pchaine = load("alltypes", "ALLTYPES", nullptr, &ulRc);
        db2TestFaults(nullptr);
        EXPECT_EQ(ulRc, c.ulRc) << c.pzcFaults;
        // From this step on a failure returns the part already loaded together with its code,
        // whereas a failure in reading the tablespaces returns null. A caller therefore has to
        // look at the code and must still release the chain.
        ASSERT_NE(cat.pchaine, nullptr) << c.pzcFaults;
        for (SYSTABLESPACE* ptbs : items<SYSTABLESPACE>(cat.pchaine))
            EXPECT_NE(ptbs->TABLES_CHILD, nullptr) << c.pzcFaults << " " << str(ptbs->NAME);
        // DMSWIDE lies in the second tablespace, so its absence shows that the load stopped at the
        // failure instead of carrying on with the next tablespace.
        EXPECT_EQ(findTable(cat.pchaine, "DMSWIDE"), nullptr) << c.pzcFaults;
    }

    connect("small", "SAMPLE");
    ochar* pcharCreator = mk("DB2INST1");
    ochar* pcharName = mk("EMPLOYEE");
    // For a single table there is no partial result: a failure in the descriptor or in the second
    // statement gives null, so there is nothing to release.
    for (const char* pzcFaults : {"SQLGetLength@1=-911", "SQLExecute@2=-911"}) {
        MsgsCapture msgs;
        db2TestFaults(pzcFaults);
        uint32_t ulRc = 0;
        EXPECT_EQ(sqlcatGetTable(pcharCreator, pcharName, ghdbc, &ulRc), nullptr) << pzcFaults;
        db2TestFaults(nullptr);
        EXPECT_NE(ulRc, 0u) << pzcFaults;
        EXPECT_EQ(db2TestCount(msgs.text(), "VRKU306E DB2 ERROR: "), 1) << pzcFaults;
    }
    ocharDestroy(pcharCreator);
    ocharDestroy(pcharName);
}

TEST_F(SqlcatCatalog, CatalogEdgesOfNullsWideCountsDistinctAndLongDescriptors)
{
    MsgsCapture msgs;
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("edges", "EDGES", nullptr, &ulRc);
    ASSERT_EQ(ulRc, 0u); // the other tables load; the control step refuses this one
    EXPECT_EQ(msgs.text(), "VRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN B OF TABLE S.T1 IS NOT SUPPORTED.\n");

    SYSTABLES* pt1 = findTable(cat.pchaine, "T1");
    ASSERT_NE(pt1, nullptr);
    std::vector<SYSCOLUMNS*> cols1 = items<SYSCOLUMNS>(pt1->COLUMNS_CHILD);
    // T1 has the columns A, B and C. C is an ordinary INTEGER but stands behind the refused
    // column, so it is missing as well.
    ASSERT_EQ(cols1.size(), 1u); // the chain ends before the DISTINCT column
    EXPECT_EQ(str(cols1[0]->NAME), "A");
    ASSERT_NE(pt1->PACKED_DESC, nullptr);
    // This descriptor is the longest that still fits in one piece; the one of T2 is a single byte
    // longer and needs a second.
    EXPECT_EQ(str(pt1->PACKED_DESC), std::string(4096, '\0'));

    SYSTABLES* pt2 = findTable(cat.pchaine, "T2");
    ASSERT_NE(pt2, nullptr);
    // NULL in the catalog turns into -1 in the record. CHILDREN was not edited and stays 0, so a
    // real zero can be told from NULL.
    EXPECT_EQ(pt2->PARENTS, -1);
    EXPECT_EQ(pt2->KEYOBID, -1);
    EXPECT_EQ(pt2->PMAP_ID, -1);
    EXPECT_EQ(pt2->CHILDREN, 0);
    EXPECT_EQ(str(pt2->REMARKS), "r");
    ASSERT_NE(pt2->PACKED_DESC, nullptr);
    std::string strDesc = str(pt2->PACKED_DESC);
    ASSERT_EQ(strDesc.size(), 4097u); // two pieces, in order
    // Stops at the first wrong byte, where a plain EXPECT could report thousands of them.
    for (size_t i = 0; i < strDesc.size(); i++)
        ASSERT_EQ(static_cast<unsigned char>(strDesc[i]), i % 251) << i;
    SYSCOLUMNS* px = items<SYSCOLUMNS>(pt2->COLUMNS_CHILD)[0];
    // Only the low 32 bits of the wide statistics arrive: 4294967301 - 4294967296 = 5, and in the
    // same way 2 for NUMNULLS below.
    EXPECT_EQ(px->COLCARD, 5);
    EXPECT_EQ(px->NUMNULLS, 2);
    EXPECT_EQ(px->KEYSEQ, -1);
    EXPECT_EQ(str(px->HIGH2KEY), "9");
    EXPECT_EQ(px->LOW2KEY, nullptr);

    // The table alone: none with the warning, which sends its SELECT to DB2.
    ochar* pcharCreator = mk("S");
    ochar* pcharName = mk("T1");
    ulRc = 0;
    // The load of the whole tablespace kept T1 with a shortened chain and returned 0; asked for by
    // name, the same table is refused with a code and no record.
    EXPECT_EQ(sqlcatGetTable(pcharCreator, pcharName, ghdbc, &ulRc), nullptr);
    EXPECT_EQ(ulRc, SQLCAT_RC_UNSUPPORTED);
    ocharDestroy(pcharCreator);
    ocharDestroy(pcharName);
}

// The trace picture of a catalog: each record between its header and footer
// lines, its children inside it.
TEST_F(SqlcatCatalog, PrintProceduresDrawTheCatalogInLevels)
{
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("small", "SAMPLE", "USERSPACE1", &ulRc);
    ASSERT_EQ(ulRc, 0u);
    std::string strTrace;
    {
        // The capture has to name the same component as the print call below, and its text is
        // copied out before the scope ends.
        DebugCapture trace("$SYSIBM");
        ochainePrintServices(cat.pchaine, "$SYSIBM", 0, 3);
        strTrace = trace.text();
    }
    // These pieces must appear in this order, with anything in between. The order shows the
    // nesting: the first column closes before SALARY is drawn, and the table closes before its
    // tablespace does.
    const char* const order[] = {">>>>>- SYSTABLESPACE --------------------------\n",
                                 "NAME          = \n",
                                 "USERSPACE1",
                                 "TBSPACETYPE   = S\n",
                                 "DATATYPE      = A\n",
                                 "NGNAME        = <IBMDEFAULTGROUP>\n",
                                 "PAGESIZE      = 4096\n",
                                 ">>>>>- SYSTABLES ----------------------------\n",
                                 "EMPLOYEE",
                                 "COLCOUNT      = 6\n",
                                 "PARENTS       = 0\n",
                                 ">>>>>- SYSCOLUMNS ---------------------------\n",
                                 "EMPNO",
                                 "NULLS              = N\n",
                                 "LENGTH             = 4\n",
                                 "<<<<- SYSCOLUMNS ---------------------------\n",
                                 "SALARY",
                                 "SCALE              = 2\n",
                                 "<<<<<- SYSTABLES ----------------------------\n",
                                 "<<<<<- SYSTABLESPACE --------------------------\n"};
    size_t ulAt = 0;
    for (const char* pzc : order) {
        size_t ulFound = strTrace.find(pzc, ulAt);
        ASSERT_NE(ulFound, std::string::npos) << pzc << " after " << ulAt << " in\n" << strTrace;
        // The next search starts just past the beginning of this hit, so a piece can never be
        // found earlier than its predecessor, and the same spot cannot serve twice.
        ulAt = ulFound + 1;
    }
    // EMPLOYEE has six columns, so six headers and six footers mean that each column was opened
    // and closed. The footer of a column has one bracket fewer than its header, and the two texts
    // searched for differ accordingly.
    EXPECT_EQ(db2TestCount(strTrace, ">>>>>- SYSCOLUMNS"), 6);
    EXPECT_EQ(db2TestCount(strTrace, "<<<<- SYSCOLUMNS"), 6);
}

TEST_F(SqlcatCatalog, TablespaceAndTypeOfATable)
{
    struct Case
    {
        const char* pzcCreator;
        std::string strName;
        uint32_t ulRc;
        const char* pzcTbs; // none: no string
        char cType;
    };
    // DMSLONGS keeps its long data in another tablespace, but the answer must be the one of its
    // regular data.
    const Case cases[] = {
        {"TEST", "DMSLONGS", 0, "DMSDATA", 'T'},
        {"TEST", "NOSUCH", SQLCAT_RC_NO_ROW, nullptr, ' '},
        {"TEST", std::string(200, 'N'), SQLCAT_RC_NO_ROW, nullptr, ' '},
    };
    ochar* pcharDb = mk("ALLTYPES");
    // The function under test gets the database's name instead of a connection, so only the
    // environment is prepared here.
    setenv("DB2INSTANCE", "db2inst1", 1);
    setenv("ZALDB2_INSTHOME", (gmapOut["alltypes"] + "/home/db2inst1").c_str(), 1);
    for (const Case& c : cases) {
        ochar* pcharCreator = mk(c.pzcCreator);
        ochar* pcharName = mk(c.strName);
        ochar* pcharTbs = nullptr;
        // A value the function never gives back, so a blank afterwards proves that the type was
        // set even when no row was found.
        char cType = 'x';
        EXPECT_EQ(sysibmGetTSFromTB(pcharCreator, pcharName, nullptr, nullptr, pcharDb, &pcharTbs, &cType), c.ulRc);
        EXPECT_EQ(str(pcharTbs), c.pzcTbs != nullptr ? c.pzcTbs : "(none)");
        EXPECT_EQ(cType, c.cType);
        ocharDestroy(pcharTbs);
        ocharDestroy(pcharCreator);
        ocharDestroy(pcharName);
    }
    ocharDestroy(pcharDb);
}

// ---------------------------------------------------------------------------
// The catalog variants of the builder, read by the live loader.

namespace {

// Accepts the null that findTable gives for an unknown table, so a following check of the column
// count fails in an orderly way instead of crashing.
std::vector<SYSCOLUMNS*> columnsOf(SYSTABLES* ptable)
{
    return ptable == nullptr ? std::vector<SYSCOLUMNS*>() : items<SYSCOLUMNS>(ptable->COLUMNS_CHILD);
}

// Two digits for each byte, to make binary values readable in a failed comparison. The cast to
// unsigned char matters: a signed byte 0xFF would be widened to a negative int and formatted as
// FFFFFFFF instead of FF.
std::string hex(const ochar* pchar)
{
    if (pchar == nullptr)
        return "(none)";
    std::string s;
    char ac[4];
    for (int i = 0; i < pchar->iSizeUsed; i++) {
        std::snprintf(ac, sizeof ac, "%02X", static_cast<unsigned char>(ocharGetBuffer(pchar)[i]));
        s += ac;
    }
    return s;
}

} // namespace

// Packed descriptors of versions 0x0900 and 0x0A01 (with extra bytes after
// each name) and the catalog's DEFAULT texts are two readings of one default:
// the values agree byte for byte wherever the text is read, at the types'
// limits too.
TEST_F(SqlcatCatalog, VariantDefaultsAgreeBetweenTextAndPackedDescriptor)
{
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("variants", "VARIANTS", nullptr, &ulRc);
    ASSERT_EQ(ulRc, 0u);
    struct Case
    {
        const char* pzcTable;
        const char* pzcColumn;
        const char* pzcHex; // the stored default
    };
    // A null in the last field means that the expected bytes are worked out in the loop, by
    // converting the text itself.
    const Case cases[] = {
        {"OLDDESC", "QTY", "00000007"},
        {"OLDDESC", "AMOUNT", "1234567890123456789012345000001D"},
        {"OLDDESC", "CODE", "6162202020"},
        {"OLDDESC", "DAY", "00010101"},
        {"OLDDESC", "RATE", "3FF8000000000000"},
        {"OLDDESC", "VG", nullptr}, // two ideographs, in code page 16684
        {"NEWDESC", "A_LONGER_COLUMN_NAME", "78797A"},
        {"NEWDESC", "T", "240000"},
        {"NEWDESC", "R", "7F7FFFFF"}, // the largest REAL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTable) + "." + c.pzcColumn);
        SYSTABLES* ptable = findTable(cat.pchaine, c.pzcTable);
        ASSERT_NE(ptable, nullptr);
        SYSCOLUMNS* pcol = nullptr;
        for (SYSCOLUMNS* p : columnsOf(ptable))
            if (str(p->NAME) == c.pzcColumn)
                pcol = p;
        ASSERT_NE(pcol, nullptr);
        std::string strWant = c.pzcHex != nullptr ? c.pzcHex : "";
        if (c.pzcHex == nullptr) {
            ochar* pcharText = mk("\u65e5\u672c");
            // The conversion turns the UTF-8 text into the column's code page. Two ideographs of
            // two bytes each make four bytes, hence the eight hex digits checked below.
            ASSERT_EQ(ocharConvert(pcharText, 16684), 0);
            strWant = hex(pcharText);
            ocharDestroy(pcharText);
            EXPECT_EQ(strWant.size(), 8u);
        }
        // This value is read from the table's packed descriptor and belongs to the caller.
        // DEFAULTVALUE, read from the catalog's text, is part of the column record and must not be
        // released separately.
        ochar* pcharDesc = sysibmGetDefaultValue(ptable, pcol);
        EXPECT_EQ(hex(pcharDesc), strWant);
        ocharDestroy(pcharDesc);
        // Graphic texts are not read: the packed descriptor alone holds them.
        if (pcol->TYPEID != OSYSIBM_VARGRAPHIC) {
            EXPECT_EQ(hex(pcol->DEFAULTVALUE), strWant);
        }
    }
    // Columns without a default have none in either reading.
    for (SYSCOLUMNS* p : columnsOf(findTable(cat.pchaine, "NEWDESC"))) {
        if (str(p->NAME) != "B")
            continue;
        EXPECT_EQ(p->DEFAULTVALUE, nullptr);
        ochar* pcharDesc = sysibmGetDefaultValue(findTable(cat.pchaine, "NEWDESC"), p);
        EXPECT_EQ(pcharDesc, nullptr);
        ocharDestroy(pcharDesc);
    }
}

// Views are no tables of their tablespace's load, but are found by name with
// their own columns and type 'V'.
TEST_F(SqlcatCatalog, VariantViewsAreFoundByNameWithTheirColumns)
{
    uint32_t ulRc = 1;
    {
        Catalog cat;
        cat.pchaine = load("variants", "VARIANTS", nullptr, &ulRc);
        ASSERT_EQ(ulRc, 0u);
        EXPECT_EQ(findTable(cat.pchaine, "V_HIGHID"), nullptr);
        EXPECT_EQ(findTable(cat.pchaine, "V_EBCDIC"), nullptr);
        // The base table must be there; otherwise the two checks above would also pass for a load
        // that found nothing.
        EXPECT_NE(findTable(cat.pchaine, "HIGHID"), nullptr);
    }
    connect("variants", "VARIANTS");
    ochar* pcharCreator = mk("VAR");
    struct Case
    {
        const char* pzcView;
        std::vector<std::string> columns;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {"V_HIGHID", {"ID", "LABEL"}, {OSYSIBM_INTEGER, OSYSIBM_VARCHAR}},
        {"V_EBCDIC",
         {"ID", "G", "VG", "LG", "DB", "M", "VM", "S", "VS"},
         {OSYSIBM_INTEGER, OSYSIBM_GRAPHIC, OSYSIBM_VARGRAPHIC, OSYSIBM_LONGVARGRAPHIC, OSYSIBM_DBCLOB, OSYSIBM_CHAR,
          OSYSIBM_VARCHAR, OSYSIBM_CHAR, OSYSIBM_VARCHAR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcView);
        ochar* pcharName = mk(c.pzcView);
        ulRc = 0;
        SYSTABLES* p = sqlcatGetTable(pcharCreator, pcharName, ghdbc, &ulRc);
        ocharDestroy(pcharName);
        // This code comes with a record, unlike the not-found and failure codes of the same
        // function. A caller who takes any nonzero code for "no table" would leak it.
        EXPECT_EQ(ulRc, SQLCAT_RC_NOT_TABLE);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->TYPE, 'V');
        EXPECT_EQ(p->TSNAME, nullptr);
        std::vector<std::string> names;
        std::vector<int32_t> types;
        for (SYSCOLUMNS* pcol : columnsOf(p)) {
            names.push_back(str(pcol->NAME));
            types.push_back(pcol->TYPEID);
        }
        EXPECT_EQ(names, c.columns);
        EXPECT_EQ(types, c.types);
        freeTable(p);
    }
    ocharDestroy(pcharCreator);

    ochar* pcharDb = mk("VARIANTS");
    ochar* pcharView = mk("V_HIGHID");
    ochar* pcharVar = mk("VAR");
    ochar* pcharTbs = nullptr;
    char cType = ' ';
    ulRc = sysibmGetTSFromTB(pcharVar, pcharView, nullptr, nullptr, pcharDb, &pcharTbs, &cType);
    EXPECT_EQ(cType, 'V');
    EXPECT_EQ(pcharTbs, nullptr);
    // The view's row is found, so the type is filled in, but it names no tablespace. That sets
    // this code apart from SQLCAT_RC_NO_ROW, where the type stays blank.
    EXPECT_EQ(ulRc, SQLCAT_RC_TBS_NULL);
    ocharDestroy(pcharTbs);
    ocharDestroy(pcharDb);
    ocharDestroy(pcharView);
    ocharDestroy(pcharVar);
}

// Graphic columns of the double-byte EBCDIC code page 16684 beside their
// mixed (930) and single-byte (290) partners keep their code pages.
TEST_F(SqlcatCatalog, VariantGraphicColumnsKeepTheirCodePages)
{
    uint32_t ulRc = 1;
    Catalog cat;
    cat.pchaine = load("variants", "VARIANTS", "SMSEBC", &ulRc);
    ASSERT_EQ(ulRc, 0u);
    struct Case
    {
        const char* pzcName;
        int32_t iType;
        int16_t sCodepage;
        int16_t sDbcs;
        int16_t sLength;
    };
    // For graphic types both fields hold 16684. The mixed and single-byte columns have their code
    // page in CODEPAGE only and 0 in DBCSCODEPG. The length 0 of DB means that it is not checked
    // here; its size is in LENGTH2.
    const Case cases[] = {
        {"ID", OSYSIBM_INTEGER, 0, 0, 4},
        {"G", OSYSIBM_GRAPHIC, 16684, 16684, 4},
        {"VG", OSYSIBM_VARGRAPHIC, 16684, 16684, 10},
        {"LG", OSYSIBM_LONGVARGRAPHIC, 16684, 16684, 16350},
        {"DB", OSYSIBM_DBCLOB, 16684, 16684, 0},
        {"M", OSYSIBM_CHAR, 930, 0, 12},
        {"VM", OSYSIBM_VARCHAR, 930, 0, 20},
        {"S", OSYSIBM_CHAR, 290, 0, 6},
        {"VS", OSYSIBM_VARCHAR, 290, 0, 10},
    };
    std::vector<SYSCOLUMNS*> cols = columnsOf(findTable(cat.pchaine, "EBCDIC"));
    ASSERT_EQ(cols.size(), std::size(cases));
    for (size_t i = 0; i < cols.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.pzcName);
        EXPECT_EQ(str(cols[i]->NAME), c.pzcName);
        EXPECT_EQ(cols[i]->TYPEID, c.iType);
        EXPECT_EQ(cols[i]->CODEPAGE, c.sCodepage);
        EXPECT_EQ(cols[i]->DBCSCODEPG, c.sDbcs);
        if (c.sLength != 0) {
            EXPECT_EQ(cols[i]->LENGTH, c.sLength);
        }
        if (i > 0) {
            EXPECT_EQ(cols[i]->DEFAULTVALUE, nullptr); // nullable, no default
        }
    }
    // Index 4 is the DBCLOB column DB.
    EXPECT_EQ(cols[4]->LENGTH2, 10 * 1024);
}

// Memory running out at any allocation of the catalog load (the records, their
// strings and chains, the statements of the client) ends the load with a
// message and a code, or with the whole catalog; never a crash or a leak.
TEST_F(SqlcatCatalog, EveryFailedAllocationOfTheLoadEndsWithAMessageAndACode)
{
    auto run = [this] {
        // Allocations made for the capture itself are not part of the load, so failures are
        // suspended while it is set up.
        failallocSuspend();
        PrintCapture capture;
        failallocResume();
        uint32_t ulRc = 0;
        ochaine* pchaine = load("alltypes", "ALLTYPES", nullptr, &ulRc);
        // Disarmed before the result is put together, because building those strings and releasing
        // the chain allocate or free memory outside the load under test.
        failallocDisarm();
        FailallocRun result;
        result.ulRc = ulRc;
        result.strMessages = failallocMessages(capture.text());
        // The chain may be null or only partly filled after a failed allocation; items turns a
        // missing chain at any level into an empty list.
        for (SYSTABLESPACE* ptbs : items<SYSTABLESPACE>(pchaine)) {
            // The result spells out every tablespace, table, column and default, so a catalog that
            // lacks something gives a different text from a whole one.
            result.strResult += str(ptbs->NAME) + ":";
            for (SYSTABLES* ptable : items<SYSTABLES>(ptbs->TABLES_CHILD)) {
                result.strResult += " " + str(ptable->NAME) + "(";
                for (SYSCOLUMNS* pcol : items<SYSCOLUMNS>(ptable->COLUMNS_CHILD))
                    result.strResult += str(pcol->NAME) + "/" + str(pcol->DEFAULTVALUE) + " ";
                result.strResult += ")";
            }
        }
        // Released only after the text is complete, since the names are read from the records. It
        // happens in every run, whatever the code, so that a partial catalog does not count as a
        // leak.
        freeCatalog(pchaine);
        return result;
    };
    EXPECT_GT(failallocSweep(run, 800), 0);
}
