// ASC converters of numbers and strings: every output column becomes one field
// of fixed width, numbers as ASCII text (or big-endian binary, or packed), strings
// as stored or converted to the output code page and padded. Input values are in
// the row's internal big-endian forms; a converter allocates nothing and writes
// only inside its own field of the output record.
#include "vrkucasc.h"
#include "vrkucasc_int.h"

#include "oassert.h"
#include "ochar.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "orow.h"
#include "vrkcol.h"
#include "vrkucore.h"

#include <algorithm>
#include <bit>
#include <cstring>

OMSGS_MODULE("$UCASC", nullptr);

namespace {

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

// Sign and digits left-justified, blanks to the width, which holds the most
// negative value of the type.
inline void _ascIntText(unsigned char* p, int64_t v, int W)
{
    unsigned char* pc = vrkucoreIntText(p, v);
    std::memset(pc, ' ', static_cast<size_t>(p + W - pc));
}

template <int V, int N, bool BIN>
[[nodiscard]] uint32_t _ascInteger(orow* prowIn, orow* prowOut) noexcept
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
            if (!BIN)
                vrkucoreRecordText(c.pucoreData, pv, W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        pcSrc = _ascDefault(c.pucoreData, N);
    }
    if constexpr (BIN)
        vrkucoreCopyBE(pv, pcSrc, N);
    else {
        _ascIntText(pv, _ascReadInt(pcSrc, N), W);
        vrkucoreRecordText(c.pucoreData, pv, W);
    }
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// Floating point

// Scientific, right-aligned in 24 characters, in the fewest digits that read
// back as the value (a DOUBLE's longest, "-2.2250738585072014E-308", fills
// the field), without the locale.
inline void _ascFloatText(unsigned char* p, const unsigned char* pcSrc, int n)
{
    double d;
    if (n == 4)
        d = std::bit_cast<float>(get_be32({pcSrc, 4}, 0));
    else
        d = std::bit_cast<double>(uint64_t(get_be32({pcSrc, 4}, 0)) << 32 | get_be32({pcSrc + 4, 4}, 0));
    char ac[32];
    int32_t iLen = vrkucoreFloatText(d, n == 4, false, ac);
    std::memset(p, ' ', static_cast<size_t>(24 - iLen));
    std::memcpy(p + 24 - iLen, ac, static_cast<size_t>(iLen));
}

template <int V, int N, bool BIN>
[[nodiscard]] uint32_t _ascFloat(orow* prowIn, orow* prowOut) noexcept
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
            if (!BIN)
                vrkucoreRecordText(c.pucoreData, pv, W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        pcSrc = _ascDefault(c.pucoreData, N);
    }
    if constexpr (BIN)
        vrkucoreCopyBE(pv, pcSrc, N);
    else {
        _ascFloatText(pv, pcSrc, N);
        vrkucoreRecordText(c.pucoreData, pv, W);
    }
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// Decimals

template <int V, bool PACKED>
[[nodiscard]] uint32_t _ascDecimal(orow* prowIn, orow* prowOut) noexcept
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
            if (!PACKED)
                vrkucoreRecordText(pucoreData, pv, W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        acZero[nb - 1] = 0x0C;
        pcSrc = PACKED || _ascDefault(pucoreData, nb) == gacZero ? acZero : _ascDefault(pucoreData, nb);
    }
    if constexpr (PACKED)
        std::memcpy(pv, pcSrc, static_cast<size_t>(nb));
    else {
        _vrkucascDecimalAsc(pcSrc, pv, static_cast<int16_t>(p), static_cast<int16_t>(s), pucoreData);
        vrkucoreRecordText(pucoreData, pv, W);
    }
    return _ascClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// CHAR and GRAPHIC

template <int V, bool GRAPHIC, bool CONVERT>
[[nodiscard]] uint32_t _ascFixedString(orow* prowIn, orow* prowOut) noexcept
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
                _ascBlankConverted(pd, pv, 0, W);
            else
                _ascPadConverted(pd, pv, 0, 0, L, W);
            return _ascClose(prowIn, prowOut, pcEnd, 0);
        }
        int iLen;
        pcSrc = reinterpret_cast<const unsigned char*>(_ascText(pd->pcharNullDefault, &iLen));
        // A converted default may take more bytes than the column's input
        // (its catalog code page is not the one rows are fetched in); the
        // conversion bounds it by the field.
        n = CONVERT ? iLen : std::min(iLen, nIn);
    }
    if constexpr (!CONVERT) {
        if (n > 0)
            std::memcpy(pv, pcSrc, static_cast<size_t>(n));
        _ascPad(pd, pv + n, pv + W);
        return _ascClose(prowIn, prowOut, pcEnd, 0);
    }
    uint32_t iRc = 0;
    // A graphic value may take the whole rounded width: a lone double-byte
    // character into a stateful EBCDIC code page needs its two shift bytes.
    int b = iCapacity > 0 ? vrkucoreConvert(pd, n, pcSrc, GRAPHIC ? W : iCapacity, pv, &iRc) : 0;
    if (GRAPHIC)
        _ascBlankConverted(pd, pv, b, W);
    else
        _ascPadConverted(pd, pv, b, std::min(b, L), L, W);
    return _ascClose(prowIn, prowOut, pcEnd, iRc);
}

// ---------------------------------------------------------------------------
// VARCHAR, LONG VARCHAR, VARGRAPHIC, LONG VARGRAPHIC

template <int V, int LAY, bool GRAPHIC, bool CONVERT>
[[nodiscard]] uint32_t _ascVarString(orow* prowIn, orow* prowOut) noexcept
{
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int L = static_cast<int>(pcolIn->ulLength);
    // An expression result's null flag follows its 2-byte length.
    constexpr int iInWidth = LAY == LAY_FETCH ? 8 : LAY == LAY_EXPR ? 2 : 4;
    _ascCol c = _ascOpen(prowIn, prowOut, LAY == LAY_FETCH ? 12 : LAY == LAY_EXPR ? 3 : 4);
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
    uint32_t iRc = 0;
    if (boNull) {
        if (V == AV_NONULL) {
            int iLen;
            pcSrc = reinterpret_cast<const unsigned char*>(_ascText(pd->pcharNullDefault, &iLen));
            n = CONVERT ? iLen : std::min(iLen, iMax);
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

void _vrkucascIndicatorKnow(vrkucoreData* pucoreData) noexcept
{
    int iNull, iNotNull;
    const char* pcNull = _ascText(pucoreData->pcharNull, &iNull);
    const char* pcNotNull = _ascText(pucoreData->pcharNotNull, &iNotNull);
    uint32_t ulFlags = VRKUCASC_F_IND_KNOWN;
    if (iNull == 1 && iNotNull == 1) {
        pucoreData->aucIndicator[0] = static_cast<unsigned char>(pcNull[0]);
        pucoreData->aucIndicator[1] = static_cast<unsigned char>(pcNotNull[0]);
        ulFlags |= VRKUCASC_F_IND_ONE;
    }
    pucoreData->ulCoreFlags |= ulFlags;
}

void _vrkucascIndicatorText(const vrkucoreData* pucoreData, unsigned char* pcField, bool boNull) noexcept
{
    int iNull = boNull ? 1 : 0;
    int L = _ascNotNullLen(pucoreData);
    if (L == 0)
        return;
    int iLen;
    const char* pcText = _ascText(iNull ? pucoreData->pcharNull : pucoreData->pcharNotNull, &iLen);
    // The indicator area is as long as the longer text whatever is written, so
    // that texts of other lengths neither shift nor reach other fields.
    unsigned char* pc = pcField + pucoreData->sNullIndPos;
    iLen = std::min(iLen, L);
    // One-byte texts ("Y", "N") are the usual ones: a store, not a library call.
    if (iLen == 1)
        *pc = static_cast<unsigned char>(pcText[0]);
    else if (iLen > 0)
        std::memcpy(pc, pcText, static_cast<size_t>(iLen));
    if (iLen < L)
        _ascPad(pucoreData, pc + iLen, pc + L);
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
    unsigned char ucPoint = vrkucoreFirstByte(&pucoreData->charDecimal);
    return vrkucorePackedDigits(pcPacked, p, sScale, ucPoint, pcOut + 1);
}

// ---------------------------------------------------------------------------
// The converters by name, and the table

#define ASC_FN(name, ...) \
    static uint32_t name(orow* prowIn, orow* prowOut) noexcept \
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
ASC_FNS4(VarcharExpr, , , _ascVarString, LAY_EXPR, false, false)
ASC_FNS4(VarcharExpr, Convert, , _ascVarString, LAY_EXPR, false, true)
ASC_FNS4(VargraphicExpr, , , _ascVarString, LAY_EXPR, true, false)
ASC_FNS4(VargraphicExpr, Convert, , _ascVarString, LAY_EXPR, true, true)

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

// One quartet for decoded rows and one, with SelectDB2, for fetched rows.
#define ASC_PAIR(t, o, Stem, W) ASC_QUARTET(t, o, Stem, W, ), ASC_QUARTET(0xD000 | (t), o, Stem, W, SelectDB2)

// Format f of a date-time type: the pair, and the fetched quartet again with 0x0200.
#define ASC_DT(t, f, Stem) ASC_PAIR(t, f, Stem, ), ASC_QUARTET(0xD000 | (t), 0x0200 | (f), Stem, , SelectDB2)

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
    ASC_QUARTET(0x20, 0x20, VarcharExpr, , ),
    ASC_QUARTET(0x20, 0x0220, VarcharExpr, Convert, ),
    ASC_QUARTET(0x21, 0x21, VargraphicExpr, , ),
    ASC_QUARTET(0x21, 0x0221, VargraphicExpr, Convert, ),
    // Dates, times and timestamps: the low byte of the output code is the
    // format. Rows fetched through SQL come with and without 0x0200, which
    // converts nothing here.
    ASC_DT(0x0A, 0x31, DateA),
    ASC_DT(0x0A, 0x32, DateB),
    ASC_DT(0x0A, 0x33, DateA),
    ASC_DT(0x0A, 0x34, DateB),
    ASC_DT(0x0A, 0x35, DateA),
    ASC_DT(0x0A, 0x36, DateB),
    ASC_DT(0x0A, 0x37, DateG),
    ASC_DT(0x0A, 0x38, DateH),
    ASC_DT(0x0A, 0x39, DateA),
    ASC_DT(0x0A, 0x3A, DateB),
    ASC_DT(0x0A, 0x3B, DateA),
    ASC_DT(0x0A, 0x3C, DateB),
    ASC_DT(0x0A, 0x3D, DateA),
    ASC_DT(0x0A, 0x3E, DateB),
    ASC_DT(0x0A, 0x3F, DateG),
    ASC_DT(0x0A, 0x40, DateH),
    ASC_DT(0x0B, 0x41, TimeA),
    ASC_DT(0x0B, 0x42, TimeB),
    ASC_DT(0x0B, 0x43, TimeC),
    ASC_DT(0x0B, 0x44, TimeA),
    ASC_DT(0x0B, 0x45, TimeB),
    ASC_DT(0x0C, 0x46, TimestampA),
    ASC_DT(0x0C, 0x47, TimestampB),
    ASC_DT(0x0C, 0x48, TimestampA),
    ASC_DT(0x0C, 0x49, TimestampD),
    ASC_DT(0x0C, 0x4A, TimestampB),
    ASC_DT(0x0C, 0x4B, TimestampF),
    // LOBs inline, then as references to LOB files (0x0400, with 0x0100 for a
    // location specifier and 0x0200 for CLOB and DBCLOB: one converter for all).
    ASC_PAIR(0x10, 0x10, Blob, ),
    ASC_TYPE(0x11, Clob, 0x0200, Convert, SelectDB2),
    ASC_TYPE(0x12, Dbclob, 0x0200, Convert, SelectDB2),
    ASC_PAIR(0x10, 0x0410, lobInFile, ),
    ASC_PAIR(0x10, 0x0510, lobInFile, ),
    ASC_PAIR(0x11, 0x0411, lobInFile, ),
    ASC_PAIR(0x11, 0x0511, lobInFile, ),
    ASC_PAIR(0x11, 0x0611, lobInFile, ),
    ASC_PAIR(0x11, 0x0711, lobInFile, ),
    ASC_PAIR(0x12, 0x0412, lobInFile, ),
    ASC_PAIR(0x12, 0x0512, lobInFile, ),
    ASC_PAIR(0x12, 0x0612, lobInFile, ),
    ASC_PAIR(0x12, 0x0712, lobInFile, ),
    {0, 0, nullptr},
};
