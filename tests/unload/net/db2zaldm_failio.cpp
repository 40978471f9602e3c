// The daemon under failing I/O: db2zaldm over the library's objects, linked
// with the I/O wrappers of support/failio.h and with --wrap around accept and
// _exit. ZAL_FAILIO_STEP=connection arms the listener at its first accepted
// connection, so that the connection child it forks counts on from there:
// ZAL_FAILIO_KIND (eio, enospc, eintr, short) fails its ZAL_FAILIO_AT-th call
// of that kind (0 only counts). The line "<pid> <calls> <hit 0|1> <0|1>" goes
// to ZAL_FAILIO_COUNT from the listener (0) when it accepts the next
// connection and from the child (1) when it ends.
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

DaemonConnectionStep gstep(
    "ZAL_FAILIO_", [](uint64_t ulAt) { failioArm(ulAt, failioKindOf(std::getenv("ZAL_FAILIO_KIND")), false); },
    _report);

} // namespace

DaemonConnectionStep& daemonConnectionStep()
{
    return gstep;
}
