// Opening the builder's backup images: the handle validates them and keeps
// their list of tablespaces, control blocks and catalog file ids; sessions
// (in threads and in child processes) then read every object as the builder
// wrote it. Each image fault of the builder gives its message and code, and
// no child process or System V object is left behind.
#include "backup_fixture.h"
#include "process_run.h"
#include "sysv_track.h"

#include "vrkbkdll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BackupOpen : public BackupTest
{
protected:
    // The mark is taken last, so System V objects that exist by the end of the base setup and of
    // the database check are not laid to the test. If the check fails, GoogleTest skips the test
    // body but still runs TearDown.
    void SetUp() override
    {
        BackupTest::SetUp();
        ASSERT_EQ(backupDatabase().strFail, "");
        ulSysvMark = sysvTrackMark();
    }
    void TearDown() override
    {
        // The comparison with an empty list prints whatever is left over, and it runs for each
        // test of this class, including those that expect an error.
        EXPECT_EQ(sysvTrackLeft(ulSysvMark), std::vector<SysvObject>{});
        BackupTest::TearDown();
    }
    size_t ulSysvMark = 0;
};

std::string _name(const pbkLOTCursor& entry)
{
    return std::to_string(entry.sId) + ":" + entry.acName + ":" + std::to_string(entry.iType);
}

} // namespace

TEST_F(BackupOpen, EveryFormOpensAndItsSessionsReadTheObjectsTheBuilderWrote)
{
    struct Case
    {
        const char* pzcDir;
        bool boCatalog;
        int iSessions; // 0: none asked; with TSM, sessions in child processes
        bool boTsm;
    };
    // The directories are read both ways, and "multi" and "zip" also with several sessions, so
    // that threads and child processes must give the same objects. Cases without the catalog skip
    // the boot page.
    const Case cases[] = {
        {"plain", true, 0, false},  {"multi", true, 3, false}, {"zip", false, 2, false}, {"legacy", true, 0, false},
        {"small", false, 0, false}, {"multi", false, 3, true}, {"zip", true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDir) + (c.boTsm ? " through the storage library" : " from the directory"));
        Manifest manifest = backupManifest(backupDatabase(), c.pzcDir);
        // Without this check an empty manifest would match a reading that found nothing.
        ASSERT_FALSE(manifest.objects.empty());
        BackupTask task(c.boCatalog);
        if (c.boTsm) {
            // The last argument replaces the directory that an earlier case left in the
            // environment.
            setenv("ZALVENDOR_DIR", backupDatabase().dir(c.pzcDir).c_str(), 1);
            task.useTsm(c.iSessions);
        } else {
            task.from({backupDatabase().dir(c.pzcDir)});
            if (c.iSessions > 0)
                task.integer(TOKEN_SESSIONS, c.iSessions);
        }
        MsgsCapture msgs;
        // The value 1 shows below that a successful open stores 0 and does not just leave the
        // variable alone.
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(pbk->usCcsid, 1208);
        EXPECT_EQ(pbk->iObjectsInBackup, manifest.iSequences);
        EXPECT_EQ(pbk->iImageBufferSize, manifest.iBufferSize);
        // If no number is asked for, one session is wanted. The number is kept as asked here, even
        // above the count of image objects; it is limited only when the sessions start.
        EXPECT_EQ(pbk->iSessionsWanted, c.iSessions > 0 ? c.iSessions : 1);
        EXPECT_EQ(pbk->pbkSessionTemplate->boChild, c.boTsm ? 1 : 0);

        std::vector<std::string> names;
        for (const pbkLOTCursor* p = pbk->pLOT; p->iType > 0; p++) {
            names.push_back(_name(*p));
            ASSERT_NE(p->pPoolCb, nullptr) << p->acName;
            EXPECT_EQ(p->iPageSize, 4096);
            // The builder gives tablespaces 2 and 3 two containers each and the other two a single
            // one.
            EXPECT_EQ(p->pPoolCb->ulNbContainers, p->sId >= 2 ? 2u : 1u);
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{"0:SYSCATSPACE:1", "1:TEMPSPACE1:1", "2:USERSPACE1:1", "3:DMSDATA:2"}));
        // The function looks up by tablespace id, the array by position. They agree here because
        // the builder lists ids 0 to 3 in order.
        EXPECT_EQ(vrkbkDeterminepoolCbFlag(pbk, 3), pbk->pLOT[3].pPoolCb->ulFlags);
        EXPECT_EQ(pbk->iCatalogTsType, VRKBK_TS_SMS);
        if (c.boCatalog) {
            EXPECT_TRUE(pbk->ulFlags & VRKBK_F_SYSBOOT_LOADED);
            EXPECT_EQ(pbk->iSysTablesId, manifest.aiCatalogIds[0]);
            EXPECT_EQ(pbk->iSysColumnsId, manifest.aiCatalogIds[1]);
            EXPECT_EQ(pbk->iSysTablespacesId, manifest.aiCatalogIds[2]);
        } else {
            // Without the catalog the file id fields keep the boot record indexes they start with,
            // so 2 is not a file id and must not be used as one.
            EXPECT_EQ(pbk->iSysTablesId, 2); // the indexes, unread
        }

        SessionReading reading = readWithSessions(pbk);
        EXPECT_EQ(reading.ulRc, 0u) << msgs.text();
        // Each session needs an image object of its own, so three wanted sessions over two objects
        // would give two.
        EXPECT_EQ(reading.iSessions, std::min(pbk->iSessionsWanted, pbk->iObjectsInBackup));
        EXPECT_EQ(reading.objects, manifest.objects);
        for (size_t ul = 0; ul < reading.objects.size(); ul++) {
            if (reading.objects[ul].boCompressed) {
                // Decompressed bytes are compared by count with the size stated in the object's
                // header; objects stored as they are have nothing to compare.
                EXPECT_EQ(reading.decompressed[ul], reading.objects[ul].ulExpanded) << reading.objects[ul];
            }
        }
        EXPECT_EQ(reading.children.size(), c.boTsm ? size_t(reading.iSessions) : 0u);
        for (pid_t pid : reading.children)
            EXPECT_FALSE(processAlive(pid));
        // Only child processes need System V objects to pass data; threads must create none. The
        // ids are kept in the reading so that their removal can be checked after the handle is
        // gone.
        EXPECT_EQ(reading.ipc.empty(), !c.boTsm);
        vrkbkDestroyExtended(pbk);
        // Checked after the handle is destroyed, so a message given while closing fails the test
        // too.
        EXPECT_EQ(msgs.text(), "");
        EXPECT_TRUE(sysvAllGone(reading.ipc));
    }
}

TEST_F(BackupOpen, DmsCatalogOfAnOlderReleaseKeepsItsInitialFileIds)
{
    ASSERT_EQ(dmsCatalogDatabase().strFail, "");
    BackupTask task(true, "OLDA", "db2inst9");
    task.from({dmsCatalogDatabase().dir("old")});
    MsgsCapture msgs;
    uint32_t ulRc = 1;
    pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
    ASSERT_NE(pbk, nullptr) << msgs.text();
    EXPECT_EQ(pbk->iReleaseMarker, 0);
    EXPECT_EQ(pbk->usCcsid, 850);
    EXPECT_EQ(pbk->iCatalogTsType, VRKBK_TS_DMS);
    EXPECT_EQ(pbk->iNbTablespaces, 3);
    // Three control blocks for three tablespaces is the condition that lets the open do without
    // the boot page.
    EXPECT_EQ(pbk->chainePoolCb.iItemCount, 3);
    // Every control block came before the data: the boot page is not needed.
    EXPECT_FALSE(pbk->ulFlags & VRKBK_F_NEED_SYSBOOT);
    EXPECT_FALSE(pbk->ulFlags & VRKBK_F_SYSBOOT_LOADED);
    EXPECT_EQ(pbk->iSysTablesId, 5);
    EXPECT_EQ(pbk->iSysColumnsId, 6);
    EXPECT_EQ(pbk->iSysTablespacesId, 264);
    Manifest manifest = backupManifest(dmsCatalogDatabase(), "old");
    // The number 264 was not read from the image, so it is compared with the id the builder really
    // used for that table.
    EXPECT_EQ(pbk->iSysTablespacesId, manifest.aiCatalogIds[2]);
    EXPECT_EQ(vrkbkDetermineType(pbk, 2), VRKBK_TS_SMS);
    EXPECT_EQ(pbk->pLOT[2].iPageSize, 8192);
    vrkbkDestroyExtended(pbk);
}

TEST_F(BackupOpen, EachImageFaultGivesItsMessageAndCode)
{
    struct Case
    {
        const char* pzcDir;
        bool boCatalog;
        uint32_t ulRc;
        const char* pzcMessage;
    };
    // The positions follow from the builder's four tablespaces: 4096 + 512 + 4 * 48 = 4800 for the
    // object after the list. Each control record then takes 512 + 65536 bytes, which puts the
    // third at 4800 + 2 * 66048 = 136896. The size in f_past is 100 more than the 261632 bytes
    // that a buffer of 262144 has left after the header.
    const Case cases[] = {
        {"f_eye", false, VRKBK_RC_DAMAGED,
         "VRKU347E read FAILURE ON FILE BKDB.0.db2inst1.NODE0000.*.001 (damaged: byte 4800: object header expected, "
         "\"SQLUBROBJHEAX\" found)\n"},
        {"f_past", false, VRKBK_RC_DAMAGED,
         "VRKU347E read FAILURE ON FILE BKDB.0.db2inst1.NODE0000.*.001 (damaged: byte 4096: object "
         "SQLULISTOFTABLESPACES of "
         "261732 bytes runs past the 261632 bytes left in its buffer)\n"},
        {"f_trunc", false, VRKBK_RC_DAMAGED,
         "VRKU347E read FAILURE ON FILE BKDB.0.db2inst1.NODE0000.*.001 (damaged: byte 136896: object "
         "SQLUTABLESPACETABLE of "
         "65536 bytes runs past the 1000 bytes left in its buffer)\n"},
        {"f_cs", false, VRKBK_RC_STORAGE,
         "VRKU444E ERROR WHILE CONVERTING BACKUP CODE SET (NO-SUCH-CODESET) TO CCSID.\n"},
        {"f_miss", true, VRKBK_RC_STORAGE | 6,
         "VRKU471E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE 6 = OBJECT SPECIFIED "
         "CANNOT BE FOUND).\n"},
        {"f_cr_containers", false, VRKBK_RC_DAMAGED, "control record of tablespace 3: 5000 containers in a list of"},
        {"f_cr_list", false, VRKBK_RC_DAMAGED, "control record of tablespace 3: 2 containers in a list of 40 bytes"},
        {"f_cr_ranges", false, VRKBK_RC_DAMAGED, "control record of tablespace 3: 100000 ranges of 55 bytes"},
        {"f_cr_stripe", false, VRKBK_RC_DAMAGED, "control record of tablespace 3: stripes of 7 of 2 containers"},
        {"noboot", true, VRKBK_RC_NO_SYSBOOT,
         "VRKU476E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 0 (INIT, RETURN CODE 17997864 = SYSBOOT NOT "
         "FOUND).\n"},
    };
    // From the directory, and through the storage library with sessions in
    // child processes.
    for (const Case& c : cases) {
        for (bool boTsm : {false, true}) {
            SCOPED_TRACE(std::string(c.pzcDir) + (boTsm ? " through the storage library" : " from the directory"));
            BackupTask task(c.boCatalog);
            if (boTsm) {
                setenv("ZALVENDOR_DIR", backupDatabase().dir(c.pzcDir).c_str(), 1);
                task.useTsm(2);
            } else {
                task.from({backupDatabase().dir(c.pzcDir)});
            }
            MsgsCapture msgs;
            // It starts at 0 here, the reverse of the successful opens, so that a failure which
            // forgot to set its code would be noticed.
            uint32_t ulRc = 0;
            EXPECT_EQ(vrkbkCreateExtended(task.ptask, 0, &ulRc), nullptr);
            EXPECT_EQ(ulRc, c.ulRc);
            // Some cases give the whole message and others only its reason, hence the search for a
            // part.
            EXPECT_NE(msgs.text().find(c.pzcMessage), std::string::npos) << msgs.text();
        }
    }
}

TEST_F(BackupOpen, ImageWithoutBootPageIsReadThroughTwice)
{
    // The first pass stops each image object at its first data, the full pass
    // reads every image object to its end.
    BackupTask task(true);
    // The process id in the name keeps test processes that run at the same time from counting each
    // other's calls.
    std::string strLog = backupDatabase().strOut + "/../noboot_calls_" + std::to_string(getpid()) + ".log";
    std::remove(strLog.c_str());
    setenv("ZALVENDOR_DIR", backupDatabase().dir("noboot").c_str(), 1);
    setenv("ZALVENDOR_CALLLOG", strLog.c_str(), 1);
    task.integer(TOKEN_USE, EBCDIC_TSM);
    task.parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_TSM], backupText(ZAL_VENDOR_LIB), nullptr, nullptr));
    MsgsCapture msgs;
    uint32_t ulRc = 0;
    EXPECT_EQ(vrkbkCreateExtended(task.ptask, 0, &ulRc), nullptr);
    // Removed at once, so that storage calls of later tests in this process are not logged to this
    // file.
    unsetenv("ZALVENDOR_CALLLOG");
    EXPECT_EQ(ulRc, VRKBK_RC_NO_SYSBOOT);
    std::string strCalls = readFile(strLog);
    std::remove(strLog.c_str());
    // The search goes on one character after each match. The blank at the end of the searched text
    // keeps longer names that begin alike from being counted.
    auto count = [&](const std::string& strWhat) {
        int n = 0;
        for (size_t ul = strCalls.find(strWhat); ul != std::string::npos; ul = strCalls.find(strWhat, ul + 1))
            n++;
        return n;
    };
    Manifest manifest = backupManifest(backupDatabase(), "noboot");
    int iBuffers = 0;
    for (int iSeq = 1; iSeq <= 2; iSeq++) {
        uint64_t ullLast = 0;
        for (const ListedObject& o : manifest.objects)
            if (o.iSequence == iSeq)
                ullLast = std::max(ullLast, o.ullPos);
        // The position of the last object tells how many buffers were written, as an object does
        // not cross into the next one. With the last object in the first buffer the division gives
        // 0 and the sum 1; one buffer further on it gives 2. Each sequence needs at least one
        // object for this to hold.
        iBuffers += static_cast<int>((ullLast - VRKBK_MEDIA_HEADER_SIZE) / VRKBK_PAGE_BUFFER_MIN) + 1;
    }
    // Two image objects opened in each of two passes. Each opening reads one media header, which
    // is the 4 taken off below.
    EXPECT_EQ(count("sqluvint "), 4);
    // The first pass: two buffers of the first object (the data starts in
    // the second), one of the second; the full pass: every buffer and the
    // end of each object.
    EXPECT_EQ(count("sqluvget ") - 4 /* media headers */, 3 + iBuffers + 2) << strCalls;
}

TEST_F(BackupOpen, DamageMetBySessionsIsReportedAndLeavesNoChildNorSystemVObject)
{
    // The damage lies in the data of the second image object, beyond where validation stops, so
    // the open must succeed and the sessions must report it.
    for (bool boTsm : {false, true}) {
        SCOPED_TRACE(boTsm ? "child processes" : "threads");
        BackupTask task;
        if (boTsm) {
            setenv("ZALVENDOR_DIR", backupDatabase().dir("f_data").c_str(), 1);
            task.useTsm(2);
        } else {
            task.from({backupDatabase().dir("f_data")}).integer(TOKEN_SESSIONS, 2);
        }
        MsgsCapture msgs;
        uint32_t ulRc = 1;
        pbk* pbk = vrkbkCreateExtended(task.ptask, 0, &ulRc);
        ASSERT_NE(pbk, nullptr) << msgs.text();
        SessionReading reading = readWithSessions(pbk);
        // The code has to reach the caller from a child process just as it does from a thread.
        EXPECT_EQ(reading.ulRc, VRKBK_RC_DAMAGED);
        EXPECT_NE(msgs.text().find("VRKU347E read FAILURE ON FILE BKDB.0.db2inst1.NODE0000.*.002 (damaged: byte "),
                  std::string::npos)
            << msgs.text();
        EXPECT_NE(msgs.text().find("object SQLUDMSTABLESPACEDATA of "), std::string::npos) << msgs.text();
        // The failing session's child and the one that may still be reading must both be gone by
        // the time the reading returns.
        for (pid_t pid : reading.children)
            EXPECT_FALSE(processAlive(pid));
        EXPECT_EQ(reading.ipc.empty(), !boTsm);
        vrkbkDestroyExtended(pbk);
        EXPECT_TRUE(sysvAllGone(reading.ipc));
    }
}
