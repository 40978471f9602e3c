// Long-field and LOB values read by the consumers of a scan, as the run step
// will read them: the builder's values back whole, across pages, extents and
// containers, in the SMS files, in DMS extents scattered by the extent map
// and in a long tablespace of another page size; in memory cut at 32,700
// bytes and into LOB files whole. Descriptors made here cover the trailing
// segments the builder never writes and the damage a row can carry.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ochar.h"
#include "olist.h"
#include "othread.h"
#include "pagefile.h"
#include "pagescan.h"
#include "vrk3unload.h"
#include "vrkasw.h"
#include "vrkdat.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// The values of row i: a long field, a CLOB and a BLOB of chosen lengths.
// Row 0 holds the largest: a long field of 32,700 bytes and LOBs of five and
// four segments (1, 2, 8, 64, 1,024 KiB).
struct LongRow
{
    // Raw bytes of the three columns. A std::string carries its own length, so the BLOB may hold
    // zero bytes.
    std::string lf, clob, blob;
};

// Rows 0 to 5 sit on the edges: the 32,700-byte maximum, one byte, nothing, one 512-byte sector,
// one 4 KiB page, and one byte more than two such pages. Later rows spread over 0 to 8,999 by the
// formula: row 6 gives 12,683 % 9000 = 3,683.
size_t lfLength(int i)
{
    const size_t fixed[] = {32700, 1, 0, 512, 4096, 8193};
    return i < 6 ? fixed[i] : (size_t(i) * 2111 + 17) % 9000;
}
// 150,000 and 32,701 both exceed the 32,700 bytes kept in memory, the second by a single byte.
// 1,024 fills the first segment, 1,025 needs one byte of the second, and 3,072 fills the 1 KiB and
// 2 KiB segments exactly.
size_t clobLength(int i)
{
    const size_t fixed[] = {150000, 32701, 0, 1024, 1025, 3072};
    return i < 6 ? fixed[i] : (size_t(i) * 4099) % 20000;
}
// 70,000 fits in the first four segments, which hold 75 KiB together. 11,264 is 1 + 2 + 8 KiB, so
// three segments end exactly there, and 11,265 puts one byte into a fourth.
size_t blobLength(int i)
{
    const size_t fixed[] = {70000, 1024, 1025, 0, 11264, 11265};
    return i < 6 ? fixed[i] : (size_t(i) * 331) % 3000;
}

// Depends on the row index alone, so the consumers can rebuild the expected values from the key
// they find in a record instead of keeping a copy of the input.
LongRow longRow(int i)
{
    LongRow r;
    // Text columns use letters only, so the values can stand in the JSON description without
    // escapes.
    for (size_t j = 0; j < lfLength(i); j++)
        r.lf += char('a' + (i * 7 + j * 13) % 26);
    // j / 1024 moves the pattern on by one more letter at each KiB, which helps to show up a
    // segment or page read from the wrong place.
    for (size_t j = 0; j < clobLength(i); j++)
        r.clob += char('A' + (i * 3 + j * 11 + j / 1024) % 26);
    // j * 17 alone repeats every 256 bytes, which would make all pages of a value look alike.
    // Adding j >> 8 shifts each 256-byte block by one, so exchanged pages within 64 KiB give
    // different bytes. The result takes on values that are no valid text, hence the hex form in
    // the description.
    for (size_t j = 0; j < blobLength(i); j++)
        r.blob += char((i * 31 + j * 17 + (j >> 8)) & 0xFF);
    return r;
}

constexpr int kRows = 30;

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 after the
    // shift; as a signed char they could index before the table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The same rows in three layouts: SMS files over three containers, DMS
// extents shared with the data and the maps, and a long tablespace of 32 KiB
// pages over two containers.
std::string description()
{
    // The row list is built once and pasted into all three tables, so a difference between their
    // results comes from the storage layout and not from the data.
    std::string rows;
    for (int i = 0; i < kRows; i++) {
        LongRow r = longRow(i);
        // The key is i + 1, so keys run from 1 to kRows; a consumer goes back to the generator's
        // index with iKey - 1.
        rows += (i ? ", [" : "[") + std::to_string(i + 1) + ", \"" + r.lf + "\", \"" + r.clob + "\", {\"hex\": \"" +
                hex(r.blob) + "\"}]";
    }
    // All columns are NOT NULL, and rowsOf relies on it: it reads the fixed part of each column
    // without looking at a null indicator.
    std::string columns = R"json([{"name": "K", "type": "INTEGER", "not_null": true},
        {"name": "LF", "type": "LONG VARCHAR", "not_null": true},
        {"name": "C", "type": "CLOB(200K)", "not_null": true},
        {"name": "B", "type": "BLOB(1M)", "not_null": true}])json";
    std::string tables;
    for (const char* pzcTable :
         {R"json("name": "SMS", "tablespace": "SMS3")json", R"json("name": "DMS", "tablespace": "DMS4")json",
          R"json("name": "LONGTS", "tablespace": "DATA", "long_tablespace": "LONG32")json"})
        tables += std::string(tables.empty() ? "" : ", ") + R"json({"schema": "L", )json" + pzcTable +
                  R"json(, "columns": )json" + columns + R"json(, "rows": [)json" + rows + "]}";
    // With two pages to an extent, a 4 KiB tablespace has extents of 8 KiB and LONG32 has extents
    // of 64 KiB. The 32,700-byte long field therefore needs at least four extents in the former,
    // and the 150,000-byte CLOB at least three in the latter.
    return R"json({"database": "LONGS",
 "tablespaces": [
  {"name": "SMS3", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s.0", "s.1", "s.2"]},
  {"name": "DMS4", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["d.c0", "d.c1"]},
  {"name": "DATA", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["data.c0"]},
  {"name": "LONG32", "type": "DMS", "pagesize": 32768, "extentsize": 2, "datatype": "L",
   "containers": ["l.c0", "l.c1"]}],
 "tables": [)json" +
           tables + "]}";
}

// A row's long columns as the consumer finds them: the key and the descriptor
// bytes of columns 1 to 3.
struct RowDescs
{
    // Key as stored in the record, counted from 1.
    int iKey = 0;
    // Copies of the descriptor bytes, not pointers into the page: index 0 is the long field, 1 the
    // CLOB, 2 the BLOB.
    std::string desc[3];
};

// The rows of a delivered page (standard records; page 0 begins with the
// table's control records).
std::vector<RowDescs> rowsOf(const vrkts* pts, const uint8_t* pPage)
{
    std::vector<RowDescs> rows;
    uint32_t ulRc = 0;
    bool boPage0 = vrktsGetLocalPageId(pPage, &ulRc) == 0;
    int16_t sCount = vrktsGetSlotNumber(pPage, pts->ulPageSize);
    // On page 0 the first four slots are passed over as control records; other pages start with
    // slot 0.
    for (int16_t s = boPage0 ? 4 : 0; s < sCount; s++) {
        uint16_t usType = 0;
        const uint8_t* pRecord = vrktsReadSlot(pPage, pts->ulPageSize, s, &usType);
        // Slots without a record, record types other than normal and overflow, and records whose
        // byte 4 is not 1 are skipped, since the column offsets used below would not fit them.
        if (pRecord == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW) || pRecord[4] != 1)
            continue;
        // The view starts behind the record header, and all offsets below count from there.
        obytes data(pRecord + VRKTS_REC_HEADER, vrktsGetRecordLength(pRecord) - VRKTS_REC_HEADER);
        RowDescs row;
        row.iKey = static_cast<int>(get_be32(data, static_cast<size_t>(pts->pTbDesc->pCol[0].sOffset)));
        for (int c = 0; c < 3; c++) {
            size_t ulAt = static_cast<size_t>(pts->pTbDesc->pCol[c + 1].sOffset);
            // The fixed part of a long column holds two big-endian 16-bit numbers: where its
            // descriptor starts in the record data, and how long it is. With offset 40 and length
            // 20, bytes 40 to 59 are the descriptor.
            uint16_t usOffset = get_be16(data, ulAt), usLen = get_be16(data, ulAt + 2);
            row.desc[c].assign(reinterpret_cast<const char*>(data.data()) + usOffset, usLen);
        }
        rows.push_back(row);
    }
    return rows;
}

const uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// The database is built once for the suite and shared by its tests, which only read it. Setup does
// not check the outcome, so each test asserts gpdb->ok() before calling where().
class LongValues : public Utf8DatabaseTest
{
protected:
    static void SetUpTestSuite() { gpdb = new TestDatabase(description()); }
    static void TearDownTestSuite()
    {
        delete gpdb;
        gpdb = nullptr;
    }
    static TestDatabase* gpdb;

    TestDatabase::TableWhere where(const std::string& table) { return gpdb->where(table); }
};
TestDatabase* LongValues::gpdb = nullptr;

// Scans each layout with two consumers that decode the rows of the pages they get, load the three
// long values and compare them with the generator's. Results are gathered in shared vectors and
// checked once consume() has returned.
TEST_F(LongValues, ConsumersReadTheBuildersValuesWhole)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    for (const char* pzcTable : {"L.SMS", "L.DMS", "L.LONGTS"}) {
        SCOPED_TRACE(pzcTable);
        TestDatabase::TableWhere w = where(pzcTable);
        constexpr int kConsumers = 2;
        PageScan scan;
        ASSERT_EQ(scan.open(w.dbdir, w.tablespace, w.longTablespace, w.iId, kConsumers, 0), 0u);
        // Both access objects are used without a further check inside the consumers, so a missing
        // one has to stop the test here.
        ASSERT_NE(scan.pts->ptsLF, nullptr);
        ASSERT_NE(scan.pts->ptsLOB, nullptr);
        ASSERT_EQ(scan.launch(), 0u);
        std::mutex mutex;
        std::vector<int> seen;
        std::vector<std::string> failures;
        MsgsCapture capture;
        std::vector<uint32_t> rc = scan.consume(kConsumers, [&](int iSlot, const uint8_t* pPage) {
            // The loaders read with the consumer's own slot, while the readers run.
            std::vector<uint8_t> buffer(VRKTS_MAX_LONG_VALUE);
            for (const RowDescs& row : rowsOf(scan.pts, pPage)) {
                LongRow want = longRow(row.iKey - 1);
                std::string got[3];
                uint32_t ulLength = 0;
                uint32_t aulRc[3];
                aulRc[0] = vrktsLoadLF(scan.pts->ptsLF, iSlot, bytes(row.desc[0]), uint32_t(row.desc[0].size()),
                                       buffer.data(), &ulLength);
                // The value is copied out at once, because the same buffer takes the next column.
                got[0].assign(reinterpret_cast<char*>(buffer.data()), ulLength);
                for (int c = 1; c < 3; c++) {
                    aulRc[c] = vrktsLoadInlineLob(scan.pts->ptsLOB, iSlot, bytes(row.desc[c]),
                                                  uint32_t(row.desc[c].size()), buffer.data(), &ulLength);
                    got[c].assign(reinterpret_cast<char*>(buffer.data()), ulLength);
                }
                // Taken after the loads, so the two consumers can read long data at the same time;
                // the lock guards just the two vectors they share.
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(row.iKey);
                const std::string* wanted[3] = {&want.lf, &want.clob, &want.blob};
                for (int c = 0; c < 3; c++) {
                    // In memory a LOB keeps its first 32,700 bytes.
                    std::string expected = wanted[c]->substr(0, VRKTS_MAX_LONG_VALUE);
                    // Row 1's CLOB of 150,000 bytes is expected as its first 32,700, and row 2's
                    // of 32,701 loses one byte, both with return code 0: cutting a value in memory
                    // is no error. The long fields never exceed the limit and are compared whole.
                    if (aulRc[c] != 0 || got[c] != expected)
                        failures.push_back("row " + std::to_string(row.iKey) + " column " + std::to_string(c + 1) +
                                           ": rc " + std::to_string(aulRc[c]) + ", " + std::to_string(got[c].size()) +
                                           " bytes for " + std::to_string(expected.size()));
                }
            }
        });
        // A consumer ends with the end-of-data code, not with 0; another value means that it
        // stopped early.
        EXPECT_EQ(rc, std::vector<uint32_t>(kConsumers, VRKTS_RC_EOF));
        EXPECT_EQ(failures, std::vector<std::string>{});
        // Two consumers deliver rows in no fixed order. Sorted, the keys must be exactly 1 to 30,
        // which catches a lost row as well as one delivered twice.
        std::sort(seen.begin(), seen.end());
        std::vector<int> all;
        for (int i = 1; i <= kRows; i++)
            all.push_back(i);
        EXPECT_EQ(seen, all);
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(scan.close(), 0u);
    }
}

// Writes the LOBs of a scan through a real writer and its gate, then closes everything and follows
// each returned location back into the files. A single consumer is used, so the one gate and the
// result vectors need no lock.
TEST_F(LongValues, LobsGoWholeIntoLobFiles)
{
    ASSERT_TRUE(gpdb->ok()) << gpdb->error();
    EXPECT_EQ(othreadInitPermissions(), 0);
    char acDir[] = "/tmp/zallobs.XXXXXX";
    ASSERT_NE(mkdtemp(acDir), nullptr);
    // The trailing slash matters: further down the path is joined to a file name by plain
    // concatenation.
    std::string dir = std::string(acDir) + "/";
    for (const char* pzcTable : {"L.SMS", "L.LONGTS"}) {
        SCOPED_TRACE(pzcTable);
        TestDatabase::TableWhere w = where(pzcTable);
        PageScan scan;
        ASSERT_EQ(scan.open(w.dbdir, w.tablespace, w.longTablespace, w.iId, 1, 0), 0u);
        ASSERT_EQ(scan.launch(), 0u);
        olist* plistName = olistCreateRef(nullptr, nullptr);
        olist* plistPath = olistCreateRef(nullptr, nullptr);
        // The character after "L." is S for L.SMS and L for L.LONGTS, giving the names "lobs" and
        // "lobl". Both tables write to the same directory, so the names have to differ.
        std::string name = std::string("lob") + (pzcTable[2] == 'S' ? "s" : "l");
        ochar* pcharName = ocharCreateFromFixed(name.data(), int(name.size()), 850);
        ochar* pcharPath = ocharCreateFromFixed(dir.data(), int(dir.size()), 850);
        olistAppend(plistName, olistCreateRefItem(plistName, 0, pcharName));
        olistAppend(plistPath, olistCreateRefItem(plistPath, 0, pcharPath));
        uint32_t ulRc = ~0u;
        vrkasw* pasw = vrkaswCreate(VRKASW_T_DECLARED_WRITE, 1, 0, 2147483647, 0, 0,
                                    VRKASW_F_CREATE | VRKASW_F_LLS | VRKASW_F_LOCKED_NAMING, plistName, plistPath, -1,
                                    nullptr, 0, nullptr, nullptr, nullptr, nullptr, &ulRc);
        ASSERT_NE(pasw, nullptr) << ulRc;
        vrkaswGate* pgate = vrkaswOpen(pasw, &ulRc);
        ASSERT_NE(pgate, nullptr);
        vrktsLobSink lob = {};
        // Fills the sink so that the storage layer's declare and write calls end up at this gate.
        // The sink must not be used after the gate is closed.
        vrkunloadGateLobSink(pgate, &lob);
        std::vector<std::pair<std::string, std::string>> written; // location, value
        std::vector<uint32_t> failures;
        std::vector<uint32_t> rc = scan.consume(1, [&](int iSlot, const uint8_t* pPage) {
            for (const RowDescs& row : rowsOf(scan.pts, pPage)) {
                LongRow want = longRow(row.iKey - 1);
                for (int c = 1; c < 3; c++) {
                    char acSpec[VRKASW_NAME_SIZE + 48];
                    uint32_t ulSpec = 0;
                    uint32_t ulRc = vrktsLoadInFileLob(scan.pts->ptsLOB, iSlot, &lob, bytes(row.desc[c]),
                                                       uint32_t(row.desc[c].size()), nullptr, acSpec, &ulSpec);
                    if (ulRc != 0)
                        failures.push_back(ulRc);
                    // The location is taken by its returned length, and the expected value is kept
                    // beside it, because the files are compared only after the writer has closed
                    // them.
                    written.emplace_back(std::string(acSpec, ulSpec), c == 1 ? want.clob : want.blob);
                }
            }
        });
        EXPECT_EQ(rc, std::vector<uint32_t>{VRKTS_RC_EOF});
        EXPECT_EQ(failures, std::vector<uint32_t>{});
        // The order is gate, then writer, then scan. The files are opened for reading further
        // down, after all three are closed.
        EXPECT_EQ(vrkaswGateClose(pgate), 0u);
        EXPECT_EQ(vrkaswDestroy(pasw), 0u);
        EXPECT_EQ(scan.close(), 0u);
        // Every location "file.offset.length/" holds the whole value.
        EXPECT_EQ(written.size(), size_t(2 * kRows));
        for (const auto& [location, value] : written) {
            // The search for the dot before the offset starts at index 5, behind "lobs" or "lobl"
            // and the character that follows, so a dot at index 4 stays part of the file name.
            std::string file = location.substr(0, location.find('.', name.size() + 1));
            long long llOffset = 0, llLength = 0;
            ASSERT_EQ(sscanf(location.c_str() + file.size(), ".%lld.%lld/", &llOffset, &llLength), 2) << location;
            EXPECT_EQ(llLength, (long long)value.size()) << location;
            std::ifstream in(dir + file, std::ios::binary);
            in.seekg(llOffset);
            std::string got(value.size(), '\0');
            in.read(got.data(), std::streamsize(got.size()));
            // The comparison is reduced to a bool so that a failure prints the location and not up
            // to 150,000 bytes of value.
            EXPECT_EQ(got == value, true) << location;
        }
        // The test frees the lists and the strings separately, and does so after the writer that
        // was given the lists has been destroyed.
        olistDestroy(plistName);
        olistDestroy(plistPath);
        ocharDestroy(pcharName);
        ocharDestroy(pcharPath);
    }
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Descriptors made here, over an object of pages made here.

// An SMS long object of 4 KiB pages whose byte n is n * 7 + n / 4093, served
// by number through the access object's slot.
struct Object
{
    std::vector<std::vector<uint8_t>> pages;
    // Counts every call, failed ones too, so a test can tell that a value was produced without
    // reading.
    int iReads = 0;
    // A page the source never held: the notice a stage gives for it.
    uint32_t ulNotHeld = UINT32_MAX;
    // Returned by objectRead for the page ulNotHeld. The loaders are expected to turn it into
    // VRKTS_RC_PAGE_MISSING and not to pass it on.
    static constexpr uint32_t kNotHeld = 0x011C9001;
    explicit Object(size_t ulPages)
    {
        for (size_t p = 0; p < ulPages; p++) {
            pages.emplace_back(4096);
            for (size_t i = 0; i < 4096; i++)
                pages[p][i] = at(p * 4096 + i);
        }
    }
    // n * 7 alone repeats every 256 bytes and would make all pages equal. The divisor 4093 is
    // slightly less than a page, so the second term also changes from page to page: byte 0 is 0,
    // while byte 4,096 is 28,672 + 1, which is 1 in eight bits.
    static uint8_t at(size_t n) { return uint8_t(n * 7 + n / 4093); }
    // The expected bytes come from the formula and not from pages, so a test compares the loader
    // with something it did not read.
    std::string range(size_t ulFrom, size_t ulLen) const
    {
        std::string s;
        for (size_t n = ulFrom; n < ulFrom + ulLen; n++)
            s += char(at(n));
        return s;
    }
};

// Stands in for the page reader behind a vrkts. A page outside the object gives a short read, the
// page marked as not held gives the notice, and any other is copied into the caller's buffer,
// whose address is returned. The null return is what tells the caller to look at the code.
uint8_t* objectRead(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t, uint32_t ulFlags,
                    uint32_t* pulRc)
{
    auto* pobj = static_cast<Object*>(pts->pSource);
    pobj->iReads++;
    EXPECT_EQ(iNbPages, 1);
    EXPECT_EQ(ulFlags, 0u); // long data keeps its bytes as read
    if (ulPage >= pobj->pages.size() || pBuffer == nullptr) {
        *pulRc = VRKDAT_RC_SHORT_READ;
        return nullptr;
    }
    if (ulPage == pobj->ulNotHeld) {
        *pulRc = Object::kNotHeld;
        return nullptr;
    }
    std::memcpy(pBuffer, pobj->pages[ulPage].data(), 4096);
    *pulRc = 0;
    return pBuffer;
}

// Sets just the fields listed and leaves the rest zero. The result points to the caller's Object,
// which must outlive it.
vrkts objectAccess(Object* pobj)
{
    vrkts ts{};
    ts.funcReadAbsolutePage = objectRead;
    ts.iTsType = VRKTS_TS_SMS;
    ts.ulExtentSize = 4;
    ts.ulPageSize = 4096;
    ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ts.pSource = pobj;
    return ts;
}

// A LOB descriptor: entry count, length, trailing count, exponent, entries.
std::string lobDesc(uint8_t ucEntries, uint32_t ulLength, uint8_t ucTrailing, uint8_t ucExponent,
                    const std::vector<uint32_t>& entries, size_t ulSize = 0)
{
    std::string d(ulSize != 0 ? ulSize : VRKTS_LOB_DESC_ENTRIES + 4 * entries.size(), '\0');
    std::span<uint8_t> s(reinterpret_cast<uint8_t*>(d.data()), d.size());
    // The counts are stored as given and not derived from the entries, so a case can claim nine
    // entries and supply two. Numbers are big-endian, and trailing entries follow the leading ones
    // in the same list.
    s[2] = ucEntries;
    put_be32(s, 8, ulLength);
    s[20] = ucTrailing;
    s[21] = ucExponent;
    // With an explicit size, entries that would not fit completely are left out instead of being
    // written past the end.
    for (size_t i = 0; i < entries.size() && VRKTS_LOB_DESC_ENTRIES + 4 * i + 4 <= d.size(); i++)
        put_be32(s, VRKTS_LOB_DESC_ENTRIES + 4 * i, entries[i]);
    return d;
}

// Twenty bytes with a signed big-endian length at 0 and the first sector at 8. The length is
// signed so that a test can pass a negative one.
std::string lfDesc(int32_t lLength, uint32_t ulSector)
{
    std::string d(20, '\0');
    std::span<uint8_t> s(reinterpret_cast<uint8_t*>(d.data()), d.size());
    put_be32(s, 0, uint32_t(lLength));
    put_be32(s, 8, ulSector);
    return d;
}

// An entry is a position in units of 1 KiB: 10 means byte 10,240 of the object. Sixty-four pages
// make 256 KiB, enough for the highest entry used, 90.
TEST(LongDescriptors, SegmentsAreTakenInTheirOrderAndSize)
{
    Object obj(64);
    vrkts ts = objectAccess(&obj);
    // Marks an entry that has no segment.
    const uint32_t F = 0xFFFFFFFF;
    struct Case
    {
        const char* pzcWhat;
        std::string desc;
        std::string expected; // the bytes, segment after segment
    };
    // In "forward" the first two segments hold 3,072 bytes, so entry 90 is never needed for 3,000.
    // In "exponent" 5,000 - 4,096 leaves 904 for the second segment. "empty" shows that an entry
    // without a segment is no damage as long as the length is 0.
    const Case cases[] = {
        // 3,000 bytes: 1,024 from segment 0, 1,976 of the 2 KiB segment 1.
        {"forward", lobDesc(3, 3000, 0, 0, {10, 40, 90}), obj.range(10 * 1024, 1024) + obj.range(40 * 1024, 1976)},
        // A first segment of 4 KiB (exponent 2), then 8 KiB.
        {"exponent", lobDesc(2, 5000, 0, 2, {4, 30}), obj.range(4 * 1024, 4096) + obj.range(30 * 1024, 904)},
        // After segment 0 the trailing segments, largest first: entry 3
        // (4 KiB), entry 2 (2 KiB); entry 1 has none.
        {"trailing", lobDesc(2, 1024 + 4096 + 2048, 2, 0, {5, F, 20, 60}),
         obj.range(5 * 1024, 1024) + obj.range(60 * 1024, 4096) + obj.range(20 * 1024, 2048)},
        // The length ends inside the first trailing segment read.
        {"trailing cut", lobDesc(2, 1024 + 100, 2, 0, {5, F, 20, 60}),
         obj.range(5 * 1024, 1024) + obj.range(60 * 1024, 100)},
        {"empty", lobDesc(1, 0, 0, 0, {F}), ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(VRKTS_MAX_LONG_VALUE);
        // Starts at a value that no case expects, so the empty case passes only if the loader
        // itself sets the length to 0.
        uint32_t ulLength = 7;
        MsgsCapture capture;
        EXPECT_EQ(vrktsLoadInlineLob(&ts, 0, bytes(c.desc), uint32_t(c.desc.size()), buffer.data(), &ulLength), 0u)
            << c.pzcWhat;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), ulLength), c.expected) << c.pzcWhat;
        EXPECT_EQ(capture.text(), "") << c.pzcWhat;
    }
}

TEST(LongDescriptors, DamagedDescriptorsAndFailedReadsEndTheValue)
{
    Object obj(16);
    vrkts ts = objectAccess(&obj);
    const uint32_t F = 0xFFFFFFFF;
    struct Case
    {
        const char* pzcWhat;
        bool boLob;
        std::string desc;
        uint32_t ulRc;
        const char* pzcMessage;
        // The default lies beyond the object, so no page counts as missing unless a case names
        // one.
        uint32_t ulNotHeld = UINT32_MAX;
    };
    // The object has 16 pages, which is 128 sectors or 64 KiB. Sector 126 leaves 1,024 bytes for a
    // value of 3,000, and entry 64 is the first byte of page 16, just past the end. Entries 1 and
    // 3 hold 1,024 + 2,048 = 3,072 bytes, too few for 5,000. For the pages not held, entry 40 is
    // byte 40,960 on page 10, and sector 8 is byte 4,096 on page 1.
    const Case cases[] = {
        {"long field longer than any", false, lfDesc(32701, 0), VRKTS_RC_BAD_LONG,
         "long-field object (damaged: value of 32701 bytes from sector 0: longer than a long field can be)"},
        {"long field descriptor cut", false, lfDesc(10, 0).substr(0, 11), VRKTS_RC_BAD_LONG,
         "long-field object (damaged: value of 0 bytes: its descriptor is cut short)"},
        {"long field past the object", false, lfDesc(3000, 16 * 8 - 2), VRKDAT_RC_SHORT_READ,
         "long-field object: value of 3000 bytes from sector 126: a page read failed (0x115afd7)"},
        {"entries beyond the descriptor", true, lobDesc(9, 100, 0, 0, {1, 2}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 100 bytes: its descriptor has more entries than it holds)"},
        {"entry without segment", true, lobDesc(2, 2000, 0, 0, {1, F}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 2000 bytes: an entry of its descriptor has no segment)"},
        {"segments shorter than the length", true, lobDesc(2, 5000, 0, 0, {1, 3}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 5000 bytes: its segments hold less than its length)"},
        {"trailing segments beyond the descriptor", true, lobDesc(2, 5000, 3, 0, {1, F, 4}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 5000 bytes: its trailing segments lie beyond its descriptor)"},
        {"segment past the object", true, lobDesc(1, 1000, 0, 0, {64}), VRKDAT_RC_SHORT_READ,
         "LOB object: value of 1000 bytes: a page read failed (0x115afd7)"},
        {"huge exponent", true, lobDesc(1, 1000, 0, 200, {1}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 1000 bytes: its first segment is larger than any LOB)"},
        {"length beyond any LOB", true, lobDesc(1, 0x80000000, 0, 0, {1}), VRKTS_RC_BAD_LONG,
         "LOB object (damaged: value of 2147483648 bytes: its descriptor is damaged)"},
        {"descriptor without entries", true, lobDesc(0, 10, 0, 0, {}, 40), VRKTS_RC_BAD_LONG,
         "its descriptor is damaged"},
        // A notice from the reader loses the value as surely as a failure.
        {"LOB page the source does not hold", true, lobDesc(1, 1000, 0, 0, {40}), VRKTS_RC_PAGE_MISSING,
         "LOB object (damaged: value of 1000 bytes: a page of it is not in the source)", 10},
        {"long-field page the source does not hold", false, lfDesc(3000, 8), VRKTS_RC_PAGE_MISSING,
         "long-field object (damaged: value of 3000 bytes from sector 8: a page of it is not in the source)", 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(VRKTS_MAX_LONG_VALUE);
        uint32_t ulLength = 0;
        // Set anew for each case, since all cases share one object.
        obj.ulNotHeld = c.ulNotHeld;
        MsgsCapture capture;
        uint32_t ulRc =
            c.boLob ? vrktsLoadInlineLob(&ts, 0, bytes(c.desc), uint32_t(c.desc.size()), buffer.data(), &ulLength)
                    : vrktsLoadLF(&ts, 0, bytes(c.desc), uint32_t(c.desc.size()), buffer.data(), &ulLength);
        EXPECT_EQ(ulRc, c.ulRc) << c.pzcWhat;
        // Damage is named as such; a failed read keeps the reader's word.
        bool boDamage = c.ulRc == VRKTS_RC_BAD_LONG || c.ulRc == VRKTS_RC_PAGE_MISSING;
        const char* pzcHead =
            boDamage ? "VRKU347E read FAILURE ON FILE " : "VRKU390E IO FAILURE WHILE ACCESSING AN OPENED FILE (";
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the head.
        EXPECT_EQ(capture.text().rfind(pzcHead, 0), 0u) << c.pzcWhat << ": " << capture.text();
        // A short read is reported as an I/O failure but still counts as damage to the caller, so
        // the predicate has to hold for all three codes used in the table.
        EXPECT_EQ(orcIsDamaged(ulRc), boDamage || c.ulRc == VRKDAT_RC_SHORT_READ) << c.pzcWhat;
        EXPECT_NE(capture.text().find(c.pzcMessage), std::string::npos) << c.pzcWhat << ": " << capture.text();
        // Only the long field is required to report length 0 on failure; for a LOB the test makes
        // no demand on ulLength.
        if (!c.boLob) {
            EXPECT_EQ(ulLength, 0u) << c.pzcWhat;
        }
    }
}

// A LOB sink that records what storage gives it, failing where told.
struct RecordingSink
{
    uint32_t ulDeclareRc = 0;
    uint32_t ulWriteRc = 0;
    std::vector<uint32_t> declared;
    std::vector<std::string> pieces;

    // Hands out the location even when told to fail, so the test can see that it reaches the
    // caller in either case.
    static uint32_t declare(void* pv, uint32_t ulLength, char* pcSpec, uint32_t* pulSpecLength)
    {
        auto* p = static_cast<RecordingSink*>(pv);
        p->declared.push_back(ulLength);
        std::memcpy(pcSpec, "f.0.1/", 6);
        *pulSpecLength = 6;
        return p->ulDeclareRc;
    }
    static uint32_t write(void* pv, const void* pvData, uint32_t ulLen)
    {
        auto* p = static_cast<RecordingSink*>(pv);
        // A null pointer is recorded as an empty piece whatever its length, which lets the test
        // count the calls that end an item without data.
        p->pieces.emplace_back(static_cast<const char*>(pvData), pvData != nullptr ? ulLen : 0);
        return p->ulWriteRc;
    }
};

TEST(LongDescriptors, LobSinkIsDeclaredThenWrittenAndAFailedDeclarationEndsTheItem)
{
    Object obj(64);
    vrkts ts = objectAccess(&obj);
    // The cases keep a pointer to this string, so it has to live as long as they do.
    const std::string value = "held by the caller";
    struct Case
    {
        const char* pzcWhat;
        std::string desc;
        const std::string* pValue;
        uint32_t ulDeclareRc;
        uint32_t ulWriteRc;
        uint32_t ulRc;
        std::string written; // the pieces, end to end
        size_t ulEmptyPieces;
    };
    // "segments" and "caller's value" differ in where the bytes come from: with a value passed in,
    // its 18 bytes are written and not those at entry 10. A refused declaration still produces one
    // write, without data, and a refused write returns the sink's code unchanged.
    const Case cases[] = {
        {"segments", lobDesc(3, 3000, 0, 0, {10, 40, 90}), nullptr, 0, 0, 0,
         obj.range(10 * 1024, 1024) + obj.range(40 * 1024, 1976), 0},
        {"caller's value", lobDesc(1, uint32_t(value.size()), 0, 0, {10}), &value, 0, 0, 0, value, 0},
        // The writer refused the item: one empty piece ends it, its code stays.
        {"declaration refused", lobDesc(1, 500, 0, 0, {10}), nullptr, 0x0B000008, 0, 0x0B000008, "", 1},
        {"write refused", lobDesc(1, 500, 0, 0, {10}), nullptr, 0, 0x0B000009, 0x0B000009, obj.range(10 * 1024, 500),
         0},
    };
    for (const Case& c : cases) {
        RecordingSink rec;
        rec.ulDeclareRc = c.ulDeclareRc;
        rec.ulWriteRc = c.ulWriteRc;
        const vrktsLobSink sink = {&rec, RecordingSink::declare, RecordingSink::write};
        char acSpec[64] = {};
        uint32_t ulSpec = 0;
        MsgsCapture capture;
        const uint8_t* pValue = c.pValue != nullptr ? reinterpret_cast<const uint8_t*>(c.pValue->data()) : nullptr;
        uint32_t ulRc =
            vrktsLoadInFileLob(&ts, 0, &sink, bytes(c.desc), uint32_t(c.desc.size()), pValue, acSpec, &ulSpec);
        EXPECT_EQ(ulRc, c.ulRc) << c.pzcWhat;
        // Exactly one declaration is expected per item, with the full length from byte 8 of the
        // descriptor, before it is known whether the segments can be written.
        EXPECT_EQ(rec.declared, std::vector<uint32_t>{get_be32(obytes(bytes(c.desc), c.desc.size()), 8)}) << c.pzcWhat;
        std::string all;
        size_t ulEmpty = 0;
        for (const std::string& s : rec.pieces) {
            all += s;
            ulEmpty += s.empty() ? 1 : 0;
        }
        // Pieces are joined because the loader may split a value as it likes. After a refused
        // write only the beginning is compared, since the sink has recorded the refused piece as
        // well; the exact total is required when writes succeed.
        EXPECT_EQ(all.substr(0, c.written.size()), c.written) << c.pzcWhat;
        if (c.ulWriteRc == 0) {
            EXPECT_EQ(all, c.written) << c.pzcWhat;
        }
        EXPECT_EQ(ulEmpty, c.ulEmptyPieces) << c.pzcWhat;
        EXPECT_EQ(std::string(acSpec, ulSpec), "f.0.1/") << c.pzcWhat;
    }
}

// Checks by the read counter that a value within one page costs one read: 9 * 512 + 700 = 5,308,
// which is still below the end of page 1 at 8,192.
TEST(LongDescriptors, LongFieldIsReadInPlaceOfItsSectors)
{
    Object obj(8);
    vrkts ts = objectAccess(&obj);
    std::vector<uint8_t> buffer(VRKTS_MAX_LONG_VALUE);
    uint32_t ulLength = 0;
    // 700 bytes from sector 9: object page 1 from byte 512, one read.
    std::string desc = lfDesc(700, 9);
    EXPECT_EQ(vrktsLoadLF(&ts, 0, bytes(desc), uint32_t(desc.size()), buffer.data(), &ulLength), 0u);
    EXPECT_EQ(ulLength, 700u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 700), obj.range(9 * 512, 700));
    EXPECT_EQ(obj.iReads, 1);
    // An empty or negative length reads nothing.
    for (int32_t lLength : {0, -5}) {
        // Sector 9 is readable, so an unwanted read would succeed quietly; the counter after the
        // loop is what would reveal it.
        desc = lfDesc(lLength, 9);
        EXPECT_EQ(vrktsLoadLF(&ts, 0, bytes(desc), uint32_t(desc.size()), buffer.data(), &ulLength), 0u);
        EXPECT_EQ(ulLength, 0u);
    }
    EXPECT_EQ(obj.iReads, 1);
}

} // namespace
