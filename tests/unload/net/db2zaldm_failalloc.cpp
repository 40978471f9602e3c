// The daemon under the failing allocator: db2zaldm over the library's objects,
// linked with the allocation wrappers of support/failalloc.h and with --wrap
// around close_range, listen, accept and _exit. ZAL_FAILALLOC_AT=n fails the
// n-th allocation of the step (0 only counts), and lines go to
// ZAL_FAILALLOC_COUNT:
// - ZAL_FAILALLOC_STEP=start arms the start-up from main's first call
//   (close_range) up to its first listen; "<pid> <allocations> <hit>
//   <listening 0|1>" when it listens or ends before.
// - ZAL_FAILALLOC_STEP=connection arms the listener at its first accepted
//   connection, so that the connection child it forks counts on from there:
//   "<pid> <allocations> <hit> 0" from the listener when it accepts the next
//   connection, "<pid> <allocations> <hit> 1" from the child when it ends.
#include "daemon_connection_step.h"
#include "failalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
int __real_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
int __real_listen(int iFd, int iBacklog);
int __wrap_listen(int iFd, int iBacklog);
}

namespace {

bool gboArmed = false;

void _report(bool boListening)
{
    if (!gboArmed)
        return;
    gboArmed = false;
    failallocReportCount(boListening ? 1 : 0);
}

// ICU's first default locale and its first resource bundle crash and leak
// inside ICU when memory runs out: only the program's own allocations fail.
void _armTheStartUp()
{
    static bool boStarted = false;
    const char* pzcStep = std::getenv("ZAL_FAILALLOC_STEP");
    if (boStarted || pzcStep == nullptr || std::strcmp(pzcStep, "start") != 0)
        return;
    boStarted = true;
    std::atexit([] { _report(false); });
    failallocCountIcu(false);
    const char* pzcAt = std::getenv("ZAL_FAILALLOC_AT");
    failallocArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
    gboArmed = true;
}

} // namespace

extern "C" int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags)
{
    int iRc = __real_close_range(uFirst, uLast, iFlags);
    _armTheStartUp();
    return iRc;
}

extern "C" int __wrap_listen(int iFd, int iBacklog)
{
    _report(true);
    return __real_listen(iFd, iBacklog);
}

namespace {

DaemonConnectionStep gstep(
    "ZAL_FAILALLOC_", [](uint64_t ulAt) { failallocArm(ulAt); },
    [](const char* pzcCountFile, int iWhose) { failallocReportCountTo(pzcCountFile, iWhose); });

} // namespace

DaemonConnectionStep& daemonConnectionStep()
{
    return gstep;
}
