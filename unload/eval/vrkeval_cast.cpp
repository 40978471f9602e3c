// Numeric casts: SMALLINT(), INTEGER(), BIGINT(), REAL(), FLOAT(), DOUBLE()
// and DECIMAL() of numeric, DATE, TIME and TIMESTAMP operands. A value that
// does not fit its target is an evaluation error, never a cut number; a
// date-time gives the number its digits spell. Integer and floating targets
// reuse the operand's block; DECIMAL and date-time operands take a new one.
#include "vrkeval_int.h"

#include "odecimal.h"
#include "otime.h"
#include "vrknode.h"

#include <cmath>
#include <cstdint>

namespace {

// Picks the target of a cast at compile time, so each procedure holds just the branch for its own
// pair of types. The enumerators are compared for equality and never ordered. T_REAL and T_DOUBLE
// share one stored form, a double, and differ in the narrowing step alone.
enum Target
{
    T_SMALLINT,
    T_INTEGER,
    T_BIGINT,
    T_REAL,
    T_DOUBLE
};

// A view into the block, not a copy: it holds good until the block is freed or another value is
// written over the field. _castInPlace therefore reads the decimal out completely before it stores
// its result in the same bytes.
inline _dec* _decOf(vrkevalValue* pval)
{
    return reinterpret_cast<_dec*>(pval->aucValue);
}

// Leaves by the jump to the active entry point, so no caller needs a return after it. The frames
// in between are abandoned without unwinding: code that can get here must not hold a local whose
// destructor matters. Blocks already taken are linked in the context's ring, which is how they are
// given back.
[[noreturn]] void _range(vrkeval* peval)
{
    _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
}

// The integer part of a working decimal, truncated toward zero, within
// [llMin, llMax]; fraction limbs are ignored.
int64_t _decInteger(vrkeval* peval, const _dec* pd, int64_t llMin, int64_t llMax)
{
    // Integer limbs carry nine digits each, lowest first: 12345678901 is 345678901 in
    // apair[0].iInt and 12 in apair[1].iInt. The count is tested first because it decides which
    // limbs may be read.
    if (pd->iNbPair < 1 || pd->iNbPair > 4)
        _range(peval);
    // From 19 * 10^18 on, no integer target holds the value (and no sum below overflows).
    int32_t iLimb2 = pd->iNbPair > 2 ? pd->apair[2].iInt : 0;
    if ((pd->iNbPair > 3 && pd->apair[3].iInt != 0) || iLimb2 > 18)
        _range(peval);
    uint64_t ullMagnitude = static_cast<uint64_t>(pd->apair[0].iInt) +
                            static_cast<uint64_t>(pd->iNbPair > 1 ? pd->apair[1].iInt : 0) * 1000000000ULL +
                            static_cast<uint64_t>(iLimb2) * 1000000000000000000ULL;
    // The sign is kept apart from the limbs, so both directions compare a magnitude. Dropping the
    // fraction limbs truncates toward zero on either side: 12.75 gives 12 and -12.75 gives -12.
    if (pd->iSign == 0) {
        if (ullMagnitude > static_cast<uint64_t>(llMax))
            _range(peval);
        return static_cast<int64_t>(ullMagnitude);
    }
    // The magnitude of llMin is one more than that of llMax and cannot be had by negating
    // INT64_MIN, which would overflow. Adding 1 before the negation and again after it avoids
    // that: for SMALLINT, -(-32768 + 1) + 1 is 32768.
    if (ullMagnitude > static_cast<uint64_t>(-(llMin + 1)) + 1)
        _range(peval);
    // Negates by way of magnitude - 1 so that the smallest value is reached without overflow:
    // 32768 becomes -32767 - 1. Zero is taken out first, since 0 - 1 would wrap in the unsigned
    // type.
    return ullMagnitude == 0 ? 0 : -static_cast<int64_t>(ullMagnitude - 1) - 1;
}

// The upper bound is exclusive because INT64_MAX has no exact double: it would round up to 2^63
// and let that value through. Callers pass the negated minimum, a power of two that a double holds
// exactly. For SMALLINT the bounds are -32768 and 32768, so 32767.9 passes and gives 32767, while
// 32768.0 is refused.
int64_t _doubleInteger(vrkeval* peval, double d, double dMin, double dMaxExclusive)
{
    // A NaN fails both tests; the test is on the value before it is truncated.
    if (!(d >= dMin && d < dMaxExclusive))
        _range(peval);
    return static_cast<int64_t>(std::trunc(d));
}

// Limits of the integer targets. The floating targets would fall into the last arm, but
// _castInPlace reads the limits in its integer branch only.
template <Target T>
constexpr int64_t kMIN = T == T_SMALLINT  ? INT16_MIN
                         : T == T_INTEGER ? INT32_MIN
                                          : INT64_MIN;
template <Target T>
constexpr int64_t kMAX = T == T_SMALLINT  ? INT16_MAX
                         : T == T_INTEGER ? INT32_MAX
                                          : INT64_MAX;

// Integer and floating targets of INT, BIG, DOUBLE and DEC operands, in the
// operand's own block.
template <Target T, uint8_t OPERAND>
vrkevalValue* _castInPlace(vrkeval* peval, VRKNODE* pnode)
{
    // The operand's block becomes the result, so nothing is allocated or freed here. Only the
    // value field and the type word are rewritten; the flag naming the block's pool must stay, as
    // it tells where the block came from.
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    // A NULL goes up before its value field is read, with the operand's type word still on it.
    if (pval->iNull != 0)
        return pval;
    if constexpr (T == T_REAL || T == T_DOUBLE) {
        double d;
        if constexpr (OPERAND == NODE_CTSMI)
            d = vrkevalGet<int32_t>(pval);
        else if constexpr (OPERAND == NODE_CTBIG)
            d = static_cast<double>(vrkevalGet<int64_t>(pval));
        else if constexpr (OPERAND == NODE_CTFLT)
            d = vrkevalGet<double>(pval);
        else if (dec2Double(_decOf(pval), &d) != 0)
            _vrkevalRestoreStartContext(peval, ODEC_RC_INVALID);
        // REAL is single precision, whatever the operand; a value past its
        // largest is an SQL overflow, never an infinity.
        if constexpr (T == T_REAL) {
            // Only a finite operand that turns infinite in single precision is an overflow: 1e39
            // is refused, while an infinity or NaN in the operand passes through.
            if (std::isfinite(d) && !std::isfinite(static_cast<float>(d)))
                _range(peval);
            // The round trip through float drops the digits REAL cannot hold, yet the field still
            // holds a double, as readers of NODE_T_VFLT expect.
            d = static_cast<float>(d);
        }
        vrkevalSet<double>(pval, d);
        pval->usCtrlType = NODE_T_VFLT;
    } else {
        // Every integer target is computed in 64 bits first, so that the range test sees the whole
        // value before it is narrowed.
        int64_t ll;
        if constexpr (OPERAND == NODE_CTSMI)
            ll = vrkevalGet<int32_t>(pval);
        else if constexpr (OPERAND == NODE_CTBIG)
            ll = vrkevalGet<int64_t>(pval);
        else if constexpr (OPERAND == NODE_CTFLT)
            ll = _doubleInteger(peval, vrkevalGet<double>(pval), static_cast<double>(kMIN<T>),
                                -static_cast<double>(kMIN<T>));
        else
            ll = _decInteger(peval, _decOf(pval), kMIN<T>, kMAX<T>);
        // This test decides for integer operands: 40000 cast to SMALLINT stops here. Floating and
        // decimal operands have already been held to the same limits by their helpers.
        if (ll < kMIN<T> || ll > kMAX<T>)
            _range(peval);
        if constexpr (T == T_BIGINT) {
            vrkevalSet<int64_t>(pval, ll);
            pval->usCtrlType = NODE_T_VBIG;
        } else {
            // SMALLINT is stored as an int32 like INTEGER; the type word alone tells them apart.
            vrkevalSet<int32_t>(pval, static_cast<int32_t>(ll));
            pval->usCtrlType = T == T_SMALLINT ? NODE_T_VSMI : NODE_T_VINT;
        }
    }
    return pval;
}

// The digits of a date-time as a number: yyyymmdd, hhmmss or yyyymmddhhmmss.
int64_t _dateTimeNumber(vrkevalValue* pval, uint8_t ucOperand)
{
    // The packed record is expanded within the value field itself. The reference taken next sees
    // the expanded fields only after the conversion call, so no field may be read before it.
    auto* ptime = reinterpret_cast<otime*>(pval->aucValue);
    const otimeDur& d = ptime->dur;
    if (ucOperand == NODE_CTDTE) {
        // The value was checked when it was read; a damaged one shows as its digits.
        (void)otimePacked2ExtendedDate(ptime);
        // Century and year of the century are separate fields: 20, 24, 3 and 15 give 20000000 +
        // 240000 + 300 + 15 = 20240315.
        return d.iCen * 1000000LL + d.iYea * 10000LL + d.iMon * 100LL + d.iDay;
    }
    if (ucOperand == NODE_CTTME) {
        // The value was checked when it was read; a damaged one shows as its digits.
        (void)otimePacked2ExtendedTime(ptime);
        return d.iHou * 10000LL + d.iMin * 100LL + d.iSec;
    }
    // The value was checked when it was read; a damaged one shows as its digits.
    (void)otimePacked2ExtendedTimestamp(ptime);
    // The date part moves up six digits to make room for hhmmss: 20240315 and 13:45:02 give
    // 20240315134502. Microseconds are left out; _castDecimal adds them itself.
    return ((d.iCen * 1000000LL + d.iYea * 10000LL + d.iMon * 100LL + d.iDay) * 1000000LL) + d.iHou * 10000LL +
           d.iMin * 100LL + d.iSec;
}

// INTEGER() and BIGINT() of a date-time, in a new block.
template <Target T, uint8_t OPERAND>
vrkevalValue* _castDateTime(vrkeval* peval, VRKNODE* pnode)
{
    // The result block is taken before the operand is evaluated. If the operand raises an error,
    // the jump leaves this block in the ring with the others.
    vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = pnode->usCtrlType;
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int64_t ll = _dateTimeNumber(pval, OPERAND);
        if constexpr (T == T_BIGINT)
            vrkevalSet<int64_t>(pvalResult, ll);
        else
            vrkevalSet<int32_t>(pvalResult, static_cast<int32_t>(ll));
    }
    // Freed only after the digits have been read, since they lie in this block.
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// DECIMAL(p, s): the value cut to s fraction digits, its integer part within
// p - s digits.
template <uint8_t OPERAND>
vrkevalValue* _castDecimal(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = pnode->usCtrlType;
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        _dec* pd = _decOf(pvalResult);
        // The node's length packs both numbers: DECIMAL(9, 2) is 0x0902, precision 9 in the high
        // byte and scale 2 in the low one.
        uint16_t usPrecision = static_cast<uint16_t>(pnode->usLen) >> 8;
        uint16_t usScale = pnode->usLen & 0xFF;
        if constexpr (OPERAND == NODE_CTSMI)
            decFromInt(pd, vrkevalGet<int32_t>(pval));
        else if constexpr (OPERAND == NODE_CTBIG)
            decFromBig(pd, vrkevalGet<int64_t>(pval));
        else if constexpr (OPERAND == NODE_CTDEC) {
            // A limb count outside 1 to 4 is a malformed decimal, not a number too large, hence
            // its own reason code. It is tested before the value is copied.
            if (_decOf(pval)->iNbPair < 1 || _decOf(pval)->iNbPair > 4)
                _vrkevalRestoreStartContext(peval, ODEC_RC_INVALID);
            decSet(pd, _decOf(pval));
        } else if constexpr (OPERAND == NODE_CTFLT) {
            double d = vrkevalGet<double>(pval);
            if (std::isnan(d) || decFromDouble(pd, d) != 0)
                _range(peval);
        } else {
            // yyyymmddhhmmss.nnnnnn of a timestamp, the digits of a date or time.
            int64_t ll = _dateTimeNumber(pval, OPERAND);
            decFromBig(pd, ll);
            // The fraction limb counts in units of 10^-9, so 123456 microseconds become 123456000.
            // This must come after _dateTimeNumber, which expands the record holding iMic, and
            // after decFromBig, which builds the number being completed.
            if (OPERAND == NODE_CTTST)
                pd->apair[0].iFrac = reinterpret_cast<const otime*>(pval->aucValue)->dur.iMic * 1000;
        }
        decRound(pd, usScale);
        // With precision 5 and scale 2 three integer digits remain, so 1234.5 is refused here. The
        // scale has been applied first, so the check meets the value in its final form.
        if (decChangeFormatCheck(pd, usPrecision, usScale, 0) != 0)
            _range(peval);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

} // namespace

// Gives each template instance a plain function name that the table below can list. Both types are
// template arguments, so no type is tested at run time.
#define CAST_IN_PLACE(NAME, T, OPERAND) \
    vrkevalValue* NAME(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _castInPlace<T, OPERAND>(peval, pnode); \
    }

CAST_IN_PLACE(_vrkevalProc_SMALLINT_OP_INT, T_SMALLINT, NODE_CTSMI)
CAST_IN_PLACE(_vrkevalProc_SMALLINT_OP_BIG, T_SMALLINT, NODE_CTBIG)
CAST_IN_PLACE(_vrkevalProc_SMALLINT_OP_DOUBLE, T_SMALLINT, NODE_CTFLT)
CAST_IN_PLACE(_vrkevalProc_SMALLINT_OP_DEC, T_SMALLINT, NODE_CTDEC)
CAST_IN_PLACE(_vrkevalProc_INTEGER_OP_INT, T_INTEGER, NODE_CTSMI)
CAST_IN_PLACE(_vrkevalProc_INTEGER_OP_BIG, T_INTEGER, NODE_CTBIG)
CAST_IN_PLACE(_vrkevalProc_INTEGER_OP_DOUBLE, T_INTEGER, NODE_CTFLT)
CAST_IN_PLACE(_vrkevalProc_INTEGER_OP_DEC, T_INTEGER, NODE_CTDEC)
CAST_IN_PLACE(_vrkevalProc_BIGINT_OP_INT, T_BIGINT, NODE_CTSMI)
CAST_IN_PLACE(_vrkevalProc_BIGINT_OP_BIG, T_BIGINT, NODE_CTBIG)
CAST_IN_PLACE(_vrkevalProc_BIGINT_OP_DOUBLE, T_BIGINT, NODE_CTFLT)
CAST_IN_PLACE(_vrkevalProc_BIGINT_OP_DEC, T_BIGINT, NODE_CTDEC)
CAST_IN_PLACE(_vrkevalProc_REAL_OP_INT, T_REAL, NODE_CTSMI)
CAST_IN_PLACE(_vrkevalProc_REAL_OP_BIG, T_REAL, NODE_CTBIG)
CAST_IN_PLACE(_vrkevalProc_REAL_OP_DOUBLE, T_REAL, NODE_CTFLT)
CAST_IN_PLACE(_vrkevalProc_REAL_OP_DEC, T_REAL, NODE_CTDEC)
CAST_IN_PLACE(_vrkevalProc_DOUBLE_OP_INT, T_DOUBLE, NODE_CTSMI)
CAST_IN_PLACE(_vrkevalProc_DOUBLE_OP_BIG, T_DOUBLE, NODE_CTBIG)
CAST_IN_PLACE(_vrkevalProc_DOUBLE_OP_DOUBLE, T_DOUBLE, NODE_CTFLT)
CAST_IN_PLACE(_vrkevalProc_DOUBLE_OP_DEC, T_DOUBLE, NODE_CTDEC)

vrkevalValue* _vrkevalProc_INTEGER_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _castDateTime<T_INTEGER, NODE_CTDTE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_INTEGER_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _castDateTime<T_INTEGER, NODE_CTTME>(peval, pnode);
}
vrkevalValue* _vrkevalProc_BIGINT_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _castDateTime<T_BIGINT, NODE_CTDTE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_BIGINT_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _castDateTime<T_BIGINT, NODE_CTTME>(peval, pnode);
}
// A timestamp's fourteen digits exceed an int32, so the table offers it to BIGINT and DECIMAL and
// has no INTEGER row for it.
vrkevalValue* _vrkevalProc_BIGINT_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _castDateTime<T_BIGINT, NODE_CTTST>(peval, pnode);
}

// One procedure per operand type is enough, because precision and scale are read from the node at
// run time.
#define CAST_DECIMAL(NAME, OPERAND) \
    vrkevalValue* NAME(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _castDecimal<OPERAND>(peval, pnode); \
    }

CAST_DECIMAL(_vrkevalProc_DEC_OP_INT, NODE_CTSMI)
CAST_DECIMAL(_vrkevalProc_DEC_OP_BIG, NODE_CTBIG)
CAST_DECIMAL(_vrkevalProc_DEC_OP_DOUBLE, NODE_CTFLT)
CAST_DECIMAL(_vrkevalProc_DEC_OP_DEC, NODE_CTDEC)
CAST_DECIMAL(_vrkevalProc_DEC_OP_DATE, NODE_CTDTE)
CAST_DECIMAL(_vrkevalProc_DEC_OP_TIME, NODE_CTTME)
CAST_DECIMAL(_vrkevalProc_DEC_OP_TST, NODE_CTTST)

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsCast()
{
    // A cast has its operand on the left, so the right type is left open. The binder looks for an
    // exact pair only when there is a right node, and then falls back to this form of key.
    constexpr uint32_t A = VRKEVAL_ANY;
    // SMALLINT and INTEGER operands share the OP_INT procedures because both are held as an int32.
    // NODE_FLT_OP likewise uses the DOUBLE procedures.
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_SMINT_OP, NODE_CTSMI, A), _vrkevalProc_SMALLINT_OP_INT},
        {vrkevalKey(NODE_SMINT_OP, NODE_CTINT, A), _vrkevalProc_SMALLINT_OP_INT},
        {vrkevalKey(NODE_SMINT_OP, NODE_CTBIG, A), _vrkevalProc_SMALLINT_OP_BIG},
        {vrkevalKey(NODE_SMINT_OP, NODE_CTFLT, A), _vrkevalProc_SMALLINT_OP_DOUBLE},
        {vrkevalKey(NODE_SMINT_OP, NODE_CTDEC, A), _vrkevalProc_SMALLINT_OP_DEC},
        {vrkevalKey(NODE_INT_OP, NODE_CTSMI, A), _vrkevalProc_INTEGER_OP_INT},
        {vrkevalKey(NODE_INT_OP, NODE_CTINT, A), _vrkevalProc_INTEGER_OP_INT},
        {vrkevalKey(NODE_INT_OP, NODE_CTBIG, A), _vrkevalProc_INTEGER_OP_BIG},
        {vrkevalKey(NODE_INT_OP, NODE_CTFLT, A), _vrkevalProc_INTEGER_OP_DOUBLE},
        {vrkevalKey(NODE_INT_OP, NODE_CTDEC, A), _vrkevalProc_INTEGER_OP_DEC},
        {vrkevalKey(NODE_INT_OP, NODE_CTDTE, A), _vrkevalProc_INTEGER_OP_DATE},
        {vrkevalKey(NODE_INT_OP, NODE_CTTME, A), _vrkevalProc_INTEGER_OP_TIME},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTSMI, A), _vrkevalProc_BIGINT_OP_INT},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTINT, A), _vrkevalProc_BIGINT_OP_INT},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTBIG, A), _vrkevalProc_BIGINT_OP_BIG},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTFLT, A), _vrkevalProc_BIGINT_OP_DOUBLE},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTDEC, A), _vrkevalProc_BIGINT_OP_DEC},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTDTE, A), _vrkevalProc_BIGINT_OP_DATE},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTTME, A), _vrkevalProc_BIGINT_OP_TIME},
        {vrkevalKey(NODE_BIGINT_OP, NODE_CTTST, A), _vrkevalProc_BIGINT_OP_TST},
        {vrkevalKey(NODE_REAL_OP, NODE_CTSMI, A), _vrkevalProc_REAL_OP_INT},
        {vrkevalKey(NODE_REAL_OP, NODE_CTINT, A), _vrkevalProc_REAL_OP_INT},
        {vrkevalKey(NODE_REAL_OP, NODE_CTBIG, A), _vrkevalProc_REAL_OP_BIG},
        {vrkevalKey(NODE_REAL_OP, NODE_CTFLT, A), _vrkevalProc_REAL_OP_DOUBLE},
        {vrkevalKey(NODE_REAL_OP, NODE_CTDEC, A), _vrkevalProc_REAL_OP_DEC},
        {vrkevalKey(NODE_DOUBLE_OP, NODE_CTSMI, A), _vrkevalProc_DOUBLE_OP_INT},
        {vrkevalKey(NODE_DOUBLE_OP, NODE_CTINT, A), _vrkevalProc_DOUBLE_OP_INT},
        {vrkevalKey(NODE_DOUBLE_OP, NODE_CTBIG, A), _vrkevalProc_DOUBLE_OP_BIG},
        {vrkevalKey(NODE_FLT_OP, NODE_CTSMI, A), _vrkevalProc_DOUBLE_OP_INT},
        {vrkevalKey(NODE_FLT_OP, NODE_CTINT, A), _vrkevalProc_DOUBLE_OP_INT},
        {vrkevalKey(NODE_FLT_OP, NODE_CTBIG, A), _vrkevalProc_DOUBLE_OP_BIG},
        {vrkevalKey(NODE_FLT_OP, NODE_CTFLT, A), _vrkevalProc_DOUBLE_OP_DOUBLE},
        {vrkevalKey(NODE_FLT_OP, NODE_CTDEC, A), _vrkevalProc_DOUBLE_OP_DEC},
        {vrkevalKey(NODE_DEC_OP, NODE_CTSMI, A), _vrkevalProc_DEC_OP_INT},
        {vrkevalKey(NODE_DEC_OP, NODE_CTINT, A), _vrkevalProc_DEC_OP_INT},
        {vrkevalKey(NODE_DEC_OP, NODE_CTBIG, A), _vrkevalProc_DEC_OP_BIG},
        {vrkevalKey(NODE_DEC_OP, NODE_CTFLT, A), _vrkevalProc_DEC_OP_DOUBLE},
        {vrkevalKey(NODE_DEC_OP, NODE_CTDEC, A), _vrkevalProc_DEC_OP_DEC},
        {vrkevalKey(NODE_DEC_OP, NODE_CTDTE, A), _vrkevalProc_DEC_OP_DATE},
        {vrkevalKey(NODE_DEC_OP, NODE_CTTME, A), _vrkevalProc_DEC_OP_TIME},
        {vrkevalKey(NODE_DEC_OP, NODE_CTTST, A), _vrkevalProc_DEC_OP_TST},
    };
    // Text operands of these operators are keyed in _vrkevalRowsCharCast. Their left types differ
    // from the ones here, so neither table replaces a row of the other when the binder joins them.
    return arows;
}
