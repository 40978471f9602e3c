// What the record benchmarks of the output formats share: the record data of
// their common columns and the loop that converts one record through the
// registry, column by column, as the run step does for every row.
#pragma once

#include "bench_check.h"
#include "oconvert.h"
#include "orow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Record data from pc: INTEGER at 0, DECIMAL(15,2) at 4, CHAR(20) at 12, the
// VARCHAR's slot at 32 and its 31 bytes at 36.
inline void benchFillRecord(uint8_t* pc)
{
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
}

// Converts the record through the n column definitions until the benchmark
// ends, into an output record of ulOut bytes, by the call that make(pconvert)
// gives once; the converter is released after.
template <class Make>
inline void benchConvertRecordsBy(benchmark::State& state, const orowColDef* aIn, const orowColDef* aOut, int n,
                                  std::vector<uint8_t>& record, size_t ulOut, Make make)
{
    uint32_t iRc = 0;
    oconvert* pconvert = oconvertCreate(orowCreateFromDef(aIn, n), orowCreateFromDef(aOut, n), 3, &iRc);
    std::vector<uint8_t> out(ulOut, 0);
    orow* prowIn = oconvertGetRowIn(pconvert);
    orow* prowOut = oconvertGetRowOut(pconvert);
    benchMust(orowSetBuffer(prowIn, record.data(), record.size(), 0), "orowSetBuffer");
    benchMust(orowSetBuffer(prowOut, out.data(), out.size(), 0), "orowSetBuffer");
    auto convert = make(pconvert);
    for (auto _ : state) {
        orowResetBuffer(prowIn, 0);
        orowResetBuffer(prowOut, 0);
        benchmark::DoNotOptimize(convert());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    oconvertDestroy(pconvert);
}

// The row converter: column by column through the registry.
inline void benchConvertRecords(benchmark::State& state, const orowColDef* aIn, const orowColDef* aOut, int n,
                                std::vector<uint8_t>& record, size_t ulOut)
{
    benchConvertRecordsBy(state, aIn, aOut, n, record, ulOut,
                          [](oconvert* pconvert) { return [pconvert] { return oconvertConvert(pconvert); }; });
}

// The format's record converter, made once over the row converter as a unit
// makes it (Create, Convert and Destroy of the format); the row converter
// where the format makes none.
template <class Rec, class Create, class ConvertRec, class Destroy>
inline void benchConvertRecordsInline(benchmark::State& state, const orowColDef* aIn, const orowColDef* aOut, int n,
                                      std::vector<uint8_t>& record, size_t ulOut, Create create, ConvertRec convertRec,
                                      Destroy destroy)
{
    Rec* prec = nullptr;
    benchConvertRecordsBy(state, aIn, aOut, n, record, ulOut, [&](oconvert* pconvert) {
        benchMust(create(pconvert, &prec), "the record converter");
        return [pconvert, prec, convertRec] {
            return prec != nullptr ? convertRec(prec, oconvertGetRowIn(pconvert), oconvertGetRowOut(pconvert))
                                   : oconvertConvert(pconvert);
        };
    });
    destroy(prec);
}
