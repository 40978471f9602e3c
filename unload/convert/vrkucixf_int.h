// Private to the sources of the vrkucixf module: what its files share.
#pragma once

#include "vrkucixf.h"

// The null indicator of the input row's current column, whose null mark follows
// the iWidth bytes of its value (a 4-byte big-endian indicator, negative for
// NULL, in a row fetched through SQL; else a flag byte, non-zero for NULL).
// Nothing for a column that is not nullable (0). For NULL X'FFFF' is written,
// the output position stands behind it, both rows are on their next column and
// 1 is returned; for a value X'0000', the position behind it, 0.
int _vrkucixfNull(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                  int iWidth) noexcept;

// The same for a LOB location specifier: a NULL is written as the present text
// "dummy.0.-1/" behind X'0000', the position standing after the indicator.
int _vrkucixfNullLls(const vrkucoreData* pucoreData, orow* prowIn, orow* prowOut, unsigned char* pcField,
                     int iWidth) noexcept;
