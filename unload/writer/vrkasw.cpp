// Writer object: creation with all its memory at once (one heap block, or
// System V shared segments for producers in forked processes), the writer
// lock, opening and closing gates, and destruction. Nothing is allocated after
// creation; buffers only move between free lists, gates and thread queues.
#include "vrkasw_int.h"

#include "oassert.h"
#include "ochar.h"
#include "odict.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osignal.h"
#include "othread.h"
#include "otools.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

OMSGS_MODULE("$ASW", "$ASWD");

namespace {

union semun
{
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

constexpr size_t kALIGN = 64;

size_t _vrkaswAlign(size_t ulSize)
{
    return (ulSize + kALIGN - 1) & ~(kALIGN - 1);
}

// Bytes of the writer's own part: record, arrays, writer-thread records, gates.
size_t _vrkaswHeadSize(int32_t iType, int32_t iNbGate, int32_t iNbWriter)
{
    size_t ulGate = static_cast<size_t>(iNbGate);
    size_t ulWriter = static_cast<size_t>(iNbWriter);
    size_t ulWriterRec =
        _vrkaswAlign(sizeof(vrkaswWriter) + (iType == VRKASW_T_DECLARED_WRITE ? ulGate * sizeof(int32_t) : 0));
    return _vrkaswAlign(sizeof(vrkasw)) + _vrkaswAlign(ulWriter * sizeof(void*)) + ulWriter * ulWriterRec +
           _vrkaswAlign(ulGate * sizeof(void*)) * 2 + ulGate * _vrkaswAlign(sizeof(vrkaswGate));
}

[[nodiscard]] uint32_t _vrkaswResourceError(const char* pzcWhat, size_t ulSize)
{
    int iErrno = errno;
    OMSGS_TRACE("%s failed (size %zu, errno %d)\n", pzcWhat, ulSize, iErrno);
    return orcFail(VRKASW_RC_RESOURCE | iErrno, vrku363e, toolsGetError(iErrno));
}

// Creates, registers and attaches a private segment; none on failure, after
// which a segment that could not be attached is gone again.
void* _vrkaswNewSegment(size_t ulSize, int32_t* piShmId, uint32_t* pulRc)
{
    int iId = shmget(IPC_PRIVATE, ulSize, IPC_CREAT | IPC_EXCL | 0600);
    if (iId == -1) {
        *pulRc = _vrkaswResourceError("shmget", ulSize);
        return nullptr;
    }
    omsgsStoreIPCResource(OMSGS_IPC_SHM, iId);
    void* pv = shmat(iId, nullptr, 0);
    if (pv == reinterpret_cast<void*>(-1)) {
        *pulRc = _vrkaswResourceError("shmat", ulSize);
        shmctl(iId, IPC_RMID, nullptr);
        omsgsDeleteIPCResource(OMSGS_IPC_SHM, iId);
        return nullptr;
    }
    // Removal takes effect once the last process detaches: a run that dies
    // leaves no segment behind, and the id still serves until then.
    *piShmId = iId;
    return pv;
}

void _vrkaswDropSegment(int32_t iId, void* pv)
{
    shmdt(pv);
    // Withdrawn once gone, as every shared object is: see othreadSemDelete.
    if (shmctl(iId, IPC_RMID, nullptr) == 0)
        otoolsShmRemoved(iId); // the producers' detach may come after their end
    omsgsDeleteIPCResource(OMSGS_IPC_SHM, iId);
}

} // namespace

// A lock or unlock that fails leaves the writer's shared state unguarded: the
// caller gives up its step and the word reaches the run's return code.
[[nodiscard]] static uint32_t _vrkaswLockFailed(const char* pzcWhat, int iErrno)
{
    OMSGS_TRACE("Writer %s failed (errno %d)\n", pzcWhat, iErrno);
    return orcFail(OTHREAD_E_SEM | iErrno, vrku363e, toolsGetError(iErrno));
}

uint32_t _vrkaswLock(vrkasw* pasw)
{
    if (!(pasw->ulFlags & VRKASW_F_SHARED)) {
        int iErr = pthread_mutex_lock(&pasw->mutexWriter);
        return iErr == 0 ? 0 : _vrkaswLockFailed("lock", iErr);
    }
    // With undo, a producer killed while holding the lock gives it back, so
    // the writer threads and the other producers are never stuck behind it.
    struct sembuf op = {0, -1, SEM_UNDO};
    while (semop(pasw->iSemId, &op, 1) != 0)
        if (errno != EINTR)
            return _vrkaswLockFailed("lock", errno);
    return 0;
}

uint32_t _vrkaswUnlock(vrkasw* pasw)
{
    if (!(pasw->ulFlags & VRKASW_F_SHARED)) {
        int iErr = pthread_mutex_unlock(&pasw->mutexWriter);
        return iErr == 0 ? 0 : _vrkaswLockFailed("unlock", iErr);
    }
    struct sembuf op = {0, +1, SEM_UNDO};
    while (semop(pasw->iSemId, &op, 1) != 0)
        if (errno != EINTR)
            return _vrkaswLockFailed("unlock", errno);
    return 0;
}

vrkasw* _vrkaswAllocate(int32_t iType, uint32_t ulFlags, int32_t iNbGate, int32_t iNbWriter,
                        uint32_t ulBufferRecordSize, int64_t llShmMaxSize, uint32_t* pulRc)
{
    *pulRc = 0;
    int32_t iNbBuffer = 2 * (iNbGate > iNbWriter ? iNbGate : iNbWriter);
    size_t ulHead = _vrkaswHeadSize(iType, iNbGate, iNbWriter);
    size_t ulPool = static_cast<size_t>(iNbBuffer) * ulBufferRecordSize;
    bool boShared = (ulFlags & VRKASW_F_SHARED) != 0;
    bool boSplit = boShared && llShmMaxSize > 0 && ulHead + ulPool > static_cast<uint64_t>(llShmMaxSize);
    size_t ulSegment = 0;
    if (boSplit)
        ulSegment = static_cast<uint64_t>(llShmMaxSize) > ulBufferRecordSize ? static_cast<size_t>(llShmMaxSize)
                                                                             : ulBufferRecordSize;
    char* pcBlock = nullptr;
    int32_t iShmId = -1, iSemId = -1;
    if (!boShared) {
        pcBlock = static_cast<char*>(calloc(1, ulHead + ulPool));
        if (pcBlock == nullptr) {
            *pulRc = _vrkaswResourceError("malloc", ulHead + ulPool);
            return nullptr;
        }
    } else {
        othreadLockPermissions();
        pcBlock = static_cast<char*>(_vrkaswNewSegment(boSplit ? ulHead : ulHead + ulPool, &iShmId, pulRc));
        // A new segment comes zeroed, and its pages are faulted only when a
        // buffer first fills them.
        if (pcBlock != nullptr) {
            iSemId = semget(IPC_PRIVATE, 1, IPC_CREAT | IPC_EXCL | 0600);
            if (iSemId == -1) {
                *pulRc = _vrkaswResourceError("semget", 1);
                _vrkaswDropSegment(iShmId, pcBlock);
                pcBlock = nullptr;
            } else {
                omsgsStoreIPCResource(OMSGS_IPC_SEM, iSemId);
                union semun arg;
                arg.val = 1;
                semctl(iSemId, 0, SETVAL, arg);
            }
        }
        othreadUnlockPermissions();
        if (pcBlock == nullptr)
            return nullptr;
    }

    // Carving.
    auto* pasw = reinterpret_cast<vrkasw*>(pcBlock);
    char* pc = pcBlock + _vrkaswAlign(sizeof(vrkasw));
    pasw->ulFlags = ulFlags;
    pasw->iType = iType;
    pasw->iShmId = iShmId;
    pasw->iSemId = iSemId;
    pasw->pdictShm = nullptr;
    // The segments of the buffers are known only through this dictionary: it
    // exists before the first of them, so that none is ever left unrecorded.
    if (boSplit && (pasw->pdictShm = odictCreate(10, 50)) == nullptr) {
        errno = ENOMEM;
        *pulRc = _vrkaswResourceError("odictCreate", 10);
        return pasw; // the caller releases what was built
    }
    pasw->iNbGate = iNbGate;
    pasw->iNbPath = iNbWriter;
    pasw->iNbBuffer = iNbBuffer;
    if (!boShared)
        pthread_mutex_init(&pasw->mutexWriter, nullptr);

    size_t ulWriterRec = _vrkaswAlign(
        sizeof(vrkaswWriter) + (iType == VRKASW_T_DECLARED_WRITE ? static_cast<size_t>(iNbGate) * sizeof(int32_t) : 0));
    pasw->apWriter = reinterpret_cast<vrkaswWriter**>(pc);
    pc += _vrkaswAlign(static_cast<size_t>(iNbWriter) * sizeof(void*));
    for (int32_t i = 0; i < iNbWriter; i++) {
        auto* pw = reinterpret_cast<vrkaswWriter*>(pc);
        pw->powner = pasw;
        ochaineInit(&pw->chaineAction, sizeof(vrkaswBuffer), nullptr, nullptr);
        pw->iWriter = i;
        pw->iFd = -1;
        pw->boActive = 1;
        if (iType == VRKASW_T_DECLARED_WRITE) {
            pw->aiLobFd = reinterpret_cast<int32_t*>(pc + sizeof(vrkaswWriter));
            for (int32_t g = 0; g < iNbGate; g++)
                pw->aiLobFd[g] = -1;
        }
        pasw->apWriter[i] = pw;
        pc += ulWriterRec;
    }
    pasw->apGate = reinterpret_cast<vrkaswGate**>(pc);
    pc += _vrkaswAlign(static_cast<size_t>(iNbGate) * sizeof(void*));
    pasw->stackFreeGate.apGate = reinterpret_cast<vrkaswGate**>(pc);
    pasw->stackFreeGate.iSize = iNbGate;
    pasw->stackFreeGate.iCount = 0;
    pc += _vrkaswAlign(static_cast<size_t>(iNbGate) * sizeof(void*));
    for (int32_t g = 0; g < iNbGate; g++) {
        auto* pgate = reinterpret_cast<vrkaswGate*>(pc);
        pgate->powner = pasw;
        pgate->iGateIndex = g;
        pgate->iLobPath = -1;
        ochaineInit(&pgate->chaineBuffer, sizeof(vrkaswBuffer), nullptr, nullptr);
        pasw->stackFreeGate.apGate[pasw->stackFreeGate.iCount++] = pgate;
        pasw->apGate[g] = nullptr;
        pc += _vrkaswAlign(sizeof(vrkaswGate));
    }

    ochaineInit(&pasw->chaineFreeBuffer, sizeof(vrkaswBuffer), nullptr, nullptr);
    size_t ulLeft = boSplit ? 0 : ulPool;
    size_t ulHeadBuffer = _vrkaswAlign(sizeof(vrkaswBuffer));
    for (int32_t i = 0; i < iNbBuffer; i++) {
        if (ulLeft < ulBufferRecordSize) {
            int32_t iId = -1;
            pc = static_cast<char*>(_vrkaswNewSegment(ulSegment, &iId, pulRc));
            if (pc == nullptr)
                return pasw; // the caller releases what was built
            if (!odictStore(pasw->pdictShm, static_cast<uintptr_t>(iId), reinterpret_cast<uintptr_t>(pc))) {
                errno = ENOMEM;
                *pulRc = _vrkaswResourceError("odictStore", ulSegment);
                _vrkaswDropSegment(iId, pc);
                return pasw;
            }
            OMSGS_TRACE("Buffer segment %d of %zu bytes\n", iId, ulSegment);
            ulLeft = ulSegment;
        }
        // Zero already, from calloc or a new segment.
        auto* pbuf = reinterpret_cast<vrkaswBuffer*>(pc);
        pbuf->powner = pasw;
        pbuf->ulSize = ulBufferRecordSize - static_cast<uint32_t>(ulHeadBuffer);
        pbuf->ulFill = pbuf->ulSize;
        pbuf->pcData = pc + ulHeadBuffer;
        if (iType == VRKASW_T_DECLARED_WRITE) {
            pbuf->pgate = pasw->stackFreeGate.apGate[i % iNbGate];
            ochaineAppend(&pbuf->pgate->chaineBuffer, pbuf);
        } else {
            pbuf->pwriter = pasw->apWriter[i % iNbWriter];
            ochaineAppend(&pasw->chaineFreeBuffer, pbuf);
        }
        pc += ulBufferRecordSize;
        ulLeft -= ulBufferRecordSize;
    }
    return pasw;
}

void _vrkaswRelease(vrkasw* pasw)
{
    if (!(pasw->ulFlags & VRKASW_F_SHARED)) {
        pthread_mutex_destroy(&pasw->mutexWriter);
        free(pasw);
        return;
    }
    othreadLockPermissions();
    semctl(pasw->iSemId, 0, IPC_RMID);
    omsgsDeleteIPCResource(OMSGS_IPC_SEM, pasw->iSemId);
    if (pasw->pdictShm != nullptr) {
        odictCursor cursor;
        odictCursorInit(&cursor, pasw->pdictShm);
        uintptr_t ulKey, ulValue;
        while (odictCursorGet(&cursor, &ulKey, &ulValue)) {
            _vrkaswDropSegment(static_cast<int32_t>(ulKey), reinterpret_cast<void*>(ulValue));
            odictCursorNext(&cursor);
        }
        odictCursorDestroy(&cursor);
        odictDestroy(pasw->pdictShm);
    }
    int32_t iShmId = pasw->iShmId;
    _vrkaswDropSegment(iShmId, pasw);
    othreadUnlockPermissions();
}

vrkasw* vrkaswCreate(int32_t iType, int32_t iNbGate, int32_t iBufferSize, int64_t llFileMaxSize, int64_t llSizeLimit,
                     int64_t llMaxRows, uint32_t ulFlags, olist* plistBaseFile, olist* plistPath, int32_t iPartition,
                     vrkaswEndingProc funcEnding, int64_t llShmMaxSize, void* pEndingParm, vrktask* ptaskEnding,
                     ochar* pcharHeader, ochar* pcharHeaderName, uint32_t* pulRc)
{
    OASSERT(iType == VRKASW_T_DECLARED_WRITE || iType == VRKASW_T_ASYNC_WRITE || iType == VRKASW_T_ASYNC_LIMITED_WRITE);
    OASSERT(iNbGate > 0);
    if (iBufferSize < VRKASW_BUFFER_MIN)
        iBufferSize = VRKASW_BUFFER_MIN;
    if (iBufferSize > VRKASW_BUFFER_MAX)
        iBufferSize = VRKASW_BUFFER_MAX;
    iBufferSize = (iBufferSize + 4095) & ~4095;
    *pulRc = 0;
    if (iType == VRKASW_T_DECLARED_WRITE && (ulFlags & VRKASW_F_STDOUT)) {
        *pulRc = VRKASW_RC_NO_STDOUT;
        return nullptr;
    }
    vrkaswTargetList* ptarget =
        _vrkaswCreateTargetList(iType, plistPath, plistBaseFile, pcharHeaderName, ulFlags, pulRc);
    if (ptarget == nullptr)
        return nullptr;
    uint32_t ulRecord = static_cast<uint32_t>(_vrkaswAlign(sizeof(vrkaswBuffer))) + static_cast<uint32_t>(iBufferSize);
    OMSGS_TRACE("Writer type %d: %d gates, %d paths, buffers of %d bytes\n", iType, iNbGate, ptarget->iNbBasePath,
                iBufferSize);
    vrkasw* pasw = _vrkaswAllocate(iType, ulFlags, iNbGate, ptarget->iNbBasePath, ulRecord, llShmMaxSize, pulRc);
    if (*pulRc != 0) {
        if (pasw != nullptr)
            _vrkaswRelease(pasw);
        _vrkaswDestroyTargetList(ptarget);
        return nullptr;
    }
    pasw->iError = 0;
    pasw->iConfirmed = 0;
    pasw->iBufferOut = 0;
    pasw->ptargetList = ptarget;
    pasw->iOpenedGate = 0;
    pasw->llMaxRows = iType == VRKASW_T_ASYNC_LIMITED_WRITE ? llMaxRows : 0;
    // Standard output has no size cap. Cleared here rather than only when the
    // thread starts, so that no early record meets a cap it should not.
    pasw->llSizeLimit = iType == VRKASW_T_ASYNC_LIMITED_WRITE && !(ulFlags & VRKASW_F_STDOUT) ? llSizeLimit : 0;
    pasw->llRowCount = 0;
    pasw->llByteCount = 0;
    pasw->llFileMaxSize = llFileMaxSize;
    pasw->funcEnding = funcEnding;
    pasw->pEndingParm = pEndingParm;
    pasw->ptaskEnding = ptaskEnding;
    pasw->pcharHeader = pcharHeader;
    pasw->pcharHeaderName = pcharHeaderName;
    pasw->iRecoverWriter = 0;
    pasw->iNextPath = 0;
    pasw->iPartition = iPartition;
    pasw->iNbWriter = 0;
    pasw->ulBufferSize = static_cast<uint32_t>(iBufferSize);
    pasw->funcWrite = iType == VRKASW_T_DECLARED_WRITE ? _vrkaswGateWriteDeclared
                      : iType == VRKASW_T_ASYNC_WRITE  ? _vrkaswGateWriteAsync
                                                       : _vrkaswGateWriteAsyncLimited;
    pasw->funcOpen = _vrkaswOpenAsync;
    pasw->funcClose = _vrkaswGateCloseAsync;
    pasw->funcFlush = _vrkaswGateFlushAsync;
    pasw->iMaxFile = iType == VRKASW_T_ASYNC_LIMITED_WRITE ? 1000 : 100000;

    uint32_t ulRc =
        othreadSemInit(&pasw->threadSemFree, pasw->chaineFreeBuffer.iItemCount, (ulFlags & VRKASW_F_SHARED) ? 1 : 0);
    if (ulRc != 0) {
        *pulRc = ulRc;
        _vrkaswDestroyTargetList(ptarget);
        _vrkaswRelease(pasw);
        return nullptr;
    }
    *pulRc = iType == VRKASW_T_DECLARED_WRITE ? _vrkaswInitDeclaredWrite(pasw) : vrkaswInit(pasw);
    return pasw;
}

uint32_t vrkaswInit(vrkasw* pasw)
{
    uint32_t ulRc = _vrkaswLock(pasw);
    if (ulRc != 0)
        return ulRc;
    if (!(pasw->ulFlags & VRKASW_F_STARTED) && pasw->iType != VRKASW_T_DECLARED_WRITE)
        ulRc = _vrkaswInitWrite(pasw);
    uint32_t ulUnlock = _vrkaswUnlock(pasw);
    return ulRc != 0 ? ulRc : ulUnlock;
}

// The header through the first gate opened on standard output. The plain
// write, not the slot: the header is neither counted against the caps nor
// refused by them, and the lock held here is not taken again.
void vrkaswSetTrailer(vrkasw* pasw, ochar* pcharTrailer) noexcept
{
    ocharDestroy(pasw->pcharTrailer);
    pasw->pcharTrailer = pcharTrailer;
}

[[nodiscard]] static uint32_t _vrkaswStdoutHeader(vrkasw* pasw, vrkaswGate* pgate)
{
    uint32_t ulRc = _vrkaswGateWriteAsync(pgate, ocharGetBuffer(pasw->pcharHeader),
                                          static_cast<uint32_t>(pasw->pcharHeader->iSizeUsed));
    if (ulRc != 0) {
        OMSGS_TRACE("Header not written to standard output: 0x%x\n", static_cast<unsigned>(ulRc));
        // A header larger than a buffer has had its message from the write.
        if ((ulRc & ~0xFFF) == OTHREAD_E_SEM) {
            omsgsFMTEDO(vrku347e, "write", "stdout", toolsGetError(ulRc & 0xFFF));
        } else if (ulRc != VRKASW_RC_TOO_LONG) {
            char acWhy[24];
            snprintf(acWhy, sizeof(acWhy), "0x%x", static_cast<unsigned>(ulRc));
            omsgsFMTEDO(vrku347e, "write", "stdout", acWhy);
        }
        return ulRc;
    }
    _vrkaswAddToCount(pgate, -1);
    if (pasw->ulFlags & VRKASW_F_HEADER_FIRST)
        pasw->ulFlags &= ~VRKASW_F_HEADER_FIRST;
    else
        pasw->ulFlags &= ~VRKASW_F_HEADER_ALL;
    return 0;
}

vrkaswGate* _vrkaswOpenAsync(vrkasw* pasw, uint32_t* pulRc)
{
    *pulRc = _vrkaswLock(pasw);
    if (*pulRc != 0)
        return nullptr;
    if (!(pasw->ulFlags & VRKASW_F_STARTED)) {
        *pulRc = _vrkaswInitWrite(pasw);
        if (*pulRc != 0) {
            // The step has failed already; an unlock that fails reports itself.
            (void)_vrkaswUnlock(pasw);
            return nullptr;
        }
    }
    if (pasw->iOpenedGate >= pasw->iNbGate || pasw->stackFreeGate.iCount == 0) {
        *pulRc = VRKASW_RC_NO_GATE;
        // The step has failed already; an unlock that fails reports itself.
        (void)_vrkaswUnlock(pasw);
        return nullptr;
    }
    vrkaswGate* pgate = pasw->stackFreeGate.apGate[--pasw->stackFreeGate.iCount];
    if (pasw->iType == VRKASW_T_DECLARED_WRITE)
        pgate->llFileMaxSize = pasw->llFileMaxSize;
    if ((pasw->ulFlags & VRKASW_F_STDOUT) && (pasw->ulFlags & (VRKASW_F_HEADER_ALL | VRKASW_F_HEADER_FIRST)) &&
        pasw->pcharHeader != nullptr) {
        // Output without its header is refused: the gate goes back unopened
        // and the next open tries again.
        *pulRc = _vrkaswStdoutHeader(pasw, pgate);
        if (*pulRc != 0) {
            pasw->stackFreeGate.apGate[pasw->stackFreeGate.iCount++] = pgate;
            // The step has failed already; an unlock that fails reports itself.
            (void)_vrkaswUnlock(pasw);
            return nullptr;
        }
    }
    pasw->apGate[pgate->iGateIndex] = pgate;
    pasw->iOpenedGate++;
    OMSGS_TRACE("Gate %d opened\n", pgate->iGateIndex);
    *pulRc = _vrkaswUnlock(pasw);
    return pgate;
}

// Hands the gate's current buffer to its thread: the one of the buffer for
// types 2 and 4, the one of the current LOB file, with the close flag, for type 1.
[[nodiscard]] static uint32_t _vrkaswHandOver(vrkaswGate* paswGate, bool boClose)
{
    vrkaswBuffer* pbuf = paswGate->bufferCurrent;
    paswGate->llGateBytes += pbuf->ulUsed;
    paswGate->bufferCurrent = nullptr;
    vrkaswWriter* pw = paswGate->powner->iType == VRKASW_T_DECLARED_WRITE ? paswGate->pwriterLob : pbuf->pwriter;
    if (boClose)
        pbuf->ulBufFlags |= VRKASW_BUF_CLOSE;
    omsgsDebug("Buffer %p posted to writer %d\n", static_cast<void*>(pbuf), pw->iWriter);
    if (paswGate->powner->iType != VRKASW_T_DECLARED_WRITE)
        return _vrkaswPostBuffer(pw, pbuf);
    return othreadSemPost(&pw->threadSemAction, &pw->chaineAction, pbuf);
}

uint32_t _vrkaswGateCloseAsync(vrkaswGate* paswGate)
{
    vrkasw* pasw = paswGate->powner;
    uint32_t ulLock = _vrkaswLock(pasw);
    if (ulLock != 0)
        return ulLock; // the gate stays open; vrkaswDestroy tries again
    int32_t i = paswGate->iGateIndex;
    if (i < 0 || i >= pasw->iNbGate || pasw->apGate[i] != paswGate) {
        // The step has failed already; an unlock that fails reports itself.
        (void)_vrkaswUnlock(pasw);
        return VRKASW_RC_NOT_OPEN;
    }
    uint32_t ulRc = 0;
    if (paswGate->bufferCurrent != nullptr)
        ulRc = _vrkaswHandOver(paswGate, pasw->iType == VRKASW_T_DECLARED_WRITE);
    if (pasw->iType == VRKASW_T_DECLARED_WRITE) {
        paswGate->boFileOpen = 0;
        paswGate->ulLeft = 0;
    }
    pasw->stackFreeGate.apGate[pasw->stackFreeGate.iCount++] = paswGate;
    pasw->apGate[i] = nullptr;
    pasw->iOpenedGate--;
    omsgsDebug("Gate %d closed\n", i);
    ulLock = _vrkaswUnlock(pasw);
    return ulRc != 0 ? ulRc : ulLock;
}

uint32_t _vrkaswGateFlushAsync(vrkaswGate* paswGate)
{
    if (paswGate->bufferCurrent != nullptr && paswGate->bufferCurrent->ulUsed > 0)
        return _vrkaswHandOver(paswGate, paswGate->powner->iType == VRKASW_T_DECLARED_WRITE);
    return 0;
}

void _vrkaswAddToCount(vrkaswGate* paswGate, int32_t iCount)
{
    if (paswGate->bufferCurrent != nullptr)
        paswGate->bufferCurrent->ulRecords += static_cast<uint32_t>(iCount);
}

uint32_t vrkaswDestroy(vrkasw* pasw)
{
    uint32_t ulResult = 0;
    for (int32_t i = 0; i < pasw->iNbGate; i++)
        if (pasw->apGate[i] != nullptr) {
            uint32_t ulRc = pasw->funcClose(pasw->apGate[i]);
            if (ulRc != 0)
                ulResult = ulRc;
        }
    // A thread that cannot write a buffer hands it to another one, which must
    // not have ended: no thread is told to end while a buffer is still out.
    // Meanwhile the pages of a private writer's buffers go back as the
    // buffers do, rather than all at the release once the last is written.
    if (pasw->iType != VRKASW_T_DECLARED_WRITE)
        _vrkaswAwaitBuffers(pasw, pasw->iOpenedGate == 0 && !(pasw->ulFlags & VRKASW_F_SHARED));
    for (int32_t i = 0; i < pasw->iNbWriter; i++) {
        vrkaswWriter* pw = pasw->apWriter[i];
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pw->threadSemAction, &pw->chaineAction, nullptr);
        void* pvResult = nullptr;
        pthread_join(pw->thread, &pvResult);
        // Only now: a poster may still touch the semaphore after its item was taken.
        othreadSemDelete(&pw->threadSemAction);
        uint32_t ulRc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pvResult));
        OMSGS_TRACE("Writer thread %d joined: 0x%x\n", i, static_cast<unsigned>(ulRc));
        // A path whose buffers went elsewhere never hides another's loss.
        if (ulRc != 0 && (ulResult == 0 || orcLevel(ulRc) >= orcLevel(ulResult)))
            ulResult = ulRc;
    }
    _vrkaswEndPool(pasw);
    // A created output replaces an earlier run's whole: pieces of it beyond
    // this run's last would be loaded with this run's rows, and LOB files
    // beyond this run's last would be taken with this run's by a loader that
    // reads every file of the name.
    if ((ulResult == 0 || ulResult == VRKASW_RC_MOVED) && pasw->iError == 0 && osignalInterrupted() == 0 &&
        !(pasw->ulFlags & (VRKASW_F_APPEND | VRKASW_F_STDOUT)) && pasw->iNbWriter == pasw->ptargetList->iNbBasePath)
        ulResult = orcJoin(ulResult, _vrkaswRemoveLaterPieces(pasw));
    if ((pasw->ulFlags & VRKASW_F_OWN_HEADER) && pasw->pcharHeader != nullptr)
        ocharDestroy(pasw->pcharHeader);
    ocharDestroy(pasw->pcharTrailer);
    _vrkaswDestroyTargetList(pasw->ptargetList);
    othreadSemDelete(&pasw->threadSemFree);
    if (pasw->iType == VRKASW_T_DECLARED_WRITE)
        for (int32_t i = 0; i < pasw->iNbGate; i++)
            othreadSemDelete(&pasw->stackFreeGate.apGate[i]->threadSemFree);
    _vrkaswRelease(pasw);
    return ulResult;
}
