// Default values of columns as a table's packed descriptor stores them: the
// descriptor's column entries are walked from their version's first offset
// until the column's own. The descriptor comes from outside, so every offset
// and length in it is checked against its bytes; a damaged one gives none.
#include "vrk3sysibm.h"

#include "obytes.h"
#include "ochar.h"
#include "omsgs.h"
#include "osysibm.h"

#include <algorithm>
#include <cstdint>

OMSGS_MODULE("$SYSIBM", nullptr);

namespace {

constexpr uint32_t kDEFAULT_FLAG = 0x20;
constexpr int16_t kVERSION_V10 = 0x0A00;
constexpr uint64_t kFIRST_ENTRY_OLD = 368;
constexpr uint64_t kFIRST_ENTRY_V10 = 416;
constexpr uint64_t kENTRY_MIN = 50;

uint64_t _round8(uint64_t n)
{
    return (n + 7) & ~uint64_t(7);
}

// The length word of the entry is stored little-endian.
uint32_t _getLe32(obytes bytes, size_t ulOffset)
{
    return get_u8(bytes, ulOffset) | (uint32_t(get_u8(bytes, ulOffset + 1)) << 8) |
           (uint32_t(get_u8(bytes, ulOffset + 2)) << 16) | (uint32_t(get_u8(bytes, ulOffset + 3)) << 24);
}

bool _fits(uint64_t ulEnd, uint64_t ulOffset, uint64_t ulWidth)
{
    return ulOffset <= ulEnd && ulWidth <= ulEnd - ulOffset;
}

// Where the value of a default-value area starts and how long it is; false
// when the area does not lie inside the descriptor.
bool _readArea(obytes desc, uint64_t ulEnd, uint64_t ulArea, uint64_t* pulStart, uint64_t* pulLen)
{
    if (!_fits(ulEnd, ulArea, 16))
        return false;
    if (get_be32(desc, ulArea) == 2) {
        *pulLen = get_be32(desc, ulArea + 4);
        *pulStart = ulArea + 16;
    } else if (get_be32(desc, ulArea + 8) == 2) {
        *pulLen = get_be32(desc, ulArea + 12);
        *pulStart = ulArea + 16;
    } else {
        *pulLen = 0;
        *pulStart = ulArea;
    }
    return _fits(ulEnd, *pulStart, *pulLen);
}

} // namespace

ochar* sysibmGetDefaultValue(SYSTABLES* ptable, SYSCOLUMNS* pcolumn)
{
    if (ptable == nullptr || pcolumn == nullptr)
        return nullptr;
    OMSGS_TRACE("Scanning for Default Value in LOB for ColID:%i\n", pcolumn->COLNO);
    const ochar* pcharDesc = ptable->PACKED_DESC;
    if (pcharDesc == nullptr || pcharDesc->iSizeUsed < 6)
        return nullptr;
    obytes desc(reinterpret_cast<const uint8_t*>(ocharGetBuffer(pcharDesc)), size_t(pcharDesc->iSizeUsed));
    // The stated length never reaches past the bytes that were read.
    uint64_t ulEnd = std::min<uint64_t>(get_be32(desc, 0), desc.size());
    auto sVersion = static_cast<int16_t>(get_be16(desc, 4));
    OMSGS_TRACE("Version %x\n", static_cast<unsigned>(static_cast<uint16_t>(sVersion)));
    bool boV10 = sVersion >= kVERSION_V10;

    uint64_t ulEntry = boV10 ? kFIRST_ENTRY_V10 : kFIRST_ENTRY_OLD;
    while (ulEntry + kENTRY_MIN < ulEnd) {
        if (!_fits(ulEnd, ulEntry, 64))
            return nullptr;
        uint64_t ulNameLen = get_u8(desc, ulEntry);
        bool boMatch = get_be32(desc, ulEntry + 4) == static_cast<uint32_t>(pcolumn->COLNO);
        bool boDefault = (get_be32(desc, ulEntry + 24) & kDEFAULT_FLAG) != 0;
        uint16_t usCcsid = get_be16(desc, ulEntry + 28);
        uint64_t ulL = _getLe32(desc, ulEntry + 60);
        uint64_t ulArea = boV10 ? ulEntry + _round8(ulL + _round8(ulNameLen) + 80) : ulEntry + ulL + ulNameLen + 88;

        uint64_t ulStart = ulArea, ulLen = 0;
        if (boDefault && !_readArea(desc, ulEnd, ulArea, &ulStart, &ulLen))
            return nullptr;
        if (boMatch) {
            if (!boDefault || ulLen == 0)
                return nullptr;
            return ocharCreateFromFixed(desc.data() + ulStart, static_cast<int>(ulLen),
                                        usCcsid == 0 ? 0xFFFF : usCcsid);
        }
        uint64_t ulNext;
        if (!boV10)
            ulNext = boDefault ? ulArea + static_cast<int16_t>(get_be16(desc, ulEntry + 30)) : ulArea;
        else
            ulNext = boDefault && ulLen > 0 ? ulStart + _round8(ulLen) : ulArea;
        // A walk that does not move forward is a damaged descriptor.
        if (ulNext <= ulEntry)
            return nullptr;
        ulEntry = ulNext;
    }
    return nullptr;
}
