// Runs of db2zal that fail, over the builder's small sample: each ends with
// its exit status and an E, S or F message naming the object at fault, never
// reports the file it could not write whole (VRKU410I) nor success (VRKU412I),
// and leaves no System V object, no stage file and no process behind it. The
// runs whose end used to be dishonest but that succeed (an interrupt the
// program ignores) end as successes, without a word of abort.
#include "db2zal_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace db2zaltest;

class Db2zalFailures : public Db2zalFixture
{
protected:
    static inline std::string gstrDb;
    static inline std::string gstrImageDb;

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        gstrDb = sharedSample("small", "failures");
        // Images of four sequences read by one session put pages of FORMS
        // before their descriptor, so that the reader stages them; the
        // second one has an object whose header is damaged.
        gstrImageDb = sharedSample("alltypes", "failimage",
                                   "d['backup']=[{'timestamp':'20240105000000','dir':'stage','sequences':4,"
                                   "'sessions':1,'piece_pages':1},"
                                   "{'timestamp':'20240201000000','dir':'bad','sequences':3,'piece_pages':1,"
                                   "'faults':[{'fault':'bad_eyecatcher','sequence':2,'object':40}]}]\n");
    }

    static std::string stage() { return gstrRoot + "/stage"; }
    static std::string out(const std::string& strName) { return gstrRoot + "/" + strName; }

    // One UNLOAD of the table into each of the files, in the format.
    static std::string control(const std::vector<std::string>& vstrFiles, const std::string& strFormat = "ASC",
                               const std::string& strList = "EMPNO, LASTNAME, SALARY")
    {
        std::string str = "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n";
        for (const std::string& strFile : vstrFiles)
            str += "  SELECT " + strList + " FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" + strFile + "\")\n  FORMAT " +
                   strFormat + "\n";
        return str + ";\n";
    }

    // One UNLOAD of TEST.FORMS from the image in directory strImage, read
    // here or (boTsm) by three storage sessions in child processes.
    static std::string imageControl(const std::string& strImage, const std::string& strFile, bool boTsm = false)
    {
        std::string strFrom = boTsm ? "USE TSM OPEN 3 SESSIONS" : "FROM \"" + gstrImageDb + "/" + strImage + "\"";
        return "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1 USING BACKUP DATABASE "
               "ALLTYPES " +
               strFrom + ";\n  SELECT ID, AMOUNT, CODE, NOTE, DAY FROM TEST.FORMS;\n  OUTPUT(\"" + strFile +
               "\")\n  FORMAT ASC;\n";
    }

    // The shell lines that serve image strImage through the storage library.
    static std::string tsm(const std::string& strImage)
    {
        return "echo 'tsm_api = " + std::string(ZAL_VENDOR_LIB) +
               "' >>top/cfg/db2zal.cfg\nexport ZALVENDOR_DIR=" + quote(gstrImageDb + "/" + strImage) + "\n";
    }

    // The SQL path's unload of the whole table into strFile.
    static std::string sqlControl(const std::string& strFile)
    {
        return "GLOBAL LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT * FROM "
               "DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
               strFile + "\") FORMAT DELIMITED;\n";
    }

    // The occurrence of SQLFetch (as the stand-in client's ZALDB2_FAULTS counts
    // it) that fetches the second row of sqlControl's SELECT in the run's
    // child: a forked child counts on from its parent's calls, so a sound
    // run's call log gives it.
    int secondRowFetch()
    {
        std::string strLog = gstrRoot + "/calls.log";
        fs::remove(strLog);
        strRunEnv = "ZALDB2_CALLLOG=" + strLog;
        Result r = run(gstrDb, sqlControl(out("sound.del")));
        strRunEnv.clear();
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        std::istringstream in(readFile(strLog));
        std::string strParent;
        int iFetches = 0;
        for (std::string line; std::getline(in, line);) {
            std::string strPid = line.substr(0, line.find(' '));
            if (strParent.empty())
                strParent = strPid;
            if (line.find(" SQLFetch(") == std::string::npos)
                continue;
            iFetches++;
            if (strPid != strParent)
                return iFetches + 1;
        }
        ADD_FAILURE() << "no fetch of the run's child in the call log";
        return 0;
    }

    // The processes whose command line names the suite's directory: a run's
    // children that outlived it.
    static std::vector<std::string> leftProcesses()
    {
        std::vector<std::string> v;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string strPid = entry.path().filename().string();
            if (strPid.find_first_not_of("0123456789") != std::string::npos || std::stoi(strPid) == getpid())
                continue;
            std::string strCmd = readFile("/proc/" + strPid + "/cmdline");
            if (strCmd.find("unload/db2zal") != std::string::npos && strCmd.find(gstrRoot) != std::string::npos)
                v.push_back(strPid + ": " + strCmd);
        }
        return v;
    }
};

// A lock holder on a file, as another run writing it: a child that holds
// an exclusive lock until it is killed.
struct FileHolder
{
    pid_t pid = -1;
    explicit FileHolder(const std::string& strFile)
    {
        int aiPipe[2];
        if (pipe(aiPipe) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            int fd = open(strFile.c_str(), O_WRONLY | O_CREAT, 0644);
            char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(aiPipe[1], &c, 1);
            pause();
            _exit(0);
        }
        char c = 'n';
        close(aiPipe[1]);
        (void)!read(aiPipe[0], &c, 1);
        close(aiPipe[0]);
        EXPECT_EQ(c, 'y');
    }
    ~FileHolder()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Shell lines beside a run whose output is a FIFO that nobody reads: they
// wait until a thread of the run ($P) or of a child is held in the FIFO's
// open, with S the first child (the message server), and say in the file
// waited whether that came ("held") or the bound passed ("timeout").
constexpr const char* kHeldInFifo =
    "W=timeout\nfor i in $(seq 1 1200); do\n"
    "  S=$(pgrep -P $P | head -1)\n"
    "  [ -n \"$S\" ] && for T in /proc/$P/task/* $(for C in $(pgrep -P $P); do echo /proc/$C/task/*; done); do\n"
    "    case \"$(cat $T/wchan 2>/dev/null)\" in wait_for_partner|fifo_open) W=held;; esac\n"
    "  done\n"
    "  [ $W = held ] && break; sleep 0.05\n"
    "done\necho $W >waited\n";

TEST_F(Db2zalFailures, EveryFaultEndsWithItsStatusAndAMessageNamingItsObject)
{
    // The first child of the run is the message server; the worker waits on
    // a FIFO that nobody reads until the fault is made: the server is killed
    // once the worker is held in the FIFO's open, and the FIFO read once the
    // server is gone.
    const std::string strServerKill =
        std::string(kHeldInFifo) +
        "kill -KILL $S\n"
        "for i in $(seq 1 1000); do\n"
        "  case \"$(cut -d' ' -f3 /proc/$S/stat 2>/dev/null)\" in Z|X|'') break;; esac; sleep 0.01\n"
        "done\n"
        "cat " +
        quote(out("fifo.asc")) + " >/dev/null";
    struct Case
    {
        const char* pzcFault;
        std::string strControl;
        int iStatus;
        std::vector<std::string> vstrExpected; // the messages, their objects named
        std::string strArgs = "";
        std::string strDuring = "";
        bool boFifo = false;                  // the output is a FIFO read only by strDuring
        std::function<void()> before = [] {}; // what the case sets up outside the run
        bool boRowsLost = true;               // no VRKU410I: the file is not whole (or not written)
        std::string strBefore = "";           // shell lines before the run (its environment)
        bool boImage = false;                 // the control reads an image of gstrImageDb
    };
    const std::string strFetchFault = "export ZALDB2_FAULTS=SQLFetch@" + std::to_string(secondRowFetch()) + "=";
    const std::string strFetched = "VRKU347E fetch FAILURE ON FILE table DB2INST1.EMPLOYEE (";
    const std::string strMissing = " after 1 rows of its SELECT through DB2; the others are missing)";
    const Case cases[] = {
        {"two SELECTs of one run write one file",
         control({out("same.asc"), out("same.asc")}),
         8,
         {"VRKU384E", "VRKU347E output FAILURE ON FILE " + out("same.asc") +
                          " (written by both SELECT EMPNO, LASTNAME, SALARY FROM DB2INST1.EMPLOYEE and SELECT EMPNO"}},
        // LOB names given for the block reach both SELECTs: each would write
        // the other's LOB files.
        {"two SELECTs of one run write one LOB file series",
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1 LOB IN(\"" + out("") +
             "\") LOBFILE(\"lf\")\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" + out("a.del") +
             "\") FORMAT DELIMITED\n  SELECT LASTNAME FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" + out("b.del") +
             "\") FORMAT DELIMITED\n;\n",
         8,
         {"VRKU384E", "VRKU347E output FAILURE ON FILE " + out("lf") +
                          " (LOB files written by both SELECT EMPNO FROM DB2INST1.EMPLOYEE and SELECT LASTNAME FROM "
                          "DB2INST1.EMPLOYEE: give each SELECT a LOBFILE name of its own)\n"}},
        // Without OUTPUT both write standard output, where their records would mix.
        {"two SELECTs of one run write standard output",
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM DB2INST1.EMPLOYEE;\n  FORMAT "
         "DELIMITED\n  SELECT LASTNAME FROM DB2INST1.EMPLOYEE;\n  FORMAT IXF\n;\n",
         8,
         {"VRKU384E", "VRKU347E output FAILURE ON FILE standard output (written by both SELECT EMPNO FROM "
                      "DB2INST1.EMPLOYEE and SELECT LASTNAME FROM DB2INST1.EMPLOYEE: give each SELECT an OUTPUT file "
                      "of its own)\n"}},
        {"an unknown command-line option",
         control({out("option.asc")}),
         8,
         {"VRKU418E UNSUPPORTED OPTION --nosuchoption"},
         "--nosuchoption"},
        {"a file that another run is writing",
         control({out("held.asc")}),
         8,
         {"VRKU347E lock FAILURE ON FILE " + out("held.asc") + " (another run is writing it)"}},
        {"an OUTPUT name of 256 characters",
         control({out(std::string(256 - out("").size(), 'n'))}),
         8,
         {"VRKU347E name FAILURE ON FILE " + out("nnnnnnnnnn"), "nnnnn (NAME LONGER THAN 255 BYTES)"}},
        // The file is whole; the lines that the server did not print reach
        // standard error, and the run does not say it ended well.
        {"the message server killed mid-run",
         control({out("fifo.asc")}),
         8,
         {"VRK0666F MSG SERVER ENDED ON SIGNAL 9", "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x1ca003)"},
         "",
         strServerKill,
         true,
         [] {},
         false},
        {"a damaged backup image",
         imageControl("bad", out("bad.asc")),
         8,
         {"VRKU347E"},
         "",
         "",
         false,
         [] {},
         true,
         "",
         true},
        // The worker dies right after it made its first stage file: its
        // starter removes the worker's stage directory.
        {"a backup worker killed while it stages pages",
         imageControl("stage", out("killed.asc")),
         8,
         {"VRKU368E", "SIGNAL 9"},
         "",
         "",
         false,
         [] {},
         true,
         "export ZAL_STAGE_FAULT=kill",
         true},
        // Its storage sessions' children, orphaned, end after it: the run
        // waits for them, and for their shared memory to go.
        {"a backup worker killed while its storage sessions run",
         imageControl("stage", out("sessions.asc"), true),
         8,
         {"VRKU368E", "SIGNAL 9"},
         "",
         "",
         false,
         [] {},
         true,
         tsm("stage") + "export ZAL_STAGE_FAULT=kill",
         true},
        // The connection that DB2 FORCE or the network ends under the fetch of
        // the SQL path, and a fetch that fails otherwise: DB2's diagnostics
        // name no table, the run's message does.
        {"the connection forced off during the fetch",
         sqlControl(out("forced.del")),
         8,
         {"SQL1224N", strFetched + "the connection to DB2 was lost" + strMissing,
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x116a010)"},
         "",
         "",
         false,
         [] {},
         true,
         strFetchFault + "-1224"},
        {"the connection lost to a communication error during the fetch",
         sqlControl(out("lost.del")),
         8,
         {"SQL30081N", strFetched + "the connection to DB2 was lost" + strMissing},
         "",
         "",
         false,
         [] {},
         true,
         strFetchFault + "-30081"},
        {"a fetch that cuts a value of its row",
         sqlControl(out("cut.del")),
         8,
         {strFetched + "DB2 cut a value to the length it described" + strMissing},
         "",
         "",
         false,
         [] {},
         true,
         strFetchFault + "445"},
        {"a piece of a LOB value cut by DB2",
         "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, C_CLOB "
         "FROM TEST.ALLTYPES;\n  OUTPUT(\"" +
             out("lobcut.del") + "\") LOB IN (\"" + out("") + "\") LOBFILE(\"lobcut\") FORMAT DELIMITED;\n",
         8,
         {"VRKU347E LOB FAILURE ON FILE table TEST.ALLTYPES (DB2 cut a piece of the LOB value of column 2 of row 1 "
          "of its SELECT; the value is not whole)"},
         "",
         "",
         false,
         [] {},
         true,
         "export ZALDB2_FAULTS=SQLGetSubString@1+=445",
         true},
        {"a fetch that fails without a diagnostic",
         sqlControl(out("fetch.del")),
         8,
         {strFetched + "DB2 failed the fetch" + strMissing},
         "",
         "",
         false,
         [] {},
         true,
         strFetchFault + "rc:-1"},
        {"a message file in a directory that does not exist",
         control({out("nodir.asc")}),
         8,
         {"VRKU347E open FAILURE ON FILE " + out("nodir/messages.txt") + " (No such file or directory)"},
         "-m " + out("nodir/messages.txt")},
        {"a message file that is a directory",
         control({out("isdir.asc")}),
         8,
         {"VRKU347E open FAILURE ON FILE " + gstrRoot + " (Is a directory)"},
         "-m " + gstrRoot},
        {"a backup worker that ends without posting its code",
         imageControl("stage", out("exited.asc")),
         8,
         {"VRKU347E exit FAILURE ON FILE process ", " (exit status 3, no return code posted)"},
         "",
         "",
         false,
         [] {},
         true,
         "export ZAL_STAGE_FAULT=exit",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFault);
#ifdef NDEBUG
        // The stage's fault knob is in test builds only.
        if (c.strBefore.find("ZAL_STAGE_FAULT") != std::string::npos)
            continue;
#endif
        fs::remove(out("fifo.asc"));
        if (c.boFifo) {
            ASSERT_EQ(mkfifo(out("fifo.asc").c_str(), 0600), 0);
        }
        std::unique_ptr<FileHolder> pholder;
        if (std::string(c.pzcFault) == "a file that another run is writing")
            pholder = std::make_unique<FileHolder>(out("held.asc"));
        // Stage files of every case go to a directory of the suite's own,
        // which must be empty after it.
        fs::remove_all(stage());
        fs::create_directories(stage());
        strRunArgs = c.strArgs;
        Result r = run(c.boImage ? gstrImageDb : gstrDb, c.strControl,
                       "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\n" + c.strBefore, c.strDuring);
        pholder.reset();
        if (c.strDuring.find("waited") != std::string::npos) {
            EXPECT_EQ(readFile(gstrRoot + "/run/waited"), "held\n") << "the worker never opened the FIFO";
        }
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        for (const std::string& str : c.vstrExpected)
            EXPECT_NE(r.strOutput.find(str), std::string::npos) << str << "\n" << r.strOutput;
        if (c.boRowsLost) {
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
    }
}

// The signals that end a run, by the names kill takes.
constexpr struct
{
    const char* pzcName;
    int iSignal;
} kEndingSignals[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"INT", SIGINT}};

// The shell lines that wait until a run started with stopAt(strPrefix) is
// at its point (or has ended without reaching it), and
// the line that lets it go on.
std::string waitStopped(const std::string& strPrefix)
{
    return "until [ -e " + quote(strPrefix + ".reached") +
           " ] || ! kill -0 $P 2>/dev/null || grep -q '^State:.*Z' /proc/$P/status 2>/dev/null; do sleep 0.05; done\n";
}

std::string letGo(const std::string& strPrefix)
{
    // Opened for reading too, so that a process gone from the point (killed)
    // holds nobody here.
    return "if [ -e " + quote(strPrefix + ".reached") + " ]; then exec 3<>" + quote(strPrefix + ".go") +
           "; echo g >&3; exec 3>&-; fi\n";
}

// The FIFO of a stop point (ZAL_TEST_STOP) and the environment word that names it.
std::string stopAt(const std::string& strPoint, const std::string& strPrefix)
{
    fs::remove(strPrefix + ".reached");
    fs::remove(strPrefix + ".go");
    EXPECT_EQ(mkfifo((strPrefix + ".go").c_str(), 0600), 0);
    return "ZAL_TEST_STOP=" + strPoint + "=" + strPrefix;
}

// A message queue that the server can no longer read (removed while the run
// writes its output) loses lines: the run ends with 8 and VRKU366I, never as
// a success, and the server says why.
TEST_F(Db2zalFailures, MessageQueueThatTheServerCannotReadFailsTheRun)
{
    const std::string strPrefix = out("stop");
    strRunEnv = stopAt("output", strPrefix);
    // The queue is the one the run's children receive from.
    std::string strRemove = waitStopped(strPrefix) +
                            "S=\" $(ps -o pid= --ppid $P | tr -s ' \\n' ' ') \"\n"
                            "awk -v s=\"$S\" 'NR > 1 && index(s, \" \" $7 \" \") { print $2 }' /proc/sysvipc/msg |"
                            " while read Q; do ipcrm -q $Q; done\n" +
                            letGo(strPrefix);
    Result r = run(gstrDb, control({out("queue.asc")}), "", strRemove);
    strRunEnv.clear();
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRK0666F MSG SERVER RECEIVED QUEUE ERROR: "), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
}

// Two runs on one file at once: while the first holds its output open (it
// stops there), a second run in either mode is refused with the lock's
// message and writes nothing, and the first's file is whole: what was there
// before an APPEND and the rows of the first run, never emptied nor mixed.
TEST_F(Db2zalFailures, SecondRunOnAFileIsRefusedAndTheFirstsFileIsWhole)
{
    strRunArgs = "";
    Result rSound = run(gstrDb, control({out("sound.asc")}));
    ASSERT_EQ(rSound.iStatus, 0) << rSound.strOutput;
    const std::string strRows = readFile(out("sound.asc"));
    ASSERT_FALSE(strRows.empty());
    const std::string strBefore = "a line of an earlier run\n";
    struct Case
    {
        const char* pzcName;
        const char* pzcFirst; // OUTPUT modes
        const char* pzcSecond;
    };
    const Case cases[] = {
        {"two APPEND runs", "APPEND", "APPEND"},
        {"REPLACE while APPEND writes", "APPEND", "REPLACE"},
        {"APPEND while REPLACE writes", "REPLACE", "APPEND"},
        {"two REPLACE runs", "REPLACE", "REPLACE"},
    };
    const std::string strFile = out("shared.asc");
    const std::string strHome = gstrDb + "/home/db2inst1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::ofstream(strFile, std::ios::trunc) << strBefore;
        auto controlIn = [&](const char* pzcMode) {
            std::string str = control({strFile});
            str.insert(str.find("\")") + 1, std::string(" ") + pzcMode);
            return str;
        };
        std::ofstream(out("second.ctl"), std::ios::trunc) << controlIn(c.pzcSecond);
        const std::string strPrefix = out("stop");
        strRunEnv = stopAt("output", strPrefix);
        // The second run, while the first waits at its point, in a work
        // directory of its own.
        std::string strSecond = waitStopped(strPrefix) +
                                "mkdir -p work2\nenv -u ZAL_TEST_STOP LANG=C TOPZAL=" + quote(gstrRoot + "/run/top") +
                                " ZALDB2_INSTHOME=" + quote(strHome) + " " + quote(strProgram) + " -f " +
                                quote(out("second.ctl")) + " -w work2 >" + quote(out("second.out")) +
                                " 2>&1 </dev/null\necho $? >" + quote(out("second.status")) + "\n" + letGo(strPrefix);
        Result r = run(gstrDb, controlIn(c.pzcFirst), "", strSecond);
        strRunEnv.clear();
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS"), std::string::npos) << r.strOutput;
        std::string strSecondOut = readFile(out("second.out"));
        EXPECT_EQ(readFile(out("second.status")), "8\n") << strSecondOut;
        EXPECT_NE(strSecondOut.find("VRKU347E lock FAILURE ON FILE " + strFile + " (another run is writing it)"),
                  std::string::npos)
            << strSecondOut;
        EXPECT_EQ(strSecondOut.find("VRKU410I"), std::string::npos) << strSecondOut;
        EXPECT_EQ(strSecondOut.find("VRKU412I"), std::string::npos) << strSecondOut;
        EXPECT_EQ(readFile(strFile), (std::string(c.pzcFirst) == "APPEND" ? strBefore : "") + strRows);
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

// Every file a run writes besides its output takes the same lock: a LOB
// file, an external header file and a LOAD file that another run holds are
// refused and named, and no file is reported as unloaded.
TEST_F(Db2zalFailures, LobHeaderAndLoadFilesHeldByAnotherRunAreRefused)
{
    struct Case
    {
        const char* pzcName;
        std::string strDb;
        std::string strControl;
        std::string strHeld;
    };
    const std::string strLobDir = out("lobs");
    fs::create_directories(strLobDir);
    const Case cases[] = {
        {"a LOB file", gstrImageDb,
         "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID, C_CLOB FROM "
         "TEST.ALLTYPES;\n"
         "  OUTPUT(\"" +
             out("lob.del") + "\") LOB IN (\"" + strLobDir + "\") LOBFILE(\"held\") FORMAT DELIMITED;\n",
         strLobDir + "/held.e001"},
        {"an external header file", gstrDb,
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE;\n"
         "  OUTPUT(\"" +
             out("hdr.ixf") + "\") FORMAT IXF HEADER EXTERNAL \"" + out("held.hdr") + "\";\n",
         out("held.hdr")},
        {"a LOAD file", gstrDb,
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE;\n"
         "  OUTPUT(\"" +
             out("load.asc") + "\") FORMAT ASC LOADFILE(\"" + out("held.load") + "\");\n",
         out("held.load")},
    };
    strRunArgs = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::ofstream(c.strHeld, std::ios::trunc) << "another run's bytes\n";
        Result r;
        {
            FileHolder holder(c.strHeld);
            r = run(c.strDb, c.strControl);
        }
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU347E lock FAILURE ON FILE " + c.strHeld + " (another run is writing it)"),
                  std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(readFile(c.strHeld), "another run's bytes\n");
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

// An output whose directory is removed while the run writes it: the file is
// gone with the rows, so the run names it and fails instead of reporting it.
TEST_F(Db2zalFailures, OutputRemovedDuringTheRunIsNamedNotReported)
{
    const std::string strDir = out("vanishing");
    fs::remove_all(strDir);
    fs::create_directories(strDir);
    const std::string strPrefix = out("stop");
    strRunEnv = stopAt("output", strPrefix);
    strRunArgs = "";
    Result r = run(gstrDb, control({strDir + "/gone.asc"}), "",
                   waitStopped(strPrefix) + "rm -rf " + quote(strDir) + "\n" + letGo(strPrefix));
    strRunEnv.clear();
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E write FAILURE ON FILE " + strDir +
                               "/gone.asc (the file was removed while the run wrote it)"),
              std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
}

// An output FIFO whose reader leaves once the file is open: the write fails
// with its reason, the rows are lost, and the run ends by its code, not by
// the signal, leaving nothing behind. The reader opens the FIFO for writing
// too, so that the run's open never waits on it.
TEST_F(Db2zalFailures, PipeWhoseReaderLeavesIsAFailedWriteNamedNotReported)
{
    const std::string strFifo = out("leaving.asc");
    fs::remove(strFifo);
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    const std::string strPrefix = out("stop");
    strRunEnv = stopAt("output", strPrefix);
    strRunArgs = "";
    Result r = run(gstrDb, control({strFifo}), "",
                   "exec 4<>" + quote(strFifo) + "\n" + waitStopped(strPrefix) + "exec 4<&-\n" + letGo(strPrefix));
    strRunEnv.clear();
    EXPECT_EQ(r.iStatus, 8) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E write FAILURE ON FILE " + strFifo + " (Broken pipe)"), std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
    fs::remove(strFifo);
}

// A file that the run writes besides its outputs, on a pipe whose reader
// leaves (at a stop point of the run, or before it starts) or on a device
// that takes nothing: the write fails with its reason and the run ends by its
// code, not killed by the signal, leaving nothing behind. Where standard
// error itself is lost, the message goes to the system log, which the test
// does not read: the code says it.
TEST_F(Db2zalFailures, FileOfTheRunWhoseReaderLeavesFailsItsWriteNotTheProcess)
{
    const std::string strFifo = out("leaving.fifo");
    const std::string strPrefix = out("stop");
    struct Case
    {
        const char* pzcFile;
        std::string strControl;
        std::string strArgs;
        std::string strStop;   // where the FIFO's reader leaves; none: no reader beside the run
        std::string strBefore; // shell lines of the run's own shell
        int iStatus;
        std::vector<std::string> vstrExpected;
        std::string strData; // the run's output, whole though the other file failed
    };
    const Case cases[] = {
        {"a LOAD control file on a FIFO",
         "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME, SALARY FROM "
         "DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
             out("load.asc") + "\")\n  FORMAT ASC LOADFILE(\"" + strFifo + "\");\n",
         "",
         "load file",
         "",
         8,
         {"VRKU347E fwrite FAILURE ON FILE " + strFifo + " (Broken pipe)",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x10ba002)"},
         out("load.asc")},
        {"standard error on a FIFO",
         control({out("stderr.asc")}),
         "",
         "output",
         "exec 2>" + quote(strFifo),
         8,
         {},
         out("stderr.asc")},
        {"a message file on a device that takes nothing",
         control({out("full.asc")}),
         "-m /dev/full",
         "",
         "",
         8,
         {"VRKU347E write FAILURE ON FILE /dev/full (No space left on device)",
          "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x1ca004)"},
         out("full.asc")},
        // The FIFO is opened for reading and writing, made standard output
        // and closed: a pipe whose reader has gone.
        {"the help on a pipe without a reader",
         "",
         "--help",
         "",
         "exec 6<>" + quote(strFifo) + "\nexec 1>" + quote(strFifo) + "\nexec 6<&-",
         8,
         {"VRKU347E write FAILURE ON FILE standard output (Broken pipe)"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFile);
        fs::remove(strFifo);
        ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
        fs::remove_all(stage());
        fs::create_directories(stage());
        // Opened for writing too, so that neither the run's open nor this
        // one waits for the other.
        std::string strDuring;
        if (!c.strStop.empty()) {
            strRunEnv = quote(stopAt(c.strStop, strPrefix));
            strDuring = "exec 5<>" + quote(strFifo) + "\n" + waitStopped(strPrefix) + "exec 5<&-\n" + letGo(strPrefix);
        }
        strRunArgs = c.strArgs;
        boMessagesSeen = c.strBefore.find("exec 2>") == std::string::npos;
        Result r = run(gstrDb, c.strControl, "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\n" + c.strBefore,
                       strDuring);
        strRunEnv.clear();
        boMessagesSeen = true;
        EXPECT_EQ(r.iStatus, c.iStatus) << r.strOutput;
        for (const std::string& str : c.vstrExpected)
            EXPECT_NE(r.strOutput.find(str), std::string::npos) << str << "\n" << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
        if (!c.strData.empty()) {
            // Five ASC records of 38 bytes, the last one STERN's.
            std::string strData = readFile(c.strData);
            EXPECT_EQ(strData.size(), 5u * 38u) << strData;
            EXPECT_EQ(strData.substr(4 * 38, 16), "60         STERN") << strData;
        }
    }
    fs::remove(strFifo);
}

// An output directory whose file cannot be written loses no row: its buffer
// goes to the other directory, every row lands in an announced file, and the
// run names the failed file and ends with a warning's code.
TEST_F(Db2zalFailures, OutputDirectoryThatFailsHandsItsRowsToTheOtherAndEndsWithAWarning)
{
    std::string strFull = out("full"), strGood = out("good");
    for (const std::string& str : {strFull, strGood}) {
        fs::remove_all(str);
        fs::create_directories(str);
    }
    // The first buffer names the first directory, whose file takes nothing.
    fs::create_symlink("/dev/full", strFull + "/e.asc");
    strRunArgs = "";
    Result r = run(gstrDb, "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO, LASTNAME, "
                           "SALARY FROM DB2INST1.EMPLOYEE;\n  OUTPUT((\"" +
                               strFull + "\", \"" + strGood + "\") \"e.asc\")\n  FORMAT ASC\n;\n");
    EXPECT_EQ(r.iStatus, 4) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU347E write FAILURE ON FILE " + strFull + "/e.asc (No space left on device)"),
              std::string::npos)
        << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS"), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find(" IN " + strGood + "/e.asc.\n"), std::string::npos) << r.strOutput;
    std::string strData = readFile(strGood + "/e.asc");
    EXPECT_EQ(strData.size(), 5u * 38u) << strData;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
}

// The SQL path's child, with LOB files, against each of its CLI calls failed
// in turn (the call and every later one of its name, as a connection that
// is gone fails them all): a call before the end of the rows loses rows or a
// LOB value, so the run ends with 8 and the table named, never announcing the
// file; a call after it loses nothing. The calls are those of a sound run's
// call log, counted as the stand-in counts them (a forked child goes on from
// its parent's counts). LOB values that come short are named too.
TEST_F(Db2zalFailures, EveryFailedCallOfTheSqlPathNamesItsTable)
{
    const std::string strLobDir = out("sqllobs");
    const std::string strControl =
        "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE "
        "USERSPACE1\n  SELECT ID, C_CLOB, C_BLOB, C_DBCLOB FROM TEST.ALLTYPES;\n  OUTPUT(\"" +
        out("sqllob.del") + "\") LOB IN (\"" + strLobDir + "\") LOBFILE(\"lf\") FORMAT DELIMITED;\n";
    fs::create_directories(strLobDir);
    const std::string strLog = gstrRoot + "/sqlcalls.log";
    fs::remove(strLog);
    strRunArgs = "";
    strRunEnv = "ZALDB2_CALLLOG=" + strLog;
    Result rSound = run(gstrImageDb, strControl);
    strRunEnv.clear();
    ASSERT_EQ(rSound.iStatus, 0) << rSound.strOutput;
    struct Call
    {
        std::string strName;
        unsigned uOccurrence;
        bool boBeforeEnd; // made before the fetch that found no more rows
    };
    std::vector<Call> vcalls;
    std::map<std::string, unsigned> mapCounts;
    std::istringstream in(readFile(strLog));
    std::string strParent;
    bool boForked = false, boEnded = false;
    for (std::string line; std::getline(in, line);) {
        std::string strPid = line.substr(0, line.find(' '));
        std::string strName = line.substr(strPid.size() + 1, line.find('(') - strPid.size() - 1);
        if (strParent.empty())
            strParent = strPid;
        // The parent's calls after the fork no longer count for the child.
        boForked = boForked || strPid != strParent;
        if (strPid == strParent && boForked)
            continue;
        unsigned uCount = ++mapCounts[strName];
        // Freeing a handle gives nothing back that a run could lose.
        if (strPid != strParent && strName != "SQLFreeHandle")
            vcalls.push_back({strName, uCount, !boEnded});
        if (strPid != strParent && line.find(" SQLFetch(") != std::string::npos && line.ends_with(" = 100"))
            boEnded = true;
    }
    ASSERT_TRUE(boEnded) << "no end of the rows in the child's calls";
    struct Fault
    {
        std::string strSpec;
        bool boBeforeEnd;
        std::string strExpected;
    };
    std::vector<Fault> vfaults;
    for (const Call& call : vcalls)
        vfaults.push_back({call.strName + "@" + std::to_string(call.uOccurrence) + "+=-30081", call.boBeforeEnd,
                           " FAILURE ON FILE table TEST.ALLTYPES ("});
    // A LOB read that ends early, and one that fails without a diagnostic.
    for (const Call& call : vcalls)
        if (call.strName == "SQLGetSubString") {
            vfaults.push_back({"SQLGetSubString@" + std::to_string(call.uOccurrence) + "=rc:100", true,
                               "VRKU347E LOB FAILURE ON FILE table TEST.ALLTYPES (DB2 gave 0 of the "});
            vfaults.push_back({"SQLGetSubString@" + std::to_string(call.uOccurrence) + "=rc:-1", true,
                               "VRKU347E LOB FAILURE ON FILE table TEST.ALLTYPES (DB2 failed SQLGetSubString for the "
                               "LOB value of column "});
        }
    const std::string strWhole = readFile(out("sqllob.del"));
    for (const Fault& f : vfaults) {
        SCOPED_TRACE(f.strSpec);
        fs::remove_all(strLobDir);
        fs::create_directories(strLobDir);
        Result r = run(gstrImageDb, strControl, "export ZALDB2_FAULTS='" + f.strSpec + "'");
        if (f.boBeforeEnd) {
            EXPECT_EQ(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find(f.strExpected), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        } else {
            EXPECT_LE(r.iStatus, 4) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS"), std::string::npos) << r.strOutput;
            EXPECT_EQ(readFile(out("sqllob.del")), strWhole);
        }
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
    }
}

// Varying values longer than the room their column was bound with (DB2 cuts
// them and warns): the row is not whole, the run names the table, the row
// and the column and fails, whether the value is the first column's or
// follows others.
TEST_F(Db2zalFailures, ValueThatDb2CutsToItsRoomFailsTheRun)
{
    const std::string strDb = buildSample("alltypes", "cutvalues");
    struct Case
    {
        const char* pzcList; // the SELECT's list
        std::string strExpected;
    };
    const Case cases[] = {
        {"ID, C_VARCHAR", "DB2 gave 300 bytes for result column 2 of row 1 of its SELECT, which holds 40;"},
        {"C_VARCHAR, ID", "DB2 gave 300 bytes for result column 1 of row 1 of its SELECT, which holds 40;"},
        {"ID, C_CHAR, C_SMALLINT, C_VARCHAR",
         "DB2 gave 300 bytes for result column 4 of row 1 of its SELECT, which holds 40;"},
    };
    const std::string strEdit =
        "python3 -c \"import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nc.execute("
        "'UPDATE \\\"TEST.ALLTYPES\\\" SET C_VARCHAR=? WHERE ID=1', ('x'*300,))\nc.commit()\" " +
        quote(strDb + "/db2.sqlite");
    ASSERT_EQ(std::system(strEdit.c_str()), 0) << strEdit;
    strRunArgs = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcList);
        Result r = run(strDb, "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO DB2 FORCE;\nUNLOAD TABLESPACE "
                              "USERSPACE1\n  SELECT " +
                                  std::string(c.pzcList) + " FROM TEST.ALLTYPES;\n  OUTPUT(\"" + out("cut.asc") +
                                  "\") FORMAT ASC;\n");
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU347E fetch FAILURE ON FILE table TEST.ALLTYPES (" + c.strExpected),
                  std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    }
}

// Files whose names claim the backup the control asks for (another
// database, or a time given by TAKEN AT) but whose media header is of
// another: the storage finds them by their names, the reader refuses them by
// their header, read from a directory or through the storage library.
TEST_F(Db2zalFailures, ImageOfAnotherBackupThanTheControlAsksIsRefused)
{
    const std::string strImage = gstrImageDb + "/stage";
    struct Case
    {
        const char* pzcName;
        std::string strFrom, strTo; // the part of the file names replaced, and by what
        std::string strUsing;       // after USING BACKUP DATABASE; $DIR the renamed files' directory
        bool boTsm;
        std::string strWhy;
    };
    const Case cases[] = {
        {"another database", "ALLTYPES.", "SAMPLE.", "SAMPLE FROM \"$DIR\"", false, "another database than SAMPLE"},
        {"another time", ".20240105000000.", ".20240301000000.", "ALLTYPES FROM \"$DIR\" TAKEN AT 20240301000000",
         false, "another time than 20240301000000"},
        {"another database through the storage library", "ALLTYPES.", "SAMPLE.", "SAMPLE USE TSM OPEN 1 SESSIONS", true,
         "another database than SAMPLE"},
    };
    strRunArgs = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        const std::string strDir = out("renamed");
        fs::remove_all(strDir);
        fs::create_directories(strDir);
        for (const auto& entry : fs::directory_iterator(strImage)) {
            std::string strName = entry.path().filename().string();
            strName.replace(strName.find(c.strFrom), c.strFrom.size(), c.strTo);
            fs::copy_file(entry.path(), strDir + "/" + strName);
        }
        std::string strUsing = c.strUsing;
        if (size_t u = strUsing.find("$DIR"); u != std::string::npos)
            strUsing.replace(u, 4, strDir);
        const std::string strControl =
            "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1 USING BACKUP DATABASE " +
            strUsing + ";\n  SELECT ID, AMOUNT FROM TEST.FORMS;\n  OUTPUT(\"" + out("renamed.asc") +
            "\")\n  FORMAT ASC;\n";
        std::string strBefore = c.boTsm ? "echo 'tsm_api = " + std::string(ZAL_VENDOR_LIB) +
                                              "' >>top/cfg/db2zal.cfg\nexport ZALVENDOR_DIR=" + quote(strDir) + "\n"
                                        : "";
        Result r = run(gstrImageDb, strControl, strBefore);
        EXPECT_EQ(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find("(byte 0: media header of ALLTYPES, 20240105000000, partition 0: a backup of " +
                                   c.strWhy + ")"),
                  std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        fs::remove_all(strDir);
    }
}

// A disconnect that fails once the rows are fetched loses none of them: the
// file is whole and announced, but the failure is no success either, and
// the run ends with a warning's code.
TEST_F(Db2zalFailures, DisconnectRefusedAfterAWholeFetchEndsWithAWarning)
{
    strRunArgs = "";
    Result r = run(gstrDb, sqlControl(out("disconnect.del")), "export ZALDB2_FAULTS=SQLDisconnect@1+=-30081");
    EXPECT_EQ(r.iStatus, 4) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS"), std::string::npos) << r.strOutput;
    EXPECT_NE(
        r.strOutput.find("VRKU310E ERROR WHILE DISCONNECTING FROM DATABASE SAMPLE\nVRKU306E DB2 ERROR: SQL30081N"),
        std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
}

// A run interrupted while it writes its output (it waits at its point with the
// file open), by each signal that ends a run, sent to the main process alone
// or to the run's process group, on each path: the main process ends the run
// in order. Each file left incomplete is named, the run says it was
// interrupted and fails, and nothing is left: no System V object, no stage
// directory, no process.
TEST_F(Db2zalFailures, InterruptedRunNamesItsFilesAndLeavesNothing)
{
    struct Path
    {
        const char* pzcName;
        std::string strDb;
        std::string strControl;
        std::string strFile;
    };
    const Path paths[] = {
        {"containers", gstrDb, control({out("sig.asc")}), out("sig.asc")},
        {"an image", gstrImageDb, imageControl("stage", out("sigimage.asc")), out("sigimage.asc")},
        {"the SQL path", gstrDb, sqlControl(out("sig.del")), out("sig.del")},
    };
    const std::string strPrefix = out("stop");
    strRunArgs = "";
    // A background job of the shell ignores INT and QUIT, and one started
    // under nohup HUP: the run gets every signal as from a terminal, however
    // the tests were started.
    strLauncher = "env --default-signal=INT,QUIT,HUP,TERM setsid";
    for (const Path& path : paths)
        for (const auto& sig : kEndingSignals)
            for (bool boGroup : {false, true}) {
                SCOPED_TRACE(std::string(path.pzcName) + ", SIG" + sig.pzcName +
                             (boGroup ? " to the group" : " to the main process"));
                fs::remove_all(stage());
                fs::create_directories(stage());
                strRunEnv = stopAt("output", strPrefix);
                // The bound of the wait for the interrupt's first line only keeps a
                // run that ignores the signal from holding the suite: its
                // verdict is the checks below.
                std::string strDuring =
                    waitStopped(strPrefix) + "kill -" + sig.pzcName + " " + (boGroup ? "-$P" : "$P") +
                    "\ni=0; until grep -q 'interrupted by signal' out || ! kill -0 $P 2>/dev/null || "
                    "[ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
                    letGo(strPrefix);
                Result r = run(path.strDb, path.strControl, "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\n",
                               strDuring);
                EXPECT_EQ(r.iStatus, 8) << r.strOutput;
                EXPECT_NE(r.strOutput.find("VRKU347E write FAILURE ON FILE " + path.strFile +
                                           " (the run was interrupted by signal "),
                          std::string::npos)
                    << r.strOutput;
                EXPECT_NE(r.strOutput.find("VRKU347E run FAILURE ON FILE db2zal (interrupted by signal " +
                                           std::to_string(sig.iSignal) + ")\n"),
                          std::string::npos)
                    << r.strOutput;
                EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
                EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
                EXPECT_EQ(r.strIpcs, "") << r.strOutput;
                EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
                EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
            }
    strRunEnv.clear();
    strLauncher.clear();
}

// The main process killed outright (no handler runs) while a child writes
// the output, on each path: the children end as interrupted instead of
// finishing the run alone, nothing is announced, and nothing is left. The
// message server is told at once: the queue is gone well before the
// watchdog's next look, a second later.
TEST_F(Db2zalFailures, MainProcessKilledOutrightTakesItsChildrenAlong)
{
    struct Path
    {
        const char* pzcName;
        std::string strDb;
        std::string strControl;
    };
    const Path paths[] = {
        {"containers", gstrDb, control({out("killed.asc")})},
        {"an image", gstrImageDb, imageControl("stage", out("killedimage.asc"))},
        {"the SQL path", gstrDb, sqlControl(out("killed.del"))},
    };
    const std::string strPrefix = out("stop");
    strRunArgs = "";
    strLauncher = "setsid";
    // A killed process explains nothing: its children's lines are the checks.
    boMessagesSeen = false;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.pzcName);
        fs::remove_all(stage());
        fs::create_directories(stage());
        strRunEnv = stopAt("output", strPrefix);
        std::string strDuring = waitStopped(strPrefix) +
                                "kill -KILL $P\nfor i in $(seq 40); do ipcs -q | grep -q '^0x' || break; sleep 0.01; "
                                "done\nipcs -q | grep '^0x' >queue-at-kill || true\n" +
                                letGo(strPrefix);
        Result r =
            run(path.strDb, path.strControl, "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\n", strDuring);
        EXPECT_EQ(r.iStatus, 128 + SIGKILL) << r.strOutput;
        // Without a namespace of its own the machine's other queues show too.
        if (gboUnshare) {
            EXPECT_EQ(readFile(gstrRoot + "/run/queue-at-kill"), "") << r.strOutput;
        }
        EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strIpcs, "") << r.strOutput;
        EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
    }
    boMessagesSeen = true;
    strRunEnv.clear();
    strLauncher.clear();
}

// A run interrupted as soon as its message queue and server exist, by each
// signal that ends a run, to the main process alone or to the group: it ends
// in order, says so, and leaves neither the queue nor the server.
TEST_F(Db2zalFailures, RunInterruptedOnceItsMessageQueueExistsLeavesNothing)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the stop points are in test builds only";
#endif
    const std::string strPrefix = out("stop");
    strRunArgs = "";
    strLauncher = "env --default-signal=INT,QUIT,HUP,TERM setsid";
    for (const auto& sig : kEndingSignals)
        for (bool boGroup : {false, true}) {
            SCOPED_TRACE(std::string("SIG") + sig.pzcName + (boGroup ? " to the group" : " to the main process"));
            strRunEnv = stopAt("messages", strPrefix);
            std::string strDuring = waitStopped(strPrefix) + "kill -" + sig.pzcName + " " + (boGroup ? "-$P" : "$P") +
                                    "\nsleep 0.2\n" + letGo(strPrefix);
            Result r = run(gstrDb, control({out("early.asc")}), "", strDuring);
            EXPECT_EQ(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E run FAILURE ON FILE db2zal (interrupted by signal " +
                                       std::to_string(sig.iSignal) + ")\n"),
                      std::string::npos)
                << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strIpcs, "") << r.strOutput;
            EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        }
    strRunEnv.clear();
    strLauncher.clear();
}

// The shell command that writes into strOut the tables whose tablespaces the
// stand-in database holds quiesced, one "SCHEMA.TABLE" line each, in name order.
std::string quiescedTables(const std::string& strDb, const std::string& strOut)
{
    return "python3 -c \"import sqlite3,sys\nfor r in sqlite3.connect(sys.argv[1]).execute("
           "'SELECT TABSCHEMA, TABNAME FROM \\\"STANDIN.QUIESCE\\\" WHERE STATE <> ? ORDER BY 1, 2', "
           "('NONE',)): print('.'.join(r))\" " +
           quote(strDb + "/db2.sqlite") + " >" + quote(strOut) + "\n";
}

// A run interrupted while its table part holds the table quiesced, by each
// signal that ends a run, sent to the main process alone or to the whole
// run: the quiesce server, which holds the quiesce, resets it before it ends,
// whether the main process stops it or the signal reaches it too.
TEST_F(Db2zalFailures, InterruptedRunLeavesNoTableQuiesced)
{
    // A quiesce changes the database's catalog file: a database of the test's own.
    const std::string strDb = buildSample("small", "quiesce");
    // LOCK YES keeps the quiesce for the whole unload of the table part; the
    // installation promotes the user, who holds no authority to lock.
    std::string strControl = control({out("quiesced.asc")});
    strControl.replace(strControl.find("LOCK NO QUIESCE NO"), 18, "LOCK YES QUIESCE YES");
    const std::string strPrefix = out("stop");
    strRunArgs = "";
    strLauncher = "env --default-signal=INT,QUIT,HUP,TERM setsid";
    for (const auto& sig : kEndingSignals)
        for (bool boGroup : {false, true}) {
            SCOPED_TRACE(std::string("SIG") + sig.pzcName + (boGroup ? " to the group" : " to the main process"));
            strRunEnv = stopAt("quiesced", strPrefix);
            std::string strDuring = waitStopped(strPrefix) + quiescedTables(strDb, out("quiesced.during")) + "kill -" +
                                    sig.pzcName + " " + (boGroup ? "-$P" : "$P") +
                                    "\ni=0; until grep -q 'interrupted by signal' out || ! kill -0 $P 2>/dev/null || "
                                    "[ $i -ge 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
                                    letGo(strPrefix);
            fs::remove(out("quiesced.during"));
            Result r = run(strDb, strControl, "echo 'db2promote = YES' >>top/cfg/db2zal.cfg", strDuring);
            EXPECT_EQ(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E run FAILURE ON FILE db2zal (interrupted by signal " +
                                       std::to_string(sig.iSignal) + ")\n"),
                      std::string::npos)
                << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(readFile(out("quiesced.during")), "DB2INST1.EMPLOYEE\n");
            std::string strAfter = quiescedTables(strDb, out("quiesced.after"));
            EXPECT_EQ(std::system(strAfter.c_str()), 0) << strAfter;
            EXPECT_EQ(readFile(out("quiesced.after")), "") << r.strOutput;
            EXPECT_EQ(r.strIpcs, "") << r.strOutput;
            EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
        }
    strRunEnv.clear();
    strLauncher.clear();
}

// A run interrupted while its main process reads a catalog from an image
// (the control step, before any worker exists): the reading stops at the
// next image object, not at the image's end, and the run says it was
// interrupted. The reader waits at each object it starts; the signal is let
// through at the first, and the reader must not start another.
TEST_F(Db2zalFailures, InterruptedCatalogReadOfAnImageStopsAtTheNextObject)
{
    const std::string strUnload = imageControl("stage", out("catalog.asc"));
    const std::string strControl =
        "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO\n  USING BACKUP CATALOG ALLTYPES FROM \"" + gstrImageDb +
        "/stage\";;\n" + strUnload.substr(strUnload.find("UNLOAD"));
    const std::string strPrefix = out("stop");
    const std::string strReached = quote(strPrefix + ".reached");
    strRunArgs = "";
    strLauncher = "env --default-signal=INT,QUIT,HUP,TERM setsid";
    for (const auto& sig : kEndingSignals)
        for (bool boGroup : {false, true}) {
            SCOPED_TRACE(std::string("SIG") + sig.pzcName + (boGroup ? " to the group" : " to the main process"));
            fs::remove_all(stage());
            fs::create_directories(stage());
            fs::remove(out("read.on"));
            strRunEnv = "'" + stopAt("image object", strPrefix) + "'";
            // Once the signal is no longer pending the main process has taken
            // it; then the reader goes on from its first object. Each object it
            // starts after that is counted and let go, up to the run's end.
            std::string strDuring =
                waitStopped(strPrefix) + "rm -f " + strReached + "\nkill -" + sig.pzcName + " " +
                (boGroup ? "-$P" : "$P") +
                "\ni=0; until [ \"$(grep -Ec '^(SigPnd|ShdPnd):[[:space:]]*0+$' /proc/$P/status 2>/dev/null)\" = 2 ]"
                " || ! kill -0 $P 2>/dev/null || [ $i -ge 3000 ]; do sleep 0.01; i=$((i+1)); done\nexec 3<>" +
                quote(strPrefix + ".go") + "; echo g >&3; exec 3>&-\n" +
                "while kill -0 $P 2>/dev/null && ! grep -q '^State:.*Z' /proc/$P/status 2>/dev/null; do\n  if [ -e " +
                strReached + " ]; then echo on >>" + quote(out("read.on")) + "; rm -f " + strReached + "; exec 3<>" +
                quote(strPrefix + ".go") + "; echo g >&3; exec 3>&-; fi\n  sleep 0.01\ndone\n";
            Result r =
                run(gstrImageDb, strControl, "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\n", strDuring);
            EXPECT_EQ(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E run FAILURE ON FILE db2zal (interrupted by signal " +
                                       std::to_string(sig.iSignal) + ")\n"),
                      std::string::npos)
                << r.strOutput;
            EXPECT_EQ(readFile(out("read.on")), "") << "objects started after the interrupt\n" << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU464I"), std::string::npos) << r.strOutput;
            EXPECT_EQ(r.strIpcs, "") << r.strOutput;
            EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
            EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
        }
    strRunEnv.clear();
    strLauncher.clear();
}

// A descendant that the run's processes left behind is killed once the run
// has waited its bound for it, and named; a run that went well says so with a
// warning, its file whole.
TEST_F(Db2zalFailures, DescendantThatOutlivesTheRunIsKilledAndNamed)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the stage's fault knob is in test builds only";
#endif
    fs::remove_all(stage());
    fs::create_directories(stage());
    strRunArgs = "";
    // Without NOTE no character is substituted: the run's own code is 0.
    std::string strControl = imageControl("stage", out("linger.asc"));
    strControl.replace(strControl.find("NOTE, "), 6, "");
    Result r = run(gstrImageDb, strControl,
                   "echo 'stagedir = " + stage() + "' >>top/cfg/db2zal.cfg\nexport ZAL_STAGE_FAULT=linger");
    EXPECT_EQ(r.iStatus, 4) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
    EXPECT_TRUE(std::regex_search(r.strOutput, std::regex("VRKU492W PROCESS [0-9]+ \\(db2zal[^)]*\\) WAS STILL "
                                                          "RUNNING AT THE END OF THE RUN AND WAS KILLED\n")))
        << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU366I ZAL RETURN CODE 4 (REASON CODE 0x1249001)\n"), std::string::npos)
        << r.strOutput;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
    EXPECT_EQ(leftProcesses(), std::vector<std::string>{}) << r.strOutput;
    EXPECT_TRUE(fs::is_empty(stage())) << r.strOutput;
}

// A run started in the background ignores interrupts; one that reaches it and
// all its processes changes nothing, and it ends as the success it is.
TEST_F(Db2zalFailures, InterruptThatTheRunIgnoresIsNoAbort)
{
    fs::remove(out("fifo.asc"));
    ASSERT_EQ(mkfifo(out("fifo.asc").c_str(), 0600), 0);
    // The interrupt reaches every process once the worker is held in the
    // FIFO's open; the FIFO is read once no process has it pending any more.
    std::string strDuring = std::string(kHeldInFifo) +
                            "kill -INT $P $(pgrep -P $P)\n"
                            "for i in $(seq 1 1000); do\n"
                            "  N=0; for X in $P $(pgrep -P $P); do\n"
                            "    grep -Eq '^(SigPnd|ShdPnd):.*[2367abef]$' /proc/$X/status 2>/dev/null && N=1\n"
                            "  done; [ $N = 0 ] && break; sleep 0.01\n"
                            "done\ncat " +
                            quote(out("fifo.asc")) + " >/dev/null";
    strRunArgs = "";
    Result r = run(gstrDb, control({out("fifo.asc")}), "trap '' INT", strDuring);
    EXPECT_EQ(readFile(gstrRoot + "/run/waited"), "held\n") << "the worker never opened the FIFO";
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU410I ZAL UTILITY HAS UNLOADED 5 ROWS"), std::string::npos) << r.strOutput;
    EXPECT_NE(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strOutput.find("ABORTED"), std::string::npos) << r.strOutput;
    EXPECT_EQ(r.strIpcs, "") << r.strOutput;
}

} // namespace
