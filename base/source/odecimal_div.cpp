// Exact decimal division (long division on base-10^9 limbs), division by an
// integer, scaling by powers of ten and the limb-position operations. Quotients
// are truncated toward zero, first at 10^-36 and then at the caller's scale.
#include "odecimal.h"
#include "odecimal_int.h"

#include "oassert.h"

static constexpr bool FALSE = false;
static constexpr uint64_t B = kLIMIT_D9;

static bool _decValid(const _dec* pd)
{
    return pd->iNbPair >= 1 && pd->iNbPair <= 4;
}

// ---- limb positions -------------------------------------------------------

int32_t _decGetValue(const _dec* pd, int iPosition) noexcept
{
    if (iPosition >= -4 && iPosition <= -1)
        return pd->apair[-iPosition - 1].iFrac;
    if (iPosition >= 0 && iPosition <= 3)
        return pd->apair[iPosition].iInt;
    if (iPosition == 4)
        return pd->iReserved;
    if (iPosition != -5)
        OASSERT(FALSE);
    return 0;
}

void _decResetType(_dec* pd) noexcept
{
    if (pd->iNbPair < 0)
        return;
    pd->iNbPair = 1;
    for (int k = 3; k > 0; k--) {
        if (pd->apair[k].iInt > 0 || pd->apair[k].iFrac > 0) {
            pd->iNbPair = k + 1;
            break;
        }
    }
}

void _decSetValue(_dec* pd, int iPosition, int32_t iLimb) noexcept
{
    if (iPosition < -4 || iPosition > 4)
        return;
    if (iPosition == 4) {
        pd->iReserved = iLimb;
        if (iLimb > 0) {
            if (pd->iNbPair < -3)
                pd->iNbPair = -3;
        } else {
            _decResetType(pd);
        }
        return;
    }
    int k = iPosition < 0 ? -iPosition - 1 : iPosition;
    int32_t& iSlot = iPosition < 0 ? pd->apair[k].iFrac : pd->apair[k].iInt;
    int32_t iOther = iPosition < 0 ? pd->apair[k].iInt : pd->apair[k].iFrac;
    iSlot = iLimb;
    if (k == 0)
        return;
    if (iLimb > 0) {
        if (pd->iNbPair < k + 1)
            pd->iNbPair = k + 1;
    } else if (iOther == 0) {
        _decResetType(pd);
    }
}

int32_t _decGetHighValue(const _dec* pd, int* piPosition) noexcept
{
    for (int p = 4; p >= -4; p--) {
        int32_t v = _decGetValue(pd, p);
        if (v > 0) {
            *piPosition = p;
            return v;
        }
    }
    return 0;
}

int32_t _decGetLowValue(const _dec* pd, int* piPosition) noexcept
{
    for (int p = -4; p <= 4; p++) {
        int32_t v = _decGetValue(pd, p);
        if (v > 0) {
            *piPosition = p;
            return v;
        }
    }
    *piPosition = -5;
    return 0;
}

int _decGetSpread(const _dec* pd, int* piPosition) noexcept
{
    int iHigh = -5;
    _decGetHighValue(pd, &iHigh);
    *piPosition = iHigh;
    for (int p = -4; p <= 3; p++) {
        if (_decGetValue(pd, p) > 0)
            return iHigh - p + 1;
    }
    return 0;
}

void _decShiftValue(_dec* pd, int iCount) noexcept
{
    // Nine positions clear every limb: a larger count does the same, and
    // position arithmetic stays far from the integer limits.
    if (iCount > 9)
        iCount = 9;
    else if (iCount < -9)
        iCount = -9;
    if (iCount > 0) {
        for (int p = 4; p >= -4; p--) {
            int iFrom = p - iCount;
            _decSetValue(pd, p, iFrom >= -4 ? _decGetValue(pd, iFrom) : 0);
        }
    } else if (iCount < 0) {
        for (int p = -4; p <= 4; p++) {
            int iFrom = p - iCount;
            _decSetValue(pd, p, iFrom <= 4 ? _decGetValue(pd, iFrom) : 0);
        }
    }
}

// ---- division -------------------------------------------------------------

// The nine limbs of a magnitude, lowest first: index 0 is 10^-36, index 8 the
// excess limb. Negative words count as absent.
static void _decToLimbs(const _dec* pd, uint32_t* pul)
{
    for (int p = -4; p <= 4; p++) {
        int32_t v = _decGetValue(pd, p);
        pul[p + 4] = v > 0 ? static_cast<uint32_t>(v) : 0;
    }
}

static int _decLength(const uint32_t* pul, int n)
{
    while (n > 0 && pul[n - 1] == 0)
        n--;
    return n;
}

// Q = floor(N / V) on base-10^9 limbs, lowest first, by the classical long
// division with normalisation. nn >= nv >= 1, V's top limb non-zero, Q has
// nn - nv + 1 limbs, nn at most 13.
static void _decLongDivide(const uint32_t* pulN, int nn, const uint32_t* pulV, int nv, uint32_t* pulQ)
{
    if (nv == 1) {
        uint64_t r = 0;
        for (int i = nn - 1; i >= 0; i--) {
            uint64_t v = r * B + pulN[i];
            pulQ[i] = static_cast<uint32_t>(v / pulV[0]);
            r = v % pulV[0];
        }
        return;
    }
    // Scaling both by d makes V's top limb at least B / 2, so that the trial
    // quotient of two limbs by one is at most two too large.
    uint64_t d = B / (static_cast<uint64_t>(pulV[nv - 1]) + 1);
    int64_t u[14];
    uint64_t av[13];
    uint64_t c = 0;
    for (int i = 0; i < nn; i++) {
        uint64_t x = pulN[i] * d + c;
        u[i] = static_cast<int64_t>(x % B);
        c = x / B;
    }
    u[nn] = static_cast<int64_t>(c);
    c = 0;
    for (int i = 0; i < nv; i++) {
        uint64_t x = pulV[i] * d + c;
        av[i] = x % B;
        c = x / B;
    }
    {
        uint64_t v = av[nv - 1];
        OASSERT(v >= kLIMIT_D9 / 2);
    }

    for (int j = nn - nv; j >= 0; j--) {
        uint64_t ulNum = static_cast<uint64_t>(u[j + nv]) * B + static_cast<uint64_t>(u[j + nv - 1]);
        uint64_t q = ulNum / av[nv - 1];
        uint64_t r = ulNum % av[nv - 1];
        while (q >= B || q * av[nv - 2] > r * B + static_cast<uint64_t>(u[j + nv - 2])) {
            q--;
            r += av[nv - 1];
            if (r >= B)
                break;
        }
        // U(j..j+nv) -= q * V, keeping each limb in 0..B-1 with a floor borrow.
        int64_t k = 0;
        for (int i = 0; i < nv; i++) {
            uint64_t p = q * av[i];
            int64_t t = u[i + j] - static_cast<int64_t>(p % B) - k;
            int64_t fl = t >= 0 ? 0 : -((-t + static_cast<int64_t>(B) - 1) / static_cast<int64_t>(B));
            u[i + j] = t - fl * static_cast<int64_t>(B);
            k = static_cast<int64_t>(p / B) - fl;
        }
        u[j + nv] -= k;
        if (u[j + nv] < 0) {
            // q was one too large: add V back.
            q--;
            uint64_t cc = 0;
            for (int i = 0; i < nv; i++) {
                uint64_t s = static_cast<uint64_t>(u[i + j]) + av[i] + cc;
                u[i + j] = static_cast<int64_t>(s % B);
                cc = s / B;
            }
            u[j + nv] += static_cast<int64_t>(cc);
        }
        pulQ[j] = static_cast<uint32_t>(q);
    }
}

static bool _decIsZeroLimbs(const _dec* pd)
{
    for (int k = 0; k < 4; k++) {
        if (pd->apair[k].iInt != 0 || pd->apair[k].iFrac != 0)
            return false;
    }
    return true;
}

// Stores a quotient given in units of 10^-36 (limbs lowest first); false when
// it reaches 10^36.
static bool _decFromQuotient(_dec* pd, const uint32_t* pulQ, int nq, int iSign)
{
    decClean(pd);
    for (int i = 8; i < nq; i++) {
        if (pulQ[i] != 0) {
            pd->iNbPair = -1;
            return false;
        }
    }
    for (int i = 0; i < 8 && i < nq; i++)
        _decSetValue(pd, i - 4, static_cast<int32_t>(pulQ[i]));
    pd->iSign = iSign;
    return true;
}

int _decDivInt(_dec* pdResult, const _dec* pdA, int32_t iDivisor) noexcept
{
    if (iDivisor == 0)
        return ODEC_RC_DIVZERO;
    uint32_t aulN[9];
    _decToLimbs(pdA, aulN);
    int iSign = (pdA->iSign ^ (iDivisor < 0 ? 1 : 0)) & 1;
    uint32_t ulV = iDivisor < 0 ? 0u - static_cast<uint32_t>(iDivisor) : static_cast<uint32_t>(iDivisor);
    int nn = _decLength(aulN, 9);
    uint32_t aulQ[9] = {};
    if (nn > 0)
        _decLongDivide(aulN, nn, &ulV, 1, aulQ);
    if (!_decFromQuotient(pdResult, aulQ, 9, iSign))
        return ODEC_RC_OVERFLOW;
    if (_decIsZeroLimbs(pdResult))
        pdResult->iSign = 0;
    return 0;
}

int _decDivKnuth(_dec* pdResult, const _dec* pdA, const _dec* pdB, int iScale) noexcept
{
    uint32_t aulV[9];
    _decToLimbs(pdB, aulV);
    int nv = _decLength(aulV, 9);
    if (nv == 0)
        return ODEC_RC_DIVZERO;
    int iSign = (pdA->iSign ^ pdB->iSign) & 1;

    // Both operands count units of 10^-36; four zero limbs below the dividend
    // make the quotient count them too.
    uint32_t aulN[13] = {};
    _decToLimbs(pdA, aulN + 4);
    int nn = _decLength(aulN, 13);
    uint32_t aulQ[13] = {};
    int nq = 0;
    if (nn >= nv) {
        nq = nn - nv + 1;
        _decLongDivide(aulN, nn, aulV, nv, aulQ);
    }
    if (!_decFromQuotient(pdResult, aulQ, nq, iSign))
        return ODEC_RC_OVERFLOW;
    if (iScale >= 0)
        decRound(pdResult, iScale);
    _decResetType(pdResult);
    // A quotient truncated to nothing is an ordinary zero.
    if (_decIsZeroLimbs(pdResult))
        pdResult->iSign = 0;
    return 0;
}

int decDiv(_dec* pdResult, const _dec* pdA, const _dec* pdB, int iScale) noexcept
{
    if (!_decValid(pdA) || !_decValid(pdB)) {
        decClean(pdResult);
        pdResult->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    if (iScale < 0)
        iScale = 35;
    int iRc = _decDivKnuth(pdResult, pdA, pdB, iScale > 36 ? 36 : iScale);
    if (iRc == ODEC_RC_DIVZERO) {
        decClean(pdResult);
        pdResult->iNbPair = -2;
    }
    return iRc;
}

// ---- powers of ten --------------------------------------------------------

static const uint64_t aulPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

int _decMultPow10(_dec* pd, int32_t iExponent) noexcept
{
    if (iExponent < 0)
        return -1;
    if (!_decValid(pd))
        return 0;
    int iNbPair = pd->iNbPair;
    uint32_t aul[9];
    _decToLimbs(pd, aul); // index 8, the excess limb, is not part of a valid value
    int n = _decLength(aul, 8);
    int iWhole = iExponent / 9;
    int r = iExponent % 9;
    // A non-zero value times 10^72 or more is at least 10^36.
    bool boOverflow = n > 0 && iWhole >= 8;
    uint32_t aulOut[8] = {};
    if (!boOverflow && n > 0) {
        uint64_t c = 0;
        for (int i = 0; i + iWhole < 8; i++) {
            uint64_t x = aul[i] * aulPow10[r] + c;
            aulOut[i + iWhole] = static_cast<uint32_t>(x % B);
            c = x / B;
        }
        boOverflow = c != 0 || _decLength(aul, 8) > 8 - iWhole;
    }
    if (boOverflow) {
        int iSign = pd->iSign;
        decClean(pd);
        pd->iSign = iSign;
        pd->iNbPair = -1;
        return 0;
    }
    // A stored negative zero (a sign nibble D on zero digits) comes out positive.
    int iSign = n > 0 ? pd->iSign : 0;
    decClean(pd);
    for (int i = 0; i < 8; i++)
        _decSetValue(pd, i - 4, static_cast<int32_t>(aulOut[i]));
    pd->iSign = iSign;
    // The pairs the value moved into stay counted, even for a zero.
    int iMoved = iNbPair + (iWhole < 4 ? iWhole : 4);
    if (pd->iNbPair < iMoved)
        pd->iNbPair = iMoved > 4 ? 4 : iMoved;
    return 0;
}

int _decTest() noexcept
{
    _dec decA, decB, decQ;
    decFromInt(&decA, 22);
    decFromInt(&decB, 1);
    decB.apair[0].iFrac = 100000000;
    for (int i = 0; i < 100000; i++)
        (void)decDiv(&decQ, &decA, &decB, 15); // a timing loop: the quotient is not used
    return 22;
}
