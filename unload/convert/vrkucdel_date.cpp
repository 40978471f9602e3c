// DELIMITED converters of dates, times and timestamps: the column's template
// (code page 850, digits as "0", the separators in place) is copied and the
// value's digits written over it at the template's offsets. Row images hold
// packed BCD bytes; rows fetched through SQL hold ISO text. DATE fields are
// never delimited.
#include "vrkucdel_int.h"

namespace {

// Shapes: which components a template holds.
enum : int
{
    SH_DATE_A, // century, year, month, day
    SH_DATE_B, // year, month, day
    SH_DATE_G, // century, year, day of the year
    SH_DATE_H, // year, day of the year
    SH_TIME_A, // hour, minute, second
    SH_TIME_B, // hour, minute
    SH_TIME_C, // 12-hour clock, minute, A or P
    SH_TS_A,   // century to second
    SH_TS_B,   // century to microseconds
    SH_TS_D,   // year to second
    SH_TS_F,   // year to microseconds
};

constexpr bool _dtIsDate(int S)
{
    return S <= SH_DATE_H;
}

constexpr int _dtWidth(int S)
{
    return _dtIsDate(S) ? 4 : S <= SH_TIME_C ? 3 : 10;
}

inline void _dtPut2(unsigned char* pcField, int16_t sPos, unsigned char ucBcd)
{
    // The high digit first in memory: one store of a little-endian pair.
    auto us = static_cast<uint16_t>(0x3030 | (ucBcd & 0x0F) << 8 | ucBcd >> 4);
    std::memcpy(pcField + sPos, &us, 2);
}

inline void _dtPutDay(unsigned char* pc, int32_t iDay)
{
    iDay = std::clamp(iDay, 0, 999);
    pc[0] = static_cast<unsigned char>('0' + iDay / 100);
    pc[1] = static_cast<unsigned char>('0' + iDay / 10 % 10);
    pc[2] = static_cast<unsigned char>('0' + iDay % 10);
}

// The field width; TIMESTAMP D and F are written whole without their template.
template <int S>
inline int _dtFieldLen(const vrkucoreData* pd)
{
    return S == SH_TS_D ? 12 : S == SH_TS_F ? 18 : pd->sTemplateLen;
}

// Every offset of the shape's components lies inside the field.
template <int S>
inline void _dtCheck(const vrkucoreData* pd, int iLen)
{
    auto in = [iLen](int16_t sPos, int w) { return sPos >= 0 && sPos + w <= iLen; };
    bool bo = true;
    if (S == SH_DATE_A || S == SH_DATE_G || S == SH_TS_A || S == SH_TS_B)
        bo &= in(pd->sPosCentury, 2);
    if (_dtIsDate(S) || S >= SH_TS_A)
        bo &= in(pd->sPosYear, 2);
    if (S == SH_DATE_A || S == SH_DATE_B || S >= SH_TS_A)
        bo &= in(pd->sPosMonth, 2) && in(pd->sPosDay, 2);
    if (S == SH_DATE_G || S == SH_DATE_H)
        bo &= in(pd->sPosDay, 3);
    if (!_dtIsDate(S))
        bo &= in(pd->sPosHour, 2) && in(pd->sPosMinute, 2);
    if (S == SH_TIME_A || S >= SH_TS_A)
        bo &= in(pd->sPosSecond, 2);
    if (S == SH_TIME_C)
        bo &= in(pd->sPosSecond, 1);
    if (S == SH_TS_B || S == SH_TS_F)
        bo &= in(pd->sPosMicro, 6);
    OASSERT(bo && pd->pcTemplate != NULL);
}

// The digits of a packed value over the field.
template <int S>
void _dtPacked(const vrkucoreData* pd, const unsigned char* b, unsigned char* pf)
{
    if constexpr (_dtIsDate(S)) {
        if (S == SH_DATE_A || S == SH_DATE_G)
            _dtPut2(pf, pd->sPosCentury, b[0]);
        _dtPut2(pf, pd->sPosYear, b[1]);
        if (S == SH_DATE_A || S == SH_DATE_B) {
            _dtPut2(pf, pd->sPosMonth, b[2]);
            _dtPut2(pf, pd->sPosDay, b[3]);
        } else
            _dtPutDay(pf + pd->sPosDay, vrkucoreGetQuantieme(get_be32({b, 4}, 0)));
    } else if constexpr (S <= SH_TIME_C) {
        unsigned char ucHour = b[0];
        if constexpr (S == SH_TIME_C) {
            pf[pd->sPosSecond] = ucHour < 0x12 ? 'A' : 'P';
            // Twelve off in BCD: 13 gives 01, 20 gives 08, 24 gives 12.
            if (ucHour > 0x12) {
                ucHour = static_cast<unsigned char>(ucHour - 0x10);
                ucHour = static_cast<unsigned char>((ucHour & 0x0F) < 2 ? ucHour - 0x10 + 8 : ucHour - 2);
            }
        }
        _dtPut2(pf, pd->sPosHour, ucHour);
        _dtPut2(pf, pd->sPosMinute, b[1]);
        if (S == SH_TIME_A)
            _dtPut2(pf, pd->sPosSecond, b[2]);
    } else {
        if (S == SH_TS_A || S == SH_TS_B)
            _dtPut2(pf, pd->sPosCentury, b[0]);
        _dtPut2(pf, pd->sPosYear, b[1]);
        _dtPut2(pf, pd->sPosMonth, b[2]);
        _dtPut2(pf, pd->sPosDay, b[3]);
        _dtPut2(pf, pd->sPosHour, b[4]);
        _dtPut2(pf, pd->sPosMinute, b[5]);
        _dtPut2(pf, pd->sPosSecond, b[6]);
        if (S == SH_TS_B || S == SH_TS_F)
            for (int i = 0; i < 3; i++)
                _dtPut2(pf, static_cast<int16_t>(pd->sPosMicro + 2 * i), b[7 + i]);
    }
}

inline void _dtCopy2(unsigned char* pf, int16_t sPos, const unsigned char* pcText)
{
    pf[sPos] = pcText[0];
    pf[sPos + 1] = pcText[1];
}

// The characters of an ISO text over the field.
template <int S>
void _dtText(const vrkucoreData* pd, const unsigned char* t, unsigned char* pf)
{
    if constexpr (_dtIsDate(S)) {
        if (S == SH_DATE_A || S == SH_DATE_G)
            _dtCopy2(pf, pd->sPosCentury, t);
        _dtCopy2(pf, pd->sPosYear, t + 2);
        if (S == SH_DATE_A || S == SH_DATE_B) {
            _dtCopy2(pf, pd->sPosMonth, t + 5);
            _dtCopy2(pf, pd->sPosDay, t + 8);
        } else
            _dtPutDay(pf + pd->sPosDay, vrkucoreGetQuantiemeDB2(reinterpret_cast<const char*>(t)));
    } else if constexpr (S <= SH_TIME_C) {
        unsigned char c0 = t[0], c1 = t[1];
        if constexpr (S == SH_TIME_C) {
            bool boMorning = c0 < '1' || (c0 == '1' && c1 < '2');
            pf[pd->sPosSecond] = boMorning ? 'A' : 'P';
            if (!boMorning && !(c0 == '1' && c1 == '2')) {
                if (c1 < '2') {
                    c1 = static_cast<unsigned char>(c1 + 8);
                    c0 = static_cast<unsigned char>(c0 - 2);
                } else {
                    c1 = static_cast<unsigned char>(c1 - 2);
                    c0 = static_cast<unsigned char>(c0 - 1);
                }
            }
        }
        pf[pd->sPosHour] = c0;
        pf[pd->sPosHour + 1] = c1;
        _dtCopy2(pf, pd->sPosMinute, t + 3);
        if (S == SH_TIME_A)
            _dtCopy2(pf, pd->sPosSecond, t + 6);
    } else {
        if (S == SH_TS_A || S == SH_TS_B)
            _dtCopy2(pf, pd->sPosCentury, t);
        _dtCopy2(pf, pd->sPosYear, t + 2);
        _dtCopy2(pf, pd->sPosMonth, t + 5);
        _dtCopy2(pf, pd->sPosDay, t + 8);
        _dtCopy2(pf, pd->sPosHour, t + 11);
        _dtCopy2(pf, pd->sPosMinute, t + 14);
        _dtCopy2(pf, pd->sPosSecond, t + 17);
        if (S == SH_TS_B || S == SH_TS_F)
            for (int i = 0; i < 3; i++)
                _dtCopy2(pf, static_cast<int16_t>(pd->sPosMicro + 2 * i), t + 20 + 2 * i);
    }
}

// One column: separator, NULL test, delimiters around the field of shape S.
template <int S, bool N, bool FETCHED>
[[nodiscard]] uint32_t _dtConvert(orow* prowIn, orow* prowOut) noexcept
{
    // A fetched value is its ISO text of the column's length, then the indicator.
    const orowColDef* pcolIn = &prowIn->pcolDef[prowIn->iCurrentColumn];
    int iWidth = FETCHED ? static_cast<int>(pcolIn->ulLength) : _dtWidth(S);
    OASSERT(!FETCHED || iWidth >= (_dtIsDate(S) ? 10 : S <= SH_TIME_C ? 8 : 26));
    _delCol c = _delOpen(prowIn, prowOut, iWidth);
    if (N && _vrkucdelNull(c.pd, prowIn, prowOut, c.pcOut, iWidth))
        return 0;
    vrkucoreData* pd = c.pd;
    int iLen = FETCHED ? pd->sTemplateLen : _dtFieldLen<S>(pd);
    if ((pd->ulCoreFlags & VRKUCDEL_F_DT_CHECKED) == 0) {
        _dtCheck<S>(pd, iLen);
        pd->ulCoreFlags |= VRKUCDEL_F_DT_CHECKED;
    }
    unsigned char* pc = _delDelim(c, c.pcOut);
    OASSERT(pc + iLen + 1 <= c.pcOutEnd);
    if (FETCHED || (S != SH_TS_D && S != SH_TS_F))
        vrkucoreCopyShort(pc, reinterpret_cast<const unsigned char*>(pd->pcTemplate), static_cast<size_t>(iLen));
    if constexpr (FETCHED)
        _dtText<S>(pd, c.pcSlot, pc);
    else
        _dtPacked<S>(pd, c.pcSlot, pc);
    vrkucoreRecordText(pd, pc, iLen);
    return _delClose(prowIn, prowOut, _delDelim(c, pc + iLen), 0);
}

} // namespace

#define DEL_DT(Name, S) \
    uint32_t _vrkucdel_##Name##2Delimited(orow * prowIn, orow * prowOut) noexcept \
    { \
        return _dtConvert<S, false, false>(prowIn, prowOut); \
    } \
    uint32_t _vrkucdel_##Name##N2Delimited(orow* prowIn, orow* prowOut) noexcept \
    { \
        return _dtConvert<S, true, false>(prowIn, prowOut); \
    } \
    uint32_t _vrkucdel_##Name##N2DelimitedSelectDB2(orow* prowIn, orow* prowOut) noexcept \
    { \
        return _dtConvert<S, true, true>(prowIn, prowOut); \
    }

DEL_DT(DateA, SH_DATE_A)
DEL_DT(DateB, SH_DATE_B)
DEL_DT(DateG, SH_DATE_G)
DEL_DT(DateH, SH_DATE_H)
DEL_DT(TimeA, SH_TIME_A)
DEL_DT(TimeB, SH_TIME_B)
DEL_DT(TimeC, SH_TIME_C)
DEL_DT(TimestampA, SH_TS_A)
DEL_DT(TimestampB, SH_TS_B)
DEL_DT(TimestampD, SH_TS_D)
DEL_DT(TimestampF, SH_TS_F)
