// Private to the sources of the omsgs module: what its files share.
#pragma once

#include "omsgs.h"

// The translation step of issuing: the format to print. A translation that
// replaces it comes back in *ppcTranslated, which the caller frees. With
// boCloseOnFailure a translation that does not convert closes the bundle.
const char* _msgsTranslate(const char* pzcFormat, char** ppcTranslated, bool boCloseOnFailure) noexcept;

// Opens a message or trace file for writing without following a symbolic link.
// A new file is created exclusively (0666 less the umask, or 0600 when private).
// An existing file is accepted for appending when it is a regular file or a
// character device; for truncating only when it is a regular file of this
// effective user with a single link, so a file planted by someone else is never
// emptied. None on failure.
FILE* _msgsOpenFile(const char* pzcPath, int iMode) noexcept;

// Builds the name of a word's trace file: "%s%s_%5.5i" from the working
// directory (ending with "/"), the word and the pid; without one, the template
// "/var/tmp/" + word + "_" + pid + ".XXXXXX", whose last six characters the
// server makes unique when it creates the file. Returns 0, or -1 when the name
// does not fit (at most 511 characters).
[[nodiscard]] int _msgsTraceFileName(char* pcName, size_t ulSize, const char* pzcWord, int iPidMain,
                                     const char* pzcWorkDir) noexcept;

// Server: opens the trace file of every selected word, and closes them.
void _msgsOpenTraces(ostrdict* pstrdict, int iPidMain, const char* pzcWorkDir) noexcept;

void _msgsCloseTraces(ostrdict* pstrdict) noexcept;

// Server: writes one trace or raw record into its word's file. A prefixed line
// is "%10.10i.%5.5i.%6.6i[%s] %s" (pid, thread, *piCompteur, tNow as local
// "%H:%M:%S", text), after which *piCompteur is incremented. Returns 1 when
// written, 0 when the word is not selected or its file did not open.
[[nodiscard]] int _msgsWriteTrace(ostrdict* pstrdict, omsgsMessage* pmsg, int* piCompteur, time_t tNow) noexcept;

// A print output (the named file, or standard error for none) that took no
// more lines, said where it can still be read: standard error, unless that is
// the print output, else the system log.
void _msgsTellPrintLost(const char* pzcName, bool boPrintIsStderr, int iErrno) noexcept;

// Without a server: whether this process's own print output lost lines since
// the module started, which clears the mark.
[[nodiscard]] bool _msgsTakeLinesLost() noexcept;
