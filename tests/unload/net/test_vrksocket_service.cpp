// A daemon's request service on a loopback port of the test's own, served in a
// forked process, and the unload program's clients talking to it: the test
// request, control texts and runs of a stand-in unload program, remote file
// reads and searches, and the requests it refuses. Also the daemon program
// serving one connection handed to it as with --inetd.
#include "daemon_fixture.h"

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <grp.h>
#include <regex>
#include <set>

#include "ochar.h"
#include "print_capture.h"

#include <dlfcn.h>

int giTestServicePort = 0;

// The services database of the test: "db2zaldm2" is the port of the test's
// listener while one runs; every other name is looked up as usual.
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
    kill(pidServer, SIGKILL);
    int iStatus;
    waitChild(pidServer, &iStatus, 5000);
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), SOCKET_RC_NO_CONNECTION);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_NE(std::string(pzcError).find("cannot connect socket ("), std::string::npos);
    EXPECT_NE(std::string(pzcError).find(", db2zaldm2, port " + std::to_string(iPort) + ": Connection refused)"),
              std::string::npos)
        << pzcError;
    // A service the database does not know: five tries, then its own code.
    giTestServicePort = -1;
    EXPECT_EQ(iSOCKETtestDaemon("localhost", &pzcError), SOCKET_RC_UNKNOWN_SERVICE);
    EXPECT_STREQ(pzcError, "services timeout ( db2zaldm2, 5 sec.): no tcp service of that name in /etc/services "
                           "and no netport key in db2zal.cfg");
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
        std::string strCommand = "-d SAMPLE -u fred -p s3cret -part 2 -l --identity " + strUser;
        int iRc = iSOCKETexecCmdLocal(c.pzcLabel, iSocket, strCommand.c_str(), &pzcError);
        EXPECT_EQ(iRc, c.boFail ? SOCKET_RC_RUN_FAILED : 0);

        EXPECT_EQ(readFile(dir / "top" / "control"), strText);
        std::string strOut = capture.text();
        std::string strLabel = c.pzcLabel != nullptr ? std::string(" [") + c.pzcLabel + "]" : "";
        // The daemon names the program's files and the identity itself and
        // passes each option the peer gave in one spelling; the credentials
        // travel in the author file, never among the arguments.
        EXPECT_NE(strOut.find("VRKU900I" + strLabel + " ARGS -m /"), std::string::npos) << strOut;
        EXPECT_NE(strOut.find(" --database=SAMPLE --part=2 --local --author=/"), std::string::npos) << strOut;
        EXPECT_NE(strOut.find(" --identity=" + strUser + " -f /"), std::string::npos) << strOut;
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
        // The program runs as the identity alone, with its own groups and no
        // way back to the daemon's user, in the run's own directory, which
        // goes with the run (the fixture finds the temporary directory empty).
        struct passwd* ppw = getpwnam(strUser.c_str());
        ASSERT_NE(ppw, nullptr);
        gid_t agid[64];
        int iGroups = 64;
        ASSERT_GE(getgrouplist(strUser.c_str(), ppw->pw_gid, agid, &iGroups), 0);
        std::string strIds = std::to_string(ppw->pw_uid) + " " + std::to_string(ppw->pw_uid) + " " +
                             std::to_string(ppw->pw_gid) + " " + std::to_string(ppw->pw_gid);
        std::set<std::string> setGroups;
        for (int i = 0; i < iGroups; i++)
            setGroups.insert(std::to_string(agid[i]));
        size_t ulIds = strOut.find("VRKU903I" + strLabel + " IDS " + strIds + " ");
        ASSERT_NE(ulIds, std::string::npos) << strOut;
        std::istringstream groups(strOut.substr(ulIds, strOut.find('\n', ulIds) - ulIds));
        std::string strWord;
        std::set<std::string> setSeen;
        for (int i = 0; groups >> strWord; i++)
            if (i >= 6)
                setSeen.insert(strWord);
        EXPECT_EQ(setSeen, setGroups) << strOut;
        EXPECT_NE(strOut.find("VRKU904I" + strLabel + " CWD " + (dir / "tmp").string() + "/zaldm."), std::string::npos)
            << strOut;
        // A line of the remote host reaches this terminal without its
        // control characters.
        EXPECT_NE(strOut.find("VRKU905I" + strLabel + " ?[2J?cleared\n"), std::string::npos) << strOut;
        // What the program creates is private to its owner.
        EXPECT_EQ(permsOf(dir / "top" / "control"), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(permsOf(dir / "top" / "ran"), fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(Daemon, RunWithoutControlTextPassesNoFileAndStaysOnThisHost)
{
    int iSocket = connectRaw();
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, ("-d SAMPLE --identity " + strUser).c_str(), &pzcError), 0);

    std::string strOut = capture.text();
    EXPECT_NE(strOut.find("VRKU900I ARGS -m "), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find(" -f "), std::string::npos) << strOut;
    // The peer asked for no local run, and gets one: a run for a peer never
    // goes on to further hosts.
    EXPECT_NE(strOut.find(" --database=SAMPLE --local --identity=" + strUser + " -o /"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("--author"), std::string::npos) << strOut;
}

// A caller of the library that ignores and blocks SIGPIPE: the program a run
// starts has neither, as a new process would not.
class PipeHoldingDaemon : public Daemon
{
protected:
    bool serverHoldsSigpipe() const override { return true; }
};

TEST_F(PipeHoldingDaemon, ProgramOfARunStartsWithTheDefaultSigpipe)
{
    int iSocket = connectRaw();
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, ("-d SAMPLE --identity " + strUser).c_str(), &pzcError), 0);

    std::string strOut = capture.text();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(strOut, m, std::regex("VRKU906I SIGNALS SigBlk:\\s*([0-9a-f]+)\\s+SigIgn:\\s*([0-9a-f]+)")))
        << strOut;
    const unsigned long long ullPipe = 1ull << (SIGPIPE - 1);
    EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16) & ullPipe, 0u) << "blocked: " << strOut;
    EXPECT_EQ(std::stoull(m[2].str(), nullptr, 16) & ullPipe, 0u) << "ignored: " << strOut;
}

// A run longer than the idle time goes on, the daemon's signs of life keeping
// the client's wait open; a network that drops everything while it runs ends
// the client's wait after the idle time (3 seconds here), naming the host and
// the cause, never later.
TEST_F(Daemon, LongRunStaysAliveAndACutNetworkEndsThePartInTime)
{
    struct Case
    {
        const char* pzcName;
        bool boCut;
        int iResult;
        const char* pzcError; // the start of the client's error text
    };
    const Case cases[] = {
        {"a run of five seconds", false, 0, nullptr},
        {"the network cut while it runs", true, -1,
         "host node1: the run's status stopped: no word for 3 seconds (nettimeout)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        DaemonRelay relay(*this, iPort, [](const std::vector<std::string>&) { return true; });
        giTestServicePort = relay.port();
        PrintCapture capture;
        char* pzcError = nullptr;
        int iSocket = iSOCKETsaveFile("localhost", "UNLOAD TABLESPACE T SLEEP\n", &pzcError);
        ASSERT_GE(iSocket, 0) << (pzcError != nullptr ? pzcError : "");
        std::thread cutter;
        if (c.boCut)
            cutter = std::thread([&] {
                // Cut once the run's status has begun to reach the client:
                // a cut before its first word is another case.
                int iBefore = 0;
                if (eventually([&] { return requested("run") > 0; }, 5000) &&
                    (iBefore = relay.toClient(), eventually([&] { return relay.toClient() > iBefore; }, 5000)))
                    relay.cut();
            });
        auto tStart = std::chrono::steady_clock::now();
        int iRc = iSOCKETexecCmdLocal("node1", iSocket, ("-d SAMPLE --identity " + strUser).c_str(), &pzcError);
        auto llSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tStart).count();
        if (cutter.joinable())
            cutter.join();
        giTestServicePort = iPort;
        EXPECT_EQ(iRc, c.iResult) << (pzcError != nullptr ? pzcError : "");
        if (c.pzcError != nullptr) {
            ASSERT_NE(pzcError, nullptr);
            EXPECT_EQ(std::string(pzcError).rfind(c.pzcError, 0), 0u) << pzcError;
            EXPECT_LT(llSeconds, 2 * 3) << "waited past twice the idle time";
        } else {
            EXPECT_NE(capture.text().find("VRKU900I [node1] ARGS"), std::string::npos) << capture.text();
        }
    }
}

// A client that leaves while its run goes on has no one to report to,
// whichever run request it sent: the program is ended at once and the
// connection's process with it, not after the run.
TEST_F(Daemon, RunWhoseClientLeftIsEnded)
{
    for (int32_t iCode : {SOCKET_REQ_RUN_LINES, SOCKET_REQ_RUN_STATUS}) {
        SCOPED_TRACE(iCode);
        fs::remove(dir / "top" / "ran");
        int iSocket = connectRaw();
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_CONTROL_TEXT, "UNLOAD TABLESPACE T LINGER\n").first, SOCKET_REPLY_DONE);
        std::string strOptions = "-d SAMPLE --identity " + strUser + '\0';
        ASSERT_EQ(_iSOCKETsendMessage(iSocket, iCode, strOptions.data(), static_cast<uint32_t>(strOptions.size())), 0);
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "top" / "ran"); }, 5000));
        _vSOCKETclose(iSocket);
        // The program would run thirty seconds.
        EXPECT_TRUE(eventually([&] { return childrenOf(pidServer) == 0; }, 5000));
    }
}

// A daemon that proves the key and then says nothing more fails the test and
// the control text after the idle time (3 seconds here), never later; so does
// one that never starts the peer check.
TEST_F(Daemon, SilentDaemonEndsTheTestAndTheControlTextInTime)
{
    ptSOCKETkey key;
    char* pzcError = nullptr;
    ASSERT_EQ(iSOCKETloadKey(&key, &pzcError), 0) << (pzcError != nullptr ? pzcError : "");
    struct Case
    {
        const char* pzcName;
        std::function<int(char**)> call;
        bool boChecks;      // the peer proves the key before it goes silent
        const char* pzcWhy; // the error text
    };
    const Case cases[] = {
        {"test", [](char** ppzc) { return iSOCKETtestDaemon("localhost", ppzc); }, true,
         "host localhost: Connection timed out"},
        {"control text", [](char** ppzc) { return iSOCKETsaveFile("localhost", "UNLOAD TABLESPACE X\n", ppzc); }, true,
         "Connection timed out"},
        {"test of a peer that never sends its challenge",
         [](char** ppzc) { return iSOCKETtestDaemon("localhost", ppzc); }, false,
         "host localhost: no challenge from the daemon: Connection timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int iSilentPort = 0;
        int iSilent = listenOnLoopback(&iSilentPort);
        ASSERT_GE(iSilent, 0);
        std::atomic<bool> boDone{false};
        std::thread silent([&] {
            int iConnection = accept(iSilent, nullptr, nullptr);
            ptSOCKETsession session;
            char* pzcCheck = nullptr;
            if (iConnection >= 0 && (!c.boChecks || iSOCKETcheckPeer(iConnection, &key, 10, &session, &pzcCheck) == 0))
                while (!boDone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (iConnection >= 0)
                close(iConnection);
        });
        giTestServicePort = iSilentPort;
        auto tStart = std::chrono::steady_clock::now();
        int iRc = c.call(&pzcError);
        auto llSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tStart).count();
        boDone = true;
        silent.join();
        close(iSilent);
        giTestServicePort = iPort;
        EXPECT_EQ(iRc, -1);
        ASSERT_NE(pzcError, nullptr);
        EXPECT_STREQ(pzcError, c.pzcWhy);
        EXPECT_LT(llSeconds, 2 * 3);
    }
    vSOCKETforgetKey(&key);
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
        return iSOCKETserveSession(aiPair[1], nullptr, &pzcError);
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
    std::string strPath = serve("data", strFile);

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
    // The daemon's message line, quotable within another.
    EXPECT_STREQ(pzcError, "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR nobodyhere");

    int64_t llSize = 0;
    int iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0);
    EXPECT_EQ(llSize, 10000);
    char acBlock[4096];
    // Right after the open, block -1 is the first block.
    EXPECT_EQ(iSOCKETreadFile(iSocket, -1, 64, acBlock, &pzcError), 64);
    EXPECT_EQ(std::string(acBlock, 64), strFile.substr(0, 64));
    // The last, partial block comes whole, zero-filled past the end.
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
    // A position the daemon refuses (before the file's start) is a failure
    // with its reason, and the connection stays open.
    pzcError = nullptr;
    EXPECT_EQ(iSOCKETlseekFile(iSocket, 1, -64, 0, &pzcError), -1);
    ASSERT_NE(pzcError, nullptr);
    EXPECT_NE(std::string(pzcError).find("Invalid argument"), std::string::npos) << pzcError;
    EXPECT_EQ(iSOCKETreadFile(iSocket, 0, 64, acBlock, &pzcError), 64);
    EXPECT_EQ(iSOCKETcloseFile(iSocket, &pzcError), 0);

    // The last, partial block is not made whole with bytes that are not in the
    // file: the daemon sends what it read and ends the connection, so the
    // read fails instead of handing out made-up data.
    iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0);
    EXPECT_EQ(iSOCKETreadFile(iSocket, 1, 4096, acBlock, &pzcError), 4096);
    EXPECT_EQ(iSOCKETreadFile(iSocket, 2, 4096, acBlock, &pzcError), -1);
    EXPECT_STREQ(pzcError, "connection ended before the whole block came");

    // A name whose request would pass 512 bytes is refused before sending.
    ochar* pocharLong = ocharCreateFromFixed(std::string(500, 'N').c_str(), 500, 1208);
    iSocket = iSOCKETopenFile("localhost", strUser.c_str(), strPath.c_str(), &llSize, &pzcError);
    ASSERT_GE(iSocket, 0);
    EXPECT_EQ(iSOCKETgetContainers(iSocket, pocharLong, 64, 1, 1208, acBlock, &pzcError), -1);
    ocharDestroy(pocharLong);
}

// A daemon whose host died without closing the connection sends nothing, not
// even an end of file: each call on an open file gives up after the
// configured wait. One that hangs up after the request fails the call at once.
// One that begins its answer (a header promising the largest frame, or the
// raw block) and then trickles a byte at a time is cut off once the answer
// has taken the configured wait, whatever its length.
TEST_F(Daemon, SilentOrVanishedDaemonEndsEveryWaitOfAnOpenFile)
{
    std::string strConfig = readFile(dir / "top/cfg/db2zal.cfg");
    strConfig.replace(strConfig.find("nettimeout = 3"), 14, "nettimeout = 1");
    write("top/cfg/db2zal.cfg", strConfig);
    configDestroyModule();
    ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);

    ochar* pocharName = ocharCreateFromFixed("USERSPACE1", 10, 1208);
    struct Call
    {
        const char* pzcName;
        std::function<int(int, char**)> call;
        int iResult;
        bool boClosed; // the call closes the connection when it fails
    };
    const Call calls[] = {
        {"close", [](int i, char** pp) { return iSOCKETcloseFile(i, pp); }, -1, true},
        {"read",
         [](int i, char** pp) {
             char ac[4096];
             return iSOCKETreadFile(i, 0, 4096, ac, pp);
         },
         -1, true},
        {"search",
         [&](int i, char** pp) {
             char ac[64];
             return iSOCKETgetContainers(i, pocharName, 64, 1, 1208, ac, pp);
         },
         -2, true},
        {"position", [](int i, char** pp) { return iSOCKETlseekFile(i, 0, 4096, 0, pp); }, -1, false},
    };
    enum Kind
    {
        SILENT,
        HANGS_UP,
        TRICKLES
    };
    struct Peer
    {
        const char* pzcName;
        Kind kind;
        const char* pzcCloseText; // the close's error text
    };
    const Peer peers[] = {{"silent", SILENT, "Connection timed out"},
                          {"hangs up", HANGS_UP, "Nothing to read"},
                          {"trickles", TRICKLES, "Connection timed out"}};
    for (const Peer& peer : peers) {
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(peer.pzcName) + ", " + c.pzcName);
            int aiPair[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
            // The client's side in a process of its own, so that a wait
            // without end fails the test instead of holding it.
            pid_t pid = forkRun([&] {
                close(aiPair[1]);
                char* pzcError = nullptr;
                if (c.call(aiPair[0], &pzcError) != c.iResult)
                    return 1;
                if (c.pzcName == std::string("close") && std::strcmp(pzcError, peer.pzcCloseText) != 0)
                    return 2;
                return (fcntl(aiPair[0], F_GETFD) == -1) == c.boClosed ? 0 : 3;
            });
            close(aiPair[0]);
            std::thread trickle;
            std::atomic<bool> boDone{false};
            if (peer.kind != SILENT) {
                struct pollfd pfd = {aiPair[1], POLLIN, 0};
                EXPECT_EQ(poll(&pfd, 1, 5000), 1);
                char acRequest[512];
                EXPECT_GT(read(aiPair[1], acRequest, sizeof acRequest), 0);
            }
            if (peer.kind == HANGS_UP)
                close(aiPair[1]);
            if (peer.kind == TRICKLES)
                trickle = std::thread([&] {
                    // A read is answered raw; the others with a frame.
                    std::string strSent = c.pzcName == std::string("read")
                                              ? std::string()
                                              : be32(kTCPIP_MSG_BIG) + be32(SOCKET_VERSION) + be32(SOCKET_REPLY_DONE);
                    if (!strSent.empty())
                        (void)!::write(aiPair[1], strSent.data(), strSent.size());
                    while (!boDone && send(aiPair[1], "x", 1, MSG_NOSIGNAL) == 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
            int iStatus = 0;
            EXPECT_TRUE(waitChild(pid, &iStatus, 3000));
            EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
            boDone = true;
            if (trickle.joinable())
                trickle.join();
            if (peer.kind != HANGS_UP)
                close(aiPair[1]);
        }
    }
    ocharDestroy(pocharName);
}

TEST_F(Daemon, FilesAreOnlyServedAfterTheSwitchToAnInstanceOwner)
{
    std::string strPath = serve("secret", "top secret");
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

    // A control file named by the peer is refused before the switch and after
    // it: the program would read it before it takes its user's identity. The
    // run then has no control file.
    write("named.ctl", "UNLOAD NAMED\n");
    std::string strNamed = (dir / "named.ctl").string();
    iSocket = connectRaw();
    auto refused = ask(iSocket, SOCKET_REQ_CONTROL_NAME, strNamed + '\0');
    EXPECT_EQ(refused.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(refused.second.rfind("VRKU347E open FAILURE ON FILE " + strNamed, 0), 0u) << refused.second;
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
    refused = ask(iSocket, SOCKET_REQ_CONTROL_NAME, strNamed + '\0');
    EXPECT_EQ(refused.first, SOCKET_REPLY_ERROR);
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETexecCmdLocal(nullptr, iSocket, ("-d SAMPLE --identity " + strUser).c_str(), &pzcError), 0);
    EXPECT_EQ(capture.text().find("VRKU901I CONTROL"), std::string::npos) << capture.text();
    EXPECT_EQ(readFile(strNamed), "UNLOAD NAMED\n");

    // A control text stored before the switch is the daemon's: it goes before
    // the switch, which leaves the connection no way to remove it.
    iSocket = connectRaw();
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_CHUNK, "UNLOAD BEFORE\n").first, SOCKET_REPLY_DONE);
    EXPECT_FALSE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    _vSOCKETclose(iSocket);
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
    std::string strData = serve("data", std::string(100, 'd'));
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
        {"search of more than 1 GiB", SOCKET_REQ_SEARCH, be32(65536) + be32(16385) + be32(1208) + be32(2) + "AB",
         "VRKU390E", true},
        {"negative record count", SOCKET_REQ_SEARCH, be32(64) + be32(0xFFFFFFFF) + be32(1208) + be32(2) + "AB",
         "VRKU390E", true},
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
    writeOwned("home/sqllib/db2nodes.cfg", "0 hosta 0\n\n1\thostb\t1  \n");
    int iSocket = connectRaw();
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_NODES, strUser + '\0'),
              std::make_pair(SOCKET_REPLY_LINE, std::string("0 hosta 0")));
    EXPECT_EQ(answer(iSocket), std::make_pair(SOCKET_REPLY_LINE, std::string("1 hostb 1")));
    EXPECT_EQ(answer(iSocket).first, SOCKET_REPLY_DONE);
    // The list goes to any peer: a link of either kind in its place, or a
    // file of another user's, hands out nothing of that file.
    const fs::path nodes = dir / "home/sqllib/db2nodes.cfg";
    const fs::path key = dir / "top/cfg/key";
    std::vector<std::function<void()>> planted = {
        [&] { fs::create_symlink(key, nodes); },
        [&] { fs::create_hard_link(key, nodes); },
    };
    // Another user's file needs the superuser to make.
    if (geteuid() == 0)
        planted.push_back([&] {
            write("home/sqllib/db2nodes.cfg", "0 hosta 0\n");
            ASSERT_EQ(chown(nodes.c_str(), uidOwner + 1, gidOwner), 0);
        });
    for (const auto& plant : planted) {
        fs::remove(nodes);
        plant();
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_NODES, strUser + '\0'),
                  std::make_pair(SOCKET_REPLY_ERROR, "VRKU347E open FAILURE ON FILE " + nodes.string() +
                                                         " (not a plain file of the instance owner's)\n"));
    }
    auto refused = ask(iSocket, SOCKET_REQ_NODES, std::string("nobodyhere") + '\0');
    EXPECT_EQ(refused.first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(refused.second, "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR nobodyhere\n");
    // Of the configuration file only what another host of the instance needs
    // goes out: not the key file, the daemon's limits or users, comments, or
    // anything of a section.
    std::string strConfig = readFile(dir / "top/cfg/db2zal.cfg");
    write("top/cfg/db2zal.cfg", "# netkey = /secret\ndb2instance = db2inst1\n" + strConfig +
                                    "netusers = fred\nnetoutdir = /srv/out\nDB2DBDFT = SAMPLE\n[section]\n"
                                    "instusers = db2inst1:fred\n");
    auto config = ask(iSocket, SOCKET_REQ_CONFIG, "");
    EXPECT_EQ(config, std::make_pair(SOCKET_REPLY_LINE, std::string("db2instance = db2inst1")));
    auto insthomes = answer(iSocket);
    EXPECT_EQ(insthomes.second.rfind("insthomes = other:/nowhere", 0), 0u) << insthomes.second;
    EXPECT_EQ(answer(iSocket), std::make_pair(SOCKET_REPLY_LINE, std::string("DB2DBDFT = SAMPLE")));
    EXPECT_EQ(answer(iSocket).first, SOCKET_REPLY_DONE);
    // A first code 0 ends the connection without a reply.
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, 0, nullptr, 0), 0);
    EXPECT_TRUE(closedByPeer(iSocket));
    close(iSocket);
}

} // namespace
