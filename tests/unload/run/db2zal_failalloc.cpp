// The unload program under the failing allocator: db2zal's own start-up,
// linked with the allocation wrappers of support/failalloc.h and with --wrap
// around the entries of the control and the run step, so that the step that
// ZAL_FAILALLOC_STEP names ("control" or "run") is armed while it runs; "start"
// arms the start-up, from main's first call (the wrapped
// othreadInitPermissions) up to the control step.
// ZAL_FAILALLOC_AT=n fails its n-th allocation (0 only counts). Processes the
// step forks (the fork routine is wrapped too) go on counting from where the
// fork left them, so they fail their own n-th allocation too. Every armed
// process, when its step or its procedure returns, appends the line
// "<pid> <allocations> <hit>" to ZAL_FAILALLOC_COUNT, so that a sweep goes up
// to the largest count of any of them; a forked process looks for leaks
// then, since it ends without the exit handlers that would.
#include "child_leaks.h"
#include "failalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

struct vrkcontrol;
using oforkProc = int (*)(void*);

extern "C" {
int __real__Z22othreadInitPermissionsv();
int __wrap__Z22othreadInitPermissionsv();
uint32_t __real__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __real__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
pid_t __real__Z9oforkForkPFiPvES_(oforkProc proc, void* pArg);
uint32_t __wrap__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __wrap__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
pid_t __wrap__Z9oforkForkPFiPvES_(oforkProc proc, void* pArg);
}

namespace {

bool _isStep(const char* pzcStep)
{
    const char* pzc = std::getenv("ZAL_FAILALLOC_STEP");
    return pzc != nullptr && std::strcmp(pzc, pzcStep) == 0;
}

bool gboStepArmed = false;

void _arm()
{
    const char* pzcAt = std::getenv("ZAL_FAILALLOC_AT");
    failallocArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
    gboStepArmed = true;
}

void _report()
{
    if (gboStepArmed)
        failallocReportCount();
}

// Whether this process was forked by its parent's main thread.
thread_local bool gboForkedByMain = false;

// The procedure of a forked child, kept across the fork by the thread that
// forks (the child goes on in that thread).
thread_local oforkProc gprocChild = nullptr;
thread_local void* gpArgChild = nullptr;

int _childProc(void* pArg)
{
    (void)pArg;
    int iResult = gprocChild(gpArgChild);
    _report();
    childCheckLeaks(gboForkedByMain);
    return iResult;
}

} // namespace

extern "C" pid_t __wrap__Z9oforkForkPFiPvES_(oforkProc proc, void* pArg)
{
    if (!gboStepArmed)
        return __real__Z9oforkForkPFiPvES_(proc, pArg);
    gprocChild = proc;
    gpArgChild = pArg;
    gboForkedByMain = gettid() == getpid();
    return __real__Z9oforkForkPFiPvES_(_childProc, nullptr);
}

// The start-up is armed once, in the program's own process: a forked child
// calls this too, and goes on with what its parent had. A start-up that ends
// the run reports from the exit handlers.
extern "C" int __wrap__Z22othreadInitPermissionsv()
{
    static bool boStarted = false;
    if (!boStarted && _isStep("start")) {
        boStarted = true;
        std::atexit(_report);
        // ICU's first default locale and its first resource bundle crash and
        // leak inside ICU when memory runs out: only the program's own
        // allocations fail here.
        failallocCountIcu(false);
        _arm();
    }
    boStarted = true;
    return __real__Z22othreadInitPermissionsv();
}

extern "C" uint32_t __wrap__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol)
{
    if (!_isStep("run"))
        return __real__Z10vrkurunRunP10vrkcontrol(pcontrol);
    _arm();
    uint32_t ulRc = __real__Z10vrkurunRunP10vrkcontrol(pcontrol);
    _report();
    gboStepArmed = false;
    return ulRc;
}

extern "C" uint32_t __wrap__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol)
{
    if (_isStep("start")) {
        _report();
        gboStepArmed = false;
    }
    if (!_isStep("control"))
        return __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    _arm();
    uint32_t ulRc = __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    _report();
    gboStepArmed = false;
    return ulRc;
}
