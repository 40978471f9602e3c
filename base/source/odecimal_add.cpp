// Decimal addition, subtraction, negation and comparison on the working form.
// Operands are copied before the result is written, so a result may be any of
// its operands. Magnitudes are handled as eight limbs from 10^27 down to 10^-36.
#include "odecimal.h"

// Limb i of the magnitude, i = 0 the lowest (fraction limb 3) to 7 (integer
// limb 3): the order in which carries and borrows run.
static int32_t& _decLimb(_dec* pd, int i)
{
    return i < 4 ? pd->apair[3 - i].iFrac : pd->apair[i - 4].iInt;
}

static int32_t _decLimbC(const _dec* pd, int i)
{
    return i < 4 ? pd->apair[3 - i].iFrac : pd->apair[i - 4].iInt;
}

static bool _decValid(const _dec* pd)
{
    return pd->iNbPair >= 1 && pd->iNbPair <= 4;
}

static bool _decIsZero(const _dec* pd)
{
    for (int i = 0; i < 8; i++) {
        if (_decLimbC(pd, i) != 0)
            return false;
    }
    return true;
}

// Compares magnitudes over all eight limbs (limbs beyond a pair count are 0).
static int _decCmpMagnitude(const _dec* pdA, const _dec* pdB)
{
    for (int i = 7; i >= 0; i--) {
        int32_t a = _decLimbC(pdA, i), b = _decLimbC(pdB, i);
        if (a != b)
            return a > b ? 1 : -1;
    }
    return 0;
}

static int _decHighestPair(const _dec* pd)
{
    for (int k = 3; k > 0; k--) {
        if (pd->apair[k].iInt != 0 || pd->apair[k].iFrac != 0)
            return k + 1;
    }
    return 1;
}

int decAdd(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept
{
    const _dec a = *pdA, b = *pdB;
    decClean(pdResult);
    // An overflowed or invalid operand never turns back into a number.
    if (!_decValid(&a) || !_decValid(&b)) {
        pdResult->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    int n = a.iNbPair > b.iNbPair ? a.iNbPair : b.iNbPair;

    if (a.iSign == b.iSign) {
        pdResult->iSign = a.iSign;
        int32_t iCarry = 0;
        for (int i = 0; i < 8; i++) {
            int32_t v = _decLimbC(&a, i) + _decLimbC(&b, i) + iCarry;
            iCarry = v >= kLIMIT_D9 ? 1 : 0;
            _decLimb(pdResult, i) = v - iCarry * kLIMIT_D9;
        }
        if (iCarry != 0) {
            pdResult->iNbPair = -1;
            return ODEC_RC_OVERFLOW;
        }
        // A carry out of the top integer limb in use opens the next pair.
        pdResult->iNbPair = (n < 4 && pdResult->apair[n].iInt != 0) ? n + 1 : n;
        // The sum of two zeros is a zero, and a zero is never negative.
        if (_decIsZero(pdResult))
            pdResult->iSign = 0;
        return 0;
    }

    // Different signs: the smaller magnitude is taken from the larger one.
    int iCmp = _decCmpMagnitude(&a, &b);
    if (iCmp == 0)
        return 0;
    const _dec& big = iCmp > 0 ? a : b;
    const _dec& small = iCmp > 0 ? b : a;
    int32_t iBorrow = 0;
    for (int i = 0; i < 8; i++) {
        int32_t v = _decLimbC(&big, i) - _decLimbC(&small, i) - iBorrow;
        iBorrow = v < 0 ? 1 : 0;
        _decLimb(pdResult, i) = v + iBorrow * kLIMIT_D9;
    }
    pdResult->iSign = big.iSign;
    pdResult->iNbPair = _decHighestPair(pdResult);
    return 0;
}

int decSub(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept
{
    _dec b = *pdB;
    b.iSign = b.iSign == 0 ? 1 : 0;
    return decAdd(pdResult, pdA, &b);
}

// The integer enters as a second decimal; the result keeps at least the
// decimal's pair count, as callers that size by it expect.
[[nodiscard]] static int _decAddBig(_dec* pdResult, const _dec* pdA, int64_t l)
{
    if (!_decValid(pdA)) {
        decClean(pdResult);
        pdResult->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    int iNbPair = pdA->iNbPair;
    _dec b;
    decFromBig(&b, l);
    int iRc = decAdd(pdResult, pdA, &b);
    if (iRc == 0 && pdResult->iNbPair < iNbPair)
        pdResult->iNbPair = iNbPair;
    return iRc;
}

int decAddInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept
{
    return _decAddBig(pdResult, pdA, i);
}

int decSubInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept
{
    return _decAddBig(pdResult, pdA, -static_cast<int64_t>(i));
}

void decNegate(_dec* pd) noexcept
{
    if (!_decIsZero(pd))
        pd->iSign = 1 - pd->iSign;
}

int decCmp(const _dec* pdA, const _dec* pdB) noexcept
{
    if (!_decValid(pdA) || !_decValid(pdB))
        return -2;
    if (pdA->iSign != pdB->iSign) {
        if (_decIsZero(pdA) && _decIsZero(pdB))
            return 0;
        return pdB->iSign - pdA->iSign;
    }
    int iCmp = _decCmpMagnitude(pdA, pdB);
    return pdA->iSign == 1 ? -iCmp : iCmp;
}

int decCmpInt(const _dec* pdA, int32_t i) noexcept
{
    if (!_decValid(pdA))
        return -2;
    _dec b;
    decFromInt(&b, i);
    return decCmp(pdA, &b);
}
