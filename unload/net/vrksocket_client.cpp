// The unload program's side of a remote run: the daemon test, the control
// text in chunks, then the run whose message lines are printed as they arrive.
// Each call works on its own connection.
#include "vrksocket.h"

#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "vrk3tools.h"

#include <sys/wait.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "vrksocket_int.h"

// ---------------------------------------------------------------------------
// Remote run.

// A line of the remote host as this terminal may show it: a control
// character (an escape sequence, a carriage return) becomes '?'.
static std::string _strSOCKETprintable(const char* pcLine, size_t ulLen)
{
    std::string str(pcLine, ulLen);
    for (char& c : str)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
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

int iSOCKETtestDaemon(const char* pzcHostName, char** ppzcErrorMessage)
{
    int iSocket = _iSOCKETopenConnection(pzcHostName, ppzcErrorMessage);
    if (!_boSOCKETisSocket(iSocket))
        return iSocket;
    if (_iSOCKETsetSendBuffer(iSocket, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsetReceiveBuffer(iSocket, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsendMessage(iSocket, SOCKET_REQ_TEST, nullptr, 0) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    _socketReply reply;
    if (reply.read(iSocket, ppzcErrorMessage) != 0)
        return _iSOCKETcloseFail(iSocket, -1);
    if (reply.isError()) {
        _vSOCKETprintErrorReply(reply);
        return _iSOCKETcloseFail(iSocket, SOCKET_RC_DAEMON_ERROR);
    }
    if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    _vSOCKETclose(iSocket);
    return 0;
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
    _socketReply reply;
    // The first chunk always goes, so an empty text is two empty chunks.
    do {
        uint32_t ulChunk = static_cast<uint32_t>(std::min<size_t>(ulLeft, SOCKET_CHUNK_MAX));
        if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_CHUNK, pc, ulChunk) != 0)
            return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
        if (reply.read(iSocket, ppzcErrorMessage) != 0)
            return _iSOCKETcloseFail(iSocket, -1);
        pc += ulChunk;
        ulLeft -= ulChunk;
    } while (ulLeft > 0);
    if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_CHUNK, nullptr, 0) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    if (reply.read(iSocket, ppzcErrorMessage) != 0)
        return _iSOCKETcloseFail(iSocket, -1);
    if (reply.isError()) {
        _vSOCKETprintErrorReply(reply);
        return _iSOCKETcloseFail(iSocket, -1);
    }
    return iSocket;
}

// Prints one relayed line, with the label after its identifier when given.
static void _vSOCKETprintLine(const char* pzcHostLabel, const char* pcRaw, size_t ulLen)
{
    std::string strClean = _strSOCKETprintable(pcRaw, ulLen);
    const char* pcLine = strClean.data();
    std::string strLine;
    if (pzcHostLabel == nullptr) {
        strLine.assign(pcLine, ulLen);
    } else if (ulLen <= 8) {
        strLine.assign(pcLine, ulLen);
        strLine += " [";
        strLine += pzcHostLabel;
        strLine += "]";
    } else {
        strLine.assign(pcLine, 8);
        strLine += " [";
        strLine += pzcHostLabel;
        strLine += "]";
        strLine.append(pcLine + 8, ulLen - 8);
    }
    strLine += '\n';
    omsgsPrint(strLine.c_str(), static_cast<uint32_t>(strLine.size()));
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

    int iResult = 0;
    _socketReply reply;
    if (reply.read(iSocketDesc, ppzcErrorMessage) != 0) {
        iResult = -1;
    } else if (reply.desc.iCode == SOCKET_REPLY_LINE) {
        uint32_t ulStatus = 0;
        // A status reply without its status is no proof of success.
        if (!reply.field(0, &ulStatus))
            iResult = SOCKET_RC_RUN_FAILED;
        else if (ulStatus != 0)
            // The program's wait status: an exit status of 4 or less is a run
            // that ended with warnings.
            iResult = WIFEXITED(ulStatus) && WEXITSTATUS(ulStatus) <= 4 ? SOCKET_RC_RUN_WARNED : SOCKET_RC_RUN_FAILED;
        while (reply.read(iSocketDesc, ppzcErrorMessage) == 0) {
            if (reply.desc.iCode == SOCKET_REPLY_LINE) {
                _vSOCKETprintLine(pzcHostLabel, reply.desc.pcPayload != nullptr ? reply.desc.pcPayload : "",
                                  static_cast<size_t>(reply.desc.iLength));
                continue;
            }
            // The daemon's reason is shown, not only that the run failed.
            if (reply.isError()) {
                _vSOCKETprintErrorReply(reply);
                iResult = SOCKET_RC_RUN_FAILED;
            }
            break;
        }
    } else if (reply.isError()) {
        _vSOCKETprintErrorReply(reply);
        iResult = SOCKET_RC_RUN_FAILED;
    }
    if (_iSOCKETsendMessage(iSocketDesc, SOCKET_REQ_END, nullptr, 0) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    _vSOCKETclose(iSocketDesc);
    return iResult;
}
