// Private to the sources of the odecimal module: what its files share.
#pragma once

#include "odecimal.h"

// Write the n (at most 9) low-order digits of v, or the n high-order digits of
// a nine-digit fraction limb, with leading zeros.
void _int2StringR(int32_t iValue, int iNbDigits, char* pcOut) noexcept;

void _int2StringL(int32_t iValue, int iNbDigits, char* pcOut) noexcept;

// Diagnostic picture, no line end; "NAN/INFINITI" for an invalid pair count.
void _decPrint(const _dec* pd, FILE* pfile) noexcept;

// Long division of the working values (the engine of decDiv): the quotient
// truncated at the scale; ODEC_RC_DIVZERO with the result untouched for a zero
// divisor; ODEC_RC_OVERFLOW with pair count -1 from 10^36 on.
[[nodiscard]] int _decDivKnuth(_dec* pdResult, const _dec* pdA, const _dec* pdB, int iScale) noexcept;

// Quotient by an integer truncated at 10^-36; the dividend may hold an excess
// limb in iReserved (pair count -3). ODEC_RC_DIVZERO leaves the result untouched.
[[nodiscard]] int _decDivInt(_dec* pdResult, const _dec* pdA, int32_t iDivisor) noexcept;

// Multiplies in place by 10^n exactly: 0 (pair count -1 when the result reaches
// 10^36), -1 for a negative exponent.
[[nodiscard]] int _decMultPow10(_dec* pd, int32_t iExponent) noexcept;

// Limb positions: -4..-1 are fraction limbs 3..0, 0..3 integer limbs 0..3, 4 the
// excess limb (iReserved); -5 is no limb. A limb is present when positive.
int32_t _decGetValue(const _dec* pd, int iPosition) noexcept;

void _decSetValue(_dec* pd, int iPosition, int32_t iLimb) noexcept;

int32_t _decGetHighValue(const _dec* pd, int* piPosition) noexcept;

int32_t _decGetLowValue(const _dec* pd, int* piPosition) noexcept;

int _decGetSpread(const _dec* pd, int* piPosition) noexcept;

void _decShiftValue(_dec* pd, int iCount) noexcept;

void _decResetType(_dec* pd) noexcept;

// Timing loop: 100,000 divisions of 22 by 1.1 at scale 15; returns 22.
int _decTest() noexcept;
