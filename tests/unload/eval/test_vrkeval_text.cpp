// HEX, DIGITS and CHAR of every type, and the casts of character texts to
// numbers, through the runner.
#include "eval_runner.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace evalrunner;

// Drives the scalar functions with tables of cases: each names an expression, a column declaration
// with its value, and the outcome, either the result's bytes through field() or a refused row with
// its code through drop(). Every test hands its table to run(). In the expected bytes a
// fixed-length result has its data first and then the indicator 00; a varying one has a two-byte
// length, the indicator and then the data. A null is EE bytes over the whole width of the result,
// then the indicator FF.
class VrkevalText : public Runner
{};

// The code a dropped row carries when the text is a number but its value does not fit the target
// type.
constexpr int32_t RANGE = VRKEVAL_RC_RANGE;

TEST_F(VrkevalText, HexOfEveryType)
{
    // HEX gives two characters for every byte of the operand, numbers with the highest byte first:
    // SMALLINT -1 is 'FFFF', and a null INTEGER leaves 2 * 4 = 8 bytes of EE. The 150 characters
    // of x give 300 digits, length 012C, so both bytes of the length count. DECIMAL(4,0) fills
    // three bytes, hence the leading zero in '01234C'.
    const Case cases[] = {
        {"HEX(C)", "C CHAR(2) 'AB'", field("'4142' 00")},
        {"HEX(V)", "V VARCHAR(3) ''", field("0000 00")},
        {"HEX(V)", "V VARCHAR(200) 'x'*150", field("012C 00 '78'*150")},
        {"HEX(G)", "G GRAPHIC(1) x'3042'", field("'3042' 00")},
        {"HEX(G)", "G VARGRAPHIC(2) x'30420041'", field("0008 00 '30420041'")},
        // Little-endian UTF-16 shows the code unit's value.
        {"HEX(G)", "G GRAPHIC(1) CCSID 1202 x'3042'", field("'4230' 00")},
        {"HEX(A)", "A SMALLINT 1", field("'0001' 00")},
        {"HEX(A)", "A SMALLINT -1", field("'FFFF' 00")},
        {"HEX(A)", "A INTEGER -2", field("'FFFFFFFE' 00")},
        {"HEX(A)", "A BIGINT 255", field("'00000000000000FF' 00")},
        {"HEX(P)", "P DECIMAL(5,2) 123.45", field("'12345C' 00")},
        {"HEX(P)", "P DECIMAL(5,2) -123.45", field("'12345D' 00")},
        {"HEX(P)", "P DECIMAL(4,0) 1234", field("'01234C' 00")},
        {"HEX(F)", "F DOUBLE 1.0", field("'3FF0000000000000' 00")},
        {"HEX(F)", "F REAL 1.0", field("'3F800000' 00")},
        {"HEX(A)", "A INTEGER NULL", field("EEEEEEEEEEEEEEEE FF")},
    };
    run(cases);
}

TEST_F(VrkevalText, DigitsOfIntegersAndDecimals)
{
    // Sign and decimal point are left out, and the type alone sets the width: 5 digits for
    // SMALLINT, 10 for INTEGER, 19 for BIGINT, the precision for DECIMAL. So -1.5 as DECIMAL(5,2)
    // is 001.50 and shows '00150'. The lowest INTEGER and BIGINT are here because their magnitude
    // does not fit the signed type itself.
    const Case cases[] = {
        {"DIGITS(A)", "A INTEGER -2147483648", field("'2147483648' 00")},
        {"DIGITS(A)", "A INTEGER 0", field("'0000000000' 00")},
        {"DIGITS(A)", "A SMALLINT -5", field("'00005' 00")},
        {"DIGITS(A)", "A BIGINT -9223372036854775808", field("'9223372036854775808' 00")},
        {"DIGITS(P)", "P DECIMAL(5,2) -1.5", field("'00150' 00")},
        {"DIGITS(P)", "P DECIMAL(3,3) .125", field("'125' 00")},
        // A SMALLINT product is an INTEGER: ten digits, however far it goes past 16 bits.
        {"DIGITS(A * A)", "A SMALLINT 300", field("'0000090000' 00")},
        {"DIGITS(A * A)", "A SMALLINT 3000", field("'0009000000' 00")},
        {"DIGITS(A)", "A INTEGER NULL", field("EEEEEEEEEEEEEEEEEEEE FF")},
    };
    run(cases);
}

TEST_F(VrkevalText, CharOfEveryType)
{
    // Integers stand left in 6, 11 or 20 characters, room for the longest negative value. A
    // DECIMAL takes its precision plus two, keeps its leading zeros and its point even at scale 0,
    // and ends with a blank when there is no minus. USA times drop the seconds, and midnight has
    // two forms: 00.00.00 shows 00:00 AM, 24.00.00 shows 12:00 AM. A REAL is widened first, so 0.1
    // shows the digits of its nearest single-precision value.
    const Case cases[] = {
        {"CHAR(C, 5)", "C CHAR(3) 'ABC'", field("'ABC  ' 00")},
        {"CHAR(C, 2)", "C CHAR(3) 'ABC'", field("'AB' 00")},
        {"CHAR(V, 4)", "V VARCHAR(300) 'x'*300", field("'xxxx' 00")},
        {"CHAR(A)", "A INTEGER -2147483648", field("'-2147483648' 00")},
        {"CHAR(A)", "A INTEGER 0", field("'0' ' '*10 00")},
        {"CHAR(A)", "A SMALLINT -32768", field("'-32768' 00")},
        {"CHAR(A)", "A SMALLINT 5", field("'5     ' 00")},
        {"CHAR(A)", "A BIGINT -9223372036854775808", field("'-9223372036854775808' 00")},
        {"CHAR(A * A)", "A SMALLINT -300", field("'90000      ' 00")},
        {"CHAR(A * A)", "A SMALLINT 3000", field("'9000000    ' 00")},
        {"CHAR(P)", "P DECIMAL(5,2) 12.5", field("'012.50 ' 00")},
        {"CHAR(P)", "P DECIMAL(5,2) -12.5", field("'-012.50' 00")},
        {"CHAR(P)", "P DECIMAL(5,0) 123", field("'00123. ' 00")},
        {"CHAR(P, ',')", "P DECIMAL(5,2) 12.5", field("'012,50 ' 00")},
        {"CHAR(D)", "D DATE 2005-11-28", field("'2005-11-28' 00")},
        {"CHAR(D, ISO)", "D DATE 2005-11-28", field("'2005-11-28' 00")},
        {"CHAR(D, JIS)", "D DATE 2005-11-28", field("'2005-11-28' 00")},
        {"CHAR(D, USA)", "D DATE 2005-11-28", field("'11/28/2005' 00")},
        {"CHAR(D, EUR)", "D DATE 2005-11-28", field("'28.11.2005' 00")},
        {"VARCHAR(D)", "D DATE 2005-11-28", field("000A 00 '2005-11-28'")},
        {"CHAR(T, USA)", "T TIME 00.00.00", field("'00:00 AM' 00")},
        {"CHAR(T, USA)", "T TIME 00.30.00", field("'12:30 AM' 00")},
        {"CHAR(T, USA)", "T TIME 12.00.00", field("'12:00 PM' 00")},
        {"CHAR(T, USA)", "T TIME 12.30.45", field("'12:30 PM' 00")},
        {"CHAR(T, USA)", "T TIME 13.05.00", field("'01:05 PM' 00")},
        {"CHAR(T, USA)", "T TIME 24.00.00", field("'12:00 AM' 00")},
        {"CHAR(T, ISO)", "T TIME 12.30.45", field("'12.30.45' 00")},
        {"CHAR(T, JIS)", "T TIME 12.30.45", field("'12:30:45' 00")},
        {"CHAR(T, EUR)", "T TIME 12.30.45", field("'12.30.45' 00")},
        {"VARCHAR(T)", "T TIME 12.30.45", field("0008 00 '12.30.45'")},
        {"CHAR(S)", "S TIMESTAMP 2005-11-28-13.45.10.123456", field("'2005-11-28-13.45.10.123456' 00")},
        {"CHAR(F)", "F DOUBLE -1.0", field("'-1.000000000000000E+00  ' 00")},
        {"CHAR(F, ',')", "F DOUBLE -1.0", field("'-1,000000000000000E+00  ' 00")},
        {"CHAR(F)", "F REAL 0.1", field("'1.000000014901161E-01   ' 00")},
        {"CHAR(F)", "F DOUBLE 1e100", field("'1.000000000000000E+100  ' 00")},
        {"CHAR(P)", "P DECIMAL(5,2) NULL", field("EEEEEEEEEEEEEE FF")},
    };
    run(cases);
}

TEST_F(VrkevalText, CastsOfCharacterTexts)
{
    // The limits are tried from both sides, with values that a narrow accumulator would wrap:
    // 4294967296 is 2^32 and would come out as 0. The range applies to the whole part after the
    // cut, so -2147483648.9 still fits an INTEGER. DECIMAL cuts surplus fraction digits, 12.345 to
    // 12.34, but surplus whole digits drop the row. For DOUBLE a value too small becomes a zero
    // that keeps its sign, while one too large drops the row.
    const Case cases[] = {
        {"INTEGER(C)", "C CHAR(3) '  1'", field("00000001 00")},
        {"INTEGER(C)", "C CHAR(6) ' +42  '", field("0000002A 00")},
        {"INTEGER(C)", "C CHAR(4) '-42 '", field("FFFFFFD6 00")},
        // Leading zeros are no digits of the value.
        {"INTEGER(C)", "C CHAR(11) '00000000001'", field("00000001 00")},
        {"INTEGER(C)", "C CHAR(14) '-0002147483648'", field("80000000 00")},
        {"INTEGER(C)", "C CHAR(12) '002147483648'", drop(RANGE)},
        {"INTEGER(C)", "C CHAR(4) '0000'", field("00000000 00")},
        {"INTEGER(C)", "C CHAR(10) '4294967296'", drop(RANGE)},
        {"INTEGER(C)", "C CHAR(10) '2147483648'", drop(RANGE)},
        {"INTEGER(C)", "C CHAR(10) '2147483647'", field("7FFFFFFF 00")},
        {"INTEGER(C)", "C CHAR(11) '-2147483648'", field("80000000 00")},
        {"SMALLINT(C)", "C CHAR(6) '-32768'", field("8000 00")},
        {"SMALLINT(C)", "C CHAR(6) '32768'", drop(RANGE)},
        {"SMALLINT(C)", "C CHAR(6) '000001'", field("0001 00")},
        {"SMALLINT(C)", "C CHAR(7) '0100000'", drop(RANGE)},
        {"SMALLINT(V)", "V VARCHAR(6) '12'", field("000C 00")},
        {"BIGINT(C)", "C CHAR(20) '-9223372036854775808'", field("8000000000000000 00")},
        {"BIGINT(C)", "C CHAR(20) '9223372036854775808'", drop(RANGE)},
        {"BIGINT(C)", "C CHAR(20) '10000000000000000000'", drop(RANGE)},
        // A decimal or floating-point text gives its whole part, the fraction cut off.
        {"INTEGER(C)", "C CHAR(5) ' 12.7'", field("0000000C 00")},
        {"INTEGER(C)", "C CHAR(5) '-12.7'", field("FFFFFFF4 00")},
        {"INTEGER(C)", "C CHAR(2) '5.'", field("00000005 00")},
        {"INTEGER(C)", "C CHAR(5) '-1E-1'", field("00000000 00")},
        {"INTEGER(C)", "C CHAR(6) '1.5E1 '", field("0000000F 00")},
        {"INTEGER(C)", "C CHAR(13) '-2147483648.9'", field("80000000 00")},
        {"INTEGER(C)", "C CHAR(5) '2.2E9'", drop(RANGE)},
        {"INTEGER(C)", "C CHAR(11) '1E999999999'", drop(RANGE)},
        {"SMALLINT(V)", "V VARCHAR(3) '1.0'", field("0001 00")},
        {"SMALLINT(C)", "C CHAR(8) '3.2767E4'", field("7FFF 00")},
        {"BIGINT(C)", "C CHAR(3) '1e3'", field("00000000000003E8 00")},
        {"BIGINT(C)", "C CHAR(10) '0E99999999'", field("0000000000000000 00")},
        {"DOUBLE(C)", "C CHAR(8) '  -1.5E3'", field("C097700000000000 00")},
        {"DOUBLE(C)", "C CHAR(6) '+.5e+1'", field("4014000000000000 00")},
        {"FLOAT(V)", "V VARCHAR(5) ' 2. '", field("4000000000000000 00")}, // FLOAT() is DOUBLE()
        {"DOUBLE(C)", "C CHAR(7) '-1E-999'", field("8000000000000000 00")},
        {"DOUBLE(C)", "C CHAR(5) '1E999'", drop(RANGE)},
        {"DECIMAL(C, 5, 2)", "C CHAR(6) '12.345'", field("01234C 00")},
        {"DECIMAL(C, 5, 2)", "C CHAR(6) '1234.5'", drop(RANGE)},
        {"DECIMAL(C, 3, 0)", "C CHAR(4) '0012'", field("012C 00")},
        {"DECIMAL(C, 3, 0)", "C CHAR(5) '01000'", drop(RANGE)},
        {"DECIMAL(C, 3, 3)", "C CHAR(5) '00.25'", field("250C 00")},
        {"DECIMAL(C, 5, 2, ',')", "C CHAR(4) '12,5'", field("01250C 00")},
        {"DECIMAL(C, 5, 2)", "C CHAR(8) ' +12.5'", field("01250C 00")},
        {"DECIMAL(C, 5, 2)", "C CHAR(3) '12.'", field("01200C 00")},
        {"DECIMAL(C, 3, 1)", "C CHAR(3) '-.5'", field("005B 00")},
        {"DECIMAL(C, 3, 1)", "C CHAR(4) '-0.0'", field("000C 00")},
        {"INTEGER(C)", "C CHAR(3) NULL", field("EEEEEEEE FF")},
        {"DOUBLE(C)", "C CHAR(3) NULL", field("EEEEEEEEEEEEEEEE FF")},
    };
    run(cases);
}

// A text that is no number refuses the row for every target: nothing may
// stand before or after the number but blanks, and a target reads no more of
// a number's form than its own.
TEST_F(VrkevalText, CastsOfTextsThatAreNoNumberRefuseTheRow)
{
    constexpr int32_t NAN_ = VRKEVAL_RC_NOT_NUMBER;
    // Column values as the runner's declarations write them, pieces side by side being joined: a
    // tab before the 5 and a zero byte after it are no blanks, so both refuse the row.
    const char* const apzcTexts[] = {
        "''",  "'   '",     "'abc'",     "'42abc'", "'4 2'", "'--5'", "'+-5'", "'- 5'", "'+'",
        "'-'", "x'09' '5'", "'5' x'00'", "'1.2.3'", "'.'",   "'1e'",  "'e5'",  "'1e+'", "'1,5'",
    };
    const char* const apzcCasts[] = {"SMALLINT(C)",       "INTEGER(C)", "BIGINT(C)",
                                     "DECIMAL(C, 31, 6)", "DOUBLE(C)",  "FLOAT(V)"};
    std::vector<Case> vCases;
    std::vector<std::string> vColumns;
    // Each case is built from a c_str() pointer into these strings. A reallocation could move the
    // strings and leave such pointers dangling, so room for all 18 * 6 = 108 of them is taken
    // before the first push_back.
    vColumns.reserve(std::size(apzcTexts) * std::size(apzcCasts));
    for (const char* pzcCast : apzcCasts)
        for (const char* pzcText : apzcTexts) {
            // The character before the closing parenthesis tells the column: 'V' in FLOAT(V) asks
            // for a VARCHAR. DECIMAL(C, 31, 6) has '6' there and falls to CHAR, which is right
            // only as long as no cast of V takes further arguments.
            vColumns.push_back(
                std::string(pzcCast[std::strlen(pzcCast) - 2] == 'V' ? "V VARCHAR(10) " : "C CHAR(10) ") + pzcText);
            vCases.push_back({pzcCast, vColumns.back().c_str(), drop(NAN_)});
        }
    // Each target's own form only: an exponent is no decimal, nor is a point
    // where another decimal character is named.
    const Case forms[] = {
        {"DECIMAL(C, 5, 2)", "C CHAR(5) '1.5e1'", drop(NAN_)},
        {"DECIMAL(C, 5, 2, ',')", "C CHAR(4) '12.5'", drop(NAN_)},
    };
    // These two stay out of the cross product because other casts accept the same texts: INTEGER
    // reads 1.5E1 as 15, and DECIMAL with no decimal character named reads 12.5.
    vCases.insert(vCases.end(), std::begin(forms), std::end(forms));
    run(vCases);
}

} // namespace
