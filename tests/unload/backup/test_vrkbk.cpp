// The backup handle: the options that open it (storage source, sessions,
// page-buffer size, catalog partition, external ids), the look-ups on the
// image's tablespaces, the start handshake with the table-part threads and
// the page buffers.
#include "backup_fixture.h"
#include "vrkbk_int.h"

#include "vrk3config.h"
#include "failalloc.h"
#include "files.h"
#include "msgs_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the opening of a backup handle, mostly through tables of cases: each case fills a
// BackupTask with options, opens it, compares the result code and the handle's fields, and
// destroys the handle before the next one. The images come from the database that backupDatabase()
// builds, picked by directory name such as plain or multi. Where a storage library is used instead
// of FROM, the directory is passed in the environment, so it is set before the opening. The tests
// on BackupTest itself need no image: they zero a handle by hand and drive only the start
// handshake, or work on a page buffer alone.
class BackupHandle : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a database that could
        // not be built shows its own reason instead of a row of failed openings.
        ASSERT_EQ(backupDatabase().strFail, "");
    }

    // Opens the handle of the task; the result and the messages.
    pbk* open(BackupTask& task, uint32_t* pulRc, std::string* pstrMessages = nullptr, int32_t iPartition = 0)
    {
        // The capture ends with this function: messages of later calls on the handle are not in
        // pstrMessages.
        MsgsCapture msgs;
        pbk* pbk = vrkbkCreateExtended(task.ptask, iPartition, pulRc);
        if (pstrMessages != nullptr)
            *pstrMessages = msgs.text();
        return pbk;
    }
};

} // namespace

// Each precedence case also sets the source that should lose, so the result code tells which one
// was taken.
TEST_F(BackupHandle, StorageSourceIsUseThenLoadThenFrom)
{
    struct Case
    {
        const char* pzcWhat;
        std::function<void(BackupTask&)> options;
        uint32_t ulRc;
    };
    std::string strDir = backupDatabase().dir("plain");
    const Case cases[] = {
        {"no source", [](BackupTask&) {}, VRKBK_RC_NO_SOURCE},
        {"FROM without directories", [](BackupTask& t) { t.from({}); }, VRKBK_RC_NO_SOURCE},
        {"FROM", [&](BackupTask& t) { t.from({strDir}); }, 0},
        {"LOAD before FROM",
         [&](BackupTask& t) {
             // FROM alone opens with 0, as the case above shows; the failure to open the missing
             // library therefore proves that LOAD was taken.
             t.from({strDir});
             t.text(TOKEN_LOAD, "/nonexistent/libstorage.so");
         },
         VRKBK_RC_DLL_OPEN},
        {"USE before LOAD",
         [&](BackupTask& t) {
             // Here LOAD would fail, so a result of 0 proves that USE was taken.
             t.text(TOKEN_LOAD, "/nonexistent/libstorage.so");
             t.integer(TOKEN_USE, EBCDIC_XBS);
             t.parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_XBSA], backupText(ZAL_VENDOR_LIB), nullptr, nullptr));
         },
         0},
    };
    setenv("ZALVENDOR_DIR", strDir.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        BackupTask task;
        c.options(task);
        // Starts at a value other than 0, so that a success has to be written by the opening.
        uint32_t ulRc = 1;
        pbk* pbk = open(task, &ulRc);
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_EQ(pbk != nullptr, c.ulRc == 0);
        vrkbkDestroyExtended(pbk);
    }
}

TEST_F(BackupHandle, SessionsWantedComeFromTheOptionsOrTheImage)
{
    struct Case
    {
        const char* pzcDir;
        int iSessions;    // 0: none
        int iParallelism; // 0: none
        // SESSIONS goes before PARALLELISM (4 and 2 give 4), and PARALLELISM before the image's
        // own count (multi gives 3 without options, 2 with PARALLELISM 2). A negative value counts
        // as given and becomes 1, and the image does not cap the number: plain gives 1 by itself
        // but 5 when asked.
        int iWanted;
    };
    const Case cases[] = {
        {"plain", 0, 0, 1},  {"multi", 0, 0, 3},  {"multi", 0, 2, 2}, {"multi", 4, 2, 4},
        {"multi", -3, 0, 1}, {"plain", 0, -1, 1}, {"plain", 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDir) + " " + std::to_string(c.iSessions) + " " + std::to_string(c.iParallelism));
        BackupTask task;
        task.from({backupDatabase().dir(c.pzcDir)});
        if (c.iSessions != 0)
            task.integer(TOKEN_SESSIONS, c.iSessions);
        if (c.iParallelism != 0)
            task.integer(TOKEN_PARALLELISM, c.iParallelism);
        uint32_t ulRc = 1;
        pbk* pbk = open(task, &ulRc);
        ASSERT_NE(pbk, nullptr);
        EXPECT_EQ(pbk->iSessionsWanted, c.iWanted);
        // The template given to the storage library follows SESSIONS only: with PARALLELISM 2
        // alone, two sessions are wanted but num_sessions stays 1.
        EXPECT_EQ(pbk->pbkSessionTemplate->pInitInput->num_sessions, c.iSessions > 0 ? c.iSessions : 1);
        vrkbkDestroyExtended(pbk);
    }
}

TEST_F(BackupHandle, PageBuffersAreTheSmallerOfBufsizeAndTheImageBufferFromQuarterMegabyte)
{
    struct Case
    {
        const char* pzcDir;
        int32_t iBufSize;
        // For big, 300000 is below the image's 1048576 and is kept, while 8388608 is cut down to
        // 1048576. For plain, 100000 is raised to the floor of 262144.
        int32_t iPageBuffer;
    };
    const Case cases[] = {
        {"big", 300000, 300000},
        {"big", 8388608, 1048576},
        {"plain", 100000, 262144},
        {"zip", 8388608, 262144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDir) + " " + std::to_string(c.iBufSize));
        BackupTask task;
        task.from({backupDatabase().dir(c.pzcDir)});
        task.add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_BUFSIZE], c.iBufSize, nullptr, nullptr));
        uint32_t ulRc = 1;
        pbk* pbk = open(task, &ulRc);
        ASSERT_NE(pbk, nullptr);
        EXPECT_EQ(pbk->iPageBufferSize, c.iPageBuffer);
        vrkbkDestroyExtended(pbk);
    }
}

TEST_F(BackupHandle, CatalogPartitionComesFromCatnOrTheCaller)
{
    struct Case
    {
        // INT32_MIN marks the missing option because -2 is itself a case: a negative CATN still
        // leads to partition 0, not to the caller's 4.
        int iCatn; // INT32_MIN: none
        int32_t iCaller;
        // The storage library's return code is put into the low bits: the 6 here is the RETURN
        // CODE 6 of the message.
        uint32_t ulRc;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {0, 4, 0, ""},
        {-2, 4, 0, ""},
        {INT32_MIN, 0, 0, ""},
        {INT32_MIN, 5, VRKBK_RC_STORAGE | 6,
         "VRKU471E BACKUP API ERROR WITH INSTANCE db2inst1 AND PARTITION 5 (INIT, RETURN CODE 6 = OBJECT SPECIFIED "
         "CANNOT BE FOUND).\n"},
    };
    setenv("ZALVENDOR_DIR", backupDatabase().dir("plain").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iCatn) + " " + std::to_string(c.iCaller));
        BackupTask task(true);
        task.integer(TOKEN_USE, EBCDIC_TSM);
        task.parmlib(vrkatomCreateChar(gapnameTotalToken[TOKEN_TSM], backupText(ZAL_VENDOR_LIB), nullptr, nullptr));
        if (c.iCatn != INT32_MIN)
            task.integer(TOKEN_CATN, c.iCatn);
        uint32_t ulRc = 1;
        std::string strMessages;
        pbk* pbk = open(task, &ulRc, &strMessages, c.iCaller);
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_EQ(strMessages, c.pzcMessage);
        if (pbk != nullptr) {
            EXPECT_EQ(pbk->iPartition, 0);
            EXPECT_TRUE(pbk->ulFlags & VRKBK_F_NEED_SYSBOOT);
        }
        vrkbkDestroyExtended(pbk);
    }
}

TEST_F(BackupHandle, ExternalIdsMustBeDigitsAndReplaceTheTablespaceAsked)
{
    std::string strTop = makeTempDir("/tmp/zalbkext");
    ASSERT_FALSE(strTop.empty());
    std::filesystem::create_directories(strTop + "/cfg");
    struct Case
    {
        const char* pzcFile;
        uint32_t ulRc;
    };
    const Case cases[] = {
        {"[backup]\ntablespaceid=3\ntableid=12a\n", VRKBK_RC_EXTERNAL},
        {"[backup]\ntablespaceid=3\n", VRKBK_RC_EXTERNAL},
        {"[backup]\ntablespaceid=3\ntableid=4\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFile);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before configLoadExternal reads it.
        std::ofstream(strTop + "/cfg/db2zal.external", std::ios::trunc) << c.pzcFile;
        ASSERT_EQ(configLoadExternal(strTop.c_str()), 0u);
        BackupTask task;
        task.from({backupDatabase().dir("plain")});
        task.integer(TOKEN_EXTERNAL, 1);
        uint32_t ulRc = 1;
        std::string strMessages;
        pbk* pbk = open(task, &ulRc, &strMessages);
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_EQ(strMessages, "");
        if (pbk != nullptr) {
            EXPECT_TRUE(pbk->ulFlags & VRKBK_F_EXTERNAL_IDS);
            // The id asked for has no effect: tablespace 3 is DMSDATA.
            EXPECT_EQ(vrkbkDetermineType(pbk, 1), VRKBK_TS_DMS);
            EXPECT_EQ(vrkbkDetermineType(pbk, 999), VRKBK_TS_DMS);
        }
        vrkbkDestroyExtended(pbk);
    }
    // The external ids were loaded into the configuration module, not into the task, so they are
    // dropped here lest they reach a later test.
    configDestroyModule();
    std::filesystem::remove_all(strTop);
}

TEST_F(BackupHandle, LookUpsFindTablespacesOfTheImageOnly)
{
    BackupTask task;
    task.from({backupDatabase().dir("plain")});
    uint32_t ulRc = 1;
    pbk* pbk = open(task, &ulRc);
    ASSERT_NE(pbk, nullptr);
    EXPECT_EQ(vrkbkDetermineType(pbk, 2), VRKBK_TS_SMS);
    EXPECT_EQ(vrkbkDetermineType(pbk, 3), VRKBK_TS_DMS);
    EXPECT_EQ(vrkbkDetermineType(pbk, 9), -1);
    MsgsCapture msgs;
    EXPECT_EQ(vrkbkDetermineId(pbk, "DMSDATA", &ulRc), 3);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(msgs.text(), "");
    // The whole name must match: DMSDAT is only the beginning of DMSDATA. The 0 returned is told
    // from an id by ulRc.
    EXPECT_EQ(vrkbkDetermineId(pbk, "DMSDAT", &ulRc), 0);
    EXPECT_EQ(ulRc, VRKBK_RC_TS_NOT_FOUND);
    EXPECT_EQ(msgs.text(), "VRKU450I TABLESPACE DMSDAT NOT FOUND IN SPECIFIED BACKUP.\n");
    vrkbkDestroyExtended(pbk);
    vrkbkDestroyExtended(nullptr);
}

TEST_F(BackupTest, StartTokenReleasesEveryWaitingTablePart)
{
    // The variable hides the type of the same name already within its own initializer, hence
    // struct pbk.
    auto* pbk = static_cast<struct pbk*>(std::calloc(1, sizeof(struct pbk)));
    ochaineInit(&pbk->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr);
    vrkbkInit(pbk, 2);
    uint32_t aulToken[2] = {0, 0};
    // Nothing makes the threads wait before the posts below, so a token posted early must be kept
    // for a waiter that comes later.
    std::thread first([&] { aulToken[0] = vrkbkWaitStart(pbk); });
    std::thread second([&] { aulToken[1] = vrkbkWaitStart(pbk); });
    // One post for each of the two waiters; both carry the same token, so it does not matter which
    // thread takes which.
    EXPECT_EQ(vrkbkPostStart(pbk, VRKBK_RC_BUFFERS), 0u);
    EXPECT_EQ(vrkbkPostStart(pbk, VRKBK_RC_BUFFERS), 0u);
    first.join();
    second.join();
    EXPECT_EQ(aulToken[0], VRKBK_RC_BUFFERS);
    EXPECT_EQ(aulToken[1], VRKBK_RC_BUFFERS);
    vrkbkDestroyExtended(pbk);
}

// A start stack that memory did not allow is said, and kept: the launch
// gives its failure, the posts fail, and every table part that waits ends at
// once with it instead of an assertion or a wait for ever.
TEST_F(BackupTest, StartStackThatCannotBeMadeFailsTheLaunchAndEveryWait)
{
    auto* pbk = static_cast<struct pbk*>(std::calloc(1, sizeof(struct pbk)));
    ochaineInit(&pbk->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr);
    MsgsCapture msgs;
    // Armed only after the capture exists, so that the allocation that fails is one made by
    // vrkbkInit.
    failallocArm(1);
    vrkbkInit(pbk, 2);
    bool boHit = failallocHit();
    // Disarmed before the checks, which may allocate memory themselves.
    failallocDisarm();
    ASSERT_TRUE(boHit);
    EXPECT_EQ(pbk->boStartInit, 0);
    EXPECT_NE(msgs.text().find("VRK0666F FATAL ERROR : NO MORE MEMORY WHILE PREPARING THE START OF THE IMAGE READING"),
              std::string::npos)
        << msgs.text();
    EXPECT_EQ(vrkbkLaunchDispatcher(pbk), VRKBK_RC_MEMORY);
    EXPECT_EQ(vrkbkPostStart(pbk, 0), VRKBK_RC_MEMORY);
    uint32_t ulToken = 0;
    std::thread waiter([&] { ulToken = vrkbkWaitStart(pbk); });
    waiter.join();
    EXPECT_EQ(ulToken, VRKBK_RC_MEMORY);
    vrkbkDestroyExtended(pbk);
}

TEST_F(BackupTest, PageBufferHoldsWholePages)
{
    struct Case
    {
        uint32_t ulSize, ulPageSize;
        // A partly filled last page counts whole: 10000 bytes of 4096 make 3 pages, 262144 of 8192
        // exactly 32. A size of 0 still gives a buffer, with room for none.
        int32_t iCapacity;
    };
    for (const Case& c : {Case{10000, 4096, 3}, Case{262144, 8192, 32}, Case{0, 1, 0}}) {
        pbkBuffer* pbuf = _vrkbkBufferCreate(c.ulSize, c.ulPageSize);
        ASSERT_NE(pbuf, nullptr);
        EXPECT_EQ(pbuf->iCapacity, c.iCapacity);
        EXPECT_EQ(pbuf->iNbPages, 0);
        EXPECT_EQ(pbuf->iKind, VRKBKBUFFER_F_PAGES);
        // The pages follow the header directly in memory.
        EXPECT_EQ(pbuf->pPages, reinterpret_cast<uint8_t*>(pbuf + 1));
        // The whole area is writable.
        std::memset(pbuf->pPages, 0xA5, size_t(c.iCapacity) * c.ulPageSize);
        EXPECT_EQ(_vrkbkBufferClone(nullptr, nullptr), nullptr);
        _vrkbkBufferDestroy(nullptr, pbuf);
    }
}

TEST(BackupDeathTest, BufferOfPagesWithoutSizeIsAnInvariant)
{
    // The statement runs in a child process, so its abort does not end the test run; the text is
    // looked for in what the child wrote to stderr.
    EXPECT_DEATH(_vrkbkBufferCreate(100, 0), "ulPageSize > 0");
}
