// Stage files: see vrkstage.h.

#include "vrkstage.h"
#include "vrkstage_int.h"

#include "vrkbk.h"

#include "odict.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Keeps pages that arrive in any order in files under a private run directory, and gives them back
// by page number, by byte range or in ascending order through a cursor. A pstage maps part numbers
// to pstagePart records, which hold a file, a bitmap of the pages held and the lowest and highest
// page. Writers cut their input at part borders, write each piece at its fixed place and then mark
// it; the stage's lock covers them and the random reads. The run directory is shared by the stages
// of one pbk and made at the first open. At the end vrkstageUnlink comes before vrkstageDestroy
// and before vrkstageRemoveRunDir.
OMSGS_MODULE("$STG", "$STGD");

namespace {

// Marks firstStagedPage as not set. lastStagedPage means something only once the first is set,
// because its starting 0 is also a real page number.
constexpr uint32_t NO_PAGE = 0xFFFFFFFF;
// A run directory's name starts with this and its process id, so that the
// parent of a process that died can find it.
constexpr char kRUN_DIR_PREFIX[] = "zalstage.";
// Rounded up to whole 64-bit words: 100 pages would need (100 + 63) / 64 = 2 words.
constexpr size_t BITS_WORDS = (VRKSTAGE_PAGES_PER_PART + 63) / 64;

// Frees memory only. It neither closes iFile nor removes the file, so _closePart must have walked
// the dictionary before it is destroyed.
void _stagePartDestroy(void* pv)
{
    auto* ppart = static_cast<pstagePart*>(pv);
    if (ppart == nullptr)
        return;
    std::free(ppart->pulStaged);
    std::free(ppart);
}

// For these stages vrkstageGetAbs answers a page missing from the file with "not held" instead of
// a read error.
bool _isRaw(const pstage* pstage)
{
    return (pstage->ulFlags & (VRKSTAGE_F_DMS | VRKSTAGE_F_LF | VRKSTAGE_F_LOB)) != 0;
}

// Grows a first/last pair to include the given range. The last page needs no unset mark, since it
// starts at 0 from calloc and can only rise.
void _widen(uint32_t* pulFirst, uint32_t* pulLast, uint32_t ulFirst, uint32_t ulLast)
{
    if (*pulFirst == NO_PAGE || ulFirst < *pulFirst)
        *pulFirst = ulFirst;
    if (ulLast > *pulLast)
        *pulLast = ulLast;
}

// A stage file's path, made without allocating: stage files are opened and
// removed on the session threads, under the candidates' locks, where memory
// may already be short. A path too long for the system is empty, and its
// open fails.
struct StagePath
{
    char ac[PATH_MAX];
};

// Needs pzcRunDir to be set, so it is called after vrkstageRunDir has succeeded. acFileName brings
// its own leading slash, hence no separator in the format.
StagePath _path(const pstage* pstage, const pstagePart* ppart)
{
    StagePath path;
    int n = std::snprintf(path.ac, sizeof path.ac, "%s%s", pstage->pbkHandle->pzcRunDir, ppart->acFileName);
    if (n < 0 || size_t(n) >= sizeof path.ac)
        path.ac[0] = '\0';
    return path;
}

// Finds the record of a part, or makes it when boCreate is set. Null means "nothing staged in this
// part" to a reader, but "out of memory" to a writer. The dictionary owns the record once it is
// stored.
pstagePart* _part(pstage* pstage, uint32_t ulPart, bool boCreate)
{
    auto* ppart = reinterpret_cast<pstagePart*>(odictLoad(pstage->pdictParts, ulPart));
    if (ppart != nullptr || !boCreate)
        return ppart;
    ppart = static_cast<pstagePart*>(std::calloc(1, sizeof(pstagePart)));
    uint64_t* pulBits = static_cast<uint64_t*>(std::calloc(BITS_WORDS, sizeof(uint64_t)));
    // Either allocation may be the one that failed; free accepts null, so both are released
    // without asking which.
    if (ppart == nullptr || pulBits == nullptr) {
        std::free(ppart);
        std::free(pulBits);
        return nullptr;
    }
    // calloc left 0 here, which is a valid descriptor: without -1, _open would take the part for
    // already open and write to descriptor 0.
    ppart->iFile = -1;
    ppart->pulStaged = pulBits;
    ppart->firstStagedPage = NO_PAGE;
    ppart->ulPartIndex = ulPart;
    // With prefix "dms0.00003.", table space 5, table 2, part 0 and session 1 the name is
    // "/dms0.00003.00005.00002.0000.0001". The session number keeps sessions staging the same
    // table apart.
    std::snprintf(ppart->acFileName, sizeof(ppart->acFileName), "/%s%5.5u.%5.5u.%4.4u.%4.4i", pstage->acPrefix,
                  pstage->ulTableSpaceId, static_cast<unsigned>(pstage->usTableId), ulPart, pstage->iSession);
    // A part that is not in the dictionary would never be read back nor removed.
    if (odictStore(pstage->pdictParts, ulPart, reinterpret_cast<uintptr_t>(ppart)) == 0) {
        std::free(pulBits);
        std::free(ppart);
        return nullptr;
    }
    return ppart;
}

// Opens the part's file: created exclusively the first time, reopened after a
// close. 0 or VRKSTAGE_RC_OPEN / VRKSTAGE_RC_DIRECTORY.
[[nodiscard]] uint32_t _open(pstage* pstage, pstagePart* ppart)
{
    if (ppart->iFile >= 0)
        return 0;
    // Takes mutexStageDir while the caller may hold the stage's lock. Keep that order:
    // vrkstageRunDir takes no stage lock, so the two cannot wait for each other.
    const char* pzcDir = nullptr;
    uint32_t ulRc = vrkstageRunDir(pstage->pbkHandle, &pzcDir);
    if (ulRc != 0)
        return ulRc;
    StagePath path = _path(pstage, ppart);
    // O_EXCL refuses a file that already exists under the name. A reopen goes without O_CREAT, so
    // a file that has vanished gives an error rather than a new empty file.
    int iFlags = O_RDWR | O_CLOEXEC | (ppart->boCreated ? 0 : O_CREAT | O_EXCL);
    ppart->iFile = open(path.ac, iFlags, 0600);
    if (ppart->iFile < 0) {
        OMSGS_TRACE("Stage file %s: %s\n", path.ac, std::strerror(errno));
        return VRKSTAGE_RC_OPEN;
    }
    // Reached once per created file, at a moment when the run directory surely has something in it
    // to be left behind.
    if (!ppart->boCreated)
        vrkstageFaultPoint();
    ppart->boCreated = 1;
    return 0;
}

// Writes at an absolute offset, so the descriptor's own position plays no part. A short write goes
// on from where it stopped; a result of 0 counts as failure, as retrying it could loop forever.
bool _writeAll(int iFile, const uint8_t* p, size_t ulLen, uint64_t ullAt)
{
    while (ulLen > 0) {
        ssize_t n = pwrite(iFile, p, ulLen, static_cast<off_t>(ullAt));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        ulLen -= static_cast<size_t>(n);
        ullAt += static_cast<uint64_t>(n);
    }
    return true;
}

// Bytes read, or -1 with errno.
ssize_t _readAll(int iFile, uint8_t* p, size_t ulLen, uint64_t ullAt)
{
    size_t ulDone = 0;
    while (ulDone < ulLen) {
        ssize_t n = pread(iFile, p + ulDone, ulLen - ulDone, static_cast<off_t>(ullAt + ulDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        ulDone += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(ulDone);
}

// A read of the part's file that failed (errno set by it) or ended before
// the bytes it holds: named with the file, a code of the read class.
[[nodiscard]] uint32_t _readFailed(const pstage* pstage, const pstagePart* ppart, ssize_t lRead)
{
    // errno is read first, because building the path and the message may change it.
    const char* pzcWhy = lRead < 0 ? std::strerror(errno) : "the file ends before the pages it holds";
    return orcFail(VRKSTAGE_RC_READ, vrku347e, "read", _path(pstage, ppart).ac, pzcWhy);
}

// ulFrom counts from the start of the part, not of the stage, and ulFrom + ulCount must not pass
// VRKSTAGE_PAGES_PER_PART. Page 70 of a part is bit 6 of word 1.
void _mark(pstagePart* ppart, uint32_t ulFrom, uint32_t ulCount)
{
    for (uint32_t r = ulFrom; r < ulFrom + ulCount; r++)
        ppart->pulStaged[r / 64] |= uint64_t(1) << (r % 64);
}

bool _held(const pstagePart* ppart, uint32_t r)
{
    return (ppart->pulStaged[r / 64] >> (r % 64)) & 1;
}

} // namespace

pstage* vrkstageCreate(pbk* pbk, uint32_t ulTsId, uint16_t usTableId, int32_t iType, int32_t iPageSize,
                       int32_t iSession, uint32_t ulFlags, uint32_t* pulRc)
{
    *pulRc = 0;
    // The word struct is needed: the variable of the same name already hides the type inside its
    // own initializer.
    auto* pstage = static_cast<struct pstage*>(std::calloc(1, sizeof(struct pstage)));
    if (pstage != nullptr)
        pstage->pdictParts = odictCreate(16, 80);
    if (pstage == nullptr || pstage->pdictParts == nullptr) {
        std::free(pstage);
        *pulRc = orcNoMemory(VRKSTAGE_RC_MEMORY, "STAGING PAGES");
        return nullptr;
    }
    // From here on destroying the dictionary also frees the part records stored in it.
    odictSetDestroyProc(pstage->pdictParts, _stagePartDestroy);
    pthread_mutex_init(&pstage->lock, nullptr);
    pstage->firstStagedPage = NO_PAGE;
    pstage->ulPagesPerPart = VRKSTAGE_PAGES_PER_PART;
    pstage->iPageSize = iPageSize;
    pstage->ulPartSize = uint64_t(iPageSize) * VRKSTAGE_PAGES_PER_PART;
    pstage->ulFlags = ulFlags;
    pstage->pbkHandle = pbk;
    pstage->ulTableSpaceId = ulTsId;
    pstage->usTableId = usTableId;
    pstage->iSession = iSession;
    // The name's prefix follows the type first and then the flags; when both are set,
    // VRKSTAGE_F_LF wins over VRKSTAGE_F_LOB. Partition 3 with "dms" gives "dms0.00003.".
    const char* pzcPrefix = "dms";
    if (iType == VRKBK_TS_SMS)
        pzcPrefix = (ulFlags & VRKSTAGE_F_LF) ? "lf" : (ulFlags & VRKSTAGE_F_LOB) ? "lob" : "dat";
    std::snprintf(pstage->acPrefix, sizeof(pstage->acPrefix), "%s%x.%.5i.", pzcPrefix, 0, pbk->iPartition);
    return pstage;
}

// Works under the lock taken by vrkstageStagePages. When a later piece fails, the pieces before it
// stay written and marked.
uint32_t _vrkstagePages(pstage* pstage, uint32_t ulFirstPage, const uint8_t* pPages, int32_t iNbPages)
{
    if (pstage->ulFlags & VRKSTAGE_F_UNSTAGED)
        return VRKSTAGE_RC_UNSTAGED;
    while (iNbPages > 0) {
        uint32_t ulPart = ulFirstPage / VRKSTAGE_PAGES_PER_PART;
        uint32_t r = ulFirstPage % VRKSTAGE_PAGES_PER_PART;
        // Cuts the run at the part's border: 10 pages starting 4 before the border become 4 at the
        // end of this part and 6 from page 0 of the next.
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(iNbPages), VRKSTAGE_PAGES_PER_PART - r);
        pstagePart* ppart = _part(pstage, ulPart, true);
        if (ppart == nullptr)
            return VRKSTAGE_RC_PART;
        uint32_t ulRc = _open(pstage, ppart);
        if (ulRc != 0)
            return ulRc;
        if (!_writeAll(ppart->iFile, pPages, size_t(n) * pstage->iPageSize, uint64_t(r) * pstage->iPageSize)) {
            OMSGS_TRACE("Stage write %s: %s\n", ppart->acFileName, std::strerror(errno));
            return VRKSTAGE_RC_WRITE;
        }
        // Only pages written are held: a failed write leaves them unknown.
        _mark(ppart, r, n);
        // Both ranges are kept in page numbers of the whole stage, unlike the bitmap, which counts
        // within the part.
        _widen(&ppart->firstStagedPage, &ppart->lastStagedPage, ulFirstPage, ulFirstPage + n - 1);
        _widen(&pstage->firstStagedPage, &pstage->lastStagedPage, ulFirstPage, ulFirstPage + n - 1);
        pstage->iNbStaged += static_cast<int32_t>(n);
        pPages += size_t(n) * pstage->iPageSize;
        ulFirstPage += n;
        iNbPages -= static_cast<int32_t>(n);
    }
    return 0;
}

// The work sits in a separate function so that its early returns all pass through the one unlock
// here.
uint32_t vrkstageStagePages(pstage* pstage, uint32_t ulFirstPage, const uint8_t* pPages, int32_t iNbPages)
{
    pthread_mutex_lock(&pstage->lock);
    uint32_t ulRc = _vrkstagePages(pstage, ulFirstPage, pPages, iNbPages);
    pthread_mutex_unlock(&pstage->lock);
    return ulRc;
}

// The same path as _vrkstagePages, but addressed by bytes: neither the offset nor the length has
// to fall on a page border.
uint32_t _vrkstageRaw(pstage* pstage, uint64_t ullOffset, const uint8_t* pData, uint32_t ulByteLen)
{
    if (pstage->ulFlags & VRKSTAGE_F_UNSTAGED)
        return VRKSTAGE_RC_UNSTAGED;
    while (ulByteLen > 0) {
        uint64_t ullPart = ullOffset / pstage->ulPartSize;
        uint64_t o = ullOffset - ullPart * pstage->ulPartSize;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(ulByteLen, pstage->ulPartSize - o));
        pstagePart* ppart = _part(pstage, static_cast<uint32_t>(ullPart), true);
        if (ppart == nullptr)
            return VRKSTAGE_RC_PART;
        uint32_t ulRc = _open(pstage, ppart);
        if (ulRc != 0)
            return ulRc;
        if (!_writeAll(ppart->iFile, pData, n, o)) {
            OMSGS_TRACE("Stage write %s: %s\n", ppart->acFileName, std::strerror(errno));
            return VRKSTAGE_RC_WRITE;
        }
        // Pages touched by the range count as held; a partial page is the
        // last of its object (a LOB's end).
        uint32_t r0 = static_cast<uint32_t>(o / pstage->iPageSize);
        // The page of the last byte, hence the - 1. With 4096-byte pages, o = 4096 and n = 5000
        // touch pages 1 to 9095 / 4096 = 2; without it, a range ending on a border would mark one
        // page too many.
        uint32_t r1 = static_cast<uint32_t>((o + n - 1) / pstage->iPageSize);
        _mark(ppart, r0, r1 - r0 + 1);
        uint32_t ulBase = static_cast<uint32_t>(ullPart) * VRKSTAGE_PAGES_PER_PART;
        _widen(&ppart->firstStagedPage, &ppart->lastStagedPage, ulBase + r0, ulBase + r1);
        _widen(&pstage->firstStagedPage, &pstage->lastStagedPage, ulBase + r0, ulBase + r1);
        pstage->iNbStaged++;
        pData += n;
        ullOffset += n;
        ulByteLen -= n;
    }
    return 0;
}

uint32_t vrkstageStageRaw(pstage* pstage, uint64_t ullOffset, const uint8_t* pData, uint32_t ulByteLen)
{
    pthread_mutex_lock(&pstage->lock);
    uint32_t ulRc = _vrkstageRaw(pstage, ullOffset, pData, ulByteLen);
    pthread_mutex_unlock(&pstage->lock);
    return ulRc;
}

// Reads by position and does not ask the bitmap, so a gap between two written ranges comes back as
// zeros. A part never staged, or a range running past the end of its file, is an error, and the
// buffer may then be partly filled.
uint32_t vrkstageUnstageRaw(pstage* pstage, uint64_t ullOffset, uint8_t* pBuffer, uint32_t ulByteLen)
{
    uint32_t ulRc = 0;
    pthread_mutex_lock(&pstage->lock);
    while (ulRc == 0 && ulByteLen > 0) {
        uint64_t ullPart = ullOffset / pstage->ulPartSize;
        uint64_t o = ullOffset - ullPart * pstage->ulPartSize;
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(ulByteLen, pstage->ulPartSize - o));
        pstagePart* ppart = _part(pstage, static_cast<uint32_t>(ullPart), false);
        if (ppart == nullptr)
            ulRc = VRKSTAGE_RC_NO_PART;
        else if ((ulRc = _open(pstage, ppart)) == 0) {
            ssize_t lRead = _readAll(ppart->iFile, pBuffer, n, o);
            if (lRead != ssize_t(n))
                ulRc = _readFailed(pstage, ppart, lRead);
        }
        pBuffer += n;
        ullOffset += n;
        ulByteLen -= n;
    }
    pthread_mutex_unlock(&pstage->lock);
    return ulRc;
}

// Gives one page by its number. VRKSTAGE_RC_NOT_HELD stays the answer unless the page lies in the
// staged range, its part exists and its bit is set.
uint32_t vrkstageGetAbs(pstage* pstage, uint32_t ulPage, uint8_t* pBuffer)
{
    uint32_t ulRc = VRKSTAGE_RC_NOT_HELD;
    pthread_mutex_lock(&pstage->lock);
    uint32_t r = ulPage % VRKSTAGE_PAGES_PER_PART;
    pstagePart* ppart = nullptr;
    // The range check spares the dictionary lookup for pages that cannot be there; the bitmap
    // still decides, as the range may have holes.
    if (pstage->firstStagedPage != NO_PAGE && ulPage >= pstage->firstStagedPage && ulPage <= pstage->lastStagedPage)
        ppart = _part(pstage, ulPage / VRKSTAGE_PAGES_PER_PART, false);
    // The assignment replaces "not held" with the result of the open, so 0 inside the block means
    // the file is ready.
    if (ppart != nullptr && _held(ppart, r) && (ulRc = _open(pstage, ppart)) == 0) {
        // A full page is returned as read, the memset then clearing 0 bytes. A LOB page cut short
        // by the end of the file is filled up with zeros: 1000 bytes of a 4096-byte page leave
        // 3096 to clear.
        ssize_t n = _readAll(ppart->iFile, pBuffer, size_t(pstage->iPageSize), uint64_t(r) * pstage->iPageSize);
        if (n < 0)
            ulRc = _readFailed(pstage, ppart, n);
        else if (n == pstage->iPageSize || (n > 0 && (pstage->ulFlags & VRKSTAGE_F_LOB)))
            std::memset(pBuffer + n, 0, size_t(pstage->iPageSize - n));
        else
            ulRc = _isRaw(pstage) ? VRKSTAGE_RC_NOT_HELD : _readFailed(pstage, ppart, n);
    }
    pthread_mutex_unlock(&pstage->lock);
    return ulRc;
}

namespace {

// What _closePart needs besides the part: the stage for the path, whether to remove the file, and
// the first error, which the walk carries back.
struct PartWalk
{
    struct pstage* pstageWalked;
    uint32_t ulRc;
    bool boUnlink;
};

void _closePart(uintptr_t, uintptr_t ulValue, void* pv)
{
    auto* ppart = reinterpret_cast<pstagePart*>(ulValue);
    auto* pwalk = static_cast<PartWalk*>(pv);
    if (ppart == nullptr)
        return;
    if (ppart->iFile >= 0)
        close(ppart->iFile);
    ppart->iFile = -1;
    // boCreated also tells that the run directory existed, so its name can be used for the path as
    // long as vrkstageRemoveRunDir has not run.
    if (pwalk->boUnlink && ppart->boCreated) {
        StagePath path = _path(pwalk->pstageWalked, ppart);
        // A file already gone counts as removed. Another failure is remembered, but the walk goes
        // on to the remaining parts.
        if (unlink(path.ac) != 0 && errno != ENOENT && pwalk->ulRc == 0)
            pwalk->ulRc = VRKSTAGE_RC_OPEN;
        ppart->boCreated = 0;
    }
}

} // namespace

// Gives back the descriptors but keeps the files and the bitmaps: the next read or write reopens a
// part through _open. The lock is not taken, so no other call may be using the stage.
void vrkstageClose(pstage* pstage)
{
    if (pstage == nullptr)
        return;
    PartWalk walk{pstage, 0, false};
    odictForEach(pstage->pdictParts, _closePart, &walk);
}

uint32_t vrkstageUnlink(pstage* pstage)
{
    if (pstage == nullptr)
        return 0;
    PartWalk walk{pstage, 0, true};
    odictForEach(pstage->pdictParts, _closePart, &walk);
    return walk.ulRc;
}

// Releases memory and the lock, not descriptors or files: call vrkstageUnlink first, or
// vrkstageClose if the files are to stay.
void vrkstageDestroy(pstage* pstage)
{
    if (pstage == nullptr)
        return;
    odictDestroy(pstage->pdictParts);
    pthread_mutex_destroy(&pstage->lock);
    std::free(pstage);
}

// Fixes the end of the walk now, so parts staged beyond it later are not visited. With P pages per
// part, first page P + 3 and last page 2P + 1, it starts at part 1, page 3, and ulParts is 3.
void vrkstageCursorInit(pstageCursor* pcursor, pstage* pstage)
{
    pcursor->pstageRead = pstage;
    pcursor->ulPart = 0;
    pcursor->ulPage = 0;
    pcursor->ulParts = pstage->firstStagedPage == NO_PAGE ? 0 : pstage->lastStagedPage / VRKSTAGE_PAGES_PER_PART + 1;
    if (pstage->firstStagedPage != NO_PAGE) {
        pcursor->ulPart = pstage->firstStagedPage / VRKSTAGE_PAGES_PER_PART;
        pcursor->ulPage = pstage->firstStagedPage % VRKSTAGE_PAGES_PER_PART;
    }
}

// Packs held pages one after another and skips the gaps, so a place in the buffer does not tell
// the page number. The buffer must take iMaxPages pages. A result of 0 with no pages means the
// end, given a positive iMaxPages.
uint32_t vrkstageCursorLoadBuffer(pstageCursor* pcursor, uint8_t* pBuffer, int32_t iMaxPages, int32_t* piNbPages)
{
    pstage* pstage = pcursor->pstageRead;
    *piNbPages = 0;
    while (pcursor->ulPart < pcursor->ulParts && *piNbPages < iMaxPages) {
        pstagePart* ppart = _part(pstage, pcursor->ulPart, false);
        if (ppart == nullptr || pcursor->ulPage >= VRKSTAGE_PAGES_PER_PART) {
            pcursor->ulPart++;
            pcursor->ulPage = 0;
            continue;
        }
        // A run of held pages of this part, read with one call.
        uint32_t r = pcursor->ulPage;
        while (r < VRKSTAGE_PAGES_PER_PART && !_held(ppart, r))
            r++;
        // With pages 0, 1, 2 and 5 held and room for 4, the first run is r = 0, e = 3 and the
        // second r = 5, e = 6; the next call goes on from page 6.
        uint32_t e = r;
        while (e < VRKSTAGE_PAGES_PER_PART && _held(ppart, e) && e - r < uint32_t(iMaxPages - *piNbPages))
            e++;
        pcursor->ulPage = e;
        // The loop condition guarantees room for a page, so an empty run means the end of the
        // part; ulPage now equals the part's size and the next turn moves on.
        if (e == r)
            continue;
        uint32_t ulRc = _open(pstage, ppart);
        if (ulRc != 0)
            return ulRc;
        size_t ulBytes = size_t(e - r) * pstage->iPageSize;
        ssize_t lRead = _readAll(ppart->iFile, pBuffer + size_t(*piNbPages) * pstage->iPageSize, ulBytes,
                                 uint64_t(r) * pstage->iPageSize);
        if (lRead != ssize_t(ulBytes))
            return _readFailed(pstage, ppart, lRead);
        *piNbPages += static_cast<int32_t>(e - r);
    }
    return 0;
}

// Makes the directory at the first call and hands out the same name afterwards. The string belongs
// to the pbk. After a failure pzcRunDir stays null, so the next call tries again.
uint32_t vrkstageRunDir(pbk* pbk, const char** ppzcDir)
{
    uint32_t ulRc = 0;
    pthread_mutex_lock(&pbk->mutexStageDir);
    if (pbk->pzcRunDir == nullptr) {
        // Made on a session thread under the lock: no allocation that throws.
        size_t ulSize = std::strlen(pbk->pzcStageDir) + std::strlen(kRUN_DIR_PREFIX) + 32;
        // The 32 spare bytes cover the slash, a process id of up to 20 characters, the dot with
        // six X and the final zero: 1 + 20 + 7 + 1 = 29.
        auto* pzc = static_cast<char*>(std::malloc(ulSize));
        if (pzc != nullptr)
            std::snprintf(pzc, ulSize, "%s/%s%ld.XXXXXX", pbk->pzcStageDir, kRUN_DIR_PREFIX,
                          static_cast<long>(getpid()));
        // mkdtemp makes the directory with mode 0700 under a name nobody else has.
        if (pzc == nullptr || mkdtemp(pzc) == nullptr) {
            OMSGS_TRACE("Stage directory under %s: %s\n", pbk->pzcStageDir, std::strerror(errno));
            std::free(pzc);
            ulRc = VRKSTAGE_RC_DIRECTORY;
        } else {
            pbk->pzcRunDir = pzc;
        }
    }
    *ppzcDir = pbk->pzcRunDir;
    pthread_mutex_unlock(&pbk->mutexStageDir);
    return ulRc;
}

// rmdir takes only an empty directory, so the stages must have been unlinked before. A failure is
// only traced, and the name is forgotten either way.
void vrkstageRemoveRunDir(pbk* pbk)
{
    if (pbk->pzcRunDir == nullptr)
        return;
    if (rmdir(pbk->pzcRunDir) != 0)
        OMSGS_TRACE("Stage directory %s: %s\n", pbk->pzcRunDir, std::strerror(errno));
    std::free(pbk->pzcRunDir);
    pbk->pzcRunDir = nullptr;
}

// Clears what a process that has ended left behind; its id must not be that of a run still using
// its directory. One failure does not stop the rest, and the last one is returned.
uint32_t vrkstageRemoveRunDirsOf(const char* pzcStageDir, pid_t pid)
{
    // The closing dot keeps ids apart: "zalstage.12." does not match a directory of process 123.
    std::string strPrefix = kRUN_DIR_PREFIX + std::to_string(pid) + ".";
    int fdTop = open(pzcStageDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream owns fdTop and closedir closes it; the number stays usable for openat
    // and unlinkat until then.
    DIR* pdirTop = fdTop < 0 ? nullptr : fdopendir(fdTop);
    if (pdirTop == nullptr) {
        int iErr = errno;
        if (fdTop >= 0)
            close(fdTop);
        // No stage directory: the process cannot have left anything in it.
        if (iErr == ENOENT)
            return 0;
        return orcFail(VRKSTAGE_RC_DIRECTORY, vrku347e, "opendir", pzcStageDir, std::strerror(iErr));
    }
    uint32_t ulRc = 0;
    while (struct dirent* pent = readdir(pdirTop)) {
        if (std::strncmp(pent->d_name, strPrefix.c_str(), strPrefix.size()) != 0)
            continue;
        std::string strDir = std::string(pzcStageDir) + "/" + pent->d_name;
        // Another user's entry of that name is not ours to empty.
        int fd = openat(fdTop, pent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st = {};
        // The owner is checked on the opened descriptor, not on the name, so the directory checked
        // is the very one that is emptied. O_NOFOLLOW has already refused a symbolic link.
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
            if (fd >= 0)
                close(fd);
            continue;
        }
        DIR* pdir = fdopendir(fd);
        if (pdir == nullptr) {
            int iErr = errno;
            close(fd);
            ulRc = orcFail(VRKSTAGE_RC_DIRECTORY, vrku347e, "opendir", strDir.c_str(), std::strerror(iErr));
            continue;
        }
        while (struct dirent* pfile = readdir(pdir)) {
            if (std::strcmp(pfile->d_name, ".") == 0 || std::strcmp(pfile->d_name, "..") == 0)
                continue;
            // Without AT_REMOVEDIR this removes no subdirectory: one found here is reported, and
            // then keeps the rmdir below from succeeding.
            if (unlinkat(fd, pfile->d_name, 0) != 0)
                ulRc = orcFail(VRKSTAGE_RC_DIRECTORY, vrku347e, "unlink", (strDir + "/" + pfile->d_name).c_str(),
                               std::strerror(errno));
        }
        closedir(pdir);
        if (unlinkat(fdTop, pent->d_name, AT_REMOVEDIR) != 0)
            ulRc = orcFail(VRKSTAGE_RC_DIRECTORY, vrku347e, "rmdir", strDir.c_str(), std::strerror(errno));
        else
            OMSGS_TRACE("Stage directory %s of process %d removed\n", strDir.c_str(), static_cast<int>(pid));
    }
    closedir(pdirTop);
    return ulRc;
}

// Lets a debug build break off right after a stage file is created, by the value of
// ZAL_STAGE_FAULT. With NDEBUG defined the body is empty.
void vrkstageFaultPoint()
{
#ifndef NDEBUG
    const char* pzc = std::getenv("ZAL_STAGE_FAULT");
    if (pzc == nullptr)
        return;
    if (std::strcmp(pzc, "kill") == 0)
        raise(SIGKILL);
    // _exit runs no exit handlers or destructors, so the stage files stay on disk as after a
    // crash.
    if (std::strcmp(pzc, "exit") == 0)
        _exit(3);
    // A descendant that outlives the run: only SIGKILL ends it.
    if (std::strcmp(pzc, "linger") == 0 && fork() == 0) {
        // The forked child has a single thread, so blocking signals there covers its whole
        // process; the parent gets a nonzero result from fork and carries on staging.
        sigset_t set;
        sigfillset(&set);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        for (;;)
            pause();
    }
#endif
}
