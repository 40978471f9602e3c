// Seeded corruption of the catalog rows that the stand-in client serves: one
// cell of SYSCOLUMNS, SYSTABLES or the database configuration changed per
// case, then a whole run of db2zal. Every case must end with the rows of the
// sound run, or with an E message and a code of level 8 or more; never a
// crash, an abort or one allocation beyond the input's size. What is neither
// is counted: the same number of rows with other values (a code page or a
// length that still reads as one), and rows lost without a word.
// ZAL_FUZZ_CASES sets the cases over all shards (each a whole run); the
// counts of each shard are printed for the record.
#include "fuzz_fixture.h"

namespace {

using namespace db2zaltest;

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
    }
    std::string strReport = tally.report("catalog cells", range);
    std::cout << strReport;
    EXPECT_EQ(tally.iLost, 0) << strReport;
}

INSTANTIATE_TEST_SUITE_P(Shards, Db2zalCatalogFuzz, testing::Range(0, kFuzzShards));

} // namespace
