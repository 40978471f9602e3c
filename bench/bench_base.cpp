// Per-value paths of the base library that every unloaded row goes through:
// packed decimals to text, code-page conversion of a column value, dictionary
// look-ups. Run from the Release build: build/bench/bench_base.
#include "bench_check.h"
#include "ocnvft.h"
#include "ochar.h"
#include "odecimal.h"
#include "odict.h"
#include "omsgs.h"

#include <benchmark/benchmark.h>

#include <cstring>

// DECIMAL(15,2) packed value to its text, as a converter writes it.
static void BM_PackedDecimalToText(benchmark::State& state)
{
    const uint8_t aucPacked[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x4D};
    char acOut[40];
    for (auto _ : state) {
        _dec dec;
        benchMust(decInitFromInternal(&dec, aucPacked, 15, 2), "decInitFromInternal");
        dec2string(&dec, acOut, 15, 2, '.', DEC2STRING_SIGN | DEC2STRING_POINT);
        benchmark::DoNotOptimize(acOut);
    }
}
BENCHMARK(BM_PackedDecimalToText);

// A 40-byte EBCDIC column value converted to UTF-8 through the shared service,
// the source and target strings reused as a converter reuses its work buffer.
static void BM_ConvertColumn37To1208(benchmark::State& state)
{
    char acText[41];
    std::memset(acText, 0xC1, 40);
    ochar source{}, target{};
    benchMust(ocharInitFromFixed(&source, acText, 40, 37), "ocharInitFromFixed");
    benchMust(ocharInit(&target, 256, 1208), "ocharInit");
    // As in a run: the trace selection exists (here empty), so debug words are
    // decided unselected once instead of formatting lines nobody reads.
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    for (auto _ : state) {
        benchMust(ocnvftConvert(nullptr, &source, &target, 0), "ocnvftConvert");
        benchmark::DoNotOptimize(target.iSizeUsed);
    }
    ocharDelete(&source);
    ocharDelete(&target);
}
BENCHMARK(BM_ConvertColumn37To1208);

static void BM_DictionaryLoad(benchmark::State& state)
{
    odict* pdict = odictCreate(0, 0);
    for (uintptr_t i = 1; i <= 1000; i++)
        benchMust(odictStore(pdict, i * 7919, i) != 1, "odictStore");
    uintptr_t uKey = 0;
    for (auto _ : state) {
        uKey = uKey % 1000 + 1;
        benchmark::DoNotOptimize(odictLoad(pdict, uKey * 7919));
    }
    odictDestroy(pdict);
}
BENCHMARK(BM_DictionaryLoad);
