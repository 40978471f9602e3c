// Comparisons through the runner: numeric pairings at the edges of their
// classes, strings of unequal length against the pad character, date-times on
// their packed bytes, and SQL's NULL in every family.
#include "eval_runner.h"

#include <random>

namespace {

using namespace evalrunner;

class VrkevalCompare : public Runner
{};

TEST_F(VrkevalCompare, NumericPairingsAtTheEdges)
{
    const Case cases[] = {
        {"A = B", "A SMALLINT 7, B INTEGER 7", where(1)},
        {"A <> B", "A SMALLINT 7, B INTEGER 7", where(0)},
        {"A >= B", "A SMALLINT 7, B INTEGER 7", where(1)},
        {"A <= B", "A SMALLINT 7, B INTEGER 7", where(1)},
        {"A < B", "A INTEGER -1, B BIGINT 0", where(1)},
        {"A < B", "A INTEGER 2147483647, B BIGINT 2147483648", where(1)},
        // A BIGINT meets a DOUBLE as its nearest double: 2^53 + 1 is 2^53.
        {"A = B", "A BIGINT 9007199254740993, B DOUBLE 9007199254740992", where(1)},
        {"A > B", "A BIGINT 9007199254740993, B DOUBLE 9007199254740992", where(0)},
        // A DECIMAL meets a DOUBLE as the sum of its limbs: 0.3 lands one above.
        {"A = B", "A DECIMAL(1,1) .3, B DOUBLE 0.3", where(0)},
        {"A > B", "A DECIMAL(1,1) .3, B DOUBLE 0.3", where(1)},
        {"A = B", "A DECIMAL(1,1) .1, B DOUBLE 0.1", where(1)},
        // Decimals against integers are exact.
        {"A > B", "A DECIMAL(11,1) 2000000000.5, B INTEGER 1500000000", where(1)},
        {"A > B", "A DECIMAL(19,0) 1000000000000000000, B INTEGER 5", where(1)},
        {"A > B", "A DECIMAL(2,1) 5.5, B INTEGER 5", where(1)},
        {"A < B", "A DECIMAL(2,1) -5.5, B INTEGER -5", where(1)},
        {"A = B", "A DECIMAL(10,0) -2147483648, B INTEGER -2147483648", where(1)},
        {"B = A", "A DECIMAL(10,0) -2147483648, B INTEGER -2147483648", where(1)},
        {"A < B", "A DECIMAL(29,19) 1000000000.0000000000000000001, B INTEGER 2000000000", where(1)},
        {"A = B", "A BIGINT -9223372036854775808, B DECIMAL(19,0) -9223372036854775808", where(1)},
        {"B < A", "A BIGINT -9223372036854775807, B DECIMAL(19,0) -9223372036854775808", where(1)},
        // NaN is unordered: the three tests are false, their inverses true.
        {"A = B", "A DOUBLE nan, B DOUBLE 1", where(0)},
        {"A < B", "A DOUBLE nan, B DOUBLE 1", where(0)},
        {"A > B", "A DOUBLE nan, B DOUBLE 1", where(0)},
        {"A <> B", "A DOUBLE nan, B DOUBLE 1", where(1)},
        {"A >= B", "A DOUBLE nan, B DOUBLE 1", where(1)},
        {"A <= B", "A DOUBLE nan, B DOUBLE 1", where(1)},
        {"A = B", "A DOUBLE -0.0, B INTEGER 0", where(1)},
        // NULL is never negated, and a NULL left leaves the right unevaluated.
        {"NOT (A <> 1)", "A INTEGER NULL", where(0)},
        {"NOT (1 <= A)", "A DECIMAL(5,2) NULL", where(0)},
        {"A = 1 / Z", "A INTEGER NULL, Z INTEGER 0", where(0)},
        {"1 / Z = A", "A INTEGER NULL, Z INTEGER 0", whereDrop(VRKEVAL_RC_DIVZERO)},
    };
    run(cases);
}

TEST_F(VrkevalCompare, StringsCountAsPaddedWithThePadCharacter)
{
    const Case cases[] = {
        {"C = V", "C CHAR(2) 'AB', V VARCHAR(5) 'AB   '", where(1)},
        {"C <> V", "C CHAR(2) 'AB', V VARCHAR(5) 'AB   '", where(0)},
        {"C < V", "C CHAR(2) 'AB', V VARCHAR(5) 'AB   '", where(0)},
        {"C >= V", "C CHAR(2) 'AB', V VARCHAR(5) 'AB   '", where(1)},
        {"V = C", "C CHAR(3) '   ', V VARCHAR(3) ''", where(1)},
        {"V = W", "V VARCHAR(3) '', W VARCHAR(3) ''", where(1)},
        {"V < W", "V VARCHAR(4) 'AB', W VARCHAR(4) 'AB C'", where(1)},
        // A tail unit below the pad makes the longer string the lesser; bytes are unsigned.
        {"V < W", "V VARCHAR(4) x'414201', W VARCHAR(4) 'AB'", where(1)},
        {"V > W", "V VARCHAR(4) x'414201', W VARCHAR(4) 'AB'", where(0)},
        {"V > W", "V VARCHAR(4) x'4142C1', W VARCHAR(4) 'AB'", where(1)},
        {"V > W", "V VARCHAR(4) x'C1', W VARCHAR(4) 'A'", where(1)},
        {"V <= W", "V VARCHAR(4) 'AB', W VARCHAR(4) 'AB'", where(1)},
        {"V > W", "V VARCHAR(4) 'AB', W VARCHAR(4) 'AB'", where(0)},
        // Graphic strings pad with the double-byte blank of their database: U+3000,
        // which sorts above 'C', or U+0020 in a UTF-8 database.
        {"G = H", "G VARGRAPHIC(4) 'AB', H GRAPHIC(4) 'AB'", where(1)},
        {"G > H", "G VARGRAPHIC(4) 'AB', H VARGRAPHIC(4) 'ABC'", where(1)},
        {"G < H", "DB 1208, G VARGRAPHIC(4) 'AB', H VARGRAPHIC(4) 'ABC'", where(1)},
        {"G = H", "DB 1208, G VARGRAPHIC(4) 'AB', H GRAPHIC(4) 'AB'", where(1)},
        // A character string meets a graphic one in its code page.
        {"C = G", "C CHAR(2) 'AB', G GRAPHIC(2) 'AB'", where(1)},
        {"G > C", "DB 1208, C CHAR(2) 'AB', G GRAPHIC(3) 'ABC'", where(1)},
        // A character text of five bytes against two characters: the odd byte is no unit.
        {"C = G", "C CHAR(5) CCSID 1200 x'0041004220', G GRAPHIC(2) 'AB'", where(1)},
        // Two code pages of one text: the comparison converts one side.
        {"E = C", "E CHAR(4) CCSID 37 x'C1C24040', C CHAR(4) 'AB'", where(1)},
        {"C = E", "E CHAR(4) CCSID 37 x'C1C24040', C CHAR(4) 'AB'", where(1)},
        {"E < C", "E CHAR(4) CCSID 37 x'C1C24040', C CHAR(4) 'AC'", where(1)},
        {"NOT (C = V)", "C CHAR(2) 'AB', V VARCHAR(5) NULL", where(0)},
        {"V = SUBSTR(C, N)", "C CHAR(2) 'AB', V VARCHAR(5) NULL, N INTEGER 9", where(0)},
        {"SUBSTR(C, N) = V", "C CHAR(2) 'AB', V VARCHAR(5) NULL, N INTEGER 9", whereDrop(VRKEVAL_RC_RANGE)},
    };
    run(cases);
}

TEST_F(VrkevalCompare, DateTimesCompareOnTheirPackedBytes)
{
    const Case cases[] = {
        {"A <> B", "A DATE 2005-01-31, B DATE 2005-01-31", where(0)},
        {"A < B", "A DATE 2005-01-31, B DATE 2005-02-01", where(1)},
        {"A >= B", "A TIME 13.45.10, B TIME 13.45.10", where(1)},
        {"A > B", "A TIME 23.59.59, B TIME 00.00.00", where(1)},
        {"A <= B", "A TIMESTAMP 2005-11-28-13.45.10.000001, B TIMESTAMP 2005-11-28-13.45.10.000001", where(1)},
        {"A < B", "A TIMESTAMP 2005-11-28-13.45.10.000001, B TIMESTAMP 2005-11-28-13.45.10.000002", where(1)},
        {"DATE(A) = B", "A TIMESTAMP 2005-03-04-23.59.59.999999, B DATE 2005-03-04", where(1)},
        {"TIMESTAMP(A, B) = C", "A DATE 2005-03-04, B TIME 10.11.12, C TIMESTAMP 2005-03-04-10.11.12.000000", where(1)},
        {"NOT (A = B)", "A DATE NULL, B DATE 2005-03-04", where(0)},
        {"NOT (B = A)", "A DATE NULL, B DATE 2005-03-04", where(0)},
        {"A = DATE(C)", "A DATE NULL, C VARCHAR(10) 'hello'", where(0)},
        {"DATE(C) = A", "A DATE NULL, C VARCHAR(10) 'hello'", whereDrop(VRKEVAL_RC_BAD_TIME)},
    };
    run(cases);
}

} // namespace

// ---------------------------------------------------------------------------
// Numeric comparisons against exact decimal texts: every pairing of INTEGER,
// BIGINT, DOUBLE and DECIMAL(31,9) under the six operators, over random rows
// that often hold equal values and the edges of each class. The reference
// compares the values' exact decimal expansions; a BIGINT meets a DOUBLE as its
// nearest double, and a DECIMAL as the sum of its base-10^9 limbs in doubles,
// which the reference works out for itself.

namespace {

// Sign, integer digits without leading zeros, fraction digits without
// trailing zeros; -0 is 0.
struct Exact
{
    bool boNegative;
    std::string sInteger, sFraction;
};

Exact exactOf(const std::string& s)
{
    Exact e{s[0] == '-', "", ""};
    std::string sBody = e.boNegative ? s.substr(1) : s;
    size_t nPoint = sBody.find('.');
    e.sInteger = sBody.substr(0, nPoint);
    e.sFraction = nPoint == std::string::npos ? "" : sBody.substr(nPoint + 1);
    e.sInteger.erase(0, e.sInteger.find_first_not_of('0') == std::string::npos ? e.sInteger.size()
                                                                               : e.sInteger.find_first_not_of('0'));
    while (!e.sFraction.empty() && e.sFraction.back() == '0')
        e.sFraction.pop_back();
    if (e.sInteger.empty() && e.sFraction.empty())
        e.boNegative = false;
    return e;
}

int compareMagnitudes(const Exact& a, const Exact& b)
{
    if (a.sInteger.size() != b.sInteger.size())
        return a.sInteger.size() < b.sInteger.size() ? -1 : 1;
    if (a.sInteger != b.sInteger)
        return a.sInteger < b.sInteger ? -1 : 1;
    if (a.sFraction != b.sFraction)
        return a.sFraction < b.sFraction ? -1 : 1;
    return 0;
}

int compareExact(const Exact& a, const Exact& b)
{
    if (a.boNegative != b.boNegative)
        return a.boNegative ? -1 : 1;
    int iCmp = compareMagnitudes(a, b);
    return a.boNegative ? -iCmp : iCmp;
}

std::string textOfDouble(double d)
{
    char ac[1200];
    std::snprintf(ac, sizeof ac, "%.1100f", d);
    return ac;
}

// A DECIMAL text as the double its limbs sum to, from the smallest limb up.
double limbSum(const std::string& s)
{
    Exact e = exactOf(s);
    std::string sInteger = std::string(36 - e.sInteger.size(), '0') + e.sInteger;
    std::string sFraction = e.sFraction + std::string(36 - e.sFraction.size(), '0');
    auto limb = [](const std::string& sDigits, size_t nAt) {
        return static_cast<int32_t>(std::stol(sDigits.substr(nAt, 9)));
    };
    double d = limb(sFraction, 27) * 1e-36;
    d += limb(sFraction, 18) * 1e-27;
    d += limb(sFraction, 9) * 1e-18;
    d += limb(sFraction, 0) * 1e-9;
    d += limb(sInteger, 27);
    d += limb(sInteger, 18) * 1e9;
    d += limb(sInteger, 9) * 1e18;
    d += limb(sInteger, 0) * 1e27;
    return e.boNegative ? -d : d;
}

// The value of a column in the row as the reference sees it.
struct Value
{
    char cClass; // I, B, F, P
    std::string sText;
    double d;
    Exact exact;       // of the text
    Exact exactDouble; // of d
};

} // namespace

TEST_F(VrkevalCompare, NumericComparisonsAgreeWithExactDecimalTexts)
{
    table_("I INTEGER 0, B BIGINT 0, F DOUBLE 0, P DECIMAL(31,9) 0");
    const char* const apzcColumns[] = {"I", "B", "F", "P"};
    const char* const apzcOperators[] = {"=", "<>", "<", ">=", ">", "<="};
    struct Tree
    {
        int iLeft, iRight, iOperator;
        VRKNODE* pnode;
    };
    std::vector<Tree> trees_;
    for (int l = 0; l < 4; l++)
        for (int r = 0; r < 4; r++)
            for (int o = 0; o < 6; o++) {
                int32_t iRc = 0;
                VRKNODE* pnode = tree(std::string("SELECT * FROM T WHERE ") + apzcColumns[l] + " " + apzcOperators[o] +
                                          " " + apzcColumns[r],
                                      &iRc);
                ASSERT_EQ(iRc, 0);
                trees_.push_back({l, r, o, pnode});
            }

    std::mt19937_64 rng(42);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    const int64_t allSeeds[] = {
        0, 1, -1, INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, 9007199254740992, 9007199254740993, -9007199254740993};
    for (int n = 0; n < 3000; n++) {
        // A seed that several columns share, so that equal values are frequent.
        int64_t llSeed =
            rng() % 3 == 0 ? allSeeds[rng() % std::size(allSeeds)] : static_cast<int64_t>(rng()) >> (rng() % 64);
        auto i = static_cast<int32_t>(rng() % 2 == 0 ? llSeed : static_cast<int64_t>(static_cast<int32_t>(rng())));
        if (llSeed >= INT32_MIN && llSeed <= INT32_MAX && rng() % 2 == 0)
            i = static_cast<int32_t>(llSeed);
        int64_t b = rng() % 3 != 0 ? llSeed : static_cast<int64_t>(rng());
        double f;
        switch (rng() % 6) {
        case 0: f = static_cast<double>(llSeed); break;
        case 1: f = static_cast<double>(i); break;
        case 2: f = std::numeric_limits<double>::quiet_NaN(); break;
        case 3: f = static_cast<double>(llSeed) + 0.5; break;
        case 4: f = std::ldexp(static_cast<double>(rng() % 1000000) - 500000, static_cast<int>(rng() % 40) - 20); break;
        default: f = -0.0; break;
        }
        std::string sP;
        switch (rng() % 4) {
        case 0: sP = std::to_string(llSeed); break;
        case 1: sP = std::to_string(i) + "." + digits(9); break;
        case 2: {
            // The double cut at nine places, when it fits.
            std::string s = textOfDouble(f);
            size_t nPoint = s.find('.');
            sP = std::isfinite(f) && nPoint != std::string::npos && nPoint < 22 ? s.substr(0, nPoint + 10) : "1.5";
            break;
        }
        default: sP = (rng() % 2 == 0 ? "-" : "") + digits(static_cast<int>(rng() % 23)) + "." + digits(9); break;
        }
        if (sP == "-.")
            sP = "0";

        putBe(row.data() + columns[0].iOffset, static_cast<uint32_t>(i), 4);
        putBe(row.data() + columns[1].iOffset, static_cast<uint64_t>(b), 8);
        uint64_t ullF;
        std::memcpy(&ullF, &f, 8);
        putBe(row.data() + columns[2].iOffset, ullF, 8);
        odec dec;
        ASSERT_EQ(odecInitFromFixed(&dec, sP.c_str(), 31, 9), 0) << sP;
        std::memcpy(row.data() + columns[3].iOffset, odecGetValue(&dec), 16);

        Value values[] = {{'I', std::to_string(i), static_cast<double>(i), {}, {}},
                          {'B', std::to_string(b), static_cast<double>(b), {}, {}},
                          {'F', std::isnan(f) ? "nan" : textOfDouble(f), f, {}, {}},
                          {'P', sP, limbSum(sP), {}, {}}};
        for (Value& v : values) {
            v.exact = exactOf(v.sText);
            v.exactDouble = exactOf(std::isnan(v.d) ? "0" : textOfDouble(v.d));
        }
        for (const Tree& t : trees_) {
            const Value& l = values[t.iLeft];
            const Value& r = values[t.iRight];
            // A DOUBLE on either side compares doubles: BIGINT and DECIMAL as theirs.
            bool boDoubles = l.cClass == 'F' || r.cClass == 'F';
            int iCmp;
            bool boUnordered = false;
            if (boDoubles) {
                boUnordered = std::isnan(l.d) || std::isnan(r.d);
                iCmp = boUnordered ? 0 : compareExact(l.exactDouble, r.exactDouble);
            } else
                iCmp = compareExact(l.exact, r.exact);
            bool boTest;
            switch (t.iOperator) {
            case 0: boTest = !boUnordered && iCmp == 0; break;
            case 1: boTest = boUnordered || iCmp != 0; break;
            case 2: boTest = !boUnordered && iCmp < 0; break;
            case 3: boTest = boUnordered || iCmp >= 0; break;
            case 4: boTest = !boUnordered && iCmp > 0; break;
            default: boTest = boUnordered || iCmp <= 0; break;
            }
            ASSERT_EQ(vrkevalBool(peval, t.pnode), boTest ? 1 : 0)
                << l.sText.substr(0, 60) << " " << apzcOperators[t.iOperator] << " " << r.sText.substr(0, 60);
        }
    }
}

// Rows may carry any non-zero indicator for NULL: a NULL condition is never
// taken for true, nor for anything else than a dropped row.
TEST_F(VrkevalCompare, ANullConditionDropsTheRowWhateverItsIndicator)
{
    table_("A INTEGER NULL");
    int32_t iRc = 0;
    VRKNODE* pnode = tree("SELECT * FROM T WHERE A = 1", &iRc);
    ASSERT_EQ(iRc, 0);
    for (unsigned char ucIndicator : {0x01, 0x02, 0x7F, 0x80, 0xFF}) {
        row[static_cast<size_t>(columns[0].iNullOffset)] = ucIndicator;
        EXPECT_EQ(vrkevalBool(peval, pnode), 0) << static_cast<int>(ucIndicator);
    }
}
