// Decimal values: the packed stored form, the working form of base-10^9 limbs,
// and the conversions between them, texts, integers and doubles. Relies on the
// caller owning every record; digits are written by hand, never through the
// locale.
#include "odecimal.h"
#include "odecimal_int.h"

#include "oassert.h"
#include "ochar.h"

#include <cmath>
#include <cstring>
#include <new>

// Start-up sets it from the run's settings; '.' until then.
char gwcDecimal = '.';

// Names an impossible state in assertion reports.
static constexpr bool FALSE = false;

// Entry n (1..9): the largest value of n digits.
static const int32_t aMaxCompIntValues[10] = {0, 9, 99, 999, 9999, 99999, 999999, 9999999, 99999999, 999999999};
// Entry n (1..9): 10^(9-n); a fraction limb whose digits after the n-th are all
// zero is a multiple of it.
static const int32_t aMaxCompDecValues[10] = {0, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
static const int32_t aiPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// ---- stored form ----------------------------------------------------------

odec* odecCreate() noexcept
{
    return new (std::nothrow) odec{};
}

void odecDestroy(odec* pdec) noexcept
{
    delete pdec;
}

void odecClean(odec* pdec) noexcept
{
    OASSERT(pdec != NULL);
    pdec->ucPrecision = 0;
    pdec->ucScale = 0;
}

uint8_t* odecGetValue(odec* pdec) noexcept
{
    OASSERT(pdec != NULL);
    OASSERT(pdec->ucPrecision < 32);
    return pdec->aucValue + sizeof(pdec->aucValue) - (pdec->ucPrecision & 31) / 2 - 1;
}

// Nibble k counted from the end of the field: 0 is the sign, 1 the last digit.
static void _odecSetNibble(odec* pdec, int k, int iNibble)
{
    uint8_t& uc = pdec->aucValue[15 - k / 2];
    if (k & 1)
        uc = static_cast<uint8_t>((uc & 0x0F) | (iNibble << 4));
    else
        uc = static_cast<uint8_t>((uc & 0xF0) | iNibble);
}

int odecInitFromFixed(odec* pdec, const char* pcIn, uint16_t usPrecision, uint16_t usScale) noexcept
{
    OASSERT(pdec != NULL);
    OASSERT(pcIn != NULL);
    pdec->ucPrecision = static_cast<uint8_t>(usPrecision);
    pdec->ucScale = static_cast<uint8_t>(usScale);
    std::memset(pdec->aucValue, 0, 15);
    pdec->aucValue[15] = pcIn[0] == '-' ? 0x0B : 0x0C;
    // The field holds 31 digits and a sign nibble at most.
    if (usPrecision > 31 || usScale > usPrecision)
        return ODEC_RC_OVERFLOW;

    const char* pcDigits = (pcIn[0] == '-' || pcIn[0] == '+') ? pcIn + 1 : pcIn;
    size_t nLength = std::strlen(pcDigits);
    const char* pcPoint = std::strchr(pcDigits, gwcDecimal);
    size_t ni = pcPoint != nullptr ? static_cast<size_t>(pcPoint - pcDigits) : nLength;
    size_t nf = pcPoint != nullptr ? nLength - ni - 1 : 0;
    for (size_t n = 0; n < nLength; n++) {
        if (pcDigits + n != pcPoint && (pcDigits[n] < '0' || pcDigits[n] > '9'))
            return ODEC_RC_INVALID;
    }
    if (ni > static_cast<size_t>(usPrecision - usScale) || nf > usScale)
        return ODEC_RC_OVERFLOW;

    // Missing fraction digits are the zeros already in place.
    int k = 1 + (usScale - static_cast<int>(nf));
    bool boZero = true;
    for (size_t n = nf; n > 0; n--) {
        _odecSetNibble(pdec, k++, pcPoint[n] - '0');
        boZero = boZero && pcPoint[n] == '0';
    }
    for (size_t n = ni; n > 0; n--) {
        _odecSetNibble(pdec, k++, pcDigits[n - 1] - '0');
        boZero = boZero && pcDigits[n - 1] == '0';
    }
    // A zero has no sign: -0.4 cut to DECIMAL(2,0) is stored as +0.
    if (boZero)
        _odecSetNibble(pdec, 0, 0x0C);
    return 0;
}

int odecInitFromDec(const _dec* pd, odec* pdec, uint16_t usPrecision, uint16_t usScale) noexcept
{
    _dec dec;
    decSet(&dec, pd);
    // Sign, 36 integer digits, point, 36 fraction digits, blank.
    char acText[80];
    if (usPrecision > 31 || usScale > usPrecision)
        return odecInitFromFixed(pdec, "", usPrecision, usScale);
    // An overflowed or invalid value has no digits to store: never a zero.
    if (dec.iNbPair < 1 || dec.iNbPair > 4) {
        // The value is refused whatever clearing the target gives.
        (void)odecInitFromFixed(pdec, "", usPrecision, usScale);
        return ODEC_RC_INVALID;
    }
    dec2string(&dec, acText, usPrecision, usScale, gwcDecimal, DEC2STRING_SIGN | DEC2STRING_POINT);
    // Ends after the last fraction digit: drops the blank of a positive value.
    acText[usPrecision + 1 + (dec.iSign == 1 ? 1 : 0)] = '\0';
    return odecInitFromFixed(pdec, acText, usPrecision, usScale);
}

ochar* odecCreateChar(const odec* pdec, char cDecimal, uint16_t usCCSID) noexcept
{
    OASSERT(pdec->ucPrecision < 32);
    OASSERT(pdec->ucScale < pdec->ucPrecision);
    int p = pdec->ucPrecision & 31, s = pdec->ucScale < p ? pdec->ucScale : 0;
    const uint8_t* puc = pdec->aucValue + 15 - p / 2;
    int iSign = puc[p / 2] & 0x0F;
    char acText[34];
    char* pc = acText;
    *pc++ = (iSign == 0x0B || iSign == 0x0D) ? '-' : '+';
    // Digit d is nibble d + 1 for an even precision, whose first nibble pads.
    for (int d = 0, iNibble = (p & 1) ? 0 : 1; d < p; d++, iNibble++) {
        if (d == p - s)
            *pc++ = cDecimal;
        uint8_t uc = puc[iNibble >> 1];
        *pc++ = static_cast<char>('0' + ((iNibble & 1) ? (uc & 0x0F) : (uc >> 4)));
    }
    if (s == 0)
        *pc++ = cDecimal;
    return ocharCreateFromFixed(acText, static_cast<int>(pc - acText), usCCSID);
}

// ---- working form ---------------------------------------------------------

void decClean(_dec* pd) noexcept
{
    *pd = _dec{};
    pd->iNbPair = 1;
}

void decSet(_dec* pdTo, const _dec* pdFrom) noexcept
{
    *pdTo = *pdFrom;
}

static int _decPairsFor(int iDigits)
{
    return iDigits <= 9 ? 1 : iDigits <= 18 ? 2 : iDigits <= 27 ? 3 : 4;
}

// What a byte can be in a packed value: bit 0 two digits, bit 1 a digit and
// a sign (the last byte), bit 2 the pad 0 and a digit (the first byte of an
// even precision).
static const struct _decPackedByte
{
    uint8_t a[256];
    constexpr _decPackedByte() : a()
    {
        for (int i = 0; i < 256; i++)
            a[i] = static_cast<uint8_t>(((i >> 4) <= 9 && (i & 15) <= 9 ? 1 : 0) |
                                        ((i >> 4) <= 9 && (i & 15) >= 10 ? 2 : 0) |
                                        ((i >> 4) == 0 && (i & 15) <= 9 ? 4 : 0));
    }
} gacPackedByte;

bool odecIsPacked(const uint8_t* puc, int32_t iPrecision) noexcept
{
    // Run for every value of every row: the bytes' classes are joined
    // without a branch.
    int32_t n = iPrecision / 2;
    uint32_t ulAll = gacPackedByte.a[puc[n]] >> 1;
    for (int32_t i = 0; i < n; i++)
        ulAll &= gacPackedByte.a[puc[i]];
    uint32_t ulPad = (iPrecision & 1) != 0 ? 1u : gacPackedByte.a[puc[0]] >> 2;
    return (ulAll & ulPad & 1u) != 0;
}

int decInitFromInternal(_dec* pd, const uint8_t* pucPacked, int iPrecision, int iScale) noexcept
{
    decClean(pd);
    int ni = iPrecision - iScale;
    if (iPrecision < 1 || iPrecision > 36 || iScale < 0 || iScale > iPrecision || ni > 36) {
        pd->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    // Digit d (0 first) of the value is nibble d + (p even) of the bytes.
    int iNibble = (iPrecision & 1) ? 0 : 1;
    auto nextDigit = [&]() {
        uint8_t uc = pucPacked[iNibble >> 1];
        int iDigit = (iNibble & 1) ? (uc & 0x0F) : (uc >> 4);
        iNibble++;
        return iDigit;
    };
    int iBad = 0;

    // The top integer limb takes ni mod 9 digits (9 when it divides), the others 9.
    int iLimb = (ni + 8) / 9 - 1;
    int iInLimb = ni - 9 * iLimb;
    for (; iLimb >= 0; iLimb--, iInLimb = 9) {
        int32_t v = 0;
        for (int n = 0; n < iInLimb; n++) {
            int iDigit = nextDigit();
            iBad |= iDigit > 9;
            v = v * 10 + iDigit;
        }
        pd->apair[iLimb].iInt = v;
    }
    // Fraction digits fill limbs from the left: a short last limb is scaled up.
    for (int iDone = 0, k = 0; iDone < iScale; k++) {
        int iInFrac = iScale - iDone < 9 ? iScale - iDone : 9;
        int32_t v = 0;
        for (int n = 0; n < iInFrac; n++) {
            int iDigit = nextDigit();
            iBad |= iDigit > 9;
            v = v * 10 + iDigit;
        }
        pd->apair[k].iFrac = v * aiPow10[9 - iInFrac];
        iDone += iInFrac;
    }
    int iSignNibble = pucPacked[iPrecision / 2] & 0x0F;
    if (iBad || iSignNibble <= 9) {
        decClean(pd);
        pd->iNbPair = -2;
        return ODEC_RC_INVALID;
    }
    pd->iNbPair = _decPairsFor(ni > iScale ? ni : iScale);
    pd->iSign = (iSignNibble == 0x0B || iSignNibble == 0x0D) ? 1 : 0;
    return 0;
}

void decFromInt(_dec* pd, int32_t i) noexcept
{
    decFromBig(pd, i);
}

void decFromBig(_dec* pd, int64_t l) noexcept
{
    decClean(pd);
    pd->iSign = l < 0 ? 1 : 0;
    // Exact for the smallest value: its magnitude fits the unsigned type.
    uint64_t m = l < 0 ? 0 - static_cast<uint64_t>(l) : static_cast<uint64_t>(l);
    pd->apair[0].iInt = static_cast<int32_t>(m % kLIMIT_D9);
    pd->apair[1].iInt = static_cast<int32_t>(m / kLIMIT_D9 % kLIMIT_D9);
    pd->apair[2].iInt = static_cast<int32_t>(m / kLIMIT_D9 / kLIMIT_D9);
    pd->iNbPair = pd->apair[2].iInt != 0 ? 3 : pd->apair[1].iInt != 0 ? 2 : 1;
}

int dec2int(const _dec* pd, int32_t* pi) noexcept
{
    *pi = 0;
    if (pd->iNbPair < 1 || pd->iNbPair > 4)
        return -1;
    if (pd->apair[3].iInt != 0 || pd->apair[2].iInt != 0 || pd->apair[1].iInt > 2)
        return -1;
    int64_t m = static_cast<int64_t>(pd->apair[1].iInt) * kLIMIT_D9 + pd->apair[0].iInt;
    int64_t l = pd->iSign == 1 ? -m : m;
    if (l > INT32_MAX || l < INT32_MIN)
        return -1;
    *pi = static_cast<int32_t>(l);
    return 0;
}

int dec2Double(const _dec* pd, double* pdbl) noexcept
{
    if (pd->iNbPair < 1)
        return -1;
    double d = pd->apair[3].iFrac * 1e-36;
    d += pd->apair[2].iFrac * 1e-27;
    d += pd->apair[1].iFrac * 1e-18;
    d += pd->apair[0].iFrac * 1e-9;
    d += pd->apair[0].iInt;
    d += pd->apair[1].iInt * 1e9;
    d += pd->apair[2].iInt * 1e18;
    d += pd->apair[3].iInt * 1e27;
    if (pd->iSign == 1)
        d = d * -1.0;
    *pdbl = d;
    return 0;
}

// Bits k to k + 127 of a 192-bit number held in three words, lowest first.
static unsigned __int128 _decShift192(const uint64_t aw[3], int k)
{
    uint64_t aulOut[2] = {0, 0};
    int q = k / 64, r = k % 64;
    for (int i = 0; i < 2; i++) {
        uint64_t ulLow = i + q < 3 ? aw[i + q] >> r : 0;
        uint64_t ulHigh = r != 0 && i + q + 1 < 3 ? aw[i + q + 1] << (64 - r) : 0;
        aulOut[i] = ulLow | ulHigh;
    }
    return static_cast<unsigned __int128>(aulOut[1]) << 64 | aulOut[0];
}

// Four base-10^9 limbs of a value below 10^36, the highest first.
static void _decSplit36(unsigned __int128 u, int32_t aiLimb[4])
{
    for (int k = 3; k >= 0; k--) {
        aiLimb[k] = static_cast<int32_t>(u % kLIMIT_D9);
        u /= kLIMIT_D9;
    }
}

int decFromDouble(_dec* pd, double d) noexcept
{
    decClean(pd);
    if (std::isnan(d))
        return 0;
    if (d < 0) {
        pd->iSign = 1;
        d = -d;
    }
    const unsigned __int128 u36 = static_cast<unsigned __int128>(1000000000000000000ULL) * 1000000000000000000ULL;
    if (std::isinf(d)) {
        pd->iNbPair = -1;
        return -1;
    }
    // d is exactly m * 2^e with an integer m below 2^53: its integer part and
    // the first 36 digits of its fraction come out exact in integer arithmetic.
    int iExponent = 0;
    double dFraction = std::frexp(d, &iExponent);
    auto m = static_cast<uint64_t>(std::ldexp(dFraction, 53));
    int e = iExponent - 53;
    unsigned __int128 uInteger = 0, uFraction = 0;
    if (e >= 0) {
        // 2^120 is above 10^36: such a double never fits.
        if (e > 67 || (uInteger = static_cast<unsigned __int128>(m) << e) >= u36) {
            pd->iNbPair = -1;
            return -1;
        }
    } else {
        int k = -e;
        uInteger = k < 64 ? m >> k : 0;
        uint64_t ulBits = k < 64 ? m & ((uint64_t{1} << k) - 1) : m;
        // floor(bits * 10^36 / 2^k): the product has at most 173 bits.
        unsigned __int128 uA = static_cast<unsigned __int128>(ulBits) * 1000000000000000000ULL;
        unsigned __int128 uLow = static_cast<unsigned __int128>(static_cast<uint64_t>(uA)) * 1000000000000000000ULL;
        unsigned __int128 uHigh =
            static_cast<unsigned __int128>(static_cast<uint64_t>(uA >> 64)) * 1000000000000000000ULL;
        unsigned __int128 uMiddle = (uLow >> 64) + static_cast<uint64_t>(uHigh);
        const uint64_t aw[3] = {static_cast<uint64_t>(uLow), static_cast<uint64_t>(uMiddle),
                                static_cast<uint64_t>((uHigh >> 64) + (uMiddle >> 64))};
        uFraction = k < 192 ? _decShift192(aw, k) : 0;
    }
    int32_t aiInteger[4], aiFraction[4];
    _decSplit36(uInteger, aiInteger);
    _decSplit36(uFraction, aiFraction);
    for (int k = 0; k < 4; k++) {
        pd->apair[k].iInt = aiInteger[3 - k];
        pd->apair[k].iFrac = aiFraction[k];
        if (pd->apair[k].iInt != 0 || pd->apair[k].iFrac != 0)
            pd->iNbPair = k + 1;
    }
    // A negative value cut to nothing is a zero, never a negative one.
    if (uInteger == 0 && uFraction == 0)
        pd->iSign = 0;
    return 0;
}

// ---- texts ----------------------------------------------------------------

void _int2StringR(int32_t iValue, int iNbDigits, char* pcOut) noexcept
{
    OASSERT(iNbDigits <= 9);
    uint32_t v = static_cast<uint32_t>(iValue);
    for (int n = iNbDigits - 1; n >= 0; n--) {
        pcOut[n] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
}

void _int2StringL(int32_t iValue, int iNbDigits, char* pcOut) noexcept
{
    OASSERT(iNbDigits <= 9);
    if (iNbDigits < 0 || iNbDigits > 9)
        return;
    _int2StringR(static_cast<int32_t>(static_cast<uint32_t>(iValue) / aiPow10[9 - iNbDigits]), iNbDigits, pcOut);
}

void dec2string(const _dec* pd, char* pcOut, uint16_t usPrecision, uint16_t usScale, char cDecimal, int iFlags) noexcept
{
    if ((iFlags & (DEC2STRING_SIGN | DEC2STRING_LETTER)) && pd->iSign != 0 && pd->iSign != 1)
        OASSERT(FALSE);
    int ni = usPrecision - usScale;
    OASSERT(ni >= 0 && ni <= 36 && usScale <= 36);
    if (ni < 0 || ni > 36 || usScale > 36)
        return;
    char* pc = pcOut;
    if ((iFlags & DEC2STRING_SIGN) && pd->iSign == 1)
        *pc++ = '-';
    int iLimb = (ni + 8) / 9 - 1;
    for (int iInLimb = ni - 9 * iLimb; iLimb >= 0; iLimb--, iInLimb = 9) {
        _int2StringR(pd->apair[iLimb].iInt, iInLimb, pc);
        pc += iInLimb;
    }
    if (iFlags & DEC2STRING_POINT)
        *pc++ = cDecimal;
    for (int iDone = 0, k = 0; iDone < usScale; k++) {
        int iInFrac = usScale - iDone < 9 ? usScale - iDone : 9;
        _int2StringL(pd->apair[k].iFrac, iInFrac, pc);
        pc += iInFrac;
        iDone += iInFrac;
    }
    if ((iFlags & DEC2STRING_SIGN) && pd->iSign != 1)
        *pc++ = ' ';
    if (iFlags & DEC2STRING_LETTER)
        *pc++ = pd->iSign == 1 ? 'D' : 'C';
}

int decChangeFormatCheck(const _dec* pd, uint16_t usPrecision, uint16_t usScale, int iMode) noexcept
{
    if (pd->iNbPair < 1 || pd->iNbPair > 4) {
        OASSERT(FALSE);
        return ODEC_RC_OVERFLOW;
    }
    for (int k = pd->iNbPair - 1; k >= 0; k--) {
        if (pd->apair[k].iInt == 0)
            continue;
        int n = (usPrecision - usScale) - 9 * k;
        if (n <= 0 || (n <= 9 && pd->apair[k].iInt > aMaxCompIntValues[n]))
            return ODEC_RC_OVERFLOW;
        break;
    }
    if (iMode != 1)
        return 0;
    for (int k = pd->iNbPair - 1; k >= 0; k--) {
        if (pd->apair[k].iFrac == 0)
            continue;
        int n = usScale - 9 * k;
        if (n <= 0 || (n <= 9 && pd->apair[k].iFrac % aMaxCompDecValues[n] != 0))
            return ODEC_RC_OVERFLOW;
        break;
    }
    return 0;
}

void _decPrint(const _dec* pd, FILE* pfile) noexcept
{
    const _decPair* p = pd->apair;
    // In 64 bits: a corrupt sign word must not overflow the product.
    long long llTop = 1 - 2 * static_cast<long long>(pd->iSign);
    switch (pd->iNbPair) {
    case 1: std::fprintf(pfile, "%-.9lli.%.9i", p[0].iInt * llTop, p[0].iFrac); break;
    case 2: std::fprintf(pfile, "%-.9lli %.9i.%.9i %.9i", p[1].iInt * llTop, p[0].iInt, p[0].iFrac, p[1].iFrac); break;
    case 3:
        std::fprintf(pfile, "%-.9lli %.9i %.9i.%.9i %.9i %.9i", p[2].iInt * llTop, p[1].iInt, p[0].iInt, p[0].iFrac,
                     p[1].iFrac, p[2].iFrac);
        break;
    case 4:
        std::fprintf(pfile, "%-.9lli %.9i %.9i %.9i.%.9i %.9i %.9i %.9i", p[3].iInt * llTop, p[2].iInt, p[1].iInt,
                     p[0].iInt, p[0].iFrac, p[1].iFrac, p[2].iFrac, p[3].iFrac);
        break;
    default: std::fprintf(pfile, "NAN/INFINITI"); break;
    }
}
