// Packed table descriptors for tests, laid out from the descriptor's byte
// layout: a header with the total length and the version, then one entry per
// column with its default-value area.
#pragma once

#include <gtest/gtest.h>
#include "ochar.h"
#include "osysibm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PackedColumn
{
    uint32_t ulColno;
    std::string strDefault; // empty: the entry has no default
    uint16_t usCcsid = 850;
    bool boLengthAtEight = false; // the area's second form: the length word at +12
};

// A descriptor of the version with its entries at 416 (0x0A00 and above,
// 8-byte rounding) or at 368 (older, each area's size in the entry).
inline std::vector<uint8_t> packedDescriptor(int16_t sVersion, const std::vector<PackedColumn>& columns)
{
    const bool boV10 = sVersion >= 0x0A00;
    std::vector<uint8_t> b(boV10 ? 416 : 368, 0);
    auto be32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    auto round8 = [](size_t n) { return (n + 7) & ~size_t(7); };
    for (const PackedColumn& c : columns) {
        const size_t ulEntry = b.size();
        const uint32_t ulL = 24, ulN = 3;
        const size_t ulArea = boV10 ? ulEntry + round8(ulL + round8(ulN) + 80) : ulEntry + ulL + ulN + 88;
        const size_t ulValue = ulArea + 16;
        const size_t ulEndOfValue = ulValue + (boV10 ? round8(c.strDefault.size()) : c.strDefault.size() + 8);
        b.resize(c.strDefault.empty() ? ulArea : ulEndOfValue, 0);
        b[ulEntry] = static_cast<uint8_t>(ulN);
        be32(ulEntry + 4, c.ulColno);
        be32(ulEntry + 24, c.strDefault.empty() ? 0 : 0x20);
        b[ulEntry + 28] = static_cast<uint8_t>(c.usCcsid >> 8);
        b[ulEntry + 29] = static_cast<uint8_t>(c.usCcsid);
        if (!boV10 && !c.strDefault.empty()) {
            const size_t ulSize = ulEndOfValue - ulArea;
            b[ulEntry + 30] = static_cast<uint8_t>(ulSize >> 8);
            b[ulEntry + 31] = static_cast<uint8_t>(ulSize);
        }
        b[ulEntry + 60] = static_cast<uint8_t>(ulL); // little-endian
        if (!c.strDefault.empty()) {
            const size_t ulForm = c.boLengthAtEight ? 8 : 0;
            be32(ulArea + ulForm, 2);
            be32(ulArea + ulForm + 4, static_cast<uint32_t>(c.strDefault.size()));
            std::copy(c.strDefault.begin(), c.strDefault.end(), b.begin() + static_cast<long>(ulValue));
        }
    }
    b.resize(b.size() + 64, 0); // the walk stops within 50 bytes of the end
    be32(0, static_cast<uint32_t>(b.size()));
    b[4] = static_cast<uint8_t>(static_cast<uint16_t>(sVersion) >> 8);
    b[5] = static_cast<uint8_t>(sVersion);
    return b;
}

struct SystablesDeleter
{
    void operator()(SYSTABLES* p) const { osysibmDestroy(p); }
};
using SystablesPtr = std::unique_ptr<SYSTABLES, SystablesDeleter>;

// A table record holding the descriptor bytes (none when empty).
inline SystablesPtr makeSystable(const std::vector<uint8_t>& desc)
{
    auto* p = static_cast<SYSTABLES*>(osysibmCreate(OSYSIBM_OBID_SYSTABLES, nullptr));
    EXPECT_EQ(osysibmInit(p), 0);
    if (!desc.empty())
        p->PACKED_DESC = ocharCreateFromFixed(desc.data(), static_cast<int>(desc.size()), 0xFFFF);
    return SystablesPtr(p);
}
