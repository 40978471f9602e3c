// DB2's scalar functions registered in SQLite for the SQL the stand-in runs.
// Values are held as the builder stores them: integers and doubles natively,
// DECIMAL as its text with exactly its scale's fraction digits, DATE as
// yyyy-mm-dd, TIME as hh.mm.ss, TIMESTAMP as yyyy-mm-dd-hh.mm.ss.nnnnnn.
// A NULL argument gives NULL; a value DB2 refuses fails the statement with
// the SQLCODE DB2 gives ("SQLnnnnN token" as SQLite's error text).
#include "db2int.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

namespace {

// ---- Errors -----------------------------------------------------------------------

void _fail(sqlite3_context* pctx, int iSqlcode, const std::string& strToken)
{
    std::string str = "SQL" + std::to_string(iSqlcode) + "N " + strToken;
    sqlite3_result_error(pctx, str.c_str(), (int)str.size());
}

// What a connection's function knows: its name, and the database's code
// page, in whose bytes DB2 counts and cuts a character string.
struct FunctionData
{
    const char* pzcName;
    uint16_t usDbCodePage;
};

const char* _name(sqlite3_context* pctx)
{
    return static_cast<const FunctionData*>(sqlite3_user_data(pctx))->pzcName;
}

uint16_t _dbCodePage(sqlite3_context* pctx)
{
    return static_cast<const FunctionData*>(sqlite3_user_data(pctx))->usDbCodePage;
}

std::string_view _text(sqlite3_value* pv)
{
    const unsigned char* puc = sqlite3_value_text(pv);
    return puc ? std::string_view((const char*)puc, (size_t)sqlite3_value_bytes(pv)) : std::string_view();
}

std::string_view _trimmed(std::string_view sv)
{
    while (!sv.empty() && sv.front() == ' ')
        sv.remove_prefix(1);
    while (!sv.empty() && sv.back() == ' ')
        sv.remove_suffix(1);
    return sv;
}

// ---- Exact decimals -----------------------------------------------------------------

// An exact number: v / 10^scale. 31 digits and a scale fit 128 bits.
struct Dec
{
    __int128 v = 0;
    int iScale = 0;
};

const __int128 kPow10[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    (__int128)10000000000LL,
    (__int128)100000000000LL,
    (__int128)1000000000000LL,
    (__int128)10000000000000LL,
    (__int128)100000000000000LL,
    (__int128)1000000000000000LL,
    (__int128)10000000000000000LL,
    (__int128)100000000000000000LL,
    (__int128)1000000000000000000LL,
    (__int128)1000000000000000000LL * 10,
    (__int128)1000000000000000000LL * 100,
    (__int128)1000000000000000000LL * 1000,
    (__int128)1000000000000000000LL * 10000,
    (__int128)1000000000000000000LL * 100000,
    (__int128)1000000000000000000LL * 1000000,
    (__int128)1000000000000000000LL * 10000000,
    (__int128)1000000000000000000LL * 100000000,
    (__int128)1000000000000000000LL * 1000000000,
    (__int128)1000000000000000000LL * 10000000000LL,
    (__int128)1000000000000000000LL * 100000000000LL,
    (__int128)1000000000000000000LL * 1000000000000LL,
    (__int128)1000000000000000000LL * 10000000000000LL,
};
constexpr int kMaxDigits = 31;

// A decimal constant's text ([+-]digits[.digits], blanks around): false when
// it is none or holds more than 31 digits.
bool _decParse(std::string_view sv, Dec* pd)
{
    sv = _trimmed(sv);
    bool boNeg = false;
    if (!sv.empty() && (sv[0] == '-' || sv[0] == '+')) {
        boNeg = sv[0] == '-';
        sv.remove_prefix(1);
    }
    int iDigits = 0, iScale = 0;
    bool boPoint = false, boAny = false;
    __int128 v = 0;
    for (char c : sv) {
        if (c == '.' && !boPoint) {
            boPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        boAny = true;
        if (v != 0 || c != '0')
            iDigits++;
        if (iDigits > kMaxDigits)
            return false;
        v = v * 10 + (c - '0');
        if (boPoint)
            iScale++;
    }
    if (!boAny || iScale > kMaxDigits)
        return false;
    pd->v = boNeg ? -v : v;
    pd->iScale = iScale;
    return true;
}

// The value of a numeric argument as an exact decimal; a double is taken
// with 15 significant digits, as DB2 converts it.
bool _decOf(sqlite3_value* pv, Dec* pd)
{
    switch (sqlite3_value_type(pv)) {
    case SQLITE_INTEGER: pd->v = sqlite3_value_int64(pv), pd->iScale = 0; return true;
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(pv);
        if (!std::isfinite(d) || std::fabs(d) >= 1e31)
            return false;
        char ac[64];
        std::snprintf(ac, sizeof ac, "%.*f",
                      std::fabs(d) >= 1 ? std::max(0, 14 - (int)std::floor(std::log10(std::fabs(d)))) : 15, d);
        return _decParse(ac, pd);
    }
    case SQLITE_TEXT: return _decParse(_text(pv), pd);
    default: return false;
    }
}

// Digits before the point.
int _decIntDigits(const Dec& d)
{
    __int128 v = d.v < 0 ? -d.v : d.v;
    v /= kPow10[d.iScale];
    int n = 0;
    while (v != 0) {
        v /= 10;
        n++;
    }
    return n;
}

// Cut (toward zero) or extended to a scale; never a negative zero.
Dec _decRescale(Dec d, int iScale)
{
    // A product's scale can reach 62: steps of at most 31 digits.
    for (int n = iScale - d.iScale; n > 0; n -= std::min(n, kMaxDigits))
        d.v *= kPow10[std::min(n, kMaxDigits)];
    for (int n = d.iScale - iScale; n > 0; n -= std::min(n, kMaxDigits))
        d.v /= kPow10[std::min(n, kMaxDigits)];
    d.iScale = iScale;
    return d;
}

std::string _decText(const Dec& d)
{
    __int128 v = d.v < 0 ? -d.v : d.v;
    std::string strDigits;
    do {
        strDigits.insert(strDigits.begin(), (char)('0' + (int)(v % 10)));
        v /= 10;
    } while (v != 0);
    if ((int)strDigits.size() <= d.iScale)
        strDigits.insert(0, (size_t)(d.iScale + 1 - (int)strDigits.size()), '0');
    if (d.iScale > 0)
        strDigits.insert(strDigits.size() - (size_t)d.iScale, ".");
    return (d.v < 0 ? "-" : "") + strDigits;
}

// ---- Dates and times ------------------------------------------------------------------

struct Stamp
{
    int y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0, us = 0;
};

bool _leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int _monthDays(int y, int m)
{
    static const int ai[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && _leap(y) ? 29 : ai[m - 1];
}

bool _dateValid(const Stamp& t)
{
    return t.y >= 1 && t.y <= 9999 && t.mo >= 1 && t.mo <= 12 && t.d >= 1 && t.d <= _monthDays(t.y, t.mo);
}

bool _timeValid(const Stamp& t)
{
    if (t.h == 24)
        return t.mi == 0 && t.s == 0 && t.us == 0;
    return t.h >= 0 && t.h <= 23 && t.mi >= 0 && t.mi <= 59 && t.s >= 0 && t.s <= 59;
}

// Day number: 0001-01-01 is 1.
int64_t _dayNumber(int y, int m, int d)
{
    int64_t n = 365LL * (y - 1) + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
    for (int k = 1; k < m; k++)
        n += _monthDays(y, k);
    return n + d;
}

void _fromDayNumber(int64_t n, Stamp* pt)
{
    int y = (int)((n - 1) * 400 / 146097) + 1;
    while (y > 1 && _dayNumber(y, 1, 1) > n)
        y--;
    while (_dayNumber(y + 1, 1, 1) <= n)
        y++;
    int m = 1;
    int64_t r = n - _dayNumber(y, 1, 1) + 1;
    while (r > _monthDays(y, m))
        r -= _monthDays(y, m++);
    pt->y = y, pt->mo = m, pt->d = (int)r;
}

// Reads exactly n digits.
bool _digits(std::string_view sv, size_t uAt, size_t n, int* pi)
{
    if (uAt + n > sv.size())
        return false;
    int v = 0;
    for (size_t k = 0; k < n; k++) {
        char c = sv[uAt + k];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *pi = v;
    return true;
}

enum Kind
{
    K_NONE,
    K_DATE,
    K_TIME,
    K_TIMESTAMP
};

// The string with the leading zeros DB2 lets a form leave out put back: of
// the month and the day of a date, the hour of a time, and the month, day,
// hour and second of a timestamp. *pstr holds the text when one is added.
std::string_view _withLeadingZeros(std::string_view sv, std::string* pstr)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t uFirst = 0;
    while (uFirst < sv.size() && isDigit(sv[uFirst]))
        uFirst++;
    if (uFirst == 0 || uFirst == sv.size())
        return sv;
    char cSeparator = sv[uFirst];
    // The digit runs to pad, counted from 1: bit n for run n.
    unsigned uRuns = 0;
    if (uFirst == 4 && cSeparator == '-')
        uRuns = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 6; // a date or a timestamp
    else if (cSeparator == '/' || (cSeparator == '.' && sv.size() >= 8 && sv.rfind('.') + 5 == sv.size() &&
                                   std::count(sv.begin(), sv.end(), '.') == 2))
        uRuns = 1u << 1 | 1u << 2; // USA mm/dd/yyyy, EUR dd.mm.yyyy
    else if (cSeparator == '.' || cSeparator == ':')
        uRuns = 1u << 1; // a time
    std::string str;
    int iRun = 0;
    for (size_t u = 0; u < sv.size();) {
        if (!isDigit(sv[u])) {
            str += sv[u++];
            continue;
        }
        size_t uEnd = u;
        while (uEnd < sv.size() && isDigit(sv[uEnd]))
            uEnd++;
        iRun++;
        if (uEnd - u == 1 && (uRuns >> iRun & 1u) != 0)
            str += '0';
        str.append(sv.substr(u, uEnd - u));
        u = uEnd;
    }
    if (str.size() == sv.size())
        return sv;
    *pstr = std::move(str);
    return *pstr;
}

// The string forms of a date (ISO, USA, EUR), a time (ISO/EUR hh.mm.ss,
// JIS hh:mm:ss, USA hh:mm AM) and a timestamp (yyyy-mm-dd-hh.mm.ss[.n...],
// or with a blank and colons). K_NONE for no form; the form's kind with
// *pboRange when the digits name no day or time.
Kind _parseDateTime(std::string_view sv, Stamp* pt, bool* pboRange)
{
    sv = _trimmed(sv);
    *pboRange = false;
    std::string strPadded, strTime;
    sv = _withLeadingZeros(sv, &strPadded);
    // A time may leave out its seconds.
    auto isDigit = [&sv](size_t u) { return u < sv.size() && sv[u] >= '0' && sv[u] <= '9'; };
    if (sv.size() == 5 && isDigit(0) && isDigit(1) && (sv[2] == '.' || sv[2] == ':') && isDigit(3) && isDigit(4)) {
        strTime = std::string(sv) + sv[2] + "00";
        sv = strTime;
    }
    Stamp t;
    Kind k = K_NONE;
    if (sv.size() >= 19 && sv[4] == '-' && sv[7] == '-' && (sv[10] == '-' || sv[10] == ' ' || sv[10] == 'T')) {
        char c = sv[13];
        if ((c != '.' && c != ':') || sv[16] != c || !_digits(sv, 0, 4, &t.y) || !_digits(sv, 5, 2, &t.mo) ||
            !_digits(sv, 8, 2, &t.d) || !_digits(sv, 11, 2, &t.h) || !_digits(sv, 14, 2, &t.mi) ||
            !_digits(sv, 17, 2, &t.s))
            return K_NONE;
        if (sv.size() > 19) {
            if (sv[19] != '.' || sv.size() > 26 || sv.size() == 20)
                return K_NONE;
            int iFrac = 0;
            if (!_digits(sv, 20, sv.size() - 20, &iFrac))
                return K_NONE;
            t.us = iFrac * (int)kPow10[26 - sv.size()];
        }
        k = K_TIMESTAMP;
    } else if (sv.size() == 10 && sv[4] == '-' && sv[7] == '-') {
        if (!_digits(sv, 0, 4, &t.y) || !_digits(sv, 5, 2, &t.mo) || !_digits(sv, 8, 2, &t.d))
            return K_NONE;
        k = K_DATE;
    } else if (sv.size() == 10 && sv[2] == '/' && sv[5] == '/') {
        if (!_digits(sv, 0, 2, &t.mo) || !_digits(sv, 3, 2, &t.d) || !_digits(sv, 6, 4, &t.y))
            return K_NONE;
        k = K_DATE;
    } else if (sv.size() == 10 && sv[2] == '.' && sv[5] == '.') {
        if (!_digits(sv, 0, 2, &t.d) || !_digits(sv, 3, 2, &t.mo) || !_digits(sv, 6, 4, &t.y))
            return K_NONE;
        k = K_DATE;
    } else if (sv.size() == 8 && (sv[2] == '.' || sv[2] == ':') && sv[5] == sv[2]) {
        if (!_digits(sv, 0, 2, &t.h) || !_digits(sv, 3, 2, &t.mi) || !_digits(sv, 6, 2, &t.s))
            return K_NONE;
        k = K_TIME;
    } else if (sv.size() == 8 && sv[2] == ':' && sv[5] == ' ' && (sv[6] == 'A' || sv[6] == 'P') && sv[7] == 'M') {
        if (!_digits(sv, 0, 2, &t.h) || !_digits(sv, 3, 2, &t.mi))
            return K_NONE;
        if (t.h < 1 || t.h > 12) {
            *pboRange = true;
            return K_TIME;
        }
        // 12 AM is midnight, 12 PM noon.
        t.h = t.h % 12 + (sv[6] == 'P' ? 12 : 0);
        k = K_TIME;
    } else {
        return K_NONE;
    }
    *pboRange = (k != K_TIME && !_dateValid(t)) || (k != K_DATE && !_timeValid(t));
    *pt = t;
    return k;
}

std::string _dateText(const Stamp& t)
{
    char ac[48];
    std::snprintf(ac, sizeof ac, "%04d-%02d-%02d", t.y, t.mo, t.d);
    return ac;
}

std::string _timeText(const Stamp& t)
{
    char ac[48];
    std::snprintf(ac, sizeof ac, "%02d.%02d.%02d", t.h, t.mi, t.s);
    return ac;
}

std::string _timestampText(const Stamp& t)
{
    char ac[96];
    std::snprintf(ac, sizeof ac, "%04d-%02d-%02d-%02d.%02d.%02d.%06d", t.y, t.mo, t.d, t.h, t.mi, t.s, t.us);
    return ac;
}

// A date-time argument of one of the kinds asked (a mask of 1 << Kind);
// false after failing the statement as DB2 does.
bool _dateTimeArg(sqlite3_context* pctx, sqlite3_value* pv, unsigned uKinds, Stamp* pt, Kind* pk)
{
    if (sqlite3_value_type(pv) != SQLITE_TEXT) {
        _fail(pctx, -171, std::string("1\xFF") + _name(pctx));
        return false;
    }
    bool boRange = false;
    Kind k = _parseDateTime(_text(pv), pt, &boRange);
    if (k == K_NONE || (uKinds & (1u << k)) == 0) {
        _fail(pctx, k == K_NONE ? -180 : -171, k == K_NONE ? "" : std::string("1\xFF") + _name(pctx));
        return false;
    }
    if (boRange) {
        _fail(pctx, -181, "");
        return false;
    }
    *pk = k;
    return true;
}

bool _anyNull(int argc, sqlite3_value** argv, sqlite3_context* pctx)
{
    for (int i = 0; i < argc; i++)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(pctx);
            return true;
        }
    return false;
}

// ---- Parts of dates and times ---------------------------------------------------------

enum Part
{
    P_YEAR,
    P_MONTH,
    P_DAY,
    P_HOUR,
    P_MINUTE,
    P_SECOND,
    P_MICRO
};

// A part of a duration: date durations yyyymmdd, time durations hhmmss,
// timestamp durations yyyymmddhhmmss.nnnnnn (a scale of 6); the sign stays.
int64_t _durationPart(const Dec& d, Part part)
{
    bool boStamp = d.iScale == 6;
    Dec whole = _decRescale(d, 0);
    int64_t l = (int64_t)whole.v;
    int64_t lAbs = l < 0 ? -l : l;
    int iSign = d.v < 0 ? -1 : 1;
    int64_t lPart = 0;
    switch (part) {
    case P_YEAR: lPart = boStamp ? lAbs / 10000000000LL : lAbs / 10000; break;
    case P_MONTH: lPart = (boStamp ? lAbs / 100000000LL : lAbs / 100) % 100; break;
    case P_DAY: lPart = (boStamp ? lAbs / 1000000 : lAbs) % 100; break;
    case P_HOUR: lPart = lAbs / 10000 % 100; break;
    case P_MINUTE: lPart = lAbs / 100 % 100; break;
    case P_SECOND: lPart = lAbs % 100; break;
    case P_MICRO: {
        __int128 v = d.v < 0 ? -d.v : d.v;
        lPart = boStamp ? (int64_t)(v % 1000000) : 0;
        break;
    }
    }
    return iSign * lPart;
}

void _part(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    auto part = (Part)(intptr_t)0;
    std::string_view svName = _name(pctx);
    static const char* const apzc[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "MICROSECOND"};
    for (int k = 0; k < 7; k++)
        if (svName == apzc[k])
            part = (Part)k;
    bool boDayOfMonth = svName == "DAYOFMONTH";
    if (boDayOfMonth)
        part = P_DAY;
    Dec d;
    // A duration has parts; DAYOFMONTH takes a date or timestamp only.
    if (!boDayOfMonth && (sqlite3_value_type(argv[0]) != SQLITE_TEXT || _decParse(_text(argv[0]), &d))) {
        if (!_decOf(argv[0], &d)) {
            _fail(pctx, -171, std::string("1\xFF") + _name(pctx));
            return;
        }
        sqlite3_result_int64(pctx, _durationPart(d, part));
        return;
    }
    unsigned uKinds = part <= P_DAY     ? (1u << K_DATE | 1u << K_TIMESTAMP)
                      : part == P_MICRO ? 1u << K_TIMESTAMP
                                        : (1u << K_TIME | 1u << K_TIMESTAMP);
    Stamp t;
    Kind k;
    if (!_dateTimeArg(pctx, argv[0], uKinds, &t, &k))
        return;
    const int ai[] = {t.y, t.mo, t.d, t.h, t.mi, t.s, t.us};
    sqlite3_result_int(pctx, ai[part]);
}

void _days(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t;
    Kind k;
    if (_dateTimeArg(pctx, argv[0], 1u << K_DATE | 1u << K_TIMESTAMP, &t, &k))
        sqlite3_result_int64(pctx, _dayNumber(t.y, t.mo, t.d));
}

// DAYOFWEEK (1 for a Sunday), DAYOFYEAR and QUARTER of a date or timestamp;
// MIDNIGHT_SECONDS of a time or timestamp (86400 for 24.00.00).
void _dayFunction(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view svName = _name(pctx);
    bool boSeconds = svName == "MIDNIGHT_SECONDS";
    Stamp t;
    Kind k;
    if (!_dateTimeArg(pctx, argv[0],
                      boSeconds ? (1u << K_TIME | 1u << K_TIMESTAMP) : (1u << K_DATE | 1u << K_TIMESTAMP), &t, &k))
        return;
    int64_t lDay = _dayNumber(t.y, t.mo, t.d);
    // 0001-01-01 was a Monday.
    int64_t l = boSeconds               ? t.h * 3600LL + t.mi * 60 + t.s
                : svName == "DAYOFWEEK" ? (lDay % 7) + 1
                : svName == "DAYOFYEAR" ? lDay - _dayNumber(t.y, 1, 1) + 1
                                        : (t.mo - 1) / 3 + 1;
    sqlite3_result_int64(pctx, l);
}

// DATE, TIME, TIMESTAMP of one argument; TIMESTAMP of a date and a time.
void _date(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t;
    Kind k;
    int iType = sqlite3_value_type(argv[0]);
    if (iType == SQLITE_INTEGER || iType == SQLITE_FLOAT) {
        int64_t l = sqlite3_value_int64(argv[0]);
        if (l < 1 || l > 3652059) {
            _fail(pctx, -181, "");
            return;
        }
        _fromDayNumber(l, &t);
        std::string str = _dateText(t);
        sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
        return;
    }
    // Seven digits are a year and the day in it (yyyyddd).
    std::string_view sv = _trimmed(_text(argv[0]));
    int y = 0, n = 0;
    if (sv.size() == 7 && _digits(sv, 0, 4, &y) && _digits(sv, 4, 3, &n)) {
        if (y < 1 || n < 1 || n > (_leap(y) ? 366 : 365))
            return _fail(pctx, -181, "");
        _fromDayNumber(_dayNumber(y, 1, 1) + n - 1, &t);
        std::string str = _dateText(t);
        sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
        return;
    }
    if (_dateTimeArg(pctx, argv[0], 1u << K_DATE | 1u << K_TIMESTAMP, &t, &k)) {
        std::string str = _dateText(t);
        sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
    }
}

void _time(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t;
    Kind k;
    if (_dateTimeArg(pctx, argv[0], 1u << K_TIME | 1u << K_TIMESTAMP, &t, &k)) {
        std::string str = _timeText(t);
        sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
    }
}

void _timestamp(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t, tTime;
    Kind k;
    std::string_view sv = argc == 1 ? _trimmed(_text(argv[0])) : std::string_view();
    if (argc == 1 && sv.size() == 14 && _digits(sv, 0, 4, &t.y) && _digits(sv, 4, 2, &t.mo) &&
        _digits(sv, 6, 2, &t.d) && _digits(sv, 8, 2, &t.h) && _digits(sv, 10, 2, &t.mi) && _digits(sv, 12, 2, &t.s)) {
        // yyyymmddhhmmss: a timestamp without its separators.
        if (!_dateValid(t) || !_timeValid(t))
            return _fail(pctx, -181, "");
    } else if (argc == 1) {
        if (!_dateTimeArg(pctx, argv[0], 1u << K_TIMESTAMP, &t, &k))
            return;
    } else {
        if (!_dateTimeArg(pctx, argv[0], 1u << K_DATE, &t, &k) ||
            !_dateTimeArg(pctx, argv[1], 1u << K_TIME, &tTime, &k))
            return;
        t.h = tTime.h, t.mi = tTime.mi, t.s = tTime.s;
    }
    std::string str = _timestampText(t);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ---- Labelled durations ------------------------------------------------------------

// A date, time or timestamp moved by n of a unit (singular, upper case):
// months and years keep the day unless the month is shorter, then its last
// day; a time wraps around the clock. 0, or the SQLCODE DB2 gives.
int _moveStamp(Stamp* pt, Kind k, int64_t n, std::string_view svUnit)
{
    Stamp& t = *pt;
    bool boDateUnit = svUnit == "YEAR" || svUnit == "MONTH" || svUnit == "DAY";
    if ((k == K_DATE && !boDateUnit) || (k == K_TIME && boDateUnit))
        return -182;
    if (svUnit == "YEAR" || svUnit == "MONTH") {
        int64_t lMonths = (int64_t)t.y * 12 + (t.mo - 1) + (svUnit == "YEAR" ? n * 12 : n);
        int64_t y = lMonths / 12;
        if (lMonths < 0 || y < 1 || y > 9999)
            return -183;
        t.y = (int)y, t.mo = (int)(lMonths % 12) + 1;
        t.d = std::min(t.d, _monthDays(t.y, t.mo));
    } else if (k == K_TIME) {
        int64_t lMul = svUnit == "HOUR" ? 3600 : svUnit == "MINUTE" ? 60 : 1;
        if (svUnit == "MICROSECOND")
            lMul = 0;
        int64_t lSec = ((int64_t)t.h * 3600 + t.mi * 60 + t.s + n % 86400 * lMul) % 86400;
        if (lSec < 0)
            lSec += 86400;
        t.h = (int)(lSec / 3600), t.mi = (int)(lSec / 60 % 60), t.s = (int)(lSec % 60);
    } else {
        __int128 lUs = ((__int128)_dayNumber(t.y, t.mo, t.d) * 86400 + t.h * 3600 + t.mi * 60 + t.s) * 1000000 + t.us;
        __int128 lMul = svUnit == "DAY"      ? (__int128)86400000000LL
                        : svUnit == "HOUR"   ? (__int128)3600000000LL
                        : svUnit == "MINUTE" ? 60000000
                        : svUnit == "SECOND" ? 1000000
                                             : 1;
        lUs += (__int128)n * lMul;
        int64_t lDay = (int64_t)(lUs / 86400000000LL);
        if (lUs < 0 || lDay < 1 || lDay > 3652059)
            return -183;
        int64_t lRest = (int64_t)(lUs % 86400000000LL);
        _fromDayNumber(lDay, &t);
        t.h = (int)(lRest / 3600000000LL), t.mi = (int)(lRest / 60000000 % 60), t.s = (int)(lRest / 1000000 % 60);
        t.us = (int)(lRest % 1000000);
    }
    return 0;
}

void _resultStamp(sqlite3_context* pctx, const Stamp& t, Kind k)
{
    std::string str = k == K_DATE ? _dateText(t) : k == K_TIME ? _timeText(t) : _timestampText(t);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ZDB2_ADD(value, count, 'UNIT', sign): a date, time or timestamp moved by
// a labelled duration.
void _addDuration(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t;
    Kind k;
    if (!_dateTimeArg(pctx, argv[0], 1u << K_DATE | 1u << K_TIME | 1u << K_TIMESTAMP, &t, &k))
        return;
    Dec dCount;
    if (!_decOf(argv[1], &dCount)) {
        _fail(pctx, -171, std::string("2\xFF") + _name(pctx));
        return;
    }
    std::string_view svUnit = _text(argv[2]);
    if (!svUnit.empty() && svUnit.back() == 'S')
        svUnit.remove_suffix(1);
    int64_t lSign = sqlite3_value_int(argv[3]) < 0 ? -1 : 1;
    // A decimal count of a duration is cut to its integer part.
    int iRc = _moveStamp(&t, k, (int64_t)_decRescale(dCount, 0).v * lSign, svUnit);
    if (iRc != 0)
        return _fail(pctx, iRc, "");
    _resultStamp(pctx, t, k);
}

// ZDB2_DURADD(value, duration, sign): a date, time or timestamp plus or minus
// a DECIMAL duration of its kind (yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn).
// A duration that moves forward takes years first, then months, days and
// the time's parts; one that moves back takes them in the other order.
void _addDecimalDuration(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Stamp t;
    Kind k;
    if (!_dateTimeArg(pctx, argv[0], 1u << K_DATE | 1u << K_TIME | 1u << K_TIMESTAMP, &t, &k))
        return;
    Dec d;
    if (!_decOf(argv[1], &d))
        return _fail(pctx, -182, "");
    d = _decRescale(d, k == K_TIMESTAMP ? 6 : 0);
    int64_t lSign = sqlite3_value_int(argv[2]) < 0 ? -1 : 1;
    static const char* const apzcUnits[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "MICROSECOND"};
    static const Part aparts[] = {P_YEAR, P_MONTH, P_DAY, P_HOUR, P_MINUTE, P_SECOND, P_MICRO};
    int iFirst = k == K_TIME ? 3 : 0, iLast = k == K_DATE ? 2 : 6;
    // A time duration is hhmmss: its parts read as a timestamp duration's time.
    Dec dParts = k == K_TIME ? Dec{d.v * 1000000, 6} : d;
    bool boForward = (d.v >= 0) == (lSign > 0);
    for (int i = 0; i <= iLast - iFirst; i++) {
        int iPart = boForward ? iFirst + i : iLast - i;
        int64_t n = _durationPart(dParts, aparts[iPart]) * lSign;
        int iRc = n == 0 ? 0 : _moveStamp(&t, k, n, apzcUnits[iPart]);
        if (iRc != 0)
            return _fail(pctx, iRc, "");
    }
    _resultStamp(pctx, t, k);
}

// ZDB2_CURRENT('DATE'|'TIME'|'TIMESTAMP'): the local clock, as DB2 gives it.
void _current(sqlite3_context* pctx, int, sqlite3_value** argv)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tmLocal;
    localtime_r(&ts.tv_sec, &tmLocal);
    Stamp t;
    t.y = tmLocal.tm_year + 1900, t.mo = tmLocal.tm_mon + 1, t.d = tmLocal.tm_mday;
    t.h = tmLocal.tm_hour, t.mi = tmLocal.tm_min, t.s = std::min(tmLocal.tm_sec, 59);
    t.us = (int)(ts.tv_nsec / 1000);
    std::string_view sv = _text(argv[0]);
    std::string str = sv == "DATE" ? _dateText(t) : sv == "TIME" ? _timeText(t) : _timestampText(t);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ---- Numeric casts -------------------------------------------------------------------

// The whole part of a text of an integer, decimal or floating-point
// constant's form (blanks around), the fraction cut off; false for any other
// text. A whole part of more than 19 digits is given as one beyond BIGINT.
bool _wholeOfNumberText(std::string_view sv, __int128* pv)
{
    sv = _trimmed(sv);
    size_t u = 0;
    bool boNeg = u < sv.size() && sv[u] == '-';
    if (u < sv.size() && (sv[u] == '-' || sv[u] == '+'))
        u++;
    auto digits = [&sv, &u]() {
        size_t uFrom = u;
        while (u < sv.size() && sv[u] >= '0' && sv[u] <= '9')
            u++;
        return (long)(u - uFrom);
    };
    size_t uInt = u;
    long nInt = digits();
    size_t uFrac = u;
    long nFrac = 0;
    if (u < sv.size() && sv[u] == '.') {
        uFrac = ++u;
        nFrac = digits();
    }
    if (nInt + nFrac == 0)
        return false;
    long lExp = 0;
    if (u < sv.size() && (sv[u] == 'E' || sv[u] == 'e')) {
        u++;
        bool boMinus = u < sv.size() && sv[u] == '-';
        if (u < sv.size() && (sv[u] == '-' || sv[u] == '+'))
            u++;
        size_t uExp = u;
        if (digits() == 0)
            return false;
        // Far beyond BIGINT's digits the exponent's size no longer matters.
        for (size_t w = uExp; w < u; w++)
            lExp = std::min(lExp * 10 + (sv[w] - '0'), 100000L);
        lExp = boMinus ? -lExp : lExp;
    }
    if (u != sv.size())
        return false;
    __int128 v = 0;
    int iDigits = 0;
    for (long l = 0; l < nInt + lExp && iDigits <= 19; l++) {
        if (v == 0 && l >= nInt + nFrac)
            break; // only zeros are left
        char c = l < nInt ? sv[uInt + l] : l - nInt < nFrac ? sv[uFrac + l - nInt] : '0';
        if (v == 0 && c == '0')
            continue;
        iDigits++;
        v = v * 10 + (c - '0');
    }
    *pv = boNeg ? -v : v;
    return true;
}

// SMALLINT, INTEGER, BIGINT: numbers and number texts cut toward zero, and
// for INTEGER and BIGINT the digits of a date, time or timestamp.
void _integer(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view svName = _name(pctx);
    int64_t lMin = svName == "SMALLINT" ? INT16_MIN : svName == "BIGINT" ? INT64_MIN : INT32_MIN;
    int64_t lMax = svName == "SMALLINT" ? INT16_MAX : svName == "BIGINT" ? INT64_MAX : INT32_MAX;
    int iType = sqlite3_value_type(argv[0]);
    if (iType == SQLITE_INTEGER) {
        int64_t l = sqlite3_value_int64(argv[0]);
        if (l < lMin || l > lMax)
            return _fail(pctx, -413, "");
        return sqlite3_result_int64(pctx, l);
    }
    if (iType == SQLITE_FLOAT) {
        double d = std::trunc(sqlite3_value_double(argv[0]));
        if (!(d >= (double)lMin && d < -(double)lMin))
            return _fail(pctx, -413, "");
        return sqlite3_result_int64(pctx, (int64_t)d);
    }
    __int128 vWhole = 0;
    if (iType == SQLITE_TEXT && _wholeOfNumberText(_text(argv[0]), &vWhole)) {
        if (vWhole < lMin || vWhole > lMax)
            return _fail(pctx, -413, "");
        return sqlite3_result_int64(pctx, (int64_t)vWhole);
    }
    Stamp t;
    bool boRange = false;
    Kind k = iType == SQLITE_TEXT && svName != "SMALLINT" ? _parseDateTime(_text(argv[0]), &t, &boRange) : K_NONE;
    if (k == K_NONE || boRange || (k == K_TIMESTAMP && svName != "BIGINT"))
        return _fail(pctx, -420, _name(pctx));
    int64_t l = k == K_DATE   ? t.y * 10000LL + t.mo * 100 + t.d
                : k == K_TIME ? t.h * 10000LL + t.mi * 100 + t.s
                              : ((t.y * 10000LL + t.mo * 100 + t.d) * 1000000LL) + t.h * 10000LL + t.mi * 100 + t.s;
    sqlite3_result_int64(pctx, l);
}

// DOUBLE, FLOAT and REAL.
void _double(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    double d = 0;
    int iType = sqlite3_value_type(argv[0]);
    if (iType == SQLITE_INTEGER || iType == SQLITE_FLOAT) {
        d = sqlite3_value_double(argv[0]);
    } else {
        std::string_view sv = _trimmed(_text(argv[0]));
        auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), d);
        if (sv.empty() || ec != std::errc() || p != sv.data() + sv.size())
            return _fail(pctx, -420, _name(pctx));
    }
    if (std::string_view(_name(pctx)) == "REAL") {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            return _fail(pctx, -413, "");
        d = (double)(float)d;
    }
    sqlite3_result_double(pctx, d);
}

// DECIMAL(x[, p[, s]]): cut to s fraction digits; p - s integer digits at most.
void _decimal(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(pctx);
    int p = argc > 1 ? sqlite3_value_int(argv[1]) : 15;
    int s = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    if (p < 1 || p > kMaxDigits || s < 0 || s > p)
        return _fail(pctx, -171, std::string(argc > 2 ? "3" : "2") + "\xFF" + _name(pctx));
    Dec d;
    if (!_decOf(argv[0], &d)) {
        Stamp t;
        bool boRange = false;
        Kind k = sqlite3_value_type(argv[0]) == SQLITE_TEXT ? _parseDateTime(_text(argv[0]), &t, &boRange) : K_NONE;
        if (k == K_NONE || boRange)
            return _fail(pctx, -420, _name(pctx));
        int64_t lDate = t.y * 10000LL + t.mo * 100 + t.d, lTime = t.h * 10000LL + t.mi * 100 + t.s;
        d.v = k == K_DATE ? lDate : k == K_TIME ? lTime : ((__int128)(lDate * 1000000 + lTime) * 1000000 + t.us);
        d.iScale = k == K_TIMESTAMP ? 6 : 0;
        // Without a precision a date-time keeps every digit: (8,0), (6,0), (20,6).
        if (argc == 1)
            p = k == K_DATE ? 8 : k == K_TIME ? 6 : 20, s = d.iScale;
    }
    // Extending the scale of a value that does not fit would leave 128 bits.
    if (d.iScale < s && _decIntDigits(d) > p - s)
        return _fail(pctx, -413, "");
    d = _decRescale(d, s);
    if (_decIntDigits(d) > p - s)
        return _fail(pctx, -413, "");
    std::string str = _decText(d);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ---- Arithmetic -----------------------------------------------------------------------

// An operand of a floating operation; a decimal text converts to the nearest double.
bool _doubleOf(sqlite3_value* pv, double* pd)
{
    int iType = sqlite3_value_type(pv);
    if (iType == SQLITE_INTEGER || iType == SQLITE_FLOAT) {
        *pd = sqlite3_value_double(pv);
        return true;
    }
    std::string_view sv = _trimmed(_text(pv));
    auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), *pd);
    return !sv.empty() && ec == std::errc() && p == sv.data() + sv.size();
}

// DB2's overflow and division by zero are one SQLCODE; the operation token
// tells their SQLSTATEs apart.
void _overflow(sqlite3_context* pctx)
{
    _fail(pctx, -802, "ARITHMETIC OVERFLOW");
}

void _divisionByZero(sqlite3_context* pctx)
{
    _fail(pctx, -802, "DIVISION BY ZERO");
}

void _resultInteger(sqlite3_context* pctx, __int128 v, int iType)
{
    __int128 vMin = iType == 1 ? INT16_MIN : iType == 2 ? INT32_MIN : INT64_MIN;
    __int128 vMax = iType == 1 ? INT16_MAX : iType == 2 ? INT32_MAX : INT64_MAX;
    if (v < vMin || v > vMax)
        return _overflow(pctx);
    sqlite3_result_int64(pctx, (int64_t)v);
}

void _resultDouble(sqlite3_context* pctx, double d)
{
    if (!std::isfinite(d))
        return _overflow(pctx);
    // A zero is never negative.
    sqlite3_result_double(pctx, d == 0 ? 0.0 : d);
}

// An exact decimal of precision p and scale s, cut toward zero at the scale.
void _resultDecimal(sqlite3_context* pctx, Dec d, int p, int s)
{
    if (p < 1 || p > kMaxDigits || s < 0 || s > p)
        return _fail(pctx, -171, "DECIMAL");
    // Extending the scale of a value that overflows would leave 128 bits.
    if (d.iScale < s && _decIntDigits(d) > p - s)
        return _overflow(pctx);
    d = _decRescale(d, s);
    if (_decIntDigits(d) > p - s)
        return _overflow(pctx);
    std::string str = _decText(d);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// a * 10^n, false when it leaves 128 bits.
bool _decScaleUp(__int128 v, int n, __int128* pv)
{
    for (; n > 0; n -= std::min(n, 18))
        if (__builtin_mul_overflow(v, kPow10[std::min(n, 18)], &v))
            return false;
    *pv = v;
    return true;
}

// |a| * |b| exactly, as four 64-bit limbs from the least significant.
std::array<uint64_t, 4> _mulWide(__int128 a, __int128 b)
{
    using u128 = unsigned __int128;
    u128 ua = a < 0 ? -(u128)a : (u128)a, ub = b < 0 ? -(u128)b : (u128)b;
    uint64_t aa[2] = {(uint64_t)ua, (uint64_t)(ua >> 64)}, ab[2] = {(uint64_t)ub, (uint64_t)(ub >> 64)};
    std::array<uint64_t, 4> x{};
    for (int i = 0; i < 2; i++) {
        u128 carry = 0;
        for (int j = 0; j < 2; j++) {
            u128 t = (u128)aa[i] * ab[j] + x[i + j] + carry;
            x[i + j] = (uint64_t)t;
            carry = t >> 64;
        }
        x[i + 2] = (uint64_t)carry;
    }
    return x;
}

// The product of two operands at the scale s, cut as DB2 cuts it: exact
// even where the product itself leaves 128 bits, as two 31-digit operands'
// can while the cut brings it back within 31 digits. False when it does not.
bool _decProduct(const Dec& l, const Dec& r, int s, Dec* pd)
{
    std::array<uint64_t, 4> x = _mulWide(l.v, r.v);
    int iScale = l.iScale + r.iScale;
    int iCut = iScale > s ? iScale - std::max(s, 0) : 0;
    for (int n = iCut; n > 0; n -= std::min(n, 18)) {
        uint64_t q = (uint64_t)kPow10[std::min(n, 18)];
        unsigned __int128 rem = 0;
        for (int i = 3; i >= 0; i--) {
            unsigned __int128 cur = rem << 64 | x[i];
            x[i] = (uint64_t)(cur / q);
            rem = cur % q;
        }
    }
    iScale -= iCut;
    if (x[3] != 0 || x[2] != 0 || (x[1] >> 63) != 0)
        return false;
    __int128 v = (__int128)((unsigned __int128)x[1] << 64 | x[0]);
    pd->v = (l.v < 0) != (r.v < 0) ? -v : v;
    pd->iScale = iScale;
    return true;
}

// The quotient l / r cut at scale s: l * 10^(s - sl + sr) / r, exact even
// where the scaled dividend leaves 128 bits (up to 93 digits), as a 31-digit
// dividend over a divisor of many decimals needs. False when the quotient
// leaves 128 bits. r is not zero.
bool _decQuotient(const Dec& l, const Dec& r, int s, Dec* pd)
{
    using u128 = unsigned __int128;
    int e = s - l.iScale + r.iScale;
    u128 ul = l.v < 0 ? -(u128)l.v : (u128)l.v, ur = r.v < 0 ? -(u128)r.v : (u128)r.v;
    std::array<uint64_t, 5> x{(uint64_t)ul, (uint64_t)(ul >> 64), 0, 0, 0};
    if (e < 0) {
        // A divisor scaled beyond 128 bits exceeds any dividend.
        __int128 vDen = 0;
        if (!_decScaleUp((__int128)ur, -e, &vDen))
            x = {};
        ur = (u128)vDen;
    }
    for (int n = std::max(e, 0); n > 0; n -= std::min(n, 18)) {
        u128 carry = 0;
        for (uint64_t& w : x) {
            u128 t = (u128)w * (uint64_t)kPow10[std::min(n, 18)] + carry;
            w = (uint64_t)t;
            carry = t >> 64;
        }
    }
    // Long division bit by bit: the remainder stays below the divisor.
    std::array<uint64_t, 5> q{};
    u128 rem = 0;
    for (int i = 5 * 64 - 1; i >= 0; i--) {
        rem = rem << 1 | (x[i / 64] >> (i % 64) & 1);
        if (rem >= ur) {
            rem -= ur;
            q[i / 64] |= (uint64_t)1 << (i % 64);
        }
    }
    if (q[4] != 0 || q[3] != 0 || q[2] != 0 || (q[1] >> 63) != 0)
        return false;
    __int128 v = (__int128)((u128)q[1] << 64 | q[0]);
    pd->v = (l.v < 0) != (r.v < 0) ? -v : v;
    pd->iScale = s;
    return true;
}

void _decimalOp(sqlite3_context* pctx, char cOp, const Dec& l, const Dec& r, int p, int s)
{
    Dec d;
    switch (cOp) {
    case '+':
    case '-': {
        // An operand that leaves 128 bits at the common scale has more
        // digits than any result can hold.
        d.iScale = std::max(l.iScale, r.iScale);
        __int128 a = 0, b = 0;
        if (!_decScaleUp(l.v, d.iScale - l.iScale, &a) || !_decScaleUp(r.v, d.iScale - r.iScale, &b))
            return _overflow(pctx);
        d.v = cOp == '+' ? a + b : a - b;
        break;
    }
    case '*':
        if (!_decProduct(l, r, s, &d))
            return _overflow(pctx);
        break;
    default:
        if (r.v == 0)
            return _divisionByZero(pctx);
        if (!_decQuotient(l, r, s, &d))
            return _overflow(pctx);
    }
    _resultDecimal(pctx, d, p, s);
}

// Field difference big - small; a borrow of u is repaid by small's next field.
int _borrow(int iBig, int iSmall, int u, int* piSmallNext)
{
    if (iSmall <= iBig)
        return iBig - iSmall;
    ++*piSmallNext;
    return iBig - iSmall + u;
}

// a - b of two dates, times or timestamps of one kind: DB2's duration
// yyyymmdd, hhmmss or yyyymmddhhmmss.nnnnnn, taken from the later one and
// signed. A borrowed month is the earlier one's month in its year.
void _dateTimeDifference(sqlite3_context* pctx, sqlite3_value* pvLeft, sqlite3_value* pvRight)
{
    Stamp l, r;
    Kind kl = K_NONE, kr = K_NONE;
    const unsigned uKinds = 1u << K_DATE | 1u << K_TIME | 1u << K_TIMESTAMP;
    if (!_dateTimeArg(pctx, pvLeft, uKinds, &l, &kl) || !_dateTimeArg(pctx, pvRight, uKinds, &r, &kr))
        return;
    if (kl != kr)
        return _fail(pctx, -171, std::string("2\xFF-"));
    auto key = [kl](const Stamp& t) {
        __int128 v = kl == K_TIME ? 0 : (__int128)_dayNumber(t.y, t.mo, t.d);
        return ((v * 24 + t.h) * 3600 + t.mi * 60 + t.s) * 1000000 + t.us;
    };
    bool boNegative = key(l) < key(r);
    Stamp big = boNegative ? r : l, small = boNegative ? l : r;
    Stamp d;
    int iMonthLength = _monthDays(small.y, small.mo);
    if (kl != K_DATE) {
        d.us = _borrow(big.us, small.us, 1000000, &small.s);
        d.s = _borrow(big.s, small.s, 60, &small.mi);
        d.mi = _borrow(big.mi, small.mi, 60, &small.h);
        d.h = kl == K_TIME ? big.h - small.h : _borrow(big.h, small.h, 24, &small.d);
    }
    __int128 v = 0;
    if (kl != K_TIME) {
        d.d = _borrow(big.d, small.d, iMonthLength, &small.mo);
        d.mo = _borrow(big.mo, small.mo, 12, &small.y);
        d.y = big.y - small.y;
        v = d.y * 10000LL + d.mo * 100 + d.d;
    }
    Dec dec;
    if (kl == K_DATE)
        dec.v = v;
    else if (kl == K_TIME)
        dec.v = d.h * 10000LL + d.mi * 100 + d.s;
    else
        dec = {((v * 1000000) + d.h * 10000LL + d.mi * 100 + d.s) * 1000000 + d.us, 6};
    dec.v = boNegative ? -dec.v : dec.v;
    std::string str = _decText(dec);
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ZDB2_OP('+'|'-'|'*'|'/', a, b, type, p, s): DB2's arithmetic in the result
// type that the translator worked out from the operands' types: INTEGER and
// BIGINT checked for overflow, DOUBLE, or DECIMAL(p, s) exact. 'D' is the
// difference of two date-times.
void _arith(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    char cOp = _text(argv[0]).empty() ? '+' : _text(argv[0])[0];
    int iType = sqlite3_value_int(argv[3]);
    if (cOp == 'D')
        return _dateTimeDifference(pctx, argv[1], argv[2]);
    if (iType == 4) {
        double l = 0, r = 0;
        if (!_doubleOf(argv[1], &l) || !_doubleOf(argv[2], &r))
            return _fail(pctx, -420, "DOUBLE");
        if (cOp == '/' && r == 0)
            return _divisionByZero(pctx);
        return _resultDouble(pctx, cOp == '+' ? l + r : cOp == '-' ? l - r : cOp == '*' ? l * r : l / r);
    }
    if (iType == 3) {
        Dec l, r;
        if (!_decOf(argv[1], &l) || !_decOf(argv[2], &r))
            return _fail(pctx, -420, "DECIMAL");
        return _decimalOp(pctx, cOp, l, r, sqlite3_value_int(argv[4]), sqlite3_value_int(argv[5]));
    }
    __int128 l = sqlite3_value_int64(argv[1]), r = sqlite3_value_int64(argv[2]);
    if (cOp == '/' && r == 0)
        return _divisionByZero(pctx);
    // 128 bits hold every sum, difference and product of two 64-bit values.
    _resultInteger(pctx, cOp == '+' ? l + r : cOp == '-' ? l - r : cOp == '*' ? l * r : l / r, iType);
}

// ZDB2_NEG(a, type, p, s): the negative in the operand's own type.
void _negate(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    int iType = sqlite3_value_int(argv[1]);
    if (iType == 4 || iType == 5) {
        double d = 0;
        if (!_doubleOf(argv[0], &d))
            return _fail(pctx, -420, "DOUBLE");
        return _resultDouble(pctx, -d);
    }
    if (iType == 3) {
        Dec d;
        if (!_decOf(argv[0], &d))
            return _fail(pctx, -420, "DECIMAL");
        d.v = -d.v;
        return _resultDecimal(pctx, d, sqlite3_value_int(argv[2]), sqlite3_value_int(argv[3]));
    }
    _resultInteger(pctx, -(__int128)sqlite3_value_int64(argv[0]), iType);
}

// ZDB2_CMP(a, b, type): -1, 0 or 1 as a is below, equal to or above b; exact
// for DECIMAL (type 3), as doubles beside a floating value (type 4).
void _compare(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    if (sqlite3_value_int(argv[2]) == 4) {
        double l = 0, r = 0;
        if (!_doubleOf(argv[0], &l) || !_doubleOf(argv[1], &r))
            return _fail(pctx, -420, "DOUBLE");
        return sqlite3_result_int(pctx, l < r ? -1 : l > r ? 1 : 0);
    }
    Dec l, r;
    if (!_decOf(argv[0], &l) || !_decOf(argv[1], &r))
        return _fail(pctx, -420, "DECIMAL");
    // Whole parts first, then the fractions at the longer scale: neither can
    // leave 128 bits, as the value at the common scale could.
    __int128 lWhole = l.v / kPow10[l.iScale], rWhole = r.v / kPow10[r.iScale];
    int iScale = std::max(l.iScale, r.iScale);
    __int128 lFrac = (l.v % kPow10[l.iScale]) * kPow10[iScale - l.iScale];
    __int128 rFrac = (r.v % kPow10[r.iScale]) * kPow10[iScale - r.iScale];
    int i = lWhole != rWhole ? (lWhole < rWhole ? -1 : 1) : lFrac != rFrac ? (lFrac < rFrac ? -1 : 1) : 0;
    sqlite3_result_int(pctx, i);
}

// ZDB2_VALUE(a, b, ..., type, p, s): the first value that is not NULL, in
// the common type of all of them.
void _value(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    int iType = sqlite3_value_int(argv[argc - 3]);
    for (int i = 0; i < argc - 3; i++) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        if (iType == 4) {
            double d = 0;
            if (!_doubleOf(argv[i], &d))
                return _fail(pctx, -420, "DOUBLE");
            return sqlite3_result_double(pctx, d);
        }
        if (iType == 3) {
            Dec d;
            if (!_decOf(argv[i], &d))
                return _fail(pctx, -420, "DECIMAL");
            return _resultDecimal(pctx, d, sqlite3_value_int(argv[argc - 2]), sqlite3_value_int(argv[argc - 1]));
        }
        return sqlite3_result_value(pctx, argv[i]);
    }
    sqlite3_result_null(pctx);
}

// ---- Strings ------------------------------------------------------------------------

// The text of a string argument; numbers are no strings to DB2.
bool _stringArg(sqlite3_context* pctx, sqlite3_value* pv, int iArg, std::string_view* psv)
{
    int t = sqlite3_value_type(pv);
    if (t != SQLITE_TEXT && t != SQLITE_BLOB) {
        _fail(pctx, -171, std::to_string(iArg) + "\xFF" + _name(pctx));
        return false;
    }
    *psv = t == SQLITE_BLOB ? std::string_view((const char*)sqlite3_value_blob(pv), (size_t)sqlite3_value_bytes(pv))
                            : _text(pv);
    return true;
}

bool _intArg(sqlite3_context* pctx, sqlite3_value* pv, int iArg, int64_t* pl)
{
    Dec d;
    if (!_decOf(pv, &d)) {
        _fail(pctx, -171, std::to_string(iArg) + "\xFF" + _name(pctx));
        return false;
    }
    *pl = (int64_t)_decRescale(d, 0).v;
    return true;
}

void _resultString(sqlite3_context* pctx, sqlite3_value* pvFrom, std::string_view sv)
{
    if (sqlite3_value_type(pvFrom) == SQLITE_BLOB)
        sqlite3_result_blob(pctx, sv.data(), (int)sv.size(), SQLITE_TRANSIENT);
    else
        sqlite3_result_text(pctx, sv.data(), (int)sv.size(), SQLITE_TRANSIENT);
}

// A text's bytes in the database's code page, where DB2 counts, cuts and
// shows them (SQLite holds UTF-8); bit data as it is. False, the statement
// failed, when the text does not convert.
bool _dbBytes(sqlite3_context* pctx, sqlite3_value* pv, std::string_view sv, std::string* pstr)
{
    uint16_t usDb = _dbCodePage(pctx);
    if (sqlite3_value_type(pv) != SQLITE_TEXT || usDb == 1208) {
        pstr->assign(sv);
        return true;
    }
    if (db2ConvertCodePage(1208, usDb, sv, pstr))
        return true;
    _fail(pctx, -332, "1208\xFF" + std::to_string(usDb));
    return false;
}

// A string argument's bytes in the database's code page.
bool _dbStringArg(sqlite3_context* pctx, sqlite3_value* pv, int iArg, std::string* pstr)
{
    std::string_view sv;
    return _stringArg(pctx, pv, iArg, &sv) && _dbBytes(pctx, pv, sv, pstr);
}

// A result given in the database's code page, back in SQLite's UTF-8 when
// it is text.
void _resultDbString(sqlite3_context* pctx, sqlite3_value* pvFrom, std::string_view sv)
{
    uint16_t usDb = _dbCodePage(pctx);
    if (sqlite3_value_type(pvFrom) != SQLITE_TEXT || usDb == 1208)
        return _resultString(pctx, pvFrom, sv);
    std::string str;
    if (!db2ConvertCodePage(usDb, 1208, sv, &str))
        return _fail(pctx, -332, std::to_string(usDb) + "\xFF" + "1208");
    _resultString(pctx, pvFrom, str);
}

// SUBSTR(s, start[, length]), LEFT(s, n[, bound]), RIGHT(s, n[, bound]):
// byte positions that lie outside the string, or a start or count past its
// length attribute (the bound, where the translator knows it), are an error,
// as in DB2.
void _substr(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string strDb;
    int64_t lStart = 0, lLength = 0;
    if (!_dbStringArg(pctx, argv[0], 1, &strDb) || !_intArg(pctx, argv[1], 2, &lStart))
        return;
    std::string_view sv = strDb;
    std::string_view svName = _name(pctx);
    int64_t lSize = (int64_t)sv.size();
    if (svName == "ZDB2_LEFT" || svName == "ZDB2_RIGHT") {
        int64_t lCountBound = std::numeric_limits<int64_t>::max();
        if (argc > 2 && !_intArg(pctx, argv[2], 3, &lCountBound))
            return;
        if (lStart < 0 || lStart > lCountBound)
            return _fail(pctx, -138, "");
        // A string shorter than the count keeps its place at the start,
        // blanks behind it.
        if (lStart > lSize) {
            std::string str(sv);
            str.append((size_t)(lStart - lSize), ' ');
            return _resultDbString(pctx, argv[0], str);
        }
        return _resultDbString(
            pctx, argv[0], svName == "ZDB2_LEFT" ? sv.substr(0, (size_t)lStart) : sv.substr((size_t)(lSize - lStart)));
    }
    int64_t lBound = lSize;
    if (svName == "ZDB2_VSUBSTR") {
        // A varying string's start is bounded by its length attribute (the
        // third argument): past its value the rest is empty.
        if (!_intArg(pctx, argv[2], 3, &lBound))
            return;
        argc = 2;
    }
    if (argc > 2 && !_intArg(pctx, argv[2], 3, &lLength))
        return;
    if (argc <= 2)
        lLength = std::max<int64_t>(0, lSize - lStart + 1);
    if (lStart < 1 || lStart > lBound || lLength < 0 || lStart + lLength - 1 > std::max(lSize, lBound))
        return _fail(pctx, -138, "");
    if (lStart > lSize)
        return _resultString(pctx, argv[0], "");
    _resultDbString(pctx, argv[0], sv.substr((size_t)(lStart - 1), (size_t)lLength));
}

// STRIP(s[, B|L|T[, c]]), LTRIM(s), RTRIM(s): blanks (or the character) off.
void _strip(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string strDb;
    if (!_dbStringArg(pctx, argv[0], 1, &strDb))
        return;
    std::string_view sv = strDb;
    std::string_view svName = _name(pctx);
    char cHow = svName == "LTRIM" ? 'L' : svName == "RTRIM" ? 'T' : 'B';
    char cStrip = ' ';
    if (argc > 1) {
        std::string_view svHow = _trimmed(_text(argv[1]));
        if (svHow == "B" || svHow == "BOTH")
            cHow = 'B';
        else if (svHow == "L" || svHow == "LEADING")
            cHow = 'L';
        else if (svHow == "T" || svHow == "TRAILING")
            cHow = 'T';
        else
            return _fail(pctx, -171, std::string("2\xFF") + _name(pctx));
    }
    if (argc > 2) {
        // One character of one byte in the database's code page.
        std::string strChar;
        if (!_dbBytes(pctx, argv[2], _text(argv[2]), &strChar))
            return;
        if (strChar.size() != 1)
            return _fail(pctx, -171, std::string("3\xFF") + _name(pctx));
        cStrip = strChar[0];
    }
    if (cHow != 'T')
        while (!sv.empty() && sv.front() == cStrip)
            sv.remove_prefix(1);
    if (cHow != 'L')
        while (!sv.empty() && sv.back() == cStrip)
            sv.remove_suffix(1);
    _resultDbString(pctx, argv[0], sv);
}

// CONCAT(a, b): strings only; NULL with a NULL operand.
void _concat(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view svA, svB;
    if (!_stringArg(pctx, argv[0], 1, &svA) || !_stringArg(pctx, argv[1], 2, &svB))
        return;
    std::string str(svA);
    str += svB;
    _resultString(pctx, argv[0], str);
}

// LENGTH of a string: its bytes (a CHAR keeps its blanks); LENGTH(x, n) of
// a value of a fixed-length type: n, the length the translator found declared.
void _length(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    if (argc == 2)
        return sqlite3_result_value(pctx, argv[1]);
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return _fail(pctx, -171, std::string("1\xFF") + _name(pctx));
    std::string strDb;
    if (!_dbBytes(pctx, argv[0], _text(argv[0]), &strDb))
        return;
    sqlite3_result_int64(pctx, (int64_t)strDb.size());
}

// The hexadecimal digits of the bytes, as the result.
void _resultHex(sqlite3_context* pctx, std::string_view svBytes)
{
    static const char acDigits[] = "0123456789ABCDEF";
    std::string str;
    for (unsigned char c : svBytes) {
        str += acDigits[c >> 4];
        str += acDigits[c & 15];
    }
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// HEX of a string: two upper-case digits a byte.
void _hex(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string strDb;
    if (!_dbStringArg(pctx, argv[0], 1, &strDb))
        return;
    _resultHex(pctx, strDb);
}

// CHAR and VARCHAR of a date-time or a string: a date-time in ISO form
// (CHAR(d, ISO|USA|EUR|JIS|LOCAL) in that one), a string as it is (cut to
// the length when one is given).
void _char(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER) {
        std::string str = std::to_string(sqlite3_value_int64(argv[0]));
        return sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
    }
    if (t == SQLITE_FLOAT)
        return _fail(pctx, -171, std::string("1\xFF") + _name(pctx));
    std::string_view sv;
    if (!_stringArg(pctx, argv[0], 1, &sv))
        return;
    Stamp st;
    bool boRange = false;
    Kind k = t == SQLITE_TEXT ? _parseDateTime(sv, &st, &boRange) : K_NONE;
    if (k != K_NONE && !boRange && sv.size() == (k == K_DATE ? 10u : k == K_TIME ? 8u : 26u)) {
        std::string_view svFormat = argc > 1 ? _trimmed(_text(argv[1])) : "ISO";
        char ac[40];
        if (k == K_DATE && svFormat == "USA")
            std::snprintf(ac, sizeof ac, "%02d/%02d/%04d", st.mo, st.d, st.y);
        else if (k == K_DATE && svFormat == "EUR")
            std::snprintf(ac, sizeof ac, "%02d.%02d.%04d", st.d, st.mo, st.y);
        else if (k == K_TIME && svFormat == "USA")
            std::snprintf(ac, sizeof ac, "%02d:%02d %s",
                          st.h % 12 == 0 && st.h != 0 ? 12
                          : st.h % 12 == 0            ? 0
                                                      : st.h % 12,
                          st.mi, st.h >= 12 && st.h < 24 ? "PM" : "AM");
        else if (k == K_TIME && svFormat == "JIS")
            std::snprintf(ac, sizeof ac, "%02d:%02d:%02d", st.h, st.mi, st.s);
        else
            std::snprintf(ac, sizeof ac, "%s", std::string(sv).c_str());
        return sqlite3_result_text(pctx, ac, -1, SQLITE_TRANSIENT);
    }
    if (argc > 1) {
        int64_t l = 0;
        if (!_intArg(pctx, argv[1], 2, &l))
            return;
        if (l < 0 || l > 32672)
            return _fail(pctx, -171, std::string("2\xFF") + _name(pctx));
        std::string str;
        if (!_dbBytes(pctx, argv[0], sv, &str))
            return;
        str.resize(std::min(str.size(), (size_t)l));
        if (std::string_view(_name(pctx)) == "CHAR")
            str.resize((size_t)l, ' ');
        return _resultDbString(pctx, argv[0], str);
    }
    _resultString(pctx, argv[0], sv);
}

// ---- Graphic strings ---------------------------------------------------------------
//
// Graphic values are kept as UTF-8 text like the others; their lengths and
// positions count UTF-16 units, DB2's graphic characters in a Unicode database.

int64_t _graphicUnits(std::string_view sv)
{
    int64_t l = 0;
    for (unsigned char c : sv)
        l += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return l;
}

// The text as UTF-16BE, or false (with the SQL error set) for text that is
// no UTF-8.
bool _graphicOf(sqlite3_context* pctx, std::string_view sv, std::string* pstr)
{
    if (db2ConvertCodePage(1208, 1200, sv, pstr))
        return true;
    _fail(pctx, -332,
          "1208\xFF"
          "1200");
    return false;
}

// ZDB2_GSUBSTR(g, start[, length]): SUBSTR in graphic characters.
void _graphicSubstr(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view sv;
    int64_t lStart = 0, lLength = 0;
    if (!_stringArg(pctx, argv[0], 1, &sv) || !_intArg(pctx, argv[1], 2, &lStart))
        return;
    int64_t lBound = -1;
    if (_name(pctx) == std::string_view("ZDB2_GVSUBSTR")) {
        // As ZDB2_VSUBSTR, in graphic characters.
        if (!_intArg(pctx, argv[2], 3, &lBound))
            return;
        argc = 2;
    }
    if (argc > 2 && !_intArg(pctx, argv[2], 3, &lLength))
        return;
    std::string strUtf16, strOut;
    if (!_graphicOf(pctx, sv, &strUtf16))
        return;
    int64_t lSize = (int64_t)strUtf16.size() / 2;
    if (lBound < 0)
        lBound = lSize;
    if (argc <= 2)
        lLength = std::max<int64_t>(0, lSize - lStart + 1);
    if (lStart < 1 || lStart > lBound || lLength < 0 || lStart + lLength - 1 > std::max(lSize, lBound))
        return _fail(pctx, -138, "");
    if (lStart > lSize)
        return _resultString(pctx, argv[0], "");
    if (!db2ConvertCodePage(1200, 1208, std::string_view(strUtf16).substr(2 * (lStart - 1), 2 * lLength), &strOut))
        return _fail(pctx, -332,
                     "1200\xFF"
                     "1208"); // a cut through a surrogate pair
    _resultString(pctx, argv[0], strOut);
}

// ZDB2_GLENGTH(g): the characters of a VARGRAPHIC.
void _graphicLength(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view sv;
    if (!_stringArg(pctx, argv[0], 1, &sv))
        return;
    sqlite3_result_int64(pctx, _graphicUnits(sv));
}

// ZDB2_GHEX(g): the hexadecimal digits of the UTF-16 bytes.
void _graphicHex(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view sv;
    std::string strUtf16;
    if (!_stringArg(pctx, argv[0], 1, &sv) || !_graphicOf(pctx, sv, &strUtf16))
        return;
    _resultHex(pctx, strUtf16);
}

// GRAPHIC and VARGRAPHIC of a string or a date-time: its text (a date-time in
// ISO form, as it is stored), cut to the length when one is given; numbers
// are refused.
void _graphic(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view sv;
    if (!_stringArg(pctx, argv[0], 1, &sv))
        return;
    if (argc < 2)
        return _resultString(pctx, argv[0], sv);
    int64_t l = 0;
    if (!_intArg(pctx, argv[1], 2, &l))
        return;
    int64_t lMax = std::string_view(_name(pctx)) == "GRAPHIC" ? 127 : 16336;
    if (l < 1 || l > lMax)
        return _fail(pctx, -171, std::string("2\xFF") + _name(pctx));
    // Cut after l characters (a pair of surrogates counts two).
    size_t u = 0;
    for (int64_t lUnits = 0; u < sv.size(); u++) {
        unsigned char c = (unsigned char)sv[u];
        if ((c & 0xC0) == 0x80)
            continue;
        lUnits += c >= 0xF0 ? 2 : 1;
        if (lUnits > l)
            break;
    }
    _resultString(pctx, argv[0], sv.substr(0, u));
}

// The digits of a value of a known type: type, precision and scale as the
// translator passes them (1 SMALLINT, 2 INTEGER, 3 DECIMAL, 4 DOUBLE, 5 REAL,
// 6 BIGINT). False when the value is not of that type.
bool _decOfType(sqlite3_value* pv, int iType, int iScale, Dec* pd)
{
    if (iType == 4 || iType == 5 || !_decOf(pv, pd))
        return false;
    *pd = _decRescale(*pd, iType == 3 ? iScale : 0);
    return true;
}

// ZDB2_CHARNUM(x, type, p, s[, c]): CHAR of a number. An integer as its
// digits; a DECIMAL with all its p digits, leading zeros kept, and its
// decimal character even at scale 0 (DB2's form from before its 9.7 change
// of default, the one db2zal writes); a floating value as %.15E. The
// wrapping ZDB2_STR pads to the declared length.
void _charOfNumber(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(pctx);
    int iType = sqlite3_value_int(argv[1]), p = sqlite3_value_int(argv[2]), s = sqlite3_value_int(argv[3]);
    std::string_view svPoint = argc > 4 ? _text(argv[4]) : std::string_view(".");
    if (svPoint.size() != 1)
        return _fail(pctx, -171, std::string("2\xFF") + "CHAR");
    std::string str;
    if (iType == 4 || iType == 5) {
        double d = 0;
        if (!_doubleOf(argv[0], &d))
            return _fail(pctx, -171, std::string("1\xFF") + "CHAR");
        char ac[40];
        std::snprintf(ac, sizeof ac, "%.15E", d);
        str = ac;
        if (size_t u = str.find('.'); u != str.npos)
            str[u] = svPoint[0];
        return sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
    }
    Dec d;
    if (!_decOfType(argv[0], iType, s, &d))
        return _fail(pctx, -171, std::string("1\xFF") + "CHAR");
    if (iType != 3)
        return sqlite3_result_text(pctx, _decText(d).c_str(), -1, SQLITE_TRANSIENT);
    std::string strDigits = _decText(Dec{d.v < 0 ? -d.v : d.v, 0});
    if ((int)strDigits.size() < p)
        strDigits.insert(0, (size_t)(p - (int)strDigits.size()), '0');
    str = (d.v < 0 ? "-" : "") + strDigits.substr(0, (size_t)(p - s)) + std::string(svPoint) +
          strDigits.substr((size_t)(p - s));
    sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
}

// ZDB2_HEX(x, type, p, s): HEX of a number or a date-time, the digits of its
// internal form as the pages hold it: integers and floating values
// big-endian, a DECIMAL packed (a filler nibble before an even precision,
// the sign nibble C or D last), a DATE yyyymmdd, a TIME hhmmss and a
// TIMESTAMP yyyymmddhhmmssnnnnnn in packed digits. Type ids as for
// ZDB2_CHARNUM, with 10 DATE, 11 TIME and 12 TIMESTAMP.
void _hexOfValue(sqlite3_context* pctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(pctx);
    int iType = sqlite3_value_int(argv[1]), p = sqlite3_value_int(argv[2]), s = sqlite3_value_int(argv[3]);
    char ac[48];
    if (iType >= 10) {
        Stamp t;
        Kind k;
        if (!_dateTimeArg(pctx, argv[0], 1u << (iType == 10 ? K_DATE : iType == 11 ? K_TIME : K_TIMESTAMP), &t, &k))
            return;
        if (iType == 10)
            std::snprintf(ac, sizeof ac, "%04d%02d%02d", t.y, t.mo, t.d);
        else if (iType == 11)
            std::snprintf(ac, sizeof ac, "%02d%02d%02d", t.h, t.mi, t.s);
        else
            std::snprintf(ac, sizeof ac, "%04d%02d%02d%02d%02d%02d%06d", t.y, t.mo, t.d, t.h, t.mi, t.s, t.us);
        return sqlite3_result_text(pctx, ac, -1, SQLITE_TRANSIENT);
    }
    if (iType == 4 || iType == 5) {
        double d = 0;
        if (!_doubleOf(argv[0], &d))
            return _fail(pctx, -171, std::string("1\xFF") + "HEX");
        if (iType == 5)
            std::snprintf(ac, sizeof ac, "%08X", std::bit_cast<uint32_t>((float)d));
        else
            std::snprintf(ac, sizeof ac, "%016llX", (unsigned long long)std::bit_cast<uint64_t>(d));
        return sqlite3_result_text(pctx, ac, -1, SQLITE_TRANSIENT);
    }
    Dec d;
    if (!_decOfType(argv[0], iType, s, &d))
        return _fail(pctx, -171, std::string("1\xFF") + "HEX");
    if (iType == 1)
        std::snprintf(ac, sizeof ac, "%04X", (unsigned)(uint16_t)(int16_t)d.v);
    else if (iType == 2)
        std::snprintf(ac, sizeof ac, "%08X", (unsigned)(uint32_t)(int32_t)d.v);
    else if (iType == 6)
        std::snprintf(ac, sizeof ac, "%016llX", (unsigned long long)(int64_t)d.v);
    else {
        std::string str = _decText(Dec{d.v < 0 ? -d.v : d.v, 0});
        int iDigits = p % 2 == 0 ? p + 1 : p;
        if ((int)str.size() < iDigits)
            str.insert(0, (size_t)(iDigits - (int)str.size()), '0');
        str += d.v < 0 ? 'D' : 'C';
        return sqlite3_result_text(pctx, str.c_str(), (int)str.size(), SQLITE_TRANSIENT);
    }
    sqlite3_result_text(pctx, ac, -1, SQLITE_TRANSIENT);
}

// ZDB2_STR(x, type, n, 0[, code page]): a string in the type the translator
// found for it; a CHAR is blank-padded to its length in bytes (of its column's
// code page when one is given, as the pages hold it), a GRAPHIC to its length
// in characters, as DB2 keeps them.
void _typedString(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(pctx);
    int64_t lLength = sqlite3_value_int64(argv[2]);
    int iType = sqlite3_value_int(argv[1]);
    int64_t lHave = iType == 13 ? _graphicUnits(_text(argv[0])) : sqlite3_value_bytes(argv[0]);
    if (iType == 7 && sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        // A CHAR's length counts the bytes of its column's code page, or of
        // the database's where it has none of its own.
        int iCodePage = argc > 4 ? sqlite3_value_int(argv[4]) : _dbCodePage(pctx);
        std::string strStored;
        if (!db2ConvertCodePage(1208, (uint16_t)iCodePage, _text(argv[0]), &strStored))
            return _fail(pctx, -332, "1208\xFF" + std::to_string(iCodePage));
        lHave = (int64_t)strStored.size();
    }
    if ((iType != 7 && iType != 13) || lHave >= lLength)
        return sqlite3_result_value(pctx, argv[0]);
    std::string str(_text(argv[0]));
    str.append((size_t)(lLength - lHave), ' ');
    _resultString(pctx, argv[0], str);
}

// DIGITS of a decimal text or an integer: its digits without sign or point.
void _digitsOf(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    Dec d;
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT || !_decOf(argv[0], &d))
        return _fail(pctx, -171, std::string("1\xFF") + _name(pctx));
    // The digits of the value at its scale, without the zero _decText puts
    // before the point of a fraction.
    std::string strDigits = _decText(Dec{d.v < 0 ? -d.v : d.v, 0});
    if (d.v == 0)
        strDigits.clear();
    // The width is the operand type's: ZDB2_DIGITS(x, type, n, 0) carries it
    // from the translator; without it an integer takes INTEGER's 10 digits.
    size_t uWidth = argc == 4                                       ? (size_t)std::max(0, sqlite3_value_int(argv[2]))
                    : sqlite3_value_type(argv[0]) == SQLITE_INTEGER ? 10
                                                                    : 0;
    if (strDigits.size() < uWidth)
        strDigits.insert(0, uWidth - strDigits.size(), '0');
    sqlite3_result_text(pctx, strDigits.c_str(), (int)strDigits.size(), SQLITE_TRANSIENT);
}

// ZDB2_ABS, ZDB2_CEILING, ZDB2_FLOOR, ZDB2_SIGN (x, type, p, s), ZDB2_TRUNCATE
// and ZDB2_MOD (x, y, type, p, s): in the type the translator gives, which
// is the operand's (a DECIMAL's scale 0 for CEILING and FLOOR).
void _numeric(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    std::string_view svName = _name(pctx);
    svName.remove_prefix(5);
    int iType = sqlite3_value_int(argv[argc - 3]);
    int p = sqlite3_value_int(argv[argc - 2]), s = sqlite3_value_int(argv[argc - 1]);
    bool boTwo = svName == "TRUNCATE" || svName == "MOD";
    int64_t lPlaces = boTwo ? sqlite3_value_int64(argv[1]) : 0;
    if (iType == 4 || iType == 5) {
        double d = 0, r = 0;
        if (!_doubleOf(argv[0], &d) || (svName == "MOD" && !_doubleOf(argv[1], &r)))
            return _fail(pctx, -420, "DOUBLE");
        if (svName == "MOD" && r == 0)
            return _divisionByZero(pctx);
        double dPow = std::pow(10.0, (double)lPlaces);
        double dOut = svName == "ABS"       ? std::fabs(d)
                      : svName == "CEILING" ? std::ceil(d)
                      : svName == "FLOOR"   ? std::floor(d)
                      : svName == "SIGN"    ? (d > 0   ? 1.0
                                               : d < 0 ? -1.0
                                                       : 0.0)
                      : svName == "MOD"     ? std::fmod(d, r)
                                            : std::trunc(d * dPow) / dPow;
        return _resultDouble(pctx, iType == 5 ? (double)(float)dOut : dOut);
    }
    Dec d;
    if (!_decOf(argv[0], &d))
        return _fail(pctx, -420, _name(pctx));
    if (iType != 3 && d.iScale != 0)
        d = _decRescale(d, 0);
    __int128 vOne = kPow10[d.iScale];
    __int128 vRest = d.v % vOne;
    if (svName == "ABS")
        d.v = d.v < 0 ? -d.v : d.v;
    else if (svName == "CEILING")
        d.v = d.v - vRest + (vRest > 0 ? vOne : 0);
    else if (svName == "FLOOR")
        d.v = d.v - vRest - (vRest < 0 ? vOne : 0);
    else if (svName == "SIGN")
        d.v = d.v > 0 ? vOne : d.v < 0 ? -vOne : 0;
    else if (svName == "MOD") {
        Dec r;
        if (!_decOf(argv[1], &r))
            return _fail(pctx, -420, _name(pctx));
        r = _decRescale(r, 0);
        if (r.v == 0)
            return _divisionByZero(pctx);
        d = _decRescale(d, 0);
        d.v %= r.v;
    } else if (lPlaces < d.iScale) {
        // TRUNCATE: the digits below 10^-n go; n below 0 takes whole digits.
        int iCut = (int)std::min<int64_t>(d.iScale - lPlaces, kMaxDigits);
        d.v -= d.v % kPow10[iCut];
    }
    if (iType == 3)
        return _resultDecimal(pctx, d, p, s);
    _resultInteger(pctx, _decRescale(d, 0).v, iType);
}

// LIKE as DB2 reads it: the case of letters counts, '_' is one character, a
// blank is a character like another; an escape character takes the next one.
bool _like(std::string_view svPattern, std::string_view svText, int iEscape)
{
    auto charLen = [](std::string_view sv, size_t u) {
        unsigned char c = (unsigned char)sv[u];
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        return std::min(n, sv.size() - u);
    };
    size_t uP = 0, uT = 0, uStarP = std::string_view::npos, uStarT = 0;
    while (uT < svText.size()) {
        if (uP < svPattern.size()) {
            size_t nP = charLen(svPattern, uP);
            bool boEscaped = iEscape >= 0 && (unsigned char)svPattern[uP] == iEscape && uP + 1 < svPattern.size();
            if (!boEscaped && svPattern[uP] == '%') {
                uStarP = ++uP;
                uStarT = uT;
                continue;
            }
            if (boEscaped)
                uP++, nP = charLen(svPattern, uP);
            size_t nT = charLen(svText, uT);
            if ((!boEscaped && svPattern[uP] == '_') || svPattern.substr(uP, nP) == svText.substr(uT, nT)) {
                uP += boEscaped || svPattern[uP] != '_' ? nP : 1;
                uT += nT;
                continue;
            }
        }
        if (uStarP == std::string_view::npos)
            return false;
        uP = uStarP;
        uStarT += charLen(svText, uStarT);
        uT = uStarT;
    }
    while (uP < svPattern.size() && svPattern[uP] == '%')
        uP++;
    return uP == svPattern.size();
}

// SQLite's like(pattern, text[, escape]), which the LIKE operator calls.
void _likeFunction(sqlite3_context* pctx, int argc, sqlite3_value** argv)
{
    if (_anyNull(argc, argv, pctx))
        return;
    int iEscape = -1;
    if (argc == 3) {
        std::string_view svEscape = _text(argv[2]);
        if (svEscape.size() != 1)
            return _fail(pctx, -130, "");
        iEscape = (unsigned char)svEscape[0];
    }
    sqlite3_result_int(pctx, _like(_text(argv[0]), _text(argv[1]), iEscape) ? 1 : 0);
}

struct Function
{
    const char* pzcName;
    int iArgs; // -1: any number
    void (*pfn)(sqlite3_context*, int, sqlite3_value**);
};

const Function afunctions[] = {
    {"YEAR", 1, _part},
    {"MONTH", 1, _part},
    {"DAY", 1, _part},
    {"HOUR", 1, _part},
    {"MINUTE", 1, _part},
    {"SECOND", 1, _part},
    {"MICROSECOND", 1, _part},
    {"DAYS", 1, _days},
    {"DAYOFMONTH", 1, _part},
    {"DAYOFWEEK", 1, _dayFunction},
    {"DAYOFYEAR", 1, _dayFunction},
    {"QUARTER", 1, _dayFunction},
    {"MIDNIGHT_SECONDS", 1, _dayFunction},
    {"ZDB2_ABS", 4, _numeric},
    {"ZDB2_CEILING", 4, _numeric},
    {"ZDB2_FLOOR", 4, _numeric},
    {"ZDB2_SIGN", 4, _numeric},
    {"ZDB2_TRUNCATE", 5, _numeric},
    {"ZDB2_MOD", 5, _numeric},
    {"like", 2, _likeFunction},
    {"like", 3, _likeFunction},
    {"DATE", 1, _date},
    {"TIME", 1, _time},
    {"TIMESTAMP", 1, _timestamp},
    {"TIMESTAMP", 2, _timestamp},
    {"ZDB2_ADD", 4, _addDuration},
    {"ZDB2_DURADD", 3, _addDecimalDuration},
    {"ZDB2_CURRENT", 1, _current},
    {"SMALLINT", 1, _integer},
    {"INTEGER", 1, _integer},
    {"INT", 1, _integer},
    {"BIGINT", 1, _integer},
    {"DOUBLE", 1, _double},
    {"DOUBLE_PRECISION", 1, _double},
    {"FLOAT", 1, _double},
    {"REAL", 1, _double},
    {"DECIMAL", 1, _decimal},
    {"DECIMAL", 2, _decimal},
    {"DECIMAL", 3, _decimal},
    {"DEC", 1, _decimal},
    {"DEC", 2, _decimal},
    {"DEC", 3, _decimal},
    {"SUBSTR", 2, _substr},
    {"SUBSTR", 3, _substr},
    {"ZDB2_VSUBSTR", 3, _substr},
    {"ZDB2_LEFT", 2, _substr},
    {"ZDB2_LEFT", 3, _substr},
    {"ZDB2_RIGHT", 2, _substr},
    {"ZDB2_RIGHT", 3, _substr},
    {"STRIP", 1, _strip},
    {"STRIP", 2, _strip},
    {"STRIP", 3, _strip},
    {"LTRIM", 1, _strip},
    {"RTRIM", 1, _strip},
    {"CONCAT", 2, _concat},
    {"LENGTH", 1, _length},
    {"LENGTH", 2, _length},
    {"HEX", 1, _hex},
    {"CHAR", 1, _char},
    {"CHAR", 2, _char},
    {"VARCHAR", 1, _char},
    {"VARCHAR", 2, _char},
    {"DIGITS", 1, _digitsOf},
    {"ZDB2_DIGITS", 4, _digitsOf},
    {"ZDB2_STR", 4, _typedString},
    {"ZDB2_STR", 5, _typedString},
    {"ZDB2_GSUBSTR", 2, _graphicSubstr},
    {"ZDB2_GSUBSTR", 3, _graphicSubstr},
    {"ZDB2_GVSUBSTR", 3, _graphicSubstr},
    {"ZDB2_GLENGTH", 1, _graphicLength},
    {"ZDB2_GHEX", 1, _graphicHex},
    {"GRAPHIC", 1, _graphic},
    {"GRAPHIC", 2, _graphic},
    {"VARGRAPHIC", 1, _graphic},
    {"VARGRAPHIC", 2, _graphic},
    {"ZDB2_CHARNUM", 4, _charOfNumber},
    {"ZDB2_CHARNUM", 5, _charOfNumber},
    {"ZDB2_HEX", 4, _hexOfValue},
    {"ZDB2_OP", 6, _arith},
    {"ZDB2_NEG", 4, _negate},
    {"ZDB2_CMP", 3, _compare},
    {"ZDB2_VALUE", -1, _value},
};

} // namespace

int db2RegisterFunctions(sqlite3* pdb)
{
    // The database's code page, as the connection reads it; UTF-8 when the
    // database names none.
    uint16_t usDb = 1208;
    sqlite3_stmt* pst = nullptr;
    if (sqlite3_prepare_v2(pdb, "SELECT VALUE FROM \"STANDIN.DBCFG\" WHERE TOKEN = 101", -1, &pst, nullptr) ==
        SQLITE_OK) {
        if (sqlite3_step(pst) == SQLITE_ROW && sqlite3_column_int(pst, 0) > 0)
            usDb = (uint16_t)sqlite3_column_int(pst, 0);
        sqlite3_finalize(pst);
    }
    for (const Function& f : afunctions) {
        // The clock is the one function whose value changes between calls.
        int iFlags = SQLITE_UTF8 | (f.pfn == _current ? 0 : SQLITE_DETERMINISTIC);
        // SQLite frees the data with the function, when it fails too.
        auto* pdata = new (std::nothrow) FunctionData{f.pzcName, usDb};
        if (pdata == nullptr)
            return SQLITE_NOMEM;
        int iRc = sqlite3_create_function_v2(pdb, f.pzcName, f.iArgs, iFlags, pdata, f.pfn, nullptr, nullptr,
                                             [](void* pv) { delete static_cast<FunctionData*>(pv); });
        if (iRc != SQLITE_OK)
            return iRc;
    }
    return SQLITE_OK;
}
