// The text the files give a REAL or DOUBLE, worked out with printf alone: the
// fewest significant digits whose text reads back (strtof for a REAL) as the
// value, in the scientific form of ASC fields or placed as %G places it
// (fixed for decimal exponents from -4 to below 6 or 15) for DELIMITED.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace floattext {

// The scientific text ("1.6777216E+07") in the fewest digits that read back.
inline std::string scientific(double d, bool boReal)
{
    char ac[64];
    for (int k = 1; k <= 17; k++) {
        std::snprintf(ac, sizeof ac, "%.*E", k - 1, d);
        if (boReal ? std::strtof(ac, nullptr) == static_cast<float>(d) : std::strtod(ac, nullptr) == d)
            break;
    }
    return ac;
}

// The ASC field: the scientific text right-aligned in 24 characters.
inline std::string asc(double d, bool boReal)
{
    std::string str = scientific(d, boReal);
    return std::string(str.size() < 24 ? 24 - str.size() : 0, ' ') + str;
}

// The DELIMITED field.
inline std::string delimited(double d, bool boReal)
{
    std::string str = scientific(d, boReal);
    size_t ulE = str.find('E');
    int iExp = std::atoi(str.c_str() + ulE + 1);
    if (iExp < -4 || iExp >= (boReal ? 6 : 15))
        return str;
    size_t ulDigits = ulE - (str[0] == '-' ? 1 : 0) - (str.find('.') < ulE ? 1 : 0);
    int iDecimals = static_cast<int>(ulDigits) - 1 - iExp;
    char ac[64];
    std::snprintf(ac, sizeof ac, "%.*f", iDecimals > 0 ? iDecimals : 0, d);
    return ac;
}

} // namespace floattext
