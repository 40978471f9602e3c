// Steps shared by the clients of the network services: a reply read into a
// descriptor that frees its payload, and the failure endings that close the
// connection. Inline, so that each client stands alone in the library.
#pragma once

#include "vrksocket.h"

#include "obytes.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdlib>

// A reply read into a descriptor whose payload is freed with it.
struct _socketReply
{
    ptCmdDesc desc = {};
    ~_socketReply() { std::free(desc.pcPayload); }

    // Reads the next reply; 0 or 16.
    int read(int iSocket, char** ppzcError)
    {
        std::free(desc.pcPayload);
        desc = {};
        return _iSOCKETread(iSocket, &desc, ppzcError);
    }
    bool isError() const { return desc.iCode == SOCKET_REPLY_ERROR; }
    // The 32-bit field at the index, when the payload holds it.
    bool field(size_t ulIndex, uint32_t* pulValue) const
    {
        obytes payload(reinterpret_cast<const uint8_t*>(desc.pcPayload), static_cast<size_t>(desc.iLength));
        if (desc.pcPayload == nullptr || !obytesFits(payload, ulIndex * 4, 4))
            return false;
        *pulValue = get_be32(payload, ulIndex * 4);
        return true;
    }
};

// The system's text for the current errno as the error text; the result.
inline int _iSOCKETfailErrno(char** ppzcError, int iResult)
{
    _vSOCKETsetError(ppzcError, toolsGetError(-1));
    return iResult;
}

inline int _iSOCKETcloseFail(int iSocket, int iResult)
{
    _vSOCKETclose(iSocket);
    return iResult;
}

inline int _iSOCKETcloseFailErrno(int iSocket, char** ppzcError, int iResult)
{
    _vSOCKETsetError(ppzcError, toolsGetError(-1));
    _vSOCKETclose(iSocket);
    return iResult;
}

// Host, service "db2zaldm2" and connection: the socket, or the result code of
// the failing step (unknown host, unknown service, no connection).
inline int _iSOCKETopenConnection(const char* pzcHostName, char** ppzcError)
{
    ptSOCKEThost* phost = ptSOCKETgetHostDescriptor(pzcHostName, ppzcError);
    if (phost == nullptr)
        return SOCKET_RC_UNKNOWN_HOST;
    ptSOCKETport* pport = ptSOCKETgetServiceDescriptor(SOCKET_SERVICE, SOCKET_PROTOCOL, ppzcError);
    if (pport == nullptr)
        return SOCKET_RC_UNKNOWN_SERVICE;
    int iSocket = iSOCKETconnect(pport, phost, ppzcError);
    return iSocket < 0 ? SOCKET_RC_NO_CONNECTION : iSocket;
}

inline bool _boSOCKETisSocket(int iResult)
{
    return iResult >= 0 && iResult < SOCKET_RC_NO_CONNECTION;
}
