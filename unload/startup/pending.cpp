// Entry points of subsystems not built yet. Each says, when called, that it is
// not available in this build and fails with PENDING_RC_NOT_AVAILABLE (none for
// the control object). Every change that builds one of those modules removes
// its entries here; the file goes when the system is complete.
#include "pending.h"

#include "omsgs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Every entry fails through this; none is pending in this build.
[[maybe_unused]] uint32_t _pendingFail(const char* pzcEntry)
{
    char acText[160];
    int iLen = std::snprintf(acText, sizeof acText, "db2zal: %s is not available in this build\n", pzcEntry);
    if (iLen > 0)
        omsgsPrint(acText, static_cast<uint32_t>(std::min<int>(iLen, sizeof acText - 1)));
    return PENDING_RC_NOT_AVAILABLE;
}

} // namespace
