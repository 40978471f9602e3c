// ASC converters of numbers and strings: every output column becomes one field
// of fixed width, numbers as ASCII text (or big-endian binary, or packed), strings
// as stored or converted to the output code page and padded. Input values are in
// the row's internal big-endian forms; a converter allocates nothing and writes
// only inside its own field of the output record.
#include "vrkucasc.h"

#include "oassert.h"
#include "ochar.h"
#include "omsgs.h"
#include "orow.h"
#include "vrkucore.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

OMSGS_MODULE("$UCASC", nullptr);

namespace {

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

const unsigned char gacZero[32] = {};

inline uint32_t _ascBe32(const unsigned char* pc)
{
    return uint32_t(pc[0]) << 24 | uint32_t(pc[1]) << 16 | uint32_t(pc[2]) << 8 | pc[3];
}

inline int16_t _ascBe16(const unsigned char* pc)
{
    return static_cast<int16_t>(pc[0] << 8 | pc[1]);
}

inline const unsigned char* _ascValueOf(const orow* prowIn)
{
    return prowIn->pcBufferStart + 8 + prowIn->pcolDef[prowIn->iCurrentColumn].iOffset;
}

// iSlot bytes of the column's value or value slot lie inside the input row.
inline _ascCol _ascOpen(orow* prowIn, orow* prowOut, int iSlot)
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

inline int32_t _ascClose(orow* prowIn, orow* prowOut, unsigned char* pcEnd, int32_t iRc)
{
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
    return ocharGetBuffer(pchar);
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
        std::memset(pc, 0, static_cast<size_t>(pcEnd - pc));
    else if (p == 1)
        std::memset(pc, static_cast<unsigned char>(pcPad[0]), static_cast<size_t>(pcEnd - pc));
    else
        for (; pc < pcEnd; pc += p)
            std::memcpy(pc, pcPad, static_cast<size_t>(std::min<ptrdiff_t>(p, pcEnd - pc)));
}

// A converted value of b bytes counting c characters: pad copies until L
// characters, then X'00', all within the W bytes of the value area.
inline void _ascPadConverted(const vrkucoreData* pucoreData, unsigned char* pv, int b, int c, int L, int W)
{
    int p;
    const char* pcPad = _ascText(&pucoreData->charPad, &p);
    if (p > 0)
        for (; c < L && b < W; c++, b += p)
            std::memcpy(pv + b, pcPad, static_cast<size_t>(std::min(p, W - b)));
    if (b < W)
        std::memset(pv + b, 0, static_cast<size_t>(W - b));
}

inline int _ascNotNullLen(const vrkucoreData* pucoreData)
{
    return pucoreData->pcharNotNull != nullptr ? std::max(pucoreData->pcharNotNull->iSizeUsed, 0) : 0;
}

// The indicator of variant V and the value area of width W; gives the field end.
template <int V>
inline unsigned char* _ascFrame(const _ascCol& c, orow* prowIn, orow* prowOut, int iInWidth, int W,
                                unsigned char** ppcValue, bool* pboNull)
{
    const vrkucoreData* pd = c.pucoreData;
    int L = (V == AV_FORCE || V == AV_N) ? _ascNotNullLen(pd) : 0;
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
        if (L > 0)
            std::memcpy(c.pcField + pd->sNullIndPos, ocharGetBuffer(pd->pcharNotNull), static_cast<size_t>(L));
    } else if constexpr (V == AV_N)
        *pboNull = _vrkucascNull(pd, prowIn, prowOut, c.pcField, iInWidth) != 0;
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
// Integers

inline int64_t _ascReadInt(const unsigned char* pc, int n)
{
    uint64_t u = 0;
    for (int i = 0; i < n; i++)
        u = u << 8 | pc[i];
    int iShift = 64 - 8 * n;
    return static_cast<int64_t>(u << iShift) >> iShift;
}

// Sign and digits left-justified, blanks to the width; the magnitude is taken
// unsigned, so the most negative value of each type needs no special case.
inline void _ascIntText(unsigned char* p, int64_t v, int W)
{
    unsigned char* pc = p;
    auto ulMag = static_cast<uint64_t>(v);
    if (v < 0) {
        *pc++ = '-';
        ulMag = 0 - ulMag;
    }
    char acDigits[20];
    int k = 0;
    do {
        acDigits[k++] = static_cast<char>('0' + ulMag % 10);
        ulMag /= 10;
    } while (ulMag != 0);
    while (k > 0)
        *pc++ = static_cast<unsigned char>(acDigits[--k]);
    std::memset(pc, ' ', static_cast<size_t>(p + W - pc));
}

template <int V, int N, bool BIN>
int32_t _ascInteger(orow* prowIn, orow* prowOut) noexcept
{
    constexpr int W = BIN ? N : (N == 2 ? 6 : N == 4 ? 11 : 20);
    _ascCol c = _ascOpen(prowIn, prowOut, N);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, N, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    if (boNull) {
        if (V == AV_N || BIN) {
            std::memset(pv, BIN ? 0 : ' ', W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        pcSrc = _ascDefault(c.pucoreData, N);
    }
    if constexpr (BIN)
        vrkucoreCopyBE(pv, pcSrc, N);
    else
        _ascIntText(pv, _ascReadInt(pcSrc, N), W);
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// Floating point

// "%24.5E" for REAL, "%24.14E" for DOUBLE, without the locale.
inline void _ascFloatText(unsigned char* p, const unsigned char* pcSrc, int n)
{
    double d;
    if (n == 4)
        d = std::bit_cast<float>(_ascBe32(pcSrc));
    else
        d = std::bit_cast<double>(uint64_t(_ascBe32(pcSrc)) << 32 | _ascBe32(pcSrc + 4));
    char ac[32];
    auto res = std::to_chars(ac, ac + sizeof ac, d, std::chars_format::scientific, n == 4 ? 5 : 14);
    auto iLen = static_cast<int>(res.ptr - ac);
    for (int i = 0; i < iLen; i++)
        if (ac[i] >= 'a' && ac[i] <= 'z')
            ac[i] = static_cast<char>(ac[i] - 'a' + 'A');
    std::memset(p, ' ', static_cast<size_t>(24 - iLen));
    std::memcpy(p + 24 - iLen, ac, static_cast<size_t>(iLen));
}

template <int V, int N, bool BIN>
int32_t _ascFloat(orow* prowIn, orow* prowOut) noexcept
{
    constexpr int W = BIN ? N : 24;
    _ascCol c = _ascOpen(prowIn, prowOut, N);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, N, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    if (boNull) {
        if (V == AV_N || BIN) {
            std::memset(pv, BIN ? 0 : ' ', W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        pcSrc = _ascDefault(c.pucoreData, N);
    }
    if constexpr (BIN)
        vrkucoreCopyBE(pv, pcSrc, N);
    else
        _ascFloatText(pv, pcSrc, N);
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// Decimals

template <int V, bool PACKED>
int32_t _ascDecimal(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int p = static_cast<int>(pcolIn->ulLength >> 8 & 0xFF), s = static_cast<int>(pcolIn->ulLength & 0xFF);
    OASSERT(p >= 1 && p < 32 && s <= p);
    int nb = p / 2 + 1;
    int W = PACKED ? nb : p + 2;
    _ascCol c = _ascOpen(prowIn, prowOut, nb);
    vrkucoreData* pucoreData = c.pucoreData;
    if (!PACKED && pucoreData->charDecimal.iSizeUsed != 1)
        oassertFail("ocharGetByteSize(&(pucoreData->charDecimal)) == 1", __FILE__, __LINE__);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, nb, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    unsigned char acZero[16] = {};
    if (boNull) {
        if (V == AV_N) {
            std::memset(pv, PACKED ? 0 : ' ', static_cast<size_t>(W));
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        acZero[nb - 1] = 0x0C;
        pcSrc = PACKED || _ascDefault(pucoreData, nb) == gacZero ? acZero : _ascDefault(pucoreData, nb);
    }
    if constexpr (PACKED)
        std::memcpy(pv, pcSrc, static_cast<size_t>(nb));
    else
        _vrkucascDecimalAsc(pcSrc, pv, static_cast<int16_t>(p), static_cast<int16_t>(s), pucoreData);
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// CHAR and GRAPHIC

template <int V, bool GRAPHIC, bool CONVERT>
int32_t _ascFixedString(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int L = static_cast<int>(pcolIn->ulLength);
    int nIn = GRAPHIC ? 2 * L : L;
    _ascCol c = _ascOpen(prowIn, prowOut, nIn);
    vrkucoreData* pd = c.pucoreData;
    int r = pd->sCharSize;
    OASSERT(!CONVERT || r >= 1);
    int iCapacity = r * L;
    int W = !CONVERT ? nIn : GRAPHIC ? iCapacity + (iCapacity & 1) : iCapacity;
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, nIn, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    int n = nIn;
    if (boNull) {
        if (V == AV_N) {
            if (!CONVERT)
                _ascPad(pd, pv, pv + W);
            else if (GRAPHIC)
                std::memset(pv, 0, static_cast<size_t>(W));
            else
                _ascPadConverted(pd, pv, 0, 0, L, W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        int iLen;
        pcSrc = reinterpret_cast<const unsigned char*>(_ascText(pd->pcharNullDefault, &iLen));
        n = std::min(iLen, nIn);
    }
    if constexpr (!CONVERT) {
        if (n > 0)
            std::memcpy(pv, pcSrc, static_cast<size_t>(n));
        _ascPad(pd, pv + n, pv + W);
        return _ascClose(prowIn, prowOut, pcEnd, 0);
    }
    int32_t iRc = 0;
    // A graphic value may take the whole rounded width: a lone double-byte
    // character into a stateful EBCDIC code page needs its two shift bytes.
    int b = iCapacity > 0 ? vrkucoreConvert(pd, n, pcSrc, GRAPHIC ? W : iCapacity, pv, &iRc) : 0;
    if (GRAPHIC)
        std::memset(pv + b, 0, static_cast<size_t>(W - b));
    else
        _ascPadConverted(pd, pv, b, std::min(b, L), L, W);
    return _ascClose(prowIn, prowOut, pcEnd, iRc);
}

// ---------------------------------------------------------------------------
// VARCHAR, LONG VARCHAR, VARGRAPHIC, LONG VARGRAPHIC

// The bytes and byte count of a varying value that is not NULL, kept inside the
// input row and within iMax bytes; a value that is not gives VRKUCORE_E_VALUE.
template <int LAY>
int32_t _ascVarying(const _ascCol& c, int iMax, const unsigned char** ppc, int* pn)
{
    int64_t llOffset, llLen;
    auto ulData = static_cast<int64_t>(c.pcEnd - c.pcData);
    if constexpr (LAY == LAY_FETCH) {
        llOffset = static_cast<int32_t>(_ascBe32(c.pcSlot));
        llLen = static_cast<int32_t>(_ascBe32(c.pcSlot + 8));
    } else {
        llOffset = _ascBe16(c.pcSlot);
        llLen = _ascBe16(c.pcSlot + 2);
        if constexpr (LAY == LAY_LONG) {
            if (llOffset < 0 || llOffset + 12 > ulData) {
                *pn = 0;
                return VRKUCORE_E_VALUE;
            }
            const unsigned char* pcLf = c.pcData + llOffset;
            llLen = static_cast<int32_t>(_ascBe32(pcLf));
            llOffset = static_cast<int32_t>(_ascBe32(pcLf + 8));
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

template <int V, int LAY, bool GRAPHIC, bool CONVERT>
int32_t _ascVarString(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int L = static_cast<int>(pcolIn->ulLength);
    constexpr int iInWidth = LAY == LAY_FETCH ? 8 : 4;
    _ascCol c = _ascOpen(prowIn, prowOut, LAY == LAY_FETCH ? 12 : 4);
    vrkucoreData* pd = c.pucoreData;
    int r = pd->sCharSize;
    OASSERT(!CONVERT || r >= 1);
    int iMax = GRAPHIC ? 2 * L : L;
    int iCapacity = r * L;
    int W = !CONVERT ? iMax : GRAPHIC ? iCapacity + (iCapacity & 1) : iCapacity;
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, iInWidth, W, &pv, &boNull);
    const unsigned char* pcSrc = nullptr;
    int n = 0;
    int32_t iRc = 0;
    if (boNull) {
        if (V == AV_NONULL) {
            int iLen;
            pcSrc = reinterpret_cast<const unsigned char*>(_ascText(pd->pcharNullDefault, &iLen));
            n = std::min(iLen, iMax);
        }
    } else
        iRc = _ascVarying<LAY>(c, iMax, &pcSrc, &n);
    if constexpr (!CONVERT) {
        if (n > 0)
            std::memcpy(pv, pcSrc, static_cast<size_t>(n));
        _ascPad(pd, pv + n, pv + W);
        return _ascClose(prowIn, prowOut, pcEnd, iRc);
    }
    int b = iCapacity > 0 ? vrkucoreConvert(pd, n, pcSrc, GRAPHIC ? W : iCapacity, pv, &iRc) : 0;
    // Characters: 2-byte units of a graphic source, else what the bytes tell.
    _ascPadConverted(pd, pv, b, GRAPHIC ? n / 2 : std::min(b, n), L, W);
    return _ascClose(prowIn, prowOut, pcEnd, iRc);
}

} // namespace

// ---------------------------------------------------------------------------
// Null helpers and the decimal text

int _vrkucascNoNull(const vrkucoreData* pucoreData, const orow* prowIn, int iWidth) noexcept
{
    const unsigned char* pc = _ascValueOf(prowIn) + iWidth;
    uint32_t ulTypeIn = prowIn->pcolDef[prowIn->iCurrentColumn].ulType | pucoreData->ulKey >> 16;
    if (ulTypeIn & VRKUCORE_IN_FETCHED) {
        OASSERT(pc + 4 <= prowIn->pcBufferEnd);
        return static_cast<int32_t>(_ascBe32(pc)) < 0 ? 1 : 0;
    }
    OASSERT(pc < prowIn->pcBufferEnd);
    return *pc != 0 ? 1 : 0;
}

int _vrkucascNull(const vrkucoreData* pucoreData, const orow* prowIn, orow*, unsigned char* pcField,
                  int iWidth) noexcept
{
    int iNull = _vrkucascNoNull(pucoreData, prowIn, iWidth);
    int L = _ascNotNullLen(pucoreData);
    if (L == 0)
        return iNull;
    int iLen;
    const char* pcText = _ascText(iNull ? pucoreData->pcharNull : pucoreData->pcharNotNull, &iLen);
    // The indicator area is as long as the not-NULL text whatever is written,
    // so that a NULL text of another length cannot shift or reach other fields.
    unsigned char* pc = pcField + pucoreData->sNullIndPos;
    iLen = std::min(iLen, L);
    if (iLen > 0)
        std::memcpy(pc, pcText, static_cast<size_t>(iLen));
    if (iLen < L)
        _ascPad(pucoreData, pc + iLen, pc + L);
    return iNull;
}

unsigned char* _vrkucascDecimalAsc(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept
{
    int p = sPrecision, nb = p / 2 + 1;
    unsigned char ucSign = pcPacked[nb - 1] & 0x0F;
    // B and D are the negative sign nibbles; A, C, E and F are positive.
    if (ucSign == 0x0B || ucSign == 0x0D)
        *pcOut = '-';
    else {
        int iLen;
        const char* pcPlus = _ascText(&pucoreData->charSignPlus, &iLen);
        *pcOut = iLen > 0 ? static_cast<unsigned char>(pcPlus[0]) : '+';
    }
    unsigned char* pc = pcOut + 1;
    // An even precision leaves the first nibble as padding.
    int k = (p % 2 == 0) ? 1 : 0;
    for (int i = 0; i < p; i++, k++) {
        if (i == p - sScale)
            *pc++ = static_cast<unsigned char>(ocharGetBuffer(&pucoreData->charDecimal)[0]);
        unsigned char ucByte = pcPacked[k / 2];
        *pc++ = static_cast<unsigned char>(0x30 + ((k % 2 == 0) ? ucByte >> 4 : ucByte & 0x0F));
    }
    if (sScale == 0)
        *pc++ = static_cast<unsigned char>(ocharGetBuffer(&pucoreData->charDecimal)[0]);
    return pc;
}

// ---------------------------------------------------------------------------
// The converters by name, and the table

#define ASC_FN(name, ...) \
    static int32_t name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

// The four null variants of one stem, variant word W and suffix S.
#define ASC_FNS4(Stem, W, S, TPL, ...) \
    ASC_FN(_vrkucasc_##Stem##2Asc##W##S, TPL<AV_PLAIN, __VA_ARGS__>) \
    ASC_FN(_vrkucasc_##Stem##2Asc##W##Force##S, TPL<AV_FORCE, __VA_ARGS__>) \
    ASC_FN(_vrkucasc_##Stem##N2Asc##W##S, TPL<AV_N, __VA_ARGS__>) \
    ASC_FN(_vrkucasc_##Stem##N2Asc##W##NoNull##S, TPL<AV_NONULL, __VA_ARGS__>)

ASC_FNS4(Smallint, , , _ascInteger, 2, false)
ASC_FNS4(Smallint, Binary, , _ascInteger, 2, true)
ASC_FNS4(Integer, , , _ascInteger, 4, false)
ASC_FNS4(Integer, Binary, , _ascInteger, 4, true)
ASC_FNS4(Bigint, , , _ascInteger, 8, false)
ASC_FNS4(Bigint, Binary, , _ascInteger, 8, true)
ASC_FNS4(Real, , , _ascFloat, 4, false)
ASC_FNS4(Real, Binary, , _ascFloat, 4, true)
ASC_FNS4(Double, , , _ascFloat, 8, false)
ASC_FNS4(Double, Binary, , _ascFloat, 8, true)
ASC_FNS4(Decimal, , , _ascDecimal, false)
ASC_FNS4(Decimal, Packed, , _ascDecimal, true)
ASC_FNS4(Char, , , _ascFixedString, false, false)
ASC_FNS4(Char, Convert, , _ascFixedString, false, true)
ASC_FNS4(Graphic, , , _ascFixedString, true, false)
ASC_FNS4(Graphic, Convert, , _ascFixedString, true, true)
ASC_FNS4(Varchar, , , _ascVarString, LAY_VAR, false, false)
ASC_FNS4(Varchar, Convert, , _ascVarString, LAY_VAR, false, true)
ASC_FNS4(Varchar, , SelectDB2, _ascVarString, LAY_FETCH, false, false)
ASC_FNS4(Varchar, Convert, SelectDB2, _ascVarString, LAY_FETCH, false, true)
ASC_FNS4(Longvarchar, , , _ascVarString, LAY_LONG, false, false)
ASC_FNS4(Longvarchar, Convert, , _ascVarString, LAY_LONG, false, true)
ASC_FNS4(Longvarchar, , SelectDB2, _ascVarString, LAY_FETCH, false, false)
ASC_FNS4(Longvarchar, Convert, SelectDB2, _ascVarString, LAY_FETCH, false, true)
ASC_FNS4(Vargraphic, , , _ascVarString, LAY_VAR, true, false)
ASC_FNS4(Vargraphic, Convert, , _ascVarString, LAY_VAR, true, true)
ASC_FNS4(Vargraphic, , SelectDB2, _ascVarString, LAY_FETCH, true, false)
ASC_FNS4(Vargraphic, Convert, SelectDB2, _ascVarString, LAY_FETCH, true, true)
ASC_FNS4(Longvargraphic, , , _ascVarString, LAY_LONG, true, false)
ASC_FNS4(Longvargraphic, Convert, , _ascVarString, LAY_LONG, true, true)
ASC_FNS4(Longvargraphic, , SelectDB2, _ascVarString, LAY_FETCH, true, false)
ASC_FNS4(Longvargraphic, Convert, SelectDB2, _ascVarString, LAY_FETCH, true, true)

// Input codes t and t | 0x0800, output codes o and o | 0x0800.
#define ASC_QUARTET(ti, to, Stem, W, S) \
    {(ti), 0xC000 | (to), _vrkucasc_##Stem##2Asc##W##S}, {(ti), 0xC800 | (to), _vrkucasc_##Stem##2Asc##W##Force##S}, \
        {0x0800 | (ti), 0xC800 | (to), _vrkucasc_##Stem##N2Asc##W##S}, \
    { \
        0x0800 | (ti), 0xC000 | (to), _vrkucasc_##Stem##N2Asc##W##NoNull##S \
    }

// The plain quartet and the variant quartet of one type, for decoded rows and
// (input codes with 0xD000) for rows fetched through SQL with suffix S.
#define ASC_TYPE(t, Stem, v, W, S) \
    ASC_QUARTET(t, t, Stem, , ), ASC_QUARTET(t, (v) | (t), Stem, W, ), ASC_QUARTET(0xD000 | (t), t, Stem, , S), \
        ASC_QUARTET(0xD000 | (t), (v) | (t), Stem, W, S)

const oconvertTabLine aconvertTabLineAsc[] = {
    ASC_TYPE(0x01, Smallint, 0x0200, Binary, ),
    ASC_TYPE(0x02, Integer, 0x0200, Binary, ),
    ASC_TYPE(0x06, Bigint, 0x0200, Binary, ),
    ASC_TYPE(0x05, Real, 0x0200, Binary, ),
    ASC_TYPE(0x04, Double, 0x0200, Binary, ),
    ASC_TYPE(0x03, Decimal, 0x0400, Packed, ),
    ASC_TYPE(0x07, Char, 0x0200, Convert, ),
    ASC_TYPE(0x08, Varchar, 0x0200, Convert, SelectDB2),
    ASC_TYPE(0x09, Longvarchar, 0x0200, Convert, SelectDB2),
    ASC_TYPE(0x0D, Graphic, 0x0200, Convert, ),
    ASC_TYPE(0x0E, Vargraphic, 0x0200, Convert, SelectDB2),
    ASC_TYPE(0x0F, Longvargraphic, 0x0200, Convert, SelectDB2),
    {0x0030, 0xC030, vrkucoreCsteExpr},
    {0, 0, nullptr},
};
