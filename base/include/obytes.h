// Big-endian fields of bytes that come from outside the process: DB2 pages,
// backup images, control files and network messages. Every field is read byte
// by byte from a bounded span, never through a cast to a host structure, so no
// alignment or host byte order is assumed. A read outside the span is a
// programming error: callers check offsets taken from the data before reading.
#pragma once

#include "oassert.h"

#include <cstddef>
#include <cstdint>
#include <span>

typedef std::span<const uint8_t> obytes;

// True when ulWidth bytes from ulOffset lie inside the span (no overflow).
inline bool obytesFits(obytes bytes, size_t ulOffset, size_t ulWidth) noexcept
{
    return ulOffset <= bytes.size() && ulWidth <= bytes.size() - ulOffset;
}

inline uint8_t get_u8(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 1));
    return bytes[ulOffset];
}

inline uint16_t get_be16(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 2));
    return static_cast<uint16_t>((bytes[ulOffset] << 8) | bytes[ulOffset + 1]);
}

inline uint32_t get_be32(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 4));
    return (uint32_t(bytes[ulOffset]) << 24) | (uint32_t(bytes[ulOffset + 1]) << 16) |
           (uint32_t(bytes[ulOffset + 2]) << 8) | uint32_t(bytes[ulOffset + 3]);
}

inline void put_be16(std::span<uint8_t> bytes, size_t ulOffset, uint16_t usValue) noexcept
{
    OASSERT(ulOffset <= bytes.size() && bytes.size() - ulOffset >= 2);
    bytes[ulOffset] = static_cast<uint8_t>(usValue >> 8);
    bytes[ulOffset + 1] = static_cast<uint8_t>(usValue);
}

inline void put_be32(std::span<uint8_t> bytes, size_t ulOffset, uint32_t ulValue) noexcept
{
    OASSERT(ulOffset <= bytes.size() && bytes.size() - ulOffset >= 4);
    bytes[ulOffset] = static_cast<uint8_t>(ulValue >> 24);
    bytes[ulOffset + 1] = static_cast<uint8_t>(ulValue >> 16);
    bytes[ulOffset + 2] = static_cast<uint8_t>(ulValue >> 8);
    bytes[ulOffset + 3] = static_cast<uint8_t>(ulValue);
}
