// Partitions of the instance from db2nodes.cfg: local or remote, host names
// mapped or resolved, and lists that no entry can hold.
#include "vrk3db2util.h"

#include "db2util_fixture.h"
#include "failalloc.h"
#include "msgs_capture.h"
#include "obf.h"
#include "vrk3config.h"
#include "vrk3tools.h"
#include "files.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <vector>

// Host names the test's name service answers itself: name -> canonical name,
// an empty one for a name the service does not know. The network services
// resolve through it as through the system's; other names go to the system.
std::map<std::string, std::string> gmapTestHosts;

// Defined with C linkage in the test program, it stands ahead of the C library's getaddrinfo when
// the dynamic linker binds the name, so callers reach it without knowing. It reads gmapTestHosts
// on each call, which lets a test change the answers between two calls.
extern "C" int getaddrinfo(const char* pzcNode, const char* pzcService, const struct addrinfo* phints,
                           struct addrinfo** ppres)
{
    // A null node name goes straight to the system: building the map's std::string key from a null
    // pointer would be undefined behaviour.
    auto it = pzcNode != nullptr ? gmapTestHosts.find(pzcNode) : gmapTestHosts.end();
    if (it == gmapTestHosts.end()) {
        using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
        // RTLD_NEXT finds the next definition after this one; a plain call by name would come back
        // here and recurse without end. The static keeps the address, so the lookup runs once.
        static Fn pfnReal = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
        return pfnReal != nullptr ? pfnReal(pzcNode, pzcService, phints, ppres) : EAI_FAIL;
    }
    if (it->second.empty())
        return EAI_NONAME;
    // One loopback answer laid out as the C library lays out its own, so
    // that its freeaddrinfo releases it.
    auto* pinfo = static_cast<struct addrinfo*>(std::calloc(1, sizeof(struct addrinfo) + sizeof(sockaddr_in)));
    if (pinfo == nullptr)
        return EAI_MEMORY;
    // The address lies directly behind the addrinfo in the same block, so releasing the block
    // releases both. calloc has zeroed the rest: ai_next is null and the list ends after one
    // answer.
    auto* paddr = reinterpret_cast<sockaddr_in*>(pinfo + 1);
    paddr->sin_family = AF_INET;
    paddr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    pinfo->ai_family = AF_INET;
    pinfo->ai_addrlen = sizeof(sockaddr_in);
    pinfo->ai_addr = reinterpret_cast<struct sockaddr*>(paddr);
    // The canonical name is a string of its own from strdup, filled in only for callers that asked
    // with AI_CANONNAME; for others the field stays null.
    if (phints != nullptr && (phints->ai_flags & AI_CANONNAME) != 0)
        pinfo->ai_canonname = strdup(it->second.c_str());
    *ppres = pinfo;
    return 0;
}

namespace {

// ---- Partitions of the instance ------------------------------------------------------------

class Db2UtilNodes : public testing::Test
{
protected:
    // Gives each test a fresh directory with home/sqllib but no db2nodes.cfg, so a test that never
    // calls nodes() runs without a list. sqllib has to exist beforehand because an ofstream
    // creates files, not directories.
    void SetUp() override
    {
        strDir = makeTempDir("/tmp/db2nodes");
        ASSERT_FALSE(strDir.empty());
        strHome = strDir + "/home";
        std::filesystem::create_directories(strHome + "/sqllib");
        char acHost[101];
        ASSERT_EQ(toolsGetHostName(acHost, sizeof acHost), 0u);
        strHost = acHost;
        gmapTestHosts.clear();
    }

    void TearDown() override
    {
        configDestroyModule();
        gmapTestHosts.clear();
        std::filesystem::remove_all(strDir);
    }

    // Replaces the loaded configuration, so one test can call it repeatedly. The unnamed ofstream
    // is destroyed at the end of its statement, which flushes and closes the file before
    // configLoadConfig reads it. A failed ASSERT leaves only this helper, not the calling test.
    void config(const std::string& strText)
    {
        configDestroyModule();
        std::ofstream(strDir + "/db2zal.cfg") << strText;
        ASSERT_EQ(configLoadConfig((strDir + "/db2zal.cfg").c_str(), nullptr, 1), 0u);
    }

    void nodes(const std::string& strText) const
    {
        std::ofstream(strHome + "/sqllib/db2nodes.cfg", std::ios::binary) << strText;
    }

    std::string strDir, strHome, strHost;
};

TEST_F(Db2UtilNodes, PartitionsAreMarkedLocalOrRemote)
{
    config("insthomes = other:/nowhere , db2inst1 : " + strHome + "\nnettohosts = mapped:" + strHost + "\n");
    // An alias known to the service takes the first label of its canonical name:
    // canonical.example.org becomes canonical. The unknown hostb keeps the name the list gives it.
    gmapTestHosts = {{"alias", "canonical.example.org"}, {"hostb", ""}};
    // Tabs, blank lines, a qualified name of this host, a mapped name, a name
    // the name service resolves, and a last line without its line end.
    nodes("0 " + strHost +
          ".example.org 0\n"
          "\t \n"
          "1\t" +
          strHost +
          "   1\n"
          "\n"
          "3 hostb 0 netb extra\n"
          "4 mapped\n"
          "5 alias 2");
    int iCount = -1;
    MsgsCapture capture;
    db2utilNodeEntry* pentries = db2utilGetNodesFromCfg("db2inst1", &iCount);
    ASSERT_NE(pentries, nullptr) << capture.text();
    EXPECT_EQ(capture.text(), "");
    // The array is indexed by partition number, so its length is the highest number plus one: 5 +
    // 1 = 6, though only five partitions are listed. Partition 2 is a gap.
    ASSERT_EQ(iCount, 6);
    struct Case
    {
        int32_t iPartition;
        std::string strHost;
        uint32_t ulPort;
        const char* pzcNetName;
        uint16_t usFlags;
    };
    const uint16_t usLocal = DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_FILLED;
    const uint16_t usRemote = DB2UTIL_NODE_REMOTE | DB2UTIL_NODE_FILLED;
    // A gap has partition -1 and no flags. In the line of partition 3 the fifth word, extra, is
    // dropped. Partition 4 has no port and gets 0; nettohosts replaces its host by this one, which
    // makes it local.
    const Case cases[] = {
        {0, strHost, 0, "", usLocal},      {1, strHost, 1, "", usLocal}, {-1, "", 0, "", 0},
        {3, "hostb", 0, "netb", usRemote}, {4, strHost, 0, "", usLocal}, {5, "canonical", 2, "", usRemote},
    };
    for (int i = 0; i < iCount; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pentries[i].iPartition, cases[i].iPartition);
        EXPECT_EQ(pentries[i].acHost, cases[i].strHost);
        EXPECT_EQ(pentries[i].ulPort, cases[i].ulPort);
        EXPECT_STREQ(pentries[i].acNetName, cases[i].pzcNetName);
        EXPECT_EQ(pentries[i].usFlags, cases[i].usFlags);
    }
    // Seen from partition 3's host, its partitions are the local ones.
    db2utilSetNodesLoc(pentries, iCount, 3);
    // Partition 3 turns local and partition 0, on another host, turns remote; the gap keeps its
    // zero flags and does not become remote.
    EXPECT_EQ(pentries[3].usFlags, usLocal);
    EXPECT_EQ(pentries[0].usFlags, usRemote);
    EXPECT_EQ(pentries[2].usFlags, 0);
    std::free(pentries);
}

// Memory that runs out while the list is read gives no list, with its
// message; never a list whose hosts went unmapped or an instance taken for
// unknown. Only the mapping makes these partitions this host's.
TEST_F(Db2UtilNodes, EveryFailedAllocationGivesTheSameListOrNoneWithAMessage)
{
    config("insthomes = db2inst1 : " + strHome + "\nnettohosts = mapped:" + strHost + "\n");
    // The name service denies mapped, so if the nettohosts entry were lost the host would stay
    // mapped and not be this one, which the checks below would catch.
    gmapTestHosts = {{"mapped", ""}};
    nodes("0 mapped 0\n1 mapped 1\n");
    const uint16_t usLocal = DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_FILLED;
    // Strings of the reader throw: only C allocations fail.
    failallocCountNew(false);
    uint64_t ulHits = 0;
    bool boHit = true;
    // Round ul makes the ul-th counted allocation fail. The loop ends with the first round in
    // which that number is not reached, so every counted allocation of the call has had its turn
    // by then.
    for (uint64_t ul = 1; boHit; ul++) {
        SCOPED_TRACE(ul);
        MsgsCapture capture;
        int iCount = -1;
        // Armed only around the call under test, so allocations of the capture and of the test
        // framework are not the ones that fail.
        failallocArm(ul);
        db2utilNodeEntry* pentries = db2utilGetNodesFromCfg("db2inst1", &iCount);
        failallocDisarm();
        boHit = failallocHit();
        ulHits += boHit;
        if (pentries == nullptr) {
            EXPECT_TRUE(boHit);
            EXPECT_NE(capture.text().find("VRK0666F"), std::string::npos) << capture.text();
            continue;
        }
        // A list returned in spite of a failed allocation must be complete and silent, as in the
        // last round, where nothing failed.
        EXPECT_EQ(capture.text(), "");
        ASSERT_EQ(iCount, 2);
        for (int i = 0; i < iCount; i++) {
            EXPECT_EQ(pentries[i].acHost, strHost) << i;
            EXPECT_EQ(pentries[i].usFlags, usLocal) << i;
        }
        std::free(pentries);
    }
    failallocCountNew(true);
    EXPECT_GT(ulHits, 0u);
}

TEST_F(Db2UtilNodes, NoPartitionListIsOneLocalPartition)
{
    config("insthomes = db2inst1:" + strHome + "\n");
    int iCount = -1;
    db2utilNodeEntry* pentries = db2utilGetNodesFromCfg("db2inst1", &iCount);
    ASSERT_NE(pentries, nullptr);
    ASSERT_EQ(iCount, 1);
    EXPECT_EQ(pentries[0].iPartition, 0);
    EXPECT_EQ(pentries[0].acHost, strHost);
    // DB2UTIL_NODE_NOCFG takes the place of DB2UTIL_NODE_FILLED, so callers can tell this assumed
    // partition from one read out of a list.
    EXPECT_EQ(pentries[0].usFlags, DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_NOCFG);
    std::free(pentries);
}

TEST_F(Db2UtilNodes, ListsNoEntryCanHoldAreRefused)
{
    struct Case
    {
        const char* pzcWhat;
        std::string strConfig;
        std::string strNodes;
        std::string strMessage;
    };
    // The line after VRKU317E: the key, the file, the path, why and what to write.
    const auto homeFault = [](const std::string& strPath, const char* pzcWhy) {
        char* pzcCfg = configGetFileName();
        std::string strLine = std::string("VRKU499I KEY insthomes OF ") + (pzcCfg != nullptr ? pzcCfg : "db2zal.cfg") +
                              " GIVES \"" + strPath + "\" AS THE HOME OF INSTANCE db2inst1, WHICH " + pzcWhy +
                              ": SET insthomes TO instance:home FOR EACH INSTANCE, E.G. db2inst1:/home/db2inst1\n";
        std::free(pzcCfg);
        return strLine;
    };
    // The key and what it holds, when it names no home for the instance.
    const auto noHome = [](const std::string& strHolds) {
        char* pzcCfg = configGetFileName();
        std::string strLine = "VRKU316E INSTANCE HOME DIRECTORY NOT FOUND IN CONFIGURATION FOR db2inst1\n"
                              "VRKU504I KEY insthomes OF " +
                              std::string(pzcCfg != nullptr ? pzcCfg : "db2zal.cfg") + " NAMES NO INSTANCE db2inst1 (" +
                              strHolds +
                              "): SET insthomes TO instance:value FOR EACH INSTANCE, E.G. db2inst1:/home/db2inst1\n";
        std::free(pzcCfg);
        return strLine;
    };
    const std::string strHomes = "insthomes = db2inst1:" + strHome + "\n";
    // Faults of insthomes come with a message; faults of the list itself give null with no text at
    // all. The limits are tried from one past: partition 1000 against 999, a host of 104
    // characters against 103, a net name of 102 against 101.
    const Case cases[] = {
        {"no insthomes key", "other = 1\n", "0 h\n", noHome("THE KEY IS NOT THERE")},
        {"instance not listed", "insthomes = other:" + strHome + "\n", "0 h\n",
         noHome("IT HOLDS \"other:" + strHome + "\"")},
        {"home missing", "insthomes = db2inst1:" + strDir + "/gone\n", "0 h\n",
         "VRKU317E INVALID INSTANCE HOME DIRECTORY IN CONFIGURATION FOR db2inst1\n" +
             homeFault(strDir + "/gone", "DOES NOT EXIST")},
        {"home is a file", "insthomes = db2inst1:" + strHome + "/sqllib/db2nodes.cfg\n", "0 h\n",
         "VRKU317E INVALID INSTANCE HOME DIRECTORY IN CONFIGURATION FOR db2inst1\n" +
             homeFault(strHome + "/sqllib/db2nodes.cfg", "IS NOT A DIRECTORY")},
        {"negative partition", strHomes, "0 h\n-1 h\n", ""},
        {"partition past the largest", strHomes, "1000 h\n", ""},
        {"partition not a number", strHomes, "x1 h\n", ""},
        {"partition listed twice", strHomes, "0 h\n1 h\n0 g\n", ""},
        {"no host name", strHomes, "0\n", ""},
        {"port not a number", strHomes, "0 h p\n", ""},
        {"host name too long", strHomes, "0 " + std::string(104, 'h') + "\n", ""},
        {"net name too long", strHomes, "0 h 0 " + std::string(102, 'n') + "\n", ""},
        {"line too long", strHomes, "0 h 0 n " + std::string(1100, 'x') + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        config(c.strConfig);
        // Written in each round, also for the case whose home is this very file: it must exist to
        // be reported as not being a directory.
        nodes(c.strNodes);
        int iCount = -1;
        MsgsCapture capture;
        EXPECT_EQ(db2utilGetNodesFromCfg("db2inst1", &iCount), nullptr);
        EXPECT_EQ(iCount, 0);
        EXPECT_EQ(capture.text(), c.strMessage);
    }
    // The longest names that fit are kept whole.
    config(strHomes);
    nodes("999 " + std::string(103, 'h') + " 0 " + std::string(101, 'n') + "\n");
    int iCount = 0;
    db2utilNodeEntry* pentries = db2utilGetNodesFromCfg("db2inst1", &iCount);
    ASSERT_NE(pentries, nullptr);
    // A list of the one partition 999 still takes 1000 entries, since the index is the partition
    // number.
    ASSERT_EQ(iCount, 1000);
    EXPECT_EQ(std::string(pentries[999].acHost), std::string(103, 'h'));
    EXPECT_EQ(std::string(pentries[999].acNetName), std::string(101, 'n'));
    std::free(pentries);
}

TEST(Db2UtilNodesFromPart, OneLocalEntryPerRequestedPartition)
{
    obf* pbf = obfCreate(1000);
    obfSet(pbf, 0);
    obfSet(pbf, 2);
    int iCount = 0;
    db2utilNodeEntry* pentries = db2utilGetNodesFromPart(pbf, &iCount);
    ASSERT_NE(pentries, nullptr);
    ASSERT_EQ(iCount, 3);
    // The size is the highest set bit plus one, 2 + 1, not the 1000 given to obfCreate. The list
    // has the same length, with a gap entry for the unset bit 1.
    EXPECT_EQ(obfGetSize(pbf), 3u);
    char acHost[101];
    ASSERT_EQ(toolsGetHostName(acHost, sizeof acHost), 0u);
    const int32_t aiPartition[] = {0, -1, 2};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pentries[i].iPartition, aiPartition[i]);
        EXPECT_STREQ(pentries[i].acHost, aiPartition[i] < 0 ? "" : acHost);
        EXPECT_EQ(pentries[i].usFlags, aiPartition[i] < 0 ? 0 : DB2UTIL_NODE_LOCAL | DB2UTIL_NODE_FILLED);
    }
    std::free(pentries);
    obfDestroy(pbf);
}

} // namespace
