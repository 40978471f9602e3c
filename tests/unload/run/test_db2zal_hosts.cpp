// db2zal over a partitioned database whose three partitions live on three
// hosts made on this machine: network namespaces joined by a bridge (or, where
// they cannot be made, the loopback addresses 127.0.0.1 to 127.0.0.3), each
// host with its own name, hosts and services files, its daemon db2zaldm, and
// in sight only its own partition's files (the other partitions' directories
// are covered in its mount namespace). The first host reaches the others'
// files and runs through their daemons alone, and its unload writes the same
// bytes as the same database on one host.
#include "db2zal_fixture.h"
#include "process_run.h"
#include "spcs_record.h"

#include "vrk3config.h"
#include "vrksocket.h"
#include "vrksocket_int.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace db2zaltest;

constexpr int kHosts = 3;
// Runs and file reads take the identity of a user of their own: the daemons
// hand out nothing as the superuser.
constexpr const char* kUser = "nobody";

enum class HostsMode
{
    None,
    Namespaces,
    Loopback,
};

std::string hostName(int iHost)
{
    return "zalhost" + std::to_string(iHost);
}

class Db2zalHosts : public Db2zalFixture
{
protected:
    static inline HostsMode gmode = HostsMode::None;
    static inline std::string gstrWhy; // why there are no hosts, or why they are loopback addresses
    static inline uid_t guid = 0;
    static inline gid_t ggid = 0;

    std::string strDir;        // the hosts' files of this test
    std::string strHostTwoEnv; // more environment for host 2's daemon and its programs
    bool boThreeIsTwo = false; // host 3's own name service gives host 2's name its address
    std::string strPrefix;     // names of the namespaces
    int iPort = 0;             // of the service db2zaldm2
    bool boMade = false;

    static void SetUpTestSuite()
    {
        Db2zalFixture::SetUpTestSuite();
        // The instance owner reads the databases below.
        chmod(gstrRoot.c_str(), 0755);
        struct passwd* ppw = getpwnam(kUser);
        if (geteuid() != 0 || ppw == nullptr || std::system("setpriv --version >/dev/null 2>&1") != 0) {
            gstrWhy = "hosts are made by the superuser, with a user of their own that setpriv gives the runs";
            return;
        }
        guid = ppw->pw_uid;
        ggid = ppw->pw_gid;
        std::string strProbe = "zalprobe" + std::to_string(getpid());
        bool boNetns = std::getenv("ZAL_HOSTS_LOOPBACK") == nullptr &&
                       std::system(("ip netns add " + strProbe + " >/dev/null 2>&1 && ip netns del " + strProbe +
                                    " >/dev/null 2>&1")
                                       .c_str()) == 0;
        if (boNetns) {
            gmode = HostsMode::Namespaces;
        } else if (std::system("unshare -m -u true >/dev/null 2>&1") == 0) {
            gmode = HostsMode::Loopback;
            gstrWhy =
                std::string(std::getenv("ZAL_HOSTS_LOOPBACK") != nullptr ? "ZAL_HOSTS_LOOPBACK is set"
                                                                         : "network namespaces cannot be made here") +
                ": the hosts are the loopback addresses 127.0.0.1 to 127.0.0.3";
            std::printf("[ HOSTS    ] %s\n", gstrWhy.c_str());
        } else {
            gstrWhy = "neither network nor mount namespaces can be made here";
        }
    }

    void SetUp() override
    {
        if (gmode == HostsMode::None)
            GTEST_SKIP() << gstrWhy;
        if (!fs::exists(daemonProgram()))
            GTEST_SKIP() << "db2zaldm is built with ZAL_BUILD_LIBZALNET=ON";
        if (gmode == HostsMode::Loopback)
            RecordProperty("hosts", gstrWhy);
        strDir = gstrRoot + "/hosts";
        fs::remove_all(strDir);
        fs::create_directories(strDir + "/etc");
        fs::create_directories(strDir + "/empty");
        fs::create_directories(strDir + "/out");
        fs::create_directories(strDir + "/work");
        for (const char* pzc : {"/out", "/work"})
            ASSERT_EQ(chown((strDir + pzc).c_str(), guid, ggid), 0);
        strPrefix = "zh" + std::to_string(getpid());
        iPort = 20000 + getpid() % 20000;
        std::ofstream(strDir + "/etc/hosts") << "127.0.0.1 localhost\n"
                                             << address(1) << " " << hostName(1) << "\n"
                                             << address(2) << " " << hostName(2) << "\n"
                                             << address(3) << " " << hostName(3) << "\n";
        std::ofstream(strDir + "/etc/services") << "db2zaldm2 " << iPort << "/tcp\n";
        std::ofstream(strDir + "/etc/hosts3") << "127.0.0.1 localhost\n"
                                              << address(1) << " " << hostName(1) << "\n"
                                              << address(3) << " " << hostName(3) << "\n"
                                              << address(3) << " " << hostName(2) << "\n";
        // Every host's key has the same bytes; the one of the first host
        // belongs to the user that its runs take.
        std::string strKey = "the installation's key of the hosts test, 0123456789";
        for (int i = 1; i <= kHosts; i++) {
            std::string strTop = strDir + "/top" + std::to_string(i);
            fs::create_directories(strTop + "/cfg");
            fs::create_directories(strTop + "/bin");
            fs::create_directories(strDir + "/tmp" + std::to_string(i));
            fs::permissions(strDir + "/tmp" + std::to_string(i), fs::perms::all | fs::perms::sticky_bit);
            fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale",
                          strTop + "/cfg/db2zal.locale");
            fs::create_directory_symlink(std::string(ZAL_BINARY_DIR) + "/lib", strTop + "/lib");
            fs::create_symlink(std::string(ZAL_BINARY_DIR) + "/unload/db2zal", strTop + "/bin/db2zal");
            std::ofstream(strTop + "/cfg/key") << strKey;
            chmod((strTop + "/cfg/key").c_str(), 0600);
            if (i == 1) {
                ASSERT_EQ(chown((strTop + "/cfg/key").c_str(), guid, ggid), 0);
            }
        }
        ASSERT_TRUE(makeHosts());
    }

    void TearDown() override
    {
        if (strDir.empty())
            return;
        for (int i = 1; i <= kHosts; i++)
            killHost(i);
        if (boMade && gmode == HostsMode::Namespaces)
            std::system(("for n in b 1 2 3; do ip netns del " + strPrefix + "$n 2>/dev/null; done").c_str());
        fs::remove_all(strDir);
    }

    static std::string daemonProgram() { return std::string(ZAL_BINARY_DIR) + "/daemon/db2zaldm"; }

    static std::string address(int iHost)
    {
        return (gmode == HostsMode::Namespaces ? "10.213.0." : "127.0.0.") + std::to_string(iHost);
    }

    // The bridge and one namespace per host, each with its address.
    bool makeHosts()
    {
        boMade = true;
        if (gmode != HostsMode::Namespaces)
            return true;
        std::string strBridge = strPrefix + "b";
        std::string strScript = "set -e\nip netns add " + strBridge + "\nip -n " + strBridge +
                                " link set lo up\nip -n " + strBridge + " link add br0 type bridge\nip -n " +
                                strBridge + " link set br0 up\n";
        for (int i = 1; i <= kHosts; i++) {
            std::string strNs = strPrefix + std::to_string(i), strVeth = "v" + std::to_string(i);
            strScript += "ip netns add " + strNs + "\nip -n " + strNs + " link set lo up\nip -n " + strBridge +
                         " link add " + strVeth + " type veth peer name eth0 netns " + strNs + "\nip -n " + strBridge +
                         " link set " + strVeth + " master br0 up\nip -n " + strNs + " addr add " + address(i) +
                         "/24 dev eth0\nip -n " + strNs + " link set eth0 up\n";
        }
        // Host 2 has a second address, where its daemon listens while a relay
        // holds the first.
        strScript += "ip -n " + strPrefix + "2 addr add " + address(12) + "/24 dev eth0\n";
        std::ofstream(strDir + "/make.sh") << strScript;
        return std::system(("sh " + quote(strDir + "/make.sh")).c_str()) == 0;
    }

    // The command as a process of the host: its network, its name, its hosts
    // and services files, and the directories of strHide covered.
    std::string onHost(int iHost, const std::string& strHide, const std::string& strCommand) const
    {
        std::string strHosts = strDir + (iHost == 3 && boThreeIsTwo ? "/etc/hosts3" : "/etc/hosts");
        std::string strInit = "hostname " + hostName(iHost) + " && mount --bind " + quote(strHosts) +
                              " /etc/hosts && mount --bind " + quote(strDir + "/etc/services") +
                              " /etc/services && for d in " + strHide + "; do mount --bind " +
                              quote(strDir + "/empty") + " \"$d\" || exit 99; done && exec " + strCommand;
        std::string strUnshare = "unshare -m -u -i sh -c " + quote(strInit);
        if (gmode == HostsMode::Namespaces)
            return "ip netns exec " + strPrefix + std::to_string(iHost) + " " + strUnshare;
        return strUnshare;
    }

    // The node directories of the database that a host does not hold.
    static std::string othersOf(const std::string& strDb, int iHost)
    {
        std::string str;
        for (int i = 1; i <= kHosts; i++)
            if (i != iHost)
                str += " " + quote(strDb + "/db/db2inst1/NODE000" + std::to_string(i - 1));
        return str;
    }

    std::string environment(int iHost, const std::string& strDb) const
    {
        const char* pzcAsan = std::getenv("ASAN_OPTIONS");
        // The DB2 client of a host works on the host's own partition.
        return "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C DB2NODE=" + std::to_string(iHost - 1) +
               " TOPZAL=" + quote(top(iHost)) + " ZALDB2_INSTHOME=" + quote(strDb + "/home/db2inst1") +
               (pzcAsan != nullptr ? " ASAN_OPTIONS=" + quote(pzcAsan) : std::string());
    }

    std::string top(int iHost) const { return strDir + "/top" + std::to_string(iHost); }
    std::string trace(int iHost) const { return strDir + "/trace" + std::to_string(iHost); }

    // The configuration of every host, for the database: the instance and its
    // owner for the program, the owner's home and the key for the daemon.
    // With iListenOn, the daemon of host 2 listens on that address of its
    // own (address(iListenOn)) instead of the one its name gives, where a
    // relay may stand.
    void configure(const std::string& strDb, int iTimeout = 30, int iListenOn = 2)
    {
        std::string strHome = strDb + "/home/db2inst1";
        // The instance owner's, as DB2 leaves them: the daemon reads only its directory and control files.
        for (const char* pzc : {"/home", "/db"}) {
            ASSERT_EQ(chown((strDb + pzc).c_str(), guid, ggid), 0);
            for (const auto& entry : fs::recursive_directory_iterator(strDb + pzc))
                ASSERT_EQ(lchown(entry.path().c_str(), guid, ggid), 0) << entry.path();
        }
        for (int i = 1; i <= kHosts; i++)
            std::ofstream(top(i) + "/cfg/db2zal.cfg")
                << "db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:" << kUser
                << "\ninsthomes = db2inst1:" << strHome << ", " << kUser << ":" << strHome << "\nnetkey = " << top(i)
                << "/cfg/key\nnettimeout = " << iTimeout << "\nnetaddress = " << address(i == 2 ? iListenOn : i)
                << "\nnetoutdir = " << strDir << "/out\n";
    }

    // Starts the daemons of hosts 2 and 3 that do not run over the database
    // and waits until each listens.
    void startDaemons(const std::string& strDb)
    {
        for (int i = 2; i <= kHosts; i++) {
            if (listenerOf(i) > 0)
                continue;
            std::string strCommand = environment(i, strDb) + (i == 2 ? " " + strHostTwoEnv : std::string()) +
                                     " TMPDIR=" + quote(strDir + "/tmp" + std::to_string(i)) + " " +
                                     quote(daemonProgram()) + " --trace=" + quote(trace(i));
            ASSERT_EQ(std::system(onHost(i, othersOf(strDb, i), strCommand).c_str()), 0) << strCommand;
            bool boListens = false;
            for (int iTry = 0; iTry < 200 && !boListens; iTry++) {
                pid_t pid = listenerOf(i);
                boListens = pid > 0 && listens(pid);
                if (!boListens)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(boListens) << "the daemon of " << hostName(i) << " does not listen";
        }
    }

    // The process's group, session and working directory.
    static bool procInfo(pid_t pid, pid_t* ppidGroup, pid_t* ppidSession, std::string* pstrCwd)
    {
        std::string strStat = readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t ulAt = strStat.rfind(") ");
        if (ulAt == std::string::npos)
            return false;
        std::istringstream fields(strStat.substr(ulAt + 2));
        std::string strState;
        pid_t pidParent;
        if (!(fields >> strState >> pidParent >> *ppidGroup >> *ppidSession))
            return false;
        std::error_code ec;
        *pstrCwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec).string();
        return true;
    }

    static std::vector<pid_t> processes()
    {
        std::vector<pid_t> v;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::string strName = entry.path().filename().string();
            if (strName.find_first_not_of("0123456789") == std::string::npos)
                v.push_back(std::stoi(strName));
        }
        return v;
    }

    // The daemon's listener: in its working directory, in the process group
    // that its detach made its session (each connection has a group of its
    // own).
    pid_t listenerOf(int iHost, pid_t* ppidSession = nullptr) const
    {
        std::string strTmp = strDir + "/tmp" + std::to_string(iHost);
        for (pid_t pid : processes()) {
            pid_t pidGroup, pidSession;
            std::string strCwd;
            if (procInfo(pid, &pidGroup, &pidSession, &strCwd) && pidGroup == pidSession && strCwd == strTmp) {
                if (ppidSession != nullptr)
                    *ppidSession = pidSession;
                return pid;
            }
        }
        return -1;
    }

    bool listens(pid_t pid) const
    {
        char acPort[16];
        std::snprintf(acPort, sizeof acPort, ":%04X ", iPort);
        std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/net/tcp"));
        for (std::string strLine; std::getline(lines, strLine);)
            if (strLine.find(acPort) != std::string::npos && strLine.find(" 0A ") != std::string::npos)
                return true;
        return false;
    }

    // The host goes away: every process of its daemon's session (the
    // listener, its connections and the runs they started), and in a network
    // namespace every process that the namespace holds.
    void killHost(int iHost)
    {
        pid_t pidDaemon = -1;
        listenerOf(iHost, &pidDaemon);
        // A killed process is listed until it has exited wholly, and one that
        // is still exiting would be taken for the host's next daemon.
        for (int iRound = 0; iRound < 200; iRound++) {
            std::set<pid_t> setVictims;
            if (pidDaemon > 0)
                for (pid_t pid : processes()) {
                    pid_t pidGroup, pidSession;
                    std::string strCwd;
                    if (procInfo(pid, &pidGroup, &pidSession, &strCwd) && pidSession == pidDaemon)
                        setVictims.insert(pid);
                }
            if (gmode == HostsMode::Namespaces) {
                std::istringstream pids(readCommand("ip netns pids " + strPrefix + std::to_string(iHost)));
                for (pid_t pid; pids >> pid;)
                    setVictims.insert(pid);
            }
            if (setVictims.empty() && listenerOf(iHost) < 0)
                return;
            for (pid_t pid : setVictims)
                kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (pidDaemon <= 0)
                listenerOf(iHost, &pidDaemon);
        }
        ADD_FAILURE() << "the daemon of " << hostName(iHost) << " outlived its kill";
    }

    static std::string readCommand(const std::string& strCommand)
    {
        std::string str;
        FILE* pf = popen((strCommand + " 2>/dev/null").c_str(), "r");
        if (pf == nullptr)
            return str;
        char ac[4096];
        size_t ul;
        while ((ul = std::fread(ac, 1, sizeof ac, pf)) > 0)
            str.append(ac, ul);
        pclose(pf);
        return str;
    }

    // Runs db2zal -f on the control text on the first host as the instance
    // owner, with strDuring run beside it ($P the program's process id);
    // its status and output.
    // How the control text reaches the run: a file's whole path, standard
    // input, or a relative name under -w, beside which the current directory
    // holds another file of that name.
    enum class Given
    {
        Path,
        StandardInput,
        UnderWorkDir
    };

    Result runOnFirstHost(const std::string& strDb, const std::string& strHide, const std::string& strControl,
                          const std::string& strDuring = "", Given given = Given::Path)
    {
        std::string strRun = strDir + "/run";
        fs::remove_all(strRun);
        fs::create_directories(strRun);
        std::ofstream(strRun + "/control.ctl") << strControl;
        std::string strFile = quote(strRun + "/control.ctl"), strInput = "/dev/null";
        if (given == Given::StandardInput) {
            strFile = "-";
            strInput = "control.ctl";
        } else if (given == Given::UnderWorkDir) {
            std::ofstream(strDir + "/work/control.ctl") << strControl;
            std::ofstream(strRun + "/control.ctl")
                << "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n  SELECT EMPNO FROM "
                   "DB2INST1.EMPLOYEE;\n  OUTPUT(\"elsewhere.asc\")\n  FORMAT ASC;\n";
            strFile = "control.ctl";
        }
        // A shell without job control starts a background program with
        // SIGINT ignored: this one takes it as a program started at a
        // terminal does.
        std::string strProgram = "env --default-signal=INT " + environment(1, strDb) +
                                 " setpriv --reuid=" + std::to_string(guid) + " --regid=" + std::to_string(ggid) +
                                 " --clear-groups " + quote(std::string(ZAL_BINARY_DIR) + "/unload/db2zal") + " -f " +
                                 strFile + " -w " + quote(strDir + "/work/");
        std::ofstream(strRun + "/run.sh")
            << "cd " << quote(strRun) << "\n(exec " << strProgram << ") <" << strInput << " >out 2>&1 &\nP=$!\n"
            << strDuring << "\nwait $P\necho $? >status\n";
        std::system(("timeout -s KILL 600 " + onHost(1, strHide, "sh " + quote(strRun + "/run.sh"))).c_str());
        Result r;
        std::istringstream(readFile(strRun + "/status")) >> r.iStatus;
        r.strOutput = readFile(strRun + "/out");
        // A program killed outright has no word to say.
        if (r.iStatus != 128 + SIGKILL) {
            EXPECT_TRUE(failureExplained(r.iStatus, r.strOutput));
        }
        return r;
    }

    // The small sample's table with generated rows over three partitions, on
    // the hosts named, or all on the first host.
    static std::string build(const std::string& strName, bool boSpread, int iRows)
    {
        std::string strEdit =
            "del d['tables'][0]['rows']\nd['tables'][0]['generate']={'count':" + std::to_string(iRows) +
            ",'seed':7}\nd['partitions']=[";
        for (int i = 1; i <= kHosts; i++)
            strEdit += "{'number':" + std::to_string(i - 1) + ",'host':'" + hostName(boSpread ? i : 1) + "'},";
        return buildSample("small", strName, strEdit + "]\n");
    }

    // In UTF-8, which holds every character of the generated names.
    static std::string control(const std::string& strOutput)
    {
        return "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
               "  SELECT EMPNO, LASTNAME, FIRSTNME, SALARY, BONUS FROM DB2INST1.EMPLOYEE;\n  OUTPUT(" +
               strOutput + ")\n  FORMAT ASC CCSID(1208);\n";
    }

    // The output of partition i into <strPrefix><i>.asc, on the host that
    // holds it when boRemote.
    std::string outputs(const std::string& strName, bool boRemote) const
    {
        std::string str;
        for (int i = 0; i < kHosts; i++)
            str += std::string(i > 0 ? ", " : "") + (boRemote && i > 0 ? "ON REMOTE HOST " : "") + "\"" + strDir +
                   "/out/" + strName + std::to_string(i) + ".asc\" FOR PARTS(" + std::to_string(i) + ")";
        return str;
    }

    // A relay on host iHost's address and the daemons' port, passing every
    // connection to the daemon at address(iTo): a machine that takes a host's
    // address, or a router. Once the file "cut" exists in the test's
    // directory it passes nothing more either way and closes nothing, as a
    // network that drops every packet. Its process, which leads its group.
    pid_t startRelay(int iHost, int iTo) const
    {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid != 0)
            return pid;
        setpgid(0, 0);
        if (gmode == HostsMode::Namespaces) {
            int iNs = open(("/var/run/netns/" + strPrefix + std::to_string(iHost)).c_str(), O_RDONLY);
            if (iNs < 0 || setns(iNs, CLONE_NEWNET) != 0)
                _exit(90);
        }
        signal(SIGCHLD, SIG_IGN);
        auto addressOf = [&](int i) {
            struct sockaddr_in addr = {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(iPort));
            inet_pton(AF_INET, address(i).c_str(), &addr.sin_addr);
            return addr;
        };
        struct sockaddr_in addrHere = addressOf(iHost), addrTo = addressOf(iTo);
        int iListen = socket(AF_INET, SOCK_STREAM, 0);
        int iOn = 1;
        setsockopt(iListen, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof iOn);
        if (bind(iListen, reinterpret_cast<sockaddr*>(&addrHere), sizeof addrHere) != 0 || listen(iListen, 64) != 0)
            _exit(91);
        std::ofstream(strDir + "/relay.ready") << "ready";
        std::string strCut = strDir + "/cut";
        for (;;) {
            int iClient = accept(iListen, nullptr, nullptr);
            if (iClient < 0)
                continue;
            if (fork() != 0) {
                close(iClient);
                continue;
            }
            int iDaemon = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(iDaemon, reinterpret_cast<sockaddr*>(&addrTo), sizeof addrTo) != 0)
                _exit(0);
            char ac[65536];
            for (;;) {
                struct pollfd apfd[2] = {{iClient, POLLIN, 0}, {iDaemon, POLLIN, 0}};
                if (poll(apfd, 2, 50) <= 0)
                    continue;
                bool boCut = access(strCut.c_str(), F_OK) == 0;
                for (int i = 0; i < 2; i++) {
                    if (apfd[i].revents == 0)
                        continue;
                    ssize_t l = read(apfd[i].fd, ac, sizeof ac);
                    if (l <= 0)
                        _exit(0);
                    if (!boCut && send(apfd[1 - i].fd, ac, static_cast<size_t>(l), MSG_NOSIGNAL) != l)
                        _exit(0);
                }
            }
        }
    }

    void stopRelay(pid_t pidRelay) const
    {
        kill(-pidRelay, SIGKILL);
        int iStatus = 0;
        waitpid(pidRelay, &iStatus, 0);
        fs::remove(strDir + "/relay.ready");
        fs::remove(strDir + "/cut");
    }

    // The processes whose parent is the one given.
    static std::vector<pid_t> childrenOfProcess(pid_t pidParent)
    {
        std::vector<pid_t> v;
        for (pid_t pid : processes()) {
            std::string strStat = readFile("/proc/" + std::to_string(pid) + "/stat");
            size_t ulAt = strStat.rfind(") ");
            std::istringstream fields(ulAt == std::string::npos ? "" : strStat.substr(ulAt + 2));
            std::string strState;
            pid_t pidParentOf = 0;
            if (fields >> strState >> pidParentOf && pidParentOf == pidParent)
                v.push_back(pid);
        }
        return v;
    }

    // True when nothing of a connection is left on the host within ten
    // seconds (times the slack): no connection directory, no process besides
    // the listener in the daemon's session (whose leader its detach left
    // behind). A connection's process may still be ending on a busy machine
    // when the run that used it has ended.
    bool hostQuiet(int iHost) const
    {
        pid_t pidDaemon = -1;
        pid_t pidListener = listenerOf(iHost, &pidDaemon);
        return eventually(
            [&] {
                if (pidListener <= 0 || !fs::is_empty(strDir + "/tmp" + std::to_string(iHost)))
                    return false;
                for (pid_t pid : processes()) {
                    pid_t pidGroup, pidSession;
                    std::string strCwd;
                    if (pid != pidListener && procInfo(pid, &pidGroup, &pidSession, &strCwd) && pidSession == pidDaemon)
                        return false;
                }
                return true;
            },
            10000);
    }

    // Runs the procedure in a process of host 1 (its network, its hosts and
    // services files, its configuration): the procedure's text, or a failure
    // text.
    std::string asHostOne(const std::function<std::string()>& proc) const
    {
        std::string strResult = strDir + "/asHostOne";
        fs::remove(strResult);
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            becomeForkedProcess();
            if (gmode == HostsMode::Namespaces) {
                int iNs = open(("/var/run/netns/" + strPrefix + "1").c_str(), O_RDONLY);
                if (iNs < 0 || setns(iNs, CLONE_NEWNET) != 0)
                    _exit(90);
            }
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount((strDir + "/etc/hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
                mount((strDir + "/etc/services").c_str(), "/etc/services", nullptr, MS_BIND, nullptr) != 0)
                _exit(91);
            configDestroyModule();
            if (configLoadConfig(top(1).c_str(), nullptr, 0) != 0)
                _exit(92);
            std::ofstream(strResult) << proc();
            _exit(0);
        }
        int iStatus = 0;
        waitpid(pid, &iStatus, 0);
        if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
            return "<host 1 failed: " + std::to_string(iStatus) + ">";
        return readFile(strResult);
    }

    // The end of a daemon's trace, for a failure's report.
    static std::string tail(const std::string& strFile)
    {
        std::string str = readFile(strFile);
        return "\n--- " + strFile + ":\n" + (str.size() > 3000 ? str.substr(str.size() - 3000) : str);
    }

    std::string output(const std::string& strName, int i) const
    {
        return readFile(strDir + "/out/" + strName + std::to_string(i) + ".asc");
    }
};

TEST_F(Db2zalHosts, ThreeHostsUnloadTheBytesOfOneThroughTheirDaemons)
{
    std::string strOne = build("onehost", false, 600);
    std::string strSpread = build("threehosts", true, 600);
    configure(strOne);
    Result r = runOnFirstHost(strOne, "", control(outputs("one", false)));
    ASSERT_EQ(r.iStatus, 0) << r.strOutput;
    std::string astrExpected[kHosts];
    for (int i = 0; i < kHosts; i++) {
        astrExpected[i] = output("one", i);
        EXPECT_FALSE(astrExpected[i].empty()) << "partition " << i;
    }

    configure(strSpread);
    startDaemons(strSpread);
    struct Case
    {
        const char* pzcName;
        bool boRemoteRun;    // the other hosts' partitions are unloaded there
        const char* pzcFile; // the outputs' names
        Given given = Given::Path;
    };
    // A run on the hosts is sent the text this host checked, however it came.
    const Case cases[] = {{"read through the daemons", false, "read"},
                          {"run on the hosts", true, "run"},
                          {"run on the hosts from standard input", true, "stdin", Given::StandardInput},
                          {"run on the hosts of a file under -w", true, "work", Given::UnderWorkDir}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strName = c.pzcFile;
        r = runOnFirstHost(strSpread, othersOf(strSpread, 1), control(outputs(strName, c.boRemoteRun)), "", c.given);
        EXPECT_EQ(r.iStatus, 0) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU412I ZAL SUCCESSFULLY ENDED"), std::string::npos) << r.strOutput;
        for (int i = 0; i < kHosts; i++)
            EXPECT_EQ(output(strName, i), astrExpected[i]) << "partition " << i;
    }

    // The other hosts' control files, containers and runs went through their
    // daemons, as the daemon's own trace shows.
    for (int i = 2; i <= kHosts; i++) {
        SCOPED_TRACE(hostName(i));
        std::string strTrace = readFile(trace(i));
        std::string strNode = strSpread + "/db/db2inst1/NODE000" + std::to_string(i - 1) + "/SQL00001/";
        EXPECT_NE(strTrace.find("switch user " + std::string(kUser)), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("open " + strNode + "SQLSPCS.1"), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("search record of 65536 bytes for USERSPACE1"), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("open " + strNode + "SQLT0002.0/SQL00002.DAT"), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find("read block 0 of 4096 bytes"), std::string::npos) << strTrace;
        EXPECT_NE(strTrace.find(" run\n"), std::string::npos) << strTrace;
    }
}

TEST_F(Db2zalHosts, AHostThatGoesAwayEndsTheRunWithAMessageWithinSeconds)
{
    std::string strDb = build("gone", true, 30000);
    configure(strDb);
    struct Case
    {
        const char* pzcName;
        bool boRemoteRun;
        // Of host 2, under way when the host goes: a block past the first
        // extent, which only the container readers ask for (the page-0 open
        // reads the first extent on a connection of its own).
        const char* pzcRequest;
        std::string strMessage; // names what was lost
    };
    const Case cases[] = {
        {"remote read", false, " request 8 read block 6 of 4096 bytes",
         "FAILURE ON FILE " + strDb + "/db/db2inst1/NODE0001/"},
        {"remote run", true, " request 11 run", "VRKU458E ZAL REMOTE EXECUTION FAILED ON zalhost2 HOST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        fs::remove(trace(2));
        startDaemons(strDb);
        std::string strName = c.boRemoteRun ? "gonerun" : "goneread";
        Result r;
        std::atomic<bool> boDone{false};
        std::thread runner([&] {
            r = runOnFirstHost(strDb, othersOf(strDb, 1), control(outputs(strName, c.boRemoteRun)));
            boDone = true;
        });
        // The process of host 2 that serves the request is held where it is
        // as soon as the request shows, then the host goes.
        pid_t pidServing = -1;
        for (int i = 0; i < 60000 && pidServing < 0 && !boDone; i++) {
            std::string strTrace = readFile(trace(2));
            size_t ulAt = strTrace.find(c.pzcRequest);
            if (ulAt != std::string::npos) {
                size_t ulLine = strTrace.rfind('\n', ulAt);
                pidServing = std::stoi(strTrace.substr(ulLine == std::string::npos ? 0 : ulLine + 1));
                kill(pidServing, SIGSTOP);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        EXPECT_GT(pidServing, 0) << tail(trace(2));
        auto tGone = std::chrono::steady_clock::now();
        killHost(2);
        runner.join();
        auto llSeconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tGone);
        EXPECT_GE(r.iStatus, 8) << r.strOutput << tail(trace(2));
        EXPECT_NE(r.strOutput.find(c.strMessage), std::string::npos) << r.strOutput;
        // Partition 1's file is never reported complete.
        EXPECT_EQ(r.strOutput.find("IN " + strDir + "/out/" + strName + "1.asc."), std::string::npos) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        // Not the idle time of a connection, nor any wait without end.
        EXPECT_LT(llSeconds.count(), 30) << r.strOutput;
    }
}

TEST_F(Db2zalHosts, ARemoteRunWritesOnlyWhereTheInstallationAllows)
{
    std::string strDb = build("confined", true, 60);
    configure(strDb);
    startDaemons(strDb);
    // Partition 1's file goes to host 2 through its daemon; what the control
    // text names there is checked by the run that the daemon starts. A link
    // in the remote output directory leads to the instance owner's files.
    std::string strOutside = strDir + "/work/outside";
    fs::create_directory_symlink(strDir + "/work", strDir + "/out/link");
    const std::string strOut = strDir + "/out/";
    struct Case
    {
        const char* pzcAttack;
        std::string strOptions; // of partition 1's file, on host 2
        std::string strRefusal; // what host 2 says, after its label; empty: served
        std::string strLeft;    // must not exist afterwards
        std::string strPart0;   // partition 0's file, written on host 1
        std::string strMade;    // must exist afterwards
    };
    const Case cases[] = {
        {"an absolute path outside the remote output directory", "\"" + strOutside + "\"",
         "open FAILURE ON FILE " + strOutside + " (outside the directories a remote run may write)", strOutside,
         strOut + "c0.asc", ""},
        {"a path that climbs out of the remote output directory", "\"" + strDir + "/out/../work/climbed\"",
         "open FAILURE ON FILE " + strDir + "/out/../work/climbed (outside the directories a remote run may write)",
         strDir + "/work/climbed", strOut + "c0.asc", ""},
        {"a relative name that climbs", "\"../../climbed\"",
         "open FAILURE ON FILE ../../climbed (outside the directories a remote run may write)", strDir + "/climbed",
         strOut + "c0.asc", ""},
        {"a link in the remote output directory", "\"" + strOut + "link/profile\"",
         "creat FAILURE ON FILE " + strOut + "link/profile (Too many levels of symbolic links)",
         strDir + "/work/profile", strOut + "c0.asc", ""},
        {"a relative name, which would go with the connection", "\"relative.asc\"",
         "open FAILURE ON FILE relative.asc (a remote run writes absolute names under netoutdir=" + strDir + "/out)",
         "", strOut + "c0.asc", ""},
        {"partition 0's file outside the remote output directory, on host 1", "\"" + strOut + "c1.asc\"", "", "",
         strDir + "/work/c0.asc", strDir + "/work/c0.asc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcAttack);
        std::string strControl = "GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                                 "  SELECT EMPNO, LASTNAME FROM DB2INST1.EMPLOYEE;\n  OUTPUT(\"" +
                                 c.strPart0 + "\" FOR PARTS(0), ON REMOTE HOST " + c.strOptions + " FOR PARTS(1), \"" +
                                 strDir + "/out/c2.asc\" FOR PARTS(2))\n  FORMAT ASC CCSID(1208);\n";
        Result r = runOnFirstHost(strDb, othersOf(strDb, 1), strControl);
        if (c.strRefusal.empty()) {
            EXPECT_EQ(r.iStatus, 0) << r.strOutput << tail(trace(2)) << tail(trace(3));
        } else {
            // The daemon's run refuses it, naming the path; the first host
            // shows that reason and fails the unload.
            EXPECT_GE(r.iStatus, 8) << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU347E [" + hostName(2) + "] " + c.strRefusal), std::string::npos)
                << r.strOutput;
            EXPECT_NE(r.strOutput.find("VRKU458E"), std::string::npos) << r.strOutput;
        }
        if (!c.strLeft.empty()) {
            EXPECT_FALSE(fs::exists(c.strLeft)) << c.strLeft;
        }
        if (!c.strMade.empty()) {
            EXPECT_TRUE(fs::exists(c.strMade)) << c.strMade;
        }
        // Nothing of the connection is left on host 2: no directory, no
        // process besides the listener.
        ASSERT_GT(listenerOf(2), 0);
        EXPECT_TRUE(hostQuiet(2)) << "host 2 keeps files or processes of the connection";
    }
}

// Requests of a peer that holds the key, made from host 1 to the daemon of
// host 2: each one that would reach beyond a remote run's needs is refused,
// and the daemon keeps nothing of the connection afterwards.
TEST_F(Db2zalHosts, AKeyHolderGetsOnlyWhatARemoteRunNeeds)
{
    std::string strDb = build("keyholder", true, 30);
    configure(strDb);
    std::ofstream(top(2) + "/cfg/db2zal.cfg", std::ios::app) << "netusers = \n";
    startDaemons(strDb);
    std::string strFifo = strDir + "/fifo";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0666), 0);
    // A file private to the instance owner in its home, and a FIFO among the database's
    // own files.
    std::string strPrivate = strDb + "/home/db2inst1/private";
    std::ofstream(strPrivate) << "the owner's own";
    ASSERT_EQ(chown(strPrivate.c_str(), guid, ggid), 0);
    ASSERT_EQ(chmod(strPrivate.c_str(), 0600), 0);
    std::string strDbFifo = strDb + "/db/db2inst1/NODE0001/fifo";
    ASSERT_EQ(mkfifo(strDbFifo.c_str(), 0666), 0);
    std::string strDbLink = strDb + "/db/db2inst1/NODE0001/link";
    ASSERT_EQ(symlink(strPrivate.c_str(), strDbLink.c_str()), 0);
    // Tablespaces of the database with containers outside its directories:
    // a DMS file and an SMS directory, which holds a link to a file of the
    // owner's that no catalog names.
    std::string strDms = strDir + "/dms/c0", strSms = strDir + "/sms", strLoose = strDir + "/loose";
    fs::create_directories(strDir + "/dms");
    fs::create_directories(strSms);
    std::ofstream(strDms) << std::string(8192, 'd');
    std::ofstream(strSms + "/SQL00002.DAT") << std::string(4096, 's');
    std::ofstream(strLoose) << "the owner's own";
    ASSERT_EQ(chown(strLoose.c_str(), guid, ggid), 0);
    ASSERT_EQ(chmod(strLoose.c_str(), 0600), 0);
    ASSERT_EQ(symlink(strLoose.c_str(), (strSms + "/link").c_str()), 0);
    {
        spcs_record::Record dms, sms;
        dms.sId = 7;
        dms.ulFlags = 2;
        dms.containers = {{6, 2, strDms}};
        sms.sId = 8;
        sms.containers = {{0, 0, strSms}};
        std::ofstream spcs(strDb + "/db/db2inst1/NODE0001/SQL00001/SQLSPCS.1", std::ios::binary | std::ios::app);
        for (const spcs_record::Record& r : {dms, sms}) {
            std::vector<uint8_t> bytes = r.bytes();
            spcs.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    const std::string strNotDb = " (not a file of the instance's databases)";
    struct Case
    {
        const char* pzcAttack;
        std::vector<std::pair<int32_t, std::string>> vecRequests; // the last one's answer is judged
        std::string strAnswer;                                    // the start of the answer's text
    };
    const std::string strUser = kUser;
    const Case cases[] = {
        {"a run as root", {{SOCKET_REQ_RUN_STATUS, "-d SAMPLE --identity root"}}, "VRKU328E CANNOT BECOME USER root"},
        {"a run as a user the installation does not name",
         {{SOCKET_REQ_RUN_STATUS, "-d SAMPLE --identity daemon"}},
         "VRKU328E CANNOT BECOME USER daemon"},
        {"a run that names its own message file", {{SOCKET_REQ_RUN_STATUS, "-m /etc/x --identity nobody"}}, "VRKU018E"},
        {"a switch to root", {{SOCKET_REQ_SWITCH_USER, "root"}}, "VRKU316E"},
        {"the shadow file as the instance owner",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, "/etc/shadow"}},
         "VRKU347E open FAILURE ON FILE /etc/shadow" + strNotDb},
        {"a file private to the instance owner",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strPrivate}},
         "VRKU347E open FAILURE ON FILE " + strPrivate + strNotDb},
        {"the daemon's whole configuration file",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, top(2) + "/cfg/db2zal.cfg"}},
         "VRKU347E open FAILURE ON FILE " + top(2) + "/cfg/db2zal.cfg" + strNotDb},
        {"the serving process's own status",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, "/proc/self/status"}},
         "VRKU347E open FAILURE ON FILE /proc/self/status" + strNotDb},
        {"a link in the database's directory to a private file",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strDbLink}},
         "VRKU347E open FAILURE ON FILE " + strDbLink + strNotDb},
        {"the status of a file private to the instance owner",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_FILE_STATUS, std::string("\0\0\x10\0", 4) + strPrivate}},
         std::string("\xFF\xFF\xFF\xFE", 4)},
        {"a FIFO, which would block",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strDbFifo}},
         "VRKU347E open FAILURE ON FILE " + strDbFifo + " (Invalid argument)"},
        {"a FIFO outside the database",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strFifo}},
         "VRKU347E open FAILURE ON FILE " + strFifo + strNotDb},
        // Served: what the catalog names, wherever it lies (8 bytes of size).
        {"a DMS container outside the instance's directories",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strDms}},
         std::string("\0\0\0\0\0\0\x20\0\n", 9)},
        {"the status of that container",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_FILE_STATUS, std::string("\0\0\x10\0", 4) + strDms}},
         std::string("\0\0\0\0\0\0\0\x02\n", 9)},
        {"a file in an SMS container directory outside them",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strSms + "/SQL00002.DAT"}},
         std::string("\0\0\0\0\0\0\x10\0\n", 9)},
        {"a file of the owner's outside the instance's directories",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strLoose}},
         "VRKU347E open FAILURE ON FILE " + strLoose + strNotDb},
        {"a link in an SMS container directory to that file",
         {{SOCKET_REQ_SWITCH_USER, strUser}, {SOCKET_REQ_OPEN, strSms + "/link"}},
         "VRKU347E open FAILURE ON FILE " + strSms + "/link" + strNotDb},
        {"the configuration file", {{SOCKET_REQ_CONFIG, ""}}, "db2instance = db2inst1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcAttack);
        std::string strAnswer = asHostOne([&] {
            char* pzcError = nullptr;
            int iSocket = _iSOCKETopenConnection(hostName(2).c_str(), &pzcError);
            if (!_boSOCKETisSocket(iSocket))
                return std::string("<no connection: ") + (pzcError != nullptr ? pzcError : "") + ">";
            std::string strAll;
            for (const auto& request : c.vecRequests) {
                std::string strPayload = request.second;
                if (request.first != SOCKET_REQ_CONFIG)
                    strPayload += '\0';
                if (_iSOCKETsendMessage(iSocket, request.first, strPayload.data(),
                                        static_cast<uint32_t>(strPayload.size())) != 0)
                    return std::string("<send failed>");
                // Every answer up to the done or the error reply.
                strAll.clear();
                for (;;) {
                    ptCmdDesc desc = {};
                    if (_iSOCKETread(iSocket, &desc, &pzcError) != 0)
                        return strAll + "<closed>";
                    strAll += desc.pcPayload != nullptr ? std::string(desc.pcPayload, desc.iLength) + "\n" : "";
                    std::free(desc.pcPayload);
                    if (desc.iCode != SOCKET_REPLY_LINE)
                        break;
                }
            }
            (void)_iSOCKETsendMessage(iSocket, SOCKET_REQ_END, nullptr, 0);
            _vSOCKETclose(iSocket);
            return strAll;
        });
        EXPECT_EQ(strAnswer.rfind(c.strAnswer, 0), 0u) << strAnswer;
        // Nothing of the key or of the daemon's own settings goes out.
        EXPECT_EQ(strAnswer.find("netkey"), std::string::npos) << strAnswer;
        EXPECT_EQ(strAnswer.find("netaddress"), std::string::npos) << strAnswer;
        EXPECT_EQ(strAnswer.find("root:"), std::string::npos) << strAnswer;
        EXPECT_TRUE(hostQuiet(2)) << "host 2 keeps files or processes of the connection" << tail(trace(2));
    }
}

// What stands between the hosts never ends an unload in success with a
// partition missing: a machine that takes host 2's address and passes its
// connections to host 3 (whose daemon holds the same key), and a network that
// drops everything while host 2 runs its part.
TEST_F(Db2zalHosts, ARelayOrACutNetworkNeverEndsARunInSuccess)
{
    constexpr int iTimeout = 6;
    std::string strDb = build("relayed", true, 60);
    struct Case
    {
        const char* pzcFault;
        int iRelayTo;           // the daemon the relay on host 2's address reaches
        bool boCut;             // the network drops everything while host 2's program runs
        std::string strMessage; // what the client says
        bool boThreeIsTwo;      // host 3 answers to host 2's name as well
    };
    const Case cases[] = {
        {"host 2's connections taken to host 3", 3, false, "the connection was taken to another host", false},
        // The peer check passes there; the run on host 3 holds partition 2,
        // not the partition 1 that host 2 holds, and unloads nothing.
        {"host 2's connections taken to host 3, which answers to host 2's name", 3, false,
         "VRKU501E [zalhost2] THE REMOTE RUN ON zalhost3 HOST IS ASKED FOR PARTITIONS 1, BUT THIS HOST HOLDS "
         "PARTITIONS 2: NOTHING IS UNLOADED",
         true},
        {"the network cut during host 2's run", 12, true,
         "host zalhost2: the run's status stopped: no word for " + std::to_string(iTimeout) + " seconds (nettimeout)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFault);
        for (int i = 2; i <= kHosts; i++)
            killHost(i);
        fs::remove(trace(2));
        fs::remove(trace(3));
        for (const char* pzcName : {"relayed0.asc", "relayed1.asc", "relayed2.asc"})
            fs::remove(strDir + "/out/" + pzcName);
        configure(strDb, iTimeout, 12);
        // Host 2's program waits at its output until the test lets it go, so
        // that it cannot end before the network is cut.
        const std::string strStop = strDir + "/out/stop2";
        fs::remove(strStop + ".reached");
        fs::remove(strStop + ".go");
        strHostTwoEnv.clear();
        boThreeIsTwo = c.boThreeIsTwo;
        if (c.boCut) {
            // The run's user opens it: one it cannot open would hold nothing.
            ASSERT_EQ(mkfifo((strStop + ".go").c_str(), 0600), 0);
            ASSERT_EQ(chown((strStop + ".go").c_str(), guid, ggid), 0);
            strHostTwoEnv = "ZAL_TEST_STOP=output=" + quote(strStop);
        }
        startDaemons(strDb);
        if (c.boCut) {
            // The stop must reach host 2's programs through its daemon.
            std::string strEnviron = readFile("/proc/" + std::to_string(listenerOf(2)) + "/environ");
            ASSERT_NE(strEnviron.find("ZAL_TEST_STOP=output="), std::string::npos)
                << "host 2's daemon is not the new one";
        }
        strHostTwoEnv.clear();
        pid_t pidRelay = startRelay(2, c.iRelayTo);
        ASSERT_TRUE(eventually([&] { return fs::exists(strDir + "/relay.ready"); }, 10000));
        Result r;
        std::atomic<bool> boDone{false};
        std::thread runner([&] {
            r = runOnFirstHost(strDb, othersOf(strDb, 1), control(outputs("relayed", true)));
            boDone = true;
        });
        // Host 2's program is held where it is as soon as its run shows, and
        // the network goes: only the daemon's signs of life would still come.
        pid_t pidProgram = -1;
        auto tCut = std::chrono::steady_clock::now();
        if (c.boCut) {
            pid_t pidServing = -1;
            for (int i = 0; i < 60000 && pidProgram < 0 && !boDone; i++) {
                std::string strTrace = readFile(trace(2));
                size_t ulAt = strTrace.find(" request 11 run");
                if (ulAt != std::string::npos && pidServing < 0) {
                    size_t ulLine = strTrace.rfind('\n', ulAt);
                    pidServing = std::stoi(strTrace.substr(ulLine == std::string::npos ? 0 : ulLine + 1));
                }
                std::vector<pid_t> vecPrograms = pidServing > 0 ? childrenOfProcess(pidServing) : std::vector<pid_t>();
                if (!vecPrograms.empty()) {
                    pidProgram = vecPrograms.front();
                    kill(pidProgram, SIGSTOP);
                    std::ofstream(strDir + "/cut") << "cut";
                    tCut = std::chrono::steady_clock::now();
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            EXPECT_GT(pidProgram, 0) << tail(trace(2));
        }
        runner.join();
        auto llSeconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tCut);
        if (pidProgram > 0)
            kill(pidProgram, SIGCONT);
        if (c.boCut) {
            // Opened for reading too, so that a program already gone holds
            // nobody here.
            int iGo = open((strStop + ".go").c_str(), O_RDWR | O_CLOEXEC);
            if (iGo >= 0) {
                (void)!write(iGo, "g", 1);
                close(iGo);
            }
        }
        stopRelay(pidRelay);
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_NE(r.strOutput.find(c.strMessage), std::string::npos) << r.strOutput;
        EXPECT_NE(r.strOutput.find("VRKU458E ZAL REMOTE EXECUTION FAILED ON zalhost2 HOST"), std::string::npos)
            << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        if (c.boCut) {
            EXPECT_LE(llSeconds.count(), 2 * iTimeout) << r.strOutput;
        } else {
            // Host 3 unloaded nothing of host 2's partition.
            EXPECT_FALSE(fs::exists(strDir + "/out/relayed1.asc"));
            // Nor did the run there write its own partition a second time.
            EXPECT_EQ(r.strOutput.find("a file reported unloaded by another host"), std::string::npos) << r.strOutput;
        }
        // Nothing of the connections is left on the daemons' hosts.
        for (int i = 2; i <= kHosts; i++)
            EXPECT_TRUE(hostQuiet(i)) << hostName(i) << tail(trace(i));
    }
}

// A remote run held where it writes, ended by a signal to the program that
// started it, to the daemon's process that serves it or to the program that
// process started: the run fails, and no process, file or System V object of
// it is left on any host.
TEST_F(Db2zalHosts, ASignalToAHeldRemoteRunLeavesNothingBehind)
{
    std::string strDb = build("signalled", true, 60);
    configure(strDb);
    const std::string strStop = strDir + "/out/stop2";
    enum class Whom
    {
        Client,     // the program on host 1
        Connection, // host 2's connection process
        Program     // the program host 2's connection process started
    };
    struct Case
    {
        const char* pzcWhom;
        Whom whom;
        int iSignal;
    };
    const Case cases[] = {{"the program on host 1", Whom::Client, SIGTERM},
                          {"the program on host 1, interrupted", Whom::Client, SIGINT},
                          {"the program on host 1, killed", Whom::Client, SIGKILL},
                          {"the connection process on host 2", Whom::Connection, SIGTERM},
                          {"the connection process on host 2, killed", Whom::Connection, SIGKILL},
                          {"the program on host 2", Whom::Program, SIGTERM},
                          {"the program on host 2, killed", Whom::Program, SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhom);
        killHost(2);
        fs::remove(trace(2));
        fs::remove(strStop + ".reached");
        fs::remove(strStop + ".go");
        // The run's user opens it.
        ASSERT_EQ(mkfifo((strStop + ".go").c_str(), 0600), 0);
        ASSERT_EQ(chown((strStop + ".go").c_str(), guid, ggid), 0);
        strHostTwoEnv = "ZAL_TEST_STOP=output=" + quote(strStop);
        startDaemons(strDb);
        strHostTwoEnv.clear();
        // Host 1 ends its own program once host 2's run is held.
        std::string strDuring = c.whom == Whom::Client
                                    ? "while [ ! -e " + quote(strStop + ".reached") +
                                          " ]; do sleep 0.05; done\nkill -" + std::to_string(c.iSignal) + " $P"
                                    : std::string();
        Result r;
        std::thread runner(
            [&] { r = runOnFirstHost(strDb, othersOf(strDb, 1), control(outputs("signalled", true)), strDuring); });
        if (c.whom != Whom::Client) {
            EXPECT_TRUE(eventually([&] { return fs::exists(strStop + ".reached"); }, 60000)) << tail(trace(2));
            std::string strTrace = readFile(trace(2));
            size_t ulAt = strTrace.find(" request 11 run");
            ASSERT_NE(ulAt, std::string::npos) << strTrace;
            size_t ulLine = strTrace.rfind('\n', ulAt);
            pid_t pidServing = std::stoi(strTrace.substr(ulLine == std::string::npos ? 0 : ulLine + 1));
            std::vector<pid_t> vecPrograms = childrenOfProcess(pidServing);
            ASSERT_FALSE(c.whom == Whom::Program && vecPrograms.empty());
            kill(c.whom == Whom::Program ? vecPrograms.front() : pidServing, c.iSignal);
        }
        runner.join();
        EXPECT_GE(r.iStatus, 8) << r.strOutput;
        EXPECT_EQ(r.strOutput.find("VRKU412I"), std::string::npos) << r.strOutput;
        // The held program is not let go: whatever is left of it was left by
        // the signal alone.
        EXPECT_TRUE(hostQuiet(2)) << tail(trace(2));
        EXPECT_TRUE(fs::is_empty(strDir + "/work")) << "host 1's work directory";
        pid_t pidListener = listenerOf(2);
        ASSERT_GT(pidListener, 0);
        std::string strIpc = readCommand("nsenter -t " + std::to_string(pidListener) + " -i ipcs -m -q -s");
        EXPECT_EQ(strIpc.find(std::string(" ") + kUser + " "), std::string::npos) << strIpc;
        if (gmode == HostsMode::Namespaces) {
            EXPECT_TRUE(eventually([&] { return readCommand("ip netns pids " + strPrefix + "1").empty(); }, 2000))
                << readCommand("ip netns pids " + strPrefix + "1");
        }
        fs::remove(strStop + ".go");
    }
}

} // namespace
