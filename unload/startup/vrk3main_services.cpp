// The table of services the control step reaches through the program: the
// backup reader's handles and, until it lands, the pending entry of the backup
// catalog.
#include "vrk3main.h"

#include "pending.h"
#include "vrkbk.h"
#include "vrkctrl.h"

namespace {

void* _mainBackupHandle(vrktask* ptaskBackup, int32_t iPartition, uint32_t* prc)
{
    return vrkbkCreateExtended(ptaskBackup, iPartition, prc);
}

int32_t _mainBackupPartition(const void* pbkHandle)
{
    return static_cast<const pbk*>(pbkHandle)->iPartition;
}

} // namespace

const vrkcontrolServices gcontrolServices = {sysibmLoadBackupCatalog, _mainBackupHandle, _mainBackupPartition};
