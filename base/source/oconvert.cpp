// The converter registry and row conversion. Functions are found once per
// column when a converter is built; converting a record is then one indirect
// call per column, with no look-up and no allocation.
#include "oconvert.h"

#include "oassert.h"
#include "odict.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <cstdlib>
#include <cstring>

// Maps pairs of column types to conversion functions and applies them to whole rows. Registration
// fills one registry shared by the module; building a converter initialises the module if needed,
// pairs the columns of two rows by position and copies the matching function pointers into the
// converter's own table. Conversion, cloning and destruction then work from that table and the two
// rows alone, without the registry. Flags in the converter decide which rows it owns.
OMSGS_MODULE("$CONVERT", "$CONVERTD");

odict* gpdictConvert = nullptr;
int gbInitialized = 0;

// Packs both types into one key, input type in the high half: 3 to 5 gives 0x00030005, while 5 to
// 3 gives 0x00050003. Only the low 16 bits of each type count, so types that differ above them
// share a conversion.
static oconvertKey _convertKey(uint32_t ulTypeIn, uint32_t ulTypeOut)
{
    return ((ulTypeIn & 0xFFFF) << 16) | (ulTypeOut & 0xFFFF);
}

// Sized for the program's formats, which register some 1,400 conversions
// at every start: the registry is filled without growing.
static odict* _convertNewRegistry()
{
    return odictCreate(2047, 80);
}

uint32_t oconvertInitModule() noexcept
{
    if (gbInitialized)
        return 0;
    // The new registry is built before any state changes, so a failure leaves the module as it was
    // and a later call tries again.
    odict* pdict = _convertNewRegistry();
    if (pdict == nullptr)
        return OCONVERT_E_NO_REGISTRY;
    if (gpdictConvert != nullptr)
        odictDestroy(gpdictConvert);
    gpdictConvert = pdict;
    gbInitialized = 1;
    return 0;
}

// Converters already built keep working, as they hold their own function pointers. Clearing the
// flag lets a later initialisation start afresh.
void oconvertDestroyModule() noexcept
{
    if (!gbInitialized)
        return;
    odictDestroy(gpdictConvert);
    gpdictConvert = nullptr;
    gbInitialized = 0;
}

[[nodiscard]] static uint32_t _convertEnsureRegistry()
{
    if (gpdictConvert == nullptr)
        gpdictConvert = _convertNewRegistry();
    return gpdictConvert != nullptr ? 0 : OCONVERT_E_NO_REGISTRY;
}

[[nodiscard]] static uint32_t _convertRegister(const oconvertTabLine* ptabLine)
{
    oconvertKey key = _convertKey(ptabLine->usTypeIn, ptabLine->usTypeOut);
    // Zero from the look-up means no entry. A duplicate is only traced, and the store below still
    // runs.
    if (odictLoad(gpdictConvert, key) != 0)
        OMSGS_TRACE("Warning Duplicate Conversion Definition %i, %i\n", ptabLine->usTypeIn, ptabLine->usTypeOut);
    // A registration that cannot be stored would surface later as a missing
    // function: it fails here instead.
    if (odictStore(gpdictConvert, key, reinterpret_cast<uintptr_t>(ptabLine->pfuncConvert)) == 0)
        return OCONVERT_E_NO_REGISTRY;
    return 0;
}

uint32_t oconvertRegisterConversion(const oconvertTabLine* ptabLine) noexcept
{
    OASSERT(ptabLine != NULL);
    uint32_t iRc = _convertEnsureRegistry();
    if (iRc != 0)
        return iRc;
    return _convertRegister(ptabLine);
}

// The table ends at the first line whose function is null. A failure stops the loop, but the lines
// before it stay registered.
uint32_t oconvertRegisterTabConversion(const oconvertTabLine* ptabLine) noexcept
{
    OASSERT(ptabLine != NULL);
    uint32_t iRc = _convertEnsureRegistry();
    for (; iRc == 0 && ptabLine->pfuncConvert != nullptr; ptabLine++)
        iRc = _convertRegister(ptabLine);
    return iRc;
}

oconvert* oconvertCreate(orow* prowIn, orow* prowOut, uint32_t ulFlags, uint32_t* piRc) noexcept
{
    OASSERT(prowIn != NULL && prowOut != NULL && piRc != NULL);
    uint32_t iRc = oconvertInitModule();
    if (iRc != 0) {
        *piRc = iRc;
        return nullptr;
    }
    // Columns are matched by index, so equal counts keep the loop below within both rows.
    if (prowIn->iNbColumn != prowOut->iNbColumn) {
        *piRc = OCONVERT_E_COLUMNS;
        return nullptr;
    }
    auto* pconvert = static_cast<oconvert*>(std::calloc(1, sizeof(oconvert)));
    // At least one slot is requested because calloc may return null for a size of zero, which
    // would be taken for lack of memory.
    auto* ppfunc = static_cast<oconvertFunction*>(
        std::calloc(prowIn->iNbColumn > 0 ? static_cast<size_t>(prowIn->iNbColumn) : 1, sizeof(oconvertFunction)));
    if (pconvert == nullptr || ppfunc == nullptr) {
        std::free(pconvert);
        std::free(ppfunc);
        *piRc = OCONVERT_E_NO_MEMORY;
        return nullptr;
    }
    pconvert->ulFlags = ulFlags;
    pconvert->prowIn = prowIn;
    pconvert->prowOut = prowOut;
    pconvert->ppfuncConvert = ppfunc;

    for (int32_t i = 0; i < prowIn->iNbColumn; i++) {
        oconvertKey key = _convertKey(prowIn->pcolDef[i].ulType, prowOut->pcolDef[i].ulType);
        OMSGS_TRACE("Search converter for key 0x%x\n", key);
        // A missing key loads as zero and so becomes a null function, which refuses the whole
        // converter.
        ppfunc[i] = reinterpret_cast<oconvertFunction>(odictLoad(gpdictConvert, key));
        if (ppfunc[i] == nullptr) {
            omsgsFMTEDO(VRKI154E, key);
            oconvertDestroy(pconvert);
            *piRc = OCONVERT_E_NO_FUNCTION;
            return nullptr;
        }
    }
    *piRc = 0;
    return pconvert;
}

// Returns the highest code of the columns run, not the last one: codes 0, 2, 1 give 2 when all lie
// below OCONVERT_E_STOP. A code at or above that limit ends the row, with the earlier columns
// already converted.
uint32_t oconvertConvert(oconvert* pconvert) noexcept
{
    OASSERT(pconvert != NULL);
    // Read once: a conversion function changes neither the rows nor the table.
    orow* prowIn = pconvert->prowIn;
    orow* prowOut = pconvert->prowOut;
    const oconvertFunction* ppfunc = pconvert->ppfuncConvert;
    int32_t iNbColumn = prowIn->iNbColumn;
    uint32_t iRc = 0;
    for (int32_t i = 0; i < iNbColumn; i++) {
        if (ppfunc[i] == nullptr)
            continue;
        uint32_t iLast = ppfunc[i](prowIn, prowOut);
        if (iLast > iRc)
            iRc = iLast;
        if (iLast >= OCONVERT_E_STOP)
            break;
    }
    return iRc;
}

// Owned rows are duplicated and borrowed ones shared, so a shared row must outlive both
// converters.
oconvert* oconvertClone(const oconvert* pconvert) noexcept
{
    if (pconvert == nullptr)
        return nullptr;
    int32_t iNbColumn = pconvert->prowIn->iNbColumn;
    auto* pconvertNew = static_cast<oconvert*>(std::calloc(1, sizeof(oconvert)));
    if (pconvertNew == nullptr)
        return nullptr;
    pconvertNew->ulFlags = pconvert->ulFlags;
    pconvertNew->prowIn = (pconvert->ulFlags & OCONVERT_F_OWN_ROW_IN) ? orowClone(pconvert->prowIn) : pconvert->prowIn;
    pconvertNew->prowOut =
        (pconvert->ulFlags & OCONVERT_F_OWN_ROW_OUT) ? orowClone(pconvert->prowOut) : pconvert->prowOut;
    pconvertNew->ppfuncConvert = static_cast<oconvertFunction*>(
        std::calloc(iNbColumn > 0 ? static_cast<size_t>(iNbColumn) : 1, sizeof(oconvertFunction)));
    if (pconvertNew->prowIn == nullptr || pconvertNew->prowOut == nullptr || pconvertNew->ppfuncConvert == nullptr) {
        // Only what the copy made is released: shared rows stay the source's.
        if (pconvertNew->ulFlags & OCONVERT_F_OWN_ROW_IN)
            orowDestroy(pconvertNew->prowIn);
        if (pconvertNew->ulFlags & OCONVERT_F_OWN_ROW_OUT)
            orowDestroy(pconvertNew->prowOut);
        std::free(pconvertNew->ppfuncConvert);
        std::free(pconvertNew);
        return nullptr;
    }
    // The pointers can be copied unchanged because the functions receive their rows at each call.
    if (iNbColumn > 0)
        std::memcpy(pconvertNew->ppfuncConvert, pconvert->ppfuncConvert,
                    sizeof(oconvertFunction) * static_cast<size_t>(iNbColumn));
    return pconvertNew;
}

// Borrowed rows are left alone; the function table always belongs to the converter.
void oconvertDestroy(oconvert* pconvert) noexcept
{
    if (pconvert == nullptr)
        return;
    if (pconvert->ulFlags & OCONVERT_F_OWN_ROW_IN)
        orowDestroy(pconvert->prowIn);
    if (pconvert->ulFlags & OCONVERT_F_OWN_ROW_OUT)
        orowDestroy(pconvert->prowOut);
    std::free(pconvert->ppfuncConvert);
    std::free(pconvert);
}

// The converter keeps its hold on the row: one it owns becomes invalid when the converter is
// destroyed.
orow* oconvertGetRowIn(const oconvert* pconvert) noexcept
{
    OASSERT(pconvert != NULL);
    return pconvert->prowIn;
}

orow* oconvertGetRowOut(const oconvert* pconvert) noexcept
{
    OASSERT(pconvert != NULL);
    return pconvert->prowOut;
}
