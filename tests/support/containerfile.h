// Pages by number from real container files, through a container data
// object's extent mapping, as the absolute page reader of the container path
// will read them: the base of a DMS container is its header pages, and every
// page is read at base + extent in the container x extent bytes + offset in
// the extent. Each call opens and closes the files it reads.
#pragma once

#include "ochar.h"
#include "vrk3ficcont.h"
#include "vrkdat.h"
#include "vrkts.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// What a read that finds no page (a missing or short container) answers.
constexpr uint32_t CONTAINERFILE_RC_NO_PAGE = 0x0115A7D3;

// Reads one page of a data object into pPage: 0, a mapping's code, or
// CONTAINERFILE_RC_NO_PAGE.
inline uint32_t containerReadPage(const vrkdat* pdat, uint32_t ulExtentSize, uint32_t ulPageSize, uint32_t ulPage,
                                  uint8_t* pPage)
{
    int32_t iContainer;
    uint32_t ulInCont;
    uint32_t ulRc = pdat->procLogical2Physical(pdat, ulPage / ulExtentSize, &iContainer, &ulInCont);
    if (ulRc != 0)
        return ulRc;
    const vrkdatCont* pCont = &pdat->aCont[iContainer];
    int64_t llBase = pdat->iType == VRKDAT_TS_DMS ? int64_t(pCont->pcontDef->ulNbHeaderPages) * ulPageSize : 0;
    int fd = open(pCont->pcharFile->data.pcBuffer, O_RDONLY);
    if (fd < 0)
        return CONTAINERFILE_RC_NO_PAGE;
    ssize_t lRead =
        pread(fd, pPage, ulPageSize, vrkdatPagePosition(llBase, ulInCont, ulExtentSize, ulPageSize, ulPage));
    close(fd);
    return lRead == ssize_t(ulPageSize) ? 0 : CONTAINERFILE_RC_NO_PAGE;
}

// The absolute page slot of an access object whose pSource is a vrkdat.
inline uint8_t* containerReadAbsolute(vrkts* pts, uint32_t ulPage, uint8_t* pBuffer, int32_t iNbPages, int32_t,
                                      uint32_t ulReadFlags, uint32_t* pulRc)
{
    auto* pdat = static_cast<vrkdat*>(pts->pSource);
    uint8_t* pOut = pBuffer != nullptr ? pBuffer : static_cast<uint8_t*>(std::malloc(size_t(iNbPages) * pts->ulPageSize));
    for (int32_t i = 0; i < iNbPages; i++) {
        uint8_t* pPage = pOut + size_t(i) * pts->ulPageSize;
        *pulRc = containerReadPage(pdat, pts->ulExtentSize, pts->ulPageSize, ulPage + uint32_t(i), pPage);
        if (*pulRc != 0) {
            if (pBuffer == nullptr)
                std::free(pOut);
            return nullptr;
        }
        if (ulReadFlags & VRKTS_READ_RESTORE_CBITS)
            sqlbRestaureBits(pPage, static_cast<int32_t>(pts->ulPageSize), pPage + VRKTS_PH_CBITS);
    }
    *pulRc = 0;
    return pOut;
}
