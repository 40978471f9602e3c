// A clean message module for each test: no queue, no deferred stack, no
// selection, no print output, and a private directory for files. A test may
// open a private System V queue that plays the server's end.
#pragma once

#include "omsgs.h"
#include "files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/msg.h>

class OmsgsTest : public testing::Test
{
protected:
    std::string sDir;
    int iQueue = -1;

    void SetUp() override
    {
        sDir = makeTempDir("/tmp/omsgs_test_");
        ASSERT_FALSE(sDir.empty());
        resetModule();
    }

    void TearDown() override
    {
        resetModule();
        if (iQueue != -1)
            msgctl(iQueue, IPC_RMID, nullptr);
        std::filesystem::remove_all(sDir);
    }

    static void resetModule()
    {
        gmsgid = -1;
        omsgsSetDefered(0);
        omsgsRestaureDefered(nullptr);
        omsgsCloseSysprint();
        EXPECT_EQ(omsgsInitMessageFileName(nullptr), 0);
        omsgsDestroyTraceSelection();
    }

    std::string path(const std::string& sName) const { return sDir + "/" + sName; }

    // Opens the in-process print output on a file of the test directory.
    std::string openPrintOutput()
    {
        std::string sPath = path("sysprint");
        EXPECT_EQ(omsgsInitMessageFileName(sPath.c_str()), 0);
        EXPECT_EQ(omsgsOpenSysprint(), 0);
        return sPath;
    }

    // Makes the module post to a private queue that the test reads.
    void openQueue()
    {
        iQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        ASSERT_NE(iQueue, -1);
        gmsgid = iQueue;
    }

    // Takes the next record of the given message type; the body size it came
    // with, or -1 when the queue holds none.
    ssize_t receive(omsgsMessage* pmsg, long lType = 1) const
    {
        return msgrcv(iQueue, pmsg, OMSGS_RECEIVE_SIZE, lType, IPC_NOWAIT);
    }
};
