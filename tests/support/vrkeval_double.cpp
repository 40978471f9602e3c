// Stand-in for the evaluator's binding, which the expression check calls. It follows the
// evaluator's answer closely enough for the check's tests: every node is
// bound, except operators that have no procedure for any operands and
// operators left untyped by the check, which answer the no-procedure word.
#include "vrkeval_double.h"

vrknodeCheckDoubleCounts gvrknodeCheckDoubleCounts;

// The base tests link the support files too but do not see the unload headers.
#if __has_include("vrknode.h")
#include "vrknode.h"
#include "vrknode_check.h"

namespace {

vrkevalValue* _doubleProc(vrkeval*, VRKNODE*)
{
    return nullptr;
}

bool _doubleHasNoProc(int16_t isAttr)
{
    switch (isAttr)
    {
    case NODE_IN_OP:
    case NODE_LIKE_OP:
    case NODE_NUL_OP:
    case NODE_IN_OP_RANDOM:
    case NODE_ABS_OP:
    case NODE_CEIL_OP:
    case NODE_DAYOFWEEK_OP:
    case NODE_DAYOFYEAR_OP:
    case NODE_FLOOR_OP:
    case NODE_MNSECONDS_OP:
    case NODE_MOD_OP:
    case NODE_QUARTER_OP:
    case NODE_SIGN_OP:
    case NODE_TRUNC_OP:
    case NODE_IF_OP: return true;
    default: return false;
    }
}

int32_t _doubleBind(VRKNODE* pnode)
{
    if (pnode->isTypeNoeud != NODE_OPRT)
    {
        pnode->procEval = _doubleProc;
        return 0;
    }
    if ((pnode->usStatus & NODE_RIGHT_NOT) == 0 && pnode->right.pnode != nullptr)
    {
        int32_t iRc = _doubleBind(pnode->right.pnode);
        if (iRc != 0)
            return iRc;
    }
    if ((pnode->usStatus & NODE_LEFT_NOT) == 0 && pnode->left.pnode != nullptr)
    {
        int32_t iRc = _doubleBind(pnode->left.pnode);
        if (iRc != 0)
            return iRc;
    }
    if (_doubleHasNoProc(pnode->isAttr) || (pnode->isAttr >= 0 && pnode->usCtrlType == NODE_T_INC))
    {
        pnode->procEval = nullptr;
        return pnode->isAttr >= 0 ? NODE_RC_NO_EVAL_PROC : 0;
    }
    pnode->procEval = _doubleProc;
    return 0;
}

} // namespace

int32_t vrkevalDetermineNodeProc(VRKNODE* pnode)
{
    gvrknodeCheckDoubleCounts.iBind++;
    return _doubleBind(pnode);
}

#endif
