// The native checks of one SELECT against its column table: every select item
// resolved and typed (an explicit list, "*" over a view, "*" over a table),
// the WHERE clause typed as a boolean, and no ORDER BY, since the native path
// never sorts. Typing and procedure binding are the expression checks'; this
// file decides what is checked and what the select items become.
#include "vrkctrl_int.h"

#include "oassert.h"
#include "ofail.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrknode.h"
#include "vrknode_check.h"
#include "vrktask.h"

OMSGS_MODULE("$CTRL", "$CTRLD");

namespace {

// Mark of a select list written as a star: the EBCDIC letters STA.

ochaine* _ctrlColTable(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_COLTABLE);
    OASSERT("COLTABLE_PM Missing" && patom != NULL);
    return patom->value.pchaine;
}

// The list of view columns, or none.
olist* _ctrlViewList(vrktask* ptaskSelect)
{
    vrkatom* patom = vrktaskOwnAtom(ptaskSelect, TOKEN_VIEW);
    if (patom == nullptr || vrkatomGetType(patom) != AT_OLIST)
        return nullptr;
    if (gpzcFileDebug.load(std::memory_order_relaxed) != nullptr)
        vrkatomPrintServices(patom, gpzcFileDebug.load(std::memory_order_relaxed));
    return patom->value.plist;
}

uint16_t _ctrlCharacterClass(uint16_t usCcsid)
{
    switch (ocharGetFlagCcsid(usCcsid) & OCHAR_F_CLASS) {
    case OCHAR_F_SBCS: return COL_SBCS;
    case OCHAR_F_DBCS: return COL_DBCS;
    case OCHAR_F_VBCS: return COL_VBCS;
    default: return COL_FBD;
    }
}

// The constants that the unload prepares once per unit: INTEGER, DOUBLE (and
// REAL, prepared as DOUBLE), BIGINT, DECIMAL, CHAR and GRAPHIC, with a value.
bool _ctrlConstantPrepared(const VRKNODE* pnode)
{
    if (pnode->usCtrlType == NODE_T_NULL || pnode->left.pValue == nullptr)
        return false;
    switch (pnode->usCtrlType & 0xFF) {
    case NODE_CTINT:
    case NODE_CTDEC:
    case OSYSIBM_DOUBLE:
    case NODE_CTFLT:
    case NODE_CTBIG:
    case NODE_CTCHR:
    case NODE_CTGRA: return true;
    default: return false;
    }
}

// The fields of a checked select item from its expression; false when a
// name or default could not be copied.
[[nodiscard]] bool _ctrlDeriveFields(VRKCOL* pcol)
{
    bool boCopied = true;
    VRKNODE* pnode = pcol->pnodeExpression;
    pcol->ulType = pnode->usCtrlType & 0xFF;
    pcol->iLength = vrknodeGetLen(pnode);
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE:
        pcol->usFlags |= COL_CSTE;
        pcol->ulSubType = static_cast<uint16_t>(pnode->usLen);
        if (pnode->usCtrlType & NODE_T_CHARACTER)
            pcol->usFlags |= _ctrlCharacterClass(pnode->usCcsid);
        break;
    case NODE_VAR: {
        const VRKCOL* pcolTable = pnode->left.pcolVal;
        pcol->usFlags = static_cast<uint16_t>(pcolTable->usFlags | COL_VAR);
        if (pcol->pcharName == nullptr && pcolTable->pcharName != nullptr)
            boCopied &= (pcol->pcharName = ocharClone(pcolTable->pcharName)) != nullptr;
        pcol->ulType = pcolTable->ulType;
        pcol->ulSubType = pcolTable->ulSubType;
        pcol->iLength = pcolTable->iLength;
        pcol->iNumeroDb2 = pcolTable->iNumeroDb2;
        ocharDestroy(pcol->pcharDefault);
        pcol->pcharDefault = pcolTable->pcharDefault != nullptr ? ocharClone(pcolTable->pcharDefault) : nullptr;
        boCopied &= pcol->pcharDefault != nullptr || pcolTable->pcharDefault == nullptr;
        ocharDestroy(pcol->pcharDefaultText);
        pcol->pcharDefaultText =
            pcolTable->pcharDefaultText != nullptr ? ocharClone(pcolTable->pcharDefaultText) : nullptr;
        boCopied &= pcol->pcharDefaultText != nullptr || pcolTable->pcharDefaultText == nullptr;
        break;
    }
    default:
        pcol->usFlags = static_cast<uint16_t>(pnode->usStatus | COL_OPRT);
        if (pnode->usCtrlType & NODE_T_CHARACTER)
            pcol->usFlags |= _ctrlCharacterClass(pnode->usCcsid);
        pcol->ulSubType = static_cast<uint16_t>(pnode->usLen);
        break;
    }
    // A DECIMAL expression or constant is as long as its packed form, known
    // once its precision is: the converters place what follows it by it.
    if (pcol->ulType == NODE_CTDEC && pnode->isTypeNoeud != NODE_VAR)
        pcol->iLength = static_cast<int32_t>(((pcol->ulSubType >> 8) & 0xFF) / 2 + 1);
    pcol->usCcsid = pnode->usCcsid;
    return boCopied;
}

[[nodiscard]] uint32_t _ctrlSubstitute(VRKCOL* pcol, olist* plistView)
{
    uint32_t ulRc = vrknodeSubstituteView(pcol->pnodeExpression, plistView);
    if (ulRc != 0)
        omsgsDebug("vrknodeSubstituteView Failed 0x%x\n", ulRc);
    return ulRc;
}

} // namespace

uint32_t vrkcontrolSelectClause(vrkcontrol*, vrktask* ptaskSelect)
{
    ochaine* pchaineTable = _ctrlColTable(ptaskSelect);
    vrkatom* patomSelect = vrktaskOwnAtom(ptaskSelect, TOKEN_SELECT);
    OASSERT(patomSelect != NULL);
    ochaine* pchaineSelect = patomSelect->value.pchaine;
    olist* plistView = _ctrlViewList(ptaskSelect);
    uint32_t ulRc = 0;

    if (reinterpret_cast<uintptr_t>(pchaineSelect->pData) != VRKDYACC_SELECT_STAR) {
        for (auto* pcol = static_cast<VRKCOL*>(pchaineSelect->pitemTop); pcol != nullptr; pcol = pcol->next) {
            if ((ulRc = _ctrlSubstitute(pcol, plistView)) != 0)
                return ulRc;
            if (pcol->pnodeExpression == nullptr && (pcol->usFlags & COL_VAR)) {
                VRKCOL* pcolSelf = vrkcolClone(pcol);
                pcol->pnodeExpression = pcolSelf != nullptr ? vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcolSelf,
                                                                            nullptr, 0, nullptr, nullptr)
                                                            : nullptr;
                if (pcol->pnodeExpression == nullptr) {
                    vrkcolDestroy(pcolSelf);
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, "COPYING A SELECTED COLUMN");
                }
            }
            ulRc = vrknodeCheckExpression(pcol->pnodeExpression, pchaineTable);
            if (ulRc == NODE_RC_NO_EVAL_PROC)
                return orcFail(VRKCONTROL_RC_SELECT_LIST, vrku386e);
            if (ulRc != 0)
                return ulRc;
            if (pcol->pnodeExpression != nullptr) {
                // A constant that the unload cannot prepare goes to DB2 now
                // rather than failing at the first row.
                if (pcol->pnodeExpression->isTypeNoeud == NODE_CSTE && !_ctrlConstantPrepared(pcol->pnodeExpression))
                    return orcFail(VRKCONTROL_RC_SELECT_LIST, vrku386e);
                if (!_ctrlDeriveFields(pcol))
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING A SELECTED COLUMN");
            }
            if (pcol->pcharName == nullptr && vrkcolBuildDefaultName(pcol) != 0)
                return orcNoMemory(VRKCONTROL_RC_SELECT_LIST, "NAMING A COLUMN");
        }
        return 0;
    }

    if (plistView != nullptr) {
        for (auto* pref = static_cast<olistRefItem*>(plistView->pitemTop); pref != nullptr; pref = pref->next) {
            auto* patomView = static_cast<vrkatom*>(pref->pRef);
            VRKCOL* pcol = vrkcolClone(patomView->value.pcol);
            if (pcol == nullptr)
                return orcNoMemory(VRKCONTROL_RC_MEMORY, "COPYING A SELECTED COLUMN");
            ochaineAppend(pchaineSelect, pcol);
            vrkcolSetNumero(pcol, pchaineSelect->iItemCount);
            if ((ulRc = _ctrlSubstitute(pcol, plistView)) != 0)
                return ulRc;
            ulRc = static_cast<uint32_t>(vrknodeCheckExpression(pcol->pnodeExpression, pchaineTable));
            if (ulRc != 0)
                return ulRc;
            if (pcol->pnodeExpression != nullptr) {
                if (pcol->pnodeExpression->isTypeNoeud == NODE_CSTE && !_ctrlConstantPrepared(pcol->pnodeExpression))
                    return orcFail(VRKCONTROL_RC_SELECT_LIST, vrku386e);
                if (!_ctrlDeriveFields(pcol))
                    return orcNoMemory(VRKCONTROL_RC_MEMORY, "DESCRIBING A SELECTED COLUMN");
            }
            if (pcol->pcharName == nullptr && vrkcolBuildDefaultName(pcol) != 0)
                return orcNoMemory(VRKCONTROL_RC_SELECT_LIST, "NAMING A COLUMN");
        }
        return 0;
    }

    // Every column of the table. A column whose check fails does not stop the
    // others, but its failure is kept: the SELECT then cannot be read natively.
    for (auto* pcolTable = static_cast<VRKCOL*>(pchaineTable->pitemTop); pcolTable != nullptr;
         pcolTable = pcolTable->next) {
        VRKCOL* pcol = vrkcolClone(pcolTable);
        if (pcol == nullptr)
            return orcNoMemory(VRKCONTROL_RC_MEMORY, "COPYING A SELECTED COLUMN");
        ulRc = orcHigher(ulRc, static_cast<uint32_t>(vrknodeCheckExpression(pcol->pnodeExpression, pchaineTable)));
        ochaineAppend(pchaineSelect, pcol);
        vrkcolSetNumero(pcol, pchaineSelect->iItemCount);
    }
    return ulRc;
}

uint32_t vrkcontrolWhereClause(vrkcontrol*, vrktask* ptaskSelect)
{
    vrkatom* patomWhere = vrktaskOwnAtom(ptaskSelect, TOKEN_WHERE);
    if (patomWhere == nullptr)
        return 0;
    vrkatom* patomView = vrktaskOwnAtom(ptaskSelect, TOKEN_VIEW);
    OASSERT(patomView == NULL || vrkatomGetType(patomView) == AT_OLIST);
    olist* plistView = patomView != nullptr ? patomView->value.plist : nullptr;
    ochaine* pchaineTable = _ctrlColTable(ptaskSelect);
    VRKNODE* pnode = patomWhere->value.pnode;
    uint32_t ulRc = vrknodeSubstituteView(pnode, plistView);
    if (ulRc != 0) {
        omsgsDebug("vrknodeSubstituteView Failed 0x%x\n", ulRc);
        return ulRc;
    }
    ulRc = vrknodeCheckExpression(pnode, pchaineTable);
    if (ulRc == NODE_RC_NO_EVAL_PROC)
        return orcFail(VRKCONTROL_RC_WHERE, vrku364e);
    if (ulRc != 0)
        return ulRc;
    if (pnode == nullptr || pnode->usCtrlType == NODE_T_BOOL)
        return 0;
    return orcFail(VRKCONTROL_RC_NOT_BOOLEAN, vrku048e);
}

uint32_t vrkcontrolOrderBy(vrkcontrol*, vrktask* ptaskSelect)
{
    if (vrktaskOwnAtom(ptaskSelect, TOKEN_ORDER) == nullptr)
        return 0;
    return orcFail(VRKCONTROL_RC_ORDER_BY, vrku380e);
}
