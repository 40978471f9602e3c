// Expansion of a zlib stream held whole in memory into an area of known
// size: the bits are taken 64 at a time, a code is looked up in one or two
// tables, and matches are copied a word at a time while the area has room.
// The input may end anywhere: past its end the bit buffer is fed zeros that
// are counted, and a stream that needed them is cut short. Away from both
// ends a block is decoded without the checks of the ends.
#include "inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#define INFL_INLINE inline __attribute__((always_inline))

// An entry: bits the code takes (low 5 bits), extra bits of a length or
// distance or the bits of a subtable (bits 8-11), its kind, and its value (a
// literal, a base, or where the subtable begins).
constexpr uint32_t E_LITERAL = 1u << 12;
constexpr uint32_t E_END = 1u << 13;
constexpr uint32_t E_SUBTABLE = 1u << 14;
constexpr uint32_t E_INVALID = 1u << 15;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code lengths' code.
constexpr uint8_t kPrecodeOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int MAX_BITS = 15;
constexpr uint32_t ADLER_BASE = 65521;
// The most bytes whose sums fit 32 bits before they are reduced.
constexpr uint64_t ADLER_RUN = 5552;

enum tableKind
{
    T_LITLEN,
    T_DIST,
    T_PRECODE
};

uint32_t _symbolEntry(tableKind kind, int iSymbol)
{
    if (kind == T_PRECODE)
        return uint32_t(iSymbol) << 16;
    if (kind == T_DIST)
        return iSymbol < 30 ? uint32_t(kDistBase[iSymbol]) << 16 | uint32_t(kDistExtra[iSymbol]) << 8 : E_INVALID;
    if (iSymbol < 256)
        return E_LITERAL | uint32_t(iSymbol) << 16;
    if (iSymbol == 256)
        return E_END;
    int i = iSymbol - 257;
    return i < 29 ? uint32_t(kLengthBase[i]) << 16 | uint32_t(kLengthExtra[i]) << 8 : E_INVALID;
}

// The bytes with their bits in reverse order: a code of up to 15 bits is
// reversed in two look-ups rather than bit by bit, once per symbol and block.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> a{};
    for (int i = 0; i < 256; i++)
        for (int b = 0; b < 8; b++)
            a[i] |= uint8_t(((i >> b) & 1) << (7 - b));
    return a;
}();

uint32_t _reverse(uint32_t ulCode, int iLen)
{
    uint32_t ul = uint32_t(kReversed[ulCode & 0xFF]) << 8 | kReversed[(ulCode >> 8) & 0xFF];
    return ul >> (16 - iLen);
}

// Builds the table of a canonical code from its lengths. A code that
// over-subscribes its bits is refused, and so is an incomplete one, but for
// a single code of one bit (what encoders write for one distance) and for no
// code at all: the bits that no code takes decode as invalid.
bool _build(uint32_t* pTable, int iCapacity, int iRoot, const uint8_t* pLens, int iCount, tableKind kind)
{
    int aiCount[MAX_BITS + 1] = {};
    for (int i = 0; i < iCount; i++)
        aiCount[pLens[i]]++;
    int iMax = MAX_BITS;
    while (iMax > 0 && aiCount[iMax] == 0)
        iMax--;
    std::fill(pTable, pTable + (1 << iRoot), E_INVALID);
    if (iMax == 0)
        return true;
    int iLeft = 1;
    for (int iLen = 1; iLen <= MAX_BITS; iLen++) {
        iLeft = (iLeft << 1) - aiCount[iLen];
        if (iLeft < 0)
            return false;
    }
    if (iLeft > 0 && (kind == T_PRECODE || iMax != 1))
        return false;
    uint32_t aulNext[MAX_BITS + 2] = {};
    for (int iLen = 1; iLen <= MAX_BITS; iLen++)
        aulNext[iLen + 1] = (aulNext[iLen] + uint32_t(aiCount[iLen])) << 1;
    const int iSubBits = std::max(iMax - iRoot, 0);
    int iNextSub = 1 << iRoot;
    for (int iSymbol = 0; iSymbol < iCount; iSymbol++) {
        int iLen = pLens[iSymbol];
        if (iLen == 0)
            continue;
        uint32_t ulCode = _reverse(aulNext[iLen]++, iLen);
        uint32_t ulEntry = _symbolEntry(kind, iSymbol);
        if (iLen <= iRoot) {
            for (uint32_t ul = ulCode; ul < (1u << iRoot); ul += 1u << iLen)
                pTable[ul] = ulEntry | uint32_t(iLen);
            continue;
        }
        uint32_t ulPrefix = ulCode & ((1u << iRoot) - 1);
        if (!(pTable[ulPrefix] & E_SUBTABLE)) {
            if (iNextSub + (1 << iSubBits) > iCapacity)
                return false;
            std::fill(pTable + iNextSub, pTable + iNextSub + (1 << iSubBits), E_INVALID);
            pTable[ulPrefix] = E_SUBTABLE | uint32_t(iNextSub) << 16 | uint32_t(iSubBits) << 8 | uint32_t(iRoot);
            iNextSub += 1 << iSubBits;
        }
        uint32_t* pSub = pTable + (pTable[ulPrefix] >> 16);
        for (uint32_t ul = ulCode >> iRoot; ul < (1u << iSubBits); ul += 1u << (iLen - iRoot))
            pSub[ul] = ulEntry | uint32_t(iLen - iRoot);
    }
    return true;
}

// The bits of the input, least significant first.
struct inflBits
{
    uint64_t ullBuf;
    uint32_t ulCount;
    uint32_t ulPast; // zero bytes fed after the input's end
    const uint8_t* pIn;
    const uint8_t* pEnd;

    // At least 56 bits in the buffer, with at least 8 bytes of input left:
    // no branch.
    INFL_INLINE void refillWord()
    {
        uint64_t ull;
        std::memcpy(&ull, pIn, 8);
        if constexpr (std::endian::native == std::endian::big)
            ull = __builtin_bswap64(ull);
        ullBuf |= ull << ulCount;
        pIn += (63 - ulCount) >> 3;
        ulCount |= 56;
    }

    // At least 56 bits in the buffer, wherever the input is.
    INFL_INLINE void refill()
    {
        if (pEnd - pIn >= 8) {
            refillWord();
            return;
        }
        while (ulCount <= 56) {
            if (pIn < pEnd)
                ullBuf |= uint64_t(*pIn++) << ulCount;
            else
                ulPast++;
            ulCount += 8;
        }
    }

    INFL_INLINE uint32_t peek(uint32_t ulBits) const
    {
        return static_cast<uint32_t>(ullBuf & ((uint64_t(1) << ulBits) - 1));
    }

    INFL_INLINE void drop(uint32_t ulBits)
    {
        ullBuf >>= ulBits;
        ulCount -= ulBits;
    }

    // The bits of a table entry's code: the bits above its low five are
    // clear, so the shift needs no mask of its own.
    INFL_INLINE void dropEntry(uint32_t ulEntry)
    {
        ullBuf >>= ulEntry & 63;
        ulCount -= ulEntry & 63;
    }

    INFL_INLINE uint32_t take(uint32_t ulBits)
    {
        uint32_t ul = peek(ulBits);
        drop(ulBits);
        return ul;
    }

    // More zero bytes fed than the buffer holds: some were taken as bits.
    bool past() const { return ulPast > 8; }

    // Goes to the next whole byte and gives the bits back to the input, so
    // that bytes are read from pIn again; false when fed bytes were taken.
    bool align()
    {
        drop(ulCount & 7);
        uint32_t ulHeld = ulCount >> 3;
        if (ulPast > ulHeld)
            return false;
        pIn -= ulHeld - ulPast;
        ullBuf = 0;
        ulCount = 0;
        ulPast = 0;
        return true;
    }
};

INFL_INLINE uint32_t _decode(const uint32_t* pTable, uint32_t ulRootBits, inflBits* pbits)
{
    uint32_t ulEntry = pTable[pbits->peek(ulRootBits)];
    if (ulEntry & E_SUBTABLE) {
        pbits->drop(ulRootBits);
        ulEntry = pTable[(ulEntry >> 16) + pbits->peek((ulEntry >> 8) & 15)];
    }
    pbits->drop(ulEntry & 31);
    return ulEntry;
}

// Reads a dynamic block's code lengths and builds its two tables.
bool _dynamicTables(inflState* pstate, inflBits* pbits)
{
    pbits->refill();
    uint32_t ulLitlen = pbits->take(5) + 257;
    uint32_t ulDist = pbits->take(5) + 1;
    uint32_t ulPrecode = pbits->take(4) + 4;
    if (ulLitlen > 286 || ulDist > 30)
        return false;
    uint8_t aucPrecode[19] = {};
    for (uint32_t i = 0; i < ulPrecode; i++) {
        pbits->refill();
        aucPrecode[kPrecodeOrder[i]] = static_cast<uint8_t>(pbits->take(3));
    }
    if (!_build(pstate->aPrecode, INFL_PRECODE_SIZE, INFL_PRECODE_ROOT, aucPrecode, 19, T_PRECODE))
        return false;
    uint8_t aucLens[286 + 30] = {};
    uint32_t ulTotal = ulLitlen + ulDist;
    for (uint32_t i = 0; i < ulTotal;) {
        pbits->refill();
        if (pbits->past())
            return false;
        uint32_t ulEntry = _decode(pstate->aPrecode, INFL_PRECODE_ROOT, pbits);
        if (ulEntry & E_INVALID)
            return false;
        uint32_t ulSymbol = ulEntry >> 16;
        if (ulSymbol < 16) {
            aucLens[i++] = static_cast<uint8_t>(ulSymbol);
            continue;
        }
        uint8_t ucLen = 0;
        uint32_t ulRepeat = 0;
        if (ulSymbol == 16) {
            if (i == 0)
                return false;
            ucLen = aucLens[i - 1];
            ulRepeat = 3 + pbits->take(2);
        } else if (ulSymbol == 17) {
            ulRepeat = 3 + pbits->take(3);
        } else {
            ulRepeat = 11 + pbits->take(7);
        }
        if (ulRepeat > ulTotal - i)
            return false;
        std::memset(aucLens + i, ucLen, ulRepeat);
        i += ulRepeat;
    }
    if (aucLens[256] == 0) // a block must be able to end
        return false;
    return _build(pstate->aLitlen, INFL_LITLEN_SIZE, INFL_LITLEN_ROOT, aucLens, int(ulLitlen), T_LITLEN) &&
           _build(pstate->aDist, INFL_DIST_SIZE, INFL_DIST_ROOT, aucLens + ulLitlen, int(ulDist), T_DIST);
}

// A match at a distance of at least N copied N bytes a step, up to N - 1
// bytes past its end: each step's bytes are written before they are read.
template <size_t N>
INFL_INLINE void _copySteps(uint8_t* pTo, const uint8_t* pFrom, const uint8_t* pEnd)
{
    do {
        std::memcpy(pTo, pFrom, N);
        pTo += N;
        pFrom += N;
    } while (pTo < pEnd);
}

// Room in the area for the longest match and the widest copy's overrun, and
// input for two refills of a whole word: while both are there, no symbol can
// meet the end of either, and the checks of the ends are left out.
constexpr size_t FAST_OUT_ROOM = 258 + 16;
constexpr size_t FAST_IN_ROOM = 16;

// One block of codes, up to its end code. The bits are kept in locals: a
// store of an output byte may otherwise alias them and be reloaded each time.
inflResult _codes(const uint32_t* pLitlen, const uint32_t* pDist, inflBits* pbitsState, uint8_t* pStart,
                  uint8_t** ppOut, uint8_t* pOutEnd)
{
    inflBits bits = *pbitsState;
    uint8_t* pOut = *ppOut;
    inflResult result = INFL_OK;
    constexpr uint32_t LITLEN_MASK = (1u << INFL_LITLEN_ROOT) - 1;
    // The same symbols as below, in the same order and with the same
    // verdicts on the data; only the ends cannot be reached here.
    const uint8_t* pInFast = bits.pEnd - std::min<size_t>(FAST_IN_ROOM, size_t(bits.pEnd - bits.pIn));
    uint8_t* pOutFast = pOutEnd - std::min<size_t>(FAST_OUT_ROOM, size_t(pOutEnd - pOut));
    // The next entry is looked up as soon as its bits are known: while a
    // match is copied, and before a literal is stored.
    uint32_t ulEntry = 0;
    if (bits.pIn < pInFast) {
        bits.refillWord();
        ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
    }
    while (bits.pIn < pInFast && pOut < pOutFast) {
        if (ulEntry & E_LITERAL) {
            // Three literals of the root take at most 30 of the 56 bits.
            bits.dropEntry(ulEntry);
            uint8_t ucLiteral = static_cast<uint8_t>(ulEntry >> 16);
            ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
            *pOut++ = ucLiteral;
            if (ulEntry & E_LITERAL) {
                bits.dropEntry(ulEntry);
                ucLiteral = static_cast<uint8_t>(ulEntry >> 16);
                ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
                *pOut++ = ucLiteral;
                if (ulEntry & E_LITERAL) {
                    bits.dropEntry(ulEntry);
                    ucLiteral = static_cast<uint8_t>(ulEntry >> 16);
                    bits.refillWord();
                    ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
                    *pOut++ = ucLiteral;
                    continue;
                }
            }
            // The entry stays good: a refill only adds bits above those
            // held. A length and its distance take 48.
            bits.refillWord();
        }
        if (ulEntry & E_SUBTABLE) {
            bits.drop(INFL_LITLEN_ROOT);
            ulEntry = pLitlen[(ulEntry >> 16) + bits.peek((ulEntry >> 8) & 15)];
        }
        bits.dropEntry(ulEntry);
        if (ulEntry & E_LITERAL) {
            *pOut++ = static_cast<uint8_t>(ulEntry >> 16);
            bits.refillWord();
            ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
            continue;
        }
        if (ulEntry & (E_END | E_INVALID)) {
            *pbitsState = bits;
            *ppOut = pOut;
            return (ulEntry & E_INVALID) ? INFL_BAD_DATA : INFL_OK;
        }
        uint32_t ulLength = (ulEntry >> 16) + bits.take((ulEntry >> 8) & 15);
        uint32_t ulDistEntry = _decode(pDist, INFL_DIST_ROOT, &bits);
        uint32_t ulDistance = (ulDistEntry >> 16) + bits.take((ulDistEntry >> 8) & 15);
        if ((ulDistEntry & E_INVALID) || ulDistance > static_cast<uint64_t>(pOut - pStart)) {
            *pbitsState = bits;
            *ppOut = pOut;
            return INFL_BAD_DATA;
        }
        bits.refillWord();
        ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
        const uint8_t* pFrom = pOut - ulDistance;
        uint8_t* pTo = pOut;
        pOut += ulLength;
        // The copies overrun the match by up to 15 bytes, within the room.
        if (ulDistance >= 16) {
            _copySteps<16>(pTo, pFrom, pOut);
        } else if (ulDistance >= 8) {
            _copySteps<8>(pTo, pFrom, pOut);
        } else if (ulDistance == 1) {
            std::memset(pTo, *pFrom, ulLength);
        } else {
            while (pTo < pOut)
                *pTo++ = *pFrom++;
        }
    }
    for (;;) {
        // A length and its distance take at most 48 bits.
        bits.refill();
        if (bits.ulPast > 8) {
            result = INFL_BAD_DATA;
            break;
        }
        uint32_t ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
        if (ulEntry & E_LITERAL) {
            // Two more literals fit in the bits left (15 each at most).
            bits.drop(ulEntry & 31);
            if (pOut == pOutEnd) {
                result = INFL_BUFFER;
                break;
            }
            *pOut++ = static_cast<uint8_t>(ulEntry >> 16);
            ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
            if (!(ulEntry & E_LITERAL))
                goto notLiteral;
            bits.drop(ulEntry & 31);
            if (pOut == pOutEnd) {
                result = INFL_BUFFER;
                break;
            }
            *pOut++ = static_cast<uint8_t>(ulEntry >> 16);
            ulEntry = pLitlen[bits.ullBuf & LITLEN_MASK];
            if (!(ulEntry & E_LITERAL))
                continue;
            bits.drop(ulEntry & 31);
            if (pOut == pOutEnd) {
                result = INFL_BUFFER;
                break;
            }
            *pOut++ = static_cast<uint8_t>(ulEntry >> 16);
            continue;
        }
    notLiteral:
        if (bits.ulCount < 48) {
            bits.refill();
            if (bits.ulPast > 8) {
                result = INFL_BAD_DATA;
                break;
            }
        }
        if (ulEntry & E_SUBTABLE) {
            bits.drop(INFL_LITLEN_ROOT);
            ulEntry = pLitlen[(ulEntry >> 16) + bits.peek((ulEntry >> 8) & 15)];
        }
        bits.drop(ulEntry & 31);
        if (ulEntry & E_LITERAL) {
            if (pOut == pOutEnd) {
                result = INFL_BUFFER;
                break;
            }
            *pOut++ = static_cast<uint8_t>(ulEntry >> 16);
            continue;
        }
        if (ulEntry & (E_END | E_INVALID)) {
            result = (ulEntry & E_INVALID) ? INFL_BAD_DATA : INFL_OK;
            break;
        }
        uint32_t ulLength = (ulEntry >> 16) + bits.take((ulEntry >> 8) & 15);
        uint32_t ulDistEntry = _decode(pDist, INFL_DIST_ROOT, &bits);
        if (ulDistEntry & E_INVALID) {
            result = INFL_BAD_DATA;
            break;
        }
        uint32_t ulDistance = (ulDistEntry >> 16) + bits.take((ulDistEntry >> 8) & 15);
        if (ulDistance > static_cast<uint64_t>(pOut - pStart)) {
            result = INFL_BAD_DATA;
            break;
        }
        const uint8_t* pFrom = pOut - ulDistance;
        size_t ulRoom = static_cast<size_t>(pOutEnd - pOut);
        if (ulLength > ulRoom) {
            result = INFL_BUFFER;
            break;
        }
        // Copies overlap the match's end by up to 15 bytes, within the area.
        if (ulDistance >= 16 && ulRoom >= ulLength + 16) {
            _copySteps<16>(pOut, pFrom, pOut + ulLength);
            pOut += ulLength;
        } else if (ulDistance >= 8 && ulRoom >= ulLength + 8) {
            _copySteps<8>(pOut, pFrom, pOut + ulLength);
            pOut += ulLength;
        } else if (ulDistance == 1) {
            std::memset(pOut, *pFrom, ulLength);
            pOut += ulLength;
        } else {
            for (uint32_t i = 0; i < ulLength; i++)
                *pOut++ = *pFrom++;
        }
    }
    *pbitsState = bits;
    *ppOut = pOut;
    return result;
}

} // namespace

void inflInit(inflState* pstate)
{
    uint8_t aucLens[288 + 32];
    std::fill(aucLens, aucLens + 144, uint8_t(8));
    std::fill(aucLens + 144, aucLens + 256, uint8_t(9));
    std::fill(aucLens + 256, aucLens + 280, uint8_t(7));
    std::fill(aucLens + 280, aucLens + 288, uint8_t(8));
    std::fill(aucLens + 288, aucLens + 320, uint8_t(5));
    // Complete codes: they always build.
    (void)_build(pstate->aFixedLitlen, INFL_LITLEN_SIZE, INFL_LITLEN_ROOT, aucLens, 288, T_LITLEN);
    (void)_build(pstate->aFixedDist, INFL_DIST_SIZE, INFL_DIST_ROOT, aucLens + 288, 32, T_DIST);
}

inflResult inflExpand(inflState* pstate, const uint8_t* pSrc, uint32_t ulSrc, uint8_t* pDst, uint32_t ulDst,
                      uint32_t* pulOut)
{
    *pulOut = 0;
    // The header: deflate with a window of at most 32K, no preset dictionary.
    if (ulSrc < 2)
        return INFL_BAD_DATA;
    uint32_t ulHeader = uint32_t(pSrc[0]) << 8 | pSrc[1];
    if ((pSrc[0] & 0x0F) != 8 || (pSrc[0] >> 4) > 7 || ulHeader % 31 != 0 || (pSrc[1] & 0x20) != 0)
        return INFL_BAD_DATA;
    inflBits bits{0, 0, 0, pSrc + 2, pSrc + ulSrc};
    uint8_t* pOut = pDst;
    uint8_t* pOutEnd = pDst + ulDst;
    bool boLast = false;
    while (!boLast) {
        bits.refill();
        boLast = bits.take(1) != 0;
        uint32_t ulType = bits.take(2);
        inflResult result = INFL_OK;
        if (ulType == 0) {
            if (!bits.align() || bits.pEnd - bits.pIn < 4)
                return INFL_BAD_DATA;
            uint32_t ulLen = uint32_t(bits.pIn[0]) | uint32_t(bits.pIn[1]) << 8;
            uint32_t ulNot = uint32_t(bits.pIn[2]) | uint32_t(bits.pIn[3]) << 8;
            if (ulLen != (~ulNot & 0xFFFF))
                return INFL_BAD_DATA;
            bits.pIn += 4;
            if (ulLen > static_cast<size_t>(bits.pEnd - bits.pIn))
                return INFL_BAD_DATA;
            if (ulLen > static_cast<size_t>(pOutEnd - pOut))
                return INFL_BUFFER;
            // An empty stored block may come with no output area at all.
            if (ulLen != 0)
                std::memcpy(pOut, bits.pIn, ulLen);
            pOut += ulLen;
            bits.pIn += ulLen;
        } else if (ulType == 1) {
            result = _codes(pstate->aFixedLitlen, pstate->aFixedDist, &bits, pDst, &pOut, pOutEnd);
        } else if (ulType == 2) {
            if (!_dynamicTables(pstate, &bits))
                return INFL_BAD_DATA;
            result = _codes(pstate->aLitlen, pstate->aDist, &bits, pDst, &pOut, pOutEnd);
        } else {
            return INFL_BAD_DATA;
        }
        if (result != INFL_OK)
            return result;
    }
    // The trailer: the sum of what was written, and nothing after it.
    if (!bits.align() || bits.pEnd - bits.pIn != 4)
        return INFL_BAD_DATA;
    uint32_t ulSum =
        uint32_t(bits.pIn[0]) << 24 | uint32_t(bits.pIn[1]) << 16 | uint32_t(bits.pIn[2]) << 8 | uint32_t(bits.pIn[3]);
    uint64_t ullOut = static_cast<uint64_t>(pOut - pDst);
    if (inflAdler32(pDst, ullOut) != ulSum)
        return INFL_BAD_DATA;
    *pulOut = static_cast<uint32_t>(ullOut);
    return INFL_OK;
}

namespace {

uint32_t _adlerScalar(uint32_t ulSum, const uint8_t* p, uint64_t ull)
{
    uint32_t ulA = ulSum & 0xFFFF, ulB = ulSum >> 16;
    while (ull > 0) {
        uint64_t ullRun = std::min(ull, ADLER_RUN);
        ull -= ullRun;
        for (; ullRun >= 8; ullRun -= 8, p += 8) {
            ulA += p[0];
            ulB += ulA;
            ulA += p[1];
            ulB += ulA;
            ulA += p[2];
            ulB += ulA;
            ulA += p[3];
            ulB += ulA;
            ulA += p[4];
            ulB += ulA;
            ulA += p[5];
            ulB += ulA;
            ulA += p[6];
            ulB += ulA;
            ulA += p[7];
            ulB += ulA;
        }
        for (; ullRun > 0; ullRun--) {
            ulA += *p++;
            ulB += ulA;
        }
        ulA %= ADLER_BASE;
        ulB %= ADLER_BASE;
    }
    return ulB << 16 | ulA;
}

#if defined(__x86_64__)
// 32 bytes a step: the bytes' sum, and their sum weighted 32 down to 1; a
// run of blocks is reduced before a lane can overflow.
__attribute__((target("avx2"))) uint32_t _adlerAvx2(uint32_t ulSum, const uint8_t* p, uint64_t ull)
{
    constexpr uint64_t RUN = 5536; // whole blocks within the scalar bound
    uint32_t ulA = ulSum & 0xFFFF, ulB = ulSum >> 16;
    const __m256i vWeights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                              14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i vOnes = _mm256_set1_epi16(1);
    const __m256i vZero = _mm256_setzero_si256();
    while (ull >= 32) {
        uint64_t ullRun = std::min(ull, RUN) & ~uint64_t(31);
        ull -= ullRun;
        __m256i vA = vZero, vPrev = vZero, vB = vZero;
        for (uint64_t i = 0; i < ullRun; i += 32, p += 32) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            vPrev = _mm256_add_epi32(vPrev, vA);
            vA = _mm256_add_epi32(vA, _mm256_sad_epu8(v, vZero));
            vB = _mm256_add_epi32(vB, _mm256_madd_epi16(_mm256_maddubs_epi16(v, vWeights), vOnes));
        }
        // The sum of a block's start goes into every later byte's weight.
        vB = _mm256_add_epi32(vB, _mm256_slli_epi32(vPrev, 5));
        alignas(32) uint32_t aulA[8], aulB[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(aulA), vA);
        _mm256_store_si256(reinterpret_cast<__m256i*>(aulB), vB);
        uint64_t ullA = 0, ullB = 0;
        for (int i = 0; i < 8; i++) {
            ullA += aulA[i];
            ullB += aulB[i];
        }
        ullB += ullRun * ulA;
        ulB = static_cast<uint32_t>((ulB + ullB) % ADLER_BASE);
        ulA = static_cast<uint32_t>((ulA + ullA) % ADLER_BASE);
    }
    return _adlerScalar(ulB << 16 | ulA, p, ull);
}
#endif

} // namespace

uint32_t inflAdler32(const uint8_t* p, uint64_t ull)
{
#if defined(__x86_64__)
    static const bool boAvx2 = __builtin_cpu_supports("avx2");
    if (boAvx2)
        return _adlerAvx2(1, p, ull);
#endif
    return _adlerScalar(1, p, ull);
}
