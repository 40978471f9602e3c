// Process and file tools of the base library: the fork routine through which
// every worker process of the run is started, byte swaps, reads and writes at a
// 64-bit file position that leave the file offset alone (so threads may share a
// descriptor), a hexadecimal dump under a trace word, and the inert entry points
// of a host message-formatting interface this platform lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int (*oforkProc)(void* pArg);

// The kernel sizes a process's private futex table by its thread count; when
// a new thread makes it grow, the old table holds the process's memory, and
// with it every shared segment the process has attached, until some time
// after the process has ended and been reaped. A fixed table, chosen while
// the process has one thread, never grows: what it attached goes with its
// end. Each program calls it first; oforkFork's children call it too.
void otoolsFixFutexTable() noexcept;

// Forks. The parent gets the child's id (-1 when the fork fails). The child
// creates its own permissions lock and message-module mutexes, fixes the size
// of its futex table (so that what it attached is let go by its end), runs the
// procedure, posts a non-zero result under its own id unless the procedure
// posted one itself, and exits: status 0 exactly when the result is 0 (its low
// eight bits, else the result's exit level, else 1). Never returns in the child.
// The parent learns the full result with omsgsProcessResult (omsgs.h).
pid_t oforkFork(oforkProc proc, void* pArg) noexcept;

// In a child of oforkFork that its parent's main thread forked: SIGTERM comes
// when the parent ends, at once when it has ended already, so that a parent
// killed outright takes its worker along (which would otherwise hold the
// run's connections and System V objects for ever). A worker of the run calls
// it first; a helper that finishes the run's end after its main process does
// not. Elsewhere it does nothing.
void oforkEndWithParent() noexcept;

// Threads oforkFork waits for before it forks: one created and not yet
// running may hold a lock of the allocator (the sanitizer's did), which the
// child would inherit taken for ever. The creator counts the thread before
// pthread_create; the thread counts itself off once it runs, or the creator
// does when the creation failed. So a creator need not wait for its threads
// and goes on with its set-up while they start.
void oforkThreadStarting() noexcept;
void oforkThreadRunning() noexcept;

// The exit status a child of oforkFork ends with for a result.
[[nodiscard]] int oforkExitStatus(int iResult) noexcept;

// Shared-memory segments this process removed (IPC_RMID) while a child that
// had them attached may not be detached yet: the kernel can tear down an
// ended child's address space after the child was reaped, so a removed
// segment stays listed for a while (a child of oforkFork lets go by its end:
// the wait is only a safety net then). otoolsShmRemoved notes one;
// otoolsShmWaitGone, called once every child is reaped, waits until each
// noted segment is gone (at most OTOOLS_SHM_GONE_MS in all) and forgets
// them: true when none is left. A child of oforkFork starts with none noted
// and waits for its own before it exits.
constexpr int OTOOLS_SHM_GONE_MS = 2000;
void otoolsShmRemoved(int iShmId) noexcept;
bool otoolsShmWaitGone() noexcept;

uint32_t toolsSwitchIntEndian(uint32_t ulValue) noexcept;
uint16_t toolsSwitchShortEndian(uint16_t usValue) noexcept;

// Reads ulCount bytes at the position, through interrupted and short reads:
// the count, less only at end of file, or -1 with errno.
ssize_t toolsReadFileAtPos(int fd, void* pvBuffer, size_t ulCount, int64_t llPos) noexcept;
// One pwrite at the position: the count, or -1 with errno. A short count is
// the caller's to handle.
ssize_t toolsWriteFileAtPos(int fd, const void* pvBuffer, size_t ulCount, int64_t llPos) noexcept;

// Hexadecimal lines of the buffer's first ulLen bytes, offsets from 0, as raw
// trace text under the word; nothing without a word.
void otoolsDump(const char* pzcWord, const void* pvBuffer, size_t ulLen) noexcept;

// The host formatting interface: nothing happens. __asm_FMTOPO gives 8, and
// __asm_FMTENC sets the 16-bit word its fourth argument points to to 1.
void __asm_FMTEDO(...) noexcept;
void __ref_FMTEDO(...) noexcept;
void __asm_FMTCLO(...) noexcept;
void __asm_FMTDDN(...) noexcept;
int __asm_FMTOPO(...) noexcept;
void __asm_FMTTIT(...) noexcept;
void __asm_FMTDEC(...) noexcept;
void __asm_FMTENC(void* p1, void* p2, void* p3, uint16_t* pus4) noexcept;

// True while the process exists and is neither a zombie nor dead ("pid
// (command) state" of /proc/PID/stat); false for none (pid <= 0).
bool otoolsProcessAlive(pid_t pid) noexcept;
