// Pages by number from container files: the held extent of each cache slot,
// the closing of slot handles, failures that reach the return code, and
// concurrent readers over the builder's containers, each in its own slot.
#include "codepage_setup.h"
#include "daemon_service.h"
#include "failio.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "olist.h"
#include "orc.h"
#include "pagefile.h"
#include "vrk3ficcont.h"
#include "vrk3ficcont_int.h"
#include "vrkdat.h"
#include "vrkdat_int.h"
#include "vrkts.h"
#include "vrk3tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t PAGE = 4096;
constexpr uint32_t EXTENT = 4;
constexpr uint32_t HEADER_PAGES = 4;

ochar* text(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
}

struct TbsDeleter
{
    void operator()(ficcontTBS* p) const { ficcontDestroy(p); }
};
typedef std::unique_ptr<ficcontTBS, TbsDeleter> TbsPtr;
struct DatDeleter
{
    void operator()(vrkdat* p) const { vrkdatDestroy(p); }
};
typedef std::unique_ptr<vrkdat, DatDeleter> DatPtr;

// A page whose first word is its pool page and whose other bytes are a mark.
std::vector<uint8_t> page(uint32_t ulPool, uint8_t ucMark)
{
    std::vector<uint8_t> v(PAGE, ucMark);
    put_be32(std::span<uint8_t>(v), 0, ulPool);
    return v;
}

// One DMS container file of HEADER_PAGES header pages and ulPages pool pages,
// under a directory of its own, and the container set over it: another host's
// when an instance owner is given, which the daemon reads the file as.
struct OneContainer
{
    std::string dir, file;
    TbsPtr set;
    DatPtr dat;
    ochar* pcharUser = nullptr;

    explicit OneContainer(uint32_t ulPages, int iConsumers = 2, const std::string& strRemoteUser = "")
    {
        bool boRemote = !strRemoteUser.empty();
        char acDir[] = "/tmp/vrkdatabsXXXXXX";
        dir = mkdtemp(acDir);
        file = dir + "/c0";
        int fd = open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (boRemote) {
            EXPECT_EQ(chmod(dir.c_str(), 0755), 0);
            EXPECT_EQ(fchmod(fd, 0644), 0);
            pcharUser = text(strRemoteUser);
        }
        std::vector<uint8_t> head(size_t(HEADER_PAGES) * PAGE, 0xEE);
        EXPECT_EQ(write(fd, head.data(), head.size()), ssize_t(head.size()));
        for (uint32_t ul = 0; ul < ulPages; ul++) {
            std::vector<uint8_t> p = page(ul, 0xA0);
            EXPECT_EQ(write(fd, p.data(), p.size()), ssize_t(PAGE));
        }
        close(fd);

        auto* pTbs = static_cast<ficcontTBS*>(std::calloc(1, sizeof(ficcontTBS)));
        pTbs->ulFlags = VRKDAT_TS_DMS;
        pTbs->ulExtentSize = EXTENT;
        pTbs->ulPageSize = PAGE;
        pTbs->iNbContainers = 1;
        pTbs->boRemote = boRemote;
        if (boRemote)
            pTbs->pcharNetname = text("localhost");
        pTbs->plistCont = olistCreate(sizeof(ficcontCont), _ficcontContClone, _ficcontContDestroy);
        auto* pCont = static_cast<ficcontCont*>(_ficcontContClone(pTbs->plistCont, nullptr));
        pCont->ulType = 6;
        pCont->ulNbHeaderPages = HEADER_PAGES;
        pCont->pcharPath = text(file);
        olistAppend(pTbs->plistCont, pCont);
        pTbs->plistMapCb = olistCreate(sizeof(ficcontMapCb), _ficcontMapCbClone, _ficcontMapCbDestroy);
        auto* pMap = static_cast<ficcontMapCb*>(_ficcontMapCbClone(pTbs->plistMapCb, nullptr));
        pMap->ulLastExtentInStripe = 1000;
        pMap->ulLastExtentOnRefCont = 1000;
        pMap->ulNbContInStripe = 1;
        pMap->pulContId = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
        olistAppend(pTbs->plistMapCb, pMap);
        set.reset(pTbs);
        uint32_t ulRc = 1;
        dat.reset(vrkdatCreate(pTbs, nullptr, 5, 9, pcharUser, iConsumers, 0, 0, &ulRc));
        EXPECT_EQ(ulRc, 0u);
    }
    ~OneContainer()
    {
        dat.reset();
        ocharDestroy(pcharUser);
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
    vrkts access()
    {
        vrkts ts{};
        ts.funcReadAbsolutePage = vrkdatReadAbsDatPage;
        ts.iTsType = VRKTS_TS_DMS;
        ts.ulPageSize = PAGE;
        ts.ulExtentSize = EXTENT;
        ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
        ts.iMapSlot = static_cast<uint32_t>(dat->iNbConsumers);
        ts.pSource = dat.get();
        return ts;
    }
    void rewrite(uint32_t ulPool, uint8_t ucMark)
    {
        int fd = open(file.c_str(), O_WRONLY);
        std::vector<uint8_t> p = page(ulPool, ucMark);
        EXPECT_EQ(pwrite(fd, p.data(), PAGE, off_t(HEADER_PAGES + ulPool) * PAGE), ssize_t(PAGE));
        close(fd);
    }
    void truncateTo(uint32_t ulPages) { ASSERT_EQ(truncate(file.c_str(), off_t(HEADER_PAGES + ulPages) * PAGE), 0); }
};

// The mark of a page read through a slot, or -1 after a failure.
int mark(vrkts* pts, uint32_t ulPool, int32_t iSlot, uint32_t* pulRc, uint32_t ulFlags = 0)
{
    std::vector<uint8_t> buf(PAGE);
    if (vrkdatReadAbsDatPage(pts, ulPool, buf.data(), 1, iSlot, ulFlags, pulRc) == nullptr)
        return -1;
    EXPECT_EQ(get_be32(obytes(buf), 0), ulPool);
    return buf[100];
}

TEST(VrkdatAbsolute, SlotsHoldTheirExtentUntilTheirFilesAreClosed)
{
    OneContainer c(32);
    vrkts ts = c.access();
    uint32_t ulRc = 1;
    EXPECT_EQ(mark(&ts, 5, 0, &ulRc), 0xA0);
    EXPECT_EQ(ulRc, 0u);
    // Pages of the held extent come from the buffer, not the file.
    c.rewrite(6, 0xB1);
    EXPECT_EQ(mark(&ts, 6, 0, &ulRc), 0xA0);
    // Another slot reads the extent for itself.
    EXPECT_EQ(mark(&ts, 6, 1, &ulRc), 0xB1);
    // Closing the handles of another partition leaves the slots as they are.
    vrkdatCloseFiles(c.dat.get(), 3);
    EXPECT_EQ(c.dat->aCont[0].aboSlotLoaded[0], 1);
    EXPECT_EQ(mark(&ts, 6, 0, &ulRc), 0xA0);
    vrkdatCloseFiles(c.dat.get(), -1);
    for (int32_t j = 0; j < 3; j++) {
        EXPECT_EQ(c.dat->aCont[0].aboSlotLoaded[j], 0) << j;
        EXPECT_EQ(c.dat->aCont[0].aiSlotExtent[j], -1) << j;
    }
    EXPECT_NE(c.dat->aCont[0].apSlotBuffer[0], nullptr);
    // The next read reopens the file and reads the extent again.
    EXPECT_EQ(mark(&ts, 6, 0, &ulRc), 0xB1);
    EXPECT_EQ(ulRc, 0u);
}

// Pages asked for alone come from the file and leave the slot's extent as it
// was; an extent the slot holds still serves them.
TEST(VrkdatAbsolute, PagesReadAloneComeFromTheFileAndLeaveTheSlotsExtent)
{
    OneContainer c(12);
    vrkts ts = c.access();
    struct Case
    {
        uint32_t ulPage;
        int32_t iNbPages;
        uint32_t ulFlags;
        uint8_t ucMark; // of the last page read
        int32_t iHeld;  // the extent slot 0 holds after the read
        uint32_t ulRc;
    };
    // The file: pages 0-11 marked A0, 6 rewritten B1 and 7 C2 once the
    // first three reads are done, the file cut to 10 pages then.
    const Case cases[] = {
        {5, 1, VRKDAT_READ_PAGES_ONLY, 0xA0, -1, 0},
        {4, 2, 0, 0xA0, 1, 0},                      // extent 1 held now
        {2, 2, VRKDAT_READ_PAGES_ONLY, 0xA0, 1, 0}, // extent 0, from the file
        {6, 2, VRKDAT_READ_PAGES_ONLY, 0xA0, 1, 0}, // extent 1, from the buffer
        {9, 1, VRKDAT_READ_PAGES_ONLY, 0xA0, 1, 0},
        {10, 1, VRKDAT_READ_PAGES_ONLY, 0, 1, VRKDAT_RC_SHORT_READ},
        {6, 2, 0, 0xA0, 1, 0}, // still the held extent
        {8, 2, 0, 0xA0, 2, 0},
        {4, 4, VRKDAT_READ_PAGES_ONLY, 0xC2, 2, 0}, // the rewritten file
    };
    int iCase = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(iCase);
        if (iCase++ == 3) {
            c.rewrite(6, 0xB1);
            c.rewrite(7, 0xC2);
            c.truncateTo(10);
        }
        MsgsCapture capture;
        uint32_t ulRc = 1;
        uint8_t* pOut = vrkdatReadAbsDatPage(&ts, k.ulPage, nullptr, k.iNbPages, 0, k.ulFlags, &ulRc);
        EXPECT_EQ(ulRc, k.ulRc);
        EXPECT_EQ(c.dat->aCont[0].aiSlotExtent[0], k.iHeld);
        if (k.ulRc != 0) {
            EXPECT_EQ(pOut, nullptr);
            EXPECT_NE(capture.text().find("VRKU347E"), std::string::npos) << capture.text();
            continue;
        }
        ASSERT_NE(pOut, nullptr);
        for (int32_t i = 0; i < k.iNbPages; i++)
            EXPECT_EQ(get_be32(obytes(pOut + size_t(i) * PAGE, PAGE), 0), k.ulPage + uint32_t(i));
        EXPECT_EQ(pOut[size_t(k.iNbPages - 1) * PAGE + 100], k.ucMark);
        if (k.iNbPages == 4) {
            EXPECT_EQ(pOut[2 * PAGE + 100], 0xB1);
        }
        std::free(pOut);
    }
}

TEST(VrkdatAbsolute, RunsOfPagesComeFromOneExtentWithTheirCheckBitsAsAsked)
{
    OneContainer c(32);
    // Page 9 saves the low bit of sector 1 in its mask; on disk the bit is set.
    std::vector<uint8_t> p9 = page(9, 0xA0);
    put_be32(std::span<uint8_t>(p9), VRKTS_PH_CBITS, 0);
    p9[VRKTS_SECTOR_SIZE] = 0x01;
    int fd = open(c.file.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, p9.data(), PAGE, off_t(HEADER_PAGES + 9) * PAGE), ssize_t(PAGE));
    close(fd);
    vrkts ts = c.access();

    struct Case
    {
        uint32_t ulPage;
        int32_t iNbPages;
        uint32_t ulFlags;
        uint32_t ulRc;
    };
    const Case cases[] = {
        {8, 4, 0, 0},
        {9, 2, VRKTS_READ_RESTORE_CBITS, 0},
        {11, 1, 0, 0},
        // Page numbers and counts from disk: damage, named.
        {11, 2, 0, VRKDAT_RC_BAD_RANGE}, // would run into the next extent
        {8, 0, 0, VRKDAT_RC_BAD_RANGE},
        {8, -1, 0, VRKDAT_RC_BAD_RANGE},
    };
    for (const Case& k : cases) {
        uint32_t ulRc = 1;
        MsgsCapture capture;
        uint8_t* pOut = vrkdatReadAbsDatPage(&ts, k.ulPage, nullptr, k.iNbPages, 0, k.ulFlags, &ulRc);
        if (k.ulRc != 0) {
            EXPECT_EQ(ulRc & 0xFFFF0000u, k.ulRc & 0xFFFF0000u) << k.ulPage << "+" << k.iNbPages;
            EXPECT_TRUE(orcIsDamaged(ulRc)) << k.ulPage << "+" << k.iNbPages;
            EXPECT_NE(capture.text().find("VRKU347E read FAILURE ON FILE " + c.file), std::string::npos)
                << capture.text();
            EXPECT_NE(capture.text().find("do not lie in one extent of"), std::string::npos) << capture.text();
            EXPECT_EQ(pOut, nullptr);
            continue;
        }
        EXPECT_EQ(ulRc, 0u) << k.ulPage << "+" << k.iNbPages;
        ASSERT_NE(pOut, nullptr);
        for (int32_t i = 0; i < k.iNbPages; i++) {
            const uint8_t* pPage = pOut + size_t(i) * PAGE;
            uint32_t ulPool = k.ulPage + uint32_t(i);
            EXPECT_EQ(get_be32(obytes(pPage, PAGE), 0), ulPool);
            if (ulPool == 9) {
                EXPECT_EQ(pPage[VRKTS_SECTOR_SIZE], k.ulFlags & VRKTS_READ_RESTORE_CBITS ? 0x00 : 0x01);
            }
        }
        std::free(pOut);
    }
}

// A missing file, a file cut short and a read that fails: each is named with
// its own reason, a failed read by its error and never as the file's end.
TEST(VrkdatAbsolute, MissingAndShortContainersFailWithTheirMessages)
{
    struct Case
    {
        const char* pzcName;
        uint32_t ulPool;
        uint32_t ulRc;
        const char* pzcMessage;
        const char* pzcReason;
    };
    const Case cases[] = {
        {"missing", 2, TOOLS_RC_ERRNO | ENOENT, "VRKU347E open FAILURE ON FILE ", ""},
        {"short", 13, VRKDAT_RC_SHORT_READ, "VRKU347E read FAILURE ON FILE ", " (end of file)\n"},
        {"short", 14, VRKDAT_RC_SHORT_READ, "VRKU347E read FAILURE ON FILE ", " (end of file)\n"},
        {"failed read", 5, TOOLS_RC_ERRNO | EIO, "VRKU347E read FAILURE ON FILE ",
         " (page 5 at byte 36864: Input/output error)\n"},
    };
    for (const Case& k : cases) {
        std::string name = k.pzcName;
        OneContainer c(16, 1);
        if (name == "missing")
            unlink(c.file.c_str());
        if (name == "short")
            c.truncateTo(13); // page 12 is the last whole one, in a partial extent
        vrkts ts = c.access();
        uint32_t ulRc = 0;
        MsgsCapture capture;
        if (name != "missing") {
            EXPECT_EQ(mark(&ts, 12, 0, &ulRc), 0xA0);
            EXPECT_EQ(ulRc, 0u);
        }
        // The slot is open: the next file call is the read of page 5's extent.
        if (name == "failed read")
            failioArm(1, FAILIO_EIO, false);
        EXPECT_EQ(mark(&ts, k.ulPool, 0, &ulRc), -1) << name;
        if (name == "failed read") {
            EXPECT_TRUE(failioHit());
            failioDisarm();
        }
        EXPECT_EQ(ulRc, k.ulRc) << name;
        EXPECT_NE(capture.text().find(k.pzcMessage + c.file + k.pzcReason), std::string::npos) << capture.text();
        // One cut file is one fault: every later read past its end, in any
        // slot, keeps the code and names the file no more.
        if (name == "short") {
            for (int32_t iSlot : {0, 1}) {
                EXPECT_EQ(mark(&ts, 15, iSlot, &ulRc), -1);
                EXPECT_EQ(ulRc, VRKDAT_RC_SHORT_READ);
            }
            std::string strText = capture.text();
            EXPECT_EQ(strText.find("VRKU347E", strText.find("VRKU347E") + 1), std::string::npos) << strText;
        }
        // A slot whose open failed stays closed.
        if (name == "missing") {
            EXPECT_EQ(c.dat->aCont[0].aboSlotLoaded[0], 0) << name;
        }
    }
}

class VrkdatAbsoluteRemote : public RemoteFileService
{};

// Through the daemon: the extent is fetched page by page at its block, the
// file size bounds the fetches, and closing the slot ends the connection. A
// page asked for alone is the one fetch.
TEST_F(VrkdatAbsoluteRemote, RemoteContainersAreReadByBlocksThroughTheDaemon)
{
    struct Case
    {
        uint32_t ulFilePages; // pool pages in the file served
        uint32_t ulPool;
        int iMark; // -1: the read fails
        uint32_t ulRc;
        int iReads;       // page fetches made
        bool boOpenAfter; // a failed fetch ends the connection
        uint32_t ulFlags = 0;
    };
    const Case cases[] = {
        {16, 5, 0xA0, 0, 4, true},
        {13, 12, 0xA0, 0, 1, true},
        {13, 13, -1, VRKDAT_RC_SHORT_READ, 1, true},
        {10, 13, -1, VRKDAT_RC_SHORT_READ, 1, false}, // the extent lies wholly past the end
        {16, 5, 0xA0, 0, 1, true, VRKDAT_READ_PAGES_ONLY},
        {13, 13, -1, VRKDAT_RC_SHORT_READ, 1, false, VRKDAT_READ_PAGES_ONLY},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ulPool);
        OneContainer c(16, 1, strUser);
        nameAsContainer(c.file);
        c.truncateTo(k.ulFilePages);
        size_t ulBefore = requests().size();
        vrkts ts = c.access();
        uint32_t ulRc = 1;
        MsgsCapture capture;
        EXPECT_EQ(mark(&ts, k.ulPool, 0, &ulRc, k.ulFlags), k.iMark);
        EXPECT_EQ(ulRc, k.ulRc);
        vrkdatCloseFiles(c.dat.get(), -1);
        std::vector<std::string> asked = requests();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(ulBefore));
        EXPECT_EQ(count(asked, "file status " + c.file), 1);
        EXPECT_EQ(count(asked, "open " + c.file), 1);
        EXPECT_EQ(count(asked, "read block "), k.iReads);
        for (const std::string& str : asked) {
            if (str.rfind("read block ", 0) == 0) {
                EXPECT_EQ(str.substr(str.size() - 14), " of 4096 bytes") << str;
            }
        }
        EXPECT_EQ(count(asked, "close"), k.boOpenAfter ? 1 : 0);
    }
}

// A daemon that is gone fails the slot's open with the client's reason.
TEST_F(VrkdatAbsoluteRemote, GoneDaemonFailsTheOpenWithItsMessage)
{
    OneContainer c(16, 1, strUser);
    nameAsContainer(c.file);
    stopService();
    vrkts ts = c.access();
    uint32_t ulRc = 0;
    MsgsCapture capture;
    EXPECT_EQ(mark(&ts, 2, 0, &ulRc), -1);
    EXPECT_EQ(ulRc, VRKDAT_RC_REMOTE_NOT_OPEN);
    EXPECT_EQ(capture.text().rfind("VRKU347E exist FAILURE ON FILE " + c.file + " (cannot connect socket (", 0), 0u)
        << capture.text();
    EXPECT_EQ(c.dat->aCont[0].aboSlotLoaded[0], 0);
}

// A host that hangs up while it is asked the file's status: the open's
// message says so, with the host and the file, and no bare reason code.
TEST_F(VrkdatAbsoluteRemote, HostLostAtTheFileStatusIsNamedInTheOpensMessage)
{
    OneContainer c(16, 1, strUser);
    nameAsContainer(c.file);
    DaemonRelay relay(*this, iPort,
                      [&](const std::vector<std::string>& requests) { return count(requests, "file status ") == 0; });
    reachThrough(relay.port());
    vrkts ts = c.access();
    uint32_t ulRc = 0;
    MsgsCapture capture;
    EXPECT_EQ(mark(&ts, 2, 0, &ulRc), -1);
    EXPECT_EQ(ulRc, VRKDAT_RC_REMOTE_NOT_OPEN);
    EXPECT_GE(orcLevel(ulRc), 8);
    EXPECT_EQ(relay.hangUps(), 1);
    EXPECT_EQ(capture.text(), "VRKU347E exist FAILURE ON FILE " + c.file + " (the connection to host localhost was " +
                                  "lost while asking the status of file " + c.file + ")\n");
    EXPECT_EQ(c.dat->aCont[0].aboSlotLoaded[0], 0);
    reachThrough(iPort);
}

// Consumers read every page of a table each in its own slot, in their own
// orders, at the same time: each gets the pages that slot 0 read alone.
TEST(VrkdatAbsoluteBuilder, ConcurrentSlotsReadTheSamePages)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_EQ(useUtf8Database(), 0);
    for (const char* pzcTable : {"TEST.FORMS", "TEST.DMSWIDE"}) {
        std::string out = db.python(R"(
t = sys.argv[3]
p = b['partitions'][0]
pt = p['tables'][t]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], pt['id'])
print(' '.join(str(x) for x in pt.get('pool_pages', range(pt['pages']))))
)",
                                    pzcTable);
        std::istringstream in(out);
        std::string dbdir, tablespace, line;
        int32_t iId = 0;
        std::getline(in, dbdir);
        in >> tablespace >> iId;
        std::getline(in, line);
        std::getline(in, line);
        std::vector<uint32_t> pages;
        std::istringstream ls(line);
        for (uint32_t ul; ls >> ul;)
            pages.push_back(ul);
        ASSERT_FALSE(pages.empty()) << out;

        olist* plist = nullptr;
        ochar* pcharTs = ocharCreateFromFixed(tablespace.data(), static_cast<int>(tablespace.size()), 1208);
        ochar* pcharPath = text(dbdir);
        ASSERT_EQ(ficcontGetLocalPart(&plist, nullptr, nullptr, pcharTs, pcharPath, 0), 0u);
        ocharDestroy(pcharTs);
        ocharDestroy(pcharPath);
        auto* pSet = static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef);
        constexpr int32_t THREADS = 4;
        uint32_t ulRc = 1;
        DatPtr pdat(vrkdatCreate(pSet, nullptr, pSet->sTbspaceId, iId, nullptr, THREADS, 0, 0, &ulRc));
        ASSERT_NE(pdat, nullptr);
        vrkts ts{};
        ts.iTsType = static_cast<uint32_t>(pdat->iType);
        ts.ulPageSize = pSet->ulPageSize;
        ts.ulExtentSize = pSet->ulExtentSize;
        ts.pSource = pdat.get();
        size_t ulPage = pSet->ulPageSize;

        std::vector<uint8_t> reference(pages.size() * ulPage);
        for (size_t i = 0; i < pages.size(); i++) {
            ASSERT_NE(vrkdatReadAbsDatPage(&ts, pages[i], &reference[i * ulPage], 1, 0, 0, &ulRc), nullptr);
            if (get_be16(obytes(&reference[i * ulPage], ulPage), VRKTS_PH_LENGTH) != VRKTS_UNFORMATTED) {
                EXPECT_EQ(get_be32(obytes(&reference[i * ulPage], ulPage), VRKTS_PH_OBJECT_PAGE), uint32_t(i));
            }
        }
        vrkdatCloseFiles(pdat.get(), -1);

        std::vector<int> mismatches(THREADS, 0);
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < THREADS; t++)
            threads.emplace_back([&, t] {
                std::vector<uint8_t> buf(ulPage);
                for (int iRound = 0; iRound < 3; iRound++)
                    for (size_t n = 0; n < pages.size(); n++) {
                        // Forward, backward and strided, by thread.
                        size_t i = t % 2 == 0 ? n : pages.size() - 1 - n;
                        if (iRound == 2)
                            i = (n * 7 + size_t(t)) % pages.size();
                        uint32_t ulThreadRc = 0;
                        if (vrkdatReadAbsDatPage(&ts, pages[i], buf.data(), 1, t, 0, &ulThreadRc) == nullptr ||
                            std::memcmp(buf.data(), &reference[i * ulPage], ulPage) != 0)
                            mismatches[size_t(t)]++;
                    }
            });
        for (std::thread& th : threads)
            th.join();
        for (int32_t t = 0; t < THREADS; t++)
            EXPECT_EQ(mismatches[size_t(t)], 0) << pzcTable << " thread " << t;
        pdat.reset();
        ficcontDestroy(pSet);
        olistDestroy(plist);
    }
    dropCodePages();
}

} // namespace
