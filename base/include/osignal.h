// Interrupts of a run (SIGTERM, SIGHUP, SIGQUIT and SIGINT). The main process
// takes them: it notes the signal, names the files it leaves incomplete and
// sends SIGTERM to the worker processes it has running, then ends the run in
// order, so that its children, their System V objects and their stage
// directories are all seen to. A worker that gets one names its own files and
// dies by it. Signals ignored when the program started stay ignored.
#pragma once

#include <sys/types.h>

// Names the files this process leaves incomplete; called in a signal handler,
// so it does only what is safe there.
typedef void (*osignalNamer)(int iSignal);

// In the main process, once the message server runs (the server keeps its
// own handlers). The namer may be none.
void osignalInstall(osignalNamer procNamer) noexcept;

// The signal that interrupted the run (in a worker, the one it dies by,
// from the moment its handler starts), 0 while none did.
int osignalInterrupted() noexcept;

// Ends the process by the signal, as if it had not been caught, without a
// core for SIGQUIT (taken as SIGTERM): its starter sees how it ended.
[[noreturn]] void osignalDie(int iSignal) noexcept;

// The worker processes that an interrupt of the main process ends: recorded
// when started, forgotten when reaped, so that no signal reaches a process
// that reuses the id. At most OSIGNAL_MAX_WORKERS at once; others are ended
// by their starter when a sibling fails.
constexpr int OSIGNAL_MAX_WORKERS = 256;
void osignalAddWorker(pid_t pid) noexcept;
void osignalRemoveWorker(pid_t pid) noexcept;

// Appends the decimal digits of iValue to the buffer at *pulUsed (bounded by
// ulSize, NUL-terminated): formatting that a signal handler may do.
void osignalAppend(char* pcBuffer, size_t ulSize, size_t* pulUsed, const char* pzcText) noexcept;
void osignalAppendInt(char* pcBuffer, size_t ulSize, size_t* pulUsed, int iValue) noexcept;
