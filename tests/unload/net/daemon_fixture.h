// A daemon's request service on a loopback port of the test's own, served in a
// forked process per connection as the daemon does, over a fixture
// installation: a stand-in unload program, a configuration with the
// installation's key, an instance owner and a private temporary directory.
// After each test no connection process, temporary file or System V object
// of the service is left. Also the client's side of the peer check with any
// key, for peers that do not hold the right one.
#pragma once

#include "vrksocket.h"
#include "files.h"
#include "vrksocket_int.h"

#include "omsgs.h"
#include "process_run.h"
#include "vrk3config.h"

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

// The client's side of the peer check with the key given: true when the
// daemon accepted the answer and proved the same key.
inline bool checkWithKey(int iSocket, const std::string& strKey)
{
    uint8_t aucHello[SOCKET_HELLO_SIZE];
    size_t ulGot = 0;
    while (ulGot < sizeof aucHello) {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        if (poll(&pfd, 1, 10000) != 1)
            return false;
        ssize_t l = recv(iSocket, aucHello + ulGot, sizeof aucHello - ulGot, 0);
        if (l <= 0)
            return false;
        ulGot += static_cast<size_t>(l);
    }
    auto mac = [&](const char* pzcLabel, const uint8_t* pucClientNonce, uint8_t* pucOut) {
        std::string strData = pzcLabel;
        strData.append(reinterpret_cast<const char*>(aucHello + SOCKET_MAGIC_SIZE), SOCKET_NONCE_SIZE);
        strData.append(reinterpret_cast<const char*>(pucClientNonce), SOCKET_NONCE_SIZE);
        unsigned int uiLen = SOCKET_MAC_SIZE;
        HMAC(EVP_sha256(), strKey.data(), static_cast<int>(strKey.size()),
             reinterpret_cast<const uint8_t*>(strData.data()), strData.size(), pucOut, &uiLen);
    };
    uint8_t aucAnswer[SOCKET_ANSWER_SIZE];
    std::memcpy(aucAnswer, aucHello, SOCKET_MAGIC_SIZE);
    RAND_bytes(aucAnswer + SOCKET_MAGIC_SIZE, SOCKET_NONCE_SIZE);
    mac("db2zal peer check: client", aucAnswer + SOCKET_MAGIC_SIZE, aucAnswer + SOCKET_MAGIC_SIZE + SOCKET_NONCE_SIZE);
    if (send(iSocket, aucAnswer, sizeof aucAnswer, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof aucAnswer))
        return false;
    uint8_t aucProof[SOCKET_MAC_SIZE];
    uint8_t aucExpected[SOCKET_MAC_SIZE];
    mac("db2zal peer check: daemon", aucAnswer + SOCKET_MAGIC_SIZE, aucExpected);
    ulGot = 0;
    while (ulGot < sizeof aucProof) {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        if (poll(&pfd, 1, 10000) != 1)
            return false;
        ssize_t l = recv(iSocket, aucProof + ulGot, sizeof aucProof - ulGot, 0);
        if (l <= 0)
            return false;
        ulGot += static_cast<size_t>(l);
    }
    if (std::memcmp(aucProof, aucExpected, SOCKET_MAC_SIZE) != 0)
        return false;
    // The frames that follow carry their tags under the connection's keys.
    ptSOCKETsession session;
    mac("db2zal peer check: seal", aucAnswer + SOCKET_MAGIC_SIZE, session.aucSeal);
    mac("db2zal frames: to daemon", aucAnswer + SOCKET_MAGIC_SIZE, session.aucToDaemon);
    mac("db2zal frames: to client", aucAnswer + SOCKET_MAGIC_SIZE, session.aucToClient);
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

// The processes whose parent is the given one.
inline int childrenOf(pid_t pidParent)
{
    int iCount = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string strName = entry.path().filename().string();
        if (strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string strStat = readFile(entry.path() / "stat");
        size_t ulState = strStat.rfind(") ");
        if (ulState == std::string::npos)
            continue;
        std::istringstream fields(strStat.substr(ulState + 2));
        std::string strState;
        pid_t pidParentOf = 0;
        if (fields >> strState >> pidParentOf && pidParentOf == pidParent && strState != "Z")
            iCount++;
    }
    return iCount;
}

// The unload program of the fixture installation: it records its arguments,
// its control text and its author file in its message file, copies the control
// text beside the installation, and fails when the text says FAIL.
const char* const kStandInProgram = R"SH(#!/bin/sh
msg=""; author=""; ctl=""; prev=""
for a in "$@"; do
  case "$prev" in -m) msg="$a";; -f) ctl="$a";; esac
  case "$a" in --author=*) author="${a#--author=}";; esac
  prev="$a"
done
top=$(dirname "$0")/..
echo ran > "$top/ran"
{
  echo "VRKU900I ARGS $*"
  if [ -n "$ctl" ]; then cp "$ctl" "$top/control"; echo "VRKU901I CONTROL $ctl"; fi
  if [ -n "$author" ]; then echo "VRKU902I AUTHOR $(tr '\n' '|' < "$author")"; rm -f "$author"; fi
  echo "VRKU903I IDS $(id -u) $(id -ru) $(id -g) $(id -rg) $(id -G)"
  echo "VRKU904I CWD $(pwd) $ZAL_REMOTE_OUTDIR"
  echo relative > relative.out
  printf 'VRKU905I \033[2J\rcleared\n' 
  echo ""
} > "$msg"
if [ -n "$ctl" ] && grep -q FAIL "$ctl"; then exit 8; fi
exit 0
)SH";

class Daemon : public testing::Test
{
protected:
    fs::path dir;
    std::string strUser; // the instance owner, and the user of runs
    std::string strKey;  // the installation's key
    int iListen = -1;
    pid_t pidServer = -1;
    bool boOwnIpc = false; // the test has System V objects of its own

    // Whether the instance home belongs to the instance owner.
    virtual bool homeOwnedByInstance() const { return true; }

    void SetUp() override
    {
        // A namespace of System V objects of the test's own shows what the
        // service leaves behind.
        static bool boUnshared = unshare(CLONE_NEWIPC) == 0;
        boOwnIpc = boUnshared;
        umask(022);
        dir = makeTempDir("/tmp/zalnet_test_");
        ASSERT_FALSE(dir.empty());
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(dir / "top" / "cfg");
        fs::create_directories(dir / "top" / "bin");
        // The stand-in program runs as the run's user and leaves its traces here.
        fs::permissions(dir / "top", fs::perms::all);
        fs::create_directories(dir / "home" / "sqllib");
        fs::create_directories(dir / "tmp");
        fs::permissions(dir / "tmp", fs::perms::all | fs::perms::sticky_bit);
        // Root serves as the daemon does; the instance owner is then a user of
        // its own, since nothing is handed out as the superuser.
        struct passwd* ppw = geteuid() == 0 ? getpwnam("nobody") : getpwuid(geteuid());
        ASSERT_NE(ppw, nullptr);
        strUser = ppw->pw_name;
        if (homeOwnedByInstance()) {
            ASSERT_EQ(chown((dir / "home").c_str(), ppw->pw_uid, ppw->pw_gid), 0);
        }
        strKey = "fixture key of the installation: 0123456789abcdef";
        write("top/cfg/key", strKey);
        fs::permissions(dir / "top" / "cfg" / "key", fs::perms::owner_read | fs::perms::owner_write);
        write("top/cfg/db2zal.cfg", "insthomes = other:/nowhere, root:/root, " + strUser + ":" +
                                        (dir / "home").string() + "\nnetkey = " + (dir / "top/cfg/key").string() +
                                        "\nnettimeout = 3\n");
        write("top/bin/db2zal", kStandInProgram);
        fs::permissions(dir / "top" / "bin" / "db2zal", fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec);
        setenv("TOPZAL", (dir / "top").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);

        iListen = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(iListen, 64), 0);
        socklen_t len = sizeof addr;
        getsockname(iListen, reinterpret_cast<sockaddr*>(&addr), &len);
        giTestServicePort = ntohs(addr.sin_port);
        pidServer = forkRun([this] {
            gpfileSysPrint = nullptr;
            signal(SIGCHLD, SIG_IGN);
            for (;;) {
                struct sockaddr_in peer;
                char* pzcError = nullptr;
                int iConnection = iSOCKETaccept(iListen, &peer, &pzcError);
                if (iConnection < 0)
                    return 16;
                if (fork() == 0) {
                    signal(SIGCHLD, SIG_DFL);
                    close(iListen);
                    _exit(iSOCKETdoService(iConnection, &pzcError));
                }
                close(iConnection);
            }
        });
        ASSERT_GT(pidServer, 0);
    }

    void TearDown() override
    {
        if (pidServer <= 0)
            return;
        // Every connection's process ends by itself, at the latest after the
        // idle time, and takes its files along.
        EXPECT_TRUE(eventually([&] { return childrenOf(pidServer) == 0; }, 8000)) << "connection processes left";
        giTestServicePort = 0;
        int iStatus;
        kill(pidServer, SIGKILL);
        waitChild(pidServer, &iStatus, 5000);
        close(iListen);
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "temporary files left";
        if (boOwnIpc) {
            EXPECT_TRUE(sysvObjects().empty()) << "System V objects left";
        }
        configDestroyModule();
        unsetenv("TOPZAL");
        unsetenv("TMPDIR");
        fs::remove_all(dir);
    }

    void write(const std::string& strName, const std::string& strText) const
    {
        std::ofstream(dir / strName, std::ios::binary) << strText;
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
        EXPECT_EQ(_iSOCKETauthenticate(iSocket, &pzcError), 0) << (pzcError != nullptr ? pzcError : "");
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
