// Entry points of subsystems that this build does not have yet: the control
// step and the run step. Each is defined in pending.cpp,
// where a comment names the module that replaces it; called, it says that it
// is not available in this build and fails, so a run that needs it ends with
// exit status 8. The declarations move to the headers
// of those modules as they land.
#pragma once

#include <cstdint>

struct vrktask;

// The failure word of an entry point that this build lacks (severity 2).
constexpr uint32_t PENDING_RC_NOT_AVAILABLE = 0x0124A0FF;

// ---------------------------------------------------------------------------
// Control step and run step.

// The control object; its first field is the GLOBAL task.
struct vrkcontrol
{
    vrktask* ptaskGlobal;
};

// Makes PARMLIB the owner of GLOBAL; none when it cannot be made.
vrkcontrol* vrkcontrolCreate(vrktask* ptaskGlobal, vrktask* ptaskParmlib);
uint32_t vrkcontrolControl(vrkcontrol* pcontrol);
void vrkcontrolDestroy(vrkcontrol* pcontrol);
uint32_t vrkurunRun(vrkcontrol* pcontrol);
