// A daemon's request service on a loopback port of the test's own, served in a
// forked process per connection as the daemon does, over a fixture
// installation: a stand-in unload program, a configuration with the
// installation's key, an instance owner and a private temporary directory.
// The service traces each request it serves. After each test no connection
// process, temporary file or System V object of the service is left. Also a
// relay that stands between the clients and the service and can hang up.
#pragma once

#include "dbdir_file.h"
#include "files.h"
#include "process_run.h"
#include "spcs_record.h"
#include "vrksocket.h"

#include "omsgs.h"
#include "vrk3config.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The processes whose parent is the given one.
inline int childrenOf(pid_t pidParent)
{
    int iCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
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

// A listening socket on a free loopback port; the port through *piPort.
inline int listenOnLoopback(int* piPort)
{
    int iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (iListen < 0 || bind(iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(iListen, 64) != 0 || getsockname(iListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (iListen >= 0)
            close(iListen);
        return -1;
    }
    *piPort = ntohs(addr.sin_port);
    return iListen;
}

// The unload program of the fixture installation: it records its arguments,
// its control text and its author file in its message file, copies the control
// text beside the installation, puts the file shared/moved in the place of its
// message file when the text says MOVEIN, takes five seconds when it says SLEEP,
// thirty when it says LINGER, and fails when it says FAIL.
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
  echo "VRKU906I SIGNALS $(grep -E '^Sig(Blk|Ign):' /proc/$$/status | tr '\t\n' '  ')"
  echo relative > relative.out
  printf 'VRKU905I \033[2J\rcleared\n' 
  echo ""
} > "$msg"
if [ -n "$ctl" ] && grep -q MOVEIN "$ctl"; then mv -f "$top/../shared/moved" "$msg"; fi
if [ -n "$ctl" ] && grep -q SLEEP "$ctl"; then sleep 5; fi
if [ -n "$ctl" ] && grep -q LINGER "$ctl"; then exec sleep 30; fi
if [ -n "$ctl" ] && grep -q FAIL "$ctl"; then exit 8; fi
exit 0
)SH";

class DaemonService : public testing::Test
{
protected:
    std::filesystem::path dir;
    std::string strUser; // the instance owner, and the user of runs
    std::string strKey;  // the installation's key
    int iListen = -1;
    int iPort = 0; // of the service
    pid_t pidServer = -1;
    bool boOwnIpc = false; // the test has System V objects of its own
    uid_t uidOwner = 0;    // of the instance owner, who owns the database's files
    gid_t gidOwner = 0;
    mutable std::vector<std::string> vecContainers; // that the database's control file names

    // Whether the instance home belongs to the instance owner.
    virtual bool homeOwnedByInstance() const { return true; }
    // Whether the serving process ignores and blocks SIGPIPE, as a caller of
    // the library may.
    virtual bool serverHoldsSigpipe() const { return false; }
    // Whether db2zal.cfg gives the service's port (netport), or the services
    // database has to.
    virtual bool portInConfiguration() const { return false; }
    // Serves one accepted connection in its own process: the exit status.
    virtual int serveConnection(int iConnection, char** ppzcError) { return iSOCKETdoService(iConnection, ppzcError); }

    void SetUp() override
    {
        namespace fs = std::filesystem;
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
        uidOwner = ppw->pw_uid;
        gidOwner = ppw->pw_gid;
        // One database of the instance, whose control file names every file
        // the test serves: the only files a connection reads.
        writeOwned("home/sqllib/sqldbdir/sqldbdir", dbdir_file::image({{"SAMPLE", "", (dir / "dbpath").string()}}));
        writeOwned(nodeDir() + "sqldbdir/sqldbdir", dbdir_file::image({{"SAMPLE", "SQL00001", ""}}));
        writeControlFile();
        if (homeOwnedByInstance()) {
            ASSERT_EQ(chown((dir / "home").c_str(), ppw->pw_uid, ppw->pw_gid), 0);
        }
        iListen = listenOnLoopback(&iPort);
        ASSERT_GE(iListen, 0);
        strKey = "fixture key of the installation: 0123456789abcdef";
        write("top/cfg/key", strKey);
        fs::permissions(dir / "top" / "cfg" / "key", fs::perms::owner_read | fs::perms::owner_write);
        write("top/cfg/db2zal.cfg", configText(iPort));
        write("top/bin/db2zal", kStandInProgram);
        fs::permissions(dir / "top" / "bin" / "db2zal", fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec);
        setenv("TOPZAL", (dir / "top").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);

        pidServer = forkRun([this] {
            gpfileSysPrint = nullptr;
            signal(SIGCHLD, SIG_IGN);
            if (serverHoldsSigpipe()) {
                signal(SIGPIPE, SIG_IGN);
                sigset_t setPipe;
                sigemptyset(&setPipe);
                sigaddset(&setPipe, SIGPIPE);
                sigprocmask(SIG_BLOCK, &setPipe, nullptr);
            }
            char* pzcError = nullptr;
            if (iSOCKETopenTrace(tracePath().c_str(), &pzcError) != 0)
                return 16;
            for (;;) {
                struct sockaddr_in peer;
                int iConnection = iSOCKETaccept(iListen, &peer, &pzcError);
                if (iConnection < 0)
                    return 16;
                if (fork() == 0) {
                    becomeForkedProcess();
                    signal(SIGCHLD, SIG_DFL);
                    close(iListen);
                    _exit(serveConnection(iConnection, &pzcError));
                }
                close(iConnection);
            }
        });
        ASSERT_GT(pidServer, 0);
    }

    void TearDown() override
    {
        namespace fs = std::filesystem;
        if (pidServer <= 0)
            return;
        // Every connection's process ends by itself, at the latest after the
        // idle time, and takes its files along.
        EXPECT_TRUE(eventually([&] { return childrenOf(pidServer) == 0; }, 8000)) << "connection processes left";
        int iStatus;
        kill(pidServer, SIGKILL);
        waitChild(pidServer, &iStatus, 5000);
        if (iListen >= 0)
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

    // The service ends, as when its host goes down: nothing listens on its
    // port any more.
    void stopService()
    {
        kill(pidServer, SIGKILL);
        int iStatus;
        waitChild(pidServer, &iStatus, 5000);
        close(iListen);
        iListen = -1;
    }

    std::string configText(int iServicePort) const
    {
        std::string str = "insthomes = other:/nowhere, root:/root, " + strUser + ":" + (dir / "home").string() +
                          "\nnetkey = " + (dir / "top/cfg/key").string() + "\nnettimeout = 3\n";
        if (portInConfiguration())
            str += "netport = " + std::to_string(iServicePort) + "\n";
        return str;
    }

    // The clients reach the service through another port from now on (a
    // relay's), or through the service's own again.
    void reachThrough(int iServicePort)
    {
        configDestroyModule();
        write("top/cfg/db2zal.cfg", configText(iServicePort));
        ASSERT_EQ(configLoadConfig((dir / "top").c_str(), nullptr, 0), 0u);
    }

    void write(const std::string& strName, const std::string& strText) const
    {
        std::ofstream(dir / strName, std::ios::binary) << strText;
    }

    // The database's partition directory, relative to the fixture's.
    std::string nodeDir() const { return "dbpath/" + strUser + "/NODE0000/"; }

    // A file of the instance owner's under the fixture's directory.
    void writeOwned(const std::string& strName, const std::string& strBytes) const
    {
        std::filesystem::path path = dir / strName;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
        ASSERT_EQ(chown(path.c_str(), uidOwner, gidOwner), 0);
    }

    // The database's control file: one tablespace whose containers are the
    // files served.
    void writeControlFile() const
    {
        spcs_record::Record record;
        record.containers.clear();
        for (const std::string& str : vecContainers)
            record.containers.push_back({0, 1, str});
        if (record.containers.empty())
            record.containers.push_back({0, 1, "SQLT0002.0"});
        std::vector<uint8_t> bytes = record.bytes();
        writeOwned(nodeDir() + "SQL00001/SQLSPCS.1", std::string(bytes.begin(), bytes.end()));
    }

    // Names the path as a container of the database, for the connections
    // made from now on.
    void nameAsContainer(const std::string& strPath) const
    {
        vecContainers.push_back(strPath);
        writeControlFile();
    }

    // The path of a file under the fixture's directory, its directories made,
    // that the database's control file names.
    std::string dbPath(const std::string& strName) const
    {
        std::filesystem::path path = dir / strName;
        std::filesystem::create_directories(path.parent_path());
        nameAsContainer(path.string());
        return path.string();
    }
    // A file under the fixture's directory, which the service reads as the
    // instance owner: the directories 0755 and the file 0644. Its path.
    std::string serve(const std::string& strName, const std::string& strBytes) const
    {
        std::string strPath = dbPath(strName);
        std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strBytes;
        return strPath;
    }

public:
    std::string tracePath() const { return (dir / "service.trace").string(); }

    // The requests the service was asked, in order, as its trace names them
    // ("open /path", "read block 3 of 4096 bytes", "close").
    std::vector<std::string> requests() const
    {
        std::vector<std::string> v;
        std::istringstream in(readFile(tracePath()));
        for (std::string strLine; std::getline(in, strLine);) {
            // "<pid> request <code> <what>"
            size_t ulCode = strLine.find(" request ");
            size_t ulWhat = ulCode == std::string::npos ? ulCode : strLine.find(' ', ulCode + 9);
            if (ulWhat != std::string::npos)
                v.push_back(strLine.substr(ulWhat + 1));
        }
        return v;
    }

    // How many requests begin with the text.
    static int count(const std::vector<std::string>& requests, const std::string& strStart)
    {
        int iCount = 0;
        for (const std::string& str : requests)
            iCount += str.rfind(strStart, 0) == 0;
        return iCount;
    }
    int requested(const std::string& strStart) const { return count(requests(), strStart); }
};

// Stands between the clients and the service on a loopback port of its own,
// each connection in a thread, and passes the bytes both ways. Before it
// passes on what the service sent, it asks the test's hook with the requests
// traced so far: the hook may change the world the next request meets, and
// false hangs up on both sides, as a peer whose host went away. Once cut, it
// passes nothing more either way and closes nothing, as a network that drops
// every packet.
class DaemonRelay
{
public:
    typedef std::function<bool(const std::vector<std::string>& requests)> Hook;

    DaemonRelay(const DaemonService& service, int iServicePort, Hook hook)
        : service_(service), iServicePort_(iServicePort), hook_(std::move(hook))
    {
        iListen_ = listenOnLoopback(&iPort_);
        if (iListen_ >= 0)
            acceptor_ = std::thread([this] { accept(); });
    }
    ~DaemonRelay()
    {
        boStop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
        if (iListen_ >= 0)
            close(iListen_);
    }
    DaemonRelay(const DaemonRelay&) = delete;
    DaemonRelay& operator=(const DaemonRelay&) = delete;

    int port() const { return iPort_; }
    int hangUps() const { return iHangUps_; }
    void cut() { boCut_ = true; }
    // Pieces of what the service sent that reached a client.
    int toClient() const { return iToClient_; }

private:
    void accept()
    {
        while (!boStop_) {
            struct pollfd pfd = {iListen_, POLLIN, 0};
            if (poll(&pfd, 1, 50) != 1)
                continue;
            int iClient = ::accept4(iListen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (iClient >= 0)
                connections_.emplace_back([this, iClient] { pass(iClient); });
        }
    }

    void pass(int iClient)
    {
        int iDaemon = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(iServicePort_));
        if (connect(iDaemon, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            char ac[65536];
            while (!boStop_) {
                struct pollfd apfd[2] = {{iClient, POLLIN, 0}, {iDaemon, POLLIN, 0}};
                if (poll(apfd, 2, 50) <= 0)
                    continue;
                if (apfd[0].revents != 0) {
                    ssize_t l = read(iClient, ac, sizeof ac);
                    if (l <= 0 || (!boCut_ && send(iDaemon, ac, static_cast<size_t>(l), MSG_NOSIGNAL) != l))
                        break;
                }
                if (apfd[1].revents != 0) {
                    ssize_t l = read(iDaemon, ac, sizeof ac);
                    // A cut network carries no end either: the client keeps
                    // its connection until the relay ends.
                    if (l <= 0 && boCut_) {
                        while (!boStop_)
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        break;
                    }
                    if (l <= 0)
                        break;
                    if (boCut_)
                        continue;
                    bool boGoOn;
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        boGoOn = hook_(service_.requests());
                    }
                    if (!boGoOn) {
                        iHangUps_++;
                        break;
                    }
                    if (send(iClient, ac, static_cast<size_t>(l), MSG_NOSIGNAL) != l)
                        break;
                    iToClient_++;
                }
            }
        }
        close(iDaemon);
        close(iClient);
    }

    const DaemonService& service_;
    int iServicePort_;
    Hook hook_;
    int iListen_ = -1;
    int iPort_ = 0;
    std::atomic<bool> boStop_{false};
    std::atomic<bool> boCut_{false};
    std::atomic<int> iHangUps_{0};
    std::atomic<int> iToClient_{0};
    std::mutex mutex_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

// The service as the unload program's remote-file clients meet it on
// "localhost": its port is db2zal.cfg's.
class RemoteFileService : public DaemonService
{
protected:
    bool portInConfiguration() const override { return true; }
};
