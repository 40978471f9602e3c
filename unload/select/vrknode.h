// Subsystem select/ — the SELECT language: grammar, expression nodes, column
// descriptors, checks. Uses catalog, config, db2, task.
//
// Expression trees of the SELECT language: one node record for constants,
// column references and operators, with the codes that the parser, the checks
// and the evaluator share. Trees are built in the main thread; each unload
// unit works on clones of its own, so nothing here takes a lock.
#pragma once

#include <cstdint>
#include <cstdio>

struct VRKCOL;
struct VRKNODE;
struct olexLocation;
struct olist;
struct pcnvftConverter;
struct vrkeval;
struct vrkevalValue;
struct timeval;

// Bound by the evaluator once the tree is checked.
typedef vrkevalValue* (*vrknodeProcEval)(vrkeval* peval, VRKNODE* pnode);

// Node kinds (isTypeNoeud).
constexpr int16_t NODE_CSTE = 1;
constexpr int16_t NODE_VAR = 2;
constexpr int16_t NODE_OPRT = 3;

// Sides for vrknodeCreateFromListRef.
constexpr int NODE_LEFT = 1;
constexpr int NODE_RIGHT = 2;

// isAttr of the NULL constant and of a column reference not yet checked.
constexpr int16_t NODE_ATTR_NULL = -4;
constexpr int16_t NODE_ATTR_UNCHECKED_VAR = -8;

// Operator codes (isAttr of NODE_OPRT). Negative codes link the further
// elements of a construct to its operator node.
constexpr int16_t NODE_CONT_DUREE_OP = -16;
constexpr int16_t NODE_CONT_IF_OP = -12;
constexpr int16_t NODE_CONT_IN_OP = -8;
constexpr int16_t NODE_CONT_VAL_OP = -4;
constexpr int16_t NODE_OR_OP = 0;
constexpr int16_t NODE_AND_OP = 4;
constexpr int16_t NODE_NOT_OP = 8;
constexpr int16_t NODE_EQU_OP = 12;
constexpr int16_t NODE_INF_OP = 16;
constexpr int16_t NODE_SUP_OP = 20;
constexpr int16_t NODE_DIFF_OP = 24;
constexpr int16_t NODE_IEG_OP = 28;
constexpr int16_t NODE_SEG_OP = 32;
constexpr int16_t NODE_IN_OP = 36;
constexpr int16_t NODE_LIKE_OP = 40;
constexpr int16_t NODE_LIKE_ESCAPE_OP = 42; // pattern and escape of LIKE; not in the name tables
constexpr int16_t NODE_PLS_OP = 44;
constexpr int16_t NODE_MNS_OP = 48;
constexpr int16_t NODE_MLT_OP = 52;
constexpr int16_t NODE_DIV_OP = 56;
constexpr int16_t NODE_MNSU_OP = 60;
constexpr int16_t NODE_IS_OP = 64;
constexpr int16_t NODE_INT_OP = 68;
constexpr int16_t NODE_FLT_OP = 72;
constexpr int16_t NODE_DEC_OP = 76;
constexpr int16_t NODE_DTE_OP = 80;
constexpr int16_t NODE_TME_OP = 84;
constexpr int16_t NODE_TST_OP = 88;
constexpr int16_t NODE_YEA_OP = 92;
constexpr int16_t NODE_MON_OP = 96;
constexpr int16_t NODE_DAY_OP = 100;
constexpr int16_t NODE_DAYOFMONTH_OP = 101; // parsed DAYOFMONTH, rewritten to DAY by its check
constexpr int16_t NODE_HOU_OP = 104;
constexpr int16_t NODE_MIN_OP = 108;
constexpr int16_t NODE_SEC_OP = 112;
constexpr int16_t NODE_MIC_OP = 116;
constexpr int16_t NODE_DAYS_OP = 120;
constexpr int16_t NODE_LEN_OP = 124;
constexpr int16_t NODE_NUL_OP = 128;
constexpr int16_t NODE_VAL_OP = 132;
constexpr int16_t NODE_SUBSTR_OP = 136;
constexpr int16_t NODE_STRIP_OP = 140;
constexpr int16_t NODE_CHR_OP = 144;
constexpr int16_t NODE_DIG_OP = 148;
constexpr int16_t NODE_HEX_OP = 152;
constexpr int16_t NODE_VARG_OP = 156;
constexpr int16_t NODE_CONCAT_OP = 160;
constexpr int16_t NODE_IN_OP_RANDOM = 164;
constexpr int16_t NODE_ABS_OP = 168;
constexpr int16_t NODE_CEIL_OP = 172;
constexpr int16_t NODE_DAYOFWEEK_OP = 176;
constexpr int16_t NODE_DAYOFYEAR_OP = 180;
constexpr int16_t NODE_FLOOR_OP = 184;
constexpr int16_t NODE_MNSECONDS_OP = 188;
constexpr int16_t NODE_MOD_OP = 192;
constexpr int16_t NODE_QUARTER_OP = 196;
constexpr int16_t NODE_REAL_OP = 200;
constexpr int16_t NODE_SIGN_OP = 204;
constexpr int16_t NODE_SMINT_OP = 208;
constexpr int16_t NODE_TRUNC_OP = 212;
constexpr int16_t NODE_CONVERSION_OP = 216;
constexpr int16_t NODE_IF_OP = 220;
constexpr int16_t NODE_DUREE_OP = 224;
constexpr int16_t NODE_DIFFTEMPS_OP = 228;
constexpr int16_t NODE_LEFT_OP = 256;
constexpr int16_t NODE_RIGHT_OP = 260;
constexpr int16_t NODE_BIGINT_OP = 264;
constexpr int16_t NODE_DOUBLE_OP = 268;
constexpr int16_t NODE_GRA_OP = 272;
constexpr int16_t NODE_VARCHAR_OP = 276;

constexpr int16_t NODE_OPRT_FIRST = -16;
constexpr int16_t NODE_OPRT_LAST = 276;

// Operator names indexed by (code + 16) / 4, and the SQL spellings quoted in
// messages indexed by code / 4 (codes from 0). Unused codes 232 to 252 have
// empty strings. Index them only with a code known to be in range.
extern const char* const gpzcNodeOprt[];
extern const char* const gpzcNodeOprtMsg[];

// Data-type codes (isAttr of constants and column references, and the low byte
// of a control type). They are the catalog's type ids; DOUBLE travels as FLOAT.
constexpr int16_t NODE_CTSMI = 1;
constexpr int16_t NODE_CTINT = 2;
constexpr int16_t NODE_CTDEC = 3;
constexpr int16_t NODE_CTFLT = 5;
constexpr int16_t NODE_CTBIG = 6;
constexpr int16_t NODE_CTCHR = 7;
constexpr int16_t NODE_CTVCH = 8;
constexpr int16_t NODE_CTDTE = 10;
constexpr int16_t NODE_CTTME = 11;
constexpr int16_t NODE_CTTST = 12;
constexpr int16_t NODE_CTGRA = 13;
constexpr int16_t NODE_CTVGR = 14;
constexpr int16_t NODE_CTBLOB = 16;
constexpr int16_t NODE_CTCLOB = 17;
constexpr int16_t NODE_CTDBCLOB = 18;
constexpr int16_t NODE_CTROWID = 19;

// Control-type words: category in bits 12 to 14, class bits 8 to 11, data-type
// code in the low byte.
constexpr uint16_t NODE_T_CAT_MASK = 0x7000;
constexpr uint16_t NODE_T_SPECIAL = 0x1000;
constexpr uint16_t NODE_T_VARIABLE = 0x2000;
constexpr uint16_t NODE_T_CONSTANT = 0x4000;
constexpr uint16_t NODE_T_NUMERIC = 0x0800;
constexpr uint16_t NODE_T_CHARACTER = 0x0400;
constexpr uint16_t NODE_T_DATETIME = 0x0200;
constexpr uint16_t NODE_T_LONG = 0x0100;

constexpr uint16_t NODE_T_INC = 0x0000;
constexpr uint16_t NODE_T_BOOL = 0x1001;
constexpr uint16_t NODE_T_NULL = 0x1002;
constexpr uint16_t NODE_T_SMI = 0x4801;
constexpr uint16_t NODE_T_INT = 0x4802;
constexpr uint16_t NODE_T_DEC = 0x4803;
constexpr uint16_t NODE_T_FLT = 0x4805;
constexpr uint16_t NODE_T_BIG = 0x4806;
constexpr uint16_t NODE_T_CHN = 0x4407;
constexpr uint16_t NODE_T_GRA_CSTE = 0x440D; // graphic constant (no name of its own)
constexpr uint16_t NODE_T_DTE = 0x420A;
constexpr uint16_t NODE_T_TME = 0x420B;
constexpr uint16_t NODE_T_TST = 0x420C;
constexpr uint16_t NODE_T_VSMI = 0x2801;
constexpr uint16_t NODE_T_VINT = 0x2802;
constexpr uint16_t NODE_T_VDEC = 0x2803;
constexpr uint16_t NODE_T_VFLT = 0x2805;
constexpr uint16_t NODE_T_VBIG = 0x2806;
constexpr uint16_t NODE_T_VCHR = 0x2407;
constexpr uint16_t NODE_T_VVCH = 0x2408;
constexpr uint16_t NODE_T_VGRA = 0x240D;
constexpr uint16_t NODE_T_VVGR = 0x240E;
constexpr uint16_t NODE_T_VDTE = 0x220A;
constexpr uint16_t NODE_T_VTME = 0x220B;
constexpr uint16_t NODE_T_VTST = 0x220C;

// Status flags (usStatus).
constexpr uint16_t NODE_LEFT_NOT = 0x0001;  // left is raw or not owned: never released nor cloned as a node
constexpr uint16_t NODE_RIGHT_NOT = 0x0002; // the same for right (a conversion node still owns its converter)
constexpr uint16_t NODE_VARIABLE_LENGTH = 0x0004;
constexpr uint16_t NODE_NULLABLE = 0x0400;
constexpr uint16_t NODE_SBCS = 0x0010;
constexpr uint16_t NODE_DBCS = 0x0020;
constexpr uint16_t NODE_VBCS = 0x0040;
constexpr uint16_t NODE_FBD = 0x0080;
constexpr uint16_t NODE_CLASS_MASK = 0x00F0; // the class bits of an ochar's flags
constexpr uint16_t NODE_SUBS = 0x4000;       // column reference pointed at a row entry

// Return-code words of the node module.
constexpr uint32_t NODE_RC_NO_VIEW_COLUMN = 0x0106A001; // a reference names no view column of the list
constexpr uint32_t NODE_RC_BAD_KIND = 0x0106B001;       // a node of unknown kind
constexpr uint32_t NODE_RC_NO_ROW_ENTRY = 0x0106B002;   // a column number outside the unit's row entries

union vrknodeLeft
{
    VRKNODE* pnode;
    VRKCOL* pcolVal;
    void* pValue;
    uintptr_t ulValue;
};

union vrknodeRight
{
    VRKNODE* pnode;
    void* pValue;
    uintptr_t ulValue;
    pcnvftConverter* pConverter;
};

// One node. Which member of left and right is live depends on the kind:
//   constant:          left.pValue, the value buffer (none for NULL); right.pnode, the next
//                      constant of an IN list, else none
//   column reference:  left.pcolVal, the descriptor it owns; under NODE_SUBS left.pValue, the
//                      unit's row entry (not owned)
//   operator:          left.pnode, or a raw left.ulValue under NODE_LEFT_NOT; right.pnode, or
//                      under NODE_RIGHT_NOT a raw right.ulValue or, for NODE_CONVERSION_OP, the
//                      converter the node owns (right.pConverter)
// Value buffers are malloc'ed: SMALLINT int16, INTEGER int32, BIGINT int64 and FLOAT double
// in host order; DECIMAL an odec; CHAR, GRAPHIC, DATE, TIME and TIMESTAMP a host-order int16
// length (bytes, characters for GRAPHIC) followed by the bytes (packed BCD for date-times).
struct VRKNODE
{
    int16_t isTypeNoeud;
    int16_t isAttr;
    vrknodeLeft left;
    vrknodeRight right;
    uint16_t usCtrlType;
    uint16_t usStatus;
    uint16_t usCcsid;
    int16_t usLen; // bytes; characters for graphic; precision << 8 | scale for DECIMAL
    int16_t isFirstColumn;
    int16_t isFirstLine;
    int16_t isLastColumn;
    int16_t isLastLine;
    uint16_t usExternalType;
    int16_t isExternalLen;
    uint16_t usPadChar;
    uint32_t ulLongLen; // read instead of usLen under NODE_T_LONG
    vrknodeProcEval procEval;
};

// ---------------------------------------------------------------------------
// Construction. Locations are the parser's location records and may be none: a
// node takes its start from pfirst and its end from plast. Constructors take
// over what they are given; they return none when memory runs out (and then
// release nothing of what they were given, except vrknodeCreateDecimal's value).

// left and right are stored as given (a node, a descriptor, a buffer or a raw value).
VRKNODE* vrknodeCreate(int16_t isKind, int16_t isAttr, void* left, void* right, uint16_t usStatus,
                       const olexLocation* pfirst, const olexLocation* plast);

struct odec;
struct ochar;
VRKNODE* vrknodeCreateNull(const olexLocation* pfirst, const olexLocation* plast);
VRKNODE* vrknodeCreateInteger(int32_t iValue, const olexLocation* pfirst, const olexLocation* plast);
VRKNODE* vrknodeCreateBigint(int64_t llValue, const olexLocation* pfirst, const olexLocation* plast);
VRKNODE* vrknodeCreateFloat(double dValue, const olexLocation* pfirst, const olexLocation* plast);
// Takes the decimal over (also on failure).
VRKNODE* vrknodeCreateDecimal(odec* pdecValue, const olexLocation* pfirst, const olexLocation* plast);
// Copies the text: a DBCS string gives a GRAPHIC constant, any other a CHAR constant.
// None also for a text longer than a constant's 16-bit length can say.
VRKNODE* vrknodeCreateLitteral(const ochar* pcharText, const olexLocation* pfirst, const olexLocation* plast);

// CURRENT DATE (10), TIME (11) or TIMESTAMP (12): the tree DATE(constant) and so on,
// over the instant taken at the first call of the process. Another type gives a bare
// constant without value.
VRKNODE* vrknodeCreateCurrent(int16_t isType);

// The clock that the CURRENT instant is read from (none: gettimeofday). Setting it
// forgets an instant already taken, so the next CURRENT reads the new clock; start-up
// and tests only, before trees are parsed.
typedef int (*vrknodeClockProc)(timeval* ptv);
void vrknodeSetClock(vrknodeClockProc procClock);

// Links the nodes of a reference list through right (NODE_RIGHT) or left (any other
// side) and returns the first; the list itself is left as it is.
VRKNODE* vrknodeCreateFromListRef(olist* plist, int iSide);

// A conversion of the operand's text into usCcsidTarget: the node holds a copy of
// the converter record of its own, so the code-page service's cached record is never
// released with a tree. None (operand still the caller's) when no copy can be made.
VRKNODE* vrknodeCreateConversion(VRKNODE* pnodeOperand, const pcnvftConverter* pconverter, uint16_t usCcsidTarget);
// Re-aims a conversion node at another converter (a copy again). 0, or
// OCHAR_RC_NO_MEMORY with the node unchanged.
[[nodiscard]] uint32_t vrknodeSetConverter(VRKNODE* pnode, const pcnvftConverter* pconverter);

// ---------------------------------------------------------------------------
// Use.

// Deep copy; none for none or when memory runs out (nothing half-made is left).
// A constant's copy shares the source's value buffer (NODE_LEFT_NOT), so the source
// must outlive it; a column reference's copy holds a copy of the descriptor without
// its expression; a conversion node's copy holds its own converter.
VRKNODE* vrknodeClone(const VRKNODE* pnode);

// ulLongLen for a long value, else usLen sign-extended.
int32_t vrknodeGetLen(const VRKNODE* pnode);

// True for an operator node whose code is isCode; code 0 asks for any operator.
bool vrknodeIsOprt(const VRKNODE* pnode, int16_t isCode);

// Pictures of a tree: to a file, or as raw text under a trace word.
void vrknodePrint(const VRKNODE* pnode, FILE* pfile, int32_t iDepth);
void vrknodePrintServices(const VRKNODE* pnode, const char* pzcChannel, int32_t iDepth);

// ---------------------------------------------------------------------------
// Tree services.

// Points every column reference at entries[iNumeroDb2] (entries has iEntryCount
// pointers) and marks it NODE_SUBS; substituted references are left alone, so a
// second call changes nothing. 0; NODE_RC_BAD_KIND when the root is of unknown
// kind; NODE_RC_NO_ROW_ENTRY when a column number has no entry (that reference
// stays as it was, the walk goes on).
[[nodiscard]] uint32_t vrknodeSubstituteVar(VRKNODE* pnode, void* const* ppEntries, int32_t iEntryCount);

// Replaces the descriptor of every column reference by a copy of the one that
// stands for its view column: the list refers to AT_MATCHCOL atoms {view column,
// replacement}, names compared with trailing blanks not counting. 0 (also without
// a list); NODE_RC_NO_VIEW_COLUMN for a reference the list does not name, which
// ends the walk (references already replaced stay replaced); OCHAR_RC_NO_MEMORY.
[[nodiscard]] uint32_t vrknodeSubstituteView(VRKNODE* pnode, olist* plist);

// iDepth plus the depth of the tree: 1 for a leaf, 1 more than the deeper counted
// operand for an operator.
int32_t vrknodeGetTreeDepth(const VRKNODE* pnode, int32_t iDepth);

// ---------------------------------------------------------------------------
// Release.

// Releases what the node owns and the node; none is ignored.
void vrknodeDestroy(VRKNODE* pnode);

// Gives the task model the release, copy and print of expression trees held in
// atoms. Start-up calls it once before any thread.
void vrknodeRegisterSlots();
