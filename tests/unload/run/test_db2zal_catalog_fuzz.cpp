// Seeded corruption of the catalog rows that the stand-in client serves: one
// cell of SYSCOLUMNS, SYSTABLES or the database configuration changed per
// case, then a whole run of db2zal. Every case must end with the rows of the
// sound run, or with an E message and a code of level 8 or more; never a
// crash, an abort or one allocation beyond the input's size. What is neither
// is counted by the cell it changed. A cell that a reader can check against
// the table's page 0 or the other catalog rows (number, type, length, scale,
// NULLS of a column; ids, column count, tablespaces and type of the table)
// must end sound or named; only a code page, which no page tells, may give
// the same number of rows with other values. Rows lost without a word fail
// the test whatever cell was changed. ZAL_FUZZ_CASES sets the cases over all
// shards (each a whole run); the counts of each shard are printed.
#include "fuzz_fixture.h"

#include <map>

namespace {

using namespace db2zaltest;

// Whether a change of the cell ("SYSIBM.SYSCOLUMNS.LENGTH ...") is one that
// no reader of the pages can tell.
bool cellUnseen(const std::string& strCase)
{
    std::string strCell = strCase.substr(0, strCase.find(' '));
    return strCell == "SYSIBM.SYSCOLUMNS.CODEPAGE" || strCell == "STANDIN.DBCFG.VALUE";
}

// Cases by the cell they changed, and how they ended.
struct CellTally
{
    struct Ends
    {
        int iCases = 0, iSound = 0, iNamed = 0, iChanged = 0, iLost = 0;
    };
    std::map<std::string, Ends> byCell;
    std::vector<std::string> visible; // seen cells that changed rows without a word

    void add(bool boNamed, bool boSound, bool boChanged, const std::string& strCase)
    {
        Ends& e = byCell[strCase.substr(0, strCase.find(' '))];
        e.iCases++;
        (boNamed ? e.iNamed : boSound ? e.iSound : boChanged ? e.iChanged : e.iLost)++;
        if (!boNamed && !boSound && !cellUnseen(strCase))
            visible.push_back(strCase);
    }

    std::string report() const
    {
        std::ostringstream out;
        for (const auto& [strCell, e] : byCell)
            out << "  " << strCell << (cellUnseen(strCell) ? " (unseen)" : "") << ": " << e.iCases << " cases, "
                << e.iSound << " sound, " << e.iNamed << " named, " << e.iChanged << " values changed, " << e.iLost
                << " rows lost\n";
        for (const std::string& s : visible)
            out << "  seen and not named: " << s;
        return out.str();
    }
};

const char* const gpzcFuzzTables = R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s0']},
 {'name':'DMS1','type':'DMS','pagesize':4096,'extentsize':4,'containers':['d0']},
 {'name':'LONG1','type':'DMS','pagesize':4096,'extentsize':4,'containers':['l0'],'datatype':'L'}]
d['tables']=[{'schema':'F','name':n,'tablespace':'DMS1','long_tablespace':'LONG1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(30)'},
            {'name':'C','type':'CHAR(8)'},{'name':'D','type':'DECIMAL(9,2)'},{'name':'B','type':'BLOB(1K)'}],
 'records':{'compress_every':3},
 'generate':{'count':120,'seed':s}} for n,s in [('S',5),('T',6)]]
)";

// Changes one catalog cell of the SQLite file at argv[1], chosen by the seed
// argv[2]; prints what it changed.
const char* const gpzcMutator = R"(import random,sqlite3,sys
r=random.Random(int(sys.argv[2]))
cells=[('SYSIBM.SYSCOLUMNS',"TBCREATOR='F' AND TBNAME='S' AND NAME='%s'"%c,f)
       for c in ('K','V','C','D','B') for f in ('COLNO','CODEPAGE','LENGTH','SCALE','COLTYPE','NULLS','LONGLENGTH')]
cells+=[('SYSIBM.SYSTABLES',"CREATOR='F' AND NAME='S'",f)
        for f in ('FID','TID','COLCOUNT','TBSPACE','LONG_TBSPACE','TYPE')]
cells+=[('STANDIN.DBCFG','TOKEN=101','VALUE')]
t,w,f=r.choice(cells)
con=sqlite3.connect(sys.argv[1])
old=con.execute('SELECT "%s" FROM "%s" WHERE %s'%(f,t,w)).fetchone()[0]
vals=[None,0,-1,1,2,3,4,5,255,256,32767,-32768,65535,'abc','','SMS1','DMS1','LONG1','T','V',
      'DECIMAL','CHAR','VARCHAR','BLOB','INTEGER','SMALLINT','GRAPHIC','N','Y',819,37,1200,1208,16684]
if isinstance(old,int): vals+=[old-1,old+1,old*2,old^0x100]
v=r.choice(vals)
con.execute('UPDATE "%s" SET "%s"=? WHERE %s'%(t,f,w),(v,))
con.commit()
print('%s.%s %r -> %r'%(t,f,old,v))
)";

// Each shard builds its database: the stand-in finds the catalog it serves
// through the database's absolute path, so a shared one could not be changed.
class Db2zalCatalogFuzz : public Db2zalFuzz
{};

TEST_P(Db2zalCatalogFuzz, EveryCatalogMutationEndsSoundOrNamedWithLevel8)
{
    std::string strDb = buildSample("small", "catfuzz", gpzcFuzzTables);
    std::string strSqlite = strDb + "/db2.sqlite";
    fs::copy_file(strSqlite, gstrRoot + "/pristine.sqlite", fs::copy_options::overwrite_existing);
    std::ofstream(gstrRoot + "/mutate.py") << gpzcMutator;
    std::string strControl = "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE DMS1\n  SELECT * FROM F.S;\n  OUTPUT(\"" +
                             gstrRoot + "/s.del\")\n  FORMAT DEL CCSID(1208);\n";
    // No single allocation beyond the database's files and the allowance.
    strRunEnv = allocationBoundEnv(inputBytes(strDb));
    std::string strBefore = kAllocationBoundCfg;
    Result sound = run(strDb, strControl, strBefore);
    ASSERT_EQ(sound.iStatus, 0) << sound.strOutput;
    std::string strSound = readFile(gstrRoot + "/s.del");
    ASSERT_EQ(unloadedRows(sound.strOutput), 120);

    std::pair<int, int> range = shardCases(GetParam());
    FuzzTally tally;
    CellTally cells;
    for (int i = range.first; i < range.second; i++) {
        fs::copy_file(gstrRoot + "/pristine.sqlite", strSqlite, fs::copy_options::overwrite_existing);
        std::string strWhat = gstrRoot + "/what.txt";
        std::string strCommand = "/usr/bin/python3 " + quote(gstrRoot + "/mutate.py") + " " + quote(strSqlite) + " " +
                                 std::to_string(1000 + i) + " >" + quote(strWhat);
        ASSERT_EQ(std::system(strCommand.c_str()), 0);
        std::string strCase = readFile(strWhat);
        SCOPED_TRACE(strCase);
        fs::remove(gstrRoot + "/s.del");
        Result r = run(strDb, strControl, strBefore);
        // A signal or an abort is never an answer to a catalog value.
        ASSERT_GE(r.iStatus, 0) << r.strOutput;
        ASSERT_LT(r.iStatus, 128) << r.strOutput;
        ASSERT_FALSE(sanitizerReported(r.strOutput)) << r.strOutput;
        std::string strOut = fs::exists(gstrRoot + "/s.del") ? readFile(gstrRoot + "/s.del") : "";
        tally.add(r.iStatus, strOut == strSound, unloadedRows(r.strOutput) == 120, strCase);
        tally.checkNames(r.strOutput, strCase);
        cells.add(r.iStatus >= 8, strOut == strSound, unloadedRows(r.strOutput) == 120, strCase);
    }
    std::string strReport = tally.report("catalog cells", range) + cells.report();
    std::cout << strReport;
    EXPECT_EQ(tally.iLost, 0) << strReport;
    EXPECT_EQ(tally.iNameless, 0) << strReport;
    // What a reader can check is named, or changes nothing.
    EXPECT_EQ(cells.visible.size(), 0u) << strReport;
}

INSTANTIATE_TEST_SUITE_P(Shards, Db2zalCatalogFuzz, testing::Range(0, kFuzzShards));

} // namespace
