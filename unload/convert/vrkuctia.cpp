// Fixed-binary converters: one field per output column, as wide in every
// record as the column's declared length makes it, so that a loader can read
// the records by fixed positions alone. Input values are in the row's internal
// big-endian forms, which are also the output's: numbers are copied as they
// are. A converter allocates nothing and writes only inside its own field.
#include "vrkuctia.h"

#include "oassert.h"
#include "obytes.h"
#include "ochar.h"
#include "orow.h"
#include "vrkucasc.h"
#include "vrkucasc_int.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int
{
    DT_DATE,
    DT_TIME,
    DT_TIMESTAMP,
};

[[nodiscard]] inline uint32_t _tiaClose(orow* prowIn, orow* prowOut, unsigned char* pcEnd, uint32_t iRc)
{
    if (iRc != 0)
        iRc = vrkucoreReport(static_cast<vrkucoreData*>(prowOut->pcolDef[prowOut->iCurrentColumn].pData), iRc);
    prowOut->pcCurrent = pcEnd;
    prowIn->iCurrentColumn++;
    prowOut->iCurrentColumn++;
    return iRc;
}

inline const unsigned char* _tiaText(const ochar* pchar, int* piLen)
{
    return reinterpret_cast<const unsigned char*>(_ascText(pchar, piLen));
}

// ---------------------------------------------------------------------------
// SMALLINT, INTEGER, BIGINT, REAL, DOUBLE (N bytes) and DECIMAL (N == 0): the
// stored bytes, which are already most significant first.

template <int V, int N>
[[nodiscard]] uint32_t _tiaNumber(orow* prowIn, orow* prowOut) noexcept
{
    int W = N;
    if constexpr (N == 0) {
        int p = static_cast<int>(prowIn->pcolDef[prowIn->iCurrentColumn].ulLength >> 8 & 0xFF);
        OASSERT(p >= 1 && p < 32);
        W = p / 2 + 1;
    }
    _ascCol c = _ascOpen(prowIn, prowOut, W);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, W, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    if (boNull)
        pcSrc = V == AV_N ? gacZero : _ascDefault(c.pucoreData, W);
    vrkucoreCopyBE(pv, pcSrc, W);
    return _tiaClose(prowIn, prowOut, pcEnd, 0);
}

// ---------------------------------------------------------------------------
// CHAR and GRAPHIC

// Copies of the pad string from pc up to pcEnd, the last one cut there; an
// empty pad string leaves X'00'.
inline void _tiaPad(const vrkucoreData* pucoreData, unsigned char* pc, unsigned char* pcEnd)
{
    if (pc >= pcEnd)
        return;
    int p;
    const unsigned char* pcPad = _tiaText(&pucoreData->charPad, &p);
    if (p == 0)
        std::memset(pc, 0, static_cast<size_t>(pcEnd - pc));
    else
        for (; pc < pcEnd; pc += p)
            std::memcpy(pc, pcPad, static_cast<size_t>(std::min<ptrdiff_t>(p, pcEnd - pc)));
}

template <int V, bool GRAPHIC, bool CONVERT>
[[nodiscard]] uint32_t _tiaFixedString(orow* prowIn, orow* prowOut) noexcept
{
    int L = static_cast<int>(prowIn->pcolDef[prowIn->iCurrentColumn].ulLength);
    int nIn = GRAPHIC ? 2 * L : L;
    _ascCol c = _ascOpen(prowIn, prowOut, nIn);
    vrkucoreData* pd = c.pucoreData;
    OASSERT(!CONVERT || pd->sCharSize >= 1);
    int W = CONVERT ? pd->sCharSize * L : nIn;
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, nIn, W, &pv, &boNull);
    const unsigned char* pcSrc = c.pcSlot;
    int n = nIn;
    if (boNull) {
        if (V == AV_N) {
            std::memset(pv, 0, static_cast<size_t>(W));
            return _tiaClose(prowIn, prowOut, pcEnd, 0);
        }
        // A column's own default may be shorter than the column.
        int iLen;
        pcSrc = _tiaText(pd->pcharNullDefault, &iLen);
        // A converted one may take more bytes than the column's input: the
        // conversion bounds it by the field.
        n = CONVERT ? iLen : std::min(iLen, nIn);
    }
    uint32_t iRc = 0;
    int b = n;
    if constexpr (CONVERT)
        b = vrkucoreConvert(pd, n, pcSrc, W, pv, &iRc);
    else if (n > 0)
        std::memcpy(pv, pcSrc, static_cast<size_t>(n));
    // A loader keeps a fixed field's pad as data: characters pad with the pad
    // string, a graphic value as stored with its column's double-byte blank,
    // a converted one with the output code page's blank, never with X'00'.
    if (GRAPHIC && CONVERT)
        _ascBlankConverted(pd, pv, b, W);
    else
        _tiaPad(pd, pv + b, pv + W);
    return _tiaClose(prowIn, prowOut, pcEnd, iRc);
}

// ---------------------------------------------------------------------------
// VARCHAR, LONG VARCHAR, VARGRAPHIC, LONG VARGRAPHIC and expression results:
// a 2-byte length, then the data area filled with X'00'.

template <int V, int LAY, bool GRAPHIC, bool CONVERT>
[[nodiscard]] uint32_t _tiaVarString(orow* prowIn, orow* prowOut) noexcept
{
    int L = static_cast<int>(prowIn->pcolDef[prowIn->iCurrentColumn].ulLength);
    // The null mark follows the slot, or the fetch's length word, or the
    // result's length.
    constexpr int iInWidth = LAY == LAY_FETCH ? 8 : LAY == LAY_EXPR ? 2 : 4;
    _ascCol c = _ascOpen(prowIn, prowOut, LAY == LAY_FETCH ? 12 : LAY == LAY_EXPR ? 3 : 4);
    vrkucoreData* pd = c.pucoreData;
    OASSERT(!CONVERT || pd->sCharSize >= 1);
    int iMax = GRAPHIC ? 2 * L : L;
    int D = CONVERT ? pd->sCharSize * L : iMax;
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, iInWidth, 2 + D, &pv, &boNull);
    const unsigned char* pcSrc = nullptr;
    int n = 0;
    uint32_t iRc = 0;
    if (boNull) {
        if (V == AV_NONULL) {
            int iLen;
            pcSrc = _tiaText(pd->pcharNullDefault, &iLen);
            n = CONVERT ? iLen : std::min(iLen, iMax);
        }
    } else
        iRc = _ascVarying<LAY>(c, iMax, &pcSrc, &n);
    unsigned char* pcArea = pv + 2;
    int b = n;
    if constexpr (CONVERT)
        b = vrkucoreConvert(pd, n, pcSrc, D, pcArea, &iRc);
    else if (n > 0)
        std::memcpy(pcArea, pcSrc, static_cast<size_t>(n));
    // The length of what the area holds, in the output's own units (bytes, or
    // double-byte characters): a loader reads exactly that many.
    put_be16(pv, static_cast<uint16_t>(GRAPHIC ? b / 2 : b));
    std::memset(pcArea + b, 0, static_cast<size_t>(D - b));
    return _tiaClose(prowIn, prowOut, pcEnd, iRc);
}

// ---------------------------------------------------------------------------
// DATE, TIME and TIMESTAMP: the template with its digit pairs written over it.
// Convert here means EBCDIC digits, not a code-page conversion: the
// template's delimiters are already in the output code page.

struct _tiaDateKind
{
    int iPacked; // bytes of the packed value
    int iText;   // characters of the fetched text that are read
    int iPairs;
    int aiTextPos[10];        // where each pair begins in the fetched text
    unsigned char acNull[10]; // the packed pairs of the placeholder value
};

const _tiaDateKind gaDateKind[] = {
    {4, 10, 4, {0, 2, 5, 8}, {0x00, 0x01, 0x01, 0x01}},
    {3, 8, 3, {0, 3, 6}, {0x00, 0x00, 0x00}},
    {10, 26, 10, {0, 2, 5, 8, 11, 14, 17, 20, 22, 24}, {0x00, 0x01, 0x01, 0x01}},
};

// The template offset of pair i.
inline int _tiaPairOffset(const vrkucoreData* pd, int iKind, int i)
{
    if (iKind == DT_TIME)
        return i == 0 ? pd->sPosHour : i == 1 ? pd->sPosMinute : pd->sPosSecond;
    const int16_t asPos[] = {pd->sPosCentury, pd->sPosYear,   pd->sPosMonth,  pd->sPosDay,
                             pd->sPosHour,    pd->sPosMinute, pd->sPosSecond, pd->sPosMicro};
    return i < 7 ? asPos[i] : pd->sPosMicro + 2 * (i - 7);
}

template <int V, int KIND, bool FETCH, bool CONVERT>
[[nodiscard]] uint32_t _tiaDateTime(orow* prowIn, orow* prowOut) noexcept
{
    const _tiaDateKind& k = gaDateKind[KIND];
    int nIn = FETCH ? static_cast<int>(prowIn->pcolDef[prowIn->iCurrentColumn].ulLength) : k.iPacked;
    _ascCol c = _ascOpen(prowIn, prowOut, nIn);
    vrkucoreData* pd = c.pucoreData;
    int Lt = pd->sTemplateLen;
    OASSERT(pd->pcTemplate != NULL && Lt >= 2 * k.iPairs);
    unsigned char* pv;
    bool boNull;
    unsigned char* pcEnd = _ascFrame<V>(c, prowIn, prowOut, nIn, Lt, &pv, &boNull);
    std::memcpy(pv, pd->pcTemplate, static_cast<size_t>(Lt));
    uint32_t iRc = 0;
    // Packed pairs, from the value, the NULL default or the placeholder; or
    // the characters of a fetched text.
    const unsigned char* pcPacked = nullptr;
    if (boNull)
        pcPacked = V == AV_NONULL ? _ascDefault(pd, k.iPacked) : k.acNull;
    else if (!FETCH)
        pcPacked = c.pcSlot;
    else if (nIn < k.iText) {
        // A text shorter than its layout cannot be read: the placeholder
        // value goes out and the row says so.
        pcPacked = k.acNull;
        iRc = VRKUCORE_E_VALUE;
    }
    // A short NULL default gave zeros: the placeholder instead.
    if (pcPacked == gacZero)
        pcPacked = k.acNull;
    unsigned char ucOr = CONVERT ? 0xF0 : 0x00;
    for (int i = 0; i < k.iPairs; i++) {
        int iPos = _tiaPairOffset(pd, KIND, i);
        OASSERT(iPos >= 0 && iPos + 2 <= Lt);
        unsigned char* pc = pv + iPos;
        if (pcPacked != nullptr) {
            uint16_t us = vrkucoreConvertUNPACK(pcPacked[i]);
            pc[0] = static_cast<unsigned char>(us >> 8 | ucOr);
            pc[1] = static_cast<unsigned char>((us & 0xFF) | ucOr);
        } else {
            pc[0] = static_cast<unsigned char>(c.pcSlot[k.aiTextPos[i]] | ucOr);
            pc[1] = static_cast<unsigned char>(c.pcSlot[k.aiTextPos[i] + 1] | ucOr);
        }
    }
    return _tiaClose(prowIn, prowOut, pcEnd, iRc);
}

} // namespace

// ---------------------------------------------------------------------------
// The null test: the same marks as every fixed-position format.

// ---------------------------------------------------------------------------
// The converters by name, and the table

#define TIA_FN(name, ...) \
    static uint32_t name(orow* prowIn, orow* prowOut) noexcept \
    { \
        return __VA_ARGS__(prowIn, prowOut); \
    }

// The four null variants of one stem, Convert word C and suffix S.
#define TIA_FNS4(Stem, C, S, TPL, ...) \
    TIA_FN(_vrkuctia_##Stem##2Tia##C##S, TPL<AV_PLAIN, __VA_ARGS__>) \
    TIA_FN(_vrkuctia_##Stem##2Tia##C##Force##S, TPL<AV_FORCE, __VA_ARGS__>) \
    TIA_FN(_vrkuctia_##Stem##N2Tia##C##S, TPL<AV_N, __VA_ARGS__>) \
    TIA_FN(_vrkuctia_##Stem##N2Tia##C##NoNull##S, TPL<AV_NONULL, __VA_ARGS__>)

TIA_FNS4(Smallint, , , _tiaNumber, 2)
TIA_FNS4(Integer, , , _tiaNumber, 4)
TIA_FNS4(Bigint, , , _tiaNumber, 8)
TIA_FNS4(Real, , , _tiaNumber, 4)
TIA_FNS4(Double, , , _tiaNumber, 8)
TIA_FNS4(Decimal, , , _tiaNumber, 0)
TIA_FNS4(Char, , , _tiaFixedString, false, false)
TIA_FNS4(Char, Convert, , _tiaFixedString, false, true)
TIA_FNS4(Graphic, , , _tiaFixedString, true, false)
TIA_FNS4(Graphic, Convert, , _tiaFixedString, true, true)
TIA_FNS4(Varchar, , , _tiaVarString, LAY_VAR, false, false)
TIA_FNS4(Varchar, Convert, , _tiaVarString, LAY_VAR, false, true)
TIA_FNS4(Varchar, , SelectDB2, _tiaVarString, LAY_FETCH, false, false)
TIA_FNS4(Varchar, Convert, SelectDB2, _tiaVarString, LAY_FETCH, false, true)
TIA_FNS4(Longvarchar, , , _tiaVarString, LAY_LONG, false, false)
TIA_FNS4(Longvarchar, Convert, , _tiaVarString, LAY_LONG, false, true)
TIA_FNS4(Longvarchar, , SelectDB2, _tiaVarString, LAY_FETCH, false, false)
TIA_FNS4(Longvarchar, Convert, SelectDB2, _tiaVarString, LAY_FETCH, false, true)
TIA_FNS4(Vargraphic, , , _tiaVarString, LAY_VAR, true, false)
TIA_FNS4(Vargraphic, Convert, , _tiaVarString, LAY_VAR, true, true)
TIA_FNS4(Vargraphic, , SelectDB2, _tiaVarString, LAY_FETCH, true, false)
TIA_FNS4(Vargraphic, Convert, SelectDB2, _tiaVarString, LAY_FETCH, true, true)
TIA_FNS4(Longvargraphic, , , _tiaVarString, LAY_LONG, true, false)
TIA_FNS4(Longvargraphic, Convert, , _tiaVarString, LAY_LONG, true, true)
TIA_FNS4(Longvargraphic, , SelectDB2, _tiaVarString, LAY_FETCH, true, false)
TIA_FNS4(Longvargraphic, Convert, SelectDB2, _tiaVarString, LAY_FETCH, true, true)
TIA_FNS4(Date, , , _tiaDateTime, DT_DATE, false, false)
TIA_FNS4(Date, Convert, , _tiaDateTime, DT_DATE, false, true)
TIA_FNS4(Date, , SelectDB2, _tiaDateTime, DT_DATE, true, false)
TIA_FNS4(Date, Convert, SelectDB2, _tiaDateTime, DT_DATE, true, true)
TIA_FNS4(Time, , , _tiaDateTime, DT_TIME, false, false)
TIA_FNS4(Time, Convert, , _tiaDateTime, DT_TIME, false, true)
TIA_FNS4(Time, , SelectDB2, _tiaDateTime, DT_TIME, true, false)
TIA_FNS4(Time, Convert, SelectDB2, _tiaDateTime, DT_TIME, true, true)
TIA_FNS4(Timestamp, , , _tiaDateTime, DT_TIMESTAMP, false, false)
TIA_FNS4(Timestamp, Convert, , _tiaDateTime, DT_TIMESTAMP, false, true)
TIA_FNS4(Timestamp, , SelectDB2, _tiaDateTime, DT_TIMESTAMP, true, false)
TIA_FNS4(Timestamp, Convert, SelectDB2, _tiaDateTime, DT_TIMESTAMP, true, true)
TIA_FNS4(VarcharExpr, , , _tiaVarString, LAY_EXPR, false, false)
TIA_FNS4(VarcharExpr, Convert, , _tiaVarString, LAY_EXPR, false, true)
TIA_FNS4(VargraphicExpr, , , _tiaVarString, LAY_EXPR, true, false)
TIA_FNS4(VargraphicExpr, Convert, , _tiaVarString, LAY_EXPR, true, true)

// A number of type t: plain, Force, N, NoNull; input codes ti and ti | 0x0800.
#define TIA_NUMBER(ti, t, Stem) \
    {(ti), 0xE000 | (t), _vrkuctia_##Stem##2Tia}, {(ti), 0xE800 | (t), _vrkuctia_##Stem##2TiaForce}, \
        {0x0800 | (ti), 0xE800 | (t), _vrkuctia_##Stem##N2Tia}, \
    { \
        0x0800 | (ti), 0xE000 | (t), _vrkuctia_##Stem##N2TiaNoNull \
    }

// The first four entries of a string, date or time type (not nullable), then
// its last four (nullable).
#define TIA_HEAD(ti, t, Stem, S) \
    {(ti), 0xE000 | (t), _vrkuctia_##Stem##2Tia##S}, {(ti), 0xE800 | (t), _vrkuctia_##Stem##2TiaForce##S}, \
        {(ti), 0xE200 | (t), _vrkuctia_##Stem##2TiaConvert##S}, \
    { \
        (ti), 0xEA00 | (t), _vrkuctia_##Stem##2TiaConvertForce##S \
    }
#define TIA_TAIL(ti, t, Stem, S) \
    {0x0800 | (ti), 0xE800 | (t), _vrkuctia_##Stem##N2Tia##S}, \
        {0x0800 | (ti), 0xE000 | (t), _vrkuctia_##Stem##N2TiaNoNull##S}, \
        {0x0800 | (ti), 0xEA00 | (t), _vrkuctia_##Stem##N2TiaConvert##S}, \
    { \
        0x0800 | (ti), 0xE200 | (t), _vrkuctia_##Stem##N2TiaConvertNoNull##S \
    }
#define TIA_STRING(ti, t, Stem, S) TIA_HEAD(ti, t, Stem, S), TIA_TAIL(ti, t, Stem, S)

// Rows decoded from pages, then rows fetched through SQL (input code |
// 0xD000). The extra CHAR entry is overridden by the NoNull entry after it,
// so a nullable CHAR never reaches the plain converter.
const oconvertTabLine aconvertTabLineTia[] = {
    TIA_NUMBER(0x01, 0x01, Smallint),
    TIA_NUMBER(0x02, 0x02, Integer),
    TIA_NUMBER(0x06, 0x06, Bigint),
    TIA_NUMBER(0x05, 0x05, Real),
    TIA_NUMBER(0x04, 0x04, Double),
    TIA_NUMBER(0x03, 0x03, Decimal),
    TIA_HEAD(0x07, 0x07, Char, ),
    {0x0807, 0xE007, _vrkuctia_Char2Tia},
    TIA_TAIL(0x07, 0x07, Char, ),
    TIA_STRING(0x08, 0x08, Varchar, ),
    TIA_STRING(0x09, 0x09, Longvarchar, ),
    TIA_STRING(0x0D, 0x0D, Graphic, ),
    TIA_STRING(0x0E, 0x0E, Vargraphic, ),
    TIA_STRING(0x0F, 0x0F, Longvargraphic, ),
    TIA_STRING(0x0A, 0x0A, Date, ),
    TIA_STRING(0x0B, 0x0B, Time, ),
    TIA_STRING(0x0C, 0x0C, Timestamp, ),
    {0x0030, 0xE030, vrkucoreCsteExpr},
    TIA_STRING(0x20, 0x20, VarcharExpr, ),
    TIA_STRING(0x21, 0x21, VargraphicExpr, ),

    TIA_NUMBER(0xD001, 0x01, Smallint),
    TIA_NUMBER(0xD002, 0x02, Integer),
    TIA_NUMBER(0xD006, 0x06, Bigint),
    TIA_NUMBER(0xD005, 0x05, Real),
    TIA_NUMBER(0xD004, 0x04, Double),
    TIA_NUMBER(0xD003, 0x03, Decimal),
    TIA_HEAD(0xD007, 0x07, Char, ),
    {0xD807, 0xE007, _vrkuctia_Char2Tia},
    TIA_TAIL(0xD007, 0x07, Char, ),
    TIA_STRING(0xD008, 0x08, Varchar, SelectDB2),
    TIA_STRING(0xD009, 0x09, Longvarchar, SelectDB2),
    TIA_STRING(0xD00D, 0x0D, Graphic, ),
    TIA_STRING(0xD00E, 0x0E, Vargraphic, SelectDB2),
    TIA_STRING(0xD00F, 0x0F, Longvargraphic, SelectDB2),
    TIA_STRING(0xD00A, 0x0A, Date, SelectDB2),
    TIA_STRING(0xD00B, 0x0B, Time, SelectDB2),
    TIA_STRING(0xD00C, 0x0C, Timestamp, SelectDB2),
    {0, 0, nullptr},
};
