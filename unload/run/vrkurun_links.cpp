// The choice of a SELECT's links: how its partitions map onto output files.
// Without OUTPUT everything goes to standard output; a TARGET splits the rows
// by the partition of a target table; otherwise the kind of the first output
// item decides between one file for all partitions and one per partition, and
// DISTINCT_PARTS between one link for all items and one per item of this host.
#include "vrkurun_int.h"

#include "oassert.h"
#include "obf.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "vrk3token.h"
#include "vrk3udb.h"
#include "vrk3unload.h"
#include "vrkatom.h"
#include "vrktask.h"

#include <cstring>

OMSGS_MODULE("$URUN", nullptr);

static void* _vrkurunCloneString(void* pchar)
{
    return ocharClone(static_cast<ochar*>(pchar));
}

static void _vrkurunDestroyString(void* pchar)
{
    ocharDestroy(static_cast<ochar*>(pchar));
}

// Appends an owned copy of the string; false when memory is short.
static bool _vrkurunAddCopy(olist* plist, const ochar* pchar)
{
    ochar* pcharCopy = ocharClone(pchar);
    if (pcharCopy == nullptr)
        return false;
    olistRefItem* pitem = olistCreateRefItem(plist, OLIST_REF_OWNED, pcharCopy);
    if (pitem == nullptr) {
        ocharDestroy(pcharCopy);
        return false;
    }
    olistAppend(plist, pitem);
    return true;
}

// The file names and directories of the items from pitemFirst, all of them
// or that one alone. The directory list is none when no item has one.
static bool _vrkurunItemLists(udbOutFile* pitemFirst, bool boAll, olist** pplistFile, olist** pplistDir)
{
    *pplistFile = olistCreateRef(_vrkurunCloneString, _vrkurunDestroyString);
    *pplistDir = olistCreateRef(_vrkurunCloneString, _vrkurunDestroyString);
    bool boOk = *pplistFile != nullptr && *pplistDir != nullptr;
    for (udbOutFile* pitem = pitemFirst; boOk && pitem != nullptr; pitem = boAll ? pitem->next : nullptr) {
        boOk = _vrkurunAddCopy(*pplistFile, pitem->pcharFileName);
        if (boOk && pitem->plistDirs != nullptr) {
            olistIterator it;
            olistIteratorInit(&it, pitem->plistDirs);
            while (boOk && olistIteratorNext(&it))
                boOk = _vrkurunAddCopy(*pplistDir, static_cast<ochar*>(olistIteratorGetRef(&it)));
        }
    }
    if (boOk && (*pplistDir)->iItemCount == 0) {
        olistDestroy(*pplistDir);
        *pplistDir = nullptr;
    }
    if (!boOk) {
        if (*pplistFile != nullptr)
            olistDestroy(*pplistFile);
        if (*pplistDir != nullptr)
            olistDestroy(*pplistDir);
        *pplistFile = *pplistDir = nullptr;
    }
    return boOk;
}

// 1 when the item's output is written on this host.
static bool _vrkurunItemConcerns(const vrkurunParam* purunParam, const udbOutFile* pitem, const obf* pbfPart)
{
    switch (pitem->ulFlags & (UDB_OUT_CURRENT_HOST | UDB_OUT_REMOTE_HOST | UDB_OUT_NAMED_HOST)) {
    case UDB_OUT_CURRENT_HOST: return !_vrkurunLocalOnly(purunParam);
    case UDB_OUT_REMOTE_HOST:
        for (uint32_t p = 0; p < obfGetSize(pbfPart); p++)
            if (obfGet(pbfPart, p) && _vrkurunInItem(pitem->pbfParts, p) && _vrkurunHasNode(purunParam, p, 1))
                return true;
        return false;
    case UDB_OUT_NAMED_HOST: return _vrkurunIsThisHost(purunParam, pitem->pcharHostName) != 0;
    default: OASSERT(!"output item of no host kind"); return false;
    }
}

[[nodiscard]] static uint32_t _vrkurunAddLink(vrkurunGrpSel* purunGrpSel, int32_t iType, vrktask* ptaskSelect,
                                              obf* pbfPart, int32_t iMaxTask, olist* plistFile, olist* plistDir)
{
    uint32_t ulRc = 0;
    vrkunloadLink* plink = vrkunloadCreateLink(iType, ptaskSelect, pbfPart, iMaxTask, plistFile, plistDir, &ulRc);
    if (plink == nullptr)
        return ulRc;
    olistRefItem* pitem = olistCreateRefItem(purunGrpSel->plistRefLink, 0, plink);
    if (pitem == nullptr) {
        vrkunloadDestroyLink(plink);
        return VRKURUN_RC_MEMORY;
    }
    olistAppend(purunGrpSel->plistRefLink, pitem);
    OMSGS_TRACE("Link of type %d over %u partitions\n", iType, obfGetNbSet(pbfPart));
    return 0;
}

// One link with all items over the set, or one per item of this host over the
// item's partitions among those this host reads here (the other ones belong
// to other hosts or to no partition this SELECT reads).
[[nodiscard]] static uint32_t _vrkurunAddItemLinks(vrkurunUnload* purunUnload, int32_t iType, vrktask* ptaskSelect,
                                                   obf* pbfPart, olist* plistItems, bool boDistinct,
                                                   vrkurunGrpSel* purunGrpSel)
{
    vrkurunParam* purunParam = purunUnload->purunParam;
    auto* pitemFirst = static_cast<udbOutFile*>(plistItems->pitemTop);
    olist *plistFile, *plistDir;
    if (!boDistinct) {
        if (!_vrkurunItemLists(pitemFirst, true, &plistFile, &plistDir))
            return VRKURUN_RC_MEMORY;
        return _vrkurunAddLink(purunGrpSel, iType, ptaskSelect, pbfPart, purunParam->iMaxTaskPart, plistFile, plistDir);
    }
    for (udbOutFile* pitem = pitemFirst; pitem != nullptr; pitem = pitem->next) {
        if (!_vrkurunItemConcerns(purunParam, pitem, pbfPart))
            continue;
        obf* pbfItem = _vrkurunCopySet(pitem->pbfParts, obfGetSize(pbfPart));
        if (pbfItem == nullptr)
            return VRKURUN_RC_MEMORY;
        if (pitem->pbfParts == nullptr)
            obfSetAll(pbfItem);
        obfAnd(pbfItem, pbfPart, pbfItem);
        uint32_t ulRc = _vrkurunItemLists(pitem, false, &plistFile, &plistDir)
                            ? _vrkurunAddLink(purunGrpSel, iType, ptaskSelect, pbfItem, purunParam->iMaxTaskPart,
                                              plistFile, plistDir)
                            : VRKURUN_RC_MEMORY;
        obfDestroy(pbfItem);
        if (ulRc != 0)
            return ulRc;
    }
    return 0;
}

static bool _vrkurunDistinctParts(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_DISTINCT_PARTS);
    OASSERT(patom != NULL);
    return static_cast<int32_t>(vrkatomGetValue(patom)) != EBCDIC_NO;
}

uint32_t _vrkurunAddSelectLinks(vrkurunUnload* purunUnload, vrktask* ptaskSelect, obf* pbfPart,
                                vrkurunGrpSel* purunGrpSel)
{
    vrkurunParam* purunParam = purunUnload->purunParam;
    olist* plistItems = _vrkurunOutputItems(ptaskSelect);
    bool boNative = vrktaskIsNativeSelect(ptaskSelect) != 0;
    if (plistItems == nullptr) {
        olist* plistFile = olistCreateRef(_vrkurunCloneString, _vrkurunDestroyString);
        ochar* pcharStdout = ocharCreateFromFixed("stdout", 6, 850);
        olistRefItem* pitem = plistFile != nullptr && pcharStdout != nullptr
                                  ? olistCreateRefItem(plistFile, OLIST_REF_OWNED, pcharStdout)
                                  : nullptr;
        if (pitem == nullptr) {
            if (pcharStdout != nullptr)
                ocharDestroy(pcharStdout);
            if (plistFile != nullptr)
                olistDestroy(plistFile);
            return VRKURUN_RC_MEMORY;
        }
        olistAppend(plistFile, pitem);
        return _vrkurunAddLink(purunGrpSel, VRKUNLOAD_T_AGGREGATE, ptaskSelect, pbfPart, purunParam->iMaxTaskPart,
                               plistFile, nullptr);
    }
    if (boNative && vrktaskOwnAtom(ptaskSelect, TOKEN_TARGET) != nullptr)
        return _vrkurunAddItemLinks(purunUnload, VRKUNLOAD_T_REPART, ptaskSelect, pbfPart, plistItems,
                                    _vrkurunDistinctParts(ptaskSelect), purunGrpSel);
    if (boNative) {
        auto* pitemFirst = static_cast<udbOutFile*>(plistItems->pitemTop);
        int32_t iType = (pitemFirst->ulFlags & UDB_OUT_REMOTE_HOST) ? VRKUNLOAD_T_SEPARATE : VRKUNLOAD_T_AGGREGATE;
        return _vrkurunAddItemLinks(purunUnload, iType, ptaskSelect, pbfPart, plistItems,
                                    _vrkurunDistinctParts(ptaskSelect), purunGrpSel);
    }
    return _vrkurunAddItemLinks(purunUnload, VRKUNLOAD_T_AGGREGATE, ptaskSelect, pbfPart, plistItems, false,
                                purunGrpSel);
}
