// DATE, TIME and TIMESTAMP values without a detour through text: comparisons
// of two values of one type on their packed bytes (whose byte order is the
// chronological order), and the casts DATE(), TIME() and TIMESTAMP() of the
// operands the evaluator computes: date-times, character texts, day numbers,
// and a DATE with a TIME.
#include "vrkeval_int.h"

#include "otime.h"

#include <array>

namespace {

// F and CMP are template arguments, so each comparison below is a plain function whose address can
// stand in the constant table.
template <vrkevalFamily F, int (*CMP)(const otime*, const otime*)>
vrkevalValue* _compareProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, NODE_T_BOOL);
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        // CMP gives only the order of the two values. The node goes along to _vrkevalCompared
        // because two operators share each procedure, EQU and DIFF for instance, and only the node
        // tells them apart.
        int iCmp = CMP(_vrkevalTime(pvalLeft), _vrkevalTime(pvalRight));
        vrkevalSet<int32_t>(pvalResult, _vrkevalCompared<F>(pnode, iCmp));
    });
    return pvalResult;
}

// The date of day number n, 1 being 0001-01-01, into a record.
void _dateOfDay(vrkeval* peval, otime* ptime, int64_t llDay)
{
    // The upper limit is 9999-12-31. The test must come before the cast to 32 bits below:
    // 4294967297 would otherwise shrink to day 1. The code after it counts on
    // _vrkevalRestoreStartContext not returning.
    if (llDay < 1 || llDay > 3652059)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
    otimeExtendedInit(ptime);
    // Starts at day 1, 0001-01-01, so n - 1 days are added and day 1 itself adds none.
    ptime->dur.iYea = 1;
    ptime->dur.iMon = 1;
    ptime->dur.iDay = 1;
    int iRc = otimeExtendedAddDay(ptime, static_cast<int32_t>(llDay - 1));
    if (iRc != 0)
        _vrkevalRestoreStartContext(peval, iRc);
    otimeExtended2PackedDate(ptime);
}

// The seven-character form yyyyddd: year, then day of the year.
void _julianDate(vrkeval* peval, vrkevalValue* pval)
{
    // Points into the block that receives the record, so all digits must be read before
    // otimeExtendedInit overwrites them.
    const unsigned char* pc = _vrkevalText(pval);
    int32_t iValue = 0, iCentury = 0, iYear = 0;
    // Cuts the number at the second and fourth digit: "2024060" gives century 20, year 24 and day
    // 60, which is 2024-02-29. A character that is no digit ends the loop, so "2024-01" leaves day
    // 0 and is refused below.
    for (int n = 0; n < 7 && pc[n] >= '0' && pc[n] <= '9'; n++) {
        iValue = iValue * 10 + (pc[n] - '0');
        if (n == 1) {
            iCentury = iValue;
            iValue = 0;
        } else if (n == 3) {
            iYear = iValue;
            iValue = 0;
        }
    }
    int32_t iDayOfYear = iValue;
    int32_t iFullYear = iCentury * 100 + iYear;
    // Year 0000 names no date of DB2's range.
    if (iFullYear == 0 || iDayOfYear == 0 || iDayOfYear > (otimeIsBissextile(iFullYear) ? 366 : 365))
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_BAD_DAY);
    otime* ptime = _vrkevalTime(pval);
    otimeExtendedInit(ptime);
    // The record keeps century and year of the century apart, hence the two numbers instead of
    // iFullYear.
    ptime->dur.iCen = iCentury;
    ptime->dur.iYea = iYear;
    ptime->dur.iMon = 1;
    ptime->dur.iDay = 1;
    // The day was checked against the length of its year, so the sum stays within that year.
    int iRc = otimeExtendedAddDay(ptime, iDayOfYear - 1);
    if (iRc != 0)
        _vrkevalRestoreStartContext(peval, iRc);
    otimeExtended2PackedDate(ptime);
}

} // namespace

#define DATETIME_COMPARE(F, NAME, CMP) \
    vrkevalValue* _vrkevalProc_##F##_OP_##NAME(vrkeval* peval, VRKNODE* pnode) \
    { \
        return _compareProc<VRKEVAL_F_##F, CMP>(peval, pnode); \
    }

// Only three families are needed for six operators: the table in _rows gives each procedure to two
// of them.
DATETIME_COMPARE(EQU, DATE_DATE, otimePackedCmpDate)
DATETIME_COMPARE(EQU, TIME_TIME, otimePackedCmpTime)
DATETIME_COMPARE(EQU, TST_TST, otimePackedCmpTimestamp)
DATETIME_COMPARE(INF, DATE_DATE, otimePackedCmpDate)
DATETIME_COMPARE(INF, TIME_TIME, otimePackedCmpTime)
DATETIME_COMPARE(INF, TST_TST, otimePackedCmpTimestamp)
DATETIME_COMPARE(SUP, DATE_DATE, otimePackedCmpDate)
DATETIME_COMPARE(SUP, TIME_TIME, otimePackedCmpTime)
DATETIME_COMPARE(SUP, TST_TST, otimePackedCmpTimestamp)
#undef DATETIME_COMPARE

// A TIMESTAMP keeps its date where a DATE does: DATE() of one is the same block.
vrkevalValue* _vrkevalProc_DATE_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    // Nothing is copied or converted: the operand's own block, null or not, goes up as the result.
    // The time bytes of a TIMESTAMP stay in it, so users of the result must read the date part
    // only.
    return _vrkevalCall(peval, pnode->left.pnode);
}

vrkevalValue* _vrkevalProc_TIME_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    // Registered for a TIME operand only, so the block already has the right form.
    return _vrkevalCall(peval, pnode->left.pnode);
}

vrkevalValue* _vrkevalProc_TST_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _vrkevalCall(peval, pnode->left.pnode);
}

vrkevalValue* _vrkevalProc_DATE_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    // The operand's block becomes the result: text is converted in place, and a null goes back
    // before its text is looked at.
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    if (pval->iNull != 0)
        return pval;
    // Seven characters always mean yyyyddd. No separated date is lost by that, since the shortest,
    // such as "2024-1-1" or "1.1.2024", has eight. Trailing blanks count in the length.
    if (_vrkevalLength(pval) == 7) {
        _julianDate(peval, pval);
        return pval;
    }
    // A timestamp's date, or a date; a time holds no date.
    if (_vrkevalVarConvertTST(pval) != 0 && _vrkevalVarConvertDTE(pval) != 0)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_BAD_TIME);
    // The value was checked when it was read; a damaged one shows as its digits.
    (void)otimePacked2ExtendedDate(_vrkevalTime(pval));
    return pval;
}

vrkevalValue* _vrkevalProc_DATE_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    // Unlike the character cast, this one computes into a block of its own, so the operand's block
    // has to be freed before the return.
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    // A null operand passes on its null mark only; no date is computed and its number is not
    // range-checked.
    if (pval->iNull == 0)
        _dateOfDay(peval, _vrkevalTime(pvalResult), vrkevalGet<int32_t>(pval));
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// Differs from the INT cast in the width it reads. The full 64 bits reach _dateOfDay, which checks
// the range before narrowing.
vrkevalValue* _vrkevalProc_DATE_OP_BIG(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0)
        _dateOfDay(peval, _vrkevalTime(pvalResult), vrkevalGet<int64_t>(pval));
    _vrkevalFree(peval, pval);
    return pvalResult;
}

vrkevalValue* _vrkevalProc_TST_OP_DATE_TIME(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, NODE_T_VTST);
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalDate, vrkevalValue* pvalTime) {
        otime* ptime = _vrkevalTime(pvalResult);
        // Clears the bytes neither operand supplies, above all the microseconds in bytes 7 to 9,
        // so the result falls on a full second.
        std::memset(ptime, 0, sizeof *ptime);
        std::memcpy(ptime->acPacked, _vrkevalTime(pvalDate)->acPacked, 4);
        // A TIME keeps its hour, minute and second at bytes 4 to 6, the same place as in a
        // TIMESTAMP, so they move without a shift.
        std::memcpy(ptime->acPacked + 4, _vrkevalTime(pvalTime)->acPacked + 4, 3);
        otimeSetPacked(ptime);
    });
    return pvalResult;
}

// ---------------------------------------------------------------------------

namespace {

constexpr std::array<vrkevalFuncDescriptor, 28> _rows()
{
    struct Compare
    {
        int16_t isOperator;
        vrknodeProcEval procDate, procTime, procTst;
    };
    // INF shares its procedures with SEG, and SUP with IEG; _vrkevalCompared settles the
    // difference from the node. Every operator needs all three types, as the loop below writes
    // three rows for each.
    const Compare acompare[] = {
        {NODE_EQU_OP, _vrkevalProc_EQU_OP_DATE_DATE, _vrkevalProc_EQU_OP_TIME_TIME, _vrkevalProc_EQU_OP_TST_TST},
        {NODE_DIFF_OP, _vrkevalProc_EQU_OP_DATE_DATE, _vrkevalProc_EQU_OP_TIME_TIME, _vrkevalProc_EQU_OP_TST_TST},
        {NODE_INF_OP, _vrkevalProc_INF_OP_DATE_DATE, _vrkevalProc_INF_OP_TIME_TIME, _vrkevalProc_INF_OP_TST_TST},
        {NODE_SEG_OP, _vrkevalProc_INF_OP_DATE_DATE, _vrkevalProc_INF_OP_TIME_TIME, _vrkevalProc_INF_OP_TST_TST},
        {NODE_SUP_OP, _vrkevalProc_SUP_OP_DATE_DATE, _vrkevalProc_SUP_OP_TIME_TIME, _vrkevalProc_SUP_OP_TST_TST},
        {NODE_IEG_OP, _vrkevalProc_SUP_OP_DATE_DATE, _vrkevalProc_SUP_OP_TIME_TIME, _vrkevalProc_SUP_OP_TST_TST},
    };
    // 6 operators by 3 types make 18 rows, and the 10 casts bring them to 28. A new row must raise
    // this size, the return type and kROWS together: one too many fails at compile time, one too
    // few leaves an empty row.
    std::array<vrkevalFuncDescriptor, 28> arows{};
    size_t ul = 0;
    for (const Compare& c : acompare) {
        arows[ul++] = {vrkevalKey(c.isOperator, NODE_CTDTE, NODE_CTDTE), c.procDate};
        arows[ul++] = {vrkevalKey(c.isOperator, NODE_CTTME, NODE_CTTME), c.procTime};
        arows[ul++] = {vrkevalKey(c.isOperator, NODE_CTTST, NODE_CTTST), c.procTst};
    }
    constexpr uint32_t A = VRKEVAL_ANY;
    // SMALLINT uses the INT procedure, which reads 32 bits, so a SMALLINT operand's block must
    // hold its value widened to that size. VRKEVAL_ANY fills the second operand's place for casts
    // that take one operand.
    const vrkevalFuncDescriptor acasts[] = {
        {vrkevalKey(NODE_DTE_OP, NODE_CTSMI, A), _vrkevalProc_DATE_OP_INT},
        {vrkevalKey(NODE_DTE_OP, NODE_CTINT, A), _vrkevalProc_DATE_OP_INT},
        {vrkevalKey(NODE_DTE_OP, NODE_CTBIG, A), _vrkevalProc_DATE_OP_BIG},
        {vrkevalKey(NODE_DTE_OP, NODE_CTCHR, A), _vrkevalProc_DATE_OP_CHAR},
        {vrkevalKey(NODE_DTE_OP, NODE_CTVCH, A), _vrkevalProc_DATE_OP_CHAR},
        {vrkevalKey(NODE_DTE_OP, NODE_CTDTE, A), _vrkevalProc_DATE_OP_DATE},
        {vrkevalKey(NODE_DTE_OP, NODE_CTTST, A), _vrkevalProc_DATE_OP_DATE},
        {vrkevalKey(NODE_TME_OP, NODE_CTTME, A), _vrkevalProc_TIME_OP_TIME},
        {vrkevalKey(NODE_TST_OP, NODE_CTTST, A), _vrkevalProc_TST_OP_TST},
        {vrkevalKey(NODE_TST_OP, NODE_CTDTE, NODE_CTTME), _vrkevalProc_TST_OP_DATE_TIME},
    };
    for (const vrkevalFuncDescriptor& row : acasts)
        arows[ul++] = row;
    return arows;
}

// Built at compile time, so the table needs no set-up call and depends on no order of
// initialisation.
constexpr std::array<vrkevalFuncDescriptor, 28> kROWS = _rows();

} // namespace

vrkevalRows _vrkevalRowsDateTime()
{
    // kROWS lives as long as the program, so the result stays valid even if it only refers to the
    // rows.
    return kROWS;
}
