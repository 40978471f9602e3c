// The daemon under failing I/O: db2zaldm over the library's objects, linked
// with the I/O wrappers of support/failio.h and with --wrap around accept and
// _exit. ZAL_FAILIO_STEP=connection arms the listener at its first accepted
// connection, so that the connection child it forks counts on from there:
// ZAL_FAILIO_KIND (eio, enospc, eintr, short) fails its ZAL_FAILIO_AT-th call
// of that kind (0 only counts). The line "<pid> <calls> <hit 0|1> <0|1>" goes
// to ZAL_FAILIO_COUNT from the listener (0) when it accepts the next
// connection and from the child (1) when it ends.
#include "failio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

extern "C" {
int __real_accept(int iFd, struct sockaddr* paddr, socklen_t* plen);
int __wrap_accept(int iFd, struct sockaddr* paddr, socklen_t* plen);
[[noreturn]] void __real__exit(int iStatus);
[[noreturn]] void __wrap__exit(int iStatus);
}

namespace {

int giAccepted = 0;
bool gboArmed = false;
// The count file's name, kept for the child, which ends as the run's user.
char gacCountFile[4096];

void _report(int iWhose)
{
    gboArmed = false;
    uint64_t ulSeen = failioDisarm();
    if (gacCountFile[0] == 0)
        return;
    std::string strLine = std::to_string(getpid()) + " " + std::to_string(ulSeen) + (failioHit() ? " 1 " : " 0 ") +
                          std::to_string(iWhose) + "\n";
    // A lost line shows in the test as a count of nothing.
    (void)failioAppendRaw(gacCountFile, strLine);
}

bool _connectionStep()
{
    const char* pzcStep = std::getenv("ZAL_FAILIO_STEP");
    return pzcStep != nullptr && std::strcmp(pzcStep, "connection") == 0;
}

} // namespace

extern "C" int __wrap_accept(int iFd, struct sockaddr* paddr, socklen_t* plen)
{
    int iConnection = __real_accept(iFd, paddr, plen);
    if (iConnection < 0 || !_connectionStep())
        return iConnection;
    if (++giAccepted == 1) {
        const char* pzcAt = std::getenv("ZAL_FAILIO_AT");
        const char* pzcCount = std::getenv("ZAL_FAILIO_COUNT");
        std::snprintf(gacCountFile, sizeof gacCountFile, "%s", pzcCount != nullptr ? pzcCount : "");
        failioArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0,
                  failioKindOf(std::getenv("ZAL_FAILIO_KIND")), false);
        gboArmed = true;
    } else if (gboArmed) {
        _report(0);
    }
    return iConnection;
}

extern "C" void __wrap__exit(int iStatus)
{
    // Only the child of the armed connection ends armed.
    if (gboArmed)
        _report(1);
    __real__exit(iStatus);
}
