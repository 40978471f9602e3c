// The programs as a newcomer meets them: installed with `cmake --install` into
// a prefix of the test's own, run from there with the environment a user
// has, each answer checked for its text, its stream and the exit status.
#include "omsgs_table.h"
#include "process_run.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What one program run left behind. The two texts are copies read from files after the program
// ended, so they stay valid when the next run overwrites those files.
struct Answer
{
    // The exit status, or -1 when the shell that ran the command did not exit normally. A program
    // that dies from a signal can therefore also show here as 128 plus the signal number, which is
    // how shells report it.
    int iStatus;
    std::string strOut;
    std::string strErr;
};

// Fixture of the tests below. The programs are installed once for the whole suite, into the two
// static prefixes, and the tests only read or link to those. What a test writes goes under dir,
// which is new for each test. A typical test calls installation() or sampleInstallation() for a
// directory to use as TOPZAL, writes control files with write(), and starts a program with run().
class Installed : public testing::Test
{
protected:
    // Static because the suite set-up, itself static, fills it before a fixture object exists. It
    // stays empty when the temporary directory could not be made, and the suite tear-down depends
    // on that.
    static inline fs::path prefix; // with the stand-ins, as ./setup.sh installs
    static inline fs::path plain;  // as `cmake --install` alone installs
    // Empty as long as the installs succeeded. After a failure it holds their log with "(failed)"
    // added at the end, so the mark is there even when the log itself is empty. SetUp looks for
    // the mark, not for an empty string.
    static inline std::string strInstallLog;
    // Directory of the running test. It is the current directory of the programs that run()
    // starts, so relative names in arguments and control files resolve here.
    fs::path dir;
    // Pasted unquoted into the shell command after env. A value must therefore be quoted for the
    // shell already, and the text must end in a space, or it would merge with the word that
    // follows. It stays empty until sampleInstallation() sets it.
    std::string strEnv; // more settings of the runs, "NAME=value " each

    // Installs into both prefixes once. A failure is only recorded here; the SetUp of each test
    // then reports it together with the log.
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char acTemplate[] = "/tmp/db2zal_installed_XXXXXX";
        if (mkdtemp(acTemplate) == nullptr)
            return;
        // Both prefixes and the log share one parent directory. The suite tear-down relies on
        // this: it removes the parent of prefix and so takes plain and the log with it.
        prefix = fs::path(acTemplate) / "with-standins";
        plain = fs::path(acTemplate) / "plain";
        // The command below is read by a shell, so each path in it is quoted first; a build
        // directory with a space in its name would otherwise split into two words.
        std::string strBuild = shellQuote(ZAL_BINARY_DIR);
        std::string strCmake = shellQuote(ZAL_CMAKE_COMMAND);
        std::string strLog = shellQuote((fs::path(acTemplate) / "install.log").string());
        // Three installs joined by &&, so the first failure stops the rest. The first fills plain;
        // the second puts the same default set into prefix; the third adds the component standins
        // to prefix only, and that is the difference between the two trees. The first redirection
        // creates the log and the later ones append, so the log covers all the steps that ran.
        std::string strCommand = strCmake + " --install " + strBuild + " --prefix " + shellQuote(plain.string()) +
                                 " >" + strLog + " 2>&1 && " + strCmake + " --install " + strBuild + " --prefix " +
                                 shellQuote(prefix.string()) + " >>" + strLog + " 2>&1 && " + strCmake + " --install " +
                                 strBuild + " --prefix " + shellQuote(prefix.string()) + " --component standins >>" +
                                 strLog + " 2>&1";
        if (std::system(strCommand.c_str()) != 0)
            strInstallLog = readFile(fs::path(acTemplate) / "install.log") + "(failed)";
    }
    // Without a temporary directory prefix is empty and there is nothing to remove. Otherwise its
    // parent is the directory mkdtemp made.
    static void TearDownTestSuite()
    {
        if (!prefix.empty())
            fs::remove_all(prefix.parent_path());
    }

    // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body but still calls
    // TearDown. If one of the first two checks fails, TearDown runs while dir is still empty.
    void SetUp() override
    {
        ASSERT_EQ(strInstallLog.find("(failed)"), std::string::npos) << strInstallLog;
        // The installs returning zero is not taken as proof: the program must really be in the
        // prefix, or each run would fail with a shell error that says nothing about the cause.
        ASSERT_TRUE(fs::exists(prefix / "bin" / "db2zal")) << prefix;
        dir = makeTempDir("/tmp/db2zal_newcomer_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a file named relative to dir, making the directories above it, so "work/.keep" also
    // creates work. An existing file is replaced whole. Binary mode keeps the bytes as given, and
    // the temporary stream closes the file at the end of its statement, before a program can be
    // started on it.
    void write(const std::string& strName, const std::string& strText) const
    {
        fs::create_directories((dir / strName).parent_path());
        std::ofstream(dir / strName, std::ios::binary) << strText;
    }

    // Runs an installed program in the test directory; TOPZAL as given (none
    // when empty), standard input from a file of the directory when named.
    Answer run(const std::string& strProgram, const std::string& strArgs, const std::string& strTopzal,
               const std::string& strStdin = "") const
    {
        // TOPZAL is removed from the environment first, so a value set on the developer's machine
        // cannot reach a run that is meant to have none. LANG=C asks for the English system error
        // texts, such as "No such file or directory", which the tests compare literally.
        std::string strCommand = "cd " + shellQuote(dir.string()) + " && env -u TOPZAL LANG=C " + strEnv;
        // The setting is an argument of env and so has to come before the program's name; after
        // it, the program would receive it as an argument of its own.
        if (!strTopzal.empty())
            strCommand += "TOPZAL=" + shellQuote(strTopzal) + " ";
        // strArgs is not quoted, so the shell splits it: "-f x.ctl -d" arrives as three arguments.
        // A caller that needs a space or a shell character inside one argument must quote it
        // itself.
        strCommand += shellQuote((prefix / "bin" / strProgram).string()) + " " + strArgs;
        // /dev/null gives an immediate end of file, so a program that unexpectedly reads standard
        // input cannot wait on the terminal of whoever runs the tests.
        strCommand += " <" + (strStdin.empty() ? std::string("/dev/null") : shellQuote((dir / strStdin).string()));
        // The streams go to separate files, which lets a test demand that one of them is empty.
        // Both files lie in dir and are overwritten by the next run of the same test.
        strCommand +=
            " >" + shellQuote((dir / "answer.out").string()) + " 2>" + shellQuote((dir / "answer.err").string());
        int iStatus = std::system(strCommand.c_str());
        // The wait status that system() returns is decoded here; comparing it directly would be
        // wrong, since on Linux an exit status of 8 comes back as 2048. The files are read only
        // now, after the shell has ended and the output is complete.
        return {WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, readFile(dir / "answer.out"),
                readFile(dir / "answer.err")};
    }

    // The builder's small sample under the test directory and an
    // installation whose configuration names its instance; the stand-in DB2
    // client is told where the instance's databases are. Empty when the
    // builder fails. Another description and builder options may be given.
    std::string sampleInstallation(std::string strDescription = "", const std::string& strBuilderArgs = "")
    {
        // The empty default stands for the sample description in the source tree. A caller that
        // passes its own file gives the full path, since the builder is not started in dir.
        if (strDescription.empty())
            strDescription = std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/small.json";
        // The builder writes its tree to dir/db. strBuilderArgs goes in unquoted, so it can hold
        // several options or none, while the two paths are quoted. The builder's own output is
        // thrown away, so only its exit status tells of a failure.
        std::string strCommand = "/usr/bin/python3 " +
                                 shellQuote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py") +
                                 " -q --force " + strBuilderArgs + " " + shellQuote(strDescription) + " " +
                                 shellQuote((dir / "db").string()) + " >/dev/null 2>&1";
        // The empty string is the failure signal. Callers must check it with
        // ASSERT_FALSE(strTop.empty()) before a run, because an empty TOPZAL would make run()
        // leave the variable out.
        if (std::system(strCommand.c_str()) != 0)
            return {};
        // The instance is mapped to the user who runs the tests, because the run reads the
        // database files as the user named in instusers, and those files were just created by this
        // one. A user id without a passwd entry falls back to root.
        const passwd* ppw = getpwuid(getuid());
        // Replaces earlier settings instead of adding to them, and holds for the later runs of
        // this test.
        strEnv = "ZALDB2_INSTHOME=" + shellQuote((dir / "db/home/db2inst1").string()) + " ";
        // The four keys name the instance, its default database, its user and its home directory.
        // The home is the one the builder made under dir, so nothing of a DB2 instance on the host
        // is named.
        return installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:" +
                            std::string(ppw != nullptr ? ppw->pw_name : "root") +
                            "\ninsthomes = db2inst1:" + (dir / "db/home/db2inst1").string() + "\n");
    }

    // An installation of the test's own over the installed programs, with
    // the configuration given.
    std::string installation(const std::string& strConfig) const
    {
        // Each call uses the same directory, so a second call changes the configuration in place
        // and a path kept from the first call stays valid. Several tests rely on this and ignore
        // the later return value.
        fs::path top = dir / "top";
        fs::create_directories(top / "cfg");
        // Programs, libraries and messages are links into the shared prefix, while cfg is a real
        // directory, so a test can spoil its configuration without touching that of the others.
        // Making a link that exists would throw, which is why a repeated call skips those already
        // there.
        for (const char* pzc : {"bin", "lib", "msg"})
            if (!fs::exists(top / pzc))
                fs::create_directory_symlink(prefix / pzc, top / pzc);
        // The locale file is copied afresh on each call. Lines that a test appended to it are
        // therefore gone after the next installation(), and the table of edited locale files
        // depends on that.
        fs::copy_file(prefix / "cfg" / "db2zal.locale", top / "cfg" / "db2zal.locale",
                      fs::copy_options::overwrite_existing);
        // The configuration is exactly the given text, with no defaults added. An empty string
        // leaves an empty file, not a missing one, so a test that wants no file has to remove it
        // afterwards.
        write("top/cfg/db2zal.cfg", strConfig);
        return top.string();
    }
};

// One row of the tables that _expectCases runs. The rows are filled by position, so a field added
// in the middle would shift the values of each row; pzcStdin is last and has a default so that
// most rows can leave it out.
struct Case
{
    const char* pzcLabel;
    const char* pzcProgram;
    std::string strArgs;
    bool boTopzal; // run with the test's installation
    int iStatus;
    // An empty list is a demand, not a gap: the stream must then be empty. The same holds for
    // vstrErr.
    std::vector<std::string> vstrOut; // each in standard output, in this order
    std::vector<std::string> vstrErr; // each in standard error, in this order
    // Name of a file under dir to feed as standard input. The empty default makes run() use
    // /dev/null.
    const char* pzcStdin = "";
};

// Each expected piece in order; nothing on a stream that expects nothing.
void _expectPieces(const std::string& strText, const std::vector<std::string>& vstr, const char* pzcStream)
{
    // Adds the stream's name to each failure below, since the same text check serves both streams.
    SCOPED_TRACE(pzcStream);
    // With nothing expected the whole stream is compared with the empty string, so even a stray
    // warning fails the case.
    if (vstr.empty()) {
        EXPECT_EQ(strText, "");
        return;
    }
    // Start of the next search, moved past each piece found. Pieces must therefore appear in order
    // and may not overlap, but other text may stand between them. With the text "a b" and the
    // pieces "b", "a", the first is found at 2, the search goes on from 3, and "a" is reported as
    // missing.
    size_t ulAt = 0;
    for (const std::string& str : vstr) {
        size_t ulFound = strText.find(str, ulAt);
        EXPECT_NE(ulFound, std::string::npos) << str << "\n--- in ---\n" << strText;
        // After a missing piece the position stays where it was, so the later pieces are still
        // looked for and one failure does not bring a false one for each piece after it.
        if (ulFound != std::string::npos)
            ulAt = ulFound + str.size();
    }
}

// Runs each row through fnRun and compares status and streams. The caller supplies the run, so it
// chooses TOPZAL and can add checks of its own to the answer before handing it back. The checks
// are EXPECTs, so a failing row does not stop the rest of the table.
void _expectCases(const Installed& installed, const std::vector<Case>& cases,
                  const std::function<Answer(const Case&)>& fnRun)
{
    (void)installed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLabel);
        Answer a = fnRun(c);
        // Both streams are printed on a wrong status, because the reason for it usually stands in
        // one of them.
        EXPECT_EQ(a.iStatus, c.iStatus) << a.strOut << a.strErr;
        _expectPieces(a.strOut, c.vstrOut, "standard output");
        _expectPieces(a.strErr, c.vstrErr, "standard error");
    }
}

} // namespace

// Help, version and mistakes in the options must be answered before the program looks for its
// installation, so these runs have no TOPZAL. The table also fixes the exit statuses: a mistake
// gives 8 from db2zal and 16 from db2zaldm, with standard output left empty in both cases.
TEST_F(Installed, HelpVersionAndOptionMistakesNeedNoInstallation)
{
    // The control file x.ctl named in some rows is never created. The message expected there is
    // about the option, so the options have to be judged before the control file is opened.
    const std::vector<Case> cases = {
        {"help",
         "db2zal",
         "--help",
         false,
         0,
         {"command line options:\n", "\t-l|--local", "\t-t|--table table", "\t-v|--version",
          "\t--verbose\t\t\t\taccepted; changes nothing in this build\n", "\t-w|--working-dir directory",
          "\t-z|--zcredits", "-t [schema.]table unloads\nthe whole table as DELIMITED text to standard output"},
         {}},
        {"short help", "db2zal", "-h", false, 0, {"command line options:\n"}, {}},
        {"version",
         "db2zal",
         "--version",
         false,
         0,
         {"VRKU414I ZAL DATA EXTRACTOR FOR DB2 UDB VERSION 02.02.003.02(051128)\n"},
         {}},
        {"short version",
         "db2zal",
         "-v",
         false,
         0,
         {"VRKU414I ZAL DATA EXTRACTOR FOR DB2 UDB VERSION 02.02.003.02(051128)\n"},
         {}},
        {"unknown option",
         "db2zal",
         "-f x.ctl --workdir .",
         false,
         8,
         {},
         {"VRKU418E UNSUPPORTED OPTION --workdir (db2zal --help lists the options)\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"option without its value, short",
         "db2zal",
         "-f x.ctl -d",
         false,
         8,
         {},
         {"VRKU503E OPTION -d NEEDS A VALUE (db2zal --help lists the options)\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"option without its value, long",
         "db2zal",
         "-d SAMPLE --file",
         false,
         8,
         {},
         {"VRKU503E OPTION --file NEEDS A VALUE (db2zal --help lists the options)\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"no arguments",
         "db2zal",
         "",
         false,
         8,
         {},
         {"VRKU324E NO MANDATORY OPTION SPECIFIED\n", "db2zal needs one of: -f FILE", "VRKU366I"}},
        {"credits, as the help lists them",
         "db2zal",
         "--zcredits",
         false,
         0,
         {"VRK0000I : ZAL DATA EXTRACTOR FOR DB2 UDB, BY THE ZAL DEVELOPERS\n"},
         {}},
        {"short credits", "db2zal", "-z", false, 0, {"VRK0000I : ZAL DATA EXTRACTOR"}, {}},
        {"daemon help",
         "db2zaldm",
         "--help",
         false,
         0,
         {"--service=NAME", "--trace=FILE", "--inetd", "--foreground", "--test-local"},
         {}},
        {"daemon version", "db2zaldm", "--version", false, 0, {"db2zaldm 02.02.003.02(051128)\n"}, {}},
        {"daemon unknown option",
         "db2zaldm",
         "--bogus",
         false,
         16,
         {},
         {"VRKU418E UNSUPPORTED OPTION --bogus (db2zaldm --help lists the options)\n"}},
    };
    _expectCases(*this, cases, [&](const Case& c) {
        // The empty last argument makes run() leave TOPZAL out altogether. The check that follows
        // looks for wording of the C library's option parser: its own complaint must not appear
        // beside the VRKU503E message.
        Answer a = run(c.pzcProgram, c.strArgs, "");
        // The program's own message, not the scanner's.
        EXPECT_EQ(a.strErr.find("requires an argument"), std::string::npos) << a.strErr;
        return a;
    });
}

// Each mistake in the arguments, the control file or the configuration must name the file
// concerned with its full path and the reason. Messages belong on standard error even when the run
// succeeds; standard output stays empty in each row.
TEST_F(Installed, MessagesNameTheFileAndTheMistake)
{
    const std::string strGood = "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                                "  FORMAT DELIMITED;\n";
    write("good.ctl", strGood);
    // The three bytes are the UTF-8 byte-order mark, which some editors put in front of a text.
    // They form a literal of their own, so that no letter after them can be read as another
    // hexadecimal digit of the last escape.
    write("bom.ctl", "\xEF\xBB\xBF" + strGood);
    write("empty.ctl", "");
    write("misspelt.ctl", "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                          "  FORMAT DELIMTED;\n");
    // Only the directory matters: it is the target of -w and also serves as a directory wrongly
    // given to -f.
    write("work/.keep", "");
    // The echoed line carries a seven-character prefix, "000003 ", so a caret after 25 blanks
    // points at column 25 - 7 + 1 = 19. That is where CCSID begins behind two blanks, the fifteen
    // characters of OUTPUT("e.del") and one more blank.
    write("ccsid.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                       "  OUTPUT(\"e.del\") CCSID(819) FORMAT DELIMITED;\n");
    std::string strTop = installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\n# the defaults\nlock = MAYBE\n"
                                      "nbcpu = many\nlokc = NO\ndoubledelim = ON # on\n");
    std::string strCfg = strTop + "/cfg/db2zal.cfg";
    // The row with /proc/self/mem needs a file that opens and then fails to read. Permissions
    // would not give that, and root ignores them; reading that file at offset 0, an address that
    // is not mapped, ends in an input/output error for root as well.
    const std::vector<Case> cases = {
        {"syntax only, from standard input",
         "db2zal",
         "-s -n -f -",
         true,
         0,
         {},
         {"VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"},
         "good.ctl"},
        {"byte-order mark", "db2zal", "-s -n -f bom.ctl", true, 0, {}, {"VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"}},
        {"empty control file",
         "db2zal",
         "-s -n -f empty.ctl",
         true,
         8,
         {},
         {"/empty.ctl (no control statement in it)\n", "VRKU333E"}},
        {"misspelt keyword",
         "db2zal",
         "-s -n -f misspelt.ctl",
         true,
         8,
         {},
         {"VRKU010I ITEM STARTING AT (4,10) ENDING AT(4,18)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n",
          "VRKU490I TEXT IN ERROR: \"DELIMTED\"\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"control file named without -f",
         "db2zal",
         "-s -n good.ctl",
         true,
         8,
         {},
         {"VRKU018E INVALID PARMLIB PARAMETER good.ctl (a word without an option; a control file is named with -f: "
          "db2zal -f good.ctl)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"-f names a directory",
         "db2zal",
         "-s -n -f work",
         true,
         8,
         {},
         {"VRKU347E fopen FAILURE ON FILE " + dir.string() + "/work (Is a directory; -f names a control file)\n",
          "VRKU001E SYSIN CANNOT BE OPENED.\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"-f names a file that opens but cannot be read",
         "db2zal",
         "-s -n -f /proc/self/mem",
         true,
         8,
         {},
         {"VRKU347E read FAILURE ON FILE /proc/self/mem (Input/output error)\n", "VRKU001E SYSIN CANNOT BE OPENED.\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"a single-byte CCSID where a mixed one goes",
         "db2zal",
         "-s -n -f ccsid.ctl",
         true,
         8,
         {},
         {"VRKU457E INVALID CATEGORY FOR CCSID 819\n", "VRKU490I TEXT IN ERROR: \"CCSID(819)\"\n",
          "VRKU498I CCSID(n) TAKES A MIXED CODE PAGE SUCH AS 1208, 943 OR 1386, CCSID(n,m) A MIXED CODE PAGE AND ITS "
          "DOUBLE-BYTE PART\n",
          "000003   OUTPUT(\"e.del\") CCSID(819) FORMAT DELIMITED;\n" + std::string(25, ' ') + "^\n", "VRKU333E"}},
        {"control file not there",
         "db2zal",
         "-s -n -f missing.ctl",
         true,
         8,
         {},
         {"VRKU347E fopen FAILURE ON FILE " + dir.string() + "/missing.ctl (No such file or directory)\n",
          "VRKU001E SYSIN CANNOT BE OPENED.\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"relative name under -w",
         "db2zal",
         "-s -n -f good.ctl -w work",
         true,
         8,
         {},
         {"VRKU347E fopen FAILURE ON FILE " + dir.string() + "/work/good.ctl (No such file or directory)\n"}},
        {"-w names no directory",
         "db2zal",
         "-s -n -f good.ctl -w nowhere",
         true,
         8,
         {},
         {"VRKU347E stat FAILURE ON FILE " + dir.string() +
              "/nowhere (No such file or directory; -w names the work directory, which must exist)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"-w names a file",
         "db2zal",
         "-s -n -f good.ctl -w good.ctl",
         true,
         8,
         {},
         {"VRKU347E stat FAILURE ON FILE " + dir.string() +
              "/good.ctl (Not a directory; -w names the work directory, which must exist)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"--external without its file",
         "db2zal",
         "-s -n -f good.ctl --external",
         true,
         8,
         {},
         {"VRKU347E stat FAILURE ON FILE " + strTop +
              "/cfg/db2zal.external (No such file or directory; --external reads it)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"configuration warnings",
         "db2zal",
         "-s -n -f good.ctl",
         true,
         0,
         {},
         {"VRKU487W CONFIGURATION LINE IGNORED: lock = MAYBE (" + strCfg +
              " line 4: YES or NO wanted, the default is kept)\n",
          "VRKU487W CONFIGURATION LINE IGNORED: nbcpu = many (" + strCfg + " line 5: a number",
          "VRKU487W CONFIGURATION LINE IGNORED: lokc (" + strCfg + " line 6: no such key, line ignored)\n",
          "VRKU426I"}},
    };
    // These rows must run before work/good.ctl is written below: the row that takes a relative
    // name under -w expects that file to be missing, which proves that the good.ctl in dir is not
    // used in its place.
    _expectCases(*this, cases, [&](const Case& c) { return run(c.pzcProgram, c.strArgs, strTop, c.pzcStdin); });

    // A relative TOPZAL is the current directory's, wherever -w points.
    write("work/good.ctl", strGood);
    // TOPZAL is "top", which exists in dir but not in work. If the program changed to the
    // directory of -w before it resolved TOPZAL, it would look for work/top and fail.
    Answer a = run("db2zal", "-s -n -f good.ctl -w work", "top");
    EXPECT_EQ(a.iStatus, 0) << a.strErr;
    _expectPieces(a.strErr, {"VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"}, "standard error");
}

// A newcomer's mistakes in a control file of their own: each is named by the
// word where the parse failed and its line and column, once, with what could
// stand there, and the echoed line with a caret under the place.
TEST_F(Installed, ControlFileMistakesNameTheWordAndItsPlace)
{
    // A control file with one mistake and the pieces its report must contain. The final message
    // about a syntax error is common to all of them and is added in the loop, so it is not listed
    // here.
    struct Mistake
    {
        const char* pzcLabel;
        const char* pzcText;
        std::vector<std::string> vstrErr; // each in standard error, in this order
    };
    // The end of a position is one past the word: SELCT behind two blanks gives (3,3) to (3,8).
    // Where the text ends too early, the place is an empty range one past the final newline, still
    // counted on the last line. "GLOBAL LOCK NO;" has 15 characters, its newline is the 16th, and
    // the report says (1,17) to (1,17). A whole statement without its semicolon is instead
    // reported from its first word to its last.
    const Mistake mistakes[] = {
        {"selct",
         "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELCT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\") FORMAT "
         "DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,3) ENDING AT(3,8)\n", "VRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"SELCT\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ASCII, ASIS, CCSID, DB2, EBCDIC, FILEMAXSIZE, FORMAT, "
          "HEADER, INTERVAL, LOB, LOBFILE, LOCALE, LOCK, MAXRC, MAXROWS, OPTIONS, OUTPUT, QUIESCE, QUIESCECAT, SELECT, "
          "SIZELIMIT, SKIP, THREADS, UNICODE, USING, ';'\n"}},
        {"nosemi",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE\n  OUTPUT(\"e.del\") FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,37) ENDING AT(3,37)\n", "VRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE SELECT, USING, ';'\n",
          "VRKU497I A ';' IS MISSING BEFORE OUTPUT AT (3,3): THE SELECT TEXT RAN ON TO THE NEXT ';'\n"}},
        {"outsemi",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\");\n  FORMAT "
         "DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (4,3) ENDING AT(4,9)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \"FORMAT\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE the end of the file\n",
          "VRKU495I THE ';' AT (3,18) ENDS THE UNLOAD BLOCK: THE OPTIONS OF A SELECT FOLLOW ITS ';' WITHOUT ONE OF "
          "THEIR OWN, AND ONE ';' ENDS THE BLOCK AFTER ITS LAST SELECT\n"}},
        {"outsemi2",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\") FORMAT DELIMITED;\n  "
         "SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"f.del\") FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (4,3) ENDING AT(4,9)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \"SELECT\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE the end of the file\n",
          "VRKU495I THE ';' AT (3,35) ENDS THE UNLOAD BLOCK: THE OPTIONS OF A SELECT FOLLOW ITS ';' WITHOUT ONE OF "
          "THEIR OWN, AND ONE ';' ENDS THE BLOCK AFTER ITS LAST SELECT\n"}},
        {"globalmaxrows",
         "GLOBAL LOCK NO MAXROWS 2;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  "
         "OUTPUT(\"e.del\") FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,16) ENDING AT(1,23)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \"MAXROWS\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE CONNECT, DB2, FILEMAXSIZE, HEADER, LOCK, MAXRC, MAXTASK, "
          "NBCPU, OPTIONS, QUIESCE, QUIESCECAT, SIZELIMIT, USING, ';'\n",
          "VRKU496I MAXROWS IS NO KEYWORD OF THE GLOBAL STATEMENT: IT IS AN OPTION OF AN UNLOAD BLOCK OR A SELECT\n"}},
        {"squote",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT('e.del') FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,10) ENDING AT(3,17)\n", "VRKU016E OUTPUT() STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"'e.del'\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE '(', a \"quoted name\"\n",
          "VRKU493I FILE AND DIRECTORY NAMES ARE WRITTEN BETWEEN DOUBLE QUOTES: \"e.del\"\n"}},
        {"noquote",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(employee.del) FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,10) ENDING AT(3,18)\n", "VRKU016E OUTPUT() STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"employee\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE '(', a \"quoted name\"\n",
          "VRKU493I FILE AND DIRECTORY NAMES ARE WRITTEN BETWEEN DOUBLE QUOTES: \"employee\"\n"}},
        {"delimted",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\") FORMAT DELIMTED;\n",
         {"VRKU010I ITEM STARTING AT (3,26) ENDING AT(3,34)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n",
          "VRKU490I TEXT IN ERROR: \"DELIMTED\"\n"}},
        {"csv",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.csv\") FORMAT CSV;\n",
         {"VRKU010I ITEM STARTING AT (3,26) ENDING AT(3,29)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n",
          "VRKU490I TEXT IN ERROR: \"CSV\"\n"}},
        {"lock",
         "GLOBAL LOCK MAYBE;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,13) ENDING AT(1,18)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD LOCK, VALID LEXEMES ARE YES,NO\n",
          "VRKU490I TEXT IN ERROR: \"MAYBE\"\n"}},
        {"db2",
         "GLOBAL DB2 MAYBE QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT "
         "DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,12) ENDING AT(1,17)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD DB2, VALID LEXEMES ARE YES,NO,FORCE\n",
          "VRKU490I TEXT IN ERROR: \"MAYBE\"\n"}},
        {"db2twice",
         "GLOBAL DB2 MAYBE PERHAPS;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT "
         "DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,12) ENDING AT(1,17)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD DB2, VALID LEXEMES ARE YES,NO,FORCE\n",
          "VRKU490I TEXT IN ERROR: \"MAYBE\"\n"}},
        {"date",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED OPTIONS DATE DATE_Z;\n",
         {"VRKU010I ITEM STARTING AT (3,33) ENDING AT(3,39)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD DATE, VALID LEXEMES ARE DATE_X WHERE X IS BETWEEN A AND P\n",
          "VRKU490I TEXT IN ERROR: \"DATE_Z\"\n"}},
        {"doubledelim",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED OPTIONS DOUBLE DELIM "
         "YES;\n",
         {"VRKU010I ITEM STARTING AT (3,41) ENDING AT(3,44)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD DOUBLE DELIM, VALID LEXEMES ARE ON, OFF\n",
          "VRKU490I TEXT IN ERROR: \"YES\"\n"}},
        {"nbcpu",
         "UNLOAD TABLESPACE USERSPACE1 NBCPU 4\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,30) ENDING AT(1,35)\n", "VRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"NBCPU\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ASCII, ASIS, CCSID, DB2, EBCDIC, FILEMAXSIZE, FORMAT, "
          "HEADER, INTERVAL, LOB, LOBFILE, LOCALE, LOCK, MAXRC, MAXROWS, OPTIONS, OUTPUT, QUIESCE, QUIESCECAT, SELECT, "
          "SIZELIMIT, SKIP, THREADS, UNICODE, USING, ';'\n",
          "VRKU496I NBCPU IS NO KEYWORD OF AN UNLOAD BLOCK: IT IS AN OPTION OF THE GLOBAL STATEMENT\n"}},
        {"table",
         "UNLOAD TABLE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,8) ENDING AT(1,13)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD UNLOAD, VALID LEXEMES ARE TABLESPACE, DATABASE\n",
          "VRKU490I TEXT IN ERROR: \"TABLE\"\n"}},
        {"emptyglobal",
         "GLOBAL;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,7) ENDING AT(1,8)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \";\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE CONNECT, DB2, FILEMAXSIZE, HEADER, LOCK, MAXRC, MAXTASK, "
          "NBCPU, OPTIONS, QUIESCE, QUIESCECAT, SIZELIMIT, USING\n"}},
        {"twoglobal",
         "GLOBAL LOCK NO;\nGLOBAL QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  "
         "FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (2,1) ENDING AT(2,7)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \"GLOBAL\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE UNLOAD\n"}},
        {"blockend",
         "UNLOAD TABLESPACE USERSPACE1 FORMAT DELIMITED\n",
         {"VRKU010I ITEM STARTING AT (1,1) ENDING AT(1,46)\n",
          "VRKU015E UNLOAD  STATEMENT MUST BE TERMINATED BY A SEMI-COLON\n",
          "VRKU490I TEXT IN ERROR: \"UNLOAD TABLESPACE USERSPACE1 FORMAT DELIMITED\"\n"}},
        {"part1000",
         "UNLOAD TABLESPACE USERSPACE1 PART(1:1000)\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,35) ENDING AT(1,41)\n", "VRKU011E PARTITION NUMBER OUT OF RANGE\n",
          "VRKU490I TEXT IN ERROR: \"1:1000\"\n"}},
        {"part53",
         "UNLOAD TABLESPACE USERSPACE1 PART(5:3)\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,35) ENDING AT(1,38)\n", "VRKU016E PART() STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"5:3\"\n"}},
        {"unterm",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE WHERE LASTNAME = 'HAAS;\n  FORMAT "
         "DELIMITED;\n",
         {"VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (2, 52).\n", ")\n"}},
        {"untermname",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del) FORMAT DELIMITED;\n",
         {"VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (3, 10).\n", ")\n"}},
        {"lobin",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\") LOB IN ('lobs') FORMAT "
         "DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,27) ENDING AT(3,33)\n", "VRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"'lobs'\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a \"quoted name\"\n",
          "VRKU493I FILE AND DIRECTORY NAMES ARE WRITTEN BETWEEN DOUBLE QUOTES: \"lobs\"\n"}},
        {"nullquote",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT ASC OPTIONS NULL \"?\" \"-\";\n",
         {"VRKU010I ITEM STARTING AT (3,27) ENDING AT(3,30)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD NULL, VALID LEXEMES ARE char char, OFF\n",
          "VRKU490I TEXT IN ERROR: \"\"?\"\"\n", "VRKU494I A CHARACTER VALUE IS WRITTEN BETWEEN APOSTROPHES: '?'\n"}},
        {"maxrowsten",
         "UNLOAD TABLESPACE USERSPACE1 MAXROWS ten\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,38) ENDING AT(1,41)\n", "VRKU016E UNLOAD  STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"ten\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE an integer\n"}},
        {"noparen",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"e.del\" FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (3,18) ENDING AT(3,24)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU490I TEXT IN ERROR: \"FORMAT\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ',', ')'\n"}},
        {"into",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DSNTIAUL INTO 5;\n",
         {"VRKU010I ITEM STARTING AT (3,24) ENDING AT(3,25)\n", "VRKU016E INTO STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"5\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a name, a \"quoted name\"\n"}},
        {"globalonly",
         "GLOBAL LOCK NO;\n",
         {"VRKU010I ITEM STARTING AT (1,17) ENDING AT(1,17)\n", "VRKU022E INVALID LEXEME.\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE UNLOAD\n"}},
        {"options",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED OPTIONS FOO;\n",
         {"VRKU010I ITEM STARTING AT (3,28) ENDING AT(3,31)\n", "VRKU016E OPTIONS STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"FOO\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE DATE, DATEDELIM, DOUBLE, EOL, LENGTH, LENGTHBYTE, LLS, "
          "NULL, NULLID, NULLPOS, TIME, TIMEDELIM, TIMESTAMP\n"}},
        {"catalog",
         "GLOBAL USING BACKUP CATALOG FROM \"bk\";;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM "
         "DB2INST1.EMPLOYEE;\n  FORMAT DELIMITED;\n",
         {"VRKU010I ITEM STARTING AT (1,29) ENDING AT(1,33)\n", "VRKU016E USING STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"FROM\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a name\n"}},
        {"target",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  FORMAT ASC TARGET TABLE();\n",
         {"VRKU010I ITEM STARTING AT (3,27) ENDING AT(3,28)\n", "VRKU016E TARGET TABLE STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \")\"\n",
          "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE a name, a \"quoted name\"\n"}},
        {"lowercase",
         "unload tablespace userspace1\n  select * from db2inst1.employee;\n  output(\"e.del\") format delimted;\n",
         {"VRKU010I ITEM STARTING AT (3,26) ENDING AT(3,34)\n",
          "VRKU014E INVALID LEXEME AFTER KEYWORD FORMAT, VALID LEXEMES ARE DELIMITED, DEL, ASC, IXF, DSNTIAUL\n",
          "VRKU490I TEXT IN ERROR: \"delimted\"\n"}},
        {"selnoend",
         "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE\n",
         {"VRKU010I ITEM STARTING AT (2,3) ENDING AT(2,35)\n",
          "VRKU015E SELECT STATEMENT MUST BE TERMINATED BY A SEMI-COLON\n",
          "VRKU490I TEXT IN ERROR: \"SELECT * FROM DB2INST1.EMPLOYEE\"\n"}},
    };
    // One installation serves the whole table, because these mistakes lie in the control file
    // alone. mistake.ctl is overwritten for each entry.
    std::string strTop = installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\n");
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.pzcLabel);
        write("mistake.ctl", m.pzcText);
        Answer a = run("db2zal", "-s -n -f mistake.ctl", strTop);
        EXPECT_EQ(a.iStatus, 8) << a.strErr;
        EXPECT_EQ(a.strOut, "");
        // The closing message is put at the end of a copy, so it must come after all the specific
        // pieces: the reader sees the place and the reason first and the general verdict last.
        std::vector<std::string> vstr = m.vstrErr;
        vstr.push_back("VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n");
        _expectPieces(a.strErr, vstr, "standard error");
        // One mistake, one report.
        size_t ulReports = 0;
        // Counts how often a position is reported; stepping on by one character is enough to leave
        // the hit just counted. The limit is at most one, not exactly one, because the entries
        // with an unbalanced quote expect VRKI200E, which carries the position itself.
        for (size_t ul = a.strErr.find("VRKU010I"); ul != std::string::npos; ul = a.strErr.find("VRKU010I", ul + 1))
            ulReports++;
        EXPECT_LE(ulReports, 1u) << a.strErr;
    }

    // The caret stands under the word, on the line as the echo numbers it.
    write("mistake.ctl", "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n\tSELCT * FROM DB2INST1.EMPLOYEE;\n");
    // The line begins with a tab. The caret line has seven blanks for the number prefix and then
    // repeats the tab, so the caret falls under SELCT whatever tab width the terminal uses. With a
    // blank in place of the tab it would stand too far to the left.
    Answer a = run("db2zal", "-s -n -f mistake.ctl", strTop);
    _expectPieces(
        a.strErr,
        {"VRKU490I TEXT IN ERROR: \"SELCT\"\n", "000003 \tSELCT * FROM DB2INST1.EMPLOYEE;\n       \t^\n", "VRKU333E"},
        "standard error");
    write("mistake.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM A.B WHERE C = 'X;\n");
    a = run("db2zal", "-s -n -f mistake.ctl", strTop);
    // The opening apostrophe is in column 31: SELECT starts in 3, FROM in 12, A.B in 17, WHERE in
    // 21, C in 27 and the equals sign stands in 29. With the prefix of seven characters that makes
    // 7 + 30 = 37 blanks before the caret.
    _expectPieces(a.strErr,
                  {"STRING STARTING AT (2, 31).\n)\n",
                   "000002   SELECT * FROM A.B WHERE C = 'X;\n" + std::string(37, ' ') + "^\n", "VRKU333E"},
                  "standard error");
}

// Mistakes in what TOPZAL names: no installation at all, no db2zal.cfg, an unreadable line in it,
// and an instance whose user it does not give. Each ends with exit 8, an empty standard output and
// a message with the path concerned.
TEST_F(Installed, InstallationMistakesAreNamed)
{
    write("good.ctl", "UNLOAD TABLESPACE USERSPACE1 SELECT * FROM A.B; FORMAT DELIMITED;\n");
    struct Setup
    {
        const char* pzcLabel;
        std::string strConfig; // none: no db2zal.cfg
        bool boInstallation;   // TOPZAL names an installation at all
        std::vector<std::string> vstrErr;
        // The rows about the instance user replace these arguments with ones that have no -s, and
        // one of them asks for another instance with -i.
        const char* pzcArgs = "-s -n -f good.ctl";
    };
    // Built by hand because the table needs the path before installation() has been called; it has
    // to match the place where installation() writes the file.
    std::string strCfg = (dir / "top/cfg/db2zal.cfg").string();
    const Setup setups[] = {
        {"not an installation",
         "",
         false,
         {"VRKU347E stat FAILURE ON FILE " + dir.string() + "/cfg (No such file or directory; TOPZAL=" + dir.string() +
              " is not an installation directory)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"no configuration file",
         "",
         true,
         {"VRKU347E fopen FAILURE ON FILE " + strCfg + " (No such file or directory)\n",
          "VRKU399E ZAL CONFIGURATION FILE NOT FOUND\n"}},
        {"a bad line",
         "db2instance = db2inst1\nthis is no key line\n",
         true,
         {"VRKU432E INVALID LINE IN ZAL CONFIGURATION FILE \n",
          "VRKU347E read FAILURE ON FILE " + strCfg + " line 2 (neither a comment, a [section] nor key = value)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"an instance that instusers does not name",
         "db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:someone\n",
         true,
         {"VRKU415E COULD NOT DETERMINE INSTANCE USER FOR INSTANCE NAME db2inst2\n",
          "VRKU504I KEY instusers OF " + strCfg +
              " NAMES NO INSTANCE db2inst2 (IT HOLDS \"db2inst1:someone\"): SET instusers TO instance:value FOR EACH "
              "INSTANCE, E.G. db2inst1:db2inst1\n",
          "VRKU366I ZAL RETURN CODE 8"},
         "-n -f good.ctl -i db2inst2"},
        {"no instusers at all",
         "db2instance = db2inst1\ndb2dbdft = SAMPLE\n",
         true,
         {"VRKU415E COULD NOT DETERMINE INSTANCE USER FOR INSTANCE NAME db2inst1\n",
          "VRKU504I KEY instusers OF " + strCfg + " NAMES NO INSTANCE db2inst1 (THE KEY IS NOT THERE): ",
          "VRKU366I ZAL RETURN CODE 8"},
         "-n -f good.ctl"},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.pzcLabel);
        // For the row without an installation TOPZAL is the test directory itself. It exists but
        // has no cfg below it, and cfg is the name the expected message gives.
        std::string strTop = dir.string();
        if (s.boInstallation) {
            strTop = installation(s.strConfig);
            // installation() always writes the file, even when its text is empty, so the case of a
            // missing file is made by deleting it again.
            if (s.strConfig.empty())
                fs::remove(strCfg);
        }
        Answer a = run("db2zal", s.pzcArgs, strTop);
        EXPECT_EQ(a.iStatus, 8);
        EXPECT_EQ(a.strOut, "");
        _expectPieces(a.strErr, s.vstrErr, "standard error");
        // A file that is there is never said to be not found.
        if (!s.strConfig.empty()) {
            EXPECT_EQ(a.strErr.find("NOT FOUND"), std::string::npos) << a.strErr;
        }
    }
}

// The installation's files as a newcomer edits them: a locale file whose
// code pages are of the wrong class, a db2zal.cfg with a key given twice or a
// value it cannot take, and TOPZAL naming a file. Each is named with the file
// and the line; the mistakes that lose data stop both programs at start.
TEST_F(Installed, InstallationFilesEditedWrongAreNamed)
{
    write("good.ctl", "UNLOAD TABLESPACE USERSPACE1 SELECT * FROM A.B; FORMAT DELIMITED;\n");
    const std::string strCfg = (dir / "top/cfg/db2zal.cfg").string();
    const std::string strLocale = (dir / "top/cfg/db2zal.locale").string();
    const std::string strInstance = "db2instance = db2inst1\ndb2dbdft = SAMPLE\n";
    // One wrong edit of the installation, with the program that must notice it. The status differs
    // by program: for the same kind of mistake db2zal ends with 8 and db2zaldm with 16.
    struct Setup
    {
        const char* pzcLabel;
        std::string strConfig;
        std::string strLocaleAdded; // appended to the installed locale file
        const char* pzcProgram;
        int iStatus;
        std::vector<std::string> vstrErr;
    };
    const Setup setups[] = {
        {"a double-byte code page first in a scheme",
         strInstance,
         "[scheme]\nebcdic = 300,37,1200\n",
         "db2zal",
         8,
         {"VRKU347E read FAILURE ON FILE " + strLocale +
              " ([scheme] ebcdic = 300,37,1200: CCSID 300, the first of the three, is a double-byte code page; a "
              "single-byte or mixed code page such as 37, 819 or 1208 belongs there)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"a double-byte code page second, for the daemon too",
         strInstance,
         "[scheme]\nascii = 819,1200,1200\n",
         "db2zaldm",
         16,
         {"VRKU347E read FAILURE ON FILE " + strLocale +
          " ([scheme] ascii = 819,1200,1200: CCSID 1200, the second of the three, is a double-byte code page"}},
        {"a key twice and a negative number",
         strInstance + "lock = NO\nbufsize = -1\nlock = YES\n",
         "",
         "db2zal",
         0,
         {"VRKU487W CONFIGURATION LINE IGNORED: bufsize = -1 (" + strCfg +
              " line 4: a number from 0 to 2147483647 wanted, the default is kept)\n",
          "VRKU487W CONFIGURATION LINE IGNORED: lock = NO (" + strCfg +
              " line 3: lock is given again on line 5, whose value is taken)\n",
          "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n"}},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.pzcLabel);
        std::string strTop = installation(s.strConfig);
        // installation() has just restored the locale file, so only this row's lines are added to
        // it. The stream is a temporary and has closed the file before the program reads it.
        std::ofstream(strLocale, std::ios::app) << s.strLocaleAdded;
        // The daemon is started without arguments. It is expected to stop over the locale file,
        // although the configuration of this row holds neither a key nor a port for it.
        Answer a = run(s.pzcProgram, std::string(s.pzcProgram) == "db2zal" ? "-s -n -f good.ctl" : "", strTop);
        EXPECT_EQ(a.iStatus, s.iStatus) << a.strErr;
        EXPECT_EQ(a.strOut, "");
        _expectPieces(a.strErr, s.vstrErr, "standard error");
    }

    // TOPZAL naming a file, not an installation directory: both programs say so.
    const std::string strNamed = (dir / "good.ctl").string();
    // The same mistake for both programs, each with its own exit status. TOPZAL is a regular file
    // here, so looking up cfg below it fails with "Not a directory" and not with "No such file or
    // directory".
    for (const auto& [pzcProgram, iStatus] : {std::pair{"db2zal", 8}, std::pair{"db2zaldm", 16}}) {
        SCOPED_TRACE(pzcProgram);
        Answer a = run(pzcProgram, std::string(pzcProgram) == "db2zal" ? "-s -n -f good.ctl" : "", strNamed);
        EXPECT_EQ(a.iStatus, iStatus) << a.strErr;
        _expectPieces(a.strErr,
                      {"VRKU347E stat FAILURE ON FILE " + strNamed + "/cfg (Not a directory; TOPZAL=" + strNamed +
                       " is not an installation directory)\n"},
                      "standard error");
        // The wrong TOPZAL has to be reported as the cause. A complaint about the locale file
        // below it would be only a consequence and would send the user to the wrong place.
        EXPECT_EQ(a.strErr.find("db2zal.locale"), std::string::npos) << a.strErr;
    }
}

// A standalone run from a backup knows no instance: each UNLOAD block names its partitions.
TEST_F(Installed, StandaloneBackupRunNamesThePartKeyword)
{
    std::string strTop = installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\n");
    // The directory bk is never created. The expected messages speak of the partition that the
    // UNLOAD block lacks, so that has to be checked without a backup image to read.
    write("nopart.ctl", "GLOBAL USING BACKUP CATALOG SAMPLE FROM \"bk\";;\nUNLOAD TABLESPACE USERSPACE1\n"
                        "  USING BACKUP DATABASE SAMPLE FROM \"bk\";\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                        "  OUTPUT(\"e.del\") FORMAT DELIMITED;\n");
    Answer a = run("db2zal", "-s -f nopart.ctl", strTop);
    EXPECT_EQ(a.iStatus, 8) << a.strErr;
    _expectPieces(
        a.strErr,
        {vrku451e,
         "VRKU500I UNLOAD BLOCK 1 NAMES NO PARTITION: WRITE PART(n) AFTER THE NAME OF ITS UNLOAD TABLESPACE OR "
         "UNLOAD DATABASE, E.G. UNLOAD TABLESPACE USERSPACE1 PART(0), OR PART(n, n:m) FOR SEVERAL\n",
         "VRKU366I ZAL RETURN CODE 8"},
        "standard error");
}

// Reasons for not starting must reach the terminal: a daemon that has already detached has no
// standard error the user could see. The exit status is 16, and run() gets it directly because the
// process it started is still the one that fails.
TEST_F(Installed, DaemonTellsWhyItCannotStartBeforeItDetaches)
{
    write("top/cfg/key", std::string(48, 'k'));
    // The key file is narrowed to its owner, mode 0600, whatever the umask left when it was
    // written.
    fs::permissions(dir / "top/cfg/key", fs::perms::owner_read | fs::perms::owner_write);
    std::string strTop = installation("netkey = " + (dir / "top/cfg/key").string() + "\n");
    Answer a = run("db2zaldm", "--service=zal-no-such-service", strTop);
    EXPECT_EQ(a.iStatus, 16);
    EXPECT_EQ(a.strOut, "");
    // Compared as a whole and not by pieces, so the two messages must be all that is written.
    EXPECT_EQ(a.strErr,
              "VRKU395E ZAL DAEMON SERVICE ERROR (services timeout ( zal-no-such-service, 5 sec.): no tcp "
              "service of that name in /etc/services)\nVRKU394E ZAL DAEMON EXECUTION ERROR (REASON CODE 2)\n");
    // Without a key it refuses too, on standard error.
    installation("");
    // The configuration under strTop has just been replaced by an empty one. The same path
    // therefore now names an installation without netkey, although the key file is still in its
    // cfg directory.
    a = run("db2zaldm", "", strTop);
    EXPECT_EQ(a.iStatus, 16);
    EXPECT_NE(a.strErr.find("VRKU435E PARAMETER netkey NOT FOUND"), std::string::npos) << a.strErr;
}

// A free TCP port, with a listening socket that holds it
// (the caller closes it), else -1.
static int _freePort(int* piHolder)
{
    // Binding to port 0 lets the kernel choose a free port, and getsockname then tells which one
    // it chose. On failure the function returns -1 and leaves *piHolder as it was, so callers
    // check the port before they use the socket.
    int iSocket = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure supplies both values that matter: port 0, which asks for a free one,
    // and address 0, which stands for all local addresses.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    // The order is fixed: the port is chosen by bind and can be read only afterwards. The chain
    // stops at the first failure, so nothing is called on a socket that could not be made.
    if (iSocket < 0 || bind(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(iSocket, 1) != 0 ||
        getsockname(iSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (iSocket >= 0)
            close(iSocket);
        return -1;
    }
    *piHolder = iSocket;
    // The structure holds the port in network byte order, while the configuration file needs the
    // ordinary number.
    return ntohs(addr.sin_port);
}

// What the daemon checks before it detaches fails there, on standard error
// with exit 16: a port another program holds and a trace file that cannot be
// made. The port key stands for a service entry, and in the foreground the
// daemon tells its start and stop on standard error.
TEST_F(Installed, DaemonChecksItsPortAndTraceBeforeItDetaches)
{
    write("top/cfg/key", std::string(48, 'k'));
    fs::permissions(dir / "top/cfg/key", fs::perms::owner_read | fs::perms::owner_write);
    int iHolder = -1;
    int iPort = _freePort(&iHolder);
    // Stops the test on the -1 of a failed search, before that value could be written into the
    // configuration as a port.
    ASSERT_GT(iPort, 0);
    std::string strTop =
        installation("netkey = " + (dir / "top/cfg/key").string() + "\nnetport = " + std::to_string(iPort) + "\n");
    // For the first row this very process is the other program that holds the port. It still holds
    // it in the second row, whose expected message names only the trace file.
    const std::vector<Case> cases = {
        {"port in use",
         "db2zaldm",
         "",
         true,
         16,
         {},
         {"VRKU395E ZAL DAEMON SERVICE ERROR (port " + std::to_string(iPort) +
              " of service db2zaldm2: Address already in use; another program listens there, such as a db2zaldm "
              "started before: stop it, or give netport another port)\n",
          "VRKU394E ZAL DAEMON EXECUTION ERROR (REASON CODE 3)\n"}},
        {"trace file",
         "db2zaldm",
         "--trace=" + (dir / "no/such/dir/trace").string(),
         true,
         16,
         {},
         {"VRKU018E INVALID PARMLIB PARAMETER " + (dir / "no/such/dir/trace").string() +
          " (No such file or directory)\n"}},
    };
    _expectCases(*this, cases, [&](const Case& c) { return run(c.pzcProgram, c.strArgs, strTop); });
    // Released only after both rows have run. From here on the daemon itself has to be able to
    // bind the port.
    close(iHolder);

    // Free now: in the foreground it serves until a signal stops it. A
    // second daemon started on its port meanwhile stops before it detaches.
    std::string strDaemon = shellQuote((prefix / "bin/db2zaldm").string());
    // The first daemon runs in the background with its process id in p. Up to 100 attempts, a
    // tenth of a second apart, wait until its port accepts a connection, and c turns 0 then. Only
    // after that is the second daemon started, so that it finds the port taken, and its status
    // goes to second.rc. The first one is then stopped with SIGTERM and wait fetches its exit
    // status, which becomes that of the script unless the port never answered.
    std::string strScript = "cd " + shellQuote(dir.string()) + " && export TOPZAL=" + shellQuote(strTop) + " && (" +
                            strDaemon +
                            " --foreground </dev/null >fg.out 2>fg.err & p=$!; c=1; for i in $(seq 100); do "
                            "(exec 3<>/dev/tcp/127.0.0.1/" +
                            std::to_string(iPort) + ") 2>/dev/null && { c=0; break; }; sleep 0.1; done; " + strDaemon +
                            " </dev/null >second.out 2>second.err; echo $? >second.rc; kill -TERM $p; wait $p; r=$?; "
                            "[ $c = 0 ] || r=99; exit $r)";
    // 99: nothing listened on the port of the key.
    int iStatus = std::system(("bash -c " + shellQuote(strScript)).c_str());
    EXPECT_TRUE(WIFEXITED(iStatus));
    // Zero means that the daemon handled the signal and ended by itself. One killed by SIGTERM
    // would make wait return 128 + 15 = 143.
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    // The second daemon's own exit status, as echo wrote it, hence the newline. It would show 0 if
    // the daemon had detached first and failed later.
    EXPECT_EQ(readFile(dir / "second.rc"), "16\n");
    EXPECT_EQ(readFile(dir / "second.err"),
              "VRKU395E ZAL DAEMON SERVICE ERROR (port " + std::to_string(iPort) +
                  " of service db2zaldm2: Address already in use; another program listens there, such as a db2zaldm "
                  "started before: stop it, or give netport another port)\nVRKU394E ZAL DAEMON EXECUTION ERROR "
                  "(REASON CODE 3)\n");
    EXPECT_EQ(readFile(dir / "fg.out"), "");
    // 15 is the number of SIGTERM, the signal the script sends. The three messages must come in
    // the order of a run: start, signal, stop.
    _expectPieces(readFile(dir / "fg.err"),
                  {"VRKU348I STARTING ZAL NETWORK SERVICES.\n",
                   "VRKU350I ZAL NETWORK SERVICES RECEIVED SIGNAL NUMBER <15>.\n",
                   "VRKU349I STOPPING ZAL NETWORK SERVICES.\n"},
                  "standard error");
}

// The README's set-up of the daemon, its key commands and its db2zal.cfg
// lines copied as printed (the installation in place of /opt/zal, the port
// by netport as the README offers), starts the daemon: the comments after the
// values are comments. db2zal reads the same lines without a warning.
TEST_F(Installed, ReadmeDaemonSetUpStartsTheDaemonAsPrinted)
{
    std::string strReadme = readFile(std::string(ZAL_SOURCE_DIR) + "/README.md");
    // The body of the first fenced block after a marker.
    auto block = [&](const std::string& strMarker) {
        // Finds the marker, then the opening fence after it; the body starts on the line below, so
        // a language name behind the fence is left out. The body keeps its last newline: for a
        // fence at 0 followed by the line "ab", the body starts at 4, the closing mark is found at
        // 6, and 6 + 1 - 4 = 3 characters are taken, "ab" and its newline. An unknown marker gives
        // an empty string.
        size_t ulAt = strReadme.find(strMarker);
        if (ulAt == std::string::npos)
            return std::string();
        size_t ulOpen = strReadme.find("```", ulAt);
        size_t ulBody = strReadme.find('\n', ulOpen) + 1;
        size_t ulClose = strReadme.find("\n```", ulBody);
        return strReadme.substr(ulBody, ulClose + 1 - ulBody);
    };
    std::string strKeyCommands = block("## The daemon's key");
    std::string strCfgLines = block("and name it in `$TOPZAL/cfg/db2zal.cfg`");
    // These checks tie the test to the README. If its wording changed, the blocks would be empty
    // or the replacement below would find nothing, and the daemon would fail for a reason far from
    // the cause.
    ASSERT_NE(strKeyCommands.find("db2zal.key"), std::string::npos) << strKeyCommands;
    ASSERT_NE(strCfgLines.find("netkey = /opt/zal/cfg/db2zal.key"), std::string::npos) << strCfgLines;
    ASSERT_NE(strCfgLines.find(" # "), std::string::npos) << "the lines carry their comments";

    std::string strTop = installation("");
    // Puts the test's installation in place of the printed one; 8 is the length of "/opt/zal". The
    // search resumes at the start of the inserted path. That ends because the path lies under /tmp
    // and does not contain the text looked for.
    for (size_t ul = strCfgLines.find("/opt/zal"); ul != std::string::npos; ul = strCfgLines.find("/opt/zal", ul))
        strCfgLines.replace(ul, 8, strTop);
    int iHolder = -1;
    int iPort = _freePort(&iHolder);
    ASSERT_GT(iPort, 0);
    // Only the number is wanted here. The holder has to go before the daemon starts, or the daemon
    // would find its port in use.
    close(iHolder);
    // Replaces the empty configuration written before. The README lines end in a newline, so
    // netport starts a line of its own.
    write("top/cfg/db2zal.cfg", strCfgLines + "netport = " + std::to_string(iPort) + "\n");
    // The printed commands are run as a user would paste them, with TOPZAL exported for them. They
    // have to succeed before the daemon starts, since the configuration names the key file they
    // are to make.
    int iStatus =
        std::system(("bash -c " + shellQuote("export TOPZAL=" + shellQuote(strTop) + " && " + strKeyCommands)).c_str());
    ASSERT_EQ(iStatus, 0) << strKeyCommands;

    write("good.ctl", "UNLOAD TABLESPACE USERSPACE1 SELECT * FROM A.B; FORMAT DELIMITED;\n");
    Answer a = run("db2zal", "-s -n -f good.ctl", strTop);
    // VRKU487W is the warning about an ignored configuration line. If a comment behind a value
    // were taken as part of that value, it would show up here.
    EXPECT_EQ(a.strErr.find("VRKU487W"), std::string::npos) << a.strErr;

    // The same waiting loop as in the test of the port, without a second daemon: start in the
    // foreground, wait until the port answers, send SIGTERM and pass on the daemon's exit status.
    std::string strScript = "cd " + shellQuote(dir.string()) + " && export TOPZAL=" + shellQuote(strTop) + " && (" +
                            shellQuote((prefix / "bin/db2zaldm").string()) +
                            " --foreground </dev/null >fg.out 2>fg.err & p=$!; c=1; for i in $(seq 100); do "
                            "(exec 3<>/dev/tcp/127.0.0.1/" +
                            std::to_string(iPort) +
                            ") 2>/dev/null && { c=0; break; }; sleep 0.1; done; kill -TERM $p; wait $p; r=$?; "
                            "[ $c = 0 ] || r=99; exit $r)";
    // 99: nothing listened on the port.
    iStatus = std::system(("bash -c " + shellQuote(strScript)).c_str());
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0) << readFile(dir / "fg.err");
    _expectPieces(readFile(dir / "fg.err"),
                  {"VRKU348I STARTING ZAL NETWORK SERVICES.\n", "VRKU349I STOPPING ZAL NETWORK SERVICES.\n"},
                  "standard error");
}

// DB2 on Linux x86-64 and Windows writes its files little-endian; this
// program reads the big-endian ones. Such a database and such an image are
// named as what they are, once, with exit 8, and never called damaged.
TEST_F(Installed, LittleEndianDatabaseAndImageAreNamedAsSuch)
{
    std::string strSmall = readFile(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/small.json");
    // The next statement puts a key in front of the others by cutting off exactly these two
    // characters. A sample with another beginning would turn into broken JSON, so this is checked
    // first.
    ASSERT_EQ(strSmall.substr(0, 2), "{\n");
    write("little.json", "{\n  \"byte_order\": \"little\",\n" + strSmall.substr(2));
    // The builder also writes a backup image under dir/db/backup, so one built database serves
    // both the run on the containers and the run on the image.
    std::string strTop = sampleInstallation((dir / "little.json").string(), "--backup");
    ASSERT_FALSE(strTop.empty());
    write("containers.ctl", "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                            "  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"c.del\") FORMAT DELIMITED;\n");
    std::string strImages = "\"" + (dir / "db/backup").string() + "\"";
    // Both the catalog and the data come from the image, and DB2 NO is set, whereas the other
    // control file reads the database in place.
    write("image.ctl", "GLOBAL LOCK NO QUIESCE NO DB2 NO\n  USING BACKUP CATALOG SAMPLE FROM " + strImages +
                           ";;\nUNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM " + strImages +
                           ";\n  SELECT * FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"i.del\") FORMAT DELIMITED;\n");
    const std::string strWhy =
        " (written in little-endian byte order (DB2 on Linux x86-64 or Windows), which this program does not read)\n";
    // What each run must name. The texts are searched for literally, so the asterisk in the image
    // name is expected in the message itself and does not stand for some other text.
    const struct
    {
        const char* pzcFile;
        std::string strNamed; // the file named
    } runs[] = {
        {"containers.ctl", (dir / "db/db/db2inst1/NODE0000/SQL00001/SQLSPCS.1").string()},
        {"image.ctl", "SAMPLE.0.db2inst1.NODE0000.*.001"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.pzcFile);
        Answer a = run("db2zal", std::string("-f ") + r.pzcFile, strTop);
        EXPECT_EQ(a.iStatus, 8) << a.strErr;
        // File and reason are joined into one piece, so the explanation has to stand directly
        // behind the name of the file it is about.
        std::string strSaid = "VRKU347E read FAILURE ON FILE " + r.strNamed + strWhy;
        size_t ulAt = a.strErr.find(strSaid);
        EXPECT_NE(ulAt, std::string::npos) << a.strErr;
        // Only when the message was found can the rest after it be searched; adding to npos would
        // wrap round and give a meaningless start.
        if (ulAt != std::string::npos) {
            EXPECT_EQ(a.strErr.find("little-endian", ulAt + strSaid.size()), std::string::npos) << "said once";
        }
        EXPECT_EQ(a.strErr.find("damaged"), std::string::npos) << a.strErr;
        // VRKU410I is the message that a successful run gives for an unloaded file, so a failed
        // run must not show it.
        EXPECT_EQ(a.strErr.find("VRKU410I"), std::string::npos) << a.strErr;
    }
}

TEST_F(Installed, ConfigurationHasTheInstanceKeysAndStandInsComeOnRequest)
{
    std::string strCfg = readFile(plain / "cfg" / "db2zal.cfg");
    // Each key is looked for with the newline before it, so it must begin a line. A key that is
    // present only behind a comment sign would not count.
    for (const char* pzcKey : {"\ndb2instance = ", "\ndb2dbdft = ", "\ninstusers = ", "\ninsthomes = "})
        EXPECT_NE(strCfg.find(pzcKey), std::string::npos) << pzcKey;
    EXPECT_NE(strCfg.find("VRKU371E"), std::string::npos) << "the keys are explained";
    // DB2's own libraries must not be shadowed on a host that has them.
    for (const char* pzcLib : {"lib/libdb2.so", "lib/libzalvendor.so", "lib/db2/libdb2compr.so"}) {
        // Both halves are needed: the absence in plain alone would also hold if the names had
        // changed, so the same path must exist in prefix.
        EXPECT_FALSE(fs::exists(plain / pzcLib)) << pzcLib;
        EXPECT_TRUE(fs::exists(prefix / pzcLib)) << pzcLib;
    }
    EXPECT_TRUE(fs::exists(plain / "bin" / "db2zal"));
}

// Against a database of the builder: a SELECT that leaves its UNLOAD's
// tablespace says which one holds the table before DB2 reads it, and a column
// the table lacks is named once with its table, the run failing with no file
// reported as unloaded. A SELECT the native grammar cannot read quotes the
// text in error.
TEST_F(Installed, SelectMistakesAreNamedWithTheirTable)
{
    // One database serves all the control files below, since each run is expected to fail before
    // it changes anything.
    std::string strTop = sampleInstallation();
    ASSERT_FALSE(strTop.empty());
    write("tablespace.ctl", "UNLOAD TABLESPACE USERSPCE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                            "  OUTPUT(\"ts.del\") FORMAT DELIMITED;\n");
    write("column.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAMEX FROM DB2INST1.EMPLOYEE;\n"
                        "  OUTPUT(\"col.del\") FORMAT DELIMITED;\n");
    // This file and grammar.ctl say DB2 NO, so their errors come in the program's own messages
    // with a position. function.ctl does not say it, and its misspelt function is answered with
    // DB2's SQL0440N.
    write("syntax.ctl", "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                        "  SELECT EMPNO FROM DB2INST1.EMPLOYEE WHERE EMPNO IN ('000010',);\n"
                        "  OUTPUT(\"syn.del\") FORMAT DELIMITED;\n");
    // The text in error is CEILING(EMPNO, columns 10 to 22, so the report ends at 23. The caret
    // stands after 30 blanks, which less the prefix of seven is column 24: the second EMPNO, where
    // a closing parenthesis was possible.
    write("grammar.ctl",
          "GLOBAL DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n"
          "  SELECT CEILING(EMPNO EMPNO) FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"gr.del\") FORMAT DELIMITED;\n");
    write("function.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT SUBSTRNG(LASTNAME, 1, 3) FROM DB2INST1.EMPLOYEE;\n"
                          "  OUTPUT(\"fn.del\") FORMAT DELIMITED;\n");
    // The schema is written bare and is expected in upper case in the message, while the quoted
    // table name keeps its small letters and so does not match EMPLOYEE.
    write("case.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM db2inst1.\"employee\";\n"
                      "  OUTPUT(\"case.del\") FORMAT DELIMITED;\n");
    write("schema.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM EMPLOYEE;\n  OUTPUT(\"schema.del\") FORMAT "
                        "DELIMITED;\n");
    write("none.ctl",
          "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEES;\n  OUTPUT(\"none.del\") FORMAT "
          "DELIMITED;\n");
    // Expected when the database holds a table of that name in another spelling or schema. For
    // EMPLOYEES, which it holds in no spelling, the loop below demands that this hint is absent.
    const std::string strHint =
        "VRK0000I : THE DATABASE HOLDS DB2INST1.EMPLOYEE: A NAME WRITTEN BARE IS FOLDED TO UPPER "
        "CASE, ONE IN DOUBLE QUOTES KEEPS ITS CASE, AND ONE WITHOUT SCHEMA IS LOOKED FOR IN THE "
        "SCHEMA OF THE USER\n";
    // The row without a schema expects only the beginning of its message, because the schema
    // filled in there is that of the user who runs the tests.
    const std::vector<Case> cases = {
        {"tablespace that does not exist",
         "db2zal",
         "-f tablespace.ctl",
         true,
         8,
         {},
         {"VRKU019E TABLESPACE NOT FOUND IN THE CATALOG SAMPLE.USERSPCE1\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"unknown column",
         "db2zal",
         "-f column.ctl",
         true,
         8,
         {},
         {"VRKU024E COLUMN LASTNAMEX IS NOT PART OF THE TABLE .\n",
          "VRKU489I THE SELECT READS TABLE DB2INST1.EMPLOYEE\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"SELECT syntax",
         "db2zal",
         "-f syntax.ctl",
         true,
         8,
         {},
         {"VRKU010I ITEM STARTING AT (3,", "VRKU490I TEXT IN ERROR: \")\"\n", "VRKU366I ZAL RETURN CODE 8"}},
        {"syntax error of the SELECT grammar, with the caret on the control file's line",
         "db2zal",
         "-f grammar.ctl",
         true,
         8,
         {},
         {"VRKU010I ITEM STARTING AT (3,10) ENDING AT(3,23)\n", "VRKU016E CEILING STATEMENT SYNTAX IS INVALID\n",
          "VRKU490I TEXT IN ERROR: \"CEILING(EMPNO\"\n", "VRKU017E INVALID LEXEME. VALID LEXEME(S) MAY BE ')'\n",
          "000003   SELECT CEILING(EMPNO EMPNO) FROM DB2INST1.EMPLOYEE;\n" + std::string(30, ' ') + "^\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"a table name in the wrong case",
         "db2zal",
         "-f case.ctl",
         true,
         8,
         {},
         {"VRKU331E UNKNOWN TABLE DB2INST1.employee IN DATABASE SAMPLE OF INSTANCE db2inst1\n", strHint,
          "VRKU366I ZAL RETURN CODE 8"}},
        {"a table name without its schema",
         "db2zal",
         "-f schema.ctl",
         true,
         8,
         {},
         {"VRKU331E UNKNOWN TABLE ", strHint}},
        {"a table the database lacks in any case",
         "db2zal",
         "-f none.ctl",
         true,
         8,
         {},
         {"VRKU331E UNKNOWN TABLE DB2INST1.EMPLOYEES IN DATABASE SAMPLE OF INSTANCE db2inst1\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"unknown function",
         "db2zal",
         "-f function.ctl",
         true,
         8,
         {},
         {"SQL0440N  No authorized routine named \"SUBSTRNG\"", "VRKU010I ITEM STARTING AT (2,18) ENDING AT(2,19)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
    };
    _expectCases(*this, cases, [&](const Case& c) {
        Answer a = run(c.pzcProgram, c.strArgs, strTop);
        // Each mistake is told once, and a failed run reports no file.
        if (std::string(c.pzcLabel) == "a table the database lacks in any case") {
            EXPECT_EQ(a.strErr.find("VRK0000I"), std::string::npos) << a.strErr;
        }
        // Each of these messages may be absent, but none may come twice. A mistake met at several
        // stages of a run would otherwise be reported by each of them.
        for (const char* pzc : {"VRKU024E", "VRKU489I", "VRKU488I", "VRKU010I", "VRK0000I"}) {
            size_t ulFirst = a.strErr.find(pzc);
            // The first condition also guards the second: npos + 1 wraps to 0, and the search
            // would start again at the beginning.
            EXPECT_TRUE(ulFirst == std::string::npos || a.strErr.find(pzc, ulFirst + 1) == std::string::npos)
                << pzc << " twice\n"
                << a.strErr;
        }
        // From status 8 upward the run has failed, and then no file may be reported as unloaded.
        if (a.iStatus >= 8) {
            EXPECT_EQ(a.strErr.find("VRKU410I"), std::string::npos) << a.strErr;
        }
        return a;
    });
}

// DB2 names its databases in upper case: the database of db2zal.cfg is
// folded as -d folds it, and one the instance lacks is named by DB2.
TEST_F(Installed, DatabaseNamesAreFoldedAsDb2FoldsThem)
{
    std::string strTop = sampleInstallation();
    ASSERT_FALSE(strTop.empty());
    std::string strCfg = readFile(fs::path(strTop) / "cfg/db2zal.cfg");
    // Checked first because replace() throws when it is given npos as the position.
    ASSERT_NE(strCfg.find("db2dbdft = SAMPLE\n"), std::string::npos);
    // 18 is the length of the whole line: eight for the key, three for the equals sign with its
    // blanks, six for SAMPLE and one for the newline.
    strCfg.replace(strCfg.find("db2dbdft = SAMPLE\n"), 18, "db2dbdft = sample\n");
    // Rewrites the configuration under the path already in strTop, so the return value is not
    // needed.
    installation(strCfg);
    write("good.ctl", "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                      "  OUTPUT(\"e.del\") FORMAT DELIMITED;\n");
    // The first two rows must both reach the database SAMPLE, once through the configuration and
    // once through -d. In the third the name was given in small letters and comes back as NOSUCH,
    // which shows the folding even where the database does not exist.
    const std::vector<Case> cases = {
        {"db2dbdft in lower case", "db2zal", "-f good.ctl", true, 0, {}, {"VRKU410I", " IN e.del.\n"}},
        {"-d in lower case", "db2zal", "-f good.ctl -d sample", true, 0, {}, {"VRKU410I", " IN e.del.\n"}},
        {"a database the instance lacks",
         "db2zal",
         "-f good.ctl -d nosuch",
         true,
         8,
         {},
         {"VRKU309E ERROR WHILE CONNECTING TO DATABASE NOSUCH\n", "\"NOSUCH\" could not be found",
          "VRKU366I ZAL RETURN CODE 8"}},
    };
    _expectCases(*this, cases, [&](const Case& c) { return run(c.pzcProgram, c.strArgs, strTop); });
}

// The run reads the database as the instance owner that instusers names: a
// container that refuses that user names the user, since the one who started
// the run (root here) could read it. Nothing is reported unloaded.
TEST_F(Installed, ContainerTheInstanceOwnerCannotReadNamesTheOwner)
{
    // The configuration below names nobody as the instance owner, and only root can take on
    // another user's identity.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root runs as another instance owner";
    std::string strTop = sampleInstallation();
    ASSERT_FALSE(strTop.empty());
    std::string strCfg = readFile(fs::path(strTop) / "cfg/db2zal.cfg");
    size_t ulAt = strCfg.find("instusers = db2inst1:");
    ASSERT_NE(ulAt, std::string::npos);
    // Replaces the value up to but not including the newline, so the keys on the following lines
    // stay as they were.
    strCfg.replace(ulAt, strCfg.find('\n', ulAt) - ulAt, "instusers = db2inst1:nobody");
    installation(strCfg);
    // Opens the test directory to mode 0755. Otherwise nobody could be stopped at the directory
    // already, and the message would not be about the container file under test.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    const fs::path sql = dir / "db/db/db2inst1/NODE0000/SQL00001";
    write("good.ctl", "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                      "  OUTPUT(\"e.del\") FORMAT DELIMITED;\n");
    const std::string strWhy = " (Permission denied to user nobody, as whom the run reads the database)\n";
    // A file that is to refuse the user and the name expected for it in the message: first
    // SQLSPCS.1, then a data file in a container directory.
    const struct
    {
        fs::path refusing;
        std::string strNamed;
    } cases[] = {
        {sql / "SQLSPCS.1", (sql / "SQLSPCS.1").string()},
        {sql / "SQLT0002.0/SQL00002.DAT", (sql / "SQLT0002.0/SQL00002.DAT").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strNamed);
        // Mode 0600 leaves the file to root, who created it, and shuts out nobody. It is set back
        // right after the run, before the checks, so that in the next row only that row's file
        // refuses.
        fs::permissions(c.refusing, fs::perms::owner_read | fs::perms::owner_write);
        Answer a = run("db2zal", "-f good.ctl", strTop);
        fs::permissions(c.refusing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
        EXPECT_EQ(a.iStatus, 8) << a.strErr;
        _expectPieces(a.strErr, {"VRKU347E open FAILURE ON FILE " + c.strNamed + strWhy, "VRKU366I ZAL RETURN CODE 8"},
                      "standard error");
        EXPECT_EQ(a.strErr.find("VRKU410I"), std::string::npos) << a.strErr;
    }
}

// Relative OUTPUT names are taken under -w, as -f is, and a file that
// cannot be made there is named with the whole path tried; the current
// directory gets nothing.
TEST_F(Installed, RelativeOutputNamesAreTakenUnderTheWorkDirectory)
{
    std::string strTop = sampleInstallation();
    ASSERT_FALSE(strTop.empty());
    // The control files exist only under work, so a run can find them only if -f is taken relative
    // to -w as well.
    write("work/good.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                           "  OUTPUT(\"e.del\") FORMAT DELIMITED;\n");
    write("work/nodir.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                            "  OUTPUT(\"no/such/e.del\") FORMAT DELIMITED;\n");
    write("work/nolob.ctl", "UNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM DB2INST1.EMPLOYEE;\n"
                            "  OUTPUT(\"l.del\") LOB IN (\"lobs\") FORMAT DELIMITED;\n");
    // A successful run reports the name as the control file writes it, e.del, while a failure
    // gives the full path that was tried, so that the user sees where the directory is missing.
    const std::vector<Case> cases = {
        {"written under -w", "db2zal", "-f good.ctl -w work", true, 0, {}, {"VRKU410I", " IN e.del"}},
        {"directory missing under -w",
         "db2zal",
         "-f nodir.ctl -w work",
         true,
         8,
         {},
         {"VRKU347E stat FAILURE ON FILE " + (dir / "work/no/such").string() +
              " (No such file or directory: create the directory before the run)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
        {"LOB directory missing under -w",
         "db2zal",
         "-f nolob.ctl -w work",
         true,
         8,
         {},
         {"VRKU347E stat FAILURE ON FILE " + (dir / "work/lobs").string() +
              " (No such file or directory: create the directory before the run)\n",
          "VRKU366I ZAL RETURN CODE 8"}},
    };
    _expectCases(*this, cases, [&](const Case& c) { return run(c.pzcProgram, c.strArgs, strTop); });
    // The message alone would not tell where the file went: it must be under work, and the current
    // directory of the run must have none.
    EXPECT_TRUE(fs::exists(dir / "work/e.del"));
    EXPECT_FALSE(fs::exists(dir / "e.del"));
    // Refused before any data is read: no file was begun.
    EXPECT_FALSE(fs::exists(dir / "work/l.del"));
}

// A run for another host whose daemon cannot be reached unloads nothing: it
// fails with exit 8, says why (the port refused, or the service that names
// none) and names the host.
TEST_F(Installed, RemoteRunWithoutItsDaemonFails)
{
    write("good.ctl", "UNLOAD TABLESPACE USERSPACE1 SELECT * FROM A.B; FORMAT DELIMITED;\n");
    int iHolder = -1;
    int iPort = _freePort(&iHolder);
    ASSERT_GT(iPort, 0);
    // The number came from a socket that really held the port. Once that is closed, a connection
    // to it is refused at once instead of waiting for a timeout.
    close(iHolder); // nothing listens there now
    std::string strTop =
        installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\nnetport = " + std::to_string(iPort) + "\n");
    Answer a = run("db2zal", "-f good.ctl -host 127.0.0.1", strTop);
    EXPECT_EQ(a.iStatus, 8) << a.strErr;
    // The text is cut into two pieces around what the message says about the socket itself, which
    // the test leaves open. The port and the reason are fixed.
    _expectPieces(a.strErr,
                  {"VRKU358W THERE IS NO ZAL DAEMON LAUNCHED ON 127.0.0.1 HOST\n",
                   "VRKU395E ZAL DAEMON SERVICE ERROR (cannot connect socket (",
                   ", db2zaldm2, port " + std::to_string(iPort) + ": Connection refused))\n",
                   "VRKU458E ZAL REMOTE EXECUTION FAILED ON 127.0.0.1 HOST\n", "VRKU366I ZAL RETURN CODE 8"},
                  "standard error");
    EXPECT_EQ(a.strErr.find("VRKU412I"), std::string::npos) << a.strErr;

    // Without a port for the service (on a host whose /etc/services has none).
    if (getservbyname("db2zaldm2", "tcp") != nullptr)
        return;
    // The same installation without netport. The service name is then the only way left to a port.
    installation("db2instance = db2inst1\ndb2dbdft = SAMPLE\n");
    a = run("db2zal", "-f good.ctl -host 127.0.0.1", strTop);
    EXPECT_EQ(a.iStatus, 8) << a.strErr;
    _expectPieces(a.strErr,
                  {"VRKU396E UNABLE TO FIND A NETWORK SERVICE TO CONNECT TO 127.0.0.1 ZAL DAEMON\n",
                   "VRKU395E ZAL DAEMON SERVICE ERROR (services timeout ( db2zaldm2, 5 sec.): no tcp service of that "
                   "name in /etc/services and no netport key in db2zal.cfg)\n",
                   "VRKU458E ZAL REMOTE EXECUTION FAILED ON 127.0.0.1 HOST\n", "VRKU366I ZAL RETURN CODE 8"},
                  "standard error");
}

// An output, LOB or work directory the run cannot write into is named in the
// control step, before any data is read, and no file is begun. Root writes
// anywhere but on a read-only file system, which a private mount gives it.
TEST_F(Installed, OutputDirectoryTheRunCannotWriteIsNamedBeforeTheRead)
{
    std::string strTop = sampleInstallation();
    ASSERT_FALSE(strTop.empty());
    // Made while it is still writable; it is closed to the run further down, by permissions or by
    // a mount.
    fs::create_directory(dir / "ro");
    const std::string strSelect = "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                                  "  SELECT * FROM DB2INST1.EMPLOYEE;\n";
    write("file.ctl", strSelect + "  OUTPUT(\"ro/e.del\") FORMAT DELIMITED;\n");
    write("lob.ctl", strSelect + "  OUTPUT(\"e.del\") LOB IN (\"ro\") FORMAT DELIMITED;\n");
    // This file lies beside ro, not in it. With -w ro the relative name of -f starts from there,
    // hence the ../ in the arguments, and the output e.del would fall into ro.
    write("ro.ctl.in", strSelect + "  OUTPUT(\"e.del\") FORMAT DELIMITED;\n");
    std::string strWrap, strWhy;
    // Two ways to the same situation, each with its own system error text. Removing write
    // permission is enough for an ordinary user, but root is not stopped by it.
    if (geteuid() != 0) {
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        strWhy = "Permission denied";
    } else {
        // A trial run, because even root may lack the right to a mount namespace, for example in a
        // container. The test is then skipped instead of failing for a reason outside the program.
        if (std::system("unshare -m true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no private mount for a read-only directory";
        // Inside a private mount namespace, ro is mounted onto itself and then remounted
        // read-only; the mount disappears with the process and the host does not see it. The
        // program arrives as $0 and its arguments as "$@", and exec puts it in place of the shell,
        // so its exit status comes through unchanged. The name ro is relative, so this has to
        // start in dir.
        strWrap = "unshare -m sh -c 'mount --bind ro ro && mount -o remount,ro,bind ro ro && exec \"$0\" \"$@\"' ";
        strWhy = "Read-only file system";
    }
    const struct
    {
        const char* pzcArgs;
    } runs[] = {{"-f file.ctl"}, {"-f lob.ctl"}, {"-f ../ro.ctl.in -w ro"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.pzcArgs);
        // Built here and not by run(), because the wrapper has to stand between the settings of
        // env and the program. The settings are the same as there.
        std::string strCommand = "cd " + shellQuote(dir.string()) + " && env -u TOPZAL LANG=C " + strEnv +
                                 "TOPZAL=" + shellQuote(strTop) + " " + strWrap +
                                 shellQuote((prefix / "bin" / "db2zal").string()) + " " + r.pzcArgs +
                                 " </dev/null >answer.out 2>answer.err";
        int iStatus = std::system(strCommand.c_str());
        std::string strErr = readFile(dir / "answer.err");
        EXPECT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), 8) << strErr;
        // The directory is expected before VRKU463I, the message of the control step, and the
        // check after it demands that VRKU464I, that of the run step, never appears.
        _expectPieces(strErr,
                      {"VRKU347E access FAILURE ON FILE " + (dir / "ro").string() + " (" + strWhy +
                           ": the run cannot create its files there)\n",
                       "VRKU463I", "VRKU366I ZAL RETURN CODE 8"},
                      "standard error");
        EXPECT_EQ(strErr.find("VRKU464I"), std::string::npos) << "no run step\n" << strErr;
    }
    // In the LOB run the output file itself would go into dir, which is writable. It must still
    // not exist, because the refused LOB directory has to stop the run before a file is created.
    EXPECT_FALSE(fs::exists(dir / "e.del"));
    // Gives the owner all rights again, so that TearDown can delete the directory with whatever is
    // in it.
    fs::permissions(dir / "ro", fs::perms::owner_all);
}
