// Reads DELIMITED text back by the format's own rules: fields separated by the
// separator byte, a field that starts with the delimiter runs to the
// delimiter that is not doubled (each doubled delimiter inside is one byte of
// the value), a field without delimiters is its bytes, and an empty field
// without delimiters is NULL. For tests that check what a file holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

typedef std::vector<std::optional<std::string>> DelFields;

// The fields of one record (without its record end); none when the text
// breaks the rules (a delimited field not closed, or bytes after its close).
inline std::optional<DelFields> delReadRecord(const std::string& s, char cSep, char cDelim)
{
    DelFields fields;
    size_t i = 0;
    for (;;) {
        if (i < s.size() && s[i] == cDelim) {
            std::string sValue;
            for (i++;; i++) {
                if (i >= s.size())
                    return std::nullopt;
                if (s[i] == cDelim) {
                    if (i + 1 < s.size() && s[i + 1] == cDelim) {
                        sValue += cDelim;
                        i++;
                        continue;
                    }
                    i++;
                    break;
                }
                sValue += s[i];
            }
            if (i < s.size() && s[i] != cSep)
                return std::nullopt;
            fields.emplace_back(sValue);
        } else {
            size_t j = s.find(cSep, i);
            std::string sValue = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (sValue.empty())
                fields.emplace_back(std::nullopt);
            else
                fields.emplace_back(sValue);
            i = j == std::string::npos ? s.size() : j;
        }
        if (i >= s.size())
            return fields;
        i++; // the separator
    }
}

// The records of a whole file: each ends with strEnd, which may also occur
// inside a delimited field. None when the text breaks the rules or its last
// record has no end.
inline std::optional<std::vector<DelFields>> delReadFile(const std::string& s, char cSep, char cDelim,
                                                         const std::string& strEnd)
{
    std::vector<DelFields> records;
    size_t i = 0;
    while (i < s.size()) {
        // The record runs to the first record end that no delimited field holds.
        size_t j = i;
        bool boInside = false;
        for (; j < s.size(); j++) {
            if (!boInside && s.compare(j, strEnd.size(), strEnd) == 0)
                break;
            if (s[j] == cDelim) {
                if (boInside && j + 1 < s.size() && s[j + 1] == cDelim)
                    j++;
                else if (boInside || j == i || s[j - 1] == cSep)
                    boInside = !boInside;
            }
        }
        if (j >= s.size())
            return std::nullopt;
        std::optional<DelFields> fields = delReadRecord(s.substr(i, j - i), cSep, cDelim);
        if (!fields)
            return std::nullopt;
        records.push_back(*fields);
        i = j + strEnd.size();
    }
    return records;
}
