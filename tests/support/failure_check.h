// The check that every fixture running db2zal makes of each run: a run that
// fails (exit status 8 or more) has said why in an E, S or F message, not only
// in VRKU366I with a reason code.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

// Success, or a failure quoting the output, for a run's status and messages.
inline testing::AssertionResult failureExplained(int iStatus, const std::string& strOutput)
{
    if (iStatus < 8)
        return testing::AssertionSuccess();
    // Notices with an error's letter (the SELECT goes on through DB2) explain
    // nothing, and neither does the last resort of a process whose failure
    // no message explained (it names only the code): a test that meets it
    // has found a failure to explain where it is made.
    static const std::regex reError("\\bVRK[A-Z0-9]{4,5}[ESF]\\b.*");
    static const std::regex reNotExplaining(
        "^(VRKU(364|380|386)E|VRKU347E run FAILURE ON FILE (db2zal|process [0-9]+) \\(return code).*");
    for (std::sregex_iterator it(strOutput.begin(), strOutput.end(), reError), end; it != end; ++it)
        if (!std::regex_match(it->str(), reNotExplaining))
            return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exit status " << iStatus
                                       << " without an E, S or F message naming the cause:\n"
                                       << strOutput;
}
