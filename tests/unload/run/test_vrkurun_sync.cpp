// Worker synchronisation with real forked children: abnormal ends and the
// SIGTERM to the others, a child of the process that is not recorded, the
// order of the table after a release, the full return codes that children
// post through the run's message queue, and table-part threads.
#include "msgs_capture.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "otools.h"
#include "process_run.h"
#include "sysv_track.h"
#include "vrkurun_int.h"
#include "files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutMs = 30000;

// A child that waits for a byte (or the end) on its pipe and then exits with
// the code it was given; it counts the SIGTERMs it receives in shared memory.
struct Children
{
    std::atomic<int>* aiTerm = nullptr; // per child, in memory the children share
    std::vector<pid_t> pids;
    std::vector<int> fds; // write ends of the children's pipes

    Children()
    {
        void* pv = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        aiTerm = static_cast<std::atomic<int>*>(pv);
        for (int i = 0; i < 64; i++)
            new (&aiTerm[i]) std::atomic<int>(0);
    }
    ~Children()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
        // None outlives the test.
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        munmap(aiTerm, 4096);
    }

    static std::atomic<int>* gpiTerm;
    static void onTerm(int) { gpiTerm->fetch_add(1); }

    // Starts child i: exits with iCode once its pipe gives a byte or ends.
    pid_t start(int iCode, bool boCountTerm)
    {
        int afd[2];
        EXPECT_EQ(pipe(afd), 0);
        size_t ulIndex = pids.size();
        pid_t pid = forkRun([&, afd, iCode, boCountTerm, ulIndex] {
            close(afd[1]);
            // The other children's pipes end only when the test closes them.
            for (int fd : fds)
                if (fd >= 0)
                    close(fd);
            if (boCountTerm) {
                gpiTerm = &aiTerm[ulIndex];
                struct sigaction sa = {};
                sa.sa_handler = onTerm;
                sigaction(SIGTERM, &sa, nullptr);
            }
            char c;
            while (read(afd[0], &c, 1) < 0 && errno == EINTR) {
            }
            return iCode;
        });
        close(afd[0]);
        pids.push_back(pid);
        fds.push_back(afd[1]);
        return pid;
    }
    void release(size_t i)
    {
        close(fds[i]);
        fds[i] = -1;
    }
};

std::atomic<int>* Children::gpiTerm = nullptr;

std::vector<pid_t> running(const vrkurunSync* psync)
{
    std::vector<pid_t> v;
    for (int32_t i = 0; i < psync->iNbRunning; i++)
        v.push_back(static_cast<pid_t>(psync->aiWorker[i]));
    return v;
}

struct SyncDeleter
{
    void operator()(vrkurunSync* p) const { _vrkurunDestroySync(p); }
};
typedef std::unique_ptr<vrkurunSync, SyncDeleter> SyncPtr;

SyncPtr makeSync(int32_t iKind, int32_t iCapacity)
{
    uint32_t ulRc = 0;
    SyncPtr psync(_vrkurunCreateSync(iKind, iCapacity, &ulRc));
    EXPECT_NE(psync, nullptr);
    EXPECT_EQ(ulRc, 0u);
    return psync;
}

TEST(VrkurunSync, TwoChildrenKilledBySignalsGiveOneReportAndOneSigtermToEachOther)
{
    MsgsCapture capture;
    SyncPtr psync = makeSync(VRKURUN_SYNC_PROCESS, 5);
    Children children;
    for (int i = 0; i < 5; i++)
        _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(children.start(0, i >= 2)), 1);
    // Both victims are dead before the first wait.
    kill(children.pids[0], SIGKILL);
    kill(children.pids[1], SIGKILL);
    ASSERT_TRUE(eventually(
        [&] {
            siginfo_t info = {};
            return waitid(P_PID, children.pids[0], &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0 &&
                   waitid(P_PID, children.pids[1], &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid != 0;
        },
        kTimeoutMs));

    uint32_t ulFirst = _vrkurunWaitSync(psync.get(), nullptr);
    EXPECT_EQ(ulFirst, VRKURUN_RC_ABNORMAL);
    // Every other recorded child has its SIGTERM (the survivors count theirs).
    ASSERT_TRUE(
        eventually([&] { return children.aiTerm[2] + children.aiTerm[3] + children.aiTerm[4] == 3; }, kTimeoutMs));
    EXPECT_EQ(_vrkurunWaitSync(psync.get(), nullptr), 0); // the second abnormal end adds nothing
    for (size_t i = 2; i < 5; i++)
        children.release(i);
    uint32_t ulRc = _vrkurunWaitProcesses(psync.get(), 1, ulFirst);
    EXPECT_EQ(ulRc, VRKURUN_RC_ABNORMAL);
    EXPECT_EQ(psync->iNbRunning, 0);
    EXPECT_EQ(psync->iWeightReleased, 5);
    // Once per starter: the second abnormal end sent no second round.
    for (size_t i = 2; i < 5; i++)
        EXPECT_EQ(children.aiTerm[i].load(), 1) << "child " << i;
    EXPECT_EQ(capture.text(), "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9\n");
    children.pids.clear();
}

TEST(VrkurunSync, ChildOfTheProcessThatIsNotRecordedIsNeitherReapedNorCounted)
{
    SyncPtr psync = makeSync(VRKURUN_SYNC_PROCESS, 2);
    Children children;
    pid_t pidForeign = forkRun([] { return 7; });
    _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(children.start(0, false)), 1);
    _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(children.start(0, false)), 1);
    // The foreign child has ended before the recorded ones.
    ASSERT_TRUE(eventually(
        [&] {
            siginfo_t info = {};
            return waitid(P_PID, pidForeign, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pidForeign;
        },
        kTimeoutMs));
    children.release(1);
    children.release(0);
    EXPECT_EQ(_vrkurunWaitProcesses(psync.get(), 1, 0), 0);
    EXPECT_EQ(psync->iNbStarted, 2);
    EXPECT_EQ(psync->iWeightReleased, 2);
    // Still there for its own waiter, with its own status.
    int iStatus = 0;
    EXPECT_EQ(waitpid(pidForeign, &iStatus, WNOHANG), pidForeign);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 7);
    children.pids.clear();
}

TEST(VrkurunSync, ReleaseFromTheMiddleKeepsTheStartOrderAndTheWeights)
{
    SyncPtr psync = makeSync(VRKURUN_SYNC_PROCESS, 5);
    Children children;
    for (int i = 0; i < 5; i++) {
        // A failed start writes its entry but leaves it unused: the next
        // start takes the same entry.
        if (i == 4) {
            _vrkurunRecordWorker(psync.get(), 12345, 0);
            EXPECT_EQ(psync->iNbRunning, 4);
        }
        _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(children.start(0, false)), 1);
    }
    EXPECT_EQ(psync->iNbRunning, 5);
    const std::vector<pid_t>& p = children.pids;
    struct Step
    {
        size_t ulEnds;
        std::vector<pid_t> left;
    };
    const Step steps[] = {
        {2, {p[0], p[1], p[3], p[4]}}, {0, {p[1], p[3], p[4]}}, {4, {p[1], p[3]}}, {3, {p[1]}}, {1, {}},
    };
    for (const Step& step : steps) {
        children.release(step.ulEnds);
        EXPECT_EQ(_vrkurunWaitSync(psync.get(), nullptr), 0);
        EXPECT_EQ(running(psync.get()), step.left) << "after child " << step.ulEnds;
        EXPECT_EQ(psync->iWeightReleased + psync->iWeightRunning, psync->iNbStarted);
        EXPECT_EQ(psync->iWeightRunning, psync->iNbRunning);
    }
    EXPECT_EQ(psync->iNbStarted, 5);
    // Nothing runs: the wait gives 0 at once.
    EXPECT_EQ(_vrkurunWaitSync(psync.get(), nullptr), 0);
    children.pids.clear();
}

TEST(VrkurunSync, CapWaitsForAFreePlace)
{
    SyncPtr psync = makeSync(VRKURUN_SYNC_PROCESS, 3);
    Children children;
    for (int i = 0; i < 3; i++)
        _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(children.start(0, false)), 1);
    children.release(1);
    // Three run and the cap is 3: one end makes the place. A cap of 0 counts
    // as 1, which waits for all.
    EXPECT_EQ(_vrkurunWaitProcesses(psync.get(), 3, 0), 0);
    EXPECT_EQ(running(psync.get()), (std::vector<pid_t>{children.pids[0], children.pids[2]}));
    children.release(0);
    children.release(2);
    EXPECT_EQ(_vrkurunWaitProcesses(psync.get(), 0, 0), 0);
    EXPECT_EQ(psync->iNbRunning, 0);
    children.pids.clear();
}

// ---------------------------------------------------------------------------
// Return codes through the run's message queue.

std::string gstrDir;

void note(const std::string& strName, long long llValue)
{
    int fd = open((gstrDir + "/notes").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    std::string str = strName + " " + std::to_string(llValue) + "\n";
    if (fd >= 0) {
        if (write(fd, str.data(), str.size()) < 0) {
        }
        close(fd);
    }
}

std::map<std::string, long long> notes()
{
    std::map<std::string, long long> map;
    std::ifstream in(gstrDir + "/notes");
    std::string strName;
    long long llValue;
    while (in >> strName >> llValue)
        map[strName] = llValue;
    return map;
}

struct CodeCase
{
    const char* pzcName;
    int (*proc)(void*);
    int32_t iExpected;
};

int returnsZero(void*)
{
    return 0;
}

// Posts its full word, exits with 4.
int postsAndExits4(void*)
{
    EXPECT_EQ(omsgsSendProcessRc(getpid(), 0x011DA002), 0);
    return 4;
}

// A failure whose low byte is 0: the fork routine still exits non-zero and
// posts the word.
int failsWithLowByteZero(void*)
{
    return 0x011DA200;
}

// Ends non-zero without posting anything.
int exits3Silently(void*)
{
    _exit(3);
}

const CodeCase codeCases[] = {
    {"zero", returnsZero, 0},
    {"posted", postsAndExits4, 0x011DA002},
    {"lowbyte", failsWithLowByteZero, 0x011DA200},
    {"silent", exits3Silently, VRKURUN_RC_EXIT | 3},
};

int mainOfCodeCases()
{
    EXPECT_EQ(othreadInitPermissions(), 0);
    ochar* pcharNone = ocharCreateFromFixed("", 0, 850);
    pid_t pidServer = -1;
    std::string strSysprint = gstrDir + "/sysprint", strWork = gstrDir + "/";
    int ulRc = omsgsInitModule(gstrDir.c_str(), getpid(), strSysprint.c_str(), pcharNone, OMSGS_SYSOUT_APPEND,
                               &pidServer, nullptr, nullptr, strWork.c_str(), nullptr, nullptr);
    ocharDestroy(pcharNone);
    if (ulRc != 0)
        return 1;
    note("queue", gmsgid);
    uint32_t ulSyncRc = 0;
    vrkurunSync* psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, 1, &ulSyncRc);
    for (const CodeCase& c : codeCases) {
        pid_t pid = oforkFork(c.proc, nullptr);
        _vrkurunRecordWorker(psync, static_cast<uintptr_t>(pid), 1);
        // The message server is a child too: it is never the one reaped.
        note(c.pzcName, _vrkurunWaitSync(psync, nullptr));
    }
    note("server", waitpid(pidServer, nullptr, WNOHANG) == 0);
    _vrkurunDestroySync(psync);
    return omsgsDestroyModule(pidServer);
}

TEST(VrkurunSync, ChildrenGiveTheFullWordTheyPostedOrOneOfSeverity8)
{
    gstrDir = makeTempDir("/tmp/urunsync_");
    ASSERT_FALSE(gstrDir.empty());
    pid_t pid = forkRun(mainOfCodeCases);
    int iStatus = -1;
    ASSERT_TRUE(waitChild(pid, &iStatus, kTimeoutMs));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
    std::map<std::string, long long> map = notes();
    for (const CodeCase& c : codeCases) {
        EXPECT_EQ(static_cast<int32_t>(map[c.pzcName]), c.iExpected) << c.pzcName;
        if (c.iExpected != 0) {
            EXPECT_GE((c.iExpected & 0x7000) >> 10, 8) << c.pzcName;
        }
    }
    EXPECT_EQ(map["server"], 1);
    // The run's queue is gone with its end.
    EXPECT_FALSE(sysvExists({"msg", static_cast<int>(map["queue"])}));
    std::filesystem::remove_all(gstrDir);
}

// ---------------------------------------------------------------------------
// Table-part threads.

TEST(VrkurunSync, ThreadsHandTheirTablePartsBackInTheOrderTheyEnd)
{
    SyncPtr psync = makeSync(VRKURUN_SYNC_THREAD_HANDOVER, 3);
    vrkurunTablePart aparts[3] = {};
    std::promise<void> go[3];
    std::vector<std::thread> threads;
    threads.reserve(3);
    for (int i = 0; i < 3; i++) {
        aparts[i].iRc = i == 1 ? 0x011DA002 : 0;
        std::future<void> future = go[i].get_future();
        threads.emplace_back([&psync, &aparts, i, f = std::move(future)]() mutable {
            f.wait();
            othreadStackPost(&psync->semDone, &psync->stackDone, &aparts[i]);
        });
        aparts[i].thread = threads.back().native_handle();
        _vrkurunRecordWorker(psync.get(), static_cast<uintptr_t>(aparts[i].thread), 1);
    }
    for (int i : {1, 2, 0}) {
        go[i].set_value();
        void* pv = nullptr;
        uint32_t ulRc = _vrkurunWaitSync(psync.get(), &pv);
        EXPECT_EQ(pv, &aparts[i]);
        EXPECT_EQ(ulRc, aparts[i].iRc);
        threads[static_cast<size_t>(i)].join();
    }
    EXPECT_EQ(psync->iNbRunning, 0);
    EXPECT_EQ(psync->iWeightReleased, 3);
}

} // namespace
