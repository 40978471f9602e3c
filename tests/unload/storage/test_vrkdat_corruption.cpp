// Damaged input for the whole container path: a few thousand seeded mutations
// of a database of the builder, each in one place the readers trust (its
// tablespace control records, data pages, extent-map and object-table pages),
// each followed by a full scan with two consumers that also load the rows'
// long-field and LOB values. Whatever the damage, the scan ends, every
// consumer gets an end code, nothing crashes or asserts, and no allocation is
// larger than the largest file of the database (sanitizer builds measure it).
// ZAL_SEED gives other mutations, for runs past CI's.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "pagefile.h"
#include "pagescan.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

// The allocator hooks of the sanitizers, absent from other builds.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

std::atomic<bool> gboMeasure{false};
std::atomic<size_t> gulLargest{0};

void mallocHook(const volatile void*, size_t ulSize)
{
    if (!gboMeasure.load(std::memory_order_relaxed))
        return;
    size_t ulSeen = gulLargest.load(std::memory_order_relaxed);
    while (ulSize > ulSeen && !gulLargest.compare_exchange_weak(ulSeen, ulSize))
        ;
}

void freeHook(const volatile void*) {}

bool measureAllocations()
{
    static const bool boInstalled = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
    return boInstalled;
}

const char* kDatabase = R"json({
 "database": "DAMAGE",
 "tablespaces": [
  {"name": "SMS3", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s.0", "s.1", "s.2"]},
  {"name": "DATA", "type": "DMS", "pagesize": 8192, "extentsize": 2, "containers": ["d.c0", "d.c1"],
   "stripes": [{"containers": [0, 1], "extents": 6}, {"containers": [0, 1]}]},
  {"name": "LONG32", "type": "DMS", "pagesize": 32768, "extentsize": 2, "datatype": "L",
   "containers": ["l.c0", "l.c1"]}],
 "tables": [
  {"schema": "D", "name": "SMS", "tablespace": "SMS3",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(40)"},
               {"name": "L", "type": "LONG VARCHAR"}, {"name": "C", "type": "CLOB(5K)"}],
   "records": {"overflow_every": 9, "delete_every": 13, "compress_every": 5, "partial_last_extent": true},
   "generate": {"count": 400, "seed": 21}},
  {"schema": "D", "name": "DMS", "tablespace": "DATA", "long_tablespace": "LONG32",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(100)"},
               {"name": "B", "type": "BLOB(2K)"}],
   "records": {"partial_last_extent": true}, "generate": {"count": 500, "seed": 22}}]
})json";

// Where the readers' input lies: one line per place, "kind file offset size
// table", the table (0 or 1) whose scan reads it.
const char* kPlaces = R"(
src = sys.argv[3]
sys.path.insert(0, src + '/tools/db2build')
from tests import dbreader
p = b['partitions'][0]
dbdir = p['dbdir']
spaces = dbreader.read_spcs(dbdir + 'SQLSPCS.1')
byname = {t['name']: t for t in spaces}
def dms(ts, pp):
    E, P = ts['extent'], ts['pagesize']
    x, s = pp // E, 0
    for i, st in enumerate(ts['stripes']):
        if x <= st['last_extent']:
            r = x - s
            c = st['ids'][r % len(st['ids'])]
            k = r // len(st['ids'])
            for prev in ts['stripes'][:i]:
                if c in prev['ids']:
                    k += prev['last_ref'] - prev['first_ref'] + 1
            return dbdir + ts['containers'][c]['path'], (ts['containers'][c]['header'] + k * E + pp % E) * P
        s = st['last_extent'] + 1
for owner, name in ((0, 'SMS3'), (1, 'DATA'), (1, 'LONG32')):
    print('spcs', dbdir + 'SQLSPCS.1', [t['name'] for t in spaces].index(name) * 65536, 65536, owner)
for owner, t in enumerate(('D.SMS', 'D.DMS')):
    pt = p['tables'][t]
    ts = byname[b['tables'][t]['tablespace']]
    E, P = ts['extent'], ts['pagesize']
    if 'pool_pages' not in pt:
        n = len(ts['containers'])
        for page in range(pt['pages']):
            x = page // E
            f = dbdir + ts['containers'][(x + pt['id']) % n]['path'] + '/SQL%05d.DAT' % pt['id']
            print('data', f, ((x // n) * E + page % E) * P, P, owner)
        continue
    for pp in pt['pool_pages']:
        print('data', *dms(ts, pp), P, owner)
    for i in range(E):
        print('map', *dms(ts, pt['anchor'] + i), P, owner)
    print('map', *dms(ts, 1), P, owner)
    lts = byname[b['tables'][t]['long_tablespace'] or b['tables'][t]['tablespace']]
    for a in ('lf_anchor', 'lob_anchor'):
        for i in range(lts['extent']):
            print('map', *dms(lts, pt[a] + i), lts['pagesize'], owner)
    print('map', *dms(lts, 1), lts['pagesize'], owner)
)";

struct Place
{
    std::string kind, file;
    long long llOffset = 0;
    size_t ulSize = 0;
    int iTable = 0;
};

// Bytes read and written in place, so that every mutation is undone.
std::string readAt(const std::string& file, long long llOffset, size_t ulSize)
{
    std::string s(ulSize, '\0');
    int fd = open(file.c_str(), O_RDONLY);
    ssize_t n = fd >= 0 ? pread(fd, s.data(), ulSize, llOffset) : -1;
    if (fd >= 0)
        close(fd);
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

void writeAt(const std::string& file, long long llOffset, const std::string& bytes)
{
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << file;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), llOffset), ssize_t(bytes.size()));
    close(fd);
}

// A mutation of the bytes of one place: mostly where the readers look first
// (record counts and sizes, page headers, slot directories, map entries).
void mutate(const Place& place, std::string* pbytes, std::mt19937* prng)
{
    std::string& b = *pbytes;
    std::uniform_int_distribution<int> byte(0, 255);
    auto pick = [&](size_t ulFrom, size_t ulTo) {
        ulTo = std::min(ulTo, b.size());
        return std::uniform_int_distribution<size_t>(ulFrom, ulTo - 1)(*prng);
    };
    size_t ulAt;
    int iHow = std::uniform_int_distribution<int>(0, 9)(*prng);
    if (place.kind == "spcs") {
        static const size_t fields[] = {8,    9,    144,  147,  160,   163,   1036,  1060, 1063,
                                        1076, 1079, 1080, 1081, 1082,  1156,  1159,  1288, 1292,
                                        1296, 1300, 1331, 1335, 24576, 24579, 24580, 24596};
        ulAt = iHow < 5 ? fields[pick(0, std::size(fields))] : iHow < 8 ? pick(1288, 1600) : pick(24576, 24800);
    } else if (place.kind == "map") {
        uint16_t usH = uint16_t(uint8_t(b[0]) << 8 | uint8_t(b[1]));
        size_t ulH = usH < 256 ? usH : 48;
        ulAt = iHow < 3   ? ulH + 12 + pick(0, 4)
               : iHow < 5 ? ulH + 4 + pick(0, 4)
               : iHow < 8 ? pick(ulH + 40, ulH + 100)
                          : pick(0, 48);
    } else {
        ulAt = iHow < 4 ? pick(0, 48) : iHow < 7 ? pick(48, 120) : pick(0, b.size());
    }
    int iValue = std::uniform_int_distribution<int>(0, 3)(*prng);
    b[ulAt] = char(iValue == 0   ? 0
                   : iValue == 1 ? 0xFF
                   : iValue == 2 ? (b[ulAt] ^ (1 << byte(*prng) % 8))
                                 : byte(*prng));
}

// Loads the long-field and LOB values of a page's standard records, as far
// as the record's own bytes say where their descriptors are.
void loadValues(vrkts* pts, int iSlot, const uint8_t* pPage)
{
    const TBDESC* pDesc = pts->pTbDesc;
    std::vector<uint8_t> value(VRKTS_MAX_LONG_VALUE);
    int16_t sCount = vrktsGetSlotNumber(pPage, pts->ulPageSize);
    for (int16_t s = 0; s < sCount; s++) {
        uint16_t usType = 0;
        const uint8_t* pRecord = vrktsReadSlot(pPage, pts->ulPageSize, s, &usType);
        if (pRecord == nullptr || pRecord[4] != 1)
            continue;
        size_t ulLen = vrktsGetRecordLength(pRecord);
        const uint8_t* pData = pRecord + VRKTS_REC_HEADER;
        for (int16_t c = 0; c < pDesc->sNbCol; c++) {
            const TBDESCCOL& col = pDesc->pCol[c];
            bool boLf = col.usType == VRKTS_COL_LONGVAR || col.usType == VRKTS_COL_LONGVARG;
            bool boLob = col.usType == VRKTS_COL_BLOB || col.usType == VRKTS_COL_CLOB || col.usType == VRKTS_COL_DBCLOB;
            size_t ulAt = size_t(uint16_t(col.sOffset));
            if ((!boLf && !boLob) || VRKTS_REC_HEADER + ulAt + 4 > ulLen)
                continue;
            size_t ulValueAt = size_t(pData[ulAt]) << 8 | pData[ulAt + 1];
            size_t ulValueLen = size_t(pData[ulAt + 2]) << 8 | pData[ulAt + 3];
            if (VRKTS_REC_HEADER + ulValueAt + ulValueLen > ulLen)
                continue;
            uint32_t ulGot = 0;
            vrkts* ptsLong = boLf ? pts->ptsLF : pts->ptsLOB;
            if (ptsLong == nullptr)
                continue;
            // Damaged values may be refused: the sweep only asks that none crashes.
            if (boLf)
                (void)vrktsLoadLF(ptsLong, iSlot, pData + ulValueAt, uint32_t(ulValueLen), value.data(), &ulGot);
            else
                (void)vrktsLoadInlineLob(ptsLong, iSlot, pData + ulValueAt, uint32_t(ulValueLen), value.data(), &ulGot);
        }
    }
}

using Corruption = Utf8DatabaseTest;

TEST_F(Corruption, DamagedInputEndsTheScanWithinTheFilesSizes)
{
    // Its files are changed in place: a database of its own.
    TestDatabase db(kDatabase, "", TestDatabase::Sharing::Private);
    ASSERT_TRUE(db.ok()) << db.error();
    std::istringstream in(db.python(kPlaces, zalSourceDir()));
    std::vector<Place> places;
    for (Place p; in >> p.kind >> p.file >> p.llOffset >> p.ulSize >> p.iTable;)
        places.push_back(p);
    std::map<std::string, std::vector<Place>> byKind;
    size_t ulLargestFile = 0;
    for (const Place& p : places) {
        byKind[p.kind].push_back(p);
        std::error_code ec;
        ulLargestFile = std::max<size_t>(ulLargestFile, std::filesystem::file_size(p.file, ec));
    }
    ASSERT_EQ(byKind["spcs"].size(), 3u);
    ASSERT_GT(byKind["data"].size(), 15u);
    ASSERT_EQ(byKind["map"].size(), 8u);
    std::istringstream ids(db.python(R"(
p = b['partitions'][0]
print(p['dbdir'])
for t in ('D.SMS', 'D.DMS'):
    print(b['tables'][t]['tablespace'], b['tables'][t]['long_tablespace'] or '-', p['tables'][t]['id'])
)"));
    std::string dbdir;
    std::getline(ids, dbdir);
    struct Table
    {
        std::string tablespace, longTablespace;
        int32_t iId = 0;
    } tables[2];
    for (Table& t : tables) {
        ids >> t.tablespace >> t.longTablespace >> t.iId;
        if (t.longTablespace == "-")
            t.longTablespace.clear();
    }

    bool boMeasured = measureAllocations();
    // Under the mutex: the scans done, the end of the test, the mutation.
    int iDone = 0;
    bool boOver = false;
    std::string current;
    std::mutex mutexCurrent;
    std::condition_variable condDone;
    // A scan that does not end is a failure too: the watchdog names it when
    // no scan has ended for two minutes.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutexCurrent);
        while (!boOver) {
            int iSeen = iDone;
            if (!condDone.wait_for(lock, std::chrono::minutes(2), [&] { return boOver || iDone != iSeen; })) {
                fprintf(stderr, "scan did not end after %s\n", current.c_str());
                _exit(3);
            }
        }
    });
    // However the test leaves, the watchdog ends with it.
    struct WatchdogEnd
    {
        std::function<void()> fn;
        ~WatchdogEnd() { fn(); }
    } watchdogEnd{[&] {
        {
            std::lock_guard<std::mutex> lock(mutexCurrent);
            boOver = true;
        }
        condDone.notify_all();
        watchdog.join();
    }};

    const char* pzcSeed = std::getenv("ZAL_SEED");
    std::mt19937 rng(pzcSeed != nullptr ? static_cast<uint32_t>(std::strtoul(pzcSeed, nullptr, 10)) : 20240611);
    const std::pair<const char*, int> plan[] = {{"spcs", 600}, {"data", 900}, {"map", 500}};
    int iFailedScans = 0;
    for (const auto& [pzcKind, iCount] : plan) {
        const std::vector<Place>& choices = byKind[pzcKind];
        for (int i = 0; i < iCount; i++) {
            const Place& place = choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)];
            std::string original = readAt(place.file, place.llOffset, place.ulSize);
            ASSERT_EQ(original.size(), place.ulSize) << place.file;
            std::string damaged = original;
            int iTimes = std::uniform_int_distribution<int>(1, 3)(rng);
            for (int k = 0; k < iTimes; k++)
                mutate(place, &damaged, &rng);
            {
                std::lock_guard<std::mutex> lock(mutexCurrent);
                current = std::string(pzcKind) + " mutation " + std::to_string(i) + " of " + place.file + " at " +
                          std::to_string(place.llOffset);
            }
            writeAt(place.file, place.llOffset, damaged);
            const Table& t = tables[place.iTable];
            MsgsCapture capture;
            gulLargest = 0;
            gboMeasure = true;
            std::vector<uint32_t> rc;
            {
                PageScan scan;
                if (scan.open(dbdir, t.tablespace, t.longTablespace, t.iId, 2, 0) == 0 && scan.launch() == 0) {
                    rc = scan.consume(2, [&](int iSlot, const uint8_t* pPage) { loadValues(scan.pts, iSlot, pPage); });
                    iFailedScans +=
                        std::any_of(rc.begin(), rc.end(), [](uint32_t ulRc) { return ulRc != VRKTS_RC_EOF; });
                }
                scan.close();
            }
            gboMeasure = false;
            writeAt(place.file, place.llOffset, original);
            for (uint32_t ulRc : rc)
                EXPECT_NE(ulRc, 0u) << current;
            if (boMeasured) {
                EXPECT_LE(gulLargest.load(), ulLargestFile) << current;
            }
            {
                std::lock_guard<std::mutex> lock(mutexCurrent);
                iDone++;
            }
            condDone.notify_all();
        }
    }
    // The mutations did reach the pipeline's own checks.
    EXPECT_GT(iFailedScans, 100);
}

} // namespace
