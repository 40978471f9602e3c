// The extent set of a DMS tablespace read from a backup image: the tables'
// threads claim the extents their maps name and place every page by its
// extent, all at once. Before: one lock over a bit set for every access.
// After: one atomic entry per extent. Run from the Release build:
// build/bench/bench_extset.
#include "vrkbk_extset.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kExtents = 1 << 20; // a tablespace of 2 million pages, extent size 2
constexpr uint32_t kExtentSize = 2;

// The structure before: a plain bit set behind one lock held per access.
struct LockedSet
{
    std::mutex mutex;
    std::vector<uint64_t> bits = std::vector<uint64_t>(kExtents / 64);

    bool claim(uint32_t x)
    {
        std::lock_guard<std::mutex> guard(mutex);
        bool boWas = (bits[x / 64] >> (x % 64)) & 1;
        bits[x / 64] |= uint64_t(1) << (x % 64);
        return !boWas;
    }
    bool test(uint32_t x)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return (bits[x / 64] >> (x % 64)) & 1;
    }
};

LockedSet* gplocked = nullptr;
vrkbkExtentSet* gpset = nullptr;

// Thread t of n walks the extents x with x % n == t (its table's), claims
// each, then places each of the extent's pages by a test of its extent.
template <class Claim, class Test>
void _walk(benchmark::State& state, Claim claim, Test test)
{
    uint32_t t = static_cast<uint32_t>(state.thread_index());
    uint32_t n = static_cast<uint32_t>(state.threads());
    uint32_t x = t;
    int64_t llPages = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(claim(x, static_cast<uint16_t>(t + 1)));
        for (uint32_t p = 0; p < kExtentSize; p++)
            benchmark::DoNotOptimize(test((x * kExtentSize + p) / kExtentSize));
        llPages += kExtentSize;
        x += n;
        if (x >= kExtents)
            x = t;
    }
    state.SetItemsProcessed(llPages);
}

void BM_ExtentSetLocked(benchmark::State& state)
{
    if (state.thread_index() == 0)
        gplocked = new LockedSet;
    _walk(
        state, [](uint32_t x, uint16_t) { return gplocked->claim(x); }, [](uint32_t x) { return gplocked->test(x); });
    if (state.thread_index() == 0) {
        delete gplocked;
        gplocked = nullptr;
    }
}

void BM_ExtentSetAtomic(benchmark::State& state)
{
    if (state.thread_index() == 0)
        gpset = vrkbkExtentSetCreate(kExtents);
    _walk(
        state, [](uint32_t x, uint16_t us) { return vrkbkExtentSetClaim(gpset, x, us); },
        [](uint32_t x) { return vrkbkExtentSetOwner(gpset, x); });
    if (state.thread_index() == 0) {
        vrkbkExtentSetDestroy(gpset);
        gpset = nullptr;
    }
}

} // namespace

BENCHMARK(BM_ExtentSetLocked)->Threads(1)->Threads(3)->Threads(8)->UseRealTime();
BENCHMARK(BM_ExtentSetAtomic)->Threads(1)->Threads(3)->Threads(8)->UseRealTime();
