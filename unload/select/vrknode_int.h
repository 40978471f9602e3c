// Private to the sources of the node and column-descriptor modules.
#pragma once

#include "vrkcol.h"
#include "vrknode.h"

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
