// The wire protocol and the socket layer of the network services: the reader
// of one framed message, the error reply, look-ups of hosts and services with a
// patient retry, the client's connection and the daemon's listening socket,
// accept and detach. Integers on the wire are 32-bit big-endian.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "obytes.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ochar.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Helpers shared by both sides.

void _vSOCKETsetError(char** ppzcError, const char* pzcText)
{
    if (ppzcError == nullptr)
        return;
    static thread_local char acText[SOCKET_ERROR_TEXT_SIZE];
    if (pzcText != acText) {
        size_t ulLen = std::min(std::strlen(pzcText), sizeof acText - 1);
        std::memmove(acText, pzcText, ulLen);
        acText[ulLen] = '\0';
    }
    *ppzcError = acText;
}

char* pzcSOCKETsetText(const char* pcText, size_t n)
{
    char* pzc = static_cast<char*>(std::malloc(n + 1));
    if (pzc == nullptr)
        return nullptr;
    std::memcpy(pzc, pcText, n);
    pzc[n] = '\0';
    return pzc;
}

std::string _strSOCKETpeer(int iSocket)
{
    struct sockaddr_storage addr = {};
    socklen_t len = sizeof addr;
    if (getpeername(iSocket, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0)
        return "peer of no known address";
    if (addr.ss_family == AF_UNIX)
        return "peer on a local socket";
    char acAddress[INET_ADDRSTRLEN] = {};
    const auto* pin = reinterpret_cast<const struct sockaddr_in*>(&addr);
    if (addr.ss_family != AF_INET || inet_ntop(AF_INET, &pin->sin_addr, acAddress, sizeof acAddress) == nullptr)
        return "peer of no known address";
    return std::string("peer ") + acAddress;
}

static void _vSOCKETsetErrno(char** ppzcError, int iErrno)
{
    _vSOCKETsetError(ppzcError, toolsGetError(iErrno));
}

int _iSOCKETsetSendBuffer(int iSocket, int iSize)
{
    return setsockopt(iSocket, SOL_SOCKET, SO_SNDBUF, &iSize, sizeof iSize);
}

int _iSOCKETsetReceiveBuffer(int iSocket, int iSize)
{
    return setsockopt(iSocket, SOL_SOCKET, SO_RCVBUF, &iSize, sizeof iSize);
}

void _vSOCKETclose(int iSocket)
{
    _vSOCKETforgetSessionOf(iSocket);
    shutdown(iSocket, SHUT_RDWR);
    close(iSocket);
}

// Sends every byte; a peer that went away gives EPIPE, not a signal. A peer
// that reads slowly or not at all has the idle time for the whole frame
// (*pllDeadline, set at the first wait and shared by the frame's pieces),
// then the send fails with ETIMEDOUT. A socket its owner made non-blocking
// is never waited for.
[[nodiscard]] static int _iSOCKETsendAll(int iSocket, const void* pvBytes, size_t ulLength, int64_t* pllDeadline)
{
    const char* pc = static_cast<const char*>(pvBytes);
    while (ulLength > 0) {
        ssize_t lSent = send(iSocket, pc, ulLength, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (lSent < 0) {
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || (fcntl(iSocket, F_GETFL) & O_NONBLOCK) != 0)
                return -1;
            if (*pllDeadline < 0)
                *pllDeadline = _llSOCKETdeadline(_iSOCKETtimeout());
            if (_iSOCKETwaitWritable(iSocket, *pllDeadline) != 0)
                return -1;
            continue;
        }
        pc += lSent;
        ulLength -= static_cast<size_t>(lSent);
    }
    return 0;
}

static void _vSOCKETputHeader(uint8_t* pucHeader, uint32_t ulTotal, int32_t iVersion, int32_t iCode)
{
    std::span<uint8_t> header(pucHeader, SOCKET_HEADER_SIZE);
    put_be32(header, 0, ulTotal);
    put_be32(header, 4, static_cast<uint32_t>(iVersion));
    put_be32(header, 8, static_cast<uint32_t>(iCode));
}

// Sends the frame's bytes and, on a checked connection, its tag.
static int _iSOCKETsendTagged(int iSocket, const uint8_t* pucFirst, size_t ulFirst, const void* pvSecond,
                              size_t ulSecond)
{
    std::span<const uint8_t> first(pucFirst, ulFirst);
    std::span<const uint8_t> second(static_cast<const uint8_t*>(pvSecond), pvSecond != nullptr ? ulSecond : 0);
    uint8_t aucTag[SOCKET_TAG_SIZE];
    bool boTagged = _boSOCKETtagOut(iSocket, first, second, aucTag);
    int64_t llDeadline = -1;
    // Small frames go out in one piece with their tag; a large payload
    // follows its header.
    uint8_t aucMessage[SOCKET_MSG_SMALL + SOCKET_TAG_SIZE];
    if (ulFirst + second.size() <= SOCKET_MSG_SMALL) {
        std::memcpy(aucMessage, pucFirst, ulFirst);
        if (!second.empty())
            std::memcpy(aucMessage + ulFirst, second.data(), second.size());
        size_t ulAll = ulFirst + second.size();
        if (boTagged) {
            std::memcpy(aucMessage + ulAll, aucTag, SOCKET_TAG_SIZE);
            ulAll += SOCKET_TAG_SIZE;
        }
        return _iSOCKETsendAll(iSocket, aucMessage, ulAll, &llDeadline);
    }
    if (_iSOCKETsendAll(iSocket, pucFirst, ulFirst, &llDeadline) != 0 ||
        (!second.empty() && _iSOCKETsendAll(iSocket, second.data(), second.size(), &llDeadline) != 0))
        return -1;
    return boTagged ? _iSOCKETsendAll(iSocket, aucTag, SOCKET_TAG_SIZE, &llDeadline) : 0;
}

int _iSOCKETsendMessage(int iSocket, int32_t iCode, const void* pvPayload, uint32_t ulLength)
{
    uint8_t aucHeader[SOCKET_HEADER_SIZE];
    _vSOCKETputHeader(aucHeader, ulLength + SOCKET_HEADER_SIZE, SOCKET_VERSION, iCode);
    return _iSOCKETsendTagged(iSocket, aucHeader, sizeof aucHeader, pvPayload, ulLength);
}

int _iSOCKETsendRaw(int iSocket, const void* pvBytes, size_t ulLength)
{
    return _iSOCKETsendTagged(iSocket, static_cast<const uint8_t*>(pvBytes), ulLength, nullptr, 0);
}

int _iSOCKETsendErrorWithVersion(int iSocket, int32_t iVersion, const char* pzcText)
{
    int iResult = 0;
    if (_iSOCKETsetSendBuffer(iSocket, SOCKET_MSG_SMALL) != 0)
        iResult = 16;
    uint32_t ulText = static_cast<uint32_t>(std::min<size_t>(std::strlen(pzcText), SOCKET_ERROR_TEXT_MAX));
    uint8_t aucMessage[SOCKET_MSG_SMALL];
    _vSOCKETputHeader(aucMessage, ulText + SOCKET_HEADER_SIZE, iVersion, SOCKET_REPLY_ERROR);
    std::memcpy(aucMessage + SOCKET_HEADER_SIZE, pzcText, ulText);
    // A peer of another version cannot check a tag: its refusal goes bare.
    int64_t llDeadline = -1;
    int iSent = iVersion == SOCKET_VERSION
                    ? _iSOCKETsendTagged(iSocket, aucMessage, ulText + SOCKET_HEADER_SIZE, nullptr, 0)
                    : _iSOCKETsendAll(iSocket, aucMessage, ulText + SOCKET_HEADER_SIZE, &llDeadline);
    if (iSent != 0)
        return orcFail(16, vrku389e, toolsGetError(-1));
    return iResult;
}

int _iSOCKETsendError(int iSocket, const char* pzcText)
{
    return _iSOCKETsendErrorWithVersion(iSocket, SOCKET_VERSION, pzcText);
}

// ---------------------------------------------------------------------------
// The reader.

// Failures of the reader: an error reply to the peer, then 16. Texts travel
// in UTF-8.
[[nodiscard]] static int _iSOCKETfailNetwork(int iSocket, int iErrno)
{
    char acText[SOCKET_MSG_SMALL];
    omsgsToString(acText, sizeof acText, 1208, vrku389e, toolsGetError(iErrno));
    // The connection fails already; an error reply that cannot be sent has lost its peer.
    (void)_iSOCKETsendError(iSocket, acText);
    return 16;
}

// Reasons: 1 a code not served, 2 nothing came, 3 a length out of range, 4
// the payload stopped coming, 5 no memory, 6 a frame failed its tag.
static int _iSOCKETfailReason(int iSocket, int iReason)
{
    char acText[SOCKET_MSG_SMALL];
    omsgsToString(acText, sizeof acText, 1208, vrku391e, iReason);
    // The connection fails already; an error reply that cannot be sent has lost its peer.
    (void)_iSOCKETsendError(iSocket, acText);
    return 16;
}

// Receives into the buffer; -1 on failure (an interrupted call is repeated).
static ssize_t _lSOCKETrecv(int iSocket, void* pvBuffer, size_t ulLength)
{
    for (;;) {
        ssize_t lGot = recv(iSocket, pvBuffer, ulLength, 0);
        if (lGot >= 0 || errno != EINTR)
            return lGot;
    }
}

int _iSOCKETread(int iSocket, ptCmdDesc* pdesc, char** ppzcError)
{
    return _iSOCKETreadWithin(iSocket, pdesc, ppzcError, 0);
}

// Waits until the socket has data or the deadline passed: 0, or -1 with errno
// (ETIMEDOUT). No deadline (-1) waits as long as it takes.
[[nodiscard]] static int _iSOCKETwaitData(int iSocket, int64_t llDeadlineMs)
{
    return llDeadlineMs < 0 ? 0 : _iSOCKETwaitReadable(iSocket, llDeadlineMs);
}

// Receives exactly the bytes asked before the deadline, in as many pieces as
// they come: 0; 1 when the peer closed first (*pulGot tells how much came);
// -1 with errno.
static int _iSOCKETrecvAll(int iSocket, uint8_t* puc, size_t ulLength, int64_t llDeadline, size_t* pulGot)
{
    *pulGot = 0;
    while (*pulGot < ulLength) {
        if (_iSOCKETwaitData(iSocket, llDeadline) != 0)
            return -1;
        ssize_t lGot = _lSOCKETrecv(iSocket, puc + *pulGot, ulLength - *pulGot);
        if (lGot < 0)
            return -1;
        if (lGot == 0)
            return 1;
        *pulGot += static_cast<size_t>(lGot);
    }
    return 0;
}

// A text from the peer as an error text: printable bytes only.
static void _vSOCKETsetPeerText(char** ppzcError, const std::string& strLead, const char* pcText, size_t ulLen)
{
    std::string str = strLead;
    for (size_t ul = 0; ul < ulLen && ul < SOCKET_ERROR_TEXT_MAX; ul++) {
        unsigned char uc = static_cast<unsigned char>(pcText[ul]);
        if (uc == '\n' && ul + 1 == ulLen)
            break;
        str += uc < 0x20 || uc == 0x7F ? '?' : static_cast<char>(uc);
    }
    _vSOCKETsetError(ppzcError, str.c_str());
}

int _iSOCKETreadWithin(int iSocket, ptCmdDesc* pdesc, char** ppzcError, int iSeconds)
{
    return _iSOCKETreadReply(iSocket, pdesc, ppzcError, iSeconds, nullptr);
}

int _iSOCKETwaitFrame(int iSocket, int iSeconds, int64_t* pllDeadline)
{
    *pllDeadline = -1;
    if (iSeconds <= 0)
        return 0;
    if (_iSOCKETwaitReadable(iSocket, _llSOCKETdeadline(iSeconds)) != 0)
        return -1;
    *pllDeadline = _llSOCKETdeadline(iSeconds);
    return 0;
}

int _iSOCKETreadReply(int iSocket, ptCmdDesc* pdesc, char** ppzcError, int iSeconds, bool* pboHungUp)
{
    // The wait for a frame and the frame itself each take the seconds at
    // most: however slowly its bytes trickle in, a frame of any length is
    // whole within them or refused.
    int64_t llDeadline = -1;
    uint8_t aucHeader[SOCKET_HEADER_SIZE] = {};
    size_t ulGot = 0;
    int iGot = _iSOCKETwaitFrame(iSocket, iSeconds, &llDeadline);
    if (iGot == 0)
        iGot = _iSOCKETrecvAll(iSocket, aucHeader, SOCKET_HEADER_SIZE, llDeadline, &ulGot);
    if (iGot < 0) {
        int iErrno = errno;
        _vSOCKETsetErrno(ppzcError, iErrno);
        return _iSOCKETfailNetwork(iSocket, iErrno);
    }
    // A peer that closed has nothing more to send: no header, or one cut
    // short, ends the read at once.
    if (iGot > 0) {
        // A client that can say what it asked leaves the message to its caller.
        if (pboHungUp != nullptr)
            *pboHungUp = true;
        else
            omsgsFMTEDO(vrku391e, 2);
        _vSOCKETsetError(ppzcError, "Nothing to read");
        return _iSOCKETfailReason(iSocket, 2);
    }

    obytes header(aucHeader, SOCKET_HEADER_SIZE);
    uint32_t ulTotal = get_be32(header, 0);
    int32_t iVersion = static_cast<int32_t>(get_be32(header, 4));
    int32_t iCode = static_cast<int32_t>(get_be32(header, 8));
    // No message of the protocol is longer than the largest request; a length
    // beyond it is refused before anything is allocated for it.
    if (ulTotal < SOCKET_HEADER_SIZE || ulTotal > kTCPIP_MSG_BIG)
        return _iSOCKETfailReason(iSocket, 3);
    // A peer of another version speaks frames this side cannot check.
    if (iVersion != SOCKET_VERSION) {
        pdesc->iVersion = iVersion;
        pdesc->iCode = SOCKET_REQ_END;
        pdesc->iLength = 0;
        char acText[SOCKET_MSG_SMALL];
        std::snprintf(acText, sizeof acText, "the peer speaks protocol version %d, this host version %d",
                      static_cast<int>(iVersion), static_cast<int>(SOCKET_VERSION));
        _vSOCKETsetError(ppzcError, acText);
        omsgsToString(acText, sizeof acText, 1208, "%s", vrku387e);
        // The connection fails already; an error reply that cannot be sent has lost its peer.
        (void)_iSOCKETsendErrorWithVersion(iSocket, iVersion, acText);
        return 16;
    }
    pdesc->iVersion = iVersion;
    pdesc->iCode = iCode;
    pdesc->iLength = 0;

    size_t ulPayload = ulTotal - SOCKET_HEADER_SIZE;
    char* pcBuffer = nullptr;
    if (ulPayload > 0) {
        pcBuffer = static_cast<char*>(std::calloc(ulTotal, 1));
        if (pcBuffer == nullptr)
            return _iSOCKETfailReason(iSocket, 5);
        iGot = _iSOCKETrecvAll(iSocket, reinterpret_cast<uint8_t*>(pcBuffer), ulPayload, llDeadline, &ulGot);
        if (iGot != 0) {
            int iErrno = errno;
            std::free(pcBuffer);
            if (iGot > 0) {
                _vSOCKETsetError(ppzcError, "Nothing to read");
                return _iSOCKETfailReason(iSocket, 4);
            }
            _vSOCKETsetErrno(ppzcError, iErrno);
            return _iSOCKETfailNetwork(iSocket, iErrno);
        }
    }
    if (_boSOCKETisTagged(iSocket)) {
        uint8_t aucTag[SOCKET_TAG_SIZE];
        iGot = _iSOCKETrecvAll(iSocket, aucTag, sizeof aucTag, llDeadline, &ulGot);
        std::span<const uint8_t> payload(reinterpret_cast<const uint8_t*>(pcBuffer), ulPayload);
        if (iGot != 0 || !_boSOCKETtagIn(iSocket, std::span<const uint8_t>(aucHeader), payload, aucTag)) {
            // A refusal that comes without a tag is shown, never acted on: a
            // daemon of an older version refuses this one so.
            if (iGot > 0 && ulGot == 0 && iCode == SOCKET_REPLY_ERROR)
                _vSOCKETsetPeerText(ppzcError, "the peer refused the connection without proving the key: ",
                                    pcBuffer != nullptr ? pcBuffer : "", ulPayload);
            else
                _vSOCKETsetError(ppzcError, iGot < 0 ? toolsGetError(-1)
                                                     : "a message failed its authentication: the connection is "
                                                       "not the peer's own");
            std::free(pcBuffer);
            pdesc->iCode = SOCKET_REQ_END;
            if (iGot <= 0)
                _iSOCKETfailReason(iSocket, 6);
            return 16;
        }
    }
    if (ulPayload == 0)
        return 0;
    pdesc->iLength = static_cast<int32_t>(ulPayload);
    pdesc->pcPayload = pcBuffer;
    return 0;
}

int _iSOCKETcheckRawTag(int iSocket, const void* pvBytes, size_t ulLength, int64_t llDeadlineMs, char** ppzcError)
{
    if (!_boSOCKETisTagged(iSocket))
        return 0;
    uint8_t aucTag[SOCKET_TAG_SIZE];
    size_t ulGot = 0;
    int iGot = _iSOCKETrecvAll(iSocket, aucTag, sizeof aucTag, llDeadlineMs, &ulGot);
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(pvBytes), ulLength);
    if (iGot == 0 && _boSOCKETtagIn(iSocket, bytes, std::span<const uint8_t>(), aucTag))
        return 0;
    _vSOCKETsetError(ppzcError, iGot < 0   ? toolsGetError(-1)
                                : iGot > 0 ? "connection ended before the whole block came"
                                           : "a block failed its authentication: the connection is not the peer's own");
    return -1;
}

// ---------------------------------------------------------------------------
// Look-ups.

std::mutex& _mutexSOCKETlookup()
{
    static std::mutex mutex;
    return mutex;
}

ptSOCKEThost* ptSOCKETgetHostDescriptor(const char* pzcSOCKEThostName, char** ppzcSOCKETerrorMessage)
{
    char acName[SOCKET_HOST_NAME_SIZE] = {};
    if (pzcSOCKEThostName != nullptr) {
        if (std::strlen(pzcSOCKEThostName) >= sizeof acName) {
            _vSOCKETsetError(ppzcSOCKETerrorMessage, toolsGetError(ENAMETOOLONG));
            return nullptr;
        }
        std::strcpy(acName, pzcSOCKEThostName);
    } else if (toolsGetHostName(acName, sizeof acName) != 0) {
        _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
        return nullptr;
    }
    for (int iTry = 0; iTry < SOCKET_LOOKUP_TRIES; iTry++) {
        ptSOCKEThost* phost = gethostbyname(acName);
        if (phost != nullptr && phost->h_addrtype == AF_INET) {
            endhostent();
            return phost;
        }
        sleep(1);
        endhostent();
    }
    char acText[401];
    std::snprintf(acText, sizeof acText, "host timeout( %s, %d sec.)", acName, SOCKET_LOOKUP_TRIES);
    _vSOCKETsetError(ppzcSOCKETerrorMessage, acText);
    return nullptr;
}

// The port that the configuration key netport gives the programs' own service,
// for hosts whose services database has no entry for it. Sets *pboFound when
// the key is present; none with an error text when its value is no port.
static ptSOCKETport* _ptSOCKETconfiguredPort(const char* pzcService, const char* pzcProtocol, bool* pboFound,
                                             char** ppzcError)
{
    *pboFound = false;
    if (std::strcmp(pzcService, SOCKET_SERVICE) != 0)
        return nullptr;
    ochar* pochar = configGetParam(nullptr, "netport");
    if (pochar == nullptr)
        return nullptr;
    *pboFound = true;
    const char* pc = ocharGetBuffer(pochar);
    const char* pcEnd = pc + pochar->iSizeUsed;
    int iPort = 0;
    auto result = std::from_chars(pc, pcEnd, iPort);
    if (result.ec != std::errc() || result.ptr != pcEnd || iPort < 1 || iPort > 65535) {
        _vSOCKETsetError(ppzcError, ("netport=" + std::string(pc, pcEnd) + " (a port from 1 to 65535 wanted)").c_str());
        return nullptr;
    }
    // One record per thread, as the name service's own would be.
    thread_local char acName[32];
    thread_local char acProtocol[8];
    thread_local ptSOCKETport port;
    std::snprintf(acName, sizeof acName, "%s", pzcService);
    std::snprintf(acProtocol, sizeof acProtocol, "%s", pzcProtocol);
    port = {};
    port.s_name = acName;
    port.s_proto = acProtocol;
    port.s_port = static_cast<int>(htons(static_cast<uint16_t>(iPort)));
    return &port;
}

ptSOCKETport* ptSOCKETgetServiceDescriptor(const char* pzcSOCKETserviceName, const char* pzcSOCKETprotocol,
                                           char** ppzcSOCKETerrorMessage)
{
    bool boConfigured = false;
    ptSOCKETport* pportConfigured =
        _ptSOCKETconfiguredPort(pzcSOCKETserviceName, pzcSOCKETprotocol, &boConfigured, ppzcSOCKETerrorMessage);
    if (boConfigured)
        return pportConfigured;
    for (int iTry = 0; iTry < SOCKET_LOOKUP_TRIES; iTry++) {
        ptSOCKETport* pport = getservbyname(pzcSOCKETserviceName, pzcSOCKETprotocol);
        if (pport != nullptr) {
            endservent();
            return pport;
        }
        sleep(1);
        endservent();
    }
    std::string strText = "services timeout ( ";
    strText += pzcSOCKETserviceName;
    strText += ", " + std::to_string(SOCKET_LOOKUP_TRIES) + " sec.): no " + std::string(pzcSOCKETprotocol) +
               " service of that name in /etc/services";
    if (std::strcmp(pzcSOCKETserviceName, SOCKET_SERVICE) == 0)
        strText += " and no netport key in db2zal.cfg";
    _vSOCKETsetError(ppzcSOCKETerrorMessage, strText.c_str());
    return nullptr;
}

static int _iSOCKETtype(const ptSOCKETport* pport)
{
    return (pport->s_proto != nullptr && std::strcmp(pport->s_proto, "udp") == 0) ? SOCK_DGRAM : SOCK_STREAM;
}

// ---------------------------------------------------------------------------
// Connections.

int iSOCKETconnect(const ptSOCKETport* pport, const ptSOCKEThost* phost, char** ppzcSOCKETerrorMessage)
{
    int iLastErrno = 0;
    for (char** ppcAddress = phost->h_addr_list; ppcAddress != nullptr && *ppcAddress != nullptr; ppcAddress++) {
        int iSocket = socket(AF_INET, _iSOCKETtype(pport), 0);
        if (iSocket < 0) {
            _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
            return -1;
        }
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = static_cast<in_port_t>(pport->s_port);
        std::memcpy(&addr.sin_addr, *ppcAddress, std::min<size_t>(sizeof addr.sin_addr, phost->h_length));
        if (connect(iSocket, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0) {
            _vSOCKETkeepAlive(iSocket, _iSOCKETtimeout());
            return iSocket;
        }
        iLastErrno = errno;
        close(iSocket);
    }
    // The port and the system's reason tell a daemon not started (refused)
    // from a host that does not answer.
    char acText[801];
    if (iLastErrno != 0)
        std::snprintf(acText, sizeof acText, "cannot connect socket (%s, %s, port %d: %s)", phost->h_name,
                      pport->s_name, ntohs(static_cast<uint16_t>(pport->s_port)), toolsGetError(iLastErrno));
    else
        std::snprintf(acText, sizeof acText, "cannot connect socket (%s, %s)", phost->h_name, pport->s_name);
    _vSOCKETsetError(ppzcSOCKETerrorMessage, acText);
    return -1;
}

int iSOCKETcreate(const ptSOCKETport* pport, char** ppzcSOCKETerrorMessage)
{
    return iSOCKETcreateAt(pport, htonl(INADDR_ANY), ppzcSOCKETerrorMessage);
}

int iSOCKETcreateAt(const ptSOCKETport* pport, in_addr_t ulAddress, char** ppzcSOCKETerrorMessage)
{
    int iSocket = socket(AF_INET, _iSOCKETtype(pport), 0);
    if (iSocket < 0) {
        _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
        return -1;
    }
    // Connections the daemon closed linger on its port for a while; without
    // this a restarted daemon could not bind until they are gone.
    int iReuse = 1;
    setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &iReuse, sizeof iReuse);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = static_cast<in_port_t>(pport->s_port);
    addr.sin_addr.s_addr = ulAddress;
    if (bind(iSocket, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
        close(iSocket);
        return -1;
    }
    return iSocket;
}

int iSOCKETlisten(int iSocketDesc, int iSocketMaxQueue, char** ppzcSOCKETerrorMessage)
{
    if (listen(iSocketDesc, iSocketMaxQueue) != 0) {
        _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
        return -1;
    }
    return 0;
}

int iSOCKETaccept(int iSocketDesc, struct sockaddr_in* paddrPeer, char** ppzcSOCKETerrorMessage)
{
    for (;;) {
        socklen_t len = sizeof *paddrPeer;
        int iSocket = accept(iSocketDesc, reinterpret_cast<struct sockaddr*>(paddrPeer), &len);
        if (iSocket >= 0)
            return iSocket;
        if (errno != EINTR) {
            _vSOCKETsetErrno(ppzcSOCKETerrorMessage, errno);
            return iSocket;
        }
        errno = 0;
    }
}

void vSOCKETdaemonInit()
{
    if (fork() != 0)
        _exit(0);
    setsid();
    signal(SIGHUP, SIG_IGN);
    if (fork() != 0)
        _exit(0);
    // Files of the daemon, of its children and of the programs they start are
    // private to their owner.
    umask(077);
    // Standard descriptors lead to nothing, so that no later descriptor (the
    // listening socket, an internal pipe) takes their numbers and receives
    // what is written to standard error.
    int iNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int iFd = 0; iFd <= 2; iFd++)
        if (iNull != iFd)
            dup2(iNull, iFd);
    if (iNull > 2)
        close(iNull);
}

int iSOCKETstartServices()
{
    return 0;
}

void vSOCKETcloseServices() {}
