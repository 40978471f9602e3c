// Bit field over a numbered range of bits, kept in 32-bit words: single-bit and
// range operations, whole-field operations, set algebra, a forward search and
// pictures. Bit b has position r = b - ulStart; position 0 is the most
// significant bit of word 0. Storage may cover fewer bits than the field and
// grows on demand (a deferred field starts with none); bits beyond the storage
// read as 0, and storage bits beyond the field are always 0. Not locked.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t OBF_F_DEFERED = 0x1; // created without storage
constexpr uint32_t OBF_F_RANGE = 0x2;   // created by obfCreateRange
// Higher bits belong to the creator and are carried without meaning.

struct obf
{
    uint32_t* pulStorage; // or none
    uint32_t ulFieldLen;  // bits of the field
    uint32_t ulWordCount; // words of the storage
    uint32_t ulFlags;
    uint32_t ulStart;    // number of the field's first bit
    uint32_t ulCapacity; // bits the storage covers, ulWordCount * 32
};

// Fields of n bits (n at least 1); none when memory is short.
obf* obfCreate(uint32_t ulFieldLen);
obf* obfCreateDefered(uint32_t ulFieldLen, uint32_t ulFlags);
// Bits numbered first to last; flag OBF_F_DEFERED gives no storage.
obf* obfCreateRange(uint32_t ulFieldStart, uint32_t ulFieldEnd, uint32_t ulFlags);
obf* obfClone(const obf* pbf); // none for none
void obfDestroy(obf* pbfToDestroy);
uint32_t obfGetSize(const obf* pbf);
// Sets the length to n bits (at least 1); bits past the old length read clear.
void obfResize(obf* pbf, uint32_t ulFieldLen);

// Single bits by bit number. Get gives 0 outside the field and never grows the
// storage; the writers grow it to the bit.
int obfGet(const obf* pbf, uint32_t ulBitNumber);
void obfPut(obf* pbf, uint32_t ulBitNumber, int boValue);
void obfSet(obf* pbf, uint32_t ulBitNumber);
void obfClear(obf* pbf, uint32_t ulBitNumber);
void obfToggle(obf* pbf, uint32_t ulBitNumber);

// Ranges from a bit number. Get and Put take at most 32 bits, the first bit
// most significant; Put writes only the low len bits of the value.
uint32_t obfGetRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen);
void obfPutRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen, uint32_t ulValue);
void obfSetRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen);
void obfToggleRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen);
// From a position (not a bit number); never grows the storage.
void obfClearRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen);
int obfIsRangeSet(obf* pbf, uint32_t ulBitStart, uint32_t ulLen);
int obfIsRangeClear(obf* pbf, uint32_t ulBitStart, uint32_t ulLen); // 1 for length 0

void obfClearAll(obf* pbf);
// Every bit of the field set (the storage grows to the whole field).
void obfSetAll(obf* pbf);
int obfIsEmpty(const obf* pbf);
uint32_t obfGetNbSet(const obf* pbf);
// Fields of the same length; the destination keeps its start and flags.
void obfCopy(const obf* pbfSource, obf* pbfDest);
// Fields of the same length and start; 0 for different lengths.
int obfIsIncluded(const obf* pbfA, obf* pbfB); // every bit of A is in B
int obfIsIntersect(const obf* pbfA, const obf* pbfB);
// Result = A op B, into the result field (created when none; it may be A or B).
// None when the result cannot be made or grown.
obf* obfOr(const obf* pbfA, const obf* pbfB, obf* pbfResult);
obf* obfXOr(const obf* pbfA, const obf* pbfB, obf* pbfResult);
obf* obfAnd(const obf* pbfA, const obf* pbfB, obf* pbfResult);
obf* obfNotImplie(const obf* pbfA, const obf* pbfB, obf* pbfResult); // A and not B
// The first position at or after the start position whose bit is the wanted
// value (0 or 1): 1 with the position, or 0 with the out untouched.
int obfFindForward(const obf* pbf, uint32_t ulStart, int boValue, uint32_t* pulPosition);

// One line of '1' and '0', a blank after every bit number that is a multiple
// of 5, "(start)-" first for a ranged field; no line feed.
void obfDump(const obf* pbf, FILE* pfileOut);
// The same picture, with a line feed, to a trace word.
void obfPrintServices(const obf* pbf, const char* pzcTraceWord);
// A picture exactly iWidth characters wide from a bit number (at least one bit
// when it lies in the field), padded with blanks. Gives the last bit written
// when the width ran out, or one past the field's last bit.
uint32_t obfDumpFixedRange(const obf* pbf, FILE* pfileOut, uint32_t ulBitStart, int iWidth);
