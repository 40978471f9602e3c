// The built-in reader of image files: which file an init opens among the
// backups of the directories (the newest, or those of an asked timestamp; the
// catalog partition's own image for the catalog), how many image objects it
// reports, the reads to the end of a file, and its failures.
#include "backup_fixture.h"

#include "vrkbkdll.h"
#include "failio.h"
#include "files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The records a session hands to the reader, with their texts.
struct DiskRequest
{
    // The defaults match the file names used below: alias SAMPLE, type 0, instance db2inst1, node
    // 0. An empty time asks for the newest backup, and sequence "0" means the file ending in .001.
    std::string strAlias = "SAMPLE", strType = "0", strInstance = "db2inst1", strTime, strSeq = "0";
    int16_t sNode = 0;
    bool boCatalog = false;
    std::vector<std::string> dirs;

    // The records are members because the reader gets pointers to them, and info in turn points
    // into the strings above. The request must therefore outlive the reads that follow the init.
    DB2_info info{};
    Init_input input{};
    pbkInitInput init{};
    Init_output output{};
    Vendor_info vendor{};
    pbkDskFile file{};
    Return_code rc{};

    // Fills the records afresh and runs the init, so a test can change a field and open again. A
    // file that is still open has to be closed before that, since its descriptor is overwritten
    // here.
    int open()
    {
        info = {};
        // Taken anew at each open: assigning to a string may move its buffer and leave an older
        // pointer dangling.
        info.alias = strAlias.data();
        info.type = strType.data();
        info.db2instance = strInstance.data();
        info.timestamp = strTime.data();
        info.sequence = strSeq.data();
        info.nodeNum = sNode;
        init.boCatalog = boCatalog;
        if (init.plistBkDirs != nullptr)
            olistDestroy(init.plistBkDirs);
        init.plistBkDirs = backupDirList(dirs);
        input = {};
        input.DB2_session = &info;
        // The directories and the catalog switch have no field in the database's own record, so
        // they travel through the reserve pointer.
        input.reserve = &init;
        vendor = {};
        file = {};
        // -1 stands for "no file", because 0 is a valid descriptor. The destructor relies on this
        // after a failed init.
        file.fd = -1;
        output = {&vendor, &file, nullptr};
        rc = {};
        return vrkbkdllDskSqluvint(nullptr, &input, &output, &rc);
    }
    ~DiskRequest()
    {
        if (file.fd >= 0)
            close(file.fd);
        if (init.plistBkDirs != nullptr)
            olistDestroy(init.plistBkDirs);
    }
    // Gives the base name alone, so expectations need not contain the temporary directory.
    std::string opened() const { return std::filesystem::path(file.acPath).filename(); }
};

class DiskReader : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        strDir = makeTempDir("/tmp/zalbkdsk");
        ASSERT_FALSE(strDir.empty());
    }
    void TearDown() override
    {
        std::filesystem::remove_all(strDir);
        BackupTest::TearDown();
    }
    // Writes ulSize filler bytes and returns the directory, not the file's path, as a request
    // takes directories. An existing file is replaced. The filler is no backup image: these tests
    // show that the reader picks files by name without judging their content.
    std::string file(const std::string& strName, size_t ulSize = 10, const std::string& strSub = "")
    {
        std::string strAt = strDir + (strSub.empty() ? "" : "/" + strSub);
        std::filesystem::create_directories(strAt);
        std::ofstream(strAt + "/" + strName, std::ios::binary) << std::string(ulSize, 'x');
        return strAt;
    }
    std::string strDir;
};

// Two sequences of one backup and the first sequence of a later one. The time comes before the
// last dot and the sequence, counted from 001, after it.
const char kEarly1[] = "SAMPLE.0.db2inst1.NODE0000.CATN0000.20050101120000.001";
const char kEarly2[] = "SAMPLE.0.db2inst1.NODE0000.CATN0000.20050101120000.002";
const char kLate1[] = "SAMPLE.0.db2inst1.NODE0000.CATN0000.20051128134530.001";

} // namespace

TEST_F(DiskReader, NewestBackupOrTheAskedOneGivesTheFileOfTheSequence)
{
    file(kEarly1);
    file(kEarly2);
    file(kLate1);
    // This name and the next carry a time in 2099, later than the real backups. If the name filter
    // let either through, it would win as the newest and fail the first case.
    file("xSAMPLE.0.db2inst1.NODE0000.CATN0000.20991231000000.001"); // the base name not at the start
    file("SAMPLE.0.db2inst1.NODE0001.CATN0000.20991231000000.001");  // another partition
    struct Case
    {
        const char* pzcTime;
        const char* pzcSeq;
        int iRc;
        const char* pzcOpened;
        int iObjects;
    };
    // Without a time the newest backup is chosen first and the sequence looked up in it: sequence
    // 1 is not found, although the earlier backup has a .002. A time may be given in part:
    // 20050101 picks the earlier backup with its two objects, while 2005 fits both backups and is
    // refused.
    const Case cases[] = {
        {"", "0", VRKBKDLL_OK, kLate1, 1},          {"", "1", VRKBKDLL_NOT_FOUND, "", 0},
        {"20050101", "1", VRKBKDLL_OK, kEarly2, 2}, {"20050101", "0", VRKBKDLL_OK, kEarly1, 2},
        {"2005", "0", VRKBKDLL_SEVERAL, "", 0}, // both backups share the year
        {"2006", "0", VRKBKDLL_NOT_FOUND, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcTime) + " sequence " + c.pzcSeq);
        // A new request for each case, so its destructor closes the file before the next one
        // opens.
        DiskRequest req;
        req.dirs = {strDir};
        req.strTime = c.pzcTime;
        req.strSeq = c.pzcSeq;
        MsgsCapture msgs;
        EXPECT_EQ(req.open(), c.iRc);
        if (c.iRc == VRKBKDLL_OK) {
            EXPECT_EQ(req.opened(), c.pzcOpened);
            EXPECT_EQ(req.vendor.num_objects_in_backup, c.iObjects);
            EXPECT_GE(req.file.fd, 0);
        } else {
            // The code is given twice, as the return value and in the record, whose description
            // also ends with a blank and the number.
            EXPECT_EQ(req.rc.return_code, c.iRc);
            EXPECT_TRUE(std::string(req.rc.description).ends_with(" " + std::to_string(c.iRc)));
        }
        // The init prints nothing even when it finds no file or several; explaining a failed
        // search is left to a separate call.
        EXPECT_EQ(msgs.text(), "");
    }
}

TEST_F(DiskReader, SameFileInTwoDirectoriesIsAmbiguous)
{
    std::string strA = file(kLate1, 10, "a");
    std::string strB = file(kLate1, 10, "b");
    DiskRequest req;
    req.dirs = {strA, strB};
    EXPECT_EQ(req.open(), VRKBKDLL_SEVERAL);
    // One of the two directories alone is accepted, which shows that the copy in the other one
    // caused the refusal.
    req.dirs = {strA};
    EXPECT_EQ(req.open(), VRKBKDLL_OK);
}

TEST_F(DiskReader, CatalogSearchTakesTheCatalogPartitionsOwnImage)
{
    // The image of partition 1 is newer but names partition 0 as the catalog's. Only a file whose
    // node equals its catalog node will do, so the older one must be chosen and counted alone.
    file("SAMPLE.0.db2inst1.NODE0001.CATN0000.20991231000000.001");
    file("SAMPLE.0.db2inst1.NODE0000.CATN0000.20051128134530.001");
    DiskRequest req;
    req.dirs = {strDir};
    req.boCatalog = true;
    req.sNode = 7; // the catalog search leaves the node aside
    ASSERT_EQ(req.open(), VRKBKDLL_OK);
    EXPECT_EQ(req.opened(), "SAMPLE.0.db2inst1.NODE0000.CATN0000.20051128134530.001");
    EXPECT_EQ(req.vendor.num_objects_in_backup, 1);
}

TEST_F(DiskReader, FileIsReadToItsEndThenClosed)
{
    file(kLate1, 8192);
    DiskRequest req;
    req.dirs = {strDir};
    ASSERT_EQ(req.open(), VRKBKDLL_OK);
    std::vector<char> buffer(8192);
    Data data{0, 8192, 0, buffer.data(), nullptr};
    Return_code rc{};
    // The file is exactly as long as the buffer, so this read takes all of it and still reports
    // more data. The end shows only at the next read, which brings 0 bytes.
    EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_MORE_DATA);
    EXPECT_EQ(data.actual_buff_size, 8192u);
    EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_END_OF_MEDIA);
    EXPECT_EQ(data.actual_buff_size, 0u);
    EXPECT_EQ(vrkbkdllDskSqluvend(1, &req.file, &req.output, &rc), VRKBKDLL_OK);
    // The reset to -1 keeps the destructor from closing the same number again.
    EXPECT_EQ(req.file.fd, -1);
    // Closed: nothing more to read, nothing more to close.
    EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_IO_ERROR);
    EXPECT_EQ(vrkbkdllDskSqluvend(0, &req.file, &req.output, &rc), VRKBKDLL_IO_ERROR);
    EXPECT_EQ(rc.return_code, VRKBKDLL_IO_ERROR);
}

// A buffer comes back full but at the end of the file, through reads that a
// signal interrupts or that the file system cuts short, once or every time.
TEST_F(DiskReader, InterruptedAndShortReadsStillFillTheBuffer)
{
    struct Case
    {
        unsigned ulKind;
        bool boPersistent;
    };
    const Case cases[] = {{FAILIO_EINTR, false}, {FAILIO_SHORT, false}, {FAILIO_SHORT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(failioKindName(c.ulKind)) + (c.boPersistent ? " persistent" : " transient"));
        // Written again for each case. 10000 bytes do not divide evenly by the buffer: a full read
        // of 8192, a rest of 1808, then the end.
        file(kLate1, 10000);
        DiskRequest req;
        req.dirs = {strDir};
        ASSERT_EQ(req.open(), VRKBKDLL_OK);
        std::vector<char> buffer(8192);
        Data data{0, 8192, 0, buffer.data(), nullptr};
        Return_code rc{};
        // Armed only after the open, so that the fault falls on the reads.
        failioArm(1, c.ulKind, c.boPersistent);
        EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_MORE_DATA);
        EXPECT_EQ(data.actual_buff_size, 8192u);
        EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_MORE_DATA);
        EXPECT_EQ(data.actual_buff_size, 10000u - 8192u);
        EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_END_OF_MEDIA);
        failioDisarm();
        // Without this check the test would also pass if the fault had never struck.
        EXPECT_TRUE(failioHit());
        EXPECT_EQ(vrkbkdllDskSqluvend(1, &req.file, &req.output, &rc), VRKBKDLL_OK);
    }
}

TEST_F(DiskReader, FailedReadNamesTheFile)
{
    file(kLate1, 10000);
    DiskRequest req;
    req.dirs = {strDir};
    ASSERT_EQ(req.open(), VRKBKDLL_OK);
    std::vector<char> buffer(8192);
    Data data{0, 8192, 0, buffer.data(), nullptr};
    Return_code rc{};
    MsgsCapture msgs;
    failioArm(1, FAILIO_EIO, false);
    EXPECT_EQ(vrkbkdllDskSqluvget(&req.file, &data, &rc), VRKBKDLL_IO_ERROR);
    failioDisarm();
    // The message gives the system call, the full path and the system's text for the error, so all
    // three are compared.
    EXPECT_EQ(msgs.text(), "VRKU347E read FAILURE ON FILE " + strDir + "/" + kLate1 + " (Input/output error)\n");
    // A failed read leaves the file open. The caller still has to end the session, and the close
    // then succeeds.
    EXPECT_EQ(vrkbkdllDskSqluvend(1, &req.file, &req.output, &rc), VRKBKDLL_OK);
}

TEST_F(DiskReader, FailedCloseNamesTheFile)
{
    file(kLate1, 10);
    DiskRequest req;
    req.dirs = {strDir};
    ASSERT_EQ(req.open(), VRKBKDLL_OK);
    Return_code rc{};
    MsgsCapture msgs;
    failioArm(1, FAILIO_EIO, false);
    EXPECT_EQ(vrkbkdllDskSqluvend(1, &req.file, &req.output, &rc), VRKBKDLL_IO_ERROR);
    failioDisarm();
    EXPECT_TRUE(failioHit());
    // The descriptor is given up although the close failed. Closing the same number again could
    // hit a file opened in the meantime.
    EXPECT_EQ(req.file.fd, -1);
    EXPECT_EQ(msgs.text(), "VRKU347E close FAILURE ON FILE " + strDir + "/" + kLate1 + " (Input/output error)\n");
}

TEST_F(DiskReader, UnreadableDirectoryOrFileIsReported)
{
    DiskRequest req;
    req.dirs = {strDir + "/none"};
    MsgsCapture msgs;
    // A directory that cannot be opened counts as one without images: the result is "not found",
    // and the message tells the reason.
    EXPECT_EQ(req.open(), VRKBKDLL_NOT_FOUND);
    EXPECT_EQ(msgs.text(), "VRKU347E opendir FAILURE ON FILE " + strDir + "/none (No such file or directory)\n");

    // A link to a missing target makes the name visible in the directory while the open fails.
    // File permissions would not do here, as they do not stop root.
    ASSERT_EQ(symlink((strDir + "/gone").c_str(), (strDir + "/" + kLate1).c_str()), 0);
    req.dirs = {strDir};
    // A second capture keeps the opendir message of the first part out of this comparison.
    MsgsCapture msgsOpen;
    EXPECT_EQ(req.open(), VRKBKDLL_IO_ERROR);
    EXPECT_EQ(msgsOpen.text(),
              "VRKU347E open FAILURE ON FILE " + strDir + "/" + kLate1 + " (No such file or directory)\n");
}

TEST_F(DiskReader, FailedSearchNamesTheFileSoughtAndTheImagesThere)
{
    std::string strA = file(kLate1, 10, "a");
    file(kEarly1, 10, "a");
    std::string strB = file(kLate1, 10, "b");
    // A directory that does hold a file, but none with the name of an image.
    std::string strEmpty = file("notes.txt", 10, "empty");
    struct Case
    {
        const char* pzcAlias;
        const char* pzcTime;
        std::vector<std::string> dirs;
        int iRc;
        std::string strExplained;
    };
    // The pattern shows how the request was understood: sequence 0 appears as .001, an empty time
    // as *, the partial 2006 as 2006*, and a whole time without a star. In the first case the
    // earlier image is listed first although it was created second.
    const Case cases[] = {
        // A mistyped alias: the files that are there are shown instead.
        {"SAMPL",
         "",
         {strA},
         VRKBKDLL_NOT_FOUND,
         "VRKU506I THE IMAGE FILE SOUGHT IS SAMPL.0.db2inst1.NODE0000.CATN*.*.001 IN \"" + strA +
             "\": NO FILE THERE HAS THAT NAME; THE IMAGE FILES THERE ARE " + strA + "/" + kEarly1 + ", " + strA + "/" +
             kLate1 + "\n"},
        // A time of no backup there, in a directory without images.
        {"SAMPLE",
         "2006",
         {strEmpty},
         VRKBKDLL_NOT_FOUND,
         "VRKU506I THE IMAGE FILE SOUGHT IS SAMPLE.0.db2inst1.NODE0000.CATN*.2006*.001 IN \"" + strEmpty +
             "\": NO FILE THERE HAS THAT NAME, AND NONE IS AN IMAGE FILE\n"},
        // The same image copied into two of the directories.
        {"SAMPLE",
         "20051128134530",
         {strA, strB},
         VRKBKDLL_SEVERAL,
         "VRKU506I THE IMAGE FILE SOUGHT IS SAMPLE.0.db2inst1.NODE0000.CATN*.20051128134530.001 IN \"" + strA +
             "\", \"" + strB + "\": MORE THAN ONE FILE HAS THAT NAME (" + strA + "/" + kLate1 + ", " + strB + "/" +
             kLate1 + "): KEEP ONE OF THEM, OR GIVE TAKEN AT THE WHOLE TIME OF ONE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strExplained);
        DiskRequest req;
        req.strAlias = c.pzcAlias;
        req.strTime = c.pzcTime;
        req.dirs = c.dirs;
        MsgsCapture msgs;
        ASSERT_EQ(req.open(), c.iRc);
        // Works from the same input record as the init, so the request must still exist, and gets
        // the init's code to tell "none" from "several".
        vrkbkdllDskExplain(&req.input, c.iRc);
        EXPECT_EQ(msgs.text(), c.strExplained);
    }
}
