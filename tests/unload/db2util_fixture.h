// A database of two partitions made by the test-database builder for the
// tests of the DB2 client services, served by the stand-in client with its
// call log on; fault lists for the client and the log's text.
#pragma once

#include "builder_db.h"
#include "db2cli.h"
#include "files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline const char* const kDb2UtilDescription = R"JSON({
  "instance": "db2inst1", "database": "SAMPLE", "codepage": 1208, "country_code": 33,
  "release": "0x0B00",
  "partitions": [{"number": 0}, {"number": 1}],
  "users": {"DB2INST1": {"authorities": ["SYSADM", "CONNECT"], "password": "secret"},
            "DBAGRP": {"authorities": ["DBADM_GROUP"], "password": "pw"},
            "CONNONLY": {"authorities": ["CONNECT"], "password": "pw"},
            "CONNGRP": {"authorities": ["CONNECT_GROUP"], "password": "pw"},
            "CTRLONLY": {"authorities": ["SYSCTRL"], "password": "pw"},
            "LOADER": {"authorities": ["CONNECT", "LOAD"], "password": "pw"},
            "MAINTGRP": {"authorities": ["CONNECT_GROUP", "SYSMAINT_GROUP"], "password": "pw"},
            "NOCONN": {"authorities": [], "password": "pw"}},
  "tablespaces": [{"name": "USERSPACE1", "type": "SMS", "pagesize": 4096, "extentsize": 4,
                   "containers": ["SQLT0002.0"]}],
  "tables": [{"schema": "DB2INST1", "name": "T", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1], [2]]},
             {"schema": "DB2INST1", "name": "TFAIL", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TDIRECT", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TSRV0", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TSRV1", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TSIG0", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TSIG1", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TMAIN0", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TMAIN1", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TKILL", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "TEND", "tablespace": "USERSPACE1",
              "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[1]]},
             {"schema": "DB2INST1", "name": "LONGNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN",
              "tablespace": "USERSPACE1", "columns": [{"name": "C", "type": "INTEGER"}], "rows": [[3]]}]
})JSON";

inline int db2TestCount(const std::string& strText, const std::string& strWhat)
{
    int i = 0;
    for (size_t ul = strText.find(strWhat); ul != std::string::npos; ul = strText.find(strWhat, ul + 1))
        i++;
    return i;
}

// Faults of the stand-in client; its counts restart with a list it has not
// seen, so the list is taken away and noticed first.
inline void db2TestFaults(const char* pzcList)
{
    unsetenv("ZALDB2_FAULTS");
    SQLGetInfo(0, SQL_DBMS_VER, nullptr, 0, nullptr);
    if (pzcList != nullptr)
        setenv("ZALDB2_FAULTS", pzcList, 1);
}

class Db2Util : public testing::Test
{
protected:
    static inline std::string gstrDir;  // scratch directory of the process
    static inline std::string gstrOut;  // what the builder wrote
    static inline std::string gstrFail; // why the database could not be made

    static void SetUpTestSuite()
    {
        char acTemplate[] = "/tmp/db2utilXXXXXX";
        if (mkdtemp(acTemplate) == nullptr) {
            gstrFail = "no temporary directory";
            return;
        }
        gstrDir = acTemplate;
        BuilderDatabase db = builderDatabase("db2util", kDb2UtilDescription);
        gstrOut = db.strOut;
        gstrFail = db.strFail;
    }

    static void TearDownTestSuite()
    {
        if (!gstrDir.empty())
            std::filesystem::remove_all(gstrDir);
    }

    void SetUp() override
    {
        ASSERT_EQ(gstrFail, "");
        setenv("DB2INSTANCE", "db2inst1", 1);
        setenv("ZALDB2_INSTHOME", (gstrOut + "/home/db2inst1").c_str(), 1);
        unsetenv("DB2NODE");
        db2TestFaults(nullptr);
        strLog = gstrDir + "/calls.log";
        clearLog();
        setenv("ZALDB2_CALLLOG", strLog.c_str(), 1);
    }

    void TearDown() override
    {
        db2TestFaults(nullptr);
        db2utilDisconnect(&henv, &hdbc);
        unsetenv("ZALDB2_CALLLOG");
        unsetenv("DB2INSTANCE");
        unsetenv("ZALDB2_INSTHOME");
        unsetenv("DB2NODE");
    }

    std::string calls() const { return readFile(strLog); }
    // The client keeps its log open: the file is emptied, not removed.
    void clearLog() const { std::ofstream(strLog, std::ios::trunc); }

    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
    std::string strLog;
};
