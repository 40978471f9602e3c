// The message server seen from outside. Each test forks a run's main process,
// which starts the message module in a private directory (the queue's key path,
// the print output "sysprint" and the trace files), forks its workers through
// oforkFork and notes what it sees in the file "notes". The test then reads the
// print output, the trace files and the machine's System V objects.
#include "ochar.h"
#include "files.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "otools.h"
#include "process_run.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <vector>

OMSGS_MODULE("$TSRV", "$TSRVD");

namespace {

// Appends one line to a file; O_APPEND keeps the lines of several processes whole.
void appendLine(const std::string& strPath, const std::string& strLine)
{
    int fd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return;
    std::string str = strLine + "\n";
    if (write(fd, str.data(), str.size()) < 0) {
    }
    close(fd);
}

// The run's directory; set in the main process before it forks anything.
std::string gstrDir;

// What a process of the run tells the test: "name value".
void note(const std::string& strName, long long llValue)
{
    appendLine(gstrDir + "/notes", strName + " " + std::to_string(llValue));
}

// A System V object the run created, which must be gone at its end.
void noteObject(const char* pzcKind, int iId)
{
    appendLine(gstrDir + "/objects", std::string(pzcKind) + " " + std::to_string(iId));
}

// Starts the module as the unload program does: key path and files in the
// run's directory, the main process's id as the first key identifier, the
// print output appended to.
int startModule(pid_t* ppidServer, const char* pzcSelection, omsgsEndingProc procEnding)
{
    EXPECT_EQ(othreadInitPermissions(), 0);
    ochar* pocharSelection = ocharCreateFromFixed(pzcSelection, static_cast<int>(std::strlen(pzcSelection)), 850);
    std::string strSysprint = gstrDir + "/sysprint", strWorkDir = gstrDir + "/";
    int iRc = omsgsInitModule(gstrDir.c_str(), getpid(), strSysprint.c_str(), pocharSelection, OMSGS_SYSOUT_APPEND,
                              ppidServer, nullptr, nullptr, strWorkDir.c_str(), nullptr, procEnding);
    ocharDestroy(pocharSelection);
    if (iRc == 0) {
        noteObject("msg", gmsgid);
        note("server", *ppidServer);
    }
    return iRc;
}

// Issues "VRK0000I : <text>".
void say(const std::string& strText)
{
    omsgsFMTEDO(vrk0000i, strText.c_str());
}

class OmsgsServer : public testing::Test
{
protected:
    std::set<SysvObject> objectsBefore;

    void SetUp() override
    {
        gstrDir = makeTempDir("/tmp/omsgs_server_");
        ASSERT_FALSE(gstrDir.empty());
        objectsBefore = sysvObjects();
        // Orphans of a killed main process (its server, its workers) become
        // this process's children, so that the test can wait for them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void TearDown() override
    {
        // After a failure: no process or object of the run outlives the test.
        for (const char* pzcName : {"server", "helper"}) {
            std::map<std::string, long long> map = notes();
            if (map.count(pzcName) != 0 && map[pzcName] > 0) {
                int iStatus;
                if (waitpid(static_cast<pid_t>(map[pzcName]), &iStatus, WNOHANG) == 0) {
                    kill(static_cast<pid_t>(map[pzcName]), SIGKILL);
                    waitpid(static_cast<pid_t>(map[pzcName]), &iStatus, 0);
                }
            }
        }
        for (const SysvObject& object : leftBehind()) {
            if (object.first == "msg")
                msgctl(object.second, IPC_RMID, nullptr);
            else if (object.first == "sem")
                semctl(object.second, 0, IPC_RMID);
            else
                shmctl(object.second, IPC_RMID, nullptr);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        std::filesystem::remove_all(gstrDir);
    }

    // Runs the main process and waits for it (bounded).
    int runMain(const std::function<int()>& fnMain, int iTimeoutMs = 30000)
    {
        pid_t pid = forkRun(fnMain);
        int iStatus = -1;
        EXPECT_TRUE(waitChild(pid, &iStatus, iTimeoutMs)) << "the main process did not end";
        return iStatus;
    }

    std::map<std::string, long long> notes() const
    {
        std::map<std::string, long long> map;
        std::istringstream in(readFile(gstrDir + "/notes"));
        std::string strName;
        long long llValue;
        while (in >> strName >> llValue)
            map[strName] = llValue;
        return map;
    }

    bool noted(const std::string& strName) const { return notes().count(strName) != 0; }

    std::vector<SysvObject> runObjects() const
    {
        std::vector<SysvObject> objects;
        std::istringstream in(readFile(gstrDir + "/objects"));
        std::string strKind;
        int iId;
        while (in >> strKind >> iId)
            objects.push_back({strKind, iId});
        return objects;
    }

    // The run's objects that are still there. Objects that tests running in
    // parallel create or remove meanwhile are not the run's.
    std::vector<SysvObject> leftBehind() const
    {
        std::set<SysvObject> objectsNow = sysvObjects();
        std::vector<SysvObject> left;
        for (const SysvObject& object : runObjects())
            if (objectsNow.count(object) != 0)
                left.push_back(object);
        return left;
    }

    std::string printOutput() const { return readFile(gstrDir + "/sysprint"); }
};

// ---------------------------------------------------------------------------
// A whole run: three workers, their messages, traces and return codes.

struct Worker
{
    int iNumber;
    int32_t iResult;    // returned by the procedure
    bool boPostsItself; // the procedure posts its code before returning it
    int iExitStatus;    // what the parent's waitpid sees
};

const Worker workers[] = {
    {1, 0, false, 0},
    {2, 0x0042C123, false, 0x23}, // the low byte is the exit status
    {3, 0x1234C000, true, 16},    // low byte 0: the status is the code's exit level
};

int workerProc(void* pv)
{
    const Worker* pworker = static_cast<const Worker*>(pv);
    say("worker " + std::to_string(pworker->iNumber) + " starts");
    OMSGS_TRACE("worker %d traces\n", pworker->iNumber);
    say("worker " + std::to_string(pworker->iNumber) + " ends");
    if (pworker->boPostsItself) {
        EXPECT_EQ(omsgsSendProcessRc(getpid(), pworker->iResult), 0);
    }
    return pworker->iResult;
}

int mainOfThreeWorkers()
{
    pid_t pidServer;
    if (startModule(&pidServer, "$TSRV ", nullptr) != 0)
        return 1;
    // Objects of other modules, left for the end of the run to remove: a
    // writer's shared memory and a semaphore set between processes.
    int iShm = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    omsgsStoreIPCResource(OMSGS_IPC_SHM, iShm);
    noteObject("shm", iShm);
    pthreadsem sem;
    EXPECT_EQ(othreadSemInit(&sem, 0, 1), 0);
    noteObject("sem", sem.iSemId);

    say("main forks its workers");
    pid_t apid[3];
    for (int i = 0; i < 3; i++) {
        apid[i] = oforkFork(workerProc, const_cast<Worker*>(&workers[i]));
        note("pid" + std::to_string(workers[i].iNumber), apid[i]);
    }
    for (int i = 0; i < 3; i++) {
        int iStatus = -1;
        waitpid(apid[i], &iStatus, 0);
        note("status" + std::to_string(workers[i].iNumber), WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);
        note("rc" + std::to_string(workers[i].iNumber), omsgsProcessResult(apid[i], iStatus));
        // Posted exactly once: nothing more is queued under the worker's id.
        omsgsMessage msg;
        note("more" + std::to_string(workers[i].iNumber),
             msgrcv(gmsgid, &msg, OMSGS_RECEIVE_SIZE, apid[i], IPC_NOWAIT) >= 0);
    }
    say("main ends the run");
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, RunOfThreeWorkersDeliversLinesTracesAndFullCodesAndLeavesNoIpc)
{
    pid_t pidMain = forkRun(mainOfThreeWorkers);
    int iStatus = -1;
    ASSERT_TRUE(waitChild(pidMain, &iStatus, 30000));
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;

    // The parent got each worker's full 32-bit code, posted exactly once.
    std::map<std::string, long long> map = notes();
    for (const Worker& worker : workers) {
        std::string strN = std::to_string(worker.iNumber);
        EXPECT_EQ(map["status" + strN], worker.iExitStatus) << "worker " << strN;
        EXPECT_EQ(static_cast<int32_t>(map["rc" + strN]), worker.iResult) << "worker " << strN;
        EXPECT_EQ(map["more" + strN], 0) << "worker " << strN;
    }

    // Every message line reached the print output, the main process's last.
    std::string strPrint = printOutput();
    std::vector<std::string> lines = {"VRK0000I : main forks its workers\n"};
    for (const Worker& worker : workers) {
        lines.push_back("VRK0000I : worker " + std::to_string(worker.iNumber) + " starts\n");
        lines.push_back("VRK0000I : worker " + std::to_string(worker.iNumber) + " ends\n");
    }
    for (const std::string& strLine : lines)
        EXPECT_NE(strPrint.find(strLine), std::string::npos) << strLine;
    EXPECT_EQ(strPrint.size() - strPrint.rfind("VRK0000I : main ends the run\n"),
              std::strlen("VRK0000I : main ends the run\n"));

    // The trace file of "$TSRV" holds one prefixed line per worker: its process
    // id, its thread, the run's line counter, the time, then the text.
    char acTrace[64];
    std::snprintf(acTrace, sizeof(acTrace), "/$TSRV_%5.5i", pidMain);
    std::istringstream trace(readFile(gstrDir + acTrace));
    std::regex line(R"((\d{10})\.(\d{5})\.(\d{6})\[\d\d:\d\d:\d\d\] worker (\d) traces)");
    std::set<int> numbers;
    int iCounter = 0;
    for (std::string strLine; std::getline(trace, strLine); iCounter++) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(strLine, match, line)) << strLine;
        int iNumber = std::stoi(match[4]);
        EXPECT_EQ(std::stoll(match[1]), map["pid" + std::to_string(iNumber)]);
        EXPECT_EQ(std::stoi(match[3]), iCounter);
        numbers.insert(iNumber);
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3}));

    // The queue, the semaphore set and the shared memory are gone.
    // None of them was there before the run, none is there after it.
    EXPECT_EQ(runObjects().size(), 3u);
    for (const SysvObject& object : runObjects())
        EXPECT_EQ(objectsBefore.count(object), 0u);
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

// ---------------------------------------------------------------------------
// The end of a run that does not end normally.

// Starts the module with objects to remove, says it is ready and waits.
int mainThatWaits()
{
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    int iShm = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    omsgsStoreIPCResource(OMSGS_IPC_SHM, iShm);
    noteObject("shm", iShm);
    pthreadsem sem;
    EXPECT_EQ(othreadSemInit(&sem, 0, 1), 0);
    noteObject("sem", sem.iSemId);
    say("main waits for its end");
    note("ready", 1);
    for (;;)
        pause();
}

TEST_F(OmsgsServer, WatchdogCleansUpWithinSecondsOfTheMainProcessBeingKilled)
{
    ChildGuard main(forkRun(mainThatWaits));
    pid_t pidMain = main.pid;
    ASSERT_TRUE(eventually([&] { return noted("ready"); }, 10000));
    pid_t pidServer = static_cast<pid_t>(notes()["server"]);
    kill(pidMain, SIGKILL);
    int iStatus;
    ASSERT_TRUE(main.wait(&iStatus, 5000));

    ASSERT_TRUE(waitChild(pidServer, &iStatus, 5000)) << "the server outlived the run";
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
    EXPECT_EQ(printOutput(), "VRK0000I : main waits for its end\n");
}

// The end-of-run procedure of the interrupt test, run by the server. Like the
// DB2 quiesce server's, it learns a helper process from a user record
// {0, pid, queue} and on an abort asks the helper to finish (request code 4).
pid_t gpidHelper = 0;
int giHelperQueue = -1;

struct HelperRequest
{
    long mtype;
    int32_t iCode;
};

int endingProc(omsgsMessage* pmsg)
{
    int32_t aiWords[3];
    std::memcpy(aiWords, pmsg->acText, sizeof(aiWords));
    if (pmsg->iType == OMSGS_TYPE_USER && aiWords[0] == 0) {
        gpidHelper = aiWords[1];
        giHelperQueue = aiWords[2];
        return 0;
    }
    if (pmsg->iType == OMSGS_TYPE_ABORT && gpidHelper > 0 && kill(gpidHelper, 0) == 0) {
        HelperRequest request = {1, 4};
        return msgsnd(giHelperQueue, &request, sizeof(int32_t), IPC_NOWAIT) == 0 ? 0 : 1;
    }
    return 0x2809001;
}

// A helper that survives the interrupt, finishes its work when asked, posts a
// last line and ends the drain.
int helperProc(void*)
{
    signal(SIGINT, SIG_IGN);
    int iQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    omsgsStoreIPCResource(OMSGS_IPC_MSG, iQueue);
    noteObject("msg", iQueue);
    int32_t aiAnnounce[3] = {0, static_cast<int32_t>(getpid()), iQueue};
    EXPECT_EQ(omsgsSendUserMessage(aiAnnounce, sizeof(aiAnnounce)), 0);
    note("helper", getpid());
    // Bounded, so that a server that never asks ends the test rather than
    // leaving the helper behind; it says so, and the printed lines differ.
    HelperRequest request;
    bool boAsked = false;
    for (int i = 0; i < 300 && !(boAsked = msgrcv(iQueue, &request, sizeof(int32_t), 0, IPC_NOWAIT) >= 0); i++)
        usleep(50000);
    say(boAsked ? "helper finished after the abort" : "helper was never asked to finish");
    omsgsSendForcedEnd();
    return 0;
}

int mainInterrupted()
{
    // Its own process group, as a run started from a shell.
    setpgid(0, 0);
    pid_t pidServer;
    if (startModule(&pidServer, "", endingProc) != 0)
        return 1;
    oforkFork(helperProc, nullptr);
    say("main waits for the interrupt");
    note("ready", 1);
    for (;;)
        pause();
}

TEST_F(OmsgsServer, InterruptPrintsTheAbortAndTheServerDrainsUntilTheForcedEnd)
{
    ChildGuard main(forkRun(mainInterrupted));
    pid_t pidMain = main.pid;
    ASSERT_TRUE(eventually([&] { return noted("ready") && noted("helper"); }, 10000));
    std::map<std::string, long long> map = notes();
    kill(-pidMain, SIGINT);
    int iStatus;
    ASSERT_TRUE(main.wait(&iStatus, 5000));
    EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGINT);
    ASSERT_TRUE(waitChild(static_cast<pid_t>(map["helper"]), &iStatus, 10000));
    ASSERT_TRUE(waitChild(static_cast<pid_t>(map["server"]), &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);

    EXPECT_EQ(printOutput(), "VRK0000I : main waits for the interrupt\n"
                             "VRK0666F PROGRAM ABORTED BY USER.\n"
                             "VRK0000I : helper finished after the abort\n");
    // The helper's queue was registered: it goes with the run's.
    EXPECT_EQ(runObjects().size(), 2u);
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

// ---------------------------------------------------------------------------
// Children that end without a posted code.

int killedProc(void*)
{
    raise(SIGKILL);
    return 0;
}

int silentProc(void*)
{
    // Ends non-zero without posting its code (as a failed invariant's exit does).
    _exit(3);
}

struct LostCase
{
    const char* pzcName;
    oforkProc proc;
    int32_t iExpected;
};

const LostCase lostCases[] = {
    {"killed", killedProc, OMSGS_E_PROCESS_SIGNAL | SIGKILL},
    {"silent", silentProc, OMSGS_E_NO_PROCESS_RC},
};

int mainLosingWorkers()
{
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    for (const LostCase& c : lostCases) {
        pid_t pid = oforkFork(c.proc, nullptr);
        int iStatus;
        waitpid(pid, &iStatus, 0);
        note(c.pzcName, omsgsProcessResult(pid, iStatus));
    }
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, ParentGivesSeverity8ToAChildThatPostedNoCode)
{
    ASSERT_EQ(runMain(mainLosingWorkers, 20000), 0);
    std::map<std::string, long long> map = notes();
    for (const LostCase& c : lostCases) {
        int32_t iRc = static_cast<int32_t>(map[c.pzcName]);
        EXPECT_EQ(iRc, c.iExpected) << c.pzcName;
        EXPECT_GE((iRc & 0x7000) >> 10, 8) << c.pzcName;
    }
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

// ---------------------------------------------------------------------------
// Registrations, record kinds and queue keys.

int mainRegistering()
{
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    int aiSets[3];
    for (int i = 0; i < 3; i++) {
        aiSets[i] = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
        note("set" + std::to_string(i), aiSets[i]);
    }
    omsgsStoreIPCResource(OMSGS_IPC_SEM, aiSets[0]); // unregistered again: stays
    omsgsDeleteIPCResource(OMSGS_IPC_SEM, aiSets[0]);
    omsgsStoreIPCResource(OMSGS_IPC_SEM, aiSets[1]); // registered twice, unregistered once: removed
    omsgsStoreIPCResource(OMSGS_IPC_SEM, aiSets[1]);
    omsgsDeleteIPCResource(OMSGS_IPC_SEM, aiSets[1]);
    omsgsDeleteIPCResource(OMSGS_IPC_SEM, aiSets[2]); // never registered: stays
    // Kinds that change nothing, the abort among them.
    for (int32_t iType : {0, 3, OMSGS_TYPE_FLUSH, OMSGS_TYPE_ABORT, 13, 99}) {
        omsgsMessage msg;
        omsgsInitRecord(&msg, iType);
        std::strcpy(msg.acText, "not printed\n");
        EXPECT_EQ(omsgsPostMessage(&msg, 12), 0);
    }
    say("still served");
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, EndRemovesWhatIsStillRegisteredAndIgnoresOtherKinds)
{
    ASSERT_EQ(runMain(mainRegistering), 0);
    std::map<std::string, long long> map = notes();
    SysvObject set0 = {"sem", static_cast<int>(map["set0"])};
    SysvObject set1 = {"sem", static_cast<int>(map["set1"])};
    SysvObject set2 = {"sem", static_cast<int>(map["set2"])};
    EXPECT_TRUE(sysvExists(set0));
    EXPECT_FALSE(sysvExists(set1));
    EXPECT_TRUE(sysvExists(set2));
    semctl(set0.second, 0, IPC_RMID);
    semctl(set2.second, 0, IPC_RMID);
    EXPECT_EQ(printOutput(), "VRK0000I : still served\n");
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

int mainAfterAStaleQueue()
{
    // A queue left by an earlier run under the first key.
    int iStale = msgget(ftok(gstrDir.c_str(), getpid()), IPC_CREAT | IPC_EXCL | 0600);
    note("stale", iStale);
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    say("started beside a stale queue");
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, StaleQueueMakesTheStartTakeTheNextKey)
{
    ASSERT_EQ(runMain(mainAfterAStaleQueue), 0);
    std::map<std::string, long long> map = notes();
    ASSERT_NE(map["stale"], -1);
    EXPECT_NE(map["stale"], runObjects().at(0).second);
    EXPECT_TRUE(sysvExists({"msg", static_cast<int>(map["stale"])}));
    msgctl(static_cast<int>(map["stale"]), IPC_RMID, nullptr);
    EXPECT_EQ(printOutput(), "VRK0000I : started beside a stale queue\n");
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

int mainWithoutAFreeKey()
{
    // Every key the start can make from this path is taken.
    std::vector<int> queues;
    for (int i = 0; i < OMSGS_KEY_TRIES; i++) {
        int iQueue = msgget(ftok(gstrDir.c_str(), getpid() + i), IPC_CREAT | IPC_EXCL | 0600);
        if (iQueue != -1)
            queues.push_back(iQueue);
    }
    pid_t pidServer = 0;
    int iRc = startModule(&pidServer, "", nullptr);
    note("rc", iRc);
    note("server", pidServer);
    if (iRc != 0)
        omsgsFMTEDO(vrku397e);
    for (int iQueue : queues)
        msgctl(iQueue, IPC_RMID, nullptr);
    return 0;
}

TEST_F(OmsgsServer, StartFailsWhenNoQueueKeyIsFreeAndTheMessageReachesThePrintOutput)
{
    ASSERT_EQ(runMain(mainWithoutAFreeKey), 0);
    std::map<std::string, long long> map = notes();
    EXPECT_EQ(map["rc"], OMSGS_E_QUEUE);
    EXPECT_EQ(map["server"], -1);
    EXPECT_EQ(printOutput(), "VRKU397E UNABLE TO START MESSAGES MODULE\n");
}

int mainStartingTwice()
{
    pid_t pidServer, pidSecond = 0;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    ochar* pocharNone = nullptr;
    note("second", omsgsInitModule(gstrDir.c_str(), getpid(), nullptr, pocharNone, 1, &pidSecond, nullptr, nullptr,
                                   nullptr, nullptr, nullptr));
    note("pid", pidSecond);
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, SecondStartInOneProcessIsRefused)
{
    ASSERT_EQ(runMain(mainStartingTwice), 0);
    std::map<std::string, long long> map = notes();
    EXPECT_EQ(map["second"], OMSGS_E_STARTED);
    EXPECT_EQ(map["pid"], -1);
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

// ---------------------------------------------------------------------------
// The print output and the call trace's copy of the message lines.

int mainSwitchingPrintOutput()
{
    pid_t pidServer;
    if (startModule(&pidServer, "$ARIANE ", nullptr) != 0)
        return 1;
    say("to the first print output");
    EXPECT_EQ(omsgsInitMessageFileName((gstrDir + "/second").c_str()), 0);
    say("to the second print output");
    // A name that cannot be opened is refused with its reason; the lines
    // stay where they went.
    EXPECT_EQ(omsgsInitMessageFileName((gstrDir + "/missing/third").c_str()), 8);
    EXPECT_EQ(errno, ENOENT);
    say("still to the second print output");
    return omsgsDestroyModule(pidServer);
}

TEST_F(OmsgsServer, PrintOutputIsAppendedRunAfterRunAndSwitchesToANamedFile)
{
    ASSERT_EQ(runMain(mainSwitchingPrintOutput), 0);
    pid_t pidSecondRun = forkRun(mainSwitchingPrintOutput);
    int iStatus;
    ASSERT_TRUE(waitChild(pidSecondRun, &iStatus, 30000));
    EXPECT_EQ(printOutput(), "VRK0000I : to the first print output\n"
                             "VRK0000I : to the first print output\n");
    EXPECT_EQ(readFile(gstrDir + "/second"), "VRK0000I : to the second print output\n"
                                             "VRK0000I : still to the second print output\n"
                                             "VRK0000I : to the second print output\n"
                                             "VRK0000I : still to the second print output\n");
    EXPECT_FALSE(std::filesystem::exists(gstrDir + "/missing"));
    // The call trace's file of the second run holds a copy of every line.
    char acAriane[64];
    std::snprintf(acAriane, sizeof(acAriane), "/$ARIANE_%5.5i", pidSecondRun);
    EXPECT_EQ(readFile(gstrDir + acAriane), "VRK0000I : to the first print output\n"
                                            "VRK0000I : to the second print output\n"
                                            "VRK0000I : still to the second print output\n");
}

// Standard error goes to the file "stderr" of the run's, so that what is
// said there is seen.
bool stderrToRunFile()
{
    int iErr = open((gstrDir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (iErr < 0 || dup2(iErr, 2) != 2)
        return false;
    close(iErr);
    return true;
}

int mainWithAFullPrintOutput()
{
    if (!stderrToRunFile())
        return 1;
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    (void)omsgsInitMessageFileName("/dev/full");
    for (int i = 0; i < 3; i++)
        say("lost");
    (void)omsgsInitMessageFileName((gstrDir + "/after").c_str());
    say("kept");
    note("destroy", omsgsDestroyModule(pidServer));
    return 0;
}

// The lines after the failed write are dropped, not written after a gap; a
// print output named afterwards takes the lines again, and the run's end
// still says that lines were lost.
TEST_F(OmsgsServer, PrintOutputThatTakesNoMoreLinesIsToldOnceAndFailsTheEnd)
{
    ASSERT_EQ(runMain(mainWithAFullPrintOutput), 0);
    EXPECT_EQ(notes()["destroy"], OMSGS_E_PRINT);
    EXPECT_EQ(readFile(gstrDir + "/stderr"), "VRKU347E write FAILURE ON FILE /dev/full (No space left on device)\n");
    EXPECT_EQ(readFile(gstrDir + "/after"), "VRK0000I : kept\n");
    EXPECT_EQ(leftBehind(), std::vector<SysvObject>{});
}

// A line said once the queue is gone goes to standard error, a file of the run's.
int mainLosingItsQueue()
{
    if (!stderrToRunFile())
        return 1;
    pid_t pidServer;
    if (startModule(&pidServer, "", nullptr) != 0)
        return 1;
    msgctl(gmsgid, IPC_RMID, nullptr);
    say("after the queue");
    note("destroy", omsgsDestroyModule(pidServer));
    return 0;
}

TEST_F(OmsgsServer, QueueErrorIsToldAndFailsTheEnd)
{
    ASSERT_EQ(runMain(mainLosingItsQueue), 0);
    EXPECT_EQ(notes()["destroy"], OMSGS_E_QUEUE);
    EXPECT_EQ(printOutput().rfind("VRK0666F MSG SERVER RECEIVED QUEUE ERROR: ", 0), 0u) << printOutput();
    EXPECT_EQ(readFile(gstrDir + "/stderr"), "VRK0000I : after the queue\n");
}

// No queue (its key's path is missing): the process writes its own lines, and
// a print output that takes no more of them is told once on standard error and
// fails the end; a print output opened again takes the lines again.
int mainWritingItsOwnFullPrintOutput()
{
    if (!stderrToRunFile())
        return 1;
    pid_t pidServer = 0;
    note("start", static_cast<int>(omsgsInitModule((gstrDir + "/missing").c_str(), getpid(), "/dev/full", nullptr, 1,
                                                   &pidServer, nullptr, nullptr, nullptr, nullptr, nullptr)));
    for (int i = 0; i < 3; i++)
        say("lost");
    EXPECT_EQ(omsgsInitMessageFileName((gstrDir + "/after").c_str()), 0);
    say("kept");
    note("destroy", omsgsDestroyModule(pidServer));
    note("again", omsgsDestroyModule(pidServer));
    return 0;
}

TEST_F(OmsgsServer, OwnPrintOutputThatTakesNoMoreLinesIsToldOnceAndFailsTheEnd)
{
    ASSERT_EQ(runMain(mainWritingItsOwnFullPrintOutput), 0);
    std::map<std::string, long long> map = notes();
    EXPECT_EQ(map["start"], OMSGS_E_QUEUE);
    EXPECT_EQ(map["destroy"], OMSGS_E_PRINT);
    EXPECT_EQ(map["again"], 0);
    EXPECT_EQ(readFile(gstrDir + "/stderr"), "VRKU347E write FAILURE ON FILE /dev/full (No space left on device)\n");
    EXPECT_EQ(readFile(gstrDir + "/after"), "VRK0000I : kept\n");
}

} // namespace
