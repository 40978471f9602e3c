// Private to the sources of the vrknode_func module: what its files share.
#pragma once

#include "vrknode_func.h"

// ---------------------------------------------------------------------------
// Scalar functions: the operator codes 116 to 276 except NULLIF (128), which
// shares the comparisons' branch. The frame calls this for those codes; it sets
// the node's control type to 0, checks the operands it needs through
// _vrknodeCheckExpression and types the node. A code of the range without a rule
// gives VRK0666F and NODE_RCF_INVALID_OPERAND.
[[nodiscard]] uint32_t _vrknodeCheckFunction(VRKNODE* pnode, ochaine* pchaineColumns);

// VALUE and COALESCE: brings every argument to the node's result type. Called
// when the VALUE case's word is of level 4 or less.
[[nodiscard]] uint32_t _vrknodeCheckValueOp(VRKNODE* pnode, ochaine* pchaineColumns);

// CHAR, GRAPHIC, VARCHAR and VARGRAPHIC over an operand already checked: type
// the node and replace the second operand by the raw value the evaluator reads.
[[nodiscard]] uint32_t _vrknodeCheckCharOp(VRKNODE* pnode, ochaine* pchaineColumns);

[[nodiscard]] uint32_t _vrknodeCheckGraphicOp(VRKNODE* pnode, ochaine* pchaineColumns);

[[nodiscard]] uint32_t _vrknodeCheckVarcharOp(VRKNODE* pnode, ochaine* pchaineColumns);

[[nodiscard]] uint32_t _vrknodeCheckVargraphicOp(VRKNODE* pnode, ochaine* pchaineColumns);

// The type and length of a concatenation of two character operands.
[[nodiscard]] uint32_t _vrknodeDetermineCharType(VRKNODE* pnode);

// Compiles the pattern of a LIKE node (with its ESCAPE pair) into the
// constant that replaces right: a big-endian 16-bit total size, then elements
// of a signed 16-bit count (0 a run of '%', -k k '_', m m literal bytes).
// 0, or NODE_RCF_BAD_LIKE with the node unchanged.
[[nodiscard]] uint32_t _vrknodeCheckLike(VRKNODE* pnode);

// Re-encodes the literal elements of a compiled pattern into usCcsid. 0;
// NODE_RCF_TO_DB2 with the node unchanged when a literal has no form in
// usCcsid (DB2 then matches it); NODE_RC_NO_MEMORY after VRK0666F.
[[nodiscard]] uint32_t _vrknodeModifyLikeString(VRKNODE* pnodePattern, uint16_t usCcsid);

// Dominance of two character operands: 0 none, 1 the first, 2 the second.
int _vrknodeFindDominant(const VRKNODE* pnodeA, const VRKNODE* pnodeB);

// The same between the innermost dominant operands of a concatenation; the
// winner is stored at *ppnodeDominant for a result of 1 or 2.
int _vrknodeFindConcatenationDominante(VRKNODE* pnodeConcat, VRKNODE** ppnodeDominant);

// Brings the operand on one side (NODE_LEFT or NODE_RIGHT) into usCcsid: a
// character constant (and the list linked to it) is converted in place; a
// column or an operator result gets a conversion node above it. A return-code
// word; 0 when nothing had to be done.
[[nodiscard]] uint32_t _vrknodeConvert(VRKNODE* pnode, int iSide, uint16_t usCcsid);

// The strip character of a NODE_STRIP_OP node, brought into its operand's code page.
[[nodiscard]] uint32_t _vrknodeConvertStripLit(VRKNODE* pnode);

// Walks a checked tree once: sets every node's CCSID and pad character and
// converts the operands that must share a code page. Returns the CCSID of the
// node's character result (0 for no character result); the word at prc (may be
// none) is raised to the most severe code met and never lowered. A construct
// that no code page can be settled for (a character operand of TRUNCATE, LIKE
// over bit data) raises it to NODE_RCF_TO_DB2, so that the SELECT runs through DB2.
uint16_t _vrknodeResolveConversion(VRKNODE* pnode, uint32_t* prc);

// The blank of a CCSID as a pad character: a double-byte blank for a
// double-byte code page, else the blank of 850 converted. *prc gets the
// conversion's code when it fails.
uint16_t _vrknodePadCharOf(uint16_t usCcsid, uint32_t* prc);
