// The unload of one table part over the builder's large sample: rows per
// second from the page to the converted ASC or DELIMITED record, with 1 to 8
// units, with and without a WHERE. The SELECT's writer writes to /dev/null, so that what is
// measured is the reading, decoding, filtering and converting, not a file
// system. The control step prepares the SELECT as in the tests' table-part
// fixture. Run from the Release build: build/bench/bench_tablepart. The
// sample is built once into a temporary directory (half a minute), or taken
// from ZAL_BENCH_TABLEPART_DB when that names one the builder wrote with the
// database name SAMPLE.
#include "bench_check.h"
#include "tablepart_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The temporary directory of the sample, removed when the program ends: a
// sample is some 200 MB.
struct SampleDir
{
    std::string strDir;
    ~SampleDir()
    {
        if (!strDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(strDir, ec);
        }
    }
};
SampleDir gsampleDir;

class BenchPart : public TablePart
{
public:
    void TestBody() override {}

    // The large sample under the database name the configuration gives;
    // false with the reason when it cannot be made.
    static bool prepare(std::string* pstrWhy)
    {
        benchMust(othreadInitPermissions(), "othreadInitPermissions");
        tokenInitKeyword();
        const char* pzcDb = std::getenv("ZAL_BENCH_TABLEPART_DB");
        if (pzcDb != nullptr) {
            gstrOut = pzcDb;
            return true;
        }
        char acTemplate[] = "/tmp/bench_tablepart_XXXXXX";
        if (mkdtemp(acTemplate) == nullptr) {
            *pstrWhy = "no temporary directory";
            return false;
        }
        std::string strDir = acTemplate;
        gsampleDir.strDir = strDir;
        gstrOut = strDir + "/out";
        std::string strCmd = "/usr/bin/python3 -c \"import json,sys\nd=json.load(open(sys.argv[1]))\n"
                             "d['database']='SAMPLE'\njson.dump(d,open(sys.argv[2],'w'))\" " +
                             std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/large.json " + strDir +
                             "/large.json && /usr/bin/python3 " + std::string(ZAL_SOURCE_DIR) +
                             "/tools/db2build/db2build.py -q --force " + strDir + "/large.json " + gstrOut;
        if (std::system(strCmd.c_str()) != 0) {
            *pstrWhy = "the builder failed: " + strCmd;
            return false;
        }
        return true;
    }

    bool setUp()
    {
        // As the program's main does before anything runs.
        benchMust(vrk3mainRegisterSlots(), "vrk3mainRegisterSlots");
        SetUp();
        return !HasFailure();
    }
    void tearDown() { TearDown(); }

    // The control step over the text; 0 or its code.
    uint32_t control(const std::string& strText) { return run(strText); }

    // One run of the table part of the first SELECT into /dev/null with the
    // units asked for: its code. The set-up is outside the timing.
    uint32_t unloadOnce(benchmark::State& state, int32_t iUnits)
    {
        state.PauseTiming();
        vrktask* psel = selects(unloads().at(0)).at(0);
        std::string strTable = text(psel, TOKEN_TBQUALIFIER) + "." + text(psel, TOKEN_TBNAME);
        static const std::string strTs = built("b['tables']['" + strTable + "']['tablespace']");
        static const int32_t iId = std::stoi(built("b['tables']['" + strTable + "']['id']"));
        static const std::string strDbDir = built("b['partitions'][0]['dbdir']");
        // ZAL_BENCH_TABLEPART_OUT names a file to check the records in.
        static const std::string strOut =
            std::getenv("ZAL_BENCH_TABLEPART_OUT") != nullptr ? std::getenv("ZAL_BENCH_TABLEPART_OUT") : "/dev/null";
        ochar* pcharHost = ocharCreateFromFixed("host", 4, 850);
        obf* pbf = obfCreate(1);
        obfSet(pbf, 0);
        uint32_t ulRc = 0;
        vrkunload* punload = vrkunloadCreate(0, iUnits, 1, 0, &ulRc);
        olist* plistFile = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                          [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
        olistAppend(plistFile,
                    olistCreateRefItem(plistFile, OLIST_REF_OWNED,
                                       ocharCreateFromFixed(strOut.data(), static_cast<int>(strOut.size()), 850)));
        vrkunloadLink* plink = vrkunloadCreateLink(VRKUNLOAD_T_AGGREGATE, psel, pbf, 1, plistFile, nullptr, &ulRc);
        if (ulRc == 0)
            ulRc = vrkunloadInitLink(plink, 0, iUnits, pcharHost);
        if (ulRc == 0)
            ulRc = static_cast<uint32_t>(vrkunloadInitSelect(punload, 0, plink, VRKUNLOAD_S_NATIVE));
        PageScan scan;
        if (ulRc == 0)
            ulRc = scan.open(strDbDir, strTs, "", iId, iUnits, 0u);
        if (ulRc == 0) {
            benchMust(vrktsDestroy(scan.pts, -1), "vrktsDestroy");
            scan.pts = nullptr;
            ulRc = static_cast<uint32_t>(vrkunloadInitTsFromDat(punload, scan.pdat));
        }
        state.ResumeTiming();
        if (ulRc == 0)
            ulRc = static_cast<uint32_t>(vrkunloadUnload(punload));
        state.PauseTiming();
        if (ulRc == 0)
            ulRc = vrkunloadDestroy(punload);
        else
            (void)vrkunloadDestroy(punload); // the first failure is the one reported
        if (plink != nullptr) {
            benchMust(vrkunloadStopLink(plink, 0), "vrkunloadStopLink");
            vrkunloadDestroyLink(plink);
        }
        scan.close();
        obfDestroy(pbf);
        ocharDestroy(pcharHost);
        state.ResumeTiming();
        return ulRc;
    }
};

// Rows of BENCH.SALES (a million, SMS) from page to output record; range 0
// selects the WHERE (none, or one that keeps half of the rows), range 1 the
// units, range 2 the format (0 ASC, 1 DELIMITED).
void BM_TablePart(benchmark::State& state)
{
    static std::string strWhy;
    static const bool boReady = BenchPart::prepare(&strWhy);
    if (!boReady) {
        state.SkipWithError(strWhy.c_str());
        return;
    }
    BenchPart bench;
    if (!bench.setUp()) {
        state.SkipWithError("the control step cannot be set up");
        return;
    }
    std::string strWhere = state.range(0) != 0 ? " WHERE ID > 500000" : "";
    auto iUnits = static_cast<int32_t>(state.range(1));
    std::string strFormat = state.range(2) != 0 ? "DELIMITED" : "ASC";
    uint32_t ulRc = bench.control("GLOBAL LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                                  "  SELECT ID, CUSTOMER, AMOUNT, REGION, NOTE, SOLD FROM BENCH.SALES" +
                                  strWhere + ";\n  OUTPUT(\"x\")\n  FORMAT " + strFormat + ";\n");
    if (orcLevel(ulRc) >= 8) {
        state.SkipWithError("the control step failed");
        bench.tearDown();
        return;
    }
    int64_t llRows = 0;
    for (auto _ : state) {
        // A warning (a character substituted by the output code page) leaves
        // the rows written: only a failure stops the measure.
        if (orcLevel(bench.unloadOnce(state, iUnits)) >= 8) {
            state.SkipWithError("the unload failed");
            break;
        }
        llRows += 1000000;
    }
    state.counters["rows/s"] = benchmark::Counter(double(llRows), benchmark::Counter::kIsRate);
    state.SetLabel(strFormat + (state.range(0) != 0 ? ", WHERE ID > 500000" : ", no WHERE"));
    bench.tearDown();
}

} // namespace

BENCHMARK(BM_TablePart)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"where", "units", "del"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
