// Collects the trace and debug lines that this process writes under the given
// words while the capture lives: the words are selected and the in-process
// print output goes to a private file, read back by text().
#pragma once

#include <gtest/gtest.h>
#include "omsgs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class DebugCapture
{
public:
    explicit DebugCapture(std::string words)
    {
        char acDir[] = "/tmp/zaldebug.XXXXXX";
        if (mkdtemp(acDir) != nullptr)
            dir_ = acDir;
        words += " ";
        EXPECT_EQ(omsgsInitTraceSelection(words.data()), 0);
        EXPECT_EQ(omsgsInitMessageFileName((dir_ + "/sysprint").c_str()), 0);
        EXPECT_EQ(omsgsOpenSysprint(), 0);
    }
    ~DebugCapture()
    {
        omsgsCloseSysprint();
        EXPECT_EQ(omsgsInitMessageFileName(nullptr), 0);
        omsgsDestroyTraceSelection();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Everything written so far.
    std::string text() const
    {
        if (gpfileSysPrint != nullptr)
            fflush(gpfileSysPrint);
        std::ifstream in(dir_ + "/sysprint");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::string dir_;
};
