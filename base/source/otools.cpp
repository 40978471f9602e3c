// The fork routine and the wait for the shared memory a process removed, byte
// swaps, positioned reads and writes, the trace dump and the inert host
// formatting entry points. The fork routine is absent from the library build,
// which has neither the permissions lock module nor a queue.
#include "orc.h"
#include "otools.h"

#include <atomic>
#include <cerrno>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <time.h>

#include <fcntl.h>

#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int oforkExitStatus(int iResult) noexcept
{
    if (iResult == 0)
        return 0;
    if ((iResult & 0xFF) != 0)
        return iResult & 0xFF;
    int iLevel = orcLevel(static_cast<uint32_t>(iResult));
    return iLevel != 0 ? iLevel : 1;
}

#ifndef ZAL_LIBZALNET
OMSGS_MODULE("$TOOLS", "$TOOLSD");

namespace {

// Fixed room, written by any thread: noting allocates nothing. A slot holds
// the id plus one, 0 while empty. A segment beyond the room is not waited
// for, and the wait says so in the trace.
constexpr size_t kSHM_NOTED_MAX = 256;
struct _toolsShmNoted
{
    std::atomic<int> aiId[kSHM_NOTED_MAX];
    std::atomic<size_t> ulCount{0};
};
_toolsShmNoted gshmRemoved;

// Threads counted by oforkThreadStarting and not yet running.
std::atomic<int32_t> gthreadStarting{0};

// In a child of oforkFork, its parent when the parent's main thread forked it,
// else -1.
pid_t gpidForkParent = -1;

// True once the segment no longer exists (after IPC_RMID it goes with its
// last attachment).
bool _otoolsShmGone(int iShmId)
{
    struct shmid_ds ds;
    return shmctl(iShmId, IPC_STAT, &ds) == -1 && (errno == EINVAL || errno == EIDRM);
}

} // namespace

void otoolsShmRemoved(int iShmId) noexcept
{
    size_t ul = gshmRemoved.ulCount.fetch_add(1);
    if (ul < kSHM_NOTED_MAX)
        gshmRemoved.aiId[ul].store(iShmId + 1);
}

bool otoolsShmWaitGone() noexcept
{
    size_t ulNoted = gshmRemoved.ulCount.load();
    bool boGone = ulNoted <= kSHM_NOTED_MAX;
    if (!boGone)
        OMSGS_TRACE("%zu removed segments noted, %zu waited for\n", ulNoted, kSHM_NOTED_MAX);
    struct timespec tsStart;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    for (size_t ul = 0; ul < ulNoted && ul < kSHM_NOTED_MAX; ul++) {
        int iShmId = gshmRemoved.aiId[ul].exchange(0) - 1;
        for (;;) {
            if (iShmId < 0 || _otoolsShmGone(iShmId))
                break;
            struct timespec tsNow;
            clock_gettime(CLOCK_MONOTONIC, &tsNow);
            long lWaitedMs = (tsNow.tv_sec - tsStart.tv_sec) * 1000 + (tsNow.tv_nsec - tsStart.tv_nsec) / 1000000;
            if (lWaitedMs >= OTOOLS_SHM_GONE_MS) {
                OMSGS_TRACE("Shared memory %d still attached after %ld ms\n", iShmId, lWaitedMs);
                boGone = false;
                break;
            }
            struct timespec ts = {0, 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    gshmRemoved.ulCount.store(0);
    return boGone;
}

// Slots 0 keep the system's shared table. A kernel without per-process
// tables refuses the request and has nothing to hold.
constexpr int kPR_FUTEX_HASH = 78;
constexpr int kPR_FUTEX_HASH_SET_SLOTS = 1;
void otoolsFixFutexTable() noexcept
{
    if (prctl(kPR_FUTEX_HASH, kPR_FUTEX_HASH_SET_SLOTS, 0, 0, 0) != 0)
        OMSGS_TRACE("Futex table of process %d left to the kernel (errno %d)\n", static_cast<int>(getpid()), errno);
}

// VRKU347E for a child whose procedure failed without a message.
static void _oforkUnexplained(int iResult) noexcept
{
    char acProcess[32], acWhy[64];
    std::snprintf(acProcess, sizeof acProcess, "process %d", static_cast<int>(getpid()));
    std::snprintf(acWhy, sizeof acWhy, "return code 0x%x", static_cast<unsigned>(iResult));
    omsgsFMTEDO(vrku347e, "run", acProcess, acWhy);
}

void oforkEndWithParent() noexcept
{
    if (gpidForkParent < 0)
        return;
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        OMSGS_TRACE("Process %d not told of its parent's end (errno %d)\n", static_cast<int>(getpid()), errno);
        return;
    }
    // A parent already gone when the request took effect tells nobody.
    if (getppid() != gpidForkParent)
        raise(SIGTERM);
}

void oforkThreadStarting() noexcept
{
    gthreadStarting.fetch_add(1, std::memory_order_acq_rel);
}

void oforkThreadRunning() noexcept
{
    if (gthreadStarting.fetch_sub(1, std::memory_order_acq_rel) == 1)
        gthreadStarting.notify_all();
}

pid_t oforkFork(oforkProc proc, void* pArg) noexcept
{
    // The forking thread sleeps meanwhile: on a loaded machine a yielding
    // loop takes the processor that a starting thread waits for.
    for (int32_t i = gthreadStarting.load(std::memory_order_acquire); i != 0;
         i = gthreadStarting.load(std::memory_order_acquire))
        gthreadStarting.wait(i, std::memory_order_acquire);
    std::fflush(nullptr);
    // The kernel tells a child of its parent's end only by the thread that
    // forked it: a child of the main thread learns when the process ends.
    pid_t pidParent = getpid();
    bool boFromMain = gettid() == pidParent;
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Mutexes that other threads of the parent held at the fork stay locked
    // here for ever: the child makes its own.
    // Initialising a default mutex cannot fail on Linux.
    (void)othreadInitPermissions();
    omsgsInitSynchro();
    omsgsResetProcessRc();
    gshmRemoved.ulCount.store(0); // the parent's segments are the parent's to wait for
    gthreadStarting.store(0);     // a thread of the parent starting at the fork is not here
    otoolsFixFutexTable();
    gpidForkParent = boFromMain ? pidParent : -1;
    int iResult = proc(pArg);
    // A child that fails says so itself: its parent takes the code as
    // explained.
    if (orcLevel(static_cast<uint32_t>(iResult)) >= 8 && !omsgsErrorIssued())
        _oforkUnexplained(iResult);
    // The full result reaches the parent through the queue, exactly once.
    if (iResult != 0 && !omsgsProcessRcPosted())
        (void)omsgsSendProcessRc(getpid(), iResult); // a code not posted is found missing: severity 8
    std::fflush(nullptr);
    // What the child removed is gone before its parent learns that it ended;
    // one still attached after the bound is in the trace, nothing is lost.
    (void)otoolsShmWaitGone();
    // The parent's exit handlers belong to the parent's resources.
    _exit(oforkExitStatus(iResult));
}
#endif

uint32_t toolsSwitchIntEndian(uint32_t ulValue) noexcept
{
    return (ulValue << 24) | ((ulValue >> 8 & 0xFF) << 16) | ((ulValue >> 16 & 0xFF) << 8) | (ulValue >> 24);
}

uint16_t toolsSwitchShortEndian(uint16_t usValue) noexcept
{
    return static_cast<uint16_t>((usValue & 0xFF) << 8 | (usValue >> 8));
}

ssize_t toolsReadFileAtPos(int fd, void* pvBuffer, size_t ulCount, int64_t llPos) noexcept
{
    // A signal or a file system may cut a read short without its end being
    // near: only end of file stops the read before its count.
    size_t ulDone = 0;
    while (ulDone < ulCount) {
        ssize_t lRead = pread(fd, static_cast<char*>(pvBuffer) + ulDone, ulCount - ulDone,
                              static_cast<off_t>(llPos + static_cast<int64_t>(ulDone)));
        if (lRead < 0 && errno == EINTR)
            continue;
        if (lRead < 0)
            return -1;
        if (lRead == 0)
            break;
        ulDone += static_cast<size_t>(lRead);
    }
    return static_cast<ssize_t>(ulDone);
}

ssize_t toolsWriteFileAtPos(int fd, const void* pvBuffer, size_t ulCount, int64_t llPos) noexcept
{
    return pwrite(fd, pvBuffer, ulCount, static_cast<off_t>(llPos));
}

void otoolsDump(const char* pzcWord, const void* pvBuffer, size_t ulLen) noexcept
{
    if (pzcWord == nullptr || pvBuffer == nullptr)
        return;
    char* pcDump = nullptr;
    size_t ulDump = 0;
    FILE* pfile = open_memstream(&pcDump, &ulDump);
    if (pfile == nullptr)
        return;
    ocharDumpBuffer(pvBuffer, pfile, nullptr, static_cast<long>(ulLen));
    std::fclose(pfile);
    // One record per line: a record's text holds at most 3,999 characters.
    for (char* pcLine = pcDump; pcLine != nullptr && *pcLine != '\0';) {
        char* pcEnd = std::strchr(pcLine, '\n');
        size_t ulLine = pcEnd != nullptr ? static_cast<size_t>(pcEnd - pcLine) + 1 : std::strlen(pcLine);
        omsgsTraceTo(pzcWord, "%.*s", static_cast<int>(ulLine), pcLine);
        pcLine += ulLine;
    }
    std::free(pcDump);
}

void __asm_FMTEDO(...) noexcept {}
void __ref_FMTEDO(...) noexcept {}
void __asm_FMTCLO(...) noexcept {}
void __asm_FMTDDN(...) noexcept {}
int __asm_FMTOPO(...) noexcept
{
    return 8;
}
void __asm_FMTTIT(...) noexcept {}
void __asm_FMTDEC(...) noexcept {}

void __asm_FMTENC(void*, void*, void*, uint16_t* pus4) noexcept
{
    if (pus4 != nullptr)
        *pus4 = 1;
}

bool otoolsProcessAlive(pid_t pid) noexcept
{
    if (pid <= 0)
        return false;
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    char acPath[64];
    std::snprintf(acPath, sizeof acPath, "/proc/%ld/stat", static_cast<long>(pid));
    int fd = open(acPath, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return errno != ENOENT;
    char acStat[512];
    ssize_t n = read(fd, acStat, sizeof acStat - 1);
    close(fd);
    if (n <= 0)
        return true;
    acStat[n] = '\0';
    // "pid (command) state ...": the command may hold blanks and parentheses.
    const char* pcClose = std::strrchr(acStat, ')');
    if (pcClose == nullptr || pcClose[1] != ' ')
        return true;
    return pcClose[2] != 'Z' && pcClose[2] != 'X';
}
