// Reading table objects out of builder backup images: the pages delivered
// through the access objects equal what the containers hold; stage files
// live in a private directory per run and are gone at the end; faults of the
// image or of the stage files reach the reader with a message.
#include "backup_fixture.h"
#include "codepage_setup.h"
#include "failalloc.h"
#include "failio.h"
#include "msgs_capture.h"
#include "pagefile.h"
#include "pagescan.h"
#include "obytes.h"
#include "orc.h"
#include "vrkbk_int.h"
#include "vrkstage.h"

#include "vrkts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Stage files.

class StageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strRoot = std::string(ZAL_BINARY_DIR) + "/stage-test-" + std::to_string(getpid());
        std::filesystem::remove_all(strRoot);
        std::filesystem::create_directories(strRoot);
        for (struct pbk* p : {&bk, &bkOther}) {
            p->pzcStageDir = strdup(strRoot.c_str());
            pthread_mutex_init(&p->mutexStageDir, nullptr);
        }
    }
    void TearDown() override
    {
        for (struct pbk* p : {&bk, &bkOther}) {
            vrkstageRemoveRunDir(p);
            std::free(p->pzcStageDir);
            pthread_mutex_destroy(&p->mutexStageDir);
        }
        std::filesystem::remove_all(strRoot);
    }

    static std::vector<uint8_t> pages(uint32_t ulFirst, int n, uint32_t ulSize = 512)
    {
        std::vector<uint8_t> v(size_t(n) * ulSize);
        for (int i = 0; i < n; i++)
            std::memset(v.data() + size_t(i) * ulSize, int((ulFirst + uint32_t(i)) & 0xFF), ulSize);
        return v;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::recursive_directory_iterator(strRoot))
            v.push_back(e.path().string().substr(strRoot.size()));
        std::sort(v.begin(), v.end());
        return v;
    }

    std::string strRoot;
    struct pbk bk
    {};
    struct pbk bkOther
    {};
};

TEST_F(StageFiles, PagesComeBackByNumberAndInOrderAcrossParts)
{
    uint32_t ulRc = 1;
    pstage* ps = vrkstageCreate(&bk, 2, 5, VRKBK_TS_SMS, 512, 1, VRKSTAGE_F_SMSTABLE, &ulRc);
    ASSERT_EQ(ulRc, 0u);
    // A run that crosses from one part file into the next, and a lone page.
    std::vector<uint8_t> run = pages(99998, 4);
    EXPECT_EQ(vrkstageStagePages(ps, 99998, run.data(), 4), 0u);
    std::vector<uint8_t> one = pages(7, 1);
    EXPECT_EQ(vrkstageStagePages(ps, 7, one.data(), 1), 0u);

    std::vector<uint8_t> page(512);
    struct Case
    {
        uint32_t ulPage;
        uint32_t ulRc;
    };
    for (const Case& c : {Case{7, 0}, Case{99998, 0}, Case{99999, 0}, Case{100000, 0}, Case{100001, 0},
                          Case{8, VRKSTAGE_RC_NOT_HELD}, Case{100002, VRKSTAGE_RC_NOT_HELD}}) {
        SCOPED_TRACE(c.ulPage);
        EXPECT_EQ(vrkstageGetAbs(ps, c.ulPage, page.data()), c.ulRc);
        if (c.ulRc == 0) {
            EXPECT_EQ(page, pages(c.ulPage, 1));
        }
    }
    // The cursor gives the held pages in page order, a few at a time.
    pstageCursor cursor;
    vrkstageCursorInit(&cursor, ps);
    std::vector<uint8_t> buffer(3 * 512);
    std::vector<uint8_t> all;
    int32_t iNb = 0;
    while (vrkstageCursorLoadBuffer(&cursor, buffer.data(), 3, &iNb) == 0 && iNb > 0)
        all.insert(all.end(), buffer.begin(), buffer.begin() + iNb * 512);
    std::vector<uint8_t> expected = pages(7, 1);
    std::vector<uint8_t> rest = pages(99998, 4);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, expected);

    // The files are the run's own: a private directory, files for the owner.
    ASSERT_NE(bk.pzcRunDir, nullptr);
    struct stat st
    {};
    ASSERT_EQ(stat(bk.pzcRunDir, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 3u);
    std::string strDir = std::string(bk.pzcRunDir).substr(strRoot.size());
    EXPECT_EQ(names[1], strDir + "/dat0.00000.00002.00005.0000.0001");
    EXPECT_EQ(names[2], strDir + "/dat0.00000.00002.00005.0001.0001");
    ASSERT_EQ(stat((strRoot + names[1]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(vrkstageUnlink(ps), 0u);
    vrkstageDestroy(ps);
    vrkstageRemoveRunDir(&bk);
    EXPECT_EQ(files(), std::vector<std::string>{});
}

TEST_F(StageFiles, TwoRunsNeverShareAFile)
{
    uint32_t ulRc = 1;
    pstage* a = vrkstageCreate(&bk, 2, 5, VRKBK_TS_SMS, 512, 0, VRKSTAGE_F_SMSTABLE, &ulRc);
    pstage* b = vrkstageCreate(&bkOther, 2, 5, VRKBK_TS_SMS, 512, 0, VRKSTAGE_F_SMSTABLE, &ulRc);
    std::vector<uint8_t> pa = pages(1, 1), pb = pages(2, 1);
    EXPECT_EQ(vrkstageStagePages(a, 3, pa.data(), 1), 0u);
    EXPECT_EQ(vrkstageStagePages(b, 3, pb.data(), 1), 0u);
    EXPECT_STRNE(bk.pzcRunDir, bkOther.pzcRunDir);
    std::vector<uint8_t> page(512);
    EXPECT_EQ(vrkstageGetAbs(a, 3, page.data()), 0u);
    EXPECT_EQ(page, pa);
    EXPECT_EQ(vrkstageGetAbs(b, 3, page.data()), 0u);
    EXPECT_EQ(page, pb);
    for (pstage* p : {a, b}) {
        EXPECT_EQ(vrkstageUnlink(p), 0);
        vrkstageDestroy(p);
    }
}

TEST_F(StageFiles, ByteRangesOfALobAreHeldPageByPage)
{
    uint32_t ulRc = 1;
    pstage* ps = vrkstageCreate(&bk, 2, 5, VRKBK_TS_SMS, 4096, 0, VRKSTAGE_F_LOB, &ulRc);
    // 1,500 bytes at 1 KiB block 3: the end of page 0 and the start of page 1.
    std::vector<uint8_t> data(1500, 0x5A);
    EXPECT_EQ(vrkstageStageRaw(ps, 3 * 1024, data.data(), 1500), 0u);
    std::vector<uint8_t> page(4096, 0xFF);
    EXPECT_EQ(vrkstageGetAbs(ps, 1, page.data()), 0u);
    EXPECT_EQ(page[0], 0x5A);
    EXPECT_EQ(page[3072 + 1500 - 4096 - 1], 0x5A);
    EXPECT_EQ(page[3072 + 1500 - 4096], 0); // past the end of the object
    EXPECT_EQ(vrkstageGetAbs(ps, 2, page.data()), VRKSTAGE_RC_NOT_HELD);
    std::vector<uint8_t> back(1500);
    EXPECT_EQ(vrkstageUnstageRaw(ps, 3 * 1024, back.data(), 1500), 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(vrkstageUnlink(ps), 0);
    vrkstageDestroy(ps);
}

TEST_F(StageFiles, FailedWriteIsAnErrorAndLeavesThePagesUnheld)
{
    uint32_t ulRc = 1;
    pstage* ps = vrkstageCreate(&bk, 2, 5, VRKBK_TS_SMS, 4096, 0, VRKSTAGE_F_SMSTABLE, &ulRc);
    std::vector<uint8_t> run = pages(0, 4, 4096);
    // A file size limit makes the write fail as a full disk does.
    struct rlimit old
    {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    uint32_t ulWrite = vrkstageStagePages(ps, 0, run.data(), 4);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ulWrite, VRKSTAGE_RC_WRITE);
    std::vector<uint8_t> page(4096);
    for (uint32_t p = 0; p < 4; p++)
        EXPECT_EQ(vrkstageGetAbs(ps, p, page.data()), VRKSTAGE_RC_NOT_HELD) << p;
    EXPECT_EQ(ps->iNbStaged, 0);
    EXPECT_EQ(vrkstageUnlink(ps), 0);
    vrkstageDestroy(ps);
}

// A staged page that cannot be read back, because the read fails or the file
// was cut under the run, is an error named with the stage file and why.
TEST_F(StageFiles, FailedOrCutReadIsNamedWithItsFile)
{
    struct Case
    {
        const char* pzcName;
        const char* pzcWhy;
    };
    const Case cases[] = {
        {"failed read", "(Input/output error)\n"},
        {"cut file", "(the file ends before the pages it holds)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        uint32_t ulRc = 1;
        pstage* ps = vrkstageCreate(&bk, 2, 5, VRKBK_TS_SMS, 512, 1, VRKSTAGE_F_SMSTABLE, &ulRc);
        ASSERT_EQ(ulRc, 0u);
        std::vector<uint8_t> run = pages(0, 4);
        ASSERT_EQ(vrkstageStagePages(ps, 0, run.data(), 4), 0u);
        std::string strFile;
        for (const auto& e : std::filesystem::recursive_directory_iterator(strRoot))
            if (e.is_regular_file())
                strFile = e.path().string();
        ASSERT_FALSE(strFile.empty());
        std::vector<uint8_t> page(512);
        MsgsCapture msgs;
        if (std::string(c.pzcName) == "cut file") {
            std::filesystem::resize_file(strFile, 0);
            EXPECT_EQ(vrkstageGetAbs(ps, 2, page.data()), VRKSTAGE_RC_READ);
        } else {
            // The file is open: the next file call is the page's read.
            failioArm(1, FAILIO_EIO, false);
            EXPECT_EQ(vrkstageGetAbs(ps, 2, page.data()), VRKSTAGE_RC_READ);
            EXPECT_TRUE(failioHit());
            failioDisarm();
        }
        EXPECT_NE(msgs.text().find("VRKU347E read FAILURE ON FILE " + strFile + " " + c.pzcWhy), std::string::npos)
            << msgs.text();
        EXPECT_EQ(vrkstageUnlink(ps), 0);
        vrkstageDestroy(ps);
    }
}

// ---------------------------------------------------------------------------
// Table objects out of images.

struct TableInfo
{
    std::string dbdir, tablespace;
    int32_t iId = 0;
};

TableInfo backupTable(const std::string& strTable)
{
    const BuiltDatabase& db = backupDatabase();
    // Files of this process: test processes run side by side.
    std::string strScript = db.strOut + "/../where." + std::to_string(getpid()) + ".py";
    std::ofstream(strScript, std::ios::trunc) << "import json, sys\n"
                                                 "b = json.load(open(sys.argv[1]))\n"
                                                 "p = b['partitions'][0]\n"
                                                 "t = sys.argv[2]\n"
                                                 "print(p['dbdir'])\n"
                                                 "print(b['tables'][t]['tablespace'], p['tables'][t]['id'])\n";
    std::string strOut = db.strOut + "/../where_" + strTable + "." + std::to_string(getpid()) + ".txt";
    std::string strCmd = "/usr/bin/python3 " + strScript + " " + db.strOut + "/build.json " + strTable + " > " + strOut;
    TableInfo info;
    if (std::system(strCmd.c_str()) != 0)
        return info;
    std::istringstream in(readFile(strOut));
    std::getline(in, info.dbdir);
    in >> info.tablespace >> info.iId;
    return info;
}

// The table read from its containers, the reference.
PagescanResult containerScan(const TableInfo& info)
{
    EXPECT_EQ(useUtf8Database(), 0);
    PagescanResult result = pagescanTable(info.dbdir + "/", info.tablespace, "", info.iId, 1);
    dropCodePages();
    return result;
}

// What reading one table object out of an image gave.
struct Extracted
{
    uint32_t ulCreateRc = 0, ulLaunchRc = 0, ulDescRc = 0, ulEndRc = 0;
    uint32_t ulStartRc = 0;         // the reader's start, as a table part of the run step starts it
    std::vector<std::string> lines; // "page slot crc", sorted
    std::map<uint32_t, int> deliveries;
    int iStaged = 0; // pages that went through stage files
    std::string strMessages;
    std::vector<std::string> leftovers; // in the stage directory after the end
    bool boEndQueued = false;           // a launch that failed left its reader an end buffer
};

class ImageExtraction : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        ASSERT_EQ(backupDatabase().strFail, "");
        strStage = std::string(ZAL_BINARY_DIR) + "/stage-extract-" + std::to_string(getpid());
        std::filesystem::remove_all(strStage);
        std::filesystem::create_directories(strStage);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(strStage);
        // A test's own copy of an image, whatever the test's end.
        std::filesystem::remove_all(strStage + "-image");
        BackupTest::TearDown();
    }

    // With boFailLaunch, the first allocation of the launch fails.
    Extracted extract(const std::string& strDir, int iSessions, bool boChild, const std::string& strTable,
                      uint32_t ulFlags, bool boFailLaunch = false, bool boTablePart = false)
    {
        Extracted x;
        MsgsCapture msgs;
        BackupTask task;
        task.text(TOKEN_STAGEDIR, strStage);
        // A backup of the database, or a whole path to image files of a test's own.
        std::string strFrom = strDir[0] == '/' ? strDir : backupDatabase().dir(strDir);
        if (boChild) {
            setenv("ZALVENDOR_DIR", strFrom.c_str(), 1);
            task.useTsm(iSessions);
        } else {
            task.from({strFrom}).integer(TOKEN_SESSIONS, iSessions);
        }
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        if (pbk == nullptr) {
            x.ulCreateRc = ulRc;
            x.strMessages = msgs.text();
            return x;
        }
        TableInfo info = backupTable(strTable);
        int16_t sTs = vrkbkDetermineId(pbk, info.tablespace.c_str(), &ulRc);
        vrkts* pts = vrktsCreateFromBackup(vrkbkCreateTs, pbk, sTs, static_cast<uint16_t>(info.iId), ulFlags, 0,
                                           nullptr, &x.ulCreateRc);
        if (pts != nullptr) {
            // A table part of the run step waits for the launch's result, posted once for it.
            vrkbkInit(pbk, boTablePart ? 1 : 0);
            if (boFailLaunch)
                failallocArm(1);
            x.ulLaunchRc = vrkbkLaunchDispatcher(pbk);
            failallocDisarm();
            if (boTablePart) {
                EXPECT_EQ(vrkbkPostStart(pbk, x.ulLaunchRc), 0u);
                x.ulStartRc = vrktsLaunchThreads(pts);
            }
            auto* pcandRead = static_cast<pbkCandidat*>(pts->pPageSource);
            x.boEndQueued = pcandRead->chaineDelivery.iItemCount > 0;
            // Without a dispatcher only an end buffer ends the reader's wait:
            // one the launch did not leave is left here, so that the test ends.
            if (x.ulLaunchRc != 0 && !x.boEndQueued) {
                EXPECT_EQ(_vrkbkPostMarker(pcandRead, x.ulLaunchRc), 0u);
            }
            if (x.ulStartRc == 0)
                vrktsGetDescTable(pts, &x.ulDescRc);
            uintptr_t uCursor = 0;
            std::vector<PagescanRecord> records;
            while (x.ulStartRc == 0 && x.ulDescRc == 0) {
                uint8_t* pPage = vrktsGetNextPage(pts, &uCursor, &x.ulEndRc);
                if (pPage == nullptr)
                    break;
                uint32_t ulPageRc = 0;
                x.deliveries[vrktsGetLocalPageId(pPage, &ulPageRc)]++;
                pagescanRecords(pPage, pts->ulPageSize, &records);
            }
            for (const PagescanRecord& r : records) {
                char ac[48];
                std::snprintf(ac, sizeof ac, "%u %d %08x", r.ulPage, r.sSlot, r.ulCrc);
                x.lines.push_back(ac);
            }
            std::sort(x.lines.begin(), x.lines.end());
            auto* pcand = static_cast<pbkCandidat*>(pts->pPageSource);
            EXPECT_EQ(vrktsDestroy(pts, -1), 0);
            vrkbkDestroyDispatcher(pbk);
            for (int32_t s = 0; s < pbk->iSessionsWanted; s++)
                if (pcand->apstage[s] != nullptr)
                    x.iStaged += pcand->apstage[s]->iNbStaged;
        }
        for (auto& e : std::filesystem::recursive_directory_iterator(strStage))
            x.leftovers.push_back(e.path().string());
        vrkbkDestroyExtended(pbk);
        x.strMessages = msgs.text();
        return x;
    }

    std::string strStage;
};

TEST_F(ImageExtraction, PagesOfAnSmsTableEqualTheContainersInEveryImageForm)
{
    TableInfo info = backupTable("S.T1");
    ASSERT_FALSE(info.dbdir.empty());
    PagescanResult containers = containerScan(info);
    ASSERT_EQ(containers.ulOpenRc, 0u);
    ASSERT_FALSE(containers.lines.empty());
    struct Case
    {
        const char* pzcDir;
        int iSessions;
        bool boChild;
        uint32_t ulFlags;
    };
    for (const Case& c :
         {Case{"plain", 1, false, 0}, Case{"multi", 1, false, 0}, Case{"multi", 3, false, 0}, Case{"zip", 3, false, 0},
          Case{"zip", 1, false, 0}, Case{"multi", 3, true, 0}, Case{"multi", 3, false, VRKBKCANDIDAT_F_WHOLE_STAGE},
          Case{"zip", 1, false, VRKBKCANDIDAT_F_WHOLE_STAGE}}) {
        SCOPED_TRACE(std::string(c.pzcDir) + " sessions " + std::to_string(c.iSessions) + (c.boChild ? " child" : "") +
                     " flags " + std::to_string(c.ulFlags));
        Extracted x = extract(c.pzcDir, c.iSessions, c.boChild, "S.T1", c.ulFlags);
        EXPECT_EQ(x.ulCreateRc, 0u) << x.strMessages;
        EXPECT_EQ(x.ulLaunchRc, 0u);
        EXPECT_EQ(x.ulDescRc, 0u) << x.strMessages;
        EXPECT_EQ(x.ulEndRc, VRKTS_RC_EOF);
        EXPECT_EQ(x.lines, containers.lines);
        for (const auto& [ulPage, iTimes] : x.deliveries)
            EXPECT_EQ(iTimes, 1) << "page " << ulPage;
        if (c.ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE) {
            EXPECT_EQ(x.iStaged, static_cast<int>(x.deliveries.size()));
        }
        EXPECT_EQ(x.leftovers, std::vector<std::string>{});
        EXPECT_EQ(x.strMessages, "");
    }
}

// Page buffers that memory refuses at the launch: VRKU430E, no dispatcher, and
// the reader that waits for its first buffer gets an end buffer with the
// failure instead of waiting for ever.
TEST_F(ImageExtraction, LaunchThatMemoryRefusesEndsTheReaderWithItsFailure)
{
    Extracted x = extract("plain", 1, false, "S.T1", 0, true);
    EXPECT_EQ(x.ulCreateRc, 0u) << x.strMessages;
    EXPECT_EQ(x.ulLaunchRc, VRKBK_RC_BUFFERS);
    ASSERT_TRUE(x.boEndQueued);
    EXPECT_EQ(x.ulDescRc, VRKBK_RC_BUFFERS);
    EXPECT_TRUE(x.lines.empty());
    EXPECT_EQ(x.strMessages, "VRKU430E MEMORY ALLOCATION ERROR \n");
    EXPECT_EQ(x.leftovers, std::vector<std::string>{});
}

// A table part of the run step starts its reader only with the start token: a
// launch that succeeded lets it read every page, and one that memory refused
// ends its start with the launch's failure, told once, before it reads.
TEST_F(ImageExtraction, TablePartStartsWithTheLaunchsResult)
{
    PagescanResult containers = containerScan(backupTable("S.T1"));
    struct Case
    {
        bool boFailLaunch;
        uint32_t ulStartRc;
        const char* pzcMessages;
    };
    const Case cases[] = {{false, 0, ""}, {true, VRKBK_RC_BUFFERS, "VRKU430E MEMORY ALLOCATION ERROR \n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boFailLaunch ? "failed launch" : "launch");
        Extracted x = extract("plain", 1, false, "S.T1", 0, c.boFailLaunch, true);
        EXPECT_EQ(x.ulCreateRc, 0u) << x.strMessages;
        EXPECT_EQ(x.ulStartRc, c.ulStartRc);
        EXPECT_EQ(x.lines, c.ulStartRc == 0 ? containers.lines : std::vector<std::string>{});
        EXPECT_EQ(x.strMessages, c.pzcMessages);
        EXPECT_EQ(x.leftovers, std::vector<std::string>{});
    }
}

// One session reads the image objects in order: pieces of the table that lie
// in an earlier image object than its page 0 come before its descriptor and
// are staged until it comes.
TEST_F(ImageExtraction, PagesBeforeTheDescriptorAreStagedAndDeliveredOnce)
{
    TableInfo info = backupTable("S.T1");
    Manifest manifest = backupManifest(backupDatabase(), "pages");
    int iFirstSeq = 0, iPageZeroSeq = 0;
    for (const ListedObject& o : manifest.objects)
        if (o.iType == OBJ_T_DAT && o.iToken == info.iId && o.iTbspace > 0) {
            if (iFirstSeq == 0 || o.iSequence < iFirstSeq)
                iFirstSeq = o.iSequence;
            if (o.ulOffset == 0)
                iPageZeroSeq = o.iSequence;
        }
    ASSERT_LT(iFirstSeq, iPageZeroSeq) << "the image no longer puts data before the descriptor";
    PagescanResult containers = containerScan(info);
    Extracted x = extract("pages", 1, false, "S.T1", 0);
    EXPECT_EQ(x.ulDescRc, 0u) << x.strMessages;
    EXPECT_GT(x.iStaged, 0);
    EXPECT_EQ(x.lines, containers.lines);
    for (const auto& [ulPage, iTimes] : x.deliveries)
        EXPECT_EQ(iTimes, 1) << "page " << ulPage;
    EXPECT_EQ(x.leftovers, std::vector<std::string>{});
}

TEST_F(ImageExtraction, DamagedImageEndsTheReadingWithAMessageAndNoStageFile)
{
    // The data object of the DMS tablespace is cut short in the second image
    // object: the reading of an SMS table fails there too, after its
    // pages were staged whole.
    Extracted x = extract("f_data", 2, false, "S.T1", VRKBKCANDIDAT_F_WHOLE_STAGE);
    EXPECT_EQ(x.ulCreateRc, 0u) << x.strMessages;
    EXPECT_NE(x.ulDescRc | x.ulEndRc, 0u);
    EXPECT_TRUE(x.ulDescRc == VRKBK_RC_DAMAGED || x.ulEndRc == VRKBK_RC_DAMAGED)
        << std::hex << x.ulDescRc << " " << x.ulEndRc;
    EXPECT_NE(x.strMessages.find("VRKU347E"), std::string::npos) << x.strMessages;
    EXPECT_EQ(x.leftovers, std::vector<std::string>{});
}

// Objects of an image file that read as the zeros after a buffer's last
// object (a file cut and filled up, or written short) are never met: the
// table's end comes with fewer pages than page 0 counts, and is refused.
TEST_F(ImageExtraction, SmsTableWithFewerPagesThanPage0CountsIsRefused)
{
    TableInfo info = backupTable("S.T1");
    Manifest manifest = backupManifest(backupDatabase(), "pages");
    std::string strCopy = strStage + "-image";
    std::filesystem::remove_all(strCopy);
    std::filesystem::copy(backupDatabase().dir("pages"), strCopy);
    // A piece of the table past page 0, in a file before the last.
    int iLast = 0;
    for (const ListedObject& o : manifest.objects)
        iLast = std::max(iLast, o.iSequence);
    const ListedObject* pGone = nullptr;
    for (const ListedObject& o : manifest.objects)
        if (o.iType == OBJ_T_DAT && o.iToken == info.iId && o.iTbspace > 0 && o.ulOffset > 0 && o.iSequence < iLast)
            pGone = &o;
    ASSERT_NE(pGone, nullptr);
    char acSuffix[8];
    std::snprintf(acSuffix, sizeof acSuffix, ".%03d", pGone->iSequence);
    std::string strFile;
    for (const auto& e : std::filesystem::directory_iterator(strCopy))
        if (e.path().string().ends_with(acSuffix))
            strFile = e.path().string();
    ASSERT_FALSE(strFile.empty());
    {
        std::fstream f(strFile, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(pGone->ullPos));
        std::string zeros(VRKBK_OBJ_HEADER_SIZE + pGone->ulObjSize, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        ASSERT_TRUE(f.good());
    }
    for (int iSessions : {1, 3}) {
        SCOPED_TRACE(iSessions);
        Extracted x = extract(strCopy, iSessions, false, "S.T1", 0);
        EXPECT_EQ(x.ulDescRc, 0u) << x.strMessages;
        EXPECT_EQ(x.ulEndRc, VRKBK_RC_DAMAGED) << x.strMessages;
        EXPECT_NE(x.strMessages.find("VRKU347E read FAILURE ON FILE backup image (damaged: object " +
                                     std::to_string(info.iId) + " of tablespace "),
                  std::string::npos)
            << x.strMessages;
        EXPECT_NE(x.strMessages.find("pages that page 0 counts are in the image)"), std::string::npos) << x.strMessages;
        EXPECT_EQ(x.leftovers, std::vector<std::string>{});
    }
    std::filesystem::remove_all(strCopy);
}

// A page 0 whose descriptor cannot be used is named with its object where
// the image gives it, for the catalog's tables as for the others: the page
// readers give the code alone.
TEST_F(ImageExtraction, Page0WithoutUsableDescriptorIsNamedWithItsObject)
{
    TableInfo info = backupTable("S.T1");
    Manifest manifest = backupManifest(backupDatabase(), "plain");
    std::string strCopy = strStage + "-image";
    std::filesystem::remove_all(strCopy);
    std::filesystem::copy(backupDatabase().dir("plain"), strCopy);
    const ListedObject* pPage0 = nullptr;
    for (const ListedObject& o : manifest.objects)
        if (o.iType == OBJ_T_DAT && o.iToken == info.iId && o.iTbspace > 0 && o.ulOffset == 0)
            pPage0 = &o;
    ASSERT_NE(pPage0, nullptr);
    std::string strFile;
    for (const auto& e : std::filesystem::directory_iterator(strCopy))
        strFile = e.path().string();
    std::string strImage = readFile(strFile);
    // The descriptor in slot 3 with no columns.
    size_t ulPage = pPage0->ullPos + VRKBK_OBJ_HEADER_SIZE;
    obytes page(reinterpret_cast<const uint8_t*>(strImage.data()) + ulPage, 4096);
    size_t ulSlots = VRKTS_PH_DATA_LENGTH + VRKTS_DPH_SLOTS;
    size_t ulDesc = ulPage + ulSlots + get_be16(page, ulSlots + 2 * 3);
    {
        std::fstream f(strFile, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(ulDesc + 6));
        f.write("\0\0", 2);
        ASSERT_TRUE(f.good());
    }
    Extracted x = extract(strCopy, 1, false, "S.T1", 0);
    EXPECT_NE(x.ulDescRc, 0u) << x.strMessages;
    EXPECT_NE(x.strMessages.find("VRKU347E read FAILURE ON FILE backup image (damaged: object " +
                                 std::to_string(info.iId) + " of tablespace "),
              std::string::npos)
        << x.strMessages;
    EXPECT_NE(x.strMessages.find("page 0 holds no usable data file header, table directory or table descriptor"),
              std::string::npos)
        << x.strMessages;
    EXPECT_EQ(x.leftovers, std::vector<std::string>{});
    std::filesystem::remove_all(strCopy);
}

TEST_F(ImageExtraction, FailedStageWriteIsReportedAndLeavesNoStageFile)
{
    // A file size limit makes the stage writes fail as a full disk does.
    struct rlimit old
    {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Extracted x = extract("multi", 3, false, "S.T1", VRKBKCANDIDAT_F_WHOLE_STAGE);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(x.ulCreateRc, 0u) << x.strMessages;
    EXPECT_EQ(x.ulDescRc == 0 ? x.ulEndRc : x.ulDescRc, VRKSTAGE_RC_WRITE);
    EXPECT_NE(x.strMessages.find("VRKU478E AN ERROR OCCURRED WHILE STAGING (REASON CODE 2)"), std::string::npos)
        << x.strMessages;
    // Not a code alone: the directory, the system's reason and the object.
    TableInfo info = backupTable("S.T1");
    EXPECT_NE(x.strMessages.find("VRKU347E write FAILURE ON FILE " + strStage + "/"), std::string::npos)
        << x.strMessages;
    EXPECT_NE(x.strMessages.find("(File too large, staging object " + std::to_string(info.iId) + " of tablespace " +
                                 info.tablespace + " ("),
              std::string::npos)
        << x.strMessages;
    EXPECT_EQ(x.leftovers, std::vector<std::string>{});
}

// A tablespace of the image's list whose control record was never read has
// no page size: its tables are refused by name, never read with pages of 0.
TEST_F(ImageExtraction, TableSpaceWithoutControlRecordIsDamageNamed)
{
    MsgsCapture msgs;
    BackupTask task;
    task.from({backupDatabase().dir("plain")});
    uint32_t ulRc = 1;
    pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
    ASSERT_NE(pbk, nullptr) << msgs.text();
    int16_t sDms = vrkbkDetermineId(pbk, "DMSDATA", &ulRc);
    pbkLOTCursor* pentry = pbk->pLOT;
    while (pentry->iType > 0 && pentry->sId != sDms)
        pentry++;
    ASSERT_GT(pentry->iType, 0);
    pentry->iPageSize = 0;
    EXPECT_EQ(vrktsCreateFromBackup(vrkbkCreateTs, pbk, sDms, 4, 0, 0, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKBK_RC_DAMAGED);
    EXPECT_NE(msgs.text().find("VRKU347E read FAILURE ON FILE tablespace DMSDATA of the image (damaged: id "),
              std::string::npos)
        << msgs.text();
    vrkbkDestroyExtended(pbk);
}

// Two objects that claim one reader key (a damaged catalog giving two tables
// one id, or a DMS table the id of its tablespace's own reader) would leave
// the first without its pages for ever: the second is refused by name.
TEST_F(ImageExtraction, TwoObjectsOfOneKeyAreDamageNamed)
{
    struct Case
    {
        const char* pzcTable;
        bool boSameId; // else object id 0
        const char* pzcWhy;
    };
    const Case cases[] = {
        {"S.T1", true, "a reader of that key is registered already"},
        {"S.T2", true, "a reader of that key is registered already"},
        {"S.T2", false, "a reader of that key is registered already"},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        BackupTask task;
        task.from({backupDatabase().dir("plain")});
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        TableInfo info = backupTable(c.pzcTable);
        int16_t sTs = vrkbkDetermineId(pbk, info.tablespace.c_str(), &ulRc);
        vrkts* pts =
            vrktsCreateFromBackup(vrkbkCreateTs, pbk, sTs, static_cast<uint16_t>(info.iId), 0, 0, nullptr, &ulRc);
        ASSERT_NE(pts, nullptr) << msgs.text();
        uint16_t usSecond = c.boSameId ? static_cast<uint16_t>(info.iId) : 0;
        EXPECT_EQ(vrktsCreateFromBackup(vrkbkCreateTs, pbk, sTs, usSecond, 0, 0, nullptr, &ulRc), nullptr);
        EXPECT_EQ(ulRc, VRKBK_RC_DAMAGED);
        EXPECT_GE(orcLevel(ulRc), 8);
        std::string strWant = "VRKU347E read FAILURE ON FILE backup image: object " + std::to_string(usSecond) +
                              " of tablespace " + std::to_string(sTs) + " (damaged: " + c.pzcWhy + ")";
        EXPECT_NE(msgs.text().find(strWant), std::string::npos) << c.pzcTable << ": " << msgs.text();
        // The first keeps its reader: its end arrives, it does not wait for ever.
        EXPECT_EQ(static_cast<pbkCandidat*>(pts->pPageSource)->usTableId, info.iId);
        EXPECT_EQ(vrktsDestroy(pts, -1), 0);
        vrkbkDestroyDispatcher(pbk);
        vrkbkDestroyExtended(pbk);
    }
}

TEST_F(ImageExtraction, TableSpaceOutsideTheImageHasNoCandidate)
{
    MsgsCapture msgs;
    BackupTask task;
    task.from({backupDatabase().dir("plain")});
    uint32_t ulRc = 1;
    pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
    ASSERT_NE(pbk, nullptr) << msgs.text();
    EXPECT_EQ(vrktsCreateFromBackup(vrkbkCreateTs, pbk, 77, 4, 0, 0, nullptr, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKBK_RC_NOT_IN_IMAGE);
    EXPECT_GE(orcLevel(ulRc), 8);
    // The warning, then the error that names what is lost.
    EXPECT_EQ(msgs.text(), "VRKU431W TABLESPACE RELATED TO TABLE NOT FOUND IN BACKUP OF PARTITION 0\n"
                           "VRKU347E read FAILURE ON FILE backup image of partition 0 (tablespace 77 of object 4 is "
                           "not in it)\n");
    // Nor is a long tablespace that the image lacks: the table's long values
    // are lost, never left to the notice.
    int16_t sDms = vrkbkDetermineId(pbk, "DMSDATA", &ulRc);
    ochar* pcharLong = backupText("NOSUCHTS");
    EXPECT_EQ(vrktsCreateFromBackup(vrkbkCreateTs, pbk, sDms, 4, 0x2000, 0, pcharLong, &ulRc), nullptr);
    ocharDestroy(pcharLong);
    EXPECT_EQ(ulRc, VRKBK_RC_NOT_IN_IMAGE);
    EXPECT_NE(msgs.text().find("\nVRKU450I"), std::string::npos) << msgs.text();
    EXPECT_NE(msgs.text().find("VRKU347E read FAILURE ON FILE backup image of partition 0 (tablespace NOSUCHTS of "
                               "the long values of object 4 is not in it)\n"),
              std::string::npos)
        << msgs.text();
    // Without candidates no dispatcher runs.
    EXPECT_EQ(vrkbkLaunchDispatcher(pbk), 0u);
    EXPECT_EQ(pbk->boDispatcher, 0);
    vrkbkDestroyDispatcher(pbk);
    vrkbkDestroyExtended(pbk);
}

// ---------------------------------------------------------------------------
// Pages judged by their filler.

// A candidate as the sessions and its reader share it, made by hand.
struct HandCandidat
{
    pbkCandidat cand{};
    vrkts ts{};
    explicit HandCandidat(uint32_t ulPageSize, uint32_t ulNbPages)
    {
        pthread_mutex_init(&cand.lock, nullptr);
        ochaineInit(&cand.chaineDelivery, 0, _vrkbkBufferClone, _vrkbkBufferDestroy);
        ochaineInit(&cand.chaineFree, 0, _vrkbkBufferClone, _vrkbkBufferDestroy);
        EXPECT_EQ(othreadSemInit(&cand.semDelivery, 0, 0), 0);
        EXPECT_EQ(othreadSemInit(&cand.semFree, 0, 0), 0);
        cand.iType = VRKBK_TS_SMS;
        cand.iPageSize = int32_t(ulPageSize);
        cand.iTableSpaceId = 2;
        cand.usTableId = 4;
        ts.pPageSource = &cand;
        ts.ulPageSize = ulPageSize;
        ts.ulNbPages = ulNbPages;
    }
    ~HandCandidat()
    {
        othreadSemDelete(&cand.semDelivery);
        othreadSemDelete(&cand.semFree);
        for (ochaine* pchaine : {&cand.chaineDelivery, &cand.chaineFree})
            while (void* p = ochaineRemoveTopItem(pchaine))
                std::free(p);
        std::free(cand.pbufCurrent);
        pthread_mutex_destroy(&cand.lock);
    }
};

// What the reader made of each page of a table handed over in one buffer.
struct Taken
{
    bool boJudgedByFiller = false;
    std::vector<uint32_t> rcs;
    std::string messages;
    std::vector<uint8_t> bytes; // the buffer's pages once taken
    // Each page handed out: the rows its check listed, as offsets and slots,
    // and those a walk of its slots finds.
    std::vector<std::vector<std::pair<uint16_t, int16_t>>> listed, walked;
};

Taken takeThroughCandidat(const TablePages& tp, const std::vector<uint8_t>& pages, bool boLimitKnown, bool boWaiting)
{
    Taken taken;
    uint32_t ulNb = uint32_t(tp.pages.size());
    HandCandidat hand(tp.ulPageSize, tp.ulPages);
    pbkBuffer* pbuf = _vrkbkBufferCreate(ulNb * tp.ulPageSize, tp.ulPageSize);
    EXPECT_NE(pbuf, nullptr);
    if (pbuf == nullptr)
        return taken;
    EXPECT_EQ(othreadSemPost(&hand.cand.semFree, &hand.cand.chaineFree, pbuf), 0);
    if (boLimitKnown)
        _vrkbkSetJudgeLimit(&hand.cand, _vrkbkPointerLimit(&hand.cand, &hand.ts));
    hand.cand.iFullWaiting = boWaiting ? 1 : 0;
    // The filler never reaches the access object: a refused table part frees
    // it while sessions still fill.
    hand.cand.pts = nullptr;
    EXPECT_EQ(_vrkbkFillCandidat(&hand.cand, int32_t(ulNb), pages.data()), 0u);
    taken.boJudgedByFiller = pbuf->boJudged != 0;
    MsgsCapture msgs;
    for (uint32_t ul = 0; ul < ulNb; ul++) {
        uint32_t ulRc = 99;
        uint8_t* pPage = vrkbkReadNextDat(&hand.ts, nullptr, &ulRc);
        EXPECT_EQ(pPage == nullptr, ulRc != 0);
        taken.rcs.push_back(ulRc);
        uint32_t ulRows = 0;
        vrktsPageLinks links = {};
        const vrktsPageRow* arow = vrkbkPageRows(&hand.ts, 0, &ulRows, &links);
        if (pPage == nullptr) {
            EXPECT_EQ(arow, nullptr);
            continue;
        }
        auto& listed = taken.listed.emplace_back();
        for (uint32_t r = 0; arow != nullptr && r < ulRows; r++)
            listed.emplace_back(arow[r].usAt, arow[r].sSlot);
        auto& walked = taken.walked.emplace_back();
        for (int16_t sl = 0; sl < vrktsGetSlotNumber(pPage, tp.ulPageSize); sl++) {
            uint16_t usType = 0;
            const uint8_t* pRecord = vrktsReadSlot(pPage, tp.ulPageSize, sl, &usType);
            if (pRecord != nullptr && (usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW))
                walked.emplace_back(static_cast<uint16_t>(pRecord - pPage), sl);
        }
    }
    taken.messages = msgs.text();
    EXPECT_EQ(hand.cand.pbufCurrent, pbuf);
    taken.bytes.assign(pbuf->pPages, pbuf->pPages + size_t(ulNb) * tp.ulPageSize);
    EXPECT_EQ(hand.cand.iFullWaiting, boWaiting ? 1 : 0);
    return taken;
}

// A filler that finds filled buffers waiting checks each page as the reader
// would, on the candidate's own copy of what the check needs; otherwise, or
// before page 0 gave the page count, the reader checks. Either way the reader
// hands out the same bytes and rejects the same pages with the same message.
TEST(FillerJudging, AFillerJudgesEachPageAsTheReaderDoes)
{
    const char* pzcDescription = R"json({
  "instance": "db2inst1", "database": "JUDGED", "codepage": 1208,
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
    ASSERT_GT(tp.pages.size(), 6u);
    // Page 5's second row gets a record type no reader knows: only a check
    // that knows the page count looks at types.
    {
        std::vector<uint8_t> restored = tp.pages[5];
        sqlbRestaureBits(restored.data(), int32_t(tp.ulPageSize), restored.data() + VRKTS_PH_CBITS);
        uint16_t usType = 0;
        const uint8_t* pRecord = vrktsReadSlot(restored.data(), tp.ulPageSize, 1, &usType);
        ASSERT_NE(pRecord, nullptr);
        size_t ulAt = size_t(pRecord - restored.data());
        ASSERT_NE(ulAt % 512, 0u); // no sector's first byte, which the restore rewrites
        tp.pages[5][ulAt] = 7;
    }
    std::vector<uint8_t> pages;
    for (const std::vector<uint8_t>& page : tp.pages) {
        ASSERT_EQ(page.size(), tp.ulPageSize);
        pages.insert(pages.end(), page.begin(), page.end());
    }
    // The reader's own judging, which every other way must match.
    Taken byReader = takeThroughCandidat(tp, pages, false, false);
    ASSERT_FALSE(byReader.boJudgedByFiller);
    // The pages handed out list the rows a walk of their slots finds (the
    // unformatted page has none to list).
    EXPECT_EQ(byReader.listed, byReader.walked);
    EXPECT_GT(byReader.listed.size(), 3u);
    const uint32_t ulRejected = orcDamagedCode(VRKTS_RC_REJECTED, VRKTS_RC_REJECTED & 0x7FF);
    for (uint32_t ul = 0; ul < byReader.rcs.size(); ul++)
        EXPECT_EQ(byReader.rcs[ul], ul >= 3 && ul <= 5 ? ulRejected : 0u) << "page " << ul;
    EXPECT_EQ(byReader.messages,
              "VRKU347E read FAILURE ON FILE backup image (damaged: page 3 of object 4 in tablespace 2: slot 0: its "
              "record lies beyond the page)\n"
              "VRKU347E read FAILURE ON FILE backup image (damaged: page 4 of object 4 in tablespace 2: slot -1: its "
              "slot directory lies beyond the page)\n"
              "VRKU347E read FAILURE ON FILE backup image (damaged: page 5 of object 4 in tablespace 2: slot 1: its "
              "record type is unknown)\n");
    struct Case
    {
        bool boLimitKnown, boWaiting, boJudgedByFiller;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::string("limit known ") + (c.boLimitKnown ? "yes" : "no") + ", waiting " +
                     (c.boWaiting ? "yes" : "no"));
        Taken other = takeThroughCandidat(tp, pages, c.boLimitKnown, c.boWaiting);
        EXPECT_EQ(other.boJudgedByFiller, c.boJudgedByFiller);
        EXPECT_EQ(other.rcs, byReader.rcs);
        EXPECT_EQ(other.messages, byReader.messages);
        EXPECT_TRUE(other.bytes == byReader.bytes);
        EXPECT_EQ(other.listed, byReader.listed);
    }
}

} // namespace
