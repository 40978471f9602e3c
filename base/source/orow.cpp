// Rows and row cursors. Attaching a record and rewinding allocate nothing, so
// the unload can lay a row over every record it decodes.
#include "orow.h"

#include "oassert.h"

#include <cstdlib>
#include <cstring>

// Keeps a fixed number of column definitions together with one data buffer, which the row either
// owns or borrows from the caller. A row is made by orowCreate and filled through orowAddColumn,
// or built in one call from a definition array; orowSetBuffer then gives it data.
// OROW_F_BUFFER_OWNED decides whether the buffer is freed with the row and whether a clone copies
// it. What the columns point to through pData and pValueDefault is neither copied nor freed here.
// A cursor is just a row pointer and a column index, so it must not outlive its row.
const orowColDef growColDefNull = {};

orow* orowCreate(int32_t iNbColumn) noexcept
{
    OASSERT(iNbColumn >= 0);
    auto* prow = static_cast<orow*>(std::calloc(1, sizeof(orow)));
    if (prow == nullptr)
        return nullptr;
    // One slot at least, so that a row without columns still has an array.
    prow->pcolDef =
        static_cast<orowColDef*>(std::calloc(iNbColumn > 0 ? static_cast<size_t>(iNbColumn) : 1, sizeof(orowColDef)));
    if (prow->pcolDef == nullptr) {
        std::free(prow);
        return nullptr;
    }
    // Holds even before there is a buffer, since freeing the null pcBufferStart does nothing.
    prow->ulFlags = OROW_F_BUFFER_OWNED;
    prow->iNbColumn = iNbColumn;
    return prow;
}

orow* orowCreateFromDef(const orowColDef* pcolDef, int32_t iCount) noexcept
{
    OASSERT(pcolDef != nullptr);
    // A count of 0 means that the array ends with a record whose bytes are all zero; without one
    // the scan runs past the array. Any other count is taken as given and needs no terminator.
    if (iCount == 0)
        while (std::memcmp(&pcolDef[iCount], &growColDefNull, sizeof(orowColDef)) != 0)
            iCount++;
    orow* prow = orowCreate(iCount);
    if (prow == nullptr)
        return nullptr;
    for (int32_t i = 0; i < iCount; i++)
        (void)orowAddColumn(prow, &pcolDef[i]); // the row is made for exactly iCount columns: none is refused
    return prow;
}

int32_t orowAddColumn(orow* prow, const orowColDef* pcolDef) noexcept
{
    OASSERT(prow != nullptr && pcolDef != nullptr);
    // iNbColumn is the fixed capacity and iNbColumnAdded the number of slots filled; the array is
    // never enlarged.
    if (prow->iNbColumnAdded >= prow->iNbColumn)
        return OROW_E_FULL;
    orowColDef* pcol = &prow->pcolDef[prow->iNbColumnAdded++];
    std::memcpy(pcol, pcolDef, sizeof(orowColDef));
    pcol->usFlags &= static_cast<uint16_t>(~OROW_COL_F_CLEARED);
    // A position refers to a row's own buffer, so one carried over in the definition would be
    // meaningless here.
    pcol->pcPos = nullptr;
    return 0;
}

int32_t orowSetBuffer(orow* prow, const void* pData, size_t ulSize, uint32_t ulFlags) noexcept
{
    OASSERT(prow != nullptr);
    // The old buffer goes before pData is read, so pData must not point into it.
    if ((prow->ulFlags & OROW_F_BUFFER_OWNED) && prow->pcBufferStart != nullptr)
        std::free(prow->pcBufferStart);

    if (ulFlags & OROW_F_BUFFER_OWNED) {
        prow->pcBufferStart = static_cast<unsigned char*>(std::malloc(ulSize > 0 ? ulSize : 1));
        // All three pointers end up null, so a later orowDestroy has no buffer to free.
        if (prow->pcBufferStart == nullptr) {
            prow->pcBufferEnd = nullptr;
            prow->pcCurrent = nullptr;
            return 1;
        }
        if (pData != nullptr)
            std::memcpy(prow->pcBufferStart, pData, ulSize);
        else
            std::memset(prow->pcBufferStart, 0, ulSize);
        prow->ulFlags |= OROW_F_BUFFER_OWNED;
    } else {
        // Borrowed: the caller's data, which the row never frees.
        orowBorrowBuffer(prow, pData, ulSize);
        return 0;
    }
    prow->pcBufferEnd = prow->pcBufferStart + ulSize;
    prow->pcCurrent = prow->pcBufferStart;
    prow->iCurrentColumn = 0;
    // Only the first column's position follows from the buffer alone; the other columns' positions
    // are not touched here.
    if (prow->iNbColumn > 0)
        prow->pcolDef[0].pcPos = prow->pcBufferStart;
    return 0;
}

void orowResetBuffer(orow* prow, uint32_t ulFlags) noexcept
{
    OASSERT(prow != nullptr);
    prow->pcCurrent = prow->pcBufferStart;
    prow->iCurrentColumn = 0;
    // Zeroes the whole buffer, owned or borrowed, so a borrowed one must be writable when this
    // flag is passed. The columns' positions stay as they are.
    if ((ulFlags & OROW_RESET_ZERO) && prow->pcBufferStart != nullptr)
        std::memset(prow->pcBufferStart, 0, static_cast<size_t>(prow->pcBufferEnd - prow->pcBufferStart));
}

// A pointer into the source's buffer (its end included) moved to the same
// offset in the copy's; any other pointer is kept.
static unsigned char* _rowRebase(const orow* prowFrom, unsigned char* pc, unsigned char* pcNewStart)
{
    // The end counts as inside because pcCurrent may stand there once the buffer is used up. With
    // a start of 1000 and a new start of 5000, 1012 becomes 5012.
    if (pc == nullptr || pc < prowFrom->pcBufferStart || pc > prowFrom->pcBufferEnd)
        return pc;
    return pcNewStart + (pc - prowFrom->pcBufferStart);
}

orow* orowClone(const orow* prow) noexcept
{
    if (prow == nullptr)
        return nullptr;
    orow* prowNew = orowCreate(prow->iNbColumn);
    if (prowNew == nullptr)
        return nullptr;
    // Saved because the struct copy below overwrites it with the source's array, which both rows
    // would then free.
    orowColDef* pcolNew = prowNew->pcolDef;
    *prowNew = *prow;
    prowNew->pcolDef = pcolNew;
    if (prow->iNbColumn > 0)
        std::memcpy(pcolNew, prow->pcolDef, sizeof(orowColDef) * static_cast<size_t>(prow->iNbColumn));

    // A borrowed buffer is not copied: both rows point to the same data, which must outlive them.
    if ((prow->ulFlags & OROW_F_BUFFER_OWNED) && prow->pcBufferStart != nullptr) {
        auto ulSize = static_cast<size_t>(prow->pcBufferEnd - prow->pcBufferStart);
        auto* pcStart = static_cast<unsigned char*>(std::malloc(ulSize > 0 ? ulSize : 1));
        if (pcStart == nullptr) {
            // Freed by hand because prowNew still holds the source's buffer and the owned flag, so
            // orowDestroy would free the source's data.
            std::free(pcolNew);
            std::free(prowNew);
            return nullptr;
        }
        std::memcpy(pcStart, prow->pcBufferStart, ulSize);
        prowNew->pcBufferStart = pcStart;
        prowNew->pcBufferEnd = pcStart + ulSize;
        prowNew->pcCurrent = _rowRebase(prow, prow->pcCurrent, pcStart);
        for (int32_t i = 0; i < prow->iNbColumn; i++)
            pcolNew[i].pcPos = _rowRebase(prow, prow->pcolDef[i].pcPos, pcStart);
    }
    return prowNew;
}

void orowDestroy(orow* prow) noexcept
{
    if (prow == nullptr)
        return;
    if (prow->ulFlags & OROW_F_BUFFER_OWNED)
        std::free(prow->pcBufferStart);
    std::free(prow->pcolDef);
    std::free(prow);
}

int32_t orowGetNbColumn(const orow* prow) noexcept
{
    OASSERT(prow != NULL);
    return prow->iNbColumn;
}

// Hands out the row's own array, which callers can write to and which lasts until orowDestroy.
orowColDef* orowGetColDef(const orow* prow) noexcept
{
    OASSERT(prow != NULL);
    return prow->pcolDef;
}

static const orowColDef* _rowCol(const orow* prow, int32_t iIndex)
{
    OASSERT(prow != NULL);
    OASSERT(iIndex >= 0 && iIndex < prow->iNbColumn);
    return &prow->pcolDef[iIndex];
}

void* orowGetData(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->pData;
}
void* orowGetValueDefault(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->pValueDefault;
}
unsigned char* orowGetPos(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->pcPos;
}
uint16_t orowGetCCSID(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->usCCSID;
}
uint32_t orowGetLength(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->ulLength;
}
uint32_t orowGetType(const orow* prow, int32_t iIndex) noexcept
{
    return _rowCol(prow, iIndex)->ulType;
}

void orowcursorInit(orowcursor* prowCursor, orow* prow) noexcept
{
    OASSERT(prowCursor != NULL);
    prowCursor->prow = prow;
    prowCursor->iCursor = 0;
}

void orowcursorReset(orowcursor* prowCursor) noexcept
{
    OASSERT(prowCursor != NULL);
    prowCursor->iCursor = 0;
}

// May step to iNbColumn, one past the last column: three columns give 0, 1, 2, then 3. At 3 the
// column accessors must not be called, and another step fails the assertion.
void orowcursorNext(orowcursor* prowCursor) noexcept
{
    OASSERT((prowCursor != NULL) && (prowCursor->prow != NULL));
    OASSERT(prowCursor->iCursor < prowCursor->prow->iNbColumn);
    prowCursor->iCursor++;
}

// The cursor owns neither its row nor any memory, so there is nothing to release.
void orowcursorDestroy(orowcursor*) noexcept {}

// The cursor accessors trust the caller to keep the cursor on a column.
static const orowColDef* _rowcursorCol(const orowcursor* prowCursor)
{
    return &prowCursor->prow->pcolDef[prowCursor->iCursor];
}

void* orowcursorGetData(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->pData;
}
void* orowcursorGetValueDefault(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->pValueDefault;
}
unsigned char* orowcursorGetPos(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->pcPos;
}
uint16_t orowcursorGetCCSID(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->usCCSID;
}
uint32_t orowcursorGetLength(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->ulLength;
}
uint32_t orowcursorGetType(const orowcursor* prowCursor) noexcept
{
    return _rowcursorCol(prowCursor)->ulType;
}
// Returns the start of the row's column array wherever the cursor stands, unlike the accessors
// above, which follow iCursor.
orowColDef* orowcursorGetColDef(const orowcursor* prowCursor) noexcept
{
    return prowCursor->prow->pcolDef;
}
