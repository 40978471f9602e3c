// The failure helpers: a message and a return-code word in one call.
#include "ofail.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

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
    std::snprintf(acText, sizeof acText, "damaged: %s", acWhy);
    omsgsFMTEDO(vrku347e, "read", pzcObject != nullptr && *pzcObject != '\0' ? pzcObject : "(unnamed)", acText);
    return orcDamagedCode(ulRc, ulRc & 0x7FFu);
}
