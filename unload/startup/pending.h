// Entry points of subsystems that this build does not have yet (none today).
// Each is defined in pending.cpp, where a comment names the module that replaces it;
// called, it says that it is not available in this build and fails, so a run
// that needs it ends with exit status 8. The declarations move to the headers
// of those modules as they land.
#pragma once

#include <cstdint>

struct vrktask;

// The failure word of an entry point that this build lacks (severity 2).
constexpr uint32_t PENDING_RC_NOT_AVAILABLE = 0x0124A0FF;
