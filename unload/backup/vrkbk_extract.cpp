// Reading the image for the candidates: the dispatcher and its passes, the
// session threads that walk the image objects, the extraction and staging of
// SMS objects, the step between the passes and the unstaging threads.

#include "vrkbk.h"
#include "vrkbk_int.h"
#include "vrkbk_pile.h"
#include "vrkstage.h"

#include "oassert.h"
#include "ofail.h"
#include "odict.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osignal.h"
#include "othread.h"
#include "vrk3tools.h"
#include "vrkts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <new>
#include <vector>

OMSGS_MODULE("$BCK", "$BCKD");

namespace {

// A signal that ends the run stops the reading in the main process too (a
// worker dies by it), at the next buffer or object.
bool _stopRaised(pbk* pbk)
{
    return std::atomic_ref<int32_t>(pbk->boStop).load() != 0 || osignalInterrupted() != 0;
}

// The catalog loaders raise it from their threads.
bool _catalogFound(pbk* pbk)
{
    return (std::atomic_ref<uint32_t>(pbk->ulFlags).load() & VRKBK_F_CATALOG_TABLES_FOUND) != 0;
}

pbkCandidat* _lookUp(pbk* pbk, odict* pdict, int32_t iTs, uint16_t usTb)
{
    uintptr_t ulKey = (static_cast<uintptr_t>(static_cast<uint32_t>(iTs) & 0xFFFF) << 16) | usTb;
    return _vrkbkLookUpCandidat(pbk, pdict, ulKey);
}

// The candidate's stage of the session, made on first use; the caller holds
// the candidate's lock.
pstage* _stageOf(pbkCandidat* pcand, int32_t iSession, uint32_t ulKind, uint32_t* pulRc)
{
    *pulRc = 0;
    if (pcand->apstage[iSession] == nullptr)
        pcand->apstage[iSession] =
            vrkstageCreate(pcand->pbkHandle, static_cast<uint32_t>(pcand->iTableSpaceId), pcand->usTableId,
                           pcand->iType, pcand->iPageSize, iSession, ulKind, pulRc);
    return pcand->apstage[iSession];
}

} // namespace

// ---------------------------------------------------------------------------
// SMS objects.

namespace {

// Page 0 and the page where the descriptor continues, when the block holds
// them; the caller holds the candidate's lock. Sets the descriptor flags and
// posts the setup marker once the descriptor is complete. pBlock holds
// iNbPages pages from object page ulOffset; boCopy: work on a copy, the
// block's pages go to the reader unchanged.
[[nodiscard]] uint32_t _essentialsIn(pbkCandidat* pcand, uint8_t* pBlock, uint32_t ulOffset, int32_t iNbPages,
                                     bool boCopy)
{
    vrkts* pts = pcand->pts;
    size_t ulPageSize = size_t(pcand->iPageSize);
    std::vector<uint8_t> copy;
    auto prepare = [&](uint8_t* pPage) {
        if (boCopy) {
            copy.assign(pPage, pPage + ulPageSize);
            pPage = copy.data();
        }
        sqlbRestaureBits(pPage, pcand->iPageSize, pPage + 36);
        return pPage;
    };
    auto complete = [&]() {
        // The flag goes before the marker: the reader that takes the marker
        // looks at it. The fillers' limit is copied first: once the reader
        // has the marker, it may drop its access object.
        pcand->ulFlags |= VRKBKCANDIDAT_F_TDESCREC_FOUND;
        _vrkbkSetJudgeLimit(pcand, _vrkbkPointerLimit(pcand, pts));
        return _vrkbkPostMarker(pcand, 0);
    };
    uint32_t ulRc = 0;
    if (!(pcand->ulFlags & VRKBKCANDIDAT_F_DF_HDR_REC_FOUND) && ulOffset == 0 && iNbPages > 0) {
        uint8_t* pPage = prepare(pBlock);
        ulRc = vrktsGetDataFileHeader(pts, pPage);
        if (ulRc != 0)
            return ulRc;
        pcand->ulFlags |= VRKBKCANDIDAT_F_DF_HDR_REC_FOUND;
        if ((ulRc = vrktsGetTDirRec(pts, pPage)) != 0)
            return ulRc;
        pcand->ulFlags |= VRKBKCANDIDAT_F_TDIRREC_FOUND;
        ulRc = vrktsGetTBDesc(pts, pPage, &pcand->ulDescPage, &pcand->sDescSlot, 0);
        if (ulRc == 0)
            return complete();
        if (ulRc != VRKTS_RC_TBDESC_ELSEWHERE)
            return ulRc;
        // Continued on a page that may have been staged already.
        for (int32_t s = 0; s < pcand->pbkHandle->iSessionsWanted; s++) {
            pstage* pstage = pcand->apstage[s];
            if (pstage == nullptr || pstage->iNbStaged == 0)
                continue;
            copy.resize(ulPageSize);
            uint32_t ulFound = vrkstageGetAbs(pstage, pcand->ulDescPage, copy.data());
            if (ulFound == VRKSTAGE_RC_NOT_HELD)
                continue;
            if (ulFound != 0)
                return ulFound;
            sqlbRestaureBits(copy.data(), pcand->iPageSize, copy.data() + 36);
            if ((ulRc = vrktsGetTBDesc(pts, copy.data(), nullptr, &pcand->sDescSlot, 1)) != 0)
                return ulRc;
            return complete();
        }
        ulRc = 0;
    }
    if (!(pcand->ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND) && (pcand->ulFlags & VRKBKCANDIDAT_F_TDIRREC_FOUND) &&
        pcand->ulDescPage >= ulOffset && pcand->ulDescPage - ulOffset < uint32_t(iNbPages)) {
        uint8_t* pPage = prepare(pBlock + size_t(pcand->ulDescPage - ulOffset) * ulPageSize);
        if ((ulRc = vrktsGetTBDesc(pts, pPage, nullptr, &pcand->sDescSlot, 1)) != 0)
            return ulRc;
        return complete();
    }
    return ulRc;
}

// The stage gives a code alone: on a failed write the user must learn that
// the stage directory (or the file-size limit) is too small, and for what.
// errno is the write's, taken before anything else runs.
[[nodiscard]] uint32_t _stageWriteFailed(const pbkCandidat* pcand, uint32_t ulRc, uint64_t ullByte)
{
    if (ulRc != VRKSTAGE_RC_WRITE)
        return ulRc;
    int iErr = errno != 0 ? errno : ENOSPC;
    const pbk* pbk = pcand->pbkHandle;
    const char* pzcTs = "";
    for (const pbkLOTCursor* p = pbk->pLOT; p != nullptr && p->iType > 0; p++)
        if (p->sId == static_cast<int16_t>(pcand->iTableSpaceId))
            pzcTs = p->acName;
    int iTsLen = static_cast<int>(std::strlen(pzcTs));
    while (iTsLen > 0 && pzcTs[iTsLen - 1] == ' ')
        iTsLen--;
    char acObject[40] = "";
    if (pcand->usTableId != 0)
        std::snprintf(acObject, sizeof acObject, "object %u of ", pcand->usTableId);
    char acWhy[240];
    std::snprintf(acWhy, sizeof acWhy, "%s, staging %stablespace %.*s (%d) at its byte %llu", std::strerror(iErr),
                  acObject, iTsLen, pzcTs, pcand->iTableSpaceId, static_cast<unsigned long long>(ullByte));
    const char* pzcDir = pbk->pzcRunDir != nullptr ? pbk->pzcRunDir : pbk->pzcStageDir;
    return orcFail(ulRc, vrku347e, "write", pzcDir != nullptr ? pzcDir : "the stage directory", acWhy);
}

// The pages are copied into a std::vector: memory running out fails the
// extraction here, with its message, rather than ending the reader's thread.
[[nodiscard]] uint32_t _essentials(pbkCandidat* pcand, uint8_t* pBlock, uint32_t ulOffset, int32_t iNbPages,
                                   bool boCopy)
{
    uint32_t ulRc = 0;
    try {
        ulRc = _essentialsIn(pcand, pBlock, ulOffset, iNbPages, boCopy);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKBK_RC_MEMORY, "COPYING A PAGE OF AN IMAGE");
    }
    // The page readers give the code alone: the object is named here, for
    // the catalog's tables as for the others.
    if (ulRc == VRKTS_RC_NO_TBDESC)
        return orcDamaged(ulRc, "backup image",
                          "object %u of tablespace %d: page 0 holds no usable data file header, table directory or "
                          "table descriptor",
                          static_cast<unsigned>(pcand->usTableId), pcand->iTableSpaceId);
    return ulRc;
}

// Stages the formatted pages of a block by their object page numbers, in runs
// of consecutive numbers.
[[nodiscard]] uint32_t _stageSMSTable(pbkCandidat* pcand, pstage* pstage, const uint8_t* pBlock, int32_t iNbPages)
{
    size_t ulPageSize = size_t(pcand->iPageSize);
    int32_t i = 0;
    while (i < iNbPages) {
        uint32_t ulRc = 0;
        uint32_t ulFirst = vrktsGetLocalPageId(pBlock + size_t(i) * ulPageSize, &ulRc);
        if (ulRc != 0) {
            pcand->iPagesUnformatted++; // the candidate's lock is held
            i++;
            continue;
        }
        int32_t j = i + 1;
        while (j < iNbPages) {
            uint32_t ulNext = vrktsGetLocalPageId(pBlock + size_t(j) * ulPageSize, &ulRc);
            if (ulRc != 0 || ulNext != ulFirst + uint32_t(j - i))
                break;
            j++;
        }
        errno = 0;
        if ((ulRc = vrkstageStagePages(pstage, ulFirst, pBlock + size_t(i) * ulPageSize, j - i)) != 0)
            return _stageWriteFailed(pcand, ulRc, uint64_t(ulFirst) * ulPageSize);
        i = j;
    }
    return 0;
}

} // namespace

// Reads back every session's stage of the candidate into its page buffers.
uint32_t _vrkbkUnstageSMSTable(pbkCandidat* pcand)
{
    for (int32_t s = 0; s < pcand->pbkHandle->iSessionsWanted; s++) {
        pstage* pstage = pcand->apstage[s];
        if (pstage == nullptr)
            continue;
        pthread_mutex_lock(&pstage->lock);
        pstage->ulFlags |= VRKSTAGE_F_UNSTAGED;
        pstageCursor cursor;
        bool boEmpty = pstage->iNbStaged == 0;
        if (!boEmpty)
            vrkstageCursorInit(&cursor, pstage);
        pthread_mutex_unlock(&pstage->lock);
        while (!boEmpty) {
            int32_t iErr = 0;
            auto* pbuf = static_cast<pbkBuffer*>(othreadSemWait(&pcand->semFree, &pcand->chaineFree, &iErr));
            if (pbuf == nullptr)
                return static_cast<uint32_t>(iErr);
            if (pbuf->iKind == VRKBKBUFFER_F_SETUP) {
                std::free(pbuf);
                return 0;
            }
            int32_t iNb = 0;
            uint32_t ulRc = vrkstageCursorLoadBuffer(&cursor, pbuf->pPages, pbuf->iCapacity, &iNb);
            pbuf->iNbPages = iNb;
            if (iNb == 0) {
                // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
                (void)othreadSemPost(&pcand->semFree, &pcand->chaineFree, pbuf);
                if (ulRc != 0)
                    return ulRc;
                break;
            }
            _vrkbkDeliverPages(pcand, pbuf);
            if (ulRc != 0)
                return ulRc;
        }
    }
    return 0;
}

uint32_t _vrkbkExtractSMSDat(pbkSession* psession)
{
    auto* pcand = static_cast<pbkCandidat*>(psession->pCandidat);
    const pbkObject& object = psession->object;
    uint8_t* pBlock = psession->pPosition;
    int32_t iNbPages = static_cast<int32_t>(object.ulObjSize / uint32_t(pcand->iPageSize));
    pthread_mutex_lock(&pcand->lock);
    if (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) {
        pthread_mutex_unlock(&pcand->lock);
        return 0;
    }
    if (pcand->ulFlags & VRKBKCANDIDAT_F_READY) {
        pthread_mutex_unlock(&pcand->lock);
        return _vrkbkFillCandidat(pcand, iNbPages, pBlock);
    }
    // Until the candidate is ready, its blocks are decided and staged under
    // its lock: no block is staged once the read-back has begun.
    uint32_t ulRc = _essentials(pcand, pBlock, object.ulOffset, iNbPages, true);
    if (ulRc != 0) {
        pthread_mutex_unlock(&pcand->lock);
        return ulRc;
    }
    if ((pcand->ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND) && !(pcand->ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE)) {
        pcand->ulFlags |= VRKBKCANDIDAT_F_READY;
        pthread_mutex_unlock(&pcand->lock);
        ulRc = _vrkbkFillCandidat(pcand, iNbPages, pBlock);
        return ulRc != 0 ? ulRc : _vrkbkUnstageSMSTable(pcand);
    }
    pstage* pstage = _stageOf(pcand, psession->iSession, VRKSTAGE_F_SMSTABLE, &ulRc);
    if (pstage != nullptr)
        ulRc = _stageSMSTable(pcand, pstage, pBlock, iNbPages);
    pthread_mutex_unlock(&pcand->lock);
    return ulRc;
}

uint32_t _vrkbkExtractSMSEssential(pbkSession* psession)
{
    auto* pcand = static_cast<pbkCandidat*>(psession->pCandidat);
    const pbkObject& object = psession->object;
    int32_t iNbPages = static_cast<int32_t>(object.ulObjSize / uint32_t(pcand->iPageSize));
    pthread_mutex_lock(&pcand->lock);
    uint32_t ulRc = 0;
    if (!(pcand->ulFlags & (VRKBKCANDIDAT_F_TDESCREC_FOUND | VRKBKCANDIDAT_F_STOPPED))) {
        ulRc = _essentials(pcand, psession->pPosition, object.ulOffset, iNbPages, false);
        if (ulRc == 0 && (pcand->ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND))
            pcand->ulFlags |= VRKBKCANDIDAT_F_READY;
    }
    pthread_mutex_unlock(&pcand->lock);
    return ulRc;
}

uint32_t _vrkbkStage(pbkSession* psession, uint32_t ulKind)
{
    auto* pcand = static_cast<pbkCandidat*>(psession->pCandidat);
    const pbkObject& object = psession->object;
    uint32_t ulRc = 0;
    pthread_mutex_lock(&pcand->lock);
    pstage* pstage =
        (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) ? nullptr : _stageOf(pcand, psession->iSession, ulKind, &ulRc);
    pthread_mutex_unlock(&pcand->lock);
    if (pstage == nullptr)
        return ulRc;
    uint64_t ullUnit = (ulKind & VRKSTAGE_F_LOB) ? 1024 : uint64_t(pcand->iPageSize);
    errno = 0;
    ulRc = vrkstageStageRaw(pstage, uint64_t(object.ulOffset) * ullUnit, psession->pPosition, object.ulObjSize);
    return _stageWriteFailed(pcand, ulRc, uint64_t(object.ulOffset) * ullUnit);
}

// ---------------------------------------------------------------------------
// The session loop.

namespace {

// The candidate an object goes to, or none: the consolidated candidate for
// the objects of a DMS tablespace.
pbkCandidat* _destination(pbk* pbk, const pbkObject& object)
{
    switch (object.ucType) {
    case OBJ_T_DAT: return _lookUp(pbk, pbk->pdictCandidat, object.iTbspaceId, object.usToken);
    case OBJ_T_LF: return _lookUp(pbk, pbk->pdictCandidatLF, object.iTbspaceId, object.usToken);
    case OBJ_T_SMS_LOB: return _lookUp(pbk, pbk->pdictCandidatLOB, object.iTbspaceId, object.usToken);
    case OBJ_T_DMS_DATA:
    case OBJ_T_DMS_LOB:
    case OBJ_T_DMS_LONG: {
        pbkCandidat* pconso = _lookUp(pbk, pbk->pdictCandidat, object.iTbspaceId, 0);
        return pconso != nullptr && pconso->iType == VRKBK_TS_DMS ? pconso : nullptr;
    }
    default: return nullptr;
    }
}

[[nodiscard]] uint32_t _route(pbkSession* psession)
{
    pbk* pbk = psession->pbkHandle;
    const pbkObject& object = psession->object;
    pbkCandidat* pcand = nullptr;
    switch (object.ucType) {
    case OBJ_T_DAT: {
        pcand = _destination(pbk, object);
        if (pcand == nullptr)
            return 0;
        if (object.ulObjSize % uint32_t(pcand->iPageSize) != 0)
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                              "byte %llu: data object of %u bytes, pages of %d",
                              static_cast<unsigned long long>(object.ullPosition), object.ulObjSize, pcand->iPageSize);
        psession->pCandidat = pcand;
        uint32_t ulFlags = _vrkbkCandidatFlags(pcand);
        if ((ulFlags & VRKBKCANDIDAT_F_TO_STAGE) && !(ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE))
            return _vrkbkExtractSMSEssential(psession);
        return _vrkbkExtractSMSDat(psession);
    }
    case OBJ_T_LF:
        pcand = _destination(pbk, object);
        psession->pCandidat = pcand;
        return pcand == nullptr ? 0 : _vrkbkStage(psession, VRKSTAGE_F_LF);
    case OBJ_T_SMS_LOB:
        pcand = _destination(pbk, object);
        psession->pCandidat = pcand;
        return pcand == nullptr ? 0 : _vrkbkStage(psession, VRKSTAGE_F_LOB);
    case OBJ_T_DMS_DATA:
    case OBJ_T_DMS_LOB:
    case OBJ_T_DMS_LONG: return _vrkbkRouteDMS(psession);
    default: return 0;
    }
}

[[nodiscard]] uint32_t _routeObject(pbkSession* psession, uint32_t, void*)
{
    return _route(psession);
}

bool _routeWants(pbkSession* psession, const pbkObject* pobject, void*)
{
    return _destination(psession->pbkHandle, *pobject) != nullptr;
}

// Walks the ulSize bytes of the buffer (ullBase: the image position of its
// first byte), each object to procObject or, from the first compressed one
// on, to the session's queue, until its end, a stop or a failure; *pboTail
// set once the image's closing object went by. 0 or the failure.
[[nodiscard]] uint32_t _walkBuffer(pbkSession* psession, pbkInflate* pinflate, uint8_t* pBuffer, size_t ulSize,
                                   uint64_t ullBase, pbkObjectProc procObject, void* pv, bool* pboTail)
{
    pbk* pbk = psession->pbkHandle;
    const pbkPass* ppass = psession->ppass;
    auto* procWanted = ppass != nullptr ? ppass->procWanted : nullptr;
    size_t ulPos = 0;
    // A stop raised before the first header leaves nothing walked.
    pbkWalk walk = PBK_WALK_END;
    uint32_t ulRc = 0;
    while (ulRc == 0 && !_stopRaised(pbk) &&
           (walk = _vrkbkNextObject(psession, pBuffer, ulSize, &ulPos, ullBase, &psession->object)) ==
               PBK_WALK_OBJECT) {
        pbkObject& object = psession->object;
        if (object.ucType == OBJ_T_BACKUP_TAIL)
            *pboTail = true;
        // An object nobody wants is not kept for its turn; a compressed one
        // is still expanded, so that damage anywhere in the image ends the walk.
        if (procWanted != nullptr && (object.usFlags & OBJ_F_COMPRESSED) == 0 &&
            !procWanted(psession, &object, ppass->pv))
            continue;
        if ((object.usFlags & OBJ_F_COMPRESSED) || _vrkbkInflateQueued(pinflate)) {
            ulRc = _vrkbkInflateQueue(psession, pinflate, procObject, pv);
            continue;
        }
        psession->pPosition = object.pData;
        ulRc = procObject(psession, object.ulObjSize, pv);
    }
    if (ulRc == 0 && walk == PBK_WALK_DAMAGED)
        return VRKBK_RC_DAMAGED;
    return ulRc;
}

} // namespace

uint32_t _vrkbkReadImageObject(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject, void* pv)
{
    pbk* pbk = psession->pbkHandle;
    Data* pdata = psession->pData;
    pdata->buff_size = VRKBK_MEDIA_HEADER_SIZE;
    pbkReply reply = _vrkbkSessionRequest(PBK_REQ_GET, psession);
    if (reply.ulRc != 0 || reply.iStorage != SQLUV_MORE_DATA) {
        uint32_t ulRc = _vrkbkReplyFailure(psession, "GET", reply);
        // The session is given up after a failure or at its end; its own failure adds nothing to the result.
        (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
        return ulRc;
    }
    // A file of another backup is refused before its objects are read.
    uint32_t ulSame =
        pdata->actual_buff_size == VRKBK_MEDIA_HEADER_SIZE
            ? _vrkbkSameBackup(psession, pbk->bmh.psqluvbmh_v7, reinterpret_cast<const uint8_t*>(pdata->dataptr))
            : orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac, "byte 0: media header of %u bytes",
                         pdata->actual_buff_size);
    if (ulSame != 0) {
        (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession); // the image was refused: that is the result
        return ulSame;
    }
    // However the image object ends, nothing of it stays queued.
    struct DropQueued
    {
        pbkInflate* pinflate;
        ~DropQueued() { _vrkbkInflateDrain(pinflate); }
    } drop{pinflate};
    uint64_t ullBase = VRKBK_MEDIA_HEADER_SIZE;
    bool boTail = false;
    for (;;) {
        if (_stopRaised(pbk)) {
            // The session is given up after a failure or at its end; its own failure adds nothing to the result.
            (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
            return 0;
        }
        pdata->buff_size = static_cast<uint32_t>(pbk->iImageBufferSize);
        pdata->actual_buff_size = 0;
        reply = _vrkbkSessionRequest(PBK_REQ_GET, psession);
        int32_t iRc = reply.iStorage;
        if (reply.ulRc != 0 || (iRc != SQLUV_MORE_DATA && iRc != SQLUV_OK && iRc != SQLUV_END_OF_DATA &&
                                iRc != SQLUV_ENDOFMEDIA && iRc != SQLUV_ENDOFMEDIA_NO_DATA)) {
            uint32_t ulRc = _vrkbkReplyFailure(psession, "GET", reply);
            // The session is given up after a failure or at its end; its own failure adds nothing to the result.
            (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
            return ulRc;
        }
        size_t ulSize = pdata->actual_buff_size;
        if (ulSize > pdata->buff_size) {
            (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession); // the image was refused: that is the result
            return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                              "byte %llu: %zu bytes delivered for %u asked", static_cast<unsigned long long>(ullBase),
                              ulSize, pdata->buff_size);
        }
        // Every end delivers the object's last bytes, a short buffer as a
        // rule: they are walked, and an object cut short there is named.
        uint32_t ulRc = _walkBuffer(psession, pinflate, reinterpret_cast<uint8_t*>(pdata->dataptr), ulSize, ullBase,
                                    procObject, pv, &boTail);
        ullBase += ulSize;
        if (ulRc != 0) {
            // The session is given up after a failure or at its end; its own failure adds nothing to the result.
            (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
            return ulRc;
        }
        if (_catalogFound(pbk)) {
            // The session is given up after a failure or at its end; its own failure adds nothing to the result.
            (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
            return 0;
        }
        if (reply.iStorage != SQLUV_MORE_DATA && !_stopRaised(pbk))
            break;
    }
    // The objects still queued are the image object's last.
    uint32_t ulRc = _vrkbkInflateFlush(psession, pinflate, procObject, pv);
    if (ulRc != 0) {
        // The session is given up after a failure or at its end; its own failure adds nothing to the result.
        (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession);
        return ulRc;
    }
    // A file cut on a buffer boundary reads as whole buffers: only the
    // closing object of the last file tells that the image ends there.
    if (!boTail && !_stopRaised(pbk) && pbk->iObjectsInBackup > 0 &&
        pdata->obj_num + 1 == static_cast<uint32_t>(pbk->iObjectsInBackup)) {
        (void)_vrkbkSessionRequest(PBK_REQ_END_ABORT, psession); // the image was refused: that is the result
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: the last file of the image ends without its closing object %s: it is cut short",
                          static_cast<unsigned long long>(ullBase), _vrkbkObjTypeName(OBJ_T_BACKUP_TAIL));
    }
    reply = _vrkbkSessionRequest(PBK_REQ_END_COMMIT, psession);
    if (reply.ulRc != 0 || (reply.iStorage != SQLUV_OK && reply.iStorage != SQLUV_WARNING))
        return _vrkbkReplyFailure(psession, "END", reply);
    return 0;
}

namespace {

// A child forked while another thread of this process holds a lock (the
// allocator's, decompressing) inherits it locked and hangs: no session reads
// before every child of the pass is forked, for ten seconds at most.
void _awaitChildren(pbk* pbk)
{
    int32_t iExpected = std::min(pbk->iSessionsWanted, pbk->iObjectsInBackup);
    for (int i = 0; i < 10000 && !_stopRaised(pbk); i++) {
        pthread_mutex_lock(&pbk->mutex);
        bool boAll = pbk->iChildrenStarted >= iExpected;
        pthread_mutex_unlock(&pbk->mutex);
        if (boAll)
            return;
        usleep(1000);
    }
}

bool _takeObject(pbkSession* psession, bool boFirst)
{
    pbk* pbk = psession->pbkHandle;
    bool boTaken = pbk->iNextObject < pbk->iObjectsInBackup && !(boFirst && _stopRaised(pbk));
    if (boTaken) {
        _vrkbkSessionSetSequence(psession, pbk->iNextObject);
        pbk->iNextObject++;
    }
    return boTaken;
}

pbkSessionReport _sessionReport(const pbkSession* psession)
{
    pbkSessionReport report = {psession->iSession, psession->pidChild, psession->iShmId, -1, -1, -1};
    if (psession->boChild) {
        report.iSemStartup = psession->pbkHandle->semStartup.iSemId;
        if (psession->pShm != nullptr) {
            report.iSemRequest = psession->pShm->semRequest.iSemId;
            report.iSemReply = psession->pShm->semReply.iSemId;
        }
    }
    return report;
}

// The body of a session thread: image objects in turn, each walked and its
// objects handed to the pass's procedure.
void* _vrkbkExtractPhaseProc(void* pv)
{
    auto* psession = static_cast<pbkSession*>(pv);
    pbk* pbk = psession->pbkHandle;
    uint32_t ulRc = 0;
    // A file-size limit makes a stage write fail (EFBIG) with its message
    // instead of ending the whole process.
    sigset_t setXfsz;
    sigemptyset(&setXfsz);
    sigaddset(&setXfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &setXfsz, nullptr);
    pthread_mutex_lock(&pbk->mutex);
    // Taken while the dispatcher waits for the start-up token: the pass's
    // start-up set is there until then.
    pbkSessionReport report = _sessionReport(psession);
    // A child-process session starts its child here: that posts the start-up
    // token the dispatcher waits for, whatever happens.
    if (psession->boChild) {
        ulRc = _vrkbkInitTsmSession(psession);
        report.pidChild = psession->pidChild;
        pbk->iChildrenStarted++;
    } else {
        signal(SIGPIPE, SIG_IGN);
    }
    const pbkPass* ppass = psession->ppass;
    if (ppass->procSession != nullptr)
        ppass->procSession(&report, ppass->pv);
    bool boTaken = ulRc == 0 && _takeObject(psession, true);
    pthread_mutex_unlock(&pbk->mutex);
    if (psession->boChild)
        _awaitChildren(pbk);
    pbkInflate inflate;
    while (boTaken && ulRc == 0) {
        pbkReply reply = _vrkbkSessionRequest(PBK_REQ_INIT, psession);
        if (reply.ulRc != 0 || reply.iStorage != SQLUV_OK) {
            ulRc = _vrkbkReplyFailure(psession, "INIT", reply);
            break;
        }
        if (_stopRaised(pbk))
            break;
        ofailTestStop("image object");
        // The thread's last net: an allocation that throws ends the session
        // with its message, never the process.
        try {
            ulRc = _vrkbkReadImageObject(psession, &inflate, ppass->procObject, ppass->pv);
        } catch (const std::bad_alloc&) {
            ulRc = orcNoMemory(VRKBK_RC_MEMORY, "READING AN IMAGE OBJECT");
        }
        if (ulRc != 0 || _stopRaised(pbk) || _catalogFound(pbk))
            break;
        pthread_mutex_lock(&pbk->mutex);
        boTaken = _takeObject(psession, false);
        pthread_mutex_unlock(&pbk->mutex);
    }
    _vrkbkInflateEnd(&inflate);
    // The session is given up after a failure or at its end; its own failure adds nothing to the result.
    if (psession->pidChild != 0 || !psession->boChild)
        (void)_vrkbkSessionRequest(PBK_REQ_TERMINATE, psession);
    psession->ulResult = ulRc;
    othreadStackPost(&pbk->semEndedSessions, &pbk->stackEndedSessions, psession);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Between the passes, and the unstaging threads.

namespace {

void* _vrkbkUnStagedSMSProc(void* pv)
{
    auto* pcand = static_cast<pbkCandidat*>(pv);
    uint32_t ulRc = 0;
    try {
        ulRc = _vrkbkUnstageSMSTable(pcand);
    } catch (const std::bad_alloc&) {
        ulRc = orcNoMemory(VRKBK_RC_MEMORY, "READING BACK STAGED PAGES");
    }
    pcand->ulUnstagingResult = ulRc;
    // A marker memory did not allow reaches the reader as an end token with its failure.
    (void)_vrkbkPostMarker(pcand, ulRc != 0 ? ulRc : VRKTS_RC_EOF);
    othreadStackPost(&pcand->pbkHandle->semEndedUnstaging, &pcand->pbkHandle->stackEndedUnstaging, pcand);
    return nullptr;
}

// Every candidate of a dictionary. The callbacks only replace values, which
// keeps the cursor valid, so the walk needs no copy: it runs on the paths that
// end a reading, where memory may already be short. The steps and the
// replacements take the lock that the readers' stops take.
template <class Each>
void _forEach(pbk* pbk, odict* pdict, Each each)
{
    odictCursor cursor;
    odictCursorInit(&cursor, pdict);
    uintptr_t ulKey = 0, ulValue = 0;
    while (_vrkbkNextCandidat(pbk, &cursor, &ulKey, &ulValue)) {
        if (ulValue != 0)
            each(ulKey, reinterpret_cast<pbkCandidat*>(ulValue));
    }
    odictCursorDestroy(&cursor);
}

} // namespace

uint32_t _vrkbkDiscardCandidat(pbk* pbk)
{
    uint32_t ulR = _vrkbkDiscardDMS(pbk);
    _forEach(pbk, pbk->pdictCandidat, [&](uintptr_t ulKey, pbkCandidat* pcand) {
        OMSGS_TRACE("Loop1 - candidat %p\n", static_cast<void*>(pcand));
        for (int32_t s = 0; s < pbk->iSessionsWanted; s++)
            vrkstageClose(pcand->apstage[s]);
        if (!_vrkbkCandidatIsToStage(pcand)) {
            // Ready, and every page went to the reader; or its descriptor
            // never came, which the reader learns from the end buffer.
            _vrkbkReplaceCandidat(pbk, pbk->pdictCandidat, ulKey, nullptr);
            // A marker memory did not allow reaches the reader as an end token with its failure.
            (void)_vrkbkPostMarker(pcand, VRKTS_RC_EOF);
            return;
        }
        pthread_mutex_lock(&pcand->lock);
        pcand->ulFlags &= ~(VRKBKCANDIDAT_F_HAS_LF | VRKBKCANDIDAT_F_HAS_LOB);
        bool boWhole = (pcand->ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE) != 0;
        pthread_mutex_unlock(&pcand->lock);
        if (boWhole) {
            _vrkbkReplaceCandidat(pbk, pbk->pdictCandidat, ulKey, nullptr);
            if (pthread_create(&pcand->threadUnstaging, nullptr, _vrkbkUnStagedSMSProc, pcand) != 0) {
                // A marker memory did not allow reaches the reader as an end token with its failure.
                (void)_vrkbkPostMarker(pcand, VRKBK_RC_START);
                if (ulR == 0 || ulR == VRKBK_RC_SECOND_READING)
                    ulR = VRKBK_RC_START;
                return;
            }
            pbk->iUnstagingThreads++;
        } else if (ulR == 0) {
            ulR = VRKBK_RC_SECOND_READING;
        }
    });
    for (odict* pdict : {pbk->pdictCandidatLF, pbk->pdictCandidatLOB})
        _forEach(pbk, pdict, [&](uintptr_t ulKey, pbkCandidat* pcand) {
            for (int32_t s = 0; s < pbk->iSessionsWanted; s++)
                vrkstageClose(pcand->apstage[s]);
            _vrkbkReplaceCandidat(pbk, pdict, ulKey, nullptr);
        });
    return ulR;
}

// ---------------------------------------------------------------------------
// The dispatcher.

namespace {

void _reportSession(uint32_t ulRc)
{
    if ((ulRc >> 16) == 0x011C) {
        int iReason = ulRc == VRKSTAGE_RC_READ ? 3 : ulRc == VRKSTAGE_RC_WRITE ? 2 : ulRc == VRKSTAGE_RC_OPEN ? 1 : 0;
        omsgsFMTEDO(vrku478e, iReason);
    } else if (ulRc == VRKBK_RC_MEMORY) {
        omsgsFMTEDO(vrku430e);
    }
}

bool _startupSem(pbk* pbk, uint32_t* pulR)
{
    ochaineInit(&pbk->chaineStartup, 0, nullptr, nullptr);
    int iErr = othreadSemInit(&pbk->semStartup, 0, 1);
    if (iErr == 0)
        return true;
    uint32_t ulErr = static_cast<uint32_t>(iErr);
    if (ulErr > 0x001DA000 && ulErr < 0x001DA000 + 2000) {
        *pulR = VRKBK_RC_STORAGE | (ulErr - 0x001DA000);
        omsgsFMTEDO(vrku363e, toolsGetError(static_cast<int>(ulErr - 0x001DA000)));
    } else {
        *pulR = ulErr;
    }
    return false;
}

} // namespace

uint32_t _vrkbkRunPass(pbk* pbk, const pbkPass* ppass, bool boFirst)
{
    uint32_t ulR = 0;
    pbk->iNextObject = 0;
    std::atomic_ref<int32_t>(pbk->boStop).store(0);
    pbk->iSessionsRunning = 0;
    pbk->iChildrenStarted = 0;
    bool boChild = pbk->pbkSessionTemplate->boChild != 0;
    if (boChild && !_startupSem(pbk, &ulR))
        return ulR;
    while (pbk->iSessionsRunning < pbk->iSessionsWanted && pbk->iSessionsRunning < pbk->iObjectsInBackup) {
        uint32_t ulRc = 0;
        pbkSession* psession = _vrkbkSessionCreate(pbk, &ulRc);
        if (psession != nullptr)
            psession->ppass = ppass;
        if (psession != nullptr && _vrkbkSessionLaunch(psession, _vrkbkExtractPhaseProc) != 0) {
            _vrkbkSessionDestroy(psession);
            psession = nullptr;
            ulRc = VRKBK_RC_START;
        }
        if (psession != nullptr) {
            pbk->iSessionsRunning++;
            continue;
        }
        if (pbk->iSessionsRunning > 0)
            break;
        if (boChild) {
            // No child-process session at all: one session in this process.
            othreadSemDelete(&pbk->semStartup);
            boChild = false;
            pbk->pbkSessionTemplate->boChild = 0;
            pbk->iSessionsWanted = 1;
            continue;
        }
        if (ulRc == VRKBK_RC_MEMORY)
            omsgsFMTEDO(vrku430e);
        ulR = ulRc;
        break;
    }
    if (boChild)
        othreadSemDelete(&pbk->semStartup);
    while (pbk->iSessionsRunning > 0) {
        int32_t iErr = 0;
        auto* psession =
            static_cast<pbkSession*>(othreadStackWait(&pbk->semEndedSessions, &pbk->stackEndedSessions, &iErr));
        if (psession == nullptr)
            break;
        pthread_join(pbk->athreadSession[psession->iSession], nullptr);
        pbk->iSessionsRunning--;
        if (!_stopRaised(pbk) && psession->ulResult != 0) {
            ulR = psession->ulResult;
            std::atomic_ref<int32_t>(pbk->boStop).store(1);
            if (boFirst)
                _reportSession(ulR);
        }
        _vrkbkSessionDestroy(psession);
    }
    // What was read is not the whole image: no reader takes it for one.
    if (ulR == 0 && osignalInterrupted() != 0)
        ulR = VRKBK_RC_INTERRUPTED;
    return ulR;
}

namespace {

void* _vrkbkDispatcher(void* pv)
{
    auto* pbk = static_cast<struct pbk*>(pv);
    static const pbkPass passRoute = {_routeObject, nullptr, nullptr, _routeWants};
    uint32_t ulR = 0;
    try {
        ulR = _vrkbkRunPass(pbk, &passRoute, true);
        if (ulR == 0) {
            ulR = _vrkbkDiscardCandidat(pbk);
            if (ulR == VRKBK_RC_SECOND_READING)
                ulR = _vrkbkRunPass(pbk, &passRoute, false);
        }
    } catch (const std::bad_alloc&) {
        ulR = orcNoMemory(VRKBK_RC_MEMORY, "READING THE IMAGE");
    }
    // The unstaging threads are joined whatever the passes gave: they read
    // stage files and buffers that go with the handle.
    while (pbk->iUnstagingThreads > 0) {
        int32_t iErr = 0;
        auto* pcand =
            static_cast<pbkCandidat*>(othreadStackWait(&pbk->semEndedUnstaging, &pbk->stackEndedUnstaging, &iErr));
        if (pcand == nullptr)
            break;
        pthread_join(pcand->threadUnstaging, nullptr);
        if (pcand->ulUnstagingResult != 0 && ulR == 0)
            ulR = pcand->ulUnstagingResult;
        pbk->iUnstagingThreads--;
    }
    if (ulR != 0 && ulR != VRKBK_RC_SECOND_READING)
        OMSGS_TRACE("Backup dispatcher of partition %d: 0x%x\n", pbk->iPartition, ulR);
    _forEach(pbk, pbk->pdictCandidat,
             // A marker memory did not allow reaches the reader as an end token with its failure.
             [&](uintptr_t, pbkCandidat* pcand) { (void)_vrkbkPostMarker(pcand, ulR != 0 ? ulR : VRKTS_RC_EOF); });
    return nullptr;
}

} // namespace

// A launch that failed: no dispatcher will end the candidates, and their
// readers wait for their first buffer already, so each gets its end buffer
// with the failure here. The result is given back.
static uint32_t _vrkbkLaunchFailed(pbk* pbk, uint32_t ulRc)
{
    // A marker memory did not allow reaches the reader as an end token with its failure.
    if (pbk->pdictCandidat != nullptr)
        _forEach(pbk, pbk->pdictCandidat, [&](uintptr_t, pbkCandidat* pcand) { (void)_vrkbkPostMarker(pcand, ulRc); });
    return ulRc;
}

uint32_t vrkbkLaunchDispatcher(pbk* pbk)
{
    // The table parts could not be told of the start: no reading for them.
    if (pbk->ulStartFailure != 0)
        return _vrkbkLaunchFailed(pbk, pbk->ulStartFailure);
    uint32_t ulRc = 0;
    bool boAny = false;
    _forEach(pbk, pbk->pdictCandidat, [&](uintptr_t, pbkCandidat* pcand) {
        boAny = true;
        if (pcand->iType == VRKBK_TS_DMS && pcand->usTableId == 0) {
            // Every table is registered: how the tablespace is read is settled.
            OMSGS_TRACE("DMS tablespace %d %s\n", pcand->iTableSpaceId,
                        (pcand->ulFlags & VRKBKCANDIDAT_F_WHOLE_STAGE) ? "staged whole"
                        : (pcand->ulFlags & VRKBKCANDIDAT_F_USE_EMP)   ? "streamed by extent maps"
                                                                       : "streamed by object ids");
            return;
        }
        // Two a session, and six the sessions share: the reader empties a
        // buffer in about half a millisecond, while a session's pause (its
        // next read of the image, a scheduling delay on a busy machine) can
        // last a few; with two shared the reader waited through them.
        for (int32_t i = 0; ulRc == 0 && i < 2 * pbk->iSessionsWanted + 6; i++) {
            pbkBuffer* pbuf = _vrkbkBufferCreate(static_cast<uint32_t>(pbk->iPageBufferSize),
                                                 static_cast<uint32_t>(pcand->iPageSize));
            if (pbuf == nullptr) {
                ulRc = VRKBK_RC_BUFFERS;
                pcand->ulUnstagingResult = ulRc;
                break;
            }
            // A post fails only when the set is gone, and then every wait on it fails too: nobody waits for ever.
            (void)othreadSemPost(&pcand->semFree, &pcand->chaineFree, pbuf);
        }
    });
    if (ulRc == VRKBK_RC_BUFFERS)
        omsgsFMTEDO(vrku430e);
    if (ulRc != 0)
        return _vrkbkLaunchFailed(pbk, ulRc);
    if (!boAny)
        return 0;
    // The error number alone would be a code of no severity.
    int iErr = pthread_create(&pbk->threadDispatcher, nullptr, _vrkbkDispatcher, pbk);
    if (iErr != 0)
        return _vrkbkLaunchFailed(pbk, orcFail(VRKBK_RC_START, vrku359e, VRKBK_RC_START, toolsGetError(iErr)));
    pbk->boDispatcher = 1;
    return 0;
}

void vrkbkDestroyDispatcher(pbk* pbk)
{
    if (pbk == nullptr)
        return;
    if (pbk->boDispatcher) {
        pthread_join(pbk->threadDispatcher, nullptr);
        pbk->boDispatcher = 0;
    }
    for (auto* pitem = static_cast<olistRefItem*>(pbk->plistCandidat->pitemTop); pitem != nullptr; pitem = pitem->next)
        _vrkbkDropStages(static_cast<pbkCandidat*>(pitem->pRef));
    OMSGS_TRACE("Piles of streamed DMS tablespaces held at most %llu bytes\n",
                static_cast<unsigned long long>(vrkbkPilePeak(pbk)));
    vrkstageRemoveRunDir(pbk);
}
