// The thread start of the test programs: every pthread_create of the program
// (std::thread's too) passes here and on to the next definition, the
// sanitizer's or the C library's, unless the test armed a failure.
#include "thread_double.h"

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

ThreadDouble gthreadDouble;

extern "C" int pthread_create(pthread_t* ptid, const pthread_attr_t* pattr, void* (*proc)(void*), void* pArg)
{
    using StartProc = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const StartProc procNext = reinterpret_cast<StartProc>(dlsym(RTLD_NEXT, "pthread_create"));
    int iFailAt = gthreadDouble.iFailAt.load();
    if (iFailAt > 0) {
        int iStart = ++gthreadDouble.iStarts;
        if (iStart == iFailAt) {
            gthreadDouble.iFailAt = 0;
            return EAGAIN;
        }
    }
    return procNext(ptid, pattr, proc, pArg);
}
