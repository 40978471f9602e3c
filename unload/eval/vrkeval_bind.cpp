// Procedure table and binding: every node of a checked tree gets the procedure
// that its operator and operand types name, found once per process through a
// dictionary built from the static table. The run step never looks anything
// up: procedures call their operands through the nodes' procedure slots.
#include "vrkeval.h"
#include "vrkeval_int.h"
#include "vrknode_check.h"

#include "odict.h"
#include "ofail.h"
#include "omsgs.h"
#include "vrknode.h"

#include <iterator>

OMSGS_MODULE("$EVAL", "$EVALD");

namespace {

// The procedure table: every family registers its own rows, and the table is
// their join in this order. A key that two rows name keeps the later row's
// procedure (only CONCAT of two GRAPHIC values stands twice, with one procedure).
vrkevalRows (*const aevalFuncDescriptor[])() = {
    _vrkevalRowsLogic,  _vrkevalRowsNumeric,  _vrkevalRowsStringCompare, _vrkevalRowsDateTime,
    _vrkevalRowsCast,   _vrkevalRowsCharCast, _vrkevalRowsPart,          _vrkevalRowsDuration,
    _vrkevalRowsString, _vrkevalRowsText,     _vrkevalRowsGraphic,
};

odict* gpdictEvalNodeProc = nullptr;

// Built once, before any fork, and only read afterwards. Sized for the whole
// table so that building it never rehashes. It is kept only whole: a missing
// procedure would send its operator's SELECTs to DB2 for the rest of the run.
[[nodiscard]] uint32_t _vrkevalInitProcDict()
{
    if (gpdictEvalNodeProc != nullptr)
        return 0;
    odict* pdict = odictCreate(1178, 80);
    bool boWhole = pdict != nullptr;
    for (auto procFamily : aevalFuncDescriptor)
        for (const vrkevalFuncDescriptor& row : procFamily())
            boWhole = boWhole && odictStore(pdict, row.ulKey, reinterpret_cast<uintptr_t>(row.proc)) != 0;
    if (!boWhole) {
        if (pdict != nullptr)
            odictDestroy(pdict);
        return orcNoMemory(NODE_RC_NO_MEMORY, "PREPARING THE EVALUATION PROCEDURES");
    }
    gpdictEvalNodeProc = pdict;
    return 0;
}

vrknodeProcEval _lookUp(uint32_t ulKey)
{
    return reinterpret_cast<vrknodeProcEval>(odictLoad(gpdictEvalNodeProc, ulKey));
}

[[nodiscard]] uint32_t _bind(VRKNODE* pnode)
{
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: pnode->procEval = _vrkevalProc_LoadCste; return 0;
    case NODE_VAR: pnode->procEval = _vrkevalProc_LoadVar; return 0;
    case NODE_OPRT: break;
    default: return 0;
    }
    bool boRightNode = pnode->right.pnode != nullptr && (pnode->usStatus & NODE_RIGHT_NOT) == 0;
    if (boRightNode) {
        uint32_t iRc = _bind(pnode->right.pnode);
        if (iRc != 0)
            return iRc;
    }
    if (pnode->left.pnode != nullptr && (pnode->usStatus & NODE_LEFT_NOT) == 0) {
        uint32_t iRc = _bind(pnode->left.pnode);
        if (iRc != 0)
            return iRc;
    }
    uint32_t ulLeft = (pnode->usStatus & NODE_LEFT_NOT) == 0 && pnode->left.pnode != nullptr
                          ? pnode->left.pnode->usCtrlType & 0xFF
                          : VRKEVAL_ANY;
    uint32_t ulRight = boRightNode ? pnode->right.pnode->usCtrlType & 0xFFu : VRKEVAL_ANY;
    vrknodeProcEval proc = nullptr;
    if (boRightNode)
        proc = _lookUp(vrkevalKey(pnode->isAttr, ulLeft, ulRight));
    if (proc == nullptr)
        proc = _lookUp(vrkevalKey(pnode->isAttr, ulLeft, VRKEVAL_ANY));
    if (proc == nullptr)
        proc = _lookUp(vrkevalKey(pnode->isAttr, VRKEVAL_ANY, VRKEVAL_ANY));
    pnode->procEval = proc;
    if (proc != nullptr)
        return 0;
    // Continuation nodes carry further operands that their parent reads.
    if (pnode->isAttr < 0)
        return 0;
    if (boRightNode)
        OMSGS_TRACE("Proc eval not found: oper = %d, nodes = 0x%x,0x%x\n", pnode->isAttr, ulLeft, ulRight);
    else
        OMSGS_TRACE("Proc eval not found: oper = %d, nodes = 0x%x,NULL\n", pnode->isAttr, ulLeft);
    return VRKEVAL_RC_NO_PROC;
}

} // namespace

size_t _vrkevalFamilyCount()
{
    return std::size(aevalFuncDescriptor);
}

vrkevalRows _vrkevalFamily(size_t ulFamily)
{
    return ulFamily < std::size(aevalFuncDescriptor) ? aevalFuncDescriptor[ulFamily]() : vrkevalRows();
}

uint32_t vrkevalDetermineNodeProc(VRKNODE* pnode)
{
    uint32_t iRc = _vrkevalInitProcDict();
    if (iRc != 0 || pnode == nullptr)
        return iRc;
    return _bind(pnode);
}

void vrkevalRegisterSlots()
{
    vrknodeSetBinder(vrkevalDetermineNodeProc);
}
