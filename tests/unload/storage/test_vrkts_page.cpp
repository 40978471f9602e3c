// DB2 pages: slot directory and records, page numbers, validation and sector
// check bits, over pages made here and pages written by the database builder.
#include "debug_capture.h"
#include "page_builder.h"
#include "pagefile.h"
#include "obf.h"
#include "obytes.h"
#include "ochar.h"
#include "vrkts.h"
#include "vrkts_int.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

TEST(VrktsSlots, RecordsAreFoundThroughTheDirectory)
{
    PageBuilder pb;
    int16_t sRow = pb.addRecord(0x10 | VRKTS_REC_NORMAL, {1, 2, 3, 4});
    int16_t sEmpty = pb.addEmpty();
    int16_t sPtr = pb.addPointer(0x123456, 0x2A);
    int16_t sOverflow = pb.addRecord(VRKTS_REC_OVERFLOW, {9});
    ASSERT_EQ(vrktsGetSlotNumber(pb.data(), pb.size()), 4);

    uint16_t usType;
    const uint8_t* pRecord = vrktsReadSlot(pb.data(), pb.size(), sRow, &usType);
    ASSERT_EQ(pRecord, pb.data() + pb.recordAt(sRow));
    EXPECT_EQ(usType, VRKTS_REC_NORMAL); // the high nibble is not the type
    EXPECT_EQ(vrktsGetRecordLength(pRecord), 12);

    EXPECT_EQ(vrktsReadSlot(pb.data(), pb.size(), sEmpty, &usType), nullptr);
    EXPECT_EQ(usType, VRKTS_REC_EMPTY);

    pRecord = vrktsReadSlot(pb.data(), pb.size(), sPtr, &usType);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(usType, VRKTS_REC_POINTER);
    uint32_t ulPage = 0;
    int16_t sSlot = 0;
    _vrktsReadPointerRec(nullptr, pRecord, &ulPage, &sSlot);
    EXPECT_EQ(ulPage, 0x123456u);
    EXPECT_EQ(sSlot, 0x2A);

    ASSERT_NE(vrktsReadSlot(pb.data(), pb.size(), sOverflow, &usType), nullptr);
    EXPECT_EQ(usType, VRKTS_REC_OVERFLOW);
}

// Offsets taken from a page never lead outside it: the page lives in a vector
// of exactly its size, so the sanitizer sees any read past its end.
TEST(VrktsSlots, DamagedSlotsAreReportedNotFollowed)
{
    struct Case
    {
        const char* pzcWhat;
        void (*procDamage)(PageBuilder&, int16_t sSlot);
        int16_t sAsk; // slot asked for; -2 for the damaged record's own slot
    };
    const Case cases[] = {
        {"entry past the page end",
         [](PageBuilder& pb, int16_t s) {
             put_be16(pb.bytes, PageBuilder::kSlots + 2 * s, 4096 - PageBuilder::kSlots);
         },
         -2},
        {"record header across the page end",
         [](PageBuilder& pb, int16_t s) {
             put_be16(pb.bytes, PageBuilder::kSlots + 2 * s, 4096 - PageBuilder::kSlots - 4);
         },
         -2},
        {"length past the page end", [](PageBuilder& pb, int16_t s) { put_be16(pb.bytes, pb.recordAt(s) + 2, 0x7000); },
         -2},
        {"length shorter than a header", [](PageBuilder& pb, int16_t s) { put_be16(pb.bytes, pb.recordAt(s) + 2, 7); },
         -2},
        {"negative slot", [](PageBuilder&, int16_t) {}, -1},
        {"slot past the page", [](PageBuilder&, int16_t) {}, 2100},
        {"header length past the page", [](PageBuilder& pb, int16_t) { put_be16(pb.bytes, 0, 4090); }, -2},
    };
    for (const Case& c : cases) {
        PageBuilder pb;
        int16_t sSlot = pb.addRecord(0, {1, 2, 3, 4, 5, 6, 7, 8});
        c.procDamage(pb, sSlot);
        uint16_t usType = 0;
        EXPECT_EQ(vrktsReadSlot(pb.data(), pb.size(), c.sAsk == -2 ? sSlot : c.sAsk, &usType), nullptr) << c.pzcWhat;
        EXPECT_EQ(usType, VRKTS_REC_DAMAGED) << c.pzcWhat;
    }
}

TEST(VrktsSlots, SlotCountOfOddPages)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usHeader;
        int16_t sCount;
        int16_t sExpected;
    };
    const Case cases[] = {
        {"unformatted", 0xFFFF, 5, 0},
        {"directory past the page", 48, 0x7FFF, -1},
        {"negative count", 48, -3, -1},
        {"directory that just fits", 48, (4096 - 68) / 2, (4096 - 68) / 2},
        {"header length past the page", 4080, 0, -1},
        {"header shorter than its fields", 8, 0, -1},
    };
    for (const Case& c : cases) {
        PageBuilder pb;
        put_be16(pb.bytes, 0, c.usHeader);
        if (c.usHeader < 4000)
            put_be16(pb.bytes, c.usHeader, static_cast<uint16_t>(c.sCount));
        EXPECT_EQ(vrktsGetSlotNumber(pb.data(), pb.size()), c.sExpected) << c.pzcWhat;
    }
}

TEST(VrktsPageIds, NumbersAndUnformattedPages)
{
    PageBuilder pb(4096, 2, 5, 77);
    uint32_t ulRc = 99;
    EXPECT_EQ(vrktsGetLocalPageId(pb.data(), &ulRc), 77u);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(vrktsGetPoolPageId(pb.data(), &ulRc), 1077u);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(vrktsGetPoolPageId(pb.data(), nullptr), 1077u);

    put_be16(pb.bytes, 0, 0xFFFF);
    EXPECT_EQ(vrktsGetLocalPageId(pb.data(), &ulRc), 77u); // the field, all the same
    EXPECT_EQ(ulRc, VRKTS_RC_UNFORMATTED);
    ulRc = 0;
    EXPECT_EQ(vrktsGetPoolPageId(pb.data(), &ulRc), 1077u);
    EXPECT_EQ(ulRc, VRKTS_RC_UNFORMATTED);

    ulRc = 5;
    EXPECT_EQ(vrktsGetPoolPageId(nullptr, &ulRc), 0xFFFFFFFFu);
    EXPECT_EQ(ulRc, 5u);
}

TEST(VrktsValidate, ChecksPoolTypeRevisionBitsAndDirectory)
{
    struct Case
    {
        const char* pzcWhat;
        void (*procChange)(PageBuilder&);
        uint32_t ulExpectedPool;
        int boNoCbits;
        uint32_t ulRc;
    };
    const Case cases[] = {
        {"good data page", [](PageBuilder&) {}, 2, 0, 0},
        {"revision 3", [](PageBuilder& pb) { pb.bytes[8] = 0x13; }, 2, 0, 0},
        {"other tablespace", [](PageBuilder&) {}, 3, 0, VRKTS_RC_REJECTED},
        {"revision 5", [](PageBuilder& pb) { pb.bytes[8] = 5; }, 2, 0, VRKTS_RC_REJECTED},
        {"unknown object type", [](PageBuilder& pb) { pb.bytes[22] = 0x10; }, 2, 0, VRKTS_RC_REJECTED},
        {"cleared check bit", [](PageBuilder& pb) { pb.bytes[512 * 5] &= 0xFE; }, 2, 0, VRKTS_RC_REJECTED},
        {"cleared check bit, not tested", [](PageBuilder& pb) { pb.bytes[512 * 5] &= 0xFE; }, 2, 1, 0},
        {"extent map page",
         [](PageBuilder& pb) {
             pb.bytes[22] = 0x40;
             pb.bytes[8] = 9;
         },
         2, 0, VRKTS_RC_EMP_PAGE},
        {"extent map page, bad bit",
         [](PageBuilder& pb) {
             pb.bytes[22] = 0x40;
             pb.bytes[512] = 0;
         },
         2, 0, VRKTS_RC_REJECTED},
    };
    for (const Case& c : cases) {
        PageBuilder pb(4096, 2, 5, 7);
        pb.addRecord(0, {1, 2});
        c.procChange(pb);
        uint32_t ulObjectPage = 0;
        uint16_t usObjectId = 0xEEEE;
        EXPECT_EQ(vrktsValidatePage(pb.data(), &ulObjectPage, c.ulExpectedPool, &usObjectId, pb.size(), c.boNoCbits),
                  c.ulRc)
            << c.pzcWhat;
        bool boAccepted = c.ulRc == 0 || c.ulRc == VRKTS_RC_EMP_PAGE;
        EXPECT_EQ(usObjectId, boAccepted ? 5 : 0) << c.pzcWhat;
        EXPECT_EQ(ulObjectPage, boAccepted ? 7u : 0u) << c.pzcWhat;
    }
}

// Validation tells why it refused a page, in the module's debug lines only.
TEST(VrktsValidate, RejectionsSayWhyUnderTheDebugWord)
{
    struct Case
    {
        void (*procChange)(PageBuilder&);
        uint32_t ulExpectedPool;
        const char* pzcLine;
    };
    const Case cases[] = {
        {[](PageBuilder&) {}, 3, "#Z# Rejected poolpage(1007) pagenum(7): BAD TS 2\n"},
        {[](PageBuilder& pb) {
             pb.bytes[8] = 0x05;
             pb.bytes[9] = 0x21;
         },
         2, "#Z# Rejected poolpage(1007) pagenum(7): BAD VERSION (revnum 0x521)\n"},
        {[](PageBuilder& pb) { pb.bytes[22] = 0x12; }, 2, "#Z# Rejected poolpage(1007) pagenum(7): BAD TYPE 12\n"},
        {[](PageBuilder& pb) { pb.bytes[1024] = 0; }, 2, "#Z# Rejected poolpage(1007) pagenum(7): BAD CBITS\n"},
        {[](PageBuilder& pb) { pb.bytes[22] = 0x40; }, 2,
         "#Z# Found poolpage(1007) pagenum(7): EMP_PAGE (object type 0x40)\n"},
    };
    DebugCapture capture("$TSD");
    for (const Case& c : cases) {
        PageBuilder pb(4096, 2, 5, 7);
        c.procChange(pb);
        uint32_t ulObjectPage;
        uint16_t usObjectId;
        (void)vrktsValidatePage(pb.data(), &ulObjectPage, c.ulExpectedPool, &usObjectId, pb.size(),
                                0); // only the debug lines count here
        EXPECT_NE(capture.text().find(c.pzcLine), std::string::npos) << c.pzcLine << capture.text();
    }
}

TEST(VrktsDump, PageHeadInLinesOf16Bytes)
{
    DebugCapture capture("$TSD");
    PageBuilder pb(4096, 2, 0x41, 7);
    pb.bytes[23] = 0x80; // shown as a dot, as a signed character below 0x20
    vrktsDumpPageHead(pb.data(), pb.size());
    std::string text = capture.text();
    EXPECT_NE(text.find("Head page 1007\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    0x00 : 00 30 00 00 00 00 00 00 04 00 00 00 00 00 00 00 .0..............\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" : 00 00 03 EF 00 41 00 80 00 00 00 00 00 00 00 07 .....A..........\n"), std::string::npos)
        << text;
    // Three lines for the 48 header bytes, none for the data-page header.
    EXPECT_EQ(text.find(" : 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................\n"),
              text.rfind(" : 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................\n"));

    // An unformatted header length dumps no more than the page.
    put_be16(pb.bytes, 0, 0xFFFF);
    vrktsDumpPageHead(pb.data(), pb.size());
    vrktsDumpRecType(pb.data(), pb.size(), 0);
}

// The extent-map dump of the backup reader's switch: only map pages of the
// tablespace, of a known revision, whose object is in the set.
TEST(VrktsDump, ExtentMapPagesOfTheWantedObjectsOnly)
{
    struct Case
    {
        const char* pzcWhat;
        void (*procChange)(PageBuilder&);
        uint32_t ulPoolId;
        bool boDumped;
    };
    const Case cases[] = {
        {"wanted map page", [](PageBuilder&) {}, 2, true},
        {"data page", [](PageBuilder& pb) { pb.bytes[22] = 0; }, 2, false},
        {"other tablespace", [](PageBuilder&) {}, 3, false},
        {"tablespace 0", [](PageBuilder& pb) { put_be32(pb.bytes, VRKTS_PH_POOL_ID, 0); }, 0, false},
        {"object not in the set", [](PageBuilder& pb) { put_be16(pb.bytes, VRKTS_PH_OBJECT_ID, 6); }, 2, false},
        {"revision 2", [](PageBuilder& pb) { pb.bytes[8] = 2; }, 2, false},
    };
    std::unique_ptr<obf, decltype(&obfDestroy)> set(obfCreate(64), &obfDestroy);
    obfSet(set.get(), 5);
    for (const Case& c : cases) {
        DebugCapture capture("$CHARD");
        PageBuilder pb(4096, 2, 5, 7);
        pb.bytes[22] = VRKTS_OBJ_EMP;
        c.procChange(pb);
        vrktsValidateEMPPage(pb.data(), c.ulPoolId, set.get(), pb.size());
        EXPECT_EQ(capture.text().find("Dump buffer of size 4096") != std::string::npos, c.boDumped) << c.pzcWhat;
    }
}

TEST(VrktsValidate, SlotDirectoryCheckOfADeliveredPage)
{
    // A row of format 1 in slot 0, at the page end.
    constexpr uint32_t F1 = 0x01000000;
    struct Case
    {
        const char* pzcWhat;
        void (*procChange)(PageBuilder&);
        uint32_t ulRc;
        int16_t sSlot;
        const char* pzcWhy;
    };
    const Case cases[] = {
        {"good page", [](PageBuilder&) {}, 0, -1, nullptr},
        {"empty slots only", [](PageBuilder& pb) { pb.addEmpty(); }, 0, -1, nullptr},
        {"pointer, overflow and compressed rows",
         [](PageBuilder& pb) {
             pb.addPointer(9, 1);
             pb.addRecord(VRKTS_REC_OVERFLOW, {1}, 0, F1);
             pb.addRecord(0, {4, 4}, 0, 0x02000000);
         },
         0, -1, nullptr},
        {"header length past the page", [](PageBuilder& pb) { put_be16(pb.bytes, 0, 4090); }, VRKTS_RC_REJECTED, -1,
         "its header length lies beyond the page"},
        {"slot count past the page", [](PageBuilder& pb) { pb.setSlotCount(0x7FFF); }, VRKTS_RC_REJECTED, -1,
         "its slot directory lies beyond the page"},
        {"negative slot count", [](PageBuilder& pb) { pb.setSlotCount(-1); }, VRKTS_RC_REJECTED, -1,
         "its slot directory lies beyond the page"},
        {"record past the page", [](PageBuilder& pb) { pb.addEntry(4090); }, VRKTS_RC_REJECTED, 1,
         "its record lies beyond the page"},
        {"unformatted", [](PageBuilder& pb) { put_be16(pb.bytes, 0, 0xFFFF); }, VRKTS_RC_REJECTED, -1,
         "its header length lies beyond the page"},
        {"record in the slot directory",
         [](PageBuilder& pb) {
             // Slot 2 points 8 bytes into a directory of 40 entries, where
             // slot 5's entry reads as the length of a record of 16 bytes.
             for (int i = 1; i < 40; i++)
                 pb.addEmpty();
             put_be16(pb.bytes, PageBuilder::kSlots + 4, 8);
             put_be16(pb.bytes, PageBuilder::kSlots + 10, 16);
         },
         VRKTS_RC_REJECTED, 2, "it points into the slot directory"},
        {"unknown record type", [](PageBuilder& pb) { pb.addRecord(7, {1}, 0, F1); }, VRKTS_RC_REJECTED, 1,
         "its record type is unknown"},
        // The high nibble too: 0xF2 is no pointer record.
        {"record type byte with bits above the type", [](PageBuilder& pb) { pb.addRecord(0xF2, {1}, 0, F1); },
         VRKTS_RC_REJECTED, 1, "its record type is unknown"},
        {"header length of no data page", [](PageBuilder& pb) { put_be16(pb.bytes, 0, 256); }, VRKTS_RC_REJECTED, -1,
         "its header length is not that of a data page"},
        // The table has 16 pages; this one is page 7.
        {"pointer past the table", [](PageBuilder& pb) { pb.addPointer(16, 1); }, VRKTS_RC_REJECTED, 1,
         "its pointer record points past the table's pages"},
        {"pointer to its own page", [](PageBuilder& pb) { pb.addPointer(7, 1); }, VRKTS_RC_REJECTED, 1,
         "its pointer record points to its own page"},
        {"format 3", [](PageBuilder& pb) { pb.addRecord(0, {1}, 0, 0x03000000); }, VRKTS_RC_REJECTED, 1,
         "its record format is neither 1 nor 2"},
        {"format 0", [](PageBuilder& pb) { pb.addRecord(0, {1}, 0, 0); }, VRKTS_RC_REJECTED, 1,
         "its record format is neither 1 nor 2"},
        {"record inside another",
         [](PageBuilder& pb) {
             // Slot 1's row holds what reads as a row of 8 bytes, where slot 2 points.
             pb.addRecord(0, {0, 0, 0, 8, 1, 0, 0, 0, 9, 9, 9, 9}, 0, F1);
             pb.addEntry(static_cast<uint16_t>(pb.recordAt(1) - PageBuilder::kSlots + 8));
         },
         VRKTS_RC_REJECTED, 2, "its record overlaps another slot's record"},
        {"record into the next one",
         [](PageBuilder& pb) {
             pb.addRecord(0, std::vector<uint8_t>(20, 9), 0, F1);
             put_be16(pb.bytes, pb.recordAt(1) + 2, 30); // 2 bytes into slot 0's record
         },
         VRKTS_RC_REJECTED, 0, "its record overlaps another slot's record"},
    };
    for (const Case& c : cases) {
        PageBuilder pb;
        pb.addRecord(0, {1, 2}, 0, F1);
        c.procChange(pb);
        // Types, formats and pointers are the business of row pages alone.
        bool boRowsOnly = c.pzcWhy != nullptr && (std::strstr(c.pzcWhy, "type") || std::strstr(c.pzcWhy, "format") ||
                                                  std::strstr(c.pzcWhy, "pointer"));
        EXPECT_EQ(vrktsCheckSlotDirectory(pb.data(), pb.size()), boRowsOnly ? 0u : c.ulRc) << c.pzcWhat;
        int16_t sSlot = 99;
        const char* pzcWhy = "unset";
        EXPECT_EQ(vrktsCheckRecords(pb.data(), pb.size(), 16, &sSlot, &pzcWhy), c.ulRc) << c.pzcWhat;
        EXPECT_EQ(sSlot, c.sSlot) << c.pzcWhat;
        EXPECT_STREQ(pzcWhy, c.pzcWhy) << c.pzcWhat;
    }
}

// A DMS table's pointers hold pool pages: its own is the page's pool page,
// and the limit is the tablespace's.
TEST(VrktsValidate, PointersOfDmsPagesNamePoolPages)
{
    struct Case
    {
        uint32_t ulTarget;
        uint32_t ulRc;
        const char* pzcWhy;
    };
    const Case cases[] = {
        {7, 0, nullptr}, // object page 7 is this page; pool page 7 is another
        {1007, VRKTS_RC_REJECTED, "its pointer record points to its own page"},
        {5000, VRKTS_RC_REJECTED, "its pointer record points past the tablespace's pages"},
        {4999, 0, nullptr},
    };
    for (const Case& c : cases) {
        PageBuilder pb;
        pb.addPointer(c.ulTarget, 1);
        int16_t sSlot = 99;
        const char* pzcWhy = nullptr;
        EXPECT_EQ(vrktsCheckRecords(pb.data(), pb.size(), 5000, &sSlot, &pzcWhy, 1), c.ulRc) << c.ulTarget;
        EXPECT_STREQ(pzcWhy, c.pzcWhy) << c.ulTarget;
    }
}

// Over an object, the place each pointer record names holds an overflow
// record: the links of its pages then sum to nothing, in any order. A pointer
// to any other place, or an overflow record no pointer names, leaves a sum
// that shows it, SMS (object pages) and DMS (pool pages) alike.
TEST(VrktsValidate, LinksOfPointersAndOverflowRecordsBalance)
{
    constexpr uint32_t F1 = 0x01000000;
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulTarget; // page the pointer on page 7 names, slot 1 (0: none)
        bool boPool;
        bool boBalanced;
    };
    const Case cases[] = {
        {"pointer to the overflow record", 9, false, true},         {"the same in pool pages", 1009, true, true},
        {"object page where pool pages count", 9, true, false},     {"pointer to another page", 10, false, false},
        {"overflow record that no pointer names", 0, false, false},
    };
    for (const Case& c : cases) {
        PageBuilder pbPointer(4096, 2, 5, 7), pbOverflow(4096, 2, 5, 9);
        pbPointer.addRecord(0, {1}, 0, F1);
        if (c.ulTarget != 0)
            pbPointer.addPointer(c.ulTarget, 1);
        pbOverflow.addRecord(0, {1}, 0, F1);
        pbOverflow.addRecord(VRKTS_REC_OVERFLOW, {2}, 0, F1);
        vrktsPageLinks sum = {};
        for (PageBuilder* ppb : {&pbOverflow, &pbPointer}) {
            vrktsPageLinks links = {};
            ASSERT_EQ(
                vrktsCheckRecords(ppb->data(), ppb->size(), 5000, nullptr, nullptr, c.boPool, nullptr, nullptr, &links),
                0u)
                << c.pzcWhat;
            vrktsAddLinks(&sum, links);
        }
        EXPECT_EQ(sum.ullHash == 0 && sum.iPointers == sum.iOverflows, c.boBalanced) << c.pzcWhat;
        EXPECT_EQ(sum.iPointers, c.ulTarget != 0 ? 1 : 0) << c.pzcWhat;
        EXPECT_EQ(sum.iOverflows, 1) << c.pzcWhat;
    }
    // A page that fails gives no links.
    PageBuilder pb;
    pb.addPointer(16, 1);
    vrktsPageLinks links = {1, 1, 1};
    EXPECT_EQ(vrktsCheckRecords(pb.data(), pb.size(), 16, nullptr, nullptr, 0, nullptr, nullptr, &links),
              VRKTS_RC_REJECTED);
    EXPECT_EQ(links.ullHash, 0u);
    EXPECT_EQ(links.iPointers, 0);
}

// Records lie in slot order one way or the other, or in none: an overlap
// is found, and only an overlap, whatever the order of the slots.
TEST(VrktsValidate, OverlapFoundInEveryOrderOfTheSlots)
{
    constexpr uint32_t F1 = 0x01000000;
    for (bool boOverlap : {false, true}) {
        int aiOrder[] = {0, 1, 2, 3};
        do {
            PageBuilder pb;
            for (int i = 0; i < 4; i++)
                pb.addRecord(0, std::vector<uint8_t>(12, 9), 0, F1);
            // The records stand in the page from the end down; slot s gets
            // the record aiOrder[s].
            std::vector<uint16_t> entries;
            for (int i = 0; i < 4; i++)
                entries.push_back(get_be16(pb.bytes, PageBuilder::kSlots + 2 * size_t(i)));
            for (int s = 0; s < 4; s++)
                put_be16(pb.bytes, PageBuilder::kSlots + 2 * size_t(s), entries[size_t(aiOrder[s])]);
            // The record lowest in the page reaches 2 bytes into the next one.
            if (boOverlap)
                put_be16(pb.bytes, PageBuilder::kSlots + entries[3] + 2, 22);
            int16_t sSlot = 99;
            const char* pzcWhy = nullptr;
            uint32_t ulRc = vrktsCheckRecords(pb.data(), pb.size(), 1, &sSlot, &pzcWhy);
            std::string strOrder = std::to_string(aiOrder[0]) + std::to_string(aiOrder[1]) +
                                   std::to_string(aiOrder[2]) + std::to_string(aiOrder[3]);
            EXPECT_EQ(ulRc, boOverlap ? VRKTS_RC_REJECTED : 0u) << strOrder;
            if (boOverlap) {
                // The slot of the record that was reached: record 2.
                int iSlotOf2 = static_cast<int>(std::find(aiOrder, aiOrder + 4, 2) - aiOrder);
                EXPECT_EQ(sSlot, iSlotOf2) << strOrder;
                EXPECT_STREQ(pzcWhy, "its record overlaps another slot's record") << strOrder;
            }
        } while (std::next_permutation(aiOrder, aiOrder + 4));
    }
}

// The rows a page's check lists are those a walk of its slots finds, normal
// and overflow, in slot order, whatever order the records stand in; a page
// it rejects lists none. A page as full of rows as it can be lists them all.
TEST(VrktsValidate, ListedRowsAreThoseOfTheSlotWalk)
{
    constexpr uint32_t F1 = 0x01000000;
    using Rows = std::vector<std::pair<uint16_t, int16_t>>;
    auto walked = [](PageBuilder& pb) {
        Rows rows;
        for (int16_t s = 0; s < vrktsGetSlotNumber(pb.data(), pb.size()); s++) {
            uint16_t usType = 0;
            const uint8_t* R = vrktsReadSlot(pb.data(), pb.size(), s, &usType);
            if (R != nullptr && (usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW))
                rows.emplace_back(static_cast<uint16_t>(R - pb.data()), s);
        }
        return rows;
    };
    struct Case
    {
        const char* pzcWhat;
        void (*procFill)(PageBuilder&);
        bool boPasses;
    };
    const Case cases[] = {
        {"rows among empty, pointer, overflow and compressed slots",
         [](PageBuilder& pb) {
             pb.addRecord(0, {1, 2}, 0, F1);
             pb.addEmpty();
             pb.addPointer(9, 1);
             pb.addRecord(VRKTS_REC_OVERFLOW, {1}, 0, F1);
             pb.addRecord(0, {4, 4}, 0, 0x02000000);
             pb.addEmpty();
             pb.addRecord(0, {3}, 0, F1);
         },
         true},
        {"records in no order of the slots",
         [](PageBuilder& pb) {
             for (int i = 0; i < 5; i++)
                 pb.addRecord(0, std::vector<uint8_t>(size_t(i + 1), 9), 0, F1);
             std::vector<uint16_t> entries;
             for (int i = 0; i < 5; i++)
                 entries.push_back(get_be16(pb.bytes, PageBuilder::kSlots + 2 * size_t(i)));
             const int aiOrder[] = {3, 0, 4, 1, 2};
             for (int i = 0; i < 5; i++)
                 put_be16(pb.bytes, PageBuilder::kSlots + 2 * size_t(i), entries[size_t(aiOrder[i])]);
         },
         true},
        {"only empty slots and pointers",
         [](PageBuilder& pb) {
             pb.addEmpty();
             pb.addPointer(3, 2);
         },
         true},
        {"as many rows as the page holds",
         [](PageBuilder& pb) {
             // Each row takes its 8-byte header and a 2-byte slot entry.
             for (size_t n = 0; pb.size() - PageBuilder::kSlots - 10 * n >= 10; n++)
                 pb.addRecord(0, {}, 0, F1);
         },
         true},
        {"overlapping records",
         [](PageBuilder& pb) {
             pb.addRecord(0, std::vector<uint8_t>(20, 9), 0, F1);
             pb.addRecord(0, std::vector<uint8_t>(20, 9), 0, F1);
             put_be16(pb.bytes, pb.recordAt(1) + 2, 30);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        PageBuilder pb;
        c.procFill(pb);
        std::vector<vrktsPageRow> arow(vrktsRowsMax(pb.size()) + 1, vrktsPageRow{0xAAAA, -2});
        uint16_t usRows = 0;
        uint32_t ulRc = vrktsCheckRecords(pb.data(), pb.size(), 16, nullptr, nullptr, 0, arow.data(), &usRows);
        ASSERT_EQ(ulRc == 0, c.boPasses);
        if (!c.boPasses) {
            EXPECT_EQ(usRows, VRKTS_ROWS_UNLISTED);
            continue;
        }
        Rows listed;
        for (uint16_t i = 0; i < usRows; i++)
            listed.emplace_back(arow[i].usAt, arow[i].sSlot);
        EXPECT_EQ(listed, walked(pb));
        // Nothing past the page's most.
        EXPECT_EQ(arow.back().sSlot, -2);
    }
    // Bytes of the directory and the records changed at random: whatever a
    // passing page holds, its list is the walk's and each listed row lies
    // inside the page, after the directory.
    std::mt19937 gen(20261220);
    PageBuilder good;
    cases[0].procFill(good);
    int iPassed = 0, iChanged = 0;
    for (int i = 0; i < 20000; i++) {
        PageBuilder pb = good;
        const int16_t sSlots = vrktsGetSlotNumber(good.data(), good.size());
        for (int k = int(gen() % 3); k >= 0; k--) {
            auto sl = static_cast<int16_t>(gen() % uint32_t(sSlots));
            switch (gen() % 4) {
            case 0: // a slot emptied, or pointed anywhere
                put_be16(pb.bytes, PageBuilder::kSlots + 2 * size_t(sl),
                         gen() % 2 ? VRKTS_SLOT_EMPTY : static_cast<uint16_t>(gen()));
                break;
            case 1: // a record of another type
                if (get_be16(good.bytes, PageBuilder::kSlots + 2 * size_t(sl)) != VRKTS_SLOT_EMPTY)
                    pb.bytes[good.recordAt(sl)] = static_cast<uint8_t>(gen() % 2 ? gen() % 8 : gen());
                break;
            case 2: // fewer slots, or another count
                pb.setSlotCount(gen() % 2 ? sl : static_cast<int16_t>(gen()));
                break;
            default: // any byte from the directory on
                pb.bytes[PageBuilder::kHeader + gen() % (pb.size() - PageBuilder::kHeader)] =
                    static_cast<uint8_t>(gen());
            }
        }
        std::vector<vrktsPageRow> arow(vrktsRowsMax(pb.size()));
        uint16_t usRows = 0;
        if (vrktsCheckRecords(pb.data(), pb.size(), 16, nullptr, nullptr, 0, arow.data(), &usRows) != 0) {
            ASSERT_EQ(usRows, VRKTS_ROWS_UNLISTED);
            continue;
        }
        Rows listed;
        size_t ulDirEnd = PageBuilder::kSlots + 2 * size_t(vrktsGetSlotNumber(pb.data(), pb.size()));
        for (uint16_t r = 0; r < usRows; r++) {
            ASSERT_GE(arow[r].usAt, ulDirEnd);
            ASSERT_LE(arow[r].usAt + size_t(get_be16(pb.bytes, arow[r].usAt + 2)), pb.size());
            listed.emplace_back(arow[r].usAt, arow[r].sSlot);
        }
        ASSERT_EQ(listed, walked(pb)) << "change " << i;
        iPassed++;
        iChanged += pb.bytes != good.bytes && listed != walked(good);
    }
    // Both outcomes come often, and passing pages of other rows too.
    EXPECT_GT(iPassed, 2000);
    EXPECT_LT(iPassed, 18000);
    EXPECT_GT(iChanged, 2000);
}

// Page 0's control records are no rows: their byte 4 is no format. From slot
// 4 on, page 0 holds rows like any page.
TEST(VrktsValidate, ControlRecordsOfPage0HaveNoFormat)
{
    PageBuilder pb(4096, 2, 5, 0);
    pb.addRecord(0, std::vector<uint8_t>(24), 0, 1500); // data file header: a page count at byte 4
    pb.addEmpty();
    pb.addRecord(0, std::vector<uint8_t>(8));
    pb.addRecord(0, {0, 1, 0, 4, 0, 0, 0, 0}, 1, 0x05000000);
    int16_t sSlot = 0;
    const char* pzcWhy = nullptr;
    EXPECT_EQ(vrktsCheckRecords(pb.data(), pb.size(), 1, &sSlot, &pzcWhy), 0u);
    pb.addRecord(0, {1}, 0, 0x05000000);
    EXPECT_EQ(vrktsCheckRecords(pb.data(), pb.size(), 1, &sSlot, &pzcWhy), VRKTS_RC_REJECTED);
    EXPECT_EQ(sSlot, 4);
}

// Saved bits go back to the sector they came from: sector s of k = min(n, 31)
// takes bit k - s of the first mask, sector s >= 32 bit 63 - s of the second.
TEST(VrktsCbits, RestoreTakesEachSectorsBitFromItsMask)
{
    struct Case
    {
        uint32_t ulPageSize;
        uint32_t ulMask0;
        uint32_t ulMask1;
        std::vector<int> sectorsSet; // sectors whose bit comes back 1
    };
    const Case cases[] = {
        {4096, 0x40, 0, {1}},
        {4096, 0x01, 0, {7}},
        {4096, 0x7F, 0, {1, 2, 3, 4, 5, 6, 7}},
        {8192, 0x4000, 0, {1}},
        {16384, 0x1, 0xFFFFFFFF, {31}}, // no second mask below 32 KiB
        {32768, 0x40000000, 0, {1}},
        {32768, 0x1, 0x80000000, {31, 32}},
        {32768, 0, 0x1, {63}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> page(c.ulPageSize, 0xFF);
        uint8_t acMasks[8];
        put_be32(std::span<uint8_t>(acMasks), 0, c.ulMask0);
        put_be32(std::span<uint8_t>(acMasks), 4, c.ulMask1);
        sqlbRestaureBits(page.data(), static_cast<int32_t>(page.size()), acMasks);
        for (uint32_t s = 0; s < c.ulPageSize / 512; s++) {
            bool boSet = s == 0 || std::find(c.sectorsSet.begin(), c.sectorsSet.end(), int(s)) != c.sectorsSet.end();
            EXPECT_EQ(page[s * 512], boSet ? 0xFF : 0xFE) << c.ulPageSize << " sector " << s;
            EXPECT_EQ(page[s * 512 + 1], 0xFF);
        }
        EXPECT_EQ(sqlbTestCbits(page.data(), static_cast<int32_t>(page.size())),
                  c.sectorsSet.size() == c.ulPageSize / 512 - 1 ? 1 : 0);
    }
    uint8_t acOneSector[512] = {};
    EXPECT_EQ(sqlbTestCbits(acOneSector, 512), 1);
}

// ---------------------------------------------------------------------------
// Pages the builder wrote.

// Reads every row record of the table in page and slot order: normal and
// overflow records of data pages, without page 0's control records and the
// record that slot 3's pointer designates.
struct RowWalk
{
    std::vector<const uint8_t*> rows;
    int iPointers = 0;
    int iEmpty = 0;
};

RowWalk walkRows(TablePages& tp)
{
    RowWalk walk;
    vrkts ts = pagefileAccess(&tp);
    uint32_t ulDescPage = UINT32_MAX;
    int16_t sDescSlot = -1;
    uintptr_t uCursor = 0;
    uint32_t ulRc = 0;
    while (uint8_t* pPage = vrktsGetNextPage(&ts, &uCursor, &ulRc)) {
        uint32_t ulObjectPage = 0;
        uint16_t usObjectId = 0;
        // Delivered pages have their sector bits restored already.
        EXPECT_EQ(vrktsValidatePage(pPage, &ulObjectPage, tp.ulPoolId, &usObjectId, tp.ulPageSize, 1), 0u);
        EXPECT_EQ(usObjectId, tp.usTableId);
        EXPECT_EQ(ulObjectPage, uCursor - 1);
        EXPECT_EQ(vrktsCheckSlotDirectory(pPage, tp.ulPageSize), 0u);
        int16_t sCount = vrktsGetSlotNumber(pPage, tp.ulPageSize);
        for (int16_t s = 0; s < sCount; s++) {
            uint16_t usType;
            const uint8_t* pRecord = vrktsReadSlot(pPage, tp.ulPageSize, s, &usType);
            if (ulObjectPage == 0 && s <= 3) {
                if (s == 3 && usType == VRKTS_REC_POINTER)
                    _vrktsReadPointerRec(&ts, pRecord, &ulDescPage, &sDescSlot);
                continue;
            }
            if (usType == VRKTS_REC_EMPTY) {
                walk.iEmpty++;
            } else if (usType == VRKTS_REC_POINTER) {
                walk.iPointers++;
            } else if (ulObjectPage != ulDescPage || s != sDescSlot) {
                EXPECT_TRUE(usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW) << usType;
                walk.rows.push_back(pRecord);
            }
        }
    }
    EXPECT_EQ(ulRc, VRKTS_RC_EOF);
    return walk;
}

int32_t firstInteger(const uint8_t* pRecord)
{
    return static_cast<int32_t>(get_be32(obytes(pRecord, 12), VRKTS_REC_HEADER));
}

TEST(VrktsBuiltPages, SmallTableRowsComeInManifestOrder)
{
    TestDatabase db(TestDatabase::sample("small.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    TablePages tp;
    std::string why;
    ASSERT_TRUE(loadTablePages(db, "DB2INST1.EMPLOYEE", &tp, &why)) << why;
    ASSERT_EQ(tp.pages.size(), tp.ulPages);

    RowWalk walk = walkRows(tp);
    ASSERT_EQ(walk.rows.size(), tp.manifest.size());
    for (size_t i = 0; i < walk.rows.size(); i++) {
        EXPECT_EQ(vrktsGetRecordLength(walk.rows[i]) >= 12, true);
        // EMPNO, INTEGER NOT NULL, is the first fixed part of every row.
        EXPECT_EQ(std::to_string(firstInteger(walk.rows[i])), tp.manifest[i].substr(0, tp.manifest[i].find('\t')));
    }
}

// Every record form: compressed, overflowed (pointer in the row's slot),
// deleted (empty slot), the descriptor elsewhere, a partial last extent, over
// several containers.
TEST(VrktsBuiltPages, RecordFormsOfEveryKindAreWalked)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    TablePages tp;
    std::string why;
    ASSERT_TRUE(loadTablePages(db, "TEST.FORMS", &tp, &why)) << why;
    ASSERT_EQ(tp.files.size(), 3u);

    RowWalk walk = walkRows(tp);
    EXPECT_EQ(walk.rows.size(), tp.manifest.size());
    EXPECT_EQ(walk.rows.size(), tp.ulRows);
    EXPECT_GT(walk.iPointers, 0);
    EXPECT_GT(walk.iEmpty, 0);
    int iCompact = 0;
    for (const uint8_t* pRow : walk.rows)
        iCompact += pRow[4] == 2;
    EXPECT_GT(iCompact, 0);
}

// The tab-separated fields of a manifest line.
std::vector<std::string> manifestFields(const std::string& line)
{
    std::vector<std::string> v;
    size_t ulStart = 0;
    for (size_t ulTab; (ulTab = line.find('\t', ulStart)) != std::string::npos; ulStart = ulTab + 1)
        v.push_back(line.substr(ulStart, ulTab - ulStart));
    v.push_back(line.substr(ulStart));
    return v;
}

// A manifest field's text: \\, \t, \n, \r and \xHH stand for their characters.
std::string unescaped(const std::string& field)
{
    std::string s;
    for (size_t i = 0; i < field.size(); i++) {
        if (field[i] != '\\' || i + 1 >= field.size()) {
            s += field[i];
            continue;
        }
        char c = field[++i];
        if (c == 'x' && i + 2 < field.size()) {
            s += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            s += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
    }
    return s;
}

// A manifest text as DB2 stores it in a code page.
std::string encoded(const std::string& field, uint16_t usCcsid)
{
    std::string utf8 = unescaped(field);
    ochar* pchar = ocharCreateFromFixed(utf8.data(), static_cast<int>(utf8.size()), 1208);
    EXPECT_EQ(ocharConvert(pchar, usCcsid), 0) << utf8;
    std::string s(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
    ocharDestroy(pchar);
    return s;
}

// The bytes of column c of a row in the standard record form: the fixed part,
// or for a varying column the bytes its offset and length point to.
std::string columnBytes(const uint8_t* pRecord, const TBDESCCOL& col)
{
    const uint8_t* pData = pRecord + VRKTS_REC_HEADER;
    obytes fixed(pData + col.sOffset, 4);
    if (col.usType == VRKTS_COL_VARCHAR || col.usType == VRKTS_COL_VARGRAPHIC)
        return std::string(reinterpret_cast<const char*>(pData + get_be16(fixed, 0)), get_be16(fixed, 2));
    return std::string(reinterpret_cast<const char*>(pData + col.sOffset), vrktsColFixedSize(col.usType, col.usLength));
}

// The variants' SMS tables: rows in manifest order; in the rows of standard
// form, the graphic columns of the double-byte EBCDIC code page 16684 and
// their mixed (930) and single-byte (290) partners hold the manifest's texts
// in their code pages.
TEST(VrktsBuiltPages, VariantRowsHoldTheirTextsInTheirCodePages)
{
    TestDatabase db(TestDatabase::sample("variants.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    struct Column
    {
        size_t ulIndex;
        uint16_t usCcsid;
    };
    struct Case
    {
        const char* pzcTable;
        std::vector<Column> columns;
    };
    const Case cases[] = {
        {"VAR.EBCDIC", {{1, 16684}, {2, 16684}, {5, 930}, {6, 930}, {7, 290}, {8, 290}}},
        {"VAR.EBCDICGEN", {{1, 16684}, {2, 16684}, {3, 930}}},
        {"VAR.OLDDESC", {}},
        {"VAR.NEWDESC", {}},
        {"VAR.LOBMIXED", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        TablePages tp;
        std::string why;
        ASSERT_TRUE(loadTablePages(db, c.pzcTable, &tp, &why)) << why;
        vrkts ts = pagefileAccess(&tp);
        uint32_t ulRc = 0;
        std::unique_ptr<uint8_t, decltype(&std::free)> page0(
            vrktsReadAbsolutePage(&ts, 0, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc), &std::free);
        ASSERT_NE(page0, nullptr);
        ASSERT_EQ(vrktsGetTBDesc(&ts, page0.get(), nullptr, nullptr, 1), 0u);
        std::unique_ptr<TBDESC, decltype(&vrktsDestroyDescTable)> desc(ts.pTbDesc, &vrktsDestroyDescTable);

        RowWalk walk = walkRows(tp);
        ASSERT_EQ(walk.rows.size(), tp.manifest.size());
        EXPECT_EQ(walk.rows.size(), tp.ulRows);
        int iCompared = 0;
        for (size_t i = 0; i < walk.rows.size(); i++) {
            std::vector<std::string> fields = manifestFields(tp.manifest[i]);
            ASSERT_FALSE(fields.empty());
            // Value-compressed records (format 2) have a form of their own.
            if (walk.rows[i][4] != 1)
                continue;
            EXPECT_EQ(std::to_string(firstInteger(walk.rows[i])), fields[0]) << i;
            for (const Column& col : c.columns) {
                ASSERT_LT(col.ulIndex, fields.size());
                const TBDESCCOL& d = desc->pCol[col.ulIndex];
                bool boNull = d.sNullOffset >= 0 && walk.rows[i][VRKTS_REC_HEADER + d.sNullOffset] != 0;
                EXPECT_EQ(boNull, fields[col.ulIndex] == "\\N") << "row " << i << " column " << col.ulIndex;
                if (boNull)
                    continue;
                EXPECT_EQ(columnBytes(walk.rows[i], d), encoded(fields[col.ulIndex], col.usCcsid))
                    << "row " << i << " column " << col.ulIndex;
                iCompared++;
            }
        }
        if (!c.columns.empty()) {
            EXPECT_GT(iCompared, 0);
        }
    }
}

// The builder's page faults, read back: each gives its code, none a crash.
TEST(VrktsBuiltPages, FaultedPagesAreRejected)
{
    const char* pzcDescription = R"json({
  "instance": "db2inst1", "database": "FAULTS", "codepage": 1208,
  "tablespaces": [{"name": "TS", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [{"schema": "S", "name": "T", "tablespace": "TS",
              "columns": [{"name": "ID", "type": "INTEGER", "not_null": true},
                          {"name": "TXT", "type": "CHAR(100)"}],
              "generate": {"count": 300, "seed": 1}}],
  "faults": [{"fault": "bad_check_bits", "table": "S.T", "page": 1, "sector": 3},
             {"fault": "unformatted_page", "table": "S.T", "page": 2},
             {"fault": "bad_slot_directory", "table": "S.T", "page": 3, "mode": "offset"},
             {"fault": "bad_slot_directory", "table": "S.T", "page": 4, "mode": "count"}]
})json";
    TestDatabase db(pzcDescription);
    ASSERT_TRUE(db.ok()) << db.error();
    TablePages tp;
    std::string why;
    ASSERT_TRUE(loadTablePages(db, "S.T", &tp, &why)) << why;
    ASSERT_GT(tp.pages.size(), 5u);

    for (uint32_t p = 0; p < tp.pages.size(); p++) {
        const uint8_t* pPage = tp.pages[p].data();
        uint32_t ulObjectPage = 0, ulRc = 0;
        uint16_t usObjectId = 0;
        uint32_t ulValid = vrktsValidatePage(pPage, &ulObjectPage, tp.ulPoolId, &usObjectId, tp.ulPageSize, 0);
        // Records are read from the page as delivered, its sector bits restored.
        std::vector<uint8_t> delivered = tp.pages[p];
        sqlbRestaureBits(delivered.data(), int32_t(tp.ulPageSize), delivered.data() + VRKTS_PH_CBITS);
        const uint8_t* pDelivered = delivered.data();
        int16_t sCount = vrktsGetSlotNumber(pDelivered, tp.ulPageSize);
        uint32_t ulSlots = vrktsCheckSlotDirectory(pDelivered, tp.ulPageSize);
        vrktsGetLocalPageId(pPage, &ulRc);
        switch (p) {
        case 1: // a cleared check bit: rejected, unless the bits are not tested
            EXPECT_EQ(ulValid, VRKTS_RC_REJECTED);
            EXPECT_EQ(vrktsValidatePage(pPage, &ulObjectPage, tp.ulPoolId, &usObjectId, tp.ulPageSize, 1), 0u);
            EXPECT_EQ(ulObjectPage, 1u);
            break;
        case 2:
            EXPECT_EQ(ulValid, VRKTS_RC_REJECTED);
            EXPECT_EQ(ulRc, VRKTS_RC_UNFORMATTED);
            EXPECT_EQ(sCount, 0);
            break;
        case 3: {
            EXPECT_EQ(ulValid, 0u);
            EXPECT_EQ(ulSlots, VRKTS_RC_REJECTED);
            int iDamaged = 0;
            for (int16_t s = 0; s < sCount; s++) {
                uint16_t usType;
                if (vrktsReadSlot(pDelivered, tp.ulPageSize, s, &usType) == nullptr && usType == VRKTS_REC_DAMAGED)
                    iDamaged++;
            }
            EXPECT_EQ(iDamaged, 1);
            break;
        }
        case 4:
            EXPECT_EQ(ulValid, 0u);
            EXPECT_EQ(ulSlots, VRKTS_RC_REJECTED);
            EXPECT_EQ(sCount, -1);
            break;
        default:
            EXPECT_EQ(ulValid, 0u) << "page " << p;
            EXPECT_EQ(ulSlots, 0u) << "page " << p;
            EXPECT_EQ(ulObjectPage, p);
        }
    }
}

// Every page of a DMS tablespace's containers as written, with its pool id.
struct TablespacePages
{
    uint32_t ulPageSize = 0;
    uint32_t ulPoolId = 0;
    std::vector<std::vector<uint8_t>> pages;
};

TablespacePages loadTablespacePages(const TestDatabase& db, const std::string& tablespace)
{
    // Tablespaces are numbered from 2 in the order they are described.
    std::string out = db.python(R"(
names = [x['name'] for x in d['tablespaces'] if x['name'] not in ('SYSCATSPACE', 'TEMPSPACE1')]
ts = [x for x in d['tablespaces'] if x['name'] == sys.argv[3]][0]
print(ts['pagesize'], 2 + names.index(ts['name']))
for c in ts['containers']:
    print(os.path.join(b['partitions'][0]['dbdir'], c))
)",
                                tablespace);
    TablespacePages tsp;
    std::istringstream in(out);
    in >> tsp.ulPageSize >> tsp.ulPoolId;
    std::string file;
    while (in >> file) {
        std::ifstream fin(file, std::ios::binary);
        std::vector<uint8_t> page(tsp.ulPageSize);
        while (fin.read(reinterpret_cast<char*>(page.data()), page.size()))
            tsp.pages.push_back(page);
    }
    return tsp;
}

// DMS containers mix data pages of several objects, extent map pages,
// unformatted pages and container headers; 8 and 32 KiB pages use both masks.
TEST(VrktsBuiltPages, DmsContainersAreSortedByValidation)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    std::string out = db.python("t = b['partitions'][0]['tables']['TEST.DMSWIDE']\nprint(t['id'], t['rows'])\n");
    uint32_t ulTableId = 0, ulRows = 0;
    std::istringstream(out) >> ulTableId >> ulRows;
    ASSERT_GT(ulRows, 0u) << out;

    for (const char* pzcTablespace : {"DMS8K", "DMSLONG"}) {
        SCOPED_TRACE(pzcTablespace);
        TablespacePages tsp = loadTablespacePages(db, pzcTablespace);
        ASSERT_GT(tsp.pages.size(), 0u);
        int iData = 0, iMaps = 0, iRejected = 0, iUnformatted = 0;
        uint32_t ulRowsFound = 0;
        for (std::vector<uint8_t>& page : tsp.pages) {
            uint32_t ulObjectPage = 0, ulRc = 0;
            uint16_t usObjectId = 0;
            uint32_t ulValid =
                vrktsValidatePage(page.data(), &ulObjectPage, tsp.ulPoolId, &usObjectId, tsp.ulPageSize, 0);
            vrktsGetLocalPageId(page.data(), &ulRc);
            iUnformatted += ulRc == VRKTS_RC_UNFORMATTED;
            if (ulValid == VRKTS_RC_EMP_PAGE) {
                iMaps++;
                continue;
            }
            if (ulValid != 0) {
                iRejected++;
                continue;
            }
            iData++;
            sqlbRestaureBits(page.data(), int32_t(tsp.ulPageSize), page.data() + VRKTS_PH_CBITS);
            EXPECT_EQ(vrktsCheckSlotDirectory(page.data(), tsp.ulPageSize), 0u);
            if (usObjectId != ulTableId)
                continue;
            int16_t sCount = vrktsGetSlotNumber(page.data(), tsp.ulPageSize);
            for (int16_t s = ulObjectPage == 0 ? 4 : 0; s < sCount; s++) {
                uint16_t usType;
                vrktsReadSlot(page.data(), tsp.ulPageSize, s, &usType);
                ulRowsFound += usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW;
            }
        }
        EXPECT_GT(iData, 0);
        EXPECT_GT(iMaps, 0);
        EXPECT_GT(iRejected, 0); // container headers, unformatted pages, long data
        if (std::string(pzcTablespace) == "DMS8K") {
            EXPECT_GT(iUnformatted, 0); // the partial last extent
            EXPECT_EQ(ulRowsFound, ulRows);
        }
    }
}

} // namespace
