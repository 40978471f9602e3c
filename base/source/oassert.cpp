// The assertion service: one place that reports a failed invariant and ends the
// process. The reporter is a plain pointer set once at start-up, before threads.
#include "oassert.h"

#include <cstdio>
#include <cstdlib>

static void _oassertToStderr(const char* pzcExpr, const char* pzcFile, int iLine)
{
    std::fprintf(stderr, "Assertion failed: \"%s\", file %s, line %d\n", pzcExpr, pzcFile, iLine);
    std::fflush(stderr);
}

static oassertReportProc gprocAssertReport = _oassertToStderr;

oassertReportProc oassertSetReporter(oassertReportProc procReport) noexcept
{
    oassertReportProc procOld = gprocAssertReport;
    gprocAssertReport = procReport != nullptr ? procReport : _oassertToStderr;
    return procOld;
}

void oassertFail(const char* pzcExpr, const char* pzcFile, int iLine) noexcept
{
    gprocAssertReport(pzcExpr, pzcFile, iLine);
    std::abort();
}

void oassertFailExit(const char* pzcExpr, const char* pzcFile, int iLine, int iStatus) noexcept
{
    gprocAssertReport(pzcExpr, pzcFile, iLine);
    std::exit(iStatus);
}
