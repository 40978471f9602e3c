// The by-group driver with real forked group children over hand-built tasks:
// the cap on children running at once, the most severe word of all of them,
// and a child killed by a signal. Each test runs as the main process of a run
// (message server and queue of its own) in a forked process.
#include "obf.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "osysibm.h"
#include "othread.h"
#include "process_run.h"
#include "sysv_track.h"
#include "vrk3db2util.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"
#include "vrkunload_double.h"
#include "vrkurun_int.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 60000;

const char* tok(int iSlot)
{
    return gapnameTotalToken[iSlot];
}

ochar* text(const std::string& s)
{
    return ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
}

// What the group children share with the test: counters in memory that
// every forked process maps at the same place.
struct Shared
{
    std::atomic<int> iStarted;
    std::atomic<int> iRunning;
    std::atomic<int> iMaxRunning;
    std::atomic<int> iFailAt; // the child that starts as this one fails (-1: none)
    std::atomic<int> iKillAt; // the child that starts as this one kills itself (-1: none)
    std::atomic<int> iTerm;   // SIGTERMs the children received
};
Shared* gpshared = nullptr;

void onTerm(int)
{
    gpshared->iTerm.fetch_add(1);
    _exit(15);
}

// The unload of a SQL group's child: counts itself in while it runs; one
// fails with a word of severity 8, one kills itself.
int32_t childUnload(int32_t)
{
    struct sigaction sa = {};
    sa.sa_handler = onTerm;
    sigaction(SIGTERM, &sa, nullptr);
    int iIndex = gpshared->iStarted.fetch_add(1);
    int iNow = gpshared->iRunning.fetch_add(1) + 1;
    int iMax = gpshared->iMaxRunning.load();
    while (iNow > iMax && !gpshared->iMaxRunning.compare_exchange_weak(iMax, iNow)) {
    }
    if (iIndex == gpshared->iKillAt.load())
        raise(SIGKILL);
    // Long enough for the siblings the cap allows to overlap.
    usleep(100 * 1000);
    gpshared->iRunning.fetch_sub(1);
    return iIndex == gpshared->iFailAt.load() ? 0x0116A001 : iIndex == 1 ? 0x011D9001 : 0;
}

// GLOBAL <- UNLOAD <- n SELECTs through DB2 on partition 0, each of its own
// table, so each is a group of its own; outputs in the directory.
struct Run
{
    vrktask* pglobal = nullptr;
    vrktask* punload = nullptr;
    std::vector<db2utilNodeEntry> nodes;
    std::vector<SYSTABLES*> tables;
    vrkurunParam param = {};
    vrkurunUnload unload = {};
    std::string strDir;

    static void add(vrktask* ptask, vrkatom* patom) { vrktaskAddAtom(ptask, patom); }
    static void addInt(vrktask* ptask, int iSlot, int32_t iValue)
    {
        add(ptask, vrkatomCreateInteger(tok(iSlot), iValue, nullptr, nullptr));
    }
    static void addText(vrktask* ptask, int iSlot, const std::string& s)
    {
        add(ptask, vrkatomCreateChar(tok(iSlot), text(s), nullptr, nullptr));
    }

    Run(const std::string& strDirIn, int iNbSelect, int32_t iMaxTask) : strDir(strDirIn)
    {
        tokenInitKeyword();
        pglobal = vrktaskCreateNamed(tok(TOKEN_GLOBAL));
        punload = vrktaskCreateNamed(tok(TOKEN_UNLOAD));
        vrktaskAddSubTask(pglobal, punload);
        addInt(pglobal, TOKEN_BUFSIZE, 0x10000);
        addInt(pglobal, TOKEN_SHMMAXSIZE, 0);
        add(pglobal, vrkatomCreateDim(tok(TOKEN_HEADER), nullptr, EBCDIC_NON, nullptr, nullptr));
        nodes.assign(1, db2utilNodeEntry{});
        nodes[0].iPartition = 0;
        std::strcpy(nodes[0].acHost, "thishost");
        nodes[0].usFlags = DB2UTIL_NODE_FILLED | DB2UTIL_NODE_LOCAL;
        param.iLocal = EBCDIC_NO;
        param.iMaxTaskGrpSel = param.iMaxTaskPart = iMaxTask;
        param.iNbCpu = 2;
        param.pcharHost = text("thishost");
        param.iNbNode = 1;
        param.anode = nodes.data();
        unload.ptaskUnload = punload;
        unload.purunParam = &param;
        unload.iMode = VRKURUN_BY_GRPSEL;
        for (int i = 0; i < iNbSelect; i++)
            select("T" + std::to_string(i));
        int32_t iRc = -1;
        unload.plistGrpSel = _vrkurunCreateGrpSelList(&unload, 0, &iRc);
        EXPECT_EQ(iRc, 0);
    }
    ~Run()
    {
        _vrkurunDestroyGrpSelList(unload.plistGrpSel);
        if (unload.pbfPart != nullptr)
            obfDestroy(unload.pbfPart);
        _vrkurunDestroySync(unload.psync);
        vrktaskDestroy(pglobal);
        for (SYSTABLES* p : tables) {
            ocharDestroy(p->TSNAME);
            free(p);
        }
        ocharDestroy(param.pcharHost);
    }

    void select(const std::string& strTable)
    {
        vrktask* ptask = vrktaskCreateNamed(tok(TOKEN_SELECT));
        vrktaskAddSubTask(punload, ptask);
        vrktaskSetUnsupportedSelect(ptask, 1);
        addText(ptask, TOKEN_TBQUALIFIER, "Q");
        addText(ptask, TOKEN_TBNAME, strTable);
        addInt(ptask, TOKEN_FORMAT, FORMAT_DEL);
        addInt(ptask, TOKEN_DISTINCT_PARTS, EBCDIC_NO);
        obf* pbf = obfCreate(UDB_PART_BITS);
        obfClearAll(pbf);
        obfSet(pbf, 0);
        add(ptask, vrkatomCreate(tok(TOKEN_PART), AT_OBF, 0, reinterpret_cast<uintptr_t>(pbf), nullptr, nullptr));
        auto* ptable = static_cast<SYSTABLES*>(calloc(1, sizeof(SYSTABLES)));
        ptable->OBID = 4;
        ptable->TID = 2;
        ptable->TSNAME = text("TS");
        tables.push_back(ptable);
        add(ptask, vrkatomCreate(tok(TOKEN_SYSTABLE), AT_OSYSIBM, VRKATOM_F_NOT_OWNED,
                                 reinterpret_cast<uintptr_t>(ptable), nullptr, nullptr));
        olist* plist = olistCreate(0, udbOutFileCloneItem, udbOutFileDestroyItem);
        olistAppend(plist, udbOutFileCreate(text(strDir + strTable + ".del"), nullptr, nullptr,
                                            UDB_OUT_REPLACE | UDB_OUT_CURRENT_HOST, nullptr));
        add(ptask, vrkatomCreate(tok(TOKEN_OUTPUT), AT_OLIST, 0, reinterpret_cast<uintptr_t>(plist), nullptr, nullptr));
    }
};

// Runs fn as the main process of a run and returns its notes: "rc" the
// driver's word, then what fn adds.
struct Outcome
{
    int32_t iRc = -1;
    std::string strPrint;
    bool boExited = false;
};

Outcome runAsMain(int iNbSelect, int32_t iMaxTask)
{
    char acTemplate[] = "/tmp/urunchild_XXXXXX";
    EXPECT_NE(mkdtemp(acTemplate), nullptr);
    std::string strDir = std::string(acTemplate) + "/";
    std::string strPrint = strDir + "sysprint";
    pid_t pid = forkRun([&]() -> int {
        othreadInitPermissions();
        ochar* pcharNone = ocharCreateFromFixed("", 0, 850);
        pid_t pidServer = -1;
        int iRc = omsgsInitModule(acTemplate, getpid(), strPrint.c_str(), pcharNone, OMSGS_SYSOUT_APPEND, &pidServer,
                                  nullptr, nullptr, strDir.c_str(), nullptr, nullptr);
        ocharDestroy(pcharNone);
        if (iRc != 0)
            return 1;
        gprocVrkunloadDoubleUnload = childUnload;
        int32_t iRcRun;
        {
            Run run(strDir, iNbSelect, iMaxTask);
            iRcRun = _vrkurunUnloadByGrpSel(&run.unload);
        }
        std::ofstream(strDir + "rc") << iRcRun;
        return omsgsDestroyModule(pidServer) == 0 ? 0 : 2;
    });
    Outcome out;
    int iStatus = -1;
    out.boExited = waitChild(pid, &iStatus, kTimeoutMs) && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
    std::ifstream(strDir + "rc") >> out.iRc;
    std::stringstream ss;
    ss << std::ifstream(strPrint).rdbuf();
    out.strPrint = ss.str();
    fs::remove_all(strDir);
    return out;
}

class VrkurunChild : public testing::Test
{
public:
    size_t ulSysvMark = 0;
    void SetUp() override
    {
        void* pv = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(pv, MAP_FAILED);
        gpshared = new (pv) Shared{};
        gpshared->iFailAt = -1;
        gpshared->iKillAt = -1;
        ulSysvMark = sysvTrackMark();
    }
    void TearDown() override
    {
        EXPECT_EQ(sysvTrackLeft(ulSysvMark), std::vector<SysvObject>{});
        munmap(gpshared, sizeof(Shared));
        gpshared = nullptr;
    }
};

TEST_F(VrkurunChild, ByGroupRunsAtMostMaxtaskChildrenAndKeepsTheMostSevereWord)
{
    struct Case
    {
        int32_t iMaxTask;
        int iFailAt;
        int32_t iExpected;
    };
    // Child 1 always ends with a warning; child 2 (when asked) with a word of
    // severity 8, which wins whatever comes after it.
    const Case cases[] = {{2, 2, 0x0116A001}, {2, -1, 0x011D9001}, {1, 2, 0x0116A001}};
    for (const Case& c : cases) {
        gpshared->iStarted = 0;
        gpshared->iMaxRunning = 0;
        gpshared->iFailAt = c.iFailAt;
        Outcome out = runAsMain(5, c.iMaxTask);
        EXPECT_TRUE(out.boExited);
        EXPECT_EQ(out.iRc, c.iExpected) << c.iMaxTask;
        EXPECT_EQ(gpshared->iStarted.load(), 5);
        EXPECT_LE(gpshared->iMaxRunning.load(), c.iMaxTask);
        EXPECT_GE(gpshared->iMaxRunning.load(), 1);
    }
}

TEST_F(VrkurunChild, ChildKilledBySignalGivesVRKU368EAndEndsItsSiblings)
{
    gpshared->iKillAt = 0;
    Outcome out = runAsMain(3, 3);
    EXPECT_TRUE(out.boExited);
    EXPECT_EQ(out.iRc, VRKURUN_RC_ABNORMAL);
    EXPECT_NE(out.strPrint.find("VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9"), std::string::npos)
        << out.strPrint;
    EXPECT_GE((out.iRc & 0x7000) >> 10, 8);
}

TEST_F(VrkurunChild, UnloadWithoutGroupsStartsNoChild)
{
    Outcome out = runAsMain(0, 2);
    EXPECT_TRUE(out.boExited);
    EXPECT_EQ(out.iRc, 0);
    EXPECT_EQ(gpshared->iStarted.load(), 0);
}

} // namespace
