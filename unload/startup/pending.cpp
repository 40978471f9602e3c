// Entry points of subsystems not built yet. Each says, when called, that it is
// not available in this build and fails with PENDING_RC_NOT_AVAILABLE (none for
// the control object). Every change that builds one of those modules removes
// its entries here; the file goes when the system is complete.
#include "pending.h"

#include "omsgs.h"
#include "vrkctrl.h"
#include "vrkts.h"
#include "vrkurun.h"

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

// --- Backup image reader: replaced by the module vrkbk, which gives the run
// step's partition children the dispatcher of an image. No handle exists in
// this build, so a partition child finds none and its table parts fail.
static int32_t _pendingBackupPartition(const void*)
{
    return -1;
}

static void _pendingBackupInit(void*, int32_t) {}

static int32_t _pendingLaunchDispatcher(void*)
{
    return static_cast<int32_t>(_pendingFail("vrkbkLaunchDispatcher (backup image reader)"));
}

static void _pendingPostStart(void*, int32_t) {}

static void _pendingDestroyDispatcher(void*) {}

static const vrkurunBackupOps gurunBackupPending = {_pendingBackupPartition, _pendingBackupInit,
                                                    _pendingLaunchDispatcher, _pendingPostStart,
                                                    _pendingDestroyDispatcher};
static const vrkurunBackupOps* const gpurunBackupPending = vrkurunSetBackupOps(&gurunBackupPending);

// --- Backup image reader: replaced by the module vrkbk, which gives the
// storage layer its creator of access objects over a backup image.
static vrkts* _pendingCreateFromBackup(void*, int16_t, uint16_t, uint32_t, uint32_t, const ochar*, uint32_t* pulRc)
{
    *pulRc = _pendingFail("vrktsCreateFromBackup (backup image reader)");
    return nullptr;
}

static const vrktsBackupCreateProc gprocNoBackupCreator = vrktsSetBackupCreator(_pendingCreateFromBackup);
