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
