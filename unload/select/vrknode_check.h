// Expression checking: types the trees of a SELECT against its table's columns
// by DB2's rules (type, length, scale, nullability), converts constants to the
// types their context needs, and has the evaluator bind a procedure to every
// node. Runs in the control step's one thread, before any unload unit exists.
#pragma once

#include <cstdint>

struct VRKNODE;
struct ochaine;

// Return-code words of the checks (module 0x0106; level orcLevel(word)).
constexpr uint32_t NODE_RC_CONVERT_TO_DATETIME = 0x01069001; // a character constant meets a date-time result
constexpr uint32_t NODE_RC_INVALID_DATE = 0x0106A002;
constexpr uint32_t NODE_RC_INVALID_TIME = 0x0106A003;
constexpr uint32_t NODE_RC_INVALID_TIMESTAMP = 0x0106A004;
constexpr uint32_t NODE_RC_IN_NO_LIST = 0x0106A009;
constexpr uint32_t NODE_RC_IN_BAD_VALUE = 0x0106A00A;  // not a constant, or of another class
constexpr uint32_t NODE_RC_NOT_DECIMAL = 0x0106A00B;   // a number that no DECIMAL can hold
constexpr uint32_t NODE_RC_BAD_OPERAND = 0x0106A00D;   // an operand type the operator cannot take
constexpr uint32_t NODE_RC_INCOMPATIBLE = 0x0106A00F;  // no common result type
constexpr uint32_t NODE_RC_INT_RANGE = 0x0106A011;     // outside the INTEGER range
constexpr uint32_t NODE_RC_DURATION_UNIT = 0x0106A012; // a duration unit that the date-time type lacks
constexpr uint32_t NODE_RC_DATETIME_TYPE = 0x0106C001; // a date-time conversion to a type that is none
constexpr uint32_t NODE_RC_NO_MEMORY = 0x0106C002;     // memory ran out while a tree was rewritten
// The evaluator's answer for an operator it has no procedure for: the SELECT goes to DB2.
constexpr uint32_t NODE_RC_NO_EVAL_PROC = 0x011FA005;

// Checks one tree (none is no error) against the chain of the table's column
// descriptors (none: references are taken as their descriptors stand), then
// settles its code pages and binds the evaluation procedures. 0, the most
// severe word of the check (a type error wins over a missing procedure of the
// same level), or NODE_RC_NO_EVAL_PROC for a tree that checks but that the
// unload cannot evaluate. Messages go through the message module. The tree is
// changed in place: nodes are typed, constants converted, some nodes replaced.
[[nodiscard]] uint32_t vrknodeCheckExpression(VRKNODE* pnode, ochaine* pchaineColumns);

// Binds an evaluation procedure into every node of a checked tree: 0, or
// NODE_RC_NO_EVAL_PROC when a node has none.
typedef uint32_t (*vrknodeBindProc)(VRKNODE* pnode);

// The evaluator registers its binder before main runs; without one every
// checked tree answers NODE_RC_NO_EVAL_PROC, so its SELECT goes to DB2.
void vrknodeSetBinder(vrknodeBindProc procBind);
