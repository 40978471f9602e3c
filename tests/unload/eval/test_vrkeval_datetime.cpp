// Date-time casts, labelled and DECIMAL durations, date-time differences, DAYS
// and the part functions through the runner, and the date arithmetic over
// random dates against the days-from-civil algorithm written here.
#include "eval_runner.h"

#include "otime.h"

#include <random>

namespace {

using namespace evalrunner;

// Adds nothing to Runner; it only gives these tests their own suite name. The table tests hand
// rows of expression, column values and expected outcome to run(), while the random test drives
// trees and row bytes itself.
class VrkevalDateTime : public Runner
{};

// Failed casts, DAYS and part functions are expected to drop the row with one of these three
// codes. Failed date arithmetic is expected to report an OTIME_RC_ code instead, so a row's
// expected code also pins which step refused the value.
constexpr int32_t BAD_TIME = VRKEVAL_RC_BAD_TIME;
constexpr int32_t BAD_DAY = VRKEVAL_RC_BAD_DAY;
constexpr int32_t RANGE = VRKEVAL_RC_RANGE;

// Day 1 is 0001-01-01 and day 3652059 is 9999-12-31. The BIGINT 4294967297 is 2^32 + 1: cut to 32
// bits it would pass as day 1, so the row holds only if the range is tested on the full value.
TEST_F(VrkevalDateTime, DateOfDayNumbersAndTexts)
{
    // Expected fields are hex: the value bytes, then the null indicator, 00 for a value and FF for
    // NULL, whose value bytes are expected as EE. The length of a text picks its reading: seven
    // characters that give no valid day end in BAD_DAY, while '1999365 ' with its trailing blank
    // has eight and must fail as an ordinary date text with BAD_TIME.
    const Case cases[] = {
        {"DATE(N)", "N INTEGER 1", field("00010101 00")},
        {"DATE(N)", "N INTEGER 59", field("00010228 00")},
        {"DATE(N)", "N SMALLINT 366", field("00020101 00")},
        {"DATE(N)", "N INTEGER 730120", field("20000101 00")},
        {"DATE(N)", "N BIGINT 3652059", field("99991231 00")},
        {"DATE(N)", "N INTEGER 0", drop(RANGE)},
        {"DATE(N)", "N INTEGER -5", drop(RANGE)},
        {"DATE(N)", "N INTEGER 3652060", drop(RANGE)},
        {"DATE(N)", "N BIGINT 4294967297", drop(RANGE)},
        {"DATE(N)", "N INTEGER NULL", field("EEEEEEEE FF")},
        // Seven characters are a year and a day of that year.
        {"DATE(C)", "C CHAR(7) '2000060'", field("20000229 00")},
        {"DATE(C)", "C CHAR(7) '1900060'", field("19000301 00")},
        {"DATE(C)", "C CHAR(7) '2000366'", field("20001231 00")},
        {"DATE(C)", "C CHAR(7) '1999366'", drop(BAD_DAY)},
        {"DATE(C)", "C CHAR(7) '1999000'", drop(BAD_DAY)},
        {"DATE(C)", "C VARCHAR(9) '1999-01'", drop(BAD_DAY)},
        {"DATE(C)", "C CHAR(7) '123a567'", field("12000103 00")},
        {"DATE(C)", "C CHAR(7) '0000001'", drop(BAD_DAY)},
        {"DATE(C)", "C VARCHAR(30) '2005-03-04-10.11.12.123456'", field("20050304 00")},
        {"DATE(C)", "C VARCHAR(30) '11/28/2005'", field("20051128 00")},
        {"DATE(C)", "C VARCHAR(30) '23.59.59'", drop(BAD_TIME)},
        {"DATE(C)", "C VARCHAR(30) 'hello'", drop(BAD_TIME)},
        {"DATE(C)", "C VARCHAR(30) '1999365 '", drop(BAD_TIME)},
        {"DATE(C)", "C VARCHAR(30) ''", drop(BAD_TIME)},
        {"DATE(S)", "S TIMESTAMP 2005-03-04-23.59.59.999999", field("20050304 00")},
        {"TIME(T)", "T TIME 10.11.12", field("101112 00")},
        {"TIMESTAMP(D, T)", "D DATE 2005-03-04, T TIME 10.11.12", field("20050304101112000000 00")},
        {"TIMESTAMP(D, T)", "D DATE 2005-03-04, T TIME NULL", field("EEEEEEEEEEEEEEEEEEEE FF")},
    };
    run(cases);
}

// Month and year steps keep the day where they can and otherwise cut it to the end of the target
// month: 2005-01-31 plus 13 months is 2006-02-28. A TIME wraps at midnight without an error,
// whereas a TIMESTAMP carries into its date and can therefore leave the calendar's range.
TEST_F(VrkevalDateTime, LabelledDurationsAtMonthEndsAndRangeLimits)
{
    // Fractions of an amount are cut toward zero, so 2.9 days move a date by 2 and -2.9 by -2, in
    // DECIMAL and DOUBLE alike. Subtracting -2147483648 days needs care because its negation does
    // not fit 32 bits; the row must end in a range error and not in a date reached by wrapping.
    const Case cases[] = {
        {"D + 1 MONTH", "D DATE 2005-01-31", field("20050228 00")},
        {"D + 1 MONTH", "D DATE 2004-01-31", field("20040229 00")},
        {"D + 1 YEAR", "D DATE 2004-02-29", field("20050228 00")},
        {"D - 1 MONTH", "D DATE 2005-03-31", field("20050228 00")},
        {"D + 13 MONTHS", "D DATE 2005-01-31", field("20060228 00")},
        {"D - 12 MONTHS", "D DATE 2004-02-29", field("20030228 00")},
        {"3 DAYS + D", "D DATE 2005-12-30", field("20060102 00")},
        {"D - 3 DAYS", "D DATE 2006-01-02", field("20051230 00")},
        {"D - (-3) DAYS", "D DATE 2006-01-02", field("20060105 00")},
        {"T + 2 HOURS", "T TIME 23.00.00", field("010000 00")},
        {"T - 1 SECOND", "T TIME 00.00.00", field("235959 00")},
        {"T + 24 HOURS", "T TIME 10.11.12", field("101112 00")},
        {"T + 90 MINUTES", "T TIME 10.00.00", field("113000 00")},
        {"S + 1 MICROSECOND", "S TIMESTAMP 2005-12-31-23.59.59.999999", field("20060101000000000000 00")},
        {"S - 1 HOUR", "S TIMESTAMP 2005-03-01-00.30.00.000000", field("20050228233000000000 00")},
        {"S + 1 MONTH", "S TIMESTAMP 2005-01-31-10.00.00.000000", field("20050228100000000000 00")},
        {"D + 1 DAY", "D DATE 9999-12-31", drop(OTIME_RC_DAYS)},
        {"D - 1 DAY", "D DATE 0001-01-01", drop(OTIME_RC_DAYS)},
        {"D + 1 YEAR", "D DATE 9999-06-01", drop(OTIME_RC_YEAR)},
        {"D - 1 YEAR", "D DATE 0001-06-01", drop(OTIME_RC_YEAR)},
        {"S + 1 HOUR", "S TIMESTAMP 9999-12-31-23.00.00.000000", drop(OTIME_RC_DAYS)},
        // A date that is none (a damaged row) never reaches the arithmetic.
        {"D + 1 DAY", "D DATE 0000-01-01", drop(OTIME_RC_INVALID)},
        // NULL on either side; the amount is not evaluated after a NULL date.
        {"D + 1 DAY", "D DATE NULL", field("EEEEEEEE FF")},
        {"D + N DAYS", "D DATE 2005-01-01, N INTEGER NULL", field("EEEEEEEE FF")},
        {"D + (1 / Z) DAYS", "D DATE NULL, Z INTEGER 0", field("EEEEEEEE FF")},
        // Amounts of every numeric class.
        {"D + N DAYS", "D DATE 2005-01-01, N SMALLINT 5", field("20050106 00")},
        {"D + N DAYS", "D DATE 2005-01-10, N SMALLINT -5", field("20050105 00")},
        {"D + N DAYS", "D DATE 2005-01-01, N DECIMAL(3,1) 2.9", field("20050103 00")},
        {"D + N DAYS", "D DATE 2005-01-10, N DECIMAL(3,1) -2.9", field("20050108 00")},
        {"D + N DAYS", "D DATE 2005-01-01, N DOUBLE 2.9", field("20050103 00")},
        {"D + N DAYS", "D DATE 2005-01-01, N DECIMAL(10,0) 3000000000", field("20050101 00")},
        {"D - N DAYS", "D DATE 2005-01-01, N INTEGER -2147483648", drop(OTIME_RC_DAYS)},
    };
    run(cases);
}

// The order of the steps depends on the sign. The duration 101 is one month and one day. Adding it
// to 2005-01-31 moves the month first, to 02-28, then the day, to 03-01. Subtracting it from
// 2005-03-01 takes the day first, to 02-28, then the month, to 01-28; the other order would give
// 01-31.
TEST_F(VrkevalDateTime, DecimalDurationsAndDifferences)
{
    // Differences are packed decimals whose last half-byte is the sign, C for plus and B for
    // minus. A day borrow uses the length of the earlier date's month: 2000-03-01 minus 2000-02-28
    // is 1 + 29 - 28 = 2 days. Swapping the operands keeps the digits and changes only the sign.
    const Case cases[] = {
        {"D + P", "D DATE 2005-01-31, P DECIMAL(8,0) 101", field("20050301 00")},
        {"D - P", "D DATE 2005-03-01, P DECIMAL(8,0) 101", field("20050128 00")},
        {"P + D", "D DATE 2005-01-31, P DECIMAL(8,0) 101", field("20050301 00")},
        {"T + P", "T TIME 10.00.00, P DECIMAL(6,0) 13015", field("113015 00")},
        {"T - P", "T TIME 00.00.00, P DECIMAL(6,0) 1", field("235959 00")},
        {"S + P", "S TIMESTAMP 2005-12-31-23.59.59.999999, P DECIMAL(20,6) 0.000001", field("20060101000000000000 00")},
        {"D + P", "D DATE 9999-12-31, P DECIMAL(8,0) 1", drop(OTIME_RC_DAYS)},
        {"D + P", "D DATE 2005-01-31, P DECIMAL(8,0) NULL", field("EEEEEEEE FF")},
        // Left minus right, field by field with borrows, as DECIMAL durations.
        {"A - B", "A DATE 2005-03-01, B DATE 2005-01-31", field("000000101C 00")},
        {"A - B", "A DATE 2005-01-31, B DATE 2005-03-01", field("000000101B 00")},
        {"A - B", "A DATE 2000-03-01, B DATE 2000-02-28", field("000000002C 00")},
        {"A - B", "A DATE 2005-03-01, B DATE 2005-03-01", field("000000000C 00")},
        {"A - B", "A TIME 10.00.00, B TIME 11.30.15", field("0013015B 00")},
        {"A - B", "A TIMESTAMP 2005-03-01-00.00.00.000000, B TIMESTAMP 2005-02-28-23.59.59.999999",
         field("000000000000000000001C 00")},
        {"A - B", "A DATE NULL, B DATE 2005-03-01", field("EEEEEEEEEE FF")},
    };
    run(cases);
}

// DAYS refuses the seven-character year-and-day text that DATE accepts. A part function needs a
// text that holds its part: HOUR of a plain date and DAY of a plain time both drop the row, while
// a timestamp text serves either.
TEST_F(VrkevalDateTime, DaysAndPartsOfValuesTextsAndDurations)
{
    // Each part of a negative duration carries the sign, so -00020301 gives year -2, month -3 and
    // day -1. Digits after the point are ignored for date and time durations: 123.45 reads as
    // 00000123, whose year is 0. The limits are inclusive, so 240000 is a valid time duration and
    // 240001 is not.
    const Case cases[] = {
        {"DAYS(C)", "C VARCHAR(10) '0001-01-01'", field("00000001 00")},
        {"DAYS(D)", "D DATE 2000-01-01", field("000B2408 00")},
        {"DAYS(S)", "S TIMESTAMP 2000-01-01-23.59.59.999999", field("000B2408 00")},
        {"DAYS(C)", "C CHAR(10) '9999-12-31'", field("0037B9DB 00")},
        {"DAYS(C)", "C VARCHAR(10) '23.59.59'", drop(BAD_TIME)},
        {"DAYS(C)", "C VARCHAR(10) '1999365'", drop(BAD_TIME)},
        {"DAYS(D)", "D DATE NULL", field("EEEEEEEE FF")},
        {"YEAR(D)", "D DATE 2005-11-28", field("000007D5 00")},
        {"MONTH(D)", "D DATE 2005-11-28", field("0000000B 00")},
        {"DAY(D)", "D DATE 2005-11-28", field("0000001C 00")},
        {"YEAR(D)", "D DATE 0001-01-01", field("00000001 00")},
        {"DAY(S)", "S TIMESTAMP 2005-11-28-23.59.58.000123", field("0000001C 00")},
        {"HOUR(S)", "S TIMESTAMP 2005-11-28-23.59.58.000123", field("00000017 00")},
        {"MINUTE(S)", "S TIMESTAMP 2005-11-28-23.59.58.000123", field("0000003B 00")},
        {"SECOND(S)", "S TIMESTAMP 2005-11-28-23.59.58.000123", field("0000003A 00")},
        {"MICROSECOND(S)", "S TIMESTAMP 2005-11-28-23.59.58.000123", field("0000007B 00")},
        {"MICROSECOND(S)", "S TIMESTAMP 2005-11-28-23.59.58.999999", field("000F423F 00")},
        {"SECOND(T)", "T TIME 13.45.10", field("0000000A 00")},
        {"DAY(V)", "V VARCHAR(30) '2005-11-28-12.30.00'", field("0000001C 00")},
        {"HOUR(C)", "C CHAR(19) '2005-11-28-12.30.00'", field("0000000C 00")},
        {"HOUR(C)", "C CHAR(8) '12.30.00'", field("0000000C 00")},
        {"DAY(C)", "C CHAR(3) 'abc'", drop(BAD_TIME)},
        {"DAY(C)", "C CHAR(8) '12.30.00'", drop(BAD_TIME)},
        {"HOUR(C)", "C CHAR(10) '2005-11-28'", drop(BAD_TIME)},
        {"MICROSECOND(C)", "C CHAR(10) '2005-11-28'", drop(BAD_TIME)},
        {"MICROSECOND(C)", "C CHAR(8) '12.30.00'", drop(BAD_TIME)},
        {"DAY(C)", "C CHAR(3) NULL", field("EEEEEEEE FF")},
        // DECIMAL durations: one pair of limbs a date or time duration, two a timestamp one.
        {"YEAR(P)", "P DECIMAL(8,0) 20051128", field("000007D5 00")},
        {"MONTH(P)", "P DECIMAL(8,0) 20051128", field("0000000B 00")},
        {"DAY(P)", "P DECIMAL(8,0) -00020301", field("FFFFFFFF 00")},
        {"MONTH(P)", "P DECIMAL(8,0) -00020301", field("FFFFFFFD 00")},
        {"YEAR(P)", "P DECIMAL(8,0) -00020301", field("FFFFFFFE 00")},
        {"YEAR(P)", "P DECIMAL(8,0) 99991231", field("0000270F 00")},
        {"YEAR(P)", "P DECIMAL(8,0) 99991232", drop(RANGE)},
        {"HOUR(P)", "P DECIMAL(6,0) 123045", field("0000000C 00")},
        {"MINUTE(P)", "P DECIMAL(6,0) 240000", field("00000000 00")},
        {"SECOND(P)", "P DECIMAL(6,0) 240001", drop(RANGE)},
        {"HOUR(P)", "P DECIMAL(8,2) 123045.99", field("0000000C 00")},
        {"YEAR(P)", "P DECIMAL(5,2) 123.45", field("00000000 00")},
        {"MICROSECOND(P)", "P DECIMAL(6,0) 123045", field("00000000 00")},
        {"YEAR(P)", "P DECIMAL(20,6) 00020301123045.500000", field("00000002 00")},
        {"DAY(P)", "P DECIMAL(20,6) 00020301123045.500000", field("00000001 00")},
        {"SECOND(P)", "P DECIMAL(20,6) 00020301123045.500000", field("0000002D 00")},
        {"MICROSECOND(P)", "P DECIMAL(20,6) 00020301123045.500000", field("0007A120 00")},
        {"MICROSECOND(P)", "P DECIMAL(20,6) -00020301123045.500000", field("FFF85EE0 00")},
        {"HOUR(P)", "P DECIMAL(20,6) -00020301123045.500000", field("FFFFFFF4 00")},
        {"YEAR(P)", "P DECIMAL(20,6) 99991231235959.999999", field("0000270F 00")},
        {"YEAR(P)", "P DECIMAL(20,6) 99992000000000.000000", drop(RANGE)},
        {"YEAR(P)", "P DECIMAL(31,0) 1", drop(RANGE)},
        {"YEAR(P)", "P DECIMAL(8,0) NULL", field("EEEEEEEE FF")},
    };
    run(cases);
}

// ---------------------------------------------------------------------------
// The reference: days from 1970-01-01 of a proleptic Gregorian date and back.

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, which puts the leap day at the very end of a year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, since plain division would round toward zero and put
    // them in the wrong 400-year era.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. The factor 153/5 reproduces the run of 31- and 30-day
    // months: April is month 1, and (153 + 2) / 5 = 31 days precede it.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself the era is 4 and the day in it 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: it peels off era, year, and month in turn, using the same March-based
// year.
void civilFromDays(int64_t z, int64_t* py, int64_t* pm, int64_t* pd)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on an era's final
    // day: for 146096 the sum is 146096 - 100 + 4 - 1 = 145999, giving year 399; without it the
    // result would be 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0, so 10 and 11 are January and February. The month has to be
    // stored before the year, because the year's last correction reads it back.
    int64_t mp = (5 * doy + 2) / 153;
    *pd = doy - (153 * mp + 2) / 5 + 1;
    *pm = mp < 10 ? mp + 3 : mp - 9;
    *py = yoe + era * 400 + (*pm <= 2);
}

bool isLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t monthLength(int64_t y, int64_t m)
{
    // Indexed by m - 1, so m must lie in 1 to 12.
    static const int aiDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : aiDays[m - 1];
}

void putDate(unsigned char* p, int64_t y, int64_t m, int64_t d)
{
    // Two decimal digits to a byte, so 28 becomes 0x28. The value must lie in 0 to 99, which is
    // why the year is split into two halves.
    auto bcd = [](int64_t v) { return static_cast<unsigned char>((v / 10) << 4 | (v % 10)); };
    p[0] = bcd(y / 100), p[1] = bcd(y % 100), p[2] = bcd(m), p[3] = bcd(d);
}

// The trees are built once and evaluated repeatedly while the test overwrites the row bytes
// beneath them. All amounts and day numbers go through the single column N, so each step must
// store its own value there before it evaluates.
TEST_F(VrkevalDateTime, DateArithmeticAgreesWithTheCivilCalendarOverRandomDates)
{
    table_("D DATE 2000-01-01, N INTEGER 0");
    int32_t iRc = 0;
    VRKNODE* pnodeDays = tree("SELECT D + N DAYS FROM T", &iRc);
    ASSERT_EQ(iRc, 0);
    VRKNODE* pnodeMonths = tree("SELECT D + N MONTHS FROM T", &iRc);
    ASSERT_EQ(iRc, 0);
    VRKNODE* pnodeDaysOf = tree("SELECT DAYS(D) FROM T", &iRc);
    ASSERT_EQ(iRc, 0);
    VRKNODE* pnodeDateOf = tree("SELECT DATE(N) FROM T", &iRc);
    ASSERT_EQ(iRc, 0);
    unsigned char* pcDate = row.data() + columns[0].iOffset;
    unsigned char* pcAmount = row.data() + columns[1].iOffset;

    // Both ends are valid dates, hence the + 1 in the count of days to draw from.
    const int64_t llFirst = daysFromCivil(1, 1, 1), llLast = daysFromCivil(9999, 12, 31);
    // A fixed seed makes a failing date come back on the next run.
    std::mt19937_64 rng(7);
    MsgsCapture capture; // the range errors' warnings
    for (int n = 0; n < 20000; n++) {
        // The large amounts reach 4000000 either way, more than the 3652059 days of the calendar,
        // so both ends of the range get overrun.
        int64_t llDay = llFirst + static_cast<int64_t>(rng() % static_cast<uint64_t>(llLast - llFirst + 1));
        // Mostly small steps, some across the whole range.
        int32_t iAmount =
            n % 10 == 0 ? static_cast<int32_t>(rng() % 8000000) - 4000000 : static_cast<int32_t>(rng() % 2000) - 1000;
        int64_t y, m, d;
        civilFromDays(llDay, &y, &m, &d);
        SCOPED_TRACE(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d) + " and " +
                     std::to_string(iAmount));
        putDate(pcDate, y, m, d);
        putBe(pcAmount, static_cast<uint32_t>(iAmount), 4);
        // The output takes four date bytes and the null indicator; only the four value bytes are
        // compared.
        unsigned char aucOut[5], aucExpected[4];

        // Days: the day count moves, the range holds.
        int32_t iRcEval = vrkevalEval(peval, pnodeDays, aucOut);
        int64_t llTarget = llDay + iAmount;
        if (llTarget < llFirst || llTarget > llLast)
            ASSERT_EQ(iRcEval, OTIME_RC_DAYS);
        else {
            ASSERT_EQ(iRcEval, 0);
            int64_t ty, tm, td;
            civilFromDays(llTarget, &ty, &tm, &td);
            putDate(aucExpected, ty, tm, td);
            ASSERT_EQ(std::memcmp(aucOut, aucExpected, 4), 0);
        }

        // Months: the month count moves, the day is cut to the month's end.
        int32_t iMonths = iAmount % 1300;
        // The remainder keeps the amount's sign, so the months run from -1299 to 1299.
        putBe(pcAmount, static_cast<uint32_t>(iMonths), 4);
        iRcEval = vrkevalEval(peval, pnodeMonths, aucOut);
        // Months counted from January of year 0. For 2005-01-31 plus one month that is 24061,
        // which divides into year 2005 and remainder 1, February, where the day 31 is cut to 28.
        int64_t llMonth = y * 12 + (m - 1) + iMonths;
        // A negative count makes tm meaningless, but ty is then 0 or less, so the year test
        // rejects it before tm is used.
        int64_t ty = llMonth / 12, tm = llMonth % 12 + 1;
        if (ty < 1 || ty > 9999)
            ASSERT_EQ(iRcEval, OTIME_RC_YEAR);
        else {
            ASSERT_EQ(iRcEval, 0);
            putDate(aucExpected, ty, tm, std::min(d, monthLength(ty, tm)));
            ASSERT_EQ(std::memcmp(aucOut, aucExpected, 4), 0);
        }

        // DAYS and DATE of a day number, both ways.
        ASSERT_EQ(vrkevalEval(peval, pnodeDaysOf, aucOut), 0);
        // SQL day numbers start at 1 for 0001-01-01, while the reference counts from 1970; the
        // difference plus 1 converts.
        int64_t llNumber = llDay - llFirst + 1;
        unsigned char aucNumber[4];
        putBe(aucNumber, static_cast<uint64_t>(llNumber), 4);
        ASSERT_EQ(std::memcmp(aucOut, aucNumber, 4), 0);
        putBe(pcAmount, static_cast<uint64_t>(llNumber), 4);
        ASSERT_EQ(vrkevalEval(peval, pnodeDateOf, aucOut), 0);
        putDate(aucExpected, y, m, d);
        ASSERT_EQ(std::memcmp(aucOut, aucExpected, 4), 0);
    }
    // After all the evaluations, including those that ended in range errors, no block may still be
    // counted as in use.
    EXPECT_EQ(peval->iBlocksUsed, 0);
}

// One step past either end yields the integer 0 or 3652060, which is valid as a number; it is DATE
// that refuses it, hence RANGE and not the day error of date arithmetic.
TEST_F(VrkevalDateTime, DaysRoundTripsAtTheEndsOfTheRange)
{
    const Case cases[] = {
        {"DATE(DAYS(D))", "D DATE 0001-01-01", field("00010101 00")},
        {"DATE(DAYS(D))", "D DATE 9999-12-31", field("99991231 00")},
        {"DATE(DAYS(D) - 1)", "D DATE 0001-01-01", drop(RANGE)},
        {"DATE(DAYS(D) + 1)", "D DATE 9999-12-31", drop(RANGE)},
        {"DAYS(DATE(N))", "N INTEGER 3652059", field("0037B9DB 00")},
    };
    run(cases);
}

} // namespace
