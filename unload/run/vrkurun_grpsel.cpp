// Groups of SELECTs of one UNLOAD: which partitions this host reads and from
// which tablespace descriptors, which SELECTs have work here, and how they are
// grouped (native SELECTs of one table share a pass over its pages; a SELECT
// that runs through DB2 is a group of its own). Also the records handed to the
// group and partition children and to their table-part threads, and the start
// and stop of the groups' writers. Every partition set of the run step has
// highest partition number + 1 bits.
#include "vrkurun_int.h"

#include "oassert.h"
#include "obf.h"
#include "ofail.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orc.h"
#include "osignal.h"
#include "osysibm.h"
#include "vrk3db2util.h"
#include "vrk3ficcont.h"
#include "vrk3sysibm.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrk3unload.h"
#include "vrkasw.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns the SELECT tasks of an unload into groups of links, then into the records and writers that
// carry the work. _vrkurunGetContainers comes first, because _vrkurunCreateGrpSelList drops native
// partitions that have no descriptor in the lists it leaves in vrkurunUnload. Each group then
// holds its links, the union of their partitions and a consumer thread count, from which the table
// parts are sized. The child and table-part records only borrow the groups, descriptors and sync,
// so the group list has to outlive them. Writers are started on the links before the work and
// stopped after it, either on the run's return code or on the partitions that confirmed their
// rows.
OMSGS_MODULE("$URUN", nullptr);

// ---------------------------------------------------------------------------
// Helpers.

int32_t _vrkurunHighestPartition(const vrkurunParam* purunParam)
{
    // The last entry is taken without a search, so the node array has to be in ascending partition
    // order and must not be empty. Callers add 1 to the result to size their sets: a highest
    // partition of 3 gives 4 bits, numbered 0 to 3.
    OASSERT(purunParam->iNbNode > 0);
    return purunParam->anode[purunParam->iNbNode - 1].iPartition;
}

// When this holds, neither a SELECT without OUTPUT nor a current-host item makes
// _vrkurunGetContainers ask for any partition; only remote-host and named-host items still do.
int _vrkurunLocalOnly(const vrkurunParam* purunParam)
{
    return purunParam->iLocal == EBCDIC_YES;
}

// A missing name on either side is no match, so an item without a host name never counts as this
// host's. Names that differ only in trailing blanks are equal.
int _vrkurunIsThisHost(const vrkurunParam* purunParam, const ochar* pcharHost)
{
    return pcharHost != nullptr && purunParam->pcharHost != nullptr &&
           ocharCompare(pcharHost, purunParam->pcharHost, ' ') == 0;
}

// The number is used as a position in the node array, so one at or past iNbNode answers 0 instead
// of reading beyond it. An entry with an empty host name counts as no node. With boLocal set, the
// entry must also carry the local flag.
int _vrkurunHasNode(const vrkurunParam* purunParam, uint32_t ulPartition, int boLocal)
{
    if (ulPartition >= static_cast<uint32_t>(purunParam->iNbNode))
        return 0;
    const db2utilNodeEntry& node = purunParam->anode[ulPartition];
    return node.acHost[0] != '\0' && (!boLocal || (node.usFlags & DB2UTIL_NODE_LOCAL));
}

// A missing OUTPUT atom, an atom without a value and an empty list all give null, so callers have
// a single test for a SELECT that names no output.
olist* _vrkurunOutputItems(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_OUTPUT);
    if (patom == nullptr)
        return nullptr;
    auto* plist = reinterpret_cast<olist*>(vrkatomGetValue(patom));
    return plist != nullptr && plist->iItemCount > 0 ? plist : nullptr;
}

// An item without a partition set covers all partitions; it is not an empty item.
int _vrkurunInItem(const obf* pbfItem, uint32_t ulPartition)
{
    return pbfItem == nullptr || obfGet(pbfItem, ulPartition);
}

// The copy always has ulBits bits whatever the size of the source, so that the sets later joined
// by obfAnd and obfOr agree in size. A null source gives an empty set, which is how the callers
// make a fresh one. Null is returned only when memory runs out, and the caller destroys the
// result.
obf* _vrkurunCopySet(const obf* pbfSource, uint32_t ulBits)
{
    obf* pbf = obfCreate(ulBits);
    if (pbf == nullptr)
        return nullptr;
    obfClearAll(pbf);
    if (pbfSource != nullptr)
        for (uint32_t ul = 0; ul < ulBits; ul++)
            if (obfGet(pbfSource, ul))
                obfSet(pbf, ul);
    return pbf;
}

SYSTABLES* _vrkurunSysTable(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskInheritedAtom(ptaskSelect, TOKEN_SYSTABLE);
    return patom != nullptr ? reinterpret_cast<SYSTABLES*>(vrkatomGetValue(patom)) : nullptr;
}

// A long tablespace name of length 0 counts as none, just like a null one. This test decides
// whether a second descriptor list is fetched and whether a table part gets long containers.
int _vrkurunHasLongTbs(const SYSTABLES* ptable)
{
    return ptable != nullptr && ptable->LONG_TBSPACE != nullptr && ptable->LONG_TBSPACE->iSizeUsed > 0;
}

// A table keeps its long data in a tablespace apart only when both are DMS:
// an SMS one would be read at page numbers that mean nothing in it.
[[nodiscard]] static uint32_t _vrkurunCheckLongTbs(const SYSTABLES* ptable, olist* plistData, olist* plistLong)
{
    // Either list may be null and either may hold null entries; both are passed over, so only
    // descriptors that are present can fail the check. The first one that is not DMS ends it.
    for (olist* plist : {plistData, plistLong}) {
        if (plist == nullptr)
            continue;
        olistIterator it;
        olistIteratorInit(&it, plist);
        while (olistIteratorNext(&it)) {
            auto* ptbs = static_cast<ficcontTBS*>(olistIteratorGetRef(&it));
            if (ptbs == nullptr || (ptbs->ulFlags & FICCONT_F_TYPE) == FICCONT_TYPE_DMS)
                continue;
            // The lengths are held at 0 or more because a negative precision in a printf format
            // counts as no precision, and the text would then be read up to a terminating zero.
            return orcDamaged(
                VRKURUN_RC_LONG_TBS, "catalog",
                "table %.*s.%.*s: its long tablespace %.*s lies apart from its tablespace %.*s, and %s is not DMS",
                std::max(ptable->CREATOR->iSizeUsed, 0), ocharGetBuffer(ptable->CREATOR),
                std::max(ptable->NAME->iSizeUsed, 0), ocharGetBuffer(ptable->NAME),
                std::max(ptable->LONG_TBSPACE->iSizeUsed, 0), ocharGetBuffer(ptable->LONG_TBSPACE),
                ptable->TSNAME != nullptr ? std::max(ptable->TSNAME->iSizeUsed, 0) : 0,
                ptable->TSNAME != nullptr ? ocharGetBuffer(ptable->TSNAME) : "",
                plist == plistLong ? "the long one" : "the table's");
        }
    }
    return 0;
}

// Equal names, trailing blanks aside; no name equals only no name.
static bool _vrkurunSameName(const ochar* pcharA, const ochar* pcharB)
{
    // If at least one pointer is null, comparing the pointers is true only when both are, and
    // ocharCompare is never reached with a null name.
    if (pcharA == nullptr || pcharB == nullptr)
        return pcharA == pcharB;
    return ocharCompare(pcharA, pcharB, ' ') == 0;
}

static bool _vrkurunIsValidSelect(vrktask* ptask)
{
    return !vrktaskIsInvalid(ptask);
}

// ---------------------------------------------------------------------------
// Partitions to read and their tablespace descriptors.

uint32_t _vrkurunGetContainers(vrkurunUnload* purunUnload, vrktask* ptaskUnload, int32_t iHighest)
{
    vrkurunParam* purunParam = purunUnload->purunParam;
    uint32_t ulBits = static_cast<uint32_t>(iHighest) + 1;
    obf* pbfWanted = _vrkurunCopySet(nullptr, ulBits);
    if (pbfWanted == nullptr)
        return VRKURUN_RC_MEMORY;
    // p serves below both as a bit of pbfWanted and as a position in the node array, so the loops
    // stop at the smaller of the two sizes.
    uint32_t ulNodes = static_cast<uint32_t>(purunParam->iNbNode) < ulBits ? purunParam->iNbNode : ulBits;
    bool boLocalNo = !_vrkurunLocalOnly(purunParam);
    vrktask* ptaskRefLong = nullptr;
    vrktask* ptaskRef = nullptr;
    vrktaskCursor cursor;
    vrktaskCursorInit(&cursor, ptaskUnload, vrktaskTokenName(TOKEN_SELECT), 1);
    for (vrktask* ptask = vrktaskCursorGet(&cursor); ptask != nullptr; ptask = vrktaskCursorNext(&cursor)) {
        if (!_vrkurunIsValidSelect(ptask))
            continue;
        // Only native SELECTs can be the reference, since only they read tablespace pages
        // themselves. The first one is kept, and apart from it the first one whose table has a
        // long tablespace.
        if (vrktaskIsNativeSelect(ptask)) {
            if (ptaskRef == nullptr)
                ptaskRef = ptask;
            if (ptaskRefLong == nullptr && _vrkurunHasLongTbs(_vrkurunSysTable(ptask)))
                ptaskRefLong = ptask;
        }
        olist* plistItems = _vrkurunOutputItems(ptask);
        if (plistItems == nullptr) {
            if (boLocalNo)
                for (uint32_t p = 0; p < ulNodes; p++)
                    obfSet(pbfWanted, p);
            continue;
        }
        // The bits of all items add up. A current-host item asks for each partition it covers, a
        // named-host item on its own host for those that have a node, and a remote-host item for
        // those whose node is local. For example, a remote-host item over partitions 1 and 3,
        // where only node 1 is flagged local, sets bit 1 alone.
        for (auto* pitem = static_cast<udbOutFile*>(plistItems->pitemTop); pitem != nullptr; pitem = pitem->next) {
            uint32_t ulKind = pitem->ulFlags & (UDB_OUT_CURRENT_HOST | UDB_OUT_REMOTE_HOST | UDB_OUT_NAMED_HOST);
            OASSERT(ulKind == UDB_OUT_CURRENT_HOST || ulKind == UDB_OUT_REMOTE_HOST || ulKind == UDB_OUT_NAMED_HOST);
            if (ulKind == UDB_OUT_CURRENT_HOST && !boLocalNo)
                continue;
            if (ulKind == UDB_OUT_NAMED_HOST && !_vrkurunIsThisHost(purunParam, pitem->pcharHostName))
                continue;
            for (uint32_t p = 0; p < ulNodes; p++) {
                if (!_vrkurunInItem(pitem->pbfParts, p))
                    continue;
                if (ulKind == UDB_OUT_CURRENT_HOST || _vrkurunHasNode(purunParam, p, ulKind == UDB_OUT_REMOTE_HOST))
                    obfSet(pbfWanted, p);
            }
        }
    }
    // A table with a long tablespace takes precedence, even over an earlier SELECT. Only its
    // catalog row names that tablespace, and with the first SELECT as reference the long
    // descriptors might never be fetched.
    if (ptaskRefLong != nullptr)
        ptaskRef = ptaskRefLong;
    uint32_t ulRc = 0;
    if (ptaskRef != nullptr) {
        SYSTABLES* ptable = _vrkurunSysTable(ptaskRef);
        OASSERT(ptable != NULL);
        // A missing partition atom gives an empty set here, not a full one, so the intersection is
        // then empty as well.
        vrkatom* patomParts = vrktaskInheritedAtom(ptaskRef, TOKEN_PARTS_TBS);
        obf* pbfParts = _vrkurunCopySet(
            patomParts != nullptr ? reinterpret_cast<obf*>(vrkatomGetValue(patomParts)) : nullptr, ulBits);
        if (pbfParts == nullptr) {
            ulRc = VRKURUN_RC_MEMORY;
        } else {
            obfAnd(pbfParts, pbfWanted, pbfParts);
            purunUnload->plistPartContainers = sysibmGetContainers(ptaskRef, ptable->TSNAME, pbfParts, &ulRc);
            obfDestroy(pbfParts);
        }
        if (ulRc == 0 && _vrkurunHasLongTbs(ptable)) {
            patomParts = vrktaskInheritedAtom(ptaskRef, TOKEN_PARTS_TBS_LONG);
            pbfParts = _vrkurunCopySet(
                patomParts != nullptr ? reinterpret_cast<obf*>(vrkatomGetValue(patomParts)) : nullptr, ulBits);
            if (pbfParts == nullptr) {
                ulRc = VRKURUN_RC_MEMORY;
            } else {
                obfAnd(pbfParts, pbfWanted, pbfParts);
                purunUnload->plistLongContainers = sysibmGetContainers(ptaskRef, ptable->LONG_TBSPACE, pbfParts, &ulRc);
                obfDestroy(pbfParts);
                // The check needs both lists, so it comes after the second fetch and only when
                // that succeeded.
                if (ulRc == 0)
                    ulRc = _vrkurunCheckLongTbs(ptable, purunUnload->plistPartContainers,
                                                purunUnload->plistLongContainers);
            }
        }
    }
    obfDestroy(pbfWanted);
    return ulRc;
}

// A linear search by partition number. Null means that there is no list or no descriptor for the
// partition, and callers treat both alike. The descriptor stays the property of the list.
ficcontTBS* _vrkurunGetPartContainers(olist* plistContainers, int32_t iPartition)
{
    if (plistContainers == nullptr)
        return nullptr;
    olistIterator it;
    olistIteratorInit(&it, plistContainers);
    while (olistIteratorNext(&it)) {
        auto* ptbs = static_cast<ficcontTBS*>(olistIteratorGetRef(&it));
        if (ptbs != nullptr && ptbs->iNumNode == iPartition)
            return ptbs;
    }
    return nullptr;
}

// A partition without a long descriptor of its own falls back on the data descriptor, so the
// result is not null as long as pData is not; pData is read first and must be valid.
ficcontTBS* _vrkurunGetLongContainers(olist* plistLong, ficcontTBS* pData)
{
    ficcontTBS* pLong = _vrkurunGetPartContainers(plistLong, pData->iNumNode);
    return pLong != nullptr ? pLong : pData;
}

// ---------------------------------------------------------------------------
// SELECTs with work here, and their groups.

int _vrkurunIsSelectConcerned(vrkurunUnload* purunUnload, vrktask* ptaskSelect, obf* pbfPart)
{
    vrkurunParam* purunParam = purunUnload->purunParam;
    uint32_t ulBits = obfGetSize(pbfPart);
    bool boNative = vrktaskIsNativeSelect(ptaskSelect) != 0;
    // A native SELECT reads pages through descriptors, so a partition without one is dropped here.
    // With a backup as the source this step is skipped, and a SELECT that goes through DB2 needs
    // no descriptor.
    if (boNative && purunUnload->ptaskBackup == nullptr)
        for (uint32_t p = 0; p < ulBits; p++)
            if (obfGet(pbfPart, p) &&
                _vrkurunGetPartContainers(purunUnload->plistPartContainers, static_cast<int32_t>(p)) == nullptr)
                obfClear(pbfPart, p);
    if (obfIsEmpty(pbfPart))
        return 0;
    bool boTarget = vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET) != nullptr;
    olist* plistItems = _vrkurunOutputItems(ptaskSelect);
    // Without OUTPUT items nothing narrows the set further: the SELECT keeps each partition left
    // so far. A TARGET is then only reported by a message.
    if (plistItems == nullptr) {
        if (boTarget)
            omsgsFMTEDO(vrku378i);
        return 1;
    }
    if (boTarget && !boNative)
        omsgsFMTEDO(vrku377i);
    // Collects the partitions taken by any of the items. It is kept apart from pbfPart because the
    // items are alternatives: intersecting pbfPart with one item after another would lose
    // partitions that only a later item takes.
    obf* pbfDone = _vrkurunCopySet(nullptr, ulBits);
    if (pbfDone == nullptr)
        return -1;
    bool boConcerned = false;
    for (auto* pitem = static_cast<udbOutFile*>(plistItems->pitemTop); pitem != nullptr; pitem = pitem->next) {
        uint32_t ulKind = pitem->ulFlags & (UDB_OUT_CURRENT_HOST | UDB_OUT_REMOTE_HOST | UDB_OUT_NAMED_HOST);
        OASSERT(ulKind == UDB_OUT_CURRENT_HOST || ulKind == UDB_OUT_REMOTE_HOST || ulKind == UDB_OUT_NAMED_HOST);
        bool boWhole = false;
        if (ulKind == UDB_OUT_CURRENT_HOST)
            boWhole = !_vrkurunLocalOnly(purunParam);
        else if (ulKind == UDB_OUT_NAMED_HOST)
            boWhole = _vrkurunIsThisHost(purunParam, pitem->pcharHostName);
        // Bits are set for the item's partitions even where the SELECT does not read them; the
        // intersection after the loop removes those. With pbfPart holding 0, 1 and 2 and a
        // current-host item over 2 and 3, pbfDone gets 2 and 3 and pbfPart ends with 2.
        for (uint32_t p = 0; p < ulBits; p++) {
            if (!_vrkurunInItem(pitem->pbfParts, p))
                continue;
            if (boWhole || (ulKind == UDB_OUT_REMOTE_HOST && obfGet(pbfPart, p) && _vrkurunHasNode(purunParam, p, 1))) {
                obfSet(pbfDone, p);
                boConcerned = true;
            }
        }
        // An item of this host over partitions the SELECT does not read still
        // concerns it: its group then has no partition.
        boConcerned |= boWhole;
    }
    if (boConcerned)
        obfAnd(pbfPart, pbfDone, pbfPart);
    obfDestroy(pbfDone);
    return boConcerned ? 1 : 0;
}

// Destruction callback of the group list, which must free the item itself. The link list holds
// mere references, so the links are destroyed one by one before it.
static void _vrkurunDestroyGrpSel(olist*, void* pitem)
{
    auto* pgrp = static_cast<vrkurunGrpSel*>(pitem);
    if (pgrp->plistRefLink != nullptr) {
        olistIterator it;
        olistIteratorInit(&it, pgrp->plistRefLink);
        while (olistIteratorNext(&it))
            vrkunloadDestroyLink(static_cast<vrkunloadLink*>(olistIteratorGetRef(&it)));
        olistDestroy(pgrp->plistRefLink);
    }
    if (pgrp->pbfPart != nullptr)
        obfDestroy(pgrp->pbfPart);
    pthread_mutex_destroy(&pgrp->mutex);
    free(pgrp);
}

static void* _vrkurunCloneGrpSel(olist*, void*)
{
    return nullptr; // groups are never copied
}

// Divides the CPUs by the table parts that run at once times the links each one feeds, and never
// gives less than 1. With 8 CPUs, a MAXTASK of 2, 4 partitions and 1 link, 2 parts run at once and
// each gets 4 threads; with 3 links the divisor is 6 and each gets 1. The product is taken in 64
// bits so that it cannot overflow.
int32_t _vrkurunThreadsPerPart(int32_t iNbCpu, int32_t iMaxTaskPart, int32_t iNbPart, int32_t iNbLink)
{
    // An empty partition set or a MAXTASK of 0 would divide by zero: one
    // table part at a time and one link count at least.
    uint32_t ulParts = static_cast<uint32_t>(iMaxTaskPart) < static_cast<uint32_t>(iNbPart)
                           ? static_cast<uint32_t>(iMaxTaskPart)
                           : static_cast<uint32_t>(iNbPart);
    if (ulParts == 0)
        ulParts = 1;
    uint64_t ullDivisor = static_cast<uint64_t>(ulParts) * static_cast<uint64_t>(iNbLink > 0 ? iNbLink : 1);
    uint64_t ullThreads = iNbCpu > 0 ? static_cast<uint64_t>(iNbCpu) / ullDivisor : 0;
    return ullThreads == 0 ? 1 : static_cast<int32_t>(ullThreads);
}

// The group the SELECT joins: the first native group of its table for a
// native SELECT; none for a SELECT through DB2, which forms its own.
static vrkurunGrpSel* _vrkurunFindGroup(olist* plistGrpSel, vrktask* ptaskSelect, bool boNative)
{
    if (!boNative)
        return nullptr;
    ochar* pcharName = vrktaskOwnText(ptaskSelect, TOKEN_TBNAME);
    ochar* pcharQualifier = vrktaskOwnText(ptaskSelect, TOKEN_TBQUALIFIER);
    // Both the name and the qualifier must match, and SELECTs of one table need not follow each
    // other in the task to share a group.
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(plistGrpSel->pitemTop); pgrp != nullptr; pgrp = pgrp->next)
        if (pgrp->boNative && _vrkurunSameName(pgrp->pcharTbName, pcharName) &&
            _vrkurunSameName(pgrp->pcharTbQualifier, pcharQualifier))
            return pgrp;
    return nullptr;
}

// The group enters the list only once it is complete, because from then on the list's destruction
// callback releases it. Until that point each failure path frees by hand what has been made so
// far.
static vrkurunGrpSel* _vrkurunNewGroup(olist* plistGrpSel, vrktask* ptaskSelect, bool boNative, uint32_t ulBits,
                                       uint32_t* pulRc)
{
    auto* pgrp = static_cast<vrkurunGrpSel*>(calloc(1, sizeof(vrkurunGrpSel)));
    if (pgrp == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    pgrp->boNative = boNative ? 1 : 0;
    pgrp->pcharTbName = vrktaskOwnText(ptaskSelect, TOKEN_TBNAME);
    pgrp->pcharTbQualifier = vrktaskOwnText(ptaskSelect, TOKEN_TBQUALIFIER);
    // Only a native group takes identifiers from the catalog row, which must therefore exist; for
    // a SELECT through DB2 they stay 0.
    if (boNative) {
        SYSTABLES* ptable = _vrkurunSysTable(ptaskSelect);
        OASSERT(ptable != NULL);
        pgrp->iFid = ptable->OBID;
        pgrp->iTid = ptable->TID;
    }
    pgrp->plistRefLink = olistCreateRef(nullptr, nullptr);
    if (pgrp->plistRefLink == nullptr) {
        free(pgrp);
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    pgrp->pbfPart = _vrkurunCopySet(nullptr, ulBits);
    if (pgrp->pbfPart == nullptr) {
        olistDestroy(pgrp->plistRefLink);
        free(pgrp);
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    // Initialised after the last step that can fail, so the failure paths above have no mutex to
    // destroy.
    pthread_mutex_init(&pgrp->mutex, nullptr);
    olistAppend(plistGrpSel, pgrp);
    return pgrp;
}

// Returns null only when the list or the run's partition set cannot be made. A later failure
// returns the list as far as it was built with *pulRc set, so the caller has to look at the code
// as well as the pointer and still destroy the list.
olist* _vrkurunCreateGrpSelList(vrkurunUnload* purunUnload, int32_t iHighest, uint32_t* pulRc)
{
    vrkurunParam* purunParam = purunUnload->purunParam;
    uint32_t ulBits = static_cast<uint32_t>(iHighest) + 1;
    *pulRc = 0;
    olist* plistGrpSel = olistCreate(sizeof(vrkurunGrpSel), _vrkurunCloneGrpSel, _vrkurunDestroyGrpSel);
    if (plistGrpSel == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    purunUnload->pbfPart = _vrkurunCopySet(nullptr, ulBits);
    if (purunUnload->pbfPart == nullptr) {
        olistDestroy(plistGrpSel);
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    bool boConcerned = false;
    vrktaskCursor cursor;
    vrktaskCursorInit(&cursor, purunUnload->ptaskUnload, vrktaskTokenName(TOKEN_SELECT), 1);
    for (vrktask* ptask = vrktaskCursorGet(&cursor); ptask != nullptr && *pulRc == 0;
         ptask = vrktaskCursorNext(&cursor)) {
        // The same SELECTs are passed over as in _vrkurunGetContainers, so no group is formed for
        // one whose outputs were not counted there.
        if (!_vrkurunIsValidSelect(ptask))
            continue;
        vrkatom* patomPart = vrktaskInheritedAtom(ptask, TOKEN_PART);
        // A fresh copy for each SELECT, because _vrkurunIsSelectConcerned clears bits in it and
        // the atom may be inherited by other SELECTs.
        obf* pbfPart = _vrkurunCopySet(
            patomPart != nullptr ? reinterpret_cast<obf*>(vrkatomGetValue(patomPart)) : nullptr, ulBits);
        if (pbfPart == nullptr) {
            *pulRc = VRKURUN_RC_MEMORY;
            break;
        }
        int iConcerned = _vrkurunIsSelectConcerned(purunUnload, ptask, pbfPart);
        if (iConcerned < 0)
            *pulRc = VRKURUN_RC_MEMORY;
        else if (iConcerned != 0) {
            boConcerned = true;
            bool boNative = vrktaskIsNativeSelect(ptask) != 0;
            OASSERT(boNative || vrktaskIsDb2Select(ptask));
            vrkurunGrpSel* pgrp = _vrkurunFindGroup(plistGrpSel, ptask, boNative);
            if (pgrp == nullptr)
                pgrp = _vrkurunNewGroup(plistGrpSel, ptask, boNative, ulBits, pulRc);
            if (pgrp != nullptr)
                *pulRc = _vrkurunAddSelectLinks(purunUnload, ptask, pbfPart, pgrp);
            // The unions for the run and for the group grow only once the links exist, so neither
            // holds a partition that no link reads.
            if (*pulRc == 0) {
                obfOr(purunUnload->pbfPart, pbfPart, purunUnload->pbfPart);
                obfOr(pgrp->pbfPart, pbfPart, pgrp->pbfPart);
            }
        }
        obfDestroy(pbfPart);
    }
    if (*pulRc != 0)
        return plistGrpSel;
    // Having nothing to do on this host is a message and not an error: the empty list is returned
    // with a code of 0.
    if (!boConcerned)
        omsgsFMTEDO(vrku398i, purunParam->pcharHost != nullptr ? ocharGetBuffer(purunParam->pcharHost) : "");
    purunUnload->iNbPart = static_cast<int32_t>(obfGetNbSet(purunUnload->pbfPart));
    // By group, MAXTASK group children run side by side: NBCPU is shared
    // among them as among the table parts of one group. (Four tables of a
    // tablespace at NBCPU 8 took no longer with 2 consumers each than with
    // 4, and 15 MB instead of 24.)
    int32_t iCpu = purunParam->iNbCpu;
    if (purunUnload->iMode == VRKURUN_BY_GRPSEL) {
        int32_t iAtOnce = std::min(std::max(purunParam->iMaxTaskGrpSel, 1), std::max(plistGrpSel->iItemCount, 1));
        // Three groups under a MAXTASK of 8 give 3 at once, so 8 CPUs become 2 for each group. The
        // division may reach 0, for instance 2 CPUs over 4 groups; _vrkurunThreadsPerPart then
        // still gives 1 thread.
        iCpu /= iAtOnce;
    }
    // A pass of its own after the grouping, because the share depends on the final partition and
    // link counts, which later SELECTs of the same table may still raise.
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(plistGrpSel->pitemTop); pgrp != nullptr; pgrp = pgrp->next) {
        pgrp->iNbPart = static_cast<int32_t>(obfGetNbSet(pgrp->pbfPart));
        int32_t iShare =
            _vrkurunThreadsPerPart(iCpu, purunParam->iMaxTaskPart, pgrp->iNbPart, pgrp->plistRefLink->iItemCount);
        // Threads beyond what the files of a table part can use are cut off here; the trace below
        // tells when that happened.
        pgrp->iNbThread = iShare < VRKURUN_FILE_CONSUMERS ? iShare : VRKURUN_FILE_CONSUMERS;
        if (iShare > pgrp->iNbThread)
            OMSGS_TRACE("NBCPU gives %d consumer threads a table part; its files take %d\n", iShare, pgrp->iNbThread);
        OMSGS_TRACE("Group %.*s: %d partitions, %d links, %d consumer threads\n",
                    pgrp->pcharTbName != nullptr ? pgrp->pcharTbName->iSizeUsed : 0,
                    pgrp->pcharTbName != nullptr ? ocharGetBuffer(pgrp->pcharTbName) : "", pgrp->iNbPart,
                    pgrp->plistRefLink->iItemCount, pgrp->iNbThread);
    }
    return plistGrpSel;
}

void _vrkurunDestroyGrpSelList(olist* plistGrpSel)
{
    if (plistGrpSel != nullptr)
        olistDestroy(plistGrpSel);
}

// ---------------------------------------------------------------------------
// Records of the children and table parts.

vrkurunUnloadGrpSel* _vrkurunCreateUnloadGrpSel(vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel, uint32_t* pulRc)
{
    auto* p = static_cast<vrkurunUnloadGrpSel*>(calloc(1, sizeof(vrkurunUnloadGrpSel)));
    if (p == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    p->purunUnload = purunUnload;
    p->purunGrpSel = purunGrpSel;
    return p;
}

// Releases the record and its sync but not the group, which belongs to the group list.
// _vrkurunUnloadGrpSelDB2 ends by calling this on the record it was given, so that record must not
// be used afterwards.
void _vrkurunDestroyUnloadGrpSel(vrkurunUnloadGrpSel* purunUnloadGrpSel)
{
    if (purunUnloadGrpSel == nullptr)
        return;
    _vrkurunDestroySync(purunUnloadGrpSel->psync);
    free(purunUnloadGrpSel);
}

// The iPartition argument is a position in the node array, while the record stores the partition
// number found at that position. The sync and the container pointers start null and must be set
// before _vrkurunCreateTablePartFromPart copies them.
vrkurunUnloadPart* _vrkurunCreateUnloadPart(vrkurunUnload* purunUnload, int32_t iPartition, int32_t iIndex,
                                            uint32_t* pulRc)
{
    OASSERT(iPartition >= 0 && iPartition < purunUnload->purunParam->iNbNode);
    auto* p = static_cast<vrkurunUnloadPart*>(calloc(1, sizeof(vrkurunUnloadPart)));
    if (p == nullptr) {
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    // Made before the fork, so that the child allocates nothing to keep its word.
    int32_t iNbGroup = purunUnload->plistGrpSel != nullptr ? purunUnload->plistGrpSel->iItemCount : 0;
    // One slot for each group, and at least one: calloc of zero elements may return null, which
    // would be taken for a lack of memory.
    p->apgrpWhole = static_cast<vrkurunGrpSel**>(calloc(static_cast<size_t>(std::max(iNbGroup, 1)), sizeof(void*)));
    if (p->apgrpWhole == nullptr) {
        free(p);
        *pulRc = VRKURUN_RC_MEMORY;
        return nullptr;
    }
    p->purunUnload = purunUnload;
    p->iPartition = purunUnload->purunParam->anode[iPartition].iPartition;
    p->iIndex = iIndex;
    return p;
}

void _vrkurunDestroyUnloadPart(vrkurunUnloadPart* purunUnloadPart)
{
    if (purunUnloadPart == nullptr)
        return;
    _vrkurunDestroySync(purunUnloadPart->psync);
    free(purunUnloadPart->apgrpWhole);
    free(purunUnloadPart);
}

// Links of the group whose partitions hold the partition; with pboLong, notes
// whether one of them belongs to a native SELECT with a long tablespace.
static int32_t _vrkurunCountLinks(vrkurunGrpSel* purunGrpSel, int32_t iPartition, bool* pboLong)
{
    int32_t n = 0;
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        // The link's own set is tested because the group's is a union. With one link over
        // partitions 0 and 1 and another over 1 alone, partition 0 counts 1 link and partition 1
        // counts 2.
        if (!obfGet(plink->pbfPart, static_cast<uint32_t>(iPartition)))
            continue;
        n++;
        // The flag is only ever raised here, so the caller sets it to false beforehand.
        if (pboLong != nullptr && vrktaskIsNativeSelect(plink->ptaskSelect)) {
            SYSTABLES* ptable = _vrkurunSysTable(plink->ptaskSelect);
            OASSERT(ptable != NULL);
            *pboLong |= _vrkurunHasLongTbs(ptable) != 0;
        }
    }
    return n;
}

// Text of a name, none giving an empty one.
static std::string _vrkurunText(const ochar* pchar)
{
    return pchar != nullptr ? std::string(ocharGetBuffer(pchar), static_cast<size_t>(std::max(pchar->iSizeUsed, 0)))
                            : std::string();
}

// A partition of the group whose tablespace has no descriptor on this host:
// the rows it holds would be missing from a run that goes on, so the error
// names the tablespace, the table, the partition and the host.
[[nodiscard]] static uint32_t _vrkurunNoContainers(vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel,
                                                   int32_t iPartition)
{
    const SYSTABLES* ptable = nullptr;
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    // The first link is enough to find the tablespace, since the links of a native group all read
    // the same table. Without a link the tablespace name is left empty.
    if (olistIteratorNext(&it))
        ptable = _vrkurunSysTable(static_cast<vrkunloadLink*>(olistIteratorGetRef(&it))->ptaskSelect);
    // Gives a text such as TS1 OF TABLE S.T (PARTITION 2 ON HOST H).
    std::string strWhere = (ptable != nullptr ? _vrkurunText(ptable->TSNAME) : std::string()) + " OF TABLE " +
                           _vrkurunText(purunGrpSel->pcharTbQualifier) + "." + _vrkurunText(purunGrpSel->pcharTbName) +
                           " (PARTITION " + std::to_string(iPartition) + " ON HOST " +
                           _vrkurunText(purunUnload->purunParam->pcharHost) + ")";
    std::string strDb = _vrkurunText(vrktaskInheritedText(purunUnload->ptaskUnload, TOKEN_DBNAME));
    return orcFail(VRKURUN_RC_NO_CONTAINERS, vrku343e, strWhere.c_str(), strDb.c_str());
}

// Null has two meanings: with *pulRc untouched, no link of the group reads this partition; with a
// code in it, the creation failed. The caller therefore clears the code before the call.
vrkurunTablePart* _vrkurunCreateTablePartFromGrpSel(vrkurunUnloadGrpSel* purunUnloadGrpSel, int32_t iPartition,
                                                    int32_t iIndex, uint32_t* pulRc)
{
    vrkurunUnload* purunUnload = purunUnloadGrpSel->purunUnload;
    vrkurunGrpSel* purunGrpSel = purunUnloadGrpSel->purunGrpSel;
    bool boLong = false;
    int32_t n = _vrkurunCountLinks(purunGrpSel, iPartition, &boLong);
    if (n == 0)
        return nullptr;
    auto* ppart = static_cast<vrkurunTablePart*>(calloc(1, sizeof(vrkurunTablePart)));
    if (ppart == nullptr) {
        *pulRc = orcFail(VRKURUN_RC_MEMORY, vrku430e);
        return nullptr;
    }
    ppart->purunUnload = purunUnload;
    ppart->psync = purunUnloadGrpSel->psync;
    ppart->purunGrpSel = purunGrpSel;
    ppart->iPartition = iPartition;
    ppart->iIndex = iIndex;
    ppart->punload = vrkunloadCreate(iPartition, purunGrpSel->iNbThread, n, 0, pulRc);
    if (ppart->punload == nullptr) {
        // Only memory, said already: the creation's code is the caller's.
        (void)_vrkurunDestroyTablePart(ppart);
        return nullptr;
    }
    ppart->pPartContainers = _vrkurunGetPartContainers(purunUnload->plistPartContainers, iPartition);
    if (ppart->pPartContainers == nullptr) {
        *pulRc = _vrkurunNoContainers(purunUnload, purunGrpSel, iPartition);
        (void)_vrkurunDestroyTablePart(ppart);
        return nullptr;
    }
    // Long containers are set only when a link needs them, and stay null otherwise.
    if (purunUnload->plistLongContainers != nullptr && boLong)
        ppart->pLongContainers = _vrkurunGetLongContainers(purunUnload->plistLongContainers, ppart->pPartContainers);
    return ppart;
}

// Counterpart of _vrkurunCreateTablePartFromGrpSel for a partition child, which goes through
// several groups with the same containers. They are copied from the partition's record and not
// looked up again. Null with *pulRc untouched again means that the group has no link for this
// partition.
vrkurunTablePart* _vrkurunCreateTablePartFromPart(vrkurunUnloadPart* purunUnloadPart, vrkurunGrpSel* purunGrpSel,
                                                  uint32_t* pulRc)
{
    int32_t n = _vrkurunCountLinks(purunGrpSel, purunUnloadPart->iPartition, nullptr);
    if (n == 0)
        return nullptr;
    auto* ppart = static_cast<vrkurunTablePart*>(calloc(1, sizeof(vrkurunTablePart)));
    if (ppart == nullptr) {
        *pulRc = orcFail(VRKURUN_RC_MEMORY, vrku430e);
        return nullptr;
    }
    ppart->purunUnload = purunUnloadPart->purunUnload;
    ppart->psync = purunUnloadPart->psync;
    ppart->purunGrpSel = purunGrpSel;
    ppart->iPartition = purunUnloadPart->iPartition;
    ppart->iIndex = purunUnloadPart->iIndex;
    ppart->pPartContainers = purunUnloadPart->pPartContainers;
    ppart->pLongContainers = purunUnloadPart->pLongContainers;
    // One consumer thread, the same count that _vrkurunInitWriter gives the writers when the run
    // is by partition.
    ppart->punload = vrkunloadCreate(ppart->iPartition, 1, n, 0, pulRc);
    if (ppart->punload == nullptr) {
        // Only memory, said already: the creation's code is the caller's.
        (void)_vrkurunDestroyTablePart(ppart);
        return nullptr;
    }
    return ppart;
}

// Frees only the unload unit and the record. The descriptors belong to the container lists, and
// the sync to the child's record, which other table parts may share.
uint32_t _vrkurunDestroyTablePart(vrkurunTablePart* purunTablePart)
{
    if (purunTablePart == nullptr)
        return 0;
    uint32_t ulRc = vrkunloadDestroy(purunTablePart->punload);
    free(purunTablePart);
    return ulRc;
}

// ---------------------------------------------------------------------------
// Writers of the groups.

uint32_t _vrkurunInitWriter(vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel)
{
    // By group the producers are threads of the group child, whose writers
    // live in its memory; by partition they are forked partition children,
    // which reach writers made in shared memory before the forks.
    bool boShared = purunUnload->iMode == VRKURUN_BY_PART;
    int32_t iNbThread = boShared ? 1 : purunGrpSel->iNbThread;
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        // The thread count must agree with the one given to vrkunloadCreate for the table parts:
        // iNbThread by group, 1 by partition.
        uint32_t ulRc = vrkunloadInitLink(plink, boShared ? 1 : 0, iNbThread, purunUnload->purunParam->pcharHost);
        if (ulRc != 0)
            return orcFail(ulRc, vrku393e);
    }
    return 0;
}

// The group's links stopped, their writers told of an error first when
// boError is 1.
[[nodiscard]] static uint32_t _vrkurunStopLinks(vrkurunGrpSel* purunGrpSel, int32_t boError)
{
    // Every link is stopped, also after one failed: the writers of the others
    // would otherwise keep their threads and their shared memory.
    uint32_t ulRc = 0;
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        uint32_t ulStop = vrkunloadStopLink(plink, boError);
        ulRc = orcJoin(ulRc, ulStop);
    }
    return ulRc;
}

// Work that ended at level 4 or below still leaves whole files; anything above, such as level 8,
// has the links stopped as failed.
uint32_t _vrkurunStopWriter(vrkurunGrpSel* purunGrpSel, uint32_t ulRcWork)
{
    // After an interrupt of this process no file is reported whole: the
    // interrupt named those it left.
    bool boError = orcLevel(ulRcWork) > 4 || osignalInterrupted() != 0;
    return _vrkurunStopLinks(purunGrpSel, boError ? 1 : 0);
}

// A link keeps its count on its first writer, the one memory of the link that
// the partition children share with their parent.
static vrkasw* _vrkurunCountingWriter(const vrkunloadLink* plink)
{
    return plink->apasw != nullptr && plink->iNbAsw > 0 ? plink->apasw[0] : nullptr;
}

// Called for a partition whose rows of this group are complete. Links that do not read the
// partition are passed over, since _vrkurunGroupConfirmed does not expect a word for them either.
// Its test is for equality, so a partition should confirm a group only once.
void _vrkurunConfirmGroup(vrkurunGrpSel* purunGrpSel, int32_t iPartition)
{
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        vrkasw* pasw = _vrkurunCountingWriter(plink);
        if (pasw != nullptr && obfGet(plink->pbfPart, static_cast<uint32_t>(iPartition)))
            vrkaswConfirm(pasw);
    }
}

static bool _vrkurunGroupConfirmed(const vrkurunUnload* purunUnload, const vrkurunGrpSel* purunGrpSel)
{
    const vrkurunParam* purunParam = purunUnload->purunParam;
    // ul indexes both the run's set and the node array, so the smaller size is the limit.
    uint32_t ulBits = std::min(obfGetSize(purunUnload->pbfPart), static_cast<uint32_t>(purunParam->iNbNode));
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        vrkasw* pasw = _vrkurunCountingWriter(plink);
        if (pasw == nullptr)
            return false;
        // Every partition of the run that the link reads, numbered as its
        // partition child numbers it, must have confirmed it.
        int32_t iWanted = 0;
        for (uint32_t ul = 0; ul < ulBits; ul++)
            if (obfGet(purunUnload->pbfPart, ul) &&
                obfGet(plink->pbfPart, static_cast<uint32_t>(purunParam->anode[ul].iPartition)))
                iWanted++;
        // With a run over partitions 0, 1 and 2 and a link that reads 1 and 2, exactly 2
        // confirmations are wanted. A single link that differs makes the whole group unconfirmed.
        // A link that reads no partition of the run wants 0 and passes without a word.
        if (vrkaswConfirmed(pasw) != iWanted)
            return false;
    }
    return true;
}

// Unlike _vrkurunStopWriter, this judges the group by its own confirmations: after a failure
// elsewhere in the run, a group that each of its partitions confirmed still keeps its files. The
// verdict goes to *pboWhole whatever the stop returns.
uint32_t _vrkurunStopConfirmedWriter(const vrkurunUnload* purunUnload, vrkurunGrpSel* purunGrpSel, uint32_t ulRcRun,
                                     bool* pboWhole)
{
    // Counted before the stop, which releases the writers' memory. After an
    // interrupt no file is whole: the interrupt named those it left.
    *pboWhole = osignalInterrupted() == 0 && _vrkurunGroupConfirmed(purunUnload, purunGrpSel);
    uint32_t ulRc = _vrkurunStopLinks(purunGrpSel, *pboWhole ? 0 : 1);
    // A partition child confirms every group that ended mild, so a missing
    // word comes after a failure the run already holds. Should one ever come
    // without, the files the stop dropped are named: no loss is silent.
    if (*pboWhole || orcLevel(ulRcRun) > 4 || osignalInterrupted() != 0)
        return ulRc;
    olistIterator it;
    olistIteratorInit(&it, purunGrpSel->plistRefLink);
    while (olistIteratorNext(&it)) {
        auto* plink = static_cast<vrkunloadLink*>(olistIteratorGetRef(&it));
        // One message for each link, naming the first of its files; the question mark remains when
        // the link lists none.
        const char* pzcFile = "?";
        if (plink->plistFile != nullptr) {
            olistIterator itFile;
            olistIteratorInit(&itFile, plink->plistFile);
            if (olistIteratorNext(&itFile))
                pzcFile = ocharGetBuffer(static_cast<ochar*>(olistIteratorGetRef(&itFile)));
        }
        uint32_t ulLoss = orcFail(VRKURUN_RC_UNCONFIRMED, vrku347e, "unload", pzcFile,
                                  "not every partition reported its rows complete");
        ulRc = orcJoin(ulRc, ulLoss);
    }
    return ulRc;
}

// Ends at the first group that fails, so the groups after it have no writers started. By partition
// this has to run before the children are forked, or they would not share the writers' memory.
uint32_t _vrkurunInitWriterList(vrkurunUnload* purunUnload)
{
    OASSERT(purunUnload->plistGrpSel != NULL);
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        uint32_t ulRc = _vrkurunInitWriter(purunUnload, pgrp);
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

// All groups are stopped, even after one fails, and their codes are joined. The same work code
// applies to each of them, so one failure above level 4 marks the files of all groups as failed.
uint32_t _vrkurunStopWriterList(vrkurunUnload* purunUnload, uint32_t ulRcWork)
{
    OASSERT(purunUnload->plistGrpSel != NULL);
    uint32_t ulRc = 0;
    for (auto* pgrp = static_cast<vrkurunGrpSel*>(purunUnload->plistGrpSel->pitemTop); pgrp != nullptr;
         pgrp = pgrp->next) {
        uint32_t ulStop = _vrkurunStopWriter(pgrp, ulRcWork);
        ulRc = orcJoin(ulRc, ulStop);
    }
    return ulRc;
}
