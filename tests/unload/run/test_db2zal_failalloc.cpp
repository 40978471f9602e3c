// Memory running out at any allocation of a whole run's step: db2zal built
// with the failing allocator (db2zal_failalloc.cpp) runs each case once with
// memory to spare, then again with its n-th allocation of the step failing.
// Each such run ends with an error message and a code of 8 or more, or writes
// exactly the files of the run with memory to spare; never a crash, an
// assertion, a leak, or a file that differs under a code below 8.
#include "../ixf_reader.h"
#include "db2zal_fixture.h"
#include "failalloc.h"

#include <algorithm>
#include <map>

#ifdef ZAL_FAILALLOC_PROGRAM

namespace db2zaltest {
namespace {

struct SweepCase
{
    const char* pzcName;
    const char* pzcStep;     // "run" or "control"
    const char* pzcDatabase; // "small", "alltypes" or "backup" (small with an image)
    const char* pzcControl;  // $OUT stands for the output directory, $DB for the database
};

// What a run left in the output directory, file by file. An IXF header's
// date and time of creation are the run's own, and are left out.
std::map<std::string, std::string> outputs(const std::string& strDir)
{
    std::map<std::string, std::string> m;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(strDir)) {
        if (!e.is_regular_file())
            continue;
        std::string strData = readFile(e.path().string());
        if (e.path().extension() == ".ixf")
            strData = ixfWithoutClock(strData, '-');
        m[fs::relative(e.path(), strDir).string()] = strData;
    }
    return m;
}

// How often a text occurs in another.
size_t count(const std::string& str, const std::string& strWhat)
{
    size_t n = 0;
    for (size_t ul = str.find(strWhat); ul != std::string::npos; ul = str.find(strWhat, ul + strWhat.size()))
        n++;
    return n;
}

// The names of the files that differ between two runs' outputs.
std::string differing(const std::map<std::string, std::string>& mWhole, const std::map<std::string, std::string>& m)
{
    std::string str;
    for (const auto& [strName, strData] : mWhole) {
        auto it = m.find(strName);
        if (it == m.end())
            str += " " + strName + " (missing)";
        else if (it->second != strData)
            str += " " + strName;
    }
    for (const auto& [strName, strData] : m)
        if (mWhole.find(strName) == mWhole.end())
            str += " " + strName + " (new)";
    return str;
}

std::string replaced(std::string str, const std::string& strFrom, const std::string& strTo)
{
    for (size_t ul = str.find(strFrom); ul != std::string::npos; ul = str.find(strFrom, ul + strTo.size()))
        str.replace(ul, strFrom.size(), strTo);
    return str;
}

class Db2zalFailalloc : public Db2zalFixture
{
protected:
    static std::string database(const std::string& strName)
    {
        static std::map<std::string, std::string> gm;
        auto it = gm.find(strName);
        if (it != gm.end())
            return it->second;
        std::string strDb =
            strName == "backup"
                ? sharedSample("small", "smallbk", "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n")
                : sharedSample(strName, strName);
        gm[strName] = strDb;
        return strDb;
    }

    // Sweeps one case: every k-th allocation of its step (every one with
    // ZAL_FAILALLOC_ALL), at most ulMaxRuns runs.
    void sweep(const SweepCase& c, uint64_t ulMaxRuns)
    {
        SCOPED_TRACE(c.pzcName);
        std::string strDb = database(c.pzcDatabase);
        std::string strOut = gstrRoot + "/out", strCount = gstrRoot + "/count";
        std::string strControl = replaced(replaced(c.pzcControl, "$OUT", strOut), "$DB", strDb);
        strProgram = ZAL_FAILALLOC_PROGRAM;
        auto runAt = [&](uint64_t ulAt, uint64_t* pulSeen, bool* pboHit) {
            fs::remove_all(strOut);
            fs::create_directories(strOut);
            fs::remove(strCount);
            strRunEnv = std::string("ZAL_FAILALLOC_STEP=") + c.pzcStep + " ZAL_FAILALLOC_AT=" + std::to_string(ulAt) +
                        " ZAL_FAILALLOC_COUNT=" + quote(strCount);
            Result r = run(strDb, strControl);
            unsigned long long ullSeen = 0;
            int iHit = 0;
            std::istringstream(readFile(strCount)) >> ullSeen >> iHit;
            *pulSeen = ullSeen;
            *pboHit = iHit != 0;
            return r;
        };
        uint64_t ulAllocations = 0;
        bool boHit = false;
        Result whole = runAt(0, &ulAllocations, &boHit);
        ASSERT_LT(whole.iStatus, 8) << whole.strOutput;
        ASSERT_GT(ulAllocations, 0u) << "the step was not reached:\n" << whole.strOutput;
        std::map<std::string, std::string> mWhole = outputs(strOut);
        ASSERT_FALSE(mWhole.empty());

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
        uint64_t ulRuns = 0, ulFailed = 0, ulAbsorbed = 0, ulCrashes = 0, ulSilent = 0, ulNoMessage = 0, ulLeaks = 0;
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
            if (boLeak) {
                ulLeaks++;
                note(ulAt, "leaked", r);
            } else if (boCrash) {
                ulCrashes++;
                note(ulAt, "crashed with status " + std::to_string(r.iStatus), r);
            } else if (r.iStatus < 8) {
                std::map<std::string, std::string> m = outputs(strOut);
                // Memory never chooses the path: a SELECT handed to DB2 that
                // the whole run read natively is a difference too.
                if (count(r.strOutput, "VRKU063I") != count(whole.strOutput, "VRKU063I")) {
                    ulSilent++;
                    note(ulAt, "status " + std::to_string(r.iStatus) + " with a SELECT handed to DB2", r);
                } else if (m == mWhole)
                    ulAbsorbed++;
                else {
                    ulSilent++;
                    note(ulAt, "status " + std::to_string(r.iStatus) + " with other files:" + differing(mWhole, m), r);
                }
            } else if (!failureExplained(r.iStatus, r.strOutput)) {
                ulNoMessage++;
                note(ulAt, "status " + std::to_string(r.iStatus) + " without a message", r);
            } else
                ulFailed++;
        }
        std::printf("[ SWEEP    ] %s step, %s: %llu allocations; %llu runs: %llu failed with a message, %llu "
                    "absorbed, %llu crashes, %llu silent differences, %llu codes without a message, %llu leaks\n",
                    c.pzcStep, c.pzcName, static_cast<unsigned long long>(ulAllocations),
                    static_cast<unsigned long long>(ulRuns), static_cast<unsigned long long>(ulFailed),
                    static_cast<unsigned long long>(ulAbsorbed), static_cast<unsigned long long>(ulCrashes),
                    static_cast<unsigned long long>(ulSilent), static_cast<unsigned long long>(ulNoMessage),
                    static_cast<unsigned long long>(ulLeaks));
        EXPECT_EQ(ulCrashes, 0u) << strFirst;
        EXPECT_EQ(ulSilent, 0u) << strFirst;
        EXPECT_EQ(ulNoMessage, 0u) << strFirst;
        EXPECT_EQ(ulLeaks, 0u) << strFirst;
    }
};

#define GLOBAL_NO_LOCK "GLOBAL LOCK NO QUIESCE NO"
#define SELECT_EMPLOYEE "  SELECT * FROM DB2INST1.EMPLOYEE;\n"

// The run step of one table part, of several SELECTs with expressions, WHERE
// and a LOAD descriptor, of LOB files, of every type into IXF, of the SQL path
// and of a backup image; the control step of every format, and over a catalog
// read from an image. Every k-th allocation in an ordinary run; every one with
// ZAL_FAILALLOC_ALL.
const SweepCase kCases[] = {
    {"table_part", "run", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
    {"several_selects", "run", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE "  OUTPUT(\"$OUT/e.del\") FORMAT DEL\n"
                    "  SELECT EMPNO, LASTNAME, SALARY * 2 FROM DB2INST1.EMPLOYEE WHERE EMPNO > 10;\n"
                    "  OUTPUT(\"$OUT/e.asc\") FORMAT ASC\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.tia\") FORMAT DSNTIAUL LOADFILE(\"$OUT/e.load\");\n"},
    {"lob_files", "run", "alltypes",
     "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
     "  SELECT ID, C_VARCHAR, C_BLOB, C_CLOB FROM TEST.ALLTYPES;\n"
     "  OUTPUT(\"$OUT/a.del\") LOB IN(\"$OUT/\") LOBFILE(\"lob\") FORMAT DELIMITED CCSID(1208);\n"},
    {"ixf_types", "run", "alltypes",
     "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
     "  SELECT * FROM TEST.ALLTYPES;\n  OUTPUT(\"$OUT/a.ixf\") FORMAT IXF;\n"},
    {"every_format", "control", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE "  OUTPUT(\"$OUT/e.del\") FORMAT DEL\n"
                    "  SELECT EMPNO, LASTNAME, SALARY * 2 FROM DB2INST1.EMPLOYEE WHERE EMPNO > 10;\n"
                    "  OUTPUT(\"$OUT/e.asc\") FORMAT ASC\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.ixf\") FORMAT IXF\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.tia\") FORMAT DSNTIAUL LOADFILE(\"$OUT/e.load\");\n"},
    {"db2_force", "run", "small",
     GLOBAL_NO_LOCK " DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.asc\") FORMAT ASC;\n"},
    {"backup_image", "run", "backup",
     GLOBAL_NO_LOCK
     ";\nUNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM \"$DB/plain1\";\n" SELECT_EMPLOYEE
     "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
    {"backup_catalog", "control", "backup",
     GLOBAL_NO_LOCK
     "\n  USING BACKUP CATALOG SAMPLE FROM \"$DB/plain1\";;\n"
     "UNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM \"$DB/plain1\";\n" SELECT_EMPLOYEE
     "  OUTPUT(\"$OUT/e.tia\") FORMAT DSNTIAUL LOADFILE(\"$OUT/e.load\");\n"},
};

// A case by its name in the test's output.
void PrintTo(const SweepCase& c, std::ostream* pos)
{
    *pos << c.pzcName;
}

class Db2zalFailallocStep : public Db2zalFailalloc, public testing::WithParamInterface<SweepCase>
{};

TEST_P(Db2zalFailallocStep, EveryFailedAllocationEndsWithAMessageOrTheSameFiles)
{
    sweep(GetParam(), 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, Db2zalFailallocStep, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.pzcName); });

} // namespace
} // namespace db2zaltest

#endif
