// The permissions lock, the pthreadsem in its two forms and the guarded stack.
// Relies on the chain's item count as the hand-over count: a post without an
// item (an end token) raises it without linking anything. Semaphore operations
// ask for no undo: a set outlives a dying process and is removed by the
// message server at the end of the run.
#include "othread.h"

#include "oassert.h"
#include "ochaine.h"
#include "omsgs.h"
#include "ostack.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <time.h>
#include <unistd.h>

pthread_mutex_t gmutexPerm = PTHREAD_MUTEX_INITIALIZER;
pid_t gpidPerm = 0;

// A process that never made the lock uses the static one; a forked child of a
// process that did must make its own, since another thread of the parent may
// have held it at the fork. The library build has no process check.
void othreadLockPermissions() noexcept
{
    OASSERT(gpidPerm == 0 || gpidPerm == getpid());
    // A default mutex fails only on a misuse, such as one never made.
    int iRc = pthread_mutex_lock(&gmutexPerm);
    OASSERT(iRc == 0);
}

void othreadUnlockPermissions() noexcept
{
    OASSERT(gpidPerm == 0 || gpidPerm == getpid());
    // Only an unlock of a lock this thread does not hold fails.
    int iRc = pthread_mutex_unlock(&gmutexPerm);
    OASSERT(iRc == 0);
}

#ifndef ZAL_LIBZALNET

// The module has no selector words: its diagnostic lines stay silent, and its
// error words carry every failure to the caller.
OMSGS_MODULE(nullptr, nullptr);

// semctl's fourth argument, which the caller declares.
union semun
{
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

int othreadInitPermissions() noexcept
{
    gpidPerm = getpid();
    return pthread_mutex_init(&gmutexPerm, nullptr);
}

int othreadDestroyPermissions() noexcept
{
    return pthread_mutex_destroy(&gmutexPerm);
}

// One P (-1) or V (+1) on a semaphore of the set; an interrupted P goes on
// waiting. 0 or the error word. The lock's operations carry SEM_UNDO, so a
// process killed while holding the lock gives it back instead of blocking the
// others for ever; the count's do not (posted items outlive their poster).
[[nodiscard]] static int32_t _threadSemOp(int iSemId, int iSemNum, short sOp, short sFlags)
{
    struct sembuf op = {static_cast<unsigned short>(iSemNum), sOp, sFlags};
    while (semop(iSemId, &op, 1) != 0)
        if (errno != EINTR)
            return OTHREAD_E_SEM | errno;
    return 0;
}

[[nodiscard]] static int32_t _threadSemSet(int iSemId, int iSemNum, int iValue)
{
    union semun arg;
    arg.val = iValue;
    return semctl(iSemId, iSemNum, SETVAL, arg) == 0 ? 0 : OTHREAD_E_SEM | errno;
}

int othreadSemInit(pthreadsem* psem, int iCount, int boShared) noexcept
{
    psem->boShared = boShared;
    pthread_mutexattr_t attrMutex;
    pthread_condattr_t attrCond;
    int iRc = pthread_mutexattr_init(&attrMutex);
    if (iRc != 0)
        return iRc;
    iRc = pthread_condattr_init(&attrCond);
    if (iRc != 0) {
        pthread_mutexattr_destroy(&attrMutex);
        return iRc;
    }
    if (boShared & 1) {
        othreadLockPermissions();
        psem->iSemId = semget(IPC_PRIVATE, 2, IPC_CREAT | IPC_EXCL | 0600);
        if (psem->iSemId == -1) {
            iRc = OTHREAD_E_SEM | errno;
            OMSGS_TRACE("Pb creation semaphores mutex pthreadsem %p\n", static_cast<void*>(psem));
        } else {
            // Registered first: a set that fails below is still removed at the end.
            omsgsStoreIPCResource(OMSGS_IPC_SEM, psem->iSemId);
            psem->iSemNum = 0;
            iRc = _threadSemSet(psem->iSemId, psem->iSemNum, 1);
            if (iRc != 0)
                OMSGS_TRACE("Pb initialisation semaphore mutex pthreadsem %p\n", static_cast<void*>(psem));
            if (iRc == 0) {
                iRc = _threadSemSet(psem->iSemId, psem->iSemNum + 1, iCount);
                if (iRc != 0)
                    OMSGS_TRACE("Pb initialisation semaphore pthreadsem %p\n", static_cast<void*>(psem));
            }
        }
        othreadUnlockPermissions();
    } else {
        psem->iWaiting = 0;
        psem->iSignaled = 0;
        iRc = pthread_mutex_init(&psem->mutex, &attrMutex);
        if (iRc == 0)
            iRc = pthread_cond_init(&psem->cond, &attrCond);
    }
    pthread_condattr_destroy(&attrCond);
    pthread_mutexattr_destroy(&attrMutex);
    return iRc;
}

// The time iTimeoutMs milliseconds from now on the clock.
static struct timespec _threadDeadline(clockid_t clock, int iTimeoutMs)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    ts.tv_sec += iTimeoutMs / 1000;
    ts.tv_nsec += (iTimeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec++;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// The P on the count, waiting at most until the deadline when one is given.
[[nodiscard]] static int32_t _threadSemCountP(pthreadsem* psem, const struct timespec* ptsDeadline)
{
    if (ptsDeadline == nullptr)
        return _threadSemOp(psem->iSemId, psem->iSemNum + 1, -1, 0);
    struct sembuf op = {static_cast<unsigned short>(psem->iSemNum + 1), -1, 0};
    for (;;) {
        struct timespec tsNow, tsLeft;
        clock_gettime(CLOCK_MONOTONIC, &tsNow);
        tsLeft.tv_sec = ptsDeadline->tv_sec - tsNow.tv_sec;
        tsLeft.tv_nsec = ptsDeadline->tv_nsec - tsNow.tv_nsec;
        if (tsLeft.tv_nsec < 0) {
            tsLeft.tv_sec--;
            tsLeft.tv_nsec += 1000000000L;
        }
        if (tsLeft.tv_sec < 0)
            tsLeft = {0, 0};
        if (semtimedop(psem->iSemId, &op, 1, &tsLeft) == 0)
            return 0;
        if (errno == EAGAIN)
            return OTHREAD_E_SEM | ETIMEDOUT;
        if (errno != EINTR)
            return OTHREAD_E_SEM | errno;
    }
}

static void* _threadSemWaitShared(pthreadsem* psem, ochaine* pchaine, const struct timespec* ptsDeadline,
                                  int32_t* piErr)
{
    for (;;) {
        int32_t iErr = _threadSemCountP(psem, ptsDeadline);
        if (iErr != 0) {
            *piErr = iErr;
            return nullptr;
        }
        iErr = _threadSemOp(psem->iSemId, psem->iSemNum, -1, SEM_UNDO);
        if (iErr != 0) {
            *piErr = iErr;
            OMSGS_TRACE("semWait Error %x on wait in pthreadsem %p\n", static_cast<unsigned>(iErr),
                        static_cast<void*>(psem));
            return nullptr;
        }
        if (pchaine->iItemCount > 0) {
            void* pitem = nullptr;
            if (pchaine->pitemTop != nullptr)
                pitem = ochaineRemoveTopItem(pchaine);
            else
                pchaine->iItemCount--; // an end token
            *piErr = _threadSemOp(psem->iSemId, psem->iSemNum, +1, SEM_UNDO);
            return pitem;
        }
        // The count let us through but another taker got there first.
        OMSGS_TRACE("Oops false positive, somebody stole the buffer for pthread  %p\n", static_cast<void*>(psem));
        // Giving the count back fails only when the set is gone, and then every later wait fails too.
        (void)_threadSemOp(psem->iSemId, psem->iSemNum, +1, SEM_UNDO);
    }
}

// A sleeper of the in-process form is awake again, under the mutex: one
// wake-up sent is taken (or none was, for a spurious or timed-out wait).
static void _threadAwake(pthreadsem* psem) noexcept
{
    psem->iWaiting--;
    if (psem->iSignaled > 0)
        psem->iSignaled--;
}

// Under the mutex: whether a new item needs a wake-up, counted as sent. A
// sleeper already woken but not yet running takes the item when it runs;
// waking it again made the poster wait until it had left the condition.
static bool _threadWakeOne(pthreadsem* psem) noexcept
{
    if (psem->iWaiting <= psem->iSignaled)
        return false;
    psem->iSignaled++;
    return true;
}

void* othreadSemWait(pthreadsem* psem, ochaine* pchaine, int32_t* piErr) noexcept
{
    *piErr = 0;
    if (psem->boShared & 1)
        return _threadSemWaitShared(psem, pchaine, nullptr, piErr);
    pthread_mutex_lock(&psem->mutex);
    while (pchaine->iItemCount <= 0) {
        psem->iWaiting++;
        pthread_cond_wait(&psem->cond, &psem->mutex);
        _threadAwake(psem);
    }
    // With only end tokens left this gives none and keeps the count.
    void* pitem = ochaineRemoveTopItem(pchaine);
    pthread_mutex_unlock(&psem->mutex);
    return pitem;
}

// The in-process form's top item, taken under its mutex, which is then
// released; none, with *piErr set from iErrno, when the chain is empty.
static void* _threadTakeAndUnlock(pthreadsem* psem, ochaine* pchaine, int32_t* piErr, int iErrno) noexcept
{
    void* pitem = nullptr;
    if (pchaine->iItemCount > 0)
        pitem = ochaineRemoveTopItem(pchaine);
    else
        *piErr = OTHREAD_E_SEM | iErrno;
    pthread_mutex_unlock(&psem->mutex);
    return pitem;
}

void* othreadSemTimedWait(pthreadsem* psem, ochaine* pchaine, int iTimeoutMs, int32_t* piErr) noexcept
{
    *piErr = 0;
    if (psem->boShared & 1) {
        struct timespec tsDeadline = _threadDeadline(CLOCK_MONOTONIC, iTimeoutMs);
        return _threadSemWaitShared(psem, pchaine, &tsDeadline, piErr);
    }
    // The condition of the in-process form waits on the real-time clock.
    struct timespec tsDeadline = _threadDeadline(CLOCK_REALTIME, iTimeoutMs);
    pthread_mutex_lock(&psem->mutex);
    int iRc = 0;
    while (pchaine->iItemCount <= 0 && iRc == 0) {
        psem->iWaiting++;
        iRc = pthread_cond_timedwait(&psem->cond, &psem->mutex, &tsDeadline);
        _threadAwake(psem);
    }
    return _threadTakeAndUnlock(psem, pchaine, piErr, iRc == ETIMEDOUT ? ETIMEDOUT : iRc);
}

// An item goes behind the others, or in front of them to be taken next.
static void _threadChain(ochaine* pchaine, void* pitem, bool boFirst) noexcept
{
    if (boFirst)
        ochainePrepend(pchaine, pitem);
    else
        ochaineAppend(pchaine, pitem);
}

static int _threadSemPost(pthreadsem* psem, ochaine* pchaine, void* pitem, bool boFirst) noexcept
{
    if (psem->boShared & 1) {
        int32_t iErr = _threadSemOp(psem->iSemId, psem->iSemNum, -1, SEM_UNDO);
        if (iErr != 0)
            return iErr;
        if (pitem == nullptr)
            pchaine->iItemCount++;
        else
            _threadChain(pchaine, pitem, boFirst);
        iErr = _threadSemOp(psem->iSemId, psem->iSemNum + 1, +1, 0);
        if (iErr != 0) {
            OMSGS_TRACE("sempost Error %x on release in pthreadsem %p", static_cast<unsigned>(iErr),
                        static_cast<void*>(psem));
            // The post has failed already; giving the count back fails only when the set is gone.
            (void)_threadSemOp(psem->iSemId, psem->iSemNum, +1, SEM_UNDO);
            return iErr;
        }
        return _threadSemOp(psem->iSemId, psem->iSemNum, +1, SEM_UNDO);
    }
    // The in-process form fails only by misuse of its process-private mutex.
    [[maybe_unused]] int iRc = pthread_mutex_lock(&psem->mutex);
    OASSERT(iRc == 0);
    bool boWake = false;
    if (pitem == nullptr) {
        pchaine->iItemCount++;
        // An end token serves every sleeper.
        boWake = psem->iWaiting > 0;
        psem->iSignaled = psem->iWaiting;
    } else {
        _threadChain(pchaine, pitem, boFirst);
        boWake = _threadWakeOne(psem);
    }
    // The waiter of an end token may delete the semaphore as soon as it has
    // it: that wake-up is made before the unlock.
    if (boWake && pitem == nullptr)
        pthread_cond_broadcast(&psem->cond);
    iRc = pthread_mutex_unlock(&psem->mutex);
    OASSERT(iRc == 0);
    // An item wakes one sleeper: waking all sent the others back to sleep,
    // a switch each (consumers waiting for a writer's free buffers slept
    // two and a half times a buffer). Each item posted while one sleeps
    // unwoken wakes one, so none is left behind. After the unlock, so that
    // the waiter does not block on the mutex at once.
    if (boWake && pitem != nullptr)
        pthread_cond_signal(&psem->cond);
    return 0;
}

int othreadSemPost(pthreadsem* psem, ochaine* pchaine, void* pitem) noexcept
{
    return _threadSemPost(psem, pchaine, pitem, false);
}

int othreadSemPostFirst(pthreadsem* psem, ochaine* pchaine, void* pitem) noexcept
{
    OASSERT(pitem != nullptr);
    return _threadSemPost(psem, pchaine, pitem, true);
}

void othreadSemPostTwo(pthreadsem* psem, ochaine* pchaine, void* pitemFirst, void* pitemSecond) noexcept
{
    OASSERT((psem->boShared & 1) == 0 && pitemFirst != nullptr && pitemSecond != nullptr);
    [[maybe_unused]] int iRc = pthread_mutex_lock(&psem->mutex);
    OASSERT(iRc == 0);
    ochaineAppend(pchaine, pitemFirst);
    ochaineAppend(pchaine, pitemSecond);
    // One wake-up an item, as in the single post.
    int iWakes = 0;
    while (iWakes < 2 && _threadWakeOne(psem))
        iWakes++;
    iRc = pthread_mutex_unlock(&psem->mutex);
    OASSERT(iRc == 0);
    for (int i = 0; i < iWakes; i++)
        pthread_cond_signal(&psem->cond);
}

void* othreadSemTryWait(pthreadsem* psem, ochaine* pchaine, int32_t* piErr) noexcept
{
    OASSERT((psem->boShared & 1) == 0);
    *piErr = 0;
    pthread_mutex_lock(&psem->mutex);
    return _threadTakeAndUnlock(psem, pchaine, piErr, EAGAIN);
}

void othreadSemDelete(pthreadsem* psem) noexcept
{
    if (psem->boShared & 1) {
        // The set goes before its record: a process killed in between leaves
        // the server a record of nothing, not a set nobody removes.
        othreadLockPermissions();
        semctl(psem->iSemId, 0, IPC_RMID);
        othreadUnlockPermissions();
        omsgsDeleteIPCResource(OMSGS_IPC_SEM, psem->iSemId);
        return;
    }
    pthread_cond_destroy(&psem->cond);
}

void* othreadStackWait(pthreadsem* psem, ostack* pstack, int32_t* piErr) noexcept
{
    *piErr = 0;
    pthread_mutex_lock(&psem->mutex);
    while (ostackIsEmpty(pstack))
        pthread_cond_wait(&psem->cond, &psem->mutex);
    void* pValue = ostackPull(pstack);
    pthread_mutex_unlock(&psem->mutex);
    return pValue;
}

void othreadStackPost(pthreadsem* psem, ostack* pstack, void* pValue) noexcept
{
    OASSERT((psem->boShared & 1) == 0);
    [[maybe_unused]] int iRc = pthread_mutex_lock(&psem->mutex);
    OASSERT(iRc == 0);
    bool boWasEmpty = ostackIsEmpty(pstack);
    // Its stack holds a slot for every poster from its creation: a post never grows it.
    [[maybe_unused]] int iPushed = ostackPush(pstack, pValue);
    OASSERT(iPushed == 1);
    iRc = pthread_mutex_unlock(&psem->mutex);
    OASSERT(iRc == 0);
    // After the unlock, as for an item; the stacks' deleters join every
    // poster first.
    if (boWasEmpty)
        pthread_cond_broadcast(&psem->cond);
}

#endif
