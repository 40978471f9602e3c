// A small vocabulary for the lexer tests: eight contexts that enable different
// classes, with keywords (one with a hyphen, some with context actions),
// separators and operators. The real grammars bring their own tables.
#pragma once

#include "olex.h"

// 0 is left free: it ends the entry tables and is what the fixture shows as END. The class tokens
// count up from T_ERROR, so T_INT is 901 and T_BLANKS 914, and one inserted in between moves those
// after it. A new token also wants a line in lexTokenName, or it is rendered as a bare number.
enum : uint32_t
{
    T_GLOBAL = 1,
    T_UNLOAD = 2,
    T_ORDER = 3,
    T_ORDER_BY = 4,
    T_SORTDEVT = 5,
    T_SELECT = 6,
    T_EOFON = 7,
    T_COMMA = 10,
    T_LPAR = 11,
    T_RPAR = 12,
    T_SEMI = 13,
    T_MINUS = 14,
    T_DOT = 15,
    T_LE = 20,
    T_NE = 21,
    T_LT = 22,
    T_EQ = 23,
    T_CONCAT = 24,
    T_ERROR = 900,
    T_INT,
    T_BIGINT,
    T_DEC,
    T_FLOAT,
    T_VALUE,
    T_STRING,
    T_DELIM,
    T_IDENT,
    T_MISC,
    T_EOL,
    T_REGEX,
    T_QUOTED,
    T_EOF,
    T_BLANKS,
};

// Numbers by which olexSetCurrentContext and the keyword actions name a context. C_FULL and C_UNL
// lead to each other through UNLOAD and GLOBAL, and SORTDEVT leads from C_FULL to C_VALUE.
enum : uint16_t
{
    C_FULL = 1,   // numbers, strings, keywords, separators ('-' too), operators, misc
    C_UNL = 2,    // a second vocabulary, reached by UNLOAD; '-' is no separator;
                  // '*' comment lines and "--" comments anywhere
    C_FLOAT = 3,  // integers and floating point only
    C_VALUE = 4,  // integers and values with a unit letter; no comments at all
    C_STRICT = 5, // no miscellaneous class: what no analyser takes is an error
    C_LINES = 6,  // blanks and line ends are lexemes
    C_KEEP = 7,   // keeps case, gives the end-of-text token, regular expressions;
                  // its own quotes are both the apostrophe
    C_COMMA = 8,  // the comma is the decimal point and a separator
};

// Gives each lexeme class its token; there is no spelling, so the text is null. Each table carries
// the full set, whatever its context enables, because the mask in the context definition makes
// that choice. The last entry has no comma, so the table writes one after the macro.
#define LEX_CLASS_ENTRIES \
    {T_ERROR, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr}, {T_INT, OLEX_KIND_CLASS | eLexeme_INTEGER, nullptr}, \
        {T_BIGINT, OLEX_KIND_CLASS | eLexeme_BIGINT, nullptr}, {T_DEC, OLEX_KIND_CLASS | eLexeme_DECIMAL, nullptr}, \
        {T_FLOAT, OLEX_KIND_CLASS | eLexeme_FLOAT, nullptr}, {T_VALUE, OLEX_KIND_CLASS | eLexeme_VALUE, nullptr}, \
        {T_STRING, OLEX_KIND_CLASS | eLexeme_STRING, nullptr}, \
        {T_DELIM, OLEX_KIND_CLASS | eLexeme_DELIMITED, nullptr}, \
        {T_IDENT, OLEX_KIND_CLASS | eLexeme_IDENTIFIER, nullptr}, {T_MISC, OLEX_KIND_CLASS | eLexeme_MISC, nullptr}, \
        {T_EOL, OLEX_KIND_CLASS | eLexeme_EOL, nullptr}, {T_REGEX, OLEX_KIND_CLASS | eLexeme_REGEX, nullptr}, \
        {T_QUOTED, OLEX_KIND_CLASS | eLexeme_QUOTED, nullptr}, {T_EOF, OLEX_KIND_CLASS | eLexeme_EOF, nullptr}, \
    { \
        T_BLANKS, OLEX_KIND_CLASS | eLexeme_BLANKS, nullptr \
    }

// Separators and operators common to the full, UNLOAD and plain tables. The hyphen is missing on
// purpose: only lexFullEntries adds it, as it is no separator after UNLOAD. Like the class
// entries, the list ends without a comma.
#define LEX_PUNCTUATION \
    {T_COMMA, OLEX_KIND_SEPARATOR, ","}, {T_LPAR, OLEX_KIND_SEPARATOR, "("}, {T_RPAR, OLEX_KIND_SEPARATOR, ")"}, \
        {T_SEMI, OLEX_KIND_SEPARATOR, ";"}, {T_DOT, OLEX_KIND_SEPARATOR, "."}, {T_LE, OLEX_KIND_OPERATOR, "<="}, \
        {T_NE, OLEX_KIND_OPERATOR, "<>"}, {T_LT, OLEX_KIND_OPERATOR, "<"}, {T_EQ, OLEX_KIND_OPERATOR, "="}, \
    { \
        T_CONCAT, OLEX_KIND_OPERATOR, "||" \
    }

// Shared by lexFull and lexStrict, so the keyword actions hold in both. ORDER, ORDER-BY and the
// hyphen stand side by side, which gives the lexer more than one way to cut the same text. The
// entry of zeros ends the table.
inline const olexLDef lexFullEntries[] = {
    {T_GLOBAL, OLEX_KIND_KEYWORD, "GLOBAL"},
    {T_UNLOAD, olexKind(OLEX_KIND_KEYWORD, OLEX_ACT_SET, C_UNL), "UNLOAD"},
    {T_ORDER, OLEX_KIND_KEYWORD, "ORDER"},
    {T_ORDER_BY, OLEX_KIND_KEYWORD, "ORDER-BY"},
    {T_SORTDEVT, olexKind(OLEX_KIND_KEYWORD, OLEX_ACT_PUSH_ONE, C_VALUE), "SORTDEVT"},
    {T_EOFON, olexKind(OLEX_KIND_KEYWORD, OLEX_ACT_EOF_ON, 0), "EOFON"},
    {T_MINUS, OLEX_KIND_SEPARATOR, "-"},
    LEX_PUNCTUATION,
    LEX_CLASS_ENTRIES,
    {0, 0, nullptr},
};
// GLOBAL gives the same token as in the full table but here carries the action that sets C_FULL
// again. SELECT is known only here, so its token shows that the switch took place.
inline const olexLDef lexUnlEntries[] = {
    {T_SELECT, OLEX_KIND_KEYWORD, "SELECT"},
    {T_GLOBAL, olexKind(OLEX_KIND_KEYWORD, OLEX_ACT_SET, C_FULL), "GLOBAL"},
    LEX_PUNCTUATION,
    LEX_CLASS_ENTRIES,
    {0, 0, nullptr},
};
// No keywords at all; lexFloat, lexValue and lexLines share it and differ only in their masks.
inline const olexLDef lexPlainEntries[] = {
    LEX_PUNCTUATION,
    LEX_CLASS_ENTRIES,
    {0, 0, nullptr},
};
// The keyword is spelled in mixed case to go with OLEX_OPT_KEEP_CASE, yet yields the same T_ORDER
// as the upper-case one. There is no punctuation here.
inline const olexLDef lexKeepEntries[] = {
    {T_ORDER, OLEX_KIND_KEYWORD, "Order"},
    LEX_CLASS_ENTRIES,
    {0, 0, nullptr},
};
// The comma is the only separator, and lexComma also makes it the decimal point, so "1,5" has two
// possible readings.
inline const olexLDef lexCommaEntries[] = {
    {T_COMMA, OLEX_KIND_SEPARATOR, ","},
    LEX_CLASS_ENTRIES,
    {0, 0, nullptr},
};

// All four number classes; a context that wants fewer lists them itself, as lexFloat does.
inline constexpr uint32_t LEX_NUMBERS = OLEX_CLASS_INTEGER | OLEX_CLASS_BIGINT | OLEX_CLASS_DECIMAL | OLEX_CLASS_FLOAT;
// After the mask come the two quote characters and the decimal point. They are 0 here, as in the
// other contexts except lexKeep and lexComma; olexInit receives its own set of the three.
inline const olexContextDef lexFull = {C_FULL,
                                       0,
                                       LEX_NUMBERS | OLEX_CLASS_SEPARATOR | OLEX_CLASS_STRING | OLEX_CLASS_DELIMITED |
                                           OLEX_CLASS_IDENTIFIER | OLEX_CLASS_KEYWORD | OLEX_CLASS_OPERATOR |
                                           OLEX_CLASS_MISC,
                                       0,
                                       0,
                                       0,
                                       0,
                                       lexFullEntries};
// Strings, delimited names and operators are not enabled, although the table lists operators and
// their tokens.
inline const olexContextDef lexUnl = {C_UNL,
                                      0,
                                      LEX_NUMBERS | OLEX_CLASS_SEPARATOR | OLEX_CLASS_IDENTIFIER | OLEX_CLASS_KEYWORD |
                                          OLEX_CLASS_MISC | OLEX_OPT_COMMENTS,
                                      0,
                                      0,
                                      0,
                                      0,
                                      lexUnlEntries};
// BIGINT and DECIMAL are left out, so tests can see what becomes of numbers that would belong to
// them.
inline const olexContextDef lexFloat = {C_FLOAT,
                                        0,
                                        OLEX_CLASS_INTEGER | OLEX_CLASS_FLOAT | OLEX_CLASS_SEPARATOR |
                                            OLEX_CLASS_IDENTIFIER | OLEX_CLASS_MISC,
                                        0,
                                        0,
                                        0,
                                        0,
                                        lexPlainEntries};
// The one context that enables VALUE. Tests can open it directly or reach it through SORTDEVT.
inline const olexContextDef lexValue = {C_VALUE,
                                        0,
                                        OLEX_CLASS_INTEGER | OLEX_CLASS_VALUE | OLEX_CLASS_SEPARATOR |
                                            OLEX_CLASS_IDENTIFIER | OLEX_CLASS_MISC | OLEX_OPT_NO_COMMENTS,
                                        0,
                                        0,
                                        0,
                                        0,
                                        lexPlainEntries};
// Uses the table of lexFull with a smaller mask: INTEGER is the only number class. UNLOAD still
// leads out to C_UNL, where MISC is enabled again.
inline const olexContextDef lexStrict = {C_STRICT,
                                         0,
                                         OLEX_CLASS_INTEGER | OLEX_CLASS_SEPARATOR | OLEX_CLASS_STRING |
                                             OLEX_CLASS_DELIMITED | OLEX_CLASS_IDENTIFIER | OLEX_CLASS_KEYWORD |
                                             OLEX_CLASS_OPERATOR,
                                         0,
                                         0,
                                         0,
                                         0,
                                         lexFullEntries};
// The one context with BLANKS and EOL enabled. The separators in its table stay without their
// class in the mask.
inline const olexContextDef lexLines = {
    C_LINES,        0, OLEX_CLASS_IDENTIFIER | OLEX_CLASS_BLANKS | OLEX_CLASS_EOL | OLEX_CLASS_MISC, 0, 0, 0, 0,
    lexPlainEntries};
// Both quotes are the apostrophe, so the double quote given to olexInit is not one of this
// context's own quotes. STRING and DELIMITED are not enabled.
inline const olexContextDef lexKeep = {C_KEEP,
                                       0,
                                       OLEX_CLASS_IDENTIFIER | OLEX_CLASS_KEYWORD | OLEX_CLASS_REGEX | OLEX_CLASS_MISC |
                                           OLEX_OPT_KEEP_CASE,
                                       '\'',
                                       '\'',
                                       0,
                                       0,
                                       lexKeepEntries};
// Neither identifiers nor MISC are enabled, which keeps the cases to numbers and commas.
inline const olexContextDef lexComma = {
    C_COMMA,        0, OLEX_CLASS_INTEGER | OLEX_CLASS_DECIMAL | OLEX_CLASS_FLOAT | OLEX_CLASS_SEPARATOR, 0, 0, ',', 0,
    lexCommaEntries};

// Handed whole to olexInit and ended by the null pointer. A new context must be entered before it
// to be known to the lexer.
inline const olexContextDef* const aplexTestContexts[] = {
    &lexFull, &lexUnl, &lexFloat, &lexValue, &lexStrict, &lexLines, &lexKeep, &lexComma, nullptr,
};
