// DELIMITED output: one line of text per row, one field per output column,
// fields separated by a one-byte separator, character-like values between
// one-byte string delimiters. This module holds the DELIMITED converter table,
// the two NULL routines and the decimal text that the converters share.
#pragma once

#include "oconvert.h"

#include <unicode/ucnv.h>

#include <cstdint>

struct orow;
struct vrkucoreData;

// The DELIMITED converter table (row images, then rows fetched through SQL),
// ended by an entry without function.
extern const oconvertTabLine aconvertTabLineDel[];

// The longest CLOB, BLOB or DBCLOB value written inline, in bytes.
constexpr int32_t VRKUCDEL_LOB_INLINE_MAX = 32700;

// Result of a converter that cut a value to its field: level 4, below the row
// converter's stop level so the record is still written.
constexpr int32_t VRKUCDEL_W_CUT = 0x109D01;

// The null test of the input row's current column, its mark iIndOffset bytes
// past the value slot: a 4-byte big-endian indicator, negative for NULL, in a
// row fetched through SQL, else a flag byte, non-zero for NULL. On NULL writes
// the NULL form at pcOut (two delimiters under NULLDELIM, else nothing), stores
// the output position, advances both column cursors and gives 1; else 0.
int _vrkucdelNull(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut,
                  int iIndOffset) noexcept;

// The same, with the NULL form of a LOB location specifier: the delimited
// text "dummy.0.-1/", whatever NULLDELIM says.
int _vrkucdelNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcOut,
                     int iIndOffset) noexcept;

// Writes a packed DECIMAL(p, s) as text: "-" for the sign nibbles B and D,
// else "+", the p - s integer digits, the first byte of charDecimal, the s
// fraction digits. Gives pcOut + p + 2.
unsigned char* _vrkucdelDecimalDel(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept;

// The length of the longest prefix of the iLen bytes at pc, at most iMax, that
// ends between two characters of the CCSID usCcsid (so a last character that
// the bytes hold only in part is left out); pconv, when given, is a
// converter of that CCSID and decides for multi-byte code pages. A stateful
// EBCDIC prefix that ends in double-byte mode keeps one byte for its shift-in,
// which *pboShiftIn asks the caller to write.
int32_t _vrkucdelCharPrefix(const unsigned char* pc, int32_t iLen, int32_t iMax, uint16_t usCcsid, UConverter* pconv,
                            bool* pboShiftIn) noexcept;
