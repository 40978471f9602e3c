// Date-time values: conversions between DB2's packed BCD bytes and the extended
// integer fields, durations to and from working decimals, validity checks, and
// the clock texts. Lookup tables replace per-nibble arithmetic on the row path.
#include "otime.h"

#include "oassert.h"

#include <cstdio>

// A packed byte to its two-digit value; a byte with a nibble above 9 gives 0.
static const struct _timeMap2Extd
{
    int32_t a[256];
    constexpr _timeMap2Extd() : a()
    {
        for (int i = 0; i < 256; i++)
            a[i] = ((i >> 4) <= 9 && (i & 15) <= 9) ? (i >> 4) * 10 + (i & 15) : 0;
    }
} gaiMap2Extd;

// A value 0..99 to its packed byte.
static const struct _timeMap2Pack
{
    uint8_t a[100];
    constexpr _timeMap2Pack() : a()
    {
        for (int i = 0; i < 100; i++)
            a[i] = static_cast<uint8_t>((i / 10) * 16 + i % 10);
    }
} gacMap2Pack;

// A field outside 0..99 has no packed byte; 0xFF is no pair of digits and
// reads back as 0.
static uint8_t _otimePack(int32_t v)
{
    return v >= 0 && v <= 99 ? gacMap2Pack.a[v] : 0xFF;
}

static int32_t _otimeExtd(uint8_t uc)
{
    return gaiMap2Extd.a[uc];
}

// A byte that is no pair of decimal digits reads as 0, which can make another
// valid value (0x1A in the year byte reads as the year 00): such bytes are
// corrupt and are reported, never taken for the value they happen to give.
static bool _otimeAllBcd(const uint8_t* puc, int n)
{
    for (int i = 0; i < n; i++) {
        if ((puc[i] >> 4) > 9 || (puc[i] & 0x0F) > 9)
            return false;
    }
    return true;
}

// ---- validity -------------------------------------------------------------

static int32_t _otimeMonthLength(int32_t iYear, int32_t iMon)
{
    static const int32_t aiLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (iMon == 2 && otimeIsBissextile(iYear))
        return 29;
    return iMon >= 1 && iMon <= 12 ? aiLength[iMon] : 0;
}

int otimeExtendedCheckDate(const otime* ptime)
{
    const otimeDur& d = ptime->dur;
    if (d.iCen < 0 || d.iCen > 99 || d.iYea < 0 || d.iYea > 99 || (d.iCen == 0 && d.iYea == 0))
        return OTIME_RC_INVALID;
    if (d.iDay < 1 || d.iDay > _otimeMonthLength(d.iCen * 100 + d.iYea, d.iMon))
        return OTIME_RC_INVALID;
    return 0;
}

[[nodiscard]] static int _otimeCheckTime(const otimeDur& d, int32_t iMic)
{
    if (d.iHou < 0 || d.iHou > 24 || d.iMin < 0 || d.iMin > 59 || d.iSec < 0 || d.iSec > 59 || iMic < 0 ||
        iMic > 999999)
        return OTIME_RC_INVALID;
    if (d.iHou == 24 && (d.iMin != 0 || d.iSec != 0 || iMic != 0))
        return OTIME_RC_INVALID;
    return 0;
}

int otimeExtendedCheckTime(const otime* ptime)
{
    return _otimeCheckTime(ptime->dur, 0);
}

int otimeExtendedCheckTimestamp(const otime* ptime)
{
    int iRc = otimeExtendedCheckDate(ptime);
    return iRc != 0 ? iRc : _otimeCheckTime(ptime->dur, ptime->dur.iMic);
}

// A packed byte to its two-digit value; 0x80 and above for a byte with a
// nibble above 9, so that one OR of the bytes tells them all.
static const struct _timeMap2Check
{
    uint8_t a[256];
    constexpr _timeMap2Check() : a()
    {
        for (int i = 0; i < 256; i++)
            a[i] = static_cast<uint8_t>(((i >> 4) <= 9 && (i & 15) <= 9) ? (i >> 4) * 10 + (i & 15) : 0xFF);
    }
} gacMap2Check;

// Days of months 0 to 127 of a common year; 0 for a month that none is.
static const struct _timeMonthDays
{
    uint8_t a[128];
    constexpr _timeMonthDays() : a()
    {
        const uint8_t acDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int i = 1; i <= 12; i++)
            a[i] = acDays[i];
    }
} gacMonthDays;

// The checks below run for every value of every row: each compares fields
// read through the table and joins the results without a branch.

bool otimeIsPackedDate(const uint8_t* puc) noexcept
{
    uint32_t c = gacMap2Check.a[puc[0]], y = gacMap2Check.a[puc[1]];
    uint32_t m = gacMap2Check.a[puc[2]], d = gacMap2Check.a[puc[3]];
    // A year that ends in 00 is a leap year when its century is divisible by 4.
    uint32_t ulLeap = (((y != 0 ? y : c) & 3) == 0) & (m == 2);
    uint32_t ulDays = gacMonthDays.a[m & 0x7F] + ulLeap;
    return (((c | y | m | d) & 0x80) == 0) & ((c | y) != 0) & (d - 1 < ulDays);
}

// A time of day, 24.00.00 only when ulRest (the further fields) is zero too.
static bool _otimeTimeSound(const uint8_t* puc, uint32_t ulRest)
{
    uint32_t h = gacMap2Check.a[puc[0]], m = gacMap2Check.a[puc[1]], s = gacMap2Check.a[puc[2]];
    return (((h | m | s | ulRest) & 0x80) == 0) & (m < 60) & (s < 60) &
           ((h < 24) | ((h == 24) & ((m | s | ulRest) == 0)));
}

bool otimeIsPackedTime(const uint8_t* puc) noexcept
{
    return _otimeTimeSound(puc, 0);
}

bool otimeIsPackedTimestamp(const uint8_t* puc) noexcept
{
    uint32_t ulMic = gacMap2Check.a[puc[7]] | gacMap2Check.a[puc[8]] | gacMap2Check.a[puc[9]];
    return otimeIsPackedDate(puc) & _otimeTimeSound(puc + 4, ulMic);
}

// ---- packed and extended --------------------------------------------------

int otimePacked2ExtendedDate(otime* ptime)
{
    if (!(ptime->ulType & OTIME_PACKED))
        return 0;
    ptime->ulType |= OTIME_EXTENDED;
    ptime->dur.iCen = _otimeExtd(ptime->acPacked[0]);
    ptime->dur.iYea = _otimeExtd(ptime->acPacked[1]);
    ptime->dur.iMon = _otimeExtd(ptime->acPacked[2]);
    ptime->dur.iDay = _otimeExtd(ptime->acPacked[3]);
    if (!_otimeAllBcd(ptime->acPacked, 4))
        return OTIME_RC_INVALID;
    return otimeExtendedCheckDate(ptime);
}

int otimePacked2ExtendedTime(otime* ptime)
{
    if (!(ptime->ulType & OTIME_PACKED))
        return 0;
    ptime->ulType |= OTIME_EXTENDED;
    ptime->dur.iHou = _otimeExtd(ptime->acPacked[4]);
    ptime->dur.iMin = _otimeExtd(ptime->acPacked[5]);
    ptime->dur.iSec = _otimeExtd(ptime->acPacked[6]);
    if (!_otimeAllBcd(ptime->acPacked + 4, 3))
        return OTIME_RC_INVALID;
    return otimeExtendedCheckTime(ptime);
}

int otimePacked2ExtendedTimestamp(otime* ptime)
{
    if (!(ptime->ulType & OTIME_PACKED))
        return 0;
    // The whole value is checked below.
    (void)otimePacked2ExtendedDate(ptime);
    (void)otimePacked2ExtendedTime(ptime);
    ptime->dur.iMic =
        _otimeExtd(ptime->acPacked[7]) * 10000 + _otimeExtd(ptime->acPacked[8]) * 100 + _otimeExtd(ptime->acPacked[9]);
    if (!_otimeAllBcd(ptime->acPacked, 10))
        return OTIME_RC_INVALID;
    return otimeExtendedCheckTimestamp(ptime);
}

void otimeExtended2PackedDate(otime* ptime)
{
    if (!otimeIsExtended(ptime))
        return;
    ptime->ulType |= OTIME_PACKED;
    ptime->acPacked[0] = _otimePack(ptime->dur.iCen);
    ptime->acPacked[1] = _otimePack(ptime->dur.iYea);
    ptime->acPacked[2] = _otimePack(ptime->dur.iMon);
    ptime->acPacked[3] = _otimePack(ptime->dur.iDay);
}

void otimeExtended2PackedTime(otime* ptime)
{
    if (!otimeIsExtended(ptime))
        return;
    ptime->ulType |= OTIME_PACKED;
    ptime->acPacked[4] = _otimePack(ptime->dur.iHou);
    ptime->acPacked[5] = _otimePack(ptime->dur.iMin);
    ptime->acPacked[6] = _otimePack(ptime->dur.iSec);
}

void otimeExtended2PackedTimestamp(otime* ptime)
{
    if (!otimeIsExtended(ptime))
        return;
    otimeExtended2PackedDate(ptime);
    otimeExtended2PackedTime(ptime);
    int32_t iMic = ptime->dur.iMic;
    bool boValid = iMic >= 0 && iMic <= 999999;
    ptime->acPacked[7] = boValid ? _otimePack(iMic / 10000) : 0xFF;
    ptime->acPacked[8] = boValid ? _otimePack(iMic / 100 % 100) : 0xFF;
    ptime->acPacked[9] = boValid ? _otimePack(iMic % 100) : 0xFF;
}

// ---- durations and decimals -----------------------------------------------

// The integer part of a valid decimal as a 128-bit count (below 10^36); an
// invalid decimal counts as too large for any duration.
static unsigned __int128 _otimeIntegerPart(const _dec* pdec)
{
    if (pdec->iNbPair < 1 || pdec->iNbPair > 4)
        return ~static_cast<unsigned __int128>(0);
    unsigned __int128 v = 0;
    for (int k = 3; k >= 0; k--)
        v = v * 1000000000u + static_cast<uint32_t>(pdec->apair[k].iInt);
    return v;
}

static void _otimeDurationInit(otime* ptime, const _dec* pdec, uint32_t ulKind)
{
    otimeExtendedInit(ptime);
    ptime->ulType |= ulKind;
    // A negative zero is negative too.
    if (pdec->iSign == 1)
        ptime->ulType |= OTIME_NEGATIVE;
}

void otimeExtendedInitDateDuration(otime* ptime, const _dec* pdec)
{
    _otimeDurationInit(ptime, pdec, OTIME_DUR_DATE);
    unsigned __int128 v = _otimeIntegerPart(pdec);
    int32_t i = static_cast<int32_t>(v % 100000000u);
    ptime->dur.iCen = v >= 100000000u ? 100 : i / 1000000;
    ptime->dur.iYea = i / 10000 % 100;
    ptime->dur.iMon = i / 100 % 100;
    ptime->dur.iDay = i % 100;
}

void otimeExtendedInitTimeDuration(otime* ptime, const _dec* pdec)
{
    _otimeDurationInit(ptime, pdec, OTIME_DUR_TIME);
    unsigned __int128 v = _otimeIntegerPart(pdec);
    unsigned __int128 h = v / 10000;
    // Hours beyond the field keep their value modulo 24, so that a time of day
    // still wraps to the right hour, and stay far too large for a date carry.
    constexpr int32_t kBig = 2147483640; // a multiple of 24
    ptime->dur.iHou =
        h <= static_cast<unsigned __int128>(kBig) ? static_cast<int32_t>(h) : kBig - 24 + static_cast<int32_t>(h % 24);
    ptime->dur.iMin = static_cast<int32_t>(v / 100 % 100);
    ptime->dur.iSec = static_cast<int32_t>(v % 100);
}

void otimeExtendedInitTimestampDuration(otime* ptime, const _dec* pdec)
{
    _otimeDurationInit(ptime, pdec, OTIME_DUR_TIMESTAMP);
    unsigned __int128 v = _otimeIntegerPart(pdec);
    constexpr uint64_t k10e14 = 100000000000000ULL;
    uint64_t l = static_cast<uint64_t>(v % k10e14); // yyyymmddhhmmss
    ptime->dur.iCen = v >= k10e14 ? 100 : static_cast<int32_t>(l / 1000000000000ULL);
    ptime->dur.iYea = static_cast<int32_t>(l / 10000000000ULL % 100);
    ptime->dur.iMon = static_cast<int32_t>(l / 100000000 % 100);
    ptime->dur.iDay = static_cast<int32_t>(l / 1000000 % 100);
    ptime->dur.iHou = static_cast<int32_t>(l / 10000 % 100);
    ptime->dur.iMin = static_cast<int32_t>(l / 100 % 100);
    ptime->dur.iSec = static_cast<int32_t>(l % 100);
    // Fraction digits beyond the sixth are dropped.
    ptime->dur.iMic = pdec->iNbPair >= 1 && pdec->iNbPair <= 4 ? pdec->apair[0].iFrac / 1000 : 0;
}

// Stores an integer part and a fraction limb into the caller's clean decimal;
// the pair count covers the limbs in use and is at least iNbPair. Fields of a
// duration are never negative.
static void _otimeToDecimal(_dec* pdec, unsigned __int128 v, int32_t iFrac, int iNbPair)
{
    for (int k = 0; k < 4; k++, v /= 1000000000u) {
        pdec->apair[k].iInt = static_cast<int32_t>(v % 1000000000u);
        if (pdec->apair[k].iInt != 0 && iNbPair < k + 1)
            iNbPair = k + 1;
    }
    pdec->apair[0].iFrac = iFrac;
    pdec->iNbPair = iNbPair;
}

static unsigned __int128 _otimeField(int32_t v)
{
    return static_cast<unsigned __int128>(v > 0 ? v : 0);
}

// yyyymmdd of the fields; the positional sum also holds for fields above 99.
static unsigned __int128 _otimeDateDigits(const otimeDur& d)
{
    return ((_otimeField(d.iCen) * 100 + _otimeField(d.iYea)) * 100 + _otimeField(d.iMon)) * 100 + _otimeField(d.iDay);
}

static unsigned __int128 _otimeTimeDigits(const otimeDur& d)
{
    return (_otimeField(d.iHou) * 100 + _otimeField(d.iMin)) * 100 + _otimeField(d.iSec);
}

void otimeExtended2DecDate(const otime* ptime, _dec* pdec)
{
    if (ptime->ulType & OTIME_NEGATIVE)
        pdec->iSign = 1;
    _otimeToDecimal(pdec, _otimeDateDigits(ptime->dur), 0, 1);
}

void otimeExtended2DecTime(const otime* ptime, _dec* pdec)
{
    if (ptime->ulType & OTIME_NEGATIVE)
        pdec->iSign = 1;
    _otimeToDecimal(pdec, _otimeTimeDigits(ptime->dur), 0, 1);
}

void otimeExtended2DecTimestamp(const otime* ptime, _dec* pdec)
{
    if (ptime->ulType & OTIME_NEGATIVE)
        pdec->iSign = 1;
    // yyyymmddhhmmss: the month straddles integer limbs 1 and 0.
    unsigned __int128 v = _otimeDateDigits(ptime->dur) * 1000000 + _otimeTimeDigits(ptime->dur);
    int32_t iMic = ptime->dur.iMic > 0 ? ptime->dur.iMic : 0;
    _otimeToDecimal(pdec, v + iMic / 1000000, iMic % 1000000 * 1000, 2);
}

// ---- clock ----------------------------------------------------------------

char* otimeTime2String(time_t t, char* acHeure)
{
    OASSERT(acHeure != NULL);
    struct tm tmLocal
    {};
    localtime_r(&t, &tmLocal);
    // Formatted by hand so that no locale and no year width can change it.
    char acWork[64];
    std::snprintf(acWork, sizeof acWork, "%04d%02d%02d%02d%02d%02d", (tmLocal.tm_year + 1900) % 10000,
                  tmLocal.tm_mon + 1, tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec);
    std::memcpy(acHeure, acWork, 14);
    return acHeure;
}

char* otimeGetTime(char* acHeure)
{
    return otimeTime2String(std::time(nullptr), acHeure);
}

static int _otimeDigits(const char* pc, int n)
{
    int v = 0;
    for (int i = 0; i < n; i++)
        v = v * 10 + (pc[i] & 0x0F);
    return v;
}

time_t otimeString2Time(const char* pcText)
{
    struct tm tmLocal
    {};
    tmLocal.tm_sec = _otimeDigits(pcText + 12, 2);
    tmLocal.tm_min = _otimeDigits(pcText + 10, 2);
    tmLocal.tm_hour = _otimeDigits(pcText + 8, 2);
    tmLocal.tm_mday = _otimeDigits(pcText + 6, 2);
    tmLocal.tm_mon = _otimeDigits(pcText + 4, 2) - 1;
    tmLocal.tm_year = _otimeDigits(pcText, 4) - 1900;
    // Let mktime decide on daylight saving time, as localtime did for the text.
    tmLocal.tm_isdst = -1;
    return std::mktime(&tmLocal);
}

int otimeTime2Timestamp(time_t timetToConvert, uint8_t* pucOut)
{
    OASSERT(timetToConvert >= 0);
    if (timetToConvert < 0)
        return 8;
    struct tm tmLocal
    {};
    if (localtime_r(&timetToConvert, &tmLocal) == nullptr || tmLocal.tm_year + 1900 > 9999)
        return 8;
    int iYear = tmLocal.tm_year + 1900;
    pucOut[0] = gacMap2Pack.a[iYear / 100];
    pucOut[1] = gacMap2Pack.a[iYear % 100];
    pucOut[2] = gacMap2Pack.a[tmLocal.tm_mon + 1];
    pucOut[3] = gacMap2Pack.a[tmLocal.tm_mday];
    pucOut[4] = gacMap2Pack.a[tmLocal.tm_hour];
    pucOut[5] = gacMap2Pack.a[tmLocal.tm_min];
    // A leap second (60) still has a packed byte.
    pucOut[6] = gacMap2Pack.a[tmLocal.tm_sec];
    pucOut[7] = pucOut[8] = pucOut[9] = 0;
    return 0;
}
