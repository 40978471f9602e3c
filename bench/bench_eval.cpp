// The per-row path of WHERE clauses over decoded rows. Once the pools have
// grown, a row allocates nothing. Run from the Release build: build/bench/bench_eval.
#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "opool.h"
#include "vrkcol.h"
#include "vrkeval.h"
#include "vrknode.h"
#include "vrknode_check.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static VRKNODE* _column(vrkevalColumn* pcolumn, uint16_t usCtrlType, int16_t sLen)
{
    VRKNODE* pnode =
        vrknodeCreate(NODE_VAR, static_cast<int16_t>(usCtrlType & 0xFF), pcolumn, nullptr, NODE_SUBS, nullptr, nullptr);
    pnode->usCtrlType = usCtrlType;
    pnode->usLen = sLen;
    pnode->usStatus |= NODE_NULLABLE;
    return pnode;
}

static VRKNODE* _compare(int16_t isOperator, VRKNODE* pnodeLeft, VRKNODE* pnodeRight)
{
    VRKNODE* pnode = vrknodeCreate(NODE_OPRT, isOperator, pnodeLeft, pnodeRight, 0, nullptr, nullptr);
    pnode->usCtrlType = NODE_T_BOOL;
    return pnode;
}

// C1 > 100 AND C2 = 250 over one row of an INTEGER and a DECIMAL(7,2) column.
static void BM_WhereIntAndDecimal(benchmark::State& state)
{
    // Row: C1 INTEGER 150 at 0 (null byte at 4), C2 DECIMAL(7,2) 250.00 at 8 (null byte at 12).
    std::vector<unsigned char> row(16, 0);
    const unsigned char aucInt[] = {0x00, 0x00, 0x00, 0x96};
    const unsigned char aucDec[] = {0x00, 0x25, 0x00, 0x0C};
    std::memcpy(row.data(), aucInt, 4);
    std::memcpy(row.data() + 8, aucDec, 4);
    vrkevalColumn c1{2, 4, 0, 0, 4};
    vrkevalColumn c2{3, 4, 0, 8, 12};
    VRKNODE* pnode = vrknodeCreate(
        NODE_OPRT, NODE_AND_OP,
        _compare(NODE_SUP_OP, _column(&c1, NODE_T_VINT, 4), vrknodeCreateInteger(100, nullptr, nullptr)),
        _compare(NODE_EQU_OP, _column(&c2, NODE_T_VDEC, 7 << 8 | 2), vrknodeCreateInteger(250, nullptr, nullptr)), 0,
        nullptr, nullptr);
    pnode->usCtrlType = NODE_T_BOOL;
    if (vrkevalDetermineNodeProc(pnode) != 0) {
        state.SkipWithError("no procedure bound");
        return;
    }
    vrkeval* peval = vrkevalCreate(vrknodeGetTreeDepth(pnode, 0) + 1);
    peval->pcRow = row.data();
    for (auto _ : state)
        benchmark::DoNotOptimize(vrkevalBool(peval, pnode));
    if (vrkevalBool(peval, pnode) != 1)
        state.SkipWithError("the row does not pass");
    vrkevalDestroy(peval);
}
BENCHMARK(BM_WhereIntAndDecimal);

// ---------------------------------------------------------------------------
// C1 > 5 AND C2 LIKE 'ABC%' in the form the evaluator binds: LEFT(C2, 3) = 'ABC'
// (LIKE itself goes to DB2), checked and bound as the control step does it,
// over a million decoded rows of an INTEGER and a VARCHAR(20) column. The
// pools must not grow once the first row has been evaluated.

namespace {

VRKNODE* _checkedColumn(const char* pzcName, int32_t iColno, uint32_t ulType, uint32_t ulSubType)
{
    VRKCOL* pcol =
        vrkcolCreate(ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850), 0, nullptr, COL_NULL);
    pcol->iNumeroDb2 = iColno;
    pcol->ulType = ulType;
    pcol->ulSubType = ulSubType;
    pcol->usCcsid = 819;
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, nullptr, 0, nullptr, nullptr);
}

constexpr int kROW = 32; // C1 at 0 (null byte 4), C2's {offset, length} at 8 (null byte 12), text at 13
constexpr int kROWS = 1000000;

} // namespace

static void BM_WhereIntAndLeftOfVarcharMillionRows(benchmark::State& state)
{
    ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200);
    ocnvftSetDB(nullptr, 819);
    ochar* pcharAbc = ocharCreateFromFixed("ABC", 3, 819);
    VRKNODE* pnodeLeft = vrknodeCreate(NODE_OPRT, NODE_LEFT_OP, _checkedColumn("C2", 1, 8, 20),
                                       vrknodeCreateInteger(3, nullptr, nullptr), 0, nullptr, nullptr);
    VRKNODE* pnode = vrknodeCreate(
        NODE_OPRT, NODE_AND_OP,
        _compare(NODE_SUP_OP, _checkedColumn("C1", 0, 2, 4), vrknodeCreateInteger(5, nullptr, nullptr)),
        _compare(NODE_EQU_OP, pnodeLeft, vrknodeCreateLitteral(pcharAbc, nullptr, nullptr)), 0, nullptr, nullptr);
    ocharDestroy(pcharAbc);
    if (vrknodeCheckExpression(pnode, nullptr) != 0) {
        state.SkipWithError("the tree does not check and bind");
        return;
    }
    vrkevalColumn aEntries[2] = {{2, 4, 819, 0, 4}, {8, 20, 819, 8, 12}};
    void* apEntries[2] = {&aEntries[0], &aEntries[1]};
    vrknodeSubstituteVar(pnode, apEntries, 2);

    // A million rows: C1 runs 0 to 9; C2 starts with ABC in half of them.
    static const char* const apzcTexts[] = {"ABCDEFGH", "ABD", "ABCxyz", "XYZABC", "ABC", "abcdef"};
    std::vector<unsigned char> rows(static_cast<size_t>(kROW) * kROWS, 0);
    for (int n = 0; n < kROWS; n++) {
        unsigned char* p = rows.data() + static_cast<size_t>(n) * kROW;
        p[3] = static_cast<unsigned char>(n % 10);
        const char* pzcText = apzcTexts[n % 6];
        auto ucLength = static_cast<unsigned char>(std::strlen(pzcText));
        p[9] = 13;
        p[11] = ucLength;
        std::memcpy(p + 13, pzcText, ucLength);
    }
    vrkeval* peval = vrkevalCreate(vrknodeGetTreeDepth(pnode, 0) + 1);
    peval->pcRow = rows.data();
    vrkevalBool(peval, pnode);
    opool poolSmall = peval->poolSmall;
    int64_t llPassed = 0;
    for (auto _ : state) {
        for (int n = 0; n < kROWS; n++) {
            peval->pcRow = rows.data() + static_cast<size_t>(n) * kROW;
            llPassed += vrkevalBool(peval, pnode);
        }
    }
    state.SetItemsProcessed(state.iterations() * kROWS);
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kROWS, benchmark::Counter::kIsRate);
    // C1 > 5 in four of ten rows, ABC% in three of six: 1/5 of the rows pass.
    if (llPassed != static_cast<int64_t>(state.iterations()) * kROWS / 5)
        state.SkipWithError("wrong rows passed");
    if (peval->poolSmall.pblockList != poolSmall.pblockList || peval->iBlocksUsed != 0)
        state.SkipWithError("a row took memory");
    vrkevalDestroy(peval);
    vrknodeDestroy(pnode);
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
}
BENCHMARK(BM_WhereIntAndLeftOfVarcharMillionRows)->Unit(benchmark::kMillisecond);
