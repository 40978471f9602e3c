// The CLI session of the DB2 client services against the stand-in client:
// connections with and without user, reuse of an open connection, and the
// retry and failure paths with faults injected into the client.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2util_fixture.h"
#include "msgs_capture.h"

#include "db2api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- CLI session ---------------------------------------------------------------------

TEST_F(Db2Util, ConnectsWithOrWithoutUser)
{
    struct Case
    {
        const char* pzcDb;
        const char* pzcUser;
        const char* pzcPassword;
        uint32_t ulRc;
        const char* pzcMessages; // start of the messages
        const char* pzcLogged;   // the connect as the client saw it
    };
    const Case cases[] = {
        {"SAMPLE", nullptr, nullptr, 0, "", "\"SAMPLE\") = 0"},
        {"SAMPLE", "DB2INST1", "secret", 0, "", "\"SAMPLE\", user \"DB2INST1\") = 0"},
        // A password without a user is not passed: the process's identity counts.
        {"SAMPLE", nullptr, "wrong", 0, "", "\"SAMPLE\") = 0"},
        {"SAMPLE", "DB2INST1", "wrong", DB2UTIL_RC_CONNECT,
         "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\nVRKU306E DB2 ERROR: SQL30082N ", "user \"DB2INST1\")"},
        {"NOSUCH", nullptr, nullptr, DB2UTIL_RC_CONNECT,
         "VRKU309E ERROR WHILE CONNECTING TO DATABASE NOSUCH\nVRKU306E DB2 ERROR: SQL1013N ", "\"NOSUCH\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcDb) + " " + (c.pzcUser ? c.pzcUser : "-"));
        clearLog();
        MsgsCapture capture;
        EXPECT_EQ(db2utilConnect(c.pzcDb, c.pzcUser, c.pzcPassword, DB2UTIL_ANY_NODE, 0, &henv, &hdbc), c.ulRc);
        std::string strText = capture.text();
        EXPECT_EQ(strText.substr(0, std::strlen(c.pzcMessages)), c.pzcMessages) << strText;
        EXPECT_EQ(db2TestCount(strText, "\n"), c.ulRc == 0 ? 0 : 2) << strText;
        EXPECT_EQ(strText.find("wrong"), std::string::npos);
        std::string strCalls = calls();
        EXPECT_EQ(db2TestCount(strCalls, "SQLConnect("), c.ulRc == 0 ? 1 : 2) << strCalls;
        EXPECT_NE(strCalls.find(c.pzcLogged), std::string::npos) << strCalls;
        if (c.ulRc != 0) {
            EXPECT_EQ(henv, 0);
            EXPECT_EQ(hdbc, 0);
        } else {
            EXPECT_NE(henv, 0);
        }
        db2utilDisconnect(&henv, &hdbc);
        EXPECT_EQ(henv, 0);
        EXPECT_EQ(hdbc, 0);
    }
}

// One connection serves the whole process: it is kept while it answers for
// the database and partition asked, and made anew otherwise.
TEST_F(Db2Util, ConnectKeepsAPairOnlyWhileItServesTheRequest)
{
    struct Step
    {
        const char* pzcDb;
        int iNode;
        const char* pzcFaults;
        bool boKept;            // the same handles, no new connect
        const char* pzcNodeSet; // the partition given to the new pair, or none
        uint32_t ulRc;
    };
    const Step steps[] = {
        {"SAMPLE", DB2UTIL_ANY_NODE, nullptr, false, nullptr, 0},
        {"SAMPLE", DB2UTIL_ANY_NODE, nullptr, true, nullptr, 0},
        // The name DB2 gives is compared as it is: another spelling connects anew.
        {"sample", DB2UTIL_ANY_NODE, nullptr, false, nullptr, 0},
        {"SAMPLE", 1, nullptr, false, "1290, 1) = 0", 0},
        {"SAMPLE", 1, nullptr, true, nullptr, 0},
        {"SAMPLE", 0, nullptr, false, "1290, 0) = 0", 0},
        {"SAMPLE", DB2UTIL_ANY_NODE, nullptr, true, nullptr, 0},
        // A connection the server dropped answers nothing, and refuses its
        // disconnect: a new one is made without a word.
        {"SAMPLE", DB2UTIL_ANY_NODE, "SQLGetInfo@1=-30081;SQLDisconnect@1=-30081", false, nullptr, 0},
        // An open pair never stands in for another database.
        {"NOSUCH", DB2UTIL_ANY_NODE, nullptr, false, nullptr, DB2UTIL_RC_CONNECT},
    };
    int iStep = 0;
    for (const Step& c : steps) {
        SCOPED_TRACE("step " + std::to_string(++iStep));
        db2TestFaults(c.pzcFaults);
        clearLog();
        SQLHDBC hdbcBefore = hdbc;
        MsgsCapture capture;
        EXPECT_EQ(db2utilConnect(c.pzcDb, nullptr, nullptr, c.iNode, 0, &henv, &hdbc), c.ulRc);
        std::string strCalls = calls();
        EXPECT_EQ(db2TestCount(strCalls, "SQLConnect("), c.boKept ? 0 : c.ulRc == 0 ? 1 : 2) << strCalls;
        EXPECT_EQ(db2TestCount(strCalls, "SQLSetConnectAttr("), c.pzcNodeSet != nullptr ? 1 : 0) << strCalls;
        if (c.pzcNodeSet != nullptr) {
            EXPECT_NE(strCalls.find(c.pzcNodeSet), std::string::npos) << strCalls;
        }
        if (c.boKept) {
            EXPECT_EQ(hdbc, hdbcBefore);
        }
        std::string strText = capture.text();
        EXPECT_EQ(strText.substr(0, 50), c.ulRc == 0 ? "" : "VRKU309E ERROR WHILE CONNECTING TO DATABASE NOSUCH")
            << strText;
        EXPECT_EQ(henv != 0, c.ulRc == 0);
    }
}

TEST_F(Db2Util, FailuresOfTheConnectAreReportedAndLeaveNoHandle)
{
    struct Case
    {
        const char* pzcFaults;
        uint32_t ulRc;
        const char* pzcMessages;
    };
    const Case cases[] = {
        // The second try, a second later, succeeds: nothing to say.
        {"SQLConnect@1=-30082", 0, ""},
        {"SQLConnect@1=-30082;SQLConnect@2=-1013", DB2UTIL_RC_CONNECT,
         "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\nVRKU306E DB2 ERROR: SQL1013N "},
        // No diagnostics behind an invalid handle: the message alone.
        {"SQLConnect@1+=rc:-2", DB2UTIL_RC_CONNECT, "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\n"},
        {"SQLAllocHandle.ENV@1=-1", DB2UTIL_RC_ENV, "VRKU307E ERROR WHILE ALLOCATING ENVIRONMENT HANDLE\n"},
        {"SQLAllocHandle.DBC@1=-1", DB2UTIL_RC_DBC,
         "VRKU308E ERROR WHILE ALLOCATING CONNEXION HANDLE\nVRKU306E DB2 ERROR: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcFaults);
        db2TestFaults(c.pzcFaults);
        MsgsCapture capture;
        uint32_t ulRc = db2utilConnect("SAMPLE", "DB2INST1", "secret", DB2UTIL_ANY_NODE, 0, &henv, &hdbc);
        EXPECT_EQ(ulRc, c.ulRc);
        std::string strText = capture.text();
        EXPECT_EQ(strText.substr(0, std::strlen(c.pzcMessages)), c.pzcMessages) << strText;
        EXPECT_EQ(db2TestCount(strText, "\n"),
                  db2TestCount(c.pzcMessages, "\n") + (strText.size() > std::strlen(c.pzcMessages)))
            << strText;
        // Severity 2: the run ends with exit status 8.
        EXPECT_EQ(ulRc == 0 ? 0u : (ulRc & 0x7000) >> 10, ulRc == 0 ? 0u : 8u);
        EXPECT_EQ(henv != 0, ulRc == 0);
        EXPECT_EQ(hdbc != 0, ulRc == 0);
        db2TestFaults(nullptr);
        db2utilDisconnect(&henv, &hdbc);
    }
}

TEST_F(Db2Util, DisconnectReportsAFailureAndStillFrees)
{
    MsgsCapture capture;
    db2utilDisconnect(&henv, &hdbc);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(calls(), "");

    ASSERT_EQ(db2utilConnect("SAMPLE", nullptr, nullptr, DB2UTIL_ANY_NODE, 0, &henv, &hdbc), 0u);
    db2TestFaults("SQLDisconnect@1=-30081");
    db2utilDisconnect(&henv, &hdbc);
    std::string strText = capture.text();
    EXPECT_EQ(strText.rfind("VRKU310E ERROR WHILE DISCONNECTING FROM DATABASE SAMPLE\nVRKU306E DB2 ERROR: ", 0), 0u)
        << strText;
    EXPECT_EQ(henv, 0);
    EXPECT_EQ(hdbc, 0);
    EXPECT_NE(calls().find("SQLFreeHandle"), std::string::npos);
}

TEST_F(Db2Util, InstanceIsVerifiedByAnEnvironmentHandle)
{
    EXPECT_EQ(db2utilVerifyInstance(), 0u);
    db2TestFaults("SQLAllocHandle.ENV@1=-1");
    EXPECT_EQ(db2utilVerifyInstance(), DB2UTIL_RC_ENV);
}

TEST_F(Db2Util, SqlcaTextIsOneMessageLine)
{
    struct sqlca ca;
    std::memset(&ca, 0, sizeof ca);
    uint16_t usCount = 0, usHandle = 0;
    std::string strNone = gstrDir + "/none";
    ASSERT_EQ(sqlgdosd(static_cast<uint16_t>(strNone.size()), &ca, &usCount, &usHandle, strNone.data()), -1031);
    MsgsCapture capture;
    _db2utilGetErrorInfo(&ca);
    std::string strText = capture.text();
    EXPECT_EQ(strText.rfind("VRKU306E DB2 ERROR: SQL1031N ", 0), 0u) << strText;
    EXPECT_EQ(db2TestCount(strText, "\n"), 1) << strText;
    EXPECT_NE(strText[strText.size() - 2], '\n');
    // An SQLCA the client cannot format still names its SQLCODE.
    struct sqlca caEmpty;
    std::memset(&caEmpty, 0, sizeof caEmpty);
    caEmpty.sqlcode = -99999;
    MsgsCapture captureEmpty;
    _db2utilGetErrorInfo(&caEmpty);
    EXPECT_NE(captureEmpty.text().find("VRKU306E DB2 ERROR: "), std::string::npos);
}

} // namespace
