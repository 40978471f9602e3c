// End to end: db2zal unloads the tables of the sample's DMS tablespaces from
// backup images of the database, and each file holds the records of the file
// of the unload from the live containers (in the order the image gives the
// pages when its tablespace streams); images raw and compressed, read in one
// session and in three. A damaged image or extent map ends the run with a
// message and status 8, leaving no stage file.
#include "db2zal_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace db2zaltest;

using uchar = unsigned char;

// The sample's DMS tables (8 KiB pages with LOBs, a map with single-indirect
// entries, long objects in a 32 KiB long tablespace) and a table whose map
// needs double-indirect entries; three images of it. Each data tablespace
// keeps one container: the containers' readers of several hand extents over
// as they finish them, so only then is the live file's order fixed (the
// reader's tests compare striped containers page by page).
const char* const kEdit =
    "for t in d['tablespaces']:\n"
    "    if t['name']=='DMS8K':\n"
    "        t['containers']=t['containers'][:1]; t.pop('stripes',None)\n"
    "cols=[{'name':'K','type':'INTEGER','not_null':True}]+"
    "[{'name':'C%d'%i,'type':'CHAR(254)','not_null':True} for i in range(14)]\n"
    "d['tables'].append({'schema':'TEST','name':'TWOLEVEL','tablespace':'DMSDATA','columns':cols,"
    "'generate':{'count':3950,'seed':21},'records':{'map_entries':1}})\n"
    "d['backup']=[{'timestamp':'20240301000000','dir':'plain'},"
    "{'timestamp':'20240302000000','dir':'multi','sequences':3,'piece_pages':16},"
    "{'timestamp':'20240303000000','dir':'zip','sequences':3,'compress':True,'piece_pages':16},"
    "{'timestamp':'20240304000000','dir':'f_trunc','sequences':2,'faults':[{'fault':'truncated_object',"
    "'sequence':2,'type':'SQLUDMSTABLESPACEDATA','keep':700}]},"
    "{'timestamp':'20240305000000','dir':'f_eye','faults':[{'fault':'bad_eyecatcher',"
    "'type':'SQLUDMSTABLESPACEDATA','tablespace':4}]}]\n";

// One consumer a table part, as a table part read from an image has: the
// rows of the live unload are then written in page order too.
const char* const kOneConsumer = "echo 'nbcpu = 1' >>top/cfg/db2zal.cfg";

struct Table
{
    const char* pzcTablespace;
    const char* pzcName;
    const char* pzcFormat;
};

const Table kTables[] = {
    {"DMS8K", "TEST.DMSWIDE", "DEL"},
    {"DMSDATA", "TEST.DMSMAP", "DEL"},
    {"DMSDATA", "TEST.DMSLONGS", "DEL"},
    {"DMSDATA", "TEST.TWOLEVEL", "DEL"},
};

class Db2zalBackupDms : public Db2zalFixture
{
protected:
    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        gstrDb = sharedSample("alltypes", "dmsbk", kEdit);
    }

    // One UNLOAD per table, each into its own file under strPrefix; the
    // backup clause when given.
    static std::string control(const std::string& strPrefix, const std::string& strBackup)
    {
        std::string str = "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 NO;\n";
        int i = 0;
        for (const Table& t : kTables) {
            str += std::string("UNLOAD TABLESPACE ") + t.pzcTablespace + "\n";
            if (!strBackup.empty())
                str += "  " + strBackup + ";\n";
            str += std::string("  SELECT * FROM ") + t.pzcName + ";\n  OUTPUT(\"" + strPrefix + std::to_string(i++) +
                   "\")\n  FORMAT " + t.pzcFormat + ";\n";
        }
        return str;
    }

    static std::string backup(const std::string& strDir, int iSessions)
    {
        return "USING BACKUP DATABASE ALLTYPES FROM \"" + gstrDb + "/" + strDir + "\" PARALLELISM " +
               std::to_string(iSessions);
    }

    // The configuration's additions: one consumer, and the stage directory.
    static std::string settings()
    {
        return std::string(kOneConsumer) + "\nmkdir -p " + gstrRoot + "/stage\necho 'stagedir = " + gstrRoot +
               "/stage' >>top/cfg/db2zal.cfg";
    }

    // What the runs left in the stage directory, which is made empty.
    static std::vector<std::string> stageFiles()
    {
        std::vector<std::string> v;
        fs::create_directories(gstrRoot + "/stage");
        for (auto& e : fs::recursive_directory_iterator(gstrRoot + "/stage"))
            v.push_back(e.path().string());
        return v;
    }

    static inline std::string gstrDb;
};

TEST_F(Db2zalBackupDms, FilesFromTheImageEqualTheFilesFromTheContainers)
{
    std::string strLive = gstrRoot + "/live";
    Result live = run(gstrDb, control(strLive, ""), settings());
    // Generated names hold characters the single-byte outputs lack: a warning.
    ASSERT_TRUE(live.iStatus == 0 || (live.iStatus == 4 && live.strOutput.find("VRKU427W") != std::string::npos))
        << live.strOutput;
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(kTables); i++) {
        expected.push_back(readFile(strLive + std::to_string(i)));
        EXPECT_GT(expected.back().size(), 1000u) << kTables[i].pzcName;
    }
    struct Case
    {
        const char* pzcDir;
        int iSessions;
    };
    for (const Case& c : {Case{"plain", 1}, Case{"multi", 1}, Case{"multi", 3}, Case{"zip", 1}, Case{"zip", 3}}) {
        SCOPED_TRACE(std::string(c.pzcDir) + " sessions " + std::to_string(c.iSessions));
        std::string strPrefix = gstrRoot + "/" + c.pzcDir + std::to_string(c.iSessions) + "_";
        Result r = run(gstrDb, control(strPrefix, backup(c.pzcDir, c.iSessions)), settings());
        EXPECT_EQ(r.iStatus, live.iStatus) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "");
        EXPECT_EQ(stageFiles(), std::vector<std::string>{});
        for (size_t i = 0; i < std::size(kTables); i++) {
            std::string strFile = readFile(strPrefix + std::to_string(i));
            EXPECT_EQ(strFile.size(), expected[i].size()) << kTables[i].pzcName;
            EXPECT_TRUE(sortedLines(strFile) == sortedLines(expected[i])) << kTables[i].pzcName;
        }
    }
}

// The streamed table TWOLEVEL (some 16 MB of pages) from the plain image in
// each mode: the file holds the containers' records, the trace says how the
// tablespace was read and what its table piled. Under a file-size limit of
// 2 MB (the program's output is small) a tablespace read by object ids, or by
// extent maps that come before the data they name, piles nothing and
// completes; staged whole it cannot, and says so with status 8.
TEST_F(Db2zalBackupDms, ModesOfTheOptionsStreamATableLargerThanTheStageAllows)
{
    const std::string strControl = "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 NO;\n"
                                   "UNLOAD TABLESPACE DMSDATA " +
                                   backup("plain", 1) + ";\n  SELECT K FROM TEST.TWOLEVEL;\n  OUTPUT(\"" + gstrRoot +
                                   "/k.%s\") FORMAT DEL;\n";
    auto control = [&](const std::string& strName) {
        std::string str = strControl;
        return str.replace(str.find("%s"), 2, strName);
    };
    Result live = run(gstrDb, control("live"), settings());
    ASSERT_EQ(live.iStatus, 0) << live.strOutput;
    std::vector<std::string> expected = sortedLines(readFile(gstrRoot + "/k.live"));
    ASSERT_EQ(expected.size(), 3950u);
    struct Case
    {
        const char* pzcName;
        const char* pzcOptions; // lines of db2zal.cfg
        const char* pzcLimit;
        const char* pzcMode;  // the trace's words for it
        const char* pzcPiled; // what the table's trace line says it piled, none to skip
        int iStatus;
    };
    const Case cases[] = {
        {"ids", "ptk009 = 0", "ulimit -f 4096", "streamed by object ids", " 0 staged", 0},
        {"maps", "ptk009 = 1", "ulimit -f 4096", "streamed by extent maps", " 0 staged", 0},
        {"whole", "ptk010 = 1", "", "staged whole", nullptr, 0},
        {"whole_limited", "ptk010 = 1", "ulimit -f 4096", "staged whole", nullptr, 8},
    };
    strRunArgs = "--traces";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strBefore = settings() + "\necho '" + c.pzcOptions +
                                "' >>top/cfg/db2zal.cfg\necho '$BCK ' >top/cfg/db2zal.trace\n" + c.pzcLimit;
        Result r = run(gstrDb, control(c.pzcName), strBefore);
        std::string strTrace;
        for (const auto& e : fs::directory_iterator(gstrRoot + "/run/work"))
            if (e.path().filename().string().rfind("$BCK", 0) == 0)
                strTrace += readFile(e.path().string());
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        EXPECT_NE(strTrace.find(std::string(" ") + c.pzcMode + "\n"), std::string::npos) << strTrace;
        EXPECT_EQ(stageFiles(), std::vector<std::string>{});
        if (c.pzcPiled != nullptr) {
            EXPECT_NE(strTrace.find(c.pzcPiled), std::string::npos) << strTrace;
        }
        if (c.iStatus == 0) {
            EXPECT_EQ(sortedLines(readFile(gstrRoot + "/k." + c.pzcName)), expected);
        } else {
            EXPECT_NE(r.strOutput.find("VRKU478E AN ERROR OCCURRED WHILE STAGING"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
    }
    strRunArgs.clear();
}

// A table with long columns reads its long values by page number, and those
// pages may come after its data pages in the image: its tablespace and the
// one holding its long data are staged whole whatever the options say. Each
// setting gives the containers' records; a stage smaller than the two
// tablespaces ends the run with status 8, the stage directory and the
// tablespace named, no file reported unloaded and no stage file left; the peak stage use stays within the two
// tablespaces' containers.
TEST_F(Db2zalBackupDms, LongColumnsStageTheirTablespacesWholeInEveryMode)
{
    const std::string strControl = "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 NO;\n"
                                   "UNLOAD TABLESPACE DMSDATA " +
                                   backup("plain", 1) + ";\n  SELECT * FROM TEST.DMSLONGS;\n  OUTPUT(\"" + gstrRoot +
                                   "/longs.%s\") FORMAT DEL CCSID(1208);\n";
    auto control = [&](const std::string& strName) {
        std::string str = strControl;
        return str.replace(str.find("%s"), 2, strName);
    };
    Result live = run(gstrDb, control("live"), settings());
    ASSERT_EQ(live.iStatus, 0) << live.strOutput;
    std::string strLive = readFile(gstrRoot + "/longs.live");
    std::vector<std::string> expected = sortedLines(strLive);
    ASSERT_EQ(expected.size(), 300u);
    uintmax_t ullContainers = 0;
    for (const auto& e : fs::recursive_directory_iterator(gstrDb + "/db")) {
        std::string strName = e.path().filename().string();
        if (e.is_regular_file() && (strName.rfind("dmsdata.", 0) == 0 || strName.rfind("dmslong.", 0) == 0))
            ullContainers += e.file_size();
    }
    ASSERT_GT(ullContainers, 4u << 20);
    struct Case
    {
        const char* pzcName;
        const char* pzcOptions; // a line of db2zal.cfg
        const char* pzcLimit;
        int iStatus;
    };
    // The limit (2 MB) holds the file unloaded, not the tablespaces.
    ASSERT_LT(strLive.size(), 2u << 20);
    const Case cases[] = {
        {"ids", "ptk009 = 0", "", 0},
        {"maps", "ptk009 = 1", "", 0},
        {"whole", "ptk010 = 1", "", 0},
        {"ids_limited", "ptk009 = 0", "ulimit -f 4096", 8},
        {"maps_limited", "ptk009 = 1", "ulimit -f 4096", 8},
    };
    // Samples the stage directory's size while the program runs.
    const std::string strDuring =
        "while kill -0 $P 2>/dev/null; do du -sb " + gstrRoot + "/stage | cut -f1 >>stage.use; sleep 0.05; done";
    strRunArgs = "--traces";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strBefore = settings() + "\necho '" + c.pzcOptions +
                                "' >>top/cfg/db2zal.cfg\necho '$BCK ' >top/cfg/db2zal.trace\n" + c.pzcLimit;
        Result r = run(gstrDb, control(c.pzcName), strBefore, strDuring);
        std::string strTrace;
        for (const auto& e : fs::directory_iterator(gstrRoot + "/run/work"))
            if (e.path().filename().string().rfind("$BCK", 0) == 0)
                strTrace += readFile(e.path().string());
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        // DMSDATA and DMSLONG, neither streamed.
        size_t ulWhole = 0;
        for (size_t ul = strTrace.find(" staged whole\n"); ul != std::string::npos;
             ul = strTrace.find(" staged whole\n", ul + 1))
            ulWhole++;
        EXPECT_EQ(ulWhole, 2u) << strTrace;
        EXPECT_EQ(strTrace.find(" streamed by "), std::string::npos) << strTrace;
        EXPECT_EQ(stageFiles(), std::vector<std::string>{});
        uintmax_t ullPeak = 0;
        std::istringstream use(readFile(gstrRoot + "/run/stage.use"));
        for (uintmax_t ull; use >> ull;)
            ullPeak = std::max(ullPeak, ull);
        EXPECT_LE(ullPeak, ullContainers);
        if (c.iStatus == 0) {
            EXPECT_TRUE(sortedLines(readFile(gstrRoot + "/longs." + c.pzcName)) == expected);
        } else {
            EXPECT_NE(r.strOutput.find("VRKU478E AN ERROR OCCURRED WHILE STAGING"), std::string::npos) << r.strOutput;
            // The directory, the cause and the tablespace, not a code alone.
            EXPECT_NE(r.strOutput.find("VRKU347E write FAILURE ON FILE " + gstrRoot + "/stage/"), std::string::npos)
                << r.strOutput;
            EXPECT_NE(r.strOutput.find(" (File too large, staging tablespace DMS"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
    }
    strRunArgs.clear();
}

// An option that parses and changes nothing is said once per run, however
// often the control file gives it; the file is the one without it.
TEST_F(Db2zalBackupDms, OptionWithoutEffectIsSaidOnceAndChangesNothing)
{
    auto control = [&](const std::string& strOption, const std::string& strName) {
        std::string str = "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 NO;\n";
        for (int i = 0; i < 2; i++)
            str += "UNLOAD TABLESPACE DMSDATA" + strOption + "\n  SELECT * FROM TEST.DMSMAP;\n  OUTPUT(\"" + gstrRoot +
                   "/opt." + strName + std::to_string(i) + "\") FORMAT DEL CCSID(1208);\n";
        return str;
    };
    Result plain = run(gstrDb, control("", "plain"), settings());
    ASSERT_EQ(plain.iStatus, 0) << plain.strOutput;
    EXPECT_EQ(plain.strOutput.find("VRK0000I"), std::string::npos) << plain.strOutput;
    Result threads = run(gstrDb, control(" THREADS 2", "threads"), settings());
    EXPECT_EQ(threads.iStatus, 0) << threads.strOutput;
    const std::string strSaid = "VRK0000I : THREADS HAS NO EFFECT IN THIS BUILD\n";
    size_t ulAt = threads.strOutput.find(strSaid);
    EXPECT_NE(ulAt, std::string::npos) << threads.strOutput;
    EXPECT_EQ(threads.strOutput.find(strSaid, ulAt + 1), std::string::npos) << threads.strOutput;
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(readFile(gstrRoot + "/opt.threads" + std::to_string(i)),
                  readFile(gstrRoot + "/opt.plain" + std::to_string(i)));
}

// CONNECT TO names the database every path reads, over the configuration's
// default (SAMPLE, which this instance lacks): the containers, the SQL path
// and an image give the same rows; without it the run fails naming SAMPLE.
TEST_F(Db2zalBackupDms, ConnectToNamesTheDatabaseOfEveryPath)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcGlobal; // after the database
        bool boImage;
    };
    const Case cases[] = {
        {"containers", " DB2 NO", false},
        {"sql", " DB2 FORCE", false},
        {"image", " DB2 NO", true},
    };
    std::string strExpected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        auto control = [&](const std::string& strConnect, const std::string& strFile) {
            return "GLOBAL" + strConnect + " LOCK NO QUIESCE NO" + c.pzcGlobal + ";\nUNLOAD TABLESPACE DMSDATA" +
                   (c.boImage ? "\n  " + backup("plain", 1) + ";" : "") +
                   "\n  SELECT * FROM TEST.DMSMAP;\n  OUTPUT(\"" + gstrRoot + "/connect." + strFile +
                   "\") FORMAT DEL CCSID(1208);\n";
        };
        Result r = run(gstrDb, control(" CONNECT TO ALLTYPES", c.pzcName), settings());
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRK0000I"), std::string::npos) << r.strOutput;
        std::vector<std::string> lines = sortedLines(readFile(gstrRoot + "/connect." + c.pzcName));
        EXPECT_GT(lines.size(), 100u);
        if (strExpected.empty())
            strExpected = readFile(gstrRoot + "/connect." + c.pzcName);
        else
            EXPECT_TRUE(lines == sortedLines(strExpected));
        Result without = run(gstrDb, control("", std::string(c.pzcName) + ".without"), settings());
        EXPECT_GE(without.iStatus, 8) << without.strOutput;
        EXPECT_NE(without.strOutput.find("SAMPLE"), std::string::npos) << without.strOutput;
    }
}

// The pages a dump shows, by pool page number, from the hexadecimal lines
// that follow each "Dump buffer" line (bytes 16 to 19 of a page) or each
// "Head page" line of the debug traces.
std::map<std::string, std::set<uint32_t>> dumpedPages(const std::string& strTrace, uint16_t usObject)
{
    std::map<std::string, std::set<uint32_t>> m;
    std::istringstream in(strTrace);
    std::vector<uint8_t> bytes;
    std::string strKind;
    auto flush = [&]() {
        // Other dumps show whole pages too: a map page says so at byte 22.
        bool boKind = strKind == "head" || (bytes.size() >= 23 && bytes[22] == 0x40);
        if (boKind && bytes.size() >= 22 && (bytes[20] << 8 | bytes[21]) == usObject)
            m[strKind].insert(uint32_t(bytes[16]) << 24 | uint32_t(bytes[17]) << 16 | uint32_t(bytes[18]) << 8 |
                              bytes[19]);
        bytes.clear();
        strKind.clear();
    };
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.find("Dump buffer of size") != std::string::npos ||
            strLine.find("Head page ") != std::string::npos) {
            flush();
            strKind = strLine.find("Head page ") != std::string::npos ? "head" : "emp";
            continue;
        }
        size_t ulAt = strLine.find(" : ");
        if (strKind.empty() || ulAt == std::string::npos || bytes.size() >= 32)
            continue;
        std::istringstream hex(strLine.substr(ulAt + 3));
        for (std::string strByte; bytes.size() < 32 && hex >> strByte && strByte.size() == 2 &&
                                  std::isxdigit(uchar(strByte[0])) && std::isxdigit(uchar(strByte[1]));)
            bytes.push_back(uint8_t(std::stoi(strByte, nullptr, 16)));
    }
    flush();
    return m;
}

// --dump-emp and --dump-dat on DMSMAP from the image: the map pages dumped
// are the builder's map pages of the table (its anchor extent and the direct
// extents of its single-indirect entries), the page headers dumped are the
// builder's data pages of the table.
TEST_F(Db2zalBackupDms, DumpsShowTheBuildersExtentMapAndPages)
{
    std::string strWhere = gstrRoot + "/dmsmap.where";
    std::string strCmd = "/usr/bin/python3 -c \"import json,sys; b=json.load(open(sys.argv[1])); "
                         "t=b['partitions'][0]['tables']['TEST.DMSMAP']; print(t['id'], t['anchor']); "
                         "print(' '.join(map(str, t['map_pages']))); print(' '.join(map(str, t['pool_pages'])))\" " +
                         gstrDb + "/build.json > " + strWhere;
    ASSERT_EQ(std::system(strCmd.c_str()), 0);
    std::istringstream where(readFile(strWhere));
    uint32_t ulId = 0, ulAnchor = 0;
    where >> ulId >> ulAnchor;
    auto line = [&]() {
        std::string strLine;
        std::getline(where >> std::ws, strLine);
        std::istringstream in(strLine);
        std::set<uint32_t> set;
        for (uint32_t ul; in >> ul;)
            set.insert(ul);
        return set;
    };
    std::set<uint32_t> maps = line();
    std::set<uint32_t> pages = line();
    ASSERT_GT(pages.size(), 10u);
    // The anchor extent and the direct extents its indirect page names.
    ASSERT_GT(maps.size(), 2u);
    ASSERT_EQ(maps.count(ulAnchor), 1u);
    std::string strControl = "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 NO;\nUNLOAD TABLESPACE DMSDATA " +
                             backup("plain", 1) + ";\n  SELECT * FROM TEST.DMSMAP;\n  OUTPUT(\"" + gstrRoot +
                             "/dump.del\") FORMAT DEL CCSID(1208);\n";
    strRunArgs = "--traces --dump-emp --dump-dat";
    Result r = run(gstrDb, strControl, settings() + "\necho '$CHARD $TSD ' >top/cfg/db2zal.trace");
    strRunArgs.clear();
    ASSERT_EQ(r.iStatus, 0) << r.strOutput;
    std::string strTrace;
    for (const auto& e : fs::directory_iterator(gstrRoot + "/run/work"))
        if (e.path().filename().string().rfind("$", 0) == 0)
            strTrace += readFile(e.path().string());
    std::map<std::string, std::set<uint32_t>> dumped = dumpedPages(strTrace, uint16_t(ulId));
    EXPECT_EQ(dumped["emp"], maps);
    EXPECT_EQ(dumped["head"], pages);
    EXPECT_NE(strTrace.find("Record type : 0x"), std::string::npos);
}

TEST_F(Db2zalBackupDms, DamagedImageEndsWithAMessageAndStatus8AndLeavesNoStageFile)
{
    struct Case
    {
        const char* pzcDir;
        int iSessions;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"f_trunc", 2, "VRKU347E read FAILURE ON FILE ALLTYPES.0.db2inst1.NODE0000."},
        {"f_eye", 1, "VRKU347E read FAILURE ON FILE ALLTYPES.0.db2inst1.NODE0000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcDir);
        Result r = run(gstrDb, control(gstrRoot + "/" + c.pzcDir + "_", backup(c.pzcDir, c.iSessions)), settings());
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.pzcMessage), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "");
        EXPECT_EQ(stageFiles(), std::vector<std::string>{});
    }
}

} // namespace
