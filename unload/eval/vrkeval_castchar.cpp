// Casts of character texts to numbers. A text must be a number and nothing
// else, as DB2 takes it: blanks around it, one sign, digits; DECIMAL() also
// one decimal character; the integer targets, FLOAT() and DOUBLE() also a
// point and an exponent, the integer targets cutting off the fraction. Any
// other text refuses the row rather than become a made-up zero, and so does a
// number its target cannot hold.
#include "vrkeval_int.h"

#include "odecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void _range(vrkeval* peval)
{
    _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
}

[[noreturn]] void _notNumber(vrkeval* peval)
{
    _vrkevalRestoreStartContext(peval, VRKEVAL_RC_NOT_NUMBER);
}

// A read position over the value's own bytes; the end matches nothing.
struct Scan
{
    const unsigned char* pc;
    int32_t iLength;
    int32_t iPos = 0;

    int at() const { return iPos < iLength ? pc[iPos] : -1; }
    bool digit() const { return at() >= '0' && at() <= '9'; }
    void skipBlanks()
    {
        while (at() == ' ')
            iPos++;
    }
    // Leading blanks and one sign. True for a minus.
    bool sign()
    {
        skipBlanks();
        bool boNegative = at() == '-';
        if (at() == '-' || at() == '+')
            iPos++;
        return boNegative;
    }
    // Only blanks may follow the number.
    void end(vrkeval* peval)
    {
        skipBlanks();
        if (iPos != iLength)
            _notNumber(peval);
    }
};

Scan _scan(const vrkevalValue* pval)
{
    return Scan{_vrkevalText(pval), _vrkevalLength(pval)};
}

// The whole part of an integer, decimal or floating-point text, in at most
// iDigits significant digits within the magnitudes of the target. Leading
// zeros are no digits of the value: DB2 takes INTEGER('00000000001').
int64_t _integer(vrkeval* peval, const vrkevalValue* pval, int iDigits, uint64_t ullPositive, uint64_t ullNegative)
{
    Scan scan = _scan(pval);
    bool boNegative = scan.sign();
    int32_t iInteger = scan.iPos;
    while (scan.digit())
        scan.iPos++;
    int32_t nInteger = scan.iPos - iInteger;
    int32_t iFraction = scan.iPos;
    int32_t nFraction = 0;
    if (scan.at() == '.') {
        iFraction = ++scan.iPos;
        while (scan.digit())
            scan.iPos++;
        nFraction = scan.iPos - iFraction;
    }
    if (nInteger + nFraction == 0)
        _notNumber(peval);
    int64_t llExponent = 0;
    if (scan.at() == 'e' || scan.at() == 'E') {
        scan.iPos++;
        bool boMinus = scan.at() == '-';
        if (scan.at() == '-' || scan.at() == '+')
            scan.iPos++;
        if (!scan.digit())
            _notNumber(peval);
        // Far beyond every target's digits the exponent's size no longer matters.
        for (; scan.digit(); scan.iPos++)
            llExponent = std::min<int64_t>(llExponent * 10 + (scan.at() - '0'), 100000);
        if (boMinus)
            llExponent = -llExponent;
    }
    scan.end(peval);
    // The integer digits, then the fraction digits (and zeros past them) that
    // the exponent moves before the point.
    uint64_t ull = 0;
    int64_t llWhole = nInteger + llExponent;
    for (int64_t ll = 0, n = 0; ll < llWhole; ll++) {
        // Past a zero's digits only zeros come: '0E99999' is no long walk.
        if (ull == 0 && ll >= nInteger + nFraction)
            break;
        int c = ll < nInteger               ? scan.pc[iInteger + ll]
                : ll - nInteger < nFraction ? scan.pc[iFraction + ll - nInteger]
                                            : '0';
        if (ull == 0 && c == '0')
            continue;
        if (n++ == iDigits)
            _range(peval);
        ull = ull * 10 + static_cast<uint64_t>(c - '0');
    }
    if (ull > (boNegative ? ullNegative : ullPositive))
        _range(peval);
    // The smallest value's magnitude has no positive counterpart: negate unsigned.
    return boNegative ? static_cast<int64_t>(0 - ull) : static_cast<int64_t>(ull);
}

template <int DIGITS, int64_t MIN, int64_t MAX>
vrkevalValue* _integerProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int64_t ll = _integer(peval, pval, DIGITS, static_cast<uint64_t>(MAX), 0 - static_cast<uint64_t>(MIN));
        if constexpr (DIGITS > 10)
            vrkevalSet<int64_t>(pvalResult, ll);
        else
            vrkevalSet<int32_t>(pvalResult, static_cast<int32_t>(ll));
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// A number text whose magnitude no double holds: an infinity when it lies above
// 1, else a zero, as strtod gives. The decimal exponent of its first non-zero
// digit decides.
double _beyondRange(const char* pc, const char* pcEnd)
{
    int64_t llExponent = 0;
    bool boDigit = false;
    bool boPoint = false;
    const char* p = pc;
    for (; p < pcEnd && *p != 'e' && *p != 'E'; p++) {
        if (*p == '.')
            boPoint = true;
        else if (!boDigit && *p == '0')
            llExponent -= boPoint ? 1 : 0;
        else if (!boDigit) {
            boDigit = true;
            llExponent -= boPoint ? 1 : 0;
        } else if (!boPoint)
            llExponent++;
    }
    if (p < pcEnd) {
        p++;
        bool boMinus = p < pcEnd && *p == '-';
        if (p < pcEnd && (*p == '-' || *p == '+'))
            p++;
        int64_t llWritten = 0;
        for (; p < pcEnd && *p >= '0' && *p <= '9'; p++)
            if (llWritten < 100000000)
                llWritten = llWritten * 10 + (*p - '0');
        llExponent += boMinus ? -llWritten : llWritten;
    }
    return boDigit && llExponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// A floating-point text: digits with at most one point, at least one digit,
// then an optional exponent of a sign and digits. A magnitude beyond every
// double refuses the row; one below every double is a zero of its sign.
double _double(vrkeval* peval, const vrkevalValue* pval)
{
    Scan scan = _scan(pval);
    bool boNegative = scan.sign();
    int32_t iFrom = scan.iPos;
    int iDigits = 0;
    for (; scan.digit(); scan.iPos++)
        iDigits++;
    if (scan.at() == '.')
        for (scan.iPos++; scan.digit(); scan.iPos++)
            iDigits++;
    if (iDigits == 0)
        _notNumber(peval);
    if (scan.at() == 'e' || scan.at() == 'E') {
        scan.iPos++;
        if (scan.at() == '-' || scan.at() == '+')
            scan.iPos++;
        if (!scan.digit())
            _notNumber(peval);
        while (scan.digit())
            scan.iPos++;
    }
    int32_t iTo = scan.iPos;
    scan.end(peval);
    const char* pc = reinterpret_cast<const char*>(scan.pc);
    double d = 0.0;
    std::from_chars_result r = std::from_chars(pc + iFrom, pc + iTo, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        d = _beyondRange(pc + iFrom, pc + iTo);
        if (std::isinf(d))
            _range(peval);
    } else if (r.ec != std::errc() || r.ptr != pc + iTo)
        _notNumber(peval);
    return boNegative ? -d : d;
}

} // namespace

vrkevalValue* _vrkevalProc_SMALLINT_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _integerProc<5, INT16_MIN, INT16_MAX>(peval, pnode);
}

vrkevalValue* _vrkevalProc_INTEGER_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _integerProc<10, INT32_MIN, INT32_MAX>(peval, pnode);
}

vrkevalValue* _vrkevalProc_BIGINT_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _integerProc<19, INT64_MIN, INT64_MAX>(peval, pnode);
}

// In the operand's own block, which keeps its header and its pool.
vrkevalValue* _vrkevalProc_DOUBLE_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    if (pval->iNull == 0)
        vrkevalSet<double>(pval, _double(peval, pval));
    return pval;
}

// DECIMAL(text, p, s[, d]): at most p - s significant integer digits, the first s fraction
// digits after the decimal character d (the others dropped).
vrkevalValue* _vrkevalProc_DEC_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int iPrecision = static_cast<uint16_t>(pnode->usLen) >> 8;
        int iScale = pnode->usLen & 0xFF;
        if (iPrecision < 1 || iPrecision > 31 || iScale > iPrecision)
            _range(peval);
        // Above 0xFFFF the right field holds the decimal character in its bits 16 to 23.
        auto ulField = static_cast<uint32_t>(pnode->right.ulValue);
        int cDecimal = (pnode->usStatus & NODE_RIGHT_NOT) != 0 && ulField > 0xFFFF ? ulField >> 16 & 0xFF : '.';

        Scan scan = _scan(pval);
        bool boNegative = scan.sign();
        int iDigits = 0;
        // Sign, 31 digits, point: the text the packing reads.
        char acText[40];
        int n = 0;
        if (boNegative)
            acText[n++] = '-';
        int iInteger = 0;
        for (; scan.digit(); scan.iPos++) {
            iDigits++;
            // Leading zeros hold no place of the precision, as in DB2.
            if (iInteger == 0 && scan.at() == '0')
                continue;
            if (++iInteger > iPrecision - iScale)
                _range(peval);
            acText[n++] = static_cast<char>(scan.at());
        }
        if (scan.at() == cDecimal) {
            scan.iPos++;
            acText[n++] = gwcDecimal;
            for (int iFraction = 0; scan.digit(); iFraction++, scan.iPos++, iDigits++)
                if (iFraction < iScale)
                    acText[n++] = static_cast<char>(scan.at());
        }
        if (iDigits == 0)
            _notNumber(peval);
        scan.end(peval);
        acText[n] = 0;
        odec dec;
        if (odecInitFromFixed(&dec, acText, static_cast<uint16_t>(iPrecision), static_cast<uint16_t>(iScale)) != 0)
            _range(peval);
        // An out-of-range value was reported by _range above.
        (void)decInitFromInternal(reinterpret_cast<_dec*>(pvalResult->aucValue), odecGetValue(&dec), iPrecision,
                                  iScale);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsCharCast()
{
    constexpr uint32_t A = VRKEVAL_ANY;
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_SMINT_OP, NODE_CTCHR, A), _vrkevalProc_SMALLINT_OP_CHAR},
        {vrkevalKey(NODE_SMINT_OP, NODE_CTVCH, A), _vrkevalProc_SMALLINT_OP_CHAR},
        {vrkevalKey(NODE_INT_OP, NODE_CTCHR, A), _vrkevalProc_INTEGER_OP_CHAR},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTCHR, A), _vrkevalProc_BIGINT_OP_CHAR},
        {vrkevalKey(NODE_DOUBLE_OP, NODE_CTCHR, A), _vrkevalProc_DOUBLE_OP_CHAR},
        {vrkevalKey(NODE_FLT_OP, NODE_CTCHR, A), _vrkevalProc_DOUBLE_OP_CHAR},
        {vrkevalKey(NODE_FLT_OP, NODE_CTVCH, A), _vrkevalProc_DOUBLE_OP_CHAR},
        {vrkevalKey(NODE_DEC_OP, NODE_CTCHR, A), _vrkevalProc_DEC_OP_CHAR},
    };
    return arows;
}
