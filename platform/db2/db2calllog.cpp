// Test hooks of the stand-in client, both named by environment variables so
// that they reach forked children and programs started by a test:
//   ZALDB2_CALLLOG=file   every call appends one line "<pid> <call and result>"
//   ZALDB2_FAULTS=list    calls fail on purpose, items separated by ',' or ';':
//       CALL[.QUALIFIER]@N[+]=VALUE
//     CALL is the function name (SQLConnect, sqluvqdp ...); SQLAllocHandle and
//     SQLFreeHandle also take the qualifiers ENV, DBC and STMT, sqluvqdp its
//     mode and sqluvtun its action (sqluvtun.2 the registration complete). N is the
//     occurrence (1 the first call in this process), N+ every call from the
//     N-th on. VALUE is an SQLCODE (the call fails with it: SQL_ERROR and a
//     diagnostic record for a CLI call, the SQLCA for an administrative call),
//     or rc:V for a CLI call that returns V with no diagnostic record.
// Occurrences are counted per process from the moment the list was last
// changed; a forked child goes on from its parent's counts.
#include "db2int.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct FaultItem
{
    std::string strCall;
    unsigned uOccurrence;
    bool boFromOn;
    db2Fault fault;
};

std::mutex gmutexHooks;
std::string gstrFaultSpec;
bool gboFaultSpecSet = false;
std::vector<FaultItem> gvFaults;
std::map<std::string, unsigned> gmapCounts;

std::string gstrLogPath;
int gfdLog = -1;

bool _parseInt(std::string_view sv, int32_t* pi)
{
    const char* p = sv.data();
    if (!sv.empty() && *p == '+')
        p++;
    auto [pEnd, ec] = std::from_chars(p, sv.data() + sv.size(), *pi);
    return ec == std::errc() && pEnd == sv.data() + sv.size();
}

// Items that do not parse are reported once on standard error and ignored:
// a test that mistypes its fault sees it.
void _parseFaults(const std::string& strSpec)
{
    gvFaults.clear();
    size_t uStart = 0;
    while (uStart <= strSpec.size()) {
        size_t uEnd = strSpec.find_first_of(",;", uStart);
        if (uEnd == std::string::npos)
            uEnd = strSpec.size();
        std::string_view svItem(strSpec.data() + uStart, uEnd - uStart);
        uStart = uEnd + 1;
        while (!svItem.empty() && svItem.front() == ' ')
            svItem.remove_prefix(1);
        while (!svItem.empty() && svItem.back() == ' ')
            svItem.remove_suffix(1);
        if (svItem.empty())
            continue;
        size_t uAt = svItem.find('@');
        size_t uEq = svItem.find('=');
        FaultItem item{};
        bool boOk = uAt != svItem.npos && uEq != svItem.npos && uAt < uEq && uAt > 0;
        if (boOk) {
            item.strCall = std::string(svItem.substr(0, uAt));
            std::string_view svOcc = svItem.substr(uAt + 1, uEq - uAt - 1);
            if (!svOcc.empty() && svOcc.back() == '+') {
                item.boFromOn = true;
                svOcc.remove_suffix(1);
            }
            int32_t iOcc = 0;
            boOk = _parseInt(svOcc, &iOcc) && iOcc >= 1;
            item.uOccurrence = (unsigned)iOcc;
            std::string_view svValue = svItem.substr(uEq + 1);
            if (svValue.substr(0, 3) == "rc:") {
                item.fault.bRaw = true;
                svValue.remove_prefix(3);
            }
            boOk = boOk && _parseInt(svValue, &item.fault.iValue);
        }
        if (boOk)
            gvFaults.push_back(item);
        else
            std::fprintf(stderr, "ZALDB2_FAULTS: item not understood: %.*s\n", (int)svItem.size(), svItem.data());
    }
}

// Re-reads the list when the variable changed; counts restart with it.
void _refreshFaults()
{
    const char* pzc = std::getenv("ZALDB2_FAULTS");
    bool boSet = pzc != nullptr && *pzc != 0;
    if (boSet == gboFaultSpecSet && (!boSet || gstrFaultSpec == pzc))
        return;
    gboFaultSpecSet = boSet;
    gstrFaultSpec = boSet ? pzc : "";
    gmapCounts.clear();
    _parseFaults(gstrFaultSpec);
}

bool _match(const std::string& strKey, db2Fault* pfault)
{
    unsigned uCount = ++gmapCounts[strKey];
    for (const FaultItem& item : gvFaults) {
        if (item.strCall != strKey)
            continue;
        if (uCount == item.uOccurrence || (item.boFromOn && uCount >= item.uOccurrence)) {
            *pfault = item.fault;
            return true;
        }
    }
    return false;
}

} // namespace

bool db2FaultCheck(const char* pzcCall, const char* pzcQualifier, db2Fault* pfault)
{
    std::lock_guard lock(gmutexHooks);
    _refreshFaults();
    if (!gboFaultSpecSet)
        return false;
    bool boHit = _match(pzcCall, pfault);
    if (pzcQualifier) {
        std::string strKey = std::string(pzcCall) + "." + pzcQualifier;
        db2Fault faultQ;
        if (_match(strKey, &faultQ) && !boHit) {
            *pfault = faultQ;
            boHit = true;
        }
    }
    return boHit;
}

bool db2HooksArmed(bool boRead)
{
    static std::atomic<bool> gboArmed{false};
    if (boRead) {
        const char* pzcFaults = std::getenv("ZALDB2_FAULTS");
        const char* pzcLog = std::getenv("ZALDB2_CALLLOG");
        gboArmed.store((pzcFaults != nullptr && *pzcFaults != 0) || (pzcLog != nullptr && *pzcLog != 0),
                       std::memory_order_relaxed);
    }
    return gboArmed.load(std::memory_order_relaxed);
}

bool db2LogEnabled()
{
    const char* pzc = std::getenv("ZALDB2_CALLLOG");
    return pzc != nullptr && *pzc != 0;
}

void db2LogCall(const char* pzcFormat, ...)
{
    const char* pzcPath = std::getenv("ZALDB2_CALLLOG");
    if (!pzcPath || !*pzcPath)
        return;
    char acLine[1024];
    int iHead = std::snprintf(acLine, sizeof acLine, "%ld ", (long)getpid());
    va_list ap;
    va_start(ap, pzcFormat);
    int iBody = std::vsnprintf(acLine + iHead, sizeof acLine - iHead - 1, pzcFormat, ap);
    va_end(ap);
    size_t uLen = iHead + std::min<size_t>(iBody < 0 ? 0 : iBody, sizeof acLine - iHead - 2);
    acLine[uLen++] = '\n';

    std::lock_guard lock(gmutexHooks);
    if (gfdLog < 0 || gstrLogPath != pzcPath) {
        if (gfdLog >= 0)
            close(gfdLog);
        // Appended to by every process of a test; never through a link.
        gfdLog = open(pzcPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        gstrLogPath = pzcPath;
    }
    if (gfdLog >= 0) {
        ssize_t n = write(gfdLog, acLine, uLen);
        (void)n;
    }
}
