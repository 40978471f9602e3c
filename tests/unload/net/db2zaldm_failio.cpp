// The daemon under failing I/O: db2zaldm over the library's objects, linked
// with the I/O wrappers of support/failio.h and with --wrap around
// close_range, accept and _exit. ZAL_FAILIO_KIND (eio, enospc, eintr, short)
// fails the ZAL_FAILIO_AT-th call of that kind of the step (0 only counts),
// and the line "<pid> <calls> <hit 0|1> <0|1>" goes to ZAL_FAILIO_COUNT:
// - ZAL_FAILIO_STEP=start arms the process from main's first call
//   (close_range) to its end, which reports (0): for a connection served on
//   descriptor 0;
// - ZAL_FAILIO_STEP=connection arms the listener at its first accepted
//   connection, so that the connection child it forks counts on from there:
//   the listener reports (0) when it accepts the next connection, the child
//   (1) when it ends.
#include "daemon_connection_step.h"
#include "failio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// "<pid> <calls> <hit 0|1> <0|1>", by the wrapped-around calls.
void _report(const char* pzcCountFile, int iWhose)
{
    uint64_t ulSeen = failioDisarm();
    if (pzcCountFile == nullptr)
        return;
    std::string strLine = std::to_string(getpid()) + " " + std::to_string(ulSeen) + (failioHit() ? " 1 " : " 0 ") +
                          std::to_string(iWhose) + "\n";
    // A lost line shows in the test as a count of nothing.
    (void)failioAppendRaw(pzcCountFile, strLine);
}

void _arm(uint64_t ulAt)
{
    failioArm(ulAt, failioKindOf(std::getenv("ZAL_FAILIO_KIND")), false);
}

// The start step's count file, kept for the end, which may come as the
// run's user.
char gacStartCount[4096];

DaemonConnectionStep gstep("ZAL_FAILIO_", _arm, _report);

} // namespace

DaemonConnectionStep& daemonConnectionStep()
{
    return gstep;
}

extern "C" {
int __real_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
}

extern "C" int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags)
{
    int iRc = __real_close_range(uFirst, uLast, iFlags);
    static bool boStarted = false;
    const char* pzcStep = std::getenv("ZAL_FAILIO_STEP");
    if (boStarted || pzcStep == nullptr || std::strcmp(pzcStep, "start") != 0)
        return iRc;
    boStarted = true;
    const char* pzcCount = std::getenv("ZAL_FAILIO_COUNT");
    std::snprintf(gacStartCount, sizeof gacStartCount, "%s", pzcCount != nullptr ? pzcCount : "");
    std::atexit([] { _report(gacStartCount[0] != 0 ? gacStartCount : nullptr, 0); });
    const char* pzcAt = std::getenv("ZAL_FAILIO_AT");
    _arm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
    return iRc;
}
