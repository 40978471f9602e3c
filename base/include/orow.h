// Rows of the unload: a fixed list of column definitions laid over a record
// buffer, with the position where the next field is read or written and the
// index of the column the next conversion function handles. A row belongs to
// one unload unit and one thread at a time; parallel units work on clones.
#pragma once

#include <cstddef>
#include <cstdint>

// One column of a row. Definitions are copied and compared as whole records,
// byte for byte, so the record has no padding: ulReserved fills the hole
// before the pointers and stays 0.
struct orowColDef
{
    uint32_t ulType;   // input or output half of the conversion key
    uint32_t ulLength; // field length in bytes
    uint16_t usFlags;  // bit 0x0001 cleared when the definition is added
    uint16_t usCCSID;
    int32_t iOffset;  // input field at buffer start + 8 + offset; -1 in output rows
    int32_t iOffset2; // kept for the unit builder (past a varying length)
    uint32_t ulReserved;
    unsigned char* pcPos; // the field's address in the buffer
    void* pData;          // per-column datum (the conversion descriptor of an output column)
    void* pValueDefault;  // default value of a constant expression
};

// The definition that ends an array given to orowCreateFromDef without a count.
extern const orowColDef growColDefNull;
static_assert(sizeof(orowColDef) == 24 + 3 * sizeof(void*), "orowColDef has padding");

constexpr uint32_t OROW_F_BUFFER_OWNED = 0x4; // row flag, and orowSetBuffer's "copy" flag
constexpr uint32_t OROW_RESET_ZERO = 0x1;     // orowResetBuffer: also zero the buffer
constexpr uint16_t OROW_COL_F_CLEARED = 0x0001;

constexpr int32_t OROW_E_FULL = 0x10A005; // orowAddColumn on a full row

struct orow
{
    unsigned char* pcBufferStart; // none until a buffer is attached
    unsigned char* pcBufferEnd;
    uint32_t ulFlags;
    unsigned char* pcCurrent; // where the next field is read or written
    int32_t iCurrentColumn;   // column the next conversion function handles
    int32_t iNbColumn;        // capacity, and the column count of every walk
    int32_t iNbColumnAdded;
    orowColDef* pcolDef; // iNbColumn definitions, owned
};

// A row with room for iNbColumn definitions, owning flag set, no buffer;
// none when memory runs out.
orow* orowCreate(int32_t iNbColumn) noexcept;

// orowCreate, then orowAddColumn for each definition. A count of 0 counts the
// definitions before the first one equal to growColDefNull. None on failure.
orow* orowCreateFromDef(const orowColDef* pcolDef, int32_t iCount) noexcept;

// Copies the definition into the next free slot with flag bit 0x0001 and the
// position cleared. 0, or OROW_E_FULL (nothing changes) when the row is full.
[[nodiscard]] int32_t orowAddColumn(orow* prow, const orowColDef* pcolDef) noexcept;

// Attaches a buffer. With OROW_F_BUFFER_OWNED among the flags the row takes a
// copy of the data (zero bytes when none is given) and owns it; otherwise it
// borrows the caller's data. Any buffer the row owned before is freed first.
// 0, or 1 when the copy cannot be allocated (the row then has no buffer).
[[nodiscard]] int32_t orowSetBuffer(orow* prow, const void* pData, size_t ulSize, uint32_t ulFlags) noexcept;

// orowSetBuffer of a borrowed buffer on a row that holds no buffer of its
// own: inline, since the unload attaches one to each of its rows for every
// record.
inline void orowBorrowBuffer(orow* prow, const void* pData, size_t ulSize) noexcept
{
    prow->ulFlags &= ~OROW_F_BUFFER_OWNED;
    prow->pcBufferStart = static_cast<unsigned char*>(const_cast<void*>(pData));
    prow->pcBufferEnd = prow->pcBufferStart + ulSize;
    prow->pcCurrent = prow->pcBufferStart;
    prow->iCurrentColumn = 0;
    if (prow->iNbColumn > 0)
        prow->pcolDef[0].pcPos = prow->pcBufferStart;
}

// Rewinds to the buffer start and column 0; OROW_RESET_ZERO also zeroes the buffer.
void orowResetBuffer(orow* prow, uint32_t ulFlags) noexcept;

// Deep copy: an owned buffer is copied and every position inside it is moved
// to the same offset in the copy; a borrowed buffer is shared. The data and
// default-value pointers of the columns are copied as they are. None on failure.
orow* orowClone(const orow* prow) noexcept;

// Frees an owned buffer, the definitions and the row; none is ignored.
void orowDestroy(orow* prow) noexcept;

// Accessors of column iIndex (0 <= iIndex < iNbColumn, asserted).
int32_t orowGetNbColumn(const orow* prow) noexcept;
orowColDef* orowGetColDef(const orow* prow) noexcept;
void* orowGetData(const orow* prow, int32_t iIndex) noexcept;
void* orowGetValueDefault(const orow* prow, int32_t iIndex) noexcept;
unsigned char* orowGetPos(const orow* prow, int32_t iIndex) noexcept;
uint16_t orowGetCCSID(const orow* prow, int32_t iIndex) noexcept;
uint32_t orowGetLength(const orow* prow, int32_t iIndex) noexcept;
uint32_t orowGetType(const orow* prow, int32_t iIndex) noexcept;

// A cursor over the column definitions of a row; its storage is the caller's.
struct orowcursor
{
    orow* prow;
    int32_t iCursor;
};

void orowcursorInit(orowcursor* prowCursor, orow* prow) noexcept;
void orowcursorReset(orowcursor* prowCursor) noexcept;
// Moves to the next definition; it may reach iNbColumn, one past the last.
void orowcursorNext(orowcursor* prowCursor) noexcept;
void orowcursorDestroy(orowcursor* prowCursor) noexcept;
// Fields of the current definition; the caller keeps the cursor on a column.
void* orowcursorGetData(const orowcursor* prowCursor) noexcept;
void* orowcursorGetValueDefault(const orowcursor* prowCursor) noexcept;
unsigned char* orowcursorGetPos(const orowcursor* prowCursor) noexcept;
uint16_t orowcursorGetCCSID(const orowcursor* prowCursor) noexcept;
uint32_t orowcursorGetLength(const orowcursor* prowCursor) noexcept;
uint32_t orowcursorGetType(const orowcursor* prowCursor) noexcept;
// The row's whole definition array, not the current definition.
orowColDef* orowcursorGetColDef(const orowcursor* prowCursor) noexcept;
