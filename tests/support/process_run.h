// Runs a procedure in a forked process, as the main process of a run: the test
// process keeps its own message-module state and never runs a child's exit.
// Every wait is bounded; a process that overruns is killed, and a guard kills
// and reaps the children a test leaves on any exit, so no test hangs.
// Also the System V objects of the machine, as /proc/sysvipc lists them.
#pragma once

#include "othread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

// The text as one word of a shell command line.
inline std::string shellQuote(const std::string& str)
{
    std::string strQuoted = "'";
    for (char c : str) {
        if (c == '\'')
            strQuoted += "'\\''";
        else
            strQuoted += c;
    }
    return strQuoted + "'";
}

// What a forked process of the product does first, as the fork routine does:
// the permissions lock that an earlier test of this process made belongs to
// that process, so the child makes its own.
inline void becomeForkedProcess()
{
#ifndef ZAL_LIBZALNET
    // Initialising a default mutex cannot fail on Linux.
    (void)othreadInitPermissions();
#endif
}

// Forks; the child runs the procedure and ends with its result's low byte.
inline pid_t forkRun(const std::function<int()>& fn)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        becomeForkedProcess();
        int iRc = fn();
        std::fflush(nullptr);
        _exit(iRc & 0xFF);
    }
    return pid;
}

// Bounds of the waits below are for liveness only: the sanitizer build on a
// busy machine is several times slower than the figures the tests name.
constexpr int kWaitSlack = 4;

// Waits for a child at most iTimeoutMs (times the slack); true with its
// status, or false after killing it (SIGKILL) and reaping it.
inline bool waitChild(pid_t pid, int* piStatus, int iTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs * kWaitSlack);
    for (;;) {
        pid_t p = waitpid(pid, piStatus, WNOHANG);
        if (p == pid)
            return true;
        if (p == -1 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= tEnd) {
            kill(pid, SIGKILL);
            waitpid(pid, piStatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A child that a test forked or stopped: whatever way the test leaves the
// scope (a failed ASSERT returns at once), the guard kills it with SIGKILL,
// which ends a stopped process too, and reaps it, so that no process of the
// test outlives it holding its output pipe. fnAfter, when given, runs next
// (a thread that waits for the child is joined there). A child that the test
// reaps itself goes through wait or release first, so that the guard never
// signals a process id that may have been reused; one reaped otherwise is
// found to be no child any more and left alone.
struct ChildGuard
{
    pid_t pid = -1;
    std::function<void()> fnAfter;

    ChildGuard() = default;
    explicit ChildGuard(pid_t pidChild, std::function<void()> fn = nullptr) : pid(pidChild), fnAfter(std::move(fn)) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() { end(); }

    // Kills and reaps the child now; then fnAfter. One that is no child of
    // this process any more (reaped already) is left alone.
    void end()
    {
        siginfo_t info = {};
        if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
        }
        pid = -1;
        if (fnAfter) {
            std::function<void()> fn = std::move(fnAfter);
            fnAfter = nullptr;
            fn();
        }
    }
    // Whether the child has ended, leaving it to be reaped.
    bool ended() const
    {
        siginfo_t info = {};
        return pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }
    // waitChild: the child is reaped either way.
    bool wait(int* piStatus, int iTimeoutMs)
    {
        bool bo = waitChild(pid, piStatus, iTimeoutMs);
        pid = -1;
        return bo;
    }
    // The child is the test's to reap from now on.
    pid_t release()
    {
        pid_t p = pid;
        pid = -1;
        return p;
    }
};

// Whether the process is stopped by a signal (state T in /proc): a stop is
// delivered some time after kill() returns.
inline bool processStopped(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t ulState = strStat.rfind(") ");
    return ulState != std::string::npos && ulState + 2 < strStat.size() && strStat[ulState + 2] == 'T';
}

// Polls a condition for at most iTimeoutMs (times the slack).
inline bool eventually(const std::function<bool()>& fn, int iTimeoutMs)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs * kWaitSlack);
    while (!fn()) {
        if (std::chrono::steady_clock::now() >= tEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Threads of this process. A joined thread may stay listed for a moment
// while the kernel reaps it: compare through eventually().
inline int threadCount()
{
    int n = 0;
    if (DIR* pdir = opendir("/proc/self/task")) {
        while (dirent* pent = readdir(pdir))
            n += pent->d_name[0] != '.';
        closedir(pdir);
    }
    return n;
}

// A System V object: "msg", "sem" or "shm", and its id.
typedef std::pair<std::string, int> SysvObject;

// Every queue, semaphore set and shared-memory segment of the machine (what
// ipcs shows).
inline std::set<SysvObject> sysvObjects()
{
    std::set<SysvObject> objects;
    for (const char* pzcKind : {"msg", "sem", "shm"}) {
        std::ifstream in(std::string("/proc/sysvipc/") + pzcKind);
        std::string strLine;
        std::getline(in, strLine); // the header
        while (std::getline(in, strLine)) {
            std::istringstream fields(strLine);
            long lKey;
            int iId;
            if (fields >> lKey >> iId)
                objects.insert({pzcKind, iId});
        }
    }
    return objects;
}

inline bool sysvExists(const SysvObject& object)
{
    return sysvObjects().count(object) != 0;
}
