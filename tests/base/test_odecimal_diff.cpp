// Differential test of the decimal arithmetic against a plain schoolbook
// reference on decimal digit strings: random DECIMAL(p, s) operands through
// +, -, comparison, * and / at the result scales of DB2's rules, every result
// equal to the exact value truncated at its scale.
#include "dectext.h"
#include "odecimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Unsigned integer as decimal digits, least significant first, no leading zeros
// (zero is the empty vector).
using Digits = std::vector<int>;

Digits trimmed(Digits d)
{
    while (!d.empty() && d.back() == 0)
        d.pop_back();
    return d;
}

Digits fromText(const std::string& s)
{
    Digits d;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        d.push_back(*it - '0');
    return trimmed(d);
}

int compare(const Digits& a, const Digits& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Digits add(const Digits& a, const Digits& b)
{
    Digits r;
    int c = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || c; i++) {
        int v = c + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        r.push_back(v % 10);
        c = v / 10;
    }
    return trimmed(r);
}

// a - b for a >= b.
Digits subtract(const Digits& a, const Digits& b)
{
    Digits r;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int v = a[i] - borrow - (i < b.size() ? b[i] : 0);
        borrow = v < 0;
        r.push_back(v + 10 * borrow);
    }
    return trimmed(r);
}

Digits multiply(const Digits& a, const Digits& b)
{
    if (a.empty() || b.empty())
        return {};
    std::vector<int> r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); i++) {
        int c = 0;
        for (size_t j = 0; j < b.size() || c; j++) {
            int v = r[i + j] + c + (j < b.size() ? a[i] * b[j] : 0);
            r[i + j] = v % 10;
            c = v / 10;
        }
    }
    return trimmed(r);
}

Digits shifted(const Digits& a, int n) // a * 10^n, or a / 10^-n truncated
{
    if (a.empty())
        return a;
    if (n >= 0) {
        Digits r(n, 0);
        r.insert(r.end(), a.begin(), a.end());
        return r;
    }
    if (static_cast<size_t>(-n) >= a.size())
        return {};
    return Digits(a.begin() - n, a.end());
}

// A signed exact value: mantissa * 10^-scale.
struct Exact
{
    bool boNegative;
    Digits mantissa;
    int iScale;
};

// The canonical text of decText: "-" only for a non-zero negative value here,
// since every computed zero is positive.
std::string text(const Exact& x)
{
    std::string s;
    for (size_t i = x.mantissa.size(); i-- > 0;)
        s += static_cast<char>('0' + x.mantissa[i]);
    if (static_cast<int>(s.size()) <= x.iScale)
        s = std::string(x.iScale - s.size() + 1, '0') + s;
    std::string sInt = s.substr(0, s.size() - x.iScale), sFrac = s.substr(s.size() - x.iScale);
    size_t nLast = sFrac.find_last_not_of('0');
    sFrac = nLast == std::string::npos ? "" : sFrac.substr(0, nLast + 1);
    size_t nFirst = sInt.find_first_not_of('0');
    sInt = nFirst == std::string::npos ? "0" : sInt.substr(nFirst);
    bool boZero = x.mantissa.empty();
    return (x.boNegative && !boZero ? "-" : "") + sInt + (sFrac.empty() ? "" : "." + sFrac);
}

Exact sum(const Exact& a, const Exact& b)
{
    int s = std::max(a.iScale, b.iScale);
    Digits ma = shifted(a.mantissa, s - a.iScale), mb = shifted(b.mantissa, s - b.iScale);
    if (a.boNegative == b.boNegative)
        return {a.boNegative, add(ma, mb), s};
    int c = compare(ma, mb);
    if (c >= 0)
        return {a.boNegative, subtract(ma, mb), s};
    return {b.boNegative, subtract(mb, ma), s};
}

int cmp(const Exact& a, const Exact& b)
{
    Exact d = sum(a, {!b.boNegative, b.mantissa, b.iScale});
    return d.mantissa.empty() ? 0 : d.boNegative ? -1 : 1;
}

Exact truncated(const Exact& x, int iScale)
{
    if (x.iScale <= iScale)
        return x;
    return {x.boNegative, shifted(x.mantissa, iScale - x.iScale), iScale};
}

Digits pow10(int n)
{
    return shifted({1}, n);
}

// One random DECIMAL(p, s) operand: packed bytes, read by the module, and its
// exact value.
struct Operand
{
    int iPrecision, iScale;
    _dec d;
    Exact exact;
};

Operand randomOperand(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> precision(1, 31);
    Operand op;
    op.iPrecision = precision(rng);
    op.iScale = std::uniform_int_distribution<int>(0, op.iPrecision)(rng);
    // Significant digits of every length, and runs of nines and zeros that
    // provoke carries and borrows.
    int iSignificant = std::uniform_int_distribution<int>(0, op.iPrecision)(rng);
    int iPattern = std::uniform_int_distribution<int>(0, 5)(rng);
    std::string s(op.iPrecision, '0');
    for (int i = op.iPrecision - iSignificant; i < op.iPrecision; i++) {
        int v = std::uniform_int_distribution<int>(0, 9)(rng);
        s[i] = static_cast<char>('0' + (iPattern == 0 ? 9 : iPattern == 1 && v < 7 ? 0 : v));
    }
    static const int aiPositive[] = {0xC, 0xA, 0xE, 0xF};
    static const int aiNegative[] = {0xD, 0xB};
    bool boNegative = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    int iSign = boNegative ? aiNegative[std::uniform_int_distribution<int>(0, 1)(rng)]
                           : aiPositive[std::uniform_int_distribution<int>(0, 3)(rng)];
    // Digits then the sign nibble, with a pad nibble in front for even p.
    std::vector<int> nibbles;
    if (op.iPrecision % 2 == 0)
        nibbles.push_back(0);
    for (char c : s)
        nibbles.push_back(c - '0');
    nibbles.push_back(iSign);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < nibbles.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    EXPECT_EQ(decInitFromInternal(&op.d, bytes.data(), op.iPrecision, op.iScale), 0);
    op.exact = {boNegative, fromText(s), op.iScale};
    return op;
}

std::string describe(const Operand& a, const Operand& b)
{
    return "DECIMAL(" + std::to_string(a.iPrecision) + "," + std::to_string(a.iScale) + ") " + text(a.exact) +
           " and DECIMAL(" + std::to_string(b.iPrecision) + "," + std::to_string(b.iScale) + ") " + text(b.exact);
}

// The value read back from the operand's limbs agrees with the packed digits,
// and a negative zero from a packed D sign compares equal to zero.
std::string valueText(const _dec& d)
{
    std::string s = decText(d);
    return s == "-0" ? "0" : s;
}

TEST(OdecDifferential, RandomOperandsAgreeWithExactArithmetic)
{
    std::mt19937_64 rng(20261216);
    const Exact kLimit = {false, pow10(36), 0};
    int iDivisions = 0;
    for (int iRound = 0; iRound < 5000; iRound++) {
        Operand a = randomOperand(rng), b = randomOperand(rng);
        SCOPED_TRACE(describe(a, b));
        ASSERT_EQ(valueText(a.d), text(a.exact));
        ASSERT_EQ(valueText(b.d), text(b.exact));
        _dec r;

        // Sums and differences are exact at the larger scale.
        ASSERT_EQ(decAdd(&r, &a.d, &b.d), 0);
        EXPECT_EQ(valueText(r), text(sum(a.exact, b.exact))) << "+";
        ASSERT_EQ(decSub(&r, &a.d, &b.d), 0);
        EXPECT_EQ(valueText(r), text(sum(a.exact, {!b.exact.boNegative, b.exact.mantissa, b.exact.iScale}))) << "-";
        EXPECT_EQ(decCmp(&a.d, &b.d), cmp(a.exact, b.exact)) << "<>";

        // Product at scale min(31, s1 + s2), when below 10^36.
        Exact product = {a.exact.boNegative != b.exact.boNegative, multiply(a.exact.mantissa, b.exact.mantissa),
                         a.iScale + b.iScale};
        int iProductScale = std::min(31, a.iScale + b.iScale);
        bool boProductFits = cmp({false, product.mantissa, product.iScale}, kLimit) < 0;
        int iRc = decMult(&r, &a.d, &b.d);
        if (boProductFits) {
            ASSERT_EQ(iRc, 0) << "*";
            EXPECT_EQ(valueText(r), text(truncated(product, 36))) << "*";
            decRound(&r, iProductScale);
            EXPECT_EQ(valueText(r), text(truncated(product, iProductScale))) << "*";
        } else {
            EXPECT_EQ(iRc, ODEC_RC_OVERFLOW) << "*";
            EXPECT_EQ(r.iNbPair, -1);
        }

        // Quotient at scale 31 - p1 + s1 - s2 where that is not negative, and
        // at a random scale.
        int iDb2Scale = 31 - a.iPrecision + a.iScale - b.iScale;
        int iScales[2] = {iDb2Scale, std::uniform_int_distribution<int>(0, 36)(rng)};
        for (int iScale : iScales) {
            if (iScale < 0)
                continue;
            iRc = decDiv(&r, &a.d, &b.d, iScale);
            if (b.exact.mantissa.empty()) {
                EXPECT_EQ(iRc, ODEC_RC_DIVZERO);
                continue;
            }
            // |a| / |b| >= 10^36  <=>  ma * 10^sb >= 10^36 * mb * 10^sa
            bool boFits = compare(shifted(a.exact.mantissa, b.iScale),
                                  shifted(multiply(b.exact.mantissa, pow10(36)), a.iScale)) < 0;
            if (!boFits) {
                EXPECT_EQ(iRc, ODEC_RC_OVERFLOW) << "/ at " << iScale;
                continue;
            }
            ASSERT_EQ(iRc, 0) << "/ at " << iScale;
            iDivisions++;
            // q is the truncated quotient exactly when
            // q * mb * 10^sa <= ma * 10^(scale + sb) < (q + 1) * mb * 10^sa.
            std::string sQ = valueText(r);
            bool boNegative = sQ[0] == '-';
            std::string sDigits = boNegative ? sQ.substr(1) : sQ;
            size_t nPoint = sDigits.find('.');
            int iQScale = nPoint == std::string::npos ? 0 : static_cast<int>(sDigits.size() - nPoint - 1);
            ASSERT_LE(iQScale, iScale) << "/ at " << iScale;
            if (nPoint != std::string::npos)
                sDigits.erase(nPoint, 1);
            Digits q = shifted(fromText(sDigits), iScale - iQScale);
            Digits lhs = shifted(multiply(q, b.exact.mantissa), a.iScale);
            Digits mid = shifted(a.exact.mantissa, iScale + b.iScale);
            Digits rhs = shifted(multiply(add(q, {1}), b.exact.mantissa), a.iScale);
            EXPECT_LE(compare(lhs, mid), 0) << "/ at " << iScale << " gave " << sQ;
            EXPECT_LT(compare(mid, rhs), 0) << "/ at " << iScale << " gave " << sQ;
            bool boExpectNegative = !q.empty() && a.exact.boNegative != b.exact.boNegative;
            EXPECT_EQ(boNegative, boExpectNegative) << "/ at " << iScale << " gave " << sQ;
        }
        if (HasFailure())
            break;
    }
    EXPECT_GT(iDivisions, 5000);
}

TEST(OdecDifferential, IntegerOperandsAgreeWithExactArithmetic)
{
    std::mt19937_64 rng(7);
    for (int iRound = 0; iRound < 3000; iRound++) {
        Operand a = randomOperand(rng);
        int32_t i = static_cast<int32_t>(rng());
        if (iRound % 5 == 0)
            i = iRound % 2 ? INT32_MIN : INT32_MAX;
        SCOPED_TRACE(text(a.exact) + " and " + std::to_string(i));
        Exact exactI = {i < 0, fromText(std::to_string(i < 0 ? -static_cast<int64_t>(i) : i)), 0};
        _dec r;
        ASSERT_EQ(decAddInt(&r, &a.d, i), 0);
        EXPECT_EQ(valueText(r), text(sum(a.exact, exactI))) << "+";
        ASSERT_EQ(decSubInt(&r, &a.d, i), 0);
        EXPECT_EQ(valueText(r), text(sum(a.exact, {!exactI.boNegative, exactI.mantissa, 0}))) << "-";
        EXPECT_EQ(decCmpInt(&a.d, i), cmp(a.exact, exactI)) << "<>";
        Exact product = {a.exact.boNegative != exactI.boNegative, multiply(a.exact.mantissa, exactI.mantissa),
                         a.iScale};
        if (cmp({false, product.mantissa, product.iScale}, {false, pow10(36), 0}) < 0) {
            ASSERT_EQ(decMultInt(&r, &a.d, i), 0);
            EXPECT_EQ(valueText(r), text(product)) << "*";
        } else {
            EXPECT_EQ(decMultInt(&r, &a.d, i), ODEC_RC_OVERFLOW) << "*";
            EXPECT_EQ(r.iNbPair, -3);
        }
        if (HasFailure())
            break;
    }
}

} // namespace
