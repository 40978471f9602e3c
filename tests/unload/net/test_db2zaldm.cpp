// The daemon program db2zaldm over the fixture installation: one connection
// handed to it on descriptor 0 as with --inetd, its refusal to start without
// a key, and the listener on a loopback address of the test's own, which
// serves a good client while a thousand peers stall in their check, and ends
// its connection children with itself.
#include "daemon_fixture.h"

#include "failalloc.h"
#include "failure_check.h"
#include "print_capture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// db2zaldm --foreground on a free loopback port named by the port key, its
// standard error in a file; it is this process's child.
struct Foreground
{
    pid_t pid = -1;
    fs::path err;
    struct sockaddr_in addr = {};
};

class DaemonProgram : public Daemon
{
protected:
    static std::string binary() { return std::string(ZAL_BINARY_DIR) + "/daemon/db2zaldm"; }

    void SetUp() override
    {
        if (!fs::exists(binary()))
            GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
        Daemon::SetUp();
    }

    // Starts the program on one end of a socket pair; the other end is ours.
    // strProgram, when given, runs instead of the daemon with vecEnv set and
    // its standard error in pathErr.
    pid_t start(int* piSocket, bool boTopzal, std::vector<const char*> vecOptions = {"--inetd"},
                const std::string& strProgram = "", const std::vector<std::pair<std::string, std::string>>& vecEnv = {},
                const fs::path& pathErr = {})
    {
        int aiPair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, aiPair), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(aiPair[1], 0);
            close(aiPair[0]);
            close(aiPair[1]);
            if (!pathErr.empty()) {
                int iFd = open(pathErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(iFd, 2);
                close(iFd);
            }
            if (!boTopzal)
                unsetenv("TOPZAL");
            setenv("LANG", "C", 1);
            for (const auto& [strName, strValue] : vecEnv)
                setenv(strName.c_str(), strValue.c_str(), 1);
            vecOptions.insert(vecOptions.begin(), "db2zaldm");
            vecOptions.push_back(nullptr);
            execv(strProgram.empty() ? binary().c_str() : strProgram.c_str(),
                  const_cast<char* const*>(vecOptions.data()));
            _exit(127);
        }
        children.emplace_back(pid);
        close(aiPair[1]);
        *piSocket = aiPair[0];
        return pid;
    }

    // Runs the program in daemon mode with the options (and a marker in its
    // environment when given); its standard error and the status of the
    // launching process.
    std::pair<int, std::string> launch(const std::vector<std::string>& vecOptions, const std::string& strMarker = "")
    {
        int aiPipe[2];
        EXPECT_EQ(pipe(aiPipe), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(aiPipe[1], 2);
            close(aiPipe[0]);
            close(aiPipe[1]);
            setenv("LANG", "C", 1);
            if (!strMarker.empty())
                setenv("ZAL_TEST_MARKER", strMarker.c_str(), 1);
            std::vector<const char*> vecArgv = {"db2zaldm"};
            for (const std::string& str : vecOptions)
                vecArgv.push_back(str.c_str());
            vecArgv.push_back(nullptr);
            execv(binary().c_str(), const_cast<char* const*>(vecArgv.data()));
            _exit(127);
        }
        close(aiPipe[1]);
        int iStatus = 0;
        EXPECT_TRUE(waitChild(pid, &iStatus, 10000));
        std::string strErr = drain(aiPipe[0], 5000);
        close(aiPipe[0]);
        return {WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, strErr};
    }

    std::string strBaseConfig;
    // The daemons the test started: killed and reaped when it ends, however.
    std::list<ChildGuard> children;

    // strErr, when given, is standard error instead of a file of the test's;
    // strProgram, when given, runs instead of the daemon with vecEnv set.
    Foreground startForeground(const char* pzcErr = nullptr, const std::string& strProgram = "",
                               const std::vector<std::pair<std::string, std::string>>& vecEnv = {})
    {
        Foreground fg;
        int iProbe = socket(AF_INET, SOCK_STREAM, 0);
        fg.addr.sin_family = AF_INET;
        fg.addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(iProbe, reinterpret_cast<sockaddr*>(&fg.addr), sizeof fg.addr), 0);
        socklen_t len = sizeof fg.addr;
        getsockname(iProbe, reinterpret_cast<sockaddr*>(&fg.addr), &len);
        close(iProbe);
        // Each start names its own port in the installation's file.
        if (strBaseConfig.empty())
            strBaseConfig = readFile(dir / "top/cfg/db2zal.cfg");
        write("top/cfg/db2zal.cfg",
              strBaseConfig + "netaddress = 127.0.0.1\nnetport = " + std::to_string(ntohs(fg.addr.sin_port)) + "\n");
        fg.err = pzcErr != nullptr ? fs::path(pzcErr) : dir / "foreground.err";
        std::fflush(nullptr);
        fg.pid = fork();
        if (fg.pid == 0) {
            int iFd = open(fg.err.c_str(), O_WRONLY | O_CREAT | (pzcErr != nullptr ? 0 : O_TRUNC), 0600);
            dup2(iFd, 2);
            close(iFd);
            setenv("LANG", "C", 1);
            // A crash of the test's daemon leaves no core behind.
            struct rlimit limitCore = {0, 0};
            setrlimit(RLIMIT_CORE, &limitCore);
            for (const auto& [strName, strValue] : vecEnv)
                setenv(strName.c_str(), strValue.c_str(), 1);
            std::string strRun = strProgram.empty() ? binary() : strProgram;
            execl(strRun.c_str(), "db2zaldm", "--foreground", static_cast<char*>(nullptr));
            _exit(127);
        }
        children.emplace_back(fg.pid);
        return fg;
    }

    // A connection to the daemon's port, once it accepts (within 5 s), and
    // whether it came.
    static bool connectTo(const Foreground& fg, int* piSocket)
    {
        *piSocket = -1;
        return eventually(
            [&] {
                if (*piSocket >= 0)
                    close(*piSocket);
                *piSocket = socket(AF_INET, SOCK_STREAM, 0);
                return connect(*piSocket, reinterpret_cast<const sockaddr*>(&fg.addr), sizeof fg.addr) == 0;
            },
            5000);
    }

    // Whether the daemon accepts on its port and checks a peer with the key:
    // it is in its loop, its handlers installed.
    bool servesWithKey(const Foreground& fg) const
    {
        int iSocket = -1;
        bool boChecked = connectTo(fg, &iSocket) && checkWithKey(iSocket, strKey);
        close(iSocket);
        return boChecked;
    }

    // What one connection of a swept daemon came to: its session's replies
    // (one code each, a refusal's text after its code), the daemon's log and
    // its status once stopped.
    struct ConnectionRun
    {
        std::string strReplies;
        std::string strErr;
        int iStatus = 0;
    };

    // The session a client holds with a daemon: the partition list, the
    // configuration, the user switch, a file opened and read by a block, a
    // control text and a run whose lines are relayed, and the close, which
    // ends the connection. The replies up to the first refusal or end.
    std::string connectionSession(const Foreground& fg, const std::string& strData) const
    {
        int iSocket = -1;
        if (!connectTo(fg, &iSocket)) {
            close(iSocket);
            return "unconnected";
        }
        return connectionSession(iSocket, "localhost", strData);
    }

    // The same on a connection made, whose peer checks for strHost; it closes it.
    std::string connectionSession(int iSocket, const std::string& strHost, const std::string& strData) const
    {
        std::string strReplies;
        if (!checkWithKey(iSocket, strKey, strHost)) {
            close(iSocket);
            return "unchecked";
        }
        auto one = [&](int32_t iCode, const std::string& strPayload) {
            if (_iSOCKETsendMessage(iSocket, iCode, strPayload.data(), static_cast<uint32_t>(strPayload.size())) != 0)
                return false;
            for (;;) {
                auto reply = answer(iSocket);
                strReplies += std::to_string(reply.first) + " ";
                if (reply.first == SOCKET_REPLY_ERROR)
                    strReplies += reply.second;
                if (reply.first != SOCKET_REPLY_LINE)
                    return reply.first == SOCKET_REPLY_DONE;
            }
        };
        bool boOn = one(SOCKET_REQ_NODES, strUser + '\0') && one(SOCKET_REQ_CONFIG, "") &&
                    one(SOCKET_REQ_SWITCH_USER, strUser + '\0') && one(SOCKET_REQ_OPEN, strData + '\0');
        if (boOn && _iSOCKETsendMessage(iSocket, SOCKET_REQ_READ, (be32(4096) + be32(1)).data(), 8) == 0) {
            std::string strBlock(4096, '\0');
            char* pzcError = nullptr;
            boOn =
                recv(iSocket, strBlock.data(), strBlock.size(), MSG_WAITALL) == 4096 &&
                strBlock == std::string(4096, 'd') &&
                _iSOCKETcheckRawTag(iSocket, strBlock.data(), strBlock.size(), _llSOCKETdeadline(10), &pzcError) == 0;
            strReplies += boOn ? "block " : "";
        }
        boOn = boOn && one(SOCKET_REQ_TEST, "") && one(SOCKET_REQ_CONTROL_TEXT, "UNLOAD TABLESPACE X\n") &&
               one(SOCKET_REQ_RUN_LINES, "-d SAMPLE --identity " + strUser + '\0') && one(SOCKET_REQ_CLOSE, "");
        // After a refusal the connection ends at once.
        if (!boOn)
            (void)_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0);
        // The child's end is awaited, so that its count is written.
        (void)drain(iSocket, 5000);
        close(iSocket);
        return strReplies;
    }

    // Nothing crashed, and the process ended by itself; a listener
    // (boListener) stopped well.
    static void expectSound(const ConnectionRun& run, bool boListener)
    {
        EXPECT_EQ(run.strErr.find("Sanitizer"), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strErr.find("runtime error"), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strErr.find("terminate called"), std::string::npos) << run.strErr;
        EXPECT_TRUE(WIFEXITED(run.iStatus) && (!boListener || WEXITSTATUS(run.iStatus) == 0))
            << "status 0x" << std::hex << run.iStatus << "\n"
            << run.strErr;
    }

    // A daemon program whose first connection fails its n-th counted call
    // (the mode's variables begin with strPrefix: STEP, AT, COUNT). The count
    // goes to a file any user can append to, since the child ends as the
    // run's user.
    class SweptConnection
    {
    public:
        // With boInetd the program serves the connection on descriptor 0
        // and the step armed is its start-up, which then runs to its end.
        SweptConnection(DaemonProgram* pfixture, std::string strProgram, std::string strPrefix,
                        std::vector<std::pair<std::string, std::string>> vecEnv, bool boInetd = false)
            : pfixture_(pfixture), strProgram_(std::move(strProgram)), strPrefix_(std::move(strPrefix)),
              vecEnv_(std::move(vecEnv)), boInetd_(boInetd)
        {
            char acCount[] = "/tmp/zal_count_XXXXXX";
            int iCount = mkstemp(acCount);
            EXPECT_GE(iCount, 0);
            close(iCount);
            count_ = acCount;
            strData_ = pfixture_->serve("data", std::string(8192, 'd'));
            pfixture_->writeOwned("home/sqllib/db2nodes.cfg", "0 hosta 0\n");
        }
        ~SweptConnection() { fs::remove(count_); }
        SweptConnection(const SweptConnection&) = delete;
        SweptConnection& operator=(const SweptConnection&) = delete;

        // The calls that the listener (0) or the child (1) counted for the
        // connection, -1 before it told them.
        int64_t counted(int iWhose) const
        {
            int64_t llMost = -1;
            std::istringstream is(readFile(count_));
            long lPid = 0;
            uint64_t ulSeen = 0;
            int iHit = 0, iWhoseLine = 0;
            while (is >> lPid >> ulSeen >> iHit >> iWhoseLine)
                if (iWhoseLine == iWhose)
                    llMost = std::max(llMost, static_cast<int64_t>(ulSeen));
            return llMost;
        }

        ConnectionRun run(uint64_t ulAt)
        {
            std::ofstream(count_, std::ios::trunc).close();
            fs::permissions(count_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
            auto vecEnv = vecEnv_;
            vecEnv.insert(vecEnv.end(), {{strPrefix_ + "STEP", boInetd_ ? "start" : "connection"},
                                         {strPrefix_ + "AT", std::to_string(ulAt)},
                                         {strPrefix_ + "COUNT", count_.string()}});
            ConnectionRun run;
            if (boInetd_) {
                const fs::path err = pfixture_->dir / "inetd.err";
                int iSocket = -1;
                pid_t pid = pfixture_->start(&iSocket, true, {"--inetd", "--foreground"}, strProgram_, vecEnv, err);
                run.strReplies = pfixture_->connectionSession(iSocket, thisHost(), strData_);
                EXPECT_TRUE(waitChild(pid, &run.iStatus, 10000));
                run.strErr = readFile(err);
            } else {
                Foreground fg = pfixture_->startForeground(nullptr, strProgram_, vecEnv);
                run.strReplies = pfixture_->connectionSession(fg, strData_);
                EXPECT_TRUE(pfixture_->servesWithKey(fg)) << readFile(fg.err);
                // The child may still be ending after it closed the
                // connection: the listener's stop would end it before it
                // told its count.
                EXPECT_TRUE(eventually([&] { return counted(0) >= 0 && counted(1) >= 0; }, 5000));
                EXPECT_EQ(waitpid(fg.pid, &run.iStatus, WNOHANG), 0) << "the listener ended";
                kill(fg.pid, SIGTERM);
                EXPECT_TRUE(waitChild(fg.pid, &run.iStatus, 5000));
                run.strErr = readFile(fg.err);
            }
            // A connection's directory holds control texts and credentials:
            // one that could not go is named in the log (and taken away here,
            // as the daemon's next start would).
            for (const auto& entry : fs::directory_iterator(pfixture_->dir / "tmp")) {
                if (entry.path().filename().string().rfind(SOCKET_DIR_PREFIX, 0) != 0)
                    continue;
                EXPECT_NE(run.strErr.find("VRKU347E unlink FAILURE ON FILE " + entry.path().string()),
                          std::string::npos)
                    << entry.path() << "\n"
                    << run.strErr;
                fs::remove_all(entry.path());
            }
            return run;
        }

        // What a sweep came to: the calls counted (by the listener and the
        // child), the runs made, and those that ended with a message.
        struct Counts
        {
            uint64_t ulCalls = 0, ulRuns = 0, ulEnded = 0;
            int64_t llListener = -1, llChild = -1;
        };

        // The connection with no call failing, then with every k-th counted
        // call failing in turn (at most eight runs; every one with boAll):
        // each run is sound, and serves as the first did or ends with a
        // message; with boTransparent it serves as the first did.
        Counts sweep(bool boAll, bool boTransparent, bool (*pfnInShard)(uint64_t))
        {
            Counts counts;
            ConnectionRun served = run(0);
            counts.llListener = counted(0);
            counts.llChild = counted(1);
            if (!WIFEXITED(served.iStatus) || WEXITSTATUS(served.iStatus) != 0 ||
                served.strReplies.find("block") == std::string::npos ||
                std::max(counts.llListener, counts.llChild) <= 0) {
                ADD_FAILURE() << "not served without failures:\n" << served.strReplies << "\n" << served.strErr;
                return counts;
            }
            counts.ulCalls = static_cast<uint64_t>(std::max(counts.llListener, counts.llChild));
            uint64_t ulStride = boAll ? 1 : std::max<uint64_t>(1, counts.ulCalls / 8);
            for (uint64_t ulAt = 1; ulAt <= counts.ulCalls; ulAt += ulStride) {
                if (pfnInShard != nullptr && !pfnInShard(ulAt))
                    continue;
                SCOPED_TRACE("call " + std::to_string(ulAt));
                ConnectionRun failed = run(ulAt);
                counts.ulRuns++;
                expectSound(failed, !boInetd_);
                // A connection served on descriptor 0 ends its process too.
                if (failed.strReplies == served.strReplies &&
                    (!boInetd_ || (WIFEXITED(failed.iStatus) && WEXITSTATUS(failed.iStatus) == 0)))
                    continue;
                counts.ulEnded++;
                EXPECT_FALSE(boTransparent) << failed.strReplies << "\n" << failed.strErr;
                EXPECT_TRUE(failureExplained(8, failed.strErr + failed.strReplies)) << failed.strReplies;
            }
            return counts;
        }

    private:
        DaemonProgram* pfixture_;
        std::string strProgram_, strPrefix_;
        std::vector<std::pair<std::string, std::string>> vecEnv_;
        bool boInetd_;
        fs::path count_;
        std::string strData_;
    };
};

TEST_F(DaemonProgram, ServesTheConnectionOnDescriptorZero)
{
    int iSocket = -1;
    pid_t pid = start(&iSocket, true);
    ASSERT_TRUE(checkWithKey(iSocket, strKey, thisHost()));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    close(iSocket);

    // A peer with another key gets the challenge and nothing else.
    pid = start(&iSocket, true);
    EXPECT_FALSE(checkWithKey(iSocket, "not the key of this installation, not at all", thisHost()));
    EXPECT_EQ(drain(iSocket), "");
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_EQ(WEXITSTATUS(iStatus), 16);
    close(iSocket);
}

TEST_F(DaemonProgram, FailedStartUpWritesNothingAndFails)
{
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

TEST_F(DaemonProgram, TracesEachRequestButNeverARunsOptions)
{
    std::string strTrace = (dir / "trace").string();
    std::string strOption = "--trace=" + strTrace;
    std::string strData = serve("data", std::string(8192, 'd'));
    int iSocket = -1;
    pid_t pid = start(&iSocket, true, {"--inetd", strOption.c_str()});
    ASSERT_TRUE(checkWithKey(iSocket, strKey, thisHost()));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_SWITCH_USER, strUser + '\0').first, SOCKET_REPLY_DONE);
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_OPEN, strData + '\0').first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_READ, (be32(4096) + be32(1)).data(), 8), 0);
    std::string strBlock(4096, '\0');
    EXPECT_EQ(recv(iSocket, strBlock.data(), strBlock.size(), MSG_WAITALL), 4096);
    EXPECT_EQ(strBlock, std::string(4096, 'd'));
    char* pzcError = nullptr;
    EXPECT_EQ(_iSOCKETcheckRawTag(iSocket, strBlock.data(), strBlock.size(), _llSOCKETdeadline(10), &pzcError), 0);
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_RUN_STATUS, "-u someone -p secret\0").first, SOCKET_REPLY_ERROR);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    close(iSocket);
    std::string strPid = std::to_string(pid);
    EXPECT_EQ(readFile(strTrace), strPid + " request 5 switch user " + strUser + "\n" + strPid + " request 7 open " +
                                      strData + "\n" + strPid + " request 8 read block 1 of 4096 bytes\n" + strPid +
                                      " request 11 run\n");
    EXPECT_EQ(permsOf(strTrace), fs::perms::owner_read | fs::perms::owner_write);

    // A trace file that is a link is not followed: the daemon does not start.
    fs::remove(strTrace);
    fs::create_symlink(dir / "elsewhere", strTrace);
    pid = start(&iSocket, true, {"--inetd", strOption.c_str()});
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_EQ(WEXITSTATUS(iStatus), 16);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    close(iSocket);

    // Nor is a second name of another file of the daemon's user.
    fs::remove(strTrace);
    write("other", "KEEP\n");
    fs::create_hard_link(dir / "other", strTrace);
    pid = start(&iSocket, true, {"--inetd", strOption.c_str()});
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_EQ(WEXITSTATUS(iStatus), 16);
    EXPECT_EQ(readFile(dir / "other"), "KEEP\n");
    close(iSocket);

    // A relative name is the operator's, where the daemon was started: not
    // one in its working directory, which every user shares.
    fs::remove(strTrace);
    fs::create_directories(dir / "shared");
    fs::path pathWas = fs::current_path();
    fs::current_path(dir);
    pid = start(&iSocket, true, {"--inetd", "--trace=trace"}, "", {{"TMPDIR", (dir / "shared").string()}});
    fs::current_path(pathWas);
    ASSERT_TRUE(checkWithKey(iSocket, strKey, thisHost()));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    close(iSocket);
    EXPECT_EQ(readFile(strTrace), std::to_string(pid) + " request 12 test\n");
    EXPECT_FALSE(fs::exists(dir / "shared" / "trace"));
}

TEST_F(DaemonProgram, RefusesToStartWithoutAUsableKey)
{
    std::string strConfig = readFile(dir / "top/cfg/db2zal.cfg");
    std::string strWithoutKey = "insthomes = " + strUser + ":" + (dir / "home").string() + "\n";
    struct Case
    {
        const char* pzcName;
        std::string strConfig;
        fs::perms keyPerms;
        std::string strMessage;
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"no key named", strWithoutKey, rw,
         "VRKU435E PARAMETER netkey NOT FOUND (SECTION db2zal.cfg) IN ZAL CONFIGURATION FILE \n"},
        {"a key others can read", strConfig, rw | fs::perms::others_read,
         "VRKU018E INVALID PARMLIB PARAMETER netkey=" + (dir / "top/cfg/key").string() +
             " (readable or writable by others than its owner (mode 0600 wanted))\n"},
        {"a limit out of range", strConfig + "netchildren = 0\n", rw,
         "VRKU018E INVALID PARMLIB PARAMETER netchildren=0 (1 to 4096 wanted)\n"},
        {"an address that is none", strConfig + "netaddress = localhost\n", rw,
         "VRKU018E INVALID PARMLIB PARAMETER netaddress=localhost (a dotted IPv4 address wanted)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        write("top/cfg/db2zal.cfg", c.strConfig);
        fs::permissions(dir / "top/cfg/key", c.keyPerms);
        // Started from a terminal, the start-up's messages reach it too.
        auto result = launch({"--service=kermit"});
        EXPECT_EQ(result.first, 16);
        EXPECT_EQ(result.second, c.strMessage);
        // With --inetd, nothing is written to the connection.
        int iSocket = -1;
        pid_t pid = start(&iSocket, true);
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
        EXPECT_EQ(WEXITSTATUS(iStatus), 16);
        EXPECT_EQ(drain(iSocket), "");
        close(iSocket);
    }
    // A test daemon without a key serves this host's own connections,
    // unchecked.
    write("top/cfg/db2zal.cfg", strWithoutKey);
    int iSocket = -1;
    pid_t pid = start(&iSocket, true, {"--inetd", "--test-local"});
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_EQ(_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0), 0);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    close(iSocket);
}

// A working directory the daemon cannot enter fails the start-up with its
// reason, where the daemon can still tell it.
TEST_F(DaemonProgram, RefusesToStartInAWorkingDirectoryItCannotEnter)
{
    write("not-a-directory", "");
    std::string strFile = (dir / "not-a-directory").string();
    setenv("TMPDIR", strFile.c_str(), 1);
    auto result = launch({"--service=kermit"});
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    EXPECT_EQ(result.first, 16);
    EXPECT_EQ(result.second, "VRKU395E ZAL DAEMON SERVICE ERROR (cannot enter the working directory " + strFile +
                                 ": Not a directory)\n");
}

// The process whose environment holds the marker, when it is alive.
pid_t findProcess(const std::string& strMarker)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string strName = entry.path().filename().string();
        if (strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string strCmdline = readFile(entry.path() / "environ");
        std::string strStat = readFile(entry.path() / "stat");
        size_t ulState = strStat.rfind(") ");
        if (strCmdline.find(strMarker) != std::string::npos && ulState != std::string::npos &&
            strStat[ulState + 2] != 'Z')
            return static_cast<pid_t>(std::stoi(strName));
    }
    return -1;
}

// The listener, on the port of the service kermit at a loopback address of
// this test's own, so that tests running at once do not meet.
class Listener : public DaemonProgram
{
protected:
    std::string strAddress;
    int iPort = 0;
    std::string strMarker;
    pid_t pidListener = -1;

    void SetUp() override
    {
        DaemonProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct servent* pservice = getservbyname("kermit", "tcp");
        if (pservice == nullptr)
            GTEST_SKIP() << "no service kermit in the services database";
        iPort = ntohs(static_cast<uint16_t>(pservice->s_port));
        pid_t pid = getpid();
        // An address of this process alone (22 bits of its id): test programs
        // that run side by side must not meet on one address and port.
        strAddress = "127." + std::to_string(64 + ((pid >> 15) & 0x7F)) + "." + std::to_string((pid >> 7) & 0xFF) +
                     "." + std::to_string((pid & 0x7F) + 1);
        int iProbe = socket(AF_INET, SOCK_STREAM, 0);
        int iReuse = 1;
        setsockopt(iProbe, SOL_SOCKET, SO_REUSEADDR, &iReuse, sizeof iReuse);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(iPort));
        inet_pton(AF_INET, strAddress.c_str(), &addr.sin_addr);
        bool boFree = bind(iProbe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(iProbe);
        if (!boFree)
            GTEST_SKIP() << "port " << iPort << " is in use at " << strAddress;
        write("top/cfg/db2zal.cfg",
              readFile(dir / "top/cfg/db2zal.cfg") + "netaddress = " + strAddress + "\nnetchildren = 4\n");
        // The marker in its environment finds the detached process.
        strMarker = "zalnet-marker-" + std::to_string(pid);
        // A small descriptor limit: a thousand stalled peers must not run the
        // listener out of descriptors.
        struct rlimit limitOwn;
        getrlimit(RLIMIT_NOFILE, &limitOwn);
        struct rlimit limitSmall = limitOwn;
        limitSmall.rlim_cur = std::min<rlim_t>(limitOwn.rlim_cur, 128);
        setrlimit(RLIMIT_NOFILE, &limitSmall);
        auto result = launch({"--service=kermit"}, strMarker);
        setrlimit(RLIMIT_NOFILE, &limitOwn);
        ASSERT_EQ(result.first, 0) << result.second;
        ASSERT_TRUE(eventually([&] { return (pidListener = findProcess(strMarker)) > 0; }, 5000));
        giTestServicePort = iPort;
        char* pzcError = nullptr;
        ASSERT_TRUE(eventually([&] { return iSOCKETtestDaemon(strAddress.c_str(), &pzcError) == 0; }, 5000))
            << (pzcError != nullptr ? pzcError : "");
    }

    void TearDown() override
    {
        if (pidListener > 0) {
            kill(pidListener, SIGTERM);
            EXPECT_TRUE(listenerEnded(5000));
            if (findProcess(strMarker) > 0)
                kill(pidListener, SIGKILL);
        }
        Daemon::TearDown();
    }

    // Whether the listener ended within the time given. Its environment's
    // marker goes with its memory, before its descriptors are closed; the
    // process descriptor is readable only once it has exited wholly.
    bool listenerEnded(int iMs) const
    {
        int iPidFd = static_cast<int>(syscall(SYS_pidfd_open, pidListener, 0));
        if (iPidFd < 0)
            return errno == ESRCH;
        struct pollfd pollExit = {iPidFd, POLLIN, 0};
        int iReady = poll(&pollExit, 1, iMs);
        close(iPidFd);
        return iReady == 1;
    }

    // An open connection to the listener, from the local address given (any
    // of 127/8), or from the one the system picks.
    int connectListener(const std::string& strFrom = "") const
    {
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(iPort));
        inet_pton(AF_INET, strAddress.c_str(), &addr.sin_addr);
        struct sockaddr_in addrFrom = {};
        addrFrom.sin_family = AF_INET;
        inet_pton(AF_INET, strFrom.c_str(), &addrFrom.sin_addr);
        // A loaded machine may turn a burst of connections away for a moment;
        // the listener itself must not.
        int iError = 0;
        for (int iTry = 0; iTry < 50; iTry++) {
            int iSocket = socket(AF_INET, SOCK_STREAM, 0);
            if (iSocket < 0) {
                iError = errno;
                break;
            }
            if ((strFrom.empty() || bind(iSocket, reinterpret_cast<sockaddr*>(&addrFrom), sizeof addrFrom) == 0) &&
                connect(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                return iSocket;
            iError = errno;
            close(iSocket);
            if (iError != ECONNREFUSED && iError != EAGAIN && iError != ETIMEDOUT && iError != ECONNRESET)
                break;
            usleep(100000);
        }
        ADD_FAILURE() << "no connection to the listener: " << std::strerror(iError);
        return -1;
    }
};

TEST_F(Listener, StopsOnSigtermWithItsConnectionChildren)
{
    // A connection being served holds a child of the listener.
    int iSocket = connectListener();
    ASSERT_TRUE(checkWithKey(iSocket, strKey, strAddress));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    EXPECT_TRUE(eventually([&] { return childrenOf(pidListener) == 1; }, 20000));
    kill(pidListener, SIGTERM);
    EXPECT_TRUE(listenerEnded(5000));
    // The child ended too: the connection is closed.
    EXPECT_EQ(drain(iSocket), "");
    close(iSocket);
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETtestDaemon(strAddress.c_str(), &pzcError), SOCKET_RC_NO_CONNECTION)
        << (pzcError != nullptr ? pzcError : "");
    pidListener = -1;
}

// A connection child ended by a signal takes its directory with it: by its
// own handler, or, killed outright, by the listener that reaps it.
TEST_F(Listener, ConnectionChildEndedBySigtermOrSigkillLeavesNoDirectory)
{
    for (int iSignal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(iSignal));
        int iSocket = connectListener();
        ASSERT_TRUE(checkWithKey(iSocket, strKey, strAddress));
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
        // The connection holds a control text in its directory.
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_CHUNK, "UNLOAD TABLESPACE X\n").first, SOCKET_REPLY_DONE);
        EXPECT_FALSE(fs::is_empty(dir / "tmp"));
        pid_t pidChild = -1;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string strName = entry.path().filename().string();
            if (strName.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::string strStat = readFile(entry.path() / "stat");
            size_t ul = strStat.rfind(") ");
            if (ul != std::string::npos && strStat.size() > ul + 4 &&
                std::atoi(strStat.c_str() + ul + 4) == pidListener)
                pidChild = std::stoi(strName);
        }
        ASSERT_GT(pidChild, 0);
        kill(pidChild, iSignal);
        EXPECT_EQ(drain(iSocket), "");
        EXPECT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
        // Its directory went with it.
        EXPECT_TRUE(eventually([&] { return fs::is_empty(dir / "tmp"); }, 5000));
        close(iSocket);
    }
}

TEST_F(Listener, ServesAGoodClientWhileAThousandPeersStall)
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1200)
        GTEST_SKIP() << "fewer than 1200 descriptors allowed";
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Peers that open a connection and never finish their check: most send
    // nothing, some the first bytes of an answer.
    std::vector<int> vecStalled;
    for (int i = 0; i < 1000; i++) {
        int iSocket = connectListener();
        if (i % 3 == 0)
            send(iSocket, "ZALAU", 5, MSG_NOSIGNAL);
        vecStalled.push_back(iSocket);
    }
    // Good clients are served all the same.
    char* pzcError = nullptr;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(iSOCKETtestDaemon(strAddress.c_str(), &pzcError), 0) << (pzcError != nullptr ? pzcError : "");
    // No stalled peer holds a child.
    EXPECT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
    for (int iSocket : vecStalled)
        close(iSocket);
}

TEST_F(Listener, ServesACheckedClientWhileFourProcessesFlood)
{
    // Four processes open connections from an address of their own as fast
    // as they can and never answer the challenge; each keeps 100 open.
    // Outside the listeners' range 127.64 to 127.191.
    std::string strFlood = "127.250." + strAddress.substr(strAddress.find('.', 4) + 1);
    std::list<ChildGuard> flooders;
    for (int i = 0; i < 4; i++) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<int> vecOpen;
            auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < tEnd) {
                int iSocket = socket(AF_INET, SOCK_STREAM, 0);
                struct sockaddr_in addr = {};
                addr.sin_family = AF_INET;
                inet_pton(AF_INET, strFlood.c_str(), &addr.sin_addr);
                if (iSocket < 0 || bind(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                    _exit(1);
                addr.sin_port = htons(static_cast<uint16_t>(iPort));
                inet_pton(AF_INET, strAddress.c_str(), &addr.sin_addr);
                if (connect(iSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                    close(iSocket);
                    usleep(1000);
                    continue;
                }
                vecOpen.push_back(iSocket);
                if (vecOpen.size() > 100) {
                    close(vecOpen.front());
                    vecOpen.erase(vecOpen.begin());
                }
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        flooders.emplace_back(pid);
    }
    usleep(500000);
    int iServed = 0;
    std::string strWhy;
    for (int i = 0; i < 10; i++) {
        char* pzcError = nullptr;
        int iRc = iSOCKETtestDaemon(strAddress.c_str(), &pzcError);
        if (iRc == 0)
            iServed++;
        else
            strWhy += std::to_string(iRc) + " " + (pzcError != nullptr ? pzcError : "") + "\n";
    }
    for (ChildGuard& flooder : flooders)
        flooder.end();
    std::printf("[ FLOOD    ] a checked client served %d of 10 tries\n", iServed);
    EXPECT_GE(iServed, 9) << strWhy;
    // No flooding connection holds a child.
    EXPECT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
}

// Sixty-four addresses, each with sixteen connections that never answer the
// challenge and are opened again as soon as the daemon drops one, do not keep
// out a client the daemon has never seen: each of its tries comes from an
// address of its own.
TEST_F(Listener, ServesAFirstTimeClientWhileSixtyFourAddressesFlood)
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1200)
        GTEST_SKIP() << "fewer than 1200 descriptors allowed";
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::string strTail = strAddress.substr(strAddress.find('.', 4) + 1); // the listener's last two numbers
    std::vector<pid_t> vecFlooders;
    for (int iProcess = 0; iProcess < 4; iProcess++) {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // Sixteen addresses of this process, sixteen connections each.
            std::vector<std::vector<int>> vecOpen(16);
            auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < tEnd) {
                for (int i = 0; i < 16; i++) {
                    std::vector<int>& vecOf = vecOpen[static_cast<size_t>(i)];
                    // A connection the daemon dropped is opened again.
                    vecOf.erase(std::remove_if(vecOf.begin(), vecOf.end(),
                                               [](int iSocket) {
                                                   struct pollfd pfd = {iSocket, POLLRDHUP, 0};
                                                   if (poll(&pfd, 1, 0) == 1) {
                                                       close(iSocket);
                                                       return true;
                                                   }
                                                   return false;
                                               }),
                                vecOf.end());
                    while (vecOf.size() < 16) {
                        int iSocket = connectListener("127." + std::to_string(200 + iProcess) + "." +
                                                      std::to_string(i) + "." + std::to_string(1 + iProcess));
                        if (iSocket < 0)
                            break;
                        vecOf.push_back(iSocket);
                    }
                }
                usleep(10000);
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        vecFlooders.push_back(pid);
    }
    // The flood fills the daemon's table of checks first.
    usleep(1000000);
    int iServed = 0;
    std::string strWhy;
    for (int i = 0; i < 20; i++) {
        int iSocket = connectListener("127.248." + std::to_string(i) + "." + strTail.substr(strTail.find('.') + 1));
        if (iSocket >= 0 && checkWithKey(iSocket, strKey, strAddress) &&
            ask(iSocket, SOCKET_REQ_TEST, "").first == SOCKET_REPLY_DONE)
            iServed++;
        else
            strWhy += "try " + std::to_string(i) + " not served\n";
        if (iSocket >= 0) {
            (void)_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0);
            _vSOCKETclose(iSocket);
        }
    }
    for (pid_t pid : vecFlooders)
        kill(pid, SIGKILL);
    for (pid_t pid : vecFlooders) {
        int iStatus = 0;
        waitChild(pid, &iStatus, 5000);
    }
    std::printf("[ FLOOD    ] a first-time client served %d of 20 tries\n", iServed);
    EXPECT_GE(iServed, 19) << strWhy;
    EXPECT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
}

TEST_F(Listener, AFullDaemonAnswersBusy)
{
    // The fixture's listener serves four connections at once, two from one
    // address at most: a checked peer that holds two is told why a third is
    // not served, and two more from another address fill the daemon.
    std::string strOther = "127.249." + strAddress.substr(strAddress.find('.', 4) + 1);
    // The fixture's own first connection has ended and left its place.
    ASSERT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
    std::vector<int> vecHeld;
    for (int i = 0; i < 3; i++) {
        int iSocket = connectListener();
        bool boChecked = checkWithKey(iSocket, strKey, strAddress);
        if (i < 2) {
            ASSERT_TRUE(boChecked);
            EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
            vecHeld.push_back(iSocket);
            continue;
        }
        ASSERT_TRUE(boChecked);
        auto reply = answer(iSocket);
        EXPECT_EQ(reply.first, SOCKET_REPLY_ERROR);
        EXPECT_NE(reply.second.find("busy: the peer's address has as many connections served as its share"),
                  std::string::npos)
            << reply.second;
        _vSOCKETclose(iSocket);
    }
    for (int i = 0; i < 2; i++) {
        int iSocket = connectListener(strOther);
        ASSERT_TRUE(checkWithKey(iSocket, strKey, strAddress));
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
        vecHeld.push_back(iSocket);
    }
    ASSERT_TRUE(eventually([&] { return childrenOf(pidListener) == 4; }, 5000));
    PrintCapture capture;
    char* pzcError = nullptr;
    EXPECT_EQ(iSOCKETtestDaemon(strAddress.c_str(), &pzcError), SOCKET_RC_DAEMON_ERROR);
    EXPECT_NE(capture.text().find("VRKU395E ZAL DAEMON SERVICE ERROR (busy: "), std::string::npos) << capture.text();
    // A peer that goes away without its end request frees its place at once.
    _vSOCKETclose(vecHeld.back());
    vecHeld.pop_back();
    EXPECT_TRUE(eventually([&] { return iSOCKETtestDaemon(strAddress.c_str(), &pzcError) == 0; }, 1000));
    for (int iSocket : vecHeld)
        _vSOCKETclose(iSocket);
}

// A key holder whose address has its share of the daemon's places and that
// completes sixteen checks at once is refused at once: the listener's short
// wait for an ending child is not taken once for each of them, which would
// hold another address's client for seconds.
TEST_F(Listener, ABurstOfBusyPeersHoldsNoOtherPeer)
{
    std::string strOther = "127.249." + strAddress.substr(strAddress.find('.', 4) + 1);
    ASSERT_TRUE(eventually([&] { return childrenOf(pidListener) == 0; }, 5000));
    std::vector<int> vecHeld;
    for (int i = 0; i < 2; i++) {
        int iSocket = connectListener();
        ASSERT_TRUE(checkWithKey(iSocket, strKey, strAddress));
        EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
        vecHeld.push_back(iSocket);
    }
    std::vector<int> vecBurst;
    for (int i = 0; i < 16; i++)
        vecBurst.push_back(connectListener());
    std::vector<std::thread> vecThreads;
    for (int iSocket : vecBurst)
        vecThreads.emplace_back([&, iSocket] { (void)checkWithKey(iSocket, strKey, strAddress); });
    usleep(100000);
    auto tStart = std::chrono::steady_clock::now();
    int iSocket = connectListener(strOther);
    EXPECT_TRUE(checkWithKey(iSocket, strKey, strAddress));
    EXPECT_EQ(ask(iSocket, SOCKET_REQ_TEST, "").first, SOCKET_REPLY_DONE);
    auto llMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_LT(llMs, 2000);
    _vSOCKETclose(iSocket);
    for (std::thread& thread : vecThreads)
        thread.join();
    for (int iBurst : vecBurst)
        _vSOCKETclose(iBurst);
    for (int iHeld : vecHeld)
        _vSOCKETclose(iHeld);
}

TEST_F(Listener, SweepsConnectionDirectoriesOfEndedProcessesAtStart)
{
    // A directory that a killed connection process left, one of a process
    // that still runs, and another file of the same directory.
    std::string strTmp = (dir / "tmp").string();
    std::string strLeft = strTmp + "/" + SOCKET_DIR_PREFIX + "999999999.abcdef";
    std::string strLive = strTmp + "/" + SOCKET_DIR_PREFIX + std::to_string(getpid()) + ".abcdef";
    fs::create_directories(strLeft);
    write("tmp/" + std::string(SOCKET_DIR_PREFIX) + "999999999.abcdef/author.1", "fred\ns3cret\n");
    fs::create_directories(strLive);
    write("tmp/other", "");
    // The listener of the fixture was started before they existed: a second
    // one on the same address cannot bind, and says so, but sweeps before it tries.
    auto result = launch({"--service=kermit"});
    EXPECT_EQ(result.first, 16) << result.second;
    EXPECT_NE(result.second.find("Address already in use"), std::string::npos) << result.second;
    EXPECT_TRUE(eventually([&] { return !fs::exists(strLeft); }, 5000));
    EXPECT_TRUE(fs::exists(strLive));
    EXPECT_TRUE(fs::exists(dir / "tmp" / "other"));
    fs::remove_all(strLive);
    fs::remove(dir / "tmp" / "other");
}

} // namespace

// The program run in the fixture directory with the options: its exit
// status, standard output and standard error apart.
struct Told
{
    int iStatus;
    std::string strOut;
    std::string strErr;
};

Told runDaemon(const fs::path& dir, const std::string& strBinary, const std::string& strOptions, bool boTopzal)
{
    std::string strCommand = "cd " + dir.string() + " && " + (boTopzal ? "" : "env -u TOPZAL ") + "LANG=C " +
                             strBinary + " " + strOptions + " >" + (dir / "told.out").string() + " 2>" +
                             (dir / "told.err").string() + " </dev/null";
    int iStatus = std::system(strCommand.c_str());
    return {WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, readFile(dir / "told.out"), readFile(dir / "told.err")};
}

TEST_F(DaemonProgram, HelpVersionAndMistakesAreToldBeforeItStarts)
{
    struct Case
    {
        const char* pzcOptions;
        bool boTopzal;
        int iStatus;
        std::vector<std::string> vstrOut; // each somewhere in standard output
        std::string strErr;               // the whole of standard error
    };
    const Case cases[] = {
        {"--help",
         false,
         0,
         {"usage: db2zaldm ", "--service=NAME", "--trace=FILE", "--inetd", "--test-local", "--foreground",
          "\"db2zaldm2 5950/tcp\"", "netport"},
         ""},
        {"-v", false, 0, {"db2zaldm 02.02.003.02(051128)\n"}, ""},
        // A mistake stops it, named, with the installation in place.
        {"--bogus", true, 16, {}, "VRKU418E UNSUPPORTED OPTION --bogus (db2zaldm --help lists the options)\n"},
        {"--inetd stray", true, 16, {}, "VRKU418E UNSUPPORTED OPTION stray (db2zaldm --help lists the options)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOptions);
        Told told = runDaemon(dir, binary(), c.pzcOptions, c.boTopzal);
        EXPECT_EQ(told.iStatus, c.iStatus);
        for (const std::string& str : c.vstrOut)
            EXPECT_NE(told.strOut.find(str), std::string::npos) << str << "\n--- in ---\n" << told.strOut;
        if (c.vstrOut.empty()) {
            EXPECT_EQ(told.strOut, "");
        }
        EXPECT_EQ(told.strErr, c.strErr);
    }
}

// Help and version on a pipe whose reader has gone (a FIFO opened for reading
// and writing, made standard output and closed): the failed write is told
// and fails the program, which is not killed by SIGPIPE.
TEST_F(DaemonProgram, HelpAndVersionOnAPipeWithoutAReaderAreAFailedWrite)
{
    const fs::path fifo = dir / "gone.fifo";
    for (const char* pzcOption : {"--help", "-v"}) {
        SCOPED_TRACE(pzcOption);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string strCommand = "cd " + dir.string() + " && exec 6<>" + fifo.string() + " && exec 1>" + fifo.string() +
                                 " && exec 6<&- && LANG=C exec " + binary() + " " + pzcOption + " 2>" +
                                 (dir / "told.err").string() + " </dev/null";
        int iStatus = std::system(strCommand.c_str());
        ASSERT_TRUE(WIFEXITED(iStatus)) << "ended on a signal";
        EXPECT_EQ(WEXITSTATUS(iStatus), 16);
        EXPECT_EQ(readFile(dir / "told.err"), "VRKU347E write FAILURE ON FILE standard output (Broken pipe)\n");
    }
}

TEST_F(DaemonProgram, ServiceAndPortAreCheckedBeforeItDetaches)
{
    // A port that another socket listens on.
    int iBusy = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(iBusy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(iBusy, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(iBusy, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string strPort = std::to_string(ntohs(addr.sin_port));
    const std::string strConfig = readFile(dir / "top/cfg/db2zal.cfg");
    struct Case
    {
        const char* pzcName;
        std::string strConfig;
        const char* pzcOptions;
        std::string strErr;
    };
    const Case cases[] = {
        {"a service the services database lacks", strConfig, "--service=zal-no-such-service",
         "VRKU395E ZAL DAEMON SERVICE ERROR (services timeout ( zal-no-such-service, 5 sec.): no tcp service of "
         "that name in /etc/services)\nVRKU394E ZAL DAEMON EXECUTION ERROR (REASON CODE 2)\n"},
        {"a port in use", strConfig + "netaddress = 127.0.0.1\nnetport = " + strPort + "\n", "",
         "VRKU395E ZAL DAEMON SERVICE ERROR (port " + strPort +
             " of service db2zaldm2: Address already in use; another program listens there, such as a db2zaldm "
             "started before: stop it, or give netport another port)\nVRKU394E ZAL DAEMON EXECUTION ERROR (REASON "
             "CODE 3)\n"},
        {"a port that is none", strConfig + "netport = 70000\n", "",
         "VRKU395E ZAL DAEMON SERVICE ERROR (netport=70000 (a port from 1 to 65535 wanted))\n"
         "VRKU394E ZAL DAEMON EXECUTION ERROR (REASON CODE 2)\n"},
        {"a trace file that cannot be made", strConfig, "--service=kermit --trace=/nonexistent/dir/trace", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        write("top/cfg/db2zal.cfg", c.strConfig);
        Told told = runDaemon(dir, binary(), c.pzcOptions, true);
        EXPECT_EQ(told.iStatus, 16);
        if (!c.strErr.empty()) {
            EXPECT_EQ(told.strErr, c.strErr);
        } else {
            EXPECT_NE(told.strErr.find("/nonexistent/dir/trace"), std::string::npos) << told.strErr;
        }
    }
    close(iBusy);
}

TEST_F(DaemonProgram, ForegroundServesOnThePortKeyAndLogsToStandardError)
{
    Foreground fg = startForeground();
    EXPECT_TRUE(servesWithKey(fg)) << readFile(fg.err);
    EXPECT_EQ(waitpid(fg.pid, nullptr, WNOHANG), 0) << "it detached or ended";
    kill(fg.pid, SIGTERM);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(fg.pid, &iStatus, 5000));
    std::string strErr = readFile(fg.err);
    EXPECT_EQ(strErr.rfind("VRKU348I STARTING ZAL NETWORK SERVICES.\n", 0), 0u) << strErr;
    EXPECT_NE(strErr.find("VRKU349I STOPPING ZAL NETWORK SERVICES.\n"), std::string::npos) << strErr;
}

// A key holder that promises the largest request and sends it a byte every
// few milliseconds, or a peer that never completes its check, holds its
// connection no longer than the configured wait (3 seconds here) for the
// request or the check, on the listener's port as with --inetd; the daemon's
// log names the peer and why it was cut.
TEST_F(DaemonProgram, APeerThatTricklesIsCutAtTheConfiguredWait)
{
    Foreground fg = startForeground();
    ASSERT_TRUE(servesWithKey(fg)) << readFile(fg.err);
    const fs::path inetdErr = dir / "inetd.err";
    struct Case
    {
        const char* pzcName;
        bool boInetd;
        bool boChecked; // the peer proves the key first
        std::string strLogged;
    };
    const std::string strRequest = "no whole request within 3 seconds (nettimeout))\n";
    const std::string strCheck = "did not prove the installation's key in time)\n";
    const Case cases[] = {
        {"request", false, true, "VRKU395E ZAL DAEMON SERVICE ERROR (peer 127.0.0.1: " + strRequest},
        {"peer check", false, false, "VRKU395E ZAL DAEMON SERVICE ERROR (peer 127.0.0.1: " + strCheck},
        {"request with --inetd", true, true,
         "VRKU395E ZAL DAEMON SERVICE ERROR (peer on a local socket: " + strRequest},
        {"peer check with --inetd", true, false,
         "VRKU395E ZAL DAEMON SERVICE ERROR (peer on a local socket: " + strCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        int iSocket = -1;
        pid_t pidInetd = -1;
        if (c.boInetd)
            pidInetd = start(&iSocket, true, {"--inetd", "--foreground"}, "", {}, inetdErr);
        else
            ASSERT_TRUE(connectTo(fg, &iSocket));
        std::string strSent = be32(kTCPIP_MSG_BIG) + be32(SOCKET_VERSION) + be32(SOCKET_REQ_CHUNK);
        if (c.boChecked) {
            ASSERT_TRUE(checkWithKey(iSocket, strKey, c.boInetd ? thisHost() : "localhost"));
        } else {
            char acHello[SOCKET_HELLO_SIZE];
            ASSERT_EQ(recv(iSocket, acHello, sizeof acHello, MSG_WAITALL), static_cast<ssize_t>(sizeof acHello));
            strSent = std::string(acHello, SOCKET_MAGIC_SIZE);
        }
        ASSERT_EQ(send(iSocket, strSent.data(), strSent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(strSent.size()));
        // A byte every 20 ms would make the answer of the check whole after
        // some 7 s, the request after some 20 minutes.
        auto tStart = std::chrono::steady_clock::now();
        bool boCut = false;
        while (!boCut && std::chrono::steady_clock::now() - tStart < std::chrono::seconds(20)) {
            boCut = send(iSocket, "x", 1, MSG_NOSIGNAL) != 1;
            struct pollfd pfd = {iSocket, POLLIN, 0};
            char ac[512];
            if (!boCut && poll(&pfd, 1, 20) == 1)
                boCut = recv(iSocket, ac, sizeof ac, 0) <= 0;
        }
        auto llSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tStart).count();
        EXPECT_TRUE(boCut);
        EXPECT_LT(llSeconds, 3 + 3);
        _vSOCKETclose(iSocket);
        const fs::path err = c.boInetd ? inetdErr : fg.err;
        if (c.boInetd) {
            int iStatus = 0;
            EXPECT_TRUE(waitChild(pidInetd, &iStatus, 5000));
            EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 16) << iStatus;
        }
        EXPECT_TRUE(eventually([&] { return readFile(err).find(c.strLogged) != std::string::npos; }, 5000))
            << readFile(err);
    }
    kill(fg.pid, SIGTERM);
    int iStatus = 0;
    EXPECT_TRUE(waitChild(fg.pid, &iStatus, 5000));
}

#ifdef ZAL_DAEMON_FAILALLOC
// The start-up with each of its allocations failing in turn (every k-th, at
// most eight runs; every one with ZAL_FAILALLOC_ALL): the daemon ends with a
// message and a code of 8 or more, or it listens, serves and stops well; it
// never crashes or leaks.
TEST_F(DaemonProgram, EveryFailedAllocationOfTheStartUpEndsWithAMessageOrServes)
{
    const fs::path count = dir / "count";
    // The allocations the start-up made, and whether it came to listen.
    auto counted = [&](bool* pboListening) {
        uint64_t ulSeen = 0;
        int iHit = 0, iListening = 0;
        long lPid = 0;
        std::istringstream is(readFile(count));
        *pboListening = false;
        if (!(is >> lPid >> ulSeen >> iHit >> iListening))
            return uint64_t{0};
        *pboListening = iListening != 0;
        return ulSeen;
    };
    // One start, failing allocation ulAt: how it ended, and what it said.
    auto runAt = [&](uint64_t ulAt, int* piStatus, bool* pboListened) {
        fs::remove(count);
        Foreground fg = startForeground(nullptr, ZAL_DAEMON_FAILALLOC,
                                        {{"ZAL_FAILALLOC_STEP", "start"},
                                         {"ZAL_FAILALLOC_AT", std::to_string(ulAt)},
                                         {"ZAL_FAILALLOC_COUNT", count.string()}});
        // It ends, or it says that it listens.
        bool boEnded = false;
        EXPECT_TRUE(eventually(
            [&] {
                boEnded = waitpid(fg.pid, piStatus, WNOHANG) == fg.pid;
                return boEnded || counted(pboListened) != 0;
            },
            10000));
        if (!boEnded && *pboListened) {
            EXPECT_TRUE(servesWithKey(fg)) << readFile(fg.err);
            kill(fg.pid, SIGTERM);
        }
        if (!boEnded) {
            EXPECT_TRUE(waitChild(fg.pid, piStatus, 5000));
        }
        return readFile(fg.err);
    };
    int iStatus = 0;
    bool boListened = false;
    std::string strErr = runAt(0, &iStatus, &boListened);
    ASSERT_TRUE(boListened) << strErr;
    uint64_t ulAllocations = counted(&boListened);
    ASSERT_GT(ulAllocations, 0u) << strErr;
    ASSERT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << strErr;
    uint64_t ulStride = std::getenv("ZAL_FAILALLOC_ALL") != nullptr ? 1 : std::max<uint64_t>(1, ulAllocations / 8);
    uint64_t ulRuns = 0, ulFailed = 0, ulServed = 0;
    for (uint64_t ulAt = 1; ulAt <= ulAllocations; ulAt += ulStride) {
        if (!failallocInShard(ulAt))
            continue;
        SCOPED_TRACE("allocation " + std::to_string(ulAt));
        strErr = runAt(ulAt, &iStatus, &boListened);
        ulRuns++;
        EXPECT_EQ(strErr.find("Sanitizer"), std::string::npos) << strErr;
        EXPECT_EQ(strErr.find("terminate called"), std::string::npos) << strErr;
        EXPECT_TRUE(WIFEXITED(iStatus)) << "status 0x" << std::hex << iStatus << "\n" << strErr;
        if (!WIFEXITED(iStatus))
            continue;
        if (boListened && WEXITSTATUS(iStatus) == 0) {
            ulServed++;
            continue;
        }
        ulFailed++;
        EXPECT_TRUE(failureExplained(WEXITSTATUS(iStatus), strErr));
    }
    std::printf("[ SWEEP    ] daemon start-up: %llu allocations; %llu runs: %llu failed with a message, %llu served\n",
                static_cast<unsigned long long>(ulAllocations), static_cast<unsigned long long>(ulRuns),
                static_cast<unsigned long long>(ulFailed), static_cast<unsigned long long>(ulServed));
}

// One connection, its listener's part and its child's, with each of their
// allocations failing in turn (every k-th, at most eight runs; every one with
// ZAL_FAILALLOC_ALL): the session's requests are answered as with memory to
// spare, or the connection ends with a message in the daemon's log or its
// reply; the listener never ends by it, serves the next connection and stops
// well, nothing crashes or leaks, and no connection directory is left.
TEST_F(DaemonProgram, EveryFailedAllocationOfAConnectionEndsItWithAMessageOrServesIt)
{
    SweptConnection swept(this, ZAL_DAEMON_FAILALLOC, "ZAL_FAILALLOC_", {});
    SweptConnection::Counts counts = swept.sweep(std::getenv("ZAL_FAILALLOC_ALL") != nullptr, false, failallocInShard);
    std::printf("[ SWEEP    ] daemon connection: %llu allocations (listener %lld, child %lld); %llu runs: %llu "
                "ended with a message\n",
                static_cast<unsigned long long>(counts.ulCalls), static_cast<long long>(counts.llListener),
                static_cast<long long>(counts.llChild), static_cast<unsigned long long>(counts.ulRuns),
                static_cast<unsigned long long>(counts.ulEnded));
}

// The same session served on descriptor 0 (--inetd), its start-up with it:
// the process serves as with memory to spare and ends with 0, or it ends
// with 8 or more and a message in its log or its reply.
TEST_F(DaemonProgram, EveryFailedAllocationOfAnInetdConnectionEndsItWithAMessageOrServesIt)
{
    SweptConnection swept(this, ZAL_DAEMON_FAILALLOC, "ZAL_FAILALLOC_", {}, true);
    SweptConnection::Counts counts = swept.sweep(std::getenv("ZAL_FAILALLOC_ALL") != nullptr, false, failallocInShard);
    std::printf("[ SWEEP    ] inetd connection: %llu allocations; %llu runs: %llu ended with a message\n",
                static_cast<unsigned long long>(counts.ulCalls), static_cast<unsigned long long>(counts.ulRuns),
                static_cast<unsigned long long>(counts.ulEnded));
}
#endif

#ifdef ZAL_DAEMON_FAILIO
// The same connection, and the one served on descriptor 0 with its
// start-up, with each I/O call of a kind failing in turn (every k-th, at
// most eight runs a kind; every one with ZAL_FAILIO_ALL): an EIO or ENOSPC
// ends the connection with a message or changes nothing; an EINTR or a
// short count changes nothing at all.
TEST_F(DaemonProgram, EveryFailedIoCallOfAConnectionEndsItWithAMessageOrServesIt)
{
    for (bool boInetd : {false, true})
        for (const char* pzcKind : {"eio", "enospc", "eintr", "short"}) {
            SCOPED_TRACE(std::string(boInetd ? "inetd, " : "") + pzcKind);
            SweptConnection swept(this, ZAL_DAEMON_FAILIO, "ZAL_FAILIO_", {{"ZAL_FAILIO_KIND", pzcKind}}, boInetd);
            const bool boTransparent = std::strcmp(pzcKind, "eintr") == 0 || std::strcmp(pzcKind, "short") == 0;
            SweptConnection::Counts counts =
                swept.sweep(std::getenv("ZAL_FAILIO_ALL") != nullptr, boTransparent, nullptr);
            std::printf("[ SWEEP    ] %s connection, %s: %llu calls; %llu runs: %llu ended with a message\n",
                        boInetd ? "inetd" : "daemon", pzcKind, static_cast<unsigned long long>(counts.ulCalls),
                        static_cast<unsigned long long>(counts.ulRuns),
                        static_cast<unsigned long long>(counts.ulEnded));
        }
}
#endif

// Standard error that takes none of its lines fails a stop that would end well.
TEST_F(DaemonProgram, ForegroundThatLostItsLinesFailsItsStop)
{
    Foreground fg = startForeground("/dev/full");
    ASSERT_TRUE(servesWithKey(fg));
    kill(fg.pid, SIGTERM);
    int iStatus = 0;
    ASSERT_TRUE(waitChild(fg.pid, &iStatus, 5000));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 16) << "status 0x" << std::hex << iStatus;
}

// A stop asked by a signal ends with status 0; a fault never passes for one:
// the listener logs the signal and ends by it.
TEST_F(DaemonProgram, ListenerTellsACrashFromAStopByItsStatus)
{
    struct Case
    {
        int iSignal;
        bool boCrash;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGSEGV, true}, {SIGBUS, true}, {SIGILL, true}, {SIGFPE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.iSignal));
        Foreground fg = startForeground();
        ASSERT_TRUE(servesWithKey(fg)) << readFile(fg.err);
        kill(fg.pid, c.iSignal);
        int iStatus = 0;
        ASSERT_TRUE(waitChild(fg.pid, &iStatus, 5000));
        if (c.boCrash) {
            EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == c.iSignal) << "status 0x" << std::hex << iStatus;
        } else {
            EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << "status 0x" << std::hex << iStatus;
        }
        std::string strErr = readFile(fg.err);
        EXPECT_NE(
            strErr.find("VRKU350I ZAL NETWORK SERVICES RECEIVED SIGNAL NUMBER <" + std::to_string(c.iSignal) + ">.\n"),
            std::string::npos)
            << strErr;
        EXPECT_NE(strErr.find("VRKU349I STOPPING ZAL NETWORK SERVICES.\n"), std::string::npos) << strErr;
    }
}
