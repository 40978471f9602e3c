// Opening and closing the page sources of a table object read from its
// containers: the extent and page sizes, for DMS the table's object-table
// entry and extent map, and the table descriptor on the data object's page 0.
// All reads go through cache slot 0, before any reader or consumer runs.
#include "vrkdat.h"

#include "oassert.h"
#include "obytes.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "vrkts.h"
#include "vrkdat_int.h"
#include "vrkts_emp.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

vrkdatPS* _vrkdatNewPS(vrkts* pts, const char* pzcKind, uint32_t* pulRc)
{
    auto* pPS = static_cast<vrkdatPS*>(std::calloc(1, sizeof(vrkdatPS)));
    if (pPS == nullptr) {
        OMSGS_TRACE("PS %s allocation error\n", pzcKind);
        *pulRc = orcFail(VRKDAT_RC_MEMORY, vrku363e, toolsGetError(ENOMEM));
        return nullptr;
    }
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    pPS->pdat = pdat;
    pPS->pts = pts;
    // The control file's reader took only these sizes.
    uint32_t ulN = 0, ulL = 0;
    OASSERT(vrktsEmpEntries(pdat->pcontTBS->ulPageSize, &ulN, &ulL));
    OASSERT(pdat->pcontTBS->ulExtentSize >= FICCONT_EXTENT_MIN && pdat->pcontTBS->ulExtentSize <= FICCONT_EXTENT_MAX);
    pts->ulExtentSize = pdat->pcontTBS->ulExtentSize;
    pts->ulPageSize = pdat->pcontTBS->ulPageSize;
    pPS->ulExtentBytes = pts->ulExtentSize * pts->ulPageSize;
    return pPS;
}

// Every file of a local DMS set holds its header pages and an extent at least,
// as its record says: the extent map and the readers size their buffers by
// the extent. VRKU347E and the file tool's code or VRKDAT_RC_SHORT_READ.
[[nodiscard]] uint32_t _vrkdatCheckDmsFiles(const vrkts* pts)
{
    auto* pdat = static_cast<const vrkdat*>(pts->pSource);
    if (pdat->pcontTBS->boRemote)
        return 0;
    for (int32_t i = 0; i < pdat->iNbContainer; i++) {
        const vrkdatCont* pCont = &pdat->aCont[i];
        uint32_t ulRc = 0;
        int64_t llSize = toolsSizeFile(_vrkdatFileName(pCont), &ulRc, 1, 1);
        if (llSize < 0)
            return ulRc;
        int64_t llNeeded = (int64_t(pCont->pcontDef->ulNbHeaderPages) + pts->ulExtentSize) * pts->ulPageSize;
        if (llSize < llNeeded)
            return orcDamaged(VRKDAT_RC_SHORT_READ, _vrkdatFileName(pCont),
                              "%lld bytes, less than %u header pages and one extent of %u pages", (long long)llSize,
                              pCont->pcontDef->ulNbHeaderPages, pts->ulExtentSize);
    }
    return 0;
}

// The page count of the data file header against what holds the pages: the
// extent arithmetic of the page source and the files of a local SMS set. A count beyond them is a damaged header; taken
// on trust it would either read nothing (a count that wraps the extent count)
// or fail late after rows were written.
uint32_t _vrkdatCheckPageCount(vrkts* pts)
{
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    const char* pzcFile = _vrkdatFileName(&pdat->aCont[0]);
    uint32_t ulLast = pts->ulNbPages - 1;
    uint64_t ullExtents = uint64_t(ulLast) / pts->ulExtentSize + 1;
    if (ullExtents > uint64_t(INT32_MAX))
        return orcDamaged(VRKDAT_RC_PAGE_REJECTED, pzcFile,
                          "page 0 of object %d in tablespace %d: a page count of %u needs %llu extents of %u pages",
                          pdat->iTbId, pdat->iTsId, pts->ulNbPages, (unsigned long long)ullExtents, pts->ulExtentSize);
    if (pdat->pcontTBS->boRemote)
        return 0;
    // A DMS count beyond the extent map is met by the dispatcher, which
    // walks the map: a map page may hold fewer entries than it could.
    if (pdat->iType == VRKDAT_TS_DMS)
        return 0;
    // SMS: the file that holds the last page must reach it.
    int32_t iContainer = -1;
    uint32_t ulInCont = 0;
    pdat->procLogical2Physical(pdat, uint32_t(ullExtents - 1), &iContainer, &ulInCont);
    if (iContainer < 0 || iContainer >= pdat->iNbContainer)
        return orcDamaged(VRKDAT_RC_NO_STRIPE, pzcFile, "object %d in tablespace %d: its extents land in no container",
                          pdat->iTbId, pdat->iTsId);
    uint32_t ulRc = 0;
    // The file that holds the last page reaches it; every other file holds
    // its last extent of the count whole, or the scan would fail late, after
    // rows were written.
    int32_t iLastContainer = iContainer;
    uint64_t ullLastNeeded =
        (uint64_t(ulInCont) * pts->ulExtentSize + ulLast % pts->ulExtentSize + 1) * pts->ulPageSize;
    // A count lowered by whole extents leaves every file longer than it
    // says: no page past the count is read, and the rows there would be lost
    // without a word. Each file's last extent of the count is among the last
    // extents, one per container; a file may end anywhere in it.
    int32_t iNb = pdat->iNbContainer;
    uint64_t ullFrom = ullExtents > uint64_t(iNb) ? ullExtents - uint64_t(iNb) : 0;
    for (int32_t i = 0; i < iNb; i++) {
        uint64_t ullAllowed = 0;
        for (uint64_t x = ullFrom; x < ullExtents; x++) {
            pdat->procLogical2Physical(pdat, uint32_t(x), &iContainer, &ulInCont);
            if (iContainer == i)
                ullAllowed =
                    std::max<uint64_t>(ullAllowed, (uint64_t(ulInCont) + 1) * pts->ulExtentSize * pts->ulPageSize);
        }
        uint64_t ullNeeded = i == iLastContainer ? ullLastNeeded : ullAllowed;
        int64_t llHas = toolsSizeFile(_vrkdatFileName(&pdat->aCont[i]), &ulRc, 0, 1);
        if (llHas >= 0 && uint64_t(llHas) < ullNeeded)
            return orcDamaged(VRKDAT_RC_SHORT_READ, _vrkdatFileName(&pdat->aCont[i]),
                              "a page count of %u for object %d in tablespace %d needs %lld bytes, the file has %lld",
                              pts->ulNbPages, pdat->iTbId, pdat->iTsId, (long long)ullNeeded, (long long)llHas);
        if (llHas >= 0 && llHas != INT64_MAX && uint64_t(llHas) > ullAllowed)
            return orcDamaged(VRKDAT_RC_PAGE_REJECTED, _vrkdatFileName(&pdat->aCont[i]),
                              "page 0 of object %d in tablespace %d counts %u pages, and this file holds %lld bytes "
                              "where the count gives it %llu",
                              pdat->iTbId, pdat->iTsId, pts->ulNbPages, (long long)llHas,
                              (unsigned long long)ullAllowed);
    }
    return 0;
}

// One page by number into a new buffer, slot 0, check bits restored; the
// page alone, not its extent.
uint8_t* _vrkdatReadPage(vrkts* pts, uint32_t ulPage, uint32_t* pulRc)
{
    return vrktsReadAbsolutePage(pts, ulPage, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS | VRKDAT_READ_PAGES_ONLY, pulRc);
}

// Data file header, table directory and table descriptor of page 0; a
// descriptor continued on another page is read from there.
[[nodiscard]] uint32_t _vrkdatReadDescriptor(vrkts* pts, const uint8_t* pPage0)
{
    uint32_t ulRc = vrktsGetDataFileHeader(pts, pPage0);
    if (ulRc == 0)
        ulRc = vrktsGetTDirRec(pts, pPage0);
    if (ulRc != 0)
        return ulRc;
    uint32_t ulPage = 0;
    int16_t sSlot = 0;
    ulRc = vrktsGetTBDesc(pts, pPage0, &ulPage, &sSlot, 0);
    if (ulRc != VRKTS_RC_TBDESC_ELSEWHERE)
        return ulRc;
    ulRc = 0;
    uint8_t* pPage = _vrkdatReadPage(pts, ulPage, &ulRc);
    if (pPage == nullptr)
        return ulRc;
    ulRc = vrktsGetTBDesc(pts, pPage, &ulPage, &sSlot, 1);
    std::free(pPage);
    return ulRc;
}

// The extent map iterator of a DMS object from its object-table entry (the
// anchor at byte offset ulAnchorAt), and the entry itself for the caller's
// look at the long-object ids when pEntryOut is given.
[[nodiscard]] uint32_t _vrkdatOpenMap(vrkts* pts, uint16_t usObjectId, size_t ulAnchorAt, uint8_t** ppEntryOut)
{
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    uint32_t ulRc = 0;
    uint8_t* pEntry = vrktsGetObjTabEntry(pts, usObjectId, pdat->pcontTBS->ulFlags, 0, &ulRc);
    OMSGS_TRACE("After having converted objtab: rc = 0x%x\n", ulRc);
    if (pEntry == nullptr)
        return ulRc;
    obytes entry(pEntry, VRKTS_OBJTAB_ENTRY_SIZE);
    uint32_t ulAnchor = get_be32(entry, ulAnchorAt);
    pts->pEmpIterator = vrktsEmpIteratorCreate(pts, ulAnchor, &ulRc);
    // An object without extents has an empty map; its walk ends at once.
    if (ulRc == VRKTS_RC_NO_EXTENT)
        ulRc = 0;
    if (ulRc == VRKTS_RC_BAD_MAP)
        ulRc = orcDamaged(ulRc, _vrkdatFileName(&pdat->aCont[0]),
                          "extent map of object %u in tablespace %d from pool page %u: its first pages are no map "
                          "of their entries",
                          usObjectId, pdat->iTsId, ulAnchor);
    if (ppEntryOut != nullptr && ulRc == 0)
        *ppEntryOut = pEntry;
    else
        vrktsObjTabDestroy(pEntry);
    return ulRc;
}

vrkdatPS* _vrkdatOpenPSLong(vrkts* ptsSub, size_t ulAnchorAt, const char* pzcKind, uint32_t* pulRc)
{
    OASSERT(ptsSub != NULL && ptsSub->pSource != NULL && pulRc != NULL);
    *pulRc = 0;
    vrkdatPS* pPS = _vrkdatNewPS(ptsSub, pzcKind, pulRc);
    if (pPS == nullptr)
        return nullptr;
    auto* pdat = static_cast<vrkdat*>(ptsSub->pSource);
    if (ptsSub->iTsType != VRKTS_TS_DMS)
        return pPS;
    ptsSub->pPageSource = pPS;
    *pulRc = _vrkdatCheckDmsFiles(ptsSub);
    // A table without such an object has id 0: nothing to open.
    if (*pulRc == 0 && pdat->iTbId >= 1)
        *pulRc = _vrkdatOpenMap(ptsSub, static_cast<uint16_t>(pdat->iTbId), ulAnchorAt, nullptr);
    if (*pulRc != 0) {
        vrkdatPSLobLfDestroy(pPS);
        ptsSub->pPageSource = nullptr;
        return nullptr;
    }
    return pPS;
}

} // namespace

vrkdatPS* vrkdatOpenPSDat(vrkts* pts, int32_t iNbExtBuf, uint32_t* pulRc)
{
    OASSERT(pts != NULL && pts->pSource != NULL && pulRc != NULL);
    *pulRc = 0;
    OMSGS_TRACE("Starting openPSDat: nbextbuf = %d\n", iNbExtBuf);
    vrkdatPS* pPS = _vrkdatNewPS(pts, "Dat", pulRc);
    if (pPS == nullptr)
        return nullptr;
    pPS->iNbExtBuf = iNbExtBuf;
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    pts->pPageSource = pPS;

    uint32_t ulPage0 = 0;
    if (pts->iTsType == VRKTS_TS_DMS) {
        uint8_t* pEntry = nullptr;
        *pulRc = _vrkdatCheckDmsFiles(pts);
        if (*pulRc == 0)
            *pulRc = _vrkdatOpenMap(pts, static_cast<uint16_t>(pdat->iTbId), VRKTS_OBJTAB_ANCHOR, &pEntry);
        if (*pulRc == 0) {
            obytes entry(pEntry, VRKTS_OBJTAB_ENTRY_SIZE);
            if (get_u8(entry, VRKTS_OBJTAB_FLAG) == 0) {
                if (pdat->pdatLF != nullptr) {
                    pdat->pdatLF->iTsId = get_be16(entry, VRKTS_OBJTAB_LF_TSID);
                    pdat->pdatLF->iTbId = get_be16(entry, VRKTS_OBJTAB_LF_OBJID);
                }
                if (pdat->pdatLOB != nullptr) {
                    pdat->pdatLOB->iTsId = get_be16(entry, VRKTS_OBJTAB_LOB_TSID);
                    pdat->pdatLOB->iTbId = get_be16(entry, VRKTS_OBJTAB_LOB_OBJID);
                }
            }
            vrktsObjTabDestroy(pEntry);
            // Page 0 is the first page of the object's first extent.
            ulPage0 = vrktsEmpToAbs(pts, 0, pts->pEmpIterator, 0, pulRc);
            if (*pulRc == VRKTS_RC_BAD_MAP)
                *pulRc = orcDamaged(VRKTS_RC_BAD_MAP, _vrkdatFileName(&pdat->aCont[0]),
                                    "extent map of object %d in tablespace %d: no first extent of the object",
                                    pdat->iTbId, pdat->iTsId);
        }
    }
    uint8_t* pPage0 = nullptr;
    if (*pulRc == 0) {
        pPage0 = _vrkdatReadPage(pts, ulPage0, pulRc);
        OMSGS_TRACE("After having read page 0: rc = 0x%x\n", *pulRc);
        if (pPage0 != nullptr) {
            *pulRc = _vrkdatReadDescriptor(pts, pPage0);
            std::free(pPage0);
            // Page 0 was read whole: a header or descriptor it lacks is damage
            // of the object, named as such; anything else keeps its own code.
            if (*pulRc == VRKTS_RC_NO_TBDESC)
                *pulRc = orcDamaged(VRKTS_RC_NO_TBDESC, _vrkdatFileName(&pdat->aCont[0]),
                                    "page 0 of object %d in tablespace %d: no usable data file header, table "
                                    "directory or table descriptor",
                                    pdat->iTbId, pdat->iTsId);
            else if (*pulRc != 0)
                omsgsFMTEDO(vrku466e);
            else
                *pulRc = _vrkdatCheckPageCount(pts);
        }
    }
    if (*pulRc != 0) {
        // The open has failed already; the page source goes whatever its end gives.
        (void)vrkdatPSDestroy(pPS);
        pts->pPageSource = nullptr;
        pPS = nullptr;
    }
    OMSGS_TRACE("Ending openPSDat: pdatPS = %p, rc = 0x%x\n", (void*)pPS, *pulRc);
    return pPS;
}

vrkdatPS* vrkdatOpenPSLf(vrkdatPS*, vrkts* ptsLF, int32_t, uint32_t* pulRc)
{
    return _vrkdatOpenPSLong(ptsLF, VRKTS_OBJTAB_LF_ANCHOR, "Lf", pulRc);
}

vrkdatPS* vrkdatOpenPSLob(vrkdatPS*, vrkts* ptsLOB, int32_t, uint32_t* pulRc)
{
    return _vrkdatOpenPSLong(ptsLOB, VRKTS_OBJTAB_LOB_ANCHOR, "Lob", pulRc);
}

uint32_t vrkdatPSDestroy(vrkdatPS* pPS)
{
    if (pPS == nullptr)
        return 0;
    uint32_t ulRc = 0;
    if (pPS->boDispatcher) {
        // The dispatcher may wait for a free buffer that no consumer will
        // give back: the stop word and the end token on the free queue end it.
        std::atomic_ref<int32_t>(pPS->boStop).store(1);
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pPS->semFree, pPS->pchaineFree, nullptr);
        OMSGS_TRACE("Before join tidDispatcher tid = %ld\n", (long)pPS->tidDispatcher);
        void* pvExit = nullptr;
        pthread_join(pPS->tidDispatcher, &pvExit);
        OMSGS_TRACE("After join tidDispatcher\n");
        pPS->boDispatcher = 0;
        ulRc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pvExit));
    }
    // Consumers have stopped: a failure one of them met after the dispatcher
    // ended counts too.
    if (pPS->boMutexEnd) {
        uint32_t ulError = _vrkdatGetError(pPS);
        if (ulError != 0)
            ulRc = ulError;
    }
    _vrkdatUnlaunch(pPS);
    if (pPS->boMutexEnd)
        pthread_mutex_destroy(&pPS->mutexEnd);
    std::free(pPS->pObjTab);
    std::free(pPS);
    OMSGS_TRACE("PSDestroy ended\n");
    return ulRc;
}

void vrkdatPSLobLfDestroy(vrkdatPS* pPS)
{
    std::free(pPS);
}
