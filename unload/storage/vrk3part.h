// The partition record: an item of a value list that ties a partition to its
// table block and to the descriptors of its tablespace and long tablespace on
// that partition, owning those of them its flag word says. Nothing in the
// unload path uses it yet; it stands beside the tablespace control file.
#pragma once

#include <cstdint>

struct ficcontTBS;
struct olist;
struct TBDESC;

// Bytes of the table block a record refers to.
constexpr uint32_t PART_TABLE_SIZE = 16;

// Ownership flags: the record frees (and clones) what they name.
constexpr uint16_t PART_OWNS_TABLE = 0x1;
constexpr uint16_t PART_OWNS_TBS = 0x2;
constexpr uint16_t PART_OWNS_TBS_LONG = 0x4;

struct part
{
    void* next;               // link of the value list
    int32_t iNumNode;         // partition, -1 for none
    int32_t lValue;           // the caller's
    uint8_t* pTable;          // PART_TABLE_SIZE bytes
    ficcontTBS* pcontTBS;     // the tablespace on the partition
    ficcontTBS* pcontTBSLong; // its long tablespace
    uint16_t usOwned;
};

// A zero-filled record holding the five values; none when memory is short.
part* partCreate(int32_t iNumNode, int32_t lValue, uint8_t* pTable, ficcontTBS* pcontTBS, ficcontTBS* pcontTBSLong,
                 uint16_t usOwned);
// A copy that owns copies of what the original owns (the table block by
// value, the descriptors by ficcontClone); none when one cannot be made.
part* partClone(const part* ppart);
// Frees what the record owns, then the record; none is accepted.
void partDestroy(part* ppart);

// Item procedures of a value list of records: a clone, or an empty record
// (partition -1, owning an empty table block) for no item; the destroy.
void* partCloneItem(olist* plist, void* pitem);
void partDestroyItem(olist* plist, void* pitem);

// The table block of the record.
uint8_t* partGetDescTable(const part* ppart);

// Estimated largest record of a table: the largest row, plus the most a long
// field or LOB adds for each such column.
uint32_t partSizeEnreg(const TBDESC* pTbDesc);
