// I/O failing at any call of a whole run's step: db2zal built with the failing
// I/O wrappers (db2zal_failio.cpp) runs each case once per kind of failure
// only counting, then again with its n-th call of that kind failing, once or
// from then on: EIO, ENOSPC, EINTR and short counts. A run whose call failed
// either ends with a code of 8 or more and an error message naming the file
// of the call, or writes exactly the files of the sound run; an interrupted
// or short call is always absorbed; a torn write (half written, the next
// write failing) leaves no fragment in a file announced whole. Never a
// crash, a leak, or anything left behind: no System V object, no temporary
// or stage file, no process (the sweep is the subreaper of its runs, so an
// orphan of a run becomes its child).
#include "failio.h"
#include "sweep_cases.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#ifdef ZAL_FAILIO_PROGRAM

namespace db2zaltest {
namespace {

struct FailioMode
{
    unsigned ulKind;
    bool boPersistent;
};

// Interrupted calls are transient only: a caller that retries them, as it
// must, would retry for ever. A persistent tear also fails the cut of its file.
const FailioMode kModes[] = {{FAILIO_EIO, false},   {FAILIO_EIO, true},    {FAILIO_ENOSPC, false},
                             {FAILIO_ENOSPC, true}, {FAILIO_EINTR, false}, {FAILIO_SHORT, false},
                             {FAILIO_SHORT, true},  {FAILIO_TORN, false},  {FAILIO_TORN, true}};

std::string modeName(const FailioMode& m)
{
    return std::string(failioKindName(m.ulKind)) + (m.boPersistent ? "/persistent" : "/transient");
}

// One armed process's line of the count file (db2zal_failio.cpp).
struct ProcessCount
{
    bool boHit = false;
    uint64_t ulSeen = 0;
    uint64_t aulCalls[FAILIO_CALLS] = {};
    std::vector<std::string> vstrFailed; // "call file" of each file whose call failed, the first first
};

std::vector<ProcessCount> readCounts(const std::string& strFile)
{
    std::vector<ProcessCount> v;
    std::istringstream is(readFile(strFile));
    for (std::string strLine; std::getline(is, strLine);) {
        std::istringstream isLine(strLine);
        ProcessCount pc;
        long lPid = 0;
        int iHit = 0;
        isLine >> lPid >> iHit >> pc.ulSeen;
        for (uint64_t& ul : pc.aulCalls)
            isLine >> ul;
        std::string strFailures;
        std::getline(isLine >> std::ws, strFailures);
        if (isLine.fail() && !isLine.eof())
            continue;
        pc.boHit = iHit != 0;
        if (strFailures != "none")
            for (const std::string& str : split(strFailures, '\t'))
                if (!str.empty())
                    pc.vstrFailed.push_back(str);
        v.push_back(pc);
    }
    return v;
}

// The E, S and F messages of a run's output, a line each.
std::string failioErrors(const std::string& strOutput)
{
    std::string str;
    static const std::regex reError("\\bVRK[A-Z0-9]{4,5}[ESF]\\b.*");
    for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), reError), end; it != end; ++it)
        str += "    " + it->str() + "\n";
    return str;
}

// Whether an E, S or F message that explains names a file of a failed call;
// memory, pipes and the like have no name to give, and any explanation does.
bool namesFailedFile(const std::string& strOutput, const std::vector<ProcessCount>& v)
{
    std::vector<std::string> vstrErrors;
    static const std::regex reError("\\bVRK[A-Z0-9]{4,5}[ESF]\\b.*");
    for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), reError), end; it != end; ++it)
        vstrErrors.push_back(it->str());
    bool boAny = false;
    for (const ProcessCount& pc : v)
        for (const std::string& strFailed : pc.vstrFailed) {
            boAny = true;
            std::string strPath = strFailed.substr(strFailed.find(' ') + 1);
            if (strPath.empty() || strPath[0] != '/' || strPath.compare(0, 5, "/dev/") == 0)
                return true;
            for (const std::string& strError : vstrErrors)
                if (strError.find(strPath) != std::string::npos)
                    return true;
        }
    return !boAny;
}

// A file that the run announced whole (VRKU410I) although a call that writes
// or closes it failed; empty when none.
std::string announcedDespiteFailure(const std::string& strOutput, const std::vector<ProcessCount>& v)
{
    static const char* const kapzcWriting[] = {"write ", "pwrite ", "close ", "fsync ", "ftruncate "};
    std::string str;
    for (const ProcessCount& pc : v)
        for (const std::string& strFailed : pc.vstrFailed) {
            bool boWriting = false;
            for (const char* pzc : kapzcWriting)
                boWriting |= strFailed.starts_with(pzc);
            std::string strPath = strFailed.substr(strFailed.find(' ') + 1);
            if (!boWriting)
                continue;
            for (const std::string& strLine : split(strOutput, '\n'))
                if (strLine.starts_with("VRKU410I ") && strLine.ends_with(" IN " + strPath + "."))
                    str += " " + strPath;
        }
    return str;
}

// What a sweep of one mode found, by outcome.
struct Tally
{
    uint64_t ulCalls = 0;       // calls of the kind in the sound run's busiest process
    uint64_t ulRuns = 0;        // runs whose failure was reached
    uint64_t ulFailed = 0;      // code of 8 or more, a message naming the file
    uint64_t ulAbsorbed = 0;    // the sound run's files
    uint64_t ulCrashes = 0;     // a signal, a sanitizer report, an assertion
    uint64_t ulSilent = 0;      // a code below 8 with other files
    uint64_t ulNoMessage = 0;   // a code of 8 or more without a message naming the file
    uint64_t ulNotAbsorbed = 0; // an interrupted or short call that failed the run
    uint64_t ulLeaks = 0;
    uint64_t ulLeftovers = 0; // System V objects, temporary or stage files, processes
};

class Db2zalFailio : public Db2zalSweep, public testing::WithParamInterface<SweepCase>
{
protected:
    std::string strOut_, strCount_, strTmp_, strStage_;
    std::string strDb_, strControl_, strBefore_;
    std::set<std::string> setWork_; // what the sound run leaves in the work directory
    std::string strFirst_;          // the first faults, with their output
    std::string strCalls_;          // the calls that failed in the run at hand

    Result runAt(const SweepCase& c, const FailioMode& m, uint64_t ulAt, std::vector<ProcessCount>* pv)
    {
        fs::remove_all(strOut_);
        fs::create_directories(strOut_);
        fs::remove(strCount_);
        fs::remove_all(strTmp_);
        fs::create_directories(strTmp_);
        fs::remove_all(strStage_);
        fs::create_directories(strStage_);
        strRunEnv = std::string("ZAL_FAILIO_STEP=") + step(c) + " ZAL_FAILIO_KIND=" + failioKindName(m.ulKind) +
                    " ZAL_FAILIO_PERSIST=" + (m.boPersistent ? "1" : "0") + " ZAL_FAILIO_AT=" + std::to_string(ulAt) +
                    " ZAL_FAILIO_COUNT=" + quote(strCount_) + " TMPDIR=" + quote(strTmp_);
        Result r = run(strDb_, strControl_, strBefore_);
        *pv = readCounts(strCount_);
        return r;
    }

    static const char* step(const SweepCase& c) { return c.pzcIoStep != nullptr ? c.pzcIoStep : c.pzcStep; }

    std::string leftovers(const Result& r) { return Db2zalSweep::leftovers(r.strIpcs, strTmp_, strStage_, setWork_); }

    // ZAL_FAILIO_VERBOSE=1 prints every fault's line as it is found, every
    // failure absorbed, and every run refused with its error messages.
    void note(const std::string& strMode, uint64_t ulAt, const std::string& strWhat, const Result& r)
    {
        if (std::getenv("ZAL_FAILIO_VERBOSE") != nullptr)
            std::printf("[ FAULT    ] %s call %llu: %s%s\n", strMode.c_str(), static_cast<unsigned long long>(ulAt),
                        strWhat.c_str(), strCalls_.c_str());
        if (std::count(strFirst_.begin(), strFirst_.end(), '\x1e') < 4)
            strFirst_ +=
                strMode + " call " + std::to_string(ulAt) + ": " + strWhat + strCalls_ + "\n" + r.strOutput + "\x1e\n";
    }

    // Sweeps one case over every mode: every k-th call of the kind (every
    // one with ZAL_FAILIO_ALL), at most ulMaxRuns runs a mode.
    void sweep(const SweepCase& c, uint64_t ulMaxRuns)
    {
        strDb_ = database(c.pzcDatabase);
        ASSERT_FALSE(strDb_.empty());
        strOut_ = gstrRoot + "/out";
        strCount_ = gstrRoot + "/count";
        strTmp_ = gstrRoot + "/tmp";
        strStage_ = gstrRoot + "/stage";
        strControl_ = replaced(replaced(c.pzcControl, "$OUT", strOut_), "$DB", strDb_);
        strBefore_ = sweepBefore(c, strDb_, strStage_, strOut_);
        strProgram = ZAL_FAILIO_PROGRAM;
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        struct Subreaper
        {
            ~Subreaper() { (void)prctl(PR_SET_CHILD_SUBREAPER, 0); }
        } subreaper;
        const char* pzcMode = std::getenv("ZAL_FAILIO_MODE");
        Tally total;
        std::map<std::string, std::string> mWhole;
        std::string strWhole;
        for (const FailioMode& m : kModes) {
            std::string strMode = modeName(m);
            if (pzcMode != nullptr && strMode != pzcMode && failioKindName(m.ulKind) != std::string(pzcMode))
                continue;
            SCOPED_TRACE(strMode);
            std::vector<ProcessCount> vWhole;
            Result whole = runAt(c, m, 0, &vWhole);
            ASSERT_LT(whole.iStatus, 8) << whole.strOutput;
            ASSERT_FALSE(vWhole.empty()) << "the step was not reached:\n" << whole.strOutput;
            std::string strLeft = leftovers(whole);
            if (setWork_.empty())
                setWork_ = entries(gstrRoot + "/run/work");
            else
                ASSERT_EQ(strLeft, "") << "the sound run left something:\n" << whole.strOutput;
            std::map<std::string, std::string> m0 = outputs(strOut_);
            ASSERT_FALSE(m0.empty());
            if (mWhole.empty()) {
                mWhole = m0;
                strWhole = whole.strOutput;
            }
            if (c.boSpread)
                ASSERT_TRUE(sameSpread(mWhole, m0, strOut_, whole.strOutput)) << "two sound runs wrote other lines";
            else
                ASSERT_EQ(differing(mWhole, m0), "") << "two sound runs wrote different files";
            uint64_t aulMost[FAILIO_CALLS] = {};
            Tally tally;
            for (const ProcessCount& pc : vWhole) {
                tally.ulCalls = std::max(tally.ulCalls, pc.ulSeen);
                for (unsigned ul = 0; ul < FAILIO_CALLS; ul++)
                    aulMost[ul] = std::max(aulMost[ul], pc.aulCalls[ul]);
            }
            if (m.ulKind == FAILIO_EIO) {
                std::string strCalls;
                for (unsigned ul = 0; ul < FAILIO_CALLS; ul++)
                    strCalls +=
                        std::string(ul == 0 ? "" : ", ") + failioCallName(ul) + " " + std::to_string(aulMost[ul]);
                std::printf("[ SWEEP    ] %s step, %s: %zu processes; calls of the busiest: %s\n", step(c), c.pzcName,
                            vWhole.size(), strCalls.c_str());
            }
            uint64_t ulStride = 1;
            if (std::getenv("ZAL_FAILIO_ALL") == nullptr)
                ulStride = std::max<uint64_t>(1, (tally.ulCalls + ulMaxRuns - 1) / ulMaxRuns);
            uint64_t ulFirst = 1;
            if (const char* pzcOnly = std::getenv("ZAL_FAILIO_ONLY"); pzcOnly != nullptr) {
                ulFirst = std::strtoull(pzcOnly, nullptr, 10);
                ulStride = tally.ulCalls + 1;
            }
            for (uint64_t ulAt = ulFirst; ulAt <= tally.ulCalls; ulAt += ulStride) {
                if (!failioInShard(ulAt))
                    continue;
                std::vector<ProcessCount> v;
                Result r = runAt(c, m, ulAt, &v);
                if (std::none_of(v.begin(), v.end(), [](const ProcessCount& pc) { return pc.boHit; }) &&
                    r.iStatus < 8 && outputs(strOut_) == mWhole)
                    continue; // no process reached the call (one of them counted less)
                tally.ulRuns++;
                bool boLeak = r.strOutput.find("LeakSanitizer") != std::string::npos;
                bool boCrash = !boLeak && (r.iStatus < 0 || r.iStatus > 16 || sanitizerReported(r.strOutput) ||
                                           r.strOutput.find("runtime error:") != std::string::npos ||
                                           r.strOutput.find("Assertion failed") != std::string::npos);
                std::string strLeft = leftovers(r);
                strCalls_.clear();
                for (const ProcessCount& pc : v)
                    for (const std::string& strFailed : pc.vstrFailed)
                        strCalls_ += " (" + strFailed + ")";
                bool boInterrupt = m.ulKind == FAILIO_EINTR || m.ulKind == FAILIO_SHORT;
                if (!strLeft.empty()) {
                    tally.ulLeftovers++;
                    note(strMode, ulAt, "left" + strLeft, r);
                }
                if (boLeak) {
                    tally.ulLeaks++;
                    note(strMode, ulAt, "leaked", r);
                } else if (boCrash) {
                    tally.ulCrashes++;
                    note(strMode, ulAt, "crashed with status " + std::to_string(r.iStatus), r);
                } else if (r.iStatus < 8) {
                    std::map<std::string, std::string> mRun = outputs(strOut_);
                    if (count(r.strOutput, "VRKU063I") != count(strWhole, "VRKU063I")) {
                        tally.ulSilent++;
                        note(strMode, ulAt, "status " + std::to_string(r.iStatus) + " with a SELECT handed to DB2", r);
                    } else if (mRun == mWhole || (c.boSpread && sameSpread(mWhole, mRun, strOut_, r.strOutput))) {
                        tally.ulAbsorbed++;
                        // By hand, what was absorbed is worth a look too.
                        if (std::getenv("ZAL_FAILIO_VERBOSE") != nullptr)
                            std::printf("[ ABSORBED ] %s call %llu, status %d:%s\n", strMode.c_str(),
                                        static_cast<unsigned long long>(ulAt), r.iStatus, strCalls_.c_str());
                    } else {
                        tally.ulSilent++;
                        note(strMode, ulAt,
                             "status " + std::to_string(r.iStatus) + " with other files:" + differing(mWhole, mRun), r);
                    }
                } else if (std::string strAnnounced = announcedDespiteFailure(r.strOutput, v); !strAnnounced.empty()) {
                    tally.ulSilent++;
                    note(strMode, ulAt, "status " + std::to_string(r.iStatus) + " announcing whole" + strAnnounced, r);
                } else if (boInterrupt) {
                    tally.ulNotAbsorbed++;
                    note(strMode, ulAt, "status " + std::to_string(r.iStatus) + " for a call to retry", r);
                } else if (!failureExplained(r.iStatus, r.strOutput) || !namesFailedFile(r.strOutput, v)) {
                    tally.ulNoMessage++;
                    note(strMode, ulAt, "status " + std::to_string(r.iStatus) + " without a message naming the file",
                         r);
                } else {
                    tally.ulFailed++;
                    if (std::getenv("ZAL_FAILIO_VERBOSE") != nullptr)
                        std::printf("[ REFUSED  ] %s call %llu, status %d:%s\n%s", strMode.c_str(),
                                    static_cast<unsigned long long>(ulAt), r.iStatus, strCalls_.c_str(),
                                    failioErrors(r.strOutput).c_str());
                }
            }
            std::printf(
                "[ SWEEP    ] %s step, %s, %s: %llu calls; %llu runs: %llu failed with a message, %llu "
                "absorbed, %llu crashes, %llu silent differences, %llu codes without a message, %llu "
                "not absorbed, %llu leaks, %llu leftovers\n",
                step(c), c.pzcName, strMode.c_str(), static_cast<unsigned long long>(tally.ulCalls),
                static_cast<unsigned long long>(tally.ulRuns), static_cast<unsigned long long>(tally.ulFailed),
                static_cast<unsigned long long>(tally.ulAbsorbed), static_cast<unsigned long long>(tally.ulCrashes),
                static_cast<unsigned long long>(tally.ulSilent), static_cast<unsigned long long>(tally.ulNoMessage),
                static_cast<unsigned long long>(tally.ulNotAbsorbed), static_cast<unsigned long long>(tally.ulLeaks),
                static_cast<unsigned long long>(tally.ulLeftovers));
            total.ulCalls += tally.ulCalls;
            total.ulCrashes += tally.ulCrashes;
            total.ulSilent += tally.ulSilent;
            total.ulNoMessage += tally.ulNoMessage;
            total.ulNotAbsorbed += tally.ulNotAbsorbed;
            total.ulLeaks += tally.ulLeaks;
            total.ulLeftovers += tally.ulLeftovers;
        }
        std::fflush(stdout);
        // A step that makes no call of any kind is swept for nothing.
        if (pzcMode == nullptr) {
            EXPECT_GT(total.ulCalls, 0u) << "the " << step(c) << " step of " << c.pzcName << " makes no call";
        }
        EXPECT_EQ(total.ulCrashes, 0u) << strFirst_;
        EXPECT_EQ(total.ulSilent, 0u) << strFirst_;
        EXPECT_EQ(total.ulNoMessage, 0u) << strFirst_;
        EXPECT_EQ(total.ulNotAbsorbed, 0u) << strFirst_;
        EXPECT_EQ(total.ulLeaks, 0u) << strFirst_;
        EXPECT_EQ(total.ulLeftovers, 0u) << strFirst_;
    }

    // Whether a sweep's n-th call is this process's to fail: with
    // ZAL_FAILIO_SHARD=i/n, one of n processes sweeping the same case, only
    // every n-th call from the i-th (from 0).
    static bool failioInShard(uint64_t ulAt)
    {
        const char* pzc = std::getenv("ZAL_FAILIO_SHARD");
        if (pzc == nullptr)
            return true;
        char* pzcEnd = nullptr;
        uint64_t ulShard = std::strtoull(pzc, &pzcEnd, 10);
        uint64_t ulShards = *pzcEnd == '/' ? std::strtoull(pzcEnd + 1, nullptr, 10) : 0;
        return ulShards == 0 || (ulAt - 1) % ulShards == ulShard;
    }
};

TEST_P(Db2zalFailio, EveryFailedCallEndsWithAMessageOrTheSameFiles)
{
    sweep(GetParam(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, Db2zalFailio, testing::ValuesIn(sweepCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.pzcName); });

} // namespace
} // namespace db2zaltest

#endif
