// SQL's three-valued logic (AND, OR, NOT over true, false and NULL), IS NULL,
// and VALUE, which gives its first argument that is not NULL. AND, OR and NOT
// return one of their operands' blocks; the right operand is evaluated only
// when the left one does not decide.
#include "vrkeval_int.h"

#include "oassert.h"
#include "odecimal.h"
#include "otime.h"
#include "vrknode.h"

#include <cstring>

namespace {

// Truth values are a 32-bit 0 or 1, kept apart from iNull. The value field is read only once iNull
// is known to be 0, so a NULL counts as neither true nor false here, whatever its value field
// holds.
inline bool _isTrue(const vrkevalValue* pval)
{
    return pval->iNull == 0 && vrkevalGet<int32_t>(pval) == 1;
}

inline bool _isFalse(const vrkevalValue* pval)
{
    return pval->iNull == 0 && vrkevalGet<int32_t>(pval) == 0;
}

} // namespace

// Every operand block obtained from _vrkevalCall is either returned to the caller or freed here,
// on each path. For NULL OR true the left NULL is held while the right side is evaluated, then
// freed, and the right block is the result.
vrkevalValue* _vrkevalProc_OR_OP(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalLeft = _vrkevalCall(peval, pnode->left.pnode);
    if (_isTrue(pvalLeft))
        return pvalLeft;
    // The left is false at this point, and false OR x is x, so the right operand's block is the
    // answer as it stands, NULL included. Freeing the left block first means the two are not held
    // together.
    if (pvalLeft->iNull == 0) {
        _vrkevalFree(peval, pvalLeft);
        return _vrkevalCall(peval, pnode->right.pnode);
    }
    vrkevalValue* pvalRight = _vrkevalCall(peval, pnode->right.pnode);
    if (_isTrue(pvalRight)) {
        _vrkevalFree(peval, pvalLeft);
        return pvalRight;
    }
    // NULL OR false and NULL OR NULL are the left NULL.
    _vrkevalFree(peval, pvalRight);
    return pvalLeft;
}

// Mirrors _vrkevalProc_OR_OP with false as the deciding value: NULL AND false gives the right
// block, while NULL AND true and NULL AND NULL give the left NULL.
vrkevalValue* _vrkevalProc_AND_OP(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalLeft = _vrkevalCall(peval, pnode->left.pnode);
    if (_isFalse(pvalLeft))
        return pvalLeft;
    if (pvalLeft->iNull == 0) {
        _vrkevalFree(peval, pvalLeft);
        return _vrkevalCall(peval, pnode->right.pnode);
    }
    vrkevalValue* pvalRight = _vrkevalCall(peval, pnode->right.pnode);
    if (_isFalse(pvalRight)) {
        _vrkevalFree(peval, pvalLeft);
        return pvalRight;
    }
    _vrkevalFree(peval, pvalRight);
    return pvalLeft;
}

vrkevalValue* _vrkevalProc_NOT_OP(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    // The exclusive or swaps 0 and 1 in the operand's own block, which works only while truth
    // values are exactly 0 or 1: a 2 would become 3. A NULL passes through untouched, because NOT
    // NULL is NULL.
    if (pval->iNull == 0)
        vrkevalSet<int32_t>(pval, vrkevalGet<int32_t>(pval) ^ 1);
    return pval;
}

vrkevalValue* _vrkevalProc_ISNULL_OP(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    // The operand's block is reused whatever its pool: its flag stays.
    int32_t iTruth = pval->iNull != 0 ? 1 : 0;
    pval->usCtrlType = NODE_T_BOOL;
    // iTruth has to be taken before this line, which overwrites the indicator being tested. The
    // answer itself is never NULL, so the indicator is cleared in both cases.
    pval->iNull = 0;
    vrkevalSet<int32_t>(pval, iTruth);
    return pval;
}

// ---------------------------------------------------------------------------
// VALUE. The type check has brought every argument to the result's type.

namespace {

// Bytes of the value field that a non-NULL value of the data type occupies.
uint32_t _valueBytes(const vrkevalValue* pval, uint8_t ucType)
{
    switch (ucType) {
    case NODE_CTSMI:
    case NODE_CTINT: return 4;
    case NODE_CTBIG:
    case NODE_CTFLT: return 8;
    case NODE_CTDEC: return sizeof(_dec);
    case NODE_CTDTE:
    case NODE_CTTME:
    case NODE_CTTST: return sizeof(otime);
    case NODE_CTCHR:
    case NODE_CTVCH:
    case NODE_CTGRA:
    case NODE_CTVGR: {
        // A string starts with a 16-bit length counted in characters, and a graphic character
        // takes two bytes: length 5 occupies 2 + 5 * 2 = 12 bytes as NODE_CTVGR and 2 + 5 = 7 as
        // NODE_CTVCH. A negative length is treated as empty, since the cast to unsigned would
        // otherwise turn it into a huge size.
        int16_t sLength = vrkevalGet<int16_t>(pval);
        uint32_t ulChars = sLength < 0 ? 0 : static_cast<uint32_t>(sLength);
        return 2 + ulChars * (ucType == NODE_CTGRA || ucType == NODE_CTVGR ? 2 : 1);
    }
    default: OASSERT_TEXT_EXIT("FALSE", 16);
    }
    return 0;
}

// The arguments form a chain: the head node has the first one as its left child, and each
// NODE_CONT_VAL_OP node reached through right has one more. For VALUE(NULL, NULL, 7) of type
// INTEGER, two blocks are freed, the chain advances twice and the 7 is copied as 4 bytes.
// Arguments after the first non-NULL one are not evaluated.
vrkevalValue* _value(vrkeval* peval, VRKNODE* pnode, const uint8_t* pucTypes, int iTypeCount)
{
    int32_t iNull = 0;
    VRKNODE* pnodeChain = pnode;
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    while (pval->iNull != 0) {
        // Saved before the block is freed, because the last NULL's indicator becomes the result's
        // when all arguments are NULL.
        iNull = pval->iNull;
        _vrkevalFree(peval, pval);
        // A null pval after the loop means the chain ran out; otherwise it is the block of the
        // value found, still to be freed.
        pval = nullptr;
        pnodeChain = (pnodeChain->usStatus & NODE_RIGHT_NOT) == 0 ? pnodeChain->right.pnode : nullptr;
        if (pnodeChain == nullptr || !vrknodeIsOprt(pnodeChain, NODE_CONT_VAL_OP))
            break;
        pval = _vrkevalCall(peval, pnodeChain->left.pnode);
    }

    if (pval == nullptr) {
        // A NULL result gets no value bytes, so a small block is enough even for a string type.
        vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
        pvalResult->usCtrlType = pnode->usCtrlType;
        pvalResult->iNull = iNull;
        return pvalResult;
    }
    uint8_t ucType = static_cast<uint8_t>(pnode->usCtrlType & 0xFF);
    bool boKnown = false;
    for (int n = 0; n < iTypeCount; n++)
        boKnown = boKnown || pucTypes[n] == ucType;
    if (!boKnown)
        OASSERT_TEXT_EXIT("FALSE", 16);
    uint32_t ulBytes = _valueBytes(pval, ucType);
    // A value too long for a small block keeps its own big block.
    vrkevalValue* pvalResult = ulBytes > VRKEVAL_SMALL_VALUE ? _vrkevalAllocBig(peval) : _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = pnode->usCtrlType;
    pvalResult->iNull = 0;
    // Only the occupied bytes are copied, and the argument's block has to stay allocated until
    // this is done.
    std::memcpy(pvalResult->aucValue, pval->aucValue, ulBytes);
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// The count each caller passes to _value must match the length of its array. A type code added
// here also needs a case in _valueBytes and a row in _vrkevalRowsLogic.
const uint8_t aucChar[] = {NODE_CTCHR, NODE_CTVCH};
const uint8_t aucGra[] = {NODE_CTGRA, NODE_CTVGR};
const uint8_t aucInt[] = {NODE_CTSMI, NODE_CTINT, NODE_CTBIG};
const uint8_t aucDec[] = {NODE_CTDEC};
const uint8_t aucFlt[] = {NODE_CTFLT};
const uint8_t aucDateTime[] = {NODE_CTDTE, NODE_CTTME, NODE_CTTST};

} // namespace

vrkevalValue* _vrkevalProc_VAL_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucChar, 2);
}
vrkevalValue* _vrkevalProc_VAL_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucGra, 2);
}
vrkevalValue* _vrkevalProc_VAL_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucInt, 3);
}
vrkevalValue* _vrkevalProc_VAL_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucDec, 1);
}
vrkevalValue* _vrkevalProc_VAL_OP_FLT(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucFlt, 1);
}
vrkevalValue* _vrkevalProc_VAL_OP_DATETIME(vrkeval* peval, VRKNODE* pnode)
{
    return _value(peval, pnode, aucDateTime, 3);
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsLogic()
{
    // The truth operators take any operand types, so both type places are VRKEVAL_ANY, while VALUE
    // is keyed by one type code. Static storage lets the rows outlive the call.
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_OR_OP, VRKEVAL_ANY, VRKEVAL_ANY), _vrkevalProc_OR_OP},
        {vrkevalKey(NODE_AND_OP, VRKEVAL_ANY, VRKEVAL_ANY), _vrkevalProc_AND_OP},
        {vrkevalKey(NODE_NOT_OP, VRKEVAL_ANY, VRKEVAL_ANY), _vrkevalProc_NOT_OP},
        {vrkevalKey(NODE_IS_OP, VRKEVAL_ANY, VRKEVAL_ANY), _vrkevalProc_ISNULL_OP},
        {vrkevalKey(NODE_VAL_OP, NODE_CTCHR, VRKEVAL_ANY), _vrkevalProc_VAL_OP_CHAR},
        {vrkevalKey(NODE_VAL_OP, NODE_CTVCH, VRKEVAL_ANY), _vrkevalProc_VAL_OP_CHAR},
        {vrkevalKey(NODE_VAL_OP, NODE_CTGRA, VRKEVAL_ANY), _vrkevalProc_VAL_OP_GRA},
        {vrkevalKey(NODE_VAL_OP, NODE_CTVGR, VRKEVAL_ANY), _vrkevalProc_VAL_OP_GRA},
        {vrkevalKey(NODE_VAL_OP, NODE_CTSMI, VRKEVAL_ANY), _vrkevalProc_VAL_OP_INT},
        {vrkevalKey(NODE_VAL_OP, NODE_CTINT, VRKEVAL_ANY), _vrkevalProc_VAL_OP_INT},
        {vrkevalKey(NODE_VAL_OP, NODE_CTBIG, VRKEVAL_ANY), _vrkevalProc_VAL_OP_INT},
        {vrkevalKey(NODE_VAL_OP, NODE_CTDEC, VRKEVAL_ANY), _vrkevalProc_VAL_OP_DEC},
        {vrkevalKey(NODE_VAL_OP, NODE_CTFLT, VRKEVAL_ANY), _vrkevalProc_VAL_OP_FLT},
        {vrkevalKey(NODE_VAL_OP, NODE_CTDTE, VRKEVAL_ANY), _vrkevalProc_VAL_OP_DATETIME},
        {vrkevalKey(NODE_VAL_OP, NODE_CTTME, VRKEVAL_ANY), _vrkevalProc_VAL_OP_DATETIME},
        {vrkevalKey(NODE_VAL_OP, NODE_CTTST, VRKEVAL_ANY), _vrkevalProc_VAL_OP_DATETIME},
    };
    return arows;
}
