// The container pipeline over the builder's large sample: pages per second
// delivered to 1, 2 and 4 consumers, each walking the slots of its pages and
// hashing every record (the work that precedes the decode of a row), beside
// the time that cat takes to read the same container files from the page
// cache. Run from the Release build: build/bench/bench_pipeline. The sample
// is built once into a temporary directory (half a minute), or taken from
// ZAL_BENCH_DB when that names one the builder already wrote.
#include "bench_check.h"
#include "ocnvft.h"
#include "omsgs.h"
#include "pagefile.h"
#include "pagescan.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

struct Sample
{
    std::unique_ptr<TestDatabase> pdb;
    std::string dir; // the builder's output directory
    std::string dbdir;
    struct Table
    {
        std::string name, tablespace;
        int32_t iId = 0;
    };
    std::vector<Table> tables;
};

// The large sample and where its tables lie; built on first use.
const Sample& sample()
{
    static Sample s = [] {
        Sample r;
        const char* pzcDb = std::getenv("ZAL_BENCH_DB");
        if (pzcDb != nullptr) {
            r.dir = pzcDb;
        } else {
            r.pdb = std::make_unique<TestDatabase>(TestDatabase::sample("large.json"));
            r.dir = r.pdb->dir();
        }
        int iStatus = 0;
        std::string out = runCommand("/usr/bin/python3 -c \"import json, os, sys\n"
                                     "b = json.load(open(sys.argv[1] + '/build.json'))\n"
                                     "p = b['partitions'][0]\n"
                                     "print(p['dbdir'])\n"
                                     "for t in ('BENCH.SALES', 'BENCH.SALES_DMS'):\n"
                                     "    tb = b['tables'][t]\n"
                                     "    print(t, tb['tablespace'], p['tables'][t]['id'])\n\" " +
                                         r.dir,
                                     &iStatus);
        std::istringstream in(out);
        std::getline(in, r.dbdir);
        for (Sample::Table t; in >> t.name >> t.tablespace >> t.iId;)
            r.tables.push_back(t);
        return r;
    }();
    return s;
}

void setUp()
{
    static const bool boDone = [] {
        char acSelection[] = "";
        benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
        if (ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 1208, 1208, 1200) ==
            0)
            ocnvftSetDB(nullptr, 1208);
        return true;
    }();
    (void)boDone;
}

// The container files of a table, from its container data object, and its
// page size.
std::vector<std::string> containerFiles(const Sample::Table& t, uint32_t* pulPageSize)
{
    PageScan scan;
    std::vector<std::string> files;
    if (scan.open(sample().dbdir, t.tablespace, "", t.iId, 1, 0) == 0) {
        for (int32_t i = 0; i < scan.pdat->iNbContainer; i++)
            files.push_back(scan.pdat->aCont[i].pcharFile->data.pcBuffer);
        *pulPageSize = scan.pts->ulPageSize;
    }
    return files;
}

// Pages to the consumers: with the record walk and hash per page (range 2
// is 1), or taken and given back at once (0), which measures the pipeline
// alone.
void BM_Pipeline(benchmark::State& state)
{
    setUp();
    const Sample::Table& t = sample().tables.at(size_t(state.range(0)));
    int iConsumers = static_cast<int>(state.range(1));
    int64_t llPages = 0;
    for (auto _ : state) {
        PageScan scan;
        if (scan.open(sample().dbdir, t.tablespace, "", t.iId, iConsumers, 0) != 0 || scan.launch() != 0) {
            state.SkipWithError("the table cannot be opened");
            return;
        }
        uint32_t ulPageSize = scan.pts->ulPageSize;
        std::atomic<int64_t> llSeen{0};
        std::atomic<uint32_t> ulSum{0};
        bool boWork = state.range(2) != 0;
        std::vector<uint32_t> rc = scan.consume(iConsumers, [&](int, const uint8_t* pPage) {
            if (boWork)
                ulSum += pagescanRecords(pPage, ulPageSize, nullptr);
            llSeen++;
        });
        for (uint32_t ulRc : rc)
            if (ulRc != VRKTS_RC_EOF)
                state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(ulSum.load());
        llPages += llSeen;
        scan.close();
    }
    state.counters["pages/s"] = benchmark::Counter(double(llPages), benchmark::Counter::kIsRate);
    state.SetLabel(t.name);
}

// Reading the same files with cat, from the page cache like the scans.
void BM_CatFiles(benchmark::State& state)
{
    setUp();
    const Sample::Table& t = sample().tables.at(size_t(state.range(0)));
    uint32_t ulPageSize = 0;
    std::vector<std::string> files = containerFiles(t, &ulPageSize);
    if (files.empty()) {
        state.SkipWithError("the table cannot be opened");
        return;
    }
    std::string command = "cat";
    int64_t llBytes = 0;
    for (const std::string& f : files) {
        command += " '" + f + "'";
        std::ifstream in(f, std::ios::binary | std::ios::ate);
        llBytes += in.tellg();
    }
    command += " > /dev/null";
    int64_t llPages = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
        llPages += llBytes / ulPageSize;
    }
    state.counters["pages/s"] = benchmark::Counter(double(llPages), benchmark::Counter::kIsRate);
    state.SetLabel(t.name);
}

} // namespace

// Table 0 is the SMS table of a million rows, table 1 the DMS one.
BENCHMARK(BM_Pipeline)
    ->ArgsProduct({{0, 1}, {1, 2, 4}, {1, 0}})
    ->ArgNames({"table", "consumers", "work"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CatFiles)->Arg(0)->Arg(1)->ArgName("table")->Unit(benchmark::kMillisecond)->UseRealTime();
