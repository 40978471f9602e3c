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
#include "vrk3config.h"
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
static bool _vrkurunMild(uint32_t ulRc)
{
    return orcLevel(ulRc) < 8;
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
[[nodiscard]] static uint32_t _vrkurunWriteLoad(vrkurunGrpSel* purunGrpSel, uint32_t ulRc)
{
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        if (vrktaskInheritedAtom(plink->ptaskSelect, TOKEN_LOADFILE) == nullptr)
            continue;
        ulRc = orcHigher(ulRc, vrkrloadProcessSelect(plink->ptaskSelect));
    }
    return ulRc;
}

static void _vrkurunCannotStart(uint32_t ulRc, int iErrno)
{
    omsgsFMTEDO(vrku359e, static_cast<unsigned>(ulRc), std::strerror(iErrno));
}

// Waits for one finished table-part thread, joins it and destroys its record.
// With pchild, a table part whose rows all went through its gates (its work
// and the close of its gates mild) is noted there.
// Takes the next table part that ended: its word into ulRc, and into
// *pulRcShared the part of it that concerns every SELECT of its group.
[[nodiscard]] static uint32_t _vrkurunReapTablePart(vrkurunSync* psync, uint32_t ulRc, uint32_t* pulRcShared,
                                                    vrkurunUnloadPart* pchild = nullptr)
{
    void* pdata = nullptr;
    uint32_t ulRcPart = _vrkurunWaitSync(psync, &pdata);
    ulRc = orcHigher(ulRc, ulRcPart);
    auto* ppart = static_cast<vrkurunTablePart*>(pdata);
    if (ppart == nullptr) {
        *pulRcShared = orcHigher(*pulRcShared, ulRcPart);
        return ulRc;
    }
    pthread_join(ppart->thread, nullptr);
    vrkurunGrpSel* purunGrpSel = ppart->purunGrpSel;
    uint32_t ulRcShared = ppart->iRcShared;
    uint32_t ulRcClose = _vrkurunDestroyTablePart(ppart);
    ulRc = orcHigher(ulRc, ulRcClose);
    *pulRcShared = orcHigher(orcHigher(*pulRcShared, ulRcShared), ulRcClose);
    // A SELECT whose rows were refused has its writers failed already: the
    // group is confirmed for the others.
    if (pchild != nullptr && _vrkurunMild(ulRcShared) && _vrkurunMild(ulRcClose))
        pchild->apgrpWhole[pchild->iNbWhole++] = purunGrpSel;
    return ulRc;
}

// Starts the table part's thread and records it; the part's record is
// destroyed when the thread cannot be created.
[[nodiscard]] static uint32_t _vrkurunStartTablePart(vrkurunSync* psync, vrkurunTablePart* ppart, uint32_t ulRc)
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
    return ulRc;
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

    uint32_t ulRc = 0;
    bool boQuiesced = false;
    SQLHENV henv = 0;
    SQLHDBC hdbc = 0;
    if (!boBackup) {
        pthread_mutex_lock(&purunGrpSel->mutex);
        ulRc = db2utilQuiesceLock(ptaskUnload, ppart->iPartition, purunGrpSel->pcharTbName,
                                  purunGrpSel->pcharTbQualifier, purunParam->iDb2Server, &henv, &hdbc);
        pthread_mutex_unlock(&purunGrpSel->mutex);
        boQuiesced = ulRc == 0;
        if (boQuiesced)
            ofailTestStop("quiesced");
    }
    if (ulRc == 0) {
        int32_t i = 0;
        olistIterator it;
        olistIteratorInit(&it, purunGrpSel->plistRefLink);
        while (ulRc == 0 && olistIteratorNext(&it)) {
            auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
            if (!obfGet(plink->pbfPart, static_cast<uint32_t>(ppart->iPartition)))
                continue;
            ulRc = vrkunloadInitSelect(ppart->punload, i++, plink, VRKUNLOAD_S_NATIVE);
        }
        OMSGS_TRACE("Part %d -> init selects: rc = 0x%x\n", ppart->iPartition, static_cast<unsigned>(ulRc));
    }
    vrkdat* pdat = nullptr;
    if (ulRc != 0) {
        // The partition child waits for one hand-over per table part.
        if (boBackup)
            othreadStackPost(&ppart->psync->semHandOver, &ppart->psync->stackHandOver, nullptr);
    } else if (boBackup) {
        const vrkcontrolBackupOps* pops = nullptr;
        void* pbk = vrkcontrolBackupHandle(purunUnload->ptaskBackup, ppart->iPartition, &pops);
        if (pbk != nullptr) {
            ulRc = vrkunloadInitTsFromBackup(ppart->punload, pbk, pops->procCreateTs);
        } else {
            char acImage[64];
            std::snprintf(acImage, sizeof acImage, "backup image of partition %d", ppart->iPartition);
            ulRc = orcFail(VRKURUN_RC_NO_BACKUP, vrku347e, "read", acImage, "no reader was made for it");
        }
        othreadStackPost(&ppart->psync->semHandOver, &ppart->psync->stackHandOver, pbk);
    } else {
        int32_t iMaxReader = 0;
        vrkatom* patom = vrktaskInheritedAtom(ptaskUnload, TOKEN_MAX_READER_THREAD);
        if (patom != nullptr)
            iMaxReader = static_cast<int32_t>(vrkatomGetValue(patom));
        pdat = vrkdatCreate(ppart->pPartContainers, ppart->pLongContainers, purunGrpSel->iTid, purunGrpSel->iFid,
                            purunParam->pcharInstanceUser, purunGrpSel->iNbThread, iMaxReader, 0, &ulRc);
        if (ulRc == 0 && pdat == nullptr)
            ulRc = VRKURUN_RC_MEMORY;
        if (ulRc == 0)
            ulRc = vrkunloadInitTsFromDat(ppart->punload, pdat);
    }
    uint32_t ulRcShared = ulRc;
    if (ulRc == 0) {
        ulRc = vrkunloadUnload(ppart->punload);
        ulRcShared = ppart->punload->iRcShared;
        OMSGS_TRACE("Part %d -> unload: rc = 0x%x\n", ppart->iPartition, static_cast<unsigned>(ulRc));
    }
    if (pdat != nullptr)
        vrkdatDestroy(pdat);
    if (boQuiesced) {
        uint32_t ulRcReset = db2utilResetQuiesce(ptaskUnload, ppart->iPartition, purunGrpSel->pcharTbName,
                                                 purunGrpSel->pcharTbQualifier, purunParam->iDb2Server);
        ulRc = orcHigher(ulRc, ulRcReset);
        ulRcShared = orcHigher(ulRcShared, ulRcReset);
    }
    if (hdbc != 0 || henv != 0) {
        uint32_t ulRcDisconnect = db2utilDisconnect(&henv, &hdbc);
        ulRc = orcHigher(ulRc, ulRcDisconnect);
        ulRcShared = orcHigher(ulRcShared, ulRcDisconnect);
    }
    ppart->iRc = ulRc;
    ppart->iRcShared = ulRcShared;
    _vrkurunElapsed("Select Part Child", &tvStart);
    if (ppart->thread != 0)
        othreadStackPost(&ppart->psync->semDone, &ppart->psync->stackDone, ppart);
    return nullptr;
}

// ---------------------------------------------------------------------------
// By group of SELECTs.

int _vrkurunUnloadGrpSel(void* pArg)
{
    oforkEndWithParent();
    auto* purunUnloadGrpSel = static_cast<vrkurunUnloadGrpSel*>(pArg);
    vrkurunUnload* purunUnload = purunUnloadGrpSel->purunUnload;
    vrkurunGrpSel* purunGrpSel = purunUnloadGrpSel->purunGrpSel;
    OASSERT(purunGrpSel->boNative == 1);
    OASSERT(purunUnload->ptaskBackup == NULL);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);

    uint32_t ulRc = 0;
    uint32_t ulRcShared = 0; // what fails every SELECT of the group
    purunUnloadGrpSel->psync = _vrkurunCreateSync(VRKURUN_SYNC_THREAD, std::max(purunGrpSel->iNbPart, 1), &ulRc);
    if (ulRc == 0)
        ulRc = _vrkurunInitWriter(purunUnload, purunGrpSel);
    if (ulRc == 0) {
        vrkurunSync* psync = purunUnloadGrpSel->psync;
        int32_t iCap = std::max(purunUnload->purunParam->iMaxTaskPart, 1);
        int32_t k = 0;
        int32_t iMade = 0;
        uint32_t ulBits = obfGetSize(purunGrpSel->pbfPart);
        for (uint32_t ul = 0; ul < ulBits && k < purunGrpSel->iNbPart; ul++) {
            if (!obfGet(purunGrpSel->pbfPart, ul))
                continue;
            while (psync->iNbRunning >= iCap)
                ulRc = _vrkurunReapTablePart(psync, ulRc, &ulRcShared);
            uint32_t ulRcPart = 0;
            vrkurunTablePart* ppart =
                _vrkurunCreateTablePartFromGrpSel(purunUnloadGrpSel, static_cast<int32_t>(ul), k, &ulRcPart);
            ulRc = orcHigher(ulRc, ulRcPart);
            ulRcShared = orcHigher(ulRcShared, ulRcPart);
            k++;
            if (ppart == nullptr)
                continue;
            iMade++;
            if (purunGrpSel->iNbPart == 1) {
                ppart->thread = 0;
                _vrkurunTablePart(ppart);
                ulRc = orcHigher(ulRc, ppart->iRc);
                ulRcShared = orcHigher(ulRcShared, ppart->iRcShared);
                uint32_t ulRcClose = _vrkurunDestroyTablePart(ppart);
                ulRc = orcHigher(ulRc, ulRcClose);
                ulRcShared = orcHigher(ulRcShared, ulRcClose);
            } else {
                uint32_t ulRcStart = _vrkurunStartTablePart(psync, ppart, 0);
                if (ulRcStart != 0) {
                    ulRc = ulRcStart;
                    ulRcShared = orcHigher(ulRcShared, ulRcStart);
                }
            }
        }
        while (psync->iNbRunning > 0)
            ulRc = _vrkurunReapTablePart(psync, ulRc, &ulRcShared);
        // Each SELECT's files stand on their own evidence: a SELECT that lost
        // rows has its writers failed already, the others end on the word of
        // what concerns them all.
        ulRc = orcHigher(ulRc, _vrkurunStopWriter(purunGrpSel, ulRcShared));
        if (iMade == 0)
            omsgsFMTEDO(vrku357e, purunGrpSel->pcharTbQualifier->iSizeUsed,
                        ocharGetBuffer(purunGrpSel->pcharTbQualifier), purunGrpSel->pcharTbName->iSizeUsed,
                        ocharGetBuffer(purunGrpSel->pcharTbName));
        else if (_vrkurunMild(ulRc))
            ulRc = _vrkurunWriteLoad(purunGrpSel, ulRc);
    }
    _vrkurunDestroyUnloadGrpSel(purunUnloadGrpSel);
    _vrkurunElapsed("Unload GrpSel Child", &tvStart);
    return ulRc;
}

uint32_t _vrkurunUnloadByGrpSel(vrkurunUnload* purunUnload)
{
    int32_t iNbGroup = purunUnload->plistGrpSel != nullptr ? purunUnload->plistGrpSel->iItemCount : 0;
    if (iNbGroup == 0)
        return 0;
    uint32_t ulRc = 0;
    purunUnload->psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, iNbGroup, &ulRc);
    if (purunUnload->psync == nullptr)
        return ulRc;
    vrkurunSync* psync = purunUnload->psync;
    _vrkurunWatchStage(psync, purunUnload->ptaskBackup);
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        ulRc = _vrkurunWaitProcesses(psync, purunUnload->purunParam->iMaxTaskGrpSel, ulRc);
        // An interrupted run starts nothing more; the main process says why.
        if (osignalInterrupted() != 0)
            break;
        uint32_t ulRcChild = 0;
        vrkurunUnloadGrpSel* pchild = _vrkurunCreateUnloadGrpSel(purunUnload, pgrp, &ulRcChild);
        ulRc = orcHigher(ulRc, ulRcChild);
        if (pchild == nullptr)
            continue;
        pid_t pid = oforkFork(pgrp->boNative ? _vrkurunUnloadGrpSel : _vrkurunUnloadGrpSelDB2, pchild);
        if (pid == -1) {
            int iErrno = errno;
            ulRc = VRKURUN_RC_FORK;
            _vrkurunCannotStart(ulRc, iErrno);
            _vrkurunDestroyUnloadGrpSel(pchild);
            continue;
        }
        // The child has its own copy; this process's is no longer needed.
        _vrkurunDestroyUnloadGrpSel(pchild);
        _vrkurunRecordWorker(psync, static_cast<uintptr_t>(pid), 1);
        OMSGS_TRACE("Group child %d started by %d\n", static_cast<int>(pid), static_cast<int>(getpid()));
    }
    ulRc = _vrkurunWaitProcesses(psync, 1, ulRc);
    OMSGS_TRACE("Group children all ended: rc = 0x%x\n", static_cast<unsigned>(ulRc));
    return ulRc;
}

// ---------------------------------------------------------------------------
// By partition (backup image).

int _vrkurunUnloadPart(void* pArg)
{
    oforkEndWithParent();
    auto* pchild = static_cast<vrkurunUnloadPart*>(pArg);
    vrkurunUnload* purunUnload = pchild->purunUnload;
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);
    uint32_t ulRc = 0;
    int32_t n = purunUnload->plistGrpSel != nullptr ? purunUnload->plistGrpSel->iItemCount : 0;
    pchild->psync = _vrkurunCreateSync(VRKURUN_SYNC_THREAD_HANDOVER, std::max(n, 1), &ulRc);
    if (pchild->psync != nullptr) {
        vrkurunSync* psync = pchild->psync;
        const vrkcontrolBackupOps* pops = nullptr;
        void* pbk = vrkcontrolBackupHandle(purunUnload->ptaskBackup, pchild->iPartition, &pops);
        if (pbk != nullptr)
            pops->procInit(pbk, n);
        int32_t iStarted = 0;
        for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
             pgrp = pgrp->next) {
            uint32_t ulRcPart = 0;
            vrkurunTablePart* ppart = _vrkurunCreateTablePartFromPart(pchild, pgrp, &ulRcPart);
            ulRc = orcHigher(ulRc, ulRcPart);
            if (ppart == nullptr)
                continue;
            uint32_t ulRcStart = _vrkurunStartTablePart(psync, ppart, 0);
            if (ulRcStart != 0)
                ulRc = ulRcStart;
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
            uint32_t ulRcDisp = pops->procLaunchDispatcher(pbk);
            ulRc = orcHigher(ulRc, ulRcDisp);
            boDispatcher = true;
            for (int32_t i = 0; i < n; i++)
                pops->procPostStart(pbk, ulRcDisp);
        }
        uint32_t ulRcShared = 0; // read from the confirmations, not from here
        while (psync->iNbRunning > 0)
            ulRc = _vrkurunReapTablePart(psync, ulRc, &ulRcShared, pchild);
        if (boDispatcher)
            pops->procDestroyDispatcher(pbk);
        // Confirmed only once all of the child's work is done: a child that
        // dies confirms nothing, wherever it died.
        for (int32_t i = 0; i < pchild->iNbWhole; i++)
            _vrkurunConfirmGroup(pchild->apgrpWhole[i], pchild->iPartition);
    }
    _vrkurunDestroyUnloadPart(pchild);
    _vrkurunElapsed("Unload Part Child", &tvStart);
    return ulRc;
}

uint32_t _vrkurunUnloadByPart(vrkurunUnload* purunUnload)
{
    uint32_t ulRc = 0;
    purunUnload->psync = _vrkurunCreateSync(VRKURUN_SYNC_PROCESS, std::max(purunUnload->iNbPart, 1), &ulRc);
    if (purunUnload->psync == nullptr)
        return ulRc;
    // Writers in shared memory before any fork, so that every partition
    // child writes into them.
    ulRc = _vrkurunInitWriterList(purunUnload);
    if (ulRc != 0)
        return orcHigher(ulRc, _vrkurunStopWriterList(purunUnload, ulRc));
    vrkurunSync* psync = purunUnload->psync;
    _vrkurunWatchStage(psync, purunUnload->ptaskBackup);
    bool boStarted = false;
    int32_t iIndex = 0;
    uint32_t ulBits = obfGetSize(purunUnload->pbfPart);
    for (uint32_t ul = 0; ul < ulBits; ul++) {
        if (!obfGet(purunUnload->pbfPart, ul))
            continue;
        ulRc = _vrkurunWaitProcesses(psync, purunUnload->purunParam->iMaxTaskPart, ulRc);
        if (osignalInterrupted() != 0)
            break;
        uint32_t ulRcChild = 0;
        vrkurunUnloadPart* pchild =
            _vrkurunCreateUnloadPart(purunUnload, static_cast<int32_t>(ul), iIndex++, &ulRcChild);
        ulRc = orcHigher(ulRc, ulRcChild);
        if (pchild == nullptr)
            continue;
        pid_t pid = oforkFork(_vrkurunUnloadPart, pchild);
        int iErrno = errno;
        _vrkurunDestroyUnloadPart(pchild);
        if (pid == -1) {
            ulRc = VRKURUN_RC_FORK;
            _vrkurunCannotStart(ulRc, iErrno);
            continue;
        }
        _vrkurunRecordWorker(psync, static_cast<uintptr_t>(pid), 1);
        boStarted = true;
    }
    ulRc = _vrkurunWaitProcesses(psync, 1, ulRc);
    // A failure stays with its group, as with a child per group: each group's
    // writers end well, and its LOAD statements are written, on the word of
    // every partition child that read it.
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        bool boWhole = false;
        uint32_t ulRcStop = _vrkurunStopConfirmedWriter(purunUnload, pgrp, ulRc, &boWhole);
        ulRc = orcHigher(ulRc, ulRcStop);
        if (boStarted && boWhole && _vrkurunMild(ulRcStop))
            ulRc = _vrkurunWriteLoad(pgrp, ulRc);
    }
    return ulRc;
}

// ---------------------------------------------------------------------------
// Remote runs.

int _vrkurunUnloadRemoteChild(void* pArg)
{
    oforkEndWithParent();
    auto* premote = static_cast<vrkurunRemote*>(pArg);
    struct timeval tvStart;
    statsRecupTime(&tvStart, nullptr);
    // The text this run checked, read once: the file may since have changed,
    // have come from standard input, or lie under the working directory.
    std::string strControl = gconfig.gpcControl != nullptr ? std::string(gconfig.gpcControl, gconfig.gulControl) : "";
    char* pzcError = nullptr;
    // The part's rows are lost without its daemon: the part fails.
    int32_t iAnswer = iSOCKETtestDaemon(premote->pcConnect, &pzcError);
    uint32_t ulRc = ulSOCKETfailRemoteRun(iAnswer, premote->pcHost, pzcError);
    if (ulRc == 0) {
        int iSocket = iSOCKETsaveFile(premote->pcConnect, strControl.c_str(), &pzcError);
        if (iSocket < 0)
            ulRc = ulSOCKETfailSend(VRKURUN_RC_SEND, premote->pcHost, pzcError);
        else {
            std::string strArgs = premote->pcharArgs != nullptr ? ocharGetBuffer(premote->pcharArgs) : "";
            struct passwd* ppw = getpwuid(geteuid());
            if (ppw != nullptr)
                strArgs += ppw->pw_name;
            // The run there checks that its host holds these partitions, so
            // that a connection taken to another host unloads nothing.
            strArgs += " --remote-parts=" + _vrkurunHostParts(premote->purunParam, premote->pcHost);
            iAnswer = iSOCKETexecCmdLocal(premote->pcHost, iSocket, strArgs.c_str(), &pzcError);
            ulRc = iAnswer == -1 ? orcFail(SOCKET_RC_RUN_FAILED, vrku395e, pzcError != nullptr ? pzcError : "")
                                 : static_cast<uint32_t>(iAnswer);
            if (orcLevel(ulRc) >= 8)
                omsgsFMTEDO(vrku458e, premote->pcHost);
        }
    }
    _vrkurunElapsed("Remote Child", &tvStart);
    return ulRc;
}

uint32_t _vrkurunUnloadRemote(vrkurunRemote* premote)
{
    pid_t pid = oforkFork(_vrkurunUnloadRemoteChild, premote);
    if (pid == -1) {
        _vrkurunCannotStart(VRKURUN_RC_FORK, errno);
        return VRKURUN_RC_FORK;
    }
    _vrkurunRecordWorker(premote->psync, static_cast<uintptr_t>(pid), 1);
    return 0;
}
