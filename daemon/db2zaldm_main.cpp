// db2zaldm: the network daemon of every host of a partitioned database. It
// listens on the port of its TCP service, checks each peer with the
// installation's key while it holds many unchecked connections at once, and
// serves each checked connection in a child process of its own, up to a
// limit; with --inetd it serves the connection on descriptor 0. Messages go
// to the system log (to standard error with --foreground); with --trace=FILE
// each request served is traced there. What can fail at start (key, service,
// port, trace file) is checked before the daemon detaches, and told on
// standard error.
// Signal handlers of the listener only hand numbers over: it prints and ends
// at a safe point of its loop.
#include "vrksocket.h"

#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <linux/close_range.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

bool gboIsInetd = false;

static const char* _pzcServiceName = SOCKET_SERVICE;
static int _iMaxReturnCode = 0;
static pid_t _iMainPid = 0;
static ptSOCKETport* _ptServiceDescriptor = nullptr;
static char _acWorkingDir[1024];
// --test-local: without a key, serve only this host's own connections,
// unchecked; for tests.
static bool _boTestLocal = false;
static ptSOCKETkey _key;
static bool _boKeyed = false;
static ptSOCKETlimits _limits;
// --trace=FILE: the requests served are traced there. A relative name is
// taken where the daemon was started, never in its working directory, which
// every user shares.
static const char* _pzcTraceFile = nullptr;
static std::string _strTraceFile;
// --foreground: no detaching, messages on standard error.
static bool _boForeground = false;
static bool _boHelp = false;
static bool _boVersion = false;
// The first option the daemon does not know, or empty.
static std::string _strUnknown;
// The listening socket, bound before the daemon detaches.
static int _iListen = -1;

static const char* const _pzcHelp =
    "usage: db2zaldm [--service=NAME] [--trace=FILE] [--inetd | --foreground] [--test-local]\n"
    "The network daemon of db2zal: serves the runs and files that db2zal asks of this host.\n"
    "  --service=NAME  listen on the port of TCP service NAME (default db2zaldm2): /etc/services\n"
    "                  needs a line such as \"db2zaldm2 5950/tcp\", or db2zal.cfg the key netport\n"
    "  --trace=FILE    trace each request served into FILE\n"
    "  --inetd         serve the one connection on standard input (started by inetd)\n"
    "  --foreground    stay attached and write messages to standard error, not the system log\n"
    "  --test-local    for tests only: no key, listen on 127.0.0.1 alone\n"
    "  -h, --help      display this help\n"
    "  -v, --version   display the version\n"
    "TOPZAL names the installation; its cfg/db2zal.cfg must name the key file (netkey).\n";

// The listener's handlers write the signal number here; its loop reads it.
static int _aiSignalPipe[2] = {-1, -1};
// Signals caught by a connection child, reported when its session ends.
constexpr int CHILD_SIGNALS_MAX = 16;
static volatile sig_atomic_t _aiChildSignals[CHILD_SIGNALS_MAX];
static volatile sig_atomic_t _iChildSignalCount = 0;
// A connection child that leads its own process group ends its programs with it.
static volatile sig_atomic_t _boChildGroup = 0;

// A burst of connections waits in the kernel's queue while the listener
// catches up; the kernel caps this at its own limit.
constexpr int BACKLOG = SOMAXCONN;
constexpr int RC_FAILED = 16;
// Connections whose peer check is under way. One address holds a few of
// them at most, and a share is kept for addresses whose peers proved the key
// lately: peers that never answer push out only their own kind, never a
// checked client's check.
constexpr size_t PENDING_MAX = 256;
constexpr size_t PENDING_PER_ADDRESS = 16;
constexpr size_t KNOWN_ADDRESSES_MAX = 256;
constexpr int64_t KNOWN_MS = 3600 * 1000;
// Refusals of peers are logged once a minute at most, with the count of the
// others since: a flood is one line, not one per connection.
constexpr int64_t REFUSAL_LOG_MS = 60 * 1000;
// Connections accepted between two looks at the checks under way.
constexpr int ACCEPTS_PER_ROUND = 64;
// Seconds a peer has for its check at most.
constexpr int CHECK_SECONDS_MAX = 30;
// Milliseconds one round of the listener waits for ending children.
constexpr int64_t BUSY_WAIT_MS = 300;

// ---------------------------------------------------------------------------
// Signals.

static void _vSigChild(int iSignal)
{
    int iErrno = errno;
    unsigned char ucSignal = static_cast<unsigned char>(iSignal);
    // The loop drains the pipe on every wake: it never holds 64 KiB unread.
    (void)!write(_aiSignalPipe[1], &ucSignal, 1);
    errno = iErrno;
}

// A fault that returns to the faulting instruction would only fault again.
static bool _boIsFault(int iSignal)
{
    return iSignal == SIGSEGV || iSignal == SIGBUS || iSignal == SIGILL || iSignal == SIGFPE;
}

// Ends a connection child from a handler. The message needs locks that the
// interrupted code may hold: a default SIGALRM ends the process if printing
// does not come back in two seconds.
[[noreturn]] static void _vChildEnd(int iSignal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &action, nullptr);
    alarm(2);
    if (iSignal == SIGTERM && _boChildGroup) {
        action.sa_handler = SIG_IGN;
        sigaction(SIGTERM, &action, nullptr);
        kill(0, SIGTERM); // the program a run started
    }
    // The connection's directory holds its control text and a run's
    // credentials: it never outlives the connection.
    vSOCKETremoveConnectionDir();
    omsgsFMTEDO(vrku350i, iSignal);
    _exit(RC_FAILED);
}

// Ends the listener after a fault. Its messages are bounded as a child's
// are; then the signal ends it again under its default action, so that its
// status (and a core, where allowed) tells a crash from a stop.
[[noreturn]] static void _vListenerCrash(int iSignal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &action, nullptr);
    alarm(2);
    omsgsFMTEDO(vrku350i, iSignal);
    vSOCKETcloseServices();
    omsgsFMTEDO(vrku349i);
    sigaction(iSignal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSignal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(iSignal);
    _exit(RC_FAILED);
}

static void _vCatchSignal(int iSignal)
{
    int iErrno = errno;
    if (getpid() == _iMainPid) {
        if (_boIsFault(iSignal))
            _vListenerCrash(iSignal);
        unsigned char ucSignal = static_cast<unsigned char>(iSignal);
        // The loop drains the pipe on every wake: it never holds 64 KiB unread.
        (void)!write(_aiSignalPipe[1], &ucSignal, 1);
    } else if (_boIsFault(iSignal) || iSignal == SIGTERM) {
        _vChildEnd(iSignal);
    } else if (_iChildSignalCount < CHILD_SIGNALS_MAX) {
        _aiChildSignals[_iChildSignalCount] = iSignal;
        _iChildSignalCount = _iChildSignalCount + 1;
    }
    errno = iErrno;
}

[[nodiscard]] static int _iInstall(int iSignal, void (*pfnHandler)(int))
{
    struct sigaction action = {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(iSignal, &action, nullptr);
}

static const int _aiCaught[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGFPE,  SIGBUS,
                                SIGSEGV, SIGSYS,  SIGALRM, SIGTERM, SIGURG,  SIGTTIN,  SIGTTOU, SIGPOLL,
                                SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM};

// ---------------------------------------------------------------------------
// Start-up.

// Descriptors that the daemon did not open itself are closed, and the three
// standard ones always lead somewhere, so that no descriptor of the daemon's
// takes their numbers.
static void _vCleanDescriptors()
{
    if (close_range(3, ~0U, 0) != 0)
        for (int iFd = 3; iFd < 65536; iFd++)
            close(iFd);
    for (int iFd = 0; iFd <= 2; iFd++)
        if (fcntl(iFd, F_GETFD) == -1) {
            int iNull = open("/dev/null", O_RDWR);
            if (iNull >= 0 && iNull != iFd) {
                dup2(iNull, iFd);
                close(iNull);
            }
        }
}

static void _vScanCommandLine(int argc, char** argv)
{
    static const struct option aoptions[] = {
        {"service", optional_argument, nullptr, 's'}, {"trace", optional_argument, nullptr, 't'},
        {"inetd", no_argument, nullptr, 'i'},         {"test-local", no_argument, nullptr, 'L'},
        {"foreground", no_argument, nullptr, 'F'},    {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'v'},       {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        int iOption = getopt_long_only(argc, argv, "s::tihv", aoptions, nullptr);
        if (iOption == -1)
            break;
        switch (iOption) {
        case 's':
            if (optarg != nullptr)
                _pzcServiceName = optarg;
            break;
        case 't':
            if (optarg != nullptr) {
                char acCwd[PATH_MAX];
                if (optarg[0] == '/')
                    _strTraceFile = optarg;
                else if (getcwd(acCwd, sizeof acCwd) != nullptr)
                    _strTraceFile = std::string(acCwd) + "/" + optarg;
                else if (_strUnknown.empty())
                    _strUnknown = argv[std::max(optind - 1, 1)]; // a relative name that leads nowhere
                _pzcTraceFile = _strTraceFile.empty() ? nullptr : _strTraceFile.c_str();
            }
            break;
        case 'i': gboIsInetd = true; break;
        case 'L': _boTestLocal = true; break;
        case 'F': _boForeground = true; break;
        case 'h': _boHelp = true; break;
        case 'v': _boVersion = true; break;
        default:
            if (_strUnknown.empty())
                _strUnknown = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                          : std::string(argv[std::max(optind - 1, 1)]);
            break;
        }
    }
    // A word that is no option is a mistake too: the daemon takes none.
    if (_strUnknown.empty() && optind < argc)
        _strUnknown = argv[optind];
}

// Installation, language, configuration, key, limits and working directory;
// 0 or non-zero.
[[nodiscard]] static int _iStartUp()
{
    const char* pzcTop = nullptr;
    if (configVerifyTopzal(&pzcTop) != 0 || pzcTop == nullptr)
        return orcFail(-1, vrku400e);
    if (configCheckInstallation(pzcTop) != 0)
        return -1;
    const char* pzcLocale = nullptr;
    char* pzcBundle = nullptr;
    if (configSetLanguage(pzcTop, &pzcLocale, &pzcBundle) != 0)
        return -1;
    omsgsInitLanguage(pzcBundle, pzcLocale);
    std::free(pzcBundle);
    // The second run of a failed start-up loads the file again.
    configDestroyModule();
    if (configLoadConfig(pzcTop, nullptr, 0) != 0)
        return -1;
    // No peer is served unchecked, except by a test daemon on this host alone.
    char* pzcError = nullptr;
    int iKey = iSOCKETloadKey(&_key, &pzcError);
    if (iKey < 0)
        return orcFail(-1, vrku018e, pzcError);
    _boKeyed = iKey == 0;
    if (!_boKeyed && !_boTestLocal)
        return orcFail(-1, vrku435e, "netkey", "db2zal.cfg");
    if (iSOCKETgetLimits(&_limits, &pzcError) != 0)
        return orcFail(-1, vrku018e, pzcError);
    const char* pzcTmp = std::getenv("TMPDIR");
    struct stat st;
    if (pzcTmp == nullptr || std::strlen(pzcTmp) >= sizeof _acWorkingDir || lstat(pzcTmp, &st) != 0)
        pzcTmp = "/tmp";
    std::snprintf(_acWorkingDir, sizeof _acWorkingDir, "%s", pzcTmp);
    if (chdir(_acWorkingDir) != 0)
        return orcFail(
            -1, vrku395e,
            (std::string("cannot enter the working directory ") + _acWorkingDir + ": " + std::strerror(errno)).c_str());
    // A trace file that cannot be written fails the start-up, where it can
    // still be told.
    if (_pzcTraceFile != nullptr && iSOCKETopenTrace(_pzcTraceFile, &pzcError) != 0)
        return orcFail(-1, vrku018e, pzcError);
    return 0;
}

// ---------------------------------------------------------------------------
// Serving.

// Seconds a peer has to prove the key.
static int _iCheckSeconds()
{
    return std::min(_limits.iTimeout, CHECK_SECONDS_MAX);
}

// True for a connection from this host: a local socket or a loopback peer.
static bool _boIsLocal(int iSocket)
{
    struct sockaddr_storage addr = {};
    socklen_t len = sizeof addr;
    if (getpeername(iSocket, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0)
        return false;
    if (addr.ss_family == AF_UNIX)
        return true;
    const struct sockaddr_in* pin = reinterpret_cast<const struct sockaddr_in*>(&addr);
    return addr.ss_family == AF_INET && (ntohl(pin->sin_addr.s_addr) >> 24) == 127;
}

// Sending to a peer that does not read takes at most the idle time too.
static void _vSendTimeout(int iSocket)
{
    struct timeval tv = {_limits.iTimeout, 0};
    setsockopt(iSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Serves a connection in this process; the service's result.
[[nodiscard]] static int _iServe(int iConnection, const ptSOCKETsession* psession)
{
    _vSendTimeout(iConnection);
    char* pzcError = nullptr;
    int iRc = iSOCKETserveSession(iConnection, psession, &pzcError);
    for (int i = 0; i < _iChildSignalCount; i++)
        omsgsFMTEDO(vrku350i, static_cast<int>(_aiChildSignals[i]));
    if (iRc != 0)
        return orcFail(iRc, vrku395e, pzcError != nullptr ? pzcError : "");
    return 0;
}

// The process's exit status once its messages end: lines that its print
// output lost fail a process that would have ended well.
[[nodiscard]] static int _iEndMessages(int iStatus)
{
    if (omsgsDestroyModule(-1) != 0 && iStatus == 0)
        return RC_FAILED;
    return iStatus;
}

namespace {

// A connection child and the address of the peer it serves.
struct _child
{
    pid_t pid;
    in_addr_t ulPeer;
};

} // namespace

[[noreturn]] static void _vListenerEnd(int iReason, const std::vector<_child>& vecChildren)
{
    if (iReason != 0)
        omsgsFMTEDO(vrku394e, iReason);
    // Connection children end with the listener; each ends its programs.
    for (const _child& child : vecChildren)
        kill(child.pid, SIGTERM);
    vSOCKETcloseServices();
    omsgsFMTEDO(vrku349i);
    std::exit(_iEndMessages(iReason != 0 ? RC_FAILED : 0));
}

// A connection's service, serve(): memory refused outside a request ends it
// told, with RC_FAILED, in the process that serves it.
template <typename Serve>
[[nodiscard]] static int _iServeTold(Serve serve)
{
    try {
        return serve();
    } catch (const std::bad_alloc&) {
        omsgsFMTEDO(vrku395e, "no more memory for the connection");
        return RC_FAILED;
    }
}

// The connection child: serves and ends with the service's result.
[[noreturn]] static void _vServeChild(int iConnection, const ptSOCKETsession* psession)
{
    // Its own process group holds the programs it starts, so that its end
    // ends them. It keeps no descriptor of the listener's.
    _boChildGroup = setpgid(0, 0) == 0;
    if (iConnection > 3)
        close_range(3, static_cast<unsigned>(iConnection) - 1, 0);
    close_range(static_cast<unsigned>(iConnection) + 1, ~0U, 0);
    _aiSignalPipe[0] = _aiSignalPipe[1] = -1;
    vSOCKETforgetKey(&_key);
    // The service waits for the programs it runs itself; reaping them here
    // would take their statuses away from it.
    // A handler that cannot be installed leaves the default action, which ends the daemon.
    (void)_iInstall(SIGCHLD, SIG_DFL);
    // The child never goes back into the listener's loop, whose copy it holds.
    int iRc = _iServeTold([&] {
        char* pzcError = nullptr;
        // The daemon runs without its trace file: traces are diagnostics.
        if (_pzcTraceFile != nullptr)
            (void)iSOCKETopenTrace(_pzcTraceFile, &pzcError);
        return _iServe(iConnection, psession);
    });
    _exit(_iEndMessages(iRc));
}

namespace {

// A connection whose peer check is under way.
struct _pending
{
    ptSOCKETpeerCheck check;
    int64_t llDeadline; // milliseconds of the monotonic clock
    in_addr addrPeer;
    bool boKnown; // from an address whose peer proved the key lately
};

int64_t _llNowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

static int64_t _llLastRefusalLog = -REFUSAL_LOG_MS;
static unsigned _uRefusalsUnlogged = 0;

// Logs a refusal, or counts it when one was logged within the last minute.
static void _vLogRefusal(const char* pzcText)
{
    int64_t llNow = _llNowMs();
    if (llNow - _llLastRefusalLog < REFUSAL_LOG_MS) {
        _uRefusalsUnlogged++;
        return;
    }
    char acText[256];
    if (_uRefusalsUnlogged > 0)
        std::snprintf(acText, sizeof acText, "%s (and %u other connections refused)", pzcText, _uRefusalsUnlogged);
    else
        std::snprintf(acText, sizeof acText, "%s", pzcText);
    omsgsFMTEDO(vrku395e, acText);
    _llLastRefusalLog = llNow;
    _uRefusalsUnlogged = 0;
}

static void _vRefuse(const _pending& pending, const char* pzcWhy)
{
    char acText[160];
    std::snprintf(acText, sizeof acText, "peer %s: %s", inet_ntoa(pending.addrPeer), pzcWhy);
    _vLogRefusal(acText);
    close(pending.check.iSocket);
}

// The connections one address may have served at once: half of
// "netchildren" (one at least), so that one peer, even one that holds the
// key, never takes every place.
static size_t _ulChildrenPerAddress()
{
    return static_cast<size_t>(std::max(1, (_limits.iChildren + 1) / 2));
}

static void _vReap(std::vector<_child>* pvecChildren);

// Until when the listener's round may wait for an ending child.
static int64_t _llBusyWaitEnd = 0;

// Hands a checked connection to a new child, when the limits allow one; a
// full daemon, or a peer whose address has its share, is told so.
static void _vStartChild(int iConnection, in_addr addrPeer, const ptSOCKETsession* psession,
                         std::vector<_child>* pvecChildren)
{
    auto busy = [&]() -> const char* {
        size_t ulSame = static_cast<size_t>(std::count_if(
            pvecChildren->begin(), pvecChildren->end(), [&](const _child& c) { return c.ulPeer == addrPeer.s_addr; }));
        if (pvecChildren->size() >= static_cast<size_t>(_limits.iChildren))
            return "busy: as many connections served as netchildren allows";
        if (ulSame >= _ulChildrenPerAddress())
            return "busy: the peer's address has as many connections served as its share of netchildren";
        return nullptr;
    };
    // A client's connections follow one another: one whose peer has said
    // its last word may still be ending, and is not counted against the
    // next. Only a peer that proved the key, or one of this host for a test
    // daemon, comes this far; it is waited for briefly, and all of a round's
    // busy peers together wait no longer than one, so that a burst of them
    // never holds the other peers' checks.
    _vReap(pvecChildren);
    const char* pzcBusy = busy();
    while (pzcBusy != nullptr && _llNowMs() < _llBusyWaitEnd) {
        usleep(20000);
        _vReap(pvecChildren);
        pzcBusy = busy();
    }
    if (pzcBusy != nullptr) {
        _vLogRefusal(pzcBusy);
        if (psession != nullptr)
            vSOCKETrefuseSession(iConnection, psession, pzcBusy);
        else
            close(iConnection);
        return;
    }
    pid_t pid = fork();
    if (pid == 0)
        _vServeChild(iConnection, psession);
    if (pid > 0)
        pvecChildren->push_back({pid, addrPeer.s_addr});
    // Also when the fork failed: the peer sees its connection end.
    close(iConnection);
}

// Addresses whose peers proved the key, with the time they last did.
static std::vector<std::pair<in_addr_t, int64_t>> _vecKnown;

static bool _boKnown(in_addr addr, int64_t llNow)
{
    for (const auto& known : _vecKnown)
        if (known.first == addr.s_addr && llNow - known.second < KNOWN_MS)
            return true;
    return false;
}

static void _vRemember(in_addr addr, int64_t llNow)
{
    for (auto& known : _vecKnown)
        if (known.first == addr.s_addr) {
            known.second = llNow;
            return;
        }
    if (_vecKnown.size() >= KNOWN_ADDRESSES_MAX)
        _vecKnown.erase(std::min_element(_vecKnown.begin(), _vecKnown.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
    _vecKnown.emplace_back(addr.s_addr, llNow);
}

// The oldest pending check that the test picks, refused and removed; false
// when none.
template <typename Pick>
static bool _boEvictOldest(std::vector<_pending>* pvecPending, Pick pick, const char* pzcWhy)
{
    auto it = std::find_if(pvecPending->begin(), pvecPending->end(), pick);
    if (it == pvecPending->end())
        return false;
    _vRefuse(*it, pzcWhy);
    pvecPending->erase(it);
    return true;
}

// Refuses and removes the oldest pending check of the address that holds the
// most of those the test picks; false when none. A flood from many addresses
// pushes out its own checks, never the one check of a newcomer.
template <typename Pick>
static bool _boEvictBusiest(std::vector<_pending>* pvecPending, Pick pick, const char* pzcWhy)
{
    in_addr_t ulBusiest = 0;
    size_t ulMost = 0;
    for (const _pending& p : *pvecPending) {
        if (!pick(p))
            continue;
        size_t ulCount =
            static_cast<size_t>(std::count_if(pvecPending->begin(), pvecPending->end(), [&](const _pending& q) {
                return pick(q) && q.addrPeer.s_addr == p.addrPeer.s_addr;
            }));
        if (ulCount > ulMost) {
            ulMost = ulCount;
            ulBusiest = p.addrPeer.s_addr;
        }
    }
    return ulMost > 0 &&
           _boEvictOldest(
               pvecPending, [&](const _pending& p) { return pick(p) && p.addrPeer.s_addr == ulBusiest; }, pzcWhy);
}

// Makes room for a new check from the address: its own oldest when the
// address has its share; else, when the table is full, the oldest of the
// unknown address that holds the most (a known one's only when the newcomer
// is known too and nothing else is left); false when the newcomer is refused
// instead.
static bool _boMakeRoom(std::vector<_pending>* pvecPending, in_addr addr, bool boKnown, size_t ulPendingMax)
{
    size_t ulSame = static_cast<size_t>(std::count_if(
        pvecPending->begin(), pvecPending->end(), [&](const _pending& p) { return p.addrPeer.s_addr == addr.s_addr; }));
    if (ulSame >= PENDING_PER_ADDRESS)
        return _boEvictOldest(
            pvecPending, [&](const _pending& p) { return p.addrPeer.s_addr == addr.s_addr; },
            "too many checks under way from this address");
    size_t ulReserved = ulPendingMax / 4;
    size_t ulUnknown = static_cast<size_t>(
        std::count_if(pvecPending->begin(), pvecPending->end(), [](const _pending& p) { return !p.boKnown; }));
    auto unknown = [](const _pending& p) { return !p.boKnown; };
    if (!boKnown && ulUnknown >= ulPendingMax - ulReserved)
        return _boEvictBusiest(pvecPending, unknown, "made room for a newer connection");
    if (pvecPending->size() < ulPendingMax)
        return true;
    return _boEvictBusiest(pvecPending, unknown, "made room for a newer connection") ||
           (boKnown && _boEvictBusiest(
                           pvecPending, [](const _pending&) { return true; }, "made room for a newer connection"));
}

static void _vReap(std::vector<_child>* pvecChildren)
{
    bool boKilled = false;
    for (;;) {
        // Looked at before it is reaped: while it is a zombie its number
        // names its process group and no other process.
        siginfo_t info = {};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid <= 0)
            break;
        pid_t pid = info.si_pid;
        // A connection child killed before its own end (SIGKILL) left the
        // program of its run going and its directory in place.
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
            kill(-pid, SIGTERM);
            kill(-pid, SIGCONT); // a stopped program takes its end too
            boKilled = true;
        }
        if (waitpid(pid, nullptr, WNOHANG) != pid)
            break;
        pvecChildren->erase(std::remove_if(pvecChildren->begin(), pvecChildren->end(),
                                           [&](const _child& child) { return child.pid == pid; }),
                            pvecChildren->end());
    }
    // The directories of processes that no longer run; one that a program
    // still fills stays for the next start.
    if (boKilled)
        (void)iSOCKETsweepConnectionDirs(_acWorkingDir);
}

// The service's port, bound and listened on: 0, or the reason number of
// VRKU394E with the error text.
static int _iBindService(char** ppzcError)
{
    // Directories that connections of an earlier daemon left when it was
    // killed hold control texts and credentials: gone before anything else,
    // also when this daemon cannot start.
    (void)iSOCKETsweepConnectionDirs(_acWorkingDir); // a directory it cannot remove stays for the next start

    _ptServiceDescriptor = ptSOCKETgetServiceDescriptor(_pzcServiceName, SOCKET_PROTOCOL, ppzcError);
    if (_ptServiceDescriptor == nullptr)
        return 2;
    // A test daemon without a key is reached from this host only.
    in_addr_t ulAddress = _boKeyed ? _limits.ulAddress : htonl(INADDR_LOOPBACK);
    _iListen = iSOCKETcreateAt(_ptServiceDescriptor, ulAddress, ppzcError);
    if (_iListen < 0 || iSOCKETlisten(_iListen, BACKLOG, ppzcError) != 0) {
        static std::string strText;
        strText = "port " + std::to_string(ntohs(static_cast<uint16_t>(_ptServiceDescriptor->s_port))) +
                  " of service " + _pzcServiceName + ": " + (*ppzcError != nullptr ? *ppzcError : "");
        // Most often a daemon started before that still serves the port.
        if (*ppzcError != nullptr && std::strstr(*ppzcError, std::strerror(EADDRINUSE)) != nullptr)
            strText += "; another program listens there, such as a db2zaldm started before: stop it, or give "
                       "netport another port";
        *ppzcError = strText.data();
        return _iListen < 0 ? 3 : 4;
    }
    return 0;
}

[[noreturn]] static void _vListen()
{
    std::vector<_child> vecChildren;
    if (_boForeground)
        umask(077);
    else
        vSOCKETdaemonInit();
    _iMainPid = getpid();
    omsgsFMTEDO(vrku348i);
    if (iSOCKETstartServices() < 0) {
        vSOCKETcloseServices();
        omsgsFMTEDO(vrku349i);
        std::exit(RC_FAILED);
    }
    char* pzcError = nullptr;
    int iListen = _iListen;
    if (pipe2(_aiSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || _iInstall(SIGCHLD, _vSigChild) != 0)
        _vListenerEnd(7, vecChildren);
    // A handler that cannot be installed leaves the default action, which ends the daemon.
    for (int iSignal : _aiCaught)
        (void)_iInstall(iSignal, _vCatchSignal);
    // A connection that goes away between poll and accept must not block the
    // listener.
    fcntl(iListen, F_SETFL, fcntl(iListen, F_GETFL) | O_NONBLOCK);

    // Pending checks hold a descriptor each: leave room for the listener's own
    // and for handing a connection to a child.
    size_t ulPendingMax = PENDING_MAX;
    struct rlimit limitFiles;
    if (getrlimit(RLIMIT_NOFILE, &limitFiles) == 0 && limitFiles.rlim_cur != RLIM_INFINITY)
        ulPendingMax = std::clamp<size_t>(limitFiles.rlim_cur > 32 ? limitFiles.rlim_cur - 32 : 1, 1, PENDING_MAX);
    // Every list the loop keeps has its room from here on: a connection
    // that memory refuses ends alone, never the listener, and no child goes
    // unrecorded for want of a place.
    std::vector<_pending> vecPending;
    std::vector<_pending> vecKept;
    std::vector<struct pollfd> vecPoll;
    try {
        vecChildren.reserve(static_cast<size_t>(_limits.iChildren));
        vecPending.reserve(ulPendingMax);
        vecKept.reserve(ulPendingMax);
        vecPoll.reserve(ulPendingMax + 2);
        _vecKnown.reserve(KNOWN_ADDRESSES_MAX);
    } catch (const std::bad_alloc&) {
        omsgsFMTEDO(vrku395e, "no more memory for the listener's lists");
        _vListenerEnd(7, vecChildren);
    }
    for (;;) {
        vecPoll.assign({{iListen, POLLIN, 0}, {_aiSignalPipe[0], POLLIN, 0}});
        int64_t llNow = _llNowMs();
        int iWait = -1;
        for (const _pending& pending : vecPending) {
            vecPoll.push_back({pending.check.iSocket, POLLIN, 0});
            int64_t llLeft = std::max<int64_t>(pending.llDeadline - llNow, 0);
            iWait = iWait < 0 ? static_cast<int>(llLeft) : std::min(iWait, static_cast<int>(llLeft));
        }
        if (poll(vecPoll.data(), vecPoll.size(), iWait) < 0) {
            if (errno == EINTR)
                continue;
            _vListenerEnd(5, vecChildren);
        }
        if (vecPoll[1].revents & POLLIN) {
            unsigned char ucSignal = 0;
            while (read(_aiSignalPipe[0], &ucSignal, 1) == 1) {
                if (ucSignal == SIGCHLD) {
                    _vReap(&vecChildren);
                    continue;
                }
                omsgsFMTEDO(vrku350i, static_cast<int>(ucSignal));
                _vListenerEnd(0, vecChildren);
            }
        }
        // Checks under way: done, refused, or out of time.
        llNow = _llNowMs();
        _llBusyWaitEnd = llNow + BUSY_WAIT_MS;
        vecKept.clear();
        for (size_t ul = 0; ul < vecPending.size(); ul++) {
            _pending& pending = vecPending[ul];
            int iStep = 0;
            bool boHanded = false;
            try {
                if (vecPoll[ul + 2].revents != 0) {
                    ptSOCKETsession session;
                    iStep = iSOCKETcheckStep(&pending.check, &_key, &session);
                    if (iStep == 1) {
                        _vRemember(pending.addrPeer, llNow);
                        fcntl(pending.check.iSocket, F_SETFL, fcntl(pending.check.iSocket, F_GETFL) & ~O_NONBLOCK);
                        boHanded = true;
                        _vStartChild(pending.check.iSocket, pending.addrPeer, &session, &vecChildren);
                    }
                    vSOCKETforgetSession(&session);
                }
                if (iStep == -2) {
                    char acWhy[SOCKET_NAME_FIELD + 64];
                    std::snprintf(acWhy, sizeof acWhy, "asked for host %s, which is not this host",
                                  pending.check.acAsked);
                    _vRefuse(pending, acWhy);
                } else if (iStep < 0) {
                    _vRefuse(pending, "did not prove the installation's key");
                } else if (iStep == 0 && pending.llDeadline <= llNow) {
                    _vRefuse(pending, "did not prove the installation's key in time");
                } else if (iStep == 0) {
                    vecKept.push_back(pending);
                }
            } catch (const std::bad_alloc&) {
                if (!boHanded)
                    _vRefuse(pending, "no more memory for its check");
            }
        }
        vecPending.swap(vecKept);
        if (!(vecPoll[0].revents & POLLIN))
            continue;
        // A flood that connects again as fast as its checks are dropped keeps
        // the queue full: a bounded round of accepts leaves the checks under
        // way their turn.
        for (int iAccepts = 0; iAccepts < ACCEPTS_PER_ROUND; iAccepts++) {
            struct sockaddr_in addrPeer = {};
            int iConnection = iSOCKETaccept(iListen, &addrPeer, &pzcError);
            if (iConnection < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                    break;
                // Out of descriptors or memory: the stalled check that is
                // oldest makes room; with none to give up, wait a moment
                // instead of spinning on a listener that stays readable.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    if (_boEvictOldest(
                            &vecPending, [](const _pending& p) { return !p.boKnown; },
                            "made room for a newer connection") ||
                        _boEvictOldest(
                            &vecPending, [](const _pending&) { return true; }, "made room for a newer connection"))
                        continue;
                    omsgsFMTEDO(vrku395e, pzcError != nullptr ? pzcError : "no descriptor for a new connection");
                    poll(nullptr, 0, 100);
                    break;
                }
                _vListenerEnd(5, vecChildren);
            }
            if (!_boKeyed) {
                _vStartChild(iConnection, addrPeer.sin_addr, nullptr, &vecChildren);
                continue;
            }
            _pending pending;
            int64_t llAccepted = _llNowMs();
            pending.llDeadline = llAccepted + static_cast<int64_t>(_iCheckSeconds()) * 1000;
            pending.addrPeer = addrPeer.sin_addr;
            pending.boKnown = _boKnown(addrPeer.sin_addr, llAccepted);
            pending.check.iSocket = iConnection;
            try {
                if (!_boMakeRoom(&vecPending, pending.addrPeer, pending.boKnown, ulPendingMax)) {
                    _vRefuse(pending, "no room for another check");
                    continue;
                }
                fcntl(iConnection, F_SETFL, fcntl(iConnection, F_GETFL) | O_NONBLOCK);
                if (iSOCKETcheckStart(&pending.check, iConnection) != 0) {
                    close(iConnection);
                    continue;
                }
            } catch (const std::bad_alloc&) {
                _vRefuse(pending, "no more memory for its check");
                continue;
            }
            vecPending.push_back(pending);
        }
    }
}

// --inetd: the one connection on descriptor 0; the process's exit status.
[[nodiscard]] static int _iServeInetd()
{
    setpgid(0, 0);
    _boChildGroup = getpgrp() == getpid();
    umask(077);
    if (!_boKeyed) {
        if (!_boIsLocal(0))
            return orcFail(RC_FAILED, vrku395e, "a test daemon serves connections of this host only");
        return _iServe(0, nullptr);
    }
    char* pzcError = nullptr;
    ptSOCKETsession session;
    if (iSOCKETcheckPeer(0, &_key, _iCheckSeconds(), &session, &pzcError) != 0) {
        vSOCKETforgetKey(&_key);
        close(0);
        return orcFail(RC_FAILED, vrku395e, pzcError != nullptr ? pzcError : "");
    }
    vSOCKETforgetKey(&_key);
    int iRc = _iServe(0, &session);
    vSOCKETforgetSession(&session);
    return iRc;
}

[[nodiscard]] int main(int argc, char** argv)
{
    _vCleanDescriptors();
    gpidPerm = getpid();
    pthread_mutex_init(&gmutexPerm, nullptr);
    gpfileSysPrint = nullptr;
    _vScanCommandLine(argc, argv);

    // Help and version need no installation and start nothing. They end the
    // process at once: a reader that left fails their write, told, instead
    // of killing the process on SIGPIPE, whose default the daemon keeps.
    if (_boHelp || _boVersion) {
        signal(SIGPIPE, SIG_IGN);
        if (_boHelp)
            std::fputs(_pzcHelp, stdout);
        else
            std::printf("db2zaldm %s\n", CONFIG_PRODUCT_VERSION);
        if (std::fflush(stdout) == 0)
            return 0;
        gpfileSysPrint = stderr;
        return orcFail(RC_FAILED, vrku347e, "write", "standard output", toolsGetError(-1));
    }
    if (!_strUnknown.empty()) {
        gpfileSysPrint = stderr;
        return orcFail(RC_FAILED, vrku418e, (_strUnknown + " (db2zaldm --help lists the options)").c_str());
    }
    if (_boForeground)
        gpfileSysPrint = stderr;

    if (_iStartUp() != 0) {
        // A failed start-up never ends with status 0.
        int iRc = std::max(_iMaxReturnCode, RC_FAILED);
        if (gboIsInetd || _boForeground)
            return iRc;
        gpfileSysPrint = stderr;
        // The run fails already with iRc; the start-up only writes what it finds on standard error.
        (void)_iStartUp();
        return iRc;
    }

    if (gboIsInetd)
        return _iEndMessages(_iServeTold(_iServeInetd));
    // Where the service or its port fails, it is told before the daemon
    // detaches from the terminal that started it.
    char* pzcError = nullptr;
    int iReason = _iBindService(&pzcError);
    if (iReason != 0) {
        gpfileSysPrint = stderr;
        omsgsFMTEDO(vrku395e, pzcError != nullptr ? pzcError : "");
        return orcFail(RC_FAILED, vrku394e, iReason);
    }
    _vListen();
}
