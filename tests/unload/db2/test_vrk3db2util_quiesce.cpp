// Quiesce and lock of a table's tablespaces, directly and through the quiesce
// server: what DB2 sees for every pair of QUIESCE and LOCK, who makes the
// calls, what the database holds quiesced in between and after; failures
// that must not leave a quiesce behind; names that must reach DB2 as they are.
#include "quiesce_fixture.h"

#include "msgs_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Calls;

const char* const kConnect[] = {"SQLSetConnectAttr(1290, 0) = 0", "SQLConnect(\"SAMPLE\") = 0"};

Calls with(const char* pzcWho, std::initializer_list<const char*> calls, bool boConnect = false)
{
    Calls v;
    if (boConnect)
        for (const char* pzc : kConnect)
            v.push_back(std::string(pzcWho) + " " + pzc);
    for (const char* pzc : calls)
        v.push_back(std::string(pzcWho) + " " + pzc);
    return v;
}

#define QDPT(table, mode) "sqluvqdp(\"DB2INST1\".\"" table "\", " #mode ") = 0"
#define TUNT(table, action) "sqluvtun(\"DB2INST1\".\"" table "\", " #action ") = 0"
#define QDP(mode) QDPT("T", mode)
#define TUN(action) TUNT("T", action)

TEST_F(Db2Quiesce, EveryPairOfOptionsOnBothPaths)
{
    struct Case
    {
        bool boQuiesce, boLock, boServer;
        Calls start, end;
        std::vector<std::string> held; // quiesced between start and end
    };
    const Case cases[] = {
        {false, false, false, {}, {}, {}},
        {true, false, false, with("self", {QDP(0), TUN(0), TUN(9), QDP(9)}, true), {}, {}},
        {false, true, false, with("self", {QDP(0), TUN(0)}, true), with("self", {TUN(9), QDP(9)}), {"T"}},
        {true, true, false, with("self", {QDP(0), TUN(0)}, true), with("self", {TUN(2), QDP(9)}), {"T"}},
        // With both options NO the server is not asked.
        {false, false, true, {}, {}, {}},
        {true, false, true, with("server", {QDP(0), TUN(0), TUN(2), QDP(9)}, true), {}, {}},
        {false, true, true, with("server", {QDP(0), TUN(0), TUN(9)}, true), with("server", {QDP(9)}), {"T"}},
        {true, true, true, with("server", {QDP(0), TUN(0), TUN(2)}, true), with("server", {QDP(9)}), {"T"}},
    };
    uses({"T"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QUIESCE ") + (c.boQuiesce ? "YES" : "NO") + ", LOCK " + (c.boLock ? "YES" : "NO") +
                     (c.boServer ? ", server" : ", direct"));
        option(TOKEN_QUIESCE, c.boQuiesce);
        option(TOKEN_LOCK, c.boLock);
        option(TOKEN_DB2SERVER, c.boServer);
        uint32_t ulRc = 0;
        pcenter = db2utilStartDB2Server(ptask, &ulRc);
        ASSERT_EQ(ulRc, 0u);
        ASSERT_EQ(pcenter != nullptr, c.boServer);
        MsgsCapture capture;

        clearLog();
        EXPECT_EQ(start("DB2INST1", "T"), 0u);
        EXPECT_EQ(quiesceCalls(), c.start);
        EXPECT_EQ(quiesced(), c.held);
        clearLog();
        EXPECT_EQ(end("DB2INST1", "T"), 0u);
        EXPECT_EQ(quiesceCalls(), c.end);
        EXPECT_EQ(quiesced(), std::vector<std::string>{});

        EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask), 0u);
        pcenter = nullptr;
        EXPECT_EQ(capture.text(), "");
        db2utilDisconnect(&henv, &hdbc);
    }
}

TEST_F(Db2Quiesce, CatalogTablesAreNeverQuiesced)
{
    option(TOKEN_QUIESCE, true);
    option(TOKEN_LOCK, true);
    for (bool boServer : {false, true}) {
        SCOPED_TRACE(boServer ? "server" : "direct");
        option(TOKEN_DB2SERVER, boServer);
        uint32_t ulRc = 0;
        pcenter = db2utilStartDB2Server(ptask, &ulRc);
        clearLog();
        EXPECT_EQ(start("SYSIBM  ", "SYSTABLES"), 0u);
        EXPECT_EQ(end("SYSIBM", "SYSTABLES"), 0u);
        EXPECT_EQ(quiesceCalls(), Calls{});
        EXPECT_EQ(henv, 0);
        EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask), 0u);
        pcenter = nullptr;
    }
}

// A start that fails after its quiesce gives the quiesce back: the caller,
// who sees the failure, resets nothing.
TEST_F(Db2Quiesce, FailedStartLeavesNothingQuiesced)
{
    struct Case
    {
        const char* pzcFault;
        bool boQuiesce, boServer;
        uint32_t ulRc;
        const char* pzcLast; // the last quiesce call of the start
    };
    const Case cases[] = {
        {"sqluvtun.0@1=-204", false, false, DB2UTIL_RC_REGISTER, QDPT("TFAIL", 9)},
        {"sqluvtun.0@1=-204", true, true, DB2UTIL_RC_REGISTER, QDPT("TFAIL", 9)},
        {"sqluvtun.9@1=-204", false, true, DB2UTIL_RC_REGISTER, QDPT("TFAIL", 9)},
        {"sqluvtun.2@1=-204", true, true, DB2UTIL_RC_REGISTER, QDPT("TFAIL", 9)},
        {"sqluvqdp.0@1=-290", true, false, DB2UTIL_RC_QUIESCE, "sqluvqdp() = -290 (injected)"},
    };
    option(TOKEN_LOCK, true);
    uses({"TFAIL"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcFault) + (c.boServer ? " server" : " direct"));
        option(TOKEN_QUIESCE, c.boQuiesce);
        option(TOKEN_DB2SERVER, c.boServer);
        db2TestFaults(c.pzcFault);
        uint32_t ulRc = 0;
        pcenter = db2utilStartDB2Server(ptask, &ulRc);
        clearLog();
        MsgsCapture capture;
        EXPECT_EQ(start("DB2INST1", "TFAIL"), c.ulRc);
        Calls calls = quiesceCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(calls.back().find(c.pzcLast), std::string::npos) << calls.back();
        EXPECT_EQ(quiesced(), std::vector<std::string>{});
        if (!c.boServer) {
            EXPECT_EQ(
                capture.text().rfind("VRKU314E ERROR WHILE QUIESCING FOR TABLE \"DB2INST1\".\"TFAIL\"\nVRKU306E ", 0),
                0u)
                << capture.text();
        }
        // The server ends with the code of its last request.
        EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask) != 0, c.boServer);
        pcenter = nullptr;
        db2TestFaults(nullptr);
        db2utilDisconnect(&henv, &hdbc);
    }
}

TEST_F(Db2Quiesce, PartitionRefusedAsTheConnectionsNodeLeavesNoHandles)
{
    option(TOKEN_LOCK, true);
    clearLog();
    MsgsCapture capture;
    EXPECT_EQ(start("DB2INST1", "T", 7), DB2UTIL_RC_NODE);
    EXPECT_EQ(henv, 0);
    EXPECT_EQ(hdbc, 0);
    EXPECT_EQ(capture.text().rfind("VRKU306E DB2 ERROR: ", 0), 0u) << capture.text();
    EXPECT_EQ(quiesceCalls(), Calls{"self SQLSetConnectAttr(1290, 7) = -1 [SQLSTATE HY024]"});
}

TEST_F(Db2Quiesce, DirectPathGoesToThePartitionAskedWithTheRunsUser)
{
    option(TOKEN_LOCK, true);
    text(TOKEN_USERNAME, "DB2INST1");
    text(TOKEN_PASS, "secret");
    uses({"TDIRECT"});
    EXPECT_EQ(start("DB2INST1", "TDIRECT", 1), 0u);
    Calls calls = quiesceCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "self SQLSetConnectAttr(1290, 1) = 0");
    EXPECT_EQ(calls[1], "self SQLConnect(\"SAMPLE\", user \"DB2INST1\") = 0");
    EXPECT_EQ(calls.back(), "self " TUNT("TDIRECT", 0));
    EXPECT_EQ(Db2Util::calls().find("secret"), std::string::npos);
    EXPECT_EQ(end("DB2INST1", "TDIRECT", 1), 0u);
    EXPECT_EQ(quiesced(), std::vector<std::string>{});
}

// Delimiters inside a name are doubled, so DB2 gets the name as it is and
// never a name the delimiters were made to change; DB2's longest names travel
// whole through the server.
TEST_F(Db2Quiesce, NamesReachDb2AsTheyAre)
{
    const std::string strLong = "LONG" + std::string(124, 'N');
    struct Case
    {
        std::string strCreator, strTable;
        bool boServer;
        uint32_t ulRc;
        std::string strLogged; // what sqluvqdp got first; empty: DB2 is not called
    };
    const Case cases[] = {
        {"DB2INST1", "T\".\"X", false, DB2UTIL_RC_QUIESCE, "\"DB2INST1\".\"T\"\".\"\"X\", 0) = -204"},
        {"DB2INST1\".\"T", "", true, DB2UTIL_RC_QUIESCE, "\"DB2INST1\"\".\"\"T\".\"\", 0) = -104"},
        {"DB2INST1", strLong, false, 0, "\"DB2INST1\".\"" + strLong + "\", 0) = 0"},
        {"DB2INST1", strLong, true, 0, "\"DB2INST1\".\"" + strLong + "\", 0) = 0"},
        {"DB2INST1", strLong + "N", true, DB2UTIL_RC_QUIESCE, ""},
    };
    option(TOKEN_QUIESCE, true);
    uses({strLong});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strCreator + "." + c.strTable + (c.boServer ? " server" : " direct"));
        option(TOKEN_DB2SERVER, c.boServer);
        uint32_t ulRc = 0;
        pcenter = db2utilStartDB2Server(ptask, &ulRc);
        clearLog();
        MsgsCapture capture;
        EXPECT_EQ(start(c.strCreator.c_str(), c.strTable.c_str()), c.ulRc);
        std::string strCalls = calls();
        size_t ulAt = strCalls.find("sqluvqdp(");
        if (c.strLogged.empty()) {
            EXPECT_EQ(ulAt, std::string::npos) << strCalls;
            EXPECT_EQ(capture.text(), "VRKU314E ERROR WHILE QUIESCING FOR TABLE \"DB2INST1\".\"" + c.strTable + "\"\n");
        } else {
            ASSERT_NE(ulAt, std::string::npos) << strCalls;
            EXPECT_EQ(strCalls.substr(ulAt + 9, c.strLogged.size()), c.strLogged);
        }
        EXPECT_EQ(quiesced(), std::vector<std::string>{});
        // Without the run's queue the server's end posts no code: what it
        // returns then says nothing of the quiesces checked above.
        (void)db2utilStopDB2Server(pcenter, ptask);
        pcenter = nullptr;
        db2utilDisconnect(&henv, &hdbc);
    }
}

} // namespace
