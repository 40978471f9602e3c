// The database configuration holder: read through an instance attach from
// the builder's database, its failures, and the empty holder of a backup.
#include "vrk3db2util.h"

#include "db2util_fixture.h"
#include "msgs_capture.h"
#include "db2api.h"
#include "ochar.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Database configuration holder ------------------------------------------------------------

class Db2UtilCfg : public Db2Util
{
protected:
    void SetUp() override
    {
        Db2Util::SetUp();
        if (HasFatalFailure())
            return;
        tokenInitKeyword();
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        ptaskUnload = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
        // UNLOAD hangs below GLOBAL so that the tests can ask from the lower task for a holder
        // kept on the upper one.
        EXPECT_EQ(vrktaskAddSubTask(ptaskGlobal, ptaskUnload), 0);
    }
    void TearDown() override
    {
        // UNLOAD was added to GLOBAL and goes with it, so it is not destroyed on its own.
        vrktaskDestroy(ptaskGlobal);
        Db2Util::TearDown();
    }
    void text(int iToken, const char* pzc)
    {
        EXPECT_EQ(vrktaskAddAtom(ptaskGlobal,
                                 vrkatomCreateChar(gapnameTotalToken[iToken],
                                                   ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850),
                                                   nullptr, nullptr)),
                  0);
    }
    // Asks from UNLOAD although the holder sits on GLOBAL, so each use also checks the search
    // upwards. A missing item reads as 0. The bytes are copied because the cell is a plain byte
    // pointer with no promise of alignment.
    uint16_t item(int iItem)
    {
        const unsigned char* puc = db2utilGetDBCfgItem(ptaskUnload, iItem);
        uint16_t us = 0;
        if (puc != nullptr)
            std::memcpy(&us, puc, 2);
        return us;
    }
    vrktask* ptaskGlobal = nullptr;
    vrktask* ptaskUnload = nullptr;
};

TEST_F(Db2UtilCfg, CodePageTerritoryAndReleaseFromTheDatabase)
{
    text(TOKEN_DBNAME, "SAMPLE");
    text(TOKEN_INSTANCE_NAME, "db2inst1");
    text(TOKEN_USERNAME, "DB2INST1");
    text(TOKEN_PASS, "secret");
    MsgsCapture capture;
    // With 1 the holder is filled from the database; with 0, as in
    // EmptyHolderTakesItemsFromItsCaller, it is created without items.
    ASSERT_EQ(db2utilCreateDBCfg(ptaskGlobal, 1), 0u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(item(DB2UTIL_CFG_CODEPAGE), 1208);
    EXPECT_EQ(item(DB2UTIL_CFG_TERRITORY), 33);
    EXPECT_EQ(item(DB2UTIL_CFG_RELEASE), 0x0B00);
    std::string strCalls = calls();
    EXPECT_NE(strCalls.find("sqlgatin(\"db2inst1\", user \"DB2INST1\") = 0"), std::string::npos) << strCalls;
    EXPECT_NE(strCalls.find("sqlgdtin() = 0"), std::string::npos) << strCalls;
    // The call log names the user of the attach but must not show the password.
    EXPECT_EQ(strCalls.find("secret"), std::string::npos);
    // Below a task that holds it: nothing asked, nothing changed.
    clearLog();
    EXPECT_EQ(db2utilCreateDBCfg(ptaskUnload, 1), 0u);
    EXPECT_EQ(vrktaskGetAtom(ptaskUnload, gapnameTotalToken[TOKEN_DBCFG]), nullptr);
    EXPECT_EQ(calls(), "");
}

TEST_F(Db2UtilCfg, FailedAttachOrReadIsReported)
{
    char acUser[256];
    // The expected message names the user the process runs as, so it is built at run time.
    ASSERT_EQ(toolsGetUserName(acUser, sizeof acUser), 0u);
    struct Case
    {
        const char* pzcWhat;
        const char* pzcDatabase;
        const char* pzcUser;
        const char* pzcFaults;
        // Only the beginning of the expected text; what DB2 adds after its code is not compared.
        std::string strMessage;
        // A refused attach is tried a second time, hence 2. When the attach works and only the
        // reading fails, it stays at 1.
        int iAttaches;
    };
    const Case cases[] = {
        // Without a user none is passed, and the message names the process's.
        {"attach refused twice", "SAMPLE", nullptr, "sqlgatin@1+=-1390",
         std::string("VRKU346E IMPOSSIBLE TO ATTACH TO INSTANCE db2inst1 USING ") + acUser +
             "\nVRKU306E DB2 ERROR: SQL1390",
         2},
        {"attach refused with a user", "SAMPLE", "DB2INST1", "sqlgatin@1+=-30082",
         "VRKU346E IMPOSSIBLE TO ATTACH TO INSTANCE db2inst1 USING DB2INST1\nVRKU306E DB2 ERROR: SQL30082N ", 2},
        {"no such database", "NOSUCH", nullptr, nullptr,
         "VRKU313E IMPOSSIBLE TO GET DATABASE CONFIGURATION FOR NOSUCH\nVRKU306E DB2 ERROR: SQL1013N ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        // text() only adds atoms, so each case starts from new tasks; otherwise the user of the
        // second case would still be there in the third, which must run without one.
        vrktaskDestroy(ptaskGlobal);
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        ptaskUnload = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
        EXPECT_EQ(vrktaskAddSubTask(ptaskGlobal, ptaskUnload), 0);
        text(TOKEN_DBNAME, c.pzcDatabase);
        text(TOKEN_INSTANCE_NAME, "db2inst1");
        // Given in every case, also without a user, so that the check below can look for it in the
        // messages.
        text(TOKEN_PASS, "hidden-pw");
        if (c.pzcUser != nullptr)
            text(TOKEN_USERNAME, c.pzcUser);
        clearLog();
        // The third case passes null and needs its attach to succeed, so the refusal of the case
        // before must no longer be in force.
        db2TestFaults(c.pzcFaults);
        MsgsCapture capture;
        // Both kinds of failure give the same return code; only the message tells the attach from
        // the reading.
        EXPECT_EQ(db2utilCreateDBCfg(ptaskGlobal, 1), DB2UTIL_RC_DBCFG);
        std::string strText = capture.text();
        EXPECT_EQ(strText.substr(0, c.strMessage.size()), c.strMessage) << strText;
        EXPECT_EQ(strText.find("hidden-pw"), std::string::npos);
        // A holder left behind would make a later creation do nothing, as one that is already
        // there is taken as it is.
        EXPECT_EQ(vrktaskGetAtom(ptaskGlobal, gapnameTotalToken[TOKEN_DBCFG]), nullptr);
        std::string strCalls = calls();
        EXPECT_EQ(db2TestCount(strCalls, "sqlgatin("), c.iAttaches) << strCalls;
        // The log writes the word user only for an attach that was given one.
        if (c.pzcUser == nullptr) {
            EXPECT_EQ(strCalls.find("user"), std::string::npos) << strCalls;
        }
        // No attachment is left behind.
        struct sqlca ca;
        // Detaching with no attachment gives -1427. For the missing database this shows that the
        // attach that did work was undone on the failure path.
        EXPECT_EQ(sqlgdtin(&ca), -1427);
    }
}

// Items are set and read through either task, and all reach the one holder on GLOBAL.
TEST_F(Db2UtilCfg, EmptyHolderTakesItemsFromItsCaller)
{
    ASSERT_EQ(db2utilCreateDBCfg(ptaskGlobal, 0), 0u);
    EXPECT_EQ(db2utilGetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE), nullptr);
    const uint16_t usCodePage = 850, usRelease = 0x0A00, usOther = 1252;
    db2utilSetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE, &usCodePage);
    db2utilSetDBCfgItem(ptaskGlobal, DB2UTIL_CFG_RELEASE, &usRelease);
    const unsigned char* pucCell = db2utilGetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE);
    // Setting an item again must write into the cell it already has, so a pointer handed out
    // earlier stays valid and shows the new value. A holder that merely kept its callers' pointers
    // would return another address here.
    db2utilSetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE, &usOther);
    EXPECT_EQ(db2utilGetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE), pucCell);
    EXPECT_EQ(item(DB2UTIL_CFG_CODEPAGE), 1252);
    EXPECT_EQ(item(DB2UTIL_CFG_RELEASE), 0x0A00);
    // Setting its neighbours does not bring an item into being: one never set stays null.
    EXPECT_EQ(db2utilGetDBCfgItem(ptaskUnload, DB2UTIL_CFG_TERRITORY), nullptr);
}

TEST_F(Db2UtilCfg, ItemsOutsideTheHolderAreInvariants)
{
    const uint16_t us = 1;
    // No holder exists yet on UNLOAD or above it, which is an assertion and not a null result.
    // EXPECT_DEATH runs the call in a child process, so the tasks here are unchanged and the
    // holder can be created next.
    EXPECT_DEATH(db2utilGetDBCfgItem(ptaskUnload, DB2UTIL_CFG_CODEPAGE), "patom != NULL");
    ASSERT_EQ(db2utilCreateDBCfg(ptaskGlobal, 0), 0u);
    // DB2UTIL_NBITEMCFG is the first index past the items, so these two calls check the exact edge
    // for writing and for reading.
    EXPECT_DEATH(db2utilSetDBCfgItem(ptaskGlobal, DB2UTIL_NBITEMCFG, &us), "iIdItem < DB2UTIL_NBITEMCFG");
    EXPECT_DEATH(db2utilGetDBCfgItem(ptaskGlobal, DB2UTIL_NBITEMCFG), "iIdItem < DB2UTIL_NBITEMCFG");
}

} // namespace
