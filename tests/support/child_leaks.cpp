// The record of the threads' stacks for the leak check of forked children
// (see child_leaks.h): the program is linked with --wrap=pthread_create, and
// each thread it starts notes its stack in a fixed table while it runs. The
// table allocates nothing, so that it never moves an allocation sweep's count.
#include "child_leaks.h"

#include <atomic>
#include <pthread.h>

extern "C" {
int __real_pthread_create(pthread_t* pthread, const pthread_attr_t* pattr, void* (*proc)(void*), void* pv);
int __wrap_pthread_create(pthread_t* pthread, const pthread_attr_t* pattr, void* (*proc)(void*), void* pv);
}

namespace {

constexpr size_t SLOTS = 256;

struct _slot
{
    std::atomic<int> iState{0}; // 0 free, 1 taken, 2 its thread runs on the stack noted
    void* (*proc)(void*) = nullptr;
    void* pv = nullptr;
    const void* pvLow = nullptr;
    size_t ulSize = 0;
};

_slot gaslot[SLOTS];

void* _threadStart(void* pv)
{
    _slot* pslot = static_cast<_slot*>(pv);
    void* (*proc)(void*) = pslot->proc;
    void* pvArg = pslot->pv;
    pthread_attr_t attr;
    void* pvLow = nullptr;
    size_t ulSize = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        if (pthread_attr_getstack(&attr, &pvLow, &ulSize) == 0) {
            pslot->pvLow = pvLow;
            pslot->ulSize = ulSize;
            pslot->iState.store(2);
        }
        pthread_attr_destroy(&attr);
    }
    void* pvResult = proc(pvArg);
    pslot->iState.store(0);
    return pvResult;
}

} // namespace

extern "C" int __wrap_pthread_create(pthread_t* pthread, const pthread_attr_t* pattr, void* (*proc)(void*), void* pv)
{
    for (_slot& slot : gaslot) {
        int iFree = 0;
        if (!slot.iState.compare_exchange_strong(iFree, 1))
            continue;
        slot.proc = proc;
        slot.pv = pv;
        int iRc = __real_pthread_create(pthread, pattr, _threadStart, &slot);
        if (iRc != 0)
            slot.iState.store(0);
        return iRc;
    }
    // A full table leaves the thread unrecorded: its child may then report
    // what only its stack held.
    return __real_pthread_create(pthread, pattr, proc, pv);
}

size_t childLeaksThreadStacks(ChildLeaksStack* astack, size_t ulMax)
{
    size_t ulCount = 0;
    for (const _slot& slot : gaslot)
        if (ulCount < ulMax && slot.iState.load() == 2)
            astack[ulCount++] = {slot.pvLow, slot.ulSize};
    return ulCount;
}
