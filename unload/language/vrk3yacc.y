/* The control-statement grammar: GLOBAL statement, UNLOAD TABLESPACE blocks or
 * one UNLOAD DATABASE statement, and the LOADOPT text of the parmlib defaults.
 * Its actions build the task tree in the parser binding. A SELECT text is not
 * parsed here: the error token swallows it up to ';' and the action hands the
 * cut-out text to the SQL grammar over a sub-stream of the same input. */

%define api.prefix {vrk3yy}
%define api.pure full
%define api.value.type {union vrk3yyValue}
%define api.location.type {olexLocation}
%define parse.trace
%define parse.error custom
%locations
%parse-param {oyacc* pyacc}
%lex-param {oyacc* pyacc}
%expect 0

%code top {
// The generated driver frees its stack block only when it is not the initial
// array; g++ cannot see that test and warns about the free.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
}

%code requires {
#include "olex.h"

struct oyacc;
struct olist;
struct ochaine;
struct obf;
struct ostack;
struct vrktask;
struct vrkatom;
struct udbOutFile;
struct udbLobPath;

// The lexer fills the lex member; the actions read the member of their symbol.
// Every member sits at offset 0, so a lexeme's value reads through its own member.
union vrk3yyValue {
    olexValue lex;
    int32_t i;
    int64_t ll;
    olexUnitValue unit;
    ochar* pchar;
    void* pv;
    vrktask* ptask;
    vrkatom* patom;
    olist* patoms;    // reference list of atoms it does not own
    olist* plist;     // a list that owns what it holds
    olist* pnums;     // partition numbers of a FOR PARTS clause
    olist* plobs;     // LOB path items, not owned
    ochaine* ptasks;  // chain of tasks
    ochaine* pcols;   // chain of column descriptors
    obf* pbf;
    ostack* pstack;
    udbOutFile* pout;
    udbLobPath* plob;
    void* pcol;
    void* phost;      // -1 remote, 0 current, else the host name string
};
}

%code provides {
int vrk3yyparse(oyacc* pyacc);
}

%code {
#include "vrk3yacc.h"
#include "vrk3udb.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrktask.h"

#include "obf.h"
#include "ochaine.h"
#include "ochar.h"
#include "olist.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostack.h"
#include "oyacc.h"

#define N(name) gapnameTotalToken[TOKEN_##name]
// Host of an output element written as ON REMOTE HOST.
#define UDB_HOST_REMOTE reinterpret_cast<void*>(intptr_t(-1))
// First room of a TARGET PARTS stack; it grows as needed.
constexpr uint32_t TARGET_PARTS_ROOM = 100;

static int _yyTraceOn();
static void _yyTrace(FILE* pfile, const char* pzcFormat, ...) __attribute__((format(printf, 2, 3)));
static void _yyErrorReset();
static void _yySyntaxReset();
static void _yySyntaxTaken();
static void _yyErrorSpan(olexLocation* plocCur, const olexLocation* plocBelow);
static void _yyNoteDiscard(const char* pzcWhat, const olexLocation* ploc);
static void _yyDropLookahead(int* piChar, vrk3yyValue* pvalue);

static void _yyMaxRc(oyacc* pyacc);
static thread_local oyacc* _pyaccParse = nullptr;
static void _yyNoMemory();
static vrktask* _yyNewTask(const char* pname);
static void _yySetSubTasks(vrktask* ptask, ochaine* pchaine);
static void _yyAddSubTask(vrktask* ptask, vrktask* psub);
static void _yyAddLobPath(olist* plist, udbLobPath* plob);
static void _yyAddOutFile(olist* plist, udbOutFile* pout);
static olist* _yyOutFiles();
static udbLobPath* _yyLobPath(ochar* pcharPath, obf* pbfParts);
static obf* _yyPartSet(int32_t iFirst, int32_t iCount);
static obf* _yyPartsOr(obf* pbfA, obf* pbfB);
static ostack* _yyTargetParts(int32_t iFirst, int32_t iLast);
static void _yyTargetPartsAdd(ostack* pstack, ostack* pstackAdded);
static void _yyAppendColumn(ochaine* pchaine, void* pcol);
static void _yyErrorAt(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                       int32_t iLastColumn, const char* pzcFormat, const char* pzcArg);
static void _yyError(oyacc* pyacc, const olexLocation& locFirst, const olexLocation& locLast,
                     const char* pzcFormat, const char* pzcArg);
static void _yyMessages(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                        int32_t iLastColumn, const char* pzcFormat, const char* pzcArg);
static void _yySyntaxAt(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                        int32_t iLastColumn, const char* pzcFormat, const char* pzcArg);
static void _yySyntax(oyacc* pyacc, const olexLocation& locFirst, const olexLocation& locLast,
                      const char* pzcFormat, const char* pzcArg);
static void _yyCaret(const oyacc* pyacc, int32_t iLine, int32_t iColumn);
static vrkatom* _yyBadOperand(oyacc* pyacc, int iLookahead, const olexLocation& locLookahead,
                              const olexLocation& locFirst, const olexLocation& locLast, const char* pzcKeyword,
                              const char* pzcValid);
static void _yyOneChar(oyacc* pyacc, const olexLocation& loc);
static vrkatom* _yyOneCharAtom(oyacc* pyacc, const char* pname, ochar* pchar, const olexLocation& locFirst,
                               const olexLocation& locLast);
static int _yyCheckPart(oyacc* pyacc, int32_t iPart, const olexLocation& locFirst, const olexLocation& locLast);

static vrkatom* _yyAtomInt(const char* pname, int32_t iValue, const olexLocation& a, const olexLocation& b);
static vrkatom* _yyAtomBig(const char* pname, int64_t llValue, const olexLocation& a, const olexLocation& b);
static vrkatom* _yyAtomChar(const char* pname, ochar* pchar, const olexLocation& a, const olexLocation& b);
static vrkatom* _yyAtomDim(const char* pname, ochar* pchar, int32_t iWord, const olexLocation& a,
                           const olexLocation& b);
static vrkatom* _yyAtomType(const char* pname, int32_t i1, int32_t i2, const olexLocation& a,
                            const olexLocation& b);
static vrkatom* _yyAtomDblChar(const char* pname, ochar* pchar1, ochar* pchar2, const olexLocation& a,
                               const olexLocation& b);
static vrkatom* _yyAtomDblList(const char* pname, olist* plist1, olist* plist2, const olexLocation& a,
                               const olexLocation& b);
static vrkatom* _yyAtomOwned(const char* pname, uint32_t ulType, void* pValue, const olexLocation& a,
                             const olexLocation& b);
static vrkatom* _yyAtomNotOwned(const char* pname, uint32_t ulType, void* pValue, const olexLocation& a,
                                const olexLocation& b);
static void _yyRename(vrkatom* patom, const char* pname);
static vrkatom* _yyLoadText(oyacc* pyacc, const char* pname, const olexLocation& a, const olexLocation& b);

static olist* _yyRefs();
static void _yyAddRef(olist* plist, vrkatom* patom);
static void _yyAddAtom(olist* plist, vrkatom* patom);
static olist* _yyMerge(olist* plistA, olist* plistB);
static olist* _yyStrings();
static olist* _yyOptions();
static void _yyAddOption(olist* plist, vrkatom* patom);
static void _yyAddString(olist* plist, ochar* pchar);
static ochar* _yyDirectory(ochar* pchar);
static bool _yyIsEmpty(const ochar* pchar);
static ochar* _yyText850(const char* pcBytes, int iLength);
static int32_t _yyNbCpu(int32_t iWanted);

static obf* _yyAllParts();
static olist* _yyNodes(int32_t iFirst, int32_t iLast);
static olist* _yyNodesMerge(olist* plistA, olist* plistB);
static obf* _yyNodeSet(olist* plistNodes);
static udbOutFile* _yyOutFile(void* pHost, ochar* pcharName, int32_t iMode, obf* pbfParts, olist* plistDirs);

static ochaine* _yyTasks();
static void _yyAddTask(ochaine* pchaine, vrktask* ptask);
static void _yyAddSelectTask(ochaine* pchaine, vrktask* ptask);
static void _yyAttach(vrktask* ptask, olist* plistAtoms);
static void _yyAddTaskAtom(vrktask* ptask, vrkatom* patom);
static vrktask* _yyGlobal(oyacc* pyacc, vrktask* ptaskGlobal, olist* plistParams1, olist* plistParams2,
                          vrktask* ptaskBackupCat, const olexLocation& a, const olexLocation& b);
static vrktask* _yyDatabase(ochar* pcharName, const olexLocation& locName, vrkatom* patomPart,
                            olist* plistParams1, vrktask* ptaskBackup, olist* plistParams2);
static vrktask* _yySelect(oyacc* pyacc, const olexLocation& locSelect, const olexLocation& locText,
                          vrkatom* patomPart, olist* plistOptions);
static vrkatom* _yyCcsidOne(int32_t iCcsid, const olexLocation& a, const olexLocation& b);
static vrkatom* _yyCcsidTwo(int32_t iCcsid, int32_t iCcsidDbcs, const olexLocation& a, const olexLocation& b);
static void _yyCcsidRefused(oyacc* pyacc, const olexLocation& a, const olexLocation& b);
static olist* _yyFormat(olist* plistOptions, int32_t iFormat, const olexLocation& a, const olexLocation& b);
static olist* _yyLoadTable(ochar* pcharQualifier, const olexLocation& locQualifier, ochar* pcharTable,
                           const olexLocation& locTable);
static olist* _yyUse(int32_t iProduct, const olexLocation& a, const olexLocation& b, vrkatom* patomNode,
                     vrkatom* patomSessions);
static vrktask* _yyBackup(const char* pname, ochar* pcharDatabase, const olexLocation& locDatabase,
                          vrkatom* patomTablespaces, olist* plistForm, vrkatom* patomTaken,
                          vrkatom* patomWith, vrkatom* patomBuffer, vrkatom* patomParallelism,
                          vrkatom* patomCatn);
static ochaine* _yyColumns();
static void _yyAddColumn(ochaine* pchaine, ochar* pcharName, int32_t iColNo);
static void* _yyColumn(ochar* pcharName, int32_t iColNo);

static void _yyFreeTask(vrktask* ptask);
static void _yyFreeTaskChain(ochaine* pchaine);
static void _yyFreeAtoms(olist* plist);
static void _yyFreeAtom(vrkatom* patom);
static void _yyFreeList(olist* plist);
static void _yyFreeLobList(olist* plist);
static void _yyFreeOutFile(udbOutFile* pOutFile);
static void _yyFreeLobPath(udbLobPath* plob);
static void _yyFreeHost(void* pHost);
static void _yyFreeBf(obf* pbf);
static void _yyFreeColChain(ochaine* pchaine);
static void _yyFreeCol(void* pcol);
static void _yyFreeStack(ostack* pstack);

// The lexer sees the ';' that ends a SELECT text: the recovery that took the
// text is over there, and the next mistake is a mistake of its own.
#define vrk3yylex(plval, plloc, pyacc) _yyLex((plval), (plloc), (pyacc), &yyerrstatus)
static int _yyNoteToken(const oyacc* pyacc, int iToken, const olexLocation& loc);
static int _yyLex(vrk3yyValue* plval, olexLocation* plloc, oyacc* pyacc, int* piErrStatus);
static void vrk3yyerror(olexLocation* plloc, oyacc* pyacc, const char* pzcText);

// The error token's span: from the first symbol that recovery popped to the last
// symbol popped or token discarded, or the empty span after the symbol below.
#define YYLLOC_DEFAULT(Cur, Rhs, N)                                                     \
    do {                                                                                \
        if (&(Rhs)[0] == &yyerror_range[0])                                             \
            _yyErrorSpan(&(Cur), &yylsp[-1]);                                           \
        else if (N) {                                                                   \
            (Cur).first_line = YYRHSLOC(Rhs, 1).first_line;                             \
            (Cur).first_column = YYRHSLOC(Rhs, 1).first_column;                         \
            (Cur).last_line = YYRHSLOC(Rhs, N).last_line;                               \
            (Cur).last_column = YYRHSLOC(Rhs, N).last_column;                           \
        } else {                                                                        \
            (Cur).first_line = (Cur).last_line = YYRHSLOC(Rhs, 0).last_line;            \
            (Cur).first_column = (Cur).last_column = YYRHSLOC(Rhs, 0).last_column;      \
        }                                                                               \
        (Cur).iZero = 0;                                                                \
    } while (0)
#define YYLOCATION_PRINT(File, Loc) ((void)0)
#define YY_LOCATION_PRINT(File, Loc) ((void)0)
#define YYFPRINTF _yyTrace

// A string-carrying look-ahead that an error rule drops is released here.
#define YYDROP_LOOKAHEAD() _yyDropLookahead(&yychar, &yylval)
#define YYSTOP_FAILED() YYABORT
#define YYSTOP_OK() YYACCEPT
}

%initial-action {
    @$ = olexLocation{1, 1, 1, 1, 0};
    _yyErrorReset();
    _yySyntaxReset();
    _pyaccParse = pyacc;
    vrk3yydebug = _yyTraceOn();
}

%token DEBUT_LISTE_TOKEN AFTER_KW ALL_KW APPEND_KW ASC_KW ASCII_KW ASIS_KW AT_KW
%token BACKUP_KW BEFORE_KW BINARYNUMERICS_KW BUFFER_KW BUFFERS_KW BY_KW CATALOG_KW
%token CATN_KW CCSID_KW CHANGE_KW CHARDEL_KW COLDEL_KW CONNECT_KW CONSTRAINTS_KW
%token CURRENT_KW DATABASE_KW DATE_KW DATE_A_KW DATE_B_KW DATE_C_KW DATE_D_KW
%token DATE_E_KW DATE_F_KW DATE_G_KW DATE_H_KW DATE_I_KW DATE_J_KW DATE_K_KW
%token DATE_L_KW DATE_M_KW DATE_N_KW DATE_O_KW DATE_P_KW DATEDELIM_KW DB2_KW
%token DECIMAL_KW DECPLUSBLANK_KW DEFAULT_KW DEL_KW DELIM_KW DELIMITED_KW
%token DISCARDS_KW DOUBLE_KW DSNTIAUL_KW EBCDIC_KW EOL_KW ENFORCE_KW EXTERNAL_KW
%token FILEMAXSIZE_KW FIRST_KW FOR_KW FORCE_KW FORMAT_KW FROM_KW GLOBAL_KW
%token HEADER_KW HOST_KW IN_KW INTERVAL_KW INTO_KW IXF_KW KEEPDICTIONARY_KW
%token KEYS_KW LENGTH_KW LENGTHBYTE_KW LLS_KW LOAD_KW LOADFILE_KW LOADOPT_KW
%token LOB_KW LOBFILE_KW LOCALE_KW LOCK_KW LOG_KW MAX_KW MAXRC_KW MAXROWS_KW
%token MAXTASK_KW MODIFIED_KW NOKEEPDICTIONARY_KW NBCPU_KW NO_KW NONE_KW NULL_KW
%token NULLID_KW NULLPOS_KW OFF_KW ON_KW OPEN_KW OPTIONS_KW OUTPUT_KW
%token PACKEDDECIMAL_KW PARALLELISM_KW PART_KW PARTS_KW PREFORMAT_KW QUIESCE_KW
%token QUIESCECAT_KW REAL_KW REMOTE_KW REPLACE_KW RESUME_KW SELECT_KW SEP_KW
%token SESSIONS_KW SHRLEVEL_KW SIZE_KW SIZELIMIT_KW SKIP_KW SORTDEVT_KW
%token SORTKEYS_KW SORTNUM_KW STRIPTBLANKS_KW STRIPTNULLS_KW TABLE_KW
%token TABLESPACE_KW TAKEN_KW TARGET_KW THREADS_KW TIME_KW TIME_A_KW TIME_B_KW
%token TIME_C_KW TIME_D_KW TIME_E_KW TIMEDELIM_KW TIMESTAMP_KW TIMESTAMP_A_KW
%token TIMESTAMP_B_KW TIMESTAMP_C_KW TIMESTAMP_D_KW TIMESTAMP_E_KW TIMESTAMP_F_KW
%token TO_KW TSM_KW TSMNODE_KW TYPE_KW UNICODE_KW UNLOAD_KW USE_KW USING_KW
%token UTF8_KW UTF16_KW WITH_KW XBSA_KW YES_KW
%token AMPERSTAND_LX COLON_LX COMMA_LX DOT_LX PARCLOSE_LX PAROPEN_LX SEMICOLON_LX
%token <i> INTEGER_LX
%token <pchar> IDENTIFIER_LX DELIMITED_LX ERROR_LX LITTERAL_LX
%token <unit> DIM_LX
%token <ll> BIGINT_LX
%token FIN_LISTE_TOKEN

%type <ptask> zal_sysin zal_unload_database zal_backup_ctlg zal_backup_data
%type <ptask> zal_unload_blk zal_unload_header zal_select_block
%type <ptasks> zal_unload_blks zal_select_blocks_opt zal_select_blocks
%type <patoms> zal_global_params zal_option zal_option_details zal_params_opt zal_params
%type <patoms> zal_ts_spec_opt zal_ts_spec zal_select_options zal_output_format
%type <patoms> zal_output_ixf zal_output_dsntiaul zal_output_delimited zal_output_asc
%type <patoms> zal_tia_options zal_delimited_options zal_asc_options zal_asc_option
%type <patoms> zal_modified_by_clause zal_modified_by_options zal_backup_usefromload
%type <patoms> zal_backup_use zal_backup_from zal_backup_load zal_target_option
%type <patoms> zal_target_table_option zal_target_table zal_target_keys_option
%type <patoms> zal_loadfile_format
%type <plist> zal_db2_load_options_ts_opt zal_db2_load_options_ts
%type <plist> zal_db2_load_options_part_opt zal_db2_load_options_part
%type <patom> zal_global_param zal_connect_param zal_thread_param zal_maxrows_param
%type <patom> zal_skip_param zal_interval_param zal_sizelimit_param zal_filemaxsize_param
%type <patom> zal_header_param zal_output_param zal_db2_param zal_lock_param
%type <patom> zal_quiesce_param zal_quiescecat_param zal_maxtask_param zal_maxrc_param
%type <patom> zal_nbcpu_param zal_lobin_param zal_lobfile_param zal_ts_parts_opt
%type <patom> zal_param zal_option_detail zal_option_null zal_option_date zal_option_time
%type <patom> zal_option_timestamp zal_option_datedelim zal_option_lls
%type <patom> zal_option_double_delim zal_option_eol zal_option_timedelim
%type <patom> zal_option_lengthbyte zal_option_length zal_option_nullid zal_option_nullpos
%type <patom> zal_select_option zal_select_ccsid zal_delimited_option
%type <patom> zal_format_delim_param zal_format_sep_param zal_format_nulldelim_param
%type <patom> zal_modified_by_option zal_strip_mode zal_backup_ts_spec_opt
%type <patom> zal_backup_session zal_backup_tsmnode zal_backup_with_opt
%type <patom> zal_backup_parallelism_opt zal_backup_catn_opt zal_backup_buffer_opt
%type <patom> zal_backup_taken_at_opt zal_target_database_opt zal_target_database
%type <patom> zal_loadopt_data_sysin zal_option_loadopt_opt zal_option_loadopt
%type <patom> zal_db2_load_options zal_db2_load_option_ts zal_db2_load_option_part
%type <patom> zal_db2_load_option_preformat zal_db2_load_option_shrlevel
%type <patom> zal_db2_load_option_replace zal_db2_load_option_keepdictionary
%type <patom> zal_db2_load_option_resume zal_db2_load_option_sortkeys
%type <patom> zal_db2_load_option_size zal_db2_load_option_scheme
%type <patom> zal_db2_load_option_ccsid zal_db2_load_option_enforce
%type <patom> zal_db2_load_option_discards zal_db2_load_option_sortdevt
%type <patom> zal_db2_load_option_sortnum zal_db2_load_option_log
%type <plist> zal_output_list zal_output_path zal_output_path_list zal_lobfile_list
%type <plist> zal_backup_ts_list zal_backup_dirs
%type <plobs> zal_lobpath_list
%type <pout> zal_output_elt
%type <plob> zal_lobpath_elt
%type <phost> zal_output_host
%type <i> zal_output_mode zal_ccsid_opt zal_ccsid
%type <pbf> zal_for_part_clause zal_ts_part zal_ts_part_range
%type <pnums> zal_node_number_list zal_node_number_range
%type <pchar> db2_identifier
%type <pcols> zal_target_keys zal_target_columns
%type <pcol> zal_target_column
%type <pstack> zal_target_parts_opt zal_target_parts zal_target_parts_range
%type <pv> sysin zal_loadopt_error zal_loadopt_error_list

/* Values that a stop or a recovery leaves behind are released; the records that
 * an action has moved into a task or a list are no longer on the stacks. */
%destructor { _yyNoteDiscard(yymsg, &@$); ocharDestroy($$); } <pchar>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeTask($$); } <ptask>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeTaskChain($$); } <ptasks>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeAtoms($$); } <patoms>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeAtom($$); } <patom>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeList($$); } <plist> <pnums>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeLobList($$); } <plobs>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeOutFile($$); } <pout>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeLobPath($$); } <plob>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeHost($$); } <phost>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeBf($$); } <pbf>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeColChain($$); } <pcols>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeCol($$); } <pcol>
%destructor { _yyNoteDiscard(yymsg, &@$); _yyFreeStack($$); } <pstack>
%destructor { _yyNoteDiscard(yymsg, &@$); } <i> <ll> <unit> <pv> <>

%start sysin

%%
/* 1 is the generator's accept rule; the numbers below are the rules' own. */

sysin
    : GLOBAL_KW zal_global_params SEMICOLON_LX zal_sysin                                 /* 2 */
        { $$ = _yyGlobal(pyacc, $4, $2, nullptr, nullptr, @1, @3); }
    | GLOBAL_KW zal_global_params zal_backup_ctlg SEMICOLON_LX zal_sysin                 /* 3 */
        { $$ = _yyGlobal(pyacc, $5, $2, nullptr, $3, @1, @4); }
    | GLOBAL_KW zal_backup_ctlg zal_global_params SEMICOLON_LX zal_sysin                 /* 4 */
        { $$ = _yyGlobal(pyacc, $5, $3, nullptr, $2, @1, @4); }
    | GLOBAL_KW zal_backup_ctlg SEMICOLON_LX zal_sysin                                   /* 5 */
        { $$ = _yyGlobal(pyacc, $4, nullptr, nullptr, $2, @1, @4); }
    | GLOBAL_KW zal_global_params zal_backup_ctlg zal_global_params SEMICOLON_LX zal_sysin /* 6 */
        { $$ = _yyGlobal(pyacc, $6, $2, $4, $3, @1, @4); }
    | zal_sysin                                                                          /* 7 */
        { $$ = _yyGlobal(pyacc, $1, nullptr, nullptr, nullptr, @1, @1); }
    | zal_loadopt_data_sysin                                                             /* 8 */
        { pyacc->pResult = $1; pyacc->pnameResult = N(LOADOPT); $$ = nullptr; }
    | error                                                                              /* 9 */
        { _yySyntax(pyacc, @1, @1, vrku022e, nullptr); YYSTOP_FAILED(); }
    ;

zal_sysin
    : zal_unload_blks                                                                    /* 10 */
        { $$ = _yyNewTask(N(GLOBAL)); _yySetSubTasks($$, $1); }
    | zal_unload_database                                                                /* 11 */
        { $$ = _yyNewTask(N(GLOBAL)); _yyAddSubTask($$, $1); }
    ;

zal_unload_database
    : UNLOAD_KW DATABASE_KW IDENTIFIER_LX zal_ts_parts_opt zal_params_opt SEMICOLON_LX   /* 12 */
        { $$ = _yyDatabase($3, @3, $4, $5, nullptr, nullptr); }
    | UNLOAD_KW DATABASE_KW zal_ts_parts_opt zal_params_opt SEMICOLON_LX                 /* 13 */
        { $$ = _yyDatabase(nullptr, @2, $3, $4, nullptr, nullptr); }
    | UNLOAD_KW DATABASE_KW IDENTIFIER_LX zal_ts_parts_opt zal_params_opt zal_backup_data zal_params_opt SEMICOLON_LX /* 14 */
        { $$ = _yyDatabase($3, @3, $4, $5, $6, $7); }
    ;

zal_global_params
    : zal_global_param                          /* 15 */ { $$ = _yyRefs(); _yyAddAtom($$, $1); }
    | zal_option                                /* 16 */ { $$ = $1; }
    | zal_global_params zal_global_param        /* 17 */ { $$ = $1; _yyAddAtom($$, $2); }
    | zal_global_params zal_option              /* 18 */ { $$ = _yyMerge($1, $2); }
    ;

zal_global_param
    : zal_db2_param                             /* 19 */
    | zal_lock_param                            /* 20 */
    | zal_quiesce_param                         /* 21 */
    | zal_quiescecat_param                      /* 22 */
    | zal_maxtask_param                         /* 23 */
    | zal_maxrc_param                           /* 24 */
    | zal_connect_param                         /* 25 */
    | zal_sizelimit_param                       /* 26 */
    | zal_filemaxsize_param                     /* 27 */
    | zal_header_param                          /* 28 */
    | zal_nbcpu_param                           /* 29 */
    ;

zal_connect_param
    : CONNECT_KW TO_KW db2_identifier           /* 30 */ { $$ = _yyAtomChar(N(DBNAME), $3, @1, @3); }
    ;
zal_thread_param
    : THREADS_KW INTEGER_LX                     /* 31 */ { $$ = _yyAtomInt(N(THREADS), $2, @1, @2); }
    ;
zal_maxrows_param
    : MAXROWS_KW INTEGER_LX                     /* 32 */ { $$ = _yyAtomInt(N(MAXROWS), $2, @1, @2); }
    ;
zal_skip_param
    : SKIP_KW INTEGER_LX                        /* 33 */ { $$ = _yyAtomInt(N(SKIP), $2, @1, @2); }
    ;
zal_interval_param
    : INTERVAL_KW INTEGER_LX                    /* 34 */ { $$ = _yyAtomInt(N(INTERVAL), $2, @1, @2); }
    ;
zal_sizelimit_param
    : SIZELIMIT_KW DIM_LX                       /* 35 */ { $$ = _yyAtomType(N(SIZELIMIT), $2.iUnit, $2.iValue, @1, @2); }
    ;
zal_filemaxsize_param
    : FILEMAXSIZE_KW DIM_LX                     /* 36 */ { $$ = _yyAtomType(N(FILEMAXSIZE), $2.iUnit, $2.iValue, @1, @2); }
    ;

zal_header_param
    : HEADER_KW FIRST_KW                        /* 37 */ { $$ = _yyAtomDim(N(HEADER), nullptr, 0xC6C9D9, @1, @2); }
    | HEADER_KW ALL_KW                          /* 38 */ { $$ = _yyAtomDim(N(HEADER), nullptr, 0xC1D3D3, @1, @2); }
    | HEADER_KW NONE_KW                         /* 39 */ { $$ = _yyAtomDim(N(HEADER), nullptr, 0xD5D6D5, @1, @2); }
    | HEADER_KW EXTERNAL_KW DELIMITED_LX        /* 40 */
        {
            if (_yyIsEmpty($3)) {
                ocharDestroy($3);
                _yyError(pyacc, @3, @3, vrku016e, "HEADER");
                YYSTOP_FAILED();
            }
            $$ = _yyAtomDim(N(HEADER), $3, 0xC5E7E3, @1, @3);
        }
    ;

zal_output_param
    : OUTPUT_KW PAROPEN_LX zal_output_list PARCLOSE_LX /* 41 */ { $$ = _yyAtomOwned(N(OUTPUT), AT_OLIST, $3, @1, @4); }
    | OUTPUT_KW PAROPEN_LX PARCLOSE_LX                 /* 42 */ { $$ = nullptr; }
    | OUTPUT_KW error PARCLOSE_LX                      /* 43 */
        { _yySyntax(pyacc, @1, @1, vrku016e, "OUTPUT()"); YYSTOP_FAILED(); }
    ;

zal_output_list
    : zal_output_elt                            /* 44 */
        { $$ = _yyOutFiles(); _yyAddOutFile($$, $1); }
    | zal_output_list COMMA_LX zal_output_elt   /* 45 */
        { $$ = $1; _yyAddOutFile($$, $3); }
    ;

zal_output_elt
    : zal_output_host DELIMITED_LX zal_output_mode zal_for_part_clause                 /* 46 */
        { $$ = _yyOutFile($1, $2, $3, $4, nullptr); }
    | zal_output_host zal_output_path DELIMITED_LX zal_output_mode zal_for_part_clause /* 47 */
        { $$ = _yyOutFile($1, $3, $4, $5, $2); }
    ;

zal_output_path
    : PAROPEN_LX zal_output_path_list PARCLOSE_LX /* 48 */ { $$ = $2; }
    ;
zal_output_path_list
    : DELIMITED_LX                              /* 49 */ { $$ = _yyStrings(); _yyAddString($$, _yyDirectory($1)); }
    | zal_output_path_list COMMA_LX DELIMITED_LX /* 50 */ { $$ = $1; _yyAddString($$, _yyDirectory($3)); }
    ;

zal_output_host
    : %empty                                    /* 51 */ { $$ = nullptr; }
    | ON_KW REMOTE_KW HOST_KW                   /* 52 */ { $$ = UDB_HOST_REMOTE; }
    | ON_KW CURRENT_KW HOST_KW                  /* 53 */ { $$ = nullptr; }
    | ON_KW DELIMITED_LX HOST_KW                /* 54 */ { $$ = $2; }
    ;

zal_output_mode
    : %empty                                    /* 55 */ { $$ = UDB_OUT_REPLACE; }
    | REPLACE_KW                                /* 56 */ { $$ = UDB_OUT_REPLACE; }
    | APPEND_KW                                 /* 57 */ { $$ = UDB_OUT_APPEND; }
    ;

zal_db2_param
    : DB2_KW YES_KW     /* 58 */ { $$ = _yyAtomInt(N(DB2), EBCDIC_YES, @1, @2); }
    | DB2_KW NO_KW      /* 59 */ { $$ = _yyAtomInt(N(DB2), EBCDIC_NO, @1, @2); }
    | DB2_KW FORCE_KW   /* 60 */ { $$ = _yyAtomInt(N(DB2), EBCDIC_FOR, @1, @2); }
    | DB2_KW error      /* 61 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "DB2", "YES,NO,FORCE"); YYDROP_LOOKAHEAD(); }
    ;
zal_lock_param
    : LOCK_KW YES_KW    /* 62 */ { $$ = _yyAtomInt(N(LOCK), EBCDIC_YES, @1, @2); }
    | LOCK_KW NO_KW     /* 63 */ { $$ = _yyAtomInt(N(LOCK), EBCDIC_NO, @1, @2); }
    | LOCK_KW error     /* 64 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "LOCK", "YES,NO"); YYDROP_LOOKAHEAD(); }
    ;
zal_quiesce_param
    : QUIESCE_KW YES_KW /* 65 */ { $$ = _yyAtomInt(N(QUIESCE), EBCDIC_YES, @1, @2); }
    | QUIESCE_KW NO_KW  /* 66 */ { $$ = _yyAtomInt(N(QUIESCE), EBCDIC_NO, @1, @2); }
    | QUIESCE_KW error  /* 67 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "QUIESCE", "YES,NO"); YYDROP_LOOKAHEAD(); }
    ;
zal_quiescecat_param
    : QUIESCECAT_KW YES_KW /* 68 */ { $$ = _yyAtomInt(N(QUIESCECAT), EBCDIC_YES, @1, @2); }
    | QUIESCECAT_KW NO_KW  /* 69 */ { $$ = _yyAtomInt(N(QUIESCECAT), EBCDIC_NO, @1, @2); }
    | QUIESCECAT_KW error  /* 70 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "QUIESCECAT", "YES,NO"); YYDROP_LOOKAHEAD(); }
    ;
zal_maxtask_param
    : MAXTASK_KW INTEGER_LX /* 71 */ { $$ = _yyAtomInt(N(MAXTASK), $2, @1, @2); }
    | MAXTASK_KW error      /* 72 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "MAXTASK", "integer"); YYDROP_LOOKAHEAD(); }
    ;
zal_maxrc_param
    : MAXRC_KW INTEGER_LX   /* 73 */ { $$ = _yyAtomInt(N(MAXRC), $2, @1, @2); }
    | MAXRC_KW error        /* 74 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "MAXRC", "integer"); YYDROP_LOOKAHEAD(); }
    ;
zal_nbcpu_param
    : NBCPU_KW INTEGER_LX   /* 75 */ { $$ = _yyAtomInt(N(NBCPU), _yyNbCpu($2), @1, @2); }
    | NBCPU_KW error        /* 76 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "NBCPU", "integer"); YYDROP_LOOKAHEAD(); }
    ;

zal_lobin_param
    : LOB_KW IN_KW PAROPEN_LX zal_lobpath_list PARCLOSE_LX /* 77 */
        { $$ = _yyAtomNotOwned(N(LOB), AT_OLIST, $4, @1, @5); }
    ;
zal_lobpath_list
    : zal_lobpath_elt                           /* 78 */ { $$ = _yyRefs(); _yyAddLobPath($$, $1); }
    | zal_lobpath_list COMMA_LX zal_lobpath_elt /* 79 */ { $$ = $1; _yyAddLobPath($$, $3); }
    ;
zal_lobpath_elt
    : DELIMITED_LX zal_for_part_clause          /* 80 */
        {
            if (_yyIsEmpty($1)) {
                ocharDestroy($1);
                _yyFreeBf($2);
                _yyError(pyacc, @1, @1, vrku016e, "LOB IN()");
                YYSTOP_FAILED();
            }
            $$ = _yyLobPath(_yyDirectory($1), $2);
        }
    ;

zal_for_part_clause
    : %empty                                                        /* 81 */ { $$ = _yyAllParts(); }
    | FOR_KW PARTS_KW PAROPEN_LX ALL_KW PARCLOSE_LX                 /* 82 */ { $$ = _yyAllParts(); }
    | FOR_KW PARTS_KW PAROPEN_LX zal_node_number_list PARCLOSE_LX   /* 83 */ { $$ = _yyNodeSet($4); }
    ;
zal_node_number_list
    : INTEGER_LX                                        /* 84 */
        {
            if (!_yyCheckPart(pyacc, $1, @1, @1))
                YYSTOP_FAILED();
            $$ = _yyNodes($1, $1);
        }
    | zal_node_number_range                             /* 85 */
    | zal_node_number_list COMMA_LX INTEGER_LX          /* 86 */
        {
            if (!_yyCheckPart(pyacc, $3, @3, @3)) {
                _yyFreeList($1);
                YYSTOP_FAILED();
            }
            $$ = _yyNodesMerge($1, _yyNodes($3, $3));
        }
    | zal_node_number_list COMMA_LX zal_node_number_range /* 87 */ { $$ = _yyNodesMerge($1, $3); }
    ;
zal_node_number_range
    : INTEGER_LX COLON_LX INTEGER_LX                    /* 88 */
        {
            if ($1 > $3) {
                _yyError(pyacc, @1, @3, vrku016e, "PARTS()");
                YYSTOP_FAILED();
            }
            if (!_yyCheckPart(pyacc, $1, @1, @3) || !_yyCheckPart(pyacc, $3, @1, @3))
                YYSTOP_FAILED();
            $$ = _yyNodes($1, $3);
        }
    ;

zal_lobfile_param
    : LOBFILE_KW PAROPEN_LX zal_lobfile_list PARCLOSE_LX /* 89 */ { $$ = _yyAtomOwned(N(LOBFILE), AT_OLIST, $3, @1, @4); }
    ;
zal_lobfile_list
    : DELIMITED_LX                              /* 90 */
        {
            if (_yyIsEmpty($1)) {
                ocharDestroy($1);
                _yyError(pyacc, @1, @1, vrku016e, "LOBFILE()");
                YYSTOP_FAILED();
            }
            $$ = _yyStrings();
            _yyAddString($$, $1);
        }
    | zal_lobfile_list COMMA_LX DELIMITED_LX    /* 91 */
        {
            if (_yyIsEmpty($3)) {
                ocharDestroy($3);
                _yyFreeList($1);
                _yyError(pyacc, @3, @3, vrku016e, "LOBFILE()");
                YYSTOP_FAILED();
            }
            $$ = $1;
            _yyAddString($$, $3);
        }
    ;

zal_unload_blks
    : zal_unload_blk                            /* 92 */ { $$ = _yyTasks(); _yyAddTask($$, $1); }
    | zal_unload_blks zal_unload_blk            /* 93 */ { $$ = $1; _yyAddTask($$, $2); }
    ;

zal_unload_blk
    : zal_unload_header zal_params_opt zal_select_blocks_opt SEMICOLON_LX /* 94 */
        { $$ = $1; _yySetSubTasks($$, $3); _yyAttach($$, $2); }
    | zal_unload_header error SEMICOLON_LX                          /* 95 */
        { _yyFreeTask($1); _yySyntax(pyacc, @1, @3, vrku016e, "UNLOAD "); YYSTOP_FAILED(); }
    | zal_unload_header zal_params_opt zal_select_blocks error      /* 96 */
        {
            _yyFreeTask($1);
            _yyFreeAtoms($2);
            _yyFreeTaskChain($3);
            _yySyntaxAt(pyacc, @4.last_line, @4.last_column, @4.last_line, @4.last_column, vrku016e, "UNLOAD ");
            YYSTOP_FAILED();
        }
    | zal_unload_header zal_params                                  /* 97 */
        {
            // The ';' belongs right after the last parameter: the caret goes there.
            _yyFreeTask($1);
            _yyFreeAtoms($2);
            _yyMessages(pyacc, @1.first_line, @1.first_column, @2.last_line, @2.last_column, vrku015e, "UNLOAD ");
            _yyCaret(pyacc, @2.last_line, @2.last_column);
            YYSTOP_FAILED();
        }
    | zal_unload_header error                                       /* 98 */
        { _yyFreeTask($1); _yySyntax(pyacc, @1, @1, vrku016e, "UNLOAD "); YYSTOP_FAILED(); }
    ;

zal_unload_header
    : UNLOAD_KW TABLESPACE_KW zal_ts_spec_opt zal_ts_parts_opt      /* 99 */
        { $$ = _yyNewTask(N(UNLOAD)); _yyAttach($$, $3); _yyAddTaskAtom($$, $4); }
    | UNLOAD_KW error
        {
            // UNLOAD DATABASE stands alone: where it is refused, TABLESPACE is
            // the one word left.
            $$ = nullptr;
            (void)_yyBadOperand(pyacc, yychar, yylloc, yylloc, yylloc, "UNLOAD",
                                yychar == DATABASE_KW ? "TABLESPACE" : "TABLESPACE, DATABASE");
            YYSTOP_FAILED();
        }
    ;

zal_ts_spec_opt
    : %empty                                    /* 100 */ { $$ = nullptr; }
    | zal_ts_spec                               /* 101 */
    ;
zal_ts_spec
    : db2_identifier                            /* 102 */
        { $$ = _yyRefs(); _yyAddAtom($$, _yyAtomChar(N(TSNAME), $1, @1, @1)); }
    | db2_identifier DOT_LX db2_identifier      /* 103 */
        {
            $$ = _yyRefs();
            _yyAddAtom($$, _yyAtomChar(N(TSQUALIFIER), $1, @1, @2));
            _yyAddAtom($$, _yyAtomChar(N(TSNAME), $3, @1, @2));
        }
    ;

zal_ts_parts_opt
    : %empty                                    /* 104 */ { $$ = nullptr; }
    | PART_KW PAROPEN_LX zal_ts_part PARCLOSE_LX /* 105 */ { $$ = _yyAtomOwned(N(PART), AT_OBF, $3, @1, @2); }
    | PART_KW PAROPEN_LX ALL_KW PARCLOSE_LX     /* 106 */ { $$ = _yyAtomOwned(N(PART), AT_OBF, _yyAllParts(), @1, @2); }
    | PART_KW error PARCLOSE_LX                 /* 107 */
        { _yySyntax(pyacc, @1, @3, vrku016e, "PART()"); YYSTOP_FAILED(); }
    ;
zal_ts_part
    : INTEGER_LX                                /* 108 */
        {
            if (!_yyCheckPart(pyacc, $1, @1, @1))
                YYSTOP_FAILED();
            $$ = _yyPartSet($1, 1);
        }
    | zal_ts_part_range                         /* 109 */
    | zal_ts_part COMMA_LX INTEGER_LX           /* 110 */
        {
            if (!_yyCheckPart(pyacc, $3, @3, @3)) {
                _yyFreeBf($1);
                YYSTOP_FAILED();
            }
            $$ = _yyPartsOr($1, _yyPartSet($3, 1));
        }
    | zal_ts_part COMMA_LX zal_ts_part_range    /* 111 */
        { $$ = _yyPartsOr($1, $3); }
    ;
zal_ts_part_range
    : INTEGER_LX COLON_LX INTEGER_LX            /* 112 */
        {
            if ($1 > $3) {
                _yyError(pyacc, @1, @3, vrku016e, "PART()");
                YYSTOP_FAILED();
            }
            if (!_yyCheckPart(pyacc, $1, @1, @3) || !_yyCheckPart(pyacc, $3, @1, @3))
                YYSTOP_FAILED();
            $$ = _yyPartSet($1, $3 - $1 + 1);
        }
    ;

zal_params_opt
    : %empty                                    /* 113 */ { $$ = nullptr; }
    | zal_params                                /* 114 */
    ;
zal_params
    : zal_param                                 /* 115 */ { $$ = _yyRefs(); _yyAddAtom($$, $1); }
    | zal_option                                /* 116 */ { $$ = $1; }
    | zal_output_format                         /* 117 */ { $$ = $1; }
    | zal_params zal_param                      /* 118 */ { $$ = $1; _yyAddAtom($$, $2); }
    | zal_params zal_option                     /* 119 */ { $$ = _yyMerge($1, $2); }
    | zal_params zal_output_format              /* 120 */ { $$ = _yyMerge($1, $2); }
    ;
zal_param
    : zal_quiesce_param                         /* 121 */
    | zal_quiescecat_param                      /* 122 */
    | zal_lock_param                            /* 123 */
    | zal_maxrc_param                           /* 124 */
    | zal_db2_param                             /* 125 */
    | zal_thread_param                          /* 126 */
    | zal_skip_param                            /* 127 */
    | zal_maxrows_param                         /* 128 */
    | zal_interval_param                        /* 129 */
    | zal_output_param                          /* 130 */
    | zal_sizelimit_param                       /* 131 */
    | zal_filemaxsize_param                     /* 132 */
    | zal_lobin_param                           /* 133 */
    | zal_lobfile_param                         /* 134 */
    | zal_select_ccsid                          /* 135 */
    | zal_header_param                          /* 136 */
    ;

zal_option
    : OPTIONS_KW zal_option_details             /* 137 */ { $$ = $2; }
    | OPTIONS_KW error                          /* 138 */
        { _yySyntax(pyacc, @1, @2, vrku016e, "OPTIONS"); YYSTOP_FAILED(); }
    ;
zal_option_details
    : zal_option_detail                         /* 139 */ { $$ = _yyRefs(); _yyAddRef($$, $1); }
    | zal_option_details zal_option_detail      /* 140 */ { $$ = $1; _yyAddRef($$, $2); }
    ;
zal_option_detail
    : zal_option_null                           /* 141 */
    | zal_option_date                           /* 142 */
    | zal_option_time                           /* 143 */
    | zal_option_timestamp                      /* 144 */
    | zal_option_datedelim                      /* 145 */
    | zal_option_timedelim                      /* 146 */
    | zal_option_lengthbyte                     /* 147 */
    | zal_option_length                         /* 148 */
    | zal_option_nullid                         /* 149 */
    | zal_option_lls                            /* 150 */
    | zal_option_nullpos                        /* 151 */
    | zal_option_double_delim                   /* 152 */
    | zal_option_eol                            /* 153 */
    ;

zal_option_null
    : NULL_KW LITTERAL_LX LITTERAL_LX           /* 154 */
        {
            if (_yyIsEmpty($2) || _yyIsEmpty($3)) {
                _yyOneChar(pyacc, _yyIsEmpty($2) ? @2 : @3);
                ocharDestroy($2);
                ocharDestroy($3);
                $$ = nullptr;
            } else
                $$ = _yyAtomDblChar(N(NULL), $2, $3, @1, @2);
        }
    | NULL_KW OFF_KW                            /* 155 */ { $$ = _yyAtomDblChar(N(NULL), nullptr, nullptr, @1, @2); }
    | NULL_KW error                             /* 156 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "NULL", "char char, OFF"); YYDROP_LOOKAHEAD(); }
    ;

zal_option_date
    : DATE_KW DATE_A_KW  /* 157 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'A', @1, @2); }
    | DATE_KW DATE_B_KW  /* 158 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'B', @1, @2); }
    | DATE_KW DATE_C_KW  /* 159 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'C', @1, @2); }
    | DATE_KW DATE_D_KW  /* 160 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'D', @1, @2); }
    | DATE_KW DATE_E_KW  /* 161 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'E', @1, @2); }
    | DATE_KW DATE_F_KW  /* 162 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'F', @1, @2); }
    | DATE_KW DATE_G_KW  /* 163 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'G', @1, @2); }
    | DATE_KW DATE_H_KW  /* 164 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'H', @1, @2); }
    | DATE_KW DATE_I_KW  /* 165 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'I', @1, @2); }
    | DATE_KW DATE_J_KW  /* 166 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'J', @1, @2); }
    | DATE_KW DATE_K_KW  /* 167 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'K', @1, @2); }
    | DATE_KW DATE_L_KW  /* 168 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'L', @1, @2); }
    | DATE_KW DATE_M_KW  /* 169 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'M', @1, @2); }
    | DATE_KW DATE_N_KW  /* 170 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'N', @1, @2); }
    | DATE_KW DATE_O_KW  /* 171 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'O', @1, @2); }
    | DATE_KW DATE_P_KW  /* 172 */ { $$ = _yyAtomType(N(DATE), TYPE_ID_DATE, 'P', @1, @2); }
    | DATE_KW error      /* 173 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "DATE", "DATE_X WHERE X IS BETWEEN A AND P"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_time
    : TIME_KW TIME_A_KW  /* 174 */ { $$ = _yyAtomType(N(TIME), TYPE_ID_TIME, 'A', @1, @2); }
    | TIME_KW TIME_B_KW  /* 175 */ { $$ = _yyAtomType(N(TIME), TYPE_ID_TIME, 'B', @1, @2); }
    | TIME_KW TIME_C_KW  /* 176 */ { $$ = _yyAtomType(N(TIME), TYPE_ID_TIME, 'C', @1, @2); }
    | TIME_KW TIME_D_KW  /* 177 */ { $$ = _yyAtomType(N(TIME), TYPE_ID_TIME, 'D', @1, @2); }
    | TIME_KW TIME_E_KW  /* 178 */ { $$ = _yyAtomType(N(TIME), TYPE_ID_TIME, 'E', @1, @2); }
    | TIME_KW error      /* 179 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "TIME", "TIME_X WHERE X IS BETWEEN A AND E"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_timestamp
    : TIMESTAMP_KW TIMESTAMP_A_KW /* 180 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'A', @1, @2); }
    | TIMESTAMP_KW TIMESTAMP_B_KW /* 181 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'B', @1, @2); }
    | TIMESTAMP_KW TIMESTAMP_C_KW /* 182 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'C', @1, @2); }
    | TIMESTAMP_KW TIMESTAMP_D_KW /* 183 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'D', @1, @2); }
    | TIMESTAMP_KW TIMESTAMP_E_KW /* 184 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'E', @1, @2); }
    | TIMESTAMP_KW TIMESTAMP_F_KW /* 185 */ { $$ = _yyAtomType(N(TIMESTAMP), TYPE_ID_TIMESTAMP, 'F', @1, @2); }
    | TIMESTAMP_KW error          /* 186 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "TIMESTAMP", "TIMESTAMP_X WHERE X IS BETWEEN A AND F"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_datedelim
    : DATEDELIM_KW LITTERAL_LX                  /* 187 */ { $$ = _yyOneCharAtom(pyacc, N(DATEDELIM), $2, @1, @2); }
    | DATEDELIM_KW error                        /* 188 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "DATEDELIM", "char"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_lls
    : LLS_KW ON_KW      /* 189 */ { $$ = _yyAtomInt(N(LLS), 1, @1, @2); }
    | LLS_KW OFF_KW     /* 190 */ { $$ = _yyAtomInt(N(LLS), 0, @1, @2); }
    | LLS_KW error      /* 191 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "LLS", "ON, OFF"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_double_delim
    : DOUBLE_KW DELIM_KW ON_KW  /* 192 */ { $$ = _yyAtomInt(N(DOUBLE_DELIM), 1, @1, @3); }
    | DOUBLE_KW DELIM_KW OFF_KW /* 193 */ { $$ = _yyAtomInt(N(DOUBLE_DELIM), 0, @1, @3); }
    | DOUBLE_KW error           /* 194 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "DOUBLE", "DELIM"); YYDROP_LOOKAHEAD(); }
    | DOUBLE_KW DELIM_KW error  /* 195 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "DOUBLE DELIM", "ON, OFF"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_eol
    : EOL_KW ON_KW      /* 196 */ { $$ = _yyAtomInt(N(EOL), EBCDIC_YES, @1, @2); }
    | EOL_KW OFF_KW     /* 197 */ { $$ = _yyAtomInt(N(EOL), EBCDIC_NO, @1, @2); }
    | EOL_KW error      /* 198 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "EOL", "ON, OFF"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_timedelim
    : TIMEDELIM_KW LITTERAL_LX                  /* 199 */ { $$ = _yyOneCharAtom(pyacc, N(TIMEDELIM), $2, @1, @2); }
    | TIMEDELIM_KW error                        /* 200 */
        { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "TIMEDELIM", "char"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_lengthbyte
    : LENGTHBYTE_KW YES_KW /* 201 */ { $$ = _yyAtomInt(N(LENGTHBYTE), EBCDIC_YES, @1, @2); }
    | LENGTHBYTE_KW NO_KW  /* 202 */ { $$ = _yyAtomInt(N(LENGTHBYTE), EBCDIC_NO, @1, @2); }
    | LENGTHBYTE_KW error  /* 203 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "LENGTHBYTE", "YES, NO"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_length
    : LENGTH_KW REAL_KW /* 204 */ { $$ = _yyAtomInt(N(LENGTH), EBCDIC_REL, @1, @2); }
    | LENGTH_KW MAX_KW  /* 205 */ { $$ = _yyAtomInt(N(LENGTH), EBCDIC_MAX, @1, @2); }
    | LENGTH_KW error   /* 206 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "LENGTH", "REAL, MAX"); YYDROP_LOOKAHEAD(); }
    ;

zal_select_blocks_opt
    : %empty                                    /* 207 */ { $$ = nullptr; }
    | zal_select_blocks                         /* 208 */
    ;
zal_select_blocks
    : zal_select_block                          /* 209 */ { $$ = _yyTasks(); _yyAddSelectTask($$, $1); }
    | zal_select_blocks zal_select_block        /* 210 */ { $$ = $1; _yyAddSelectTask($$, $2); }
    ;

zal_option_nullid
    : NULLID_KW YES_KW  /* 211 */ { $$ = _yyAtomInt(N(NULLID), EBCDIC_YES, @1, @2); }
    | NULLID_KW NO_KW   /* 212 */ { $$ = _yyAtomInt(N(NULLID), EBCDIC_NO, @1, @2); }
    | NULLID_KW error   /* 213 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "NULLID", "YES, NO"); YYDROP_LOOKAHEAD(); }
    ;
zal_option_nullpos
    : NULLPOS_KW AFTER_KW  /* 214 */ { $$ = _yyAtomInt(N(NULLPOS), EBCDIC_AFT, @1, @2); }
    | NULLPOS_KW BEFORE_KW /* 215 */ { $$ = _yyAtomInt(N(NULLPOS), EBCDIC_BFO, @1, @2); }
    | NULLPOS_KW error     /* 216 */ { $$ = _yyBadOperand(pyacc, yychar, yylloc, @1, @2, "NULLPOS", "BEFORE, AFTER"); YYDROP_LOOKAHEAD(); }
    ;

zal_select_block
    : SELECT_KW error SEMICOLON_LX zal_ts_parts_opt zal_select_options /* 217 */
        { $$ = _yySelect(pyacc, @1, @2, $4, $5); }
    | SELECT_KW error SEMICOLON_LX zal_ts_parts_opt                    /* 218 */
        { $$ = _yySelect(pyacc, @1, @2, $4, nullptr); }
    | zal_backup_data                                                  /* 219 */
    | zal_backup_data zal_select_options                               /* 220 */
        { $$ = $1; _yyAttach($$, $2); }
    ;

db2_identifier
    : IDENTIFIER_LX                             /* 221 */
    | DELIMITED_LX                              /* 222 */
    ;

zal_select_options
    : zal_select_option                         /* 223 */ { $$ = _yyRefs(); _yyAddAtom($$, $1); }
    | zal_output_format                         /* 224 */
    | zal_select_options zal_output_format      /* 225 */ { $$ = _yyMerge($1, $2); }
    | zal_option                                /* 226 */
    | zal_select_options zal_option             /* 227 */ { $$ = _yyMerge($1, $2); }
    | zal_loadfile_format                       /* 228 */
    | zal_select_options zal_loadfile_format    /* 229 */ { $$ = _yyMerge($1, $2); }
    | zal_target_option                         /* 230 */
    | zal_select_options zal_target_option      /* 231 */ { $$ = _yyMerge($1, $2); }
    | zal_select_options zal_select_option      /* 232 */ { $$ = $1; _yyAddAtom($$, $2); }
    ;
zal_select_option
    : zal_maxrc_param                           /* 233 */
    | zal_skip_param                            /* 234 */
    | zal_maxrows_param                         /* 235 */
    | zal_interval_param                        /* 236 */
    | zal_output_param                          /* 237 */
    | zal_sizelimit_param                       /* 238 */
    | zal_filemaxsize_param                     /* 239 */
    | zal_lobin_param                           /* 240 */
    | zal_select_ccsid                          /* 241 */
    | zal_lobfile_param                         /* 242 */
    | zal_header_param                          /* 243 */
    ;

zal_select_ccsid
    : CCSID_KW PAROPEN_LX zal_ccsid_opt PARCLOSE_LX                        /* 244 */
        {
            $$ = _yyCcsidOne($3, @1, @4);
            if ($$ == nullptr) {
                _yyCcsidRefused(pyacc, @1, @4);
                _yyMaxRc(pyacc);
                YYSTOP_FAILED();
            }
        }
    | CCSID_KW PAROPEN_LX zal_ccsid_opt COMMA_LX zal_ccsid_opt PARCLOSE_LX /* 245 */
        {
            $$ = _yyCcsidTwo($3, $5, @1, @6);
            if ($$ == nullptr) {
                _yyCcsidRefused(pyacc, @1, @6);
                _yyMaxRc(pyacc);
                YYSTOP_FAILED();
            }
        }
    | ASIS_KW                                   /* 246 */ { $$ = _yyAtomInt(N(SCHEME), EBCDIC_AS, @1, @1); }
    | ASCII_KW                                  /* 247 */ { $$ = _yyAtomInt(N(SCHEME), EBCDIC_ASC, @1, @1); }
    | EBCDIC_KW                                 /* 248 */ { $$ = _yyAtomInt(N(SCHEME), EBCDIC_EBC, @1, @1); }
    | UNICODE_KW                                /* 249 */ { $$ = _yyAtomInt(N(SCHEME), EBCDIC_UNI, @1, @1); }
    | LOCALE_KW                                 /* 250 */ { $$ = _yyAtomInt(N(SCHEME), EBCDIC_LOC, @1, @1); }
    | CCSID_KW error PARCLOSE_LX                /* 251 */
        { _yySyntax(pyacc, @1, @2, vrku016e, "CCSID()"); YYSTOP_FAILED(); }
    ;

zal_output_format
    : FORMAT_KW zal_output_delimited            /* 252 */ { $$ = $2; }
    | FORMAT_KW zal_output_ixf                  /* 253 */ { $$ = $2; }
    | FORMAT_KW zal_output_dsntiaul             /* 254 */ { $$ = $2; }
    | FORMAT_KW zal_output_asc                  /* 255 */ { $$ = $2; }
    | FORMAT_KW error
        {
            // Named where the misspelt word stands, not where recovery ends.
            $$ = nullptr;
            (void)_yyBadOperand(pyacc, yychar, yylloc, yylloc, yylloc, "FORMAT", "DELIMITED, DEL, ASC, IXF, DSNTIAUL");
            YYSTOP_FAILED();
        }
    ;
zal_output_ixf
    : IXF_KW                                    /* 256 */ { $$ = _yyFormat(nullptr, FORMAT_IXF, @1, @1); }
    ;
zal_output_dsntiaul
    : DSNTIAUL_KW                               /* 257 */ { $$ = _yyFormat(nullptr, FORMAT_DSNTIAUL, @1, @1); }
    | DSNTIAUL_KW zal_tia_options               /* 258 */ { $$ = _yyFormat($2, FORMAT_DSNTIAUL, @1, @2); }
    ;
zal_output_delimited
    : DELIMITED_KW                              /* 259 */ { $$ = _yyFormat(nullptr, FORMAT_DELIMITED, @1, @1); }
    | DELIMITED_KW zal_delimited_options        /* 260 */ { $$ = _yyFormat($2, FORMAT_DELIMITED, @1, @2); }
    | DEL_KW                                    /* 261 */ { $$ = _yyFormat(nullptr, FORMAT_DEL, @1, @1); }
    ;
zal_output_asc
    : ASC_KW                                    /* 262 */ { $$ = _yyFormat(nullptr, FORMAT_ASC, @1, @1); }
    | ASC_KW zal_asc_options                    /* 263 */ { $$ = _yyFormat($2, FORMAT_ASC, @1, @2); }
    ;
zal_tia_options
    : INTO_KW db2_identifier                    /* 264 */ { $$ = _yyLoadTable(nullptr, @2, $2, @2); }
    | INTO_KW db2_identifier DOT_LX db2_identifier /* 265 */ { $$ = _yyLoadTable($2, @2, $4, @4); }
    | INTO_KW error                             /* 266 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @2, vrku016e, "INTO"); YYSTOP_OK(); }
    ;
zal_delimited_options
    : zal_delimited_option                      /* 267 */ { $$ = _yyRefs(); _yyAddRef($$, $1); }
    | zal_delimited_options zal_delimited_option /* 268 */ { $$ = $1; _yyAddRef($$, $2); }
    ;
zal_delimited_option
    : zal_format_delim_param                    /* 269 */
    | zal_format_sep_param                      /* 270 */
    | zal_format_nulldelim_param                /* 271 */
    ;
zal_asc_options
    : zal_asc_option                            /* 272 */ { $$ = $1; }
    | zal_asc_options zal_asc_option            /* 273 */ { $$ = _yyMerge($1, $2); }
    ;
zal_asc_option
    : zal_modified_by_clause                    /* 274 */
    | INTO_KW db2_identifier                    /* 275 */ { $$ = _yyLoadTable(nullptr, @2, $2, @2); }
    | INTO_KW db2_identifier DOT_LX db2_identifier /* 276 */ { $$ = _yyLoadTable($2, @2, $4, @4); }
    | INTO_KW error                             /* 277 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @2, vrku016e, "INTO"); YYSTOP_OK(); }
    ;
zal_format_delim_param
    : DELIM_KW LITTERAL_LX                      /* 278 */ { $$ = _yyOneCharAtom(pyacc, N(DELIM), $2, @1, @2); }
    | CHARDEL_KW LITTERAL_LX                    /* 279 */ { $$ = _yyOneCharAtom(pyacc, N(DELIM), $2, @1, @2); }
    ;
zal_format_sep_param
    : SEP_KW LITTERAL_LX                        /* 280 */ { $$ = _yyOneCharAtom(pyacc, N(SEP), $2, @1, @2); }
    | COLDEL_KW LITTERAL_LX                     /* 281 */ { $$ = _yyOneCharAtom(pyacc, N(SEP), $2, @1, @2); }
    ;
zal_format_nulldelim_param
    : NULL_KW DELIM_KW                          /* 282 */ { $$ = _yyAtomInt(N(NULLDELIM), 1, @1, @2); }
    ;
zal_modified_by_clause
    : MODIFIED_KW BY_KW zal_modified_by_options /* 283 */ { $$ = $3; }
    | MODIFIED_KW BY_KW error                   /* 284 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @3, vrku016e, "MODIFIED BY"); YYSTOP_OK(); }
    ;
zal_modified_by_options
    : zal_modified_by_option                    /* 285 */ { $$ = _yyRefs(); _yyAddRef($$, $1); }
    | zal_modified_by_options zal_modified_by_option /* 286 */ { $$ = $1; _yyAddRef($$, $2); }
    ;
zal_modified_by_option
    : BINARYNUMERICS_KW                         /* 287 */ { $$ = _yyAtomInt(N(BINARYNUMERICS), 1, @1, @1); }
    | PACKEDDECIMAL_KW                          /* 288 */ { $$ = _yyAtomInt(N(PACKEDDECIMAL), 1, @1, @1); }
    | DECPLUSBLANK_KW                           /* 289 */ { $$ = _yyAtomInt(N(DECPLUSBLANK), 1, @1, @1); }
    | zal_strip_mode                            /* 290 */
    ;
zal_strip_mode
    : STRIPTBLANKS_KW                           /* 291 */ { $$ = _yyAtomChar(N(PADDING), _yyText850(" ", 1), @1, @1); }
    | STRIPTNULLS_KW                            /* 292 */ { $$ = _yyAtomChar(N(PADDING), _yyText850("", 1), @1, @1); }
    ;
zal_ccsid_opt
    : %empty                                    /* 293 */ { $$ = 0; }
    | zal_ccsid                                 /* 294 */
    ;
zal_ccsid
    : INTEGER_LX                                /* 295 */ { $$ = $1; }
    | UTF8_KW                                   /* 296 */ { $$ = 1208; }
    | UTF16_KW                                  /* 297 */ { $$ = 1200; }
    ;

zal_backup_data
    : USING_KW BACKUP_KW DATABASE_KW IDENTIFIER_LX zal_backup_ts_spec_opt zal_backup_usefromload zal_backup_taken_at_opt zal_backup_with_opt zal_backup_buffer_opt zal_backup_parallelism_opt SEMICOLON_LX /* 298 */
        { $$ = _yyBackup(N(BACKUP), $4, @4, $5, $6, $7, $8, $9, $10, nullptr); }
    | USING_KW BACKUP_KW DATABASE_KW IDENTIFIER_LX error /* 299 */
        { ocharDestroy($4); _yySyntax(pyacc, @1, @5, vrku016e, "USING BACKUP DATABASE"); YYSTOP_FAILED(); }
    | USING_KW error                            /* 300 */
        { _yySyntax(pyacc, @1, @2, vrku016e, "USING"); YYSTOP_FAILED(); }
    ;
zal_backup_ctlg
    : USING_KW BACKUP_KW CATALOG_KW IDENTIFIER_LX zal_backup_ts_spec_opt zal_backup_usefromload zal_backup_taken_at_opt zal_backup_with_opt zal_backup_buffer_opt zal_backup_parallelism_opt zal_backup_catn_opt SEMICOLON_LX /* 301 */
        { $$ = _yyBackup(N(BACKUPCAT), $4, @4, $5, $6, $7, $8, $9, $10, $11); }
    | USING_KW BACKUP_KW CATALOG_KW IDENTIFIER_LX error /* 302 */
        { ocharDestroy($4); _yySyntax(pyacc, @1, @5, vrku016e, "USING BACKUP CATALOG"); YYSTOP_FAILED(); }
    | USING_KW error                            /* 303 */
        { _yySyntax(pyacc, @1, @2, vrku016e, "USING"); YYSTOP_FAILED(); }
    ;
zal_backup_ts_spec_opt
    : %empty                                    /* 304 */ { $$ = nullptr; }
    | TABLESPACE_KW PAROPEN_LX zal_backup_ts_list PARCLOSE_LX /* 305 */
        { $$ = _yyAtomOwned(N(TABLESPACE), AT_OLIST, $3, @1, @4); }
    ;
zal_backup_usefromload
    : zal_backup_use                            /* 306 */
    | zal_backup_from                           /* 307 */
    | zal_backup_load                           /* 308 */
    ;
zal_backup_use
    : USE_KW TSM_KW                             /* 309 */ { $$ = _yyUse(EBCDIC_TSM, @1, @2, nullptr, nullptr); }
    | USE_KW TSM_KW zal_backup_tsmnode          /* 310 */ { $$ = _yyUse(EBCDIC_TSM, @1, @2, $3, nullptr); }
    | USE_KW XBSA_KW                            /* 311 */ { $$ = _yyUse(EBCDIC_XBS, @1, @2, nullptr, nullptr); }
    | USE_KW TSM_KW zal_backup_session          /* 312 */ { $$ = _yyUse(EBCDIC_TSM, @1, @2, nullptr, $3); }
    | USE_KW TSM_KW zal_backup_tsmnode zal_backup_session /* 313 */ { $$ = _yyUse(EBCDIC_TSM, @1, @2, $3, $4); }
    | USE_KW XBSA_KW zal_backup_session         /* 314 */ { $$ = _yyUse(EBCDIC_XBS, @1, @2, nullptr, $3); }
    ;
zal_backup_from
    : FROM_KW zal_backup_dirs                   /* 315 */
        { $$ = _yyRefs(); _yyAddAtom($$, _yyAtomOwned(N(FROM), AT_OLIST, $2, @1, @2)); }
    ;
zal_backup_load
    : LOAD_KW DELIMITED_LX                      /* 316 */
        { $$ = _yyRefs(); _yyAddAtom($$, _yyAtomChar(N(LOAD), $2, @1, @2)); }
    | LOAD_KW DELIMITED_LX zal_backup_session   /* 317 */
        { $$ = _yyRefs(); _yyAddAtom($$, _yyAtomChar(N(LOAD), $2, @1, @2)); _yyAddAtom($$, $3); }
    ;
zal_backup_ts_list
    : DELIMITED_LX                              /* 318 */ { $$ = _yyStrings(); _yyAddString($$, $1); }
    | zal_backup_ts_list COMMA_LX DELIMITED_LX  /* 319 */ { $$ = $1; _yyAddString($$, $3); }
    ;
zal_backup_dirs
    : DELIMITED_LX                              /* 320 */
        {
            if (_yyIsEmpty($1)) {
                ocharDestroy($1);
                _yyError(pyacc, @1, @1, vrku016e, "USING");
                YYSTOP_FAILED();
            }
            $$ = _yyStrings();
            _yyAddString($$, $1);
        }
    | zal_backup_dirs COMMA_LX DELIMITED_LX     /* 321 */
        {
            if (_yyIsEmpty($3)) {
                ocharDestroy($3);
                _yyFreeList($1);
                _yyError(pyacc, @3, @3, vrku016e, "USING");
                YYSTOP_FAILED();
            }
            $$ = $1;
            _yyAddString($$, $3);
        }
    ;
zal_backup_session
    : OPEN_KW INTEGER_LX SESSIONS_KW            /* 322 */ { $$ = _yyAtomInt(N(SESSIONS), $2, @1, @3); }
    ;
zal_backup_tsmnode
    : TSMNODE_KW DELIMITED_LX                   /* 323 */ { $$ = _yyAtomChar(N(TSMNODE), $2, @1, @2); }
    ;
zal_backup_with_opt
    : %empty                                    /* 324 */ { $$ = nullptr; }
    | WITH_KW INTEGER_LX BUFFERS_KW             /* 325 */ { $$ = _yyAtomInt(N(WITH), $2, @1, @3); }
    ;
zal_backup_parallelism_opt
    : %empty                                    /* 326 */ { $$ = nullptr; }
    | PARALLELISM_KW INTEGER_LX                 /* 327 */ { $$ = _yyAtomInt(N(PARALLELISM), $2, @1, @2); }
    ;
zal_backup_catn_opt
    : %empty                                    /* 328 */ { $$ = nullptr; }
    | CATN_KW INTEGER_LX                        /* 329 */ { $$ = _yyAtomInt(N(CATN), $2, @1, @2); }
    ;
zal_backup_buffer_opt
    : %empty                                    /* 330 */ { $$ = nullptr; }
    | BUFFER_KW INTEGER_LX                      /* 331 */ { $$ = _yyAtomInt(N(BUFFER), $2, @1, @2); }
    ;
zal_backup_taken_at_opt
    : %empty                                    /* 332 */ { $$ = nullptr; }
    | TAKEN_KW AT_KW INTEGER_LX                 /* 333 */ { $$ = _yyAtomBig(N(TAKEN), (int64_t)$3, @1, @3); }
    | TAKEN_KW AT_KW BIGINT_LX                  /* 334 */ { $$ = _yyAtomBig(N(TAKEN), $3, @1, @3); }
    ;

zal_target_option
    : TARGET_KW zal_target_table_option         /* 335 */ { $$ = $2; }
    | TARGET_KW zal_target_keys_option          /* 336 */ { $$ = $2; }
    | TARGET_KW error                           /* 337 */
        { _yySyntax(pyacc, @1, @2, vrku016e, "TARGET"); YYSTOP_FAILED(); }
    ;
zal_target_table_option
    : TABLE_KW PAROPEN_LX zal_target_table zal_target_database_opt PARCLOSE_LX /* 338 */
        {
            $$ = _yyRefs();
            _yyAddAtom($$, _yyAtomInt(N(TARGET), EBCDIC_TBL, @1, @1));
            $$ = _yyMerge($$, $3);
            _yyAddAtom($$, $4);
        }
    | TABLE_KW PAROPEN_LX error PARCLOSE_LX     /* 339 */
        { _yySyntax(pyacc, @3, @3, vrku016e, "TARGET TABLE"); YYSTOP_FAILED(); }
    ;
zal_target_table
    : db2_identifier                            /* 340 */
        { $$ = _yyRefs(); _yyAddAtom($$, _yyAtomChar(N(TARGET_TBNAME), $1, @1, @1)); }
    | db2_identifier DOT_LX db2_identifier      /* 341 */
        {
            $$ = _yyRefs();
            _yyAddAtom($$, _yyAtomChar(N(TARGET_TBQUALIFIER), $1, @1, @1));
            _yyAddAtom($$, _yyAtomChar(N(TARGET_TBNAME), $3, @3, @3));
        }
    ;
zal_target_database_opt
    : %empty                                    /* 342 */ { $$ = nullptr; }
    | zal_target_database                       /* 343 */
    ;
zal_target_database
    : IN_KW db2_identifier                      /* 344 */ { $$ = _yyAtomChar(N(TARGET_TBDATABASE), $2, @1, @2); }
    ;
zal_target_keys_option
    : KEYS_KW PAROPEN_LX zal_target_keys zal_target_parts_opt PARCLOSE_LX /* 345 */
        {
            $$ = _yyRefs();
            _yyAddAtom($$, _yyAtomInt(N(TARGET), EBCDIC_KEY, @1, @1));
            _yyAddAtom($$, _yyAtomOwned(N(TARGET_TBKEYS), AT_OCHAINE, $3, @3, @3));
            _yyAddAtom($$, _yyAtomOwned(N(TARGET_TBPARTS), AT_OSTACK, $4, @4, @4));
        }
    | KEYS_KW PAROPEN_LX error PARCLOSE_LX      /* 346 */
        { _yySyntax(pyacc, @3, @3, vrku016e, "TARGET KEYS"); YYSTOP_FAILED(); }
    ;
zal_target_keys
    : DEFAULT_KW                                /* 347 */ { $$ = _yyColumns(); _yyAddColumn($$, nullptr, 1); }
    | PAROPEN_LX zal_target_columns PARCLOSE_LX /* 348 */ { $$ = $2; }
    ;
zal_target_columns
    : zal_target_column                         /* 349 */ { $$ = _yyColumns(); _yyAppendColumn($$, $1); }
    | zal_target_columns COMMA_LX zal_target_column /* 350 */ { $$ = $1; _yyAppendColumn($$, $3); }
    ;
zal_target_column
    : db2_identifier                            /* 351 */ { $$ = _yyColumn($1, 0); }
    | INTEGER_LX                                /* 352 */ { $$ = _yyColumn(nullptr, $1); }
    ;
zal_target_parts_opt
    : %empty                                    /* 353 */ { $$ = _yyTargetParts(1, 0); }
    | PARTS_KW PAROPEN_LX ALL_KW PARCLOSE_LX    /* 354 */ { $$ = _yyTargetParts(1, 0); }
    | PARTS_KW PAROPEN_LX zal_target_parts PARCLOSE_LX /* 355 */ { $$ = $3; }
    ;
zal_target_parts
    : INTEGER_LX                                /* 356 */
        {
            if (!_yyCheckPart(pyacc, $1, @1, @1))
                YYSTOP_FAILED();
            $$ = _yyTargetParts($1, $1);
        }
    | zal_target_parts_range                    /* 357 */
    | zal_target_parts COMMA_LX INTEGER_LX      /* 358 */
        {
            if (!_yyCheckPart(pyacc, $3, @3, @3)) {
                ostackDestroy($1);
                YYSTOP_FAILED();
            }
            $$ = $1;
            if ($$ != nullptr && !ostackPushInt($$, $3))
                _yyNoMemory();
        }
    | zal_target_parts COMMA_LX zal_target_parts_range /* 359 */
        { $$ = $1; _yyTargetPartsAdd($$, $3); }
    ;
zal_target_parts_range
    : INTEGER_LX COLON_LX INTEGER_LX            /* 360 */
        {
            if ($1 > $3) {
                _yyError(pyacc, @1, @3, vrku016e, "PARTS()");
                YYSTOP_FAILED();
            }
            if (!_yyCheckPart(pyacc, $1, @1, @3) || !_yyCheckPart(pyacc, $3, @1, @3))
                YYSTOP_FAILED();
            $$ = _yyTargetParts($1, $3);
        }
    ;

zal_loadopt_data_sysin
    : LOADOPT_KW zal_db2_load_options           /* 361 */ { $$ = $2; }
    ;
zal_loadfile_format
    : LOADFILE_KW PAROPEN_LX DELIMITED_LX PARCLOSE_LX zal_option_loadopt_opt /* 362 */
        {
            if ($3 == nullptr || _yyIsEmpty($3)) {
                ocharDestroy($3);
                _yyFreeAtom($5);
                $$ = nullptr;
                _yyError(pyacc, @2, @4, vrku016e, "LOADFILE()");
                YYSTOP_OK();
            }
            $$ = _yyRefs();
            _yyAddAtom($$, _yyAtomChar(N(LOADFILE), $3, @1, @2));
            if ($5 != nullptr) {
                _yyRename($5, N(LOADOPT_FORMAT));
                _yyAddAtom($$, $5);
            }
        }
    | LOADFILE_KW error                         /* 363 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @2, vrku016e, "LOADFILE"); YYSTOP_OK(); }
    ;
zal_option_loadopt_opt
    : %empty                                    /* 364 */ { $$ = nullptr; }
    | zal_option_loadopt                        /* 365 */
    ;
zal_option_loadopt
    : LOADOPT_KW PAROPEN_LX zal_db2_load_options PARCLOSE_LX /* 366 */ { $$ = $3; }
    | LOADOPT_KW error                          /* 367 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @2, vrku016e, "LOADOPT"); YYSTOP_OK(); }
    ;
zal_db2_load_options
    : zal_db2_load_options_ts_opt COMMA_LX zal_db2_load_options_part_opt /* 368 */
        { $$ = _yyAtomDblList(N(LOADOPT_DATA), $1, $3, @1, @3); }
    | zal_db2_load_options_ts                   /* 369 */
        { $$ = _yyAtomDblList(N(LOADOPT_DATA), $1, _yyOptions(), @1, @1); }
    ;
zal_db2_load_options_ts_opt
    : %empty                                    /* 370 */ { $$ = _yyOptions(); }
    | zal_db2_load_options_ts                   /* 371 */
    ;
zal_db2_load_options_ts
    : zal_db2_load_option_ts                    /* 372 */ { $$ = _yyOptions(); _yyAddOption($$, $1); }
    | zal_db2_load_options_ts zal_db2_load_option_ts /* 373 */ { $$ = $1; _yyAddOption($$, $2); }
    ;
zal_db2_load_option_ts
    : zal_db2_load_option_preformat             /* 374 */
    | zal_db2_load_option_resume                /* 375 */
    | zal_db2_load_option_shrlevel              /* 376 */
    | zal_db2_load_option_sortkeys              /* 377 */
    | zal_db2_load_option_size                  /* 378 */
    | zal_db2_load_option_replace               /* 379 */
    | zal_db2_load_option_keepdictionary        /* 380 */
    | zal_db2_load_option_scheme                /* 381 */
    | zal_db2_load_option_ccsid                 /* 382 */
    | zal_db2_load_option_enforce               /* 383 */
    | zal_db2_load_option_discards              /* 384 */
    | zal_db2_load_option_sortdevt              /* 385 */
    | zal_db2_load_option_sortnum               /* 386 */
    | zal_db2_load_option_log                   /* 387 */
    | IDENTIFIER_LX                             /* 388 */ { $$ = _yyAtomChar(N(LOADOPT_MISC), $1, @1, @1); }
    | YES_KW                                    /* 389 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | NO_KW                                     /* 390 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | INTEGER_LX                                /* 391 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | zal_loadopt_error                         /* 392 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | IDENTIFIER_LX PAROPEN_LX zal_loadopt_error_list PARCLOSE_LX /* 393 */
        { ocharDestroy($1); $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @4); }
    ;
zal_db2_load_options_part_opt
    : %empty                                    /* 394 */ { $$ = _yyOptions(); }
    | zal_db2_load_options_part                 /* 395 */
    ;
zal_db2_load_options_part
    : zal_db2_load_option_part                  /* 396 */ { $$ = _yyOptions(); _yyAddOption($$, $1); }
    | PAROPEN_LX zal_db2_load_option_part PARCLOSE_LX /* 397 */ { $$ = _yyOptions(); _yyAddOption($$, $2); }
    | zal_db2_load_options_part zal_db2_load_option_part /* 398 */ { $$ = $1; _yyAddOption($$, $2); }
    ;
zal_db2_load_option_part
    : zal_db2_load_option_preformat             /* 399 */
    | zal_db2_load_option_resume                /* 400 */
    | zal_db2_load_option_shrlevel              /* 401 */
    | zal_db2_load_option_replace               /* 402 */
    | zal_db2_load_option_keepdictionary        /* 403 */
    | IDENTIFIER_LX                             /* 404 */ { $$ = _yyAtomChar(N(LOADOPT_MISC), $1, @1, @1); }
    | INTEGER_LX                                /* 405 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | zal_loadopt_error                         /* 406 */ { $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @1); }
    | IDENTIFIER_LX PAROPEN_LX zal_loadopt_error_list PARCLOSE_LX /* 407 */
        { ocharDestroy($1); $$ = _yyLoadText(pyacc, N(LOADOPT_MISC), @1, @4); }
    ;
zal_db2_load_option_preformat
    : PREFORMAT_KW                              /* 408 */ { $$ = _yyLoadText(pyacc, N(PREFORMAT), @1, @1); }
    ;
zal_db2_load_option_shrlevel
    : SHRLEVEL_KW NONE_KW                       /* 409 */ { $$ = _yyLoadText(pyacc, N(SHRLEVEL), @1, @2); }
    | SHRLEVEL_KW CHANGE_KW                     /* 410 */ { $$ = _yyLoadText(pyacc, N(SHRLEVEL), @1, @2); }
    ;
zal_db2_load_option_replace
    : REPLACE_KW                                /* 411 */ { $$ = _yyLoadText(pyacc, N(REPLACE), @1, @1); }
    ;
zal_db2_load_option_keepdictionary
    : KEEPDICTIONARY_KW                         /* 412 */ { $$ = _yyLoadText(pyacc, N(KEEPDICTIONARY), @1, @1); }
    | NOKEEPDICTIONARY_KW                       /* 413 */ { $$ = _yyAtomChar(N(KEEPDICTIONARY), _yyText850(" ", 1), @1, @1); }
    ;
zal_db2_load_option_resume
    : RESUME_KW NO_KW                           /* 414 */ { $$ = _yyLoadText(pyacc, N(RESUME), @1, @2); }
    | RESUME_KW YES_KW                          /* 415 */ { $$ = _yyLoadText(pyacc, N(RESUME), @1, @2); }
    ;
zal_db2_load_option_sortkeys
    : SORTKEYS_KW INTEGER_LX                    /* 416 */ { $$ = _yyLoadText(pyacc, N(SORTKEYS), @1, @2); }
    | SORTKEYS_KW AMPERSTAND_LX SORTKEYS_KW     /* 417 */ { $$ = _yyLoadText(pyacc, N(SORTKEYS), @1, @3); }
    ;
zal_db2_load_option_size
    : SIZE_KW INTEGER_LX                        /* 418 */ { $$ = _yyLoadText(pyacc, N(SORTKEYS), @1, @2); }
    | SIZE_KW AMPERSTAND_LX SIZE_KW             /* 419 */ { $$ = _yyLoadText(pyacc, N(SORTKEYS), @1, @3); }
    ;
zal_db2_load_option_scheme
    : ASCII_KW                                  /* 420 */ { $$ = _yyLoadText(pyacc, N(SCHEME), @1, @1); }
    | EBCDIC_KW                                 /* 421 */ { $$ = _yyLoadText(pyacc, N(SCHEME), @1, @1); }
    | UNICODE_KW                                /* 422 */ { $$ = _yyLoadText(pyacc, N(SCHEME), @1, @1); }
    ;
zal_db2_load_option_ccsid
    : CCSID_KW PAROPEN_LX zal_ccsid_opt COMMA_LX zal_ccsid_opt COMMA_LX zal_ccsid_opt PARCLOSE_LX /* 423 */
        { $$ = _yyLoadText(pyacc, N(CCSID), @1, @8); }
    | CCSID_KW PAROPEN_LX zal_ccsid_opt COMMA_LX zal_ccsid_opt PARCLOSE_LX /* 424 */
        { $$ = _yyLoadText(pyacc, N(CCSID), @1, @6); }
    | CCSID_KW PAROPEN_LX zal_ccsid_opt PARCLOSE_LX /* 425 */
        { $$ = _yyLoadText(pyacc, N(CCSID), @1, @4); }
    | CCSID_KW error                            /* 426 */
        { $$ = nullptr; _yySyntax(pyacc, @1, @2, vrku016e, "CCSID()"); YYSTOP_OK(); }
    ;
zal_db2_load_option_enforce
    : ENFORCE_KW NO_KW                          /* 427 */ { $$ = _yyLoadText(pyacc, N(ENFORCE), @1, @2); }
    | ENFORCE_KW CONSTRAINTS_KW                 /* 428 */ { $$ = _yyLoadText(pyacc, N(ENFORCE), @1, @2); }
    ;
zal_db2_load_option_discards
    : DISCARDS_KW INTEGER_LX                    /* 429 */ { $$ = _yyLoadText(pyacc, N(DISCARDS), @1, @2); }
    ;
zal_db2_load_option_sortdevt
    : SORTDEVT_KW db2_identifier                /* 430 */
        { ocharDestroy($2); $$ = _yyLoadText(pyacc, N(SORTDEVT), @1, @2); }
    ;
zal_db2_load_option_sortnum
    : SORTNUM_KW INTEGER_LX                     /* 431 */ { $$ = _yyLoadText(pyacc, N(SORTNUM), @1, @2); }
    ;
zal_db2_load_option_log
    : LOG_KW NO_KW                              /* 432 */ { $$ = _yyLoadText(pyacc, N(LOG), @1, @2); }
    | LOG_KW YES_KW                             /* 433 */ { $$ = _yyLoadText(pyacc, N(LOG), @1, @2); }
    ;
zal_loadopt_error_list
    : zal_loadopt_error                         /* 434 */
    | zal_loadopt_error_list zal_loadopt_error  /* 435 */ { $$ = nullptr; }
    ;
zal_loadopt_error
    : error                                     /* 436 */
        {
            _yyTrace(stderr, "====== %d\n", yychar);
            _yySyntaxTaken();
            YYDROP_LOOKAHEAD();
            $$ = nullptr;
        }
    ;

%%

#include "ocnvft.h"
#include "ostream.h"
#include "vrk3tools.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrknode.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <string_view>
#include <vector>

OMSGS_MODULE("$YYUDB", "$YYUDBD");

// --- Lexer, trace and the error token's span ---------------------------------

// A lexeme whose text could not be kept leaves the parse without it.
static int _yyLex(vrk3yyValue* plval, olexLocation* plloc, oyacc* pyacc, int* piErrStatus)
{
    int iToken = static_cast<int>(olexGet(&plval->lex, plloc, pyacc->plex));
    if (olexIsNoMemory(pyacc->plex))
        oyaccSetNoMemory(pyacc);
    if (_yyNoteToken(pyacc, iToken, *plloc))
        *piErrStatus = 0;
    return iToken;
}

// The generator's own report says nothing: every message comes from an action.
static void vrk3yyerror(olexLocation* plloc, oyacc* pyacc, const char* pzcText)
{
    (void)plloc;
    (void)pyacc;
    (void)pzcText;
}

static int _yyTraceOn()
{
    return omsgsIsSelected("$YYUDB") ? 1 : 0;
}

// The generator's trace goes to the raw trace of "$YYUDB", piece by piece.
static void _yyTrace(FILE* pfile, const char* pzcFormat, ...)
{
    (void)pfile;
    char acText[512];
    va_list args;
    va_start(args, pzcFormat);
    std::vsnprintf(acText, sizeof(acText), pzcFormat, args);
    va_end(args);
    omsgsTrace2(pfile, "%s", acText);
}

// What one round of recovery popped and discarded, in the order it happened:
// the stack is popped from the top, so the first symbol popped is the last one
// of the text and the last symbol popped the first one.
struct _yyRecovery
{
    int boPopped;
    int boDiscarded;
    olexLocation locFirst;
    olexLocation locLast;
    olexLocation locDiscarded;
};
static thread_local _yyRecovery _yyrecovery;

static void _yyErrorReset()
{
    std::memset(&_yyrecovery, 0, sizeof(_yyrecovery));
}

static void _yyNoteDiscard(const char* pzcWhat, const olexLocation* ploc)
{
    if (std::strcmp(pzcWhat, "Error: popping") == 0)
    {
        if (!_yyrecovery.boPopped)
            _yyrecovery.locLast = *ploc;
        _yyrecovery.locFirst = *ploc;
        _yyrecovery.boPopped = 1;
    }
    else if (std::strcmp(pzcWhat, "Error: discarding") == 0)
    {
        _yyrecovery.locDiscarded = *ploc;
        _yyrecovery.boDiscarded = 1;
    }
}

// The error token covers what recovery popped and discarded, and nothing of a
// look-ahead that it keeps: "DB2 XX" points at DB2, a SELECT text at its tokens.
static void _yyErrorSpan(olexLocation* plocCur, const olexLocation* plocBelow)
{
    const olexLocation& locStart = _yyrecovery.boPopped ? _yyrecovery.locFirst : *plocBelow;
    const olexLocation& locEnd = _yyrecovery.boDiscarded ? _yyrecovery.locDiscarded
                                 : _yyrecovery.boPopped  ? _yyrecovery.locLast
                                                         : *plocBelow;
    if (_yyrecovery.boPopped)
    {
        plocCur->first_line = locStart.first_line;
        plocCur->first_column = locStart.first_column;
    }
    else
    {
        plocCur->first_line = locStart.last_line;
        plocCur->first_column = locStart.last_column;
    }
    plocCur->last_line = locEnd.last_line;
    plocCur->last_column = locEnd.last_column;
    plocCur->iZero = 0;
    _yyErrorReset();
}

// Drops the look-ahead that an error rule has judged, with the string it holds.
static void _yyDropLookahead(int* piChar, vrk3yyValue* pvalue)
{
    if (*piChar == IDENTIFIER_LX || *piChar == DELIMITED_LX || *piChar == ERROR_LX || *piChar == LITTERAL_LX)
    {
        ocharDestroy(pvalue->pchar);
        pvalue->pchar = nullptr;
    }
    if (*piChar > 0)
        *piChar = VRK3YYEMPTY;
}

// --- Messages --------------------------------------------------------------

static void _yyMaxRc(oyacc* pyacc)
{
    if (pyacc->iMaxRc < 8)
        pyacc->iMaxRc = 8;
}

// A position alone sends the reader counting columns: the item is quoted too.
static void _yySayItemText(const oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                           int32_t iLastColumn)
{
    char acText[OYACC_ITEM_TEXT_SIZE];
    if (oyaccItemText(pyacc, iFirstLine, iFirstColumn, iLastLine, iLastColumn, acText, sizeof(acText)) > 0)
        omsgsFMTEDO(vrku490i, acText);
}

// The echoed line of a place with a caret under its column, as the echo of
// the control file numbers it; a tab stays a tab so the caret lines up.
static void _yyCaret(const oyacc* pyacc, int32_t iLine, int32_t iColumn)
{
    char acOut[OYACC_CARET_SIZE];
    size_t ulLen = oyaccCaret(pyacc, iLine, iColumn, acOut, sizeof(acOut));
    if (ulLen > 0)
        omsgsPrint(acOut, static_cast<uint32_t>(ulLen));
}

// The syntax error the parser found last and no message has named yet: the
// look-ahead it could not take, where it stands, and what the state would
// have taken. Recovery then pops and discards, so the error rule that reports
// it sees neither; an error rule reduced while the same mistake is still
// being recovered from is no new mistake.
struct _yySyntaxError
{
    int boPending;
    int boReported;
    int iToken; // the symbol kind of the look-ahead
    olexLocation loc;
    int boWantsQuoted;  // a "quoted name" would have been taken, a bare name not
    int boWantsLiteral; // a 'string' would have been taken
    char acExpected[480];
    int iPrevToken; // the token read before the look-ahead, and where
    olexLocation locPrev;
    int iLastToken;
    olexLocation locLast;
    int boUnloadSeen; // the lexer reads the UNLOAD blocks' words from here on
    int boInUnload;   // so it did when the look-ahead was read
    int boInSelect;   // between SELECT and the ';' that ends its text
    int iRunOnWord;   // OUTPUT or FORMAT met in that text: a ';' left out before it
    olexLocation locRunOnWord;
    olexLocation locRunOnEnd; // the ';' that ended such a text
    olexLocation locSelect;   // the SELECT of the text being read
    int boQuoteOpen;          // the lexer named a quote left open
    int iBefore;              // the token before the look-ahead in error, and where
    olexLocation locBefore;
};
static thread_local _yySyntaxError _yysyntax;

static void _yySyntaxReset()
{
    std::memset(&_yysyntax, 0, sizeof(_yysyntax));
}

// The SELECT text and the items of a LOADOPT list are taken through the error
// token: that error is the grammar's own way, no mistake.
static void _yySyntaxTaken()
{
    _yysyntax.boPending = 0;
}

// The last two tokens read, for the words about the place of a mistake; a
// quote left open is shown where it stands, once. 1 for the ';' that ends a
// SELECT text.
static int _yyNoteToken(const oyacc* pyacc, int iToken, const olexLocation& loc)
{
    int boSelectEnd = 0;
    _yySyntaxError& err = _yysyntax;
    err.iPrevToken = err.iLastToken;
    err.locPrev = err.locLast;
    err.iLastToken = iToken;
    err.locLast = loc;
    if (iToken == UNLOAD_KW)
        err.boUnloadSeen = 1;
    if (iToken == SELECT_KW) {
        err.boInSelect = 1;
        err.iRunOnWord = 0;
        err.locSelect = loc;
    } else if (err.boInSelect && iToken == SEMICOLON_LX) {
        err.boInSelect = 0;
        err.locRunOnEnd = loc;
        _yySyntaxTaken();
        boSelectEnd = 1;
    } else if (err.boInSelect && err.iRunOnWord == 0 && (iToken == OUTPUT_KW || iToken == FORMAT_KW)) {
        err.iRunOnWord = iToken;
        err.locRunOnWord = loc;
    }
    uint32_t ulError = olexGetError(pyacc->plex);
    if (ulError == OLEX_RC_STRING_EOF || ulError == OLEX_RC_DELIMITED_EOF) {
        // The lexer's message ends without its line end.
        err.boQuoteOpen = 1;
        omsgsPrint("\n", 1);
        _yyCaret(pyacc, loc.first_line, loc.first_column);
    }
    return boSelectEnd;
}

// A symbol as the user writes it; none for one not worth listing.
static const char* _yyTokenWords(yysymbol_kind_t kind, char* pcWord, size_t ulWord)
{
    switch (kind) {
    case YYSYMBOL_YYEOF: return "the end of the file";
    case YYSYMBOL_AMPERSTAND_LX: return "'&'";
    case YYSYMBOL_COLON_LX: return "':'";
    case YYSYMBOL_COMMA_LX: return "','";
    case YYSYMBOL_DOT_LX: return "'.'";
    case YYSYMBOL_PARCLOSE_LX: return "')'";
    case YYSYMBOL_PAROPEN_LX: return "'('";
    case YYSYMBOL_SEMICOLON_LX: return "';'";
    case YYSYMBOL_INTEGER_LX: return "an integer";
    case YYSYMBOL_IDENTIFIER_LX: return "a name";
    case YYSYMBOL_DELIMITED_LX: return "a \"quoted name\"";
    case YYSYMBOL_LITTERAL_LX: return "a 'string'";
    case YYSYMBOL_DIM_LX: return "a size (digits with K, M or G)";
    default: break;
    }
    const char* pzcName = yysymbol_name(kind);
    size_t ulName = std::strlen(pzcName);
    if (ulName <= 3 || std::strcmp(pzcName + ulName - 3, "_KW") != 0 || ulName - 3 >= ulWord)
        return nullptr;
    std::memcpy(pcWord, pzcName, ulName - 3);
    pcWord[ulName - 3] = '\0';
    return pcWord;
}

static int yyreport_syntax_error(const yypcontext_t* pctx, oyacc* pyacc)
{
    (void)pyacc;
    _yySyntaxError& err = _yysyntax;
    err.boPending = 1;
    err.iToken = yypcontext_token(pctx);
    err.loc = *yypcontext_location(pctx);
    err.boInUnload = err.iLastToken == UNLOAD_KW ? 0 : err.boUnloadSeen;
    err.iBefore = err.iPrevToken;
    err.locBefore = err.locPrev;
    err.boWantsQuoted = 0;
    err.boWantsLiteral = 0;
    err.acExpected[0] = '\0';
    yysymbol_kind_t akinds[YYNTOKENS];
    int iCount = yypcontext_expected_tokens(pctx, akinds, YYNTOKENS);
    bool boName = false;
    size_t ulLen = 0;
    for (int i = 0; i < iCount; i++) {
        if (akinds[i] == YYSYMBOL_DELIMITED_LX)
            err.boWantsQuoted = 1;
        else if (akinds[i] == YYSYMBOL_IDENTIFIER_LX)
            boName = true;
        else if (akinds[i] == YYSYMBOL_LITTERAL_LX)
            err.boWantsLiteral = 1;
        char acWord[40];
        const char* pzcWord = _yyTokenWords(akinds[i], acWord, sizeof(acWord));
        if (pzcWord == nullptr)
            continue;
        size_t ulWord = std::strlen(pzcWord);
        if (ulLen + ulWord + 8 >= sizeof(err.acExpected)) {
            std::memcpy(err.acExpected + ulLen, ", ...", 6);
            break;
        }
        if (ulLen > 0) {
            std::memcpy(err.acExpected + ulLen, ", ", 2);
            ulLen += 2;
        }
        std::memcpy(err.acExpected + ulLen, pzcWord, ulWord + 1);
        ulLen += ulWord;
    }
    if (boName)
        err.boWantsQuoted = 0;
    return 0;
}

static void _yyMessages(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                        int32_t iLastColumn, const char* pzcFormat, const char* pzcArg)
{
    omsgsFMTEDO(vrku010i, iFirstLine, iFirstColumn, iLastLine, iLastColumn);
    if (pzcArg != nullptr)
        omsgsFMTEDO(pzcFormat, pzcArg);
    else
        omsgsFMTEDO(pzcFormat);
    _yySayItemText(pyacc, iFirstLine, iFirstColumn, iLastLine, iLastColumn);
    _yyMaxRc(pyacc);
}

// A check of an action: its own span, and the caret at its start.
static void _yyErrorAt(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                       int32_t iLastColumn, const char* pzcFormat, const char* pzcArg)
{
    _yyMessages(pyacc, iFirstLine, iFirstColumn, iLastLine, iLastColumn, pzcFormat, pzcArg);
    _yyCaret(pyacc, iFirstLine, iFirstColumn);
}

static void _yyError(oyacc* pyacc, const olexLocation& locFirst, const olexLocation& locLast,
                     const char* pzcFormat, const char* pzcArg)
{
    _yyErrorAt(pyacc, locFirst.first_line, locFirst.first_column, locLast.last_line, locLast.last_column,
               pzcFormat, pzcArg);
}

// Words that go on inside an UNLOAD block, where a ';' before them ended it.
static bool _yyIsBlockWord(int iKind)
{
    switch (iKind) {
    case YYSYMBOL_SELECT_KW:
    case YYSYMBOL_OUTPUT_KW:
    case YYSYMBOL_FORMAT_KW:
    case YYSYMBOL_OPTIONS_KW:
    case YYSYMBOL_LOADFILE_KW:
    case YYSYMBOL_TARGET_KW:
    case YYSYMBOL_CCSID_KW:
    case YYSYMBOL_LOB_KW:
    case YYSYMBOL_LOBFILE_KW:
    case YYSYMBOL_HEADER_KW:
    case YYSYMBOL_MAXROWS_KW:
    case YYSYMBOL_SKIP_KW:
    case YYSYMBOL_PART_KW:
    case YYSYMBOL_USING_KW: return true;
    default: return false;
    }
}

// What follows the rule's own message: the words the grammar could take
// there (unless that message named them), a word on the quotes where the
// other kind was written, and the caret.
static void _yySyntaxTail(oyacc* pyacc, const char* pzcFormat)
{
    const _yySyntaxError& err = _yysyntax;
    if (pzcFormat != vrku014e && err.acExpected[0] != '\0')
        omsgsFMTEDO(vrku017e, err.acExpected);
    char acText[OYACC_ITEM_TEXT_SIZE];
    size_t ulText = oyaccItemText(pyacc, err.loc.first_line, err.loc.first_column, err.loc.last_line,
                                  err.loc.last_column, acText, sizeof(acText));
    if (ulText >= 2 && (acText[0] == '\'' || acText[0] == '"') && acText[ulText - 1] == acText[0]) {
        acText[ulText - 1] = '\0';
        if (err.boWantsQuoted && err.iToken == YYSYMBOL_LITTERAL_LX)
            omsgsFMTEDO(vrku493i, acText + 1);
        else if (err.boWantsLiteral && err.iToken == YYSYMBOL_DELIMITED_LX)
            omsgsFMTEDO(vrku494i, acText + 1);
    } else if (ulText > 0 && err.boWantsQuoted && err.iToken == YYSYMBOL_IDENTIFIER_LX) {
        omsgsFMTEDO(vrku493i, acText);
    } else if (ulText > 0 && ulText < 40 && err.iToken == YYSYMBOL_IDENTIFIER_LX) {
        // A keyword of the other part of the file reads as a name here.
        char acName[48];
        for (size_t i = 0; i <= ulText; i++)
            acName[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(acText[i])));
        std::strcat(acName, "_KW");
        for (int iKind = 0; iKind < YYNTOKENS; iKind++)
            if (std::strcmp(yysymbol_name(static_cast<yysymbol_kind_t>(iKind)), acName) == 0) {
                acName[ulText] = '\0';
                omsgsFMTEDO(vrku496i, acName,
                            err.boInUnload ? "AN UNLOAD BLOCK: IT IS AN OPTION OF THE GLOBAL STATEMENT"
                                           : "THE GLOBAL STATEMENT: IT IS AN OPTION OF AN UNLOAD BLOCK OR A SELECT");
                break;
            }
    }
    if (err.iBefore == SEMICOLON_LX && err.boInUnload && _yyIsBlockWord(err.iToken))
        omsgsFMTEDO(vrku495i, err.locBefore.first_line, err.locBefore.first_column);
    // Right after a SELECT text that swallowed its own OUTPUT or FORMAT, the
    // mistake is the ';' missing before that word.
    if (err.iBefore == SEMICOLON_LX && err.iRunOnWord != 0 && err.locBefore.first_line == err.locRunOnEnd.first_line
        && err.locBefore.first_column == err.locRunOnEnd.first_column) {
        omsgsFMTEDO(vrku497i, err.iRunOnWord == OUTPUT_KW ? "OUTPUT" : "FORMAT", err.locRunOnWord.first_line,
                    err.locRunOnWord.first_column);
        _yyCaret(pyacc, err.locRunOnWord.first_line, err.locRunOnWord.first_column);
        return;
    }
    _yyCaret(pyacc, err.loc.first_line, err.loc.first_column);
}

// An error rule's report. The mistake is the look-ahead the parser could not
// take, so the item named is that word, not what recovery popped before it;
// an error rule reduced while the same mistake is still being recovered from
// says nothing more. Without a syntax error found the rule's span is named.
static void _yySyntaxAt(oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                        int32_t iLastColumn, const char* pzcFormat, const char* pzcArg)
{
    _yySyntaxError& err = _yysyntax;
    if (err.boPending) {
        err.boPending = 0;
        err.boReported = 1;
        _yyMessages(pyacc, err.loc.first_line, err.loc.first_column, err.loc.last_line, err.loc.last_column,
                    pzcFormat, pzcArg);
        _yySyntaxTail(pyacc, pzcFormat);
    } else if (err.boReported) {
        _yyMaxRc(pyacc);
    } else {
        _yyErrorAt(pyacc, iFirstLine, iFirstColumn, iLastLine, iLastColumn, pzcFormat, pzcArg);
    }
}

static void _yySyntax(oyacc* pyacc, const olexLocation& locFirst, const olexLocation& locLast,
                      const char* pzcFormat, const char* pzcArg)
{
    _yySyntaxAt(pyacc, locFirst.first_line, locFirst.first_column, locLast.last_line, locLast.last_column,
                pzcFormat, pzcArg);
}

void vrk3yyReportUnfinished(oyacc* pyacc)
{
    _yySyntaxError& err = _yysyntax;
    if (err.boQuoteOpen || err.boReported)
        return;
    if (err.boInSelect) {
        _yyMessages(pyacc, err.locSelect.first_line, err.locSelect.first_column, err.locLast.last_line,
                    err.locLast.last_column, vrku015e, "SELECT");
        _yyCaret(pyacc, err.locSelect.first_line, err.locSelect.first_column);
    } else if (err.boPending) {
        err.boPending = 0;
        err.boReported = 1;
        _yyMessages(pyacc, err.loc.first_line, err.loc.first_column, err.loc.last_line, err.loc.last_column,
                    vrku022e, nullptr);
        _yySyntaxTail(pyacc, vrku022e);
    }
}

// A keyword's operand in error: the operand is named, and the keyword's own
// message lists what it takes.
static vrkatom* _yyBadOperand(oyacc* pyacc, int iLookahead, const olexLocation& locLookahead,
                              const olexLocation& locFirst, const olexLocation& locLast, const char* pzcKeyword,
                              const char* pzcValid)
{
    _yySyntaxError& err = _yysyntax;
    if (err.boPending) {
        err.boPending = 0;
        err.boReported = 1;
        omsgsFMTEDO(vrku010i, err.loc.first_line, err.loc.first_column, err.loc.last_line, err.loc.last_column);
        omsgsFMTEDO(vrku014e, pzcKeyword, pzcValid);
        _yySayItemText(pyacc, err.loc.first_line, err.loc.first_column, err.loc.last_line, err.loc.last_column);
        _yyMaxRc(pyacc);
        _yySyntaxTail(pyacc, vrku014e);
        return nullptr;
    }
    _yyMaxRc(pyacc);
    if (err.boReported)
        return nullptr;
    omsgsFMTEDO(vrku010i, locFirst.first_line, locFirst.first_column, locLast.last_line, locLast.last_column);
    omsgsFMTEDO(vrku014e, pzcKeyword, pzcValid);
    if (iLookahead > 0)
        _yySayItemText(pyacc, locLookahead.first_line, locLookahead.first_column, locLookahead.last_line,
                       locLookahead.last_column);
    _yyCaret(pyacc, locFirst.first_line, locFirst.first_column);
    return nullptr;
}

static void _yyOneChar(oyacc* pyacc, const olexLocation& loc)
{
    omsgsFMTEDO(vrku093e, loc.first_line, loc.first_column);
    _yyMaxRc(pyacc);
}

static vrkatom* _yyOneCharAtom(oyacc* pyacc, const char* pname, ochar* pchar, const olexLocation& locFirst,
                               const olexLocation& locLast)
{
    if (_yyIsEmpty(pchar))
    {
        _yyOneChar(pyacc, locLast);
        ocharDestroy(pchar);
        return nullptr;
    }
    return _yyAtomChar(pname, pchar, locFirst, locLast);
}

// A partition number is checked before it becomes a bit index or a set size.
static int _yyCheckPart(oyacc* pyacc, int32_t iPart, const olexLocation& locFirst, const olexLocation& locLast)
{
    if (oyaccCheckIntegerRange(iPart, UDB_PART_MIN, UDB_PART_MAX))
        return 1;
    _yyError(pyacc, locFirst, locLast, vrku011e, nullptr);
    return 0;
}

// --- Memory --------------------------------------------------------------------

// The binding of the parse under way: an action that cannot build its result
// marks it (oyaccSetNoMemory), and the parse ends as failed however far it
// goes on. Every helper below takes what it is given: what it cannot attach it
// releases.
static void _yyNoMemory()
{
    if (_pyaccParse != nullptr)
        oyaccSetNoMemory(_pyaccParse);
}

// --- Atoms -------------------------------------------------------------------

static vrkatom* _yyMade(vrkatom* patom)
{
    if (patom == nullptr)
        _yyNoMemory();
    return patom;
}

static vrkatom* _yyAtomInt(const char* pname, int32_t iValue, const olexLocation& a, const olexLocation& b)
{
    return _yyMade(vrkatomCreateInteger(pname, iValue, &a, &b));
}

static vrkatom* _yyAtomBig(const char* pname, int64_t llValue, const olexLocation& a, const olexLocation& b)
{
    return _yyMade(vrkatomCreateBig(pname, llValue, &a, &b));
}

// A string atom; none given means the string could not be made.
static vrkatom* _yyAtomChar(const char* pname, ochar* pchar, const olexLocation& a, const olexLocation& b)
{
    if (pchar == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    vrkatom* patom = _yyMade(vrkatomCreateChar(pname, pchar, &a, &b));
    if (patom == nullptr)
        ocharDestroy(pchar);
    return patom;
}

static vrkatom* _yyAtomDim(const char* pname, ochar* pchar, int32_t iWord, const olexLocation& a,
                           const olexLocation& b)
{
    vrkatom* patom = _yyMade(vrkatomCreateDim(pname, pchar, static_cast<uint32_t>(iWord), &a, &b));
    if (patom == nullptr)
        ocharDestroy(pchar);
    return patom;
}

static vrkatom* _yyAtomType(const char* pname, int32_t i1, int32_t i2, const olexLocation& a,
                            const olexLocation& b)
{
    return _yyMade(vrkatomCreateType(pname, i1, i2, &a, &b));
}

static vrkatom* _yyAtomDblChar(const char* pname, ochar* pchar1, ochar* pchar2, const olexLocation& a,
                               const olexLocation& b)
{
    vrkatom* patom = _yyMade(vrkatomCreateDoubleChar(pname, pchar1, pchar2, &a, &b));
    if (patom == nullptr) {
        ocharDestroy(pchar1);
        ocharDestroy(pchar2);
    }
    return patom;
}

static vrkatom* _yyAtomDblList(const char* pname, olist* plist1, olist* plist2, const olexLocation& a,
                               const olexLocation& b)
{
    if (plist1 == nullptr || plist2 == nullptr) {
        _yyFreeList(plist1);
        _yyFreeList(plist2);
        _yyNoMemory();
        return nullptr;
    }
    vrkatom* patom = _yyMade(vrkatomCreateDoubleList(pname, plist1, plist2, &a, &b));
    if (patom == nullptr) {
        olistDestroy(plist1);
        olistDestroy(plist2);
    }
    return patom;
}

// Releases a value of an owned atom that was not made.
static void _yyFreeValue(uint32_t ulType, void* pValue)
{
    if (pValue == nullptr)
        return;
    switch (ulType) {
    case AT_OLIST: olistDestroy(static_cast<olist*>(pValue)); break;
    case AT_OBF: obfDestroy(static_cast<obf*>(pValue)); break;
    case AT_OCHAINE: ochaineDestroy(static_cast<ochaine*>(pValue)); break;
    case AT_OSTACK: ostackDestroy(static_cast<ostack*>(pValue)); break;
    default: break;
    }
}

// An atom over a value that an action made: none given means it could not be.
static vrkatom* _yyAtomOwned(const char* pname, uint32_t ulType, void* pValue, const olexLocation& a,
                             const olexLocation& b)
{
    if (pValue == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    vrkatom* patom = _yyMade(vrkatomCreate(pname, ulType, 0, reinterpret_cast<uintptr_t>(pValue), &a, &b));
    if (patom == nullptr)
        _yyFreeValue(ulType, pValue);
    return patom;
}

// The LOB paths: a list that the atom does not own.
static vrkatom* _yyAtomNotOwned(const char* pname, uint32_t ulType, void* pValue, const olexLocation& a,
                                const olexLocation& b)
{
    if (pValue == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    vrkatom* patom =
        _yyMade(vrkatomCreate(pname, ulType, VRKATOM_F_NOT_OWNED, reinterpret_cast<uintptr_t>(pValue), &a, &b));
    if (patom == nullptr)
        _yyFreeLobList(static_cast<olist*>(pValue));
    return patom;
}

static void _yyRename(vrkatom* patom, const char* pname)
{
    patom->pname = pname;
}

// A LOAD option keeps its source text, blanks and line ends included.
static vrkatom* _yyLoadText(oyacc* pyacc, const char* pname, const olexLocation& a, const olexLocation& b)
{
    return _yyAtomChar(pname, oyaccExtractRulesString(pyacc, &a, &b), a, b);
}

// --- Lists -------------------------------------------------------------------

static olist* _yyRefs()
{
    olist* plist = olistCreateRef(nullptr, nullptr);
    if (plist == nullptr)
        _yyNoMemory();
    return plist;
}

// Appends a reference; false (the list unchanged) when there is no list or no
// room for the item.
static bool _yyAppendRef(olist* plist, uint16_t usFlags, void* pRef)
{
    olistRefItem* pitem = plist != nullptr ? olistCreateRefItem(plist, usFlags, pRef) : nullptr;
    if (pitem == nullptr) {
        _yyNoMemory();
        return false;
    }
    olistAppend(plist, pitem);
    return true;
}

// An option's atom, or its place when the option gave none.
static void _yyAddRef(olist* plist, vrkatom* patom)
{
    if (!_yyAppendRef(plist, 0, patom))
        _yyFreeAtom(patom);
}

static void _yyAddAtom(olist* plist, vrkatom* patom)
{
    if (patom != nullptr)
        _yyAddRef(plist, patom);
}

static void _yyAddLobPath(olist* plist, udbLobPath* plob)
{
    if (plob != nullptr && !_yyAppendRef(plist, 0, plob))
        udbLobPathDestroy(plob);
}

// B's items go after A's; the record left empty is released.
static olist* _yyMerge(olist* plistA, olist* plistB)
{
    if (plistA == nullptr || plistB == nullptr) {
        _yyNoMemory();
        _yyFreeAtoms(plistA);
        _yyFreeAtoms(plistB);
        return nullptr;
    }
    olist* plist = olistMerge(plistA, plistB);
    olistDestroy(plist == plistA ? plistB : plistA);
    return plist;
}

static void* _yyCloneString(void* pchar)
{
    return ocharClone(static_cast<ochar*>(pchar));
}

static void _yyDestroyString(void* pchar)
{
    ocharDestroy(static_cast<ochar*>(pchar));
}

// A list that owns its strings and copies them deeply.
static olist* _yyStrings()
{
    olist* plist = olistCreateRef(_yyCloneString, _yyDestroyString);
    if (plist == nullptr)
        _yyNoMemory();
    return plist;
}

static void* _yyCloneAtom(void* patom)
{
    return vrkatomClone(static_cast<vrkatom*>(patom));
}

static void _yyDestroyAtom(void* patom)
{
    vrkatomDestroy(static_cast<vrkatom*>(patom));
}

// The two lists of a LOADOPT_DATA atom own their options, so that the atom can
// be copied and released like any other.
static olist* _yyOptions()
{
    olist* plist = olistCreateRef(_yyCloneAtom, _yyDestroyAtom);
    if (plist == nullptr)
        _yyNoMemory();
    return plist;
}

static void _yyAddOption(olist* plist, vrkatom* patom)
{
    if (patom != nullptr && !_yyAppendRef(plist, OLIST_REF_OWNED, patom))
        vrkatomDestroy(patom);
}

static void _yyAddString(olist* plist, ochar* pchar)
{
    if (pchar == nullptr) {
        _yyNoMemory();
        return;
    }
    if (!_yyAppendRef(plist, OLIST_REF_OWNED, pchar))
        ocharDestroy(pchar);
}

// A directory that does not end with "/" gets one; an empty one stays empty.
static ochar* _yyDirectory(ochar* pchar)
{
    if (pchar != nullptr && pchar->iSizeUsed > 0 && ocharGetBuffer(pchar)[pchar->iSizeUsed - 1] != '/' &&
        ocharAppendFixed(pchar, "/", 1) != 0) {
        ocharDestroy(pchar);
        _yyNoMemory();
        return nullptr;
    }
    return pchar;
}

static bool _yyIsEmpty(const ochar* pchar)
{
    return pchar == nullptr || pchar->iSizeUsed < 1;
}

static ochar* _yyText850(const char* pcBytes, int iLength)
{
    ochar* pchar = ocharCreateFromFixed(pcBytes, iLength, OCHAR_CCSID_850);
    if (pchar == nullptr)
        _yyNoMemory();
    return pchar;
}

static int32_t _yyNbCpu(int32_t iWanted)
{
    int iCount = 1;
    toolsGetNbProcessor(&iCount);
    return (iWanted > 0 && iWanted < iCount) ? iWanted : iCount;
}

// --- Partitions and output files ----------------------------------------------

static obf* _yyAllParts()
{
    obf* pbf = obfCreate(UDB_PART_BITS);
    if (pbf == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    obfClearAll(pbf);
    return pbf;
}

// The partitions iFirst to iFirst + iCount - 1 (checked already).
static obf* _yyPartSet(int32_t iFirst, int32_t iCount)
{
    obf* pbf = _yyAllParts();
    if (pbf != nullptr)
        obfSetRange(pbf, static_cast<uint32_t>(iFirst), static_cast<uint32_t>(iCount));
    return pbf;
}

// The union of two sets, which are released.
static obf* _yyPartsOr(obf* pbfA, obf* pbfB)
{
    obf* pbf = pbfA != nullptr && pbfB != nullptr ? obfOr(pbfA, pbfB, nullptr) : nullptr;
    if (pbf == nullptr)
        _yyNoMemory();
    _yyFreeBf(pbfA);
    _yyFreeBf(pbfB);
    return pbf;
}

// A FOR PARTS number while its clause is read; pData keeps the highest number.
struct _yyNode
{
    void* next;
    int32_t iPart;
};

// The numbers are checked already, so a range holds at most 1000 of them.
static olist* _yyNodes(int32_t iFirst, int32_t iLast)
{
    olist* plist = olistCreate(sizeof(_yyNode), nullptr, nullptr);
    if (plist == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    for (int32_t i = iFirst; i <= iLast; i++)
    {
        _yyNode* pnode = static_cast<_yyNode*>(std::calloc(1, sizeof(_yyNode)));
        if (pnode == nullptr) {
            olistDestroy(plist);
            _yyNoMemory();
            return nullptr;
        }
        pnode->iPart = i;
        olistAppend(plist, pnode);
    }
    plist->pData = reinterpret_cast<void*>(static_cast<intptr_t>(iLast));
    return plist;
}

static olist* _yyNodesMerge(olist* plistA, olist* plistB)
{
    if (plistA == nullptr || plistB == nullptr) {
        _yyFreeList(plistA);
        _yyFreeList(plistB);
        _yyNoMemory();
        return nullptr;
    }
    intptr_t iHigh = std::max(reinterpret_cast<intptr_t>(plistA->pData), reinterpret_cast<intptr_t>(plistB->pData));
    olist* plist = olistMerge(plistA, plistB);
    olistDestroy(plist == plistA ? plistB : plistA);
    plist->pData = reinterpret_cast<void*>(iHigh);
    return plist;
}

static obf* _yyNodeSet(olist* plistNodes)
{
    if (plistNodes == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    obf* pbf = obfCreate(static_cast<uint32_t>(reinterpret_cast<intptr_t>(plistNodes->pData)) + 1);
    if (pbf != nullptr) {
        obfClearAll(pbf);
        for (_yyNode* pnode = static_cast<_yyNode*>(plistNodes->pitemTop); pnode != nullptr;
             pnode = static_cast<_yyNode*>(pnode->next))
            obfSet(pbf, static_cast<uint32_t>(pnode->iPart));
    } else {
        _yyNoMemory();
    }
    olistDestroy(plistNodes);
    return pbf;
}

// The file name and the partitions are required: without them (memory) the
// element is not made.
static udbOutFile* _yyOutFile(void* pHost, ochar* pcharName, int32_t iMode, obf* pbfParts, olist* plistDirs)
{
    uint32_t ulFlags = static_cast<uint32_t>(iMode);
    ochar* pcharHost = nullptr;
    if (pHost == UDB_HOST_REMOTE)
        ulFlags |= UDB_OUT_REMOTE_HOST;
    else if (pHost == nullptr)
        ulFlags |= UDB_OUT_CURRENT_HOST;
    else
    {
        ulFlags |= UDB_OUT_NAMED_HOST;
        pcharHost = static_cast<ochar*>(pHost);
    }
    udbOutFile* pout = pcharName != nullptr && pbfParts != nullptr
                           ? udbOutFileCreate(pcharName, pcharHost, pbfParts, ulFlags, plistDirs)
                           : nullptr;
    if (pout == nullptr) {
        _yyNoMemory();
        ocharDestroy(pcharName);
        ocharDestroy(pcharHost);
        _yyFreeBf(pbfParts);
        _yyFreeList(plistDirs);
    }
    return pout;
}

static olist* _yyOutFiles()
{
    olist* plist = olistCreate(0, udbOutFileCloneItem, udbOutFileDestroyItem);
    if (plist == nullptr)
        _yyNoMemory();
    return plist;
}

static void _yyAddOutFile(olist* plist, udbOutFile* pout)
{
    if (pout == nullptr)
        return;
    if (plist == nullptr) {
        udbOutFileDestroy(pout);
        return;
    }
    olistAppend(plist, pout);
}

static udbLobPath* _yyLobPath(ochar* pcharPath, obf* pbfParts)
{
    udbLobPath* plob = pcharPath != nullptr && pbfParts != nullptr ? udbLobPathCreate() : nullptr;
    if (plob == nullptr) {
        _yyNoMemory();
        ocharDestroy(pcharPath);
        _yyFreeBf(pbfParts);
        return nullptr;
    }
    plob->pcharPath = pcharPath;
    plob->pbfParts = pbfParts;
    return plob;
}

// --- Tasks -------------------------------------------------------------------

static vrktask* _yyNewTask(const char* pname)
{
    vrktask* ptask = vrktaskCreateNamed(pname);
    if (ptask == nullptr)
        _yyNoMemory();
    return ptask;
}

static ochaine* _yyTasks()
{
    ochaine* pchaine = ochaineCreate(0, vrktaskChaineClone, vrktaskChaineDestroy);
    if (pchaine == nullptr)
        _yyNoMemory();
    return pchaine;
}

static void _yyAddTask(ochaine* pchaine, vrktask* ptask)
{
    if (ptask == nullptr)
        return;
    if (pchaine == nullptr) {
        _yyFreeTask(ptask);
        return;
    }
    ochaineAppend(pchaine, ptask);
}

// The messages deferred while the block's SELECT text was parsed are its own.
static void _yyAddSelectTask(ochaine* pchaine, vrktask* ptask)
{
    if (ptask == nullptr)
        return;
    if (pchaine == nullptr) {
        _yyFreeTask(ptask);
        return;
    }
    ochaineAppend(pchaine, ptask);
    ptask->pstackDefered = omsgsExportDefered();
}

static void _yySetSubTasks(vrktask* ptask, ochaine* pchaine)
{
    if (ptask == nullptr)
        _yyFreeTaskChain(pchaine);
    else // a task of the parse has no chain yet: installing one is never refused
        (void)vrktaskSetSubTaskChaine(ptask, pchaine);
}

static void _yyAddSubTask(vrktask* ptask, vrktask* psub)
{
    if (psub == nullptr)
        return;
    if (ptask == nullptr || vrktaskAddSubTask(ptask, psub) != 0) {
        if (ptask != nullptr)
            _yyNoMemory();
        _yyFreeTask(psub);
    }
}

// A LOB atom does not own its path list, which lives for the run: the list of
// a LOB atom that the task does not take (a duplicate, or no room) has no
// other owner and is released here, once the refusal has been reported.
static void _yyAttach(vrktask* ptask, olist* plistAtoms)
{
    if (plistAtoms == nullptr)
        return;
    if (ptask == nullptr)
    {
        _yyFreeAtoms(plistAtoms);
        return;
    }
    std::vector<olist*> aplistLob;
    try
    {
        for (olistRefItem* pref = static_cast<olistRefItem*>(plistAtoms->pitemTop); pref != nullptr;
             pref = pref->next)
        {
            vrkatom* patom = static_cast<vrkatom*>(pref->pRef);
            if (patom != nullptr && patom->pname == N(LOB) && patom->ulAtomType == AT_OLIST)
                aplistLob.push_back(patom->value.plist);
        }
    }
    catch (const std::bad_alloc&)
    {
        // The atoms have no owner yet: they go with the parse's failure.
        _yyNoMemory();
        _yyFreeAtoms(plistAtoms);
        return;
    }
    if (vrktaskAddAtomListRef(ptask, plistAtoms) == VRKTASK_RC_NO_MEMORY)
        _yyNoMemory();
    vrkatom* patomLob = vrktaskGetAtom(ptask, N(LOB));
    for (olist* plist : aplistLob)
        if (patomLob == nullptr || patomLob->value.plist != plist)
            _yyFreeLobList(plist);
}

static void _yyAddTaskAtom(vrktask* ptask, vrkatom* patom)
{
    if (patom == nullptr)
        return;
    uint32_t ulRc = ptask != nullptr ? vrktaskAddAtom(ptask, patom) : VRKTASK_RC_NO_MEMORY;
    if (ulRc == 0)
        return;
    if (ulRc == VRKTASK_RC_NO_MEMORY && ptask != nullptr)
        _yyNoMemory();
    _yyFreeAtom(patom);
}

static vrktask* _yyGlobal(oyacc* pyacc, vrktask* ptaskGlobal, olist* plistParams1, olist* plistParams2,
                          vrktask* ptaskBackupCat, const olexLocation& a, const olexLocation& b)
{
    pyacc->ptaskResult = ptaskGlobal;
    _yyAttach(ptaskGlobal, plistParams1);
    _yyAttach(ptaskGlobal, plistParams2);
    _yyAddTaskAtom(ptaskGlobal, _yyAtomInt(N(TASKTYPE), TASKTYPE_GLOBAL, a, b));
    _yyAddSubTask(ptaskGlobal, ptaskBackupCat);
    return ptaskGlobal;
}

static vrktask* _yyDatabase(ochar* pcharName, const olexLocation& locName, vrkatom* patomPart,
                            olist* plistParams1, vrktask* ptaskBackup, olist* plistParams2)
{
    vrktask* ptask = _yyNewTask(N(DATABASE));
    if (pcharName != nullptr)
        _yyAddTaskAtom(ptask, _yyAtomChar(N(DBNAME), pcharName, locName, locName));
    _yyAddTaskAtom(ptask, patomPart);
    _yyAttach(ptask, plistParams1);
    _yyAddSubTask(ptask, ptaskBackup);
    _yyAttach(ptask, plistParams2);
    return ptask;
}

// The SELECT text is cut out by location and parsed again by the SQL grammar
// over a window of the same input, so that its messages name the control
// text's lines and columns. A text the SQL grammar rejects is no error of the
// control statements: the SELECT goes to DB2 as written. A nested parse that
// ran out of memory is no such text: the control parse fails.
static vrktask* _yySelect(oyacc* pyacc, const olexLocation& locSelect, const olexLocation& locText,
                          vrkatom* patomPart, olist* plistOptions)
{
    vrktask* ptask = _yyNewTask(N(SELECT));
    _yyAddTaskAtom(ptask, _yyAtomChar(N(SELECTSQL), oyaccExtractRulesString(pyacc, &locSelect, &locText),
                                      locSelect, locText));

    oyacc yaccSql;
    std::memset(&yaccSql, 0, sizeof(yaccSql));
    // Without its own window the nested parse would read on in the control
    // text itself: a SELECT that cannot be parsed here goes to DB2 as written.
    ostream* pstreamSql = ptask != nullptr ? oyaccCreateSubStream(pyacc, &locSelect, &locText) : nullptr;
    int iResult = 1;
    bool boMemory = pstreamSql != nullptr;
    if (pstreamSql != nullptr && oyaccInitFromYacc(&yaccSql, pyacc, pstreamSql, aplexContextDefDb2) == 0)
    {
        int iPreviousMode = omsgsSetDefered(1);
        iResult = vrkdyyparse(&yaccSql);
        omsgsSetDefered(iPreviousMode);
        boMemory = oyaccIsNoMemory(&yaccSql) == 0;
    }
    else if (pstreamSql != nullptr)
    {
        boMemory = false;
        ostreamDestroy(pstreamSql);
        yaccSql.pstream = nullptr;
    }
    if (!boMemory)
        _yyNoMemory();

    bool boGood = iResult == 0 && yaccSql.iMaxRc == 0;
    bool boUnsupported = oyaccIsUnsuported(&yaccSql) != 0;
    if (ptask != nullptr && (!boGood || boUnsupported))
        vrktaskSetUnsupportedSelect(ptask, 1);
    if (boMemory && (boGood || boUnsupported))
        _yyAttach(ptask, yaccSql.plistResult);
    else
        _yyFreeAtoms(yaccSql.plistResult);
    yaccSql.plistResult = nullptr;
    // A text read again as a bare condition leaves that tree as the nested
    // parse's single result: a SELECT task has no place for it.
    if (yaccSql.pnameResult == N(WHERE))
        vrknodeDestroy(static_cast<VRKNODE*>(yaccSql.pResult));
    yaccSql.pResult = nullptr;
    oyaccDelete(&yaccSql);

    _yyAddTaskAtom(ptask, patomPart);
    _yyAttach(ptask, plistOptions);
    return ptask;
}

// --- FORMAT, CCSID, backup, target -------------------------------------------

static uint16_t _yyClassOf(uint16_t usCcsid)
{
    return static_cast<uint16_t>(ocharGetFlagCcsid(usCcsid) & OCHAR_F_CLASS);
}

// VRKU457E for the first CCSID of the clause; one that no code page is known
// for is said to be so, as a mistyped number usually is.
static void _yyCcsidWrongClass(int32_t iGiven, uint16_t usMixed)
{
    omsgsFMTEDO(vrku457e, iGiven < 0 || iGiven > 0xFFFF ? iGiven : static_cast<int>(usMixed));
    if (iGiven < 0 || iGiven > 0xFFFF || ocharGetFlagCcsid(usMixed) == 0)
        omsgsFMTEDO(vrku507i, iGiven);
}

// The first CCSID must be a mixed code page; the double-byte part comes from
// its split, or is 1200 when it cannot be split. A number that is no 16-bit
// CCSID at all is refused the same way rather than cut to 16 bits.
static vrkatom* _yyCcsidOne(int32_t iCcsid, const olexLocation& a, const olexLocation& b)
{
    if (iCcsid < 0 || iCcsid > 0xFFFF)
    {
        _yyCcsidWrongClass(iCcsid, 0);
        return nullptr;
    }
    uint16_t usCcsid = static_cast<uint16_t>(iCcsid);
    uint16_t usSbcs = 0, usDbcs = 0;
    // A CCSID that cannot be split leaves both parts 0, handled below.
    (void)ocnvftDecomposeMixed(usCcsid, &usSbcs, &usDbcs);
    uint16_t usMixed = ocnvftSubstExternal(usCcsid);
    uint16_t usSingle, usDouble;
    if (usSbcs != 0)
    {
        usDouble = ocnvftSubstExternal(usDbcs);
        usSingle = usSbcs;
    }
    else
    {
        usSingle = usMixed;
        usDouble = 1200;
    }
    if (_yyClassOf(usMixed) != OCHAR_F_VBCS)
    {
        _yyCcsidWrongClass(iCcsid, usMixed);
        return nullptr;
    }
    return _yyMade(vrkatomCreateTripleShort(N(CCSID), usSingle, usMixed, usDouble, &a, &b));
}

// After VRKU457E: the clause quoted where it stands, and what it takes.
static void _yyCcsidRefused(oyacc* pyacc, const olexLocation& a, const olexLocation& b)
{
    if (oyaccIsNoMemory(pyacc))
        return;
    _yySayItemText(pyacc, a.first_line, a.first_column, b.last_line, b.last_column);
    omsgsFMTEDO(vrku498i);
    _yyCaret(pyacc, a.first_line, a.first_column);
}

static vrkatom* _yyCcsidTwo(int32_t iCcsid, int32_t iCcsidDbcs, const olexLocation& a, const olexLocation& b)
{
    if (iCcsid < 0 || iCcsid > 0xFFFF)
    {
        _yyCcsidWrongClass(iCcsid, 0);
        return nullptr;
    }
    uint16_t usCcsid = static_cast<uint16_t>(iCcsid);
    uint16_t usSbcs = 0, usDbcs = 0;
    // A CCSID that cannot be split leaves both parts 0, handled below.
    (void)ocnvftDecomposeMixed(usCcsid, &usSbcs, &usDbcs);
    uint16_t usMixed = ocnvftSubstExternal(usCcsid);
    uint16_t usSingle = usSbcs != 0 ? usSbcs : usMixed;
    if (_yyClassOf(usMixed) != OCHAR_F_VBCS)
    {
        _yyCcsidWrongClass(iCcsid, usMixed);
        return nullptr;
    }
    if (iCcsidDbcs < 0 || iCcsidDbcs > 0xFFFF || _yyClassOf(static_cast<uint16_t>(iCcsidDbcs)) != OCHAR_F_DBCS)
    {
        omsgsFMTEDO(vrku457e, iCcsidDbcs);
        return nullptr;
    }
    return _yyMade(vrkatomCreateTripleShort(N(CCSID), usSingle, usMixed, static_cast<uint16_t>(iCcsidDbcs), &a, &b));
}

static olist* _yyFormat(olist* plistOptions, int32_t iFormat, const olexLocation& a, const olexLocation& b)
{
    olist* plist = plistOptions != nullptr ? plistOptions : _yyRefs();
    _yyAddAtom(plist, _yyAtomInt(N(FORMAT), iFormat, a, b));
    return plist;
}

static olist* _yyLoadTable(ochar* pcharQualifier, const olexLocation& locQualifier, ochar* pcharTable,
                           const olexLocation& locTable)
{
    olist* plist = _yyRefs();
    if (pcharQualifier != nullptr)
        _yyAddAtom(plist, _yyAtomChar(N(LOADQUALIFIER), pcharQualifier, locQualifier, locQualifier));
    _yyAddAtom(plist, _yyAtomChar(N(LOADTBNAME), pcharTable, locTable, locTable));
    return plist;
}

static olist* _yyUse(int32_t iProduct, const olexLocation& a, const olexLocation& b, vrkatom* patomNode,
                     vrkatom* patomSessions)
{
    olist* plist = _yyRefs();
    _yyAddAtom(plist, _yyAtomInt(N(USE), iProduct, a, b));
    _yyAddAtom(plist, patomNode);
    _yyAddAtom(plist, patomSessions);
    return plist;
}

static vrktask* _yyBackup(const char* pname, ochar* pcharDatabase, const olexLocation& locDatabase,
                          vrkatom* patomTablespaces, olist* plistForm, vrkatom* patomTaken,
                          vrkatom* patomWith, vrkatom* patomBuffer, vrkatom* patomParallelism,
                          vrkatom* patomCatn)
{
    vrktask* ptask = _yyNewTask(pname);
    _yyAddTaskAtom(ptask, _yyAtomChar(N(DATABASE), pcharDatabase, locDatabase, locDatabase));
    _yyAddTaskAtom(ptask, patomTablespaces);
    _yyAttach(ptask, plistForm);
    _yyAddTaskAtom(ptask, patomTaken);
    _yyAddTaskAtom(ptask, patomWith);
    _yyAddTaskAtom(ptask, patomBuffer);
    _yyAddTaskAtom(ptask, patomParallelism);
    _yyAddTaskAtom(ptask, patomCatn);
    return ptask;
}

static void* _yyCloneColumn(ochaine* pchaine, void* pcol)
{
    (void)pchaine;
    return vrkcolClone(static_cast<const VRKCOL*>(pcol));
}

static ochaine* _yyColumns()
{
    ochaine* pchaine = ochaineCreate(0, _yyCloneColumn, vrkcolDestroyChaineItem);
    if (pchaine == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    pchaine->procPrintItem = vrkcolChainePrintServices;
    return pchaine;
}

static void* _yyColumn(ochar* pcharName, int32_t iColNo)
{
    VRKCOL* pcol = vrkcolCreate(pcharName, iColNo, nullptr, 0);
    if (pcol == nullptr) {
        ocharDestroy(pcharName);
        _yyNoMemory();
    }
    return pcol;
}

static void _yyAppendColumn(ochaine* pchaine, void* pcol)
{
    if (pcol == nullptr)
        return;
    if (pchaine == nullptr)
        vrkcolDestroy(static_cast<VRKCOL*>(pcol));
    else
        ochaineAppend(pchaine, pcol);
}

static void _yyAddColumn(ochaine* pchaine, ochar* pcharName, int32_t iColNo)
{
    _yyAppendColumn(pchaine, _yyColumn(pcharName, iColNo));
}

// The TARGET partitions iFirst to iLast (none for iFirst > iLast).
static ostack* _yyTargetParts(int32_t iFirst, int32_t iLast)
{
    uint32_t ulCount = iFirst <= iLast ? static_cast<uint32_t>(iLast - iFirst + 1) : 0;
    ostack* pstack = ostackCreate(ulCount > TARGET_PARTS_ROOM ? ulCount : TARGET_PARTS_ROOM);
    if (pstack == nullptr) {
        _yyNoMemory();
        return nullptr;
    }
    // Sized for the range: a push never grows it.
    for (int32_t i = iFirst; i <= iLast; i++)
        if (!ostackPushInt(pstack, i)) {
            _yyNoMemory();
            break;
        }
    return pstack;
}

static void _yyTargetPartsAdd(ostack* pstack, ostack* pstackAdded)
{
    if (pstack != nullptr && pstackAdded != nullptr && !ostackPushStack(pstack, pstackAdded))
        _yyNoMemory();
    _yyFreeStack(pstackAdded);
}

// --- Values left on the stacks by a stop or a recovery ------------------------

// A LOB atom does not own its path list, which lives for the run: an atom
// that the parse drops takes its list along, or nothing would ever free it.
static void _yyFreeAtom(vrkatom* patom)
{
    if (patom != nullptr && patom->pname == N(LOB) && patom->ulAtomType == AT_OLIST)
        _yyFreeLobList(patom->value.plist);
    vrkatomDestroy(patom);
}

static void _yyFreeTaskLobs(vrktask* ptask)
{
    if (vrkatom* patom = vrktaskGetAtom(ptask, N(LOB)); patom != nullptr && patom->ulAtomType == AT_OLIST)
    {
        _yyFreeLobList(patom->value.plist);
        patom->value.plist = nullptr;
    }
    if (ochaine* pchaine = vrktaskGetSubTasks(ptask))
        for (vrktask* psub = static_cast<vrktask*>(pchaine->pitemTop); psub != nullptr; psub = psub->next)
            _yyFreeTaskLobs(psub);
}

static void _yyFreeTask(vrktask* ptask)
{
    if (ptask == nullptr)
        return;
    _yyFreeTaskLobs(ptask);
    vrktaskDestroy(ptask);
}

static void _yyFreeTaskChain(ochaine* pchaine)
{
    if (pchaine == nullptr)
        return;
    for (vrktask* ptask = static_cast<vrktask*>(pchaine->pitemTop); ptask != nullptr; ptask = ptask->next)
        _yyFreeTaskLobs(ptask);
    ochaineDestroy(pchaine);
}

// A list of atom references owns neither the atoms nor anything else.
static void _yyFreeAtoms(olist* plist)
{
    if (plist == nullptr)
        return;
    for (olistRefItem* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
        _yyFreeAtom(static_cast<vrkatom*>(pref->pRef));
    olistDestroy(plist);
}

static void _yyFreeList(olist* plist)
{
    if (plist != nullptr)
        olistDestroy(plist);
}

static void _yyFreeLobList(olist* plist)
{
    if (plist == nullptr)
        return;
    for (olistRefItem* pref = static_cast<olistRefItem*>(plist->pitemTop); pref != nullptr; pref = pref->next)
        udbLobPathDestroy(static_cast<udbLobPath*>(pref->pRef));
    olistDestroy(plist);
}

static void _yyFreeOutFile(udbOutFile* pOutFile)
{
    if (pOutFile != nullptr)
        udbOutFileDestroy(pOutFile);
}

static void _yyFreeLobPath(udbLobPath* plob)
{
    udbLobPathDestroy(plob);
}

static void _yyFreeHost(void* pHost)
{
    if (pHost != nullptr && pHost != UDB_HOST_REMOTE)
        ocharDestroy(static_cast<ochar*>(pHost));
}

static void _yyFreeBf(obf* pbf)
{
    if (pbf != nullptr)
        obfDestroy(pbf);
}

static void _yyFreeColChain(ochaine* pchaine)
{
    if (pchaine != nullptr)
        ochaineDestroy(pchaine);
}

static void _yyFreeCol(void* pcol)
{
    if (pcol != nullptr)
        vrkcolDestroy(static_cast<VRKCOL*>(pcol));
}

static void _yyFreeStack(ostack* pstack)
{
    if (pstack != nullptr)
        ostackDestroy(pstack);
}
