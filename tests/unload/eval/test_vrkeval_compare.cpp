// Comparisons through the runner: numeric pairings at the edges of their
// classes, strings of unequal length against the pad character, date-times on
// their packed bytes, and SQL's NULL in every family.
#include "eval_runner.h"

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
