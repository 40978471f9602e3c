// The cases that the sweeps of whole runs share (the failing allocator's and
// the failing I/O's), the builder databases they read, and how a run's files
// are compared with those of the sound run.
#pragma once

#include "../ixf_reader.h"
#include "db2zal_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace db2zaltest {

struct SweepCase
{
    const char* pzcName;
    const char* pzcStep;             // "start", "control" or "run"
    const char* pzcDatabase;         // "small", "alltypes", or small with an image: "backup", "backup3", "backup3z"
    const char* pzcControl;          // $OUT stands for the output directory, $DB for the database
    const char* pzcBefore = nullptr; // shell lines run first ($DB, $OUT and $STAGE, the stage directory)
    const char* pzcArgs = nullptr;   // arguments before -f ($OUT): a run without control text takes these alone
    // Lines of output over several paths: a path whose write fails hands its
    // buffers to another, so a run may end whole with the records elsewhere.
    bool boSpread = false;
    // The step the failing I/O arms when it is not pzcStep: a control step
    // that reads no file leaves that sweep nothing to fail.
    const char* pzcIoStep = nullptr;
};

// What a run left in the output directory, file by file. An IXF header's
// date and time of creation are the run's own, and are left out.
inline std::map<std::string, std::string> outputs(const std::string& strDir)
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

// Every line of a run's files, sorted.
inline std::vector<std::string> sortedLines(const std::map<std::string, std::string>& m)
{
    std::vector<std::string> v;
    for (const auto& [strName, strData] : m)
        for (const std::string& strLine : split(strData, '\n'))
            if (!strLine.empty())
                v.push_back(strLine);
    std::sort(v.begin(), v.end());
    return v;
}

// The files under strOut that a run announced (VRKU410I) without holding the
// rows it gave for them, or lying elsewhere; empty when each holds its count.
inline std::string announcedCountsWrong(const std::map<std::string, std::string>& mRun, const std::string& strOut,
                                        const std::string& strOutput)
{
    static const std::regex announced("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS ON .* IN (.*)\\.");
    std::string str;
    for (const std::string& strLine : split(strOutput, '\n')) {
        std::smatch m;
        if (!std::regex_match(strLine, m, announced))
            continue;
        std::string strPath = m[2].str();
        auto it = strPath.starts_with(strOut + "/") ? mRun.find(strPath.substr(strOut.size() + 1)) : mRun.end();
        if (it == mRun.end() || std::to_string(sortedLines({*it}).size()) != m[1].str())
            str += " " + strPath;
    }
    return str;
}

// Whether a run of a case whose records may move between the files of its
// paths wrote what the sound run did: the same lines, each file as announced.
inline bool sameSpread(const std::map<std::string, std::string>& mWhole, const std::map<std::string, std::string>& mRun,
                       const std::string& strOut, const std::string& strOutput)
{
    return sortedLines(mWhole) == sortedLines(mRun) && announcedCountsWrong(mRun, strOut, strOutput).empty();
}

// How often a text occurs in another.
inline size_t count(const std::string& str, const std::string& strWhat)
{
    size_t n = 0;
    for (size_t ul = str.find(strWhat); ul != std::string::npos; ul = str.find(strWhat, ul + strWhat.size()))
        n++;
    return n;
}

// The names of the files that differ between two runs' outputs.
inline std::string differing(const std::map<std::string, std::string>& mWhole,
                             const std::map<std::string, std::string>& m)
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

inline std::string replaced(std::string str, const std::string& strFrom, const std::string& strTo)
{
    for (size_t ul = str.find(strFrom); ul != std::string::npos; ul = str.find(strFrom, ul + strTo.size()))
        str.replace(ul, strFrom.size(), strTo);
    return str;
}

// The shell lines before a case's run: the stage directory in the
// configuration, then the case's own.
inline std::string sweepBefore(const SweepCase& c, const std::string& strDb, const std::string& strStage,
                               const std::string& strOut)
{
    return "echo 'stagedir = " + strStage + "' >>top/cfg/db2zal.cfg\n" +
           replaced(replaced(replaced(c.pzcBefore != nullptr ? c.pzcBefore : "", "$DB", strDb), "$STAGE", strStage),
                    "$OUT", strOut);
}

// The names of the entries under a directory (none when it is absent).
inline std::set<std::string> entries(const std::string& strDir)
{
    std::set<std::string> set;
    std::error_code ec;
    if (!fs::is_directory(strDir, ec))
        return set;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(strDir, ec))
        set.insert(fs::relative(e.path(), strDir).string());
    return set;
}

// Waits for a child of this process to end, a minute at most: the run it
// outlived has ended already. The pid, or -1 when none is left; one that does not end in time is
// killed with every other child, and *pboKilled says so.
inline pid_t waitAnyChild(int* piStatus, bool* pboKilled)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        pid_t pid = waitpid(-1, piStatus, WNOHANG);
        if (pid != 0)
            return pid;
        if (std::chrono::steady_clock::now() >= tEnd)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Too late for a run: its memory may now be read to find it.
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        std::string strName = e.path().filename().string();
        if (strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t ulState = strStat.rfind(") ");
        std::istringstream fields(ulState == std::string::npos ? "" : strStat.substr(ulState + 2));
        std::string strState;
        pid_t pidParent = 0;
        if (fields >> strState >> pidParent && pidParent == getpid())
            kill(std::stoi(strName), SIGKILL);
    }
    *pboKilled = true;
    return waitpid(-1, piStatus, 0);
}

// The processes of a run that outlived it: the sweep is the subreaper of its
// runs, so an orphan of a run becomes its child. Those that ended are reaped;
// one still running is waited for, being a run's process that must end, and
// killed when it does not. Nothing of /proc is read before: a reader of
// another process's memory would keep that process's segments attached a
// moment after it ended.
inline std::string processesLeft()
{
    std::string str;
    for (;;) {
        int iStatus = 0;
        pid_t pid = waitpid(-1, &iStatus, WNOHANG);
        if (pid == 0) {
            bool boKilled = false;
            str += " (one still running)";
            pid = waitAnyChild(&iStatus, &boKilled);
            if (boKilled)
                str += " (killed after a minute)";
        }
        if (pid <= 0)
            return str;
        str += " " + std::to_string(pid);
    }
}

// The System V objects of a run's namespace but those already removed: a
// segment marked for removal whose last process has gone is freed once a
// process outside the run that reads the ended process's memory (ps, a
// debugger) lets go of it.
inline std::string objectsLeft(const std::string& strIpcs)
{
    std::string str;
    for (const std::string& strLine : split(strIpcs, '\n'))
        if (!strLine.empty() && strLine.find(" dest") == std::string::npos)
            str += strLine + "\n";
    return str;
}

// A case by its name in the test's output.
inline void PrintTo(const SweepCase& c, std::ostream* pos)
{
    *pos << c.pzcName;
}

class Db2zalSweep : public Db2zalFixture
{
protected:
    static std::string database(const std::string& strName)
    {
        static std::map<std::string, std::string> gm;
        auto it = gm.find(strName);
        if (it != gm.end())
            return it->second;
        // The small sample with an image: one sequence, three, and three of compressed objects.
        static const std::map<std::string, std::pair<const char*, const char*>> kImages = {
            {"backup", {"smallbk", "d['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n"}},
            {"backup3", {"smallbk3", "d['backup']=[{'timestamp':'20240103000000','dir':'plain3','sequences':3}]\n"}},
            {"backup3z",
             {"smallbk3z",
              "d['backup']=[{'timestamp':'20240104000000','dir':'zlib3','sequences':3,'compress':True}]\n"}},
        };
        auto itImage = kImages.find(strName);
        std::string strDb = itImage != kImages.end()
                                ? sharedSample("small", itImage->second.first, itImage->second.second)
                                : sharedSample(strName, strName);
        gm[strName] = strDb;
        return strDb;
    }

    // What a run left (its namespace's ipcs in strIpcs) that the sound run
    // does not: processes, System V objects, temporary and stage files, and
    // work files beyond setWork.
    static std::string leftovers(const std::string& strIpcs, const std::string& strTmp, const std::string& strStage,
                                 const std::set<std::string>& setWork)
    {
        std::string str;
        std::string strProcesses = processesLeft();
        if (!strProcesses.empty())
            str += " processes" + strProcesses;
        // With none of its processes left, a removed segment is no leftover.
        std::string strObjects = strProcesses.empty() ? objectsLeft(strIpcs) : strIpcs;
        if (!strObjects.empty())
            str += " System V objects:\n" + strObjects;
        for (const std::string& strName : entries(strTmp))
            str += " temporary " + strName;
        for (const std::string& strName : entries(strStage))
            str += " stage " + strName;
        for (const std::string& strName : entries(gstrRoot + "/run/work"))
            if (setWork.count(strName) == 0)
                str += " work " + strName;
        return str;
    }
};

#define GLOBAL_NO_LOCK "GLOBAL LOCK NO QUIESCE NO"
#define SELECT_EMPLOYEE "  SELECT * FROM DB2INST1.EMPLOYEE;\n"

// The run step of one table part, of several SELECTs with expressions, WHERE
// and a LOAD descriptor, of LOB files, of every type into IXF, of split files
// and of one that replaces an earlier run's pieces, of the SQL path,
// of delimited EBCDIC and of a backup image; the control step of every format
// (its run step under failing I/O), and over a catalog read from an image,
// plain or of three compressed sequences. A sweep fails every k-th call in an
// ordinary run, every one by hand (ZAL_FAILALLOC_ALL, ZAL_FAILIO_ALL).
const SweepCase kSweepCases[] = {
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
                    "  OUTPUT(\"$OUT/e.tia\") FORMAT DSNTIAUL LOADFILE(\"$OUT/e.load\");\n",
     nullptr, nullptr, false, "run"},
    {"split_files", "run", "alltypes",
     "GLOBAL CONNECT TO ALLTYPES LOCK NO QUIESCE NO;\nUNLOAD TABLESPACE USERSPACE1\n"
     "  SELECT * FROM TEST.FORMS;\n"
     "  OUTPUT((\"$OUT/p1\", \"$OUT/p2\") \"a.del\") FILEMAXSIZE 1K FORMAT DEL;\n",
     "mkdir -p $OUT/p1 $OUT/p2\n", nullptr, true},
    {"replaced_pieces", "run", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n",
     "echo earlier >$OUT/e.e001\necho earlier >$OUT/e.e002\n"},
    {"db2_force", "run", "small",
     GLOBAL_NO_LOCK " DB2 FORCE;\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.asc\") FORMAT ASC;\n"},
    {"delimited_ebcdic", "run", "small",
     GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.del\") FORMAT DELIMITED EBCDIC;\n"},
    {"backup_image", "run", "backup",
     GLOBAL_NO_LOCK
     ";\nUNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM \"$DB/plain1\";\n" SELECT_EMPLOYEE
     "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
    {"backup_catalog", "control", "backup",
     GLOBAL_NO_LOCK
     "\n  USING BACKUP CATALOG SAMPLE FROM \"$DB/plain1\";;\n"
     "UNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM \"$DB/plain1\";\n" SELECT_EMPLOYEE
     "  OUTPUT(\"$OUT/e.tia\") FORMAT DSNTIAUL LOADFILE(\"$OUT/e.load\");\n"},
    {"backup3_catalog", "control", "backup3z",
     GLOBAL_NO_LOCK "\n  USING BACKUP CATALOG SAMPLE FROM \"$DB/zlib3\";;\n"
                    "UNLOAD TABLESPACE USERSPACE1\n  USING BACKUP DATABASE SAMPLE FROM \"$DB/zlib3\";\n" SELECT_EMPLOYEE
                    "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n"},
};

// The shared cases, and a backup image of three sequences that the vendor
// library serves to three sessions in child processes.
inline std::vector<SweepCase> sweepCases()
{
    std::vector<SweepCase> v(std::begin(kSweepCases), std::end(kSweepCases));
#ifdef ZAL_VENDOR_LIB
    v.push_back({"backup_sessions", "run", "backup3",
                 GLOBAL_NO_LOCK ";\nUNLOAD TABLESPACE USERSPACE1\n"
                                "  USING BACKUP DATABASE SAMPLE USE TSM OPEN 3 SESSIONS;\n" SELECT_EMPLOYEE
                                "  OUTPUT(\"$OUT/e.del\") FORMAT DEL;\n",
                 "echo 'tsm_api = " ZAL_VENDOR_LIB "' >>top/cfg/db2zal.cfg\nexport ZALVENDOR_DIR=$DB/plain3\n"});
#endif
    return v;
}

} // namespace db2zaltest
