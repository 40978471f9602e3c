// The lexer contexts of a SELECT text. The token codes are the grammar's own
// declarations (the header Bison writes from vrkdyacc.y), so the lexer and the
// parser cannot disagree on a code.
#include "vrkdyacc.h"
#include "vrkdyacc_tab.h"

#include "olex.h"

namespace {

// A keyword row pairs a spelling with a token code, and several spellings may share one code: CEIL
// and CEILING both give CEILING_KW, INT and INTEGER both give INTEGER_KW. Wrapped in olexKind with
// OLEX_ACT_RESET, the same kind also names the context that reads on after the word, as the SELECT
// and ORDER rows do.
constexpr uint32_t KW = OLEX_KIND_KEYWORD;
// Plus and minus are listed with this kind, not as operators, in both tables that have them.
constexpr uint32_t SEP = OLEX_KIND_SEPARATOR;
// The word CONCAT is a keyword row and || an operator row, yet both carry CONCAT_LX, so the
// grammar needs a single concatenation token.
constexpr uint32_t OPR = OLEX_KIND_OPERATOR;

// Builds the kind of a row that matches a whole class of lexemes instead of one spelling, which is
// why such rows have nullptr as their text. A class has to be listed in each context that should
// accept it: eLexeme_BIGINT is only in the expression and constant tables, eLexeme_MISC only in
// the expression table.
constexpr uint32_t _class(uint32_t ulKind)
{
    // The class flag and the lexeme number share one word, so the number must stay clear of the
    // flag's bits.
    return OLEX_KIND_CLASS | ulKind;
}

// The first word: SELECT opens the expression vocabulary.
const olexLDef alexDefDispath[] = {
    {SELECT_KW, olexKind(KW, OLEX_ACT_RESET, VRKDYACC_DB2_CTX), "SELECT"},
    {COMMA_LX, SEP, ","},
    {DOT_LX, SEP, "."},
    {PARCLOSE_LX, SEP, ")"},
    {PAROPEN_LX, SEP, "("},
    {SEMICOLON_LX, SEP, ";"},
    {MINUS_LX, SEP, "-"},
    {PLUS_LX, SEP, "+"},
    {CONCAT_LX, OPR, "||"},
    {DIF_LX, OPR, "<>"},
    {DIV_LX, OPR, "/"},
    {EQU_LX, OPR, "="},
    {IEQ_LX, OPR, "<="},
    {INF_LX, OPR, "<"},
    {MULT_LX, OPR, "*"},
    {SEQ_LX, OPR, ">="},
    {SUP_LX, OPR, ">"},
    {INTEGER_LX, _class(eLexeme_INTEGER), nullptr},
    {DECIMAL_LX, _class(eLexeme_DECIMAL), nullptr},
    {FLOAT_LX, _class(eLexeme_FLOAT), nullptr},
    {LITTERAL_LX, _class(eLexeme_STRING), nullptr},
    {DELIMITED_LX, _class(eLexeme_DELIMITED), nullptr},
    {IDENTIFIER_LX, _class(eLexeme_IDENTIFIER), nullptr},
    {ERROR_LX, _class(eLexeme_ERROR), nullptr},
    {0, 0, nullptr},
};

// Select list, FROM, WHERE and every expression. AS, ASC, DESC and SELECT are
// no keywords here; IF is one that no production takes.
const olexLDef alexDefDb2[] = {
    {ABS_KW, KW, "ABS"},
    {ALL_KW, KW, "ALL"},
    {AND_KW, KW, "AND"},
    {BETWEEN_KW, KW, "BETWEEN"},
    {BIGINT_KW, KW, "BIGINT"},
    {BY_KW, KW, "BY"},
    {CASE_KW, KW, "CASE"},
    {CEILING_KW, KW, "CEILING"},
    {CEILING_KW, KW, "CEIL"},
    {CHAR_KW, KW, "CHAR"},
    {CLUSTER_KW, KW, "CLUSTER"},
    {COALESCE_KW, KW, "COALESCE"},
    {CONCAT_LX, KW, "CONCAT"},
    {CURRENT_KW, KW, "CURRENT"},
    {DATE_KW, KW, "DATE"},
    {DAY_KW, KW, "DAY"},
    {DAYOFMONTH_KW, KW, "DAYOFMONTH"},
    {DAYOFWEEK_KW, KW, "DAYOFWEEK"},
    {DAYOFYEAR_KW, KW, "DAYOFYEAR"},
    {DAYS_KW, KW, "DAYS"},
    {DECIMAL_KW, KW, "DECIMAL"},
    {DECIMAL_KW, KW, "DEC"},
    {DIGITS_KW, KW, "DIGITS"},
    {DML_KW, KW, "DML"},
    {DOUBLE_KW, KW, "DOUBLE"},
    {DOUBLE_PRECISION_KW, KW, "DOUBLE_PRECISION"},
    {ELSE_KW, KW, "ELSE"},
    {END_KW, KW, "END"},
    {ESCAPE_KW, KW, "ESCAPE"},
    {EUR_KW, KW, "EUR"},
    {FLOAT_KW, KW, "FLOAT"},
    {FLOOR_KW, KW, "FLOOR"},
    {FROM_KW, KW, "FROM"},
    {GRAPHIC_KW, KW, "GRAPHIC"},
    {HEX_KW, KW, "HEX"},
    {HOUR_KW, KW, "HOUR"},
    {HOURS_KW, KW, "HOURS"},
    {IF_KW, KW, "IF"},
    {IFNULL_KW, KW, "IFNULL"},
    {IN_KW, KW, "IN"},
    {INTEGER_KW, KW, "INTEGER"},
    {INTEGER_KW, KW, "INT"},
    {IS_KW, KW, "IS"},
    {ISO_KW, KW, "ISO"},
    {JIS_KW, KW, "JIS"},
    {LEFT_KW, KW, "LEFT"},
    {LENGTH_KW, KW, "LENGTH"},
    {LIKE_KW, KW, "LIKE"},
    {LTRIM_KW, KW, "LTRIM"},
    {MICROSECOND_KW, KW, "MICROSECOND"},
    {MICROSECONDS_KW, KW, "MICROSECONDS"},
    {MIDNIGHT_SECONDS_KW, KW, "MIDNIGHT_SECONDS"},
    {MINUTE_KW, KW, "MINUTE"},
    {MINUTES_KW, KW, "MINUTES"},
    {MOD_KW, KW, "MOD"},
    {MONTH_KW, KW, "MONTH"},
    {MONTHS_KW, KW, "MONTHS"},
    {NOT_KW, KW, "NOT"},
    {NULL_KW, KW, "NULL"},
    {NULLIF_KW, KW, "NULLIF"},
    {ONLY_KW, KW, "ONLY"},
    {OR_KW, KW, "OR"},
    {ORDER_KW, olexKind(KW, OLEX_ACT_RESET, VRKDYACC_ORD_CTX), "ORDER"},
    {OUTER_KW, KW, "OUTER"},
    {QUARTER_KW, KW, "QUARTER"},
    {REAL_KW, KW, "REAL"},
    {RIGHT_KW, KW, "RIGHT"},
    {RTRIM_KW, KW, "RTRIM"},
    {SECOND_KW, KW, "SECOND"},
    {SECONDS_KW, KW, "SECONDS"},
    {SIGN_KW, KW, "SIGN"},
    {SMALLINT_KW, KW, "SMALLINT"},
    {STRIP_KW, KW, "STRIP"},
    {SUBSTR_KW, KW, "SUBSTR"},
    {THEN_KW, KW, "THEN"},
    {TIME_KW, KW, "TIME"},
    {TIMESTAMP_KW, KW, "TIMESTAMP"},
    {TRUNCATE_KW, KW, "TRUNCATE"},
    {USA_KW, KW, "USA"},
    {VALUE_KW, KW, "VALUE"},
    {VARCHAR_KW, KW, "VARCHAR"},
    {VARGRAPHIC_KW, KW, "VARGRAPHIC"},
    {WHEN_KW, KW, "WHEN"},
    {WHERE_KW, KW, "WHERE"},
    {YEAR_KW, KW, "YEAR"},
    {YEARS_KW, KW, "YEARS"},
    {COMMA_LX, SEP, ","},
    {DOT_LX, SEP, "."},
    {PARCLOSE_LX, SEP, ")"},
    {PAROPEN_LX, SEP, "("},
    {SEMICOLON_LX, SEP, ";"},
    {MINUS_LX, SEP, "-"},
    {PLUS_LX, SEP, "+"},
    {CONCAT_LX, OPR, "||"},
    {DIF_LX, OPR, "<>"},
    {DIV_LX, OPR, "/"},
    {EQU_LX, OPR, "="},
    {IEQ_LX, OPR, "<="},
    {INF_LX, OPR, "<"},
    {MULT_LX, OPR, "*"},
    {SEQ_LX, OPR, ">="},
    {SUP_LX, OPR, ">"},
    {INTEGER_LX, _class(eLexeme_INTEGER), nullptr},
    {BIGINT_LX, _class(eLexeme_BIGINT), nullptr},
    {DECIMAL_LX, _class(eLexeme_DECIMAL), nullptr},
    {FLOAT_LX, _class(eLexeme_FLOAT), nullptr},
    {LITTERAL_LX, _class(eLexeme_STRING), nullptr},
    {DELIMITED_LX, _class(eLexeme_DELIMITED), nullptr},
    {IDENTIFIER_LX, _class(eLexeme_IDENTIFIER), nullptr},
    {MISC_LX, _class(eLexeme_MISC), nullptr},
    {ERROR_LX, _class(eLexeme_ERROR), nullptr},
    {0, 0, nullptr},
};

// After ORDER, to the end of the text: keys and their directions only.
const olexLDef alexDefOrd[] = {
    {A_KW, KW, "A"},
    {ASC_KW, KW, "ASC"},
    {BY_KW, KW, "BY"},
    {CLUSTER_KW, KW, "CLUSTER"},
    {CLUSTERED_KW, KW, "CLUSTERED"},
    {D_KW, KW, "D"},
    {DESC_KW, KW, "DESC"},
    {COMMA_LX, SEP, ","},
    {DOT_LX, SEP, "."},
    {PARCLOSE_LX, SEP, ")"},
    {PAROPEN_LX, SEP, "("},
    {SEMICOLON_LX, SEP, ";"},
    {INTEGER_LX, _class(eLexeme_INTEGER), nullptr},
    {LITTERAL_LX, _class(eLexeme_STRING), nullptr},
    {DELIMITED_LX, _class(eLexeme_DELIMITED), nullptr},
    {IDENTIFIER_LX, _class(eLexeme_IDENTIFIER), nullptr},
    {ERROR_LX, _class(eLexeme_ERROR), nullptr},
    {0, 0, nullptr},
};

// Inside the parentheses of an IN list: constants, the comma and the closing
// parenthesis; no keyword and no operator.
const olexLDef alexDefConstant[] = {
    {COMMA_LX, SEP, ","},
    {PARCLOSE_LX, SEP, ")"},
    {SEMICOLON_LX, SEP, ";"},
    {INTEGER_LX, _class(eLexeme_INTEGER), nullptr},
    {BIGINT_LX, _class(eLexeme_BIGINT), nullptr},
    {DECIMAL_LX, _class(eLexeme_DECIMAL), nullptr},
    {FLOAT_LX, _class(eLexeme_FLOAT), nullptr},
    {LITTERAL_LX, _class(eLexeme_STRING), nullptr},
    {DELIMITED_LX, _class(eLexeme_DELIMITED), nullptr},
    {IDENTIFIER_LX, _class(eLexeme_IDENTIFIER), nullptr},
    {ERROR_LX, _class(eLexeme_ERROR), nullptr},
    {0, 0, nullptr},
};

// SELECT is the only keyword here, so FROM or ORDER means nothing special until SELECT has
// switched to the expression table. For SELECT C1 FROM T ORDER BY C1 DESC, the contexts run from
// this one to VRKDYACC_DB2_CTX at SELECT and to VRKDYACC_ORD_CTX at ORDER.
const olexContextDef lexDefDispath = {VRKDYACC_DISPATH_CTX, 0, 0x01FF, 0, 0, 0, 0, alexDefDispath};
// ORDER is the one row that leaves this context. As DESC has no keyword row here, a select item of
// that name arrives as IDENTIFIER_LX.
const olexContextDef lexDefDb2 = {VRKDYACC_DB2_CTX, 0, 0x25FF, 0, 0, 0, 0, alexDefDb2};
// No row leads back out, so a word such as FROM is a plain identifier from here on. A and D are
// keywords: a column named A is IDENTIFIER_LX in the select list but A_KW as a sort key, and the
// grammar has to allow for both.
const olexContextDef lexDefOrd = {VRKDYACC_ORD_CTX, 0, 0x00E9, 0, 0, 0, 0, alexDefOrd};
// No table row resets to this context, and none of its own rows leaves it, not even the closing
// parenthesis: entering and leaving must be requested outside the tables. While it is active, NULL
// or DATE comes out as IDENTIFIER_LX, not as its keyword.
const olexContextDef lexDefConstant = {VRKDYACC_CONSTANT_CTX, 0, 0x205F, 0, 0, 0, 0, alexDefConstant};

} // namespace

// The null entry ends the list, as the zero row ends each table, so a new context goes before it.
// Being const, the array is visible to other source files only if a header included above declares
// it extern.
const olexContextDef* const aplexContextDefDb2[] = {
    &lexDefDispath, &lexDefDb2, &lexDefOrd, &lexDefConstant, nullptr,
};
