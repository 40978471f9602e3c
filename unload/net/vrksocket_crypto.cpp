// libcrypto reached through a table filled by dlopen at the first network
// use: a local run never maps the library (thousands of relocations at every
// start). Also the wipe and the constant-time compare of secrets, which need
// no library at all.
#include "vrksocket_int.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>

int _iSOCKETloadCrypto(const char* pzcLibrary, ptSOCKETcrypto* pcrypto, char** ppzcError)
{
    *pcrypto = {};
    void* pvLibrary = dlopen(pzcLibrary, RTLD_NOW | RTLD_LOCAL);
    if (pvLibrary == nullptr) {
        const char* pzcWhy = dlerror();
        _vSOCKETsetError(ppzcError, (std::string(pzcLibrary) +
                                     " cannot be loaded: " + (pzcWhy != nullptr ? pzcWhy : "no reason given"))
                                        .c_str());
        return -1;
    }
    const char* pzcMissing = nullptr;
#define SOCKET_CRYPTO_RESOLVE(name) \
    if (pzcMissing == nullptr && \
        (pcrypto->name = reinterpret_cast<decltype(pcrypto->name)>(dlsym(pvLibrary, #name))) == nullptr) \
        pzcMissing = #name;
    SOCKET_CRYPTO_FUNCTIONS(SOCKET_CRYPTO_RESOLVE)
#undef SOCKET_CRYPTO_RESOLVE
    if (pzcMissing == nullptr && (pcrypto->pmacHmac = pcrypto->EVP_MAC_fetch(nullptr, "HMAC", nullptr)) == nullptr)
        pzcMissing = "the HMAC algorithm";
    if (pzcMissing != nullptr) {
        _vSOCKETsetError(ppzcError, (std::string(pzcLibrary) + " lacks " + pzcMissing).c_str());
        *pcrypto = {};
        dlclose(pvLibrary);
        return -1;
    }
    // Kept for the life of the process: the table points into it.
    return 0;
}

const ptSOCKETcrypto* _pSOCKETcrypto(char** ppzcError)
{
    static std::once_flag once;
    static ptSOCKETcrypto crypto;
    static bool boLoaded = false;
    static char acError[SOCKET_ERROR_TEXT_SIZE];
    std::call_once(once, [] {
        char* pzcError = nullptr;
        boLoaded = _iSOCKETloadCrypto(SOCKET_CRYPTO_LIBRARY, &crypto, &pzcError) == 0;
        if (!boLoaded && pzcError != nullptr)
            std::snprintf(acError, sizeof acError, "%s", pzcError);
    });
    if (boLoaded)
        return &crypto;
    _vSOCKETsetError(ppzcError, acError);
    return nullptr;
}

void _vSOCKETwipe(void* pv, size_t ulLength)
{
    explicit_bzero(pv, ulLength);
}

bool _boSOCKETsameBytes(const void* pv1, const void* pv2, size_t ulLength)
{
    const volatile auto* puc1 = static_cast<const volatile uint8_t*>(pv1);
    const volatile auto* puc2 = static_cast<const volatile uint8_t*>(pv2);
    uint8_t ucDiffer = 0;
    for (size_t ul = 0; ul < ulLength; ul++)
        ucDiffer |= static_cast<uint8_t>(puc1[ul] ^ puc2[ul]);
    return ucDiffer == 0;
}
