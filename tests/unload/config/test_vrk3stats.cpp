/*
 * Checks the time figures given at the end of a run: the text of a duration, the message that
 * statsCalcul prints for its mode, and the time stamp. Messages are caught by a MsgsCapture and
 * matched against patterns, since processor times differ from run to run while the real time
 * follows from the two timevals passed in. For mode 1 a child process is made and waited for
 * first, so that the children's share has something to show.
 */
#include "vrk3stats.h"
#include "vrk3stats_int.h"

#include "msgs_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Stats, DurationTexts)
{
    struct Case
    {
        float fSeconds;
        const char* pzcExpected;
    };
    // The fractions are exact in binary, so all six decimals can be compared. For example, 3725.5
    // is 62 times 60 plus 5.5.
    const Case cases[] = {
        {75.25f, "1m15.250000s"}, {0.5f, "0m0.500000s"}, {3725.5f, "62m5.500000s"}, // minutes are not folded into hours
        {60.0f, "1m0.000000s"},   {0.0f, "0m0.000000s"},
    };
    for (const Case& c : cases) {
        char ac[STATS_TEXT_SIZE];
        EXPECT_STREQ(_statsTimeToString(c.fSeconds, ac), c.pzcExpected);
    }
}

TEST(Stats, EndOfRunMessagesByMode)
{
    struct timeval tvStart = {1000, 250000};
    // From 1000.25 to 1075.5 seconds is 75.25, which has to print as 1m15.250000s; the
    // microseconds of the start are larger than zero so that they must be subtracted too.
    struct timeval tvEnd = {1075, 500000};
    MsgsCapture capture;
    statsCalcul(2, &tvStart, &tvEnd);
    statsCalcul(-1, &tvStart, &tvEnd);
    // Modes 2 and -1 print nothing. This is checked before mode 0 runs, so the text matched below
    // is that of mode 0.
    EXPECT_EQ(capture.text(), "");

    statsCalcul(0, &tvStart, &tvEnd);
    std::string s = capture.text();
    EXPECT_TRUE(
        std::regex_match(s, std::regex("VRKU411I ZAL SUCCESSFULLY ENDED: REAL TIME -> 1m15\\.250000s\n"
                                       "USER TIME -> \\d+m\\d+\\.\\d{6}s\nSYSTEM TIME -> \\d+m\\d+\\.\\d{6}s\n")))
        << s;
}

TEST(Stats, ChildrenTimesAddUpAfterTheyAreWaitedFor)
{
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // Burn some processor time so the children's share is not zero.
        volatile unsigned long ul = 0;
        for (unsigned long i = 0; i < 300000000ul; i++)
            ul = ul + i;
        // _exit leaves at once, without running the exit handlers or flushing the output buffers
        // that the child inherited from the test process.
        _exit(0);
    }
    int iStatus = 0;
    // The system adds a child's processor time to its parent's children figures once it has been
    // waited for, so this must come before statsCalcul.
    waitpid(pid, &iStatus, 0);

    struct timeval tvStart = {0, 0};
    struct timeval tvEnd = {1, 0};
    MsgsCapture capture;
    statsCalcul(1, &tvStart, &tvEnd);
    std::string s = capture.text();
    std::smatch m;
    // Groups 1 and 2 are the minutes and seconds of the total user time, 3 and 4 the father's, 5
    // and 6 the children's. The test stops on a mismatch, as the groups would be empty and
    // std::stod would throw.
    ASSERT_TRUE(std::regex_match(s, m,
                                 std::regex("VRKU412I ZAL SUCCESSFULLY ENDED: REAL TIME -> 0m1\\.000000s\n"
                                            "USER TIME -> (\\d+)m([\\d.]+)s : FATHER -> (\\d+)m([\\d.]+)s, "
                                            "CHILDREN -> (\\d+)m([\\d.]+)s\n"
                                            "SYSTEM TIME -> .*\n")))
        << s;
    // Each printed figure is rounded to six decimals, so the three together can be off by 1.5e-6,
    // which the 2e-6 of the tolerance below covers.
    double dTotal = std::stod(m[1]) * 60 + std::stod(m[2]);
    double dFather = std::stod(m[3]) * 60 + std::stod(m[4]);
    double dChildren = std::stod(m[5]) * 60 + std::stod(m[6]);
    EXPECT_GT(dChildren, 0.0);
    // The figures are single-precision seconds: in a process that has already
    // run for a while (all suites in one process) their sum is exact to a few
    // units of the float's last place only.
    EXPECT_NEAR(dTotal, dFather + dChildren, 2e-6 + 3 * std::numeric_limits<float>::epsilon() * dTotal);
}

TEST(Stats, StampWithAndWithoutText)
{
    // Starts at zero, so a positive tv_sec shows that the call filled it in even though no text
    // was asked for.
    struct timeval tv = {0, 0};
    statsRecupTime(&tv, nullptr);
    EXPECT_GT(tv.tv_sec, 0);
    char ac[STATS_STAMP_SIZE];
    statsRecupTime(&tv, ac);
    EXPECT_TRUE(std::regex_match(ac, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"))) << ac;
}

} // namespace
