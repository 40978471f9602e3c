// Tables of DMS tablespaces read out of a backup image: their access objects,
// and the tablespaces staged whole (ptk010, or a table with long columns).
// There the sessions stage the tablespace's page objects whole, by pool page,
// in the stages of the tablespace's consolidated candidate; after the first
// reading one thread per table reads its object-table entry, page 0 and
// extent map from those stages and hands its pages over in map order. Other
// tablespaces stream (vrkbk_dmsstream.cpp).

#include "vrkbk.h"
#include "vrkbk_extset.h"
#include "vrkbk_int.h"
#include "vrkstage.h"

#include "obytes.h"
#include "ofail.h"
#include "ochar.h"
#include "odict.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrkts.h"
#include "vrkts_emp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// The extent set never grows beyond this many pages of a tablespace.
constexpr uint64_t EXTENT_SET_PAGES = 0x1000000;

uintptr_t _key(int32_t iTsId, uint16_t usTbId)
{
    return (static_cast<uintptr_t>(static_cast<uint32_t>(iTsId) & 0xFFFF) << 16) | usTbId;
}

const pbkLOTCursor* _entry(const pbk* pbk, int32_t iTsId)
{
    for (const pbkLOTCursor* p = pbk->pLOT; p != nullptr && p->iType > 0; p++)
        if (p->sId == static_cast<int16_t>(iTsId))
            return p;
    return nullptr;
}

// A candidate that the sessions never look up: a consolidated candidate, or
// the long-field or LOB object of a DMS table. The handle owns it.
pbkCandidat* _newCandidat(pbk* pbk, const pbkLOTCursor* pentry, uint16_t usTbId, uint32_t ulFlags, uint32_t* pulRc)
{
    olistRefItem* pitem = nullptr;
    pbkCandidat* pcand = _vrkbkNewCandidat(pbk, pentry->sId, usTbId, VRKBK_TS_DMS, ulFlags, pentry->iPageSize, &pitem);
    if (pcand == nullptr) {
        *pulRc = VRKBK_RC_MEMORY;
        return nullptr;
    }
    olistAppend(pbk->plistCandidat, pitem);
    return pcand;
}

// The consolidated candidate of a tablespace, made on first use; the caller
// holds the registration lock.
pbkCandidat* _consolidated(pbk* pbk, int32_t iTsId, uint32_t* pulRc)
{
    auto* pconso = reinterpret_cast<pbkCandidat*>(odictLoad(pbk->pdictCandidat, _key(iTsId, 0)));
    if (pconso != nullptr)
        return pconso;
    const pbkLOTCursor* pentry = _entry(pbk, iTsId);
    if (pentry == nullptr || pentry->iType != VRKBK_TS_DMS) {
        *pulRc = _vrkbkNotInImage(pbk, "tablespace %d is no DMS tablespace of it", iTsId);
        return nullptr;
    }
    if ((*pulRc = _vrkbkGeometryMissing(pentry)) != 0)
        return nullptr;
    uint64_t ullPages = pentry->ullTotalPages;
    if (pentry->pPoolCb != nullptr && pentry->pPoolCb->ulPages > ullPages)
        ullPages = pentry->pPoolCb->ulPages;
    if (ullPages == 0 || ullPages > EXTENT_SET_PAGES)
        ullPages = EXTENT_SET_PAGES;
    auto ulExtent = static_cast<uint32_t>(pentry->iExtentSize);
    vrkbkExtentSet* pset = vrkbkExtentSetCreate(static_cast<uint32_t>((ullPages + ulExtent - 1) / ulExtent));
    if (pset == nullptr) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    pconso = _newCandidat(pbk, pentry, 0, 0, pulRc);
    if (pconso == nullptr) {
        vrkbkExtentSetDestroy(pset);
        return nullptr;
    }
    pconso->pextset = pset;
    // The options choose how the tablespace is read: its objects staged whole
    // (ptk010), or streamed with the tables' extent maps deciding (ptk009) or
    // the pages' object ids alone.
    if (pbk->ulFlags & VRKBK_F_DAT_EMP)
        pconso->ulFlags |= VRKBKCANDIDAT_F_WHOLE_STAGE;
    if (pbk->ulFlags & VRKBK_F_USE_EMP)
        pconso->ulFlags |= VRKBKCANDIDAT_F_USE_EMP;
    // A candidate the dictionary cannot hold would never get its pages. The
    // handle's list owns it already and releases it with the handle.
    if (odictStore(pbk->pdictCandidat, _key(iTsId, 0), reinterpret_cast<uintptr_t>(pconso)) != 1) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    OMSGS_TRACE("Consolidated candidat %p for tablespace %d\n", static_cast<void*>(pconso), iTsId);
    return pconso;
}

vrkts* _newTs(pbk* pbk, const pbkLOTCursor* pentry, uint32_t ulSlot)
{
    auto* pts = static_cast<vrkts*>(std::calloc(1, sizeof(vrkts)));
    if (pts == nullptr)
        return nullptr;
    pts->iTypeSource = VRKTS_SOURCE_BACKUP;
    pts->iTsType = VRKTS_TS_DMS;
    pts->pSource = pbk;
    pts->usCcsid = pbk->usCcsid;
    pts->iMapSlot = ulSlot;
    pts->ulPageSize = static_cast<uint32_t>(pentry->iPageSize);
    pts->ulExtentSize = static_cast<uint32_t>(pentry->iExtentSize);
    pts->funcReadAbsolutePage = vrkbkReadAbsBckDMSPage;
    pts->funcStopPageSource = _vrkbkStopSource;
    return pts;
}

} // namespace

// ---------------------------------------------------------------------------
// Access objects.

vrkts* _vrkbkCreateDMSTs(pbk* pbk, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot,
                         const ochar* pcharLongTs, uint32_t* pulRc)
{
    *pulRc = 0;
    const pbkLOTCursor* pentry = _entry(pbk, sTsId);
    if (pentry == nullptr) {
        *pulRc = _vrkbkNotInImage(pbk, "tablespace %d is not in it", sTsId);
        return nullptr;
    }
    int16_t sLongTs = sTsId;
    // The catalog's name may come blank-padded.
    std::string strLongTs;
    if (pcharLongTs != nullptr && pcharLongTs->data.pcBuffer != nullptr && pcharLongTs->iSizeUsed > 0)
        strLongTs.assign(pcharLongTs->data.pcBuffer, size_t(pcharLongTs->iSizeUsed));
    while (!strLongTs.empty() && (strLongTs.back() == ' ' || strLongTs.back() == '\0'))
        strLongTs.pop_back();
    if (!strLongTs.empty()) {
        sLongTs = vrkbkDetermineId(pbk, strLongTs.c_str(), pulRc);
        // Without that tablespace the table's long values are lost: no notice.
        if (*pulRc != 0) {
            *pulRc = _vrkbkNotInImage(pbk, "tablespace %.64s of the long values of object %u is not in it",
                                      strLongTs.c_str(), static_cast<unsigned>(usTbId));
            return nullptr;
        }
    }
    pthread_mutex_lock(&pbk->mutexStageDir);
    pbkCandidat* pconso = _consolidated(pbk, sTsId, pulRc);
    pbkCandidat* pconsoLong = pconso == nullptr ? nullptr : _consolidated(pbk, sLongTs, pulRc);
    pthread_mutex_unlock(&pbk->mutexStageDir);
    if (pconsoLong == nullptr)
        return nullptr;
    vrkts* pts = _newTs(pbk, pentry, ulSlot);
    if (pts == nullptr) {
        *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        return nullptr;
    }
    // The long objects' ids and tablespace come with the table's object-table
    // entry; until then they stand under the table's.
    const pbkLOTCursor* pentryLong = _entry(pbk, sLongTs);
    struct Sub
    {
        uint32_t ulHas, ulKind;
        vrkts** ppts;
    };
    for (const Sub& sub : {Sub{VRKBKCANDIDAT_F_HAS_LF, VRKBKCANDIDAT_F_LF, &pts->ptsLF},
                           Sub{VRKBKCANDIDAT_F_HAS_LOB, VRKBKCANDIDAT_F_LOB, &pts->ptsLOB}}) {
        if (!(ulFlags & sub.ulHas) || *pulRc != 0)
            continue;
        vrkts* ptsSub = _newTs(pbk, pentryLong, ulSlot);
        *sub.ppts = ptsSub;
        pbkCandidat* pcand = ptsSub == nullptr ? nullptr : _newCandidat(pbk, pentryLong, usTbId, sub.ulKind, pulRc);
        if (ptsSub == nullptr)
            *pulRc = orcFail(VRKBK_RC_MEMORY, vrku430e);
        if (pcand == nullptr)
            break;
        pcand->pts = ptsSub;
        pcand->pcandConso = pconsoLong;
        ptsSub->pPageSource = pcand;
    }
    if (*pulRc == 0) {
        pts->funcReadNextDatPage = vrkbkReadNextDat;
        pts->funcPageRows = vrkbkPageRows;
        pts->funcWaitPageSource = _vrkbkWaitSource;
        pts->funcLaunchPageSource = _vrkbkLaunchSource;
        auto* pcand = vrkbkRegisterCandidat(pbk, pts, sTsId, usTbId, ulFlags & VRKBKCANDIDAT_F_TO_STAGE, pulRc);
        if (pcand != nullptr) {
            pcand->pcandConso = pconso;
            pts->pPageSource = pcand;
            pthread_mutex_lock(&pbk->mutexStageDir);
            *pulRc = _vrkbkStreamRegister(pconso, pcand);
            // Long values are read by page number from their objects staged
            // whole, with the tablespaces that hold them.
            if (ulFlags & (VRKBKCANDIDAT_F_HAS_LF | VRKBKCANDIDAT_F_HAS_LOB)) {
                pconso->ulFlags |= VRKBKCANDIDAT_F_WHOLE_STAGE;
                pconsoLong->ulFlags |= VRKBKCANDIDAT_F_WHOLE_STAGE;
            }
            pthread_mutex_unlock(&pbk->mutexStageDir);
        }
    }
    return *pulRc == 0 ? pts : _vrkbkDropAccess(pts);
}

void _vrkbkDestroyDMS(pbkCandidat* pcand)
{
    _vrkbkStreamDestroy(pcand);
    vrkbkExtentSetDestroy(pcand->pextset);
    pcand->pextset = nullptr;
}

// ---------------------------------------------------------------------------
// The page reader.

uint8_t* vrkbkReadAbsBckDMSPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t,
                                uint32_t ulReadFlags, uint32_t* pulRc)
{
    auto* pcand = static_cast<pbkCandidat*>(pts->pPageSource);
    pbkCandidat* pconso = pcand->pcandConso != nullptr ? pcand->pcandConso : pcand;
    size_t ulPageSize = size_t(pconso->iPageSize);
    *pulRc = 0;
    omsgsDebug("readAbsBckDMSPage pts %p candidat %p page %lu nbpage %i\n", static_cast<void*>(pts),
               static_cast<void*>(pcand), static_cast<unsigned long>(ulPage), iNbPages);
    // Counts come from maps and descriptors on disk, as on a container.
    if (iNbPages <= 0) {
        *pulRc = orcDamaged(VRKBK_RC_DAMAGED, "backup image", "%d pages from page %u of tablespace %d", iNbPages,
                            ulPage, pconso->iTableSpaceId);
        return nullptr;
    }
    // The object's access and its tablespace's pool disagree: the image's
    // records contradict each other.
    if (ulPageSize != pts->ulPageSize) {
        *pulRc = orcDamaged(VRKBK_RC_DAMAGED, "backup image", "pages of %u bytes asked of tablespace %d, of %zu bytes",
                            pts->ulPageSize, pconso->iTableSpaceId, ulPageSize);
        return nullptr;
    }
    // Each pool page lies in the stage of the one session that read it.
    return _vrkbkReadStagedPages(pconso, ulPageSize, ulPage, pBuffer, iNbPages, ulReadFlags, pulRc);
}

// ---------------------------------------------------------------------------
// The sessions: a page object of a tablespace with wanted tables is staged
// whole, by pool page.

uint32_t _vrkbkRouteDMS(pbkSession* psession)
{
    pbk* pbk = psession->pbkHandle;
    const pbkObject& object = psession->object;
    pbkCandidat* pconso = _vrkbkLookUpCandidat(pbk, pbk->pdictCandidat, _key(object.iTbspaceId, 0));
    if (pconso == nullptr || pconso->iType != VRKBK_TS_DMS)
        return 0;
    if (object.ulObjSize % uint32_t(pconso->iPageSize) != 0)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: tablespace object of %u bytes, pages of %d",
                          static_cast<unsigned long long>(object.ullPosition), object.ulObjSize, pconso->iPageSize);
    psession->pCandidat = pconso;
    if (_vrkbkCandidatFlags(pconso) & VRKBKCANDIDAT_F_WHOLE_STAGE)
        return _vrkbkStage(psession, VRKSTAGE_F_DMS);
    // Long-field and LOB objects matter only to tablespaces staged whole.
    return object.ucType == OBJ_T_DMS_DATA ? _vrkbkStreamDMS(psession, pconso) : 0;
}

// ---------------------------------------------------------------------------
// After the first reading: one thread per table.

namespace {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// A failure of the object's map or entries: said once, with what was asked.
[[nodiscard]] uint32_t _mapFailed(const pbkCandidat* pcand, uint32_t ulRc, const char* pzcWhat)
{
    // A map that does not hold together, or an extent the image lacks (a
    // notice of the stage), is damage: the object's pages are lost.
    if (orcIsDamaged(ulRc) || orcLevel(ulRc) < 8)
        return orcDamaged(orcIsDamaged(ulRc) ? ulRc : VRKBK_RC_DAMAGED, "backup image",
                          "%s of object %d in tablespace %d", pzcWhat, pcand->usTableId, pcand->iTableSpaceId);
    char acText[200];
    std::snprintf(acText, sizeof acText, "backup image: %s of object %d in tablespace %d (0x%x)", pzcWhat,
                  pcand->usTableId, pcand->iTableSpaceId, ulRc);
    return orcFail(ulRc, vrku390e, acText);
}

// The object-table entry, page 0 and descriptor of the table, and the maps of
// its long objects, into the reader's access object: the reader waits for the
// setup marker until this is done, and touches none of it before.
[[nodiscard]] uint32_t _vrkbkDMSSetup(pbkCandidat* pcand, vrkts* pwalk, vrktsEmpIterator** ppit)
{
    pbk* pbk = pcand->pbkHandle;
    vrkts* pts = pcand->pts;
    uint32_t ulTsFlags = vrkbkDeterminepoolCbFlag(pbk, static_cast<int16_t>(pcand->iTableSpaceId));
    uint32_t ulRc = 0;
    std::unique_ptr<uint8_t, FreeDeleter> pEntry(vrktsGetObjTabEntry(pwalk, pcand->usTableId, ulTsFlags, 0, &ulRc));
    // Damage of the object table is named by its reader.
    if (pEntry == nullptr)
        return orcIsDamaged(ulRc) ? ulRc : _mapFailed(pcand, ulRc, "the object table entry");
    obytes entry(pEntry.get(), VRKTS_OBJTAB_ENTRY_SIZE);
    *ppit = vrktsEmpIteratorCreate(pwalk, get_be32(entry, VRKTS_OBJTAB_ANCHOR), &ulRc);
    if (*ppit == nullptr)
        return _mapFailed(pcand, ulRc, "the extent map");
    if (ulRc == VRKTS_RC_NO_EXTENT)
        return orcFail(VRKTS_RC_NO_TBDESC, vrku466e);
    uint32_t ulPage0 = vrktsEmpToAbs(pwalk, 0, *ppit, 0, &ulRc);
    if (ulRc == VRKTS_RC_BAD_MAP)
        return _mapFailed(pcand, ulRc, "the first extent of the extent map");
    std::unique_ptr<uint8_t, FreeDeleter> pPage(
        ulRc == 0 ? vrktsReadAbsolutePage(pwalk, ulPage0, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc) : nullptr);
    const char* pzcRead = pPage == nullptr ? "page 0" : nullptr;
    if (pPage != nullptr && (ulRc = vrktsGetDataFileHeader(pts, pPage.get())) == 0 &&
        (ulRc = vrktsGetTDirRec(pts, pPage.get())) == 0) {
        uint32_t ulDescPage = 0;
        int16_t sDescSlot = 0;
        ulRc = vrktsGetTBDesc(pts, pPage.get(), &ulDescPage, &sDescSlot, 0);
        if (ulRc == VRKTS_RC_TBDESC_ELSEWHERE) {
            if (vrktsReadAbsolutePage(pwalk, ulDescPage, pPage.get(), 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc) != nullptr)
                ulRc = vrktsGetTBDesc(pts, pPage.get(), &ulDescPage, &sDescSlot, 1);
            else
                pzcRead = "the table descriptor's page";
        }
    }
    // A page that could not be read is named where it lies; one read whole
    // without a descriptor is the descriptor's loss.
    if (ulRc != 0 && pzcRead != nullptr && !orcIsDamaged(ulRc))
        return _mapFailed(pcand, ulRc, pzcRead);
    if (ulRc != 0)
        return orcFail(ulRc, vrku466e);
    pwalk->ulNbPages = pts->ulNbPages;
    // Long objects: their own ids, tablespace and map, from the entry.
    struct Sub
    {
        vrkts* pts;
        size_t ulTsAt, ulIdAt, ulAnchorAt;
    };
    for (const Sub& sub : {Sub{pts->ptsLF, VRKTS_OBJTAB_LF_TSID, VRKTS_OBJTAB_LF_OBJID, VRKTS_OBJTAB_LF_ANCHOR},
                           Sub{pts->ptsLOB, VRKTS_OBJTAB_LOB_TSID, VRKTS_OBJTAB_LOB_OBJID, VRKTS_OBJTAB_LOB_ANCHOR}}) {
        if (sub.pts == nullptr)
            continue;
        auto* psub = static_cast<pbkCandidat*>(sub.pts->pPageSource);
        if (get_u8(entry, VRKTS_OBJTAB_FLAG) != 0)
            continue; // no long object: the table keeps none
        int32_t iTs = get_be16(entry, sub.ulTsAt);
        uint16_t usId = get_be16(entry, sub.ulIdAt);
        if (usId < 1)
            continue;
        // Its pages were staged only when its tablespace was known at creation.
        pbkCandidat* pconso = iTs == psub->pcandConso->iTableSpaceId ? psub->pcandConso
                              : iTs == pcand->iTableSpaceId          ? pcand->pcandConso
                                                                     : nullptr;
        if (pconso == nullptr || pconso->iPageSize != psub->iPageSize)
            return _mapFailed(pcand, VRKTS_RC_BAD_MAP, "the long object's tablespace");
        pthread_mutex_lock(&psub->lock);
        psub->pcandConso = pconso;
        psub->usTableId = usId;
        psub->iTableSpaceId = iTs;
        pthread_mutex_unlock(&psub->lock);
        // The anchor is in the long object's own entry, in its tablespace's
        // object table.
        std::unique_ptr<uint8_t, FreeDeleter> pLong(
            vrktsGetObjTabEntry(sub.pts, usId, vrkbkDeterminepoolCbFlag(pbk, static_cast<int16_t>(iTs)), 0, &ulRc));
        if (pLong == nullptr)
            return orcIsDamaged(ulRc) ? ulRc : _mapFailed(psub, ulRc, "the object table entry");
        sub.pts->pEmpIterator = vrktsEmpIteratorCreate(
            sub.pts, get_be32(obytes(pLong.get(), VRKTS_OBJTAB_ENTRY_SIZE), sub.ulAnchorAt), &ulRc);
        if (sub.pts->pEmpIterator == nullptr)
            return _mapFailed(psub, ulRc, "the extent map");
        ulRc = 0;
    }
    return 0;
}

// One extent's pages past the map's checks: each a data page of the table at
// its place. A page that is not is dropped and said, as the containers' reader
// does. iNb pages at pPages; returns the pages kept, in place.
int32_t _vrkbkKeepTablePages(pbkCandidat* pcand, uint8_t* pPages, int32_t iNb, uint32_t ulFirstPage, uint32_t* pulRc)
{
    size_t ulPageSize = size_t(pcand->iPageSize);
    int32_t iKept = 0;
    for (int32_t i = 0; i < iNb; i++) {
        uint8_t* pPage = pPages + size_t(i) * ulPageSize;
        uint32_t ulObjectPage = 0;
        uint16_t usObject = 0;
        uint32_t ulRc =
            vrktsValidatePage(pPage, &ulObjectPage, uint32_t(pcand->iTableSpaceId), &usObject, uint32_t(ulPageSize), 0);
        const char* pzcWhy = ulRc != 0                                   ? "not a data page of the tablespace"
                             : usObject != pcand->usTableId              ? "of another object"
                             : ulObjectPage != ulFirstPage + uint32_t(i) ? "another page number"
                                                                         : nullptr;
        if (pzcWhy != nullptr) {
            char acText[200];
            std::snprintf(acText, sizeof acText, "backup image: page %u of object %d in tablespace %d is damaged: %s",
                          ulFirstPage + uint32_t(i), pcand->usTableId, pcand->iTableSpaceId, pzcWhy);
            *pulRc = orcFail(VRKTS_RC_REJECTED, vrku390e, acText);
            continue;
        }
        if (iKept != i)
            std::memmove(pPages + size_t(iKept) * ulPageSize, pPage, ulPageSize);
        iKept++;
    }
    return iKept;
}

// The table's extents in map order, each claimed in the tablespace's extent
// set, cut at the page count, handed to the reader.
[[nodiscard]] uint32_t _vrkbkDMSWalk(pbkCandidat* pcand, vrkts* pwalk, vrktsEmpIterator* pit)
{
    pbkCandidat* pconso = pcand->pcandConso;
    vrkbkExtentSet* pset = pconso->pextset;
    uint32_t ulE = pwalk->ulExtentSize;
    uint32_t ulP = pwalk->ulNbPages;
    std::unique_ptr<uint8_t, FreeDeleter> pExtent(static_cast<uint8_t*>(std::malloc(size_t(ulE) * pwalk->ulPageSize)));
    std::vector<uint64_t> seen((size_t(pset->ulExtents) + 63) / 64);
    if (pExtent == nullptr)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    uint32_t ulRejected = 0;
    uint32_t ulH = 0; // object pages handed
    while (ulH < ulP) {
        uint32_t ulExtent = 0;
        uint32_t ulRc = vrktsGetNextExtentPos(pwalk, pit, &ulExtent);
        if (ulRc == VRKTS_RC_NO_EXTENT)
            return _mapFailed(pcand, VRKTS_RC_BAD_MAP, "the extent map ends before the page count");
        if (ulRc != 0)
            return _mapFailed(pcand, ulRc, "the extent map");
        vrkbkClaim claim = vrkbkExtentSetClaim(pset, ulExtent, pcand->usTableId);
        bool boTwice = ulExtent < pset->ulExtents && ((seen[ulExtent / 64] >> (ulExtent % 64)) & 1);
        if (claim == VRKBK_CLAIM_OUTSIDE || claim == VRKBK_CLAIM_OTHER || boTwice) {
            char acWhy[120];
            std::snprintf(acWhy, sizeof acWhy, "extent %u of the extent map (%s)", ulExtent,
                          claim == VRKBK_CLAIM_OUTSIDE ? "beyond the tablespace"
                          : boTwice                    ? "named twice"
                                                       : "another object's");
            return _mapFailed(pcand, VRKTS_RC_BAD_MAP, acWhy);
        }
        seen[ulExtent / 64] |= uint64_t(1) << (ulExtent % 64);
        int32_t iNb = static_cast<int32_t>(ulP - ulH < ulE ? ulP - ulH : ulE);
        if (vrktsReadAbsolutePage(pwalk, ulExtent * ulE, pExtent.get(), iNb, 0, 0, &ulRc) == nullptr) {
            if (ulRc == VRKSTAGE_RC_NOT_HELD)
                return _mapFailed(pcand, ulRc, "an extent missing from the image");
            return ulRc;
        }
        int32_t iKept = _vrkbkKeepTablePages(pcand, pExtent.get(), iNb, ulH, &ulRejected);
        if ((ulRc = _vrkbkFillCandidat(pcand, iKept, pExtent.get())) != 0)
            return ulRc;
        pthread_mutex_lock(&pcand->lock);
        bool boStopped = (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) != 0;
        pthread_mutex_unlock(&pcand->lock);
        if (boStopped)
            return 0;
        ulH += ulE;
    }
    // The map must end with the count: a count lowered by whole extents
    // would leave the map's last extents, and their rows, unread.
    uint32_t ulExtent = 0;
    uint32_t ulRc = vrktsGetNextExtentPos(pwalk, pit, &ulExtent);
    if (ulRc == 0)
        return _mapFailed(pcand, VRKTS_RC_BAD_MAP,
                          "the extent map holds more extents than the page count of page 0 needs");
    if (ulRc != VRKTS_RC_NO_EXTENT)
        return _mapFailed(pcand, ulRc, "the extent map");
    return ulRejected;
}

void* _vrkbkUnStagedDMSByEmpProc(void* pv)
{
    auto* pcand = static_cast<pbkCandidat*>(pv);
    pbk* pbk = pcand->pbkHandle;
    // The walk reads through an access object of its own: the reader's may go
    // once it has stopped, while this thread still runs. The reader's is
    // filled under the candidate's lock, which a stop waits for.
    vrkts walk{};
    vrktsEmpIterator* pit = nullptr;
    uint32_t ulRc = 0;
    pthread_mutex_lock(&pcand->lock);
    bool boStopped = (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) != 0;
    if (!boStopped) {
        walk.iTypeSource = VRKTS_SOURCE_BACKUP;
        walk.iTsType = VRKTS_TS_DMS;
        walk.ulPageSize = pcand->pts->ulPageSize;
        walk.ulExtentSize = pcand->pts->ulExtentSize;
        walk.funcReadAbsolutePage = vrkbkReadAbsBckDMSPage;
        walk.pPageSource = pcand;
        walk.pSource = pbk;
        ulRc = _vrkbkDMSSetup(pcand, &walk, &pit);
        // The flag goes before the marker: the reader that takes it looks.
        if (ulRc == 0)
            pcand->ulFlags |= VRKBKCANDIDAT_F_TDESCREC_FOUND | VRKBKCANDIDAT_F_READY;
    }
    pthread_mutex_unlock(&pcand->lock);
    if (ulRc == 0 && !boStopped) {
        ulRc = _vrkbkPostMarker(pcand, 0);
        // The thread's last net: an allocation that throws ends the walk
        // with its message, never the process.
        try {
            if (ulRc == 0)
                ulRc = _vrkbkDMSWalk(pcand, &walk, pit);
        } catch (const std::bad_alloc&) {
            ulRc = orcNoMemory(VRKBK_RC_MEMORY, "READING BACK STAGED EXTENTS");
        }
    }
    vrktsEmpIteratorDestroy(pit);
    OMSGS_TRACE("Unstaged DMS candidat %p: 0x%x\n", static_cast<void*>(pcand), ulRc);
    pcand->ulUnstagingResult = ulRc;
    // A marker memory did not allow reaches the reader as an end token with its failure.
    (void)_vrkbkPostMarker(pcand, ulRc != 0 ? ulRc : VRKTS_RC_EOF);
    othreadStackPost(&pbk->semEndedUnstaging, &pbk->stackEndedUnstaging, pcand);
    return nullptr;
}

} // namespace

uint32_t _vrkbkDiscardDMS(pbk* pbk)
{
    std::vector<std::pair<uintptr_t, pbkCandidat*>> conso, tables;
    odictCursor cursor;
    odictCursorInit(&cursor, pbk->pdictCandidat);
    uintptr_t ulKey = 0, ulValue = 0;
    while (_vrkbkNextCandidat(pbk, &cursor, &ulKey, &ulValue)) {
        auto* pcand = reinterpret_cast<pbkCandidat*>(ulValue);
        if (pcand != nullptr && pcand->iType == VRKBK_TS_DMS)
            (pcand->usTableId == 0 ? conso : tables).emplace_back(ulKey, pcand);
    }
    odictCursorDestroy(&cursor);
    // Every stage is complete before any table thread reads it; a second
    // reading serves no DMS tablespace.
    for (auto& [k, pconso] : conso) {
        for (int32_t s = 0; s < pbk->iSessionsWanted; s++)
            vrkstageClose(pconso->apstage[s]);
        _vrkbkReplaceCandidat(pbk, pbk->pdictCandidat, k, nullptr);
        _vrkbkStreamDrop(pconso);
    }
    uint32_t ulR = 0;
    for (auto& [k, pcand] : tables) {
        _vrkbkReplaceCandidat(pbk, pbk->pdictCandidat, k, nullptr);
        OMSGS_TRACE("Loop1 - candidat %p\n", static_cast<void*>(pcand));
        if (!(pcand->pcandConso->ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE)) {
            // Streamed: every page it will get went to it during the reading.
            uint32_t ulRc = _vrkbkStreamEnd(pcand);
            if (ulRc != 0) {
                // The dispatcher's end buffer reaches it instead.
                _vrkbkReplaceCandidat(pbk, pbk->pdictCandidat, k, pcand);
                if (ulR == 0)
                    ulR = ulRc;
            }
            continue;
        }
        if (pthread_create(&pcand->threadUnstaging, nullptr, _vrkbkUnStagedDMSByEmpProc, pcand) != 0) {
            // A marker memory did not allow reaches the reader as an end token with its failure.
            (void)_vrkbkPostMarker(pcand, VRKBK_RC_START);
            ulR = VRKBK_RC_START;
            continue;
        }
        pbk->iUnstagingThreads++;
    }
    return ulR;
}
