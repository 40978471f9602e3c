// Private to the sources of the vrk3stats module: what its files share.
#pragma once

#include "vrk3stats.h"

// Writes the duration text of a number of seconds into the buffer of
// STATS_TEXT_SIZE bytes and returns it: 75.25 gives "1m15.250000s".
char* _statsTimeToString(float fSeconds, char* pcBuffer);
