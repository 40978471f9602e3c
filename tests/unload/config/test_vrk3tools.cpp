#include "vrk3tools.h"

#include "failio.h"
#include "files.h"
#include "msgs_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A private directory, and no working directory set outside the test.
class Tools : public testing::Test
{
protected:
    std::string sDir;

    void SetUp() override
    {
        sDir = makeTempDir("/tmp/tools_test_");
        ASSERT_FALSE(sDir.empty());
    }
    void TearDown() override
    {
        toolsDestroyWorkingDir();
        std::filesystem::remove_all(sDir);
    }
    std::string path(const std::string& s) const { return sDir + "/" + s; }
    void write(const std::string& sName, const std::string& sText) const
    {
        std::ofstream(path(sName), std::ios::binary) << sText;
    }
};

// True for a descriptor, which it closes.
bool closed(int iFd)
{
    if (iFd >= 0)
        close(iFd);
    return iFd >= 0;
}

// Swaps a directory for a link to another, and back, again and again until
// it is destroyed: what a local user who can write beside the directory may do
// while a run works in it.
class DirectorySwapper
{
public:
    DirectorySwapper(const std::string& strDir, const std::string& strLinked)
        : strDir_(strDir), strAside_(strDir + ".real"), strLinked_(strLinked), thread_([this] { swap(); })
    {}
    ~DirectorySwapper()
    {
        boStop_.store(true);
        thread_.join();
    }

private:
    void swap()
    {
        while (!boStop_.load()) {
            if (rename(strDir_.c_str(), strAside_.c_str()) != 0)
                continue;
            (void)!symlink(strLinked_.c_str(), strDir_.c_str());
            (void)!unlink(strDir_.c_str());
            (void)!rename(strAside_.c_str(), strDir_.c_str());
        }
    }
    std::string strDir_, strAside_, strLinked_;
    std::atomic<bool> boStop_{false};
    std::thread thread_;
};

// A run that the daemon started for a peer (its variable names the remote
// output directory) creates, appends to and writes files only beneath that
// directory or its own working one, through no symbolic link and into no file
// with another name: a link planted in the directory leads nowhere, whichever
// way the file is opened, and the file it leads to keeps its bytes. A name
// with a doubled slash or a "." part is the file it names. Any other run
// follows the link.
TEST_F(Tools, FilesOfARunForAPeerAreWrittenOnlyBeneathItsDirectories)
{
    std::filesystem::create_directories(path("out"));
    std::filesystem::create_directories(path("home"));
    std::filesystem::create_directory_symlink(path("home"), path("out/link"));
    using Open = bool (*)(const std::string&);
    struct Way
    {
        const char* pzcName;
        Open open;
    };
    const Way ways[] = {
        {"create",
         [](const std::string& s) {
             uint32_t ul = 0;
             return closed(toolsCreateFile(s.c_str(), 0644, &ul));
         }},
        {"create own",
         [](const std::string& s) {
             uint32_t ul = 0;
             return closed(toolsCreateOwnFile(s.c_str(), 0644, &ul));
         }},
        {"append",
         [](const std::string& s) {
             uint32_t ul = 0;
             return closed(toolsAppendFile(s.c_str(), 0644, &ul));
         }},
        {"stream",
         [](const std::string& s) {
             uint32_t ul = 0;
             FILE* pf = toolsCreateBFile(s.c_str(), &ul);
             if (pf != nullptr)
                 std::fclose(pf);
             return pf != nullptr;
         }},
    };
    struct Case
    {
        std::string strName;
        const char* pzcOutDir; // none: not a run for a peer
        bool boWritten;
        std::string strLinked = ""; // a file that strName is a hard link to, made first
    };
    std::string strOut = path("out");
    std::string strOutSlash = strOut + "/";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.pzcName);
        const Case table[] = {
            {strOut + "/" + way.pzcName, strOut.c_str(), true},
            // The name the control step let pass is the file it names.
            {strOut + "//double-" + way.pzcName, strOut.c_str(), true},
            {strOut + "/./dot-" + way.pzcName, strOutSlash.c_str(), true},
            {strOut + "/link/" + way.pzcName, strOut.c_str(), false},
            {strOut + "//link/" + way.pzcName, strOut.c_str(), false},
            {path("home/") + way.pzcName, strOut.c_str(), false},
            {strOut + "/link/free-" + way.pzcName, nullptr, true},
            {strOut + "/hard-" + way.pzcName, strOut.c_str(), false, path("home/hard-") + way.pzcName},
        };
        for (const Case& c : table) {
            SCOPED_TRACE(c.strName + (c.pzcOutDir != nullptr ? " for a peer" : ""));
            if (!c.strLinked.empty()) {
                write("home/hard-" + std::string(way.pzcName), "kept");
                ASSERT_EQ(link(c.strLinked.c_str(), c.strName.c_str()), 0);
            }
            if (c.pzcOutDir != nullptr)
                setenv("ZAL_REMOTE_OUTDIR", c.pzcOutDir, 1);
            MsgsCapture capture;
            bool boWritten = way.open(c.strName);
            unsetenv("ZAL_REMOTE_OUTDIR");
            EXPECT_EQ(boWritten, c.boWritten) << capture.text();
            EXPECT_EQ(std::filesystem::exists(c.strName), c.boWritten || !c.strLinked.empty());
            if (!c.strLinked.empty()) {
                std::ifstream in(c.strLinked);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
                EXPECT_NE(capture.text().find(std::strerror(EMLINK)), std::string::npos) << capture.text();
            }
        }
    }
}

// In a directory shared with others, a run of a peer's writes only into its
// user's own files: one that another user put at its name keeps its bytes, a
// pipe that nobody reads holds no open, and one that is read is written as
// any file is, the open left blocking.
TEST_F(Tools, ARunOfAPeersWritesOnlyItsUsersOwnFiles)
{
    std::filesystem::create_directories(path("out"));
    std::string strForeign = path("out/foreign.del");
    write("out/foreign.del", "theirs");
    struct passwd* ppw = getpwnam("nobody");
    bool boForeign = geteuid() == 0 && ppw != nullptr && chown(strForeign.c_str(), ppw->pw_uid, ppw->pw_gid) == 0;
    ASSERT_EQ(mkfifo(path("out/pipe").c_str(), 0600), 0);
    setenv("ZAL_REMOTE_OUTDIR", path("out").c_str(), 1);
    uint32_t ulRc = 0;
    if (boForeign) {
        MsgsCapture capture;
        EXPECT_EQ(toolsCreateOwnFile(strForeign.c_str(), 0644, &ulRc), -1);
        EXPECT_EQ(toolsAppendOwnFile(strForeign.c_str(), 0644, &ulRc), -1);
        EXPECT_EQ(toolsRemoveOwnFile(strForeign.c_str(), &ulRc), -1);
        EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + EACCES);
        std::ifstream in(strForeign);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
    }
    {
        MsgsCapture capture;
        EXPECT_EQ(toolsCreateOwnFile(path("out/pipe").c_str(), 0644, &ulRc), -1);
        EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENXIO);
    }
    int iReader = open(path("out/pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(iReader, 0);
    int iPipe = toolsCreateOwnFile(path("out/pipe").c_str(), 0644, &ulRc);
    unsetenv("ZAL_REMOTE_OUTDIR");
    ASSERT_GE(iPipe, 0);
    EXPECT_EQ(fcntl(iPipe, F_GETFL) & O_NONBLOCK, 0);
    close(iPipe);
    close(iReader);
}

TEST_F(Tools, RelativeNamesGoUnderTheWorkingDirectoryAndFailuresNameTheJoinedFile)
{
    write("a.ctl", "x");
    ASSERT_EQ(toolsCreateWorkingDir(sDir.c_str()), 0u);
    EXPECT_EQ(std::string(toolsGetWorkingDir()), sDir + "/");

    uint32_t ulRc = 1;
    int iFd = toolsOpenFile("a.ctl", &ulRc, 1, 0);
    EXPECT_GE(iFd, 0);
    EXPECT_EQ(ulRc, 0u);
    close(iFd);

    iFd = toolsOpenFile(path("a.ctl").c_str(), &ulRc, 1, 0); // absolute: as it stands
    EXPECT_GE(iFd, 0);
    close(iFd);

    MsgsCapture capture;
    EXPECT_EQ(toolsOpenFile("missing.ctl", &ulRc, 1, 0), -1);
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENOENT);
    EXPECT_EQ(capture.text(),
              "VRKU347E open FAILURE ON FILE " + sDir + "/missing.ctl (" + std::strerror(ENOENT) + ")\n");

    char* pzc = toolsGetFilename("b.del");
    EXPECT_EQ(std::string(pzc), sDir + "/b.del");
    std::free(pzc);
}

TEST_F(Tools, MessageFlagOffFailsQuietly)
{
    MsgsCapture capture;
    uint32_t ulRc = 0;
    EXPECT_EQ(toolsOpenBFile(path("none").c_str(), &ulRc, 0), nullptr);
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENOENT);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Tools, JoinedNameThatDoesNotFitIsRefusedNotCut)
{
    ASSERT_EQ(toolsCreateWorkingDir(sDir.c_str()), 0u);
    std::string sName(TOOLS_NAME_SIZE, 'n');
    MsgsCapture capture;
    uint32_t ulRc = 0;
    EXPECT_EQ(toolsCreateFile(sName.c_str(), 0600, &ulRc), -1);
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENAMETOOLONG);
    EXPECT_NE(capture.text().find("VRKU347E creat FAILURE ON FILE " + sName), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(sDir));
}

TEST_F(Tools, SizeOfRegularFileDirectoryAndMissingFile)
{
    write("five", "12345");
    uint32_t ulRc = 1;
    EXPECT_EQ(toolsSizeFile(path("five").c_str(), &ulRc, 1, 0), 5);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(toolsSizeFile(sDir.c_str(), &ulRc, 1, 0), INT64_MAX);
    EXPECT_EQ(toolsSizeFile("/dev/null", &ulRc, 1, 0), INT64_MAX);

    MsgsCapture capture;
    EXPECT_EQ(toolsSizeFile(path("none").c_str(), &ulRc, 1, 0), -1);
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENOENT);
    EXPECT_EQ(capture.text().rfind("VRKU347E stat FAILURE ON FILE ", 0), 0u);
}

TEST_F(Tools, RemovingAMissingFileIsNoFailureOtherFailuresAreReported)
{
    MsgsCapture capture;
    EXPECT_EQ(toolsRemoveFile(path("none").c_str()), 0u);
    EXPECT_EQ(capture.text(), "");

    write("x", "1");
    EXPECT_EQ(toolsRemoveFile(path("x").c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(path("x")));

    // A directory that is not empty cannot be removed, whoever runs the test.
    std::filesystem::create_directory(path("d"));
    write("d/f", "1");
    uint32_t ulRc = toolsRemoveFile(path("d").c_str());
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENOTEMPTY);
    EXPECT_EQ(capture.text(), "VRKU347E remove FAILURE ON FILE " + path("d") + " (" + std::strerror(ENOTEMPTY) + ")\n");
}

TEST_F(Tools, LinesOfAnyLengthComeBackWholeWithoutLineFeed)
{
    std::string sLong(5000, 'x');
    sLong[0] = 'a';
    sLong[4999] = 'z';
    std::string sExact(1024, 'e'); // fills the line buffer to its last byte
    write("lines", "short\n" + sLong + "\n" + sExact + "\n\nlast without feed");

    uint32_t ulRc = 0;
    FILE* pfile = toolsOpenBFile(path("lines").c_str(), &ulRc, 1);
    ASSERT_NE(pfile, nullptr);
    char acLine[TOOLS_LINE_SIZE];
    char* pcLong = nullptr;
    size_t ulLongSize = 0;
    std::vector<std::string> lines;
    while (char* pc = toolsReadBFile(pfile, acLine, sizeof(acLine), &pcLong, &ulLongSize, &ulRc))
        lines.emplace_back(pc);
    EXPECT_EQ(ulRc, 0u);
    std::fclose(pfile);
    std::free(pcLong);

    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1], sLong);
    EXPECT_EQ(lines[2], sExact);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "last without feed");
    EXPECT_GE(ulLongSize, 5001u);
}

TEST_F(Tools, TemporaryFilesArePrivateAndNeverShared)
{
    std::string sFirst = toolsGetTmpFilename();
    std::string sSecond = toolsGetTmpFilename();
    EXPECT_NE(sFirst, sSecond);
    struct stat st;
    ASSERT_EQ(lstat(sFirst.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    std::filesystem::remove(sFirst);
    std::filesystem::remove(sSecond);

    char acSmall[8];
    uint32_t ulRc = 0;
    MsgsCapture capture;
    EXPECT_EQ(toolsCreateTmpFile(acSmall, sizeof(acSmall), &ulRc), -1);
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + ENAMETOOLONG);
}

// A second run is refused a file or a pipe while the first holds it, yet two
// runs may both write to one device.
TEST_F(Tools, OwnFileIsRefusedWhileHeldButADeviceIsShared)
{
    write("held.del", "old");
    uint32_t ulRc = 1;
    int iFirst = toolsCreateOwnFile(path("held.del").c_str(), 0644, &ulRc);
    ASSERT_GE(iFirst, 0);
    EXPECT_EQ(std::filesystem::file_size(path("held.del")), 0u);
    {
        MsgsCapture capture;
        EXPECT_EQ(toolsCreateOwnFile(path("held.del").c_str(), 0644, &ulRc), -1);
        EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + EWOULDBLOCK);
        EXPECT_EQ(capture.text(),
                  "VRKU347E lock FAILURE ON FILE " + path("held.del") + " (another run is writing it)\n");
    }
    close(iFirst);

    // A pipe is held like a file: two runs would mix their records in it.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    int iReader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(iReader, 0);
    int iPipe = toolsCreateOwnFile(path("pipe").c_str(), 0644, &ulRc);
    ASSERT_GE(iPipe, 0);
    {
        MsgsCapture capture;
        EXPECT_EQ(toolsCreateOwnFile(path("pipe").c_str(), 0644, &ulRc), -1);
        EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + EWOULDBLOCK);
    }
    close(iPipe);
    close(iReader);

    int iNull = toolsCreateOwnFile("/dev/null", 0644, &ulRc);
    ASSERT_GE(iNull, 0);
    int iAgain = toolsCreateOwnFile("/dev/null", 0644, &ulRc);
    EXPECT_GE(iAgain, 0);
    EXPECT_EQ(ulRc, 0u);
    close(iAgain);
    close(iNull);
}

// A directory is trusted only when no one but the superuser and this user can
// change the way to it: a directory on the way that others may write in,
// unless sticky, is named, and so is the directory itself unless it is one
// that others share. Links of theirs on the way are followed.
TEST_F(Tools, TrustedDirectoryIsOneWhoseWayOnlyItsOwnersCanChange)
{
    namespace fs = std::filesystem;
    for (const char* pzc : {"open/inner", "sticky/inner", "real/inner"})
        fs::create_directories(path(pzc));
    fs::permissions(path("open"), fs::perms::all);
    fs::permissions(path("sticky"), fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory_symlink(path("real"), path("absolute"));
    fs::create_directory_symlink("../" + fs::path(sDir).filename().string() + "/real", path("relative"));
    const std::string strOpen = path("open") + " may be changed by other users";
    struct Case
    {
        std::string strName;
        bool boShared;
        std::string strWhy; // empty: trusted
        int iErrno;
    };
    const Case cases[] = {
        {sDir, false, "", 0},
        {path("open"), true, "", 0},
        {path("open"), false, strOpen, EPERM},
        {path("open/inner"), true, strOpen, EPERM},
        {path("sticky/inner"), false, "", 0},
        {path("sticky"), false, "", 0},
        {path("absolute/inner"), false, "", 0},
        {path("relative/./inner/"), false, "", 0},
        {path("real/../open/inner"), true, strOpen, EPERM},
        {path("missing/inner"), true, path("missing") + ": " + std::strerror(ENOENT), ENOENT},
        {"relative/name", true, "not an absolute name", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName + (c.boShared ? " shared" : ""));
        std::string strWhy;
        errno = 0;
        int iFd = toolsOpenTrustedDir(c.strName.c_str(), c.boShared, &strWhy);
        if (c.strWhy.empty()) {
            ASSERT_GE(iFd, 0) << strWhy;
            struct stat stGot, stWanted;
            EXPECT_EQ(fstat(iFd, &stGot), 0);
            EXPECT_EQ(stat(c.strName.c_str(), &stWanted), 0);
            EXPECT_EQ(stGot.st_ino, stWanted.st_ino);
            close(iFd);
        } else {
            EXPECT_EQ(iFd, -1);
            EXPECT_EQ(errno, c.iErrno);
            EXPECT_EQ(strWhy, c.strWhy);
        }
    }

    // A run of a peer's writes nothing under an output directory whose way
    // another user could change.
    fs::create_directories(path("open/out"));
    setenv("ZAL_REMOTE_OUTDIR", path("open/out").c_str(), 1);
    MsgsCapture capture;
    uint32_t ulRc = 0;
    EXPECT_EQ(toolsCreateFile(path("open/out/a.del").c_str(), 0644, &ulRc), -1);
    unsetenv("ZAL_REMOTE_OUTDIR");
    EXPECT_EQ(ulRc, TOOLS_RC_ERRNO + EPERM);
    EXPECT_FALSE(fs::exists(path("open/out/a.del")));
}

// A piece that an earlier run left is removed only where the run may write:
// for a run of a peer's, a piece under a linked directory or with another
// name stays, and the file the link leads to keeps its bytes.
TEST_F(Tools, LeftoverPiecesOfAPeersRunAreRemovedOnlyBeneathItsDirectory)
{
    std::filesystem::create_directories(path("out/sub"));
    std::filesystem::create_directories(path("home"));
    std::filesystem::create_directory_symlink(path("home"), path("out/link"));
    struct Case
    {
        const char* pzcName;    // under out/
        const char* pzcMade;    // the file made first, under the test's directory; none: nothing
        bool boHardLink;        // the name is a second name of the file made
        int iResult;            // of toolsRemoveOwnFile
        const char* pzcMessage; // the start of its message, when it fails
    };
    const Case cases[] = {
        {"sub/piece.001", "out/sub/piece.001", false, 1, nullptr},
        {"piece.002", "out/piece.002", false, 1, nullptr},
        {"sub/missing.003", nullptr, false, 0, nullptr},
        {"sub", nullptr, false, 0, nullptr},
        {"link/piece.004", "home/piece.004", false, -1, "VRKU347E open FAILURE ON FILE "},
        {"hard.005", "home/hard.005", true, -1, "VRKU347E open FAILURE ON FILE "},
    };
    setenv("ZAL_REMOTE_OUTDIR", path("out").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strName = path(std::string("out/") + c.pzcName);
        if (c.pzcMade != nullptr)
            write(c.pzcMade, "kept");
        if (c.boHardLink) {
            ASSERT_EQ(link(path(c.pzcMade).c_str(), strName.c_str()), 0);
        }
        MsgsCapture capture;
        uint32_t ulRc = 0;
        EXPECT_EQ(toolsRemoveOwnFile(strName.c_str(), &ulRc), c.iResult);
        if (c.pzcMade != nullptr) {
            EXPECT_EQ(std::filesystem::exists(path(c.pzcMade)), c.iResult != 1);
        }
        EXPECT_TRUE(std::filesystem::exists(path("out/sub")));
        if (c.pzcMessage != nullptr) {
            EXPECT_EQ(capture.text().rfind(c.pzcMessage + strName, 0), 0u) << capture.text();
        } else {
            EXPECT_EQ(capture.text(), "");
        }
    }
    unsetenv("ZAL_REMOTE_OUTDIR");
}

// The check of a leftover piece and its removal act on one directory: a
// directory of the path that a local user swaps for a link to another
// directory while a peer's run removes its pieces never costs that other
// directory its file of the same name.
TEST_F(Tools, ALinkSwappedInDuringTheRemovalOfAPieceLeadsNowhere)
{
    std::filesystem::create_directories(path("out/sub"));
    std::filesystem::create_directories(path("victim"));
    write("victim/piece.001", "kept");
    int iReal = open(path("out/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(iReal, 0);
    setenv("ZAL_REMOTE_OUTDIR", path("out").c_str(), 1);
    {
        DirectorySwapper swapper(path("out/sub"), path("victim"));
        std::string strPiece = path("out/sub/piece.001");
        for (int i = 0; i < 3000 && std::filesystem::exists(path("victim/piece.001")); i++) {
            int iFd = openat(iReal, "piece.001", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (iFd >= 0)
                close(iFd);
            MsgsCapture capture; // a removal refused for the link is reported, as it should be
            uint32_t ulRc = 0;
            (void)toolsRemoveOwnFile(strPiece.c_str(), &ulRc);
        }
    }
    unsetenv("ZAL_REMOTE_OUTDIR");
    close(iReal);
    EXPECT_TRUE(std::filesystem::exists(path("victim/piece.001")));
}

// A checked file (a run's author file) is removed only while its name still
// leads to it: another file put in its place stays, and so does a file of the
// same name in a directory that a link swapped into the path leads to.
TEST_F(Tools, AnOpenedFileIsRemovedOnlyWhileItsNameLeadsToIt)
{
    namespace fs = std::filesystem;
    fs::create_directories(path("d"));
    write("d/author", "user\npassword\n");
    int iFd = open(path("d/author").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(iFd, 0);
    fs::rename(path("d/author"), path("d/moved"));
    write("d/author", "another file\n");
    MsgsCapture capture;
    EXPECT_EQ(toolsRemoveOpenedFile(path("d/author").c_str(), iFd), 0u);
    EXPECT_TRUE(fs::exists(path("d/author")));
    fs::remove(path("d/author"));
    EXPECT_EQ(toolsRemoveOpenedFile(path("d/author").c_str(), iFd), 0u); // gone: nothing to do
    fs::rename(path("d/moved"), path("d/author"));
    EXPECT_EQ(toolsRemoveOpenedFile(path("d/author").c_str(), iFd), 0u);
    EXPECT_FALSE(fs::exists(path("d/author")));
    EXPECT_EQ(capture.text(), "");
    close(iFd);

    fs::create_directories(path("victim"));
    write("victim/author", "kept");
    int iReal = open(path("d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(iReal, 0);
    {
        DirectorySwapper swapper(path("d"), path("victim"));
        std::string strAuthor = path("d/author");
        for (int i = 0; i < 3000 && fs::exists(path("victim/author")); i++) {
            int iFile = openat(iReal, "author", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            if (iFile < 0)
                continue;
            MsgsCapture quiet;
            (void)toolsRemoveOpenedFile(strAuthor.c_str(), iFile);
            close(iFile);
        }
    }
    close(iReal);
    EXPECT_TRUE(fs::exists(path("victim/author")));
}

// An open or a cut that a signal interrupts is made again: every way of
// opening a file gives a descriptor, and the own file is emptied all the same.
TEST_F(Tools, OpensAndCutsGoOnThroughAnInterrupt)
{
    struct Case
    {
        const char* pzcName;
        uint64_t ulInterrupted; // which call of the open, counted from 1
        int (*open)(const char* pzcPath, uint32_t* pulRc);
    };
    const Case cases[] = {
        {"open", 1, [](const char* pzc, uint32_t* pulRc) { return toolsOpenFile(pzc, pulRc, 1, 0); }},
        {"open read-write", 1, [](const char* pzc, uint32_t* pulRc) { return toolsOpenRWFile(pzc, 0600, pulRc); }},
        {"append", 1, [](const char* pzc, uint32_t* pulRc) { return toolsAppendFile(pzc, 0600, pulRc); }},
        {"create", 1, [](const char* pzc, uint32_t* pulRc) { return toolsCreateFile(pzc, 0600, pulRc); }},
        {"own file, its open", 1,
         [](const char* pzc, uint32_t* pulRc) { return toolsCreateOwnFile(pzc, 0600, pulRc); }},
        {"own file, its cut", 2, [](const char* pzc, uint32_t* pulRc) { return toolsCreateOwnFile(pzc, 0600, pulRc); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        write("f.del", "old");
        MsgsCapture capture;
        uint32_t ulRc = 1;
        failioArm(c.ulInterrupted, FAILIO_EINTR, false);
        int iFd = c.open(path("f.del").c_str(), &ulRc);
        failioDisarm();
        EXPECT_TRUE(failioHit());
        EXPECT_GE(iFd, 0);
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(capture.text(), "");
        if (std::string(c.pzcName).starts_with("own file")) {
            EXPECT_EQ(std::filesystem::file_size(path("f.del")), 0u);
        }
        close(iFd);
    }
}

TEST(ToolsNames, OutputPartFileNames)
{
    struct Case
    {
        const char* pzcName;
        int iLen, iPart, iPosition, boReplace;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {"out.del", 7, 2, 7, 0, "out_2_7.del"},
        {"out.del", 7, 2, 7, 1, "out_2.007"},
        {"out.del", 7, -1, -1, 0, "out.del"},
        {"out.del", 7, 0, -1, 0, "out_0.del"},
        {"out.del", 7, -1, 3, 0, "out_3.del"},
        {"out.del", 7, -1, -1, 1, "out.del"}, // no position: the extension stays
        {"out.del", 7, 4, 12, 1, "out_4.012"},
        {"out", 3, 1, 2, 0, "out_1_2"},
        {"out", 3, 1, 2, 1, "out_1.002"},
        {"a.b.ixf", 7, 5, -1, 0, "a.b_5.ixf"},       // the last dot counts
        {"out.del.extra", 7, 2, -1, 0, "out_2.del"}, // only the given length is read
        {"/d.x/out", 8, 1, -1, 0, "/d.x/out_1"},     // a dotted directory is no extension
    };
    for (const Case& c : cases) {
        char* pzc = toolsFormatFilename(c.pzcName, c.iLen, c.iPart, c.iPosition, c.boReplace);
        EXPECT_STREQ(pzc, c.pzcExpected) << c.pzcName << " " << c.iPart << " " << c.iPosition;
        std::free(pzc);
    }
}

TEST_F(Tools, OutputFileNamesTakeTheWorkingDirectoryForRelativeNames)
{
    ASSERT_EQ(toolsCreateWorkingDir("/w"), 0u);
    char* pzc = toolsFormatFilename("out.del", 7, 2, 7, 0);
    EXPECT_STREQ(pzc, "/w/out_2_7.del");
    std::free(pzc);
    pzc = toolsFormatFilename("/abs/out.del", 12, -1, 1, 1);
    EXPECT_STREQ(pzc, "/abs/out.001");
    std::free(pzc);
}

TEST(ToolsStrings, TrimUniformAndDigits)
{
    char ac[] = " \t \t ";
    toolsAllTrimStr(ac);
    EXPECT_STREQ(ac, "");
    char acBoth[] = "\t a b \t";
    toolsAllTrimStr(acBoth);
    EXPECT_STREQ(acBoth, "a b");
    char acTabs[] = "a\tb\t";
    toolsUniformBlankStr(acTabs);
    EXPECT_STREQ(acTabs, "a b ");

    EXPECT_EQ(toolsIsdigitStr("12a", 2), 1);
    EXPECT_EQ(toolsIsdigitStr("12a", 3), 0);
    EXPECT_EQ(toolsIsdigitStr("12a", 0), 1);
    EXPECT_EQ(toolsIsdigitStr("x", -1), 1);
}

TEST(ToolsStrings, ToupperInASingleByteLocaleLeavesOtherBytes)
{
    const char acSource[] = "ab-Z9\xe9q";
    char acDest[sizeof(acSource)] = {};
    char* pcEnd = toolsToupperStr(acDest, acSource, 7);
    EXPECT_EQ(pcEnd, acDest + 7);
    EXPECT_STREQ(acDest, "AB-Z9\xe9Q");
}

TEST(ToolsStrings, PackedAreasAndStatements)
{
    const unsigned char aucTime[] = {0x12, 0x34, 0x56};
    char acTime[7] = {};
    toolsStrToTimeArea(aucTime, 3, acTime);
    EXPECT_STREQ(acTime, "123456");

    struct Case
    {
        unsigned char auc[4];
        int iPrecision, iScale;
        const char* pzcExpected;
    };
    const Case cases[] = {
        {{0x12, 0x34, 0x5C}, 5, 2, "+123.45"},
        {{0x01, 0x23, 0x4D}, 4, 1, "-123.4"},
        {{0x12, 0x3F}, 3, 0, "-123."},
        {{0x00, 0x5C}, 2, 2, "+.05"},
    };
    for (const Case& c : cases) {
        char ac[16] = {};
        toolsStrToDecimalArea(c.auc, c.iPrecision, c.iScale, ac);
        EXPECT_STREQ(ac, c.pzcExpected);
    }

    char acStatement[] = "SELECT *\nFROM T;\nrest";
    EXPECT_STREQ(toolsFormatStatement(acStatement), "SELECT * FROM T");
}

TEST(ToolsProcess, NamesAndProcessorsFitTheirBuffers)
{
    char acHost[256];
    ASSERT_EQ(toolsGetHostName(acHost, sizeof(acHost)), 0u);
    EXPECT_EQ(std::strchr(acHost, '.'), nullptr);
    char acTiny[1];
    EXPECT_EQ(toolsGetHostName(acTiny, sizeof(acTiny)), TOOLS_RC_ERRNO + ENAMETOOLONG);

    char acUser[256];
    EXPECT_EQ(toolsGetUserName(acUser, sizeof(acUser)), 0u);
    EXPECT_GT(std::strlen(acUser), 0u);

    char acBase[8];
    EXPECT_EQ(toolsGetBasename(acBase, sizeof(acBase), "/a/b/c.ctl"), 0u);
    EXPECT_STREQ(acBase, "c.ctl");
    EXPECT_EQ(toolsGetBasename(acBase, sizeof(acBase), "/a/b/longer.ctl"), TOOLS_RC_ERRNO + ENAMETOOLONG);

    int iCount = 0;
    toolsGetNbProcessor(&iCount);
    EXPECT_EQ(iCount, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(ToolsDeath, NullStringIsAnInvariant)
{
    EXPECT_DEATH(toolsAllTrimStr(nullptr), "pzcString != nullptr");
}

} // namespace
