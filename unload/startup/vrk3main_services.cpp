// The table of services the control step reaches through the program (the
// backup reader's handles and the catalog of a backup image), and the one
// place where the tables of higher folders go into the slots of lower ones.
#include "vrk3main.h"

#include "vrk3sqlcat.h"
#include "vrkbk.h"
#include "vrkbkcat.h"
#include "vrkstage.h"
#include "vrkcol.h"
#include "vrkctrl.h"
#include "vrkeval.h"
#include "vrknode.h"
#include "vrkucore.h"
#include "vrkurun.h"

namespace {

void* _mainBackupHandle(vrktask* ptaskBackup, int32_t iPartition, uint32_t* prc)
{
    return vrkbkCreateExtended(ptaskBackup, iPartition, prc);
}

int32_t _mainBackupPartition(const void* pbkHandle)
{
    return static_cast<const pbk*>(pbkHandle)->iPartition;
}

// The backup reader's start handshake and dispatcher, as the run step's
// partition children drive them.
void _mainBackupInit(void* pbkHandle, int32_t iNbTablePart)
{
    vrkbkInit(static_cast<pbk*>(pbkHandle), iNbTablePart);
}

[[nodiscard]] uint32_t _mainBackupLaunch(void* pbkHandle)
{
    return vrkbkLaunchDispatcher(static_cast<pbk*>(pbkHandle));
}

void _mainBackupPostStart(void* pbkHandle, uint32_t ulToken)
{
    // A start that cannot be posted is seen by the waiting side as a child that never started.
    (void)vrkbkPostStart(static_cast<pbk*>(pbkHandle), ulToken);
}

void _mainBackupDestroy(void* pbkHandle)
{
    vrkbkDestroyDispatcher(static_cast<pbk*>(pbkHandle));
}

[[nodiscard]] int32_t _mainBackupRemoveStageOf(const void* pbkHandle, pid_t pid)
{
    return static_cast<int32_t>(vrkstageRemoveRunDirsOf(static_cast<const pbk*>(pbkHandle)->pzcStageDir, pid));
}

void _mainBackupHandleDestroy(void* pbkHandle)
{
    vrkbkDestroyExtended(static_cast<pbk*>(pbkHandle));
}

const vrkcontrolBackupOps gbackupOps = {_mainBackupPartition, _mainBackupHandleDestroy, _mainBackupInit,
                                        _mainBackupLaunch,    _mainBackupPostStart,     _mainBackupDestroy,
                                        vrkbkCreateTs,        _mainBackupRemoveStageOf};

} // namespace

const vrkcontrolServices gcontrolServices = {sysibmLoadBackupCatalog, _mainBackupHandle, &gbackupOps};

uint32_t vrk3mainRegisterSlots()
{
    vrkucoreRegisterSlots();
    vrkcolRegisterSlots();
    vrknodeRegisterSlots();
    vrkevalRegisterSlots();
    sqlcatRegisterSlots();
    vrkcontrolRegisterSlots();
    return vrkucoreInitModule();
}
