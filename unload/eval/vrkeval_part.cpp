// YEAR, MONTH, DAY, HOUR, MINUTE, SECOND and MICROSECOND of a date-time value,
// of a text that holds one, and of a DECIMAL read as a date, time or timestamp
// duration (yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn). Every result is an
// INTEGER; a duration's sign is its parts' sign.
#include "vrkeval_int.h"

#include "odecimal.h"
#include "otime.h"

namespace {

enum Part
{
    P_YEAR,
    P_MONTH,
    P_DAY,
    P_HOUR,
    P_MINUTE,
    P_SECOND,
    P_MICRO
};

constexpr bool _isDatePart(Part P)
{
    return P == P_YEAR || P == P_MONTH || P == P_DAY;
}

// The part of a packed value. Bytes that are no digits read as 0: the parts
// are read, never computed on.
template <Part P>
int32_t _part(otime* ptime)
{
    // The value was checked when it was read; a damaged one shows as its digits.
    if constexpr (_isDatePart(P))
        (void)otimePacked2ExtendedDate(ptime);
    else if constexpr (P == P_MICRO)
        (void)otimePacked2ExtendedTimestamp(ptime);
    // The value was checked when it was read; a damaged one shows as its digits.
    else
        (void)otimePacked2ExtendedTime(ptime);
    const otimeDur& d = ptime->dur;
    switch (P) {
    case P_YEAR: return d.iCen * 100 + d.iYea;
    case P_MONTH: return d.iMon;
    case P_DAY: return d.iDay;
    case P_HOUR: return d.iHou;
    case P_MINUTE: return d.iMin;
    case P_SECOND: return d.iSec;
    default: return d.iMic;
    }
}

template <Part P, bool TEXT>
vrkevalValue* _partProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        if constexpr (TEXT) {
            // A timestamp, or the other form that holds the part.
            bool boRead = _vrkevalVarConvertTST(pval) == 0;
            if (!boRead && P != P_MICRO)
                boRead = (_isDatePart(P) ? _vrkevalVarConvertDTE(pval) : _vrkevalVarConvertTME(pval)) == 0;
            if (!boRead)
                _vrkevalRestoreStartContext(peval, VRKEVAL_RC_BAD_TIME);
        }
        vrkevalSet<int32_t>(pvalResult, _part<P>(_vrkevalTime(pval)));
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// A DECIMAL duration, in the operand's own block. One pair of limbs is a date
// duration for the date parts and a time duration for the others; two pairs a
// timestamp duration; a wider value is no duration.
template <Part P>
vrkevalValue* _decimalProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    if (pval->iNull != 0)
        return pval;
    const auto* pd = reinterpret_cast<const _dec*>(pval->aucValue);
    if (pd->iNbPair < 1 || pd->iNbPair > 2)
        _vrkevalRestoreStartContext(peval, pd->iNbPair > 2 && pd->iNbPair <= 4 ? VRKEVAL_RC_RANGE : ODEC_RC_INVALID);
    int64_t llPart;
    if (pd->iNbPair == 1) {
        int32_t n = pd->apair[0].iInt;
        bool boFits = _isDatePart(P) ? n <= 99991231 : n <= 240000;
        if (!boFits)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        switch (P) {
        case P_YEAR:
        case P_HOUR: llPart = n / 10000; break;
        case P_MONTH:
        case P_MINUTE: llPart = n / 100 % 100; break;
        case P_DAY:
        case P_SECOND: llPart = n % 100; break;
        default: llPart = 0; break; // a time duration holds no microseconds
        }
    } else {
        int32_t iHigh = pd->apair[1].iInt;
        int32_t iFraction = pd->apair[0].iFrac;
        if (iHigh > 99991 || iFraction > 999999000)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        int64_t llInt = static_cast<int64_t>(iHigh) * 1000000000 + pd->apair[0].iInt;
        switch (P) {
        case P_YEAR: llPart = llInt / 10000000000; break;
        case P_MONTH: llPart = llInt / 100000000 % 100; break;
        case P_DAY: llPart = llInt / 1000000 % 100; break;
        case P_HOUR: llPart = llInt / 10000 % 100; break;
        case P_MINUTE: llPart = llInt / 100 % 100; break;
        case P_SECOND: llPart = llInt % 100; break;
        default: llPart = iFraction / 1000; break;
        }
    }
    vrkevalSet<int32_t>(pval, static_cast<int32_t>(pd->iSign == 1 ? -llPart : llPart));
    return pval;
}

} // namespace

#define PART(NAME, P) \
    vrkevalValue* _vrkevalProc_##NAME##_OP_CHAR(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _partProc<P, true>(peval, pnode); \
    } \
    vrkevalValue* _vrkevalProc_##NAME##_OP_DEC(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _decimalProc<P>(peval, pnode); \
    }

PART(YEA, P_YEAR)
PART(MON, P_MONTH)
PART(DAY, P_DAY)
PART(HOU, P_HOUR)
PART(MIN, P_MINUTE)
PART(SEC, P_SECOND)
PART(MIC, P_MICRO)
#undef PART

vrkevalValue* _vrkevalProc_YEA_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_YEAR, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MON_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_MONTH, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_DAY_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_DAY, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_HOU_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_HOUR, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MIN_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_MINUTE, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_SEC_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_SECOND, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MIC_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _partProc<P_MICRO, false>(peval, pnode);
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsPart()
{
    constexpr uint32_t A = VRKEVAL_ANY;
#define DATE_PART(OP, NAME) \
    {vrkevalKey(OP, NODE_CTCHR, A), _vrkevalProc_##NAME##_OP_CHAR}, \
        {vrkevalKey(OP, NODE_CTVCH, A), _vrkevalProc_##NAME##_OP_CHAR}, \
        {vrkevalKey(OP, NODE_CTDTE, A), _vrkevalProc_##NAME##_OP_DATE}, \
        {vrkevalKey(OP, NODE_CTTST, A), _vrkevalProc_##NAME##_OP_DATE}, \
    { \
        vrkevalKey(OP, NODE_CTDEC, A), _vrkevalProc_##NAME##_OP_DEC \
    }
#define TIME_PART(OP, NAME) \
    {vrkevalKey(OP, NODE_CTCHR, A), _vrkevalProc_##NAME##_OP_CHAR}, \
        {vrkevalKey(OP, NODE_CTVCH, A), _vrkevalProc_##NAME##_OP_CHAR}, \
        {vrkevalKey(OP, NODE_CTTME, A), _vrkevalProc_##NAME##_OP_TIME}, \
        {vrkevalKey(OP, NODE_CTTST, A), _vrkevalProc_##NAME##_OP_TIME}, \
    { \
        vrkevalKey(OP, NODE_CTDEC, A), _vrkevalProc_##NAME##_OP_DEC \
    }
    static const vrkevalFuncDescriptor arows[] = {
        DATE_PART(NODE_YEA_OP, YEA),
        DATE_PART(NODE_MON_OP, MON),
        DATE_PART(NODE_DAY_OP, DAY),
        TIME_PART(NODE_HOU_OP, HOU),
        TIME_PART(NODE_MIN_OP, MIN),
        TIME_PART(NODE_SEC_OP, SEC),
        {vrkevalKey(NODE_MIC_OP, NODE_CTCHR, A), _vrkevalProc_MIC_OP_CHAR},
        {vrkevalKey(NODE_MIC_OP, NODE_CTVCH, A), _vrkevalProc_MIC_OP_CHAR},
        {vrkevalKey(NODE_MIC_OP, NODE_CTTST, A), _vrkevalProc_MIC_OP_TST},
        {vrkevalKey(NODE_MIC_OP, NODE_CTDEC, A), _vrkevalProc_MIC_OP_DEC},
    };
#undef DATE_PART
#undef TIME_PART
    return arows;
}
