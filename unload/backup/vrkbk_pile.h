// Piles of the backup reader: pages of a DMS tablespace that arrive before
// they can be placed, appended to one file of the run's stage directory in
// the order they come and read back later, whole or by pool page. A pile
// holds only what waits, so its file grows with the pages staged, never with
// the pool page numbers they carry.
#pragma once

#include <cstdint>
#include <vector>

struct pbk;

struct vrkbkPile
{
    pbk* pbkHandle;
    int32_t iFile; // -1 until the first page is appended
    uint32_t ulPageSize;
    char acName[64];            // under the run's stage directory
    std::vector<uint32_t> pool; // pool page number of each page appended, in order
};

// An empty pile for pages of ulPageSize bytes; no file is made yet. cKind
// names what it holds in the file's name ('D' data, 'M' map, 'O' object table).
// None when memory runs out.
vrkbkPile* vrkbkPileCreate(pbk* pbk, uint32_t ulTsId, uint16_t usTableId, char cKind, uint32_t ulPageSize);

// Appends iNbPages pages held one after another. 0, or VRKSTAGE_RC_OPEN,
// VRKSTAGE_RC_DIRECTORY, VRKSTAGE_RC_WRITE, VRKSTAGE_RC_MEMORY; a page whose
// write failed is not part of the pile.
[[nodiscard]] uint32_t vrkbkPileAppend(vrkbkPile* ppile, const uint8_t* pPages, int32_t iNbPages);

// Pages in the pile.
int32_t vrkbkPileCount(const vrkbkPile* ppile);

// Reads iNbPages pages from the iFirst-th on into pBuffer: 0 or
// VRKSTAGE_RC_READ.
[[nodiscard]] uint32_t vrkbkPileRead(const vrkbkPile* ppile, int32_t iFirst, int32_t iNbPages, uint8_t* pBuffer);

// The index of the page that carries pool page ulPool, -1 for none.
int32_t vrkbkPileFind(const vrkbkPile* ppile, uint32_t ulPool);

// Closes and removes the pile's file and frees it. None is accepted.
void vrkbkPileDestroy(vrkbkPile* ppile);

// Bytes held in the piles of the handle now, and the most they ever held:
// what streaming a DMS tablespace costs in stage space.
uint64_t vrkbkPileBytes(const pbk* pbk);
uint64_t vrkbkPilePeak(const pbk* pbk);
