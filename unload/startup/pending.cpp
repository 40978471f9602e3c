// Entry points of subsystems not built yet. Each says, when called, that it is
// not available in this build and fails with PENDING_RC_NOT_AVAILABLE (none for
// the control object). Every change that builds one of those modules removes
// its entries here; the file goes when the system is complete.
#include "pending.h"

#include "omsgs.h"
#include "vrkts.h"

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

// --- DB2 client services: replaced by the module vrk3db2util.
// vrk3db2util.
uint32_t db2utilGetAuthorizations(const char*, const char*, vrktask*, int, int*)
{
    return _pendingFail("db2utilGetAuthorizations (DB2 client services)");
}

// vrk3db2util: no quiesce server can run in this build, so an end of run has
// nothing to stop; the server goes on serving.
int db2utilEndingProcDB2Server(omsgsMessage*)
{
    return 0;
}

// --- Control step: replaced by the module vrkcontrol.
vrkcontrol* vrkcontrolCreate(vrktask*, vrktask*)
{
    _pendingFail("vrkcontrolCreate (control step)");
    return nullptr;
}

// vrkcontrol.
uint32_t vrkcontrolControl(vrkcontrol*)
{
    return _pendingFail("vrkcontrolControl (control step)");
}

// vrkcontrol.
void vrkcontrolDestroy(vrkcontrol*) {}

// --- Run step: replaced by the module vrkurun.
uint32_t vrkurunRun(vrkcontrol*)
{
    return _pendingFail("vrkurunRun (run step)");
}

// --- Backup image reader: replaced by the module vrkbk, which gives the
// storage layer its creator of access objects over a backup image.
static vrkts* _pendingCreateFromBackup(void*, int16_t, uint16_t, uint32_t, uint32_t, const ochar*, uint32_t* pulRc)
{
    *pulRc = _pendingFail("vrktsCreateFromBackup (backup image reader)");
    return nullptr;
}

static const vrktsBackupCreateProc gprocNoBackupCreator = vrktsSetBackupCreator(_pendingCreateFromBackup);

// --- Catalog, reached through column descriptors. Weak, so that the test
// programs' stand-ins take their place.
struct SYSTABLES;
struct SYSCOLUMNS;

// Catalog of a backup image (vrk3sysibm).
__attribute__((weak)) ochar* sysibmGetDefaultValue(SYSTABLES*, SYSCOLUMNS*)
{
    _pendingFail("sysibmGetDefaultValue (catalog)");
    return nullptr;
}
