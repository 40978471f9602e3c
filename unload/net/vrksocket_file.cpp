// The unload program's side of remote file reads: existence, open, blocks,
// record search, position, close. Blocks and records come raw, straight into
// the caller's buffer.
#include "vrksocket.h"

#include "ochar.h"
#include "vrksocket_int.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>

// A request of fixed 32-bit fields and a NUL-terminated name, at most 512
// bytes. 0 sent; 1 too long (nothing sent); -1 send failed.
[[nodiscard]] static int _iSOCKETsendNamed(int iSocket, int32_t iCode, std::initializer_list<uint32_t> fields,
                                           const char* pzcName)
{
    uint8_t aucPayload[SOCKET_MSG_SMALL];
    size_t ulName = std::strlen(pzcName) + 1;
    size_t ulLength = fields.size() * 4 + ulName;
    if (ulLength > SOCKET_MSG_SMALL - SOCKET_HEADER_SIZE)
        return 1;
    size_t ulOffset = 0;
    for (uint32_t ulField : fields) {
        put_be32(std::span<uint8_t>(aucPayload), ulOffset, ulField);
        ulOffset += 4;
    }
    std::memcpy(aucPayload + ulOffset, pzcName, ulName);
    return _iSOCKETsendMessage(iSocket, iCode, aucPayload, static_cast<uint32_t>(ulLength)) == 0 ? 0 : -1;
}

// A request with 32-bit fields only; 0 or -1.
[[nodiscard]] static int _iSOCKETsendFields(int iSocket, int32_t iCode, std::initializer_list<uint32_t> fields)
{
    uint8_t aucPayload[16];
    size_t ulOffset = 0;
    for (uint32_t ulField : fields) {
        put_be32(std::span<uint8_t>(aucPayload), ulOffset, ulField);
        ulOffset += 4;
    }
    return _iSOCKETsendMessage(iSocket, iCode, aucPayload, static_cast<uint32_t>(ulOffset));
}

// Reads the answer to the request asked: the done with the 32-bit fields
// given. An error reply counts as a failure with its text, and so does an
// answer of another kind or size. 0 or 16. With pboHungUp, a peer that hung
// up sets it instead of being reported.
[[nodiscard]] static int _iSOCKETreadAnswer(int iSocket, _socketReply* preply, char** ppzcError, int32_t iAsked,
                                            size_t ulFields, bool* pboHungUp = nullptr)
{
    if (preply->read(iSocket, ppzcError, _iSOCKETtimeout(), pboHungUp) != 0)
        return 16;
    if (preply->isError()) {
        // The daemon's text is a message line: the callers' messages quote it
        // within their own line, without its end.
        std::string strText = preply->desc.pcPayload != nullptr ? preply->desc.pcPayload : "";
        while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r'))
            strText.pop_back();
        _vSOCKETsetError(ppzcError, strText.c_str());
        return 16;
    }
    return _iSOCKETcheckDone(*preply, ppzcError, iAsked, ulFields);
}

// Receives exactly the bytes asked into the buffer: the count, or -1 with the
// connection closed.
[[nodiscard]] static int _iSOCKETreceiveRaw(int iSocket, char* pcBuffer, int32_t lLength, char** ppzcError)
{
    // A host that died without closing the connection sends nothing, not
    // even an end of file. As for a framed reply, the block must begin
    // within the idle time and be whole, with its tag, within it again.
    int64_t llDeadline = -1;
    if (_iSOCKETwaitFrame(iSocket, _iSOCKETtimeout(), &llDeadline) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcError, -1);
    int32_t lGot = 0;
    while (lGot < lLength) {
        if (_iSOCKETwaitReadable(iSocket, llDeadline) != 0)
            return _iSOCKETcloseFailErrno(iSocket, ppzcError, -1);
        ssize_t l = recv(iSocket, pcBuffer + lGot, static_cast<size_t>(lLength - lGot), 0);
        if (l < 0) {
            if (errno == EINTR)
                continue;
            return _iSOCKETcloseFailErrno(iSocket, ppzcError, -1);
        }
        if (l == 0) {
            _vSOCKETsetError(ppzcError, "connection ended before the whole block came");
            return _iSOCKETcloseFail(iSocket, -1);
        }
        lGot += static_cast<int32_t>(l);
    }
    // A block is believed only with the daemon's tag.
    if (_iSOCKETcheckRawTag(iSocket, pcBuffer, static_cast<size_t>(lLength), llDeadline, ppzcError) != 0)
        return _iSOCKETcloseFail(iSocket, -1);
    return lGot;
}

// A status request that failed: a host that hung up is named with the file,
// in the error text its caller prints.
[[nodiscard]] static int _iSOCKETstatusFailed(int iSocket, bool boHungUp, const char* pzcHostName,
                                              const char* pzcFileName, char** ppzcError, int iResult)
{
    if (boHungUp) {
        char acText[SOCKET_MSG_SMALL];
        std::snprintf(acText, sizeof acText, "the connection to host %s was lost while asking the status of file %s",
                      pzcHostName != nullptr ? pzcHostName : "", pzcFileName);
        _vSOCKETsetError(ppzcError, acText);
    }
    return _iSOCKETcloseFail(iSocket, iResult);
}

int iSOCKETexistFile(const char* pzcHostName, const char* pzcInstance, const char* pzcFileName, int iPageSize,
                     int* piTotalPages, char** ppzcErrorMessage)
{
    *piTotalPages = -1;
    int iSocket = _iSOCKETopenConnection(pzcHostName, ppzcErrorMessage);
    if (!_boSOCKETisSocket(iSocket))
        return -2;
    if (_iSOCKETsetSendBuffer(iSocket, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsetReceiveBuffer(iSocket, SOCKET_MSG_SMALL) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -2);
    int iSent = _iSOCKETsendNamed(iSocket, SOCKET_REQ_SWITCH_USER, {}, pzcInstance);
    if (iSent != 0)
        return iSent > 0 ? _iSOCKETcloseFail(iSocket, -2) : _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -2);
    _socketReply reply;
    bool boHungUp = false;
    if (_iSOCKETreadAnswer(iSocket, &reply, ppzcErrorMessage, SOCKET_REQ_SWITCH_USER, 0, &boHungUp) != 0)
        return _iSOCKETstatusFailed(iSocket, boHungUp, pzcHostName, pzcFileName, ppzcErrorMessage, -1);
    iSent = _iSOCKETsendNamed(iSocket, SOCKET_REQ_FILE_STATUS, {static_cast<uint32_t>(iPageSize)}, pzcFileName);
    if (iSent != 0)
        return iSent > 0 ? _iSOCKETcloseFail(iSocket, -2) : _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -2);
    if (_iSOCKETreadAnswer(iSocket, &reply, ppzcErrorMessage, SOCKET_REQ_FILE_STATUS, 2, &boHungUp) != 0)
        return _iSOCKETstatusFailed(iSocket, boHungUp, pzcHostName, pzcFileName, ppzcErrorMessage, -2);
    uint32_t ulStatus = 0;
    uint32_t ulPages = 0;
    (void)reply.field(0, &ulStatus); // both there: the answer's size was checked
    (void)reply.field(1, &ulPages);
    int iResult = static_cast<int32_t>(ulStatus);
    // Only the three statuses the request has, and for a readable file a
    // size: any other answer would pass for a file's state.
    if (iResult < -2 || iResult > 0 || (iResult == 0 && static_cast<int32_t>(ulPages) < 0)) {
        (void)_iSOCKETnotAsked(ppzcErrorMessage, SOCKET_REQ_FILE_STATUS,
                               "gives status " + std::to_string(iResult) + " and " +
                                   std::to_string(static_cast<int32_t>(ulPages)) + " blocks");
        return _iSOCKETcloseFail(iSocket, -2);
    }
    *piTotalPages = static_cast<int32_t>(ulPages);
    if (_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    _vSOCKETclose(iSocket);
    return iResult;
}

int iSOCKETopenFile(const char* pzcHostName, const char* pzcInstanceName, const char* pzcRemoteFile,
                    int64_t* pllFileSize, char** ppzcErrorMessage)
{
    *pllFileSize = -1;
    int iSocket = _iSOCKETopenConnection(pzcHostName, ppzcErrorMessage);
    if (!_boSOCKETisSocket(iSocket))
        return -1;
    if (_iSOCKETsetSendBuffer(iSocket, SOCKET_MSG_SMALL) != 0)
        return _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
    _socketReply reply;
    for (int32_t iCode : {SOCKET_REQ_SWITCH_USER, SOCKET_REQ_OPEN}) {
        int iSent = _iSOCKETsendNamed(iSocket, iCode, {}, iCode == SOCKET_REQ_OPEN ? pzcRemoteFile : pzcInstanceName);
        if (iSent != 0)
            return iSent > 0 ? _iSOCKETcloseFail(iSocket, -1) : _iSOCKETcloseFailErrno(iSocket, ppzcErrorMessage, -1);
        if (_iSOCKETreadAnswer(iSocket, &reply, ppzcErrorMessage, iCode, iCode == SOCKET_REQ_OPEN ? 2 : 0) != 0)
            return _iSOCKETcloseFail(iSocket, -1);
    }
    // The size is what the readers take as the file's end: an open without
    // one, or with one below zero, has not opened the file that was asked.
    uint32_t ulHigh = 0;
    uint32_t ulLow = 0;
    (void)reply.field(0, &ulHigh); // both there: the answer's size was checked
    (void)reply.field(1, &ulLow);
    int64_t llSize = static_cast<int64_t>((static_cast<uint64_t>(ulHigh) << 32) | ulLow);
    if (llSize < 0) {
        (void)_iSOCKETnotAsked(ppzcErrorMessage, SOCKET_REQ_OPEN, "gives the size " + std::to_string(llSize));
        return _iSOCKETcloseFail(iSocket, -1);
    }
    *pllFileSize = llSize;
    return iSocket;
}

int iSOCKETreadFile(int iSocketDesc, int32_t lBlock, int32_t lBufferSize, char* pcReadBuffer, char** ppzcErrorMessage)
{
    if (lBufferSize < 1 || static_cast<uint32_t>(lBufferSize) > kTCPIP_MSG_BIG) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(EINVAL));
        return _iSOCKETcloseFail(iSocketDesc, -1);
    }
    if (_iSOCKETsetSendBuffer(iSocketDesc, 20) != 0 ||
        _iSOCKETsetReceiveBuffer(iSocketDesc, static_cast<int>(kTCPIP_MSG_BIG)) != 0 ||
        _iSOCKETsendFields(iSocketDesc, SOCKET_REQ_READ,
                           {static_cast<uint32_t>(lBufferSize), static_cast<uint32_t>(lBlock)}) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    return _iSOCKETreceiveRaw(iSocketDesc, pcReadBuffer, lBufferSize, ppzcErrorMessage);
}

int iSOCKETgetContainers(int iSocketDesc, const ochar* pcharTbsName, int32_t lBufferSize, int32_t lCount,
                         uint16_t usCCSID, char* pcReadBuffer, char** ppzcErrorMessage)
{
    if (_iSOCKETsetSendBuffer(iSocketDesc, SOCKET_MSG_SMALL) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    if (lBufferSize < 1 || static_cast<uint32_t>(lBufferSize) > kTCPIP_MSG_BIG) {
        _vSOCKETsetError(ppzcErrorMessage, toolsGetError(EINVAL));
        return _iSOCKETcloseFail(iSocketDesc, -1);
    }
    size_t ulName = static_cast<size_t>(pcharTbsName->iSizeUsed);
    if (ulName + 28 > SOCKET_MSG_SMALL)
        return _iSOCKETcloseFail(iSocketDesc, -1);
    uint8_t aucPayload[SOCKET_MSG_SMALL];
    std::span<uint8_t> payload(aucPayload);
    put_be32(payload, 0, static_cast<uint32_t>(lBufferSize));
    put_be32(payload, 4, static_cast<uint32_t>(lCount));
    put_be32(payload, 8, usCCSID);
    put_be32(payload, 12, static_cast<uint32_t>(ulName));
    if (ulName > 0)
        std::memcpy(aucPayload + 16, ocharGetBuffer(pcharTbsName), ulName);
    if (_iSOCKETsendMessage(iSocketDesc, SOCKET_REQ_SEARCH, aucPayload, static_cast<uint32_t>(ulName + 16)) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    _socketReply reply;
    if (_iSOCKETreadAnswer(iSocketDesc, &reply, ppzcErrorMessage, SOCKET_REQ_SEARCH, 1) != 0)
        return _iSOCKETcloseFail(iSocketDesc, -2);
    uint32_t ulFound = 0;
    (void)reply.field(0, &ulFound); // there: the answer's size was checked
    if (ulFound == 0)
        return 0;
    if (ulFound != 1) {
        (void)_iSOCKETnotAsked(ppzcErrorMessage, SOCKET_REQ_SEARCH, "gives the found flag " + std::to_string(ulFound));
        return _iSOCKETcloseFail(iSocketDesc, -2);
    }
    if (_iSOCKETsetReceiveBuffer(iSocketDesc, static_cast<int>(kTCPIP_MSG_BIG)) != 0)
        return _iSOCKETcloseFailErrno(iSocketDesc, ppzcErrorMessage, -1);
    return _iSOCKETreceiveRaw(iSocketDesc, pcReadBuffer, lBufferSize, ppzcErrorMessage);
}

int iSOCKETlseekFile(int iSocketDesc, int32_t lPageNum, int32_t lPageSize, int32_t lOffset, char** ppzcErrorMessage)
{
    if (_iSOCKETsetSendBuffer(iSocketDesc, 24) != 0 || _iSOCKETsetReceiveBuffer(iSocketDesc, SOCKET_MSG_SMALL) != 0 ||
        _iSOCKETsendFields(
            iSocketDesc, SOCKET_REQ_POSITION,
            {static_cast<uint32_t>(lPageSize), static_cast<uint32_t>(lPageNum), static_cast<uint32_t>(lOffset)}) != 0)
        return _iSOCKETfailErrno(ppzcErrorMessage, -1);
    // An error reply is a failure with the daemon's reason, not a position.
    _socketReply reply;
    return _iSOCKETreadAnswer(iSocketDesc, &reply, ppzcErrorMessage, SOCKET_REQ_POSITION, 0) == 0 ? 0 : -1;
}

int iSOCKETcloseFile(int iSocketDesc, char** ppzcErrorMessage)
{
    int iResult = 0;
    if (_iSOCKETsetSendBuffer(iSocketDesc, 12) != 0 ||
        _iSOCKETsendMessage(iSocketDesc, SOCKET_REQ_CLOSE, nullptr, 0) != 0) {
        iResult = _iSOCKETfailErrno(ppzcErrorMessage, -1);
    } else {
        _socketReply reply;
        iResult = _iSOCKETreadAnswer(iSocketDesc, &reply, ppzcErrorMessage, SOCKET_REQ_CLOSE, 1) == 0 ? 0 : -1;
    }
    _vSOCKETclose(iSocketDesc);
    return iResult;
}
