// Evaluator context and entry points: the two block pools, the error-return
// point, and the calls that evaluate one select expression or one WHERE tree
// on the current row. Every block handed out is linked into the context until
// it is given back, so that an evaluation error returns them all at once.
#include "vrkeval.h"
#include "vrkeval_int.h"

#include "oassert.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "vrknode.h"

#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t kSMALL_ELEM = sizeof(vrkevalLink) + VRKEVAL_SMALL_BLOCK;
constexpr uint32_t kBIG_ELEM = sizeof(vrkevalLink) + VRKEVAL_BIG_BLOCK;

inline vrkevalValue* _blockOf(vrkevalLink* plink)
{
    return reinterpret_cast<vrkevalValue*>(reinterpret_cast<unsigned char*>(plink) + sizeof(vrkevalLink));
}

inline vrkevalLink* _linkOf(vrkevalValue* pval)
{
    return reinterpret_cast<vrkevalLink*>(reinterpret_cast<unsigned char*>(pval) - sizeof(vrkevalLink));
}

vrkevalValue* _take(vrkeval* peval, opool* ppool)
{
    auto* plink = static_cast<vrkevalLink*>(opoolAlloc(ppool));
    if (plink == nullptr)
        _vrkevalRestoreStartContext(peval, static_cast<int32_t>(orcNoMemory(VRKEVAL_RC_NO_MEMORY, "EVALUATING A ROW")));
    plink->pNext = peval->linkUsed.pNext;
    plink->pPrev = &peval->linkUsed;
    peval->linkUsed.pNext->pPrev = plink;
    peval->linkUsed.pNext = plink;
    peval->iBlocksUsed++;
    return _blockOf(plink);
}

// After an evaluation error: every block still out goes back to its pool.
void _releaseAll(vrkeval* peval)
{
    vrkevalLink* plink = peval->linkUsed.pNext;
    while (plink != &peval->linkUsed) {
        vrkevalLink* plinkNext = plink->pNext;
        vrkevalValue* pval = _blockOf(plink);
        opoolFree((pval->ucFlag & VRKEVAL_F_BIG) != 0 ? &peval->poolBig : &peval->poolSmall, plink);
        plink = plinkNext;
    }
    peval->linkUsed.pNext = &peval->linkUsed;
    peval->linkUsed.pPrev = &peval->linkUsed;
    peval->iBlocksUsed = 0;
}

} // namespace

vrkeval* vrkevalCreate(int32_t iBlocks)
{
    auto* peval = new (std::nothrow) vrkeval{};
    if (peval == nullptr)
        return nullptr;
    uint32_t ulFirst = iBlocks > 0 ? static_cast<uint32_t>(iBlocks) : 1;
    if (opoolInit(&peval->poolSmall, kSMALL_ELEM, ulFirst, 50) == 0) {
        delete peval;
        return nullptr;
    }
    if (opoolInit(&peval->poolBig, kBIG_ELEM, 1, 8) == 0) {
        opoolDelete(&peval->poolSmall);
        delete peval;
        return nullptr;
    }
    peval->linkUsed.pNext = &peval->linkUsed;
    peval->linkUsed.pPrev = &peval->linkUsed;
    return peval;
}

void vrkevalDestroy(vrkeval* peval)
{
    if (peval == nullptr)
        return;
    _vrkevalCloseConverters(peval);
    opoolDelete(&peval->poolSmall);
    opoolDelete(&peval->poolBig);
    delete peval;
}

vrkevalValue* _vrkevalAllocSmall(vrkeval* peval)
{
    vrkevalValue* pval = _take(peval, &peval->poolSmall);
    pval->ucFlag = 0;
    pval->ucReserved = 0;
    return pval;
}

vrkevalValue* _vrkevalAllocBig(vrkeval* peval)
{
    vrkevalValue* pval = _take(peval, &peval->poolBig);
    pval->ucFlag = VRKEVAL_F_BIG;
    pval->ucReserved = 0;
    return pval;
}

vrkevalValue* _vrkevalNewResult(vrkeval* peval, uint16_t usCtrlType)
{
    vrkevalValue* pval = _vrkevalAllocSmall(peval);
    pval->usCtrlType = usCtrlType;
    pval->iNull = 0;
    return pval;
}

vrkevalValue* _vrkevalToBig(vrkeval* peval, vrkevalValue* pval, uint16_t usCtrlType)
{
    if ((pval->ucFlag & VRKEVAL_F_BIG) != 0)
        return pval;
    int32_t iNull = pval->iNull;
    _vrkevalFree(peval, pval);
    vrkevalValue* pvalBig = _vrkevalAllocBig(peval);
    pvalBig->usCtrlType = usCtrlType;
    pvalBig->iNull = iNull;
    return pvalBig;
}

void _vrkevalFree(vrkeval* peval, vrkevalValue* pval)
{
    vrkevalLink* plink = _linkOf(pval);
    plink->pPrev->pNext = plink->pNext;
    plink->pNext->pPrev = plink->pPrev;
    peval->iBlocksUsed--;
    opoolFree((pval->ucFlag & VRKEVAL_F_BIG) != 0 ? &peval->poolBig : &peval->poolSmall, plink);
}

vrkevalValue* _vrkevalCall(vrkeval* peval, VRKNODE* pnode)
{
    OASSERT(pnode != nullptr && pnode->procEval != nullptr);
    return pnode->procEval(peval, pnode);
}

void _vrkevalRestoreStartContext(vrkeval* peval, int32_t iRc)
{
    peval->iRcJump = iRc != 0 ? iRc : VRKEVAL_RC_RANGE;
    siglongjmp(peval->jmpStart, 1);
}

int32_t vrkevalEval(vrkeval* peval, VRKNODE* pnode, unsigned char* pcOut)
{
    if (sigsetjmp(peval->jmpStart, 0) != 0) {
        _releaseAll(peval);
        // Memory was told as such: the row is no evaluation error.
        if (peval->iRcJump == VRKEVAL_RC_NO_MEMORY)
            return peval->iRcJump;
        return orcFail(peval->iRcJump, vrku446w, static_cast<unsigned>(peval->iRcJump));
    }
    vrkevalValue* pval = _vrkevalCall(peval, pnode);
    int32_t iRc;
    uint32_t ulFirstWord;
    __builtin_memcpy(&ulFirstWord, pval, sizeof ulFirstWord);
    if (ulFirstWord == 0)
        iRc = static_cast<int32_t>(vrkevalGet<uint32_t>(pval));
    else
        iRc = _vrkevalPopDb2Internal(peval, pnode, pcOut, pval);
    // A dropped row is always reported, whatever made it fail.
    _vrkevalFree(peval, pval);
    if (iRc != 0)
        return orcFail(iRc, vrku446w, static_cast<unsigned>(iRc));
    return 0;
}

int32_t vrkevalBool(vrkeval* peval, VRKNODE* pnode)
{
    if (sigsetjmp(peval->jmpStart, 0) != 0) {
        _releaseAll(peval);
        // A condition that stopped on an error is false: its row is dropped.
        if (peval->iRcJump == VRKEVAL_RC_NO_MEMORY)
            return 0;
        return orcFail(0, vrku365w, static_cast<unsigned>(peval->iRcJump));
    }
    vrkevalValue* pval = _vrkevalCall(peval, pnode);
    // A NULL condition drops the row, whatever indicator the NULL carries.
    int32_t iResult = pval->iNull == 0 ? vrkevalGet<int32_t>(pval) : 0;
    _vrkevalFree(peval, pval);
    return iResult;
}
