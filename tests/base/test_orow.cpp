/*
 * Tests a row made of column definitions and one data buffer. A row is created with a fixed number
 * of columns, filled by orowAddColumn or from an array of definitions, and then given a buffer
 * that it either owns or borrows. OROW_F_BUFFER_OWNED in the row's flags decides whether
 * replacing, destroying or cloning the row frees or copies that buffer. The row also keeps a
 * current position and column, which setting or resetting a buffer rewinds. A separate cursor
 * steps through the columns without touching that state.
 */
#include "orow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct RowDeleter
{
    void operator()(orow* prow) const { orowDestroy(prow); }
};
using RowPtr = std::unique_ptr<orow, RowDeleter>;

// Flags, second offset and pointers stay zero unless a test sets them itself.
orowColDef makeCol(uint32_t ulType, uint32_t ulLength, uint16_t usCCSID, int32_t iOffset)
{
    orowColDef col = {};
    col.ulType = ulType;
    col.ulLength = ulLength;
    col.usCCSID = usCCSID;
    col.iOffset = iOffset;
    return col;
}

} // namespace

TEST(Orow, AddColumnStopsAtCapacity)
{
    RowPtr prow(orowCreate(3));
    ASSERT_NE(prow, nullptr);
    orowColDef col = makeCol(0x1C, 4, 850, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);
    // This definition differs from the others in every field set, so a write over an existing
    // column would show in the type read below.
    orowColDef colExtra = makeCol(0x99, 9, 37, 9);
    EXPECT_EQ(orowAddColumn(prow.get(), &colExtra), OROW_E_FULL);
    EXPECT_EQ(prow->iNbColumnAdded, 3);
    EXPECT_EQ(orowGetNbColumn(prow.get()), 3);
    EXPECT_EQ(orowGetType(prow.get(), 2), 0x1Cu);
}

TEST(Orow, AddColumnClearsFlagBitAndPositionOnly)
{
    RowPtr prow(orowCreate(1));
    unsigned char acField[4];
    int iData = 0, iDefault = 0;
    orowColDef col = makeCol(0xB01C, 10, 1208, 12);
    // Two low bits and the top bit are set, so the expected 0x8002 proves that bit 0 alone is
    // cleared.
    col.usFlags = 0x8003;
    col.iOffset2 = 14;
    // This address lies outside any buffer of the row, so the stored definition must not keep it;
    // a position is valid only relative to the row's own buffer.
    col.pcPos = acField;
    col.pData = &iData;
    col.pValueDefault = &iDefault;
    ASSERT_EQ(orowAddColumn(prow.get(), &col), 0);

    const orowColDef* pcol = orowGetColDef(prow.get());
    EXPECT_EQ(pcol->usFlags, 0x8002);
    EXPECT_EQ(pcol->pcPos, nullptr);
    EXPECT_EQ(pcol->ulType, 0xB01Cu);
    EXPECT_EQ(pcol->ulLength, 10u);
    EXPECT_EQ(pcol->usCCSID, 1208);
    EXPECT_EQ(pcol->iOffset, 12);
    EXPECT_EQ(pcol->iOffset2, 14);
    EXPECT_EQ(orowGetData(prow.get(), 0), &iData);
    EXPECT_EQ(orowGetValueDefault(prow.get(), 0), &iDefault);
    EXPECT_EQ(orowGetCCSID(prow.get(), 0), 1208);
    EXPECT_EQ(orowGetLength(prow.get(), 0), 10u);
}

TEST(Orow, CreateFromDefCountsUpToNullDefinitionOrTakesTheCount)
{
    // The null definition sits in the middle. A count of 0 stops there and finds two columns,
    // while a count of 4 reads past it and reaches type 3 at index 3.
    orowColDef acol[4] = {makeCol(1, 4, 850, 0), makeCol(2, 8, 850, 4), growColDefNull, makeCol(3, 2, 37, 12)};

    RowPtr prowCounted(orowCreateFromDef(acol, 0));
    ASSERT_NE(prowCounted, nullptr);
    EXPECT_EQ(prowCounted->iNbColumn, 2);
    EXPECT_EQ(prowCounted->iNbColumnAdded, 2);
    EXPECT_EQ(orowGetType(prowCounted.get(), 1), 2u);

    // With a count, exactly that many definitions are read, the zero one included.
    RowPtr prowFixed(orowCreateFromDef(acol, 2));
    EXPECT_EQ(prowFixed->iNbColumn, 2);
    RowPtr prowFour(orowCreateFromDef(acol, 4));
    EXPECT_EQ(prowFour->iNbColumnAdded, 4);
    EXPECT_EQ(orowGetType(prowFour.get(), 3), 3u);
}

TEST(Orow, OwnedBufferIsZeroFilledCopiedAndFreedOnReplace)
{
    RowPtr prow(orowCreate(2));
    orowColDef col = makeCol(1, 4, 850, 0);
    EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);
    EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);

    // With no source data and the owned flag, the row allocates the 16 bytes itself and must clear
    // them.
    ASSERT_EQ(orowSetBuffer(prow.get(), nullptr, 16, OROW_F_BUFFER_OWNED), 0);
    EXPECT_TRUE(prow->ulFlags & OROW_F_BUFFER_OWNED);
    EXPECT_EQ(prow->pcBufferEnd - prow->pcBufferStart, 16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(prow->pcBufferStart[i], 0);
    // Adding the columns left their positions null; setting the buffer puts column 0 at its start.
    EXPECT_EQ(orowGetPos(prow.get(), 0), prow->pcBufferStart);
    EXPECT_EQ(prow->pcCurrent, prow->pcBufferStart);

    // A second owned buffer replaces the first (the sanitizer build sees a leak otherwise).
    const unsigned char acData[3] = {0xC1, 0xC2, 0xC3};
    ASSERT_EQ(orowSetBuffer(prow.get(), acData, 3, OROW_F_BUFFER_OWNED | 0x2), 0);
    // Owned means copied: the row may not keep a pointer to the caller's array, which it would
    // later try to free.
    EXPECT_NE(prow->pcBufferStart, acData);
    EXPECT_EQ(std::memcmp(prow->pcBufferStart, acData, 3), 0);
}

TEST(Orow, BorrowedBufferEndsOwnershipAndIsLeftAlone)
{
    // A plain pointer, because the row has to be destroyed before the last check and not at the
    // end of the scope.
    orow* prow = orowCreate(1);
    orowColDef col = makeCol(1, 4, 850, 0);
    EXPECT_EQ(orowAddColumn(prow, &col), 0);
    ASSERT_EQ(orowSetBuffer(prow, nullptr, 8, OROW_F_BUFFER_OWNED), 0);

    unsigned char acRecord[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Moves the position and column off their starting values, so that the rewind by orowSetBuffer
    // can be seen.
    prow->pcCurrent = prow->pcBufferStart + 3;
    prow->iCurrentColumn = 1;
    ASSERT_EQ(orowSetBuffer(prow, acRecord, sizeof acRecord, 2), 0);
    EXPECT_FALSE(prow->ulFlags & OROW_F_BUFFER_OWNED);
    EXPECT_EQ(prow->pcBufferStart, acRecord);
    EXPECT_EQ(prow->pcBufferEnd, acRecord + 12);
    EXPECT_EQ(prow->pcCurrent, acRecord);
    EXPECT_EQ(prow->iCurrentColumn, 0);
    orowDestroy(prow);
    // acRecord is on the stack, so orowDestroy must neither free nor clear it.
    EXPECT_EQ(acRecord[11], 12);
}

TEST(Orow, ResetRewindsAndZeroesOnlyOnRequest)
{
    RowPtr prow(orowCreate(1));
    // The buffer is given as five bytes; the sixth is a guard that shows whether clearing runs
    // past the end.
    unsigned char acArea[6] = {9, 9, 9, 9, 9, 0x77};
    EXPECT_EQ(orowSetBuffer(prow.get(), acArea, 5, 0), 0);
    prow->pcCurrent += 4;
    prow->iCurrentColumn = 1;

    orowResetBuffer(prow.get(), 0);
    EXPECT_EQ(prow->pcCurrent, acArea);
    EXPECT_EQ(prow->iCurrentColumn, 0);
    EXPECT_EQ(acArea[0], 9);

    // Clearing acts on a borrowed buffer too, so this writes into the caller's memory.
    orowResetBuffer(prow.get(), OROW_RESET_ZERO);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(acArea[i], 0);
    EXPECT_EQ(acArea[5], 0x77);
}

TEST(Orow, CloneOfOwnedBufferMovesPositionsIntoItsOwnCopy)
{
    RowPtr prow(orowCreate(2));
    int iDescriptor = 0;
    orowColDef col = makeCol(0xC01C, 4, 850, -1);
    col.pData = &iDescriptor;
    EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);
    EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);
    const unsigned char acData[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    EXPECT_EQ(orowSetBuffer(prow.get(), acData, 8, OROW_F_BUFFER_OWNED), 0);
    // Set by hand so that column 1 lies in mid-buffer; a clone that copied the pointer as it is
    // would point into the source row.
    prow->pcolDef[1].pcPos = prow->pcBufferStart + 4;
    // One past the last byte is a legal position and must be carried over like any other, here as
    // offset 8.
    prow->pcCurrent = prow->pcBufferEnd;
    prow->iCurrentColumn = 2;

    RowPtr prowCopy(orowClone(prow.get()));
    ASSERT_NE(prowCopy, nullptr);
    unsigned char* pcStart = prowCopy->pcBufferStart;
    EXPECT_NE(pcStart, prow->pcBufferStart);
    EXPECT_EQ(std::memcmp(pcStart, acData, 8), 0);
    EXPECT_EQ(prowCopy->pcBufferEnd, pcStart + 8);
    EXPECT_EQ(prowCopy->pcCurrent, pcStart + 8);
    EXPECT_EQ(prowCopy->iCurrentColumn, 2);
    EXPECT_EQ(orowGetPos(prowCopy.get(), 0), pcStart);
    // Positions are moved by their offset: 4 bytes into the source buffer becomes 4 bytes into the
    // copy.
    EXPECT_EQ(orowGetPos(prowCopy.get(), 1), pcStart + 4);
    // pData is copied as a pointer; what it points to stays shared by both rows.
    EXPECT_EQ(orowGetData(prowCopy.get(), 1), &iDescriptor);
    EXPECT_NE(prowCopy->pcolDef, prow->pcolDef);

    // The copy's buffer is its own: writing it leaves the source alone.
    pcStart[0] = 'Z';
    EXPECT_EQ(prow->pcBufferStart[0], 'A');
}

TEST(Orow, CloneOfBorrowedBufferSharesIt)
{
    RowPtr prow(orowCreate(1));
    unsigned char acRecord[4] = {};
    EXPECT_EQ(orowSetBuffer(prow.get(), acRecord, 4, 2), 0);
    // Both rows now point at acRecord, so it must outlive them both, and neither may free it.
    RowPtr prowCopy(orowClone(prow.get()));
    EXPECT_EQ(prowCopy->pcBufferStart, acRecord);
    EXPECT_FALSE(prowCopy->ulFlags & OROW_F_BUFFER_OWNED);
    EXPECT_EQ(orowClone(nullptr), nullptr);
}

TEST(OrowDeath, AccessorRejectsIndexOutsideTheRow)
{
    RowPtr prow(orowCreate(2));
    // The limit is the row's column count, so 2 is the first index refused in a row of two. The
    // quoted text is matched against the failure message, so renaming iIndex or prow in the check
    // also means changing it here.
    EXPECT_DEATH(orowGetType(prow.get(), 2), "iIndex >= 0 && iIndex < prow->iNbColumn");
    EXPECT_DEATH(orowGetLength(prow.get(), -1), "iIndex >= 0");
    EXPECT_DEATH(orowGetNbColumn(nullptr), "prow != NULL");
}

TEST(OrowDeath, CursorWalksOnePastTheLastColumnThenFails)
{
    RowPtr prow(orowCreate(3));
    orowColDef acol[3] = {makeCol(10, 1, 850, 0), makeCol(11, 2, 37, 1), makeCol(12, 3, 1200, 3)};
    for (const orowColDef& col : acol)
        EXPECT_EQ(orowAddColumn(prow.get(), &col), 0);

    orowcursor cursor;
    orowcursorInit(&cursor, prow.get());
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cursor.iCursor, i);
        EXPECT_EQ(orowcursorGetType(&cursor), static_cast<uint32_t>(10 + i));
        EXPECT_EQ(orowcursorGetLength(&cursor), static_cast<uint32_t>(i + 1));
        // This yields the start of the definition array at each step, not the definition under the
        // cursor.
        EXPECT_EQ(orowcursorGetColDef(&cursor), prow->pcolDef);
        orowcursorNext(&cursor);
    }
    EXPECT_EQ(cursor.iCursor, 3);
    // The death check runs in a child process, so in this one the cursor still stands at 3 and can
    // be reset.
    EXPECT_DEATH(orowcursorNext(&cursor), "prowCursor->iCursor < prowCursor->prow->iNbColumn");
    orowcursorReset(&cursor);
    EXPECT_EQ(orowcursorGetCCSID(&cursor), 850);
    orowcursorDestroy(&cursor);
}
