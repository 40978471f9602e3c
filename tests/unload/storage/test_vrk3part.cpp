// The partition record: what a copy owns, the empty item of a value list,
// and the record-size estimate of a table.
#include "olist.h"
#include "vrk3ficcont.h"
#include "vrk3part.h"
#include "vrkts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Zeroed memory leaves the descriptor's pointers null, so the tablespace id is what tells one test
// descriptor from another.
ficcontTBS* descriptor(int16_t sId)
{
    auto* pTbs = static_cast<ficcontTBS*>(std::calloc(1, sizeof(ficcontTBS)));
    pTbs->sTbspaceId = sId;
    return pTbs;
}

TEST(Part, CopyOwnsCopiesOfWhatTheOriginalOwns)
{
    // The flags given to partCreate hand this table to the record, so the test never frees it
    // itself. The bytes run 1, 2, 3 and on, so a copy left zeroed would fail the memcmp.
    auto* pTable = static_cast<uint8_t*>(std::malloc(PART_TABLE_SIZE));
    for (uint32_t i = 0; i < PART_TABLE_SIZE; i++)
        pTable[i] = uint8_t(i + 1);
    ficcontTBS* pShared = descriptor(3);
    // Descriptor 4 is owned through PART_OWNS_TBS. Descriptor 3 is passed without an ownership
    // flag, so the clone must carry the same pointer.
    part* ppart = partCreate(2, 7, pTable, descriptor(4), pShared, PART_OWNS_TABLE | PART_OWNS_TBS);
    ASSERT_NE(ppart, nullptr);
    part* pcopy = partClone(ppart);
    ASSERT_NE(pcopy, nullptr);
    EXPECT_EQ(pcopy->iNumNode, 2);
    EXPECT_EQ(pcopy->lValue, 7);
    EXPECT_EQ(pcopy->usOwned, PART_OWNS_TABLE | PART_OWNS_TBS);
    EXPECT_NE(partGetDescTable(pcopy), pTable);
    EXPECT_EQ(std::memcmp(partGetDescTable(pcopy), pTable, PART_TABLE_SIZE), 0);
    ASSERT_NE(pcopy->pcontTBS, ppart->pcontTBS);
    EXPECT_EQ(pcopy->pcontTBS->sTbspaceId, 4);
    EXPECT_EQ(pcopy->pcontTBSLong, pShared); // not owned: shared
    // Destroying the original first would turn a table or descriptor shared by mistake into a
    // double free on the next line. pShared goes last, since neither record owns it.
    partDestroy(ppart);
    partDestroy(pcopy);
    ficcontDestroy(pShared);
    partDestroy(nullptr);
    EXPECT_EQ(partClone(nullptr), nullptr);
}

TEST(Part, ValueListMakesEmptyRecordsAndCopies)
{
    olist* plist = olistCreate(sizeof(part), partCloneItem, partDestroyItem);
    // A null source asks for an empty record: node -1 and an owned, zeroed table.
    auto* pEmpty = static_cast<part*>(partCloneItem(plist, nullptr));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->iNumNode, -1);
    EXPECT_EQ(pEmpty->usOwned, PART_OWNS_TABLE);
    ASSERT_NE(partGetDescTable(pEmpty), nullptr);
    EXPECT_EQ(partGetDescTable(pEmpty)[PART_TABLE_SIZE - 1], 0);
    // From here the list owns pEmpty, and olistDestroy releases it.
    olistAppend(plist, pEmpty);
    olist* pcopy = olistClone(plist);
    ASSERT_NE(pcopy, nullptr);
    auto* pItem = static_cast<part*>(pcopy->pitemTop);
    ASSERT_NE(pItem, nullptr);
    EXPECT_NE(pItem, pEmpty);
    EXPECT_EQ(pItem->iNumNode, -1);
    olistDestroy(plist);
    olistDestroy(pcopy);
}

TEST(Part, RecordSizeCountsEachLongColumn)
{
    TBDESCCOL cols[5] = {};
    const uint16_t types[] = {1, VRKTS_COL_LONGVAR, VRKTS_COL_DBCLOB, VRKTS_COL_VARCHAR, VRKTS_COL_BLOB};
    for (int i = 0; i < 5; i++)
        cols[i].usType = types[i];
    TBDESC desc = {5, 1, 1, cols};
    // Three of the five columns are long (LONGVAR, DBCLOB, BLOB) and VARCHAR is not, giving 32677
    // + 98100 = 130777.
    EXPECT_EQ(partSizeEnreg(&desc), 32677u + 3 * 32700u);
    // The count governs, not the array: only the first column, of type 1, is considered now, so no
    // long-column share is added.
    desc.sNbCol = 1;
    EXPECT_EQ(partSizeEnreg(&desc), 32677u);
}

} // namespace
