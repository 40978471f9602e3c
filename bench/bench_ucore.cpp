// The per-row path of ASC, DSNTIAUL and IXF output: one record of INTEGER,
// DECIMAL(15,2), CHAR(20) and VARCHAR(40) (and for DSNTIAUL a DATE, for IXF
// the start and end of its D record) converted
// column by column through the registry, as stored and with code-page
// conversion of the two strings (ASC from 850 into an EBCDIC file of code
// page 37, its numbers in EBCDIC), through the row converter (way 0) or the
// record converter a unit makes (way 1). Nothing here may allocate. Run from
// the Release build: build/bench/bench_ucore.
#include "bench_check.h"
#include "ochar.h"
#include "oconvert.h"
#include "omsgs.h"
#include "orow.h"
#include "record_bench.h"
#include "vrkucasc.h"
#include "vrkucixf.h"
#include "vrkucore.h"
#include "vrkuctia.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

vrkucoreData* _benchData(bool boConvert)
{
    vrkucoreData* pd = vrkucoreDataCreate();
    benchMust(ocharInitFromFixed(&pd->charDecimal, ".", 1, 850), "ocharInitFromFixed");
    benchMust(ocharInitFromFixed(&pd->charSignPlus, "+", 1, 850), "ocharInitFromFixed");
    benchMust(ocharInitFromFixed(&pd->charPad, boConvert ? "\x40" : " ", 1, boConvert ? 37 : 850),
              "ocharInitFromFixed");
    pd->sCharSize = 1;
    benchMust(vrkucoreDataSetWorkBuffer(pd, 4 * 40), "vrkucoreDataSetWorkBuffer");
    if (boConvert) {
        pd->ulCoreFlags = VRKUCORE_F_EBCDIC;
        pd->usCcsidIn = 850;
        pd->usCcsidOut = 37;
        benchMust(vrkucoreDataOpenConverters(pd, nullptr), "vrkucoreDataOpenConverters");
    }
    return pd;
}

// Record data: INTEGER at 0, DECIMAL(15,2) at 4, CHAR(20) at 12, the VARCHAR's
// descriptor at 32 and its 31 bytes at 36.
std::vector<uint8_t> _benchRecord()
{
    std::vector<uint8_t> record(8 + 36 + 40, 0);
    uint8_t* pc = record.data() + 8;
    benchFillRecord(pc);
    return record;
}

// The record through the row converter, or (boRecord) through the format's
// record converter; the n descriptors and the modules are released after.
template <class Rec, class Create, class ConvertRec, class Destroy>
void _benchRecordWay(benchmark::State& state, bool boRecord, const orowColDef* aIn, const orowColDef* aOut, int n,
                     std::vector<uint8_t>& record, vrkucoreData* const* apd, Create create, ConvertRec convertRec,
                     Destroy destroy)
{
    if (boRecord)
        benchConvertRecordsInline<Rec>(state, aIn, aOut, n, record, 128, create, convertRec, destroy);
    else
        benchConvertRecords(state, aIn, aOut, n, record, 128);
    for (int i = 0; i < n; i++)
        vrkucoreDataDestroy(apd[i]);
    vrkucoreDestroyModule();
    omsgsDestroyTraceSelection();
}

void BM_AscRecord(benchmark::State& state)
{
    bool boConvert = state.range(0) != 0;
    bool boRecord = state.range(1) != 0;
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    benchMust(vrkucoreInitModule(), "vrkucoreInitModule");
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
    std::vector<uint8_t> record = _benchRecord();
    _benchRecordWay<vrkucascRecord>(state, boRecord, aIn, aOut, 4, record, apd, vrkucascRecordCreate,
                                    vrkucascRecordConvert, vrkucascRecordDestroy);
}

// DSNTIAUL as an EBCDIC run writes it: the strings from UTF-8 into code page
// 37, the DATE (at 76) with EBCDIC digits, the last three nullable with an
// indicator after the value.
void BM_TiaRecord(benchmark::State& state)
{
    bool boConvert = state.range(0) != 0;
    bool boRecord = state.range(1) != 0;
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    benchMust(vrkucoreInitModule(), "vrkucoreInitModule");
    vrkucoreData* apd[5];
    for (vrkucoreData*& pd : apd)
        pd = _benchData(false);
    const int aiWidth[5] = {4, 8, 20, 42, 10};
    for (int i = 0; i < 5; i++) {
        if (boConvert && (i == 2 || i == 3)) {
            apd[i]->usCcsidIn = 1208;
            apd[i]->usCcsidOut = 37;
            benchMust(vrkucoreDataOpenConverters(apd[i], nullptr), "vrkucoreDataOpenConverters");
        }
        if (i < 2)
            continue;
        apd[i]->pcharNotNull = ocharCreateFromFixed("\0", 1, 850);
        apd[i]->pcharNull = ocharCreateFromFixed("?", 1, 850);
        apd[i]->sNullIndPos = static_cast<int16_t>(aiWidth[i]);
    }
    const char acTemplate[] = "0000\x60"
                              "00\x60"
                              "00";
    apd[4]->pcTemplate = static_cast<char*>(std::malloc(sizeof acTemplate));
    std::memcpy(apd[4]->pcTemplate, acTemplate, sizeof acTemplate);
    apd[4]->sTemplateLen = 10;
    apd[4]->sPosYear = 2;
    apd[4]->sPosMonth = 5;
    apd[4]->sPosDay = 8;
    uint32_t ulVariant = boConvert ? 0x0200 : 0;
    orowColDef aIn[5] = {};
    aIn[0] = {0x0002, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[1] = {0x0003, 15 << 8 | 2, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr};
    aIn[2] = {0x0807, 20, 0, 0, 12, 0, 0, nullptr, nullptr, nullptr};
    aIn[3] = {0x0808, 40, 0, 0, 33, 0, 0, nullptr, nullptr, nullptr};
    aIn[4] = {0x080A, 0, 0, 0, 76, 0, 0, nullptr, nullptr, nullptr};
    orowColDef aOut[5] = {};
    aOut[0] = {0xE002, 0, 0, 0, -1, 0, 0, nullptr, apd[0], nullptr};
    aOut[1] = {0xE003, 0, 0, 0, -1, 0, 0, nullptr, apd[1], nullptr};
    aOut[2] = {0xE807 | ulVariant, 0, 0, 0, -1, 0, 0, nullptr, apd[2], nullptr};
    aOut[3] = {0xE808 | ulVariant, 0, 0, 0, -1, 0, 0, nullptr, apd[3], nullptr};
    aOut[4] = {0xE80A | ulVariant, 0, 0, 0, -1, 0, 0, nullptr, apd[4], nullptr};
    for (int i = 0; i < 5; i++)
        apd[i]->ulKey = aIn[i].ulType << 16 | aOut[i].ulType;
    // INTEGER at 0, DECIMAL at 4, CHAR at 12 and its null flag at 32, the
    // VARCHAR's slot at 33 (flag 37) and its bytes at 38, DATE at 76 (flag 80).
    std::vector<uint8_t> record(8 + 90, 0);
    uint8_t* pc = record.data() + 8;
    benchFillRecord(pc);
    const char* pzcVar = "a varying text of thirty-one b.";
    std::memcpy(pc + 38, pzcVar, 31);
    const uint8_t acSlot[] = {0x00, 38, 0x00, 31, 0x00};
    std::memcpy(pc + 33, acSlot, sizeof acSlot);
    const uint8_t acDate[] = {0x20, 0x24, 0x12, 0x31, 0x00};
    std::memcpy(pc + 76, acDate, sizeof acDate);
    _benchRecordWay<vrkuctiaRecord>(state, boRecord, aIn, aOut, 5, record, apd, vrkuctiaRecordCreate,
                                    vrkuctiaRecordConvert, vrkuctiaRecordDestroy);
}

// IXF, one D record: its start, the four columns as stored, its end.
void BM_IxfRecord(benchmark::State& state)
{
    bool boRecord = state.range(0) != 0;
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    benchMust(vrkucoreInitModule(), "vrkucoreInitModule");
    vrkucoreData* apd[6];
    for (vrkucoreData*& pd : apd)
        pd = vrkucoreDataCreate();
    apd[0]->pcharConstant = ocharCreateFromFixed("D001    ", 8, 850);
    apd[5]->iHeaderColumn = 0;
    orowColDef aIn[6] = {};
    aIn[0] = {0x004E, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[1] = {0x0002, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    aIn[2] = {0x0003, 15 << 8 | 2, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr};
    aIn[3] = {0x0007, 20, 0, 0, 12, 0, 0, nullptr, nullptr, nullptr};
    aIn[4] = {0x0008, 40, 0, 0, 32, 0, 0, nullptr, nullptr, nullptr};
    aIn[5] = {0x004D, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    orowColDef aOut[6] = {};
    const uint32_t aulOut[6] = {0x8000, 0x8002, 0x8003, 0x8007, 0x8008, 0x8000};
    for (int i = 0; i < 6; i++) {
        aOut[i] = {aulOut[i], 0, 0, 0, -1, 0, 0, nullptr, apd[i], nullptr};
        apd[i]->ulKey = aIn[i].ulType << 16 | aulOut[i];
    }
    std::vector<uint8_t> record = _benchRecord();
    _benchRecordWay<vrkucixfRecord>(state, boRecord, aIn, aOut, 6, record, apd, vrkucixfRecordCreate,
                                    vrkucixfRecordConvert, vrkucixfRecordDestroy);
}

// The text of integers whose digit counts change from row to row, as a
// table's keys, quantities and amounts do: 1,024 values of 1 to 10 digits
// (range 0) or 1 to 19 (range 1), signs mixed.
void BM_IntegerText(benchmark::State& state)
{
    int iMaxDigits = state.range(0) != 0 ? 19 : 10;
    std::vector<int64_t> values(1024);
    uint64_t ullSeed = 0x9E3779B97F4A7C15;
    for (int64_t& v : values) {
        ullSeed = ullSeed * 6364136223846793005 + 1442695040888963407;
        int iDigits = 1 + static_cast<int>((ullSeed >> 40) % static_cast<uint64_t>(iMaxDigits));
        uint64_t ullLimit = 1;
        for (int i = 0; i < iDigits; i++)
            ullLimit *= 10;
        v = static_cast<int64_t>((ullSeed >> 8) % ullLimit) * ((ullSeed & 1) != 0 ? -1 : 1);
        if (iMaxDigits == 10)
            v = static_cast<int32_t>(v);
    }
    unsigned char ac[32];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vrkucoreIntText(ac, values[i++ & 1023]));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_AscRecord)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_TiaRecord)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_IxfRecord)->Arg(0)->Arg(1);
BENCHMARK(BM_IntegerText)->Arg(0)->Arg(1);
