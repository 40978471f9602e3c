// Every test of the unload program leaves the process's DB2 connection as it
// found it: the control step reuses an open connection, so one that a test
// left open sent the next test's catalog queries to another database (its
// tables then "unknown"). The listener fails the test that left one and closes
// it, so that the tests after it run as they would alone.
#include "vrk3db2util.h"

#include <gtest/gtest.h>

namespace {

class ConnectionLeftListener : public testing::EmptyTestEventListener
{
    SQLHDBC hdbcBefore = 0;

    void OnTestStart(const testing::TestInfo&) override { hdbcBefore = ghdbc; }

    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (ghdbc == hdbcBefore || hdbcBefore != 0)
            return;
        ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " left its DB2 connection open";
        // What it disconnects was the test's; its word tells nothing here.
        (void)db2utilDisconnect(&ghenv, &ghdbc);
    }
};

const bool gboListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ConnectionLeftListener);
    return true;
}();

} // namespace
