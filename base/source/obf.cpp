// Bit fields. Bits are addressed with shifts and masks only; range operations
// touch each word once with a precomputed mask, and storage is allocated only as
// far as bits are touched, so very large sparse fields stay cheap. Storage bits
// beyond the field are kept 0 so that counts and comparisons see only the field.
#include "obf.h"

#include "oassert.h"
#include "omsgs.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

// Entry k selects the low k bits of a word.
static constexpr uint32_t kMask[33] = {
    0x00000000, 0x00000001, 0x00000003, 0x00000007, 0x0000000F, 0x0000001F, 0x0000003F, 0x0000007F, 0x000000FF,
    0x000001FF, 0x000003FF, 0x000007FF, 0x00000FFF, 0x00001FFF, 0x00003FFF, 0x00007FFF, 0x0000FFFF, 0x0001FFFF,
    0x0003FFFF, 0x0007FFFF, 0x000FFFFF, 0x001FFFFF, 0x003FFFFF, 0x007FFFFF, 0x00FFFFFF, 0x01FFFFFF, 0x03FFFFFF,
    0x07FFFFFF, 0x0FFFFFFF, 0x1FFFFFFF, 0x3FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF,
};

// An invariant stated only by its text; compiled out with the other assertions.
#ifdef ZAL_LIBZALNET
#define BF_FAIL(text) ((void)0)
#else
// Outside ZAL_LIBZALNET builds this reports the text and aborts. Inside them it does nothing and
// control goes on to the next statement, so each use needs a sensible path after it.
#define BF_FAIL(text) oassertFail(text, __FILE__, __LINE__)
#endif

// Reads a word, giving 0 past the storage. This lets a field with little or no storage read as if
// all its untouched bits were 0.
static uint32_t _bfWord(const obf* pbf, uint64_t ulIndex)
{
    return ulIndex < pbf->ulWordCount ? pbf->pulStorage[ulIndex] : 0;
}

// Position 0 is the most significant bit of word 0. Position 33 gives 0x40000000, to be applied to
// word 1.
static uint32_t _bfBit(uint32_t ulPos)
{
    return 0x80000000u >> (ulPos & 31);
}

// Sets the storage to the word count, zero-filling new words; 0 when the
// storage cannot be had (the field is then unchanged).
[[nodiscard]] static int _bfSetWords(obf* pbf, uint64_t ulWords)
{
    // The capacity in bits must fit 32 bits, so 134217727 words (4294967264 bits) is the largest
    // storage accepted.
    if (ulWords * 32 > UINT32_MAX)
        return 0;
    // At least one word is requested, because a realloc to size 0 may return null and would read
    // as a failure. On a real failure the old block stays valid and still belongs to the field.
    uint32_t* pulNew = (uint32_t*)std::realloc(pbf->pulStorage, (size_t)(ulWords == 0 ? 1 : ulWords) * 4);
    if (pulNew == nullptr)
        return 0;
    // realloc leaves the added bytes undefined, while every reader counts on untouched bits being
    // 0. Shrinking needs no fill.
    if (ulWords > pbf->ulWordCount)
        std::memset(pulNew + pbf->ulWordCount, 0, (size_t)(ulWords - pbf->ulWordCount) * 4);
    pbf->pulStorage = pulNew;
    pbf->ulWordCount = (uint32_t)ulWords;
    // Capacity is kept at 32 times the word count. Growth tests use the one and access checks the
    // other, so they must change together.
    pbf->ulCapacity = (uint32_t)(ulWords * 32);
    return 1;
}

// Growth on demand: exactly enough words for the position.
[[nodiscard]] static int _obfResize(obf* pbf, uint64_t ulPos)
{
    OASSERT(pbf != NULL);
    // Callers ask for growth only when the position lies past the capacity; a position already
    // covered is a broken invariant.
    if (pbf->ulCapacity > ulPos) {
        BF_FAIL("FALSE");
        return 1;
    }
    // Position 63 needs 2 words, position 64 needs 3.
    return _bfSetWords(pbf, ulPos / 32 + 1);
}

// Grows the storage so that it covers the position.
static void _bfCover(obf* pbf, uint64_t ulPos)
{
    // Every access below is bounded by the word count: a field that cannot grow
    // Refuses the bit.
    if (ulPos >= pbf->ulCapacity)
        (void)_obfResize(pbf, ulPos);
}

// Builds the record. calloc leaves the storage null and the counts 0, which is the valid state of
// a field without storage. With boStorage set the length must not be 0, as the callers ensure.
static obf* _bfNew(uint32_t ulFieldLen, uint32_t ulStart, uint32_t ulFlags, bool boStorage)
{
    obf* pbf = (obf*)std::calloc(1, sizeof(obf));
    if (pbf == nullptr)
        return nullptr;
    pbf->ulFieldLen = ulFieldLen;
    pbf->ulStart = ulStart;
    pbf->ulFlags = ulFlags;
    // Rounds up to whole words: 32 bits take 1 word, 33 take 2.
    if (boStorage && !_bfSetWords(pbf, ((uint64_t)ulFieldLen - 1) / 32 + 1)) {
        std::free(pbf);
        return nullptr;
    }
    return pbf;
}

obf* obfCreate(uint32_t ulFieldLen)
{
    OASSERT(ulFieldLen > 0);
    if (ulFieldLen == 0)
        return nullptr;
    return _bfNew(ulFieldLen, 0, 0, true);
}

obf* obfCreateDefered(uint32_t ulFieldLen, uint32_t ulFlags)
{
    OASSERT(ulFieldLen > 0);
    if (ulFieldLen == 0)
        return nullptr;
    return _bfNew(ulFieldLen, 0, ulFlags | OBF_F_DEFERED, false);
}

obf* obfCreateRange(uint32_t ulFieldStart, uint32_t ulFieldEnd, uint32_t ulFlags)
{
    OASSERT(ulFieldStart <= ulFieldEnd);
    // The range 0 to UINT32_MAX has 2^32 bits, and its length would wrap to 0 in the computation
    // below.
    if (ulFieldStart > ulFieldEnd || (ulFieldStart == 0 && ulFieldEnd == UINT32_MAX))
        return nullptr;
    uint32_t ulLen = ulFieldEnd - ulFieldStart + 1;
    // Only the deferred flag is taken from the caller's flags; any others are dropped here, while
    // obfCreateDefered keeps them.
    if (ulFlags & OBF_F_DEFERED)
        return _bfNew(ulLen, ulFieldStart, OBF_F_DEFERED | OBF_F_RANGE, false);
    return _bfNew(ulLen, ulFieldStart, OBF_F_RANGE, true);
}

// Makes an independent copy with the same start, flags and capacity, to be released with
// obfDestroy. Gives null for a null field or when memory runs out.
obf* obfClone(const obf* pbf)
{
    if (pbf == nullptr)
        return nullptr;
    obf* pbfNew = (obf*)std::malloc(sizeof(obf));
    if (pbfNew == nullptr)
        return nullptr;
    *pbfNew = *pbf;
    // The structure copy also copied the storage pointer. It is reset so that the two fields never
    // share a block, and a source without words yields a clone without storage.
    pbfNew->pulStorage = nullptr;
    if (pbf->ulWordCount > 0) {
        pbfNew->pulStorage = (uint32_t*)std::malloc((size_t)pbf->ulWordCount * 4);
        if (pbfNew->pulStorage == nullptr) {
            std::free(pbfNew);
            return nullptr;
        }
        std::memcpy(pbfNew->pulStorage, pbf->pulStorage, (size_t)pbf->ulWordCount * 4);
    }
    return pbfNew;
}

// A deferred field that was never written has null storage, which free accepts.
void obfDestroy(obf* pbfToDestroy)
{
    OASSERT(pbfToDestroy != NULL);
    if (pbfToDestroy == nullptr)
        return;
    std::free(pbfToDestroy->pulStorage);
    std::free(pbfToDestroy);
}

uint32_t obfGetSize(const obf* pbf)
{
    return pbf->ulFieldLen;
}

void obfResize(obf* pbf, uint32_t ulFieldLen)
{
    OASSERT(pbf != NULL);
    OASSERT(ulFieldLen > 0);
    if (pbf == nullptr || ulFieldLen == 0)
        return;
    uint32_t ulOldLen = pbf->ulFieldLen;
    // Storage comes first, so that a failure leaves the old length and bits in place. A deferred
    // field gets storage for its whole new length here.
    if (!_bfSetWords(pbf, ((uint64_t)ulFieldLen - 1) / 32 + 1))
        return;
    // The new length must be in place before the clear, because obfClearRange checks its range
    // against it.
    pbf->ulFieldLen = ulFieldLen;
    if (ulFieldLen > ulOldLen)
        obfClearRange(pbf, ulOldLen, ulFieldLen - ulOldLen);
    // Bits past the new end may hold the old field's bits.
    pbf->pulStorage[pbf->ulWordCount - 1] &= ~kMask[pbf->ulCapacity - ulFieldLen];
}

// Checks a bit number and turns it into a position; false when it lies outside.
static bool _bfPosition(const obf* pbf, uint32_t ulBitNumber, uint32_t* pulPos)
{
    OASSERT(ulBitNumber >= pbf->ulStart);
    // Testing the lower bound first keeps the subtraction from wrapping. With a start of 100, bit
    // number 133 becomes position 33.
    if (ulBitNumber < pbf->ulStart)
        return false;
    ulBitNumber -= pbf->ulStart;
    OASSERT(ulBitNumber < pbf->ulFieldLen);
    if (ulBitNumber >= pbf->ulFieldLen)
        return false;
    *pulPos = ulBitNumber;
    return true;
}

// A number outside the field gives 0 without an assertion, and reading never grows the storage.
// The picture routines rely on both when they ask for bits past the field.
int obfGet(const obf* pbf, uint32_t ulBitNumber)
{
    if (ulBitNumber < pbf->ulStart || ulBitNumber - pbf->ulStart >= pbf->ulFieldLen)
        return 0;
    uint32_t ulPos = ulBitNumber - pbf->ulStart;
    return (_bfWord(pbf, ulPos / 32) & _bfBit(ulPos)) ? 1 : 0;
}

enum class _bfOp
{
    Set,
    Clear,
    Toggle
};

// Common path of the single-bit writers: check the number, grow the storage, then change one bit.
// Clearing also grows the storage of a deferred field.
static void _bfWriteBit(obf* pbf, uint32_t ulBitNumber, _bfOp op)
{
    uint32_t ulPos;
    if (!_bfPosition(pbf, ulBitNumber, &ulPos))
        return;
    _bfCover(pbf, ulPos);
    // Still true only when the storage could not grow; the write is then dropped.
    if (ulPos / 32 >= pbf->ulWordCount)
        return;
    uint32_t& ulWord = pbf->pulStorage[ulPos / 32];
    switch (op) {
    case _bfOp::Set: ulWord |= _bfBit(ulPos); break;
    case _bfOp::Clear: ulWord &= ~_bfBit(ulPos); break;
    case _bfOp::Toggle: ulWord ^= _bfBit(ulPos); break;
    }
}

// Any non-zero value sets the bit, not just 1.
void obfPut(obf* pbf, uint32_t ulBitNumber, int boValue)
{
    _bfWriteBit(pbf, ulBitNumber, boValue ? _bfOp::Set : _bfOp::Clear);
}

void obfSet(obf* pbf, uint32_t ulBitNumber)
{
    _bfWriteBit(pbf, ulBitNumber, _bfOp::Set);
}

void obfClear(obf* pbf, uint32_t ulBitNumber)
{
    _bfWriteBit(pbf, ulBitNumber, _bfOp::Clear);
}

void obfToggle(obf* pbf, uint32_t ulBitNumber)
{
    _bfWriteBit(pbf, ulBitNumber, _bfOp::Toggle);
}

// Calls f(word index, mask) for the words of positions [r, r + len), len > 0,
// while f gives true.
template <typename F>
static void _bfForRange(uint32_t ulPos, uint32_t ulLen, F f)
{
    // Splits the range into a first part, whole middle words and a last part. Position 30 with
    // length 40 gives mask 0x3 on word 0, all of word 1, then the top 6 bits (0xFC000000) of word
    // 2.
    uint64_t ulWord = ulPos / 32;
    uint32_t ulAvail = 32 - (ulPos & 31);
    if (ulLen <= ulAvail) {
        // The range ends within its first word: position 4 with length 3 gives 7 << 25, or
        // 0x0E000000.
        f(ulWord, kMask[ulLen] << (ulAvail - ulLen));
        return;
    }
    if (!f(ulWord++, kMask[ulAvail]))
        return;
    ulLen -= ulAvail;
    // Stopping at 32 rather than 0 leaves 1 to 32 bits for the last call, so that its mask is
    // never empty; with 32 left it is the full word.
    for (; ulLen > 32; ulLen -= 32)
        if (!f(ulWord++, 0xFFFFFFFFu))
            return;
    f(ulWord, ~kMask[32 - ulLen]);
}

// Checks a range given by a bit number and turns its start into a position.
static bool _bfRange(const obf* pbf, uint32_t ulBitStart, uint32_t ulLen, uint32_t* pulPos)
{
    OASSERT(ulBitStart >= pbf->ulStart);
    if (ulBitStart < pbf->ulStart)
        return false;
    ulBitStart -= pbf->ulStart;
    OASSERT(ulBitStart + ulLen <= pbf->ulFieldLen);
    // The sum is taken in 64 bits so that a huge length cannot wrap and pass. A length of 0
    // passes, which obfIsRangeClear uses.
    if ((uint64_t)ulBitStart + ulLen > pbf->ulFieldLen)
        return false;
    *pulPos = ulBitStart;
    return true;
}

static void _bfApplyRange(obf* pbf, uint32_t ulPos, uint32_t ulLen, _bfOp op)
{
    _bfForRange(ulPos, ulLen, [&](uint64_t ulWord, uint32_t ulMask) {
        // Ends the walk at the first word without storage. Clearing loses nothing by this, since
        // those bits read as 0; for setting and toggling, the callers grow the storage first.
        if (ulWord >= pbf->ulWordCount)
            return false;
        uint32_t& ulValue = pbf->pulStorage[ulWord];
        switch (op) {
        case _bfOp::Set: ulValue |= ulMask; break;
        case _bfOp::Clear: ulValue &= ~ulMask; break;
        case _bfOp::Toggle: ulValue ^= ulMask; break;
        }
        return true;
    });
}

// Returns up to 32 bits right-aligned, the first bit of the range being the most significant. An
// invalid range or length gives 0, which looks the same as a range of clear bits.
uint32_t obfGetRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    OASSERT(ulLen != 0);
    OASSERT(ulLen <= 32);
    uint32_t ulPos;
    if (ulLen == 0 || ulLen > 32 || !_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return 0;
    // The position covered is one past the range, so a range that ends on a word boundary may
    // bring in one extra word, even one beyond the field.
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    uint64_t ulWord = ulPos / 32;
    uint32_t ulAvail = 32 - (ulPos & 31);
    uint32_t ulFirst = _bfWord(pbf, ulWord) & kMask[ulAvail];
    if (ulLen <= ulAvail)
        return ulFirst >> (ulAvail - ulLen);
    // The range spans two words. At least one bit came from the first, so ulRest is 1 to 31 and
    // both shifts below stay within the word size. At position 30 with length 5, 2 bits move up by
    // 3 and the next word gives its top 3.
    uint32_t ulRest = ulLen - ulAvail;
    return (ulFirst << ulRest) | (_bfWord(pbf, ulWord + 1) >> (32 - ulRest));
}

// Inverse of obfGetRange: the low ulLen bits of the value are stored with their most significant
// bit first.
void obfPutRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen, uint32_t ulValue)
{
    OASSERT(ulLen != 0);
    OASSERT(ulLen <= 32);
    uint32_t ulPos;
    if (ulLen == 0 || ulLen > 32 || !_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return;
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    // Bits above the length would land before the range.
    ulValue &= kMask[ulLen];
    // The value is merged with OR, which can only set bits, so the old contents must be cleared
    // first.
    _bfApplyRange(pbf, ulPos, ulLen, _bfOp::Clear);
    uint64_t ulWord = ulPos / 32;
    uint32_t ulAvail = 32 - (ulPos & 31);
    if (ulWord >= pbf->ulWordCount)
        return;
    if (ulLen <= ulAvail) {
        pbf->pulStorage[ulWord] |= ulValue << (ulAvail - ulLen);
        return;
    }
    uint32_t ulRest = ulLen - ulAvail;
    // The high part ends the first word and the low part starts the next. Writing 0xAB in 8 bits
    // at position 28 puts 0xA in the low 4 bits of word 0 and 0xB in the top 4 of word 1.
    pbf->pulStorage[ulWord] |= ulValue >> ulRest;
    if (ulWord + 1 < pbf->ulWordCount)
        pbf->pulStorage[ulWord + 1] |= ulValue << (32 - ulRest);
}

// Unlike obfGetRange and obfPutRange, the length here is bounded only by the field, not by 32.
void obfSetRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    OASSERT(ulLen != 0);
    uint32_t ulPos;
    if (ulLen == 0 || !_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return;
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    _bfApplyRange(pbf, ulPos, ulLen, _bfOp::Set);
}

void obfToggleRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    OASSERT(ulLen != 0);
    uint32_t ulPos;
    if (ulLen == 0 || !_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return;
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    _bfApplyRange(pbf, ulPos, ulLen, _bfOp::Toggle);
}

// The start is a position counted from 0, from which the field's first bit number is not
// subtracted; obfResize passes its old length this way.
void obfClearRange(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    OASSERT(ulLen != 0);
    OASSERT(ulBitStart + ulLen <= pbf->ulFieldLen);
    if (ulLen == 0 || (uint64_t)ulBitStart + ulLen > pbf->ulFieldLen)
        return;
    // Bits beyond the storage are clear already.
    _bfApplyRange(pbf, ulBitStart, ulLen, _bfOp::Clear);
}

// 1 when every bit of the range has the value.
static int _bfRangeIs(obf* pbf, uint32_t ulPos, uint32_t ulLen, bool boSet)
{
    int iResult = 1;
    _bfForRange(ulPos, ulLen, [&](uint64_t ulWord, uint32_t ulMask) {
        uint32_t ulBits = _bfWord(pbf, ulWord) & ulMask;
        // Words past the storage read as 0, so they fail a test for set bits and pass one for
        // clear bits. The first mismatch ends the walk.
        if (ulBits != (boSet ? ulMask : 0))
            iResult = 0;
        return iResult == 1;
    });
    return iResult;
}

// An empty or invalid range gives 0, so a 0 does not prove that some bit is clear.
int obfIsRangeSet(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    OASSERT(ulLen != 0);
    uint32_t ulPos;
    if (ulLen == 0 || !_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return 0;
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    return _bfRangeIs(pbf, ulPos, ulLen, true);
}

int obfIsRangeClear(obf* pbf, uint32_t ulBitStart, uint32_t ulLen)
{
    uint32_t ulPos;
    if (!_bfRange(pbf, ulBitStart, ulLen, &ulPos))
        return 0;
    // An empty range inside the field counts as clear, whereas obfIsRangeSet answers 0 for it.
    if (ulLen == 0)
        return 1;
    _bfCover(pbf, (uint64_t)ulPos + ulLen);
    return _bfRangeIs(pbf, ulPos, ulLen, false);
}

// The storage and its capacity are kept; only the contents go to 0.
void obfClearAll(obf* pbf)
{
    if (pbf->ulWordCount > 0)
        std::memset(pbf->pulStorage, 0, (size_t)pbf->ulWordCount * 4);
}

void obfSetAll(obf* pbf)
{
    _bfCover(pbf, (uint64_t)pbf->ulFieldLen - 1);
    // Only the field's own bits: spare bits stay 0 so that counts, inclusion
    // and equality see the field alone.
    uint64_t ulFieldWords = ((uint64_t)pbf->ulFieldLen - 1) / 32 + 1;
    // Storage may reach a word past the field, see obfGetRange; such words are zeroed, not set.
    for (uint64_t i = 0; i < pbf->ulWordCount; i++)
        pbf->pulStorage[i] = i < ulFieldWords ? 0xFFFFFFFFu : 0;
    // Clears the spare low bits of the field's last word. A length of 40 uses 2 words, and the
    // second becomes 0xFF000000.
    if (ulFieldWords <= pbf->ulWordCount)
        pbf->pulStorage[ulFieldWords - 1] &= ~kMask[ulFieldWords * 32 - pbf->ulFieldLen];
}

int obfIsEmpty(const obf* pbf)
{
    for (uint32_t i = 0; i < pbf->ulWordCount; i++)
        if (pbf->pulStorage[i] != 0)
            return 0;
    return 1;
}

// No masking is needed, because spare bits are kept 0 by the writers.
uint32_t obfGetNbSet(const obf* pbf)
{
    uint32_t ulCount = 0;
    for (uint32_t i = 0; i < pbf->ulWordCount; i++)
        ulCount += (uint32_t)std::popcount(pbf->pulStorage[i]);
    return ulCount;
}

// Copies by position: the lengths must match, but the starts are not compared, and the destination
// keeps its own start and flags.
void obfCopy(const obf* pbfSource, obf* pbfDest)
{
    OASSERT(pbfSource->ulFieldLen == pbfDest->ulFieldLen);
    if (pbfSource->ulFieldLen != pbfDest->ulFieldLen)
        return;
    // A longer destination is cleared first, since the copy below does not reach the words past
    // the source's storage.
    if (pbfDest->ulCapacity > pbfSource->ulCapacity)
        obfClearAll(pbfDest);
    else if (pbfDest->ulCapacity < pbfSource->ulCapacity)
        _bfCover(pbfDest, (uint64_t)pbfSource->ulCapacity - 1);
    uint32_t ulWords = pbfSource->ulWordCount < pbfDest->ulWordCount ? pbfSource->ulWordCount : pbfDest->ulWordCount;
    if (ulWords > 0)
        std::memcpy(pbfDest->pulStorage, pbfSource->pulStorage, (size_t)ulWords * 4);
}

// Gives 1 when every bit set in A is also set in B, so an empty A is included in any B of the same
// shape. B is not const because its storage may grow here.
int obfIsIncluded(const obf* pbfA, obf* pbfB)
{
    OASSERT(pbfA->ulFieldLen == pbfB->ulFieldLen);
    OASSERT(pbfA->ulStart == pbfB->ulStart);
    if (pbfA->ulFieldLen != pbfB->ulFieldLen || pbfA->ulStart != pbfB->ulStart)
        return 0;
    if (pbfA->ulCapacity > pbfB->ulCapacity)
        _bfCover(pbfB, (uint64_t)pbfA->ulCapacity - 1);
    uint32_t ulWords = pbfA->ulWordCount > pbfB->ulWordCount ? pbfA->ulWordCount : pbfB->ulWordCount;
    for (uint32_t i = 0; i < ulWords; i++) {
        uint32_t ulB = _bfWord(pbfB, i);
        // Adding A's bits to B changes nothing exactly when A has no bit of its own. A = 0110 with
        // B = 0111 passes; A = 1000 does not.
        if ((ulB | _bfWord(pbfA, i)) != ulB)
            return 0;
    }
    return 1;
}

int obfIsIntersect(const obf* pbfA, const obf* pbfB)
{
    OASSERT(pbfA->ulFieldLen == pbfB->ulFieldLen);
    if (pbfA->ulFieldLen != pbfB->ulFieldLen)
        return 0;
    // The shorter storage is enough: past it one operand is all 0, so no common bit can exist.
    uint32_t ulWords = pbfA->ulWordCount < pbfB->ulWordCount ? pbfA->ulWordCount : pbfB->ulWordCount;
    for (uint32_t i = 0; i < ulWords; i++)
        if ((pbfA->pulStorage[i] & pbfB->pulStorage[i]) != 0)
            return 1;
    return 0;
}

// Combines two fields of equal length and start word by word into the given result, or into a new
// one that the caller must destroy. Gives null on a mismatch or when memory runs out. The
// operation must give 0 for two zero words, because words beyond both operands are zeroed without
// calling it.
template <typename F>
static obf* _bfAlgebra(const obf* pbfA, const obf* pbfB, obf* pbfResult, F op)
{
    OASSERT(pbfA != NULL);
    OASSERT(pbfB != NULL);
    OASSERT(pbfA->ulFieldLen == pbfB->ulFieldLen);
    OASSERT(pbfA->ulStart == pbfB->ulStart);
    if (pbfA == nullptr || pbfB == nullptr || pbfA->ulFieldLen != pbfB->ulFieldLen || pbfA->ulStart != pbfB->ulStart)
        return nullptr;
    if (pbfResult == nullptr) {
        // A new result has the operands' start and is never deferred, whatever their flags.
        pbfResult = pbfA->ulStart != 0 ? obfCreateRange(pbfA->ulStart, pbfA->ulStart + pbfA->ulFieldLen - 1, 0)
                                       : obfCreate(pbfA->ulFieldLen);
        if (pbfResult == nullptr)
            return nullptr;
    }
    OASSERT(pbfResult->ulFieldLen == pbfA->ulFieldLen);
    if (pbfResult->ulFieldLen != pbfA->ulFieldLen)
        return nullptr;
    uint32_t ulWords = pbfA->ulWordCount > pbfB->ulWordCount ? pbfA->ulWordCount : pbfB->ulWordCount;
    if (pbfResult->ulWordCount < ulWords) {
        _bfCover(pbfResult, (uint64_t)ulWords * 32 - 1);
        if (pbfResult->ulWordCount < ulWords)
            return nullptr;
    }
    // The result may be A or B: each word is read before it is written.
    for (uint32_t i = 0; i < ulWords; i++)
        pbfResult->pulStorage[i] = op(_bfWord(pbfA, i), _bfWord(pbfB, i));
    // Beyond both operands every result bit is 0, whatever the result held.
    for (uint32_t i = ulWords; i < pbfResult->ulWordCount; i++)
        pbfResult->pulStorage[i] = 0;
    return pbfResult;
}

obf* obfOr(const obf* pbfA, const obf* pbfB, obf* pbfResult)
{
    return _bfAlgebra(pbfA, pbfB, pbfResult, [](uint32_t a, uint32_t b) { return a | b; });
}

obf* obfXOr(const obf* pbfA, const obf* pbfB, obf* pbfResult)
{
    return _bfAlgebra(pbfA, pbfB, pbfResult, [](uint32_t a, uint32_t b) { return a ^ b; });
}

obf* obfAnd(const obf* pbfA, const obf* pbfB, obf* pbfResult)
{
    return _bfAlgebra(pbfA, pbfB, pbfResult, [](uint32_t a, uint32_t b) { return a & b; });
}

// Keeps the bits of A that are not in B: 1100 and 1010 give 0100. Inverting B turns its spare bits
// to 1, but A's are 0, so the result's stay 0.
obf* obfNotImplie(const obf* pbfA, const obf* pbfB, obf* pbfResult)
{
    return _bfAlgebra(pbfA, pbfB, pbfResult, [](uint32_t a, uint32_t b) { return a & ~b; });
}

// Searches by position, not bit number, from ulStart inclusive. A start equal to the length is
// allowed and finds nothing, so a caller can go on from the last hit plus one. The output is
// written only when the result is 1.
int obfFindForward(const obf* pbf, uint32_t ulStart, int boValue, uint32_t* pulPosition)
{
    OASSERT(pbf != NULL);
    OASSERT(ulStart <= pbf->ulFieldLen);
    OASSERT(boValue == 0 || boValue == 1);
    if (pbf == nullptr || ulStart >= pbf->ulFieldLen)
        return 0;
    uint64_t ulPos = ulStart;
    while (ulPos < pbf->ulFieldLen) {
        uint64_t ulWord = ulPos / 32;
        // Beyond the storage every bit is 0: no 1 can follow.
        if (boValue && ulWord >= pbf->ulWordCount)
            return 0;
        uint32_t ulBits = _bfWord(pbf, ulWord);
        // Inverting lets one search for a 1 serve both values.
        if (!boValue)
            ulBits = ~ulBits;
        // Drops the bits before the start. In later words the offset is 0, so the mask keeps
        // everything.
        ulBits &= 0xFFFFFFFFu >> (ulPos & 31);
        uint64_t ulWordEnd = (ulWord + 1) * 32;
        // Inversion turned the spare bits past the field to 1; without this mask a search for 0
        // could report a position beyond the end.
        if (ulWordEnd > pbf->ulFieldLen)
            ulBits &= ~kMask[ulWordEnd - pbf->ulFieldLen];
        // The count of leading zeros is the offset in the word, because position 0 is the most
        // significant bit. It is meaningful only for a non-zero word.
        if (ulBits != 0) {
            *pulPosition = (uint32_t)(ulWord * 32 + (uint32_t)std::countl_zero(ulBits));
            return 1;
        }
        ulPos = ulWordEnd;
    }
    return 0;
}

// The picture of bits from the first bit number on, n bits, into the text.
static void _bfPicture(const obf* pbf, uint64_t ulBits, std::string& sText)
{
    if (pbf->ulStart != 0) {
        char acPrefix[24];
        std::snprintf(acPrefix, sizeof acPrefix, "(%ld)-", (long)pbf->ulStart);
        sText += acPrefix;
    }
    // A 64-bit counter, because the end may lie past the largest 32-bit number.
    for (uint64_t k = pbf->ulStart; k < (uint64_t)pbf->ulStart + ulBits; k++) {
        sText += obfGet(pbf, (uint32_t)k) ? '1' : '0';
        // The blank follows bit numbers divisible by 5, so a field starting at 0 shows bit 0
        // alone, then bits 1 to 5, 6 to 10 and so on.
        if (k % 5 == 0)
            sText += ' ';
    }
}

void obfDump(const obf* pbf, FILE* pfileOut)
{
    std::string sText;
    _bfPicture(pbf, pbf->ulFieldLen, sText);
    std::fputs(sText.c_str(), pfileOut);
}

void obfPrintServices(const obf* pbf, const char* pzcTraceWord)
{
    // A deferred field is shown only as far as its storage goes, which may be nothing at all or
    // slightly more than its length.
    uint64_t ulBits = (pbf->ulFlags & OBF_F_DEFERED) ? pbf->ulCapacity : pbf->ulFieldLen;
    std::string sText;
    sText.reserve(ulBits + ulBits / 5 + 40);
    _bfPicture(pbf, ulBits, sText);
    if (sText.empty())
        return;
    sText += '\n';
    // A trace record holds a few thousand characters; raw pieces join up again
    // in the trace file, so a picture of a large field arrives whole.
    constexpr size_t kPIECE = 2048;
    for (size_t ulOffset = 0; ulOffset < sText.size(); ulOffset += kPIECE) {
        size_t ulLen = sText.size() - ulOffset < kPIECE ? sText.size() - ulOffset : kPIECE;
        // The precision bounds each piece, which has no terminating zero of its own within the
        // text.
        omsgsTraceTo(pzcTraceWord, "%.*s", (int)ulLen, sText.c_str() + ulOffset);
    }
}

// Writes one line of iWidth characters, blanks included. When the width runs out first, the result
// is the number of the last bit written; when the field ends first, it is the number just past the
// field.
uint32_t obfDumpFixedRange(const obf* pbf, FILE* pfileOut, uint32_t ulBitStart, int iWidth)
{
    OASSERT(ulBitStart >= pbf->ulStart);
    uint64_t ulEnd = (uint64_t)pbf->ulStart + pbf->ulFieldLen;
    int iWritten = 0;
    uint64_t k = ulBitStart;
    for (; k < ulEnd; k++) {
        std::fputc(obfGet(pbf, (uint32_t)k) ? '1' : '0', pfileOut);
        if (++iWritten >= iWidth)
            return (uint32_t)k;
        if ((int32_t)k % 5 == 0) {
            std::fputc(' ', pfileOut);
            if (++iWritten >= iWidth)
                return (uint32_t)k;
        }
    }
    // The field ended early: blanks fill the line to its full width.
    for (; iWritten < iWidth; iWritten++)
        std::fputc(' ', pfileOut);
    return (uint32_t)k;
}
