// Worker processes and table-part threads of the run step: the by-group driver
// forks one child per group of SELECTs, the by-partition driver one per
// partition of a backup image, the remote driver one per other host. A group
// child runs one thread per table part (inline when the group has one
// partition). Every driver keeps at most its cap of workers running; a
// child's non-zero word reaches its parent through the fork routine.
#include "vrkurun.h"
#include "vrkurun_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ofail.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "osignal.h"
#include "otools.h"
#include "vrk3db2util.h"
#include "vrk3stats.h"
#include "vrk3token.h"
#include "vrk3unload.h"
#include "vrkatom.h"
#include "vrkctrl.h"
#include "vrkdat.h"
#include "vrkrload.h"
#include "vrksocket.h"
#include "vrktask.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

OMSGS_MODULE("$URUN", nullptr);

// Severity at most 1: warnings at most, so LOAD statements are written.
static bool _vrkurunMild(int32_t iRc)
{
    return orcLevel(iRc) < 8;
}

static void _vrkurunElapsed(const char* pzcLabel, const struct timeval* ptvStart)
{
    struct timeval tvEnd;
    statsRecupTime(&tvEnd, nullptr);
    statsCalculTrace(pzcLabel, 0, ptvStart, &tvEnd);
}

// The LOAD statements of every link of the group whose SELECT asks for them.
// Each statement is its own file: one that fails or warns leaves the others
// to be written, and the highest code is kept.
[[nodiscard]] static int32_t _vrkurunWriteLoad(vrkurunGrpSel* purunGrpSel, int32_t iRc)
{
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        if (vrktaskInheritedAtom(plink->ptaskSelect, TOKEN_LOADFILE) == nullptr)
            continue;
        iRc = orcHigher(iRc, vrkrloadProcessSelect(plink->ptaskSelect));
    }
    return iRc;
}

static void _vrkurunCannotStart(int32_t iRc, int iErrno)
{
    omsgsFMTEDO(vrku359e, static_cast<unsigned>(iRc), std::strerror(iErrno));
}

// Waits for one finished table-part thread, joins it and destroys its record.
// With pchild, a table part whose rows all went through its gates (its work
// and the close of its gates mild) is noted there.
// Takes the next table part that ended: its word into iRc, and into
// *piRcShared the part of it that concerns every SELECT of its group.
[[nodiscard]] static int32_t _vrkurunReapTablePart(vrkurunSync* psync, int32_t iRc, int32_t* piRcShared,
                                                   vrkurunUnloadPart* pchild = nullptr)
{
    void* pdata = nullptr;
    int32_t iRcPart = _vrkurunWaitSync(psync, &pdata);
    iRc = orcHigher(iRc, iRcPart);
    auto* ppart = static_cast<vrkurunTablePart*>(pdata);
    if (ppart == nullptr) {
        *piRcShared = orcHigher(*piRcShared, iRcPart);
        return iRc;
    }
    pthread_join(ppart->thread, nullptr);
    vrkurunGrpSel* purunGrpSel = ppart->purunGrpSel;
    int32_t iRcShared = ppart->iRcShared;
    int32_t iRcClose = _vrkurunDestroyTablePart(ppart);
    iRc = orcHigher(iRc, iRcClose);
    *piRcShared = orcHigher(orcHigher(*piRcShared, iRcShared), iRcClose);
    // A SELECT whose rows were refused has its writers failed already: the
    // group is confirmed for the others.
    if (pchild != nullptr && _vrkurunMild(iRcShared) && _vrkurunMild(iRcClose))
        pchild->apgrpWhole[pchild->iNbWhole++] = purunGrpSel;
    return iRc;
}

// Starts the table part's thread and records it; the part's record is
// destroyed when the thread cannot be created.
[[nodiscard]] static int32_t _vrkurunStartTablePart(vrkurunSync* psync, vrkurunTablePart* ppart, int32_t iRc)
{
    // Non-zero before the thread runs: the body tells by it that it must
    // hand its record back through stackDone.
    ppart->thread = static_cast<pthread_t>(1);
    pthread_t thread;
    int iErr = pthread_create(&thread, nullptr, _vrkurunTablePart, ppart);
    if (iErr != 0) {
        _vrkurunCannotStart(VRKURUN_RC_THREAD, iErr);
        // Nothing ran: the start's failure is the code.
        (void)_vrkurunDestroyTablePart(ppart);
        return VRKURUN_RC_THREAD;
    }
    ppart->thread = thread;
    _vrkurunRecordWorker(psync, static_cast<uintptr_t>(thread), 1);
    OMSGS_TRACE("Table part of partition %d started by %d\n", ppart->iPartition, static_cast<int>(getpid()));
    return iRc;
}

// ---------------------------------------------------------------------------
// Table part.

// The children of a backup run keep stage files of their own, which the
// starter removes for a child that dies before it could.
static void _vrkurunWatchStage(vrkurunSync* psync, vrktask* ptaskBackup)
{
    if (ptaskBackup == nullptr)
        return;
    vrkatom* patomBK = vrktaskOwnAtom(ptaskBackup, TOKEN_VRKBK);
    auto* pchaine = patomBK != nullptr ? reinterpret_cast<ochaine*>(vrkatomGetValue(patomBK)) : nullptr;
    if (pchaine == nullptr || pchaine->pitemTop == nullptr || pchaine->pData == nullptr)
        return;
    const auto* pops = static_cast<const vrkcontrolBackupOps*>(pchaine->pData);
    if (pops->procRemoveStageOf == nullptr)
        return;
    // Every handle of the run has the one stage directory of the task.
    psync->procChildGone = pops->procRemoveStageOf;
    psync->pvChildGone = pchaine->pitemTop;
}

void* _vrkurunTablePart(void* pArg)
{
    auto* ppart = static_cast<vrkurunTablePart*>(pArg);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);
    vrkurunUnload* purunUnload = ppart->purunUnload;
    vrkurunGrpSel* purunGrpSel = ppart->purunGrpSel;
    vrkurunParam* purunParam = purunUnload->purunParam;
    vrktask* ptaskUnload = purunUnload->ptaskUnload;
    bool boBackup = purunUnload->ptaskBackup != nullptr;

    int32_t iRc = 0;
    bool boQuiesced = false;
    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
    if (!boBackup) {
        pthread_mutex_lock(&purunGrpSel->mutex);
        iRc = static_cast<int32_t>(db2utilQuiesceLock(ptaskUnload, ppart->iPartition, purunGrpSel->pcharTbName,
                                                      purunGrpSel->pcharTbQualifier, purunParam->iDb2Server, &henv,
                                                      &hdbc));
        pthread_mutex_unlock(&purunGrpSel->mutex);
        boQuiesced = iRc == 0;
        if (boQuiesced)
            ofailTestStop("quiesced");
    }
    if (iRc == 0) {
        int32_t i = 0;
        olistIterator it;
        olistIteratorInit(&it, purunGrpSel->plistRefLink);
        while (iRc == 0 && olistIteratorNext(&it)) {
            auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
            if (!obfGet(plink->pbfPart, static_cast<uint32_t>(ppart->iPartition)))
                continue;
            iRc = vrkunloadInitSelect(ppart->punload, i++, plink, VRKUNLOAD_S_NATIVE);
        }
        OMSGS_TRACE("Part %d -> init selects: rc = 0x%x\n", ppart->iPartition, static_cast<unsigned>(iRc));
    }
    vrkdat* pdat = nullptr;
    if (iRc != 0) {
        // The partition child waits for one hand-over per table part.
        if (boBackup)
            othreadStackPost(&ppart->psync->semHandOver, &ppart->psync->stackHandOver, nullptr);
    } else if (boBackup) {
        const vrkcontrolBackupOps* pops = nullptr;
        void* pbk = vrkcontrolBackupHandle(purunUnload->ptaskBackup, ppart->iPartition, &pops);
        if (pbk != nullptr)
            iRc = vrkunloadInitTsFromBackup(ppart->punload, pbk, pops->procCreateTs);
        else
            iRc = VRKURUN_RC_NO_BACKUP;
        othreadStackPost(&ppart->psync->semHandOver, &ppart->psync->stackHandOver, pbk);
    } else {
        int32_t iMaxReader = 0;
        vrkatom* patom = vrktaskInheritedAtom(ptaskUnload, TOKEN_MAX_READER_THREAD);
        if (patom != nullptr)
            iMaxReader = static_cast<int32_t>(vrkatomGetValue(patom));
        uint32_t ulRc = 0;
        pdat = vrkdatCreate(ppart->pPartContainers, ppart->pLongContainers, purunGrpSel->iTid, purunGrpSel->iFid,
                            purunParam->pcharInstanceUser, purunGrpSel->iNbThread, iMaxReader, 0, &ulRc);
        iRc = static_cast<int32_t>(ulRc);
        if (iRc == 0 && pdat == nullptr)
            iRc = VRKURUN_RC_MEMORY;
        if (iRc == 0)
            iRc = vrkunloadInitTsFromDat(ppart->punload, pdat);
    }
    int32_t iRcShared = iRc;
    if (iRc == 0) {
        iRc = vrkunloadUnload(ppart->punload);
        iRcShared = ppart->punload->iRcShared;
        OMSGS_TRACE("Part %d -> unload: rc = 0x%x\n", ppart->iPartition, static_cast<unsigned>(iRc));
    }
    if (pdat != nullptr)
        vrkdatDestroy(pdat);
    if (boQuiesced) {
        int32_t iRcReset =
            static_cast<int32_t>(db2utilResetQuiesce(ptaskUnload, ppart->iPartition, purunGrpSel->pcharTbName,
                                                     purunGrpSel->pcharTbQualifier, purunParam->iDb2Server));
        iRc = orcHigher(iRc, iRcReset);
        iRcShared = orcHigher(iRcShared, iRcReset);
    }
    if (hdbc != 0 || henv != 0) {
        int32_t iRcDisconnect = static_cast<int32_t>(db2utilDisconnect(&henv, &hdbc));
        iRc = orcHigher(iRc, iRcDisconnect);
        iRcShared = orcHigher(iRcShared, iRcDisconnect);
    }
    ppart->iRc = iRc;
    ppart->iRcShared = iRcShared;
    _vrkurunElapsed("Select Part Child", &tvStart);
    if (ppart->thread != 0)
        othreadStackPost(&ppart->psync->semDone, &ppart->psync->stackDone, ppart);
    return nullptr;
}

// ---------------------------------------------------------------------------
// By group of SELECTs.

int _vrkurunUnloadGrpSel(void* pArg)
{
    auto* purunUnloadGrpSel = static_cast<vrkurunUnloadGrpSel*>(pArg);
    vrkurunUnload* purunUnload = purunUnloadGrpSel->purunUnload;
    vrkurunGrpSel* purunGrpSel = purunUnloadGrpSel->purunGrpSel;
    OASSERT(purunGrpSel->boNative == 1);
    OASSERT(purunUnload->ptaskBackup == NULL);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);

    int32_t iRc = 0;
    int32_t iRcShared = 0; // what fails every SELECT of the group
    purunUnloadGrpSel->psync = _vrkurunCreateSync(VRKURUN_SYNC_THREAD, std::max(purunGrpSel->iNbPart, 1), &iRc);
    if (iRc == 0)
        iRc = _vrkurunInitWriter(purunUnload, purunGrpSel);
    if (iRc == 0) {
        vrkurunSync* psync = purunUnloadGrpSel->psync;
        int32_t iCap = std::max(purunUnload->purunParam->iMaxTaskPart, 1);
        int32_t k = 0;
        int32_t iMade = 0;
        uint32_t ulBits = obfGetSize(purunGrpSel->pbfPart);
        for (uint32_t ul = 0; ul < ulBits && k < purunGrpSel->iNbPart; ul++) {
            if (!obfGet(purunGrpSel->pbfPart, ul))
                continue;
            while (psync->iNbRunning >= iCap)
                iRc = _vrkurunReapTablePart(psync, iRc, &iRcShared);
            int32_t iRcPart = 0;
            vrkurunTablePart* ppart =
                _vrkurunCreateTablePartFromGrpSel(purunUnloadGrpSel, static_cast<int32_t>(ul), k, &iRcPart);
            iRc = orcHigher(iRc, iRcPart);
            iRcShared = orcHigher(iRcShared, iRcPart);
            k++;
            if (ppart == nullptr)
                continue;
            iMade++;
            if (purunGrpSel->iNbPart == 1) {
                ppart->thread = 0;
                _vrkurunTablePart(ppart);
                iRc = orcHigher(iRc, ppart->iRc);
                iRcShared = orcHigher(iRcShared, ppart->iRcShared);
                int32_t iRcClose = _vrkurunDestroyTablePart(ppart);
                iRc = orcHigher(iRc, iRcClose);
                iRcShared = orcHigher(iRcShared, iRcClose);
            } else {
                int32_t iRcStart = _vrkurunStartTablePart(psync, ppart, 0);
                if (iRcStart != 0) {
                    iRc = iRcStart;
                    iRcShared = orcHigher(iRcShared, iRcStart);
                }
            }
        }
        while (psync->iNbRunning > 0)
            iRc = _vrkurunReapTablePart(psync, iRc, &iRcShared);
        // Each SELECT's files stand on their own evidence: a SELECT that lost
        // rows has its writers failed already, the others end on the word of
        // what concerns them all.
        iRc = orcHigher(iRc, _vrkurunStopWriter(purunGrpSel, iRcShared));
        if (iMade == 0)
            omsgsFMTEDO(vrku357e, purunGrpSel->pcharTbQualifier->iSizeUsed,
                        ocharGetBuffer(purunGrpSel->pcharTbQualifier), purunGrpSel->pcharTbName->iSizeUsed,
                        ocharGetBuffer(purunGrpSel->pcharTbName));
        else if (_vrkurunMild(iRc))
            iRc = _vrkurunWriteLoad(purunGrpSel, iRc);
    }
    _vrkurunDestroyUnloadGrpSel(purunUnloadGrpSel);
    _vrkurunElapsed("Unload GrpSel Child", &tvStart);
    return iRc;
}

int32_t _vrkurunUnloadByGrpSel(vrkurunUnload* purunUnload)
{
    int32_t iNbGroup = purunUnload->plistGrpSel != nullptr ? purunUnload->plistGrpSel->iItemCount : 0;
    if (iNbGroup == 0)
        return 0;
    int32_t iRc = 0;
    purunUnload->psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, iNbGroup, &iRc);
    if (purunUnload->psync == nullptr)
        return iRc;
    vrkurunSync* psync = purunUnload->psync;
    _vrkurunWatchStage(psync, purunUnload->ptaskBackup);
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        iRc = _vrkurunWaitProcesses(psync, purunUnload->purunParam->iMaxTaskGrpSel, iRc);
        // An interrupted run starts nothing more; the main process says why.
        if (osignalInterrupted() != 0)
            break;
        int32_t iRcChild = 0;
        vrkurunUnloadGrpSel* pchild = _vrkurunCreateUnloadGrpSel(purunUnload, pgrp, &iRcChild);
        iRc = orcHigher(iRc, iRcChild);
        if (pchild == nullptr)
            continue;
        pid_t pid = oforkFork(pgrp->boNative ? _vrkurunUnloadGrpSel : _vrkurunUnloadGrpSelDB2, pchild);
        if (pid == -1) {
            int iErrno = errno;
            iRc = VRKURUN_RC_FORK;
            _vrkurunCannotStart(iRc, iErrno);
            _vrkurunDestroyUnloadGrpSel(pchild);
            continue;
        }
        // The child has its own copy; this process's is no longer needed.
        _vrkurunDestroyUnloadGrpSel(pchild);
        _vrkurunRecordWorker(psync, static_cast<uintptr_t>(pid), 1);
        OMSGS_TRACE("Group child %d started by %d\n", static_cast<int>(pid), static_cast<int>(getpid()));
    }
    iRc = _vrkurunWaitProcesses(psync, 1, iRc);
    OMSGS_TRACE("Group children all ended: rc = 0x%x\n", static_cast<unsigned>(iRc));
    return iRc;
}

// ---------------------------------------------------------------------------
// By partition (backup image).

int _vrkurunUnloadPart(void* pArg)
{
    auto* pchild = static_cast<vrkurunUnloadPart*>(pArg);
    vrkurunUnload* purunUnload = pchild->purunUnload;
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);
    int32_t iRc = 0;
    int32_t n = purunUnload->plistGrpSel != nullptr ? purunUnload->plistGrpSel->iItemCount : 0;
    pchild->psync = _vrkurunCreateSync(VRKURUN_SYNC_THREAD_HANDOVER, std::max(n, 1), &iRc);
    if (pchild->psync != nullptr) {
        vrkurunSync* psync = pchild->psync;
        const vrkcontrolBackupOps* pops = nullptr;
        void* pbk = vrkcontrolBackupHandle(purunUnload->ptaskBackup, pchild->iPartition, &pops);
        if (pbk != nullptr)
            pops->procInit(pbk, n);
        int32_t iStarted = 0;
        for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
             pgrp = pgrp->next) {
            int32_t iRcPart = 0;
            vrkurunTablePart* ppart = _vrkurunCreateTablePartFromPart(pchild, pgrp, &iRcPart);
            iRc = orcHigher(iRc, iRcPart);
            if (ppart == nullptr)
                continue;
            int32_t iRcStart = _vrkurunStartTablePart(psync, ppart, 0);
            if (iRcStart != 0)
                iRc = iRcStart;
            else
                iStarted++;
        }
        // The dispatcher starts once every table part registered its objects.
        bool boHandle = false;
        for (int32_t i = 0; i < iStarted; i++) {
            int32_t iErr = 0;
            boHandle |= othreadStackWait(&psync->semHandOver, &psync->stackHandOver, &iErr) != nullptr;
        }
        bool boDispatcher = false;
        if (boHandle) {
            int32_t iRcDisp = pops->procLaunchDispatcher(pbk);
            iRc = orcHigher(iRc, iRcDisp);
            boDispatcher = true;
            for (int32_t i = 0; i < n; i++)
                pops->procPostStart(pbk, iRcDisp);
        }
        int32_t iRcShared = 0; // read from the confirmations, not from here
        while (psync->iNbRunning > 0)
            iRc = _vrkurunReapTablePart(psync, iRc, &iRcShared, pchild);
        if (boDispatcher)
            pops->procDestroyDispatcher(pbk);
        // Confirmed only once all of the child's work is done: a child that
        // dies confirms nothing, wherever it died.
        for (int32_t i = 0; i < pchild->iNbWhole; i++)
            _vrkurunConfirmGroup(pchild->apgrpWhole[i], pchild->iPartition);
    }
    _vrkurunDestroyUnloadPart(pchild);
    _vrkurunElapsed("Unload Part Child", &tvStart);
    return iRc;
}

int32_t _vrkurunUnloadByPart(vrkurunUnload* purunUnload)
{
    int32_t iRc = 0;
    purunUnload->psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, std::max(purunUnload->iNbPart, 1), &iRc);
    if (purunUnload->psync == nullptr)
        return iRc;
    // Writers in shared memory before any fork, so that every partition
    // child writes into them.
    iRc = _vrkurunInitWriterList(purunUnload);
    if (iRc != 0)
        return orcHigher(iRc, _vrkurunStopWriterList(purunUnload, iRc));
    vrkurunSync* psync = purunUnload->psync;
    _vrkurunWatchStage(psync, purunUnload->ptaskBackup);
    bool boStarted = false;
    int32_t iIndex = 0;
    uint32_t ulBits = obfGetSize(purunUnload->pbfPart);
    for (uint32_t ul = 0; ul < ulBits; ul++) {
        if (!obfGet(purunUnload->pbfPart, ul))
            continue;
        iRc = _vrkurunWaitProcesses(psync, purunUnload->purunParam->iMaxTaskPart, iRc);
        if (osignalInterrupted() != 0)
            break;
        int32_t iRcChild = 0;
        vrkurunUnloadPart* pchild =
            _vrkurunCreateUnloadPart(purunUnload, static_cast<int32_t>(ul), iIndex++, &iRcChild);
        iRc = orcHigher(iRc, iRcChild);
        if (pchild == nullptr)
            continue;
        pid_t pid = oforkFork(_vrkurunUnloadPart, pchild);
        int iErrno = errno;
        _vrkurunDestroyUnloadPart(pchild);
        if (pid == -1) {
            iRc = VRKURUN_RC_FORK;
            _vrkurunCannotStart(iRc, iErrno);
            continue;
        }
        _vrkurunRecordWorker(psync, static_cast<uintptr_t>(pid), 1);
        boStarted = true;
    }
    iRc = _vrkurunWaitProcesses(psync, 1, iRc);
    // A failure stays with its group, as with a child per group: each group's
    // writers end well, and its LOAD statements are written, on the word of
    // every partition child that read it.
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        bool boWhole = false;
        int32_t iRcStop = _vrkurunStopConfirmedWriter(purunUnload, pgrp, iRc, &boWhole);
        iRc = orcHigher(iRc, iRcStop);
        if (boStarted && boWhole && _vrkurunMild(iRcStop))
            iRc = _vrkurunWriteLoad(pgrp, iRc);
    }
    return iRc;
}

// ---------------------------------------------------------------------------
// Remote runs.

// The whole control file, or an empty text when it cannot be read.
static std::string _vrkurunReadControl(const ochar* pcharSysin)
{
    std::string str;
    if (pcharSysin == nullptr)
        return str;
    FILE* pf = std::fopen(ocharGetBuffer(pcharSysin), "r");
    if (pf == nullptr)
        return str;
    char acLine[255];
    while (std::fgets(acLine, sizeof acLine, pf) != nullptr)
        str += acLine;
    std::fclose(pf);
    return str;
}

int _vrkurunUnloadRemoteChild(void* pArg)
{
    auto* premote = static_cast<vrkurunRemote*>(pArg);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);
    std::string strControl = _vrkurunReadControl(premote->pcharSysin);
    char* pzcError = nullptr;
    int32_t iRc = iSOCKETtestDaemon(premote->pcConnect, &pzcError);
    if (iRc == SOCKET_RC_UNKNOWN_HOST)
        omsgsFMTEDO(vrku438e, static_cast<int>(std::strlen(premote->pcHost)), premote->pcHost);
    else if (iRc == SOCKET_RC_UNKNOWN_SERVICE)
        omsgsFMTEDO(vrku396e, premote->pcHost);
    else if (iRc == SOCKET_RC_NO_CONNECTION)
        omsgsFMTEDO(vrku358w, premote->pcHost);
    // A failure after the connection (the key refused, a broken exchange):
    // the network module has shown why; the part fails with a code of its own.
    if (iRc == -1)
        iRc = orcFail(SOCKET_RC_DAEMON_ERROR, vrku458e, premote->pcHost);
    if (iRc == 0) {
        int iSocket = iSOCKETsaveFile(premote->pcConnect, strControl.c_str(), &pzcError);
        if (iSocket < 0)
            iRc = VRKURUN_RC_SEND;
        else {
            std::string strArgs = premote->pcharArgs != nullptr ? ocharGetBuffer(premote->pcharArgs) : "";
            struct passwd* ppw = getpwuid(geteuid());
            if (ppw != nullptr)
                strArgs += ppw->pw_name;
            // The run there checks that its host holds these partitions, so
            // that a connection taken to another host unloads nothing.
            strArgs += " --remote-parts=" + _vrkurunHostParts(premote->purunParam, premote->pcHost);
            iRc = iSOCKETexecCmdLocal(premote->pcHost, iSocket, strArgs.c_str(), &pzcError);
            if (iRc == -1)
                iRc = orcFail(SOCKET_RC_RUN_FAILED, vrku395e, pzcError != nullptr ? pzcError : "");
            if (orcLevel(static_cast<uint32_t>(iRc)) >= 8)
                omsgsFMTEDO(vrku458e, premote->pcHost);
        }
    }
    _vrkurunElapsed("Remote Child", &tvStart);
    return iRc;
}

int32_t _vrkurunUnloadRemote(vrkurunRemote* premote)
{
    pid_t pid = oforkFork(_vrkurunUnloadRemoteChild, premote);
    if (pid == -1) {
        _vrkurunCannotStart(VRKURUN_RC_FORK, errno);
        return VRKURUN_RC_FORK;
    }
    _vrkurunRecordWorker(premote->psync, static_cast<uintptr_t>(pid), 1);
    return 0;
}
