// The unload program under the failing allocator: db2zal's own start-up,
// linked with the allocation wrappers of support/failalloc.h and with --wrap
// around the entries of the control and the run step, so that the step that
// ZAL_FAILALLOC_STEP names ("control" or "run") is armed while it runs.
// ZAL_FAILALLOC_AT=n fails its n-th allocation (0 only counts); the program
// writes "<allocations> <hit>" of its own process into ZAL_FAILALLOC_COUNT
// when the step returns. Processes the step forks go on counting from where
// the fork left them, so they fail their own n-th allocation too.
#include "failalloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

struct vrkcontrol;

extern "C" {
uint32_t __real__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __real__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __wrap__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __wrap__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
}

namespace {

bool _isStep(const char* pzcStep)
{
    const char* pzc = std::getenv("ZAL_FAILALLOC_STEP");
    return pzc != nullptr && std::strcmp(pzc, pzcStep) == 0;
}

void _arm()
{
    const char* pzcAt = std::getenv("ZAL_FAILALLOC_AT");
    failallocArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
}

// The count goes out by plain system calls: what the step left unreleased is
// the leak checker's to see, not this report's.
void _report(pid_t pidArmed)
{
    uint64_t ulSeen = failallocDisarm();
    const char* pzcFile = std::getenv("ZAL_FAILALLOC_COUNT");
    if (pzcFile == nullptr || getpid() != pidArmed)
        return;
    char ac[64];
    int iLen =
        std::snprintf(ac, sizeof ac, "%llu %d\n", static_cast<unsigned long long>(ulSeen), failallocHit() ? 1 : 0);
    int iFd = open(pzcFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (iFd < 0)
        return;
    // A short report shows as an unreadable count in the test.
    (void)!write(iFd, ac, static_cast<size_t>(iLen));
    close(iFd);
}

} // namespace

extern "C" uint32_t __wrap__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol)
{
    if (!_isStep("run"))
        return __real__Z10vrkurunRunP10vrkcontrol(pcontrol);
    pid_t pid = getpid();
    _arm();
    uint32_t ulRc = __real__Z10vrkurunRunP10vrkcontrol(pcontrol);
    _report(pid);
    return ulRc;
}

extern "C" uint32_t __wrap__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol)
{
    if (!_isStep("control"))
        return __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    pid_t pid = getpid();
    _arm();
    uint32_t ulRc = __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    _report(pid);
    return ulRc;
}
