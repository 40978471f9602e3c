// Value-compressed records into the standard layout, over a small table
// descriptor: values, system defaults and NULLs land in their slots, and a
// directory that does not hold together is refused before anything is read
// or written outside the record and the target.
#include "vrk3unload_int.h"
#include "msgs_capture.h"
#include "oconvert.h"
#include "orow.h"
#include "vrkcol.h"
#include "vrkts.h"
#include "vrkucore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// INTEGER nullable at 0 (null byte 4), VARCHAR(10) nullable at 5 (null byte
// 9), CHAR(3) at 10, DATE at 13: a fixed part of 17 bytes.
struct SmallTable
{
    TBDESCCOL acol[4] = {{0, 0, 0, 1, 4, VRKTS_COL_F_NULLABLE, 0, 4, 0, 0, 0},
                         {1, 0, 0, VRKTS_COL_VARCHAR, 10, VRKTS_COL_F_NULLABLE, 5, 9, 0, 0, 0},
                         {2, 0, 0, 0x100, 3, 0, 10, -1, 0, 0, 0},
                         {3, 0, 0, 0x105, 4, 0, 13, -1, 0, 0, 0}};
    TBDESC desc{4, 0, 0, acol};
    vrkts ts{};
    SmallTable()
    {
        ts.pTbDesc = &desc;
        ts.ulFixedRecordLen = 17;
        ts.ulMaxRecordSize = VRKTS_MAX_ROW;
    }
};

// A value-compressed record: header, the directory entries, the data.
std::vector<uint8_t> compressed(std::vector<uint16_t> dir, std::vector<uint8_t> data, int iColumns)
{
    std::vector<uint8_t> r(8, 0);
    r[4] = 2;
    r[6] = static_cast<uint8_t>(iColumns >> 8);
    r[7] = static_cast<uint8_t>(iColumns);
    for (uint16_t e : dir) {
        r.push_back(static_cast<uint8_t>(e >> 8));
        r.push_back(static_cast<uint8_t>(e));
    }
    r.insert(r.end(), data.begin(), data.end());
    r[2] = static_cast<uint8_t>(r.size() >> 8);
    r[3] = static_cast<uint8_t>(r.size());
    return r;
}

TEST(Vrk3unloadRecord, CompressedRecordExpandsIntoTheStandardLayout)
{
    SmallTable t;
    struct Case
    {
        const char* pzcName;
        std::vector<uint8_t> record;
        uint32_t ulRc;
        std::vector<uint8_t> fixed; // the 17 fixed bytes written
        std::string strVar;         // the variable data behind them
    };
    const Case cases[] = {
        {"values",
         compressed({0, 4, 6, 9, 13}, {0, 0, 0, 7, 'a', 'b', 'x', 'y', 'z', 0x20, 0x05, 0x11, 0x28}, 4),
         0,
         {0, 0, 0, 7, 0, 0, 17, 0, 2, 0, 'x', 'y', 'z', 0x20, 0x05, 0x11, 0x28},
         "ab"},
        {"system defaults and NULL",
         compressed({0x8000, 0x8001, 0x8002, 0x8003, 4}, {0x80, 1, 0x80, 0x80}, 4),
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, ' ', ' ', ' ', 0x00, 0x01, 0x01, 0x01},
         ""},
        {"columns added later are not in the record",
         compressed({0, 4, 6}, {0, 0, 0, 9, 'q', 'r'}, 2),
         0,
         {0, 0, 0, 9, 0, 0, 10, 0, 2, 0},
         "qr"},
        {"more columns than the table", compressed({0, 4, 4, 7, 9, 9}, {0, 0, 0, 1}, 5), VRKUNLOAD_RC_DAMAGED, {}, ""},
        {"a directory longer than the record", compressed({0, 4}, {}, 4), VRKUNLOAD_RC_DAMAGED, {}, ""},
        {"a varying length past the record",
         compressed({0, 4, 200, 203, 207}, {0, 0, 0, 7, 'a'}, 4),
         VRKUNLOAD_RC_DAMAGED,
         {},
         ""},
        {"a varying length below zero",
         compressed({0, 4, 2, 5, 9}, {0, 0, 0, 7, 'a', 'b', 'c'}, 4),
         VRKUNLOAD_RC_DAMAGED,
         {},
         ""},
        // The record of the first case with its count lowered: the shorter
        // directory would read its own entries as the first value.
        {"a column count lowered",
         compressed({0, 4, 6, 9, 13}, {0, 0, 0, 7, 'a', 'b', 'x', 'y', 'z', 0x20, 0x05, 0x11, 0x28}, 2),
         VRKUNLOAD_RC_DAMAGED,
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        std::vector<uint8_t> target(8 + VRKTS_MAX_ROW, 0xEE);
        int32_t iLength = 0;
        uint32_t ulRc = _vrkunloadExpandRecord(&t.ts, c.record.data(), target.data(),
                                               static_cast<int32_t>(target.size()), &iLength);
        EXPECT_EQ(ulRc, c.ulRc);
        if (ulRc != 0)
            continue;
        uint16_t usFixed = static_cast<uint16_t>(target[6] << 8 | target[7]);
        EXPECT_EQ(target[4], 1);
        ASSERT_EQ(usFixed, c.fixed.size());
        EXPECT_EQ(std::vector<uint8_t>(target.begin() + 8, target.begin() + 8 + usFixed), c.fixed);
        EXPECT_EQ(iLength, static_cast<int32_t>(8 + usFixed + c.strVar.size()));
        EXPECT_EQ(std::string(target.begin() + 8 + usFixed, target.begin() + iLength), c.strVar);
    }
}

// Bytes at the edges of the packed digits, signs, months, days and hours.
const uint8_t aucEdges[] = {0x00, 0x01, 0x02, 0x09, 0x0A, 0x0C, 0x0F, 0x10, 0x12, 0x13, 0x19, 0x20, 0x23, 0x24,
                            0x25, 0x28, 0x29, 0x30, 0x31, 0x32, 0x59, 0x5F, 0x60, 0x90, 0x99, 0x9A, 0xA0, 0xFF};

// A sound value of the column's type at p, drawn near the edges: the first
// and last days of months, century or year 0, 24 hours, zero minutes and
// seconds.
void soundPacked(std::mt19937& rng, const vrkunload::PackedPlace& place, uint8_t* p)
{
    auto bcd = [&rng](uint32_t ulBelow) {
        uint32_t ul = rng() % ulBelow;
        return static_cast<uint8_t>(ul / 10 << 4 | ul % 10);
    };
    if (place.usType == VRKTS_COL_DECIMAL) {
        for (int i = 0; i < place.ucSize; i++)
            p[i] = bcd(100);
        p[place.ucSize - 1] = static_cast<uint8_t>((p[place.ucSize - 1] & 0xF0) | (0xA + rng() % 6));
        if (place.ucPrecision % 2 == 0)
            p[0] &= 0x0F;
        return;
    }
    uint8_t* pTime = p;
    if (place.usType != VRKTS_COL_TIME) {
        const uint8_t aucDays[] = {0x01, 0x28, 0x29, 0x30, 0x31};
        p[0] = rng() % 8 == 0 ? 0 : bcd(100), p[1] = bcd(100), p[2] = bcd(13);
        p[3] = aucDays[rng() % 5];
        p[2] = p[2] == 0 ? 0x02 : p[2];
        pTime = p + 4;
    }
    if (place.usType != VRKTS_COL_DATE) {
        pTime[0] = bcd(25), pTime[1] = rng() % 2 == 0 ? 0 : bcd(60);
        pTime[2] = rng() % 2 == 0 ? 0 : bcd(60);
    }
    if (place.usType == VRKTS_COL_TIMESTAMP)
        p[7] = rng() % 2 == 0 ? 0 : bcd(100), p[8] = bcd(100), p[9] = bcd(100);
}

// The check of a whole record's packed values, a word of nibbles at a time,
// against the check of each value: over a fixed part of values of every
// size (one in the header's reach, two of more than 8 bytes) whose bytes are
// drawn near each field's edges, with the header's bytes and the NULLs'
// bytes anything, the two agree, and both outcomes are seen often.
TEST(Vrk3unloadRecord, WholeRecordCheckOfPackedValuesAgreesWithEachValuesCheck)
{
    struct Column
    {
        uint16_t usType;
        uint8_t ucPrecision, ucSize;
        int16_t sNullOffset;
    };
    // DECIMAL(9,2) at 0, DECIMAL(4,0) at 5, DECIMAL(31,5) at 8, DATE at 24,
    // TIME at 28, TIMESTAMP at 31, DECIMAL(16,0) at 41, nullable DATE at 50.
    const Column columns[] = {{VRKTS_COL_DECIMAL, 9, 5, -1},   {VRKTS_COL_DECIMAL, 4, 3, -1},
                              {VRKTS_COL_DECIMAL, 31, 16, -1}, {VRKTS_COL_DATE, 0, 4, -1},
                              {VRKTS_COL_TIME, 0, 3, -1},      {VRKTS_COL_TIMESTAMP, 0, 10, -1},
                              {VRKTS_COL_DECIMAL, 16, 9, -1},  {VRKTS_COL_DATE, 0, 4, 54}};
    std::vector<vrkunload::PackedPlace> places;
    int16_t sOffset = 0;
    for (const Column& c : columns) {
        vrkunload::PackedPlace place{};
        place = {sOffset, c.sNullOffset, c.usType, c.ucPrecision, c.ucSize, 0, 0, 0, {}, {}, {}};
        _vrkunloadInitPackedMasks(&place);
        places.push_back(place);
        sOffset = static_cast<int16_t>(sOffset + c.ucSize);
    }
    vrkunload unload{};
    unload.aPacked = places.data();
    unload.iNbPacked = static_cast<int32_t>(places.size());
    std::mt19937 rng(3320);
    int aiSeen[2] = {};
    for (int iRound = 0; iRound < 200000; iRound++) {
        uint8_t aucRecord[8 + 55];
        for (uint8_t& uc : aucRecord)
            uc = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : aucEdges[rng() % sizeof aucEdges];
        // Sound values, then one byte of the fixed part at an edge: that byte
        // decides.
        for (const vrkunload::PackedPlace& place : places)
            soundPacked(rng, place, aucRecord + 8 + place.sOffset);
        if (rng() % 2 == 0)
            aucRecord[8 + rng() % 55] = aucEdges[rng() % sizeof aucEdges];
        const uint8_t* pcData = aucRecord + 8;
        bool boEach = true;
        for (const vrkunload::PackedPlace& place : places)
            boEach = boEach && ((place.sNullOffset >= 0 && pcData[place.sNullOffset] != 0) ||
                                _vrkunloadPackedSound(place.usType, place.ucPrecision, pcData + place.sOffset));
        bool boWhole = _vrkunloadPackedAllSound(&unload, pcData);
        aiSeen[boWhole]++;
        ASSERT_EQ(boWhole, boEach) << testing::PrintToString(std::vector<uint8_t>(pcData, pcData + 55));
    }
    EXPECT_GT(aiSeen[0], 1000);
    EXPECT_GT(aiSeen[1], 1000);
}

// The check of a whole record's packed values by chunks of 16 bytes, over
// tables whose values lie in one chunk, in several, across two of a chunk's
// windows of 8 bytes, before the fixed part's 8th byte (the window then
// starts in the header) and with NULLs: it takes a
// record exactly when the check of each value does, but for the sound values
// it leaves to that check (29 February, a year below 100, 24.00.00); NULL
// values' bytes are anything and never judged. A run of records stops at the
// first it refuses. A table whose values need more windows than the plan
// has gets none.
TEST(Vrk3unloadRecord, PackedPlanTakesTheRecordsThatEachValuesCheckTakes)
{
    struct Column
    {
        uint16_t usType;
        uint8_t ucPrecision, ucSize;
        int16_t sOffset, sNullOffset;
    };
    struct Case
    {
        const char* pzcTable;
        std::vector<Column> columns;
        int32_t iEnd;    // of the fixed part
        int32_t iChunks; // of the plan; 0 for none
    };
    const Case cases[] = {
        // INTEGER, BIGINT, DECIMAL(9,2) at 12, CHAR(6), VARCHAR, DATE at 30.
        {"sales", {{VRKTS_COL_DECIMAL, 9, 5, 12, 17}, {VRKTS_COL_DATE, 0, 4, 30, 34}}, 35, 1},
        {"in the header", {{VRKTS_COL_DATE, 0, 4, 0, -1}, {VRKTS_COL_TIME, 0, 3, 4, 7}}, 8, 1},
        {"even precisions, a timestamp",
         {{VRKTS_COL_DECIMAL, 4, 3, 0, 3},
          {VRKTS_COL_DECIMAL, 16, 9, 4, -1},
          {VRKTS_COL_TIMESTAMP, 0, 10, 13, 23},
          {VRKTS_COL_DECIMAL, 1, 1, 24, 25},
          {VRKTS_COL_DECIMAL, 31, 16, 26, 42}},
         43,
         4},
        {"eight windows",
         {{VRKTS_COL_DECIMAL, 31, 16, 0, -1},
          {VRKTS_COL_DECIMAL, 30, 16, 16, 32},
          {VRKTS_COL_TIMESTAMP, 0, 10, 33, 43},
          {VRKTS_COL_TIME, 0, 3, 44, 47},
          {VRKTS_COL_DATE, 0, 4, 48, 52},
          {VRKTS_COL_DECIMAL, 5, 3, 53, -1}},
         56,
         4},
        {"all in the header", {{VRKTS_COL_TIME, 0, 3, 0, 3}}, 4, 1},
        {"nine windows",
         {{VRKTS_COL_DECIMAL, 31, 16, 0, -1},
          {VRKTS_COL_DECIMAL, 31, 16, 16, -1},
          {VRKTS_COL_DECIMAL, 31, 16, 32, -1},
          {VRKTS_COL_DECIMAL, 31, 16, 48, -1},
          {VRKTS_COL_DATE, 0, 4, 64, -1}},
         68,
         0},
    };
    std::mt19937 rng(3421);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        std::vector<vrkunload::PackedPlace> places;
        for (const Column& col : c.columns) {
            vrkunload::PackedPlace place{};
            place = {col.sOffset, col.sNullOffset, col.usType, col.ucPrecision, col.ucSize, 0, 0, 0, {}, {}, {}};
            _vrkunloadInitPackedMasks(&place);
            places.push_back(place);
        }
        vrkunload unload{};
        unload.aPacked = places.data();
        unload.iNbPacked = static_cast<int32_t>(places.size());
        unload.iPackedEnd = c.iEnd;
        ASSERT_EQ(_vrkunloadInitPackedPlan(&unload), 0u);
        std::unique_ptr<vrkunloadPackedPlan, decltype(&free)> pplan(unload.pplanPacked, free);
        if (c.iChunks == 0) {
            EXPECT_EQ(pplan, nullptr);
            continue;
        }
        ASSERT_NE(pplan, nullptr);
        EXPECT_EQ(pplan->iNbChunk, c.iChunks);
        int aiSeen[2] = {};
        // Runs of 8 records, each record its own buffer of its exact size:
        // a read outside it is the address sanitizer's.
        constexpr int32_t iRun = 8;
        std::vector<std::vector<uint8_t>> records(iRun, std::vector<uint8_t>(8 + static_cast<size_t>(c.iEnd)));
        for (int iRound = 0; iRound < 12000; iRound++) {
            vrkucoreRecordSpan aspan[iRun];
            int32_t iFirstRefused = iRun;
            for (int32_t r = 0; r < iRun; r++) {
                std::vector<uint8_t>& record = records[r];
                for (uint8_t& uc : record)
                    uc = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : aucEdges[rng() % sizeof aucEdges];
                uint8_t* pcData = record.data() + 8;
                for (const vrkunload::PackedPlace& place : places) {
                    uint8_t* p = pcData + place.sOffset;
                    // NULLs keep the bytes drawn above.
                    if (place.sNullOffset >= 0) {
                        pcData[place.sNullOffset] = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 255) : 0;
                        if (pcData[place.sNullOffset] != 0)
                            continue;
                    }
                    soundPacked(rng, place, p);
                }
                // Then at times one byte of the fixed part at an edge: that
                // byte decides.
                if (rng() % 2 == 0)
                    pcData[rng() % c.iEnd] = aucEdges[rng() % sizeof aucEdges];
                bool boEach = true;
                for (const vrkunload::PackedPlace& place : places)
                    boEach = boEach && ((place.sNullOffset >= 0 && pcData[place.sNullOffset] != 0) ||
                                        _vrkunloadPackedSound(place.usType, place.ucPrecision, pcData + place.sOffset));
                // The values the plan leaves to the check of each, as the
                // record holds them now.
                bool boEdgeNow = false;
                for (const vrkunload::PackedPlace& place : places) {
                    const uint8_t* p = pcData + place.sOffset;
                    if (place.sNullOffset >= 0 && pcData[place.sNullOffset] != 0)
                        continue;
                    if (place.usType == VRKTS_COL_DATE || place.usType == VRKTS_COL_TIMESTAMP)
                        boEdgeNow = boEdgeNow || (p[2] == 0x02 && p[3] == 0x29) || p[0] == 0;
                    if (place.usType == VRKTS_COL_TIME || place.usType == VRKTS_COL_TIMESTAMP)
                        boEdgeNow = boEdgeNow || p[place.usType == VRKTS_COL_TIME ? 0 : 4] == 0x24;
                }
                bool boPlan = _vrkunloadPackedPlanSound(pplan.get(), pcData);
                aiSeen[boPlan]++;
                ASSERT_EQ(boPlan, boEach && !boEdgeNow)
                    << testing::PrintToString(std::vector<uint8_t>(pcData, pcData + c.iEnd));
                if (!boPlan && iFirstRefused == iRun)
                    iFirstRefused = r;
                aspan[r] = {record.data(), static_cast<int32_t>(record.size())};
            }
            ASSERT_EQ(_vrkunloadPackedPlanRun(pplan.get(), aspan, iRun), iFirstRefused);
        }
        EXPECT_GT(aiSeen[0], 5000);
        EXPECT_GT(aiSeen[1], 5000);
    }
}

TEST(Vrk3unloadRecord, SamplingTakesSkipThenEveryInterval)
{
    struct Case
    {
        int32_t iSkip, iInterval;
        std::vector<int> taken; // of records 0 to 11
    };
    const Case cases[] = {{2, 3, {2, 5, 8, 11}},
                          {0, 3, {0, 3, 6, 9}},
                          {5, 0, {5, 6, 7, 8, 9, 10, 11}},
                          {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iSkip) + "/" + std::to_string(c.iInterval));
        vrkunloadSelect sel{};
        sel.boSample = 1;
        sel.iSkip = c.iSkip;
        sel.iInterval = c.iInterval;
        std::vector<int> taken;
        for (int k = 0; k < 12; k++)
            if (_vrkunloadUseRecord(&sel))
                taken.push_back(k);
        EXPECT_EQ(taken, c.taken);
        sel.boEnded = 1;
        EXPECT_EQ(_vrkunloadUseRecord(&sel), 0u);
    }
}

// A row stops its unit at the first value its converters could not write:
// the message names the column whose copy reported it (not the row's first),
// and where the row came from.
TEST(Vrk3unloadRecord, UnconvertedRowNamesItsColumnAndPlace)
{
    std::unique_ptr<vrkucoreData, decltype(&vrkucoreDataDestroy)> pdK(vrkucoreDataCreate(), vrkucoreDataDestroy);
    std::unique_ptr<vrkucoreData, decltype(&vrkucoreDataDestroy)> pdV(vrkucoreDataCreate(), vrkucoreDataDestroy);
    ASSERT_TRUE(pdK != nullptr && pdV != nullptr);
    for (vrkucoreData* pd : {pdK.get(), pdV.get()}) {
        const char* pzcName = pd == pdK.get() ? "K" : "V";
        pd->pcolOut = vrkcolCreate(ocharCreateFromFixed(pzcName, 1, 850), 1, nullptr, 0);
        pd->boOwnsColOut = 1;
        pd->usCcsidOut = 37;
    }
    pdK->ucReported = VRKUCORE_R_CUT;
    pdV->ucReported = VRKUCORE_R_CONVERT;
    orowColDef adef[2] = {};
    adef[0].pData = pdK.get();
    adef[1].pData = pdV.get();
    orow* prowOut = orowCreateFromDef(adef, 2);
    ASSERT_NE(prowOut, nullptr);
    oconvert conv{0, nullptr, prowOut, nullptr};
    vrkunload unload{};
    unload.iPartition = 1;
    vrkunloadUnit unit{};
    unit.punload = &unload;
    unit.ulPage = 7;
    unit.usSlot = 3;
    struct Case
    {
        bool boFetched;
        const char* pzcPlace;
    };
    const Case cases[] = {{false, "page 7, slot 3 of partition 1"}, {true, "a row fetched through DB2 of partition 1"}};
    for (const Case& c : cases) {
        MsgsCapture msgs;
        EXPECT_EQ(_vrkunloadUnconverted(&unit, &conv, VRKUCORE_E_CONVERT, c.boFetched), VRKUCORE_E_CONVERT);
        EXPECT_EQ(msgs.text(), std::string("VRKU347E convert FAILURE ON FILE table (") + c.pzcPlace +
                                   ", column V: its value could not be converted into CCSID 37)\n");
    }
    orowDestroy(prowOut);
}

} // namespace
