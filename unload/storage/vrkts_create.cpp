// Access objects over containers and over backup images: creation with the
// page sources bound to the object's two slots, the start of page delivery,
// and the destroy that stops every thread of the object before it frees what
// those threads use. A backup's access objects come from the backup image
// reader, which gives its creator to this layer.
#include "vrkts.h"

#include "oassert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "vrkdat.h"
#include "vrkts_emp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

OMSGS_MODULE("$TS", "$TSD");

namespace {

vrkts* _vrktsAllocate(const char* pzcWhat, uint32_t* pulRc)
{
    auto* pts = static_cast<vrkts*>(std::calloc(1, sizeof(vrkts)));
    if (pts == nullptr) {
        OMSGS_TRACE("Memory alloc erreur on %s\n", pzcWhat);
        *pulRc = orcFail(VRKTS_RC_NO_OBJECT, vrku363e, toolsGetError(ENOMEM));
    }
    return pts;
}

// Frees an object and its sub-objects after their threads have stopped.
void _vrktsFree(vrkts* pts)
{
    if (pts == nullptr)
        return;
    for (vrkts* p : {pts->ptsLF, pts->ptsLOB, pts}) {
        if (p == nullptr)
            continue;
        vrktsEmpIteratorDestroy(p->pEmpIterator);
        p->pEmpIterator = nullptr;
        vrktsDestroyDescTable(p->pTbDesc);
        p->pTbDesc = nullptr;
    }
    std::free(pts->ptsLF);
    std::free(pts->ptsLOB);
    std::free(pts);
}

// Releases the page sources of an object over containers: the data one
// (its threads stopped and joined) and those of the sub-objects.
[[nodiscard]] uint32_t _vrktsEndContainers(vrkts* pts, int32_t iNode)
{
    uint32_t ulRc = vrkdatPSDestroy(static_cast<vrkdatPS*>(pts->pPageSource));
    pts->pPageSource = nullptr;
    // Only now: the dispatcher read the extent map through its own slot.
    vrkdatCloseFiles(static_cast<vrkdat*>(pts->pSource), iNode);
    if (pts->ptsLF != nullptr && pts->ptsLF->pPageSource != nullptr) {
        OMSGS_TRACE("Destroy de PS pour LF\n");
        vrkdatPSLobLfDestroy(static_cast<vrkdatPS*>(pts->ptsLF->pPageSource));
        pts->ptsLF->pPageSource = nullptr;
    }
    if (pts->ptsLOB != nullptr && pts->ptsLOB->pPageSource != nullptr) {
        OMSGS_TRACE("Destroy de PS pour LOB\n");
        vrkdatPSLobLfDestroy(static_cast<vrkdatPS*>(pts->ptsLOB->pPageSource));
        pts->ptsLOB->pPageSource = nullptr;
    }
    return ulRc;
}

// The long-field or LOB sub-object over its container data object. Its pages
// are read by number only; a DMS one gets its extent map from its page source.
vrkts* _vrktsCreateSub(vrkts* pts, vrkdat* pdatSub, bool boLob, uint32_t* pulRc)
{
    vrkts* ptsSub = _vrktsAllocate(boLob ? "ts online access for LOB" : "ts online access for LF", pulRc);
    if (ptsSub == nullptr)
        return nullptr;
    ptsSub->pSource = pdatSub;
    ptsSub->iTypeSource = VRKTS_SOURCE_CONTAINERS;
    ptsSub->iTsType = static_cast<uint32_t>(vrkdatDetermineType(pdatSub));
    ptsSub->iMapSlot = static_cast<uint32_t>(pdatSub->iNbConsumers);
    ptsSub->ulPageSize = pdatSub->pcontTBS->ulPageSize;
    ptsSub->ulExtentSize = pdatSub->pcontTBS->ulExtentSize;
    ptsSub->funcReadAbsolutePage = vrkdatReadAbsDatPage;
    ptsSub->boDumpMaps = pts->boDumpMaps;
    OMSGS_TRACE(boLob ? "Create a ts online access for LOB\n" : "Create a ts online access for LF\n");
    if (ptsSub->iTsType == VRKTS_TS_DMS) {
        auto* pPSDat = static_cast<vrkdatPS*>(pts->pPageSource);
        int32_t iNbExtBuf = 2 * pdatSub->iNbContainer;
        ptsSub->pPageSource = boLob ? vrkdatOpenPSLob(pPSDat, ptsSub, iNbExtBuf, pulRc)
                                    : vrkdatOpenPSLf(pPSDat, ptsSub, iNbExtBuf, pulRc);
        OMSGS_TRACE(boLob ? "After openPsLob: rc = 0x%x\n" : "After openPsLf: rc = 0x%x\n", *pulRc);
    }
    return ptsSub;
}

} // namespace

vrkts* vrktsCreateFromDat(vrkdat* pdat, uint32_t* pulRc)
{
    OASSERT(pdat != NULL);
    OASSERT(pulRc != NULL);
    *pulRc = 0;
    vrkts* pts = _vrktsAllocate("ts online access", pulRc);
    if (pts == nullptr)
        return nullptr;
    pts->pSource = pdat;
    pts->iTypeSource = VRKTS_SOURCE_CONTAINERS;
    pts->iTsType = static_cast<uint32_t>(vrkdatDetermineType(pdat));
    pts->iMapSlot = static_cast<uint32_t>(pdat->iNbConsumers);
    if (pts->iTsType == VRKTS_TS_SMS) {
        OMSGS_TRACE("Create a SMS ts online access\n");
    } else if (pts->iTsType == VRKTS_TS_DMS) {
        OMSGS_TRACE("Create a DMS ts online access\n");
    } else {
        OMSGS_TRACE("Create ts online access: unknown ts type %i\n", (int)pts->iTsType);
        *pulRc = VRKTS_RC_UNKNOWN_TS_TYPE;
        _vrktsFree(pts);
        return nullptr;
    }
    pts->funcReadNextDatPage = vrkdatReadNextDat;
    pts->funcPageRows = vrkdatPageRows;
    pts->funcReadAbsolutePage = vrkdatReadAbsDatPage;
    // Two buffers a container keep every reader busy, and three a consumer
    // let each consumer find its next extent read while it works through
    // one: it also keeps the one it emptied, to give back with the next, so
    // with two only the containers' buffers were read ahead, and consumers
    // waited for about every sixth extent.
    pts->pPageSource = vrkdatOpenPSDat(pts, 2 * pdat->iNbContainer + 3 * pdat->iNbConsumers, pulRc);
    OMSGS_TRACE("After openPsDat: rc = 0x%x\n", *pulRc);
    if (*pulRc == 0 && pdat->pdatLF != nullptr)
        pts->ptsLF = _vrktsCreateSub(pts, pdat->pdatLF, false, pulRc);
    if (*pulRc == 0 && pdat->pdatLOB != nullptr)
        pts->ptsLOB = _vrktsCreateSub(pts, pdat->pdatLOB, true, pulRc);
    // Consumers open their own handles: those of the opens' slot 0 go.
    vrkdatCloseFiles(pdat, -1);
    OMSGS_TRACE(pts->iTsType == VRKTS_TS_SMS ? "After creation of SMS ts online access: rc = 0x%x\n"
                                             : "After creation of DMS ts online access: rc = 0x%x\n",
                *pulRc);
    if (*pulRc != 0) {
        // Page sources opened before the failure go with the object.
        // The open has failed already; the page sources go whatever their end gives.
        (void)_vrktsEndContainers(pts, -1);
        _vrktsFree(pts);
        return nullptr;
    }
    return pts;
}

vrkts* vrktsCreateFromBackup(vrktsBackupCreateProc procCreate, void* pBackup, int16_t sTsId, uint16_t usTbId,
                             uint32_t ulFlags, uint32_t ulSlot, const ochar* pcharLongTs, uint32_t* pulRc)
{
    OASSERT(pulRc != NULL);
    OMSGS_TRACE("CreateFromBackup Ts:%i Tb:%i flags:%x\n", (int)sTsId, (int)usTbId, ulFlags);
    if (procCreate == nullptr) {
        char acObject[80];
        std::snprintf(acObject, sizeof acObject, "table %u of tablespace %d of the backup image",
                      static_cast<unsigned>(usTbId), static_cast<int>(sTsId));
        *pulRc = orcFail(VRKTS_RC_UNKNOWN_SOURCE, vrku347e, "open", acObject, "no backup image reader");
        return nullptr;
    }
    return procCreate(pBackup, sTsId, usTbId, ulFlags, ulSlot, pcharLongTs, pulRc);
}

uint32_t vrktsLaunchThreads(vrkts* pts)
{
    if (pts == nullptr) {
        OMSGS_TRACE("Ts online not allocated\n");
        return VRKTS_RC_NO_OBJECT;
    }
    if (pts->iTypeSource == VRKTS_SOURCE_CONTAINERS)
        return vrkdatLaunchPS(pts);
    if (pts->funcLaunchPageSource != nullptr)
        return pts->funcLaunchPageSource(pts);
    OMSGS_TRACE("Ts online access: unknown ts type source %i\n", pts->iTypeSource);
    return VRKTS_RC_UNKNOWN_SOURCE;
}

uint32_t vrktsDestroy(vrkts* pts, int32_t iNode)
{
    if (pts == nullptr)
        return 0;
    OMSGS_TRACE("Ts type %i destroy\n", pts->iTypeSource);
    uint32_t ulRc = 0;
    if (pts->iTypeSource == VRKTS_SOURCE_CONTAINERS) {
        // The threads stop before the iterators and descriptor they read go.
        ulRc = _vrktsEndContainers(pts, iNode);
    } else {
        OMSGS_TRACE("Destroy de TS pour DAT\n");
        for (vrkts* p : {pts, pts->ptsLF, pts->ptsLOB})
            if (p != nullptr && p->funcStopPageSource != nullptr && p->pPageSource != nullptr)
                p->funcStopPageSource(p->pPageSource);
    }
    _vrktsFree(pts);
    OMSGS_TRACE("Ts destroy Ok\n");
    return ulRc;
}
