// A benchmark whose set-up failed would time something else: stop it loudly.
#pragma once

#include <cstdio>
#include <cstdlib>

template <typename T>
inline void benchMust(T rc, const char* pzcWhat)
{
    if (rc != 0) {
        std::fprintf(stderr, "benchmark set-up failed: %s gave 0x%llx\n", pzcWhat, static_cast<unsigned long long>(rc));
        std::abort();
    }
}
