// Interrupts of a run: the main process's handler and the table of worker
// processes it ends. Everything the handler reaches is a fixed table of
// atomics, so that it runs safely in any thread at any time.
#include "osignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstddef>
#include <unistd.h>

namespace {

constexpr int kSIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// What the handler reaches: set by the install before any worker starts,
// then changed only through atomics.
struct _signalState
{
    std::atomic<pid_t> apidWorker[OSIGNAL_MAX_WORKERS];
    std::atomic<int> iInterrupted{0};
    std::atomic<int> iDying{0}; // the signal a worker ends by, once one is taken
    pid_t pidMain = -1;
    osignalNamer procNamer = nullptr;
};
_signalState ginterrupt;

void _osignalHandle(int iSignal)
{
    int iErrno = errno;
    if (getpid() != ginterrupt.pidMain) {
        // Two signals can be taken at once by two threads of a worker: the
        // first names the files and ends the process; the other waits for
        // that end, so that it cannot end the worker before they are told.
        int iNone = 0;
        if (!ginterrupt.iDying.compare_exchange_strong(iNone, iSignal))
            for (;;)
                pause();
        // Before the files are named: the worker's other threads, which go on
        // until it dies, then finish and begin none unnamed.
        iNone = 0;
        ginterrupt.iInterrupted.compare_exchange_strong(iNone, iSignal);
        if (ginterrupt.procNamer != nullptr)
            ginterrupt.procNamer(iSignal);
        // A worker dies by the signal: its starter removes what it left.
        osignalDie(iSignal);
    }
    int iFirst = 0;
    ginterrupt.iInterrupted.compare_exchange_strong(iFirst, iSignal);
    if (ginterrupt.procNamer != nullptr)
        ginterrupt.procNamer(iSignal);
    for (auto& pid : ginterrupt.apidWorker) {
        pid_t p = pid.load();
        if (p > 0)
            kill(p, SIGTERM);
    }
    errno = iErrno;
}

} // namespace

void osignalInstall(osignalNamer procNamer) noexcept
{
    ginterrupt.pidMain = getpid();
    ginterrupt.procNamer = procNamer;
    for (int iSignal : kSIGNALS) {
        struct sigaction saOld = {};
        sigaction(iSignal, nullptr, &saOld);
        // A run started with the signal ignored (a background job) is not
        // one the user can end by it.
        if (saOld.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = _osignalHandle;
        sigemptyset(&sa.sa_mask);
        for (int iOther : kSIGNALS)
            sigaddset(&sa.sa_mask, iOther);
        sa.sa_flags = SA_RESTART;
        sigaction(iSignal, &sa, nullptr);
    }
}

void osignalDie(int iSignal) noexcept
{
    int iDeath = iSignal == SIGQUIT ? SIGTERM : iSignal;
    signal(iDeath, SIG_DFL);
    // A handler holds the signal blocked: let it through now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iDeath);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(iDeath);
    _exit(128 + iDeath);
}

int osignalInterrupted() noexcept
{
    return ginterrupt.iInterrupted.load();
}

void osignalAddWorker(pid_t pid) noexcept
{
    for (auto& slot : ginterrupt.apidWorker) {
        pid_t pidFree = 0;
        if (slot.compare_exchange_strong(pidFree, pid))
            break;
    }
    // Started after the interrupt was taken: it is ended like the others.
    if (ginterrupt.iInterrupted.load() != 0 && getpid() == ginterrupt.pidMain)
        kill(pid, SIGTERM);
}

void osignalRemoveWorker(pid_t pid) noexcept
{
    for (auto& slot : ginterrupt.apidWorker) {
        pid_t pidThis = pid;
        if (slot.compare_exchange_strong(pidThis, 0))
            break;
    }
}

void osignalAppend(char* pcBuffer, size_t ulSize, size_t* pulUsed, const char* pzcText) noexcept
{
    while (*pzcText != '\0' && *pulUsed + 1 < ulSize)
        pcBuffer[(*pulUsed)++] = *pzcText++;
    if (*pulUsed < ulSize)
        pcBuffer[*pulUsed] = '\0';
}

void osignalAppendInt(char* pcBuffer, size_t ulSize, size_t* pulUsed, int iValue) noexcept
{
    char acDigits[16];
    int n = 0;
    unsigned u = iValue < 0 ? 0u - static_cast<unsigned>(iValue) : static_cast<unsigned>(iValue);
    do {
        acDigits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < 15);
    if (iValue < 0)
        acDigits[n++] = '-';
    char acText[17];
    for (int i = 0; i < n; i++)
        acText[i] = acDigits[n - 1 - i];
    acText[n] = '\0';
    osignalAppend(pcBuffer, ulSize, pulUsed, acText);
}
