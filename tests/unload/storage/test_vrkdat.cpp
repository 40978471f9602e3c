// The container data object: container entries and file names of a table's
// three objects, their cache slots, and the extent mappings, over container
// sets made here and over the containers of a database written by the builder.
#include "codepage_setup.h"
#include "daemon_service.h"
#include "msgs_capture.h"
#include "obytes.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "pagefile.h"
#include "vrk3ficcont.h"
#include "vrk3ficcont_int.h"
#include "vrkdat.h"
#include "vrksocket.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>

namespace {

// The length comes from iSizeUsed rather than from a terminator, and a null string becomes a
// visible marker, so a failed comparison prints something readable.
std::string str(const ochar* pchar)
{
    return pchar == nullptr ? "<none>" : std::string(pchar->data.pcBuffer, static_cast<size_t>(pchar->iSizeUsed));
}

// The caller owns the result unless it is stored in a structure that takes it over, as makeSet
// does with container paths.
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
    // Destroying the data object also takes in its pdatLF and pdatLOB objects, so the tests never
    // delete those separately.
    void operator()(vrkdat* p) const { vrkdatDestroy(p); }
};
typedef std::unique_ptr<vrkdat, DatDeleter> DatPtr;

// A container set made by hand: containers "/cN" and the given stripes
// (last extent, first and last extent on the reference container, ids).
struct StripeDef
{
    // The bounds are inclusive. For example {9, 0, 4, {0, 1}} ends at extent 9 and fills extents 0
    // to 4 on each of two containers, which makes ten extents.
    uint32_t ulLastExtent, ulFirstRef, ulLastRef;
    std::vector<uint32_t> ids;
};
// The low two bits of ulFlags select the type: 1 gives SMS, 2 gives DMS, and 0 or 3 give a set
// that vrkdatCreate refuses. Fields not assigned here stay zero from calloc, including the
// tablespace id, which is why the expected messages speak of tablespace 0.
TbsPtr makeSet(uint32_t ulFlags, int iContainers, const std::vector<StripeDef>& map = {}, int32_t iNode = 0)
{
    auto* pTbs = static_cast<ficcontTBS*>(std::calloc(1, sizeof(ficcontTBS)));
    pTbs->ulFlags = ulFlags;
    pTbs->iNumNode = iNode;
    pTbs->ulExtentSize = 4;
    pTbs->iNbContainers = iContainers;
    pTbs->plistCont = olistCreate(sizeof(ficcontCont), _ficcontContClone, _ficcontContDestroy);
    for (int i = 0; i < iContainers; i++) {
        // Cloning a null item yields an empty element, which is filled in and then handed to the
        // list.
        auto* pCont = static_cast<ficcontCont*>(_ficcontContClone(pTbs->plistCont, nullptr));
        pCont->ulType = 6;
        pCont->ulNbHeaderPages = 4;
        pCont->pcharPath = text("/c" + std::to_string(i));
        olistAppend(pTbs->plistCont, pCont);
    }
    // Without stripes plistMapCb stays null. The SMS sets are made this way, since their mapping
    // needs only the table id and the container count.
    if (!map.empty()) {
        pTbs->plistMapCb = olistCreate(sizeof(ficcontMapCb), _ficcontMapCbClone, _ficcontMapCbDestroy);
        for (const StripeDef& s : map) {
            auto* pMap = static_cast<ficcontMapCb*>(_ficcontMapCbClone(pTbs->plistMapCb, nullptr));
            pMap->ulLastExtentInStripe = s.ulLastExtent;
            pMap->ulFirstExtentOnRefCont = s.ulFirstRef;
            pMap->ulLastExtentOnRefCont = s.ulLastRef;
            pMap->ulNbContInStripe = static_cast<uint32_t>(s.ids.size());
            // The spare element keeps the request above zero bytes even for a stripe that names no
            // containers.
            pMap->pulContId = static_cast<uint32_t*>(std::calloc(s.ids.size() + 1, sizeof(uint32_t)));
            std::copy(s.ids.begin(), s.ids.end(), pMap->pulContId);
            olistAppend(pTbs->plistMapCb, pMap);
        }
    }
    return TbsPtr(pTbs);
}

// The object keeps the set pointers it is given and does not own them, so the sets must outlive
// it. Callers declare the sets first, because locals are destroyed in reverse order. The
// tablespace id is fixed at 7, and messages are captured just for the span of this call.
DatPtr create(ficcontTBS* pSet, ficcontTBS* pLong, int32_t iTbId, int32_t iConsumers, uint32_t* pulRc,
              std::string* pMessages = nullptr)
{
    MsgsCapture capture;
    DatPtr pdat(vrkdatCreate(pSet, pLong, 7, iTbId, nullptr, iConsumers, 0, 0, pulRc));
    if (pMessages != nullptr)
        *pMessages = capture.text();
    return pdat;
}

// Lists the file names in container order, so one comparison checks the count, the order and the
// spelling together.
std::vector<std::string> files(const vrkdat* pdat)
{
    std::vector<std::string> v;
    for (int32_t i = 0; i < pdat->iNbContainer; i++)
        v.push_back(str(pdat->aCont[i].pcharFile));
    return v;
}

// ---------------------------------------------------------------------------

TEST(VrkdatNames, SmsFileNamesCarryTheTableIdInFiveDigitsAtLeast)
{
    struct Case
    {
        int32_t iTbId;
        const char* pzcExt;
        int32_t iType;
        const char* pzcName;
    };
    // The id is padded to five digits but never cut: 2 becomes 00002, while 123456 keeps its six
    // digits. In the DMS case the container path is itself the file, so the extension and the id
    // are left out.
    const Case cases[] = {
        {2, ".DAT", VRKDAT_TS_SMS, "/db/c0/SQL00002.DAT"},
        {14, ".LF", VRKDAT_TS_SMS, "/db/c0/SQL00014.LF"},
        {123456, ".LB", VRKDAT_TS_SMS, "/db/c0/SQL123456.LB"},
        {14, ".DAT", VRKDAT_TS_DMS, "/db/c0"},
    };
    ochar* pcharPath = text("/db/c0");
    for (const Case& c : cases) {
        ochar* pcharFile = vrkdatBuildContainerFilename(pcharPath, c.pzcExt, c.iTbId, c.iType);
        EXPECT_EQ(str(pcharFile), c.pzcName);
        EXPECT_EQ(pcharFile->usCCSID, 850);
        // The file name is a string of its own even when it equals the path, so both are
        // destroyed.
        ocharDestroy(pcharFile);
    }
    ocharDestroy(pcharPath);
}

TEST(VrkdatCreate, SmsObjectsShareTheContainerDirectories)
{
    // Only the low two bits of 0x2001 decide the type, here 1 for SMS. The higher bit must not
    // disturb that.
    TbsPtr pSet = makeSet(0x2001, 3);
    // Starting from a nonzero code proves that success writes 0 instead of leaving the variable
    // alone.
    uint32_t ulRc = 1;
    DatPtr pdat = create(pSet.get(), nullptr, 14, 3, &ulRc);
    ASSERT_NE(pdat, nullptr);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(pdat->iType, VRKDAT_TS_SMS);
    EXPECT_EQ(pdat->boDMS, 0);
    EXPECT_EQ(vrkdatDetermineType(pdat.get()), VRKDAT_TS_SMS);
    EXPECT_EQ(files(pdat.get()),
              (std::vector<std::string>{"/c0/SQL00014.DAT", "/c1/SQL00014.DAT", "/c2/SQL00014.DAT"}));
    ASSERT_NE(pdat->pdatLF, nullptr);
    ASSERT_NE(pdat->pdatLOB, nullptr);
    EXPECT_EQ(files(pdat->pdatLF), (std::vector<std::string>{"/c0/SQL00014.LF", "/c1/SQL00014.LF", "/c2/SQL00014.LF"}));
    EXPECT_EQ(files(pdat->pdatLOB),
              (std::vector<std::string>{"/c0/SQL00014.LB", "/c1/SQL00014.LB", "/c2/SQL00014.LB"}));
    for (const vrkdat* p : {pdat.get(), pdat->pdatLF, pdat->pdatLOB}) {
        EXPECT_EQ(p->iTbId, 14);
        EXPECT_EQ(p->iTsId, 7);
        EXPECT_EQ(p->iNbConsumers, 3);
        for (int32_t i = 0; i < p->iNbContainer; i++) {
            EXPECT_EQ(p->aCont[i].iIndex, i);
            // An extent of -1 marks an empty slot. Zero could not serve, because extent 0 is a
            // real extent.
            for (int j = 0; j < 3; j++) {
                EXPECT_EQ(p->aCont[i].aiSlotExtent[j], -1);
                EXPECT_EQ(p->aCont[i].aboSlotLoaded[j], 0);
                EXPECT_EQ(p->aCont[i].apSlotBuffer[j], nullptr);
            }
        }
    }
}

TEST(VrkdatCreate, DmsLongObjectsLieOnTheLongTablespace)
{
    // The map spreads extents 0 to 99 over four containers, 25 on each (0 to 24). The long set
    // spreads the same range over two containers, 50 on each.
    TbsPtr pData = makeSet(2, 4, {{99, 0, 24, {0, 1, 2, 3}}}, 5);
    TbsPtr pLong = makeSet(2, 2, {{99, 0, 49, {0, 1}}}, 5);
    struct Case
    {
        ficcontTBS* pLong;
        int32_t iLongContainers;
    };
    // With no long tablespace the long objects fall back to the data set and its four containers.
    // With one they take its two.
    const Case cases[] = {{nullptr, 4}, {pLong.get(), 2}};
    for (const Case& c : cases) {
        uint32_t ulRc = 1;
        DatPtr pdat = create(pData.get(), c.pLong, 14, 3, &ulRc);
        ASSERT_NE(pdat, nullptr);
        EXPECT_EQ(pdat->boDMS, 1);
        EXPECT_EQ(pdat->iMaxReaders, 0);
        EXPECT_EQ(files(pdat.get()), (std::vector<std::string>{"/c0", "/c1", "/c2", "/c3"}));
        for (vrkdat* p : {pdat->pdatLF, pdat->pdatLOB}) {
            ASSERT_NE(p, nullptr);
            // Known only once the table's object-table entry has been read.
            EXPECT_EQ(p->iTbId, 0);
            EXPECT_EQ(p->iTsId, 0);
            EXPECT_EQ(p->iNbContainer, c.iLongContainers);
            EXPECT_EQ(p->pcontTBS, c.pLong != nullptr ? c.pLong : pData.get());
            // The node comes from the container set, made here with node 5.
            EXPECT_EQ(p->aCont[0].iNode, 5);
            // One slot per consumer and one for the extent-map reads.
            for (int32_t i = 0; i < p->iNbContainer; i++)
                for (int j = 0; j < 4; j++)
                    EXPECT_EQ(p->aCont[i].aiSlotExtent[j], -1);
        }
    }
}

// The table's rows are lost: the set is named, never left to a bare code.
TEST(VrkdatCreate, SetOfAnotherTypeIsRefused)
{
    // The partition number is the set's node, 3. The tablespace number is the set's own id, 0, and
    // not the 7 that create passes as an argument.
    const std::string strSet = "VRKU347E open FAILURE ON FILE tablespace 0 of partition 3 (of type ";
    // 0x1000 has its low two bits clear, so it is reported as type 0 although the flags are not
    // zero.
    for (uint32_t ulFlags : {0u, 3u, 0x1000u}) {
        TbsPtr pSet = makeSet(ulFlags, 2, {}, 3);
        uint32_t ulRc = 0;
        std::string messages;
        DatPtr pdat = create(pSet.get(), nullptr, 2, 1, &ulRc, &messages);
        EXPECT_EQ(pdat, nullptr);
        EXPECT_EQ(ulRc, VRKDAT_RC_BAD_TS_TYPE);
        EXPECT_EQ(messages, strSet + std::to_string(ulFlags & 3) + ", neither SMS nor DMS)\n");
    }
    // A long tablespace of no known type fails the whole object, and so does
    // one that the control files and the catalog disagree on: a long
    // tablespace that is SMS, or one given for an SMS table.
    TbsPtr pData = makeSet(2, 1, {{9, 0, 9, {0}}}, 3);
    TbsPtr pSms = makeSet(1, 1, {}, 3);
    // Type 2 is missing because it is the one type a DMS table's long tablespace may have. These
    // values are all below 4, so the message shows them without masking.
    for (uint32_t ulLongFlags : {0u, 1u, 3u}) {
        TbsPtr pLong = makeSet(ulLongFlags, 1, {}, 3);
        uint32_t ulRc = 0;
        std::string messages;
        EXPECT_EQ(create(pData.get(), pLong.get(), 2, 1, &ulRc, &messages), nullptr) << ulLongFlags;
        EXPECT_EQ(ulRc, VRKDAT_RC_BAD_TS_TYPE) << ulLongFlags;
        EXPECT_EQ(messages, strSet + std::to_string(ulLongFlags) + ", holding the long values of a DMS table)\n");
    }
    uint32_t ulRc = 0;
    std::string messages;
    // The roles are swapped: an SMS table is given a DMS long tablespace. Each set is valid alone,
    // so the refusal comes from the pair, and the message names the type of the long one, 2.
    EXPECT_EQ(create(pSms.get(), pData.get(), 2, 1, &ulRc, &messages), nullptr);
    EXPECT_EQ(ulRc, VRKDAT_RC_BAD_TS_TYPE);
    EXPECT_EQ(messages, strSet + "2, holding the long values of a table that is not DMS)\n");
}

TEST(VrkdatDestroy, ClosesTheSlotsThatAreOpenAndOnlyThose)
{
    TbsPtr pSet = makeSet(1, 2);
    uint32_t ulRc;
    // A raw pointer is used because the test destroys the object at a chosen moment and then looks
    // at what is left.
    vrkdat* pdat = vrkdatCreate(pSet.get(), nullptr, 2, 2, nullptr, 2, 0, 0, &ulRc);
    ASSERT_NE(pdat, nullptr);
    // Real descriptors are needed, since the checks ask the system afterwards whether each one is
    // still open.
    int fdOpen = open("/dev/null", O_RDONLY);
    int fdOther = open("/dev/null", O_RDONLY);
    pdat->aCont[1].aiSlotFile[1] = fdOpen;
    // The loaded flag, not the descriptor number, tells the destructor that a slot holds an open
    // file.
    pdat->aCont[1].aboSlotLoaded[1] = 1;
    pdat->aCont[0].aiSlotFile[0] = fdOther; // not loaded: not the object's to close
    // This buffer hangs on a slot that is not loaded, inside the nested long-field object, so
    // releasing buffers must not depend on the loaded flag. A leak here would show only under a
    // memory checker.
    pdat->pdatLF->aCont[0].apSlotBuffer[1] = static_cast<vrkdatExtBuf*>(std::malloc(64));
    vrkdatDestroy(pdat);
    // F_GETFD fails with -1 on a closed descriptor. Nothing may be opened between the destroy and
    // this check, because the system could hand out the same number again.
    EXPECT_EQ(fcntl(fdOpen, F_GETFD), -1);
    EXPECT_NE(fcntl(fdOther, F_GETFD), -1);
    close(fdOther);
    vrkdatDestroy(nullptr);
}

// Remote containers are daemon connections: those a slot holds end with a
// close request.
class VrkdatDestroyRemote : public RemoteFileService
{};

TEST_F(VrkdatDestroyRemote, ClosesTheConnectionsThatAreOpenAndOnlyThose)
{
    TbsPtr pSet = makeSet(1, 2);
    // The flag has to be set before vrkdatCreate, so that the object is built over a set already
    // marked remote.
    pSet->boRemote = 1;
    uint32_t ulRc;
    vrkdat* pdat = vrkdatCreate(pSet.get(), nullptr, 2, 2, nullptr, 2, 0, 0, &ulRc);
    ASSERT_NE(pdat, nullptr);
    std::string strFile = serve("c0", std::string(4096, 'c'));
    char* pzcError = nullptr;
    int64_t llSize = 0;
    int iOpen = iSOCKETopenFile("localhost", strUser.c_str(), strFile.c_str(), &llSize, &pzcError);
    int iOther = iSOCKETopenFile("localhost", strUser.c_str(), strFile.c_str(), &llSize, &pzcError);
    ASSERT_GE(iOpen, 0) << pzcError;
    ASSERT_GE(iOther, 0) << pzcError;
    // The open connection is placed in the LOB object, so destroying the main object has to reach
    // its nested objects as well.
    pdat->pdatLOB->aCont[1].aiSlotFile[0] = iOpen;
    pdat->pdatLOB->aCont[1].aboSlotLoaded[0] = 1;
    pdat->pdatLOB->aCont[0].aiSlotFile[1] = iOther; // not loaded: not the object's to close
    vrkdatDestroy(pdat);
    EXPECT_EQ(requested("close"), 1);
    EXPECT_EQ(fcntl(iOpen, F_GETFD), -1);
    EXPECT_NE(fcntl(iOther, F_GETFD), -1);
    // Closing the other connection by hand succeeds and raises the count from 1 to 2, which shows
    // that the destructor had left it usable.
    EXPECT_EQ(iSOCKETcloseFile(iOther, &pzcError), 0);
    EXPECT_EQ(requested("close"), 2);
}

// ---------------------------------------------------------------------------
// Mappings.

TEST(VrkdatMapping, SmsExtentsGoRoundTheContainersFromTheTableId)
{
    TbsPtr pSet = makeSet(1, 3);
    uint32_t ulRc;
    DatPtr pdat = create(pSet.get(), nullptr, 5, 1, &ulRc);
    ASSERT_NE(pdat, nullptr);
    struct Case
    {
        uint32_t ulExtent;
        int32_t iContainer;
        uint32_t ulInCont;
    };
    // The container is (extent + table id) modulo the container count, and the extent within it is
    // extent / count. With table 5 and three containers, extent 3 gives 8 % 3 = 2 and 3 / 3 = 1.
    // The last case guards against overflow: a 32-bit sum would wrap to 4 and give container 1
    // instead of 2.
    const Case cases[] = {{0, 2, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, 0, 1}, {0xFFFFFFFF, 2, 1431655765}};
    for (const Case& c : cases) {
        // Neither start value is an expected result, so a mapping that fails to write its outputs
        // is noticed.
        int32_t iContainer = -1;
        uint32_t ulInCont = 99;
        pdat->procLogical2Physical(pdat.get(), c.ulExtent, &iContainer, &ulInCont);
        EXPECT_EQ(iContainer, c.iContainer) << c.ulExtent;
        EXPECT_EQ(ulInCont, c.ulInCont) << c.ulExtent;
    }
}

TEST(VrkdatMapping, DmsExtentsFollowTheStripeMap)
{
    // The first stripe holds extents 0 to 9 on containers 0 and 1, five on each. The second holds
    // extents 10 to 18 on three containers, three on each. Container 2 joins only in the second
    // stripe, so its own extents start from 0 there while the other two carry on from 5.
    TbsPtr pSet = makeSet(2, 3, {{9, 0, 4, {0, 1}}, {18, 5, 7, {0, 1, 2}}});
    uint32_t ulRc;
    DatPtr pdat = create(pSet.get(), nullptr, 5, 1, &ulRc);
    ASSERT_NE(pdat, nullptr);
    struct Case
    {
        uint32_t ulExtent;
        int32_t iContainer;
        uint32_t ulInCont;
    };
    // Extent 14 is the fifth of the second stripe: 4 % 3 gives container 1, and 4 / 3 gives row 1,
    // so it lies at 5 + 1 = 6. Extent 15 is in the same row but on container 2, which had nothing
    // before this stripe, so it lies at 1. Extents 9 and 10 test both sides of the stripe
    // boundary.
    const Case cases[] = {{0, 0, 0}, {3, 1, 1}, {9, 1, 4}, {10, 0, 5}, {13, 0, 6}, {14, 1, 6}, {15, 2, 1}, {18, 2, 2}};
    for (const Case& c : cases) {
        int32_t iContainer = -1;
        uint32_t ulInCont = 99;
        pdat->procLogical2Physical(pdat.get(), c.ulExtent, &iContainer, &ulInCont);
        EXPECT_EQ(iContainer, c.iContainer) << c.ulExtent;
        EXPECT_EQ(ulInCont, c.ulInCont) << c.ulExtent;
    }
    // An extent no stripe holds comes from a damaged map: reported, not mapped.
    int32_t iContainer = -1;
    // The last stripe ends at 18, so 19 is the first extent beyond the map. The container number
    // must keep its -1.
    uint32_t ulInCont = 99;
    pdat->procLogical2Physical(pdat.get(), 19, &iContainer, &ulInCont);
    EXPECT_EQ(iContainer, -1);
    // Only the page's place within its extent counts: page 55 in extents of 4 is page 3. The
    // position is 16384 header bytes, plus six extents of 32768 bytes, plus three pages of 8192,
    // which is 237568.
    EXPECT_EQ(vrkdatPagePosition(16384, 6, 4, 8192, 4 * 13 + 3), 16384 + 6 * 4 * 8192 + 3 * 8192);
}

// ---------------------------------------------------------------------------
// Over the builder's containers: every page of a table, read where the
// mapping puts it, is the page the builder wrote there.

struct BuiltSet
{
    // The list is filled by ficcontGetLocalPart and holds references to descriptors. Only the
    // first is used, and get returns null while the list is missing or empty.
    olist* plist = nullptr;
    ficcontTBS* get() const
    {
        return plist != nullptr && plist->pitemTop != nullptr
                   ? static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef)
                   : nullptr;
    }
    ~BuiltSet()
    {
        if (plist == nullptr)
            return;
        // The descriptor goes first because get reaches it through the list. It needs its own
        // destroy call, since the list item merely refers to it.
        ficcontDestroy(get());
        olistDestroy(plist);
    }
};

// The function returns void because the ASSERT macros need that. A failed one leaves this helper
// but not the test that called it. The tablespace name is passed in code page 1208 (UTF-8), the
// directory in 850.
void readSet(BuiltSet* pset, const std::string& dbdir, const char* pzcName)
{
    ochar* pcharTs = ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 1208);
    ochar* pcharPath = text(dbdir);
    ASSERT_EQ(ficcontGetLocalPart(&pset->plist, nullptr, nullptr, pcharTs, pcharPath, 0), 0u);
    ocharDestroy(pcharTs);
    ocharDestroy(pcharPath);
    ASSERT_NE(pset->get(), nullptr) << pzcName;
}

// Object pages (SMS) or pool pages (DMS) of a table, and the builder's facts.
struct BuiltTable
{
    std::string dbdir;
    // The long tablespace is "-" when the table has none, and the test then reads no second set.
    std::string tablespace, longTablespace;
    int32_t iId = 0;
    std::vector<uint32_t> pages;   // where object page i lies
    std::vector<uint32_t> lfPages; // DMS long-field object, by object page
};

// One page by number through the absolute reader, as an access object over
// the data object reads it (slot 0, sector bits as read).
uint32_t readPage(vrkdat* pdat, uint32_t ulExtentSize, uint32_t ulPageSize, uint32_t ulPage, uint8_t* pPage)
{
    // Only the sizes and the source are filled in. Both sizes must belong to the tablespace that
    // pdat lies on, because they turn the page number into an extent and an offset.
    vrkts ts{};
    ts.ulExtentSize = ulExtentSize;
    ts.ulPageSize = ulPageSize;
    ts.pSource = pdat;
    uint32_t ulRc = 0;
    vrkdatReadAbsDatPage(&ts, ulPage, pPage, 1, 0, 0, &ulRc);
    return ulRc;
}

BuiltTable builtTable(const TestDatabase& db, const std::string& table)
{
    // The script prints four lines: the directory, three words, the page numbers and the
    // long-field page numbers. The "-" keeps the second line at three words, so that the stream
    // extraction stays in step. A table without pool pages gets 0, 1, 2 and on, meaning that
    // object page i lies at page i.
    std::string out = db.python(R"(
t = sys.argv[3]
p = b['partitions'][0]
pt = p['tables'][t]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], b['tables'][t]['long_tablespace'] or '-', pt['id'])
print(' '.join(str(x) for x in pt.get('pool_pages', range(pt['pages']))))
print(' '.join(str(x) for x in pt.get('lf_pool_pages', [])))
)",
                                table);
    BuiltTable bt;
    std::istringstream in(out);
    std::getline(in, bt.dbdir);
    in >> bt.tablespace >> bt.longTablespace >> bt.iId;
    std::string line;
    // Extraction with >> stops before the line end. This call consumes the rest of that line, or
    // the page list would be read as empty.
    std::getline(in, line);
    for (std::vector<uint32_t>* pv : {&bt.pages, &bt.lfPages}) {
        // A blank line is still consumed and leaves its vector empty, as for a table without
        // long-field pages.
        std::getline(in, line);
        std::istringstream ls(line);
        uint32_t ul;
        while (ls >> ul)
            pv->push_back(ul);
    }
    return bt;
}

TEST(VrkdatBuilder, MappedPagesAreTheBuildersPages)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    // The code page setup lasts for the whole test and is undone by dropCodePages at the end.
    ASSERT_EQ(useUtf8Database(), 0);
    // SMS over three containers, SMS of 16 KiB, DMS over a two-stripe map,
    // DMS with a separate long tablespace.
    for (const char* pzcTable : {"TEST.FORMS", "TEST.SMS16", "TEST.DMSWIDE", "TEST.DMSLONGS"}) {
        BuiltTable bt = builtTable(db, pzcTable);
        ASSERT_FALSE(bt.pages.empty()) << pzcTable;
        // Declared before pdat, so that the descriptors it points to are destroyed after it.
        BuiltSet set, longSet;
        readSet(&set, bt.dbdir, bt.tablespace.c_str());
        if (bt.longTablespace != "-")
            readSet(&longSet, bt.dbdir, bt.longTablespace.c_str());
        uint32_t ulRc = 1;
        // longSet.get() is null when no long tablespace was read, and the long objects then lie on
        // the data set.
        DatPtr pdat(vrkdatCreate(set.get(), longSet.get(), set.get()->sTbspaceId, bt.iId, nullptr, 2, 0, 0, &ulRc));
        ASSERT_NE(pdat, nullptr) << pzcTable;
        bool boDms = pdat->iType == VRKDAT_TS_DMS;
        for (int32_t i = 0; i < pdat->iNbContainer; i++)
            EXPECT_EQ(access(str(pdat->aCont[i].pcharFile).c_str(), R_OK), 0) << str(pdat->aCont[i].pcharFile);

        uint32_t ulPageSize = set.get()->ulPageSize, ulExtent = set.get()->ulExtentSize;
        std::vector<uint8_t> page(ulPageSize);
        for (uint32_t ulObjPage = 0; ulObjPage < bt.pages.size(); ulObjPage++) {
            // For SMS this equals the object page. For DMS it is the pool page, which need not
            // follow the object's own order.
            uint32_t ulWhere = bt.pages[ulObjPage];
            ASSERT_EQ(readPage(pdat.get(), ulExtent, ulPageSize, ulWhere, page.data()), 0u)
                << pzcTable << " page " << ulObjPage;
            // Such a page must still be readable, but its header fields are not compared.
            if (get_be16(obytes(page), VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED)
                continue; // the unfilled end of the last extent
            // The header is checked against two numbers: the page's place in the object and the
            // place it was read from. A wrong mapping would return a sound page carrying other
            // numbers.
            EXPECT_EQ(get_be32(obytes(page), VRKTS_PH_OBJECT_PAGE), ulObjPage) << pzcTable;
            EXPECT_EQ(get_be32(obytes(page), VRKTS_PH_POOL_PAGE), ulWhere) << pzcTable;
            EXPECT_EQ(get_be16(obytes(page), VRKTS_PH_OBJECT_ID), bt.iId) << pzcTable;
            EXPECT_EQ(get_be32(obytes(page), VRKTS_PH_POOL_ID), uint32_t(set.get()->sTbspaceId)) << pzcTable;
        }
        if (!boDms)
            continue;
        // Long-field data has no page headers: a page of it lies where the
        // long tablespace's mapping says, which a page of another object or
        // an unformatted page cannot be.
        ASSERT_NE(pdat->pdatLF, nullptr);
        // A separate long tablespace may differ in page and extent size, so its own values are
        // used. Otherwise the data set's values apply, as the long objects share its containers.
        uint32_t ulLongPage = longSet.get() != nullptr ? longSet.get()->ulPageSize : ulPageSize;
        uint32_t ulLongExtent = longSet.get() != nullptr ? longSet.get()->ulExtentSize : ulExtent;
        std::vector<uint8_t> longPage(ulLongPage);
        // The reads go through the nested long-field object, so the mapping uses its container set
        // and not that of the main object. For a table without long-field pages the loop does
        // nothing.
        for (uint32_t ulWhere : bt.lfPages) {
            ASSERT_EQ(readPage(pdat->pdatLF, ulLongExtent, ulLongPage, ulWhere, longPage.data()), 0u) << pzcTable;
            EXPECT_NE(get_be16(obytes(longPage), VRKTS_PH_LENGTH), VRKTS_UNFORMATTED) << pzcTable << " " << ulWhere;
        }
    }
    dropCodePages();
}

} // namespace
