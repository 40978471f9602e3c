// The control step's entry and its walk over the UNLOAD tasks of a request: the
// LOAD options merged down the tree, the catalog collected and the requests
// expanded, then every UNLOAD checked in turn until one fails above level 4.
// Also the helpers of tasks and atoms that the step's sources share.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "ocnvft.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "ostack.h"
#include "vrk3config.h"
#include "vrk3sqlcat.h"
#include "vrk3stats.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrknode_check.h"
#include "vrkparm.h"
#include "vrktask.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// Room of the stack of maximum return codes; it grows as needed.
constexpr uint32_t _CTRL_MAXRC_ROOM = 5;
// Width of a framed line of a SELECT text.
constexpr int _CTRL_FRAME_WIDTH = 67;
// Room of a LOADOPT text before it grows.
constexpr int _CTRL_LOADOPT_ROOM = 100;

const vrkcontrolServices _servicesNone = {};

// The descriptors of result columns that DB2 describes come from the SELECT
// language; the catalog module below it reaches them through this table.
void* _ctrlColCreate(int32_t iIndex, const char* pzcName, int16_t sSqlType, uint32_t ulSize, int16_t sDigits,
                     uint32_t ulOctetLength, int32_t iNullable, uint16_t usCcsid, int32_t iUnnamed, int32_t* piLobCount)
{
    return vrkcolCreateFromColDescription(iIndex, pzcName, sSqlType, ulSize, sDigits, ulOctetLength, iNullable, usCcsid,
                                          iUnnamed, piLobCount);
}
void* _ctrlColClone(const void* pcol)
{
    return vrkcolClone(static_cast<const VRKCOL*>(pcol));
}
void _ctrlColDestroy(void* pcol)
{
    vrkcolDestroy(static_cast<VRKCOL*>(pcol));
}
void _ctrlColForm(const void* pv, sqlcatColumnForm* pform)
{
    const auto* pcol = static_cast<const VRKCOL*>(pv);
    pform->iType = static_cast<int32_t>(pcol->ulType);
    pform->iLength = pcol->iLength;
    pform->ulSubType = pcol->ulSubType;
    pform->usCcsid = pcol->usCcsid;
    pform->iNumeroDb2 = pcol->iNumeroDb2;
}
const sqlcatColumnOps _opsColumn = {_ctrlColCreate, _ctrlColClone, _ctrlColDestroy, _ctrlColForm};

// The loaders leave their records without a kind, so that releasing one chain
// never frees records that other chains or tasks still use: the kinds are
// given here, at the end of the run.
void _ctrlReleaseTable(SYSTABLES* ptable)
{
    ptable->header.Obid = OSYSIBM_OBID_SYSTABLES;
    ptable->header.Flag = 5;
    if (ptable->COLUMNS_CHILD != nullptr)
        for (void* p = ptable->COLUMNS_CHILD->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext) {
            static_cast<osysibmHeader*>(p)->Obid = OSYSIBM_OBID_SYSCOLUMNS;
            static_cast<osysibmHeader*>(p)->Flag = 1;
        }
}

void _ctrlReleaseTablespaces(ochaine* pchaine)
{
    for (void* p = pchaine->pitemTop; p != nullptr; p = static_cast<osysibmHeader*>(p)->ItemNext) {
        auto* ptbs = static_cast<SYSTABLESPACE*>(p);
        ptbs->header.Obid = OSYSIBM_OBID_SYSTABLESPACE;
        ptbs->header.Flag = 2;
        if (ptbs->TABLES_CHILD != nullptr)
            for (void* pt = ptbs->TABLES_CHILD->pitemTop; pt != nullptr; pt = static_cast<osysibmHeader*>(pt)->ItemNext)
                _ctrlReleaseTable(static_cast<SYSTABLES*>(pt));
    }
    ochaineDestroy(pchaine);
}

// Clears every LOB atom of the tree that holds the list.
void _ctrlForgetLobList(vrktask* ptask, const olist* plist)
{
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_LOB);
    if (patom != nullptr && patom->ulAtomType == AT_OLIST && patom->value.plist == plist)
        patom->value.plist = nullptr;
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        _ctrlForgetLobList(psub, plist);
}

// Releases the LOB path lists of the tree: their atoms do not own them (copies
// of a task share its list), so each is released once, and its atoms forget
// it. Allocates nothing, so that a tree can be released when memory is out.
void _ctrlReleaseLobLists(vrktask* ptaskRoot, vrktask* ptask)
{
    vrkatom* patom = vrktaskOwnAtom(ptask, TOKEN_LOB);
    if (patom != nullptr && patom->ulAtomType == AT_OLIST && patom->value.plist != nullptr) {
        olist* plist = patom->value.plist;
        _ctrlForgetLobList(ptaskRoot, plist);
        for (auto* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
            if (pref->pRef != nullptr)
                udbLobPathDestroy(static_cast<udbLobPath*>(pref->pRef));
        olistDestroy(plist);
    }
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        _ctrlReleaseLobLists(ptaskRoot, psub);
}

// Prints the held-back messages of each SELECT of the task.
void _ctrlFlushSelects(vrktask* ptask)
{
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        if (ctrlIsNamed(psub, TOKEN_SELECT)) {
            omsgsRestaureDefered(psub->pstackDefered);
            psub->pstackDefered = nullptr;
            omsgsFlushDefered();
        }
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers.

bool ctrlIsNamed(const vrktask* ptask, int iSlot)
{
    return ptask != nullptr && ptask->pname == vrktaskTokenName(iSlot);
}

vrktask* ctrlFindSubTask(vrktask* ptask, int iSlot)
{
    ochaine* pchaine = ptask != nullptr ? vrktaskGetSubTasks(ptask) : nullptr;
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        if (ctrlIsNamed(psub, iSlot))
            return psub;
    return nullptr;
}

bool ctrlAdd(vrktask* ptask, vrkatom* patom)
{
    if (patom == nullptr)
        return false;
    if (vrktaskAddAtom(ptask, patom) != 0) {
        vrkatomDestroy(patom);
        return false;
    }
    return true;
}

bool ctrlReplace(vrktask* ptask, vrkatom* patom)
{
    if (patom == nullptr)
        return false;
    vrkatomDestroy(vrktaskRemoveAtom(ptask, patom->pname));
    return ctrlAdd(ptask, patom);
}

bool ctrlAddInteger(vrktask* ptask, int iSlot, int32_t iValue)
{
    return ctrlAdd(ptask, vrkatomCreateInteger(vrktaskTokenName(iSlot), iValue, nullptr, nullptr));
}

bool ctrlAddText(vrktask* ptask, int iSlot, const std::string& str, uint16_t usCcsid)
{
    ochar* pchar = ocharCreateFromFixed(str.data(), static_cast<int>(str.size()), usCcsid);
    if (pchar == nullptr)
        return false;
    vrkatom* patom = vrkatomCreateChar(vrktaskTokenName(iSlot), pchar, nullptr, nullptr);
    if (patom == nullptr) {
        ocharDestroy(pchar);
        return false;
    }
    return ctrlAdd(ptask, patom);
}

namespace {
void* _ctrlColCloneItem(ochaine*, void* pcol)
{
    return vrkcolClone(static_cast<const VRKCOL*>(pcol));
}
} // namespace

ochaine* ctrlColumnChain()
{
    ochaine* pchaine = ochaineCreate(0, _ctrlColCloneItem, vrkcolDestroyChaineItem);
    if (pchaine != nullptr)
        pchaine->procPrintItem = vrkcolChainePrintServices;
    return pchaine;
}

void ctrlFreeBf(obf* pbf)
{
    if (pbf != nullptr)
        obfDestroy(pbf);
}

std::string ctrlText(const ochar* pchar)
{
    if (pchar == nullptr || pchar->iSizeUsed <= 0)
        return {};
    return std::string(ocharGetBuffer(pchar), static_cast<size_t>(pchar->iSizeUsed));
}

std::string ctrlAtomText(const vrkatom* patom)
{
    if (patom == nullptr || patom->ulAtomType != AT_OCHAR)
        return {};
    return ctrlText(patom->value.pchar);
}

bool ctrlSameName(const ochar* pcharA, const ochar* pcharB)
{
    if (pcharA == nullptr || pcharB == nullptr)
        return pcharA == pcharB;
    return ocharCompare(pcharA, pcharB, ' ') == 0;
}

std::string ctrlDelimited(const std::string& strName, char cDelimiter)
{
    std::string str(1, cDelimiter);
    for (char c : strName) {
        if (c == cDelimiter)
            str += cDelimiter;
        str += c;
    }
    str += cDelimiter;
    return str;
}

std::string ctrlFileNamePiece(const std::string& strName)
{
    std::string str = strName;
    for (char& c : str) {
        auto uc = static_cast<unsigned char>(c);
        // Letters, digits, '_', '-' and the bytes of national characters stay;
        // a separator, a dot (no ".." can form) or a quote cannot reach the name.
        if (!(std::isalnum(uc) || c == '_' || c == '-' || uc >= 0x80))
            c = '_';
    }
    return str;
}

uint32_t ctrlNotAvailable(const char* pzcWhat)
{
    char acText[200];
    int iLen = std::snprintf(acText, sizeof acText, "db2zal: %s is not available in this build\n", pzcWhat);
    if (iLen > 0)
        omsgsPrint(acText, static_cast<uint32_t>(std::min<int>(iLen, sizeof acText - 1)));
    return VRKCONTROL_RC_NO_SERVICE;
}

void vrkcontrolRegisterSlots()
{
    sqlcatSetColumnOps(&_opsColumn);
}

// ---------------------------------------------------------------------------
// The control object.

vrkcontrol* vrkcontrolCreate(vrktask* ptaskGlobal, vrktask* ptaskParmlib, const vrkcontrolServices* pservices)
{
    OASSERT(ptaskGlobal != nullptr);
    OASSERT(ptaskGlobal->ptaskOwner == nullptr);
    auto* pcontrol = static_cast<vrkcontrol*>(std::calloc(1, sizeof(vrkcontrol)));
    if (pcontrol == nullptr) {
        (void)orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONTROL STEP"); // the caller sees none
        return nullptr;
    }
    pcontrol->pstackMaxRc = ostackCreate(_CTRL_MAXRC_ROOM);
    pcontrol->pstackCatalog = ostackCreate(_CTRL_MAXRC_ROOM);
    pcontrol->pstackTables = ostackCreate(_CTRL_MAXRC_ROOM);
    if (pcontrol->pstackMaxRc == nullptr || pcontrol->pstackCatalog == nullptr || pcontrol->pstackTables == nullptr) {
        ostackDestroy(pcontrol->pstackMaxRc);
        ostackDestroy(pcontrol->pstackCatalog);
        ostackDestroy(pcontrol->pstackTables);
        std::free(pcontrol);
        (void)orcNoMemory(VRKCONTROL_RC_MEMORY, "PREPARING THE CONTROL STEP"); // the caller sees none
        return nullptr;
    }
    pcontrol->ptaskGlobal = ptaskGlobal;
    pcontrol->ptaskParmlib = ptaskParmlib;
    pcontrol->pservices = pservices != nullptr ? pservices : &_servicesNone;
    ptaskGlobal->ptaskOwner = ptaskParmlib;
    return pcontrol;
}

void vrkcontrolDestroyTree(vrktask* ptaskGlobal)
{
    if (ptaskGlobal == nullptr)
        return;
    _ctrlReleaseLobLists(ptaskGlobal, ptaskGlobal);
    vrktaskDestroy(ptaskGlobal);
}

void vrkcontrolDestroy(vrkcontrol* pcontrol)
{
    if (pcontrol == nullptr)
        return;
    if (pcontrol->ptaskGlobal != nullptr)
        _ctrlReleaseLobLists(pcontrol->ptaskGlobal, pcontrol->ptaskGlobal);
    vrktaskDestroy(pcontrol->ptaskGlobal);
    while (!ostackIsEmpty(pcontrol->pstackCatalog))
        _ctrlReleaseTablespaces(static_cast<ochaine*>(ostackPull(pcontrol->pstackCatalog)));
    while (!ostackIsEmpty(pcontrol->pstackTables)) {
        auto* ptable = static_cast<SYSTABLES*>(ostackPull(pcontrol->pstackTables));
        _ctrlReleaseTable(ptable);
        osysibmDestroy(ptable);
    }
    ostackDestroy(pcontrol->pstackMaxRc);
    ostackDestroy(pcontrol->pstackCatalog);
    ostackDestroy(pcontrol->pstackTables);
    std::free(pcontrol);
}

int32_t vrkcontrolGetMaxRc(vrkcontrol*)
{
    return 4;
}

int32_t _vrkcontrolDetermineTypeTask(vrkcontrol* pcontrol)
{
    if (pcontrol->ptaskGlobal == nullptr)
        return 0;
    vrkatom* patom = vrktaskOwnAtom(pcontrol->ptaskGlobal, TOKEN_TASKTYPE);
    return patom != nullptr ? patom->value.i : 0;
}

uint32_t vrkcontrolControl(vrkcontrol* pcontrol)
{
    // The step builds names and texts in standard strings: memory that runs out
    // there ends the step as any other failed allocation does.
    try {
        return _vrkcontrolControl(pcontrol);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "CONTROLLING THE REQUEST");
    }
}

uint32_t _vrkcontrolControl(vrkcontrol* pcontrol)
{
    OMSGS_TRACE_IN("vrkcontrolControl");
    ostackPushInt(pcontrol->pstackMaxRc, vrktaskDetermineMaxRc(pcontrol->ptaskGlobal));
    int32_t iType = _vrkcontrolDetermineTypeTask(pcontrol);
    omsgsDebug("pcontrol %p pcontrol->ptaskGlobal %p\n", static_cast<void*>(pcontrol),
               static_cast<void*>(pcontrol->ptaskGlobal));
    omsgsDebug("TASKTYPE: %i\n", iType);
    uint32_t ulRc;
    if (iType == TASKTYPE_GLOBAL) {
        omsgsDebug("TASKTYPE_UDB...\n");
        _vrkcontrolSayNoEffect(pcontrol->ptaskGlobal);
        ulRc = _vrkcontrolZAL(pcontrol);
    } else {
        omsgsDebug("TASKTYPE_INVALID...\n");
        ulRc = VRKCONTROL_RC_DB2_NO;
    }
    OMSGS_TRACE("Dump Tasks\n");
    vrktaskTrace(pcontrol->ptaskGlobal);
    if (orcLevel(ulRc) <= vrkcontrolGetMaxRc(pcontrol))
        ulRc = orcHigher(ulRc, vrkcontrolCheckAutority(pcontrol));
    OMSGS_TRACE_OUT("vrkcontrolControl", ulRc);
    return ulRc;
}

uint32_t _vrkcontrolZAL(vrkcontrol* pcontrol)
{
    OASSERT(pcontrol != nullptr);
    vrktask* ptaskGlobal = pcontrol->ptaskGlobal;
    OASSERT(ptaskGlobal != nullptr);
    OASSERT(vrktaskGetSubTasks(ptaskGlobal) != nullptr);

    uint32_t ulMerge = _vrkcontrolMergeLoadOption(pcontrol, ptaskGlobal);
    statsTimeTrace("After MergeLoadOption (parmlib,global)");
    if (ulMerge != 0)
        return ulMerge;
    statsTimeTrace("Before vrkcontrolUdbCollectCatalogInfo");
    uint32_t ulRc = vrkcontrolUdbCollectCatalogInfo(pcontrol, ptaskGlobal);
    statsTimeTrace("After vrkcontrolUdbCollectCatalogInfo");
    if (orcLevel(ulRc) > vrkcontrolGetMaxRc(pcontrol))
        return ulRc;

    // A warning of an earlier UNLOAD is not lost to a clean later one: the
    // results of all UNLOADs combine, the most severe reaching the exit code.
    uint32_t ulWorst = ulRc;
    int32_t iMax = vrkcontrolGetMaxRc(pcontrol);
    // UNLOAD tasks that the checks append (split-off SELECTs) come in their turn.
    for (vrktask* ptask = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskGlobal)->pitemTop); ptask != nullptr;
         ptask = ptask->next) {
        ostackPushInt(pcontrol->pstackMaxRc, vrktaskDetermineMaxRc(ptask));
        if (!ctrlIsNamed(ptask, TOKEN_UNLOAD))
            continue;
        if (vrktaskGetSubTasks(ptask) == nullptr && vrktaskOwnAtom(ptask, TOKEN_TSNAME) == nullptr) {
            omsgsFMTEDO(vrku077e);
            vrkcontrolRazMsgs(pcontrol, ptask);
            return orcHigher(ulWorst, VRKCONTROL_RC_NO_TABLESPACE);
        }
        auto stop = [&](uint32_t ulStep) {
            if (orcLevel(ulStep) <= iMax)
                return false;
            if (vrktaskGetSubTasks(ptask) != nullptr) {
                _ctrlFlushSelects(ptask);
                vrktaskSetInvalid(ptask, 1);
            }
            ulWorst = orcHigher(ulWorst, ulStep);
            return true;
        };

        ulRc = vrkcontrolUdbCheckBackup(pcontrol, ptask);
        statsTimeTrace("After CheckBackup");
        OMSGS_TRACE("vrkcontrolUdbCheckBackup %i \n", ulRc);
        if (stop(ulRc))
            return ulWorst;
        ulRc = _vrkcontrolZalCheckSelect(pcontrol, ptask);
        omsgsDebug("_vrkcontrolZalCheckSelect %i \n", ulRc);
        if (stop(ulRc))
            return ulWorst;
        ulRc = vrkcontrolUdbCheckPartition(pcontrol, ptask);
        statsTimeTrace("After CheckPartition");
        OMSGS_TRACE("vrkcontrolUdbCheckPartition %i \n", ulRc);
        if (stop(ulRc))
            return ulWorst;
        ulRc = _vrkcontrolMergeLoadOption(pcontrol, ptask);
        statsTimeTrace("After MergeLoadOption (global, unload)");
        if (stop(ulRc))
            return ulWorst;
        ulRc = _vrkcontrolCheckUnloadPhysique(pcontrol, ptask);
        OMSGS_TRACE("_vrkcontrolCheckUnloadPhysique %i \n", ulRc);
        if (stop(ulRc))
            return ulWorst;
        statsTimeTrace("Before ControZalSelect");
        ulRc = _vrkcontrolZalSelect(pcontrol, ptask);
        statsTimeTrace("After ControZalSelect");
        omsgsDebug("_vrkcontrolZalSelect %i \n", ulRc);
        if (stop(ulRc))
            return ulWorst;
        ulWorst = orcHigher(ulWorst, ulRc);
        ostackPullInt(pcontrol->pstackMaxRc);
    }
    return orcHigher(ulWorst, vrkcontrolDistinctOutputs(ptaskGlobal));
}

uint32_t _vrkcontrolCheckUnloadPhysique(vrkcontrol*, vrktask* ptaskUnload)
{
    if (vrktaskOwnAtom(ptaskUnload, TOKEN_UNLDDN) == nullptr)
        vrktaskSetUnloadPhysique(ptaskUnload, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Held-back messages.

uint32_t vrkcontrolRazMsgs(vrkcontrol*, vrktask* ptask)
{
    if (ptask == nullptr)
        return 0;
    omsgsRestaureDefered(ptask->pstackDefered);
    omsgsRestaureDefered(nullptr);
    ptask->pstackDefered = nullptr;
    ochaine* pchaine = vrktaskGetSubTasks(ptask);
    for (vrktask* psub = pchaine != nullptr ? static_cast<vrktask*>(pchaine->pitemTop) : nullptr; psub != nullptr;
         psub = psub->next)
        if (ctrlIsNamed(psub, TOKEN_SELECT)) {
            omsgsRestaureDefered(psub->pstackDefered);
            omsgsRestaureDefered(nullptr);
            psub->pstackDefered = nullptr;
        }
    return 0;
}

uint32_t vrkcontrolPrintFormatedMsgs(const ochar* pcharText)
{
    if (pcharText == nullptr)
        return 0;
    ochar* pcharOut = ocharCreate(pcharText->iSizeUsed + 1, pcharText->usCCSID);
    if (pcharOut == nullptr)
        return 0;
    auto cString = *static_cast<const char*>(parmGet(PARM_OPTDB2_STRDELIM));
    auto cIdent = *static_cast<const char*>(parmGet(PARM_OPTDB2_IDDELIM));
    auto cDecimal = *static_cast<const char*>(parmGet(PARM_OPTDB2_DECIMSEP));
    uint16_t usSbcs = gpcnvft != nullptr ? gpcnvft->ccsidExternSbcs : gconfig.gccsidSBCS;
    uint16_t usMixed = gpcnvft != nullptr ? gpcnvft->ccsidExternMixed : gconfig.gccsidMixed;
    uint16_t usDbcs = gpcnvft != nullptr ? gpcnvft->ccsidExternDbcs : gconfig.gccsidDBCS;
    uint32_t ulFlag = gpcnvft != nullptr ? (gpcnvft->ucFlag & 0x80u) : 0;
    if (ocharFormatSysin(pcharText, pcharOut, static_cast<unsigned char>(cString), static_cast<unsigned char>(cIdent),
                         static_cast<unsigned char>(cDecimal), usSbcs, usMixed, usDbcs, ulFlag) == 0) {
        const char* pc = ocharGetBuffer(pcharOut);
        for (int iAt = 0; iAt < pcharOut->iSizeUsed; iAt += _CTRL_FRAME_WIDTH) {
            int iLen = std::min(_CTRL_FRAME_WIDTH, pcharOut->iSizeUsed - iAt);
            char acLine[_CTRL_FRAME_WIDTH + 16];
            int iOut = std::snprintf(acLine, sizeof acLine, "         - %-*.*s -\n", _CTRL_FRAME_WIDTH, iLen, pc + iAt);
            if (iOut > 0)
                omsgsPrint(acLine, static_cast<uint32_t>(std::min<int>(iOut, sizeof acLine - 1)));
        }
    }
    ocharDestroy(pcharOut);
    return 0;
}

// ---------------------------------------------------------------------------
// LOAD options.

namespace {

void* _ctrlAtomCloneRef(void* patom)
{
    return vrkatomClone(static_cast<vrkatom*>(patom));
}
void _ctrlAtomDestroyRef(void* patom)
{
    vrkatomDestroy(static_cast<vrkatom*>(patom));
}

olist* _ctrlOptionList()
{
    return olistCreateRef(_ctrlAtomCloneRef, _ctrlAtomDestroyRef);
}

bool _ctrlListHasName(const olist* plist, const char* pname)
{
    for (auto* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
        if (static_cast<vrkatom*>(pref->pRef)->pname == pname)
            return true;
    return false;
}

// One list of the merge: the inherited free items, the inherited named items
// that the own list does not name, then the own items. The new list owns its
// items: copies of the inherited ones, the own ones taken from the own list.
// *pboWhole turns false when memory left an option out of the list or the
// text; the list is still returned, so that every option has one owner.
olist* _ctrlMergeList(const olist* plistInherited, olist* plistOwn, ochar* pcharText, bool* pboWhole)
{
    olist* plist = _ctrlOptionList();
    if (plist == nullptr) {
        *pboWhole = false;
        return nullptr;
    }
    const char* pnameMisc = vrktaskTokenName(TOKEN_LOADOPT_MISC);
    // prefMoved: the own list's item whose option moves rather than is copied.
    auto take = [&](vrkatom* patom, olistRefItem* prefMoved) {
        vrkatom* patomItem = prefMoved == nullptr ? vrkatomClone(patom) : patom;
        olistRefItem* pitem = patomItem != nullptr ? olistCreateRefItem(plist, OLIST_REF_OWNED, patomItem) : nullptr;
        if (pitem == nullptr) {
            if (prefMoved == nullptr)
                vrkatomDestroy(patomItem);
            *pboWhole = false;
            return;
        }
        olistAppend(plist, pitem);
        if (prefMoved != nullptr)
            prefMoved->usRefFlags = static_cast<uint16_t>(prefMoved->usRefFlags & ~OLIST_REF_OWNED);
        if (ocharAppend(pcharText, patomItem->value.pchar) != 0 || ocharAppendChar(pcharText, ' ') != 0)
            *pboWhole = false;
    };
    if (plistInherited != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistInherited->pitemTop); pref != nullptr; pref = pref->next)
            if (static_cast<vrkatom*>(pref->pRef)->pname == pnameMisc)
                take(static_cast<vrkatom*>(pref->pRef), nullptr);
    if (plistInherited != nullptr && plistOwn != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistInherited->pitemTop); pref != nullptr; pref = pref->next) {
            auto* patom = static_cast<vrkatom*>(pref->pRef);
            if (patom->pname != pnameMisc && !_ctrlListHasName(plistOwn, patom->pname))
                take(patom, nullptr);
        }
    if (plistOwn != nullptr)
        for (auto* pref = static_cast<olistRefItem*>(plistOwn->pitemTop); pref != nullptr; pref = pref->next) {
            // An item the own list owns moves; one it only refers to is copied.
            bool boOwned = (pref->usRefFlags & OLIST_REF_OWNED) != 0;
            take(static_cast<vrkatom*>(pref->pRef), boOwned ? pref : nullptr);
        }
    return plist;
}

} // namespace

uint32_t _vrkcontrolMergeLoadOption(vrkcontrol*, vrktask* ptask)
{
    vrkatom* patomInherited =
        ptask->ptaskOwner != nullptr ? vrktaskInheritedAtom(ptask->ptaskOwner, TOKEN_LOADOPT_DATA) : nullptr;
    vrkatom* patomOwn = vrktaskOwnAtom(ptask, TOKEN_LOADOPT_DATA);
    olist* aplistInherited[2] = {nullptr, nullptr};
    if (patomInherited != nullptr) {
        aplistInherited[0] = patomInherited->value.aplist[0];
        aplistInherited[1] = patomInherited->value.aplist[1];
    }

    // An option left out would change how the file loads: the merge is whole
    // or the step fails.
    bool boWhole = true;
    if (vrkatom* patomFormat = vrktaskRemoveAtom(ptask, vrktaskTokenName(TOKEN_LOADOPT_FORMAT))) {
        // The SELECT's own options replace what it would inherit.
        vrkatomDestroy(vrktaskRemoveAtom(ptask, vrktaskTokenName(TOKEN_LOADOPT_DATA)));
        patomFormat->pname = vrktaskTokenName(TOKEN_LOADOPT_DATA);
        patomOwn = ctrlAdd(ptask, patomFormat) ? patomFormat : nullptr;
        boWhole = patomOwn != nullptr;
        patomInherited = patomOwn;
        aplistInherited[0] = aplistInherited[1] = nullptr;
    }

    vrkatom* patomText = vrktaskOwnAtom(ptask, TOKEN_LOADOPT);
    if (patomText == nullptr) {
        patomText = vrkatomCreateDoubleChar(vrktaskTokenName(TOKEN_LOADOPT), nullptr, nullptr, nullptr, nullptr);
        if (!ctrlAdd(ptask, patomText)) {
            patomText = nullptr;
            boWhole = false;
        }
    }

    if (patomOwn != nullptr && patomInherited != nullptr) {
        for (int i = 0; i < 2; i++) {
            ochar* pcharText = ocharCreate(_CTRL_LOADOPT_ROOM, OCHAR_CCSID_850);
            olist* plistNew = nullptr;
            if (pcharText != nullptr)
                plistNew = _ctrlMergeList(aplistInherited[i], patomOwn->value.aplist[i], pcharText, &boWhole);
            else
                boWhole = false;
            if (plistNew == nullptr) {
                ocharDestroy(pcharText);
                continue;
            }
            if (patomText != nullptr) {
                ocharDestroy(patomText->value.apchar[i]);
                patomText->value.apchar[i] = pcharText;
            } else {
                ocharDestroy(pcharText);
            }
            if (patomOwn->value.aplist[i] != nullptr)
                olistDestroy(patomOwn->value.aplist[i]);
            patomOwn->value.aplist[i] = plistNew;
        }
        if (patomText != nullptr) {
            omsgsDebug("Merge Load Opt:\n TS Opt:\n");
            if (patomText->value.apchar[0] != nullptr)
                ocharTrace(patomText->value.apchar[0], 0);
            omsgsDebug("Part Opt:\n");
            if (patomText->value.apchar[1] != nullptr)
                ocharTrace(patomText->value.apchar[1], 0);
        }
    }
    return boWhole ? 0 : orcNoMemory(VRKCONTROL_RC_MEMORY, "MERGING THE LOAD OPTIONS");
}
