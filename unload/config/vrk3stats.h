// Run-time statistics: elapsed and processor times of the run, the end-of-run
// messages VRKU411I and VRKU412I, clock stamps and "$STATS" trace lines. Keeps
// no state between calls; any thread may call it.
#pragma once

#include <sys/time.h>

// Bytes of a duration text ("%dm%.6fs") buffer; callers give one per text.
constexpr int STATS_TEXT_SIZE = 64;
// Bytes of a clock stamp text (14:03:07.045 and its terminator).
constexpr int STATS_STAMP_SIZE = 13;

// Takes the time of day; with a buffer of STATS_STAMP_SIZE bytes also writes it
// as local "%H:%M:%S" and "." with three digits of milliseconds.
void statsRecupTime(struct timeval* ptv, char* pcText);

// Trace line "<label> -> HH:MM:SS.<milliseconds>" under "$STATS".
void statsTimeTrace(const char* pzcLabel);

// Mode 0: VRKU411I with real, user and system time of the process; mode 1:
// VRKU412I with the children's times too; any other mode: nothing.
void statsCalcul(int iMode, const struct timeval* ptvStart, const struct timeval* ptvEnd);

// The same figures as a "$STATS" trace text under a label.
void statsCalculTrace(const char* pzcLabel, int iMode, const struct timeval* ptvStart, const struct timeval* ptvEnd);
