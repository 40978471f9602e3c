/*
 * Tests a bit field module bit by bit: numbering, storage that grows on demand, ranges, set
 * algebra, searching, text pictures and asserted preconditions. Many cases compare the raw storage
 * words as well as the answers of the getters, because stray bits past the field's end would not
 * show otherwise. In the tests of deferred fields the order of calls matters, as touching a bit
 * changes the word count that later lines expect. The trace test runs on the clean message module
 * of OmsgsTest and compares the printed file with the picture from obfDump.
 */
#include "obf.h"
#include "stream_capture.h"

#include "omsgs_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr skips the deleter for null, which matters because obfDestroy asserts that its
// argument is not null.
struct BfDeleter
{
    void operator()(obf* pbf) const { obfDestroy(pbf); }
};
using BfPtr = std::unique_ptr<obf, BfDeleter>;

// Copies the storage as it is, including bits past the field's end in the last word and any word
// added by growth.
std::vector<uint32_t> wordsOf(const obf* pbf)
{
    return std::vector<uint32_t>(pbf->pulStorage, pbf->pulStorage + pbf->ulWordCount);
}

// The bits go through obfSet, so each number must lie below ulLen.
BfPtr fieldWith(uint32_t ulLen, std::initializer_list<uint32_t> bits)
{
    BfPtr pbf(obfCreate(ulLen));
    for (uint32_t b : bits)
        obfSet(pbf.get(), b);
    return pbf;
}

} // namespace

TEST(Obf, BitZeroIsTheTopBitOfWordZero)
{
    BfPtr pbf = fieldWith(40, {0, 33});
    // Bit 33 is the second bit of word 1, hence 0x80000000 >> 1.
    EXPECT_EQ(wordsOf(pbf.get()), (std::vector<uint32_t>{0x80000000, 0x40000000}));
    EXPECT_EQ(obfGetNbSet(pbf.get()), 2u);
    EXPECT_EQ(obfGet(pbf.get(), 33), 1);
    EXPECT_EQ(obfGet(pbf.get(), 32), 0);
    EXPECT_EQ(obfGet(pbf.get(), 40), 0); // outside the field
    obfToggle(pbf.get(), 33);
    obfPut(pbf.get(), 39, 1);
    obfPut(pbf.get(), 0, 0);
    // Bit 39 is position 7 of word 1: 0x80000000 >> 7 is 0x01000000.
    EXPECT_EQ(wordsOf(pbf.get()), (std::vector<uint32_t>{0, 0x01000000}));
    obfClear(pbf.get(), 39);
    EXPECT_EQ(obfIsEmpty(pbf.get()), 1);
}

TEST(Obf, DeferredFieldGrowsToTheBitTouched)
{
    BfPtr pbf(obfCreateDefered(4096, 0x4));
    EXPECT_EQ(pbf->pulStorage, nullptr);
    // The caller's 0x4 is kept and the deferred flag 0x1 is added.
    EXPECT_EQ(pbf->ulFlags, 0x5u);
    EXPECT_EQ(obfGetSize(pbf.get()), 4096u);
    // Single reads must not grow the field: after them, setting bit 100 leaves just 100 / 32 + 1 =
    // 4 words, or a capacity of 128 bits.
    for (uint32_t b = 0; b < 4096; b++)
        ASSERT_EQ(obfGet(pbf.get(), b), 0) << b;
    EXPECT_EQ(obfIsEmpty(pbf.get()), 1);
    EXPECT_EQ(obfGetNbSet(pbf.get()), 0u);
    obfSet(pbf.get(), 100);
    EXPECT_EQ(pbf->ulWordCount, 4u);
    EXPECT_EQ(pbf->ulCapacity, 128u);
    EXPECT_EQ(obfGet(pbf.get(), 100), 1);
    obfSetRange(pbf.get(), 128, 32); // one past the range: ends at a word end, takes one more word
    EXPECT_EQ(pbf->ulWordCount, 6u);
    // The end, 4000 + 8, lies in word 125, so 126 words are needed.
    EXPECT_EQ(obfGetRange(pbf.get(), 4000, 8), 0u);
    EXPECT_EQ(pbf->ulWordCount, 126u); // reading a range grows too
}

TEST(Obf, RangesSpanWords)
{
    BfPtr pbf(obfCreate(96));
    obfSetRange(pbf.get(), 30, 40);
    // Bits 30 to 69: the last two of word 0, all of word 1 and the first six of word 2.
    EXPECT_EQ(wordsOf(pbf.get()), (std::vector<uint32_t>{0x00000003, 0xFFFFFFFF, 0xFC000000}));
    EXPECT_EQ(obfGetRange(pbf.get(), 30, 4), 15u);
    EXPECT_EQ(obfIsRangeSet(pbf.get(), 30, 40), 1);
    EXPECT_EQ(obfIsRangeSet(pbf.get(), 29, 40), 0);
    EXPECT_EQ(obfIsRangeClear(pbf.get(), 70, 26), 1);
    EXPECT_EQ(obfIsRangeClear(pbf.get(), 0, 31), 0);
    // An empty range counts as clear even though bit 50 is set.
    EXPECT_EQ(obfIsRangeClear(pbf.get(), 50, 0), 1);
    // Bits 16 to 29 are clear and 30 to 47 set: 14 zeros, then 18 ones.
    EXPECT_EQ(obfGetRange(pbf.get(), 16, 32), 0x0003FFFFu);
    obfToggleRange(pbf.get(), 28, 8);
    // The toggle set bits 28 and 29 and cleared 30 to 35. Bits 24 to 39 now read 0000 1100 0000
    // 1111.
    EXPECT_EQ(obfGetRange(pbf.get(), 24, 16), 0x0C0Fu);
    obfClearRange(pbf.get(), 0, 96);
    EXPECT_EQ(obfIsEmpty(pbf.get()), 1);
}

// Each case starts from an empty 64-bit field, so any bit written outside the range shows in the
// words. In the first, 0xA5 is split: A fills the last four bits of word 0 and 5 the first four of
// word 1.
TEST(Obf, PutRangeWritesOnlyItsBits)
{
    struct Case
    {
        uint32_t ulStart, ulLen, ulValue;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {28, 8, 0xA5, {0x0000000A, 0x50000000}},
        {0, 32, 0x12345678, {0x12345678, 0}},
        {32, 32, 0xFFFFFFFF, {0, 0xFFFFFFFF, 0}}, // ends at the storage's end: one more word
        {4, 4, 0x3, {0x03000000, 0}},
        {28, 4, 0xFF, {0x0000000F, 0}}, // value wider than the range: bit 27 stays clear
    };
    for (const Case& c : cases) {
        BfPtr pbf(obfCreate(64));
        obfPutRange(pbf.get(), c.ulStart, c.ulLen, c.ulValue);
        EXPECT_EQ(wordsOf(pbf.get()), c.words) << c.ulStart << "+" << c.ulLen;
        // Length 32 needs its own mask, since shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(obfGetRange(pbf.get(), c.ulStart, c.ulLen), c.ulValue & (c.ulLen == 32 ? ~0u : (1u << c.ulLen) - 1));
    }
    BfPtr pbf(obfCreate(64));
    obfSetAll(pbf.get());
    obfPutRange(pbf.get(), 30, 4, 0x6);
    // On a full field the zeros must be written as well: 0110 at bit 30 clears bits 30 and 33 and
    // leaves 31 and 32 set.
    EXPECT_EQ(wordsOf(pbf.get()), (std::vector<uint32_t>{0xFFFFFFFD, 0xBFFFFFFF}));
}

TEST(Obf, SetAllSetsTheFieldAndNothingBeyond)
{
    BfPtr pbf(obfCreateDefered(40, 0));
    obfSetAll(pbf.get());
    // 40 bits fill word 0 and the top 8 of word 1.
    EXPECT_EQ(wordsOf(pbf.get()), (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000}));
    EXPECT_EQ(obfGetNbSet(pbf.get()), 40u);
    BfPtr pbfRange(obfCreate(40));
    obfSetRange(pbfRange.get(), 0, 40);
    // Inclusion in both directions means that the two fields hold the same bits, although one was
    // set whole and the other by range.
    EXPECT_EQ(obfIsIncluded(pbf.get(), pbfRange.get()), 1);
    EXPECT_EQ(obfIsIncluded(pbfRange.get(), pbf.get()), 1);
    uint32_t ulPos = 77;
    // The last word has 24 clear bits past the field. The search must not report them, and it
    // leaves ulPos alone when nothing is found.
    EXPECT_EQ(obfFindForward(pbf.get(), 0, 0, &ulPos), 0);
    EXPECT_EQ(ulPos, 77u);
    obfClearAll(pbf.get());
    EXPECT_EQ(obfIsEmpty(pbf.get()), 1);
}

TEST(Obf, ResizeClearsBitsPastTheOldEnd)
{
    BfPtr pbf(obfCreate(40));
    obfSetRange(pbf.get(), 0, 40);
    obfResize(pbf.get(), 10);
    EXPECT_EQ(obfGetSize(pbf.get()), 10u);
    EXPECT_EQ(obfGetNbSet(pbf.get()), 10u);
    // Growing back to 40 must not bring back the bits 10 to 39 that the shrink cut off.
    obfResize(pbf.get(), 40);
    EXPECT_EQ(obfGetNbSet(pbf.get()), 10u);
    EXPECT_EQ(obfIsRangeClear(pbf.get(), 10, 30), 1);
    obfResize(pbf.get(), 100);
    EXPECT_EQ(pbf->ulWordCount, 4u);
    BfPtr pbfDeferred(obfCreateDefered(50, 0));
    obfResize(pbfDeferred.get(), 70);
    // 70 bits round up to three words, or 96 bits.
    EXPECT_EQ(pbfDeferred->ulCapacity, 96u);
    EXPECT_EQ(obfIsEmpty(pbfDeferred.get()), 1);
}

// A field for the numbers 5 to 14 stores number 5 as its first bit, so 14 is position 9. Setting
// and getting use the numbers, whereas obfFindForward takes and returns positions.
TEST(Obf, RangedFieldNumbersBitsFromItsStart)
{
    BfPtr pbf(obfCreateRange(5, 14, 0x4));
    EXPECT_EQ(obfGetSize(pbf.get()), 10u);
    // Here the caller's 0x4 does not survive, unlike in obfCreateDefered; only the mark of a
    // ranged field remains.
    EXPECT_EQ(pbf->ulFlags, 0x2u);
    obfSet(pbf.get(), 5);
    obfSet(pbf.get(), 14);
    EXPECT_EQ(wordsOf(pbf.get()), std::vector<uint32_t>{0x80400000});
    EXPECT_EQ(obfGet(pbf.get(), 4), 0);
    EXPECT_EQ(obfGetRange(pbf.get(), 13, 2), 1u);
    uint32_t ulPos;
    // Starting at position 1 skips bit number 5, which sits at position 0.
    EXPECT_EQ(obfFindForward(pbf.get(), 1, 1, &ulPos), 1);
    EXPECT_EQ(ulPos, 9u); // a position: bit number 14
    BfPtr pbfDeferred(obfCreateRange(100, 199, OBF_F_DEFERED));
    EXPECT_EQ(pbfDeferred->ulFlags, 0x3u);
    EXPECT_EQ(pbfDeferred->ulWordCount, 0u);
}

// Bits 1 and 69 are common to both fields, 33 is only in A and 2 only in B, so each operation
// gives a different result.
TEST(Obf, SetAlgebraIntoNewOrExistingFields)
{
    BfPtr pbfA = fieldWith(70, {1, 33, 69});
    BfPtr pbfB = fieldWith(70, {1, 2, 69});
    BfPtr pbfOr(obfOr(pbfA.get(), pbfB.get(), nullptr));
    ASSERT_NE(pbfOr, nullptr);
    EXPECT_EQ(wordsOf(pbfOr.get()), (std::vector<uint32_t>{0x60000000, 0x40000000, 0x04000000}));
    BfPtr pbfXor(obfXOr(pbfA.get(), pbfB.get(), nullptr));
    EXPECT_EQ(wordsOf(pbfXor.get()), (std::vector<uint32_t>{0x20000000, 0x40000000, 0}));
    BfPtr pbfNot(obfNotImplie(pbfA.get(), pbfB.get(), nullptr));
    EXPECT_EQ(wordsOf(pbfNot.get()), (std::vector<uint32_t>{0, 0x40000000, 0}));
    // The result may go into an operand, and the pointer returned is that same field. From here on
    // pbfA holds only bits 1 and 69, which the checks below rely on.
    EXPECT_EQ(obfAnd(pbfA.get(), pbfB.get(), pbfA.get()), pbfA.get());
    EXPECT_EQ(wordsOf(pbfA.get()), (std::vector<uint32_t>{0x40000000, 0, 0x04000000}));
    EXPECT_EQ(obfIsIntersect(pbfA.get(), pbfB.get()), 1);
    EXPECT_EQ(obfIsIntersect(pbfXor.get(), pbfA.get()), 0);
    // True when the first field lies within the second: {1, 69} is part of {1, 2, 69}, but not the
    // other way round.
    EXPECT_EQ(obfIsIncluded(pbfA.get(), pbfB.get()), 1);
    EXPECT_EQ(obfIsIncluded(pbfB.get(), pbfA.get()), 0);

    BfPtr pbfRangeA(obfCreateRange(10, 19, 0));
    BfPtr pbfRangeB(obfCreateRange(10, 19, 0));
    obfSet(pbfRangeB.get(), 12);
    BfPtr pbfRangeOr(obfOr(pbfRangeA.get(), pbfRangeB.get(), nullptr));
    // A new result takes over the operands' start, so bit 12 keeps its number.
    EXPECT_EQ(pbfRangeOr->ulStart, 10u);
    EXPECT_EQ(obfGet(pbfRangeOr.get(), 12), 1);
}

// The operands have storage for only a word or two, while the result starts with all 4096 bits
// set. The words that neither operand has must be cleared, or the count would not be 2.
TEST(Obf, SetAlgebraClearsResultWordsBeyondBothOperands)
{
    BfPtr pbfA(obfCreateDefered(4096, 0));
    BfPtr pbfB(obfCreateDefered(4096, 0));
    obfSet(pbfA.get(), 3);
    obfSet(pbfB.get(), 40);
    BfPtr pbfResult(obfCreate(4096));
    obfSetAll(pbfResult.get());
    obfOr(pbfA.get(), pbfB.get(), pbfResult.get());
    EXPECT_EQ(obfGetNbSet(pbfResult.get()), 2u);
    EXPECT_EQ(obfGet(pbfResult.get(), 40), 1);
    EXPECT_EQ(obfGet(pbfResult.get(), 4095), 0);
}

TEST(Obf, CopyMatchesTheSourceWhateverTheStorage)
{
    BfPtr pbfSource(obfCreateDefered(300, 0));
    obfSet(pbfSource.get(), 10);
    // The target has more storage than the source; its bit 299 lies past the source's words and
    // must still go.
    BfPtr pbfBigger = fieldWith(300, {5, 299});
    obfCopy(pbfSource.get(), pbfBigger.get());
    EXPECT_EQ(obfGetNbSet(pbfBigger.get()), 1u);
    EXPECT_EQ(obfGet(pbfBigger.get(), 10), 1);
    BfPtr pbfSmaller(obfCreateDefered(300, 0));
    obfSet(pbfSource.get(), 250);
    // The other way round: the target has no storage yet and must grow to the source's 8 words, as
    // bit 250 lies in word 7.
    obfCopy(pbfSource.get(), pbfSmaller.get());
    EXPECT_EQ(pbfSmaller->ulCapacity, pbfSource->ulCapacity);
    EXPECT_EQ(wordsOf(pbfSmaller.get()), wordsOf(pbfSource.get()));
}

TEST(Obf, CloneIsIndependent)
{
    BfPtr pbf = fieldWith(50, {7});
    BfPtr pbfClone(obfClone(pbf.get()));
    obfSet(pbfClone.get(), 8);
    EXPECT_EQ(obfGet(pbf.get(), 8), 0);
    EXPECT_EQ(obfGet(pbfClone.get(), 7), 1);
    BfPtr pbfDeferred(obfCreateDefered(50, 0));
    BfPtr pbfDeferredClone(obfClone(pbfDeferred.get()));
    // Cloning a field without storage allocates none.
    EXPECT_EQ(pbfDeferredClone->pulStorage, nullptr);
    EXPECT_EQ(obfClone(nullptr), nullptr);
}

TEST(Obf, FindForwardFromAPosition)
{
    struct Case
    {
        uint32_t ulLen;
        std::initializer_list<uint32_t> bits;
        uint32_t ulFrom;
        int boValue;
        int iFound;
        uint32_t ulPos;
    };
    // The start bit itself is examined: from 40, value 1 is found at 40 and value 0 at 41.
    // Starting at the length is allowed and finds nothing. The 37- and 20-bit fields end within a
    // word, where the search must stop at the field's end.
    const Case cases[] = {
        {64, {40}, 0, 1, 1, 40},   {64, {40}, 41, 1, 0, 0},  {64, {40}, 40, 0, 1, 41},      {64, {40}, 64, 1, 0, 0},
        {64, {40}, 64, 0, 0, 0},   {64, {40}, 40, 1, 1, 40}, {200, {3, 150}, 4, 1, 1, 150}, {200, {199}, 0, 1, 1, 199},
        {200, {}, 190, 0, 1, 190}, {37, {}, 36, 1, 0, 0},    {20, {5}, 6, 1, 0, 0},         {20, {}, 19, 0, 1, 19},
    };
    for (const Case& c : cases) {
        BfPtr pbf = fieldWith(c.ulLen, c.bits);
        uint32_t ulPos = 12345;
        EXPECT_EQ(obfFindForward(pbf.get(), c.ulFrom, c.boValue, &ulPos), c.iFound)
            << c.ulLen << " from " << c.ulFrom << " value " << c.boValue;
        // A failed search must leave the caller's variable as it was.
        EXPECT_EQ(ulPos, c.iFound ? c.ulPos : 12345u);
    }
    BfPtr pbfAllSet(obfCreate(200));
    obfSetRange(pbfAllSet.get(), 0, 200);
    uint32_t ulPos;
    EXPECT_EQ(obfFindForward(pbfAllSet.get(), 0, 0, &ulPos), 0);
    obfClear(pbfAllSet.get(), 170);
    // The only clear bit lies behind five full words that the search has to pass.
    EXPECT_EQ(obfFindForward(pbfAllSet.get(), 1, 0, &ulPos), 1);
    EXPECT_EQ(ulPos, 170u);
    // A field without storage reads as all clear: value 1 is nowhere, and value 0 is right at the
    // start position.
    BfPtr pbfDeferred(obfCreateDefered(5000, 0));
    EXPECT_EQ(obfFindForward(pbfDeferred.get(), 0, 1, &ulPos), 0);
    EXPECT_EQ(obfFindForward(pbfDeferred.get(), 4321, 0, &ulPos), 1);
    EXPECT_EQ(ulPos, 4321u);
}

TEST(ObfDump, OneLineWithABlankAfterEveryFifthBit)
{
    BfPtr pbf = fieldWith(12, {0, 11});
    // The blank follows each bit whose number is divisible by 5, so the first group is bit 0
    // alone, then 1 to 5.
    EXPECT_EQ(captureStream([&](FILE* pfile) { obfDump(pbf.get(), pfile); }), "1 00000 00000 1");
    BfPtr pbfRange(obfCreateRange(3, 7, 0));
    obfSet(pbfRange.get(), 5);
    // Grouping goes by bit number, not position: 3, 4 and 5 stand before the blank, 6 and 7 after
    // it.
    EXPECT_EQ(captureStream([&](FILE* pfile) { obfDump(pbfRange.get(), pfile); }), "(3)-001 00");
}

TEST(ObfDump, FixedRangeKeepsItsWidth)
{
    BfPtr pbf = fieldWith(12, {0, 11});
    struct Case
    {
        uint32_t ulFrom;
        int iWidth;
        const char* pzcText;
        uint32_t ulStop;
    };
    // The width counts the blanks too. If it runs out first, the last bit printed is returned:
    // width 4 shows bits 0 to 2 and gives 2. At the field's end the text is padded and the length
    // 12 returned. A width of 0 or less still prints one bit.
    const Case cases[] = {
        {0, 20, "1 00000 00000 1     ", 12},
        {0, 4, "1 00", 2},
        {0, 7, "1 00000", 5},
        {3, 0, "0", 3},
        {11, -5, "1", 11},
        {12, 3, "   ", 12},
    };
    for (const Case& c : cases) {
        uint32_t ulStop = 0;
        std::string text =
            captureStream([&](FILE* pfile) { ulStop = obfDumpFixedRange(pbf.get(), pfile, c.ulFrom, c.iWidth); });
        EXPECT_EQ(text, c.pzcText) << c.ulFrom << "/" << c.iWidth;
        EXPECT_EQ(ulStop, c.ulStop) << c.ulFrom << "/" << c.iWidth;
    }
}

using ObfTrace = OmsgsTest;

TEST_F(ObfTrace, PictureReachesTheTraceWholeWithALineFeed)
{
    char acSelection[] = "$TS ";
    ASSERT_EQ(omsgsInitTraceSelection(acSelection), 0);
    std::string sPath = openPrintOutput();
    BfPtr pbf = fieldWith(12, {0, 11});
    obfPrintServices(pbf.get(), "$TS");
    // This service is not selected, so the expected file has no line for it.
    obfPrintServices(pbf.get(), "$OTHER");
    BfPtr pbfDeferred(obfCreateDefered(4096, 0));
    obfSet(pbfDeferred.get(), 1);
    obfPrintServices(pbfDeferred.get(), "$TS"); // the storage's 32 bits only
    // Large enough that a picture cut short on its way to the trace would differ from obfDump's.
    BfPtr pbfLarge = fieldWith(20000, {0, 9999, 19999});
    obfPrintServices(pbfLarge.get(), "$TS");
    std::string sLarge = captureStream([&](FILE* pfile) { obfDump(pbfLarge.get(), pfile); });
    EXPECT_EQ(readFile(sPath), "1 00000 00000 1\n"
                               "0 10000 00000 00000 00000 00000 00000 0\n" +
                                   sLarge + "\n");
}

// The patterns are regular expressions matched against the asserted expression, so + and | are
// escaped, and rewording an assertion in the module means changing them here. Most cases step just
// past a limit: 4 and 15 around the range 5 to 14, or 33 bits where the result holds 32.
TEST(ObfDeath, InvariantsAreAsserted)
{
    BfPtr pbf(obfCreateRange(5, 14, 0));
    EXPECT_DEATH(obfSet(pbf.get(), 4), "ulBitNumber >= pbf->ulStart");
    EXPECT_DEATH(obfSet(pbf.get(), 15), "ulBitNumber < pbf->ulFieldLen");
    EXPECT_DEATH(obfSetRange(pbf.get(), 5, 0), "ulLen != 0");
    EXPECT_DEATH(obfSetRange(pbf.get(), 10, 6), "ulBitStart \\+ ulLen <= pbf->ulFieldLen");
    EXPECT_DEATH(obfGetRange(pbf.get(), 4, 2), "ulBitStart >= pbf->ulStart");
    BfPtr pbfWide(obfCreate(100));
    EXPECT_DEATH(obfGetRange(pbfWide.get(), 0, 33), "ulLen <= 32");
    EXPECT_DEATH(obfCreateRange(5, 4, 0), "ulFieldStart <= ulFieldEnd");
    EXPECT_DEATH(obfDestroy(nullptr), "pbfToDestroy != NULL");
    BfPtr pbfOther(obfCreate(99));
    EXPECT_DEATH(obfCopy(pbfWide.get(), pbfOther.get()), "pbfSource->ulFieldLen == pbfDest->ulFieldLen");
    EXPECT_DEATH(obfOr(pbfWide.get(), pbfOther.get(), nullptr), "pbfA->ulFieldLen == pbfB->ulFieldLen");
    EXPECT_DEATH(obfIsIncluded(pbfWide.get(), pbfOther.get()), "pbfA->ulFieldLen == pbfB->ulFieldLen");
    uint32_t ulPos;
    // 101 is the first forbidden start for 100 bits; the length itself is still allowed.
    EXPECT_DEATH(obfFindForward(pbfWide.get(), 101, 1, &ulPos), "ulStart <= pbf->ulFieldLen");
    EXPECT_DEATH(obfFindForward(pbfWide.get(), 0, 2, &ulPos), "boValue == 0 \\|\\| boValue == 1");
    EXPECT_DEATH(obfDumpFixedRange(pbf.get(), stderr, 4, 10), "ulBitStart >= pbf->ulStart");
}
