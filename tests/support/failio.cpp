// The I/O wrappers of the failing-I/O mode (see failio.h). Each wrapper asks
// whether its call is the one to fail, and either fails it as the kernel would
// or hands it to the real function unchanged.
#include "failio.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
int __real_open(const char* pzcPath, int iFlags, ...);
int __real_open64(const char* pzcPath, int iFlags, ...);
int __real_openat(int iDir, const char* pzcPath, int iFlags, ...);
int __real_openat64(int iDir, const char* pzcPath, int iFlags, ...);
int __real_mkstemp(char* pzcTemplate);
int __real_mkstemp64(char* pzcTemplate);
ssize_t __real_read(int iFd, void* pv, size_t ulLen);
ssize_t __real_pread(int iFd, void* pv, size_t ulLen, off_t lOffset);
ssize_t __real_pread64(int iFd, void* pv, size_t ulLen, off_t lOffset);
ssize_t __real_write(int iFd, const void* pv, size_t ulLen);
ssize_t __real_pwrite(int iFd, const void* pv, size_t ulLen, off_t lOffset);
ssize_t __real_pwrite64(int iFd, const void* pv, size_t ulLen, off_t lOffset);
int __real_fsync(int iFd);
int __real_fdatasync(int iFd);
int __real_close(int iFd);
int __real_rename(const char* pzcFrom, const char* pzcTo);
int __real_renameat(int iFromDir, const char* pzcFrom, int iToDir, const char* pzcTo);
int __real_unlink(const char* pzcPath);
int __real_unlinkat(int iDir, const char* pzcPath, int iFlags);
int __real_ftruncate(int iFd, off_t lLen);
int __real_ftruncate64(int iFd, off_t lLen);
void* __real_mmap(void* pv, size_t ulLen, int iProt, int iFlags, int iFd, off_t lOffset);
void* __real_mmap64(void* pv, size_t ulLen, int iProt, int iFlags, int iFd, off_t lOffset);
int __real_shmget(key_t key, size_t ulSize, int iFlags);
}

namespace {

const char* const kapzcCalls[FAILIO_CALLS] = {"open",  "read",   "pread",  "write",     "pwrite", "fsync",
                                              "close", "rename", "unlink", "ftruncate", "mmap",   "shmget"};
const char* const kapzcKinds[FAILIO_KINDS] = {"eio", "enospc", "eintr", "short", "torn"};

constexpr unsigned bit(FailioCall call)
{
    return 1u << call;
}

constexpr unsigned kaulKindCalls[FAILIO_KINDS] = {
    // EIO: whatever reaches a file.
    bit(FAILIO_OPEN) | bit(FAILIO_READ) | bit(FAILIO_PREAD) | bit(FAILIO_WRITE) | bit(FAILIO_PWRITE) |
        bit(FAILIO_FSYNC) | bit(FAILIO_CLOSE) | bit(FAILIO_RENAME) | bit(FAILIO_UNLINK) | bit(FAILIO_FTRUNCATE),
    // ENOSPC: whatever takes room on a disk or in memory.
    bit(FAILIO_OPEN) | bit(FAILIO_WRITE) | bit(FAILIO_PWRITE) | bit(FAILIO_FSYNC) | bit(FAILIO_CLOSE) |
        bit(FAILIO_RENAME) | bit(FAILIO_FTRUNCATE) | bit(FAILIO_MMAP) | bit(FAILIO_SHMGET),
    // EINTR: the calls a signal may interrupt before they did anything.
    bit(FAILIO_OPEN) | bit(FAILIO_READ) | bit(FAILIO_PREAD) | bit(FAILIO_WRITE) | bit(FAILIO_PWRITE) |
        bit(FAILIO_FSYNC) | bit(FAILIO_FTRUNCATE),
    // A short count: the reads and writes.
    bit(FAILIO_READ) | bit(FAILIO_PREAD) | bit(FAILIO_WRITE) | bit(FAILIO_PWRITE),
    // A torn write: the writes (the cut of the torn file fails by its descriptor).
    bit(FAILIO_WRITE) | bit(FAILIO_PWRITE),
};

std::atomic<bool> gboArmed{false};
std::atomic<unsigned> gulKind{FAILIO_EIO};
std::atomic<bool> gboPersistent{false};
std::atomic<unsigned> gulRestrict{~0u};
// The descriptor whose next write fails after a torn one (-1: none).
std::atomic<int> giTornFd{-1};
std::atomic<uint64_t> gulFail{0};
std::atomic<uint64_t> gulSeen{0};
std::atomic<uint64_t> gaulCounts[FAILIO_CALLS];
std::atomic<bool> gboHit{false};
// The distinct files of the calls that failed, "call file" a line, first
// failure first; kept under a lock, since threads fail side by side.
std::atomic<bool> gboNoted{false};
std::atomic_flag gflagNotes = ATOMIC_FLAG_INIT;
char gacFailures[8192];
size_t gulFailures = 0;

// The file of a descriptor as /proc names it, or "-".
void _fdPath(int iFd, char* pcOut, size_t ulOut)
{
    char acLink[64];
    std::snprintf(acLink, sizeof acLink, "/proc/self/fd/%d", iFd);
    ssize_t lLen = iFd >= 0 ? readlink(acLink, pcOut, ulOut - 1) : -1;
    if (lLen < 0) {
        std::snprintf(pcOut, ulOut, "-");
        return;
    }
    pcOut[lLen] = '\0';
}

void _note(unsigned ulCall, const char* pzcPath, int iFd)
{
    char acPath[4000];
    if (pzcPath != nullptr)
        std::snprintf(acPath, sizeof acPath, "%s", pzcPath);
    else
        _fdPath(iFd, acPath, sizeof acPath);
    char acLine[4096];
    int iLen = std::snprintf(acLine, sizeof acLine, "%s %s\n", kapzcCalls[ulCall], acPath);
    while (gflagNotes.test_and_set(std::memory_order_acquire)) {
    }
    // A file already noted under another call is not noted again.
    const char* pcFile = std::strchr(acLine, ' ');
    bool boSeen = false;
    for (const char* pc = gacFailures; pc < gacFailures + gulFailures;) {
        const char* pcEnd = static_cast<const char*>(std::memchr(pc, '\n', gacFailures + gulFailures - pc));
        const char* pcSpace = static_cast<const char*>(std::memchr(pc, ' ', pcEnd - pc));
        if (pcSpace != nullptr && std::strncmp(pcSpace, pcFile, pcEnd - pcSpace + 1) == 0)
            boSeen = true;
        pc = pcEnd + 1;
    }
    if (!boSeen && iLen > 0 && gulFailures + static_cast<size_t>(iLen) < sizeof gacFailures) {
        std::memcpy(gacFailures + gulFailures, acLine, static_cast<size_t>(iLen));
        gulFailures += static_cast<size_t>(iLen);
    }
    gboNoted = true;
    gflagNotes.clear(std::memory_order_release);
}

// Whether this call fails; counts it. boShortable: a read or write of at
// least two bytes (a shorter one cannot be cut without meaning end of file).
bool _failNow(unsigned ulCall, bool boShortable = false)
{
    if (!gboArmed.load(std::memory_order_relaxed))
        return false;
    gaulCounts[ulCall].fetch_add(1);
    unsigned ulKind = gulKind.load();
    if ((kaulKindCalls[ulKind] & gulRestrict.load() & (1u << ulCall)) == 0 ||
        ((ulKind == FAILIO_SHORT || ulKind == FAILIO_TORN) && !boShortable))
        return false;
    uint64_t ulNumber = gulSeen.fetch_add(1) + 1;
    uint64_t ulFail = gulFail.load();
    // A tear is one call; what persists is the failure of its file.
    bool boFrom = gboPersistent && ulKind != FAILIO_TORN;
    if (ulFail == 0 || (boFrom ? ulNumber < ulFail : ulNumber != ulFail))
        return false;
    gboHit = true;
    return true;
}

int _errno(unsigned ulCall)
{
    switch (gulKind.load()) {
    case FAILIO_ENOSPC: return ulCall == FAILIO_MMAP ? ENOMEM : ENOSPC;
    case FAILIO_EINTR: return EINTR;
    case FAILIO_TORN: return ulCall == FAILIO_FTRUNCATE ? EIO : ENOSPC;
    default: return EIO;
    }
}

// -1 with the kind's errno, after the note of the first failure.
int _fail(unsigned ulCall, const char* pzcPath, int iFd)
{
    _note(ulCall, pzcPath, iFd);
    errno = _errno(ulCall);
    return -1;
}

// A short count, after the note of the first failure.
ssize_t _short(unsigned ulCall, int iFd, ssize_t lDone)
{
    _note(ulCall, nullptr, iFd);
    return lDone;
}

bool _isShort()
{
    return gulKind.load() == FAILIO_SHORT;
}

// Whether a call on the descriptor fails because a write was torn there: a
// transient tear fails the next write alone, a persistent one every later
// write and every cut of the file.
bool _tornBefore(unsigned ulCall, int iFd)
{
    if (!gboArmed.load(std::memory_order_relaxed) || iFd < 0 || giTornFd.load() != iFd)
        return false;
    if (gboPersistent.load())
        return true;
    if (ulCall == FAILIO_FTRUNCATE)
        return false;
    giTornFd = -1;
    return true;
}

// A write that fails: torn (half its bytes written), short, or -1 with the
// kind's errno.
template <typename Write>
ssize_t _failWrite(unsigned ulCall, int iFd, size_t ulLen, const Write& write)
{
    if (gulKind.load() == FAILIO_TORN) {
        giTornFd = iFd;
        return _short(ulCall, iFd, write(ulLen / 2));
    }
    return _isShort() ? _short(ulCall, iFd, write(ulLen / 2)) : _fail(ulCall, nullptr, iFd);
}

// The mode argument of an open that creates.
mode_t _mode(int iFlags, va_list va)
{
    return (iFlags & O_CREAT) != 0 || (iFlags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(va, int)) : 0;
}

} // namespace

const char* failioCallName(unsigned ulCall)
{
    return ulCall < FAILIO_CALLS ? kapzcCalls[ulCall] : "?";
}

const char* failioKindName(unsigned ulKind)
{
    return ulKind < FAILIO_KINDS ? kapzcKinds[ulKind] : "?";
}

unsigned failioKindOf(const char* pzcName)
{
    for (unsigned ul = 0; ul < FAILIO_KINDS; ul++)
        if (pzcName != nullptr && std::strcmp(pzcName, kapzcKinds[ul]) == 0)
            return ul;
    return FAILIO_KINDS;
}

unsigned failioKindCalls(unsigned ulKind)
{
    return ulKind < FAILIO_KINDS ? kaulKindCalls[ulKind] : 0;
}

void failioArm(uint64_t ulFail, unsigned ulKind, bool boPersistent)
{
    gboArmed = false;
    gulSeen = 0;
    for (std::atomic<uint64_t>& ul : gaulCounts)
        ul = 0;
    gulKind = ulKind < FAILIO_KINDS ? ulKind : FAILIO_EIO;
    gboPersistent = boPersistent;
    gulRestrict = ~0u;
    giTornFd = -1;
    gulFail = ulFail;
    gboHit = false;
    gboNoted = false;
    gulFailures = 0;
    gboArmed = true;
}

void failioRestrict(unsigned ulCalls)
{
    gulRestrict = ulCalls;
}

unsigned failioCallsOf(const char* pzcNames)
{
    unsigned ulCalls = 0;
    for (const char* pc = pzcNames; pc != nullptr && *pc != '\0';) {
        size_t ulLen = std::strcspn(pc, ",");
        unsigned ul = 0;
        while (ul < FAILIO_CALLS &&
               (std::strlen(kapzcCalls[ul]) != ulLen || std::strncmp(pc, kapzcCalls[ul], ulLen) != 0))
            ul++;
        if (ul == FAILIO_CALLS)
            return 0;
        ulCalls |= 1u << ul;
        pc += ulLen + (pc[ulLen] == ',' ? 1 : 0);
    }
    return ulCalls;
}

void failioSpare()
{
    gulFail = 0;
}

uint64_t failioDisarm()
{
    gboArmed = false;
    return gulSeen.load();
}

bool failioHit()
{
    return gboHit.load();
}

void failioCounts(uint64_t aulCounts[FAILIO_CALLS])
{
    for (unsigned ul = 0; ul < FAILIO_CALLS; ul++)
        aulCounts[ul] = gaulCounts[ul].load();
}

std::string failioFailures()
{
    while (gflagNotes.test_and_set(std::memory_order_acquire)) {
    }
    std::string str(gacFailures, gulFailures);
    gflagNotes.clear(std::memory_order_release);
    return str;
}

bool failioAppendRaw(const char* pzcFile, const std::string& strLine)
{
    int iFd = __real_open64(pzcFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (iFd < 0)
        return false;
    // One write of the whole line, so that lines of processes ending at once
    // do not mix.
    bool boWhole = __real_write(iFd, strLine.data(), strLine.size()) == static_cast<ssize_t>(strLine.size());
    return __real_close(iFd) == 0 && boWhole;
}

extern "C" {

int __wrap_open(const char* pzcPath, int iFlags, ...)
{
    va_list va;
    va_start(va, iFlags);
    mode_t mode = _mode(iFlags, va);
    va_end(va);
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcPath, -1) : __real_open(pzcPath, iFlags, mode);
}

int __wrap_open64(const char* pzcPath, int iFlags, ...)
{
    va_list va;
    va_start(va, iFlags);
    mode_t mode = _mode(iFlags, va);
    va_end(va);
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcPath, -1) : __real_open64(pzcPath, iFlags, mode);
}

int __wrap_openat(int iDir, const char* pzcPath, int iFlags, ...)
{
    va_list va;
    va_start(va, iFlags);
    mode_t mode = _mode(iFlags, va);
    va_end(va);
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcPath, -1) : __real_openat(iDir, pzcPath, iFlags, mode);
}

int __wrap_openat64(int iDir, const char* pzcPath, int iFlags, ...)
{
    va_list va;
    va_start(va, iFlags);
    mode_t mode = _mode(iFlags, va);
    va_end(va);
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcPath, -1) : __real_openat64(iDir, pzcPath, iFlags, mode);
}

int __wrap_mkstemp(char* pzcTemplate)
{
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcTemplate, -1) : __real_mkstemp(pzcTemplate);
}

int __wrap_mkstemp64(char* pzcTemplate)
{
    return _failNow(FAILIO_OPEN) ? _fail(FAILIO_OPEN, pzcTemplate, -1) : __real_mkstemp64(pzcTemplate);
}

ssize_t __wrap_read(int iFd, void* pv, size_t ulLen)
{
    if (!_failNow(FAILIO_READ, ulLen >= 2))
        return __real_read(iFd, pv, ulLen);
    return _isShort() ? _short(FAILIO_READ, iFd, __real_read(iFd, pv, ulLen / 2)) : _fail(FAILIO_READ, nullptr, iFd);
}

ssize_t __wrap_pread(int iFd, void* pv, size_t ulLen, off_t lOffset)
{
    if (!_failNow(FAILIO_PREAD, ulLen >= 2))
        return __real_pread(iFd, pv, ulLen, lOffset);
    return _isShort() ? _short(FAILIO_PREAD, iFd, __real_pread(iFd, pv, ulLen / 2, lOffset))
                      : _fail(FAILIO_PREAD, nullptr, iFd);
}

ssize_t __wrap_pread64(int iFd, void* pv, size_t ulLen, off_t lOffset)
{
    if (!_failNow(FAILIO_PREAD, ulLen >= 2))
        return __real_pread64(iFd, pv, ulLen, lOffset);
    return _isShort() ? _short(FAILIO_PREAD, iFd, __real_pread64(iFd, pv, ulLen / 2, lOffset))
                      : _fail(FAILIO_PREAD, nullptr, iFd);
}

ssize_t __wrap_write(int iFd, const void* pv, size_t ulLen)
{
    if (_tornBefore(FAILIO_WRITE, iFd))
        return _fail(FAILIO_WRITE, nullptr, iFd);
    if (!_failNow(FAILIO_WRITE, ulLen >= 2))
        return __real_write(iFd, pv, ulLen);
    return _failWrite(FAILIO_WRITE, iFd, ulLen, [&](size_t ul) { return __real_write(iFd, pv, ul); });
}

ssize_t __wrap_pwrite(int iFd, const void* pv, size_t ulLen, off_t lOffset)
{
    if (_tornBefore(FAILIO_PWRITE, iFd))
        return _fail(FAILIO_PWRITE, nullptr, iFd);
    if (!_failNow(FAILIO_PWRITE, ulLen >= 2))
        return __real_pwrite(iFd, pv, ulLen, lOffset);
    return _failWrite(FAILIO_PWRITE, iFd, ulLen, [&](size_t ul) { return __real_pwrite(iFd, pv, ul, lOffset); });
}

ssize_t __wrap_pwrite64(int iFd, const void* pv, size_t ulLen, off_t lOffset)
{
    if (_tornBefore(FAILIO_PWRITE, iFd))
        return _fail(FAILIO_PWRITE, nullptr, iFd);
    if (!_failNow(FAILIO_PWRITE, ulLen >= 2))
        return __real_pwrite64(iFd, pv, ulLen, lOffset);
    return _failWrite(FAILIO_PWRITE, iFd, ulLen, [&](size_t ul) { return __real_pwrite64(iFd, pv, ul, lOffset); });
}

int __wrap_fsync(int iFd)
{
    return _failNow(FAILIO_FSYNC) ? _fail(FAILIO_FSYNC, nullptr, iFd) : __real_fsync(iFd);
}

int __wrap_fdatasync(int iFd)
{
    return _failNow(FAILIO_FSYNC) ? _fail(FAILIO_FSYNC, nullptr, iFd) : __real_fdatasync(iFd);
}

int __wrap_close(int iFd)
{
    // A later file on the same number is not the torn one.
    int iTorn = iFd;
    giTornFd.compare_exchange_strong(iTorn, -1);
    if (!_failNow(FAILIO_CLOSE))
        return __real_close(iFd);
    // A close that reports an error has released the descriptor all the same,
    // as a file system that writes back at close does.
    _note(FAILIO_CLOSE, nullptr, iFd);
    (void)__real_close(iFd);
    errno = _errno(FAILIO_CLOSE);
    return -1;
}

int __wrap_rename(const char* pzcFrom, const char* pzcTo)
{
    return _failNow(FAILIO_RENAME) ? _fail(FAILIO_RENAME, pzcFrom, -1) : __real_rename(pzcFrom, pzcTo);
}

int __wrap_renameat(int iFromDir, const char* pzcFrom, int iToDir, const char* pzcTo)
{
    return _failNow(FAILIO_RENAME) ? _fail(FAILIO_RENAME, pzcFrom, -1)
                                   : __real_renameat(iFromDir, pzcFrom, iToDir, pzcTo);
}

int __wrap_unlink(const char* pzcPath)
{
    return _failNow(FAILIO_UNLINK) ? _fail(FAILIO_UNLINK, pzcPath, -1) : __real_unlink(pzcPath);
}

int __wrap_unlinkat(int iDir, const char* pzcPath, int iFlags)
{
    return _failNow(FAILIO_UNLINK) ? _fail(FAILIO_UNLINK, pzcPath, -1) : __real_unlinkat(iDir, pzcPath, iFlags);
}

int __wrap_ftruncate(int iFd, off_t lLen)
{
    if (_tornBefore(FAILIO_FTRUNCATE, iFd))
        return _fail(FAILIO_FTRUNCATE, nullptr, iFd);
    return _failNow(FAILIO_FTRUNCATE) ? _fail(FAILIO_FTRUNCATE, nullptr, iFd) : __real_ftruncate(iFd, lLen);
}

int __wrap_ftruncate64(int iFd, off_t lLen)
{
    if (_tornBefore(FAILIO_FTRUNCATE, iFd))
        return _fail(FAILIO_FTRUNCATE, nullptr, iFd);
    return _failNow(FAILIO_FTRUNCATE) ? _fail(FAILIO_FTRUNCATE, nullptr, iFd) : __real_ftruncate64(iFd, lLen);
}

void* __wrap_mmap(void* pv, size_t ulLen, int iProt, int iFlags, int iFd, off_t lOffset)
{
    if (!_failNow(FAILIO_MMAP))
        return __real_mmap(pv, ulLen, iProt, iFlags, iFd, lOffset);
    (void)_fail(FAILIO_MMAP, nullptr, iFd);
    return MAP_FAILED;
}

void* __wrap_mmap64(void* pv, size_t ulLen, int iProt, int iFlags, int iFd, off_t lOffset)
{
    if (!_failNow(FAILIO_MMAP))
        return __real_mmap64(pv, ulLen, iProt, iFlags, iFd, lOffset);
    (void)_fail(FAILIO_MMAP, nullptr, iFd);
    return MAP_FAILED;
}

int __wrap_shmget(key_t key, size_t ulSize, int iFlags)
{
    return _failNow(FAILIO_SHMGET) ? _fail(FAILIO_SHMGET, "-", -1) : __real_shmget(key, ulSize, iFlags);
}

} // extern "C"
