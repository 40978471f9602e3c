// The daemon's request service of tests/support/daemon_service.h as the
// network tests use it: its port comes from the test's services database, and
// the tests speak the protocol themselves. Also the client's side of the peer
// check with any key, for peers that do not hold the right one.
#pragma once

#include "daemon_service.h"
#include "vrksocket.h"
#include "vrksocket_int.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The port that the test's services database gives "db2zaldm2" (0: the
// system's database answers; -1: the service is unknown).
extern int giTestServicePort;

inline std::string be32(uint32_t ul)
{
    return {static_cast<char>(ul >> 24), static_cast<char>(ul >> 16), static_cast<char>(ul >> 8),
            static_cast<char>(ul)};
}

inline uint32_t getBe32(const std::string& str, size_t ulOffset)
{
    return (uint32_t(uint8_t(str[ulOffset])) << 24) | (uint32_t(uint8_t(str[ulOffset + 1])) << 16) |
           (uint32_t(uint8_t(str[ulOffset + 2])) << 8) | uint32_t(uint8_t(str[ulOffset + 3]));
}

inline fs::perms permsOf(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

// This host's name, up to its first dot: the name a daemon serves on a local
// socket (one of an inetd-style start), where no address names it.
inline std::string thisHost()
{
    char acHost[256] = {};
    gethostname(acHost, sizeof acHost - 1);
    std::string str = acHost;
    return str.substr(0, str.find('.'));
}

// The client's side of the peer check with the key given, for the host name
// given: true when the daemon accepted the answer, proved the same key and
// serves that name; its verdict (SOCKET_CHECK_SERVED and the others) goes to
// piVerdict, -1 when it proved nothing.
inline bool checkWithKey(int iSocket, const std::string& strKey, const std::string& strHost = "localhost",
                         int* piVerdict = nullptr)
{
    int iVerdictNone = 0;
    int& iVerdict = piVerdict != nullptr ? *piVerdict : iVerdictNone;
    iVerdict = -1;
    auto recvAll = [&](uint8_t* puc, size_t ulLength) {
        size_t ulGot = 0;
        while (ulGot < ulLength) {
            struct pollfd pfd = {iSocket, POLLIN, 0};
            if (poll(&pfd, 1, 10000) != 1)
                return false;
            ssize_t l = recv(iSocket, puc + ulGot, ulLength - ulGot, 0);
            if (l <= 0)
                return false;
            ulGot += static_cast<size_t>(l);
        }
        return true;
    };
    uint8_t aucHello[SOCKET_HELLO_SIZE];
    if (!recvAll(aucHello, sizeof aucHello))
        return false;
    uint8_t aucAnswer[SOCKET_ANSWER_SIZE] = {};
    std::memcpy(aucAnswer, aucHello, SOCKET_MAGIC_SIZE);
    RAND_bytes(aucAnswer + SOCKET_MAGIC_SIZE, SOCKET_NONCE_SIZE);
    uint8_t* pucName = aucAnswer + SOCKET_MAGIC_SIZE + SOCKET_NONCE_SIZE;
    pucName[0] = static_cast<uint8_t>(strHost.size());
    std::memcpy(pucName + 1, strHost.data(), strHost.size());
    // The daemon's nonce, the client's, the name field.
    std::string strTranscript(reinterpret_cast<const char*>(aucHello + SOCKET_MAGIC_SIZE), SOCKET_NONCE_SIZE);
    strTranscript.append(reinterpret_cast<const char*>(aucAnswer + SOCKET_MAGIC_SIZE), SOCKET_NONCE_SIZE);
    strTranscript.append(reinterpret_cast<const char*>(pucName), SOCKET_NAME_FIELD);
    auto mac = [&](const char* pzcLabel, const std::string& strMore, uint8_t* pucOut) {
        std::string strData = pzcLabel + strTranscript + strMore;
        unsigned int uiLen = SOCKET_MAC_SIZE;
        HMAC(EVP_sha256(), strKey.data(), static_cast<int>(strKey.size()),
             reinterpret_cast<const uint8_t*>(strData.data()), strData.size(), pucOut, &uiLen);
    };
    mac("db2zal peer check: client", "", pucName + SOCKET_NAME_FIELD);
    if (send(iSocket, aucAnswer, sizeof aucAnswer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof aucAnswer))
        return false;
    uint8_t aucProof[SOCKET_PROOF_SIZE];
    if (!recvAll(aucProof, sizeof aucProof))
        return false;
    uint8_t aucExpected[SOCKET_MAC_SIZE];
    mac("db2zal peer check: daemon", std::string(1, static_cast<char>(aucProof[0])), aucExpected);
    if (std::memcmp(aucProof + 1, aucExpected, SOCKET_MAC_SIZE) != 0)
        return false;
    iVerdict = aucProof[0];
    if (aucProof[0] != SOCKET_CHECK_SERVED)
        return false;
    // The frames that follow carry their tags under the connection's keys.
    ptSOCKETsession session;
    mac("db2zal peer check: seal", "", session.aucSeal);
    mac("db2zal frames: to daemon", "", session.aucToDaemon);
    mac("db2zal frames: to client", "", session.aucToClient);
    _vSOCKETbindChannel(iSocket, &session, false);
    return true;
}

// Everything the peer sends until it closes the connection or pipe (at most
// the wait).
inline std::string drain(int iSocket, int iWaitMs = 10000)
{
    std::string str;
    for (;;) {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        if (poll(&pfd, 1, iWaitMs) != 1)
            return str + "<still open>";
        char ac[4096];
        ssize_t l = read(iSocket, ac, sizeof ac);
        if (l <= 0)
            return str;
        str.append(ac, static_cast<size_t>(l));
    }
}

class Daemon : public DaemonService
{
protected:
    void SetUp() override
    {
        DaemonService::SetUp();
        giTestServicePort = iPort;
    }
    void TearDown() override
    {
        DaemonService::TearDown();
        giTestServicePort = 0;
    }

    // A plain connection to the service, before any peer check.
    int connectPlain() const
    {
        int iSocket = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(giTestServicePort));
        EXPECT_EQ(connect(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return iSocket;
    }

    // A connection whose peer check passed, for requests the clients never send.
    int connectRaw() const
    {
        int iSocket = connectPlain();
        char* pzcError = nullptr;
        EXPECT_EQ(_iSOCKETauthenticate(iSocket, "localhost", &pzcError), 0) << (pzcError != nullptr ? pzcError : "");
        return iSocket;
    }

    // Sends a request and reads one framed reply: its code and payload.
    static std::pair<int32_t, std::string> ask(int iSocket, int32_t iCode, const std::string& strPayload)
    {
        EXPECT_EQ(_iSOCKETsendMessage(iSocket, iCode, strPayload.data(), static_cast<uint32_t>(strPayload.size())), 0);
        return answer(iSocket);
    }
    static std::pair<int32_t, std::string> answer(int iSocket)
    {
        ptCmdDesc desc = {};
        char* pzcError = nullptr;
        if (_iSOCKETread(iSocket, &desc, &pzcError) != 0)
            return {-1, ""};
        std::string str = desc.pcPayload != nullptr ? std::string(desc.pcPayload, desc.iLength) : "";
        std::free(desc.pcPayload);
        return {desc.iCode, str};
    }
    // True when the daemon closed the connection.
    static bool closedByPeer(int iSocket)
    {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        char c;
        return poll(&pfd, 1, 8000) == 1 && recv(iSocket, &c, 1, 0) == 0;
    }
};
