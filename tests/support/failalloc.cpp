// The allocation wrappers of the failing-allocator mode and its sweep (see
// failalloc.h).
#include "failalloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
void* __real_malloc(size_t ulSize);
void* __real_calloc(size_t ulCount, size_t ulSize);
void* __real_realloc(void* pv, size_t ulSize);
char* __real_strdup(const char* pzc);
void* __wrap_malloc(size_t ulSize);
void* __wrap_calloc(size_t ulCount, size_t ulSize);
void* __wrap_realloc(void* pv, size_t ulSize);
char* __wrap_strdup(const char* pzc);
}

namespace {

std::atomic<bool> gboArmed{false};
std::atomic<uint64_t> gulSeen{0};
std::atomic<uint64_t> gulFail{0};
std::atomic<bool> gboHit{false};

// True when this allocation is the one to fail.
bool _failNow()
{
    if (!gboArmed.load(std::memory_order_relaxed))
        return false;
    uint64_t ulNumber = gulSeen.fetch_add(1) + 1;
    if (ulNumber != gulFail.load())
        return false;
    gboHit = true;
#ifdef __SANITIZE_ADDRESS__
    // ZAL_FAILALLOC_STACK shows where each failed allocation was made.
    static const bool boStack = std::getenv("ZAL_FAILALLOC_STACK") != nullptr;
    if (boStack)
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

void failallocArm(uint64_t ulFail)
{
    gulSeen = 0;
    gulFail = ulFail;
    gboHit = false;
    gboArmed = true;
}

uint64_t failallocDisarm()
{
    gboArmed = false;
    return gulSeen.load();
}

bool failallocHit()
{
    return gboHit.load();
}

void failallocSuspend()
{
    gboArmed = false;
}

void failallocResume()
{
    gboArmed = true;
}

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
    const testing::TestResult* presult = testing::UnitTest::GetInstance()->current_test_info()->result();
    int iCount = 0;
    for (int i = 0; i < presult->total_part_count(); i++)
        iCount += presult->GetTestPartResult(i).failed() ? 1 : 0;
    return iCount;
}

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
    uint64_t ulStride = ulMaxRuns == 0 ? 1 : (ulAllocations + ulMaxRuns - 1) / ulMaxRuns;
    if (ulStride == 0)
        ulStride = 1;
    for (uint64_t ulFail = 1;; ulFail += ulStride) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail) + " of " + std::to_string(ulAllocations) + " failed");
        failallocArm(ulFail);
        FailallocRun result = run();
        failallocDisarm();
        if (!failallocHit())
            break;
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
