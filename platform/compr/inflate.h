// Whole-buffer expansion of one zlib stream (a two-byte header and a sum
// around deflate data) into an area of known size. The state keeps its
// decoding tables, so an expansion allocates nothing.
#pragma once

#include <cstdint>

enum inflResult : int
{
    INFL_OK = 0,
    INFL_BAD_DATA = 1, // damaged, cut short, or bytes after the stream
    INFL_BUFFER = 2    // the area is full before the stream ends
};

// Entries of a decoding table: a root table indexed by the next bits, and
// subtables for the codes longer than the root.
constexpr int INFL_LITLEN_ROOT = 10;
constexpr int INFL_DIST_ROOT = 8;
constexpr int INFL_PRECODE_ROOT = 7;
// Root entries plus one subtable for each root prefix that longer codes can
// share: never more prefixes than long codes.
constexpr int INFL_LITLEN_SIZE = (1 << INFL_LITLEN_ROOT) + 288 * (1 << (15 - INFL_LITLEN_ROOT));
constexpr int INFL_DIST_SIZE = (1 << INFL_DIST_ROOT) + 32 * (1 << (15 - INFL_DIST_ROOT));
constexpr int INFL_PRECODE_SIZE = 1 << INFL_PRECODE_ROOT;

struct inflState
{
    uint32_t aLitlen[INFL_LITLEN_SIZE];
    uint32_t aDist[INFL_DIST_SIZE];
    uint32_t aPrecode[INFL_PRECODE_SIZE];
    // The fixed code's tables, built once.
    uint32_t aFixedLitlen[INFL_LITLEN_SIZE];
    uint32_t aFixedDist[INFL_DIST_SIZE];
};

// Makes the fixed tables; the state is then ready for any number of streams.
void inflInit(inflState* pstate);

// Expands the stream of ulSrc bytes at pSrc into at most ulDst bytes at pDst;
// *pulOut receives the length written when the result is INFL_OK. Bytes of
// the area past that length may have been written.
[[nodiscard]] inflResult inflExpand(inflState* pstate, const uint8_t* pSrc, uint32_t ulSrc, uint8_t* pDst,
                                    uint32_t ulDst, uint32_t* pulOut);

// The Adler-32 sum of the bytes, as the stream's trailer holds it.
uint32_t inflAdler32(const uint8_t* p, uint64_t ull);
