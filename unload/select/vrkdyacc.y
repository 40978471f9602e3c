/* The SELECT text of a control statement: select list, FROM, WHERE and ORDER BY
 * parsed into atoms, column descriptors and expression trees. Whatever the
 * direct reader cannot evaluate sets the binding's unsupported flag, so that the
 * caller sends the SELECT to DB2 instead. The lexer contexts that deliver these
 * tokens are aplexContextDefDb2 (vrkdlex.cpp), built on the same declarations.
 */

%define api.prefix {vrkdyy}
%define api.pure full
%define parse.trace
%define parse.error custom
%locations
%define api.location.type {olexLocation}
%parse-param {oyacc* pyacc}
%lex-param {oyacc* pyacc}
%expect 0

%code requires {
#include "olex.h"

#include <cstdint>

struct ochar;
struct odec;
struct ochaine;
struct olist;
struct oyacc;
struct vrkatom;
struct VRKCOL;
struct VRKNODE;

/* The location is plain data: the parse stacks may grow by copying it. */
#define VRKDYYLTYPE_IS_TRIVIAL 1

/* A function keyword: its operator code and the name its messages print. */
struct vrkdyaccFunc {
    int32_t iCode;
    const char* pzcName;
};
}

%union {
    int32_t i;
    int64_t ll;
    double d;
    ochar* str;
    odec* dec;
    VRKNODE* node;
    VRKCOL* col;
    ochaine* chain;
    olist* consts;
    olist* atoms;
    vrkatom* atom;
    vrkdyaccFunc fn;
}

%code {
#include "vrkdyacc.h"

#include "oassert.h"
#include "ochaine.h"
#include "ochar.h"
#include "odecimal.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrknode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

OMSGS_MODULE("$GRAMDB", nullptr);

static int vrkdyylex(VRKDYYSTYPE* plval, VRKDYYLTYPE* plloc, oyacc* pyacc);
static void vrkdyyerror(VRKDYYLTYPE* plloc, oyacc* pyacc, const char* pzcMessage);
static int _vrkdyaccTrace(FILE* pfile, const char* pzcFormat, ...) __attribute__((format(printf, 2, 3)));
#define YYFPRINTF _vrkdyaccTrace

static void _vrkdyaccReject(oyacc* pyacc, bool boMark, const olexLocation* pfirst, const olexLocation* plast,
                            const char* pzcMessage, const char* pzcArg1 = nullptr, const char* pzcArg2 = nullptr);
static VRKNODE* _vrkdyaccOprt(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight, const olexLocation* pfirst,
                              const olexLocation* plast);
static VRKNODE* _vrkdyaccOprtRaw(int16_t isCode, VRKNODE* pnodeLeft, uint32_t ulRaw, const olexLocation* ploc);
static VRKNODE* _vrkdyaccColname(ochar* pcharName, const olexLocation* ploc);
static VRKNODE* _vrkdyaccNot(int32_t iNot, VRKNODE* pnode, const olexLocation* ploc);
static ochaine* _vrkdyaccColChain(uintptr_t ulData);
static vrkatom* _vrkdyaccChainAtom(int iToken, ochaine* pchaine, const olexLocation* pfirst, const olexLocation* plast);
static olist* _vrkdyaccAtomList();
static void _vrkdyaccAppendAtom(olist* plist, vrkatom* patom);
static void _vrkdyaccAppendConst(olist* plist, VRKNODE* pnode);
static vrkatom* _vrkdyaccAtomChar(const char* pname, ochar* pchar, const olexLocation* pfirst,
                                  const olexLocation* plast);
static void _vrkdyaccNoMemory();
static void _vrkdyaccDestroyCol(VRKCOL* pcol);
template <typename T> static T* _vrkdyaccMade(T* p);
static thread_local oyacc* _pyaccDyParse = nullptr;
/* The keywords the parser could take where it last met a syntax error, for
   the rejection that follows; empty when it wanted an expression or a name. */
static thread_local char _acDyExpected[160];
/* Where that syntax error stood (the look-ahead), for the caret; line 0 when
   no syntax error is pending. */
static thread_local olexLocation _locDyError;
/* A rejection was told in this parse: the syntax error rules that recovery
   reduces after it, token by token and clause by clause, are the same mistake
   and say no more. A check of its own (a constant, a literal) is always told. */
static thread_local bool _boDyTold = false;
/* The words and signs a text may have: past them it is no SELECT the direct
   reader takes, as every walk of an expression tree nests a call per level
   and a tree that long (a chain of operators, a list of constants) would run
   the stack out. The parse ends there and DB2 gets the text as written. */
static constexpr int32_t VRKDYACC_MAX_TOKENS = 20000;
static thread_local int32_t _iDyTokens = 0;
static void _vrkdyaccDestroyConsts(olist* plist);
static void _vrkdyaccDestroyAtoms(olist* plist);
static void _vrkdyaccAppendWhen(VRKNODE* pnodeFirst, VRKNODE* pnode);
static VRKNODE* _vrkdyaccDateTimeArg(oyacc* pyacc, VRKNODE* pnode, int iKind, const olexLocation* ploc);
static bool _vrkdyaccCheckDecimal(oyacc* pyacc, int32_t iPrecision, const olexLocation* plocPrecision,
                                  const int32_t* piScale, const olexLocation* plocScale, const ochar* pcharPoint,
                                  const olexLocation* plocPoint);
}

%initial-action {
    OASSERT(gapnameTotalToken[TOKEN_SELECT] != NULL);
    _pyaccDyParse = pyacc;
    _acDyExpected[0] = '\0';
    _locDyError = olexLocation{};
    _boDyTold = false;
    _iDyTokens = 0;
    /* The generator's trace costs a walk of the whole stack at every step: run
       it only while somebody reads it. */
    vrkdyydebug = omsgsIsSelected("$GRAMDB") ? 1 : 0;
}

%destructor { ocharDestroy($$); } <str>
%destructor { odecDestroy($$); } <dec>
%destructor { vrknodeDestroy($$); } <node>
%destructor { _vrkdyaccDestroyCol($$); } <col>
%destructor { ochaineDestroy($$); } <chain>
%destructor { _vrkdyaccDestroyConsts($$); } <consts>
%destructor { _vrkdyaccDestroyAtoms($$); } <atoms>
%destructor { vrkatomDestroy($$); } <atom>

/* The shared vocabulary. The codes are fixed: the lexer contexts return them. */
%token DEBUT_LISTE_TOKEN 258
%token OR_KW 259 AND_KW 260 NOT_KW 261
%token A_KW 262 ABS_KW 263 ALL_KW 264 ASC_KW 265 BETWEEN_KW 266 BIGINT_KW 267 BY_KW 268
%token CASE_KW 269 CEILING_KW 270 CHAR_KW 271 CLUSTER_KW 272 CLUSTERED_KW 273 COALESCE_KW 274
%token CURRENT_KW 275 D_KW 276 DATE_KW 277 DAY_KW 278 DAYOFMONTH_KW 279 DAYOFWEEK_KW 280
%token DAYOFYEAR_KW 281 DAYS_KW 282 DECIMAL_KW 283 DESC_KW 284 DIGITS_KW 285 DML_KW 286
%token DOUBLE_KW 287 DOUBLE_PRECISION_KW 288 ELSE_KW 289 END_KW 290 ESCAPE_KW 291 EUR_KW 292
%token FLOAT_KW 293 FLOOR_KW 294 FROM_KW 295 GRAPHIC_KW 296 HEX_KW 297 HOUR_KW 298 HOURS_KW 299
%token IF_KW 300 IFNULL_KW 301 IN_KW 302 INTEGER_KW 303 IS_KW 304 ISO_KW 305 JIS_KW 306
%token LEFT_KW 307 LENGTH_KW 308 LIKE_KW 309 LTRIM_KW 310 MICROSECOND_KW 311 MICROSECONDS_KW 312
%token MIDNIGHT_SECONDS_KW 313 MINUTE_KW 314 MINUTES_KW 315 MOD_KW 316 MONTH_KW 317 MONTHS_KW 318
%token NULL_KW 319 NULLIF_KW 320 ONLY_KW 321 ORDER_KW 322 OUTER_KW 323 QUARTER_KW 324 REAL_KW 325
%token RIGHT_KW 326 RTRIM_KW 327 SECOND_KW 328 SECONDS_KW 329 SELECT_KW 330 SIGN_KW 331
%token SMALLINT_KW 332 STRIP_KW 333 SUBSTR_KW 334 THEN_KW 335 TIME_KW 336 TIMESTAMP_KW 337
%token TRUNCATE_KW 338 USA_KW 339 VALUE_KW 340 VARCHAR_KW 341 VARGRAPHIC_KW 342 WHEN_KW 343
%token WHERE_KW 344 YEAR_KW 345 YEARS_KW 346
%token ZPARMS_KW 655
%token DIF_LX 656 SEQ_LX 657 SUP_LX 658 IEQ_LX 659 INF_LX 660 EQU_LX 661 MINUS_LX 662 PLUS_LX 663
%token CONCAT_LX 664 MULT_LX 665 DIV_LX 666 UPLUS_LX 667 UMINUS_LX 668 AMPERSTAND_LX 669
%token COMMA_LX 670 DOT_LX 671 PARCLOSE_LX 672 PAROPEN_LX 673 SEMICOLON_LX 674 DATA_LX 675 DDN_LX 676
%token <i> INTEGER_LX 677
%token <ll> BIGINT_LX 678
%token PERCENT_LX 679
%token <str> IDENTIFIER_LX 680
%token <d> FLOAT_LX 681
%token <dec> DECIMAL_LX 682
%token <str> LITTERAL_LX 683 DELIMITED_LX 684
%token STR_LX 685
%token <str> ERROR_LX 686 MISC_LX 687
%token FIN_LISTE_TOKEN 688

%left OR_KW
%left AND_KW
%precedence NOT_KW
%left PLUS_LX MINUS_LX
%left MULT_LX DIV_LX CONCAT_LX
%precedence UMINUS_LX

%type <atom> db2_select_clause db2_where_clause_opt db2_where_clause db2_orderby_clause_opt db2_orderby_clause
%type <chain> db2_column_specs db2_orderby_columns
%type <col> db2_column_spec db2_orderby_column
%type <str> db2_column_spec_name db2_identifier db2_special_identifier db2_scalaire_strip_last_arg
%type <atoms> db2_from_clause db2_table_spec
%type <i> db2_orderby_column_op db2_basic_predicate_op db2_not db2_special_registers_arg db2_time_label
%type <i> db2_scalaire_float_op db2_scalaire_char_format
%type <i> db2_error db2_error_list
%type <fn> db2_scalaire_mono_op db2_scalaire_bi_op
%type <consts> db2_in_list
%type <node> db2_search_condition db2_predicate db2_basic_predicate db2_between_predicate db2_in_predicate
%type <node> db2_like_predicate db2_null_predicate db2_expression db2_special_registers db2_labeled_duration
%type <node> db2_labeled_duration_arg db2_constant db2_colname db2_nullable_expression db2_next_expression
%type <node> db2_scalaire db2_scalaire_mono db2_scalaire_bi db2_scalaire_others db2_scalaire_float
%type <node> db2_scalaire_decimal db2_scalaire_timestamp db2_scalaire_coalesce db2_expression_coalesce
%type <node> db2_scalaire_substr db2_scalaire_left db2_scalaire_right db2_scalaire_strip db2_scalaire_ltrim
%type <node> db2_scalaire_rtrim db2_scalaire_char db2_scalaire_char_length db2_scalaire_varchar
%type <node> db2_scalaire_graphic db2_scalaire_vargraphic
%type <node> db2_case_expression db2_case_expression_cond db2_searched_whens db2_searched_when
%type <node> db2_simple_when db2_simple_when_details db2_simple_when_detail

%start root

%%

/* ---- Start symbol, error symbols ---------------------------------------- */

root:
    db2_select_clause
        {
            /* A SELECT without FROM: its atom has nobody to go to. */
            vrkatomDestroy($1);
        }
  | db2_select_clause db2_from_clause db2_where_clause_opt db2_orderby_clause_opt
        {
            olist* plist = $2;
            _vrkdyaccAppendAtom(plist, $1);
            if ($3 != NULL)
                _vrkdyaccAppendAtom(plist, $3);
            if ($4 != NULL) {
                oyaccSetUnsuported(pyacc, 1);
                _vrkdyaccAppendAtom(plist, $4);
            }
            pyacc->plistResult = plist;
        }
  | db2_error
        {
            /* Everything read so far was popped: read the whole text again as
               a search condition, in the expression vocabulary. A whole SELECT
               reduced before the error that led here is no result. */
            _vrkdyaccDestroyAtoms(pyacc->plistResult);
            pyacc->plistResult = NULL;
            ostreamPos pos;
            ostreamPosInit(&pos, pyacc->plex->pstream, @1.first_line, @1.first_column);
            ostreamSetPos(pyacc->plex->pstream, &pos);
            olexResetContext(pyacc->plex, VRKDYACC_DB2_CTX);
        }
    db2_search_condition
        {
            ostreamPos pos;
            ostreamPosInit(&pos, pyacc->plex->pstream, @3.last_line, @3.last_column);
            ostreamSetPos(pyacc->plex->pstream, &pos);
            /* The look-ahead, if any, is released when the parse returns. */
            vrknodeDestroy((VRKNODE*)pyacc->pResult);
            pyacc->pResult = $3;
            pyacc->pnameResult = gapnameTotalToken[TOKEN_WHERE];
            YYACCEPT;
        }
;

db2_error:
    error
        {
            /* The token the error met: a list tells by its first one what follows the text before it. */
            $$ = yychar;
            YYFPRINTF(stderr, "====== %d %d\n", yychar, VRKDYYEMPTY);
            if ((yychar == IDENTIFIER_LX || yychar == LITTERAL_LX || yychar == DELIMITED_LX || yychar == ERROR_LX
                 || yychar == MISC_LX) && yylval.str != NULL) {
                YYFPRINTF(stderr, "$$$$$ Purge!\n");
                ocharDestroy(yylval.str);
                yylval.str = NULL;
            } else if (yychar == DECIMAL_LX && yylval.dec != NULL) {
                YYFPRINTF(stderr, "$$$$$ Purge!\n");
                odecDestroy(yylval.dec);
                yylval.dec = NULL;
            }
            if (yychar != VRKDYYEOF && yychar != VRKDYYEMPTY) {
                yyclearin;
                yyerrok;
            }
        }
;

db2_error_list:
    db2_error
  | db2_error_list db2_error
;

db2_special_identifier:
    INTEGER_KW { $$ = oyccess(pyacc, &@1); }
  | DATE_KW { $$ = oyccess(pyacc, &@1); }
  | TIME_KW { $$ = oyccess(pyacc, &@1); }
  | YEAR_KW { $$ = oyccess(pyacc, &@1); }
  | MONTH_KW { $$ = oyccess(pyacc, &@1); }
  | DAY_KW { $$ = oyccess(pyacc, &@1); }
  | DAYOFMONTH_KW { $$ = oyccess(pyacc, &@1); }
  | HOUR_KW { $$ = oyccess(pyacc, &@1); }
  | MINUTE_KW { $$ = oyccess(pyacc, &@1); }
  | SECOND_KW { $$ = oyccess(pyacc, &@1); }
  | MICROSECOND_KW { $$ = oyccess(pyacc, &@1); }
  | DAYS_KW { $$ = oyccess(pyacc, &@1); }
  | LENGTH_KW { $$ = oyccess(pyacc, &@1); }
  | DIGITS_KW { $$ = oyccess(pyacc, &@1); }
  | HEX_KW { $$ = oyccess(pyacc, &@1); }
  | ABS_KW { $$ = oyccess(pyacc, &@1); }
  | CEILING_KW { $$ = oyccess(pyacc, &@1); }
  | DAYOFWEEK_KW { $$ = oyccess(pyacc, &@1); }
  | DAYOFYEAR_KW { $$ = oyccess(pyacc, &@1); }
  | FLOOR_KW { $$ = oyccess(pyacc, &@1); }
  | MIDNIGHT_SECONDS_KW { $$ = oyccess(pyacc, &@1); }
  | QUARTER_KW { $$ = oyccess(pyacc, &@1); }
  | REAL_KW { $$ = oyccess(pyacc, &@1); }
  | SIGN_KW { $$ = oyccess(pyacc, &@1); }
  | SMALLINT_KW { $$ = oyccess(pyacc, &@1); }
  | NULLIF_KW { $$ = oyccess(pyacc, &@1); }
  | MOD_KW { $$ = oyccess(pyacc, &@1); }
  | TRUNCATE_KW { $$ = oyccess(pyacc, &@1); }
  | FLOAT_KW { $$ = oyccess(pyacc, &@1); }
  | DOUBLE_PRECISION_KW { $$ = oyccess(pyacc, &@1); }
  | DOUBLE_KW { $$ = oyccess(pyacc, &@1); }
  | DECIMAL_KW { $$ = oyccess(pyacc, &@1); }
  | TIMESTAMP_KW { $$ = oyccess(pyacc, &@1); }
  | VALUE_KW { $$ = oyccess(pyacc, &@1); }
  | COALESCE_KW { $$ = oyccess(pyacc, &@1); }
  | IFNULL_KW { $$ = oyccess(pyacc, &@1); }
  | SUBSTR_KW { $$ = oyccess(pyacc, &@1); }
  | STRIP_KW { $$ = oyccess(pyacc, &@1); }
  | LTRIM_KW { $$ = oyccess(pyacc, &@1); }
  | RTRIM_KW { $$ = oyccess(pyacc, &@1); }
  | CHAR_KW { $$ = oyccess(pyacc, &@1); }
  | VARGRAPHIC_KW { $$ = oyccess(pyacc, &@1); }
  | ELSE_KW { $$ = oyccess(pyacc, &@1); }
  | END_KW { $$ = oyccess(pyacc, &@1); }
  | THEN_KW { $$ = oyccess(pyacc, &@1); }
  | BY_KW { $$ = oyccess(pyacc, &@1); }
  | CLUSTER_KW { $$ = oyccess(pyacc, &@1); }
  | BETWEEN_KW { $$ = oyccess(pyacc, &@1); }
  | DML_KW { $$ = oyccess(pyacc, &@1); }
  | ESCAPE_KW { $$ = oyccess(pyacc, &@1); }
  | EUR_KW { $$ = oyccess(pyacc, &@1); }
  | JIS_KW { $$ = oyccess(pyacc, &@1); }
  | ISO_KW { $$ = oyccess(pyacc, &@1); }
  | USA_KW { $$ = oyccess(pyacc, &@1); }
  | IN_KW { $$ = oyccess(pyacc, &@1); }
  | IS_KW { $$ = oyccess(pyacc, &@1); }
  | LIKE_KW { $$ = oyccess(pyacc, &@1); }
  | WHERE_KW { $$ = oyccess(pyacc, &@1); }
;

db2_nullable_expression:
    db2_expression
  | NULL_KW { $$ = _vrkdyaccMade(vrknodeCreateNull(&@1, &@1)); }
;

db2_next_expression:
    %empty { $$ = NULL; }
  | COMMA_LX db2_expression { $$ = $2; }
;

/* ---- Select list and FROM ---------------------------------------------- */

db2_all_opt:
    %empty
  | ALL_KW
;

db2_select_clause:
    SELECT_KW db2_all_opt MULT_LX
        {
            $$ = _vrkdyaccChainAtom(TOKEN_SELECT, _vrkdyaccColChain(VRKDYACC_SELECT_STAR), &@1, &@3);
        }
  | SELECT_KW db2_all_opt db2_column_specs
        {
            if ($3 != NULL) {
                $$ = _vrkdyaccChainAtom(TOKEN_SELECT, $3, &@1, &@3);
            } else {
                oyaccSetUnsuported(pyacc, 1);
                if (pyacc->iMaxRc < 8)
                    pyacc->iMaxRc = 8;
                $$ = NULL;
            }
        }
;

db2_column_specs:
    db2_column_spec
        {
            $$ = NULL;
            if ($1 != NULL) {
                $$ = _vrkdyaccColChain(0);
                if ($$ != NULL) {
                    ochaineAppend($$, $1);
                    vrkcolSetNumero($1, $$->iItemCount);
                } else {
                    _vrkdyaccDestroyCol($1);
                }
            }
        }
  | db2_column_specs COMMA_LX db2_column_spec
        {
            if ($1 != NULL && $3 != NULL) {
                ochaineAppend($1, $3);
                vrkcolSetNumero($3, $1->iItemCount);
                $$ = $1;
            } else {
                ochaineDestroy($1);
                _vrkdyaccDestroyCol($3);
                $$ = NULL;
            }
        }
  | db2_column_specs db2_error
        {
            _vrkdyaccReject(pyacc, true, &@2, &@2, vrku016e, "SELECT");
            ochaineDestroy($1);
            $$ = NULL;
        }
;

db2_column_spec:
    db2_expression db2_column_spec_name
        {
            $$ = _vrkdyaccMade(vrkcolCreate($2, 0, $1, 0));
            if ($$ == NULL) {
                ocharDestroy($2);
                vrknodeDestroy($1);
            }
        }
;

db2_column_spec_name:
    %empty { $$ = NULL; }
  | db2_identifier
;

db2_from_clause:
    FROM_KW db2_table_spec { $$ = $2; }
  | FROM_KW ONLY_KW PAROPEN_LX db2_table_spec PARCLOSE_LX
        {
            $$ = $4;
            _vrkdyaccReject(pyacc, true, &@1, &@2, vrku016e, "FROM ONLY()");
        }
  | FROM_KW OUTER_KW PAROPEN_LX db2_table_spec PARCLOSE_LX
        {
            $$ = $4;
            _vrkdyaccReject(pyacc, true, &@1, &@2, vrku016e, "FROM OUTER()");
        }
  | FROM_KW db2_table_spec db2_error_list
        {
            /* A correlation name or another table after it: DB2 runs the
               text, and the first table stays named, so that the catalog
               describes its columns for DB2's result as for any other. A
               name of more parts (A.B.C) names no table of ours. */
            if ($3 == DOT_LX) {
                _vrkdyaccDestroyAtoms($2);
                $$ = _vrkdyaccAtomList();
            } else
                $$ = $2;
            _vrkdyaccReject(pyacc, true, &@2, &@2, vrku016e, "FROM");
        }
;

db2_table_spec:
    db2_identifier
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $1, &@1, &@1));
        }
  | db2_identifier DOT_LX db2_identifier
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBQUALIFIER], $1, &@1, &@1));
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $3, &@3, &@3));
        }
  | MISC_LX
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $1, &@1, &@1));
            _vrkdyaccReject(pyacc, true, &@1, &@1, vrku016e, "FROM");
        }
  | MISC_LX DOT_LX MISC_LX
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBQUALIFIER], $1, &@1, &@1));
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $3, &@3, &@3));
            _vrkdyaccReject(pyacc, true, &@1, &@3, vrku016e, "FROM");
        }
  | db2_identifier DOT_LX MISC_LX
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBQUALIFIER], $1, &@1, &@1));
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $3, &@3, &@3));
            _vrkdyaccReject(pyacc, true, &@1, &@3, vrku016e, "FROM");
        }
  | MISC_LX DOT_LX db2_identifier
        {
            $$ = _vrkdyaccAtomList();
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBQUALIFIER], $1, &@1, &@1));
            _vrkdyaccAppendAtom($$, _vrkdyaccAtomChar(gapnameTotalToken[TOKEN_TBNAME], $3, &@3, &@3));
            _vrkdyaccReject(pyacc, true, &@1, &@3, vrku016e, "FROM");
        }
;

/* ---- ORDER BY ------------------------------------------------------------ */

db2_orderby_clause_opt:
    %empty { $$ = NULL; }
  | db2_orderby_clause
;

db2_orderby_clause:
    ORDER_KW db2_orderby_cluster
        {
            $$ = _vrkdyaccChainAtom(TOKEN_ORDER, _vrkdyaccColChain(1), &@1, &@2);
        }
  | db2_orderby db2_orderby_columns
        {
            $$ = _vrkdyaccChainAtom(TOKEN_ORDER, $2, &@1, &@2);
        }
  | ORDER_KW db2_error_list
        {
            _vrkdyaccReject(pyacc, false, &@1, &@2, vrku014e, "ORDER", "BY,CLUSTER(ED)");
            $$ = NULL;
            YYABORT;
        }
;

db2_orderby_cluster:
    CLUSTER_KW
  | CLUSTERED_KW
;

db2_orderby:
    ORDER_KW BY_KW
;

db2_orderby_columns:
    db2_orderby_column
        {
            $$ = _vrkdyaccColChain(0);
            if ($$ == NULL)
                _vrkdyaccDestroyCol($1);
            else if ($1 != NULL)
                ochaineAppend($$, $1);
        }
  | db2_orderby_columns COMMA_LX db2_orderby_column
        {
            $$ = $1;
            if ($$ == NULL)
                _vrkdyaccDestroyCol($3);
            else if ($3 != NULL)
                ochaineAppend($$, $3);
        }
;

db2_orderby_column:
    db2_identifier db2_orderby_column_op
        {
            $$ = _vrkdyaccMade(vrkcolCreate($1, 0, NULL, (uint16_t)$2));
            if ($$ == NULL)
                ocharDestroy($1);
        }
  | INTEGER_LX db2_orderby_column_op { $$ = _vrkdyaccMade(vrkcolCreate(NULL, $1, NULL, (uint16_t)$2)); }
  | db2_error_list
        {
            _vrkdyaccReject(pyacc, false, &@1, &@1, vrku022e);
            $$ = NULL;
        }
;

db2_orderby_column_op:
    %empty { $$ = COL_ORDER_ASC; }
  | ASC_KW { $$ = COL_ORDER_ASC; }
  | A_KW { $$ = COL_ORDER_ASC; }
  | DESC_KW { $$ = COL_ORDER_DESC; }
  | D_KW { $$ = COL_ORDER_DESC; }
;

/* ---- Search conditions ---------------------------------------------------- */

db2_where_clause_opt:
    %empty { $$ = NULL; }
  | db2_where_clause
;

db2_where_clause:
    WHERE_KW db2_search_condition
        {
            $$ = _vrkdyaccMade(vrkatomCreate(gapnameTotalToken[TOKEN_WHERE], AT_VRKNODE, 0, (uintptr_t)$2, &@1, &@2));
            if ($$ == NULL)
                vrknodeDestroy($2);
        }
  | WHERE_KW db2_error_list
        {
            _vrkdyaccReject(pyacc, true, &@2, &@2, vrku016e, "WHERE");
            $$ = NULL;
            YYABORT;
        }
;

db2_search_condition:
    PAROPEN_LX db2_search_condition PARCLOSE_LX { $$ = $2; }
  | PAROPEN_LX db2_search_condition db2_error
        {
            _vrkdyaccReject(pyacc, false, &@3, &@3, vrku026e);
            $$ = $2;
        }
  | db2_predicate
  | NOT_KW db2_search_condition { $$ = _vrkdyaccOprt(NODE_NOT_OP, $2, NULL, &@1, &@1); }
  | db2_search_condition AND_KW db2_search_condition { $$ = _vrkdyaccOprt(NODE_AND_OP, $1, $3, &@2, &@2); }
  | db2_search_condition OR_KW db2_search_condition { $$ = _vrkdyaccOprt(NODE_OR_OP, $1, $3, &@2, &@2); }
;

db2_predicate:
    db2_basic_predicate
  | db2_between_predicate
  | db2_in_predicate
  | db2_like_predicate
  | db2_null_predicate
;

db2_basic_predicate_op:
    EQU_LX { $$ = NODE_EQU_OP; }
  | SUP_LX { $$ = NODE_SUP_OP; }
  | SEQ_LX { $$ = NODE_SEG_OP; }
  | INF_LX { $$ = NODE_INF_OP; }
  | IEQ_LX { $$ = NODE_IEG_OP; }
  | DIF_LX { $$ = NODE_DIFF_OP; }
;

db2_basic_predicate:
    db2_expression db2_basic_predicate_op db2_expression
        {
            $$ = _vrkdyaccOprt((int16_t)$2, $1, $3, &@2, &@2);
        }
;

db2_not:
    %empty { $$ = 0; }
  | NOT_KW { $$ = 1; }
;

db2_between_predicate:
    db2_expression db2_not BETWEEN_KW db2_expression AND_KW db2_expression
        {
            /* The tested value is copied so that the two comparisons never share a node. */
            VRKNODE* pnodeCopy = vrknodeClone($1);
            VRKNODE* pnodeLow = _vrkdyaccOprt(NODE_SEG_OP, $1, $4, &@3, &@5);
            VRKNODE* pnodeHigh = _vrkdyaccOprt(NODE_IEG_OP, pnodeCopy, $6, &@3, &@5);
            $$ = _vrkdyaccNot($2, _vrkdyaccOprt(NODE_AND_OP, pnodeLow, pnodeHigh, &@3, &@5), &@2);
        }
  | db2_expression db2_not BETWEEN_KW db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku016e, "BETWEEN");
            vrknodeDestroy($1);
            vrknodeDestroy($4);
            $$ = NULL;
        }
;

db2_in_predicate:
    db2_expression db2_not IN_KW PAROPEN_LX db2_in_predicate_push db2_in_list PARCLOSE_LX
        {
            olexPullCurrentContext(pyacc->plex);
            VRKNODE* pnodeList = NULL;
            if ($6 != NULL) {
                pnodeList = _vrkdyaccMade(vrknodeCreateFromListRef($6, NODE_RIGHT));
                olistDestroy($6);
            }
            $$ = _vrkdyaccNot($2, _vrkdyaccOprt(NODE_IN_OP, $1, pnodeList, &@3, &@7), &@2);
        }
  | db2_expression db2_not IN_KW PAROPEN_LX db2_in_predicate_push db2_in_list db2_error
        {
            olexPullCurrentContext(pyacc->plex);
            _vrkdyaccReject(pyacc, true, &@4, &@7, vrku016e, "IN()");
            vrknodeDestroy($1);
            _vrkdyaccDestroyConsts($6);
            $$ = NULL;
            YYABORT;
        }
  | db2_expression db2_not IN_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku026e);
            vrknodeDestroy($1);
            $$ = NULL;
            YYABORT;
        }
;

db2_in_predicate_push:
    %empty { olexPushCurrentContext(pyacc->plex, VRKDYACC_CONSTANT_CTX); }
;

db2_in_list:
    db2_constant
        {
            $$ = _vrkdyaccMade(olistCreateRef(NULL, NULL));
            _vrkdyaccAppendConst($$, $1);
        }
  | db2_in_list COMMA_LX db2_constant
        {
            $$ = $1;
            if ($$ != NULL)
                _vrkdyaccAppendConst($$, $3);
            else
                vrknodeDestroy($3);
        }
  | db2_in_list COMMA_LX db2_error
        {
            _vrkdyaccReject(pyacc, true, &@3, &@3, vrku033e);
            _vrkdyaccDestroyConsts($1);
            $$ = NULL;
        }
  | db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@1, vrku033e);
            $$ = NULL;
        }
;

db2_like_predicate:
    db2_expression db2_not LIKE_KW db2_constant
        {
            $$ = _vrkdyaccNot($2, _vrkdyaccOprt(NODE_LIKE_OP, $1, $4, &@3, &@3), &@2);
        }
  | db2_expression db2_not LIKE_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@3, &@3, vrku033e);
            vrknodeDestroy($1);
            $$ = NULL;
        }
  | db2_expression db2_not LIKE_KW db2_constant ESCAPE_KW db2_constant
        {
            VRKNODE* pnodeEscape = _vrkdyaccOprt(NODE_LIKE_ESCAPE_OP, $4, $6, &@5, &@5);
            $$ = _vrkdyaccNot($2, _vrkdyaccOprt(NODE_LIKE_OP, $1, pnodeEscape, &@3, &@3), &@2);
        }
  | db2_expression db2_not LIKE_KW db2_constant ESCAPE_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@6, &@6, vrku033e);
            vrknodeDestroy($1);
            vrknodeDestroy($4);
            $$ = NULL;
        }
;

db2_null_predicate:
    db2_expression IS_KW db2_not NULL_KW
        {
            $$ = _vrkdyaccNot($3, _vrkdyaccOprt(NODE_IS_OP, $1, NULL, &@2, &@4), &@3);
        }
  | db2_expression IS_KW db2_not db2_error
        {
            /* An absent NOT has an empty span at the end of IS: start there. */
            olexLocation loc = @3;
            if ($3 == 0) {
                loc.first_line = @2.first_line;
                loc.first_column = @2.first_column;
            }
            _vrkdyaccReject(pyacc, true, &loc, &@3, vrku014e, "IS", "NULL, NOT NULL");
            vrknodeDestroy($1);
            $$ = NULL;
        }
;

/* ---- Expressions ------------------------------------------------------------ */

db2_expression:
    db2_scalaire
  | PAROPEN_LX db2_expression PARCLOSE_LX { $$ = $2; }
  | PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@2, vrku026e);
            vrknodeDestroy($2);
            $$ = NULL;
            YYABORT;
        }
  | db2_expression PLUS_LX db2_labeled_duration
        {
            $$ = _vrkdyaccOprt(NODE_DUREE_OP, _vrkdyaccDateTimeArg(pyacc, $1, 0, &@1), $3, &@2, &@2);
        }
  | db2_expression PLUS_LX db2_expression { $$ = _vrkdyaccOprt(NODE_PLS_OP, $1, $3, &@2, &@2); }
  | db2_expression MINUS_LX db2_labeled_duration
        {
            if ($3 != NULL)
                $3->right.ulValue |= VRKDYACC_DUREE_SUBTRACT;
            $$ = _vrkdyaccOprt(NODE_DUREE_OP, _vrkdyaccDateTimeArg(pyacc, $1, 0, &@1), $3, &@2, &@2);
        }
  | db2_expression MINUS_LX db2_expression { $$ = _vrkdyaccOprt(NODE_MNS_OP, $1, $3, &@2, &@2); }
  | db2_labeled_duration PLUS_LX db2_expression
        {
            $$ = _vrkdyaccOprt(NODE_DUREE_OP, _vrkdyaccDateTimeArg(pyacc, $3, 0, &@3), $1, &@2, &@2);
        }
  | db2_expression MULT_LX db2_expression { $$ = _vrkdyaccOprt(NODE_MLT_OP, $1, $3, &@2, &@2); }
  | db2_expression DIV_LX db2_expression { $$ = _vrkdyaccOprt(NODE_DIV_OP, $1, $3, &@2, &@2); }
  | db2_expression CONCAT_LX db2_expression { $$ = _vrkdyaccOprt(NODE_CONCAT_OP, $1, $3, &@2, &@2); }
  | CONCAT_LX PAROPEN_LX db2_expression COMMA_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_CONCAT_OP, $3, $5, &@1, &@1);
        }
  | MINUS_LX db2_expression %prec UMINUS_LX { $$ = _vrkdyaccOprt(NODE_MNSU_OP, $2, NULL, &@1, &@1); }
  | PLUS_LX db2_expression %prec UMINUS_LX { $$ = $2; }
  | db2_colname
  | db2_constant
  | db2_case_expression
  | db2_special_registers
  | db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@1, vrku016e, "expression");
            $$ = NULL;
        }
;

db2_special_registers_arg:
    DATE_KW { $$ = NODE_CTDTE; }
  | TIME_KW { $$ = NODE_CTTME; }
  | TIMESTAMP_KW { $$ = NODE_CTTST; }
;

db2_special_registers:
    CURRENT_KW db2_special_registers_arg { $$ = _vrkdyaccMade(vrknodeCreateCurrent((int16_t)$2)); }
  | CURRENT_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@2, &@2, vrku014e, "CURRENT", "DATE, TIME, TIMESTAMP");
            $$ = NULL;
        }
;

db2_labeled_duration_arg:
    db2_colname
  | db2_constant
  | db2_scalaire
  | PAROPEN_LX db2_expression PARCLOSE_LX { $$ = $2; }
;

db2_labeled_duration:
    db2_labeled_duration_arg db2_time_label
        {
            $$ = _vrkdyaccOprtRaw(NODE_CONT_DUREE_OP, $1, (uint32_t)$2, &@2);
        }
;

db2_time_label:
    YEARS_KW { $$ = VRKDYACC_UNIT_YEARS; }
  | YEAR_KW { $$ = VRKDYACC_UNIT_YEARS; }
  | MONTHS_KW { $$ = VRKDYACC_UNIT_MONTHS; }
  | MONTH_KW { $$ = VRKDYACC_UNIT_MONTHS; }
  | DAYS_KW { $$ = VRKDYACC_UNIT_DAYS; }
  | DAY_KW { $$ = VRKDYACC_UNIT_DAYS; }
  | HOURS_KW { $$ = VRKDYACC_UNIT_HOURS; }
  | HOUR_KW { $$ = VRKDYACC_UNIT_HOURS; }
  | MINUTES_KW { $$ = VRKDYACC_UNIT_MINUTES; }
  | MINUTE_KW { $$ = VRKDYACC_UNIT_MINUTES; }
  | SECONDS_KW { $$ = VRKDYACC_UNIT_SECONDS; }
  | SECOND_KW { $$ = VRKDYACC_UNIT_SECONDS; }
  | MICROSECONDS_KW { $$ = VRKDYACC_UNIT_MICROSECONDS; }
  | MICROSECOND_KW { $$ = VRKDYACC_UNIT_MICROSECONDS; }
;

db2_constant:
    INTEGER_LX { $$ = _vrkdyaccMade(vrknodeCreateInteger($1, &@1, &@1)); }
  | BIGINT_LX { $$ = _vrkdyaccMade(vrknodeCreateBigint($1, &@1, &@1)); }
  | FLOAT_LX { $$ = _vrkdyaccMade(vrknodeCreateFloat($1, &@1, &@1)); }
  | DECIMAL_LX { $$ = _vrkdyaccMade(vrknodeCreateDecimal($1, &@1, &@1)); }
  | LITTERAL_LX
        {
            $$ = vrknodeCreateLitteral($1, &@1, &@1);
            /* A text too long for a constant is refused, not lost to memory. */
            if ($$ == NULL && $1 != NULL && $1->iSizeUsed <= 32767)
                _vrkdyaccNoMemory();
            ocharDestroy($1);
        }
;

db2_colname:
    db2_identifier { $$ = _vrkdyaccColname($1, &@1); }
  | db2_special_identifier { $$ = _vrkdyaccColname($1, &@1); }
;

db2_identifier:
    IDENTIFIER_LX
  | DELIMITED_LX
;

/* ---- Scalar functions ------------------------------------------------------- */

db2_scalaire:
    db2_scalaire_mono
  | db2_scalaire_bi
  | db2_scalaire_others
;

db2_scalaire_mono:
    db2_scalaire_mono_op PAROPEN_LX db2_expression PARCLOSE_LX
        {
            VRKNODE* pnodeArg = $3;
            if ($1.iCode == NODE_DTE_OP)
                pnodeArg = _vrkdyaccDateTimeArg(pyacc, pnodeArg, NODE_CTDTE, &@3);
            else if ($1.iCode == NODE_TME_OP)
                pnodeArg = _vrkdyaccDateTimeArg(pyacc, pnodeArg, NODE_CTTME, &@3);
            $$ = _vrkdyaccOprt((int16_t)$1.iCode, pnodeArg, NULL, &@1, &@1);
        }
  | db2_scalaire_mono_op PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@3, vrku016e, $1.pzcName);
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_mono_op:
    INTEGER_KW { $$ = vrkdyaccFunc{NODE_INT_OP, "INTEGER"}; }
  | BIGINT_KW { $$ = vrkdyaccFunc{NODE_BIGINT_OP, "BIGINT"}; }
  | DATE_KW { $$ = vrkdyaccFunc{NODE_DTE_OP, "DATE"}; }
  | TIME_KW { $$ = vrkdyaccFunc{NODE_TME_OP, "TIME"}; }
  | YEAR_KW { $$ = vrkdyaccFunc{NODE_YEA_OP, "YEAR"}; }
  | MONTH_KW { $$ = vrkdyaccFunc{NODE_MON_OP, "MONTH"}; }
  | DAY_KW { $$ = vrkdyaccFunc{NODE_DAY_OP, "DAY"}; }
  | DAYOFMONTH_KW { $$ = vrkdyaccFunc{NODE_DAYOFMONTH_OP, "DAYOFMONTH"}; }
  | HOUR_KW { $$ = vrkdyaccFunc{NODE_HOU_OP, "HOUR"}; }
  | MINUTE_KW { $$ = vrkdyaccFunc{NODE_MIN_OP, "MINUTE"}; }
  | SECOND_KW { $$ = vrkdyaccFunc{NODE_SEC_OP, "SECOND"}; }
  | MICROSECOND_KW { $$ = vrkdyaccFunc{NODE_MIC_OP, "MICROSECOND"}; }
  | DAYS_KW { $$ = vrkdyaccFunc{NODE_DAYS_OP, "DAYS"}; }
  | LENGTH_KW { $$ = vrkdyaccFunc{NODE_LEN_OP, "LENGTH"}; }
  | DIGITS_KW { $$ = vrkdyaccFunc{NODE_DIG_OP, "DIGITS"}; }
  | HEX_KW { $$ = vrkdyaccFunc{NODE_HEX_OP, "HEX"}; }
  | ABS_KW { $$ = vrkdyaccFunc{NODE_ABS_OP, "ABS"}; }
  | CEILING_KW { $$ = vrkdyaccFunc{NODE_CEIL_OP, "CEILING"}; }
  | DAYOFWEEK_KW { $$ = vrkdyaccFunc{NODE_DAYOFWEEK_OP, "DAYOFWEEK"}; }
  | DAYOFYEAR_KW { $$ = vrkdyaccFunc{NODE_DAYOFYEAR_OP, "DAYOFYEAR"}; }
  | FLOOR_KW { $$ = vrkdyaccFunc{NODE_FLOOR_OP, "FLOOR"}; }
  | MIDNIGHT_SECONDS_KW { $$ = vrkdyaccFunc{NODE_MNSECONDS_OP, "MIDNIGHT_SECONDS"}; }
  | QUARTER_KW { $$ = vrkdyaccFunc{NODE_QUARTER_OP, "QUARTER"}; }
  | REAL_KW { $$ = vrkdyaccFunc{NODE_REAL_OP, "REAL"}; }
  | SIGN_KW { $$ = vrkdyaccFunc{NODE_SIGN_OP, "SIGN"}; }
  | SMALLINT_KW { $$ = vrkdyaccFunc{NODE_SMINT_OP, "SMALLINT"}; }
;

db2_scalaire_bi:
    db2_scalaire_bi_op PAROPEN_LX db2_expression COMMA_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt((int16_t)$1.iCode, $3, $5, &@1, &@1);
        }
  | db2_scalaire_bi_op PAROPEN_LX db2_expression COMMA_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@6, vrku016e, $1.pzcName);
            vrknodeDestroy($3);
            vrknodeDestroy($5);
            $$ = NULL;
            YYABORT;
        }
  | db2_scalaire_bi_op PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "COMMA");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_bi_op:
    NULLIF_KW { $$ = vrkdyaccFunc{NODE_NUL_OP, "NULLIF"}; }
  | MOD_KW { $$ = vrkdyaccFunc{NODE_MOD_OP, "MOD"}; }
  | TRUNCATE_KW { $$ = vrkdyaccFunc{NODE_TRUNC_OP, "TRUNCATE"}; }
;

db2_scalaire_others:
    db2_scalaire_float
  | db2_scalaire_decimal
  | db2_scalaire_timestamp
  | db2_scalaire_coalesce
  | db2_scalaire_substr
  | db2_scalaire_left
  | db2_scalaire_right
  | db2_scalaire_strip
  | db2_scalaire_ltrim
  | db2_scalaire_rtrim
  | db2_scalaire_char
  | db2_scalaire_varchar
  | db2_scalaire_graphic
  | db2_scalaire_vargraphic
;

db2_scalaire_float_op:
    FLOAT_KW { $$ = 8; }
  | DOUBLE_KW { $$ = 8; }
  | DOUBLE_PRECISION_KW { $$ = 8; }
;

db2_scalaire_float:
    db2_scalaire_float_op PAROPEN_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprtRaw(NODE_FLT_OP, $3, (uint32_t)$1, &@1);
        }
  | db2_scalaire_float_op PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "CLOSE PARENTHESIS");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_decimal:
    DECIMAL_KW PAROPEN_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprtRaw(NODE_DEC_OP, $3, 0xFF00, &@1);
        }
  | DECIMAL_KW PAROPEN_LX db2_expression COMMA_LX INTEGER_LX PARCLOSE_LX
        {
            $$ = NULL;
            if (_vrkdyaccCheckDecimal(pyacc, $5, &@5, NULL, NULL, NULL, NULL))
                $$ = _vrkdyaccOprtRaw(NODE_DEC_OP, $3, (uint32_t)$5 << 8, &@1);
            else
                vrknodeDestroy($3);
        }
  | DECIMAL_KW PAROPEN_LX db2_expression COMMA_LX INTEGER_LX COMMA_LX INTEGER_LX PARCLOSE_LX
        {
            $$ = NULL;
            if (_vrkdyaccCheckDecimal(pyacc, $5, &@5, &$7, &@7, NULL, NULL))
                $$ = _vrkdyaccOprtRaw(NODE_DEC_OP, $3, (uint32_t)$5 << 8 | (uint32_t)$7, &@1);
            else
                vrknodeDestroy($3);
        }
  | DECIMAL_KW PAROPEN_LX db2_expression COMMA_LX INTEGER_LX COMMA_LX INTEGER_LX COMMA_LX LITTERAL_LX
    PARCLOSE_LX
        {
            $$ = NULL;
            if (_vrkdyaccCheckDecimal(pyacc, $5, &@5, &$7, &@7, $9, &@9)) {
                /* The point character goes in as a signed byte, as the check reads it. */
                int32_t iPoint = $9->iSizeUsed > 0 ? (signed char)ocharGetBuffer($9)[0] : 0;
                uint32_t ulRaw = (uint32_t)iPoint << 16 | (uint32_t)$5 << 8 | (uint32_t)$7;
                $$ = _vrkdyaccOprtRaw(NODE_DEC_OP, $3, ulRaw, &@1);
            } else {
                vrknodeDestroy($3);
            }
            ocharDestroy($9);
        }
  | DECIMAL_KW PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "CLOSE PARENTHESIS OR COMMA");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
  | DECIMAL_KW PAROPEN_LX db2_expression COMMA_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@6, &@6, vrku070e, "CLOSE PARENTHESIS OR COMMA");
            vrknodeDestroy($3);
            vrknodeDestroy($5);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_timestamp:
    TIMESTAMP_KW PAROPEN_LX db2_expression db2_next_expression PARCLOSE_LX
        {
            VRKNODE* pnodeFirst;
            VRKNODE* pnodeSecond = $4;
            if (pnodeSecond == NULL) {
                pnodeFirst = _vrkdyaccDateTimeArg(pyacc, $3, NODE_CTTST, &@3);
            } else {
                pnodeFirst = _vrkdyaccDateTimeArg(pyacc, $3, NODE_CTDTE, &@3);
                pnodeSecond = _vrkdyaccDateTimeArg(pyacc, pnodeSecond, NODE_CTTME, &@4);
            }
            $$ = _vrkdyaccOprt(NODE_TST_OP, pnodeFirst, pnodeSecond, &@1, &@1);
        }
  | TIMESTAMP_KW PAROPEN_LX db2_expression db2_next_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@5, &@5, vrku070e, "CLOSE PARENTHESIS");
            vrknodeDestroy($3);
            vrknodeDestroy($4);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_coalesce_op:
    VALUE_KW
  | COALESCE_KW
;

db2_scalaire_coalesce:
    db2_scalaire_coalesce_op PAROPEN_LX db2_expression COMMA_LX db2_expression_coalesce PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_VAL_OP, $3, $5, &@1, &@1);
        }
  | IFNULL_KW PAROPEN_LX db2_expression COMMA_LX db2_expression PARCLOSE_LX
        {
            VRKNODE* pnodeCont = _vrkdyaccOprt(NODE_CONT_VAL_OP, $5, NULL, &@3, &@3);
            $$ = _vrkdyaccOprt(NODE_VAL_OP, $3, pnodeCont, &@1, &@1);
        }
;

db2_expression_coalesce:
    db2_expression { $$ = _vrkdyaccOprt(NODE_CONT_VAL_OP, $1, NULL, &@1, &@1); }
  | db2_expression COMMA_LX db2_expression_coalesce
        {
            $$ = _vrkdyaccOprt(NODE_CONT_VAL_OP, $1, $3, &@1, &@1);
        }
;

db2_scalaire_substr:
    SUBSTR_KW PAROPEN_LX db2_expression COMMA_LX db2_expression db2_next_expression PARCLOSE_LX
        {
            VRKNODE* pnodeCont = _vrkdyaccOprt(NODE_CONT_VAL_OP, $5, $6, &@1, &@1);
            $$ = _vrkdyaccOprt(NODE_SUBSTR_OP, $3, pnodeCont, &@1, &@1);
        }
  | SUBSTR_KW PAROPEN_LX db2_expression COMMA_LX db2_expression db2_next_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@6, &@6, vrku016e, "SUBSTR()");
            vrknodeDestroy($3);
            vrknodeDestroy($5);
            vrknodeDestroy($6);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_left:
    LEFT_KW PAROPEN_LX db2_expression COMMA_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_LEFT_OP, $3, $5, &@1, &@1);
        }
  | LEFT_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@1, vrku070e, "OPEN PARENTHESIS");
            $$ = NULL;
            YYABORT;
        }
  | LEFT_KW PAROPEN_LX db2_expression COMMA_LX db2_expression db2_next_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@6, &@6, vrku016e, "LEFT()");
            vrknodeDestroy($3);
            vrknodeDestroy($5);
            vrknodeDestroy($6);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_right:
    RIGHT_KW PAROPEN_LX db2_expression COMMA_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_RIGHT_OP, $3, $5, &@1, &@1);
        }
  | RIGHT_KW db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@1, vrku070e, "OPEN PARENTHESIS");
            $$ = NULL;
            YYABORT;
        }
  | RIGHT_KW PAROPEN_LX db2_expression COMMA_LX db2_expression db2_next_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@6, &@6, vrku016e, "RIGHT()");
            vrknodeDestroy($3);
            vrknodeDestroy($5);
            vrknodeDestroy($6);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_strip_last_arg:
    %empty { $$ = NULL; }
  | COMMA_LX LITTERAL_LX { $$ = $2; }
;

db2_scalaire_strip:
    STRIP_KW PAROPEN_LX db2_expression PARCLOSE_LX
        {
            $$ = NULL;
            vrknodeDestroy($3);
            _vrkdyaccReject(pyacc, true, &@1, &@4, vrku016e, "STRIP()");
        }
  | STRIP_KW PAROPEN_LX db2_expression COMMA_LX IDENTIFIER_LX db2_scalaire_strip_last_arg PARCLOSE_LX
        {
            $$ = NULL;
            vrknodeDestroy($3);
            ocharDestroy($5);
            ocharDestroy($6);
            _vrkdyaccReject(pyacc, true, &@1, &@4, vrku016e, "STRIP()");
        }
  | STRIP_KW PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "CLOSE PARENTHESIS OR COMMA");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
  | STRIP_KW PAROPEN_LX db2_expression COMMA_LX IDENTIFIER_LX db2_scalaire_strip_last_arg db2_error
        {
            _vrkdyaccReject(pyacc, true, &@7, &@7, vrku070e, "CLOSE PARENTHESIS OR COMMA");
            vrknodeDestroy($3);
            ocharDestroy($5);
            ocharDestroy($6);
            $$ = NULL;
            YYABORT;
        }
  | STRIP_KW PAROPEN_LX db2_expression IDENTIFIER_LX db2_scalaire_strip_last_arg db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@6, vrku016e, "STRIP()");
            vrknodeDestroy($3);
            ocharDestroy($4);
            ocharDestroy($5);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_ltrim:
    LTRIM_KW PAROPEN_LX db2_expression PARCLOSE_LX
        {
            const char* pname = gapnameTotalToken[TOKEN_L];
            $$ = vrkdyaccNodeCreateStrip($3, pname, 1, NULL, &@1, &@1);
            if ($$ == NULL) {
                vrknodeDestroy($3);
                _vrkdyaccReject(pyacc, true, &@1, &@4, vrku016e, "LTRIM()");
            }
        }
  | LTRIM_KW PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "CLOSE PARENTHESIS");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_rtrim:
    RTRIM_KW PAROPEN_LX db2_expression PARCLOSE_LX
        {
            const char* pname = gapnameTotalToken[TOKEN_T];
            $$ = vrkdyaccNodeCreateStrip($3, pname, 1, NULL, &@1, &@1);
            if ($$ == NULL) {
                vrknodeDestroy($3);
                _vrkdyaccReject(pyacc, true, &@1, &@4, vrku016e, "RTRIM()");
            }
        }
  | RTRIM_KW PAROPEN_LX db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@4, &@4, vrku070e, "CLOSE PARENTHESIS");
            vrknodeDestroy($3);
            $$ = NULL;
            YYABORT;
        }
;

db2_scalaire_char_length:
    %empty { $$ = NULL; }
  | COMMA_LX db2_constant { $$ = $2; }
;

db2_scalaire_char_format:
    ISO_KW { $$ = VRKDYACC_FORMAT_ISO; }
  | EUR_KW { $$ = VRKDYACC_FORMAT_EUR; }
  | JIS_KW { $$ = VRKDYACC_FORMAT_JIS; }
  | USA_KW { $$ = VRKDYACC_FORMAT_USA; }
;

db2_scalaire_char:
    CHAR_KW PAROPEN_LX db2_expression db2_scalaire_char_length PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_CHR_OP, $3, $4, &@1, &@1);
        }
  | CHAR_KW PAROPEN_LX db2_expression COMMA_LX db2_scalaire_char_format PARCLOSE_LX
        {
            $$ = _vrkdyaccOprtRaw(NODE_CHR_OP, $3, (uint32_t)$5, &@1);
        }
;

db2_scalaire_varchar:
    VARCHAR_KW PAROPEN_LX db2_expression db2_scalaire_char_length PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_VARCHAR_OP, $3, $4, &@1, &@1);
        }
;

db2_scalaire_graphic:
    GRAPHIC_KW PAROPEN_LX db2_expression db2_scalaire_char_length PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_GRA_OP, $3, $4, &@1, &@1);
        }
  | GRAPHIC_KW PAROPEN_LX db2_expression COMMA_LX db2_scalaire_char_format PARCLOSE_LX
        {
            $$ = _vrkdyaccOprtRaw(NODE_GRA_OP, $3, (uint32_t)$5, &@1);
        }
;

db2_scalaire_vargraphic:
    VARGRAPHIC_KW PAROPEN_LX db2_expression PARCLOSE_LX
        {
            $$ = _vrkdyaccOprt(NODE_VARG_OP, $3, NULL, &@1, &@1);
        }
  | VARGRAPHIC_KW PAROPEN_LX db2_expression COMMA_LX INTEGER_LX PARCLOSE_LX
        {
            VRKNODE* pnodeLength = _vrkdyaccMade(vrknodeCreateInteger($5, &@5, &@5));
            $$ = _vrkdyaccOprt(NODE_VARG_OP, $3, pnodeLength, &@1, &@1);
        }
;

/* ---- CASE --------------------------------------------------------------------- */

db2_case_expression:
    CASE_KW db2_case_expression_cond END_KW
        {
            _vrkdyaccAppendWhen($2, _vrkdyaccMade(vrknodeCreateNull(&@3, &@3)));
            $$ = $2;
        }
  | CASE_KW db2_case_expression_cond ELSE_KW db2_nullable_expression END_KW
        {
            if ($2 != NULL)
                _vrkdyaccAppendWhen($2, $4);
            else
                vrknodeDestroy($4);
            $$ = $2;
        }
  | CASE_KW db2_case_expression_cond db2_error
        {
            _vrkdyaccReject(pyacc, true, &@3, &@3, vrku017e, "ELSE, END");
            vrknodeDestroy($2);
            $$ = NULL;
            YYABORT;
        }
  | CASE_KW db2_case_expression_cond ELSE_KW db2_nullable_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@5, &@5, vrku017e, "END");
            vrknodeDestroy($2);
            vrknodeDestroy($4);
            $$ = NULL;
            YYABORT;
        }
;

db2_case_expression_cond:
    db2_searched_whens
  | db2_simple_when
;

db2_searched_whens:
    db2_searched_when
  | db2_searched_whens db2_searched_when
        {
            if ($1 != NULL) {
                _vrkdyaccAppendWhen($1, $2);
                $$ = $1;
            } else {
                $$ = $2;
            }
        }
;

db2_searched_when:
    WHEN_KW db2_predicate THEN_KW db2_nullable_expression
        {
            VRKNODE* pnodeCont = _vrkdyaccOprt(NODE_CONT_IF_OP, $4, NULL, &@3, &@3);
            $$ = _vrkdyaccOprt(NODE_IF_OP, $2, pnodeCont, &@1, &@1);
        }
  | WHEN_KW db2_predicate db2_error
        {
            _vrkdyaccReject(pyacc, true, &@3, &@3, vrku017e, "THEN");
            vrknodeDestroy($2);
            $$ = NULL;
            YYABORT;
        }
;

db2_simple_when:
    db2_expression db2_simple_when_details
        {
            if ($2 != NULL)
                vrkdyaccUpdateSimpleWhen($2, $1);
            else
                vrknodeDestroy($1);
            $$ = $2;
        }
;

db2_simple_when_details:
    db2_simple_when_detail
  | db2_simple_when_details db2_simple_when_detail
        {
            if ($1 != NULL) {
                _vrkdyaccAppendWhen($1, $2);
                $$ = $1;
            } else {
                $$ = $2;
            }
        }
;

db2_simple_when_detail:
    WHEN_KW db2_expression THEN_KW db2_nullable_expression
        {
            VRKNODE* pnodeCont = _vrkdyaccOprt(NODE_CONT_IF_OP, $4, NULL, &@3, &@3);
            $$ = _vrkdyaccOprt(NODE_IF_OP, $2, pnodeCont, &@1, &@1);
        }
  | WHEN_KW db2_expression db2_error
        {
            _vrkdyaccReject(pyacc, true, &@1, &@3, vrku017e, "THEN");
            vrknodeDestroy($2);
            $$ = NULL;
            YYABORT;
        }
;

%%

/* ---- Frame ------------------------------------------------------------------ */

static int vrkdyylex(VRKDYYSTYPE* plval, VRKDYYLTYPE* plloc, oyacc* pyacc)
{
    if (++_iDyTokens > VRKDYACC_MAX_TOKENS) {
        oyaccSetUnsuported(pyacc, 1);
        plval->ll = 0;
        return VRKDYYEOF;
    }
    olexValue value;
    value.ll = 0;
    int iToken = (int)olexGet(&value, plloc, pyacc->plex);
    if (olexIsNoMemory(pyacc->plex))
        oyaccSetNoMemory(pyacc);
    switch (iToken) {
    case INTEGER_LX:
        plval->i = value.i;
        break;
    case BIGINT_LX:
        plval->ll = value.ll;
        break;
    case FLOAT_LX:
        plval->d = value.d;
        break;
    case DECIMAL_LX:
        plval->dec = value.pdec;
        break;
    case IDENTIFIER_LX:
    case DELIMITED_LX:
    case LITTERAL_LX:
    case MISC_LX:
    case ERROR_LX:
        plval->str = value.pchar;
        break;
    default:
        plval->ll = 0;
        break;
    }
    return iToken;
}

/* The frame's own reports say nothing: every message comes from an action. */
static void vrkdyyerror(VRKDYYLTYPE* plloc, oyacc* pyacc, const char* pzcMessage)
{
    (void)plloc;
    (void)pyacc;
    (void)pzcMessage;
}

/* Keeps the keywords the state of a syntax error takes, as the user types
   them, for the rejection that names the error. A state that takes a name or
   a constant wants an expression: a list of keywords would mislead there, so
   nothing is kept; nor when the list is too long to help. Operators and the
   end of the text are left out of the list. */
static int yyreport_syntax_error(const yypcontext_t* pctx, oyacc* pyacc)
{
    (void)pyacc;
    _acDyExpected[0] = '\0';
    _locDyError = *yypcontext_location(pctx);
    yysymbol_kind_t akinds[YYNTOKENS];
    int iCount = yypcontext_expected_tokens(pctx, akinds, YYNTOKENS);
    constexpr int iMost = 8;
    char ac[sizeof _acDyExpected];
    size_t ulLen = 0;
    int iListed = 0;
    for (int i = 0; i < iCount; i++) {
        const char* pzcName = yysymbol_name(akinds[i]);
        size_t ulName = std::strlen(pzcName);
        char acWord[40];
        if (ulName > 3 && std::strcmp(pzcName + ulName - 3, "_KW") == 0 && ulName - 3 < sizeof acWord) {
            std::memcpy(acWord, pzcName, ulName - 3);
            acWord[ulName - 3] = '\0';
            for (char* pc = acWord; *pc != '\0'; pc++)
                if (*pc == '_')
                    *pc = ' ';
        } else if (akinds[i] == YYSYMBOL_COMMA_LX) {
            std::strcpy(acWord, "','");
        } else if (akinds[i] == YYSYMBOL_PAROPEN_LX) {
            std::strcpy(acWord, "'('");
        } else if (akinds[i] == YYSYMBOL_PARCLOSE_LX) {
            std::strcpy(acWord, "')'");
        } else if (akinds[i] == YYSYMBOL_IDENTIFIER_LX || akinds[i] == YYSYMBOL_DELIMITED_LX
                   || akinds[i] == YYSYMBOL_INTEGER_LX || akinds[i] == YYSYMBOL_LITTERAL_LX) {
            return 0;
        } else {
            continue;
        }
        size_t ulWord = std::strlen(acWord);
        if (++iListed > iMost || ulLen + ulWord + 3 > sizeof ac)
            return 0;
        if (ulLen > 0) {
            std::memcpy(ac + ulLen, ", ", 2);
            ulLen += 2;
        }
        std::memcpy(ac + ulLen, acWord, ulWord + 1);
        ulLen += ulWord;
    }
    if (ulLen > 0)
        std::memcpy(_acDyExpected, ac, ulLen + 1);
    return 0;
}

static int _vrkdyaccTrace(FILE* pfile, const char* pzcFormat, ...)
{
    (void)pfile;
    if (gpzcFileTrace.load(std::memory_order_relaxed) == nullptr)
        return 0;
    char acText[512];
    va_list args;
    va_start(args, pzcFormat);
    int iLen = vsnprintf(acText, sizeof acText, pzcFormat, args);
    va_end(args);
    omsgsTrace2(pfile, "%s", acText);
    return iLen;
}

/* ---- Action helpers ---------------------------------------------------------- */

/* A rejection: the unsupported flag when asked, return code 8, the span and
   the production's message. */
static void _vrkdyaccReject(oyacc* pyacc, bool boMark, const olexLocation* pfirst, const olexLocation* plast,
                            const char* pzcMessage, const char* pzcArg1, const char* pzcArg2)
{
    if (boMark)
        oyaccSetUnsuported(pyacc, 1);
    if (pyacc->iMaxRc < 8)
        pyacc->iMaxRc = 8;
    /* A text cut at the parser's length: what is wrong with the rest is no
       fault of the user's. */
    if (_iDyTokens > VRKDYACC_MAX_TOKENS)
        return;
    bool boSyntax = pzcMessage == vrku016e || pzcMessage == vrku017e;
    if (boSyntax && _boDyTold) {
        _acDyExpected[0] = '\0';
        _locDyError = olexLocation{};
        return;
    }
    _boDyTold = true;
    omsgsFMTEDO(vrku010i, pfirst->first_line, pfirst->first_column, plast->last_line, plast->last_column);
    omsgsFMTEDO(pzcMessage, pzcArg1, pzcArg2);
    char acText[OYACC_ITEM_TEXT_SIZE];
    if (oyaccItemText(pyacc, pfirst->first_line, pfirst->first_column, plast->last_line, plast->last_column, acText,
                      sizeof acText)
        > 0)
        omsgsFMTEDO(vrku490i, acText);
    /* The other messages name what was wanted already. */
    if (pzcMessage == vrku016e && _acDyExpected[0] != '\0')
        omsgsFMTEDO(vrku017e, _acDyExpected);
    _acDyExpected[0] = '\0';
    /* The echoed line with a caret under the word the parse stopped at, or
       under the start of the clause an action refused. */
    if (boSyntax) {
        const olexLocation& loc = _locDyError.first_line > 0 ? _locDyError : *pfirst;
        char acCaret[OYACC_CARET_SIZE];
        size_t ulCaret = oyaccCaret(pyacc, loc.first_line, loc.first_column, acCaret, sizeof acCaret);
        if (ulCaret > 0)
            omsgsPrint(acCaret, static_cast<uint32_t>(ulCaret));
    }
    _locDyError = olexLocation{};
}

/* An operator node that owns both operands; when it cannot be made the
   operands go too, so that nothing is left without an owner. */
static VRKNODE* _vrkdyaccOprt(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight, const olexLocation* pfirst,
                              const olexLocation* plast)
{
    VRKNODE* pnode = _vrkdyaccMade(vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, pnodeRight, 0, pfirst, plast));
    if (pnode == NULL) {
        vrknodeDestroy(pnodeLeft);
        vrknodeDestroy(pnodeRight);
    }
    return pnode;
}

/* An operator node whose right operand is a raw number. */
static VRKNODE* _vrkdyaccOprtRaw(int16_t isCode, VRKNODE* pnodeLeft, uint32_t ulRaw, const olexLocation* ploc)
{
    VRKNODE* pnode = _vrkdyaccMade(
        vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, (void*)(uintptr_t)ulRaw, NODE_RIGHT_NOT, ploc, ploc));
    if (pnode == NULL)
        vrknodeDestroy(pnodeLeft);
    return pnode;
}

static VRKNODE* _vrkdyaccColname(ochar* pcharName, const olexLocation* ploc)
{
    VRKCOL* pcol = _vrkdyaccMade(vrkcolCreate(pcharName, 0, NULL, 0));
    if (pcol == NULL) {
        ocharDestroy(pcharName);
        return NULL;
    }
    VRKNODE* pnode = _vrkdyaccMade(vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, NULL, 0, ploc, ploc));
    if (pnode == NULL)
        vrkcolDestroy(pcol);
    return pnode;
}

/* NOT over a predicate when NOT was written; it spans the NOT keyword. */
static VRKNODE* _vrkdyaccNot(int32_t iNot, VRKNODE* pnode, const olexLocation* ploc)
{
    if (iNot == 0)
        return pnode;
    return _vrkdyaccOprt(NODE_NOT_OP, pnode, NULL, ploc, ploc);
}

static ochaine* _vrkdyaccColChain(uintptr_t ulData)
{
    ochaine* pchaine = _vrkdyaccMade(ochaineCreate(sizeof(VRKCOL), NULL, vrkcolDestroyChaineItem));
    if (pchaine != NULL) {
        pchaine->procPrintItem = vrkcolChainePrintServices;
        pchaine->pData = (void*)ulData;
    }
    return pchaine;
}

static vrkatom* _vrkdyaccChainAtom(int iToken, ochaine* pchaine, const olexLocation* pfirst, const olexLocation* plast)
{
    if (pchaine == NULL)
        return NULL;
    vrkatom* patom =
        _vrkdyaccMade(vrkatomCreate(gapnameTotalToken[iToken], AT_OCHAINE, 0, (uintptr_t)pchaine, pfirst, plast));
    if (patom == NULL)
        ochaineDestroy(pchaine);
    return patom;
}

/* Memory ran out in an action: the binding says so (oyaccSetNoMemory), and
   the parse that called this one fails instead of handing the text to DB2. */
static void _vrkdyaccNoMemory()
{
    if (_pyaccDyParse != NULL)
        oyaccSetNoMemory(_pyaccDyParse);
}

static void _vrkdyaccDestroyCol(VRKCOL* pcol)
{
    if (pcol != NULL)
        vrkcolDestroy(pcol);
}

template <typename T> static T* _vrkdyaccMade(T* p)
{
    if (p == NULL)
        _vrkdyaccNoMemory();
    return p;
}

static olist* _vrkdyaccAtomList()
{
    return _vrkdyaccMade(olistCreateRef(NULL, NULL));
}

/* A string atom; a string that could not be made, or an atom, is lost memory. */
static vrkatom* _vrkdyaccAtomChar(const char* pname, ochar* pchar, const olexLocation* pfirst,
                                  const olexLocation* plast)
{
    vrkatom* patom = pchar != NULL ? vrkatomCreateChar(pname, pchar, pfirst, plast) : NULL;
    if (patom == NULL) {
        ocharDestroy(pchar);
        _vrkdyaccNoMemory();
    }
    return patom;
}

/* A reference that the list does not own; what cannot be appended goes. */
static bool _vrkdyaccAppendRef(olist* plist, void* pRef)
{
    olistRefItem* pitem = plist != NULL ? olistCreateRefItem(plist, 0, pRef) : NULL;
    if (pitem == NULL) {
        _vrkdyaccNoMemory();
        return false;
    }
    olistAppend(plist, pitem);
    return true;
}

/* An atom, or the place of one the statement could not give (the lost select
   list stays an empty reference). */
static void _vrkdyaccAppendAtom(olist* plist, vrkatom* patom)
{
    if (!_vrkdyaccAppendRef(plist, patom))
        vrkatomDestroy(patom);
}

static void _vrkdyaccAppendConst(olist* plist, VRKNODE* pnode)
{
    if (pnode != NULL && !_vrkdyaccAppendRef(plist, pnode))
        vrknodeDestroy(pnode);
}

static void _vrkdyaccDestroyConsts(olist* plist)
{
    if (plist == NULL)
        return;
    olistIterator it;
    olistIteratorInit(&it, plist);
    while (olistIteratorNext(&it))
        vrknodeDestroy((VRKNODE*)olistIteratorGetRef(&it));
    olistDestroy(plist);
}

static void _vrkdyaccDestroyAtoms(olist* plist)
{
    if (plist == NULL)
        return;
    olistIterator it;
    olistIteratorInit(&it, plist);
    while (olistIteratorNext(&it))
        vrkatomDestroy((vrkatom*)olistIteratorGetRef(&it));
    olistDestroy(plist);
}

/* Hangs a node on the open end of a CASE chain: the right of its last container. */
static void _vrkdyaccAppendWhen(VRKNODE* pnodeFirst, VRKNODE* pnode)
{
    if (pnodeFirst == NULL) {
        vrknodeDestroy(pnode);
        return;
    }
    VRKNODE* pnodeCur = pnodeFirst;
    while (pnodeCur->right.pnode != NULL)
        pnodeCur = pnodeCur->right.pnode;
    pnodeCur->right.pnode = pnode;
}

/* A character constant where a date, time or timestamp must stand is read
   now: a day that its month lacks or a field out of range is an error of the
   statement. The literal is dropped and the return code raised; DB2 will
   refuse the statement in its turn. */
static VRKNODE* _vrkdyaccDateTimeArg(oyacc* pyacc, VRKNODE* pnode, int iKind, const olexLocation* ploc)
{
    if (pnode == NULL || pnode->isTypeNoeud != NODE_CSTE || pnode->isAttr != NODE_CTCHR
        || pnode->left.pValue == NULL)
        return pnode;
    const unsigned char* puc = (const unsigned char*)pnode->left.pValue;
    uint16_t usLen;
    memcpy(&usLen, puc, sizeof usLen);
    if (vrkdyaccCheckDateTimeText((const char*)puc + 2, usLen, iKind) != VRKDYACC_DT_INVALID)
        return pnode;
    _vrkdyaccReject(pyacc, false, ploc, ploc, vrku005e);
    vrknodeDestroy(pnode);
    return NULL;
}

/* Precision 1 to 31, scale 0 to the precision, a point character that is one
   byte and neither a sign nor a blank; only the first failure is reported. */
static bool _vrkdyaccCheckDecimal(oyacc* pyacc, int32_t iPrecision, const olexLocation* plocPrecision,
                                  const int32_t* piScale, const olexLocation* plocScale, const ochar* pcharPoint,
                                  const olexLocation* plocPoint)
{
    if (!oyaccCheckIntegerRange(iPrecision, 1, 31)) {
        _vrkdyaccReject(pyacc, false, plocPrecision, plocPrecision, vrku035e, " (1-31)");
        return false;
    }
    if (piScale != NULL && !oyaccCheckIntegerRange(*piScale, 0, iPrecision)) {
        char acRange[32];
        snprintf(acRange, sizeof acRange, " (1-%i)", iPrecision);
        _vrkdyaccReject(pyacc, false, plocScale, plocScale, vrku035e, acRange);
        return false;
    }
    if (pcharPoint != NULL) {
        char c = pcharPoint->iSizeUsed > 0 ? ocharGetBuffer(pcharPoint)[0] : 0;
        if (pcharPoint->iSizeUsed > 1 || c == '+' || c == '-' || c == ' ') {
            _vrkdyaccReject(pyacc, false, plocPoint, plocPoint, vrku449e);
            return false;
        }
    }
    return true;
}
