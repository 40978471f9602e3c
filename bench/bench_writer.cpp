// The hand-over of converted records to a writer gate: each record is copied
// once into the gate's buffer and nothing is allocated; a full buffer goes to
// the writer thread. Run from the Release build: build/bench/bench_writer.
#include "bench_check.h"
#include "ochar.h"
#include "olist.h"
#include "othread.h"
#include "vrkasw.h"

#include <benchmark/benchmark.h>

#include <cstring>

// A type 2 writer whose single file is the null device, so that the bench
// measures the producer's side and the thread's hand-over, not a disk.
static void BM_GateWrite(benchmark::State& state)
{
    benchMust(othreadInitPermissions(), "othreadInitPermissions");
    olist* plistFile = olistCreateRef(nullptr, nullptr);
    olist* plistPath = olistCreateRef(nullptr, nullptr);
    ochar* pcharFile = ocharCreateFromFixed("null", 4, 850);
    ochar* pcharPath = ocharCreateFromFixed("/dev/", 5, 850);
    olistAppend(plistFile, olistCreateRefItem(plistFile, 0, pcharFile));
    olistAppend(plistPath, olistCreateRefItem(plistPath, 0, pcharPath));
    int32_t iRc = 0;
    vrkasw* pasw = vrkaswCreate(VRKASW_T_ASYNC_WRITE, 1, 0x100000, 0, 0, 0, VRKASW_F_APPEND, plistFile, plistPath, -1,
                                nullptr, 0, nullptr, nullptr, nullptr, nullptr, &iRc);
    vrkaswGate* pgate = vrkaswOpen(pasw, &iRc);
    const size_t ulLen = static_cast<size_t>(state.range(0));
    char acRecord[1024];
    std::memset(acRecord, 'r', sizeof(acRecord));
    for (auto _ : state)
        benchmark::DoNotOptimize(vrkaswGateWrite(pgate, acRecord, static_cast<uint32_t>(ulLen)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ulLen));
    benchMust(vrkaswDestroy(pasw), "vrkaswDestroy");
    olistDestroy(plistFile);
    olistDestroy(plistPath);
    ocharDestroy(pcharFile);
    ocharDestroy(pcharPath);
}
BENCHMARK(BM_GateWrite)->Arg(40)->Arg(200)->Arg(1000);
