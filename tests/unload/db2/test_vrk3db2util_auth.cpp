// Authorities of the run's user against the builder's users: who may run at
// all, who may lock, what becomes of the installation default of LOCK, which
// UNLOAD blocks need the quiesce server; and the authorisation step of the
// start-up over them.
#include "vrk3db2util.h"

#include "db2util_fixture.h"
#include "msgs_capture.h"
#include "ochar.h"
#include "vrk3main.h"
#include "vrk3main_int.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One UNLOAD block: each option unset (-1), NO (0) or YES (1).
struct Block
{
    int iQuiesce;
    int iLock;
    // Adds a bare BACKUP subtask below the block; a LOCK YES stated on such a block neither gets
    // refused nor needs the server.
    bool boBackup;
};

// Builds the small task tree the authority checks walk: PARMLIB with the installation defaults,
// GLOBAL below it, and UNLOAD blocks below GLOBAL that each test adds for itself.
class Db2Auth : public Db2Util
{
protected:
    void SetUp() override
    {
        Db2Util::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        tokenInitKeyword();
        ptaskParmlib = vrktaskCreateNamed(gapnameTotalToken[TOKEN_PARMLIB]);
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        // Only the upward link is set. PARMLIB does not get GLOBAL as a subtask, so the two are
        // destroyed separately and a test can replace GLOBAL while PARMLIB stays.
        ptaskGlobal->ptaskOwner = ptaskParmlib;
        integer(ptaskParmlib, TOKEN_LOCK, EBCDIC_YES);
        integer(ptaskParmlib, TOKEN_QUIESCE, EBCDIC_NO);
    }
    void TearDown() override
    {
        // Needed for a test that leaves through a failed ASSERT or, like
        // UnreadableAuthoritiesStopTheRun, does not disconnect itself.
        db2utilDisconnect(&ghenv, &ghdbc);
        vrktaskDestroy(ptaskGlobal);
        vrktaskDestroy(ptaskParmlib);
        Db2Util::TearDown();
    }
    static void integer(vrktask* ptask, int iToken, int32_t iValue)
    {
        // An earlier atom of the same name is taken out first, so an option can be set again on a
        // task that outlives one case, as LOCK on PARMLIB is.
        vrkatomDestroy(vrktaskRemoveAtom(ptask, gapnameTotalToken[iToken]));
        EXPECT_EQ(vrktaskAddAtom(ptask, vrkatomCreateInteger(gapnameTotalToken[iToken], iValue, nullptr, nullptr)), 0);
    }
    // Unlike integer(), this does not replace an earlier atom, so it belongs on a freshly made
    // task.
    static void text(vrktask* ptask, int iToken, const char* pzc)
    {
        EXPECT_EQ(
            vrktaskAddAtom(ptask, vrkatomCreateChar(gapnameTotalToken[iToken],
                                                    ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850),
                                                    nullptr, nullptr)),
            0);
    }
    void blocks(const std::vector<Block>& v)
    {
        for (const Block& b : v) {
            vrktask* ptask = vrktaskCreateNamed(gapnameTotalToken[TOKEN_UNLOAD]);
            EXPECT_EQ(vrktaskAddSubTask(ptaskGlobal, ptask), 0);
            // An unset option gets no atom at all, which is not the same as NO: the value then has
            // to come from further up, for LOCK from PARMLIB.
            if (b.iQuiesce >= 0)
                integer(ptask, TOKEN_QUIESCE, b.iQuiesce ? EBCDIC_YES : EBCDIC_NO);
            if (b.iLock >= 0)
                integer(ptask, TOKEN_LOCK, b.iLock ? EBCDIC_YES : EBCDIC_NO);
            if (b.boBackup) {
                EXPECT_EQ(vrktaskAddSubTask(ptask, vrktaskCreateNamed(gapnameTotalToken[TOKEN_BACKUP])), 0);
            }
        }
    }
    // Reads through the atom without a check; this relies on LOCK being on PARMLIB, where SetUp
    // and each table case put it.
    int32_t parmlibLock() const { return vrktaskGetAtom(ptaskParmlib, gapnameTotalToken[TOKEN_LOCK])->value.i; }

    vrktask* ptaskParmlib = nullptr;
    vrktask* ptaskGlobal = nullptr;
};

TEST_F(Db2Auth, AuthoritiesDecideWhoRunsAndWhoLocks)
{
    struct Case
    {
        const char* pzcUser;
        int boPromote;
        std::vector<Block> blocks;
        uint32_t ulRc;
        const char* pzcMessages;
        int boNeedServer;
        int32_t iParmlibLock; // the installation default afterwards
    };
    const Block inherits{-1, -1, false}, lockYes{-1, 1, false}, quiesceOnly{1, 0, false}, fromBackup{-1, 1, true};
    // CONNGRP shows the rule per block: two of its three blocks state LOCK YES, so the message
    // comes twice, while the inheriting one only turns the default to NO. The server is still
    // needed in the refused cases. NOCONN is turned away earlier, so its default stays YES and the
    // server flag stays 0 although its block states LOCK YES.
    const Case cases[] = {
        {"DB2INST1", 0, {inherits, lockYes}, 0, "", 1, EBCDIC_YES},
        {"DBAGRP", 0, {inherits}, 0, "", 1, EBCDIC_YES},
        // Connect only: the default gives way, a stated LOCK YES is refused.
        {"CONNONLY", 0, {inherits}, 0, "", 0, EBCDIC_NO},
        {"CONNONLY",
         0,
         {inherits, lockYes},
         DB2UTIL_RC_LOCK_AUTH,
         "VRKU453E UNAUTHORIZED LOCK FOR CONNONLY\n",
         1,
         EBCDIC_NO},
        {"CONNGRP",
         0,
         {lockYes, inherits, lockYes},
         DB2UTIL_RC_LOCK_AUTH,
         "VRKU453E UNAUTHORIZED LOCK FOR CONNGRP\nVRKU453E UNAUTHORIZED LOCK FOR CONNGRP\n",
         1,
         EBCDIC_NO},
        // Promoted: LOCK stays as configured and passes.
        {"CONNONLY", 1, {inherits, lockYes}, 0, "", 1, EBCDIC_YES},
        {"CONNONLY", 0, {quiesceOnly}, 0, "", 1, EBCDIC_NO},
        {"CONNONLY", 0, {fromBackup}, 0, "", 0, EBCDIC_NO},
        {"CTRLONLY", 0, {lockYes}, 0, "", 1, EBCDIC_YES},
        {"LOADER", 0, {lockYes}, 0, "", 1, EBCDIC_YES},
        {"MAINTGRP", 0, {lockYes}, 0, "", 1, EBCDIC_YES},
        {"NOCONN",
         0,
         {lockYes},
         DB2UTIL_RC_AUTH,
         "VRKU329E DB2 USER NOCONN NOT AUTHORIZED TO LAUNCH ZAL (CONNECT/SELECT PRILEGE EXPECTED)\n",
         0,
         EBCDIC_YES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcUser) + (c.boPromote ? " promoted" : "") + ", " +
                     std::to_string(c.blocks.size()) + " blocks");
        // The call under test may turn this default to NO, as the connect-only cases do, so it is
        // put back before each case.
        integer(ptaskParmlib, TOKEN_LOCK, EBCDIC_YES);
        // A new GLOBAL drops the blocks of the case before; otherwise they would be judged again.
        vrktaskDestroy(ptaskGlobal);
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        ptaskGlobal->ptaskOwner = ptaskParmlib;
        blocks(c.blocks);
        const char* pzcPassword = std::strcmp(c.pzcUser, "DB2INST1") == 0 ? "secret" : "pw";
        ASSERT_EQ(db2utilConnect("SAMPLE", c.pzcUser, pzcPassword, DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc), 0u);
        // Started after the connect, so the text compared holds only what the authorisation call
        // reports.
        MsgsCapture capture;
        int boNeedServer = 0;
        EXPECT_EQ(db2utilGetAuthorizations("SAMPLE", c.pzcUser, ptaskGlobal, c.boPromote, &boNeedServer), c.ulRc);
        EXPECT_EQ(capture.text(), c.pzcMessages);
        EXPECT_EQ(boNeedServer, c.boNeedServer);
        EXPECT_EQ(parmlibLock(), c.iParmlibLock);
        // The next case connects as another user through the same two handles.
        db2utilDisconnect(&ghenv, &ghdbc);
    }
}

TEST_F(Db2Auth, UnreadableAuthoritiesStopTheRun)
{
    blocks({{-1, 1, false}});
    ASSERT_EQ(db2utilConnect("SAMPLE", "CONNONLY", "pw", DB2UTIL_ANY_NODE, 0, &ghenv, &ghdbc), 0u);
    // Set after the connect, so that the failure hits the reading of the authorities: the first
    // sqluadau gives -1224, which the second message shows as SQL1224N.
    db2TestFaults("sqluadau@1=-1224");
    MsgsCapture capture;
    int boNeedServer = 0;
    EXPECT_EQ(db2utilGetAuthorizations("SAMPLE", "CONNONLY", ptaskGlobal, 0, &boNeedServer), DB2UTIL_RC_AUTH);
    // rfind from position 0 is a test for a prefix; DB2's own wording after the SQL code is left
    // open.
    EXPECT_EQ(capture.text().rfind("VRKU315E ERROR WHILE GETTING AUTHORIZATIONS FOR CONNONLY ON SAMPLE\n"
                                   "VRKU306E DB2 ERROR: SQL1224N ",
                                   0),
              0u)
        << capture.text();
    // Nothing more is decided: no block was looked at.
    EXPECT_EQ(boNeedServer, 0);
    // Had the authorities of CONNONLY been read without promotion, the default would have become
    // NO, as in the table above.
    EXPECT_EQ(parmlibLock(), EBCDIC_YES);
}

// The start-up's authorisation step: the run's user from USERNAME, the
// server dropped when no block asks for QUIESCE or LOCK.
TEST_F(Db2Auth, StartupStepAsksTheDatabase)
{
    struct Case
    {
        const char* pzcUser;
        Block block;
        uint32_t ulRc;
        int32_t iServer; // DB2SERVER of GLOBAL afterwards; -1 none
    };
    // Without options the default gives way to NO, no block needs the server and DB2SERVER becomes
    // NO. A stated QUIESCE keeps the server, so no atom is written. Both refusals return before
    // DB2SERVER is touched.
    const Case cases[] = {
        {"CONNONLY", {-1, -1, false}, 0, EBCDIC_NO},
        {"CONNONLY", {1, -1, false}, 0, -1},
        {"CONNONLY", {-1, 1, false}, DB2UTIL_RC_LOCK_AUTH, -1},
        {"NOCONN", {-1, -1, false}, DB2UTIL_RC_AUTH, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcUser);
        integer(ptaskParmlib, TOKEN_LOCK, EBCDIC_YES);
        // The step takes no promote argument as db2utilGetAuthorizations does, so promotion is
        // stated as an option on PARMLIB.
        integer(ptaskParmlib, TOKEN_DB2PROMOTE, EBCDIC_NO);
        vrktaskDestroy(ptaskGlobal);
        ptaskGlobal = vrktaskCreateNamed(gapnameTotalToken[TOKEN_GLOBAL]);
        ptaskGlobal->ptaskOwner = ptaskParmlib;
        // The test opens no connection itself; database, user and password reach the step only as
        // atoms of GLOBAL.
        text(ptaskGlobal, TOKEN_DBNAME, "SAMPLE");
        text(ptaskGlobal, TOKEN_USERNAME, c.pzcUser);
        text(ptaskGlobal, TOKEN_PASS, "pw");
        integer(ptaskGlobal, TOKEN_NODES_NB, 2);
        blocks({c.block});
        MsgsCapture capture;
        EXPECT_EQ(_mainControlAuth(ptaskGlobal), c.ulRc) << capture.text();
        // A missing atom is mapped to -1, to tell "not written" from a written NO.
        vrkatom* patom = vrktaskGetAtom(ptaskGlobal, gapnameTotalToken[TOKEN_DB2SERVER]);
        EXPECT_EQ(patom != nullptr ? patom->value.i : -1, c.iServer);
        // The query itself succeeds in the refused cases too: the refusal comes from the
        // authorities it returns, not from a failed call.
        EXPECT_NE(calls().find(std::string("sqluadau(") + c.pzcUser + ") = 0"), std::string::npos) << calls();
        db2utilDisconnect(&ghenv, &ghdbc);
    }
}

} // namespace
