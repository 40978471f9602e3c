/*
 * Checks where messages end up: in a print file or on standard error, on a System V message queue,
 * or on a stack that holds them until a flush. Tests choose the destination with the fixture's
 * openPrintOutput and openQueue, issue messages, then read the file or receive the record. Mode,
 * held stack, open output and queue are global to the module, so the deferred mode must be set
 * before the messages it concerns. The last test follows the records that a shared semaphore set
 * puts on the same queue.
 */
#include "omsgs.h"

#include "failalloc.h"
#include "oassert.h"
#include "omsgs_fixture.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "othread.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Omsgs = OmsgsTest;

TEST_F(Omsgs, DeferredMessagesWaitAndFlushOldestFirst)
{
    std::string sPath = openPrintOutput();
    omsgsSetDefered(1);
    omsgsFMTEDO(vrku333e);
    omsgsFMTEDO(vrku309e, "SAMPLE");
    // The length 24 counts the newline but not the terminating zero.
    omsgsPrint("UNSUPPORTED SELECT TEXT\n", 24);
    EXPECT_EQ(readFile(sPath), "");

    omsgsFlushDefered();
    EXPECT_EQ(readFile(sPath), "VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n"
                               "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\n"
                               "UNSUPPORTED SELECT TEXT\n");
    // The flush releases the stack as well, so the next deferred message starts a new one.
    EXPECT_EQ(gpstackMessage, nullptr);
    EXPECT_EQ(omsgsSetDefered(0), 1); // the flush leaves the mode alone
}

// Each allocation of holding three messages fails in turn: the flush issues
// the ones held, in order, and then says how many memory refused.
TEST_F(Omsgs, DeferredMessagesThatMemoryRefusedAreToldAtTheFlush)
{
    std::string sPath = openPrintOutput();
    const std::string asLine[] = {"VRKU333E SYNTAX ERROR IN THE CONTROL FILE\n",
                                  "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\n", "UNSUPPORTED SELECT TEXT\n"};
    bool boHit = true;
    // Round ul makes allocation number ul fail. The loop ends with the first round that makes
    // fewer allocations than that: the failure is not hit, and all three lines must be there.
    for (uint64_t ul = 1; boHit; ul++) {
        SCOPED_TRACE("allocation " + std::to_string(ul));
        std::filesystem::resize_file(sPath, 0);
        omsgsSetDefered(1);
        failallocArm(ul);
        omsgsFMTEDO(vrku333e);
        omsgsFMTEDO(vrku309e, "SAMPLE");
        omsgsPrint("UNSUPPORTED SELECT TEXT\n", 24);
        // Disarmed before the flush, so that only the allocations made while holding messages can
        // fail, and not those of the flush or of the strings built below.
        failallocDisarm();
        boHit = failallocHit();
        omsgsFlushDefered();
        omsgsSetDefered(0);
        std::string sPrinted = readFile(sPath);
        std::string sHeld;
        size_t ulHeld = 0;
        // Runs in the order of issue, so comparing with sHeld also proves that the surviving lines
        // kept their order.
        for (const std::string& s : asLine)
            if (sPrinted.find(s) != std::string::npos) {
                sHeld += s;
                ulHeld++;
            }
        if (!boHit) {
            EXPECT_EQ(sPrinted, asLine[0] + asLine[1] + asLine[2]);
            break;
        }
        // One allocation failed: at most one message is gone, and it is told.
        ASSERT_GE(ulHeld, 2u);
        // A hit need not cost a message: if all three lines are there, no loss may be reported.
        std::string sLost = ulHeld == 3 ? "" : "VRK0666F FATAL ERROR : NO MORE MEMORY WHILE HOLDING 1 MESSAGE\n";
        EXPECT_EQ(sPrinted, sHeld + sLost);
    }
}

TEST_F(Omsgs, ExportedStackComesBackAndDiscardsTheOneInPlace)
{
    std::string sPath = openPrintOutput();
    omsgsSetDefered(1);
    omsgsFMTEDO(vrk0000i, "FIRST SELECT");
    // Exporting hands the stack to the caller and leaves the module with none, until
    // omsgsRestaureDefered takes it back.
    ostack* pstackFirst = omsgsExportDefered();
    ASSERT_NE(pstackFirst, nullptr);
    EXPECT_EQ(gpstackMessage, nullptr);
    EXPECT_EQ(ostackGetCount(pstackFirst), 1u);

    // Later messages start a new stack, which restoring the first frees.
    omsgsFMTEDO(vrk0000i, "SECOND SELECT");
    ASSERT_NE(gpstackMessage, nullptr);
    omsgsRestaureDefered(pstackFirst);
    EXPECT_EQ(gpstackMessage, pstackFirst);
    omsgsFlushDefered();
    EXPECT_EQ(readFile(sPath), "VRK0000I : FIRST SELECT\n");

    // Restoring none after a stack discards that stack's texts.
    omsgsFMTEDO(vrk0000i, "DISCARDED");
    ostack* pstackDiscarded = omsgsExportDefered();
    omsgsRestaureDefered(pstackDiscarded);
    omsgsRestaureDefered(nullptr);
    omsgsFlushDefered();
    EXPECT_EQ(readFile(sPath), "VRK0000I : FIRST SELECT\n");
}

TEST_F(Omsgs, LongTextIsCutAt3999Characters)
{
    std::string sPath = openPrintOutput();
    const std::string sLong(5000, 'x');
    // "VRK0000I : " takes 11 characters, which leaves 3999 - 11 = 3988 for the x's. The newline
    // falls behind the cut, so none is expected.
    const std::string sExpected = std::string("VRK0000I : ") + std::string(3999 - 11, 'x');
    struct Case
    {
        const char* pzcName;
        int boDefered;
        bool boPrint;
    };
    const Case cases[] = {
        {"issued at once", 0, false},
        {"issued deferred", 1, false},
        {"printed at once", 0, true},
        {"printed deferred", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::filesystem::resize_file(sPath, 0);
        omsgsSetDefered(c.boDefered);
        if (c.boPrint) {
            std::string sText = "VRK0000I : " + sLong + "\n";
            omsgsPrint(sText.c_str(), static_cast<uint32_t>(sText.size()));
        } else {
            omsgsFMTEDO(vrk0000i, sLong.c_str());
        }
        // Does nothing in the cases issued at once and writes the held text in the deferred ones,
        // so all four routes can be compared in the same way.
        omsgsFlushDefered();
        EXPECT_EQ(readFile(sPath), sExpected);
    }
}

// Giving the file a name does not create it; omsgsOpenSysprint does. What is issued before that is
// dropped and not held, so only the second vrku397e shows up in the file.
TEST_F(Omsgs, WithoutQueueOrPrintOutputNothingIsWrittenOrReported)
{
    std::string sPath = path("sysprint");
    ASSERT_EQ(omsgsInitMessageFileName(sPath.c_str()), 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    omsgsFMTEDO(vrku397e);
    omsgsPrint("TEXT\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(sPath));

    // Once the print output is open the same message appears there.
    ASSERT_EQ(omsgsOpenSysprint(), 0);
    omsgsFMTEDO(vrku397e);
    EXPECT_EQ(readFile(sPath), "VRKU397E UNABLE TO START MESSAGES MODULE\n");
}

TEST_F(Omsgs, PrintOutputWithoutNameIsStandardErrorAndAppends)
{
    ASSERT_EQ(omsgsOpenSysprint(), 0);
    EXPECT_EQ(gpfileSysPrint, stderr);
    omsgsCloseSysprint();
    EXPECT_EQ(gpfileSysPrint, nullptr);

    std::string sPath = path("appended");
    // The temporary stream is destroyed at the end of the statement, so the text is written and
    // the file closed before the module opens it.
    std::ofstream(sPath) << "EARLIER RUN\n";
    ASSERT_EQ(omsgsInitMessageFileName(sPath.c_str()), 0);
    ASSERT_EQ(omsgsOpenSysprint(), 0);
    omsgsFMTEDO(vrku426i);
    EXPECT_EQ(readFile(sPath), "EARLIER RUN\nVRKU426I CONTROL FILE SYNTAX IS CORRECT\n");
}

// The open has to fail with 8 and leave no output selected. Following the link would append the
// message to victim, and the last check would find a second line there.
TEST_F(Omsgs, PrintOutputNeverFollowsASymbolicLink)
{
    std::string sVictim = path("victim");
    std::ofstream(sVictim) << "KEEP\n";
    std::string sLink = path("link");
    ASSERT_EQ(symlink(sVictim.c_str(), sLink.c_str()), 0);
    ASSERT_EQ(omsgsInitMessageFileName(sLink.c_str()), 0);
    EXPECT_EQ(omsgsOpenSysprint(), 8);
    EXPECT_EQ(gpfileSysPrint, nullptr);
    omsgsFMTEDO(vrku426i);
    EXPECT_EQ(readFile(sVictim), "KEEP\n");
}

TEST_F(Omsgs, NewPrintOutputIsCreated)
{
    std::string sPath = openPrintOutput();
    omsgsFMTEDO(vrku366i, 8, 0x1CA001);
    EXPECT_EQ(readFile(sPath), "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x1ca001)\n");
}

TEST_F(Omsgs, MessageLineGoesToTheQueueWithItsExactSize)
{
    openQueue();
    omsgsFMTEDO(vrku309e, "SAMPLE");
    omsgsMessage msg;
    // With the buffer filled beforehand, the zeros checked below and the end of acText must have
    // come with the record.
    std::memset(&msg, 0x5A, sizeof(msg));
    const std::string sText = "VRKU309E ERROR WHILE CONNECTING TO DATABASE SAMPLE\n";
    // A record takes 25 bytes besides its text; mtype is not part of the size that a receive
    // reports. This 51-character line therefore arrives as 76 bytes.
    ASSERT_EQ(receive(&msg), static_cast<ssize_t>(25 + sText.size()));
    EXPECT_EQ(msg.mtype, 1);
    EXPECT_EQ(msg.iType, OMSGS_TYPE_MESSAGE);
    EXPECT_EQ(msg.iPid, 0);
    EXPECT_EQ(msg.ulThread, 0u);
    EXPECT_EQ(std::string(msg.acFile, sizeof(msg.acFile)), std::string(sizeof(msg.acFile), '\0'));
    EXPECT_EQ(std::string(msg.acText), sText);

    // A text of 3,999 characters fills the server's 4,024-byte read exactly.
    omsgsFMTEDO(vrk0000i, std::string(5000, 'y').c_str());
    ASSERT_EQ(receive(&msg), static_cast<ssize_t>(OMSGS_RECEIVE_SIZE));
    EXPECT_EQ(std::strlen(msg.acText), 3999u);
}

// The caller passes the size of its payload alone: two 32-bit integers make 8 bytes, received as
// 25 + 8 = 33. The payload is binary, so it is copied and compared with memcpy and memcmp, as a
// string call would stop at a zero byte.
TEST_F(Omsgs, ControlRecordCarriesPayloadPlusOneByte)
{
    openQueue();
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_STORE_IPC);
    const int32_t aiPayload[2] = {OMSGS_IPC_SEM, 123456};
    std::memcpy(msg.acText, aiPayload, sizeof(aiPayload));
    ASSERT_EQ(omsgsPostMessage(&msg, sizeof(aiPayload)), 0);

    omsgsMessage msgIn;
    ASSERT_EQ(receive(&msgIn), 25 + 8);
    EXPECT_EQ(msgIn.iType, OMSGS_TYPE_STORE_IPC);
    EXPECT_EQ(std::memcmp(msgIn.acText, aiPayload, sizeof(aiPayload)), 0);
}

// The three text kinds are written, and the control kinds vanish. The post returns 0 either way,
// so its result does not tell a caller whether anything was printed.
TEST_F(Omsgs, WithoutQueueOnlyTextsReachThePrintOutput)
{
    std::string sPath = openPrintOutput();
    struct Case
    {
        long lType;
        int32_t iKind;
        bool boWritten;
    };
    const Case cases[] = {
        {1, OMSGS_TYPE_MESSAGE, true}, {1, OMSGS_TYPE_TRACE, true},     {1, OMSGS_TYPE_RAW, true},
        {1, OMSGS_TYPE_FLUSH, false},  {1, OMSGS_TYPE_SYSPRINT, false}, {1, OMSGS_TYPE_STORE_IPC, false},
        {1, OMSGS_TYPE_USER, false},   {1, OMSGS_TYPE_END, false},      {4711, OMSGS_TYPE_PROCESS_RC, false},
    };
    for (const Case& c : cases) {
        std::filesystem::resize_file(sPath, 0);
        omsgsMessage msg;
        omsgsInitRecord(&msg, c.iKind);
        msg.mtype = c.lType;
        std::strcpy(msg.acText, "TEXT\n");
        EXPECT_EQ(omsgsPostMessage(&msg, 5), 0);
        EXPECT_EQ(readFile(sPath), c.boWritten ? "TEXT\n" : "") << "kind " << c.iKind << " type " << c.lType;
    }
}

TEST_F(Omsgs, MessageFileNameGoesToTheServerOrSwitchesThisProcess)
{
    openQueue();
    std::string sName = path("run.msg");
    ASSERT_EQ(omsgsInitMessageFileName(sName.c_str()), 0);
    omsgsMessage msg;
    ASSERT_EQ(receive(&msg), static_cast<ssize_t>(25 + sName.size()));
    EXPECT_EQ(msg.iType, OMSGS_TYPE_SYSPRINT);
    EXPECT_EQ(std::string(msg.acText), sName);

    // Without a queue the open print output moves to the new file.
    gmsgid = -1;
    std::string sFirst = openPrintOutput();
    ASSERT_EQ(omsgsInitMessageFileName(sName.c_str()), 0);
    omsgsFMTEDO(vrku426i);
    EXPECT_EQ(readFile(sFirst), "");
    EXPECT_EQ(readFile(sName), "VRKU426I CONTROL FILE SYNTAX IS CORRECT\n");

    // A name that cannot travel in one record changes nothing.
    std::string sTooLong(4000, 'n');
    EXPECT_EQ(omsgsInitMessageFileName(sTooLong.c_str()), 8);
    // The second line in sName shows that the output still goes there after the refused name.
    omsgsFMTEDO(vrku426i);
    EXPECT_EQ(readFile(sName), "VRKU426I CONTROL FILE SYNTAX IS CORRECT\nVRKU426I CONTROL FILE SYNTAX IS CORRECT\n");
}

TEST_F(Omsgs, SetDeferedReturnsThePreviousMode)
{
    EXPECT_EQ(omsgsSetDefered(1), 0);
    EXPECT_EQ(omsgsSetDefered(1), 1);
    EXPECT_EQ(omsgsSetDefered(0), 1);
}

using OmsgsDeathTest = OmsgsTest;

// The child process writes its report to the file, not to standard error, so the pattern is empty
// and the parent reads the file afterwards.
TEST_F(OmsgsDeathTest, FailedInvariantIsReportedOnThePrintOutput)
{
    std::string sPath = openPrintOutput();
    EXPECT_DEATH(
        {
            omsgsInstallAssertReporter();
            omsgsSetDefered(1); // the report must not wait on the stack
            int iCount = 0;
            OASSERT(iCount > 0);
        },
        "");
    std::string sPrinted = readFile(sPath);
    // rfind with position 0 succeeds only at the start of the text, so this checks a prefix. The
    // path that follows depends on the build and is left out.
    EXPECT_EQ(sPrinted.rfind("VRK0666F FATAL ERROR : Assertion failed: \"iCount > 0\", file ", 0), 0u) << sPrinted;
    EXPECT_NE(sPrinted.find("test_omsgs.cpp, line "), std::string::npos);
}

// With neither a queue nor a print output open an ordinary message is dropped, but the report of a
// failed invariant still has to reach standard error.
TEST_F(OmsgsDeathTest, FailedInvariantGoesToStandardErrorWhileMessagesAreNotUp)
{
    EXPECT_DEATH(
        {
            omsgsInstallAssertReporter();
            OASSERT(1 == 2);
        },
        "VRK0666F FATAL ERROR : Assertion failed: \"1 == 2\", file .*test_omsgs.cpp, line [0-9]+");
}

} // namespace

// A process killed while it unregisters a shared semaphore set must not leave
// the set: the server removes only what is registered. The record's post is
// held here on a full queue, where a kill would land between the two.
TEST_F(Omsgs, SharedSetIsRemovedBeforeItsRecordIsWithdrawn)
{
    openQueue();
    pthreadsem sem{};
    ASSERT_EQ(othreadSemInit(&sem, 0, 1), 0);
    omsgsMessage msg;
    // Takes the registration off the queue, so that the only record the module can still send for
    // this set is its withdrawal.
    ASSERT_GT(receive(&msg), 0);
    ASSERT_EQ(msg.iType, OMSGS_TYPE_STORE_IPC);
    omsgsMessage filler;
    omsgsInitRecord(&filler, OMSGS_TYPE_TRACE);
    // IPC_NOWAIT turns the wait on a full queue into EAGAIN, which ends the loop with no room left
    // for another such record.
    while (msgsnd(iQueue, &filler, OMSGS_HEADER_SIZE + 1, IPC_NOWAIT) == 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    // Needs a thread of its own, because its post blocks until this thread receives something. No
    // ASSERT may stand before the join: returning early would destroy a joinable std::thread,
    // which ends the program.
    std::thread deleter([&] { othreadSemDelete(&sem); });
    // GETVAL fails once the set is gone. Nothing is received during this wait, so the withdrawal
    // cannot get through, and success proves that the removal came first.
    bool boGone = eventually([&] { return semctl(sem.iSemId, 0, GETVAL) == -1; }, 10000);
    // Room again: the withdrawal goes through.
    bool boWithdrawn = false;
    // Has to come before the join, since the deleter may be waiting for room and the join would
    // then not return.
    while (receive(&msg) >= 0)
        boWithdrawn = boWithdrawn || msg.iType == OMSGS_TYPE_DELETE_IPC;
    deleter.join();
    // The withdrawal may arrive after the first loop found the queue empty, so what is left is
    // read once the deleter has finished.
    while (receive(&msg) >= 0)
        boWithdrawn = boWithdrawn || msg.iType == OMSGS_TYPE_DELETE_IPC;
    EXPECT_TRUE(boGone) << "the set was still there while its record was withdrawn";
    EXPECT_TRUE(boWithdrawn);
}
