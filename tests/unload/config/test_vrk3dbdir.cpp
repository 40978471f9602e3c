// The instance's database files as the daemon lists them: the entries of
// directory files, good and damaged, and the partitions' directories and
// containers that a home's files lead to, where a missing, damaged, linked or
// foreign file gives nothing and is named.
#include "dbdir_file.h"
#include "files.h"
#include "spcs_record.h"
#include "vrk3dbdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

using dbdir_file::Entry;

// Holds what one call of dbdirParse left behind: its result, the vector it was given and the text
// of its reason, which stays empty unless the parser writes one.
struct Parsed
{
    bool boOk = false;
    std::vector<dbdirEntry> vecEntries;
    std::string strWhy;
};

// The vector goes in with one entry already in it, so the tests can tell that good entries are
// appended after it and that a refused file leaves the vector as it was.
Parsed parse(const std::string& strImage, bool boSystem)
{
    Parsed p;
    p.vecEntries.push_back({"KEPT", "", ""});
    char acWhy[160] = "";
    p.boOk = dbdirParse(reinterpret_cast<const uint8_t*>(strImage.data()), strImage.size(), boSystem, &p.vecEntries,
                        acWhy, sizeof acWhy);
    p.strWhy = acWhy;
    return p;
}

// Flattens the entries to "name|subdirectory|path;" in their order, so one string comparison
// covers number, order and fields. The entry put in by parse() shows as "KEPT||;".
std::string texts(const std::vector<dbdirEntry>& vec)
{
    std::string str;
    for (const dbdirEntry& e : vec)
        str += e.strName + "|" + e.strSubDir + "|" + e.strPath + ";";
    return str;
}

TEST(Dbdir, DirectoryFilesGiveTheirEntries)
{
    struct Case
    {
        const char* pzcWhat;
        std::string strImage;
        bool boSystem;
        const char* pzcEntries; // after the one kept
    };
    // In the first case FAR has the type '1' and is left out, while OTHER, whose type byte is
    // zero, counts as local just as SAMPLE does with the default type. The third case puts 3
    // deleted bytes before the closing stamp, which must not be taken for part of an entry.
    const Case cases[] = {
        {"the system directory: local databases with their paths, none catalogued from elsewhere",
         dbdir_file::image({{"SAMPLE", "", "/db/one"}, {"FAR", "", "/remote", '1'}, {"OTHER", "", "/db/two", '\0'}}),
         true, "SAMPLE||/db/one;OTHER||/db/two;"},
        {"a local directory: subdirectories",
         dbdir_file::image({{"SAMPLE", "SQL00001", ""}, {"OTHER", "SQL00002", ""}}), false,
         "SAMPLE|SQL00001|;OTHER|SQL00002|;"},
        {"deleted bytes between the entries and the stamp", dbdir_file::image({{"SAMPLE", "SQL00003", ""}}, true, 3),
         false, "SAMPLE|SQL00003|;"},
        {"no entries", dbdir_file::image({}), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Parsed p = parse(c.strImage, c.boSystem);
        EXPECT_TRUE(p.boOk) << p.strWhy;
        EXPECT_EQ(texts(p.vecEntries), std::string("KEPT||;") + c.pzcEntries);
    }
}

TEST(Dbdir, ADirectoryFileThatDoesNotHoldTogetherGivesNothing)
{
    // This entry has both a subdirectory and a path, so the same image can be damaged for a system
    // reading and for a local one.
    std::string strGood = dbdir_file::image({{"SAMPLE", "SQL00001", "/db"}});
    // Overwrites bytes in place in a copy, so the image keeps its 468 bytes and the header figures
    // alone disagree with it. Bytes that include a zero are passed as std::string with a length,
    // since a plain literal would end at the zero.
    auto with = [&](size_t ulAt, std::string strBytes) {
        std::string str = strGood;
        str.replace(ulAt, strBytes.size(), strBytes);
        return str;
    };
    struct Case
    {
        const char* pzcWhat;
        std::string strImage;
        bool boSystem;
        const char* pzcWhy;
    };
    // The sizes in the messages follow from the image: 468 bytes less 208 before the entries and 4
    // after them leave 256. A count of 32 thus gives entries of 8 bytes, and a count of 2 gives
    // 128, which is refused for a system directory. The two-byte figures are big-endian: 01 00 at
    // byte 24 reads as 256 deleted. Writing "a/b" over the start of "SQL00001" leaves "a/b00001".
    const Case cases[] = {
        {"shorter than its header", strGood.substr(0, 100), false, "damaged: 100 bytes, shorter than its header"},
        {"cut short", strGood.substr(0, 300), false, "damaged: the stamp of its header is not repeated at its end"},
        {"rewritten while read", dbdir_file::image({{"SAMPLE", "SQL00001", ""}}, false), false,
         "damaged: the stamp of its header is not repeated at its end"},
        {"a negative count", with(20, "\xFF\xFF"), false, "damaged: -1 entries, 0 deleted in 468 bytes"},
        {"more deleted bytes than the file holds", with(24, std::string("\x01\x00", 2)), false,
         "damaged: 1 entries, 256 deleted in 468 bytes"},
        {"entries too short for a name", with(20, std::string("\x00\x20", 2)), false, "damaged: 32 entries of 8 bytes"},
        {"system entries too short for a path", with(20, std::string("\x00\x02", 2)), true,
         "damaged: 2 entries of 128 bytes"},
        {"a relative database path", with(208 + 28, std::string("db\0", 3)), true,
         "damaged: entry 0: database path \"db\" not absolute"},
        {"a subdirectory that leaves the partition's directory", with(208 + 19, std::string("..\0", 3)), false,
         "damaged: entry 0: subdirectory \"..\""},
        {"a subdirectory with a slash", with(208 + 19, "a/b"), false, "damaged: entry 0: subdirectory \"a/b00001\""},
        {"no subdirectory", with(208 + 19, std::string(9, '\0')), false, "damaged: entry 0: subdirectory \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        Parsed p = parse(c.strImage, c.boSystem);
        EXPECT_FALSE(p.boOk);
        EXPECT_EQ(p.strWhy, c.pzcWhy);
        // Nothing is appended, even where the fault lies in an entry and not in the header.
        EXPECT_EQ(texts(p.vecEntries), "KEPT||;");
    }
}

// An instance home and one database on two partitions, the first with an
// SMS and a DMS tablespace, the second with a control file of one tablespace.
class DbdirFiles : public testing::Test
{
protected:
    // All of these lie under strDir, so removing that one directory clears the whole setup.
    std::string strDir, strHome, strPath, strNode0, strNode1;

    void SetUp() override
    {
        strDir = makeTempDir("/tmp/zaldbdir_");
        // An empty name would make the paths below start at the root of the file system, so the
        // setup stops here.
        ASSERT_FALSE(strDir.empty());
        strHome = strDir + "/home";
        strPath = strDir + "/db";
        strNode0 = strPath + "/inst/NODE0000";
        strNode1 = strPath + "/inst/NODE0001";
        build();
    }
    void TearDown() override { std::filesystem::remove_all(strDir); }

    // Writes the whole tree from nothing but the paths set in SetUp(), so a test can call it again
    // after TearDown() and find the same names.
    void build() const
    {
        // FAR is catalogued with type '1', and its directory does exist (made at the end), so its
        // absence from the lists shows that the entry was skipped and not that its path was
        // missing.
        put("home/sqllib/sqldbdir/sqldbdir",
            dbdir_file::image({{"SAMPLE", "", strPath}, {"FAR", "", strDir + "/far", '1'}}));
        // The first partition also lists OTHER, ahead of SAMPLE, so taking the first entry or all
        // of them would bring in the wrong database's containers.
        put("db/inst/NODE0000/sqldbdir/sqldbdir",
            dbdir_file::image({{"OTHER", "SQL00002", ""}, {"SAMPLE", "SQL00001", ""}}));
        put("db/inst/NODE0001/sqldbdir/sqldbdir", dbdir_file::image({{"SAMPLE", "SQL00001", ""}}));
        spcs_record::Record sms, dms;
        dms.sId = 3;
        dms.ulFlags = 2;
        // "gone" is not created anywhere, which makes it a container that is named in the control
        // file but has nothing to open.
        dms.containers = {{6, 400, strDir + "/dms/c0"}, {6, 400, strDir + "/dms/gone"}};
        // A control file is its records one after the other, so joining their bytes is enough to
        // build one.
        put("db/inst/NODE0000/SQL00001/SQLSPCS.1", record(sms) + record(dms));
        put("db/inst/NODE0001/SQL00001/SQLSPCS.1", record(sms));
        spcs_record::Record other = dms;
        other.containers = {{6, 400, strDir + "/dms/other"}};
        put("db/inst/NODE0000/SQL00002/SQLSPCS.1", record(other));
        // The file is really there; if OTHER's control file were read by mistake, this container
        // would turn up in the list.
        put("dms/other", "another database's");
        std::filesystem::create_directories(strNode0 + "/SQL00001/SQLT0002.0");
        std::filesystem::create_directories(strNode1 + "/SQL00001/SQLT0002.0");
        put("dms/c0", "container");
        // Neither a partition's directory nor the database's.
        std::filesystem::create_directories(strPath + "/inst/NODE12");
        // "other" is not among the instance names that list() passes, so its partition directory
        // must not be found although its name has the right form.
        std::filesystem::create_directories(strPath + "/other/NODE0000");
        std::filesystem::create_directories(strDir + "/far/inst/NODE0000");
    }

    // Turns the record's bytes into a string of the same length, zero bytes included, so that
    // records can be joined with + and handed to put().
    static std::string record(const spcs_record::Record& r)
    {
        std::vector<uint8_t> bytes = r.bytes();
        return std::string(bytes.begin(), bytes.end());
    }
    // Takes a name relative to strDir, makes the directories it needs and replaces a file already
    // there, which lets a case overwrite a good file with a damaged one.
    void put(const std::string& strName, const std::string& strBytes) const
    {
        std::filesystem::path path = strDir + "/" + strName;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
    }
    // The order matters: the second call works on the partitions and databases that the first one
    // put into the same object. Both are expected to return true even when a file is missing or
    // damaged, as such faults are told through strWhy. No directory exists for "sibling", and that
    // must not count as a fault.
    dbdirFiles list(uid_t uid = geteuid()) const
    {
        dbdirFiles files;
        EXPECT_TRUE(dbdirInstanceFiles(strHome, {"inst", "sibling"}, uid, &files));
        EXPECT_TRUE(dbdirInstanceContainers(uid, &files));
        return files;
    }
};

TEST_F(DbdirFiles, AHomeGivesItsDatabasesPartitionsAndContainers)
{
    dbdirFiles files = list();
    EXPECT_EQ(files.strWhy, "");
    // NODE12 is missing here because its name does not have the four digits of a partition's
    // directory.
    EXPECT_EQ(files.vecDirs, (std::vector<std::string>{strNode0, strNode1}));
    // The database's own subdirectories, not another database's on the same path.
    EXPECT_EQ(files.vecDbDirs, (std::vector<std::string>{strNode0 + "/SQL00001/", strNode1 + "/SQL00001/"}));
    // Sorted, resolved, and a container that is not there is nothing to open.
    EXPECT_EQ(files.vecContainers, (std::vector<std::string>{strNode0 + "/SQL00001/SQLT0002.0",
                                                             strNode1 + "/SQL00001/SQLT0002.0", strDir + "/dms/c0"}));
}

// Each case starts from the good tree, makes one change and compares all that is still listed. The
// fault of one partition must not cost the other its directory or containers.
TEST_F(DbdirFiles, AFileThatCannotBeReadGivesNothingAndIsNamed)
{
    std::string strSystem = strHome + "/sqllib/sqldbdir/sqldbdir";
    std::string strLocal1 = strNode1 + "/sqldbdir/sqldbdir";
    std::string strSpcs1 = strNode1 + "/SQL00001/SQLSPCS.1";
    std::string strSms0 = strNode0 + "/SQL00001/SQLT0002.0";
    std::string strSms1 = strNode1 + "/SQL00001/SQLT0002.0";
    std::string strDms = strDir + "/dms/c0";
    struct Case
    {
        const char* pzcWhat;
        // A std::function and not a plain function pointer, because the changes capture the paths
        // above.
        std::function<void()> change;
        // The user expected to own the files. Passing uid + 1 makes them look foreign without a
        // chown, so the test needs no special rights.
        uid_t uidOwner;
        std::vector<std::string> vecDirs;
        std::vector<std::string> vecContainers;
        std::string strWhy;
    };
    const uid_t uid = geteuid();
    // A partition without its local directory file drops out silently, whereas one whose file is
    // damaged stays in vecDirs, loses its containers and is named in strWhy.
    const Case cases[] = {
        {"no system directory",
         [&] { unlink(strSystem.c_str()); },
         uid,
         {},
         {},
         strSystem + ": No such file or directory"},
        {"a system directory of another user's", [] {}, uid + 1, {}, {}, strSystem + ": not the instance owner's"},
        {"a link as the system directory",
         [&] {
             // The link leads to the untouched good file, so it is the link itself that gets
             // refused and not what it contains.
             std::filesystem::rename(strSystem, strDir + "/elsewhere");
             std::filesystem::create_symlink(strDir + "/elsewhere", strSystem);
         },
         uid,
         {},
         {},
         strSystem + ": a link"},
        {"a partition of another host, without its local directory",
         [&] { std::filesystem::remove_all(strNode1 + "/sqldbdir"); },
         uid,
         {strNode0},
         {strSms0, strDms},
         ""},
        {"a damaged local directory",
         [&] { put("db/inst/NODE0001/sqldbdir/sqldbdir", "short"); },
         uid,
         {strNode0, strNode1},
         {strSms0, strDms},
         strLocal1 + ": damaged: 5 bytes, shorter than its header"},
        {"a damaged control file, its copy good",
         [&] {
             // The good file becomes SQLSPCS.2 before a damaged SQLSPCS.1 is written. The
             // containers then come from the copy and strWhy stays empty, as nothing was lost.
             std::filesystem::rename(strSpcs1, strNode1 + "/SQL00001/SQLSPCS.2");
             put("db/inst/NODE0001/SQL00001/SQLSPCS.1", std::string(65536, '\x7f'));
         },
         uid,
         {strNode0, strNode1},
         {strSms0, strSms1, strDms},
         ""},
        {"both control files gone",
         [&] { unlink(strSpcs1.c_str()); },
         uid,
         {strNode0, strNode1},
         {strSms0, strDms},
         strSpcs1 + ": No such file or directory (SQLSPCS.2: No such file or directory)"},
        {"a FIFO as the control file",
         [&] {
             // The name has to be free before mkfifo can take it. No process writes to the pipe,
             // so a plain blocking open for reading would hang the test here instead of giving the
             // expected message.
             unlink(strSpcs1.c_str());
             ASSERT_EQ(mkfifo(strSpcs1.c_str(), 0600), 0);
         },
         uid,
         {strNode0, strNode1},
         {strSms0, strDms},
         strSpcs1 + ": not a regular file (SQLSPCS.2: No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        c.change();
        dbdirFiles files = list(c.uidOwner);
        EXPECT_EQ(files.strWhy, c.strWhy);
        EXPECT_EQ(files.vecDirs, c.vecDirs);
        EXPECT_EQ(files.vecContainers, c.vecContainers);
        // Each case changes the files of a fresh database.
        TearDown();
        // TearDown() removed strDir itself, and put() makes it again under the same name, so the
        // paths captured by the cases stay valid. After the last case this leaves a tree for the
        // fixture's own TearDown() to remove.
        build();
    }
}

} // namespace
