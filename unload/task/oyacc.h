// The parser binding that both generated parsers take: it ties a parse to its
// input stream, to the lexer over that stream and to the lexer's defaults, and
// holds what the parse leaves behind (results, highest return code, the
// unsupported-construct flag). A nested parse shares its model's defaults and,
// unless given one, its stream. One binding serves one parse on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct olex;
struct olexContextDef;
struct olexLocation;
struct olist;
struct ostream;
struct ochar;
struct vrktask;

// Defaults of the lexer, allocated by oyaccInitItemized and shared by the
// nested bindings made from it.
struct oyaccLexParam
{
    uint16_t usSbcs;
    uint16_t usDbcs;
    uint16_t usMixed;
    unsigned char ucStringQuote;
    unsigned char ucIdentQuote;
    unsigned char ucDecimalPoint;
    uint32_t ulLexFlags; // ORed into the lexer's flags; 1 = mixed site
};

// Flag word: the parsed text uses a construct only DB2 can evaluate.
constexpr uint32_t OYACC_F_UNSUPPORTED = 0x4;
// Flag word: memory ran out while the parse built its results.
constexpr uint32_t OYACC_F_NO_MEMORY = 0x8;
// The binding could not be made (memory).
constexpr uint32_t OYACC_RC_NO_MEMORY = 0x0103C003;
// Ownership flags.
constexpr uint32_t OYACC_OWN_STREAM_SHARED = 0x1; // the stream is another binding's
constexpr uint32_t OYACC_OWN_PARAM_SHARED = 0x2;  // the parameter block is another binding's

struct oyacc
{
    ostream* pstream;
    oyaccLexParam* plexParam;
    olex* plex;
    vrktask* ptaskResult; // the GLOBAL task of a control text
    void* pResult;        // the single result of a partial text
    olist* plistResult;   // the atoms of a whole SELECT statement
    void* pResultExtra;
    int32_t iMaxRc;          // raised to 8 by every syntax message
    const char* pnameResult; // which start rule produced the result
    uint32_t ulFlags;
    uint32_t ulOwner;
};

// Allocates the parameter block, fills it and initialises the binding over it.
// Returns oyaccInit's word, or OYACC_RC_NO_MEMORY (the binding then owns the
// stream, which oyaccDelete releases).
[[nodiscard]] uint32_t oyaccInitItemized(oyacc* pyacc, const olexContextDef* const* pplexDefs, ostream* pstream,
                                         unsigned char ucStringQuote, unsigned char ucIdentQuote,
                                         unsigned char ucDecimalPoint, uint16_t usSbcs, uint16_t usMixed,
                                         uint16_t usDbcs, uint32_t ulLexFlags);
// A new binding initialised with oyaccInit; none when that fails (the stream
// then stays the caller's).
oyacc* oyaccCreate(oyaccLexParam* plexParam, const olexContextDef* const* pplexDefs, ostream* pstream);
// Clears the binding, creates the lexer over the stream with the definitions
// and the block's defaults. 0, OYACC_RC_NO_MEMORY, or the lexer's failure
// word, which memory alone makes: a failure is told (VRK0666F).
[[nodiscard]] uint32_t oyaccInit(oyacc* pyacc, oyaccLexParam* plexParam, const olexContextDef* const* pplexDefs,
                                 ostream* pstream);
// A binding for a nested parse over the given stream (which it then owns), or
// over the model's stream; it shares the model's parameter block.
[[nodiscard]] uint32_t oyaccInitFromYacc(oyacc* pyacc, oyacc* pyaccModel, ostream* pstream,
                                         const olexContextDef* const* pplexDefs);
// Destroys the lexer, the stream and the parameter block unless shared; the
// results stay where they are.
void oyaccDelete(oyacc* pyacc);

void oyaccSetUnsuported(oyacc* pyacc, int boOn);
int oyaccIsUnsuported(const oyacc* pyacc);

// Memory ran out while an action of the parse built a result: the first time,
// VRK0666F; the maximum return code is raised to 8, so that the parse ends as
// failed however far it goes on, and the flag tells a nested parse's failure
// from a text only DB2 reads.
void oyaccSetNoMemory(oyacc* pyacc);
int oyaccIsNoMemory(const oyacc* pyacc);

// The source text of a location, or from the start of A to the end of B, with
// one blank appended (a single blank for an empty span), in the lexer's
// single-byte CCSID. New strings the caller owns.
ochar* oyaccExtractRuleString(oyacc* pyacc, const olexLocation* ploc);
ochar* oyaccExtractRulesString(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB);
// The text typed between two places of the root input (lines and columns as
// the messages give them, the last column past the item), for a message that
// quotes it: one line at most, cut at 60 bytes with "..." (also where the
// item runs onto another line), control bytes as blanks. Written terminated
// into pcOut of ulOut bytes (OYACC_ITEM_TEXT_SIZE holds the longest); returns
// its length, 0 when the places hold no text.
constexpr size_t OYACC_ITEM_TEXT_SIZE = 64;
size_t oyaccItemText(const oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                     int32_t iLastColumn, char* pcOut, size_t ulOut);
// One whole line of the root input, without its line end, tabs kept and other
// control bytes as blanks, cut to fit pcOut of ulOut bytes; its length, 0 for
// a line that is not there (or is empty).
size_t oyaccLineText(const oyacc* pyacc, int32_t iLine, char* pcOut, size_t ulOut);
// The line of a place as the echo of a control file numbers it ("%06d "
// and the text), then a line with a caret under the column (tabs kept so
// that it lines up), both ended; its length, 0 when the line is not there.
// pcOut holds OYACC_CARET_SIZE bytes at most.
constexpr size_t OYACC_CARET_SIZE = 420;
size_t oyaccCaret(const oyacc* pyacc, int32_t iLine, int32_t iColumn, char* pcOut, size_t ulOut);
// A sub-stream over the span from the start of A to the end of B.
ostream* oyaccCreateSubStream(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB);
// The source text of a location upper-cased, without blank, in the lexer's
// mixed CCSID when the code-page service says identifiers are mixed.
ochar* oyccess(oyacc* pyacc, const olexLocation* ploc);
// 1 when low <= value <= high.
int oyaccCheckIntegerRange(int32_t iValue, int32_t iLow, int32_t iHigh);
