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

// Names the output and LOB files this process leaves incomplete at the
// signal: the interrupt's namer (osignal.h), safe in a signal handler.
void vrkurunNameOpenFiles(int iSignal) noexcept;
