// The table-driven lexer over an input stream. It knows no language of its own:
// static context definitions give the classes of lexemes, the keywords, separators
// and operators with their token codes, and the actions that switch contexts. One
// context is current; a stack of context ids lets keywords push and pull them.
// Lexemes are recognised by the analysers of alexAnalysers, fed byte by byte.
#pragma once

#include "ostack.h"
#include "ostream.h"

#include <cstdint>

struct ochar;
struct odec;
struct ostrdict;

// Lexeme kinds: index of olexContext::aulBaseLexemeID.
inline constexpr uint32_t eLexeme_SEPARATOR = 1;
inline constexpr uint32_t eLexeme_KEYWORD = 2;
inline constexpr uint32_t eLexeme_OPERATOR = 3;
inline constexpr uint32_t eLexeme_ERROR = 5;
inline constexpr uint32_t eLexeme_INTEGER = 6;
inline constexpr uint32_t eLexeme_BIGINT = 7;
inline constexpr uint32_t eLexeme_DECIMAL = 8;
inline constexpr uint32_t eLexeme_FLOAT = 9;
inline constexpr uint32_t eLexeme_VALUE = 10;
inline constexpr uint32_t eLexeme_STRING = 11;
inline constexpr uint32_t eLexeme_DELIMITED = 12;
inline constexpr uint32_t eLexeme_IDENTIFIER = 13;
inline constexpr uint32_t eLexeme_BLANKS = 14;
inline constexpr uint32_t eLexeme_MISC = 15;
inline constexpr uint32_t eLexeme_EOL = 16;
inline constexpr uint32_t eLexeme_REGEX = 17;
inline constexpr uint32_t eLexeme_QUOTED = 18;
inline constexpr uint32_t eLexeme_EOF = 19;
inline constexpr uint32_t eLexeme_MAX = 20;

// Analyser ids: index of alexAnalysers.
inline constexpr int16_t eLexW_ERROR = 0;
inline constexpr int16_t eLexW_INTEGER = 1;
inline constexpr int16_t eLexW_BIGINT = 2;
inline constexpr int16_t eLexW_DECIMAL = 3;
inline constexpr int16_t eLexW_FLOAT = 4;
inline constexpr int16_t eLexW_VALUE = 5;
inline constexpr int16_t eLexW_SEPARATOR = 6;
inline constexpr int16_t eLexW_OPERATOR = 7;
inline constexpr int16_t eLexW_DELIMITED_SBCS = 8;
inline constexpr int16_t eLexW_DELIMITED_MIXED = 9;
inline constexpr int16_t eLexW_DBCS_IDENT = 10;
inline constexpr int16_t eLexW_SBCS_STRING = 11;
inline constexpr int16_t eLexW_MIXED_STRING = 12;
inline constexpr int16_t eLexW_GRAPHIC_STRING = 13;
inline constexpr int16_t eLexW_HEXA_STRING = 14;
inline constexpr int16_t eLexW_GRAPHEXA_STRING = 15;
inline constexpr int16_t eLexW_UTF16_STRING = 16;
inline constexpr int16_t eLexW_SPECIAL_STRING = 17;
inline constexpr int16_t eLexW_KEYWORD = 18;
inline constexpr int16_t eLexW_IDENTIFIER = 19;
inline constexpr int16_t eLexW_BLANKS = 20;
inline constexpr int16_t eLexW_MISC = 21;
inline constexpr int16_t eLexW_REGEX = 22;
inline constexpr int16_t eLexW_DELIMITED_REGEX = 23;
inline constexpr int16_t eLexW_DELIMITED_REGEX_MIXED = 24;
inline constexpr int16_t eLexW_QUOTED = 25;
inline constexpr int16_t eLexW_EOL = 26;
inline constexpr int16_t eLexW_EOF = 27;
inline constexpr int16_t eLexW_MAX = 28;
inline constexpr int16_t eLexW_NOT_USED = 255;

// Class set of a context: the classes of lexemes it accepts (the analysers'
// masks) and option bits.
inline constexpr uint32_t OLEX_CLASS_INTEGER = 0x1;
inline constexpr uint32_t OLEX_CLASS_DECIMAL = 0x2;
inline constexpr uint32_t OLEX_CLASS_FLOAT = 0x4;
inline constexpr uint32_t OLEX_CLASS_SEPARATOR = 0x8;
inline constexpr uint32_t OLEX_CLASS_STRING = 0x10;
inline constexpr uint32_t OLEX_CLASS_DELIMITED = 0x20;
inline constexpr uint32_t OLEX_CLASS_IDENTIFIER = 0x40;
inline constexpr uint32_t OLEX_CLASS_KEYWORD = 0x80;
inline constexpr uint32_t OLEX_CLASS_OPERATOR = 0x100;
inline constexpr uint32_t OLEX_CLASS_VALUE = 0x200;
inline constexpr uint32_t OLEX_CLASS_MISC = 0x400;
inline constexpr uint32_t OLEX_CLASS_REGEX = 0x800;
inline constexpr uint32_t OLEX_CLASS_QUOTED = 0x1000;
inline constexpr uint32_t OLEX_CLASS_BIGINT = 0x2000;
inline constexpr uint32_t OLEX_CLASS_EOL = 0x20000;
inline constexpr uint32_t OLEX_CLASS_BLANKS = 0x80000;
inline constexpr uint32_t OLEX_OPT_BLANKS_SIGNIFICANT = 0x40000; // blanks neither skipped nor separators
inline constexpr uint32_t OLEX_OPT_KEEP_CASE = 0x100000;         // keep case; give the end-of-text token
inline constexpr uint32_t OLEX_OPT_COMMENTS = 0x200000;          // '*' in column 1 and "--" anywhere
inline constexpr uint32_t OLEX_OPT_NO_COMMENTS = 0x400000;       // no comments at all

// Kind word of a definition entry: the kind in the top byte, an action byte, and
// N, the target context id of the action, in the low 16 bits (or the lexeme kind
// of a class entry).
inline constexpr uint32_t OLEX_KIND_KEYWORD = 0x01000000;
inline constexpr uint32_t OLEX_KIND_SEPARATOR = 0x02000000;
inline constexpr uint32_t OLEX_KIND_OPERATOR = 0x04000000;
inline constexpr uint32_t OLEX_KIND_CLASS = 0x08000000;
inline constexpr uint32_t OLEX_KIND_MASK = 0xFF000000;
inline constexpr uint32_t OLEX_ACTION_MASK = 0x00FF0000;
inline constexpr uint32_t OLEX_TARGET_MASK = 0x0000FFFF;

// Action byte (bits 16 to 23 of the kind word).
inline constexpr uint32_t OLEX_ACT_PUSH = 0x02;
inline constexpr uint32_t OLEX_ACT_PULL = 0x04;
inline constexpr uint32_t OLEX_ACT_RESET = 0x08;
inline constexpr uint32_t OLEX_ACT_SET = 0x10;
inline constexpr uint32_t OLEX_ACT_PUSH_ONE = 0x20; // push for one lexeme
inline constexpr uint32_t OLEX_ACT_CONTEXT_MASK = 0x3F;
inline constexpr uint32_t OLEX_ACT_EOF_ON = 0x40;
inline constexpr uint32_t OLEX_ACT_EOF_OFF = 0x80;
inline constexpr uint32_t OLEX_ACT_EOF_MASK = 0xC0;

// Kind word of a keyword, separator or operator with an action to context N.
constexpr uint32_t olexKind(uint32_t ulKind, uint32_t ulAction, uint32_t ulTarget)
{
    return ulKind | (ulAction << 16) | (ulTarget & OLEX_TARGET_MASK);
}

// Lexer flags.
inline constexpr uint32_t OLEX_F_MIXED_SITE = 0x0001; // strings may hold shift-out/shift-in stretches
inline constexpr uint32_t OLEX_F_EOL_GIVEN = 0x0002;  // the line end before the end of text was given
inline constexpr uint32_t OLEX_F_EOF_GIVEN = 0x0004;  // the end-of-text token was given
inline constexpr uint32_t OLEX_F_EOF_TOKEN = 0x4000;  // end-of-text token on
inline constexpr uint32_t OLEX_F_NO_MEMORY = 0x0100;  // a value or a context push failed (stays set)
inline constexpr uint32_t OLEX_F_ONE_LEXEME = 0x8000; // pull a context after the next lexeme

// Analysis flags of the lexeme state.
inline constexpr uint32_t OLEX_A_DBCS = 0x2;        // inside a double-byte stretch
inline constexpr uint32_t OLEX_A_CLOSED = 0x4;      // a closing quote was read and not doubled yet
inline constexpr uint32_t OLEX_A_FIRST_POINT = 0x8; // the first character is a decimal point
inline constexpr uint32_t OLEX_A_POINT = 0x10;      // decimal point seen
inline constexpr uint32_t OLEX_A_EXPONENT = 0x20;   // exponent seen
inline constexpr uint32_t OLEX_A_PREFIX = 0x40;     // a keyword prefix matched

// Return-code words of the lexer (module 15).
inline constexpr uint32_t OLEX_RC_NO_ANALYSER = 0x000FA001;   // no analyser accepts the character
inline constexpr uint32_t OLEX_RC_GRAPHIC = 0x000FA003;       // malformed graphic string
inline constexpr uint32_t OLEX_RC_HEXA = 0x000FA004;          // malformed X'', GX'' or UX'' string
inline constexpr uint32_t OLEX_RC_INTEGER = 0x000FA005;       // integer out of range, no wider class
inline constexpr uint32_t OLEX_RC_BIGINT = 0x000FA006;        // 64-bit integer out of range, no wider class
inline constexpr uint32_t OLEX_RC_DECIMAL = 0x000FA007;       // over 31 digits or a stray character
inline constexpr uint32_t OLEX_RC_FLOAT = 0x000FA008;         // floating-point text not convertible
inline constexpr uint32_t OLEX_RC_DBCS_BLANK = 0x000FA009;    // DBCS blank in a DBCS identifier
inline constexpr uint32_t OLEX_RC_VALUE = 0x000FA00A;         // number of a value not a 32-bit integer
inline constexpr uint32_t OLEX_RC_CONTEXT = 0x000FB001;       // a context cannot be created
inline constexpr uint32_t OLEX_RC_STRING_EOF = 0x000FB002;    // string unbalanced or ended inside
inline constexpr uint32_t OLEX_RC_DELIMITED_EOF = 0x000FB003; // delimited text ended inside
inline constexpr uint32_t OLEX_RC_GRAPHIC_EOF = 0x000FB004;   // graphic string ended inside
inline constexpr uint32_t OLEX_RC_HEXA_EOF = 0x000FB005;      // hexadecimal string ended inside
inline constexpr uint32_t OLEX_RC_AT_EOF = 0x000FC001;        // text ended in a lexeme no analyser takes

// Current character value for the end of the text. It is none of the 256 byte
// values, so a byte 0xFF is an ordinary character of the text.
inline constexpr int OLEX_CHAR_EOT = 0x100;

// One entry of a context definition. A class entry has no text.
struct olexLDef
{
    uint32_t ulToken;
    uint32_t ulKind;
    const char* pzcText;
};

// A static context definition. The entries end at the first entry whose kind is
// none of keyword, separator, operator and class (the all-zero entry).
struct olexContextDef
{
    uint16_t usID; // at least 1
    uint16_t usFiller;
    uint32_t ulClassSet;
    unsigned char ucStringQuote;  // 0: the lexer's default
    unsigned char ucIdentQuote;   // 0: the lexer's default
    unsigned char ucDecimalPoint; // 0: the lexer's default
    unsigned char ucFiller;
    const olexLDef* plexLDef;
};

struct olexContext
{
    uint16_t usID;
    uint32_t ulClassSet;
    ochar* pcharSeparators;   // one byte per separator, in definition order
    ostack stackSeparatorIDs; // the token code of each separator, same order
    ostrdict* pdict;          // texts and keyword prefix markers to entries
    unsigned char ucStringQuote;
    unsigned char ucIdentQuote;
    unsigned char ucDecimalPoint;
    ochar* pcharOperators; // the texts of all operators, one after another
    uint32_t aulBaseLexemeID[eLexeme_MAX];
};

// Position of the lexer: the stream's place, the stack depth, the current context.
struct olexPos
{
    ostreamPos streampos;
    uint32_t ulDepth;
    uint16_t usContextID;
};

// Value cell of a lexeme: one of these shapes, as the lexeme's class says. The
// receiver owns and releases the ochar and odec values.
struct olexUnitValue
{
    int32_t iUnit;  // 0 none, 1 K, 2 M, 3 G
    int32_t iValue; // as written, not multiplied
};
union olexValue
{
    void* pv;
    int32_t i;
    int64_t ll;
    double d;
    olexUnitValue unit;
    ochar* pchar;
    odec* pdec;
};

// Location of a lexeme, as the generated parsers take it: first byte, and the
// place just after the last one (lines and columns from 1, in the terms of the
// whole text for a window stream).
struct olexLocation
{
    int32_t first_line;
    int32_t first_column;
    int32_t last_line;
    int32_t last_column;
    int32_t iZero;
};

struct olex;
struct olexAnalyser
{
    int (*procAnalyse)(olex* plex);
    int (*procAtEof)(olex* plex);
    uint32_t (*procExtract)(olex* plex, olexValue* pvalue);
    uint32_t ulMask;
    int16_t sWorkingID;
    int16_t sNextWorkingID;
    uint32_t ulLexemeKind;
};
extern const olexAnalyser alexAnalysers[eLexW_MAX];

struct olex
{
    olexContext* plexContextCurrent;
    olexContext** pplexContext; // indexed by context id; usMaxID + 1 slots
    ostack stackContext;        // ids of the contexts to return to
    uint16_t usMaxID;
    uint16_t usIdentCCSID;   // identifiers, miscellaneous and error values
    uint16_t usGraphicCCSID; // graphic strings
    uint16_t usStringCCSID;  // strings, delimited and DBCS identifiers
    uint32_t ulFlags;
    uint32_t ulError; // worst word raised for the current lexeme
    ostream* pstream;
    olexPos posStart; // where the current lexeme starts
    olexPos posEnd;   // just after it
    unsigned char ucStringQuote;
    unsigned char ucIdentQuote;
    unsigned char ucDecimalPoint;

    // Lexeme state, reset for every lexeme.
    uint32_t ulAnalyseFlags;
    int32_t iCharCount;
    int32_t iDbcsCount;
    uint32_t ulToken;
    const olexLDef* plexLDefPending;
    int iPrevChar;
    int iCurChar; // OLEX_CHAR_EOT at the end of the text
    const olexAnalyser* plexAnalyser;
    int iQuote;

    // Scratch space for keyword keys and number texts; reused, never shrunk.
    char* pcWork;
    int32_t iWorkSize;

    // Keyword back-tracking state.
    olexPos posBack;
    int iBackPrevChar;
    int iBackCurChar;
    int32_t iPrefixCount;
};

// --- Building and steering ---------------------------------------------------

olex* olexCreate();

// Attaches the stream; the start and end positions take its current place.
void olexSetStream(olex* plex, ostream* pstream);

// Builds the contexts of a null-ended list of definitions; the first becomes
// current. The CCSIDs are those of identifiers, strings and graphic strings.
// Returns 0, or 0x000FB001 when a context cannot be created.
[[nodiscard]] uint32_t olexInit(olex* plex, const olexContextDef* const* pplexDefs, unsigned char ucStringQuote,
                                unsigned char ucIdentQuote, unsigned char ucDecimalPoint, uint16_t usIdentCCSID,
                                uint16_t usStringCCSID, uint16_t usGraphicCCSID, uint32_t ulFlags);

// Destroys the contexts, the table, the stack and the work buffer; not the stream.
void olexDestroy(olex* plex);

olexContext* olexContextCreateFromDef(olex* plex, const olexContextDef* plexDef);
void olexAddContext(olex* plex, olexContext* plexContext);
void olexContextDestroy(olexContext* plexContext);
// 1, or 0 when memory runs out (the context must then not be used).
[[nodiscard]] int olexContextAddSeparator(olexContext* plexContext, const char* pzcText, uint32_t ulToken);
[[nodiscard]] int olexContextAddOperator(olexContext* plexContext, const char* pzcText);
void olexContextSetBaseLexeme(olexContext* plexContext, uint32_t ulKind, uint32_t ulToken);

// A push that memory refuses keeps the current context and marks the lexer
// (olexIsNoMemory).
void olexPushCurrentContext(olex* plex, uint16_t usID);
void olexPullCurrentContext(olex* plex);
void olexResetContext(olex* plex, uint16_t usID);
void olexSetCurrentContext(olex* plex, uint16_t usID);

olexPos* olexGetCurrentPos(olex* plex, olexPos* ppos);
// Returns 0, or -1 when the stack is already shallower than the saved depth (the
// stream and the current context are set all the same).
[[nodiscard]] int olexSetCurrentPos(olex* plex, const olexPos* ppos);

uint32_t olexGetError(const olex* plex);
// 1 once the value of a lexeme or a context push could not be made (memory):
// its token came with none. The parse that reads it cannot be trusted.
int olexIsNoMemory(const olex* plex);
void olexSetNoTrace(olex* plex);
bool olexIsMixedSite(const olex* plex);

// --- Reading -----------------------------------------------------------------

// Token code of the next lexeme (0 at the end of the input); fills the value cell
// and the location (each may be null) and may change the current context.
uint32_t olexGet(olexValue* pvalue, olexLocation* ploc, olex* plex);
