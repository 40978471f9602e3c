// Page sources opened over the builder's containers: the table descriptor,
// page count and (DMS) extent map of the data object, the long-field object's
// map, the slot handles closed afterwards, and containers that fail the open.
#include "codepage_setup.h"
#include "msgs_capture.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "pagefile.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkts.h"
#include "vrkts_emp.h"
#include "vrk3tools.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// Owns the lists that ficcontGetLocalPart returns. The pointers read() hands out are borrowed and
// go bad when this object is destroyed, so it has to be declared before anything built on them:
// locals are destroyed in reverse order.
struct Sets
{
    std::vector<olist*> lists;
    // Gives the container set of the list's first item, or null when the call fails or the list is
    // empty. The two ochar strings are needed only for the call and are destroyed before the
    // result is looked at.
    ficcontTBS* read(const std::string& dbdir, const std::string& name)
    {
        olist* plist = nullptr;
        ochar* pcharTs = ocharCreateFromFixed(name.data(), static_cast<int>(name.size()), 1208);
        ochar* pcharPath = ocharCreateFromFixed(dbdir.data(), static_cast<int>(dbdir.size()), 850);
        uint32_t ulRc = ficcontGetLocalPart(&plist, nullptr, nullptr, pcharTs, pcharPath, 0);
        ocharDestroy(pcharTs);
        ocharDestroy(pcharPath);
        // Kept before the result is checked, so a list that comes back together with an error code
        // is still destroyed.
        if (plist != nullptr)
            lists.push_back(plist);
        if (ulRc != 0 || plist == nullptr || plist->pitemTop == nullptr)
            return nullptr;
        return static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef);
    }
    ~Sets()
    {
        for (olist* plist : lists) {
            // The set is reached through the list's top item, so it has to go before the list. An
            // empty list has no set to destroy.
            if (plist->pitemTop != nullptr)
                ficcontDestroy(static_cast<ficcontTBS*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef));
            olistDestroy(plist);
        }
    }
};

// Fills in by hand what the open needs to know about its source; all other members start at zero.
// The map slot is the consumer count itself: with slots counted from 0 and 2 consumers, that is
// slot 2, after slots 0 and 1. pSource is a plain pointer, so the result must not be used after
// pdat is gone.
vrkts access(vrkdat* pdat)
{
    vrkts ts{};
    ts.funcReadAbsolutePage = vrkdatReadAbsDatPage;
    ts.iTsType = static_cast<uint32_t>(pdat->iType);
    ts.iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ts.iMapSlot = static_cast<uint32_t>(pdat->iNbConsumers);
    ts.pSource = pdat;
    return ts;
}

// Frees only the map iterator and the descriptor. The page source and the vrkdat have their own
// destroy calls.
void release(vrkts* pts)
{
    vrktsEmpIteratorDestroy(pts->pEmpIterator);
    vrktsDestroyDescTable(pts->pTbDesc);
}

// Takes exactly one line, so an empty line gives an empty vector and the following line stays for
// the next call. "12 13 14" gives {12, 13, 14}.
std::vector<uint32_t> numbers(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    std::istringstream ls(line);
    std::vector<uint32_t> v;
    for (uint32_t ul; ls >> ul;)
        v.push_back(ul);
    return v;
}

using VrkdatPSBuilder = Utf8DatabaseTest;

TEST_F(VrkdatPSBuilder, OpenedSourcesCarryTheDescriptorAndTheMaps)
{
    TestDatabase db(TestDatabase::sample("alltypes.json"));
    ASSERT_TRUE(db.ok()) << db.error();
    for (const char* pzcTable : {"TEST.FORMS", "TEST.SMS16", "TEST.DMSWIDE", "TEST.DMSMAP", "TEST.DMSLONGS"}) {
        // The output is read back by position below. The '-' stands in for a missing long
        // tablespace, because an empty field would be skipped by >> and shift every later value.
        // Tables without page lists still print their empty lines.
        std::string out = db.python(R"(
t = sys.argv[3]
p = b['partitions'][0]
pt = p['tables'][t]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], b['tables'][t]['long_tablespace'] or '-', pt['id'], pt['pages'],
      len(b['tables'][t]['columns']), 1 if 'lf_anchor' in pt else 0)
print(' '.join(str(x) for x in pt.get('pool_pages', [])))
print(' '.join(str(x) for x in pt.get('lf_pool_pages', [])))
)",
                                    pzcTable);
        std::istringstream in(out);
        std::string dbdir, tablespace, longTablespace, line;
        int32_t iId = 0;
        uint32_t ulPages = 0;
        int iColumns = 0, iLong = 0;
        std::getline(in, dbdir);
        in >> tablespace >> longTablespace >> iId >> ulPages >> iColumns >> iLong;
        // The >> reads stop before the newline. Without this call the first numbers() would take
        // that empty rest as the pool pages, and the second would take the pool pages as the
        // long-field ones.
        std::getline(in, line);
        std::vector<uint32_t> pool = numbers(in), lfPool = numbers(in);

        Sets sets;
        ficcontTBS* pSet = sets.read(dbdir, tablespace);
        ASSERT_NE(pSet, nullptr) << pzcTable;
        ficcontTBS* pLong = longTablespace != "-" ? sets.read(dbdir, longTablespace) : nullptr;
        // Starts nonzero, so the zero expected after the open must have been written by a call.
        uint32_t ulRc = 1;
        std::unique_ptr<vrkdat, void (*)(vrkdat*)> pdat(
            vrkdatCreate(pSet, pLong, pSet->sTbspaceId, iId, nullptr, 2, 0, 0, &ulRc), vrkdatDestroy);
        ASSERT_NE(pdat, nullptr) << pzcTable;
        vrkts ts = access(pdat.get());
        vrkdatPS* pPS = vrkdatOpenPSDat(&ts, 2 * pdat->iNbContainer, &ulRc);
        ASSERT_NE(pPS, nullptr) << pzcTable << " 0x" << std::hex << ulRc;
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(ts.pPageSource, pPS);
        EXPECT_EQ(ts.ulPageSize, pSet->ulPageSize);
        EXPECT_EQ(ts.ulExtentSize, pSet->ulExtentSize);
        EXPECT_EQ(pPS->ulExtentBytes, pSet->ulPageSize * pSet->ulExtentSize);
        ASSERT_NE(ts.pTbDesc, nullptr) << pzcTable;
        EXPECT_EQ(ts.pTbDesc->sNbCol, iColumns) << pzcTable;
        EXPECT_GT(ts.ulNbPages, 0u) << pzcTable;
        EXPECT_LE(ts.ulNbPages, ulPages) << pzcTable;
        // Page 0 was read alone: its extent is the scan's to read, not held.
        int32_t iContainer = -1;
        uint32_t ulInCont = 0;
        // For DMS, the table's page 0 sits at the first pool page; otherwise it is page 0 itself.
        // Dividing gives the extent: pool page 96 with 32-page extents lies in extent 3.
        uint32_t ulPage0 = ts.iTsType == VRKTS_TS_DMS && !pool.empty() ? pool[0] : 0;
        pdat->procLogical2Physical(pdat.get(), ulPage0 / ts.ulExtentSize, &iContainer, &ulInCont);
        // Catches a mapping that left the -1 in place, before the value is used as an index.
        ASSERT_GE(iContainer, 0) << pzcTable;
        EXPECT_NE(pdat->aCont[iContainer].aiSlotExtent[0], static_cast<int32_t>(ulInCont)) << pzcTable;

        vrkts tsLF{};
        vrkdatPS* pPSLF = nullptr;
        if (ts.iTsType == VRKTS_TS_DMS) {
            // The walk of the map gives the extents the builder placed the pages in.
            ASSERT_NE(ts.pEmpIterator, nullptr);
            std::vector<uint32_t> extents;
            uint32_t ulExtent = 0;
            // Any nonzero code ends the walk, an error as well as the end of the map, so it is the
            // comparison below that shows a walk cut short.
            while (vrktsGetNextExtentPos(&ts, ts.pEmpIterator, &ulExtent) == 0)
                extents.push_back(ulExtent);
            std::vector<uint32_t> expected;
            // Takes the first page of each extent: 10 pages with 4-page extents are sampled at
            // indexes 0, 4 and 8, giving three extents.
            for (size_t i = 0; i < pool.size(); i += ts.ulExtentSize)
                expected.push_back(pool[i] / ts.ulExtentSize);
            EXPECT_EQ(extents, expected) << pzcTable;

            tsLF = access(pdat->pdatLF);
            pPSLF = vrkdatOpenPSLf(pPS, &tsLF, 0, &ulRc);
            ASSERT_NE(pPSLF, nullptr) << pzcTable;
            EXPECT_EQ(ulRc, 0u);
            // A table without long fields still gets a long-field source and a zero code, but its
            // object keeps table id 0 and has no map to walk.
            if (iLong == 0) {
                EXPECT_EQ(pdat->pdatLF->iTbId, 0) << pzcTable;
                EXPECT_EQ(tsLF.pEmpIterator, nullptr) << pzcTable;
            } else {
                EXPECT_GT(pdat->pdatLF->iTbId, 0) << pzcTable;
                ASSERT_NE(tsLF.pEmpIterator, nullptr) << pzcTable;
                // Checks every page, not just one per extent, so the offset inside the extent is
                // covered too.
                for (uint32_t ul = 0; ul < lfPool.size(); ul++)
                    EXPECT_EQ(vrktsEmpToAbs(&tsLF, 0, tsLF.pEmpIterator, ul, &ulRc), lfPool[ul]) << pzcTable;
            }
        }
        // The opens leave handles in slot 0 only; they are closed for the
        // consumers to open their own.
        bool boOpen = false;
        // One loaded handle in any container is enough, since the container that was read depends
        // on where the pages lie.
        for (int32_t i = 0; i < pdat->iNbContainer; i++)
            boOpen = boOpen || pdat->aCont[i].aboSlotLoaded[0] == 1;
        EXPECT_TRUE(boOpen) << pzcTable;
        vrkdatCloseFiles(pdat.get(), -1);
        for (int32_t i = 0; i < pdat->iNbContainer; i++) {
            EXPECT_EQ(pdat->aCont[i].aboSlotLoaded[0], 0) << pzcTable;
            EXPECT_EQ(pdat->aCont[i].aiSlotExtent[0], -1) << pzcTable;
        }
        EXPECT_EQ(vrkdatPSDestroy(pPS), 0u);
        // Still null for SMS tables, where no long-field source was opened; tsLF is then all zero
        // as well.
        vrkdatPSLobLfDestroy(pPSLF);
        release(&tsLF);
        release(&ts);
    }
}

TEST_F(VrkdatPSBuilder, MissingOrShortContainersFailTheOpenWithTheReadsCode)
{
    // pzcFault holds one or more JSON objects separated by commas, without the array brackets,
    // which the loop adds. ulRc is the exact code the open must return.
    struct Case
    {
        const char* pzcTable;
        const char* pzcFault;
        uint32_t ulRc;
    };
    // A missing file gives the errno code. A truncated one still exists, so it is the read that
    // comes back short, with a code of its own.
    const Case cases[] = {
        // Page 0 of an SMS table may lie in any of the containers.
        {"TEST.FORMS",
         "{\"fault\": \"missing_container\", \"tablespace\": \"USERSPACE1\", \"container\": 0, "
         "\"table\": \"TEST.FORMS\"}, {\"fault\": \"missing_container\", \"tablespace\": \"USERSPACE1\", "
         "\"container\": 1, \"table\": \"TEST.FORMS\"}, {\"fault\": \"missing_container\", "
         "\"tablespace\": \"USERSPACE1\", \"container\": 2, \"table\": \"TEST.FORMS\"}",
         TOOLS_RC_ERRNO | ENOENT},
        {"TEST.DMSMAP", "{\"fault\": \"missing_container\", \"tablespace\": \"DMSDATA\", \"container\": 0}",
         TOOLS_RC_ERRNO | ENOENT},
        {"TEST.DMSMAP",
         "{\"fault\": \"truncate_container\", \"tablespace\": \"DMSDATA\", \"container\": 0, \"keep_bytes\": 8192}",
         VRKDAT_RC_SHORT_READ},
    };
    for (const Case& c : cases) {
        std::string description = TestDatabase::sample("alltypes.json");
        // The last '}' closes the outermost object, so the faults become its final member: {"a":
        // 1} turns into {"a": 1, "faults": [...]}. The leading comma relies on the object having a
        // member already.
        description.insert(description.rfind('}'), std::string(", \"faults\": [") + c.pzcFault + "]");
        TestDatabase db(description);
        ASSERT_TRUE(db.ok()) << db.error();
        std::string out = db.python(R"(
t = sys.argv[3]
p = b['partitions'][0]
print(p['dbdir'])
print(b['tables'][t]['tablespace'], p['tables'][t]['id'])
)",
                                    c.pzcTable);
        std::istringstream in(out);
        std::string dbdir, tablespace;
        int32_t iId = 0;
        std::getline(in, dbdir);
        in >> tablespace >> iId;
        Sets sets;
        ficcontTBS* pSet = sets.read(dbdir, tablespace);
        ASSERT_NE(pSet, nullptr) << c.pzcFault;
        uint32_t ulRc = 1;
        std::unique_ptr<vrkdat, void (*)(vrkdat*)> pdat(
            vrkdatCreate(pSet, nullptr, pSet->sTbspaceId, iId, nullptr, 1, 0, 0, &ulRc), vrkdatDestroy);
        // Creation has to succeed in spite of the damaged containers, so that the failure comes
        // from the open.
        ASSERT_NE(pdat, nullptr) << c.pzcFault;
        vrkts ts = access(pdat.get());
        // Started just before the open, so a message from the earlier steps cannot satisfy the
        // check.
        MsgsCapture capture;
        EXPECT_EQ(vrkdatOpenPSDat(&ts, 2, &ulRc), nullptr) << c.pzcFault;
        EXPECT_EQ(ulRc, c.ulRc) << c.pzcFault;
        // A failed open must leave no page source behind in the access object, which is why only
        // release() follows here and no vrkdatPSDestroy.
        EXPECT_EQ(ts.pPageSource, nullptr);
        EXPECT_NE(capture.text().find("VRKU347E"), std::string::npos) << capture.text();
        release(&ts);
    }
}

} // namespace
