// Shared by the evaluator's sources: the procedure table's rows, which each
// family of procedures registers for itself, the evaluation procedures, and the
// helpers of value blocks and code-page conversions they use. Each procedure
// takes the context and its node and returns a block.
#pragma once

#include "vrkeval.h"
#include "vrknode.h"

#include <cstddef>
#include <cstring>
#include <span>

struct otime;

#define VRKEVAL_PROC(name) vrkevalValue* name(vrkeval* peval, VRKNODE* pnode)

// ---------------------------------------------------------------------------
// The procedure table.

// One row: operator << 16 | left type << 8 | right type, and its procedure.
struct vrkevalFuncDescriptor
{
    uint32_t ulKey;
    vrknodeProcEval proc;
};

// A type byte that stands for any operand, or none.
constexpr uint32_t VRKEVAL_ANY = 0xFF;

constexpr uint32_t vrkevalKey(int16_t isOperator, uint32_t ulLeft, uint32_t ulRight)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(isOperator)) << 16 | ulLeft << 8 | ulRight;
}

using vrkevalRows = std::span<const vrkevalFuncDescriptor>;

// The rows of each family, which the table joins in a fixed order.
vrkevalRows _vrkevalRowsLogic();
vrkevalRows _vrkevalRowsNumeric();
vrkevalRows _vrkevalRowsStringCompare();
vrkevalRows _vrkevalRowsDateTime();
vrkevalRows _vrkevalRowsCast();
vrkevalRows _vrkevalRowsCharCast();
vrkevalRows _vrkevalRowsPart();
vrkevalRows _vrkevalRowsDuration();
vrkevalRows _vrkevalRowsString();
vrkevalRows _vrkevalRowsText();
vrkevalRows _vrkevalRowsGraphic();

// The whole table, family after family (tests count and check it).
size_t _vrkevalFamilyCount();
vrkevalRows _vrkevalFamily(size_t ulFamily);

// Logic and NULL handling.
VRKEVAL_PROC(_vrkevalProc_OR_OP);
VRKEVAL_PROC(_vrkevalProc_AND_OP);
VRKEVAL_PROC(_vrkevalProc_NOT_OP);
VRKEVAL_PROC(_vrkevalProc_ISNULL_OP);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_INT);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_FLT);
VRKEVAL_PROC(_vrkevalProc_VAL_OP_DATETIME);

// Numeric comparisons, one per family and pair of operand classes.
VRKEVAL_PROC(_vrkevalProc_EQU_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_INF_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_INF_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_INF_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_INF_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_INF_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_INF_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_INF_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_INF_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DEC_DEC);

// Arithmetic.
VRKEVAL_PROC(_vrkevalProc_PLS_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_PLS_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MNS_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MLT_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_INT_INT);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_INT_BIG);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_INT_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_INT_DEC);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_BIG_INT);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_BIG_BIG);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_BIG_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_BIG_DEC);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DOUBLE_INT);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DOUBLE_BIG);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DOUBLE_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DOUBLE_DEC);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DEC_INT);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DEC_BIG);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DEC_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DIV_OP_DEC_DEC);
VRKEVAL_PROC(_vrkevalProc_MNSU_OP_INT);
VRKEVAL_PROC(_vrkevalProc_MNSU_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_MNSU_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_MNSU_OP_DEC);

// Numeric casts.
VRKEVAL_PROC(_vrkevalProc_SMALLINT_OP_INT);
VRKEVAL_PROC(_vrkevalProc_SMALLINT_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_SMALLINT_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_SMALLINT_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_INT);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_INT);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_TST);
VRKEVAL_PROC(_vrkevalProc_REAL_OP_INT);
VRKEVAL_PROC(_vrkevalProc_REAL_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_REAL_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_REAL_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_DOUBLE_OP_INT);
VRKEVAL_PROC(_vrkevalProc_DOUBLE_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_DOUBLE_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DOUBLE_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_INT);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_TST);

VRKEVAL_PROC(_vrkevalProc_SMALLINT_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_INTEGER_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_BIGINT_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_DOUBLE_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_DEC_OP_CHAR);

// Character and graphic comparisons.
VRKEVAL_PROC(_vrkevalProc_EQU_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_CHAR_GRA);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_GRA_CHAR);
VRKEVAL_PROC(_vrkevalProc_INF_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_INF_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_INF_OP_CHAR_GRA);
VRKEVAL_PROC(_vrkevalProc_INF_OP_GRA_CHAR);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_CHAR_GRA);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_GRA_CHAR);

// Date-time comparisons and casts.
VRKEVAL_PROC(_vrkevalProc_EQU_OP_DATE_DATE);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_TIME_TIME);
VRKEVAL_PROC(_vrkevalProc_EQU_OP_TST_TST);
VRKEVAL_PROC(_vrkevalProc_INF_OP_DATE_DATE);
VRKEVAL_PROC(_vrkevalProc_INF_OP_TIME_TIME);
VRKEVAL_PROC(_vrkevalProc_INF_OP_TST_TST);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_DATE_DATE);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_TIME_TIME);
VRKEVAL_PROC(_vrkevalProc_SUP_OP_TST_TST);
VRKEVAL_PROC(_vrkevalProc_DATE_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_DATE_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_DATE_OP_INT);
VRKEVAL_PROC(_vrkevalProc_DATE_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_TIME_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_TST_OP_TST);
VRKEVAL_PROC(_vrkevalProc_TST_OP_DATE_TIME);

// Labelled durations, date-time differences and DAYS.
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_INT_DATE);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_INT_TIME);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_INT_TST);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_DEC_DATE);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_DEC_TIME);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_DEC_TST);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_DATE_INT);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_TIME_INT);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_TST_INT);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_DATE_DEC);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_TIME_DEC);
VRKEVAL_PROC(_vrkevalProc_DUREE_OP_TST_DEC);
VRKEVAL_PROC(_vrkevalProc_DIFFTEMPS_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_DIFFTEMPS_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_DIFFTEMPS_OP_TST);
VRKEVAL_PROC(_vrkevalProc_DAYS_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_DAYS_OP_TST);
VRKEVAL_PROC(_vrkevalProc_DAYS_OP_CHAR);

// Date and time parts.
VRKEVAL_PROC(_vrkevalProc_YEA_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_MON_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_DAY_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_HOU_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_MIN_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_SEC_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_MIC_OP_TST);
VRKEVAL_PROC(_vrkevalProc_YEA_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_MON_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_DAY_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_HOU_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_MIN_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_SEC_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_MIC_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_YEA_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_MON_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_DAY_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_HOU_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_MIN_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_SEC_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_MIC_OP_DEC);

// String functions.
VRKEVAL_PROC(_vrkevalProc_CONCAT_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_CONCAT_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_LEFT_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_RIGHT_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_SUBSTR_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_SUBSTR_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_TRIM_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_TRIM_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_INT);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_LEN_OP_TST);

// HEX, DIGITS and CHAR (CHAR of a date-time also serves VARCHAR).
VRKEVAL_PROC(_vrkevalProc_HEX_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_HEX_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_HEX_OP_INT);
VRKEVAL_PROC(_vrkevalProc_HEX_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_HEX_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_HEX_OP_DOUBLE);
VRKEVAL_PROC(_vrkevalProc_DIG_OP_INT);
VRKEVAL_PROC(_vrkevalProc_DIG_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_DIG_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_INT);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_BIG);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_DEC);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_DATE);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_TIME);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_TST);
VRKEVAL_PROC(_vrkevalProc_CHR_OP_DOUBLE);

// GRAPHIC, VARGRAPHIC, VARCHAR and code-page conversion.
VRKEVAL_PROC(_vrkevalProc_GRA_OP_DTE);
VRKEVAL_PROC(_vrkevalProc_GRA_OP_TME);
VRKEVAL_PROC(_vrkevalProc_GRA_OP_TST);
VRKEVAL_PROC(_vrkevalProc_GRA_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_GRA_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_VARCHAR_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_VARCHAR_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_VARG_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_VARG_OP_GRA);
VRKEVAL_PROC(_vrkevalProc_CONV_OP_CHAR);
VRKEVAL_PROC(_vrkevalProc_CONV_OP_GRA);

// ---------------------------------------------------------------------------
// Helpers of the procedures.

// The type byte of a node's control type.
inline uint8_t _vrkevalType(const VRKNODE* pnode)
{
    return static_cast<uint8_t>(pnode->usCtrlType & 0xFF);
}

// Character values: a 16-bit length (bytes; characters for graphic values),
// then the text.
inline int32_t _vrkevalLength(const vrkevalValue* pval)
{
    int16_t sLength = vrkevalGet<int16_t>(pval);
    return sLength < 0 ? 0 : sLength;
}
inline void _vrkevalSetLength(vrkevalValue* pval, int32_t iLength)
{
    vrkevalSet<int16_t>(pval, static_cast<int16_t>(iLength));
}
inline unsigned char* _vrkevalText(vrkevalValue* pval)
{
    return pval->aucValue + 2;
}
inline const unsigned char* _vrkevalText(const vrkevalValue* pval)
{
    return pval->aucValue + 2;
}
// Bytes of text the block has room for.
inline uint32_t _vrkevalTextRoom(const vrkevalValue* pval)
{
    return (pval->ucFlag & VRKEVAL_F_BIG) != 0 ? VRKEVAL_BIG_TEXT : VRKEVAL_SMALL_TEXT;
}

// A date-time value: the packed record of the date-time service.
inline otime* _vrkevalTime(vrkevalValue* pval)
{
    return reinterpret_cast<otime*>(pval->aucValue);
}

// Comparisons come in three families, each serving its own operator and, by
// negation, the inverse one (<> for =, >= for <, <= for >).
enum vrkevalFamily
{
    VRKEVAL_F_EQU,
    VRKEVAL_F_INF,
    VRKEVAL_F_SUP
};

// The truth (1 or 0) of the node's comparison of family F from the three-way
// order of its operands.
template <vrkevalFamily F>
inline int32_t _vrkevalCompared(const VRKNODE* pnode, int iCmp)
{
    constexpr int16_t kOWN[] = {NODE_EQU_OP, NODE_INF_OP, NODE_SUP_OP};
    bool boTest = F == VRKEVAL_F_EQU ? iCmp == 0 : F == VRKEVAL_F_INF ? iCmp < 0 : iCmp > 0;
    return (pnode->isAttr == kOWN[F] ? boTest : !boTest) ? 1 : 0;
}

// The format code of a date-time's text: byte 0 of the raw right slot, 0 ISO,
// 1 USA, 2 EUR, 3 JIS; any other code reads as ISO.
inline int _vrkevalDateFormat(const VRKNODE* pnode)
{
    return (pnode->usStatus & NODE_RIGHT_NOT) != 0 ? static_cast<int>(pnode->right.ulValue >> 24 & 0xFF) : 0;
}

// Texts of packed date-times, each BCD nibble a character as it stands: the
// date in a format (yyyy-mm-dd, mm/dd/yyyy, dd.mm.yyyy); the time hh.mm.ss, or
// for USA hh:mm AM or PM on the 12-hour clock (00:00 AM on the hour of
// midnight, 12 AM within it, 12 PM at noon); the timestamp
// yyyy-mm-dd-hh.mm.ss.nnnnnn. Each answers the characters written.
int _vrkevalDateText(const uint8_t* pucDate, int iFormat, char* pc);
int _vrkevalTimeText(const uint8_t* pucTime, int iFormat, char* pc);
int _vrkevalTimestampText(const uint8_t* pucTimestamp, char* pc);

// A new small block of the control type, not NULL.
vrkevalValue* _vrkevalNewResult(vrkeval* peval, uint16_t usCtrlType);
// Exchanges a small result block for a big one of the control type, with the
// same null indicator. A block already big is returned as it is.
vrkevalValue* _vrkevalToBig(vrkeval* peval, vrkevalValue* pval, uint16_t usCtrlType);

// The value of an integer operand of any numeric class (a position or a
// count), truncated toward zero; beyond 32 bits the nearest 32-bit limit.
int32_t _vrkevalInteger(vrkeval* peval, const VRKNODE* pnodeOperand, const vrkevalValue* pval);

// The double-byte blank of a graphic result: the node's pad character, set
// from its code page by the checks, or the blank of the database's graphic
// code page converted when the node has none.
uint16_t _vrkevalGraphicBlank(vrkeval* peval, const VRKNODE* pnode);

// CCSIDs of the database as the code-page service holds them.
uint16_t _vrkevalDbCcsid();
uint16_t _vrkevalDbGraphicCcsid();
uint16_t _vrkevalAsciiCcsid();

// Converts iSourceBytes of text from one CCSID into another with a converter
// of the context's own (opened at the first conversion of the pair, from the
// given record when there is one, else from the code-page service). Equal
// CCSIDs, and 0, 65534 and 65535 on either side, copy the bytes. The text goes
// to pcTarget, which has room for iRoom bytes; *piBytes receives its length.
// 0; VRKEVAL_RC_RANGE when the text does not fit; OCNVFT_E_NOT_FOUND when the
// pair has no conversion; OCNVFT_E_ICU when ICU fails; VRKEVAL_RC_NO_MEMORY
// after VRK0666F.
int32_t _vrkevalConvert(vrkeval* peval, const pcnvftConverter* pconverterGiven, uint16_t usFrom, uint16_t usTo,
                        const unsigned char* pcSource, int32_t iSourceBytes, unsigned char* pcTarget, int32_t iRoom,
                        int32_t* piBytes);
// Closes the context's converters and frees its pivot.
void _vrkevalCloseConverters(vrkeval* peval);

vrkevalValue* _vrkevalAllocSmall(vrkeval* peval);

vrkevalValue* _vrkevalAllocBig(vrkeval* peval);

// Gives a block back to the pool its flag names.
void _vrkevalFree(vrkeval* peval, vrkevalValue* pval);

// Calls the procedure bound in the node.
vrkevalValue* _vrkevalCall(vrkeval* peval, VRKNODE* pnode);

// The two operands of a binary node: the result is NULL as soon as one is, so
// the right one is evaluated only after a left one that is not; fn(left,
// right) computes the result from two values. Both blocks go back to their
// pools after fn, which may replace the result block.
template <class Fn>
inline void _vrkevalOperands(vrkeval* peval, VRKNODE* pnode, vrkevalValue* pvalResult, Fn fn)
{
    vrkevalValue* pvalLeft = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pvalLeft->iNull;
    if (pvalLeft->iNull == 0) {
        vrkevalValue* pvalRight = _vrkevalCall(peval, pnode->right.pnode);
        pvalResult->iNull = pvalRight->iNull;
        if (pvalRight->iNull == 0)
            fn(pvalLeft, pvalRight);
        _vrkevalFree(peval, pvalRight);
    }
    _vrkevalFree(peval, pvalLeft);
}

// Writes the root's value in DB2's internal column form: 0, ODEC_RC_OVERFLOW
// for a DECIMAL that does not fit the node's precision, VRKEVAL_RC_RANGE for a
// SMALLINT beyond 16 bits.
[[nodiscard]] int32_t _vrkevalPopDb2Internal(vrkeval* peval, const VRKNODE* pnode, unsigned char* pcOut,
                                             const vrkevalValue* pval);

// Reads the character value of a block as a date-time and turns the block's
// value into the packed record: kind 0 tries TIMESTAMP, DATE, then TIME (and
// answers VRKEVAL_RC_BAD_TIME when none fits); 12, 10 or 11 tries that form
// only; another kind gives VRKEVAL_RC_BAD_KIND. 0, or the form's code with the
// block unchanged. Days must exist in their month; 12 AM is midnight.
[[nodiscard]] int32_t _vrkevalVarConvertToDate(vrkevalValue* pval, int iKind);

[[nodiscard]] int32_t _vrkevalVarConvertTST(vrkevalValue* pval);

[[nodiscard]] int32_t _vrkevalVarConvertDTE(vrkevalValue* pval);

[[nodiscard]] int32_t _vrkevalVarConvertTME(vrkevalValue* pval);

// The leaves.
vrkevalValue* _vrkevalProc_LoadVar(vrkeval* peval, VRKNODE* pnode);

vrkevalValue* _vrkevalProc_LoadCste(vrkeval* peval, VRKNODE* pnode);
