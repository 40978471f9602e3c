// End to end: db2zal unloads the tables of the sample's DMS tablespaces from
// backup images of the database, and each file equals, byte for byte, the
// file of the unload from the live containers; images raw and compressed,
// read in one session and in three. A damaged image or extent map ends the
// run with a message and status 8, leaving no stage file.
#include "db2zal_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace db2zaltest;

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
        gstrDb = buildSample("alltypes", "dmsbk", kEdit);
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
            EXPECT_TRUE(strFile == expected[i]) << kTables[i].pzcName;
        }
    }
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
