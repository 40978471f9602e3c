/*
 * Checks how a command line becomes the argument record: option values, conflicts between options,
 * masking of the password, the text for a remote run and the partition sets. A test hands an Argv
 * to Args::parse, which runs two passes over the same vector and leaves the result in the
 * fixture's record, while MsgsCapture collects the messages. Conflicts between options are a
 * separate step that needs a parsed record. The working directory and the dump switches live
 * outside that record, so they are reset separately. Author extends the fixture with a temporary
 * directory for credential files.
 */
#include "vrk3args.h"
#include "vrk3args_int.h"
#include "vrk3config_int.h"

#include "msgs_capture.h"
#include "obf.h"
#include "ochar.h"
#include "vrk3tools.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A mutable argument vector, as the scanner permutes it.
class Argv
{
public:
    Argv(std::initializer_list<std::string> args) : Argv(std::vector<std::string>(args)) {}
    // The vector starts with the program name, so the caller's arguments begin at index 1, as in
    // main.
    explicit Argv(const std::vector<std::string>& args) : vstr_{"db2zal"}
    {
        // The strings go in before a pointer is taken: a growing vector moves its strings, and the
        // characters of a short one are usually stored inside the string object itself.
        vstr_.insert(vstr_.end(), args.begin(), args.end());
        for (auto& s : vstr_)
            vpc_.push_back(s.data());
        // C guarantees that argv[argc] is null, so a terminator follows the pointers. It is not
        // counted: {"-t", "tab"} gives argc 3 and four entries in vpc_.
        vpc_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(vstr_.size()); }
    char** argv() { return vpc_.data(); }

private:
    // Owns the characters that vpc_ points into. A copied Argv would still point into its source;
    // parse takes an rvalue reference, so no copy is made there.
    std::vector<std::string> vstr_;
    std::vector<char*> vpc_;
};

// The partitions a set holds, in order.
std::vector<uint32_t> setBits(const obf* pbf)
{
    std::vector<uint32_t> vulSet;
    // The ascending scan lets the result be compared with a sorted list. The limit is exclusive:
    // VRKARGS_PART_BITS itself is not asked for.
    for (uint32_t ul = 0; ul < VRKARGS_PART_BITS; ul++)
        if (obfGet(pbf, ul))
            vulSet.push_back(ul);
    return vulSet;
}

// Both passes over the arguments; the second pass's result.
class Args : public testing::Test
{
protected:
    vrkargs args{};
    // Result of the first pass, kept apart so that a test can tell which pass refused the
    // arguments.
    uint32_t ulRc0 = 0;

    void TearDown() override
    {
        // This may be a second delete, as some tests delete the record at the end of a loop round,
        // so vrkargsDelete has to accept a record it has already emptied.
        vrkargsDelete(&args);
        // The working directory is not part of the record; left in place, it would carry over into
        // the next test.
        toolsDestroyWorkingDir();
    }
    uint32_t parse(Argv&& a)
    {
        // Frees what the previous call left, so a test can parse in a loop without cleaning up on
        // each path, such as after a continue.
        vrkargsDelete(&args);
        args = vrkargs{};
        // The last argument selects the pass, 0 for the first and 1 for the second. Both work on
        // the same vector, so the second sees the order the first one left.
        ulRc0 = vrkargsParse(&args, a.argc(), a.argv(), 0);
        // A refusal in the first pass ends the parse, so its message is not issued a second time.
        if (ulRc0 != 0)
            return ulRc0;
        return vrkargsParse(&args, a.argc(), a.argv(), 1);
    }
    std::string remote() const
    {
        // The marker keeps a record without a remote text apart from one whose text is empty.
        return args.pocharRemoteArgs == nullptr ? "<none>" : std::string(ocharGetBuffer(args.pocharRemoteArgs));
    }
};

// Names without quotes are folded to upper case and quoted ones keep their case: sch."Tab" gives
// SCH and Tab. A point with nothing before or after it is refused, not read as a missing
// qualifier.
TEST_F(Args, TableValueSplitsIntoQualifierAndName)
{
    struct Case
    {
        const char* pzcValue;
        const char* pzcQualifier; // none: no qualifier
        const char* pzcTable;     // none: refused
        std::string strMessage;
    };
    const std::string strLong(129, 'T');
    const Case cases[] = {
        {"SCHEMA.TAB", "SCHEMA", "TAB", ""},
        {"sch.tab", "SCH", "TAB", ""},
        {"sch.\"Tab\"", "SCH", "Tab", ""},
        {"\"My\"", nullptr, "My", ""},
        {"\"My\"x", nullptr, "My\"", ""},
        {"tab", nullptr, "TAB", ""},
        {".tab", nullptr, nullptr, "VRKU370E INCOMPLETE TABLE PARAMETER .tab (A QUALIFIER OR A TABLE IS MISSING)\n"},
        {"sch.", nullptr, nullptr, "VRKU370E INCOMPLETE TABLE PARAMETER sch. (A QUALIFIER OR A TABLE IS MISSING)\n"},
        {"\"My", nullptr, nullptr, "VRKU321E INVALID TABLE PARAMETER \"My (A DOUBLE QUOTE IS MISSING)\n"},
        {strLong.c_str(), nullptr, nullptr, "VRKU320E PARAMETER " + strLong + " TOO LONG\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcValue);
        // A fresh capture for each case, made before the parse, so the text holds this case's
        // messages only.
        MsgsCapture capture;
        uint32_t ulRc = parse(Argv{"-t", c.pzcValue});
        // Compared for accepted values too: their expected text is empty, so a stray message fails
        // the test.
        EXPECT_EQ(capture.text(), c.strMessage);
        // A refused value leaves no name to compare, so the case ends with the return code.
        if (c.pzcTable == nullptr) {
            EXPECT_EQ(ulRc, VRKARGS_RC_PARSE);
            continue;
        }
        ASSERT_EQ(ulRc, 0u);
        EXPECT_STREQ(args.acTable, c.pzcTable);
        // A missing qualifier is reported as a null pointer, not as an empty string.
        if (c.pzcQualifier == nullptr)
            EXPECT_EQ(vrkargsGetQualifier(&args), nullptr);
        else
            EXPECT_STREQ(vrkargsGetQualifier(&args), c.pzcQualifier);
    }
}

// These refusals come from the parse itself, one value at a time. Empty items in a --part list and
// an empty -c value are accepted; 99999999999 is refused for its length, before its numeric value
// matters.
TEST_F(Args, ValuesAreCheckedOneByOne)
{
    struct Case
    {
        std::vector<std::string> vstrArgs;
        std::string strMessage; // empty: accepted
    };
    const std::string strLongFile(129, 'f');
    const Case cases[] = {
        {{"-d", "sample"}, ""},
        {{"-d", "\"sample"}, "VRKU322E INVALID DATABASE PARAMETER \"sample (A DOUBLE QUOTE IS MISSING)\n"},
        {{"--part", "1,,3"}, ""},
        {{"--partition", "current"}, ""},
        {{"--part", "1,a"}, "VRKU323E PART PARAMETERS MUST BE NUMERICAL IN THE LIST SPECIFIED\n"},
        {{"-c", ""}, ""},
        {{"-c", "1a"}, "VRKU459E CATALOG NODE NUMBER PARAMETER MUST BE NUMERICAL\n"},
        {{"-c", "99999999999"}, "VRKU320E PARAMETER 99999999999 TOO LONG\n"},
        {{"-f", "ctl", "stray"}, "VRKU018E INVALID PARMLIB PARAMETER stray\n"},
        // Without -f the word is most likely the control file.
        {{"-n", "job.ctl"},
         "VRKU018E INVALID PARMLIB PARAMETER job.ctl (a word without an option; a control file is named with -f: "
         "db2zal -f job.ctl)\n"},
        // A value too long for its field is refused, never cut.
        {{"-f", strLongFile}, "VRKU320E PARAMETER " + strLongFile + " TOO LONG\n"},
        {{"--part", std::string(51, '1')}, "VRKU320E PARAMETER " + std::string(51, '1') + " TOO LONG\n"},
    };
    for (const Case& c : cases) {
        // Reads the first two arguments, so each case in the table needs at least two.
        SCOPED_TRACE(c.vstrArgs[0] + " " + c.vstrArgs[1]);
        MsgsCapture capture;
        uint32_t ulRc = parse(Argv(c.vstrArgs));
        EXPECT_EQ(capture.text(), c.strMessage);
        EXPECT_EQ(ulRc, c.strMessage.empty() ? 0u : VRKARGS_RC_PARSE);
    }
    // The loop looks at messages and codes only; this parse shows the stored values. The database
    // name is folded to upper case, and an empty node number counts as given, with the value 0.
    parse(Argv{"-d", "sample", "-c", ""});
    EXPECT_STREQ(args.acDatabase, "SAMPLE");
    EXPECT_EQ(args.boCatalogNode, 1);
    EXPECT_EQ(args.iCatalogNode, 0);
}

// Each of these command lines passes both parse passes; the conflict is found by vrkargsControl,
// which returns VRKARGS_RC_CONTROL. The options in the message follow a fixed order: -t, -v, -f on
// the command line is reported as -f, -t and -v.
TEST_F(Args, OptionsAreCheckedAgainstEachOther)
{
    struct Case
    {
        std::vector<std::string> vstrArgs;
        const char* pzcMessage;
    };
    const Case cases[] = {
        // Which options are needed follows the fixed text.
        {{},
         "VRKU324E NO MANDATORY OPTION SPECIFIED\ndb2zal needs one of: -f FILE (a control file, - for standard input), "
         "-t [SCHEMA.]TABLE (one table), -v (the version); db2zal --help lists every option\n"},
        {{"-v", "-f", "ctl"},
         "VRKU325E SEVERAL MANDATORY OPTIONS SPECIFIED\n"
         "db2zal takes one of -f, -t and -v; this command line gives -f and -v\n"},
        {{"-f", "ctl", "-t", "tab"},
         "VRKU325E SEVERAL MANDATORY OPTIONS SPECIFIED\n"
         "db2zal takes one of -f, -t and -v; this command line gives -f and -t\n"},
        {{"-t", "tab", "-v", "-f", "ctl"},
         "VRKU325E SEVERAL MANDATORY OPTIONS SPECIFIED\n"
         "db2zal takes one of -f, -t and -v; this command line gives -f, -t and -v\n"},
        {{"-f", "ctl", "-u", "me"}, "VRKU326E USER AND PASSWORD PARAMETERS MUST BE SPECIFIED TOGETHER\n"},
        {{"-t", "tab", "-n"}, "VRKU327E NOEXECUTE PARAMETER IS NOT AVAILABLE\n"},
        {{"-t", "tab", "--host", "another.host.example"},
         "VRKU369E HOST PARAMETER CANNOT BE SPECIFIED WITH TABLE OPTION\n"},
        {{"-s", "-u", "me", "-p", "pw", "-f", "ctl"},
         "VRKU460E USER AND PASSWORD PARAMETERS CANNOT BE SPECIFIED WITH STANDALONE EXECUTION\n"},
        {{"-s", "-n", "-f", "ctl"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcMessage);
        // Parsed before the capture exists, so the text compared below comes from vrkargsControl
        // alone.
        ASSERT_EQ(parse(Argv(c.vstrArgs)), 0u);
        MsgsCapture capture;
        EXPECT_EQ(vrkargsControl(&args), *c.pzcMessage == '\0' ? 0u : VRKARGS_RC_CONTROL);
        EXPECT_EQ(capture.text(), c.pzcMessage);
        vrkargsDelete(&args);
    }
}

TEST_F(Args, FirstPassIsSilentAndActsOnlyOnEarlyOptions)
{
    MsgsCapture capture;
    // The unknown option already fails the first pass, so the second does not run and the message
    // appears once.
    EXPECT_EQ(parse(Argv{"-f", "ctl", "--bogus"}), VRKARGS_RC_PARSE);
    EXPECT_EQ(ulRc0, VRKARGS_RC_PARSE);
    // Silent but for the option it cannot take, which it names.
    EXPECT_EQ(capture.text(), "VRKU418E UNSUPPORTED OPTION --bogus\n");

    // Values of the second pass are not taken in the first; a missing value
    // is passed over there.
    args = vrkargs{};
    // The trailing -f has no value on purpose, and -t stands before the early options to show that
    // it is skipped, not taken.
    Argv a{"-t", "tab", "--traces", "--identity", "someone", "-f"};
    // Called directly, because parse() would go on to the second pass, which does take values such
    // as that of -t.
    EXPECT_EQ(vrkargsParse(&args, a.argc(), a.argv(), 0), 0u);
    EXPECT_EQ(args.boTable, 0);
    EXPECT_EQ(args.boTraces, 1);
    EXPECT_STREQ(ocharGetBuffer(args.pocharIdentity), "someone");
}

TEST_F(Args, PluginModeKeepsNoWorkingDirectory)
{
    // --plugin has the same effect before and after -w. The case that keeps a directory runs last,
    // so the two plugin cases start with none set; it also shows the slash added at the end of the
    // path.
    parse(Argv{"-w", "/some/dir", "--plugin", "-v"});
    EXPECT_EQ(toolsGetWorkingDir(), nullptr);
    parse(Argv{"--plugin", "-w", "/some/dir", "-v"});
    EXPECT_EQ(toolsGetWorkingDir(), nullptr);
    parse(Argv{"-w", "/some/dir", "-v"});
    EXPECT_STREQ(toolsGetWorkingDir(), "/some/dir/");
}

// The dump options land in the run record that the page, backup and unload
// layers read; --dump-emp serves both extent-map readers.
TEST_F(Args, DumpOptionsSetTheRunRecordsSwitches)
{
    struct Case
    {
        std::vector<std::string> vstrArgs;
        // Expected switches: gboDumpEmp, gboDumpEmpBck and gboDumpDat, in this order.
        int boEmp, boEmpBck, boDat;
    };
    const Case cases[] = {
        {{"-f", "ctl"}, 0, 0, 0},
        {{"-f", "ctl", "--dump-emp"}, 1, 1, 0},
        {{"-f", "ctl", "--dump-dat"}, 0, 0, 1},
        {{"--dump-dat", "-f", "ctl", "--dump-emp"}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        vrk3Config& config = _configRun();
        // The switches outlive the argument record, so one set by an earlier case would still be
        // on here and hide an option that no longer works.
        config.gboDumpEmp = config.gboDumpEmpBck = config.gboDumpDat = 0;
        EXPECT_EQ(parse(Argv(c.vstrArgs)), 0u) << c.vstrArgs.back();
        EXPECT_EQ(gconfig.gboDumpEmp, c.boEmp) << c.vstrArgs.back();
        EXPECT_EQ(gconfig.gboDumpEmpBck, c.boEmpBck) << c.vstrArgs.back();
        EXPECT_EQ(gconfig.gboDumpDat, c.boDat) << c.vstrArgs.back();
    }
    // Switched off again for the tests that follow, as the fixture's TearDown does not touch this
    // record.
    vrk3Config& config = _configRun();
    config.gboDumpEmp = config.gboDumpEmpBck = config.gboDumpDat = 0;
}

TEST_F(Args, PasswordIsMaskedInEverySpelling)
{
    // Covers the value as a word of its own, attached to the letter and after an equals sign, with
    // the long name also shortened or written with a single dash.
    const std::vector<std::vector<std::string>> spellings = {
        {"-p", "SECRET"},    {"-pSECRET"},       {"--password=SECRET"}, {"--password", "SECRET"},
        {"-pass", "SECRET"}, {"--passw=SECRET"}, {"-password=SECRET"},
    };
    for (const auto& v : spellings) {
        // The password comes last, which gives each spelling the same visible beginning to compare
        // below.
        std::vector<std::string> all{"-f", "ctl", "-u", "me"};
        all.insert(all.end(), v.begin(), v.end());
        Argv a(all);
        char acLine[1024];
        // Masked on an Argv of its own that has not been parsed, since parsing may reorder the
        // arguments; the parse below builds a new one from the same list.
        std::string strLine = _vrkargsMaskedLine(a.argc(), a.argv(), acLine, sizeof acLine);
        SCOPED_TRACE(strLine);
        EXPECT_EQ(strLine.find("SECRET"), std::string::npos);
        EXPECT_NE(strLine.find("********"), std::string::npos);
        // Position 0 means that the line starts with this text: the other arguments, the user
        // among them, stay readable.
        EXPECT_EQ(strLine.find("db2zal -f ctl -u me "), 0u);

        // The same spelling is the password of the record.
        ASSERT_EQ(parse(Argv(all)), 0u);
        EXPECT_STREQ(args.acPassword, "SECRET");
        vrkargsDelete(&args);
    }
    // A password too long for its field is refused without being shown.
    MsgsCapture capture;
    // 201 characters. The message is compared whole, so even a part of the value showing up in it
    // would fail.
    std::string strLong = "S" + std::string(200, 'x');
    EXPECT_EQ(parse(Argv{"-f", "ctl", "-u", "me", "-p", strLong}), VRKARGS_RC_PARSE);
    EXPECT_EQ(capture.text(), "VRKU320E PARAMETER ******** TOO LONG\n");
}

TEST_F(Args, RemoteCommandLineLeavesOutFileMessageHostAndAuthor)
{
    struct Case
    {
        std::vector<std::string> vstrArgs;
        const char* pzcRemote;
    };
    // Without --host or -s the text gains -l; with either it does not. In a group of letters only
    // the dropped one goes: -nf ctl leaves -n, while -nd db stays as written. The missing author
    // file is no error and adds no credentials. With -l given, or with -t instead of -f, there is
    // no remote text at all.
    const Case cases[] = {
        {{"-f", "ctl", "-u", "U", "-p", "P", "--host", "another.host.example"}, " -u U -p P --identity "},
        {{"-f", "ctl", "-u", "U", "-p", "P"}, " -u U -p P -l --identity "},
        {{"--file=ctl", "-u", "U", "-p", "P"}, " -u U -p P -l --identity "},
        {{"-fctl", "-m", "msgs", "-d", "db"}, " -d db -l --identity "},
        {{"-nf", "ctl", "-d", "db"}, " -n -d db -l --identity "},
        {{"-fi", "ctl", "--me=msgs", "-hostname", "another.host.example", "-s"}, " -s --identity "},
        {{"-f", "ctl", "--author", "/nonexistent/author", "-d", "db"}, " -d db -l --identity "},
        {{"-f", "ctl", "-w", "/work/dir/", "-o", "out", "--cfgfile=/other.cfg", "-d", "db"}, " -d db -l --identity "},
        {{"-f", "ctl", "-w/work/dir/", "-nd", "db"}, " -nd db -l --identity "},
        {{"-f", "ctl", "--remote-parts=1", "-d", "db", "--remote", "2"}, " -d db -l --identity "},
        {{"-f", "ctl", "-l"}, "<none>"},
        {{"-t", "tab"}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcRemote);
        ASSERT_EQ(parse(Argv(c.vstrArgs)), 0u);
        EXPECT_EQ(remote(), c.pzcRemote);
        vrkargsDelete(&args);
    }
}

class Author : public Args
{
protected:
    std::string strDir;
    void SetUp() override
    {
        strDir = makeTempDir("/tmp/author_test_");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no file is written to a
        // path without a directory.
        ASSERT_FALSE(strDir.empty());
    }
    void TearDown() override
    {
        // The override replaces the base version, so the record and the working directory are
        // released only through this call.
        Args::TearDown();
        // Also removes an author file that a test expects to be kept.
        std::filesystem::remove_all(strDir);
    }
    // Writes the author file and returns its path. The default mode gives access to the owner
    // alone, which the parse requires; a test passes another mode to be refused.
    std::string write(const std::string& strText, mode_t mode = 0600)
    {
        std::string strPath = strDir + "/author";
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before the mode changes and the parse reads it.
        std::ofstream(strPath, std::ios::binary) << strText;
        // An explicit chmod gives exactly this mode, whatever the process's umask took away when
        // the file was created.
        chmod(strPath.c_str(), mode);
        return strPath;
    }
};

TEST_F(Author, FileIsReadOnceAndDeleted)
{
    struct Case
    {
        const char* pzcText;
        const char* pzcUser; // none: refused
        const char* pzcPassword;
        const char* pzcMessage;
    };
    // The first line is the user and the second the password, whose blanks are kept and whose line
    // end is optional. An incomplete file is refused by the parse itself, while -u without -p
    // passes the parse and fails in vrkargsControl.
    const Case cases[] = {
        {"dbuser\nsecret\n", "dbuser", "secret", ""},
        {"dbuser\nsecret with blanks", "dbuser", "secret with blanks", ""},
        {"dbuser\n", nullptr, nullptr, "VRKU326E USER AND PASSWORD PARAMETERS MUST BE SPECIFIED TOGETHER\n"},
        {"", nullptr, nullptr, "VRKU326E USER AND PASSWORD PARAMETERS MUST BE SPECIFIED TOGETHER\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        std::string strPath = write(c.pzcText);
        MsgsCapture capture;
        uint32_t ulRc = parse(Argv{"-f", "ctl", "--author", strPath, "--host", "another.host.example"});
        // Checked before the cases part: the file is gone even when its content was refused.
        EXPECT_FALSE(std::filesystem::exists(strPath));
        EXPECT_EQ(capture.text(), c.pzcMessage);
        if (c.pzcUser == nullptr) {
            EXPECT_EQ(ulRc, VRKARGS_RC_PARSE);
            continue;
        }
        ASSERT_EQ(ulRc, 0u);
        EXPECT_STREQ(args.acUser, c.pzcUser);
        EXPECT_STREQ(args.acPassword, c.pzcPassword);
        // The credentials travel to the other host as options, the file name never.
        EXPECT_EQ(remote(), std::string(" -u ") + c.pzcUser + " -p " + c.pzcPassword + " --identity ");
    }
}

TEST_F(Author, FileThatOthersCanReadIsRefusedAndKept)
{
    // Mode 0644 lets group and others read the file; the content itself would be accepted.
    std::string strPath = write("dbuser\nsecret\n", 0644);
    MsgsCapture capture;
    EXPECT_EQ(parse(Argv{"-f", "ctl", "--author", strPath}), VRKARGS_RC_PARSE);
    EXPECT_TRUE(std::filesystem::exists(strPath));
    // No user is taken from the refused file.
    EXPECT_EQ(args.boUser, 0);
    // Only the start is compared: rfind from position 0 returns 0 when the text begins with this
    // prefix. The temporary directory's name differs from run to run.
    EXPECT_EQ(capture.text().rfind("VRKU347E open FAILURE ON FILE ", 0), 0u);
}

TEST_F(Args, PartitionListGivesPartitionSet)
{
    // A node entry as _vrkargsParsePart reads it: the partition number, then the host name. The
    // function gets the entry size as an argument, and 4 + 212 bytes make the 216 asserted below.
    struct Node
    {
        int32_t iPartition;
        char acHost[212];
    };
    char acLocal[101];
    // "current" is resolved by host name, so the entries need the real name of this machine.
    ASSERT_EQ(toolsGetHostName(acLocal, sizeof acLocal), 0u);
    Node anodes[3] = {};
    // Partitions 0 and 5 are on this host and 1 is elsewhere, so "current" has to give {0, 5}.
    anodes[0].iPartition = 0;
    std::strcpy(anodes[0].acHost, acLocal);
    anodes[1].iPartition = 1;
    std::strcpy(anodes[1].acHost, "elsewhere");
    anodes[2].iPartition = 5;
    std::strcpy(anodes[2].acHost, acLocal);
    static_assert(sizeof(Node) == 216);

    struct Case
    {
        const char* pzcList; // none: no option
        std::vector<uint32_t> vulBits;
        bool boNone;
    };
    // An empty set means no restriction, the result for no option and for "all"; a null pointer
    // means that no set could be made. 999 is the highest number taken. 1000 passes the parse and
    // fails only here.
    const Case cases[] = {
        {nullptr, {}, false},  {"all", {}, false}, {"1,,3", {1, 3}, false},
        {"999", {999}, false}, {"1000", {}, true}, {"current", {0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcList == nullptr ? "none" : c.pzcList);
        if (c.pzcList == nullptr)
            ASSERT_EQ(parse(Argv{"-v"}), 0u);
        else
            ASSERT_EQ(parse(Argv{"-v", "--part", c.pzcList}), 0u);
        // Takes the list from the record, so it has to follow the parse.
        obf* pbf = _vrkargsParsePart(&args, anodes, 3, sizeof(Node));
        if (c.boNone) {
            EXPECT_EQ(pbf, nullptr);
            continue;
        }
        ASSERT_NE(pbf, nullptr);
        EXPECT_EQ(setBits(pbf), c.vulBits);
        // The set belongs to the caller, who destroys it.
        obfDestroy(pbf);
    }
    // Standalone: no node list, "current" stands for all.
    ASSERT_EQ(parse(Argv{"-v", "--part", "current"}), 0u);
    // With no nodes there is no host to compare, and the result is an empty set, not a null
    // pointer.
    obf* pbf = _vrkargsParsePart(&args, nullptr, 0, 216);
    ASSERT_NE(pbf, nullptr);
    EXPECT_TRUE(obfIsRangeClear(pbf, 0, VRKARGS_PART_BITS));
    obfDestroy(pbf);
}

// The partitions a remote run is told its host holds: numbers and ranges
// only, each below the partition limit.
TEST_F(Args, RemotePartsGivePartitionSet)
{
    struct Case
    {
        const char* pzcList;
        std::vector<uint32_t> vulBits; // with boRefused, none
        bool boRefused;
    };
    // Ranges include both ends: 0,2-4,9 gives 0, 2, 3, 4 and 9, and 7-7 gives 7 alone. The form is
    // stricter than --part: an empty item, as in 1,,3, is refused, and so are a reversed range and
    // the word "all".
    const Case cases[] = {
        {"1", {1}, false},   {"0,2-4,9", {0, 2, 3, 4, 9}, false},
        {"7-7", {7}, false}, {"999", {999}, false},
        {"", {}, true},      {"1,", {}, true},
        {",1", {}, true},    {"1,,3", {}, true},
        {"4-2", {}, true},   {"1-", {}, true},
        {"1000", {}, true},  {"all", {}, true},
        {"1;id", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcList);
        // Called before the capture is made, so the message compared below is the one from the
        // parse.
        obf* pbf = _vrkargsParseRemoteParts(c.pzcList);
        MsgsCapture capture;
        // The equals sign keeps list and option in one argument, so an empty list still arrives as
        // a given value.
        uint32_t ulRc = parse(Argv{"-v", std::string("--remote-parts=") + c.pzcList});
        // A refused list gives a null pointer, so this path has no set to destroy.
        if (c.boRefused) {
            EXPECT_EQ(pbf, nullptr);
            EXPECT_EQ(ulRc, VRKARGS_RC_PARSE);
            EXPECT_EQ(capture.text(), "VRKU323E PART PARAMETERS MUST BE NUMERICAL IN THE LIST SPECIFIED\n");
            continue;
        }
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(args.boRemoteParts, 1);
        ASSERT_NE(pbf, nullptr);
        EXPECT_EQ(setBits(pbf), c.vulBits);
        obfDestroy(pbf);
    }
}

} // namespace
