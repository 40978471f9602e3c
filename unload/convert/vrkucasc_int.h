// What the ASC converter files share: the field frame of every converter (its
// input value, null variants, indicator and the advance of both rows), the pad
// helpers and the converters of the other files that the ASC table names.
// Input values are in the row's internal big-endian forms; a converter writes
// only inside its own field of the output record.
#pragma once

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "orow.h"
#include "vrkucasc.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The four null variants of every converter.
enum : int
{
    AV_PLAIN,  // not nullable, no indicator
    AV_FORCE,  // not nullable, the not-NULL text always
    AV_N,      // nullable, indicator by the null test
    AV_NONULL, // nullable, no indicator: NULL takes the NULL default or the type's filling
};

// Input layouts of varying values.
enum : int
{
    LAY_VAR,   // 4-byte descriptor: 16-bit offset and length
    LAY_LONG,  // the descriptor points to a long-field descriptor: 32-bit length, offset in word 2
    LAY_FETCH, // 12-byte fetch slot: offset, capacity, length-or-indicator
    LAY_EXPR,  // expression result: 16-bit length, null flag, then the bytes
};

struct _ascCol
{
    vrkucoreData* pucoreData;
    const orowColDef* pcolIn;
    const unsigned char* pcData; // record data: 8 bytes past the buffer start
    const unsigned char* pcEnd;  // end of the input buffer
    const unsigned char* pcSlot; // the column's value or value slot
    unsigned char* pcField;
};

inline constexpr unsigned char gacZero[32] = {};

inline const unsigned char* _ascValueOf(const orow* prowIn)
{
    return prowIn->pcBufferStart + 8 + prowIn->pcolDef[prowIn->iCurrentColumn].iOffset;
}

// iSlot bytes of the column's value or value slot lie inside the input row.
[[gnu::always_inline]] inline _ascCol _ascOpen(orow* prowIn, orow* prowOut, int iSlot)
{
    _ascCol c;
    c.pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    c.pucoreData = static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData);
    c.pcData = prowIn->pcBufferStart + 8;
    c.pcEnd = prowIn->pcBufferEnd;
    c.pcSlot = c.pcData + c.pcolIn->iOffset;
    c.pcField = prowOut->pcCurrent;
    OASSERT(c.pucoreData != NULL && c.pcSlot + iSlot <= c.pcEnd);
    return c;
}

// The bytes and byte count of a varying value that is not NULL, kept inside the
// input row and within iMax bytes; a value that is not gives VRKUCORE_E_VALUE.
// The ASC and DSNTIAUL converters share it. A negative length is damage in
// every layout.
template <int LAY>
[[nodiscard]] inline uint32_t _ascVarying(const _ascCol& c, int iMax, const unsigned char** ppc, int* pn)
{
    int64_t llOffset, llLen;
    auto ulData = static_cast<int64_t>(c.pcEnd - c.pcData);
    if constexpr (LAY == LAY_FETCH) {
        llOffset = static_cast<int32_t>(get_be32({c.pcSlot, 4}, 0));
        llLen = static_cast<int32_t>(get_be32({c.pcSlot + 8, 4}, 0));
    } else if constexpr (LAY == LAY_EXPR) {
        llOffset = c.pcSlot + 3 - c.pcData;
        llLen = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
    } else {
        llOffset = static_cast<int16_t>(get_be16({c.pcSlot, 2}, 0));
        llLen = static_cast<int16_t>(get_be16({c.pcSlot + 2, 2}, 0));
        if constexpr (LAY == LAY_LONG) {
            if (llOffset < 0 || llOffset + 12 > ulData) {
                *pn = 0;
                return VRKUCORE_E_VALUE;
            }
            const unsigned char* pcLf = c.pcData + llOffset;
            llLen = static_cast<int32_t>(get_be32({pcLf, 4}, 0));
            llOffset = static_cast<int32_t>(get_be32({pcLf + 8, 4}, 0));
        }
    }
    if (llOffset < 0 || llLen < 0 || llOffset + llLen > ulData) {
        *pn = 0;
        return VRKUCORE_E_VALUE;
    }
    *ppc = c.pcData + llOffset;
    *pn = static_cast<int>(std::min<int64_t>(llLen, iMax));
    return llLen > iMax ? VRKUCORE_E_VALUE : 0;
}

// Ends the field at pcEnd and moves both rows to their next column. iLimit is
// the most a LOB field holds, for the message of a cut value; 0 elsewhere.
[[nodiscard]] inline uint32_t _ascClose(orow* prowIn, orow* prowOut, unsigned char* pcEnd, uint32_t iRc,
                                        int32_t iLimit = 0)
{
    if (iRc != 0)
        iRc = vrkucoreReport(static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData), iRc, iLimit);
    prowOut->pcCurrent = pcEnd;
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return iRc;
}

inline const char* _ascText(const ochar* pchar, int* piLen)
{
    if (pchar == nullptr || pchar->data.pcBuffer == nullptr || pchar->iSizeUsed <= 0) {
        *piLen = 0;
        return nullptr;
    }
    *piLen = pchar->iSizeUsed;
    return vrkucoreText(pchar);
}

// Copies of the pad string from pc up to pcEnd, the last one cut there. An
// empty pad string leaves X'00', as the converting forms do.
inline void _ascPad(const vrkucoreData* pucoreData, unsigned char* pc, unsigned char* pcEnd)
{
    if (pc >= pcEnd)
        return;
    int p;
    const char* pcPad = _ascText(&pucoreData->charPad, &p);
    if (p == 0)
        vrkucoreFillShort(pc, 0, static_cast<size_t>(pcEnd - pc));
    else if (p == 1)
        vrkucoreFillShort(pc, static_cast<unsigned char>(pcPad[0]), static_cast<size_t>(pcEnd - pc));
    else
        for (; pc < pcEnd; pc += p)
            std::memcpy(pc, pcPad, static_cast<size_t>(std::min<ptrdiff_t>(p, pcEnd - pc)));
}

// Fills pv[b, W) with the output code page's blank: a converted graphic
// value is padded with a character of the output, not with zero bytes that a
// loader keeps as data. Under STRIPTNULLS the pad is X'00', and so is the
// fill: a blank behind it would stay in the value the loader strips.
inline void _ascBlankConverted(const vrkucoreData* pucoreData, unsigned char* pv, int b, int W)
{
    if (b >= W)
        return;
    int p;
    const char* pcPad = _ascText(&pucoreData->charPad, &p);
    if (p > 0 && std::all_of(pcPad, pcPad + p, [](char c) { return c == 0; })) {
        std::memset(pv + b, 0, static_cast<size_t>(W - b));
        return;
    }
    unsigned int uiClass = ocharGetFlagCcsid(pucoreData->usCcsidOut);
    // UTF-16 and UCS-2 pages blank with U+0020 in their own byte order
    // (1202 is the little-endian one); a byte 0x20 there is another character.
    if ((uiClass & (OCHAR_F_DBCS | OCHAR_F_FAMILY)) == (OCHAR_F_DBCS | OCHAR_F_UNICODE)) {
        bool boLittle = pucoreData->usCcsidOut == 1202;
        for (; b + 1 < W; b += 2) {
            pv[b] = boLittle ? 0x20 : 0x00;
            pv[b + 1] = boLittle ? 0x00 : 0x20;
        }
        if (b < W)
            pv[b] = 0x00;
        return;
    }
    bool boEbcdic = (uiClass & OCHAR_F_FAMILY) == OCHAR_F_EBCDIC;
    if (b < W)
        std::memset(pv + b, boEbcdic ? 0x40 : 0x20, static_cast<size_t>(W - b));
}

// A converted value of b bytes counting c characters: pad copies until L
// characters, then the output's blank, all within the W bytes of the value area.
[[gnu::always_inline]] inline void _ascPadConverted(const vrkucoreData* pucoreData, unsigned char* pv, int b, int c,
                                                    int L, int W)
{
    int p;
    const char* pcPad = _ascText(&pucoreData->charPad, &p);
    if (p == 1 && c < L && b < W) {
        int n = std::min(L - c, W - b);
        vrkucoreFillShort(pv + b, static_cast<unsigned char>(pcPad[0]), static_cast<size_t>(n));
        b += n;
    } else if (p > 1)
        for (; c < L && b < W; c++, b += p)
            std::memcpy(pv + b, pcPad, static_cast<size_t>(std::min(p, W - b)));
    _ascBlankConverted(pucoreData, pv, b, W);
}

inline int _ascNotNullLen(const vrkucoreData* pucoreData)
{
    return vrkucoreIndicatorWidth(pucoreData);
}

// The null test of the input row's current column, whose null mark follows the
// iWidth bytes of its value: a 4-byte big-endian indicator, negative for NULL,
// in a row fetched through SQL, else a flag byte, non-zero for NULL. 1 for NULL.
// Inline: every nullable field of every row makes it.
inline int _vrkucascNoNull(const vrkucoreData* pucoreData, const orow* prowIn, int iWidth) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    const unsigned char* pc = prowIn->pcBufferStart + 8 + pcolIn->iOffset + iWidth;
    if (((pcolIn->ulType | pucoreData->ulKey >> 16) & VRKUCORE_IN_FETCHED) != 0) {
        OASSERT(pc + 4 <= prowIn->pcBufferEnd);
        return static_cast<int32_t>(get_be32({pc, 4}, 0)) < 0 ? 1 : 0;
    }
    OASSERT(pc < prowIn->pcBufferEnd);
    return *pc != 0 ? 1 : 0;
}

// Looks at the descriptor's indicator texts once (VRKUCASC_F_IND_KNOWN).
void _vrkucascIndicatorKnow(vrkucoreData* pucoreData) noexcept;

// The NULL or the not-NULL text at pcField + sNullIndPos, in
// vrkucoreIndicatorWidth bytes (the longer text's; the shorter one completed
// with the pad string).
void _vrkucascIndicatorText(const vrkucoreData* pucoreData, unsigned char* pcField, bool boNull) noexcept;

inline void _vrkucascIndicator(vrkucoreData* pucoreData, unsigned char* pcField, bool boNull) noexcept
{
    if ((pucoreData->ulCoreFlags & VRKUCASC_F_IND_KNOWN) == 0)
        _vrkucascIndicatorKnow(pucoreData);
    if ((pucoreData->ulCoreFlags & VRKUCASC_F_IND_ONE) != 0)
        pcField[pucoreData->sNullIndPos] = pucoreData->aucIndicator[boNull ? 0 : 1];
    else
        _vrkucascIndicatorText(pucoreData, pcField, boNull);
}

// The null test, then the indicator. 1 for NULL.
inline int _vrkucascNull(vrkucoreData* pucoreData, const orow* prowIn, unsigned char* pcField, int iWidth) noexcept
{
    int iNull = _vrkucascNoNull(pucoreData, prowIn, iWidth);
    _vrkucascIndicator(pucoreData, pcField, iNull != 0);
    return iNull;
}

// Writes a packed DECIMAL(p, s) as text: sign (the first byte of charSignPlus
// for a positive value, "-" for sign nibbles B and D), the p - s integer digits,
// the first byte of charDecimal, the s fraction digits. Gives pcOut + p + 2.
unsigned char* _vrkucascDecimalAsc(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept;

// The indicator of variant V and the value area of width W; gives the field end.
template <int V>
[[gnu::always_inline]] inline unsigned char* _ascFrame(const _ascCol& c, orow* prowIn, orow* prowOut, int iInWidth,
                                                       int W, unsigned char** ppcValue, bool* pboNull)
{
    vrkucoreData* pd = c.pucoreData;
    int L = 0;
    if constexpr (V == AV_FORCE || V == AV_N) {
        if ((pd->ulCoreFlags & VRKUCASC_F_IND_KNOWN) == 0)
            _vrkucascIndicatorKnow(pd);
        L = (pd->ulCoreFlags & VRKUCASC_F_IND_ONE) != 0 ? 1 : _ascNotNullLen(pd);
    }
    unsigned char* pcEnd = c.pcField + W + L;
    OASSERT(pcEnd <= prowOut->pcBufferEnd);
    *pboNull = false;
    *ppcValue = c.pcField;
    if constexpr (V == AV_FORCE || V == AV_N) {
        // The control step places value and indicator side by side in W + L bytes.
        OASSERT(pd->sValuePos >= 0 && pd->sValuePos <= L && pd->sNullIndPos >= 0 && pd->sNullIndPos <= W);
        *ppcValue = c.pcField + pd->sValuePos;
    }
    if constexpr (V == AV_FORCE) {
        // The slot is as wide as the longer text: the not-NULL one is completed.
        _vrkucascIndicator(pd, c.pcField, false);
    } else if constexpr (V == AV_N)
        *pboNull = _vrkucascNull(pd, prowIn, c.pcField, iInWidth) != 0;
    else if constexpr (V == AV_NONULL)
        *pboNull = _vrkucascNoNull(pd, prowIn, iInWidth) != 0;
    return pcEnd;
}

// The NULL default when it holds at least n bytes, else zeros of the type.
inline const unsigned char* _ascDefault(const vrkucoreData* pucoreData, int n)
{
    const ochar* pchar = pucoreData->pcharNullDefault;
    if (pchar != nullptr && pchar->data.pcBuffer != nullptr && pchar->iSizeUsed >= n)
        return reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
    return gacZero;
}

// ---------------------------------------------------------------------------
// Converters of the other ASC files, by stem: the four null variants of stem
// Stem, variant word W and suffix S.
#define ASC_DECL4(Stem, W, S) \
    uint32_t _vrkucasc_##Stem##2Asc##W##S(orow*, orow*) noexcept; \
    uint32_t _vrkucasc_##Stem##2Asc##W##Force##S(orow*, orow*) noexcept; \
    uint32_t _vrkucasc_##Stem##N2Asc##W##S(orow*, orow*) noexcept; \
    uint32_t _vrkucasc_##Stem##N2Asc##W##NoNull##S(orow*, orow*) noexcept;

// A stem with and without SelectDB2.
#define ASC_DECL8(Stem, W) ASC_DECL4(Stem, W, ) ASC_DECL4(Stem, W, SelectDB2)

ASC_DECL8(DateA, )
ASC_DECL8(DateB, )
ASC_DECL8(DateG, )
ASC_DECL8(DateH, )
ASC_DECL8(TimeA, )
ASC_DECL8(TimeB, )
ASC_DECL8(TimeC, )
ASC_DECL8(TimestampA, )
ASC_DECL8(TimestampB, )
ASC_DECL8(TimestampD, )
ASC_DECL8(TimestampF, )
ASC_DECL8(Blob, )
ASC_DECL8(Clob, )
ASC_DECL8(Clob, Convert)
ASC_DECL8(Dbclob, )
ASC_DECL8(Dbclob, Convert)
ASC_DECL8(lobInFile, )

// Defines the named converter as the template instance given.
#define ASC_DEF(name, ...) \
    uint32_t name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

// Defines the four null variants of one stem.
#define ASC_DEF4(Stem, W, S, TPL, ...) \
    ASC_DEF(_vrkucasc_##Stem##2Asc##W##S, TPL<AV_PLAIN, __VA_ARGS__>) \
    ASC_DEF(_vrkucasc_##Stem##2Asc##W##Force##S, TPL<AV_FORCE, __VA_ARGS__>) \
    ASC_DEF(_vrkucasc_##Stem##N2Asc##W##S, TPL<AV_N, __VA_ARGS__>) \
    ASC_DEF(_vrkucasc_##Stem##N2Asc##W##NoNull##S, TPL<AV_NONULL, __VA_ARGS__>)
