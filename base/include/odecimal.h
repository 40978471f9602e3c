// DB2 DECIMAL values: the stored packed form `odec` and the working form `_dec`
// (base-10^9 limbs, 36 integer and 36 fraction digits) on which all SQL decimal
// arithmetic runs. Plain functions over records the caller owns; nothing here
// allocates except odecCreate. Numbers are read and written without the locale.
#pragma once

#include <cstdint>
#include <cstdio>

struct ochar;

// Decimal point character of control texts and decimal texts; start-up sets it
// before any thread starts and nothing changes it during a run.
extern char gwcDecimal;

// Return-code words of the decimal module (module 0x1B, severity 2).
constexpr int ODEC_RC_OVERFLOW = 0x1BA001; // does not fit, or reached 10^36
constexpr int ODEC_RC_INVALID = 0x1BA002;  // operand that is not a number
constexpr int ODEC_RC_DIVZERO = 0x1BA003;  // division by zero

constexpr int32_t kLIMIT_D9 = 1000000000; // limb base

// Stored decimal: packed digits right-aligned in aucValue, the value occupying
// the last ucPrecision / 2 + 1 bytes, sign in the low nibble of the last byte.
struct odec
{
    uint8_t ucPrecision; // below 32
    uint8_t ucScale;
    uint8_t aucValue[16];
};

// One pair of limbs: integer limb k (weight 10^(9k)) and fraction limb k
// (fraction digits 9k+1 .. 9k+9).
struct _decPair
{
    int32_t iInt;
    int32_t iFrac;
};

// Working decimal. iNbPair 1..4 is the number of pairs in use (limbs of higher
// pairs are zero); -1 marks an overflow, -2 an invalid operand or a division by
// zero, -3 a product by an integer that overflowed (its excess in iReserved).
struct _dec
{
    int32_t iNbPair;
    int32_t iSign;     // 0 positive, 1 negative; zero may carry either
    int32_t iReserved; // excess limb of weight 10^36
    _decPair apair[4];
};

// ---- stored form ----------------------------------------------------------

// A new zeroed record, NULL when memory is short.
odec* odecCreate() noexcept;
void odecDestroy(odec* pdec) noexcept;
// Marks the record empty (precision and scale 0); the digits stay.
void odecClean(odec* pdec) noexcept;
// Address of the first byte of the packed value inside aucValue.
uint8_t* odecGetValue(odec* pdec) noexcept;
// Whether the p/2 + 1 bytes at puc are a packed DECIMAL of precision p (1 to
// 31) as DB2 stores one: digit nibbles 0 to 9, a zero pad nibble before an
// even precision's digits, a sign nibble of A to F. The converters copy or
// print any nibble: the values of rows are checked with it first.
[[nodiscard]] bool odecIsPacked(const uint8_t* puc, int32_t iPrecision) noexcept;
// Packs a decimal text ([+|-]digits[gwcDecimal digits]) as DECIMAL(p, s).
// 0; ODEC_RC_OVERFLOW when it has more integer or fraction digits than p and s
// allow, or p and s are no packed form (p above 31, s above p); ODEC_RC_INVALID
// for a character that is neither a digit nor a single decimal point.
[[nodiscard]] int odecInitFromFixed(odec* pdec, const char* pcIn, uint16_t usPrecision, uint16_t usScale) noexcept;
// A new string in CCSID usCCSID holding the value as "+" or "-", the p - s
// integer digits, cDecimal and the s fraction digits, leading zeros kept
// (p + 2 characters); NULL when the string cannot be created. The scale must be
// below the precision.
ochar* odecCreateChar(const odec* pdec, char cDecimal, uint16_t usCCSID) noexcept;
// Packs a working value as DECIMAL(p, s); digits beyond p and s are cut off
// (callers that need the check call decChangeFormatCheck first). A value whose
// pair count marks an overflow or an invalid operand gives ODEC_RC_INVALID.
[[nodiscard]] int odecInitFromDec(const _dec* pd, odec* pdec, uint16_t usPrecision, uint16_t usScale) noexcept;

// ---- working form ---------------------------------------------------------

void decClean(_dec* pd) noexcept;
void decSet(_dec* pdTo, const _dec* pdFrom) noexcept;
// Reads packed DECIMAL(p, s) bytes (p/2 + 1 of them). Sign nibbles B and D are
// negative, A, C, E and F positive. 0; ODEC_RC_INVALID (pair count -2) for a
// digit nibble above 9, a digit in the sign position, or p, s outside
// 1 <= p <= 36, 0 <= s <= p, p - s <= 36.
[[nodiscard]] int decInitFromInternal(_dec* pd, const uint8_t* pucPacked, int iPrecision, int iScale) noexcept;
void decFromInt(_dec* pd, int32_t i) noexcept;
void decFromBig(_dec* pd, int64_t l) noexcept;
// Integer part truncated toward zero: 0, or -1 and 0 stored when it is no int32.
[[nodiscard]] int dec2int(const _dec* pd, int32_t* pi) noexcept;
// 0 and the value; -1 and nothing stored for a pair count below 1.
[[nodiscard]] int dec2Double(const _dec* pd, double* pdbl) noexcept;
// The double cut after 36 fraction digits; -1 with pair count -1 from 10^36 on.
[[nodiscard]] int decFromDouble(_dec* pd, double dbl) noexcept;

// Flags of dec2string.
constexpr int DEC2STRING_SIGN = 0x1;   // leading '-', or a trailing blank when positive
constexpr int DEC2STRING_POINT = 0x2;  // the decimal character, also for scale 0
constexpr int DEC2STRING_LETTER = 0x4; // trailing 'C' or 'D'
// Writes p - s integer digits and s fraction digits (higher integer digits and
// further fraction digits dropped, never rounded) with the flags' decorations.
// No terminating zero; the buffer holds at least p + 3 bytes.
void dec2string(const _dec* pd, char* pcOut, uint16_t usPrecision, uint16_t usScale, char cDecimal,
                int iFlags) noexcept;
// 0 when the value fits DECIMAL(p, s): mode 0 checks the integer digits only,
// mode 1 also that no fraction digit lies beyond s; else ODEC_RC_OVERFLOW.
[[nodiscard]] int decChangeFormatCheck(const _dec* pd, uint16_t usPrecision, uint16_t usScale, int iMode) noexcept;

// ---- addition, subtraction, comparison ------------------------------------
// Results may be the same record as any operand. An operand whose pair count
// is outside 1..4 gives pair count -2 and ODEC_RC_INVALID; 36 integer digits
// overflowed give pair count -1 and ODEC_RC_OVERFLOW.

[[nodiscard]] int decAdd(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept;
[[nodiscard]] int decAddInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept;
[[nodiscard]] int decSub(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept;
[[nodiscard]] int decSubInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept;
// Changes the sign unless the value is zero.
void decNegate(_dec* pd) noexcept;
// -1, 0, 1 as a is below, equal to or above b (+0 equals -0); -2 when a pair
// count is outside 1..4.
int decCmp(const _dec* pdA, const _dec* pdB) noexcept;
int decCmpInt(const _dec* pdA, int32_t i) noexcept;

// ---- multiplication, division, scale --------------------------------------

// Exact product truncated toward zero at 10^-36. A zero product is positive.
[[nodiscard]] int decMult(_dec* pdResult, const _dec* pdA, const _dec* pdB) noexcept;
// Exact product by an integer; overflow gives pair count -3 with the part above
// 10^36 in iReserved.
[[nodiscard]] int decMultInt(_dec* pdResult, const _dec* pdA, int32_t i) noexcept;
// Exact quotient truncated toward zero at the scale (a negative scale means 35,
// a scale above 36 means 36). ODEC_RC_DIVZERO with pair count -2 for a zero
// divisor, ODEC_RC_OVERFLOW with pair count -1 for a quotient from 10^36 on.
[[nodiscard]] int decDiv(_dec* pdResult, const _dec* pdA, const _dec* pdB, int iScale) noexcept;
// Keeps the first iScale fraction digits and drops the others (truncation).
void decRound(_dec* pd, int iScale) noexcept;
