// The built program db2zal unloading from backup images of the builder's
// samples, the catalog read from the image (USING BACKUP CATALOG): the files of
// every format hold what the unload from the live containers writes, for
// uncompressed and compressed images, one and three sessions, sessions in
// threads and in child processes, and tables whose pages come before their
// descriptor. Faults of the image and of the stage directory end the run with
// a message and status 8 or more, leaving no stage file and no System V object.
#include "db2zal_fixture.h"
#include "ixf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

const char* const kFormats[] = {"DELIMITED", "ASC", "IXF", "DSNTIAUL"};

struct Table
{
    const char* pzcTablespace;
    const char* pzcName;  // qualified
    const char* pzcNoLob; // select list for DSNTIAUL, which takes no LOB; none for *
};

struct Sample
{
    const char* pzcSample;
    const char* pzcDatabase;
    std::vector<Table> tables;
};

const Sample kSmall = {"small", "SAMPLE", {{"USERSPACE1", "DB2INST1.EMPLOYEE", nullptr}}};
const Sample kAlltypes = {"alltypes",
                          "ALLTYPES",
                          {{"USERSPACE1", "TEST.ALLTYPES",
                            "ID, C_SMALLINT, C_BIGINT, C_DEC, C_DEC_EVEN, C_REAL, C_DOUBLE, C_CHAR, C_VARCHAR, "
                            "C_CHAR_BIT, C_VARCHAR_BIT, C_LONGVARCHAR, C_GRAPHIC, C_VARGRAPHIC, C_LONGVARGRAPHIC, "
                            "C_DATE, C_TIME, C_TIMESTAMP, C_CP850"},
                           {"USERSPACE1", "TEST.FORMS", "ID, AMOUNT, CODE, NOTE, DAY, MEMO"},
                           {"USERSPACE1", "TEST.ADDED", nullptr},
                           {"SMS16K", "TEST.SMS16", nullptr}}};

// The images of every sample: one and three sequences, raw and compressed,
// and four sequences read by one session, which puts pages of some tables
// before their descriptor.
const char* const kBackups =
    "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'},"
    "{'timestamp':'20240102000000','dir':'zip1','compress':True},"
    "{'timestamp':'20240103000000','dir':'plain3','sequences':3},"
    "{'timestamp':'20240104000000','dir':'zip3','sequences':3,'compress':True},"
    "{'timestamp':'20240105000000','dir':'stage','sequences':4,'sessions':1,'piece_pages':1}]\n";

// How the run reaches the image.
struct Source
{
    const char* pzcDir; // none: the live containers
    bool boTsm;         // through the vendor library, sessions in child processes
};

class Db2zalBackup : public Db2zalFixture
{
protected:
    static std::string strStage() { return gstrRoot + "/stage"; }

    // The shell lines that give a run its stage directory and, for the
    // vendor library, the library and the directory it serves.
    static std::string before(const std::string& strDb, const Source& src)
    {
        std::string str = "echo 'stagedir = " + strStage() + "' >>top/cfg/db2zal.cfg\n";
        if (src.boTsm)
            str += "echo 'tsm_api = " + std::string(ZAL_VENDOR_LIB) +
                   "' >>top/cfg/db2zal.cfg\nexport ZALVENDOR_DIR=" + quote(strDb + "/" + src.pzcDir) + "\n";
        return str;
    }

    static std::string usingClause(const std::string& strDb, const Sample& s, const Source& src, bool boCatalog)
    {
        std::string str = std::string(" USING BACKUP ") + (boCatalog ? "CATALOG " : "DATABASE ") + s.pzcDatabase;
        if (src.boTsm)
            return str + " USE TSM OPEN 3 SESSIONS;";
        return str + " FROM \"" + strDb + "/" + src.pzcDir + "\";";
    }

    // A control without DB2 that unloads USERSPACE1 by the SELECT and OUTPUT
    // given, from the live database or the source's image.
    static std::string noDb2Control(const std::string& strDb, const Sample& s, const Source& src,
                                    const std::string& strSelect)
    {
        std::string str = std::string("GLOBAL LOCK NO QUIESCE NO DB2 NO") +
                          (src.pzcDir != nullptr ? usingClause(strDb, s, src, true) : "") +
                          ";\nUNLOAD TABLESPACE USERSPACE1\n";
        if (src.pzcDir != nullptr)
            str += " " + usingClause(strDb, s, src, false) + "\n";
        return str + strSelect;
    }

    // One UNLOAD per table and format into strOut.<table>.<format>.
    static std::string control(const std::string& strDb, const Sample& s, const Source& src, const std::string& strOut)
    {
        std::string str = std::string("GLOBAL CONNECT TO ") + s.pzcDatabase + " LOCK NO QUIESCE NO" +
                          (src.pzcDir != nullptr ? usingClause(strDb, s, src, true) : "") + ";\n";
        for (const Table& t : s.tables)
            for (const char* pzcFormat : kFormats) {
                str += std::string("UNLOAD TABLESPACE ") + t.pzcTablespace + "\n";
                if (src.pzcDir != nullptr)
                    str += " " + usingClause(strDb, s, src, false) + "\n";
                bool boList = t.pzcNoLob != nullptr && std::string(pzcFormat) == "DSNTIAUL";
                str += std::string("  SELECT ") + (boList ? t.pzcNoLob : "*") + " FROM " + t.pzcName +
                       ";\n  OUTPUT(\"" + strOut + "." + t.pzcName + "." + pzcFormat + "\")\n  FORMAT " + pzcFormat +
                       ";\n";
            }
        return str;
    }

    // Rows by file, from the program's VRKU410I lines.
    static std::map<std::string, int> rowsByFile(const std::string& strOutput)
    {
        std::map<std::string, int> m;
        std::regex re("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS ON .* IN (.*)\\.");
        for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), re), end; it != end; ++it)
            m[(*it)[2]] = std::stoi((*it)[1]);
        return m;
    }

    // What must be equal between two unloads of a file. The rows of a table
    // of several containers come in no fixed order from the containers, and
    // an IXF header carries the time of the run: the records are compared as
    // sorted lists, the IXF file through its reader.
    static std::vector<std::string> content(const std::string& strFile, const std::string& strFormat, int iRows)
    {
        std::string str = readFile(strFile);
        std::vector<std::string> v;
        if (strFormat == "IXF" && !str.empty()) {
            IxfFile f = ixfRead(str);
            EXPECT_EQ(f.sError, "") << strFile;
            v.push_back(f.sTable + "|" + f.sQualifier + "|" + std::to_string(f.iColumnCount) + "|" +
                        std::to_string(f.iSbcsCp) + "|" + std::to_string(f.iDbcsCp));
            for (const IxfColumn& c : f.vcol)
                v.push_back(c.sName + "|" + std::to_string(c.iSqlType) + "|" + std::to_string(c.iLength) + "|" +
                            std::to_string(c.iPrecision) + "|" + std::to_string(c.iScale) + "|" +
                            std::to_string(c.boNullable) + "|" + c.sDefault);
            std::vector<std::string> rows;
            for (const IxfRow& r : f.vrow) {
                std::string strRow;
                for (const auto& o : r)
                    strRow += (o ? "=" + *o : std::string("-")) + "\x1f";
                rows.push_back(strRow);
            }
            EXPECT_EQ(rows.size(), size_t(iRows)) << strFile;
            std::sort(rows.begin(), rows.end());
            v.insert(v.end(), rows.begin(), rows.end());
            return v;
        }
        if (strFormat == "DELIMITED") {
            // A text may hold a line end: lines, not rows, are compared.
            std::istringstream in(str);
            for (std::string strLine; std::getline(in, strLine);)
                v.push_back(strLine);
            std::sort(v.begin(), v.end());
            return v;
        }
        if (strFormat != "IXF" && iRows > 0) {
            // Records of one length: the file's size over its rows.
            EXPECT_EQ(str.size() % size_t(iRows), 0u) << strFile;
            size_t ulLen = str.size() / size_t(iRows);
            for (size_t ul = 0; ul + ulLen <= str.size(); ul += ulLen)
                v.push_back(str.substr(ul, ulLen));
        }
        EXPECT_EQ(v.size(), size_t(iRows)) << strFile;
        std::sort(v.begin(), v.end());
        return v;
    }

    struct Unload
    {
        Result r;
        std::map<std::string, int> rows;
    };

    Unload unload(const std::string& strDb, const Sample& s, const Source& src, const std::string& strOut)
    {
        std::filesystem::remove_all(strStage());
        std::filesystem::create_directories(strStage());
        Unload u;
        u.r = run(strDb, control(strDb, s, src, strOut), before(strDb, src));
        u.rows = rowsByFile(u.r.strOutput);
        return u;
    }

    // Every format of every table of the sample from each image source
    // equals the unload from the containers.
    void expectSameAsContainers(const Sample& s, const std::vector<Source>& sources)
    {
        std::string strDb = sharedSample(s.pzcSample, std::string(s.pzcSample) + "bk", kBackups);
        std::string strRef = gstrRoot + "/" + s.pzcSample + ".ref";
        Unload ref = unload(strDb, s, {nullptr, false}, strRef);
        // Generated names hold characters the single-byte outputs lack: a warning.
        ASSERT_TRUE(ref.r.iStatus == 0 || (ref.r.iStatus == 4 && ref.r.strOutput.find("VRKU427W") != std::string::npos))
            << ref.r.strOutput;
        for (const Source& src : sources) {
            SCOPED_TRACE(std::string(src.pzcDir) + (src.boTsm ? " through the vendor library" : ""));
            std::string strOut = gstrRoot + "/" + s.pzcSample + "." + src.pzcDir + (src.boTsm ? ".tsm" : "");
            Unload u = unload(strDb, s, src, strOut);
            EXPECT_EQ(u.r.iStatus, ref.r.iStatus) << u.r.strOutput;
            EXPECT_NE(u.r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << u.r.strOutput;
            EXPECT_EQ(u.r.strIpcs, "");
            EXPECT_TRUE(std::filesystem::is_empty(strStage()));
            for (const Table& t : s.tables)
                for (const char* pzcFormat : kFormats) {
                    std::string strSuffix = std::string(".") + t.pzcName + "." + pzcFormat;
                    SCOPED_TRACE(strSuffix);
                    int iRows = ref.rows[strRef + strSuffix];
                    EXPECT_EQ(u.rows[strOut + strSuffix], iRows);
                    std::string strRefFile = readFile(strRef + strSuffix), strFile = readFile(strOut + strSuffix);
                    EXPECT_EQ(strFile.size(), strRefFile.size());
                    EXPECT_EQ(content(strOut + strSuffix, pzcFormat, iRows),
                              content(strRef + strSuffix, pzcFormat, iRows));
                }
        }
    }
};

TEST_F(Db2zalBackup, SmallSampleFromEveryImageWritesWhatTheContainersGive)
{
    expectSameAsContainers(kSmall, {{"plain1", false},
                                    {"zip1", false},
                                    {"plain3", false},
                                    {"zip3", false},
                                    {"plain3", true},
                                    {"zip3", true},
                                    {"stage", false}});
}

// Each DEL, DELIMITED and ASC file is followed by the code page of its text, once, on every
// path: the locale's where the control file names none (819 under LANG=C, as from cron;
// 1208 under a UTF-8 locale), else the one named. IXF and DSNTIAUL files get no such line.
TEST_F(Db2zalBackup, EveryTextFileIsNamedWithItsCodePageOnEveryPath)
{
    std::string strDb = sharedSample("small", "smallbk", kBackups);
    const Source image = {"plain1", false};
    struct Case
    {
        const char* pzcLabel;
        bool boImage;
        const char* pzcGlobal;
        const char* pzcEnv;
        int iLocale; // the locale's code page
    };
    const Case cases[] = {
        {"containers", false, "", "", 819},
        {"DB2 FORCE", false, " DB2 FORCE", "", 819},
        {"image", true, "", "", 819},
        {"containers, UTF-8 locale", false, "", "LANG=en_US.UTF-8", 1208},
    };
    struct File
    {
        const char* pzcSuffix;
        const char* pzcOptions;
        int iCcsid; // 0: the locale's; -1: no line
    };
    const File files[] = {
        {"del", "FORMAT DEL", 0},       {"delimited", "CCSID(943) FORMAT DELIMITED", 943},
        {"asc", "FORMAT ASC", 0},       {"ixf", "FORMAT IXF", -1},
        {"tia", "FORMAT DSNTIAUL", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLabel);
        std::string strOut = gstrRoot + "/codepage";
        std::string strControl = std::string("GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO") + c.pzcGlobal +
                                 (c.boImage ? usingClause(strDb, kSmall, image, true) : "") +
                                 ";\nUNLOAD TABLESPACE USERSPACE1\n";
        if (c.boImage)
            strControl += " " + usingClause(strDb, kSmall, image, false) + "\n";
        for (const File& f : files)
            strControl += std::string("  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"") + strOut + "." + f.pzcSuffix +
                          "\") " + f.pzcOptions + "\n";
        strControl += ";\n";
        std::filesystem::remove_all(strStage());
        std::filesystem::create_directories(strStage());
        strRunEnv = c.pzcEnv;
        Result r = run(strDb, strControl, before(strDb, image));
        strRunEnv.clear();
        EXPECT_LE(r.iStatus, 4) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
        size_t ulLines = 0;
        for (size_t ul = r.strOutput.find("VRKU502I "); ul != std::string::npos;
             ul = r.strOutput.find("VRKU502I ", ul + 1))
            ulLines++;
        EXPECT_EQ(ulLines, 3u) << r.strOutput;
        for (const File& f : files) {
            std::string strFile = strOut + "." + f.pzcSuffix;
            SCOPED_TRACE(strFile);
            size_t ulUnloaded = r.strOutput.find(" IN " + strFile + ".\n");
            ASSERT_NE(ulUnloaded, std::string::npos) << r.strOutput;
            std::string strSaid = "VRKU502I " + strFile + " IS WRITTEN IN CCSID ";
            size_t ulSaid = r.strOutput.find(strSaid);
            if (f.iCcsid < 0) {
                EXPECT_EQ(ulSaid, std::string::npos) << r.strOutput;
                continue;
            }
            // After the file is announced whole, and once.
            ASSERT_NE(ulSaid, std::string::npos) << r.strOutput;
            std::string strCcsid = std::to_string(f.iCcsid != 0 ? f.iCcsid : c.iLocale);
            EXPECT_EQ(r.strOutput.find(strSaid + strCcsid + "\n"), ulSaid) << r.strOutput;
            EXPECT_GT(ulSaid, ulUnloaded) << r.strOutput;
            EXPECT_EQ(r.strOutput.find(strSaid, ulSaid + 1), std::string::npos) << r.strOutput;
        }
    }
}

// Every column type, value-compressed and added columns, long fields, LOBs
// and 16 KiB pages; a run over the whole sample takes long in the sanitized
// build, so the sample goes through one image of each kind.
TEST_F(Db2zalBackup, AllTypesFromImagesWritesWhatTheContainersGive)
{
    expectSameAsContainers(kAlltypes, {{"plain1", false}, {"zip3", true}, {"stage", false}});
}

// The image whose four sequences one session reads in order puts pages of
// FORMS (page 0 in sequence 3) and SMS16 (in sequence 2) before their
// descriptor: the test above reads them through stage files.
TEST_F(Db2zalBackup, StagingImageHasPagesBeforeTheirDescriptor)
{
    std::string strDb = sharedSample("alltypes", "alltypesstage", kBackups);
    std::string strScript = gstrRoot + "/page0.py";
    std::ofstream(strScript) << "import json,sys\nm=json.load(open(sys.argv[1]+'/backup.json'))\n"
                                "b=[x for x in m['backups'] if x['dir'].endswith('/stage')][0]\n"
                                "for f in b['files']:\n"
                                "  for o in f['objects']:\n"
                                "    if o['type']==0 and o['tablespace']!=0 and o['offset']==0:\n"
                                "      print(o['tablespace'],o['token'],f['sequence'])\n";
    std::string strOut = gstrRoot + "/page0.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + quote(strScript) + " " + quote(strDb) + " >" + quote(strOut)).c_str()),
              0);
    std::string str = readFile(strOut);
    int iLater = 0;
    std::istringstream in(str);
    for (int iTs, iToken, iSeq; in >> iTs >> iToken >> iSeq;)
        iLater += iSeq > 1;
    EXPECT_GE(iLater, 2) << str;
}

// Columns of distinct types over every source type family; the images
// carry SYSDATATYPES, but "notypes" has a catalog of three tables only. NOTE
// was added after the first two rows: they read as its default, a text of
// more than 254 bytes that only the catalog's DEFAULT gives an image.
const char* const kDistinctEdit =
    "d['types']=[{'schema':'S','name':'MONEY','source':'DECIMAL(9,2)'},"
    "{'schema':'S','name':'LABEL','source':'VARCHAR(20)'},{'schema':'S','name':'STAMP','source':'TIMESTAMP'},"
    "{'schema':'S','name':'CODE','source':'CHAR(3)','id':2000},{'schema':'S','name':'RATE','source':'DOUBLE'},"
    "{'schema':'S','name':'NOTE','source':'VARCHAR(300)'}]\n"
    "d['tables'].append({'schema':'S','name':'ACCOUNT','tablespace':'USERSPACE1','columns':["
    "{'name':'ID','type':'INTEGER','not_null':True},{'name':'AMOUNT','type':'MONEY','not_null':True,'default':'1.25'},"
    "{'name':'OWNER','type':'S.LABEL'},{'name':'OPENED','type':'STAMP'},{'name':'CODE','type':'CODE'},"
    "{'name':'RATE','type':'RATE'},{'name':'NOTE','type':'NOTE','not_null':True,'default':'n'*279+'.'}],"
    "'added_columns':{'count':1,'rows':2},'rows':["
    "[1,'10.50','a','2005-11-28-13.45.30.000001','X1',0.5,'n'*279+'.'],[2,'-0.01',None,None,None,None,'n'*279+'.'],"
    "[3,'9999999.99','b;\"c','0001-01-01-00.00.00.000000','ABC',-1e300,'written']]})\n"
    "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'},"
    "{'timestamp':'20240104000000','dir':'zip3','sequences':3,'compress':True},"
    "{'timestamp':'20240106000000','dir':'notypes','datatypes':False}]\n";

// A table with columns of distinct types: the image's catalog gives them their
// source types as the live catalog does, so the DELIMITED and ASC files are
// byte for byte those of the containers read with the live catalog, whether
// the catalog tablespace is SMS or DMS, and so are those of the same SELECT
// run by DB2. A catalog without SYSDATATYPES names the column it cannot
// describe and unloads nothing.
TEST_F(Db2zalBackup, DistinctColumnsUnloadAlikeWithTheLiveAndTheImagesCatalog)
{
    const Sample s = {"small", "SAMPLE", {{"USERSPACE1", "S.ACCOUNT", nullptr}}};
    auto controlOf = [&s](const std::string& strDb, const Source& src, const std::string& strOut, bool boSql = false) {
        std::string str = std::string("GLOBAL CONNECT TO SAMPLE LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
                          (src.pzcDir != nullptr ? usingClause(strDb, s, src, true) : "") + ";\n";
        for (const char* pzcFormat : {"DELIMITED", "ASC"}) {
            str += "UNLOAD TABLESPACE USERSPACE1\n";
            if (src.pzcDir != nullptr)
                str += " " + usingClause(strDb, s, src, false) + "\n";
            str += std::string("  SELECT * FROM S.ACCOUNT;\n  OUTPUT(\"") + strOut + "." + pzcFormat +
                   "\")\n  FORMAT " + pzcFormat + ";\n";
        }
        return str;
    };
    struct Catalog
    {
        const char* pzcName;
        const char* pzcEdit;
        std::vector<Source> sources;
    };
    const Catalog catalogs[] = {
        {"distinct", "", {{"plain1", false}, {"zip3", true}}},
        {"distinctdms",
         "d['tablespaces'].insert(0,{'name':'SYSCATSPACE','id':0,'type':'DMS','pagesize':4096,'extentsize':4,"
         "'containers':['cat0']})\n",
         {{"plain1", false}}},
    };
    for (const Catalog& cat : catalogs) {
        SCOPED_TRACE(cat.pzcName);
        // Private: the image without types is reached by its name in the suite's directory.
        std::string strDb = buildSample("small", cat.pzcName, std::string(kDistinctEdit) + cat.pzcEdit);
        std::string strRef = gstrRoot + "/" + cat.pzcName + ".ref";
        std::filesystem::remove_all(strStage());
        std::filesystem::create_directories(strStage());
        Result ref = run(strDb, controlOf(strDb, {nullptr, false}, strRef), before(strDb, {nullptr, false}));
        ASSERT_EQ(ref.iStatus, 0) << ref.strOutput;
        ASSERT_EQ(rowsByFile(ref.strOutput)[strRef + ".DELIMITED"], 3) << ref.strOutput;
        EXPECT_NE(readFile(strRef + ".DELIMITED").find(",\"" + std::string(279, 'n') + ".\"\n2,"), std::string::npos);
        std::string strSql = gstrRoot + "/" + cat.pzcName + ".sql";
        Result sql = run(strDb, controlOf(strDb, {nullptr, false}, strSql, true), before(strDb, {nullptr, false}));
        EXPECT_EQ(sql.iStatus, 0) << sql.strOutput;
        for (const char* pzcFormat : {".DELIMITED", ".ASC"})
            EXPECT_EQ(readFile(strSql + pzcFormat), readFile(strRef + pzcFormat)) << "through DB2" << pzcFormat;
        for (const Source& src : cat.sources) {
            SCOPED_TRACE(std::string(src.pzcDir) + (src.boTsm ? " through the vendor library" : ""));
            std::string strOut = gstrRoot + "/" + cat.pzcName + "." + src.pzcDir;
            std::filesystem::remove_all(strStage());
            std::filesystem::create_directories(strStage());
            Result r = run(strDb, controlOf(strDb, src, strOut), before(strDb, src));
            EXPECT_EQ(r.iStatus, 0) << r.strOutput;
            for (const char* pzcFormat : {".DELIMITED", ".ASC"}) {
                std::string strFile = readFile(strOut + pzcFormat);
                EXPECT_FALSE(strFile.empty()) << pzcFormat;
                EXPECT_EQ(strFile, readFile(strRef + pzcFormat)) << pzcFormat;
            }
        }
    }
    std::string strDb = gstrRoot + "/distinct";
    std::string strOut = gstrRoot + "/distinct.notypes";
    std::filesystem::remove_all(strStage());
    std::filesystem::create_directories(strStage());
    Source src{"notypes", false};
    Result r = run(strDb, controlOf(strDb, src, strOut), before(strDb, src));
    EXPECT_GE(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU184E ERROR : COLUMN TYPE DISTINCT OF COLUMN AMOUNT OF TABLE S.ACCOUNT IS NOT "
                               "SUPPORTED."),
              std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    EXPECT_FALSE(std::filesystem::exists(strOut + ".DELIMITED"));
}

// A SELECT refused while it is parsed (a date no month has) names no table:
// with the catalog of an image, as with the live one, the run ends with the
// parser's message and level 8, not on an internal check.
TEST_F(Db2zalBackup, SelectRefusedWhileParsedEndsAsWithTheLiveCatalog)
{
    std::string strDb =
        sharedSample("small", "parsefail", "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n");
    ASSERT_FALSE(strDb.empty());
    const Sample s = {"small", "SAMPLE", {}};
    for (const Source& src : {Source{nullptr, false}, Source{"plain1", false}}) {
        SCOPED_TRACE(src.pzcDir != nullptr ? src.pzcDir : "live");
        std::string str = noDb2Control(strDb, s, src,
                                       "  SELECT EMPNO, DATE('2005-02-29') FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
                                           gstrRoot + "/parsefail.del\") FORMAT DELIMITED;\n");
        Result r = run(strDb, str, before(strDb, src));
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU005E ERROR CONVERTING A CONSTANT IN AN EXPRESSION"), std::string::npos)
            << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU101E DB2 NO SPECIFIED"), std::string::npos) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU366I ZAL RETURN CODE 8"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("Assertion"), std::string::npos) << r.strOutput;
    }
}

// A quoted name keeps its case: the catalog, live or the image's, names the
// table it holds in upper case after VRKU331E.
TEST_F(Db2zalBackup, TableNamedInAnotherCaseIsShownAsTheCatalogHoldsIt)
{
    std::string strDb =
        sharedSample("small", "parsefail", "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n");
    ASSERT_FALSE(strDb.empty());
    const Sample s = {"small", "SAMPLE", {}};
    for (const Source& src : {Source{nullptr, false}, Source{"plain1", false}}) {
        SCOPED_TRACE(src.pzcDir != nullptr ? src.pzcDir : "live");
        std::string str = noDb2Control(strDb, s, src,
                                       "  SELECT * FROM \"db2inst1\".\"employee\";\n  OUTPUT(\"" + gstrRoot +
                                           "/case.del\") FORMAT DELIMITED;\n");
        Result r = run(strDb, str, before(strDb, src));
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        std::string strHint = std::string("VRKU331E UNKNOWN TABLE db2inst1.employee IN DATABASE SAMPLE OF INSTANCE "
                                          "db2inst1\nVRK0000I : THE ") +
                              (src.pzcDir != nullptr ? "IMAGE" : "DATABASE") + " HOLDS DB2INST1.EMPLOYEE: A NAME " +
                              "WRITTEN BARE IS FOLDED TO UPPER CASE, ONE IN DOUBLE QUOTES KEEPS ITS CASE";
        EXPECT_NE(r.strOutput.find(strHint), std::string::npos) << r.strOutput;
        EXPECT_FALSE(std::filesystem::exists(gstrRoot + "/case.del"));
    }
}

// A directory without the image: the file sought and what is there are
// named once, after the storage's own code.
TEST_F(Db2zalBackup, ImageNotFoundNamesTheFileSoughtOnce)
{
    std::string strDb =
        sharedSample("small", "parsefail", "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n");
    ASSERT_FALSE(strDb.empty());
    std::string strFrom = " FROM \"" + strDb + "\" TAKEN AT 2023;";
    std::string str = "GLOBAL LOCK NO QUIESCE NO DB2 NO USING BACKUP CATALOG SAMPLE" + strFrom +
                      ";\nUNLOAD TABLESPACE USERSPACE1\n USING BACKUP DATABASE SAMPLE" + strFrom +
                      "\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" + gstrRoot +
                      "/missing.del\") FORMAT DELIMITED;\n";
    Result r = run(strDb, str, before(strDb, Source{"plain1", false}));
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    std::string strSought = "VRKU471E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE 6 = "
                            "OBJECT SPECIFIED CANNOT BE FOUND).\n"
                            "VRKU506I THE IMAGE FILE SOUGHT IS SAMPLE.0.db2inst1.NODE*.CATN*.2023*.001 IN \"" +
                            strDb + "\": NO FILE THERE HAS THAT NAME, AND NONE IS AN IMAGE FILE\n";
    size_t ulAt = r.strOutput.find(strSought);
    EXPECT_NE(ulAt, std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU506I", ulAt + strSought.size()), std::string::npos) << r.strOutput;
}

TEST_F(Db2zalBackup, FaultsEndWithAMessageAndLeaveNoStageFileNorSystemVObject)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcBackup; // the image, with its faults
        bool boTsm;
        const char* pzcLimit;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"truncated image",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1,"
         "'faults':[{'fault':'truncated_object','sequence':2,'object':40,'keep':100}]}",
         false, "", "VRKU347E"},
        {"corrupt object in the middle",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1,"
         "'faults':[{'fault':'bad_eyecatcher','sequence':2,'object':40}]}",
         false, "", "VRKU347E"},
        {"corrupt object, sessions in child processes",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1,"
         "'faults':[{'fault':'bad_eyecatcher','sequence':2,'object':40}]}",
         true, "", "VRKU347E"},
        // The second file is one of another backup: refused before its objects.
        {"file of another backup",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1,"
         "'faults':[{'fault':'foreign_timestamp','sequence':2}]}",
         false, "", "19990101000000, partition 0; the image's first file is of ALLTYPES, 20240201000000"},
        {"file of another backup, sessions in child processes",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1,"
         "'faults':[{'fault':'foreign_timestamp','sequence':2}]}",
         true, "", "a file of another backup)"},
        // The second file of a compressed image of the same time among the
        // plain image's: its objects cannot be expanded.
        {"compressed file among a plain image's",
         "[{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1},"
         "{'timestamp':'20240201000000','dir':'zip','sequences':3,'piece_pages':1,'compress':True}]",
         false, "cp ../fault5/zip/*.002 ../fault5/bk/\n", "in an image without compression information)"},
        // Pages staged to a directory that takes no more than a page.
        {"full stage directory", "{'timestamp':'20240201000000','dir':'bk','sequences':4,'sessions':1,'piece_pages':1}",
         false, "ulimit -f 8", "VRKU478E AN ERROR OCCURRED WHILE STAGING"},
        // Files cut where a buffer of 256 KiB ends, or just after: whole
        // buffers read without a fault. The last file lacks its closing
        // object; from an earlier one pages of the table's objects are missing.
        {"last file cut on a buffer boundary",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1}", false,
         "f=$(ls ../fault7/bk/*.003); truncate -s $(( $(stat -c %s $f) - 262144 )) $f",
         "the last file of the image ends without its closing object SQLUBACKUPTAIL: it is cut short"},
        {"second file cut on a buffer boundary",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1}", false,
         "f=$(ls ../fault8/bk/*.002); truncate -s $(( 4096 + 262144 )) $f", "a page of it is not in the source"},
        {"second file cut just after a buffer boundary",
         "{'timestamp':'20240201000000','dir':'bk','sequences':3,'piece_pages':1}", false,
         "f=$(ls ../fault9/bk/*.002); truncate -s $(( $(stat -c %s $f) - 262144 + 1000 )) $f",
         "runs past the 488 bytes left in its buffer"},
    };
    Sample s = kAlltypes;
    s.tables = {{"USERSPACE1", "TEST.FORMS", "ID, AMOUNT, CODE, NOTE, DAY, MEMO"}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        // Private: a case copies files of another image into its own.
        std::string strDb =
            buildSample("alltypes", "fault" + std::to_string(i++), std::string("d['backup']=") + c.pzcBackup + "\n");
        Source src{"bk", c.boTsm};
        std::string strOut = gstrRoot + "/fault";
        std::filesystem::remove_all(strStage());
        std::filesystem::create_directories(strStage());
        Result r = run(strDb, control(strDb, s, src, strOut), before(strDb, src) + c.pzcLimit);
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.pzcMessage), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_TRUE(std::filesystem::is_empty(strStage()));
    }
}

} // namespace
