// Test helpers: working decimals from and to plain texts, written limb by limb so
// that the tests do not read values through the conversions they check.
#pragma once

#include "odecimal.h"

#include <string>
#include <string_view>

// "-123.45" into a working decimal; pair count the smallest that holds it, or
// iNbPair when given.
inline _dec decOf(std::string_view sv, int iNbPair = 0)
{
    _dec d{};
    d.iNbPair = 1;
    if (!sv.empty() && (sv[0] == '-' || sv[0] == '+')) {
        d.iSign = sv[0] == '-' ? 1 : 0;
        sv.remove_prefix(1);
    }
    size_t nPoint = sv.find('.');
    std::string_view svInt = sv.substr(0, nPoint);
    std::string_view svFrac = nPoint == std::string_view::npos ? std::string_view() : sv.substr(nPoint + 1);
    for (size_t n = 0; n < svInt.size(); n++) {
        size_t iFromRight = svInt.size() - 1 - n;
        int32_t& limb = d.apair[iFromRight / 9].iInt;
        int32_t w = 1;
        for (size_t k = 0; k < iFromRight % 9; k++)
            w *= 10;
        limb += (svInt[n] - '0') * w;
    }
    for (size_t n = 0; n < svFrac.size(); n++) {
        int32_t& limb = d.apair[n / 9].iFrac;
        int32_t w = 1;
        for (size_t k = 0; k < 8 - n % 9; k++)
            w *= 10;
        limb += (svFrac[n] - '0') * w;
    }
    for (int k = 3; k > 0; k--) {
        if (d.apair[k].iInt != 0 || d.apair[k].iFrac != 0) {
            d.iNbPair = k + 1;
            break;
        }
    }
    if (iNbPair != 0)
        d.iNbPair = iNbPair;
    return d;
}

// The value as the shortest text: "-123.45", "0", "-0" for a negative zero.
inline std::string decText(const _dec& d)
{
    std::string sInt, sFrac;
    for (int k = 3; k >= 0; k--) {
        std::string s = std::to_string(d.apair[k].iInt);
        sInt += std::string(9 - s.size(), '0') + s;
    }
    for (int k = 0; k < 4; k++) {
        std::string s = std::to_string(d.apair[k].iFrac);
        sFrac += std::string(9 - s.size(), '0') + s;
    }
    size_t nFirst = sInt.find_first_not_of('0');
    sInt = nFirst == std::string::npos ? "0" : sInt.substr(nFirst);
    size_t nLast = sFrac.find_last_not_of('0');
    sFrac = nLast == std::string::npos ? "" : sFrac.substr(0, nLast + 1);
    return (d.iSign == 1 ? "-" : "") + sInt + (sFrac.empty() ? "" : "." + sFrac);
}
