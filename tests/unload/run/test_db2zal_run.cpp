// The built program db2zal end to end against the builder's small sample:
// the native unload and the same SELECT through DB2 (DB2 FORCE) write the same
// ASC file, equal to the builder's manifest encoded by the reader below; and
// faults of the storage, the output and the workers end the run with a
// message, exit status 8 or more, no file reported as complete and no System
// V object left (each run has an IPC namespace of its own, so what ipcs shows
// there is the run's alone).
#include "db2zal_fixture.h"
#include "floattext.h"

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

using namespace db2zaltest;

std::string pad(const std::string& str, size_t ulWidth)
{
    return str.size() >= ulWidth ? str.substr(0, ulWidth) : str + std::string(ulWidth - str.size(), ' ');
}

// The ASC record of one manifest row of EMPLOYEE for the select list
// EMPNO, LASTNAME, FIRSTNME, SALARY, BONUS: INTEGER left-justified in 11,
// VARCHAR(15) NOT NULL in 15, then for each nullable column "N" or "Y" and
// the value (blanks for NULL): CHAR(12), DECIMAL(9,2) as sign, 7 digits,
// "." and 2 digits, DOUBLE in its fewest digits right-aligned in 24.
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
        str += "N" + floattext::asc(std::stod(f[5]), false);
    }
    return str;
}

class Db2zalRun : public Db2zalFixture
{
protected:
    // The small sample, with the builder's faults when given, over one or two
    // partitions of this host, under a name.
    static std::string build(const std::string& strName, const std::string& strFaults = "", int iNbPart = 1)
    {
        std::string strEdit;
        if (!strFaults.empty())
            strEdit += "d['faults']=json.loads(" + pyString(strFaults) + ")\n";
        if (iNbPart == 2)
            strEdit += "d['partitions']=[{'number':0},{'number':1}]\n";
        return sharedSample("small", strName, strEdit);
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

// Pieces an earlier run wrote after the name a run now replaces would be
// loaded with its rows: a replacing run removes them, one that appends keeps
// them, and files of other names stay either way.
TEST_F(Db2zalRun, ReplacedOutputLeavesNoLaterPieceOfAnEarlierRun)
{
    std::string strDb = build("small");
    struct Case
    {
        const char* pzcMode;
        bool boRemoved;
    };
    for (const Case& c : {Case{"", true}, Case{" REPLACE", true}, Case{" APPEND", false}}) {
        SCOPED_TRACE(c.pzcMode);
        std::string strDir = gstrRoot + "/pieces/";
        fs::remove_all(strDir);
        fs::create_directories(strDir);
        for (const char* pzc : {"e.e001", "e.e002", "e.e004", "f.e001"})
            std::ofstream(strDir + pzc) << "earlier run\n";
        Result r = run(strDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                              "  SELECT EMPNO, LASTNAME, FIRSTNME, SALARY, BONUS FROM DB2INST1.EMPLOYEE;\n"
                              "  OUTPUT(\"" +
                                  strDir + "e.asc\"" + c.pzcMode + ") FORMAT ASC;\n");
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS ON"), std::string::npos) << r.strOutput;
        EXPECT_EQ(fs::exists(strDir + "e.e001"), !c.boRemoved);
        EXPECT_EQ(fs::exists(strDir + "e.e002"), !c.boRemoved);
        EXPECT_TRUE(fs::exists(strDir + "e.e004")); // after a gap: of no run's series
        EXPECT_TRUE(fs::exists(strDir + "f.e001"));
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
         false, ": bad check bits)"},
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
