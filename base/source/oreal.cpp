// Hexadecimal (base-16 exponent, 24- or 56-bit fraction) and IEEE binary
// floating point conversions. HFP has neither infinities, NaNs nor denormals
// and a wider exponent range than IEEE single but a narrower one than double:
// values beyond a target's range are clamped to its largest magnitude or
// infinity, values below it lose their low bits toward zero.
#include "oreal.h"
#include "oreal_int.h"

#include "oassert.h"

#include <bit>
#include <cstring>

static constexpr uint32_t kHFP_MAX_SHORT = 0x7FFFFFFF;
static constexpr uint64_t kHFP_MAX_LONG = 0x7FFFFFFFFFFFFFFFULL;

void _realHFPSingle2BFPSingle(const void* pvIn, void* pvOut) noexcept
{
    uint32_t w;
    std::memcpy(&w, pvIn, sizeof w);
    uint32_t ulSign = w & 0x80000000u, ulFraction = w & 0x00FFFFFFu, ulOut = 0;
    if (ulFraction != 0) {
        int c = static_cast<int>((w >> 24) & 0x7F);
        int z = std::countl_zero(ulFraction) - 8;
        int e = 4 * (c - 64) + 127 - (z + 1);
        uint32_t ulMantissa = ulFraction << z; // leading one at bit 23
        if (e >= 255)
            ulOut = ulSign | 0x7F800000u;
        else if (e >= 1)
            ulOut = ulSign | static_cast<uint32_t>(e) << 23 | (ulMantissa & 0x007FFFFFu);
        else
            ulOut = ulSign | (1 - e < 24 ? ulMantissa >> (1 - e) : 0);
    }
    std::memcpy(pvOut, &ulOut, sizeof ulOut);
}

void _realBFPSingle2HFPSingle(const void* pvIn, void* pvOut) noexcept
{
    uint32_t w;
    std::memcpy(&w, pvIn, sizeof w);
    uint32_t ulSign = w & 0x80000000u, ulFraction = w & 0x007FFFFFu, ulOut = 0;
    int iField = static_cast<int>((w >> 23) & 0xFF);
    if (iField == 255) {
        ulOut = ulSign | kHFP_MAX_SHORT;
    } else if (iField != 0 || ulFraction != 0) {
        int e = iField - 127;
        uint32_t m = ulFraction | 0x00800000u;
        if (iField == 0) {
            // A denormal: bring its leading one to bit 23 as for a normal value.
            int k = std::countl_zero(ulFraction) - 8;
            m = ulFraction << k;
            e = -126 - k;
        }
        int r = e & 3; // e mod 4, also for a negative e
        int q = (e - r) / 4;
        ulOut = ulSign | static_cast<uint32_t>(q + 65) << 24 | (m >> (3 - r));
    }
    std::memcpy(pvOut, &ulOut, sizeof ulOut);
}

void _realHFPDouble2BFPDouble(const void* pvIn, void* pvOut) noexcept
{
    uint64_t w;
    std::memcpy(&w, pvIn, sizeof w);
    uint64_t ulSign = w & 0x8000000000000000ULL, ulFraction = w & 0x00FFFFFFFFFFFFFFULL, ulOut = 0;
    if (ulFraction != 0) {
        // Every HFP long value lies inside the double's normal range.
        int c = static_cast<int>((w >> 56) & 0x7F);
        int z = std::countl_zero(ulFraction) - 8;
        int e = 4 * (c - 64) + 1023 - (z + 1);
        uint64_t ulMantissa = ulFraction << z; // leading one at bit 55
        ulOut = ulSign | static_cast<uint64_t>(e) << 52 | ((ulMantissa >> 3) & 0x000FFFFFFFFFFFFFULL);
    }
    std::memcpy(pvOut, &ulOut, sizeof ulOut);
}

void _realBFPDouble2HFPDouble(const void* pvIn, void* pvOut) noexcept
{
    uint64_t w;
    std::memcpy(&w, pvIn, sizeof w);
    uint64_t ulSign = w & 0x8000000000000000ULL, ulOut = 0;
    int iField = static_cast<int>((w >> 52) & 0x7FF);
    if (iField == 0x7FF) {
        ulOut = ulSign | kHFP_MAX_LONG;
    } else if (iField != 0) { // denormals lie far below the HFP range: zero
        int e = iField - 1023;
        int r = e & 3;
        int c = (e - r) / 4 + 65;
        uint64_t F = ((w & 0x000FFFFFFFFFFFFFULL) | 0x0010000000000000ULL) << r;
        if (c > 127) {
            ulOut = ulSign | kHFP_MAX_LONG;
        } else if (c >= 0) {
            ulOut = ulSign | static_cast<uint64_t>(c) << 56 | F;
        } else if (-4 * c < 56) {
            // Below 16^-64 the fraction gives up a hex digit per step.
            ulOut = ulSign | (F >> (-4 * c));
        }
        if ((ulOut & 0x00FFFFFFFFFFFFFFULL) == 0)
            ulOut = 0;
    }
    std::memcpy(pvOut, &ulOut, sizeof ulOut);
}

static void _orealUnknownType()
{
#ifndef ZAL_LIBZALNET
    oassertFail("Unknown float type", __FILE__, __LINE__);
#endif
}

float orealConvertFloat(float fValue, int iDirection) noexcept
{
    float fOut = 0.0f;
    if (iDirection & OREAL_BFP_TO_HFP)
        _realBFPSingle2HFPSingle(&fValue, &fOut);
    else if (iDirection & OREAL_HFP_TO_BFP)
        _realHFPSingle2BFPSingle(&fValue, &fOut);
    else
        _orealUnknownType();
    return fOut;
}

double orealConvertDouble(double dValue, int iDirection) noexcept
{
    double dOut = 0.0;
    if (iDirection & OREAL_BFP_TO_HFP)
        _realBFPDouble2HFPDouble(&dValue, &dOut);
    else if (iDirection & OREAL_HFP_TO_BFP)
        _realHFPDouble2BFPDouble(&dValue, &dOut);
    else
        _orealUnknownType();
    return dOut;
}
