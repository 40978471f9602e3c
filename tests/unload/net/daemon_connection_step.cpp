// The wrappers around accept and _exit of the daemon's sweep programs, which
// run the program's connection step (daemon_connection_step.h).
#include "daemon_connection_step.h"

#include <sys/socket.h>

extern "C" {
int __real_accept(int iFd, struct sockaddr* paddr, socklen_t* plen);
int __wrap_accept(int iFd, struct sockaddr* paddr, socklen_t* plen);
[[noreturn]] void __real__exit(int iStatus);
[[noreturn]] void __wrap__exit(int iStatus);
}

extern "C" int __wrap_accept(int iFd, struct sockaddr* paddr, socklen_t* plen)
{
    int iConnection = __real_accept(iFd, paddr, plen);
    daemonConnectionStep().accepted(iConnection);
    return iConnection;
}

extern "C" void __wrap__exit(int iStatus)
{
    daemonConnectionStep().exiting();
    __real__exit(iStatus);
}
