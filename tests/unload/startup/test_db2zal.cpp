// The built program db2zal run as a user runs it: an installation directory of
// its own (cfg/db2zal.cfg, trace selection), a control file, and the exit
// status with the messages of the print output.
#include "process_run.h"
#include "failure_check.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The environment variable wins over the macro of the same name, so the test program can be
// pointed at another build tree at run time. The quoted name is a string and is not expanded as
// the macro.
std::string _binary()
{
    const char* pzc = std::getenv("ZAL_BINARY_DIR");
    return std::string(pzc != nullptr ? pzc : ZAL_BINARY_DIR) + "/unload/db2zal";
}

// The bytes of a string atom in a task dump: the hexadecimal columns of the
// lines "    0x00 : 53 45 ..." that follow "ATOM <name> ".
std::string _dumpedText(const std::string& strDump, const std::string& strAtom)
{
    // The blank after the name keeps a longer atom name with the same beginning from matching.
    // Only the first such atom of the dump is read.
    size_t ulAt = strDump.find("ATOM " + strAtom + " ");
    if (ulAt == std::string::npos)
        return "<no atom>";
    std::istringstream in(strDump.substr(ulAt));
    std::string strLine, strBytes;
    std::getline(in, strLine);
    // Lines between the atom's heading and its first hexadecimal row are skipped; once a row was
    // seen, the first other line ends the dump.
    bool boSeen = false;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("    0x", 0) != 0) {
            if (boSeen)
                break;
            continue;
        }
        boSeen = true;
        size_t ulColon = strLine.find(" : ");
        // A byte takes three characters, and at most 16 bytes, or 48 characters, are read per row.
        // In "    0x00 : 53 45" the separator is at offset 8, so the digits start at 11 and 14.
        // Whatever stands beyond the 48 characters is not taken for data.
        for (size_t ul = ulColon + 3; ul + 2 <= strLine.size() && ul < ulColon + 3 + 48; ul += 3) {
            // A blank where a digit should be ends a row of fewer than 16 bytes.
            if (strLine[ul] == ' ')
                break;
            strBytes += static_cast<char>(std::stoi(strLine.substr(ul, 2), nullptr, 16));
        }
    }
    return strBytes;
}

struct Result
{
    // Holds -1 when the shell did not exit normally, a value no test expects.
    int iStatus;
    std::string strOutput; // standard output and error together
};

// A fixture installation: TOPZAL with its configuration and trace selection,
// and a working directory for control files and trace files.
class Db2zal : public testing::Test
{
protected:
    fs::path dir;

    void SetUp() override
    {
        // These checks end the setup at once: with an empty directory name the paths below would
        // be relative to the current directory.
        ASSERT_TRUE(fs::exists(_binary())) << _binary();
        dir = makeTempDir("/tmp/db2zal_test_");
        ASSERT_FALSE(dir.empty());
        fs::create_directories(dir / "topzal" / "cfg");
        write("topzal/cfg/db2zal.cfg", "# fixture installation\ndb2instance = db2inst1\ndb2dbdft = SAMPLE\n");
        // Selects the two words whose trace files the tests read back with trace().
        write("topzal/cfg/db2zal.trace", "$IMAIN $ARGS\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& strName, const std::string& strText, mode_t mode = 0644) const
    {
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before the mode is set and the program started. Binary mode keeps the bytes as given,
        // and chmod sets the exact mode whatever the umask.
        std::ofstream(dir / strName, std::ios::binary) << strText;
        chmod((dir / strName).c_str(), mode);
    }

    // Runs db2zal in the fixture directory; without TOPZAL when asked.
    Result run(const std::vector<std::string>& vstrArgs, bool boTopzal = true, const char* pzcStdin = nullptr) const
    {
        // env first drops a TOPZAL inherited from the caller, so a run without it really has none;
        // the assignment added below sets the fixture's own. LANG=C keeps system error texts that
        // cases compare, such as "No such file or directory", untranslated. The cd makes relative
        // names resolve in the fixture directory.
        std::string strCommand = "cd " + shellQuote(dir.string()) + " && env -u TOPZAL LANG=C ";
        if (boTopzal)
            strCommand += "TOPZAL=" + shellQuote((dir / "topzal").string()) + " ";
        strCommand += shellQuote(_binary());
        // Each argument is quoted, so blanks and double quotes in a table name reach the program
        // unchanged.
        for (const std::string& str : vstrArgs)
            strCommand += " " + shellQuote(str);
        // Without a given file standard input is empty, so a run cannot wait for a terminal.
        strCommand += " <" + (pzcStdin != nullptr ? shellQuote((dir / pzcStdin).string()) : std::string("/dev/null"));
        strCommand += " >" + shellQuote((dir / "out").string()) + " 2>&1";
        int iStatus = std::system(strCommand.c_str());
        Result r{WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, readFile(dir / "out")};
        // Applies to each run, so it also covers tests that do not compare the status themselves.
        EXPECT_TRUE(failureExplained(r.iStatus, r.strOutput));
        return r;
    }

    // The text of the trace files of a selector word written in the fixture.
    std::string trace(const std::string& strWord) const
    {
        std::string strText;
        // The directory order is unspecified, so the joined text suits searches but says nothing
        // about the order of the files. Traces are found only if the run wrote them in the fixture
        // directory, hence the -w in the tests that use them.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(strWord + "_", 0) == 0)
                strText += readFile(entry.path());
        return strText;
    }
};

const char* const _pzcGoodControl = "GLOBAL LOCK NO;\n"
                                    "UNLOAD TABLESPACE USERSPACE1\n"
                                    "  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                                    "  FORMAT DELIMITED;\n";

TEST_F(Db2zal, CommandLinesEndWithTheirMessagesAndExitStatus)
{
    write("good.ctl", _pzcGoodControl);
    write("bad.ctl", "UNLOAD TABLESPACE\n");
    write("bom.ctl", std::string("\xEF\xBB\xBF") + _pzcGoodControl);
    write("blank.ctl", "\n  \t\n");
    // LOB IN lists belong to no atom: a checked request releases them too.
    const std::string strLobs =
        "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, C_CLOB FROM TEST.ALLTYPES;\n"
        "  OUTPUT(\"a.del\") LOB IN (\"lobs\", \"more\") LOBFILE(\"a\") FORMAT DELIMITED;\n";
    write("lobs.ctl", strLobs);
    write("lobsbad.ctl", strLobs + "UNLOAD TABLESPACE\n");
    // Stays empty: the case with -w sub must fail to find good.ctl there although it exists one
    // level up.
    fs::create_directories(dir / "sub");
    struct Case
    {
        std::vector<std::string> vstrArgs;
        bool boTopzal;
        int iStatus;
        std::vector<std::string> vstrExpected; // in this order
        std::vector<std::string> vstrAbsent;
        const char* pzcWhole = nullptr; // the whole output, when given
        const char* pzcStdin = nullptr; // a fixture file as standard input
    };
    // Failures end with 8 and successes with 0. Rows without TOPZAL show what is checked first:
    // -nq is taken apart into -n and -q, and -q is reported before the missing installation, while
    // a valid request gets VRKU400E. -h wins over the -f and -t beside it, but -v together with -f
    // is refused.
    const Case cases[] = {
        {{},
         true,
         8,
         {"VRKU324E NO MANDATORY OPTION SPECIFIED\n", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x110a003)\n"},
         {}},
        // An unknown option is named with a pointer to the help.
        {{"--bogus", "-f", "good.ctl"},
         true,
         8,
         {},
         {},
         "VRKU418E UNSUPPORTED OPTION --bogus (db2zal --help lists the options)\n"
         "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x110a002)\n"},
        {{"-s", "-nq", "-f", "good.ctl"},
         false,
         8,
         {},
         {},
         "VRKU418E UNSUPPORTED OPTION -q (db2zal --help lists the options)\n"
         "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x110a002)\n"},
        {{"-h", "-f", "good.ctl", "-t", "tab"},
         true,
         0,
         {"Zal Data Extractor 02.02.003.02(051128) command line options:\n",
          "\t-v|--version\t\t\t\tdisplay the version\n"},
         {"VRKU325E", "VRKU366I"}},
        {{"-v", "-f", "good.ctl"},
         true,
         8,
         {"VRKU325E SEVERAL MANDATORY OPTIONS SPECIFIED\n", "VRKU366I ZAL RETURN CODE 8"},
         {}},
        {{"-v"}, true, 0, {"VRKU414I ZAL DATA EXTRACTOR FOR DB2 UDB VERSION 02.02.003.02(051128)\n"}, {"VRKU366I"}},
        // Version and help need no installation.
        {{"-v"}, false, 0, {}, {}, "VRKU414I ZAL DATA EXTRACTOR FOR DB2 UDB VERSION 02.02.003.02(051128)\n"},
        {{"--help"}, false, 0, {"command line options:\n", "\t-w|--working-dir directory"}, {"VRKU"}},
        {{"-f", "good.ctl"},
         false,
         8,
         {"VRKU400E TOPZAL IS NOT DEFINED\n", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x111a002)\n"},
         {}},
        {{"-s", "-n", "-f", "good.ctl"},
         true,
         0,
         {"000001 GLOBAL LOCK NO;\n", "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"},
         {"VRKU366I"}},
        {{"-s", "-n", "-f", "bad.ctl"},
         true,
         8,
         {"000001 UNLOAD TABLESPACE\n", "VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x124a002)\n"},
         {"VRKU426I"}},
        {{"-s", "-n", "-f", "lobs.ctl"}, true, 0, {"VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"}, {"VRKU366I"}},
        {{"-s", "-n", "-f", "lobsbad.ctl"},
         true,
         8,
         {"VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x124a002)\n"},
         {"VRKU426I"}},
        // Standard input is parsed but not echoed; "-" names it too.
        {{"-s", "-n", "-f", "stdin"}, true, 0, {}, {}, "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n", "good.ctl"},
        {{"-s", "-n", "-f", "-"}, true, 0, {}, {}, "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n", "good.ctl"},
        // An editor's byte-order mark is no part of the statements, nor of the echo.
        {{"-s", "-n", "-f", "bom.ctl"},
         true,
         0,
         {"000001 GLOBAL LOCK NO;\n", "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"},
         {"\xEF\xBB\xBF"}},
        {{"-s", "-n", "-f", "blank.ctl"},
         true,
         8,
         {"VRKU347E read FAILURE ON FILE /", "/blank.ctl (no control statement in it)\n",
          "VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n"},
         {"VRKU010I"}},
        // A relative name is taken under -w, and the message names the whole path.
        {{"-s", "-n", "-f", "good.ctl", "-w", "sub"},
         true,
         8,
         {"VRKU347E fopen FAILURE ON FILE /", "/sub/good.ctl (No such file or directory)\n"},
         {"VRKU426I"}},
        {{"-s", "-n", "-f", "missing.ctl"},
         true,
         8,
         {"VRKU347E fopen FAILURE ON FILE /", "/missing.ctl (No such file or directory)\n",
          "VRKU001E SYSIN CANNOT BE OPENED.\n", "(REASON CODE 0x124a001)"},
         {}},
        {{"-s", "-f", "good.ctl", "stray"}, true, 8, {"VRKU018E INVALID PARMLIB PARAMETER stray\n"}, {}},
        // The password stays out of every message, whatever its spelling.
        {{"-s", "-n", "-f", "good.ctl", "-u", "me", "-pSECRET"}, true, 8, {"VRKU460E"}, {"SECRET"}},
        {{"-s", "-n", "-f", "good.ctl", "-u", "me", "--password=SECRET" + std::string(200, 'x')},
         true,
         8,
         {"VRKU320E PARAMETER ******** TOO LONG\n"},
         {"SECRET"}},
    };
    for (const Case& c : cases) {
        std::string strLabel;
        for (const auto& str : c.vstrArgs)
            strLabel += str + " ";
        SCOPED_TRACE(strLabel);
        Result r = run(c.vstrArgs, c.boTopzal, c.pzcStdin);
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        size_t ulAt = 0;
        // Each search starts behind the previous find, which enforces the order. A missing text
        // leaves ulAt where it was, so the texts after it are still looked for and reported.
        for (const std::string& str : c.vstrExpected) {
            size_t ulFound = r.strOutput.find(str, ulAt);
            EXPECT_NE(ulFound, std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
            if (ulFound != std::string::npos)
                ulAt = ulFound + str.size();
        }
        for (const std::string& str : c.vstrAbsent)
            EXPECT_EQ(r.strOutput.find(str), std::string::npos) << str << "\n--- in ---\n" << r.strOutput;
        if (c.pzcWhole != nullptr) {
            EXPECT_EQ(r.strOutput, c.pzcWhole);
        }
    }
}

TEST_F(Db2zal, SyntaxCheckEchoesTheFileWithRulerAndNumberedPieces)
{
    // Line 3 is 300 bytes: three numbered pieces of 133, 133 and 34 bytes.
    std::string strLong = "  SELECT * FROM DB2INST1.EMPLOYEE WHERE LASTNAME <> '";
    // The start is 53 bytes and the closing quote and semicolon are 2, so 245 filler bytes make
    // 300.
    strLong += std::string(300 - strLong.size() - 2, 'x') + "';";
    ASSERT_EQ(strLong.size(), 300u);
    std::string strText = "UNLOAD TABLESPACE USERSPACE1\n" + std::string("\n") + strLong + "\n  FORMAT DELIMITED;";
    write("long.ctl", strText);
    Result r = run({"-s", "-n", "-f", "long.ctl"});
    ASSERT_EQ(r.iStatus, 0) << r.strOutput;

    // The seven blanks match the six digits and the blank in front of an echoed piece, so the
    // ruler lines up with the text.
    std::string strRuler = "       ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8"
                           "----+----9----+----10----+----11----+----12----+----13--\n";
    // The numbers count printed pieces, not lines of the file: the long line takes 000003 to
    // 000005, and the fourth line of the file gets 000006. An empty line is numbered as well.
    std::string strEcho = strRuler + "000001 UNLOAD TABLESPACE USERSPACE1\n" + "000002 \n" + "000003 " +
                          strLong.substr(0, 133) + "\n" + "000004 " + strLong.substr(133, 133) + "\n" + "000005 " +
                          strLong.substr(266) + "\n" +
                          // The last line lacks its line feed: the echo adds one, then the closing empty line.
                          "000006   FORMAT DELIMITED;\n" + "\n";
    EXPECT_NE(r.strOutput.find(strEcho), std::string::npos) << r.strOutput;
    EXPECT_LT(r.strOutput.find(strEcho), r.strOutput.find("VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"));
}

TEST_F(Db2zal, TableRequestSelectsTheTableAsDelimitedIdentifier)
{
    struct Case
    {
        std::string strTable;
        std::string strSelect;
    };
    // Unquoted names are folded to upper case and each part is quoted by itself; a quoted name
    // keeps its case and blanks. In the last row the outer quotes are removed and the inner one is
    // doubled, so a"b becomes "a""b". The blank at the end belongs to the expected text.
    const Case cases[] = {
        {"db2inst1.employee", "SELECT * FROM \"DB2INST1\".\"EMPLOYEE\" "},
        {"employee", "SELECT * FROM \"EMPLOYEE\" "},
        {"\"Mixed Case\"", "SELECT * FROM \"Mixed Case\" "},
        // A double quote inside the name cannot end the identifier.
        {"\"a\"b\"", "SELECT * FROM \"a\"\"b\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strTable);
        // trace() joins the files of a word, so the traces of the previous case must go, or its
        // SELECT could be the one found.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string()[0] == '$')
                fs::remove(entry.path());
        // A standalone request that reads no backup stops before the control
        // step (VRKU461E), after the task tree was written to the trace.
        Result r = run({"-s", "-t", c.strTable, "--traces", "-w", dir.string()});
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        std::string strTrace = trace("$IMAIN");
        // The dump shows the statement in hexadecimal, so it is decoded before the comparison.
        EXPECT_EQ(_dumpedText(strTrace, "SELECTSQL"), c.strSelect) << strTrace;
    }
}

TEST_F(Db2zal, MessageFileTakesThePrintOutput)
{
    write("good.ctl", _pzcGoodControl);
    Result r = run({"-s", "-n", "-f", "good.ctl", "-m", "msgs.txt"});
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    // The messages move to the file; they are not written to both places.
    EXPECT_EQ(r.strOutput.find("VRKU426I"), std::string::npos) << r.strOutput;
    std::string strFile = readFile(dir / "msgs.txt");
    EXPECT_NE(strFile.find("000001 GLOBAL LOCK NO;\n"), std::string::npos) << strFile;
    EXPECT_NE(strFile.find("VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"), std::string::npos) << strFile;
}

TEST_F(Db2zal, AuthorFileIsDeletedAfterReading)
{
    write("author", "dbuser\nsecret\n", 0600);
    // Showing the version needs no user or password, yet the file must be gone afterwards: it is
    // consumed whatever the request is.
    Result r = run({"--author", (dir / "author").string(), "-v", "--traces", "-w", dir.string()});
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_FALSE(fs::exists(dir / "author"));
    EXPECT_EQ(r.strOutput.find("secret"), std::string::npos);
}

TEST_F(Db2zal, PasswordNeverReachesTheTrace)
{
    write("good.ctl", _pzcGoodControl);
    for (const char* pzcSpelling : {"-pSECRET", "--password=SECRET", "-passw=SECRET"}) {
        SCOPED_TRACE(pzcSpelling);
        Result r = run({"-f", "good.ctl", "-u", "me", pzcSpelling, "--traces", "-w", dir.string(), "-n"});
        std::string strTrace = trace("$ARGS");
        // The first two checks prove that the command line was traced and the password masked;
        // without them a missing trace would pass the search for SECRET.
        EXPECT_NE(strTrace.find("Command line -> <"), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("********"), std::string::npos) << strTrace;
        EXPECT_EQ(strTrace.find("SECRET"), std::string::npos) << strTrace;
        EXPECT_EQ(r.strOutput.find("SECRET"), std::string::npos) << r.strOutput;
    }
}

} // namespace
