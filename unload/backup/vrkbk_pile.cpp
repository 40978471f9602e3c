// Piles: see vrkbk_pile.h. The caller serialises the uses of one pile.

#include "vrkbk_pile.h"

#include "vrkbk.h"
#include "vrkstage.h"

#include "obytes.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrkts.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

// Keeps waiting pages in a file and the pool page number of each in a vector, both under one
// index: page i lies at byte i * ulPageSize and pool[i] says which page it is. An append takes its
// offset from the vector's size and extends the vector only after the whole write, so reads and
// searches see complete pages. The totals in the pbk are shared by the piles of the handle and
// therefore change atomically.
OMSGS_MODULE("$STG", "$STGD");

namespace {

// Names are unique within the run's own directory.
std::atomic<uint32_t> gulPileSequence{0};

// A pile's path, made without allocating (see the stage's); empty when too
// long for the system.
struct PilePath
{
    char ac[PATH_MAX];
};

PilePath _path(const vrkbkPile* ppile)
{
    PilePath path;
    // acName brings its own leading slash. A cut-off path could name some other file, while an
    // empty one makes open and unlink fail.
    int n = std::snprintf(path.ac, sizeof path.ac, "%s%s", ppile->pbkHandle->pzcRunDir, ppile->acName);
    if (n < 0 || size_t(n) >= sizeof path.ac)
        path.ac[0] = '\0';
    return path;
}

void _account(pbk* pbk, int64_t llBytes)
{
    std::atomic_ref<uint64_t> now(pbk->ullPileBytes);
    // A negative count wraps in the cast and the unsigned sum then subtracts it: 12288 held and
    // -4096 give 8192. fetch_add returns the old total, hence the second addition.
    uint64_t ullNow = now.fetch_add(static_cast<uint64_t>(llBytes)) + static_cast<uint64_t>(llBytes);
    std::atomic_ref<uint64_t> peak(pbk->ullPilePeak);
    uint64_t ullPeak = peak.load();
    // A failed exchange reloads ullPeak, so the loop ends once another thread has stored a peak at
    // least as high.
    while (ullNow > ullPeak && !peak.compare_exchange_weak(ullPeak, ullNow)) {
    }
}

} // namespace

vrkbkPile* vrkbkPileCreate(pbk* pbk, uint32_t ulTsId, uint16_t usTableId, char cKind, uint32_t ulPageSize)
{
    auto* ppile = new (std::nothrow) vrkbkPile{};
    if (ppile == nullptr)
        return nullptr;
    ppile->pbkHandle = pbk;
    ppile->iFile = -1;
    ppile->ulPageSize = ulPageSize;
    // ulTsId 3, usTableId 12, kind 'D' and sequence 0 give "/pile.00003.00012.D.0"; the sequence
    // keeps piles with the same three values apart.
    std::snprintf(ppile->acName, sizeof ppile->acName, "/pile.%5.5u.%5.5u.%c.%u", ulTsId, unsigned(usTableId), cKind,
                  gulPileSequence.fetch_add(1));
    return ppile;
}

uint32_t vrkbkPileAppend(vrkbkPile* ppile, const uint8_t* pPages, int32_t iNbPages)
{
    if (iNbPages <= 0)
        return 0;
    if (ppile->iFile < 0) {
        const char* pzcDir = nullptr;
        uint32_t ulRc = vrkstageRunDir(ppile->pbkHandle, &pzcDir);
        if (ulRc != 0)
            return ulRc;
        PilePath path = _path(ppile);
        ppile->iFile = open(path.ac, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (ppile->iFile < 0)
            return orcFail(VRKSTAGE_RC_OPEN, vrku347e, "open", path.ac, std::strerror(errno));
        vrkstageFaultPoint();
    }
    try {
        // Room is made before anything is written, so push_back below cannot throw once the pages
        // are in the file.
        ppile->pool.reserve(ppile->pool.size() + size_t(iNbPages));
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKSTAGE_RC_MEMORY, "STAGING PAGES");
    }
    size_t ulLen = size_t(iNbPages) * ppile->ulPageSize;
    // A failed write leaves pool as it was, so the next append starts at the same offset and
    // overwrites whatever part got there.
    uint64_t ullAt = uint64_t(ppile->pool.size()) * ppile->ulPageSize;
    const uint8_t* p = pPages;
    size_t ulLeft = ulLen;
    while (ulLeft > 0) {
        ssize_t n = pwrite(ppile->iFile, p, ulLeft, static_cast<off_t>(ullAt));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A file-size limit or a full disk: the pages are not in the pile.
            int iErr = n < 0 ? errno : ENOSPC;
            return orcFail(VRKSTAGE_RC_WRITE, vrku347e, "write", _path(ppile).ac, std::strerror(iErr));
        }
        p += n;
        ulLeft -= size_t(n);
        ullAt += uint64_t(n);
    }
    for (int32_t i = 0; i < iNbPages; i++)
        ppile->pool.push_back(vrktsGetPoolPageId(pPages + size_t(i) * ppile->ulPageSize, nullptr));
    _account(ppile->pbkHandle, static_cast<int64_t>(ulLen));
    return 0;
}

int32_t vrkbkPileCount(const vrkbkPile* ppile)
{
    return ppile == nullptr ? 0 : static_cast<int32_t>(ppile->pool.size());
}

uint32_t vrkbkPileRead(const vrkbkPile* ppile, int32_t iFirst, int32_t iNbPages, uint8_t* pBuffer)
{
    // The sum is taken in size_t, where two large int32_t values cannot overflow. Zero pages
    // succeed without touching the file, which may not exist yet.
    if (iFirst < 0 || iNbPages < 0 || size_t(iFirst) + size_t(iNbPages) > ppile->pool.size())
        return VRKSTAGE_RC_NO_PART;
    size_t ulLeft = size_t(iNbPages) * ppile->ulPageSize;
    uint64_t ullAt = uint64_t(iFirst) * ppile->ulPageSize;
    while (ulLeft > 0) {
        ssize_t n = pread(ppile->iFile, pBuffer, ulLeft, static_cast<off_t>(ullAt));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file is an error here, because the index promised these pages.
        if (n <= 0) {
            int iErr = n < 0 ? errno : EIO;
            return orcFail(VRKSTAGE_RC_READ, vrku347e, "read", _path(ppile).ac, std::strerror(iErr));
        }
        pBuffer += n;
        ulLeft -= size_t(n);
        ullAt += uint64_t(n);
    }
    return 0;
}

int32_t vrkbkPileFind(const vrkbkPile* ppile, uint32_t ulPool)
{
    if (ppile == nullptr)
        return -1;
    // When a pool page was appended twice, the earliest copy is found.
    for (size_t i = 0; i < ppile->pool.size(); i++)
        if (ppile->pool[i] == ulPool)
            return static_cast<int32_t>(i);
    return -1;
}

void vrkbkPileDestroy(vrkbkPile* ppile)
{
    if (ppile == nullptr)
        return;
    if (ppile->iFile >= 0) {
        close(ppile->iFile);
        if (unlink(_path(ppile).ac) != 0)
            OMSGS_TRACE("Pile %s: %s\n", ppile->acName, std::strerror(errno));
    }
    // Takes off what the successful appends added, so it must come before the delete; the peak
    // stays.
    _account(ppile->pbkHandle, -static_cast<int64_t>(uint64_t(ppile->pool.size()) * ppile->ulPageSize));
    delete ppile;
}

uint64_t vrkbkPileBytes(const pbk* pbk)
{
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(pbk->ullPileBytes)).load();
}

uint64_t vrkbkPilePeak(const pbk* pbk)
{
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(pbk->ullPilePeak)).load();
}
