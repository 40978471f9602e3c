// Container data object: the container entries of a table's data, long-field
// and LOB objects on one partition, with their file names and cache slots, and
// the mapping of an object's extents to containers for SMS and DMS. Built and
// destroyed by the table-part thread; read without locks by the readers.
#include "vrkdat.h"
#include "vrkdat_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "zalnet_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

int32_t _vrkdatSetType(const ficcontTBS* pcontTBS)
{
    return static_cast<int32_t>(pcontTBS->ulFlags & FICCONT_F_TYPE);
}

// A set whose type its table cannot be read over: the table's rows are lost.
[[nodiscard]] uint32_t _vrkdatBadType(const ficcontTBS* pcontTBS, int32_t iType, const char* pzcWhy)
{
    char acSet[64], acWhy[120];
    std::snprintf(acSet, sizeof acSet, "tablespace %d of partition %d", pcontTBS->sTbspaceId, pcontTBS->iNumNode);
    std::snprintf(acWhy, sizeof acWhy, "of type %d, %s", iType, pzcWhy);
    return orcFail(VRKDAT_RC_BAD_TS_TYPE, vrku347e, "open", acSet, acWhy);
}

vrkdatLogical2PhysicalProc _vrkdatMapping(int32_t iType)
{
    return iType == VRKDAT_TS_DMS ? _vrkdatLogical2PhysicalDMS : _vrkdatLogical2PhysicalSMS;
}

int32_t _vrkdatCount(const ficcontTBS* pcontTBS)
{
    // A set always comes with its containers: the run step reads it with a
    // container path, and the control-file reader refuses a record without one.
    OASSERT(pcontTBS->plistCont != NULL);
    OASSERT(pcontTBS->plistCont->iItemCount > 0);
    return pcontTBS->plistCont->iItemCount;
}

// The object and its entries as one zero-filled block; VRKU363E on failure.
vrkdat* _vrkdatAllocate(int32_t iNbContainer, int iStep)
{
    size_t ulSize = sizeof(vrkdat) + size_t(iNbContainer) * sizeof(vrkdatCont);
    auto* pdat = static_cast<vrkdat*>(std::calloc(1, ulSize));
    if (pdat == nullptr) {
        OMSGS_TRACE("Memory Allocation error in vrkdatCreate - %d - iNbContainer(%d)\n", iStep, iNbContainer);
        omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
        return nullptr;
    }
    pdat->aCont = reinterpret_cast<vrkdatCont*>(pdat + 1);
    pdat->iNbContainer = iNbContainer;
    return pdat;
}

// File names and slot arrays of every entry; VRKU430E on failure.
[[nodiscard]] uint32_t _vrkdatFillEntries(vrkdat* pdat, const char* pzcExtension, int iStep)
{
    int32_t iNbTotal = pdat->iNbConsumers + pdat->boDMS;
    size_t ulSlots = static_cast<size_t>(iNbTotal > 0 ? iNbTotal : 1);
    int32_t i = 0;
    for (void* pitem = pdat->pcontTBS->plistCont->pitemTop; pitem != nullptr && i < pdat->iNbContainer;
         pitem = static_cast<ficcontCont*>(pitem)->next, i++) {
        auto* pcontDef = static_cast<ficcontCont*>(pitem);
        vrkdatCont* pCont = &pdat->aCont[i];
        pCont->pcontDef = pcontDef;
        pCont->iIndex = i;
        pCont->iNode = pdat->pcontTBS->iNumNode;
        pCont->pcharFile = vrkdatBuildContainerFilename(pcontDef->pcharPath, pzcExtension, pdat->iTbId, pdat->iType);
        pCont->aboSlotLoaded = static_cast<int32_t*>(std::calloc(ulSlots, sizeof(int32_t)));
        pCont->aiSlotFile = static_cast<int32_t*>(std::calloc(ulSlots, sizeof(int32_t)));
        pCont->aiSlotExtent = static_cast<int32_t*>(std::calloc(ulSlots, sizeof(int32_t)));
        pCont->apSlotBuffer = static_cast<vrkdatExtBuf**>(std::calloc(ulSlots, sizeof(vrkdatExtBuf*)));
        if (pCont->pcharFile == nullptr || pCont->aboSlotLoaded == nullptr || pCont->aiSlotFile == nullptr ||
            pCont->aiSlotExtent == nullptr || pCont->apSlotBuffer == nullptr) {
            OMSGS_TRACE("Memory allocation error in vrkdatCreate - %d - iNbTotal(%d)\n", iStep, iNbTotal);
            return orcFail(VRKDAT_RC_MEMORY, vrku430e);
        }
        for (size_t ul = 0; ul < ulSlots; ul++)
            pCont->aiSlotExtent[ul] = -1;
    }
    return 0;
}

void _vrkdatDestroyOne(vrkdat* pdat)
{
    if (pdat == nullptr)
        return;
    int32_t iNbTotal = pdat->iNbConsumers + pdat->boDMS;
    bool boRemote = pdat->pcontTBS != nullptr && pdat->pcontTBS->boRemote;
    for (int32_t i = 0; i < pdat->iNbContainer; i++) {
        vrkdatCont* pCont = &pdat->aCont[i];
        if (pCont->pcharFile != nullptr)
            ocharDestroy(pCont->pcharFile);
        if (pCont->aiSlotFile != nullptr && pCont->aboSlotLoaded != nullptr) {
            for (int32_t j = 0; j < iNbTotal; j++) {
                if (pCont->aboSlotLoaded[j] != 1)
                    continue;
                if (boRemote) {
                    char* pzcError = nullptr;
                    // Closing a remote file after its use or failure loses nothing.
                    (void)iSOCKETcloseFile(pCont->aiSlotFile[j], &pzcError);
                } else {
                    close(pCont->aiSlotFile[j]);
                }
            }
        }
        std::free(pCont->aiSlotFile);
        std::free(pCont->aboSlotLoaded);
        std::free(pCont->aiSlotExtent);
        if (pCont->apSlotBuffer != nullptr)
            for (int32_t j = 0; j < iNbTotal; j++)
                std::free(pCont->apSlotBuffer[j]);
        std::free(pCont->apSlotBuffer);
    }
    std::free(pdat);
}

// A long-field or LOB object over a container set, with its entries.
vrkdat* _vrkdatCreateSub(const vrkdat* pdatData, ficcontTBS* pcontSet, int32_t iTsId, int32_t iTbId,
                         const char* pzcExtension, int iStep, uint32_t* pulRc)
{
    int32_t iType = _vrkdatSetType(pcontSet);
    if (iType != VRKDAT_TS_SMS && iType != VRKDAT_TS_DMS) {
        *pulRc = _vrkdatBadType(pcontSet, iType, "neither SMS nor DMS");
        return nullptr;
    }
    vrkdat* pdat = _vrkdatAllocate(_vrkdatCount(pcontSet), iStep);
    if (pdat == nullptr) {
        *pulRc = VRKDAT_RC_MEMORY;
        return nullptr;
    }
    pdat->pcontTBS = pcontSet;
    pdat->pcharInstanceUser = pdatData->pcharInstanceUser;
    pdat->iTsId = iTsId;
    pdat->iTbId = iTbId;
    pdat->iNbConsumers = pdatData->iNbConsumers;
    pdat->boDMS = pdatData->boDMS;
    pdat->iType = iType;
    pdat->procLogical2Physical = _vrkdatMapping(iType);
    const char* pzcKind = std::strcmp(pzcExtension, ".LF") == 0 ? "LF" : "LOB";
    OMSGS_TRACE("Before %s containers initialization for node %d\n", pzcKind, pcontSet->iNumNode);
    *pulRc = _vrkdatFillEntries(pdat, pzcExtension, iStep + 1);
    OMSGS_TRACE("After %s containers initialization for node %d: rc = 0x%x\n", pzcKind, pcontSet->iNumNode, *pulRc);
    if (*pulRc != 0) {
        _vrkdatDestroyOne(pdat);
        return nullptr;
    }
    return pdat;
}

} // namespace

ochar* vrkdatBuildContainerFilename(const ochar* pcharPath, const char* pzcExtension, int32_t iTbId, int32_t iType)
{
    ochar* pcharFile = ocharClone(pcharPath);
    if (pcharFile == nullptr || iType == VRKDAT_TS_DMS)
        return pcharFile;
    char acSuffix[32];
    int iLen = std::snprintf(acSuffix, sizeof acSuffix, "%cSQL%.5d%s", '/', iTbId, pzcExtension);
    if (iLen < 0 || static_cast<size_t>(iLen) >= sizeof acSuffix || ocharAppendFixedS(pcharFile, acSuffix, iLen) != 0) {
        ocharDestroy(pcharFile);
        return nullptr;
    }
    return pcharFile;
}

vrkdat* vrkdatCreate(ficcontTBS* pcontTBS, ficcontTBS* pcontTBSLong, int32_t iTsId, int32_t iTbId,
                     ochar* pcharInstanceUser, int32_t iNbConsumers, int32_t iMaxReaders, uint32_t ulTraceFlags,
                     uint32_t* pulRc)
{
    OASSERT(pcontTBS != NULL && pulRc != NULL);
    OMSGS_TRACE("vrkdatCreate TSId(%i) TBId(%i) Flags(%x) Node(%d) NbCont(%d)\n", iTsId, iTbId, ulTraceFlags,
                pcontTBS->iNumNode, pcontTBS->iNbContainers);
    int32_t iType = _vrkdatSetType(pcontTBS);
    if (iType != VRKDAT_TS_SMS && iType != VRKDAT_TS_DMS) {
        *pulRc = _vrkdatBadType(pcontTBS, iType, "neither SMS nor DMS");
        return nullptr;
    }
    // Only a DMS table keeps its long data in a tablespace of its own, a DMS
    // one too: the catalog and the control files must agree on that.
    if (pcontTBSLong != nullptr && (iType != VRKDAT_TS_DMS || _vrkdatSetType(pcontTBSLong) != VRKDAT_TS_DMS)) {
        *pulRc = _vrkdatBadType(pcontTBSLong, _vrkdatSetType(pcontTBSLong),
                                iType == VRKDAT_TS_DMS ? "holding the long values of a DMS table"
                                                       : "holding the long values of a table that is not DMS");
        return nullptr;
    }
    vrkdat* pdat = _vrkdatAllocate(_vrkdatCount(pcontTBS), 1);
    if (pdat == nullptr) {
        *pulRc = VRKDAT_RC_MEMORY;
        return nullptr;
    }
    pdat->pcontTBS = pcontTBS;
    pdat->pcharInstanceUser = pcharInstanceUser;
    pdat->iTsId = iTsId;
    pdat->iTbId = iTbId;
    pdat->iNbConsumers = iNbConsumers;
    pdat->iMaxReaders = iMaxReaders;
    pdat->iType = iType;
    pdat->boDMS = iType == VRKDAT_TS_DMS;
    pdat->procLogical2Physical = _vrkdatMapping(iType);

    OMSGS_TRACE("Before DAT containers initialization for node %d\n", pcontTBS->iNumNode);
    uint32_t ulRc = _vrkdatFillEntries(pdat, ".DAT", 2);
    OMSGS_TRACE("After DAT containers initialization for node %d: rc = 0x%x\n", pcontTBS->iNumNode, ulRc);
    if (ulRc == 0 && iType == VRKDAT_TS_SMS) {
        OMSGS_TRACE("SMS containers for node %d\n", pcontTBS->iNumNode);
        // An SMS table keeps its long data beside its rows.
        pdat->pdatLF = _vrkdatCreateSub(pdat, pcontTBS, iTsId, iTbId, ".LF", 3, &ulRc);
        if (ulRc == 0)
            pdat->pdatLOB = _vrkdatCreateSub(pdat, pcontTBS, iTsId, iTbId, ".LB", 5, &ulRc);
    } else if (ulRc == 0) {
        OMSGS_TRACE("DMS containers for node %d\n", pcontTBS->iNumNode);
        ficcontTBS* pcontLong = pcontTBSLong != nullptr ? pcontTBSLong : pcontTBS;
        // Their ids come from the table's object-table entry when the page
        // source opens.
        pdat->pdatLF = _vrkdatCreateSub(pdat, pcontLong, 0, 0, ".LF", 7, &ulRc);
        if (ulRc == 0)
            pdat->pdatLOB = _vrkdatCreateSub(pdat, pcontLong, 0, 0, ".LB", 9, &ulRc);
    }
    if (ulRc != 0) {
        vrkdatDestroy(pdat);
        pdat = nullptr;
    }
    OMSGS_TRACE("vrkdatCreate for node %d: dat = %p, rc = %d\n", pcontTBS->iNumNode, (void*)pdat, (int)ulRc);
    *pulRc = ulRc;
    return pdat;
}

void vrkdatDestroy(vrkdat* pdat)
{
    if (pdat == nullptr)
        return;
    _vrkdatDestroyOne(pdat->pdatLF);
    _vrkdatDestroyOne(pdat->pdatLOB);
    _vrkdatDestroyOne(pdat);
}

int32_t vrkdatDetermineType(const vrkdat* pdat)
{
    OASSERT(pdat != NULL && pdat->pcontTBS != NULL);
    return _vrkdatSetType(pdat->pcontTBS);
}

void _vrkdatLogical2PhysicalSMS(const vrkdat* pdat, uint32_t ulExtent, int32_t* piContainer, uint32_t* pulExtentInCont)
{
    // Worked in 64 bits: an extent number near the top of its range must not
    // wrap when the object id is added.
    int64_t llN = pdat->pcontTBS->plistCont->iItemCount;
    int64_t llT = int64_t(ulExtent) + pdat->iTbId;
    // An object id below 0 (a damaged catalog) lands in no container.
    *piContainer = llT < 0 ? -1 : static_cast<int32_t>(llT % llN);
    *pulExtentInCont = static_cast<uint32_t>(int64_t(ulExtent) / llN);
}

void _vrkdatLogical2PhysicalDMS(const vrkdat* pdat, uint32_t ulExtent, int32_t* piContainer, uint32_t* pulExtentInCont)
{
    const olist* plistMap = pdat->pcontTBS->plistMapCb;
    const ficcontMapCb* pStripe = nullptr;
    uint32_t ulFirst = 0;
    for (void* pitem = plistMap != nullptr ? plistMap->pitemTop : nullptr; pitem != nullptr;
         pitem = static_cast<ficcontMapCb*>(pitem)->next) {
        auto* pMapCb = static_cast<const ficcontMapCb*>(pitem);
        if (pMapCb->ulLastExtentInStripe >= ulExtent) {
            pStripe = pMapCb;
            break;
        }
        ulFirst = pMapCb->ulLastExtentInStripe + 1;
    }
    // The extent comes from an extent map on disk: one beyond the stripes is
    // damaged data, not a programming error.
    if (pStripe == nullptr || pStripe->ulNbContInStripe == 0) {
        omsgsDebug("Extent %u lies in no stripe of tablespace %d\n", ulExtent, pdat->iTsId);
        *piContainer = -1;
        return;
    }
    uint32_t ulRel = ulExtent - ulFirst;
    uint32_t ulContainer = pStripe->pulContId[ulRel % pStripe->ulNbContInStripe];
    uint32_t ulInCont = ulRel / pStripe->ulNbContInStripe;
    for (void* pitem = plistMap->pitemTop; pitem != pStripe; pitem = static_cast<ficcontMapCb*>(pitem)->next) {
        auto* pMapCb = static_cast<const ficcontMapCb*>(pitem);
        for (uint32_t ul = 0; ul < pMapCb->ulNbContInStripe; ul++) {
            if (pMapCb->pulContId[ul] == ulContainer) {
                ulInCont += pMapCb->ulLastExtentOnRefCont - pMapCb->ulFirstExtentOnRefCont + 1;
                break;
            }
        }
    }
    *piContainer = static_cast<int32_t>(ulContainer);
    *pulExtentInCont = ulInCont;
}
