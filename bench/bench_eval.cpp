// The per-row path of WHERE clauses over decoded rows. Once the pools have
// grown, a row allocates nothing. Run from the Release build: build/bench/bench_eval.
#include "ochar.h"
#include "odecimal.h"
#include "opool.h"
#include "vrkeval.h"
#include "vrknode.h"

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
// (LIKE itself goes to DB2), typed as the checks type it, over a million
// decoded rows of an INTEGER and a VARCHAR(20) column. The pools must not grow
// once the first row has been evaluated.

namespace {

constexpr int kROW = 32; // C1 at 0 (null byte 4), C2's {offset, length} at 8 (null byte 12), text at 13
constexpr int kROWS = 1000000;

VRKNODE* _typed(VRKNODE* pnode, uint16_t usCtrlType, int16_t sLen, uint16_t usPad)
{
    pnode->usCtrlType = usCtrlType;
    pnode->usLen = sLen;
    pnode->usCcsid = usPad != 0 ? 819 : 0;
    pnode->usPadChar = usPad;
    return pnode;
}

} // namespace

static void BM_WhereIntAndLeftOfVarcharMillionRows(benchmark::State& state)
{
    vrkevalColumn c1{2, 4, 819, 0, 4};
    vrkevalColumn c2{8, 20, 819, 8, 12};
    ochar* pcharAbc = ocharCreateFromFixed("ABC", 3, 819);
    VRKNODE* pnodeAbc = _typed(vrknodeCreateLitteral(pcharAbc, nullptr, nullptr), NODE_T_CHN, 3, 0x20);
    ocharDestroy(pcharAbc);
    VRKNODE* pnodeLeft = _typed(vrknodeCreate(NODE_OPRT, NODE_LEFT_OP, _column(&c2, NODE_T_VVCH, 20),
                                              vrknodeCreateInteger(3, nullptr, nullptr), 0, nullptr, nullptr),
                                NODE_T_VVCH, 4000, 0x20);
    pnodeLeft->left.pnode->usCcsid = 819;
    VRKNODE* pnodeEqual = _typed(_compare(NODE_EQU_OP, pnodeLeft, pnodeAbc), NODE_T_BOOL, 0, 0x20);
    VRKNODE* pnode =
        vrknodeCreate(NODE_OPRT, NODE_AND_OP,
                      _compare(NODE_SUP_OP, _column(&c1, NODE_T_VINT, 4), vrknodeCreateInteger(5, nullptr, nullptr)),
                      pnodeEqual, 0, nullptr, nullptr);
    pnode->usCtrlType = NODE_T_BOOL;
    if (vrkevalDetermineNodeProc(pnode) != 0) {
        state.SkipWithError("no procedure bound");
        return;
    }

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
    // C1 > 5 in four rows of ten, ABC at the start in three of six: a fifth pass.
    if (llPassed != static_cast<int64_t>(state.iterations()) * kROWS / 5)
        state.SkipWithError("wrong rows passed");
    if (peval->poolSmall.pblockList != poolSmall.pblockList || peval->iBlocksUsed != 0)
        state.SkipWithError("a row took memory");
    vrkevalDestroy(peval);
}
BENCHMARK(BM_WhereIntAndLeftOfVarcharMillionRows)->Unit(benchmark::kMillisecond);
