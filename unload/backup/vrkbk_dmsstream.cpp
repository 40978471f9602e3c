// Tables of DMS tablespaces streamed out of a backup image. The sessions cut
// each page object of the tablespace into runs of one object's pages and
// hand a table's pages to its reader as they come; only what cannot be
// placed yet waits in a pile: pages before the table's descriptor is known
// and, when the tables' extent maps decide, pages before the map names their
// extent, map pages before their place in the map is known, and object-table
// pages before the object table's own map page.
//
// All decisions about one tablespace are made under its consolidated
// candidate's lock; pages go to the readers after it is released, so a
// session waiting for a reader's buffer never holds up another.

#include "vrkbk.h"
#include "vrkbk_extset.h"
#include "vrkbk_int.h"
#include "vrkbk_pile.h"
#include "vrkstage.h"

#include "obf.h"
#include "obytes.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "othread.h"
#include "vrk3config.h"
#include "vrkts.h"
#include "vrkts_emp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

OMSGS_MODULE("$BCK", "$BCKD");

struct vrkbkStream
{
    // Tablespace.
    std::vector<pbkCandidat*> tables; // frozen before the sessions start
    obf* pbfMembers = nullptr;        // their object ids, for the map dump
    vrkbkPile* ppileObjTab = nullptr; // object-table pages that came before its map page
    // Table.
    vrkbkPile* ppileData = nullptr; // data pages not placed yet
    vrkbkPile* ppileEmp = nullptr;  // map pages whose place is not known yet
    uint8_t* pObjTab = nullptr;     // its object-table record, last layout
    bool boRecordKnown = false;     // where the record lies
    uint32_t ulRecordPool = 0;
    uint16_t usRecordSlot = 0;
    uint32_t ulPage0Pool = 0;
    uint32_t ulAnchor = 0; // first pool page of the anchor extent
    // Map pages still expected at each level; the borders are the last
    // entries the page count uses (-1 for a level not reached).
    int32_t iL0Left = 0, iL1Left = 0, iL2Left = 0;
    int32_t iL0 = -1, iL1 = -1, iL2 = -1;
    uint32_t ulFailed = 0; // a damaged map or record: the table's end buffer carries it
    uint64_t ullDirect = 0, ullStaged = 0;
    uint32_t ulExtent = 0; // pages, kept: the access object goes with its reader
};

namespace {

constexpr uint16_t OBJTAB_ID = 0xFFFF;
constexpr size_t FILL_CHUNK = 64; // pages read back from a pile at a time

// Pages and piles that go to readers once the lock is released.
struct Work
{
    std::vector<std::pair<pbkCandidat*, const uint8_t*>> pages;
    std::vector<std::pair<pbkCandidat*, vrkbkPile*>> piles;
    bool boMemory = false;
    // False when memory runs out: the pile then stays with its table.
    bool pile(pbkCandidat* pcand, vrkbkPile* ppile)
    {
        try {
            piles.emplace_back(pcand, ppile);
        } catch (const std::bad_alloc&) {
            boMemory = true;
            return false;
        }
        return true;
    }
    void page(pbkCandidat* pcand, const uint8_t* p)
    {
        try {
            pages.emplace_back(pcand, p);
        } catch (const std::bad_alloc&) {
            boMemory = true;
        }
    }
};

bool _usesMaps(const pbkCandidat* pconso)
{
    return (pconso->ulFlags & VRKBKCANDIDAT_F_USE_EMP) != 0;
}

// Outside the table's lock.
bool _stopped(pbkCandidat* pcand)
{
    pthread_mutex_lock(&pcand->lock);
    bool bo = (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED) != 0;
    pthread_mutex_unlock(&pcand->lock);
    return bo;
}

// The caller holds the table's lock: the reader's side changes other bits of
// the word, and frees the table's access object once it has stopped it.
void _setFlags(pbkCandidat* pcand, uint32_t ulFlags)
{
    pcand->ulFlags |= ulFlags;
}

std::string _objectName(const pbkCandidat* pcand)
{
    return "backup image: object " + std::to_string(pcand->usTableId) + " of tablespace " +
           std::to_string(pcand->iTableSpaceId);
}

// The table is lost: its end buffer carries the failure; nothing more is kept
// for it.
void _fail(pbkCandidat* pcand, uint32_t ulRc)
{
    vrkbkStream* ps = pcand->pstream;
    if (ps->ulFailed == 0)
        ps->ulFailed = ulRc;
    vrkbkPileDestroy(ps->ppileData);
    vrkbkPileDestroy(ps->ppileEmp);
    ps->ppileData = ps->ppileEmp = nullptr;
}

uint32_t _pile(pbk* pbk, vrkbkPile** pppile, const pbkCandidat* pcand, char cKind, const uint8_t* pPages, int32_t iNb)
{
    if (*pppile == nullptr) {
        *pppile =
            vrkbkPileCreate(pbk, uint32_t(pcand->iTableSpaceId), pcand->usTableId, cKind, uint32_t(pcand->iPageSize));
        if (*pppile == nullptr)
            return orcNoMemory(VRKBK_RC_MEMORY, "STAGING PAGES");
    }
    return vrkbkPileAppend(*pppile, pPages, iNb);
}

// A copy of one page with its sector bits put back, for reading records.
struct PageCopy
{
    std::vector<uint8_t> bytes;
    bool take(const uint8_t* pPage, size_t ulPageSize)
    {
        try {
            bytes.assign(pPage, pPage + ulPageSize);
        } catch (const std::bad_alloc&) {
            return false;
        }
        sqlbRestaureBits(bytes.data(), static_cast<int32_t>(ulPageSize), bytes.data() + VRKTS_PH_CBITS);
        return true;
    }
};

// ---------------------------------------------------------------------------
// Readiness.

// The descriptor is complete: the setup marker goes before any page, so it is
// posted under the lock that every hand-over decision takes. The pages that
// waited follow once the map (when maps decide) is complete too.
uint32_t _makeReady(pbkCandidat* pcand, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    _setFlags(pcand, VRKBKCANDIDAT_F_TDESCREC_FOUND | VRKBKCANDIDAT_F_READY);
    uint32_t ulRc = _vrkbkPostMarker(pcand, 0);
    if (ulRc != 0)
        return orcNoMemory(ulRc, "POSTING THE SETUP MARKER");
    bool boMap = _usesMaps(pcand->pcandConso);
    if (ps->ppileData != nullptr && (!boMap || (pcand->ulFlags & VRKBKCANDIDAT_F_EMP_DONE)) &&
        pwork->pile(pcand, ps->ppileData))
        ps->ppileData = nullptr;
    OMSGS_TRACE("DMS candidat %p ready\n", static_cast<void*>(pcand));
    return 0;
}

// Page 0 of the table (a copy, bits restored): header, directory record and
// descriptor. 0 with the descriptor complete, VRKTS_RC_TBDESC_ELSEWHERE, or
// the failure.
uint32_t _page0(pbkCandidat* pcand, const uint8_t* pPage)
{
    vrkts* pts = pcand->pts;
    uint32_t ulRc = vrktsGetDataFileHeader(pts, pPage);
    if (ulRc != 0)
        return ulRc;
    _setFlags(pcand, VRKBKCANDIDAT_F_DF_HDR_REC_FOUND);
    if ((ulRc = vrktsGetTDirRec(pts, pPage)) != 0)
        return ulRc;
    _setFlags(pcand, VRKBKCANDIDAT_F_TDIRREC_FOUND);
    return vrktsGetTBDesc(pts, pPage, &pcand->ulDescPage, &pcand->sDescSlot, 0);
}

uint32_t _continuation(pbkCandidat* pcand, const uint8_t* pPage)
{
    PageCopy copy;
    if (!copy.take(pPage, size_t(pcand->iPageSize)))
        return orcNoMemory(VRKBK_RC_MEMORY, "READING A TABLE DESCRIPTOR");
    return vrktsGetTBDesc(pcand->pts, copy.bytes.data(), nullptr, &pcand->sDescSlot, 1);
}

// The continuation of the descriptor among the run's pages or the pages
// that waited: 0 when it completed the descriptor, VRKSTAGE_RC_NOT_HELD when
// it came nowhere yet, or the failure.
uint32_t _findContinuation(pbkCandidat* pcand, const uint8_t* pRun, int32_t iNb)
{
    size_t ulPageSize = size_t(pcand->iPageSize);
    for (int32_t i = 0; i < iNb; i++)
        if (vrktsGetPoolPageId(pRun + size_t(i) * ulPageSize, nullptr) == pcand->ulDescPage)
            return _continuation(pcand, pRun + size_t(i) * ulPageSize);
    vrkbkPile* ppile = pcand->pstream->ppileData;
    int32_t iAt = vrkbkPileFind(ppile, pcand->ulDescPage);
    if (iAt < 0)
        return VRKSTAGE_RC_NOT_HELD;
    std::vector<uint8_t> page(ulPageSize);
    uint32_t ulRc = vrkbkPileRead(ppile, iAt, 1, page.data());
    return ulRc != 0 ? ulRc : _continuation(pcand, page.data());
}

// Page 0 met (in a run or among the waiting pages), then the continuation
// when the descriptor goes on elsewhere; ready when it is complete.
uint32_t _descriptor(pbkCandidat* pcand, const uint8_t* pPage0, const uint8_t* pRun, int32_t iNb, Work* pwork)
{
    PageCopy copy;
    if (!copy.take(pPage0, size_t(pcand->iPageSize)))
        return orcNoMemory(VRKBK_RC_MEMORY, "READING A TABLE DESCRIPTOR");
    uint32_t ulRc = _page0(pcand, copy.bytes.data());
    if (ulRc == VRKTS_RC_TBDESC_ELSEWHERE) {
        ulRc = _findContinuation(pcand, pRun, iNb);
        if (ulRc == VRKSTAGE_RC_NOT_HELD)
            return 0; // it comes later
    }
    if (ulRc != 0 && (ulRc >> 16) == (VRKTS_RC_EOF >> 16))
        // The table's own pages do not hold together: the table alone is lost.
        return orcDamaged(ulRc, _objectName(pcand).c_str(), "page 0 at pool page %u: no usable table descriptor",
                          vrktsGetPoolPageId(pPage0, nullptr));
    return ulRc != 0 ? ulRc : _makeReady(pcand, pwork);
}

// ---------------------------------------------------------------------------
// Object-id runs: a table's pages are those that carry its object id.

uint32_t _runById(pbkCandidat* pcand, const uint8_t* pRun, int32_t iNb, Work* pwork)
{
    pbk* pbk = pcand->pbkHandle;
    vrkbkStream* ps = pcand->pstream;
    size_t ulPageSize = size_t(pcand->iPageSize);
    uint32_t ulFlags = pcand->ulFlags;
    if (ulFlags & VRKBKCANDIDAT_F_STOPPED)
        return 0;
    uint32_t ulRc = 0;
    if (!(ulFlags & VRKBKCANDIDAT_F_READY)) {
        // Page 0 is known only as the first page of a run.
        uint32_t ulPageRc = 0;
        bool boPage0 = vrktsGetLocalPageId(pRun, &ulPageRc) == 0 && ulPageRc == 0;
        if (!(ulFlags & VRKBKCANDIDAT_F_DF_HDR_REC_FOUND) && boPage0) {
            ulRc = _descriptor(pcand, pRun, pRun, iNb, pwork);
        } else if ((ulFlags & VRKBKCANDIDAT_F_TDIRREC_FOUND) && !(ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND)) {
            ulRc = _findContinuation(pcand, pRun, iNb);
            ulRc = ulRc == VRKSTAGE_RC_NOT_HELD ? 0 : ulRc == 0 ? _makeReady(pcand, pwork) : ulRc;
        }
        if (ulRc != 0)
            return ulRc;
    }
    if (pcand->ulFlags & VRKBKCANDIDAT_F_READY) {
        for (int32_t i = 0; i < iNb; i++)
            pwork->page(pcand, pRun + size_t(i) * ulPageSize);
        ps->ullDirect += uint64_t(iNb);
        return 0;
    }
    ps->ullStaged += uint64_t(iNb);
    return _pile(pbk, &ps->ppileData, pcand, 'D', pRun, iNb);
}

// ---------------------------------------------------------------------------
// Extent maps.

// Borders of the table's map from its page count, for the traces: the last
// entry used at each level.
void _borders(pbkCandidat* pcand)
{
    vrkbkStream* ps = pcand->pstream;
    uint32_t ulN = 0, ulL = 0;
    uint64_t ullE = pcand->pstream->ulExtent;
    if (!vrktsEmpEntries(uint32_t(pcand->iPageSize), &ulN, &ulL) || ullE == 0)
        return;
    uint64_t ullX = pcand->pts->ulNbPages == 0 ? 0 : (pcand->pts->ulNbPages - 1) / ullE;
    uint64_t ullD = (ullE - 1) * ulN, ullS = ullE * ulN, ullR = ulN - VRKTS_EMP_DOUBLE_ENTRIES;
    ps->iL1 = ps->iL2 = -1;
    if (ullX < ullD) {
        ps->iL0 = int32_t(ullX);
    } else if (uint64_t ullY = ullX - ullD; ullY < ullR * ullS) {
        ps->iL1 = int32_t(ullY / ullS);
        ps->iL0 = int32_t(ullY - uint64_t(ps->iL1) * ullS);
    } else {
        uint64_t ullZ = ullY - ullR * ullS;
        ps->iL2 = int32_t(ullZ / (ullS * ullS));
        uint64_t ullZ2 = ullZ - uint64_t(ps->iL2) * ullS * ullS;
        ps->iL1 = int32_t(ullZ2 / ullS);
        ps->iL0 = int32_t(ullZ2 - uint64_t(ps->iL1) * ullS);
    }
    OMSGS_TRACE("Emp boundaries of object %d: %u pages, X %llu, L0 %d, L1 %d, L2 %d\n", pcand->usTableId,
                pcand->pts->ulNbPages, static_cast<unsigned long long>(ullX), ps->iL0, ps->iL1, ps->iL2);
}

// One map page of the table at position iPie of its extent: claims every
// extent it names for the table and counts the map pages it announces. The
// entries a page holds are those its header counts, checked against the
// page: a short page of a deep map names no extent beyond them.
uint32_t _flag(pbkCandidat* pcand, const uint8_t* pPage, uint32_t ulPie, bool boAnchor)
{
    vrkbkStream* ps = pcand->pstream;
    vrkbkExtentSet* pset = pcand->pcandConso->pextset;
    uint32_t ulE = pcand->pstream->ulExtent;
    uint32_t ulPageSize = uint32_t(pcand->iPageSize);
    uint32_t ulN = 0, ulL = 0;
    if (!vrktsEmpEntries(ulPageSize, &ulN, &ulL))
        return orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(), "extent map pages of %u bytes", ulPageSize);
    PageCopy copy;
    if (!copy.take(pPage, ulPageSize))
        return orcNoMemory(VRKBK_RC_MEMORY, "READING AN EXTENT MAP");
    obytes page(copy.bytes.data(), ulPageSize);
    uint32_t ulPool = get_be32(page, VRKTS_PH_POOL_PAGE);
    size_t ulH = get_be16(page, VRKTS_PH_LENGTH);
    uint32_t ulLevel = 0, ulEntries = 0;
    if (obytesFits(page, ulH, VRKTS_EMP_ALLOCATIONS)) {
        ulLevel = get_be32(page, ulH + VRKTS_EMP_LEVEL);
        ulEntries = get_be32(page, ulH + VRKTS_EMP_N_ENTRIES);
    }
    if (!obytesFits(page, ulH, VRKTS_EMP_ALLOCATIONS) || ulEntries > ulN ||
        !obytesFits(page, ulH + VRKTS_EMP_ALLOCATIONS, 4 * size_t(ulEntries)))
        return orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(),
                          "extent map page at pool page %u: header of %zu bytes, %u entries", ulPool, ulH, ulEntries);
    bool boRoot = boAnchor && ulPie == ulE - 1;
    int32_t* piLeft = boAnchor ? &ps->iL0Left : ulLevel == VRKTS_EMP_LEVEL_SECOND ? &ps->iL2Left : &ps->iL1Left;
    (*piLeft)--;
    for (uint32_t i = 0; i < ulEntries; i++) {
        uint32_t ulEntry = get_be32(page, ulH + VRKTS_EMP_ALLOCATIONS + 4 * size_t(i));
        if (ulEntry == 0)
            continue;
        uint32_t ulExtent = ulEntry / ulE;
        vrkbkClaim claim = vrkbkExtentSetClaim(pset, ulExtent, pcand->usTableId);
        if (claim != VRKBK_CLAIM_NEW)
            return orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(),
                              "extent %u named by entry %u of the extent map page at pool page %u (%s)", ulExtent, i,
                              ulPool,
                              claim == VRKBK_CLAIM_OUTSIDE ? "beyond the tablespace"
                              : claim == VRKBK_CLAIM_OURS  ? "named twice"
                                                           : "another object's");
        if (boRoot)
            (i < ulL ? ps->iL1Left : ps->iL2Left) += int32_t(ulE);
        else if (!boAnchor && ulLevel == VRKTS_EMP_LEVEL_SECOND)
            ps->iL1Left += int32_t(ulE);
    }
    if (ps->iL0Left == 0)
        _setFlags(pcand, VRKBKCANDIDAT_F_EMP0_FOUND);
    if (ps->iL0Left == 0 && ps->iL1Left == 0 && ps->iL2Left == 0) {
        _setFlags(pcand, VRKBKCANDIDAT_F_EMP_DONE);
        OMSGS_TRACE("Extent map of object %d complete\n", pcand->usTableId);
    }
    return 0;
}

// Where a map page of the table goes now: its position in its extent, or
// false while its place is not known.
bool _mapPlace(pbkCandidat* pcand, uint32_t ulPool, uint32_t* pulPie, bool* pboAnchor)
{
    vrkbkStream* ps = pcand->pstream;
    uint32_t ulE = pcand->pstream->ulExtent;
    uint32_t ulFlags = pcand->ulFlags;
    if (!(ulFlags & VRKBKCANDIDAT_F_OBJTAB_FOUND))
        return false;
    if (!(ulFlags & VRKBKCANDIDAT_F_EMP0_FOUND)) {
        *pboAnchor = true;
        *pulPie = ulPool - ps->ulAnchor;
        return ulPool >= ps->ulAnchor && ulPool - ps->ulAnchor < ulE;
    }
    *pboAnchor = false;
    *pulPie = ulPool % ulE;
    return vrkbkExtentSetOwner(pcand->pcandConso->pextset, ulPool / ulE) == pcand->usTableId;
}

void _handOverWhenComplete(pbkCandidat* pcand, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    uint32_t ulFlags = pcand->ulFlags;
    if ((ulFlags & VRKBKCANDIDAT_F_EMP_DONE) && (ulFlags & VRKBKCANDIDAT_F_READY) && ps->ppileData != nullptr &&
        pwork->pile(pcand, ps->ppileData))
        ps->ppileData = nullptr;
}

// The waiting map pages whose place is now known are flagged, again until
// none is: a flagged page may name the extent of another that waits.
uint32_t _replayMap(pbkCandidat* pcand, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    size_t ulPageSize = size_t(pcand->iPageSize);
    std::vector<uint8_t> page(ulPageSize);
    bool boProgress = true;
    while (boProgress && ps->ppileEmp != nullptr) {
        boProgress = false;
        vrkbkPile* pold = ps->ppileEmp;
        ps->ppileEmp = nullptr;
        uint32_t ulRc = 0;
        for (int32_t i = 0; i < vrkbkPileCount(pold) && ulRc == 0; i++) {
            if ((ulRc = vrkbkPileRead(pold, i, 1, page.data())) != 0)
                break;
            uint32_t ulPie = 0;
            bool boAnchor = false;
            if (_mapPlace(pcand, pold->pool[size_t(i)], &ulPie, &boAnchor)) {
                ulRc = _flag(pcand, page.data(), ulPie, boAnchor);
                boProgress = true;
            } else if (!(pcand->ulFlags & VRKBKCANDIDAT_F_EMP_DONE)) {
                ulRc = _pile(pcand->pbkHandle, &ps->ppileEmp, pcand, 'M', page.data(), 1);
            }
        }
        vrkbkPileDestroy(pold);
        if (ulRc != 0)
            return ulRc;
    }
    _handOverWhenComplete(pcand, pwork);
    return 0;
}

// A run of the table's map pages.
uint32_t _mapRun(pbkCandidat* pcand, const uint8_t* pRun, int32_t iNb, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    size_t ulPageSize = size_t(pcand->iPageSize);
    bool boFlagged = false;
    for (int32_t i = 0; i < iNb; i++) {
        const uint8_t* pPage = pRun + size_t(i) * ulPageSize;
        uint32_t ulPie = 0;
        bool boAnchor = false;
        uint32_t ulRc = 0;
        if (_mapPlace(pcand, vrktsGetPoolPageId(pPage, nullptr), &ulPie, &boAnchor)) {
            ulRc = _flag(pcand, pPage, ulPie, boAnchor);
            boFlagged = true;
        } else if (!(pcand->ulFlags & VRKBKCANDIDAT_F_EMP_DONE)) {
            ulRc = _pile(pcand->pbkHandle, &ps->ppileEmp, pcand, 'M', pPage, 1);
        }
        if (ulRc != 0)
            return ulRc;
    }
    return boFlagged ? _replayMap(pcand, pwork) : 0;
}

// A run of the table's data pages when maps decide.
uint32_t _dataRunByMap(pbkCandidat* pcand, const uint8_t* pRun, int32_t iNb, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    size_t ulPageSize = size_t(pcand->iPageSize);
    uint32_t ulFlags = pcand->ulFlags;
    uint32_t ulRc = 0;
    if ((ulFlags & VRKBKCANDIDAT_F_OBJTAB_FOUND) && !(ulFlags & VRKBKCANDIDAT_F_DF_HDR_REC_FOUND))
        for (int32_t i = 0; i < iNb && ulRc == 0; i++)
            if (vrktsGetPoolPageId(pRun + size_t(i) * ulPageSize, nullptr) == ps->ulPage0Pool) {
                ulRc = _descriptor(pcand, pRun + size_t(i) * ulPageSize, pRun, iNb, pwork);
                if (ulRc == 0)
                    _borders(pcand);
            }
    ulFlags = pcand->ulFlags;
    if (ulRc == 0 && (ulFlags & VRKBKCANDIDAT_F_TDIRREC_FOUND) && !(ulFlags & VRKBKCANDIDAT_F_TDESCREC_FOUND)) {
        ulRc = _findContinuation(pcand, pRun, iNb);
        ulRc = ulRc == VRKSTAGE_RC_NOT_HELD ? 0 : ulRc == 0 ? _makeReady(pcand, pwork) : ulRc;
    }
    if (ulRc != 0)
        return ulRc;
    ulFlags = pcand->ulFlags;
    uint32_t ulE = pcand->pstream->ulExtent;
    for (int32_t i = 0; i < iNb && ulRc == 0; i++) {
        const uint8_t* pPage = pRun + size_t(i) * ulPageSize;
        bool boOurs = vrkbkExtentSetOwner(pcand->pcandConso->pextset, vrktsGetPoolPageId(pPage, nullptr) / ulE) ==
                      pcand->usTableId;
        if (boOurs && (ulFlags & VRKBKCANDIDAT_F_READY)) {
            pwork->page(pcand, pPage);
            ps->ullDirect++;
        } else if (!boOurs && (ulFlags & VRKBKCANDIDAT_F_EMP_DONE)) {
            continue; // an extent its map does not name
        } else {
            ulRc = _pile(pcand->pbkHandle, &ps->ppileData, pcand, 'D', pPage, 1);
            ps->ullStaged++;
        }
    }
    return ulRc;
}

// Page 0 of the table among the pages that waited, once its record told
// where page 0 lies.
uint32_t _page0FromPile(pbkCandidat* pcand, Work* pwork)
{
    vrkbkStream* ps = pcand->pstream;
    int32_t iAt = vrkbkPileFind(ps->ppileData, ps->ulPage0Pool);
    if (iAt < 0)
        return 0;
    std::vector<uint8_t> page(size_t(pcand->iPageSize));
    uint32_t ulRc = vrkbkPileRead(ps->ppileData, iAt, 1, page.data());
    if (ulRc == 0)
        ulRc = _descriptor(pcand, page.data(), nullptr, 0, pwork);
    if (ulRc == 0)
        _borders(pcand);
    return ulRc;
}

// The table's record when the page holds it; the caller holds the table's lock.
uint32_t _objTabRecord(pbkCandidat* pcand, const uint8_t* pPage, uint32_t ulPool, Work* pwork)
{
    uint32_t ulPageSize = uint32_t(pcand->iPageSize);
    vrkbkStream* ps = pcand->pstream;
    if (!ps->boRecordKnown || ps->ulRecordPool != ulPool || (pcand->ulFlags & VRKBKCANDIDAT_F_OBJTAB_FOUND) ||
        ps->ulFailed != 0 || (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED))
        return 0;
    uint16_t usType = 0;
    const uint8_t* pRecord = vrktsReadSlot(pPage, ulPageSize, int16_t(ps->usRecordSlot), &usType);
    uint32_t ulRc = 0;
    if (pRecord == nullptr || vrktsGetRecordLength(pRecord) < 4)
        ulRc = orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(),
                          "no object table record in slot %u of pool page %u", ps->usRecordSlot, ulPool);
    else if ((ps->pObjTab = vrktsObjTabToLastVersion(pRecord + 4, vrktsGetRecordLength(pRecord) - 4u, &ulRc)) ==
             nullptr)
        ulRc = orcDamaged(ulRc, _objectName(pcand).c_str(), "object table record in slot %u of pool page %u",
                          ps->usRecordSlot, ulPool);
    if (ulRc != 0) {
        _fail(pcand, ulRc);
        return 0;
    }
    obytes record(ps->pObjTab, VRKTS_OBJTAB_ENTRY_SIZE);
    ps->ulAnchor = get_be32(record, VRKTS_OBJTAB_ANCHOR);
    ps->ulPage0Pool = get_be32(record, VRKTS_OBJTAB_POOL_PAGE0);
    ps->iL0Left = int32_t(pcand->pstream->ulExtent);
    _setFlags(pcand, VRKBKCANDIDAT_F_OBJTAB_FOUND);
    OMSGS_TRACE("Object table record of object %d: page 0 at %u, map at %u\n", pcand->usTableId, ps->ulPage0Pool,
                ps->ulAnchor);
    if ((ulRc = _page0FromPile(pcand, pwork)) == 0)
        ulRc = _replayMap(pcand, pwork);
    if (ulRc != 0 && orcIsDamaged(ulRc)) {
        _fail(pcand, ulRc);
        ulRc = 0;
    }
    return ulRc;
}

// An object-table data page: the records of the tables that it holds.
uint32_t _objTabPage(pbkCandidat* pconso, const uint8_t* pPage, Work* pwork)
{
    uint32_t ulPageSize = uint32_t(pconso->iPageSize);
    PageCopy copy;
    if (!copy.take(pPage, ulPageSize))
        return orcNoMemory(VRKBK_RC_MEMORY, "READING THE OBJECT TABLE");
    obytes page(copy.bytes.data(), ulPageSize);
    if (get_be16(page, VRKTS_PH_LENGTH) == VRKTS_UNFORMATTED)
        return 0;
    uint32_t ulPool = get_be32(page, VRKTS_PH_POOL_PAGE);
    for (pbkCandidat* pcand : pconso->pstream->tables) {
        pthread_mutex_lock(&pcand->lock);
        uint32_t ulRc = _objTabRecord(pcand, copy.bytes.data(), ulPool, pwork);
        pthread_mutex_unlock(&pcand->lock);
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

// The object table's map page: where each table's record lies. Then the
// object-table pages that waited for it.
uint32_t _objTabMap(pbkCandidat* pconso, const uint8_t* pPage, Work* pwork)
{
    vrkbkStream* pstream = pconso->pstream;
    uint32_t ulPageSize = uint32_t(pconso->iPageSize);
    PageCopy copy;
    if (!copy.take(pPage, ulPageSize))
        return orcNoMemory(VRKBK_RC_MEMORY, "READING THE OBJECT TABLE");
    obytes page(copy.bytes.data(), ulPageSize);
    size_t ulH = get_be16(page, VRKTS_PH_LENGTH);
    uint32_t ulEntries = obytesFits(page, ulH, VRKTS_EMP_ALLOCATIONS) ? get_be32(page, ulH + VRKTS_EMP_N_ENTRIES) : 0;
    if (!obytesFits(page, ulH + VRKTS_EMP_ALLOCATIONS, 4 * size_t(ulEntries)))
        ulEntries = 0;
    uint32_t ulTsFlags = vrkbkDeterminepoolCbFlag(pconso->pbkHandle, static_cast<int16_t>(pconso->iTableSpaceId));
    for (pbkCandidat* pcand : pstream->tables) {
        uint32_t ulE = pcand->pstream->ulExtent;
        uint32_t ulObjPage = 0;
        uint16_t usSlot = 0;
        vrkts where{};
        where.ulPageSize = ulPageSize;
        vrktsGetObjTabRecordPos(&where, pcand->usTableId, ulTsFlags, &ulObjPage, &usSlot);
        pthread_mutex_lock(&pcand->lock);
        if (ulObjPage / ulE >= ulEntries) {
            _fail(pcand, orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(),
                                    "object table page %u lies beyond its map of %u entries", ulObjPage, ulEntries));
        } else {
            vrkbkStream* ps = pcand->pstream;
            ps->ulRecordPool =
                get_be32(page, ulH + VRKTS_EMP_ALLOCATIONS + 4 * size_t(ulObjPage / ulE)) + ulObjPage % ulE;
            ps->usRecordSlot = usSlot;
            ps->boRecordKnown = true;
        }
        pthread_mutex_unlock(&pcand->lock);
    }
    pconso->ulFlags |= VRKBKCANDIDAT_F_EMP0_FOUND; // its own lock is held
    vrkbkPile* ppile = pstream->ppileObjTab;
    pstream->ppileObjTab = nullptr;
    std::vector<uint8_t> staged(ulPageSize);
    uint32_t ulRc = 0;
    for (int32_t i = 0; i < vrkbkPileCount(ppile) && ulRc == 0; i++)
        if ((ulRc = vrkbkPileRead(ppile, i, 1, staged.data())) == 0)
            ulRc = _objTabPage(pconso, staged.data(), pwork);
    vrkbkPileDestroy(ppile);
    return ulRc;
}

pbkCandidat* _member(const pbkCandidat* pconso, uint16_t usObject)
{
    for (pbkCandidat* pcand : pconso->pstream->tables)
        if (pcand->usTableId == usObject)
            return pcand;
    return nullptr;
}

// One run, under the tablespace's lock. A failure of one table's map or
// record ends that table alone; others end the session.
uint32_t _dispatch(pbkCandidat* pconso, uint16_t usObject, bool boMap, const uint8_t* pRun, int32_t iNb, Work* pwork)
{
    pbk* pbk = pconso->pbkHandle;
    bool boMaps = _usesMaps(pconso);
    size_t ulPageSize = size_t(pconso->iPageSize);
    if (boMaps && usObject == OBJTAB_ID) {
        if (boMap)
            return (pconso->ulFlags & VRKBKCANDIDAT_F_EMP0_FOUND) ? 0 : _objTabMap(pconso, pRun, pwork);
        if (!(pconso->ulFlags & VRKBKCANDIDAT_F_EMP0_FOUND))
            return _pile(pbk, &pconso->pstream->ppileObjTab, pconso, 'O', pRun, iNb);
        uint32_t ulRc = 0;
        for (int32_t i = 0; i < iNb && ulRc == 0; i++)
            ulRc = _objTabPage(pconso, pRun + size_t(i) * ulPageSize, pwork);
        return ulRc;
    }
    pbkCandidat* pcand = _member(pconso, usObject);
    if (pcand == nullptr)
        return 0;
    pthread_mutex_lock(&pcand->lock);
    uint32_t ulRc = 0;
    if (pcand->pstream->ulFailed != 0 || (pcand->ulFlags & VRKBKCANDIDAT_F_STOPPED))
        ulRc = 0;
    else if (!boMaps)
        ulRc = _runById(pcand, pRun, iNb, pwork);
    else if (boMap)
        ulRc = (pcand->ulFlags & VRKBKCANDIDAT_F_EMP_DONE) ? 0 : _mapRun(pcand, pRun, iNb, pwork);
    else
        ulRc = _dataRunByMap(pcand, pRun, iNb, pwork);
    if (ulRc != 0 && orcIsDamaged(ulRc)) {
        _fail(pcand, ulRc);
        ulRc = 0;
    }
    pthread_mutex_unlock(&pcand->lock);
    return ulRc;
}

// Pages to a reader through its free buffers; a stop drops the rest.
uint32_t _fillPages(pbkCandidat* pcand, const uint8_t* const* ppPages, size_t ulNb)
{
    size_t ulPageSize = size_t(pcand->iPageSize);
    size_t ulDone = 0;
    while (ulDone < ulNb) {
        if (_stopped(pcand))
            return 0;
        int32_t iErr = 0;
        auto* pbuf = static_cast<pbkBuffer*>(othreadSemWait(&pcand->semFree, &pcand->chaineFree, &iErr));
        if (pbuf == nullptr)
            return static_cast<uint32_t>(iErr);
        if (pbuf->iKind == VRKBKBUFFER_F_SETUP) {
            std::free(pbuf);
            return 0;
        }
        size_t k = std::min(size_t(pbuf->iCapacity), ulNb - ulDone);
        for (size_t i = 0; i < k; i++)
            std::memcpy(pbuf->pPages + i * ulPageSize, ppPages[ulDone + i], ulPageSize);
        pbuf->iNbPages = int32_t(k);
        ulDone += k;
        _vrkbkDeliverPages(pcand, pbuf);
    }
    return 0;
}

// The pages that waited for a table, read back a chunk at a time; when maps
// decide, only those of the extents its map names.
uint32_t _fillPile(pbkCandidat* pcand, vrkbkPile* ppile)
{
    size_t ulPageSize = size_t(pcand->iPageSize);
    std::vector<uint8_t> chunk;
    std::vector<const uint8_t*> kept;
    try {
        chunk.resize(FILL_CHUNK * ulPageSize);
        kept.reserve(FILL_CHUNK);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKBK_RC_MEMORY, "READING STAGED PAGES");
    }
    bool boMap = _usesMaps(pcand->pcandConso);
    uint32_t ulE = pcand->pstream->ulExtent;
    int32_t iCount = vrkbkPileCount(ppile);
    uint32_t ulRc = 0;
    for (int32_t iAt = 0; iAt < iCount && ulRc == 0; iAt += int32_t(FILL_CHUNK)) {
        int32_t iNb = std::min(int32_t(FILL_CHUNK), iCount - iAt);
        if ((ulRc = vrkbkPileRead(ppile, iAt, iNb, chunk.data())) != 0)
            break;
        kept.clear();
        for (int32_t i = 0; i < iNb; i++)
            if (!boMap ||
                vrkbkExtentSetOwner(pcand->pcandConso->pextset, ppile->pool[size_t(iAt + i)] / ulE) == pcand->usTableId)
                kept.push_back(chunk.data() + size_t(i) * ulPageSize);
        ulRc = _fillPages(pcand, kept.data(), kept.size());
    }
    OMSGS_TRACE("candidat %p posted %i pages from its pile\n", static_cast<void*>(pcand), iCount);
    return ulRc;
}

uint32_t _deliver(Work* pwork)
{
    uint32_t ulRc = 0;
    std::vector<const uint8_t*> run;
    for (size_t i = 0; i < pwork->pages.size() && ulRc == 0;) {
        pbkCandidat* pcand = pwork->pages[i].first;
        run.clear();
        for (; i < pwork->pages.size() && pwork->pages[i].first == pcand; i++)
            run.push_back(pwork->pages[i].second);
        ulRc = _fillPages(pcand, run.data(), run.size());
    }
    for (auto& [pcand, ppile] : pwork->piles) {
        if (ulRc == 0)
            ulRc = _fillPile(pcand, ppile);
        vrkbkPileDestroy(ppile);
    }
    pwork->piles.clear();
    return ulRc;
}

} // namespace

// ---------------------------------------------------------------------------
// Registration, the sessions' entry, the end of the reading.

uint32_t _vrkbkStreamRegister(pbkCandidat* pconso, pbkCandidat* pcand)
{
    if (pconso->pstream == nullptr) {
        pconso->pstream = new (std::nothrow) vrkbkStream{};
        if (pconso->pstream == nullptr)
            return orcNoMemory(VRKBK_RC_MEMORY, "REGISTERING A TABLE");
        pconso->pstream->pbfMembers = obfCreate(0x10000);
        if (pconso->pstream->pbfMembers == nullptr)
            return orcNoMemory(VRKBK_RC_MEMORY, "REGISTERING A TABLE");
    }
    pcand->pstream = new (std::nothrow) vrkbkStream{};
    if (pcand->pstream == nullptr)
        return orcNoMemory(VRKBK_RC_MEMORY, "REGISTERING A TABLE");
    pcand->pstream->ulExtent = pcand->pts->ulExtentSize;
    try {
        pconso->pstream->tables.push_back(pcand);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKBK_RC_MEMORY, "REGISTERING A TABLE");
    }
    obfSet(pconso->pstream->pbfMembers, pcand->usTableId);
    return 0;
}

uint32_t _vrkbkStreamDMS(pbkSession* psession, pbkCandidat* pconso)
{
    const pbkObject& object = psession->object;
    const uint8_t* pData = psession->pPosition;
    size_t ulPageSize = size_t(pconso->iPageSize);
    int32_t iNb = int32_t(object.ulObjSize / ulPageSize);
    uint32_t ulTs = uint32_t(pconso->iTableSpaceId);
    // Not yet under the tablespace's lock, whose holders change other flags.
    bool boMaps = (_vrkbkCandidatFlags(pconso) & VRKBKCANDIDAT_F_USE_EMP) != 0;
    if (gconfig.gboDumpEmpBck)
        for (int32_t i = 0; i < iNb; i++)
            vrktsValidateEMPPage(pData + size_t(i) * ulPageSize, ulTs, pconso->pstream->pbfMembers,
                                 uint32_t(ulPageSize));
    Work work;
    uint32_t ulRc = 0;
    int32_t i = 0;
    while (i < iNb && ulRc == 0) {
        uint32_t ulObjectPage = 0;
        uint16_t usObject = 0;
        uint32_t ulValid =
            vrktsValidatePage(pData + size_t(i) * ulPageSize, &ulObjectPage, ulTs, &usObject, uint32_t(ulPageSize), 1);
        bool boMap = ulValid == VRKTS_RC_EMP_PAGE;
        if (ulValid != 0 && !(boMaps && boMap)) {
            i++; // belongs to no run
            continue;
        }
        int32_t j = i + 1;
        for (; j < iNb; j++) {
            uint16_t usNext = 0;
            uint32_t ulNext = vrktsValidatePage(pData + size_t(j) * ulPageSize, &ulObjectPage, ulTs, &usNext,
                                                uint32_t(ulPageSize), 1);
            if (ulNext != ulValid || usNext != usObject)
                break;
        }
        pthread_mutex_lock(&pconso->lock);
        ulRc = _dispatch(pconso, usObject, boMap, pData + size_t(i) * ulPageSize, j - i, &work);
        pthread_mutex_unlock(&pconso->lock);
        i = j;
    }
    if (work.boMemory && ulRc == 0)
        ulRc = orcNoMemory(VRKBK_RC_MEMORY, "HANDING PAGES OVER");
    uint32_t ulDeliver = _deliver(&work);
    return ulRc != 0 ? ulRc : ulDeliver;
}

uint32_t _vrkbkStreamEnd(pbkCandidat* pcand)
{
    vrkbkStream* ps = pcand->pstream;
    pthread_mutex_lock(&pcand->lock);
    uint32_t ulFlags = pcand->ulFlags;
    pthread_mutex_unlock(&pcand->lock);
    uint32_t ulRc = VRKTS_RC_EOF;
    if (ps->ulFailed != 0)
        ulRc = ps->ulFailed;
    else if ((ulFlags & VRKBKCANDIDAT_F_READY) && _usesMaps(pcand->pcandConso) &&
             !(ulFlags & VRKBKCANDIDAT_F_EMP_DONE) && !(ulFlags & VRKBKCANDIDAT_F_STOPPED))
        // Pages of extents its map never named are not the table's: without
        // the whole map, some of its rows would be missing.
        ulRc = orcDamaged(VRKTS_RC_BAD_MAP, _objectName(pcand).c_str(),
                          "the image ends before the extent map: %d, %d and %d map pages of levels 0, 1 and 2 missing",
                          ps->iL0Left, ps->iL1Left, ps->iL2Left);
    OMSGS_TRACE("DMS table %d of tablespace %d streamed: %llu pages at once, %llu staged, map left %d %d %d, end "
                "0x%x\n",
                pcand->usTableId, pcand->iTableSpaceId, static_cast<unsigned long long>(ps->ullDirect),
                static_cast<unsigned long long>(ps->ullStaged), ps->iL0Left, ps->iL1Left, ps->iL2Left, ulRc);
    _vrkbkStreamDrop(pcand);
    uint32_t ulPost = _vrkbkPostMarker(pcand, ulRc);
    return ulPost == 0 ? 0 : orcNoMemory(ulPost, "ENDING THE READING OF A TABLE");
}

void _vrkbkStreamDrop(pbkCandidat* pcand)
{
    vrkbkStream* ps = pcand->pstream;
    if (ps == nullptr)
        return;
    vrkbkPileDestroy(ps->ppileData);
    vrkbkPileDestroy(ps->ppileEmp);
    vrkbkPileDestroy(ps->ppileObjTab);
    ps->ppileData = ps->ppileEmp = ps->ppileObjTab = nullptr;
}

void _vrkbkStreamDestroy(pbkCandidat* pcand)
{
    _vrkbkStreamDrop(pcand);
    if (pcand->pstream != nullptr) {
        if (pcand->pstream->pbfMembers != nullptr)
            obfDestroy(pcand->pstream->pbfMembers);
        vrktsObjTabDestroy(pcand->pstream->pObjTab);
        delete pcand->pstream;
        pcand->pstream = nullptr;
    }
}
