// The built program db2zal on control files against the builder database: a
// sound request passes the control step and stops only at a step this build
// lacks; a request that fails a check prints the check's message and ends
// with exit status 8 before the run step starts.
#include "control_fixture.h"
#include "failure_check.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Adds to the fixture a way to run the real program as a separate process, so that exit status,
// printed messages and trace are judged as a user would get them.
class Db2zalControl : public ControlStep
{
protected:
    struct Result
    {
        // Exit status as the shell reports it, or -1 when the shell itself did not end by a normal
        // exit.
        int iStatus;
        std::string strOutput;
        std::string strTrace; // the $CTRL trace
    };

    // Runs db2zal -f on the control text with an installation that names the
    // builder's instance; the trace of the control step is kept. A run past
    // iSeconds is killed (status 124).
    Result runProgram(const std::string& strControl, int iSeconds = 0)
    {
        fs::path top = fs::path(strDir) / "topzal";
        fs::path work = fs::path(strDir) / "work";
        fs::create_directories(top / "cfg");
        // A test calls this many times, so the work directory is emptied first; otherwise trace
        // files of an earlier run would be read as part of this one.
        fs::remove_all(work);
        fs::create_directories(work);
        // Overwriting is needed from the second run on, because the installation directory stays
        // in place between runs and copy_file would otherwise throw on the existing file.
        fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale", top / "cfg" / "db2zal.locale",
                      fs::copy_options::overwrite_existing);
        std::string strConfig = readFile(strDir + "/db2zal.cfg");
        std::ofstream(top / "cfg" / "db2zal.cfg", std::ios::trunc) << strConfig;
        // The line in this file names the trace wanted; together with --traces on the command line
        // it yields the $CTRL_ files collected below.
        std::ofstream(top / "cfg" / "db2zal.trace", std::ios::trunc) << "$CTRL\n";
        std::ofstream(fs::path(strDir) / "control.ctl", std::ios::trunc) << strControl;
        // The command changes to the test directory first, so that relative names such as
        // employee.asc are created there. Both variables are removed from the inherited
        // environment and TOPZAL is then set to the private installation, which keeps the
        // developer's own settings out. Input comes from /dev/null so that the program cannot wait
        // on a terminal, and errors share one file with normal output, which lets messages be
        // checked in sequence.
        std::string strCommand = "cd " + shellQuote(strDir) +
                                 " && env -u TOPZAL -u ZALDB2_CALLLOG LANG=C TOPZAL=" + shellQuote(top.string()) +
                                 " ZALDB2_INSTHOME=" + shellQuote(gstrOut + "/home/db2inst1") + " " +
                                 (iSeconds > 0 ? "timeout " + std::to_string(iSeconds) + " " : std::string()) +
                                 shellQuote(std::string(ZAL_BINARY_DIR) + "/unload/db2zal") + " -f " +
                                 shellQuote(strDir + "/control.ctl") + " --traces -w " + shellQuote(work.string()) +
                                 " </dev/null >" + shellQuote(strDir + "/out") + " 2>&1";
        int iStatus = std::system(strCommand.c_str());
        Result r{WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, readFile(strDir + "/out"), ""};
        // An expectation rather than an assertion: the trace is still collected and the caller
        // still gets the result to report on.
        EXPECT_TRUE(failureExplained(r.iStatus, r.strOutput));
        // Several trace files may match. They are joined in directory order, which is unspecified,
        // so callers should only search the text for single lines.
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind("$CTRL_", 0) == 0)
                r.strTrace += readFile(entry.path().string());
        return r;
    }
};

// Text that marks a build without the authorisation step; the test below skips when it appears in
// the output.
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
        // Most cases expect a refusal, so only those that unload successfully give a status, 0.
        int iStatus = 8;
    };
    // Longer than the direct reader parses: its tree would nest deeper than a
    // stack holds, so the text is DB2's, which DB2 NO refuses.
    std::string strLongSum = "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO";
    // Each turn adds one more operator, so the sum has 60,000 of them and the text grows by
    // 240,000 characters.
    for (int i = 0; i < 60000; i++)
        strLongSum += " + 1";
    strLongSum += " FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"long.del\") FORMAT DEL;\n";
    // DATE_B has the delimiter twice: a field of 32,008 bytes is written, one
    // of 32,808 would not fit its 16-bit length.
    auto dateDelim = [](size_t ulLen) {
        // Only the delimiter's length varies. A date has 8 digits, so 16,000 gives 2 * 16,000 + 8
        // = 32,008 bytes, and 16,400 gives 2 * 16,400 + 8 = 32,808, on either side of the limit of
        // 32,767.
        return "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, HIREDATE FROM DB2INST1.EMPLOYEE;\n"
               "  OUTPUT(\"dates.del\") FORMAT DELIMITED OPTIONS DATE DATE_B DATEDELIM '" +
               std::string(ulLen, '#') + "';\n";
    };
    // These strings are named variables because the cases keep only pointers into them; they must
    // stay alive and unchanged until the loop has ended.
    std::string strWideDate = dateDelim(16000), strTooWideDate = dateDelim(16400);
    // TIMESTAMP_A holds the time delimiter thrice: 16,400 of them make a field past 32,767 bytes.
    std::string strTooWideTime = "GLOBAL DB2 NO;\nUNLOAD TABLESPACE DATATS\n  SELECT I, TS FROM DB2INST1.ALLT;\n"
                                 "  OUTPUT(\"times.del\") FORMAT DELIMITED OPTIONS TIMESTAMP TIMESTAMP_A TIMEDELIM '" +
                                 std::string(16400, '#') + "';\n";
    // A NULL indicator wider than 32,767 bytes is a field of that width in
    // the fixed formats.
    std::string strWideNull = "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                              "  OUTPUT(\"wide.asc\") FORMAT ASC OPTIONS NULL '" +
                              std::string(40000, '?') + "' '-';\n";
    // VRKU464I is expected in the sample, which runs to the end, and must be absent from each case
    // that ends with 8: that shows the run stopped before reaching it.
    const Case cases[] = {
        {"a SELECT longer than the direct reader parses",
         strLongSum.c_str(),
         {"VRKU063I", "VRKU101E DB2 NO SPECIFIED, PROCESSING TERMINATED."},
         {"VRKU464I"}},
        {"a date field of 32,008 bytes", strWideDate.c_str(), {"VRKU410I ZAL UTILITY HAS UNLOADED "}, {"VRKU320E"}, 0},
        {"a NULL indicator of 40,000 bytes",
         strWideNull.c_str(),
         {"VRKU410I ZAL UTILITY HAS UNLOADED "},
         {"VRK0666F", "VRKU368E"},
         0},
        {"a date field past 32,767 bytes",
         strTooWideDate.c_str(),
         {"VRKU320E PARAMETER DATEDELIM TOO LONG", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x105a032)"},
         {"VRKU464I"}},
        {"a timestamp field past 32,767 bytes",
         strTooWideTime.c_str(),
         {"VRKU320E PARAMETER TIMEDELIM TOO LONG", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x105a032)"},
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
        // The skip returns from the whole test, so the remaining cases are not run either. It
        // comes before the status check because such a build cannot give the expected codes.
        if (r.strOutput.find(kAuthMissing) != std::string::npos)
            GTEST_SKIP() << "the authorisation step is not in this build: " << r.strOutput;
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        // Position behind the last message found. Each search starts here, so a message that
        // appears only before its predecessor counts as missing. A miss leaves the position alone,
        // and the later messages are still looked for.
        size_t ulAt = 0;
        for (const std::string& str : c.vstrExpected) {
            size_t ulFound = r.strOutput.find(str, ulAt);
            EXPECT_NE(ulFound, std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
            if (ulFound != std::string::npos)
                ulAt = ulFound + str.size();
        }
        for (const std::string& str : c.vstrAbsent)
            EXPECT_EQ(r.strOutput.find(str), std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
        // Compared as strings, since comparing the pointers would not compare the text. Only this
        // case has its trace examined.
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

// Mutated control texts (bytes changed, keywords spliced in, pieces cut,
// repeated or nested thousands deep): whatever a text holds, db2zal ends
// with 0, 4 or 8 and says why it failed, never with a signal, a sanitizer's
// report or a hang. The cases from ZAL_FUZZ_FIRST on (default 0), 40 of them.
TEST_F(Db2zalControl, MutatedControlTextsEndWithAnExplainedCode)
{
    // Starting texts for the mutations. They differ in DB2 mode, output format and clauses, and
    // the last has no SELECT at all, so that changes land in different branches of the parser.
    const char* const apzcSeeds[] = {
        "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
        "  SELECT EMPNO, CASE WHEN SALARY > 5 THEN 'A' ELSE NULL END, SUBSTR(LASTNAME, 1, 3), SALARY * 1.1,\n"
        "         COALESCE(BONUS, 0), DAYS(HIREDATE) - 3, HIREDATE + 1 MONTH, CHAR(HIREDATE, ISO)\n"
        "    FROM DB2INST1.EMPLOYEE WHERE (EMPNO BETWEEN 1 AND 90 OR EMPNO IN (1, 2, 3)) AND LASTNAME LIKE 'H%';\n"
        "  OUTPUT(\"e.del\") FORMAT DEL SEP ';' OPTIONS DATEDELIM '/'\n;\n",
        "GLOBAL LOCK NO QUIESCE NO DB2 NO;\nUNLOAD TABLESPACE USERSPACE1 MAXROWS 10\n"
        "  SELECT EMPNO, LASTNAME, SALARY, HIREDATE FROM DB2INST1.EMPLOYEE;\n"
        "  OUTPUT(\"e.asc\") FORMAT ASC MODIFIED BY STRIPTBLANKS LOADFILE(\"e.load\") OPTIONS DATE DATE_B\n"
        "  SELECT * FROM DB2INST1.DEPT;\n  OUTPUT(\"d.ixf\") FORMAT IXF HEADER EXTERNAL \"d.hdr\"\n;\n",
        "GLOBAL LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n"
        "  SELECT EMPNO, YEAR(HIREDATE), DECIMAL(SALARY, 9, 0) FROM DB2INST1.EMPLOYEE WHERE HIREDATE IS NOT NULL;\n"
        "  OUTPUT(\"e.tia\") FORMAT DSNTIAUL LOADFILE(\"e.tload\")\n;\n",
        "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1 PART(0, 1:2)\n  OUTPUT(\"ts.del\") FORMAT DEL;\n",
    };
    // Pieces to splice in: keywords, punctuation that opens or closes something, comment starts,
    // and numbers at the edge, such as twenty nines, which exceed 64 bits.
    const char* const apzcWords[] = {"SELECT",
                                     "FROM",
                                     "WHERE",
                                     "OUTPUT",
                                     "FORMAT",
                                     "DEL",
                                     "ASC",
                                     "IXF",
                                     "DSNTIAUL",
                                     "LOADFILE",
                                     "CASE",
                                     "WHEN",
                                     "THEN",
                                     "END",
                                     "SUBSTR",
                                     "CHAR",
                                     "DATE",
                                     "NULL",
                                     "NOT",
                                     "AND",
                                     "OR",
                                     "IN",
                                     "LIKE",
                                     "(",
                                     ")",
                                     ",",
                                     ";",
                                     "'",
                                     "\"",
                                     ".",
                                     ":",
                                     "PART",
                                     "FOR PARTS",
                                     "OPTIONS",
                                     "DATE_J",
                                     "NBCPU",
                                     "MAXROWS",
                                     "LOB IN",
                                     "EBCDIC",
                                     "CCSID",
                                     "USING BACKUP",
                                     "DB2 FORCE",
                                     "99999999999999999999",
                                     "1E308",
                                     "X'00'",
                                     "--",
                                     "/*",
                                     "ON REMOTE HOST"};
    const char* pzcFirst = std::getenv("ZAL_FUZZ_FIRST");
    // Unset, non-numeric or negative values start at 0. With ZAL_FUZZ_FIRST=40 the cases are 40 to
    // 79; giving a failed case's number makes it the first one run.
    int iFirst = pzcFirst != nullptr ? std::max(std::atoi(pzcFirst), 0) : 0;
    for (int iCase = iFirst; iCase < iFirst + 40; iCase++) {
        // The case number is the only seed, so a case always gets the same text. The generator's
        // sequence is fixed by the C++ standard, and the plain remainder is used because the
        // library's distributions may differ between implementations. Adding, removing or
        // reordering draws changes what every case number means.
        std::mt19937 rnd(static_cast<uint32_t>(iCase));
        // Gives a number from 0 to n - 1, or 0 for n = 0, where the remainder would divide by
        // zero.
        auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rnd() % n); };
        // The seeds are taken in turn: case 41 starts from the second one, since 41 % 4 is 1.
        std::string str = apzcSeeds[iCase % std::size(apzcSeeds)];
        // One to four changes are applied on top of each other, so a later one works on text
        // already damaged.
        for (int iStep = 0, iSteps = 1 + static_cast<int>(below(4)); iStep < iSteps; iStep++) {
            // The position may equal the length, which lets insertions append and keeps an emptied
            // text usable: it simply gives 0.
            size_t u = below(str.size() + 1);
            switch (below(7)) {
            case 0:
                // At the very end there is no byte to replace, so this step then changes nothing.
                if (u < str.size())
                    str[u] = static_cast<char>(rnd());
                break;
            // The blanks keep the word apart from its neighbours, so that it is read as a token of
            // its own unless it lands inside a quoted string.
            case 1: str.insert(u, std::string(" ") + apzcWords[below(std::size(apzcWords))] + " "); break;
            // Removes 1 to 40 bytes; erase stops at the end of the text by itself.
            case 2: str.erase(u, below(40) + 1); break;
            // Doubles a piece of up to 60 bytes by inserting a copy in front of it.
            case 3: str.insert(u, str.substr(u, below(60) + 1)); break;
            // Cuts off everything from the position on; position 0 leaves an empty control file.
            case 4: str.resize(u); break;
            // Balanced parentheses, 5,000 deep, test recursion in the parser rather than its
            // handling of a missing bracket.
            case 5: str.insert(u, std::string(5000, '(') + "1" + std::string(5000, ')')); break;
            default: {
                // A long sum as the first item, where the SELECT stays sound.
                std::string strChain = "EMPNO";
                for (int i = 0; i < 30000; i++)
                    strChain += " + 1";
                // The 7 skips the word SELECT and its blank, and the comma keeps the old first
                // item as the second: SELECT EMPNO becomes SELECT EMPNO + 1 ... + 1, EMPNO. Where
                // no SELECT is left, the chain goes to the random position.
                size_t uSelect = str.find("SELECT ");
                str.insert(uSelect != std::string::npos ? uSelect + 7 : u, strChain + ", ");
                break;
            }
            }
        }
        SCOPED_TRACE("case " + std::to_string(iCase));
        // The limit turns a hang into status 124, which the next check rejects.
        Result r = runProgram(str, 120);
        EXPECT_TRUE(r.iStatus == 0 || r.iStatus == 4 || r.iStatus == 8) << r.iStatus << "\n"
                                                                        << r.strOutput.substr(0, 3000);
        // Looked for separately, because some sanitizers report a problem and let the program go
        // on to a normal exit status.
        EXPECT_EQ(r.strOutput.find("Sanitizer"), std::string::npos) << r.strOutput.substr(0, 3000);
    }
}
