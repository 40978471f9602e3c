// Expressions against DB2's documented answers: each case is an expression,
// the value DB2's SQL reference gives for it on the one row of a builder
// table (as the DELIMITED file writes it: a DECIMAL with all its digits and
// sign, strings quoted, NULL empty), and the rule that gives it. Every case
// runs through the storage path (the SELECTs the evaluator cannot take are
// handed to DB2, as they are on any run), through the DB2 client (DB2 FORCE)
// and, where the storage path takes the whole category, from a backup image;
// each into a DELIMITED and an ASC file. The DELIMITED fields must be DB2's
// values; the ASC files of the three runs the same bytes. A statement DB2
// refuses fails every path alike: level 8, an E message, no VRKU410I.
#include "run/db2zal_fixture.h"

#include <map>
#include <set>

namespace {

using namespace db2zaltest;

// One row: each type at values the rules turn on (a SMALLINT and an INTEGER
// at their limits, a leap day and a month's 31st, the calendar's ends), NULLs
// of four types, and DECIMAL durations of a date (1 year 1 month 1 day), a
// time (1 hour 2 minutes 3 seconds) and a timestamp (1 day 1 microsecond);
// a DOUBLE and a REAL hold -0.0.
const char* const kTable = R"JSON({"schema": "T", "name": "O", "tablespace": "USERSPACE1",
 "columns": [
  {"name": "ID", "type": "INTEGER", "not_null": true},
  {"name": "S", "type": "SMALLINT"}, {"name": "SN", "type": "SMALLINT"}, {"name": "SX", "type": "SMALLINT"},
  {"name": "I", "type": "INTEGER"}, {"name": "IM", "type": "INTEGER"}, {"name": "IX", "type": "INTEGER"},
  {"name": "I0", "type": "INTEGER"}, {"name": "NN", "type": "INTEGER", "not_null": true},
  {"name": "B", "type": "BIGINT"}, {"name": "BS", "type": "BIGINT"},
  {"name": "P", "type": "DECIMAL(9,2)"}, {"name": "PN", "type": "DECIMAL(9,2)"}, {"name": "Q", "type": "DECIMAL(5,0)"},
  {"name": "F5", "type": "DECIMAL(5,5)"}, {"name": "BD", "type": "DECIMAL(31,0)"},
  {"name": "D8", "type": "DECIMAL(8,0)"}, {"name": "T6", "type": "DECIMAL(6,0)"}, {"name": "X20", "type": "DECIMAL(20,6)"},
  {"name": "F", "type": "DOUBLE"}, {"name": "FN", "type": "DOUBLE"},
  {"name": "C", "type": "CHAR(10)"}, {"name": "W", "type": "VARCHAR(20)"}, {"name": "E", "type": "VARCHAR(10)"},
  {"name": "BL", "type": "VARCHAR(10)"},
  {"name": "DT", "type": "DATE"}, {"name": "DL", "type": "DATE"}, {"name": "DJ", "type": "DATE"},
  {"name": "DMAX", "type": "DATE"}, {"name": "DMIN", "type": "DATE"},
  {"name": "TM", "type": "TIME"}, {"name": "TZ", "type": "TIME"}, {"name": "TMX", "type": "TIME"},
  {"name": "TS", "type": "TIMESTAMP"}, {"name": "TSL", "type": "TIMESTAMP"},
  {"name": "N", "type": "INTEGER"}, {"name": "NC", "type": "VARCHAR(10)"}, {"name": "ND", "type": "DATE"},
  {"name": "NP", "type": "DECIMAL(9,2)"},
  {"name": "GV", "type": "VARGRAPHIC(10)"}, {"name": "GC", "type": "GRAPHIC(4)"},
  {"name": "FZ", "type": "DOUBLE"}, {"name": "RZ", "type": "REAL"}, {"name": "U", "type": "VARCHAR(10)"},
  {"name": "CN", "type": "CHAR(5)"}],
 "rows": [
  [1, 7, -32768, 32767, 100, -2147483648, 2147483647, 0, 5, 9223372036854775807, -5,
   "1234.56", "-0.05", "7", "0.01234", "12345", "10101", "10203", "1000000.000001",
   2.5, -0.125, "Hello", "Hello World", "", "  ab  ",
   "2005-11-28", "2004-02-29", "2005-01-31", "9999-12-31", "0001-01-01",
   "13.45.30", "00.00.00", "23.59.59", "2005-11-28-13.45.30.123456", "2004-02-29-23.59.59.999999",
   null, null, null, null, "\uff21\uff22", "ab", -0.0, -0.0, "a\u00e9b", null]]})JSON";

// The order of the cases carries meaning: control() and the value test both walk kCases from the
// top and number the fields of a category, and the "where" files, by position. A case may be added
// or moved freely as long as both loops keep counting every case.
struct Case
{
    // Names the SELECT the case joins, the output files and the key looked up in kNative. All
    // cases of a category share one SELECT, so an expression that DB2 refuses belongs in
    // kRefusals, where it has a statement of its own.
    const char* pzcCategory;
    // Goes into the control text as it stands. Commas inside it do no harm, since fields are
    // counted by case and not by the commas of the list.
    const char* pzcExpression; // a select expression; in "where" a search condition
    // Compared as text with the whole field, quotes included, so an empty string and a NULL
    // differ: SUBSTR(W, 15) must give two quotes, LENGTH(NC) nothing at all. In "where" the 1 is
    // the row's ID, the one column selected, and an empty value stands for an empty file.
    const char* pzcValue;      // the DELIMITED field; in "where" "1" when the row is kept
    // Printed when a case fails and used nowhere else; it decides no result.
    const char* pzcRule;
};

// Rules, as the SQL reference states them.
const char* const R_INT = "two SMALLINT or INTEGER operands give INTEGER, a BIGINT one BIGINT; / truncates toward 0";
// Hence -SN is 32768, which a SMALLINT could not hold. The wider type shows in other cases as
// well: HEX(-S) has the eight digits FFFFFFF9 of four bytes, and DIGITS(-S) has ten digits where
// DIGITS(S) has five.
const char* const R_NEG = "the negation of a SMALLINT is an INTEGER (decision 23)";
// With I = 100 and S = 7, I + S * 2 is 100 + 14 = 114, and the parentheses make it 107 * 2 = 214.
// I / S / 2 cuts at each step: 100 / 7 is 14, and 14 / 2 is 7.
const char* const R_PREC = "* and / before + and -, left to right";
// The expected field is then empty, for a number as for a string or a date.
const char* const R_NULL = "an operator or function of a NULL operand is NULL";
// P + 1 adds DECIMAL(9,2) and an INTEGER constant, (11,0): p = max(7, 11) + 2 + 1 = 14 and s = 2,
// so twelve digits stand before the point, +000000001235.56. P + S takes S as (5,0) and gets p =
// max(7, 5) + 2 + 1 = 10, hence only eight.
const char* const R_DECADD = "DECIMAL + -: p = max(p1-s1, p2-s2) + max(s1, s2) + 1, s = max(s1, s2); "
                             "SMALLINT, INTEGER, BIGINT count as DECIMAL(5,0), (11,0), (19,0)";
// P * Q is (9,2) by (5,0), so (14,2), and 1234.56 * 7 is written with twelve digits before the
// point: +000000008641.92. F5 * F5 is (10,10) and has no digit before the point at all:
// +.0001522756.
const char* const R_DECMUL = "DECIMAL *: p = min(31, p1 + p2), s = s1 + s2";
const char* const R_DECDIV = "DECIMAL /: p = 31, s = 31 - p1 + s1 - s2, the quotient truncated (decision 14)";
// 1.5 is DECIMAL(2,1) and 1.25 is DECIMAL(3,2), so their sum has p = max(1, 1) + 2 + 1 = 4 and s =
// 2, written +02.75. P * 1.0 gains a fraction digit from the constant: (11,3), +00001234.560.
const char* const R_DECCON = "a constant with a point is DECIMAL of its digits and fraction digits";
// This covers a value that becomes zero by being cut, too: DECIMAL(PN, 5, 1) takes -0.05 to
// +0000.0. For a DOUBLE it means that FZ * 1 is 0, although FZ alone is -0.
const char* const R_ZERO = "a zero is never negative (decision 23)";
// The other operand is converted first, so F + P is 2.5 + 1234.56 = 1237.06 without the padding
// zeros and the sign of a DECIMAL field.
const char* const R_FLT = "an operation with a DOUBLE operand is DOUBLE";
// No operation touches the value, so the sign stays: FZ is written -0, and HEX(FZ) shows the sign
// bit as the leading 8. R_ZERO applies only once an operator or a function has worked on the
// value.
const char* const R_STORED = "a column's value is the value stored, a negative zero too";
// 2.5 / 3 needs sixteen digits, 0.8333333333333334, to read back as the same DOUBLE, while 12.5 is
// written as it is. A field with a fixed count of digits would fail one case or the other.
const char* const R_FLTTXT = "a DOUBLE is written with the fewest digits that read back as its value (decision 26)";
// Truncation shows on the negative side: INTEGER(-F) takes -2.5 to -2, where rounding down would
// give -3.
const char* const R_CASTI = "INTEGER, SMALLINT, BIGINT of a number: its integer part, truncated toward 0";
// BIGINT(TS) ends with the seconds, 20051128134530, and the microseconds are lost; DECIMAL(TS)
// keeps them as six fraction digits, .123456.
const char* const R_CASTDT = "INTEGER, BIGINT, DECIMAL of a date-time: its digits yyyymmdd, hhmmss, "
                             "yyyymmddhhmmss.nnnnnn";
// DECIMAL(P, 5, 1) cuts 1234.56 to 1234.5, which just fits four digits before the point.
// DECIMAL(P, 5, 2) leaves room for three and is refused. DECIMAL(F) is (15,0), so 2.5 becomes 2
// written with fifteen digits.
const char* const R_CASTD = "DECIMAL(x): (5,0), (11,0), (19,0) of integers, (15,0) of a DOUBLE, the DECIMAL's own; "
                            "DECIMAL(x, p, s) truncates to s digits";
const char* const R_CASTF = "DOUBLE, FLOAT, REAL of a number: its value as a floating number";
// Blanks around the number are skipped and an exponent is worked out before the fraction is cut: '
// 1.5E1 ' is 15, and '  12.7 ' is 12. '2.2E9' has the right form but stands for 2200000000, more
// than an INTEGER holds, so it is among the refusals.
const char* const R_CASTS = "a numeric cast of a string reads the number the string holds; an integer target takes a "
                            "decimal or floating-point text and cuts off its fraction";
// The argument may be a string as well, which is read as a date first: YEAR('2005-11-28') is 2005.
const char* const R_PART = "YEAR ... MICROSECOND of a date-time: that part";
// The digits are split from the right at fixed places. D8 holds 10101, read as 0001 01 01; T6
// holds 10203, read as 01 02 03. The result of a subtraction is such a duration too: DT - DL is
// 00010828, so its MONTH is 8 and its DAY 28.
const char* const R_DPART = "YEAR ... MICROSECOND of a DECIMAL duration: that part of yyyymmdd, hhmmss, "
                            "yyyymmddhhmmss.nnnnnn";
// The difference of two day numbers is a count of days, unlike the difference of two dates: from
// 2004-02-29 to 2005-11-28 it is 365 + 273 = 638 days, while DT - DL gives 1 year, 8 months and 28
// days.
const char* const R_DAYS = "DAYS: 1 for 0001-01-01, plus one a day";
// MIDNIGHT_SECONDS(TM) is 13 * 3600 + 45 * 60 + 30 = 49530. DAYOFYEAR(DL) is 31 + 29 = 60, the
// leap day itself. DAYOFWEEK(DMIN) is 2, so the calendar is taken to begin on a Monday.
const char* const R_DAYFN = "DAYOFWEEK 1 (Sunday) to 7, DAYOFYEAR 1 to 366, QUARTER 1 to 4, MIDNIGHT_SECONDS "
                            "0 to 86400";
// Each duration is applied in turn and the lost day does not come back: 2005-01-31 plus a month is
// 2005-02-28, and minus a month again is 2005-01-28. An evaluator that adds up the months before
// it moves the date would give the 31st.
const char* const R_LDUR = "a labelled duration of days moves the date; months and years keep the day, or take "
                           "the month's last day";
// TM - 14 HOURS goes below midnight and comes out as 23.45.30; there is no date to carry into, so
// the day change is lost.
const char* const R_TDUR = "a time moved by hours, minutes or seconds wraps around 24 hours";
// One microsecond after 2004-02-29-23.59.59.999999 carries through every part and ends at
// 2004-03-01-00.00.00.000000, the leap day being the last of its month.
const char* const R_SDUR = "a timestamp moved by time units carries into its date";
// In DT - DL the day 28 is less than 29, so February 2004 lends its 29 days: 28 + 29 - 29 = 28.
// One month is taken back, 10 - 2 = 8, and the year is 1: +00010828. In DL - '2003-03-31' March
// lends 31 days, 29 + 31 - 31 = 29, and the result is 10 months and 29 days.
const char* const R_DDIFF = "date - date is DECIMAL(8,0) yyyymmdd, borrowing the later month's days from DATE2's "
                            "month; negative when DATE1 is the earlier";
// A borrow runs through all parts: in TS - TSL the microseconds, seconds, minutes and hours each
// borrow from the next part, so the day part is 27 where DT - DL has 28: +00010827134530.123457.
const char* const R_TDIFF = "time - time is DECIMAL(6,0) hhmmss; timestamp - timestamp DECIMAL(20,6)";
// The comparison must not be made on text: DT < '1/1/2006' holds as dates, while the characters
// "2005-11-28" sort after "1/1/2006".
const char* const R_STRDT = "a string beside a date-time is read as that type";
// DJ + D8 shows why the order counts: 2005-01-31 goes to 2006-01-31, then to 2006-02-28, since
// February has no 31st, then to 2006-03-01. Subtracting runs the other way: DL - D8 goes from
// 2004-02-29 to 2004-02-28, 2004-01-28 and 2003-01-28.
const char* const R_DECDUR = "a DECIMAL duration added: years, months, days in that order; subtracted: days, "
                             "months, years";
// '2004060' is the 60th day of 2004, 31 + 29, hence February 29. '12:00 AM' is midnight and
// becomes 00.00.00, but '24.00.00' is a time of its own and keeps its 24.
const char* const R_DTSTR = "DATE, TIME, TIMESTAMP read ISO, USA, EUR, JIS forms, yyyyddd and yyyymmddhhmmss; "
                            "leading zeros of a month, day, hour and second may be left out, and a time's seconds";
// This is the inverse of DAYS: DATE(DAYS(DT)) gives DT back, and DATE(DAYS(DL) + 1) steps over the
// leap day to 2004-03-01.
const char* const R_DTINT = "DATE of an integer n is the n-th day from 0001-01-01";
// The USA form of a time has no seconds: 13.45.30 becomes 01:45 PM.
const char* const R_CHARDT = "CHAR(date-time[, ISO|USA|EUR|JIS]): the form named, ISO by default here";
// W holds eleven characters in a VARCHAR(20): a start of 15 or 20 gives an empty string, and 21 is
// refused. C is a CHAR(10), so position 10 is still a blank of its own and 11 is refused, even for
// a length of 0. SUBSTR(C, 5, 7) ends at 5 - 1 + 7 = 11, one past the end, and is refused.
const char* const R_SUBSTR =
    "SUBSTR(s, start[, length]): CHAR of a constant length, else VARCHAR; a CHAR's blanks count; a start past a "
    "varying string's value but within its length attribute, or a length of 0, gives the empty string";
// A count beyond the value but within the length attribute pads with blanks: LEFT(W, 20) adds nine
// to the eleven characters, and LEFT(E, 3) is three blanks out of an empty string. LEFT(W, 21) is
// refused.
const char* const R_LR = "LEFT and RIGHT are VARCHAR of the string's length attribute, blanks included";
// For a DECIMAL it is the bytes of the packed form, p / 2 + 1 with the half dropped: 5 for the
// nine digits of P, 16 for the 31 of BD. P * 2 is DECIMAL(20,2) and so has 11.
const char* const R_LEN = "LENGTH of a string: its characters (CHAR: its length attribute)";
// BL is "  ab  ", so each of the three forms gives another result: both ends "ab", leading "ab  ",
// trailing "  ab".
const char* const R_STRIP = "STRIP, LTRIM, RTRIM remove blanks (or the character named) at the ends named";
// The lengths that add up are those of the values, a CHAR counting its blanks: C || W is 10 + 11 =
// 21, and C || E stays 10.
const char* const R_CONCAT = "CONCAT and ||: CHAR of CHARs whose lengths fit, else VARCHAR; lengths add up";
// CHAR(W) without a length takes W's length attribute and pads the value to twenty characters,
// while VARCHAR(W, 5) only cuts.
const char* const R_CHARS = "CHAR(s, n) and VARCHAR(s, n): the string cut or padded to n";
// U is a, e acute, b, stored as 61 C3 A9 62: LENGTH is 4, and SUBSTR(U, 2, 2) is needed to get the
// one accented letter whole. The cases cut between characters and never inside one.
const char* const R_MBCS = "a character string counts bytes: a UTF-8 database's multi-byte characters count "
                           "each of their bytes";
const char* const R_CONST = "a string constant is in the database's code page: its length counts that code page's "
                            "bytes";
// The source bytes C3 A9 are taken as two characters of 819, and each of them needs two bytes in
// UTF-8: C3 83 C2 A9. LENGTH is therefore 4 for what an editor shows as a single letter. The code
// page 819 test sets another LANG and gets the other reading.
const char* const R_APPCP = "a statement is text of the application's code page (819 under LANG=C), converted "
                            "to the database's: each of its bytes is a character, of as many bytes as that takes";
const char* const R_HEXCONST = "a hexadecimal constant is the string of the bytes its digits give, never NULL";
// GV holds two characters, so LENGTH is 2 although the UTF-8 output writes them with three bytes
// each. GC is padded to its four characters, and RTRIM takes the two blanks away again.
const char* const R_GRAPHIC = "a graphic string counts its double-byte characters";
// P is nine digits and a sign half-byte, 000123456C, with C for plus and D for minus, as in PN's
// 000000005D. -5 as a BIGINT is FFFFFFFFFFFFFFFB. The blanks of a GRAPHIC are two bytes each,
// 0020.
const char* const R_HEX = "HEX: two digits a byte of the internal form (integers big-endian, DECIMAL packed, "
                          "date-times as their digits)";
// The sign is dropped, so DIGITS(SN) is 32768, and -0.05 in a DECIMAL(9,2) is 000000005. The count
// of digits follows the type and not the value: P * P is (18,4) and gives eighteen.
const char* const R_DIGITS = "DIGITS: CHAR of every digit of the type (5, 10, 19, p), no sign nor point";
// The width is that of the type: 6 for a SMALLINT, 11 for an INTEGER, 20 for a BIGINT and p + 2
// for a DECIMAL. A positive DECIMAL begins with its digits and ends with a blank where a negative
// one has used the place for its sign: "0001234.56 " against "-0000000.05", both eleven long.
const char* const R_CHARN = "CHAR of a number: integers left-justified, a DECIMAL with all its digits and point, "
                            "a DOUBLE in 24 characters of the E form";
// Because the type stays, ABS(SN) would need 32768 in a SMALLINT and is refused, whereas -SN turns
// into an INTEGER and works.
const char* const R_ABS = "ABS: the absolute value in the operand's type";
// The precision stays while the scale goes: CEIL(P) is a DECIMAL(9,0), written with nine digits
// and a bare point, +000001235. FLOOR goes down for negatives too, so FLOOR(PN) takes -0.05 to -1.
const char* const R_CEIL = "CEILING, FLOOR: the operand's type, a DECIMAL at scale 0";
// For a DECIMAL the 1 comes with the scale of the operand: SIGN(PN) is -0000001.00.
const char* const R_SIGN = "SIGN: -1, 0 or 1 in the operand's type";
// The inner quotient is truncated toward 0, which gives the result the sign of a: MOD(-I, 7) is
// -100 - 7 * -14 = -2, and MOD(I, -7) is 100 - (-7 * -14) = 2.
const char* const R_MOD = "MOD(a, b): a - b * (a / b), the sign of a; INTEGER or BIGINT";
// A negative n clears digits left of the point and leaves the type alone: TRUNCATE(P, -2) takes
// 1234.56 to 1200.00, still with two fraction digits.
const char* const R_TRUNC = "TRUNCATE(x, n): x cut to n places (left of the point below 0), the operand's type";
// The type is settled by all arguments, also those whose value is not taken: VALUE(P, I) needs
// eleven digits for the INTEGER and two for the fraction, so 1234.56 is written +00000001234.56.
// VALUE(P, F5) needs seven and five: +0001234.56000.
const char* const R_VALUE = "VALUE, COALESCE, IFNULL: the first value that is not NULL, in the common type "
                            "(DECIMAL of the digits both need)";
// The numbers are compared across their types: NULLIF(F, 2.5) is NULL though one side is a DOUBLE
// and the other a DECIMAL constant.
const char* const R_NULLIF = "NULLIF(a, b): NULL when a = b (numbers by value), else a";
// CN is a CHAR(5), yet VALUE(CN, 'x') is "x" with a LENGTH of 1. If the constant counted as a
// CHAR, the field would carry four blanks more.
const char* const R_VCONST = "a character constant is a VARCHAR: beside a CHAR in CASE, VALUE or COALESCE the "
                             "result is VARCHAR, and a shorter value keeps its length";
// A branch that is not taken still shapes the type: CASE WHEN I > 1 THEN I ELSE P END returns the
// INTEGER 100 as +00000000100.00 because of P in the other branch.
const char* const R_CASE = "CASE: the value of the first WHEN that is true, else ELSE's, else NULL; the common type";
// C holds Hello and five blanks and equals 'Hello' as well as 'Hello        '; the shorter side is
// padded before the comparison. This holds for an expression such as C || '' too, so a fast path
// for plain columns alone would not be enough.
const char* const R_CMP = "comparison of numbers by value across types; strings blank-padded, a column's or any "
                          "other expression's; date-times in time order";
// NOT (N = 1 AND I = 99) keeps the row, as unknown AND false is false; NOT (N = 1 OR I = 99) drops
// it, as unknown OR false stays unknown. NOT (I BETWEEN N AND 50) keeps it for the same reason:
// the upper bound alone already fails.
const char* const R_3VL = "a comparison with NULL is unknown: NOT unknown is unknown, unknown OR true is true, "
                          "unknown AND false is false";
// Unlike =, LIKE does not pad: C LIKE 'Hello' fails against ten characters, while 'Hello_____'
// with five more places matches.
const char* const R_LIKE = "LIKE: % any characters, _ one, case counts, a CHAR's blanks are characters";
// I NOT IN (1, N) drops the row although 100 is not 1, since the NULL leaves the question open. I
// NOT IN (N, 100) drops it because 100 is found.
const char* const R_IN = "IN: true when equal to one value, unknown with a NULL and none equal";
// The bounds are not put in order: I BETWEEN 150 AND 50 is false for 100, and S NOT BETWEEN 10 AND
// 1 is true for 7.
const char* const R_BETWEEN = "x BETWEEN a AND b is a <= x AND x <= b";

// Grouped by category for the reader; the loops need only the order within a category. The same
// column values are used all through, so a changed value in kTable can alter the expected field of
// many cases.
const Case kCases[] = {
    // ---- Integer arithmetic ----
    {"int", "S + S", "14", R_INT},
    {"int", "SX + SX", "65534", R_INT},
    {"int", "SX * SX", "1073676289", R_INT},
    {"int", "-SN", "32768", R_NEG},
    {"int", "-S", "-7", R_NEG},
    {"int", "SN - S", "-32775", R_INT},
    {"int", "SN * 1", "-32768", R_INT},
    {"int", "S - SX", "-32760", R_INT},
    {"int", "I - S", "93", R_INT},
    {"int", "I * S", "700", R_INT},
    {"int", "I / S", "14", R_INT},
    {"int", "-I / S", "-14", R_INT},
    {"int", "I / -7", "-14", R_INT},
    {"int", "IM + 1", "-2147483647", R_INT},
    {"int", "IX - 1", "2147483646", R_INT},
    {"int", "IX + BS", "2147483642", R_INT},
    {"int", "B - 1", "9223372036854775806", R_INT},
    {"int", "BS * BS", "25", R_INT},
    {"int", "BS / 2", "-2", R_INT},
    {"int", "B / IX", "4294967298", R_INT},
    {"int", "S * BS", "-35", R_INT},
    {"int", "I0 * IM", "0", R_INT},
    {"int", "NN * 2", "10", R_INT},
    {"int", "I + S * 2", "114", R_PREC},
    {"int", "(I + S) * 2", "214", R_PREC},
    {"int", "I - S - 3", "90", R_PREC},
    {"int", "I / S / 2", "7", R_PREC},
    {"int", "7 * 6", "42", R_INT},
    {"int", "SN / -1", "32768", R_INT},
    {"int", "B / BS", "-1844674407370955161", R_INT},
    {"int", "-7 / 2", "-3", R_INT},
    {"int", "N + 1", "", R_NULL},
    {"int", "-N", "", R_NULL},
    // ---- DECIMAL arithmetic ----
    {"dec", "P + P", "+00002469.12", R_DECADD},
    {"dec", "P - PN", "+00001234.61", R_DECADD},
    {"dec", "P + 1", "+000000001235.56", R_DECADD},
    {"dec", "P + S", "+00001241.56", R_DECADD},
    {"dec", "P + B", "+09223372036854777041.56", R_DECADD},
    {"dec", "P + F5", "+00001234.57234", R_DECADD},
    {"dec", "F5 + F5", "+0.02468", R_DECADD},
    {"dec", "BD + 1", "+0000000000000000000000000012346.", R_DECADD},
    {"dec", "D8 - 1", "+000000010100.", R_DECADD},
    {"dec", "-P", "-0001234.56", R_DECADD},
    {"dec", "-PN", "+0000000.05", R_DECADD},
    {"dec", "P - P", "+00000000.00", R_ZERO},
    {"dec", "P * P", "+00000001524138.3936", R_DECMUL},
    {"dec", "P * Q", "+000000008641.92", R_DECMUL},
    {"dec", "P * 2", "+000000000000002469.12", R_DECMUL},
    {"dec", "PN * PN", "+00000000000000.0025", R_DECMUL},
    {"dec", "PN * 0", "+000000000000000000.00", R_ZERO},
    {"dec", "F5 * F5", "+.0001522756", R_DECMUL},
    {"dec", "BD * 2", "+0000000000000000000000000024690.", R_DECMUL},
    {"dec", "Q * Q", "+0000000049.", R_DECMUL},
    {"dec", "P / Q", "+0000176.365714285714285714285714", R_DECDIV},
    {"dec", "P / 2", "+0000617.280000000000000000000000", R_DECDIV},
    {"dec", "Q / 2", "+00003.50000000000000000000000000", R_DECDIV},
    {"dec", "I / Q", "+00000000014.28571428571428571428", R_DECDIV},
    {"dec", "P / PN", "-000024691.2000000000000000000000", R_DECDIV},
    {"dec", "F5 / 2", "+.0061700000000000000000000000000", R_DECDIV},
    {"dec", "P * B", "+00011386806181819432020289.92", R_DECMUL},
    {"dec", "I / P", "+0000000000000.081000518403317781", R_DECDIV},
    {"dec", "Q / F5", "+0000000567.260940032414910858995", R_DECDIV},
    {"dec", "I / 8.0", "+000000000012.5000000000000000000", R_DECDIV},
    {"dec", "F5 - P", "-00001234.54766", R_DECADD},
    {"dec", "PN - 1", "-000000000001.05", R_DECADD},
    {"dec", "1.5 + 1.25", "+02.75", R_DECCON},
    {"dec", "P + 0.005", "+00001234.565", R_DECCON},
    {"dec", "P * 1.0", "+00001234.560", R_DECCON},
    {"dec", "NP + 1", "", R_NULL},
    {"dec", "BD + P", "+00000000000000000000000013579.56", R_DECADD},
    {"dec", "P * BD", "+00000000000000000000015240643.20", R_DECMUL},
    {"dec", "BD / I", "+0000000000000000000000000000123.", R_DECDIV},
    {"dec", "F5 * F5 * F5", "+.000001879080904", R_DECMUL},
    {"dec", "X20 * X20", "+0000001000000000002.000000000001", R_DECMUL},
    // ---- DOUBLE arithmetic ----
    {"float", "F + 1", "3.5", R_FLT},
    {"float", "F * FN", "-0.3125", R_FLT},
    {"float", "F / 2", "1.25", R_FLT},
    {"float", "F - F", "0", R_ZERO},
    {"float", "FN * 0", "0", R_ZERO},
    {"float", "F + P", "1237.06", R_FLT},
    {"float", "F * I", "250", R_FLT},
    {"float", "-F", "-2.5", R_FLT},
    {"float", "F + 0.5", "3", R_FLT},
    {"float", "FLOAT(I) / 8", "12.5", R_FLT},
    {"float", "DOUBLE(S) * F", "17.5", R_FLT},
    {"float", "1E2 + F", "102.5", R_FLT},
    {"float", "F / 3", "0.8333333333333334", R_FLTTXT},
    {"float", "FZ", "-0", R_STORED},
    {"float", "RZ", "-0", R_STORED},
    {"float", "FZ * 1", "0", R_ZERO},
    // ---- Numeric casts ----
    {"cast", "INTEGER(P)", "1234", R_CASTI},
    {"cast", "INTEGER(PN)", "0", R_CASTI},
    {"cast", "INTEGER(F)", "2", R_CASTI},
    {"cast", "INTEGER(FN)", "0", R_CASTI},
    {"cast", "INTEGER(-F)", "-2", R_CASTI},
    {"cast", "SMALLINT(I)", "100", R_CASTI},
    {"cast", "SMALLINT(SN)", "-32768", R_CASTI},
    {"cast", "BIGINT(P)", "1234", R_CASTI},
    {"cast", "BIGINT(F)", "2", R_CASTI},
    {"cast", "INTEGER(DT)", "20051128", R_CASTDT},
    {"cast", "INTEGER(TM)", "134530", R_CASTDT},
    {"cast", "BIGINT(TS)", "20051128134530", R_CASTDT},
    {"cast", "DECIMAL(DT)", "+20051128.", R_CASTDT},
    {"cast", "DECIMAL(TM)", "+134530.", R_CASTDT},
    {"cast", "DECIMAL(TS)", "+20051128134530.123456", R_CASTDT},
    {"cast", "DECIMAL(I)", "+00000000100.", R_CASTD},
    {"cast", "DECIMAL(S)", "+00007.", R_CASTD},
    {"cast", "DECIMAL(B)", "+9223372036854775807.", R_CASTD},
    {"cast", "DECIMAL(P)", "+0001234.56", R_CASTD},
    {"cast", "DECIMAL(F)", "+000000000000002.", R_CASTD},
    {"cast", "DECIMAL(P, 5, 1)", "+1234.5", R_CASTD},
    {"cast", "DECIMAL(PN, 5, 1)", "+0000.0", R_ZERO},
    {"cast", "DECIMAL(I, 5, 2)", "+100.00", R_CASTD},
    {"cast", "DECIMAL(F, 4, 2)", "+02.50", R_CASTD},
    {"cast", "DECIMAL(FN, 5, 3)", "-00.125", R_CASTD},
    {"cast", "DECIMAL(P, 31, 6)", "+0000000000000000000001234.560000", R_CASTD},
    {"cast", "DOUBLE(P)", "1234.56", R_CASTF},
    {"cast", "DOUBLE(I)", "100", R_CASTF},
    {"cast", "FLOAT(Q)", "7", R_CASTF},
    {"cast", "REAL(F)", "2.5", R_CASTF},
    {"cast", "INTEGER('123')", "123", R_CASTS},
    {"cast", "DECIMAL('12.5', 5, 2)", "+012.50", R_CASTS},
    {"cast", "INTEGER('  12.7 ')", "12", R_CASTS},
    {"cast", "INTEGER('-12.7')", "-12", R_CASTS},
    {"cast", "INTEGER('1E2')", "100", R_CASTS},
    {"cast", "SMALLINT(' 1.5E1 ')", "15", R_CASTS},
    {"cast", "BIGINT('9.2E18')", "9200000000000000000", R_CASTS},
    {"cast", "DECIMAL('1.5', 3, 0)", "+001.", R_CASTS},
    {"cast", "DECIMAL('-0.04', 3, 1)", "+00.0", R_ZERO},
    {"cast", "DECIMAL('7')", "+000000000000007.", R_CASTS},
    {"cast", "DECIMAL(FN, 3, 3)", "-.125", R_CASTD},
    {"cast", "DECIMAL(IM)", "-02147483648.", R_CASTD},
    {"cast", "DOUBLE(B)", "9.223372036854776E+18", R_CASTF},
    // ---- Parts of date-times and durations ----
    {"part", "YEAR(DT)", "2005", R_PART},
    {"part", "MONTH(DT)", "11", R_PART},
    {"part", "DAY(DT)", "28", R_PART},
    {"part", "DAYOFMONTH(DT)", "28", R_PART},
    {"part", "DAY(DL)", "29", R_PART},
    {"part", "DAY(DJ)", "31", R_PART},
    {"part", "YEAR(DMAX)", "9999", R_PART},
    {"part", "HOUR(TM)", "13", R_PART},
    {"part", "MINUTE(TM)", "45", R_PART},
    {"part", "SECOND(TM)", "30", R_PART},
    {"part", "HOUR(TZ)", "0", R_PART},
    {"part", "YEAR(TS)", "2005", R_PART},
    {"part", "HOUR(TS)", "13", R_PART},
    {"part", "MINUTE(TS)", "45", R_PART},
    {"part", "MICROSECOND(TS)", "123456", R_PART},
    {"part", "MONTH(TSL)", "2", R_PART},
    {"part", "SECOND(TSL)", "59", R_PART},
    {"part", "YEAR('2005-11-28')", "2005", R_PART},
    {"part", "YEAR(D8)", "1", R_DPART},
    {"part", "MONTH(D8)", "1", R_DPART},
    {"part", "DAY(D8)", "1", R_DPART},
    {"part", "HOUR(T6)", "1", R_DPART},
    {"part", "MINUTE(T6)", "2", R_DPART},
    {"part", "SECOND(T6)", "3", R_DPART},
    {"part", "DAY(X20)", "1", R_DPART},
    {"part", "MICROSECOND(X20)", "1", R_DPART},
    {"part", "DAYS(DT)", "732278", R_DAYS},
    {"part", "DAYS(DMIN)", "1", R_DAYS},
    {"part", "DAYS(DMAX)", "3652059", R_DAYS},
    {"part", "DAYS(DT) - DAYS(DL)", "638", R_DAYS},
    {"part", "YEAR(ND)", "", R_NULL},
    {"part", "YEAR(DT - DL)", "1", R_DPART},
    {"part", "MONTH(DT - DL)", "8", R_DPART},
    {"part", "DAY(DT - DL)", "28", R_DPART},
    {"part", "MICROSECOND(TS - TSL)", "123457", R_DPART},
    {"part", "DAYS(DT) - DAYS(DMIN)", "732277", R_DAYS},
    // ---- Day functions, TIME of a timestamp, HEX of a date-time, STRIP, CHAR of a DECIMAL result (DB2 runs them) ----
    {"db2fn", "DAYOFWEEK(DT)", "2", R_DAYFN},
    {"db2fn", "DAYOFWEEK(DL)", "1", R_DAYFN},
    {"db2fn", "DAYOFWEEK(DMIN)", "2", R_DAYFN},
    {"db2fn", "DAYOFWEEK(TS)", "2", R_DAYFN},
    {"db2fn", "DAYOFYEAR(DT)", "332", R_DAYFN},
    {"db2fn", "DAYOFYEAR(DL)", "60", R_DAYFN},
    {"db2fn", "DAYOFYEAR(DMAX)", "365", R_DAYFN},
    {"db2fn", "DAYOFYEAR(TS)", "332", R_DAYFN},
    {"db2fn", "QUARTER(DT)", "4", R_DAYFN},
    {"db2fn", "QUARTER(DL)", "1", R_DAYFN},
    {"db2fn", "QUARTER(TSL)", "1", R_DAYFN},
    {"db2fn", "MIDNIGHT_SECONDS(TM)", "49530", R_DAYFN},
    {"db2fn", "MIDNIGHT_SECONDS(TZ)", "0", R_DAYFN},
    {"db2fn", "MIDNIGHT_SECONDS(TMX)", "86399", R_DAYFN},
    {"db2fn", "MIDNIGHT_SECONDS(TS)", "49530", R_DAYFN},
    {"db2fn", "DAYOFWEEK(ND)", "", R_NULL},
    {"db2fn", "HEX(DT)", "\"20051128\"", R_HEX},
    {"db2fn", "HEX(TM)", "\"134530\"", R_HEX},
    {"db2fn", "HEX(TS)", "\"20051128134530123456\"", R_HEX},
    {"db2fn", "HEX(DT + 1 DAY)", "\"20051129\"", R_HEX},
    {"db2fn", "STRIP(BL)", "\"ab\"", R_STRIP},
    {"db2fn", "STRIP(BL, L)", "\"ab  \"", R_STRIP},
    {"db2fn", "STRIP(BL, T)", "\"  ab\"", R_STRIP},
    {"db2fn", "STRIP(W, B, 'd')", "\"Hello Worl\"", R_STRIP},
    {"db2fn", "TIME(TS)", "\"13.45.30\"", R_DTSTR},
    {"db2fn", "TIME(TS) - TM", "+000000.", R_TDIFF},
    {"db2fn", "CHAR(P * 2)", "\"000000000000002469.12 \"", R_CHARN},
    // ---- Labelled durations ----
    {"ldur", "DT + 1 DAY", "2005-11-29", R_LDUR},
    {"ldur", "DT + 1 MONTH", "2005-12-28", R_LDUR},
    {"ldur", "DJ + 1 MONTH", "2005-02-28", R_LDUR},
    {"ldur", "DJ - 1 MONTH", "2004-12-31", R_LDUR},
    {"ldur", "DL + 1 YEAR", "2005-02-28", R_LDUR},
    {"ldur", "DL - 1 YEAR", "2003-02-28", R_LDUR},
    {"ldur", "DL + 4 YEARS", "2008-02-29", R_LDUR},
    {"ldur", "DL + 12 MONTHS", "2005-02-28", R_LDUR},
    {"ldur", "DJ + 1 MONTH + 1 DAY", "2005-03-01", R_LDUR},
    {"ldur", "DJ + 1 DAY + 1 MONTH", "2005-03-01", R_LDUR},
    {"ldur", "DT - 11 MONTHS", "2004-12-28", R_LDUR},
    {"ldur", "DT + 36 DAYS", "2006-01-03", R_LDUR},
    {"ldur", "DL - 29 DAYS", "2004-01-31", R_LDUR},
    {"ldur", "DMIN + 1 DAY", "0001-01-02", R_LDUR},
    {"ldur", "DMAX - 1 DAY", "9999-12-30", R_LDUR},
    {"ldur", "2 MONTHS + DJ", "2005-03-31", R_LDUR},
    {"ldur", "DJ + S DAYS", "2005-02-07", R_LDUR},
    {"ldur", "DT + I DAYS", "2006-03-08", R_LDUR},
    {"ldur", "ND + 1 DAY", "", R_NULL},
    {"ldur", "VALUE(ND + 1 DAY, DT)", "2005-11-28", R_VALUE},
    {"ldur", "TM + 1 HOUR", "\"14.45.30\"", R_TDUR},
    {"ldur", "TM + 11 HOURS", "\"00.45.30\"", R_TDUR},
    {"ldur", "TM - 14 HOURS", "\"23.45.30\"", R_TDUR},
    {"ldur", "TM + 30 MINUTES", "\"14.15.30\"", R_TDUR},
    {"ldur", "TMX + 1 SECOND", "\"00.00.00\"", R_TDUR},
    {"ldur", "TZ - 1 SECOND", "\"23.59.59\"", R_TDUR},
    {"ldur", "TS + 1 MICROSECOND", "\"2005-11-28-13.45.30.123457\"", R_SDUR},
    {"ldur", "TSL + 1 MICROSECOND", "\"2004-03-01-00.00.00.000000\"", R_SDUR},
    {"ldur", "TS + 10 HOURS + 15 MINUTES", "\"2005-11-29-00.00.30.123456\"", R_SDUR},
    {"ldur", "TS + 45 SECONDS", "\"2005-11-28-13.46.15.123456\"", R_SDUR},
    {"ldur", "TSL + 1 YEAR", "\"2005-02-28-23.59.59.999999\"", R_LDUR},
    {"ldur", "TS - 1 MONTH", "\"2005-10-28-13.45.30.123456\"", R_LDUR},
    {"ldur", "DJ + 1 MONTH - 1 MONTH", "2005-01-28", R_LDUR},
    {"ldur", "DL - 1 MONTH", "2004-01-29", R_LDUR},
    {"ldur", "TS - 1 MICROSECOND", "\"2005-11-28-13.45.30.123455\"", R_SDUR},
    {"ldur", "TS - 1 DAY", "\"2005-11-27-13.45.30.123456\"", R_SDUR},
    {"ldur", "TSL + 1 DAY - 1 DAY", "\"2004-02-29-23.59.59.999999\"", R_SDUR},
    // ---- Differences of date-times ----
    {"diff", "DT - DL", "+00010828.", R_DDIFF},
    {"diff", "DL - DT", "-00010828.", R_DDIFF},
    {"diff", "DT - DJ", "+00000928.", R_DDIFF},
    {"diff", "DJ - DL", "+00001102.", R_DDIFF},
    {"diff", "DMAX - DMIN", "+99981130.", R_DDIFF},
    {"diff", "DT - DT", "+00000000.", R_DDIFF},
    {"diff", "DATE('2004-03-01') - DL", "+00000001.", R_DDIFF},
    {"diff", "DT - '2005-01-01'", "+00001027.", R_STRDT},
    {"diff", "DL - '2003-03-31'", "+00001029.", R_STRDT},
    {"diff", "ND - DT", "", R_NULL},
    {"diff", "TM - TZ", "+134530.", R_TDIFF},
    {"diff", "TZ - TM", "-134530.", R_TDIFF},
    {"diff", "TMX - TM", "+101429.", R_TDIFF},
    {"diff", "TM - TMX", "-101429.", R_TDIFF},
    {"diff", "TS - TSL", "+00010827134530.123457", R_TDIFF},
    {"diff", "TS - TS", "+00000000000000.000000", R_TDIFF},
    // ---- DECIMAL durations ----
    {"ddur", "DT + D8", "2006-12-29", R_DECDUR},
    {"ddur", "D8 + DT", "2006-12-29", R_DECDUR},
    {"ddur", "DT - D8", "2004-10-27", R_DECDUR},
    {"ddur", "DJ + D8", "2006-03-01", R_DECDUR},
    {"ddur", "DL - D8", "2003-01-28", R_DECDUR},
    {"ddur", "DMIN + D8", "0002-02-02", R_DECDUR},
    {"ddur", "TM + T6", "\"14.47.33\"", R_DECDUR},
    {"ddur", "TM - T6", "\"12.43.27\"", R_DECDUR},
    {"ddur", "TS + X20", "\"2005-11-29-13.45.30.123457\"", R_DECDUR},
    {"ddur", "TSL + X20", "\"2004-03-02-00.00.00.000000\"", R_DECDUR},
    // ---- Date-time casts and their string forms ----
    {"dtcast", "DATE('2005-11-28')", "2005-11-28", R_DTSTR},
    {"dtcast", "DATE('11/28/2005')", "2005-11-28", R_DTSTR},
    {"dtcast", "DATE('28.11.2005')", "2005-11-28", R_DTSTR},
    {"dtcast", "DATE('2004060')", "2004-02-29", R_DTSTR},
    {"dtcast", "DATE('2000-02-29')", "2000-02-29", R_DTSTR},
    {"dtcast", "DATE('2005-1-2')", "2005-01-02", R_DTSTR},
    {"dtcast", "DATE('1/2/2005')", "2005-01-02", R_DTSTR},
    {"dtcast", "DATE(TS)", "2005-11-28", R_DTSTR},
    {"dtcast", "DATE(TSL)", "2004-02-29", R_DTSTR},
    {"dtcast", "DATE(DAYS(DT))", "2005-11-28", R_DTINT},
    {"dtcast", "DATE(1)", "0001-01-01", R_DTINT},
    {"dtcast", "DATE(DAYS(DL) + 1)", "2004-03-01", R_DTINT},
    {"dtcast", "TIME('13.45.30')", "\"13.45.30\"", R_DTSTR},
    {"dtcast", "TIME('13:45:30')", "\"13.45.30\"", R_DTSTR},
    {"dtcast", "TIME('01:45 PM')", "\"13.45.00\"", R_DTSTR},
    {"dtcast", "TIME('12:00 AM')", "\"00.00.00\"", R_DTSTR},
    {"dtcast", "TIME('24.00.00')", "\"24.00.00\"", R_DTSTR},
    {"dtcast", "TIME('1:05 AM')", "\"01.05.00\"", R_DTSTR},
    {"dtcast", "TIME('13.45')", "\"13.45.00\"", R_DTSTR},
    {"dtcast", "TIMESTAMP('2005-11-28-13.45.30.123456')", "\"2005-11-28-13.45.30.123456\"", R_DTSTR},
    {"dtcast", "TIMESTAMP('2005-11-28-13.45.30.1')", "\"2005-11-28-13.45.30.100000\"", R_DTSTR},
    {"dtcast", "TIMESTAMP('2005-11-28-1.02.03')", "\"2005-11-28-01.02.03.000000\"", R_DTSTR},
    {"dtcast", "TIMESTAMP('2005-11-28 13:45:30')", "\"2005-11-28-13.45.30.000000\"", R_DTSTR},
    {"dtcast", "TIMESTAMP('20051128134530')", "\"2005-11-28-13.45.30.000000\"", R_DTSTR},
    {"dtcast", "TIMESTAMP(DT, TM)", "\"2005-11-28-13.45.30.000000\"", R_DTSTR},
    {"dtcast", "CHAR(DT)", "\"2005-11-28\"", R_CHARDT},
    {"dtcast", "CHAR(DT, ISO)", "\"2005-11-28\"", R_CHARDT},
    {"dtcast", "CHAR(DT, USA)", "\"11/28/2005\"", R_CHARDT},
    {"dtcast", "CHAR(DT, EUR)", "\"28.11.2005\"", R_CHARDT},
    {"dtcast", "CHAR(DJ, JIS)", "\"2005-01-31\"", R_CHARDT},
    {"dtcast", "CHAR(TM, ISO)", "\"13.45.30\"", R_CHARDT},
    {"dtcast", "CHAR(TM, EUR)", "\"13.45.30\"", R_CHARDT},
    {"dtcast", "CHAR(TM, USA)", "\"01:45 PM\"", R_CHARDT},
    {"dtcast", "CHAR(TS)", "\"2005-11-28-13.45.30.123456\"", R_CHARDT},
    {"dtcast", "VARCHAR(DT)", "\"2005-11-28\"", R_CHARDT},
    // ---- Strings ----
    {"string", "SUBSTR(W, 1, 5)", "\"Hello\"", R_SUBSTR},
    {"string", "SUBSTR(W, 7)", "\"World\"", R_SUBSTR},
    {"string", "SUBSTR(W, 7, 3)", "\"Wor\"", R_SUBSTR},
    {"string", "SUBSTR(C, 2, 3)", "\"ell\"", R_SUBSTR},
    {"string", "SUBSTR(C, 6)", "\"     \"", R_SUBSTR},
    {"string", "SUBSTR(W, 15)", "\"\"", R_SUBSTR},
    {"string", "SUBSTR(GV, 5)", "\"\"", R_SUBSTR},
    {"string", "SUBSTR(C, 1, 0)", "\"\"", R_SUBSTR},
    {"string", "SUBSTR(W, 3, 0)", "\"\"", R_SUBSTR},
    {"string", "LENGTH(SUBSTR(C, 1, 0))", "0", R_SUBSTR},
    {"string", "SUBSTR(W, 20)", "\"\"", R_SUBSTR},
    {"string", "SUBSTR(W, I0 + 20)", "\"\"", R_SUBSTR},
    {"string", "SUBSTR(C, 10)", "\" \"", R_SUBSTR},
    {"string", "SUBSTR(C, S + 3)", "\" \"", R_SUBSTR},
    {"string", "LEFT(W, 20)", "\"Hello World         \"", R_LR},
    {"string", "LEFT(W, 5)", "\"Hello\"", R_LR},
    {"string", "RIGHT(W, 5)", "\"World\"", R_LR},
    {"string", "LEFT(C, 7)", "\"Hello  \"", R_LR},
    {"string", "RIGHT(C, 3)", "\"   \"", R_LR},
    {"string", "LENGTH(W)", "11", R_LEN},
    {"string", "LENGTH(C)", "10", R_LEN},
    {"string", "LENGTH(E)", "0", R_LEN},
    {"string", "LENGTH(BL)", "6", R_LEN},
    {"string", "LENGTH(RTRIM(C))", "5", R_LEN},
    {"string", "LENGTH(NC)", "", R_NULL},
    {"string", "LTRIM(BL)", "\"ab  \"", R_STRIP},
    {"string", "RTRIM(BL)", "\"  ab\"", R_STRIP},
    {"string", "CONCAT(C, W)", "\"Hello     Hello World\"", R_CONCAT},
    {"string", "C CONCAT '!'", "\"Hello     !\"", R_CONCAT},
    {"string", "W CONCAT '!'", "\"Hello World!\"", R_CONCAT},
    {"string", "W || E", "\"Hello World\"", R_CONCAT},
    {"string", "LENGTH(W || W)", "22", R_CONCAT},
    {"string", "LENGTH(C || C)", "20", R_CONCAT},
    {"string", "NC CONCAT 'x'", "", R_NULL},
    {"string", "VARCHAR(C)", "\"Hello     \"", R_CHARS},
    {"string", "VARCHAR(W, 5)", "\"Hello\"", R_CHARS},
    {"string", "CHAR(W, 5)", "\"Hello\"", R_CHARS},
    {"string", "CHAR(W)", "\"Hello World         \"", R_CHARS},
    {"string", "LENGTH(GV)", "2", R_GRAPHIC},
    {"string", "LENGTH(GV || GV)", "4", R_GRAPHIC},
    {"string", "LENGTH(GC)", "4", R_GRAPHIC},
    {"string", "SUBSTR(GV, 2, 1)", "\"\xEF\xBC\xA2\"", R_GRAPHIC},
    {"string", "SUBSTR(GV, 1, 3)", "\"\xEF\xBC\xA1\xEF\xBC\xA2 \"", R_GRAPHIC},
    {"string", "RTRIM(GC)", "\"ab\"", R_STRIP},
    {"string", "LENGTH(GC || GV)", "6", R_GRAPHIC},
    {"string", "LEFT(E, 3)", "\"   \"", R_LR},
    {"string", "LENGTH(P)", "5", R_LEN},
    {"string", "LENGTH(BD)", "16", R_LEN},
    {"string", "LENGTH(P * 2)", "11", R_LEN},
    {"string", "VALUE(C, 'xyz')", "\"Hello     \"", R_VALUE},
    {"string", "C || C", "\"Hello     Hello     \"", R_CONCAT},
    {"string", "LENGTH(C || W)", "21", R_CONCAT},
    {"string", "LENGTH(C || E)", "10", R_CONCAT},
    {"string", "LENGTH(U)", "4", R_MBCS},
    {"string", "SUBSTR(U, 2, 2)", "\"\u00e9\"", R_MBCS},
    {"string", "LEFT(U, 3)", "\"a\u00e9\"", R_MBCS},
    {"string", "RIGHT(U, 3)", "\"\u00e9b\"", R_MBCS},
    {"string", "U || 'x'", "\"a\u00e9bx\"", R_MBCS},
    {"string", "'abc'", "\"abc\"", R_CONST},
    {"string", "'abc' || 'd'", "\"abcd\"", R_CONST},
    {"string", "SUBSTR('abcd', 2)", "\"bcd\"", R_CONST},
    {"string", "LENGTH('abc')", "3", R_CONST},
    {"string", "'\xC3\xA9'", "\"\xC3\x83\xC2\xA9\"", R_APPCP},
    {"string", "LENGTH('\xC3\xA9')", "4", R_APPCP},
    {"string", "X'4142'", "\"AB\"", R_HEXCONST},
    {"string", "'\xC3\xA9' || W", "\"\xC3\x83\xC2\xA9Hello World\"", R_APPCP},
    // ---- HEX, DIGITS and CHAR of numbers ----
    {"hex", "HEX(C)", "\"48656C6C6F2020202020\"", R_HEX},
    {"hex", "HEX(W)", "\"48656C6C6F20576F726C64\"", R_HEX},
    {"hex", "HEX(E)", "\"\"", R_HEX},
    {"hex", "HEX(GV)", "\"FF21FF22\"", R_HEX},
    {"hex", "HEX(I)", "\"00000064\"", R_HEX},
    {"hex", "HEX(S)", "\"0007\"", R_HEX},
    {"hex", "HEX(SN)", "\"8000\"", R_HEX},
    {"hex", "HEX(B)", "\"7FFFFFFFFFFFFFFF\"", R_HEX},
    {"hex", "HEX(BS)", "\"FFFFFFFFFFFFFFFB\"", R_HEX},
    {"hex", "HEX(P)", "\"000123456C\"", R_HEX},
    {"hex", "HEX(PN)", "\"000000005D\"", R_HEX},
    {"hex", "HEX(Q)", "\"00007C\"", R_HEX},
    {"hex", "HEX(F)", "\"4004000000000000\"", R_HEX},
    {"hex", "DIGITS(I)", "\"0000000100\"", R_DIGITS},
    {"hex", "DIGITS(S)", "\"00007\"", R_DIGITS},
    {"hex", "DIGITS(SN)", "\"32768\"", R_DIGITS},
    {"hex", "DIGITS(B)", "\"9223372036854775807\"", R_DIGITS},
    {"hex", "DIGITS(P)", "\"000123456\"", R_DIGITS},
    {"hex", "DIGITS(PN)", "\"000000005\"", R_DIGITS},
    {"hex", "DIGITS(Q)", "\"00007\"", R_DIGITS},
    {"hex", "DIGITS(F5)", "\"01234\"", R_DIGITS},
    {"hex", "CHAR(I)", "\"100        \"", R_CHARN},
    {"hex", "CHAR(S)", "\"7     \"", R_CHARN},
    {"hex", "CHAR(SN)", "\"-32768\"", R_CHARN},
    {"hex", "CHAR(B)", "\"9223372036854775807 \"", R_CHARN},
    {"hex", "CHAR(P)", "\"0001234.56 \"", R_CHARN},
    {"hex", "CHAR(PN)", "\"-0000000.05\"", R_CHARN},
    {"hex", "CHAR(P, ',')", "\"0001234,56 \"", R_CHARN},
    {"hex", "CHAR(F)", "\"2.500000000000000E+00   \"", R_CHARN},
    {"hex", "CHAR(FN)", "\"-1.250000000000000E-01  \"", R_CHARN},
    {"hex", "CHAR(Q)", "\"00007. \"", R_CHARN},
    {"hex", "CHAR(F5)", "\".01234 \"", R_CHARN},
    {"hex", "CHAR(BS)", "\"-5                  \"", R_CHARN},
    {"hex", "CHAR(-SX)", "\"-32767     \"", R_CHARN},
    {"hex", "CHAR(F * 0)", "\"0.000000000000000E+00   \"", R_CHARN},
    {"hex", "DIGITS(BS)", "\"0000000000000000005\"", R_DIGITS},
    {"hex", "DIGITS(-S)", "\"0000000007\"", R_DIGITS},
    {"hex", "DIGITS(IM)", "\"2147483648\"", R_DIGITS},
    {"hex", "DIGITS(X20)", "\"00000001000000000001\"", R_DIGITS},
    {"hex", "HEX(-S)", "\"FFFFFFF9\"", R_HEX},
    {"hex", "HEX(F5)", "\"01234C\"", R_HEX},
    {"hex", "HEX(-P)", "\"000123456D\"", R_HEX},
    {"hex", "HEX(FZ)", "\"8000000000000000\"", R_HEX},
    {"hex", "HEX(RZ)", "\"80000000\"", R_HEX},
    {"hex", "HEX(GC)", "\"0061006200200020\"", R_HEX},
    {"hex", "HEX(U)", "\"61C3A962\"", R_MBCS},
    {"hex", "DIGITS(P * P)", "\"000000015241383936\"", R_DIGITS},
    {"hex", "HEX(P * 2)", "\"000000000000000246912C\"", R_HEX},
    // ---- Numeric functions (DB2 runs them) ----
    {"math", "ABS(S)", "7", R_ABS},
    {"math", "ABS(-I)", "100", R_ABS},
    {"math", "ABS(BS)", "5", R_ABS},
    {"math", "ABS(PN)", "+0000000.05", R_ABS},
    {"math", "ABS(FN)", "0.125", R_ABS},
    {"math", "CEIL(P)", "+000001235.", R_CEIL},
    {"math", "CEILING(PN)", "+000000000.", R_CEIL},
    {"math", "FLOOR(P)", "+000001234.", R_CEIL},
    {"math", "FLOOR(PN)", "-000000001.", R_CEIL},
    {"math", "CEIL(F)", "3", R_CEIL},
    {"math", "FLOOR(FN)", "-1", R_CEIL},
    {"math", "CEIL(I)", "100", R_CEIL},
    {"math", "SIGN(PN)", "-0000001.00", R_SIGN},
    {"math", "SIGN(I)", "1", R_SIGN},
    {"math", "SIGN(I0)", "0", R_SIGN},
    {"math", "SIGN(FN)", "-1", R_SIGN},
    {"math", "MOD(I, 7)", "2", R_MOD},
    {"math", "MOD(-I, 7)", "-2", R_MOD},
    {"math", "MOD(I, -7)", "2", R_MOD},
    {"math", "MOD(BS, 3)", "-2", R_MOD},
    {"math", "MOD(-I, -7)", "-2", R_MOD},
    {"math", "MOD(SN, 7)", "-1", R_MOD},
    {"math", "FLOOR(-P)", "-000001235.", R_CEIL},
    {"math", "CEILING(F5)", "+00001.", R_CEIL},
    {"math", "TRUNCATE(P, 1)", "+0001234.50", R_TRUNC},
    {"math", "TRUNCATE(P, -2)", "+0001200.00", R_TRUNC},
    {"math", "TRUNCATE(PN, 1)", "+0000000.00", R_ZERO},
    {"math", "TRUNCATE(F, 0)", "2", R_TRUNC},
    {"math", "TRUNCATE(I, -1)", "100", R_TRUNC},
    {"math", "ABS(N)", "", R_NULL},
    {"math", "SIGN(P)", "+0000001.00", R_SIGN},
    {"math", "ABS(P - 2000)", "+000000000765.44", R_ABS},
    {"math", "MOD(I, S)", "2", R_MOD},
    // ---- VALUE and COALESCE ----
    {"value", "VALUE(N, I)", "100", R_VALUE},
    {"value", "COALESCE(N, NN)", "5", R_VALUE},
    {"value", "COALESCE(N, N, NN)", "5", R_VALUE},
    {"value", "VALUE(N, S)", "7", R_VALUE},
    {"value", "VALUE(NC, 'x')", "\"x\"", R_VALUE},
    {"value", "VALUE(CN, 'x')", "\"x\"", R_VCONST},
    {"value", "COALESCE(CN, 'abcdefg')", "\"abcdefg\"", R_VALUE},
    {"value", "VALUE(NC, W)", "\"Hello World\"", R_VALUE},
    {"value", "VALUE(P, I)", "+00000001234.56", R_VALUE},
    {"value", "VALUE(NP, I)", "+00000000100.00", R_VALUE},
    {"value", "COALESCE(ND, DT)", "2005-11-28", R_VALUE},
    {"value", "VALUE(N, N)", "", R_VALUE},
    {"value", "VALUE(NC, C)", "\"Hello     \"", R_VALUE},
    {"value", "COALESCE(C, W)", "\"Hello     \"", R_VALUE},
    {"value", "VALUE(P, F5)", "+0001234.56000", R_VALUE},
    {"value", "VALUE(N, Q, P)", "+00000000007.00", R_VALUE},
    {"value", "VALUE(I, F)", "100", R_VALUE},
    {"value", "VALUE(N, B)", "9223372036854775807", R_VALUE},
    // ---- IFNULL, NULLIF and CASE (DB2 runs them) ----
    {"case", "IFNULL(N, 3)", "3", R_VALUE},
    {"case", "IFNULL(ND, DATE('2000-01-01'))", "2000-01-01", R_VALUE},
    {"case", "NULLIF(I, 100)", "", R_NULLIF},
    {"case", "NULLIF(I, 7)", "100", R_NULLIF},
    {"case", "NULLIF(F, 2.5)", "", R_NULLIF},
    {"case", "NULLIF(C || '', 'Hello')", "", R_NULLIF},
    {"case", "CASE C || '' WHEN 'Hello' THEN 1 ELSE 0 END", "1", R_CASE},
    {"case", "NULLIF(C, 'x')", "\"Hello     \"", R_NULLIF},
    {"case", "CASE I WHEN 100 THEN 1 ELSE 0 END", "1", R_CASE},
    {"case", "CASE WHEN I > 50 THEN 'big' ELSE 'small' END", "\"big\"", R_VCONST},
    {"case", "CASE I WHEN 100 THEN 'a' ELSE 'bcd' END", "\"a\"", R_VCONST},
    {"case", "CASE WHEN I < 1 THEN C ELSE 'x' END", "\"x\"", R_VCONST},
    {"case", "CASE WHEN I > 1 THEN C ELSE 'x' END", "\"Hello     \"", R_CASE},
    {"case", "LENGTH(CASE WHEN I > 50 THEN 'big' ELSE 'small' END)", "3", R_VCONST},
    {"case", "LENGTH(VALUE(CN, 'x'))", "1", R_VCONST},
    {"case", "CASE WHEN P > 1000 THEN P ELSE 0 END", "+00000001234.56", R_CASE},
    {"case", "CASE WHEN I > 1 THEN CASE WHEN S > 1 THEN 'x' ELSE 'yy' END ELSE 'zzz' END", "\"x\"", R_VCONST},
    {"case", "CASE WHEN N IS NULL THEN 'null' END", "\"null\"", R_CASE},
    {"case", "CASE WHEN N = 1 THEN 1 END", "", R_CASE},
    {"case", "CASE I WHEN 1 THEN 'a' WHEN 100 THEN 'bb' END", "\"bb\"", R_CASE},
    {"case", "CASE WHEN I = 100 THEN NULL ELSE 1 END", "", R_CASE},
    {"case", "CASE WHEN NOT (N = 1) THEN 1 ELSE 2 END", "2", R_3VL},
    {"case", "CASE WHEN I > 1 THEN I ELSE P END", "+00000000100.00", R_CASE},
    {"case", "CASE WHEN S > 5 AND I < 200 THEN S ELSE I END", "7", R_CASE},
    {"case", "CASE WHEN DT > '2005-01-01' THEN 1 ELSE 0 END", "1", R_CASE},
    {"case", "CASE WHEN W LIKE 'Hello%' THEN 'y' ELSE 'n' END", "\"y\"", R_CASE},
    {"case", "CASE WHEN I > 1 THEN C ELSE W END", "\"Hello     \"", R_CASE},
    {"case", "NULLIF(P, 0)", "+0001234.56", R_NULLIF},
    // ---- Predicates ----
    {"where", "S = 7", "1", R_CMP},
    {"where", "I > S", "1", R_CMP},
    {"where", "P > 1234.55", "1", R_CMP},
    {"where", "P = 1234.560", "1", R_CMP},
    {"where", "P < I", "", R_CMP},
    {"where", "I = 100.0", "1", R_CMP},
    {"where", "F = 2.5", "1", R_CMP},
    {"where", "F > P", "", R_CMP},
    {"where", "B > IX", "1", R_CMP},
    {"where", "IM < SN", "1", R_CMP},
    {"where", "F5 < 0.1", "1", R_CMP},
    {"where", "S + 1 = 8", "1", R_CMP},
    {"where", "DT = '2005-11-28'", "1", R_STRDT},
    {"where", "DT = '11/28/2005'", "1", R_STRDT},
    {"where", "DT = '28.11.2005'", "1", R_STRDT},
    {"where", "DT < '1/1/2006'", "1", R_STRDT},
    {"where", "TM = '13.45.30'", "1", R_STRDT},
    {"where", "TM = '13:45:30'", "1", R_STRDT},
    {"where", "TS > '2005-11-28-13.45.30'", "1", R_STRDT},
    {"where", "DT > DL", "1", R_CMP},
    {"where", "TM < TMX", "1", R_CMP},
    {"where", "YEAR(DT) = 2005", "1", R_CMP},
    {"where", "DT + 1 DAY = '2005-11-29'", "1", R_STRDT},
    {"where", "DL + 1 DAY = '2004-3-1'", "1", R_STRDT},
    {"where", "C = 'Hello'", "1", R_CMP},
    {"where", "C = 'Hello        '", "1", R_CMP},
    {"where", "C > 'Hello'", "", R_CMP},
    {"where", "W > 'Hello World '", "", R_CMP},
    {"where", "C || 'x' = 'Hello     x'", "1", R_CMP},
    {"where", "W = 'Hello World   '", "1", R_CMP},
    {"where", "C || '' = 'Hello'", "1", R_CMP},
    {"where", "COALESCE(NC, C) = 'Hello'", "1", R_CMP},
    {"where", "C < 'Hellp'", "1", R_CMP},
    {"where", "W <> 'hello world'", "1", R_CMP},
    {"where", "LENGTH(W) = 11", "1", R_CMP},
    {"where", "N = 1", "", R_3VL},
    {"where", "N <> 1", "", R_3VL},
    {"where", "NOT (N = 1)", "", R_3VL},
    {"where", "N IS NULL", "1", R_3VL},
    {"where", "I IS NOT NULL", "1", R_3VL},
    {"where", "N = 1 OR I = 100", "1", R_3VL},
    {"where", "N = 1 AND I = 100", "", R_3VL},
    {"where", "NOT (N = 1 AND I = 99)", "1", R_3VL},
    {"where", "NOT (N = 1 OR I = 99)", "", R_3VL},
    {"where", "W LIKE 'Hello%'", "1", R_LIKE},
    {"where", "W LIKE 'hello%'", "", R_LIKE},
    {"where", "W LIKE '_ello World'", "1", R_LIKE},
    {"where", "W LIKE '%World'", "1", R_LIKE},
    {"where", "W LIKE '%o W%'", "1", R_LIKE},
    {"where", "W NOT LIKE 'H%'", "", R_LIKE},
    {"where", "C LIKE 'Hello'", "", R_LIKE},
    {"where", "C LIKE 'Hello%'", "1", R_LIKE},
    {"where", "W LIKE 'Hello!_%' ESCAPE '!'", "", R_LIKE},
    {"where", "NC LIKE '%'", "", R_3VL},
    {"where", "W LIKE '%!%%' ESCAPE '!'", "", R_LIKE},
    {"where", "W LIKE 'Hello Worl_' ESCAPE '!'", "1", R_LIKE},
    {"where", "C LIKE 'Hello_____'", "1", R_LIKE},
    {"where", "C LIKE '%o'", "", R_LIKE},
    {"where", "E LIKE ''", "1", R_LIKE},
    {"where", "GV LIKE '__'", "1", R_LIKE},
    {"where", "NOT (N > 0 OR I < 0)", "", R_3VL},
    {"where", "NOT (N > 0 AND I < 0)", "1", R_3VL},
    {"where", "N + 1 IS NULL", "1", R_NULL},
    {"where", "I IN (1, 100, 7)", "1", R_IN},
    {"where", "I IN (1, 2)", "", R_IN},
    {"where", "I NOT IN (1, 2)", "1", R_IN},
    {"where", "N IN (1, 2)", "", R_IN},
    {"where", "I NOT IN (1, N)", "", R_IN},
    {"where", "I IN (N, 100)", "1", R_IN},
    {"where", "I NOT IN (N, 100)", "", R_IN},
    {"where", "C IN ('Hello', 'x')", "1", R_IN},
    {"where", "COALESCE(NC, C) IN ('Hello')", "1", R_IN},
    {"where", "I BETWEEN 50 AND 150", "1", R_BETWEEN},
    {"where", "I BETWEEN 150 AND 50", "", R_BETWEEN},
    {"where", "S NOT BETWEEN 10 AND 1", "1", R_BETWEEN},
    {"where", "NOT (I BETWEEN N AND 50)", "1", R_3VL},
    {"where", "NOT (I BETWEEN N AND 200)", "", R_3VL},
    {"where", "DT BETWEEN DL AND DMAX", "1", R_BETWEEN},
    {"where", "N BETWEEN 1 AND 2", "", R_3VL},
    {"where", "P BETWEEN 999 AND 2000", "1", R_BETWEEN},
    {"where", "PN BETWEEN -1 AND 0", "1", R_BETWEEN},
    {"where", "P NOT BETWEEN 1 AND 2", "1", R_BETWEEN},
    {"where", "I BETWEEN 99.5 AND 100.5", "1", R_BETWEEN},
    {"where", "F BETWEEN 2 AND 3", "1", R_BETWEEN},
    {"where", "DT BETWEEN '01/01/2005' AND '12/31/2005'", "1", R_STRDT},
    {"where", "Q IN (7.0, 8)", "1", R_IN},
    {"where", "P IN (1234.560)", "1", R_IN},
    {"where", "P NOT IN (1, 2)", "1", R_IN},
    {"where", "DT IN ('11/28/2005')", "1", R_STRDT},
    {"where", "TM IN ('13:45:30')", "1", R_STRDT},
};

// Statements DB2 refuses, for the value of the row or when prepared.
struct Refusal
{
    // Either one select expression, which the test puts after ID in a SELECT on T.O, or, when it
    // begins with "ID FROM", the whole rest of the SELECT, for refusals that come from a WHERE
    // clause.
    const char* pzcExpression;
    // Serves the trace of a failure. The SQLCODE and SQLSTATE it names are not compared with the
    // output; the test looks at the level, at an E message and at the absence of VRKU410I.
    const char* pzcRule;
};
// Each entry gets a run of its own on every path, so one refusal cannot hide that the next is
// missing. Several sit right at a limit: F * 7E307 is 1.75E308 and still a DOUBLE, and only the
// sum of two of them overflows; SX * SX fits an INTEGER, and a third factor breaks it.
const Refusal kRefusals[] = {
    {"IM / -1", "an INTEGER result beyond its range is an overflow (22003)"},
    {"ABS(IM)", "ABS of the smallest INTEGER overflows (22003)"},
    {"SMALLINT(I * 1000)", "a cast beyond the target type overflows (22003)"},
    {"F * 1E308", "a DOUBLE product beyond the DOUBLE maximum overflows (SQL0802N, 22003)"},
    {"F * 7E307 + F * 7E307", "a DOUBLE sum beyond the DOUBLE maximum overflows (SQL0802N, 22003)"},
    {"REAL(F * 1E39)", "a REAL of a value beyond the REAL maximum overflows (SQL0413N, 22003)"},
    {"I / I0", "division by zero (22012)"},
    {"MOD(I, I0)", "MOD by zero is a division by zero (22012)"},
    {"BD / P", "a quotient of negative scale, 31 - 31 + 0 - 2 (SQL0419N, 42911)"},
    {"DMAX + 1 DAY", "a date beyond 9999-12-31 (SQL0183N, 22008)"},
    {"DATE('2005-02-29')", "a date no month has (SQL0181N, 22007; decision 15)"},
    {"DJ + -1", "a number beside a date must be a DECIMAL(8,0) duration (SQL0182N, 42816)"},
    {"DT + NP", "a DECIMAL(9,2) is no date duration (SQL0182N, 42816)"},
    {"SUBSTR(W, 30)", "a start beyond the string's length attribute (SQL0138N, 22011)"},
    {"ID FROM T.O WHERE P > 'abc'", "a string compared with a number must hold one (SQL0420N, 22018)"},
    {"INTEGER('2.2E9')", "a text's whole part beyond the target overflows (SQL0413N, 22003)"},
    {"INTEGER('1.2.3')", "a text of no number's form (SQL0420N, 22018)"},
    {"-IM", "the negation of the smallest INTEGER overflows (SQL0802N, 22003)"},
    {"ABS(SN)", "ABS of the smallest SMALLINT is a SMALLINT and overflows (SQL0802N, 22003)"},
    {"SUBSTR(C, 5, 7)", "start - 1 + length beyond the length attribute (SQL0138N, 22011)"},
    {"SUBSTR(C, 11)", "a start past a CHAR's length attribute (SQL0138N, 22011)"},
    {"SUBSTR(C, S + 4)", "a start past a CHAR's length attribute (SQL0138N, 22011)"},
    {"SUBSTR(C, 11, 0)", "a start past the length attribute, even for no characters (SQL0138N, 22011)"},
    {"SUBSTR(W, 21)", "a start past a VARCHAR's length attribute (SQL0138N, 22011)"},
    {"SUBSTR(W, I0 + 21)", "a start past a VARCHAR's length attribute (SQL0138N, 22011)"},
    {"SUBSTR(GV, 11)", "a start past a VARGRAPHIC's length attribute (SQL0138N, 22011)"},
    {"LEFT(W, 21)", "a count past the length attribute (SQL0138N, 22011)"},
    {"RIGHT(C, S + 4)", "a count past the length attribute (SQL0138N, 22011)"},
    {"P / (Q - 7)", "a DECIMAL division by zero (SQL0802N, 22012)"},
    {"F / (F - F)", "a DOUBLE division by zero (SQL0802N, 22012)"},
    {"IX + 1", "an INTEGER sum beyond its range (SQL0802N, 22003)"},
    {"IM - S", "an INTEGER difference beyond its range (SQL0802N, 22003)"},
    {"SX * SX * SX", "an INTEGER product beyond its range (SQL0802N, 22003)"},
    {"B + 1", "a BIGINT sum beyond its range (SQL0802N, 22003)"},
    {"B * BS", "a BIGINT product beyond its range (SQL0802N, 22003)"},
    {"BD * 1000000000000000000000000000", "a DECIMAL product beyond 31 digits (SQL0802N, 22003)"},
    {"BD * BD * BD * BD * BD * BD * BD * BD", "a DECIMAL product beyond 31 digits (SQL0802N, 22003)"},
    {"DECIMAL(P, 5, 2)", "a DECIMAL cast whose integer digits do not fit (SQL0413N, 22003)"},
    {"DECIMAL(SN, 4, 0)", "a DECIMAL cast whose integer digits do not fit (SQL0413N, 22003)"},
    {"DECIMAL(F * 1E20)", "DECIMAL of a DOUBLE is DECIMAL(15,0): 21 digits overflow (SQL0413N, 22003)"},
    {"INTEGER(F * 1E10)", "an INTEGER cast beyond its range (SQL0413N, 22003)"},
    {"SMALLINT(SX + 1)", "a SMALLINT cast beyond its range (SQL0413N, 22003)"},
    {"BIGINT(F * 1E19)", "a BIGINT cast beyond its range (SQL0413N, 22003)"},
    {"DATE('2005-13-01')", "a month beyond 12 (SQL0180N, 22007; decision 15)"},
    {"TIME('24.00.01')", "24 hours only with zero minutes and seconds (SQL0180N, 22007; decision 15)"},
    {"TIME('12.60.00')", "a minute beyond 59 (SQL0180N, 22007; decision 15)"},
    {"TIMESTAMP('2005-11-28-24.00.00.000001')", "24 hours only with zero microseconds (SQL0180N, 22007)"},
    {"TM + 1 DAY", "a TIME takes no duration of days (SQL0182N, 42816)"},
    {"DT + 1 HOUR", "a DATE takes no duration of hours (SQL0182N, 42816)"},
    {"TM + D8", "a DECIMAL(8,0) is no time duration (SQL0182N, 42816)"},
    {"ID FROM T.O WHERE W LIKE 'a' ESCAPE '!!'", "an escape character of two characters (SQL0130N, 22019)"},
};

// Categories whose every expression the storage path evaluates itself: they
// run from the backup image too (from an image nothing can be handed to DB2).
const std::set<std::string> kNative = {"int",  "dec",  "float",  "cast",   "part", "ldur",
                                       "diff", "ddur", "dtcast", "string", "hex",  "value"};

// The fields of a DELIMITED line: a field in quotes runs to its closing quote
// (a doubled quote inside it stays); the quotes are part of the field.
std::vector<std::string> _fields(const std::string& strLine)
{
    std::vector<std::string> v;
    std::string str;
    // Carried over from character to character, so that a comma in a string value, or in a
    // doubled-quote passage, does not end the field.
    bool boQuoted = false;
    for (size_t u = 0; u < strLine.size(); u++) {
        char c = strLine[u];
        // A doubled quote flips the state twice and leaves it as it was, so no look-ahead is
        // needed. The field is still open after it, and both quotes are kept.
        if (c == '"')
            boQuoted = !boQuoted;
        if (c == ',' && !boQuoted) {
            v.push_back(str);
            str.clear();
            // Passes over the append below, as the separating comma belongs to no field.
            continue;
        }
        str += c;
    }
    // The last field has no comma after it and is added here. An empty line thus gives one empty
    // field, never an empty vector, and a line ending in a comma gives an empty last field, which
    // is how a NULL in the last column arrives.
    v.push_back(str);
    return v;
}

// The numeric value is used as an index into apzcPaths in the value test and printed in the traces
// of the refusal test, so the order here and there must agree.
enum class Path
{
    // Has no DB2 clause: the storage path evaluates what it can and hands the other SELECTs to
    // DB2, which ends the run with level 4.
    NATIVE,
    // DB2 FORCE: the results come through the DB2 client and serve as the second opinion on the
    // storage path.
    SQL,
    // Reads catalog and data from the backup and runs with DB2 NO, so only what the evaluator
    // takes itself may be in its control text.
    IMAGE
};

// Builds the sample database and the control texts and collects what a run wrote. The tests differ
// in the statements they put after head(); control() makes the long text for all cases, and
// unload() runs it for one path.
class VrkevalOracle : public Db2zalFixture
{
protected:
    // The three paths have to see the same row, so the tests that use kTable all take their
    // database from here. An empty path means there is none, which each caller checks first.
    static std::string db()
    {
        return sharedSample("small", "oracle",
                            std::string("d['tables']=[json.loads(r'''") + kTable +
                                "''')]\nd['backup']=[{'timestamp':'20240101000000','dir':'plain1'}]\n");
    }

    // Gives the opening that differs by path and stops inside the UNLOAD block: the caller adds
    // SELECT and OUTPUT pairs and the closing semicolon.
    static std::string head(const std::string& strDb, Path path)
    {
        // Used for the catalog only; the image is named a second time below, for the data.
        std::string strImage = "USING BACKUP CATALOG SAMPLE FROM \"" + strDb + "/plain1\";";
        std::string str = std::string("GLOBAL LOCK NO QUIESCE NO") +
                          (path == Path::SQL     ? " DB2 FORCE"
                           : path == Path::IMAGE ? " DB2 NO"
                                                 : "") +
                          (path == Path::IMAGE ? " " + strImage : "") + ";\nUNLOAD TABLESPACE USERSPACE1\n";
        // Stands before the first SELECT, since it tells the UNLOAD block where to read its pages.
        // Without it the block would name no image for the data.
        if (path == Path::IMAGE)
            str += " USING BACKUP DATABASE SAMPLE FROM \"" + strDb + "/plain1\";\n";
        return str;
    }

    // The format doubles as the extension, giving names such as int.DELIMITED and int.ASC, by
    // which the value test finds the files. CCSID(1208) asks for UTF-8, the form in which the
    // expected values are written.
    static std::string output(const std::string& strName, const char* pzcFormat)
    {
        return "  OUTPUT(\"" + gstrRoot + "/run/work/" + strName + "." + pzcFormat + "\") CCSID(1208) FORMAT " +
               pzcFormat + "\n";
    }

    // One SELECT per category of the select list, and one per search
    // condition, each into a DELIMITED and an ASC file.
    static std::string control(const std::string& strDb, Path path)
    {
        // One text holds all the SELECTs, so a path needs a single run: the "where" SELECTs are
        // added as they are met, and the category SELECTs follow once their lists are complete.
        std::string str = head(strDb, path);
        // A map sorts the categories by name, so their SELECTs do not follow the order of kCases.
        // That is harmless, as each result is found by its file name.
        std::map<std::string, std::string> mapLists;
        // Numbers the search conditions from 0, in step with the counter of the same name in the
        // value test.
        int iWhere = 0;
        for (const Case& c : kCases) {
            std::string strCategory = c.pzcCategory;
            // Asked for the whole category, not for the case: a single expression the evaluator
            // cannot take would send the shared SELECT to DB2 and keep the category out of the
            // image run.
            bool boNative = kNative.count(strCategory) != 0;
            // From the image, a category that needs DB2 is left out whole. The conditions pass
            // through, because they are chosen one by one below.
            if (path == Path::IMAGE && !boNative && strCategory != "where")
                continue;
            if (strCategory == "where") {
                // From the image the predicates DB2 would take stay out, as the
                // image takes none: LIKE, IN and BETWEEN are DB2's.
                std::string strCond = c.pzcExpression;
                // A plain search of the text. IN is looked for with a blank on each side, which
                // also finds NOT IN and keeps words that merely contain the two letters out of it.
                bool boDb2 = strCond.find("LIKE") != std::string::npos || strCond.find(" IN ") != std::string::npos ||
                             strCond.find("BETWEEN") != std::string::npos;
                // The number is taken before a condition can be left out, so where57 is the same
                // condition on every path. If the counter moved only for the conditions kept, the
                // image's files would be compared with the wrong cases.
                std::string strName = "where" + std::to_string(iWhere++);
                if (path == Path::IMAGE && boDb2)
                    continue;
                // The SELECT is written out once per format, as each one is followed by its own
                // OUTPUT.
                for (const char* pzcFormat : {"DELIMITED", "ASC"})
                    str += "  SELECT ID FROM T.O WHERE " + strCond + ";\n" + output(strName, pzcFormat);
                continue;
            }
            // The first case of a category creates its empty list, which is how the next line
            // knows to leave out the comma.
            std::string& strList = mapLists[strCategory];
            strList += (strList.empty() ? "" : ", ") + std::string(c.pzcExpression);
        }
        // ID comes first in each list and takes field 0, so the first case of a category is field
        // 1.
        for (const auto& [strCategory, strList] : mapLists)
            for (const char* pzcFormat : {"DELIMITED", "ASC"})
                str += "  SELECT ID, " + strList + " FROM T.O;\n" + output(strCategory, pzcFormat);
        // The semicolon closes the UNLOAD block that head() opened.
        return str + ";\n";
    }

    // Keeps a run's result and output in memory, so that the paths can be compared after all of
    // them have run.
    struct Files
    {
        Result r;
        // The key includes the extension, so the DELIMITED and the ASC file of one SELECT are two
        // entries.
        std::map<std::string, std::string> mapFiles; // name: bytes
    };
    // Runs all cases along one path. It checks nothing itself; the status and the files are judged
    // by the caller.
    Files unload(const std::string& strDb, Path path)
    {
        Files f;
        f.r = run(strDb, control(strDb, path));
        // The names do not tell the paths apart, and the next run writes the same ones, so the
        // bytes have to be read now.
        for (const auto& entry : fs::directory_iterator(gstrRoot + "/run/work"))
            f.mapFiles[entry.path().filename()] = readFile(entry.path());
        return f;
    }
};

// Works in three steps: run the three paths, compare each case's DELIMITED field with DB2's value,
// then compare the ASC files between the paths. A wrong field is reported and the loop goes on, so
// one run shows every case that differs.
TEST_F(VrkevalOracle, EveryPathGivesDb2sDocumentedValues)
{
    std::string strDb = db();
    // Nothing below makes sense without the database, so the test ends here rather than fail once
    // per case.
    ASSERT_FALSE(strDb.empty());
    // In the order of Path, whose value is the index. The names are also the keys of mapRuns and
    // appear in the messages.
    const char* const apzcPaths[] = {"native", "sql", "image"};
    std::map<std::string, Files> mapRuns;
    for (Path path : {Path::NATIVE, Path::SQL, Path::IMAGE}) {
        const char* pzcPath = apzcPaths[static_cast<int>(path)];
        mapRuns[pzcPath] = unload(strDb, path);
        // A storage-path run says which SELECTs it hands to DB2 (VRKU103W, 4).
        EXPECT_EQ(mapRuns[pzcPath].r.iStatus, path == Path::NATIVE ? 4 : 0) << pzcPath << "\n"
                                                                            << mapRuns[pzcPath].r.strOutput;
    }
    // category: path: cases equal to DB2's value
    std::map<std::string, std::map<std::string, int>> mapEqual;
    std::map<std::string, int> mapCount;
    // Counts the fields used so far in each category, on its own for each, so categories need not
    // be contiguous in kCases.
    std::map<std::string, int> mapColumn; // category: the next field
    // Must advance for each "where" case, just as in control(), also for those the image does not
    // run.
    int iWhere = 0;
    for (const Case& c : kCases) {
        std::string strCategory = c.pzcCategory;
        mapCount[strCategory]++;
        bool boWhere = strCategory == "where";
        std::string strName = boWhere ? "where" + std::to_string(iWhere++) : strCategory;
        // Incremented before use: the first case of a category gets 1, the field after ID. The 0
        // of a condition is not used, as its whole line is compared.
        int iField = boWhere ? 0 : ++mapColumn[strCategory];
        for (const char* pzcPath : apzcPaths) {
            const Files& f = mapRuns[pzcPath];
            auto it = f.mapFiles.find(strName + ".DELIMITED");
            // Only the image may lack a file. On the other two paths a missing file fails the case
            // here, and the comparison is passed over since there is nothing to compare.
            if (it == f.mapFiles.end()) {
                // Not run from the image: DB2 would have to take it.
                EXPECT_STREQ(pzcPath, "image") << c.pzcExpression;
                continue;
            }
            std::string strLine = it->second;
            // Takes off the line end only. The file of a condition that keeps no row is empty and
            // stays an empty string, which is the value such a case expects.
            if (!strLine.empty() && strLine.back() == '\n')
                strLine.pop_back();
            std::string strGot;
            if (boWhere)
                strGot = strLine;
            else {
                // The line is split anew for each case. This assumes one row per file, which the
                // table guarantees.
                std::vector<std::string> v = _fields(strLine);
                // A line with too few fields gives a text no case expects, so the failure says so
                // instead of reading past the vector.
                strGot = static_cast<size_t>(iField) < v.size() ? v[static_cast<size_t>(iField)] : "(no field)";
            }
            // An exact comparison of text: a missing plus sign, leading zero or padding blank
            // fails the case even if the number is equal.
            if (strGot == c.pzcValue)
                mapEqual[strCategory][pzcPath]++;
            else
                ADD_FAILURE() << pzcPath << ": " << c.pzcExpression << " gives " << strGot << ", DB2 gives "
                              << c.pzcValue << " (" << c.pzcRule << ")";
        }
    }
    // The ASC files of a SELECT are the same bytes on every path that ran it.
    for (const auto& [strName, strBytes] : mapRuns["native"].mapFiles) {
        // The DELIMITED files have already been checked against DB2's values; here the concern is
        // the layout of the ASC files.
        if (strName.find(".ASC") == std::string::npos)
            continue;
        EXPECT_EQ(strBytes, mapRuns["sql"].mapFiles[strName]) << strName;
        // Looked up with find, since a category or condition left out of the image run has no file
        // there and must not count as a difference.
        auto it = mapRuns["image"].mapFiles.find(strName);
        if (it != mapRuns["image"].mapFiles.end()) {
            EXPECT_EQ(strBytes, it->second) << strName;
        }
    }
    // A summary for the reader of the log, with no check in it. A path that did not run a category
    // shows 0, as the lookup adds the missing count.
    for (const auto& [strCategory, iCount] : mapCount) {
        std::printf("%-7s %3d cases: native %3d, sql %3d, image %3d\n", strCategory.c_str(), iCount,
                    mapEqual[strCategory]["native"], mapEqual[strCategory]["sql"], mapEqual[strCategory]["image"]);
    }
}

// A native SELECT is prepared through the client before its pages are read:
// what the SELECT grammar takes, the client takes too, so that DB2 NO runs it.
TEST_F(VrkevalOracle, NativeSelectsTheGrammarTakesAreTakenWhenPrepared)
{
    std::string strDb = db();
    ASSERT_FALSE(strDb.empty());
    // DB2 NO takes away the way out: a SELECT the evaluator cannot handle could not be handed over
    // and would fail. No backup is named, so the table is read from the database itself.
    std::string strControl = "GLOBAL LOCK NO QUIESCE NO DB2 NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                             "  SELECT ID, W CONCAT '!', DAYOFMONTH(DT), W || E, IFNULL(ND, DT) FROM T.O;\n" +
                             output("native", "DELIMITED") + ";\n";
    Result r = run(strDb, strControl);
    // 0 and not 4, the level of a run that hands a SELECT to DB2.
    EXPECT_EQ(r.iStatus, 0) << r.strOutput;
    // The whole file is compared, line end included. ND is NULL, so IFNULL gives DT, and E is
    // empty, so W || E is W.
    EXPECT_EQ(readFile(gstrRoot + "/run/work/native.DELIMITED"), "1,\"Hello World!\",28,\"Hello World\",2005-11-28\n");
}

// A database whose code page is not UTF-8: a string's length, positions and
// hexadecimal digits count that code page's bytes on both paths (one byte an
// e acute in 819, where UTF-8 takes two), and a CHAR result is padded to its
// length in them.
TEST_F(VrkevalOracle, StringsCountTheBytesOfTheDatabasesCodePage)
{
    std::string strDb = sharedSample("small", "oracle-819",
                                     "d['codepage']=819\nd['tables']=[{'schema':'T','name':'L','tablespace':"
                                     "'USERSPACE1','columns':[{'name':'ID','type':'INTEGER','not_null':True},"
                                     "{'name':'I','type':'INTEGER'},{'name':'U','type':'VARCHAR(10)'},"
                                     "{'name':'CE','type':'CHAR(6)'},{'name':'C','type':'CHAR(10)'}],"
                                     "'rows':[[1,100,'a\\u00e9b','a\\u00e9b','Hello']]}]\n");
    ASSERT_FALSE(strDb.empty());
    struct Expected
    {
        // The literals are split after \xA9 where a b follows, since b is a hexadecimal digit and
        // would otherwise be read as part of the escape.
        const char* pzcExpression; // in UTF-8, as the control file holds it
        // The output is asked for in CCSID 1208, so the letter comes back as two bytes here
        // although the database stores one.
        const char* pzcValue;      // the DELIMITED field in UTF-8
    };
    // U is 61 E9 62 in this code page, three bytes. CE is padded by three blanks to its six bytes.
    // The CASE of a CHAR(6) and a CHAR(10) is ten bytes long: 61 E9 62 and seven blanks. Had the
    // padding been counted in UTF-8, one blank would be missing.
    const Expected cases[] = {
        {"LENGTH(U)", "3"},
        {"HEX(U)", "\"61E962\""},
        {"HEX(CE)", "\"61E962202020\""},
        {"SUBSTR(U, 3)", "\"b\""},
        {"HEX(SUBSTR(U, 2))", "\"E962\""},
        {"LEFT(U, 2)", "\"a\xC3\xA9\""},
        {"RIGHT(U, 2)", "\"\xC3\xA9"
                        "b\""},
        {"VARCHAR(U, 2)", "\"a\xC3\xA9\""},
        {"STRIP('\xC3\xA9"
         "b\xC3\xA9', B, '\xC3\xA9')",
         "\"b\""},
        {"LENGTH(U || '\xC3\xA9')", "4"},
        {"HEX('\xC3\xA9')", "\"E9\""},
        {"HEX(CASE WHEN I > 1 THEN CE ELSE C END)", "\"61E96220202020202020\""},
    };
    std::string strList;
    // Each expression brings its comma along, because ID stands before the list.
    for (const Expected& c : cases)
        strList += std::string(", ") + c.pzcExpression;
    // The control text holds the letter as the UTF-8 bytes C3 A9, and the application has to read
    // them as one character. Taken as 819 they would be two, and LENGTH(U || ...) would give 5
    // instead of 4.
    strRunEnv = "LANG=C.UTF-8";
    // The same list runs through both paths against one set of expected values, so agreement
    // between the paths alone is not enough.
    for (bool boSql : {false, true}) {
        SCOPED_TRACE(boSql ? "SQL path" : "storage path");
        std::string strControl = std::string("GLOBAL LOCK NO QUIESCE NO") + (boSql ? " DB2 FORCE" : "") +
                                 ";\nUNLOAD TABLESPACE USERSPACE1\n  SELECT ID" + strList + " FROM T.L;\n" +
                                 output("cp819", "DELIMITED") + ";\n";
        Result r = run(strDb, strControl);
        // Level 4 is allowed because the storage path may hand the SELECT to DB2; the values have
        // to be right either way.
        EXPECT_LE(r.iStatus, 4) << r.strOutput;
        // Both passes write the same file name, so it is read before the next one starts.
        std::string strLine = readFile(gstrRoot + "/run/work/cp819.DELIMITED");
        if (!strLine.empty() && strLine.back() == '\n')
            strLine.pop_back();
        std::vector<std::string> v = _fields(strLine);
        // One field more than there are cases, for ID. The check has to end the test when it
        // fails, as the loop below indexes the vector without looking at its size.
        ASSERT_EQ(v.size(), std::size(cases) + 1) << strLine << "\n" << r.strOutput;
        for (size_t u = 0; u < std::size(cases); u++)
            EXPECT_EQ(v[u + 1], cases[u].pzcValue) << cases[u].pzcExpression;
    }
    strRunEnv.clear();
}

// A statement DB2 refuses, for its row's value or when it is prepared, fails
// every path alike: level 8, an E message, and no VRKU410I for its files.
TEST_F(VrkevalOracle, StatementsDb2RefusesFailEveryPath)
{
    std::string strDb = db();
    ASSERT_FALSE(strDb.empty());
    // Matches a message number that ends in E followed by a blank, with an optional letter after
    // VRK: the form of VRKU410I, but with the severity E. A warning such as VRKU103W does not
    // match.
    const std::regex reError(R"(\bVRK[A-Z]?\d{3}E )");
    for (const Refusal& refusal : kRefusals) {
        std::string strExpression = refusal.pzcExpression;
        // rfind with position 0 only tests the start of the text, so an ID FROM further in would
        // not count.
        bool boWhole = strExpression.rfind("ID FROM", 0) == 0;
        // A whole statement brings its own FROM and WHERE; an expression is put after ID and gets
        // FROM T.O.
        std::string strSelect = "  SELECT " + (boWhole ? strExpression : "ID, " + strExpression + " FROM T.O") + ";\n";
        // The image path is run for every entry, whatever its category would be: if the evaluator
        // cannot take the expression there, the run must fail as well, and DB2 is not asked.
        for (Path path : {Path::NATIVE, Path::SQL, Path::IMAGE}) {
            // The path appears as its number: 0 native, 1 sql, 2 image.
            SCOPED_TRACE(strExpression + " (" + refusal.pzcRule + ") path " + std::to_string(static_cast<int>(path)));
            std::string strControl = head(strDb, path);
            // The refused SELECT is sent for both formats, and neither may be reported as
            // unloaded.
            for (const char* pzcFormat : {"DELIMITED", "ASC"})
                strControl += strSelect + output("refused", pzcFormat);
            Result r = run(strDb, strControl + ";\n");
            // Exactly 8: a lower level would mean that the refusal passed as a warning, a higher
            // one that the run broke off in another way.
            EXPECT_EQ(r.iStatus, 8) << r.strOutput;
            EXPECT_TRUE(std::regex_search(r.strOutput, reError)) << r.strOutput;
            EXPECT_EQ(r.strOutput.find("VRKU410I"), std::string::npos) << r.strOutput;
        }
    }
}

} // namespace
