// Storage and decompression libraries: a vendor library is refused when an
// entry is missing; the decompression library is the installation's, never a
// library that an image carries and never one relative to the current
// directory; storage results become their messages.
#include "backup_fixture.h"

#include "vrk3config.h"
#include "files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// An installation directory of the test's own, with the stand-in library
// where the installation keeps it, and a db2zal.cfg.
class Installation : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        strTop = makeTempDir("/tmp/zalbktop");
        ASSERT_FALSE(strTop.empty());
        std::filesystem::create_directories(strTop + "/lib/db2");
        std::filesystem::create_directories(strTop + "/cfg");
        std::filesystem::copy_file(ZAL_COMPR_LIB, strTop + "/lib/db2/libdb2compr.so");
        setenv("TOPZAL", strTop.c_str(), 1);
    }
    void TearDown() override
    {
        configDestroyModule();
        std::filesystem::remove_all(strTop);
        BackupTest::TearDown();
    }
    void config(const std::string& strLines)
    {
        std::ofstream(strTop + "/cfg/db2zal.cfg") << strLines;
        ASSERT_EQ(configLoadConfig(strTop.c_str(), nullptr, 0), 0u);
    }
    std::string strTop;
};

// A library object header as an image carries it.
std::string _libraryHeader(const std::string& strName)
{
    ImageWriter w(8192);
    w.put({OBJ_T_COMPRLIB, "not code", 0, 0, strName});
    return w.done().substr(VRKBK_MEDIA_HEADER_SIZE, VRKBK_OBJ_HEADER_SIZE);
}

// Loads the library with the load call in between: loaded when strWhy is
// empty, else refused with the message that names the library and why.
template <typename F>
void _expectLoad(const std::string& strLibrary, const std::string& strWhy, F load)
{
    pbkDllTable dll{};
    MsgsCapture msgs;
    uint32_t ulRc = load(&dll, strLibrary.c_str());
    if (strWhy.empty()) {
        EXPECT_EQ(ulRc, 0u) << msgs.text();
    } else {
        EXPECT_EQ(ulRc, VRKBK_RC_DLL_OPEN);
        EXPECT_EQ(msgs.text(), "VRKU347E dlopen FAILURE ON FILE " + strLibrary + " (" + strWhy + ")\n");
        EXPECT_EQ(dll.pvLibrary, nullptr);
    }
}

} // namespace

// A run that the daemon started for a peer loads a storage library that its
// control text names only from where no other user could have put or changed
// it; the refusal names the library and why. Any other run loads it.
TEST_F(BackupTest, PeersRunLoadsOnlyALibraryNoOtherUserCouldChange)
{
    namespace fs = std::filesystem;
    const std::string strDir = makeTempDir("/tmp/zalbklib");
    ASSERT_FALSE(strDir.empty());
    fs::create_directories(strDir + "/open");
    fs::permissions(strDir + "/open", fs::perms::all);
    for (const char* pzc : {"/kept.so", "/writable.so", "/open/lib.so"})
        fs::copy_file(ZAL_VENDOR_LIB, strDir + pzc);
    fs::permissions(strDir + "/writable.so", fs::perms::all);
    fs::create_symlink(strDir + "/kept.so", strDir + "/open/link.so");
    struct Case
    {
        std::string strLibrary;
        bool boPeer;
        std::string strWhy; // empty: loaded
    };
    const Case cases[] = {
        {strDir + "/kept.so", true, ""},
        {strDir + "/open/link.so", true, ""}, // what is loaded is the file the link leads to
        {strDir + "/open/lib.so", true, strDir + "/open may be changed by other users"},
        {strDir + "/writable.so", true, strDir + "/writable.so may be changed by other users"},
        {strDir + "/open/lib.so", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strLibrary + (c.boPeer ? " for a peer" : ""));
        _expectLoad(c.strLibrary, c.strWhy, [&](pbkDllTable* pdll, const char* pzc) {
            if (c.boPeer)
                setenv("ZAL_REMOTE_OUTDIR", strDir.c_str(), 1);
            uint32_t ulRc = vrkbkDllLoad(pdll, pzc);
            unsetenv("ZAL_REMOTE_OUTDIR");
            return ulRc;
        });
    }
    fs::remove_all(strDir);
}

// A run under two users (the instance owner's real id beside the caller's
// effective one) lets the code it loads take either: a library of the
// caller's is refused, the superuser's is loaded.
TEST_F(BackupTest, RunUnderTwoUsersLoadsOnlyALibraryOfTheOwnersOrTheSuperusers)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0 || getuid() != 0)
        GTEST_SKIP() << "needs the rights to take two users";
    const uid_t uidCaller = 4242;
    const std::string strDir = makeTempDir("/tmp/zalbklib");
    ASSERT_FALSE(strDir.empty());
    fs::permissions(strDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (const char* pzc : {"/root.so", "/caller.so"})
        fs::copy_file(ZAL_VENDOR_LIB, strDir + pzc);
    ASSERT_EQ(chown((strDir + "/caller.so").c_str(), uidCaller, 0), 0);
    struct Case
    {
        std::string strLibrary;
        std::string strWhy; // empty: loaded
    };
    const Case cases[] = {
        {strDir + "/root.so", ""},
        {strDir + "/caller.so", strDir + "/caller.so belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strLibrary);
        _expectLoad(c.strLibrary, c.strWhy, [&](pbkDllTable* pdll, const char* pzc) {
            EXPECT_EQ(setreuid(0, uidCaller), 0);
            uint32_t ulRc = vrkbkDllLoad(pdll, pzc);
            EXPECT_EQ(setreuid(0, 0), 0);
            return ulRc;
        });
    }
    fs::remove_all(strDir);
}

TEST_F(BackupTest, VendorLibraryLackingAnEntryIsRefused)
{
    struct Case
    {
        const char* pzcLibrary;
        uint32_t ulRc;
        const char* pzcMessage;
        std::string strRunMessage; // what the opening of the handle says
    };
    const std::string strOpen = "VRKU447E UNABLE TO LOAD STORAGE TOOL LIBRARY.\n";
    const Case cases[] = {
        {ZAL_VENDOR_NO_SQLUVDEL, VRKBK_RC_DLL_SQLUVDEL, "",
         std::string("VRKU347E load FAILURE ON FILE ") + ZAL_VENDOR_NO_SQLUVDEL + " (it has no entry sqluvdel)\n"},
        {ZAL_VENDOR_NO_SQLUVEND, VRKBK_RC_DLL_SQLUVEND, "",
         std::string("VRKU347E load FAILURE ON FILE ") + ZAL_VENDOR_NO_SQLUVEND + " (it has no entry sqluvend)\n"},
        {"/nonexistent/libnothing.so", VRKBK_RC_DLL_OPEN, strOpen.c_str(), strOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcLibrary);
        pbkDllTable dll{};
        {
            MsgsCapture msgs;
            EXPECT_EQ(vrkbkDllLoad(&dll, c.pzcLibrary), c.ulRc);
            EXPECT_EQ(msgs.text(), c.pzcMessage);
        }
        // Through LOAD, the handle is not made, and the run is told which
        // library and which entry.
        BackupTask task;
        task.text(TOKEN_LOAD, c.pzcLibrary);
        uint32_t ulRc = 0;
        MsgsCapture msgs;
        EXPECT_EQ(vrkbkCreateExtended(task.ptask, 0, &ulRc), nullptr);
        EXPECT_EQ(ulRc, c.ulRc);
        EXPECT_EQ(msgs.text(), c.strRunMessage);
    }
    pbkDllTable dll{};
    ASSERT_EQ(vrkbkDllLoad(&dll, ZAL_VENDOR_LIB), 0u);
    EXPECT_EQ(dll.procInit, vrkbkDllSqluvint);
    EXPECT_NE(dll.procSqluvint, nullptr);
    EXPECT_NE(dll.procPut, nullptr);
    EXPECT_NE(dll.procDelete, nullptr);
}

TEST_F(BackupTest, StorageResultsBecomeTheirMessages)
{
    vrkbkInitModule();
    struct Case
    {
        int iCode;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {2, "VRKU467E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 2 = COMMUNICATION ERROR WITH "
            "DEVICE).\n"},
        {3, "VRKU468E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 3 = THE DB2 AND VENDOR "
            "PRODUCTS ARE INCOMPATIBLE).\n"},
        {4, "VRKU469E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 4 = INVALID ACTION IS "
            "REQUESTED).\n"},
        {5, "VRKU470E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 5 = NO DEVICE IS AVAILABLE "
            "FOR USE AT THE MOMENT).\n"},
        {6, "VRKU471E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 6 = OBJECT SPECIFIED CANNOT "
            "BE FOUND).\n"},
        {7, "VRKU472E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 7 = MORE THAN 1 OBJECT "
            "MATCHES THE REQUEST).\n"},
        {11, "VRKU473E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 11 = INITIALIZATION "
             "FAILED).\n"},
        {18, "VRKU474E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 18 = DEVICE ERROR).\n"},
        {25, "VRKU475E BACKUP API ERROR WITH INSTANCE i1 AND PARTITION 3 (GET, RETURN CODE 25 = I/O ERROR "
             "ENCOUNTERED).\n"},
    };
    for (const Case& c : cases) {
        MsgsCapture msgs;
        vrkbkReportStorage("i1", 3, "GET", c.iCode);
        EXPECT_EQ(msgs.text(), c.pzcMessage);
    }
    for (int iCode : {0, 1, 8, 19, 26, 30, 31, -1}) {
        MsgsCapture msgs;
        vrkbkReportStorage("i1", 3, "END", iCode);
        EXPECT_EQ(msgs.text(), "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE i1 AND PARTITION 3 (END, RETURN "
                               "CODE " +
                                   std::to_string(iCode) + ").\n");
    }
}

TEST_F(Installation, DecompressionLibraryComesFromTheInstallationOnly)
{
    std::string strCwd = std::filesystem::current_path();
    std::string strStage = strTop + "/stage";
    std::filesystem::create_directories(strStage);
    struct Case
    {
        const char* pzcWhat;
        std::string strConfig;  // db2zal.cfg, or none
        const char* pzcTopzal;  // none: unset
        std::string strCarried; // the name of a library object of the image, or none
        uint32_t ulRc;
    };
    const Case cases[] = {
        {"the installation's", "", strTop.c_str(), "", 0},
        {"a carried library is not used", "", strTop.c_str(), "libdb2compr.so.1", 0},
        {"a carried name leading out is not a path", "", strTop.c_str(), "../../../../tmp/evil.so", 0},
        {"configured, absolute", "comprlib=" + std::string(ZAL_COMPR_LIB) + "\n", "/nonexistent", "", 0},
        {"configured, relative to the installation", "comprlib=lib/db2/libdb2compr.so\n", strTop.c_str(), "", 0},
        {"configured, missing", "comprlib=lib/none.so\n", strTop.c_str(), "", VRKBK_RC_COMPR_OPEN},
        {"no installation", "", nullptr, "", VRKBK_RC_COMPR_OPEN},
        {"a library without the entries", "comprlib=" + std::string(ZAL_VENDOR_LIB) + "\n", strTop.c_str(), "",
         VRKBK_RC_COMPR_INIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        configDestroyModule();
        if (!c.strConfig.empty())
            config(c.strConfig);
        if (c.pzcTopzal != nullptr)
            setenv("TOPZAL", c.pzcTopzal, 1);
        else
            unsetenv("TOPZAL");
        // A library of the expected name in the current directory and in the
        // stage directory is never taken.
        pbkCompr compr{};
        std::string strHeader = c.strCarried.empty() ? "" : _libraryHeader(c.strCarried);
        MsgsCapture msgs;
        uint32_t ulRc =
            vrkbkComprDllLoad(&compr, strHeader.empty() ? nullptr : reinterpret_cast<const uint8_t*>(strHeader.data()));
        EXPECT_EQ(ulRc, c.ulRc);
        // A missing entry is the caller's to name, as for a storage library.
        std::string strMessage = c.ulRc == VRKBK_RC_COMPR_OPEN ? "VRKU447E UNABLE TO LOAD STORAGE TOOL LIBRARY.\n" : "";
        EXPECT_EQ(msgs.text(), strMessage);
        if (ulRc == 0) {
            EXPECT_NE(compr.procInit, nullptr);
            EXPECT_NE(compr.procDecompress, nullptr);
            EXPECT_NE(compr.procTerm, nullptr);
        } else {
            // Nothing of a refused library is kept to be called, or taken
            // as loaded by the next object.
            EXPECT_EQ(compr.pvLibrary, nullptr);
            EXPECT_EQ(compr.procInit, nullptr);
            EXPECT_EQ(compr.procDecompress, nullptr);
            EXPECT_EQ(compr.procTerm, nullptr);
        }
        EXPECT_TRUE(std::filesystem::is_empty(strStage));
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil.so"));
        EXPECT_EQ(std::filesystem::current_path(), strCwd);
    }
}

// Under two users the installation's decompression library is loaded only
// when the superuser or the instance owner holds it: TOPZAL is the caller's
// to choose.
TEST_F(Installation, DecompressionLibraryOfTheCallersIsRefusedUnderTwoUsers)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0 || getuid() != 0)
        GTEST_SKIP() << "needs the rights to take two users";
    const uid_t uidCaller = 4242;
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    for (const std::string& str : {strTop, strTop + "/lib", strTop + "/lib/db2", strTop + "/cfg"})
        fs::permissions(str, open);
    const std::string strLib = strTop + "/lib/db2/libdb2compr.so";
    for (uid_t uidOwner : {uid_t{0}, uidCaller}) {
        SCOPED_TRACE(uidOwner);
        ASSERT_EQ(chown(strLib.c_str(), uidOwner, 0), 0);
        pbkCompr compr{};
        MsgsCapture msgs;
        ASSERT_EQ(setreuid(0, uidCaller), 0);
        uint32_t ulRc = vrkbkComprDllLoad(&compr, nullptr);
        ASSERT_EQ(setreuid(0, 0), 0);
        if (uidOwner == 0) {
            EXPECT_EQ(ulRc, 0u) << msgs.text();
        } else {
            EXPECT_EQ(ulRc, VRKBK_RC_COMPR_OPEN);
            EXPECT_EQ(msgs.text(),
                      "VRKU347E dlopen FAILURE ON FILE " + strLib + " (" + strLib + " belongs to another user)\n");
            EXPECT_EQ(compr.pvLibrary, nullptr);
        }
    }
}

TEST_F(Installation, DecompressionLibraryLackingAnEntryIsNamedOnceByTheOpening)
{
    ASSERT_EQ(backupDatabase().strFail, "");
    config("comprlib=" + std::string(ZAL_VENDOR_LIB) + "\n");
    BackupTask task;
    task.from({backupDatabase().dir("zip")});
    MsgsCapture msgs;
    uint32_t ulRc = 0;
    EXPECT_EQ(vrkbkCreateExtended(task.ptask, 0, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKBK_RC_COMPR_INIT);
    EXPECT_EQ(msgs.text(), std::string("VRKU347E load FAILURE ON FILE ") + ZAL_VENDOR_LIB +
                               " (it has no entry InitDecompression)\n");
}

TEST_F(Installation, CompressedImageWithoutAnInstalledLibraryIsRefused)
{
    ASSERT_EQ(backupDatabase().strFail, "");
    std::filesystem::remove(strTop + "/lib/db2/libdb2compr.so");
    BackupTask task;
    task.from({backupDatabase().dir("zip")});
    MsgsCapture msgs;
    uint32_t ulRc = 0;
    EXPECT_EQ(vrkbkCreateExtended(task.ptask, 0, &ulRc), nullptr);
    EXPECT_EQ(ulRc, VRKBK_RC_COMPR_OPEN);
    EXPECT_EQ(msgs.text(), "VRKU447E UNABLE TO LOAD STORAGE TOOL LIBRARY.\n");
}
