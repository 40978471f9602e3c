// Date-time arithmetic on extended values: day numbers (days from 1 March of
// year 0, so that the leap day ends the year), additions of units and durations
// with DB2's end-of-month rules, SQL differences with borrows, Julian Days.
// Every date produced stays within 0001-01-01..9999-12-31 or is reported.
#include "otime.h"

#include "oassert.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

// Days from 1 March to the first of a month; January and February are months
// 13 and 14 of the year that began the March before. Entry 15 stops the search.
static const int32_t gaiMoisOffset[16] = {0, 306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337, 9999};
// The longest length of each month.
static const int32_t gaiAdjustMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static constexpr int32_t iNbDay400Y = 146097;
static constexpr int32_t iNbDay100Y = 36524;
static constexpr int32_t iNbDay4Y = 1461;

static int32_t _otimeYear(const otime* ptime)
{
    return ptime->dur.iCen * 100 + ptime->dur.iYea;
}

static int32_t _otimeMonthLength(int32_t iYear, int32_t iMon)
{
    if (iMon == 2)
        return otimeIsBissextile(iYear) ? 29 : 28;
    // Only a corrupt record has another month; it must not index past the table.
    return iMon >= 1 && iMon <= 12 ? gaiAdjustMonth[iMon] : 31;
}

// ---- day numbers ------------------------------------------------------------

int32_t otimeExtended2Days(const otime* ptime)
{
    OASSERT(otimeIsExtended(ptime));
    // The assertion text is the expression as written.
    // clang-format off
    OASSERT((ptime->dur.iCen <= 99) && ( (ptime->dur.iCen > 0) || ((ptime->dur.iCen == 0) && (ptime->dur.iYea > 0))));
    // clang-format on
    int32_t y = _otimeYear(ptime);
    int32_t iMon = ptime->dur.iMon;
    if (iMon < 3)
        y--;
    int32_t iOffset = iMon >= 1 && iMon <= 12 ? gaiMoisOffset[iMon] : 0;
    return 365 * y + y / 4 - y / 100 + y / 400 + iOffset + ptime->dur.iDay - 1;
}

void otimeExtendedFromDays(otime* ptime, int32_t n)
{
    int32_t q400 = n / iNbDay400Y;
    int32_t r = n - iNbDay400Y * q400;
    int32_t q100 = r / iNbDay100Y;
    int32_t iYear = 400 * q400 + 100 * q100;
    int32_t iMon = 2, iDay = 29;
    // The last day of a 400-year or of a 4-year cycle is a leap day.
    if (q100 != 4) {
        r -= iNbDay100Y * q100;
        int32_t q4 = r / iNbDay4Y;
        r -= iNbDay4Y * q4;
        int32_t q1 = r / 365;
        r -= 365 * q1;
        iYear += 4 * q4 + q1;
        if (q1 != 4) {
            int32_t m = 3;
            while (r >= gaiMoisOffset[m + 1])
                m++;
            iDay = r - gaiMoisOffset[m] + 1;
            if (m > 12) {
                iMon = m - 12;
                iYear++;
            } else {
                iMon = m;
            }
        }
    }
    ptime->dur.iCen = iYear / 100;
    ptime->dur.iYea = iYear - 100 * ptime->dur.iCen;
    ptime->dur.iMon = iMon;
    ptime->dur.iDay = iDay;
}

// ---- additions of one unit ---------------------------------------------------

[[nodiscard]] static int _otimeAddYear(otime* ptime, int32_t n)
{
    otimeDur& d = ptime->dur;
    if (n > 0) {
        d.iCen += n / 100;
        d.iYea += n % 100;
        if (d.iYea >= 100) {
            d.iCen += 1;
            d.iYea -= 100;
        }
        if (d.iCen > 99)
            return OTIME_RC_YEAR;
    } else if (n < 0) {
        d.iCen += n / 100;
        d.iYea += n % 100;
        if (d.iYea < 0) {
            d.iCen -= 1;
            d.iYea += 100;
        }
        if (d.iCen < 0 || (d.iCen == 0 && d.iYea == 0))
            return OTIME_RC_YEAR;
    }
    if (d.iDay == 29 && d.iMon == 2 && !otimeIsBissextile(_otimeYear(ptime)))
        d.iDay = 28;
    return 0;
}

int otimeExtendedAddYear(otime* ptime, int32_t iYears)
{
    if (otimeExtendedCheckDate(ptime) != 0)
        return OTIME_RC_INVALID;
    return _otimeAddYear(ptime, iYears);
}

int otimeExtendedAddMonth(otime* ptime, int32_t n)
{
    if (otimeExtendedCheckDate(ptime) != 0)
        return OTIME_RC_INVALID;
    otimeDur& d = ptime->dur;
    int32_t iCarry = n / 12;
    d.iMon += n % 12;
    if (d.iMon > 12) {
        iCarry += 1;
        d.iMon -= 12;
    } else if (d.iMon < 1) {
        iCarry -= 1;
        d.iMon += 12;
    }
    // A carry of 0 still applies the leap-day rule.
    int iRc = _otimeAddYear(ptime, iCarry);
    if (iRc != 0)
        return iRc;
    int32_t iLength = _otimeMonthLength(_otimeYear(ptime), d.iMon);
    if (d.iDay > iLength)
        d.iDay = iLength;
    return 0;
}

int otimeExtendedAddDay(otime* ptime, int32_t n)
{
    if (n == 0)
        return 0;
    if (otimeExtendedCheckDate(ptime) != 0)
        return OTIME_RC_INVALID;
    int64_t lDays = static_cast<int64_t>(otimeExtended2Days(ptime)) + n;
    if (lDays > iNbDayMax || lDays < iNbDayMin)
        return OTIME_RC_DAYS;
    otimeExtendedFromDays(ptime, static_cast<int32_t>(lDays));
    return 0;
}

// Adds n units to a field of unit U and returns the carry to the next unit.
static int32_t _otimeAddUnit(int32_t& iField, int32_t n, int32_t U)
{
    int32_t iCarry = n / U;
    iField += n % U;
    if (iField >= U) {
        iCarry += 1;
        iField -= U;
    } else if (iField < 0) {
        iCarry -= 1;
        iField += U;
    }
    return iCarry;
}

int otimeExtendedAddHour(otime* ptime, int32_t n, int iTimestamp)
{
    int32_t iCarry = _otimeAddUnit(ptime->dur.iHou, n, 24);
    // A time of day wraps around: its day carry is dropped.
    return iTimestamp == 1 ? otimeExtendedAddDay(ptime, iCarry) : 0;
}

int otimeExtendedAddMinute(otime* ptime, int32_t n, int iTimestamp)
{
    return otimeExtendedAddHour(ptime, _otimeAddUnit(ptime->dur.iMin, n, 60), iTimestamp);
}

int otimeExtendedAddSecond(otime* ptime, int32_t n, int iTimestamp)
{
    return otimeExtendedAddMinute(ptime, _otimeAddUnit(ptime->dur.iSec, n, 60), iTimestamp);
}

int otimeExtendedAddMicro(otime* ptime, int32_t n)
{
    return otimeExtendedAddSecond(ptime, _otimeAddUnit(ptime->dur.iMic, n, 1000000), 1);
}

// ---- additions of durations ----------------------------------------------------

// A component of a duration, negated for a negative one. The fields of a
// duration from a decimal stay far below the range where this could overflow.
static int32_t _otimeComponent(const otime* pduration, int32_t v)
{
    return (pduration->ulType & OTIME_NEGATIVE) ? -v : v;
}

static int32_t _otimeYears(const otime* pduration)
{
    // A century of 100 or more marks a duration beyond any date: keep it so.
    int64_t l = static_cast<int64_t>(pduration->dur.iCen) * 100 + pduration->dur.iYea;
    return static_cast<int32_t>(l > 1000000 ? 1000000 : l);
}

[[nodiscard]] static int _otimeAddDatePart(otime* ptime, const otime* pduration)
{
    const otimeDur& d = pduration->dur;
    int32_t iYears = _otimeYears(pduration);
    int iRc = 0;
    if (!(pduration->ulType & OTIME_NEGATIVE)) {
        if (iRc == 0 && iYears != 0)
            iRc = otimeExtendedAddYear(ptime, iYears);
        if (iRc == 0 && d.iMon != 0)
            iRc = otimeExtendedAddMonth(ptime, d.iMon);
        if (iRc == 0 && d.iDay != 0)
            iRc = otimeExtendedAddDay(ptime, d.iDay);
    } else {
        if (iRc == 0 && d.iDay != 0)
            iRc = otimeExtendedAddDay(ptime, -d.iDay);
        if (iRc == 0 && d.iMon != 0)
            iRc = otimeExtendedAddMonth(ptime, -d.iMon);
        if (iRc == 0 && iYears != 0)
            iRc = otimeExtendedAddYear(ptime, -iYears);
    }
    return iRc;
}

int otimeExtendedAddDateDuration(otime* ptime, const otime* pduration)
{
    return _otimeAddDatePart(ptime, pduration);
}

void otimeExtendedAddTimeDuration(otime* ptime, const otime* pduration)
{
    const otimeDur& d = pduration->dur;
    if (d.iHou != 0)
        otimeExtendedAddHour(ptime, _otimeComponent(pduration, d.iHou), 0);
    if (d.iMin != 0)
        otimeExtendedAddMinute(ptime, _otimeComponent(pduration, d.iMin), 0);
    if (d.iSec != 0)
        otimeExtendedAddSecond(ptime, _otimeComponent(pduration, d.iSec), 0);
}

int otimeExtendedAddTimestampDuration(otime* ptime, const otime* pduration)
{
    const otimeDur& d = pduration->dur;
    int iRc = _otimeAddDatePart(ptime, pduration);
    if (iRc == 0 && d.iHou != 0)
        iRc = otimeExtendedAddHour(ptime, _otimeComponent(pduration, d.iHou), 1);
    if (iRc == 0 && d.iMin != 0)
        iRc = otimeExtendedAddMinute(ptime, _otimeComponent(pduration, d.iMin), 1);
    if (iRc == 0 && d.iSec != 0)
        iRc = otimeExtendedAddSecond(ptime, _otimeComponent(pduration, d.iSec), 1);
    if (iRc == 0 && d.iMic != 0)
        iRc = otimeExtendedAddMicro(ptime, _otimeComponent(pduration, d.iMic));
    return iRc;
}

// ---- differences -----------------------------------------------------------------

// Sets up the result and picks the later (big) and the earlier (small) operand.
static bool _otimeDiffInit(otime* presult, otime* pfirst, otime* psecond, uint32_t ulKind, int iCmp, otime** ppbig,
                           otime** ppsmall)
{
    otimeExtendedInit(presult);
    presult->ulType |= ulKind;
    if (iCmp == 0)
        return false;
    if (iCmp < 0) {
        presult->ulType |= OTIME_NEGATIVE;
        *ppbig = psecond;
        *ppsmall = pfirst;
    } else {
        *ppbig = pfirst;
        *ppsmall = psecond;
    }
    return true;
}

// Field difference big - small; a borrow of U is repaid by the next field of
// small, which keeps the increased value.
static int32_t _otimeBorrow(int32_t iBig, int32_t iSmall, int32_t U, int32_t& iSmallNext)
{
    if (iSmall > iBig) {
        iSmallNext++;
        return iBig - iSmall + U;
    }
    return iBig - iSmall;
}

static void _otimeDiffDateFields(otime* presult, otime* pbig, otime* psmall)
{
    otimeDur& r = presult->dur;
    otimeDur& b = pbig->dur;
    otimeDur& s = psmall->dur;
    // The borrowed month is small's own month, with its length in small's year.
    r.iDay = _otimeBorrow(b.iDay, s.iDay, _otimeMonthLength(_otimeYear(psmall), s.iMon), s.iMon);
    r.iMon = _otimeBorrow(b.iMon, s.iMon, 12, s.iYea);
    r.iYea = _otimeBorrow(b.iYea, s.iYea, 100, s.iCen);
    r.iCen = b.iCen - s.iCen;
}

void otimeExtendedDiffDate(otime* presult, otime* pfirst, otime* psecond)
{
    otime *pbig, *psmall;
    if (_otimeDiffInit(presult, pfirst, psecond, OTIME_DUR_DATE, otimeExtendedCmpDate(pfirst, psecond), &pbig, &psmall))
        _otimeDiffDateFields(presult, pbig, psmall);
}

void otimeExtendedDiffTime(otime* presult, otime* pfirst, otime* psecond)
{
    otime *pbig, *psmall;
    if (!_otimeDiffInit(presult, pfirst, psecond, OTIME_DUR_TIME, otimeExtendedCmpTime(pfirst, psecond), &pbig,
                        &psmall))
        return;
    otimeDur& r = presult->dur;
    r.iSec = _otimeBorrow(pbig->dur.iSec, psmall->dur.iSec, 60, psmall->dur.iMin);
    r.iMin = _otimeBorrow(pbig->dur.iMin, psmall->dur.iMin, 60, psmall->dur.iHou);
    r.iHou = pbig->dur.iHou - psmall->dur.iHou;
}

void otimeExtendedDiffTimestamp(otime* presult, otime* pfirst, otime* psecond)
{
    otime *pbig, *psmall;
    if (!_otimeDiffInit(presult, pfirst, psecond, OTIME_DUR_TIMESTAMP, otimeExtendedCmpTimestamp(pfirst, psecond),
                        &pbig, &psmall))
        return;
    otimeDur& r = presult->dur;
    r.iMic = _otimeBorrow(pbig->dur.iMic, psmall->dur.iMic, 1000000, psmall->dur.iSec);
    r.iSec = _otimeBorrow(pbig->dur.iSec, psmall->dur.iSec, 60, psmall->dur.iMin);
    r.iMin = _otimeBorrow(pbig->dur.iMin, psmall->dur.iMin, 60, psmall->dur.iHou);
    r.iHou = _otimeBorrow(pbig->dur.iHou, psmall->dur.iHou, 24, psmall->dur.iDay);
    _otimeDiffDateFields(presult, pbig, psmall);
}

// ---- Julian Days -------------------------------------------------------------------

double otimeD2J(const otimeDMY* pdmy)
{
    int32_t y = pdmy->sYear, m = pdmy->sMonth;
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    double jd = std::floor(365.25 * y) + std::floor(30.6001 * (m + 1)) + pdmy->sDay + 1720994.5;
    // The Gregorian correction holds for every date, those before 1582 too.
    int32_t a = y / 100;
    return jd + 2.0 - a + a / 4;
}

// A field of the triple: truncated toward zero. A Julian Day far outside the
// four-digit years (or not a number) gives values no 16-bit field holds; they
// are pinned to its limits instead of being converted out of range.
static int16_t _otimeToShort(double d)
{
    if (!(d > INT16_MIN))
        return d == d ? INT16_MIN : 0;
    if (!(d < INT16_MAX))
        return INT16_MAX;
    return static_cast<int16_t>(d);
}

void otimeJ2D(double dJulian, otimeDMY* pdmy)
{
    double Z = std::floor(dJulian + 0.5);
    double F = dJulian + 0.5 - Z;
    double alpha = std::floor((Z - 1867216.25) / 36524.25);
    double A = Z + 1.0 + alpha - std::floor(alpha / 4.0);
    double B = A + 1524.0;
    double P = std::floor((B - 122.1) / 365.25);
    double Q = std::floor(365.25 * P);
    double R = std::floor((B - Q) / 30.6001);
    double dDay = std::floor(B - Q - std::floor(30.6001 * R) + F);
    double dMonth = R < 13.5 ? R - 1.0 : R - 13.0;
    double dYear = dMonth > 2.5 ? P - 4716.0 : P - 4715.0;
    pdmy->sDay = _otimeToShort(dDay);
    pdmy->sMonth = _otimeToShort(dMonth);
    pdmy->sYear = _otimeToShort(dYear);
}

int otimeSubstractDaysFromDate(const char* pcDate, int16_t sDays, char* pcOut)
{
    std::memcpy(pcOut, "        ", 9);
    otimeDMY dmy;
    if (pcDate != nullptr) {
        for (int i = 0; i < 8; i++) {
            if (pcDate[i] < '0' || pcDate[i] > '9')
                return 1;
        }
        if (pcDate[8] != '\0')
            return 1;
        auto digits = [&](int iFrom, int n) {
            int v = 0;
            for (int i = iFrom; i < iFrom + n; i++)
                v = v * 10 + (pcDate[i] - '0');
            return v;
        };
        otime date;
        otimeExtendedInit(&date);
        date.dur.iCen = digits(0, 2);
        date.dur.iYea = digits(2, 2);
        date.dur.iMon = digits(4, 2);
        date.dur.iDay = digits(6, 2);
        // The day must exist in its month: 20230231 is no date.
        if (otimeExtendedCheckDate(&date) != 0)
            return 1;
        dmy = {static_cast<int16_t>(date.dur.iDay), static_cast<int16_t>(date.dur.iMon),
               static_cast<int16_t>(digits(0, 4))};
    } else {
        time_t t = std::time(nullptr);
        struct tm tmLocal
        {};
        localtime_r(&t, &tmLocal);
        dmy = {static_cast<int16_t>(tmLocal.tm_mday), static_cast<int16_t>(tmLocal.tm_mon + 1),
               static_cast<int16_t>(tmLocal.tm_year + 1900)};
    }
    otimeDMY result;
    otimeJ2D(otimeD2J(&dmy) - sDays, &result);
    if (result.sYear < 1 || result.sYear > 9999)
        return 1;
    std::snprintf(pcOut, 9, "%04hu%02hu%02hu", static_cast<unsigned short>(result.sYear),
                  static_cast<unsigned short>(result.sMonth), static_cast<unsigned short>(result.sDay));
    return 0;
}
