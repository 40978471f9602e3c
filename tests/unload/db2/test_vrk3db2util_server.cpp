// The quiesce server as a process: its private queue, partitions changed
// between requests, quiesces left by parts that never reset, a signal to the
// whole run (which the server takes itself), the message module's end
// procedure forcing it to stop, a main process that dies, a server killed under a waiting requester and a server
// that ends before its queue exists. Nothing may stay quiesced, no System V
// object may stay behind, and no wait may outlive the process it waits for.
#include "quiesce_fixture.h"

#include "msgs_capture.h"
#include "omsgs.h"
#include "othread.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

typedef std::vector<std::string> Calls;

// The message queues that ipcs lists.
std::set<int> ipcsQueues()
{
    std::set<int> ids;
    FILE* pfile = popen("ipcs -q", "r");
    if (pfile == nullptr)
        return ids;
    char acLine[512];
    while (std::fgets(acLine, sizeof acLine, pfile) != nullptr) {
        unsigned long ulKey;
        int iId;
        if (std::sscanf(acLine, "%lx %d", &ulKey, &iId) == 2)
            ids.insert(iId);
    }
    pclose(pfile);
    return ids;
}

class Db2Server : public Db2Quiesce
{
protected:
    void SetUp() override
    {
        Db2Quiesce::SetUp();
        if (HasFatalFailure())
            return;
        option(TOKEN_LOCK, true);
        option(TOKEN_QUIESCE, false);
        option(TOKEN_DB2SERVER, true);
        // Orphans of a main process that dies become this process's
        // children, so that the test can wait for them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override
    {
        std::map<std::string, long long> map = notes();
        for (const char* pzc : {"server", "msgserver"})
            if (map.count(pzc) != 0 && map[pzc] > 0 && waitpid(static_cast<pid_t>(map[pzc]), nullptr, WNOHANG) == 0) {
                kill(static_cast<pid_t>(map[pzc]), SIGKILL);
                waitpid(static_cast<pid_t>(map[pzc]), nullptr, 0);
            }
        for (const char* pzc : {"queue", "msgqueue"})
            if (map.count(pzc) != 0)
                msgctl(static_cast<int>(map[pzc]), IPC_RMID, nullptr);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        std::remove((gstrDir + "/notes").c_str());
        std::remove((gstrDir + "/sysprint").c_str());
        Db2Quiesce::TearDown();
    }

    // What a process of the run tells the test: "name value" lines.
    void note(const std::string& strName, long long llValue) const
    {
        int fd = open((gstrDir + "/notes").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        std::string str = strName + " " + std::to_string(llValue) + "\n";
        if (fd >= 0 && write(fd, str.data(), str.size()) < 0)
            std::perror("note");
        close(fd);
    }
    std::map<std::string, long long> notes() const
    {
        std::map<std::string, long long> map;
        std::istringstream in(readFile(gstrDir + "/notes"));
        std::string strName;
        long long llValue;
        while (in >> strName >> llValue)
            map[strName] = llValue;
        return map;
    }
    bool noted(const char* pzc) const { return notes().count(pzc) != 0; }

    // A run's main process: the server, and two tables quiesced and locked,
    // the first on partition 0, the second on partition 1.
    int mainHolding(bool boMessageModule, const char* pzcFirst, const char* pzcSecond)
    {
        setpgid(0, 0);
        if (boMessageModule) {
            EXPECT_EQ(othreadInitPermissions(), 0);
            pid_t pidServer;
            std::string strSysprint = gstrDir + "/sysprint", strWorkDir = gstrDir + "/";
            if (omsgsInitModule(gstrDir.c_str(), getpid(), strSysprint.c_str(), nullptr, OMSGS_SYSOUT_APPEND,
                                &pidServer, nullptr, nullptr, strWorkDir.c_str(), nullptr,
                                db2utilEndingProcDB2Server) != 0)
                return 1;
            note("msgserver", pidServer);
            note("msgqueue", gmsgid);
        }
        uint32_t ulRc = 0;
        pcenter = db2utilStartDB2Server(ptask, &ulRc);
        if (pcenter == nullptr)
            return 2;
        note("server", pcenter->pidServer);
        note("queue", pcenter->iMsgid);
        if (start("DB2INST1", pzcFirst, 0) != 0 || start("DB2INST1", pzcSecond, 1) != 0)
            return 3;
        note("ready", 1);
        for (;;)
            pause();
    }

    // What the server does for two held tables, the first on partition 0 and
    // the second on partition 1, when its connection is to partition 1.
    static Calls resetOfBoth(const std::string& strFirst, const std::string& strSecond)
    {
        return {"SQLDisconnect() = 0",        "SQLSetConnectAttr(1290, 0) = 0",
                "SQLConnect(\"SAMPLE\") = 0", "sqluvqdp(\"DB2INST1\".\"" + strFirst + "\", 9) = 0",
                "SQLDisconnect() = 0",        "SQLSetConnectAttr(1290, 1) = 0",
                "SQLConnect(\"SAMPLE\") = 0", "sqluvqdp(\"DB2INST1\".\"" + strSecond + "\", 9) = 0",
                "SQLDisconnect() = 0"};
    }

    // Lines of the call log that the server wrote, handles taken out.
    Calls serverCalls() const
    {
        Calls v;
        for (const std::string& str : quiesceCalls())
            if (str.rfind("server ", 0) == 0)
                v.push_back(str.substr(7));
        return v;
    }
};

TEST_F(Db2Server, QueueIsPrivateAndPartsNeverResetAreResetAtTheStop)
{
    uses({"TSRV0", "TSRV1"});
    uint32_t ulRc = 0;
    pcenter = db2utilStartDB2Server(ptask, &ulRc);
    ASSERT_NE(pcenter, nullptr);
    struct msqid_ds ds;
    ASSERT_EQ(msgctl(pcenter->iMsgid, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0600u);

    EXPECT_EQ(start("DB2INST1", "TSRV0", 0), 0u);
    EXPECT_EQ(start("DB2INST1", "TSRV1", 1), 0u);
    EXPECT_EQ(quiesced(), (std::vector<std::string>{"TSRV0", "TSRV1"}));
    clearLog();
    int iQueue = pcenter->iMsgid;
    // The parts never reset (their processes died): the stop resets both.
    EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask), 0u);
    pcenter = nullptr;
    EXPECT_EQ(serverCalls(), resetOfBoth("TSRV0", "TSRV1"));
    EXPECT_EQ(quiesced(), std::vector<std::string>{});
    EXPECT_EQ(ipcsQueues().count(iQueue), 0u);
}

// Each signal that ends a run, sent to the whole run: the server takes it
// itself (it does not die by the main process's disposition with its
// quiesces held), resets every one and dies by it, its queue removed.
TEST_F(Db2Server, InterruptOfTheRunResetsEveryLockAndLeavesNoIpc)
{
    uses({"TSIG0", "TSIG1"});
    const struct
    {
        int iSignal;
        int iDeath;
    } cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGHUP, SIGHUP}, {SIGQUIT, SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.iSignal));
        std::remove((gstrDir + "/notes").c_str());
        std::remove((gstrDir + "/sysprint").c_str());
        // The main process ends by the signal as a run does once it has
        // ended in order, however the tests were started (a background job
        // ignores INT and QUIT).
        ChildGuard main(forkRun([&] {
            signal(c.iSignal, [](int) { _exit(3); });
            return mainHolding(true, "TSIG0", "TSIG1");
        }));
        pid_t pidMain = main.pid;
        ASSERT_TRUE(eventually([&] { return noted("ready") || main.ended(); }, 20000));
        ASSERT_TRUE(noted("ready"));
        std::map<std::string, long long> map = notes();
        EXPECT_EQ(quiesced(), (std::vector<std::string>{"TSIG0", "TSIG1"}));
        std::set<int> setDuring = ipcsQueues();
        EXPECT_EQ(setDuring.count(static_cast<int>(map["queue"])), 1u);
        EXPECT_EQ(setDuring.count(static_cast<int>(map["msgqueue"])), 1u);
        clearLog();

        kill(-pidMain, c.iSignal);
        int iStatus;
        ASSERT_TRUE(main.wait(&iStatus, 5000));
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 3) << iStatus;
        ASSERT_TRUE(waitChild(static_cast<pid_t>(map["server"]), &iStatus, 10000)) << "the server outlived the run";
        EXPECT_TRUE(WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == c.iDeath) << iStatus;
        ASSERT_TRUE(waitChild(static_cast<pid_t>(map["msgserver"]), &iStatus, 30000));

        EXPECT_EQ(serverCalls(), resetOfBoth("TSIG0", "TSIG1"));
        EXPECT_EQ(quiesced(), std::vector<std::string>{});
        std::set<int> setAfter = ipcsQueues();
        EXPECT_EQ(setAfter.count(static_cast<int>(map["queue"])), 0u);
        EXPECT_EQ(setAfter.count(static_cast<int>(map["msgqueue"])), 0u);
        EXPECT_NE(readFile(gstrDir + "/sysprint").find("VRK0666F PROGRAM ABORTED BY USER.\n"), std::string::npos);
    }
}

// A main process killed: the message server, which sees it gone, removes
// the quiesce server's queue; without one the quiesce server sees it itself.
// Either way it resets what it holds and ends.
TEST_F(Db2Server, MainProcessKilledLeavesNothingQuiesced)
{
    uses({"TMAIN0", "TMAIN1"});
    for (bool boMessageModule : {false, true}) {
        SCOPED_TRACE(boMessageModule ? "with a message server" : "alone");
        std::remove((gstrDir + "/notes").c_str());
        ChildGuard main(forkRun([&] { return mainHolding(boMessageModule, "TMAIN0", "TMAIN1"); }));
        pid_t pidMain = main.pid;
        ASSERT_TRUE(eventually([&] { return noted("ready") || main.ended(); }, 20000));
        ASSERT_TRUE(noted("ready"));
        std::map<std::string, long long> map = notes();
        EXPECT_EQ(quiesced(), (std::vector<std::string>{"TMAIN0", "TMAIN1"}));
        kill(pidMain, SIGKILL);
        int iStatus;
        ASSERT_TRUE(main.wait(&iStatus, 5000));
        ASSERT_TRUE(waitChild(static_cast<pid_t>(map["server"]), &iStatus, 10000)) << "the server outlived the run";
        if (boMessageModule) {
            ASSERT_TRUE(waitChild(static_cast<pid_t>(map["msgserver"]), &iStatus, 10000));
        }
        EXPECT_EQ(quiesced(), std::vector<std::string>{});
        EXPECT_EQ(ipcsQueues().count(static_cast<int>(map["queue"])), 0u);
    }
}

TEST_F(Db2Server, KilledServerGivesTheWaitingRequesterAnError)
{
    uses({"TKILL"});
    uint32_t ulRc = 0;
    pcenter = db2utilStartDB2Server(ptask, &ulRc);
    ASSERT_NE(pcenter, nullptr);
    note("server", pcenter->pidServer);
    note("queue", pcenter->iMsgid);
    // A stopped server takes the request and never answers. Whatever way the
    // test leaves, the server is killed before the requester is joined.
    uint32_t ulStart = 0;
    std::string strMessages;
    std::thread requester;
    ChildGuard server(pcenter->pidServer, [&] {
        if (requester.joinable())
            requester.join();
    });
    kill(pcenter->pidServer, SIGSTOP);
    // A server still running when the request comes would take it off the
    // queue before the stop, and the request would never be seen waiting.
    ASSERT_TRUE(eventually([&] { return processStopped(pcenter->pidServer); }, 10000));
    requester = std::thread([&] {
        MsgsCapture capture;
        ulStart = start("DB2INST1", "TKILL");
        strMessages = capture.text();
    });
    struct msqid_ds ds = {};
    ASSERT_TRUE(eventually([&] { return msgctl(pcenter->iMsgid, IPC_STAT, &ds) == 0 && ds.msg_qnum == 1; }, 10000))
        << "queued " << ds.msg_qnum << ", last sender " << ds.msg_lspid << ", last receiver " << ds.msg_lrpid
        << ", server " << pcenter->pidServer << (processStopped(pcenter->pidServer) ? " stopped" : " not stopped");
    kill(pcenter->pidServer, SIGKILL);
    requester.join();
    // The stop below reaps the server and reads its signal.
    server.release();
    EXPECT_EQ(ulStart, DB2UTIL_RC_SERVER_MESSAGE);
    EXPECT_EQ(strMessages, "VRKU314E ERROR WHILE QUIESCING FOR TABLE \"DB2INST1\".\"TKILL\"\n");

    // A request to the dead server fails at once; the stop reports the signal.
    MsgsCapture capture;
    EXPECT_EQ(end("DB2INST1", "TKILL"), DB2UTIL_RC_SERVER_MESSAGE);
    msgctl(pcenter->iMsgid, IPC_RMID, nullptr);
    EXPECT_EQ(db2utilStopDB2Server(pcenter, ptask), DB2UTIL_RC_SERVER_SIGNAL);
    pcenter = nullptr;
    EXPECT_EQ(capture.text(), "VRKU314E ERROR WHILE QUIESCING FOR TABLE \"DB2INST1\".\"TKILL\"\n"
                              "VRKU368E AN UNLOAD PROCESS FINISHED ABNORMALLY WITH SIGNAL 9\n");
}

TEST_F(Db2Server, ServerEndingBeforeItsQueueFailsTheStart)
{
    MsgsCapture capture;
    uint32_t ulRc = 0;
    db2utilDB2Center* pcenterNone = _db2utilStartServer(
        ptask, [](void*) { return static_cast<int>(DB2UTIL_RC_SERVER_QUEUE); }, &ulRc);
    EXPECT_EQ(pcenterNone, nullptr);
    EXPECT_EQ(ulRc, DB2UTIL_RC_SERVER_START);
    EXPECT_EQ(capture.text(), "VRKU359E ZAL COULD NOT START A NEW THREAD OR PROCESS (CODE 0x280c003) "
                              "(the process ended before its queue existed)\n");
    // It was waited for: no child is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(Db2Server, EndProcedureForcesTheServerToStop)
{
    uses({"TEND"});
    uint32_t ulRc = 0;
    pcenter = db2utilStartDB2Server(ptask, &ulRc);
    ASSERT_NE(pcenter, nullptr);
    EXPECT_EQ(start("DB2INST1", "TEND"), 0u);

    // The record the server sent the message module, and the abort.
    omsgsMessage msg{};
    msg.iType = OMSGS_TYPE_USER;
    unsigned char* puc = reinterpret_cast<unsigned char*>(msg.acText);
    for (int i = 0; i < 4; i++) {
        puc[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(pcenter->pidServer) >> (24 - 8 * i));
        puc[8 + i] = static_cast<unsigned char>(static_cast<uint32_t>(pcenter->iMsgid) >> (24 - 8 * i));
    }
    EXPECT_EQ(db2utilEndingProcDB2Server(&msg), 0);
    msg.iType = OMSGS_TYPE_ABORT;
    EXPECT_EQ(db2utilEndingProcDB2Server(&msg), 0);
    int iStatus;
    ASSERT_TRUE(waitChild(pcenter->pidServer, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    EXPECT_EQ(quiesced(), std::vector<std::string>{});
    // Once it is gone there is nothing to stop.
    EXPECT_EQ(db2utilEndingProcDB2Server(&msg), static_cast<int>(DB2UTIL_RC_NO_SERVER));
    _db2utilDestroyDB2Center(pcenter);
    pcenter = nullptr;
}

} // namespace
