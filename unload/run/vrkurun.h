// The run step: turns a request that the control step checked and prepared
// into output files, by worker processes forked per group of SELECTs or per
// partition, and by runs started on the other hosts of the instance.
#pragma once

#include <cstdint>
#include <sys/types.h>

struct vrkcontrol;

// Runs every UNLOAD of the control object's GLOBAL task; called once, in the
// main process, after the control step's DB2 connection is closed. The most
// severe return-code word of the run step.
[[nodiscard]] uint32_t vrkurunRun(vrkcontrol* pcontrol);

// What a partition child needs of the backup image reader: the partition of a
// handle, its start for n table parts, the dispatcher that feeds them and the
// start tokens their page readers wait for. The program registers the reader's
// operations before the run step (none registered: a partition child fails).
struct vrkurunBackupOps
{
    int32_t (*procGetPartition)(const void* pbk);
    void (*procInit)(void* pbk, int32_t iNbTablePart);
    int32_t (*procLaunchDispatcher)(void* pbk);
    void (*procPostStart)(void* pbk, int32_t iToken);
    void (*procDestroyDispatcher)(void* pbk);
    // Removes the stage files that a child process pid left when it died.
    int32_t (*procRemoveStageOf)(const void* pbk, pid_t pid);
};
// Registers the operations (a static table of the caller); returns it.
const vrkurunBackupOps* vrkurunSetBackupOps(const vrkurunBackupOps* pops);
