// Services over whole trees: replacing view columns before the check (control
// step), binding the column references of a unit's own copy to its row entries
// and measuring the depth that sizes the unit's evaluator (run step). Each call
// works on trees of one unit or of the main thread: no locks.
#include "vrknode_int.h"

#include "oassert.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "vrkatom.h"

OMSGS_MODULE("$NODE", "$NODED");

uint32_t vrknodeSubstituteVar(VRKNODE* pnode, void* const* ppEntries, int32_t iEntryCount)
{
    if (pnode == nullptr || (pnode->usStatus & NODE_SUBS))
        return 0;
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: return 0;
    case NODE_VAR: {
        const VRKCOL* pcol = pnode->left.pcolVal;
        OASSERT(pcol != NULL);
        // The column numbers come from the catalog and the entries from the
        // table's pages: a mismatch is reported, never read past.
        if (pcol->iNumeroDb2 < 0 || pcol->iNumeroDb2 >= iEntryCount || ppEntries == nullptr) {
            omsgsDebug("column %d has no row entry (%d entries)\n", pcol->iNumeroDb2, iEntryCount);
            return NODE_RC_NO_ROW_ENTRY;
        }
        // Nothing reads the descriptor once the reference holds its row entry,
        // and destroying a substituted reference forgets the entry only: the
        // copy of the descriptor is released here rather than lost.
        void* pEntry = ppEntries[pcol->iNumeroDb2];
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            vrkcolDestroy(pnode->left.pcolVal);
        pnode->left.pValue = pEntry;
        pnode->usStatus |= NODE_SUBS;
        return 0;
    }
    case NODE_OPRT: {
        uint32_t rcLeft = 0, rcRight = 0;
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            rcLeft = vrknodeSubstituteVar(pnode->left.pnode, ppEntries, iEntryCount);
        if (!(pnode->usStatus & NODE_RIGHT_NOT))
            rcRight = vrknodeSubstituteVar(pnode->right.pnode, ppEntries, iEntryCount);
        // Only a missing row entry travels up; the kind of a deeper node is
        // asserted where it is met.
        if (rcLeft == NODE_RC_NO_ROW_ENTRY || rcRight == NODE_RC_NO_ROW_ENTRY)
            return NODE_RC_NO_ROW_ENTRY;
        return 0;
    }
    default: OASSERT(pnode->isTypeNoeud == NODE_OPRT); return NODE_RC_BAD_KIND;
    }
}

// The view column of a match atom whose name equals the reference's, blanks
// padding the shorter; none when no item of the list names it.
static const VRKCOL* _vrknodeFindViewColumn(const ochar* pcharName, olist* plist)
{
    for (auto* pitem = static_cast<olistRefItem*>(plist->pitemTop); pitem != nullptr; pitem = pitem->next) {
        const auto* patom = static_cast<const vrkatom*>(pitem->pRef);
        if (patom == nullptr || patom->ulAtomType != AT_MATCHCOL || patom->value.apcol[0] == nullptr ||
            patom->value.apcol[0]->pcharName == nullptr)
            continue;
        const ochar* pcharView = patom->value.apcol[0]->pcharName;
        omsgsDebug("view column <%.*s> reference <%.*s>\n", pcharView->iSizeUsed, ocharGetBuffer(pcharView),
                   pcharName->iSizeUsed, ocharGetBuffer(pcharName));
        if (ocharCompare(pcharName, pcharView, ' ') == 0)
            return patom->value.apcol[1];
    }
    return nullptr;
}

[[nodiscard]] static uint32_t _vrknodeSubstituteView(VRKNODE* pnode, olist* plist)
{
    if (pnode == nullptr)
        return 0;
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: return 0;
    case NODE_VAR: {
        if (pnode->usStatus & NODE_SUBS)
            return 0;
        const VRKCOL* pcol = pnode->left.pcolVal;
        const VRKCOL* pcolTable =
            pcol != nullptr && pcol->pcharName != nullptr ? _vrknodeFindViewColumn(pcol->pcharName, plist) : nullptr;
        if (pcolTable == nullptr)
            return NODE_RC_NO_VIEW_COLUMN;
        VRKCOL* pcolNew = vrkcolClone(pcolTable);
        if (pcolNew == nullptr)
            return OCHAR_RC_NO_MEMORY;
        // The reference owned the view column's descriptor: release it, not lose it.
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            vrkcolDestroy(pnode->left.pcolVal);
        pnode->left.pcolVal = pcolNew;
        pnode->usStatus &= static_cast<uint16_t>(~NODE_LEFT_NOT);
        return 0;
    }
    case NODE_OPRT: {
        uint32_t rc = 0;
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            rc = _vrknodeSubstituteView(pnode->left.pnode, plist);
        if (rc == 0 && !(pnode->usStatus & NODE_RIGHT_NOT))
            rc = _vrknodeSubstituteView(pnode->right.pnode, plist);
        return rc;
    }
    default: OASSERT(pnode->isTypeNoeud == NODE_OPRT); return NODE_RC_BAD_KIND;
    }
}

uint32_t vrknodeSubstituteView(VRKNODE* pnode, olist* plist)
{
    if (pnode == nullptr || plist == nullptr)
        return 0;
    uint32_t rc = _vrknodeSubstituteView(pnode, plist);
    omsgsDebug("vrknodeSubstituteView =0x%x\n", static_cast<unsigned>(rc));
    return rc;
}

// Which operands count towards the depth of an operator.
enum class _nodeDepthSides
{
    NONE, // not a code of a measured tree
    LEFT,
    BOTH,
};

static _nodeDepthSides _vrknodeDepthSides(int16_t isCode)
{
    switch (isCode) {
    case NODE_CONT_DUREE_OP:
    case NODE_NOT_OP:
    case NODE_LIKE_OP:
    case NODE_LIKE_ESCAPE_OP:
    case NODE_MNSU_OP:
    case NODE_IS_OP:
    case NODE_DAYOFMONTH_OP:
    case NODE_STRIP_OP:
    case NODE_CHR_OP:
    case NODE_DIG_OP:
    case NODE_HEX_OP:
    case NODE_VARG_OP:
    case NODE_ABS_OP:
    case NODE_CEIL_OP:
    case NODE_DAYOFWEEK_OP:
    case NODE_DAYOFYEAR_OP:
    case NODE_FLOOR_OP:
    case NODE_MNSECONDS_OP:
    case NODE_MOD_OP:
    case NODE_QUARTER_OP:
    case NODE_REAL_OP:
    case NODE_SIGN_OP:
    case NODE_SMINT_OP:
    case NODE_CONVERSION_OP:
    case NODE_LEFT_OP:
    case NODE_RIGHT_OP:
    case NODE_BIGINT_OP:
    case NODE_GRA_OP:
    case NODE_VARCHAR_OP: return _nodeDepthSides::LEFT;
    case NODE_CONT_IF_OP:
    case NODE_CONT_IN_OP:
    case NODE_CONT_VAL_OP:
    case NODE_OR_OP:
    case NODE_AND_OP:
    case NODE_NUL_OP:
    case NODE_VAL_OP:
    case NODE_SUBSTR_OP:
    case NODE_CONCAT_OP:
    case NODE_TRUNC_OP:
    case NODE_IF_OP:
    case NODE_DUREE_OP:
    case NODE_DIFFTEMPS_OP: return _nodeDepthSides::BOTH;
    default: break;
    }
    // The casts and date-time parts INTEGER() to LENGTH(); the comparisons and IN;
    // the four arithmetic operators.
    if (isCode % 4 == 0 && isCode >= NODE_INT_OP && isCode <= NODE_LEN_OP)
        return _nodeDepthSides::LEFT;
    if (isCode % 4 == 0 &&
        ((isCode >= NODE_EQU_OP && isCode <= NODE_IN_OP) || (isCode >= NODE_PLS_OP && isCode <= NODE_DIV_OP)))
        return _nodeDepthSides::BOTH;
    return _nodeDepthSides::NONE;
}

// What an operator holds on an uncounted side (a raw length, the strip
// mode and character, a converter) adds nothing, so the NOT flags are not read.
static int32_t _vrknodeGetOprtDepth(const VRKNODE* pnode, int32_t iDepth)
{
    OASSERT(pnode->isTypeNoeud == NODE_OPRT);
    _nodeDepthSides sides = _vrknodeDepthSides(pnode->isAttr);
    OASSERT(sides != _nodeDepthSides::NONE);
    if (sides == _nodeDepthSides::LEFT)
        return vrknodeGetTreeDepth(pnode->left.pnode, iDepth) + 1;
    if (sides == _nodeDepthSides::BOTH) {
        int32_t iRight = vrknodeGetTreeDepth(pnode->right.pnode, iDepth);
        int32_t iLeft = vrknodeGetTreeDepth(pnode->left.pnode, iDepth);
        return (iLeft > iRight ? iLeft : iRight) + 1;
    }
    return iDepth + 1;
}

int32_t vrknodeGetTreeDepth(const VRKNODE* pnode, int32_t iDepth)
{
    if (pnode == nullptr)
        return iDepth;
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE:
    case NODE_VAR: return iDepth + 1;
    case NODE_OPRT: return _vrknodeGetOprtDepth(pnode, iDepth);
    default: return iDepth;
    }
}
