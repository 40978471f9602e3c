// The built program db2zal on control files against the builder database: a
// sound request passes the control step and stops only at a step this build
// lacks; a request that fails a check prints the check's message and ends
// with exit status 8 before the run step starts.
#include "control_fixture.h"
#include "failure_check.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Db2zalControl : public ControlStep
{
protected:
    struct Result
    {
        int iStatus;
        std::string strOutput;
        std::string strTrace; // the $CTRL trace
    };

    // Runs db2zal -f on the control text with an installation that names the
    // builder's instance; the trace of the control step is kept.
    Result runProgram(const std::string& strControl)
    {
        fs::path top = fs::path(strDir) / "topzal";
        fs::path work = fs::path(strDir) / "work";
        fs::create_directories(top / "cfg");
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale", top / "cfg" / "db2zal.locale",
                      fs::copy_options::overwrite_existing);
        std::string strConfig = readFile(strDir + "/db2zal.cfg");
        std::ofstream(top / "cfg" / "db2zal.cfg", std::ios::trunc) << strConfig;
        std::ofstream(top / "cfg" / "db2zal.trace", std::ios::trunc) << "$CTRL\n";
        std::ofstream(fs::path(strDir) / "control.ctl", std::ios::trunc) << strControl;
        std::string strCommand = "cd " + shellQuote(strDir) +
                                 " && env -u TOPZAL -u ZALDB2_CALLLOG LANG=C TOPZAL=" + shellQuote(top.string()) +
                                 " ZALDB2_INSTHOME=" + shellQuote(gstrOut + "/home/db2inst1") + " " +
                                 shellQuote(std::string(ZAL_BINARY_DIR) + "/unload/db2zal") + " -f " +
                                 shellQuote(strDir + "/control.ctl") + " --traces -w " + shellQuote(work.string()) +
                                 " </dev/null >" + shellQuote(strDir + "/out") + " 2>&1";
        int iStatus = std::system(strCommand.c_str());
        Result r{WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, readFile(strDir + "/out"), ""};
        EXPECT_TRUE(failureExplained(r.iStatus, r.strOutput));
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind("$CTRL_", 0) == 0)
                r.strTrace += readFile(entry.path().string());
        return r;
    }
};

constexpr const char* kAuthMissing = "db2utilGetAuthorizations (DB2 client services) is not available in this build";

} // namespace

TEST_F(Db2zalControl, ChecksOfTheControlStepEndTheRunWithTheirMessages)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcControl;
        std::vector<std::string> vstrExpected; // in this order
        std::vector<std::string> vstrAbsent;
        int iStatus = 8;
    };
    // Longer than the direct reader parses: its tree would nest deeper than a
    // stack holds, so the text is DB2's, which DB2 NO refuses.
    std::string strLongSum = "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO";
    for (int i = 0; i < 60000; i++)
        strLongSum += " + 1";
    strLongSum += " FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"long.del\") FORMAT DEL;\n";
    const Case cases[] = {
        {"a SELECT longer than the direct reader parses",
         strLongSum.c_str(),
         {"VRKU063I", "VRKU101E DB2 NO SPECIFIED, PROCESSING TERMINATED."},
         {"VRKU464I"}},
        {"the sample",
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
         "  SELECT EMPNO, LASTNAME, FIRSTNME, SALARY FROM DB2INST1.EMPLOYEE;\n"
         "  OUTPUT(\"employee.asc\")\n  FORMAT ASC;\n",
         {"VRKU462I", "VRKU463I", "VRKU464I", "VRKU410I ZAL UTILITY HAS UNLOADED ",
          "VRKU502I employee.asc IS WRITTEN IN CCSID 819\n", "VRKU465I", "VRKU412I"},
         {"VRKU063I", "VRKU366I"},
         0},
        {"a misspelt column",
         "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNOX FROM DB2INST1.EMPLOYEE;\n  FORMAT DEL;\n",
         {"VRKU024E COLUMN EMPNOX IS NOT PART OF THE TABLE .", "VRKU463I",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x108a001)"},
         {"VRKU464I", "VRKU101E", "VRKU063I"}},
        {"a misspelt column where DB2 may run the SELECT",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNOX FROM DB2INST1.EMPLOYEE;\n  FORMAT DEL;\n",
         {"VRKU010I ITEM STARTING AT (2,10) ENDING AT(2,16)\n", "VRKU024E COLUMN EMPNOX IS NOT PART OF THE TABLE .",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x108a001)"},
         {"VRKU063I", "VRKU103W", "VRKU306E", "VRKU464I"}},
        {"an unknown table",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.NOSUCH;\n  FORMAT DEL;\n",
         {"VRKU331E UNKNOWN TABLE DB2INST1.NOSUCH IN DATABASE SAMPLE OF INSTANCE db2inst1",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x116a009)"},
         {"VRKU464I"}},
        {"TARGET keys outside the select list",
         "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n"
         "  TARGET KEYS((LASTNAME)) FORMAT DEL;\n",
         {"VRKU375E INVALID COLUMN IN TARGET KEYS CLAUSE", "VRKU366I ZAL RETURN CODE 8"},
         {"VRKU464I"}},
        {"a TARGET TABLE in a format that cannot be split",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n"
         "  TARGET TABLE(DB2INST1.DEPT) FORMAT IXF;\n",
         {"VRKU485E OUTPUT FORMAT NOT SUPPORTED WHEN A TARGET CLAUSE IS SPECIFIED",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x105a027)"},
         {"VRKU464I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        Result r = runProgram(c.pzcControl);
        if (r.strOutput.find(kAuthMissing) != std::string::npos)
            GTEST_SKIP() << "the authorisation step is not in this build: " << r.strOutput;
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        size_t ulAt = 0;
        for (const std::string& str : c.vstrExpected) {
            size_t ulFound = r.strOutput.find(str, ulAt);
            EXPECT_NE(ulFound, std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
            if (ulFound != std::string::npos)
                ulAt = ulFound + str.size();
        }
        for (const std::string& str : c.vstrAbsent)
            EXPECT_EQ(r.strOutput.find(str), std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
        if (std::string(c.pzcName) == "the sample") {
            // The trace shows the SELECT's path and its checked columns.
            EXPECT_NE(r.strTrace.find("SELECT DB2INST1.EMPLOYEE path NATIVE flags 0x2"), std::string::npos)
                << r.strTrace;
            EXPECT_NE(r.strTrace.find("column 1 EMPNO: input 0x0002 output 0xc002 length 11 CCSID 0"),
                      std::string::npos)
                << r.strTrace;
        }
    }
}
