// Worker synchronisation: a starter's table of the workers it has running
// (child processes or table-part threads), the wait for the next one that
// ends, and the reaction to a child that dies on a signal. A starter reaps
// only the children it recorded, by their process ids: the process has other
// children (the message server, the quiesce server, remote runs) that are
// waited for elsewhere.
#include "vrkurun.h"
#include "vrkurun_int.h"

#include "oassert.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "osignal.h"
#include "vrkasw.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

OMSGS_MODULE("$URUN", nullptr);

// Pause between two looks at the recorded children while a child that is not
// recorded has ended and stays unreaped, so that no blocking wait can be used.
constexpr long kPOLL_NS = 20 * 1000 * 1000;

vrkurunSync* _vrkurunCreateSync(int32_t iKind, int32_t iCapacity, uint32_t* pulRc)
{
    OASSERT(iKind == VRKURUN_SYNC_PROCESS || iKind == VRKURUN_SYNC_THREAD || iKind == VRKURUN_SYNC_THREAD_HANDOVER);
    OASSERT(iCapacity > 0);
    auto* psync = static_cast<vrkurunSync*>(calloc(1, sizeof(vrkurunSync)));
    if (psync == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        OMSGS_TRACE("No memory for a synchronisation of %d workers\n", iCapacity);
        return nullptr;
    }
    psync->iKind = iKind;
    psync->iCapacity = iCapacity;
    psync->boKillSiblings = 1;
    psync->boFirstAbnormal = 1;
    psync->aiWeight = static_cast<int32_t*>(calloc(static_cast<size_t>(iCapacity), sizeof(int32_t)));
    psync->aiWorker = static_cast<uintptr_t*>(calloc(static_cast<size_t>(iCapacity), sizeof(uintptr_t)));
    bool boOk = psync->aiWeight != nullptr && psync->aiWorker != nullptr;
    if (boOk && iKind != VRKURUN_SYNC_PROCESS) {
        boOk = ostackInit(&psync->stackDone, static_cast<uint32_t>(iCapacity)) != 0;
        if (boOk && othreadSemInit(&psync->semDone, 0, 0) != 0) {
            ostackDelete(&psync->stackDone);
            boOk = false;
        }
        if (boOk && iKind == VRKURUN_SYNC_THREAD_HANDOVER) {
            boOk = ostackInit(&psync->stackHandOver, static_cast<uint32_t>(iCapacity)) != 0;
            if (boOk && othreadSemInit(&psync->semHandOver, 0, 0) != 0) {
                ostackDelete(&psync->stackHandOver);
                boOk = false;
            }
            if (!boOk) {
                othreadSemDelete(&psync->semDone);
                ostackDelete(&psync->stackDone);
            }
        }
    }
    if (!boOk) {
        free(psync->aiWeight);
        free(psync->aiWorker);
        free(psync);
        *pulRc = VRKURUN_RC_MEMORY;
        OMSGS_TRACE("No memory for a synchronisation of %d workers\n", iCapacity);
        return nullptr;
    }
    return psync;
}

void _vrkurunDestroySync(vrkurunSync* psync)
{
    if (psync == nullptr)
        return;
    free(psync->aiWeight);
    free(psync->aiWorker);
    if (psync->iKind != VRKURUN_SYNC_PROCESS) {
        ostackDelete(&psync->stackDone);
        othreadSemDelete(&psync->semDone);
    }
    if (psync->iKind == VRKURUN_SYNC_THREAD_HANDOVER) {
        ostackDelete(&psync->stackHandOver);
        othreadSemDelete(&psync->semHandOver);
    }
    free(psync);
}

void _vrkurunRecordWorker(vrkurunSync* psync, uintptr_t ulWorker, int32_t boStarted)
{
    OASSERT(psync->iNbRunning < psync->iCapacity);
    psync->aiWorker[psync->iNbRunning] = ulWorker;
    if (!boStarted)
        return;
    // An interrupt of the run ends its worker processes.
    if (psync->iKind == VRKURUN_SYNC_PROCESS)
        osignalAddWorker(static_cast<pid_t>(ulWorker));
    psync->aiWeight[psync->iNbRunning] = 1;
    psync->iNbStarted++;
    psync->iWeightRunning++;
    psync->iNbRunning++;
}

// Releases the first entry of the worker; the entries after it move down, so
// that those in use stay contiguous and in start order.
static void _vrkurunRelease(vrkurunSync* psync, uintptr_t ulWorker)
{
    int32_t i = 0;
    while (i < psync->iNbRunning && psync->aiWorker[i] != ulWorker)
        i++;
    if (i == psync->iNbRunning)
        return;
    if (psync->iKind == VRKURUN_SYNC_PROCESS)
        osignalRemoveWorker(static_cast<pid_t>(ulWorker));
    int32_t iWeight = psync->aiWeight[i];
    psync->iWeightReleased += iWeight;
    psync->iWeightRunning -= iWeight;
    for (int32_t k = i + 1; k < psync->iNbRunning; k++) {
        psync->aiWorker[k - 1] = psync->aiWorker[k];
        psync->aiWeight[k - 1] = psync->aiWeight[k];
    }
    psync->iNbRunning--;
    psync->aiWorker[psync->iNbRunning] = 0;
    psync->aiWeight[psync->iNbRunning] = 0;
    OMSGS_TRACE("Worker %lu released by %d (weight %d)\n", static_cast<unsigned long>(ulWorker),
                static_cast<int>(getpid()), iWeight);
}

// Reaps the next recorded child that ends; its process id with its status.
static pid_t _vrkurunReapRecorded(vrkurunSync* psync, int* piStatus)
{
    for (;;) {
        for (int32_t i = 0; i < psync->iNbRunning; i++) {
            pid_t pid = static_cast<pid_t>(psync->aiWorker[i]);
            pid_t p = waitpid(pid, piStatus, WNOHANG);
            if (p == pid)
                return pid;
            if (p == -1 && errno == ECHILD) {
                // Reaped by someone else: its status is lost, so it counts
                // as a child that ended without saying how.
                *piStatus = 0xFF << 8;
                return pid;
            }
        }
        // Block until some child has ended, without reaping it: when it is
        // one of ours the next pass takes it; when it is not, it stays a
        // zombie for its own waiter and the recorded ones are polled.
        siginfo_t info = {};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            // No child at all: the pass above has found every recorded one.
        }
        bool boOurs = false;
        for (int32_t i = 0; i < psync->iNbRunning; i++)
            boOurs |= static_cast<pid_t>(psync->aiWorker[i]) == info.si_pid;
        if (!boOurs) {
            struct timespec ts = {0, kPOLL_NS};
            nanosleep(&ts, nullptr);
        }
    }
}

[[nodiscard]] static uint32_t _vrkurunWaitProcess(vrkurunSync* psync)
{
    int iStatus = 0;
    pid_t pid = _vrkurunReapRecorded(psync, &iStatus);
    uint32_t ulRc = 0;
    bool boSignaled = (iStatus & 0xFF) != 0;
    if (!boSignaled) {
        int iCode = (iStatus >> 8) & 0xFF;
        if (iCode != 0) {
            // A child ending non-zero has posted its full word; without it,
            // the exit code composes one of severity 8.
            ulRc = VRKURUN_RC_EXIT | iCode;
            uint32_t ulPosted = 0;
            if (omsgsGetProcessRc(pid, &ulPosted) == 0)
                ulRc = ulPosted;
            else
                omsgsNoProcessRc(pid, iCode);
        }
    } else if (psync->boFirstAbnormal) {
        psync->boFirstAbnormal = 0;
        ulRc = VRKURUN_RC_ABNORMAL;
        OMSGS_TRACE("Process %d ended abnormally (status 0x%x)\n", static_cast<int>(pid),
                    static_cast<unsigned>(iStatus));
        if (WIFSIGNALED(iStatus))
            omsgsFMTEDO(vrku368e, WTERMSIG(iStatus));
        if (psync->boKillSiblings)
            for (int32_t i = 0; i < psync->iNbRunning; i++) {
                pid_t pidOther = static_cast<pid_t>(psync->aiWorker[i]);
                if (pidOther == pid)
                    continue;
                OMSGS_TRACE("SIGTERM to %d from %d\n", static_cast<int>(pidOther), static_cast<int>(getpid()));
                kill(pidOther, SIGTERM);
            }
    }
    // A child that failed may not have come to its own cleanup; one that
    // ended well has nothing left, and its files are not looked for.
    if ((boSignaled || ulRc != 0) && psync->procChildGone != nullptr)
        ulRc = orcHigher(ulRc, static_cast<uint32_t>(psync->procChildGone(psync->pvChildGone, pid)));
    _vrkurunRelease(psync, static_cast<uintptr_t>(pid));
    return ulRc;
}

uint32_t _vrkurunWaitSync(vrkurunSync* psync, void** ppdata)
{
    if (psync->iNbRunning == 0)
        return 0;
    if (psync->iKind == VRKURUN_SYNC_PROCESS)
        return _vrkurunWaitProcess(psync);
    OASSERT(ppdata != NULL);
    int32_t iErr = 0;
    auto* ppart = static_cast<vrkurunTablePart*>(othreadStackWait(&psync->semDone, &psync->stackDone, &iErr));
    *ppdata = ppart;
    _vrkurunRelease(psync, static_cast<uintptr_t>(ppart->thread));
    return ppart->iRc;
}

uint32_t _vrkurunWaitProcesses(vrkurunSync* psync, int32_t iCap, uint32_t ulRc)
{
    OASSERT(psync->iKind == VRKURUN_SYNC_PROCESS);
    if (iCap < 1)
        iCap = 1;
    while (psync->iNbRunning >= iCap)
        ulRc = orcHigher(ulRc, _vrkurunWaitSync(psync, nullptr));
    return ulRc;
}

void vrkurunNameOpenFiles(int iSignal) noexcept
{
    vrkaswNameOpenFiles(iSignal);
}
