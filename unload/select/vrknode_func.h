// The checks of the scalar functions and of character and graphic operands,
// LIKE patterns, and the code-page walk of a checked tree: private to the node
// module and its check framework (vrknode_check.h), whose operator dispatch
// calls these by name.
#pragma once

#include "vrknode.h"

#include <cstdint>

struct ochaine;

// Return-code words of these checks (module 0x0106, level 8).
constexpr uint32_t NODE_RCF_BAD_TYPE = 0x0106A005;        // an operand or keyword the function does not take
constexpr uint32_t NODE_RCF_LENGTH_RANGE = 0x0106A006;    // a written length out of range
constexpr uint32_t NODE_RCF_LENGTH_NOT_INT = 0x0106A007;  // a length that is no INTEGER constant
constexpr uint32_t NODE_RCF_INCOMPATIBLE = 0x0106A00A;    // VALUE argument or CONCAT operands that do not fit
constexpr uint32_t NODE_RCF_INVALID_OPERAND = 0x0106A00D; // the type error of an operator
constexpr uint32_t NODE_RCF_BAD_LIKE = 0x0106A00E;        // LIKE pattern or escape refused
constexpr uint32_t NODE_RCF_CONCAT_TOO_LONG = 0x0106A011; // concatenation beyond 4000 bytes or 2000 characters

// ---------------------------------------------------------------------------
// Code pages of a checked tree.

// The word of an expression that the unload leaves to DB2.
constexpr uint32_t NODE_RCF_TO_DB2 = 0x011FA005;
