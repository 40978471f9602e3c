// ASC output: fixed-position fields, one record per row, each output column a
// field of fixed width at the same place in every record. This module holds the
// ASC conversion table and the null test and null indicator
// that every ASC converter shares (those of dates, times and LOBs too).
#pragma once

#include "oconvert.h"

#include <cstdint>

struct orow;
struct vrkucoreData;

// The ASC conversion table, ended by an entry without function.
extern const oconvertTabLine aconvertTabLineAsc[];

// The null test of the input row's current column, whose null mark follows the
// iWidth bytes of its value: a 4-byte big-endian indicator, negative for NULL,
// in a row fetched through SQL, else a flag byte, non-zero for NULL. 1 for NULL.
int _vrkucascNoNull(const vrkucoreData* pucoreData, const orow* prowIn, int iWidth) noexcept;

// The null test, then the NULL or the not-NULL text written at pcField +
// sNullIndPos, in vrkucoreIndicatorWidth bytes (the longer text's; the shorter
// one completed with the pad string). 1 for NULL.
int _vrkucascNull(const vrkucoreData* pucoreData, const orow* prowIn, orow* prowOut, unsigned char* pcField,
                  int iWidth) noexcept;
// The NULL or the not-NULL text at pcField + sNullIndPos, completed as above.
void _vrkucascIndicator(const vrkucoreData* pucoreData, unsigned char* pcField, bool boNull) noexcept;

// Writes a packed DECIMAL(p, s) as text: sign (the first byte of charSignPlus
// for a positive value, "-" for sign nibbles B and D), the p - s integer digits,
// the first byte of charDecimal, the s fraction digits. Gives pcOut + p + 2.
unsigned char* _vrkucascDecimalAsc(const unsigned char* pcPacked, unsigned char* pcOut, int16_t sPrecision,
                                   int16_t sScale, const vrkucoreData* pucoreData) noexcept;
