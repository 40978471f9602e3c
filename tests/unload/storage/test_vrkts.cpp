// The tablespace access object and the table descriptor of a table's page 0,
// over pages made here and tables written by the database builder.
#include "msgs_capture.h"
#include "page_builder.h"
#include "pagefile.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A page source's own failure, which the access object passes on unread.
constexpr uint32_t kSourceFailure = 0x0112A027;

// ---------------------------------------------------------------------------
// The access object.

TEST(VrktsAccess, PagesComeThroughTheObjectsSlots)
{
    TestDatabase db(TestDatabase::sample("small.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    TablePages tp;
    std::string why;
    ASSERT_TRUE(loadTablePages(db, "DB2INST1.EMPLOYEE", &tp, &why)) << why;
    vrkts ts = pagefileAccess(&tp);

    uintptr_t uCursor = 0;
    uint32_t ulRc = 0;
    uint32_t ulPages = 0;
    while (vrktsGetNextPage(&ts, &uCursor, &ulRc) != nullptr)
        ulPages++;
    EXPECT_EQ(ulPages, tp.ulPages);
    EXPECT_EQ(ulRc, VRKTS_RC_EOF);

    // Into a caller's buffer, two pages at once.
    std::vector<uint8_t> buffer(2 * tp.ulPageSize);
    ulRc = 1;
    EXPECT_EQ(vrktsReadAbsolutePage(&ts, 2, buffer.data(), 2, 0, 0, &ulRc), buffer.data());
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(vrktsGetLocalPageId(buffer.data() + tp.ulPageSize, &ulRc), 3u);
    EXPECT_EQ(vrktsReadAbsolutePage(&ts, 99, nullptr, 1, 0, 0, &ulRc), nullptr);
    EXPECT_EQ(ulRc, PAGEFILE_RC_NO_PAGE);
}

// A page source that delivers pages on its own: records the calls and answers
// the wait with a chosen code.
struct SourceCalls
{
    uint32_t ulWaitRc;
    int iWaits;
    int iStops;
    void* pLast;
};
SourceCalls gSource;

uint32_t _waitSource(void* p)
{
    gSource.iWaits++;
    gSource.pLast = p;
    return gSource.ulWaitRc;
}

void _stopSource(void* p)
{
    gSource.iStops++;
    gSource.pLast = p;
}

TEST(VrktsAccess, DescriptorWaitsOnlyForASourceThatDeliversOnItsOwn)
{
    TBDESC desc{};
    vrkts ts{};
    ts.pTbDesc = &desc;
    ts.pPageSource = reinterpret_cast<void*>(0x1000);
    gSource = SourceCalls{kSourceFailure, 0, 0, nullptr};

    uint32_t ulRc = 99;
    EXPECT_EQ(vrktsGetDescTable(&ts, &ulRc), &desc);
    EXPECT_EQ(ulRc, 0u);
    vrktsStop(&ts);
    EXPECT_EQ(gSource.iWaits, 0);
    EXPECT_EQ(gSource.iStops, 0);

    ts.funcWaitPageSource = _waitSource;
    ts.funcStopPageSource = _stopSource;
    EXPECT_EQ(vrktsGetDescTable(&ts, &ulRc), &desc);
    EXPECT_EQ(ulRc, kSourceFailure);
    EXPECT_EQ(gSource.iWaits, 1);
    vrktsStop(&ts);
    EXPECT_EQ(gSource.iStops, 1);
    EXPECT_EQ(gSource.pLast, ts.pPageSource);
}

TEST(VrktsAccessDeathTest, ReadingWithoutAPageSourceIsAProgrammingError)
{
    vrkts ts{};
    uintptr_t uCursor = 0;
    uint32_t ulRc = 0;
    EXPECT_DEATH(vrktsGetNextPage(&ts, &uCursor, &ulRc), "pts->funcReadNextDatPage != NULL");
    EXPECT_DEATH(vrktsReadAbsolutePage(&ts, 0, nullptr, 1, 0, 0, &ulRc), "pts->funcReadAbsolutePage != NULL");
    EXPECT_DEATH(vrktsGetNextPage(nullptr, &uCursor, &ulRc), "pts != NULL");
}

// ---------------------------------------------------------------------------
// The table descriptor.

struct Column
{
    uint16_t usType, usLength, usFlags, usOffset;
};

std::vector<uint8_t> tbdescBody(const std::vector<Column>& columns)
{
    std::vector<uint8_t> body(8 * columns.size());
    for (size_t i = 0; i < columns.size(); i++) {
        put_be16(body, 8 * i, columns[i].usType);
        put_be16(body, 8 * i + 2, columns[i].usLength);
        put_be16(body, 8 * i + 4, columns[i].usFlags);
        put_be16(body, 8 * i + 6, columns[i].usOffset);
    }
    return body;
}

// Page 0 with the data file header, an empty slot 1, the table directory and
// a descriptor in slot 3 (or whatever addDesc puts there).
PageBuilder page0(uint32_t ulNbPages = 12)
{
    PageBuilder pb(4096, 2, 5, 0);
    pb.addRecord(0, std::vector<uint8_t>(24), 0, ulNbPages);
    pb.addEmpty();
    pb.addRecord(0, std::vector<uint8_t>(8));
    return pb;
}

struct DescFixture : ::testing::Test
{
    vrkts ts{};
    void SetUp() override { ts.ulPageSize = 4096; }
    void TearDown() override { vrktsDestroyDescTable(ts.pTbDesc); }

    uint32_t build(PageBuilder& pb)
    {
        EXPECT_EQ(vrktsGetDataFileHeader(&ts, pb.data()), 0u);
        EXPECT_EQ(vrktsGetTDirRec(&ts, pb.data()), 0u);
        return vrktsGetTBDesc(&ts, pb.data(), nullptr, nullptr, 1);
    }
};

TEST_F(DescFixture, OffsetsAndSizesOfTheColumns)
{
    PageBuilder pb = page0(12);
    pb.addRecord(0, tbdescBody({{1, 4, 1, 0}, {0x101, 20, 0, 5}}), 2);
    ASSERT_EQ(build(pb), 0u);
    EXPECT_EQ(ts.ulNbPages, 12u);
    ASSERT_NE(ts.pTbDesc, nullptr);
    ASSERT_EQ(ts.pTbDesc->sNbCol, 2);
    const TBDESCCOL* pCol = ts.pTbDesc->pCol;
    EXPECT_EQ(pCol[0].sColNo, 0);
    EXPECT_EQ(pCol[0].usType, 1);
    EXPECT_EQ(pCol[0].usLength, 4);
    EXPECT_EQ(pCol[0].sOffset, 0);
    EXPECT_EQ(pCol[0].sNullOffset, 4);
    EXPECT_EQ(pCol[1].sColNo, 1);
    EXPECT_EQ(pCol[1].usType, 0x101);
    EXPECT_EQ(pCol[1].sOffset, 5);
    EXPECT_EQ(pCol[1].sNullOffset, -1);
    EXPECT_EQ(pCol[1].usNeeded, 0);
    EXPECT_EQ(ts.ulFixedRecordLen, 9u);
    EXPECT_EQ(ts.ulMaxRecordSize, VRKTS_MAX_ROW);
    EXPECT_EQ(ts.pTbDesc->usLongField, 0);
    EXPECT_EQ(ts.pTbDesc->usLob, 0);
}

TEST(VrktsDesc, FixedPartSizeByTypeCode)
{
    struct Case
    {
        uint16_t usType, usLength;
        uint32_t ulSize;
    };
    const Case cases[] = {
        {2, 0x0B02, 6}, {2, 0x0A00, 6},     {2, 0x0100, 1},    {2, 0x1F05, 16}, {0x101, 300, 4},
        {0x201, 40, 4}, {0x104, 0x7FFF, 4}, {0x202, 16350, 4}, {0x108, 0, 4},   {0x109, 1, 4},
        {0x203, 2, 4},  {1, 4, 4},          {0x100, 254, 254}, {3, 8, 8},       {0x105, 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrktsColFixedSize(c.usType, c.usLength), c.ulSize) << std::hex << c.usType << " " << c.usLength;
}

TEST_F(DescFixture, LongFieldAndLobColumnsRaiseFlagsAndRecordSize)
{
    PageBuilder pb = page0();
    pb.addRecord(0, tbdescBody({{0x104, 0x7FFF, 1, 0}, {4, 2, 0, 5}, {0x203, 0, 1, 7}}), 3);
    ASSERT_EQ(build(pb), 0u);
    EXPECT_EQ(ts.pTbDesc->usLongField, 1);
    EXPECT_EQ(ts.pTbDesc->usLob, 1);
    EXPECT_EQ(ts.ulMaxRecordSize, 98077u);
    EXPECT_EQ(ts.ulFixedRecordLen, 5u + 2 + 5);
}

TEST_F(DescFixture, PointerInSlot3GivesItsPlaceWithoutFollowing)
{
    PageBuilder pb = page0();
    pb.addPointer(9, 4);
    ts.ulMaxRecordSize = 1234;
    uint32_t ulPage = 0;
    int16_t sSlot = 0;
    EXPECT_EQ(vrktsGetTBDesc(&ts, pb.data(), &ulPage, &sSlot, 0), VRKTS_RC_TBDESC_ELSEWHERE);
    EXPECT_EQ(ulPage, 9u);
    EXPECT_EQ(sSlot, 4);
    EXPECT_EQ(ts.pTbDesc, nullptr);
    EXPECT_EQ(ts.ulMaxRecordSize, 1234u);

    // The caller reads that page and asks again for the slot; a pointer there
    // is not followed any further.
    PageBuilder next(4096, 2, 5, 9);
    for (int i = 0; i < 4; i++)
        next.addEmpty();
    next.addPointer(10, 1);
    EXPECT_EQ(vrktsGetTBDesc(&ts, next.data(), &ulPage, &sSlot, 1), VRKTS_RC_NO_TBDESC);
    EXPECT_EQ(ulPage, 9u);
    EXPECT_EQ(ts.pTbDesc, nullptr);
}

// Descriptors that cannot be used: the opener reports them once as damage of
// page 0; nothing is kept, and no entry is read outside the record.
TEST_F(DescFixture, UnusableDescriptorsGiveNoDescriptor)
{
    struct Case
    {
        const char* pzcWhat;
        void (*procAdd)(PageBuilder&);
    };
    const Case cases[] = {
        {"no columns", [](PageBuilder& pb) { pb.addRecord(0, {}, 0); }},
        {"negative column count",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 0, 0}}), 0xFFFF);
         }},
        {"more columns than the record holds",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 0, 0}}), 2);
         }},
        {"fixed part beyond a row",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 0, 0}, {0x100, 200, 1, 32500}}), 2);
         }},
        {"empty slot 3", [](PageBuilder& pb) { pb.addEmpty(); }},
        {"no slot 3", [](PageBuilder&) {}},
        {"record of another type",
         [](PageBuilder& pb) {
             pb.addRecord(1, tbdescBody({{1, 4, 0, 0}}), 1);
         }},
        {"slot 3 outside the page", [](PageBuilder& pb) { pb.addEntry(4090); }},
        // Fixed parts tile the row's fixed part: a column moved into another
        // one's bytes, or past them all, is read from the wrong bytes.
        {"offset inside another column",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 1, 0}, {0x101, 20, 0, 3}}), 2);
         }},
        {"null indicator under the next column",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 1, 0}, {0x101, 20, 0, 4}}), 2);
         }},
        {"offset past the other columns",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 1, 0}, {0x101, 20, 0, 9}}), 2);
         }},
        {"two columns at one offset",
         [](PageBuilder& pb) {
             pb.addRecord(0, tbdescBody({{1, 4, 0, 0}, {1, 4, 0, 0}}), 2);
         }},
    };
    for (const Case& c : cases) {
        PageBuilder pb = page0();
        c.procAdd(pb);
        ts.ulFixedRecordLen = 77;
        EXPECT_EQ(build(pb), VRKTS_RC_NO_TBDESC) << c.pzcWhat;
        EXPECT_EQ(ts.pTbDesc, nullptr) << c.pzcWhat;
        EXPECT_EQ(ts.ulMaxRecordSize, VRKTS_MAX_ROW) << c.pzcWhat;
    }
}

TEST_F(DescFixture, PageZeroWithoutDataFileHeaderHasNoDescriptor)
{
    PageBuilder pb(4096, 2, 5, 0);
    pb.addEmpty();
    EXPECT_EQ(vrktsGetDataFileHeader(&ts, pb.data()), VRKTS_RC_NO_TBDESC);
    put_be16(pb.bytes, 0, 0xFFFF);
    EXPECT_EQ(vrktsGetDataFileHeader(&ts, pb.data()), VRKTS_RC_NO_TBDESC);
    EXPECT_EQ(vrktsGetTDirRec(&ts, pb.data()), VRKTS_RC_NO_TBDESC);
}

// ---------------------------------------------------------------------------
// Descriptors of the builder's tables, checked against their descriptions.

// Per table: count and layout of the declared columns, their kinds.
struct Declared
{
    int iColumns = 0;
    bool boLong = false, boLob = false;
};

Declared declared(const TestDatabase& db, const std::string& table)
{
    std::string out = db.python(R"(
s, n = sys.argv[3].split('.')
t = [x for x in d['tables'] if x.get('schema', d['instance'].upper()) == s and x['name'] == n][0]
types = [c['type'].upper() for c in t['columns']]
print(len(types), int(any(x.startswith('LONG ') for x in types)),
      int(any(x.split('(')[0] in ('BLOB', 'CLOB', 'DBCLOB') for x in types)))
)",
                                table);
    Declared dcl;
    std::istringstream(out) >> dcl.iColumns >> dcl.boLong >> dcl.boLob;
    return dcl;
}

// The descriptors of SMS tables of a sample against their descriptions; only
// the table named elsewhere keeps its descriptor on another page.
void checkDescriptors(const char* pzcSample, std::initializer_list<const char*> tables, const char* pzcElsewhere)
{
    SCOPED_TRACE(pzcSample);
    TestDatabase db(TestDatabase::sample(pzcSample));
    ASSERT_TRUE(db.ok()) << db.error();
    for (const char* pzcTable : tables) {
        SCOPED_TRACE(pzcTable);
        TablePages tp;
        std::string why;
        ASSERT_TRUE(loadTablePages(db, pzcTable, &tp, &why)) << why;
        vrkts ts = pagefileAccess(&tp);
        uint32_t ulRc = 0;
        uint8_t* pPage0 = vrktsReadAbsolutePage(&ts, 0, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc);
        ASSERT_NE(pPage0, nullptr);
        ASSERT_EQ(vrktsGetDataFileHeader(&ts, pPage0), 0u);
        EXPECT_EQ(ts.ulNbPages, tp.ulPages);
        ASSERT_EQ(vrktsGetTDirRec(&ts, pPage0), 0u);
        int iReads = tp.iAbsoluteReads;
        ASSERT_EQ(vrktsGetTBDesc(&ts, pPage0, nullptr, nullptr, 1), 0u);
        // Only the table whose descriptor lies elsewhere reads another page.
        EXPECT_EQ(tp.iAbsoluteReads - iReads, std::string(pzcTable) == pzcElsewhere ? 1 : 0);
        std::free(pPage0);

        Declared dcl = declared(db, pzcTable);
        const TBDESC* pDesc = ts.pTbDesc;
        ASSERT_NE(pDesc, nullptr);
        ASSERT_EQ(pDesc->sNbCol, dcl.iColumns);
        EXPECT_EQ(pDesc->usLongField, dcl.boLong);
        EXPECT_EQ(pDesc->usLob, dcl.boLob);
        // The builder lays the fixed parts out one after the other, each
        // followed by its null indicator: the sizes by type code must add up.
        int iNext = 0;
        for (int i = 0; i < pDesc->sNbCol; i++) {
            const TBDESCCOL& col = pDesc->pCol[i];
            EXPECT_EQ(col.sOffset, iNext) << "column " << i << " type " << std::hex << col.usType;
            iNext = col.sOffset + int(vrktsColFixedSize(col.usType, col.usLength));
            EXPECT_EQ(col.sNullOffset, (col.usFlags & 1) ? iNext : -1) << "column " << i;
            iNext += (col.usFlags & 1) ? 1 : 0;
        }
        EXPECT_EQ(ts.ulFixedRecordLen, uint32_t(iNext));
        vrktsDestroyDescTable(ts.pTbDesc);
    }
}

TEST(VrktsBuiltDesc, DescriptorsOfEveryColumnTypeAndRecordForm)
{
    checkDescriptors("alltypes.json", {"TEST.ALLTYPES", "TEST.FORMS", "TEST.ADDED", "TEST.EMPTY", "TEST.SMS16"},
                     "TEST.FORMS");
}

// Graphic columns of a double-byte EBCDIC code page beside their mixed and
// single-byte partners, LOBs with trailing segments, and tables whose packed
// descriptors are of older versions.
TEST(VrktsBuiltDesc, DescriptorsOfTheVariantTables)
{
    checkDescriptors("variants.json", {"VAR.EBCDIC", "VAR.EBCDICGEN", "VAR.LOBMIXED", "VAR.OLDDESC", "VAR.NEWDESC"},
                     "");
}

// The two-step protocol of the openers: the place of the record first, then
// the continuation page read by the caller.
TEST(VrktsBuiltDesc, DescriptorElsewhereInTwoSteps)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    TablePages tp;
    std::string why;
    ASSERT_TRUE(loadTablePages(db, "TEST.FORMS", &tp, &why)) << why;
    vrkts ts = pagefileAccess(&tp);
    uint32_t ulRc = 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> page0(
        vrktsReadAbsolutePage(&ts, 0, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc), &std::free);
    uint32_t ulPage = 0;
    int16_t sSlot = -1;
    ASSERT_EQ(vrktsGetTBDesc(&ts, page0.get(), &ulPage, &sSlot, 0), VRKTS_RC_TBDESC_ELSEWHERE);
    EXPECT_EQ(ulPage, 1u);
    std::unique_ptr<uint8_t, decltype(&std::free)> next(
        vrktsReadAbsolutePage(&ts, ulPage, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc), &std::free);
    ASSERT_EQ(vrktsGetTBDesc(&ts, next.get(), &ulPage, &sSlot, 1), 0u);
    ASSERT_NE(ts.pTbDesc, nullptr);
    EXPECT_EQ(ts.pTbDesc->sNbCol, 7);
    vrktsDestroyDescTable(ts.pTbDesc);
}

} // namespace
