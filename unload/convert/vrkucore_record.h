// What the record converters of the formats share. A record is one step per
// column, made once per unit over the unit's row converter; a step that its
// format does not write inline hands the column to the column's own
// converter, with the cursors where the row converter would have them.
#pragma once

#include "oconvert.h"
#include "orow.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// The kinds of step every format has; a format numbers its own from 2.
constexpr uint8_t VRKUCORE_STEP_CALL = 0;  // the column's converter
constexpr uint8_t VRKUCORE_STEP_CONST = 1; // a constant text, usually the line end

// The record of steps over pconvert's columns, when every column has a
// converter and is of the output format ulFormat (VRKUCORE_OUT_*). Rec holds
// iNbStep, iNbInline, iReach and astep[1]; stepOf(pfunc, pcolIn, pd) makes
// a column's step, which tells its kind, and for an inline kind the slot
// (iSlot) and the bytes past it (iReach) it reads. *pprec is none when the
// record is of another format or no column is written inline. 0, or
// OCONVERT_E_NO_MEMORY.
template <class Rec, class StepOf>
uint32_t vrkucoreRecordMake(const oconvert* pconvert, uint32_t ulFormat, Rec** pprec, StepOf stepOf) noexcept
{
    *pprec = nullptr;
    const orow* prowIn = pconvert->prowIn;
    const orow* prowOut = pconvert->prowOut;
    int32_t n = prowIn->iNbColumn;
    if (n < 1 || prowOut->iNbColumn != n)
        return 0;
    // A column without a converter would leave the cursors behind the steps,
    // and another format's record is not this one's: such a record keeps the
    // row converter.
    for (int32_t i = 0; i < n; i++)
        if (pconvert->ppfuncConvert[i] == nullptr || (prowOut->pcolDef[i].ulType & VRKUCORE_OUT_FORMAT) != ulFormat)
            return 0;
    auto* prec = static_cast<Rec*>(std::calloc(1, sizeof(Rec) + static_cast<size_t>(n - 1) * sizeof(Rec::astep[0])));
    if (prec == nullptr)
        return OCONVERT_E_NO_MEMORY;
    prec->iNbStep = n;
    for (int32_t i = 0; i < n; i++) {
        prec->astep[i] = stepOf(pconvert->ppfuncConvert[i], &prowIn->pcolDef[i],
                                static_cast<vrkucoreData*>(prowOut->pcolDef[i].pData));
        const auto& st = prec->astep[i];
        if (st.ucKind != VRKUCORE_STEP_CALL && st.ucKind != VRKUCORE_STEP_CONST)
            prec->iReach = std::max(prec->iReach, st.iSlot + st.iReach);
        if (st.ucKind != VRKUCORE_STEP_CALL)
            prec->iNbInline++;
    }
    // Nothing to gain over the row converter.
    if (prec->iNbInline == 0) {
        std::free(prec);
        return 0;
    }
    *pprec = prec;
    return 0;
}

// A DATE step's template, checked once as its converter checks it on the
// first row: false when it has none or a place lies outside it. Else the
// places of century, year, month and day, the template and its length, and
// the shapes written whole: 8 for YYYYMMDD, 10 for YYYY-MM-DD with any
// separators (*pullDate then holds them in place, the digits 0), else 0.
inline bool vrkucoreRecordDate(const vrkucoreData* pd, int16_t* asPos, int32_t* piLen, const unsigned char** ppcText,
                               uint8_t* pucDate, uint64_t* pullDate) noexcept
{
    int32_t iLen = pd->sTemplateLen;
    const int16_t asAt[4] = {pd->sPosCentury, pd->sPosYear, pd->sPosMonth, pd->sPosDay};
    if (pd->pcTemplate == nullptr || iLen < 2)
        return false;
    for (int i = 0; i < 4; i++) {
        if (asAt[i] < 0 || asAt[i] + 2 > iLen)
            return false;
        asPos[i] = asAt[i];
    }
    *piLen = iLen;
    *ppcText = reinterpret_cast<const unsigned char*>(pd->pcTemplate);
    auto isAt = [&asAt](int16_t c, int16_t y, int16_t m, int16_t d) {
        return asAt[0] == c && asAt[1] == y && asAt[2] == m && asAt[3] == d;
    };
    *pucDate = 0;
    *pullDate = 0;
    if (iLen == 8 && isAt(0, 2, 4, 6))
        *pucDate = 8;
    if (iLen == 10 && isAt(0, 2, 5, 8)) {
        *pucDate = 10;
        *pullDate = uint64_t{(*ppcText)[4]} << 32 | uint64_t{(*ppcText)[7]} << 56;
    }
    return true;
}

// Column i written at pc by its own converter, which sees the cursors where
// the row converter would have them: its result, and pc past what it wrote.
inline uint32_t vrkucoreRecordHandOver(oconvertFunction pfunc, orow* prowIn, orow* prowOut, int32_t i,
                                       unsigned char*& pc) noexcept
{
    prowOut->pcCurrent = pc;
    prowIn->iCurrentColumn = i;
    prowOut->iCurrentColumn = i;
    uint32_t iLast = pfunc(prowIn, prowOut);
    pc = prowOut->pcCurrent;
    return iLast;
}

// The cursors after the record's last step, as the row converter leaves them.
inline void vrkucoreRecordEnd(orow* prowIn, orow* prowOut, unsigned char* pc, int32_t iNbStep) noexcept
{
    prowOut->pcCurrent = pc;
    prowIn->iCurrentColumn = iNbStep;
    prowOut->iCurrentColumn = iNbStep;
}
