// Where a database lives: the system directory through the client (also a
// home of our own whose directory crosses aliases), the subdirectory through
// the client and from the node's file, local or through a daemon's request
// service, and directory images that lie about their sizes.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "daemon_service.h"
#include "db2util_fixture.h"
#include "failio.h"
#include "msgs_capture.h"
#include "ochar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Database directory ---------------------------------------------------------------

struct DirEntry
{
    const char* pzcAlias;
    const char* pzcName;
    // Filled for the directory file of a node; left empty in a system directory, where pzcDrive
    // carries the path instead.
    const char* pzcSubDir;
    const char* pzcDrive;
    // In the tests below '0' is found in a system directory, '1' marks a remote entry that is
    // passed over, and '2' is used in the files of a node.
    char cType;
};

// Overwrites in place: as many bytes are replaced as are put in, so offsets and length stay as
// they were. The text must end inside the string, or it would grow.
void _put(std::string* pstr, size_t ulAt, const std::string& strText)
{
    pstr->replace(ulAt, strText.size(), strText);
}

// A directory file as DB2 writes it: 208-byte header, 256-byte entries, the
// stamp at 28 repeated in the last 4 bytes (or not, when asked).
std::string _dirFile(const std::vector<DirEntry>& entries, bool boStampOk = true, int iDeleted = 0)
{
    std::string str(208, '\0');
    // Counts are stored high byte first: 601 entries give 2 at offset 20 and 89 at 21, as 2 * 256
    // + 89 = 601.
    str[20] = static_cast<char>(entries.size() >> 8);
    str[21] = static_cast<char>(entries.size());
    str[24] = static_cast<char>(iDeleted >> 8);
    str[25] = static_cast<char>(iDeleted);
    _put(&str, 28, "STMP");
    for (const DirEntry& e : entries) {
        std::string strEntry(256, '\0');
        // The alias is padded with blanks and cut to 8 bytes, so "FAR" is followed by five blanks.
        std::string strAlias = std::string(e.pzcAlias) + std::string(8, ' ');
        _put(&strEntry, 0, strAlias.substr(0, 8));
        // The name is not padded here and is followed by NULs; the blanks in a result such as
        // "PROD    " are added by the reading side.
        _put(&strEntry, 9, e.pzcName);
        // There are 9 bytes up to the path at 28, just enough for a name like SQL00001 and its
        // NUL.
        _put(&strEntry, 19, e.pzcSubDir);
        _put(&strEntry, 28, e.pzcDrive);
        strEntry[244] = e.cType;
        str += strEntry;
    }
    // Each deleted entry takes 2 bytes between the entries and the closing stamp. One entry with
    // three deleted ones puts the stamp at 208 + 256 + 6 = 470.
    str += std::string(2 * static_cast<size_t>(iDeleted), '\0');
    return str + (boStampOk ? "STMP" : "PMTS");
}

TEST_F(Db2Util, PathAndNameComeFromTheSystemDirectory)
{
    char* pzcPath = nullptr;
    char* pzcName = nullptr;
    // Has to be an ASSERT: on failure the pointers may still be null, and building a std::string
    // from null is undefined.
    ASSERT_EQ(db2utilGetDBPath("SAMPLE", &pzcPath, &pzcName), 0u);
    EXPECT_EQ(std::string(pzcPath), gstrOut + "/db");
    // Blank-padded to 8, then a NUL.
    EXPECT_EQ(std::string(pzcName), "SAMPLE  ");
    // Both strings belong to the caller and are released with free.
    std::free(pzcPath);
    std::free(pzcName);
}

TEST_F(Db2Util, AnAliasWinsOverADatabaseName)
{
    // An instance home of our making: its system directory crosses two names.
    std::string strHome = gstrDir + "/crossed";
    std::filesystem::create_directories(strHome + "/sqllib/sqldbdir");
    // SAMPLE is the alias of PROD and PROD the alias of SAMPLE. A search that matched names as
    // well as aliases could answer SAMPLE with /data/sample; the alias must lead to /data/prod.
    std::ofstream(strHome + "/sqllib/sqldbdir/sqldbdir", std::ios::binary)
        << _dirFile({{"SAMPLE", "PROD", "", "/data/prod", '0'},
                     {"PROD", "SAMPLE", "", "/data/sample", '0'},
                     {"FAR", "FARDB", "", "/remote", '1'}});
    // Points the client at this home only once the directory file is complete.
    setenv("ZALDB2_INSTHOME", strHome.c_str(), 1);
    struct Case
    {
        const char* pzcAsked;
        uint32_t ulRc;
        const char* pzcPath;
        const char* pzcName;
    };
    const Case cases[] = {
        {"SAMPLE", 0, "/data/prod", "PROD    "},
        {"PROD", 0, "/data/sample", "SAMPLE  "},
        // Only a remote entry: not a database of this instance.
        {"FAR", DB2UTIL_RC_NOT_FOUND, nullptr, nullptr},
        {"NOSUCH", DB2UTIL_RC_NOT_FOUND, nullptr, nullptr},
        // Nine bytes fit no entry, and must not match its first eight.
        {"SAMPLEXYZ", DB2UTIL_RC_NOT_FOUND, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcAsked);
        char* pzcPath = nullptr;
        char* pzcName = nullptr;
        MsgsCapture capture;
        ASSERT_EQ(db2utilGetDBPath(c.pzcAsked, &pzcPath, &pzcName), c.ulRc);
        if (c.ulRc == 0) {
            EXPECT_STREQ(pzcPath, c.pzcPath);
            EXPECT_STREQ(pzcName, c.pzcName);
            EXPECT_EQ(capture.text(), "");
        } else {
            EXPECT_EQ(pzcPath, nullptr);
            EXPECT_EQ(capture.text(),
                      std::string("VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR ") + c.pzcAsked + "\n");
        }
        // Reached after a refused lookup too, where the path is null; free does nothing with null.
        std::free(pzcPath);
        std::free(pzcName);
    }
}

TEST_F(Db2Util, SubdirectoryThroughDb2SetsThePartition)
{
    struct Case
    {
        int iPartition;
        const char* pzcNode;
    };
    // Partition 1 comes first, so that 0 has to overwrite a DB2NODE that is already set and is not
    // merely found missing.
    const Case cases[] = {{1, "1"}, {0, "0"}};
    for (const Case& c : cases) {
        char* pzcSubDir = nullptr;
        ASSERT_EQ(db2utilGetDBDrive("SAMPLE", (gstrOut + "/db").c_str(), c.iPartition, &pzcSubDir), 0u);
        EXPECT_STREQ(pzcSubDir, "SQL00001");
        ASSERT_NE(std::getenv("DB2NODE"), nullptr);
        // The partition is passed to the client through the environment of the process, so the
        // value stays set after the call.
        EXPECT_STREQ(std::getenv("DB2NODE"), c.pzcNode);
        std::free(pzcSubDir);
    }
    // A path without a local directory.
    MsgsCapture capture;
    char* pzcSubDir = nullptr;
    EXPECT_EQ(db2utilGetDBDrive("SAMPLE", (gstrDir + "/none").c_str(), 0, &pzcSubDir), DB2UTIL_RC_NOT_FOUND);
    EXPECT_EQ(pzcSubDir, nullptr);
    std::string strText = capture.text();
    // The error of DB2 comes first, then our own message; the newline in the next search makes
    // sure that the second starts a line of its own.
    EXPECT_EQ(strText.rfind("VRKU306E DB2 ERROR: SQL1031N ", 0), 0u) << strText;
    EXPECT_NE(strText.find("\nVRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR SAMPLE\n"), std::string::npos);
}

TEST_F(Db2Util, SubdirectoryFromTheNodesFile)
{
    ochar* pocharHost = ocharCreateFromFixed("here", 4, 850);
    struct Case
    {
        const char* pzcNodeDir;
        const char* pzcDatabase;
        uint32_t ulRc;
        const char* pzcSubDir;
    };
    // The table keeps only c_str() pointers, so these strings must be declared before it and
    // outlive it.
    std::string strNode0 = gstrOut + "/db/db2inst1/NODE0000/";
    std::string strNode1 = gstrOut + "/db/db2inst1/NODE0001"; // the slash is added
    std::string strNone = gstrDir + "/none/";
    const Case cases[] = {
        {strNode0.c_str(), "SAMPLE", 0, "SQL00001"},
        {strNode1.c_str(), "SAMPLE", 0, "SQL00001"},
        // Not listed: no error, no subdirectory.
        {strNode0.c_str(), "OTHER", 0, nullptr},
        {strNone.c_str(), "SAMPLE", DB2UTIL_RC_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcNodeDir) + " " + c.pzcDatabase);
        ochar* pocharDir = ocharCreateFromFixed(c.pzcNodeDir, static_cast<int>(std::strlen(c.pzcNodeDir)), 850);
        char* pzcSubDir = nullptr;
        MsgsCapture capture;
        // A file that can be read but does not list the database returns 0 with a null
        // subdirectory and no message; only a missing file is an error. Callers must therefore
        // look at the pointer as well as the return code.
        EXPECT_EQ(db2utilGetLocalDBDriveFromFile(c.pzcDatabase, pocharDir, &pzcSubDir, pocharHost), c.ulRc);
        if (c.pzcSubDir != nullptr)
            EXPECT_STREQ(pzcSubDir, c.pzcSubDir);
        else
            EXPECT_EQ(pzcSubDir, nullptr);
        std::string strText = capture.text();
        // SAMPLE can stand here as a constant because the one failing case asks for it.
        EXPECT_EQ(strText, c.ulRc == 0 ? "" : "VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR SAMPLE\n");
        std::free(pzcSubDir);
        ocharDestroy(pocharDir);
    }
    ocharDestroy(pocharHost);
}

// A directory file that is there but cannot be opened is named, before the
// database is said to be unknown.
TEST_F(Db2Util, NodesFileThatCannotBeOpenedIsNamed)
{
    ochar* pocharHost = ocharCreateFromFixed("here", 4, 850);
    std::string strNode0 = gstrOut + "/db/db2inst1/NODE0000/";
    ochar* pocharDir = ocharCreateFromFixed(strNode0.c_str(), static_cast<int>(strNode0.size()), 850);
    char* pzcSubDir = nullptr;
    MsgsCapture capture;
    // Armed right before the call and disarmed right after it, so that no other file access of the
    // test is made to fail.
    failioArm(1, FAILIO_EIO, false);
    EXPECT_EQ(db2utilGetLocalDBDriveFromFile("SAMPLE", pocharDir, &pzcSubDir, pocharHost), DB2UTIL_RC_NOT_FOUND);
    failioDisarm();
    // Shows that the injected failure was really met; without it the return code could have come
    // from a file that is simply missing.
    EXPECT_TRUE(failioHit());
    EXPECT_EQ(pzcSubDir, nullptr);
    EXPECT_EQ(capture.text(), "VRKU347E open FAILURE ON FILE " + strNode0 +
                                  "sqldbdir/sqldbdir (Input/output error)\n"
                                  "VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR SAMPLE\n");
    ocharDestroy(pocharDir);
    ocharDestroy(pocharHost);
}

// Images that no entry can be read from: each is refused, never read past.
TEST(Db2UtilDirFile, ImagesOutOfBoundsAreRefused)
{
    // One entry and no deleted ones: 208 + 256 + 4 = 468 bytes. The two helpers below change only
    // a count in the header, so the length no longer agrees with it.
    std::string strGood = _dirFile({{"SAMPLE", "SAMPLE", "SQL00001", "", '2'}});
    // A count of 300 claims 300 * 256 = 76800 bytes of entries in a file of 468. With -1 both
    // bytes become 0xFF, which is read as a negative number.
    auto withCount = [&](int iCount) {
        std::string str = strGood;
        str[20] = static_cast<char>(iCount >> 8);
        str[21] = static_cast<char>(iCount);
        return str;
    };
    // 200 deleted entries would put the stamp at 208 + 256 + 400 = 864, past the end of the 468
    // bytes. With -5 it would move back to 454, into the entry itself.
    auto withDeleted = [&](int iDeleted) {
        std::string str = strGood;
        str[24] = static_cast<char>(iDeleted >> 8);
        str[25] = static_cast<char>(iDeleted);
        return str;
    };
    struct Case
    {
        const char* pzcWhat;
        std::string strImage;
        uint32_t ulRc;
        const char* pzcSubDir;
    };
    // An image without entries is refused even though its stamp is right, whereas a name missing
    // from a filled file is no error.
    const Case cases[] = {
        {"whole", strGood, 0, "SQL00001"},
        {"deleted room before the stamp", _dirFile({{"SAMPLE", "SAMPLE", "SQL00002", "", '2'}}, true, 3), 0,
         "SQL00002"},
        {"no entries", _dirFile({}), DB2UTIL_RC_NOT_FOUND, nullptr},
        {"shorter than its header", std::string(100, '\0'), DB2UTIL_RC_NOT_FOUND, nullptr},
        {"negative count", withCount(-1), DB2UTIL_RC_NOT_FOUND, nullptr},
        {"count past the end", withCount(300), DB2UTIL_RC_NOT_FOUND, nullptr},
        {"negative deleted count", withDeleted(-5), DB2UTIL_RC_NOT_FOUND, nullptr},
        {"deleted count past the end", withDeleted(200), DB2UTIL_RC_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // Exactly the image's bytes: a read past them is caught by the sanitizer.
        std::vector<unsigned char> vImage(c.strImage.begin(), c.strImage.end());
        char* pzcSubDir = nullptr;
        // Goes in as the number of readings left and comes back changed, so each case sets it
        // anew.
        int iAttempts = DB2UTIL_DBDIR_ATTEMPTS;
        EXPECT_EQ(_db2utilReadDBDrive("SAMPLE", vImage.data(), static_cast<int64_t>(vImage.size()), "f", &pzcSubDir,
                                      &iAttempts),
                  c.ulRc);
        // 0 tells the caller not to read again. It is set for a found entry as well as for a
        // refused image, since reading the same broken sizes again would not help.
        EXPECT_EQ(iAttempts, 0);
        if (c.pzcSubDir != nullptr)
            EXPECT_STREQ(pzcSubDir, c.pzcSubDir);
        else
            EXPECT_EQ(pzcSubDir, nullptr);
        std::free(pzcSubDir);
    }
}

// A stamp that differs means the file may be in the middle of being written. Such a reading
// returns 0 with no subdirectory and takes one attempt off; only the last one turns into an error.
// With five attempts the counter goes 4, 3, 2, 1 with 0 returned, then 0 with
// DB2UTIL_RC_NOT_FOUND.
TEST(Db2UtilDirFile, StampMismatchIsReadAgainThenRefused)
{
    std::string strBad = _dirFile({{"SAMPLE", "SAMPLE", "SQL00001", "", '2'}}, false);
    std::vector<unsigned char> vImage(strBad.begin(), strBad.end());
    char* pzcSubDir = nullptr;
    int iAttempts = DB2UTIL_DBDIR_ATTEMPTS;
    // Runs one time less than there are attempts; the last reading is checked on its own below
    // because its result differs.
    for (int i = 1; i < DB2UTIL_DBDIR_ATTEMPTS; i++) {
        EXPECT_EQ(_db2utilReadDBDrive("SAMPLE", vImage.data(), static_cast<int64_t>(vImage.size()), "f", &pzcSubDir,
                                      &iAttempts),
                  0u);
        EXPECT_EQ(iAttempts, DB2UTIL_DBDIR_ATTEMPTS - i);
        // Return code 0 is not enough to tell success: here it comes with a null pointer and
        // attempts left.
        EXPECT_EQ(pzcSubDir, nullptr);
    }
    EXPECT_EQ(
        _db2utilReadDBDrive("SAMPLE", vImage.data(), static_cast<int64_t>(vImage.size()), "f", &pzcSubDir, &iAttempts),
        DB2UTIL_RC_NOT_FOUND);
    EXPECT_EQ(iAttempts, 0);
}

// The file of another host, read through a daemon's request service.
class Db2UtilRemote : public RemoteFileService
{
protected:
    // Ends in a slash, so dirFile() can append the rest directly.
    std::string nodeDir() const { return (dir / "db/inst/NODE0003/").string(); }
    std::string dirFile() const { return nodeDir() + "sqldbdir/sqldbdir"; }

    uint32_t read(const char* pzcDatabase, char** ppzcSubDir)
    {
        std::string strNodeDir = nodeDir();
        ochar* pocharDir = ocharCreateFromFixed(strNodeDir.data(), static_cast<int>(strNodeDir.size()), 850);
        ochar* pocharHost = ocharCreateFromFixed("localhost", 9, 850);
        ochar* pocharOwner = ocharCreateFromFixed(strUser.data(), static_cast<int>(strUser.size()), 850);
        // The result is held back until the three strings are destroyed, so they are released
        // after a failure too.
        uint32_t ulRc = db2utilGetRemoteDBDriveFromFile(pzcDatabase, pocharDir, ppzcSubDir, pocharHost, pocharOwner);
        ocharDestroy(pocharDir);
        ocharDestroy(pocharHost);
        ocharDestroy(pocharOwner);
        return ulRc;
    }
};

TEST_F(Db2UtilRemote, StampCorrectAtTheThirdReadingIsUsed)
{
    std::string strBad = _dirFile({{"SAMPLE", "SAMPLE", "SQL00009", "", '2'}}, false);
    std::string strGood = _dirFile({{"SAMPLE", "SAMPLE", "SQL00009", "", '2'}});
    serve("db/inst/NODE0003/sqldbdir/sqldbdir", strBad);
    {
        // DB2 finishes writing the file while the second reading ends.
        DaemonRelay relay(*this, iPort, [&](const std::vector<std::string>& requests) {
            // Two opens and two closes mean that the second reading is over and the third has not
            // opened the file yet. Only then is the good image put in place, so the third reading
            // is the first to see it.
            if (count(requests, "close") == 2 && count(requests, "open ") == 2)
                serve("db/inst/NODE0003/sqldbdir/sqldbdir", strGood);
            // True lets the request pass; false would cut the connection, as
            // FailedOpenOrReadsAreReported uses it.
            return true;
        });
        reachThrough(relay.port());
        char* pzcSubDir = nullptr;
        MsgsCapture capture;
        EXPECT_EQ(read("SAMPLE", &pzcSubDir), 0u);
        EXPECT_STREQ(pzcSubDir, "SQL00009");
        // The two readings that were thrown away must not leave a message.
        EXPECT_EQ(capture.text(), "");
        std::free(pzcSubDir);
    }
    std::vector<std::string> requests = this->requests();
    // Every reading starts from the beginning with its own user switch, open and close, rather
    // than reading on in an open file.
    EXPECT_EQ(count(requests, "switch user " + strUser), 3);
    EXPECT_EQ(count(requests, "open " + dirFile()), 3);
    EXPECT_EQ(count(requests, "close"), 3);

    // Never whole: five readings, then the message.
    reachThrough(iPort);
    serve("db/inst/NODE0003/sqldbdir/sqldbdir", strBad);
    char* pzcSubDir = nullptr;
    MsgsCapture capture;
    EXPECT_EQ(read("SAMPLE", &pzcSubDir), DB2UTIL_RC_NOT_FOUND);
    EXPECT_EQ(pzcSubDir, nullptr);
    // The request log still holds the 3 opens of the first part, so the attempts are counted on
    // top of them.
    EXPECT_EQ(requested("open "), 3 + DB2UTIL_DBDIR_ATTEMPTS);
    EXPECT_EQ(capture.text(), "VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR SAMPLE\n");
}

TEST_F(Db2UtilRemote, LargeFileComesInProtocolBlocks)
{
    // Enough entries for more than two blocks; the database is the last one.
    std::vector<std::string> vNames;
    std::vector<DirEntry> entries;
    // The names are all stored before the entries take pointers to them: a vector that grows moves
    // its strings and would leave earlier c_str() pointers dangling.
    for (int i = 0; i < 600; i++)
        vNames.push_back("DB" + std::to_string(i));
    for (const std::string& str : vNames)
        entries.push_back({str.c_str(), str.c_str(), "SQL00001", "", '2'});
    // As the last entry it is found only if every block was fetched and put in its right place.
    entries.push_back({"LAST", "LAST", "SQL00777", "", '2'});
    std::string strImage = _dirFile(entries);
    // 601 entries make 208 + 601 * 256 + 4 = 154068 bytes against 131104 for two full blocks, so a
    // third one is needed.
    ASSERT_GT(strImage.size(), 2u * 65552);
    serve("db/inst/NODE0003/sqldbdir/sqldbdir", strImage);
    char* pzcSubDir = nullptr;
    EXPECT_EQ(read("LAST", &pzcSubDir), 0u);
    EXPECT_STREQ(pzcSubDir, "SQL00777");
    std::free(pzcSubDir);
    // Each block within the protocol's limit, and the blocks make the file.
    int64_t llAsked = 0;
    int iReads = 0;
    for (const std::string& str : requests()) {
        int iBlock = 0;
        int iBytes = 0;
        // Other requests, such as open or close, do not fit the pattern and are skipped.
        if (std::sscanf(str.c_str(), "read block %d of %d bytes", &iBlock, &iBytes) != 2)
            continue;
        iReads++;
        llAsked += iBytes;
        EXPECT_LE(iBytes, 65552) << str;
    }
    EXPECT_GE(iReads, 3);
    // The sum is exact because the last block asks only for what remains: 154068 - 131104 = 22964
    // bytes if the first two are full.
    EXPECT_EQ(llAsked, static_cast<int64_t>(strImage.size()));
}

TEST_F(Db2UtilRemote, FailedOpenOrReadsAreReported)
{
    char* pzcSubDir = nullptr;
    MsgsCapture capture;
    // No such file on that host: at once, one opening.
    EXPECT_EQ(read("SAMPLE", &pzcSubDir), DB2UTIL_RC_NOT_FOUND);
    // A missing file is final and uses up no further attempts, unlike a stamp that differs.
    EXPECT_EQ(requested("open "), 1);
    EXPECT_EQ(capture.text(), "VRKU312E IMPOSSIBLE TO GET DATABASE DIRECTORY FOR SAMPLE\n");

    // The host goes away during the first read, which closes the connection
    // itself; the next reading works.
    serve("db/inst/NODE0003/sqldbdir/sqldbdir", _dirFile({{"SAMPLE", "SAMPLE", "SQL00004", "", '2'}}));
    // Lets the relay cut the connection once only. The log keeps the first "read block", so
    // without the flag every later request would be cut as well.
    bool boHungUp = false;
    DaemonRelay relay(*this, iPort, [&](const std::vector<std::string>& requests) {
        if (boHungUp || count(requests, "read block") == 0)
            return true;
        boHungUp = true;
        return false;
    });
    reachThrough(relay.port());
    EXPECT_EQ(read("SAMPLE", &pzcSubDir), 0u);
    EXPECT_STREQ(pzcSubDir, "SQL00004");
    // Makes sure the interruption took place, as a plain first reading would give the same
    // subdirectory.
    EXPECT_EQ(relay.hangUps(), 1);
    // One open from the missing file, then two here: the reading that was cut off and the one that
    // worked.
    EXPECT_EQ(requested("open "), 1 + 2);
    // Only the successful reading sends a close. The missing file was never open, and the cut
    // connection could carry no further request.
    EXPECT_EQ(requested("close"), 1);
    std::free(pzcSubDir);
}

} // namespace
