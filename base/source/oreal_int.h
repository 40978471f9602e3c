// Private to the sources of the oreal module: what its files share.
#pragma once

#include "oreal.h"

// HFP short to IEEE single: exact where the value is in range; beyond the
// single range it becomes an infinity, below it a denormal or zero (truncated).
void _realHFPSingle2BFPSingle(const void* pvIn, void* pvOut) noexcept;

// IEEE single to HFP short, truncating the 0 to 3 lowest bits. Infinities and
// NaNs have no HFP form: they become the largest HFP magnitude.
void _realBFPSingle2HFPSingle(const void* pvIn, void* pvOut) noexcept;

// HFP long to IEEE double, truncating the bits below the 52-bit fraction.
void _realHFPDouble2BFPDouble(const void* pvIn, void* pvOut) noexcept;

// IEEE double to HFP long, exact within the HFP range; beyond it the largest HFP
// magnitude, below it an unnormalised HFP value or zero (truncated).
void _realBFPDouble2HFPDouble(const void* pvIn, void* pvOut) noexcept;
