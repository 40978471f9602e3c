// The per-row path of a WHERE clause: C1 > 100 AND C2 = 250 over a decoded row
// (an INTEGER and a DECIMAL(7,2) column, both nullable). Once the pools have
// grown, a row allocates nothing. Run from the Release build: build/bench/bench_eval.
#include "odecimal.h"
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
