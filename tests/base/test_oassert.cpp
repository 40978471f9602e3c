/*
 * Checks the assertion macros, mostly by death tests that match a child process's error text or
 * exit status.
 */
#include "oassert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(OassertDeath, FailureNamesExpressionFileAndLine)
{
    int iCount = 0;
    EXPECT_DEATH(OASSERT(iCount > 0), "Assertion failed: \"iCount > 0\", file .*test_oassert.cpp, line [0-9]+");
}

TEST(OassertDeath, HoldingInvariantDoesNothing)
{
    int iCount = 1;
    OASSERT(iCount > 0);
    SUCCEED();
}

static void _reportToStderrMarked(const char* pzcExpr, const char*, int)
{
    std::fprintf(stderr, "REPORTER:%s\n", pzcExpr);
}

TEST(OassertDeath, InstalledReporterIsUsed)
{
    // Installing the reporter inside the statement confines it to the child process, so other
    // tests keep the default.
    EXPECT_DEATH(
        {
            oassertSetReporter(_reportToStderrMarked);
            OASSERT(1 == 2);
        },
        "REPORTER:1 == 2");
}

TEST(OassertDeath, ExitVariantEndsWithItsStatus)
{
    EXPECT_EXIT(OASSERT_TEXT_EXIT("the scheme letter is known", 16), testing::ExitedWithCode(16),
                "the scheme letter is known");
}
