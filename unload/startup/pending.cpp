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

// --- Backup image reader: replaced by the modules vrk3sysibm (backup catalog)
// and vrkbk. A control file that reads a backup stops at the catalog load.
ochaine* sysibmLoadBackupCatalog(vrktask*, vrktask*, ostack*, ostack*, int, uint32_t* prc)
{
    *prc = _pendingFail("sysibmLoadBackupCatalog (backup image reader)");
    return nullptr;
}

// vrkbk.
void* vrkbkCreateExtended(vrktask*, int32_t, uint32_t* prc)
{
    *prc = _pendingFail("vrkbkCreateExtended (backup image reader)");
    return nullptr;
}

// vrkbk: no handle exists in this build.
int32_t vrkbkGetPartition(const void*)
{
    return -1;
}

// --- IXF format: replaced by the module vrkucixf. The control step does not
// use their results; an IXF column is refused by the run step (VRKI154E).
uint32_t vrkucixfWriteHeader(vrktask*)
{
    return _pendingFail("vrkucixfWriteHeader (IXF format)");
}

// vrkucixf.
uint32_t vrkucixfAddVirtualCol(vrktask*)
{
    return _pendingFail("vrkucixfAddVirtualCol (IXF format)");
}

const vrkcontrolServices gcontrolServicesPending = {sysibmLoadBackupCatalog, vrkbkCreateExtended, vrkbkGetPartition,
                                                    vrkucixfWriteHeader, vrkucixfAddVirtualCol};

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
