// Storage sessions in child processes: one System V shared-memory area per
// session carries each request, its result and the data of each GET between
// the session thread and the child that owns the storage calls; two
// semaphores of the area pass the turn. Neither side waits for the other
// without a bound: the session thread looks every second whether its child
// still lives, the child whether its parent does, and a child is always
// reaped.
#include "vrkbk.h"
#include "vrkbk_int.h"

#include "oassert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "otools.h"
#include "vrk3tools.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

OMSGS_MODULE("$BCK", "$BCKD");

namespace {

size_t _bkShmSize(const pbk* pbk)
{
    return sizeof(pbkShmSession) + PBK_SEQUENCE_SIZE + static_cast<size_t>(pbk->iImageBufferSize);
}

// A failure to make the area: reported for the first session of a pass only,
// the others go without a word and the pass with fewer sessions.
void _bkShmFailure(pbkSession* psession, uint32_t ulRc, int iErrno)
{
    psession->ulResult = ulRc;
    if (psession->iSession == 0)
        omsgsFMTEDO(vrku363e, toolsGetError(iErrno));
}

void _bkShmRemove(pbkSession* psession)
{
    if (psession->pShm != nullptr) {
        shmdt(psession->pShm);
        psession->pShm = nullptr;
    }
    if (psession->iShmId != -1) {
        othreadLockPermissions();
        if (shmctl(psession->iShmId, IPC_RMID, nullptr) == 0)
            otoolsShmRemoved(psession->iShmId); // the child's detach may come after its end
        othreadUnlockPermissions();
        // Withdrawn once gone, as every shared object is: see othreadSemDelete.
        omsgsDeleteIPCResource(OMSGS_IPC_SHM, psession->iShmId);
        psession->iShmId = -1;
    }
}

void _bkSleepMs(int iMs)
{
    struct timespec ts = {iMs / 1000, (iMs % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Reaps the session's child, killing it when it has not ended within the
// bound. The status in *piStatus; false when there was nothing to reap.
bool _bkReapChild(pbkSession* psession, int iBoundMs, int* piStatus)
{
    pid_t pid = psession->pidChild;
    if (pid <= 0)
        return false;
    for (int iWaited = 0;; iWaited += 10) {
        pid_t p = waitpid(pid, piStatus, WNOHANG);
        if (p == pid || (p == -1 && errno != EINTR))
            break;
        if (iWaited >= iBoundMs) {
            OMSGS_TRACE("Child %d of session %d does not end: killed\n", static_cast<int>(pid), psession->iSession);
            kill(pid, SIGKILL);
            while (waitpid(pid, piStatus, 0) == -1 && errno == EINTR) {
            }
            break;
        }
        _bkSleepMs(10);
    }
    psession->pidChild = 0;
    return true;
}

const char* _bkRequestName(int32_t iKind)
{
    switch (iKind) {
    case PBK_REQ_INIT: return "INIT";
    case PBK_REQ_GET: return "GET";
    case PBK_REQ_END_COMMIT:
    case PBK_REQ_END_ABORT: return "END";
    default: return "START";
    }
}

// The child has gone without answering: reaped and reported.
[[nodiscard]] pbkReply _bkChildLost(pbkSession* psession, int iStatus, int32_t iKind)
{
    psession->pidChild = 0;
    if (WIFSIGNALED(iStatus)) {
        omsgsFMTEDO(vrku368e, WTERMSIG(iStatus));
    } else {
        const DB2_info* pinfo = psession->pInitInput->DB2_session;
        omsgsFMTEDO(vrku443e, pinfo->db2instance, pinfo->nodeNum, _bkRequestName(iKind),
                    WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1);
    }
    return {0, VRKBK_RC_CHILD_LOST};
}

// Waits for the child's reply to request iKind, looking every poll interval
// whether the child still lives. The reply, or VRKBK_RC_CHILD_LOST once a
// dead child is reaped, or the semaphore's error.
[[nodiscard]] pbkReply _bkWaitReply(pbkSession* psession, int32_t iKind)
{
    pbkShmSession* pshm = psession->pShm;
    for (;;) {
        int32_t iErr = 0;
        othreadSemTimedWait(&pshm->semReply, &pshm->chaineReply, PBK_CHILD_POLL_MS, &iErr);
        if (iErr == 0)
            return {pshm->iReply, pshm->ulReplyRc};
        if (iErr != (OTHREAD_E_SEM | ETIMEDOUT))
            return {0, static_cast<uint32_t>(iErr)};
        int iStatus = 0;
        pid_t p = waitpid(psession->pidChild, &iStatus, WNOHANG);
        if (p == 0)
            continue;
        // Ended: a reply posted just before its end still counts.
        othreadSemTimedWait(&pshm->semReply, &pshm->chaineReply, 0, &iErr);
        psession->pidChild = 0;
        if (iErr == 0)
            return {pshm->iReply, pshm->ulReplyRc};
        OMSGS_TRACE("Child of session %d ended without answering %s\n", psession->iSession, _bkRequestName(iKind));
        return _bkChildLost(psession, p == -1 ? 0 : iStatus, iKind);
    }
}

// The child's own records, made from the template's.
struct bkChildRecords
{
    Init_input input;
    DB2_info info;
    char acTimestamp[PBK_TIMESTAMP_SIZE];
    Init_output output;
    Return_code rc;
    Data data;
};

} // namespace

pbkShmSession* _vrkbkCreateShmTsmSession(pbkSession* psession)
{
    size_t ulSize = _bkShmSize(psession->pbkHandle);
    othreadLockPermissions();
    int iId = shmget(IPC_PRIVATE, ulSize, IPC_CREAT | IPC_EXCL | 0600);
    int iErrno = errno;
    othreadUnlockPermissions();
    if (iId == -1) {
        _bkShmFailure(psession, VRKBK_RC_STORAGE | static_cast<uint32_t>(iErrno), iErrno);
        return nullptr;
    }
    omsgsStoreIPCResource(OMSGS_IPC_SHM, iId);
    psession->iShmId = iId;
    void* pv = shmat(iId, nullptr, 0);
    if (pv == reinterpret_cast<void*>(-1)) {
        iErrno = errno;
        _bkShmRemove(psession);
        _bkShmFailure(psession, VRKBK_RC_STORAGE | static_cast<uint32_t>(iErrno), iErrno);
        return nullptr;
    }
    auto* pshm = static_cast<pbkShmSession*>(pv);
    psession->pShm = pshm;
    std::memset(pshm, 0, sizeof(pbkShmSession) + PBK_SEQUENCE_SIZE);
    pshm->pzcSequence = reinterpret_cast<char*>(pshm + 1);
    pshm->pcData = pshm->pzcSequence + PBK_SEQUENCE_SIZE;
    psession->pData->dataptr = pshm->pcData;
    int iRc = othreadSemInit(&pshm->semRequest, 0, 1);
    if (iRc != 0) {
        _bkShmRemove(psession);
        _bkShmFailure(psession, static_cast<uint32_t>(iRc), iRc & 0xFFF);
        return nullptr;
    }
    ochaineInit(&pshm->chaineRequest, 0, nullptr, nullptr);
    iRc = othreadSemInit(&pshm->semReply, 0, 1);
    if (iRc != 0) {
        othreadSemDelete(&pshm->semRequest);
        _bkShmRemove(psession);
        _bkShmFailure(psession, static_cast<uint32_t>(iRc), iRc & 0xFFF);
        return nullptr;
    }
    ochaineInit(&pshm->chaineReply, 0, nullptr, nullptr);
    psession->ulResult = 0;
    OMSGS_TRACE("Session %d: shared memory %d of %zu bytes\n", psession->iSession, iId, ulSize);
    return pshm;
}

uint32_t _vrkbkInitTsmSession(pbkSession* psession)
{
    pbk* pbk = psession->pbkHandle;
    psession->pidChild = 0;
    uint32_t ulRc = 0;
    if (psession->pShm == nullptr) {
        ulRc = psession->ulResult;
    } else {
        pid_t pid = oforkFork(_vrkbkLaunchTsmSession, psession);
        if (pid == -1) {
            ulRc = VRKBK_RC_START;
            omsgsFMTEDO(vrku359e, ulRc, toolsGetError(-1));
        } else {
            // The child's end must not end this process through a pipe.
            signal(SIGPIPE, SIG_IGN);
            psession->pidChild = pid;
            ulRc = _bkWaitReply(psession, 0).ulRc;
            int iStatus = 0;
            // A child whose start failed ends by itself: reaped here.
            if (ulRc != 0)
                _bkReapChild(psession, PBK_CHILD_END_MS, &iStatus);
        }
    }
    int32_t iErr = othreadSemPost(&pbk->semStartup, &pbk->chaineStartup, nullptr);
    if (iErr != 0)
        OMSGS_TRACE("Start-up token of session %d: error 0x%x\n", psession->iSession, iErr);
    return ulRc;
}

int _vrkbkLaunchTsmSession(void* pvSession)
{
    auto* psession = static_cast<pbkSession*>(pvSession);
    pbk* pbk = psession->pbkHandle;
    pbkShmSession* pshm = psession->pShm;
    pid_t pidParent = getppid();
    auto* precords = static_cast<bkChildRecords*>(std::calloc(1, sizeof(bkChildRecords)));
    if (precords == nullptr) {
        uint32_t ulRc = orcNoMemory(VRKBK_RC_MEMORY, "STARTING A STORAGE SESSION");
        pshm->ulReplyRc = ulRc;
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pshm->semReply, &pshm->chaineReply, nullptr);
        shmdt(pshm);
        return static_cast<int>(ulRc);
    }
    precords->input = *psession->pInitInput;
    precords->input.reserve = nullptr;
    precords->info = *psession->pInitInput->DB2_session;
    precords->info.sequence = pshm->pzcSequence;
    std::memcpy(precords->acTimestamp, precords->info.timestamp, PBK_TIMESTAMP_SIZE);
    precords->info.timestamp = precords->acTimestamp;
    precords->input.DB2_session = &precords->info;
    precords->data.dataptr = pshm->pcData;
    pshm->iReply = 0;
    pshm->ulReplyRc = 0;
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pshm->semReply, &pshm->chaineReply, nullptr);

    const pbkDllTable* pdll = &pbk->pbkDll;
    Init_output* pout = &precords->output;
    int iResult = 0;
    bool boOpen = false; // a session of the library that no end closed yet
    for (bool boServe = true; boServe;) {
        int32_t iErr = 0;
        othreadSemTimedWait(&pshm->semRequest, &pshm->chaineRequest, PBK_CHILD_POLL_MS, &iErr);
        if (iErr == (OTHREAD_E_SEM | ETIMEDOUT)) {
            // A parent that has gone sends nothing more.
            if (getppid() != pidParent)
                break;
            continue;
        }
        if (iErr != 0) {
            // No request can reach this child any more: its end says why.
            iResult = iErr;
            break;
        }
        int32_t iRc = 0;
        switch (pshm->iRequest) {
        case PBK_REQ_INIT:
            precords->data.obj_num = static_cast<uint32_t>(std::atoi(pshm->pzcSequence));
            iRc = pdll->procInit(pdll, &precords->input, pout, &precords->rc);
            if (iRc != 0) {
                sleep(1);
                iRc = pdll->procInit(pdll, &precords->input, pout, &precords->rc);
            }
            boOpen = iRc == 0;
            break;
        case PBK_REQ_GET:
            precords->data.buff_size = pshm->ulRequestedSize;
            precords->data.actual_buff_size = pshm->ulActualSize;
            iRc = pdll->procGet(pout->pVendorCB, &precords->data, &precords->rc);
            pshm->ulActualSize = precords->data.actual_buff_size;
            break;
        case PBK_REQ_END_COMMIT:
        case PBK_REQ_END_ABORT:
            iRc = pdll->procEnd(pshm->iRequest == PBK_REQ_END_COMMIT ? SQLUV_COMMIT : SQLUV_ABORT, pout->pVendorCB,
                                pout, &precords->rc);
            boOpen = false;
            break;
        default: boServe = false; continue;
        }
        pshm->iReply = iRc;
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pshm->semReply, &pshm->chaineReply, nullptr);
    }
    // A parent that stopped asking (it failed, or it has gone) leaves the
    // session to this child: the library releases what it holds for it.
    if (boOpen)
        (void)pdll->procEnd(SQLUV_ABORT, pout->pVendorCB, pout, &precords->rc); // the reading failed already
    std::free(precords);
    shmdt(pshm);
    return iResult;
}

pbkReply _vrkbkTsmSessionRequest(int32_t iKind, pbkSession* psession)
{
    pbkShmSession* pshm = psession->pShm;
    if (psession->pidChild <= 0)
        return {0, iKind == PBK_REQ_TERMINATE ? 0 : VRKBK_RC_CHILD_LOST};
    pshm->iRequest = iKind;
    pshm->ulRequestedSize = psession->pData->buff_size;
    int32_t iErr = othreadSemPost(&pshm->semRequest, &pshm->chaineRequest, nullptr);
    if (iErr != 0)
        return {0, static_cast<uint32_t>(iErr)};
    if (iKind == PBK_REQ_TERMINATE) {
        int iStatus = 0;
        _bkReapChild(psession, PBK_CHILD_END_MS, &iStatus);
        return {0, 0};
    }
    pbkReply reply = _bkWaitReply(psession, iKind);
    psession->pData->actual_buff_size = pshm->ulActualSize;
    return reply;
}

void _vrkbkDestroyShmTsmSession(pbkSession* psession)
{
    if (psession->pShm != nullptr) {
        othreadSemDelete(&psession->pShm->semRequest);
        othreadSemDelete(&psession->pShm->semReply);
    }
    // A child still there (its session thread never ended it) goes now.
    int iStatus = 0;
    if (psession->pidChild > 0) {
        kill(psession->pidChild, SIGKILL);
        _bkReapChild(psession, PBK_CHILD_END_MS, &iStatus);
    }
    _bkShmRemove(psession);
}
