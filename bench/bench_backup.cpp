// The whole program over the builder's large sample: rows per second of
// db2zal unloading the SMS table of a million rows into a DELIMITED file from
// its containers (catalog through the stand-in client) and from a backup image
// of the database (catalog read from the image), uncompressed and
// compressed; and the same for the DMS table of 200,000 rows from its
// containers and from the plain image, which streams it. Run from the Release build: build/bench/bench_backup. The sample
// and its images are built once into a temporary directory (a minute or so),
// or taken from ZAL_BENCH_DB when that names one the builder already wrote
// with the backups below.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRows = 1000000;
constexpr int64_t kRowsDms = 200000;

std::string quote(const std::string& str)
{
    std::string strQuoted = "'";
    for (char c : str)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

// The sample with two images (plain and zip) and an installation that
// points at its instance.
struct Sample
{
    std::string strRoot, strDb, strTop;
    bool boOk = false;

    Sample()
    {
        char acTemplate[] = "/tmp/bench_backup_XXXXXX";
        if (mkdtemp(acTemplate) == nullptr)
            return;
        strRoot = acTemplate;
        const char* pzcDb = std::getenv("ZAL_BENCH_DB");
        strDb = pzcDb != nullptr ? pzcDb : strRoot + "/db";
        if (pzcDb == nullptr) {
            std::string strDesc = strRoot + "/large.json";
            std::string strEdit = "import json,sys\nd=json.load(open(sys.argv[1]))\n"
                                  "d['backup']=[{'timestamp':'20240301000000','dir':'plain'},"
                                  "{'timestamp':'20240302000000','dir':'zip','compress':True,'level':1}]\n"
                                  "json.dump(d,open(sys.argv[2],'w'))\n";
            std::ofstream(strRoot + "/edit.py") << strEdit;
            std::string strCommand = "/usr/bin/python3 " + quote(strRoot + "/edit.py") + " " +
                                     quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/large.json") + " " +
                                     quote(strDesc) + " && /usr/bin/python3 " +
                                     quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py") +
                                     " -q --force " + quote(strDesc) + " " + quote(strDb);
            if (std::system(strCommand.c_str()) != 0)
                return;
        }
        strTop = strRoot + "/top";
        fs::create_directories(strTop + "/cfg");
        fs::create_directories(strRoot + "/work");
        fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale", strTop + "/cfg/db2zal.locale");
        fs::create_directory_symlink(std::string(ZAL_BINARY_DIR) + "/lib", strTop + "/lib");
        const char* pzcUser = std::getenv("USER");
        std::ofstream(strTop + "/cfg/db2zal.cfg")
            << "db2instance = db2inst1\ndb2dbdft = BENCH\ninstusers = db2inst1:" << (pzcUser ? pzcUser : "root")
            << "\ninsthomes = db2inst1:" << strDb << "/home/db2inst1\nstagedir = " << strRoot << "/work\n";
        boOk = true;
    }
    ~Sample()
    {
        if (!strRoot.empty())
            fs::remove_all(strRoot);
    }

    // Runs db2zal on the control text; true on exit status 0 with every row
    // of the table unloaded.
    bool run(const std::string& strControl, int64_t llRows = kRows) const
    {
        std::ofstream(strRoot + "/control.ctl") << strControl;
        std::string strCommand =
            "env LANG=C TOPZAL=" + quote(strTop) + " ZALDB2_INSTHOME=" + quote(strDb + "/home/db2inst1") + " " +
            quote(std::string(ZAL_BINARY_DIR) + "/unload/db2zal") + " -f " + quote(strRoot + "/control.ctl") + " -w " +
            quote(strRoot + "/work") + " >" + quote(strRoot + "/out") + " 2>&1";
        if (std::system(strCommand.c_str()) != 0)
            return false;
        std::ifstream in(strRoot + "/out");
        std::string strOut((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return strOut.find("HAS UNLOADED " + std::to_string(llRows) + " ROWS") != std::string::npos;
    }
};

const Sample& sample()
{
    static Sample s;
    return s;
}

// Range 0: 0 containers, 1 plain image, 2 compressed image.
void BM_UnloadSales(benchmark::State& state)
{
    const Sample& s = sample();
    if (!s.boOk) {
        state.SkipWithError("the sample cannot be built");
        return;
    }
    static const char* const apzcDir[] = {"", "plain", "zip"};
    std::string strDir = s.strDb + "/" + apzcDir[state.range(0)];
    std::string strCatalog, strBackup;
    if (state.range(0) != 0) {
        strCatalog = " USING BACKUP CATALOG BENCH FROM \"" + strDir + "\";";
        strBackup = "  USING BACKUP DATABASE BENCH FROM \"" + strDir + "\";\n";
    }
    std::string strControl = "GLOBAL LOCK NO QUIESCE NO" + strCatalog + ";\nUNLOAD TABLESPACE USERSPACE1\n" +
                             strBackup + "  SELECT * FROM BENCH.SALES;\n  OUTPUT(\"" + s.strRoot +
                             "/sales.del\")\n  FORMAT DELIMITED;\n";
    int64_t llRows = 0;
    for (auto _ : state) {
        if (!s.run(strControl)) {
            state.SkipWithError("db2zal failed");
            return;
        }
        llRows += kRows;
    }
    state.counters["rows/s"] = benchmark::Counter(double(llRows), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) == 0 ? "containers" : apzcDir[state.range(0)]);
}

// Range 0: containers, 1: plain image.
void BM_UnloadSalesDms(benchmark::State& state)
{
    const Sample& s = sample();
    if (!s.boOk) {
        state.SkipWithError("the sample cannot be built");
        return;
    }
    std::string strDir = s.strDb + "/plain";
    std::string strCatalog, strBackup;
    if (state.range(0) != 0) {
        strCatalog = " USING BACKUP CATALOG BENCH FROM \"" + strDir + "\";";
        strBackup = "  USING BACKUP DATABASE BENCH FROM \"" + strDir + "\";\n";
    }
    std::string strControl = "GLOBAL LOCK NO QUIESCE NO" + strCatalog + ";\nUNLOAD TABLESPACE BENCHDMS\n" + strBackup +
                             "  SELECT * FROM BENCH.SALES_DMS;\n  OUTPUT(\"" + s.strRoot +
                             "/sales_dms.del\")\n  FORMAT DELIMITED;\n";
    int64_t llRows = 0;
    for (auto _ : state) {
        if (!s.run(strControl, kRowsDms)) {
            state.SkipWithError("db2zal failed");
            return;
        }
        llRows += kRowsDms;
    }
    state.counters["rows/s"] = benchmark::Counter(double(llRows), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) == 0 ? "DMS containers" : "DMS plain");
}

} // namespace

BENCHMARK(BM_UnloadSales)->DenseRange(0, 2)->ArgName("source")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnloadSalesDms)->DenseRange(0, 1)->ArgName("source")->Unit(benchmark::kMillisecond)->UseRealTime();
