// Backup sessions: the records of the session template as the options make
// them, in-process sessions that own copies of every record, the requests of
// a session, and the start of a session thread that cannot start.
#include "backup_fixture.h"
#include "process_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

// A handle that holds only what the template reads.
struct TemplateHandle
{
    // The block is zeroed, so a field that a test does not set reads as 0 or null. The destructor
    // hands the whole block to vrkbkDestroyExtended.
    struct pbk* pbk = static_cast<struct pbk*>(std::calloc(1, sizeof(struct pbk)));
    TemplateHandle() { ochaineInit(&pbk->chainePoolCb, sizeof(POOL_CB), nullptr, nullptr); }
    ~TemplateHandle() { vrkbkDestroyExtended(pbk); }
    // A copy would hold the same pbk, and both destructors would then pass it to
    // vrkbkDestroyExtended.
    TemplateHandle(const TemplateHandle&) = delete;
    TemplateHandle& operator=(const TemplateHandle&) = delete;
};

} // namespace

TEST_F(BackupTest, TemplateRecordsComeFromTheOptions)
{
    // Each case changes a default task through options; the other fields are the values its
    // template must then show.
    struct Case
    {
        const char* pzcWhat;
        std::function<void(BackupTask&)> options;
        int32_t iLargest;
        uint16_t usSessions;
        const char* pzcTimestamp;
        const char* pzcNode;
        const char* pzcType;
    };
    // The sizes are multiples of 32768 bytes: BUFFER 100 gives 100 * 32768 = 3276800, and the
    // default 4194304 is 128 of them. BUFFER 1 would give 32768 but is raised to 262144, which is
    // 8 of them. A SESSIONS value of 0 or below counts as 1.
    const Case cases[] = {
        {"defaults", [](BackupTask&) {}, 4194304, 1, "", "", "0"},
        {"BUFFER 1 is raised", [](BackupTask& t) { t.integer(TOKEN_BUFFER, 1); }, 262144, 1, "", "", "0"},
        {"BUFFER 100", [](BackupTask& t) { t.integer(TOKEN_BUFFER, 100); }, 3276800, 1, "", "", "0"},
        {"SESSIONS 0", [](BackupTask& t) { t.integer(TOKEN_SESSIONS, 0); }, 4194304, 1, "", "", "0"},
        {"SESSIONS -2", [](BackupTask& t) { t.integer(TOKEN_SESSIONS, -2); }, 4194304, 1, "", "", "0"},
        {"SESSIONS 3", [](BackupTask& t) { t.integer(TOKEN_SESSIONS, 3); }, 4194304, 3, "", "", "0"},
        {"TAKEN",
         [](BackupTask& t) {
             // The timestamp is a 64-bit number because its 14 digits do not fit in 32 bits; the
             // template must hold the same digits as text.
             t.add(vrkatomCreateBig(gapnameTotalToken[TOKEN_TAKEN], 20051128134530LL, nullptr, nullptr));
         },
         4194304, 1, "20051128134530", "", "0"},
        {"TSMNODE with TSM",
         [](BackupTask& t) {
             t.integer(TOKEN_USE, EBCDIC_TSM);
             t.text(TOKEN_TSMNODE, "nodeA");
         },
         4194304, 1, "", "nodeA", "0"},
        {"TSMNODE with XBSA",
         [](BackupTask& t) {
             // The node name is the same as in the TSM case, but with this USE value it must not
             // reach the template.
             t.integer(TOKEN_USE, EBCDIC_XBS);
             t.text(TOKEN_TSMNODE, "nodeA");
         },
         4194304, 1, "", "", "0"},
        {"TABLESPACE",
         [](BackupTask& t) {
             // The atom carries its list as a pointer cast to an integer. Naming a table space
             // turns the type from "0" into "3".
             t.add(vrkatomCreate(gapnameTotalToken[TOKEN_TABLESPACE], AT_OLIST, 0,
                                 reinterpret_cast<uintptr_t>(backupDirList({"TS1"})), nullptr, nullptr));
         },
         4194304, 1, "", "", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        BackupTask task;
        c.options(task);
        TemplateHandle handle;
        // Starting at 1 shows that a successful call really writes 0 here.
        uint32_t ulRc = 1;
        pbkSession* ptemplate = _vrkbkSessionCreateTemplate(handle.pbk, 4, task.ptask, &ulRc);
        ASSERT_NE(ptemplate, nullptr);
        EXPECT_EQ(ulRc, 0u);
        const DB2_info* pinfo = ptemplate->pInitInput->DB2_session;
        EXPECT_EQ(pinfo->max_bytes_per_txn, c.iLargest);
        EXPECT_EQ(ptemplate->pInitInput->num_sessions, c.usSessions);
        EXPECT_STREQ(pinfo->timestamp, c.pzcTimestamp);
        EXPECT_STREQ(pinfo->nodename, c.pzcNode);
        EXPECT_STREQ(pinfo->type, c.pzcType);
        EXPECT_STREQ(pinfo->alias, "BKDB");
        EXPECT_STREQ(pinfo->db2instance, "db2inst1");
        EXPECT_STREQ(pinfo->action, "R");
        EXPECT_STREQ(pinfo->dbname, "");
        EXPECT_STREQ(pinfo->sequence, "0");
        // The node number is the second argument of the create call, not an option of the task.
        EXPECT_EQ(pinfo->nodeNum, 4);
        // No case here names directories with from, so reserve stays null; with directories it
        // points to a pbkInitInput, as the next tests show.
        EXPECT_EQ(ptemplate->pInitInput->reserve, nullptr);
        // The value for no segment is -1, since 0 can be a valid System V shared memory id.
        EXPECT_EQ(ptemplate->iShmId, -1);
        // The template was never stored in the handle, so the test has to destroy it itself.
        _vrkbkSessionDestroyTemplate(ptemplate);
    }
}

// Two requests must be refused: one without its database, and one whose FROM names no directory. A
// complete request then shows what the directories add to the template.
TEST_F(BackupTest, TemplateNeedsTheDatabaseAndDirectoriesOfFrom)
{
    // The first pass removes the DATABASE atom; the second keeps it and gives an empty directory
    // list. Each pass lacks one thing only, so the refusal can have no other cause.
    for (bool boDatabase : {false, true}) {
        BackupTask task;
        if (!boDatabase)
            vrkatomDestroy(vrktaskRemoveAtom(task.ptask, gapnameTotalToken[TOKEN_DATABASE]));
        else
            task.from({});
        TemplateHandle handle;
        // Here the code starts at 0, so that the expected error must come from the call.
        uint32_t ulRc = 0;
        EXPECT_EQ(_vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc), nullptr);
        EXPECT_EQ(ulRc, VRKBK_RC_BAD_REQUEST);
    }
    BackupTask task(true);
    task.from({"/a", "/b"});
    TemplateHandle handle;
    // The flag has to be set before the template is made. The task is also built with true, so
    // boCatalog is checked for the two together, not for either alone.
    handle.pbk->ulFlags = VRKBK_F_NEED_SYSBOOT;
    uint32_t ulRc = 1;
    pbkSession* ptemplate = _vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc);
    ASSERT_NE(ptemplate, nullptr);
    auto* pinit = static_cast<pbkInitInput*>(ptemplate->pInitInput->reserve);
    ASSERT_NE(pinit, nullptr);
    EXPECT_EQ(pinit->boCatalog, 1);
    EXPECT_EQ(pinit->plistBkDirs->iItemCount, 2);
    EXPECT_NE(ptemplate->pInitOutput->vendor_session, nullptr);
    EXPECT_NE(ptemplate->pInitOutput->pVendorCB, nullptr);
    _vrkbkSessionDestroyTemplate(ptemplate);
}

// The first part checks ownership by comparing addresses and by destroying the template before the
// session. The second part sends requests through a bound ImageSource and compares its log of
// library calls.
TEST_F(BackupTest, InProcessSessionOwnsItsRecordsAndAsksOnlyKnownRequests)
{
    {
        BackupTask task;
        task.from({"/a"});
        TemplateHandle handle;
        uint32_t ulRc = 1;
        handle.pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc);
        ASSERT_NE(handle.pbk->pbkSessionTemplate, nullptr);
        handle.pbk->iImageBufferSize = 8192;
        // A new session takes the number of sessions already running as its own number, so 2 here
        // gives iSession 2.
        handle.pbk->iSessionsRunning = 2;
        pbkSession* psession = _vrkbkSessionCreate(handle.pbk, &ulRc);
        ASSERT_NE(psession, nullptr);
        EXPECT_EQ(ulRc, 0u);
        EXPECT_EQ(psession->iSession, 2);
        EXPECT_EQ(psession->iShmId, -1);
        const pbkSession* ptemplate = handle.pbk->pbkSessionTemplate;
        // The addresses must differ at each level, from the outer record down to the alias and the
        // reserve block. A shared inner record would be left dangling once the template is
        // destroyed.
        EXPECT_NE(psession->pInitInput, ptemplate->pInitInput);
        EXPECT_NE(psession->pInitInput->DB2_session->alias, ptemplate->pInitInput->DB2_session->alias);
        EXPECT_NE(psession->pInitInput->reserve, ptemplate->pInitInput->reserve);
        EXPECT_NE(psession->pInitOutput->pVendorCB, ptemplate->pInitOutput->pVendorCB);
        EXPECT_NE(psession->pData->dataptr, nullptr);
        // One call sets the sequence as text and as obj_num, in this session alone; the template
        // keeps "0" for the sessions made from it later.
        _vrkbkSessionSetSequence(psession, 12);
        EXPECT_STREQ(psession->pInitInput->DB2_session->sequence, "12");
        EXPECT_STREQ(ptemplate->pInitInput->DB2_session->sequence, "0");
        EXPECT_EQ(psession->pData->obj_num, 12u);
        // The template goes first; the session still holds all it owns.
        _vrkbkSessionDestroyTemplate(handle.pbk->pbkSessionTemplate);
        // Cleared so that the handle keeps no pointer to the destroyed template when its
        // destructor runs.
        handle.pbk->pbkSessionTemplate = nullptr;
        EXPECT_EQ(static_cast<pbkInitInput*>(psession->pInitInput->reserve)->plistBkDirs->iItemCount, 1);
        _vrkbkSessionDestroy(psession);
    }
    ImageSource source;
    ImageWriter w(8192);
    // The object is longer than 8192 bytes, so a GET of 4096 cannot reach its end and must answer
    // SQLUV_MORE_DATA.
    source.objects = {w.done() + std::string(8192, '\0')};
    BackupTask task;
    TemplateHandle handle;
    uint32_t ulRc = 1;
    handle.pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc);
    handle.pbk->iImageBufferSize = 8192;
    source.bind(&handle.pbk->pbkDll);
    pbkSession* psession = _vrkbkSessionCreate(handle.pbk, &ulRc);
    ASSERT_NE(psession, nullptr);
    // In a reply the first value is the storage result and the second is the program's own code.
    // An unknown kind sets only the second and must not reach the library, which the empty log
    // confirms.
    for (int32_t iKind : {3, 6, 0, 8})
        EXPECT_EQ(_vrkbkSessionRequest(iKind, psession), (pbkReply{0, VRKBK_RC_BAD_REQUEST}));
    EXPECT_TRUE(source.log.empty());
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_INIT, psession), (pbkReply{0, 0}));
    psession->pData->buff_size = 4096;
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_GET, psession), (pbkReply{SQLUV_MORE_DATA, 0}));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_END_COMMIT, psession), (pbkReply{0, 0}));
    EXPECT_EQ(_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession), (pbkReply{0, 0}));
    // Four requests leave three entries: in process, TERMINATE succeeds without a call to the
    // library.
    EXPECT_EQ(source.log, (std::vector<std::string>{"INIT 0", "GET 0 4096 21", "END 0 0"}));
    // The storage library's records behind the output stay the library's.
    EXPECT_EQ(psession->pInitOutput->vendor_session, &source.vendor);
    _vrkbkSessionDestroy(psession);
    _vrkbkSessionDestroy(nullptr);
}

namespace {

// Runs as the session thread, with the session as its argument. The 7 it stores proves that the
// body ran.
void* _bodyThatEnds(void* pv)
{
    auto* psession = static_cast<pbkSession*>(pv);
    psession->ulResult = 7;
    return nullptr;
}

} // namespace

// A failed request gives the storage result's message and code, or the
// failure that kept it from the library: told once, never as a storage result.
TEST_F(BackupTest, FailedRepliesGiveTheStorageCodeOrTheFailureToCarryThem)
{
    BackupTask task;
    TemplateHandle handle;
    uint32_t ulRc = 1;
    handle.pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc);
    pbkSession* psession = _vrkbkSessionCreate(handle.pbk, &ulRc);
    ASSERT_NE(psession, nullptr);
    // Built from the session's own records, so the expected messages follow whatever instance and
    // node the fixture uses.
    std::string strSite = psession->pInitInput->DB2_session->db2instance + std::string(" AND PARTITION ") +
                          std::to_string(psession->pInitInput->DB2_session->nodeNum);
    struct Case
    {
        pbkReply reply;
        uint32_t ulRc;
        std::string strMessage;
    };
    // A storage result is combined with VRKBK_RC_STORAGE, so 6 comes back as VRKBK_RC_STORAGE | 6
    // while the message shows the plain 6. Other failures come back unchanged, and two of them
    // must print nothing.
    const Case cases[] = {
        {{SQLUV_OBJ_NOT_FOUND, 0},
         VRKBK_RC_STORAGE | SQLUV_OBJ_NOT_FOUND,
         "VRKU471E BACKUP API ERROR WITH INSTANCE " + strSite +
             " (GET, RETURN CODE 6 = OBJECT SPECIFIED CANNOT BE FOUND).\n"},
        {{0, VRKBK_RC_CHILD_LOST}, VRKBK_RC_CHILD_LOST, ""}, // its loss was told where it was seen
        {{0, VRKBK_RC_MEMORY}, VRKBK_RC_MEMORY, ""},         // told by the child
        {{0, VRKBK_RC_BAD_REQUEST},
         VRKBK_RC_BAD_REQUEST,
         "VRKU443E ERROR WHILE INVOKING BACKUP API WITH INSTANCE " + strSite + " (GET, RETURN CODE " +
             std::to_string(VRKBK_RC_BAD_REQUEST) + ").\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the messages of one out of the comparison of the next.
        MsgsCapture msgs;
        EXPECT_EQ(_vrkbkReplyFailure(psession, "GET", c.reply), c.ulRc);
        EXPECT_EQ(msgs.text(), c.strMessage);
    }
    _vrkbkSessionDestroy(psession);
}

// A launch that works is checked first, to show that the same session and body can run. The
// failing launch follows in a forked process, so the lowered limit and the changed user do not
// touch the other tests.
TEST_F(BackupTest, SessionThreadThatCannotStartIsNeverWaitedFor)
{
    BackupTask task;
    TemplateHandle handle;
    uint32_t ulRc = 1;
    handle.pbk->pbkSessionTemplate = _vrkbkSessionCreateTemplate(handle.pbk, 0, task.ptask, &ulRc);
    handle.pbk->iImageBufferSize = 4096;
    handle.pbk->iSessionsWanted = 1;
    // One slot is enough for the one session wanted; the launch stores the thread of session 0 in
    // it, and the join below reads it there.
    handle.pbk->athreadSession = static_cast<pthread_t*>(std::calloc(1, sizeof(pthread_t)));
    pbkSession* psession = _vrkbkSessionCreate(handle.pbk, &ulRc);
    ASSERT_NE(psession, nullptr);
    EXPECT_EQ(_vrkbkSessionLaunch(psession, _bodyThatEnds), 0u);
    // The join has to come before ulResult is read, or the thread might not have written it yet.
    pthread_join(handle.pbk->athreadSession[0], nullptr);
    EXPECT_EQ(psession->ulResult, 7u);

    // Without room for another thread (a user without processes left), the
    // launch fails at once with its message, and returns.
    pid_t pid = forkRun([&] {
        // The limit binds a user without the privilege to pass it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 2;
        // Threads count against this limit too, so with 0 the user cannot start another.
        struct rlimit limit = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            return 3;
        MsgsCapture msgs;
        // The forked process inherits the 7 of the first launch. It is reset so that a 0 at the
        // end shows the body did not run.
        psession->ulResult = 0;
        if (_vrkbkSessionLaunch(psession, _bodyThatEnds) != VRKBK_RC_START)
            return 4;
        if (!msgs.text().starts_with("VRKU359E ZAL COULD NOT START A NEW THREAD OR PROCESS (CODE 0x112a029) ("))
            return 5;
        return psession->ulResult == 0 ? 0 : 6;
    });
    int iStatus = 0;
    // The wait is bounded, so a launch that never returned would fail the test instead of hanging
    // it.
    ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
    EXPECT_TRUE(WIFEXITED(iStatus));
    // The exit status names the step that failed: 2 the change of user, 3 the limit, 4 the return
    // code, 5 the message, 6 a body that ran after all.
    EXPECT_EQ(WEXITSTATUS(iStatus), 0);
    _vrkbkSessionDestroy(psession);
}
