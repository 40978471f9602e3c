// The tablespace control file: records made here (name matching, record
// layout, damaged counts), the files of a database written by the builder,
// and the remote read through a daemon's request service.
#include "codepage_setup.h"
#include "daemon_service.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "pagefile.h"
#include "spcs_record.h"
#include "vrk3ficcont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using spcs_record::Container;
using spcs_record::Record;
using spcs_record::Stripe;

// The code-page service with a UTF-8 database for the whole test.
class FiccontTest : public ::testing::Test
{
protected:
    // An assertion failure in SetUp makes the framework skip the test body, so the tests can rely
    // on the conversions of the UTF-8 database being in place.
    void SetUp() override { ASSERT_EQ(useUtf8Database(), 0); }
    void TearDown() override { dropCodePages(); }
};

// The length is passed along, so the bytes need no terminating zero. The result belongs to the
// caller, who gives it to ocharDestroy or to a structure that takes it over.
ochar* text(const std::string& s, unsigned short usCcsid = 850)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), usCcsid);
}

std::string str(const ochar* pchar)
{
    return pchar == nullptr ? "<none>" : std::string(pchar->data.pcBuffer, static_cast<size_t>(pchar->iSizeUsed));
}

// A database directory in a temporary place holding an SQLSPCS.1.
class SpcsDir
{
public:
    SpcsDir()
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char acTemplate[] = "/tmp/zalspcs.XXXXXX";
        dir_ = mkdtemp(acTemplate);
        // The slash belongs to the directory from here on: file names are appended to it directly,
        // and the expected container paths are built in the same way.
        dir_ += "/";
    }
    ~SpcsDir() { std::filesystem::remove_all(dir_); }
    // Puts the records back to back with nothing between them, then ulTrailing filler bytes. Fewer
    // than FICCONT_RECORD_SIZE of these make a remainder that is no record. Opening the stream
    // truncates, so a second call replaces the file.
    void write(const std::vector<Record>& records, size_t ulTrailing = 0) const
    {
        std::ofstream out(dir_ + FICCONT_FILE_NAME, std::ios::binary);
        for (const Record& r : records) {
            std::vector<uint8_t> b = r.bytes();
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        out << std::string(ulTrailing, 'x');
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The read of one tablespace: the result word, the list, the messages.
struct PartRead
{
    uint32_t ulRc = 0;
    // Owned by this struct and released in its destructor. The helpers therefore take a PartRead
    // by pointer: a copy would hold the same list and destroy it a second time.
    olist* plist = nullptr;
    std::string messages;
    // The items of this list are olistRefItem nodes whose pRef leads to the tablespace. The result
    // is borrowed and is null both without a list and with an empty one, which is how a lookup
    // without a match shows.
    ficcontTBS* first() const
    {
        return plist != nullptr && plist->pitemTop != nullptr
                   ? static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef)
                   : nullptr;
    }
    int count() const { return plist != nullptr ? plist->iItemCount : 0; }
    // The tablespaces are destroyed first, while the nodes that lead to them still exist, and the
    // list goes last. A test that needs data beyond this point has to clone it.
    ~PartRead()
    {
        if (plist == nullptr)
            return;
        for (void* p = plist->pitemTop; p != nullptr; p = static_cast<olistRefItem*>(p)->next)
            ficcontDestroy(static_cast<ficcontTBS*>(static_cast<olistRefItem*>(p)->pRef));
        olistDestroy(plist);
    }
};

// Reads the part of the tablespace (named in UTF-8) of database SAMPLE on the
// host with the call given: read(host, database, tablespace, directory).
template <class Read>
void readPart(PartRead* pread, const char* pzcHost, const std::string& dir, const std::string& tablespace, Read read)
{
    // Has to exist before the call, so that the messages issued during the read land in it; its
    // text is taken at the end.
    MsgsCapture capture;
    ochar* pcharHost = text(pzcHost);
    ochar* pcharDb = text("SAMPLE");
    ochar* pcharTs = text(tablespace, 1208);
    ochar* pcharPath = text(dir);
    pread->ulRc = read(pcharHost, pcharDb, pcharTs, pcharPath);
    ficcontTBS* pTbs = pread->first();
    // The pointers are compared, not the texts. A tablespace that was found keeps this very string
    // as its pcharNetname, and ficcontDestroy releases it later through PartRead; destroying it
    // here as well would free it twice. Without a match nobody else holds it.
    if (pTbs == nullptr || pTbs->pcharNetname != pcharHost)
        ocharDestroy(pcharHost); // taken over only when found
    // These three are released whatever the outcome, so a tablespace returned in the list must not
    // point at any of them.
    ocharDestroy(pcharDb);
    ocharDestroy(pcharTs);
    ocharDestroy(pcharPath);
    pread->messages = capture.text();
}

// Binds the output list and the node number into the four-argument call that readPart makes. The
// host is fixed as "h1", which the tests expect back in pcharNetname.
void readLocal(PartRead* pread, const std::string& dir, const std::string& tablespace, int32_t iNode = 0)
{
    readPart(pread, "h1", dir, tablespace, [&](ochar* pcharHost, ochar* pcharDb, ochar* pcharTs, ochar* pcharPath) {
        return ficcontGetLocalPart(&pread->plist, pcharHost, pcharDb, pcharTs, pcharPath, iNode);
    });
}

// Unlike the list of tablespaces, the items here are the containers themselves, linked through
// their own next field. The pointers stay valid only as long as pTbs does, and pTbs must not be
// null.
std::vector<ficcontCont*> containers(const ficcontTBS* pTbs)
{
    std::vector<ficcontCont*> v;
    for (void* p = pTbs->plistCont != nullptr ? pTbs->plistCont->pitemTop : nullptr; p != nullptr;
         p = static_cast<ficcontCont*>(p)->next)
        v.push_back(static_cast<ficcontCont*>(p));
    return v;
}

// Works as containers does. An absent stripe map, as an SMS tablespace has, gives an empty vector,
// so a test that must tell absent from empty looks at plistMapCb itself.
std::vector<ficcontMapCb*> stripes(const ficcontTBS* pTbs)
{
    std::vector<ficcontMapCb*> v;
    for (void* p = pTbs->plistMapCb != nullptr ? pTbs->plistMapCb->pitemTop : nullptr; p != nullptr;
         p = static_cast<ficcontMapCb*>(p)->next)
        v.push_back(static_cast<ficcontMapCb*>(p));
    return v;
}

// ---------------------------------------------------------------------------
// Finding the record.

TEST_F(FiccontTest, RecordIsFoundByNameIgnoringTrailingBlanksOnly)
{
    struct Case
    {
        const char* pzcInFile;
        const char* pzcLookedFor;
        int16_t sId;
        bool boFound;
    };
    const Case cases[] = {
        {"USERSPACE1", "USERSPACE1", 2, true},
        {"USERSPACE1   ", "USERSPACE1", 2, true},
        {"USERSPACE1", "USERSPACE1  ", 2, true},
        {"USERSPACE1", "userspace1", 2, false},
        {"USERSPACE1", "USERSPACE", 2, false},
        {"USERSPACE1", "USERSPACE1", -1, false}, // a free slot never matches
        {"TS\xC3\xA9T\xC3\xA9", "TS\xC3\xA9T\xC3\xA9", 3, true},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that no record of an earlier case can be found.
        SpcsDir dir;
        Record r;
        r.name = c.pzcInFile;
        r.sId = c.sId;
        dir.write({r});
        PartRead read;
        readLocal(&read, dir.dir(), c.pzcLookedFor);
        // The return code is 0 for the cases without a match too: a name that is not in the file
        // is a normal result, visible only in the count.
        EXPECT_EQ(read.ulRc, 0u) << c.pzcInFile << "/" << c.pzcLookedFor;
        EXPECT_EQ(read.count(), c.boFound ? 1 : 0) << c.pzcInFile << "/" << c.pzcLookedFor;
        EXPECT_EQ(read.messages, "");
    }
}

TEST_F(FiccontTest, WholeRecordsAreReadAndTheFirstMatchWins)
{
    Record a, b, c;
    a.name = "SYSCATSPACE";
    a.sId = 0;
    b.name = "DATA";
    b.sId = 5;
    // Same name as the record before it, but with another id, so the id read back tells which of
    // the two was taken.
    c.name = "DATA";
    c.sId = 6;
    SpcsDir dir;
    // Three records and a remainder that holds no record.
    dir.write({a, b, c}, 100);
    PartRead read;
    // Node 3 does not come from the file. It is an argument that has to reappear in iNumNode.
    readLocal(&read, dir.dir(), "DATA", 3);
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.first()->sTbspaceId, 5);
    EXPECT_EQ(read.first()->iNumNode, 3);
    EXPECT_EQ(read.first()->boRemote, 0);
    EXPECT_EQ(str(read.first()->pcharNetname), "h1");
    // The name carries the code page of the name looked for, UTF-8, while the other strings that
    // readPart makes are in 850.
    EXPECT_EQ(read.first()->pcharTbsName->usCCSID, 1208);

    // A record cut short by the end of the file is not a record.
    Record d;
    d.name = "LATE";
    std::vector<uint8_t> bytes = d.bytes();
    {
        std::ofstream out(dir.dir() + FICCONT_FILE_NAME, std::ios::binary | std::ios::trunc);
        for (const Record& r : {a, b})
            out.write(reinterpret_cast<const char*>(r.bytes().data()), FICCONT_RECORD_SIZE);
        // One byte less than a whole record. The name LATE is in the file, yet the lookup has to
        // end after the two whole records before it.
        out.write(reinterpret_cast<const char*>(bytes.data()), FICCONT_RECORD_SIZE - 1);
    }
    // A second PartRead, because the first still owns the list of the earlier read.
    PartRead late;
    readLocal(&late, dir.dir(), "LATE");
    EXPECT_EQ(late.ulRc, 0u);
    EXPECT_EQ(late.count(), 0);
}

TEST_F(FiccontTest, AbsentFileIsNoErrorButAnUnreachableOneIs)
{
    SpcsDir dir;
    PartRead absent;
    readLocal(&absent, dir.dir(), "USERSPACE1");
    EXPECT_EQ(absent.ulRc, 0u);
    EXPECT_EQ(absent.count(), 0);
    ASSERT_NE(absent.plist, nullptr); // the list is made all the same
    EXPECT_EQ(absent.messages, "");

    // A directory that is a plain file: the test says why it cannot be
    // reached, and the message names the file.
    std::ofstream(dir.dir() + "plain") << "x";
    PartRead unreachable;
    // The path now runs through a plain file, so stat fails with "Not a directory" instead of "No
    // such file or directory". Only the latter counts as an absent control file.
    readLocal(&unreachable, dir.dir() + "plain/", "USERSPACE1");
    EXPECT_EQ(unreachable.ulRc, FICCONT_RC_ACCESS);
    EXPECT_EQ(unreachable.count(), 0);
    EXPECT_EQ(unreachable.messages,
              "VRKU338E IMPOSSIBLE TO ACCESS TO A LOCAL CONTAINERS FILE OF DATABASE SAMPLE (stat of " + dir.dir() +
                  "plain/" + FICCONT_FILE_NAME + ": Not a directory)\n");

    // A control file that opens but cannot be read fails the partition.
    std::filesystem::create_directory(dir.dir() + FICCONT_FILE_NAME);
    PartRead unreadable;
    readLocal(&unreadable, dir.dir(), "USERSPACE1");
    EXPECT_EQ(unreadable.ulRc, FICCONT_RC_ACCESS);
    EXPECT_EQ(unreadable.count(), 0);
    EXPECT_EQ(unreadable.messages,
              "VRKU338E IMPOSSIBLE TO ACCESS TO A LOCAL CONTAINERS FILE OF DATABASE SAMPLE (read of " + dir.dir() +
                  FICCONT_FILE_NAME + ": Is a directory)\n");
}

// ---------------------------------------------------------------------------
// Decoding the record.

TEST_F(FiccontTest, SmsRecordGivesContainersWithoutStripeMap)
{
    Record r;
    // The low part, 1, makes it SMS. The higher bit is outside the type and has to survive in
    // ulFlags unchanged.
    r.ulFlags = 0x2001;
    r.ulExtent = 16;
    // Three container types with page counts of 0, which an SMS tablespace may have. The paths are
    // a plain name, an absolute path and a relative one with a slash inside.
    r.containers = {{2, 0, "cont0"}, {6, 0, "/data/c0"}, {0, 0, "sub/c2"}};
    SpcsDir dir;
    dir.write({r});
    PartRead read;
    readLocal(&read, dir.dir(), "USERSPACE1");
    ficcontTBS* pTbs = read.first();
    ASSERT_NE(pTbs, nullptr) << read.messages;
    EXPECT_EQ(pTbs->ulFlags, 0x2001u);
    EXPECT_EQ(pTbs->ulExtentSize, 16u);
    EXPECT_EQ(pTbs->ulPrefetchSize, 16u);
    // This and the container list size of 77 are not set above; they are what Record writes by
    // default.
    EXPECT_EQ(pTbs->ulNbPages, 1000u);
    EXPECT_EQ(pTbs->ulNbUsablePages, 999u);
    EXPECT_EQ(pTbs->iNbContainers, 3);
    EXPECT_EQ(pTbs->ulContListSize, 77u);
    EXPECT_EQ(pTbs->ulPageSize, 4096u);
    // A maximum of 0 stands for the number of containers, here 3.
    EXPECT_EQ(pTbs->ulMaxContInStripe, 3u); // 0 in the record
    EXPECT_EQ(pTbs->plistMapCb, nullptr);
    std::vector<ficcontCont*> v = containers(pTbs);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]->ulNbHeaderPages, 1u);
    // A relative path gets the database directory in front. An absolute one, as in the second
    // container, stays as it is; a slash further in, as in "sub/c2", does not make a path
    // absolute.
    EXPECT_EQ(str(v[0]->pcharPath), dir.dir() + "cont0");
    EXPECT_EQ(v[0]->pcharPath->usCCSID, 850);
    EXPECT_EQ(v[1]->ulNbHeaderPages, 16u); // type 6 has an extent of header pages
    EXPECT_EQ(str(v[1]->pcharPath), "/data/c0");
    EXPECT_EQ(v[1]->ulPageSize, 4096u);
    EXPECT_EQ(str(v[2]->pcharPath), dir.dir() + "sub/c2");
}

TEST_F(FiccontTest, DmsStripeMapIsReadWithTheStrideOfTheWidestStripe)
{
    struct Case
    {
        uint32_t ulMaxCont; // as written
        size_t ulContainers;
        size_t ulStripes;
    };
    // A map entry takes 44 bytes and 4 for each container of the maximum, whatever number it
    // names. The cases give strides of 56 bytes (0 falls back to 3 containers), 60 (a maximum of 4
    // with just 2 containers) and 48.
    const Case cases[] = {{0, 3, 2}, {4, 2, 5}, {1, 1, 1}};
    for (const Case& c : cases) {
        Record r;
        r.ulFlags = 2;
        r.ulMaxCont = c.ulMaxCont;
        // A new Record already has a container of its own, which would shift the ids.
        r.containers.clear();
        // 2000 pages are enough for the longest map: the fifth stripe ends at extent 24 of its
        // containers, which needs 32 header pages and 25 extents of 32, 832 pages in all.
        for (size_t i = 0; i < c.ulContainers; i++)
            r.containers.push_back({6, 2000, "c" + std::to_string(i)});
        for (uint32_t i = 0; i < c.ulStripes; i++) {
            // Stripe 1, for example, ends at page 199 and extent 19 and covers extents 5 to 9 of
            // its containers. The extents must rise from stripe to stripe to be accepted. The page
            // number is merely passed through and does not fit the extent size of 32.
            Stripe s{100 * i + 99, 10 * i + 9, 5 * i, 5 * i + 4, {}};
            // The stripes vary in width and start at different containers. With 3 containers
            // stripe 0 names {0} and stripe 1 names {1, 2}; with 2, stripe 1 names {1, 0}. A
            // reader that stepped by the width of a stripe instead of the stride would misread the
            // stripe after a narrow one.
            for (uint32_t k = 0; k <= i % c.ulContainers; k++)
                s.ids.push_back((k + i) % c.ulContainers);
            r.stripes.push_back(s);
        }
        SpcsDir dir;
        dir.write({r});
        PartRead read;
        readLocal(&read, dir.dir(), "USERSPACE1");
        ASSERT_NE(read.first(), nullptr) << read.messages;
        EXPECT_EQ(read.first()->ulMaxContInStripe, c.ulMaxCont != 0 ? c.ulMaxCont : c.ulContainers);
        std::vector<ficcontMapCb*> v = stripes(read.first());
        ASSERT_EQ(v.size(), c.ulStripes);
        for (size_t i = 0; i < v.size(); i++) {
            EXPECT_EQ(v[i]->ulLastPageInStripe, r.stripes[i].ulLastPage);
            EXPECT_EQ(v[i]->ulLastExtentInStripe, r.stripes[i].ulLastExtent);
            EXPECT_EQ(v[i]->ulFirstExtentOnRefCont, r.stripes[i].ulFirstRef);
            EXPECT_EQ(v[i]->ulLastExtentOnRefCont, r.stripes[i].ulLastRef);
            // Stops the test on a wrong count, before that count is used as the length of the id
            // array below.
            ASSERT_EQ(v[i]->ulNbContInStripe, r.stripes[i].ids.size());
            EXPECT_EQ(std::vector<uint32_t>(v[i]->pulContId, v[i]->pulContId + v[i]->ulNbContInStripe),
                      r.stripes[i].ids);
        }
    }
}

TEST_F(FiccontTest, DamagedRecordIsReportedNotReadBeyond)
{
    // Each case spoils one thing in a record that is otherwise valid, so the reason in the message
    // shows which check caught it. The functions capture nothing, which lets them convert to plain
    // function pointers.
    struct Case
    {
        const char* pzcWhat;
        void (*damage)(Record*);
        const char* pzcWhy;
    };
    // An entry of 52 bytes is 44 plus 4 for each of two containers. A maximum of 0x40000000 makes
    // it 4294967340, which would wrap to 44 in 32 bits, so the size has to be computed wider. A
    // container of 40 pages falls short of the 192 that 32 header pages and 5 extents of 32 take.
    const Case cases[] = {
        {"containers past the record", [](Record* r) { r->llContCount = 2000; },
         "container 2 of 2000 has no name"}, // the zero bytes after the last
        {"no container", [](Record* r) { r->containers.clear(); }, "0 containers"},
        {"stripes past the record", [](Record* r) { r->llStripeCount = 1500; },
         "stripe map of 1500 entries of 52 bytes"},
        {"no stripe", [](Record* r) { r->stripes.clear(); }, "stripe map of 0 entries of 52 bytes"},
        {"stripe wider than the maximum",
         [](Record* r) {
             // The ids exist, so it is the width of 3 alone that exceeds the maximum, which falls
             // back to the 2 containers.
             r->stripes[0].ids = {0, 1, 0};
         },
         "stripe 0 names 3 containers, the maximum being 2"},
        {"stripe without containers", [](Record* r) { r->stripes[0].ids.clear(); },
         "stripe 0 names 0 containers, the maximum being 2"},
        {"stripe naming an absent container",
         [](Record* r) {
             // Container ids count from 0, so with two containers 2 is the first id outside.
             r->stripes[0].ids = {0, 2};
         },
         "stripe 0 names container 2 of 2"},
        {"huge stripe stride", [](Record* r) { r->ulMaxCont = 0x40000000; },
         "stripe map of 1 entries of 4294967340 bytes"},
        {"path without its end", [](Record*) {}, "container 1 of 2 runs past the record"}, // bytes filled below
        {"container without a name", [](Record* r) { r->containers[1].path.clear(); }, "container 1 of 2 has no name"},
        // Sizes that would size the readers' buffers.
        {"type neither SMS nor DMS", [](Record* r) { r->ulFlags = 0x1003; },
         "tablespace type 3 is neither SMS nor DMS"},
        {"page size 1", [](Record* r) { r->ulPageSize = 1; }, "page size 1 is not 4, 8, 16 or 32 KiB"},
        {"page size 64 KiB", [](Record* r) { r->ulPageSize = 65536; }, "page size 65536 is not 4, 8, 16 or 32 KiB"},
        {"extent of one page", [](Record* r) { r->ulExtent = 1; }, "extent size 1 lies outside 2 to 256 pages"},
        {"huge extent", [](Record* r) { r->ulExtent = 0x80000000; },
         "extent size 2147483648 lies outside 2 to 256 pages"},
        {"container smaller than its header", [](Record* r) { r->containers[1].ulPages = 40; },
         "container 1 of 40 pages cannot hold 32 header pages and 5 extents of 32"},
        {"stripes giving a container more extents than it holds",
         [](Record* r) {
             // The second stripe reaches extent 24 of its containers. That takes 32 + 25 * 32 =
             // 832 pages, while 400 pages hold 11 extents after the header. The sum has to cover
             // the whole map, as the first stripe alone would fit.
             r->stripes = {{19, 9, 0, 4, {0, 1}}, {99, 49, 5, 24, {0, 1}}};
         },
         "container 0 of 400 pages cannot hold 32 header pages and 25 extents of 32"},
        {"stripes out of order",
         [](Record* r) {
             // Stripe 1 ends at the same extent as stripe 0 and so would hold no extent of the
             // tablespace. The end has to rise strictly.
             r->stripes = {{19, 9, 0, 4, {0, 1}}, {19, 9, 5, 9, {0, 1}}};
         },
         "stripe 1 ends at extent 9 with extents 5 to 9 on its containers"},
        {"stripe ending before it begins",
         [](Record* r) {
             // The last extent is one below the first. In 32-bit arithmetic last - first + 1 gives
             // 0, so a check on the number of extents alone would let this stripe through.
             r->stripes[0].ulLastRef = 0xFFFFFFFF - 1;
             r->stripes[0].ulFirstRef = 0xFFFFFFFF;
         },
         "stripe 0 ends at extent 9 with extents 4294967295 to 4294967294 on its containers"},
    };
    for (const Case& c : cases) {
        Record r;
        r.ulFlags = 2;
        // The undamaged state: ten extents spread over two containers, five on each, so a
        // container needs 192 of its 400 pages. Without the damage this record would be accepted.
        r.containers = {{6, 400, "a"}, {6, 400, "b"}};
        r.stripes = {{19, 9, 0, 4, {0, 1}}};
        c.damage(&r);
        std::vector<uint8_t> bytes = r.bytes();
        // Record writes the end of a path by itself, so this damage is done on the finished bytes.
        // The fill leaves no zero byte from inside container "b" to the end, and a search for the
        // end of its path would leave the record.
        if (std::string(c.pzcWhat) == "path without its end")
            std::fill(bytes.begin() + 24576 + 54 + 52, bytes.end(), 'p'); // container "b" on
        SpcsDir dir;
        std::ofstream(dir.dir() + FICCONT_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        PartRead read;
        readLocal(&read, dir.dir(), "USERSPACE1");
        EXPECT_EQ(read.ulRc, FICCONT_RC_DAMAGED) << c.pzcWhat;
        EXPECT_EQ(read.count(), 0) << c.pzcWhat;
        // The offset is 0 because the damaged record is the first in the file.
        EXPECT_EQ(read.messages, "VRKU347E read FAILURE ON FILE " + dir.dir() +
                                     "SQLSPCS.1 (damaged: record of tablespace USERSPACE1 at byte 0: " + c.pzcWhy +
                                     ")\n")
            << c.pzcWhat;
        EXPECT_TRUE(orcIsDamaged(read.ulRc)) << c.pzcWhat;
    }
}

// A record written little-endian (DB2 on x86-64) is named as such, not as
// damaged: its page and extent sizes fit only byte-swapped. A page size that
// fits neither way stays damage.
TEST_F(FiccontTest, RecordOfTheOtherByteOrderIsNamedNotDamaged)
{
    Record r;
    // Record writes its numbers big-endian, so a swapped value comes out as little-endian bytes.
    // The page size of 4096 then reads as 1048576 and the extent of 32 as 536870912, both out of
    // range until swapped back.
    r.ulFlags = __builtin_bswap32(2);
    r.ulPageSize = __builtin_bswap32(r.ulPageSize);
    r.ulExtent = __builtin_bswap32(r.ulExtent);
    r.containers = {{6, 400, "a"}};
    std::vector<uint8_t> bytes = r.bytes();
    SpcsDir dir;
    std::ofstream(dir.dir() + FICCONT_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    PartRead read;
    readLocal(&read, dir.dir(), "USERSPACE1");
    EXPECT_EQ(read.ulRc, FICCONT_RC_BYTE_ORDER);
    EXPECT_FALSE(orcIsDamaged(read.ulRc));
    // Not being damage does not make it harmless: the code still has to carry an error level of at
    // least 8.
    EXPECT_GE(orcLevel(read.ulRc), 8);
    EXPECT_EQ(read.count(), 0);
    EXPECT_EQ(read.messages, "VRKU347E read FAILURE ON FILE " + dir.dir() +
                                 "SQLSPCS.1 (written in little-endian byte order (DB2 on Linux x86-64 or Windows), "
                                 "which this program does not read)\n");
}

TEST_F(FiccontTest, CloneIsDeep)
{
    Record r;
    r.ulFlags = 2;
    r.containers = {{6, 400, "a"}, {6, 400, "b"}};
    // The second stripe names a single container, so the clone has to keep both the count and the
    // ids of each stripe apart.
    r.stripes = {{19, 9, 0, 4, {0, 1}}, {39, 19, 5, 9, {1}}};
    SpcsDir dir;
    dir.write({r});
    ficcontTBS* pClone = nullptr;
    {
        // The inner block ends the life of this PartRead, and with it the original, before the
        // clone is looked at. A string or list shared by the two would then be freed memory.
        PartRead read;
        readLocal(&read, dir.dir(), "USERSPACE1");
        ASSERT_NE(read.first(), nullptr);
        pClone = ficcontClone(read.first());
        // Its output is not compared; the call runs the dump over a tablespace with containers and
        // stripes.
        ficcontDumpCont(read.plist);
    }
    // The original is gone with its strings and lists.
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(str(pClone->pcharNetname), "h1");
    EXPECT_EQ(str(pClone->pcharTbsName), "USERSPACE1");
    std::vector<ficcontCont*> v = containers(pClone);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(str(v[1]->pcharPath), dir.dir() + "b");
    std::vector<ficcontMapCb*> m = stripes(pClone);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1]->ulNbContInStripe, 1u);
    EXPECT_EQ(m[1]->pulContId[0], 1u);
    // No PartRead owns the clone, so it is released by hand.
    ficcontDestroy(pClone);
    EXPECT_EQ(ficcontClone(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Through the daemon.

class FiccontRemote : public Utf8Database<RemoteFileService>
{
protected:
    // The directory that serveRecords fills, written as an absolute path. It ends in a slash
    // because the control file name and relative container paths are appended to it.
    std::string nodeDir() const { return (dir / "db/NODE0001/SQL00001/").string(); }
    // The same layout as SpcsDir::write, but stored below the directory of the daemon fixture.
    void serveRecords(const std::vector<Record>& records, size_t ulTrailing = 0) const
    {
        std::string str;
        for (const Record& r : records) {
            std::vector<uint8_t> b = r.bytes();
            str.append(b.begin(), b.end());
        }
        serve("db/NODE0001/SQL00001/SQLSPCS.1", str + std::string(ulTrailing, 'x'));
    }

    void readRemote(PartRead* pread, const std::string& tablespace) const
    {
        // Made and released here because readPart knows nothing of a user. It is destroyed after
        // the read, so the tablespace must not keep it.
        ochar* pcharUser = text(strUser);
        readPart(pread, "localhost", nodeDir(), tablespace,
                 [&](ochar* pcharHost, ochar* pcharDb, ochar* pcharTs, ochar* pcharPath) {
                     return ficcontGetRemotePart(&pread->plist, pcharHost, pcharDb, pcharTs, pcharPath, 1, pcharUser);
                 });
        ocharDestroy(pcharUser);
    }
};

TEST_F(FiccontRemote, RemoteRecordComesFromTheDaemonsSearch)
{
    // The record is the fourth, after a dropped twin: the search must cover
    // every whole record and convert the names from the database's code page.
    const std::string strName = "ESPACE\xC3\x89T\xC3\x89";
    Record other;
    other.name = "USERSPACE2";
    Record dropped;
    dropped.name = strName;
    // The negative id marks a free slot, so this record must be passed over although its name
    // matches.
    dropped.sId = -3;
    Record r;
    r.name = strName;
    r.sId = 9;
    // The 12 bytes after the fourth record are too few for another one and must not disturb the
    // search.
    serveRecords({other, dropped, other, r}, 12);
    PartRead read;
    readRemote(&read, strName);
    EXPECT_EQ(read.ulRc, 0u);
    EXPECT_EQ(read.messages, "");
    ASSERT_EQ(read.count(), 1);
    ficcontTBS* pTbs = read.first();
    EXPECT_EQ(pTbs->boRemote, 1);
    EXPECT_EQ(pTbs->sTbspaceId, 9);
    EXPECT_EQ(pTbs->iNumNode, 1);
    EXPECT_EQ(str(pTbs->pcharNetname), "localhost");
    // Relative container paths get the directory that was passed in, as in a local read.
    EXPECT_EQ(str(containers(pTbs)[0]->pcharPath), nodeDir() + "SQLT0002.0");

    // The local variable hides the member function of the same name, hence the explicit this.
    std::vector<std::string> requests = this->requests();
    // A single search brings the record back, with no separate read request. The accented letter
    // shows as two question marks, one for each of its UTF-8 bytes.
    EXPECT_EQ(requests,
              (std::vector<std::string>{
                  "switch user " + strUser, "open " + nodeDir() + "SQLSPCS.1",
                  "search record of " + std::to_string(FICCONT_RECORD_SIZE) + " bytes for ESPACE??T??", "close"}));
}

TEST_F(FiccontRemote, RemoteFailuresReachTheReturnCode)
{
    // A case says whether the file exists, which record it holds and whether the connection
    // breaks. iCloses is the number of close requests expected to reach the daemon: 0 when nothing
    // was opened or the connection is gone, otherwise 1.
    struct Case
    {
        const char* pzcWhat;
        bool boFile;
        Record record;
        bool boHangUpAtSearch;
        uint32_t ulRc;
        std::string strMessages;
        int iCloses;
    };
    Record noContainer;
    noContainer.containers.clear();
    Record otherName;
    otherName.name = "USERSPACE2";
    const std::string strFile = nodeDir() + "SQLSPCS.1";
    const std::string strUnreachable = "VRKU339E IMPOSSIBLE TO ACCESS TO A REMOTE CONTAINERS FILE OF DATABASE SAMPLE (";
    const Case cases[] = {
        {"file removed", false, Record(), false, FICCONT_RC_ACCESS,
         strUnreachable + "VRKU347E stat FAILURE ON FILE " + strFile + " (No such file or directory))\n", 0},
        {"no record", true, otherName, false, 0, "", 1},
        // The host went away; a failed search loses the partition.
        {"search fails", true, Record(), true, FICCONT_RC_ACCESS,
         "VRKU391E ZAL DAEMON IMPLEMENTATION ERROR (REASON CODE 2)\n" + strUnreachable + "Nothing to read)\n", 0},
        // A damaged record is not decoded.
        {"damaged record", true, noContainer, false, FICCONT_RC_DAMAGED,
         "VRKU347E read FAILURE ON FILE localhost:" + strFile +
             " (damaged: record of tablespace USERSPACE1: 0 containers)\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // The fixture serves all the cases, so the file of the previous one has to go first.
        std::filesystem::remove(strFile);
        if (c.boFile)
            serveRecords({otherName, c.record, otherName});
        // The request log keeps growing over the cases, so the counts before the read are kept and
        // compared as differences.
        int iClosesBefore = requested("close");
        int iSearchesBefore = requested("search");
        // The relay hangs up once this returns false. In the case that breaks the connection this
        // happens as soon as one search more than before is logged; in the others it keeps
        // returning true.
        DaemonRelay relay(*this, iPort, [&](const std::vector<std::string>& requests) {
            return !c.boHangUpAtSearch || count(requests, "search") == iSearchesBefore;
        });
        // Has to precede the read, which would otherwise reach the daemon without the relay.
        reachThrough(relay.port());
        PartRead read;
        readRemote(&read, "USERSPACE1");
        EXPECT_EQ(read.ulRc, c.ulRc);
        EXPECT_EQ(relay.hangUps(), c.boHangUpAtSearch ? 1 : 0);
        EXPECT_EQ(read.messages, c.strMessages);
        // The list is made on failure too, so a count of 0 means an empty list and not a missing
        // one.
        ASSERT_NE(read.plist, nullptr);
        EXPECT_EQ(read.count(), 0);
        EXPECT_EQ(requested("close") - iClosesBefore, c.iCloses);
    }
}

// ---------------------------------------------------------------------------
// A database written by the builder.

// Every described tablespace of a sample read back from its SQLSPCS.1: id,
// type, sizes, containers and stripes. Returns the number read.
int checkBuilderTablespaces(const char* pzcSample)
{
    SCOPED_TRACE(pzcSample);
    TestDatabase db(TestDatabase::sample(pzcSample));
    // EXPECT with a return, because the ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(db.ok()) << db.error();
    if (!db.ok())
        return 0;
    // The description, one tablespace a line: name id type page extent containers...
    std::string out = db.python(R"(
p = b['partitions'][0]
print(p['dbdir'])
# Described tablespaces are numbered from 2 in order.
for i, ts in enumerate(d['tablespaces']):
    print(ts['name'], ts.get('id', 2 + i), ts['type'], ts['pagesize'], ts['extentsize'], ' '.join(ts['containers']))
)");
    std::istringstream in(out);
    std::string dbdir;
    // The first line is the database directory; the lines after it describe one tablespace each.
    EXPECT_TRUE(std::getline(in, dbdir)) << out;
    std::string line;
    int iSeen = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name, type, cont;
        int iId;
        uint32_t ulPage, ulExtent;
        if (!(ls >> name >> iId >> type >> ulPage >> ulExtent)) {
            ADD_FAILURE() << line;
            break;
        }
        std::vector<std::string> conts;
        while (ls >> cont)
            conts.push_back(cont);
        // Counted before the read, so a tablespace that cannot be read still counts and shows up
        // through its own failure.
        iSeen++;

        // A dropped tablespace's record of the same name may come first in
        // the file: its negative id keeps it from matching.
        PartRead read;
        readLocal(&read, dbdir, name);
        EXPECT_EQ(read.ulRc, 0u) << name << read.messages;
        ficcontTBS* pTbs = read.first();
        if (pTbs == nullptr) {
            ADD_FAILURE() << name;
            continue;
        }
        EXPECT_EQ(pTbs->sTbspaceId, iId) << name;
        EXPECT_EQ(pTbs->ulFlags & FICCONT_F_TYPE, type == "DMS" ? FICCONT_TYPE_DMS : FICCONT_TYPE_SMS) << name;
        EXPECT_EQ(pTbs->ulPageSize, ulPage) << name;
        EXPECT_EQ(pTbs->ulExtentSize, ulExtent) << name;
        std::vector<ficcontCont*> v = containers(pTbs);
        // The two vectors are indexed together below, so different lengths end the checks of this
        // tablespace.
        if (v.size() != conts.size()) {
            ADD_FAILURE() << name << ": " << v.size() << " containers";
            continue;
        }
        for (size_t i = 0; i < v.size(); i++) {
            EXPECT_EQ(str(v[i]->pcharPath), dbdir + conts[i]) << name;
            EXPECT_EQ(v[i]->ulPageSize, ulPage) << name;
            // DMS containers begin with an extent of header pages.
            EXPECT_EQ(v[i]->ulNbHeaderPages, type == "DMS" ? ulExtent : 1u) << name;
        }
        if (type == "SMS") {
            EXPECT_EQ(pTbs->plistMapCb, nullptr) << name;
            continue;
        }
        // Every extent of the tablespace lies in exactly one stripe, in order.
        std::vector<ficcontMapCb*> m = stripes(pTbs);
        if (m.empty()) {
            ADD_FAILURE() << name << ": no stripes";
            continue;
        }
        // The first extent not yet covered. A stripe has to end at or after it, and the next one
        // begins right behind that end, which rules out gaps and overlaps.
        uint32_t ulNext = 0;
        for (ficcontMapCb* p : m) {
            EXPECT_GT(p->ulLastExtentInStripe + 1, ulNext) << name;
            // Pages count from 0: with extents of 32 pages, a stripe that ends at extent 9 ends at
            // page 319.
            EXPECT_EQ(p->ulLastPageInStripe, (p->ulLastExtentInStripe + 1) * ulExtent - 1) << name;
            ulNext = p->ulLastExtentInStripe + 1;
        }
        // After the last stripe the covered extents have to make up the whole tablespace.
        EXPECT_EQ(ulNext * ulExtent, pTbs->ulNbPages) << name;
        if (name == "DMS8K" && m.size() == 2) {
            // Described as a stripe of 10 extents over containers 0 and 1, then 0, 1 and 2.
            EXPECT_EQ(m[0]->ulLastExtentInStripe, 9u);
            EXPECT_EQ(std::vector<uint32_t>(m[0]->pulContId, m[0]->pulContId + 2), (std::vector<uint32_t>{0, 1}));
            EXPECT_EQ(m[0]->ulFirstExtentOnRefCont, 0u);
            EXPECT_EQ(m[0]->ulLastExtentOnRefCont, 4u);
            EXPECT_EQ(m[1]->ulNbContInStripe, 3u);
            EXPECT_EQ(m[1]->ulFirstExtentOnRefCont, 5u);
            // The extents after number 9 are shared by three containers. If the stripe ended at
            // extent 24, these would be 15, five on each, and the range on the containers would be
            // 5 to 9.
            EXPECT_EQ(m[1]->ulLastExtentOnRefCont, 5u + (m[1]->ulLastExtentInStripe - 9) / 3 - 1);
        }
    }
    return iSeen;
}

TEST_F(FiccontTest, BuilderTablespacesReadAsDescribed)
{
    // The fixed count keeps the test from passing when the description comes back empty or short.
    EXPECT_EQ(checkBuilderTablespaces("alltypes.json"), 5);
}

// The storage variants: a 4 KiB DMS tablespace of the wide object table and
// an SMS one, each after a dropped twin of its name in SQLSPCS.1.
TEST_F(FiccontTest, VariantTablespacesReadPastTheirDroppedTwins)
{
    EXPECT_EQ(checkBuilderTablespaces("variants.json"), 3);
}

} // namespace
