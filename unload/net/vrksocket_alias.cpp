// The short canonical name of a host, as the partition-list reader of the DB2
// client services takes it: the resolver's canonical name up to its first dot.
#include "vrksocket.h"

#include "ochar.h"

#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

ochar* ptSOCKETresolveHostAlias(const char* pzcHostName)
{
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* pinfo = nullptr;
    if (getaddrinfo(pzcHostName, nullptr, &hints, &pinfo) != 0)
        return nullptr;
    ochar* pochar = nullptr;
    if (pinfo != nullptr && pinfo->ai_canonname != nullptr) {
        const char* pzcName = pinfo->ai_canonname;
        const char* pcDot = std::strchr(pzcName, '.');
        size_t ulLen = pcDot != nullptr ? static_cast<size_t>(pcDot - pzcName) : std::strlen(pzcName);
        pochar = ocharCreateFromFixed(pzcName, static_cast<int>(ulLen), OCHAR_CCSID_850);
    }
    freeaddrinfo(pinfo);
    return pochar;
}
