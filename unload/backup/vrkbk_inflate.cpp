// Expansion of a session's compressed objects ahead of their routing: a few
// helper threads expand the next objects of the image object while the
// session reads on and hands the earlier ones to their readers. A queued
// object owns a copy of its data, so the session's buffer is free to be read
// again at once.

#include "vrkbk_int.h"

#include "oassert.h"
#include "ofail.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Grows an owned area to ulSize bytes; false when memory is short, the area
// as it was.
bool _grow(uint8_t** ppArea, uint32_t* pulCapacity, uint32_t ulSize)
{
    if (ulSize <= *pulCapacity)
        return true;
    auto* p = static_cast<uint8_t*>(std::realloc(*ppArea, ulSize));
    if (p == nullptr)
        return false;
    *ppArea = p;
    *pulCapacity = ulSize;
    return true;
}

// Expands the slot's object with the thread's context. Only the thread that
// took the slot touches it until it is done.
void _expand(const pbk* pbk, void** ppvContext, pbkInflateSlot* pslot)
{
    pslot->expansion =
        _vrkbkExpand(&pbk->compr, ppvContext, &pslot->object, pslot->pIn, &pslot->pOut, &pslot->ulOutCapacity);
}

// The earliest pending slot; the caller holds the lock.
pbkInflateSlot* _earliestPending(pbkInflate* pinflate)
{
    pbkInflateSlot* pfound = nullptr;
    for (pbkInflateSlot& slot : pinflate->aslot)
        if (slot.state == PBK_SLOT_PENDING && (pfound == nullptr || slot.ullTicket < pfound->ullTicket))
            pfound = &slot;
    return pfound;
}

void* _vrkbkInflaterProc(void* pv)
{
    auto* pinflate = static_cast<pbkInflate*>(pv);
    void* pvContext = nullptr;
    pthread_mutex_lock(&pinflate->lock);
    for (;;) {
        pbkInflateSlot* pslot = nullptr;
        while (!pinflate->boQuit && (pslot = _earliestPending(pinflate)) == nullptr)
            pthread_cond_wait(&pinflate->condWork, &pinflate->lock);
        if (pinflate->boQuit)
            break;
        pslot->state = PBK_SLOT_TAKEN;
        pthread_mutex_unlock(&pinflate->lock);
        _expand(pinflate->pbkHandle, &pvContext, pslot);
        pthread_mutex_lock(&pinflate->lock);
        pslot->state = PBK_SLOT_DONE;
        pthread_cond_broadcast(&pinflate->condDone);
    }
    pthread_mutex_unlock(&pinflate->lock);
    if (pvContext != nullptr)
        pinflate->pbkHandle->compr.procTerm(pvContext);
    return nullptr;
}

// One helper more, while there are fewer than one less than the processors
// and VRKBK_INFLATERS; a helper that cannot start leaves its work to the
// session, and no other is tried. The helpers take no signal: the threads
// that wait for them do.
void _addHelper(pbkInflate* pinflate)
{
    if (pinflate->iHelpersWanted < 0) {
        long lCpus = sysconf(_SC_NPROCESSORS_ONLN);
        pinflate->iHelpersWanted = static_cast<int32_t>(std::clamp(lCpus - 1, 0L, long(VRKBK_INFLATERS)));
    }
    if (pinflate->iHelpers >= pinflate->iHelpersWanted)
        return;
    sigset_t setAll, setKept;
    sigfillset(&setAll);
    pthread_sigmask(SIG_SETMASK, &setAll, &setKept);
    if (pthread_create(&pinflate->athread[pinflate->iHelpers], nullptr, _vrkbkInflaterProc, pinflate) == 0)
        pinflate->iHelpers++;
    else
        pinflate->iHelpersWanted = pinflate->iHelpers;
    pthread_sigmask(SIG_SETMASK, &setKept, nullptr);
}

// The earliest queued object, expanded (waited for, or done here), to
// procObject; its slot is free again afterwards. A failed expansion is
// reported here, by the session, with the object it concerns.
[[nodiscard]] uint32_t _routeEarliest(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject, void* pv)
{
    pbkInflateSlot* pslot = nullptr;
    for (pbkInflateSlot& slot : pinflate->aslot)
        if (slot.boQueued && slot.ullTicket == pinflate->ullNextOut)
            pslot = &slot;
    OASSERT(pslot != nullptr);
    pthread_mutex_lock(&pinflate->lock);
    bool boMine = pslot->state == PBK_SLOT_PENDING;
    if (boMine)
        pslot->state = PBK_SLOT_TAKEN;
    while (!boMine && pslot->state != PBK_SLOT_DONE)
        pthread_cond_wait(&pinflate->condDone, &pinflate->lock);
    pthread_mutex_unlock(&pinflate->lock);
    if (boMine) {
        _expand(psession->pbkHandle, &pinflate->pvContext, pslot);
        pthread_mutex_lock(&pinflate->lock);
        pslot->state = PBK_SLOT_DONE;
        pthread_mutex_unlock(&pinflate->lock);
    }
    const pbkObject& object = pslot->object;
    if ((object.usFlags & OBJ_F_COMPRESSED) != 0) {
        uint32_t ulRc = _vrkbkExpansionFailure(psession, &object, &pslot->expansion);
        if (ulRc != 0)
            return ulRc;
    }
    psession->object = object;
    psession->object.pData = pslot->pOut;
    psession->object.ulObjSize = pslot->expansion.ulOut;
    psession->pPosition = pslot->pOut;
    const pbkPass* ppass = psession->ppass;
    bool boWanted = ppass == nullptr || ppass->procWanted == nullptr || ppass->procWanted(psession, &object, ppass->pv);
    uint32_t ulRc = boWanted ? procObject(psession, object.ulObjSize, pv) : 0;
    pthread_mutex_lock(&pinflate->lock);
    pslot->state = PBK_SLOT_FREE;
    pthread_mutex_unlock(&pinflate->lock);
    pslot->boQueued = false;
    pinflate->iQueued--;
    pinflate->ullNextOut++;
    return ulRc;
}

} // namespace

bool _vrkbkCanExpand(const pbk* pbk)
{
    return pbk->compr.procInit != nullptr && pbk->compr.procDecompress != nullptr && pbk->compr.pInfo != nullptr;
}

uint32_t _vrkbkCannotExpand(const pbkSession* psession, const pbkObject* pobject)
{
    return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                      "byte %llu: compressed object %s in an image without compression information",
                      static_cast<unsigned long long>(pobject->ullPosition), _vrkbkObjTypeName(pobject->ucType));
}

pbkExpansion _vrkbkExpand(const pbkCompr* pcompr, void** ppvContext, const pbkObject* pobject, const uint8_t* pIn,
                          uint8_t** ppOut, uint32_t* pulCapacity)
{
    pbkExpansion expansion;
    if (*ppvContext == nullptr) {
        expansion.iInit = pcompr->procInit(pcompr->pInfo, ppvContext);
        if (expansion.iInit != 0) {
            *ppvContext = nullptr;
            return expansion;
        }
    }
    if (!_grow(ppOut, pulCapacity, pobject->ulExpandedSize)) {
        expansion.boNoMemory = true;
        return expansion;
    }
    uint32_t ulReserved = 0;
    expansion.iDecompress =
        pcompr->procDecompress(*ppvContext, reinterpret_cast<const char*>(pIn), pobject->ulObjSize,
                               reinterpret_cast<char*>(*ppOut), pobject->ulExpandedSize, &expansion.ulOut, &ulReserved);
    return expansion;
}

uint32_t _vrkbkExpansionFailure(const pbkSession* psession, const pbkObject* pobject, const pbkExpansion* pexpansion)
{
    // The library's result alone could read as a warning or as success.
    if (pexpansion->iInit != 0) {
        _vrkbkReportCall(psession, "InitDecompression", pexpansion->iInit);
        return _vrkbkStorageCode(pexpansion->iInit);
    }
    if (pexpansion->boNoMemory)
        return orcFail(VRKBK_RC_MEMORY, vrku430e);
    // An object the library cannot expand is damage of the image; the
    // library's result is in the message, never in the code, whose severity
    // bits a negative result would fill.
    if (pexpansion->iDecompress != 0)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: object %s of %u bytes does not decompress (result %d)",
                          static_cast<unsigned long long>(pobject->ullPosition), _vrkbkObjTypeName(pobject->ucType),
                          pobject->ulObjSize, pexpansion->iDecompress);
    // Fewer bytes than the header announces is damage too: taken as they
    // are, a control record would pass for a piece of one and a list of
    // tablespaces would lose entries.
    if (pexpansion->ulOut != pobject->ulExpandedSize)
        return orcDamaged(VRKBK_RC_DAMAGED, _vrkbkImageName(psession).ac,
                          "byte %llu: object %s decompressed into %u bytes of %u",
                          static_cast<unsigned long long>(pobject->ullPosition), _vrkbkObjTypeName(pobject->ucType),
                          pexpansion->ulOut, pobject->ulExpandedSize);
    return 0;
}

bool _vrkbkInflateQueued(const pbkInflate* pinflate)
{
    return pinflate->iQueued > 0;
}

uint32_t _vrkbkInflateQueue(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject, void* pv)
{
    pbk* pbk = psession->pbkHandle;
    // Routing the earliest objects replaces the session's.
    const pbkObject object = psession->object;
    bool boCompressed = (object.usFlags & OBJ_F_COMPRESSED) != 0;
    if (boCompressed && !_vrkbkCanExpand(pbk)) {
        uint32_t ulRc = _vrkbkInflateFlush(psession, pinflate, procObject, pv);
        if (ulRc != 0)
            return ulRc;
        // A file of a compressed image among those of a plain one: no
        // library was loaded to expand it.
        return _vrkbkCannotExpand(psession, &object);
    }
    // The helpers read the handle: it is set before they start. A lone
    // object is expanded by the session when its turn comes: a helper starts
    // only for an object that queues behind more objects than there are
    // helpers, so a small image starts few or none.
    if (pinflate->iHelpers == 0)
        pinflate->pbkHandle = pbk;
    if (boCompressed && pinflate->iQueued > pinflate->iHelpers)
        _addHelper(pinflate);
    while (pinflate->iQueued == VRKBK_INFLATE_AHEAD) {
        uint32_t ulRc = _routeEarliest(psession, pinflate, procObject, pv);
        if (ulRc != 0)
            return ulRc;
    }
    pbkInflateSlot* pslot = std::find_if(std::begin(pinflate->aslot), std::end(pinflate->aslot),
                                         [](const pbkInflateSlot& slot) { return !slot.boQueued; });
    OASSERT(pslot != std::end(pinflate->aslot));
    // The buffer is read again before the object's turn comes.
    bool boCopied = boCompressed ? _grow(&pslot->pIn, &pslot->ulInCapacity, object.ulObjSize)
                                 : _grow(&pslot->pOut, &pslot->ulOutCapacity, object.ulObjSize);
    if (!boCopied)
        return orcNoMemory(VRKBK_RC_MEMORY, "KEEPING AN OBJECT OF THE IMAGE FOR ITS TURN");
    if (object.ulObjSize > 0)
        std::memcpy(boCompressed ? pslot->pIn : pslot->pOut, object.pData, object.ulObjSize);
    pslot->object = object;
    std::memcpy(pslot->aHeader, object.pHeader, VRKBK_OBJ_HEADER_SIZE);
    pslot->object.pHeader = pslot->aHeader;
    pslot->object.pcName = reinterpret_cast<const char*>(pslot->aHeader + OBJ_NAME);
    pslot->object.pData = nullptr;
    pslot->expansion = pbkExpansion{};
    pslot->expansion.ulOut = boCompressed ? 0 : object.ulObjSize;
    pthread_mutex_lock(&pinflate->lock);
    pslot->ullTicket = pinflate->ullTickets++;
    pslot->state = boCompressed ? PBK_SLOT_PENDING : PBK_SLOT_DONE;
    if (boCompressed)
        pthread_cond_signal(&pinflate->condWork);
    pthread_mutex_unlock(&pinflate->lock);
    pslot->boQueued = true;
    pinflate->iQueued++;
    return 0;
}

uint32_t _vrkbkInflateFlush(pbkSession* psession, pbkInflate* pinflate, pbkObjectProc procObject, void* pv)
{
    while (pinflate->iQueued > 0) {
        uint32_t ulRc = _routeEarliest(psession, pinflate, procObject, pv);
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

void _vrkbkInflateDrain(pbkInflate* pinflate)
{
    pthread_mutex_lock(&pinflate->lock);
    for (;;) {
        bool boTaken = false;
        for (pbkInflateSlot& slot : pinflate->aslot) {
            if (slot.state == PBK_SLOT_PENDING || slot.state == PBK_SLOT_DONE)
                slot.state = PBK_SLOT_FREE;
            boTaken = boTaken || slot.state == PBK_SLOT_TAKEN;
        }
        if (!boTaken)
            break;
        pthread_cond_wait(&pinflate->condDone, &pinflate->lock);
    }
    pthread_mutex_unlock(&pinflate->lock);
    for (pbkInflateSlot& slot : pinflate->aslot)
        slot.boQueued = false;
    pinflate->iQueued = 0;
    pinflate->ullNextOut = pinflate->ullTickets;
}

void _vrkbkInflateEnd(pbkInflate* pinflate)
{
    _vrkbkInflateDrain(pinflate);
    pthread_mutex_lock(&pinflate->lock);
    pinflate->boQuit = true;
    pthread_cond_broadcast(&pinflate->condWork);
    pthread_mutex_unlock(&pinflate->lock);
    for (int32_t i = 0; i < pinflate->iHelpers; i++)
        pthread_join(pinflate->athread[i], nullptr);
    pinflate->iHelpers = 0;
    if (pinflate->pvContext != nullptr)
        pinflate->pbkHandle->compr.procTerm(pinflate->pvContext);
    pinflate->pvContext = nullptr;
    for (pbkInflateSlot& slot : pinflate->aslot) {
        std::free(slot.pIn);
        std::free(slot.pOut);
        slot = pbkInflateSlot{};
    }
    pthread_mutex_destroy(&pinflate->lock);
    pthread_cond_destroy(&pinflate->condWork);
    pthread_cond_destroy(&pinflate->condDone);
}
