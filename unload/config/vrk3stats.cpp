// Run-time statistics. Durations are worked out in double precision and kept
// as 32-bit floats, as the reports have always shown them.
#include "vrk3stats.h"
#include "vrk3stats_int.h"

#include "omsgs.h"
#include "omsgs_table.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

OMSGS_MODULE("$STATS", nullptr);

static double _statsSeconds(const struct timeval& tv)
{
    // The result stays a double because a float cannot hold a time of day to the microsecond.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / std::pow(10.0, 6.0);
}

char* _statsTimeToString(float fSeconds, char* pcBuffer)
{
    // Minutes are not carried into hours: 3725.5 seconds give "62m5.500000s". As floor rounds
    // down, a negative duration, possible when the clock was set back, shows a negative minute and
    // a positive rest: -5 gives "-1m55.000000s".
    float fMinutes = std::floor(fSeconds / 60.0f);
    float fRest = fSeconds - 60.0f * fMinutes;
    std::snprintf(pcBuffer, STATS_TEXT_SIZE, "%dm%.6fs", static_cast<int>(fMinutes), static_cast<double>(fRest));
    return pcBuffer;
}

void statsRecupTime(struct timeval* ptv, char* pcText)
{
    gettimeofday(ptv, nullptr);
    if (pcText == nullptr)
        return;
    struct tm tmLocal;
    time_t t = ptv->tv_sec;
    localtime_r(&t, &tmLocal);
    size_t ulLen = std::strftime(pcText, STATS_STAMP_SIZE, "%H:%M:%S", &tmLocal);
    unsigned uMillis = static_cast<unsigned>(ptv->tv_usec / 1000) % 1000;
    // With any other length the stamp starts at the point, so the writes below stay within the
    // buffer; with 8 the terminator lands at index 12, the last of the 13 bytes.
    if (ulLen != 8) // a clock text is always eight characters
        ulLen = 0;
    pcText[ulLen] = '.';
    pcText[ulLen + 1] = static_cast<char>('0' + uMillis / 100);
    pcText[ulLen + 2] = static_cast<char>('0' + uMillis / 10 % 10);
    pcText[ulLen + 3] = static_cast<char>('0' + uMillis % 10);
    pcText[ulLen + 4] = '\0';
}

void statsTimeTrace(const char* pzcLabel)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int iMillis = static_cast<int>(tv.tv_usec / 1000);
    struct tm tmLocal;
    time_t t = tv.tv_sec;
    localtime_r(&t, &tmLocal);
    char acClock[9];
    std::strftime(acClock, sizeof(acClock), "%H:%M:%S", &tmLocal);
    OMSGS_TRACE("%s -> %s.%d\n", pzcLabel, acClock, iMillis);
}

// The seven figures of a report: real time, then user and system time of the
// process and children together, of the process, of the children.
struct _statsFigures
{
    float fReal;
    float fUser, fUserSelf, fUserChildren;
    float fSyst, fSystSelf, fSystChildren;
};

// Only the real time depends on the two time stamps. The processor times are what getrusage has
// counted since the process started, over all its threads, so they can exceed the real time.
static void _statsMeasure(int iMode, const struct timeval* ptvStart, const struct timeval* ptvEnd, _statsFigures* pfig)
{
    struct rusage ruSelf = {};
    // Zeroed because mode 0 does not fill it: the children's figures are then 0 and the totals
    // equal the process's own.
    struct rusage ruChildren = {};
    getrusage(RUSAGE_SELF, &ruSelf);
    // The system counts a child here only once it has ended and been waited for, so one still
    // running adds nothing.
    if (iMode == 1)
        getrusage(RUSAGE_CHILDREN, &ruChildren);
    // Subtracted as doubles and narrowed afterwards: near 1.7 billion seconds neighbouring floats
    // lie 128 seconds apart, which would swallow a short run.
    pfig->fReal = static_cast<float>(_statsSeconds(*ptvEnd) - _statsSeconds(*ptvStart));
    pfig->fUserSelf = static_cast<float>(_statsSeconds(ruSelf.ru_utime));
    pfig->fSystSelf = static_cast<float>(_statsSeconds(ruSelf.ru_stime));
    pfig->fUserChildren = static_cast<float>(_statsSeconds(ruChildren.ru_utime));
    pfig->fSystChildren = static_cast<float>(_statsSeconds(ruChildren.ru_stime));
    // Added as doubles and rounded once, so a total may differ in its last digits from the sum of
    // the two parts shown.
    pfig->fUser = static_cast<float>(_statsSeconds(ruSelf.ru_utime) + _statsSeconds(ruChildren.ru_utime));
    pfig->fSyst = static_cast<float>(_statsSeconds(ruSelf.ru_stime) + _statsSeconds(ruChildren.ru_stime));
}

void statsCalcul(int iMode, const struct timeval* ptvStart, const struct timeval* ptvEnd)
{
    if (iMode != 0 && iMode != 1)
        return;
    _statsFigures fig;
    _statsMeasure(iMode, ptvStart, ptvEnd, &fig);
    // One buffer for each text: all the pointers are in use together when the message is
    // formatted, and a shared buffer would show one duration everywhere.
    char a[7][STATS_TEXT_SIZE];
    if (iMode == 0) {
        omsgsFMTEDO(vrku411i, _statsTimeToString(fig.fReal, a[0]), _statsTimeToString(fig.fUserSelf, a[1]),
                    _statsTimeToString(fig.fSystSelf, a[2]));
        return;
    }
    // The arguments follow the order total, own, children, first for user and then for system
    // time; they must stay in step with the message's text.
    omsgsFMTEDO(vrku412i, _statsTimeToString(fig.fReal, a[0]), _statsTimeToString(fig.fUser, a[1]),
                _statsTimeToString(fig.fUserSelf, a[2]), _statsTimeToString(fig.fUserChildren, a[3]),
                _statsTimeToString(fig.fSyst, a[4]), _statsTimeToString(fig.fSystSelf, a[5]),
                _statsTimeToString(fig.fSystChildren, a[6]));
}

void statsCalculTrace(const char* pzcLabel, int iMode, const struct timeval* ptvStart, const struct timeval* ptvEnd)
{
    if (iMode != 0 && iMode != 1)
        return;
    _statsFigures fig;
    _statsMeasure(iMode, ptvStart, ptvEnd, &fig);
    char a[7][STATS_TEXT_SIZE];
    if (iMode == 0) {
        OMSGS_TRACE("%s:\nReal time -> %s\nUser time -> %s\nSyst time -> %s\n", pzcLabel,
                    _statsTimeToString(fig.fReal, a[0]), _statsTimeToString(fig.fUserSelf, a[1]),
                    _statsTimeToString(fig.fSystSelf, a[2]));
        return;
    }
    // The runs of blanks before "Children" are part of the traced text.
    OMSGS_TRACE("%s:\nReal time -> %s\nUser time -> %s : Father -> %s,                        Children -> %s\n"
                "Syst time -> %s : Father -> %s,                        Children -> %s\n",
                pzcLabel, _statsTimeToString(fig.fReal, a[0]), _statsTimeToString(fig.fUser, a[1]),
                _statsTimeToString(fig.fUserSelf, a[2]), _statsTimeToString(fig.fUserChildren, a[3]),
                _statsTimeToString(fig.fSyst, a[4]), _statsTimeToString(fig.fSystSelf, a[5]),
                _statsTimeToString(fig.fSystChildren, a[6]));
}
