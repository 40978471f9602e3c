// The control step's entry and its walk over the UNLOAD tasks of a request: the
// LOAD options merged down the tree, the catalog collected and the requests
// expanded, then every UNLOAD checked in turn until one fails above level 4.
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
constexpr uint32_t CTRL_MAXRC_ROOM = 5;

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
void _ctrlColMarkTable(void* pcol)
{
    static_cast<VRKCOL*>(pcol)->usFlags |= COL_TABLE;
}

const sqlcatColumnOps _opsColumn = {_ctrlColCreate, _ctrlColClone, _ctrlColDestroy, _ctrlColForm, _ctrlColMarkTable};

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

bool ctrlKeepCatalog(vrkcontrol* pcontrol, ochaine* pchaine)
{
    if (ostackPush(pcontrol->pstackCatalog, pchaine))
        return true;
    _ctrlReleaseTablespaces(pchaine);
    return false;
}

bool ctrlKeepTable(vrkcontrol* pcontrol, SYSTABLES* ptable)
{
    if (ostackPush(pcontrol->pstackTables, ptable))
        return true;
    _ctrlReleaseTable(ptable);
    osysibmDestroy(ptable);
    return false;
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
    pcontrol->pstackMaxRc = ostackCreate(CTRL_MAXRC_ROOM);
    pcontrol->pstackCatalog = ostackCreate(CTRL_MAXRC_ROOM);
    pcontrol->pstackTables = ostackCreate(CTRL_MAXRC_ROOM);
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
    if (!ostackPushInt(pcontrol->pstackMaxRc, vrktaskDetermineMaxRc(pcontrol->ptaskGlobal)))
        return orcNoMemory(VRKCONTROL_RC_MEMORY, "CONTROLLING THE REQUEST");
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
        if (!ostackPushInt(pcontrol->pstackMaxRc, vrktaskDetermineMaxRc(ptask)))
            return orcHigher(ulWorst, orcNoMemory(VRKCONTROL_RC_MEMORY, "CONTROLLING THE REQUEST"));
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

        vrkcontrolUdbCheckBackup(pcontrol, ptask);
        statsTimeTrace("After CheckBackup");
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
        _vrkcontrolCheckUnloadPhysique(pcontrol, ptask);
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

void _vrkcontrolCheckUnloadPhysique(vrkcontrol*, vrktask* ptaskUnload)
{
    if (vrktaskOwnAtom(ptaskUnload, TOKEN_UNLDDN) == nullptr)
        vrktaskSetUnloadPhysique(ptaskUnload, 0);
}
