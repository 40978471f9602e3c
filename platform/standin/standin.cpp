// Fault lists and call logs of the stand-in libraries (see standin.h). The
// hooks' lock is taken around fork, so that a child forked while another
// thread logs never inherits it held.
#include "standin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Accepts the text only when the whole of it is one number: "12" passes, while "12x", "+" alone
// and empty text fail. std::from_chars takes no leading plus sign, so that is stepped over first.
// A false result can still leave a value in *pll.
bool _parseNumber(std::string_view sv, int64_t* pll)
{
    const char* p = sv.data();
    if (!sv.empty() && *p == '+')
        p++;
    auto [pEnd, ec] = std::from_chars(p, sv.data() + sv.size(), *pll);
    return !sv.empty() && ec == std::errc() && pEnd == sv.data() + sv.size();
}

// CALL@N[+]=VALUE[:BYTES]; false when the item does not parse.
bool _parseItem(std::string_view sv, standinItem* pitem)
{
    // For example, "read@3+=-1:512" gives the call "read", occurrence 3 and every later one,
    // result -1 and 512 bytes.
    size_t uAt = sv.find('@');
    size_t uEq = sv.find('=');
    if (uAt == std::string_view::npos || uEq == std::string_view::npos || uEq < uAt || uAt == 0)
        return false;
    pitem->strCall.assign(sv.substr(0, uAt));
    std::string_view svOcc = sv.substr(uAt + 1, uEq - uAt - 1);
    // The plus sign has to come off before the number is parsed, since _parseNumber refuses
    // trailing characters.
    pitem->boFromOn = !svOcc.empty() && svOcc.back() == '+';
    if (pitem->boFromOn)
        svOcc.remove_suffix(1);
    int64_t ll = 0;
    if (!_parseNumber(svOcc, &ll) || ll < 1 || ll > 1000000000)
        return false;
    pitem->uOccurrence = static_cast<unsigned>(ll);
    std::string_view svValue = sv.substr(uEq + 1);
    size_t uColon = svValue.find(':');
    // -1 means no byte count was given, which is why an explicit negative count is refused below.
    pitem->fault.llBytes = -1;
    if (uColon != std::string_view::npos) {
        if (!_parseNumber(svValue.substr(uColon + 1), &pitem->fault.llBytes) || pitem->fault.llBytes < 0)
            return false;
        svValue = svValue.substr(0, uColon);
    }
    if (!_parseNumber(svValue, &ll) || ll < INT32_MIN || ll > INT32_MAX)
        return false;
    pitem->fault.iValue = static_cast<int32_t>(ll);
    return true;
}

// Items that do not parse are reported once on standard error and ignored:
// a test that mistypes its fault sees it.
void _parseSpec(standinHooks* phooks)
{
    // Dropping the counts with the items makes occurrences start again at 1 for the new list.
    phooks->vItems.clear();
    phooks->mapCounts.clear();
    std::string_view sv = phooks->strSpec;
    // The pieces are views into strSpec, so it must not change during this loop. Empty pieces, as
    // from a doubled or trailing separator, are skipped.
    while (!sv.empty()) {
        size_t uEnd = sv.find_first_of(",;");
        std::string_view svItem = sv.substr(0, uEnd);
        sv = uEnd == std::string_view::npos ? std::string_view() : sv.substr(uEnd + 1);
        if (svItem.empty())
            continue;
        standinItem item;
        if (_parseItem(svItem, &item))
            phooks->vItems.push_back(std::move(item));
        else
            std::fprintf(stderr, "%s: item not understood: %.*s\n", phooks->pzcFaultsVar, (int)svItem.size(),
                         svItem.data());
    }
}

// Every library's hooks, locked around fork; a fixed table, as the
// libraries are few.
standinHooks* gaphooks[4];
// Filled part of gaphooks; both are guarded by gmutexTable.
int giHooks = 0;
pthread_once_t gonceAtfork = PTHREAD_ONCE_INIT;
pthread_mutex_t gmutexTable = PTHREAD_MUTEX_INITIALIZER;

// Lock order is the table first, then the hooks in table order. Code that holds a hooks mutex must
// therefore not take gmutexTable, or a fork in another thread could deadlock with it.
void _prepareFork()
{
    pthread_mutex_lock(&gmutexTable);
    for (int i = 0; i < giHooks; i++)
        pthread_mutex_lock(&gaphooks[i]->mutex);
}

void _afterFork()
{
    for (int i = giHooks - 1; i >= 0; i--)
        pthread_mutex_unlock(&gaphooks[i]->mutex);
    pthread_mutex_unlock(&gmutexTable);
}

void _registerAtfork()
{
    // The same release handler serves parent and child, because both come out of fork with the
    // locks held.
    pthread_atfork(_prepareFork, _afterFork, _afterFork);
}

void _register(standinHooks* phooks)
{
    // Installing the handlers twice would make _prepareFork lock the same mutexes twice and hang.
    pthread_once(&gonceAtfork, _registerAtfork);
    pthread_mutex_lock(&gmutexTable);
    bool boKnown = false;
    for (int i = 0; i < giHooks; i++)
        boKnown = boKnown || gaphooks[i] == phooks;
    if (!boKnown && giHooks < static_cast<int>(sizeof(gaphooks) / sizeof(gaphooks[0])))
        gaphooks[giHooks++] = phooks;
    pthread_mutex_unlock(&gmutexTable);
}

} // namespace

bool standinFaultCheck(standinHooks* phooks, const char* pzcCall, standinFault* pfault)
{
    // Has to come before the hooks mutex is taken, to keep the lock order of _prepareFork.
    _register(phooks);
    pthread_mutex_lock(&phooks->mutex);
    bool boArmed = false;
    // The libraries' entries are C calls: the bookkeeping of injected faults
    // must not throw through them when memory runs out, it injects nothing.
    try {
        const char* pzcSpec = std::getenv(phooks->pzcFaultsVar);
        std::string strSpec = pzcSpec ? pzcSpec : "";
        // The variable is read on every call, so a changed list takes effect at once; setting the
        // same text again does not restart the counts.
        if (!phooks->boSpecSet || strSpec != phooks->strSpec) {
            phooks->strSpec = strSpec;
            phooks->boSpecSet = true;
            _parseSpec(phooks);
        }
        // A new name starts at 0, so its first call counts as 1. With "@2+" calls 2, 3 and later
        // match; the first matching item in the list wins.
        unsigned uCount = ++phooks->mapCounts[pzcCall];
        for (const standinItem& item : phooks->vItems) {
            if (item.strCall == pzcCall &&
                (uCount == item.uOccurrence || (item.boFromOn && uCount > item.uOccurrence))) {
                *pfault = item.fault;
                boArmed = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        boArmed = false;
    }
    pthread_mutex_unlock(&phooks->mutex);
    return boArmed;
}

void standinLog(standinHooks* phooks, const char* pzcFormat, ...)
{
    const char* pzcPath = std::getenv(phooks->pzcLogVar);
    if (pzcPath == nullptr || *pzcPath == '\0')
        return;
    _register(phooks);
    char acLine[1024];
    int iLen = std::snprintf(acLine, sizeof(acLine), "%ld ", static_cast<long>(getpid()));
    va_list args;
    va_start(args, pzcFormat);
    // One byte is held back for the line end.
    int iText = std::vsnprintf(acLine + iLen, sizeof(acLine) - iLen - 1, pzcFormat, args);
    va_end(args);
    if (iText < 0)
        return;
    // vsnprintf returns the untruncated length, hence the cap. With a 6-character prefix at most
    // 1016 characters of text are kept, and the line end replaces the NUL.
    iLen += std::min(iText, static_cast<int>(sizeof(acLine)) - iLen - 2);
    acLine[iLen++] = '\n';
    pthread_mutex_lock(&phooks->mutex);
    // A failed open leaves fdLog negative, so the next call tries again.
    if (phooks->fdLog < 0 || phooks->strLogPath != pzcPath) {
        if (phooks->fdLog >= 0)
            close(phooks->fdLog);
        phooks->strLogPath = pzcPath;
        // O_APPEND puts each write at the current end of a file that several processes share.
        phooks->fdLog = open(pzcPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (phooks->fdLog >= 0 && write(phooks->fdLog, acLine, iLen) != iLen)
        std::fprintf(stderr, "%s: short write to %s\n", phooks->pzcLogVar, pzcPath);
    pthread_mutex_unlock(&phooks->mutex);
}
