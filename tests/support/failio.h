// The failing-I/O mode of the test programs and of db2zal_failio. They are
// linked with --wrap for the file, mapping and shared-memory calls the
// project's code makes (open, read, pread, write, pwrite, fsync, close,
// rename, unlink, ftruncate, mmap, shmget and their 64-bit and *at names), so
// every such call of the project's own code comes through here; the calls of
// the sanitizer runtime, of ICU and of the C library's own streams do not.
// Once armed, the n-th call of the chosen kinds fails once (transient) or
// every call from the n-th on fails (persistent), with EIO, ENOSPC, EINTR, a
// short count, or a write torn by a device that fills inside it. A process forked while armed goes on counting from the count
// it inherited, as the failing allocator does: the same n fails its own n-th
// call too, and a sweep reaches every call of every process by going up to
// the largest count any of them saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The calls counted, each with the 64-bit and *at names of its kind.
enum FailioCall : unsigned
{
    FAILIO_OPEN,
    FAILIO_READ,
    FAILIO_PREAD,
    FAILIO_WRITE,
    FAILIO_PWRITE,
    FAILIO_FSYNC,
    FAILIO_CLOSE,
    FAILIO_RENAME,
    FAILIO_UNLINK,
    FAILIO_FTRUNCATE,
    FAILIO_MMAP,
    FAILIO_SHMGET,
    FAILIO_CALLS
};

// The name of a call, as the reports give it ("open", "pread", ...).
const char* failioCallName(unsigned ulCall);

// How an armed call fails.
enum FailioKind : unsigned
{
    FAILIO_EIO,    // -1 with EIO: every call that reaches a file
    FAILIO_ENOSPC, // -1 with ENOSPC (ENOMEM for mmap): every call that takes space
    FAILIO_EINTR,  // -1 with EINTR, nothing done: the calls a signal interrupts
    FAILIO_SHORT,  // half the bytes asked (at least one): the reads and writes
    // A write or pwrite writes half its bytes and the next one on its
    // descriptor fails with ENOSPC, so a fragment stays unless it is cut
    // back. Persistent: that file's device went bad, every later write to it
    // fails and so does every cut of it (EIO); other files are untouched.
    FAILIO_TORN,
    FAILIO_KINDS
};

const char* failioKindName(unsigned ulKind);
// The kind of a name, or FAILIO_KINDS for none.
unsigned failioKindOf(const char* pzcName);

// The calls a kind fails, one bit per FailioCall; only they are counted while
// it is armed. close never fails with EINTR: Linux releases the descriptor
// anyway, so no caller can retry it.
unsigned failioKindCalls(unsigned ulKind);

// Counts the calls of the kind from now on; the ulFail-th of them (from 1)
// fails, and with boPersistent every one after it too. 0 only counts.
void failioArm(uint64_t ulFail, unsigned ulKind, bool boPersistent);

// Narrows the armed kind to the calls of ulCalls (one bit per FailioCall):
// only they are counted and failed, so that one call can be swept alone (a
// ftruncate). ~0u, as failioArm leaves it, for every call of the kind.
void failioRestrict(unsigned ulCalls);

// The bits of a list of call names split by commas ("ftruncate,close"); 0
// when a name is no call's.
unsigned failioCallsOf(const char* pzcNames);

// Goes on counting but fails no further call (a process kept out of a sweep).
void failioSpare();

// Stops failing and counting; the number of calls of the armed kind seen.
uint64_t failioDisarm();

// Whether an armed failure has happened in this process.
bool failioHit();

// The calls of each FailioCall seen since failioArm, whatever the kind.
void failioCounts(uint64_t aulCounts[FAILIO_CALLS]);

// The calls that failed in this process, a line for each file, the first
// failure first: "pread /path/of/the/file\n" (the descriptor's file as /proc
// names it, "-" for anonymous memory); empty when none did.
std::string failioFailures();

// Appends a line to a file with the wrapped-around calls, so that a report
// neither counts nor fails. False when it cannot be written whole.
bool failioAppendRaw(const char* pzcFile, const std::string& strLine);
