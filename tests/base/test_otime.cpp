// Date, time and timestamp values: packed and extended forms, durations as
// decimals, validity, clock texts.
#include "dectext.h"
#include "otime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets TZ for one test and restores it afterwards.
class TimeZone
{
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer hold it once the variable changes.
    explicit TimeZone(const char* pzcZone)
    {
        const char* pzcOld = std::getenv("TZ");
        m_boHad = pzcOld != nullptr;
        if (m_boHad)
            m_sOld = pzcOld;
        setenv("TZ", pzcZone, 1);
        // Changing the variable alone isn't enough: tzset makes the C library take over the new
        // zone, and the destructor calls it again for the same reason.
        tzset();
    }
    ~TimeZone()
    {
        // A variable that was absent is removed again instead of being set to an empty text, which
        // would be a different state for the tests that follow.
        if (m_boHad)
            setenv("TZ", m_sOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_boHad;
    std::string m_sOld;
};

// Splits the year into century and year of the century, so 2023 becomes 20 and 23. Nothing is
// checked here, which lets the tests build dates such as month 13 or day 0 on purpose.
otime extendedDate(int iYear, int iMon, int iDay)
{
    otime t;
    otimeExtendedInit(&t);
    t.dur.iCen = iYear / 100;
    t.dur.iYea = iYear % 100;
    t.dur.iMon = iMon;
    t.dur.iDay = iDay;
    return t;
}

TEST(OtimePacked, DateConvertsBothWaysAndMarksItsForms)
{
    const uint8_t auc[4] = {0x20, 0x23, 0x12, 0x25};
    otime t;
    otimePackedInitDate(&t, auc);
    EXPECT_EQ(t.ulType, 0x20001200u);
    EXPECT_EQ(otimePacked2ExtendedDate(&t), 0);
    // The conversion adds bit 0x100 and keeps the others, so the record now counts as filled in
    // both forms.
    EXPECT_EQ(t.ulType, 0x20001300u);
    EXPECT_EQ(t.dur.iCen, 20);
    EXPECT_EQ(t.dur.iYea, 23);
    EXPECT_EQ(t.dur.iMon, 12);
    EXPECT_EQ(t.dur.iDay, 25);
    // The packed bytes are cleared first, so the comparison can only succeed if they were written
    // again from the extended fields.
    std::memset(t.acPacked, 0, sizeof t.acPacked);
    otimeExtended2PackedDate(&t);
    EXPECT_EQ(std::vector<uint8_t>(t.acPacked, t.acPacked + 4), std::vector<uint8_t>(auc, auc + 4));
    // A second conversion must leave the type word as it is: the marks are set, not added up.
    otimeExtended2PackedDate(&t);
    EXPECT_EQ(t.ulType, 0x20001300u);
}

TEST(OtimePacked, KindsAndFreshRecords)
{
    otime t;
    const uint8_t aucTime[3] = {0x23, 0x59, 0x58};
    otimePackedInitTime(&t, aucTime);
    EXPECT_EQ(t.ulType, 0x20002200u);
    // A time alone starts at byte 4, the place it also has within a timestamp: date in bytes 0 to
    // 3, time in 4 to 6, microseconds in 7 to 9.
    EXPECT_EQ(t.acPacked[4], 0x23);
    const uint8_t aucTs[10] = {0x20, 0x23, 0x12, 0x25, 0x10, 0x20, 0x30, 0x12, 0x34, 0x56};
    otimePackedInitTimestamp(&t, aucTs);
    EXPECT_EQ(t.ulType, 0x20007200u);
    EXPECT_EQ(otimePacked2ExtendedTimestamp(&t), 0);
    EXPECT_EQ(t.dur.iMic, 123456);
    EXPECT_EQ(t.dur.iSec, 30);
    // A small count must be padded to six digits: 7 is packed as 000007, which gives the bytes 00
    // 00 07.
    t.dur.iMic = 7;
    otimeExtended2PackedTimestamp(&t);
    EXPECT_EQ(t.acPacked[7], 0x00);
    EXPECT_EQ(t.acPacked[8], 0x00);
    EXPECT_EQ(t.acPacked[9], 0x07);
    // Marks the record as packed without a kind: the bits 0x7000 that the timestamp init had set
    // are gone.
    otimeSetPacked(&t);
    EXPECT_EQ(t.ulType, 0x20000200u);

    // Without the packed bit nothing changes.
    otimeExtendedInit(&t);
    EXPECT_EQ(t.ulType, 0x40000100u);
    // Converted, this byte would give century 20. The century staying 0 shows that the call
    // returned success without reading the packed bytes.
    t.acPacked[0] = 0x20;
    EXPECT_EQ(otimePacked2ExtendedDate(&t), 0);
    EXPECT_EQ(t.dur.iCen, 0);
    EXPECT_EQ(t.ulType, 0x40000100u);
}

TEST(OtimePacked, BadBytesReadAsZeroAndAreReported)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int iRc;
        int iYea;
    };
    // The fields are filled even when the value is refused: 29 February 2023 is reported as
    // invalid and still yields year 23.
    const Case cases[] = {
        {{0x20, 0x1A, 0x01, 0x01}, OTIME_RC_INVALID, 0}, // reads 0, and is no digit pair
        {{0x20, 0x23, 0x02, 0x29}, OTIME_RC_INVALID, 23}, {{0x20, 0x24, 0x02, 0x29}, 0, 24},
        {{0x20, 0x23, 0x13, 0x01}, OTIME_RC_INVALID, 23}, {{0x00, 0x00, 0x01, 0x01}, OTIME_RC_INVALID, 0},
    };
    for (const Case& c : cases) {
        otime t;
        otimePackedInitDate(&t, c.bytes.data());
        EXPECT_EQ(otimePacked2ExtendedDate(&t), c.iRc);
        EXPECT_EQ(t.dur.iYea, c.iYea);
    }
}

// The check of the packed bytes of a row's value: the edges of each field,
// a day that its month lacks, 24.00.00 only whole, a nibble above 9.
TEST(OtimePacked, CheckOfStoredBytesTakesEveryValueAndNoOther)
{
    // The checks receive a bare pointer and no length, so each row must hold the full size of its
    // kind: 4 bytes for a date, 3 for a time, 10 for a timestamp.
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool boValid;
    };
    // 2000 and 1900 differ only by the century rule for leap years, so 29 February passes for the
    // first and fails for the second.
    const Case dates[] = {
        {{0x00, 0x01, 0x01, 0x01}, true},  {{0x99, 0x99, 0x12, 0x31}, true},  {{0x20, 0x24, 0x02, 0x29}, true},
        {{0x20, 0x00, 0x02, 0x29}, true},  {{0x19, 0x00, 0x02, 0x29}, false}, {{0x20, 0x23, 0x02, 0x29}, false},
        {{0x00, 0x00, 0x01, 0x01}, false}, {{0x20, 0x24, 0x13, 0x01}, false}, {{0x20, 0x24, 0x00, 0x01}, false},
        {{0x20, 0x24, 0x04, 0x31}, false}, {{0x20, 0x24, 0x01, 0x32}, false}, {{0x20, 0x24, 0x01, 0x00}, false},
        {{0x20, 0x2A, 0x01, 0x01}, false}, {{0x20, 0x24, 0x01, 0x1F}, false},
    };
    for (const Case& c : dates)
        EXPECT_EQ(otimeIsPackedDate(c.bytes.data()), c.boValid) << testing::PrintToString(c.bytes);
    const Case times[] = {
        {{0x00, 0x00, 0x00}, true},  {{0x23, 0x59, 0x59}, true},  {{0x24, 0x00, 0x00}, true},
        {{0x24, 0x00, 0x01}, false}, {{0x24, 0x01, 0x00}, false}, {{0x25, 0x00, 0x00}, false},
        {{0x12, 0x60, 0x00}, false}, {{0x12, 0x61, 0x00}, false}, {{0x12, 0x00, 0x60}, false},
        {{0x0A, 0x00, 0x00}, false}, {{0x12, 0xF0, 0x00}, false},
    };
    for (const Case& c : times)
        EXPECT_EQ(otimeIsPackedTime(c.bytes.data()), c.boValid) << testing::PrintToString(c.bytes);
    // Hour 24 depends on the last byte as well: a single microsecond after 24.00.00 makes the
    // timestamp invalid, although its date and its time are each valid alone.
    const Case timestamps[] = {
        {{0x20, 0x24, 0x02, 0x29, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {{0x20, 0x24, 0x02, 0x29, 0x23, 0x59, 0x59, 0x99, 0x99, 0x99}, true},
        {{0x20, 0x24, 0x02, 0x29, 0x24, 0x00, 0x00, 0x00, 0x00, 0x01}, false},
        {{0x20, 0x24, 0x02, 0x29, 0x12, 0x00, 0x00, 0x00, 0x0A, 0x00}, false},
        {{0x20, 0x24, 0x02, 0x30, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00}, false},
        {{0x20, 0x24, 0x02, 0x28, 0x12, 0x61, 0x00, 0x00, 0x00, 0x00}, false},
    };
    for (const Case& c : timestamps)
        EXPECT_EQ(otimeIsPackedTimestamp(c.bytes.data()), c.boValid) << testing::PrintToString(c.bytes);
}

TEST(OtimeCompare, PackedBytesAndExtendedFields)
{
    const uint8_t auc1999[4] = {0x19, 0x99, 0x12, 0x31}, auc2000[4] = {0x20, 0x00, 0x01, 0x01};
    otime a, b;
    otimePackedInitDate(&a, auc1999);
    otimePackedInitDate(&b, auc2000);
    EXPECT_LT(otimePackedCmpDate(&a, &b), 0);
    EXPECT_GT(otimePackedCmpDate(&b, &a), 0);
    const uint8_t aucTime[3] = {0x12, 0x00, 0x01};
    otimePackedInitTime(&a, aucTime);
    otimePackedInitTime(&b, aucTime);
    EXPECT_EQ(otimePackedCmpTime(&a, &b), 0);

    otime march = extendedDate(2023, 3, 1), january = extendedDate(2023, 1, 31);
    // The result is the difference of the first field that differs, not a number of days: the
    // years are equal, so March against January gives 3 - 1 = 2, and the days 1 and 31 don't
    // count.
    EXPECT_EQ(otimeExtendedCmpDate(&march, &january), 2);
    EXPECT_EQ(otimeExtendedCmpDate(&january, &march), -2);
    otime x = march, y = march;
    y.dur.iMic = 5;
    // With all other fields equal the microseconds decide, first operand minus second: 0 - 5.
    EXPECT_EQ(otimeExtendedCmpTimestamp(&x, &y), -5);
}

TEST(OtimeDuration, DecimalsToFieldsAndBack)
{
    otime t;
    // The digits are read from the right as two for days, two for months and the rest for years:
    // 20301 is 2 years, 3 months and 1 day.
    _dec d = decOf("20301");
    otimeExtendedInitDateDuration(&t, &d);
    EXPECT_EQ(t.ulType, 0x40000107u);
    EXPECT_EQ(t.dur.iCen, 0);
    EXPECT_EQ(t.dur.iYea, 2);
    EXPECT_EQ(t.dur.iMon, 3);
    EXPECT_EQ(t.dur.iDay, 1);
    d = decOf("-10000");
    otimeExtendedInitDateDuration(&t, &d);
    // The sign is held in the top bit of the type word, while the fields keep the magnitude:
    // -10000 gives year 1, not -1.
    EXPECT_EQ(t.ulType, 0xC0000107u);
    EXPECT_EQ(t.dur.iYea, 1);

    // A duration isn't bound by the calendar: 56 months, 78 days and 90 hours are kept as given
    // and come back digit for digit.
    d = decOf("12345678901234.567891");
    otimeExtendedInitTimestampDuration(&t, &d);
    const otimeDur expected = {12, 34, 56, 78, 90, 12, 34, 567891};
    EXPECT_EQ(0, std::memcmp(&t.dur, &expected, sizeof expected));
    _dec back;
    decClean(&back);
    otimeExtended2DecTimestamp(&t, &back);
    EXPECT_EQ(decText(back), "12345678901234.567891");
    EXPECT_EQ(back.iNbPair, 2);

    d = decOf("-235959");
    otimeExtendedInitTimeDuration(&t, &d);
    EXPECT_EQ(t.dur.iHou, 23);
    decClean(&back);
    otimeExtended2DecTime(&t, &back);
    EXPECT_EQ(back.iSign, 1);
    EXPECT_EQ(back.iNbPair, 1);
    EXPECT_EQ(decText(back), "-235959");

    // The sign survives even when the value is zero, so it can't be derived from the fields.
    d = decOf("-0");
    otimeExtendedInitDateDuration(&t, &d);
    EXPECT_TRUE(t.ulType & OTIME_NEGATIVE);

    // 250 years split into century 2 and year 50, with the sign again only in the type word.
    otimeExtendedInitYear(&t, -250);
    EXPECT_EQ(t.ulType, 0xC0000101u);
    EXPECT_EQ(t.dur.iCen, 2);
    EXPECT_EQ(t.dur.iYea, 50);
    // The widest count of years still converts exactly, into two limbs.
    otimeExtendedInitYear(&t, INT32_MIN);
    // The magnitude 2147483648 doesn't fit a signed 32-bit integer, so simply negating the
    // argument would overflow. With four digits for months and days behind it, the decimal is
    // 2147483648 * 10000.
    decClean(&back);
    otimeExtended2DecDate(&t, &back);
    EXPECT_EQ(decText(back), "-21474836480000");
    EXPECT_EQ(back.iNbPair, 2);
}

TEST(OtimeDuration, DigitsBeyondTheFormNeverWrapIntoADate)
{
    struct Case
    {
        const char* pzcDuration;
        void (*init)(otime*, const _dec*);
        int (*add)(otime*, const otime*);
    };
    // If the leading digits were dropped, 100000000 would read as a zero duration and the addition
    // would succeed with the date unchanged. The expected code proves that the excess years were
    // kept.
    const Case cases[] = {
        {"100000000", otimeExtendedInitDateDuration, otimeExtendedAddDateDuration}, // 10000 years
        {"123456789", otimeExtendedInitDateDuration, otimeExtendedAddDateDuration},
        {"-100000101", otimeExtendedInitDateDuration, otimeExtendedAddDateDuration},
        {"100000000000000", otimeExtendedInitTimestampDuration, otimeExtendedAddTimestampDuration},
    };
    for (const Case& c : cases) {
        otime dur, date = extendedDate(2023, 6, 15);
        _dec d = decOf(c.pzcDuration);
        c.init(&dur, &d);
        EXPECT_EQ(c.add(&date, &dur), OTIME_RC_YEAR) << c.pzcDuration;
    }
    // A time of day still wraps to the right hour; a timestamp cannot carry so far.
    otime dur, t = extendedDate(2023, 6, 15);
    // The hours are a whole number of days plus one. Added to hour 0 they must give 1, so the
    // remainder by 24 has to survive the conversion of the huge count.
    _dec d = decOf("240000000000000000000010000"); // 24 * 10^18 + 1 hours
    otimeExtendedInitTimeDuration(&dur, &d);
    otimeExtendedAddTimeDuration(&t, &dur);
    EXPECT_EQ(t.dur.iHou, 1);
    t = extendedDate(2023, 6, 15);
    // Here the hours carry into the date, so the same count is refused instead of being wrapped.
    EXPECT_EQ(otimeExtendedAddHour(&t, dur.dur.iHou, 1), OTIME_RC_DAYS);
}

TEST(OtimeCheck, LiteralRules)
{
    const int X = OTIME_RC_INVALID;
    struct Case
    {
        // The three verdicts are independent: the date ignores the time fields, the time ignores
        // the date, and the timestamp needs both. For 24:00:00 with 1 microsecond they are valid,
        // valid and invalid.
        int iYear, iMon, iDay, iHou, iMin, iSec, iMic;
        int iDate, iTime, iTimestamp; // a time is checked without microseconds
    };
    const Case cases[] = {
        {2024, 2, 29, 0, 0, 0, 0, 0, 0, 0},      {2023, 2, 29, 0, 0, 0, 0, X, 0, X},
        {1900, 2, 29, 0, 0, 0, 0, X, 0, X},      {2000, 2, 29, 0, 0, 0, 0, 0, 0, 0},
        {2023, 4, 31, 0, 0, 0, 0, X, 0, X},      {2023, 13, 1, 0, 0, 0, 0, X, 0, X},
        {2023, 0, 1, 0, 0, 0, 0, X, 0, X},       {2023, 1, 0, 0, 0, 0, 0, X, 0, X},
        {0, 1, 1, 0, 0, 0, 0, X, 0, X},          {9999, 12, 31, 23, 59, 59, 999999, 0, 0, 0},
        {2023, 1, 1, 24, 0, 0, 0, 0, 0, 0},      {2023, 1, 1, 24, 0, 0, 1, 0, 0, X},
        {2023, 1, 1, 24, 0, 1, 0, 0, X, X},      {2023, 1, 1, 23, 60, 0, 0, 0, X, X},
        {2023, 1, 1, 23, 0, 60, 0, 0, X, X},     {2023, 1, 1, 25, 0, 0, 0, 0, X, X},
        {2023, 1, 1, 0, 0, 0, 1000000, 0, 0, X},
    };
    for (const Case& c : cases) {
        otime t = extendedDate(c.iYear, c.iMon, c.iDay);
        t.dur.iHou = c.iHou;
        t.dur.iMin = c.iMin;
        t.dur.iSec = c.iSec;
        t.dur.iMic = c.iMic;
        // Names the failing row, since the three checks below would otherwise report only their
        // result codes.
        SCOPED_TRACE(std::to_string(c.iYear) + "-" + std::to_string(c.iMon) + "-" + std::to_string(c.iDay) + " " +
                     std::to_string(c.iHou) + ":" + std::to_string(c.iMin) + ":" + std::to_string(c.iSec) + "." +
                     std::to_string(c.iMic));
        EXPECT_EQ(otimeExtendedCheckDate(&t), c.iDate);
        EXPECT_EQ(otimeExtendedCheckTime(&t), c.iTime);
        EXPECT_EQ(otimeExtendedCheckTimestamp(&t), c.iTimestamp);
    }
}

TEST(OtimeLeapYear, GregorianRule)
{
    struct Case
    {
        int iYear, iLeap;
    };
    // Century years are leap years only when 400 divides them: 1600 and 2000 are, 1700, 1800 and
    // 1900 are not.
    const Case cases[] = {{1600, 1}, {2000, 1}, {1700, 0}, {1800, 0}, {1900, 0}, {2024, 1}, {2023, 0}, {4, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(otimeIsBissextile(c.iYear), c.iLeap) << c.iYear;
}

TEST(OtimeClock, TextsAndTimestampsInLocalTime)
{
    TimeZone tz("UTC");
    char ac[16];
    // The filler shows how far the call writes: fourteen digits and no terminating null, as the
    // fifteenth character is still '#'. Callers must therefore pass the length when they build a
    // string.
    std::memset(ac, '#', sizeof ac);
    EXPECT_EQ(otimeTime2String(1700000000, ac), ac);
    EXPECT_EQ(std::string(ac, 15), "20231114221320#");
    EXPECT_EQ(otimeString2Time("20231114221320"), 1700000000);
    otimeTime2String(0, ac);
    EXPECT_EQ(std::string(ac, 14), "19700101000000");

    uint8_t auc[10];
    EXPECT_EQ(otimeTime2Timestamp(1700000000, auc), 0);
    // The last three bytes are zero because a time_t counts whole seconds.
    const std::vector<uint8_t> expected = {0x20, 0x23, 0x11, 0x14, 0x22, 0x13, 0x20, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(auc, auc + 10), expected);
    EXPECT_DEATH((void)otimeTime2Timestamp(-1, auc), "timetToConvert >= 0");
    EXPECT_DEATH(otimeTime2String(0, nullptr), "acHeure != NULL");

    char acNow[14];
    otimeGetTime(acNow);
    time_t tNow = otimeString2Time(acNow);
    // The clock may move on between the two readings, hence the tolerance of two seconds.
    EXPECT_LE(std::labs(static_cast<long>(tNow - std::time(nullptr))), 2);
}

TEST(OtimeClock, TextRoundTripsInSummerTime)
{
    TimeZone tz("Europe/Paris");
    char ac[14];
    // The text doesn't say whether summer time applies, so the way back must find it from the
    // date. Paris is two hours ahead of UTC in July and one in January; a fixed offset would miss
    // one of the two by an hour.
    const time_t aTimes[] = {1688205600, 1704067200}; // July and January
    for (time_t t : aTimes) {
        otimeTime2String(t, ac);
        EXPECT_EQ(otimeString2Time(ac), t) << std::string(ac, 14);
    }
    EXPECT_EQ(std::string(otimeTime2String(1688205600, ac), 14), "20230701120000");
}

// Timestamp bytes from a page: any byte that is no pair of decimal digits, and
// any field outside its range, is reported; a value that passes converts back
// to the same bytes, and arithmetic on it stays inside the calendar.
TEST(OtimePacked, RandomBytesAreCheckedNeverTrusted)
{
    // The fixed seed makes every run use the same sequence, so a failing round can be repeated.
    std::mt19937 rng(4105);
    std::uniform_int_distribution<int> coin(0, 7);
    for (int iRound = 0; iRound < 20000; iRound++) {
        uint8_t auc[10];
        // Exclusive upper limits for each byte. Month and day can also come out as 0 and the hour
        // as 24, so the edges of the ranges are hit often.
        const int aiLimit[10] = {100, 100, 13, 32, 25, 60, 60, 100, 100, 100};
        bool boBcd = true;
        for (int i = 0; i < 10; i++) {
            // About one byte in eight is arbitrary. All ten are proper digit pairs from the other
            // branch in roughly a quarter of the rounds, (7/8)^10, so valid and invalid values
            // both occur in number.
            if (coin(rng) == 0) {
                auc[i] = static_cast<uint8_t>(rng());
            } else {
                int v = static_cast<int>(rng() % aiLimit[i]);
                // Puts the tens in the upper half of the byte and the units in the lower: 47
                // becomes 0x47.
                auc[i] = static_cast<uint8_t>((v / 10) << 4 | v % 10);
            }
            boBcd = boBcd && (auc[i] >> 4) <= 9 && (auc[i] & 15) <= 9;
        }
        otime t;
        otimePackedInitTimestamp(&t, auc);
        int iRc = otimePacked2ExtendedTimestamp(&t);
        otime fields = t;
        fields.ulType = OTIME_FORM_EXTENDED | OTIME_EXTENDED;
        // The digit test is needed besides the field check: a bad byte reads as 0, which is a
        // valid count of microseconds and would hide the error.
        bool boValid = boBcd && otimeExtendedCheckTimestamp(&fields) == 0;
        ASSERT_EQ(iRc, boValid ? 0 : OTIME_RC_INVALID);
        ASSERT_EQ(otimeIsPackedTimestamp(auc), boValid);
        if (boValid) {
            // This holds in one direction only: date and time may both pass while the timestamp
            // fails, as with 24:00:00 and microseconds above zero.
            ASSERT_TRUE(otimeIsPackedDate(auc) && otimeIsPackedTime(auc + 4));
        }
        if (!boValid)
            continue;
        std::memset(t.acPacked, 0, sizeof t.acPacked);
        otimeExtended2PackedTimestamp(&t);
        ASSERT_EQ(std::vector<uint8_t>(t.acPacked, t.acPacked + 10), std::vector<uint8_t>(auc, auc + 10));
        if (t.dur.iHou == 24)
            continue; // 24:00:00 is a value but no starting point of arithmetic
        // The cast gives negative amounts as well, so the additions run towards both ends of the
        // calendar.
        int32_t n = static_cast<int32_t>(rng());
        int iAdd = 0;
        // The amounts are scaled to the unit: up to 19999 years or 4999999 days can leave the
        // years 1 to 9999, while any 32-bit count of microseconds moves the value by less than 36
        // minutes.
        switch (iRound % 6) {
        case 0: iAdd = otimeExtendedAddYear(&t, n % 20000); break;
        case 1: iAdd = otimeExtendedAddMonth(&t, n); break;
        case 2: iAdd = otimeExtendedAddDay(&t, n % 5000000); break;
        case 3: iAdd = otimeExtendedAddHour(&t, n, 1); break;
        case 4: iAdd = otimeExtendedAddSecond(&t, n, 1); break;
        default: iAdd = otimeExtendedAddMicro(&t, n); break;
        }
        // A successful addition must leave a valid timestamp; a failed one may only report one of
        // the two range codes.
        if (iAdd == 0)
            ASSERT_EQ(otimeExtendedCheckTimestamp(&t), 0);
        else
            ASSERT_TRUE(iAdd == OTIME_RC_YEAR || iAdd == OTIME_RC_DAYS) << iAdd;
    }
}

} // namespace
