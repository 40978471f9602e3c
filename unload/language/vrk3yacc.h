// Subsystem language/ — the control-statement grammar and its lexer, building
// the task tree. Uses select, task.
//
// The parser of the control statements: vrk3yyparse reads a control text (or a
// LOADOPT text of the parmlib defaults) through the lexer of a binding made over
// aplexContextDefUdb and leaves its results in the binding: the GLOBAL task in
// ptaskResult, or for a LOADOPT text the LOADOPT_DATA atom in pResult with
// pnameResult LOADOPT. A parse is good only when it returns 0 and the binding's
// iMaxRc is still 0: a bad option value is reported, dropped, and the parse
// goes on with a return of 0. Needs the keyword-name table (tokenInitKeyword).
#pragma once

#include <cstdint>

struct olexContextDef;
struct oyacc;

// Lexer context ids: the GLOBAL vocabulary, and the UNLOAD vocabulary that the
// first UNLOAD keyword makes current for the rest of the text.
constexpr uint16_t VRK3_GLO_CTX = 1;
constexpr uint16_t VRK3_UDB_CTX = 2;

// Null-ended list of the two contexts, GLO_CTX first.
extern const olexContextDef* const aplexContextDefUdb[];

// 0: accepted, or stopped by a clause whose error ends the parse with success
// (iMaxRc then tells the failure); 1: stopped as failed; 2: the parse stacks
// would pass 10,000 entries.
int vrk3yyparse(oyacc* pyacc);

// After a parse that ended as failed: names the mistake the parse met but no
// message named, because the text ended first (a clause left open, a SELECT
// without its ';'), with its place and a caret, and raises iMaxRc to 8.
// Says nothing when the parse or the lexer named it.
void vrk3yyReportUnfinished(oyacc* pyacc);

// The generator's trace, written under "$YYUDB"; each parse sets it from
// whether that selector is on.
extern int vrk3yydebug;
