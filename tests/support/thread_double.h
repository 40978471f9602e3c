// Stand-in for the thread start of the C library, for the paths where a
// thread cannot be started: armed with a count n, the n-th pthread_create
// from then on fails with EAGAIN; unarmed it starts every thread.
#pragma once

#include <atomic>

struct ThreadDouble
{
    std::atomic<int> iFailAt{0}; // the n-th start from now fails; 0: none
    std::atomic<int> iStarts{0}; // threads started since the test armed it
};

extern ThreadDouble gthreadDouble;

// Arms the double for the n-th start from now (0 disarms it).
inline void threadDoubleFailAt(int n)
{
    gthreadDouble.iStarts = 0;
    gthreadDouble.iFailAt = n;
}
