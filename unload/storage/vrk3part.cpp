// The partition record: creation, deep copy by its ownership flags,
// destruction, its list item procedures and the record-size estimate.
#include "vrk3part.h"

#include "vrk3ficcont.h"
#include "vrkts.h"

#include <cstdlib>
#include <cstring>

// Builds and frees records that may own or merely borrow the three blocks they point to, with
// usOwned deciding which. Creation stores the pointers without copying them, so on failure they
// stay with the caller. Cloning starts from a borrowing record and takes ownership one block at a
// time, which lets destruction clean up a half-made copy.
part* partCreate(int32_t iNumNode, int32_t lValue, uint8_t* pTable, ficcontTBS* pcontTBS, ficcontTBS* pcontTBSLong,
                 uint16_t usOwned)
{
    auto* ppart = static_cast<part*>(std::calloc(1, sizeof(part)));
    if (ppart == nullptr)
        return nullptr;
    ppart->iNumNode = iNumNode;
    ppart->lValue = lValue;
    ppart->pTable = pTable;
    ppart->pcontTBS = pcontTBS;
    ppart->pcontTBSLong = pcontTBSLong;
    ppart->usOwned = usOwned;
    return ppart;
}

part* partClone(const part* ppart)
{
    if (ppart == nullptr)
        return nullptr;
    // Flags start at 0, so the original's blocks are only borrowed until each is replaced by a
    // copy. A block the original does not own stays shared and must outlive both records.
    part* pnew = partCreate(ppart->iNumNode, ppart->lValue, ppart->pTable, ppart->pcontTBS, ppart->pcontTBSLong, 0);
    if (pnew == nullptr)
        return nullptr;
    bool boOk = true;
    if ((ppart->usOwned & PART_OWNS_TABLE) && ppart->pTable != nullptr) {
        pnew->pTable = static_cast<uint8_t*>(std::malloc(PART_TABLE_SIZE));
        if ((boOk = pnew->pTable != nullptr))
            std::memcpy(pnew->pTable, ppart->pTable, PART_TABLE_SIZE);
        pnew->usOwned |= PART_OWNS_TABLE;
    }
    if (boOk && (ppart->usOwned & PART_OWNS_TBS) && ppart->pcontTBS != nullptr) {
        boOk = (pnew->pcontTBS = ficcontClone(ppart->pcontTBS)) != nullptr;
        pnew->usOwned |= PART_OWNS_TBS;
    }
    if (boOk && (ppart->usOwned & PART_OWNS_TBS_LONG) && ppart->pcontTBSLong != nullptr) {
        boOk = (pnew->pcontTBSLong = ficcontClone(ppart->pcontTBSLong)) != nullptr;
        pnew->usOwned |= PART_OWNS_TBS_LONG;
    }
    // If usOwned is 7 and the tablespace copy fails, pnew holds flags 3, a null pcontTBS and a
    // still borrowed pcontTBSLong; partDestroy then frees the table copy and leaves the original's
    // long descriptor alone.
    if (!boOk) {
        partDestroy(pnew);
        return nullptr;
    }
    return pnew;
}

void partDestroy(part* ppart)
{
    if (ppart == nullptr)
        return;
    if (ppart->usOwned & PART_OWNS_TABLE)
        std::free(ppart->pTable);
    if (ppart->usOwned & PART_OWNS_TBS)
        ficcontDestroy(ppart->pcontTBS);
    if (ppart->usOwned & PART_OWNS_TBS_LONG)
        ficcontDestroy(ppart->pcontTBSLong);
    std::free(ppart);
}

void* partCloneItem(olist*, void* pitem)
{
    if (pitem != nullptr)
        return partClone(static_cast<const part*>(pitem));
    auto* pTable = static_cast<uint8_t*>(std::calloc(1, PART_TABLE_SIZE));
    if (pTable == nullptr)
        return nullptr;
    part* pnew = partCreate(-1, 0, pTable, nullptr, nullptr, PART_OWNS_TABLE);
    // No record took the block over, so it is freed here.
    if (pnew == nullptr)
        std::free(pTable);
    return pnew;
}

void partDestroyItem(olist*, void* pitem)
{
    partDestroy(static_cast<part*>(pitem));
}

// Hands out the record's own pointer, not a copy; an owned block dies with the record.
uint8_t* partGetDescTable(const part* ppart)
{
    return ppart->pTable;
}

// One BLOB and one CLOB column give VRKTS_MAX_ROW + 2 * VRKTS_MAX_LONG_VALUE; a null descriptor
// gives VRKTS_MAX_ROW alone.
uint32_t partSizeEnreg(const TBDESC* pTbDesc)
{
    uint32_t ulSize = VRKTS_MAX_ROW;
    for (int16_t i = 0; pTbDesc != nullptr && i < pTbDesc->sNbCol; i++) {
        switch (pTbDesc->pCol[i].usType) {
        case VRKTS_COL_LONGVAR:
        case VRKTS_COL_LONGVARG:
        case VRKTS_COL_BLOB:
        case VRKTS_COL_CLOB:
        case VRKTS_COL_DBCLOB: ulSize += VRKTS_MAX_LONG_VALUE; break;
        default: break;
        }
    }
    return ulSize;
}
