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
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    uint32_t ulRc = 0;
    vrkasw* pasw = vrkaswCreate(VRKASW_T_ASYNC_WRITE, 1, 0x100000, 0, 0, 0, VRKASW_F_APPEND, plistFile, plistPath, -1,
                                nullptr, 0, nullptr, nullptr, nullptr, nullptr, &ulRc);
    vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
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

// Several producers filling one regular file in memory (/dev/shm): the rate of
// the writing side, with the path's thread writing every buffer (second
// argument 1) or handing the buffers to helpers that write them side by side.
static void BM_ProducersIntoOneFile(benchmark::State& state)
{
    benchMust(othreadInitPermissions(), "othreadInitPermissions");
    const int iProducers = static_cast<int>(state.range(0));
    const uint32_t ulMode = state.range(1) != 0 ? VRKASW_F_ONE_WRITER : 0;
    constexpr int64_t kBytesPerRun = 256LL << 20;
    constexpr uint32_t kRecord = 200;
    std::string strDir = "/dev/shm/bench_writer." + std::to_string(getpid()) + "/";
    std::string strFile = "out.del";
    olist* plistFile = olistCreateRef(nullptr, nullptr);
    olist* plistPath = olistCreateRef(nullptr, nullptr);
    ochar* pcharFile = ocharCreateFromFixed(strFile.data(), static_cast<int>(strFile.size()), 850);
    ochar* pcharPath = ocharCreateFromFixed(strDir.data(), static_cast<int>(strDir.size()), 850);
    olistAppend(plistFile, olistCreateRefItem(plistFile, 0, pcharFile));
    olistAppend(plistPath, olistCreateRefItem(plistPath, 0, pcharPath));
    benchMust(mkdir(strDir.c_str(), 0700), "mkdir");
    char acRecord[kRecord];
    std::memset(acRecord, 'r', sizeof(acRecord));
    acRecord[kRecord - 1] = '\n';
    const int64_t llRecords = kBytesPerRun / kRecord / iProducers;
    for (auto _ : state) {
        uint32_t ulRc = 0;
        vrkasw* pasw = vrkaswCreate(VRKASW_T_ASYNC_WRITE, iProducers, 0x100000, 0, 0, 0, VRKASW_F_CREATE | ulMode,
                                    plistFile, plistPath, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &ulRc);
        benchMust(ulRc, "vrkaswCreate");
        std::vector<std::thread> producers;
        for (int p = 0; p < iProducers; p++)
            producers.emplace_back([&] {
                uint32_t ulOpenRc = 0;
                vrkaswGate* pgate = vrkaswOpen(pasw, &ulOpenRc);
                benchMust(ulOpenRc, "vrkaswOpen");
                for (int64_t i = 0; i < llRecords; i++)
                    benchMust(vrkaswGateWrite(pgate, acRecord, kRecord), "vrkaswGateWrite");
                benchMust(vrkaswGateClose(pgate), "vrkaswGateClose");
            });
        for (std::thread& t : producers)
            t.join();
        benchMust(vrkaswDestroy(pasw), "vrkaswDestroy");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * llRecords * iProducers * kRecord);
    unlink((strDir + strFile).c_str());
    rmdir(strDir.c_str());
    olistDestroy(plistFile);
    olistDestroy(plistPath);
    ocharDestroy(pcharFile);
    ocharDestroy(pcharPath);
}
BENCHMARK(BM_ProducersIntoOneFile)
    ->ArgsProduct({{1, 4, 8}, {1, 0}})
    ->ArgNames({"producers", "one_writer"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
