// Object table and extent maps of DMS objects. An object's extent map is a
// tree: a first map extent of E - 1 direct pages and one indirect page, whose
// entries lead to extents of direct pages (single indirect) or of second-level
// pages that lead to extents of direct pages (double indirect). The iterator
// keeps the first map extent for its life and reads the deeper extents into
// two more buffers as the walk or a page mapping needs them.
#include "vrkts_emp.h"
#include "vrkts_emp_int.h"

#include "oassert.h"
#include "obytes.h"
#include "ofail.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "vrk3config.h"
#include "vrk3tools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

OMSGS_MODULE("$TS", "$TSD");

struct vrktsEmpIterator
{
    uint8_t* apBuffer[3]; // first map extent, direct pages, second-level pages
    uint8_t* pCurrentPage;
    ostack* pstack;         // triples: map page, pages left, cursor
    int32_t iEntries;       // entries in use on the current page, checked
    int32_t iCursor;        // next entry of the current page
    int32_t iPagesLeft;     // pages after the current one that the walk visits
    int32_t iNbDirectPages; // traces only
    int32_t boEOF;
    uint32_t ulL; // single-indirect entries of the indirect page
    uint32_t ulN; // entries per map page
    uint32_t ulExtentSize;
    uint32_t ulPageSize;
    std::mutex mutexMap; // buffers 1 and 2 during page mapping
};

namespace {

enum
{
    BUF_FIRST = 0,
    BUF_DIRECT = 1,
    BUF_SECOND = 2
};

// The name the invariant of an impossible page size is reported by.
constexpr bool FALSE = false;

// Entries in use on a map page, checked against the page: -1 for a page that
// cannot be a map page. An unformatted page (never written) has none.
int32_t _vrktsEmpPageEntries(const vrktsEmpIterator* pit, const uint8_t* pPage)
{
    obytes page(pPage, pit->ulPageSize);
    uint16_t usH = get_be16(page, VRKTS_PH_LENGTH);
    if (usH == VRKTS_UNFORMATTED)
        return 0;
    if (usH < VRKTS_PH_FIELDS || get_u8(page, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_EMP ||
        !obytesFits(page, usH, VRKTS_EMP_ALLOCATIONS))
        return -1;
    uint32_t ulEntries = get_be32(page, usH + VRKTS_EMP_N_ENTRIES);
    if (ulEntries > pit->ulN || !obytesFits(page, usH + VRKTS_EMP_ALLOCATIONS, 4 * size_t(ulEntries)))
        return -1;
    return static_cast<int32_t>(ulEntries);
}

// Whether a map entry can be the first pool page of an object's extent:
// extent 0 holds the tablespace's own header pages, and extents begin on a
// multiple of the extent size.
bool _vrktsEmpExtentStart(const vrktsEmpIterator* pit, uint32_t ulEntry)
{
    return ulEntry != 0 && ulEntry % pit->ulExtentSize == 0;
}

// Entry i of a map page whose entry count was checked.
uint32_t _vrktsEmpEntry(const vrktsEmpIterator* pit, const uint8_t* pPage, uint32_t ulIndex)
{
    obytes page(pPage, pit->ulPageSize);
    return get_be32(page, get_be16(page, VRKTS_PH_LENGTH) + VRKTS_EMP_ALLOCATIONS + 4 * size_t(ulIndex));
}

// The level of a map page; an unformatted page, or one whose header leaves
// no room for the field, has none and matches no level, so that the walk
// names the map damaged instead of reading past the page.
uint32_t _vrktsEmpLevel(const vrktsEmpIterator* pit, const uint8_t* pPage)
{
    obytes page(pPage, pit->ulPageSize);
    uint16_t usH = get_be16(page, VRKTS_PH_LENGTH);
    if (usH == VRKTS_UNFORMATTED || !obytesFits(page, size_t(usH) + VRKTS_EMP_LEVEL, 4))
        return UINT32_MAX;
    return get_be32(page, size_t(usH) + VRKTS_EMP_LEVEL);
}

uint8_t* _vrktsEmpPage(const vrktsEmpIterator* pit, int iBuffer, uint32_t ulPage)
{
    return pit->apBuffer[iBuffer] + size_t(ulPage) * pit->ulPageSize;
}

// Reads the extent of map pages at a pool page into a buffer.
[[nodiscard]] uint32_t _vrktsEmpRead(vrkts* pts, vrktsEmpIterator* pit, int iBuffer, uint32_t ulPoolPage, int32_t iSlot)
{
    uint32_t ulRc = 0;
    if (vrktsReadAbsolutePage(pts, ulPoolPage, pit->apBuffer[iBuffer], static_cast<int32_t>(pit->ulExtentSize), iSlot,
                              VRKTS_READ_RESTORE_CBITS, &ulRc) == nullptr)
        return ulRc != 0 ? ulRc : VRKTS_RC_BAD_MAP;
    if (pts->boDumpMaps || gconfig.gboDumpEmp)
        ocharDumpBuffer(pit->apBuffer[iBuffer], nullptr, nullptr, long(pit->ulExtentSize) * pit->ulPageSize);
    return 0;
}

// Makes a page current with its entries checked.
[[nodiscard]] uint32_t _vrktsEmpSetCurrent(vrktsEmpIterator* pit, uint8_t* pPage, int32_t iPagesLeft)
{
    pit->pCurrentPage = pPage;
    pit->iCursor = 0;
    pit->iPagesLeft = iPagesLeft;
    pit->iEntries = _vrktsEmpPageEntries(pit, pPage);
    if (pit->iEntries < 0) {
        OMSGS_TRACE("Damaged extent map page (pool page %u)\n", vrktsGetPoolPageId(pPage, nullptr));
        return VRKTS_RC_BAD_MAP;
    }
    return 0;
}

// A triple pushed whole or not at all, so that a pop always takes a whole
// one; false when the stack cannot grow.
[[nodiscard]] bool _vrktsEmpPush(vrktsEmpIterator* pit, uint8_t* pPage, int32_t iPagesLeft, int32_t iCursor)
{
    uint32_t ulCount = ostackGetCount(pit->pstack);
    if (ostackPush(pit->pstack, pPage) && ostackPushInt(pit->pstack, iPagesLeft) && ostackPushInt(pit->pstack, iCursor))
        return true;
    while (ostackGetCount(pit->pstack) > ulCount)
        (void)ostackPull(pit->pstack); // the part of the triple pushed
    return false;
}

void _vrktsEmpPop(vrktsEmpIterator* pit, uint8_t** ppPage, int32_t* piPagesLeft, int32_t* piCursor)
{
    *piCursor = ostackPullInt(pit->pstack);
    *piPagesLeft = ostackPullInt(pit->pstack);
    *ppPage = static_cast<uint8_t*>(ostackPull(pit->pstack));
}

// A page taken back from the stack, or a second-level page just read, with
// the cursor on the entry to follow: goes down to the next extent of direct
// pages (buffer 1), or ends the walk. The page was checked when it was read.
[[nodiscard]] uint32_t _vrktsEmpDescend(vrkts* pts, vrktsEmpIterator* pit, uint8_t* pPage, int32_t iPagesLeft,
                                        int32_t iCursor)
{
    for (;;) {
        int32_t iEntries = _vrktsEmpPageEntries(pit, pPage);
        if (iEntries < 0)
            return VRKTS_RC_BAD_MAP;
        uint32_t ulLevel = _vrktsEmpLevel(pit, pPage);
        if (ulLevel == VRKTS_EMP_LEVEL_SECOND) {
            omsgsDebug("Level2: level = %d\n", (int)ulLevel);
            if (iCursor >= iEntries) {
                if (iPagesLeft > 0) {
                    pPage += pit->ulPageSize;
                    iPagesLeft--;
                    iCursor = 0;
                } else {
                    if (ostackIsEmpty(pit->pstack)) {
                        OMSGS_TRACE("Fin getNextExtentPos stack empty\n");
                        return VRKTS_RC_NO_EXTENT;
                    }
                    _vrktsEmpPop(pit, &pPage, &iPagesLeft, &iCursor);
                    iCursor++;
                }
                continue;
            }
            if (!_vrktsEmpPush(pit, pPage, iPagesLeft, iCursor))
                return orcNoMemory(VRKTS_RC_MEMORY, "WALKING AN EXTENT MAP");
            uint32_t ulPool = _vrktsEmpEntry(pit, pPage, static_cast<uint32_t>(iCursor));
            OMSGS_TRACE("Read EMP level 1: page %d\n", (int)ulPool);
            uint32_t ulRc = _vrktsEmpRead(pts, pit, BUF_DIRECT, ulPool, static_cast<int32_t>(pts->iMapSlot));
            if (ulRc != 0)
                return ulRc;
            pit->iNbDirectPages = static_cast<int32_t>(pit->ulExtentSize);
            return _vrktsEmpSetCurrent(pit, _vrktsEmpPage(pit, BUF_DIRECT, 0),
                                       static_cast<int32_t>(pit->ulExtentSize) - 1);
        }
        if (ulLevel != VRKTS_EMP_LEVEL_INDIRECT) {
            OMSGS_TRACE("Extent map page of level %u met on the way back\n", ulLevel);
            return VRKTS_RC_BAD_MAP;
        }
        // The indirect page: single-indirect entries first, then double.
        int iBuffer = BUF_DIRECT;
        if (static_cast<uint32_t>(iCursor) >= pit->ulL)
            iBuffer = BUF_SECOND;
        if (iCursor >= iEntries) {
            OMSGS_TRACE(iBuffer == BUF_DIRECT ? "Fin level 0 atteinte\n" : "Fin level 2 atteinte\n");
            return VRKTS_RC_NO_EXTENT;
        }
        if (!_vrktsEmpPush(pit, pPage, iPagesLeft, iCursor))
            return orcNoMemory(VRKTS_RC_MEMORY, "WALKING AN EXTENT MAP");
        uint32_t ulPool = _vrktsEmpEntry(pit, pPage, static_cast<uint32_t>(iCursor));
        OMSGS_TRACE(iBuffer == BUF_DIRECT ? "Read EMP level 1: page %d\n" : "Read EMP level 2: page %d\n", (int)ulPool);
        uint32_t ulRc = _vrktsEmpRead(pts, pit, iBuffer, ulPool, static_cast<int32_t>(pts->iMapSlot));
        if (ulRc != 0)
            return ulRc;
        if (iBuffer == BUF_DIRECT) {
            pit->iNbDirectPages = static_cast<int32_t>(pit->ulExtentSize);
            return _vrktsEmpSetCurrent(pit, _vrktsEmpPage(pit, BUF_DIRECT, 0),
                                       static_cast<int32_t>(pit->ulExtentSize) - 1);
        }
        pPage = _vrktsEmpPage(pit, BUF_SECOND, 0);
        iPagesLeft = static_cast<int32_t>(pit->ulExtentSize) - 1;
        iCursor = 0;
        // A second-level page must say so, or the walk would loop on it.
        if (_vrktsEmpPageEntries(pit, pPage) < 0 || _vrktsEmpLevel(pit, pPage) != VRKTS_EMP_LEVEL_SECOND) {
            OMSGS_TRACE("Double-indirect entry %d leads to no second-level page\n", (int)(iCursor));
            return VRKTS_RC_BAD_MAP;
        }
    }
}

// Entry ulIndex of a map page as the page mapping reads it: the page must
// hold that many entries.
bool _vrktsEmpMapEntry(const vrktsEmpIterator* pit, const uint8_t* pPage, uint32_t ulIndex, uint32_t* pulEntry)
{
    int32_t iEntries = _vrktsEmpPageEntries(pit, pPage);
    if (iEntries < 0 || ulIndex >= static_cast<uint32_t>(iEntries))
        return false;
    *pulEntry = _vrktsEmpEntry(pit, pPage, ulIndex);
    return true;
}

} // namespace

bool vrktsEmpEntries(uint32_t ulPageSize, uint32_t* pulN, uint32_t* pulL) noexcept
{
    switch (ulPageSize) {
    case 4096: *pulN = 1000; break;
    case 8192: *pulN = 2026; break;
    case 16384: *pulN = 4074; break;
    case 32768: *pulN = 8170; break;
    default: return false;
    }
    *pulL = *pulN - VRKTS_EMP_DOUBLE_ENTRIES;
    return true;
}

void vrktsGetObjTabRecordPos(const vrkts* pts, uint16_t usObjectId, uint32_t ulTsFlags, uint32_t* pulPage,
                             uint16_t* pusSlot)
{
    OASSERT(pts != NULL);
    uint32_t ulId = usObjectId;
    switch (pts->ulPageSize) {
    case 8192:
        *pusSlot = static_cast<uint16_t>(ulId & 0x3F);
        *pulPage = ulId >> 6;
        break;
    case 16384:
        *pusSlot = static_cast<uint16_t>(ulId & 0x7F);
        *pulPage = ulId >> 7;
        break;
    case 32768:
        *pusSlot = static_cast<uint16_t>(ulId & 0xFF);
        *pulPage = ulId >> 8;
        break;
    case 4096:
        *pusSlot = static_cast<uint16_t>(ulId & 0xFF);
        *pulPage = ulId >> 8;
        if (ulTsFlags & VRKTS_OBJTAB_F_WIDE)
            *pulPage = (ulId >> 8) | ((ulId & 0xE0) << 3);
        break;
    default:
        // The access object's page size was checked when it was made.
        OASSERT(FALSE);
        break;
    }
}

void _vrktsCombineObjectDesc(uint8_t* pDest, const uint8_t* pOld, const uint8_t* pOld2)
{
    std::span<uint8_t> dest(pDest, 36);
    obytes old(pOld, 24);
    put_be16(dest, 0, get_be16(old, 0));
    put_be16(dest, 2, get_be16(old, 2));
    put_be32(dest, 4, get_be32(old, 4));
    put_be32(dest, 12, get_be32(old, 8));
    put_be16(dest, 20, get_be16(old, 12));
    if (pOld2 != nullptr) {
        obytes old2(pOld2, 24);
        put_be32(dest, 8, get_be32(old2, 4));
        put_be32(dest, 16, get_be32(old2, 8));
        put_be16(dest, 22, get_be16(old2, 12));
    } else {
        put_be32(dest, 8, 0);
        put_be32(dest, 16, 0);
        put_be16(dest, 22, 0);
    }
    dest[24] = old[14];
    std::memcpy(pDest + 30, pOld + 18, 6);
}

uint8_t* vrktsObjTabToLastVersion(const uint8_t* pEntry, uint32_t ulLen, uint32_t* pulRc)
{
    OASSERT(pEntry != NULL && pulRc != NULL);
    bool boOld = ulLen > 2 && pEntry[2] == VRKTS_OBJTAB_OLD_MARK;
    if (ulLen < (boOld ? VRKTS_OBJTAB_OLD_SIZE : VRKTS_OBJTAB_ENTRY_SIZE)) {
        OMSGS_TRACE("Object table entry of %u bytes is too short\n", ulLen);
        *pulRc = VRKTS_RC_BAD_MAP;
        return nullptr;
    }
    auto* pNew = static_cast<uint8_t*>(std::calloc(1, VRKTS_OBJTAB_ENTRY_SIZE));
    if (pNew == nullptr) {
        omsgsFMTEDO(vrku363e, toolsGetError(ENOMEM));
        OMSGS_TRACE("Error allocating table objtab for last version\n");
        *pulRc = VRKTS_RC_MEMORY;
        return nullptr;
    }
    if (!boOld) {
        std::memcpy(pNew, pEntry, VRKTS_OBJTAB_ENTRY_SIZE);
        return pNew;
    }
    pNew[VRKTS_OBJTAB_FLAG] = pEntry[15];
    _vrktsCombineObjectDesc(pNew + 4, pEntry + 16, nullptr);
    _vrktsCombineObjectDesc(pNew + 88, pEntry + 88, pEntry + 112);
    std::memcpy(pNew + 40, pEntry + 40, 48);
    return pNew;
}

void vrktsObjTabDestroy(uint8_t* pEntry)
{
    std::free(pEntry);
}

uint8_t* vrktsGetObjTabEntry(vrkts* pts, uint16_t usObjectId, uint32_t ulTsFlags, int32_t iSlot, uint32_t* pulRc)
{
    OASSERT(pts != NULL && pulRc != NULL);
    uint32_t ulN, ulL;
    if (!vrktsEmpEntries(pts->ulPageSize, &ulN, &ulL) || pts->ulExtentSize == 0) {
        *pulRc = orcDamaged(VRKTS_RC_BAD_MAP, "object table", "object %u: pages of %u bytes in extents of %u pages",
                            usObjectId, pts->ulPageSize, pts->ulExtentSize);
        return nullptr;
    }
    uint32_t ulPage;
    uint16_t usSlot;
    vrktsGetObjTabRecordPos(pts, usObjectId, ulTsFlags, &ulPage, &usSlot);

    struct FreeDeleter
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    *pulRc = 0;
    // Pool page 1 is the object table's map page.
    std::unique_ptr<uint8_t, FreeDeleter> pMap(
        vrktsReadAbsolutePage(pts, 1, nullptr, 1, iSlot, VRKTS_READ_RESTORE_CBITS, pulRc));
    if (pMap == nullptr)
        return nullptr;
    vrktsEmpIterator it{};
    it.ulN = ulN;
    it.ulPageSize = pts->ulPageSize;
    uint32_t ulExtentPool;
    // The object id comes from the catalog: one past the object table is a
    // catalog that names an object this tablespace never had.
    if (!_vrktsEmpMapEntry(&it, pMap.get(), ulPage / pts->ulExtentSize, &ulExtentPool)) {
        *pulRc =
            orcDamaged(VRKTS_RC_BAD_MAP, "object table",
                       "object %u: its object table page %u lies beyond the object table's map", usObjectId, ulPage);
        return nullptr;
    }
    uint32_t ulPool = ulExtentPool + ulPage % pts->ulExtentSize;
    std::unique_ptr<uint8_t, FreeDeleter> pPage(
        vrktsReadAbsolutePage(pts, ulPool, nullptr, 1, iSlot, VRKTS_READ_RESTORE_CBITS, pulRc));
    if (pPage == nullptr)
        return nullptr;
    uint16_t usType;
    const uint8_t* pRecord = vrktsReadSlot(pPage.get(), pts->ulPageSize, static_cast<int16_t>(usSlot), &usType);
    if (pRecord == nullptr || vrktsGetRecordLength(pRecord) < 4) {
        *pulRc = orcDamaged(VRKTS_RC_BAD_MAP, "object table",
                            "object %u: no object table record in slot %u of pool page %u", usObjectId, usSlot, ulPool);
        return nullptr;
    }
    uint8_t* pEntry = vrktsObjTabToLastVersion(pRecord + 4, vrktsGetRecordLength(pRecord) - 4u, pulRc);
    if (pEntry == nullptr && *pulRc == VRKTS_RC_BAD_MAP)
        *pulRc = orcDamaged(VRKTS_RC_BAD_MAP, "object table",
                            "object %u: its record in slot %u of pool page %u is too short for an entry", usObjectId,
                            usSlot, ulPool);
    return pEntry;
}

vrktsEmpIterator* vrktsEmpIteratorCreate(vrkts* pts, uint32_t ulAnchor, uint32_t* pulRc)
{
    OASSERT(pts != NULL && pulRc != NULL);
    OMSGS_TRACE("EMP iterator create with page %d\n", (int)ulAnchor);
    *pulRc = 0;
    uint32_t ulN, ulL;
    // The sizes come from the tablespace control file. An extent of one page
    // would hold the indirect page and no direct one.
    if (!vrktsEmpEntries(pts->ulPageSize, &ulN, &ulL) || pts->ulExtentSize < 2) {
        *pulRc = VRKTS_RC_BAD_MAP;
        return nullptr;
    }
    vrktsEmpIterator* pit = new (std::nothrow) vrktsEmpIterator{};
    size_t ulExtentBytes = size_t(pts->ulExtentSize) * pts->ulPageSize;
    if (pit == nullptr) {
        OMSGS_TRACE("Ts Emp Iterator allocation error\n");
        *pulRc = VRKTS_RC_MEMORY;
    } else {
        pit->ulN = ulN;
        pit->ulL = ulL;
        pit->ulExtentSize = pts->ulExtentSize;
        pit->ulPageSize = pts->ulPageSize;
        pit->apBuffer[BUF_FIRST] = static_cast<uint8_t*>(std::malloc(ulExtentBytes));
        pit->pstack = ostackCreate(8);
        if (pit->apBuffer[BUF_FIRST] == nullptr || pit->pstack == nullptr) {
            OMSGS_TRACE("Ts Emp Iterator extent 0 allocation error\n");
            *pulRc = VRKTS_RC_MEMORY;
        }
    }
    if (*pulRc == 0)
        *pulRc = _vrktsEmpRead(pts, pit, BUF_FIRST, ulAnchor, static_cast<int32_t>(pts->iMapSlot));
    if (*pulRc == 0) {
        int32_t iE = static_cast<int32_t>(pts->ulExtentSize);
        pit->iNbDirectPages = iE - 1;
        *pulRc = _vrktsEmpSetCurrent(pit, _vrktsEmpPage(pit, BUF_FIRST, 0), iE - 2);
        OMSGS_TRACE("Nb entries in level 0 page 0: %d\n", pit->iEntries);
        while (*pulRc == 0 && pit->iEntries == 0 && pit->iPagesLeft > 0)
            *pulRc = _vrktsEmpSetCurrent(pit, pit->pCurrentPage + pit->ulPageSize, pit->iPagesLeft - 1);
    }
    if (*pulRc == 0) {
        uint8_t* pIndirect = _vrktsEmpPage(pit, BUF_FIRST, pts->ulExtentSize - 1);
        int32_t iIndirect = _vrktsEmpPageEntries(pit, pIndirect);
        OMSGS_TRACE("Nb entries in last page of 1st EMP extent: %d\n", iIndirect);
        if (iIndirect < 0 || (iIndirect > 0 && _vrktsEmpLevel(pit, pIndirect) != VRKTS_EMP_LEVEL_INDIRECT)) {
            *pulRc = VRKTS_RC_BAD_MAP;
        } else {
            if (iIndirect > 0 &&
                (pit->apBuffer[BUF_DIRECT] = static_cast<uint8_t*>(std::malloc(ulExtentBytes))) == nullptr) {
                OMSGS_TRACE("Ts Emp Iterator extent 1 allocation error\n");
                *pulRc = VRKTS_RC_MEMORY;
            }
            if (*pulRc == 0 && static_cast<uint32_t>(iIndirect) >= ulL &&
                (pit->apBuffer[BUF_SECOND] = static_cast<uint8_t*>(std::malloc(ulExtentBytes))) == nullptr) {
                OMSGS_TRACE("Ts Emp Iterator extent 2 allocation error\n");
                *pulRc = VRKTS_RC_MEMORY;
            }
            // The bottom of the walk: back on the indirect page, before its first entry.
            if (*pulRc == 0 && !_vrktsEmpPush(pit, pIndirect, 0, -1))
                *pulRc = VRKTS_RC_MEMORY;
        }
    }
    if (*pulRc != 0) {
        if (*pulRc == VRKTS_RC_MEMORY) {
            omsgsFMTEDO(vrku430e);
            OMSGS_TRACE("Alloc Error allocation EmpIterator\n");
        }
        vrktsEmpIteratorDestroy(pit);
        return nullptr;
    }
    if (pit->iEntries == 0) {
        pit->boEOF = 1;
        *pulRc = VRKTS_RC_NO_EXTENT;
    }
    return pit;
}

void vrktsEmpIteratorDestroy(vrktsEmpIterator* pit)
{
    if (pit == nullptr)
        return;
    if (pit->pstack != nullptr)
        ostackDestroy(pit->pstack);
    for (uint8_t* pBuffer : pit->apBuffer)
        std::free(pBuffer);
    delete pit;
}

uint32_t vrktsGetNextExtentPos(vrkts* pts, vrktsEmpIterator* pit, uint32_t* pulExtent)
{
    OASSERT(pts != NULL && pit != NULL && pulExtent != NULL);
    omsgsDebug("Debut getNextExtentPos\n");
    if (pit->boEOF) {
        OMSGS_TRACE("Fin getNextExtentPos EOF\n");
        return VRKTS_RC_NO_EXTENT;
    }
    uint32_t ulRc = 0;
    for (;;) {
        if (pit->iCursor < pit->iEntries) {
            uint32_t ulEntry = _vrktsEmpEntry(pit, pit->pCurrentPage, static_cast<uint32_t>(pit->iCursor));
            if (!_vrktsEmpExtentStart(pit, ulEntry)) {
                OMSGS_TRACE("Extent map entry %u is no extent's first page\n", ulEntry);
                pit->boEOF = 1;
                return VRKTS_RC_BAD_MAP;
            }
            *pulExtent = ulEntry / pit->ulExtentSize;
            pit->iCursor++;
            omsgsDebug("Fin getNextExtentPos: rc = 0x%x (extent #%d)\n", 0u, (int)*pulExtent);
            return 0;
        }
        if (pit->iPagesLeft >= 1) {
            OMSGS_TRACE("Page left = %d\n", pit->iPagesLeft);
            ulRc = _vrktsEmpSetCurrent(pit, pit->pCurrentPage + pit->ulPageSize, pit->iPagesLeft - 1);
            if (ulRc != 0)
                break;
            continue;
        }
        if (ostackIsEmpty(pit->pstack)) {
            OMSGS_TRACE("Fin getNextExtentPos stack empty\n");
            ulRc = VRKTS_RC_NO_EXTENT;
            break;
        }
        uint8_t* pPage;
        int32_t iPagesLeft, iCursor;
        _vrktsEmpPop(pit, &pPage, &iPagesLeft, &iCursor);
        ulRc = _vrktsEmpDescend(pts, pit, pPage, iPagesLeft, iCursor + 1);
        if (ulRc != 0)
            break;
    }
    // The walk does not resume after its end or a failure.
    pit->boEOF = 1;
    omsgsDebug("Fin getNextExtentPos: rc = 0x%x (extent #%d)\n", ulRc, -1);
    return ulRc;
}

uint32_t vrktsEmpToAbs(vrkts* pts, int32_t iSlot, vrktsEmpIterator* pit, uint32_t ulObjectPage, uint32_t* pulRc)
{
    OASSERT(pts != NULL && pit != NULL && pulRc != NULL);
    uint64_t ullE = pit->ulExtentSize;
    uint64_t ullN = pit->ulN;
    uint64_t ullL = pit->ulL;
    uint64_t ullX = ulObjectPage / ullE;
    uint32_t ulOffset = static_cast<uint32_t>(ulObjectPage % ullE);
    uint32_t ulEntry = 0;

    // The common case: the first map extent, read once, no lock.
    if (ullX < ullN * (ullE - 1)) {
        if (!_vrktsEmpMapEntry(pit, _vrktsEmpPage(pit, BUF_FIRST, static_cast<uint32_t>(ullX / ullN)),
                               static_cast<uint32_t>(ullX % ullN), &ulEntry) ||
            !_vrktsEmpExtentStart(pit, ulEntry)) {
            *pulRc = VRKTS_RC_BAD_MAP;
            return 0xFFFFFFFF;
        }
        return ulEntry + ulOffset;
    }
    std::lock_guard<std::mutex> lock(pit->mutexMap);
    const uint8_t* pIndirect = _vrktsEmpPage(pit, BUF_FIRST, pit->ulExtentSize - 1);
    uint64_t ullSpan = ullN * ullE; // extents under one extent of direct pages
    uint64_t ullR = ullX - ullN * (ullE - 1);
    uint64_t ullWithin; // extent index inside the extent of direct pages
    uint32_t ulPool;
    uint32_t ulRc = 0;
    if (ullR < ullL * ullSpan) {
        if (!_vrktsEmpMapEntry(pit, pIndirect, static_cast<uint32_t>(ullR / ullSpan), &ulPool)) {
            *pulRc = VRKTS_RC_BAD_MAP;
            return 0xFFFFFFFF;
        }
        ullWithin = ullR % ullSpan;
    } else {
        uint64_t ullS = ullR - ullL * ullSpan;
        uint64_t ullQ = ullS / ullSpan;
        uint64_t ullK = ullQ / ullSpan;
        uint32_t ulSecond;
        if (ullK >= VRKTS_EMP_DOUBLE_ENTRIES ||
            !_vrktsEmpMapEntry(pit, pIndirect, static_cast<uint32_t>(ullL + ullK), &ulSecond) ||
            pit->apBuffer[BUF_SECOND] == nullptr) {
            *pulRc = VRKTS_RC_BAD_MAP;
            return 0xFFFFFFFF;
        }
        ulRc = _vrktsEmpRead(pts, pit, BUF_SECOND, ulSecond, iSlot);
        if (ulRc != 0) {
            *pulRc = ulRc;
            return 0xFFFFFFFF;
        }
        uint64_t ullQm = ullQ % ullSpan;
        if (!_vrktsEmpMapEntry(pit, _vrktsEmpPage(pit, BUF_SECOND, static_cast<uint32_t>(ullQm / ullN)),
                               static_cast<uint32_t>(ullQm % ullN), &ulPool)) {
            *pulRc = VRKTS_RC_BAD_MAP;
            return 0xFFFFFFFF;
        }
        ullWithin = ullS % ullSpan;
    }
    ulRc = _vrktsEmpRead(pts, pit, BUF_DIRECT, ulPool, iSlot);
    if (ulRc != 0) {
        *pulRc = ulRc;
        return 0xFFFFFFFF;
    }
    if (!_vrktsEmpMapEntry(pit, _vrktsEmpPage(pit, BUF_DIRECT, static_cast<uint32_t>(ullWithin / ullN)),
                           static_cast<uint32_t>(ullWithin % ullN), &ulEntry) ||
        !_vrktsEmpExtentStart(pit, ulEntry)) {
        *pulRc = VRKTS_RC_BAD_MAP;
        return 0xFFFFFFFF;
    }
    return ulEntry + ulOffset;
}
