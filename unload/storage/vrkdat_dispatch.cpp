// Read dispatcher: walks the extents of a table object in page order (SMS by
// number, DMS through its extent map), maps each to a container and an extent
// in it, and posts the order in a free extent buffer to the reader of that
// container. The free buffers come back from the consumers, so their number
// bounds the read-ahead. At the end, or when told to stop, it ends and joins
// the readers and only then posts the end for the consumers: by then every
// buffer a reader filled is on the full queue.
#include "vrkdat.h"

#include "oassert.h"
#include "ochaine.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrk3ficcont.h"
#include "vrkdat_int.h"
#include "vrkts.h"
#include "vrkts_emp.h"

#include <atomic>
#include <cstdio>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

bool _vrkdatStopAsked(vrkdatPS* pPS)
{
    return std::atomic_ref<int32_t>(pPS->boStop).load() != 0;
}

// The walk cannot give the object's extents: the pages after it are lost. A
// map that does not hold together is damaged input; a failed read is not.
void _vrkdatMapFailed(vrkdatPS* pPS, uint32_t ulRc, int32_t iOrdered, const char* pzcWhy)
{
    const vrkdat* pdat = pPS->pdat;
    // An extent number comes from the extent map on disk: one that lies in
    // no container is the map's damage, as a bad map page is.
    if (ulRc == VRKTS_RC_BAD_MAP || ulRc == VRKDAT_RC_NO_STRIPE) {
        _vrkdatSetError(pPS, orcDamaged(ulRc, _vrkdatFileName(&pdat->aCont[0]),
                                        "extent map of object %d in tablespace %d after extent %d: %s", pdat->iTbId,
                                        pdat->iTsId, iOrdered, pzcWhy));
        return;
    }
    char acText[200];
    std::snprintf(acText, sizeof acText, "extents of object %d in tablespace %d after extent %d: %s", pdat->iTbId,
                  pdat->iTsId, iOrdered, pzcWhy);
    _vrkdatSetError(pPS, orcFail(ulRc, vrku390e, acText));
}

// Ends every reader, joins them, and gives the last non-zero exit value.
[[nodiscard]] uint32_t _vrkdatEndReaders(vrkdatPS* pPS)
{
    OMSGS_TRACE("Start Reader Kill Posting\n");
    for (int32_t r = 0; r < pPS->iNbReaders; r++) {
        vrkdatReader* pr = pPS->apThreadData[r];
        OMSGS_TRACE(" Post Kill Action for Reader tid %ld\n", (long)pr->tid);
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pr->threadSemAction, pr->pchaineAction, nullptr);
    }
    OMSGS_TRACE("Wait for reader to die (nb = %d)\n", pPS->iNbReaders);
    uint32_t ulExit = 0;
    for (int32_t r = 0; r < pPS->iNbReaders; r++) {
        vrkdatReader* pr = pPS->apThreadData[r];
        void* pvExit = nullptr;
        OMSGS_TRACE("Before join Reader tid = %ld\n", (long)pr->tid);
        pthread_join(pr->tid, &pvExit);
        OMSGS_TRACE("After join Reader tid = %ld\n", (long)pr->tid);
        pr->boStarted = 0;
        // Watched while the dispatcher runs.
        std::atomic_ref<int32_t>(pPS->iNbReadersAlive).fetch_sub(1, std::memory_order_release);
        uint32_t ulRc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pvExit));
        if (ulRc != 0)
            ulExit = ulRc;
    }
    return ulExit;
}

} // namespace

void* _vrkdatReadDispatcher(void* pvPS)
{
    auto* pPS = static_cast<vrkdatPS*>(pvPS);
    vrkts* pts = pPS->pts;
    vrkdat* pdat = pPS->pdat;
    OMSGS_TRACE("Start Read Dispatcher: pid = %ld\n", (long)pthread_self());
    bool boDMS = pdat->iType == VRKDAT_TS_DMS;

    // DMS extents come from the extent map in object order; the n-th holds
    // the object pages from n x the extent size on. Extents past the page
    // count hold nothing to deliver and are not read.
    uint32_t ulRc = 0;
    uint32_t ulExtent = 0;
    if (boDMS)
        ulRc = pts->pEmpIterator != nullptr ? vrktsGetNextExtentPos(pts, pts->pEmpIterator, &ulExtent)
                                            : VRKTS_RC_NO_EXTENT;
    int32_t iOrdered = 0;
    bool boStopped = false;
    bool boReported = false;
    while (ulRc == 0 && iOrdered < pPS->iNbExtents) {
        uint32_t ulObjectExtent = boDMS ? ulExtent : static_cast<uint32_t>(iOrdered);
        int32_t iContainer = -1;
        uint32_t ulInCont = 0;
        pdat->procLogical2Physical(pdat, ulObjectExtent, &iContainer, &ulInCont);
        if (iContainer < 0 || iContainer >= pdat->iNbContainer)
            ulRc = VRKDAT_RC_NO_STRIPE;
        if (ulRc != 0) {
            _vrkdatMapFailed(pPS, ulRc, iOrdered, "an extent lies in no container");
            boReported = true;
            break;
        }
        omsgsDebug("Demande de traitement de l'extent\n");
        // Once the scan has failed its end code is decided: reading on would
        // only add failures, as many as a damaged page count asks for.
        if (_vrkdatGetError(pPS) != 0) {
            OMSGS_TRACE("Scan failed: no further order\n");
            boReported = true;
            break;
        }
        vrkdatExtBuf* pBuf = nullptr;
        if (!_vrkdatStopAsked(pPS)) {
            int32_t iErr = 0;
            pBuf = static_cast<vrkdatExtBuf*>(othreadSemWait(&pPS->semFree, pPS->pchaineFree, &iErr));
        }
        if (pBuf == nullptr || _vrkdatStopAsked(pPS)) {
            OMSGS_TRACE("Stop Requested detected\n");
            boStopped = true;
            break;
        }
        pBuf->llOffset = int64_t(ulInCont) * pPS->ulExtentBytes;
        pBuf->lBytesToRead = static_cast<int32_t>(pPS->ulBufferBytes);
        pBuf->iContainer = iContainer;
        pBuf->ulFirstPage = static_cast<uint32_t>(iOrdered) * pts->ulExtentSize;
        omsgsDebug("Dispatch Read of container #%i, Extent #%i\n", iContainer, (int)ulInCont);
        vrkdatReader* pr = pPS->apThreadContainerMap[iContainer];
        // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
        (void)othreadSemPost(&pr->threadSemAction, pr->pchaineAction, pBuf);
        iOrdered++;
        if (boDMS && iOrdered < pPS->iNbExtents)
            ulRc = vrktsGetNextExtentPos(pts, pts->pEmpIterator, &ulExtent);
    }
    // The map must end with the count: a count lowered by whole extents
    // would leave the map's last extents, and their rows, unread.
    if (boDMS && !boStopped && !boReported && ulRc == 0 && iOrdered == pPS->iNbExtents && _vrkdatGetError(pPS) == 0 &&
        (ulRc = vrktsGetNextExtentPos(pts, pts->pEmpIterator, &ulExtent)) == 0) {
        char acWhy[120];
        std::snprintf(acWhy, sizeof acWhy,
                      "the map holds more extents than the %d that the page count %u of page 0 needs", pPS->iNbExtents,
                      pts->ulNbPages);
        _vrkdatMapFailed(pPS, VRKTS_RC_BAD_MAP, iOrdered, acWhy);
        boReported = true;
    }
    if (!boStopped && !boReported && ulRc == VRKTS_RC_NO_EXTENT) {
        // A map that ends before the page count leaves pages unread.
        ulRc = 0;
        if (iOrdered < pPS->iNbExtents) {
            char acWhy[96];
            std::snprintf(acWhy, sizeof acWhy, "the extent map ends, the page count needs %d", pPS->iNbExtents);
            _vrkdatMapFailed(pPS, VRKTS_RC_BAD_MAP, iOrdered, acWhy);
        }
    } else if (!boStopped && ulRc != 0 && !boReported) {
        _vrkdatMapFailed(pPS, ulRc, iOrdered, "the extent map cannot be read");
    }
    OMSGS_TRACE("Read Dispatcher found EOF (0x%x) or rc (0x%x)\n", ulRc, _vrkdatGetError(pPS));
    // In place before the end is posted: consumers read it when they take it.
    pPS->pchaineFull->pData = reinterpret_cast<void*>(uintptr_t(VRKTS_RC_EOF));
    uint32_t ulExit = _vrkdatEndReaders(pPS);
    // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
    (void)othreadSemPost(&pPS->semFull, pPS->pchaineFull, nullptr);
    uint32_t ulError = _vrkdatGetError(pPS);
    if (ulError != 0)
        ulExit = ulError;
    OMSGS_TRACE("End Read Dispatcher: pid = %ld\n", (long)pthread_self());
    return reinterpret_cast<void*>(uintptr_t(ulExit));
}
