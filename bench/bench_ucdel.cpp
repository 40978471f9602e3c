// The per-row path of DELIMITED output: one record of INTEGER, DECIMAL(15,2),
// CHAR(20), VARCHAR(40), DATE and TIMESTAMP converted column by column through
// the registry, as stored, with code-page conversion of the two strings, and
// from UTF-8 into ISO 8859-1 with doubled delimiters (a LANG=C run's strings)
// and from UTF-8 into code page 37 (an EBCDIC file: its strings converted,
// its numbers and dates in EBCDIC); through the row converter (way 0) or the
// record converter a unit makes (way 1).
// Nothing here may allocate. Run from the Release build: build/bench/bench_ucdel.
#include "bench_check.h"
#include "ochar.h"
#include "oconvert.h"
#include "omsgs.h"
#include "orow.h"
#include "record_bench.h"
#include "vrkucdel.h"
#include "vrkucdel_int.h"
#include "vrkucore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// iConvert 0: as stored; 1: 850 into UTF-8; 2: UTF-8 into 819; 3: UTF-8 into 37.
vrkucoreData* _benchData(uint32_t ulFlags, int iConvert)
{
    vrkucoreData* pd = vrkucoreDataCreate();
    pd->ulCoreFlags = ulFlags;
    pd->cDelim = '"';
    benchMust(ocharInitFromFixed(&pd->charDelim, "\"", 1, 850), "ocharInitFromFixed");
    benchMust(ocharInitFromFixed(&pd->charSep, ",", 1, 850), "ocharInitFromFixed");
    benchMust(ocharInitFromFixed(&pd->charDecimal, ".", 1, 850), "ocharInitFromFixed");
    benchMust(ocharInitFromFixed(&pd->charPad, " ", 1, 850), "ocharInitFromFixed");
    pd->sCharSize = 1;
    benchMust(vrkucoreDataSetWorkBuffer(pd, 4 * 40), "vrkucoreDataSetWorkBuffer");
    if (iConvert != 0) {
        pd->usCcsidIn = iConvert == 1 ? 850 : 1208;
        pd->usCcsidOut = iConvert == 1 ? 1208 : iConvert == 2 ? 819 : 37;
        benchMust(vrkucoreDataOpenConverters(pd, nullptr), "vrkucoreDataOpenConverters");
    }
    return pd;
}

// The templates of DATE_K and TIMESTAMP_B with DATEDELIM "-" and TIMEDELIM ".".
void _benchTemplate(vrkucoreData* pd, const char* pzcTemplate)
{
    size_t ulLen = std::strlen(pzcTemplate);
    pd->pcTemplate = static_cast<char*>(std::malloc(ulLen + 1));
    std::memcpy(pd->pcTemplate, pzcTemplate, ulLen + 1);
    pd->sTemplateLen = static_cast<int16_t>(ulLen);
    pd->sPosCentury = 0;
    pd->sPosYear = 2;
    bool boStamp = ulLen > 8;
    pd->sPosMonth = boStamp ? 5 : 4;
    pd->sPosDay = boStamp ? 8 : 6;
    pd->sPosHour = 11;
    pd->sPosMinute = 14;
    pd->sPosSecond = 17;
    pd->sPosMicro = 20;
}

// Record data: INTEGER at 0, DECIMAL(15,2) at 4, CHAR(20) at 12, the VARCHAR's
// slot at 32 and its 31 bytes at 36, DATE at 76, TIMESTAMP at 80.
std::vector<uint8_t> _benchRecord()
{
    std::vector<uint8_t> record(8 + 90, 0);
    uint8_t* pc = record.data() + 8;
    benchFillRecord(pc);
    const uint8_t acDate[] = {0x20, 0x24, 0x12, 0x31};
    const uint8_t acStamp[] = {0x20, 0x24, 0x12, 0x31, 0x23, 0x59, 0x58, 0x00, 0x00, 0x01};
    std::memcpy(pc + 76, acDate, 4);
    std::memcpy(pc + 80, acStamp, 10);
    return record;
}

void BM_DelimitedRecord(benchmark::State& state)
{
    auto iConvert = static_cast<int>(state.range(0));
    bool boRecord = state.range(1) != 0;
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    benchMust(vrkucoreInitModule(), "vrkucoreInitModule");
    const uint32_t ulText = iConvert == 3 ? VRKUCORE_F_EBCDIC : 0;
    const uint32_t ulSep = VRKUCORE_F_SEP | ulText, ulDelim = VRKUCORE_F_SEP | VRKUCORE_F_DELIM;
    vrkucoreData* apd[6] = {_benchData(ulText, 0),         _benchData(ulSep, 0), _benchData(ulDelim, iConvert),
                            _benchData(ulDelim, iConvert), _benchData(ulSep, 0), _benchData(ulDelim | ulText, 0)};
    _benchTemplate(apd[4], "00000000");
    _benchTemplate(apd[5], "0000-00-00-00.00.00.000000");
    uint16_t usVariant = iConvert == 0 ? 0 : iConvert == 2 ? 0x0300 : 0x0200;
    const uint16_t ausIn[6] = {0x0002, 0x0003, 0x0007, 0x0008, 0x000A, 0x000C};
    const uint16_t ausOut[6] = {
        0xB002, 0xB003, static_cast<uint16_t>(0xB007 | usVariant), static_cast<uint16_t>(0xB008 | usVariant),
        0xB03B, 0xB047};
    const uint32_t aulLength[6] = {0, 15 << 8 | 2, 20, 40, 0, 0};
    const int32_t aiOffset[6] = {0, 4, 12, 32, 76, 80};
    orowColDef aIn[6] = {}, aOut[6] = {};
    for (int i = 0; i < 6; i++) {
        aIn[i].ulType = ausIn[i];
        aIn[i].ulLength = aulLength[i];
        aIn[i].iOffset = aiOffset[i];
        aOut[i].ulType = ausOut[i];
        aOut[i].iOffset = -1;
        aOut[i].pData = apd[i];
        apd[i]->ulKey = static_cast<uint32_t>(ausIn[i]) << 16 | ausOut[i];
    }
    std::vector<uint8_t> record = _benchRecord();
    if (boRecord)
        benchConvertRecordsInline<vrkucdelRecord>(state, aIn, aOut, 6, record, 256, vrkucdelRecordCreate,
                                                  vrkucdelRecordConvert, vrkucdelRecordDestroy);
    else
        benchConvertRecords(state, aIn, aOut, 6, record, 256);
    for (vrkucoreData* pd : apd)
        vrkucoreDataDestroy(pd);
    vrkucoreDestroyModule();
    omsgsDestroyTraceSelection();
}

// One packed DECIMAL(p, s) as DELIMITED text: the digits of every DECIMAL
// and, two a byte, of every date and time column.
void BM_DecimalText(benchmark::State& state)
{
    auto p = static_cast<int16_t>(state.range(0)), s = static_cast<int16_t>(state.range(1));
    unsigned char aucPacked[16];
    for (int i = 0; i < 16; i++)
        aucPacked[i] = static_cast<unsigned char>(0x12 + i);
    aucPacked[p / 2] = static_cast<unsigned char>((aucPacked[p / 2] & 0xF0) | 0x0D);
    vrkucoreData* pd = _benchData(0, 0);
    unsigned char acOut[40];
    for (auto _ : state) {
        benchmark::DoNotOptimize(aucPacked);
        benchmark::DoNotOptimize(_vrkucdelDecimalDel(aucPacked, acOut, p, s, pd));
        benchmark::ClobberMemory();
    }
    vrkucoreDataDestroy(pd);
}

} // namespace

BENCHMARK(BM_DelimitedRecord)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(BM_DecimalText)->Args({9, 2})->Args({15, 2})->Args({31, 0});
