// Columns of distinct types over a database of the test-database builder
// whose catalog gains distinct types: the live catalog loader gives each such
// column its type's id and source, the descriptors take the source type from
// the data-type dictionary, and a SELECT over them passes the checks.
#include "vrkcol.h"
#include "vrknode_check.h"

#include "msgs_capture.h"
#include "node_build.h"
#include "pagefile.h"
#include "syscolumn.h"

#include "ochaine.h"
#include "ochar.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3sysibm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kDescription = R"JSON({
  "instance": "db2inst1", "database": "UDT", "codepage": 1208,
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [{"schema": "S", "name": "ACCOUNT", "tablespace": "USERSPACE1",
              "columns": [{"name": "ID", "type": "INTEGER", "not_null": true},
                          {"name": "AMOUNT", "type": "DECIMAL(9,2)", "not_null": true, "default": "1.25"},
                          {"name": "OWNER", "type": "VARCHAR(20)"},
                          {"name": "OPENED", "type": "TIMESTAMP"},
                          {"name": "NOTE", "type": "CLOB(10K)"},
                          {"name": "FLAG", "type": "INTEGER"}],
              "rows": [[1, "10.50", "a", "2005-11-28-13.45.30.000000", "n", 0]]}]
})JSON";

// The distinct types MONEY, NAME, STAMP and TEXT, and FLAG a column of a type
// that the catalog does not describe.
const char* const kEdits = R"(
import sqlite3, sys
con = sqlite3.connect(sys.argv[1])
for col, typ in (('AMOUNT', 'MONEY'), ('OWNER', 'NAME'), ('OPENED', 'STAMP'), ('NOTE', 'TEXT'),
                 ('FLAG', 'NOSUCH')):
    con.execute("""UPDATE "SYSIBM.SYSCOLUMNS" SET COLTYPE = 'DISTINCT', TYPENAME = ?, TYPESCHEMA = 'S       '
                   WHERE TBNAME = 'ACCOUNT' AND NAME = ?""", (typ, col))
con.executemany('INSERT INTO "SYSIBM.SYSDATATYPES" VALUES (?,?,?,?,?,?,?,?,?)', [
    ('MONEY', 'S       ', 'SYSIBM  ', 'DECIMAL', 'T', 1001, 3, 9, 2),
    ('NAME', 'S       ', 'SYSIBM  ', 'VARCHAR', 'T', 1002, 12, 20, 0),
    ('STAMP', 'S       ', 'SYSIBM  ', 'TIMESTAMP', 'T', 1003, 93, 10, 6),
    ('TEXT', 'S       ', 'SYSIBM  ', 'CLOB', 'T', 1004, 41, 10240, 0)])
con.commit()
)";

struct ColumnsFree
{
    void operator()(ochaine* p) const { ochaineDestroy(p); }
};

class DistinctColumns : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 1208, 1208, 1200),
            0);
        ocnvftSetDB(nullptr, 1208);
        osysibmDestroyDictDatatypes();
    }
    void TearDown() override
    {
        if (pchaineCatalog != nullptr) {
            // The loaders leave their records without a kind.
            for (auto* ptbs = static_cast<SYSTABLESPACE*>(pchaineCatalog->pitemTop); ptbs != nullptr;
                 ptbs = static_cast<SYSTABLESPACE*>(ptbs->header.ItemNext)) {
                ptbs->header.Obid = OSYSIBM_OBID_SYSTABLESPACE;
                ptbs->header.Flag = 2;
                for (auto* ptable = static_cast<SYSTABLES*>(ptbs->TABLES_CHILD->pitemTop); ptable != nullptr;
                     ptable = static_cast<SYSTABLES*>(ptable->header.ItemNext)) {
                    ptable->header.Obid = OSYSIBM_OBID_SYSTABLES;
                    ptable->header.Flag = 5;
                    for (auto* pcol = static_cast<SYSCOLUMNS*>(ptable->COLUMNS_CHILD->pitemTop); pcol != nullptr;
                         pcol = static_cast<SYSCOLUMNS*>(pcol->header.ItemNext)) {
                        pcol->header.Obid = OSYSIBM_OBID_SYSCOLUMNS;
                        pcol->header.Flag = 1;
                    }
                }
            }
            ochaineDestroy(pchaineCatalog);
        }
        osysibmDestroyDictDatatypes();
        // The SELECT's check connects to prepare it.
        (void)db2utilDisconnect(&ghenv, &ghdbc);
        unsetenv("DB2INSTANCE");
        unsetenv("ZALDB2_INSTHOME");
        ocnvftDestroy(gpcnvft);
        gpcnvft = nullptr;
    }

    // The catalog of the edited database, and the table's column records.
    std::vector<SYSCOLUMNS*> load(const TestDatabase& db, uint32_t* pulRc)
    {
        setenv("DB2INSTANCE", "db2inst1", 1);
        setenv("ZALDB2_INSTHOME", (db.dir() + "/home/db2inst1").c_str(), 1);
        ochar* pcharDb = ocharCreateFromFixed("UDT", 3, 1208);
        ochar* pcharTbs = ocharCreateFromFixed("USERSPACE1", 10, 1208);
        pchaineCatalog = sysibmGetTablespace(pcharDb, pcharTbs, nullptr, nullptr, nullptr, pulRc);
        ocharDestroy(pcharDb);
        ocharDestroy(pcharTbs);
        std::vector<SYSCOLUMNS*> cols;
        if (pchaineCatalog == nullptr || pchaineCatalog->pitemTop == nullptr)
            return cols;
        auto* ptable =
            static_cast<SYSTABLES*>(static_cast<SYSTABLESPACE*>(pchaineCatalog->pitemTop)->TABLES_CHILD->pitemTop);
        for (auto* pcol = static_cast<SYSCOLUMNS*>(ptable != nullptr ? ptable->COLUMNS_CHILD->pitemTop : nullptr);
             pcol != nullptr; pcol = static_cast<SYSCOLUMNS*>(pcol->header.ItemNext))
            cols.push_back(pcol);
        return cols;
    }

    ochaine* pchaineCatalog = nullptr;
};

// Each SELECT item's column, resolved by the checks: type, declared length,
// row length and CCSID.
struct Item
{
    const char* pzcName;
    uint32_t ulType;
    uint32_t ulSubType;
    int32_t iLength;
    uint16_t usCcsid;
};

} // namespace

TEST_F(DistinctColumns, SelectOverDistinctColumnsPassesTheChecksWithTheSourceTypes)
{
    TestDatabase db(kDescription, kEdits);
    ASSERT_TRUE(db.ok()) << db.error();

    MsgsCapture msgs;
    uint32_t ulRc = 1;
    std::vector<SYSCOLUMNS*> cols = load(db, &ulRc);
    // FLAG's type is not described: the load warns, naming the column, and the columns end there.
    EXPECT_EQ(msgs.text(),
              "VRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN FLAG OF TABLE S.ACCOUNT IS NOT SUPPORTED.\n");
    EXPECT_EQ(ulRc, 0u);
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[1]->TYPEID, OSYSIBM_DISTINCT);
    EXPECT_EQ(cols[1]->DATATYPEID, 1001);
    EXPECT_EQ(cols[1]->SOURCETYPEID, OSYSIBM_DECIMAL);
    // The default is read in the source type's row form.
    ASSERT_NE(cols[1]->DEFAULTVALUE, nullptr);
    EXPECT_EQ(std::string(ocharGetBuffer(cols[1]->DEFAULTVALUE), 5), std::string("\x00\x00\x00\x12\x5C", 5));

    std::unique_ptr<ochaine, ColumnsFree> pchaineTable(ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem));
    for (SYSCOLUMNS* pcol : cols) {
        VRKCOL* pvrkcol = vrkcolCreateFromSyscolumn(pcol);
        ASSERT_NE(pvrkcol, nullptr) << ocharGetBuffer(pcol->NAME);
        ochaineAppend(pchaineTable.get(), pvrkcol);
    }

    const Item items[] = {
        {"ID", OSYSIBM_INTEGER, 4, 4, 0},           {"AMOUNT", OSYSIBM_DECIMAL, 0x0902, 5, 0},
        {"OWNER", OSYSIBM_VARCHAR, 20, 20, 1208},   {"OPENED", OSYSIBM_TIMESTAMP, 0, 10, 0},
        {"NOTE", OSYSIBM_CLOB, 10240, 10240, 1208},
    };
    const std::string strSelect = "SELECT ID, AMOUNT, OWNER, OPENED, NOTE FROM S.ACCOUNT "
                                  "WHERE AMOUNT > 10.25 AND OWNER = 'a'";
    tokenInitKeyword();
    ostream* pstream = ostreamCreateFromBuffer(strSelect.data(), static_cast<int32_t>(strSelect.size()));
    oyacc yacc;
    ASSERT_EQ(oyaccInitItemized(&yacc, aplexContextDefDb2, pstream, '\'', '"', '.', 1208, 1208, 1200, 0), 0u);
    ASSERT_EQ(vrkdyyparse(&yacc), 0);
    ASSERT_EQ(yacc.iMaxRc, 0);
    int iChecked = 0;
    for (olistRefItem* pref = static_cast<olistRefItem*>(yacc.plistResult->pitemTop); pref != nullptr;
         pref = pref->next) {
        auto* patom = static_cast<vrkatom*>(pref->pRef);
        std::string strName = vrkatomGetName(patom);
        if (strName == "WHERE") {
            // The condition checks; an operator the evaluator has no procedure
            // for yet only sends the SELECT to DB2.
            uint32_t iRc = vrknodeCheckExpression(patom->value.pnode, pchaineTable.get());
            EXPECT_TRUE(iRc == 0 || iRc == NODE_RC_NO_EVAL_PROC) << std::hex << iRc;
            EXPECT_EQ(patom->value.pnode->usCtrlType, NODE_T_BOOL);
            iChecked++;
        } else if (strName == "SELECT") {
            size_t i = 0;
            for (auto* pitem = static_cast<VRKCOL*>(patom->value.pchaine->pitemTop); pitem != nullptr;
                 pitem = pitem->next, i++) {
                ASSERT_LT(i, std::size(items));
                const Item& want = items[i];
                SCOPED_TRACE(want.pzcName);
                EXPECT_EQ(vrknodeCheckExpression(pitem->pnodeExpression, pchaineTable.get()), 0);
                ASSERT_EQ(pitem->pnodeExpression->isTypeNoeud, NODE_VAR);
                const VRKCOL* pref = pitem->pnodeExpression->left.pcolVal;
                EXPECT_EQ(pref->ulType, want.ulType);
                EXPECT_EQ(pref->ulSubType, want.ulSubType);
                EXPECT_EQ(pref->iLength, want.iLength);
                EXPECT_EQ(pref->usCcsid, want.usCcsid);
            }
            EXPECT_EQ(i, std::size(items));
            iChecked++;
        }
        vrkatomDestroy(patom);
    }
    EXPECT_EQ(iChecked, 2);
    olistDestroy(yacc.plistResult);
    yacc.plistResult = nullptr;
    oyaccDelete(&yacc);
    // The catalog load names the table and column of the type it cannot read.
    EXPECT_EQ(msgs.text(),
              "VRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN FLAG OF TABLE S.ACCOUNT IS NOT SUPPORTED.\n");
}

// Without a record for its type, or with a source that no column can have, a
// distinct column gets no descriptor and a message.
TEST_F(DistinctColumns, DescriptorNeedsItsTypesRecord)
{
    SyscolumnsPtr pcol = makeSyscolumn("C", OSYSIBM_DISTINCT, 4);
    pcol->DATATYPEID = 77;
    {
        MsgsCapture msgs;
        EXPECT_EQ(vrkcolCreateFromSyscolumn(pcol.get()), nullptr);
        EXPECT_EQ(msgs.text(), "VRKU184E ERROR : COLUMN TYPE DISTINCT IS NOT SUPPORTED.\n");
    }
    struct Case
    {
        int32_t iSource;
        uint32_t ulType; // 0: refused
    };
    const Case cases[] = {{OSYSIBM_SMALLINT, OSYSIBM_SMALLINT},
                          {static_cast<int32_t>(0x80000000u | OSYSIBM_BIGINT), OSYSIBM_BIGINT},
                          {OSYSIBM_DISTINCT, 0},
                          {0, 0}};
    int32_t iKey = 100;
    for (const Case& c : cases) {
        auto* ptype = static_cast<Sysdatatypes*>(std::calloc(1, sizeof(Sysdatatypes)));
        ptype->header.Obid = OSYSIBM_OBID_SYSDATATYPES;
        ptype->SOURCETYPEID = c.iSource;
        ptype->LENGTH = 8;
        ASSERT_EQ(osysibmInitDictDatatypes() & ~4, 0);
        ASSERT_EQ(osysibmStoreSysDatatypes(++iKey, ptype), 0);
        pcol->DATATYPEID = iKey;
        MsgsCapture msgs;
        VRKCOL* pvrkcol = vrkcolCreateFromSyscolumn(pcol.get());
        if (c.ulType == 0) {
            EXPECT_EQ(pvrkcol, nullptr) << c.iSource;
            EXPECT_EQ(msgs.text(), "VRKU184E ERROR : COLUMN TYPE DISTINCT IS NOT SUPPORTED.\n");
            continue;
        }
        ASSERT_NE(pvrkcol, nullptr) << c.iSource;
        EXPECT_EQ(pvrkcol->ulType, c.ulType);
        EXPECT_EQ(pvrkcol->iLength, 8);
        EXPECT_EQ(msgs.text(), "");
        vrkcolDestroy(pvrkcol);
    }
    // A key is stored once: a second record under it stays the caller's.
    Sysdatatypes again{};
    EXPECT_EQ(osysibmStoreSysDatatypes(iKey, &again), 4);
}
