// Tables of DMS tablespaces read out of builder backup images: the pages the
// reader hands over, and those its long objects read by number, equal the
// containers' in content and order, whatever the image's form and sessions;
// extent maps of one and two levels; the extent set; damaged images and maps.
#include "backup_fixture.h"
#include "codepage_setup.h"
#include "pagescan.h"
#include "vrkbk_extset.h"
#include "vrkbk_pile.h"
#include "vrkstage.h"

#include "ofail.h"

#include "vrkts.h"
#include "vrkts_emp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

// Four DMS tablespaces (4 KiB pages on two containers, 8 KiB pages, a long
// one, and DC). SMALL keeps its long objects in DL and its descriptor on page
// 1, as CONT, without long columns, does in DC; ONE needs single-indirect map
// entries and TWO double-indirect ones, made from few pages by few entries a
// map page. DO keeps the older layout, extent maps and object table after
// the data.
const char* const kDmsDescription = R"JSON({
 "instance": "db2inst1", "database": "DMSBK", "codepage": 1208,
 "tablespaces": [
   {"name": "D4", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["d0", "d1"]},
   {"name": "D8", "type": "DMS", "pagesize": 8192, "extentsize": 4, "containers": ["e0"]},
   {"name": "DL", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["l0"], "datatype": "L"},
   {"name": "DC", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["c0"]},
   {"name": "DO", "type": "DMS", "pagesize": 4096, "extentsize": 2, "containers": ["o0"], "maps_after_data": true}],
 "tables": [
   {"schema": "S", "name": "SMALL", "tablespace": "D4", "long_tablespace": "DL",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(40)"},
                {"name": "L", "type": "LONG VARCHAR"}, {"name": "C", "type": "CLOB(5K)"}],
    "generate": {"count": 80, "seed": 1},
    "records": {"tbdesc_elsewhere": true, "overflow_every": 7, "partial_last_extent": true}},
   {"schema": "S", "name": "ONE", "tablespace": "D4",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "F", "type": "CHAR(200)"}],
    "generate": {"count": 600, "seed": 2}, "records": {"map_entries": 2}},
   {"schema": "S", "name": "WIDE", "tablespace": "D8",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "L", "type": "LONG VARCHAR"}],
    "generate": {"count": 200, "seed": 3}},
   {"schema": "S", "name": "TWO", "tablespace": "D4",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true},
                {"name": "A", "type": "CHAR(254)", "not_null": true}, {"name": "B", "type": "CHAR(254)", "not_null": true},
                {"name": "C", "type": "CHAR(254)", "not_null": true}, {"name": "D", "type": "CHAR(254)", "not_null": true},
                {"name": "E", "type": "CHAR(254)", "not_null": true}, {"name": "F", "type": "CHAR(254)", "not_null": true},
                {"name": "G", "type": "CHAR(254)", "not_null": true}, {"name": "H", "type": "CHAR(254)", "not_null": true},
                {"name": "I", "type": "CHAR(254)", "not_null": true}, {"name": "J", "type": "CHAR(254)", "not_null": true},
                {"name": "M", "type": "CHAR(254)", "not_null": true}, {"name": "N", "type": "CHAR(254)", "not_null": true},
                {"name": "O", "type": "CHAR(254)", "not_null": true}, {"name": "P", "type": "CHAR(254)", "not_null": true}],
    "generate": {"count": 3950, "seed": 4}, "records": {"map_entries": 1}},
   {"schema": "S", "name": "CONT", "tablespace": "DC",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "V", "type": "VARCHAR(300)"}],
    "generate": {"count": 120, "seed": 5}, "records": {"tbdesc_elsewhere": true}},
   {"schema": "S", "name": "LATE", "tablespace": "DO",
    "columns": [{"name": "K", "type": "INTEGER", "not_null": true}, {"name": "F", "type": "CHAR(200)"}],
    "generate": {"count": 600, "seed": 2}, "records": {"map_entries": 2}}],
 "backup": [
   {"timestamp": "20240201000000", "dir": "plain"},
   {"timestamp": "20240202000000", "dir": "multi", "sequences": 3, "piece_pages": 6},
   {"timestamp": "20240203000000", "dir": "zip", "sequences": 3, "compress": true, "buffer_size": 65536,
    "piece_pages": 8},
   {"timestamp": "20240204000000", "dir": "f_data", "sequences": 2,
    "faults": [{"fault": "truncated_object", "sequence": 2, "type": "SQLUDMSTABLESPACEDATA", "keep": 700}]}]
})JSON";

const BuiltDatabase& dmsDatabase()
{
    static BuiltDatabase db("dms", kDmsDescription);
    return db;
}

struct DmsTable
{
    std::string dbdir, tablespace, longTablespace;
    int32_t iId = 0;
};

DmsTable dmsTable(const std::string& strTable)
{
    const BuiltDatabase& db = dmsDatabase();
    // Files of this process: test processes run side by side.
    std::string strOut = db.strOut + "/../where_" + strTable + "." + std::to_string(getpid()) + ".txt";
    std::string strCmd = "/usr/bin/python3 -c \"import json,sys; b=json.load(open(sys.argv[1])); "
                         "t=b['tables'][sys.argv[2]]; p=b['partitions'][0]; print(p['dbdir']); "
                         "print(t['tablespace'], t['long_tablespace'] or '-', p['tables'][sys.argv[2]]['id'])\" " +
                         db.strOut + "/build.json " + strTable + " > " + strOut;
    DmsTable t;
    if (std::system(strCmd.c_str()) != 0)
        return t;
    std::istringstream in(readFile(strOut));
    std::getline(in, t.dbdir);
    in >> t.tablespace >> t.longTablespace >> t.iId;
    if (t.longTablespace == "-")
        t.longTablespace.clear();
    return t;
}

// Pages in the order a reader takes them, whole, with their sector bits
// restored; and the long-field object's pages by object page.
struct Pages
{
    std::vector<std::string> data;
    std::vector<std::string> longField;
};

// The long-field object's pages through the access object's map, as the
// reader of a long value maps them.
std::vector<std::string> longPages(vrkts* pts)
{
    std::vector<std::string> v;
    vrkts* ptsLF = pts->ptsLF;
    if (ptsLF == nullptr || ptsLF->pEmpIterator == nullptr)
        return v;
    std::vector<uint8_t> page(ptsLF->ulPageSize);
    for (uint32_t ulPage = 0;; ulPage++) {
        uint32_t ulRc = 0;
        uint32_t ulPool = vrktsEmpToAbs(ptsLF, 0, ptsLF->pEmpIterator, ulPage, &ulRc);
        if (ulRc != 0 ||
            vrktsReadAbsolutePage(ptsLF, ulPool, page.data(), 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc) == nullptr)
            break;
        v.emplace_back(reinterpret_cast<char*>(page.data()), page.size());
    }
    return v;
}

Pages containerPages(const DmsTable& t)
{
    Pages p;
    EXPECT_EQ(useUtf8Database(), 0);
    PageScan scan;
    EXPECT_EQ(scan.open(t.dbdir + "/", t.tablespace, t.longTablespace, t.iId, 1, 0), 0u);
    if (scan.pts != nullptr && scan.launch() == 0) {
        uint32_t ulSize = scan.pts->ulPageSize;
        scan.consume(
            1, [&](int, const uint8_t* pPage) { p.data.emplace_back(reinterpret_cast<const char*>(pPage), ulSize); });
        // The containers' readers hand extents over as they finish them; the
        // image's reader gives them in object page order.
        std::sort(p.data.begin(), p.data.end(), [](const std::string& a, const std::string& b) {
            uint32_t ulRc = 0;
            return vrktsGetLocalPageId(reinterpret_cast<const uint8_t*>(a.data()), &ulRc) <
                   vrktsGetLocalPageId(reinterpret_cast<const uint8_t*>(b.data()), &ulRc);
        });
        p.longField = longPages(scan.pts);
    }
    scan.close();
    dropCodePages();
    return p;
}

struct Read
{
    uint32_t ulCreateRc = 0, ulLaunchRc = 0, ulDescRc = 0, ulEndRc = 0;
    Pages pages;
    std::string strMessages;
    std::vector<std::string> leftovers;
    uint64_t ullPilePeak = 0; // bytes the piles of streamed tablespaces held at most
};

// How a tablespace is read: the ptk009 and ptk010 options (-1 leaves one
// to its default).
struct Mode
{
    const char* pzcName;
    int32_t iPtk009, iPtk010;
};
const Mode kByMap = {"extent maps", 1, 0};
const Mode kById = {"object ids", 0, 0};
const Mode kWhole = {"staged whole", 0, 1};

// Pages in object page order: streamed pages come as the sessions meet them.
std::vector<std::string> byObjectPage(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        uint32_t ulRc = 0;
        return vrktsGetLocalPageId(reinterpret_cast<const uint8_t*>(a.data()), &ulRc) <
               vrktsGetLocalPageId(reinterpret_cast<const uint8_t*>(b.data()), &ulRc);
    });
    return v;
}

// Where two page sequences part: the index and both pages' object and pool
// page numbers.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (a[i] == b[i])
            continue;
        size_t ulByte = 0;
        while (a[i][ulByte] == b[i][ulByte])
            ulByte++;
        uint32_t ulRc = 0;
        auto* pa = reinterpret_cast<const uint8_t*>(a[i].data());
        auto* pb = reinterpret_cast<const uint8_t*>(b[i].data());
        return "page " + std::to_string(i) + " byte " + std::to_string(ulByte) + ": object page " +
               std::to_string(vrktsGetLocalPageId(pa, &ulRc)) + " pool " +
               std::to_string(vrktsGetPoolPageId(pa, nullptr)) + " against " +
               std::to_string(vrktsGetLocalPageId(pb, &ulRc)) + " pool " +
               std::to_string(vrktsGetPoolPageId(pb, nullptr));
    }
    return "sizes " + std::to_string(a.size()) + " " + std::to_string(b.size());
}

class DmsExtraction : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        ASSERT_EQ(dmsDatabase().strFail, "");
        strStage = std::string(ZAL_BINARY_DIR) + "/stage-dms-" + std::to_string(getpid());
        std::filesystem::remove_all(strStage);
        std::filesystem::create_directories(strStage);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(strStage);
        BackupTest::TearDown();
    }

    // Reads the tables (all at once, one table part each) out of one image;
    // each reader stops after iStopAfter pages when that is not negative.
    std::vector<Read> read(const std::string& strDir, int iSessions, bool boChild,
                           const std::vector<std::string>& tables, int iStopAfter = -1, Mode mode = {"", -1, -1})
    {
        std::vector<Read> reads(tables.size());
        MsgsCapture msgs;
        BackupTask task(false, "DMSBK");
        task.text(TOKEN_STAGEDIR, strStage);
        if (mode.iPtk009 >= 0)
            task.integer(TOKEN_PTK009, mode.iPtk009);
        if (mode.iPtk010 >= 0)
            task.integer(TOKEN_PTK010, mode.iPtk010);
        if (boChild) {
            setenv("ZALVENDOR_DIR", dmsDatabase().dir(strDir).c_str(), 1);
            task.useTsm(iSessions);
        } else {
            task.from({dmsDatabase().dir(strDir)}).integer(TOKEN_SESSIONS, iSessions);
        }
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        if (pbk == nullptr) {
            reads[0].ulCreateRc = ulRc;
            reads[0].strMessages = msgs.text();
            return reads;
        }
        std::vector<vrkts*> pts(tables.size());
        for (size_t i = 0; i < tables.size(); i++) {
            DmsTable t = dmsTable(tables[i]);
            int16_t sTs = vrkbkDetermineId(pbk, t.tablespace.c_str(), &ulRc);
            ochar* pcharLong = t.longTablespace.empty() ? nullptr : backupText(t.longTablespace);
            uint32_t ulFlags = t.longTablespace.empty() && tables[i] != "S.WIDE" ? 0 : VRKBKCANDIDAT_F_HAS_LF;
            pts[i] = vrktsCreateFromBackup(vrkbkCreateTs, pbk, sTs, static_cast<uint16_t>(t.iId), ulFlags, 0, pcharLong,
                                           &reads[i].ulCreateRc);
            ocharDestroy(pcharLong);
        }
        vrkbkInit(pbk, 0);
        uint32_t ulLaunch = vrkbkLaunchDispatcher(pbk);
        std::vector<std::thread> consumers;
        for (size_t i = 0; i < tables.size(); i++) {
            reads[i].ulLaunchRc = ulLaunch;
            if (pts[i] == nullptr)
                continue;
            consumers.emplace_back([&, i] {
                Read& r = reads[i];
                vrktsGetDescTable(pts[i], &r.ulDescRc);
                uintptr_t uCursor = 0;
                while (r.ulDescRc == 0 && (iStopAfter < 0 || int(r.pages.data.size()) < iStopAfter)) {
                    uint8_t* pPage = vrktsGetNextPage(pts[i], &uCursor, &r.ulEndRc);
                    if (pPage == nullptr)
                        break;
                    r.pages.data.emplace_back(reinterpret_cast<char*>(pPage), pts[i]->ulPageSize);
                }
                if (r.ulDescRc == 0)
                    r.pages.longField = longPages(pts[i]);
                EXPECT_EQ(vrktsDestroy(pts[i], -1), 0);
            });
        }
        for (std::thread& t : consumers)
            t.join();
        vrkbkDestroyDispatcher(pbk);
        std::vector<std::string> leftovers;
        for (auto& e : std::filesystem::recursive_directory_iterator(strStage))
            leftovers.push_back(e.path().string());
        reads[0].ullPilePeak = vrkbkPilePeak(pbk);
        vrkbkDestroyExtended(pbk);
        reads[0].leftovers = leftovers;
        reads[0].strMessages = msgs.text();
        return reads;
    }

    std::string strStage;
};

TEST_F(DmsExtraction, PagesOfDmsTablesEqualTheContainersInOrderInEveryImageForm)
{
    const std::vector<std::string> tables = {"S.SMALL", "S.ONE", "S.WIDE", "S.TWO"};
    std::vector<Pages> expected;
    for (const std::string& strTable : tables) {
        expected.push_back(containerPages(dmsTable(strTable)));
        ASSERT_FALSE(expected.back().data.empty()) << strTable;
    }
    EXPECT_FALSE(expected[0].longField.empty());
    EXPECT_FALSE(expected[2].longField.empty());
    struct Case
    {
        const char* pzcDir;
        int iSessions;
        bool boChild;
    };
    for (const Case& c : {Case{"plain", 1, false}, Case{"multi", 1, false}, Case{"multi", 3, false},
                          Case{"zip", 3, false}, Case{"zip", 1, false}, Case{"multi", 3, true}}) {
        SCOPED_TRACE(std::string(c.pzcDir) + " sessions " + std::to_string(c.iSessions) + (c.boChild ? " child" : ""));
        std::vector<Read> reads = read(c.pzcDir, c.iSessions, c.boChild, tables);
        for (size_t i = 0; i < tables.size(); i++) {
            SCOPED_TRACE(tables[i]);
            EXPECT_EQ(reads[i].ulCreateRc, 0u) << reads[0].strMessages;
            EXPECT_EQ(reads[i].ulLaunchRc, 0u);
            EXPECT_EQ(reads[i].ulDescRc, 0u) << reads[0].strMessages;
            EXPECT_EQ(reads[i].ulEndRc, VRKTS_RC_EOF);
            EXPECT_EQ(reads[i].pages.data.size(), expected[i].data.size());
            EXPECT_TRUE(reads[i].pages.data == expected[i].data)
                << firstDifference(reads[i].pages.data, expected[i].data);
            EXPECT_EQ(reads[i].pages.longField.size(), expected[i].longField.size());
            EXPECT_TRUE(reads[i].pages.longField == expected[i].longField);
        }
        EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
        EXPECT_EQ(reads[0].strMessages, "");
    }
}

// A reader that stops early frees its access object while its table's thread
// may still hand pages over: the thread ends, nothing is left behind.
TEST_F(DmsExtraction, ReaderThatStopsEarlyLetsTheReadingEndWithoutAStageFile)
{
    for (int iStopAfter : {0, 5, 100}) {
        SCOPED_TRACE(iStopAfter);
        std::vector<Read> reads = read("multi", 3, false, {"S.TWO", "S.ONE"}, iStopAfter);
        EXPECT_EQ(reads[0].ulDescRc, 0u) << reads[0].strMessages;
        EXPECT_EQ(reads[0].pages.data.size(), size_t(iStopAfter));
        EXPECT_EQ(reads[1].ulEndRc, iStopAfter < 50 ? 0u : VRKTS_RC_EOF);
        EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
        EXPECT_EQ(reads[0].strMessages, "");
    }
}

TEST_F(DmsExtraction, DamagedImageEndsTheReadingWithAMessageAndNoStageFile)
{
    // A page object of D4 is cut short in the second image file.
    std::vector<Read> reads = read("f_data", 2, false, {"S.ONE"});
    EXPECT_EQ(reads[0].ulCreateRc, 0u) << reads[0].strMessages;
    EXPECT_EQ(reads[0].ulDescRc == 0 ? reads[0].ulEndRc : reads[0].ulDescRc, VRKBK_RC_DAMAGED)
        << std::hex << reads[0].ulDescRc << " " << reads[0].ulEndRc;
    EXPECT_NE(reads[0].strMessages.find("VRKU347E"), std::string::npos) << reads[0].strMessages;
    EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
}

// A copy of the plain image in which entry 1 of ONE's first map page (its
// second extent) is set by the Python expression (e0: entry 0).
std::string patchedImage(const std::string& strName, const std::string& strValue)
{
    const BuiltDatabase& db = dmsDatabase();
    std::string strDir = db.strOut + "/../" + strName;
    std::filesystem::remove_all(strDir);
    std::filesystem::create_directories(strDir);
    std::string strScript = db.strOut + "/../patch.py";
    std::ofstream(strScript, std::ios::trunc)
        << "import json, shutil, struct, sys, os\n"
           "out, target, expr = sys.argv[1], sys.argv[2], sys.argv[3]\n"
           "b = json.load(open(out + '/build.json'))\n"
           "anchor = b['partitions'][0]['tables']['S.ONE']['anchor']\n"
           "bk = [x for x in json.load(open(out + '/backup.json'))['backups'] if x['dir'].endswith('/plain')][0]\n"
           "f = bk['files'][0]\n"
           "dst = os.path.join(target, f['name'])\n"
           "shutil.copy(os.path.join(bk['dir'], f['name']), dst)\n"
           "o = [o for o in f['objects'] if o['type'] == 12 and o['tablespace'] == 2 and\n"
           "     o['offset'] <= anchor < o['offset'] + o['objsize'] // 4096][0]\n"
           "at = o['pos'] + 512 + (anchor - o['offset']) * 4096 + 48 + 40\n"
           "with open(dst, 'r+b') as fh:\n"
           "    fh.seek(at); e0 = struct.unpack('>I', fh.read(4))[0]\n"
           "    fh.seek(at + 4); fh.write(struct.pack('>I', eval(expr)))\n";
    std::string strCmd = "/usr/bin/python3 " + strScript + " " + db.strOut + " " + strDir + " '" + strValue + "'";
    EXPECT_EQ(std::system(strCmd.c_str()), 0) << strCmd;
    return strDir;
}

TEST_F(DmsExtraction, CorruptExtentMapEndsTheTableWithAMessageAndNoStageFile)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcValue;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"beyond", "0x7FFFFFF0", "extent 1073741816 of the extent map (beyond the tablespace) of object"},
        {"twice", "e0", " of the extent map (named twice) of object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strDir = patchedImage(std::string("map_") + c.pzcName, c.pzcValue);
        std::vector<Read> reads = read("../" + std::string("map_") + c.pzcName, 1, false, {"S.ONE", "S.SMALL"});
        EXPECT_EQ(reads[0].ulDescRc, 0u) << reads[0].strMessages;
        EXPECT_EQ(reads[0].ulEndRc, VRKTS_RC_BAD_MAP) << std::hex << reads[0].ulEndRc;
        EXPECT_NE(reads[0].strMessages.find(c.pzcMessage), std::string::npos) << reads[0].strMessages;
        // Damage of the map, named as such.
        EXPECT_EQ(reads[0].strMessages.rfind("VRKU347E read FAILURE ON FILE backup image (damaged: ", 0), 0u)
            << reads[0].strMessages;
        // The other table of the tablespace is read whole all the same.
        EXPECT_EQ(reads[1].ulEndRc, VRKTS_RC_EOF);
        EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
        std::filesystem::remove_all(strDir);
    }
}

// Tables of a tablespace without long columns stream: every page of the
// table reaches its reader once, whatever the mode, the image's form and the
// sessions; the deep maps of ONE and TWO (short map pages, single and double
// indirect) complete, and CONT's descriptor continues on another page.
TEST_F(DmsExtraction, StreamedTablesGetEveryPageOnceInEveryModeAndImageForm)
{
    const std::vector<std::string> tables = {"S.ONE", "S.TWO", "S.CONT"};
    std::vector<std::vector<std::string>> expected;
    for (const std::string& strTable : tables)
        expected.push_back(byObjectPage(containerPages(dmsTable(strTable)).data));
    struct Case
    {
        Mode mode;
        const char* pzcDir;
        int iSessions;
        bool boChild;
    };
    const Case cases[] = {
        {kByMap, "plain", 1, false}, {kByMap, "multi", 3, false}, {kByMap, "zip", 3, false},
        {kByMap, "multi", 3, true},  {kById, "plain", 1, false},  {kById, "multi", 3, false},
        {kById, "zip", 1, false},    {kWhole, "multi", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode.pzcName) + " " + c.pzcDir + " sessions " + std::to_string(c.iSessions) +
                     (c.boChild ? " child" : ""));
        std::vector<Read> reads = read(c.pzcDir, c.iSessions, c.boChild, tables, -1, c.mode);
        for (size_t i = 0; i < tables.size(); i++) {
            SCOPED_TRACE(tables[i]);
            EXPECT_EQ(reads[i].ulDescRc, 0u) << reads[0].strMessages;
            EXPECT_EQ(reads[i].ulEndRc, VRKTS_RC_EOF) << std::hex << reads[i].ulEndRc << reads[0].strMessages;
            std::vector<std::string> got = byObjectPage(reads[i].pages.data);
            EXPECT_EQ(got.size(), expected[i].size());
            EXPECT_TRUE(got == expected[i]) << firstDifference(got, expected[i]);
        }
        EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
        EXPECT_EQ(reads[0].strMessages, "");
        if (c.mode.iPtk010 == 1) {
            EXPECT_EQ(reads[0].ullPilePeak, 0u);
        }
    }
}

// What waits is bounded by the wanted table, never the tablespace. By object
// ids one session meets page 0 first and piles nothing; by extent maps a
// table whose map and object-table record come before its data (as a
// tablespace allocates them) piles nothing either, while LATE's pages, laid
// out before them, wait for both; TWO's, far larger, are never kept.
TEST_F(DmsExtraction, StreamedTablePilesOnlyWhatItsPlacementWaitsFor)
{
    std::vector<std::string> one = containerPages(dmsTable("S.ONE")).data;
    std::vector<std::string> two = containerPages(dmsTable("S.TWO")).data;
    ASSERT_GT(two.size(), 4 * one.size());
    uint64_t ullOne = uint64_t(one.size()) * 4096;
    struct Case
    {
        const char* pzcTable;
        Mode mode;
        uint64_t ullAtLeast, ullBelow;
    };
    const Case cases[] = {
        {"S.ONE", kById, 0, 1},
        {"S.ONE", kByMap, 0, 1},
        {"S.LATE", kById, 0, 1},
        // Its map pages and the object table's pages besides its own.
        {"S.LATE", kByMap, ullOne, 2 * ullOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTable) + " by " + c.mode.pzcName);
        std::vector<Read> r = read("plain", 1, false, {c.pzcTable}, -1, c.mode);
        EXPECT_EQ(r[0].ulEndRc, VRKTS_RC_EOF) << r[0].strMessages;
        EXPECT_EQ(r[0].pages.data.size(), one.size());
        EXPECT_GE(r[0].ullPilePeak, c.ullAtLeast);
        EXPECT_LT(r[0].ullPilePeak, c.ullBelow);
        EXPECT_EQ(r[0].leftovers, std::vector<std::string>{});
    }
}

// A damaged map of a streamed table ends that table with a message naming it;
// the other table of the tablespace is read whole all the same.
TEST_F(DmsExtraction, CorruptExtentMapOfAStreamedTableEndsThatTableAlone)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcValue;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {"beyond", "0x7FFFFFF0", "(beyond the tablespace)"},
        {"twice", "e0", "(named twice)"},
    };
    std::vector<std::string> two = containerPages(dmsTable("S.TWO")).data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strDir = patchedImage(std::string("smap_") + c.pzcName, c.pzcValue);
        std::vector<Read> reads =
            read("../" + std::string("smap_") + c.pzcName, 1, false, {"S.ONE", "S.TWO"}, -1, kByMap);
        uint32_t ulRc = reads[0].ulDescRc != 0 ? reads[0].ulDescRc : reads[0].ulEndRc;
        EXPECT_TRUE(orcIsDamaged(ulRc)) << std::hex << ulRc;
        EXPECT_NE(reads[0].strMessages.find("VRKU347E read FAILURE ON FILE backup image: object "), std::string::npos)
            << reads[0].strMessages;
        EXPECT_NE(reads[0].strMessages.find(c.pzcMessage), std::string::npos) << reads[0].strMessages;
        EXPECT_EQ(reads[1].ulEndRc, VRKTS_RC_EOF);
        EXPECT_EQ(reads[1].pages.data.size(), two.size());
        EXPECT_EQ(reads[0].leftovers, std::vector<std::string>{});
        std::filesystem::remove_all(strDir);
    }
}

// A run of pages comes from a map or a descriptor on disk: one of no pages
// is damage of the image, named, never a page the image merely lacked.
// A run of no pages, or pages asked in another size than the tablespace's
// pool has: both are damage of the image, named with the tablespace.
TEST(DmsPageReader, RunOfNoPagesOrOfAnotherSizeIsDamageOfTheImage)
{
    struct Case
    {
        int32_t iNbPages;
        uint32_t ulAsked; // the access object's page size
        const char* pzcWhy;
    };
    const Case cases[] = {
        {0, 4096, "0 pages from page 12 of tablespace 4"},
        {-1, 4096, "-1 pages from page 12 of tablespace 4"},
        {1, 8192, "pages of 8192 bytes asked of tablespace 4, of 4096 bytes"},
    };
    pbkCandidat cand{};
    cand.iTableSpaceId = 4;
    cand.iPageSize = 4096;
    std::vector<uint8_t> page(8192);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhy);
        vrkts ts{};
        ts.pPageSource = &cand;
        ts.ulPageSize = c.ulAsked;
        MsgsCapture msgs;
        uint32_t ulRc = 0;
        EXPECT_EQ(vrkbkReadAbsBckDMSPage(&ts, 12, page.data(), c.iNbPages, 0, 0, &ulRc), nullptr);
        EXPECT_TRUE(orcIsDamaged(ulRc)) << std::hex << ulRc;
        EXPECT_NE(
            msgs.text().find(std::string("VRKU347E read FAILURE ON FILE backup image (damaged: ") + c.pzcWhy + ")"),
            std::string::npos)
            << msgs.text();
    }
}

TEST(DmsExtentSet, ClaimsTellNewOursAnotherObjectsAndOutside)
{
    vrkbkExtentSet* pset = vrkbkExtentSetCreate(10);
    ASSERT_NE(pset, nullptr);
    struct Case
    {
        uint32_t ulExtent;
        uint16_t usOwner;
        vrkbkClaim claim;
    };
    const Case cases[] = {
        {3, 7, VRKBK_CLAIM_NEW}, {3, 7, VRKBK_CLAIM_OURS},     {3, 8, VRKBK_CLAIM_OTHER},
        {9, 8, VRKBK_CLAIM_NEW}, {10, 8, VRKBK_CLAIM_OUTSIDE}, {0xFFFFFFFF, 8, VRKBK_CLAIM_OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrkbkExtentSetClaim(pset, c.ulExtent, c.usOwner), c.claim) << c.ulExtent << " " << c.usOwner;
    EXPECT_EQ(vrkbkExtentSetOwner(pset, 3), 7);
    EXPECT_EQ(vrkbkExtentSetOwner(pset, 4), 0);
    EXPECT_EQ(vrkbkExtentSetOwner(pset, 10), 0);
    vrkbkExtentSetDestroy(pset);
}

TEST(DmsExtentSet, ConcurrentClaimsOfOneExtentGiveItToExactlyOneObject)
{
    constexpr uint32_t kExtents = 20000;
    vrkbkExtentSet* pset = vrkbkExtentSetCreate(kExtents);
    ASSERT_NE(pset, nullptr);
    std::vector<std::vector<uint32_t>> won(4);
    std::vector<std::thread> threads;
    for (uint16_t t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (uint32_t x = 0; x < kExtents; x++)
                if (vrkbkExtentSetClaim(pset, x, uint16_t(t + 1)) == VRKBK_CLAIM_NEW)
                    won[t].push_back(x);
        });
    for (std::thread& t : threads)
        t.join();
    size_t ulTotal = 0;
    for (uint16_t t = 0; t < 4; t++) {
        ulTotal += won[t].size();
        for (uint32_t x : won[t])
            EXPECT_EQ(vrkbkExtentSetOwner(pset, x), t + 1);
    }
    EXPECT_EQ(ulTotal, kExtents);
    vrkbkExtentSetDestroy(pset);
}

} // namespace
