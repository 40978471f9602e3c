// The process and file tools: byte swaps, the exit status of forked children,
// the fork's wait for starting threads, the wait for removed shared memory, reads and writes at 64-bit positions, the trace dump and the inert host
// formatting entry points.
#include "failio.h"
#include "omsgs.h"
#include "otools.h"
#include "othread.h"
#include "print_capture.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(Otools, ByteSwapsReverseTheBytes)
{
    EXPECT_EQ(toolsSwitchIntEndian(0x11223344u), 0x44332211u);
    EXPECT_EQ(toolsSwitchIntEndian(0xFF000080u), 0x800000FFu);
    EXPECT_EQ(toolsSwitchShortEndian(0x1122), 0x2211);
    EXPECT_EQ(toolsSwitchShortEndian(0x00FF), 0xFF00);
}

struct StatusCase
{
    int iResult;
    int iStatus;
};

const StatusCase statusCases[] = {
    {0, 0},           {0x42, 0x42}, {0x1D0A042, 0x42}, {0x1CA000, 8}, // low byte 0: the code's exit level
    {0x1234C000, 16}, {0x100, 1},                                     // low byte 0, no level: still not 0
};

int returnProc(void* pv)
{
    return *static_cast<int*>(pv);
}

TEST(Otools, ForkedChildExitsWithZeroExactlyWhenItsResultIsZero)
{
    EXPECT_EQ(othreadInitPermissions(), 0);
    for (const StatusCase& c : statusCases) {
        int iResult = c.iResult;
        pid_t pid = oforkFork(returnProc, &iResult);
        ASSERT_GT(pid, 0);
        int iStatus;
        ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
        ASSERT_TRUE(WIFEXITED(iStatus));
        EXPECT_EQ(WEXITSTATUS(iStatus), c.iStatus) << std::hex << c.iResult;
        EXPECT_EQ(oforkExitStatus(c.iResult), c.iStatus);
    }
}

// What the starting thread had done when the child was forked: 0 when the
// fork came first.
std::atomic<int> giStarted{0};

int startedProc(void*)
{
    return giStarted.load() == 1 ? 0 : 8;
}

TEST(Otools, ForkWaitsForTheThreadsCountedAsStarting)
{
    // The thread takes its time before it runs its body, as one still being
    // set up by the system does; the fork must come after it, and the child
    // forgets the count of its parent's threads.
    EXPECT_EQ(othreadInitPermissions(), 0);
    giStarted.store(0);
    oforkThreadStarting();
    std::thread starting([] {
        for (int i = 0; i < 1000; i++)
            sched_yield();
        giStarted.store(1);
        oforkThreadRunning();
    });
    pid_t pid = oforkFork(startedProc, nullptr);
    ASSERT_GT(pid, 0);
    int iStatus;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
    starting.join();
}

// A removed segment goes with its last attachment: the wait returns once it
// is gone, so that a check made at once finds nothing; one that a living
// process keeps is given up after the bound and reported as left. Either
// way the notes are forgotten.
TEST(Otools, WaitForRemovedSharedMemoryReturnsOnceItIsGone)
{
    for (bool boHeld : {false, true}) {
        SCOPED_TRACE(boHeld ? "a living child keeps it attached" : "its child has ended");
        int iId = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | IPC_EXCL | 0600);
        ASSERT_NE(iId, -1);
        void* pv = shmat(iId, nullptr, 0);
        ASSERT_NE(pv, reinterpret_cast<void*>(-1));
        int aiPipe[2];
        ASSERT_EQ(pipe(aiPipe), 0);
        // The child holds the segment until the pipe ends: when it ends, or
        // when the test does.
        ChildGuard child(forkRun([&] {
            close(aiPipe[1]);
            char c;
            return static_cast<int>(read(aiPipe[0], &c, 1));
        }));
        close(aiPipe[0]);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(shmdt(pv), 0);
        ASSERT_EQ(shmctl(iId, IPC_RMID, nullptr), 0);
        otoolsShmRemoved(iId);
        if (!boHeld) {
            close(aiPipe[1]);
            int iStatus;
            ASSERT_TRUE(child.wait(&iStatus, 10000));
        }
        EXPECT_EQ(otoolsShmWaitGone(), !boHeld);
        EXPECT_EQ(sysvExists({"shm", iId}), boHeld);
        if (boHeld) {
            close(aiPipe[1]);
            child.end();
        }
        EXPECT_TRUE(otoolsShmWaitGone()); // nothing noted any more
    }
}

// Threads that all live at once, so that the process's thread count grows
// past what a small kernel futex table serves.
int manyThreadsProc(void*)
{
    constexpr int kTHREADS = 16;
    pthread_barrier_t barrier;
    pthread_barrier_init(&barrier, nullptr, kTHREADS + 1);
    auto procMeet = [](void* pv) -> void* {
        pthread_barrier_wait(static_cast<pthread_barrier_t*>(pv));
        return nullptr;
    };
    pthread_t athread[kTHREADS];
    int iStarted = 0;
    while (iStarted < kTHREADS && pthread_create(&athread[iStarted], nullptr, procMeet, &barrier) == 0)
        iStarted++;
    if (iStarted == kTHREADS)
        pthread_barrier_wait(&barrier);
    for (int i = 0; i < iStarted; i++)
        pthread_join(athread[i], nullptr);
    pthread_barrier_destroy(&barrier);
    return iStarted == kTHREADS ? 0 : 1;
}

// A child that ran many threads has let go of the segments it inherited by
// the time it is reaped, so that its parent's removal takes them at once.
TEST(Otools, ForkedChildThatRanManyThreadsHasDetachedItsSegmentsWhenReaped)
{
    EXPECT_EQ(othreadInitPermissions(), 0);
    int iId = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_NE(iId, -1);
    void* pv = shmat(iId, nullptr, 0);
    ASSERT_NE(pv, reinterpret_cast<void*>(-1));
    pid_t pid = oforkFork(manyThreadsProc, nullptr);
    ASSERT_GT(pid, 0);
    int iStatus = 0;
    // The reap itself is the moment checked: no polling interval before it.
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    struct shmid_ds ds;
    ASSERT_EQ(shmctl(iId, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_nattch, 1u); // this process only
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    ASSERT_EQ(shmdt(pv), 0);
    ASSERT_EQ(shmctl(iId, IPC_RMID, nullptr), 0);
    EXPECT_FALSE(sysvExists({"shm", iId}));
}

TEST(Otools, PositionedReadAndWriteReachBeyondFourGibibytesAndLeaveTheOffset)
{
    char acPath[] = "/tmp/otools_XXXXXX";
    int fd = mkstemp(acPath);
    ASSERT_GE(fd, 0);
    unlink(acPath);
    const int64_t llFar = (int64_t{5} << 30) + 3;
    EXPECT_EQ(toolsWriteFileAtPos(fd, "page", 4, llFar), 4);
    EXPECT_EQ(toolsWriteFileAtPos(fd, "head", 4, 0), 4);
    char acRead[8] = {};
    EXPECT_EQ(toolsReadFileAtPos(fd, acRead, 4, llFar), 4);
    EXPECT_EQ(std::string(acRead, 4), "page");
    // A read that meets the end returns what it found; beyond it, nothing.
    EXPECT_EQ(toolsReadFileAtPos(fd, acRead, 8, llFar + 2), 2);
    EXPECT_EQ(toolsReadFileAtPos(fd, acRead, 8, llFar + 100), 0);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    EXPECT_EQ(toolsReadFileAtPos(-1, acRead, 8, 0), -1);
    EXPECT_EQ(errno, EBADF);
    close(fd);
}

// A positioned read goes on through an interrupted call and through short
// counts, once or on every call, and gives every byte; an I/O error is -1.
TEST(Otools, PositionedReadIsWholeThroughInterruptsAndShortCounts)
{
    char acPath[] = "/tmp/otools_XXXXXX";
    int fd = mkstemp(acPath);
    ASSERT_GE(fd, 0);
    unlink(acPath);
    std::string strData(10000, '\0');
    for (size_t ul = 0; ul < strData.size(); ul++)
        strData[ul] = static_cast<char>('a' + ul % 23);
    ASSERT_EQ(toolsWriteFileAtPos(fd, strData.data(), strData.size(), 0), static_cast<ssize_t>(strData.size()));
    struct Case
    {
        unsigned ulKind;
        bool boPersistent;
        ssize_t lExpected; // bytes read, or -1
    };
    const Case cases[] = {
        {FAILIO_EINTR, false, 8000}, {FAILIO_SHORT, false, 8000}, {FAILIO_SHORT, true, 8000}, {FAILIO_EIO, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(failioKindName(c.ulKind)) + (c.boPersistent ? " persistent" : " transient"));
        std::string strRead(8000, '-');
        failioArm(1, c.ulKind, c.boPersistent);
        ssize_t lRead = toolsReadFileAtPos(fd, strRead.data(), strRead.size(), 1000);
        int iErrno = errno;
        failioDisarm();
        EXPECT_TRUE(failioHit());
        ASSERT_EQ(lRead, c.lExpected);
        if (lRead < 0)
            EXPECT_EQ(iErrno, EIO);
        else
            EXPECT_EQ(strRead, strData.substr(1000, 8000));
    }
    close(fd);
}

TEST(Otools, DumpWritesHexLinesUnderTheWord)
{
    gmsgid = -1;
    char acSelection[] = "$DUMP ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    PrintCapture capture;
    otoolsDump("$DUMP", "ABCDEFGHIJKLMNOPQR", 18);
    otoolsDump("$OTHER", "ABC", 3);
    otoolsDump(nullptr, "ABC", 3);
    EXPECT_EQ(capture.text(), "    0x00 : 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\n"
                              "    0x10 : 51 52                                           QR\n");
    omsgsDestroyTraceSelection();
}

TEST(Otools, HostFormattingEntryPointsDoNothing)
{
    EXPECT_EQ(__asm_FMTOPO(1, "x", 3.0), 8);
    __asm_FMTEDO("%s", "text");
    uint16_t usWord = 0;
    __asm_FMTENC(nullptr, nullptr, nullptr, &usWord);
    EXPECT_EQ(usWord, 1);
}

} // namespace
