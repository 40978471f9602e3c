// Containers of a tablespace per partition over the two-partition database
// of the client tests: the partitions asked for, a partition whose host has
// no daemon, a tablespace that no partition holds, the database unknown.
#include "codepage_setup.h"
#include "vrk3sysibm.h"

#include "vrk3db2util.h"
#include "vrk3sqlcat.h"
#include "db2util_fixture.h"
#include "failalloc.h"
#include "msgs_capture.h"
#include "obf.h"
#include "ochar.h"
#include "ocnvft.h"
#include "olist.h"
#include "vrk3db2util.h"
#include "vrk3ficcont.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ochar* mk(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
}

// Partition numbers of the descriptors, in list order; releases the list.
std::vector<int> takeList(olist* plist, uint32_t ulExtentSize)
{
    std::vector<int> v;
    if (plist == nullptr)
        return v;
    for (void* p = plist->pitemTop; p != nullptr; p = static_cast<olistRefItem*>(p)->next) {
        auto* ptbs = static_cast<ficcontTBS*>(static_cast<olistRefItem*>(p)->pRef);
        v.push_back(ptbs->iNumNode);
        EXPECT_EQ(ptbs->ulExtentSize, ulExtentSize);
        ficcontDestroy(ptbs);
    }
    olistDestroy(plist);
    return v;
}

struct Node
{
    const char* pzcHost; // none for an empty slot
    uint16_t usFlags;
};

// The code-page service of a UTF-8 database, as the run has it.
class SysibmContainers : public Db2Util
{
protected:
    void SetUp() override
    {
        Db2Util::SetUp();
        ASSERT_EQ(useUtf8Database(), 0);
    }

    void TearDown() override
    {
        if (ptask != nullptr)
            vrktaskDestroy(ptask);
        dropCodePages();
        db2utilDisconnect(&ghenv, &ghdbc);
        Db2Util::TearDown();
    }

    void makeTask(const char* pzcDb, std::initializer_list<Node> nodes)
    {
        tokenInitKeyword();
        ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_SELECT]);
        auto add = [&](vrkatom* patom) { ASSERT_EQ(vrktaskAddAtom(ptask, patom), 0u); };
        add(vrkatomCreateChar(gapnameTotalToken[TOKEN_DBNAME], mk(pzcDb), nullptr, nullptr));
        add(vrkatomCreateChar(gapnameTotalToken[TOKEN_INSTANCE_USER], mk("db2inst1"), nullptr, nullptr));
        add(vrkatomCreateChar(gapnameTotalToken[TOKEN_INSTANCE_NAME], mk("db2inst1"), nullptr, nullptr));
        add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_USENETNAME], EBCDIC_NO, nullptr, nullptr));
        auto* pentries = static_cast<db2utilNodeEntry*>(std::calloc(nodes.size(), sizeof(db2utilNodeEntry)));
        int i = 0;
        for (const Node& n : nodes) {
            pentries[i].iPartition = n.pzcHost != nullptr ? i : -1;
            if (n.pzcHost != nullptr)
                std::snprintf(pentries[i].acHost, sizeof pentries[i].acHost, "%s", n.pzcHost);
            pentries[i].usFlags = n.usFlags;
            i++;
        }
        add(vrkatomCreateInteger(gapnameTotalToken[TOKEN_NODES_NB], i, nullptr, nullptr));
        add(vrkatomCreate(gapnameTotalToken[TOKEN_NODES], AT_BLOCK, 0, reinterpret_cast<uintptr_t>(pentries), nullptr,
                          nullptr));
    }

    std::vector<int> run(const char* pzcTbs, std::initializer_list<int> parts, uint32_t* prc)
    {
        obf* pbf = obfCreate(8);
        obfClearAll(pbf);
        for (int i : parts)
            obfSet(pbf, static_cast<uint32_t>(i));
        ochar* pcharTbs = mk(pzcTbs);
        olist* plist = sysibmGetContainers(ptask, pcharTbs, pbf, prc);
        std::vector<int> v = takeList(plist, 4);
        ocharDestroy(pcharTbs);
        obfDestroy(pbf);
        return v;
    }

    vrktask* ptask = nullptr;
};

} // namespace

TEST_F(SysibmContainers, OneDescriptorPerAskedPartition)
{
    struct Case
    {
        std::vector<int> parts;
        std::vector<int> found;
    };
    const Case cases[] = {
        {{0, 1}, {0, 1}}, {{1}, {1}}, {{}, {}}, // nothing asked: nothing read, no message
    };
    makeTask("SAMPLE", {{"vm", DB2UTIL_NODE_LOCAL}, {"vm", DB2UTIL_NODE_LOCAL}, {nullptr, 0}});
    for (const Case& c : cases) {
        MsgsCapture msgs;
        uint32_t ulRc = 1;
        std::vector<int> found;
        {
            obf* pbf = obfCreate(8);
            obfClearAll(pbf);
            for (int i : c.parts)
                obfSet(pbf, static_cast<uint32_t>(i));
            ochar* pcharTbs = mk("USERSPACE1");
            found = takeList(sysibmGetContainers(ptask, pcharTbs, pbf, &ulRc), 4);
            ocharDestroy(pcharTbs);
            obfDestroy(pbf);
        }
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(msgs.text(), "");
    }
}

// Names and paths are built in standard strings along the look-up: memory
// running out at any allocation ends it with a code and a message, or leaves
// the descriptors as they were; never an escaped exception or an assertion.
TEST_F(SysibmContainers, EveryFailedAllocationEndsWithAMessageOrTheSameDescriptors)
{
    makeTask("SAMPLE", {{"vm", DB2UTIL_NODE_LOCAL}, {"vm", DB2UTIL_NODE_LOCAL}, {nullptr, 0}});
    auto run = [&] {
        failallocSuspend();
        FailallocRun result;
        obf* pbf = obfCreate(8);
        obfClearAll(pbf);
        obfSet(pbf, 0);
        obfSet(pbf, 1);
        ochar* pcharTbs = mk("USERSPACE1");
        std::string strMessages;
        {
            MsgsCapture msgs;
            failallocResume();
            olist* plist = sysibmGetContainers(ptask, pcharTbs, pbf, &result.ulRc);
            failallocDisarm();
            strMessages = msgs.text();
            for (int i : takeList(plist, 4))
                result.strResult += std::to_string(i) + " ";
        }
        result.strMessages = failallocMessages(strMessages);
        ocharDestroy(pcharTbs);
        obfDestroy(pbf);
        return result;
    };
    FailallocTally tally;
    EXPECT_GT(failallocSweepForked(run, 150, &tally), 0);
    EXPECT_EQ(tally.ulCrashes, 0u) << failallocTallyText(tally);
    EXPECT_EQ(tally.ulSilent, 0u) << failallocTallyText(tally);
    EXPECT_EQ(tally.ulNoMessage, 0u) << failallocTallyText(tally);
    EXPECT_EQ(tally.ulLeaks, 0u) << failallocTallyText(tally);
}

TEST_F(SysibmContainers, TablespaceNowhereGivesNoContainer)
{
    makeTask("SAMPLE", {{"vm", DB2UTIL_NODE_LOCAL}, {"vm", DB2UTIL_NODE_LOCAL}});
    MsgsCapture msgs;
    uint32_t ulRc = 0;
    EXPECT_EQ(run("NOSUCH", {0, 1}, &ulRc), std::vector<int>{});
    EXPECT_EQ(ulRc, SYSIBM_RC_NO_CONTAINER);
    EXPECT_EQ(msgs.text(), "VRKU343E CANNOT FIND ANY CONTAINER FOR TABLESPACE NOSUCH IN DATABASE SAMPLE\n");
}

TEST_F(SysibmContainers, UnknownDatabaseStopsAtTheDirectory)
{
    makeTask("NODB", {{"vm", DB2UTIL_NODE_LOCAL}});
    MsgsCapture msgs;
    uint32_t ulRc = 0;
    EXPECT_EQ(run("USERSPACE1", {0}, &ulRc), std::vector<int>{});
    EXPECT_NE(ulRc, 0u);
    EXPECT_EQ(msgs.text().rfind("VRKU312E", 0), 0u) << msgs.text();
}

// A partition that cannot be read would be rows missing from a run that
// reports success: it is an error naming the partition and its host.
TEST_F(SysibmContainers, PartitionWithoutDaemonIsAnErrorNamingItsPartitionAndHost)
{
    makeTask("SAMPLE", {{"vm", DB2UTIL_NODE_LOCAL}, {"localhost", DB2UTIL_NODE_REMOTE}});
    MsgsCapture msgs;
    uint32_t ulRc = 1;
    EXPECT_EQ(run("USERSPACE1", {0, 1}, &ulRc), std::vector<int>{0});
    EXPECT_EQ(ulRc, SYSIBM_RC_PART_SKIPPED);
    std::string strMsgs = msgs.text();
    // Why the daemon does not answer (no service, no daemon) comes first.
    EXPECT_NE(strMsgs.find("localhost"), std::string::npos) << strMsgs;
    EXPECT_NE(strMsgs.find("VRKU343E CANNOT FIND ANY CONTAINER FOR TABLESPACE USERSPACE1 (PARTITION 1 ON HOST "
                           "localhost) IN DATABASE SAMPLE"),
              std::string::npos)
        << strMsgs;
}

// The partitions that the control step hands here come from the node group
// of the tablespace: both partitions of this database.
TEST_F(SysibmContainers, PartitionsOfTheTablespaceFromItsNodeGroup)
{
    ASSERT_EQ(db2utilConnect("SAMPLE", nullptr, nullptr, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc), 0u);
    ochar* pcharTbs = mk("USERSPACE1");
    uint32_t ulRc = 0;
    obf* pbf = sqlcatGetTbsParts(pcharTbs, ghdbc, &ulRc);
    ASSERT_NE(pbf, nullptr);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(obfGetSize(pbf), 2u);
    EXPECT_EQ(obfGetNbSet(pbf), 2u);
    makeTask("SAMPLE", {{"vm", DB2UTIL_NODE_LOCAL}, {"vm", DB2UTIL_NODE_LOCAL}});
    olist* plist = sysibmGetContainers(ptask, pcharTbs, pbf, &ulRc);
    EXPECT_EQ(ulRc, 0u);
    EXPECT_EQ(takeList(plist, 4), (std::vector<int>{0, 1}));
    obfDestroy(pbf);
    ocharDestroy(pcharTbs);
}
