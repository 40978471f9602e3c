// Extraction candidates and the page readers that the storage layer calls on
// the access objects made over a backup image.

#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkstage.h"

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "odict.h"
#include "ofail.h"
#include "olist.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrkts.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

OMSGS_MODULE("$BCK", "$BCKD");

uint32_t _vrkbkNotInImage(const pbk* pbk, const char* pzcFormat, ...)
{
    char acImage[64], acWhy[160];
    std::snprintf(acImage, sizeof acImage, "backup image of partition %d", pbk->iPartition);
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acWhy, sizeof acWhy, pzcFormat, args);
    va_end(args);
    return orcFail(VRKBK_RC_NOT_IN_IMAGE, vrku347e, "read", acImage, acWhy);
}

namespace {

uintptr_t _key(int32_t iTsId, uint16_t usTbId)
{
    return (static_cast<uintptr_t>(static_cast<uint32_t>(iTsId) & 0xFFFF) << 16) | usTbId;
}

odict* _dictOf(pbk* pbk, uint32_t ulFlags)
{
    if (ulFlags & VRKBKCANDIDAT_F_LF)
        return pbk->pdictCandidatLF;
    if (ulFlags & VRKBKCANDIDAT_F_LOB)
        return pbk->pdictCandidatLOB;
    return pbk->pdictCandidat;
}

void _freeChain(ochaine* pchaine)
{
    while (void* p = ochaineRemoveTopItem(pchaine))
        std::free(p);
}

// What an end token on the delivery chain stands for: the failure of a
// marker memory did not allow, else the default.
uint32_t _endOf(pbkCandidat* pcand, uint32_t ulDefault)
{
    uint32_t ulLost = __atomic_load_n(&pcand->ulLostMarker, __ATOMIC_ACQUIRE);
    return ulLost != 0 ? ulLost : ulDefault;
}

pbkBuffer* _marker(uint32_t ulResult)
{
    pbkBuffer* pbuf = _vrkbkBufferCreate(0, 1);
    if (pbuf != nullptr) {
        pbuf->iKind = VRKBKBUFFER_F_SETUP;
        pbuf->ulResult = ulResult;
    }
    return pbuf;
}

} // namespace

void _vrkbkDropStages(pbkCandidat* pcand)
{
    for (int32_t i = 0; i < pcand->pbkHandle->iSessionsWanted; i++)
        (void)vrkstageUnlink(pcand->apstage[i]); // on the way out: a file left is named by its own message
    _vrkbkStreamDrop(pcand);
}

void _vrkbkDestroyCandidat(void* pv)
{
    auto* pcand = static_cast<pbkCandidat*>(pv);
    if (pcand == nullptr)
        return;
    _vrkbkDropStages(pcand);
    for (int32_t i = 0; i < pcand->pbkHandle->iSessionsWanted; i++)
        vrkstageDestroy(pcand->apstage[i]);
    std::free(pcand->apstage);
    _vrkbkDestroyDMS(pcand);
    _freeChain(&pcand->chaineDelivery);
    _freeChain(&pcand->chaineFree);
    std::free(pcand->pbufCurrent);
    othreadSemDelete(&pcand->semDelivery);
    othreadSemDelete(&pcand->semFree);
    pthread_mutex_destroy(&pcand->lock);
    std::free(pcand);
}

uint32_t _vrkbkCandidatFlags(pbkCandidat* pcand)
{
    pthread_mutex_lock(&pcand->lock);
    uint32_t ulFlags = pcand->ulFlags;
    pthread_mutex_unlock(&pcand->lock);
    return ulFlags;
}

pbkCandidat* _vrkbkLookUpCandidat(pbk* pbk, odict* pdict, uintptr_t ulKey)
{
    pthread_mutex_lock(&pbk->mutexStageDir);
    auto* pcand = reinterpret_cast<pbkCandidat*>(odictLoad(pdict, ulKey));
    pthread_mutex_unlock(&pbk->mutexStageDir);
    return pcand;
}

void _vrkbkReplaceCandidat(pbk* pbk, odict* pdict, uintptr_t ulKey, pbkCandidat* pcand)
{
    pthread_mutex_lock(&pbk->mutexStageDir);
    // The key comes from the dictionary itself: replacing a value never allocates.
    (void)odictStore(pdict, ulKey, reinterpret_cast<uintptr_t>(pcand));
    pthread_mutex_unlock(&pbk->mutexStageDir);
}

bool _vrkbkNextCandidat(pbk* pbk, odictCursor* pcursor, uintptr_t* pulKey, uintptr_t* pulValue)
{
    pthread_mutex_lock(&pbk->mutexStageDir);
    bool boAny = odictCursorGet(pcursor, pulKey, pulValue) != 0;
    odictCursorNext(pcursor);
    pthread_mutex_unlock(&pbk->mutexStageDir);
    return boAny;
}

bool _vrkbkCandidatIsToStage(pbkCandidat* pcand)
{
    return (_vrkbkCandidatFlags(pcand) & VRKBKCANDIDAT_F_TO_STAGE) != 0;
}

uint32_t _vrkbkPostMarker(pbkCandidat* pcand, uint32_t ulResult)
{
    // A page that the image does not hold or that fails its checks loses the
    // table's rows: damaged input, severity 8, as for damaged containers.
    if (ulResult == VRKSTAGE_RC_NOT_HELD || ulResult == VRKTS_RC_REJECTED)
        ulResult = orcDamagedCode(ulResult, ulResult & 0x7FF);
    pbkBuffer* pbuf = _marker(ulResult);
    if (pbuf == nullptr) {
        // The reader must not wait for a marker that never comes: an end token
        // wakes it, and the candidate keeps the failure it reads in its place.
        // Stored without the candidate's lock, which the caller may hold.
        uint32_t ulLost = orcNoMemory(VRKBK_RC_MEMORY, "ENDING THE PAGES OF A TABLE");
        __atomic_store_n(&pcand->ulLostMarker, ulLost, __ATOMIC_RELEASE);
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pcand->semDelivery, &pcand->chaineDelivery, nullptr);
        return ulLost;
    }
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pcand->semDelivery, &pcand->chaineDelivery, pbuf);
    return 0;
}

pbkCandidat* _vrkbkNewCandidat(pbk* pbk, int32_t iTsId, uint16_t usTbId, int32_t iType, uint32_t ulFlags,
                               int32_t iPageSize, olistRefItem** ppitem)
{
    auto* pcand = static_cast<pbkCandidat*>(std::calloc(1, sizeof(pbkCandidat)));
    if (pcand != nullptr)
        pcand->apstage = static_cast<pstage**>(std::calloc(size_t(pbk->iSessionsWanted), sizeof(pstage*)));
    if (pcand == nullptr || pcand->apstage == nullptr) {
        std::free(pcand);
        omsgsFMTEDO(vrku430e);
        return nullptr;
    }
    pthread_mutex_init(&pcand->lock, nullptr);
    pcand->iTableSpaceId = iTsId;
    pcand->usTableId = usTbId;
    pcand->iType = iType;
    pcand->ulFlags = ulFlags;
    pcand->pbkHandle = pbk;
    pcand->iPageSize = iPageSize;
    ochaineInit(&pcand->chaineDelivery, 0, _vrkbkBufferClone, _vrkbkBufferDestroy);
    ochaineInit(&pcand->chaineFree, 0, _vrkbkBufferClone, _vrkbkBufferDestroy);
    // A private semaphore is a mutex and a condition: initialising them does not fail on Linux.
    (void)othreadSemInit(&pcand->semDelivery, 0, 0);
    (void)othreadSemInit(&pcand->semFree, 0, 0);
    // The list owns the candidate: without its item the candidate goes now.
    *ppitem = olistCreateRefItem(pbk->plistCandidat, OLIST_REF_OWNED, pcand);
    if (*ppitem == nullptr) {
        _vrkbkDestroyCandidat(pcand);
        omsgsFMTEDO(vrku430e);
        return nullptr;
    }
    return pcand;
}

uint32_t _vrkbkGeometryMissing(const pbkLOTCursor* pentry)
{
    // A tablespace of the list whose control record never came (its type
    // damaged, say) has no page geometry to read its pages with.
    if (pentry->iPageSize > 0 && pentry->iExtentSize > 0)
        return 0;
    std::string strTs = std::string("tablespace ") + pentry->acName + " of the image";
    return orcDamaged(VRKBK_RC_DAMAGED, strTs.c_str(), "id %d: pages of %d bytes in extents of %d: no control record",
                      pentry->sId, pentry->iPageSize, pentry->iExtentSize);
}

pbkCandidat* vrkbkRegisterCandidat(pbk* pbk, vrkts* pts, int32_t iTsId, uint16_t usTbId, uint32_t ulFlags,
                                   uint32_t* pulRc)
{
    *pulRc = 0;
    const pbkLOTCursor* pentry = nullptr;
    for (const pbkLOTCursor* p = pbk->pLOT; p != nullptr && p->iType > 0; p++)
        if (p->sId == static_cast<int16_t>(iTsId)) {
            pentry = p;
            break;
        }
    if (pentry == nullptr) {
        *pulRc = _vrkbkNotInImage(pbk, "tablespace %d of object %u is not in it", iTsId, static_cast<unsigned>(usTbId));
        return nullptr;
    }
    if ((*pulRc = _vrkbkGeometryMissing(pentry)) != 0)
        return nullptr;
    olistRefItem* pitem = nullptr;
    pbkCandidat* pcand = _vrkbkNewCandidat(pbk, iTsId, usTbId, pentry->iType, ulFlags, pentry->iPageSize, &pitem);
    if (pcand == nullptr) {
        *pulRc = VRKBK_RC_MEMORY;
        return nullptr;
    }
    pcand->pts = pts;
    // A DMS table's limit needs no page of it.
    if (pentry->iType == VRKBK_TS_DMS && !(ulFlags & (VRKBKCANDIDAT_F_LF | VRKBKCANDIDAT_F_LOB)))
        _vrkbkSetJudgeLimit(pcand, _vrkbkPointerLimit(pcand, pts));
    pts->ulPageSize = static_cast<uint32_t>(pentry->iPageSize);
    pts->ulExtentSize = static_cast<uint32_t>(pentry->iExtentSize);
    // The table-part threads of one partition register at the same time.
    pthread_mutex_lock(&pbk->mutexStageDir);
    odict* pdict = _dictOf(pbk, ulFlags);
    // A second object of one key would take the first one's reader, and the
    // first would wait for ever for pages that go to it: only damaged ids
    // (a catalog giving two tables one id) make one.
    bool boTaken = odictLoad(pdict, _key(iTsId, usTbId)) != 0;
    // A candidate the dictionary cannot hold would never get its pages: the table part fails.
    int boStored = !boTaken && odictStore(pdict, _key(iTsId, usTbId), reinterpret_cast<uintptr_t>(pcand));
    olistAppend(pbk->plistCandidat, pitem);
    pthread_mutex_unlock(&pbk->mutexStageDir);
    if (boTaken) {
        std::string strObject =
            "backup image: object " + std::to_string(usTbId) + " of tablespace " + std::to_string(iTsId);
        *pulRc = orcDamaged(VRKBK_RC_DAMAGED, strObject.c_str(), "a reader of that key is registered already");
        return nullptr;
    }
    if (!boStored) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    OMSGS_TRACE("Register candidat %p : usTableId=%d, iTableSpaceId=%d, flags 0x%x\n", static_cast<void*>(pcand),
                usTbId, iTsId, ulFlags);
    return pcand;
}

uint32_t vrkbkInitCandidat(pbkCandidat* pcand)
{
    // The sessions change the flags under the lock while the reader starts:
    // an unguarded change here could undo one of theirs.
    pthread_mutex_lock(&pcand->lock);
    bool boInitialized = (pcand->ulFlags & VRKBKCANDIDAT_F_INITIALIZED) != 0;
    pthread_mutex_unlock(&pcand->lock);
    if (boInitialized)
        return 0;
    int32_t iErr = 0;
    auto* pbuf = static_cast<pbkBuffer*>(othreadSemWait(&pcand->semDelivery, &pcand->chaineDelivery, &iErr));
    if (pbuf == nullptr)
        return iErr != 0 ? static_cast<uint32_t>(iErr) : _endOf(pcand, VRKBK_RC_NOT_SETUP);
    if (pbuf->iKind == VRKBKBUFFER_F_SETUP && pbuf->ulResult == 0) {
        pthread_mutex_lock(&pcand->lock);
        bool boDesc = (pcand->ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND) != 0;
        if (boDesc)
            pcand->ulFlags |= VRKBKCANDIDAT_F_INITIALIZED;
        pthread_mutex_unlock(&pcand->lock);
        if (boDesc) {
            std::free(pbuf);
            return 0;
        }
    }
    // Anything else goes back: nothing follows an end buffer, so the next
    // read meets it again.
    uint32_t ulResult = pbuf->iKind == VRKBKBUFFER_F_SETUP ? pbuf->ulResult : 0;
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pcand->semDelivery, &pcand->chaineDelivery, pbuf);
    if (ulResult == VRKTS_RC_EOF)
        return orcFail(0x0113A004, vrku466e);
    return ulResult != 0 ? ulResult : VRKBK_RC_NOT_SETUP;
}

void vrkbkStopCandidat(pbkCandidat* pcand)
{
    pbk* pbk = pcand->pbkHandle;
    pthread_mutex_lock(&pcand->lock);
    OMSGS_TRACE("StopCandidat candidat %p\n", static_cast<void*>(pcand));
    if (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) {
        pthread_mutex_unlock(&pcand->lock);
        return;
    }
    pcand->ulFlags |= VRKBKCANDIDAT_F_STOPPED;
    uint32_t ulKind = pcand->ulFlags & (VRKBKCANDIDAT_F_LF | VRKBKCANDIDAT_F_LOB);
    for (int32_t i = 0; i < pbk->iSessionsWanted; i++)
        vrkstageClose(pcand->apstage[i]);
    pthread_mutex_unlock(&pcand->lock);
    // Storing none under a present key changes no dictionary's shape: the
    // sessions may look it up meanwhile.
    pthread_mutex_lock(&pbk->mutexStageDir);
    odict* pdict = _dictOf(pbk, ulKind);
    // The key comes from the dictionary itself: replacing a value never allocates.
    if (odictLoad(pdict, _key(pcand->iTableSpaceId, pcand->usTableId)) == reinterpret_cast<uintptr_t>(pcand))
        (void)odictStore(pdict, _key(pcand->iTableSpaceId, pcand->usTableId), 0);
    pthread_mutex_unlock(&pbk->mutexStageDir);
    // One stop signal per filler that may wait: every session, and the
    // unstaging thread.
    // A stop marker memory did not allow is an end token: it stops a filler as well.
    if (ulKind == 0)
        for (int32_t i = 0; i <= pbk->iSessionsWanted; i++)
            // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
            (void)othreadSemPost(&pcand->semFree, &pcand->chaineFree, _marker(0));
}

pbkVerdict _vrkbkJudgePage(const pbkCandidat* pcand, uint8_t* pPage, uint32_t ulLimit, vrktsPageRow* prows)
{
    uint32_t ulPageSize = static_cast<uint32_t>(pcand->iPageSize);
    sqlbRestaureBits(pPage, pcand->iPageSize, pPage + VRKTS_PH_CBITS);
    // A header length other than a data page's could make the slot count
    // read as 0: only an unformatted page goes unchecked.
    if (get_be16(obytes(pPage, ulPageSize), VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED)
        return {nullptr, -1, VRKTS_ROWS_UNLISTED, {}};
    // The page loops take the rows listed here.
    pbkVerdict verdict = {nullptr, -1, VRKTS_ROWS_UNLISTED, {}};
    bool boPoolPages = pcand->iType == VRKBK_TS_DMS;
    if (vrktsCheckRecords(pPage, ulPageSize, ulLimit, &verdict.sSlot, &verdict.pzcWhy, boPoolPages, prows,
                          &verdict.usRows, &verdict.links) != 0)
        return verdict;
    return {nullptr, -1, verdict.usRows, verdict.links};
}

void _vrkbkSetJudgeLimit(pbkCandidat* pcand, uint32_t ulLimit)
{
    std::atomic_ref<uint32_t>(pcand->ulJudgeLimit).store(ulLimit, std::memory_order_release);
}

void _vrkbkDeliverPages(pbkCandidat* pcand, pbkBuffer* pbuf)
{
    pbuf->iKind = VRKBKBUFFER_F_PAGES;
    // Only when the reader is behind: it would wait for a filler that checks.
    uint32_t ulLimit = std::atomic_ref<uint32_t>(pcand->ulJudgeLimit).load(std::memory_order_acquire);
    pbuf->boJudged = ulLimit != 0 && std::atomic_ref<int32_t>(pcand->iFullWaiting).load(std::memory_order_relaxed) > 0;
    if (pbuf->boJudged)
        for (int32_t i = 0; i < pbuf->iNbPages; i++)
            pbuf->pVerdict[i] =
                _vrkbkJudgePage(pcand, pbuf->pPages + size_t(i) * size_t(pcand->iPageSize), ulLimit,
                                pbuf->pRows + size_t(i) * vrktsRowsMax(static_cast<uint32_t>(pcand->iPageSize)));
    std::atomic_ref<int32_t>(pcand->iFullWaiting).fetch_add(1, std::memory_order_relaxed);
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pcand->semDelivery, &pcand->chaineDelivery, pbuf);
}

uint32_t _vrkbkFillCandidat(pbkCandidat* pcand, int32_t iNbPages, const uint8_t* pPages)
{
    int32_t iDone = 0;
    while (iDone < iNbPages) {
        int32_t iErr = 0;
        auto* pbuf = static_cast<pbkBuffer*>(othreadSemWait(&pcand->semFree, &pcand->chaineFree, &iErr));
        if (pbuf == nullptr)
            return static_cast<uint32_t>(iErr);
        if (pbuf->iKind == VRKBKBUFFER_F_SETUP) {
            std::free(pbuf); // stopped: the rest is dropped
            return 0;
        }
        int32_t k = std::min(pbuf->iCapacity, iNbPages - iDone);
        pbuf->iNbPages = k;
        std::memcpy(pbuf->pPages, pPages + size_t(iDone) * size_t(pcand->iPageSize), size_t(k) * pcand->iPageSize);
        iDone += k;
        _vrkbkDeliverPages(pcand, pbuf);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Page readers.

uint32_t _vrkbkPointerLimit(const pbkCandidat* pcand, const vrkts* pts)
{
    return pcand->iType == VRKBK_TS_SMS && pts->ulNbPages != 0 ? pts->ulNbPages : UINT32_MAX;
}

uint8_t* vrkbkReadNextDat(vrkts* pts, uintptr_t*, uint32_t* pulRc)
{
    auto* pcand = static_cast<pbkCandidat*>(pts->pPageSource);
    pbkBuffer* pbuf = pcand->pbufCurrent;
    if (pbuf == nullptr || pbuf->iNbPages == 0) {
        if (pbuf != nullptr) {
            pcand->pbufCurrent = nullptr;
            // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
            (void)othreadSemPost(&pcand->semFree, &pcand->chaineFree, pbuf);
        }
        // The end is the reader's own: the sessions change the flag word
        // under the lock meanwhile.
        if (pcand->boEnded) {
            *pulRc = VRKTS_RC_EOF;
            return nullptr;
        }
        int32_t iErr = 0;
        pbuf = static_cast<pbkBuffer*>(othreadSemWait(&pcand->semDelivery, &pcand->chaineDelivery, &iErr));
        if (pbuf == nullptr) {
            *pulRc = iErr != 0 ? static_cast<uint32_t>(iErr) : _endOf(pcand, VRKTS_RC_EOF);
            return nullptr;
        }
        if (pbuf->iKind == VRKBKBUFFER_F_SETUP) {
            *pulRc = pbuf->ulResult;
            OMSGS_TRACE("Detected DAT_EOF or Error (0x%x) by buffer for ts %p\n", pbuf->ulResult,
                        static_cast<void*>(pts));
            std::free(pbuf);
            pcand->boEnded = true;
            // A data object comes whole: an image file cut on a buffer
            // boundary, or a DMS piece whose object header lost its type,
            // reads to its end without a fault, and only the count of page 0
            // tells the pages that never came. A reading that the catalog
            // loader ended once it had its rows is no such end.
            uint32_t ulSeen = uint32_t(pcand->iPagesDelivered) + uint32_t(pcand->iPagesUnformatted);
            pbk* pbk = pcand->pbkHandle;
            bool boCut = (std::atomic_ref<uint32_t>(pbk->ulFlags).load() & VRKBK_F_CATALOG_TABLES_FOUND) != 0 ||
                         std::atomic_ref<int32_t>(pbk->boStop).load() != 0;
            if (*pulRc == VRKTS_RC_EOF && !boCut &&
                !(_vrkbkCandidatFlags(pcand) & (VRKBKCANDIDAT_F_LF | VRKBKCANDIDAT_F_LOB)) && ulSeen < pts->ulNbPages)
                *pulRc =
                    orcDamaged(VRKBK_RC_DAMAGED, "backup image",
                               "object %u of tablespace %d: %u of the %u pages that page 0 counts are in the image",
                               static_cast<unsigned>(pcand->usTableId), pcand->iTableSpaceId, ulSeen, pts->ulNbPages);
            return nullptr;
        }
        std::atomic_ref<int32_t>(pcand->iFullWaiting).fetch_sub(1, std::memory_order_relaxed);
        pbuf->pRead = pbuf->pPages;
        pcand->pbufCurrent = pbuf;
    }
    uint8_t* pPage = pbuf->pRead;
    // Consumers pass over a slot they cannot read as they pass over an empty
    // one: the directory is checked here, or by the filler, as the container
    // reader does.
    // Kept either way: the page's rows are asked of it.
    size_t ulIndex = size_t(pPage - pbuf->pPages) / pts->ulPageSize;
    if (!pbuf->boJudged)
        pbuf->pVerdict[ulIndex] = _vrkbkJudgePage(pcand, pPage, _vrkbkPointerLimit(pcand, pts),
                                                  pbuf->pRows + ulIndex * vrktsRowsMax(pts->ulPageSize));
    const pbkVerdict verdict = pbuf->pVerdict[ulIndex];
    pbuf->pRead += pts->ulPageSize;
    pbuf->iNbPages--;
    pcand->iPagesDelivered++;
    *pulRc = 0;
    // A filler on another processor wrote the buffer: the consumer's first
    // touch of each record waits for memory. The next page is asked for now,
    // so that it arrives while this one is worked on.
    if (pbuf->iNbPages > 0)
        for (uint32_t ul = 0; ul < pts->ulPageSize; ul += 64)
            __builtin_prefetch(pbuf->pRead + ul);
    if (verdict.pzcWhy != nullptr) {
        uint32_t ulRc = 0;
        uint32_t ulPage = vrktsGetLocalPageId(pPage, &ulRc);
        *pulRc =
            orcDamaged(VRKTS_RC_REJECTED, "backup image", "page %u of object %u in tablespace %d: slot %d: %s", ulPage,
                       static_cast<unsigned>(pcand->usTableId), pcand->iTableSpaceId, verdict.sSlot, verdict.pzcWhy);
        return nullptr;
    }
    return pPage;
}

namespace {

// Pages by number from the stages of every session of the candidate: each
// page was staged by exactly one session.
uint8_t* _readAbs(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, uint32_t ulReadFlags,
                  uint32_t* pulRc)
{
    return _vrkbkReadStagedPages(static_cast<pbkCandidat*>(pts->pPageSource), pts->ulPageSize, ulPage, pBuffer,
                                 iNbPages, ulReadFlags, pulRc);
}

} // namespace

uint8_t* vrkbkReadAbsBckSMSLFPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t,
                                  uint32_t ulReadFlags, uint32_t* pulRc)
{
    return _readAbs(pts, ulPage, pBuffer, iNbPages, ulReadFlags, pulRc);
}

uint8_t* vrkbkReadAbsBckSMSLOBPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t,
                                   uint32_t ulReadFlags, uint32_t* pulRc)
{
    return _readAbs(pts, ulPage, pBuffer, iNbPages, ulReadFlags, pulRc);
}

// ---------------------------------------------------------------------------
// The creator of access objects over an image.

namespace {

vrkts* _newTs(pbk* pbk, uint32_t ulSlot)
{
    auto* pts = static_cast<vrkts*>(std::calloc(1, sizeof(vrkts)));
    if (pts == nullptr)
        return nullptr;
    pts->iTypeSource = VRKTS_SOURCE_BACKUP;
    pts->iTsType = VRKTS_TS_SMS;
    pts->pSource = pbk;
    pts->usCcsid = pbk->usCcsid;
    pts->iMapSlot = ulSlot;
    pts->funcStopPageSource = _vrkbkStopSource;
    return pts;
}

} // namespace

vrkts* vrkbkCreateTs(void* pBackup, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                     const ochar* pcharLongTs, uint32_t* pulRc)
{
    auto* pbk = static_cast<struct pbk*>(pBackup);
    *pulRc = 0;
    if (vrkbkDetermineType(pbk, sTsId) < 0) {
        // The warning's text names the partition; the table's rows are lost
        // all the same, so the code keeps the error level.
        OMSGS_TRACE("Tablespace %d not found in backup part %d\n", sTsId, pbk->iPartition);
        omsgsFMTEDO(vrku431w, pbk->iPartition);
        // The warning names no table: the error says what is lost.
        *pulRc = _vrkbkNotInImage(pbk, "tablespace %d of object %u is not in it", sTsId, static_cast<unsigned>(usTbId));
        return nullptr;
    }
    if (vrkbkDetermineType(pbk, sTsId) == VRKBK_TS_DMS)
        return _vrkbkCreateDMSTs(pbk, sTsId, usTbId, ulFlags, ulSlot, pcharLongTs, pulRc);
    vrkts* pts = _newTs(pbk, ulSlot);
    if (pts == nullptr) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    // Sub-objects first: their candidates exist when the data pages come.
    struct Sub
    {
        uint32_t ulHas, ulKind;
        vrkts** ppts;
        vrktsReadAbsoluteProc proc;
    };
    for (const Sub& sub :
         {Sub{VRKBKCANDIDAT_F_HAS_LF, VRKBKCANDIDAT_F_LF, &pts->ptsLF, vrkbkReadAbsBckSMSLFPage},
          Sub{VRKBKCANDIDAT_F_HAS_LOB, VRKBKCANDIDAT_F_LOB, &pts->ptsLOB, vrkbkReadAbsBckSMSLOBPage}}) {
        if (!(ulFlags & sub.ulHas) || *pulRc != 0)
            continue;
        vrkts* ptsSub = _newTs(pbk, ulSlot);
        *sub.ppts = ptsSub;
        if (ptsSub == nullptr) {
            *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
            break;
        }
        ptsSub->funcReadAbsolutePage = sub.proc;
        ptsSub->pPageSource = vrkbkRegisterCandidat(pbk, ptsSub, sTsId, usTbId, sub.ulKind, pulRc);
    }
    if (*pulRc == 0) {
        pts->funcReadNextDatPage = vrkbkReadNextDat;
        pts->funcPageRows = vrkbkPageRows;
        pts->funcReadAbsolutePage = vrkbkReadAbsBckSMSLFPage;
        pts->funcWaitPageSource = _vrkbkWaitSource;
        pts->funcLaunchPageSource = _vrkbkLaunchSource;
        pts->pPageSource = vrkbkRegisterCandidat(pbk, pts, sTsId, usTbId, ulFlags & VRKBKCANDIDAT_F_TO_STAGE, pulRc);
    }
    return *pulRc == 0 ? pts : _vrkbkDropAccess(pts);
}

uint8_t* _vrkbkReadStagedPages(pbkCandidat* pcand, size_t ulPageSize, uint32_t ulPage, uint8_t* pBuffer,
                               int32_t iNbPages, uint32_t ulReadFlags, uint32_t* pulRc)
{
    *pulRc = 0;
    uint8_t* pOut = pBuffer != nullptr ? pBuffer : static_cast<uint8_t*>(std::malloc(size_t(iNbPages) * ulPageSize));
    if (pOut == nullptr) {
        *pulRc = orcNoMemory(VRKBK_RC_MEMORY, "READING STAGED PAGES");
        return nullptr;
    }
    for (int32_t i = 0; i < iNbPages && *pulRc == 0; i++) {
        *pulRc = VRKSTAGE_RC_NOT_HELD;
        for (int32_t s = 0; s < pcand->pbkHandle->iSessionsWanted && *pulRc == VRKSTAGE_RC_NOT_HELD; s++) {
            pthread_mutex_lock(&pcand->lock);
            pstage* pstage = pcand->apstage[s];
            pthread_mutex_unlock(&pcand->lock);
            if (pstage != nullptr)
                *pulRc = vrkstageGetAbs(pstage, ulPage + uint32_t(i), pOut + size_t(i) * ulPageSize);
        }
    }
    if (*pulRc != 0) {
        if (pBuffer == nullptr)
            std::free(pOut);
        return nullptr;
    }
    if (ulReadFlags & VRKTS_READ_RESTORE_CBITS)
        for (int32_t i = 0; i < iNbPages; i++) {
            uint8_t* p = pOut + size_t(i) * ulPageSize;
            sqlbRestaureBits(p, static_cast<int32_t>(ulPageSize), p + VRKTS_PH_CBITS);
        }
    return pOut;
}

uint32_t _vrkbkWaitSource(void* pv)
{
    return vrkbkInitCandidat(static_cast<pbkCandidat*>(pv));
}

void _vrkbkStopSource(void* pv)
{
    vrkbkStopCandidat(static_cast<pbkCandidat*>(pv));
}

uint32_t _vrkbkLaunchSource(vrkts* pts)
{
    pbk* pbk = static_cast<pbkCandidat*>(pts->pPageSource)->pbkHandle;
    // Only the run step's table parts wait: a handle set up for no waiter
    // (the catalog's) has its dispatcher running already.
    if (!pbk->boStartInit && pbk->ulStartFailure == 0)
        return 0;
    return vrkbkWaitStart(pbk);
}

vrkts* _vrkbkDropAccess(vrkts* pts)
{
    // The candidates made stay with the handle, stopped.
    for (vrkts* p : {pts, pts->ptsLF, pts->ptsLOB})
        if (p != nullptr && p->pPageSource != nullptr)
            vrkbkStopCandidat(static_cast<pbkCandidat*>(p->pPageSource));
    std::free(pts->ptsLF);
    std::free(pts->ptsLOB);
    std::free(pts);
    return nullptr;
}

const vrktsPageRow* vrkbkPageRows(const vrkts* pts, uintptr_t, uint32_t* pulRows, vrktsPageLinks* plinks)
{
    const auto* pcand = static_cast<const pbkCandidat*>(pts->pPageSource);
    const pbkBuffer* pbuf = pcand != nullptr ? pcand->pbufCurrent : nullptr;
    if (pbuf == nullptr || pbuf->pRead == pbuf->pPages)
        return nullptr;
    // The page given last: the one before the reading place.
    size_t ulIndex = size_t(pbuf->pRead - pbuf->pPages) / pts->ulPageSize - 1;
    const pbkVerdict& verdict = pbuf->pVerdict[ulIndex];
    if (verdict.pzcWhy == nullptr)
        *plinks = verdict.links;
    if (verdict.pzcWhy != nullptr || verdict.usRows == VRKTS_ROWS_UNLISTED)
        return nullptr;
    *pulRows = verdict.usRows;
    return pbuf->pRows + ulIndex * vrktsRowsMax(pts->ulPageSize);
}
