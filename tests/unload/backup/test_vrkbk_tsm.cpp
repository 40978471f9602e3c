// Storage sessions in child processes: the shared memory that carries each
// request and the data of each GET, the retried INIT of a child, and the
// bounded waits on both sides: a child that dies while its session thread
// waits is noticed and reaped, a child whose parent has gone ends; an area
// that cannot be made is reported once and leaves nothing behind.
#include "backup_fixture.h"
#include "process_run.h"
#include "sysv_track.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sstream>
#include <thread>

namespace {

class ChildSessions : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        ASSERT_EQ(backupDatabase().strFail, "");
        setenv("ZALVENDOR_DIR", backupDatabase().dir("multi").c_str(), 1);
        task.useTsm(3);
        uint32_t ulRc = 1;
        MsgsCapture msgs;
        pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        ASSERT_EQ(pbk->pbkSessionTemplate->boChild, 1);
        vrkbkInit(pbk, 0);
        ochaineInit(&pbk->chaineStartup, 0, nullptr, nullptr);
        ASSERT_EQ(othreadSemInit(&pbk->semStartup, 0, 1), 0);
        ipc.push_back({"sem", pbk->semStartup.iSemId});
    }
    void TearDown() override
    {
        if (pbk != nullptr) {
            othreadSemDelete(&pbk->semStartup);
            vrkbkDestroyExtended(pbk);
        }
        unsetenv("ZALVENDOR_CALLLOG");
        EXPECT_TRUE(sysvAllGone(ipc));
        BackupTest::TearDown();
    }

    // A session with its child started, as its session thread starts it.
    pbkSession* started()
    {
        uint32_t ulRc = 1;
        pbkSession* psession = _vrkbkSessionCreate(pbk, &ulRc);
        EXPECT_NE(psession, nullptr);
        if (psession == nullptr)
            return nullptr;
        _vrkbkSessionSetSequence(psession, 0);
        EXPECT_EQ(_vrkbkInitTsmSession(psession), 0u);
        int32_t iErr = 0;
        othreadSemWait(&pbk->semStartup, &pbk->chaineStartup, &iErr); // the start-up token
        EXPECT_EQ(iErr, 0);
        EXPECT_GT(psession->pidChild, 0);
        ipc.push_back({"shm", psession->iShmId});
        ipc.push_back({"sem", psession->pShm->semRequest.iSemId});
        ipc.push_back({"sem", psession->pShm->semReply.iSemId});
        return psession;
    }

    BackupTask task;
    struct pbk* pbk = nullptr;
    std::vector<SysvObject> ipc; // what the test's sessions made
};

std::string _log(const std::string& strPath)
{
    return readFile(strPath);
}

} // namespace

TEST_F(ChildSessions, SharedMemoryCarriesEachRequestAndTheDataOfEachGet)
{
    pbkSession* psession = started();
    ASSERT_NE(psession, nullptr);
    struct shmid_ds ds = {};
    ASSERT_EQ(shmctl(psession->iShmId, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, sizeof(pbkShmSession) + PBK_SEQUENCE_SIZE + size_t(pbk->iImageBufferSize));
    EXPECT_EQ(psession->pData->dataptr, psession->pShm->pcData);

    _vrkbkSessionSetSequence(psession, 1);
    EXPECT_STREQ(psession->pShm->pzcSequence, "1");
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, psession), (pbkReply{0, 0}));
    psession->pData->buff_size = VRKBK_MEDIA_HEADER_SIZE;
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_GET, psession), (pbkReply{SQLUV_MORE_DATA, 0}));
    EXPECT_EQ(psession->pData->actual_buff_size, VRKBK_MEDIA_HEADER_SIZE);
    std::string strFile =
        readFile(backupDatabase().dir("multi") + "/BKDB.0.db2inst1.NODE0000.CATN0000.20240102000000.002");
    ASSERT_GE(strFile.size(), VRKBK_MEDIA_HEADER_SIZE);
    EXPECT_EQ(std::string(psession->pData->dataptr, VRKBK_MEDIA_HEADER_SIZE),
              strFile.substr(0, VRKBK_MEDIA_HEADER_SIZE));
    psession->pData->buff_size = static_cast<uint32_t>(pbk->iImageBufferSize);
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_GET, psession), (pbkReply{SQLUV_MORE_DATA, 0}));
    EXPECT_EQ(std::string(psession->pData->dataptr, 13), OBJ_EYECATCHER);
    EXPECT_EQ(_vrkbkSessionRequest(3, psession), (pbkReply{0, VRKBK_RC_BAD_REQUEST}));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_END_COMMIT, psession), (pbkReply{0, 0}));
    pid_t pid = psession->pidChild;
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession), (pbkReply{0, 0}));
    EXPECT_FALSE(processAlive(pid));
    EXPECT_EQ(psession->pidChild, 0);
    _vrkbkSessionDestroy(psession);
}

TEST_F(ChildSessions, InitThatTheLibraryRefusesIsRetriedOnceInAChildOnly)
{
    std::string strLog = backupDatabase().strOut + "/../tsm_retry_" + std::to_string(getpid()) + ".log";
    std::remove(strLog.c_str());
    setenv("ZALVENDOR_CALLLOG", strLog.c_str(), 1);
    setenv("ZALVENDOR_FAULTS", "sqluvint@1=6", 1);
    pbkSession* psession = started();
    ASSERT_NE(psession, nullptr);
    pid_t pid = psession->pidChild;
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, psession), (pbkReply{0, 0}));
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(900));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession), (pbkReply{0, 0}));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession), (pbkReply{0, 0}));
    _vrkbkSessionDestroy(psession);
    std::string strChild = std::to_string(pid) + " sqluvint";
    std::string strCalls = _log(strLog);
    EXPECT_NE(strCalls.find(strChild + " fault rc=6\n" + strChild + " BKDB.0.db2inst1 node=0 seq=0"), std::string::npos)
        << strCalls;

    // In the session thread itself the first answer stands.
    pbk->pbkSessionTemplate->boChild = 0;
    uint32_t ulRc = 1;
    psession = _vrkbkSessionCreate(pbk, &ulRc);
    ASSERT_NE(psession, nullptr);
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, psession), (pbkReply{SQLUV_OBJ_NOT_FOUND, 0}));
    _vrkbkSessionDestroy(psession);
}

// A session that the library opened and no end closed (the reading failed
// before its end) is aborted by the child as it goes, once; one that its end
// closed is not ended again.
TEST_F(ChildSessions, ChildEndsTheLibrarysSessionThatItsParentLeftOpen)
{
    struct Case
    {
        const char* pzcName;
        bool boEnd;          // the parent ends the session itself
        const char* pzcEnds; // the library's ends, in order
    };
    const Case cases[] = {{"left open", false, "action=1"}, {"ended", true, "action=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strLog = backupDatabase().strOut + "/../tsm_end_" + std::to_string(getpid()) + ".log";
        std::remove(strLog.c_str());
        setenv("ZALVENDOR_CALLLOG", strLog.c_str(), 1);
        pbkSession* psession = started();
        ASSERT_NE(psession, nullptr);
        EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, psession), (pbkReply{0, 0}));
        if (c.boEnd) {
            EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_END_COMMIT, psession), (pbkReply{0, 0}));
        }
        EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession), (pbkReply{0, 0}));
        _vrkbkSessionDestroy(psession);
        std::string strEnds;
        std::istringstream is(_log(strLog));
        for (std::string strLine; std::getline(is, strLine);)
            if (size_t ul = strLine.find(" sqluvend "); ul != std::string::npos)
                strEnds += (strEnds.empty() ? "" : " ") + strLine.substr(strLine.find("action="), 8);
        EXPECT_EQ(strEnds, c.pzcEnds);
    }
}

TEST_F(ChildSessions, ChildThatDiesWhileItsSessionWaitsIsNoticedAndReaped)
{
    // The child sleeps a second before it retries the refused INIT: it is
    // killed meanwhile.
    std::string strLog = backupDatabase().strOut + "/../tsm_killed_" + std::to_string(getpid()) + ".log";
    std::remove(strLog.c_str());
    setenv("ZALVENDOR_CALLLOG", strLog.c_str(), 1);
    setenv("ZALVENDOR_FAULTS", "sqluvint@1=6", 1);
    pbkSession* psession = started();
    ASSERT_NE(psession, nullptr);
    pid_t pid = psession->pidChild;
    MsgsCapture msgs;
    pbkReply reply = {};
    // Killed at the latest when the test leaves, before the request is joined.
    std::thread request;
    ChildGuard child(pid, [&] {
        if (request.joinable())
            request.join();
    });
    request = std::thread([&] { reply = _vrkbkSessionRequest(PBK_REQ_INIT, psession); });
    // The refused call is logged: the child sleeps before its retry.
    std::string strRefused = std::to_string(pid) + " sqluvint fault rc=6\n";
    EXPECT_TRUE(eventually([&] { return _log(strLog).find(strRefused) != std::string::npos; }, 10000)) << _log(strLog);
    kill(pid, SIGKILL);
    request.join();
    child.release(); // reaped by the session
    EXPECT_EQ(reply, (pbkReply{0, VRKBK_RC_CHILD_LOST}));
    EXPECT_EQ(msgs.text(), "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9\n");
    EXPECT_EQ(psession->pidChild, 0);
    EXPECT_EQ(kill(pid, 0), -1); // reaped: not even a zombie is left
    // Every later request of the session answers at once.
    psession->pData->buff_size = VRKBK_MEDIA_HEADER_SIZE;
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_GET, psession), (pbkReply{0, VRKBK_RC_CHILD_LOST}));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession), (pbkReply{0, 0}));
    _vrkbkSessionDestroy(psession);
    std::remove(strLog.c_str());
}

TEST_F(ChildSessions, ChildEndsWhenTheProcessOfItsSessionHasGone)
{
    int aiPipe[2];
    ASSERT_EQ(pipe(aiPipe), 0);
    ChildGuard parent(forkRun([&] {
        pbkSession* psession = started();
        if (psession == nullptr)
            return 1;
        int aiIds[4] = {psession->pidChild, psession->iShmId, psession->pShm->semRequest.iSemId,
                        psession->pShm->semReply.iSemId};
        return write(aiPipe[1], aiIds, sizeof aiIds) == sizeof aiIds ? 0 : 2;
        // Ends without TERMINATE, its child left waiting for requests.
    }));
    close(aiPipe[1]);
    int aiIds[4] = {0, -1, -1, -1};
    ASSERT_EQ(read(aiPipe[0], aiIds, sizeof aiIds), static_cast<ssize_t>(sizeof aiIds));
    close(aiPipe[0]);
    int iStatus = 0;
    ASSERT_TRUE(parent.wait(&iStatus, 10000));
    EXPECT_TRUE(eventually([&] { return !processAlive(aiIds[0]); }, 3 * PBK_CHILD_POLL_MS));
    // What the process left behind; its message server would remove it.
    shmctl(aiIds[1], IPC_RMID, nullptr);
    semctl(aiIds[2], 0, IPC_RMID);
    semctl(aiIds[3], 0, IPC_RMID);
}

TEST_F(ChildSessions, ChildWhoseRequestsCannotBeAwaitedEndsWithTheFailure)
{
    pbkSession* psession = started();
    ASSERT_NE(psession, nullptr);
    ChildGuard child(psession->pidChild);
    MsgsCapture msgs;
    // The set the child waits on for requests goes: its wait fails at once.
    ASSERT_EQ(semctl(psession->pShm->semRequest.iSemId, 0, IPC_RMID), 0);
    int iStatus = 0;
    ASSERT_TRUE(child.wait(&iStatus, 10000));
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_NE(WEXITSTATUS(iStatus), 0);
    psession->pidChild = 0; // reaped here
    _vrkbkSessionDestroy(psession);
}

TEST_F(ChildSessions, AreaThatCannotBeMadeIsReportedForTheFirstSessionOnly)
{
    // An area of two gigabytes is made but cannot be attached in a process
    // whose address space is held to half a gigabyte more than it uses.
    pid_t pid = forkRun([&] {
        std::ifstream in("/proc/self/status");
        unsigned long long ullKb = 0;
        for (std::string strLine; std::getline(in, strLine);)
            if (strLine.starts_with("VmSize:"))
                ullKb = std::stoull(strLine.substr(7));
        struct rlimit limit = {};
        limit.rlim_cur = limit.rlim_max = (ullKb + 512 * 1024) * 1024;
        if (ullKb == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            return 1;
        pbk->iImageBufferSize = 0x7FFF0000;
        size_t ulMark = sysvTrackMark();
        for (int iSession : {0, 1}) {
            pbk->iSessionsRunning = iSession;
            MsgsCapture msgs;
            uint32_t ulRc = 0;
            if (_vrkbkSessionCreate(pbk, &ulRc) != nullptr)
                return 2;
            if (ulRc != (VRKBK_RC_STORAGE | ENOMEM))
                return 3;
            std::string strText = msgs.text();
            if (iSession == 0 && !strText.starts_with("VRKU363E IMPOSSIBLE TO ALLOCATE RESOURCES TO UNLOAD ("))
                return 4;
            if (iSession == 1 && !strText.empty())
                return 5;
        }
        // The segment was made each time, and removed again.
        std::vector<SysvObject> made = sysvTrackSince(ulMark);
        if (made.size() != 2)
            return 6;
        return sysvTrackLeft(ulMark).empty() ? 0 : 7;
    });
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}
