// The message server and the module's start and end. One server process per
// run reads the run's private queue: message lines go to the print output,
// trace lines to their files; it keeps the System V resources that other
// modules register and removes them, and the queue, when the run ends, also when
// the main process dies or the user interrupts the run. Return codes of forked
// children travel through the same queue under the child's process id.
// The library build has neither queue nor server.
#include "omsgs.h"
#include "omsgs_int.h"

#include "omsgs_table.h"
#include "orc.h"

#include "ochaine.h"
#include "ochar.h"
#include "ostrdict.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <string>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// The message module's own words.
OMSGS_MODULE("$ARIANE", "$ARIANE");

// Whether this process has posted its own return code (fork routine).
static int gboProcessRcPosted = 0;

int omsgsProcessRcPosted() noexcept
{
    return gboProcessRcPosted;
}

void omsgsResetProcessRc() noexcept
{
    gboProcessRcPosted = 0;
}

uint32_t omsgsProcessResult(pid_t pid, int iStatus) noexcept
{
    if (WIFSIGNALED(iStatus)) {
        // A child killed by a signal is not waited for; a code it may have
        // posted before is taken so that it does not stay in the queue.
#ifndef ZAL_LIBZALNET
        omsgsMessage msg;
        if (gmsgid != -1)
            msgrcv(gmsgid, &msg, OMSGS_RECEIVE_SIZE, pid, IPC_NOWAIT | MSG_NOERROR);
#endif
        return OMSGS_E_PROCESS_SIGNAL | (WTERMSIG(iStatus) & 0xFF);
    }
    if (!WIFEXITED(iStatus))
        return OMSGS_E_NO_PROCESS_RC;
    if (WEXITSTATUS(iStatus) == 0)
        return 0;
    uint32_t ulRc = OMSGS_E_NO_PROCESS_RC;
    if (omsgsGetProcessRc(pid, &ulRc) != 0)
        return OMSGS_E_NO_PROCESS_RC;
    return ulRc;
}

void omsgsNoProcessRc(pid_t pid, int iExitStatus) noexcept
{
    char acProcess[32], acWhy[64];
    std::snprintf(acProcess, sizeof acProcess, "process %d", static_cast<int>(pid));
    std::snprintf(acWhy, sizeof acWhy, "exit status %d, no return code posted", iExitStatus);
    omsgsFMTEDO(vrku347e, "exit", acProcess, acWhy);
}

#ifdef ZAL_LIBZALNET

// ---------------------------------------------------------------------------
// Library build: messages and traces are written by each process itself.

uint32_t omsgsInitModule(const char* pzcKeyPath, int iKeyId, const char* pzcSysout, ochar* pocharTrace, int iFlags,
                         pid_t* ppidServer, const char* pzcBundlePath, const char* pzcLocale, const char* pzcWorkDir,
                         const ochar* pocharOwner, omsgsEndingProc procEnding) noexcept
{
    (void)pzcKeyPath, (void)iKeyId, (void)iFlags, (void)pzcWorkDir, (void)pocharOwner, (void)procEnding;
    if (ppidServer != nullptr)
        *ppidServer = -1;
    // Without memory for the selection no word is traced: traces are diagnostics.
    (void)omsgsInitTraceSelection(pocharTrace != nullptr ? ocharGetBuffer(pocharTrace) : nullptr);
    int iRc = omsgsInitMessageFileName(pzcSysout);
    omsgsInitLanguage(pzcBundlePath, pzcLocale);
    return iRc;
}

// The queue's services (user messages, posted return codes, IPC bookkeeping)
// serve the program's processes alone: the library's callers use none of
// them. The library's end of the module is beside its writes.

#else

static int gboInitialized = 0;

// Payload words (and return-code words) travel in the host's order: the
// queue never leaves the host.
template <class T>
static void _msgsPut(char* pc, T value)
{
    std::memcpy(pc, &value, sizeof(value));
}

template <class T>
static T _msgsGet(const char* pc)
{
    T value;
    std::memcpy(&value, pc, sizeof(value));
    return value;
}

// Posts a control record for the server with ulLen bytes of payload.
[[nodiscard]] static int _msgsSendControl(int32_t iType, const void* pvPayload, uint32_t ulLen)
{
    omsgsMessage msg;
    omsgsInitRecord(&msg, iType);
    if (ulLen > 0)
        std::memcpy(msg.acText, pvPayload, ulLen);
    msg.acText[ulLen] = '\0';
    return omsgsPostMessage(&msg, ulLen);
}

static void _msgsSendIPC(int32_t iType, int32_t iKind, int32_t iId)
{
    char acPayload[8];
    _msgsPut<int32_t>(acPayload, iKind);
    _msgsPut<int32_t>(acPayload + 4, iId);
    // The queue is the only way to the server: when it refuses, nobody can be told.
    (void)_msgsSendControl(iType, acPayload, sizeof(acPayload));
}

void omsgsStoreIPCResource(int32_t iKind, int32_t iId) noexcept
{
    _msgsSendIPC(OMSGS_TYPE_STORE_IPC, iKind, iId);
}

void omsgsDeleteIPCResource(int32_t iKind, int32_t iId) noexcept
{
    _msgsSendIPC(OMSGS_TYPE_DELETE_IPC, iKind, iId);
}

int omsgsSendUserMessage(const void* pvBytes, uint32_t ulLen) noexcept
{
    // The record's text area keeps one byte after the payload.
    if (ulLen > OMSGS_TEXT_MAX || (ulLen > 0 && pvBytes == nullptr))
        return -1;
    return _msgsSendControl(OMSGS_TYPE_USER, pvBytes, ulLen) == 0 ? 0 : -1;
}

void omsgsSendForcedEnd() noexcept
{
    // The queue is the only way to the server: when it refuses, nobody can be told.
    (void)_msgsSendControl(OMSGS_TYPE_FORCED_END, nullptr, 0);
}

int omsgsSendProcessRc(pid_t pid, uint32_t ulRc) noexcept
{
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_PROCESS_RC);
    msg.mtype = pid;
    msg.iPid = static_cast<int32_t>(pid);
    _msgsPut<uint32_t>(msg.acText, ulRc);
    int iResult = omsgsPostMessage(&msg, sizeof(uint32_t));
    if (iResult == 0 && pid == getpid())
        gboProcessRcPosted = 1;
    return iResult;
}

int omsgsGetProcessRc(pid_t pid, uint32_t* pulRc) noexcept
{
    constexpr int iStepMs = 20;
    omsgsMessage msg;
    for (int iWaited = 0;; iWaited += iStepMs) {
        if (gmsgid == -1)
            break;
        if (msgrcv(gmsgid, &msg, OMSGS_RECEIVE_SIZE, pid, IPC_NOWAIT | MSG_NOERROR) >= 0) {
            *pulRc = _msgsGet<uint32_t>(msg.acText);
            // A child that ends with an error has issued its message (the
            // fork routine sees to it).
            if (orcLevel(*pulRc) >= 8)
                omsgsNoteErrorIssued();
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != ENOMSG)
            return OMSGS_E_QUEUE;
        if (iWaited >= OMSGS_RC_WAIT_MS)
            break;
        struct timespec ts = {0, iStepMs * 1000000L};
        nanosleep(&ts, nullptr);
    }
    *pulRc = OMSGS_E_NO_PROCESS_RC;
    return OMSGS_E_NO_PROCESS_RC;
}

// ---------------------------------------------------------------------------
// The server process.

// A registered resource, in registration order.
struct msgsRefIPC
{
    void* next;
    void* prev;
    int32_t iKind;
    int32_t iId;
};

// Set by the interrupt handler; read by the loop and the watchdog.
static volatile sig_atomic_t gboHandStopped = 0;

struct msgsServer
{
    FILE* pfilePrint;     // standard error or the named file
    std::string strPrint; // the named file's name, empty for standard error
    int iPrintErrno;      // why the print output takes no more lines, or 0
    int iFlags;           // OMSGS_SYSOUT_APPEND
    ochaine* pchaineIPC;  // registrations, or none when it could not be made
    FILE* pfileAriane;    // the call trace's file, which also gets the message lines
    omsgsEndingProc procEnding;
    int iCompteur; // prefixed trace lines of the run
    int iResult;   // 0, OMSGS_E_QUEUE after a read error, OMSGS_E_PRINT after lost lines
    bool boRunning;
    bool boNonBlocking; // draining after an abort that the procedure survives
    int iEmptyReads;
};

static void _msgsHandStop(int)
{
    gboHandStopped = 1;
}

// The print output: the named file, else (none, or it does not open) standard error.
static void _msgsOpenPrint(msgsServer* psrv, const char* pzcName)
{
    FILE* pfile = nullptr;
    if (pzcName != nullptr && pzcName[0] != '\0')
        pfile = _msgsOpenFile(pzcName, (psrv->iFlags & OMSGS_SYSOUT_APPEND) ? OMSGS_OPEN_APPEND : OMSGS_OPEN_TRUNCATE);
    psrv->pfilePrint = pfile != nullptr ? pfile : stderr;
    psrv->strPrint = pfile != nullptr ? pzcName : "";
    psrv->iPrintErrno = 0;
}

// The print output took no more lines: said once where it can still be read
// (standard error, else the system log), and the run fails by it.
static void _msgsPrintLost(msgsServer* psrv, int iErrno)
{
    psrv->iPrintErrno = iErrno;
    if (psrv->iResult == 0)
        psrv->iResult = OMSGS_E_PRINT;
    _msgsTellPrintLost(psrv->strPrint.empty() ? nullptr : psrv->strPrint.c_str(), psrv->pfilePrint == stderr, iErrno);
}

static void _msgsClosePrint(msgsServer* psrv)
{
    errno = 0;
    if (psrv->pfilePrint != stderr && std::fclose(psrv->pfilePrint) != 0 && psrv->iPrintErrno == 0)
        _msgsPrintLost(psrv, errno != 0 ? errno : EIO);
    psrv->pfilePrint = stderr;
}

// Lines after a failed write are dropped, not written after a gap; the queue
// is still read, so that no process of the run waits on a full one.
static void _msgsWritePrint(msgsServer* psrv, const char* pzcText)
{
    if (psrv->iPrintErrno != 0)
        return;
    // A reader of the print output, or a server that is killed, loses nothing.
    errno = 0;
    if (std::fputs(pzcText, psrv->pfilePrint) < 0 || std::fflush(psrv->pfilePrint) != 0)
        _msgsPrintLost(psrv, errno != 0 ? errno : EIO);
}

// Posts an end record with the sender's process id (the watchdog's) or 0.
static void _msgsPostEnd(pid_t pidSender)
{
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_END);
    msg.iPid = static_cast<int32_t>(pidSender);
    msg.acText[0] = '\0';
    // The queue is the only way to the server: when it refuses, nobody can be told.
    (void)omsgsPostMessage(&msg, 0);
}

// The signal the kernel sends the server when the thread that forked it
// ends; blocked in every thread of the server, taken by the watchdog alone.
constexpr int MSGS_PARENT_GONE = SIGUSR2;

static sigset_t _msgsGoneSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, MSGS_PARENT_GONE);
    return set;
}

// The watchdog: ends the run when the main process is gone, at once when
// the kernel tells (a main process killed outright leaves its queue no
// longer than that), else within a second. An interrupt alone does not end
// it: the main process takes the interrupt too and ends the run in order,
// its last lines and the removal of its resources through this server; its
// end record then starts the abort handling. The server is the main
// process's child, so a new parent tells that the main process died even
// while it is a zombie that kill() still finds; the kernel's signal, which
// comes when the forking thread ends, is only taken as a reason to look.
static void* _msgsWatchDad(void* pvMain)
{
    pid_t pidMain = static_cast<pid_t>(reinterpret_cast<intptr_t>(pvMain));
    const sigset_t setGone = _msgsGoneSet();
    for (;;) {
        struct timespec ts = {1, 0};
        (void)sigtimedwait(&setGone, nullptr, &ts);
        bool boGone = getppid() != pidMain || (kill(pidMain, 0) != 0 && errno == ESRCH);
        if (boGone)
            break;
    }
    _msgsPostEnd(getpid());
    return nullptr;
}

static void _msgsRegister(msgsServer* psrv, const omsgsMessage* pmsg)
{
    if (psrv->pchaineIPC == nullptr)
        return;
    msgsRefIPC* pref = static_cast<msgsRefIPC*>(std::calloc(1, sizeof(msgsRefIPC)));
    if (pref == nullptr) {
        _msgsWritePrint(psrv, "VRKU0666F MALLOC FAILED TO GET A REFIPC\n");
        return;
    }
    pref->iKind = _msgsGet<int32_t>(pmsg->acText);
    pref->iId = _msgsGet<int32_t>(pmsg->acText + 4);
    ochaineAppend(psrv->pchaineIPC, pref);
}

static void _msgsUnregister(msgsServer* psrv, const omsgsMessage* pmsg)
{
    if (psrv->pchaineIPC == nullptr)
        return;
    int32_t iKind = _msgsGet<int32_t>(pmsg->acText);
    int32_t iId = _msgsGet<int32_t>(pmsg->acText + 4);
    for (msgsRefIPC* pref = static_cast<msgsRefIPC*>(psrv->pchaineIPC->pitemTop); pref != nullptr;
         pref = static_cast<msgsRefIPC*>(pref->next)) {
        if (pref->iKind == iKind && pref->iId == iId) {
            ochaineRemoveItem(psrv->pchaineIPC, pref);
            std::free(pref);
            return;
        }
    }
}

// Removes every registered resource, in registration order, and the chain.
static void _msgsRemoveRegistered(msgsServer* psrv)
{
    if (psrv->pchaineIPC == nullptr)
        return;
    while (msgsRefIPC* pref = static_cast<msgsRefIPC*>(ochaineRemoveTopItem(psrv->pchaineIPC))) {
        switch (pref->iKind) {
        case OMSGS_IPC_SHM: shmctl(pref->iId, IPC_RMID, nullptr); break;
        case OMSGS_IPC_SEM: semctl(pref->iId, 0, IPC_RMID); break;
        case OMSGS_IPC_MSG: msgctl(pref->iId, IPC_RMID, nullptr); break;
        default: break;
        }
        std::free(pref);
    }
    ochaineDestroy(psrv->pchaineIPC);
    psrv->pchaineIPC = nullptr;
}

// An end record: the end of the run, or after an interrupt the abort, which
// the end-of-run procedure may ask to survive while it finishes its work.
static void _msgsEnd(msgsServer* psrv)
{
    if (!gboHandStopped) {
        psrv->boRunning = false;
        return;
    }
    // A second end record while draining (the main process ending, the
    // watchdog) changes nothing: the drain ends by a forced end or its bound.
    if (psrv->boNonBlocking)
        return;
    _msgsWritePrint(psrv, "VRK0666F PROGRAM ABORTED BY USER.\n");
    if (psrv->procEnding == nullptr) {
        psrv->boRunning = false;
        return;
    }
    omsgsMessage msg;
    omsgsInitRecord(&msg, OMSGS_TYPE_ABORT);
    msg.acText[0] = '\0';
    if (psrv->procEnding(&msg) == 0)
        psrv->boNonBlocking = true;
    else
        psrv->boRunning = false;
}

static void _msgsHandle(msgsServer* psrv, omsgsMessage* pmsg)
{
    pmsg->acText[OMSGS_TEXT_SIZE - 1] = '\0';
    switch (pmsg->iType) {
    case OMSGS_TYPE_MESSAGE:
        _msgsWritePrint(psrv, pmsg->acText);
        if (psrv->pfileAriane != nullptr)
            std::fputs(pmsg->acText, psrv->pfileAriane);
        break;
    case OMSGS_TYPE_TRACE:
    // A trace line that cannot be written is lost alone: traces are diagnostics.
    case OMSGS_TYPE_RAW: (void)_msgsWriteTrace(gpstrdictTrace, pmsg, &psrv->iCompteur, std::time(nullptr)); break;
    case OMSGS_TYPE_SYSPRINT:
        _msgsClosePrint(psrv);
        _msgsOpenPrint(psrv, pmsg->acText);
        break;
    case OMSGS_TYPE_STORE_IPC: _msgsRegister(psrv, pmsg); break;
    case OMSGS_TYPE_DELETE_IPC: _msgsUnregister(psrv, pmsg); break;
    case OMSGS_TYPE_USER:
        if (psrv->procEnding != nullptr)
            psrv->procEnding(pmsg);
        break;
    case OMSGS_TYPE_END: _msgsEnd(psrv); break;
    case OMSGS_TYPE_FORCED_END: psrv->boRunning = false; break;
    default: break;
    }
}

// Reads and serves records until the run ends; returns 0 or OMSGS_E_QUEUE.
[[nodiscard]] static int _msgsMessageCenter(const char* pzcSysout, int iFlags, pid_t pidMain, const char* pzcWorkDir,
                                            omsgsEndingProc procEnding, const sigset_t* psetMask)
{
    gboHandStopped = 0;
    // The server outlives every other process of the run, which it cleans up
    // after: an interrupt or a request to end (to the process group) is
    // noted, never its end. A run started with one ignored (a background
    // job) is not one that the user can abort by it.
    for (int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction saOld = {};
        sigaction(iSignal, nullptr, &saOld);
        if (saOld.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = _msgsHandStop;
        sigemptyset(&sa.sa_mask);
        sigaction(iSignal, &sa, nullptr);
    }
    // An interrupt that came since the fork was held until now.
    pthread_sigmask(SIG_SETMASK, psetMask, nullptr);

    msgsServer srv = {};
    srv.iFlags = iFlags;
    srv.procEnding = procEnding;
    srv.pchaineIPC = ochaineCreate(sizeof(msgsRefIPC), nullptr, nullptr);
    _msgsOpenPrint(&srv, pzcSysout);
    if (srv.pchaineIPC == nullptr)
        _msgsWritePrint(&srv, "VRKF0666F CANNOT ALLOCATE IPC CHAINE IN MSG SERVER\n");
    _msgsOpenTraces(gpstrdictTrace, static_cast<int>(pidMain), pzcWorkDir);

    // Blocked before any thread starts, so that only the watchdog's wait
    // takes it; without the kernel's notice the watchdog still looks each
    // second.
    const sigset_t setGone = _msgsGoneSet();
    pthread_sigmask(SIG_BLOCK, &setGone, nullptr);
    (void)prctl(PR_SET_PDEATHSIG, MSGS_PARENT_GONE);
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&thread, &attr, _msgsWatchDad, reinterpret_cast<void*>(static_cast<intptr_t>(pidMain)));
    pthread_attr_destroy(&attr);

    if (gpstrdictTrace != nullptr) {
        uintptr_t ulAriane = ostrdictLoad(gpstrdictTrace, "$ARIANE");
        if (ulAriane != 0 && ulAriane != OMSGS_SELECTED)
            srv.pfileAriane = reinterpret_cast<FILE*>(ulAriane);
    }

    omsgsMessage msg;
    srv.boRunning = true;
    while (srv.boRunning) {
        int iFlagsRead = MSG_NOERROR | (srv.boNonBlocking ? IPC_NOWAIT : 0);
        if (msgrcv(gmsgid, &msg, OMSGS_RECEIVE_SIZE, 1, iFlagsRead) >= 0) {
            _msgsHandle(&srv, &msg);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == ENOMSG && srv.boNonBlocking) {
            if (srv.iEmptyReads >= OMSGS_DRAIN_EMPTY_READS) {
                _msgsWritePrint(&srv, "VRK0666F MSG SERVER TIMEOUT AFTER USER ABORT\n");
                break;
            }
            struct timespec ts = {1, 0};
            nanosleep(&ts, nullptr);
            srv.iEmptyReads++;
            continue;
        }
        char acError[OMSGS_TEXT_SIZE];
        std::snprintf(acError, sizeof(acError), "VRK0666F MSG SERVER RECEIVED QUEUE ERROR: %i (%s)\n", errno,
                      std::strerror(errno));
        _msgsWritePrint(&srv, acError);
        srv.iResult = OMSGS_E_QUEUE;
        break;
    }

    _msgsRemoveRegistered(&srv);
    _msgsCloseTraces(gpstrdictTrace);
    _msgsClosePrint(&srv);
    msgctl(gmsgid, IPC_RMID, nullptr);
    return srv.iResult;
}

// ---------------------------------------------------------------------------
// Start and end of the module, in the main process.

// Creates the run's queue under the first free key from iKeyId on, owned by the
// given ids. Returns its id, or -1.
[[nodiscard]] static int _msgsCreateQueue(const char* pzcKeyPath, int iKeyId, uid_t uid, gid_t gid)
{
    for (int iTry = 0; iTry < OMSGS_KEY_TRIES; iTry++) {
        key_t key = ftok(pzcKeyPath, iKeyId + iTry);
        if (key == -1)
            return -1;
        // Only this user's processes (creator and owner) may read the run's lines.
        int iId = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
        if (iId == -1) {
            // Left by an earlier run: try the next identifier.
            if (errno == EEXIST)
                continue;
            return -1;
        }
        struct msqid_ds ds;
        if (msgctl(iId, IPC_STAT, &ds) == 0 && (ds.msg_perm.uid != uid || ds.msg_perm.gid != gid)) {
            ds.msg_perm.uid = uid;
            ds.msg_perm.gid = gid;
            msgctl(iId, IPC_SET, &ds);
        }
        return iId;
    }
    return -1;
}

// The owner's ids: the named user's, else the real ones.
static void _msgsOwner(const ochar* pocharOwner, uid_t* puid, gid_t* pgid)
{
    *puid = getuid();
    *pgid = getgid();
    if (pocharOwner == nullptr || pocharOwner->iSizeUsed <= 0)
        return;
    char acName[256];
    int iLen = ocharCopyToChar(pocharOwner, acName, sizeof(acName) - 1);
    acName[iLen] = '\0';
    // A name that does not fit is not a user's name.
    if (iLen != pocharOwner->iSizeUsed)
        return;
    struct passwd pw, *ppw = nullptr;
    char acBuffer[4096];
    if (getpwnam_r(acName, &pw, acBuffer, sizeof(acBuffer), &ppw) == 0 && ppw != nullptr) {
        *puid = ppw->pw_uid;
        *pgid = ppw->pw_gid;
    }
}

// The server runs as the owner: effective ids the owner's, real ids the
// caller's effective ones. Unprivileged, nothing changes but the swap.
static void _msgsBecomeOwner(uid_t uid, gid_t gid)
{
    if (setregid(getegid(), gid) != 0 || setreuid(geteuid(), uid) != 0)
        OMSGS_TRACE("server keeps its identity: %s\n", std::strerror(errno));
}

// Without a server the process writes its own lines to the print output.
static void _msgsWorkInProcess(const char* pzcSysout)
{
    gmsgid = -1;
    if (omsgsInitMessageFileName(pzcSysout) != 0 || omsgsOpenSysprint() != 0) {
        // The run's lines must reach someone: standard error, saying why.
        std::fprintf(stderr, "print output %s cannot be opened (%s): lines go to standard error\n",
                     pzcSysout != nullptr ? pzcSysout : "", std::strerror(errno));
        gpfileSysPrint = stderr;
    }
}

uint32_t omsgsInitModule(const char* pzcKeyPath, int iKeyId, const char* pzcSysout, ochar* pocharTrace, int iFlags,
                         pid_t* ppidServer, const char* pzcBundlePath, const char* pzcLocale, const char* pzcWorkDir,
                         const ochar* pocharOwner, omsgsEndingProc procEnding) noexcept
{
    pid_t pidMain = getpid();
    omsgsInstallAssertReporter();
    // Without memory for the selection no word is traced: traces are diagnostics.
    (void)omsgsInitTraceSelection(pocharTrace != nullptr ? ocharGetBuffer(pocharTrace) : nullptr);
    if (ppidServer != nullptr)
        *ppidServer = -1;
    if (gboInitialized) {
        omsgsInitLanguage(pzcBundlePath, pzcLocale);
        return OMSGS_E_STARTED;
    }
    gboInitialized = 1;
    omsgsInitSynchro();

    uid_t uidOwner;
    gid_t gidOwner;
    _msgsOwner(pocharOwner, &uidOwner, &gidOwner);
    int iRc = 0;
    int iQueue = _msgsCreateQueue(pzcKeyPath != nullptr ? pzcKeyPath : "/", iKeyId, uidOwner, gidOwner);
    if (iQueue == -1) {
        // VRKU397E, which the caller issues, must reach somebody.
        _msgsWorkInProcess(pzcSysout);
        iRc = OMSGS_E_QUEUE;
    } else {
        gmsgid = iQueue;
        std::fflush(nullptr);
        // The server holds an interrupt until its handler is in place.
        sigset_t setInt, setOld;
        sigemptyset(&setInt);
        for (int iSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&setInt, iSignal);
        pthread_sigmask(SIG_BLOCK, &setInt, &setOld);
        pid_t pid = fork();
        if (pid == 0) {
            omsgsInitSynchro();
            _msgsBecomeOwner(uidOwner, gidOwner);
            int iResult = _msgsMessageCenter(pzcSysout, iFlags, pidMain, pzcWorkDir, procEnding, &setOld);
            std::fflush(nullptr);
            // The parent's exit handlers are not the server's to run.
            _exit(iResult & 0xFF);
        }
        pthread_sigmask(SIG_SETMASK, &setOld, nullptr);
        if (pid == -1) {
            msgctl(iQueue, IPC_RMID, nullptr);
            _msgsWorkInProcess(pzcSysout);
            iRc = OMSGS_E_FORK;
        } else {
            gpidMsgsServer = pid;
            if (ppidServer != nullptr)
                *ppidServer = pid;
        }
    }
    omsgsInitLanguage(pzcBundlePath, pzcLocale);
    return iRc;
}

// The server died before the run ended: the lines it did not print go to
// standard error with the reason, and the queue, which nobody else removes,
// goes. Returns OMSGS_E_SERVER_DIED.
static int _msgsServerDied(int iStatus)
{
    omsgsMessage msg;
    while (msgrcv(gmsgid, &msg, OMSGS_RECEIVE_SIZE, 1, IPC_NOWAIT | MSG_NOERROR) >= 0)
        if (msg.iType == OMSGS_TYPE_MESSAGE) {
            msg.acText[OMSGS_TEXT_SIZE - 1] = '\0';
            std::fputs(msg.acText, stderr);
        }
    std::fprintf(stderr, "VRK0666F MSG SERVER ENDED ON SIGNAL %d: MESSAGES MAY BE LOST\n", WTERMSIG(iStatus));
    std::fflush(stderr);
    msgctl(gmsgid, IPC_RMID, nullptr);
    omsgsNoteErrorIssued();
    return OMSGS_E_SERVER_DIED;
}

// The server's exit status as the code it stands for; a status of its own
// making is one of the two, any other one lost lines all the same.
static int _msgsServerStatus(int iStatus)
{
    if (iStatus == (OMSGS_E_PRINT & 0xFF))
        return OMSGS_E_PRINT;
    if (iStatus == (OMSGS_E_QUEUE & 0xFF))
        return OMSGS_E_QUEUE;
    return OMSGS_E_SERVER_DIED;
}

int omsgsDestroyModule(pid_t pidServer) noexcept
{
    int iResult = 0;
    if (gmsgid != -1 && pidServer > 0) {
        _msgsPostEnd(0);
        int iStatus;
        pid_t pid;
        while ((pid = waitpid(pidServer, &iStatus, 0)) == -1 && errno == EINTR)
            ;
        if (pid == pidServer && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) != 0)
            iResult = _msgsServerStatus(WEXITSTATUS(iStatus));
        if (pid == pidServer && WIFSIGNALED(iStatus))
            iResult = _msgsServerDied(iStatus);
    }
    if (_msgsTakeLinesLost() && iResult == 0)
        iResult = OMSGS_E_PRINT;
    gpidMsgsServer = -1;
    // The server removed the queue; later lines are written here.
    gmsgid = -1;
    gboInitialized = 0;
    omsgsDestroyTraceSelection();
    omsgsInitLanguage(nullptr, nullptr);
    return iResult;
}

#endif
