// The per-page path of every table scan: validation with the sector check bits,
// their restore, the check of the slot directory and the location of every record. Nothing
// here may allocate or copy. Run from the Release build: build/bench/bench_pages.
#include "bench_check.h"
#include "obytes.h"
#include "omsgs.h"
#include "vrkts.h"

#include <benchmark/benchmark.h>

#include <vector>

// A data page laid out as the database builder writes one: 48-byte header,
// records of iRecordLen bytes stacked down from the page end, every tenth slot
// empty, sector bits saved in the masks and set.
static std::vector<uint8_t> _benchPage(uint32_t ulPageSize, int iRecordLen)
{
    std::vector<uint8_t> page(ulPageSize, 0);
    const size_t ulSlots = 48 + VRKTS_DPH_SLOTS;
    put_be16(page, VRKTS_PH_LENGTH, 48);
    page[VRKTS_PH_REVISION] = 4;
    put_be16(page, VRKTS_PH_OBJECT_ID, 5);
    put_be32(page, VRKTS_PH_OBJECT_PAGE, 3);
    put_be32(page, VRKTS_PH_POOL_ID, 2);
    size_t ulLow = ulPageSize;
    int16_t sCount = 0;
    while (sCount < 255 && ulLow > ulSlots + 2 * size_t(sCount + 1) + size_t(iRecordLen)) {
        if (sCount % 10 == 9) {
            put_be16(page, ulSlots + 2 * size_t(sCount++), VRKTS_SLOT_EMPTY);
            continue;
        }
        ulLow -= iRecordLen;
        put_be16(page, ulLow + 2, static_cast<uint16_t>(iRecordLen));
        put_be32(page, ulLow + VRKTS_REC_HEADER, static_cast<uint32_t>(sCount));
        put_be16(page, ulSlots + 2 * size_t(sCount++), static_cast<uint16_t>(ulLow - ulSlots));
    }
    put_be16(page, 48, static_cast<uint16_t>(sCount));
    uint32_t n = ulPageSize / VRKTS_SECTOR_SIZE - 1, k = n < 31 ? n : 31, m0 = 0, m1 = 0;
    for (uint32_t s = 1; s <= n; s++) {
        uint32_t bit = page[s * VRKTS_SECTOR_SIZE] & 1;
        if (s <= k)
            m0 |= bit << (k - s);
        else
            m1 |= bit << (63 - s);
        page[s * VRKTS_SECTOR_SIZE] |= 1;
    }
    put_be32(page, VRKTS_PH_CBITS, m0);
    put_be32(page, VRKTS_PH_CBITS + 4, m1);
    return page;
}

static void BM_PageScan(benchmark::State& state)
{
    uint32_t ulPageSize = static_cast<uint32_t>(state.range(0));
    char acSelection[] = "";
    benchMust(omsgsInitTraceSelection(acSelection), "omsgsInitTraceSelection");
    // Validation reads the page as it came, check bits set; the restore, which
    // gives the same bytes each time, and the walk work on the delivered page.
    const std::vector<uint8_t> read = _benchPage(ulPageSize, static_cast<int>(state.range(1)));
    std::vector<uint8_t> page = read;
    int64_t llRecords = 0;
    for (auto _ : state) {
        uint32_t ulObjectPage;
        uint16_t usObjectId;
        if (vrktsValidatePage(read.data(), &ulObjectPage, 2, &usObjectId, ulPageSize, 0) != 0)
            state.SkipWithError("page rejected");
        sqlbRestaureBits(page.data(), static_cast<int32_t>(ulPageSize), page.data() + VRKTS_PH_CBITS);
        if (vrktsCheckSlotDirectory(page.data(), ulPageSize) != 0)
            state.SkipWithError("slot directory rejected");
        int16_t sCount = vrktsGetSlotNumber(page.data(), ulPageSize);
        uint32_t ulSum = 0;
        for (int16_t s = 0; s < sCount; s++) {
            uint16_t usType;
            const uint8_t* pRecord = vrktsReadSlot(page.data(), ulPageSize, s, &usType);
            if (pRecord != nullptr) {
                ulSum += pRecord[VRKTS_REC_HEADER + 3];
                llRecords++;
            }
        }
        benchmark::DoNotOptimize(ulSum);
    }
    state.counters["records"] = benchmark::Counter(static_cast<double>(llRecords), benchmark::Counter::kIsRate);
    omsgsDestroyTraceSelection();
}
BENCHMARK(BM_PageScan)->Args({4096, 40})->Args({32768, 40})->Args({32768, 400});

// The slot walk alone, on a page already checked: what a consumer pays per record.
static void BM_SlotWalk(benchmark::State& state)
{
    const uint32_t ulPageSize = 4096;
    std::vector<uint8_t> page = _benchPage(ulPageSize, 40);
    for (auto _ : state) {
        int16_t sCount = vrktsGetSlotNumber(page.data(), ulPageSize);
        uint32_t ulSum = 0;
        for (int16_t s = 0; s < sCount; s++) {
            uint16_t usType;
            const uint8_t* pRecord = vrktsReadSlot(page.data(), ulPageSize, s, &usType);
            if (pRecord != nullptr)
                ulSum += vrktsGetRecordLength(pRecord);
        }
        benchmark::DoNotOptimize(ulSum);
    }
}
BENCHMARK(BM_SlotWalk);
