// Launch and sequential page delivery of a table read from its containers: the
// extent buffers, the reader threads and the dispatcher, and the consumers'
// side that hands out the pages of the filled buffers one by one, checked.
// Buffers are made once per launch and only change hands afterwards, so a page
// costs no allocation and no copy; the only lock a consumer takes is at the
// end of the data and when it reports a damaged page.
#include "vrkdat.h"

#include "oassert.h"
#include "obytes.h"
#include "ochaine.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "vrkdat_int.h"
#include "vrkts.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

// The chains hold buffers that the page source's array owns.
void _vrkdatKeepItem(ochaine*, void*) {}

ochaine* _vrkdatNewChain()
{
    return ochaineCreate(0, nullptr, _vrkdatKeepItem);
}

// VRKU359E for a thread that would not start; the code for the caller.
[[nodiscard]] uint32_t _vrkdatThreadFailed(int iErr)
{
    uint32_t ulRc = VRKDAT_RC_THREAD + static_cast<uint32_t>(iErr);
    return orcFail(ulRc, vrku359e, ulRc, toolsGetError(iErr));
}

// The largest container file of a local set, as it is now; INT64_MAX when it
// cannot be known (a remote set, a device).
int64_t _vrkdatLargestFile(const vrkdat* pdat)
{
    if (pdat->pcontTBS->boRemote)
        return INT64_MAX;
    int64_t llMax = 0;
    for (int32_t i = 0; i < pdat->iNbContainer; i++) {
        uint32_t ulRc = 0;
        int64_t llSize = toolsSizeFile(_vrkdatFileName(&pdat->aCont[i]), &ulRc, 0, 1);
        if (llSize > llMax)
            llMax = llSize;
    }
    return llMax;
}

void _vrkdatFreeReader(vrkdatReader* pr)
{
    if (pr == nullptr)
        return;
    if (pr->plistRefContainerData != nullptr)
        olistDestroy(pr->plistRefContainerData);
    if (pr->pchaineAction != nullptr)
        ochaineDestroy(pr->pchaineAction);
    if (pr->boSemAction)
        othreadSemDelete(&pr->threadSemAction);
    std::free(pr->aiFile);
    std::free(pr->aboLoaded);
    std::free(pr->aulOpenRc);
    std::free(pr->allFileSize);
    std::free(pr);
}

// The data of one reader; VRKU363E or VRKU430E when it cannot be made.
vrkdatReader* _vrkdatNewReader(vrkts* pts, vrkdatPS* pPS, uint32_t* pulRc)
{
    auto* pr = static_cast<vrkdatReader*>(std::calloc(1, sizeof(vrkdatReader)));
    if (pr == nullptr) {
        OMSGS_TRACE("Alloc Error allocation pThreadData #i\n");
        *pulRc = orcFail(VRKDAT_RC_MEMORY, vrku363e, toolsGetError(ENOMEM));
        return nullptr;
    }
    vrkdat* pdat = pPS->pdat;
    pr->pdat = pdat;
    pr->pts = pts;
    pr->pdatPS = pPS;
    size_t ulCount = static_cast<size_t>(pdat->iNbContainer);
    pr->aiFile = static_cast<int32_t*>(std::calloc(ulCount, sizeof(int32_t)));
    pr->aboLoaded = static_cast<int32_t*>(std::calloc(ulCount, sizeof(int32_t)));
    pr->aulOpenRc = static_cast<uint32_t*>(std::calloc(ulCount, sizeof(uint32_t)));
    pr->allFileSize = static_cast<int64_t*>(std::calloc(ulCount, sizeof(int64_t)));
    pr->plistRefContainerData = olistCreateRef(nullptr, nullptr);
    pr->pchaineAction = _vrkdatNewChain();
    if (pr->plistRefContainerData == nullptr)
        OMSGS_TRACE("Alloc Error allocation plistRefContainerData #i\n");
    if (pr->pchaineAction == nullptr)
        OMSGS_TRACE("Alloc Error allocation pchaineAction #i\n");
    bool boOk = pr->aiFile != nullptr && pr->aboLoaded != nullptr && pr->aulOpenRc != nullptr &&
                pr->allFileSize != nullptr && pr->plistRefContainerData != nullptr && pr->pchaineAction != nullptr;
    if (boOk) {
        boOk = othreadSemInit(&pr->threadSemAction, 0, 0) == 0;
        pr->boSemAction = boOk;
        if (!boOk)
            OMSGS_TRACE("Error init threadSemAction #i\n");
    }
    if (!boOk) {
        omsgsFMTEDO(vrku430e);
        _vrkdatFreeReader(pr);
        *pulRc = VRKDAT_RC_MEMORY;
        return nullptr;
    }
    return pr;
}

// Ends the readers that run: a null order each, then the join. Used when the
// launch fails before the dispatcher, which otherwise does this itself.
void _vrkdatStopReaders(vrkdatPS* pPS)
{
    for (int32_t r = 0; r < pPS->iNbReaders; r++) {
        vrkdatReader* pr = pPS->apThreadData[r];
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        if (pr != nullptr && pr->boStarted)
            (void)othreadSemPost(&pr->threadSemAction, pr->pchaineAction, nullptr);
    }
    for (int32_t r = 0; r < pPS->iNbReaders; r++) {
        vrkdatReader* pr = pPS->apThreadData[r];
        if (pr == nullptr || !pr->boStarted)
            continue;
        pthread_join(pr->tid, nullptr);
        pr->boStarted = 0;
        pPS->iNbReadersAlive--;
    }
}

// The end code of a consumer: the scan's first failure, else the end code
// that the dispatcher wrote before it posted the end.
void _vrkdatEnded(vrkdatPS* pPS, uint32_t* pulRc)
{
    pthread_mutex_lock(&pPS->mutexEnd);
    pPS->boEOF = 1;
    uint32_t ulEnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pPS->pchaineFull->pData));
    *pulRc = pPS->ulError != 0 ? pPS->ulError : ulEnd;
    pthread_mutex_unlock(&pPS->mutexEnd);
}

// Whether a page past the object's page count is a data page of the object
// that holds rows: then the count was lowered, and those rows would be lost
// without a word. Restores the page's check bits (it is not handed out).
bool _vrkdatRowsPastCount(const vrkdat* pdat, uint8_t* pPage, uint32_t ulPageSize, uint64_t ullPage)
{
    obytes header(pPage, VRKTS_PH_FIELDS);
    if (get_be16(header, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED ||
        get_be32(header, VRKTS_PH_POOL_ID) != uint32_t(pdat->iTsId) ||
        get_be16(header, VRKTS_PH_OBJECT_ID) != uint32_t(pdat->iTbId) ||
        get_u8(header, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA || get_be32(header, VRKTS_PH_OBJECT_PAGE) != ullPage ||
        !sqlbTestCbits(pPage, static_cast<int32_t>(ulPageSize)))
        return false;
    sqlbRestaureBits(pPage, static_cast<int32_t>(ulPageSize), pPage + VRKTS_PH_CBITS);
    if (vrktsCheckSlotDirectory(pPage, ulPageSize) != 0)
        return false;
    int16_t sSlots = vrktsGetSlotNumber(pPage, ulPageSize);
    for (int16_t s = 0; s < sSlots; s++) {
        uint16_t usType = 0;
        if (vrktsReadSlot(pPage, ulPageSize, s, &usType) != nullptr && usType == VRKTS_REC_NORMAL)
            return true;
    }
    return false;
}

// The consumer's next filled buffer, or none at the end; pDone, emptied, goes
// back. Each post wakes the dispatcher, which wakes a reader: an emptied
// buffer is kept in hand while a filled one comes without waiting, and both
// go back in one post with the next. Nothing is kept over a wait, so no
// reader or dispatcher ever waits for a buffer that a consumer holds.
vrkdatExtBuf* _vrkdatNextBuffer(vrkdatPS* pPS, vrkdatExtBuf* pDone)
{
    int32_t iErr = 0;
    if (pDone != nullptr && pDone->pFreed != nullptr) {
        // Cleared first: once posted, the buffer is another thread's.
        vrkdatExtBuf* pFreed = pDone->pFreed;
        pDone->pFreed = nullptr;
        othreadSemPostTwo(&pPS->semFree, pPS->pchaineFree, pFreed, pDone);
    } else if (pDone != nullptr) {
        auto* pNext = pPS->boKeepFreed
                          ? static_cast<vrkdatExtBuf*>(othreadSemTryWait(&pPS->semFull, pPS->pchaineFull, &iErr))
                          : nullptr;
        if (pNext != nullptr) {
            pNext->pFreed = pDone;
            return pNext;
        }
        // In-process posts fail only by misuse, which asserts.
        (void)othreadSemPost(&pPS->semFree, pPS->pchaineFree, pDone);
    }
    // An end token stays posted: the wait gives it again at once.
    return static_cast<vrkdatExtBuf*>(othreadSemWait(&pPS->semFull, pPS->pchaineFull, &iErr));
}

} // namespace

uint32_t _vrkdatBufferBytes(uint32_t ulExtentBytes, uint32_t ulPageSize, int64_t llFileSize)
{
    if (llFileSize >= int64_t(ulExtentBytes))
        return ulExtentBytes;
    int64_t llPages = llFileSize > 0 ? (llFileSize + ulPageSize - 1) / ulPageSize : 1;
    return static_cast<uint32_t>(llPages) * ulPageSize;
}

void _vrkdatMakePresent(const vrkdatPS* pPS, vrkdatExtBuf* pBuf)
{
    if (pBuf->boPresent)
        return;
    pBuf->boPresent = 1;
    // The buffer's first page, which holds its record, is present already.
    size_t ulPageBytes = size_t(sysconf(_SC_PAGESIZE));
    auto uStart = reinterpret_cast<uintptr_t>(pBuf);
    auto uEnd = reinterpret_cast<uintptr_t>(pBuf->pVerdict + pPS->ulBufferBytes / pBuf->ulPageSize);
    (void)madvise(pBuf, (uEnd - uStart + ulPageBytes - 1) / ulPageBytes * ulPageBytes, MADV_POPULATE_WRITE);
}

void _vrkdatSetError(vrkdatPS* pPS, uint32_t ulRc)
{
    pthread_mutex_lock(&pPS->mutexEnd);
    if (pPS->ulError == 0)
        pPS->ulError = ulRc;
    pthread_mutex_unlock(&pPS->mutexEnd);
}

uint32_t _vrkdatGetError(vrkdatPS* pPS)
{
    pthread_mutex_lock(&pPS->mutexEnd);
    uint32_t ulRc = pPS->ulError;
    pthread_mutex_unlock(&pPS->mutexEnd);
    return ulRc;
}

void _vrkdatUnlaunch(vrkdatPS* pPS)
{
    if (pPS->apThreadData != nullptr) {
        for (int32_t r = 0; r < pPS->iNbReaders; r++)
            _vrkdatFreeReader(pPS->apThreadData[r]);
        std::free(pPS->apThreadData);
        pPS->apThreadData = nullptr;
    }
    std::free(pPS->apThreadContainerMap);
    pPS->apThreadContainerMap = nullptr;
    // The chains walk the buffers they still hold as they go: they go first.
    if (pPS->pchaineFree != nullptr)
        ochaineDestroy(pPS->pchaineFree);
    if (pPS->pchaineFull != nullptr)
        ochaineDestroy(pPS->pchaineFull);
    pPS->pchaineFree = pPS->pchaineFull = nullptr;
    std::free(pPS->apExtBuf);
    pPS->apExtBuf = nullptr;
    if (pPS->pvExtArea != nullptr)
        munmap(pPS->pvExtArea, pPS->ulExtArea);
    pPS->pvExtArea = nullptr;
    pPS->ulExtArea = 0;
    if (pPS->boSemFree)
        othreadSemDelete(&pPS->semFree);
    if (pPS->boSemFull)
        othreadSemDelete(&pPS->semFull);
    pPS->boSemFree = pPS->boSemFull = 0;
    pPS->iNbReaders = 0;
}

uint32_t vrkdatLaunchPS(vrkts* pts)
{
    OASSERT(pts != NULL && pts->pPageSource != NULL);
    auto* pPS = static_cast<vrkdatPS*>(pts->pPageSource);
    vrkdat* pdat = pPS->pdat;
    OASSERT(pPS->pchaineFree == NULL && !pPS->boDispatcher);
    OMSGS_TRACE("Start launching PS..\n");

    if (!pPS->boMutexEnd) {
        if (pthread_mutex_init(&pPS->mutexEnd, nullptr) != 0)
            return orcFail(VRKDAT_RC_MEMORY, vrku430e);
        pPS->boMutexEnd = 1;
    }
    pPS->ulError = 0;
    pPS->boEOF = 0;
    pPS->boStop = 0;
    pPS->iFullWaiting = 0;
    // Consumers that stop taking pages keep their buffer and the one in hand:
    // a buffer is kept only while those of all consumers but one leave one
    // to the last.
    pPS->boKeepFreed = pPS->iNbExtBuf > 2 * (pdat->iNbConsumers - 1);
    // The opener refused a page count of 0: the object has at least page 0.
    pPS->iNbExtents = static_cast<int32_t>((pts->ulNbPages - 1) / pts->ulExtentSize + 1);
    pPS->pchaineFree = _vrkdatNewChain();
    pPS->pchaineFull = _vrkdatNewChain();
    if (pPS->pchaineFree != nullptr && pPS->pchaineFull != nullptr) {
        pPS->boSemFree = othreadSemInit(&pPS->semFree, pPS->iNbExtBuf, 0) == 0;
        pPS->boSemFull = othreadSemInit(&pPS->semFull, 0, 0) == 0;
    }
    if (!pPS->boSemFree || !pPS->boSemFull) {
        OMSGS_TRACE("Alloc Error allocation pchaine of pdatPS\n");
        omsgsFMTEDO(vrku430e);
        _vrkdatUnlaunch(pPS);
        return VRKDAT_RC_MEMORY;
    }

    // An extent buffer holds no more than the largest file can give: a small
    // table, or sizes that damage made too large, cost no more memory than
    // the files hold. It holds the whole extent beyond the page count, so
    // that rows on pages past a lowered count are seen.
    pPS->ulBufferBytes =
        _vrkdatBufferBytes(pts->ulExtentSize * pts->ulPageSize, pts->ulPageSize, _vrkdatLargestFile(pdat));
    pPS->apExtBuf = static_cast<vrkdatExtBuf**>(std::calloc(size_t(pPS->iNbExtBuf), sizeof(vrkdatExtBuf*)));
    if (pPS->apExtBuf == nullptr) {
        omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
        _vrkdatUnlaunch(pPS);
        return VRKDAT_RC_MEMORY;
    }
    // Only the pages a reader put into a buffer are handed out: its data
    // area needs no clearing. A buffer starts on a page of its own, so that
    // its reader makes it present in one call before its first read (those
    // the scan never fills stay untouched), in parallel with the other
    // readers and the rest of the set-up. No huge pages: where the system
    // gives them to any mapping, they would make the untouched buffers
    // resident. The lists of the pages' rows follow all the buffers: sized
    // for pages full of the smallest rows, they are mostly never touched.
    size_t ulPages = pPS->ulBufferBytes / pts->ulPageSize;
    size_t ulPageBytes = size_t(sysconf(_SC_PAGESIZE));
    size_t ulStride =
        (sizeof(vrkdatExtBuf) + pPS->ulBufferBytes + ulPages * sizeof(vrkdatPageVerdict) + ulPageBytes - 1) /
        ulPageBytes * ulPageBytes;
    size_t ulBuffers = ulStride * size_t(pPS->iNbExtBuf);
    size_t ulRowsBytes = ulPages * vrktsRowsMax(pts->ulPageSize) * sizeof(vrktsPageRow);
    pPS->ulExtArea = ulBuffers + ulRowsBytes * size_t(pPS->iNbExtBuf);
    void* pvArea = mmap(nullptr, pPS->ulExtArea, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pvArea == MAP_FAILED) {
        int iErrno = errno;
        pPS->ulExtArea = 0;
        OMSGS_TRACE("Alloc Error extent buffers: %d of %zu bytes\n", pPS->iNbExtBuf, ulStride);
        omsgsFMTEDO(vrku363e, toolsGetError(iErrno));
        _vrkdatUnlaunch(pPS);
        return VRKDAT_RC_MEMORY;
    }
    pPS->pvExtArea = pvArea;
    char* pcBuffers = static_cast<char*>(pvArea);
    (void)madvise(pcBuffers, pPS->ulExtArea, MADV_NOHUGEPAGE);
    for (int32_t i = 0; i < pPS->iNbExtBuf; i++) {
        auto* pBuf = new (pcBuffers + size_t(i) * ulStride) vrkdatExtBuf{};
        pBuf->ulPageSize = pts->ulPageSize;
        pBuf->ulExtentSize = pts->ulExtentSize;
        // Page sizes are multiples of 512: the verdicts stand aligned.
        pBuf->pVerdict = reinterpret_cast<vrkdatPageVerdict*>(pBuf->data() + pPS->ulBufferBytes);
        pBuf->pRows = reinterpret_cast<vrktsPageRow*>(pcBuffers + ulBuffers + size_t(i) * ulRowsBytes);
        pPS->apExtBuf[i] = pBuf;
        ochaineAppend(pPS->pchaineFree, pBuf);
        omsgsDebug("ExtBuf %d created = %p of size %d + %d\n", i, (void*)pBuf, (int)sizeof(vrkdatExtBuf),
                   (int)pPS->ulBufferBytes);
    }
    pPS->apThreadContainerMap =
        static_cast<vrkdatReader**>(std::calloc(size_t(pdat->iNbContainer), sizeof(vrkdatReader*)));
    if (pPS->apThreadContainerMap == nullptr) {
        OMSGS_TRACE("Alloc Error allocation apThreadContainerMap\n");
        omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
        _vrkdatUnlaunch(pPS);
        return VRKDAT_RC_MEMORY;
    }

    // One reader per container, at most MAX_READER_THREAD; the daemon of a
    // remote set is asked by one.
    int32_t iNbReaders = pdat->iNbContainer;
    if (pdat->pcontTBS->boRemote)
        iNbReaders = 1;
    else if (pdat->iMaxReaders >= 1 && pdat->iMaxReaders < iNbReaders)
        iNbReaders = pdat->iMaxReaders;
    pPS->apThreadData = static_cast<vrkdatReader**>(std::calloc(size_t(iNbReaders), sizeof(vrkdatReader*)));
    if (pPS->apThreadData == nullptr) {
        OMSGS_TRACE("Alloc Error allocation apThreadData\n");
        omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
        _vrkdatUnlaunch(pPS);
        return VRKDAT_RC_MEMORY;
    }
    pPS->iNbReaders = iNbReaders;
    uint32_t ulRc = 0;
    for (int32_t r = 0; r < iNbReaders && ulRc == 0; r++)
        pPS->apThreadData[r] = _vrkdatNewReader(pts, pPS, &ulRc);
    for (int32_t i = 0; i < pdat->iNbContainer && ulRc == 0; i++) {
        vrkdatCont* pCont = &pdat->aCont[i];
        pCont->llBaseOffset =
            pdat->iType == VRKDAT_TS_SMS ? 0 : int64_t(pCont->pcontDef->ulNbHeaderPages) * pts->ulPageSize;
        vrkdatReader* pr = pPS->apThreadData[i % iNbReaders];
        olistRefItem* pitem = olistCreateRefItem(pr->plistRefContainerData, 0, pCont);
        if (pitem == nullptr) {
            OMSGS_TRACE("Error while creating container ref item\n");
            ulRc = orcFail(VRKDAT_RC_MEMORY, vrku430e);
            break;
        }
        olistAppend(pr->plistRefContainerData, pitem);
        pPS->apThreadContainerMap[i] = pr;
    }
    if (ulRc != 0) {
        _vrkdatUnlaunch(pPS);
        return ulRc;
    }

    // Readers first, then the dispatcher that feeds them. A thread that does
    // not start stops those that did: nothing runs after a failed launch.
    for (int32_t r = 0; r < iNbReaders; r++) {
        vrkdatReader* pr = pPS->apThreadData[r];
        int iErr = pthread_create(&pr->tid, nullptr, _vrkdatContainerReaderProc, pr);
        if (iErr != 0) {
            ulRc = _vrkdatThreadFailed(iErr);
            break;
        }
        pr->boStarted = 1;
        pPS->iNbReadersAlive++;
        OMSGS_TRACE("Created Thread Reader.. tid = %ld\n", (long)pr->tid);
    }
    if (ulRc == 0) {
        int iErr = pthread_create(&pPS->tidDispatcher, nullptr, _vrkdatReadDispatcher, pPS);
        if (iErr != 0)
            ulRc = _vrkdatThreadFailed(iErr);
        else
            pPS->boDispatcher = 1;
    }
    if (ulRc != 0) {
        _vrkdatStopReaders(pPS);
        _vrkdatUnlaunch(pPS);
    }
    return ulRc;
}

uint32_t vrkdatCheckPage(const vrkdat* pdat, const vrkts* pts, const uint8_t* pPage, uint32_t ulExpected,
                         const char** ppzcWhy)
{
    obytes header(pPage, VRKTS_PH_FIELDS);
    unsigned long ulPool = get_be32(header, VRKTS_PH_POOL_PAGE);
    unsigned long ulPage = get_be32(header, VRKTS_PH_OBJECT_PAGE);
    uint32_t ulPoolId = get_be32(header, VRKTS_PH_POOL_ID);
    uint16_t usObject = get_be16(header, VRKTS_PH_OBJECT_ID);
    const char* pzcWhy = nullptr;
    if (get_be16(header, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED) {
        pzcWhy = "unformatted";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): unformatted\n", ulPool, ulPage);
    } else if (ulPoolId != uint32_t(pdat->iTsId) || usObject != uint32_t(pdat->iTbId)) {
        pzcWhy = "of another tablespace or object";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): BAD TS/TB found (%d/%d) expected (%d/%d)\n", ulPool, ulPage,
                   (int)ulPoolId, (int)usObject, pdat->iTsId, pdat->iTbId);
    } else if (get_u8(header, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_DATA) {
        pzcWhy = "not a data page";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): Not Data : (object type 0x%x)\n", ulPool, ulPage,
                   get_u8(header, VRKTS_PH_OBJECT_TYPE));
    } else if ((get_be16(header, VRKTS_PH_REVISION) & 0x0F00) != 0x0400 &&
               (get_be16(header, VRKTS_PH_REVISION) & 0x0F00) != 0x0300) {
        pzcWhy = "unknown revision";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): BAD VERSION (revnum 0x%x)\n", ulPool, ulPage,
                   get_be16(header, VRKTS_PH_REVISION));
    } else if (ulPage != ulExpected) {
        pzcWhy = "another page number";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): expected(%lu)\n", ulPool, ulPage, (unsigned long)ulExpected);
    } else if (ulPage >= pts->ulNbPages) {
        pzcWhy = "beyond the page count";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): ts limit(%lu)\n", ulPool, ulPage,
                   (unsigned long)pts->ulNbPages);
    } else if (!sqlbTestCbits(pPage, static_cast<int32_t>(pts->ulPageSize))) {
        // A torn write: some sector is not the one the page was written with.
        pzcWhy = "bad check bits";
        omsgsDebug("Rejected poolpage(%lu) pagenum(%lu): BAD CBITS\n", ulPool, ulPage);
    }
    if (ppzcWhy != nullptr)
        *ppzcWhy = pzcWhy;
    return pzcWhy == nullptr ? 0 : VRKDAT_RC_PAGE_REJECTED;
}

// The pages a pointer record may name: the table's object pages (SMS), or
// the tablespace's pool pages (DMS), as far as the tablespace's record says.
static uint32_t _vrkdatPointerLimit(const vrkdat* pdat, const vrkts* pts)
{
    if (pdat->iType != VRKDAT_TS_DMS)
        return pts->ulNbPages;
    return pdat->pcontTBS->ulNbPages != 0 ? pdat->pcontTBS->ulNbPages : UINT32_MAX;
}

vrkdatPageVerdict _vrkdatJudgePage(const vrkdatPS* pPS, vrkdatExtBuf* pBuf, uint32_t ulIndex)
{
    const vrkts* pts = pPS->pts;
    const vrkdat* pdat = pPS->pdat;
    uint8_t* pPage = pBuf->data() + size_t(ulIndex) * pBuf->ulPageSize;
    uint64_t ullPage = uint64_t(pBuf->ulFirstPage) + ulIndex;
    // The tail of the last extent lies past the object: nothing to hand
    // out, unless it holds rows of the object.
    if (ullPage >= pts->ulNbPages)
        return {nullptr,
                -1,
                _vrkdatRowsPastCount(pdat, pPage, pBuf->ulPageSize, ullPage) ? VRKDAT_V_ROWS_PAST : VRKDAT_V_PAST,
                VRKTS_ROWS_UNLISTED,
                {}};
    const char* pzcWhy = nullptr;
    int16_t sSlot = -1;
    if (vrkdatCheckPage(pdat, pts, pPage, static_cast<uint32_t>(ullPage), &pzcWhy) == 0) {
        sqlbRestaureBits(pPage, static_cast<int32_t>(pBuf->ulPageSize), pPage + VRKTS_PH_CBITS);
        // Consumers follow the slot directory without checking it again, and
        // their page loops the rows listed here.
        uint16_t usRows = VRKTS_ROWS_UNLISTED;
        vrktsPageLinks links = {};
        if (vrktsCheckRecords(pPage, pBuf->ulPageSize, _vrkdatPointerLimit(pdat, pts), &sSlot, &pzcWhy,
                              pdat->iType == VRKDAT_TS_DMS,
                              pBuf->pRows != nullptr ? pBuf->pRows + ulIndex * vrktsRowsMax(pBuf->ulPageSize) : nullptr,
                              &usRows, &links) == 0)
            return {nullptr, -1, VRKDAT_V_PAGE, usRows, links};
    }
    return {pzcWhy, sSlot, VRKDAT_V_REJECTED, VRKTS_ROWS_UNLISTED, {}};
}

void _vrkdatJudgeBuffer(vrkdatPS* pPS, vrkdatExtBuf* pBuf)
{
    pBuf->boJudged = std::atomic_ref<int32_t>(pPS->iFullWaiting).load(std::memory_order_relaxed) > 0;
    if (!pBuf->boJudged)
        return;
    for (uint32_t ul = 0; ul < pBuf->ulExtentSize; ul++)
        pBuf->pVerdict[ul] = _vrkdatJudgePage(pPS, pBuf, ul);
}

uint8_t* vrkdatReadNextDat(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc)
{
    OASSERT(pts != NULL && puCursor != NULL && pulRc != NULL);
    auto* pPS = static_cast<vrkdatPS*>(pts->pPageSource);
    OASSERT(pPS != NULL);
    OASSERT(pts->iTypeSource == VRKTS_SOURCE_CONTAINERS);
    if (pPS->pchaineFull == nullptr) {
        // Never launched, or its launch failed: there are no pages to give.
        *pulRc = VRKDAT_RC_NOT_LAUNCHED;
        return nullptr;
    }
    auto* pBuf = reinterpret_cast<vrkdatExtBuf*>(*puCursor);
    for (;;) {
        if (pBuf == nullptr || pBuf->iPagesLeft < 1) {
            pBuf = _vrkdatNextBuffer(pPS, pBuf);
            *puCursor = reinterpret_cast<uintptr_t>(pBuf);
            if (pBuf == nullptr) {
                // The end stays posted: every consumer gets it, now and later.
                _vrkdatEnded(pPS, pulRc);
                return nullptr;
            }
            std::atomic_ref<int32_t>(pPS->iFullWaiting).fetch_sub(1, std::memory_order_relaxed);
            pBuf->iPagesLeft = static_cast<int32_t>(pBuf->ulExtentSize);
            pBuf->ulNextOffset = 0;
            continue;
        }
        uint32_t ulIndex = pBuf->ulExtentSize - static_cast<uint32_t>(pBuf->iPagesLeft);
        uint8_t* pPage = pBuf->data() + pBuf->ulNextOffset;
        pBuf->iPagesLeft--;
        pBuf->ulNextOffset += pBuf->ulPageSize;
        // A reader on another processor filled the buffer: the consumer's
        // first touch of each record waits for memory. The next page is
        // asked for now, so that it arrives while this one is worked on.
        if (pBuf->iPagesLeft > 0)
            for (uint32_t ul = 0; ul < pBuf->ulPageSize; ul += 64)
                __builtin_prefetch(pPage + pBuf->ulPageSize + ul);
        // Kept either way: the page's rows are asked of it.
        if (!pBuf->boJudged)
            pBuf->pVerdict[ulIndex] = _vrkdatJudgePage(pPS, pBuf, ulIndex);
        const vrkdatPageVerdict verdict = pBuf->pVerdict[ulIndex];
        if (verdict.ucKind == VRKDAT_V_PAGE) {
            *pulRc = 0;
            return pPage;
        }
        if (verdict.ucKind == VRKDAT_V_PAST)
            continue;
        const vrkdat* pdat = pPS->pdat;
        const char* pzcFile = _vrkdatFileName(&pdat->aCont[pBuf->iContainer]);
        uint64_t ullPage = uint64_t(pBuf->ulFirstPage) + ulIndex;
        if (verdict.ucKind == VRKDAT_V_ROWS_PAST) {
            // One report is enough.
            if (_vrkdatGetError(pPS) == 0)
                _vrkdatSetError(pPS, orcDamaged(VRKDAT_RC_PAGE_REJECTED, pzcFile,
                                                "page %llu of object %d in tablespace %d holds rows past the page "
                                                "count %u of page 0",
                                                (unsigned long long)ullPage, pdat->iTbId, pdat->iTsId, pts->ulNbPages));
            continue;
        }
        char acWhy[80] = "";
        if (verdict.sSlot >= 0)
            std::snprintf(acWhy, sizeof acWhy, "slot %d: ", verdict.sSlot);
        // The page's rows are lost; the others are still handed out.
        _vrkdatSetError(pPS,
                        orcDamaged(VRKDAT_RC_PAGE_REJECTED, pzcFile, "page %u of object %d in tablespace %d: %s%s",
                                   static_cast<uint32_t>(ullPage), pdat->iTbId, pdat->iTsId, acWhy, verdict.pzcWhy));
    }
}

const vrktsPageRow* vrkdatPageRows(const vrkts*, uintptr_t uCursor, uint32_t* pulRows, vrktsPageLinks* plinks)
{
    const auto* pBuf = reinterpret_cast<const vrkdatExtBuf*>(uCursor);
    if (pBuf == nullptr || pBuf->iPagesLeft >= static_cast<int32_t>(pBuf->ulExtentSize))
        return nullptr;
    // The page handed out last: the one before those left.
    uint32_t ulIndex = pBuf->ulExtentSize - static_cast<uint32_t>(pBuf->iPagesLeft) - 1;
    const vrkdatPageVerdict& verdict = pBuf->pVerdict[ulIndex];
    if (verdict.ucKind == VRKDAT_V_PAGE)
        *plinks = verdict.links;
    if (verdict.ucKind != VRKDAT_V_PAGE || verdict.usRows == VRKTS_ROWS_UNLISTED)
        return nullptr;
    *pulRows = verdict.usRows;
    return pBuf->pRows + ulIndex * vrktsRowsMax(pBuf->ulPageSize);
}
