// Reads the layout of ASC records from the LOAD statement written for them,
// as a loader takes it: the record length, each field's first and last
// position and each NULL indicator's position. For tests that check what an
// ASC file holds.
#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Where the fields of an ASC record lie, as the LOAD statement names them:
// RECLEN=n, METHOD L (from to, ...) and NULL INDICATORS (pos, ...), 1-based,
// 0 for no indicator.
struct AscLayout
{
    size_t ulRecord = 0;
    std::vector<std::pair<size_t, size_t>> vField;
    std::vector<size_t> vIndicator;
};

inline std::vector<size_t> ascNumbersAfter(const std::string& strText, const std::string& strKey, char cEnd)
{
    std::vector<size_t> v;
    size_t ul = strText.find(strKey);
    if (ul == std::string::npos)
        return v;
    ul += strKey.size();
    size_t ulEnd = strText.find(cEnd, ul);
    std::string strList = strText.substr(ul, ulEnd == std::string::npos ? std::string::npos : ulEnd - ul);
    for (char& ch : strList)
        if (ch == ',')
            ch = ' ';
    std::istringstream in(strList);
    for (size_t ulNumber; in >> ulNumber;)
        v.push_back(ulNumber);
    return v;
}

inline AscLayout ascLayout(const std::string& strLoad)
{
    AscLayout layout;
    std::vector<size_t> v = ascNumbersAfter(strLoad, "RECLEN=", '\n');
    if (!v.empty())
        layout.ulRecord = v[0];
    v = ascNumbersAfter(strLoad, "METHOD L (", ')');
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        layout.vField.emplace_back(v[i], v[i + 1]);
    layout.vIndicator = ascNumbersAfter(strLoad, "NULL INDICATORS (", ')');
    return layout;
}
