// Subsystem eval/ — the expression evaluator: procedure binding and evaluation
// of trees. Uses select.
//
// Expression evaluator: binds an evaluation procedure into every node of a
// checked expression tree (control step), then computes select expressions and
// WHERE clauses row by row with SQL's NULL rules (run step). Values travel in
// pooled blocks of two sizes, so a row costs no allocation once the pools have
// grown; an error in a row unwinds to the entry point in one jump.
#pragma once

#include "opool.h"

#include <csetjmp>
#include <setjmp.h>
#include <cstdint>

struct VRKNODE;
struct pcnvftConverter;

// Reason codes of the evaluator (module 0x011F).
constexpr int32_t VRKEVAL_RC_BAD_DATE = 0x011FA001;
constexpr int32_t VRKEVAL_RC_BAD_TIME = 0x011FA002;
constexpr int32_t VRKEVAL_RC_BAD_TIMESTAMP = 0x011FA003;
constexpr int32_t VRKEVAL_RC_BAD_DAY = 0x011FA004;
constexpr int32_t VRKEVAL_RC_NO_PROC = 0x011FA005; // binding: the SELECT goes to DB2
constexpr int32_t VRKEVAL_RC_RANGE = 0x011FA006;   // out of the target's range, integer overflow included
constexpr int32_t VRKEVAL_RC_DIVZERO = 0x011FA007;
constexpr int32_t VRKEVAL_RC_NOT_NUMBER = 0x011FA008; // a text cast to a number is no number
constexpr int32_t VRKEVAL_RC_BAD_KIND = 0x011FC001;
constexpr int32_t VRKEVAL_RC_NO_MEMORY = 0x011FC002; // after VRK0666F: the row is lost to memory

// Sizes of the two kinds of value block.
constexpr uint32_t VRKEVAL_SMALL_BLOCK = 272;
constexpr uint32_t VRKEVAL_BIG_BLOCK = 32768;
constexpr uint32_t VRKEVAL_HEADER = 8;
constexpr uint32_t VRKEVAL_SMALL_VALUE = VRKEVAL_SMALL_BLOCK - VRKEVAL_HEADER;
constexpr uint32_t VRKEVAL_BIG_VALUE = VRKEVAL_BIG_BLOCK - VRKEVAL_HEADER;
// Character data after the 16-bit length.
constexpr uint32_t VRKEVAL_SMALL_TEXT = VRKEVAL_SMALL_VALUE - 2;
constexpr uint32_t VRKEVAL_BIG_TEXT = VRKEVAL_BIG_VALUE - 2;

constexpr uint8_t VRKEVAL_F_BIG = 0x01; // the block came from the big pool

// One value. Numbers are held in host order (they are computed on); they are
// turned into DB2's big-endian forms when loaded from and written to rows.
// Value field by data type: boolean, SMALLINT, INTEGER an int32; BIGINT an
// int64; DOUBLE and REAL a double; DECIMAL a _dec (precision and scale stay in
// the node); CHAR, VARCHAR an int16 byte length and the bytes; GRAPHIC,
// VARGRAPHIC an int16 character length and 2 bytes a character; DATE, TIME,
// TIMESTAMP a packed otime record. A block whose first word is 0 is an error
// block, its reason code the value field's first uint32.
struct vrkevalValue
{
    uint8_t ucFlag;                                         // VRKEVAL_F_BIG, nothing else
    uint8_t ucReserved;                                     // 0
    uint16_t usCtrlType;                                    // a NODE_T_ word
    int32_t iNull;                                          // 0: a value; anything else: SQL NULL
    alignas(8) unsigned char aucValue[VRKEVAL_SMALL_VALUE]; // big blocks go on for VRKEVAL_BIG_VALUE
};
static_assert(sizeof(vrkevalValue) == VRKEVAL_SMALL_BLOCK);

// Bookkeeping in front of every block handed out: the blocks of the current
// evaluation are linked, so that an evaluation error gives them all back.
struct vrkevalLink
{
    vrkevalLink* pPrev;
    vrkevalLink* pNext;
};

// A converter of one pair of CCSIDs that belongs to one context: ICU
// converters keep state, so no two threads ever convert with the same one.
struct vrkevalConverter
{
    uint32_t ulKey;              // source CCSID << 16 | target CCSID; 0 for a free entry
    pcnvftConverter* pconverter; // none: the bytes are copied, or the pair has no conversion
    int32_t iRc;                 // 0, or what converting the pair gives (no conversion known)
};
constexpr int VRKEVAL_CONVERTERS = 8;

// One context per unload unit and thread.
struct vrkeval
{
    opool poolSmall;            // 272-byte blocks
    opool poolBig;              // 32 KiB blocks
    const unsigned char* pcRow; // data of the current row: written by the caller before each call
    sigjmp_buf jmpStart;        // error-return point of the active call (the signal mask is left alone)
    int32_t iRcJump;            // reason code carried by the jump
    vrkevalLink linkUsed;       // ring of the blocks handed out and not yet given back
    int32_t iBlocksUsed;        // blocks handed out (tests and assertions)
    // Converters opened at the first conversion of their pair and kept until the
    // context goes; the UTF-16 pivot of a conversion, made at the first one.
    vrkevalConverter aconverter[VRKEVAL_CONVERTERS];
    int32_t iConverterNext; // the entry a new pair takes when all are in use
    char16_t* pusPivot;
};

// A column of the current row as the unload unit places it. Offsets count from
// the current row. Fixed-length values lie at the data offset in DB2's forms
// (big-endian integers, IEEE floating point, packed decimal, packed date-times,
// 2 bytes a graphic character); VARCHAR and VARGRAPHIC hold there a big-endian
// pair {int16 data offset from the current row, int16 length in bytes}. The
// null-indicator byte is 0 for a value.
struct vrkevalColumn
{
    uint32_t ulType;   // catalog type id
    uint32_t ulLength; // bytes; characters for GRAPHIC
    uint16_t usCcsid;
    int32_t iOffset;     // data offset
    int32_t iNullOffset; // null-indicator offset, -1 when the column is not nullable
};

// ---------------------------------------------------------------------------
// Binding (control step, main thread, before any fork).

// Binds a procedure into every node of a tree that passed the type check:
// 0, or VRKEVAL_RC_NO_PROC for an operator without one (traced under "$EVAL";
// that node and the ones the walk had not reached stay unbound), or
// NODE_RC_NO_MEMORY after VRK0666F when the procedures' table cannot be made.
[[nodiscard]] uint32_t vrkevalDetermineNodeProc(VRKNODE* pnode);
// Makes vrkevalDetermineNodeProc the binder of the SELECT checks. Start-up
// calls it once before any thread.
void vrkevalRegisterSlots();

// ---------------------------------------------------------------------------
// Run step.

// A context whose small pool starts with iBlocks blocks (the tree depth plus
// one); none when memory runs out.
vrkeval* vrkevalCreate(int32_t iBlocks);
void vrkevalDestroy(vrkeval* peval);

// Evaluates a select expression on the current row and writes its value at
// pcOut in DB2's internal column form (the field width follows the root's type,
// length and NULLABLE flag). 0, or the reason code of a row to be dropped
// (reported by VRKU446W; VRKEVAL_RC_NO_MEMORY by VRK0666F).
[[nodiscard]] int32_t vrkevalEval(vrkeval* peval, VRKNODE* pnode, unsigned char* pcOut);

// Evaluates a WHERE tree on the current row: 1 when true; 0 when false, NULL
// (whatever its indicator), or when the evaluation failed (reported by
// VRKU365W, or VRK0666F for memory; the code is in iRcJump). The row goes on
// only for 1.
int32_t vrkevalBool(vrkeval* peval, VRKNODE* pnode);

// ---------------------------------------------------------------------------
// For the evaluation procedures.

// Raises an evaluation error: resumes at the active entry point with the code
// (never 0). Only during vrkevalEval or vrkevalBool.
[[noreturn]] void _vrkevalRestoreStartContext(vrkeval* peval, int32_t iRc);

// Typed views of a value field.
template <typename T>
inline T vrkevalGet(const vrkevalValue* pval)
{
    T v;
    __builtin_memcpy(&v, pval->aucValue, sizeof v);
    return v;
}
template <typename T>
inline void vrkevalSet(vrkevalValue* pval, T v)
{
    __builtin_memcpy(pval->aucValue, &v, sizeof v);
}
