// Numeric comparisons and arithmetic over the four operand classes INT
// (SMALLINT and INTEGER as 32 bits), BIG, DOUBLE and DEC (the working decimal).
// Each member brings its operands to a common form chosen at binding time.
// Integer results that do not fit their width are SQL overflows, never
// wrapped; decimal results are exact, quotients cut at the node's scale.
#include "vrkeval_int.h"

#include "odecimal.h"
#include "vrknode.h"

#include <cmath>
#include <cstdint>
#include <array>
#include <iterator>
#include <limits>

namespace {

// The values 0 to 3 follow the same order as the Family tables, the iClass numbers in kTYPES and
// the array of negation procedures; a change to one order has to be made in all of them.
enum Cls
{
    C_INT,
    C_BIG,
    C_DBL,
    C_DEC
};

// There is no general definition and none for C_DEC, so a template that tries to read a decimal by
// value fails to compile. Decimals are reached by pointer through _decOf.
template <Cls C>
struct Operand;
template <>
struct Operand<C_INT>
{
    static int32_t get(const vrkevalValue* pval) { return vrkevalGet<int32_t>(pval); }
};
template <>
struct Operand<C_BIG>
{
    static int64_t get(const vrkevalValue* pval) { return vrkevalGet<int64_t>(pval); }
};
template <>
struct Operand<C_DBL>
{
    static double get(const vrkevalValue* pval) { return vrkevalGet<double>(pval); }
};

inline const _dec* _decOf(const vrkevalValue* pval)
{
    return reinterpret_cast<const _dec*>(pval->aucValue);
}
inline _dec* _decOf(vrkevalValue* pval)
{
    return reinterpret_cast<_dec*>(pval->aucValue);
}

// An INT or BIG operand as a double: INT exactly, BIG to the nearest, ties to even.
template <Cls C>
double _toDouble(vrkeval* peval, const vrkevalValue* pval)
{
    // Only arithmetic comes here with a decimal, where a failed conversion ends the evaluation
    // with an error. _compare converts decimals itself, because there the same failure means
    // unordered.
    if constexpr (C == C_DEC) {
        double d;
        // A decimal that holds no number cannot take part in a sum.
        if (dec2Double(_decOf(pval), &d) != 0)
            _vrkevalRestoreStartContext(peval, ODEC_RC_INVALID);
        return d;
    } else
        return static_cast<double>(Operand<C>::get(pval));
}

template <Cls C>
int64_t _toBig(const vrkevalValue* pval)
{
    // INT widens to 64 bits without loss. Callers use this only for pairs of INT and BIG; a double
    // would be silently truncated.
    return Operand<C>::get(pval);
}

// An INT or BIG operand as a working decimal (exact), or the decimal itself.
template <Cls C>
const _dec* _toDec(const vrkevalValue* pval, _dec* pdWork)
{
    // The returned pointer refers either to the operand's own block, leaving pdWork untouched, or
    // to pdWork, so both must live as long as the pointer is used.
    if constexpr (C == C_DEC)
        return _decOf(pval);
    else if constexpr (C == C_INT)
        decFromInt(pdWork, Operand<C_INT>::get(pval));
    else
        decFromBig(pdWork, Operand<C_BIG>::get(pval));
    return pdWork;
}

// ---------------------------------------------------------------------------
// Comparisons.

constexpr int kUNORDERED = 2; // a NaN, or a decimal that holds no number

int _three(double l, double r)
{
    // A NaN fails both < and >, so without this test it would come out as 0, equal to everything.
    if (std::isnan(l) || std::isnan(r))
        return kUNORDERED;
    return l < r ? -1 : (l > r ? 1 : 0);
}

// Gives -1, 0 or 1 for left against right, or kUNORDERED. The branches run from the widest class
// down: any DOUBLE makes it a double comparison, then any DEC a decimal one, and the remaining INT
// and BIG pairs compare exactly as 64-bit integers.
template <Cls L, Cls R>
int _compare(vrkeval* peval, const vrkevalValue* pvalLeft, const vrkevalValue* pvalRight)
{
    if constexpr (L == C_DBL || R == C_DBL) {
        double l, r;
        if (L == C_DEC && dec2Double(_decOf(pvalLeft), &l) != 0)
            return kUNORDERED;
        if (R == C_DEC && dec2Double(_decOf(pvalRight), &r) != 0)
            return kUNORDERED;
        // A BIG is rounded on its way to double, so large neighbours can compare equal:
        // 9007199254740993 becomes 9007199254740992.0 and matches that DOUBLE.
        if constexpr (L != C_DEC)
            l = _toDouble<L>(peval, pvalLeft);
        if constexpr (R != C_DEC)
            r = _toDouble<R>(peval, pvalRight);
        return _three(l, r);
    } else if constexpr (L == C_DEC && R == C_INT) {
        int i = decCmpInt(_decOf(pvalLeft), Operand<C_INT>::get(pvalRight));
        return i >= -1 && i <= 1 ? i : kUNORDERED;
    } else if constexpr (L == C_INT && R == C_DEC) {
        // The operands are swapped to use decCmpInt, so the sign is turned back. For 3 against 5.5
        // it compares 5.5 with 3, gets 1, and -1 is returned. The range test comes first so that a
        // result outside -1 to 1 is not negated into an answer.
        int i = decCmpInt(_decOf(pvalRight), Operand<C_INT>::get(pvalLeft));
        return i >= -1 && i <= 1 ? -i : kUNORDERED;
    } else if constexpr (L == C_DEC || R == C_DEC) {
        // Work space for a BIG operand; a DEC operand is compared in place.
        _dec decLeft, decRight;
        int i = decCmp(_toDec<L>(pvalLeft, &decLeft), _toDec<R>(pvalRight, &decRight));
        return i >= -1 && i <= 1 ? i : kUNORDERED;
    } else {
        int64_t l = _toBig<L>(pvalLeft);
        int64_t r = _toBig<R>(pvalRight);
        return l < r ? -1 : (l > r ? 1 : 0);
    }
}

// The family's own operator decides by its test; the inverse operator by the
// negation. NULL is never negated.
template <Cls L, Cls R, int16_t OWN>
vrkevalValue* _compareProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = NODE_T_BOOL;
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        int iCmp = _compare<L, R>(peval, pvalLeft, pvalRight);
        // OWN is fixed when the template is instantiated, while pnode->isAttr tells at run time
        // which of the two operators the node carries. For 4 and 4 under NODE_INF_OP, iCmp is 0
        // and the test fails: that operator yields 0 and its inverse NODE_SEG_OP yields 1.
        // kUNORDERED passes none of the three tests, so the own operator yields 0 and the inverse
        // 1.
        bool boTest = OWN == NODE_EQU_OP ? iCmp == 0 : OWN == NODE_INF_OP ? iCmp == -1 : iCmp == 1;
        vrkevalSet<int32_t>(pvalResult, (pnode->isAttr == OWN ? boTest : !boTest) ? 1 : 0);
    });
    return pvalResult;
}

// ---------------------------------------------------------------------------
// Arithmetic.

enum Op
{
    O_PLS,
    O_MNS,
    O_MLT,
    O_DIV
};

// The order of the tests is the ranking: DOUBLE wins over DEC, DEC over BIG, BIG over INT. DEC
// with DOUBLE is therefore computed in DOUBLE, and only INT with INT stays at 32 bits.
constexpr Cls _resultClass(Cls l, Cls r)
{
    if (l == C_DBL || r == C_DBL)
        return C_DBL;
    if (l == C_DEC || r == C_DEC)
        return C_DEC;
    if (l == C_BIG || r == C_BIG)
        return C_BIG;
    return C_INT;
}

constexpr uint16_t _ctrlType(Cls c)
{
    return c == C_INT ? NODE_T_VINT : c == C_BIG ? NODE_T_VBIG : c == C_DBL ? NODE_T_VFLT : NODE_T_VDEC;
}

// Exact integer arithmetic at the result's width: an overflow is an SQL
// overflow, and so is the one quotient that does not fit (the minimum by -1).
template <typename T, Op O>
T _integer(vrkeval* peval, T l, T r)
{
    // The builtins return true when the exact result does not fit T. INT 2147483647 + 1 is thus an
    // overflow, although 64 bits would hold it; with a BIG operand on either side the sum is
    // 2147483648.
    T v{};
    bool boOverflow = false;
    if constexpr (O == O_PLS)
        boOverflow = __builtin_add_overflow(l, r, &v);
    else if constexpr (O == O_MNS)
        boOverflow = __builtin_sub_overflow(l, r, &v);
    else if constexpr (O == O_MLT)
        boOverflow = __builtin_mul_overflow(l, r, &v);
    else {
        // The code below relies on _vrkevalRestoreStartContext not coming back, since l / r would
        // otherwise still run with a zero divisor.
        if (r == 0)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_DIVZERO);
        // The minimum divided by -1 is undefined behaviour in C++, so it has to be caught before
        // the division and not from its result. For 32 bits it is -2147483648 / -1, whose answer
        // 2147483648 is one too large. Other quotients fit, and -7 / 2 gives -3.
        boOverflow = l == std::numeric_limits<T>::min() && r == -1;
        if (!boOverflow)
            v = l / r; // truncated toward zero
    }
    if (boOverflow)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
    return v;
}

template <Cls L, Cls R, Op O>
void _decimal(vrkeval* peval, VRKNODE* pnode, const vrkevalValue* pvalLeft, const vrkevalValue* pvalRight,
              _dec* pdResult)
{
    // Sums, differences and products of a DEC and an INT use the library's integer forms and need
    // no work decimal. Addition and multiplication may swap their operands to put the decimal
    // first; other pairs go through _toDec.
    int iRc = 0;
    _dec decLeft, decRight;
    if constexpr (O == O_PLS && L == C_DEC && R == C_INT)
        iRc = decAddInt(pdResult, _decOf(pvalLeft), Operand<C_INT>::get(pvalRight));
    else if constexpr (O == O_PLS && L == C_INT && R == C_DEC)
        iRc = decAddInt(pdResult, _decOf(pvalRight), Operand<C_INT>::get(pvalLeft));
    else if constexpr (O == O_PLS)
        iRc = decAdd(pdResult, _toDec<L>(pvalLeft, &decLeft), _toDec<R>(pvalRight, &decRight));
    else if constexpr (O == O_MNS && L == C_DEC && R == C_INT)
        iRc = decSubInt(pdResult, _decOf(pvalLeft), Operand<C_INT>::get(pvalRight));
    else if constexpr (O == O_MNS && L == C_INT && R == C_DEC) {
        // l - r as -(r - l).
        iRc = decSubInt(pdResult, _decOf(pvalRight), Operand<C_INT>::get(pvalLeft));
        // For 3 - 5.5, decSubInt computes 5.5 - 3 = 2.5 and the negation makes it -2.5. After a
        // failure the result is left alone and iRc is reported below.
        if (iRc == 0)
            decNegate(pdResult);
    } else if constexpr (O == O_MNS)
        iRc = decSub(pdResult, _toDec<L>(pvalLeft, &decLeft), _toDec<R>(pvalRight, &decRight));
    else if constexpr (O == O_MLT && L == C_DEC && R == C_INT)
        iRc = decMultInt(pdResult, _decOf(pvalLeft), Operand<C_INT>::get(pvalRight));
    else if constexpr (O == O_MLT && L == C_INT && R == C_DEC)
        iRc = decMultInt(pdResult, _decOf(pvalRight), Operand<C_INT>::get(pvalLeft));
    else if constexpr (O == O_MLT)
        iRc = decMult(pdResult, _toDec<L>(pvalLeft, &decLeft), _toDec<R>(pvalRight, &decRight));
    else {
        // The scale at which the quotient is cut is the low byte of the node's usLen; the higher
        // bits are masked off.
        int iScale = pnode->usLen & 0xFF;
        iRc = decDiv(pdResult, _toDec<L>(pvalLeft, &decLeft), _toDec<R>(pvalRight, &decRight), iScale);
        // The decimal library has its own code for a zero divisor. It is translated so that
        // integer, double and decimal division report the same one; other codes pass through
        // unchanged.
        if (iRc == ODEC_RC_DIVZERO)
            iRc = VRKEVAL_RC_DIVZERO;
    }
    if (iRc != 0)
        _vrkevalRestoreStartContext(peval, iRc);
}

template <Cls L, Cls R, Op O>
void _compute(vrkeval* peval, VRKNODE* pnode, const vrkevalValue* pvalLeft, const vrkevalValue* pvalRight,
              vrkevalValue* pvalResult)
{
    // The class is known at compile time, so each instantiation keeps one branch. It must be the
    // class _arithProc used for usCtrlType, or the value would be stored in a form its type does
    // not describe.
    constexpr Cls RES = _resultClass(L, R);
    if constexpr (RES == C_INT)
        vrkevalSet<int32_t>(pvalResult,
                            _integer<int32_t, O>(peval, Operand<C_INT>::get(pvalLeft), Operand<C_INT>::get(pvalRight)));
    else if constexpr (RES == C_BIG)
        vrkevalSet<int64_t>(pvalResult, _integer<int64_t, O>(peval, _toBig<L>(pvalLeft), _toBig<R>(pvalRight)));
    else if constexpr (RES == C_DBL) {
        double l = _toDouble<L>(peval, pvalLeft);
        double r = _toDouble<R>(peval, pvalRight);
        double v;
        if constexpr (O == O_PLS)
            v = l + r;
        else if constexpr (O == O_MNS)
            v = l - r;
        else if constexpr (O == O_MLT)
            v = l * r;
        else {
            // Either zero is zero; a NaN is not.
            if (r == 0.0)
                _vrkevalRestoreStartContext(peval, VRKEVAL_RC_DIVZERO);
            // A NaN divisor gets past the zero test, makes v a NaN and is then reported as
            // VRKEVAL_RC_RANGE by the finiteness test, as is a NaN or infinite operand of the
            // other operators.
            v = l / r;
        }
        // Past the largest DOUBLE is an SQL overflow, never an infinity.
        if (!std::isfinite(v))
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        // A zero is never negative: -0.125 * 0 is 0.
        vrkevalSet<double>(pvalResult, v == 0 ? 0.0 : v);
    } else
        _decimal<L, R, O>(peval, pnode, pvalLeft, pvalRight, _decOf(pvalResult));
}

// The type is set from the operand classes alone, before any value is seen. The lambda writes
// straight into pvalResult, decimals included.
template <Cls L, Cls R, Op O>
vrkevalValue* _arithProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = _ctrlType(_resultClass(L, R));
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        _compute<L, R, O>(peval, pnode, pvalLeft, pvalRight, pvalResult);
    });
    return pvalResult;
}

template <Cls C>
vrkevalValue* _negateProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalAllocSmall(peval);
    pvalResult->usCtrlType = _ctrlType(C);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    // The indicator is copied in either case, so a NULL operand gives a NULL result and its value
    // field is not looked at.
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        // Negation is computed as 0 - x so that _integer catches the one value without a positive
        // counterpart: 0 - (-2147483648) does not fit 32 bits and ends as VRKEVAL_RC_RANGE.
        if constexpr (C == C_INT)
            vrkevalSet<int32_t>(pvalResult, _integer<int32_t, O_MNS>(peval, 0, Operand<C_INT>::get(pval)));
        else if constexpr (C == C_BIG)
            vrkevalSet<int64_t>(pvalResult, _integer<int64_t, O_MNS>(peval, 0, Operand<C_BIG>::get(pval)));
        else if constexpr (C == C_DBL) {
            // A zero is never negative: -(0.0) is 0.0.
            double d = -Operand<C_DBL>::get(pval);
            vrkevalSet<double>(pvalResult, d == 0 ? 0.0 : d);
        } else {
            // The negation works on a copy in the result block, so the operand is unchanged when
            // it is freed below.
            decSet(_decOf(pvalResult), _decOf(pval));
            decNegate(_decOf(pvalResult)); // a zero stays non-negative
        }
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

} // namespace

// A and B serve twice, as part of the function's name and, through the C_..._CLS constants, as its
// template classes. F only forms the name, so OWN has to be given separately.
#define CMP_PAIR(F, OWN, A, B) \
    vrkevalValue* _vrkevalProc_##F##_OP_##A##_##B(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _compareProc<C_##A##_CLS, C_##B##_CLS, OWN>(peval, pnode); \
    }
// F also selects the Op enumerator through O_##F, so the name passed to ALL_PAIRS must be the
// ending of one of them.
#define ARITH_PAIR(F, A, B) \
    vrkevalValue* _vrkevalProc_##F##_OP_##A##_##B(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _arithProc<C_##A##_CLS, C_##B##_CLS, O_##F>(peval, pnode); \
    }

namespace {
// These let the macros build a class from the word used in function names, where DOUBLE stands for
// C_DBL. They are needed only where the macros are expanded, which is further down.
constexpr Cls C_INT_CLS = C_INT;
constexpr Cls C_BIG_CLS = C_BIG;
constexpr Cls C_DOUBLE_CLS = C_DBL;
constexpr Cls C_DEC_CLS = C_DEC;
} // namespace

// One line per operand pair.
// clang-format off
#define ALL_PAIRS(M, ...) \
    M(__VA_ARGS__, INT, INT) \
    M(__VA_ARGS__, INT, BIG) \
    M(__VA_ARGS__, INT, DOUBLE) \
    M(__VA_ARGS__, INT, DEC) \
    M(__VA_ARGS__, BIG, INT) \
    M(__VA_ARGS__, BIG, BIG) \
    M(__VA_ARGS__, BIG, DOUBLE) \
    M(__VA_ARGS__, BIG, DEC) \
    M(__VA_ARGS__, DOUBLE, INT) \
    M(__VA_ARGS__, DOUBLE, BIG) \
    M(__VA_ARGS__, DOUBLE, DOUBLE) \
    M(__VA_ARGS__, DOUBLE, DEC) \
    M(__VA_ARGS__, DEC, INT) \
    M(__VA_ARGS__, DEC, BIG) \
    M(__VA_ARGS__, DEC, DOUBLE) \
    M(__VA_ARGS__, DEC, DEC)
// clang-format on

ALL_PAIRS(CMP_PAIR, EQU, NODE_EQU_OP)
ALL_PAIRS(CMP_PAIR, INF, NODE_INF_OP)
ALL_PAIRS(CMP_PAIR, SUP, NODE_SUP_OP)
ALL_PAIRS(ARITH_PAIR, PLS)
ALL_PAIRS(ARITH_PAIR, MNS)
ALL_PAIRS(ARITH_PAIR, MLT)
ALL_PAIRS(ARITH_PAIR, DIV)

vrkevalValue* _vrkevalProc_MNSU_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    return _negateProc<C_INT>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MNSU_OP_BIG(vrkeval* peval, VRKNODE* pnode)
{
    return _negateProc<C_BIG>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MNSU_OP_DOUBLE(vrkeval* peval, VRKNODE* pnode)
{
    return _negateProc<C_DBL>(peval, pnode);
}
vrkevalValue* _vrkevalProc_MNSU_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    return _negateProc<C_DEC>(peval, pnode);
}

// ---------------------------------------------------------------------------
// Rows: every pair of the numeric type codes, INT standing for SMALLINT and
// INTEGER and FLOAT (5) for DOUBLE and REAL.

namespace {

using Family = vrknodeProcEval[4][4]; // [left class][right class]: INT, BIG, DOUBLE, DEC

// Builds the sixteen function names from the prefix, left class by row and right class by column,
// in the order Family is indexed.
#define FAMILY(F) \
    { \
        {F##_INT_INT, F##_INT_BIG, F##_INT_DOUBLE, F##_INT_DEC}, \
            {F##_BIG_INT, F##_BIG_BIG, F##_BIG_DOUBLE, F##_BIG_DEC}, \
            {F##_DOUBLE_INT, F##_DOUBLE_BIG, F##_DOUBLE_DOUBLE, F##_DOUBLE_DEC}, \
        { \
            F##_DEC_INT, F##_DEC_BIG, F##_DEC_DOUBLE, F##_DEC_DEC \
        } \
    }

// kOPERATORS stores the addresses of these tables in a constant expression, which is possible
// because they have static storage.
constexpr Family kEQU = FAMILY(_vrkevalProc_EQU_OP);
constexpr Family kINF = FAMILY(_vrkevalProc_INF_OP);
constexpr Family kSUP = FAMILY(_vrkevalProc_SUP_OP);
constexpr Family kPLS = FAMILY(_vrkevalProc_PLS_OP);
constexpr Family kMNS = FAMILY(_vrkevalProc_MNS_OP);
constexpr Family kMLT = FAMILY(_vrkevalProc_MLT_OP);
constexpr Family kDIV = FAMILY(_vrkevalProc_DIV_OP);
#undef FAMILY

// Maps a type code to its index in the Family tables. Two codes may share a class: SMALLINT and
// INTEGER are both 0, so they get separate rows that point to the same procedures.
struct TypeClass
{
    uint8_t ucType;
    int iClass;
};
constexpr TypeClass kTYPES[] = {{NODE_CTSMI, 0}, {NODE_CTINT, 0}, {NODE_CTBIG, 1}, {NODE_CTFLT, 2}, {NODE_CTDEC, 3}};
constexpr size_t kPAIRS = std::size(kTYPES) * std::size(kTYPES);

// The 25 rows of one operator.
constexpr void _pairs(vrkevalFuncDescriptor* prow, int16_t isOperator, const Family& family)
{
    // The caller must provide room for kPAIRS rows from prow on. The left type varies slowest: the
    // first five rows are NODE_CTSMI with each right type.
    for (const TypeClass& l : kTYPES)
        for (const TypeClass& r : kTYPES)
            *prow++ = {vrkevalKey(isOperator, l.ucType, r.ucType), family[l.iClass][r.iClass]};
}

struct OperatorFamily
{
    int16_t isOperator;
    const Family* pfamily;
};
// Each comparison family serves its own operator and the inverse one.
constexpr OperatorFamily kOPERATORS[] = {
    {NODE_EQU_OP, &kEQU}, {NODE_DIFF_OP, &kEQU}, {NODE_INF_OP, &kINF}, {NODE_SEG_OP, &kINF}, {NODE_SUP_OP, &kSUP},
    {NODE_IEG_OP, &kSUP}, {NODE_PLS_OP, &kPLS},  {NODE_MNS_OP, &kMNS}, {NODE_MLT_OP, &kMLT}, {NODE_DIV_OP, &kDIV},
};

// Ten operators with 25 pairs each and five rows for the unary minus give 10 * 25 + 5 = 255. An
// entry added to kOPERATORS or kTYPES enlarges the table by itself.
constexpr size_t kROWS = std::size(kOPERATORS) * kPAIRS + std::size(kTYPES);

constexpr std::array<vrkevalFuncDescriptor, kROWS> _rows()
{
    std::array<vrkevalFuncDescriptor, kROWS> arows{};
    size_t ul = 0;
    for (const OperatorFamily& o : kOPERATORS) {
        _pairs(arows.data() + ul, o.isOperator, *o.pfamily);
        // Moves on by exactly what _pairs has written, so ul is 250 after the last operator and
        // the negation rows fill 250 to 254.
        ul += kPAIRS;
    }
    const vrknodeProcEval aprocNegate[] = {_vrkevalProc_MNSU_OP_INT, _vrkevalProc_MNSU_OP_BIG,
                                           _vrkevalProc_MNSU_OP_DOUBLE, _vrkevalProc_MNSU_OP_DEC};
    // The unary minus has one operand, so its second type place is VRKEVAL_ANY.
    for (const TypeClass& t : kTYPES)
        arows[ul++] = {vrkevalKey(NODE_MNSU_OP, t.ucType, VRKEVAL_ANY), aprocNegate[t.iClass]};
    return arows;
}

// Built entirely at compile time, so a write past the end of the array in _rows would be a compile
// error.
constexpr std::array<vrkevalFuncDescriptor, kROWS> kROWS_NUMERIC = _rows();

} // namespace

vrkevalRows _vrkevalRowsNumeric()
{
    return kROWS_NUMERIC;
}
