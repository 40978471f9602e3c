// The per-row path of ASC output: one record of INTEGER, DECIMAL(15,2),
// CHAR(20) and VARCHAR(40) converted column by column through the registry,
// as stored and with code-page conversion of the two strings. Nothing here may
// allocate. Run from the Release build: build/bench/bench_ucore.
#include "ochar.h"
#include "oconvert.h"
#include "omsgs.h"
#include "orow.h"
#include "vrkucore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

vrkucoreData* _benchData(bool boConvert)
{
    vrkucoreData* pd = vrkucoreDataCreate();
    ocharInitFromFixed(&pd->charDecimal, ".", 1, 850);
    ocharInitFromFixed(&pd->charSignPlus, "+", 1, 850);
    ocharInitFromFixed(&pd->charPad, boConvert ? "\x40" : " ", 1, boConvert ? 37 : 850);
    pd->sCharSize = 1;
    vrkucoreDataSetWorkBuffer(pd, 4 * 40);
    if (boConvert) {
        pd->usCcsidIn = 850;
        pd->usCcsidOut = 37;
        vrkucoreDataOpenConverters(pd, nullptr);
    }
    return pd;
}

// Record data: INTEGER at 0, DECIMAL(15,2) at 4, CHAR(20) at 12, the VARCHAR's
// descriptor at 32 and its 31 bytes at 36.
std::vector<uint8_t> _benchRecord()
{
    std::vector<uint8_t> record(8 + 36 + 40, 0);
    uint8_t* pc = record.data() + 8;
    const uint8_t acInt[] = {0x00, 0x12, 0xD6, 0x87};
    const uint8_t acDec[] = {0x00, 0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0x1C};
    std::memcpy(pc, acInt, 4);
    std::memcpy(pc + 4, acDec, 8);
    std::memcpy(pc + 12, "a fixed text of 20 b", 20);
    const char* pzcVar = "a varying text of thirty-one b.";
    pc[32] = 0;
    pc[33] = 36;
    pc[34] = 0;
    pc[35] = static_cast<uint8_t>(std::strlen(pzcVar));
    std::memcpy(pc + 36, pzcVar, std::strlen(pzcVar));
    return record;
}

void BM_AscRecord(benchmark::State& state)
{
    bool boConvert = state.range(0) != 0;
    char acSelection[] = "";
    omsgsInitTraceSelection(acSelection);
    vrkucoreInitModule();
    vrkucoreData* apd[4];
    for (vrkucoreData*& pd : apd)
        pd = _benchData(boConvert);
    uint32_t ulVariant = boConvert ? 0x0200 : 0;
    orowColDef aIn[4] = {};
    aIn[0] = {0x0002, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[1] = {0x0003, 15 << 8 | 2, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr};
    aIn[2] = {0x0007, 20, 0, 0, 12, 0, 0, nullptr, nullptr, nullptr};
    aIn[3] = {0x0008, 40, 0, 0, 32, 0, 0, nullptr, nullptr, nullptr};
    orowColDef aOut[4] = {};
    aOut[0] = {0xC002, 0, 0, 0, -1, 0, 0, nullptr, apd[0], nullptr};
    aOut[1] = {0xC003, 0, 0, 0, -1, 0, 0, nullptr, apd[1], nullptr};
    aOut[2] = {0xC007 | ulVariant, 0, 0, 0, -1, 0, 0, nullptr, apd[2], nullptr};
    aOut[3] = {0xC008 | ulVariant, 0, 0, 0, -1, 0, 0, nullptr, apd[3], nullptr};
    int32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(aIn, 4), orowCreateFromDef(aOut, 4), 3, &iRc);
    std::vector<uint8_t> record = _benchRecord();
    std::vector<uint8_t> out(128, 0);
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    orowSetBuffer(prowIn, record.data(), record.size(), 0);
    orowSetBuffer(prowOut, out.data(), out.size(), 0);
    for (auto _ : state) {
        orowResetBuffer(prowIn, 0);
        orowResetBuffer(prowOut, 0);
        benchmark::DoNotOptimize(oconvertConvert(pconvert));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    oconvertDestroy(pconvert);
    for (vrkucoreData* pd : apd)
        vrkucoreDataDestroy(pd);
    vrkucoreDestroyModule();
    omsgsDestroyTraceSelection();
}

} // namespace

BENCHMARK(BM_AscRecord)->Arg(0)->Arg(1);
