// The daemon under the failing allocator: db2zaldm's own start-up over the
// library's objects, linked with the allocation wrappers of support/failalloc.h
// and with --wrap around close_range and listen. With ZAL_FAILALLOC_STEP=start
// its start-up is armed from main's first call (close_range) up to its first
// listen: ZAL_FAILALLOC_AT=n fails its n-th allocation (0 only counts), and the
// line "<pid> <allocations> <hit> <listening 0|1>" goes to ZAL_FAILALLOC_COUNT
// when it listens or ends before.
#include "failalloc.h"

#include <cstdlib>
#include <cstring>

extern "C" {
int __real_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags);
int __real_listen(int iFd, int iBacklog);
int __wrap_listen(int iFd, int iBacklog);
}

namespace {

bool gboArmed = false;

void _report(bool boListening)
{
    if (!gboArmed)
        return;
    gboArmed = false;
    failallocReportCount(boListening ? 1 : 0);
}

// ICU's first default locale and its first resource bundle crash and leak
// inside ICU when memory runs out: only the program's own allocations fail.
void _armTheStartUp()
{
    static bool boStarted = false;
    const char* pzcStep = std::getenv("ZAL_FAILALLOC_STEP");
    if (boStarted || pzcStep == nullptr || std::strcmp(pzcStep, "start") != 0)
        return;
    boStarted = true;
    std::atexit([] { _report(false); });
    failallocCountIcu(false);
    const char* pzcAt = std::getenv("ZAL_FAILALLOC_AT");
    failallocArm(pzcAt != nullptr ? std::strtoull(pzcAt, nullptr, 10) : 0);
    gboArmed = true;
}

} // namespace

extern "C" int __wrap_close_range(unsigned int uFirst, unsigned int uLast, int iFlags)
{
    int iRc = __real_close_range(uFirst, uLast, iFlags);
    _armTheStartUp();
    return iRc;
}

extern "C" int __wrap_listen(int iFd, int iBacklog)
{
    _report(true);
    return __real_listen(iFd, iBacklog);
}
