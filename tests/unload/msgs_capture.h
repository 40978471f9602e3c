// Collects the messages issued while it lives: deferred mode holds them on the
// message module's stack, which the capture reads and discards.
#pragma once

#include "omsgs.h"
#include "ostack.h"

#include <string>

class MsgsCapture
{
public:
    MsgsCapture()
    {
        omsgsRestaureDefered(nullptr);
        iPrevious = omsgsSetDefered(1);
    }
    ~MsgsCapture()
    {
        omsgsRestaureDefered(nullptr);
        omsgsSetDefered(iPrevious);
    }
    MsgsCapture(const MsgsCapture&) = delete;
    MsgsCapture& operator=(const MsgsCapture&) = delete;

    // Every message issued so far, in order, as one text.
    std::string text() const
    {
        std::string s;
        if (gpstackMessage == nullptr)
            return s;
        for (uint32_t ul = 0; ul < ostackGetCount(gpstackMessage); ul++)
            s += static_cast<const char*>(ostackGetAt(gpstackMessage, ul));
        return s;
    }

private:
    int iPrevious = 0;
};
