// The allocation wrappers of the failing-allocator mode and its sweep (see
// failalloc.h).
#include "failalloc.h"
#include "orc.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/wait.h>
#include <unicode/uclean.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
// With the linker's --wrap=malloc, a call to malloc in the linked objects lands in __wrap_malloc,
// and __real_malloc names the allocator itself. Since free is not among the functions wrapped
// here, a block from either path can go to it.
void* __real_malloc(size_t ulSize);
void* __real_calloc(size_t ulCount, size_t ulSize);
void* __real_realloc(void* pv, size_t ulSize);
char* __real_strdup(const char* pzc);
void* __wrap_malloc(size_t ulSize);
void* __wrap_calloc(size_t ulCount, size_t ulSize);
void* __wrap_realloc(void* pv, size_t ulSize);
char* __wrap_strdup(const char* pzc);
}

#ifdef __SANITIZE_ADDRESS__
// The test framework keeps values per thread behind thread-specific keys,
// which the leak checker does not always see from a live thread once a
// process has run many tests: those are the framework's, never the program's.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by name. A line after "leak:" is a pattern matched against the
    // frames of a leaked block's allocation stack, so a wider pattern would also hide the
    // program's leaks.
    return "leak:testing::internal::ThreadLocal\n"
           "leak:testing::internal::TraceInfo\n"
           "leak:GetTestPartResultReporterForCurrentThread\n";
}
#endif

namespace {

std::atomic<bool> gboArmed{false};
// Allocations numbered since the last arming. The first gets number 1, so a gulFail of 0 matches
// none and the run is just counted.
std::atomic<uint64_t> gulSeen{0};
std::atomic<uint64_t> gulFail{0};
// Stays set after disarming, until the next failallocArm, so that callers can ask once the run is
// over.
std::atomic<bool> gboHit{false};
std::atomic<bool> gboNew{true};
#ifdef __SANITIZE_ADDRESS__
// ZAL_FAILALLOC_STACK shows where each failed allocation was made; read at
// the start, since a child may clear its environment before it fails.
const bool gboStack = std::getenv("ZAL_FAILALLOC_STACK") != nullptr;
#endif

// True when this allocation is the one to fail.
bool _failNow()
{
    // Disarmed allocations take no number, which keeps the test's own work between runs out of the
    // count.
    if (!gboArmed.load(std::memory_order_relaxed))
        return false;
    // fetch_add gives the old value, hence the + 1: with gulFail at 3, the third call reads 2,
    // gets number 3 and fails. The atomic step gives threads distinct numbers, so one allocation
    // fails and the code handling that failure has memory again.
    uint64_t ulNumber = gulSeen.fetch_add(1) + 1;
    if (ulNumber != gulFail.load())
        return false;
    gboHit = true;
#ifdef __SANITIZE_ADDRESS__
    // Printing may itself allocate, but the count has already passed gulFail, so it cannot fail
    // here a second time.
    if (gboStack)
        __sanitizer_print_stack_trace();
#endif
    return true;
}

} // namespace

extern "C" void* __wrap_malloc(size_t ulSize)
{
    return _failNow() ? nullptr : __real_malloc(ulSize);
}

extern "C" void* __wrap_calloc(size_t ulCount, size_t ulSize)
{
    return _failNow() ? nullptr : __real_calloc(ulCount, ulSize);
}

extern "C" void* __wrap_realloc(void* pv, size_t ulSize)
{
    // A failed realloc leaves the block as it was.
    return _failNow() ? nullptr : __real_realloc(pv, ulSize);
}

extern "C" char* __wrap_strdup(const char* pzc)
{
    return _failNow() ? nullptr : __real_strdup(pzc);
}

// ICU allocates through its own malloc, which --wrap does not see: its blocks
// come through the same count once ICU is told, which it takes only before its
// first use, so this is done while the program starts.
namespace {

// Initialized as a constant, so it already holds true if ICU allocates while other globals are
// still being constructed.
std::atomic<bool> gboIcuFails{true};

void* U_CALLCONV _icuAlloc(const void*, size_t ulSize)
{
    // The uncounted path uses the same underlying allocator, so blocks may be reallocated or freed
    // after failallocCountIcu has switched the mode.
    return gboIcuFails.load(std::memory_order_relaxed) ? __wrap_malloc(ulSize) : __real_malloc(ulSize);
}

void* U_CALLCONV _icuRealloc(const void*, void* pv, size_t ulSize)
{
    return gboIcuFails.load(std::memory_order_relaxed) ? __wrap_realloc(pv, ulSize) : __real_realloc(pv, ulSize);
}

void U_CALLCONV _icuFree(const void*, void* pv)
{
    std::free(pv);
}

// The initializer of a namespace-scope constant runs during startup, which gets the call in early;
// the result tells whether ICU accepted the functions.
const bool gboIcuCounted = [] {
    UErrorCode err = U_ZERO_ERROR;
    u_setMemoryFunctions(nullptr, _icuAlloc, _icuRealloc, _icuFree, &err);
    return U_SUCCESS(err);
}();

} // namespace

bool failallocCountsIcu()
{
    // Both must hold: ICU took the functions, and its allocations currently go through the count.
    return gboIcuCounted && gboIcuFails.load(std::memory_order_relaxed);
}

void failallocCountIcu(bool boIcu)
{
    gboIcuFails.store(boIcu, std::memory_order_relaxed);
}

// The product's standard containers and strings allocate through operator new,
// which --wrap does not see: every form of it comes through the same count, so
// an armed sweep fails them as it fails malloc. Deletes pair with these news.
namespace {

void* _newBlock(size_t ulSize)
{
    // operator new(0) must return a non-null pointer, while malloc(0) may return null, which would
    // be taken for a failure below.
    size_t ulBytes = ulSize != 0 ? ulSize : 1;
    void* pv = gboNew.load(std::memory_order_relaxed) ? __wrap_malloc(ulBytes) : __real_malloc(ulBytes);
    if (pv == nullptr)
        throw std::bad_alloc();
    return pv;
}

void* _newAligned(size_t ulSize, std::align_val_t align)
{
    size_t ulAlign = static_cast<size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 64 become (100
    // + 63) / 64 * 64 = 128. A size of 0 stays 0 here and is replaced by one whole alignment unit
    // below.
    size_t ulRounded = (ulSize + ulAlign - 1) / ulAlign * ulAlign;
    // aligned_alloc has no wrapper here, so the number is taken by calling _failNow directly. The
    // && keeps that call from happening, and the count from moving, when gboNew is off.
    void* pv = gboNew.load(std::memory_order_relaxed) && _failNow()
                   ? nullptr
                   : std::aligned_alloc(ulAlign, ulRounded != 0 ? ulRounded : ulAlign);
    if (pv == nullptr)
        throw std::bad_alloc();
    return pv;
}

} // namespace

void* operator new(size_t ulSize)
{
    return _newBlock(ulSize);
}
void* operator new[](size_t ulSize)
{
    return _newBlock(ulSize);
}
void* operator new(size_t ulSize, const std::nothrow_t&) noexcept
{
    // The nothrow form reports failure as null, so the wrapper's answer can be returned as it is.
    return __wrap_malloc(ulSize != 0 ? ulSize : 1);
}
void* operator new[](size_t ulSize, const std::nothrow_t&) noexcept
{
    return __wrap_malloc(ulSize != 0 ? ulSize : 1);
}
void* operator new(size_t ulSize, std::align_val_t align)
{
    return _newAligned(ulSize, align);
}
void* operator new[](size_t ulSize, std::align_val_t align)
{
    return _newAligned(ulSize, align);
}
void* operator new(size_t ulSize, std::align_val_t align, const std::nothrow_t&) noexcept
{
    // _newAligned reports failure by throwing; letting that leave a noexcept function would end
    // the process.
    try {
        return _newAligned(ulSize, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t ulSize, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return _newAligned(ulSize, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Blocks from the news above come from malloc or aligned_alloc, and free takes both. That is why
// the sized and aligned deletes below can ignore their extra arguments.
void operator delete(void* pv) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv) noexcept
{
    std::free(pv);
}
void operator delete(void* pv, size_t) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv, size_t) noexcept
{
    std::free(pv);
}
void operator delete(void* pv, const std::nothrow_t&) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv, const std::nothrow_t&) noexcept
{
    std::free(pv);
}
void operator delete(void* pv, std::align_val_t) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv, std::align_val_t) noexcept
{
    std::free(pv);
}
void operator delete(void* pv, size_t, std::align_val_t) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv, size_t, std::align_val_t) noexcept
{
    std::free(pv);
}
void operator delete(void* pv, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(pv);
}
void operator delete[](void* pv, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(pv);
}

// With false, _newBlock and _newAligned allocate without taking a number, so the numbering of the
// remaining allocations shifts: counts taken under different settings are not comparable.
void failallocCountNew(bool boNew)
{
    gboNew = boNew;
}

void failallocArm(uint64_t ulFail)
{
    // The counters are reset before gboArmed is set, so an allocation that finds the mode armed
    // does not continue an old count.
    gulSeen = 0;
    gulFail = ulFail;
    gboHit = false;
    gboArmed = true;
}

uint64_t failallocDisarm()
{
    gboArmed = false;
    // The count survives disarming and stays readable until the next failallocArm.
    return gulSeen.load();
}

bool failallocHit()
{
    return gboHit.load();
}

void failallocReportCount(int iMore)
{
    failallocReportCountTo(std::getenv("ZAL_FAILALLOC_COUNT"), iMore);
}

// Appends one line, "pid count hit" and, when iMore is not negative, a fourth number: "4711 250 1"
// or "4711 250 1 3".
void failallocReportCountTo(const char* pzcFile, int iMore)
{
    // Disarming comes before the file test, so the mode ends even when there is no file to report
    // to.
    uint64_t ulSeen = failallocDisarm();
    if (pzcFile == nullptr)
        return;
    char ac[96];
    int iLen = std::snprintf(ac, sizeof ac, "%ld %llu %d", static_cast<long>(getpid()),
                             static_cast<unsigned long long>(ulSeen), failallocHit() ? 1 : 0);
    if (iMore >= 0)
        iLen += std::snprintf(ac + iLen, sizeof ac - static_cast<size_t>(iLen), " %d", iMore);
    // The newline replaces the terminating zero; the write below goes by length and needs none.
    ac[iLen++] = '\n';
    // O_APPEND together with a single write lets several processes report to the same file without
    // overwriting one another.
    int iFd = open(pzcFile, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (iFd < 0)
        return;
    // A short report shows as an unreadable count in the test.
    (void)!write(iFd, ac, static_cast<size_t>(iLen));
    close(iFd);
}

// The count and the chosen number stay as they are: after 10 counted allocations, whatever happens
// until failallocResume is unnumbered and the next one is number 11.
void failallocSuspend()
{
    gboArmed = false;
}

void failallocResume()
{
    // Arms whatever the state was before, unlike FailallocPause, which restores what it found.
    gboArmed = true;
}

// The exchange reads the old state and disarms in one step. Pauses can nest: an inner one saves
// false and puts false back, and the outermost restores the armed state.
FailallocPause::FailallocPause() : boArmed_(gboArmed.exchange(false)) {}

FailallocPause::~FailallocPause()
{
    gboArmed = boArmed_;
}

// Keeps the text from "VRK" to the end of its line and drops the rest: "x VRKU1I a\nfoo\nVRKU2E b"
// gives "VRKU1I a\nVRKU2E b". Searching resumes after the line, so a second "VRK" within it is not
// copied twice.
std::string failallocMessages(const std::string& strPrinted)
{
    std::string strMessages;
    for (size_t ulAt = strPrinted.find("VRK"); ulAt != std::string::npos; ulAt = strPrinted.find("VRK", ulAt)) {
        size_t ulEnd = strPrinted.find('\n', ulAt);
        ulEnd = ulEnd == std::string::npos ? strPrinted.size() : ulEnd + 1;
        strMessages.append(strPrinted, ulAt, ulEnd - ulAt);
        ulAt = ulEnd;
    }
    return strMessages;
}

// Failures recorded in the current test so far.
static int _failures()
{
    // current_test_info is null outside a running test, so the sweep has to be called from within
    // one.
    const testing::TestResult* presult = testing::UnitTest::GetInstance()->current_test_info()->result();
    int iCount = 0;
    for (int i = 0; i < presult->total_part_count(); i++)
        iCount += presult->GetTestPartResult(i).failed() ? 1 : 0;
    return iCount;
}

// Runs once with nothing failing to get the count and the reference result, then again with a
// later allocation failing each time, all in this process. The run must therefore be repeatable.
// Returns the first run's count, or -1 as soon as a new test failure is recorded.
int64_t failallocSweep(const std::function<FailallocRun()>& run, uint64_t ulMaxRuns)
{
    const int iFailuresBefore = _failures();
    failallocArm(0);
    FailallocRun whole = run();
    uint64_t ulAllocations = failallocDisarm();
    EXPECT_EQ(whole.ulRc, 0u) << whole.strMessages;
    EXPECT_EQ(whole.strMessages, "");
    if (_failures() != iFailuresBefore)
        return -1;
    uint64_t ulStride = 1;
    // Rounds up so that about ulMaxRuns runs at most cover the count: 1000 allocations with a
    // limit of 300 give (1000 + 299) / 300 = 4, thus 250 runs. The max keeps the stride from being
    // 0 when nothing was allocated.
    if (std::getenv("ZAL_FAILALLOC_ALL") == nullptr && ulMaxRuns != 0)
        ulStride = std::max<uint64_t>(1, (ulAllocations + ulMaxRuns - 1) / ulMaxRuns);
    for (uint64_t ulFail = 1;; ulFail += ulStride) {
        if (!failallocInShard(ulFail)) {
            // A skipped number does not reach the failallocHit test that ends the loop, so this
            // path needs an end of its own.
            if (ulFail > ulAllocations)
                break;
            continue;
        }
        // The trace text is built before arming, since its strings allocate through the counted
        // operator new.
        SCOPED_TRACE("allocation " + std::to_string(ulFail) + " of " + std::to_string(ulAllocations) + " failed");
        failallocArm(ulFail);
        FailallocRun result = run();
        failallocDisarm();
        // The run finished before reaching this number, so there is no further allocation to fail.
        if (!failallocHit())
            break;
        // A run that claims success must give the reference result. Otherwise both a code and a
        // message are required, so a message with code 0 counts as a test failure too.
        if (result.ulRc == 0 && result.strMessages.empty()) {
            EXPECT_EQ(result.strResult, whole.strResult) << "a failure passed over";
        } else {
            EXPECT_NE(result.ulRc, 0u) << result.strMessages;
            EXPECT_NE(result.strMessages, "");
        }
        if (_failures() != iFailuresBefore)
            return -1;
    }
#ifdef __SANITIZE_ADDRESS__
    // Whatever a failing run left unreleased is reported with the stack of
    // its allocation.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the runs leaked (see the report above)";
#endif
    return static_cast<int64_t>(ulAllocations);
}

namespace {

// Writes all bytes; false on a broken pipe.
bool _writeAll(int iFd, const void* pv, size_t ulLen)
{
    const char* pc = static_cast<const char*>(pv);
    // A pipe may take just part of the bytes per call, so the rest is offered again until nothing
    // is left.
    while (ulLen > 0) {
        ssize_t lDone = write(iFd, pc, ulLen);
        if (lDone <= 0)
            return false;
        pc += lDone;
        ulLen -= static_cast<size_t>(lDone);
    }
    return true;
}

std::string _readAll(int iFd)
{
    std::string str;
    char ac[4096];
    // Ends when the last write end of the pipe is closed, or on a read error; a cut-off report is
    // noticed later by its lengths.
    for (ssize_t lRead; (lRead = read(iFd, ac, sizeof ac)) > 0;)
        str.append(ac, static_cast<size_t>(lRead));
    return str;
}

void _putString(std::string* pstr, const std::string& str)
{
    // The length goes first in the machine's own byte order, enough between a process and its
    // fork, and lets the text hold zeros and newlines.
    uint64_t ulLen = str.size();
    pstr->append(reinterpret_cast<const char*>(&ulLen), sizeof ulLen);
    pstr->append(str);
}

bool _getString(const std::string& str, size_t* pulAt, std::string* pstrOut)
{
    uint64_t ulLen = 0;
    // Both lengths are checked before anything is copied, so a report cut short gives false.
    // Reading "abc" at 0 moves the position to 8 and then to 11.
    if (*pulAt + sizeof ulLen > str.size())
        return false;
    std::memcpy(&ulLen, str.data() + *pulAt, sizeof ulLen);
    *pulAt += sizeof ulLen;
    if (*pulAt + ulLen > str.size())
        return false;
    pstrOut->assign(str, *pulAt, ulLen);
    *pulAt += ulLen;
    return true;
}

// Whether the messages hold an error (an identifier ending in E, S or F):
// the report of a file written is no explanation of a failure.
bool _errorIn(const std::string& strMessages)
{
    for (size_t ulAt = strMessages.find("VRK"); ulAt != std::string::npos; ulAt = strMessages.find("VRK", ulAt + 3)) {
        size_t ulEnd = strMessages.find_first_of(" \n", ulAt);
        if (ulEnd != std::string::npos && ulEnd > ulAt + 3 && std::strchr("ESF", strMessages[ulEnd - 1]) != nullptr)
            return true;
    }
    return false;
}

void _note(FailallocTally* ptally, uint64_t ulFail, const std::string& strWhat)
{
    // The limit counts newlines, so messages of several lines use it up sooner than 20 notes.
    if (std::count(ptally->strFirst.begin(), ptally->strFirst.end(), '\n') < 20)
        ptally->strFirst += "allocation " + std::to_string(ulFail) + ": " + strWhat + "\n";
}

} // namespace

// Like failallocSweep, but a failing run has a child process to itself, so a crash is tallied and
// the sweep goes on. The tally is added to, not cleared, so one can collect several sweeps.
int64_t failallocSweepForked(const std::function<FailallocRun()>& run, uint64_t ulMaxRuns, FailallocTally* ptally)
{
    failallocArm(0);
    FailallocRun whole = run();
    uint64_t ulAllocations = failallocDisarm();
    EXPECT_EQ(whole.ulRc, 0u) << whole.strMessages;
    if (whole.ulRc != 0)
        return -1;
    uint64_t ulStride = 1;
    if (std::getenv("ZAL_FAILALLOC_ALL") == nullptr && ulMaxRuns != 0)
        ulStride = std::max<uint64_t>(1, (ulAllocations + ulMaxRuns - 1) / ulMaxRuns);
    // ZAL_FAILALLOC_ONLY=n runs the n-th failure alone (with ZAL_FAILALLOC_STACK
    // it shows where that allocation was made).
    uint64_t ulFirst = 1;
    if (const char* pzcOnly = std::getenv("ZAL_FAILALLOC_ONLY"); pzcOnly != nullptr) {
        ulFirst = std::strtoull(pzcOnly, nullptr, 10);
        // This stride carries the loop past its end after the first pass.
        ulStride = ulAllocations + 1;
    }
    // Output still buffered would be copied into the children, and any that flushed would print it
    // again.
    std::fflush(nullptr);
    // A child may allocate less than the run with memory to spare (caches that
    // run filled): a failure it never reaches is not counted, and the sweep
    // goes on to the end of the parent's count.
    for (uint64_t ulFail = ulFirst; ulFail <= ulAllocations; ulFail += ulStride) {
        if (!failallocInShard(ulFail))
            continue;
        int aiPipe[2];
        if (pipe(aiPipe) != 0) {
            ADD_FAILURE() << "no pipe";
            return -1;
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(aiPipe[0]);
            becomeForkedProcess();
            // Armed last, so that the child's preparation takes no numbers.
            failallocArm(ulFail);
            FailallocRun result;
            try {
                result = run();
            } catch (const std::bad_alloc&) {
                // The product let the failure escape as an exception.
                _exit(3);
            }
            // Disarmed before the leak check and the report, whose own allocations must neither
            // count nor fail.
            failallocDisarm();
            bool boHit = failallocHit();
            int iLeaked = 0;
#ifdef __SANITIZE_ADDRESS__
            iLeaked = __lsan_do_recoverable_leak_check();
#endif
            // The report is 'H' or 'N' for whether the failure was reached, 'L' or '-' for leaks,
            // the raw code, then the two strings with their lengths. The parent reads it back in
            // this order.
            std::string strOut(1, boHit ? 'H' : 'N');
            strOut += iLeaked != 0 ? 'L' : '-';
            strOut.append(reinterpret_cast<const char*>(&result.ulRc), sizeof result.ulRc);
            _putString(&strOut, result.strMessages);
            _putString(&strOut, result.strResult);
            _writeAll(aiPipe[1], strOut.data(), strOut.size());
            _exit(0);
        }
        // While the parent held this end open, _readAll would wait for an end of data that could
        // not come.
        close(aiPipe[1]);
        if (pid < 0) {
            close(aiPipe[0]);
            ADD_FAILURE() << "no fork";
            return -1;
        }
        // Read before waiting: a child whose report exceeds the pipe's capacity blocks until it is
        // read, and waitpid first would deadlock.
        std::string strIn = _readAll(aiPipe[0]);
        close(aiPipe[0]);
        int iStatus = 0;
        waitpid(pid, &iStatus, 0);
        FailallocRun result;
        size_t ulAt = 2 + sizeof result.ulRc;
        bool boWhole = strIn.size() >= ulAt;
        if (boWhole)
            std::memcpy(&result.ulRc, strIn.data() + 2, sizeof result.ulRc);
        boWhole =
            boWhole && _getString(strIn, &ulAt, &result.strMessages) && _getString(strIn, &ulAt, &result.strResult);
        // An incomplete report counts as a crash even with status 0, as its contents cannot be
        // judged.
        if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0 || !boWhole) {
            ptally->ulRuns++;
            ptally->ulCrashes++;
            _note(ptally, ulFail,
                  WIFSIGNALED(iStatus) ? "ended on signal " + std::to_string(WTERMSIG(iStatus))
                  : WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 3
                      ? std::string("std::bad_alloc escaped")
                      : "ended with status " + std::to_string(WEXITSTATUS(iStatus)));
            continue;
        }
        if (strIn[0] != 'H')
            continue;
        ptally->ulRuns++;
        if (strIn[1] == 'L') {
            // A leak is counted beside the run's outcome, not instead of it, so the leaks do not
            // add up with the other counts to ulRuns.
            ptally->ulLeaks++;
            _note(ptally, ulFail, "leaked; messages: " + result.strMessages);
        }
        if (result.ulRc == 0) {
            // The messages are compared too, since the reference run may print some of its own.
            if (result.strResult == whole.strResult && result.strMessages == whole.strMessages)
                ptally->ulAbsorbed++;
            else {
                ptally->ulSilent++;
                _note(ptally, ulFail, "succeeded with another result; messages: " + result.strMessages);
            }
        } else if (result.strMessages.empty() || (orcLevel(result.ulRc) >= 8 && !_errorIn(result.strMessages))) {
            // Reached when the code came with no text at all, or when its level is 8 or more and
            // no message is an error. Below 8, any message will do.
            ptally->ulNoMessage++;
            char ac[32];
            std::snprintf(ac, sizeof ac, "0x%x", result.ulRc);
            _note(ptally, ulFail, std::string("code ") + ac + " without a message");
        } else
            ptally->ulFailed++;
    }
    // The reference run's count, not the number of children, which the stride and shard may make
    // smaller.
    return static_cast<int64_t>(ulAllocations);
}

std::string failallocTallyText(const FailallocTally& tally)
{
    return std::to_string(tally.ulRuns) + " runs: " + std::to_string(tally.ulFailed) + " failed with a message, " +
           std::to_string(tally.ulAbsorbed) + " absorbed, " + std::to_string(tally.ulCrashes) + " crashes, " +
           std::to_string(tally.ulSilent) + " silent differences, " + std::to_string(tally.ulNoMessage) +
           " codes without a message, " + std::to_string(tally.ulLeaks) + " leaks\n" + tally.strFirst;
}
