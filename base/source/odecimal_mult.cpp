// Decimal multiplication and the cut to a scale on the working form. Products
// are exact down to 10^-36 (lower digits are truncated, never rounded); a cut to
// a scale truncates too, as SQL decimal arithmetic does.
#include "odecimal.h"

#include "oassert.h"

// Limb at index i = position + 4: 0 is fraction limb 3 (10^-36), 3 fraction
// limb 0, 4 integer limb 0, 7 integer limb 3.
static int32_t _decAt(const _dec* pd, int i)
{
    return i < 4 ? pd->apair[3 - i].iFrac : pd->apair[i - 4].iInt;
}

static int32_t& _decAtRef(_dec* pd, int i)
{
    return i < 4 ? pd->apair[3 - i].iFrac : pd->apair[i - 4].iInt;
}

static bool _decValid(const _dec* pd)
{
    return pd->iNbPair >= 1 && pd->iNbPair <= 4;
}

static int _decHighestPair(const _dec* pd)
{
    for (int k = 3; k > 0; k--) {
        if (pd->apair[k].iInt != 0 || pd->apair[k].iFrac != 0)
            return k + 1;
    }
    return 1;
}

static bool _decIsZero(const _dec* pd)
{
    for (int i = 0; i < 8; i++) {
        if (_decAt(pd, i) != 0)
            return false;
    }
    return true;
}

int decMult(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept
{
    const _dec a = *pdA, b = *pdB;
    decClean(pdResult);
    if (!_decValid(&a) || !_decValid(&b)) {
        pdResult->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    // Sums per position -8..6 (index = ia + ib); eight products below 10^18 each
    // stay below 2^64.
    uint64_t aulSum[15] = {};
    for (int ia = 0; ia < 8; ia++) {
        uint64_t x = static_cast<uint32_t>(_decAt(&a, ia));
        if (x == 0)
            continue;
        for (int ib = 0; ib < 8; ib++) {
            uint32_t y = static_cast<uint32_t>(_decAt(&b, ib));
            if (y != 0)
                aulSum[ia + ib] += x * y;
        }
    }
    // The positions below 10^-36 only carry into the result; a digit at 10^36
    // or above is an overflow.
    uint64_t ulCarry = 0;
    bool boOverflow = false;
    for (int p = 0; p < 15; p++) {
        uint64_t v = aulSum[p] + ulCarry;
        ulCarry = v / kLIMIT_D9;
        int32_t iLimb = static_cast<int32_t>(v % kLIMIT_D9);
        if (p >= 4 && p < 12)
            _decAtRef(pdResult, p - 4) = iLimb;
        else if (p >= 12 && iLimb != 0)
            boOverflow = true;
    }
    if (boOverflow || ulCarry != 0) {
        decClean(pdResult);
        pdResult->iNbPair = -1;
        return ODEC_RC_OVERFLOW;
    }
    pdResult->iNbPair = _decHighestPair(pdResult);
    pdResult->iSign = _decIsZero(pdResult) ? 0 : (a.iSign ^ b.iSign) & 1;
    return 0;
}

int decMultInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept
{
    const _dec a = *pdA;
    decClean(pdResult);
    if (!_decValid(&a)) {
        pdResult->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    uint64_t m = i < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(i)) : static_cast<uint64_t>(i);
    uint64_t ulCarry = 0;
    for (int p = 0; p < 8; p++) {
        uint64_t v = static_cast<uint32_t>(_decAt(&a, p)) * m + ulCarry;
        _decAtRef(pdResult, p) = static_cast<int32_t>(v % kLIMIT_D9);
        ulCarry = v / kLIMIT_D9;
    }
    if (ulCarry != 0) {
        // Below 2^31: a limb below 10^9 times a magnitude of at most 2^31.
        pdResult->iReserved = static_cast<int32_t>(ulCarry);
        pdResult->iNbPair = -3;
        return ODEC_RC_OVERFLOW;
    }
    int iNbPair = _decHighestPair(pdResult);
    pdResult->iNbPair = iNbPair > a.iNbPair ? iNbPair : a.iNbPair;
    pdResult->iSign = _decIsZero(pdResult) ? 0 : (a.iSign ^ (i < 0 ? 1 : 0)) & 1;
    return 0;
}

static const int32_t aiAdjust[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

void decRound(_dec* pd, int iScale) noexcept
{
    OASSERT(iScale >= 0);
    if (iScale < 0 || iScale >= 36)
        return;
    int q = iScale / 9, r = iScale % 9;
    if (r != 0) {
        int32_t u = aiAdjust[9 - r];
        pd->apair[q].iFrac = pd->apair[q].iFrac / u * u;
        q++;
    }
    for (; q < 4; q++)
        pd->apair[q].iFrac = 0;
    // -0.5 cut to no fraction is a zero, and no zero is negative.
    if (_decIsZero(pd))
        pd->iSign = 0;
}
