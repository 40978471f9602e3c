// Access objects over containers: what creation binds and opens for SMS and
// DMS tables with and without long data, creation failures that leave no file
// or page source open, the launch of objects that cannot be launched, and the
// creator slot through which the backup image reader makes its objects.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "orc.h"
#include "pagefile.h"
#include "pagescan.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <sstream>

namespace {

// A failure of the backup reader's creator, which the access object passes on
// unread.
constexpr uint32_t kCreatorFailure = 0x01139005;

// DMSLONG keeps its rows in DATA (8192-byte pages) and its long data in LONG32 (32768-byte pages),
// so a sub-object's page size shows which tablespace it was bound to. The text has to end with the
// brace of the outermost object, because FailedCreationLeavesNothingOpen inserts its faults in
// front of the last brace.
const char* kTables = R"json({
 "database": "CREATE",
 "tablespaces": [
  {"name": "SMS3", "type": "SMS", "pagesize": 4096, "extentsize": 2, "containers": ["s.0", "s.1", "s.2"]},
  {"name": "DATA", "type": "DMS", "pagesize": 8192, "extentsize": 2, "containers": ["data.c0", "data.c1"]},
  {"name": "LONG32", "type": "DMS", "pagesize": 32768, "extentsize": 2, "datatype": "L",
   "containers": ["l.c0", "l.c1"]}],
 "tables": [
  {"schema": "C", "name": "SMSLONG", "tablespace": "SMS3",
   "columns": [{"name": "K", "type": "INTEGER"}, {"name": "L", "type": "LONG VARCHAR"}],
   "generate": {"count": 40, "seed": 1}},
  {"schema": "C", "name": "DMSPLAIN", "tablespace": "DATA", "columns": [{"name": "K", "type": "INTEGER"}],
   "generate": {"count": 40, "seed": 2}},
  {"schema": "C", "name": "DMSLONG", "tablespace": "DATA", "long_tablespace": "LONG32",
   "columns": [{"name": "K", "type": "INTEGER"}, {"name": "B", "type": "BLOB(10K)"}],
   "generate": {"count": 40, "seed": 3}}]
})json";

// Counts the entries of /proc/self/fd whose names do not start with a dot. The descriptor that
// opendir itself holds is counted too, so a result means something only when compared with another
// result of this function.
int openFiles()
{
    int n = 0;
    if (DIR* pdir = opendir("/proc/self/fd")) {
        while (dirent* pent = readdir(pdir))
            n += pent->d_name[0] != '.';
        closedir(pdir);
    }
    return n;
}

using AccessObjects = Utf8DatabaseTest;

TEST_F(AccessObjects, CreationBindsTheSlotsAndOpensWhatEachObjectNeeds)
{
    TestDatabase db(kTables);
    ASSERT_TRUE(db.ok()) << db.error();
    struct Case
    {
        const char* pzcTable;
        uint32_t ulTsType;
        bool boLongMap; // the sub-objects have a page source and an extent map
    };
    const Case cases[] = {
        {"C.SMSLONG", VRKTS_TS_SMS, false}, {"C.DMSPLAIN", VRKTS_TS_DMS, false}, {"C.DMSLONG", VRKTS_TS_DMS, true}};
    // Taken once, after the database is built: a descriptor that one case leaves behind after its
    // close also fails the check of the next case.
    int iFiles = openFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        TestDatabase::TableWhere w = db.where(c.pzcTable);
        PageScan scan;
        // Three consumers take slots 0 to 2, hence the map slot 3 expected below.
        ASSERT_EQ(scan.open(w.dbdir, w.tablespace, w.longTablespace, w.iId, 3, 0), 0u);
        vrkts* pts = scan.pts;
        EXPECT_EQ(pts->iTypeSource, VRKTS_SOURCE_CONTAINERS);
        EXPECT_EQ(pts->iTsType, c.ulTsType);
        EXPECT_EQ(pts->funcReadNextDatPage, vrkdatReadNextDat);
        EXPECT_EQ(pts->funcReadAbsolutePage, vrkdatReadAbsDatPage);
        EXPECT_EQ(pts->iMapSlot, 3u); // the slot after the consumers'
        ASSERT_NE(pts->pPageSource, nullptr);
        ASSERT_NE(pts->pTbDesc, nullptr);
        // Extents of a DMS table are found through its extent map; an SMS table has no map to
        // iterate.
        EXPECT_EQ(pts->pEmpIterator != nullptr, c.ulTsType == VRKTS_TS_DMS);
        // Both sub-objects exist even for DMSPLAIN, whose single column is an INTEGER, so their
        // presence does not tell whether a table has long data.
        for (vrkts* ptsSub : {pts->ptsLF, pts->ptsLOB}) {
            ASSERT_NE(ptsSub, nullptr);
            EXPECT_EQ(ptsSub->funcReadNextDatPage, nullptr); // never launched
            EXPECT_EQ(ptsSub->funcReadAbsolutePage, vrkdatReadAbsDatPage);
            // The page source follows the tablespace type and the map iterator follows the long
            // data: DMSPLAIN's sub-objects have the first without the second.
            EXPECT_EQ(ptsSub->pPageSource != nullptr, c.ulTsType == VRKTS_TS_DMS);
            EXPECT_EQ(ptsSub->pEmpIterator != nullptr, c.boLongMap);
            EXPECT_EQ(ptsSub->ulPageSize, c.boLongMap ? 32768u : pts->ulPageSize);
        }
        // The opens' handles are closed: consumers open their own.
        EXPECT_EQ(openFiles(), iFiles);
        // Starts at 1 so that the 0 expected below must have been written by the call.
        uint32_t ulRc = 1;
        EXPECT_EQ(vrktsGetDescTable(pts, &ulRc), pts->pTbDesc);
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(scan.close(), 0u);
    }
}

TEST_F(AccessObjects, FailedCreationLeavesNothingOpen)
{
    struct Case
    {
        const char* pzcTable;
        const char* pzcFault;
        uint32_t ulRc;
    };
    // Keeping 70000 bytes leaves two whole 32768-byte pages and 4464 bytes of a third. Keeping
    // 8192 bytes leaves one page of DATA, half the size of an extent.
    const Case cases[] = {
        // The long tablespace fails after the data page source was opened.
        {"C.DMSLONG", R"({"fault": "missing_container", "tablespace": "LONG32", "container": 1})", 0x0114A000 + ENOENT},
        {"C.DMSLONG", R"({"fault": "truncate_container", "tablespace": "LONG32", "container": 0, "keep_bytes": 70000})",
         VRKDAT_RC_SHORT_READ},
        {"C.DMSPLAIN", R"({"fault": "truncate_container", "tablespace": "DATA", "container": 1, "keep_bytes": 8192})",
         VRKDAT_RC_SHORT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFault);
        std::string description = kTables;
        // The last brace closes the whole description, so the faults become one more top-level
        // member after "tables"; the leading comma separates the two.
        description.insert(description.rfind('}'), std::string(", \"faults\": [") + c.pzcFault + "]");
        TestDatabase db(description);
        ASSERT_TRUE(db.ok()) << db.error();
        TestDatabase::TableWhere w = db.where(c.pzcTable);
        // Counted anew for each case, since each case builds its own database before the open
        // under test.
        int iFiles = openFiles();
        MsgsCapture capture;
        PageScan scan;
        EXPECT_EQ(scan.open(w.dbdir, w.tablespace, w.longTablespace, w.iId, 2, 0), c.ulRc);
        EXPECT_EQ(scan.pts, nullptr);
        EXPECT_EQ(openFiles(), iFiles);
        // A search from the end that is limited to position 0 can match only at the start, so this
        // checks the message's prefix and leaves the rest of the text free.
        EXPECT_EQ(capture.text().rfind("VRKU347E", 0), 0u) << capture.text();
    }
}

TEST_F(AccessObjects, UnknownTablespaceTypeMakesNoObject)
{
    TestDatabase db(kTables);
    ASSERT_TRUE(db.ok()) << db.error();
    TestDatabase::TableWhere w = db.where("C.SMSLONG");
    PageScan scan;
    ASSERT_EQ(scan.open(w.dbdir, w.tablespace, w.longTablespace, w.iId, 1, 0), 0u);
    // The open is used to get a filled container data object. The access object made with it goes
    // first, and the pointer is cleared because scan lives on to the end of the test.
    EXPECT_EQ(vrktsDestroy(scan.pts, -1), 0);
    scan.pts = nullptr;
    uint32_t ulFlags = scan.pdat->pcontTBS->ulFlags;
    // Replaces the type bits alone; the other flags of the tablespace stay as they were read.
    scan.pdat->pcontTBS->ulFlags = (ulFlags & ~FICCONT_F_TYPE) | 3;
    uint32_t ulRc = 0;
    EXPECT_EQ(vrktsCreateFromDat(scan.pdat, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKTS_RC_UNKNOWN_TS_TYPE);
    // Put back before scan goes out of scope. The checks above are EXPECTs, so a failing one still
    // reaches this line.
    scan.pdat->pcontTBS->ulFlags = ulFlags;
}

TEST(AccessObjectLaunch, ObjectsThatCannotBeLaunchedSaySo)
{
    EXPECT_EQ(vrktsLaunchThreads(nullptr), VRKTS_RC_NO_OBJECT);
    // Zero-initialised, so the launch function is null: a known source type without a start
    // function is refused as an unknown source.
    vrkts backup{};
    backup.iTypeSource = VRKTS_SOURCE_BACKUP;
    EXPECT_EQ(vrktsLaunchThreads(&backup), VRKTS_RC_UNKNOWN_SOURCE);
    // The source's start is the launch's result.
    static vrkts* gptsLaunched = nullptr;
    // A lambda converts to a plain function pointer only if it captures nothing, so the object it
    // receives is passed out through a static variable.
    backup.funcLaunchPageSource = [](vrkts* pts) {
        gptsLaunched = pts;
        return 0u;
    };
    EXPECT_EQ(vrktsLaunchThreads(&backup), 0u);
    EXPECT_EQ(gptsLaunched, &backup);
    backup.funcLaunchPageSource = [](vrkts*) { return kCreatorFailure; };
    EXPECT_EQ(vrktsLaunchThreads(&backup), kCreatorFailure);
    EXPECT_EQ(vrktsDestroy(nullptr, -1), 0u);
}

// What creatorDouble was last called with, and how often it has been called.
struct CreatorCall
{
    void* pBackup = nullptr;
    int16_t sTsId = 0;
    uint16_t usTbId = 0;
    uint32_t ulFlags = 0, ulSlot = 0;
    const ochar* pcharLong = nullptr;
    int iCalls = 0;
};
CreatorCall gcall;

vrkts* creatorDouble(void* pBackup, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                     const ochar* pcharLong, uint32_t* pulRc)
{
    // The new record is built in full before it is assigned, so the old count is still there to be
    // incremented. The values must stay in the order of the struct's fields.
    gcall = {pBackup, sTsId, usTbId, ulFlags, ulSlot, pcharLong, gcall.iCalls + 1};
    *pulRc = kCreatorFailure;
    return nullptr;
}

TEST(AccessObjectBackup, ObjectsComeFromTheReadersCreator)
{
    int iHandle = 0;
    uint32_t ulRc = 0;
    // The numeric arguments all differ, so two of them passed on in the wrong order would show.
    // The handle is merely an address to compare; the double does not read through it.
    EXPECT_EQ(vrktsCreateFromBackup(creatorDouble, &iHandle, 7, 9, 0x3000, 4, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, kCreatorFailure);
    EXPECT_EQ(gcall.iCalls, 1);
    EXPECT_EQ(gcall.pBackup, &iHandle);
    EXPECT_EQ(gcall.sTsId, 7);
    EXPECT_EQ(gcall.usTbId, 9);
    EXPECT_EQ(gcall.ulFlags, 0x3000u);
    EXPECT_EQ(gcall.ulSlot, 4u);

    // Without a reader there is no such object, and the run says which.
    MsgsCapture capture;
    EXPECT_EQ(vrktsCreateFromBackup(nullptr, &iHandle, 7, 9, 0, 4, nullptr, &ulRc), nullptr);
    // ulRc still held kCreatorFailure from the first call, so this code was written by the second.
    EXPECT_EQ(ulRc, VRKTS_RC_UNKNOWN_SOURCE);
    EXPECT_GE(orcLevel(ulRc), 8);
    EXPECT_EQ(capture.text(),
              "VRKU347E open FAILURE ON FILE table 9 of tablespace 7 of the backup image (no backup image reader)\n");
    // Still 1: the refused creation did not reach the double.
    EXPECT_EQ(gcall.iCalls, 1);
}

} // namespace
