// DB2 DATE, TIME and TIMESTAMP values and SQL durations. A record holds the
// value in DB2's packed form (BCD bytes, compared as they are) and, converted in
// place when arithmetic is needed, in an extended form of integer fields.
// Durations travel as working decimals (yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn).
#pragma once

#include "odecimal.h"

#include <cstdint>
#include <cstring>
#include <ctime>

// Type word: form marker in bits 24-31 (bit 31 also marks a negative duration),
// validity of each form, kind of a packed value, components of a duration.
constexpr uint32_t OTIME_FORM_PACKED = 0x20000000;
constexpr uint32_t OTIME_FORM_EXTENDED = 0x40000000;
constexpr uint32_t OTIME_NEGATIVE = 0x80000000;
constexpr uint32_t OTIME_EXTENDED = 0x100;
constexpr uint32_t OTIME_PACKED = 0x200;
constexpr uint32_t OTIME_KIND_DATE = 0x1000;
constexpr uint32_t OTIME_KIND_TIME = 0x2000;
constexpr uint32_t OTIME_KIND_TIMESTAMP = 0x7000;
constexpr uint32_t OTIME_DUR_YEARS = 0x01;
constexpr uint32_t OTIME_DUR_DATE = 0x07;      // years, months, days
constexpr uint32_t OTIME_DUR_TIME = 0x38;      // hours, minutes, seconds
constexpr uint32_t OTIME_DUR_TIMESTAMP = 0x7F; // all seven components

// Result codes of the date-time module (module 7, severity 2).
constexpr int OTIME_RC_YEAR = 0x0007A001;    // a year left 1..9999
constexpr int OTIME_RC_DAYS = 0x0007A002;    // a date left 0001-01-01..9999-12-31
constexpr int OTIME_RC_INVALID = 0x0007A003; // not a valid date, time or timestamp

// Day numbers count days from 1 March of year 0: these bound every date.
constexpr int32_t iNbDayMin = 306;     // 0001-01-01
constexpr int32_t iNbDayMax = 3652364; // 9999-12-31

// Extended fields. For a duration they are magnitudes; the sign is the type
// word's negative bit.
struct otimeDur
{
    int32_t iCen; // century, 0..99 (year = iCen * 100 + iYea)
    int32_t iYea; // year within the century, 0..99
    int32_t iMon; // 1..12
    int32_t iDay; // 1..31
    int32_t iHou; // 0..24
    int32_t iMin;
    int32_t iSec;
    int32_t iMic; // 0..999999
};

struct otime
{
    uint32_t ulType;
    otimeDur dur;
    // Laid out as a DB2 TIMESTAMP: DATE in bytes 0-3, TIME in bytes 4-6,
    // microseconds in bytes 7-9.
    uint8_t acPacked[10];
};

// Day, month and full year of the Julian Day routines.
struct otimeDMY
{
    int16_t sDay;
    int16_t sMonth;
    int16_t sYear;
};

inline bool otimeIsExtended(const otime* ptime)
{
    return (ptime->ulType & OTIME_EXTENDED) != 0;
}

// ---- packed constructors ----------------------------------------------------

inline void otimePackedInit(otime* ptime)
{
    std::memset(ptime, 0, sizeof *ptime);
    ptime->ulType = OTIME_FORM_PACKED | OTIME_PACKED;
}

inline void otimePackedInitDate(otime* ptime, const uint8_t* pucDate)
{
    otimePackedInit(ptime);
    ptime->ulType |= OTIME_KIND_DATE;
    std::memcpy(ptime->acPacked, pucDate, 4);
}

inline void otimePackedInitTime(otime* ptime, const uint8_t* pucTime)
{
    otimePackedInit(ptime);
    ptime->ulType |= OTIME_KIND_TIME;
    std::memcpy(ptime->acPacked + 4, pucTime, 3);
}

inline void otimePackedInitTimestamp(otime* ptime, const uint8_t* pucTimestamp)
{
    otimePackedInit(ptime);
    ptime->ulType |= OTIME_KIND_TIMESTAMP;
    std::memcpy(ptime->acPacked, pucTimestamp, 10);
}

// The caller has filled acPacked; kind and extended bits are cleared.
inline void otimeSetPacked(otime* ptime)
{
    ptime->ulType = OTIME_FORM_PACKED | OTIME_PACKED;
}

// ---- extended constructors and durations --------------------------------------

inline void otimeExtendedInit(otime* ptime)
{
    std::memset(ptime, 0, sizeof *ptime);
    ptime->ulType = OTIME_FORM_EXTENDED | OTIME_EXTENDED;
}

// A duration of n years.
inline void otimeExtendedInitYear(otime* ptime, int32_t iYears)
{
    otimeExtendedInit(ptime);
    ptime->ulType |= OTIME_DUR_YEARS;
    if (iYears < 0)
        ptime->ulType |= OTIME_NEGATIVE;
    int64_t l = iYears < 0 ? -static_cast<int64_t>(iYears) : iYears;
    ptime->dur.iCen = static_cast<int32_t>(l / 100);
    ptime->dur.iYea = static_cast<int32_t>(l % 100);
}

// Durations from decimals. Digits beyond those of the duration's form (a date
// duration of more than eight integer digits, a timestamp duration of more than
// fourteen) give a century of 100, which every date addition refuses.
void otimeExtendedInitDateDuration(otime* ptime, const _dec* pdec);
void otimeExtendedInitTimeDuration(otime* ptime, const _dec* pdec);
void otimeExtendedInitTimestampDuration(otime* ptime, const _dec* pdec);
// Durations into a clean decimal (pair count 1, sign 0, limbs 0).
void otimeExtended2DecDate(const otime* ptime, _dec* pdec);
void otimeExtended2DecTime(const otime* ptime, _dec* pdec);
void otimeExtended2DecTimestamp(const otime* ptime, _dec* pdec);

// ---- comparisons ----------------------------------------------------------------

// Packed: byte order is chronological order; only the sign of the result counts.
inline int otimePackedCmpDate(const otime* pa, const otime* pb)
{
    return std::memcmp(pa->acPacked, pb->acPacked, 4);
}

inline int otimePackedCmpTime(const otime* pa, const otime* pb)
{
    return std::memcmp(pa->acPacked + 4, pb->acPacked + 4, 3);
}

inline int otimePackedCmpTimestamp(const otime* pa, const otime* pb)
{
    return std::memcmp(pa->acPacked, pb->acPacked, 10);
}

// Extended: the difference of the first fields that differ, most significant first.
inline int otimeExtendedCmpDate(const otime* pa, const otime* pb)
{
    if (pa->dur.iCen != pb->dur.iCen)
        return pa->dur.iCen - pb->dur.iCen;
    if (pa->dur.iYea != pb->dur.iYea)
        return pa->dur.iYea - pb->dur.iYea;
    if (pa->dur.iMon != pb->dur.iMon)
        return pa->dur.iMon - pb->dur.iMon;
    return pa->dur.iDay - pb->dur.iDay;
}

inline int otimeExtendedCmpTime(const otime* pa, const otime* pb)
{
    if (pa->dur.iHou != pb->dur.iHou)
        return pa->dur.iHou - pb->dur.iHou;
    if (pa->dur.iMin != pb->dur.iMin)
        return pa->dur.iMin - pb->dur.iMin;
    return pa->dur.iSec - pb->dur.iSec;
}

inline int otimeExtendedCmpTimestamp(const otime* pa, const otime* pb)
{
    int iCmp = otimeExtendedCmpDate(pa, pb);
    if (iCmp == 0)
        iCmp = otimeExtendedCmpTime(pa, pb);
    return iCmp != 0 ? iCmp : pa->dur.iMic - pb->dur.iMic;
}

// Gregorian leap year: 1 or 0.
inline int otimeIsBissextile(int32_t iYear)
{
    if (iYear % 4 != 0)
        return 0;
    int32_t q = iYear / 100;
    return (q * 100 == iYear && q % 4 != 0) ? 0 : 1;
}

// ---- conversions between the forms -------------------------------------------------

// Packed to extended, in place, when the packed bit is set. A byte that is no
// pair of decimal digits gives 0 for its field. The result tells whether the
// bytes are a valid value: 0, or OTIME_RC_INVALID for a byte that is no pair of
// digits or fields that form no value; arithmetic expects a valid one.
[[nodiscard]] int otimePacked2ExtendedDate(otime* ptime);
[[nodiscard]] int otimePacked2ExtendedTime(otime* ptime);
[[nodiscard]] int otimePacked2ExtendedTimestamp(otime* ptime);
// Extended to packed, in place, when the extended bit is set.
void otimeExtended2PackedDate(otime* ptime);
void otimeExtended2PackedTime(otime* ptime);
void otimeExtended2PackedTimestamp(otime* ptime);

// Whether packed bytes as a page stores them are a value DB2 can hold: pairs
// of decimal digits, a day of its month in 0001-01-01..9999-12-31, a time of
// day up to 24.00.00 (with zero microseconds); a DATE is 4 bytes, a TIME 3, a
// TIMESTAMP 10. The conversions read any byte: the values of rows are checked
// with these before anything reads them.
[[nodiscard]] bool otimeIsPackedDate(const uint8_t* puc) noexcept;
[[nodiscard]] bool otimeIsPackedTime(const uint8_t* puc) noexcept;
[[nodiscard]] bool otimeIsPackedTimestamp(const uint8_t* puc) noexcept;

// Validity of the extended fields as a value (as a literal must be): a year of
// 1 to 9999, a month of 1 to 12, a day that exists in its month, hours 0 to 24
// (24 only with zero minutes, seconds and microseconds), minutes and seconds 0
// to 59, microseconds 0 to 999999. 0 or OTIME_RC_INVALID.
[[nodiscard]] int otimeExtendedCheckDate(const otime* ptime);
[[nodiscard]] int otimeExtendedCheckTime(const otime* ptime);
[[nodiscard]] int otimeExtendedCheckTimestamp(const otime* ptime);

// ---- clock ------------------------------------------------------------------------

// Local time t as the 14 digits YYYYMMDDhhmmss, no terminating zero.
char* otimeTime2String(time_t t, char* acHeure);
// The current local time as otimeTime2String gives it.
char* otimeGetTime(char* acHeure);
// The inverse of otimeTime2String: seconds since the epoch, -1 when mktime fails.
time_t otimeString2Time(const char* pcText);
// Local time as a packed TIMESTAMP with zero microseconds: 0, or 8 for a time
// before the epoch or beyond year 9999.
[[nodiscard]] int otimeTime2Timestamp(time_t timetToConvert, uint8_t* pucOut);

// ---- arithmetic on extended values -----------------------------------------------

// Day number of a valid extended date, and its inverse for iNbDayMin..iNbDayMax.
int32_t otimeExtended2Days(const otime* ptime);
void otimeExtendedFromDays(otime* ptime, int32_t iDays);

// Additions of a signed count of one unit: 0, OTIME_RC_YEAR, OTIME_RC_DAYS, or
// OTIME_RC_INVALID when the record's date is not valid. A failing year addition
// leaves the fields changed (callers discard the value); a failing day addition
// leaves them untouched. Hours, minutes and seconds carry into the date when
// iTimestamp is 1; otherwise a time of day wraps around.
[[nodiscard]] int otimeExtendedAddYear(otime* ptime, int32_t iYears);
[[nodiscard]] int otimeExtendedAddMonth(otime* ptime, int32_t iMonths);
[[nodiscard]] int otimeExtendedAddDay(otime* ptime, int32_t iDays);
int otimeExtendedAddHour(otime* ptime, int32_t iHours, int iTimestamp);
int otimeExtendedAddMinute(otime* ptime, int32_t iMinutes, int iTimestamp);
int otimeExtendedAddSecond(otime* ptime, int32_t iSeconds, int iTimestamp);
int otimeExtendedAddMicro(otime* ptime, int32_t iMicros);

// Additions of durations, component by component (a negative date duration
// subtracts days first, then months, then years); stop at the first failure.
[[nodiscard]] int otimeExtendedAddDateDuration(otime* ptime, const otime* pduration);
void otimeExtendedAddTimeDuration(otime* ptime, const otime* pduration);
[[nodiscard]] int otimeExtendedAddTimestampDuration(otime* ptime, const otime* pduration);

// SQL differences first - second as durations with borrows. The earlier operand
// is changed by the borrows: callers pass working copies.
void otimeExtendedDiffDate(otime* presult, otime* pfirst, otime* psecond);
void otimeExtendedDiffTime(otime* presult, otime* pfirst, otime* psecond);
void otimeExtendedDiffTimestamp(otime* presult, otime* pfirst, otime* psecond);

// Julian Day at 0 h of a Gregorian date, and the date of a Julian Day.
double otimeD2J(const otimeDMY* pdmy);
void otimeJ2D(double dJulian, otimeDMY* pdmy);
// The date iDays days before an eight-digit date YYYYMMDD (today when none),
// written as eight digits and a zero into pcOut (9 bytes). 0, or 1 with eight
// blanks for a date text that is no valid date or a result outside the years
// 1 to 9999.
int otimeSubstractDaysFromDate(const char* pcDate, int16_t sDays, char* pcOut);
