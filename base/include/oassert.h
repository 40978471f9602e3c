// Internal invariants of the whole system. A failed invariant is a programming
// error: it is reported with its expression text, source file and line, then the
// process aborts. Bad input never reaches an assertion; it gets a message and a
// return code. In the libZALNet build assertions compile to nothing.
#pragma once

// Reports a failed invariant. Until the message module installs its reporter the
// report goes to standard error.
typedef void (*oassertReportProc)(const char* pzcExpr, const char* pzcFile, int iLine);

// Installs the reporter (none restores standard error); returns the previous one.
oassertReportProc oassertSetReporter(oassertReportProc procReport) noexcept;

// Reports the failure through the current reporter and aborts.
[[noreturn]] void oassertFail(const char* pzcExpr, const char* pzcFile, int iLine) noexcept;

// Reports the failure and ends the process with the given exit status instead of
// aborting. Also active in libZALNet.
[[noreturn]] void oassertFailExit(const char* pzcExpr, const char* pzcFile, int iLine, int iStatus) noexcept;

#ifdef ZAL_LIBZALNET
// The expression is neither evaluated nor lost to the compiler's checks.
#define OASSERT(expr) ((void)sizeof((expr) ? 1 : 0))
#else
#define OASSERT(expr) ((expr) ? (void)0 : oassertFail(#expr, __FILE__, __LINE__))
#endif

// An invariant that is stated only by its text.
#define OASSERT_TEXT_EXIT(text, status) oassertFailExit(text, __FILE__, __LINE__, status)
