// Synchronisation of the run's threads and processes: the permissions lock,
// which serialises the sections that swap user ids or create and remove System
// V semaphores and shared memory; the pthreadsem, a first-in first-out hand-over
// of items over a chain, within one process (mutex and condition) or between
// processes (a set of two System V semaphores: a lock and a count); and the
// guarded stack, an ostack whose pushes and pulls take a pthreadsem's mutex.
// The library build has only the permissions lock, without its process check.
#pragma once

#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

struct ochaine;
struct ostack;

// The permissions lock belongs to the process that created it; a forked child
// creates its own (the fork routine does) before using it.
extern pthread_mutex_t gmutexPerm;
extern pid_t gpidPerm;

// Failure of a semaphore or lock call: this word | errno (severity 8).
constexpr int32_t OTHREAD_E_SEM = 0x1DA000;

// A hand-over point. The caller owns the storage; for the inter-process form
// the record, the chain and its items lie in memory the processes share,
// mapped at one address in all of them.
struct pthreadsem
{
    int32_t boShared;      // bit 0: between processes
    pthread_mutex_t mutex; // the in-process form and guarded stacks
    pthread_cond_t cond;
    int32_t iWaiting;  // in-process form, under mutex: threads asleep on cond
    int32_t iSignaled; // and the wake-ups sent to them not yet taken
    int32_t iSemId;    // System V set of the inter-process form
    int32_t iSemNum;   // its lock semaphore; the count is the next one
};

// Records the calling process and creates its permissions mutex. Returns the
// mutex creation's error number.
[[nodiscard]] int othreadInitPermissions() noexcept;
[[nodiscard]] int othreadDestroyPermissions() noexcept;

// Lock and unlock: in the process that made the lock, or in one that never
// made it (the static lock). A failure is a misuse, which asserts.
void othreadLockPermissions() noexcept;
void othreadUnlockPermissions() noexcept;

// Initialises either form. The inter-process form creates a private set
// (mode 0600) registered with the message server, its lock at 1 and its count
// at iCount (the items and end tokens already in the chain). The in-process
// form counts with the chain alone. 0, an error number, or OTHREAD_E_SEM | errno.
[[nodiscard]] int othreadSemInit(pthreadsem* psem, int iCount, int boShared) noexcept;

// Takes the chain's next item, waiting while there is none. An end token gives
// none; in the in-process form an end token is never used up, so every later
// wait gives none at once once the items are taken. *piErr: 0 or the error
// word (the result is then none).
void* othreadSemWait(pthreadsem* psem, ochaine* pchaine, int32_t* piErr) noexcept;

// As othreadSemWait, waiting at most iTimeoutMs milliseconds: none with *piErr
// OTHREAD_E_SEM | ETIMEDOUT when nothing came in time, so that a waiter can
// look whether the process that should post is still there.
void* othreadSemTimedWait(pthreadsem* psem, ochaine* pchaine, int iTimeoutMs, int32_t* piErr) noexcept;

// Appends the item to the chain, or an end token for none. 0 or the error
// word, which only the inter-process form gives (its set can be removed under
// it by a server cleaning up); the in-process form asserts its misuse. The
// in-process form wakes the waiters of an item after its unlock: a poster
// may still touch the record after its item was taken, so whoever deletes
// the semaphore must have joined every item poster first. The waiter of an
// end token may delete it at once.
[[nodiscard]] int othreadSemPost(pthreadsem* psem, ochaine* pchaine, void* pitem) noexcept;

// As othreadSemPost of an item, put in front of the items waiting, so that
// it is the next one taken: a pool of buffers reuses the one it just had,
// whose pages are already faulted in, before one never touched.
[[nodiscard]] int othreadSemPostFirst(pthreadsem* psem, ochaine* pchaine, void* pitem) noexcept;

// In-process form only: appends two items in one lock and one wake-up.
void othreadSemPostTwo(pthreadsem* psem, ochaine* pchaine, void* pitemFirst, void* pitemSecond) noexcept;

// In-process form only: as othreadSemWait without the wait. None with
// *piErr OTHREAD_E_SEM | EAGAIN when the count is not positive; none with 0
// for an end token.
void* othreadSemTryWait(pthreadsem* psem, ochaine* pchaine, int32_t* piErr) noexcept;

// Releases it: the set is unregistered and removed.
void othreadSemDelete(pthreadsem* psem) noexcept;

// The guarded stack: the last pointer posted is taken first. It lives within
// one process (its pthreadsem is of the in-process form), so a post fails only
// by misuse, which asserts.
void* othreadStackWait(pthreadsem* psem, ostack* pstack, int32_t* piErr) noexcept;
void othreadStackPost(pthreadsem* psem, ostack* pstack, void* pValue) noexcept;
