// Memory running out at any allocation of a whole run's step: db2zal built
// with the failing allocator (db2zal_failalloc.cpp) runs each case once with
// memory to spare, then again with its n-th allocation of the step failing.
// Each such run ends with an error message and a code of 8 or more, or writes
// exactly the files of the run with memory to spare; never a crash, an
// assertion, a leak, a file that differs under a code below 8 or announced
// whole under any code, or anything left behind: no System V object, no
// temporary or stage file, no process (the sweep is the subreaper of its
// runs, so an orphan of a run becomes its child).
#include "failalloc.h"
#include "sweep_cases.h"

#include <algorithm>
#include <map>
#include <sstream>

#include <sys/prctl.h>

#ifdef ZAL_FAILALLOC_PROGRAM

namespace db2zaltest {
namespace {

class Db2zalFailalloc : public Db2zalSweep
{
protected:
    // The files a run announced whole (VRKU410I) that are not the sound run's.
    static std::string announcedLost(const std::string& strOutput, const std::string& strOut,
                                     const std::map<std::string, std::string>& mWhole,
                                     const std::map<std::string, std::string>& mRun)
    {
        std::string str;
        for (const std::string& strLine : split(strOutput, '\n')) {
            size_t ulIn = strLine.rfind(" IN ");
            if (!strLine.starts_with("VRKU410I ") || ulIn == std::string::npos || !strLine.ends_with("."))
                continue;
            std::string strPath = strLine.substr(ulIn + 4, strLine.size() - ulIn - 5);
            if (!strPath.starts_with(strOut + "/"))
                continue;
            std::string strName = strPath.substr(strOut.size() + 1);
            auto itWhole = mWhole.find(strName);
            auto itRun = mRun.find(strName);
            if (itWhole == mWhole.end() || itRun == mRun.end() || itWhole->second != itRun->second)
                str += " " + strPath;
        }
        return str;
    }

    // Sweeps one case: every k-th allocation of its step (every one with
    // ZAL_FAILALLOC_ALL), at most ulMaxRuns runs.
    void sweep(const SweepCase& c, uint64_t ulMaxRuns)
    {
        SCOPED_TRACE(c.pzcName);
        std::string strDb = database(c.pzcDatabase);
        std::string strOut = gstrRoot + "/out", strCount = gstrRoot + "/count";
        std::string strTmp = gstrRoot + "/tmp", strStage = gstrRoot + "/stage";
        std::string strControl = replaced(replaced(c.pzcControl, "$OUT", strOut), "$DB", strDb);
        std::string strBefore = sweepBefore(c, strDb, strStage, strOut);
        strProgram = ZAL_FAILALLOC_PROGRAM;
        strRunArgs = c.pzcArgs != nullptr ? replaced(c.pzcArgs, "$OUT", strOut) : "";
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        struct Subreaper
        {
            ~Subreaper() { (void)prctl(PR_SET_CHILD_SUBREAPER, 0); }
        } subreaper;
        auto runAt = [&](uint64_t ulAt, uint64_t* pulSeen, bool* pboHit) {
            for (const std::string& strDir : {strOut, strTmp, strStage}) {
                fs::remove_all(strDir);
                fs::create_directories(strDir);
            }
            fs::remove(strCount);
            strRunEnv = std::string("ZAL_FAILALLOC_STEP=") + c.pzcStep + " ZAL_FAILALLOC_AT=" + std::to_string(ulAt) +
                        " ZAL_FAILALLOC_COUNT=" + quote(strCount) + " TMPDIR=" + quote(strTmp);
            Result r = run(strDb, strControl, strBefore);
            // A line for each armed process: the busiest one's count, and
            // whether any of them failed.
            *pulSeen = 0;
            *pboHit = false;
            std::istringstream is(readFile(strCount));
            for (std::string strLine; std::getline(is, strLine);) {
                long lPid = 0;
                unsigned long long ullSeen = 0;
                int iHit = 0;
                if (!(std::istringstream(strLine) >> lPid >> ullSeen >> iHit))
                    continue;
                *pulSeen = std::max<uint64_t>(*pulSeen, ullSeen);
                *pboHit = *pboHit || iHit != 0;
            }
            return r;
        };
        uint64_t ulAllocations = 0;
        bool boHit = false;
        Result whole = runAt(0, &ulAllocations, &boHit);
        ASSERT_LT(whole.iStatus, 8) << whole.strOutput;
        ASSERT_GT(ulAllocations, 0u) << "the step was not reached:\n" << whole.strOutput;
        std::map<std::string, std::string> mWhole = outputs(strOut);
        ASSERT_FALSE(mWhole.empty());
        std::set<std::string> setWork = entries(gstrRoot + "/run/work");
        ASSERT_EQ(leftovers(whole.strIpcs, strTmp, strStage, setWork), "") << "the sound run left something:\n"
                                                                           << whole.strOutput;

        uint64_t ulStride = 1;
        if (std::getenv("ZAL_FAILALLOC_ALL") == nullptr)
            ulStride = std::max<uint64_t>(1, (ulAllocations + ulMaxRuns - 1) / ulMaxRuns);
        uint64_t ulFirst = 1;
        if (const char* pzcOnly = std::getenv("ZAL_FAILALLOC_ONLY"); pzcOnly != nullptr) {
            ulFirst = std::strtoull(pzcOnly, nullptr, 10);
            ulStride = ulAllocations + 1;
        }
        // By outcome, as the in-process sweeps count them; a run whose own
        // process did not reach its failure (a forked unit may have) counts
        // with the others by what it gave.
        uint64_t ulRuns = 0, ulFailed = 0, ulAbsorbed = 0, ulCrashes = 0, ulSilent = 0, ulNoMessage = 0, ulLeaks = 0,
                 ulLeftovers = 0;
        std::string strFirst;
        auto note = [&](uint64_t ulAt, const std::string& strWhat, const Result& r) {
            if (std::count(strFirst.begin(), strFirst.end(), '\x1e') < 4)
                strFirst += "allocation " + std::to_string(ulAt) + ": " + strWhat + "\n" + r.strOutput + "\x1e\n";
        };
        for (uint64_t ulAt = ulFirst; ulAt <= ulAllocations; ulAt += ulStride) {
            if (!failallocInShard(ulAt))
                continue;
            uint64_t ulSeen = 0;
            Result r = runAt(ulAt, &ulSeen, &boHit);
            ulRuns++;
            bool boLeak = r.strOutput.find("LeakSanitizer") != std::string::npos;
            bool boCrash = !boLeak && (r.iStatus < 0 || r.iStatus > 16 ||
                                       r.strOutput.find("AddressSanitizer") != std::string::npos ||
                                       r.strOutput.find("runtime error:") != std::string::npos ||
                                       r.strOutput.find("Assertion failed") != std::string::npos);
            if (std::string strLeft = leftovers(r.strIpcs, strTmp, strStage, setWork); !strLeft.empty()) {
                ulLeftovers++;
                note(ulAt, "left" + strLeft, r);
            }
            std::map<std::string, std::string> m = outputs(strOut);
            if (boLeak) {
                ulLeaks++;
                note(ulAt, "leaked", r);
            } else if (boCrash) {
                ulCrashes++;
                note(ulAt, "crashed with status " + std::to_string(r.iStatus), r);
            } else if (r.iStatus < 8) {
                // Memory never chooses the path: a SELECT handed to DB2 that
                // the whole run read natively is a difference too.
                if (count(r.strOutput, "VRKU063I") != count(whole.strOutput, "VRKU063I")) {
                    ulSilent++;
                    note(ulAt, "status " + std::to_string(r.iStatus) + " with a SELECT handed to DB2", r);
                } else if (m == mWhole || (c.boSpread && sameSpread(mWhole, m, strOut, r.strOutput)))
                    ulAbsorbed++;
                else {
                    ulSilent++;
                    note(ulAt, "status " + std::to_string(r.iStatus) + " with other files:" + differing(mWhole, m), r);
                }
            } else if (std::string strLost = c.boSpread ? announcedCountsWrong(m, strOut, r.strOutput)
                                                        : announcedLost(r.strOutput, strOut, mWhole, m);
                       !strLost.empty()) {
                ulSilent++;
                note(ulAt, "status " + std::to_string(r.iStatus) + " announcing whole" + strLost, r);
            } else if (!failureExplained(r.iStatus, r.strOutput)) {
                ulNoMessage++;
                note(ulAt, "status " + std::to_string(r.iStatus) + " without a message", r);
            } else
                ulFailed++;
        }
        std::printf("[ SWEEP    ] %s step, %s: %llu allocations; %llu runs: %llu failed with a message, %llu "
                    "absorbed, %llu crashes, %llu silent differences, %llu codes without a message, %llu leaks, %llu "
                    "leftovers\n",
                    c.pzcStep, c.pzcName, static_cast<unsigned long long>(ulAllocations),
                    static_cast<unsigned long long>(ulRuns), static_cast<unsigned long long>(ulFailed),
                    static_cast<unsigned long long>(ulAbsorbed), static_cast<unsigned long long>(ulCrashes),
                    static_cast<unsigned long long>(ulSilent), static_cast<unsigned long long>(ulNoMessage),
                    static_cast<unsigned long long>(ulLeaks), static_cast<unsigned long long>(ulLeftovers));
        EXPECT_EQ(ulCrashes, 0u) << strFirst;
        EXPECT_EQ(ulSilent, 0u) << strFirst;
        EXPECT_EQ(ulNoMessage, 0u) << strFirst;
        EXPECT_EQ(ulLeaks, 0u) << strFirst;
        EXPECT_EQ(ulLeftovers, 0u) << strFirst;
    }
};

class Db2zalFailallocStep : public Db2zalFailalloc, public testing::WithParamInterface<SweepCase>
{};

TEST_P(Db2zalFailallocStep, EveryFailedAllocationEndsWithAMessageOrTheSameFiles)
{
    sweep(GetParam(), 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, Db2zalFailallocStep, testing::ValuesIn(sweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.pzcName); });

#define BLANK_LINES_10 "\n\n\n\n\n\n\n\n\n\n"
#define BLANK_LINES_40 BLANK_LINES_10 BLANK_LINES_10 BLANK_LINES_10 BLANK_LINES_10

// The start-up up to the control step: the message service, the language,
// the configuration, the arguments, the control file and the connection.
const SweepCase kStartCases[] = {
    {"start", "start", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
    // One table named on the command line.
    {"start_table", "start", "small", "", nullptr, "-t DB2INST1.EMPLOYEE -o $OUT/e.del"},
    // A control file of more lines than its stream's first line table holds.
    {"start_long_control", "start", "small",
     GLOBAL_NO_LOCK ";\n" BLANK_LINES_40 BLANK_LINES_40 BLANK_LINES_40 "UNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
};

INSTANTIATE_TEST_SUITE_P(Start, Db2zalFailallocStep, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.pzcName); });

} // namespace
} // namespace db2zaltest

#endif
