// String dictionary over a private name table and an odict. Keys come from
// configuration files and control texts, so an empty or over-long key is refused
// with a result rather than reaching the name table's length invariant.
#include "ostrdict.h"

#include <cstdlib>
#include <cstring>

ostrdict* ostrdictCreate(uint32_t ulSize, uint32_t ulLoadFactor)
{
    ostrdict* pstrdict = (ostrdict*)std::malloc(sizeof(ostrdict));
    if (pstrdict == nullptr)
        return nullptr;
    pstrdict->pdict = odictCreate(ulSize, ulLoadFactor);
    pstrdict->pnameTable = pstrdict->pdict != nullptr ? onameCreate(ulSize, ulLoadFactor) : nullptr;
    if (pstrdict->pnameTable == nullptr) {
        if (pstrdict->pdict != nullptr)
            odictDestroy(pstrdict->pdict);
        std::free(pstrdict);
        return nullptr;
    }
    onameSetFastEntry(pstrdict->pnameTable, 1);
    return pstrdict;
}

void ostrdictDestroy(ostrdict* pstrdict)
{
    if (pstrdict == nullptr)
        return;
    // Values first: their destroy procedure may still read the key strings.
    odictDestroy(pstrdict->pdict);
    onameDestroy(pstrdict->pnameTable);
    std::free(pstrdict);
}

int ostrdictStoreFixed(ostrdict* pstrdict, const char* pcKey, int32_t iSize, uintptr_t ulValue)
{
    // A name holds 1 to 32766 bytes; other keys are refused, not cut.
    if (pcKey == nullptr || iSize <= 0 || iSize >= 32767)
        return 0;
    const char* pname = onameInternFixed(pstrdict->pnameTable, pcKey, iSize);
    if (pname == nullptr)
        return 0;
    return odictStore(pstrdict->pdict, (uintptr_t)pname, ulValue);
}

int ostrdictStore(ostrdict* pstrdict, const char* pzcKey, uintptr_t ulValue)
{
    if (pzcKey == nullptr)
        return 0;
    size_t ulLen = std::strlen(pzcKey);
    if (ulLen > INT32_MAX)
        return 0;
    return ostrdictStoreFixed(pstrdict, pzcKey, (int32_t)ulLen, ulValue);
}

uintptr_t ostrdictLoadFixed(ostrdict* pstrdict, const char* pcKey, int32_t iSize)
{
    // Longer keys than a name can hold were never stored.
    if (pcKey == nullptr || iSize <= 0 || iSize >= 32767)
        return 0;
    const char* pname = onameGetFixed(pstrdict->pnameTable, pcKey, iSize);
    if (pname == nullptr)
        return 0;
    return odictLoad(pstrdict->pdict, (uintptr_t)pname);
}

uintptr_t ostrdictLoad(ostrdict* pstrdict, const char* pzcKey)
{
    if (pzcKey == nullptr)
        return 0;
    size_t ulLen = std::strlen(pzcKey);
    if (ulLen >= 32767)
        return 0;
    return ostrdictLoadFixed(pstrdict, pzcKey, (int32_t)ulLen);
}

uint32_t ostrdictGetCount(const ostrdict* pstrdict)
{
    return odictGetCount(pstrdict->pdict);
}
