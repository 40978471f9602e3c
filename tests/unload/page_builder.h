// A DB2 data page made in a test, field by field: header, slot directory and
// records stacked down from the page end, for the cases no database holds.
#pragma once

#include "obytes.h"
#include "vrkts.h"

#include <cstdint>
#include <vector>

class PageBuilder
{
public:
    explicit PageBuilder(uint32_t ulPageSize = 4096, uint32_t ulPoolId = 2, uint16_t usObjectId = 5,
                         uint32_t ulObjectPage = 7)
        : bytes(ulPageSize, 0), low_(ulPageSize)
    {
        put_be16(bytes, VRKTS_PH_LENGTH, kHeader);
        bytes[VRKTS_PH_REVISION] = 4;
        put_be32(bytes, VRKTS_PH_POOL_PAGE, 1000 + ulObjectPage);
        put_be16(bytes, VRKTS_PH_OBJECT_ID, usObjectId);
        put_be32(bytes, VRKTS_PH_OBJECT_PAGE, ulObjectPage);
        put_be32(bytes, VRKTS_PH_POOL_ID, ulPoolId);
        for (size_t s = VRKTS_SECTOR_SIZE; s < bytes.size(); s += VRKTS_SECTOR_SIZE)
            bytes[s] |= 1;
        setSlotCount(0);
    }

    static constexpr uint16_t kHeader = 48;
    static constexpr size_t kSlots = kHeader + VRKTS_DPH_SLOTS;

    // Appends a record with an 8-byte header (type, length, u16 at 6) and the
    // given bytes after it; returns its slot.
    int16_t addRecord(uint8_t ucType, const std::vector<uint8_t>& body = {}, uint16_t usAt6 = 0, uint32_t ulAt4 = 0)
    {
        size_t n = VRKTS_REC_HEADER + body.size();
        low_ -= n;
        bytes[low_] = ucType;
        put_be16(bytes, low_ + 2, static_cast<uint16_t>(n));
        put_be32(bytes, low_ + 4, ulAt4);
        if (usAt6 != 0)
            put_be16(bytes, low_ + 6, usAt6);
        for (size_t i = 0; i < body.size(); i++)
            bytes[low_ + VRKTS_REC_HEADER + i] = body[i];
        return addEntry(static_cast<uint16_t>(low_ - kSlots));
    }
    int16_t addPointer(uint32_t ulPage, uint8_t ucSlot)
    {
        return addRecord(VRKTS_REC_POINTER, {}, 0, (ulPage << 8) | ucSlot);
    }
    int16_t addEmpty() { return addEntry(VRKTS_SLOT_EMPTY); }
    int16_t addEntry(uint16_t usEntry)
    {
        int16_t sSlot = count_++;
        put_be16(bytes, kSlots + 2 * size_t(sSlot), usEntry);
        setSlotCount(count_);
        return sSlot;
    }
    void setSlotCount(int16_t sCount) { put_be16(bytes, kHeader, static_cast<uint16_t>(sCount)); }
    // Offset of a slot's record in the page.
    size_t recordAt(int16_t sSlot) const { return kSlots + get_be16(bytes, kSlots + 2 * size_t(sSlot)); }

    uint8_t* data() { return bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;

private:
    size_t low_;
    int16_t count_ = 0;
};
