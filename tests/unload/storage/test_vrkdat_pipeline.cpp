// The container pipeline end to end over databases of the builder: every page
// of a table delivered exactly once, with the records the builder wrote, for
// one and several consumers and readers, SMS and DMS layouts of every page
// size; the builder's fault knobs each ending the scan with their message and
// code; and the launch and destroy paths that must leave no thread behind.
#include "codepage_setup.h"
#include "daemon_service.h"
#include "msgs_capture.h"
#include "process_run.h"
#include "pagefile.h"
#include "pagescan.h"
#include "thread_double.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkdat_int.h"
#include "vrkts.h"
#include "vrk3tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Tables of every layout the pipeline reads, in one database.
const char* kLayouts = R"json({
 "database": "PIPE",
 "tablespaces": [
  {"name": "SMS3", "type": "SMS", "pagesize": 4096, "extentsize": 2,
   "containers": ["s3.0", "s3.1", "s3.2"]},
  {"name": "STRIPED", "type": "DMS", "pagesize": 8192, "extentsize": 4,
   "containers": ["st.c0", "st.c1", "st.c2"],
   "stripes": [{"containers": [0, 1], "extents": 10}, {"containers": [0, 1, 2]}]},
  {"name": "HDR1", "type": "DMS", "pagesize": 16384, "extentsize": 3, "header_pages": 1,
   "containers": ["h1.c0", "h1.c1"]},
  {"name": "DMS32", "type": "DMS", "pagesize": 32768, "extentsize": 2, "containers": ["d32.c0", "d32.c1"]},
  {"name": "SMS32", "type": "SMS", "pagesize": 32768, "extentsize": 4, "containers": ["s32.0", "s32.1"]},
  {"name": "MAP4K", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["m4.c0"]},
  {"name": "ONE", "type": "SMS", "pagesize": 8192, "extentsize": 4, "containers": ["one.0"]}
 ],
 "tables": [
  {"schema": "P", "name": "SMS", "tablespace": "SMS3",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(60)"
},
               {"name": "D", "type": "DECIMAL(7,2)"}, {"name": "T", "type": "DATE"}],
   "records": {"compress_every": 3, "overflow_every": 7, "delete_every": 11, "tbdesc_elsewhere": true,
               "partial_last_extent": true},
   "generate":
{
    "count" : 1500, "seed" : 7
}
},
  {"schema": "P", "name": "EMPTY", "tablespace": "SMS3", "columns": [{"name": "K", "type": "INTEGER"}]},
  {"schema": "P", "name": "STRIPED", "tablespace": "STRIPED",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "S", "type": "TIMESTAMP"},
               {"name": "V", "type": "VARCHAR(300)"}],
   "records": {"overflow_every": 13, "delete_every": 17, "partial_last_extent": true},
   "generate": {"count": 3100, "seed": 11}},
  {"schema": "P", "name": "HDR1", "tablespace": "HDR1",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(200)"}],
   "records": {"partial_last_extent": true}, "generate": {"count": 900, "seed": 4}},
  {"schema": "P", "name": "DMS32", "tablespace": "DMS32",
   "columns": [{"name": "K", "type": "BIGINT", "not_null": true}, {"name": "C", "type": "CHAR(100)"},
               {"name": "V", "type": "VARCHAR(500)"}],
   "generate": {"count": 2000, "seed": 5}},
  {"schema": "P", "name": "SMS32", "tablespace": "SMS32",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(1000)"}],
   "records": {"partial_last_extent": true}, "generate": {"count": 800, "seed": 6}},
  {"schema": "P", "name": "MAP", "tablespace": "MAP4K",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "C", "type": "CHAR(1300)"}],
   "records": {"partial_last_extent": true}, "generate": {"count": 7000, "seed": 5}},
  {"schema": "P", "name": "REMOTE", "tablespace": "ONE",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(200)"}],
   "records": {"overflow_every": 5, "partial_last_extent": true}, "generate": {"count": 600, "seed": 8}}
 ]
})json";

// The layouts, each table's seed moved by ZAL_SEED when it is set: the same
// tests over other rows, for runs past CI's.
std::string layouts()
{
    std::string str = kLayouts;
    const char* pzc = std::getenv("ZAL_SEED");
    if (pzc == nullptr)
        return str;
    unsigned long long ullShift = std::strtoull(pzc, nullptr, 10);
    static const std::regex seed("(\"seed\" *: *)([0-9]+)");
    std::string strOut;
    std::smatch m;
    while (std::regex_search(str, m, seed)) {
        strOut += m.prefix().str() + m[1].str() + std::to_string(std::stoull(m[2]) + ullShift);
        str = m.suffix().str();
    }
    return strOut + str;
}

// Where the builder put a table: database directory, tablespace, id and the
// record manifest.
struct Placed
{
    std::string dbdir, tablespace, longTablespace, records;
    int32_t iId = 0;
    std::vector<std::string> manifest() const
    {
        std::vector<std::string> v;
        std::ifstream in(records);
        for (std::string line; std::getline(in, line);)
            v.push_back(line);
        std::sort(v.begin(), v.end());
        return v;
    }
};

Placed placed(const TestDatabase& db, const std::string& table)
{
    std::istringstream in(db.python(R"(
t = sys.argv[3]
p = b['partitions'][0]
pt = p['tables'][t]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], b['tables'][t]['long_tablespace'] or '-', pt['id'], pt['records'])
)",
                                    table));
    Placed where;
    std::getline(in, where.dbdir);
    in >> where.tablespace >> where.longTablespace >> where.iId >> where.records;
    if (where.longTablespace == "-")
        where.longTablespace.clear();
    return where;
}

// Threads of this process now.
// The threads of this process. A thread that another part of a shared test
// process (the sanitizer's, an earlier test's that is ending) runs may come
// and go: the count is awaited, with a bound, rather than read once.
class Pipeline : public Utf8DatabaseTest
{
protected:
    static void SetUpTestSuite() { gpdb = new TestDatabase(layouts()); }
    static void TearDownTestSuite()
    {
        delete gpdb;
        gpdb = nullptr;
    }
    static TestDatabase* gpdb;
};
TestDatabase* Pipeline::gpdb = nullptr;

TEST_F(Pipeline, EveryPageOnceWithTheBuildersRecords)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    struct Case
    {
        const char* pzcTable;
        int iConsumers;
        int iMaxReaders;
    };
    const Case cases[] = {
        {"P.SMS", 1, 1},     {"P.SMS", 3, 0},   {"P.SMS", 3, 2},  {"P.EMPTY", 3, 0}, {"P.STRIPED", 1, 0},
        {"P.STRIPED", 3, 1}, {"P.HDR1", 1, 0},  {"P.HDR1", 3, 0}, {"P.DMS32", 1, 1}, {"P.DMS32", 3, 0},
        {"P.SMS32", 3, 0},   {"P.SMS32", 1, 1}, {"P.MAP", 1, 0},  {"P.MAP", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTable) + " consumers " + std::to_string(c.iConsumers) + " readers " +
                     std::to_string(c.iMaxReaders));
        Placed where = placed(*gpdb, c.pzcTable);
        MsgsCapture capture;
        PagescanResult r =
            pagescanTable(where.dbdir, where.tablespace, where.longTablespace, where.iId, c.iConsumers, c.iMaxReaders);
        EXPECT_EQ(capture.text(), "");
        ASSERT_EQ(r.ulOpenRc, 0u);
        ASSERT_EQ(r.ulLaunchRc, 0u);
        EXPECT_EQ(r.consumerRc, std::vector<uint32_t>(size_t(c.iConsumers), VRKTS_RC_EOF));
        EXPECT_EQ(r.ulDestroyRc, 0u);
        std::ostringstream printed;
        pagescanPrint(r, printed);
        std::ostringstream expected;
        for (const std::string& line : where.manifest())
            expected << line << '\n';
        EXPECT_EQ(printed.str(), expected.str());
        // Every page of the object once, none beyond its page count.
        ASSERT_GT(r.ulPageCount, 0u);
        EXPECT_EQ(r.deliveries.size(), r.ulPageCount);
        for (const auto& [ulPage, iTimes] : r.deliveries) {
            EXPECT_LT(ulPage, r.ulPageCount);
            EXPECT_EQ(iTimes, 1) << "page " << ulPage;
        }
    }
}

TEST_F(Pipeline, ReadersServeTheirShareOfTheContainers)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    struct Case
    {
        const char* pzcTable;
        int iMaxReaders;
        std::vector<int> readerOfContainer;
        int64_t llBase; // byte of the first extent in every container
    };
    const Case cases[] = {
        {"P.SMS", 0, {0, 1, 2}, 0},   {"P.SMS", 2, {0, 1, 0}, 0},
        {"P.SMS", 7, {0, 1, 2}, 0},   {"P.STRIPED", 1, {0, 0, 0}, 4 * 8192},
        {"P.HDR1", 0, {0, 1}, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTable) + " readers " + std::to_string(c.iMaxReaders));
        Placed where = placed(*gpdb, c.pzcTable);
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 2, c.iMaxReaders), 0u);
        ASSERT_EQ(scan.launch(), 0u);
        auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
        ASSERT_EQ(pPS->iNbReaders, *std::max_element(c.readerOfContainer.begin(), c.readerOfContainer.end()) + 1);
        for (size_t i = 0; i < c.readerOfContainer.size(); i++) {
            EXPECT_EQ(pPS->apThreadContainerMap[i], pPS->apThreadData[c.readerOfContainer[i]]) << "container " << i;
            EXPECT_EQ(scan.pdat->aCont[i].llBaseOffset, c.llBase) << "container " << i;
        }
        // Two a container and three for each of the two consumers.
        EXPECT_EQ(pPS->iNbExtBuf, 2 * int(c.readerOfContainer.size()) + 3 * 2);
        std::vector<uint32_t> rc = scan.consume(2, [](int, const uint8_t*) {});
        EXPECT_EQ(rc, (std::vector<uint32_t>{VRKTS_RC_EOF, VRKTS_RC_EOF}));
        // The end stays: a consumer that asks again gets it at once.
        uintptr_t uCursor = 0;
        uint32_t ulRc = 0;
        EXPECT_EQ(vrktsGetNextPage(scan.pts, &uCursor, &ulRc), nullptr);
        EXPECT_EQ(ulRc, VRKTS_RC_EOF);
        EXPECT_EQ(scan.close(), 0u);
    }
}

// Pages of a buffer's data area held in memory, after its first page (which
// holds the buffer's own record).
size_t residentDataPages(const vrkdatPS* pPS, const vrkdatExtBuf* pBuf)
{
    size_t ulPage = size_t(sysconf(_SC_PAGESIZE));
    auto* pcStart = reinterpret_cast<char*>(const_cast<vrkdatExtBuf*>(pBuf)) + ulPage;
    size_t ulEnd = sizeof(vrkdatExtBuf) + pPS->ulBufferBytes;
    size_t ulPages = ulEnd > ulPage ? (ulEnd - ulPage + ulPage - 1) / ulPage : 0;
    std::vector<unsigned char> vec(ulPages + 1);
    if (ulPages == 0 || mincore(pcStart, ulPages * ulPage, vec.data()) != 0)
        return 0;
    return size_t(std::count_if(vec.begin(), vec.begin() + long(ulPages), [](unsigned char c) { return c & 1; }));
}

// The buffers a scan fills are made present whole by their readers, in one
// step rather than a fault a page; those it never fills (a table of fewer
// extents than buffers) cost no memory, at launch or after.
TEST_F(Pipeline, BuffersTheScanFillsArePresentAndTheOthersCostNothing)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    // A kernel without the advice faults the pages in as they are read.
    size_t ulProbe = size_t(sysconf(_SC_PAGESIZE));
    void* pvProbe = mmap(nullptr, ulProbe, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pvProbe, MAP_FAILED);
    bool boPopulates = madvise(pvProbe, ulProbe, MADV_POPULATE_WRITE) == 0;
    munmap(pvProbe, ulProbe);
    if (!boPopulates)
        GTEST_SKIP() << "this kernel does not make pages present on advice";
    for (const char* pzcTable : {"P.SMS", "P.EMPTY", "P.MAP"}) {
        SCOPED_TRACE(pzcTable);
        Placed where = placed(*gpdb, pzcTable);
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 2, 0), 0u);
        ASSERT_EQ(scan.launch(), 0u);
        auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
        size_t ulPage = size_t(sysconf(_SC_PAGESIZE));
        size_t ulDataPages = (sizeof(vrkdatExtBuf) + pPS->ulBufferBytes + ulPage - 1) / ulPage - 1;
        int32_t iFilled = std::min(pPS->iNbExtBuf, pPS->iNbExtents);
        ASSERT_GT(iFilled, 0);
        // The lists of the pages' rows are sized for pages full of the
        // smallest rows: a buffer's is made present only by its checks.
        size_t ulRows = size_t(scan.pts->ulExtentSize) * vrktsRowsMax(scan.pts->ulPageSize) * sizeof(vrktsPageRow);
        // Its pages but those it shares with its neighbours' lists.
        auto residentRows = [&](const vrkdatExtBuf* pBuf) {
            auto uStart = (reinterpret_cast<uintptr_t>(pBuf->pRows) + ulPage - 1) / ulPage * ulPage;
            uintptr_t uEnd = (reinterpret_cast<uintptr_t>(pBuf->pRows) + ulRows) / ulPage * ulPage;
            if (uEnd <= uStart)
                return size_t(0);
            std::vector<unsigned char> vec((uEnd - uStart) / ulPage + 1);
            if (mincore(reinterpret_cast<void*>(uStart), uEnd - uStart, vec.data()) != 0)
                return size_t(99999);
            return size_t(std::count_if(vec.begin(), vec.begin() + long((uEnd - uStart) / ulPage),
                                        [](unsigned char c) { return c & 1; }));
        };
        for (int32_t i = iFilled; i < pPS->iNbExtBuf; i++) {
            EXPECT_EQ(residentDataPages(pPS, pPS->apExtBuf[i]), 0u) << "buffer " << i;
            EXPECT_EQ(residentRows(pPS->apExtBuf[i]), 0u) << "buffer " << i;
        }
        std::vector<uint32_t> rc = scan.consume(2, [](int, const uint8_t*) {});
        EXPECT_EQ(rc, (std::vector<uint32_t>{VRKTS_RC_EOF, VRKTS_RC_EOF}));
        for (int32_t i = 0; i < pPS->iNbExtBuf; i++) {
            EXPECT_EQ(residentDataPages(pPS, pPS->apExtBuf[i]), i < iFilled ? ulDataPages : 0u)
                << "buffer " << i << " after the scan";
            if (i >= iFilled) {
                EXPECT_EQ(residentRows(pPS->apExtBuf[i]), 0u) << "buffer " << i << " after the scan";
            }
        }
        EXPECT_EQ(scan.close(), 0u);
    }
}

TEST_F(Pipeline, ConsumersThatStopEarlyOrNeverStartLeaveNothingBehind)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    int iThreads = threadCount();
    for (long lPages : {-2L, 0L, 1L, 5L}) {
        SCOPED_TRACE("pages taken " + std::to_string(lPages));
        Placed where = placed(*gpdb, "P.MAP");
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 2, 0), 0u);
        // -2: the page source is destroyed without a launch.
        if (lPages != -2) {
            ASSERT_EQ(scan.launch(), 0u);
            scan.consume(
                2, [](int, const uint8_t*) {}, lPages);
        }
        // The dispatcher waits for buffers the consumers keep: the destroy
        // stops it, and the readers, before anything is freed.
        EXPECT_EQ(scan.close(), 0u);
        EXPECT_TRUE(eventually([&] { return threadCount() <= iThreads; }, 2000)) << threadCount() << " threads";
    }
}

TEST_F(Pipeline, AThreadThatDoesNotStartStopsThoseThatDid)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    Placed where = placed(*gpdb, "P.SMS");
    int iThreads = threadCount();
    // Three readers, then the dispatcher: each start in turn fails.
    for (int iFailAt = 1; iFailAt <= 4; iFailAt++) {
        SCOPED_TRACE("start " + std::to_string(iFailAt) + " fails");
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 2, 0), 0u);
        MsgsCapture capture;
        threadDoubleFailAt(iFailAt);
        EXPECT_EQ(scan.launch(), VRKDAT_RC_THREAD + EAGAIN);
        threadDoubleFailAt(0);
        EXPECT_EQ(capture.text(), "VRKU359E ZAL COULD NOT START A NEW THREAD OR PROCESS (CODE 0x115a00b) (" +
                                      std::string(strerror(EAGAIN)) + ")\n");
        EXPECT_TRUE(eventually([&] { return threadCount() <= iThreads; }, 2000)) << threadCount() << " threads";
        // Consumers of a page source that does not run get no page and no wait.
        uintptr_t uCursor = 0;
        uint32_t ulRc = 0;
        EXPECT_EQ(vrktsGetNextPage(scan.pts, &uCursor, &ulRc), nullptr);
        EXPECT_EQ(ulRc, VRKDAT_RC_NOT_LAUNCHED);
        EXPECT_EQ(scan.close(), 0u);
    }
}

// A scan with the page source's buffers set to iBuffers, so that consumers
// that keep an emptied buffer in hand compete for few. A scan that does not
// end in time is a consumer starving: its consumers are released with an end
// token and the result is marked.
PagescanResult scanWithBuffers(const Placed& where, int iConsumers, int iBuffers, bool* pboInTime)
{
    PagescanResult result;
    PageScan scan;
    result.ulOpenRc = scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, iConsumers, 0);
    if (result.ulOpenRc != 0)
        return result;
    auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
    pPS->iNbExtBuf = iBuffers;
    result.ulLaunchRc = scan.launch();
    if (result.ulLaunchRc != 0)
        return result;
    result.ulPageCount = scan.pts->ulNbPages;
    std::mutex mutex;
    std::vector<PagescanRecord> found;
    std::future<std::vector<uint32_t>> future = std::async(std::launch::async, [&] {
        return scan.consume(iConsumers, [&](int, const uint8_t* pPage) {
            std::lock_guard<std::mutex> lock(mutex);
            uint32_t ulRc = 0;
            result.deliveries[vrktsGetLocalPageId(pPage, &ulRc)]++;
            pagescanRecords(pPage, scan.pts->ulPageSize, &found);
        });
    });
    *pboInTime = future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!*pboInTime)
        (void)othreadSemPost(&pPS->semFull, pPS->pchaineFull, nullptr);
    result.consumerRc = future.get();
    pagescanLines(found, &result.lines);
    std::sort(result.lines.begin(), result.lines.end());
    result.ulDestroyRc = scan.close();
    return result;
}

// Consumers give emptied buffers back two at a time, and keep one in hand
// only while a filled one comes without waiting: with fewer buffers than
// readers, or barely more than consumers, every page still comes once, and
// a damaged page ends the scan as it does with the usual buffers.
TEST_F(Pipeline, ConsumersKeepingAnEmptiedBufferNeverStarveTheReaders)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    std::string description = layouts();
    description.insert(description.rfind('}'),
                       R"(, "faults": [{"fault": "bad_check_bits", "table": "P.SMS", "page": 9, "sector": 2}])");
    TestDatabase damaged(description);
    ASSERT_TRUE(damaged.ok()) << damaged.error();
    struct Case
    {
        const char* pzcTable;
        int iConsumers;
        int iBuffers;
        bool boDamaged;
    };
    const Case cases[] = {
        {"P.SMS", 1, 1, false}, {"P.SMS", 1, 2, false}, {"P.SMS", 3, 2, false}, {"P.STRIPED", 3, 5, false},
        {"P.MAP", 2, 3, false}, {"P.SMS", 1, 2, true},  {"P.SMS", 3, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTable) + " consumers " + std::to_string(c.iConsumers) + " buffers " +
                     std::to_string(c.iBuffers) + (c.boDamaged ? " damaged" : ""));
        Placed where = placed(c.boDamaged ? damaged : *gpdb, c.pzcTable);
        std::string texts[2];
        PagescanResult results[2];
        bool boInTime = false;
        {
            MsgsCapture capture;
            results[0] = pagescanTable(where.dbdir, where.tablespace, where.longTablespace, where.iId, c.iConsumers);
            texts[0] = capture.text();
        }
        {
            MsgsCapture capture;
            results[1] = scanWithBuffers(where, c.iConsumers, c.iBuffers, &boInTime);
            texts[1] = capture.text();
        }
        EXPECT_TRUE(boInTime);
        ASSERT_EQ(results[1].ulLaunchRc, 0u);
        EXPECT_EQ(texts[1], texts[0]);
        EXPECT_EQ(results[1].ulDestroyRc, results[0].ulDestroyRc);
        for (const auto& [ulPage, iTimes] : results[1].deliveries)
            EXPECT_EQ(iTimes, 1) << "page " << ulPage;
        if (!c.boDamaged) {
            EXPECT_EQ(results[1].consumerRc, std::vector<uint32_t>(size_t(c.iConsumers), VRKTS_RC_EOF));
            EXPECT_EQ(results[1].deliveries.size(), results[1].ulPageCount);
            EXPECT_EQ(results[1].lines, where.manifest());
        } else {
            // Reading stops once the scan has failed: how much came before
            // depends on the read-ahead, and all of it is the builder's.
            std::vector<std::string> manifest = where.manifest();
            EXPECT_LT(results[1].lines.size(), manifest.size());
            EXPECT_TRUE(
                std::includes(manifest.begin(), manifest.end(), results[1].lines.begin(), results[1].lines.end()));
            EXPECT_EQ(results[1].ulDestroyRc, VRKDAT_RC_PAGE_REJECTED);
            EXPECT_NE(std::find(results[1].consumerRc.begin(), results[1].consumerRc.end(), VRKDAT_RC_PAGE_REJECTED),
                      results[1].consumerRc.end());
        }
    }
}

// Consumers that stop taking pages keep what they hold. Two of three stop
// just after taking their second buffer, each when filled buffers wait for
// it, so that the first would still be in hand: the third still reads to
// the end, with four buffers (none kept then) and with five (one kept each).
TEST_F(Pipeline, ConsumersThatStopWithABufferInHandLeaveTheOthersEnough)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    Placed where = placed(*gpdb, "P.SMS");
    for (int iBuffers : {4, 5}) {
        SCOPED_TRACE("buffers " + std::to_string(iBuffers));
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 3, 0), 0u);
        auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
        pPS->iNbExtBuf = iBuffers;
        ASSERT_EQ(scan.launch(), 0u);
        uint32_t ulExtent = scan.pts->ulExtentSize;
        ASSERT_GT(scan.pts->ulNbPages, 6 * ulExtent);
        std::map<uint32_t, int> deliveries;
        uintptr_t auCursor[2] = {0, 0};
        for (uintptr_t& uCursor : auCursor) {
            ASSERT_TRUE(eventually([&] { return std::atomic_ref<int32_t>(pPS->iFullWaiting).load() >= 2; }, 10000));
            for (uint32_t ul = 0; ul <= ulExtent; ul++) {
                uint32_t ulRc = 0;
                uint8_t* pPage = vrktsGetNextPage(scan.pts, &uCursor, &ulRc);
                ASSERT_NE(pPage, nullptr) << std::hex << ulRc;
                deliveries[vrktsGetLocalPageId(pPage, &ulRc)]++;
            }
        }
        std::future<uint32_t> future = std::async(std::launch::async, [&] {
            uintptr_t uCursor = 0;
            for (;;) {
                uint32_t ulRc = 0;
                uint8_t* pPage = vrktsGetNextPage(scan.pts, &uCursor, &ulRc);
                if (pPage == nullptr)
                    return ulRc;
                deliveries[vrktsGetLocalPageId(pPage, &ulRc)]++;
            }
        });
        bool boInTime = future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(boInTime) << "the last consumer starves";
        if (!boInTime)
            (void)othreadSemPost(&pPS->semFull, pPS->pchaineFull, nullptr);
        EXPECT_EQ(future.get(), VRKTS_RC_EOF);
        for (const auto& [ulPage, iTimes] : deliveries)
            EXPECT_EQ(iTimes, 1) << "page " << ulPage;
        // What the two stopped consumers held back is all that is missing.
        EXPECT_GE(deliveries.size() + 2 * ulExtent, scan.pts->ulNbPages);
        EXPECT_EQ(scan.close(), 0u);
    }
}

using PipelineRemote = Utf8Database<RemoteFileService>;

TEST_F(PipelineRemote, RemoteContainersAreReadPageByPageThroughTheDaemon)
{
    TestDatabase db(layouts());
    ASSERT_TRUE(db.ok()) << db.error();
    Placed where = placed(db, "P.REMOTE");
    // The daemon's instance holds this database: its control file names the
    // database's directory.
    nameAsContainer(where.dbdir);
    struct Case
    {
        int iFailReadAt; // the host goes away at the n-th page fetch; 0: never
        uint32_t ulRc;
    };
    for (const Case& c : {Case{0, VRKTS_RC_EOF}, Case{9, VRKDAT_RC_SHORT_READ}}) {
        SCOPED_TRACE("fetch failing " + std::to_string(c.iFailReadAt));
        size_t ulBefore = requests().size();
        MsgsCapture capture;
        PageScan scan;
        scan.strRemoteUser = strUser;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, "", where.iId, 2, 0), 0u);
        // The opens read page 0 in slot 0 and closed it: the reader opens anew.
        int iReadsOpening = requested("read block ");
        ASSERT_GT(iReadsOpening, 0);
        bool boHungUp = false;
        DaemonRelay relay(*this, iPort, [&](const std::vector<std::string>& requests) {
            if (c.iFailReadAt == 0 || boHungUp || count(requests, "read block ") < iReadsOpening + c.iFailReadAt)
                return true;
            boHungUp = true;
            return false;
        });
        reachThrough(relay.port());
        ASSERT_EQ(scan.launch(), 0u);
        EXPECT_EQ(static_cast<vrkdatPS*>(scan.pts->pPageSource)->iNbReaders, 1);
        std::mutex mutex;
        std::vector<std::string> lines;
        std::vector<uint32_t> rc = scan.consume(2, [&](int, const uint8_t* pPage) {
            std::vector<PagescanRecord> records;
            pagescanRecords(pPage, 8192, &records);
            std::lock_guard<std::mutex> lock(mutex);
            pagescanLines(records, &lines);
        });
        EXPECT_EQ(scan.close(), c.iFailReadAt == 0 ? 0u : c.ulRc);
        reachThrough(iPort);
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> manifest = where.manifest();
        EXPECT_NE(std::find(rc.begin(), rc.end(), c.ulRc), rc.end());
        // Page by page, each fetch one page of the tablespace.
        std::vector<std::string> asked = requests();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(ulBefore));
        for (const std::string& str : asked) {
            if (str.rfind("read block ", 0) == 0) {
                EXPECT_EQ(str.substr(str.size() - 14), " of 8192 bytes") << str;
            }
        }
        EXPECT_EQ(relay.hangUps(), c.iFailReadAt == 0 ? 0 : 1);
        if (c.iFailReadAt == 0) {
            EXPECT_EQ(lines, manifest);
            EXPECT_EQ(capture.text(), "");
        } else {
            EXPECT_TRUE(std::includes(manifest.begin(), manifest.end(), lines.begin(), lines.end()));
            EXPECT_LT(lines.size(), manifest.size());
            EXPECT_NE(capture.text().find("VRKU347E read FAILURE ON FILE"), std::string::npos) << capture.text();
            EXPECT_NE(capture.text().find("connection ended before the whole block came"), std::string::npos)
                << capture.text();
        }
    }
}

TEST_F(Pipeline, FaultKnobsEndTheScanWithTheirMessageAndCode)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcFault;
        uint32_t ulRc;
        const char* pzcMessage; // a part of the message
        bool boAtOpen = false;  // the page count of page 0 is checked against the files at once
    };
    const Case cases[] = {
        {"P.SMS", R"({"fault": "bad_check_bits", "table": "P.SMS", "page": 3, "sector": 5})", VRKDAT_RC_PAGE_REJECTED,
         "(damaged: page 3 of object 2 in tablespace 2: bad check bits)"},
        {"P.SMS", R"({"fault": "unformatted_page", "table": "P.SMS", "page": 6})", VRKDAT_RC_PAGE_REJECTED,
         "(damaged: page 6 of object 2 in tablespace 2: unformatted)"},
        {"P.SMS", R"({"fault": "bad_slot_directory", "table": "P.SMS", "page": 9, "mode": "offset"})",
         VRKDAT_RC_PAGE_REJECTED, ": its record lies beyond the page)"},
        {"P.SMS", R"({"fault": "bad_slot_directory", "table": "P.SMS", "page": 2, "mode": "count"})",
         VRKDAT_RC_PAGE_REJECTED,
         "(damaged: page 2 of object 2 in tablespace 2: its slot directory lies beyond the page)"},
        {"P.STRIPED", R"({"fault": "bad_check_bits", "table": "P.STRIPED", "page": 30, "sector": 15})",
         VRKDAT_RC_PAGE_REJECTED, "(damaged: page 30 of object 4 in tablespace 3: bad check bits)"},
        {"P.SMS", R"({"fault": "truncate_container", "tablespace": "SMS3", "container": 1, "table": "P.SMS"})",
         VRKDAT_RC_SHORT_READ, "s3.1/SQL00002.DAT (damaged: a page count of ", true},
        // A file cut short that does not hold the last page, met before any row.
        {"P.SMS", R"({"fault": "truncate_container", "tablespace": "SMS3", "container": 2, "table": "P.SMS"})",
         VRKDAT_RC_SHORT_READ, "s3.2/SQL00002.DAT (damaged: a page count of ", true},
        {"P.SMS", R"({"fault": "missing_container", "tablespace": "SMS3", "container": 0, "table": "P.SMS"})",
         TOOLS_RC_ERRNO + ENOENT, "VRKU347E open FAILURE ON FILE"},
        {"P.STRIPED", R"({"fault": "truncate_container", "tablespace": "STRIPED", "container": 1})",
         VRKDAT_RC_SHORT_READ, "end of file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFault);
        std::string description = layouts();
        description.insert(description.rfind('}'), std::string(", \"faults\": [") + c.pzcFault + "]");
        TestDatabase db(description);
        ASSERT_TRUE(db.ok()) << db.error();
        Placed where = placed(db, c.pzcTable);
        std::vector<std::string> manifest = where.manifest();
        for (int iConsumers : {1, 3}) {
            MsgsCapture capture;
            PagescanResult r =
                pagescanTable(where.dbdir, where.tablespace, where.longTablespace, where.iId, iConsumers, 0);
            if (c.boAtOpen) {
                EXPECT_EQ(r.ulOpenRc, c.ulRc);
                EXPECT_NE(capture.text().find(c.pzcMessage), std::string::npos) << capture.text();
                EXPECT_TRUE(r.lines.empty());
                continue;
            }
            ASSERT_EQ(r.ulOpenRc, 0u);
            ASSERT_EQ(r.ulLaunchRc, 0u);
            // The consumer that met the fault, or that ended after it, says so.
            EXPECT_NE(std::find(r.consumerRc.begin(), r.consumerRc.end(), c.ulRc), r.consumerRc.end());
            for (uint32_t ulRc : r.consumerRc)
                EXPECT_TRUE(ulRc == c.ulRc || ulRc == VRKTS_RC_EOF) << std::hex << ulRc;
            EXPECT_EQ(r.ulDestroyRc, c.ulRc);
            std::string text = capture.text();
            EXPECT_NE(text.find(c.pzcMessage), std::string::npos) << text;
            EXPECT_EQ(text.find("VRKU347E"), 0u) << text;
            // One fault, one message: a file cut short is named once, however
            // many of the extents beyond its end the readers had asked for.
            EXPECT_EQ(text.find("VRKU347E", 1), std::string::npos) << text;
            // What was delivered is what the builder wrote, every page once.
            EXPECT_LT(r.lines.size(), manifest.size());
            EXPECT_TRUE(std::includes(manifest.begin(), manifest.end(), r.lines.begin(), r.lines.end()));
            for (const auto& [ulPage, iTimes] : r.deliveries)
                EXPECT_EQ(iTimes, 1) << "page " << ulPage;
        }
    }
}

// The damaged pages of P.REMOTE that the reader-judging tests plant, past
// its first extent, with the reason each is rejected for.
struct JudgedFault
{
    const char* pzcFault;
    uint32_t ulPage; // with pzcWhy
    const char* pzcWhy;
};
const JudgedFault kJudgedFaults[] = {
    {"", 0, nullptr},
    {R"({"fault": "bad_check_bits", "table": "P.REMOTE", "page": 5, "sector": 3})", 5, "bad check bits"},
    {R"({"fault": "bad_slot_directory", "table": "P.REMOTE", "page": 6, "mode": "offset"})", 6,
     "its record lies beyond the page"},
    {R"({"fault": "unformatted_page", "table": "P.REMOTE", "page": 7})", 7, "unformatted"},
};

std::string withFault(const char* pzcFault)
{
    std::string description = layouts();
    if (*pzcFault != '\0')
        description.insert(description.rfind('}'), std::string(", \"faults\": [") + pzcFault + "]");
    return description;
}

using ExtentBuffer = std::unique_ptr<vrkdatExtBuf, void (*)(void*)>;

// An extent of the object as its reader leaves it in a buffer: the whole
// pages its container holds, with room for their verdicts.
ExtentBuffer readExtent(const vrkts* pts, const vrkdat* pdat, uint32_t ulExtent)
{
    size_t ulBytes = size_t(pts->ulExtentSize) * pts->ulPageSize;
    size_t ulRows = size_t(pts->ulExtentSize) * vrktsRowsMax(pts->ulPageSize);
    ExtentBuffer buf(static_cast<vrkdatExtBuf*>(std::calloc(1, sizeof(vrkdatExtBuf) + ulBytes +
                                                                   pts->ulExtentSize * sizeof(vrkdatPageVerdict) +
                                                                   ulRows * sizeof(vrktsPageRow))),
                     std::free);
    int32_t iContainer = -1;
    uint32_t ulInCont = 0;
    pdat->procLogical2Physical(pdat, ulExtent, &iContainer, &ulInCont);
    int iFd = open(pdat->aCont[iContainer].pcharFile->data.pcBuffer, O_RDONLY);
    ssize_t lRead = iFd < 0 ? -1 : pread(iFd, buf->data(), ulBytes, off_t(ulInCont) * off_t(ulBytes));
    if (iFd >= 0)
        close(iFd);
    buf->iContainer = iContainer;
    buf->ulPageSize = pts->ulPageSize;
    buf->ulExtentSize = lRead < 0 ? 0 : uint32_t(size_t(lRead) / pts->ulPageSize);
    buf->ulFirstPage = ulExtent * pts->ulExtentSize;
    buf->pVerdict = reinterpret_cast<vrkdatPageVerdict*>(buf->data() + ulBytes);
    buf->pRows = reinterpret_cast<vrktsPageRow*>(buf->pVerdict + pts->ulExtentSize);
    return buf;
}

// Both sides of the page checks on copies of the same extents: a reader that
// finds filled buffers waiting judges each page as the consumer would, and
// leaves the same bytes; with none waiting it leaves the judging to the
// consumer. A reader that passed a damaged page would hand out its rows.
TEST_F(Pipeline, AReaderJudgesEachPageAsTheConsumerDoes)
{
    for (const JudgedFault& c : kJudgedFaults) {
        SCOPED_TRACE(c.pzcFault);
        TestDatabase db(withFault(c.pzcFault));
        ASSERT_TRUE(db.ok()) << db.error();
        Placed where = placed(db, "P.REMOTE");
        PageScan scan;
        ASSERT_EQ(scan.open(where.dbdir, where.tablespace, where.longTablespace, where.iId, 1, 0), 0u);
        // Not launched: no reader runs, the waiting count is the test's.
        auto* pPS = static_cast<vrkdatPS*>(scan.pts->pPageSource);
        const vrkts* pts = scan.pts;
        ASSERT_EQ(pts->ulExtentSize, 4u);
        ASSERT_GT(pts->ulNbPages, 8u);
        int iRejected = 0;
        for (uint32_t ulExtent = 0; ulExtent * pts->ulExtentSize < pts->ulNbPages; ulExtent++) {
            SCOPED_TRACE("extent " + std::to_string(ulExtent));
            ExtentBuffer reader = readExtent(pts, scan.pdat, ulExtent);
            ExtentBuffer consumer = readExtent(pts, scan.pdat, ulExtent);
            ASSERT_GT(reader->ulExtentSize, 0u);
            pPS->iFullWaiting = 0;
            _vrkdatJudgeBuffer(pPS, reader.get());
            EXPECT_EQ(reader->boJudged, 0);
            pPS->iFullWaiting = 1;
            _vrkdatJudgeBuffer(pPS, reader.get());
            pPS->iFullWaiting = 0;
            ASSERT_EQ(reader->boJudged, 1);
            for (uint32_t ul = 0; ul < consumer->ulExtentSize; ul++) {
                uint32_t ulPage = consumer->ulFirstPage + ul;
                SCOPED_TRACE("page " + std::to_string(ulPage));
                vrkdatPageVerdict judged = _vrkdatJudgePage(pPS, consumer.get(), ul);
                const vrkdatPageVerdict& byReader = reader->pVerdict[ul];
                uint8_t ucExpected = ulPage >= pts->ulNbPages                    ? VRKDAT_V_PAST
                                     : c.pzcWhy != nullptr && ulPage == c.ulPage ? VRKDAT_V_REJECTED
                                                                                 : VRKDAT_V_PAGE;
                EXPECT_EQ(judged.ucKind, ucExpected);
                EXPECT_EQ(byReader.ucKind, judged.ucKind);
                EXPECT_EQ(byReader.sSlot, judged.sSlot);
                EXPECT_STREQ(byReader.pzcWhy, judged.pzcWhy);
                // The same rows listed, and only for a page handed out.
                EXPECT_EQ(byReader.usRows, judged.usRows);
                EXPECT_EQ(judged.usRows != VRKTS_ROWS_UNLISTED, judged.ucKind == VRKDAT_V_PAGE);
                if (judged.ucKind == VRKDAT_V_PAGE) {
                    size_t ulAt = ul * vrktsRowsMax(pts->ulPageSize);
                    EXPECT_EQ(
                        std::memcmp(reader->pRows + ulAt, consumer->pRows + ulAt, judged.usRows * sizeof(vrktsPageRow)),
                        0);
                }
                if (judged.ucKind == VRKDAT_V_REJECTED) {
                    iRejected++;
                    EXPECT_STREQ(judged.pzcWhy, c.pzcWhy);
                }
            }
            // A page handed out has its sector bits restored on either side.
            EXPECT_EQ(std::memcmp(reader->data(), consumer->data(), size_t(consumer->ulExtentSize) * pts->ulPageSize),
                      0);
        }
        EXPECT_EQ(iRejected, c.pzcWhy != nullptr ? 1 : 0);
    }
}

// One reader and a consumer that starts once the reader has filled every
// buffer: every buffer but the first comes judged by the reader. The consumer
// takes from them what the builder wrote less the rows of a damaged page, and
// that page ends the scan with its damage.
TEST_F(Pipeline, PagesJudgedByTheirReaderAreTakenAsTheConsumerJudgesThem)
{
    for (const JudgedFault& c : kJudgedFaults) {
        SCOPED_TRACE(c.pzcFault);
        TestDatabase db(withFault(c.pzcFault));
        ASSERT_TRUE(db.ok()) << db.error();
        Placed where = placed(db, "P.REMOTE");
        MsgsCapture capture;
        PagescanResult r = pagescanTable(where.dbdir, where.tablespace, where.longTablespace, where.iId, 1, 0, true);
        std::string text = capture.text();
        ASSERT_EQ(r.ulLaunchRc, 0u);
        ASSERT_EQ(r.strLate, "");
        // Four buffers (two for the container, two for the consumer) of four
        // pages; the fault lies past the first.
        ASSERT_GT(r.ulPageCount, 8u);
        uint32_t ulExtents = (r.ulPageCount + 3) / 4;
        EXPECT_EQ(r.iJudgedByReader, int(std::min(4u, ulExtents)) - 1);
        uint32_t ulFilled = std::min(16u, r.ulPageCount);
        std::vector<std::string> manifest = where.manifest();
        if (c.pzcWhy == nullptr) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(r.consumerRc, std::vector<uint32_t>{VRKTS_RC_EOF});
            EXPECT_EQ(r.ulDestroyRc, 0u);
            EXPECT_EQ(r.lines, manifest);
            EXPECT_EQ(r.deliveries.size(), r.ulPageCount);
            continue;
        }
        EXPECT_EQ(text.find("VRKU347E"), 0u) << text;
        std::string damage = "(damaged: page " + std::to_string(c.ulPage) + " of object " + std::to_string(where.iId) +
                             " in tablespace ";
        EXPECT_NE(text.find(damage), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(c.pzcWhy) + ")\n"), std::string::npos) << text;
        EXPECT_EQ(r.consumerRc, std::vector<uint32_t>{VRKDAT_RC_PAGE_REJECTED});
        EXPECT_EQ(r.ulDestroyRc, VRKDAT_RC_PAGE_REJECTED);
        // The filled buffers come whole but for the damaged page; the scan may
        // read on before it sees the damage.
        auto pageOf = [](const std::string& line) { return uint32_t(std::stoul(line)); };
        std::vector<std::string> filled, more, expected, later;
        for (const std::string& line : r.lines)
            (pageOf(line) < ulFilled ? filled : more).push_back(line);
        for (const std::string& line : manifest) {
            if (pageOf(line) < ulFilled && pageOf(line) != c.ulPage)
                expected.push_back(line);
            else if (pageOf(line) >= ulFilled)
                later.push_back(line);
        }
        EXPECT_EQ(filled, expected);
        EXPECT_TRUE(std::includes(later.begin(), later.end(), more.begin(), more.end()));
        EXPECT_EQ(r.deliveries.count(c.ulPage), 0u);
        for (const auto& [ulPage, iTimes] : r.deliveries)
            EXPECT_EQ(iTimes, 1) << "page " << ulPage;
    }
}

} // namespace
