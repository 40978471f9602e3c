// Test double of the expression-check framework (the walk, column references,
// comparisons, LIKE and the result rules) until that module lands: just enough
// to type the operands that the scalar-function and character checks judge.
// Column references are typed from their own descriptor, as with no column table.
// Only programs that see the unload modules' headers get it.
#if __has_include("vrknode_func.h")
#include "vrknode_func.h"

#include "vrkcol.h"

#include <cstring>

// Types an expression tree in place. _vrknodeCheckExpression hands a column leaf to _checkVariable
// and a function node to _vrknodeCheckFunction, and judges the comparisons, LIKE and the remaining
// operators itself, calling itself on operands before it reads their usCtrlType. Two-operand
// NODE_CONT_VAL_OP and NODE_CONT_IF_OP nodes get their type from _vrknodeDb2ResultRules. The
// conversion functions at the end leave the tree as it is. The table gives the control type by
// catalog type, 0 to 18.
static const uint16_t _ausCtrlOfCatalogType[] = {
    0,      NODE_T_VSMI, NODE_T_VINT, NODE_T_VDEC, NODE_T_VFLT, NODE_T_VFLT, NODE_T_VBIG,
    NODE_T_VCHR, NODE_T_VVCH, 0x2409, NODE_T_VDTE, NODE_T_VTME, NODE_T_VTST, NODE_T_VGRA,
    NODE_T_VVGR, 0x240F, 0x2510, 0x2511, 0x2512};

static int32_t _checkVariable(VRKNODE* pnode)
{
    VRKCOL* pcol = pnode->left.pcolVal;
    // The table has 19 entries, and entry 0 stands for no type, so this range test must come
    // before the look-up.
    if (pcol->ulType == 0 || pcol->ulType > 18)
        return 0x0108A001;
    pnode->usCtrlType = _ausCtrlOfCatalogType[pcol->ulType];
    // The low byte alone is the attribute: 0x2409 gives 9. The variable-length test below compares
    // this byte, so it has to be set first.
    pnode->isAttr = static_cast<int16_t>(pnode->usCtrlType & 0xFF);
    if (pnode->isAttr == NODE_CTVCH || pnode->isAttr == NODE_CTVGR)
        pnode->usStatus |= NODE_VARIABLE_LENGTH;
    if (pcol->usFlags & COL_NULL)
        pnode->usStatus |= NODE_NULLABLE;
    // Only the low 16 bits fit here: a length of 70000 leaves 4464. For types with NODE_T_LONG the
    // full value is therefore kept in ulLongLen below.
    pnode->usLen = static_cast<int16_t>(pcol->ulSubType & 0xFFFF);
    pnode->usCcsid = pcol->usCcsid;
    if (pnode->usCtrlType & NODE_T_LONG)
        pnode->ulLongLen = pcol->ulSubType;
    int32_t rc = 0;
    pnode->usPadChar = _vrknodePadCharOf(pnode->usCcsid, &rc);
    return rc;
}

// Sets the type and the code together, so a refused node never keeps the type of an earlier check.
static int32_t _reject(VRKNODE* pnode)
{
    pnode->usCtrlType = NODE_T_INC;
    return NODE_RCF_INVALID_OPERAND;
}

int32_t _vrknodeCheckExpression(VRKNODE* pnode, ochaine* pchaineColumns)
{
    // A missing operand is no error: the one-operand form of NODE_CONT_VAL_OP passes its null
    // right side here.
    if (pnode == nullptr)
        return 0;
    // A constant keeps the type it came with; its left and right are not read as nodes.
    if (pnode->isTypeNoeud == NODE_CSTE)
        return 0;
    if (pnode->isTypeNoeud == NODE_VAR)
        return _checkVariable(pnode);
    // NODE_NUL_OP is kept from the function check and ends in the default case, with type
    // NODE_T_INC and result 0.
    if (pnode->isAttr >= NODE_MIC_OP && pnode->isAttr != NODE_NUL_OP)
        return _vrknodeCheckFunction(pnode, pchaineColumns);
    VRKNODE* pnodeLeft = pnode->left.pnode;
    // With NODE_RIGHT_NOT set, the right side must not be followed as a node, so the flag is
    // tested before the pointer is used.
    VRKNODE* pnodeRight = (pnode->usStatus & NODE_RIGHT_NOT) ? nullptr : pnode->right.pnode;
    pnode->usCtrlType = NODE_T_INC;
    switch (pnode->isAttr)
    {
    case NODE_EQU_OP:
    case NODE_INF_OP:
    case NODE_SUP_OP:
    case NODE_DIFF_OP:
    case NODE_IEG_OP:
    case NODE_SEG_OP:
        _vrknodeCheckExpression(pnodeLeft, pchaineColumns);
        _vrknodeCheckExpression(pnodeRight, pchaineColumns);
        // Both sides must share a class, numeric or character; a number against a character string
        // is refused.
        if (((pnodeLeft->usCtrlType & NODE_T_NUMERIC) && (pnodeRight->usCtrlType & NODE_T_NUMERIC)) ||
            ((pnodeLeft->usCtrlType & NODE_T_CHARACTER) && (pnodeRight->usCtrlType & NODE_T_CHARACTER)))
        {
            pnode->usCtrlType = NODE_T_BOOL;
            return 0;
        }
        return _reject(pnode);
    case NODE_LIKE_OP: {
        _vrknodeCheckExpression(pnodeLeft, pchaineColumns);
        // Only the left side is typed here. The right side's type is read after this call, and a
        // failure code from it is replaced by the one of _reject.
        int32_t rc = _vrknodeCheckLike(pnode);
        if (rc != 0)
            return _reject(pnode);
        if ((pnodeLeft->usCtrlType & NODE_T_CHARACTER) && pnode->right.pnode->usCtrlType == NODE_T_CHN)
        {
            pnode->usCtrlType = NODE_T_BOOL;
            return 0;
        }
        return _reject(pnode);
    }
    case NODE_MNSU_OP:
        _vrknodeCheckExpression(pnodeLeft, pchaineColumns);
        pnode->usCtrlType = pnodeLeft->usCtrlType;
        pnode->usLen = pnodeLeft->usLen;
        return 0;
    case NODE_CONT_VAL_OP:
    case NODE_CONT_IF_OP:
        _vrknodeCheckExpression(pnodeLeft, pchaineColumns);
        _vrknodeCheckExpression(pnodeRight, pchaineColumns);
        // Done before the one-operand return, so that form inherits the flags too. They are only
        // added: one nullable operand makes the result nullable.
        pnode->usStatus |= pnodeLeft->usStatus & (NODE_NULLABLE | NODE_VARIABLE_LENGTH);
        if (pnodeRight == nullptr)
        {
            pnode->usCtrlType = pnodeLeft->usCtrlType;
            pnode->usLen = pnodeLeft->usLen;
            return 0;
        }
        pnode->usStatus |= pnodeRight->usStatus & (NODE_NULLABLE | NODE_VARIABLE_LENGTH);
        return _vrknodeDb2ResultRules(pnodeLeft, pnodeRight, pnode);
    default:
        return 0;
    }
}

int32_t _vrknodeConvertToDate(VRKNODE*, int16_t)
{
    return NODE_RCF_INVALID_OPERAND;
}

int32_t _vrknodeIsCompDuration(VRKNODE*)
{
    return 0;
}

// Two operands of one class: the wider type and the longer length.
int32_t _vrknodeDb2ResultRules(VRKNODE* pnodeLeft, VRKNODE* pnodeRight, VRKNODE* pnode)
{
    uint16_t usLeft = pnodeLeft->usCtrlType;
    uint16_t usRight = pnodeRight->usCtrlType;
    // A NULL on the right takes the left type and so passes the class test; a NULL on the left
    // gets no such treatment.
    if (usRight == NODE_T_NULL)
        usRight = usLeft;
    // Bits 0x0F00 hold the class: 0x2409 and 0x240F agree on 0x0400, while 0x2510 has 0x0500 and
    // is incompatible with both.
    if ((usLeft & 0x0F00) != (usRight & 0x0F00))
    {
        pnode->usCtrlType = NODE_T_INC;
        return NODE_RCF_INCOMPATIBLE;
    }
    // Within a class the larger low byte wins, the left side on a tie: 0x2409 with 0x240F gives
    // 0x240F.
    uint16_t usType = (usLeft & 0xFF) >= (usRight & 0xFF) ? usLeft : usRight;
    pnode->usCtrlType = static_cast<uint16_t>((usType & ~NODE_T_CAT_MASK) | NODE_T_VARIABLE);
    // The longer length, not the sum: 10 and 40 give 40.
    pnode->usLen = pnodeLeft->usLen >= pnodeRight->usLen ? pnodeLeft->usLen : pnodeRight->usLen;
    return 0;
}

int32_t _vrknodeDetermineNullable(VRKNODE* pnode, int)
{
    if ((pnode->left.pnode != nullptr && (pnode->left.pnode->usStatus & NODE_NULLABLE)) ||
        (!(pnode->usStatus & NODE_RIGHT_NOT) && pnode->right.pnode != nullptr &&
         (pnode->right.pnode->usStatus & NODE_NULLABLE)))
        pnode->usStatus |= NODE_NULLABLE;
    return 0;
}

int32_t _vrknodeConvertToDec(VRKNODE*)
{
    return 0;
}

int32_t _vrknodeConvertToBigint(VRKNODE*)
{
    return 0;
}

// Hands back the operand itself, so there is no new node for the caller to link or free.
VRKNODE* _vrknodeInsertOpConversion(VRKNODE*, VRKNODE* pnodeOperand)
{
    return pnodeOperand;
}

#endif
