// Big-endian fields of bytes that come from outside the process: DB2 pages,
// backup images, control files and network messages. Every field is copied
// out of a bounded span and put in host order, never read through a cast to a
// host structure, so no alignment or host byte order is assumed. A read
// outside the span is a programming error: callers check offsets taken from
// the data before reading.
#pragma once

#include "oassert.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// One copy and a byte swap: the compiler keeps byte-by-byte shifts as
// separate loads, and the page and record loops read such fields for every row.
template <class T>
inline T _obytesBig(const uint8_t* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof v == 2)
            v = __builtin_bswap16(v);
        else if constexpr (sizeof v == 4)
            v = __builtin_bswap32(v);
        else
            v = __builtin_bswap64(v);
    }
    return v;
}

inline uint16_t get_be16(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 2));
    return _obytesBig<uint16_t>(bytes.data() + ulOffset);
}

inline uint32_t get_be32(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 4));
    return _obytesBig<uint32_t>(bytes.data() + ulOffset);
}

inline uint64_t get_be64(obytes bytes, size_t ulOffset) noexcept
{
    OASSERT(obytesFits(bytes, ulOffset, 8));
    return _obytesBig<uint64_t>(bytes.data() + ulOffset);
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

inline void put_be64(std::span<uint8_t> bytes, size_t ulOffset, uint64_t ullValue) noexcept
{
    OASSERT(ulOffset <= bytes.size() && bytes.size() - ulOffset >= 8);
    put_be32(bytes, ulOffset, static_cast<uint32_t>(ullValue >> 32));
    put_be32(bytes, ulOffset + 4, static_cast<uint32_t>(ullValue));
}

// ---------------------------------------------------------------------------
// Fields of row images and value blocks in the process's own buffers, which
// the code that laid them out has sized for the field: no span to check.
// The signed forms read DB2's two's-complement integers and row offsets.

inline uint16_t get_be16(const uint8_t* p) noexcept
{
    return get_be16(obytes(p, 2), 0);
}

inline uint32_t get_be32(const uint8_t* p) noexcept
{
    return get_be32(obytes(p, 4), 0);
}

inline uint64_t get_be64(const uint8_t* p) noexcept
{
    return get_be64(obytes(p, 8), 0);
}

inline int16_t get_sbe16(const uint8_t* p) noexcept
{
    return static_cast<int16_t>(get_be16(p));
}

inline int32_t get_sbe32(const uint8_t* p) noexcept
{
    return static_cast<int32_t>(get_be32(p));
}

inline int64_t get_sbe64(const uint8_t* p) noexcept
{
    return static_cast<int64_t>(get_be64(p));
}

inline void put_be16(uint8_t* p, uint16_t usValue) noexcept
{
    put_be16(std::span<uint8_t>(p, 2), 0, usValue);
}

inline void put_be32(uint8_t* p, uint32_t ulValue) noexcept
{
    put_be32(std::span<uint8_t>(p, 4), 0, ulValue);
}

inline void put_be64(uint8_t* p, uint64_t ullValue) noexcept
{
    put_be64(std::span<uint8_t>(p, 8), 0, ullValue);
}
