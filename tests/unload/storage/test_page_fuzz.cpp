// Seeded corruption of a builder database's container files, read through the
// whole container pipeline: one byte or one word changed per case, in the data
// pages and page 0 of an SMS table, the pages, extent maps and object table of
// a DMS tablespace, and SQLSPCS.1. Every case must end: with the manifest's
// records, or with an E message and a code of the damaged-input class. A case
// that hits a part of a page that a reader sees (page_seen.h) must end so;
// only one that hits what no reader can tell (bytes inside a value, a slot
// marked empty, a record turned into a pointer to a real page) may end with
// other values or fewer records. ZAL_FUZZ_CASES sets the cases per kind
// (default 300) and ZAL_SEED the seed, for runs past CI's budget; the counts
// of each part are printed for the record.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ofail.h"
#include "orc.h"
#include "page_seen.h"
#include "pagefile.h"
#include "pagescan.h"
#include "vrk3tools.h"
#include "vrkts_emp.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

const char* kFuzzDb = R"json({
 "database": "FUZZ",
 "tablespaces": [
  {"name": "SMS2", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s.0", "s.1"]},
  {"name": "DMS2", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["d.0"]}
 ],
 "tables": [
  {"schema": "F", "name": "S", "tablespace": "SMS2",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(60)"},
               {"name": "C", "type": "CHAR(20)"}],
   "records": {"compress_every": 3, "overflow_every": 7, "delete_every": 11},
   "generate": {"count": 300, "seed": 3}},
  {"schema": "F", "name": "D", "tablespace": "DMS2",
   "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(80)"}],
   "records": {"overflow_every": 5, "delete_every": 13},
   "generate": {"count": 300, "seed": 4}}
 ]
})json";

// Bytes as hexadecimal digits, for a case's account.
std::string hex(const std::string& str)
{
    std::string strHex;
    for (unsigned char uc : str) {
        strHex += "0123456789ABCDEF"[uc >> 4];
        strHex += "0123456789ABCDEF"[uc & 15];
    }
    return strHex;
}

// Where one kind of mutation lands: a file and a byte range of it.
struct Region
{
    const char* pzcKind;
    std::string table;
    std::string file;
    uint64_t ullFrom, ullTo;
};

// What the cases of one kind ended with.
struct Tally
{
    int iSound = 0;                  // the manifest's records, no failure
    int iNamed = 0;                  // an E message and a code of level 8 or more
    int iValueChanged = 0;           // every record there, bytes of one changed
    int iSilentLoss = 0;             // fewer or other records, and no word
    int iNameless = 0;               // a failure whose message names no object
    std::vector<std::string> losses; // how the first of them were made
};

std::string readBytes(const std::string& file, uint64_t ullAt, size_t ulLen)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ullAt));
    std::string s(ulLen, '\0');
    in.read(s.data(), static_cast<std::streamsize>(ulLen));
    return s;
}

void writeBytes(const std::string& file, uint64_t ullAt, const std::string& bytes)
{
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(ullAt));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scan of the table with bytes of one of its files changed, which are put
// back after it: its rows, its messages and its code (the first failed
// step's, raised by any consumer's other than the end).
struct ChangedScan
{
    PagescanResult r;
    std::string strText;
    uint32_t ulRc = 0;
};

ChangedScan scanChanged(const TestDatabase::TableWhere& where, const std::string& file, uint64_t ullAt,
                        const std::string& changed)
{
    std::string original = readBytes(file, ullAt, changed.size());
    writeBytes(file, ullAt, changed);
    MsgsCapture capture;
    ChangedScan scan{pagescanTable(where.dbdir, where.tablespace, where.longTablespace, where.iId, 2), {}, 0};
    writeBytes(file, ullAt, original);
    scan.strText = capture.text();
    const PagescanResult& r = scan.r;
    scan.ulRc = r.ulOpenRc != 0 ? r.ulOpenRc : r.ulLaunchRc != 0 ? r.ulLaunchRc : r.ulDestroyRc;
    for (uint32_t ulConsumer : r.consumerRc)
        if (ulConsumer != VRKTS_RC_EOF)
            scan.ulRc = orcHigher(scan.ulRc, ulConsumer);
    return scan;
}

// The (page, slot) of each "page slot crc" line.
std::set<std::string> places(const std::vector<std::string>& lines)
{
    std::set<std::string> s;
    for (const std::string& line : lines)
        s.insert(line.substr(0, line.rfind(' ')));
    return s;
}

class PageFuzz : public Utf8DatabaseTest
{};

// Table F.D of the fuzz database, its DMS container and the container's
// sound bytes.
struct DmsTable
{
    TestDatabase::TableWhere where;
    std::string file, strSound;
};

DmsTable dmsTable(const TestDatabase& db)
{
    DmsTable t{db.where("F.D"), db.python("print(os.path.join(b['partitions'][0]['dbdir'], 'd.0'), end='')"), {}};
    t.strSound = readBytes(t.file, 0, static_cast<size_t>(std::filesystem::file_size(t.file)));
    return t;
}

// A data page of object 7 with one record at the directory's offset 64, or
// its page 0 with the descriptor record in slot 3.
std::vector<uint8_t> seenPage(uint32_t ulObjectPage, const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> page(4096, 0);
    put_be16(page.data() + VRKTS_PH_LENGTH, VRKTS_PH_DATA_LENGTH);
    put_be16(page.data() + VRKTS_PH_OBJECT_ID, 7);
    put_be32(page.data() + VRKTS_PH_OBJECT_PAGE, ulObjectPage);
    int16_t sSlot = ulObjectPage == 0 ? 3 : 0;
    put_be16(page.data() + VRKTS_PH_DATA_LENGTH, static_cast<uint16_t>(sSlot + 1));
    size_t ulBase = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS;
    for (int16_t s = 0; s < sSlot; s++)
        put_be16(page.data() + ulBase + 2 * size_t(s), VRKTS_SLOT_EMPTY);
    put_be16(page.data() + ulBase + 2 * size_t(sSlot), 64);
    std::copy(record.begin(), record.end(), page.begin() + ulBase + 64);
    return page;
}

TEST(PageSeen, FixedPartCutToAColumnBoundaryCountsAsAnOlderRowOnlyWhenTheRestMayBeNull)
{
    // K INTEGER NOT NULL at 0, V VARCHAR(40) at 4, C CHAR(10) at 9, the last
    // two nullable unless the case says otherwise: a fixed part of 20.
    auto descriptor = [](bool boCNullable) {
        std::vector<uint8_t> rec(8 + 3 * 8, 0);
        put_be16(rec.data() + 2, static_cast<uint16_t>(rec.size()));
        put_be16(rec.data() + 6, 3);
        const uint16_t aus[3][4] = {{VRKTS_COL_INTEGER, 4, 0, 0},
                                    {VRKTS_COL_VARCHAR, 40, VRKTS_COL_F_NULLABLE, 4},
                                    {VRKTS_COL_CHAR, 10, uint16_t(boCNullable ? VRKTS_COL_F_NULLABLE : 0), 9}};
        for (size_t i = 0; i < 3; i++)
            for (size_t j = 0; j < 4; j++)
                put_be16(rec.data() + 8 + 8 * i + 2 * j, aus[i][j]);
        return seenPage(0, rec);
    };
    auto row = [](uint8_t ucLayout) {
        std::vector<uint8_t> rec(8 + 20 + 3, 0);
        put_be16(rec.data() + 2, static_cast<uint16_t>(rec.size()));
        rec[4] = ucLayout;
        put_be16(rec.data() + 6, 20);
        put_be16(rec.data() + 8 + 4, 20); // V's text behind the fixed part
        put_be16(rec.data() + 8 + 6, 3);
        std::fill(rec.begin() + 8 + 9, rec.begin() + 8 + 19, ' ');
        std::copy_n("abc", 3, rec.begin() + 8 + 20);
        return seenPage(1, rec);
    };
    const struct
    {
        uint16_t usFixed;
        bool boCNullable, boDescriptor;
        uint8_t ucLayout;
        PageSeen expected;
    } acases[] = {
        {9, true, true, 1, PageSeen::OlderRow},   // C absent: NULL
        {4, true, true, 1, PageSeen::OlderRow},   // V and C absent
        {0, true, true, 1, PageSeen::RowLayout},  // no row lacks its first column
        {8, true, true, 1, PageSeen::RowLayout},  // inside V: its null byte
        {16, true, true, 1, PageSeen::RowLayout}, // inside C
        {24, true, true, 1, PageSeen::RowLayout}, // longer than it was
        {4, false, true, 1, PageSeen::RowLayout}, // C may not be NULL
        {9, false, true, 1, PageSeen::RowLayout}, // the same, C alone
        {4, true, true, 2, PageSeen::RowLayout},  // compressed: a column count
        {4, true, false, 1, PageSeen::RowLayout}, // no descriptor to judge by
    };
    for (const auto& c : acases) {
        SCOPED_TRACE("fixed part " + std::to_string(c.usFixed) + (c.boCNullable ? "" : ", C NOT NULL") + ", layout " +
                     std::to_string(c.ucLayout) + (c.boDescriptor ? "" : ", no descriptor"));
        std::vector<uint8_t> page0 = descriptor(c.boCNullable);
        std::vector<PageSeenColumn> columns;
        if (c.boDescriptor) {
            columns = pageSeenColumns(page0.data(), page0.size(), 4096, 7);
            ASSERT_EQ(columns.size(), 3u);
        }
        std::vector<uint8_t> page = row(c.ucLayout);
        size_t ulAt = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS + 64 + 6;
        std::string changed = {char(c.usFixed >> 8), char(c.usFixed & 0xFF)};
        EXPECT_EQ(pageSeenName(pageSeen(page.data(), 4096, ulAt, changed, 7, 8, false, columns)),
                  std::string(pageSeenName(c.expected)));
    }
}

// A page of three slots with the entries given, over one record of 12 bytes
// at 64; the count is held nowhere else.
std::vector<uint8_t> threeSlotPage(std::array<uint16_t, 3> ausEntries)
{
    std::vector<uint8_t> rec(8 + 4, 0);
    put_be16(rec.data() + 2, static_cast<uint16_t>(rec.size()));
    std::vector<uint8_t> page = seenPage(1, rec);
    put_be16(page.data() + VRKTS_PH_DATA_LENGTH, 3);
    for (size_t s = 0; s < ausEntries.size(); s++)
        put_be16(page.data() + VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS + 2 * s, ausEntries[s]);
    return page;
}

TEST(PageSeen, ALoweredSlotCountDropsRowsUnseenAndAnyOtherCountIsSeen)
{
    // The slots a lower count leaves out read as deleted rows.
    std::vector<uint8_t> page = threeSlotPage({64, 64, 64});
    const struct
    {
        uint16_t usCount;
        PageSeen expected;
    } acases[] = {
        {2, PageSeen::SlotsCut},       {0, PageSeen::SlotsCut},       {4, PageSeen::Directory},
        {0x8000, PageSeen::Directory}, {0xFFFF, PageSeen::Directory},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE("count " + std::to_string(c.usCount));
        std::string changed = {char(c.usCount >> 8), char(c.usCount & 0xFF)};
        EXPECT_EQ(pageSeenName(pageSeen(page.data(), 4096, VRKTS_PH_DATA_LENGTH, changed, 7, 8, false)),
                  std::string(pageSeenName(c.expected)));
    }
}

TEST(PageSeen, OnlyAnEmptiedSlotOrALoweredCountMayDropRowsUnseen)
{
    // The first two slots empty, the last onto the record: what a lowered
    // count or an emptied slot leaves out reads as deleted rows; any other
    // change that loses rows is a fault.
    std::vector<uint8_t> page = threeSlotPage({VRKTS_SLOT_EMPTY, VRKTS_SLOT_EMPTY, 64});
    size_t ulBase = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS;
    const struct
    {
        const char* pzcWhat;
        size_t ulAt;
        uint16_t usNow;
        bool boDrops;
    } acases[] = {
        {"count lowered by one", VRKTS_PH_DATA_LENGTH, 2, true},
        {"count lowered to none", VRKTS_PH_DATA_LENGTH, 0, true},
        {"count raised", VRKTS_PH_DATA_LENGTH, 4, false},
        {"slot emptied", ulBase + 4, VRKTS_SLOT_EMPTY, true},
        {"slot moved off its record", ulBase + 4, 200, false},
        {"record length", ulBase + 64 + 2, 4, false},
        {"value bytes", ulBase + 64 + 8, 0x4141, false},
        {"free space", 2000, 0x4141, false},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string changed = {char(c.usNow >> 8), char(c.usNow & 0xFF)};
        EXPECT_EQ(pageSeenDropsRows(pageSeen(page.data(), 4096, c.ulAt, changed, 7, 8, false)), c.boDrops);
    }
}

TEST(PageSeen, BytesAreJudgedAsReadWithTheirSectorBitsPutBack)
{
    // A pointer to page 3 whose page number starts a sector, as the builder
    // lays pointers out: stored, that byte carries the sector's check bit,
    // and its own low bit is in the header's mask. Every sector's check bit
    // is set, as on every written page.
    std::vector<uint8_t> ptr = {VRKTS_REC_POINTER, 0, 0, 8, 0, 0, 3, 5};
    std::vector<uint8_t> page = seenPage(1, {});
    size_t ulBase = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS, ulRecord = 2 * VRKTS_SECTOR_SIZE - 4;
    put_be16(page.data() + ulBase, static_cast<uint16_t>(ulRecord - ulBase));
    std::copy(ptr.begin(), ptr.end(), page.begin() + ptrdiff_t(ulRecord));
    for (size_t o = VRKTS_SECTOR_SIZE; o < page.size(); o += VRKTS_SECTOR_SIZE)
        page[o] |= 1;
    // Sector s of a 4 KiB page takes bit 7 - s of the first mask.
    const size_t ulMaskByte = VRKTS_PH_CBITS + 3;
    const struct
    {
        const char* pzcWhat;
        size_t ulAt;
        uint8_t uc;
        PageSeen expected;
    } acases[] = {
        {"the pointer's slot", ulRecord + 7, 9, PageSeen::ToRealPage},
        {"the check bit cleared", ulRecord + 4, 0, PageSeen::Header},
        {"the mask's bit of the page number", ulMaskByte, 0x20, PageSeen::Pointer},
        {"the mask's bit of a sector in free space", ulMaskByte, 0x04, PageSeen::Value},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE(c.pzcWhat);
        EXPECT_EQ(pageSeenName(pageSeen(page.data(), 4096, c.ulAt, std::string(1, char(c.uc)), 7, 8, false)),
                  std::string(pageSeenName(c.expected)));
    }
}

TEST(PageSeen, ASlotOntoADeletedRowAndAPointerMadeARowAreNotTheWalksToSee)
{
    // Slot 0 holds a row; the bytes of a deleted row lie in free space
    // behind it, where the slot may be moved to read them.
    std::vector<uint8_t> row(12, 0);
    put_be16(row.data() + 2, 12);
    row[4] = 1;
    std::vector<uint8_t> page = seenPage(1, row);
    size_t ulBase = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS;
    std::copy(row.begin(), row.end(), page.begin() + ptrdiff_t(ulBase + 200));
    std::vector<uint8_t> ptr = {VRKTS_REC_POINTER, 0, 0, 8, 0, 0, 3, 5};
    std::vector<uint8_t> pointerPage = seenPage(1, ptr);
    const struct
    {
        const char* pzcWhat;
        const std::vector<uint8_t>* ppage;
        size_t ulAt;
        std::string changed;
        PageSeen expected;
    } acases[] = {
        {"slot onto the deleted row", &page, ulBase, {0, char(200)}, PageSeen::SlotMoved},
        {"slot into its own record's middle", &page, ulBase, {0, 66}, PageSeen::Directory},
        {"slot into the directory", &page, ulBase, {0, 0}, PageSeen::Directory},
        {"pointer made an overflow row", &pointerPage, ulBase + 64, {char(VRKTS_REC_OVERFLOW)}, PageSeen::RowLayout},
        {"pointer given an unknown type", &pointerPage, ulBase + 64, {7}, PageSeen::RecordType},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE(c.pzcWhat);
        EXPECT_EQ(pageSeenName(pageSeen(c.ppage->data(), 4096, c.ulAt, c.changed, 7, 8, false)),
                  std::string(pageSeenName(c.expected)));
    }
}

TEST_F(PageFuzz, AMapAnchorOffItsExtentIsNamedDamage)
{
    TestDatabase db(kFuzzDb, "", TestDatabase::Sharing::Private);
    ASSERT_TRUE(db.ok()) << db.error();
    auto [where, dms, strSound] = dmsTable(db);
    // The table's entry in the object table: after the record's four bytes,
    // the tablespace and object ids, then the pool page of its first map
    // extent. The map is read an extent at a time from there.
    uint64_t ullAnchor = 0;
    for (size_t ulPage = 0; ullAnchor == 0 && ulPage + 4096 <= strSound.size(); ulPage += 4096) {
        const auto* pPage = reinterpret_cast<const uint8_t*>(strSound.data()) + ulPage;
        if (get_be16(obytes(pPage, 4096), VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH)
            continue;
        for (int16_t sSlot = 0; sSlot < vrktsGetSlotNumber(pPage, 4096); sSlot++) {
            uint16_t usType = 0;
            const uint8_t* pRecord = vrktsReadSlot(pPage, 4096, sSlot, &usType);
            if (pRecord != nullptr && vrktsGetRecordLength(pRecord) >= 4 + 148 &&
                get_be16(obytes(pRecord + 4, 148), 6) == where.iId && get_be32(obytes(pRecord + 4, 148), 8) != 0)
                ullAnchor = ulPage + size_t(pRecord - pPage) + 4 + 8;
        }
    }
    ASSERT_NE(ullAnchor, 0u);
    std::string original = readBytes(dms, ullAnchor, 4);
    const struct
    {
        const char* pzcWhat;
        uint32_t ulAnchor;
    } acases[] = {
        {"one page past its extent's start",
         get_be32(obytes(reinterpret_cast<const uint8_t*>(original.data()), 4), 0) + 1},
        {"an odd page far away", 0xE0D7E7FF},
    };
    for (const auto& c : acases) {
        SCOPED_TRACE(c.pzcWhat);
        std::string changed = {char(c.ulAnchor >> 24), char(c.ulAnchor >> 16), char(c.ulAnchor >> 8), char(c.ulAnchor)};
        ChangedScan scan = scanChanged(where, dms, ullAnchor, changed);
        EXPECT_TRUE(orcIsDamaged(scan.ulRc)) << std::hex << scan.ulRc << "\n" << scan.strText;
        EXPECT_NE(scan.strText.find("VRKU347E"), std::string::npos) << scan.strText;
    }
}

TEST_F(PageFuzz, AMapEntryBeyondTheContainersIsNamedDamage)
{
    TestDatabase db(kFuzzDb, "", TestDatabase::Sharing::Private);
    ASSERT_TRUE(db.ok()) << db.error();
    auto [where, dms, strSound] = dmsTable(db);
    // The table's map pages, and the last entry of each: an extent whose
    // first pool page lies past the end of the tablespace.
    int iMapped = 0;
    for (size_t ulPage = 0; ulPage + 4096 <= strSound.size(); ulPage += 4096) {
        obytes page(reinterpret_cast<const uint8_t*>(strSound.data()) + ulPage, 4096);
        uint16_t usH = get_be16(page, VRKTS_PH_LENGTH);
        if (usH == VRKTS_UNFORMATTED || get_u8(page, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_EMP ||
            get_be16(page, VRKTS_PH_OBJECT_ID) != where.iId)
            continue;
        uint32_t ulEntries = get_be32(page, usH + VRKTS_EMP_N_ENTRIES);
        if (ulEntries == 0)
            continue;
        iMapped++;
        uint64_t ullAt = ulPage + usH + VRKTS_EMP_ALLOCATIONS + 4 * uint64_t(ulEntries - 1);
        // An extent start, far away.
        ChangedScan scan = scanChanged(where, dms, ullAt, std::string("\x36\xFD\x9B\x58", 4));
        SCOPED_TRACE("map page at byte " + std::to_string(ulPage));
        EXPECT_TRUE(orcIsDamaged(scan.ulRc)) << std::hex << scan.ulRc << "\n" << scan.strText;
        EXPECT_NE(scan.strText.find("VRKU347E"), std::string::npos) << scan.strText;
        EXPECT_NE(scan.strText.find(dms), std::string::npos) << scan.strText;
    }
    EXPECT_GT(iMapped, 0);
}

TEST_F(PageFuzz, EveryMutationEndsSoundOrNamedWithLevel8)
{
    // Its files are changed in place: a database of its own.
    TestDatabase db(kFuzzDb, "", TestDatabase::Sharing::Private);
    ASSERT_TRUE(db.ok()) << db.error();
    // The table files, the DMS container and SQLSPCS.1, with the byte ranges
    // of each kind.
    std::istringstream in(db.python(R"(
p = b['partitions'][0]
d0 = p['dbdir']
s = p['tables']['F.S']
sid = s['id']
print(os.path.join(d0, 's.%d' % (sid % 2), 'SQL%05d.DAT' % sid))
print(os.path.join(d0, 's.%d' % ((sid + 1) % 2), 'SQL%05d.DAT' % sid))
print(os.path.join(d0, 'd.0'))
print(os.path.join(d0, 'SQLSPCS.1'))
)"));
    std::string sms0, sms1, dms, spcs;
    std::getline(in, sms0);
    std::getline(in, sms1);
    std::getline(in, dms);
    std::getline(in, spcs);
    auto size = [](const std::string& f) { return static_cast<uint64_t>(std::filesystem::file_size(f)); };
    const Region regions[] = {
        {"SMS page 0", "F.S", sms0, 0, 4096},
        {"SMS data pages", "F.S", sms0, 4096, size(sms0)},
        {"SMS data pages, second file", "F.S", sms1, 0, size(sms1)},
        {"DMS pages, maps and object table", "F.D", dms, 0, size(dms)},
        {"SQLSPCS.1 of DMS2", "F.D", spcs, 0, size(spcs)},
    };
    int iCases = 300;
    if (const char* pzc = std::getenv("ZAL_FUZZ_CASES"))
        iCases = std::max(1, std::atoi(pzc));
    const std::regex failure("VRK[0-9A-Z]{4}[ESF] ");
    const char* pzcSeed = std::getenv("ZAL_SEED");
    std::mt19937_64 rng(pzcSeed != nullptr ? std::strtoull(pzcSeed, nullptr, 10) : 20261217);
    for (const Region& region : regions) {
        SCOPED_TRACE(region.pzcKind);
        TestDatabase::TableWhere where = db.where(region.table);
        std::vector<std::string> manifest;
        {
            std::istringstream lines(db.python(
                "print(open(b['partitions'][0]['tables'][sys.argv[3]]['records']).read(), end='')", region.table));
            for (std::string line; std::getline(lines, line);)
                manifest.push_back(line);
            std::sort(manifest.begin(), manifest.end());
        }
        ASSERT_GT(manifest.size(), 200u);
        Tally tally;
        SeenTally seen;
        // The sound file, to tell what each change hits; a table's pointers
        // name its object pages (SMS, the count of its page 0) or the
        // tablespace's pool pages (DMS).
        std::string strSound = readBytes(region.file, 0, static_cast<size_t>(size(region.file)));
        bool boSpcs = region.file == spcs;
        bool boDms = region.file == dms;
        std::string strPage0 = boDms ? std::string() : readBytes(sms0, 0, 4096);
        uint32_t ulLimit = static_cast<uint32_t>(size(dms) / 4096);
        if (!boDms) {
            uint16_t usType = 0;
            const uint8_t* pDfh = vrktsReadSlot(reinterpret_cast<const uint8_t*>(strPage0.data()), 4096, 0, &usType);
            ASSERT_NE(pDfh, nullptr);
            ulLimit = get_be32(obytes(pDfh, VRKTS_REC_HEADER), 4);
        }
        // The table's descriptor, from its page 0 (in the container on DMS).
        std::vector<PageSeenColumn> columns =
            boDms ? pageSeenColumns(reinterpret_cast<const uint8_t*>(strSound.data()), strSound.size(), 4096,
                                    static_cast<uint16_t>(where.iId))
                  : pageSeenColumns(reinterpret_cast<const uint8_t*>(strPage0.data()), strPage0.size(), 4096,
                                    static_cast<uint16_t>(where.iId));
        for (int i = 0; i < iCases; i++) {
            // One byte, or one aligned word of a telling value or at random.
            bool boWord = rng() % 2 == 0;
            uint64_t ullAt = region.ullFrom + rng() % (region.ullTo - region.ullFrom - 4);
            std::string mutated;
            if (boWord) {
                ullAt &= ~uint64_t(1);
                static const uint32_t aulTelling[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 1};
                uint32_t ul = rng() % 2 == 0 ? aulTelling[rng() % 5] : static_cast<uint32_t>(rng());
                mutated = {char(ul >> 24), char(ul >> 16), char(ul >> 8), char(ul)};
            } else {
                mutated = std::string(1, char(rng() % 256));
            }
            std::string original = readBytes(region.file, ullAt, mutated.size());
            if (original == mutated)
                continue;
            ChangedScan scan = scanChanged(where, region.file, ullAt, mutated);
            const PagescanResult& r = scan.r;
            uint32_t ulRc = scan.ulRc;
            const std::string& text = scan.strText;
            bool boNamed = std::regex_search(text, failure);
            char acWhat[128];
            std::snprintf(acWhat, sizeof acWhat, "%s at byte %llu (%s to %s)", boWord ? "word" : "byte",
                          (unsigned long long)ullAt, hex(original).c_str(), hex(mutated).c_str());
            // Every failure names its object.
            if (text.find("FAILURE ON FILE (unnamed)") != std::string::npos)
                tally.iNameless++;
            // A control record that lost the tablespace's name, or names a
            // container no file has: the run step names the tablespace
            // (VRKU343E), the open the file; neither can tell a changed
            // name from a moved container.
            bool boNoRecord = boSpcs && r.ulOpenRc == kPagescanNoRecord && text.empty();
            bool boNoFile = boSpcs && ulRc == (TOOLS_RC_ERRNO | ENOENT) && text.rfind("VRKU347E ", 0) == 0;
            if (boNoRecord || boNoFile) {
                tally.iNamed++;
            } else if (ulRc != 0) {
                // A failure always comes with its E message, and loses data.
                EXPECT_TRUE(boNamed) << acWhat << ": code 0x" << std::hex << ulRc << "\n" << text;
                EXPECT_GE(orcLevel(ulRc), 8) << acWhat << ": code 0x" << std::hex << ulRc << "\n" << text;
                // Damage of the input, never taken for an error of our own.
                EXPECT_TRUE(orcIsDamaged(ulRc)) << acWhat << ": code 0x" << std::hex << ulRc << "\n" << text;
                tally.iNamed++;
            } else if (r.lines == manifest) {
                tally.iSound++;
            } else if (places(r.lines) == places(manifest)) {
                tally.iValueChanged++;
            } else {
                tally.iSilentLoss++;
                if (tally.losses.size() < 5)
                    tally.losses.push_back(std::string(acWhat) + ": " + std::to_string(r.lines.size()) + " of " +
                                           std::to_string(manifest.size()) + " records");
            }
            if (ulRc == 0) {
                EXPECT_FALSE(boNamed) << acWhat << ": an E message and no failure\n" << text;
            }
            uint64_t ullPage = ullAt / 4096 * 4096;
            PageSeen part = boSpcs ? PageSeen::OtherPage
                                   : pageSeen(reinterpret_cast<const uint8_t*>(strSound.data()) + ullPage, 4096,
                                              static_cast<size_t>(ullAt - ullPage), mutated,
                                              static_cast<uint16_t>(where.iId), ulLimit, boDms, columns);
            bool boPlaces = places(r.lines) == places(manifest);
            seen.add(part, ulRc != 0, ulRc == 0 && r.lines == manifest, ulRc == 0 && r.lines != manifest && boPlaces,
                     acWhat);
        }
        std::printf("[ fuzz     ] %s: %d cases: %d sound, %d named damage, %d values changed, %d lost silently, %d "
                    "messages without an object\n",
                    region.pzcKind, iCases, tally.iSound, tally.iNamed, tally.iValueChanged, tally.iSilentLoss,
                    tally.iNameless);
        EXPECT_EQ(tally.iNameless, 0) << region.pzcKind;
        for (const std::string& loss : tally.losses)
            std::printf("[ fuzz     ]   lost silently: %s\n", loss.c_str());
        std::printf("%s", seen.report(region.pzcKind).c_str());
        // What the page walk sees is named, or changes nothing. Record
        // lengths and page 0's records are the row decoder's to see, which
        // this scan has not: the runs of the image fuzzer judge those.
        EXPECT_EQ(seen.visibleLost(true), 0) << region.pzcKind;
        for (const std::string& loss : seen.visibleLosses)
            if (loss.rfind("record length", 0) != 0 && loss.rfind("page 0 record", 0) != 0)
                ADD_FAILURE() << region.pzcKind << ": " << loss;
    }
}

} // namespace
