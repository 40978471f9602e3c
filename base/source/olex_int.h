// Private to the lexer's sources: character tests, reading and pushing back
// with the end of the text told apart from a byte 0xFF, and the lexeme's text.
#pragma once

#include "ochar.h"
#include "ochar_sql.h"
#include "olex.h"
#include "ostream.h"

#include <cstdint>

inline constexpr int OLEX_SO = 0x0E; // shift-out
inline constexpr int OLEX_SI = 0x0F; // shift-in

// Dictionary value of a keyword prefix key (X'FF' and the keyword up to a
// non-identifier character); every other value is a definition entry.
inline constexpr uintptr_t OLEX_PREFIX_MARKER = 1;

inline bool _olexIsDigit(int c)
{
    return c >= '0' && c <= '9';
}
inline bool _olexIsAlpha(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool _olexIsSpace(int c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
inline bool _olexIsLetter(int c)
{
    return c >= 0 && c <= 0xFF && ocharIsLetter(static_cast<unsigned char>(c));
}
inline bool _olexIsGenLetter(int c)
{
    return c >= 0 && c <= 0xFF && ocharIsGenLetter(static_cast<unsigned char>(c));
}
inline int _olexToUpper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// The next byte without taking it; OLEX_CHAR_EOT at the end of the text.
inline int _olexPeek(const olex* plex)
{
    const ostream* pstream = plex->pstream;
    return pstream->posCurrent.pc < pstream->posEnd.pc ? *pstream->posCurrent.pc : OLEX_CHAR_EOT;
}

// The next byte, or OLEX_CHAR_EOT: the end is known by the stream's flag before
// the read, so a byte 0xFF of the text stays a byte.
inline int _olexReadChar(olex* plex)
{
    if (ostreamIsEOF(plex->pstream)) {
        ostreamGetc(plex->pstream);
        return OLEX_CHAR_EOT;
    }
    return ostreamGetc(plex->pstream);
}

inline void _olexUngetc(olex* plex, int c)
{
    if (c != OLEX_CHAR_EOT)
        ostreamUngetc(plex->pstream, c);
}

// The lexeme's text in the stream itself: from its start up to the read pointer.
inline const unsigned char* _olexText(const olex* plex, int32_t* piLength)
{
    const unsigned char* pc = plex->posStart.streampos.pc;
    *piLength = static_cast<int32_t>(plex->pstream->posCurrent.pc - pc);
    return pc;
}

// Token of a lexeme kind in the current context.
inline uint32_t _olexBaseToken(const olex* plex, uint32_t ulKind)
{
    return plex->plexContextCurrent->aulBaseLexemeID[ulKind];
}

// A new string holding the bytes; CCSID 0 stands for 850, as for ocharCreate.
// A lexeme whose value cannot be made marks the lexer (olexIsNoMemory).
inline ochar* _olexNewString(olex* plex, const void* pv, int32_t iLength, uint16_t usCCSID)
{
    ochar* pchar = ocharCreateFromFixed(pv, iLength, usCCSID != 0 ? usCCSID : OCHAR_CCSID_850);
    if (pchar == nullptr)
        plex->ulFlags |= OLEX_F_NO_MEMORY;
    return pchar;
}

bool _olexReserveWork(olex* plex, int64_t llSize);

// Private services that the analysers share; declared here for their tests.
char* _olexGetLexeme(olex* plex, int32_t* piLength, int32_t iDelta);

void _olexSetError(olex* plex, uint32_t ulError);

int16_t _olexGetCurrentAnalyserId(const olex* plex);

bool _olexIsDecimalPoint(olex* plex);

bool _olexIsImpliciteSeparator(const olex* plex, int c);

bool _olexIsSeparator(const olex* plex, int c);

uint32_t _olexContextGetSeparatorID(const olex* plex, int c);

bool _olexContextIsOperator(const olex* plex, int c);

uint32_t _olexConvHexa(const char* pc, int n);

double _olexStrtod(const char* pc, char** ppcEnd);

int _olexAtoi(const char* pc, int32_t iLength, int32_t* piOut);

int _olexAtoll(const char* pc, int32_t iLength, int64_t* pllOut);

void _olexSetToAnalyser(olex* plex, int16_t sID);

void _olexSetToNextAnalyser(olex* plex);

int _olexSwitchToAnalyser(olex* plex, int16_t sID);

int _olexSwitchToNextAnalyser(olex* plex);
