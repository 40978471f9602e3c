// Container paths of a tablespace control file as the daemon takes them:
// every live record's containers, relative ones under the database directory,
// and a file that does not hold together gives none.
#include "spcs_record.h"
#include "vrk3spcs.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using spcs_record::Record;

// A control file of the records given (and a remainder of ulTrailing bytes),
// read back into paths under the directory "/db/NODE0000/SQL00001/".
struct FileRead
{
    bool boOk = false;
    std::vector<std::string> vecPaths;
    std::string strWhy;
};

// Writes the records to a temporary file and passes its descriptor on without rewinding it, so the
// function under test has to read from the start of the file by itself.
FileRead readFile(const std::vector<std::vector<uint8_t>>& records, size_t ulTrailing = 0)
{
    // mkstemp writes the chosen name into this array, which is why it is a local array and not a
    // pointer to a literal, and why unlink can use it later.
    char acTemplate[] = "/tmp/zalspcs.XXXXXX";
    int iFile = mkstemp(acTemplate);
    EXPECT_GE(iFile, 0);
    for (const std::vector<uint8_t>& r : records)
        EXPECT_EQ(write(iFile, r.data(), r.size()), static_cast<ssize_t>(r.size()));
    // With ulTrailing at 0 this is an empty write that returns 0, so the check below holds in that
    // case too.
    std::string strTail(ulTrailing, 'x');
    EXPECT_EQ(write(iFile, strTail.data(), strTail.size()), static_cast<ssize_t>(strTail.size()));
    FileRead read;
    // An entry is there beforehand, to show that paths are appended on success and that the vector
    // is left alone on failure.
    read.vecPaths = {"kept"};
    char acWhy[160] = "";
    read.boOk = spcsFileContainers(iFile, "/db/NODE0000/SQL00001/", &read.vecPaths, acWhy, sizeof acWhy);
    read.strWhy = acWhy;
    close(iFile);
    unlink(acTemplate);
    return read;
}

TEST(Spcs, LiveRecordsGiveTheirContainersCompletedWithTheDirectory)
{
    Record sms;
    // The second container has an empty name, which is completed to the database directory itself,
    // with its closing slash.
    sms.containers = {{0, 0, "SQLT0002.0"}, {0, 0, ""}};
    Record dms;
    dms.sId = 3;
    dms.ulFlags = 2;
    dms.containers = {{6, 400, "/data/dms/c0"}, {6, 400, "c1"}};
    Record freed;
    // The negative id marks a record that is not live. It is placed between two live ones, so the
    // reader has to step over it and go on.
    freed.sId = -4;
    freed.containers = {{6, 400, "/data/dropped"}};
    // The 1000 bytes after the last record are too few for another one and must be ignored, not
    // reported as damage. The paths come back in the order of the records, unsorted.
    FileRead read = readFile({sms.bytes(), freed.bytes(), dms.bytes()}, 1000);
    ASSERT_TRUE(read.boOk) << read.strWhy;
    EXPECT_EQ(read.vecPaths,
              (std::vector<std::string>{"kept", "/db/NODE0000/SQL00001/SQLT0002.0", "/db/NODE0000/SQL00001/",
                                        "/data/dms/c0", "/db/NODE0000/SQL00001/c1"}));
    // Without a single whole record the file still reads as good and simply adds nothing.
    FileRead empty = readFile({}, 10);
    EXPECT_TRUE(empty.boOk);
    EXPECT_EQ(empty.vecPaths, std::vector<std::string>{"kept"});
}

TEST(Spcs, AFileThatDoesNotHoldTogetherGivesNoContainers)
{
    struct Case
    {
        const char* pzcWhat;
        // Changes the record before it is turned into bytes. A plain function pointer is enough,
        // as these lambdas capture nothing.
        void (*damage)(Record*);
        bool boUnendedPath; // the path's bytes run to the record's end
        const char* pzcWhy;
    };
    const Case cases[] = {
        {"containers past the record", [](Record* r) { r->llContCount = 2000; }, false,
         "damaged: record at byte 65536: container 772 of 2000 runs past the record"},
        {"no container", [](Record* r) { r->containers.clear(); }, false,
         "damaged: record at byte 65536: 0 containers"},
        {"a path without its end", [](Record*) {}, true,
         "damaged: record at byte 65536: container 0 of 1 runs past the record"},
        {"the other byte order",
         [](Record* r) {
             // Swapping these two fields is enough for the reader to see the other byte order, and
             // it is then reported as such instead of as damage.
             r->ulPageSize = __builtin_bswap32(r->ulPageSize);
             r->ulExtent = __builtin_bswap32(r->ulExtent);
         },
         false,
         "written in little-endian byte order (DB2 on Linux x86-64 or Windows), which this program does not read"},
    };
    // This sound record comes first in the file, so the damaged one starts at byte 65536, as the
    // messages say. It also shows that the containers of a good record are withheld when a later
    // one is damaged.
    Record good;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Record r;
        r.sId = 5;
        r.containers = {{6, 400, "/data/a"}};
        c.damage(&r);
        std::vector<uint8_t> bytes = r.bytes();
        // Filling with 'p' from the path's first byte to the end of the record leaves no zero byte
        // to end the path, so the reader must stop at the record's limit.
        if (c.boUnendedPath)
            std::fill(bytes.begin() + SPCS_AT_CONT_ENTRIES + 52, bytes.end(), 'p');
        FileRead read = readFile({good.bytes(), bytes});
        EXPECT_FALSE(read.boOk);
        EXPECT_EQ(read.strWhy, c.pzcWhy);
        EXPECT_EQ(read.vecPaths, std::vector<std::string>{"kept"});
    }
}

} // namespace
