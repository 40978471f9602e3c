// A fixture for tests of the built program db2zal end to end: builder
// databases made from the samples in a directory of the suite, and runs of
// db2zal -f against them, each in an IPC namespace of its own where the
// machine allows one (so that what ipcs shows after it is the run's alone).
#pragma once

#include "builder_db.h"
#include "failure_check.h"
#include "files.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace db2zaltest {

namespace fs = std::filesystem;

inline std::string quote(const std::string& str)
{
    std::string strQuoted = "'";
    for (char c : str)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

inline std::vector<std::string> split(const std::string& strLine, char c)
{
    std::vector<std::string> v;
    size_t ulStart = 0;
    for (;;) {
        size_t ulAt = strLine.find(c, ulStart);
        v.push_back(strLine.substr(ulStart, ulAt == std::string::npos ? std::string::npos : ulAt - ulStart));
        if (ulAt == std::string::npos)
            return v;
        ulStart = ulAt + 1;
    }
}

inline std::string userName()
{
    struct passwd* ppw = getpwuid(getuid());
    return ppw != nullptr ? ppw->pw_name : "root";
}

// A manifest field as the value's bytes: the builder writes \\, \t, \n, \r
// and \xHH for the bytes that would break its lines.
inline std::string unescape(const std::string& str)
{
    std::string strOut;
    for (size_t ul = 0; ul < str.size(); ul++) {
        if (str[ul] != '\\' || ul + 1 == str.size()) {
            strOut += str[ul];
            continue;
        }
        char c = str[++ul];
        if (c == 't')
            strOut += '\t';
        else if (c == 'n')
            strOut += '\n';
        else if (c == 'r')
            strOut += '\r';
        else if (c == 'x' && ul + 2 < str.size()) {
            strOut += static_cast<char>(std::stoi(str.substr(ul + 1, 2), nullptr, 16));
            ul += 2;
        } else
            strOut += c;
    }
    return strOut;
}

// A file's lines, sorted: the consumers of a table part may write its rows
// in another order.
inline std::vector<std::string> sortedLines(const std::string& str)
{
    std::vector<std::string> v;
    std::istringstream in(str);
    for (std::string strLine; std::getline(in, strLine);)
        v.push_back(strLine);
    std::sort(v.begin(), v.end());
    return v;
}

// A Python string literal of a text.
inline std::string pyString(const std::string& str)
{
    std::string strLiteral = "'";
    for (char c : str) {
        if (c == '\\' || c == '\'')
            strLiteral += '\\';
        strLiteral += c;
    }
    return strLiteral + "'";
}

// Bytes of the regular files under a path (or of the file itself).
inline uint64_t inputBytes(const std::string& strPath)
{
    if (fs::is_regular_file(strPath))
        return fs::file_size(strPath);
    uint64_t ull = 0;
    for (const auto& e : fs::recursive_directory_iterator(strPath))
        if (e.is_regular_file() && !e.is_symlink())
            ull += e.file_size();
    return ull;
}

// Environment of a run in which one allocation larger than the input's size
// plus a fixed allowance is a sanitizer report, never a null the program
// could answer: a length from damaged input that reaches an allocation shows
// there. Runs under it use kAllocationBoundCfg: its small output buffers and
// two processors keep the writer's pool (two buffers per gate, in one block,
// the largest allocation of a sound run) near 1 MiB on any machine; the
// allowance is that block with room to spare, measured on the sound runs.
constexpr uint64_t kAllocationAllowanceMb = 2;
constexpr const char* kAllocationBoundCfg =
    "echo 'bufsize = 65536' >>top/cfg/db2zal.cfg\necho 'nbcpu = 2' >>top/cfg/db2zal.cfg\n";

inline std::string allocationBoundEnv(uint64_t ullInputBytes)
{
    uint64_t ullMb = (ullInputBytes + (1u << 20) - 1) / (1u << 20) + kAllocationAllowanceMb;
    return "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0:max_allocation_size_mb=" + std::to_string(ullMb);
}

// True when the run's output holds a sanitizer report.
inline bool sanitizerReported(const std::string& strOutput)
{
    return strOutput.find("Sanitizer") != std::string::npos;
}

// Shell lines after a run that left System V objects: ipcs -m -p (who made
// each segment and who touched it last) and the processes of the run's IPC
// namespace that have each segment mapped, into the file holders.
constexpr const char* kIpcsHolders =
    "if [ -s ipcs ]; then {\n"
    "  echo; ipcs -m -p; NS=$(readlink /proc/self/ns/ipc)\n"
    "  for ID in $(ipcs -m | awk '$2 ~ /^[0-9]+$/ {print $2}'); do\n"
    "    H=0\n"
    "    for D in /proc/[0-9]*; do\n"
    "      [ \"$(readlink $D/ns/ipc 2>/dev/null)\" = \"$NS\" ] || continue\n"
    "      awk -v id=$ID '/SYSV/ && $5 == id {f=1} END {exit !f}' $D/maps 2>/dev/null || continue\n"
    "      H=1; echo \"segment $ID held by: $(ps -o pid=,ppid=,stat=,args= -p ${D#/proc/})\"\n"
    "    done\n"
    "    [ $H = 1 ] || echo \"segment $ID held by no process\"\n"
    "  done\n"
    "} >holders 2>&1; fi\n";

// Shell lines beside a run ($P): a run that still goes on after five
// minutes, busy or hung, is killed with every process below it and leaves the
// file killed, so that the test fails with its output rather than waiting
// for the suite's timeout. The watch ends with the run.
constexpr const char* kRunWatch =
    "kt() { for K in $(pgrep -P $1); do kt $K; done; kill -KILL $1 2>/dev/null; }\n"
    "(i=0; while kill -0 $P 2>/dev/null && ! grep -q '^State:.*Z' /proc/$P/status 2>/dev/null; do\n"
    "  if [ $i -ge 3000 ]; then echo killed >killed; kt $P; break; fi; sleep 0.1; i=$((i+1))\n"
    "done) &\nD=$!\n";

class Db2zalFixture : public testing::Test
{
protected:
    static inline std::string gstrRoot; // builder databases and installations of the suite
    static inline bool gboUnshare = false;

    static void SetUpTestSuite()
    {
        gstrRoot = makeTempDir("/tmp/db2zalrun_");
        ASSERT_FALSE(gstrRoot.empty());
        gboUnshare = std::system("unshare -i true >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(gstrRoot); }

    // The description of tools/db2build/samples/<strSample>.json after the
    // Python lines strEdit (the description is the dict d; json is imported);
    // empty when the edit fails.
    static std::string editedSample(const std::string& strSample, const std::string& strEdit)
    {
        std::string strDir = makeTempDir(fs::temp_directory_path().string() + "/db2zaldesc_");
        if (strDir.empty())
            return "";
        std::ofstream(strDir + "/edit.py")
            << "import json,sys\nd=json.load(open(sys.argv[1]))\n" + strEdit + "json.dump(d,open(sys.argv[2],'w'))\n";
        std::string strCommand = "/usr/bin/python3 " + quote(strDir + "/edit.py") + " " +
                                 quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/samples/" + strSample + ".json") +
                                 " " + quote(strDir + "/desc.json");
        std::string strDescription = std::system(strCommand.c_str()) == 0 ? readFile(strDir + "/desc.json") : "";
        EXPECT_FALSE(strDescription.empty()) << strCommand;
        fs::remove_all(strDir);
        return strDescription;
    }

    // A builder database of the edited sample (editedSample), made once per
    // build tree and shared by every test process (builder_db.h), for runs
    // that only read it: they neither quiesce nor lock (LOCK NO QUIESCE NO),
    // which would change the quiesce state its catalog file keeps, nor change
    // its files. The entry is named after the description too, so that no
    // process rebuilds a database another one is reading.
    static std::string sharedSample(const std::string& strSample, const std::string& strName,
                                    const std::string& strEdit = "")
    {
        std::string strDescription = editedSample(strSample, strEdit);
        BuilderDatabase db = builderDatabase("run-" + strName + "-" + builderHash(strDescription), strDescription);
        EXPECT_EQ(db.strFail, "");
        return db.strFail.empty() ? db.strOut : "";
    }

    // A builder database of the edited sample under a name in the suite's
    // directory, of the test's own, for a test that changes the database (its
    // catalog file, its files or their owner).
    static std::string buildSample(const std::string& strSample, const std::string& strName,
                                   const std::string& strEdit = "")
    {
        std::string strOut = gstrRoot + "/" + strName;
        std::string strDesc = gstrRoot + "/" + strName + ".json";
        std::ofstream(strDesc, std::ios::trunc) << editedSample(strSample, strEdit);
        std::string strCommand = "/usr/bin/python3 " +
                                 quote(std::string(ZAL_SOURCE_DIR) + "/tools/db2build/db2build.py") + " -q --force " +
                                 quote(strDesc) + " " + quote(strOut);
        EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
        return strOut;
    }

    // Further environment (NAME=value ...) and arguments of the runs.
    std::string strRunEnv;
    std::string strRunArgs;
    // The program run (another build of it, such as the failing allocator's).
    std::string strProgram = std::string(ZAL_BINARY_DIR) + "/unload/db2zal";
    // A command the program is started through ("setsid": a process group of
    // the run's own, whose id is $P).
    std::string strLauncher;
    // False for a run whose standard error is not the captured pipe: its
    // failure cannot be seen explained there.
    bool boMessagesSeen = true;

    struct Result
    {
        int iStatus = -1;
        std::string strOutput;
        std::string strIpcs; // what ipcs shows in the run's namespace after it
    };

    // Runs db2zal -f on the control text against the database (without one,
    // the arguments of strRunArgs say what to run); strBefore is
    // shell text run first (limits), strDuring runs beside it with $P the
    // program's process id.
    Result run(const std::string& strDb, const std::string& strControl, const std::string& strBefore = "",
               const std::string& strDuring = "")
    {
        std::string strDir = gstrRoot + "/run";
        fs::remove_all(strDir);
        fs::create_directories(strDir + "/top/cfg");
        fs::create_directories(strDir + "/work");
        fs::copy_file(std::string(ZAL_SOURCE_DIR) + "/unload/install/cfg/db2zal.locale",
                      strDir + "/top/cfg/db2zal.locale");
        // The installation's libraries (the decompression library of backup
        // images among them) are the build tree's.
        fs::create_directory_symlink(std::string(ZAL_BINARY_DIR) + "/lib", strDir + "/top/lib");
        std::string strHome = strDb + "/home/db2inst1";
        std::ofstream(strDir + "/top/cfg/db2zal.cfg")
            << "db2instance = db2inst1\ndb2dbdft = SAMPLE\ninstusers = db2inst1:" << userName()
            << "\ninsthomes = db2inst1:" << strHome << "\n";
        std::ofstream(strDir + "/control.ctl") << strControl;
        // The program's messages reach the file through a pipe, so that a
        // limit set for the program alone does not stop them.
        std::string strScript = "cd " + quote(strDir) + "\nmkfifo pipe\ncat pipe >out &\nC=$!\n(" + strBefore +
                                "\nexec env -u TOPZAL -u ZALDB2_CALLLOG LANG=C " + strRunEnv +
                                " TOPZAL=" + quote(strDir + "/top") + " ZALDB2_INSTHOME=" + quote(strHome) + " " +
                                strLauncher + " " + quote(strProgram) + " " + strRunArgs +
                                (strControl.empty() ? std::string() : " -f " + quote(strDir + "/control.ctl")) +
                                " -w " + quote(strDir + "/work") + ") </dev/null >pipe 2>&1 &\nP=$!\n" + kRunWatch +
                                strDuring + "\nwait $P\necho $? >status\nwait $D\nwait $C\n" +
                                "ipcs -q -m -s | grep '^0x' >ipcs || true\n" + kIpcsHolders;
        std::ofstream(strDir + "/run.sh") << strScript;
        std::string strCommand = std::string(gboUnshare ? "unshare -i " : "") + "sh " + quote(strDir + "/run.sh");
        std::system(strCommand.c_str());
        Result r;
        std::istringstream(readFile(strDir + "/status")) >> r.iStatus;
        r.strOutput = readFile(strDir + "/out");
        // Without a namespace of its own the machine's objects of other
        // programs would show too: nothing is compared then.
        if (gboUnshare)
            r.strIpcs = readFile(strDir + "/ipcs");
        if (!r.strIpcs.empty())
            r.strIpcs += readFile(strDir + "/holders");
        EXPECT_FALSE(fs::exists(strDir + "/killed")) << "db2zal still ran after five minutes and was killed\n"
                                                     << r.strOutput;
        if (boMessagesSeen) {
            EXPECT_TRUE(failureExplained(r.iStatus, r.strOutput));
        }
        return r;
    }
};

} // namespace db2zaltest
