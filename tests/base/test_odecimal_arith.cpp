// Decimal arithmetic on the working form: carries, borrows, overflows, signed
// zeros, aliasing of operands, products, exact quotients, limb positions.
#include "dectext.h"
#include "odecimal.h"
#include "odecimal_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// The largest integer the working form holds: four limbs of nine digits. Adding 1 carries out of
// the top limb.
const char* const k36Nines = "999999999999999999999999999999999999";

struct BinaryCase
{
    _dec a, b;
    int iRc;
    const char* pzcValue; // nullptr: only the code and pair count are checked
    // Also carries the state of a failed result: -1 after an overflow, -2 after an invalid
    // operand. It is checked in each row, even where no value is compared.
    int iNbPair;
};

// The add, subtract and multiply functions share this signature, result first, so one loop serves
// them all. r is uninitialised on entry, which means the operation may not rely on anything in it.
void expectCases(const char* pzcOp, int (*op)(_dec*, const _dec*, const _dec*), const BinaryCase* pc, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const BinaryCase& c = pc[i];
        _dec r;
        SCOPED_TRACE(std::string(pzcOp) + " " + decText(c.a) + " , " + decText(c.b));
        EXPECT_EQ(op(&r, &c.a, &c.b), c.iRc);
        if (c.pzcValue != nullptr) {
            EXPECT_EQ(decText(r), c.pzcValue);
        }
        EXPECT_EQ(r.iNbPair, c.iNbPair);
    }
}

// A carry can open a new pair (999999999 + 1) or run from the fraction into the integer part.
// Opposite signs can cancel high limbs, and the count shrinks from 3 to 1 for the row ending in
// 0.5. With equal signs it does not shrink: the tiny sum that gives exactly 1 keeps 4 pairs. An
// operand marked -1 or -2 makes the result invalid, -2.
TEST(OdecAdd, CarriesSignsAndOverflow)
{
    const BinaryCase cases[] = {
        {decOf("999999999"), decOf("1"), 0, "1000000000", 2},
        {decOf("999999999.999999999"), decOf("0.000000001"), 0, "1000000000", 2},
        {decOf(k36Nines), decOf("1"), ODEC_RC_OVERFLOW, nullptr, -1},
        {decOf(std::string("-") + k36Nines), decOf("-1"), ODEC_RC_OVERFLOW, nullptr, -1},
        {decOf("0.5"), decOf("-0.5"), 0, "0", 1},
        {decOf("-0.5"), decOf("0.5"), 0, "0", 1},
        {decOf("-0"), decOf("-0"), 0, "0", 1}, // the sum of two zeros is no negative zero
        {decOf("-0"), decOf("0"), 0, "0", 1},
        {decOf("100000000000000000000.5"), decOf("-100000000000000000000"), 0, "0.5", 1},
        {decOf("1"), decOf("-1000000000000000000.000000000000000001"), 0, "-999999999999999999.000000000000000001", 2},
        {decOf("0", 3), decOf("0", 2), 0, "0", 3},
        {decOf("0.000000000000000000000000000000000001"), decOf("0.999999999999999999999999999999999999"), 0, "1", 4},
        {decOf("5", -1), decOf("1"), ODEC_RC_INVALID, nullptr, -2},
        {decOf("1"), decOf("5", -2), ODEC_RC_INVALID, nullptr, -2},
    };
    expectCases("add", decAdd, cases, std::size(cases));
}

// The result may share storage with an operand, so no limb may be overwritten while it is still
// needed. Subtraction is tried with the result in the first and in the second place, because the
// order of its operands matters.
TEST(OdecAdd, ResultMayBeEitherOrBothOperands)
{
    _dec a = decOf("12.5");
    ASSERT_EQ(decAdd(&a, &a, &a), 0);
    EXPECT_EQ(decText(a), "25");
    a = decOf("12.5");
    _dec b = decOf("0.75");
    ASSERT_EQ(decAdd(&b, &a, &b), 0);
    EXPECT_EQ(decText(b), "13.25");
    b = decOf("0.75");
    ASSERT_EQ(decSub(&a, &a, &b), 0);
    EXPECT_EQ(decText(a), "11.75");
    a = decOf("12.5");
    ASSERT_EQ(decSub(&b, &a, &b), 0);
    EXPECT_EQ(decText(b), "11.75");
    EXPECT_EQ(decText(a), "12.5");
    ASSERT_EQ(decSub(&a, &a, &a), 0);
    EXPECT_EQ(decText(a), "0");
}

TEST(OdecSub, SubtractsWithBorrowsAndLeavesOperandsAlone)
{
    // In the first row the borrow runs from the lowest fraction limb through the units into the
    // second integer limb and empties it, so the count falls from 2 to 1. Subtracting 1 from the
    // most negative integer adds magnitudes and overflows like an addition.
    const BinaryCase cases[] = {
        {decOf("1000000000"), decOf("0.000000001"), 0, "999999999.999999999", 1},
        {decOf("5"), decOf("7"), 0, "-2", 1},
        {decOf("-5"), decOf("-7"), 0, "2", 1},
        {decOf("-5"), decOf("7"), 0, "-12", 1},
        {decOf("3"), decOf("3"), 0, "0", 1},
        {decOf(std::string("-") + k36Nines), decOf("1"), ODEC_RC_OVERFLOW, nullptr, -1},
    };
    expectCases("sub", decSub, cases, std::size(cases));
}

struct IntCase
{
    _dec a;
    int32_t i;
    int iRc;
    const char* pzcValue;
    int iNbPair;
};

// The count is not reduced after a subtraction, unlike in decAdd: 1000000000.5 - 1000000001 gives
// -0.5 with 2 pairs. Code that compares counts must not expect the smallest one here.
TEST(OdecAddInt, MixedSignsAndSmallestInteger)
{
    const IntCase cases[] = {
        {decOf("-3"), 2147483647, 0, "2147483644", 2},
        {decOf("7"), INT32_MIN, 0, "-2147483641", 2},
        {decOf("0"), INT32_MIN, 0, "-2147483648", 2},
        {decOf("-7"), INT32_MIN, 0, "-2147483655", 2},
        {decOf("-5"), 5, 0, "0", 1}, // a computed zero is positive
        {decOf("0.5"), -1, 0, "-0.5", 1},
        {decOf("1000000000.5"), -1000000001, 0, "-0.5", 2},
        {decOf(k36Nines), 1, ODEC_RC_OVERFLOW, nullptr, -1},
        {decOf("1", -2), 1, ODEC_RC_INVALID, nullptr, -2},
        {decOf("1", 3), 1, 0, "2", 3},
    };
    for (const IntCase& c : cases) {
        _dec r = c.a;
        // Result and operand are the same object, so the rows test the aliased call as well. The
        // messages print c.a because r is already overwritten.
        EXPECT_EQ(decAddInt(&r, &r, c.i), c.iRc) << decText(c.a) << " + " << c.i;
        if (c.pzcValue != nullptr) {
            EXPECT_EQ(decText(r), c.pzcValue);
        }
        EXPECT_EQ(r.iNbPair, c.iNbPair) << decText(c.a) << " + " << c.i;
    }
}

TEST(OdecSubInt, SmallestIntegerIsExact)
{
    _dec a = decOf("5"), r;
    // Subtracting INT32_MIN means adding 2147483648, which an int32_t cannot hold; negating the
    // integer first would overflow.
    EXPECT_EQ(decSubInt(&r, &a, INT32_MIN), 0);
    EXPECT_EQ(decText(r), "2147483653");
    EXPECT_EQ(decSubInt(&r, &a, 7), 0);
    EXPECT_EQ(decText(r), "-2");
}

// A zero is left as it is, whatever its sign, so "-0" stays negative and is not tidied up. The
// last value has its one digit in the lowest fraction limb, so the zero test has to look at all
// limbs.
TEST(OdecNegate, FlipsNonZeroOnly)
{
    _dec d = decOf("0");
    decNegate(&d);
    EXPECT_EQ(d.iSign, 0);
    d = decOf("-0");
    decNegate(&d);
    EXPECT_EQ(d.iSign, 1);
    d = decOf("0.000000000000000000000000000000000001");
    decNegate(&d);
    EXPECT_EQ(decText(d), "-0.000000000000000000000000000000000001");
}

// The codes -1, 0 and 1 give the order, and -2 means that an operand is no number, so a test for
// "less than 0" would mix up both. Valid counts are 1 to 4, hence 5 is refused. The count itself
// takes no part in the order: 7 with 4 pairs equals 7 with 1.
TEST(OdecCmp, OrdersSignedValues)
{
    struct Case
    {
        _dec a, b;
        int iCmp;
    };
    const Case cases[] = {
        {decOf("0"), decOf("-0"), 0},
        {decOf("1"), decOf("-1"), 1},
        {decOf("-1"), decOf("1"), -1},
        {decOf("-2"), decOf("-1"), -1},
        {decOf("0.000000000000000000000000000000000002"), decOf("0.000000000000000000000000000000000001"), 1},
        {decOf("1000000000"), decOf("999999999.999999999"), 1},
        {decOf("7", 4), decOf("7", 1), 0},
        {decOf("1", 5), decOf("1", 5), -2},
        {decOf("1", -1), decOf("-1"), -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decCmp(&c.a, &c.b), c.iCmp) << decText(c.a) << " <> " << decText(c.b);
}

TEST(OdecCmpInt, ComparesAgainstIntegers)
{
    struct Case
    {
        _dec a;
        int32_t i;
        int iCmp;
    };
    // In the first row the high limb decides, 2 against 1, although the low limbs 5 and 500000000
    // point the other way. A fraction moves a negative value below the integer, so -5.000000001 is
    // less than -5.
    const Case cases[] = {
        {decOf("2000000005"), 1500000000, 1},
        {decOf("1076830893", 4), 2147483647, -1},
        {decOf("2060069908", 3), 2060069908, 0},
        {decOf("-2147483648"), INT32_MIN, 0},
        {decOf("-0"), 0, 0},
        {decOf("5.000000001"), 5, 1},
        {decOf("-5.000000001"), -5, -1},
        {decOf("1", -1), 1, -2},
        {decOf("1", 5), 1, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decCmpInt(&c.a, c.i), c.iCmp) << decText(c.a) << " <> " << c.i;
}

// Products are exact and then cut after 36 decimals: (1 - 10^-36)^2 = 1 - 2 * 10^-36 + 10^-72
// loses its last term and ends in 8. A product of 10^-37 becomes zero with code 0. On the integer
// side nothing is cut: 10^18 * 10^18 needs 37 digits and overflows.
TEST(OdecMult, ExactProductsAndOverflow)
{
    const BinaryCase cases[] = {
        {decOf("2"), decOf("0.5"), 0, "1", 1},
        {decOf("999999999999999999"), decOf("999999999999999999"), 0, "999999999999999998000000000000000001", 4},
        {decOf("0.000000001"), decOf("0.000000000000000000000000001"), 0, "0.000000000000000000000000000000000001", 4},
        // Exact down to 10^-36: the carries of the lowest positions count.
        {decOf("0.999999999999999999999999999999999999"), decOf("0.999999999999999999999999999999999999"), 0,
         "0.999999999999999999999999999999999998", 4},
        {decOf("1.000000000000000000000000000000000001"), decOf("1.000000000000000000000000000000000001"), 0,
         "1.000000000000000000000000000000000002", 4},
        {decOf("1000000000000000000"), decOf("1000000000000000000"), ODEC_RC_OVERFLOW, nullptr, -1},
        {decOf(k36Nines), decOf("2"), ODEC_RC_OVERFLOW, nullptr, -1},
        {decOf("-2"), decOf("0"), 0, "0", 1}, // a zero product is positive
        {decOf("-0.5"), decOf("-0.5"), 0, "0.25", 1},
        {decOf("-0.5"), decOf("4"), 0, "-2", 1},
        {decOf("0.000000000000000001"), decOf("0.0000000000000000001"), 0, "0", 1},
        {decOf("1", -1), decOf("1"), ODEC_RC_INVALID, nullptr, -2},
    };
    expectCases("mult", decMult, cases, std::size(cases));
    _dec a = decOf("1.5");
    // With all three arguments the same, each limb of a is still needed for later partial products
    // when the first result limb is known.
    ASSERT_EQ(decMult(&a, &a, &a), 0);
    EXPECT_EQ(decText(a), "2.25");
}

// As with decAddInt, a forced count survives: 7 with 3 pairs times 0 is a zero with 3 pairs. New
// digits can still raise it, as 0.3333333335 * 3 does by its tenth decimal.
TEST(OdecMultInt, ExactProductsAndExcessLimb)
{
    const IntCase cases[] = {
        {decOf("0.333333333"), 3, 0, "0.999999999", 1},
        {decOf("0.3333333335"), 3, 0, "1.0000000005", 2},
        {decOf("999999999"), 2, 0, "1999999998", 2},
        {decOf("0.5"), 0, 0, "0", 1},
        {decOf("-0.5"), 0, 0, "0", 1},
        {decOf("1"), INT32_MIN, 0, "-2147483648", 2},
        {decOf("-0.25"), -4, 0, "1", 1},
        {decOf("7", 3), 0, 0, "0", 3},
        {decOf("1", -2), 3, ODEC_RC_INVALID, nullptr, -2},
    };
    for (const IntCase& c : cases) {
        _dec r = c.a;
        EXPECT_EQ(decMultInt(&r, &r, c.i), c.iRc) << decText(c.a) << " * " << c.i;
        if (c.pzcValue != nullptr) {
            EXPECT_EQ(decText(r), c.pzcValue);
        }
        EXPECT_EQ(r.iNbPair, c.iNbPair) << decText(c.a) << " * " << c.i;
    }
    _dec a = decOf(k36Nines), r;
    // Twice the largest integer is 1999...98 with 37 digits. Unlike decMult, this function keeps
    // the number: the leading 1 goes into iReserved and the count becomes -3, so that _decDivInt
    // can still work on it.
    EXPECT_EQ(decMultInt(&r, &a, 2), ODEC_RC_OVERFLOW);
    EXPECT_EQ(r.iNbPair, -3);
    EXPECT_EQ(r.iReserved, 1);
}

// Digits are cut and never rounded up. Scale 9 ends on a limb boundary, while 8 and 19 cut inside
// a limb. From scale 36 on nothing changes, since no more decimals are held.
TEST(OdecRound, TruncatesToTheScale)
{
    struct Case
    {
        const char* pzcValue;
        int iScale;
        const char* pzcResult;
    };
    const Case cases[] = {
        {"2.499999999", 1, "2.4"},
        {"2.49999999", 1, "2.4"},
        {"0.999999999", 8, "0.99999999"},
        {"0.123456789999999999", 9, "0.123456789"},
        {"999999999.999999999", 3, "999999999.999"},
        {"3.5", 0, "3"},
        {"-3.5", 0, "-3"},
        // What the cut leaves of a negative value can be zero, and a zero is positive.
        {"-0.5", 0, "0"},
        {"-0.000000000123", 9, "0"},
        {"-0.25", 1, "-0.2"},
        {"0.123456789123456789123456789123456789", 35, "0.12345678912345678912345678912345678"},
        {"0.123456789123456789123456789123456789", 36, "0.123456789123456789123456789123456789"},
        {"0.123456789123456789123456789123456789", 40, "0.123456789123456789123456789123456789"},
        {"0.123456789123456789123456789123456789", 19, "0.1234567891234567891"},
    };
    for (const Case& c : cases) {
        _dec d = decOf(c.pzcValue);
        decRound(&d, c.iScale);
        EXPECT_EQ(decText(d), c.pzcResult) << c.pzcValue << " at " << c.iScale;
    }
}

struct DivCase
{
    const char* pzcA;
    const char* pzcB;
    int iScale;
    int iRc;
    const char* pzcValue;
};

TEST(OdecDiv, ExactQuotientTruncatedAtTheScale)
{
    // These strings have to outlive the table, which keeps only pointers to their characters.
    const std::string s35(35, '3'), s36(36, '3');
    const std::string sThird35 = "0." + s35, sTen36 = "3." + s36;
    // A scale of -1 yields 35 decimals for 1 / 3, one less than the greatest scale. In the row
    // with the largest integer over a slightly larger divisor, the quotient is just above 36 nines
    // after the point, so any rounding up would give 1.
    const DivCase cases[] = {
        {"22", "7", 10, 0, "3.1428571428"},
        {"2", "3", 2, 0, "0.66"},
        {"1", "8", 2, 0, "0.12"},
        {"7", "2", 0, 0, "3"},
        {"1", "3", 0, 0, "0"},
        {"1", "3", -1, 0, sThird35.c_str()},
        {"10", "3", 36, 0, sTen36.c_str()},
        {"22", "1.1", 15, 0, "20"},
        {"5", "-0.5", 3, 0, "-10"},
        {"0", "5", 7, 0, "0"},
        {"0.3", "96.685", 8, 0, "0.00310285"},
        {"9436991922001.19252", "0.01", 2, 0, "943699192200119.25"},
        {"-1", "3", 0, 0, "0"}, // truncated to nothing: an ordinary zero
        {"-7", "2", 0, 0, "-3"},
        {"123456789012345678.5", "98765.4321", 20, 0, "1249999988734.37499495332031256308"},
        {"1", "500000000.5", 20, 0, "0.000000001999999998"},
        {"-1", "-3.5", 9, 0, "0.285714285"},
        {"5", "2.5", 0, 0, "2"},
        {"1", "0.000000000000000000000000000000000001", 0, ODEC_RC_OVERFLOW, nullptr},
        {"0.000000000000000000000000000000000001", "100000000000000000000000000000000000", 36, 0, "0"},
        {"999999999999999999999999999999999999", "0.5", 0, ODEC_RC_OVERFLOW, nullptr},
        {"999999999999999999999999999999999999", "999999999999999999999999999999999999.999999999", 36, 0,
         "0.999999999999999999999999999999999999"},
        {"1", "0", 2, ODEC_RC_DIVZERO, nullptr},
        {"1", "-0", 2, ODEC_RC_DIVZERO, nullptr},
    };
    for (const DivCase& c : cases) {
        _dec a = decOf(c.pzcA), b = decOf(c.pzcB), r;
        SCOPED_TRACE(std::string(c.pzcA) + " / " + c.pzcB + " at " + std::to_string(c.iScale));
        EXPECT_EQ(decDiv(&r, &a, &b, c.iScale), c.iRc);
        if (c.pzcValue != nullptr) {
            EXPECT_EQ(decText(r), c.pzcValue);
        }
        // After a division by zero the result is wiped and marked -2, not left with old limbs. The
        // comparison covers the whole structure, iReserved too.
        if (c.iRc == ODEC_RC_DIVZERO) {
            _dec clean;
            decClean(&clean);
            clean.iNbPair = -2;
            EXPECT_EQ(0, std::memcmp(&r, &clean, sizeof r));
        }
        if (c.iRc == ODEC_RC_OVERFLOW) {
            EXPECT_EQ(r.iNbPair, -1);
        }
    }
}

TEST(OdecDiv, InvalidOperandsAndAliasing)
{
    _dec a = decOf("1", -1), b = decOf("3"), r;
    EXPECT_EQ(decDiv(&r, &a, &b, 2), ODEC_RC_INVALID);
    EXPECT_EQ(r.iNbPair, -2);
    a = decOf("10");
    ASSERT_EQ(decDiv(&a, &a, &b, 3), 0);
    EXPECT_EQ(decText(a), "3.333");
    EXPECT_EQ(_decTest(), 22);
}

TEST(OdecDivKnuth, LongAndShortDivision)
{
    const DivCase cases[] = {
        {"22", "1.1", 15, 0, "20"},
        {"1", "-3", 36, 0, "-0.333333333333333333333333333333333333"},
        {"1", "-3", 4, 0, "-0.3333"},        // the scale holds for a one-limb divisor too
        {"1", "0", 4, ODEC_RC_DIVZERO, "7"}, // the result is left untouched
    };
    for (const DivCase& c : cases) {
        // r starts with 7 so that the row with divisor zero can show the difference to decDiv:
        // here the code is returned and the result keeps its former value.
        _dec a = decOf(c.pzcA), b = decOf(c.pzcB), r = decOf("7");
        EXPECT_EQ(_decDivKnuth(&r, &a, &b, c.iScale), c.iRc) << c.pzcA << " / " << c.pzcB;
        EXPECT_EQ(decText(r), c.pzcValue);
    }
}

TEST(OdecDivInt, ShortDivisionTruncatesAtTheLastLimb)
{
    struct Case
    {
        const char* pzcA;
        int32_t i;
        int iRc;
        const char* pzcValue;
        int iNbPair;
    };
    // There is no scale: 22 / 7 runs on to the 36th decimal and is cut there. The magnitude of
    // INT32_MIN is 2147483648, so dividing 4294967296 by it gives -2 only if the divisor is not
    // negated as an int32_t.
    const Case cases[] = {
        {"22", 7, 0, "3.142857142857142857142857142857142857", 4},
        {"-10", 4, 0, "-2.5", 1},
        {"10", -4, 0, "-2.5", 1},
        {"0", 5, 0, "0", 1},
        {"4294967296", INT32_MIN, 0, "-2", 1},
        {"5", 0, ODEC_RC_DIVZERO, "9", 1},
    };
    for (const Case& c : cases) {
        _dec a = decOf(c.pzcA), r = decOf("9");
        EXPECT_EQ(_decDivInt(&r, &a, c.i), c.iRc) << c.pzcA << " / " << c.i;
        EXPECT_EQ(decText(r), c.pzcValue);
        EXPECT_EQ(r.iNbPair, c.iNbPair);
    }
    // The excess limb of an overflowed product divides back into range.
    _dec a = decOf(k36Nines), r;
    // The product 4 * (10^36 - 1) has the excess digit 3 in iReserved. Dividing by 8 brings it
    // below 10^36 again, so the call succeeds.
    ASSERT_EQ(decMultInt(&a, &a, 4), ODEC_RC_OVERFLOW);
    EXPECT_EQ(_decDivInt(&r, &a, 8), 0);
    EXPECT_EQ(decText(r), "499999999999999999999999999999999999.5");
    // The state with an excess limb is accepted by the division, but another multiplication
    // refuses it as invalid. That is why a is built anew before the next check.
    ASSERT_EQ(decMultInt(&a, &a, 1), ODEC_RC_INVALID);
    a = decOf(k36Nines);
    ASSERT_EQ(decMultInt(&a, &a, 4), ODEC_RC_OVERFLOW);
    // A third of the product is still above 10^36, so the quotient does not fit. The result is an
    // ordinary overflow, -1, and no longer the -3 with an excess limb.
    EXPECT_EQ(_decDivInt(&r, &a, 3), ODEC_RC_OVERFLOW);
    EXPECT_EQ(r.iNbPair, -1);
}

TEST(OdecPow10, ScalesExactly)
{
    struct Case
    {
        _dec d;
        int32_t iExponent;
        int iRc;
        const char* pzcValue;
        int iNbPair;
    };
    // An overflow returns 0 and shows only in iNbPair as -1, so callers have to look at the count
    // too. A negative exponent gives -1 and leaves the value alone. An exponent above 36 can still
    // fit: 10^-36 moved by 40 is 10000.
    const Case cases[] = {
        {decOf("123.456"), 3, 0, "123456", 1},
        {decOf("0"), 36, 0, "0", 4},
        {decOf("0"), 45, 0, "0", 4}, // zero stays zero however far it moves
        {decOf("1"), 35, 0, "100000000000000000000000000000000000", 4},
        {decOf("1"), 36, 0, nullptr, -1},
        {decOf("0.000000000000000000000000000000000001"), 40, 0, "10000", 4},
        {decOf("807559200487183066.997676347"), 4, 0, "8075592004871830669976.76347", 3},
        {decOf("-5"), 0, 0, "-5", 1},
        // A negative zero read from a page (sign nibble D) moves as a positive zero.
        {decOf("-0"), 0, 0, "0", 1},
        {decOf("-0.00"), 2, 0, "0", 1},
        {decOf("1.5"), -1, -1, "1.5", 1},
        {decOf("0.5"), 80, 0, nullptr, -1},
    };
    for (const Case& c : cases) {
        _dec d = c.d;
        EXPECT_EQ(_decMultPow10(&d, c.iExponent), c.iRc) << decText(c.d) << " e" << c.iExponent;
        if (c.pzcValue != nullptr) {
            EXPECT_EQ(decText(d), c.pzcValue);
        }
        EXPECT_EQ(d.iNbPair, c.iNbPair) << decText(c.d) << " e" << c.iExponent;
    }
}

TEST(OdecPositions, ShiftGetAndSpread)
{
    // Positions number the limbs: 0 is the units limb, 1 to 3 lie above it, -1 to -4 are the
    // fraction. A shift moves whole limbs, so 1 multiplies by 10^9.
    _dec d = decOf("5.000000007");
    _decShiftValue(&d, 1);
    EXPECT_EQ(decText(d), "5000000007");
    d = decOf("5000000007.25");
    _decShiftValue(&d, -1);
    EXPECT_EQ(decText(d), "5.00000000725");
    d = decOf("5.000000007");
    // The fraction limb 7 moves from position -1 to 4, which is iReserved. The units limb 5 would
    // reach position 5 and is lost, so the value reads as zero.
    _decShiftValue(&d, 5);
    EXPECT_EQ(decText(d), "0");
    EXPECT_EQ(d.iReserved, 7);
    // There are nine positions, -4 to 4, so a shift by 9 either way is the smallest that clears
    // them all. INT_MAX and INT_MIN check that adding or negating such a count does no harm.
    for (int iCount : {INT_MAX, INT_MIN, 9, -9}) {
        d = decOf("5000000007.25");
        d.iReserved = 3;
        _decShiftValue(&d, iCount);
        EXPECT_EQ(decText(d), "0") << iCount;
        EXPECT_EQ(d.iReserved, 0) << iCount;
    }

    int iPos = 99;
    d = decOf("1000000000.5");
    // The spread counts limbs from the highest to the lowest one in use, gaps included: positions
    // 1 to -1 make 3. iPos receives the highest.
    EXPECT_EQ(_decGetSpread(&d, &iPos), 3);
    EXPECT_EQ(iPos, 1);
    d = decOf("0");
    // For a zero the two searches differ: the low one sets the position to -5, just below the last
    // limb, and the high one does not touch it. A caller has to test the returned limb before
    // using the position.
    EXPECT_EQ(_decGetLowValue(&d, &iPos), 0);
    EXPECT_EQ(iPos, -5);
    iPos = 99;
    EXPECT_EQ(_decGetHighValue(&d, &iPos), 0);
    EXPECT_EQ(iPos, 99);
    d = decOf("0.000000000000000000000000000000000007");
    EXPECT_EQ(_decGetHighValue(&d, &iPos), 7);
    EXPECT_EQ(iPos, -4);
    // Reading just below the lowest limb is allowed and gives 0, but reading above position 4 ends
    // in an assertion.
    EXPECT_EQ(_decGetValue(&d, -5), 0);
    EXPECT_DEATH(_decGetValue(&d, 5), "FALSE");
}

TEST(OdecPositions, SetValueKeepsThePairCount)
{
    _dec d = decOf("1");
    // Writing a limb recomputes the count from both sides of the point. Integer position 2 and
    // fraction position -3 both belong to the third pair, so the count falls back to 1 only after
    // both are cleared.
    _decSetValue(&d, 2, 5);
    EXPECT_EQ(d.iNbPair, 3);
    _decSetValue(&d, -3, 4);
    EXPECT_EQ(d.iNbPair, 3);
    _decSetValue(&d, 2, 0);
    EXPECT_EQ(d.iNbPair, 3); // fraction limb 2 still holds a digit
    _decSetValue(&d, -3, 0);
    EXPECT_EQ(d.iNbPair, 1);
    // Position 4 is iReserved, which lies outside the four pairs and so does not count.
    _decSetValue(&d, 4, 3);
    EXPECT_EQ(d.iReserved, 3);
    EXPECT_EQ(d.iNbPair, 1);
    _decSetValue(&d, 9, 3); // ignored
    EXPECT_EQ(decText(d), "1");
    // With an invalid count, a write to the reserve limb sets it to -3, the same mark decMultInt
    // leaves with an excess limb. With the valid count above, it stayed at 1.
    d.iNbPair = -7;
    _decSetValue(&d, 4, 3);
    EXPECT_EQ(d.iNbPair, -3);
}

} // namespace
