// Procedure table and binding: every node of a checked tree gets the procedure
// that its operator and operand types name, found once per process through a
// dictionary built from the static table. The run step never looks anything
// up: procedures call their operands through the nodes' procedure slots.
#include "vrkeval.h"
#include "vrkeval_int.h"
#include "vrknode_check.h"

#include "odict.h"
#include "omsgs.h"
#include "vrknode.h"

OMSGS_MODULE("$EVAL", "$EVALD");

namespace {

constexpr uint32_t kANY = 0xFF;

constexpr uint32_t _key(int16_t isOperator, uint32_t ulLeft, uint32_t ulRight)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(isOperator)) << 16 | ulLeft << 8 | ulRight;
}

struct vrkevalFuncDescriptor
{
    uint32_t ulKey;
    vrknodeProcEval proc;
};

// Rows of one family over the numeric classes: INT stands for the type codes 1
// (SMALLINT) and 2 (INTEGER), FLOAT (5) for DOUBLE and REAL.
#define K(op, l, r) _key(op, l, r)
#define ROWS_II(op, p) \
    {K(op, 1, 1), p}, {K(op, 1, 2), p}, {K(op, 2, 1), p}, \
    { \
        K(op, 2, 2), p \
    }
#define ROWS_IX(op, r, p) \
    {K(op, 1, r), p}, \
    { \
        K(op, 2, r), p \
    }
#define ROWS_XI(op, l, p) \
    {K(op, l, 1), p}, \
    { \
        K(op, l, 2), p \
    }
#define NUMERIC_ROWS(op, F) \
    ROWS_II(op, F##_INT_INT), ROWS_IX(op, 6, F##_INT_BIG), ROWS_IX(op, 5, F##_INT_DOUBLE), \
        ROWS_IX(op, 3, F##_INT_DEC), ROWS_XI(op, 6, F##_BIG_INT), {K(op, 6, 6), F##_BIG_BIG}, \
        {K(op, 6, 5), F##_BIG_DOUBLE}, {K(op, 6, 3), F##_BIG_DEC}, ROWS_XI(op, 5, F##_DOUBLE_INT), \
        {K(op, 5, 6), F##_DOUBLE_BIG}, {K(op, 5, 5), F##_DOUBLE_DOUBLE}, {K(op, 5, 3), F##_DOUBLE_DEC}, \
        ROWS_XI(op, 3, F##_DEC_INT), {K(op, 3, 6), F##_DEC_BIG}, {K(op, 3, 5), F##_DEC_DOUBLE}, \
    { \
        K(op, 3, 3), F##_DEC_DEC \
    }

// Keys whose procedures are still to come stand with none: binding finds no
// procedure for them and the SELECT goes to DB2. Naming the procedure in its
// row is all that adding one takes.
#define TO_COME(op, l, r) \
    { \
        K(op, l, r), nullptr \
    }
// Character, graphic and date-time comparisons.
#define COMPARE_TO_COME(op) \
    TO_COME(op, 7, 7), TO_COME(op, 7, 8), TO_COME(op, 8, 7), TO_COME(op, 8, 8), TO_COME(op, 7, 13), \
        TO_COME(op, 7, 14), TO_COME(op, 8, 13), TO_COME(op, 8, 14), TO_COME(op, 13, 13), TO_COME(op, 13, 14), \
        TO_COME(op, 14, 13), TO_COME(op, 14, 14), TO_COME(op, 13, 7), TO_COME(op, 13, 8), TO_COME(op, 14, 7), \
        TO_COME(op, 14, 8), TO_COME(op, 10, 10), TO_COME(op, 11, 11), TO_COME(op, 12, 12)

const vrkevalFuncDescriptor aevalFuncDescriptor[] = {
    // Logic and NULL handling.
    {K(NODE_OR_OP, kANY, kANY), _vrkevalProc_OR_OP},
    {K(NODE_AND_OP, kANY, kANY), _vrkevalProc_AND_OP},
    {K(NODE_NOT_OP, kANY, kANY), _vrkevalProc_NOT_OP},
    {K(NODE_IS_OP, kANY, kANY), _vrkevalProc_ISNULL_OP},
    {K(NODE_VAL_OP, 7, kANY), _vrkevalProc_VAL_OP_CHAR},
    {K(NODE_VAL_OP, 8, kANY), _vrkevalProc_VAL_OP_CHAR},
    {K(NODE_VAL_OP, 13, kANY), _vrkevalProc_VAL_OP_GRA},
    {K(NODE_VAL_OP, 14, kANY), _vrkevalProc_VAL_OP_GRA},
    {K(NODE_VAL_OP, 1, kANY), _vrkevalProc_VAL_OP_INT},
    {K(NODE_VAL_OP, 2, kANY), _vrkevalProc_VAL_OP_INT},
    {K(NODE_VAL_OP, 6, kANY), _vrkevalProc_VAL_OP_INT},
    {K(NODE_VAL_OP, 3, kANY), _vrkevalProc_VAL_OP_DEC},
    {K(NODE_VAL_OP, 5, kANY), _vrkevalProc_VAL_OP_FLT},
    {K(NODE_VAL_OP, 10, kANY), _vrkevalProc_VAL_OP_DATETIME},
    {K(NODE_VAL_OP, 11, kANY), _vrkevalProc_VAL_OP_DATETIME},
    {K(NODE_VAL_OP, 12, kANY), _vrkevalProc_VAL_OP_DATETIME},

    // Comparisons: each family serves its operator and the inverse one.
    NUMERIC_ROWS(NODE_EQU_OP, _vrkevalProc_EQU_OP),
    COMPARE_TO_COME(NODE_EQU_OP),
    NUMERIC_ROWS(NODE_DIFF_OP, _vrkevalProc_EQU_OP),
    COMPARE_TO_COME(NODE_DIFF_OP),
    NUMERIC_ROWS(NODE_INF_OP, _vrkevalProc_INF_OP),
    COMPARE_TO_COME(NODE_INF_OP),
    NUMERIC_ROWS(NODE_SEG_OP, _vrkevalProc_INF_OP),
    COMPARE_TO_COME(NODE_SEG_OP),
    NUMERIC_ROWS(NODE_SUP_OP, _vrkevalProc_SUP_OP),
    COMPARE_TO_COME(NODE_SUP_OP),
    NUMERIC_ROWS(NODE_IEG_OP, _vrkevalProc_SUP_OP),
    COMPARE_TO_COME(NODE_IEG_OP),

    // Arithmetic.
    NUMERIC_ROWS(NODE_PLS_OP, _vrkevalProc_PLS_OP),
    NUMERIC_ROWS(NODE_MNS_OP, _vrkevalProc_MNS_OP),
    NUMERIC_ROWS(NODE_MLT_OP, _vrkevalProc_MLT_OP),
    NUMERIC_ROWS(NODE_DIV_OP, _vrkevalProc_DIV_OP),
    {K(NODE_MNSU_OP, 1, kANY), _vrkevalProc_MNSU_OP_INT},
    {K(NODE_MNSU_OP, 2, kANY), _vrkevalProc_MNSU_OP_INT},
    {K(NODE_MNSU_OP, 6, kANY), _vrkevalProc_MNSU_OP_BIG},
    {K(NODE_MNSU_OP, 5, kANY), _vrkevalProc_MNSU_OP_DOUBLE},
    {K(NODE_MNSU_OP, 3, kANY), _vrkevalProc_MNSU_OP_DEC},

    // Numeric casts. Their character operands are still to come.
    {K(NODE_SMINT_OP, 1, kANY), _vrkevalProc_SMALLINT_OP_INT},
    {K(NODE_SMINT_OP, 2, kANY), _vrkevalProc_SMALLINT_OP_INT},
    {K(NODE_SMINT_OP, 6, kANY), _vrkevalProc_SMALLINT_OP_BIG},
    {K(NODE_SMINT_OP, 5, kANY), _vrkevalProc_SMALLINT_OP_DOUBLE},
    {K(NODE_SMINT_OP, 3, kANY), _vrkevalProc_SMALLINT_OP_DEC},
    TO_COME(NODE_SMINT_OP, 7, kANY),
    TO_COME(NODE_SMINT_OP, 8, kANY),
    {K(NODE_INT_OP, 1, kANY), _vrkevalProc_INTEGER_OP_INT},
    {K(NODE_INT_OP, 2, kANY), _vrkevalProc_INTEGER_OP_INT},
    {K(NODE_INT_OP, 6, kANY), _vrkevalProc_INTEGER_OP_BIG},
    {K(NODE_INT_OP, 5, kANY), _vrkevalProc_INTEGER_OP_DOUBLE},
    {K(NODE_INT_OP, 3, kANY), _vrkevalProc_INTEGER_OP_DEC},
    TO_COME(NODE_INT_OP, 7, kANY),
    {K(NODE_INT_OP, 10, kANY), _vrkevalProc_INTEGER_OP_DATE},
    {K(NODE_INT_OP, 11, kANY), _vrkevalProc_INTEGER_OP_TIME},
    {K(NODE_BIGINT_OP, 1, kANY), _vrkevalProc_BIGINT_OP_INT},
    {K(NODE_BIGINT_OP, 2, kANY), _vrkevalProc_BIGINT_OP_INT},
    {K(NODE_BIGINT_OP, 6, kANY), _vrkevalProc_BIGINT_OP_BIG},
    {K(NODE_BIGINT_OP, 5, kANY), _vrkevalProc_BIGINT_OP_DOUBLE},
    {K(NODE_BIGINT_OP, 3, kANY), _vrkevalProc_BIGINT_OP_DEC},
    TO_COME(NODE_BIGINT_OP, 7, kANY),
    {K(NODE_BIGINT_OP, 10, kANY), _vrkevalProc_BIGINT_OP_DATE},
    {K(NODE_BIGINT_OP, 11, kANY), _vrkevalProc_BIGINT_OP_TIME},
    {K(NODE_BIGINT_OP, 12, kANY), _vrkevalProc_BIGINT_OP_TST},
    {K(NODE_REAL_OP, 1, kANY), _vrkevalProc_REAL_OP_INT},
    {K(NODE_REAL_OP, 2, kANY), _vrkevalProc_REAL_OP_INT},
    {K(NODE_REAL_OP, 6, kANY), _vrkevalProc_REAL_OP_BIG},
    {K(NODE_REAL_OP, 5, kANY), _vrkevalProc_REAL_OP_DOUBLE},
    {K(NODE_REAL_OP, 3, kANY), _vrkevalProc_REAL_OP_DEC},
    {K(NODE_DOUBLE_OP, 1, kANY), _vrkevalProc_DOUBLE_OP_INT},
    {K(NODE_DOUBLE_OP, 2, kANY), _vrkevalProc_DOUBLE_OP_INT},
    {K(NODE_DOUBLE_OP, 6, kANY), _vrkevalProc_DOUBLE_OP_BIG},
    TO_COME(NODE_DOUBLE_OP, 7, kANY),
    {K(NODE_FLT_OP, 1, kANY), _vrkevalProc_DOUBLE_OP_INT},
    {K(NODE_FLT_OP, 2, kANY), _vrkevalProc_DOUBLE_OP_INT},
    {K(NODE_FLT_OP, 6, kANY), _vrkevalProc_DOUBLE_OP_BIG},
    {K(NODE_FLT_OP, 5, kANY), _vrkevalProc_DOUBLE_OP_DOUBLE},
    {K(NODE_FLT_OP, 3, kANY), _vrkevalProc_DOUBLE_OP_DEC},
    TO_COME(NODE_FLT_OP, 7, kANY),
    TO_COME(NODE_FLT_OP, 8, kANY),
    {K(NODE_DEC_OP, 1, kANY), _vrkevalProc_DEC_OP_INT},
    {K(NODE_DEC_OP, 2, kANY), _vrkevalProc_DEC_OP_INT},
    {K(NODE_DEC_OP, 6, kANY), _vrkevalProc_DEC_OP_BIG},
    {K(NODE_DEC_OP, 5, kANY), _vrkevalProc_DEC_OP_DOUBLE},
    {K(NODE_DEC_OP, 3, kANY), _vrkevalProc_DEC_OP_DEC},
    TO_COME(NODE_DEC_OP, 7, kANY),
    {K(NODE_DEC_OP, 10, kANY), _vrkevalProc_DEC_OP_DATE},
    {K(NODE_DEC_OP, 11, kANY), _vrkevalProc_DEC_OP_TIME},
    {K(NODE_DEC_OP, 12, kANY), _vrkevalProc_DEC_OP_TST},

    // Date-time casts: DATE, TIME, TIMESTAMP.
    TO_COME(NODE_DTE_OP, 1, kANY),
    TO_COME(NODE_DTE_OP, 2, kANY),
    TO_COME(NODE_DTE_OP, 6, kANY),
    TO_COME(NODE_DTE_OP, 7, kANY),
    TO_COME(NODE_DTE_OP, 8, kANY),
    TO_COME(NODE_DTE_OP, 10, kANY),
    TO_COME(NODE_DTE_OP, 12, kANY),
    TO_COME(NODE_TME_OP, 11, kANY),
    TO_COME(NODE_TST_OP, 12, kANY),
    TO_COME(NODE_TST_OP, 10, 11),

    // Date and time parts: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, MICROSECOND, DAYS.
    TO_COME(NODE_YEA_OP, 7, kANY),
    TO_COME(NODE_YEA_OP, 8, kANY),
    TO_COME(NODE_YEA_OP, 10, kANY),
    TO_COME(NODE_YEA_OP, 12, kANY),
    TO_COME(NODE_YEA_OP, 3, kANY),
    TO_COME(NODE_MON_OP, 7, kANY),
    TO_COME(NODE_MON_OP, 8, kANY),
    TO_COME(NODE_MON_OP, 10, kANY),
    TO_COME(NODE_MON_OP, 12, kANY),
    TO_COME(NODE_MON_OP, 3, kANY),
    TO_COME(NODE_DAY_OP, 7, kANY),
    TO_COME(NODE_DAY_OP, 8, kANY),
    TO_COME(NODE_DAY_OP, 10, kANY),
    TO_COME(NODE_DAY_OP, 12, kANY),
    TO_COME(NODE_DAY_OP, 3, kANY),
    TO_COME(NODE_HOU_OP, 7, kANY),
    TO_COME(NODE_HOU_OP, 8, kANY),
    TO_COME(NODE_HOU_OP, 11, kANY),
    TO_COME(NODE_HOU_OP, 12, kANY),
    TO_COME(NODE_HOU_OP, 3, kANY),
    TO_COME(NODE_MIN_OP, 7, kANY),
    TO_COME(NODE_MIN_OP, 8, kANY),
    TO_COME(NODE_MIN_OP, 11, kANY),
    TO_COME(NODE_MIN_OP, 12, kANY),
    TO_COME(NODE_MIN_OP, 3, kANY),
    TO_COME(NODE_SEC_OP, 7, kANY),
    TO_COME(NODE_SEC_OP, 8, kANY),
    TO_COME(NODE_SEC_OP, 11, kANY),
    TO_COME(NODE_SEC_OP, 12, kANY),
    TO_COME(NODE_SEC_OP, 3, kANY),
    TO_COME(NODE_MIC_OP, 7, kANY),
    TO_COME(NODE_MIC_OP, 8, kANY),
    TO_COME(NODE_MIC_OP, 12, kANY),
    TO_COME(NODE_MIC_OP, 3, kANY),
    TO_COME(NODE_DAYS_OP, 7, kANY),
    TO_COME(NODE_DAYS_OP, 8, kANY),
    TO_COME(NODE_DAYS_OP, 10, kANY),
    TO_COME(NODE_DAYS_OP, 12, kANY),

    // Labelled durations and date-time differences.
    TO_COME(NODE_DUREE_OP, 1, 10),
    TO_COME(NODE_DUREE_OP, 2, 10),
    TO_COME(NODE_DUREE_OP, 1, 11),
    TO_COME(NODE_DUREE_OP, 2, 11),
    TO_COME(NODE_DUREE_OP, 1, 12),
    TO_COME(NODE_DUREE_OP, 2, 12),
    TO_COME(NODE_DUREE_OP, 3, 10),
    TO_COME(NODE_DUREE_OP, 3, 11),
    TO_COME(NODE_DUREE_OP, 3, 12),
    TO_COME(NODE_DUREE_OP, 10, 1),
    TO_COME(NODE_DUREE_OP, 10, 2),
    TO_COME(NODE_DUREE_OP, 10, 3),
    TO_COME(NODE_DUREE_OP, 11, 1),
    TO_COME(NODE_DUREE_OP, 11, 2),
    TO_COME(NODE_DUREE_OP, 11, 3),
    TO_COME(NODE_DUREE_OP, 12, 1),
    TO_COME(NODE_DUREE_OP, 12, 2),
    TO_COME(NODE_DUREE_OP, 12, 3),
    TO_COME(NODE_DIFFTEMPS_OP, 10, 10),
    TO_COME(NODE_DIFFTEMPS_OP, 11, 11),
    TO_COME(NODE_DIFFTEMPS_OP, 12, 12),

    // String functions: LENGTH, SUBSTR, STRIP, CONCAT, LEFT, RIGHT.
    TO_COME(NODE_LEN_OP, 7, kANY),
    TO_COME(NODE_LEN_OP, 8, kANY),
    TO_COME(NODE_LEN_OP, 13, kANY),
    TO_COME(NODE_LEN_OP, 14, kANY),
    TO_COME(NODE_LEN_OP, 1, kANY),
    TO_COME(NODE_LEN_OP, 2, kANY),
    TO_COME(NODE_LEN_OP, 6, kANY),
    TO_COME(NODE_LEN_OP, 5, kANY),
    TO_COME(NODE_LEN_OP, 3, kANY),
    TO_COME(NODE_LEN_OP, 10, kANY),
    TO_COME(NODE_LEN_OP, 11, kANY),
    TO_COME(NODE_LEN_OP, 12, kANY),
    TO_COME(NODE_SUBSTR_OP, 7, kANY),
    TO_COME(NODE_SUBSTR_OP, 8, kANY),
    TO_COME(NODE_SUBSTR_OP, 13, kANY),
    TO_COME(NODE_SUBSTR_OP, 14, kANY),
    TO_COME(NODE_STRIP_OP, 7, kANY),
    TO_COME(NODE_STRIP_OP, 8, kANY),
    TO_COME(NODE_STRIP_OP, 13, kANY),
    TO_COME(NODE_STRIP_OP, 14, kANY),
    TO_COME(NODE_CONCAT_OP, 7, 7),
    TO_COME(NODE_CONCAT_OP, 7, 8),
    TO_COME(NODE_CONCAT_OP, 8, 7),
    TO_COME(NODE_CONCAT_OP, 8, 8),
    TO_COME(NODE_CONCAT_OP, 13, 13),
    TO_COME(NODE_CONCAT_OP, 13, 14),
    TO_COME(NODE_CONCAT_OP, 14, 13),
    TO_COME(NODE_CONCAT_OP, 14, 14),
    TO_COME(NODE_LEFT_OP, 7, 1),
    TO_COME(NODE_LEFT_OP, 7, 2),
    TO_COME(NODE_LEFT_OP, 8, 1),
    TO_COME(NODE_LEFT_OP, 8, 2),
    TO_COME(NODE_RIGHT_OP, 7, 1),
    TO_COME(NODE_RIGHT_OP, 7, 2),
    TO_COME(NODE_RIGHT_OP, 8, 1),
    TO_COME(NODE_RIGHT_OP, 8, 2),

    // CHAR, DIGITS and HEX.
    TO_COME(NODE_CHR_OP, 7, kANY),
    TO_COME(NODE_CHR_OP, 8, kANY),
    TO_COME(NODE_CHR_OP, 1, kANY),
    TO_COME(NODE_CHR_OP, 2, kANY),
    TO_COME(NODE_CHR_OP, 6, kANY),
    TO_COME(NODE_CHR_OP, 3, kANY),
    TO_COME(NODE_CHR_OP, 10, kANY),
    TO_COME(NODE_CHR_OP, 11, kANY),
    TO_COME(NODE_CHR_OP, 12, kANY),
    TO_COME(NODE_CHR_OP, 5, kANY),
    TO_COME(NODE_DIG_OP, 1, kANY),
    TO_COME(NODE_DIG_OP, 2, kANY),
    TO_COME(NODE_DIG_OP, 6, kANY),
    TO_COME(NODE_DIG_OP, 3, kANY),
    TO_COME(NODE_HEX_OP, 7, kANY),
    TO_COME(NODE_HEX_OP, 8, kANY),
    TO_COME(NODE_HEX_OP, 1, kANY),
    TO_COME(NODE_HEX_OP, 2, kANY),
    TO_COME(NODE_HEX_OP, 6, kANY),
    TO_COME(NODE_HEX_OP, 3, kANY),
    TO_COME(NODE_HEX_OP, 5, kANY),
    TO_COME(NODE_HEX_OP, 13, kANY),
    TO_COME(NODE_HEX_OP, 14, kANY),

    // GRAPHIC, VARGRAPHIC, VARCHAR and code-page conversion.
    TO_COME(NODE_VARG_OP, 7, kANY),
    TO_COME(NODE_VARG_OP, 8, kANY),
    TO_COME(NODE_VARG_OP, 10, kANY),
    TO_COME(NODE_VARG_OP, 11, kANY),
    TO_COME(NODE_VARG_OP, 12, kANY),
    TO_COME(NODE_VARG_OP, 13, kANY),
    TO_COME(NODE_VARG_OP, 14, kANY),
    TO_COME(NODE_GRA_OP, 10, kANY),
    TO_COME(NODE_GRA_OP, 11, kANY),
    TO_COME(NODE_GRA_OP, 12, kANY),
    TO_COME(NODE_GRA_OP, 7, kANY),
    TO_COME(NODE_GRA_OP, 8, kANY),
    TO_COME(NODE_GRA_OP, 13, kANY),
    TO_COME(NODE_GRA_OP, 14, kANY),
    TO_COME(NODE_VARCHAR_OP, 7, kANY),
    TO_COME(NODE_VARCHAR_OP, 8, kANY),
    TO_COME(NODE_VARCHAR_OP, 13, kANY),
    TO_COME(NODE_VARCHAR_OP, 14, kANY),
    TO_COME(NODE_VARCHAR_OP, 10, kANY),
    TO_COME(NODE_VARCHAR_OP, 11, kANY),
    TO_COME(NODE_VARCHAR_OP, 12, kANY),
    TO_COME(NODE_CONVERSION_OP, 7, kANY),
    TO_COME(NODE_CONVERSION_OP, 8, kANY),
    TO_COME(NODE_CONVERSION_OP, 13, kANY),
    TO_COME(NODE_CONVERSION_OP, 14, kANY),

    {0, nullptr},
};

#undef K
#undef ROWS_II
#undef ROWS_IX
#undef ROWS_XI
#undef NUMERIC_ROWS
#undef TO_COME
#undef COMPARE_TO_COME

odict* gpdictEvalNodeProc = nullptr;

// Built once, before any fork, and only read afterwards. Sized for the whole
// table so that building it never rehashes. Rows without a procedure are keys
// still to come: they are left out, so that looking them up finds nothing.
int32_t _vrkevalInitProcDict()
{
    if (gpdictEvalNodeProc != nullptr)
        return 0;
    gpdictEvalNodeProc = odictCreate(1178, 80);
    if (gpdictEvalNodeProc == nullptr)
        return VRKEVAL_RC_NO_PROC;
    for (const vrkevalFuncDescriptor* prow = aevalFuncDescriptor; prow->ulKey != 0 || prow->proc != nullptr; prow++)
        if (prow->proc != nullptr)
            odictStore(gpdictEvalNodeProc, prow->ulKey, reinterpret_cast<uintptr_t>(prow->proc));
    return 0;
}

vrknodeProcEval _lookUp(uint32_t ulKey)
{
    return reinterpret_cast<vrknodeProcEval>(odictLoad(gpdictEvalNodeProc, ulKey));
}

int32_t _bind(VRKNODE* pnode)
{
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: pnode->procEval = _vrkevalProc_LoadCste; return 0;
    case NODE_VAR: pnode->procEval = _vrkevalProc_LoadVar; return 0;
    case NODE_OPRT: break;
    default: return 0;
    }
    bool boRightNode = pnode->right.pnode != nullptr && (pnode->usStatus & NODE_RIGHT_NOT) == 0;
    if (boRightNode) {
        int32_t iRc = _bind(pnode->right.pnode);
        if (iRc != 0)
            return iRc;
    }
    if (pnode->left.pnode != nullptr && (pnode->usStatus & NODE_LEFT_NOT) == 0) {
        int32_t iRc = _bind(pnode->left.pnode);
        if (iRc != 0)
            return iRc;
    }
    uint32_t ulLeft = (pnode->usStatus & NODE_LEFT_NOT) == 0 && pnode->left.pnode != nullptr
                          ? pnode->left.pnode->usCtrlType & 0xFF
                          : kANY;
    uint32_t ulRight = boRightNode ? pnode->right.pnode->usCtrlType & 0xFFu : kANY;
    vrknodeProcEval proc = nullptr;
    if (boRightNode)
        proc = _lookUp(_key(pnode->isAttr, ulLeft, ulRight));
    if (proc == nullptr)
        proc = _lookUp(_key(pnode->isAttr, ulLeft, kANY));
    if (proc == nullptr)
        proc = _lookUp(_key(pnode->isAttr, kANY, kANY));
    pnode->procEval = proc;
    if (proc != nullptr)
        return 0;
    // Continuation nodes carry further operands that their parent reads.
    if (pnode->isAttr < 0)
        return 0;
    if (boRightNode)
        OMSGS_TRACE("Proc eval not found: oper = %d, nodes = 0x%x,0x%x\n", pnode->isAttr, ulLeft, ulRight);
    else
        OMSGS_TRACE("Proc eval not found: oper = %d, nodes = 0x%x,NULL\n", pnode->isAttr, ulLeft);
    return VRKEVAL_RC_NO_PROC;
}

} // namespace

int32_t vrkevalDetermineNodeProc(VRKNODE* pnode)
{
    int32_t iRc = _vrkevalInitProcDict();
    if (iRc != 0 || pnode == nullptr)
        return iRc;
    return _bind(pnode);
}

// The SELECT checks bind through this module's procedure table.
static const int giBinder = vrknodeSetBinder(vrkevalDetermineNodeProc);
