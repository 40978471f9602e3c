// SQL date arithmetic: a labelled duration (3 DAYS) or a DECIMAL duration
// (yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn) added to or taken from a DATE,
// TIME or TIMESTAMP; the difference of two values of one type as a DECIMAL
// duration; and DAYS(), the day number counting 0001-01-01 as 1. The carries,
// end-of-month rule and range limits are the date-time service's; a date-time
// the service refuses (a damaged value of a row) drops the row.
#include "vrkeval_int.h"

#include "odecimal.h"
#include "otime.h"

#include <cmath>

namespace {

// Bit of the duration code for a duration taken from the date-time.
constexpr uintptr_t kSUBTRACTED = 0x40000;
// The unit of a labelled duration; 0 for a DECIMAL duration.
constexpr uintptr_t kUNIT_MASK = 0x1C;
constexpr uintptr_t kUNIT_YEARS = 28, kUNIT_MONTHS = 24, kUNIT_DAYS = 20, kUNIT_HOURS = 16, kUNIT_MINUTES = 12,
                    kUNIT_SECONDS = 8, kUNIT_MICROSECONDS = 4;

enum Kind
{
    K_DATE,
    K_TIME,
    K_TST
};

constexpr uint16_t kCTRL[] = {NODE_T_VDTE, NODE_T_VTME, NODE_T_VTST};

inline _dec* _decOf(vrkevalValue* pval)
{
    return reinterpret_cast<_dec*>(pval->aucValue);
}

// The broken-down form of a packed value; a value that is none (a year 0000
// or bytes that are no digits) must not reach the arithmetic.
template <Kind K>
void _extend(vrkeval* peval, otime* ptime)
{
    int iRc = K == K_DATE   ? otimePacked2ExtendedDate(ptime)
              : K == K_TIME ? otimePacked2ExtendedTime(ptime)
                            : otimePacked2ExtendedTimestamp(ptime);
    if (iRc != 0)
        _vrkevalRestoreStartContext(peval, iRc);
}

template <Kind K>
void _pack(otime* ptime)
{
    if constexpr (K == K_DATE)
        otimeExtended2PackedDate(ptime);
    else if constexpr (K == K_TIME)
        otimeExtended2PackedTime(ptime);
    else
        otimeExtended2PackedTimestamp(ptime);
}

// The amount of a labelled duration as a 32-bit count, by the class of the
// amount expression.
int32_t _amount(const VRKNODE* pnodeAmount, vrkevalValue* pval)
{
    switch (_vrkevalType(pnodeAmount)) {
    case NODE_CTSMI:
    case NODE_CTINT: return vrkevalGet<int32_t>(pval);
    case NODE_CTDEC: {
        int32_t i = 0;
        // Beyond 31 bits the amount counts nothing.
        if (dec2int(_decOf(pval), &i) != 0 || i == INT32_MIN)
            return 0;
        return i;
    }
    case NODE_CTFLT: {
        double d = vrkevalGet<double>(pval);
        if (std::isnan(d))
            return 0;
        if (d <= static_cast<double>(INT32_MIN))
            return INT32_MIN;
        if (d >= static_cast<double>(INT32_MAX))
            return INT32_MAX;
        return static_cast<int32_t>(d);
    }
    case NODE_CTBIG:
        // The low-order 32 bits, taken without overflow.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(vrkevalGet<int64_t>(pval))));
    default: return 0;
    }
}

template <Kind K>
int _addUnit(otime* ptime, uintptr_t ulUnit, int32_t n)
{
    constexpr int kCARRY = K == K_TST ? 1 : 0;
    switch (ulUnit) {
    case kUNIT_YEARS: return K != K_TIME ? otimeExtendedAddYear(ptime, n) : 0;
    case kUNIT_MONTHS: return K != K_TIME ? otimeExtendedAddMonth(ptime, n) : 0;
    case kUNIT_DAYS: return K != K_TIME ? otimeExtendedAddDay(ptime, n) : 0;
    case kUNIT_HOURS: return K != K_DATE ? otimeExtendedAddHour(ptime, n, kCARRY) : 0;
    case kUNIT_MINUTES: return K != K_DATE ? otimeExtendedAddMinute(ptime, n, kCARRY) : 0;
    case kUNIT_SECONDS: return K != K_DATE ? otimeExtendedAddSecond(ptime, n, kCARRY) : 0;
    case kUNIT_MICROSECONDS: return K == K_TST ? otimeExtendedAddMicro(ptime, n) : 0;
    default: return 0;
    }
}

template <Kind K>
[[nodiscard]] int _addDecimal(vrkeval* peval, otime* ptime, const _dec* pdAmount)
{
    if (pdAmount->iNbPair < 1 || pdAmount->iNbPair > 4)
        _vrkevalRestoreStartContext(peval, ODEC_RC_INVALID);
    otime duration;
    if constexpr (K == K_DATE) {
        otimeExtendedInitDateDuration(&duration, pdAmount);
        return otimeExtendedAddDateDuration(ptime, &duration);
    } else if constexpr (K == K_TIME) {
        otimeExtendedInitTimeDuration(&duration, pdAmount);
        otimeExtendedAddTimeDuration(ptime, &duration);
        return 0;
    } else {
        otimeExtendedInitTimestampDuration(&duration, pdAmount);
        return otimeExtendedAddTimestampDuration(ptime, &duration);
    }
}

// A date-time plus or minus a duration, in the date-time's own block. The
// date-time comes first; its NULL leaves the amount unevaluated.
template <Kind K, bool DECIMAL, bool DURATION_LEFT>
vrkevalValue* _durationProc(vrkeval* peval, VRKNODE* pnode)
{
    VRKNODE* pnodeDuration = DURATION_LEFT ? pnode->left.pnode : pnode->right.pnode;
    VRKNODE* pnodeDateTime = DURATION_LEFT ? pnode->right.pnode : pnode->left.pnode;
    vrkevalValue* pvalResult = _vrkevalCall(peval, pnodeDateTime);
    pvalResult->usCtrlType = kCTRL[K];
    pvalResult->ucReserved = 0;
    if (pvalResult->iNull != 0)
        return pvalResult;

    VRKNODE* pnodeAmount = pnodeDuration->left.pnode;
    vrkevalValue* pvalAmount = _vrkevalCall(peval, pnodeAmount);
    if (pvalAmount->iNull == 0) {
        uintptr_t ulCode = pnodeDuration->right.ulValue;
        // Only a duration on the right can be taken away.
        bool boSubtract = !DURATION_LEFT && (ulCode & kSUBTRACTED) != 0;
        otime* ptime = _vrkevalTime(pvalResult);
        _extend<K>(peval, ptime);
        int iRc;
        if constexpr (DECIMAL) {
            if (boSubtract)
                decNegate(_decOf(pvalAmount));
            iRc = _addDecimal<K>(peval, ptime, _decOf(pvalAmount));
        } else {
            // -(-2^31) wraps to itself, in unsigned arithmetic.
            uint32_t ulAmount = static_cast<uint32_t>(_amount(pnodeAmount, pvalAmount));
            int32_t n = static_cast<int32_t>(boSubtract ? 0u - ulAmount : ulAmount);
            iRc = _addUnit<K>(ptime, ulCode & kUNIT_MASK, n);
        }
        if (iRc != 0)
            _vrkevalRestoreStartContext(peval, iRc);
        _pack<K>(ptime);
    }
    pvalResult->iNull = pvalAmount->iNull;
    _vrkevalFree(peval, pvalAmount);
    return pvalResult;
}

// Left minus right as a DECIMAL duration.
template <Kind K>
vrkevalValue* _differenceProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, NODE_T_VDEC);
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        otime* ptimeLeft = _vrkevalTime(pvalLeft);
        otime* ptimeRight = _vrkevalTime(pvalRight);
        _extend<K>(peval, ptimeLeft);
        _extend<K>(peval, ptimeRight);
        otime duration;
        _dec* pd = _decOf(pvalResult);
        decClean(pd);
        // The borrows change the earlier operand: both are freed below.
        if constexpr (K == K_DATE) {
            otimeExtendedDiffDate(&duration, ptimeLeft, ptimeRight);
            otimeExtended2DecDate(&duration, pd);
        } else if constexpr (K == K_TIME) {
            otimeExtendedDiffTime(&duration, ptimeLeft, ptimeRight);
            otimeExtended2DecTime(&duration, pd);
        } else {
            otimeExtendedDiffTimestamp(&duration, ptimeLeft, ptimeRight);
            otimeExtended2DecTimestamp(&duration, pd);
        }
    });
    return pvalResult;
}

// otimeExtended2Days counts from 1 March of year 0: 0001-01-01 is its day 306.
constexpr int32_t kDAY_ONE = 305;

template <uint8_t OPERAND>
vrkevalValue* _daysProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        // A text must be a timestamp or a date: there is no seven-character form.
        if (OPERAND == NODE_CTCHR && _vrkevalVarConvertTST(pval) != 0 && _vrkevalVarConvertDTE(pval) != 0)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_BAD_TIME);
        // The date part alone: a timestamp's date stands where a date's does.
        otime* ptime = _vrkevalTime(pval);
        _extend<K_DATE>(peval, ptime);
        vrkevalSet<int32_t>(pvalResult, otimeExtended2Days(ptime) - kDAY_ONE);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

} // namespace

#define DURATION(NAME, K, DECIMAL, LEFT) \
    vrkevalValue* _vrkevalProc_DUREE_OP_##NAME(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _durationProc<K, DECIMAL, LEFT>(peval, pnode); \
    }

DURATION(INT_DATE, K_DATE, false, true)
DURATION(INT_TIME, K_TIME, false, true)
DURATION(INT_TST, K_TST, false, true)
DURATION(DEC_DATE, K_DATE, true, true)
DURATION(DEC_TIME, K_TIME, true, true)
DURATION(DEC_TST, K_TST, true, true)
DURATION(DATE_INT, K_DATE, false, false)
DURATION(TIME_INT, K_TIME, false, false)
DURATION(TST_INT, K_TST, false, false)
DURATION(DATE_DEC, K_DATE, true, false)
DURATION(TIME_DEC, K_TIME, true, false)
DURATION(TST_DEC, K_TST, true, false)
#undef DURATION

vrkevalValue* _vrkevalProc_DIFFTEMPS_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _differenceProc<K_DATE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_DIFFTEMPS_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _differenceProc<K_TIME>(peval, pnode);
}
vrkevalValue* _vrkevalProc_DIFFTEMPS_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _differenceProc<K_TST>(peval, pnode);
}

vrkevalValue* _vrkevalProc_DAYS_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _daysProc<NODE_CTDTE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_DAYS_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _daysProc<NODE_CTTST>(peval, pnode);
}
vrkevalValue* _vrkevalProc_DAYS_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _daysProc<NODE_CTCHR>(peval, pnode);
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsDuration()
{
    constexpr uint32_t A = VRKEVAL_ANY;
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_DUREE_OP, NODE_CTSMI, NODE_CTDTE), _vrkevalProc_DUREE_OP_INT_DATE},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTINT, NODE_CTDTE), _vrkevalProc_DUREE_OP_INT_DATE},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTSMI, NODE_CTTME), _vrkevalProc_DUREE_OP_INT_TIME},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTINT, NODE_CTTME), _vrkevalProc_DUREE_OP_INT_TIME},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTSMI, NODE_CTTST), _vrkevalProc_DUREE_OP_INT_TST},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTINT, NODE_CTTST), _vrkevalProc_DUREE_OP_INT_TST},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDEC, NODE_CTDTE), _vrkevalProc_DUREE_OP_DEC_DATE},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDEC, NODE_CTTME), _vrkevalProc_DUREE_OP_DEC_TIME},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDEC, NODE_CTTST), _vrkevalProc_DUREE_OP_DEC_TST},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDTE, NODE_CTSMI), _vrkevalProc_DUREE_OP_DATE_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDTE, NODE_CTINT), _vrkevalProc_DUREE_OP_DATE_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTDTE, NODE_CTDEC), _vrkevalProc_DUREE_OP_DATE_DEC},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTME, NODE_CTSMI), _vrkevalProc_DUREE_OP_TIME_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTME, NODE_CTINT), _vrkevalProc_DUREE_OP_TIME_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTME, NODE_CTDEC), _vrkevalProc_DUREE_OP_TIME_DEC},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTST, NODE_CTSMI), _vrkevalProc_DUREE_OP_TST_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTST, NODE_CTINT), _vrkevalProc_DUREE_OP_TST_INT},
        {vrkevalKey(NODE_DUREE_OP, NODE_CTTST, NODE_CTDEC), _vrkevalProc_DUREE_OP_TST_DEC},
        {vrkevalKey(NODE_DIFFTEMPS_OP, NODE_CTDTE, NODE_CTDTE), _vrkevalProc_DIFFTEMPS_OP_DATE},
        {vrkevalKey(NODE_DIFFTEMPS_OP, NODE_CTTME, NODE_CTTME), _vrkevalProc_DIFFTEMPS_OP_TIME},
        {vrkevalKey(NODE_DIFFTEMPS_OP, NODE_CTTST, NODE_CTTST), _vrkevalProc_DIFFTEMPS_OP_TST},
        {vrkevalKey(NODE_DAYS_OP, NODE_CTCHR, A), _vrkevalProc_DAYS_OP_CHAR},
        {vrkevalKey(NODE_DAYS_OP, NODE_CTVCH, A), _vrkevalProc_DAYS_OP_CHAR},
        {vrkevalKey(NODE_DAYS_OP, NODE_CTDTE, A), _vrkevalProc_DAYS_OP_DATE},
        {vrkevalKey(NODE_DAYS_OP, NODE_CTTST, A), _vrkevalProc_DAYS_OP_TST},
    };
    return arows;
}
