// A database of the test-database builder (tools/db2build), built once per
// build tree and shared by every test process that asks for it by name: a
// lock keeps one builder at a time, and the key of what was built (the
// builder's sources, the description, the edits) decides whether the copy
// that is there is still good, so that a change of the builder rebuilds it.
#pragma once

#include "files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// A 64-bit FNV-1a of the text, in 16 hexadecimal digits: a short name for a
// key that a cache entry's directory can carry.
inline std::string builderHash(const std::string& strText)
{
    uint64_t ullHash = 14695981039346656037ull;
    for (char c : strText)
        ullHash = (ullHash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    char ac[17];
    std::snprintf(ac, sizeof ac, "%016llx", static_cast<unsigned long long>(ullHash));
    return ac;
}

// The builder's program and package, as one key text: the hash of each
// file's name and bytes, in name order.
inline std::string builderSourceKey()
{
    std::filesystem::path root = std::filesystem::path(ZAL_SOURCE_DIR) / "tools/db2build";
    std::vector<std::filesystem::path> files = {root / "db2build.py"};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "dbbuild", ec))
        if (entry.path().extension() == ".py")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string strAll;
    for (const auto& file : files)
        strAll += file.filename().string() + '\0' + readFile(file) + '\0';
    return builderHash(strAll);
}

struct BuilderDatabase
{
    std::string strOut;  // the builder's output directory
    std::string strFail; // empty, or why the database could not be made
};

// The database of the description under ZAL_BINARY_DIR/<name>-testdb/out,
// built now unless the copy there was built from the same key. The edits, when
// given, are a Python program run after the build with the path of the
// catalog database (db2.sqlite) as its argument.
inline BuilderDatabase builderDatabase(const std::string& strName, const std::string& strDescription,
                                       const std::string& strEdits = "")
{
    BuilderDatabase db;
    std::string strShared = std::string(ZAL_BINARY_DIR) + "/" + strName + "-testdb";
    db.strOut = strShared + "/out";
    std::filesystem::create_directories(strShared);
    int iLock = open((strShared + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (iLock < 0 || flock(iLock, LOCK_EX) != 0) {
        if (iLock >= 0)
            close(iLock);
        db.strFail = "no lock on " + strShared;
        return db;
    }
    std::string strKey = builderSourceKey() + '\n' + strDescription + '\n' + strEdits;
    std::string strBuilt = strShared + "/built";
    if (readFile(strBuilt) != strKey || !std::filesystem::exists(db.strOut + "/build.json")) {
        // The key goes only after a whole build: a failed or cut one is
        // built again by the next process.
        std::filesystem::remove(strBuilt);
        std::string strDesc = strShared + "/desc.json";
        std::ofstream(strDesc, std::ios::trunc) << strDescription;
        std::string strCmd = "/usr/bin/python3 " + std::string(ZAL_SOURCE_DIR) +
                             "/tools/db2build/db2build.py -q --force " + strDesc + " " + db.strOut;
        if (!strEdits.empty()) {
            std::ofstream(strShared + "/edits.py", std::ios::trunc) << strEdits;
            strCmd += " && /usr/bin/python3 " + strShared + "/edits.py " + db.strOut + "/db2.sqlite";
        }
        if (std::system(strCmd.c_str()) != 0)
            db.strFail = "the builder failed: " + strCmd;
        else
            std::ofstream(strBuilt, std::ios::trunc) << strKey;
    }
    close(iLock);
    return db;
}
