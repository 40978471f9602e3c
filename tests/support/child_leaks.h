// The leak check of a process forked by a program under a sweep.
#pragma once

#include <cstdio>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// A forked child ends without the exit handlers that would look for leaks,
// so it looks itself; the report goes to standard error, where the sweep
// finds it. What the parent made and keeps in System V shared memory (the
// writers) is reachable from there, which the checker would not see. A child
// forked by another thread than the main one (a storage session's) is left
// out: what the main thread's stack held is gone from it, and would show as
// leaked.
inline void childCheckLeaks(bool boForkedByMain)
{
#ifdef __SANITIZE_ADDRESS__
    if (!boForkedByMain)
        return;
    if (FILE* pfile = std::fopen("/proc/self/maps", "r")) {
        char acLine[512];
        while (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
            unsigned long ulStart = 0, ulEnd = 0;
            if (std::strstr(acLine, "/SYSV") != nullptr && std::sscanf(acLine, "%lx-%lx", &ulStart, &ulEnd) == 2)
                __lsan_register_root_region(reinterpret_cast<void*>(ulStart), ulEnd - ulStart);
        }
        std::fclose(pfile);
    }
    (void)__lsan_do_recoverable_leak_check();
#else
    (void)boForkedByMain;
#endif
}
