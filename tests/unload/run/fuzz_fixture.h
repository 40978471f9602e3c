// What the end-to-end corruption fuzzers share: the split of the cases into
// shards that ctest runs side by side, and the tally of how the cases ended. A
// case is a whole run of db2zal, most of it the sanitizers' start.
#pragma once

#include "db2zal_fixture.h"

#include <algorithm>
#include <regex>

namespace db2zaltest {

// Shards of each fuzzer: ctest runs each as an entry of its own.
constexpr int kFuzzShards = 6;

// Cases of a fuzzer over all its shards: ZAL_FUZZ_CASES, or 300. A case
// costs about a second of processor time in the sanitizer build (two thirds
// of it the sanitizers' start and the forks of the run); 300 of each fuzzer
// add about five minutes to the suite on two cores.
inline int fuzzCases()
{
    const char* pzc = std::getenv("ZAL_FUZZ_CASES");
    int i = pzc != nullptr ? std::atoi(pzc) : 300;
    return i > 0 ? i : 0;
}

// The cases [first, end) of a shard. ZAL_FUZZ_FIRST (default 0) starts the
// shards at that case, so a longer run need not repeat the cases run before.
inline std::pair<int, int> shardCases(int iShard)
{
    int iEnd = fuzzCases();
    const char* pzc = std::getenv("ZAL_FUZZ_FIRST");
    int iFirst = std::clamp(pzc != nullptr ? std::atoi(pzc) : 0, 0, iEnd);
    int iCases = iEnd - iFirst;
    return {iFirst + iCases * iShard / kFuzzShards, iFirst + iCases * (iShard + 1) / kFuzzShards};
}

// The rows that VRKU410I counts; -1 without one.
inline int unloadedRows(const std::string& strOutput)
{
    std::smatch m;
    static const std::regex count("VRKU410I ZAL UTILITY HAS UNLOADED ([0-9]+) ROWS");
    return std::regex_search(strOutput, m, count) ? std::stoi(m[1]) : -1;
}

// How the cases of a shard ended.
struct FuzzTally
{
    int iSound = 0, iNamed = 0, iChanged = 0, iLost = 0;
    int iDropped = 0;  // rows dropped as deleted ones, where no reader can tell
    int iNameless = 0; // failures said only as a process's code, or of an unnamed object
    std::vector<std::string> changed, lost, nameless;

    // Counts a run whose failure names no object: the line that a child's
    // unexplained code gets, or a damaged object without a name.
    void checkNames(const std::string& strOutput, const std::string& strCase)
    {
        static const std::regex bare("FAILURE ON FILE process [0-9]+ \\(return code|FAILURE ON FILE \\(unnamed\\)");
        if (std::regex_search(strOutput, bare)) {
            iNameless++;
            nameless.push_back(strCase);
        }
    }

    // A case's end: an exit of 8 or more (the fixture has checked that an E
    // message explains it), the sound file, the sound row count with other
    // values, rows dropped where the change reads as deleted rows and the
    // rest came out sound (boMayDrop), or rows lost.
    void add(int iStatus, bool boSoundFile, bool boSoundCount, const std::string& strCase, bool boMayDrop = false)
    {
        if (iStatus >= 8) {
            iNamed++;
        } else if (boSoundFile) {
            iSound++;
        } else if (boSoundCount) {
            iChanged++;
            changed.push_back(strCase);
        } else if (boMayDrop) {
            iDropped++;
        } else {
            iLost++;
            lost.push_back(strCase);
        }
    }

    std::string report(const std::string& strKind, std::pair<int, int> range) const
    {
        std::ostringstream out;
        out << strKind << ": cases " << range.first << ".." << range.second << ": sound " << iSound << ", named damage "
            << iNamed << ", values changed " << iChanged << ", rows dropped as deleted " << iDropped
            << ", rows lost without a word " << iLost << "\n";
        for (const std::string& s : changed)
            out << "  changed: " << s;
        for (const std::string& s : lost)
            out << "  lost: " << s;
        out << "  messages without an object: " << iNameless << "\n";
        for (const std::string& s : nameless)
            out << "  without an object: " << s;
        return out.str();
    }
};

// A shard that only reads its database takes the shared one of the builder
// cache (sharedSample); one that changes a file builds its own (buildSample).
class Db2zalFuzz : public Db2zalFixture, public testing::WithParamInterface<int>
{};

// One object of a backup image as the builder's manifest lists it: where
// it starts in the image's first file, its size, type, tablespace and token.
struct ListedObject
{
    uint64_t ullPos = 0;
    uint32_t ulSize = 0;
    int iType = 0, iTablespace = 0, iToken = 0;
};

inline std::vector<ListedObject> listedObjects(const std::string& strManifest, int iBackup)
{
    std::string strCommand =
        "/usr/bin/python3 -c 'import json,sys\nfor o in json.load(open(sys.argv[1]))[\"backups\"][" +
        std::to_string(iBackup) +
        "][\"files\"][0][\"objects\"]: print(o[\"pos\"], o[\"objsize\"], o[\"type\"], "
        "o[\"tablespace\"], o[\"token\"])' " +
        quote(strManifest);
    std::vector<ListedObject> v;
    FILE* pf = popen(strCommand.c_str(), "r");
    if (pf == nullptr)
        return v;
    unsigned long long ullPos = 0;
    unsigned ulSize = 0;
    int iType = 0, iTablespace = 0, iToken = 0;
    while (std::fscanf(pf, "%llu %u %d %d %d", &ullPos, &ulSize, &iType, &iTablespace, &iToken) == 5)
        v.push_back({ullPos, ulSize, iType, iTablespace, iToken});
    pclose(pf);
    return v;
}

} // namespace db2zaltest
