// A daemon's request service on a loopback port of the test's own, served in a
// forked process, and the unload program's clients talking to it: the test
// request, control texts and runs of a stand-in unload program, remote file
// reads and searches, and the requests it refuses. Also the daemon program
// serving one connection handed to it as with --inetd.
#include "vrksocket.h"
#include "vrksocket_int.h"

#include "ochar.h"
#include "print_capture.h"
#include "process_run.h"
#include "vrk3config.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The services database of the test: "db2zaldm2" is the port of the test's
// listener while one runs; every other name is looked up as usual.
static int giTestServicePort = 0;

extern "C" struct servent* getservbyname(const char* pzcName, const char* pzcProto)
{
    if (giTestServicePort != 0 && std::strcmp(pzcName, SOCKET_SERVICE) == 0) {
        static char acName[] = "db2zaldm2";
        static char acProto[] = "tcp";
        static char* apcAliases[] = {nullptr};
        static struct servent service;
        service = {acName, apcAliases, static_cast<int>(htons(static_cast<uint16_t>(giTestServicePort))), acProto};
        return giTestServicePort > 0 ? &service : nullptr;
    }
    using Fn = struct servent* (*)(const char*, const char*);
    static Fn pfnReal = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getservbyname"));
    return pfnReal != nullptr ? pfnReal(pzcName, pzcProto) : nullptr;
}

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The unload program of the fixture installation: it records its arguments,
// its control text and its author file in its message file, copies the control
// text beside the installation, and fails when the text says FAIL.
const char* const _pzcProgram = R"SH(#!/bin/sh
msg=""; author=""; ctl=""; prev=""
for a in "$@"; do
  case "$prev" in -m) msg="$a";; --author) author="$a";; -f) ctl="$a";; esac
  prev="$a"
done
top=$(dirname "$0")/..
echo ran > "$top/ran"
{
  echo "VRKU900I ARGS $*"
  if [ -n "$ctl" ]; then cp "$ctl" "$top/control"; echo "VRKU901I CONTROL $ctl"; fi
  if [ -n "$author" ]; then echo "VRKU902I AUTHOR $(tr '\n' '|' < "$author")"; rm -f "$author"; fi
  echo ""
} > "$msg"
if [ -n "$ctl" ] && grep -q FAIL "$ctl"; then exit 8; fi
exit 0
)SH";

class Daemon : public testing::Test
{
protected:
    fs::path dir;
    std::string strUser;
    int iListen = -1;
    pid_t pidServer = -1;

    void SetUp() override
    {
        char acTemplate[] = "/tmp/zalnet_test_XXXXXX";
        ASSERT_NE(mkdtemp(acTemplate), nullptr);
        dir = acTemplate;
        fs::create_directories(dir / "top" / "cfg");
        fs::create_directories(dir / "top" / "bin");
        fs::create_directories(dir / "home" / "sqllib");
        struct passwd* ppw = getpwuid(geteuid());
        ASSERT_NE(ppw, nullptr);
        strUser = ppw->pw_name;
        write("top/cfg/db2zal.cfg", "insthomes = other:/nowhere, " + strUser + ":" + (dir / "home").string() + "\n");
        write("top/bin/db2zal", _pzcProgram);
        fs::permissions(dir / "top" / "bin" / "db2zal", fs::perms::owner_all);
        setenv("TOPZAL", (dir / "top").c_str(), 1);
        ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);

        iListen = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(iListen, 8), 0);
        socklen_t len = sizeof addr;
        getsockname(iListen, reinterpret_cast<sockaddr*>(&addr), &len);
        giTestServicePort = ntohs(addr.sin_port);
        // The server serves each connection in a process of its own, as the
        // daemon does; its process group goes at the end of the test.
        pidServer = forkRun([this] {
            setpgid(0, 0);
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
        giTestServicePort = 0;
        int iStatus;
        kill(-pidServer, SIGKILL);
        kill(pidServer, SIGKILL);
        waitChild(pidServer, &iStatus, 5000);
        close(iListen);
        configDestroyModule();
        unsetenv("TOPZAL");
        fs::remove_all(dir);
    }

    void write(const std::string& strName, const std::string& strText) const
    {
        std::ofstream(dir / strName, std::ios::binary) << strText;
    }

    // A plain connection to the service, for requests the clients never send.
    int connectRaw() const
    {
        int iSocket = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(giTestServicePort));
        EXPECT_EQ(connect(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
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
        if (_iSOCKETread(iSocket, &desc, &pzcError) != 0) {

            return {-1, ""};
        }
        std::string str = desc.pcPayload != nullptr ? std::string(desc.pcPayload, desc.iLength) : "";
        std::free(desc.pcPayload);
        return {desc.iCode, str};
    }
    // True when the daemon closed the connection.
    static bool closedByPeer(int iSocket)
    {
        struct pollfd pfd = {iSocket, POLLIN, 0};
        char c;
        return poll(&pfd, 1, 3000) == 1 && recv(iSocket, &c, 1, 0) == 0;
    }
};

std::string be32(uint32_t ul)
{
    return {static_cast<char>(ul >> 24), static_cast<char>(ul >> 16), static_cast<char>(ul >> 8),
            static_cast<char>(ul)};
}

uint32_t getBe32(const std::string& str, size_t ulOffset)
{
    return (uint32_t(uint8_t(str[ulOffset])) << 24) | (uint32_t(uint8_t(str[ulOffset + 1])) << 16) |
           (uint32_t(uint8_t(str[ulOffset + 2])) << 8) | uint32_t(uint8_t(str[ulOffset + 3]));
}

TEST_F(Daemon, AnswersTheTestRequest)
{
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), 0);
    EXPECT_EQ(pzcError, nullptr);
}

TEST_F(Daemon, TestWithoutServiceOrDaemonTellsWhy)
{
    char* pzcError = nullptr;
    int iPort = giTestServicePort;
    // A port where nothing listens: no connection, the text names the service.
    close(iListen);
    kill(-pidServer, SIGKILL);
    kill(pidServer, SIGKILL);
    int iStatus;
    waitChild(pidServer, &iStatus, 5000);
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), SOCKET_RC_NO_CONNECTION);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_NE(std::string(pzcError).find("cannot connect socket ("), std::string::npos);
    EXPECT_NE(std::string(pzcError).find(", db2zaldm2)"), std::string::npos);
    // A service the database does not know: five tries, then its own code.
    giTestServicePort = -1;
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), SOCKET_RC_UNKNOWN_SERVICE);
    EXPECT_STREQ(pzcError, "services timeout ( db2zaldm2, 5 sec.)");
    giTestServicePort = iPort;
}

TEST_F(Daemon, RemoteRunStoresTheControlTextAndRelaysTheLines)
{
    struct Case
    {
        const char* pzcName;
        size_t ulTextSize;
        const char* pzcLabel;
        bool boFail;
    };
    const Case cases[] = {
        {"small text, no label", 40, nullptr, false},
        {"exactly one chunk", SOCKET_CHUNK_MAX, "node1", false},
        {"three chunks", 140000, "node1", false},
        {"failing run", 100, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strText;
        for (size_t ul = 0; strText.size() < c.ulTextSize; ul++)
            strText += "UNLOAD TABLESPACE T" + std::to_string(ul) + (c.boFail ? " FAIL\n" : "\n");
        strText.resize(c.ulTextSize);
        PrintCapture capture;
        char* pzcError = nullptr;
        int iSocket = iSOCKETsaveFile("localhost", strText.c_str(), &pzcError);
        ASSERT_GE(iSocket, 0) << (pzcError != nullptr ? pzcError : "");
        int iRc = iSOCKETexecCmdLocal(c.pzcLabel, iSocket, "-d SAMPLE -u fred -p s3cret -part 2 -l", &pzcError);
        EXPECT_EQ(iRc, c.boFail ? SOCKET_RC_RUN_FAILED : 0);

        EXPECT_EQ(readFile(dir / "top" / "control"), strText);
        std::string strOut = capture.text();
        std::string strLabel = c.pzcLabel != nullptr ? std::string(" [") + c.pzcLabel + "]" : "";
        // The credentials travel in the author file, never among the arguments.
        EXPECT_NE(strOut.find("VRKU900I" + strLabel + " ARGS -m /"), std::string::npos) << strOut;
        EXPECT_NE(strOut.find(" -d SAMPLE -part 2 -l --author /"), std::string::npos) << strOut;
        size_t ulArgs = strOut.find(" ARGS ");
        ASSERT_NE(ulArgs, std::string::npos);
        std::string strArgs = strOut.substr(ulArgs, strOut.find('\n', ulArgs) - ulArgs);
        EXPECT_EQ(strArgs.find("s3cret"), std::string::npos) << strArgs;
        EXPECT_EQ(strArgs.find("fred"), std::string::npos) << strArgs;
        EXPECT_NE(strOut.find("VRKU902I" + strLabel + " AUTHOR fred|s3cret|\n"), std::string::npos) << strOut;
        // An empty line is printed whole before the label.
        EXPECT_NE(strOut.find("\n" + strLabel + "\n"), std::string::npos) << strOut;
        // The daemon's control file and the author file are gone after the run.
        size_t ulControl = strOut.find("CONTROL ");
        ASSERT_NE(ulControl, std::string::npos);
        std::string strControlPath = strOut.substr(ulControl + 8, strOut.find('\n', ulControl) - ulControl - 8);
        EXPECT_FALSE(fs::exists(strControlPath)) << strControlPath;
    }
}

TEST_F(Daemon, RunWithoutControlTextPassesNoFile)
{
    int iSocket = connectRaw();
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, "-d SAMPLE", &pzcError), 0);

    std::string strOut = capture.text();
    EXPECT_NE(strOut.find("VRKU900I ARGS -m "), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find(" -f "), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("--author"), std::string::npos) << strOut;
}

// A client that goes away while the program's lines are relayed: the first
// line that cannot be sent ends the relay with one network-error message and
// the session with a failure, instead of a send tried (and reported) for every
// line and a result that says nothing of the lost lines.
TEST_F(Daemon, RelayEndsAtItsFirstFailedSend)
{
    int aiPair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
    std::string strPrint = (dir / "daemon.print").string();
    const std::string strOptions = "-d SAMPLE";
    ASSERT_EQ(_iSOCKETsendMessage(aiPair[0], SOCKET_REQ_RUN_LINES, strOptions.data(),
                                  static_cast<uint32_t>(strOptions.size())),
              0);
    close(aiPair[0]);
    pid_t pid = forkRun([&] {
        gpfileSysPrint = std::fopen(strPrint.c_str(), "w");
        char* pzcError = nullptr;
        return iSOCKETdoService(aiPair[1], &pzcError);
    });
    close(aiPair[1]);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 16);
    std::string strPrinted = readFile(strPrint);
    size_t ulCount = 0;
    for (size_t ul = strPrinted.find("VRKU389E"); ul != std::string::npos; ul = strPrinted.find("VRKU389E", ul + 1))
        ulCount++;
    EXPECT_EQ(ulCount, 1u) << strPrinted;
}

TEST_F(Daemon, RunRefusesOptionsThatNameTheDaemonsFiles)
{
    for (const char* pzcOptions : {"-d SAMPLE -m /etc/x", "--author /etc/passwd", "-fother.ctl", "--working-dir=/",
                                   "-cfgfile /etc/x", "--out /tmp/x"}) {
        SCOPED_TRACE(pzcOptions);
        fs::remove(dir / "top" / "ran");
        int iSocket = connectRaw();
        auto reply = ask(iSocket, SOCKET_REQ_RUN_STATUS, std::string(pzcOptions) + '\0');
        EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
        EXPECT_EQ(reply.second.rfind("VRKU018E INVALID PARMLIB PARAMETER ", 0), 0u) << reply.second;
        EXPECT_FALSE(fs::exists(dir / "top" / "ran"));
        EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        close(iSocket);
    }
    // A partition option and a password that looks like an option stay allowed.
    int iSocket = connectRaw();
    auto reply = ask(iSocket, SOCKET_REQ_RUN_STATUS, std::string("--part 1 -p -mypass") + '\0');
    EXPECT_EQ(reply.first, SOCKET_REPLY_LINE);
    EXPECT_EQ(reply.second, std::string(4, '\0'));
    close(iSocket);
}

TEST_F(Daemon, ExtractAuthWritesBothLinesEvenWhenOneIsMissing)
{
    struct Case
    {
        const char* pzcOptions;
        const char* pzcExpected; // with @ for the author path
        const char* pzcAuthor;
    };
    const Case cases[] = {
        {"-d X -u fred -p pw", "-d X --author @", "fred\npw\n"},
        {"--user fred -d X", "-d X --author @", "fred\n\n"},
        {"--password pw --partition 3", "--partition 3 --author @", "\npw\n"},
        {"-d X -l", "-d X -l ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        std::string strAuthor = (dir / "author").string();
        std::string strOptions = c.pzcOptions;
        char* pzcResult = _iSOCKETextractAuth(strOptions.data(), strAuthor.c_str());
        ASSERT_NE(pzcResult, nullptr);
        std::string strExpected = c.pzcExpected;
        if (size_t ul = strExpected.find('@'); ul != std::string::npos)
            strExpected.replace(ul, 1, strAuthor);
        EXPECT_EQ(std::string(pzcResult), strExpected);
        EXPECT_EQ(readFile(strAuthor), c.pzcAuthor);
        EXPECT_EQ(fs::status(strAuthor).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        std::free(pzcResult);
        fs::remove(strAuthor);
    }
}

TEST_F(Daemon, RemoteFileIsReadInBlocksAndSearched)
{
    // Three records of 64 bytes: a name at byte 10 when the 16-bit value at
    // byte 8 is not negative.
    auto record = [](int16_t sFlag, const std::string& strName) {
        std::string str(64, '\0');
        str[8] = static_cast<char>(sFlag >> 8);
        str[9] = static_cast<char>(sFlag);
        str.replace(10, strName.size(), strName);
        return str;
    };
    std::string strFile = record(0, "OTHER") + record(-1, "USERSPACE1") + record(0, "SYSCATSPACE") +
                          record(2, "USERSPACE1  ") + std::string(10000 - 256, 'z');
    write("data", strFile);
    std::string strPath = (dir / "data").string();

    char* pzcError = nullptr;
    int iPages = 0;
    EXPECT_EQ(iSOCKETexistFile("localhost", strUser.c_str(), strPath.c_str(), 4096, &iPages, &pzcError), 0);
    EXPECT_EQ(iPages, 2);
    EXPECT_EQ(iSOCKETexistFile("localhost", strUser.c_str(), (strPath + ".none").c_str(), 4096, &iPages, &pzcError),
              -1);
    // An instance the configuration does not list is refused at the switch.
    EXPECT_EQ(iSOCKETexistFile("localhost", "nobodyhere", strPath.c_str(), 4096, &iPages, &pzcError), -1);
    EXPECT_EQ(iPages, -1);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_EQ(
        std::string(pzcError).rfind("VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR nobodyhere", 0),
        0u);

    int64_t llSize = 0;
    int iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0);
    EXPECT_EQ(llSize, 10000);
    char acBlock[4096];
    // Right after the open, block -1 is the first block.
    EXPECT_EQ(iSOCKETreadFile(iSocket, -1, 64, acBlock, &pzcError), 64);
    EXPECT_EQ(std::string(acBlock, 64), strFile.substr(0, 64));
    // The last, partial block comes whole, zero-filled past the end.
    EXPECT_EQ(iSOCKETreadFile(iSocket, 2, 4096, acBlock, &pzcError), 4096);
    EXPECT_EQ(std::string(acBlock, 10000 - 8192), strFile.substr(8192));
    EXPECT_EQ(std::string(acBlock + 10000 - 8192, 4096 - (10000 - 8192)), std::string(4096 - (10000 - 8192), '\0'));

    // A record whose flag is negative does not count; blanks pad the shorter
    // name; the search starts at the current position.
    ochar* pocharName = ocharCreateFromFixed("USERSPACE1", 10, 1208);
    EXPECT_EQ(iSOCKETlseekFile(iSocket, 1, 64, 0, &pzcError), 0);
    EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharName, 64, 2, 1208, acBlock, &pzcError), 0);
    EXPECT_EQ(iSOCKETlseekFile(iSocket, 1, 64, 0, &pzcError), 0);
    EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharName, 64, 3, 1208, acBlock, &pzcError), 64);
    EXPECT_EQ(std::string(acBlock, 64), strFile.substr(192, 64));
    EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharName, 64, 0, 1208, acBlock, &pzcError), 0);
    ocharDestroy(pocharName);
    EXPECT_EQ(iSOCKETcloseFile(iSocket, &pzcError), 0);

    // A name whose request would pass 512 bytes is refused before sending.
    ochar* pocharLong = ocharCreateFromFixed(std::string(500, 'N').c_str(), 500, 1208);
    iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0);
    EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharLong, 64, 1, 1208, acBlock, &pzcError), -1);
    ocharDestroy(pocharLong);
}

TEST_F(Daemon, FilesAreOnlyServedAfterTheSwitchToAnInstanceOwner)
{
    write("secret", "top secret");
    std::string strPath = (dir / "secret").string();
    int iSocket = connectRaw();
    auto status = ask(iSocket, SOCKET_REQ_FILE_STATUS, be32(4096) + strPath + '\0');
    EXPECT_EQ(status.first, SOCKET_REPLY_DONE);
    ASSERT_EQ(status.second.size(), 8u);
    EXPECT_EQ(static_cast<int32_t>(getBe32(status.second, 0)), -2);
    auto open = ask(iSocket, SOCKET_REQ_OPEN, strPath + '\0');
    EXPECT_EQ(open.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(open.second.rfind("VRKU347E open FAILURE ON FILE " + strPath, 0), 0u) << open.second;
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);

    // A control file named by the peer: refused before the switch, then run
    // with -f and left in place.
    write("named.ctl", "UNLOAD NAMED\n");
    std::string strNamed = (dir / "named.ctl").string();
    iSocket = connectRaw();
    auto refused = ask(iSocket, SOCKET_REQ_CONTROL_NAME, strNamed + '\0');
    EXPECT_EQ(refused.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(refused.second.rfind("VRKU347E open FAILURE ON FILE " + strNamed, 0), 0u) << refused.second;
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_CONTROL_NAME, strNamed + '\0').first, SOCKET_REPLY_DONE);
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, "-d SAMPLE", &pzcError), 0);
    EXPECT_NE(capture.text().find("VRKU901I CONTROL " + strNamed + "\n"), std::string::npos) << capture.text();
    EXPECT_EQ(readFile(strNamed), "UNLOAD NAMED\n");
}

TEST_F(Daemon, RefusedRequestsGetTheirErrorReplies)
{
    struct Case
    {
        const char* pzcName;
        int32_t iCode;
        std::string strPayload;
        std::string strReplyStart;
        bool boEnds;
    };
    std::string strData = (dir / "data").string();
    write("data", std::string(100, 'd'));
    const Case cases[] = {
        {"unknown code", 77, "", "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 1)", true},
        {"reply code as a request", SOCKET_REPLY_ERROR, "x", "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 1)",
         true},
        {"block larger than the block buffer", SOCKET_REQ_READ, be32(kTCPIP_MSG_BIG + 1) + be32(0),
         "VRKU390E IO FAILURE WHILE ACCESSING AN OPENED FILE", true},
        {"block size 0", SOCKET_REQ_READ, be32(0) + be32(0), "VRKU390E", true},
        {"name longer than its message", SOCKET_REQ_SEARCH, be32(64) + be32(1) + be32(1208) + be32(400) + "AB",
         "VRKU390E", true},
        {"record larger than the block buffer", SOCKET_REQ_SEARCH,
         be32(kTCPIP_MSG_BIG + 1) + be32(1) + be32(1208) + be32(2) + "AB", "VRKU390E", true},
        // Answered, and the connection goes on.
        {"position past any file", SOCKET_REQ_POSITION, be32(0x7FFFFFFF) + be32(0x7FFFFFFF) + be32(0x7FFFFFFF),
         "VRKU390E", false},
        {"position within the file", SOCKET_REQ_POSITION, be32(10) + be32(2) + be32(5), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int iSocket = connectRaw();
        ASSERT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
        ASSERT_EQ(ask(iSocket, SOCKET_REQ_OPEN, strData + '\0').first, SOCKET_REPLY_DONE);
        auto reply = ask(iSocket, c.iCode, c.strPayload);
        if (c.strReplyStart.empty()) {
            EXPECT_EQ(reply.first, SOCKET_REPLY_DONE);
        } else {
            EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
            EXPECT_EQ(reply.second.rfind(c.strReplyStart, 0), 0u) << reply.second;
        }
        if (c.boEnds) {
            EXPECT_TRUE(closedByPeer(iSocket));
        } else {
            EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
            EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
        }
        close(iSocket);
    }
}

TEST_F(Daemon, PartitionListAndConfigurationFileComeAsLines)
{
    write("home/sqllib/db2nodes.cfg", "0 hosta 0\n\n1\thostb\t1  \n");
    int iSocket = connectRaw();
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_NODES, strUser + '\0'),
              std::make_pair(SOCKET_REPLY_LINE, std::string("0 hosta 0")));
    EXPECT_EQ(answer(iSocket), std::make_pair(SOCKET_REPLY_LINE, std::string("1 hostb 1")));
    EXPECT_EQ(answer(iSocket).first, SOCKET_REPLY_DONE);
    auto refused = ask(iSocket, SOCKET_REQ_NODES, std::string("nobodyhere") + '\0');
    EXPECT_EQ(refused.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(refused.second, "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR nobodyhere\n");
    auto config = ask(iSocket, SOCKET_REQ_CONFIG, "");
    EXPECT_EQ(config.first, SOCKET_REPLY_LINE);
    EXPECT_EQ(config.second.rfind("insthomes = other:/nowhere", 0), 0u);
    EXPECT_EQ(answer(iSocket).first, SOCKET_REPLY_DONE);
    // A first code 0 ends the connection without a reply.
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, 0, nullptr, 0), 0);
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);
}

// ---------------------------------------------------------------------------
// The daemon program, serving a connection handed to it on descriptor 0.

class DaemonProgram : public Daemon
{
protected:
    static std::string binary() { return std::string(ZAL_BINARY_DIR) + "/daemon/db2zaldm"; }

    // Starts the program on one end of a socket pair; the other end is ours.
    pid_t start(int* piSocket, bool boTopzal)
    {
        int aiPair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(aiPair[1], 0);
            close(aiPair[0]);
            close(aiPair[1]);
            if (!boTopzal)
                unsetenv("TOPZAL");
            setenv("LANG", "C", 1);
            execl(binary().c_str(), "db2zaldm", "--inetd", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(aiPair[1]);
        *piSocket = aiPair[0];
        return pid;
    }
};

TEST_F(DaemonProgram, ServesTheConnectionOnDescriptorZero)
{
    if (!fs::exists(binary()))
        GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
    int iSocket = -1;
    pid_t pid = start(&iSocket, true);
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    close(iSocket);
}

TEST_F(DaemonProgram, FailedStartUpWritesNothingAndFails)
{
    if (!fs::exists(binary()))
        GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
    int iSocket = -1;
    pid_t pid = start(&iSocket, false);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 16);
    char c;
    EXPECT_EQ(recv(iSocket, &c, 1, MSG_DONTWAIT), 0);
    close(iSocket);
}

// The process whose command line holds the marker, when it is alive.
pid_t findProcess(const std::string& strMarker)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string strName = entry.path().filename().string();
        if (strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string strCmdline = readFile(entry.path() / "cmdline");
        std::string strStat = readFile(entry.path() / "stat");
        size_t ulState = strStat.rfind(") ");
        if (strCmdline.find(strMarker) != std::string::npos && ulState != std::string::npos &&
            strStat[ulState + 2] != 'Z')
            return static_cast<pid_t>(std::stoi(strName));
    }
    return -1;
}

TEST_F(DaemonProgram, ListensOnItsServiceAndStopsOnSigterm)
{
    if (!fs::exists(binary()))
        GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
    // A service of the system's database whose port is free here.
    struct servent* pservice = getservbyname("kermit", "tcp");
    if (pservice == nullptr)
        GTEST_SKIP() << "no service kermit in the services database";
    struct servent service = *pservice;
    int iPort = ntohs(static_cast<uint16_t>(service.s_port));
    int iProbe = socket(AF_INET, SOCK_STREAM, 0);
    int iReuse = 1;
    setsockopt(iProbe, SOL_SOCKET, SO_REUSEADDR, &iReuse, sizeof iReuse);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(iPort));
    bool boFree = bind(iProbe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(iProbe);
    if (!boFree)
        GTEST_SKIP() << "port " << iPort << " is in use";

    // An argument that is not an option is ignored: it marks the process; an
    // unknown option is reported and the daemon starts all the same.
    std::string strMarker = "zalnet-marker-" + std::to_string(getpid());
    std::fflush(nullptr);
    pid_t pidLauncher = fork();
    if (pid_t(0) == pidLauncher) {
        setenv("LANG", "C", 1);
        execl(binary().c_str(), "db2zaldm", "--service=kermit", "--bogus", strMarker.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pidLauncher, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    pid_t pidListener = -1;
    ASSERT_TRUE(eventually([&] { return (pidListener = findProcess(strMarker)) > 0; }, 5000));

    int iOwnPort = giTestServicePort;
    giTestServicePort = iPort;
    char* pzcError = nullptr;
    EXPECT_TRUE(eventually([&] { return iSOCKETtestDaemon("localhost", &pzcError) == 0; }, 5000));
    kill(pidListener, SIGTERM);
    EXPECT_TRUE(eventually([&] { return findProcess(strMarker) == -1; }, 5000));
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), SOCKET_RC_NO_CONNECTION);
    giTestServicePort = iOwnPort;
    // The port it served from can be taken again at once.
    int iListenAgain = iSOCKETcreate(&service, &pzcError);
    EXPECT_GE(iListenAgain, 0) << (pzcError != nullptr ? pzcError : "");
    if (iListenAgain >= 0)
        close(iListenAgain);
    if (findProcess(strMarker) > 0)
        kill(pidListener, SIGKILL);
}

} // namespace
