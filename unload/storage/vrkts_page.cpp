// DB2 page services shared by every page reader: slot count and records, page
// numbers, validation, the 512-byte sector check bits and diagnostic dumps. All
// fields are big-endian and read through bounded helpers; offsets taken from a
// page are checked against the page size before they are followed.
#include "vrkts.h"
#include "vrkts_int.h"

#include "oassert.h"
#include "obf.h"
#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

OMSGS_MODULE("$TS", "$TSD");

static obytes _vrktsPage(const uint8_t* pPage, uint32_t ulPageSize)
{
    return obytes(pPage, ulPageSize);
}

// The fixed header fields, which every page of any size holds.
static obytes _vrktsHeader(const uint8_t* pPage)
{
    return obytes(pPage, VRKTS_PH_FIELDS);
}

// Byte offset of the slot directory, or 0 when the header length leaves no room
// for the data-page header in the page (also for an unformatted page).
static size_t _vrktsSlotBase(obytes page)
{
    size_t ulH = get_be16(page, VRKTS_PH_LENGTH);
    if (ulH < VRKTS_PH_FIELDS || !obytesFits(page, ulH, VRKTS_DPH_SLOTS))
        return 0;
    return ulH + VRKTS_DPH_SLOTS;
}

int16_t vrktsGetSlotNumber(const uint8_t* pPage, uint32_t ulPageSize) noexcept
{
    obytes page = _vrktsPage(pPage, ulPageSize);
    if (get_be16(page, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED)
        return 0;
    size_t ulBase = _vrktsSlotBase(page);
    if (ulBase == 0)
        return -1;
    int16_t sCount = static_cast<int16_t>(get_be16(page, ulBase - VRKTS_DPH_SLOTS));
    if (sCount < 0 || !obytesFits(page, ulBase, 2 * size_t(sCount)))
        return -1;
    return sCount;
}

int16_t vrktsOpenSlots(const uint8_t* pPage, uint32_t ulPageSize, vrktsSlots* pslots) noexcept
{
    *pslots = {pPage, ulPageSize, 0};
    int16_t sCount = vrktsGetSlotNumber(pPage, ulPageSize);
    if (sCount > 0)
        pslots->ulBase = static_cast<uint32_t>(_vrktsSlotBase(_vrktsPage(pPage, ulPageSize)));
    return sCount;
}

const uint8_t* vrktsReadSlot(const uint8_t* pPage, uint32_t ulPageSize, int16_t sSlot, uint16_t* pusRecType) noexcept
{
    OASSERT(pPage != nullptr);
    OASSERT(pusRecType != nullptr);
    vrktsSlots slots = {pPage, ulPageSize, static_cast<uint32_t>(_vrktsSlotBase(_vrktsPage(pPage, ulPageSize)))};
    return vrktsSlotRecord(&slots, sSlot, pusRecType);
}

uint16_t vrktsGetRecordLength(const uint8_t* pRecord) noexcept
{
    return get_be16(obytes(pRecord, VRKTS_REC_HEADER), 2);
}

uint32_t vrktsGetLocalPageId(const uint8_t* pPage, uint32_t* pulRc) noexcept
{
    obytes header = _vrktsHeader(pPage);
    *pulRc = get_be16(header, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED ? VRKTS_RC_UNFORMATTED : 0;
    return get_be32(header, VRKTS_PH_OBJECT_PAGE);
}

uint32_t vrktsGetPoolPageId(const uint8_t* pPage, uint32_t* pulRc) noexcept
{
    if (pPage == nullptr)
        return 0xFFFFFFFF;
    obytes header = _vrktsHeader(pPage);
    if (pulRc != nullptr)
        *pulRc = get_be16(header, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED ? VRKTS_RC_UNFORMATTED : 0;
    return get_be32(header, VRKTS_PH_POOL_PAGE);
}

void _vrktsReadPointerRec(vrkts* pts, const uint8_t* pPtrRec, uint32_t* ppageIdPointed,
                          int16_t* pisPointedSlot) noexcept
{
    OASSERT(pPtrRec != nullptr);
    OASSERT(ppageIdPointed != nullptr);
    OASSERT(pisPointedSlot != nullptr);
    uint32_t ulRid = get_be32(obytes(pPtrRec, VRKTS_REC_HEADER), 4);
    *ppageIdPointed = ulRid >> 8;
    *pisPointedSlot = static_cast<int16_t>(ulRid & 0xFF);
}

// ---------------------------------------------------------------------------
// Validation.

// The hash of a record's place in the links: no place hashes to 0, and
// places that differ in a few bits differ in about half of them.
static inline uint64_t _vrktsPlaceHash(uint64_t ullPage, uint32_t ulSlot) noexcept
{
    uint64_t z = (ullPage << 8 | ulSlot) ^ 0x9E3779B97F4A7C15;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return (z ^ (z >> 31)) | 1;
}

uint32_t vrktsCheckRecords(const uint8_t* pPage, uint32_t ulPageSize, uint32_t ulTablePages, int16_t* psSlot,
                           const char** ppzcWhy, int boPoolPages, vrktsPageRow* prows, uint16_t* pusRows,
                           vrktsPageLinks* plinks) noexcept
{
    bool boRows = ulTablePages != 0;
    vrktsPageLinks links = {};
    const size_t ulRowsMax = prows != nullptr ? vrktsRowsMax(ulPageSize) : 0;
    size_t ulRows = 0;
    int16_t sBad = -1;
    const char* pzcWhy = nullptr;
    auto bad = [&](int16_t s, const char* pzc) {
        sBad = s;
        pzcWhy = pzc;
        return VRKTS_RC_REJECTED;
    };
    uint32_t ulRc = [&]() -> uint32_t {
        obytes page = _vrktsPage(pPage, ulPageSize);
        size_t ulBase = _vrktsSlotBase(page);
        if (ulBase == 0)
            return bad(-1, "its header length lies beyond the page");
        // Any other length would place the slot directory, and every record,
        // somewhere else: the page is read as another page would be.
        if (get_be16(page, VRKTS_PH_LENGTH) != VRKTS_PH_DATA_LENGTH)
            return bad(-1, "its header length is not that of a data page");
        int16_t sCount = static_cast<int16_t>(get_be16(page, ulBase - VRKTS_DPH_SLOTS));
        if (sCount < 0 || !obytesFits(page, ulBase, 2 * size_t(sCount)))
            return bad(-1, "its slot directory lies beyond the page");
        const vrktsSlots slots = {pPage, ulPageSize, static_cast<uint32_t>(ulBase)};
        // Page 0's first slots hold the object's control records, which are
        // no rows: their byte 4 is no record format.
        bool boPage0 = get_be32(page, VRKTS_PH_OBJECT_PAGE) == 0;
        uint32_t ulThisPage = get_be32(page, boPoolPages ? VRKTS_PH_POOL_PAGE : VRKTS_PH_OBJECT_PAGE);
        // Records are at least a header long: a page holds so many at most.
        std::array<uint32_t, VRKTS_PAGE_SIZE_MAX / VRKTS_REC_HEADER> aulSpan;
        size_t ulSpans = 0;
        // Records mostly stand in slot order, down from the page end or up:
        // then each need only be checked against the one before it, and the
        // sort below is skipped.
        bool boDown = true, boUp = true;
        size_t ulPrevAt = 0, ulPrevEnd = 0;
        for (int16_t s = 0; s < sCount; s++) {
            uint16_t usType;
            const uint8_t* pRecord = vrktsSlotRecord(&slots, s, &usType);
            if (pRecord == nullptr) {
                if (usType == VRKTS_REC_DAMAGED)
                    return bad(s, "its record lies beyond the page");
                continue;
            }
            size_t ulAt = size_t(pRecord - pPage);
            if (ulAt < ulBase + 2 * size_t(sCount))
                return bad(s, "it points into the slot directory");
            // The whole byte: a type of the low nibble with bits above it is
            // no record a reader knows.
            if (boRows && pRecord[0] != VRKTS_REC_NORMAL && pRecord[0] != VRKTS_REC_POINTER &&
                pRecord[0] != VRKTS_REC_OVERFLOW)
                return bad(s, "its record type is unknown");
            // A row moved elsewhere stays in the table, on another page.
            if (boRows && usType == VRKTS_REC_POINTER) {
                if (get_be16(page, ulAt + 2) < VRKTS_REC_HEADER)
                    return bad(s, "its pointer record is cut short");
                uint32_t ulRid = get_be32(page, ulAt + 4), ulTarget = ulRid >> 8;
                if (ulTarget >= ulTablePages)
                    return bad(s, boPoolPages ? "its pointer record points past the tablespace's pages"
                                              : "its pointer record points past the table's pages");
                if (ulTarget == ulThisPage)
                    return bad(s, "its pointer record points to its own page");
                links.ullHash += _vrktsPlaceHash(ulTarget, ulRid & 0xFF);
                links.iPointers++;
            }
            uint8_t ucFormat = pRecord[4];
            if (boRows && usType == VRKTS_REC_NORMAL && !(boPage0 && s < VRKTS_SLOT_FIRST_ROW) && ucFormat != 1 &&
                ucFormat != 2)
                return bad(s, "its record format is neither 1 nor 2");
            // An overflow record holds a row, or (format 0) the descriptor
            // moved off page 0.
            if (boRows && usType == VRKTS_REC_OVERFLOW && ucFormat > 2)
                return bad(s, "its overflow record's format is neither 1 nor 2");
            if (boRows && usType == VRKTS_REC_OVERFLOW) {
                links.ullHash -= _vrktsPlaceHash(ulThisPage, static_cast<uint32_t>(s));
                links.iOverflows++;
            }
            size_t ulEnd = ulAt + get_be16(page, ulAt + 2);
            if (ulSpans > 0) {
                boDown = boDown && ulEnd <= ulPrevAt;
                boUp = boUp && ulPrevEnd <= ulAt;
            }
            ulPrevAt = ulAt;
            ulPrevEnd = ulEnd;
            aulSpan[ulSpans++] = uint32_t(ulAt) << 16 | uint32_t(s);
            // Rows that overlap may outnumber the list; the page then fails.
            if ((usType == VRKTS_REC_NORMAL || usType == VRKTS_REC_OVERFLOW) && ulRows < ulRowsMax)
                prows[ulRows++] = {static_cast<uint16_t>(ulAt), s};
        }
        if (boDown || boUp)
            return 0;
        // Records in page order: each must end before the next begins; the
        // first overlap in page order is the one reported.
        auto itBegin = aulSpan.begin(), itEnd = aulSpan.begin() + ptrdiff_t(ulSpans);
        if (std::is_sorted(itBegin, itEnd, std::greater<uint32_t>()))
            std::reverse(itBegin, itEnd);
        else if (!std::is_sorted(itBegin, itEnd))
            std::sort(itBegin, itEnd);
        for (size_t i = 1; i < ulSpans; i++) {
            size_t ulPrev = aulSpan[i - 1] >> 16;
            size_t ulEnd = ulPrev + get_be16(page, ulPrev + 2);
            if (ulEnd > (aulSpan[i] >> 16))
                return bad(static_cast<int16_t>(aulSpan[i] & 0xFFFF), "its record overlaps another slot's record");
        }
        return 0;
    }();
    if (psSlot != nullptr)
        *psSlot = sBad;
    if (ppzcWhy != nullptr)
        *ppzcWhy = pzcWhy;
    if (pusRows != nullptr)
        *pusRows = ulRc == 0 && prows != nullptr ? static_cast<uint16_t>(ulRows) : VRKTS_ROWS_UNLISTED;
    if (plinks != nullptr)
        *plinks = ulRc == 0 ? links : vrktsPageLinks{};
    return ulRc;
}

uint32_t vrktsCheckSlotDirectory(const uint8_t* pPage, uint32_t ulPageSize) noexcept
{
    return vrktsCheckRecords(pPage, ulPageSize, 0, nullptr, nullptr);
}

// Bytes 8 and 9 together, as the traces print the revision.
static unsigned _vrktsRevnum(obytes header)
{
    return get_be16(header, VRKTS_PH_REVISION);
}

static bool _vrktsRevisionKnown(obytes header)
{
    uint8_t ucRevision = get_u8(header, VRKTS_PH_REVISION) & 0x0F;
    return ucRevision == 3 || ucRevision == 4;
}

uint32_t vrktsValidatePage(const uint8_t* pPage, uint32_t* pulObjectPage, uint32_t ulExpectedPoolId,
                           uint16_t* pusObjectId, uint32_t ulPageSize, int boNoCbitsTest) noexcept
{
    OASSERT(pPage != nullptr);
    OASSERT(pulObjectPage != nullptr && pusObjectId != nullptr);
    obytes header = _vrktsHeader(pPage);
    unsigned long ulPool = get_be32(header, VRKTS_PH_POOL_PAGE);
    unsigned long ulObjectPage = get_be32(header, VRKTS_PH_OBJECT_PAGE);
    *pusObjectId = 0;

    uint32_t ulPoolId = get_be32(header, VRKTS_PH_POOL_ID);
    if (ulPoolId != ulExpectedPoolId) {
        omsgsDebug("#Z# Rejected poolpage(%lu) pagenum(%lu): BAD TS %d\n", ulPool, ulObjectPage, (int)ulPoolId);
        return VRKTS_RC_REJECTED;
    }
    uint8_t ucType = get_u8(header, VRKTS_PH_OBJECT_TYPE);
    if (ucType != VRKTS_OBJ_DATA && ucType != VRKTS_OBJ_EMP) {
        omsgsDebug("#Z# Rejected poolpage(%lu) pagenum(%lu): BAD TYPE %x\n", ulPool, ulObjectPage, ucType);
        return VRKTS_RC_REJECTED;
    }
    if (ucType == VRKTS_OBJ_DATA && !_vrktsRevisionKnown(header)) {
        omsgsDebug("#Z# Rejected poolpage(%lu) pagenum(%lu): BAD VERSION (revnum 0x%x)\n", ulPool, ulObjectPage,
                   _vrktsRevnum(header));
        return VRKTS_RC_REJECTED;
    }
    if (!boNoCbitsTest && !sqlbTestCbits(pPage, static_cast<int32_t>(ulPageSize))) {
        omsgsDebug("#Z# Rejected poolpage(%lu) pagenum(%lu): BAD CBITS\n", ulPool, ulObjectPage);
        return VRKTS_RC_REJECTED;
    }
    *pulObjectPage = static_cast<uint32_t>(ulObjectPage);
    *pusObjectId = get_be16(header, VRKTS_PH_OBJECT_ID);
    if (ucType == VRKTS_OBJ_EMP) {
        omsgsDebug("#Z# Found poolpage(%lu) pagenum(%lu): EMP_PAGE (object type 0x%x)\n", ulPool, ulObjectPage, ucType);
        return VRKTS_RC_EMP_PAGE;
    }
    return 0;
}

int sqlbTestCbits(const uint8_t* pPage, int32_t iPageSize) noexcept
{
    for (int32_t i = VRKTS_SECTOR_SIZE; i < iPageSize; i += VRKTS_SECTOR_SIZE) {
        if ((pPage[i] & 0x01) == 0)
            return 0;
    }
    return 1;
}

// Sector s takes the mask bit that the shift has brought to bit 0.
static void _sqlbRestaureRange(uint8_t* pPage, int32_t iFrom, int32_t iTo, uint32_t ulMask)
{
    for (int32_t s = iFrom; s >= iTo; s--) {
        uint8_t& ucFirst = pPage[size_t(s) * VRKTS_SECTOR_SIZE];
        ucFirst = static_cast<uint8_t>((ucFirst & 0xFE) | (ulMask & 0x01));
        ulMask >>= 1;
    }
}

void sqlbRestaureBits(uint8_t* pPage, int32_t iPageSize, const uint8_t* pMasks) noexcept
{
    OASSERT(pPage != nullptr && pMasks != nullptr);
    obytes masks(pMasks, 8);
    int32_t n = iPageSize / int32_t(VRKTS_SECTOR_SIZE) - 1;
    if (n < 1)
        return;
    _sqlbRestaureRange(pPage, n < 31 ? n : 31, 1, get_be32(masks, 0));
    // The second mask serves 32 KiB pages only (n = 63): sector s takes bit 63 - s.
    if (n / 32 == 1)
        _sqlbRestaureRange(pPage, n, 32, get_be32(masks, 4) >> (63 - n));
}

// ---------------------------------------------------------------------------
// Diagnostics.

void vrktsDumpPageHead(const uint8_t* pPage, uint32_t ulPageSize) noexcept
{
    if (gpzcFileDebug.load(std::memory_order_relaxed) == nullptr)
        return;
    obytes page = _vrktsPage(pPage, ulPageSize);
    size_t ulH = get_be16(page, VRKTS_PH_LENGTH);
    if (ulH > ulPageSize)
        ulH = ulPageSize;
    omsgsDebug("Head page %d\n", (int)get_be32(page, VRKTS_PH_POOL_PAGE));
    for (size_t ulLine = 0; ulLine < ulH; ulLine += 16) {
        char acLine[128];
        int iPos = ulLine == 0 ? snprintf(acLine, sizeof acLine, "    0x00 : ")
                               : snprintf(acLine, sizeof acLine, "%8p : ", (void*)(uintptr_t)ulLine);
        for (size_t i = 0; i < 16; i++) {
            if (ulLine + i < ulH)
                iPos += snprintf(acLine + iPos, sizeof acLine - iPos, "%2.2X ", page[ulLine + i]);
            else
                iPos += snprintf(acLine + iPos, sizeof acLine - iPos, "   ");
        }
        for (size_t i = 0; i < 16 && ulLine + i < ulH; i++) {
            // Taken as a signed character, so bytes from 0x80 show as dots too.
            signed char c = static_cast<signed char>(page[ulLine + i]);
            acLine[iPos++] = c < 0x20 ? '.' : c;
        }
        acLine[iPos] = '\0';
        omsgsDebug("%s\n", acLine);
    }
}

void vrktsDumpRecType(const uint8_t* pPage, uint32_t ulPageSize, int16_t sSlot) noexcept
{
    uint16_t usType;
    const uint8_t* pRecord = vrktsReadSlot(pPage, ulPageSize, sSlot, &usType);
    if (pRecord != nullptr)
        omsgsDebug("Record type : 0x%x\n", pRecord[0]);
}

void vrktsValidateEMPPage(const uint8_t* pPage, uint32_t ulExpectedPoolId, obf* pObjectSet,
                          uint32_t ulPageSize) noexcept
{
    obytes header = _vrktsHeader(pPage);
    if (ulExpectedPoolId == 0 || get_be32(header, VRKTS_PH_POOL_ID) != ulExpectedPoolId)
        return;
    if (get_u8(header, VRKTS_PH_OBJECT_TYPE) != VRKTS_OBJ_EMP || !_vrktsRevisionKnown(header))
        return;
    if (pObjectSet == nullptr || !obfGet(pObjectSet, get_be16(header, VRKTS_PH_OBJECT_ID)))
        return;
    ocharDumpBuffer(pPage, nullptr, nullptr, static_cast<long>(ulPageSize));
}
