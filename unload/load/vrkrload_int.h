// Private to the sources of the vrkrload module: what its files share.
#pragma once

#include "vrkrload.h"

struct vrkatom;

// A context for the SELECT (none when memory runs out); the first one of the
// process also makes the dictionary of LOAD files. Destroy releases the
// context's texts, not the stream.
vrkrloadContext* _vrkrloadCreate(vrktask* ptaskSelect);

void _vrkrloadDestroy(vrkrloadContext* pctx);

// The context's word becomes rc when rc is of higher severity (or the first).
void _vrkrloadSetError(vrkrloadContext* pctx, uint32_t iRc);

// The first warning stays: rc is taken only while no warning or error was
// recorded.
void _vrkrloadSetWarning(vrkrloadContext* pctx, uint32_t iRc);

// A text of the statement that memory cut (boCut true) makes a statement that
// would load the wrong thing: VRK0666F once per context, and VRKRLOAD_RC_MEMORY.
void _vrkrloadCheckText(vrkrloadContext* pctx, bool boCut);

// Opens the SELECT's LOAD file, or finds it open in this process.
void _vrkrloadOpenSysin(vrktask* ptaskSelect, vrkrloadContext* pctx);

// Writes n bytes starting at column iColumn (from 1) as card lines of at most
// 72 columns, cutting at the last blank that fits (the blank is dropped) or,
// without one, where the room ends; with boEndLine the last line is ended.
// Returns the column where the next text starts. A stream error is left for
// the caller's check of the stream.
int _vrkrloadPrintLine80FromBuffer(const char* pcText, int n, int iColumn, int boEndLine, FILE* pfile);

// 1 when partition iPart has an entry in the SELECT's node table (NODES,
// NODES_NB) whose host is this one.
int _vrkrloadIsPartOnHost(vrktask* ptaskSelect, int32_t iPart);

// The table the statement loads: the LOAD's own name (LOADTBNAME), else the
// SELECT's table; its qualifier's atom in *ppatomQualifier, none without one.
vrkatom* _vrkrloadTargetTable(vrktask* ptaskSelect, vrkatom** ppatomQualifier);

// Appends the name as an SQL identifier (none appends nothing). False when
// memory cut it.
[[nodiscard]] bool _vrkrloadAppendIdent(ochar* pcharOut, const ochar* pcharName, int iShift);

// The two dialects: the whole fixed-position statement, and the three blocks
// of the ASC command in the order they are written.
void _vrkrloadPrintDsntiaul(vrktask* ptaskSelect, vrkrloadContext* pctx);

void _vrkrloadPrintAscLoadBlock(vrktask* ptaskSelect, vrkrloadContext* pctx);

void _vrkrloadPrintAscMethodBlock(vrktask* ptaskSelect, vrkrloadContext* pctx);

void _vrkrloadPrintAscTsColumnBlock(vrktask* ptaskSelect, vrkrloadContext* pctx);
