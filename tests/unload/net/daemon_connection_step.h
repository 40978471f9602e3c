// The connection step of the daemon's sweep programs (db2zaldm_failalloc,
// db2zaldm_failio), which daemon_connection_step.cpp runs around their
// wrapped accept and _exit: with
// <prefix>STEP=connection the listener is armed at its first accepted
// connection, so that the connection child it forks counts on from there,
// and the count goes to <prefix>COUNT from the listener (0) when it accepts
// the next connection and from the child (1) when it ends. Nothing here
// allocates: the allocator may be the one under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

class DaemonConnectionStep
{
public:
    // Arms the mode to fail its ulAt-th counted call; reports the count of
    // this process (0 the listener, 1 the child) into the file named.
    using ArmProc = void (*)(uint64_t ulAt);
    using ReportProc = void (*)(const char* pzcCountFile, int iWhose);

    DaemonConnectionStep(const char* pzcPrefix, ArmProc procArm, ReportProc procReport)
        : pzcPrefix_(pzcPrefix), procArm_(procArm), procReport_(procReport)
    {}

    void accepted(int iConnection)
    {
        if (iConnection < 0 || !_isStep())
            return;
        if (++iAccepted_ == 1) {
            const char* pzcAt = _env("AT");
            const char* pzcCount = _env("COUNT");
            // Kept for the child, which ends as the run's user.
            std::snprintf(acCountFile_, sizeof acCountFile_, "%s", pzcCount != nullptr ? pzcCount : "");
            procArm_(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
            boArmed_ = true;
        } else if (boArmed_) {
            _report(0);
        }
    }

    // Only the child of the armed connection ends armed.
    void exiting()
    {
        if (boArmed_)
            _report(1);
    }

private:
    const char* _env(const char* pzcName) const
    {
        char acName[64];
        std::snprintf(acName, sizeof acName, "%s%s", pzcPrefix_, pzcName);
        return std::getenv(acName);
    }
    bool _isStep() const
    {
        const char* pzcStep = _env("STEP");
        return pzcStep != nullptr && std::strcmp(pzcStep, "connection") == 0;
    }
    void _report(int iWhose)
    {
        boArmed_ = false;
        procReport_(acCountFile_[0] != 0 ? acCountFile_ : nullptr, iWhose);
    }

    const char* pzcPrefix_;
    ArmProc procArm_;
    ReportProc procReport_;
    int iAccepted_ = 0;
    bool boArmed_ = false;
    char acCountFile_[4096] = {};
};

// The program's step, which the wrappers of daemon_connection_step.cpp run.
DaemonConnectionStep& daemonConnectionStep();
