// Captures what the message module writes in-process: while there is no queue,
// messages go to the print output, which a temporary file stands in for.
#pragma once

#include "omsgs.h"

#include <cstdio>
#include <string>

class PrintCapture
{
public:
    PrintCapture() : pfileSaved_(gpfileSysPrint), pfile_(std::tmpfile()) { gpfileSysPrint = pfile_; }
    ~PrintCapture()
    {
        gpfileSysPrint = pfileSaved_;
        std::fclose(pfile_);
    }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    // Everything written so far.
    std::string text() const
    {
        std::fflush(pfile_);
        std::string s;
        std::rewind(pfile_);
        for (int c; (c = std::fgetc(pfile_)) != EOF;)
            s += static_cast<char>(c);
        std::fseek(pfile_, 0, SEEK_END);
        return s;
    }

    // The numbered messages among it, one per line: debug lines also reach the
    // print output while no trace selection exists.
    std::string messages() const
    {
        std::string strAll = text(), strMessages;
        for (size_t ulStart = 0; ulStart < strAll.size();) {
            size_t ulEnd = strAll.find('\n', ulStart);
            ulEnd = ulEnd == std::string::npos ? strAll.size() : ulEnd + 1;
            if (strAll.compare(ulStart, 3, "VRK") == 0)
                strMessages.append(strAll, ulStart, ulEnd - ulStart);
            ulStart = ulEnd;
        }
        return strMessages;
    }

private:
    FILE* pfileSaved_;
    FILE* pfile_;
};
