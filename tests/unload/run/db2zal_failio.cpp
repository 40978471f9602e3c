// The unload program under failing I/O: db2zal's own start-up, linked with the
// I/O wrappers of support/failio.h and with --wrap around the entries of the
// control and the run step and around the fork routine. The step that
// ZAL_FAILIO_STEP names ("control" or "run") is armed while it runs:
// ZAL_FAILIO_KIND (eio, enospc, eintr, short, torn) fails its ZAL_FAILIO_AT-th
// call of that kind (0 only counts), every later one too with
// ZAL_FAILIO_PERSIST=1; ZAL_FAILIO_CALLS ("ftruncate,close") narrows the kind
// to the calls it names.
// A process the step forks goes on counting from its parent's count at the
// fork (so the same n fails its own n-th call), and every armed process,
// when its step or its procedure returns, appends to ZAL_FAILIO_COUNT the line
//   <pid> <hit 0|1> <calls of the kind> <calls of each FailioCall...> <failures>
// the failures being "call file" for each file whose call failed, split by
// tabs, or "none"
// so that a sweep goes up to the largest count of any process; a forked
// process then looks for leaks. With
// ZAL_FAILIO_FORKS=0 the forked processes count but fail nothing, so that a
// failure of the step's own process is seen alone.
#include "child_leaks.h"
#include "failio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

struct vrkcontrol;
using oforkProc = int (*)(void*);

extern "C" {
uint32_t __real__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __real__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
pid_t __real__Z9oforkForkPFiPvES_(oforkProc proc, void* pArg);
uint32_t __wrap__Z10vrkurunRunP10vrkcontrol(vrkcontrol* pcontrol);
uint32_t __wrap__Z17vrkcontrolControlP10vrkcontrol(vrkcontrol* pcontrol);
pid_t __wrap__Z9oforkForkPFiPvES_(oforkProc proc, void* pArg);
}

namespace {

bool gboStepArmed = false;

bool _isStep(const char* pzcStep)
{
    const char* pzc = std::getenv("ZAL_FAILIO_STEP");
    return pzc != nullptr && std::strcmp(pzc, pzcStep) == 0;
}

void _arm()
{
    const char* pzcAt = std::getenv("ZAL_FAILIO_AT");
    const char* pzcPersist = std::getenv("ZAL_FAILIO_PERSIST");
    failioArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0, failioKindOf(std::getenv("ZAL_FAILIO_KIND")),
              pzcPersist != nullptr && std::strcmp(pzcPersist, "1") == 0);
    if (const char* pzcCalls = std::getenv("ZAL_FAILIO_CALLS"); pzcCalls != nullptr)
        failioRestrict(failioCallsOf(pzcCalls));
    gboStepArmed = true;
}

// This process's counts, by the wrapped-around calls.
void _report()
{
    if (!gboStepArmed)
        return;
    uint64_t ulSeen = failioDisarm();
    const char* pzcFile = std::getenv("ZAL_FAILIO_COUNT");
    if (pzcFile == nullptr)
        return;
    uint64_t aulCounts[FAILIO_CALLS];
    failioCounts(aulCounts);
    std::string strLine = std::to_string(getpid()) + " " + (failioHit() ? "1 " : "0 ") + std::to_string(ulSeen);
    for (uint64_t ul : aulCounts)
        strLine += " " + std::to_string(ul);
    std::string strFailures = failioFailures();
    if (strFailures.empty())
        strFailures = "none\n";
    for (char& c : strFailures)
        c = c == '\n' ? '\t' : c;
    strLine += " " + strFailures;
    strLine.back() = '\n';
    // A lost line shows in the test as a count of nothing.
    (void)failioAppendRaw(pzcFile, strLine);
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
    // ZAL_FAILIO_FORKS=0 fails the step's own process alone.
    const char* pzcForks = std::getenv("ZAL_FAILIO_FORKS");
    if (pzcForks != nullptr && std::strcmp(pzcForks, "0") == 0)
        failioSpare();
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
    if (!_isStep("control"))
        return __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    _arm();
    uint32_t ulRc = __real__Z17vrkcontrolControlP10vrkcontrol(pcontrol);
    _report();
    gboStepArmed = false;
    return ulRc;
}
