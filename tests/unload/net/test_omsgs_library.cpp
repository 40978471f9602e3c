// The message module as the library carries it: each process writes its own
// lines. A print output that takes no more of them is told once, the later
// lines are dropped until a print output is opened again, and the module's
// end says that lines were lost.
#include "omsgs.h"

#include "files.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// How a case gives the process a print output that takes nothing.
enum class Lost
{
    FullFile,   // a named print output on a device that is always full
    PipeStderr, // standard error as the print output, a pipe whose reader left
};

struct Outcome
{
    int iStatus = -1;
    std::string strStderr; // what the process said on standard error
    std::string strAfter;  // the print output opened after the loss
    std::string strEnds;   // the module's end codes, one a line
};

Outcome runLosing(Lost lost, const std::string& strDir)
{
    pid_t pid = forkRun([&] {
        int iErr = open((strDir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (iErr < 0 || dup2(iErr, 2) != 2)
            return 1;
        close(iErr);
        if (lost == Lost::FullFile) {
            if (omsgsInitMessageFileName("/dev/full") != 0)
                return 2;
        } else {
            int aiPipe[2];
            if (pipe(aiPipe) != 0 || dup2(aiPipe[1], 2) != 2)
                return 3;
            close(aiPipe[0]);
            close(aiPipe[1]);
            signal(SIGPIPE, SIG_IGN);
            gpfileSysPrint = stderr;
        }
        for (int i = 0; i < 3; i++)
            omsgsFMTEDO("VRK0000I : %s\n", "lost");
        if (omsgsInitMessageFileName((strDir + "/after").c_str()) != 0)
            return 4;
        omsgsFMTEDO("VRK0000I : %s\n", "kept");
        FILE* pfile = std::fopen((strDir + "/ends").c_str(), "w");
        if (pfile == nullptr)
            return 5;
        std::fprintf(pfile, "%d\n", omsgsDestroyModule(-1));
        std::fprintf(pfile, "%d\n", omsgsDestroyModule(-1));
        std::fclose(pfile);
        return 0;
    });
    Outcome out;
    EXPECT_TRUE(waitChild(pid, &out.iStatus, 10000));
    out.strStderr = lost == Lost::FullFile ? readFile(strDir + "/stderr") : "";
    out.strAfter = readFile(strDir + "/after");
    out.strEnds = readFile(strDir + "/ends");
    return out;
}

TEST(OmsgsLibrary, PrintOutputThatTakesNoMoreLinesIsToldOnceAndFailsTheEnd)
{
    struct Case
    {
        const char* pzcName;
        Lost lost;
        const char* pzcStderr; // standard error lost with the lines: the system log is told
    };
    const Case cases[] = {
        {"a full file", Lost::FullFile, "VRKU347E write FAILURE ON FILE /dev/full (No space left on device)\n"},
        {"standard error on a pipe without a reader", Lost::PipeStderr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::string strDir = makeTempDir("omsgs_library");
        ASSERT_FALSE(strDir.empty());
        Outcome out = runLosing(c.lost, strDir);
        ASSERT_TRUE(WIFEXITED(out.iStatus) && WEXITSTATUS(out.iStatus) == 0) << "status 0x" << std::hex << out.iStatus;
        EXPECT_EQ(out.strStderr, c.pzcStderr);
        EXPECT_EQ(out.strAfter, "VRK0000I : kept\n");
        // The loss is the end's once; a second end has nothing to say.
        EXPECT_EQ(out.strEnds, std::to_string(OMSGS_E_PRINT) + "\n0\n");
        std::filesystem::remove_all(strDir);
    }
}

} // namespace
