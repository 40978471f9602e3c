/*
 * Checks how a configuration file and a command line together become the PARMLIB task, and how the
 * authorisation and user-change steps answer hand-made input. The Parmlib tests go through
 * build(), which loads the file, parses the arguments, creates the task and fills it; what follows
 * reads the task's atoms back by slot number. The ControlAuth tests skip all that and hang
 * subtasks and atoms under a global task themselves. Both fixtures call tokenInitKeyword() in
 * their set-up, before a name is taken from gapnameTotalToken. Failures are judged by return code
 * and by the captured message text together.
 */
#include "vrk3main.h"
#include "vrk3main_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "print_capture.h"
#include "task_picture.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "othread.h"
#include "vrk3args.h"
#include "vrk3config.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A configuration file of the given lines, loaded; the PARMLIB task built from
// it and from a command line.
class Parmlib : public testing::Test
{
protected:
    std::string strDir;
    vrkargs args{};
    // Owns the bytes that vpcArgs points into. Both are members, not locals of build(), so that
    // the argument strings outlive the parse for as long as args is in use.
    std::vector<std::string> vstrArgs;
    std::vector<char*> vpcArgs;

    void SetUp() override
    {
        EXPECT_EQ(othreadInitPermissions(), 0);
        tokenInitKeyword();
        strDir = makeTempDir("/tmp/parmlib_test_");
        ASSERT_FALSE(strDir.empty());
    }
    void TearDown() override
    {
        // The task is reached through args, so it goes before args itself is deleted.
        vrktaskDestroy(args.ptaskParmlib);
        vrkargsDelete(&args);
        configDestroyModule();
        std::filesystem::remove_all(strDir);
    }
    // 0 or the failure word of vrkargsFillParms.
    uint32_t build(const std::string& strConfig, std::vector<std::string> vstr)
    {
        std::string strFile = strDir + "/db2zal.cfg";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the load reads the file. Opening it truncates, so a second build in the same directory
        // leaves nothing of the former configuration.
        std::ofstream(strFile) << strConfig;
        EXPECT_EQ(configLoadConfig(strFile.c_str(), nullptr, 1), 0u);
        vstrArgs = {"db2zal"};
        vstrArgs.insert(vstrArgs.end(), vstr.begin(), vstr.end());
        vpcArgs.clear();
        // Pointers are taken after the last insertion; growing vstrArgs later could move the
        // strings and leave them dangling.
        for (auto& s : vstrArgs)
            vpcArgs.push_back(s.data());
        vpcArgs.push_back(nullptr);
        // Counts the strings alone: for {"-s", "-v"} it is 3 with the program name, and the null
        // pointer stands at index 3, as in the argv of main.
        int argc = static_cast<int>(vstrArgs.size());
        // Two passes over the same arguments, 0 and then 1, and both must succeed. A failure code
        // that a test expects from build() therefore comes from vrkargsFillParms.
        EXPECT_EQ(vrkargsParse(&args, argc, vpcArgs.data(), 0), 0u);
        EXPECT_EQ(vrkargsParse(&args, argc, vpcArgs.data(), 1), 0u);
        _mainCreateParmlib(&args);
        return vrkargsFillParms(&args);
    }
    vrkatom* atom(int iSlot) const { return vrktaskGetAtom(args.ptaskParmlib, gapnameTotalToken[iSlot]); }
    // Gives -1 for a missing atom, which looks the same as an atom holding -1; a test that must
    // tell them apart asks atom() for null.
    int32_t integer(int iSlot) const
    {
        vrkatom* patom = atom(iSlot);
        return patom == nullptr ? -1 : patom->value.i;
    }
    std::string text(int iSlot) const
    {
        vrkatom* patom = atom(iSlot);
        if (patom == nullptr)
            return "<none>";
        return std::string(ocharGetBuffer(patom->value.pchar), static_cast<size_t>(patom->value.pchar->iSizeUsed));
    }
};

// The EBCDIC letters of the word packed into one integer, first letter highest: E8, C5, E2 for YES
// and D5, D6 for NO.
constexpr int32_t YES = 0xE8C5E2;
constexpr int32_t NO = 0xD5D6;

TEST_F(Parmlib, DefaultsOfAnEmptyConfiguration)
{
    ASSERT_EQ(build("db2instance = db2inst1\ndb2dbdft = sample\n", {"-s", "-v"}), 0u);
    EXPECT_EQ(integer(TOKEN_LOCK), YES);
    EXPECT_EQ(integer(TOKEN_QUIESCE), YES);
    EXPECT_EQ(integer(TOKEN_QUIESCECAT), 0xD6C6C6);
    EXPECT_EQ(atom(TOKEN_DATE)->value.ai[0], 10);
    EXPECT_EQ(atom(TOKEN_DATE)->value.ai[1], 'C');
    EXPECT_EQ(atom(TOKEN_TIME)->value.ai[1], 'A');
    EXPECT_EQ(atom(TOKEN_TIMESTAMP)->value.ai[0], 12);
    EXPECT_EQ(atom(TOKEN_TIMESTAMP)->value.ai[1], 'B');
    EXPECT_EQ(integer(TOKEN_NULLPOS), 0xC2C6D6);
    vrkatom* patomNull = atom(TOKEN_NULL);
    // Asserted, not expected: the lines below go through these pointers, and a null must end the
    // test first.
    ASSERT_NE(patomNull, nullptr);
    ASSERT_NE(patomNull->value.apchar[0], nullptr);
    // One byte is taken by length, and the expected side is built by count, because a literal
    // "\x00" would convert to an empty string.
    EXPECT_EQ(std::string(ocharGetBuffer(patomNull->value.apchar[0]), 1), std::string(1, '\x00'));
    EXPECT_EQ(std::string(ocharGetBuffer(patomNull->value.apchar[1]), 1), "\xFF");
    EXPECT_EQ(integer(TOKEN_DB2), YES);
    EXPECT_EQ(integer(TOKEN_SCHEME), 0xC1E2C3);
    EXPECT_EQ(text(TOKEN_DECIMAL), ".");
    EXPECT_EQ(integer(TOKEN_FORMAT), 13);
    EXPECT_EQ(integer(TOKEN_BUFSIZE), 4194304);
    EXPECT_EQ(text(TOKEN_STAGEDIR), "/tmp");
    EXPECT_EQ(text(TOKEN_TSM), "libtadsm.a");
    EXPECT_NE(atom(TOKEN_LOADOPT_DATA), nullptr);
    EXPECT_EQ(text(TOKEN_INSTANCE_NAME), "db2inst1");
    // Folded as -d folds it: DB2 lists its databases in upper case.
    EXPECT_EQ(text(TOKEN_DBNAME), "SAMPLE");
    EXPECT_EQ(integer(TOKEN_IXFTRUNC), 20);
    EXPECT_EQ(integer(TOKEN_PTK009), 1);
    EXPECT_EQ(integer(TOKEN_PTK010), 0);
    EXPECT_EQ(integer(TOKEN_DB2SERVER), YES);
    EXPECT_EQ(integer(TOKEN_LOCAL), NO);
    // Standalone: no instance user and no partition list of the instance.
    EXPECT_EQ(atom(TOKEN_INSTANCE_USER), nullptr);
    EXPECT_EQ(atom(TOKEN_TARGET_TBQUALIFIER), nullptr);
    EXPECT_EQ(atom(TOKEN_NODES), nullptr);
    EXPECT_EQ(atom(TOKEN_NODES_NB), nullptr);
}

// Each key gives its atom. A value that the configuration names as none it
// takes (VRKU487W, "the default is kept") keeps the default indeed, and the
// run goes on: neither a sign nor trailing letters nor a number beyond 32
// bits is read in part.
TEST_F(Parmlib, ConfigurationKeysGiveTheirAtoms)
{
    int iProcessors = 0;
    // The expected processor count is asked of the host, so the nbcpu cases hold on any machine:
    // 100000 is cut down to it, 0 stands for it, and 1 is taken as given.
    toolsGetNbProcessor(&iProcessors);
    struct Case
    {
        std::string strKey;
        int iSlot;
        int32_t iValue;         // -1: no atom
        bool boRefused = false; // named by VRKU487W
    };
    // A refused value and an accepted one can give the same atom, so boRefused is checked apart:
    // "bufsize = 0" gives 4194304 without a word, "bufsize = -1" gives 4194304 with VRKU487W. The
    // default kept may also be no atom at all, as for "maxparts = -1", or an atom of 0, as for
    // "shmmaxsize = 4G".
    const Case cases[] = {
        {"nbcpu = 100000", TOKEN_NBCPU, iProcessors},
        {"nbcpu = 0", TOKEN_NBCPU, iProcessors},
        {"nbcpu = 1", TOKEN_NBCPU, 1},
        {"ixftrunc = 7", TOKEN_IXFTRUNC, 7},
        {"ptk011 = 1", TOKEN_DB2SERVER, NO},
        {"ptk011 = 2", TOKEN_DB2SERVER, YES},
        {"doubledelim = on", TOKEN_DOUBLE_DELIM, 1},
        {"doubledelim = yes", TOKEN_DOUBLE_DELIM, 0, true},
        {"db2promote = yes", TOKEN_DB2PROMOTE, YES},
        {"maxparts = 3", TOKEN_MAXTASK, 3},
        {"bufsize = 0", TOKEN_BUFSIZE, 4194304},
        {"bufsize = 65536", TOKEN_BUFSIZE, 65536},
        {"shmmaxsize = 12", TOKEN_SHMMAXSIZE, 12},
        {"use_netname = Yes", TOKEN_USENETNAME, YES},
        {"ixftrunc = -5", TOKEN_IXFTRUNC, 20, true},
        {"ixftrunc = 7.5", TOKEN_IXFTRUNC, 20, true},
        {"ptk011 = 99999999999", TOKEN_DB2SERVER, YES, true},
        {"ptk011 = 1x", TOKEN_DB2SERVER, YES, true},
        {"bufsize = 12x", TOKEN_BUFSIZE, 4194304, true},
        {"bufsize = -1", TOKEN_BUFSIZE, 4194304, true},
        {"nbcpu = 1cpu", TOKEN_NBCPU, iProcessors, true},
        {"maxparts = -1", TOKEN_MAXTASK, -1, true},
        {"maxselects = many", TOKEN_MAXSELECTS, -1, true},
        {"ptk009 = -1", TOKEN_PTK009, 1, true},
        {"ptk010 = 1 2", TOKEN_PTK010, 0, true},
        {"shmmaxsize = 4G", TOKEN_SHMMAXSIZE, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strKey);
        // Undoes the previous case as TearDown does, except for the directory, so that no option
        // or key carries over. The first round runs it on the fixture's still empty args.
        vrktaskDestroy(args.ptaskParmlib);
        vrkargsDelete(&args);
        args = vrkargs{};
        configDestroyModule();
        // Opened before build(), since the messages of the configuration load count as well as
        // those of the fill.
        MsgsCapture capture;
        ASSERT_EQ(build("db2instance = i\ndb2dbdft = d\n" + c.strKey + "\n", {"-s", "-v"}), 0u);
        if (c.iValue < 0)
            EXPECT_EQ(atom(c.iSlot), nullptr);
        else
            EXPECT_EQ(integer(c.iSlot), c.iValue);
        // The message must repeat the line whole, up to the " (" that opens the reason; the reason
        // itself is left open. An accepted line must leave the capture entirely empty.
        if (c.boRefused)
            EXPECT_NE(capture.text().find("VRKU487W CONFIGURATION LINE IGNORED: " + c.strKey + " ("), std::string::npos)
                << capture.text();
        else
            EXPECT_EQ(capture.text(), "");
    }
}

TEST_F(Parmlib, MissingInstallationValuesAreReported)
{
    struct Case
    {
        std::string strConfig;
        std::vector<std::string> vstrArgs;
        uint32_t ulRc;
        const char* pzcMessage;
    };
    // Without -i or -d the names must come from the file. In "db2dbdft =  # site" what follows the
    // # is a remark, so the value is empty and counts as missing.
    const Case cases[] = {
        {"db2dbdft = d\n", {"-s", "-v"}, VRKARGS_RC_NO_INSTANCE, "VRKU371E DEFAULT INSTANCE NAME NOT FOUND\n"},
        {"db2instance = i\n", {"-s", "-v"}, VRKARGS_RC_NO_DATABASE, "VRKU372E DEFAULT DATABASE NAME NOT FOUND\n"},
        // A key left without its value names nothing either.
        {"db2instance =\ndb2dbdft = d\n",
         {"-s", "-v"},
         VRKARGS_RC_NO_INSTANCE,
         "VRKU371E DEFAULT INSTANCE NAME NOT FOUND\n"},
        {"db2instance = i\ndb2dbdft =  # site\n",
         {"-s", "-v"},
         VRKARGS_RC_NO_DATABASE,
         "VRKU372E DEFAULT DATABASE NAME NOT FOUND\n"},
        // The key that names no owner follows, with its file ("@" below).
        {"db2instance = i\ndb2dbdft = d\n",
         {"-v"},
         VRKARGS_RC_NO_INSTANCE_USER,
         "VRKU415E COULD NOT DETERMINE INSTANCE USER FOR INSTANCE NAME i\nVRKU504I KEY instusers OF @ NAMES NO "
         "INSTANCE i (THE KEY IS NOT THERE): SET instusers TO instance:value FOR EACH INSTANCE, E.G. "
         "db2inst1:db2inst1\n"},
        {"db2dbdft = d\n",
         {"-s", "-v", "-i", "inst", "-d", "db", "--part", "1000"},
         VRKARGS_RC_PARSE,
         "VRKU011E PARTITION NUMBER OUT OF RANGE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcMessage);
        vrktaskDestroy(args.ptaskParmlib);
        vrkargsDelete(&args);
        args = vrkargs{};
        configDestroyModule();
        MsgsCapture capture;
        // For "--part 1000" both parse passes still return 0 inside build(); the range is refused
        // when the task is filled, with VRKARGS_RC_PARSE.
        EXPECT_EQ(build(c.strConfig, c.vstrArgs), c.ulRc);
        std::string strMessage = c.pzcMessage;
        if (size_t ulAt = strMessage.find('@'); ulAt != std::string::npos) {
            // The name is handed over as allocated memory and has to be freed here; it may be
            // null, and then the bare file name stands in.
            char* pzcCfg = configGetFileName();
            strMessage.replace(ulAt, 1, pzcCfg != nullptr ? pzcCfg : "db2zal.cfg");
            std::free(pzcCfg);
        }
        EXPECT_EQ(capture.text(), strMessage);
    }
}

TEST_F(Parmlib, CommandLineValuesWinAndOutputCarriesThePartitions)
{
    ASSERT_EQ(build("db2instance = i\ndb2dbdft = d\n",
                    {"-s", "-f", "ctl", "-i", "inst", "-d", "db", "-o", "out.del", "--part", "1,2", "-c", "3"}),
              0u);
    // The command line gave inst and db against i and d of the file; the database name is folded
    // to upper case from this source too.
    EXPECT_EQ(text(TOKEN_INSTANCE_NAME), "inst");
    EXPECT_EQ(text(TOKEN_DBNAME), "DB");
    EXPECT_EQ(integer(TOKEN_CATN), 3);
    EXPECT_EQ(text(TOKEN_SYSIN), "ctl");
    // The output file is this host's: a remote run gets one from its daemon.
    EXPECT_EQ(text(TOKEN_ARGS), " -s -i inst -d db --part 1,2 -c 3 -l --identity ");
    vrkatom* patomOutput = atom(TOKEN_OUTPUT);
    ASSERT_NE(patomOutput, nullptr);
    olist* plist = patomOutput->value.plist;
    ASSERT_NE(plist, nullptr);
    ASSERT_EQ(plist->iItemCount, 1);
    udbOutFile* pout = static_cast<udbOutFile*>(plist->pitemTop);
    EXPECT_STREQ(ocharGetBuffer(pout->pcharFileName), "out.del");
    EXPECT_EQ(pout->ulFlags, UDB_OUT_REPLACE | UDB_OUT_CURRENT_HOST);
    ASSERT_NE(pout->pbfParts, nullptr);
    // The bits are indexed by partition number, not by position in the list: "1,2" sets bits 1 and
    // 2 and leaves bit 0 clear.
    EXPECT_TRUE(obfGet(pout->pbfParts, 1));
    EXPECT_TRUE(obfGet(pout->pbfParts, 2));
    EXPECT_FALSE(obfGet(pout->pbfParts, 0));
}

// An atom of the PARMLIB task that cannot be made, at any allocation of the
// build, ends it with a message and a code: never a task that lacks an option
// the run believes set.
// A standalone run takes the instance's user when the list gives one: memory
// that runs out never leaves it out.
TEST_F(Parmlib, EveryFailedAllocationEndsWithAMessageAndACode)
{
    // A sound build first, outside the sweep: it loads the configuration and parses the arguments,
    // so the runs below repeat just the creation and the fill. Many options are given so that many
    // atoms are made, and instance i stands second in instusers, behind j.
    ASSERT_EQ(
        build("db2instance = i\ndb2dbdft = d\nmaxparts = 3\nptk006 = 2\ninstusers = j:other, i:owner\n",
              {"-s", "-f", "ctl", "-d", "db", "-o", "out.del", "--part", "1,2", "-c", "3", "-u", "u", "-p", "pw"}),
        0u);
    vrktaskDestroy(args.ptaskParmlib);
    args.ptaskParmlib = nullptr;
    auto run = [this] {
        PrintCapture capture;
        // args is shared by all runs, so a failure noted in one would otherwise still stand in the
        // next.
        args.boParmlibFailed = 0;
        _mainCreateParmlib(&args);
        FailallocRun result;
        result.ulRc = vrkargsFillParms(&args);
        // Disarmed before the messages and the picture are gathered, whose own allocations are not
        // under test.
        failallocDisarm();
        result.strMessages = failallocMessages(capture.text());
        // The picture is taken while the task still exists; the pointer is then cleared so that
        // neither the next run nor TearDown meets a destroyed task.
        result.strResult = taskPicture(args.ptaskParmlib);
        vrktaskDestroy(args.ptaskParmlib);
        args.ptaskParmlib = nullptr;
        return result;
    };
    EXPECT_GT(failallocSweep(run, 2000), 50);
}

TEST_F(Parmlib, LocalRunStoresNeitherControlFileNorArguments)
{
    ASSERT_EQ(build("db2instance = i\ndb2dbdft = d\n", {"-s", "-f", "ctl", "-l"}), 0u);
    EXPECT_EQ(integer(TOKEN_LOCAL), YES);
    EXPECT_EQ(atom(TOKEN_SYSIN), nullptr);
    EXPECT_EQ(atom(TOKEN_ARGS), nullptr);
    // Without -o the atom is still there, with a null list; code that reads it must check the list
    // and not just the atom.
    EXPECT_EQ(atom(TOKEN_OUTPUT)->value.plist, nullptr);
}

// The authorisation step over hand-made task trees.
class ControlAuth : public testing::Test
{
protected:
    // Root of the tree under test. TearDown destroys this one task, and the subtasks hung under it
    // are not destroyed separately.
    vrktask* ptaskGlobal = nullptr;
    void SetUp() override
    {
        tokenInitKeyword();
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
    }
    void TearDown() override { vrktaskDestroy(ptaskGlobal); }
    // Returns the new task so that calls nest: add(add(ptaskGlobal, TOKEN_UNLOAD), TOKEN_BACKUP)
    // puts a backup under an unload block under the root.
    vrktask* add(vrktask* ptaskOwner, int iSlot)
    {
        vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[iSlot]);
        EXPECT_EQ(vrktaskAddSubTask(ptaskOwner, ptask), 0);
        return ptask;
    }
    // This atom is what keeps the step from treating the run as standalone: an unload block from
    // backup is refused without it and accepted with it.
    void addNodes()
    {
        EXPECT_EQ(
            vrktaskAddAtom(ptaskGlobal, vrkatomCreateInteger(gapnameTotalToken[TOKEN_NODES_NB], 1, nullptr, nullptr)),
            0);
    }
    // Gives -1 while the step has stored no decision, which is how the tests see that it ended
    // early; NO means that it went through without needing DB2.
    int32_t server() const
    {
        vrkatom* patom = vrktaskGetAtom(ptaskGlobal, gapnameTotalToken[TOKEN_DB2SERVER]);
        return patom == nullptr ? -1 : patom->value.i;
    }
};

TEST_F(ControlAuth, CatalogFromBackupNeedsNoDatabase)
{
    // The backup catalog lies beside the unload block, not inside it. It is enough to pass even
    // though the block names no backup and no partition count is set.
    add(ptaskGlobal, TOKEN_BACKUPCAT);
    add(ptaskGlobal, TOKEN_UNLOAD);
    MsgsCapture capture;
    EXPECT_EQ(_mainControlAuth(ptaskGlobal), 0u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(server(), NO);
}

TEST_F(ControlAuth, StandaloneWithoutBackupCatalogIsRefused)
{
    add(add(ptaskGlobal, TOKEN_UNLOAD), TOKEN_BACKUP);
    MsgsCapture capture;
    EXPECT_EQ(_mainControlAuth(ptaskGlobal), MAIN_RC_STANDALONE);
    EXPECT_EQ(capture.text(), "VRKU461E STANDALONE EXECUTION CAN BE DONE ONLY WHEN UNLOADING FULLY FROM BACKUP\n");
    EXPECT_EQ(server(), -1);
}

TEST_F(ControlAuth, EveryBlockFromBackupConnectsNowhere)
{
    addNodes();
    add(add(ptaskGlobal, TOKEN_UNLOAD), TOKEN_BACKUP);
    // Two blocks, both with a backup of their own; the next test drops the backup from one of
    // them, and that alone makes the step connect.
    add(add(ptaskGlobal, TOKEN_UNLOAD), TOKEN_BACKUP);
    MsgsCapture capture;
    EXPECT_EQ(_mainControlAuth(ptaskGlobal), 0u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(server(), NO);
}

TEST_F(ControlAuth, BlockOfTheLiveDatabaseConnects)
{
    addNodes();
    add(add(ptaskGlobal, TOKEN_UNLOAD), TOKEN_BACKUP);
    add(ptaskGlobal, TOKEN_UNLOAD);
    EXPECT_EQ(
        vrktaskAddAtom(ptaskGlobal, vrkatomCreateChar(gapnameTotalToken[TOKEN_DBNAME],
                                                      ocharCreateFromFixed("NOSUCHDB", 8, 850), nullptr, nullptr)),
        0);
    // No instance to reach: the connection fails and ends the step.
    const char* pzcInstance = std::getenv("DB2INSTANCE");
    // Copied before unsetenv, which may invalidate what getenv returned. From here on the pointer
    // is only compared with null, to tell a variable that was set from one that was not.
    std::string strInstance = pzcInstance != nullptr ? pzcInstance : "";
    unsetenv("DB2INSTANCE");
    MsgsCapture capture;
    EXPECT_EQ(_mainControlAuth(ptaskGlobal), DB2UTIL_RC_CONNECT);
    // rfind with position 0 tests for a prefix: the message must come first, and whatever text
    // follows it is not compared.
    EXPECT_EQ(capture.text().rfind("VRKU309E ERROR WHILE CONNECTING TO DATABASE NOSUCHDB\n", 0), 0u) << capture.text();
    EXPECT_EQ(server(), -1);
    // Puts the environment back for later tests of the same process; a variable that was not set
    // stays unset.
    if (pzcInstance != nullptr)
        setenv("DB2INSTANCE", strInstance.c_str(), 1);
}

TEST(ChangeUsers, UnknownIdentityIsRefused)
{
    vrkargs args{};
    args.boIdentity = 1;
    args.boStandalone = 1;
    args.pocharIdentity = ocharCreateFromFixed("no-such-user-here", 17, 850);
    MsgsCapture capture;
    EXPECT_EQ(_mainChangeUsers(&args), MAIN_RC_UNKNOWN_USER);
    // Compared up to "ON " because the rest of the line is not fixed by this test.
    EXPECT_EQ(capture.text().rfind("VRKU439E UNKNOWN USER no-such-user-here ON ", 0), 0u) << capture.text();
    vrkargsDelete(&args);
}

} // namespace
