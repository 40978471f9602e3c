// The writes of the three writer types and their threads. Producers copy each
// record once into the buffer of their own gate and touch a shared queue only
// when a buffer is full; one thread per target path writes whole buffers with
// one system call each. A write that loses data always leaves a failure word
// for vrkaswDestroy: the file is cut back to its last whole buffer and the
// buffer goes to another thread when one can still write.
#include "vrkasw_int.h"

#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osignal.h"
#include "othread.h"
#include "otools.h"
#include "vrk3tools.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

OMSGS_MODULE("$ASW", "$ASWD");

namespace {

// The files this process has open for writing, for the interrupt's handler:
// fixed slots of atomics that it reads safely at any moment. A slot names a
// descriptor of the process that filled it; a forked child's copies of its
// parent's slots are not its own.
struct _vrkaswOpenFile
{
    // 0 free, 1 being filled, 2 open, 3 named at an interrupt, 4 closing whole, 5 being announced
    std::atomic<int32_t> iState;
    pid_t pid = 0;
    int iFd = 0;
    char acName[VRKASW_NAME_SIZE] = {};
};
constexpr int kOPEN_FILES = 256;
// Zero in the image: no process writes its pages before it opens a file.
constinit _vrkaswOpenFile gaOpenFile[kOPEN_FILES];
// The stand-in slot of a file the table does not hold.
constinit _vrkaswOpenFile gslotUntracked;

void _vrkaswNoteOpen(int iFd, const char* pzcName)
{
    for (auto& slot : gaOpenFile) {
        int32_t iFree = 0;
        if (!slot.iState.compare_exchange_strong(iFree, 1))
            continue;
        slot.pid = getpid();
        slot.iFd = iFd;
        // Names are formed into areas of this size: one longer is cut, never overrun.
        size_t ulLen = strnlen(pzcName, sizeof slot.acName - 1);
        std::memcpy(slot.acName, pzcName, ulLen);
        slot.acName[ulLen] = '\0';
        slot.iState.store(2);
        return;
    }
    OMSGS_TRACE("No slot to name |%s| at an interrupt\n", pzcName);
}

// Closes a descriptor of an output file, which is no longer this process's to name.
int _vrkaswCloseOutput(int iFd)
{
    pid_t pid = getpid();
    for (auto& slot : gaOpenFile) {
        int32_t iState = slot.iState.load();
        if ((iState == 2 || iState == 3) && slot.pid == pid && slot.iFd == iFd) {
            slot.iState.store(0);
            break;
        }
    }
    return close(iFd);
}

// The interrupt's line for one file, in the handler's words.
void _vrkaswInterruptLine(char* pcLine, size_t ulSize, size_t* pulUsed, const char* pzcName, int iSignal) noexcept
{
    osignalAppend(pcLine, ulSize, pulUsed, "VRKU347E write FAILURE ON FILE ");
    osignalAppend(pcLine, ulSize, pulUsed, pzcName);
    osignalAppend(pcLine, ulSize, pulUsed, " (the run was interrupted by signal ");
    osignalAppendInt(pcLine, ulSize, pulUsed, iSignal);
    osignalAppend(pcLine, ulSize, pulUsed, ": the file is incomplete)\n");
}

// Decides, while the file is still open, whether it may be announced whole:
// its slot outlives the close, so that an interrupt that comes before the
// announcement names the file instead (the handler takes open and closing
// slots alike), and one that came already has it named here. The slot, to
// be given to _vrkaswMayAnnounce once the file is closed, or none.
_vrkaswOpenFile* _vrkaswDecideEnding(int iFd) noexcept
{
    pid_t pid = getpid();
    for (auto& slot : gaOpenFile) {
        // A freed or closing slot keeps the process and descriptor of its
        // file, which another file may have now.
        int32_t iState = slot.iState.load();
        if ((iState != 2 && iState != 3) || slot.pid != pid || slot.iFd != iFd)
            continue;
        int32_t iOpen = 2;
        int iSignal = osignalInterrupted();
        if (iSignal == 0)
            return slot.iState.compare_exchange_strong(iOpen, 4) ? &slot : nullptr;
        if (slot.iState.compare_exchange_strong(iOpen, 3)) {
            char acLine[VRKASW_NAME_SIZE + 160];
            size_t ulUsed = 0;
            _vrkaswInterruptLine(acLine, sizeof acLine, &ulUsed, slot.acName, iSignal);
            omsgsPostFromHandler(acLine, static_cast<uint32_t>(ulUsed));
        }
        return nullptr;
    }
    // Standard output, or a file no slot was left for: no handler names it.
    return &gslotUntracked;
}

// Once the file is closed: true when no interrupt named it meanwhile, the
// slot then held until _vrkaswAnnounced, so that the handler of a worker
// lets the announcement out before the worker dies; else the slot is free.
bool _vrkaswMayAnnounce(_vrkaswOpenFile* pslot) noexcept
{
    if (pslot == nullptr)
        return false;
    if (pslot == &gslotUntracked)
        return osignalInterrupted() == 0;
    int32_t iClosing = 4;
    if (pslot->iState.compare_exchange_strong(iClosing, 5))
        return true;
    pslot->iState.store(0);
    return false;
}

// The announcement made: the slot is free.
void _vrkaswAnnounced(_vrkaswOpenFile* pslot) noexcept
{
    if (pslot != nullptr && pslot != &gslotUntracked)
        pslot->iState.store(0);
}

uint32_t _vrkaswGetError(vrkasw* pasw)
{
    return __atomic_load_n(&pasw->iError, __ATOMIC_RELAXED);
}

// Writes all bytes, going on after a short count; 0 or the errno of the
// failure (ENOSPC for a write that stops making progress), with the bytes
// that did reach the file in *pulDone when asked.
[[nodiscard]] int _vrkaswWriteAt(int iFd, const char* pc, size_t ulLen, int64_t llOffset, size_t* pulDone = nullptr);

[[nodiscard]] int _vrkaswWriteAll(int iFd, const char* pc, size_t ulLen)
{
    return _vrkaswWriteAt(iFd, pc, ulLen, -1);
}

// Writes a buffer's bytes; on failure the part written is taken back, so the
// file ends at a whole buffer and a buffer written again elsewhere leaves no
// fragment here. Standard output and pipes cannot be cut back: when a
// fragment stays, *piCutErrno is why (the cut's errno, ESPIPE where none can
// be made), else 0.
[[nodiscard]] int _vrkaswWriteBuffer(int iFd, const char* pc, size_t ulLen, int* piCutErrno)
{
    *piCutErrno = 0;
    off_t lStart = lseek(iFd, 0, SEEK_CUR);
    int iSeekErrno = lStart < 0 ? errno : 0;
    size_t ulDone = 0;
    int iErrno = _vrkaswWriteAt(iFd, pc, ulLen, -1, &ulDone);
    if (iErrno == 0 || ulDone == 0)
        return iErrno;
    if (lStart < 0 || iFd <= 2)
        *piCutErrno = lStart < 0 ? iSeekErrno : ESPIPE;
    else if (ftruncate(iFd, lStart) != 0 || lseek(iFd, lStart, SEEK_SET) != lStart)
        *piCutErrno = errno;
    return iErrno;
}

// As _vrkaswWriteAll at a given offset (none: the descriptor's position),
// leaving the descriptor's own position alone, so that several threads can
// fill one file side by side.
[[nodiscard]] int _vrkaswWriteAt(int iFd, const char* pc, size_t ulLen, int64_t llOffset, size_t* pulDone)
{
    size_t ulDone = 0;
    int iErrno = 0;
    while (ulDone < ulLen) {
        ssize_t lDone = llOffset < 0 ? write(iFd, pc + ulDone, ulLen - ulDone)
                                     : pwrite(iFd, pc + ulDone, ulLen - ulDone, static_cast<off_t>(llOffset));
        if (lDone < 0 && errno == EINTR)
            continue;
        if (lDone <= 0) {
            iErrno = lDone < 0 ? errno : ENOSPC;
            break;
        }
        if (llOffset >= 0)
            llOffset += lDone;
        ulDone += static_cast<size_t>(lDone);
    }
    if (pulDone != nullptr)
        *pulDone = ulDone;
    return iErrno;
}

[[nodiscard]] uint32_t _vrkaswWaitFree(vrkasw* pasw, vrkaswGate* paswGate)
{
    int32_t iErr = 0;
    auto* pbuf = static_cast<vrkaswBuffer*>(othreadSemWait(&pasw->threadSemFree, &pasw->chaineFreeBuffer, &iErr));
    if (pbuf == nullptr)
        return iErr != 0 ? iErr : VRKASW_RC_STOPPED;
    pbuf->ulUsed = 0;
    pbuf->ulRecords = 0;
    // A gate's first buffers are handed on at a quarter, a half... of their
    // room: the writer starts on the file while the producers are still
    // filling theirs, instead of a whole buffer later, and the run's end
    // waits less for it when the file is what sets its pace. Files split at
    // a maximum size keep whole buffers, so that each holds what it did.
    uint32_t ulTaken = std::min<uint32_t>(paswGate->ulTaken, 31);
    pbuf->ulFill =
        pasw->llFileMaxSize > 0
            ? pbuf->ulSize
            : static_cast<uint32_t>(std::min<uint64_t>(pbuf->ulSize, uint64_t{VRKASW_BUFFER_MIN} << ulTaken));
    paswGate->ulTaken = ulTaken + 1;
    paswGate->bufferCurrent = pbuf;
    return 0;
}

void _vrkaswBufferDone(vrkasw* pasw)
{
    std::atomic_ref<int32_t> out(pasw->iBufferOut);
    out.fetch_sub(1, std::memory_order_acq_rel);
    // Each return, not only the last: the destroyer gives back the pages of
    // each buffer as it comes.
    out.notify_all();
}

void _vrkaswGiveBack(vrkasw* pasw, vrkaswBuffer* pbuf)
{
    omsgsDebug("Buffer %p given back\n", static_cast<void*>(pbuf));
    // With one path the buffer just written is taken again before one never
    // filled: a writer that keeps up faults in a few buffers, not the pool.
    // Several paths keep the round: a buffer names the path it goes to.
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    if (pasw->iNbPath == 1)
        (void)othreadSemPostFirst(&pasw->threadSemFree, &pasw->chaineFreeBuffer, pbuf);
    else
        (void)othreadSemPost(&pasw->threadSemFree, &pasw->chaineFreeBuffer, pbuf);
    _vrkaswBufferDone(pasw);
}

// No buffer can hold the record: it is refused whole, never cut, and the
// writer says so once.
[[nodiscard]] uint32_t _vrkaswTooLong(vrkasw* pasw, uint32_t ulLen)
{
    if (__atomic_exchange_n(&pasw->boTooLongSaid, 1, __ATOMIC_RELAXED) == 0) {
        char acWhy[96];
        snprintf(acWhy, sizeof(acWhy), "RECORD OF %u BYTES, OUTPUT BUFFERS OF %u BYTES", ulLen, pasw->ulBufferSize);
        omsgsFMTEDO(vrku363e, acWhy);
    }
    return VRKASW_RC_TOO_LONG;
}

// Hands the gate's full buffer to its writer thread and takes a free one.
[[nodiscard]] uint32_t _vrkaswPostFull(vrkasw* pasw, vrkaswGate* paswGate)
{
    vrkaswBuffer* pbuf = paswGate->bufferCurrent;
    paswGate->llGateBytes += pbuf->ulUsed;
    paswGate->bufferCurrent = nullptr;
    omsgsDebug("Buffer %p full, posted to writer %d\n", static_cast<void*>(pbuf), pbuf->pwriter->iWriter);
    uint32_t ulRc = _vrkaswPostBuffer(pbuf->pwriter, pbuf);
    if (ulRc != 0)
        return ulRc;
    return _vrkaswWaitFree(pasw, paswGate);
}

} // namespace

uint32_t _vrkaswPostBuffer(vrkaswWriter* pw, vrkaswBuffer* pbuf)
{
    // Counted after the post, so the thread may give it back first and the
    // count dip below 0 meanwhile: a producer process killed in between
    // leaves the count short, which cannot make vrkaswDestroy wait for ever.
    uint32_t ulRc = othreadSemPost(&pw->threadSemAction, &pw->chaineAction, pbuf);
    if (ulRc == 0)
        std::atomic_ref<int32_t>(pw->powner->iBufferOut).fetch_add(1, std::memory_order_acq_rel);
    return ulRc;
}

namespace {

// Takes every buffer now on the free list and gives its data pages back to
// the system; the buffers stay off the list, since no gate takes one again.
void _vrkaswDropFree(vrkasw* pasw)
{
    const uintptr_t uPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (;;) {
        int32_t iErr = 0;
        auto* pbuf =
            static_cast<vrkaswBuffer*>(othreadSemTryWait(&pasw->threadSemFree, &pasw->chaineFreeBuffer, &iErr));
        if (pbuf == nullptr)
            return;
        // Whole pages inside the data area only: the buffer's record lies before it.
        uintptr_t uStart = (reinterpret_cast<uintptr_t>(pbuf->pcData) + uPage - 1) & ~(uPage - 1);
        uintptr_t uEnd = (reinterpret_cast<uintptr_t>(pbuf->pcData) + pasw->ulBufferSize) & ~(uPage - 1);
        // A refusal only leaves the pages to the release.
        if (uEnd > uStart)
            (void)madvise(reinterpret_cast<void*>(uStart), uEnd - uStart, MADV_DONTNEED);
    }
}

} // namespace

void _vrkaswAwaitBuffers(vrkasw* pasw, bool boDropFree)
{
    std::atomic_ref<int32_t> out(pasw->iBufferOut);
    int32_t iOut = out.load(std::memory_order_acquire);
    if (iOut != 0)
        ofailTestStop("writer drain");
    for (;;) {
        if (boDropFree)
            _vrkaswDropFree(pasw);
        if (iOut <= 0 || iOut >= VRKASW_BUFFERS_STRANDED)
            return;
        out.wait(iOut, std::memory_order_acquire);
        iOut = out.load(std::memory_order_acquire);
    }
}

// The gate's buffer with ulLen bytes free, a full one handed on first.
static uint32_t _vrkaswBufferWithRoom(vrkaswGate* paswGate, uint32_t ulLen, vrkaswBuffer** ppbuf)
{
    vrkasw* pasw = paswGate->powner;
    uint32_t ulRc;
    if (paswGate->bufferCurrent == nullptr && (ulRc = _vrkaswWaitFree(pasw, paswGate)) != 0)
        return ulRc;
    if (__atomic_load_n(&paswGate->boStopped, __ATOMIC_RELAXED))
        return VRKASW_RC_STOPPED;
    vrkaswBuffer* pbuf = paswGate->bufferCurrent;
    if (pbuf->ulUsed > 0 && pbuf->ulUsed + ulLen > pbuf->ulFill && (ulRc = _vrkaswPostFull(pasw, paswGate)) != 0)
        return ulRc;
    // An empty buffer takes any record its room holds, past an early fill.
    pbuf = paswGate->bufferCurrent;
    if (pbuf->ulUsed + ulLen > pbuf->ulFill)
        pbuf->ulFill = pbuf->ulSize;
    *ppbuf = pbuf;
    return 0;
}

uint32_t vrkaswGateRoomSlow(vrkaswGate* paswGate, uint32_t ulMax, unsigned char** ppcRoom)
{
    *ppcRoom = nullptr;
    vrkasw* pasw = paswGate->powner;
    // Caps count records before they are taken, and a record as long as a
    // buffer is refused by its length: both go through vrkaswGateWrite.
    if (pasw->iType == VRKASW_T_DECLARED_WRITE || ulMax > pasw->ulBufferSize || pasw->llMaxRows > 0 ||
        __atomic_load_n(&pasw->llSizeLimit, __ATOMIC_RELAXED) != 0)
        return 0;
    vrkaswBuffer* pbuf = nullptr;
    if (uint32_t ulRc = _vrkaswBufferWithRoom(paswGate, ulMax, &pbuf); ulRc != 0)
        return ulRc;
    *ppcRoom = reinterpret_cast<unsigned char*>(pbuf->pcData) + pbuf->ulUsed;
    return 0;
}

uint32_t _vrkaswGateWriteAsync(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen)
{
    vrkasw* pasw = paswGate->powner;
    if (ulLen > pasw->ulBufferSize)
        return _vrkaswTooLong(pasw, ulLen);
    vrkaswBuffer* pbuf = nullptr;
    if (uint32_t ulRc = _vrkaswBufferWithRoom(paswGate, ulLen, &pbuf); ulRc != 0)
        return ulRc;
    std::memcpy(pbuf->pcData + pbuf->ulUsed, pvData, ulLen);
    pbuf->ulUsed += ulLen;
    pbuf->ulRecords++;
    return 0;
}

uint32_t _vrkaswGateWriteAsyncLimited(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen)
{
    vrkasw* pasw = paswGate->powner;
    // Refused before the caps count it: a record that is never written takes
    // no room under them.
    if (ulLen > pasw->ulBufferSize)
        return _vrkaswTooLong(pasw, ulLen);
    if (pasw->llMaxRows > 0 || __atomic_load_n(&pasw->llSizeLimit, __ATOMIC_RELAXED) != 0) {
        // Without the lock the caps cannot be kept: the record is not taken.
        uint32_t ulRc = _vrkaswLock(pasw);
        if (ulRc != 0)
            return ulRc;
        int64_t llSizeLimit = __atomic_load_n(&pasw->llSizeLimit, __ATOMIC_RELAXED);
        bool boRefused = (pasw->llMaxRows > 0 && pasw->llRowCount >= pasw->llMaxRows) ||
                         (llSizeLimit > 0 && pasw->llByteCount + ulLen > llSizeLimit);
        if (!boRefused) {
            pasw->llRowCount++;
            pasw->llByteCount += ulLen;
        }
        if ((ulRc = _vrkaswUnlock(pasw)) != 0)
            return ulRc;
        if (boRefused)
            return VRKASW_RC_LIMIT;
    }
    return _vrkaswGateWriteAsync(paswGate, pvData, ulLen);
}

namespace {

void* _vrkaswThreadStart(void* pvWriter)
{
    oforkThreadRunning();
    auto* pw = static_cast<vrkaswWriter*>(pvWriter);
    return pw->procBody(pw);
}

// The run step forks its workers right after the writers start: the fork
// routine waits for the threads counted here, so the creator goes on with
// its set-up while they start.
[[nodiscard]] int _vrkaswStartThread(vrkaswWriter* pw, void* (*procBody)(void*))
{
    pw->procBody = procBody;
    oforkThreadStarting();
    int iErr = pthread_create(&pw->thread, nullptr, _vrkaswThreadStart, pw);
    if (iErr != 0)
        oforkThreadRunning();
    return iErr;
}

void _vrkaswBlockFileSignals()
{
    // A file-size limit, or a pipe whose reader went away, then makes the
    // write fail (EFBIG, EPIPE) with a message and a return code, instead of
    // ending the whole process. Only the threads that write are changed: the
    // process's own dispositions, which its children inherit, stay as they are.
    sigset_t setFile;
    sigemptyset(&setFile);
    sigaddset(&setFile, SIGXFSZ);
    sigaddset(&setFile, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &setFile, nullptr);
}

// Gates are stopped under the writer lock, as the recovery stops them; without
// the lock the words are still set, since a producer only reads them.
void _vrkaswStopGates(vrkasw* pasw)
{
    uint32_t ulLock = _vrkaswLock(pasw);
    for (int32_t g = 0; g < pasw->iNbGate; g++)
        if (pasw->apGate[g] != nullptr)
            __atomic_store_n(&pasw->apGate[g]->boStopped, 1, __ATOMIC_RELAXED);
    if (ulLock == 0)
        (void)_vrkaswUnlock(pasw); // a failed unlock has had its message; the writer is failing anyway
}

// A helper's write failed: the file can no longer be whole past this range.
// The lowest failed offset is kept, because the path's thread cuts the file
// there; the writer fails at once so that the producers stop early.
void _vrkaswPoolFailed(vrkasw* pasw, const vrkaswBuffer* pbuf, int iErrno)
{
    pthread_mutex_lock(&pasw->mutexPool);
    if (!pasw->boPoolFailed || pbuf->llPosition < pasw->llPoolFailedAt) {
        pasw->llPoolFailedAt = pbuf->llPosition;
        pasw->iPoolErrno = iErrno;
    }
    bool boFirst = !pasw->boPoolFailed;
    // Also read without the lock by the path's thread, to stop early.
    __atomic_store_n(&pasw->boPoolFailed, 1, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&pasw->mutexPool);
    if (boFirst) {
        vrkaswNotifyError(pasw);
        _vrkaswStopGates(pasw);
    }
}

// Writes one reserved range, gives its buffer back and counts it done. Ranges
// behind a failure are not written: the file is cut before them. Those in
// front still are, or the cut would leave a hole.
void _vrkaswPoolWrite(vrkasw* pasw, vrkaswBuffer* pbuf)
{
    pthread_mutex_lock(&pasw->mutexPool);
    bool boBehind = pasw->boPoolFailed && pbuf->llPosition >= pasw->llPoolFailedAt;
    pthread_mutex_unlock(&pasw->mutexPool);
    if (!boBehind) {
        int iErrno = _vrkaswWriteAt(pbuf->iTargetFd, pbuf->pcData, pbuf->ulUsed, pbuf->llPosition);
        if (iErrno != 0)
            _vrkaswPoolFailed(pasw, pbuf, iErrno);
    }
    _vrkaswGiveBack(pasw, pbuf);
    pthread_mutex_lock(&pasw->mutexPool);
    if (--pasw->iPoolPending == 0)
        pthread_cond_broadcast(&pasw->condPool);
    pthread_mutex_unlock(&pasw->mutexPool);
}

void* _vrkaswPoolProc(void* pvPool)
{
    auto* ppool = static_cast<vrkaswPoolThread*>(pvPool);
    vrkasw* pasw = ppool->powner;
    oforkThreadRunning();
    _vrkaswBlockFileSignals();
    for (;;) {
        int32_t iErr = 0;
        auto* pbuf = static_cast<vrkaswBuffer*>(othreadSemWait(&pasw->threadSemPool, &pasw->chainePool, &iErr));
        if (pbuf == nullptr)
            break;
        _vrkaswPoolWrite(pasw, pbuf);
    }
    return nullptr;
}

// Helpers for a writer with one path and several producers, writing to files.
// None start for standard output, for several paths (each path has its own
// thread already, and a failed path hands its buffers over) or when the
// creator asks for one writer. A helper that cannot start only costs speed.
void _vrkaswStartPool(vrkasw* pasw)
{
    if (pasw->iNbPath != 1 || pasw->iNbGate < 2 || (pasw->ulFlags & (VRKASW_F_STDOUT | VRKASW_F_ONE_WRITER)))
        return;
    int32_t iWant = pasw->iNbGate < VRKASW_POOL_MAX ? pasw->iNbGate : VRKASW_POOL_MAX;
    ochaineInit(&pasw->chainePool, sizeof(vrkaswBuffer), nullptr, nullptr);
    if (othreadSemInit(&pasw->threadSemPool, 0, 0) != 0)
        return;
    pthread_mutex_init(&pasw->mutexPool, nullptr);
    pthread_cond_init(&pasw->condPool, nullptr);
    int32_t n = 0;
    for (; n < iWant; n++) {
        vrkaswPoolThread* ppool = &pasw->apoolThread[n];
        ppool->powner = pasw;
        oforkThreadStarting();
        if (pthread_create(&ppool->thread, nullptr, _vrkaswPoolProc, ppool) != 0) {
            oforkThreadRunning();
            break;
        }
    }
    pasw->iNbPool = n;
    if (n == 0) {
        othreadSemDelete(&pasw->threadSemPool);
        pthread_mutex_destroy(&pasw->mutexPool);
        pthread_cond_destroy(&pasw->condPool);
    }
    OMSGS_TRACE("Writer has %d helper threads\n", n);
}

} // namespace

uint32_t _vrkaswInitWrite(vrkasw* pasw)
{
    uint32_t ulRc = 0;
    int32_t iStarted = 0;
    bool boShared = (pasw->ulFlags & VRKASW_F_SHARED) != 0;
    for (int32_t i = 0; i < pasw->iNbPath; i++) {
        vrkaswWriter* pw = pasw->apWriter[i];
        ochaineInit(&pw->chaineAction, sizeof(vrkaswBuffer), nullptr, nullptr);
        int iErr = othreadSemInit(&pw->threadSemAction, 0, boShared ? 1 : 0);
        if (iErr == 0) {
            iErr = _vrkaswStartThread(pw, pasw->iType == VRKASW_T_ASYNC_LIMITED_WRITE ? _vrkaswWriterLimitedProc
                                                                                      : _vrkaswWriterProc);
            if (iErr != 0)
                othreadSemDelete(&pw->threadSemAction);
        } else if (iErr & OTHREAD_E_SEM) {
            iErr &= 0xFFF;
        }
        if (iErr != 0) {
            ulRc = VRKASW_RC_RESOURCE | iErr;
            omsgsFMTEDO(vrku359e, static_cast<unsigned>(ulRc), toolsGetError(iErr));
            break;
        }
        OMSGS_TRACE("Writer Thread Created pid:tid %i:%i\n", static_cast<int>(getpid()), i);
        iStarted++;
    }
    pasw->iNbWriter = iStarted;
    if (ulRc == 0)
        _vrkaswStartPool(pasw);
    pasw->ulFlags |= VRKASW_F_STARTED;
    return ulRc;
}

void _vrkaswEndPool(vrkasw* pasw)
{
    if (pasw->iNbPool == 0)
        return;
    // One end token ends every helper: an in-process token is never used up.
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pasw->threadSemPool, &pasw->chainePool, nullptr);
    for (int32_t i = 0; i < pasw->iNbPool; i++)
        pthread_join(pasw->apoolThread[i].thread, nullptr);
    othreadSemDelete(&pasw->threadSemPool);
    pthread_mutex_destroy(&pasw->mutexPool);
    pthread_cond_destroy(&pasw->condPool);
    pasw->iNbPool = 0;
}

// The buffer of a failed thread goes to the next thread still active; with
// none left every open gate is stopped and the buffer goes back unwritten.
uint32_t _vrkaswRecoverAsync(vrkaswWriter* paswWriter, vrkaswBuffer* paswBuffer)
{
    vrkasw* pasw = paswWriter->powner;
    uint32_t ulLock = _vrkaswLock(pasw);
    if (ulLock != 0) {
        // No hand-over without the lock: the buffer goes back unwritten and
        // the gates stop, so that no producer waits for buffers that never come.
        paswWriter->boActive = 0;
        for (int32_t g = 0; g < pasw->iNbGate; g++)
            if (pasw->apGate[g] != nullptr)
                __atomic_store_n(&pasw->apGate[g]->boStopped, 1, __ATOMIC_RELAXED);
        _vrkaswGiveBack(pasw, paswBuffer);
        return ulLock;
    }
    paswWriter->boActive = 0;
    int32_t n = pasw->iNbWriter;
    for (int32_t i = pasw->iRecoverWriter; i < pasw->iRecoverWriter + n; i++) {
        vrkaswWriter* pw = pasw->apWriter[i % n];
        if (pw->boActive == 1) {
            paswBuffer->pwriter = pw;
            // Still counted as out: it moves from one queue to another.
            uint32_t ulRc = othreadSemPost(&pw->threadSemAction, &pw->chaineAction, paswBuffer);
            if (ulRc != 0) {
                // The queue is gone and the buffer with it: a loss, not a hand-over.
                _vrkaswGiveBack(pasw, paswBuffer);
                (void)_vrkaswUnlock(pasw); // the post's failure is the one to report
                return ulRc;
            }
            pasw->iRecoverWriter = (pasw->iRecoverWriter + 1) % n;
            OMSGS_TRACE("Writer %d hands a buffer to writer %d\n", paswWriter->iWriter, pw->iWriter);
            return _vrkaswUnlock(pasw);
        }
    }
    for (int32_t g = 0; g < pasw->iNbGate; g++)
        if (pasw->apGate[g] != nullptr)
            __atomic_store_n(&pasw->apGate[g]->boStopped, 1, __ATOMIC_RELAXED);
    _vrkaswGiveBack(pasw, paswBuffer);
    OMSGS_TRACE("No writer left to take the buffers of writer %d\n", paswWriter->iWriter);
    ulLock = _vrkaswUnlock(pasw);
    return ulLock != 0 ? ulLock : VRKASW_RC_NO_TAKER;
}

namespace {

// Per-thread state that is not in the record.
struct WriterState
{
    uint32_t ulResult = 0;
    bool boOpened = false;
    bool boStop = false;
    bool boPool = false;        // the current file's buffers go to the helpers
    bool boWriteFailed = false; // a write of this path failed and was named
    bool boTorn = false;        // the current file keeps a fragment: never announced, never written again
    int64_t llNext = 0;         // offset of the next range reserved in it
};

// Reports a file whose ending was decided while it was open.
void _vrkaswAnnounce(vrkasw* pasw, const char* pzcName, int64_t llRecords, vrktask* ptask)
{
    if (pasw->funcEnding != nullptr)
        pasw->funcEnding(pzcName, llRecords, pasw->pEndingParm, ptask);
}

void _vrkaswEnding(vrkasw* pasw, const char* pzcName, int64_t llRecords, vrktask* ptask)
{
    // An interrupt named the files it left; none of them is reported whole,
    // even one its producers had finished before it came.
    if (osignalInterrupted() != 0)
        return;
    _vrkaswAnnounce(pasw, pzcName, llRecords, ptask);
}

// A file removed while it was written holds nothing anybody can read: it is
// named, never reported as unloaded. 0 or the loss's word after its message.
[[nodiscard]] uint32_t _vrkaswStillThere(int iFd, const char* pzcName)
{
    struct stat st;
    if (iFd <= 2)
        return 0;
    if (fstat(iFd, &st) != 0) {
        int iErrno = errno;
        return orcFail(TOOLS_RC_ERRNO | iErrno, vrku347e, "fstat", pzcName, toolsGetError(iErrno));
    }
    if (st.st_nlink > 0)
        return 0;
    return orcFail(TOOLS_RC_ERRNO | ENOENT, vrku347e, "write", pzcName, "the file was removed while the run wrote it");
}

// Writes the header where it is due; 0, or the failure's word after its
// message.
// The trailer at the end of a file that holds the header, once every range
// in it is written. A write that fails is the file's loss: false then.
// A failure becomes the thread's result unless one is there already: the
// warning of buffers moved to other paths never hides a later failure.
void _vrkaswLose(WriterState* pstate, uint32_t ulRc)
{
    if (pstate->ulResult == 0 || pstate->ulResult == VRKASW_RC_MOVED)
        pstate->ulResult = ulRc;
}

bool _vrkaswTrailer(vrkaswWriter* pw, WriterState* pstate)
{
    vrkasw* pasw = pw->powner;
    const ochar* pchar = pasw->pcharTrailer;
    if (pchar == nullptr || pstate->boStop || pw->iFd < 0 || (pw->ulHeaderState & 1) == 0)
        return !pstate->boStop;
    const char* pc = ocharGetBuffer(pchar);
    auto ulLen = static_cast<size_t>(pchar->iSizeUsed);
    // A fragment of a trailer that failed is in a file never announced.
    int iCutErrno = 0;
    int iErrno = pstate->boPool ? _vrkaswWriteAt(pw->iFd, pc, ulLen, pstate->llNext)
                                : _vrkaswWriteBuffer(pw->iFd, pc, ulLen, &iCutErrno);
    if (iErrno == 0) {
        pstate->llNext += static_cast<int64_t>(ulLen);
        pw->llFileSize += static_cast<int64_t>(ulLen);
        return true;
    }
    omsgsFMTEDO(vrku347e, "write", pw->acFilename, toolsGetError(iErrno));
    pstate->boStop = true;
    _vrkaswLose(pstate, TOOLS_RC_ERRNO | iErrno);
    vrkaswNotifyError(pasw);
    return false;
}

[[nodiscard]] uint32_t _vrkaswHeader(vrkaswWriter* pw)
{
    vrkasw* pasw = pw->powner;
    uint32_t ulFlags = pasw->ulFlags;
    bool boDue = (ulFlags & VRKASW_F_HEADER_ALL) ||
                 ((ulFlags & (VRKASW_F_HEADER_FIRST | VRKASW_F_HEADER_EXTERNAL)) && !(pw->ulHeaderState & 1));
    if (!boDue || pasw->pcharHeader == nullptr)
        return 0;
    int iFd = pw->iFd;
    const char* pzcName = pw->acFilename;
    char acHeaderName[VRKASW_NAME_SIZE];
    if (ulFlags & VRKASW_F_HEADER_EXTERNAL) {
        _vrkaswGetHeaderFilename(pasw, acHeaderName);
        pzcName = acHeaderName;
        uint32_t ulRc = 0;
        // The threads of several paths write one header file: the writer lock
        // keeps them from refusing each other the file's lock.
        uint32_t ulLock = _vrkaswLock(pasw);
        if (ulLock != 0)
            return ulLock;
        iFd = toolsCreateOwnFile(acHeaderName, 0644, &ulRc);
        if (iFd < 0) {
            (void)_vrkaswUnlock(pasw); // the open's failure is the one to report
            OMSGS_TRACE("The writer %p(%i) could not open the header file |%s|\n", static_cast<void*>(pw), pw->iWriter,
                        acHeaderName);
            return ulRc;
        }
    }
    int iErrno =
        _vrkaswWriteAll(iFd, ocharGetBuffer(pasw->pcharHeader), static_cast<size_t>(pasw->pcharHeader->iSizeUsed));
    uint32_t ulGone = 0;
    if (ulFlags & VRKASW_F_HEADER_EXTERNAL) {
        if (iErrno == 0)
            ulGone = _vrkaswStillThere(iFd, acHeaderName);
        if (close(iFd) != 0 && iErrno == 0)
            iErrno = errno;
        uint32_t ulUnlock = _vrkaswUnlock(pasw);
        if (ulGone == 0 && iErrno == 0 && ulUnlock != 0)
            return ulUnlock;
    }
    if (ulGone != 0)
        return ulGone;
    if (iErrno != 0) {
        OMSGS_TRACE("The writer %p(%i) could not write the header (%s)\n", static_cast<void*>(pw), pw->iWriter,
                    toolsGetError(iErrno));
        return orcFail(TOOLS_RC_ERRNO | iErrno, vrku347e, "write", pzcName, toolsGetError(iErrno));
    }
    if (ulFlags & VRKASW_F_HEADER_EXTERNAL)
        _vrkaswEnding(pasw, acHeaderName, 0, nullptr);
    pw->ulHeaderState |= 1;
    return 0;
}

// Draws the next name and opens it; 0, the file tools' word, or the naming
// word. In append mode every file is opened at its end, so that no file of an
// earlier run is ever emptied, and one that has no room left for the next
// ulNext bytes is passed over unreported: the numbered files of the earlier
// run keep their size limit and their contents.
[[nodiscard]] uint32_t _vrkaswOpenNext(vrkaswWriter* pw, bool boAppend, uint32_t ulNext)
{
    vrkasw* pasw = pw->powner;
    for (;;) {
        uint32_t ulRc = 0;
        if (_vrkaswGetNewFilename(pasw, pw->acFilename, pw, &ulRc) < 0)
            return ulRc;
        // No file is begun after an interrupt: the handler, gone by, would
        // leave it unnamed.
        if (osignalInterrupted() != 0)
            return VRKASW_RC_STOPPED;
        pw->iFd = boAppend ? toolsAppendOwnFile(pw->acFilename, 0644, &ulRc)
                           : toolsCreateOwnFile(pw->acFilename, 0644, &ulRc);
        if (pw->iFd < 0)
            return ulRc;
        _vrkaswNoteOpen(pw->iFd, pw->acFilename);
        // One that came while it was opened is named here, once.
        if (osignalInterrupted() != 0) {
            (void)_vrkaswDecideEnding(pw->iFd);
            _vrkaswCloseOutput(pw->iFd);
            pw->iFd = -1;
            return VRKASW_RC_STOPPED;
        }
        pw->llFileSize = 0;
        pw->llFileRecords = 0;
        if (!boAppend)
            return 0;
        struct stat st;
        if (fstat(pw->iFd, &st) != 0) {
            int iErrno = errno;
            omsgsFMTEDO(vrku347e, "fstat", pw->acFilename, toolsGetError(iErrno));
            _vrkaswCloseOutput(pw->iFd);
            pw->iFd = -1;
            return TOOLS_RC_ERRNO | iErrno;
        }
        pw->llFileSize = st.st_size;
        if (pasw->llFileMaxSize <= 0 || st.st_size == 0 || st.st_size + ulNext <= pasw->llFileMaxSize)
            return 0;
        OMSGS_TRACE("Writer %d passes over the full file |%s|\n", pw->iWriter, pw->acFilename);
        _vrkaswCloseOutput(pw->iFd);
        pw->iFd = -1;
    }
}

// Opens the thread's next file with its header. A file appended to that holds
// data already has its header from the run that made it, and gets none in
// its middle. 0 or the failure's word; on failure no file is open.
[[nodiscard]] uint32_t _vrkaswStartFile(vrkaswWriter* pw, bool boAppend, uint32_t ulNext)
{
    vrkasw* pasw = pw->powner;
    uint32_t ulRc = _vrkaswOpenNext(pw, boAppend, ulNext);
    if (ulRc != 0)
        return ulRc;
    if (pw->llFileSize > 0 && !(pasw->ulFlags & VRKASW_F_HEADER_EXTERNAL)) {
        pw->ulHeaderState |= 1;
        return 0;
    }
    ulRc = _vrkaswHeader(pw);
    if (ulRc != 0) {
        _vrkaswCloseOutput(pw->iFd);
        pw->iFd = -1;
    }
    return ulRc;
}

// A buffer this thread cannot write: another thread takes it, or it is lost.
// A loss fails the writer, so that none of its files is reported as complete,
// and is this thread's result.
void _vrkaswFail(vrkaswWriter* pw, WriterState* pstate, vrkaswBuffer* pbuf, uint32_t ulLossRc)
{
    uint32_t ulRc = _vrkaswRecoverAsync(pw, pbuf);
    if (ulRc != 0) {
        pstate->boStop = true;
        _vrkaswLose(pstate, ulRc == VRKASW_RC_NO_TAKER ? ulLossRc : ulRc);
        vrkaswNotifyError(pw->powner);
    }
}

[[nodiscard]] uint32_t _vrkaswCloseFile(vrkaswWriter* pw)
{
    uint32_t ulRc = 0;
    if (pw->iFd > 2 && _vrkaswCloseOutput(pw->iFd) != 0) {
        int iErrno = errno;
        ulRc = orcFail(TOOLS_RC_ERRNO | iErrno, vrku347e, "close", pw->acFilename, toolsGetError(iErrno));
    }
    pw->iFd = -1;
    return ulRc;
}

// Once a file is open with its header, its buffers go to the helpers when it
// is a regular file that this thread can address by offset; a pipe or a
// device keeps its single ordered stream. Appending leaves the end fixed, so
// the append mode is cleared: pwrite would ignore the offsets under it.
void _vrkaswPoolBegin(vrkaswWriter* pw, WriterState* pstate)
{
    vrkasw* pasw = pw->powner;
    pstate->boPool = false;
    if (pasw->iNbPool == 0 || pw->iFd <= 2)
        return;
    struct stat st;
    if (fstat(pw->iFd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    off_t lEnd = lseek(pw->iFd, 0, SEEK_END);
    int iFlags = fcntl(pw->iFd, F_GETFL);
    if (lEnd < 0 || iFlags < 0 || ((iFlags & O_APPEND) && fcntl(pw->iFd, F_SETFL, iFlags & ~O_APPEND) != 0))
        return;
    pstate->llNext = lEnd;
    pstate->boPool = true;
}

// Waits until every range handed to the helpers is written. A range that
// failed makes the file end before it, so that it keeps whole buffers only,
// and is this thread's loss; false then.
bool _vrkaswPoolDrain(vrkaswWriter* pw, WriterState* pstate)
{
    vrkasw* pasw = pw->powner;
    if (!pstate->boPool)
        return !pstate->boStop;
    pthread_mutex_lock(&pasw->mutexPool);
    while (pasw->iPoolPending > 0)
        pthread_cond_wait(&pasw->condPool, &pasw->mutexPool);
    bool boFailed = pasw->boPoolFailed != 0;
    int iErrno = pasw->iPoolErrno;
    int64_t llEnd = pasw->llPoolFailedAt;
    pthread_mutex_unlock(&pasw->mutexPool);
    if (!boFailed || pstate->boStop)
        return !pstate->boStop;
    // The data is lost whether or not the cut succeeds, and the run says so.
    if (ftruncate(pw->iFd, static_cast<off_t>(llEnd)) != 0)
        OMSGS_TRACE("File |%s| not cut back (errno %d)\n", pw->acFilename, errno);
    OMSGS_TRACE("The writer %p(%i) encountered a write error on the file |%s| at %lld\n", static_cast<void*>(pw),
                pw->iWriter, pw->acFilename, static_cast<long long>(llEnd));
    omsgsFMTEDO(vrku347e, "write", pw->acFilename, toolsGetError(iErrno));
    pstate->boStop = true;
    _vrkaswLose(pstate, TOOLS_RC_ERRNO | iErrno);
    return false;
}

// Reserves the buffer's range in the current file and hands it to a helper;
// the counters move at once, as the file switch decides on them.
void _vrkaswPoolPost(vrkaswWriter* pw, WriterState* pstate, vrkaswBuffer* pbuf)
{
    vrkasw* pasw = pw->powner;
    pbuf->llPosition = pstate->llNext;
    pbuf->iTargetFd = pw->iFd;
    pstate->llNext += pbuf->ulUsed;
    pw->llFileRecords += pbuf->ulRecords;
    pw->llFileSize += pbuf->ulUsed;
    pthread_mutex_lock(&pasw->mutexPool);
    pasw->iPoolPending++;
    pthread_mutex_unlock(&pasw->mutexPool);
    if (othreadSemPost(&pasw->threadSemPool, &pasw->chainePool, pbuf) == 0)
        return;
    // No helper can take it: written here, in the same range.
    _vrkaswPoolWrite(pasw, pbuf);
}

void* _vrkaswWriterRun(vrkaswWriter* pw)
{
    vrkasw* pasw = pw->powner;
    _vrkaswBlockFileSignals();
    WriterState state;
    vrkaswTargetList* ptarget = pasw->ptargetList;
    bool boAppend = (pasw->ulFlags & VRKASW_F_APPEND) != 0;
    OMSGS_TRACE("Writer %d starts\n", pw->iWriter);
    if (pasw->ulFlags & VRKASW_F_STDOUT) {
        pw->iFd = 1;
        state.boOpened = true;
        char acBase[VRKASW_NAME_SIZE], acExt[VRKASW_NAME_SIZE];
        int iBase = ptarget->apcharBaseFile[0]->iSizeUsed, iExt = ptarget->apcharBaseExt[0]->iSizeUsed;
        snprintf(acBase, sizeof(acBase), "%.*s", iBase, ocharGetBuffer(ptarget->apcharBaseFile[0]));
        snprintf(acExt, sizeof(acExt), "%.*s", iExt, ocharGetBuffer(ptarget->apcharBaseExt[0]));
        char acName[2 * VRKASW_NAME_SIZE + 2];
        snprintf(acName, sizeof(acName), iExt > 0 ? "%s.%s" : "%s", acBase, acExt);
        snprintf(pw->acFilename, sizeof(pw->acFilename), "%.*s", VRKASW_NAME_SIZE - 1, acName);
        if (pasw->ulFlags & VRKASW_F_HEADER_EXTERNAL) {
            uint32_t ulRc = _vrkaswHeader(pw);
            if (ulRc != 0) {
                state.ulResult = ulRc;
                vrkaswNotifyError(pasw);
            }
        }
    }
    for (;;) {
        uint32_t ulRc = 0;
        int32_t iErr = 0;
        auto* pbuf = static_cast<vrkaswBuffer*>(othreadSemWait(&pw->threadSemAction, &pw->chaineAction, &iErr));
        if (pbuf == nullptr) {
            // What is still queued cannot be taken: vrkaswDestroy waits for it no longer.
            if (iErr != 0) {
                std::atomic_ref<int32_t> out(pasw->iBufferOut);
                out.fetch_add(VRKASW_BUFFERS_STRANDED, std::memory_order_acq_rel);
                out.notify_all();
            }
            break;
        }
        omsgsDebug("Writer %d takes buffer %p (%u bytes)\n", pw->iWriter, static_cast<void*>(pbuf), pbuf->ulUsed);
        // A helper's failure is seen here too, so that the buffers still
        // queued go back unwritten instead of into a file already cut.
        if (!state.boStop && state.boPool && __atomic_load_n(&pasw->boPoolFailed, __ATOMIC_RELAXED))
            (void)_vrkaswPoolDrain(pw, &state); // its loss is in the state
        if (state.boStop || pbuf->ulUsed == 0) {
            _vrkaswGiveBack(pasw, pbuf);
            continue;
        }
        if (state.boTorn) {
            _vrkaswFail(pw, &state, pbuf, state.ulResult);
            continue;
        }
        if (pw->iFd < 0) {
            ulRc = _vrkaswStartFile(pw, boAppend, pbuf->ulUsed);
            if (ulRc != 0) {
                state.ulResult = ulRc;
                vrkaswNotifyError(pasw);
                _vrkaswFail(pw, &state, pbuf, ulRc);
                continue;
            }
            state.boOpened = true;
            ofailTestStop("output");
            _vrkaswPoolBegin(pw, &state);
        }
        if (pasw->llFileMaxSize > 0 && pw->llFileSize > 0 && pw->llFileSize + pbuf->ulUsed > pasw->llFileMaxSize &&
            pw->iFd > 2) {
            // The file is reported and closed only once every range in it is written.
            if (!_vrkaswPoolDrain(pw, &state)) {
                _vrkaswGiveBack(pasw, pbuf);
                continue;
            }
            // Each file of a header-per-file output is whole: it ends as the last does.
            if ((pasw->ulFlags & VRKASW_F_HEADER_ALL) && !_vrkaswTrailer(pw, &state)) {
                _vrkaswGiveBack(pasw, pbuf);
                continue;
            }
            state.boPool = false;
            // A removed file is named, never announced; a file is announced
            // once closed: a close that fails may have lost the data.
            uint32_t ulGone = _vrkaswStillThere(pw->iFd, pw->acFilename);
            if (ulGone != 0) {
                state.ulResult = ulGone;
                vrkaswNotifyError(pasw);
            }
            _vrkaswOpenFile* pslot = _vrkaswDecideEnding(pw->iFd);
            ulRc = _vrkaswCloseFile(pw);
            bool boAnnounce = _vrkaswMayAnnounce(pslot);
            if (ulRc != 0)
                state.ulResult = ulRc;
            else if (ulGone == 0 && boAnnounce)
                _vrkaswAnnounce(pasw, pw->acFilename, pw->llFileRecords, pasw->ptaskEnding);
            _vrkaswAnnounced(pslot);

            if (pasw->ulFlags & VRKASW_F_HEADER_ALL)
                pw->ulHeaderState &= ~1u;
            ulRc = _vrkaswStartFile(pw, boAppend, pbuf->ulUsed);
            if (ulRc != 0) {
                state.ulResult = ulRc;
                vrkaswNotifyError(pasw);
                _vrkaswFail(pw, &state, pbuf, ulRc);
                continue;
            }
            _vrkaswPoolBegin(pw, &state);
        }
        if (state.boPool) {
            _vrkaswPoolPost(pw, &state, pbuf);
            continue;
        }
        int iCutErrno = 0;
        int iErrno = _vrkaswWriteBuffer(pw->iFd, pbuf->pcData, pbuf->ulUsed, &iCutErrno);
        if (iErrno != 0) {
            OMSGS_TRACE("The writer %p(%i) encountered a write error on the file |%s| (sz:%i)\n",
                        static_cast<void*>(pw), pw->iWriter, pw->acFilename, static_cast<int>(pbuf->ulUsed));
            uint32_t ulLoss = TOOLS_RC_ERRNO | iErrno;
            // The path is named once. When another path took the buffer no
            // row is lost, but the run ends with a warning; when nobody could,
            // the data is lost.
            if (!state.boWriteFailed)
                omsgsFMTEDO(vrku347e, "write", pw->acFilename, toolsGetError(iErrno));
            state.boWriteFailed = true;
            if (iCutErrno != 0) {
                // Part of a record stays in the file whoever takes the
                // buffer: the file is lost, and so are the later buffers
                // of this path unless another takes them.
                omsgsFMTEDO(vrku347e, "ftruncate", pw->acFilename, toolsGetError(iCutErrno));
                state.boTorn = true;
                _vrkaswLose(&state, ulLoss);
            }
            _vrkaswFail(pw, &state, pbuf, state.boTorn ? state.ulResult : ulLoss);
            if (state.ulResult == 0)
                state.ulResult = VRKASW_RC_MOVED;
            continue;
        }
        pw->llFileRecords += pbuf->ulRecords;
        pw->llFileSize += pbuf->ulUsed;
        _vrkaswGiveBack(pasw, pbuf);
    }
    (void)_vrkaswPoolDrain(pw, &state); // its loss is in the state and the writer's error word
    if (_vrkaswGetError(pasw) == 0) {
        if (!state.boOpened && pw->iFd < 0) {
            uint32_t ulRc = _vrkaswOpenNext(pw, boAppend, 0);
            if (ulRc != 0)
                state.ulResult = ulRc;
        }
        if (pw->iFd != -1) {
            // A file whose trailer could not be written, or that was removed,
            // is no whole file; it is announced once closed: a close that
            // fails may have lost the data.
            bool boWhole = !state.boTorn && _vrkaswTrailer(pw, &state);
            uint32_t ulGone = _vrkaswStillThere(pw->iFd, pw->acFilename);
            if (ulGone != 0)
                state.ulResult = ulGone;
            _vrkaswOpenFile* pslot = _vrkaswDecideEnding(pw->iFd);
            uint32_t ulRc = _vrkaswCloseFile(pw);
            bool boAnnounce = _vrkaswMayAnnounce(pslot);
            if (ulRc != 0)
                state.ulResult = ulRc;
            else if (boWhole && ulGone == 0 && boAnnounce)
                _vrkaswAnnounce(pasw, pw->acFilename, pw->llFileRecords, pasw->ptaskEnding);
            _vrkaswAnnounced(pslot);
        }
    } else if (pw->iFd > 2) {
        _vrkaswCloseOutput(pw->iFd);
        pw->iFd = -1;
    }
    OMSGS_TRACE("Writer %d ends: 0x%x\n", pw->iWriter, static_cast<unsigned>(state.ulResult));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(state.ulResult));
}

} // namespace

void* _vrkaswWriterProc(void* pvWriter)
{
    return _vrkaswWriterRun(static_cast<vrkaswWriter*>(pvWriter));
}

void* _vrkaswWriterLimitedProc(void* pvWriter)
{
    auto* pw = static_cast<vrkaswWriter*>(pvWriter);
    vrkasw* pasw = pw->powner;
    // Standard output has no size cap; Create has cleared it already, so this
    // store only repeats it and needs no lock.
    if (pasw->ulFlags & VRKASW_F_STDOUT)
        __atomic_store_n(&pasw->llSizeLimit, 0, __ATOMIC_RELAXED);
    OMSGS_TRACE("Limited writer %d\n", pw->iWriter);
    return _vrkaswWriterRun(pw);
}

// ---------------------------------------------------------------------------
// Declared writer (LOB files).

uint32_t _vrkaswInitDeclaredWrite(vrkasw* pasw)
{
    for (int32_t g = 0; g < pasw->iNbGate; g++) {
        vrkaswGate* pgate = pasw->stackFreeGate.apGate[g];
        int iErr = othreadSemInit(&pgate->threadSemFree, pgate->chaineBuffer.iItemCount, 0);
        if (iErr != 0) {
            uint32_t ulRc = VRKASW_RC_RESOURCE | (iErr & 0xFFF);
            omsgsFMTEDO(vrku363e, toolsGetError(iErr & 0xFFF));
            pasw->ulFlags |= VRKASW_F_STARTED;
            return ulRc;
        }
    }
    uint32_t ulRc = 0;
    int32_t iStarted = 0;
    for (int32_t i = 0; i < pasw->iNbPath; i++) {
        vrkaswWriter* pw = pasw->apWriter[i];
        int iErr = othreadSemInit(&pw->threadSemAction, 0, 0);
        if (iErr == 0) {
            iErr = _vrkaswStartThread(pw, _vrkaswWriterDeclaredProc);
            if (iErr != 0)
                othreadSemDelete(&pw->threadSemAction);
        }
        if (iErr != 0) {
            ulRc = VRKASW_RC_RESOURCE | (iErr & 0xFFF);
            omsgsFMTEDO(vrku359e, static_cast<unsigned>(ulRc), toolsGetError(iErr & 0xFFF));
            break;
        }
        OMSGS_TRACE("Writer Thread Created pid:tid %i:%i\n", static_cast<int>(getpid()), i);
        iStarted++;
    }
    pasw->iNbWriter = iStarted;
    pasw->ulFlags |= VRKASW_F_STARTED;
    return ulRc;
}

[[nodiscard]] static uint32_t _vrkaswTakeLobBuffer(vrkaswGate* paswGate)
{
    int32_t iErr = 0;
    auto* pbuf = static_cast<vrkaswBuffer*>(othreadSemWait(&paswGate->threadSemFree, &paswGate->chaineBuffer, &iErr));
    if (pbuf == nullptr)
        return iErr != 0 ? iErr : VRKASW_RC_STOPPED;
    std::memcpy(pbuf->acFilename, paswGate->acFilename, sizeof(paswGate->acFilename));
    pbuf->llPosition = paswGate->llGateBytes;
    pbuf->ulUsed = 0;
    pbuf->ulRecords = 0;
    pbuf->ulBufFlags = 0;
    paswGate->bufferCurrent = pbuf;
    return 0;
}

uint32_t vrkaswDeclareWrite(vrkaswGate* paswGate, uint32_t ulLen, char* pcLocation, uint32_t* pulLocationLen)
{
    vrkasw* pasw = paswGate->powner;
    pcLocation[0] = '\0';
    *pulLocationLen = 0;
    if (__atomic_load_n(&paswGate->boStopped, __ATOMIC_RELAXED))
        return VRKASW_RC_STOPPED;
    // An item left short by its producer is filled with zero bytes, so that
    // the offsets given for the file's later items stay true.
    static const char acZero[4096] = {};
    while (paswGate->boFileOpen && paswGate->ulLeft > 0) {
        uint32_t ulPart = paswGate->ulLeft < sizeof(acZero) ? paswGate->ulLeft : sizeof(acZero);
        uint32_t ulRc = _vrkaswGateWriteDeclared(paswGate, acZero, ulPart);
        if (ulRc != 0)
            return ulRc;
    }
    if (!(paswGate->boFileOpen && paswGate->llOffset + static_cast<int64_t>(ulLen) <= paswGate->llFileMaxSize)) {
        if (paswGate->boFileOpen) {
            if (paswGate->bufferCurrent != nullptr) {
                vrkaswBuffer* pbuf = paswGate->bufferCurrent;
                paswGate->llGateBytes += pbuf->ulUsed;
                paswGate->bufferCurrent = nullptr;
                pbuf->ulBufFlags |= VRKASW_BUF_CLOSE;
                uint32_t ulRc =
                    othreadSemPost(&paswGate->pwriterLob->threadSemAction, &paswGate->pwriterLob->chaineAction, pbuf);
                if (ulRc != 0)
                    return ulRc;
            }
        }
        paswGate->boFileOpen = 1;
        uint32_t ulRc = 0;
        paswGate->iLobPath = _vrkaswGetNewFilename(pasw, paswGate->acFilename, nullptr, &ulRc);
        if (paswGate->iLobPath < 0) {
            omsgsFMTEDO(vrku392e);
            paswGate->boFileOpen = 0;
            paswGate->ulLeft = 0;
            return ulRc;
        }
        paswGate->pwriterLob = pasw->apWriter[paswGate->iLobPath];
        paswGate->llOffset = 0;
        paswGate->llGateBytes = 0;
    }
    int iLen;
    if (pasw->ulFlags & VRKASW_F_LLS) {
        const char* pzcBase = strrchr(paswGate->acFilename, '/');
        pzcBase = pzcBase == nullptr ? paswGate->acFilename : pzcBase + 1;
        iLen = snprintf(pcLocation, VRKASW_NAME_SIZE + 48, "%s.%" PRId64 ".%lu/", pzcBase, paswGate->llOffset,
                        static_cast<unsigned long>(ulLen));
    } else {
        iLen = snprintf(pcLocation, VRKASW_NAME_SIZE + 48, "%s", paswGate->acFilename);
    }
    *pulLocationLen = static_cast<uint32_t>(iLen);
    paswGate->llOffset += ulLen;
    paswGate->ulLeft = ulLen;
    if (ulLen == 0 && !(pasw->ulFlags & VRKASW_F_LLS))
        return _vrkaswGateWriteDeclared(paswGate, nullptr, 0);
    return 0;
}

uint32_t _vrkaswGateWriteDeclared(vrkaswGate* paswGate, const void* pvData, uint32_t ulLen)
{
    if (ulLen > paswGate->ulLeft)
        return VRKASW_RC_PIECE;
    if (!paswGate->boFileOpen)
        return 0;
    // Bytes that can no longer reach their file are refused, not dropped unseen.
    if (__atomic_load_n(&paswGate->boStopped, __ATOMIC_RELAXED))
        return VRKASW_RC_STOPPED;
    uint32_t ulRc;
    if (paswGate->bufferCurrent == nullptr && (ulRc = _vrkaswTakeLobBuffer(paswGate)) != 0)
        return ulRc;
    // An item is a byte stream, not a record: a piece larger than the room
    // left continues in the next buffer of the same file.
    auto* pc = static_cast<const char*>(pvData);
    uint32_t ulRest = ulLen;
    for (;;) {
        vrkaswBuffer* pbuf = paswGate->bufferCurrent;
        uint32_t ulRoom = pbuf->ulSize - pbuf->ulUsed;
        uint32_t ulPart = ulRest < ulRoom ? ulRest : ulRoom;
        if (ulPart > 0)
            std::memcpy(pbuf->pcData + pbuf->ulUsed, pc, ulPart);
        pbuf->ulUsed += ulPart;
        pc += ulPart;
        ulRest -= ulPart;
        paswGate->ulLeft -= ulPart;
        if (ulRest == 0)
            return 0;
        paswGate->llGateBytes += pbuf->ulUsed;
        paswGate->bufferCurrent = nullptr;
        ulRc = othreadSemPost(&paswGate->pwriterLob->threadSemAction, &paswGate->pwriterLob->chaineAction, pbuf);
        if (ulRc == 0)
            ulRc = _vrkaswTakeLobBuffer(paswGate);
        if (ulRc != 0)
            return ulRc;
    }
}

void* _vrkaswWriterDeclaredProc(void* pvWriter)
{
    auto* pw = static_cast<vrkaswWriter*>(pvWriter);
    vrkasw* pasw = pw->powner;
    _vrkaswBlockFileSignals();
    uint32_t ulResult = 0;
    for (;;) {
        int32_t iErr = 0;
        auto* pbuf = static_cast<vrkaswBuffer*>(othreadSemWait(&pw->threadSemAction, &pw->chaineAction, &iErr));
        if (pbuf == nullptr)
            break;
        vrkaswGate* pgate = pbuf->pgate;
        int32_t* piFd = &pw->aiLobFd[pgate->iGateIndex];
        // Once a gate lost bytes its files are left as they are: writing the
        // rest would make a file with a hole that looks whole.
        if (!__atomic_load_n(&pgate->boStopped, __ATOMIC_RELAXED)) {
            if (*piFd == -1) {
                // Only the file's first bytes create it: a file closed early
                // (a flush) is opened again at its end, never emptied.
                uint32_t ulRc = 0;
                *piFd = pbuf->llPosition == 0 ? toolsCreateOwnFile(pbuf->acFilename, 0644, &ulRc)
                                              : toolsAppendOwnFile(pbuf->acFilename, 0644, &ulRc);
                if (*piFd < 0) {
                    OMSGS_TRACE("The writer %p(%i) could not open the file |%s|\n", static_cast<void*>(pw), pw->iWriter,
                                pbuf->acFilename);
                    *piFd = -1;
                    __atomic_store_n(&pgate->boStopped, 1, __ATOMIC_RELAXED);
                    ulResult = ulRc;
                } else {
                    _vrkaswNoteOpen(*piFd, pbuf->acFilename);
                }
            }
            if (*piFd >= 0 && pbuf->ulUsed > 0) {
                int iErrno = _vrkaswWriteAll(*piFd, pbuf->pcData, pbuf->ulUsed);
                if (iErrno != 0) {
                    OMSGS_TRACE("The writer %p(%i) encountered a write error on the file |%s| (sz:%i)\n",
                                static_cast<void*>(pw), pw->iWriter, pbuf->acFilename, static_cast<int>(pbuf->ulUsed));
                    omsgsFMTEDO(vrku347e, "write", pbuf->acFilename, toolsGetError(iErrno));
                    __atomic_store_n(&pgate->boStopped, 1, __ATOMIC_RELAXED);
                    ulResult = TOOLS_RC_ERRNO | iErrno;
                }
            }
        }
        if ((pbuf->ulBufFlags & VRKASW_BUF_CLOSE) && *piFd > 2) {
            if (!__atomic_load_n(&pgate->boStopped, __ATOMIC_RELAXED)) {
                uint32_t ulGone = _vrkaswStillThere(*piFd, pbuf->acFilename);
                if (ulGone != 0) {
                    __atomic_store_n(&pgate->boStopped, 1, __ATOMIC_RELAXED);
                    ulResult = ulGone;
                }
            }
            if (_vrkaswCloseOutput(*piFd) != 0) {
                int iErrno = errno;
                ulResult = orcFail(TOOLS_RC_ERRNO | iErrno, vrku347e, "close", pbuf->acFilename, toolsGetError(iErrno));
            }
            *piFd = -1;
        }
        pbuf->ulBufFlags = 0;
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pgate->threadSemFree, &pgate->chaineBuffer, pbuf);
    }
    for (int32_t g = 0; g < pasw->iNbGate; g++)
        if (pw->aiLobFd[g] > 2) {
            _vrkaswCloseOutput(pw->aiLobFd[g]);
            pw->aiLobFd[g] = -1;
        }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(ulResult));
}

void vrkaswNameOpenFiles(int iSignal) noexcept
{
    pid_t pid = getpid();
    for (auto& slot : gaOpenFile) {
        // Taken before it is named: two signals handled at once by two
        // threads name each file once.
        int32_t iOpen = 2, iClosing = 4;
        if (slot.pid != pid ||
            !(slot.iState.compare_exchange_strong(iOpen, 3) || slot.iState.compare_exchange_strong(iClosing, 3)))
            continue;
        char acLine[VRKASW_NAME_SIZE + 160];
        size_t ulUsed = 0;
        _vrkaswInterruptLine(acLine, sizeof acLine, &ulUsed, slot.acName, iSignal);
        omsgsPostFromHandler(acLine, static_cast<uint32_t>(ulUsed));
    }
    // A whole file being announced by another thread: its line goes out
    // before a worker dies. Bounded: the thread may be the one interrupted.
    for (int iWait = 0; iWait < 200; iWait++) {
        bool boBusy = false;
        for (auto& slot : gaOpenFile)
            boBusy = boBusy || (slot.pid == pid && slot.iState.load() == 5);
        if (!boBusy)
            break;
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
    }
}
