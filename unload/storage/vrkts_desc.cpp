// Page 0 of a table object: the data file header (page count), the table
// directory record and the table descriptor (TBDESC) with the fixed-part and
// null-indicator offsets of every column and the two record sizes of the
// access object. Runs once per access object; the descriptor is read-only after.
#include "vrkts.h"
#include "vrkts_int.h"

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrk3tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Reads slots 0, 2 and 3 of page 0 and stores what they yield in the vrkts object it is given. The
// table descriptor may sit in slot 3 itself or behind a pointer record there, so vrktsGetTBDesc
// first finds the record and then has _vrktsBuildTBDesc decode and check it. The pointer is
// followed here or handed back to the caller, who then calls again with the page it names. A
// rejected record leaves no descriptor behind. vrktsIsTBDescRecord later compares a record with
// the stored descriptor, so it answers false until a build has succeeded.
OMSGS_MODULE("$TS", "$TSD");

constexpr int16_t VRKTS_SLOT_DFH = 0;  // data file header
constexpr int16_t VRKTS_SLOT_TDIR = 2; // table directory
constexpr int16_t VRKTS_SLOT_TBDESC = 3;
// An entry is four big-endian 16-bit fields: type, length, flags and offset, at bytes 0, 2, 4 and
// 6.
constexpr size_t VRKTS_TBDESC_ENTRY = 8;
constexpr size_t VRKTS_TBDESC_FORMAT = 4; // 0: no row format
constexpr size_t VRKTS_TBDESC_COUNT = 6;

// Bytes a column takes in the fixed part of a row, without its null indicator. The build and its
// overlap check both size columns with this function, so a change here moves null offsets and the
// record length together.
uint32_t vrktsColFixedSize(uint16_t usType, uint16_t usLength) noexcept
{
    switch (usType) {
    // The high byte of the length is the number of digits, packed two to a byte with a sign
    // nibble: 0x0902 gives 9 >> 1 = 4, plus 1, so 5 bytes.
    case VRKTS_COL_DECIMAL: return ((usLength >> 8) >> 1) + 1u;
    case VRKTS_COL_VARCHAR:
    case VRKTS_COL_VARGRAPHIC:
    case VRKTS_COL_LONGVAR:
    case VRKTS_COL_LONGVARG:
    case VRKTS_COL_BLOB:
    case VRKTS_COL_CLOB:
    case VRKTS_COL_DBCLOB: return 4;
    default: return usLength;
    }
}

static bool _vrktsIsLongField(uint16_t usType)
{
    return usType == VRKTS_COL_LONGVAR || usType == VRKTS_COL_LONGVARG;
}

static bool _vrktsIsLob(uint16_t usType)
{
    return usType == VRKTS_COL_BLOB || usType == VRKTS_COL_CLOB || usType == VRKTS_COL_DBCLOB;
}

// Frees the columns before the descriptor that points to them. The caller's pointer is left as it
// was, so the caller must reset or replace it.
void vrktsDestroyDescTable(TBDESC* pTbDesc) noexcept
{
    if (pTbDesc == nullptr)
        return;
    std::free(pTbDesc->pCol);
    std::free(pTbDesc);
}

uint32_t vrktsGetDataFileHeader(vrkts* pts, const uint8_t* pPage0)
{
    OASSERT(pts != NULL && pPage0 != NULL);
    OMSGS_TRACE("GetDataFileHeader for %p\n", (void*)pts);
    uint16_t usType;
    const uint8_t* pRecord = vrktsReadSlot(pPage0, pts->ulPageSize, VRKTS_SLOT_DFH, &usType);
    if (pRecord == nullptr) {
        OMSGS_TRACE("No data file header (record type 0x%x)\n", usType);
        return VRKTS_RC_NO_TBDESC;
    }
    // Stored before it is tested, so a rejected count of 0 stays in ulNbPages.
    pts->ulNbPages = get_be32(obytes(pRecord, VRKTS_REC_HEADER), 4);
    OMSGS_TRACE("Nb page in table = %ld\n", (long)pts->ulNbPages);
    // The header lies on page 0 itself: a count of 0 is a damaged header.
    return pts->ulNbPages > 0 ? 0 : VRKTS_RC_NO_TBDESC;
}

uint32_t vrktsGetTDirRec(vrkts* pts, const uint8_t* pPage0)
{
    OASSERT(pts != NULL && pPage0 != NULL);
    OMSGS_TRACE("GetTDirRec for %p\n", (void*)pts);
    uint16_t usType;
    // The returned record is not used; only a slot reported as damaged fails, and other types
    // pass.
    vrktsReadSlot(pPage0, pts->ulPageSize, VRKTS_SLOT_TDIR, &usType);
    return usType == VRKTS_REC_DAMAGED ? VRKTS_RC_NO_TBDESC : 0;
}

// Fills the descriptor from a record of type 0 or 4 that lies inside its page.
[[nodiscard]] static uint32_t _vrktsBuildTBDesc(vrkts* pts, const uint8_t* pRecord, uint32_t* pulLongCount)
{
    obytes record(pRecord, vrktsGetRecordLength(pRecord));
    // Read as signed, so a count above 32767 turns negative and is refused along with 0.
    int16_t sNbCol = static_cast<int16_t>(get_be16(record, 6));
    if (sNbCol <= 0) {
        OMSGS_TRACE("No columns found in TBDESC\n");
        return VRKTS_RC_NO_TBDESC;
    }
    // A count larger than the record holds would read entries past it.
    if (!obytesFits(record, VRKTS_REC_HEADER, VRKTS_TBDESC_ENTRY * size_t(sNbCol))) {
        OMSGS_TRACE("%i columns do not fit a TBDESC record of %d bytes\n", sNbCol, (int)record.size());
        return VRKTS_RC_NO_TBDESC;
    }

    // Drops the descriptor of an earlier call. On an error from here on, the caller discards
    // whatever has been built.
    vrktsDestroyDescTable(pts->pTbDesc);
    pts->pTbDesc = static_cast<TBDESC*>(std::calloc(1, sizeof(TBDESC)));
    if (pts->pTbDesc == nullptr) {
        omsgsFMTEDO(vrku363e, toolsGetError(errno));
        OMSGS_TRACE("Error allocating table descriptor\n");
        return VRKTS_RC_MEMORY;
    }
    TBDESC* pDesc = pts->pTbDesc;
    pDesc->sNbCol = sNbCol;
    pts->ulFixedRecordLen = 0;
    OMSGS_TRACE("%i columns in TableDesc\n", sNbCol);
    // Zeroed memory matters above: pCol is null if this allocation fails, so the cleanup can still
    // free the descriptor.
    pDesc->pCol = static_cast<TBDESCCOL*>(std::calloc(size_t(sNbCol), sizeof(TBDESCCOL)));
    if (pDesc->pCol == nullptr) {
        omsgsFMTEDO(vrku363e, toolsGetError(errno));
        OMSGS_TRACE("Error allocating columns for table descriptor\n");
        return VRKTS_RC_MEMORY;
    }

    for (int16_t i = 0; i < sNbCol; i++) {
        size_t ulEntry = VRKTS_REC_HEADER + VRKTS_TBDESC_ENTRY * size_t(i);
        TBDESCCOL& col = pDesc->pCol[i];
        col.sColNo = i;
        col.usType = get_be16(record, ulEntry);
        col.usLength = get_be16(record, ulEntry + 2);
        col.usFlags = get_be16(record, ulEntry + 4);
        uint16_t usOffset = get_be16(record, ulEntry + 6);
        uint32_t ulSize = vrktsColFixedSize(col.usType, col.usLength);
        bool boNullable = (col.usFlags & VRKTS_COL_F_NULLABLE) != 0;
        // Decoders trust these offsets for every row: a fixed part that could
        // not lie inside a row is a damaged descriptor.
        if (uint32_t(usOffset) + ulSize + (boNullable ? 1 : 0) > VRKTS_MAX_ROW) {
            OMSGS_TRACE("Column %i: fixed part of %u bytes at %u exceeds a row\n", i, ulSize, usOffset);
            return VRKTS_RC_NO_TBDESC;
        }
        col.sOffset = static_cast<int16_t>(usOffset);
        // The null indicator is the byte right after the fixed part: a nullable 4-byte column at
        // offset 10 has it at 14. -1 marks a column without one.
        col.sNullOffset = boNullable ? static_cast<int16_t>(usOffset + ulSize) : int16_t(-1);
        if (_vrktsIsLongField(col.usType)) {
            pDesc->usLongField = 1;
            (*pulLongCount)++;
        } else if (_vrktsIsLob(col.usType)) {
            pDesc->usLob = 1;
            (*pulLongCount)++;
        }
        pts->ulFixedRecordLen += ulSize + (boNullable ? 1 : 0);
    }
    // The columns' fixed parts tile the fixed part of a row: an offset moved
    // into another column's bytes, or past them all, would read that column
    // from the wrong bytes, or as absent (NULL), in every row. Once per
    // descriptor; a table has at most a few thousand columns.
    uint32_t ulEnd = 0;
    for (int16_t i = 0; i < sNbCol; i++) {
        const TBDESCCOL& a = pDesc->pCol[i];
        uint32_t ulA = uint32_t(a.sOffset),
                 ulAEnd = ulA + vrktsColFixedSize(a.usType, a.usLength) + (a.sNullOffset >= 0);
        ulEnd = std::max(ulEnd, ulAEnd);
        // Compares each pair of columns once, as half-open ranges that include the null indicator.
        // The last two conditions let a column of zero bytes overlap nothing.
        for (int16_t j = 0; j < i; j++) {
            const TBDESCCOL& b = pDesc->pCol[j];
            uint32_t ulB = uint32_t(b.sOffset),
                     ulBEnd = ulB + vrktsColFixedSize(b.usType, b.usLength) + (b.sNullOffset >= 0);
            if (ulA < ulBEnd && ulB < ulAEnd && ulA < ulAEnd && ulB < ulBEnd) {
                OMSGS_TRACE("Columns %i and %i share bytes of the fixed part\n", j, i);
                return VRKTS_RC_NO_TBDESC;
            }
        }
    }
    // With overlaps ruled out, equal values mean there are no gaps. Sizes 5 and 8 at offsets 0 and
    // 5 end at 13 and add up to 13; with the second at 7 the end is 15, and the descriptor is
    // refused.
    if (ulEnd != pts->ulFixedRecordLen) {
        OMSGS_TRACE("Fixed parts end at %u, their sizes add up to %u\n", ulEnd, pts->ulFixedRecordLen);
        return VRKTS_RC_NO_TBDESC;
    }
    return 0;
}

// With boFollow 0, a pointer record is reported through pulPage and psSlot as
// VRKTS_RC_TBDESC_ELSEWHERE, and nothing is built. With boFollow set and psSlot given, pPage must
// already be the pointed page and *psSlot the slot on it. With boFollow set and psSlot null, the
// pointer is followed here.
uint32_t vrktsGetTBDesc(vrkts* pts, const uint8_t* pPage, uint32_t* pulPage, int16_t* psSlot, int boFollow)
{
    OASSERT(pts != NULL && pPage != NULL);
    OMSGS_TRACE("GetTBDesc for %p\n", (void*)pts);
    bool boContinuation = boFollow != 0 && psSlot != nullptr;
    int16_t sSlot = boContinuation ? *psSlot : VRKTS_SLOT_TBDESC;
    uint16_t usType;
    const uint8_t* pRecord = vrktsReadSlot(pPage, pts->ulPageSize, sSlot, &usType);

    uint8_t* pContinuation = nullptr;
    // Only one hop is made: a pointer record met on the pointed page fails the type check below.
    if (usType == VRKTS_REC_POINTER && !boContinuation) {
        OMSGS_TRACE("Pointer Rec found.\n");
        uint32_t ulPointedPage;
        int16_t sPointedSlot;
        _vrktsReadPointerRec(pts, pRecord, &ulPointedPage, &sPointedSlot);
        if (boFollow == 0) {
            if (pulPage == nullptr || psSlot == nullptr) {
                OMSGS_TRACE("Bad record type\n");
                pts->ulMaxRecordSize = VRKTS_MAX_ROW;
                return VRKTS_RC_NO_TBDESC;
            }
            *pulPage = ulPointedPage;
            *psSlot = sPointedSlot;
            OMSGS_TRACE("Continuation of TBDesc in page %i, slot %i\n", (int)ulPointedPage, sPointedSlot);
            return VRKTS_RC_TBDESC_ELSEWHERE;
        }
        uint32_t ulRc = 0;
        pContinuation = vrktsReadAbsolutePage(pts, ulPointedPage, nullptr, 1, 0, VRKTS_READ_RESTORE_CBITS, &ulRc);
        // Cleared first, so that a failed read ends in the bad record branch; the read's own code
        // is only traced.
        pRecord = nullptr;
        usType = VRKTS_REC_EMPTY;
        if (pContinuation != nullptr) {
            OMSGS_TRACE("Continuation of TBDesc in page %i, slot %i\n", (int)ulPointedPage, sPointedSlot);
            pRecord = vrktsReadSlot(pContinuation, pts->ulPageSize, sPointedSlot, &usType);
        }
        OMSGS_TRACE("Continuation Read = 0x%x\n", ulRc);
    }

    uint32_t ulRc;
    uint32_t ulLongCount = 0;
    if (pRecord == nullptr || (usType != VRKTS_REC_NORMAL && usType != VRKTS_REC_OVERFLOW)) {
        OMSGS_TRACE("Bad record type\n");
        ulRc = VRKTS_RC_NO_TBDESC;
    } else {
        OMSGS_TRACE("Normal or Overflow Rec found: type = 0x%x, size %d\n", pRecord[0],
                    (int)vrktsGetRecordLength(pRecord));
        ocharDumpBuffer(pContinuation != nullptr ? pContinuation : pPage, nullptr, nullptr,
                        static_cast<long>(pts->ulPageSize));
        ocharDumpBuffer(pRecord, nullptr, nullptr, static_cast<long>(vrktsGetRecordLength(pRecord)));
        ulRc = _vrktsBuildTBDesc(pts, pRecord, &ulLongCount);
    }
    // Not earlier, because pRecord may point into this page. The descriptor holds copies of the
    // fields and outlives it.
    std::free(pContinuation);
    // Readers take a descriptor for whole: a partly built one is not kept.
    if (ulRc != 0) {
        vrktsDestroyDescTable(pts->pTbDesc);
        pts->pTbDesc = nullptr;
        pts->ulFixedRecordLen = 0;
        ulLongCount = 0;
    }
    // Each long field or LOB column adds room for one long value, so two of them give
    // VRKTS_MAX_ROW + 2 * VRKTS_MAX_LONG_VALUE. After a failure the count is 0 and the plain row
    // limit remains.
    pts->ulMaxRecordSize = VRKTS_MAX_ROW + VRKTS_MAX_LONG_VALUE * ulLongCount;
    return ulRc;
}

// Tells a descriptor record from a row by its content: format, column count and the four fields of
// each column must match the stored descriptor.
bool vrktsIsTBDescRecord(const vrkts* pts, const uint8_t* pRecord) noexcept
{
    const TBDESC* pDesc = pts->pTbDesc;
    if (pDesc == nullptr || pDesc->sNbCol <= 0)
        return false;
    size_t ulLength = vrktsGetRecordLength(pRecord);
    obytes record(pRecord, ulLength);
    // The length is tested first, so the entry reads below stay inside the record. A longer record
    // still matches, since bytes after the last entry are not compared.
    if (ulLength < VRKTS_REC_HEADER + VRKTS_TBDESC_ENTRY * size_t(pDesc->sNbCol) ||
        get_u8(record, VRKTS_TBDESC_FORMAT) != 0 || get_be16(record, VRKTS_TBDESC_COUNT) != uint16_t(pDesc->sNbCol))
        return false;
    for (int16_t i = 0; i < pDesc->sNbCol; i++) {
        size_t ulEntry = VRKTS_REC_HEADER + VRKTS_TBDESC_ENTRY * size_t(i);
        const TBDESCCOL& col = pDesc->pCol[i];
        if (get_be16(record, ulEntry) != col.usType || get_be16(record, ulEntry + 2) != col.usLength ||
            get_be16(record, ulEntry + 4) != col.usFlags || get_be16(record, ulEntry + 6) != uint16_t(col.sOffset))
            return false;
    }
    return true;
}
