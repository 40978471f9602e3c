// The quiesce server: one process per run, forked by the main process before
// the table parts, that makes every quiesce and lock of the run on a DB2
// connection of its own and keeps a copy of each one it holds. Table parts
// talk to it through a private System V queue (mode 0600) and wait for its
// acknowledgement only while it lives. Whatever ends it (STOP, FORCE STOP
// after an interrupt, its queue taken away, its parent gone, a signal that
// ends a run), it first resets every quiesce it still holds.
#include "vrk3db2util.h"
#include "vrk3db2util_int.h"

#include "db2api.h"
#include "oassert.h"
#include "obytes.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "osignal.h"
#include "omsgs_table.h"
#include "otools.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "vrk3tools.h"
#include "vrktask.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

OMSGS_MODULE("$DB2UTL", "$DB2UTLD");

// The server as the end procedure learns it, in the message module's server
// process: 0 and -1 until the user record arrives.
static pid_t gpidCenter = 0;
static int giMsgidCenter = -1;

// In the server: the signal that ends it, 0 while none came, and the queue its
// handler wakes the receive through once the queue exists.
static volatile sig_atomic_t gsigServerEnd = 0;
static volatile sig_atomic_t giMsgidServer = -1;

namespace {

struct requestMessage
{
    long mtype;
    unsigned char aucBody[DB2UTIL_REQUEST_BODY];
};

struct db2utilQuiesceAck
{
    long mtype;
    unsigned char aucBody[DB2UTIL_ACK_BODY];
};

// Sleeps a step of a poll and doubles it, up to a tenth of a second: a
// quick answer is seen at once, a slow one costs little.
void _pause(long* plNanos)
{
    struct timespec ts = {0, *plNanos};
    nanosleep(&ts, nullptr);
    *plNanos = std::min(*plNanos * 2, 100'000'000L);
}

std::string_view _field(const char* pcField)
{
    return {pcField, strnlen(pcField, DB2UTIL_NAME_SIZE)};
}

std::string _requestTable(const db2utilQuiesceRequest* preq)
{
    std::string_view svCreator = _field(preq->acCreator), svTable = _field(preq->acTable);
    return _db2utilQualifiedName(svCreator.data(), svCreator.size(), svTable.data(), svTable.size());
}

// Copies a name into its field; false when it is longer than the field.
bool _setField(char* pcField, const ochar* pochar)
{
    std::memset(pcField, 0, DB2UTIL_NAME_SIZE + 1);
    if (pochar == nullptr || pochar->iSizeUsed <= 0)
        return true;
    if (static_cast<size_t>(pochar->iSizeUsed) > DB2UTIL_NAME_SIZE)
        return false;
    std::memcpy(pcField, ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed));
    return true;
}

void _setFieldText(char* pcField, const char* pzc)
{
    std::memset(pcField, 0, DB2UTIL_NAME_SIZE + 1);
    if (pzc != nullptr)
        std::memcpy(pcField, pzc, strnlen(pzc, DB2UTIL_NAME_SIZE));
}

// A QUIESCE/LOCK or RESET request of a table part. False when a name does
// not fit its field (VRKU314E printed).
bool _tableRequest(db2utilQuiesceRequest* preq, int32_t iAction, pid_t pidRequester, vrktask* ptask, int iPartition,
                   const ochar* pocharTable, const ochar* pocharCreator)
{
    std::memset(preq, 0, sizeof *preq);
    preq->iAction = iAction;
    preq->iPid = static_cast<int32_t>(pidRequester);
    preq->iPartition = iPartition;
    preq->iLock = _db2utilOptionYes(ptask, TOKEN_LOCK) ? 1 : 0;
    preq->iQuiesce = _db2utilOptionYes(ptask, TOKEN_QUIESCE) ? 1 : 0;
    const char* pzcDatabase = _db2utilOptionText(ptask, TOKEN_DBNAME);
    bool boFits = _setField(preq->acCreator, pocharCreator) && _setField(preq->acTable, pocharTable) &&
                  (pzcDatabase == nullptr || std::strlen(pzcDatabase) <= DB2UTIL_NAME_SIZE);
    if (!boFits) {
        const char* pcCreator = pocharCreator != nullptr ? ocharGetBuffer(pocharCreator) : "";
        const char* pcTable = pocharTable != nullptr ? ocharGetBuffer(pocharTable) : "";
        std::string strTable = _db2utilQualifiedName(
            pcCreator, pocharCreator != nullptr ? static_cast<size_t>(std::max(pocharCreator->iSizeUsed, 0)) : 0,
            pcTable, pocharTable != nullptr ? static_cast<size_t>(std::max(pocharTable->iSizeUsed, 0)) : 0);
        omsgsFMTEDO(vrku314e, strTable.c_str());
        return false;
    }
    _setFieldText(preq->acDatabase, pzcDatabase);
    return true;
}

void _controlRequest(db2utilQuiesceRequest* preq, int32_t iAction)
{
    std::memset(preq, 0, sizeof *preq);
    preq->iAction = iAction;
    _setFieldText(preq->acCreator, " ");
    _setFieldText(preq->acTable, " ");
    _setFieldText(preq->acDatabase, " ");
}

bool _sameRequest(const db2utilQuiesceRequest* pa, const db2utilQuiesceRequest* pb)
{
    return pa->iPartition == pb->iPartition && pa->iLock == pb->iLock && pa->iQuiesce == pb->iQuiesce &&
           _field(pa->acCreator) == _field(pb->acCreator) && _field(pa->acTable) == _field(pb->acTable) &&
           _field(pa->acDatabase) == _field(pb->acDatabase);
}

// The server's connection to the request's database and partition, as its
// process's user.
[[nodiscard]] uint32_t _serverConnect(const db2utilQuiesceRequest* preq, SQLHENV* phenv, SQLHDBC* phdbc)
{
    std::string strDatabase(_field(preq->acDatabase));
    return db2utilConnect(strDatabase.c_str(), nullptr, nullptr, preq->iPartition, 0, phenv, phdbc);
}

// The connection goes to the request's partition: one to another partition
// is closed first.
void _serverMoveTo(int iPartition, int* piCurrent, SQLHENV* phenv, SQLHDBC* phdbc)
{
    if (*piCurrent != iPartition)
        db2utilDisconnect(phenv, phdbc);
    *piCurrent = iPartition;
}

// Tells the parent the queue id, or -1 and the error number.
void _tellParent(int fd, int32_t iMsgid, int32_t iErrno)
{
    unsigned char auc[8];
    put_be32(auc, 0, static_cast<uint32_t>(iMsgid));
    put_be32(auc, 4, static_cast<uint32_t>(iErrno));
    ssize_t n;
    while ((n = write(fd, auc, sizeof auc)) == -1 && errno == EINTR)
        ;
    close(fd);
}

// The parent's report: true with the queue id (or -1 and the error number),
// false when the server ended or kept silent for the bound.
bool _readReport(int fd, int32_t* piMsgid, int32_t* piErrno, bool* pboEnded)
{
    unsigned char auc[8];
    size_t ulGot = 0;
    *pboEnded = false;
    struct timespec tsStart;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    while (ulGot < sizeof auc) {
        struct timespec tsNow;
        clock_gettime(CLOCK_MONOTONIC, &tsNow);
        long lSpent = (tsNow.tv_sec - tsStart.tv_sec) * 1000 + (tsNow.tv_nsec - tsStart.tv_nsec) / 1'000'000;
        if (lSpent >= DB2UTIL_SERVER_START_MS)
            return false;
        struct pollfd pfd = {fd, POLLIN, 0};
        int iReady = poll(&pfd, 1, static_cast<int>(DB2UTIL_SERVER_START_MS - lSpent));
        if (iReady == -1 && errno == EINTR)
            continue;
        if (iReady <= 0)
            return false;
        ssize_t n = read(fd, auc + ulGot, sizeof auc - ulGot);
        if (n == -1 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Its end of the pipe closed without a word: the server is gone.
            *pboEnded = true;
            return false;
        }
        ulGot += static_cast<size_t>(n);
    }
    *piMsgid = static_cast<int32_t>(get_be32(auc, 0));
    *piErrno = static_cast<int32_t>(get_be32(auc, 4));
    return true;
}

// The STOP that the handler posts to the server's own queue, encoded before
// the handlers are set: a signal taken just before the receive would
// otherwise leave it waiting.
requestMessage gmsgSignalStop;

void _serverHandle(int iSignal)
{
    int iErrno = errno;
    if (gsigServerEnd == 0)
        gsigServerEnd = iSignal;
    int iMsgid = giMsgidServer;
    if (iMsgid != -1)
        msgsnd(iMsgid, &gmsgSignalStop, DB2UTIL_REQUEST_BODY, IPC_NOWAIT);
    errno = iErrno;
}

// The server's own dispositions in place of the main process's, whose
// handler would end it at once with its quiesces held: a signal that ends a
// run ends the server once it has reset them. A signal ignored when the run
// started (a background job) stays ignored.
void _serverTakeSignals()
{
    db2utilQuiesceRequest req;
    _controlRequest(&req, DB2UTIL_ACTION_STOP);
    gmsgSignalStop.mtype = 1;
    _db2utilEncodeRequest(&req, gmsgSignalStop.aucBody);
    for (int iSignal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        struct sigaction saOld = {};
        sigaction(iSignal, nullptr, &saOld);
        if (saOld.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = _serverHandle;
        sigemptyset(&sa.sa_mask);
        // The receive is never restarted; DB2 calls under way are.
        sa.sa_flags = SA_RESTART;
        sigaction(iSignal, &sa, nullptr);
    }
}

struct watchArgs
{
    pid_t pidParent;
    int iMsgid;
};

// Once a second: when the main process is gone (its end, a signal), the
// server gets a FORCE STOP of its own, so that it resets what it holds when
// no message server is there to end it.
void* _watchParent(void* pv)
{
    watchArgs args = *static_cast<watchArgs*>(pv);
    std::free(pv);
    for (;;) {
        struct timespec ts = {1, 0};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
            ;
        if (getppid() != args.pidParent)
            break;
    }
    db2utilQuiesceRequest req;
    _controlRequest(&req, DB2UTIL_ACTION_FORCE_STOP);
    requestMessage msg;
    msg.mtype = 1;
    _db2utilEncodeRequest(&req, msg.aucBody);
    msgsnd(args.iMsgid, &msg, DB2UTIL_REQUEST_BODY, IPC_NOWAIT);
    return nullptr;
}

void _startWatch(pid_t pidParent, int iMsgid)
{
    watchArgs* pargs = static_cast<watchArgs*>(std::malloc(sizeof(watchArgs)));
    if (pargs == nullptr)
        return;
    *pargs = {pidParent, iMsgid};
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attr, _watchParent, pargs) != 0) {
        OMSGS_TRACE("_db2utilDB2Center : no watch of the parent\n");
        std::free(pargs);
    }
    pthread_attr_destroy(&attr);
}

// Resets every held request, first to last, and releases them. The code of
// the last reset that failed, or 0.
[[nodiscard]] uint32_t _resetHeld(db2utilDB2Center* pcenter, int* piCurrent, SQLHENV* phenv, SQLHDBC* phdbc)
{
    uint32_t ulRc = 0;
    while (auto* preq = static_cast<db2utilQuiesceRequest*>(ochaineRemoveTopItem(pcenter->pchaineHeld))) {
        OMSGS_TRACE("_db2utilDB2Center : reset of held %s on node %d\n", _requestTable(preq).c_str(),
                    static_cast<int>(preq->iPartition));
        _serverMoveTo(preq->iPartition, piCurrent, phenv, phdbc);
        uint32_t ulReset = _db2utilResetQuiesceFromServer(preq, phenv, phdbc);
        if (ulReset != 0)
            ulRc = ulReset;
        std::free(preq);
    }
    return ulRc;
}

// Serves requests until STOP or FORCE STOP, or until the queue fails.
[[nodiscard]] uint32_t _serve(db2utilDB2Center* pcenter, bool* pboForced)
{
    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
    int iCurrent = -1;
    uint32_t ulRc = 0;
    *pboForced = false;
    for (bool boRun = true; boRun && gsigServerEnd == 0;) {
        requestMessage msg;
        ssize_t n = msgrcv(pcenter->iMsgid, &msg, DB2UTIL_REQUEST_BODY, 1, 0);
        if (n == -1 && errno == EINTR)
            continue;
        if (n == -1) {
            // The queue went away: the run has ended without a STOP.
            OMSGS_TRACE("_db2utilDB2Center : receive failed (%s)\n", std::strerror(errno));
            ulRc = DB2UTIL_RC_SERVER_MESSAGE;
            break;
        }
        if (n != static_cast<ssize_t>(DB2UTIL_REQUEST_BODY)) {
            OMSGS_TRACE("_db2utilDB2Center : request of %ld bytes passed over\n", static_cast<long>(n));
            continue;
        }
        db2utilQuiesceRequest req;
        _db2utilDecodeRequest(msg.aucBody, &req);
        switch (req.iAction) {
        case DB2UTIL_ACTION_QUIESCE:
            _serverMoveTo(req.iPartition, &iCurrent, &henv, &hdbc);
            ulRc = _db2utilQuiesceLockFromServer(&req, &henv, &hdbc);
            if (ulRc == 0) {
                auto* pheld = static_cast<db2utilQuiesceRequest*>(std::malloc(sizeof req));
                if (pheld != nullptr) {
                    *pheld = req;
                    ochaineAppend(pcenter->pchaineHeld, pheld);
                } else {
                    // Not held, not reset at a forced end: given back now.
                    // The request has failed already; a refused reset says VRKU314E itself.
                    (void)_db2utilResetQuiesceFromServer(&req, &henv, &hdbc);
                    ulRc = DB2UTIL_RC_MEMORY;
                }
            }
            _db2utilAcquitMessage(pcenter->iMsgid, req.iPid, ulRc);
            break;
        case DB2UTIL_ACTION_RESET:
            _serverMoveTo(req.iPartition, &iCurrent, &henv, &hdbc);
            ulRc = _db2utilResetQuiesceFromServer(&req, &henv, &hdbc);
            if (ulRc == 0) {
                for (auto* pheld = static_cast<db2utilQuiesceRequest*>(pcenter->pchaineHeld->pitemTop);
                     pheld != nullptr; pheld = pheld->next) {
                    if (_sameRequest(pheld, &req)) {
                        ochaineRemoveItem(pcenter->pchaineHeld, pheld);
                        std::free(pheld);
                        break;
                    }
                }
            }
            _db2utilAcquitMessage(pcenter->iMsgid, req.iPid, ulRc);
            break;
        case DB2UTIL_ACTION_STOP: boRun = false; break;
        case DB2UTIL_ACTION_FORCE_STOP:
            boRun = false;
            *pboForced = true;
            break;
        default:
            OMSGS_TRACE("_db2utilDB2Center : unknown action %d passed over\n", static_cast<int>(req.iAction));
            break;
        }
    }
    // A part that never reset (its process died, its unload failed) or an
    // interrupted run: nothing stays quiesced behind the server.
    uint32_t ulReset = _resetHeld(pcenter, &iCurrent, &henv, &hdbc);
    if (ulReset != 0)
        ulRc = ulReset;
    db2utilDisconnect(&henv, &hdbc);
    return ulRc;
}

} // namespace

void _db2utilEncodeRequest(const db2utilQuiesceRequest* preq, unsigned char* pucBody)
{
    std::span<uint8_t> body(pucBody, DB2UTIL_REQUEST_BODY);
    put_be32(body, 0, static_cast<uint32_t>(preq->iAction));
    put_be32(body, 4, static_cast<uint32_t>(preq->iPid));
    put_be32(body, 8, static_cast<uint32_t>(preq->iPartition));
    put_be32(body, 12, static_cast<uint32_t>(preq->iLock));
    put_be32(body, 16, static_cast<uint32_t>(preq->iQuiesce));
    std::memcpy(pucBody + 20, preq->acCreator, DB2UTIL_NAME_SIZE);
    std::memcpy(pucBody + 20 + DB2UTIL_NAME_SIZE, preq->acTable, DB2UTIL_NAME_SIZE);
    std::memcpy(pucBody + 20 + 2 * DB2UTIL_NAME_SIZE, preq->acDatabase, DB2UTIL_NAME_SIZE);
}

void _db2utilDecodeRequest(const unsigned char* pucBody, db2utilQuiesceRequest* preq)
{
    obytes body(pucBody, DB2UTIL_REQUEST_BODY);
    std::memset(preq, 0, sizeof *preq);
    preq->iAction = static_cast<int32_t>(get_be32(body, 0));
    preq->iPid = static_cast<int32_t>(get_be32(body, 4));
    preq->iPartition = static_cast<int32_t>(get_be32(body, 8));
    preq->iLock = static_cast<int32_t>(get_be32(body, 12));
    preq->iQuiesce = static_cast<int32_t>(get_be32(body, 16));
    // The last byte of each field in memory stays 0: a full-width name ends there.
    std::memcpy(preq->acCreator, pucBody + 20, DB2UTIL_NAME_SIZE);
    std::memcpy(preq->acTable, pucBody + 20 + DB2UTIL_NAME_SIZE, DB2UTIL_NAME_SIZE);
    std::memcpy(preq->acDatabase, pucBody + 20 + 2 * DB2UTIL_NAME_SIZE, DB2UTIL_NAME_SIZE);
}

bool _db2utilProcessAlive(pid_t pid)
{
    return otoolsProcessAlive(pid);
}

uint32_t _db2utilPostQuiesceMessage(int iMsgid, pid_t pidServer, const db2utilQuiesceRequest* preq)
{
    requestMessage msg;
    msg.mtype = 1;
    _db2utilEncodeRequest(preq, msg.aucBody);
    long lNanos = 1'000'000;
    for (;;) {
        if (msgsnd(iMsgid, &msg, DB2UTIL_REQUEST_BODY, IPC_NOWAIT) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || !_db2utilProcessAlive(pidServer)) {
            OMSGS_TRACE("Request %d not sent (%s)\n", static_cast<int>(preq->iAction), std::strerror(errno));
            return DB2UTIL_RC_SERVER_MESSAGE;
        }
        _pause(&lNanos);
    }
    if (preq->iAction != DB2UTIL_ACTION_QUIESCE && preq->iAction != DB2UTIL_ACTION_RESET)
        return 0;

    db2utilQuiesceAck ack;
    lNanos = 1'000'000;
    for (bool boLastLook = false;;) {
        ssize_t n = msgrcv(iMsgid, &ack, DB2UTIL_ACK_BODY, preq->iPid, IPC_NOWAIT);
        if (n == static_cast<ssize_t>(DB2UTIL_ACK_BODY))
            return get_be32(obytes(ack.aucBody, DB2UTIL_ACK_BODY), 0);
        if (n == -1 && errno == EINTR)
            continue;
        if (n >= 0 || errno != ENOMSG || boLastLook) {
            OMSGS_TRACE("No acknowledgement of request %d (%s)\n", static_cast<int>(preq->iAction),
                        n >= 0 ? "short" : std::strerror(errno));
            return DB2UTIL_RC_SERVER_MESSAGE;
        }
        // A server that acknowledged and then ended left the answer behind:
        // one more look before giving up.
        if (!_db2utilProcessAlive(pidServer))
            boLastLook = true;
        else
            _pause(&lNanos);
    }
}

void _db2utilAcquitMessage(int iMsgid, pid_t pidRequester, uint32_t ulRc)
{
    db2utilQuiesceAck ack;
    ack.mtype = pidRequester;
    put_be32(ack.aucBody, 0, ulRc);
    while (msgsnd(iMsgid, &ack, DB2UTIL_ACK_BODY, 0) == -1 && errno == EINTR)
        ;
}

uint32_t _db2utilPostQuiesceLockMessage(db2utilDB2Center* pcenter, pid_t pidRequester, vrktask* ptask, int iPartition,
                                        const ochar* pocharTable, const ochar* pocharCreator)
{
    db2utilQuiesceRequest req;
    if (!_tableRequest(&req, DB2UTIL_ACTION_QUIESCE, pidRequester, ptask, iPartition, pocharTable, pocharCreator))
        return DB2UTIL_RC_QUIESCE;
    uint32_t ulRc = _db2utilPostQuiesceMessage(pcenter->iMsgid, pcenter->pidServer, &req);
    if (ulRc == DB2UTIL_RC_SERVER_MESSAGE)
        return orcFail(ulRc, vrku314e, _requestTable(&req).c_str());
    return ulRc;
}

uint32_t _db2utilPostQuiesceResetMessage(db2utilDB2Center* pcenter, pid_t pidRequester, vrktask* ptask, int iPartition,
                                         const ochar* pocharTable, const ochar* pocharCreator)
{
    db2utilQuiesceRequest req;
    if (!_tableRequest(&req, DB2UTIL_ACTION_RESET, pidRequester, ptask, iPartition, pocharTable, pocharCreator))
        return DB2UTIL_RC_QUIESCE;
    uint32_t ulRc = _db2utilPostQuiesceMessage(pcenter->iMsgid, pcenter->pidServer, &req);
    if (ulRc == DB2UTIL_RC_SERVER_MESSAGE)
        return orcFail(ulRc, vrku314e, _requestTable(&req).c_str());
    return ulRc;
}

uint32_t _db2utilQuiesceLockFromServer(const db2utilQuiesceRequest* preq, SQLHENV* phenv, SQLHDBC* phdbc)
{
    std::string_view svCreator = _field(preq->acCreator);
    if (_db2utilIsCatalogCreator(svCreator.data(), svCreator.size()))
        return 0;
    std::string strTable = _requestTable(preq);
    OMSGS_TRACE("Table to be quiesced: %s on node %d\n", strTable.c_str(), static_cast<int>(preq->iPartition));
    if (preq->iQuiesce != 1 && preq->iLock != 1)
        return 0;
    uint32_t ulRc = _serverConnect(preq, phenv, phdbc);
    if (ulRc != 0)
        return ulRc;
    ulRc = db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_SHARE);
    if (ulRc != 0)
        return ulRc;
    ulRc = db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_INITIAL);
    bool boReset = false;
    if (ulRc == 0 && preq->iQuiesce != 1) {
        ulRc = db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_ABORTED);
    } else if (ulRc == 0) {
        ulRc = db2utilRegisterUnload(strTable.c_str(), SQLU_UNLOAD_COMPLETE);
        if (ulRc == 0 && preq->iLock != 1) {
            // A quiesce point only: given back within the request.
            ulRc = db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
            boReset = true;
        }
    }
    // A failed request is not held, so nothing would reset it later.
    if (ulRc != 0 && !boReset) {
        OMSGS_TRACE("Quiesce of %s released after a failure\n", strTable.c_str());
        // The request has failed already; a refused reset says VRKU314E itself.
        (void)db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
    }
    return ulRc;
}

uint32_t _db2utilResetQuiesceFromServer(const db2utilQuiesceRequest* preq, SQLHENV* phenv, SQLHDBC* phdbc)
{
    std::string_view svCreator = _field(preq->acCreator);
    if (_db2utilIsCatalogCreator(svCreator.data(), svCreator.size()))
        return 0;
    std::string strTable = _requestTable(preq);
    OMSGS_TRACE("Table to be reset quiesced: %s on node %d\n", strTable.c_str(), static_cast<int>(preq->iPartition));
    if (preq->iLock != 1)
        return 0;
    uint32_t ulRc = _serverConnect(preq, phenv, phdbc);
    if (ulRc != 0)
        return ulRc;
    return db2utilQuiesce(strTable.c_str(), SQLU_QUIESCEMODE_RESET);
}

db2utilDB2Center* _db2utilCreateDB2Center(vrktask*, const char* pzcTopzal, uint32_t* pulRc)
{
    auto* pcenter = static_cast<db2utilDB2Center*>(std::calloc(1, sizeof(db2utilDB2Center)));
    if (pcenter != nullptr) {
        pcenter->iMsgid = -1;
        pcenter->aiReadyPipe[0] = pcenter->aiReadyPipe[1] = -1;
        pcenter->pzcTopzal = strdup(pzcTopzal != nullptr ? pzcTopzal : "");
        pcenter->pchaineHeld = ochaineCreate(sizeof(db2utilQuiesceRequest), nullptr, nullptr);
    }
    if (pcenter == nullptr || pcenter->pzcTopzal == nullptr || pcenter->pchaineHeld == nullptr) {
        _db2utilDestroyDB2Center(pcenter);
        *pulRc = DB2UTIL_RC_MEMORY;
        return nullptr;
    }
    return pcenter;
}

void _db2utilDestroyDB2Center(db2utilDB2Center* pcenter)
{
    if (pcenter == nullptr)
        return;
    ochaineDestroy(pcenter->pchaineHeld);
    std::free(pcenter->pzcTopzal);
    std::free(pcenter);
}

int _db2utilDB2Center(void* pvCenter)
{
    auto* pcenter = static_cast<db2utilDB2Center*>(pvCenter);
    pid_t pidParent = getppid();
    pcenter->pidServer = getpid();
    _serverTakeSignals();
    close(pcenter->aiReadyPipe[0]);
    OMSGS_TRACE("_db2utilDB2Center : QUIESCE Server started within id %d\n", static_cast<int>(getpid()));

    // Private and readable by its owners only. It is made before the swap of
    // identities, so that the processes of the run (the creator's) and the
    // server (the owner set here) may both use it.
    int iMsgid = msgget(IPC_PRIVATE, IPC_CREAT | IPC_EXCL | 0600);
    int iErrno = errno;
    if (iMsgid != -1 && (getuid() != geteuid() || getgid() != getegid())) {
        struct msqid_ds ds;
        if (msgctl(iMsgid, IPC_STAT, &ds) == 0) {
            ds.msg_perm.uid = getuid();
            ds.msg_perm.gid = getgid();
            msgctl(iMsgid, IPC_SET, &ds);
        }
    }
    _tellParent(pcenter->aiReadyPipe[1], iMsgid, iMsgid == -1 ? iErrno : 0);
    if (setregid(getegid(), getgid()) != 0 || setreuid(geteuid(), getuid()) != 0)
        OMSGS_TRACE("_db2utilDB2Center : identities kept (%s)\n", std::strerror(errno));

    uint32_t ulRc = 0;
    bool boForced = false;
    if (iMsgid == -1) {
        OMSGS_TRACE("_db2utilDB2Center : no queue (%s)\n", std::strerror(iErrno));
        ulRc = DB2UTIL_RC_SERVER_QUEUE;
    } else {
        pcenter->iMsgid = iMsgid;
        giMsgidServer = iMsgid;
        omsgsStoreIPCResource(OMSGS_IPC_MSG, iMsgid);
        unsigned char aucUser[DB2UTIL_USER_RECORD];
        put_be32(aucUser, 0, 0);
        put_be32(aucUser, 4, static_cast<uint32_t>(getpid()));
        put_be32(aucUser, 8, static_cast<uint32_t>(iMsgid));
        // The queue is removed below when the server ends; the record only serves a forced end.
        (void)omsgsSendUserMessage(aucUser, sizeof aucUser);
        // With a message server the run's end reaches the server through it:
        // FORCE STOP after an interrupt, its queue removed otherwise. Without
        // one it watches its parent itself.
        if (gmsgid == -1)
            _startWatch(pidParent, iMsgid);
        ulRc = _serve(pcenter, &boForced);
        giMsgidServer = -1;
        msgctl(iMsgid, IPC_RMID, nullptr);
        omsgsDeleteIPCResource(OMSGS_IPC_MSG, iMsgid);
    }
    // A code not posted is found missing by the parent, which records severity 8.
    if (ulRc != 0)
        (void)omsgsSendProcessRc(getpid(), ulRc);
    _db2utilDestroyDB2Center(pcenter);
    OMSGS_TRACE("_db2utilDB2Center : QUIESCE Server Stopped (iRc=%d)\n", static_cast<int>(ulRc));
    // Ended by a signal, it was no FORCE STOP: the message server still
    // serves the run's other processes.
    if (gsigServerEnd != 0)
        osignalDie(gsigServerEnd);
    if (boForced)
        omsgsSendForcedEnd();
    return static_cast<int>(ulRc);
}

db2utilDB2Center* db2utilStartDB2Server(vrktask* ptask, uint32_t* pulRc)
{
    OASSERT(pulRc != NULL);
    *pulRc = 0;
    if (!_db2utilOptionYes(ptask, TOKEN_DB2SERVER))
        return nullptr;
    return _db2utilStartServer(ptask, _db2utilDB2Center, pulRc);
}

db2utilDB2Center* _db2utilStartServer(vrktask* ptask, int (*procBody)(void*), uint32_t* pulRc)
{
    OMSGS_TRACE_IN("db2utilStartDB2Server");
    const char* pzcTopzal = nullptr;
    *pulRc = configVerifyTopzal(&pzcTopzal);
    db2utilDB2Center* pcenter = *pulRc == 0 ? _db2utilCreateDB2Center(ptask, pzcTopzal, pulRc) : nullptr;
    if (pcenter == nullptr) {
        OMSGS_TRACE_OUT("db2utilStartDB2Server", *pulRc);
        return nullptr;
    }
    pid_t pid = -1;
    if (pipe2(pcenter->aiReadyPipe, O_CLOEXEC) == 0) {
        pid = oforkFork(procBody, pcenter);
        close(pcenter->aiReadyPipe[1]);
        if (pid == -1)
            close(pcenter->aiReadyPipe[0]);
    }
    if (pid == -1) {
        omsgsFMTEDO(vrku359e, DB2UTIL_RC_SERVER_FORK, toolsGetError(-1));
        _db2utilDestroyDB2Center(pcenter);
        *pulRc = DB2UTIL_RC_SERVER_FORK;
        OMSGS_TRACE_OUT("db2utilStartDB2Server", *pulRc);
        return nullptr;
    }
    pcenter->pidServer = pid;

    // The server says when its queue exists; a server that dies first closes
    // the pipe, so the wait ends with it.
    int32_t iMsgid = -1, iErrno = 0;
    bool boEnded = false;
    bool boReport = _readReport(pcenter->aiReadyPipe[0], &iMsgid, &iErrno, &boEnded);
    close(pcenter->aiReadyPipe[0]);
    if (boReport && iMsgid >= 0) {
        pcenter->iMsgid = iMsgid;
        OMSGS_TRACE("db2utilInitDB2Server : iRc = %d\n", 0);
        OMSGS_TRACE_OUT("db2utilStartDB2Server", 0);
        return pcenter;
    }
    const char* pzcWhy = boReport ? toolsGetError(iErrno)
                                  : (boEnded ? "the process ended before its queue existed" : "no answer in time");
    if (!boReport && !boEnded)
        kill(pid, SIGKILL);
    int iStatus;
    while (waitpid(pid, &iStatus, 0) == -1 && errno == EINTR)
        ;
    // The start has failed and says so below; this only takes the child's posted code.
    (void)omsgsProcessResult(pid, iStatus);
    omsgsFMTEDO(vrku359e, DB2UTIL_RC_SERVER_START, pzcWhy);
    _db2utilDestroyDB2Center(pcenter);
    *pulRc = DB2UTIL_RC_SERVER_START;
    OMSGS_TRACE("db2utilInitDB2Server : iRc = %d\n", static_cast<int>(*pulRc));
    OMSGS_TRACE_OUT("db2utilStartDB2Server", *pulRc);
    return nullptr;
}

uint32_t db2utilStopDB2Server(db2utilDB2Center* pcenter, vrktask*)
{
    if (pcenter == nullptr)
        return 0;
    OMSGS_TRACE_IN("db2utilStopDB2Server");
    OMSGS_TRACE("db2utilDestroyDB2Server : Kill DB2 Server\n");
    db2utilQuiesceRequest req;
    _controlRequest(&req, DB2UTIL_ACTION_STOP);
    uint32_t ulRc = _db2utilPostQuiesceMessage(pcenter->iMsgid, pcenter->pidServer, &req);
    int iStatus = 0;
    pid_t pid;
    while ((pid = waitpid(pcenter->pidServer, &iStatus, 0)) == -1 && errno == EINTR)
        ;
    if (pid == pcenter->pidServer) {
        if (WIFSIGNALED(iStatus)) {
            omsgsFMTEDO(vrku368e, WTERMSIG(iStatus));
            // The signal is reported above and sets the code; this only takes the child's posted code.
            (void)omsgsProcessResult(pid, iStatus);
            ulRc = DB2UTIL_RC_SERVER_SIGNAL;
        } else if (WIFEXITED(iStatus) && WEXITSTATUS(iStatus) != 0) {
            ulRc = omsgsProcessResult(pid, iStatus);
            if (ulRc == OMSGS_E_NO_PROCESS_RC)
                omsgsNoProcessRc(pid, WEXITSTATUS(iStatus));
        }
    }
    _db2utilDestroyDB2Center(pcenter);
    OMSGS_TRACE_OUT("db2utilStopDB2Server", ulRc);
    return ulRc;
}

int db2utilEndingProcDB2Server(omsgsMessage* pmsg)
{
    obytes record(reinterpret_cast<const uint8_t*>(pmsg->acText), DB2UTIL_USER_RECORD);
    switch (pmsg->iType) {
    case OMSGS_TYPE_USER:
        OASSERT(get_be32(record, 0) == 0);
        gpidCenter = static_cast<pid_t>(get_be32(record, 4));
        giMsgidCenter = static_cast<int>(get_be32(record, 8));
        return 0;
    case OMSGS_TYPE_ABORT: {
        if (gpidCenter <= 0 || !_db2utilProcessAlive(gpidCenter))
            return static_cast<int>(DB2UTIL_RC_NO_SERVER);
        db2utilQuiesceRequest req;
        _controlRequest(&req, DB2UTIL_ACTION_FORCE_STOP);
        return static_cast<int>(_db2utilPostQuiesceMessage(giMsgidCenter, gpidCenter, &req));
    }
    default: OASSERT(!"an end record of kind 9 or 10"); return 0;
    }
}
