// Where the tests find the shared reference files (DB2's own output files,
// kept outside the repository): $ZAL_REFERENCE_DIR, then shared/reference
// beside the checkout as CI lays it out (../shared), beside the directory that
// holds a worktree (../../shared), and beside the main checkout of a worktree
// or clone (found through git). A test that finds none says where it looked.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The directory of the kind ("ixf") that holds the file, or empty; the places
// tried are listed in *pstrLooked.
inline std::string referenceDir(const std::string& strKind, const std::string& strFile, std::string* pstrLooked)
{
    std::vector<std::string> vstrTried;
    if (const char* pzc = std::getenv("ZAL_REFERENCE_DIR"))
        vstrTried.push_back(std::string(pzc) + "/" + strKind);
    const std::string strSource = ZAL_SOURCE_DIR;
    vstrTried.push_back(strSource + "/../shared/reference/" + strKind);
    vstrTried.push_back(strSource + "/../../shared/reference/" + strKind);
    // A worktree's or clone's main checkout: the directory above its common .git.
    std::string strCommand = "git -C '" + strSource + "' rev-parse --path-format=absolute --git-common-dir 2>/dev/null";
    if (FILE* pfile = popen(strCommand.c_str(), "r")) {
        char acLine[4096] = {};
        if (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
            std::string strGit(acLine);
            while (!strGit.empty() && (strGit.back() == '\n' || strGit.back() == '/'))
                strGit.pop_back();
            std::filesystem::path main = std::filesystem::path(strGit).parent_path();
            vstrTried.push_back((main.parent_path() / "shared" / "reference" / strKind).string());
        }
        pclose(pfile);
    }
    std::string strLooked;
    for (const std::string& str : vstrTried) {
        if (std::filesystem::exists(str + "/" + strFile))
            return std::filesystem::weakly_canonical(str).string();
        strLooked += (strLooked.empty() ? "" : ", ") + str;
    }
    if (pstrLooked != nullptr)
        *pstrLooked = strLooked + " (set ZAL_REFERENCE_DIR to the reference directory)";
    return "";
}
