// IBM hexadecimal floating point (HFP) to and from IEEE 754 binary floating
// point, single and double precision. Pure functions of their input bits; the
// bit converters read and write words in the machine's byte order (a caller
// holding big-endian bytes from a file swaps them first).
#pragma once

#include <cstdint>

// Direction bits of the entry points; binary to hexadecimal is tested first.
constexpr int OREAL_BFP_TO_HFP = 0x1;
constexpr int OREAL_HFP_TO_BFP = 0x2;

// Converts the 32 bits of fValue in the given direction and returns the result's
// bits as a float. A direction with neither bit is an internal error (0.0).
float orealConvertFloat(float fValue, int iDirection) noexcept;
double orealConvertDouble(double dValue, int iDirection) noexcept;
