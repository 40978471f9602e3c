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

uint32_t _pendingFail(const char* pzcEntry)
{
    char acText[160];
    int iLen = std::snprintf(acText, sizeof acText, "db2zal: %s is not available in this build\n", pzcEntry);
    if (iLen > 0)
        omsgsPrint(acText, static_cast<uint32_t>(std::min<int>(iLen, sizeof acText - 1)));
    return PENDING_RC_NOT_AVAILABLE;
}

} // namespace

// --- Backup image reader: replaced by the module vrk3sysibm (backup catalog).
// A control file that reads a backup catalog stops at its load.
ochaine* sysibmLoadBackupCatalog(vrktask*, vrktask*, ostack*, ostack*, int, uint32_t* prc)
{
    *prc = _pendingFail("sysibmLoadBackupCatalog (backup image reader)");
    return nullptr;
}
