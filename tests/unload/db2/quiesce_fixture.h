// The quiesce tests' common ground: the task of a table part with its
// options, what the stand-in client logged of the quiesce calls (handles left
// out, so that runs compare), and the quiesces the database holds, read on a
// thread of its own so that the test thread's current connection stays the
// one the quiesce opened. The database is shared by test processes that run
// at the same time: each test quiesces tables of its own, looks at those only,
// and first releases what an earlier, broken run of it may have left.
#pragma once

#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2util_fixture.h"
#include "ochar.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class Db2Quiesce : public Db2Util
{
protected:
    void SetUp() override
    {
        Db2Util::SetUp();
        if (HasFatalFailure())
            return;
        tokenInitKeyword();
        ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
        text(TOKEN_DBNAME, "SAMPLE");
        // The server's installation directory: its record keeps it.
        setenv("TOPZAL", gstrDir.c_str(), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask), 0);
        vrktaskDestroy(ptask);
        unsetenv("TOPZAL");
        Db2Util::TearDown();
    }

    void option(int iToken, bool boYes)
    {
        vrkatomDestroy(vrktaskRemoveAtom(ptask, gapnameTotalToken[iToken]));
        EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreateInteger(gapnameTotalToken[iToken], boYes ? EBCDIC_YES : EBCDIC_NO,
                                                             nullptr, nullptr)),
                  0);
    }
    void text(int iToken, const std::string& str)
    {
        vrkatomDestroy(vrktaskRemoveAtom(ptask, gapnameTotalToken[iToken]));
        EXPECT_EQ(
            vrktaskAddAtom(ptask, vrkatomCreateChar(gapnameTotalToken[iToken],
                                                    ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), 850),
                                                    nullptr, nullptr)),
            0);
    }

    // The quiesce calls of the log, "<who> <call>" with who "self" for this
    // process and "server" for any other, and the CLI handle taken out:
    // "server sqluvqdp("DB2INST1"."T", 0) = 0".
    std::vector<std::string> quiesceCalls() const
    {
        static const std::regex reLine(
            R"re(^(\d+) ((SQLSetConnectAttr|SQLConnect|SQLDisconnect|sqluvqdp|sqluvtun)\())re"
            R"re((\d+(, |\)))?(.*)$)re");
        std::vector<std::string> v;
        std::istringstream in(calls());
        std::string strLine;
        std::string strSelf = std::to_string(getpid());
        while (std::getline(in, strLine)) {
            std::smatch m;
            if (!std::regex_match(strLine, m, reLine))
                continue;
            std::string strRest = m[5].matched && m[5].str() == ")" ? ")" + m[6].str() : m[6].str();
            v.push_back((m[1].str() == strSelf ? "self " : "server ") + m[2].str() + strRest);
        }
        return v;
    }

    // The tables of this test: what an earlier run left quiesced on them is
    // released, by either user the tests connect as.
    void uses(std::vector<std::string> vTables)
    {
        vOwnTables = std::move(vTables);
        std::thread([&] {
            for (const char* pzcUser : {static_cast<const char*>(nullptr), "DB2INST1"}) {
                SQLHENV henvQ = 0;
                SQLHDBC hdbcQ = 0;
                if (db2utilConnect("SAMPLE", pzcUser, pzcUser != nullptr ? "secret" : nullptr, DB2UTIL_ANY_NODE, 0,
                                   &henvQ, &hdbcQ) != 0)
                    continue;
                for (const std::string& strTable : vOwnTables) {
                    std::string strName = "\"DB2INST1\".\"" + strTable + "\"";
                    for (int i = 0; i < 8; i++) {
                        struct sqlca ca;
                        sqluvqdp(strName.data(), SQLU_QUIESCEMODE_RESET, nullptr, &ca);
                    }
                }
                db2utilDisconnect(&henvQ, &hdbcQ);
            }
        }).join();
        clearLog();
    }

    // Those of the test's tables whose tablespaces the database holds
    // quiesced, in name order.
    std::vector<std::string> quiesced() const
    {
        std::vector<std::string> v;
        std::thread([&] {
            SQLHENV henvQ = 0;
            SQLHDBC hdbcQ = 0;
            if (db2utilConnect("SAMPLE", nullptr, nullptr, DB2UTIL_ANY_NODE, 0, &henvQ, &hdbcQ) != 0)
                return;
            SQLHSTMT hstmt = 0;
            SQLAllocHandle(SQL_HANDLE_STMT, hdbcQ, &hstmt);
            const char* pzcQuery = "SELECT TABNAME FROM STANDIN.QUIESCE WHERE STATE <> 'NONE' ORDER BY TABNAME";
            char acName[512];
            SQLINTEGER iInd = 0;
            if (SQLPrepare(hstmt, (SQLCHAR*)pzcQuery, SQL_NTS) == SQL_SUCCESS &&
                SQLBindCol(hstmt, 1, SQL_C_CHAR, acName, sizeof acName, &iInd) == SQL_SUCCESS &&
                SQLExecute(hstmt) == SQL_SUCCESS)
                while (SQLFetch(hstmt) == SQL_SUCCESS)
                    if (std::find(vOwnTables.begin(), vOwnTables.end(), acName) != vOwnTables.end())
                        v.push_back(acName);
            SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
            db2utilDisconnect(&henvQ, &hdbcQ);
        }).join();
        return v;
    }

    uint32_t start(const char* pzcCreator, const char* pzcTable, int iPartition = 0)
    {
        ochar* pcharCreator = ocharCreateFromFixed(pzcCreator, static_cast<int>(std::strlen(pzcCreator)), 850);
        ochar* pcharTable = ocharCreateFromFixed(pzcTable, static_cast<int>(std::strlen(pzcTable)), 850);
        uint32_t ulRc = db2utilQuiesceLock(ptask, iPartition, pcharTable, pcharCreator, pcenter, &henv, &hdbc);
        ocharDestroy(pcharCreator);
        ocharDestroy(pcharTable);
        return ulRc;
    }
    uint32_t end(const char* pzcCreator, const char* pzcTable, int iPartition = 0)
    {
        ochar* pcharCreator = ocharCreateFromFixed(pzcCreator, static_cast<int>(std::strlen(pzcCreator)), 850);
        ochar* pcharTable = ocharCreateFromFixed(pzcTable, static_cast<int>(std::strlen(pzcTable)), 850);
        uint32_t ulRc = db2utilResetQuiesce(ptask, iPartition, pcharTable, pcharCreator, pcenter);
        ocharDestroy(pcharCreator);
        ocharDestroy(pcharTable);
        return ulRc;
    }

    vrktask* ptask = nullptr;
    db2utilDB2Center* pcenter = nullptr;
    std::vector<std::string> vOwnTables;
};
