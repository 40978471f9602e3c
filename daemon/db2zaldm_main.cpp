// db2zaldm: the network daemon of every host of a partitioned database. It
// listens on the port of its TCP service and serves each connection in a child
// process of its own; with --inetd it serves the connection on descriptor 0.
// Messages go to the system log. Signal handlers only hand numbers over: the
// listener prints and ends at a safe point of its loop.
#include "vrksocket.h"

#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool gboIsInetd = false;

static const char* _pzcServiceName = SOCKET_SERVICE;
static int _iMaxReturnCode = 0;
static pid_t _iMainPid = 0;
static ptSOCKETport* _ptServiceDescriptor = nullptr;
static char _acWorkingDir[1024];

// The listener's handler writes the signal number here; its loop reads it.
static int _aiSignalPipe[2] = {-1, -1};
// Signals caught by a connection child, reported when its session ends.
constexpr int _CHILD_SIGNALS_MAX = 16;
static volatile sig_atomic_t _aiChildSignals[_CHILD_SIGNALS_MAX];
static volatile sig_atomic_t _iChildSignalCount = 0;

constexpr int _BACKLOG = 50;
constexpr int _RC_FAILED = 16;

// ---------------------------------------------------------------------------
// Signals.

static void _vSigChild(int)
{
    int iErrno = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = iErrno;
}

// A fault that returns to the faulting instruction would only fault again.
static bool _boIsFault(int iSignal)
{
    return iSignal == SIGSEGV || iSignal == SIGBUS || iSignal == SIGILL || iSignal == SIGFPE;
}

static void _vCatchSignal(int iSignal)
{
    int iErrno = errno;
    if (getpid() == _iMainPid) {
        if (_boIsFault(iSignal)) {
            omsgsFMTEDO(vrku350i, iSignal);
            vSOCKETcloseServices();
            omsgsFMTEDO(vrku349i);
            _exit(0);
        }
        unsigned char ucSignal = static_cast<unsigned char>(iSignal);
        (void)!write(_aiSignalPipe[1], &ucSignal, 1);
    } else if (_boIsFault(iSignal)) {
        omsgsFMTEDO(vrku350i, iSignal);
        _exit(_RC_FAILED);
    } else if (_iChildSignalCount < _CHILD_SIGNALS_MAX) {
        _aiChildSignals[_iChildSignalCount] = iSignal;
        _iChildSignalCount = _iChildSignalCount + 1;
    }
    errno = iErrno;
}

static int _iInstall(int iSignal, void (*pfnHandler)(int))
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

static void _vScanCommandLine(int argc, char** argv)
{
    static const struct option aoptions[] = {
        {"service", optional_argument, nullptr, 's'},
        {"trace", no_argument, nullptr, 't'},
        {"inetd", no_argument, nullptr, 'i'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    for (;;) {
        int iOption = getopt_long_only(argc, argv, "s::ti", aoptions, nullptr);
        if (iOption == -1)
            break;
        switch (iOption) {
        case 's':
            if (optarg != nullptr)
                _pzcServiceName = optarg;
            break;
        case 't': break;
        case 'i': gboIsInetd = true; break;
        default:
            omsgsFMTEDO(vrku018e, argv[std::max(optind - 1, 1)]);
            _iMaxReturnCode = _RC_FAILED;
            break;
        }
    }
}

// Installation, language, configuration and working directory; 0 or non-zero.
static int _iStartUp()
{
    const char* pzcTop = nullptr;
    if (configVerifyTopzal(&pzcTop) != 0 || pzcTop == nullptr) {
        omsgsFMTEDO(vrku400e);
        return -1;
    }
    const char* pzcLocale = nullptr;
    char* pzcBundle = nullptr;
    if (configSetLanguage(pzcTop, &pzcLocale, &pzcBundle) != 0)
        return -1;
    omsgsInitLanguage(pzcBundle, pzcLocale);
    std::free(pzcBundle);
    if (configLoadConfig(pzcTop, nullptr, 0) != 0)
        return -1;
    const char* pzcTmp = std::getenv("TMPDIR");
    struct stat st;
    if (pzcTmp == nullptr || std::strlen(pzcTmp) >= sizeof _acWorkingDir || lstat(pzcTmp, &st) != 0)
        pzcTmp = "/tmp";
    std::snprintf(_acWorkingDir, sizeof _acWorkingDir, "%s", pzcTmp);
    return chdir(_acWorkingDir) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Serving.

[[noreturn]] static void _vListenerEnd(int iReason)
{
    if (iReason != 0)
        omsgsFMTEDO(vrku394e, iReason);
    vSOCKETcloseServices();
    omsgsFMTEDO(vrku349i);
    std::exit(iReason != 0 ? _RC_FAILED : 0);
}

// The connection child: serves and ends with the service's result.
[[noreturn]] static void _vServeChild(int iListen, int iConnection)
{
    close(iListen);
    close(_aiSignalPipe[0]);
    close(_aiSignalPipe[1]);
    // The service waits for the programs it runs itself; reaping them here
    // would take their statuses away from it.
    _iInstall(SIGCHLD, SIG_DFL);
    char* pzcError = nullptr;
    int iRc = iSOCKETdoService(iConnection, &pzcError);
    for (int i = 0; i < _iChildSignalCount; i++)
        omsgsFMTEDO(vrku350i, static_cast<int>(_aiChildSignals[i]));
    if (iRc != 0)
        omsgsFMTEDO(vrku395e, pzcError != nullptr ? pzcError : "");
    _exit(iRc);
}

[[noreturn]] static void _vListen()
{
    vSOCKETdaemonInit();
    _iMainPid = getpid();
    omsgsFMTEDO(vrku348i);
    if (iSOCKETstartServices() < 0) {
        vSOCKETcloseServices();
        omsgsFMTEDO(vrku349i);
        std::exit(_RC_FAILED);
    }
    char* pzcError = nullptr;
    _ptServiceDescriptor = ptSOCKETgetServiceDescriptor(_pzcServiceName, SOCKET_PROTOCOL, &pzcError);
    if (_ptServiceDescriptor == nullptr)
        _vListenerEnd(2);
    int iListen = iSOCKETcreate(_ptServiceDescriptor, &pzcError);
    if (iListen < 0)
        _vListenerEnd(3);
    if (pipe2(_aiSignalPipe, O_CLOEXEC) != 0 || _iInstall(SIGCHLD, _vSigChild) != 0)
        _vListenerEnd(7);
    for (int iSignal : _aiCaught)
        _iInstall(iSignal, _vCatchSignal);
    if (iSOCKETlisten(iListen, _BACKLOG, &pzcError) != 0)
        _vListenerEnd(4);
    // A connection that goes away between poll and accept must not block the
    // listener.
    fcntl(iListen, F_SETFL, fcntl(iListen, F_GETFL) | O_NONBLOCK);
    for (;;) {
        struct pollfd afds[2] = {{iListen, POLLIN, 0}, {_aiSignalPipe[0], POLLIN, 0}};
        if (poll(afds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            _vListenerEnd(5);
        }
        if (afds[1].revents & POLLIN) {
            unsigned char ucSignal = 0;
            if (read(_aiSignalPipe[0], &ucSignal, 1) == 1) {
                omsgsFMTEDO(vrku350i, static_cast<int>(ucSignal));
                _vListenerEnd(0);
            }
        }
        if (!(afds[0].revents & POLLIN))
            continue;
        struct sockaddr_in addrPeer = {};
        int iConnection = iSOCKETaccept(iListen, &addrPeer, &pzcError);
        if (iConnection < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            _vListenerEnd(5);
        }
        pid_t pid = fork();
        if (pid == 0)
            _vServeChild(iListen, iConnection);
        // Also when the fork failed: the peer sees its connection end.
        close(iConnection);
    }
}

int main(int argc, char** argv)
{
    gpidPerm = getpid();
    pthread_mutex_init(&gmutexPerm, nullptr);
    gpfileSysPrint = nullptr;
    _vScanCommandLine(argc, argv);

    if (_iStartUp() != 0) {
        // A failed start-up never ends with status 0.
        int iRc = std::max(_iMaxReturnCode, _RC_FAILED);
        if (gboIsInetd)
            return iRc;
        gpfileSysPrint = stderr;
        _iStartUp();
        return iRc;
    }

    if (gboIsInetd) {
        char* pzcError = nullptr;
        int iRc = iSOCKETdoService(0, &pzcError);
        if (iRc != 0)
            omsgsFMTEDO(vrku395e, pzcError != nullptr ? pzcError : "");
        return iRc;
    }
    _vListen();
}
