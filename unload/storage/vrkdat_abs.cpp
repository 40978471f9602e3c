// Pages by number from the containers of a table object: the object table,
// page 0, extent-map pages and long-field and LOB pages. Each caller owns one
// cache slot per container entry (its handle, its extent buffer and the extent
// the buffer holds), so concurrent callers share nothing and take no lock.
#include "vrkdat.h"

#include "oassert.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "otools.h"
#include "vrk3ficcont.h"
#include "vrk3tools.h"
#include "vrkdat_int.h"
#include "vrkts.h"
#include "zalnet_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

OMSGS_MODULE("$DAT", "$DATD");

namespace {

// The container's file size as the daemon gave it; several slots' threads
// may set it, all with the same value.
std::atomic_ref<int64_t> _vrkdatRemoteSize(vrkdatCont* pCont)
{
    return std::atomic_ref<int64_t>(pCont->llFileSize);
}

// Opens the slot's handle: the local file, or a daemon connection to it; the
// file's size goes to *pllSize (INT64_MAX when it cannot be known).
[[nodiscard]] uint32_t _vrkdatOpenSlot(const vrkdat* pdat, vrkdatCont* pCont, int32_t iSlot, int64_t* pllSize)
{
    uint32_t ulRc = 0;
    *pllSize = INT64_MAX;
    if (!pdat->pcontTBS->boRemote) {
        int fd = toolsOpenFile(_vrkdatFileName(pCont), &ulRc, 1, 1);
        if (fd < 0)
            return ulRc;
        struct stat64 st;
        if (fstat64(fd, &st) == 0 && S_ISREG(st.st_mode))
            *pllSize = st.st_size;
        pCont->aiSlotFile[iSlot] = fd;
        pCont->aboSlotLoaded[iSlot] = 1;
        return 0;
    }
    const char* pzcHost = pdat->pcontTBS->pcharNetname != nullptr ? pdat->pcontTBS->pcharNetname->data.pcBuffer : "";
    const char* pzcUser = pdat->pcharInstanceUser != nullptr ? pdat->pcharInstanceUser->data.pcBuffer : "";
    char* pzcError = nullptr;
    int32_t lPages = 0;
    // Not under the permissions lock: the client takes it itself to read the
    // installation's key, and the lock is not recursive.
    if (iSOCKETexistFile(pzcHost, pzcUser, _vrkdatFileName(pCont), static_cast<int>(pdat->pcontTBS->ulPageSize),
                         &lPages, &pzcError) != 0) {
        ulRc = orcFail(VRKDAT_RC_REMOTE_NOT_OPEN, vrku347e, "exist", _vrkdatFileName(pCont),
                       pzcError != nullptr ? pzcError : "");
    } else {
        int64_t llSize = 0;
        int iConn = iSOCKETopenFile(pzcHost, pzcUser, _vrkdatFileName(pCont), &llSize, &pzcError);
        if (iConn < 0) {
            ulRc = orcFail(VRKDAT_RC_REMOTE_NOT_OPEN, vrku347e, "open", _vrkdatFileName(pCont),
                           pzcError != nullptr ? pzcError : "");
        } else {
            int64_t llZero = 0;
            _vrkdatRemoteSize(pCont).compare_exchange_strong(llZero, llSize);
            *pllSize = _vrkdatRemoteSize(pCont).load();
            pCont->aiSlotFile[iSlot] = iConn;
            pCont->aboSlotLoaded[iSlot] = 1;
        }
    }
    return ulRc;
}

void _vrkdatCloseSlot(const vrkdat* pdat, vrkdatCont* pCont, int32_t iSlot)
{
    if (pCont->aboSlotLoaded[iSlot] == 1) {
        if (pdat->pcontTBS->boRemote) {
            char* pzcError = nullptr;
            // Closing a remote file after its use or failure loses nothing.
            (void)iSOCKETcloseFile(pCont->aiSlotFile[iSlot], &pzcError);
        } else {
            close(pCont->aiSlotFile[iSlot]);
        }
    }
    pCont->aboSlotLoaded[iSlot] = 0;
    pCont->aiSlotExtent[iSlot] = -1;
}

// Fetches llCount pages from block llBlock of a remote container into pOut,
// one page a request: the pages that arrived before the first that did not.
uint32_t _vrkdatFetchPages(vrkdatCont* pCont, int32_t iSlot, int64_t llBlock, int64_t llCount, uint32_t ulPageSize,
                           uint8_t* pOut)
{
    uint32_t ulGot = 0;
    for (int64_t i = 0; i < llCount; i++) {
        char* pzcError = nullptr;
        int iRead = iSOCKETreadFile(pCont->aiSlotFile[iSlot], static_cast<int32_t>(llBlock + i),
                                    static_cast<int32_t>(ulPageSize), reinterpret_cast<char*>(pOut) + i * ulPageSize,
                                    &pzcError);
        if (iRead != static_cast<int>(ulPageSize)) {
            OMSGS_TRACE("Error remote read block %lld, size %u: %d (%s)\n", (long long)(llBlock + i), ulPageSize, iRead,
                        pzcError != nullptr ? pzcError : "");
            // A failed fetch has ended the connection: the next read reopens.
            if (iRead < 0)
                pCont->aboSlotLoaded[iSlot] = 0;
            break;
        }
        ulGot++;
    }
    return ulGot;
}

// Reads extent ulInCont of the container into the slot buffer; the whole
// pages that arrived go to the buffer's ulExtentSize.
void _vrkdatReadExtent(const vrkdat* pdat, vrkdatCont* pCont, int32_t iSlot, vrkdatExtBuf* pBuf, uint32_t ulInCont,
                       uint32_t ulExtentSize)
{
    uint32_t ulPageSize = pBuf->ulPageSize;
    int64_t llExtentBytes = int64_t(ulExtentSize) * ulPageSize;
    if (!pdat->pcontTBS->boRemote) {
        int64_t llPos = pBuf->llSlotBase + int64_t(ulInCont) * llExtentBytes;
        ssize_t lRead = toolsReadFileAtPos(pCont->aiSlotFile[iSlot], pBuf->data(), size_t(pBuf->lBytesToRead), llPos);
        pBuf->iReadErrno = lRead < 0 ? errno : 0;
        if (lRead < pBuf->lBytesToRead)
            OMSGS_TRACE("Error read pos %lld, size %d: %d, error %d (%s)\n", (long long)llPos, (int)pBuf->lBytesToRead,
                        (int)lRead, pBuf->iReadErrno, toolsGetError(pBuf->iReadErrno));
        pBuf->ulExtentSize = lRead > 0 ? static_cast<uint32_t>(lRead / ulPageSize) : 0;
        return;
    }
    pBuf->iReadErrno = 0;
    int64_t llBlock = pBuf->llSlotBase / ulPageSize + int64_t(ulInCont) * ulExtentSize;
    int64_t llLeft = _vrkdatRemoteSize(pCont).load() - llBlock * ulPageSize;
    int64_t llLen = llLeft < pBuf->lBytesToRead ? llLeft : pBuf->lBytesToRead;
    // Whole pages, and the page that a partial end begins.
    int64_t llFetch = llLen < int64_t(ulPageSize) ? 1 : (llLen + ulPageSize - 1) / ulPageSize;
    if (llFetch > pBuf->lBytesToRead / int64_t(ulPageSize))
        llFetch = pBuf->lBytesToRead / int64_t(ulPageSize);
    pBuf->ulExtentSize = _vrkdatFetchPages(pCont, iSlot, llBlock, llFetch, ulPageSize, pBuf->data());
}

// Reads iNbPages pages from page ulFirst of extent ulInCont straight into
// pOut; the whole pages that arrived, with the read's error number in *piErrno.
uint32_t _vrkdatReadPages(const vrkdat* pdat, vrkdatCont* pCont, int32_t iSlot, const vrkdatExtBuf* pBuf,
                          uint32_t ulInCont, uint32_t ulExtentSize, uint32_t ulFirst, int32_t iNbPages, uint8_t* pOut,
                          int* piErrno)
{
    uint32_t ulPageSize = pBuf->ulPageSize;
    int64_t llPage = pBuf->llSlotBase / ulPageSize + int64_t(ulInCont) * ulExtentSize + ulFirst;
    *piErrno = 0;
    if (!pdat->pcontTBS->boRemote) {
        size_t ulBytes = size_t(iNbPages) * ulPageSize;
        ssize_t lRead = toolsReadFileAtPos(pCont->aiSlotFile[iSlot], pOut, ulBytes, llPage * ulPageSize);
        *piErrno = lRead < 0 ? errno : 0;
        return lRead > 0 ? static_cast<uint32_t>(size_t(lRead) / ulPageSize) : 0;
    }
    return _vrkdatFetchPages(pCont, iSlot, llPage, iNbPages, ulPageSize, pOut);
}

} // namespace

uint8_t* vrkdatReadAbsDatPage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                              uint32_t ulReadFlags, uint32_t* pulRc)
{
    OASSERT(pts != NULL && pts->pSource != NULL && pulRc != NULL);
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    OASSERT(iSlot >= 0 && iSlot < pdat->iNbConsumers + pdat->boDMS);
    uint32_t ulPageSize = pts->ulPageSize;
    uint32_t ulExtentSize = pts->ulExtentSize;
    OASSERT(ulPageSize > 0 && ulExtentSize > 0);
    uint32_t ulFirst = ulPage % ulExtentSize;
    // Page numbers and counts come from maps, anchors and descriptors on
    // disk: a run of pages across extents is damage.
    if (iNbPages <= 0 || uint64_t(ulFirst) + uint64_t(iNbPages) > ulExtentSize) {
        *pulRc = orcDamaged(VRKDAT_RC_BAD_RANGE, _vrkdatFileName(&pdat->aCont[0]),
                            "%d pages from page %u of tablespace %d do not lie in one extent of %u pages", iNbPages,
                            ulPage, pdat->iTsId, ulExtentSize);
        return nullptr;
    }
    size_t ulBytes = size_t(iNbPages) * ulPageSize;

    int32_t iContainer = -1;
    uint32_t ulInCont = 0;
    pdat->procLogical2Physical(pdat, ulPage / ulExtentSize, &iContainer, &ulInCont);
    if (iContainer < 0 || iContainer >= pdat->iNbContainer) {
        omsgsDebug("Page %u maps to container %d of %d\n", ulPage, iContainer, pdat->iNbContainer);
        // The page number came from a map on disk: a page in no container is damage.
        *pulRc = orcDamaged(VRKDAT_RC_NO_STRIPE, _vrkdatFileName(&pdat->aCont[0]),
                            "page %u of tablespace %d: its extent lies in no container", ulPage, pdat->iTsId);
        return nullptr;
    }
    *pulRc = 0;
    omsgsDebug("ReadAbsDatPage #%i, nbPages %i, flags %x, cont %i, ext %i\n", (int)ulPage, iNbPages, ulReadFlags,
               iContainer, (int)ulInCont);

    vrkdatCont* pCont = &pdat->aCont[iContainer];
    vrkdatExtBuf* pBuf = pCont->apSlotBuffer[iSlot];
    bool boHeld = pCont->aboSlotLoaded[iSlot] == 1 && pCont->aiSlotExtent[iSlot] == static_cast<int32_t>(ulInCont);
    if (!boHeld) {
        if (pCont->aboSlotLoaded[iSlot] != 1) {
            int64_t llSize = 0;
            *pulRc = _vrkdatOpenSlot(pdat, pCont, iSlot, &llSize);
            if (*pulRc != 0)
                return nullptr;
            // The buffer holds no more than the file: a small object, or
            // sizes that damage made large, cost no more than the file holds.
            uint32_t ulBytes = _vrkdatBufferBytes(ulExtentSize * ulPageSize, ulPageSize, llSize);
            if (pBuf != nullptr && pBuf->lBytesToRead < static_cast<int32_t>(ulBytes)) {
                std::free(pBuf);
                pBuf = pCont->apSlotBuffer[iSlot] = nullptr;
            }
            if (pBuf == nullptr) {
                // The data area is read before any page of it is used.
                pBuf = static_cast<vrkdatExtBuf*>(std::malloc(sizeof(vrkdatExtBuf) + ulBytes));
                if (pBuf == nullptr) {
                    omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
                    OMSGS_TRACE("Error while reading absolute page (step 2)\n");
                    // An open slot always has its buffer.
                    _vrkdatCloseSlot(pdat, pCont, iSlot);
                    *pulRc = VRKDAT_RC_MEMORY;
                    return nullptr;
                }
                *pBuf = vrkdatExtBuf{};
                pBuf->iContainer = iContainer;
                pBuf->ulPageSize = ulPageSize;
                pBuf->lBytesToRead = static_cast<int32_t>(ulBytes);
                pBuf->llOffset = 0;
                pBuf->llSlotBase =
                    pdat->iType == VRKDAT_TS_DMS ? int64_t(pCont->pcontDef->ulNbHeaderPages) * ulPageSize : 0;
                pCont->apSlotBuffer[iSlot] = pBuf;
            }
        }
    }
    bool boDirect = !boHeld && (ulReadFlags & VRKDAT_READ_PAGES_ONLY) != 0;
    uint8_t* pOut = pBuffer;
    if (pOut == nullptr) {
        pOut = static_cast<uint8_t*>(std::malloc(ulBytes));
        if (pOut == nullptr) {
            omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
            OMSGS_TRACE("Error while reading absolute page (step 1)\n");
            *pulRc = VRKDAT_RC_MEMORY;
            return nullptr;
        }
    }
    uint32_t ulHave = 0;
    int iErrno = 0;
    if (boDirect) {
        ulHave = ulFirst +
                 _vrkdatReadPages(pdat, pCont, iSlot, pBuf, ulInCont, ulExtentSize, ulFirst, iNbPages, pOut, &iErrno);
    } else {
        if (!boHeld) {
            _vrkdatReadExtent(pdat, pCont, iSlot, pBuf, ulInCont, ulExtentSize);
            pCont->aiSlotExtent[iSlot] = static_cast<int32_t>(ulInCont);
        }
        ulHave = pBuf->ulExtentSize;
        iErrno = pBuf->iReadErrno;
    }
    // A page the container does not hold is data lost, not an empty page;
    // a read that failed is named by its error, not taken for the file's end.
    if (ulFirst + uint32_t(iNbPages) > ulHave) {
        if (pOut != pBuffer)
            std::free(pOut);
        if (iErrno != 0) {
            char acWhy[160];
            std::snprintf(acWhy, sizeof acWhy, "page %u at byte %lld: %s", ulPage,
                          (long long)(pBuf->llSlotBase + int64_t(ulInCont) * ulExtentSize * ulPageSize +
                                      int64_t(ulFirst) * ulPageSize),
                          toolsGetError(iErrno));
            *pulRc = orcFail(TOOLS_RC_ERRNO + static_cast<uint32_t>(iErrno), vrku347e, "read", _vrkdatFileName(pCont),
                             acWhy);
            return nullptr;
        }
        // Each long value or LOB read past the end after the first keeps the code alone.
        if (!_vrkdatFirstShort(pCont))
            *pulRc = VRKDAT_RC_SHORT_READ;
        else
            *pulRc = orcFail(VRKDAT_RC_SHORT_READ, vrku347e, "read", _vrkdatFileName(pCont), "end of file");
        return nullptr;
    }
    if (!boDirect)
        std::memcpy(pOut, pBuf->data() + size_t(ulFirst) * ulPageSize, ulBytes);
    if (ulReadFlags & VRKTS_READ_RESTORE_CBITS)
        for (int32_t i = 0; i < iNbPages; i++) {
            uint8_t* pPage = pOut + size_t(i) * ulPageSize;
            sqlbRestaureBits(pPage, static_cast<int32_t>(ulPageSize), pPage + VRKTS_PH_CBITS);
        }
    return pOut;
}

void vrkdatCloseFiles(vrkdat* pdat, int32_t iNode)
{
    if (pdat == nullptr)
        return;
    int32_t iNbTotal = pdat->iNbConsumers + pdat->boDMS;
    for (vrkdat* pObj : {pdat, pdat->pdatLF, pdat->pdatLOB}) {
        if (pObj == nullptr)
            continue;
        for (int32_t i = 0; i < pObj->iNbContainer; i++) {
            vrkdatCont* pCont = &pObj->aCont[i];
            if (iNode >= 0 && pCont->iNode != iNode)
                continue;
            for (int32_t j = 0; j < iNbTotal; j++)
                _vrkdatCloseSlot(pObj, pCont, j);
        }
    }
}
