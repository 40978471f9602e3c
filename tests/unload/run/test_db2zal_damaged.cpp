// db2zal over builder databases whose pages were damaged on purpose: every
// damage is named (VRKU347E with the file) and ends the run with 8 or more,
// and the damaged table's file gets no VRKU410I.
#include "db2zal_fixture.h"

#include <algorithm>
#include <regex>

namespace {

using namespace db2zaltest;

// One table per damage, in an SMS and a DMS tablespace, 1,500 rows each so
// that a table spans many extents.
const char* const gpzcTables = R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s0']},
 {'name':'DMS1','type':'DMS','pagesize':4096,'extentsize':4,'containers':['d0']},
 {'name':'SMS2','type':'SMS','pagesize':4096,'extentsize':2,'containers':['w0']}]
d['tables']=[{'schema':'Z','name':n,'tablespace':ts,
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'CHAR(200)'}],
 'generate':{'count':1500,'seed':7}} for n,ts in [('SOUND','SMS1'),('SCOUNT1','SMS1'),('SCOUNTMAX','SMS1'),
 ('DCOUNTMAX','DMS1'),('STYPE','SMS1'),('DFORMAT','DMS1'),('SDIR','SMS1'),('DOVERLAP','DMS1'),
 ('SHEADER','SMS1'),('DSOUND','DMS1'),('SWRAP','SMS2'),('SFIXED','SMS1'),('SCOUNT40','SMS1'),('DCOUNT40','DMS1'),
 ('STYPEF2','SMS1'),('DHEADER','DMS1')]]
d['tables']+=[{'schema':'Z','name':n,'tablespace':ts,
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'CHAR(200)'}],
 'records':{'overflow_every':1},'generate':{'count':1500,'seed':8}} for n,ts in [('DOVFORMAT','DMS1'),
 ('SOVFORMAT0','SMS1')]]
)";

const char* const gpzcFaults = R"([
 {"fault": "page_count", "table": "Z.SCOUNT1", "count": 1},
 {"fault": "page_count", "table": "Z.SCOUNTMAX", "count": 4294967295},
 {"fault": "page_count", "table": "Z.SWRAP", "count": 4294967295},
 {"fault": "page_count", "table": "Z.DCOUNTMAX", "count": 4294967295},
 {"fault": "record_type", "table": "Z.STYPE", "page": 5, "value": 7},
 {"fault": "record_format", "table": "Z.DFORMAT", "page": 9, "value": 3},
 {"fault": "slot_into_directory", "table": "Z.SDIR", "page": 2, "slot": 3},
 {"fault": "overlapping_slot", "table": "Z.DOVERLAP", "page": 3, "slot": 4},
 {"fault": "header_length", "table": "Z.SHEADER", "page": 4, "value": 5000},
 {"fault": "fixed_length", "table": "Z.SFIXED", "page": 6, "slot": 2},
 {"fault": "page_count", "table": "Z.SCOUNT40", "count": 40},
 {"fault": "page_count", "table": "Z.DCOUNT40", "count": 40},
 {"fault": "record_type", "table": "Z.STYPEF2", "page": 5, "value": 242},
 {"fault": "header_length", "table": "Z.DHEADER", "page": 4, "value": 256},
 {"fault": "record_format", "table": "Z.DOVFORMAT", "page": 2, "value": 3},
 {"fault": "record_format", "table": "Z.SOVFORMAT0", "page": 2, "value": 0}])";

class Db2zalDamaged : public Db2zalFixture
{
protected:
    static inline std::string gstrDb;

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        std::string strFaults = gpzcFaults;
        std::replace(strFaults.begin(), strFaults.end(), '\n', ' ');
        gstrDb = sharedSample("small", "damaged",
                              std::string(gpzcTables) + "d['faults']=json.loads(" + pyString(strFaults) + ")\n");
    }

    // The rows of a table as the builder wrote them.
    static int manifestRows(const std::string& strTable)
    {
        std::istringstream manifest(readFile(gstrDb + "/manifest/Z." + strTable + ".NODE0000.txt"));
        int iRows = 0;
        for (std::string strLine; std::getline(manifest, strLine);)
            iRows++;
        return iRows;
    }

    static std::string unload(const std::string& strTable, const std::string& strTs)
    {
        return "UNLOAD TABLESPACE " + strTs + "\n  SELECT K, V FROM Z." + strTable + ";\n  OUTPUT(\"" + gstrRoot + "/" +
               strTable + ".del\")\n  FORMAT DEL;\n";
    }
};

TEST_F(Db2zalDamaged, EveryDamageIsNamedWithItsFileAndEndsWith8AndNoRowCount)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcTs;
        const char* pzcFile; // the file named, under the database directory
        const char* pzcReason;
    };
    const Case cases[] = {
        // A count lowered from its 84 pages, inside an extent or by whole
        // extents: the file, or the extent map, holds more.
        {"SCOUNT1", "SMS1", "SQL00003.DAT", "page 0 of object 3 in tablespace 2 counts 1 pages, and this file holds "},
        {"SCOUNT40", "SMS1", "SQL00009.DAT", "counts 40 pages, and this file holds "},
        {"DCOUNT40", "DMS1", "d0", "the map holds more extents than the 10 that the page count 40 of page 0 needs"},
        // A count whose extent count would wrap, which read nothing at all.
        {"SWRAP", "SMS2", "SQL00002.DAT", "a page count of 4294967295 needs 2147483648 extents of 2 pages"},
        // A count beyond the files or the extent map.
        {"SCOUNTMAX", "SMS1", "SQL00004.DAT", "a page count of 4294967295 for object 4 in tablespace "},
        {"DCOUNTMAX", "DMS1", "d0", "the extent map ends, the page count needs 1073741824"},
        {"STYPE", "SMS1", "SQL00005.DAT", ": slot 0: its record type is unknown"},
        {"STYPEF2", "SMS1", "SQL00010.DAT", ": slot 0: its record type is unknown"},
        {"DFORMAT", "DMS1", "d0", ": slot 0: its record format is neither 1 nor 2"},
        // The row an update moved to another page.
        {"DOVFORMAT", "DMS1", "d0", "its overflow record's format is neither 1 nor 2"},
        {"SDIR", "SMS1", "SQL00006.DAT", ": slot 3: it points into the slot directory"},
        {"DOVERLAP", "DMS1", "d0", "its record overlaps another slot's record"},
        {"SHEADER", "SMS1", "SQL00007.DAT", "page 4 of object 7 in tablespace "},
        {"SHEADER", "SMS1", "SQL00007.DAT", ": its header length lies beyond the page"},
        {"DHEADER", "DMS1", "d0", ": its header length is not that of a data page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        ASSERT_GT(manifestRows(c.pzcTable), 1000);
        Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\n" + unload(c.pzcTable, c.pzcTs));
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        size_t ulAt = r.strOutput.find("VRKU347E read FAILURE ON FILE ");
        ASSERT_NE(ulAt, std::string::npos) << r.strOutput;
        std::string strLine = r.strOutput.substr(ulAt, r.strOutput.find('\n', ulAt) - ulAt);
        EXPECT_NE(strLine.find(std::string("/") + c.pzcFile + " (damaged: "), std::string::npos) << strLine;
        EXPECT_NE(strLine.find(c.pzcReason), std::string::npos) << strLine;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

// The table unloaded before the damaged one keeps its rows and its count; the
// damaged one gets none; an UNLOAD after a failure of level 8 does not run.
// A record whose fixed part runs past its end passes the page's checks; the
// table's columns cannot read it, and the run names it where it meets it.
TEST_F(Db2zalDamaged, RecordThatDoesNotFitItsColumnsIsNamedWithPageAndSlot)
{
    Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\n" + unload("SFIXED", "SMS1"));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE table Z.SFIXED (damaged: page 6, slot 2 of partition 0: "
                               "its record does not fit the table's columns)"),
              std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

// A moved row whose format byte reads 0, as the descriptor's does when it
// was moved off page 0: only the descriptor's own entries are taken for it.
TEST_F(Db2zalDamaged, OverflowRecordOfFormat0ThatIsNoDescriptorIsNamedWithPageAndSlot)
{
    Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\n" + unload("SOVFORMAT0", "SMS1"));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE table Z.SOVFORMAT0 (damaged: page 2, slot "),
              std::string::npos)
        << r.strOutput;
    EXPECT_NE(r.strOutput.find("its record format is neither 1 nor 2)"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

TEST_F(Db2zalDamaged, TableBeforeADamagedOneKeepsItsRowsAndLaterUnloadsDoNotRun)
{
    Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\n" + unload("SOUND", "SMS1") + unload("STYPE", "SMS1") +
                               unload("DSOUND", "DMS1"));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("its record type is unknown"), std::string::npos) << r.strOutput;
    std::regex sound("VRKU410I ZAL UTILITY HAS UNLOADED " + std::to_string(manifestRows("SOUND")) +
                     " ROWS ON [^ ]+ HOST FOR Z\\.SOUND IN ");
    EXPECT_TRUE(std::regex_search(r.strOutput, sound)) << r.strOutput;
    EXPECT_EQ(readFile(gstrRoot + "/SOUND.del").size() > 0, true);
    for (const char* pzcTable : {"STYPE", "DSOUND"})
        EXPECT_EQ(r.strOutput.find(std::string("FOR Z.") + pzcTable), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

} // namespace

namespace {

using namespace db2zaltest;

// Catalog rows that no table can have, one table per damage, each served by
// the stand-in client from the builder's SQLite file.
const char* const gpzcCatalogTables = R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s0']},
 {'name':'DMS1','type':'DMS','pagesize':4096,'extentsize':4,'containers':['d0']},
 {'name':'LONG1','type':'DMS','pagesize':4096,'extentsize':4,'containers':['l0'],'datatype':'L'},
 {'name':'SMS2','type':'SMS','pagesize':4096,'extentsize':4,'containers':['s2']}]
d['tables']=[{'schema':'Z','name':n,'tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'CHAR(20)'},{'name':'D','type':'DECIMAL(9,2)'}],
 'generate':{'count':300,'seed':7}} for n in ['SOUND','CCOLNO','CCOLDUP','CCPNULL','CCPTEXT','CDEC5','CDEC99','CSCALE','CFID','CNULLS','CCHAR','CTYPE','CCOLTYPE','CLEN','CINTLEN']]
d['tables'].append({'schema':'Z','name':'CDBLNULL','tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER'},{'name':'F','type':'DOUBLE'}],'generate':{'count':20,'seed':8}})
d['tables'].append({'schema':'Z','name':'DFID','tablespace':'DMS1',
 'columns':[{'name':'K','type':'INTEGER'}],'generate':{'count':20,'seed':4}})
d['tables'].append({'schema':'Z','name':'CGRAPH','tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER'},{'name':'G','type':'GRAPHIC(10)'}],'generate':{'count':20,'seed':5}})
d['tables']+=[{'schema':'Z','name':n,'tablespace':'SMS2',
 'columns':[{'name':'K','type':'INTEGER'},{'name':'V','type':'CHAR(8)'},{'name':'W','type':'SMALLINT'}],
 'generate':{'count':40,'seed':6}} for n in ['XSOUND','XXML','XDECF','XBOOL']]
d['tables'].append({'schema':'Z','name':'CLONG','tablespace':'DMS1','long_tablespace':'LONG1',
 'columns':[{'name':'K','type':'INTEGER'},{'name':'B','type':'BLOB(1K)'}],'generate':{'count':20,'seed':3}})
d['tables']+=[{'schema':'Z','name':n,'tablespace':'DMS1','long_tablespace':'LONG1',
 'columns':[{'name':'K','type':'INTEGER'},{'name':'B','type':'BLOB(1K)'}],'generate':{'count':20,'seed':3}}
 for n in ['CKBLOB','CBNULLS']]
d['tables']+=[{'schema':'Z','name':n,'tablespace':'DMS1','long_tablespace':'LONG1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(30)'},{'name':'B','type':'BLOB(1K)'}],
 'generate':{'count':20,'seed':3}} for n in ['VSOUND','CVSMALL','CBSMALL','CVNULLS','CKNULLY']]
)";

const char* const gpzcCatalogFaults = R"([
 {"fault": "catalog_value", "table": "Z.CCOLNO", "column": "V", "field": "COLNO", "value": 255},
 {"fault": "catalog_value", "table": "Z.CCOLDUP", "column": "V", "field": "COLNO", "value": 2},
 {"fault": "catalog_value", "table": "Z.CCPNULL", "column": "V", "field": "CODEPAGE", "value": null},
 {"fault": "catalog_value", "table": "Z.CCPTEXT", "column": "V", "field": "CODEPAGE", "value": "abc"},
 {"fault": "catalog_value", "table": "Z.CDEC5", "column": "D", "field": "LENGTH", "value": 5},
 {"fault": "catalog_value", "table": "Z.CDEC99", "column": "D", "field": "LENGTH", "value": 99},
 {"fault": "catalog_value", "table": "Z.CSCALE", "column": "D", "field": "SCALE", "value": 12},
 {"fault": "catalog_value", "table": "Z.CFID", "field": "FID", "value": 2},
 {"fault": "catalog_value", "table": "Z.CCHAR", "column": "V", "field": "LENGTH", "value": 1},
 {"fault": "catalog_value", "table": "Z.CTYPE", "column": "K", "field": "COLTYPE", "value": "GRAPHIC"},
 {"fault": "catalog_value", "table": "Z.DFID", "field": "FID", "value": 1200},
 {"fault": "catalog_value", "table": "Z.CNULLS", "column": "V", "field": "NULLS", "value": "G"},
 {"fault": "catalog_value", "table": "Z.CCOLTYPE", "column": "V", "field": "COLTYPE", "value": "XYZ"},
 {"fault": "catalog_value", "table": "Z.CLEN", "column": "V", "field": "LENGTH", "value": 70000},
 {"fault": "catalog_value", "table": "Z.CINTLEN", "column": "K", "field": "LENGTH", "value": 4095},
 {"fault": "catalog_value", "table": "Z.CDBLNULL", "column": "F", "field": "LENGTH", "value": null},
 {"fault": "catalog_value", "table": "Z.CGRAPH", "column": "G", "field": "LENGTH", "value": 20},
 {"fault": "catalog_value", "table": "Z.XXML", "column": "V", "field": "COLTYPE", "value": "XML"},
 {"fault": "catalog_value", "table": "Z.XDECF", "column": "V", "field": "COLTYPE", "value": "DECFLOAT"},
 {"fault": "catalog_value", "table": "Z.XBOOL", "column": "V", "field": "COLTYPE", "value": "BOOLEAN"},
 {"fault": "catalog_value", "table": "Z.CLONG", "field": "LONG_TBSPACE", "value": "SMS1"},
 {"fault": "catalog_value", "table": "Z.CKBLOB", "column": "K", "field": "COLTYPE", "value": "BLOB"},
 {"fault": "catalog_value", "table": "Z.CBNULLS", "column": "B", "field": "NULLS", "value": "N"},
 {"fault": "catalog_value", "table": "Z.CVSMALL", "column": "V", "field": "COLTYPE", "value": "SMALLINT"},
 {"fault": "catalog_value", "table": "Z.CBSMALL", "column": "B", "field": "COLTYPE", "value": "SMALLINT"},
 {"fault": "catalog_value", "table": "Z.CVNULLS", "column": "V", "field": "NULLS", "value": "N"},
 {"fault": "catalog_value", "table": "Z.CKNULLY", "column": "K", "field": "NULLS", "value": "Y"}])";

class Db2zalDamagedCatalog : public Db2zalFixture
{
protected:
    // "rows table" of each VRKU410I line of a run, in order.
    static std::vector<std::string> unloadedTables(const std::string& strOutput)
    {
        static const std::regex line("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS ON [^ ]+ HOST FOR ([^ ]+) IN ");
        std::vector<std::string> tables;
        for (auto it = std::sregex_iterator(strOutput.begin(), strOutput.end(), line); it != std::sregex_iterator();
             ++it)
            tables.push_back((*it)[1].str() + " " + (*it)[2].str());
        return tables;
    }

    static inline std::string gstrDb;

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        std::string strFaults = gpzcCatalogFaults;
        std::replace(strFaults.begin(), strFaults.end(), '\n', ' ');
        gstrDb = sharedSample("small", "catalog",
                              std::string(gpzcCatalogTables) + "d['faults']=json.loads(" + pyString(strFaults) + ")\n");
    }

    // The DELIMITED records of a table's rows on the partitions, as the
    // builder's manifests give them, sorted: character values quoted, NULL
    // empty.
    static std::vector<std::string> manifestRecords(const std::string& strDb, const std::string& strTable,
                                                    int iNbPart = 1)
    {
        std::vector<std::string> v;
        for (int i = 0; i < iNbPart; i++) {
            std::istringstream manifest(
                readFile(strDb + "/manifest/" + strTable + ".NODE000" + std::to_string(i) + ".txt"));
            for (std::string strLine; std::getline(manifest, strLine);) {
                std::vector<std::string> f = split(strLine, '\t');
                std::string strRecord = f[0];
                for (size_t ul = 1; ul < f.size(); ul++)
                    strRecord += "," + (f[ul] == "\\N" ? "" : "\"" + unescape(f[ul]) + "\"");
                v.push_back(strRecord);
            }
        }
        std::sort(v.begin(), v.end());
        return v;
    }

    static std::vector<std::string> fileRecords(const std::string& strFile)
    {
        std::vector<std::string> v;
        std::istringstream in(readFile(strFile));
        for (std::string strLine; std::getline(in, strLine);)
            v.push_back(strLine);
        std::sort(v.begin(), v.end());
        return v;
    }

    Result unload(const std::string& strDb, const std::string& strTable, const std::string& strTs,
                  const std::string& strFormat = "DEL")
    {
        return run(strDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE " + strTs + "\n  SELECT * FROM Z." + strTable +
                              ";\n  OUTPUT(\"" + gstrRoot + "/" + strTable + ".del\")\n  FORMAT " + strFormat + ";\n");
    }
};

// The structure message for a table of the backup, and the damage that names
// it ("" when the test checks that message itself).
void expectStructureNamed(const std::string& strOutput, const std::string& strTable, const std::string& strDamage)
{
    EXPECT_NE(strOutput.find("VRKU480E THE TABLE STRUCTURE FOR TABLE " + strTable +
                             " IN THE BACKUP IS INCONSISTENT WITH THE CURRENT ONE"),
              std::string::npos)
        << strTable << "\n"
        << strOutput;
    if (!strDamage.empty()) {
        EXPECT_NE(strOutput.find("VRKU347E read FAILURE ON FILE catalog (damaged: table " + strTable + strDamage + ")"),
                  std::string::npos)
            << strOutput;
    }
}

TEST_F(Db2zalDamagedCatalog, EveryDamagedValueIsNamedWithTableAndColumnAndEndsWith8AndNoRowCount)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcTs;
        const char* pzcNamed; // in the message that names the damage
    };
    const Case cases[] = {
        {"CCOLNO", "SMS1", "table Z.CCOLNO, column V: its column number 255 lies beyond the table's 3 columns"},
        {"CCOLDUP", "SMS1", ": its column number 2 is not 1, its place among the table's columns"},
        {"CCPNULL", "SMS1", "table Z.CCPNULL, column V: its code page is NULL"},
        {"CDEC99", "SMS1", "table Z.CDEC99, column D: its DECIMAL precision 99 lies outside 1 to 31"},
        {"CSCALE", "SMS1", "table Z.CSCALE, column D: its DECIMAL scale 12 lies outside 0 to its precision 9"},
        {"CNULLS", "SMS1", "table Z.CNULLS, column V: its NULLS value X'47' is neither Y nor N"},
        {"CFID", "SMS1", "table Z.CFID: its object id 2 in tablespace id 2 is that of table Z.SOUND too"},
        {"CCOLTYPE", "SMS1", "table Z.CCOLTYPE, column V: its type 'XYZ' is none of the column types"},
        {"CLEN", "SMS1", "table Z.CLEN, column V: its length 70000 lies beyond that of any CHAR"},
        // A fixed-width type has one length: another is read at a wrong width.
        {"CINTLEN", "SMS1", "table Z.CINTLEN, column K: its length 4095 is not 4, the width of INTEGER"},
        {"CDBLNULL", "SMS1", "table Z.CDBLNULL, column F: its length is NULL"},
        {"CVSMALL", "DMS1", "table Z.CVSMALL, column V: its length 30 is not 2, the width of SMALLINT"},
        {"CBSMALL", "DMS1", "table Z.CBSMALL, column B: its length 1024 is not 2, the width of SMALLINT"},
        {"DFID", "DMS1",
         "object table (damaged: object 1200: its object table page 4 lies beyond the object table's map"},
        {"CLONG", "DMS1",
         "table Z.CLONG: its long tablespace SMS1 lies apart from its tablespace DMS1, and the long "
         "one is not DMS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        Result r = unload(gstrDb, c.pzcTable, c.pzcTs);
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE "), std::string::npos) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.pzcNamed), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    }
}

// A catalog that describes a column otherwise than the table's descriptor on
// page 0 would have it read with another type, width or NULL indicator: the
// table is named with VRKU480E, the column and what each side gives, gets no
// row count, and the run ends with 8. A column that the catalog lets be NULL
// and the page keeps NOT NULL reads as its twin table does.
TEST_F(Db2zalDamagedCatalog, CatalogColumnThatPage0DescribesOtherwiseIsNamedWith8)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcTs;
        const char* pzcNamed; // after "table Z.T, "
    };
    const Case cases[] = {
        {"CKBLOB", "DMS1", "column K: the catalog gives BLOB, the table's descriptor on page 0 INTEGER"},
        {"CTYPE", "SMS1", "column K: the catalog gives GRAPHIC(4), the table's descriptor on page 0 INTEGER"},
        {"CVNULLS", "DMS1",
         "column V: the catalog gives VARCHAR(30) NOT NULL, the table's descriptor on page 0 VARCHAR(30) that may be "
         "NULL"},
        {"CBNULLS", "DMS1",
         "column B: the catalog gives BLOB NOT NULL, the table's descriptor on page 0 BLOB that may be NULL"},
        {"CDEC5", "SMS1", "column D: the catalog gives DECIMAL(5,2), the table's descriptor on page 0 DECIMAL(9,2)"},
        {"CCHAR", "SMS1", "column V: the catalog gives CHAR(1), the table's descriptor on page 0 CHAR(20)"},
        // The catalog counts a GRAPHIC's length in characters, the page in bytes.
        {"CGRAPH", "SMS1", "column G: the catalog gives GRAPHIC(20), the table's descriptor on page 0 GRAPHIC(10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        Result r = unload(gstrDb, c.pzcTable, c.pzcTs);
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        expectStructureNamed(r.strOutput, std::string("Z.") + c.pzcTable, std::string(", ") + c.pzcNamed);
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    }
    Result r = unload(gstrDb, "CKNULLY", "DMS1", "DEL CCSID(1208)");
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_EQ(unloadedTables(r.strOutput), std::vector<std::string>{"20 Z.CKNULLY"}) << r.strOutput;
    Result twin = unload(gstrDb, "VSOUND", "DMS1", "DEL CCSID(1208)");
    EXPECT_EQ(twin.iStatus, 0) << twin.strOutput;
    std::string strTwin = readFile(gstrRoot + "/VSOUND.del");
    EXPECT_NE(strTwin, "");
    EXPECT_EQ(readFile(gstrRoot + "/CKNULLY.del"), strTwin);
}

// A backup catalog whose column number lies beyond the descriptor on page 0
// of the image's table, or is another column's: the table is named with
// VRKU480E and the column, and the run ends with 8.
TEST_F(Db2zalDamagedCatalog, BackupCatalogColumnNumberThatPage0DoesNotHoldIsNamedWith8)
{
    std::string strDb = sharedSample("small", "bkcolno", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':n,'tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(20)'},
            {'name':'W','type':'VARCHAR(20)'}],
 'generate':{'count':30,'seed':3}} for n in ['GOOD','BEYOND','TWICE']]
d['backup']={'timestamp':'20240101000000','dir':'img','faults':[
 {'fault':'catalog_value','table':'F.BEYOND','column':'V','field':'COLNO','value':7},
 {'fault':'catalog_value','table':'F.TWICE','column':'V','field':'COLNO','value':2}]}
)");
    std::string strFrom = " FROM \"" + strDb + "/img\";;\n";
    Result r = run(strDb, "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom +
                              "UNLOAD TABLESPACE SMS1\n  OUTPUT(\"" + gstrRoot +
                              "/bk.del\")\n  FORMAT DEL CCSID(1208)\n USING BACKUP DATABASE SAMPLE" + strFrom);
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    expectStructureNamed(r.strOutput, "F.BEYOND",
                         ", column V: its column number 7 lies outside the 3 columns of the table's descriptor on "
                         "page 0");
    expectStructureNamed(r.strOutput, "F.TWICE", "");
    // Which of the two rows of number 2 sorts first is the catalog's order.
    EXPECT_TRUE(std::regex_search(r.strOutput, std::regex("VRKU347E read FAILURE ON FILE catalog \\(damaged: table "
                                                          "F\\.TWICE, column [VW]: its column number 2 is not 1, its "
                                                          "place among the table's columns\\)")))
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

// A value the client cannot even cast is damage of the catalog, named with
// the table and the catalog column in one message: not the client's bare
// error followed by an unknown table.
TEST_F(Db2zalDamagedCatalog, CatalogValueTheClientCannotCastIsNamedOnceWith8)
{
    Result r = unload(gstrDb, "CCPTEXT", "SMS1");
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE catalog of SAMPLE (damaged: table Z.CCPTEXT: its "
                               "CODEPAGE value is not a value of the column's type)"),
              std::string::npos)
        << r.strOutput;
    const std::regex failure("VRK[0-9A-Z]{4}[ESF] ");
    auto n =
        std::distance(std::sregex_iterator(r.strOutput.begin(), r.strOutput.end(), failure), std::sregex_iterator());
    EXPECT_EQ(n, 1) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

// The three tables with a column the program cannot read, each named.
void expectUnreadTablesNamed(const std::string& strOutput)
{
    for (const char* pzcNamed : {"XML OF COLUMN V OF TABLE Z.XXML", "DECFLOAT OF COLUMN V OF TABLE Z.XDECF",
                                 "BOOLEAN OF COLUMN V OF TABLE Z.XBOOL"})
        EXPECT_NE(strOutput.find(std::string("VRKU184E ERROR : COLUMN TYPE ") + pzcNamed + " IS NOT SUPPORTED."),
                  std::string::npos)
            << pzcNamed << "\n"
            << strOutput;
}

// A tablespace unload has no way to DB2: a table with a column of a type the
// program does not read is named with the column and its type and left out,
// the tablespace's other table is unloaded, and the run fails instead of
// writing the table's rows without the column or ending well.
TEST_F(Db2zalDamagedCatalog, TablespaceUnloadOfTableWithColumnNotReadNamesItUnloadsTheOthersAndEndsWith8)
{
    Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS2\n  OUTPUT(\"" + gstrRoot +
                               "/sms2.del\")\n  FORMAT DEL;\n");
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    expectUnreadTablesNamed(r.strOutput);
    EXPECT_EQ(unloadedTables(r.strOutput), std::vector<std::string>{"40 Z.XSOUND"}) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

// The same in a database unload, where a tablespace may hold only such
// tables: each is named, the tablespaces before and after it (and the good
// table beside one) are unloaded, and the run ends with 8.
TEST_F(Db2zalDamagedCatalog, DatabaseUnloadOfTablespaceWhoseOnlyTableIsNotReadGoesOnWithTheOthersAndEndsWith8)
{
    std::string strDb = sharedSample("small", "dbunread", R"(d['tablespaces']=[
 {'name':'TSA','type':'SMS','pagesize':4096,'extentsize':2,'containers':['a0']},
 {'name':'TSB','type':'SMS','pagesize':4096,'extentsize':2,'containers':['b0']},
 {'name':'TSC','type':'DMS','pagesize':4096,'extentsize':2,'containers':['c0']},
 {'name':'TSD','type':'SMS','pagesize':4096,'extentsize':2,'containers':['d0']}]
d['tables']=[{'schema':'Z','name':n,'tablespace':ts,
 'columns':[{'name':'K','type':'INTEGER'},{'name':'V','type':'CHAR(8)'}],
 'generate':{'count':c,'seed':6}} for n,ts,c in [('XXML','TSA',10),('GOODB','TSB',20),('GOODC','TSC',30),
                                                 ('XDECF','TSC',10),('XBOOL','TSD',10)]]
d['faults']=[{'fault':'catalog_value','table':'Z.'+n,'column':'V','field':'COLTYPE','value':t}
             for n,t in [('XXML','XML'),('XDECF','DECFLOAT'),('XBOOL','BOOLEAN')]]
)");
    Result r = run(strDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD DATABASE SAMPLE\n  OUTPUT(\"" + gstrRoot +
                              "/db.del\")\n  FORMAT DEL;\n");
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    expectUnreadTablesNamed(r.strOutput);
    EXPECT_EQ(unloadedTables(r.strOutput), (std::vector<std::string>{"20 Z.GOODB", "30 Z.GOODC"})) << r.strOutput;
    EXPECT_TRUE(fs::exists(gstrRoot + "/db.del_TSC_Z_GOODC")) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

// A tablespace unload whose only table cannot be read has nothing to run:
// the table is named, the request's UNLOADs before and after it run, and the
// run ends with 8. Live (a column of a type not read, a COLCOUNT above the
// column rows) and from a backup image (a catalog that disagrees with
// itself) alike.
TEST_F(Db2zalDamagedCatalog, TablespaceUnloadWhoseOnlyTableIsNotReadLetsTheOtherUnloadsRunAndEndsWith8)
{
    std::string strDb = buildSample("small", "tsunread", R"(d['tablespaces']=[
 {'name':'TSA','type':'SMS','pagesize':4096,'extentsize':2,'containers':['a0']},
 {'name':'TSB','type':'SMS','pagesize':4096,'extentsize':2,'containers':['b0']},
 {'name':'TSC','type':'DMS','pagesize':4096,'extentsize':2,'containers':['c0']},
 {'name':'TSD','type':'SMS','pagesize':4096,'extentsize':2,'containers':['d0']}]
d['tables']=[{'schema':'Z','name':n,'tablespace':ts,
 'columns':[{'name':'K','type':'INTEGER'},{'name':'V','type':'CHAR(8)'}],
 'generate':{'count':c,'seed':6}} for n,ts,c in [('XXML','TSA',10),('GOODB','TSB',20),('GOODC','TSC',30),
                                                 ('XMORE','TSD',10)]]
d['tables'][3]['catalog_colcount']=5
d['faults']=[{'fault':'catalog_value','table':'Z.XXML','column':'V','field':'COLTYPE','value':'XML'}]
d['backup']={'timestamp':'20240101000000','dir':'img'}
)");
    std::string strImage = " FROM \"" + strDb + "/img\";";
    struct Case
    {
        const char* pzcWhat;
        std::string strGlobal;
        const char* pzcUnread; // the tablespace of the table not read
        std::string strUsing;  // what ends each UNLOAD
        std::string strNamed;
    };
    const Case cases[] = {
        {"live", "GLOBAL LOCK NO QUIESCE NO;\n", "TSA", ";\n",
         "VRKU184E ERROR : COLUMN TYPE XML OF COLUMN V OF TABLE Z.XXML IS NOT SUPPORTED."},
        // Fewer column rows than COLCOUNT: no column fails to load, and the
        // table was once left out without a word.
        {"livecount", "GLOBAL LOCK NO QUIESCE NO;\n", "TSD", ";\n",
         "VRKU347E read FAILURE ON FILE catalog (damaged: table Z.XMORE: COLCOUNT is 5 but 2 columns were found)"},
        {"backup", "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strImage + ";\n",
         "TSD", "\n USING BACKUP DATABASE SAMPLE" + strImage + ";\n",
         "VRKU347E read FAILURE ON FILE backup catalog (damaged: table Z.XMORE: COLCOUNT is 5 but 2 columns were "
         "found)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string strControl = c.strGlobal;
        for (const char* pzcTs : {"TSB", c.pzcUnread, "TSC"})
            strControl += std::string("UNLOAD TABLESPACE ") + pzcTs + "\n  OUTPUT(\"" + gstrRoot + "/" + c.pzcWhat +
                          pzcTs + ".del\")\n  FORMAT DEL CCSID(1208)" + c.strUsing;
        Result r = run(strDb, strControl);
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.strNamed), std::string::npos) << r.strOutput;
        EXPECT_EQ(unloadedTables(r.strOutput), (std::vector<std::string>{"20 Z.GOODB", "30 Z.GOODC"})) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    }
}

// A backup catalog whose COLCOUNT disagrees with the table's column rows
// cannot describe the table: in a tablespace unload each such table is named
// with both counts and left out, the others are unloaded and the run fails,
// instead of ending well without them; a SELECT naming one is refused.
TEST_F(Db2zalDamagedCatalog, BackupCatalogTableWhoseColumnCountDisagreesIsNamedWithBothCountsAndEndsWith8)
{
    std::string strDb = sharedSample("small", "bkcount", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':n,'tablespace':'SMS1','catalog_colcount':c,
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(20)'},
            {'name':'W','type':'CHAR(4)'}],
 'generate':{'count':30,'seed':3}} for n,c in [('GOOD',3),('MORE',5),('LESS',2)]]
d['backup']={'timestamp':'20240101000000','dir':'img'}
)");
    std::string strFrom = " FROM \"" + strDb + "/img\";;\n";
    Result r = run(strDb, "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom +
                              "UNLOAD TABLESPACE SMS1\n  OUTPUT(\"" + gstrRoot +
                              "/bk.del\")\n  FORMAT DEL CCSID(1208)\n USING BACKUP DATABASE SAMPLE" + strFrom);
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    for (const char* pzcNamed : {"table F.MORE: COLCOUNT is 5 but 3 columns were found",
                                 "table F.LESS: COLCOUNT is 2 but 3 columns were found"})
        EXPECT_NE(
            r.strOutput.find(std::string("VRKU347E read FAILURE ON FILE backup catalog (damaged: ") + pzcNamed + ")"),
            std::string::npos)
            << pzcNamed << "\n"
            << r.strOutput;
    EXPECT_EQ(r.strOutput.find("F.GOOD: COLCOUNT"), std::string::npos) << r.strOutput;
    EXPECT_EQ(unloadedTables(r.strOutput), std::vector<std::string>{"30 F.GOOD"}) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    // A SELECT that names such a table is refused the same way.
    r = run(strDb, "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO\n USING BACKUP CATALOG SAMPLE" + strFrom +
                       "UNLOAD TABLESPACE SMS1\n USING BACKUP DATABASE SAMPLE FROM \"" + strDb +
                       "/img\";\n  SELECT * FROM F.MORE;\n" + "  OUTPUT(\"" + gstrRoot +
                       "/more.del\")\n  FORMAT DEL CCSID(1208);\n");
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE backup catalog (damaged: table F.MORE: COLCOUNT is 5 "
                               "but 3 columns were found)"),
              std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
}

// A table altered since its backup: the current catalog gives it one column
// more or one fewer than the descriptor on page 0 of the image. Each such
// table is named with both counts, its file gets no row count and the run
// ends with 8.
TEST_F(Db2zalDamagedCatalog, BackupTableWhoseDescriptorDisagreesWithTheCatalogIsNamedWithBothCounts)
{
    std::string strDb = sharedSample("small", "bkdesc", R"(d['tablespaces']=[
 {'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':n,'tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(20)'},
            {'name':'W','type':'CHAR(4)'}],
 'generate':{'count':30,'seed':3}} for n in ['GOOD','MORE','LESS']]
d['backup']={'timestamp':'20240101000000','dir':'img'}
d['faults']=[{'fault':'catalog_columns','table':'F.MORE','count':4},
             {'fault':'catalog_columns','table':'F.LESS','count':2}]
)");
    Result r = run(strDb, "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS1\n  OUTPUT(\"" +
                              gstrRoot + "/bk.del\")\n  FORMAT DEL CCSID(1208)\n USING BACKUP DATABASE SAMPLE FROM \"" +
                              strDb + "/img\";;\n");
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    struct Case
    {
        const char* pzcTable;
        const char* pzcCounts;
    };
    const Case cases[] = {{"MORE", "the catalog gives 4 columns, the table's descriptor on page 0 3"},
                          {"LESS", "the catalog gives 2 columns, the table's descriptor on page 0 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        expectStructureNamed(r.strOutput, std::string("F.") + c.pzcTable, std::string(": ") + c.pzcCounts);
    }
    // The sound table beside them is whole, and said to be.
    EXPECT_EQ(unloadedTables(r.strOutput), std::vector<std::string>{"30 F.GOOD"}) << r.strOutput;
    EXPECT_EQ(fileRecords(gstrRoot + "/bk.del_SMS1_F_GOOD"), manifestRecords(strDb, "F.GOOD"));
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

// Three tables over two partitions. Images of four sequences read by one
// session put pages of F.DIV before their descriptor, so that the partition
// children stage them.
const char* const gpzcTwoPartitions = R"(d['partitions']=[{'number':0},{'number':1}]
d['tablespaces']=[{'name':'SMS1','type':'SMS','pagesize':4096,'extentsize':2,'containers':['s0']}]
d['tables']=[{'schema':'F','name':n,'tablespace':'SMS1',
 'columns':[{'name':'K','type':'INTEGER','not_null':True},{'name':'V','type':'VARCHAR(20)'},
            {'name':'W','type':'CHAR(4)'}],
 'generate':{'count':2400,'seed':3}} for n in ['GOOD','DIV','MORE']]
d['backup']=[{'timestamp':'20240101000000','dir':'img'},
 {'timestamp':'20240105000000','dir':'stage','sequences':4,'sessions':1,'piece_pages':1}]
d['faults']=[{'fault':'catalog_columns','table':'F.MORE','count':4}]
)";

// A backup run over two partitions: each table's file is announced when every
// partition unloaded it whole, whatever another table met; a table that one
// partition failed, or a partition child that died, gets no row count.
TEST_F(Db2zalDamagedCatalog, TwoPartitionBackupAnnouncesOnlyTablesThatEveryPartitionUnloadedWhole)
{
    std::string strDb = sharedSample("small", "bkparts", gpzcTwoPartitions);
    std::vector<std::string> vstrGood = manifestRecords(strDb, "F.GOOD", 2);
    ASSERT_EQ(vstrGood.size(), 2400u);
    // A row of F.DIV that only partition 1 holds divides by zero there.
    std::string strOnOne = split(readFile(strDb + "/manifest/F.DIV.NODE0001.txt"), '\t')[0];
    ASSERT_FALSE(strOnOne.empty());
    std::string strStage = gstrRoot + "/stage";
    struct Case
    {
        const char* pzcName;
        const char* pzcImage;
        std::vector<std::string> vstrSelects; // table and select list
        std::string strBefore;
        std::vector<std::string> vstrUnloaded; // "rows table" of each VRKU410I
        std::string strMessage;
    };
    const Case cases[] = {
        {"a table whose descriptor disagrees with the catalog on both partitions",
         "img",
         {"GOOD", "*", "MORE", "*"},
         "",
         {"2400 F.GOOD"},
         "VRKU480E THE TABLE STRUCTURE FOR TABLE F.MORE"},
        {"a row that partition 1 refuses",
         "img",
         {"GOOD", "*", "DIV", "K, 1000 / (K - " + strOnOne + ")"},
         "",
         {"2400 F.GOOD"},
         "VRKU491E 1 ROWS OF F.DIV ARE MISSING FROM OUTPUT " + gstrRoot + "/DIV.del"},
        {"a partition child killed while it stages pages",
         "stage",
         {"GOOD", "*", "DIV", "*"},
         "export ZAL_STAGE_FAULT=kill",
         {},
         "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strControl = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS1\n USING BACKUP "
                                 "DATABASE SAMPLE FROM \"" +
                                 strDb + "/" + c.pzcImage + "\";\n";
        for (size_t ul = 0; ul < c.vstrSelects.size(); ul += 2)
            strControl += "  SELECT " + c.vstrSelects[ul + 1] + " FROM F." + c.vstrSelects[ul] + ";\n  OUTPUT(\"" +
                          gstrRoot + "/" + c.vstrSelects[ul] + ".del\")\n  FORMAT DEL CCSID(1208)\n";
        fs::remove_all(strStage);
        fs::create_directories(strStage);
        fs::remove(gstrRoot + "/GOOD.del");
        Result r =
            run(strDb, strControl + ";\n", "echo 'stagedir = " + strStage + "' >>top/cfg/db2zal.cfg\n" + c.strBefore);
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.strMessage), std::string::npos) << r.strOutput;
        EXPECT_EQ(unloadedTables(r.strOutput), c.vstrUnloaded) << r.strOutput;
        if (!c.vstrUnloaded.empty()) {
            EXPECT_EQ(fileRecords(gstrRoot + "/GOOD.del"), vstrGood);
        }
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_TRUE(fs::is_empty(strStage)) << r.strOutput;
    }
}

// Two SELECTs of one table, read once: the one whose expression refuses a
// row loses it (VRKU491E, no row count), the other writes its whole file and
// is announced, by containers (a child per table) and from an image (a child
// per partition).
TEST_F(Db2zalDamagedCatalog, EachSelectOfATableIsAnnouncedOnItsOwnEvidence)
{
    std::string strDb = sharedSample("small", "bkparts", gpzcTwoPartitions);
    std::vector<std::string> vstrDiv = manifestRecords(strDb, "F.DIV", 2);
    ASSERT_EQ(vstrDiv.size(), 2400u);
    std::string strOnOne = split(readFile(strDb + "/manifest/F.DIV.NODE0001.txt"), '\t')[0];
    ASSERT_FALSE(strOnOne.empty());
    const std::string strRefused = gstrRoot + "/DIVREFUSED.del", strWhole = gstrRoot + "/DIVWHOLE.del";
    for (const char* pzcFrom : {"", "img"}) {
        SCOPED_TRACE(*pzcFrom != '\0' ? "from an image" : "by containers");
        std::string strControl = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS1\n";
        if (*pzcFrom != '\0')
            strControl += " USING BACKUP DATABASE SAMPLE FROM \"" + strDb + "/" + pzcFrom + "\";\n";
        strControl += "  SELECT K, 1000 / (K - " + strOnOne + ") FROM F.DIV;\n  OUTPUT(\"" + strRefused +
                      "\")\n  FORMAT DEL CCSID(1208)\n  SELECT * FROM F.DIV;\n  OUTPUT(\"" + strWhole +
                      "\")\n  FORMAT DEL CCSID(1208);\n";
        fs::remove(strWhole);
        Result r = run(strDb, strControl);
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU491E 1 ROWS OF F.DIV ARE MISSING FROM OUTPUT " + strRefused), std::string::npos)
            << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 2400 ROWS ON "), std::string::npos)
            << r.strOutput;
        EXPECT_NE(r.strOutput.find("F.DIV IN " + strWhole + ".\n"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("F.DIV IN " + strRefused + ".\n"), std::string::npos) << r.strOutput;
        EXPECT_EQ(fileRecords(strWhole), vstrDiv);
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

// The LOAD statements of a table that every partition unloaded are written
// beside a table that failed, as a run of a child per table writes them.
TEST_F(Db2zalDamagedCatalog, TwoPartitionBackupWritesTheLoadStatementsOfTheWholeTablesOnly)
{
    std::string strDb = sharedSample("small", "bkparts", gpzcTwoPartitions);
    std::string strControl = "GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE SMS1\n USING BACKUP "
                             "DATABASE SAMPLE FROM \"" +
                             strDb + "/img\";\n";
    for (const char* pzcTable : {"GOOD", "MORE"}) {
        std::string strOut = gstrRoot + "/" + pzcTable;
        fs::remove(strOut + ".load");
        strControl += std::string("  SELECT * FROM F.") + pzcTable + ";\n  OUTPUT(\"" + strOut + ".asc\") LOADFILE(\"" +
                      strOut + ".load\")\n  FORMAT ASC CCSID(1208)\n";
    }
    Result r = run(strDb, strControl + ";\n");
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_EQ(unloadedTables(r.strOutput), std::vector<std::string>{"2400 F.GOOD"}) << r.strOutput;
    std::string strLoad = readFile(gstrRoot + "/GOOD.load");
    EXPECT_NE(strLoad.find("LOAD FROM " + gstrRoot + "/GOOD.asc OF ASC\n"), std::string::npos) << strLoad;
    EXPECT_NE(strLoad.find("INSERT INTO F.GOOD (K,V,W);"), std::string::npos) << strLoad;
    EXPECT_EQ(readFile(gstrRoot + "/MORE.load").find("LOAD FROM"), std::string::npos);
}

// The database's code page starts every conversion: 0, NULL or a text there
// (all three reach the program as 0) is named, never an assertion.
TEST_F(Db2zalDamagedCatalog, DatabaseWithoutCodePageIsNamedAndEndsWith8)
{
    for (const char* pzcValue : {"0", "None", "'abc'"}) {
        SCOPED_TRACE(pzcValue);
        std::string strDb = sharedSample(
            "small", "dbcp", std::string("d['faults']=[{'fault':'dbcfg_value','value':") + pzcValue + "}]\n");
        Result r = run(strDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM "
                              "DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
                                  gstrRoot + "/emp.del\")\n  FORMAT DEL;\n");
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU347E read FAILURE ON FILE configuration of database SAMPLE (damaged: its code "
                                   "page is 0)"),
                  std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("Assertion"), std::string::npos) << r.strOutput;
    }
}

} // namespace
