// Object table and extent maps: entry positions and the older layout, extent
// map trees made here (direct, single and double indirect, empty and damaged
// maps), and the object tables and maps of the builder's DMS tablespaces,
// whose walks and page mappings must give exactly the builder's pages.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "pagefile.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkts_emp.h"
#include "vrk3tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>

namespace {

struct IteratorDeleter
{
    void operator()(vrktsEmpIterator* p) const { vrktsEmpIteratorDestroy(p); }
};
typedef std::unique_ptr<vrktsEmpIterator, IteratorDeleter> IteratorPtr;

struct EntryDeleter
{
    void operator()(uint8_t* p) const { vrktsObjTabDestroy(p); }
};
typedef std::unique_ptr<uint8_t, EntryDeleter> EntryPtr;

// ---------------------------------------------------------------------------
// Object-table entries.

TEST(VrktsObjTab, EntryPositionDependsOnPageSizeAndTheWideFlag)
{
    struct Case
    {
        uint32_t ulPageSize;
        uint32_t ulFlags;
        uint16_t usId;
        uint32_t ulPage;
        uint16_t usSlot;
    };
    const Case cases[] = {
        {4096, 0, 0x0123, 1, 0x23},     {4096, 0x102, 0x0123, 0x101, 0x23}, {4096, 0x100, 0x00FF, 0x700, 0xFF},
        {8192, 0x100, 0x0123, 4, 0x23}, {16384, 0, 0x0123, 2, 0x23},        {32768, 0, 0x0123, 1, 0x23},
        {4096, 0, 0xFFFF, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        vrkts ts{};
        ts.ulPageSize = c.ulPageSize;
        uint32_t ulPage = 0;
        uint16_t usSlot = 0;
        vrktsGetObjTabRecordPos(&ts, c.usId, c.ulFlags, &ulPage, &usSlot);
        EXPECT_EQ(ulPage, c.ulPage) << c.ulPageSize << " " << c.usId;
        EXPECT_EQ(usSlot, c.usSlot) << c.ulPageSize << " " << c.usId;
    }
}

TEST(VrktsObjTabDeathTest, PageSizeOfNoTablespaceIsAnInvariant)
{
    vrkts ts{};
    ts.ulPageSize = 2048;
    uint32_t ulPage;
    uint16_t usSlot;
    EXPECT_DEATH(vrktsGetObjTabRecordPos(&ts, 1, 0, &ulPage, &usSlot), "FALSE");
}

TEST(VrktsObjTab, OlderLayoutIsConvertedAndTheCurrentOneCopied)
{
    std::vector<uint8_t> old(VRKTS_OBJTAB_OLD_SIZE, 0xEE);
    std::span<uint8_t> o(old);
    old[2] = VRKTS_OBJTAB_OLD_MARK;
    put_be32(o, 12, 1);
    // Data object, older shape at 16: ids, anchor, pool page 0, u16, u8, 6 bytes.
    put_be16(o, 16, 4);
    put_be16(o, 18, 9);
    put_be32(o, 20, 2336);
    put_be32(o, 24, 2);
    put_be16(o, 28, 0x1234);
    old[30] = 0x56;
    std::memcpy(&old[34], "ABCDEF", 6);
    // Long field (as in the current layout) and the two halves of the LOB.
    put_be16(o, 64, 5);
    put_be16(o, 66, 6);
    put_be32(o, 68, 18);
    put_be16(o, 88, 5);
    put_be16(o, 90, 7);
    put_be32(o, 92, 38);
    put_be32(o, 96, 20);
    put_be32(o, 112 + 4, 0x11111111);
    put_be32(o, 112 + 8, 0x22222222);
    put_be16(o, 112 + 12, 0x3333);

    uint32_t ulRc = 77;
    EntryPtr pNew(vrktsObjTabToLastVersion(old.data(), static_cast<uint32_t>(old.size()), &ulRc));
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(ulRc, 77u);
    obytes n(pNew.get(), VRKTS_OBJTAB_ENTRY_SIZE);
    EXPECT_EQ(n[VRKTS_OBJTAB_FLAG], 1);
    EXPECT_EQ(get_be16(n, 4), 4);
    EXPECT_EQ(get_be16(n, 6), 9);
    EXPECT_EQ(get_be32(n, VRKTS_OBJTAB_ANCHOR), 2336u);
    EXPECT_EQ(get_be32(n, 12), 0u); // no second anchor
    EXPECT_EQ(get_be32(n, VRKTS_OBJTAB_POOL_PAGE0), 2u);
    EXPECT_EQ(get_be32(n, 20), 0u);
    EXPECT_EQ(get_be16(n, 24), 0x1234);
    EXPECT_EQ(get_be16(n, 26), 0);
    EXPECT_EQ(n[28], 0x56);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&n[34]), 6), "ABCDEF");
    EXPECT_EQ(get_be16(n, VRKTS_OBJTAB_LF_OBJID), 6);
    EXPECT_EQ(get_be32(n, VRKTS_OBJTAB_LF_ANCHOR), 18u);
    EXPECT_EQ(get_be16(n, VRKTS_OBJTAB_LOB_TSID), 5);
    EXPECT_EQ(get_be16(n, VRKTS_OBJTAB_LOB_OBJID), 7);
    EXPECT_EQ(get_be32(n, VRKTS_OBJTAB_LOB_ANCHOR), 38u);
    EXPECT_EQ(get_be32(n, 88 + 8), 0x11111111u); // second anchor from the second half
    EXPECT_EQ(get_be32(n, 88 + 12), 20u);        // pool page 0
    EXPECT_EQ(get_be32(n, 88 + 16), 0x22222222u);
    EXPECT_EQ(get_be16(n, 88 + 22), 0x3333);

    std::vector<uint8_t> current(VRKTS_OBJTAB_ENTRY_SIZE);
    for (size_t i = 0; i < current.size(); i++)
        current[i] = static_cast<uint8_t>(i);
    EntryPtr pCopy(vrktsObjTabToLastVersion(current.data(), VRKTS_OBJTAB_ENTRY_SIZE, &ulRc));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pCopy.get(), pCopy.get() + VRKTS_OBJTAB_ENTRY_SIZE), current);

    // Too short for its layout: a damaged object table, not a read past the record.
    EXPECT_EQ(vrktsObjTabToLastVersion(current.data(), VRKTS_OBJTAB_ENTRY_SIZE - 1, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKTS_RC_BAD_MAP);
    EXPECT_EQ(vrktsObjTabToLastVersion(old.data(), VRKTS_OBJTAB_OLD_SIZE - 1, &ulRc), nullptr);
}

// ---------------------------------------------------------------------------
// Extent map trees made here, in a pool of pages held in memory.

constexpr uint32_t MEM_RC_NO_PAGE = 0x0115A7D3;

struct MemPool
{
    uint32_t ulPageSize = 4096;
    uint32_t ulExtentSize = 2;
    std::map<uint32_t, std::vector<uint8_t>> pages;
    uint32_t ulNextExtent = 1; // pool pages handed out by extent
    uint32_t ulNextData = 0x100000;
    int iReads = 0;

    uint32_t newExtent() { return ulExtentSize * ulNextExtent++; }
    // An extent of map pages at pool page p: entries per page and level.
    void mapExtent(uint32_t ulPool, const std::vector<std::vector<uint32_t>>& entries, uint32_t ulLevel)
    {
        for (uint32_t i = 0; i < ulExtentSize; i++) {
            std::vector<uint8_t> page(ulPageSize);
            std::span<uint8_t> s(page);
            put_be16(s, VRKTS_PH_LENGTH, 48);
            put_be32(s, VRKTS_PH_POOL_PAGE, ulPool + i);
            page[VRKTS_PH_OBJECT_TYPE] = VRKTS_OBJ_EMP;
            put_be32(s, 48 + VRKTS_EMP_LEVEL, ulLevel);
            const std::vector<uint32_t> none;
            const std::vector<uint32_t>& e = i < entries.size() ? entries[i] : none;
            put_be32(s, 48 + VRKTS_EMP_N_ENTRIES, static_cast<uint32_t>(e.size()));
            for (size_t k = 0; k < e.size(); k++)
                put_be32(s, 48 + VRKTS_EMP_ALLOCATIONS + 4 * k, e[k]);
            pages[ulPool + i] = page;
        }
    }
    // A data extent of the object; its first pool page.
    uint32_t dataExtent() { return ulExtentSize * ulNextData++; }
};

uint8_t* memReadAbsolute(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t, uint32_t,
                         uint32_t* pulRc)
{
    auto* pPool = static_cast<MemPool*>(pts->pSource);
    pPool->iReads++;
    for (int32_t i = 0; i < iNbPages; i++)
        if (pPool->pages.count(ulPage + i) == 0) {
            *pulRc = MEM_RC_NO_PAGE;
            return nullptr;
        }
    for (int32_t i = 0; i < iNbPages; i++)
        std::memcpy(pBuffer + size_t(i) * pts->ulPageSize, pPool->pages[ulPage + i].data(), pts->ulPageSize);
    *pulRc = 0;
    return pBuffer;
}

vrkts memAccess(MemPool* pPool)
{
    vrkts ts{};
    ts.funcReadAbsolutePage = memReadAbsolute;
    ts.iTsType = VRKTS_TS_DMS;
    ts.ulPageSize = pPool->ulPageSize;
    ts.ulExtentSize = pPool->ulExtentSize;
    ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ts.iMapSlot = 3;
    ts.pSource = pPool;
    return ts;
}

// Walks the whole map; the extents in order and the code that ended the walk.
std::vector<uint32_t> walk(vrkts* pts, vrktsEmpIterator* pit, uint32_t* pulEnd)
{
    std::vector<uint32_t> v;
    uint32_t ulExtent;
    while ((*pulEnd = vrktsGetNextExtentPos(pts, pit, &ulExtent)) == 0)
        v.push_back(ulExtent);
    return v;
}

// A map tree: the entry counts of the first map extent's direct pages, of
// the direct pages of each single-indirect extent, and for each double-
// indirect entry, per second-level page, the entry count that every direct
// page below each of its entries has. Data extents are numbered in walk
// order; the walk the tree must give is returned.
struct Tree
{
    std::vector<size_t> first;
    std::vector<std::vector<size_t>> singles;
    std::vector<std::vector<std::vector<size_t>>> doubles;
};

std::vector<uint32_t> buildTree(MemPool* pPool, const Tree& tree, uint32_t* pulAnchor)
{
    const uint32_t E = pPool->ulExtentSize;
    std::vector<uint32_t> expected;
    auto entries = [&](size_t n) {
        std::vector<uint32_t> v;
        for (size_t k = 0; k < n; k++) {
            v.push_back(pPool->dataExtent());
            expected.push_back(v.back() / E);
        }
        return v;
    };
    auto directExtent = [&](const std::vector<size_t>& counts) {
        std::vector<std::vector<uint32_t>> pages;
        for (size_t n : counts)
            pages.push_back(entries(n));
        uint32_t ulExtent = pPool->newExtent();
        pPool->mapExtent(ulExtent, pages, 1);
        return ulExtent;
    };
    *pulAnchor = pPool->newExtent();
    std::vector<std::vector<uint32_t>> first;
    for (size_t n : tree.first)
        first.push_back(entries(n));
    first.resize(E - 1);
    std::vector<uint32_t> indirect;
    for (const std::vector<size_t>& counts : tree.singles)
        indirect.push_back(directExtent(counts));
    for (const std::vector<std::vector<size_t>>& secondPages : tree.doubles) {
        std::vector<std::vector<uint32_t>> second;
        for (const std::vector<size_t>& perEntry : secondPages) {
            second.emplace_back();
            for (size_t n : perEntry)
                second.back().push_back(directExtent(std::vector<size_t>(E, n)));
        }
        uint32_t ulExtent = pPool->newExtent();
        pPool->mapExtent(ulExtent, second, VRKTS_EMP_LEVEL_SECOND);
        indirect.push_back(ulExtent);
    }
    first.push_back(indirect);
    pPool->mapExtent(*pulAnchor, first, 1);
    put_be32(std::span<uint8_t>(pPool->pages[*pulAnchor + E - 1]), 48 + VRKTS_EMP_LEVEL, VRKTS_EMP_LEVEL_INDIRECT);
    return expected;
}

TEST(VrktsEmpWalk, TreesAreWalkedInMapOrder)
{
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulExtentSize;
        Tree tree;
    };
    const Case cases[] = {
        {"direct pages only", 2, {{3}, {}, {}}},
        {"an empty first page", 3, {{0, 2}, {}, {}}},
        {"single indirect", 2, {{1000}, {{1000, 5}, {2}}, {}}},
        {"single and double indirect",
         2,
         {{4}, std::vector<std::vector<size_t>>(984, std::vector<size_t>{1}), {{{2, 1}, {3}}, {{1}}}}},
    };
    for (const Case& c : cases) {
        MemPool pool;
        pool.ulExtentSize = c.ulExtentSize;
        uint32_t ulAnchor;
        std::vector<uint32_t> expected = buildTree(&pool, c.tree, &ulAnchor);
        vrkts ts = memAccess(&pool);
        uint32_t ulRc = 1;
        IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        ASSERT_NE(pit, nullptr) << c.pzcWhat;
        EXPECT_EQ(ulRc, 0u) << c.pzcWhat;
        uint32_t ulEnd;
        EXPECT_EQ(walk(&ts, pit.get(), &ulEnd), expected) << c.pzcWhat;
        EXPECT_EQ(ulEnd, VRKTS_RC_NO_EXTENT) << c.pzcWhat;
        uint32_t ulExtent;
        EXPECT_EQ(vrktsGetNextExtentPos(&ts, pit.get(), &ulExtent), VRKTS_RC_NO_EXTENT) << c.pzcWhat;
    }
}

TEST(VrktsEmpWalk, EmptyMapGivesAnIteratorAtItsEnd)
{
    MemPool pool;
    uint32_t ulAnchor;
    buildTree(&pool, Tree{{0}, {}, {}}, &ulAnchor);
    vrkts ts = memAccess(&pool);
    uint32_t ulRc = 0;
    IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
    ASSERT_NE(pit, nullptr);
    EXPECT_EQ(ulRc, VRKTS_RC_NO_EXTENT);
    uint32_t ulExtent;
    EXPECT_EQ(vrktsGetNextExtentPos(&ts, pit.get(), &ulExtent), VRKTS_RC_NO_EXTENT);
}

TEST(VrktsEmpWalk, DamagedOrUnreadableMapsEndWithACode)
{
    struct Case
    {
        const char* pzcWhat;
        std::function<void(MemPool*, uint32_t)> damage;
        uint32_t ulCreateRc; // 0 when the iterator is made and the walk fails
        uint32_t ulWalkRc;
    };
    const Case cases[] = {
        {"too many entries on the first page",
         [](MemPool* p, uint32_t a) { put_be32(std::span<uint8_t>(p->pages[a]), 48 + 12, 1001); }, VRKTS_RC_BAD_MAP, 0},
        {"a data page for a map page", [](MemPool* p, uint32_t a) { p->pages[a][VRKTS_PH_OBJECT_TYPE] = 0; },
         VRKTS_RC_BAD_MAP, 0},
        {"header length past the page",
         [](MemPool* p, uint32_t a) { put_be16(std::span<uint8_t>(p->pages[a]), 0, 4090); }, VRKTS_RC_BAD_MAP, 0},
        {"anchor not in the pool", [](MemPool* p, uint32_t a) { p->pages.erase(a); }, MEM_RC_NO_PAGE, 0},
        {"indirect page of level 1",
         [](MemPool* p, uint32_t a) { put_be32(std::span<uint8_t>(p->pages[a + 1]), 48 + 4, 1); }, VRKTS_RC_BAD_MAP, 0},
        {"unformatted indirect page, met on the way back",
         [](MemPool* p, uint32_t a) { put_be16(std::span<uint8_t>(p->pages[a + 1]), 0, VRKTS_UNFORMATTED); }, 0,
         VRKTS_RC_BAD_MAP},
        {"extent of direct pages not in the pool",
         [](MemPool* p, uint32_t a) {
             uint32_t ulPool = get_be32(obytes(p->pages[a + 1]), 48 + 40);
             p->pages.erase(ulPool + 1);
         },
         0, MEM_RC_NO_PAGE},
        {"direct page beyond its entries",
         [](MemPool* p, uint32_t a) {
             uint32_t ulPool = get_be32(obytes(p->pages[a + 1]), 48 + 40);
             put_be32(std::span<uint8_t>(p->pages[ulPool]), 48 + 12, 5000);
         },
         0, VRKTS_RC_BAD_MAP},
    };
    for (const Case& c : cases) {
        MemPool pool;
        uint32_t ulAnchor;
        buildTree(&pool, Tree{{3}, {{2, 2}}, {}}, &ulAnchor);
        c.damage(&pool, ulAnchor);
        vrkts ts = memAccess(&pool);
        uint32_t ulRc = 0;
        MsgsCapture capture;
        IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        EXPECT_EQ(ulRc, c.ulCreateRc) << c.pzcWhat;
        if (c.ulCreateRc != 0) {
            EXPECT_EQ(pit, nullptr) << c.pzcWhat;
            continue;
        }
        ASSERT_NE(pit, nullptr) << c.pzcWhat;
        uint32_t ulEnd;
        std::vector<uint32_t> v = walk(&ts, pit.get(), &ulEnd);
        EXPECT_EQ(v.size(), 3u) << c.pzcWhat; // the first map extent's extents
        EXPECT_EQ(ulEnd, c.ulWalkRc) << c.pzcWhat;
        uint32_t ulExtent;
        EXPECT_EQ(vrktsGetNextExtentPos(&ts, pit.get(), &ulExtent), VRKTS_RC_NO_EXTENT) << c.pzcWhat;
        EXPECT_EQ(capture.text(), "") << c.pzcWhat;
    }
}

// An entry is the first pool page of an extent of the object: 0 (the
// tablespace's own header extent) or a page inside an extent is a damaged
// entry, for the walk and for the mapping of a page alike: long-field and LOB
// pages carry no header that would tell another object's page.
TEST(VrktsEmpWalk, EntryThatStartsNoExtentIsADamagedMap)
{
    struct Case
    {
        const char* pzcWhat;
        uint32_t ulEntry; // given to the second entry; the first stays
    };
    for (const Case& c : {Case{"entry 0", 0}, Case{"entry inside an extent", 7}}) {
        MemPool pool;
        uint32_t ulAnchor;
        buildTree(&pool, Tree{{3}, {}, {}}, &ulAnchor);
        put_be32(std::span<uint8_t>(pool.pages[ulAnchor]), 48 + 40 + 4, c.ulEntry);
        vrkts ts = memAccess(&pool);
        uint32_t ulRc = 0;
        IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        ASSERT_NE(pit, nullptr) << c.pzcWhat;
        uint32_t ulEnd;
        EXPECT_EQ(walk(&ts, pit.get(), &ulEnd).size(), 1u) << c.pzcWhat;
        EXPECT_EQ(ulEnd, VRKTS_RC_BAD_MAP) << c.pzcWhat;
        IteratorPtr pitMap(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        ASSERT_NE(pitMap, nullptr) << c.pzcWhat;
        ulRc = 0;
        EXPECT_NE(vrktsEmpToAbs(&ts, 0, pitMap.get(), 0, &ulRc), 0xFFFFFFFFu) << c.pzcWhat;
        EXPECT_EQ(ulRc, 0u) << c.pzcWhat;
        vrktsEmpToAbs(&ts, 0, pitMap.get(), ts.ulExtentSize, &ulRc);
        EXPECT_EQ(ulRc, VRKTS_RC_BAD_MAP) << c.pzcWhat;
    }
}

TEST(VrktsEmpToAbs, PagesMapThroughEachLevelOfFullMaps)
{
    // Full pages wherever the mapping looks: the first map extent, single-
    // indirect entries 0 and 983, double-indirect entries 0 and 1.
    MemPool pool; // 4 KiB: N 1,000, L 984; E 2
    const uint32_t N = 1000, L = 984, E = 2;
    uint32_t ulAnchor = pool.newExtent();
    auto full = [&](uint32_t ulSeed) {
        std::vector<std::vector<uint32_t>> pages(E);
        for (uint32_t i = 0; i < E; i++)
            for (uint32_t k = 0; k < N; k++)
                pages[i].push_back(E * (ulSeed + i * N + k));
        return pages;
    };
    std::vector<uint32_t> indirect(L + 2, 0);
    uint32_t ulS0 = pool.newExtent(), ulS983 = pool.newExtent();
    pool.mapExtent(ulS0, full(10000000), 1);
    pool.mapExtent(ulS983, full(20000000), 1);
    indirect[0] = ulS0;
    indirect[983] = ulS983;
    for (uint32_t k = 0; k < 2; k++) {
        // Second-level extent: its entry q points at an extent of direct pages;
        // only q = 0 and q = 1,001 are made.
        uint32_t ulSecond = pool.newExtent();
        std::vector<std::vector<uint32_t>> second(E, std::vector<uint32_t>(N, 0));
        uint32_t ulD0 = pool.newExtent(), ulD1001 = pool.newExtent();
        pool.mapExtent(ulD0, full(30000000 + k * 1000000), 1);
        pool.mapExtent(ulD1001, full(40000000 + k * 1000000), 1);
        second[0][0] = ulD0;
        second[1][1] = ulD1001;
        pool.mapExtent(ulSecond, second, VRKTS_EMP_LEVEL_SECOND);
        indirect[L + k] = ulSecond;
    }
    std::vector<std::vector<uint32_t>> first = full(1000);
    first[1] = indirect;
    pool.mapExtent(ulAnchor, first, 1);
    put_be32(std::span<uint8_t>(pool.pages[ulAnchor + 1]), 48 + VRKTS_EMP_LEVEL, VRKTS_EMP_LEVEL_INDIRECT);

    vrkts ts = memAccess(&pool);
    uint32_t ulRc = 0;
    IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
    ASSERT_NE(pit, nullptr);
    const uint64_t NE = uint64_t(N) * E;
    const uint64_t D = uint64_t(N) * (E - 1) + L * NE; // first double-indirect extent
    struct Case
    {
        uint64_t ullExtent; // extent of the object
        uint32_t ulOffset;  // page in the extent
        uint32_t ulPool;    // expected pool page of the extent
    };
    const Case cases[] = {
        {0, 1, E * 1000},
        {999, 0, E * (1000 + 999)},
        {1000, 1, E * 10000000},                            // single-indirect entry 0, page 0, entry 0
        {1000 + 1999, 0, E * (10000000 + 1999)},            // its last entry
        {1000 + 983 * NE + 1000, 1, E * (20000000 + 1000)}, // entry 983, page 1, entry 0
        {D, 0, E * 30000000},                               // double 0, second-level entry 0
        {D + 1001 * NE + 1500, 1, E * (40000000 + 1500)},   // double 0, second-level entry 1,001
        {D + NE * NE + 7, 1, E * (31000000 + 7)},           // double 1
    };
    for (const Case& c : cases) {
        ulRc = 0;
        uint32_t ulPage = static_cast<uint32_t>(c.ullExtent * E + c.ulOffset);
        EXPECT_EQ(vrktsEmpToAbs(&ts, 1, pit.get(), ulPage, &ulRc), c.ulPool + c.ulOffset) << c.ullExtent;
        EXPECT_EQ(ulRc, 0u) << c.ullExtent;
    }
    // Entries that the map does not hold, and a page past the double-indirect
    // entries in use: reported, not read.
    for (uint64_t ullExtent : {uint64_t(1000 + 500 * NE), D + 2 * NE * NE, D + 5 * NE}) {
        ulRc = 0;
        EXPECT_EQ(vrktsEmpToAbs(&ts, 1, pit.get(), static_cast<uint32_t>(ullExtent * E), &ulRc), 0xFFFFFFFFu);
        EXPECT_NE(ulRc, 0u) << ullExtent;
    }
}

// ---------------------------------------------------------------------------
// The builder's DMS tablespaces.

struct BuiltDms
{
    olist* plist = nullptr;
    std::vector<ficcontTBS*> sets;
    ~BuiltDms()
    {
        for (ficcontTBS* p : sets)
            ficcontDestroy(p);
        if (plist != nullptr)
            olistDestroy(plist);
    }
    ficcontTBS* read(const std::string& dbdir, const std::string& name)
    {
        ochar* pcharTs = ocharCreateFromFixed(name.data(), static_cast<int>(name.size()), 1208);
        ochar* pcharPath = ocharCreateFromFixed(dbdir.data(), static_cast<int>(dbdir.size()), 850);
        uint32_t ulRc = ficcontGetLocalPart(&plist, nullptr, nullptr, pcharTs, pcharPath, 0);
        ocharDestroy(pcharTs);
        ocharDestroy(pcharPath);
        if (ulRc != 0 || plist->iItemCount == 0)
            return nullptr;
        auto* pTbs = static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemBottom)->pRef);
        if (sets.empty() || sets.back() != pTbs)
            sets.push_back(pTbs);
        return pTbs;
    }
};

// An access object of one DMS object over a container data object.
vrkts dmsAccess(vrkdat* pdat, const ficcontTBS* pTbs)
{
    vrkts ts{};
    ts.funcReadAbsolutePage = vrkdatReadAbsDatPage;
    ts.iTsType = VRKTS_TS_DMS;
    ts.ulPageSize = pTbs->ulPageSize;
    ts.ulExtentSize = pTbs->ulExtentSize;
    ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ts.iMapSlot = static_cast<uint32_t>(pdat->iNbConsumers);
    ts.pSource = pdat;
    return ts;
}

// The pages of the object in order, from its walk, cut at the page count.
std::vector<uint32_t> walkPages(vrkts* pts, uint32_t ulAnchor, size_t ulPages, uint32_t* pulRc)
{
    IteratorPtr pit(vrktsEmpIteratorCreate(pts, ulAnchor, pulRc));
    std::vector<uint32_t> v;
    if (pit == nullptr)
        return v;
    uint32_t ulEnd;
    for (uint32_t ulExtent : walk(pts, pit.get(), &ulEnd))
        for (uint32_t i = 0; i < pts->ulExtentSize; i++)
            v.push_back(ulExtent * pts->ulExtentSize + i);
    *pulRc = ulEnd;
    if (v.size() > ulPages && v.size() - ulPages < pts->ulExtentSize)
        v.resize(ulPages); // the unfilled end of the last extent
    return v;
}

std::vector<uint32_t> numbers(const std::string& line)
{
    std::vector<uint32_t> v;
    std::istringstream in(line);
    uint32_t ul;
    while (in >> ul)
        v.push_back(ul);
    return v;
}

using VrktsEmpBuilder = Utf8DatabaseTest;

// Every DMS table of a sample: its object-table entry, found where the
// tablespace's flags put it, and the walks of its data, long-field and LOB
// objects give the builder's pool pages. *piTables counts the tables.
void checkDmsTables(const char* pzcSample, int* piTables)
{
    SCOPED_TRACE(pzcSample);
    TestDatabase db(TestDatabase::sample(pzcSample));
    ASSERT_TRUE(db.ok()) << db.error();
    // Per DMS table: tablespace, long tablespace, id, anchor, pages, lf and lob
    // anchors, then the pool pages of the data, long-field and LOB objects.
    std::string out = db.python(R"(
p = b['partitions'][0]
print(p['dbdir'])
for name, pt in sorted(p['tables'].items()):
    if 'anchor' not in pt:
        continue
    t = b['tables'][name]
    print(name, t['tablespace'], t['long_tablespace'] or '-', pt['id'], pt['anchor'], pt['pages'],
          pt.get('lf_anchor', 0), pt.get('lob_anchor', 0), pt.get('lf_pages', len(pt.get('lf_pool_pages', []))))
    print(' '.join(str(x) for x in pt['pool_pages']))
    print(' '.join(str(x) for x in pt.get('lf_pool_pages', [])))
    print(' '.join(str(x) for x in pt.get('lob_pool_pages', [])))
)");
    std::istringstream in(out);
    std::string dbdir, line;
    ASSERT_TRUE(std::getline(in, dbdir)) << out;
    int& iTables = *piTables;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name, tablespace, longTablespace;
        uint32_t ulId, ulAnchor, ulPages, ulLfAnchor, ulLobAnchor, ulLfPages;
        ASSERT_TRUE(ls >> name >> tablespace >> longTablespace >> ulId >> ulAnchor >> ulPages >> ulLfAnchor >>
                    ulLobAnchor >> ulLfPages)
            << line;
        std::string dataLine, lfLine, lobLine;
        std::getline(in, dataLine);
        std::getline(in, lfLine);
        std::getline(in, lobLine);
        iTables++;

        BuiltDms sets;
        ficcontTBS* pSet = sets.read(dbdir, tablespace);
        ASSERT_NE(pSet, nullptr) << name;
        ficcontTBS* pLong = longTablespace != "-" ? sets.read(dbdir, longTablespace) : nullptr;
        uint32_t ulRc = 0;
        vrkdat* pdat = vrkdatCreate(pSet, pLong, pSet->sTbspaceId, static_cast<int32_t>(ulId), nullptr, 2, 0, 0, &ulRc);
        ASSERT_NE(pdat, nullptr) << name;
        std::unique_ptr<vrkdat, void (*)(vrkdat*)> datOwner(pdat, vrkdatDestroy);
        vrkts ts = dmsAccess(pdat, pSet);

        // The table's entry in the object table.
        EntryPtr pEntry(vrktsGetObjTabEntry(&ts, static_cast<uint16_t>(ulId), pSet->ulFlags, 0, &ulRc));
        ASSERT_NE(pEntry, nullptr) << name << " rc 0x" << std::hex << ulRc;
        obytes entry(pEntry.get(), VRKTS_OBJTAB_ENTRY_SIZE);
        EXPECT_EQ(get_be32(entry, VRKTS_OBJTAB_ANCHOR), ulAnchor) << name;
        EXPECT_EQ(get_be16(entry, VRKTS_OBJTAB_DATA + 2), ulId) << name;
        std::vector<uint32_t> expected = numbers(dataLine);
        EXPECT_EQ(get_be32(entry, VRKTS_OBJTAB_POOL_PAGE0), expected.at(0)) << name;

        // Every extent once, in object order.
        uint32_t ulEnd = 0;
        EXPECT_EQ(walkPages(&ts, ulAnchor, ulPages, &ulEnd), expected) << name;
        EXPECT_EQ(ulEnd, VRKTS_RC_NO_EXTENT) << name;
        // And page by page through the mapping.
        IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        ASSERT_NE(pit, nullptr);
        for (uint32_t ulPage = 0; ulPage < expected.size(); ulPage++) {
            ulRc = 0;
            ASSERT_EQ(vrktsEmpToAbs(&ts, 1, pit.get(), ulPage, &ulRc), expected[ulPage]) << name << " " << ulPage;
            ASSERT_EQ(ulRc, 0u);
        }

        if (ulLfAnchor == 0)
            continue;
        // Long objects: the data entry names them; their own entries, found
        // under their ids in their tablespace's object table, hold the anchors.
        ficcontTBS* pLongSet = pLong != nullptr ? pLong : pSet;
        EXPECT_EQ(get_u8(entry, VRKTS_OBJTAB_FLAG), 0) << name;
        EXPECT_EQ(get_be16(entry, VRKTS_OBJTAB_LF_TSID), uint32_t(pLongSet->sTbspaceId)) << name;
        vrkts tsLong = dmsAccess(pdat->pdatLF, pLongSet);
        struct Long
        {
            size_t ulIdAt, ulAnchorAt;
            uint32_t ulAnchor;
            const std::string* pLine;
        };
        for (const Long& l : {Long{VRKTS_OBJTAB_LF_OBJID, VRKTS_OBJTAB_LF_ANCHOR, ulLfAnchor, &lfLine},
                              Long{VRKTS_OBJTAB_LOB_OBJID, VRKTS_OBJTAB_LOB_ANCHOR, ulLobAnchor, &lobLine}}) {
            uint16_t usLongId = get_be16(entry, l.ulIdAt);
            EntryPtr pLongEntry(vrktsGetObjTabEntry(&tsLong, usLongId, pLongSet->ulFlags, 0, &ulRc));
            ASSERT_NE(pLongEntry, nullptr) << name << " rc 0x" << std::hex << ulRc;
            uint32_t ulLongAnchor = get_be32(obytes(pLongEntry.get(), VRKTS_OBJTAB_ENTRY_SIZE), l.ulAnchorAt);
            EXPECT_EQ(ulLongAnchor, l.ulAnchor) << name;
            std::vector<uint32_t> longPages = numbers(*l.pLine);
            IteratorPtr pitLong(vrktsEmpIteratorCreate(&tsLong, ulLongAnchor, &ulRc));
            ASSERT_NE(pitLong, nullptr) << name;
            for (uint32_t ulPage = 0; ulPage < longPages.size(); ulPage++) {
                ulRc = 0;
                EXPECT_EQ(vrktsEmpToAbs(&tsLong, 0, pitLong.get(), ulPage, &ulRc), longPages[ulPage]) << name;
            }
        }
    }
}

TEST_F(VrktsEmpBuilder, EntriesAndWalksGiveTheBuildersPages)
{
    int iTables = 0;
    checkDmsTables("alltypes.json", &iTables);
    // DMSLONGS and DMSMAP (older entries, indirect map), DMSWIDE (two stripes).
    EXPECT_EQ(iTables, 3);
}

// A 4 KiB tablespace with the wide object table (flag 0x100): objects 287
// and 288 have their entries on object-table pages 1 and 257; LOBTRAIL's
// LOB object holds values with trailing segments.
TEST_F(VrktsEmpBuilder, WideObjectTableEntriesAndWalksOfTheVariants)
{
    int iTables = 0;
    checkDmsTables("variants.json", &iTables);
    EXPECT_EQ(iTables, 2); // HIGHID, LOBTRAIL
}

TEST_F(VrktsEmpBuilder, ShortOrMissingContainerFailsTheMapWithTheReadsCode)
{
    // The object table and the map extents lie past the kept megabyte: the
    // older layout puts them after the data.
    struct Case
    {
        const char* pzcFault;
        uint32_t ulRc;
    };
    const Case cases[] = {
        {"{\"fault\": \"truncate_container\", \"tablespace\": \"DMSDATA\", \"container\": 0, \"keep_bytes\": 1048576}",
         VRKDAT_RC_SHORT_READ},
        {"{\"fault\": \"missing_container\", \"tablespace\": \"DMSDATA\", \"container\": 0}", TOOLS_RC_ERRNO | ENOENT},
    };
    for (const Case& c : cases) {
        const char* pzcFault = c.pzcFault;
        std::string description = TestDatabase::sample("alltypes.json");
        description.insert(description.rfind('}'), std::string(", \"faults\": [") + pzcFault + "]");
        std::string strName = "\"name\": \"DMSDATA\",";
        description.insert(description.find(strName) + strName.size(), " \"maps_after_data\": true,");
        TestDatabase db(description);
        ASSERT_TRUE(db.ok()) << db.error();
        std::string out = db.python(R"(
p = b['partitions'][0]
print(p['dbdir'], p['tables']['TEST.DMSMAP']['anchor'], p['tables']['TEST.DMSMAP']['id'])
)");
        std::istringstream in(out);
        std::string dbdir;
        uint32_t ulAnchor, ulId;
        ASSERT_TRUE(in >> dbdir >> ulAnchor >> ulId) << out;
        BuiltDms sets;
        ficcontTBS* pSet = sets.read(dbdir, "DMSDATA");
        ASSERT_NE(pSet, nullptr) << pzcFault;
        uint32_t ulRc = 0;
        std::unique_ptr<vrkdat, void (*)(vrkdat*)> pdat(
            vrkdatCreate(pSet, nullptr, pSet->sTbspaceId, static_cast<int32_t>(ulId), nullptr, 1, 0, 0, &ulRc),
            vrkdatDestroy);
        ASSERT_NE(pdat, nullptr) << pzcFault;
        vrkts ts = dmsAccess(pdat.get(), pSet);
        IteratorPtr pit(vrktsEmpIteratorCreate(&ts, ulAnchor, &ulRc));
        EXPECT_EQ(pit, nullptr) << pzcFault;
        EXPECT_EQ(ulRc, c.ulRc) << pzcFault;
        ulRc = 0;
        EXPECT_EQ(vrktsGetObjTabEntry(&ts, static_cast<uint16_t>(ulId), pSet->ulFlags, 0, &ulRc), nullptr) << pzcFault;
        EXPECT_EQ(ulRc, c.ulRc) << pzcFault;
    }
}

} // namespace
