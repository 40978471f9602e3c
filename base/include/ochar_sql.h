// String operations that know something of SQL and of record layouts: letter
// tests and delimited identifiers, hexadecimal packing, fixed-width fields,
// in-place upper-casing and the re-flow of a control text into one line.
// Letter tests and upper-casing follow the process locale, which is set once at
// start-up.
#pragma once

#include "ochar.h"

#include <cstdint>

// --- Letters and identifiers -------------------------------------------------

// 1 for a letter of the process locale and for '#', '$' and '@'.
int ocharIsLetter(unsigned char uc);

// 1 for a letter, a decimal digit or '_'.
int ocharIsGenLetter(unsigned char uc);

// 1 for an SBCS or mixed string whose first byte is a letter and every further
// byte a letter, digit or '_'; 0 otherwise (DBCS, bit data and empty strings).
int ocharIsOrdinaryIdent(const ochar* pochar);

// Appends the input as an SQL identifier: unchanged when ordinary, else quoted by
// ocharBuildDelimited. An 8-byte input that is not in varchar form loses its
// Trailing blanks first. Returns the bytes appended (none or an empty input.
// Appends nothing), or -1 when memory is short.
[[nodiscard]] int ocharBuildDelimitedIdent(ochar* pocharOut, const ochar* pocharIn, unsigned char ucQuote, int iShift);

// Appends the input enclosed in the quote, embedded quotes doubled. With the shift
// flag a quote inside a shift-out/shift-in stretch is data and is not doubled.
// Returns the bytes appended, or -1 when memory is short (the text is then cut).
[[nodiscard]] int ocharBuildDelimited(ochar* pocharOut, const ochar* pocharIn, unsigned char ucQuote, int iShift);

// --- Hexadecimal packing -----------------------------------------------------

// The value of a hexadecimal digit of either case, -1 for any other character.
inline int ocharHexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Replaces a text of hexadecimal digit pairs by the bytes they spell, in place;
// any other character counts as 0 and an odd last digit gives its high half.
void ocharPack(ochar* pochar);

// --- Fixed fields ------------------------------------------------------------

// The field of n bytes without its trailing blanks and zero bytes, as a
// zero-terminated text in the output area (which may be the field itself, and
// holds up to n + 1 bytes). Returns the text length.
int ocharStripF2C(const char* pcField, char* pcOut, int n);

// Copies the text (up to its terminator or n bytes) into the field of n bytes,
// padding with the pad byte, and writes a zero byte after the field when asked.
void ocharC2F(const char* pzcText, char* pcField, int n, char cPad, int iTerminate);

// Writes the value as n characters: a leading '-' when negative, the last digits
// that fit, zero-filled; a pad other than '0' replaces leading zeros (never the
// last digit).
void ocharLong2F(int32_t lValue, char* pcField, int n, char cPad, int iTerminate);

// Reads an optional '-' and then every byte of the field as a digit (its low four
// bits).
int32_t ocharF2Long(const char* pcField, int n);

// --- Upper-casing ------------------------------------------------------------

// Upper-cases n bytes in place with the locale's toupper; n <= 0 does nothing.
void memupr(void* pv, int n);

// --- Control-text re-flow ----------------------------------------------------

// Appends the input text to the output re-flowed into one line: each lexeme as it
// is written, one blank for a blank or line end after it. Returns 0x18006 without
// one of the strings, the lexer's initialisation code when that fails, else 0.
[[nodiscard]] int ocharFormatSysin(const ochar* pocharIn, ochar* pocharOut, unsigned char ucStringQuote,
                                   unsigned char ucIdentQuote, unsigned char ucDecimalPoint, uint16_t usSBCS,
                                   uint16_t usMixed, uint16_t usDBCS, uint32_t ulIdentFlag);
