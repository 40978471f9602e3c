// Where the tests find the reference files (DB2's own output files): the
// copy the test tree carries (tests/data/reference), unless
// $ZAL_REFERENCE_DIR names another set to try the readers on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// The directory of the kind ("ixf") that holds the file, or empty; the place
// tried is given in *pstrLooked.
inline std::string referenceDir(const std::string& strKind, const std::string& strFile, std::string* pstrLooked)
{
    const char* pzcOther = std::getenv("ZAL_REFERENCE_DIR");
    std::string strDir =
        (pzcOther != nullptr ? std::string(pzcOther) : std::string(ZAL_SOURCE_DIR) + "/tests/data/reference") + "/" +
        strKind;
    if (std::filesystem::exists(strDir + "/" + strFile))
        return std::filesystem::weakly_canonical(strDir).string();
    if (pstrLooked != nullptr)
        *pstrLooked = strDir;
    return "";
}
