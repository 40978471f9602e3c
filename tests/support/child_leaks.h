// The leak check of a process forked by a program under a sweep.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// The stacks of the parent's threads, as child_leaks.cpp records them for a
// program linked with --wrap=pthread_create: a child forked by a thread has
// that thread alone, and what the others' stacks held would show as leaked.
struct ChildLeaksStack
{
    const void* pvLow;
    size_t ulSize;
};
// Copies at most ulMax recorded stacks into astack; their count.
size_t childLeaksThreadStacks(ChildLeaksStack* astack, size_t ulMax);

// A forked child ends without the exit handlers that would look for leaks,
// so it looks itself; the report goes to standard error, where the sweep
// finds it. What the parent made and keeps in System V shared memory (the
// writers) is reachable from there, which the checker would not see. In a
// child forked by another thread than the main one (a storage session's), the
// stacks of the parent's other threads, the main one's included, are roots
// too: they are still mapped, but no thread of the child runs on them.
inline void childCheckLeaks(bool boForkedByMain)
{
#ifdef __SANITIZE_ADDRESS__
    if (FILE* pfile = std::fopen("/proc/self/maps", "r")) {
        char acLine[512];
        while (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
            unsigned long ulStart = 0, ulEnd = 0;
            bool boRoot = std::strstr(acLine, "/SYSV") != nullptr ||
                          (!boForkedByMain && std::strstr(acLine, "[stack]") != nullptr);
            if (boRoot && std::sscanf(acLine, "%lx-%lx", &ulStart, &ulEnd) == 2)
                __lsan_register_root_region(reinterpret_cast<void*>(ulStart), ulEnd - ulStart);
        }
        std::fclose(pfile);
    }
    if (!boForkedByMain) {
        ChildLeaksStack astack[256];
        size_t ulCount = childLeaksThreadStacks(astack, sizeof astack / sizeof astack[0]);
        for (size_t ul = 0; ul < ulCount; ul++)
            __lsan_register_root_region(astack[ul].pvLow, astack[ul].ulSize);
    }
    (void)__lsan_do_recoverable_leak_check();
#else
    (void)boForkedByMain;
#endif
}
