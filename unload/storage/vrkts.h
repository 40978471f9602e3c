// Subsystem storage/ — tablespace and page access: SQLSPCS.1, containers,
// pages, records, extent maps, access objects. Uses net (remote containers),
// config.
//
// Tablespace access layer: DB2 pages, slots and records, the table descriptor
// read from a table's page 0, the access object `vrkts` through which every
// reader above the storage layer takes the pages of one table object, whether
// they come from containers or from a backup image (its creation, launch and
// destroy), and the long-field and LOB values of a row.
//
// Pages are big-endian and are read field by field through bounded helpers.
// Every service that follows an offset read from a page takes the page size and
// checks the offset against it: a damaged page gives a return code, never a read
// outside the page. The per-page services allocate nothing and copy nothing.
#pragma once

#include "obytes.h"
#include "ofail.h"

#include <cstddef>
#include <cstdint>

struct obf;
struct vrktsEmpIterator;

// ---------------------------------------------------------------------------
// Return-code words of the module (0x0113).

constexpr uint32_t VRKTS_RC_EOF = 0x01139001;              // end of the pages
constexpr uint32_t VRKTS_RC_NO_EXTENT = 0x01139002;        // no more extents
constexpr uint32_t VRKTS_RC_TBDESC_ELSEWHERE = 0x01139003; // descriptor on another page
constexpr uint32_t VRKTS_RC_UNFORMATTED = 0x01139004;      // header length 0xFFFF
constexpr uint32_t VRKTS_RC_TS_NOT_IN_BACKUP = 0x01139005;
constexpr uint32_t VRKTS_RC_EMP_PAGE = 0x01139006; // an extent map page
constexpr uint32_t VRKTS_RC_REJECTED = 0x01139007; // page rejected by validation
constexpr uint32_t VRKTS_RC_UNKNOWN_SOURCE = 0x0113A001;
constexpr uint32_t VRKTS_RC_UNKNOWN_TS_TYPE = 0x0113A002;
constexpr uint32_t VRKTS_RC_NO_TBDESC = 0x0113A004; // no usable table descriptor
constexpr uint32_t VRKTS_RC_MEMORY = 0x0113A005;
constexpr uint32_t VRKTS_RC_NO_OBJECT = 0x0113C001;

// ---------------------------------------------------------------------------
// Page format.

constexpr uint32_t VRKTS_SECTOR_SIZE = 512;
constexpr uint32_t VRKTS_PAGE_SIZE_MIN = 4096;
constexpr uint32_t VRKTS_PAGE_SIZE_MAX = 32768;

// Page header fields (offsets from the start of the page).
constexpr size_t VRKTS_PH_LENGTH = 0;         // u16 header length H; 0xFFFF unformatted
constexpr size_t VRKTS_PH_REVISION = 8;       // u8, revision in the low nibble
constexpr size_t VRKTS_PH_POOL_PAGE = 16;     // u32 page in the tablespace
constexpr size_t VRKTS_PH_OBJECT_ID = 20;     // u16
constexpr size_t VRKTS_PH_OBJECT_TYPE = 22;   // u8: 0 data, 0x40 extent map
constexpr size_t VRKTS_PH_OBJECT_PAGE = 28;   // u32 page in the object
constexpr size_t VRKTS_PH_POOL_ID = 32;       // u32 tablespace id
constexpr size_t VRKTS_PH_CBITS = 36;         // two u32 masks of saved sector bits
constexpr size_t VRKTS_PH_FIELDS = 44;        // bytes of the fixed header fields
constexpr uint16_t VRKTS_PH_DATA_LENGTH = 48; // header length H of every data page

constexpr uint16_t VRKTS_UNFORMATTED = 0xFFFF;
constexpr uint8_t VRKTS_OBJ_DATA = 0x00;
constexpr uint8_t VRKTS_OBJ_EMP = 0x40;

// Data-page header from byte H: i16 slot count, then the slot directory at
// H + 20; a slot entry is the record's offset counted from H + 20.
constexpr size_t VRKTS_DPH_SLOTS = 20;
constexpr uint16_t VRKTS_SLOT_EMPTY = 0xFFFF;

// Record header: type in the low nibble of byte 0, u16 length at 2 (header
// included), row records: format at 4, u16 fixed-part length at 6; data from 8.
constexpr size_t VRKTS_REC_HEADER = 8;
constexpr uint16_t VRKTS_REC_NORMAL = 0;
constexpr uint16_t VRKTS_REC_POINTER = 2;
constexpr uint16_t VRKTS_REC_OVERFLOW = 4;
// Record types that vrktsReadSlot gives besides the low nibble.
constexpr uint16_t VRKTS_REC_EMPTY = 0xFFFF;   // the slot is empty
constexpr uint16_t VRKTS_REC_DAMAGED = 0xFFFE; // slot or record lies outside the page
// Page 0's slots below this one hold the object's control records, no rows.
constexpr int16_t VRKTS_SLOT_FIRST_ROW = 4;

// ---------------------------------------------------------------------------
// Slots and records.

// Slot count of a data page: 0 for an unformatted page, -1 when the page header
// or the slot directory does not fit the page (a damaged page).
int16_t vrktsGetSlotNumber(const uint8_t* pPage, uint32_t ulPageSize) noexcept;

// The record of a slot and its type (low nibble of byte 0) in *pusRecType. An
// empty slot gives none and VRKTS_REC_EMPTY; a slot outside the directory, or
// a record whose header or length runs past the page end or whose length is
// below the 8-byte header, gives none and VRKTS_REC_DAMAGED. A record that is
// returned lies wholly inside the page, its length at bytes 2-3.
const uint8_t* vrktsReadSlot(const uint8_t* pPage, uint32_t ulPageSize, int16_t sSlot, uint16_t* pusRecType) noexcept;

// The slot directory of one data page, found once for all of its slots.
struct vrktsSlots
{
    const uint8_t* pPage;
    uint32_t ulPageSize;
    uint32_t ulBase; // offset of the directory; 0 when the page has none
};

// vrktsGetSlotNumber, keeping the page's directory in *pslots.
int16_t vrktsOpenSlots(const uint8_t* pPage, uint32_t ulPageSize, vrktsSlots* pslots) noexcept;

// Whether the directory entries of slots 0 to sSlots - 1 lie inside the
// page, which a page loop asks once instead of for every slot.
inline bool vrktsSlotsInside(const vrktsSlots* pslots, int16_t sSlots) noexcept
{
    return pslots->ulBase != 0 && sSlots >= 0 && pslots->ulBase + 2 * size_t(sSlots) <= pslots->ulPageSize;
}

// vrktsSlotRecord of slot sSlot of a directory whose entries up to it lie
// inside the page (vrktsSlotsInside), with the record checks only.
inline const uint8_t* vrktsSlotRecordInside(const vrktsSlots* pslots, int16_t sSlot, uint16_t* pusRecType) noexcept
{
    const uint8_t* p = pslots->pPage;
    size_t ulSize = pslots->ulPageSize, ulEntry = pslots->ulBase + 2 * size_t(sSlot);
    uint16_t usEntry = get_be16(p + ulEntry);
    if (usEntry == VRKTS_SLOT_EMPTY) {
        *pusRecType = VRKTS_REC_EMPTY;
        return nullptr;
    }
    size_t ulRecord = pslots->ulBase + usEntry;
    size_t ulLength = ulRecord + VRKTS_REC_HEADER <= ulSize ? get_be16(p + ulRecord + 2) : 0;
    if (ulLength < VRKTS_REC_HEADER || ulRecord + ulLength > ulSize) {
        *pusRecType = VRKTS_REC_DAMAGED;
        return nullptr;
    }
    *pusRecType = p[ulRecord] & 0x0F;
    return p + ulRecord;
}

// vrktsReadSlot of a page opened by vrktsOpenSlots, with the same checks.
// Inline: a consumer reads every slot of every page.
inline const uint8_t* vrktsSlotRecord(const vrktsSlots* pslots, int16_t sSlot, uint16_t* pusRecType) noexcept
{
    if (pslots->ulBase == 0 || sSlot < 0 || pslots->ulBase + 2 * size_t(sSlot) + 2 > pslots->ulPageSize) {
        *pusRecType = VRKTS_REC_DAMAGED;
        return nullptr;
    }
    return vrktsSlotRecordInside(pslots, sSlot, pusRecType);
}

// Byte length of a record that vrktsReadSlot returned.
uint16_t vrktsGetRecordLength(const uint8_t* pRecord) noexcept;

// Object page number (bytes 28-31). *pulRc: VRKTS_RC_UNFORMATTED for an
// unformatted page, else 0; the field is returned in both cases.
uint32_t vrktsGetLocalPageId(const uint8_t* pPage, uint32_t* pulRc) noexcept;

// Pool page number (bytes 16-19); 0xFFFFFFFF for no page (*pulRc untouched).
// pulRc may be none; otherwise set as by vrktsGetLocalPageId.
uint32_t vrktsGetPoolPageId(const uint8_t* pPage, uint32_t* pulRc) noexcept;

struct vrkts;

// ---------------------------------------------------------------------------
// Validation and sector check bits.

// Checks a page of a tablespace as read, before its sector bits are restored:
// the pool id, then by object type. A data page of revision 3 or 4 with good
// sector bits (unless boNoCbitsTest) gives 0; an extent map page gives
// VRKTS_RC_EMP_PAGE; both set *pulObjectPage and *pusObjectId. Everything else
// gives VRKTS_RC_REJECTED with a debug line saying why. *pusObjectId is cleared
// first.
[[nodiscard]] uint32_t vrktsValidatePage(const uint8_t* pPage, uint32_t* pulObjectPage, uint32_t ulExpectedPoolId,
                                         uint16_t* pusObjectId, uint32_t ulPageSize, int boNoCbitsTest) noexcept;

// 0 when the header length is that of a data page, the slot count and every
// non-empty slot's record lie inside the page, no slot points into the slot
// directory and no records overlap; for the pages of a table object (ulTablePages
// not 0), also no record type byte other than normal, pointer or overflow, no
// pointer record to its own page or to one at or past ulTablePages, and no
// normal record (but page 0's control records) of a format other than 1 or 2.
// Pointers hold object pages, or with boPoolPages (DMS) pool pages, and
// ulTablePages counts those. Else VRKTS_RC_REJECTED with
// the slot (-1 for the page header or directory) and the reason when asked.
// Only meaningful once the sector bits are restored: a check bit may sit in a
// slot entry or a record length. Page sources call it on the pages they
// deliver, so that a damaged page is reported once rather than met record by
// record. vrktsCheckSlotDirectory is the check without boRows.
//
// With prows, the page's row records (types normal and overflow) are listed
// there in slot order, for a page loop that then reads no slot directory;
// *pusRows is their count, or VRKTS_ROWS_UNLISTED where the check failed.
// prows holds vrktsRowsMax(ulPageSize) entries, as many as a page that passes
// can have: each row takes a slot entry and a record header of its own.
struct vrktsPageRow
{
    uint16_t usAt; // the record's offset in the page
    int16_t sSlot;
};
constexpr uint16_t VRKTS_ROWS_UNLISTED = 0xFFFF;
constexpr uint32_t vrktsRowsMax(uint32_t ulPageSize)
{
    return ulPageSize / (VRKTS_REC_HEADER + 2);
}
//
// With plinks (and ulTablePages), what the page's records say of rows moved
// to other pages: each pointer record adds a hash of the place it names, each
// overflow record takes off the hash of its own place (page number as the
// pointers give it, and slot). Over a whole object the sums are 0, unless
// a pointer names no overflow record or an overflow record stands for none:
// a row skipped or read twice, which no page on its own shows.
struct vrktsPageLinks
{
    uint64_t ullHash;
    int32_t iPointers;  // pointer records
    int32_t iOverflows; // overflow records
};
inline void vrktsAddLinks(vrktsPageLinks* psum, const vrktsPageLinks& links) noexcept
{
    psum->ullHash += links.ullHash;
    psum->iPointers += links.iPointers;
    psum->iOverflows += links.iOverflows;
}
uint32_t vrktsCheckRecords(const uint8_t* pPage, uint32_t ulPageSize, uint32_t ulTablePages, int16_t* psSlot,
                           const char** ppzcWhy, int boPoolPages = 0, vrktsPageRow* prows = nullptr,
                           uint16_t* pusRows = nullptr, vrktsPageLinks* plinks = nullptr) noexcept;
uint32_t vrktsCheckSlotDirectory(const uint8_t* pPage, uint32_t ulPageSize) noexcept;

// 1 when every sector after sector 0 has bit 0 of its first byte set, else 0.
int sqlbTestCbits(const uint8_t* pPage, int32_t iPageSize) noexcept;

// Puts the saved low bits back into the first byte of each sector after sector
// 0: sectors 1 to 31 from the first mask, 32 to 63 from the second (32 KiB
// pages). pMasks is the address of the two big-endian masks (page byte 36).
void sqlbRestaureBits(uint8_t* pPage, int32_t iPageSize, const uint8_t* pMasks) noexcept;

// ---------------------------------------------------------------------------
// Diagnostics (trace "$TS", debug "$TSD").

// "Page Id=%d" under the trace, then the whole page (the object's page size)
// through the string module's buffer dump.
void vrktsDumpPage(const vrkts* pts, const uint8_t* pPage) noexcept;
// The page header (H bytes, at most the page) as hex lines under the debug word.
void vrktsDumpPageHead(const uint8_t* pPage, uint32_t ulPageSize) noexcept;
// "Record type : 0x%x" for the record of a slot; nothing for an empty one.
void vrktsDumpRecType(const uint8_t* pPage, uint32_t ulPageSize, int16_t sSlot) noexcept;
// Dumps an extent map page of the tablespace whose object is in the set.
void vrktsValidateEMPPage(const uint8_t* pPage, uint32_t ulExpectedPoolId, obf* pObjectSet,
                          uint32_t ulPageSize) noexcept;

// ---------------------------------------------------------------------------
// Table descriptor, read from the TBDESC record of a table's page 0.

// Column type codes. Those of fixed length take their length field's bytes
// in the row; the others are treated apart.
constexpr uint16_t VRKTS_COL_SMALLINT = 0x0000;
constexpr uint16_t VRKTS_COL_INTEGER = 0x0001;
constexpr uint16_t VRKTS_COL_DOUBLE = 0x0003;
constexpr uint16_t VRKTS_COL_REAL = 0x0004;
constexpr uint16_t VRKTS_COL_BIGINT = 0x0005;
constexpr uint16_t VRKTS_COL_CHAR = 0x0100;
constexpr uint16_t VRKTS_COL_DATE = 0x0105;
constexpr uint16_t VRKTS_COL_TIME = 0x0106;
constexpr uint16_t VRKTS_COL_TIMESTAMP = 0x0107;
constexpr uint16_t VRKTS_COL_GRAPHIC = 0x0200;
constexpr uint16_t VRKTS_COL_DECIMAL = 0x0002; // fixed part (precision >> 1) + 1
constexpr uint16_t VRKTS_COL_VARCHAR = 0x0101; // varying: offset and length, 4 bytes
constexpr uint16_t VRKTS_COL_VARGRAPHIC = 0x0201;
constexpr uint16_t VRKTS_COL_LONGVAR = 0x0104; // long field: 4 bytes in the row
constexpr uint16_t VRKTS_COL_LONGVARG = 0x0202;
constexpr uint16_t VRKTS_COL_BLOB = 0x0108; // LOB: 4 bytes in the row
constexpr uint16_t VRKTS_COL_CLOB = 0x0109;
constexpr uint16_t VRKTS_COL_DBCLOB = 0x0203;
constexpr uint16_t VRKTS_COL_F_NULLABLE = 0x0001;

// Largest row, and the most that one long-field or LOB value adds to a row
// expanded in memory.
constexpr uint32_t VRKTS_MAX_ROW = 32677;
constexpr uint32_t VRKTS_MAX_LONG_VALUE = 32700;

// One column, in TBDESC order. Offsets count from the row data (record byte 8).
struct TBDESCCOL
{
    int16_t sColNo;       // 0 to n - 1
    uint16_t usReserved1; // 0
    uint16_t usReserved2; // 0
    uint16_t usType;      // DB2 type code
    uint16_t usLength;    // bytes; DECIMAL: precision << 8 | scale
    uint16_t usFlags;     // VRKTS_COL_F_NULLABLE
    int16_t sOffset;      // fixed part in the row data
    int16_t sNullOffset;  // null-indicator byte after the fixed part, -1 when not nullable
    uint32_t ulUser;      // 0; for the layers above
    uint16_t usUser;      // 0; the run step keeps a CHAR or GRAPHIC column's blank here
    uint16_t usNeeded;    // 0; the run step marks the columns whose long values it loads
};
static_assert(sizeof(TBDESCCOL) == 24);

struct TBDESC
{
    int16_t sNbCol;       // never 0 in a built descriptor
    uint16_t usLongField; // 1 when a column is a long field
    uint16_t usLob;       // 1 when a column is a LOB
    TBDESCCOL* pCol;      // sNbCol columns, owned
};

// Bytes of a column's fixed part in a row, by its type code and length.
uint32_t vrktsColFixedSize(uint16_t usType, uint16_t usLength) noexcept;

// Frees a descriptor and its column array; none is accepted.
void vrktsDestroyDescTable(TBDESC* pTbDesc) noexcept;

// ---------------------------------------------------------------------------
// The access object.

constexpr int32_t VRKTS_SOURCE_CONTAINERS = 2;
constexpr int32_t VRKTS_SOURCE_BACKUP = 3;
constexpr uint32_t VRKTS_TS_SMS = 1;
constexpr uint32_t VRKTS_TS_DMS = 2;

// Bit 0 of the read flags: restore the sector bits of the pages read.
constexpr uint32_t VRKTS_READ_RESTORE_CBITS = 0x1;

// Next data page of the object, or none with *pulRc set (VRKTS_RC_EOF at the
// end). The cursor belongs to the caller, starts at 0, and is kept by the page
// source between calls; it is pointer-wide, as page sources keep a buffer in it.
typedef uint8_t* (*vrktsReadNextDatProc)(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc);

// The row records of the page that the last read on the cursor gave, as its
// check listed them (see vrktsCheckRecords), and their count in *pulRows; none
// where the page source keeps no list. *plinks is the page's links, as the
// check found them.
typedef const vrktsPageRow* (*vrktsPageRowsProc)(const vrkts* pts, uintptr_t uCursor, uint32_t* pulRows,
                                                 vrktsPageLinks* plinks);

// iNbPages pages from the absolute page ulPage (pool page for DMS objects,
// object page for SMS) into pBuffer, or into a new buffer that the caller
// releases with free() when pBuffer is none. iSlot is the caller's cache slot.
// Returns the buffer, or none with *pulRc set.
typedef uint8_t* (*vrktsReadAbsoluteProc)(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages,
                                          int32_t iSlot, uint32_t ulReadFlags, uint32_t* pulRc);

// Waits until a page source that delivers pages on its own (a backup image) has
// brought the object's first pages, and with them its descriptor; 0, or the
// return-code word of the failure.
typedef uint32_t (*vrktsWaitSourceProc)(void* pPageSource);

// Stops the delivery of pages by such a page source.
typedef void (*vrktsStopSourceProc)(void* pPageSource);

// Starts the reading of such a page source once its delivery runs: 0, or the
// failure of the delivery's start. What the delivery meets later reaches the
// unit through the wait and the reads.
typedef uint32_t (*vrktsLaunchSourceProc)(vrkts* pts);

// One table object (data, long field or LOB) of one table part. Zero-filled at
// creation; the creator binds the two page-source slots, and the two source
// slots when its page source delivers pages on its own.
struct vrkts
{
    vrktsReadNextDatProc funcReadNextDatPage; // none in sub-objects
    vrktsPageRowsProc funcPageRows;           // none where the page source lists no rows
    vrktsReadAbsoluteProc funcReadAbsolutePage;
    vrktsWaitSourceProc funcWaitPageSource;     // none for containers
    vrktsStopSourceProc funcStopPageSource;     // none for containers
    vrktsLaunchSourceProc funcLaunchPageSource; // none for containers
    TBDESC* pTbDesc;                            // owned
    uint32_t ulNbPages;                         // pages of the object, from the data file header
    uint32_t iTsType;                           // VRKTS_TS_SMS or VRKTS_TS_DMS
    uint32_t ulExtentSize;                      // pages per extent
    uint32_t ulPageSize;                        // bytes per page
    int32_t iTypeSource;                        // VRKTS_SOURCE_CONTAINERS or VRKTS_SOURCE_BACKUP
    uint32_t ulMaxRecordSize;                   // largest expanded row, from the descriptor
    uint32_t ulFixedRecordLen;                  // fixed parts and null-indicator bytes of a row
    uint16_t usCcsid;                           // database code page (backup objects)
    uint32_t iMapSlot;                          // cache slot of the object's map-page reads
    void* pSource;                              // container data object or backup handle; not owned
    void* pPageSource;                          // container page source or backup candidate
    vrktsEmpIterator* pEmpIterator;             // DMS extent map iterator, owned
    vrkts* ptsLF;                               // long-field sub-object, owned
    vrkts* ptsLOB;                              // LOB sub-object, owned
    int32_t boDumpMaps;                         // extent-map pages go to the trace
};

// Next data page through the object's page source (see vrktsReadNextDatProc).
uint8_t* vrktsGetNextPage(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc);

// The listed rows of that page (see vrktsPageRowsProc), or none; its links
// added to *psum.
inline const vrktsPageRow* vrktsGetPageRows(const vrkts* pts, uintptr_t uCursor, uint32_t* pulRows,
                                            vrktsPageLinks* psum) noexcept
{
    if (pts->funcPageRows == nullptr)
        return nullptr;
    vrktsPageLinks links = {};
    const vrktsPageRow* arow = pts->funcPageRows(pts, uCursor, pulRows, &links);
    vrktsAddLinks(psum, links);
    return arow;
}

// Pages by number through the object's page source (see vrktsReadAbsoluteProc).
uint8_t* vrktsReadAbsolutePage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                               uint32_t ulReadFlags, uint32_t* pulRc);

// The table descriptor, or none when none was built. *pulRc is 0; for an
// object whose page source delivers pages on its own it is the result of the
// wait for the first pages, which bring the descriptor.
TBDESC* vrktsGetDescTable(vrkts* pts, uint32_t* pulRc);

// Stops page delivery from a page source that delivers on its own; nothing
// for containers.
void vrktsStop(vrkts* pts);

// ---------------------------------------------------------------------------
// Access objects over containers and backups: creation, launch, destroy.

struct ochar;
struct vrkdat;

// An access object over the container data object of a table part: its
// page-source slots read the containers, its data page source is open (page
// and extent sizes, for DMS the extent map, the table descriptor), and its
// long-field and LOB sub-objects read their objects by page number (DMS: with
// their extent maps). None on failure, with *pulRc set (VRKTS_RC_NO_OBJECT
// after VRKU363E, VRKTS_RC_UNKNOWN_TS_TYPE, or the failing open's code) and
// nothing left open or allocated. The slot handles the opens used are closed.
vrkts* vrktsCreateFromDat(vrkdat* pdat, uint32_t* pulRc);

// Creates the access object of a table object read from a backup image: the
// backup handle, the tablespace and table ids, the candidate flags (0x2000
// long field, 0x1000 LOB), the map slot and the long tablespace's name or none.
typedef vrkts* (*vrktsBackupCreateProc)(void* pBackup, int16_t sTsId, uint16_t usTbId, uint32_t ulFlags,
                                        uint32_t ulSlot, const ochar* pcharLongTs, uint32_t* pulRc);

// An access object over a backup image, made by the creator that the image's
// reader gives with its handle; the storage layer calls up into the reader only
// through it and through the slots of the objects it makes. None with
// VRKTS_RC_UNKNOWN_SOURCE after VRKU347E naming the table object when there is
// no creator, else as the creator answers.
[[nodiscard]] vrkts* vrktsCreateFromBackup(vrktsBackupCreateProc procCreate, void* pBackup, int16_t sTsId,
                                           uint16_t usTbId, uint32_t ulFlags, uint32_t ulSlot, const ochar* pcharLongTs,
                                           uint32_t* pulRc);

// Starts page delivery: the container readers and their dispatcher, or the
// page source's own start. 0, VRKTS_RC_NO_OBJECT without object,
// VRKTS_RC_UNKNOWN_SOURCE for a source that cannot be started, or the
// launch's failure (nothing runs then).
[[nodiscard]] uint32_t vrktsLaunchThreads(vrkts* pts);

// Stops page delivery and joins its threads, then closes the files of
// partition iNode (all for -1), frees the page sources, extent map iterators,
// descriptor, sub-objects and the object. The consumers have stopped taking
// pages. Returns the first failure of the data object's scan, else 0. None is
// accepted.
[[nodiscard]] uint32_t vrktsDestroy(vrkts* pts, int32_t iNode);

// ---------------------------------------------------------------------------
// Page 0 of a table. Called in this order, each only when the previous gave 0.

// Stores the page count of the data file header (slot 0) in ulNbPages; 0, or
// VRKTS_RC_NO_TBDESC when the record is missing or too short or counts no page.
[[nodiscard]] uint32_t vrktsGetDataFileHeader(vrkts* pts, const uint8_t* pPage0);

// Locates the table directory record (slot 2), which is not interpreted; 0, or
// VRKTS_RC_NO_TBDESC when the slot lies outside the page.
[[nodiscard]] uint32_t vrktsGetTDirRec(vrkts* pts, const uint8_t* pPage0);

// Builds pts->pTbDesc and the two record sizes from the TBDESC record: slot 3
// of pPage, or slot *psSlot of pPage when boFollow is set and psSlot is given
// (a continuation page that the caller read). A pointer record in slot 3:
// - boFollow 0: its page and slot go to *pulPage and *psSlot, and the result
//   is VRKTS_RC_TBDESC_ELSEWHERE (nothing else changes);
// - boFollow 1 without psSlot: the page is read through the object's absolute
//   page reader (cache slot 0, sector bits restored) and its slot taken.
// A pointer met on a continuation page is not followed. Results: 0,
// VRKTS_RC_TBDESC_ELSEWHERE, VRKTS_RC_NO_TBDESC (no record of type 0 or 4, no
// columns, or entries that do not fit the record or a row), VRKTS_RC_MEMORY
// (after VRKU363E).
[[nodiscard]] uint32_t vrktsGetTBDesc(vrkts* pts, const uint8_t* pPage, uint32_t* pulPage, int16_t* psSlot,
                                      int boFollow);

// Whether a record (its length taken as checked) is the table's descriptor
// record: a descriptor moved off page 0 stands as an overflow record among
// the rows, and only its entries tell it from a row whose format byte was
// damaged.
bool vrktsIsTBDescRecord(const vrkts* pts, const uint8_t* pRecord) noexcept;

// ---------------------------------------------------------------------------
// Long-field and LOB values, read by page number from the long-field or LOB
// sub-object through the caller's cache slot, one page at a time into a page
// buffer on the caller's stack: a value costs no allocation. Long fields are
// addressed in 512-byte sectors and LOBs in 1 KiB blocks from the object's
// start; DMS object pages map to pool pages through the object's extent map.
// Each takes the descriptor with its length (the column's bytes in the row),
// so that no field of it is read from beyond the row.

// Where a LOB that goes to a file is written: the caller's writer, reached
// through these two calls so that storage needs no writer of its own.
// procDeclare announces an item of ulLength bytes and gives back its location
// specifier; procWrite takes the item's bytes in pieces, and an empty piece
// ends an item whose declaration failed. Both give 0 or the writer's code.
struct vrktsLobSink
{
    void* pvWriter;
    uint32_t (*procDeclare)(void* pvWriter, uint32_t ulLength, char* pcSpec, uint32_t* pulSpecLength);
    uint32_t (*procWrite)(void* pvWriter, const void* pvData, uint32_t ulLen);
};

// A long-field or LOB descriptor that does not hold together; damaged input.
constexpr uint32_t VRKTS_RC_BAD_LONG = orcDamagedCode(0x01130000, 7);
// A page of a long-field or LOB value that its source does not hold.
constexpr uint32_t VRKTS_RC_PAGE_MISSING = orcDamagedCode(0x01130000, 8);

// Long-field descriptor: i32 length at 0, u32 first sector at 8.
constexpr uint32_t VRKTS_LF_DESC_MIN = 12;
// LOB descriptor: u8 entry count at 2, u32 length at 8, u8 trailing segments
// at 20, u8 size exponent at 21, u32 entries (first 1 KiB block of each
// segment, 0xFFFFFFFF none) from 56.
constexpr uint32_t VRKTS_LOB_DESC_ENTRIES = 56;

// The whole long field into pDest, which holds VRKTS_MAX_LONG_VALUE bytes;
// *pulLength := its length (0 for a length of 0 or less, nothing read). 0, or
// after a message (VRKU390E, and VRKU347E from a failed read) the read's code
// or VRKTS_RC_BAD_LONG for a length beyond VRKTS_MAX_LONG_VALUE or a
// descriptor cut short.
[[nodiscard]] uint32_t vrktsLoadLF(vrkts* ptsLF, int32_t iSlot, const uint8_t* pDesc, uint32_t ulDescLen,
                                   uint8_t* pDest, uint32_t* pulLength);

// At most VRKTS_MAX_LONG_VALUE bytes of the LOB into pDest, segment after
// segment; *pulLength := the bytes moved. 0, or after a message the read's
// code or VRKTS_RC_BAD_LONG (entries beyond the descriptor, an entry without
// a segment, segments that hold less than the length, a length beyond the
// largest LOB).
[[nodiscard]] uint32_t vrktsLoadInlineLob(vrkts* ptsLOB, int32_t iSlot, const uint8_t* pDesc, uint32_t ulDescLen,
                                          uint8_t* pDest, uint32_t* pulLength);

// The whole LOB into a LOB sink: declares the item (its location specifier
// into pcSpec, of the room the sink's writer asks for, its length in
// *pulSpecLength), then writes pValue when given (a value the caller holds,
// of the LOB's length) or the segments page by page. A failed declaration
// ends the item with an empty write and gives its code; otherwise as
// vrktsLoadInlineLob, or the sink's code.
[[nodiscard]] uint32_t vrktsLoadInFileLob(vrkts* ptsLOB, int32_t iSlot, const vrktsLobSink* pLob, const uint8_t* pDesc,
                                          uint32_t ulDescLen, const uint8_t* pValue, char* pcSpec,
                                          uint32_t* pulSpecLength);
