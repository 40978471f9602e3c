// Private to the sources of the node and column-descriptor modules.
#pragma once

#include "orc.h"
#include "vrkcol.h"
#include "vrknode.h"
#include "vrknode_check.h"

#include <cstdio>

// Releases what a node owns, not the node.
void _vrknodeDelete(VRKNODE* pnode);
// Sets the class bits of usStatus to those of an ochar flag word; keeps the others.
void _vrknodeSetBCS(VRKNODE* pnode, unsigned int uiCharFlags);
// "Unknown" for a word without a name.
const char* _vrknodeCtrlTypeStr(uint16_t usCtrlType);
// "Inconnu" for a code without a name.
const char* _vrknodeDataTypeStr2(int16_t isCode);
// Name and SQL spelling of an operator code; "" for a code outside the tables.
const char* _vrknodeOprtName(int16_t isCode);
const char* _vrknodeOprtMsg(int16_t isCode);

// A copy of the descriptor without its expression (the source is not touched,
// so several threads may copy one checked tree). None when memory runs out.
VRKCOL* _vrkcolCloneWithoutExpression(const VRKCOL* pcol);

// Where a picture goes: a file, or raw text under a trace word.
struct vrkPictureSink
{
    FILE* pfile;
    const char* pzcChannel;
};
void _vrkPicture(const vrkPictureSink& sink, const char* pzcFormat, ...) __attribute__((format(printf, 2, 3)));
// A hexadecimal dump: into the file, or to the string module's debug word.
void _vrkPictureDump(const vrkPictureSink& sink, const void* pvBytes, long lCount);
void _vrknodePicture(const VRKNODE* pnode, const vrkPictureSink& sink, int32_t iDepth);
void _vrkcolPicture(const VRKCOL* pcol, const vrkPictureSink& sink);

// ---------------------------------------------------------------------------
// The checks.

// One subtree: constants are typed already, column references are resolved,
// operators check the operands they need. 0 for none.
[[nodiscard]] uint32_t _vrknodeCheckExpression(VRKNODE* pnode, ochaine* pchaineColumns);
// A character constant (and the constants of a list behind it) in the
// database's code page: DB2 reads a statement's text in that code page, so a
// constant's length and the code page of its value are that code page's.
[[nodiscard]] uint32_t _vrknodeCheckConstant(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConstantInDatabase(VRKNODE* pnodeCste);
[[nodiscard]] uint32_t _vrknodeCheckVariable(VRKNODE* pnode, ochaine* pchaineColumns);
// isAttr and usCtrlType from a catalog type id; false for an id without a node type.
bool _vrknodeConvertType(VRKNODE* pnode, uint32_t ulTypeId);
[[nodiscard]] uint32_t _vrknodeCheckOperateur(VRKNODE* pnode, ochaine* pchaineColumns);
[[nodiscard]] uint32_t _vrknodeCheckInOp(VRKNODE* pnode, ochaine* pchaineColumns);

// Result types.
uint32_t _vrknodeDetermineResultTypeLen(VRKNODE* pnode);
void _vrknodeDetermineScaleDec(VRKNODE* pnode, int16_t s1, int16_t s2, int16_t p1, int16_t p2);
void _vrknodeDetermineScaleDecExternal(VRKNODE* pnode, int16_t s1, int16_t s2, int16_t p1, int16_t p2);
[[nodiscard]] uint32_t _vrknodeDb2ResultRules(VRKNODE* pnodeLeft, VRKNODE* pnodeRight, VRKNODE* pnodeResult);
[[nodiscard]] uint32_t _vrknodeNormalizeNodes(VRKNODE* pnode, int16_t isType);
// Mode 1: NULLABLE when either operand may be NULL.
void _vrknodeDetermineNullable(VRKNODE* pnode, int iMode);

// Conversions of constants, in place. The date-time readers take a character
// constant and leave it as it was when the text is no valid value.
[[nodiscard]] uint32_t _vrknodeConvertToDate(VRKNODE* pnode, int16_t isType);
[[nodiscard]] uint32_t _vrknodeConvertTST(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertDTE(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertTME(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertTSTString(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertToDec(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertToInt(VRKNODE* pnode);
[[nodiscard]] uint32_t _vrknodeConvertToBigint(VRKNODE* pnode);
[[nodiscard]] int32_t _vrknodeIsCompDuration(VRKNODE* pnode);
// The operand, or a new conversion function over it that gives it the
// reference's type and length; the caller puts the result in the operand's place.
VRKNODE* _vrknodeInsertOpConversion(VRKNODE* pnodeReference, VRKNODE* pnodeOperand);
