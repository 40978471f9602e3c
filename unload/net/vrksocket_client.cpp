// The unload program's side of a remote run: the daemon test, the control
// text in chunks, then the run whose message lines are printed as they arrive.
// Each call works on its own connection.
#include "vrksocket.h"

#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "orc.h"
#include "vrk3tools.h"

#include <sys/wait.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vrksocket_int.h"

// ---------------------------------------------------------------------------
// Remote run.

// A line of the remote host as this terminal may show it: a control
// character (an escape sequence, a carriage return, a C1 control in UTF-8)
// and a character that turns the direction of the text (which would make a
// line read otherwise than it is) become '?'.
static std::string _strSOCKETprintable(const char* pcLine, size_t ulLen)
{
    std::string str;
    str.reserve(ulLen);
    const auto* puc = reinterpret_cast<const unsigned char*>(pcLine);
    for (size_t ul = 0; ul < ulLen; ul++) {
        unsigned char uc = puc[ul];
        if (uc < 0x20 || uc == 0x7F) {
            str += '?';
            continue;
        }
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (uc == 0xC2 && ul + 1 < ulLen && puc[ul + 1] >= 0x80 && puc[ul + 1] <= 0x9F) {
            str += '?';
            ul++;
            continue;
        }
        // U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069: E2 80 8E/8F,
        // E2 80 AA to AE, E2 81 A6 to A9.
        if (uc == 0xE2 && ul + 2 < ulLen) {
            unsigned char uc1 = puc[ul + 1], uc2 = puc[ul + 2];
            if ((uc1 == 0x80 && (uc2 == 0x8E || uc2 == 0x8F || (uc2 >= 0xAA && uc2 <= 0xAE))) ||
                (uc1 == 0x81 && uc2 >= 0xA6 && uc2 <= 0xA9)) {
                str += '?';
                ul += 2;
                continue;
            }
        }
        str += static_cast<char>(uc);
    }
    return str;
}

// Prints the text of a daemon's error reply, its own line end kept.
static void _vSOCKETprintErrorReply(const _socketReply& reply)
{
    size_t ulLen = std::min<size_t>(static_cast<size_t>(reply.desc.iLength), SOCKET_MSG_SMALL - 1);
    const char* pc = reply.desc.pcPayload != nullptr ? reply.desc.pcPayload : "";
    bool boNewline = ulLen > 0 && pc[ulLen - 1] == '\n';
    std::string strText = _strSOCKETprintable(pc, boNewline ? ulLen - 1 : ulLen) + "\n";
    omsgsPrint(strText.c_str(), static_cast<uint32_t>(strText.size()));
}

// A test that failed after the connection was made: its callers name the
// host only, so the reason, with the host, is told here. -1.
[[nodiscard]] static int _iSOCKETtestFailed(int iSocket, const char* pzcHostName, char** ppzcErrorMessage)
{
    std::string strText = std::string("host ") + pzcHostName + ": " +
                          (*ppzcErrorMessage != nullptr ? *ppzcErrorMessage : "the test of its daemon failed");
    _vSOCKETsetError(ppzcErrorMessage, strText.c_str());
    omsgsFMTEDO(vrku395e, strText.c_str());
    return _iSOCKETcloseFail(iSocket, -1);
}

int iSOCKETtestDaemon(const char* pzcHostName, char** ppzcErrorMessage)
{
    int iSocket = _iSOCKETopenConnection(pzcHostName, ppzcErrorMessage);
    if (!_boSOCKETisSocket(iSocket))
        return iSocket;
    if (_iSOCKETsetSendBuffer(iSocket, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsetReceiveBuffer(iSocket, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsendMessage(iSocket, SOCKET_REQ_TEST, nullptr, 0) != 0) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(-1));
        return _iSOCKETtestFailed(iSocket, pzcHostName, ppzcErrorMessage);
    }
    // A daemon that went silent fails the test after the idle time.
    _socketReply reply;
    if (reply.read(iSocket, ppzcErrorMessage, _iSOCKETtimeout()) != 0)
        return _iSOCKETtestFailed(iSocket, pzcHostName, ppzcErrorMessage);
    if (reply.isError()) {
        _vSOCKETprintErrorReply(reply);
        return _iSOCKETcloseFail(iSocket, SOCKET_RC_DAEMON_ERROR);
    }
    if (_iSOCKETcheckDone(reply, ppzcErrorMessage, SOCKET_REQ_TEST, 0) != 0)
        return _iSOCKETtestFailed(iSocket, pzcHostName, ppzcErrorMessage);
    if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0) != 0) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(-1));
        return _iSOCKETtestFailed(iSocket, pzcHostName, ppzcErrorMessage);
    }
    _vSOCKETclose(iSocket);
    return 0;
}

void vSOCKETtellTestFailure(int iCode, const char* pzcHostName, const char* pzcError)
{
    if (iCode == SOCKET_RC_NO_CONNECTION)
        omsgsFMTEDO(vrku358w, pzcHostName);
    else if (iCode == SOCKET_RC_UNKNOWN_HOST)
        omsgsFMTEDO(vrku438e, static_cast<int>(std::strlen(pzcHostName)), pzcHostName);
    else if (iCode == SOCKET_RC_UNKNOWN_SERVICE)
        omsgsFMTEDO(vrku396e, pzcHostName);
    else
        return;
    // The port refused, or the service and the key that would give it.
    if (pzcError != nullptr && *pzcError != '\0')
        omsgsFMTEDO(vrku395e, pzcError);
}

uint32_t ulSOCKETfailRemoteRun(int iCode, const char* pzcHostName, const char* pzcError)
{
    if (iCode == 0)
        return 0;
    vSOCKETtellTestFailure(iCode, pzcHostName, pzcError);
    uint32_t ulCode = static_cast<uint32_t>(iCode);
    if (iCode == -1 || orcLevel(ulCode) < 8)
        ulCode = static_cast<uint32_t>(SOCKET_RC_DAEMON_ERROR);
    return orcFail(ulCode, vrku458e, pzcHostName);
}

uint32_t ulSOCKETfailSend(uint32_t ulCode, const char* pzcHostName, const char* pzcError)
{
    if (pzcError != nullptr && *pzcError != '\0')
        omsgsFMTEDO(vrku395e, pzcError);
    return orcFail(ulCode, vrku458e, pzcHostName);
}

int iSOCKETsaveFile(const char* pzcHostName, const char* pzcControlLines, char** ppzcErrorMessage)
{
    int iSocket = _iSOCKETopenConnection(pzcHostName, ppzcErrorMessage);
    if (!_boSOCKETisSocket(iSocket))
        return -1;
    if (_iSOCKETsetSendBuffer(iSocket, static_cast<int>(kTCPIP_MSG_BIG)) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    size_t ulLeft = std::strlen(pzcControlLines);
    const char* pc = pzcControlLines;
    // The first chunk always goes, so an empty text is two empty chunks. Each
    // chunk's answer is its done: a chunk the daemon refused or did not take
    // would leave the run a text other than the one checked here.
    for (bool boFirst = true;; boFirst = false) {
        uint32_t ulChunk = static_cast<uint32_t>(std::min<size_t>(ulLeft, SOCKET_CHUNK_MAX));
        bool boEnd = ulChunk == 0 && !boFirst;
        if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_CHUNK, pc, ulChunk) != 0)
            return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
        _socketReply reply;
        if (reply.read(iSocket, ppzcErrorMessage, _iSOCKETtimeout()) != 0)
            return _iSOCKETcloseFail(iSocket, -1);
        if (reply.isError()) {
            _vSOCKETprintErrorReply(reply);
            return _iSOCKETcloseFail(iSocket, -1);
        }
        if (_iSOCKETcheckDone(reply, ppzcErrorMessage, SOCKET_REQ_CHUNK, 0) != 0)
            return _iSOCKETcloseFail(iSocket, -1);
        if (boEnd)
            return iSocket;
        pc += ulChunk;
        ulLeft -= ulChunk;
    }
}

// Prints one relayed line, with the label after its identifier when given.
static void _vSOCKETprintLine(const char* pzcHostLabel, const char* pcRaw, size_t ulLen)
{
    std::string strClean = _strSOCKETprintable(pcRaw, ulLen);
    std::string strLine;
    if (pzcHostLabel == nullptr) {
        strLine = strClean;
    } else if (strClean.size() <= 8) {
        strLine = strClean + " [" + pzcHostLabel + "]";
    } else {
        strLine = strClean.substr(0, 8) + " [" + pzcHostLabel + "]" + strClean.substr(8);
    }
    strLine += '\n';
    omsgsPrint(strLine.c_str(), static_cast<uint32_t>(strLine.size()));
}

static bool _boSOCKETsameHost(std::string_view sv1, std::string_view sv2)
{
    sv1 = sv1.substr(0, sv1.find('.'));
    sv2 = sv2.substr(0, sv2.find('.'));
    return !sv1.empty() && sv1.size() == sv2.size() && strncasecmp(sv1.data(), sv2.data(), sv1.size()) == 0;
}

// This host's own name when the connection's daemon is reached at a loopback
// address, where only this host's daemon listens; empty otherwise.
static std::string _strSOCKETloopbackHost(int iSocket)
{
    struct sockaddr_in addr = {};
    socklen_t len = sizeof addr;
    char acHost[SOCKET_HOST_NAME_SIZE] = {};
    if (getpeername(iSocket, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET ||
        (ntohl(addr.sin_addr.s_addr) >> 24) != 127 || toolsGetHostName(acHost, sizeof acHost) != 0)
        return "";
    return acHost;
}

// A file reported unloaded names the host that wrote it: true for any other
// line, or one of the host asked (or of this host, for a daemon of this host
// asked by another name such as "localhost").
static bool _boSOCKETfromHost(const char* pcLine, size_t ulLen, const std::string& strHost,
                              const std::string& strThisHost)
{
    std::string_view svLine(pcLine, ulLen);
    if (svLine.substr(0, 8) != "VRKU410I")
        return true;
    size_t ulOn = svLine.find(" ROWS ON ");
    size_t ulEnd = ulOn == std::string_view::npos ? ulOn : svLine.find(" HOST FOR ", ulOn);
    if (ulEnd == std::string_view::npos)
        return false;
    size_t ulFrom = ulOn + std::strlen(" ROWS ON ");
    std::string_view svWriter = svLine.substr(ulFrom, ulEnd - ulFrom);
    return _boSOCKETsameHost(svWriter, strHost) || _boSOCKETsameHost(svWriter, strThisHost);
}

// Ends a run whose conversation broke before its last reply: the part has
// lost what the host did not tell.
static int _iSOCKETrunBroken(const std::string& strHost, const char* pzcWhat, char** ppzcErrorMessage)
{
    std::string strText = "host " + strHost + ": " + pzcWhat;
    _vSOCKETsetError(ppzcErrorMessage, strText.c_str());
    return -1;
}

int iSOCKETexecCmdLocal(const char* pzcHostLabel, int iSocketDesc, const char* pzcCommandLine, char** ppzcErrorMessage)
{
    if (_iSOCKETsetSendBuffer(iSocketDesc, static_cast<int>(kTCPIP_MSG_BIG)) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, SOCKET_RC_NO_CONNECTION);
    // A password crosses the network only sealed under the key of this
    // connection, which the peer check gave it.
    ptSOCKETsession session;
    std::string strCommand;
    if (!_boSOCKETsessionOf(iSocketDesc, &session)) {
        _vSOCKETsetError(ppzcErrorMessage, "the connection's peer was not checked");
        return _iSOCKETcloseFail(iSocketDesc, -1);
    }
    // The host whose files the run's lines may report: the label, else the
    // name the connection's check was bound to.
    std::string strHost = pzcHostLabel != nullptr ? pzcHostLabel : _strSOCKETboundName(iSocketDesc);
    std::string strThisHost = _strSOCKETloopbackHost(iSocketDesc);
    int iSealed = _iSOCKETsealOptions(pzcCommandLine, &session, &strCommand);
    vSOCKETforgetSession(&session);
    if (iSealed != 0) {
        _vSOCKETsetError(ppzcErrorMessage, "the password cannot be sealed");
        return _iSOCKETcloseFail(iSocketDesc, -1);
    }
    // The run request holds at most 500 bytes of command line with its NUL;
    // a longer one is refused whole, never cut.
    size_t ulCommand = strCommand.size() + 1;
    int iSent = 0;
    if (ulCommand > SOCKET_MSG_SMALL - SOCKET_HEADER_SIZE) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(E2BIG));
        iSent = 1;
    } else if (_iSOCKETsendMessage(iSocketDesc, SOCKET_REQ_RUN_STATUS, strCommand.c_str(),
                                   static_cast<uint32_t>(ulCommand)) != 0) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(-1));
        iSent = -1;
    }
    explicit_bzero(strCommand.data(), strCommand.size());
    if (iSent != 0)
        return _iSOCKETcloseFail(iSocketDesc, -1);

    // Every reply comes within the idle time: a run that goes on sends a sign
    // of life at least every third of it, so a silence that long is a host or
    // a network gone.
    int iTimeout = _iSOCKETtimeout();
    int iResult = 0;
    bool boStatus = false; // the status reply came
    bool boForeign = false;
    _socketReply reply;
    for (;;) {
        if (reply.read(iSocketDesc, ppzcErrorMessage, iTimeout) != 0) {
            std::string strWhy =
                std::string(boStatus ? "the run's lines stopped before their end" : "the run's status never came") +
                " (" + (*ppzcErrorMessage != nullptr ? *ppzcErrorMessage : "") + ")";
            if (*ppzcErrorMessage != nullptr && std::strcmp(*ppzcErrorMessage, toolsGetError(ETIMEDOUT)) == 0)
                strWhy = std::string(boStatus ? "the run's lines" : "the run's status") + " stopped: no word for " +
                         std::to_string(iTimeout) + " seconds (nettimeout)";
            iResult = _iSOCKETrunBroken(strHost, strWhy.c_str(), ppzcErrorMessage);
            break;
        }
        if (reply.desc.iCode == SOCKET_REPLY_ALIVE)
            continue;
        if (reply.isError()) {
            // The daemon's reason is shown, not only that the run failed.
            _vSOCKETprintErrorReply(reply);
            iResult = iResult == -1 ? -1 : SOCKET_RC_RUN_FAILED;
            break;
        }
        if (!boStatus && reply.desc.iCode == SOCKET_REPLY_LINE) {
            boStatus = true;
            uint32_t ulStatus = 0;
            // A status reply of another size than its status is no proof of
            // success: it is not the answer of this request.
            if (reply.desc.iLength != 4 || !reply.field(0, &ulStatus))
                iResult = _iSOCKETrunBroken(
                    strHost,
                    ("the run's status came in " + std::to_string(reply.desc.iLength) + " bytes, not 4").c_str(),
                    ppzcErrorMessage);
            else if (ulStatus != 0)
                // The program's wait status: an exit status of 4 or less is a
                // run that ended with warnings.
                iResult =
                    WIFEXITED(ulStatus) && WEXITSTATUS(ulStatus) <= 4 ? SOCKET_RC_RUN_WARNED : SOCKET_RC_RUN_FAILED;
            continue;
        }
        if (boStatus && reply.desc.iCode == SOCKET_REPLY_LINE) {
            const char* pcLine = reply.desc.pcPayload != nullptr ? reply.desc.pcPayload : "";
            size_t ulLen = static_cast<size_t>(reply.desc.iLength);
            // A file reported from another host than the one asked is
            // another host's partition: this part's rows are not in it.
            if (!_boSOCKETfromHost(pcLine, ulLen, strHost, strThisHost)) {
                // The first such report is the one told.
                if (!boForeign)
                    iResult = _iSOCKETrunBroken(strHost,
                                                ("a file reported unloaded by another host than the one asked: " +
                                                 _strSOCKETprintable(pcLine, ulLen))
                                                    .c_str(),
                                                ppzcErrorMessage);
                boForeign = true;
                continue;
            }
            _vSOCKETprintLine(pzcHostLabel, pcLine, ulLen);
            continue;
        }
        // The done reply, bare, ends a run whose status came; any other
        // frame, or a done without a status, is no run's end.
        if (!boStatus || reply.desc.iCode != SOCKET_REPLY_DONE || reply.desc.iLength != 0)
            iResult = _iSOCKETrunBroken(strHost,
                                        ("the run's replies ended with an unexpected frame " +
                                         std::to_string(reply.desc.iCode) + " of " +
                                         std::to_string(reply.desc.iLength) + " bytes")
                                            .c_str(),
                                        ppzcErrorMessage);
        break;
    }
    if (_iSOCKETsendMessage(iSocketDesc, SOCKET_REQ_END, nullptr, 0) != 0 && iResult != -1)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    _vSOCKETclose(iSocketDesc);
    return iResult;
}
