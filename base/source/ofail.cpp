// The failure helpers: a message and a return-code word in one call.
#include "ofail.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns a failure into a message and hands back a return code, so a caller can report and return
// in one statement. Exhausted memory is also counted here, and relaxed order is enough because the
// count guards no other data. A separate helper lets a debug build halt at a named point until a
// test releases it.
std::atomic<uint64_t> gullNoMemory{0};

} // namespace

uint64_t orcNoMemoryCount() noexcept
{
    return gullNoMemory.load(std::memory_order_relaxed);
}

uint32_t orcNoMemory(uint32_t ulRc, const char* pzcWhile) noexcept
{
    gullNoMemory.fetch_add(1, std::memory_order_relaxed);
    char acText[256];
    std::snprintf(acText, sizeof acText, "NO MORE MEMORY WHILE %s", pzcWhile != nullptr ? pzcWhile : "RUNNING");
    omsgsFMTEDO(vrk0666f, acText);
    return ulRc;
}

uint32_t orcDamaged(uint32_t ulRc, const char* pzcObject, const char* pzcFormat, ...) noexcept
{
    char acWhy[600];
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acWhy, sizeof acWhy, pzcFormat, args);
    va_end(args);
    char acText[700];
    // The reason holds at most 599 characters, so with the 9 of the prefix it still fits.
    std::snprintf(acText, sizeof acText, "damaged: %s", acWhy);
    omsgsFMTEDO(vrku347e, "read", pzcObject != nullptr && *pzcObject != '\0' ? pzcObject : "(unnamed)", acText);
    return orcDamagedCode(ulRc, ulRc & 0x7FFu);
}

void ofailTestStop(const char* pzcPoint) noexcept
{
#ifdef NDEBUG
    (void)pzcPoint;
#else
    const char* pzc = std::getenv("ZAL_TEST_STOP");
    size_t ulLen = std::strlen(pzcPoint);
    // The name must be followed by an equals sign: for point A, the setting A=/tmp/x gives
    // /tmp/x.go and /tmp/x.reached.
    if (pzc == nullptr || std::strncmp(pzc, pzcPoint, ulLen) != 0 || pzc[ulLen] != '=')
        return;
    char acPath[512];
    // The FIFO is open before the mark is made: a byte the test writes once
    // it sees the mark waits in it.
    std::snprintf(acPath, sizeof acPath, "%s.go", pzc + ulLen + 1);
    int iGo = open(acPath, O_RDWR | O_CLOEXEC);
    std::snprintf(acPath, sizeof acPath, "%s.reached", pzc + ulLen + 1);
    int iMark = open(acPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (iMark >= 0)
        close(iMark);
    char c;
    // A signal must not end the wait early.
    while (iGo >= 0 && read(iGo, &c, 1) < 0 && errno == EINTR)
        ;
    if (iGo >= 0)
        close(iGo);
#endif
}
