// Typed resource values: type words, arrays of values and the choice of a code
// page. The records are plain memory of their producers; nothing here keeps state.
#include "ores.h"
#include "ores_int.h"

#include "oassert.h"

#include <cstddef>
#include <cstdlib>

uint32_t ORES_OCHAR(const ochar* pochar)
{
    return ORES_T_OCHAR | pochar->usCCSID;
}

oresVarArray* oresVarArrayCreate(uint32_t ulType, uint32_t ulCount)
{
    // The count is 32 bits and size_t 64, so the size cannot wrap.
    size_t ulSize = offsetof(oresVarArray, apItem) + (ulCount > 0 ? ulCount : 1) * sizeof(void*);
    auto* parray = static_cast<oresVarArray*>(std::calloc(1, ulSize));
    if (parray == nullptr)
        return nullptr;
    parray->ulType = ulType;
    parray->ulCount = ulCount;
    return parray;
}

void oresVarArrayDestroy(oresVarArray* parray)
{
    std::free(parray);
}

int _resIsDict(const oresHeader* pres)
{
    return (pres->ulType & ORES_T_KIND_MASK) == ORES_T_DICT ? 1 : 0;
}

int _resIsArray(const oresHeader* pres)
{
    return (pres->ulType & ORES_T_KIND_MASK) == ORES_T_ARRAY ? 1 : 0;
}

uint16_t oresGetDefaultCodePage(const oresHeader* pres)
{
    return static_cast<uint16_t>(pres->ulCodePage & 0xFFFF);
}

uint16_t oresDetermineCodePage(const oresHeader* pres, uint16_t usCcsid)
{
    uint16_t usResult = usCcsid != 0 ? usCcsid : oresGetDefaultCodePage(pres);
    OASSERT(usResult != 0);
    return usResult;
}
