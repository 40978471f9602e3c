// The tablespace access object: one handle per table object whose two slots
// read pages from the object's page source (containers or a backup image), and
// the table descriptor that hangs off it.
#include "vrkts.h"

#include "oassert.h"
#include "ochar.h"
#include "omsgs.h"

OMSGS_MODULE("$TS", "$TSD");

uint8_t* vrktsGetNextPage(vrkts* pts, uintptr_t* puCursor, uint32_t* pulRc)
{
    OASSERT(pts != NULL);
    OASSERT(pts->funcReadNextDatPage != NULL);
    return pts->funcReadNextDatPage(pts, puCursor, pulRc);
}

uint8_t* vrktsReadAbsolutePage(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t iSlot,
                               uint32_t ulReadFlags, uint32_t* pulRc)
{
    OASSERT(pts != NULL);
    OASSERT(pts->funcReadAbsolutePage != NULL);
    return pts->funcReadAbsolutePage(pts, ulPage, pBuffer, iNbPages, iSlot, ulReadFlags, pulRc);
}

TBDESC* vrktsGetDescTable(vrkts* pts, uint32_t* pulRc)
{
    OASSERT(pts != NULL);
    *pulRc = 0;
    // A backup object gets its descriptor when the reader meets page 0: wait.
    if (pts->funcWaitPageSource != nullptr)
        *pulRc = pts->funcWaitPageSource(pts->pPageSource);
    return pts->pTbDesc;
}

void vrktsStop(vrkts* pts)
{
    OASSERT(pts != NULL);
    if (pts->funcStopPageSource != nullptr && pts->pPageSource != nullptr)
        pts->funcStopPageSource(pts->pPageSource);
}

void vrktsDumpPage(const vrkts* pts, const uint8_t* pPage) noexcept
{
    uint32_t ulRc;
    OMSGS_TRACE("Page Id=%d\n", (int)vrktsGetLocalPageId(pPage, &ulRc));
    ocharDumpBuffer(pPage, nullptr, nullptr, static_cast<long>(pts->ulPageSize));
}
