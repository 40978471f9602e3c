// The built program db2zal end to end against the builder's small sample:
// the native unload and the same SELECT through DB2 (DB2 FORCE) write the same
// ASC file, equal to the builder's manifest encoded by the reader below; and
// faults of the storage, the output and the workers end the run with a
// message, exit status 8 or more, no file reported as complete and no System
// V object left (each run has an IPC namespace of its own, so what ipcs shows
// there is the run's alone).
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& strName)
{
    std::ifstream in(strName, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string quote(const std::string& str)
{
    std::string strQuoted = "'";
    for (char c : str)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

std::vector<std::string> split(const std::string& strLine, char c)
{
    std::vector<std::string> v;
    size_t ulStart = 0;
    for (;;) {
        size_t ulAt = strLine.find(c, ulStart);
        v.push_back(strLine.substr(ulStart, ulAt == std::string::npos ? std::string::npos : ulAt - ulStart));
        if (ulAt == std::string::npos)
            return v;
        ulStart = ulAt + 1;
    }
}

std::string userName()
{
    struct passwd* ppw = getpwuid(getuid());
    return ppw != nullptr ? ppw->pw_name : "root";
}

std::string pad(const std::string& str, size_t ulWidth)
{
    return str.size() >= ulWidth ? str.substr(0, ulWidth) : str + std::string(ulWidth - str.size(), ' ');
}

// The ASC record of one manifest row of EMPLOYEE for the select list
// EMPNO, LASTNAME, FIRSTNME, SALARY, BONUS: INTEGER left-justified in 11,
// VARCHAR(15) NOT NULL in 15, then for each nullable column "N" or "Y" and
// the value (blanks for NULL): CHAR(12), DECIMAL(9,2) as sign, 7 digits,
// "." and 2 digits, DOUBLE as "%24.14E".
std::string ascRecord(const std::string& strLine)
{
    std::vector<std::string> f = split(strLine, '\t');
    EXPECT_EQ(f.size(), 6u) << strLine;
    if (f.size() != 6)
        return "";
    const std::string strNull = "\\N";
    std::string str = pad(f[0], 11) + pad(f[1], 15);
    str += f[2] == strNull ? "Y" + std::string(12, ' ') : "N" + pad(f[2], 12);
    if (f[3] == strNull)
        str += "Y" + std::string(11, ' ');
    else {
        bool boNeg = f[3][0] == '-';
        std::string strDigits = boNeg ? f[3].substr(1) : f[3];
        size_t ulDot = strDigits.find('.');
        std::string strInt = strDigits.substr(0, ulDot), strFrac = strDigits.substr(ulDot + 1);
        str += std::string("N") + (boNeg ? "-" : "+") + std::string(7 - strInt.size(), '0') + strInt + "." + strFrac;
    }
    if (f[5] == strNull)
        str += "Y" + std::string(24, ' ');
    else {
        char ac[64];
        std::snprintf(ac, sizeof ac, "%24.14E", std::stod(f[5]));
        str += "N" + std::string(ac);
    }
    return str;
}

class Db2zalRun : public testing::Test
{
protected:
    static inline std::string gstrRoot; // builder databases and installations of the suite
    static inline bool gboUnshare = false;

    static void SetUpTestSuite()
    {
        char acTemplate[] = "/tmp/db2zalrun_XXXXXX";
        ASSERT_NE(mkdtemp(acTemplate), nullptr);
        gstrRoot = acTemplate;
        gboUnshare = std::system("unshare -i true >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(gstrRoot); }

    // The small sample, with the builder's faults when given, over one or two
    // partitions of this host, under a name.
    static std::string build(const std::string& strName, const std::string& strFaults = "", int iNbPart = 1,
                             const std::string& strBackup = "")
    {
        std::string strOut = gstrRoot + "/" + strName;
        std::string strDesc = gstrRoot + "/" + strName + ".json";
        std::string strScript = "import json,sys\nd=json.load(open(sys.argv[1]))\n";
        if (!strFaults.empty())
            strScript += "d['faults']=json.loads(sys.argv[3])\n";
        if (iNbPart == 2)
            strScript += "d['partitions']=[{'number':0},{'number':1}]\n";
        if (!strBackup.empty())
            strScript += "d['backup']=json.loads(sys.argv[4])\n";
        strScript += "json.dump(d,open(sys.argv[2],'w'))\n";
        std::ofstream(gstrRoot + "/desc.py") << strScript;
        std::string strCommand = "/usr/bin/python3 " + quote(gstrRoot + "/desc.py") + " " +
                                 quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/small.json") + " " +
                                 quote(strDesc) + " " + quote(strFaults) + " " + quote(strBackup) +
                                 " && /usr/bin/python3 " +
                                 quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py") + " -q --force " +
                                 quote(strDesc) + " " + quote(strOut);
        EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
        return strOut;
    }

    struct Result
    {
        int iStatus = -1;
        std::string strOutput;
        std::string strIpcs; // what ipcs shows in the run's namespace after it
    };

    // Runs db2zal -f on the control text against the database; strBefore is
    // shell text run first (limits), strDuring runs beside it with $P the
    // program's process id.
    Result run(const std::string& strDb, const std::string& strControl, const std::string& strBefore = "",
               const std::string& strDuring = "")
    {
        std::string strDir = gstrRoot + "/run";
        fs::remove_all(strDir);
        fs::create_directories(strDir + "/top/cfg");
        fs::create_directories(strDir + "/work");
        fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale",
                      strDir + "/top/cfg/db2zal.locale");
        // The installation's libraries (the decompression library of backup
        // images among them) are the build tree's.
        fs::create_directory_symlink(std::string(ZAL_BINARY_DIR) + "/lib", strDir + "/top/lib");
        std::string strHome = strDb + "/home/db2inst1";
        std::ofstream(strDir + "/top/cfg/db2zal.cfg")
            << "db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:" << userName()
            << "\ninsthomes = db2inst1:" << strHome << "\n";
        std::ofstream(strDir + "/control.ctl") << strControl;
        // The program's messages reach the file through a pipe, so that a
        // limit set for the program alone does not stop them.
        std::string strScript = "cd " + quote(strDir) + "\nmkfifo pipe\ncat pipe >out &\nC=$!\n(" + strBefore +
                                "\nexec env -u TOPZAL -u ZALDB2_CALLLOG LANG=C TOPZAL=" + quote(strDir + "/top") +
                                " ZALDB2_INSTHOME=" + quote(strHome) + " " +
                                quote(std::string(ZAL_BINARY_DIR) + "/unload/db2zal") + " -f " +
                                quote(strDir + "/control.ctl") + " -w " + quote(strDir + "/work") +
                                ") </dev/null >pipe 2>&1 &\nP=$!\n" + strDuring +
                                "\nwait $P\necho $? >status\nwait $C\n" + "ipcs -q -m -s | grep '^0x' >ipcs || true\n";
        std::ofstream(strDir + "/run.sh") << strScript;
        std::string strCommand = std::string(gboUnshare ? "unshare -i " : "") + "sh " + quote(strDir + "/run.sh");
        std::system(strCommand.c_str());
        Result r;
        std::istringstream(readFile(strDir + "/status")) >> r.iStatus;
        r.strOutput = readFile(strDir + "/out");
        // Without a namespace of its own the machine's objects of other
        // programs would show too: nothing is compared then.
        if (gboUnshare)
            r.strIpcs = readFile(strDir + "/ipcs");
        return r;
    }

    static std::string control(const std::string& strGlobal, const std::string& strOutput)
    {
        return "GLOBAL LOCK NO QUIESCE NO" + strGlobal + ";\nUNLOAD TABLESPACE USERSPACE1\n" +
               "  SELECT EMPNO, LASTNAME, FIRSTNME, SALARY, BONUS FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" + strOutput +
               "\")\n  FORMAT ASC;\n";
    }
};

TEST_F(Db2zalRun, NativeAndDb2ForceWriteTheManifestsRowsAsTheSameAscFile)
{
    std::string strDb = build("small");
    std::string strExpected;
    std::istringstream manifest(readFile(strDb + "/manifest/DB2INST1.EMPLOYEE.NODE0000.txt"));
    for (std::string strLine; std::getline(manifest, strLine);)
        strExpected += ascRecord(strLine);
    ASSERT_FALSE(strExpected.empty());
    std::string astrFiles[2];
    const char* apzcGlobal[2] = {"", " DB2 FORCE"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(apzcGlobal[i]);
        std::string strFile = gstrRoot + "/employee" + std::to_string(i) + ".asc";
        Result r = run(strDb, control(apzcGlobal[i], strFile));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
        EXPECT_EQ(i == 1, r.strOutput.find("VRKU102I") != std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "");
        astrFiles[i] = readFile(strFile);
        EXPECT_EQ(astrFiles[i], strExpected);
    }
    EXPECT_EQ(astrFiles[0], astrFiles[1]);
}

// The records of a file of fixed-length records, sorted: the table parts of
// two partitions write into one file in no fixed order.
std::vector<std::string> sortedRecords(const std::string& str, size_t ulLength)
{
    std::vector<std::string> v;
    for (size_t ul = 0; ul + ulLength <= str.size(); ul += ulLength)
        v.push_back(str.substr(ul, ulLength));
    EXPECT_EQ(str.size() % ulLength, 0u);
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Db2zalRun, BothPartitionsOfATwoPartitionTableAreUnloadedByBothPaths)
{
    std::string strDb = build("two", "", 2);
    std::vector<std::string> vstrExpected;
    for (const char* pzcNode : {"NODE0000", "NODE0001"}) {
        std::istringstream manifest(readFile(strDb + "/manifest/DB2INST1.EMPLOYEE." + pzcNode + ".txt"));
        for (std::string strLine; std::getline(manifest, strLine);)
            vstrExpected.push_back(ascRecord(strLine));
    }
    std::sort(vstrExpected.begin(), vstrExpected.end());
    ASSERT_EQ(vstrExpected.size(), 5u);
    for (const char* pzcGlobal : {"", " DB2 FORCE"}) {
        SCOPED_TRACE(pzcGlobal);
        std::string strFile = gstrRoot + "/two.asc";
        Result r = run(strDb, control(pzcGlobal, strFile));
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos) << r.strOutput;
        EXPECT_EQ(sortedRecords(readFile(strFile), vstrExpected[0].size()), vstrExpected);
    }
}

TEST_F(Db2zalRun, FaultsEndWithAMessageAndStatus8AndLeaveNothingInIpcs)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcFaults; // builder faults, JSON
        const char* pzcBefore;
        const char* pzcDuring;
        bool boFifo; // the output is a FIFO no one reads, so the worker waits
        const char* pzcMessage;
    };
    // The worker to kill is the second child of the run: the first is the
    // message server, started long before the group child.
    const char* pzcKill = "for i in $(seq 1 400); do S=$(pgrep -P $P | head -1); [ -n \"$S\" ] && break; sleep 0.05; "
                          "done\nfor i in $(seq 1 400); do C=$(pgrep -P $P | grep -vx \"$S\" | head -1); "
                          "[ -n \"$C\" ] && break; sleep 0.05; done\nkill -KILL $C";
    const Case cases[] = {
        {"missing container",
         R"([{"fault": "missing_container", "tablespace": "USERSPACE1", "container": 0, "table": "DB2INST1.EMPLOYEE"}])",
         "", "", false, "VRKU347E open FAILURE ON FILE"},
        {"bad page", R"([{"fault": "bad_check_bits", "table": "DB2INST1.EMPLOYEE", "page": 0, "sector": 1}])", "", "",
         false, "is damaged: bad check bits"},
        {"full output", "", "ulimit -f 0", "", false, "VRKU347E write FAILURE ON FILE"},
        {"killed worker", "", "", pzcKill, true, "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strDb = build("fault" + std::to_string(i++), c.pzcFaults);
        std::string strFile = gstrRoot + "/fault.asc";
        fs::remove(strFile);
        if (c.boFifo) {
            ASSERT_EQ(mkfifo(strFile.c_str(), 0600), 0);
        }
        Result r = run(strDb, control("", strFile), c.pzcBefore, c.pzcDuring);
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.pzcMessage), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

} // namespace
