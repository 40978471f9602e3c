// Private to the sources of the network services: the framed reads and sends,
// the error texts, the option text of a remote run; the steps shared by the
// clients (a reply read into a descriptor that frees its payload, and the
// failure endings that close the connection), inline so that each client
// stands alone in the library.
#pragma once

#include "vrksocket.h"

#include "obytes.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdlib>

// Reads one framed message. 0 when read; 16 when not, after an error reply to
// the peer. A total length below 12 or above kTCPIP_MSG_BIG is refused. A newer
// version gives 16 with the peer's version, code 999 and length 0.
int _iSOCKETread(int iSocket, ptCmdDesc* pdesc, char** ppzcError);

// Sends an error reply (666) carrying the version and the text cut to 500
// bytes. 0, or 16 when the send buffer or the send failed.
int _iSOCKETsendErrorWithVersion(int iSocket, int32_t iVersion, const char* pzcText);
int _iSOCKETsendError(int iSocket, const char* pzcText);

// Sends one framed message: header and payload in one call. 0, or -1 with errno.
int _iSOCKETsendMessage(int iSocket, int32_t iCode, const void* pvPayload, uint32_t ulLength);
// Sets SO_SNDBUF / SO_RCVBUF. 0, or -1 with errno.
int _iSOCKETsetSendBuffer(int iSocket, int iSize);
int _iSOCKETsetReceiveBuffer(int iSocket, int iSize);
// Shuts the connection down both ways and closes it.
void _vSOCKETclose(int iSocket);

// Points the out-parameter (none: nothing) at a copy of the text in the
// calling thread's error storage, cut to fit.
constexpr size_t SOCKET_ERROR_TEXT_SIZE = 1024;
void _vSOCKETsetError(char** ppzcError, const char* pzcText);

// The option text less the user and password options, each word followed by a
// blank, then "--author" and the author file when either was found; the author
// file (mode 0600) gets the user line and the password line. Cuts the option
// text in place. None when memory is short or the file cannot be written.
char* _iSOCKETextractAuth(char* pzcOptions, const char* pzcAuthorFile);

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
