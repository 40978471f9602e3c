// Database directory files for tests: the header, 256-byte entries and the
// stamp again at the end, at the offsets the readers take the fields from.
#pragma once

#include <string>
#include <vector>

namespace dbdir_file {

struct Entry
{
    std::string name;
    std::string subDir; // of a partition's local directory
    std::string path;   // of the system directory
    char cType = '0';   // '0' a database of the instance, '1' one catalogued from elsewhere
};

inline void put(std::string* pstr, size_t ulAt, const std::string& strField)
{
    pstr->replace(ulAt, strField.size(), strField);
}

// The file of the entries; a stamp at the end that differs from the header's
// when boStampOk is false.
inline std::string image(const std::vector<Entry>& entries, bool boStampOk = true, int iDeleted = 0)
{
    std::string str(208, '\0');
    str[18] = 0;
    str[19] = 1;
    str[20] = static_cast<char>(entries.size() >> 8);
    str[21] = static_cast<char>(entries.size());
    str[24] = static_cast<char>(iDeleted >> 8);
    str[25] = static_cast<char>(iDeleted);
    put(&str, 28, "STMP");
    for (const Entry& e : entries) {
        std::string strEntry(256, '\0');
        put(&strEntry, 0, (e.name + std::string(8, ' ')).substr(0, 8));
        put(&strEntry, 9, e.name);
        put(&strEntry, 19, e.subDir);
        put(&strEntry, 28, e.path);
        strEntry[244] = e.cType;
        str += strEntry;
    }
    str += std::string(2 * static_cast<size_t>(iDeleted), '\0');
    return str + (boStampOk ? "STMP" : "PMTS");
}

} // namespace dbdir_file
