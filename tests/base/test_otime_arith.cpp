// Date-time arithmetic: day numbers against an independent calendar, additions
// with end-of-month and leap-day rules, carries, wraps, differences with
// borrows, Julian Days and out-of-range codes.
#include "dectext.h"
#include "otime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

namespace chr = std::chrono;

// Day number of 1970-01-01: day numbers count from 0000-03-01.
constexpr int32_t kEpochDay = 719468;

// Splits the year into century and two-digit year, so 2024 is stored as 20 and 24, and year 1 as 0
// and 1. Nothing is validated, which lets the tests below build impossible dates such as
// 2023-02-30 or month 99 as input.
otime ts(int iYear, int iMon, int iDay, int iHou = 0, int iMin = 0, int iSec = 0, int iMic = 0)
{
    otime t;
    otimeExtendedInit(&t);
    t.dur = {iYear / 100, iYear % 100, iMon, iDay, iHou, iMin, iSec, iMic};
    return t;
}

std::string dateText(const otime& t)
{
    char ac[40];
    std::snprintf(ac, sizeof ac, "%02d%02d-%02d-%02d", t.dur.iCen, t.dur.iYea, t.dur.iMon, t.dur.iDay);
    return ac;
}

// Extends the date text with the time down to six digits of microseconds, so one string comparison
// covers every field of a timestamp.
std::string tsText(const otime& t)
{
    char ac[60];
    std::snprintf(ac, sizeof ac, "%s-%02d:%02d:%02d.%06d", dateText(t).c_str(), t.dur.iHou, t.dur.iMin, t.dur.iSec,
                  t.dur.iMic);
    return ac;
}

// Ignores the time of day: a change in the hours or below goes unnoticed here.
bool sameDate(const otime& a, const otime& b)
{
    return a.dur.iCen == b.dur.iCen && a.dur.iYea == b.dur.iYea && a.dur.iMon == b.dur.iMon && a.dur.iDay == b.dur.iDay;
}

// Three counters run side by side over the years 1 to 9999: the standard library's calendar, a
// plain integer and a date moved on by otimeExtendedAddDay. A slip in either conversion or in the
// addition shows up on the very day it happens, and the fatal assertions stop the walk there.
TEST(OtimeDays, EveryDayAgreesWithTheCivilCalendar)
{
    chr::sys_days day = chr::year{1} / chr::January / 1;
    const chr::sys_days last = chr::year{9999} / chr::December / 31;
    otime walker = ts(1, 1, 1);
    int32_t iExpected = iNbDayMin;
    for (;; day += chr::days{1}, iExpected++) {
        chr::year_month_day ymd{day};
        otime t =
            ts(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        int32_t n = otimeExtended2Days(&t);
        // The library counts from 1970-01-01, so its count is shifted by kEpochDay to start at
        // 0000-03-01.
        ASSERT_EQ(n, day.time_since_epoch().count() + kEpochDay) << dateText(t);
        // Starting at iNbDayMin and growing by one each round, this shows that the numbers have no
        // gaps or repeats.
        ASSERT_EQ(n, iExpected);
        // Day 0, 0000-03-01, was a Wednesday.
        ASSERT_EQ(static_cast<unsigned>((n + 3) % 7), chr::weekday{day}.c_encoding()) << dateText(t);
        otime back;
        otimeExtendedInit(&back);
        otimeExtendedFromDays(&back, n);
        ASSERT_TRUE(sameDate(back, t)) << dateText(back) << " for " << dateText(t);
        // Walking day by day through the additions reaches the same dates.
        ASSERT_TRUE(sameDate(walker, t)) << dateText(walker) << " for " << dateText(t);
        // Leaving here, after the checks and before the step, still tests the last day, keeps the
        // walker from being pushed past 9999-12-31, and leaves iExpected at that day's own number
        // for the comparison with iNbDayMax.
        if (day == last)
            break;
        ASSERT_EQ(otimeExtendedAddDay(&walker, 1), 0);
    }
    EXPECT_EQ(iExpected, iNbDayMax);
}

// The fixed numbers can be worked out by hand: March to December of year 0 make 306 days, so
// 0001-01-01 is 306. A 400-year cycle has 146097 days, so 0400-02-29 is its last, 146096, and
// 2000-03-01 opens the sixth cycle at 5 * 146097 = 730485.
TEST(OtimeDays, KnownDayNumbers)
{
    struct Case
    {
        int iYear, iMon, iDay;
        int32_t n;
    };
    const Case cases[] = {
        {1, 1, 1, 306}, {9999, 12, 31, 3652364}, {2000, 3, 1, 730485}, {400, 2, 29, 146096}, {1970, 1, 1, kEpochDay},
    };
    for (const Case& c : cases) {
        otime t = ts(c.iYear, c.iMon, c.iDay);
        EXPECT_EQ(otimeExtended2Days(&t), c.n);
        otime back;
        otimeExtendedInit(&back);
        otimeExtendedFromDays(&back, c.n);
        EXPECT_EQ(dateText(back), dateText(t));
    }
    // Year 0 has no day number, and the conversion must end the process instead of returning one.
    // The additions treat the same year differently: they report OTIME_RC_INVALID.
    otime bad = ts(0, 1, 1);
    EXPECT_DEATH(otimeExtended2Days(&bad), "ptime->dur.iCen <= 99");
    otime packed;
    otimePackedInit(&packed);
    // Only the extended form may be converted. The expected message is a regular expression, hence
    // the escaped parentheses.
    EXPECT_DEATH(otimeExtended2Days(&packed), "otimeIsExtended\\(ptime\\)");
}

// One addition of n years, months or days. pzcResult is null when iRc is not 0, and expectAdds
// then never reads it.
struct AddCase
{
    otime start;
    int32_t n;
    int iRc;
    const char* pzcResult; // the date afterwards, when the addition succeeds
};

// Runs a table against one of the year, month or day additions, which share this signature. Each
// case works on a copy, because the addition changes its argument in place and the start is needed
// again afterwards.
void expectAdds(const char* pzcOp, int (*add)(otime*, int32_t), const AddCase* pc, size_t nCases)
{
    for (size_t i = 0; i < nCases; i++) {
        const AddCase& c = pc[i];
        otime t = c.start;
        SCOPED_TRACE(std::string(pzcOp) + " " + dateText(c.start) + " " + std::to_string(c.n));
        EXPECT_EQ(add(&t, c.n), c.iRc);
        if (c.iRc == 0) {
            EXPECT_EQ(dateText(t), c.pzcResult);
        }
        // Only OTIME_RC_DAYS is checked for an unchanged date; for the other failure codes the
        // tables establish nothing about what the argument holds.
        if (c.iRc == OTIME_RC_DAYS) {
            EXPECT_EQ(dateText(t), dateText(c.start)); // left untouched
        }
    }
}

// 29 February survives where the target year has one (2028, 2124, 2000) and becomes the 28th where
// it has not (2025, 2100). The INT_MAX and INT_MIN cases require the range check to hold even
// where 2023 + n does not fit in 32 bits.
TEST(OtimeAdd, YearsKeepLeapDaysInRange)
{
    const AddCase cases[] = {
        {ts(2024, 2, 29), 1, 0, "2025-02-28"},
        {ts(2024, 2, 29), 4, 0, "2028-02-29"},
        {ts(2024, 2, 29), 100, 0, "2124-02-29"},
        {ts(2024, 2, 29), 76, 0, "2100-02-28"},
        {ts(2024, 2, 29), -24, 0, "2000-02-29"},
        {ts(2023, 5, 10), 123, 0, "2146-05-10"},
        {ts(2023, 5, 10), -2022, 0, "0001-05-10"},
        {ts(1999, 12, 31), 0, 0, "1999-12-31"},
        {ts(9999, 1, 1), 1, OTIME_RC_YEAR, nullptr},
        {ts(1, 6, 15), -1, OTIME_RC_YEAR, nullptr},
        {ts(2023, 6, 15), INT_MAX, OTIME_RC_YEAR, nullptr},
        {ts(2023, 6, 15), INT_MIN, OTIME_RC_YEAR, nullptr},
        {ts(2023, 2, 30), 1, OTIME_RC_INVALID, nullptr},
    };
    expectAdds("years", otimeExtendedAddYear, cases, std::size(cases));
}

// The day is cut to the length of the target month alone, not of the months passed on the way:
// 2023-12-31 plus 2 months lands in February 2024 and becomes the 29th. The counts of 12, 13 and
// 24 in both directions exercise the carry between month and year.
TEST(OtimeAdd, MonthsClampToTheMonthEnd)
{
    const AddCase cases[] = {
        {ts(2023, 1, 31), 1, 0, "2023-02-28"},
        {ts(2024, 1, 31), 1, 0, "2024-02-29"},
        {ts(2023, 3, 31), -1, 0, "2023-02-28"},
        {ts(2023, 12, 15), 13, 0, "2025-01-15"},
        {ts(2023, 1, 15), -13, 0, "2021-12-15"},
        {ts(2023, 12, 31), 2, 0, "2024-02-29"},
        {ts(2023, 5, 31), 1, 0, "2023-06-30"},
        {ts(2023, 1, 15), -12, 0, "2022-01-15"},
        {ts(2023, 1, 15), 24, 0, "2025-01-15"},
        {ts(9999, 12, 15), 1, OTIME_RC_YEAR, nullptr},
        {ts(1, 1, 15), -1, OTIME_RC_YEAR, nullptr},
        {ts(2023, 6, 15), INT_MAX, OTIME_RC_YEAR, nullptr},
        {ts(2023, 6, 15), INT_MIN, OTIME_RC_YEAR, nullptr},
        {ts(2023, 13, 15), 1, OTIME_RC_INVALID, nullptr},
    };
    expectAdds("months", otimeExtendedAddMonth, cases, std::size(cases));
}

// 3652058 is the longest step that fits, from day 306 to day 3652364; one day more at either end
// gives OTIME_RC_DAYS. A start that is no date at all is reported as OTIME_RC_INVALID instead.
TEST(OtimeAdd, DaysStayInsideTheCalendar)
{
    const AddCase cases[] = {
        {ts(2000, 3, 1), -1, 0, "2000-02-29"},
        {ts(1900, 3, 1), -1, 0, "1900-02-28"},
        {ts(2023, 12, 31), 1, 0, "2024-01-01"},
        {ts(1, 1, 1), 3652058, 0, "9999-12-31"},
        {ts(9999, 12, 31), 1, OTIME_RC_DAYS, nullptr},
        {ts(1, 1, 1), -1, OTIME_RC_DAYS, nullptr},
        {ts(2023, 6, 15), INT_MAX, OTIME_RC_DAYS, nullptr},
        {ts(2023, 6, 15), INT_MIN, OTIME_RC_DAYS, nullptr},
        {ts(0, 6, 15), 1, OTIME_RC_INVALID, nullptr},
        {ts(2023, 99, 15), 1, OTIME_RC_INVALID, nullptr},
    };
    expectAdds("days", otimeExtendedAddDay, cases, std::size(cases));
}

TEST(OtimeAdd, TimesWrapAndTimestampsCarry)
{
    struct Case
    {
        otime start;
        int iUnit; // 0 hours, 1 minutes, 2 seconds, 3 microseconds
        int32_t n;
        // 0 wraps within the day and leaves the date alone; 1 carries whole days into the date,
        // which can then run out of range.
        int iTimestamp;
        int iRc;
        const char* pzcResult;
    };
    // Negative amounts round towards the earlier day: -100000 minutes is -69 days and -10:40,
    // hence 70 days back and 13:20 forward. INT_MIN seconds leave 11648 seconds, or 3:14:08, after
    // whole days, and midnight less that is 20:45:52. An hour of 24 counts as 0 when added to.
    const Case cases[] = {
        {ts(2023, 1, 1, 23, 30), 0, 1, 0, 0, "2023-01-01-00:30:00.000000"},
        {ts(2023, 1, 1, 0, 0, 0), 2, -1, 0, 0, "2023-01-01-23:59:59.000000"},
        {ts(2023, 1, 1, 24, 0, 0), 0, 1, 0, 0, "2023-01-01-01:00:00.000000"},
        {ts(2023, 12, 31, 23, 59, 59, 999999), 3, 1, 1, 0, "2024-01-01-00:00:00.000000"},
        {ts(2023, 5, 10), 1, 100000, 1, 0, "2023-07-18-10:40:00.000000"},
        {ts(2023, 5, 10), 1, -100000, 1, 0, "2023-03-01-13:20:00.000000"},
        {ts(2024, 3, 1, 0, 0, 0, 0), 3, -1, 1, 0, "2024-02-29-23:59:59.999999"},
        {ts(2023, 1, 1), 2, INT_MIN, 0, 0, "2023-01-01-20:45:52.000000"},
        {ts(9999, 12, 31, 23, 59, 59), 2, 1, 1, OTIME_RC_DAYS, nullptr},
        {ts(1, 1, 1), 3, -1, 1, OTIME_RC_DAYS, nullptr},
        {ts(2023, 1, 1), 0, INT_MAX, 1, OTIME_RC_DAYS, nullptr},
    };
    for (const Case& c : cases) {
        otime t = c.start;
        SCOPED_TRACE(tsText(c.start) + " unit " + std::to_string(c.iUnit) + " " + std::to_string(c.n));
        // The microsecond addition takes no timestamp flag, so the rows with unit 3 set it to 1
        // only to describe the carry it performs.
        int iRc = c.iUnit == 0   ? otimeExtendedAddHour(&t, c.n, c.iTimestamp)
                  : c.iUnit == 1 ? otimeExtendedAddMinute(&t, c.n, c.iTimestamp)
                  : c.iUnit == 2 ? otimeExtendedAddSecond(&t, c.n, c.iTimestamp)
                                 : otimeExtendedAddMicro(&t, c.n);
        EXPECT_EQ(iRc, c.iRc);
        if (c.pzcResult != nullptr) {
            EXPECT_EQ(tsText(t), c.pzcResult);
        }
        if (c.iRc != 0) {
            EXPECT_EQ(dateText(t), dateText(c.start));
        }
    }
}

// The decimal's digits are read in pairs from the right, and init decides what they mean: "101" is
// one month and one day as a date duration, but would be one minute and one second as a time
// duration.
otime duration(const char* pzcDecimal, void (*init)(otime*, const _dec*))
{
    otime t;
    _dec d = decOf(pzcDecimal);
    init(&t, &d);
    return t;
}

TEST(OtimeAdd, DurationsComponentByComponent)
{
    struct Case
    {
        otime start;
        otime dur;
        int (*add)(otime*, const otime*);
        int iRc;
        const char* pzcResult;
    };
    const auto D = otimeExtendedInitDateDuration;
    const auto T = otimeExtendedInitTimeDuration;
    const auto S = otimeExtendedInitTimestampDuration;
    // A time of day wraps: its addition cannot fail.
    const auto addTime = [](otime* ptime, const otime* pdur) {
        otimeExtendedAddTimeDuration(ptime, pdur);
        return 0;
    };
    // The order matters: 2023-03-01 less "101" goes back a day to 02-28, then a month to 01-28,
    // whereas months first would give 01-31. In a negative timestamp duration the time comes off
    // before both: 02-28 23:59:59, then 02-27, then 01-27.
    const Case cases[] = {
        // Months first, then days; a negative duration takes days first.
        {ts(2023, 1, 31), duration("101", D), otimeExtendedAddDateDuration, 0, "2023-03-01-00:00:00.000000"},
        {ts(2023, 3, 1), duration("-101", D), otimeExtendedAddDateDuration, 0, "2023-01-28-00:00:00.000000"},
        {ts(2024, 2, 29), duration("10000", D), otimeExtendedAddDateDuration, 0, "2025-02-28-00:00:00.000000"},
        {ts(9999, 12, 1), duration("100", D), otimeExtendedAddDateDuration, OTIME_RC_YEAR, nullptr},
        {ts(2023, 1, 1, 23, 30, 15), duration("13015", T), addTime, 0, "2023-01-01-01:00:30.000000"},
        {ts(2023, 1, 1, 0, 0, 10), duration("-20", T), addTime, 0, "2023-01-01-23:59:50.000000"},
        {ts(2023, 1, 31, 23, 0, 0, 500000), duration("101000130.6", S), otimeExtendedAddTimestampDuration, 0,
         "2023-03-01-23:01:31.100000"},
        {ts(2023, 3, 1, 0, 0, 0), duration("-101000001", S), otimeExtendedAddTimestampDuration, 0,
         "2023-01-27-23:59:59.000000"},
        {ts(9999, 12, 31, 23, 0), duration("10000", S), otimeExtendedAddTimestampDuration, OTIME_RC_DAYS, nullptr},
    };
    for (const Case& c : cases) {
        otime t = c.start;
        SCOPED_TRACE(tsText(c.start));
        EXPECT_EQ(c.add(&t, &c.dur), c.iRc);
        if (c.pzcResult != nullptr) {
            EXPECT_EQ(tsText(t), c.pzcResult);
        }
    }
}

// The result expected from first minus second, as decimal text; a leading minus also tells
// expectDiffs which sign flag to require.
struct DiffCase
{
    otime first, second;
    const char* pzcDecimal;
};

// Checks each difference twice, by its type bits and by its decimal value. The result starts
// uninitialised, so the subtraction itself has to set the form, the kind and the sign.
template <typename Diff, typename ToDec>
void expectDiffs(Diff diff, ToDec toDec, uint32_t ulKind, const DiffCase* pc, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const DiffCase& c = pc[i];
        otime a = c.first, b = c.second, r;
        SCOPED_TRACE(tsText(c.first) + " - " + tsText(c.second));
        diff(&r, &a, &b);
        // The sign bit is masked out here and compared separately below, so any other stray bit
        // fails the test.
        EXPECT_EQ(r.ulType & ~OTIME_NEGATIVE, OTIME_FORM_EXTENDED | OTIME_EXTENDED | ulKind);
        _dec d;
        decClean(&d);
        toDec(&r, &d);
        EXPECT_EQ(decText(d), c.pzcDecimal);
        // The flag must agree with the text, so a zero difference may not be marked negative.
        EXPECT_EQ((r.ulType & OTIME_NEGATIVE) != 0, c.pzcDecimal[0] == '-');
    }
}

// Missing days are borrowed from the month of the earlier date. For 2023-05-15 less 2021-07-20,
// the days are 15 - 20 + 31 = 26, the months 5 - 7 - 1 + 12 = 9 and the years 2 - 1 = 1, giving
// 10926. When the first date is the earlier one, the same amount comes out negative.
TEST(OtimeDiff, DatesBorrowLikeDb2)
{
    const DiffCase cases[] = {
        {ts(2023, 3, 1), ts(2023, 1, 31), "101"},    {ts(2023, 1, 31), ts(2023, 3, 1), "-101"},
        {ts(2024, 3, 1), ts(2024, 2, 29), "1"},      {ts(2023, 3, 1), ts(2023, 2, 28), "1"},
        {ts(2024, 3, 1), ts(2024, 1, 31), "101"}, // the borrow is January's 31 days
        {ts(2024, 3, 1), ts(2024, 2, 15), "15"},  // and here the leap February's 29
        {ts(2023, 3, 1), ts(2023, 2, 15), "14"},     {ts(2000, 1, 1), ts(1999, 12, 31), "1"},
        {ts(2023, 5, 15), ts(2021, 7, 20), "10926"}, {ts(2023, 1, 5), ts(2022, 12, 20), "16"},
        {ts(2001, 1, 1), ts(1999, 12, 31), "10001"}, {ts(9999, 12, 31), ts(1, 1, 1), "99981130"},
        {ts(2023, 6, 15), ts(2023, 6, 15), "0"},
    };
    expectDiffs(otimeExtendedDiffDate, otimeExtended2DecDate, OTIME_DUR_DATE, cases, std::size(cases));
}

TEST(OtimeDiff, TimesAndTimestamps)
{
    // Unlike in the additions, 24:00:00 keeps its full value here: less one second it gives
    // 23:59:59.
    const DiffCase times[] = {
        {ts(1, 1, 1, 0, 0, 0), ts(1, 1, 1, 23, 59, 59), "-235959"},
        {ts(1, 1, 1, 13, 10, 5), ts(1, 1, 1, 12, 20, 30), "4935"},
        {ts(1, 1, 1, 24, 0, 0), ts(1, 1, 1, 0, 0, 1), "235959"},
        {ts(1, 1, 1, 8, 0, 0), ts(1, 1, 1, 8, 0, 0), "0"},
    };
    expectDiffs(otimeExtendedDiffTime, otimeExtended2DecTime, OTIME_DUR_TIME, times, std::size(times));
    // A borrow can run from the time into the date. For 100223000, 12:00 less 13:30 gives 22:30
    // and takes a day; the days are then 1 - 31 - 1 + 31 = 0, and the months 3 - 1 - 1 = 1.
    const DiffCase stamps[] = {
        {ts(2024, 1, 1), ts(2023, 12, 31, 23, 59, 59, 999999), "0.000001"},
        {ts(2023, 12, 31, 23, 59, 59, 999999), ts(2024, 1, 1), "-0.000001"},
        {ts(2023, 2, 1, 0, 0, 0), ts(2023, 1, 31, 1, 0, 0), "230000"},
        {ts(2023, 3, 1, 12, 0, 0), ts(2023, 1, 31, 13, 30, 0), "100223000"},
        {ts(2023, 3, 1, 12, 0, 0, 5), ts(2023, 3, 1, 12, 0, 0, 5), "0"},
    };
    expectDiffs(otimeExtendedDiffTimestamp, otimeExtended2DecTimestamp, OTIME_DUR_TIMESTAMP, stamps, std::size(stamps));
}

TEST(OtimeJulian, DaysAndDates)
{
    struct Case
    {
        otimeDMY dmy;
        double dJulian;
    };
    // Julian Days begin at noon, so a date at midnight ends in .5. 4 and 15 October 1582 lie 11
    // days apart, because the Gregorian rules are applied backwards without a break.
    const Case cases[] = {
        {{1, 1, 2000}, 2451544.5}, {{15, 10, 1582}, 2299160.5}, {{4, 10, 1582}, 2299149.5}, // no calendar switch
        {{1, 1, 1}, 1721425.5},    {{31, 12, 9999}, 5373483.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(otimeD2J(&c.dmy), c.dJulian);
        otimeDMY back{};
        otimeJ2D(c.dJulian, &back);
        EXPECT_EQ(back.sDay, c.dmy.sDay);
        EXPECT_EQ(back.sMonth, c.dmy.sMonth);
        EXPECT_EQ(back.sYear, c.dmy.sYear);
    }
    // Far outside the four-digit years the fields are pinned, never wrapped.
    otimeDMY far{};
    otimeJ2D(1e12, &far);
    EXPECT_EQ(far.sYear, INT16_MAX);
    // The previous call left INT16_MAX in the year, so the 0 expected next proves that a NaN makes
    // the function write the field.
    otimeJ2D(std::nan(""), &far);
    EXPECT_EQ(far.sYear, 0);
    // Julian Days and day numbers differ by a constant on every day.
    for (int32_t n = iNbDayMin; n <= iNbDayMax; n += 97) {
        otime t;
        otimeExtendedInit(&t);
        otimeExtendedFromDays(&t, n);
        otimeDMY dmy = {static_cast<int16_t>(t.dur.iDay), static_cast<int16_t>(t.dur.iMon),
                        static_cast<int16_t>(t.dur.iCen * 100 + t.dur.iYea)};
        double dJulian = otimeD2J(&dmy);
        // 1721119.5 is the Julian Day of day number 0: 0001-01-01 is 1721425.5 and has day number
        // 306.
        ASSERT_DOUBLE_EQ(dJulian - n, 1721119.5) << dateText(t);
        otimeDMY back{};
        otimeJ2D(dJulian, &back);
        ASSERT_EQ(back.sDay, dmy.sDay);
        ASSERT_EQ(back.sMonth, dmy.sMonth);
        ASSERT_EQ(back.sYear, dmy.sYear);
    }
}

// A positive count goes back and a negative one forward, so -365 moves 20240301 to 20250301. The
// text must be exactly eight digits forming a real date, even when the count is 0, and both it and
// the result must lie in the years 1 to 9999. Failure returns 1 and eight blanks.
TEST(OtimeJulian, SubtractDaysFromADateText)
{
    struct Case
    {
        const char* pzcDate;
        int16_t sDays;
        int iRc;
        const char* pzcOut;
    };
    const Case cases[] = {
        {"20240301", 1, 0, "20240229"},  {"20240301", -365, 0, "20250301"}, {"19000301", 1, 0, "19000228"},
        {"20230231", 0, 1, "        "}, // no 31 February
        {"2024030", 1, 1, "        "},   {"202403011", 1, 1, "        "},   {"20241301", 1, 1, "        "},
        {"20240300", 1, 1, "        "},  {"2024O301", 1, 1, "        "},    {"00000101", 1, 1, "        "},
        {"00010101", 1, 1, "        "}, // before the first year
        {"99991231", -1, 1, "        "},
    };
    for (const Case& c : cases) {
        char acOut[9];
        // The filler leaves no terminator behind, so the comparison passes only if the call writes
        // all eight characters and the closing zero, on failure as well as on success.
        std::memset(acOut, '#', sizeof acOut);
        EXPECT_EQ(otimeSubstractDaysFromDate(c.pzcDate, c.sDays, acOut), c.iRc) << c.pzcDate;
        EXPECT_STREQ(acOut, c.pzcOut) << c.pzcDate;
    }
    char acToday[9], acClock[14];
    otimeGetTime(acClock);
    // A null date stands for today, which is compared with the first eight characters of the clock
    // text.
    EXPECT_EQ(otimeSubstractDaysFromDate(nullptr, 0, acToday), 0);
    EXPECT_EQ(std::string(acToday), std::string(acClock, 8));
}

} // namespace
