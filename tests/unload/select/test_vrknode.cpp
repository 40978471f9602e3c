/*
 * Builds expression-tree nodes through the vrknode functions and checks their fields, value
 * buffers, copies and release. A node has a left and a right side, and what a side holds depends
 * on the node type: a value buffer, a column descriptor, a raw number, a converter or another
 * node. The status flags NODE_LEFT_NOT and NODE_RIGHT_NOT mark sides that cloning and destroying
 * must not treat as owned child nodes. Since a cloned constant borrows its source's buffer, tests
 * that clone constants destroy the copy before the source. Fixtures install a fixed clock or the
 * code-page service and take them away again after each test.
 */
#include "vrknode.h"

#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "olex.h"
#include "olist.h"
#include "vrkcol.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The bytes of a length-prefixed value buffer after its 16-bit length.
Bytes textOf(const VRKNODE* pnode, int iBytes)
{
    const auto* pc = static_cast<const unsigned char*>(pnode->left.pValue);
    // The caller gives the byte count because the prefix need not be in bytes: a graphic constant
    // of 6 bytes carries the prefix 3.
    return Bytes(pc + 2, pc + 2 + iBytes);
}

// Reads the prefix in host order, through memcpy because the buffer is untyped and need not be
// aligned for a 16-bit read.
int16_t prefixOf(const VRKNODE* pnode)
{
    int16_t is;
    std::memcpy(&is, pnode->left.pValue, 2);
    return is;
}

// A column reference over a fresh descriptor, as the parser makes one.
VRKNODE* makeVar(const char* pzcName, int32_t iNumeroDb2)
{
    VRKCOL* pcol =
        vrkcolCreate(ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850), 0, nullptr, COL_VAR);
    pcol->iNumeroDb2 = iNumeroDb2;
    // The status 0 leaves the descriptor to the node, so destroying the node is enough and callers
    // keep no separate pointer to release.
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, nullptr, 0, nullptr, nullptr);
}

// Never called; its address is a recognisable value for procEval, so that a clone can be checked
// for carrying the same pointer.
vrkevalValue* fakeEval(vrkeval*, VRKNODE*)
{
    return nullptr;
}

// With status 0 both operands belong to the new operator, and destroying the root releases them.
// Either may be null.
VRKNODE* makeOprt(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight)
{
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, pnodeRight, 0, nullptr, nullptr);
}

} // namespace

TEST(Vrknode, ConstantsKeepTheirTypeAndWholeValueAtTheEndsOfTheirRanges)
{
    // What the checks and the evaluator read of a constant: its control type,
    // its length and the value buffer in host order. The ends of each range
    // and a long DECIMAL catch a value stored narrower than its type.
    auto bytesOf = [](const auto& value) {
        const auto* pc = reinterpret_cast<const unsigned char*>(&value);
        return Bytes(pc, pc + sizeof value);
    };
    auto decimal = [](const char* pzcText, uint16_t usPrecision, uint16_t usScale) {
        odec* pdec = odecCreate();
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and
        // this lambda returns the decimal.
        EXPECT_EQ(odecInitFromFixed(pdec, pzcText, usPrecision, usScale), 0) << pzcText;
        return pdec;
    };
    // Takes the expected bytes from a second decimal built from the same text, which is destroyed
    // here. The decimals passed to vrknodeCreateDecimal are left to their nodes.
    auto decimalBytes = [&](const char* pzcText, uint16_t usPrecision, uint16_t usScale) {
        odec* pdec = decimal(pzcText, usPrecision, usScale);
        Bytes bytes = bytesOf(*pdec);
        odecDestroy(pdec);
        return bytes;
    };
    struct Case
    {
        const char* pzcName;
        VRKNODE* pnode;
        int16_t isAttr;
        uint16_t usCtrlType;
        // For DECIMAL the length packs the precision in the high byte and the scale in the low
        // one: (11,2) gives 0x0B02 and (31,0) gives 0x1F00. For the other types it is the size in
        // bytes.
        int32_t iLen;
        Bytes value;
    };
    // Each extreme would change visibly if narrowed: INT64_MIN cut to 32 bits becomes 0, and
    // DBL_MAX does not fit a float at all. The nodes are created while the array is initialised,
    // so they all exist before the first check runs.
    const Case cases[] = {
        {"INTEGER -7", vrknodeCreateInteger(-7, nullptr, nullptr), NODE_CTINT, NODE_T_INT, 4, bytesOf(int32_t{-7})},
        {"INTEGER min", vrknodeCreateInteger(INT32_MIN, nullptr, nullptr), NODE_CTINT, NODE_T_INT, 4,
         bytesOf(int32_t{INT32_MIN})},
        {"INTEGER max", vrknodeCreateInteger(INT32_MAX, nullptr, nullptr), NODE_CTINT, NODE_T_INT, 4,
         bytesOf(int32_t{INT32_MAX})},
        {"BIGINT min", vrknodeCreateBigint(INT64_MIN, nullptr, nullptr), NODE_CTBIG, NODE_T_BIG, 8,
         bytesOf(int64_t{INT64_MIN})},
        {"BIGINT max", vrknodeCreateBigint(INT64_MAX, nullptr, nullptr), NODE_CTBIG, NODE_T_BIG, 8,
         bytesOf(int64_t{INT64_MAX})},
        {"FLOAT max", vrknodeCreateFloat(DBL_MAX, nullptr, nullptr), NODE_CTFLT, NODE_T_FLT, 8, bytesOf(DBL_MAX)},
        {"FLOAT tiny", vrknodeCreateFloat(-DBL_MIN, nullptr, nullptr), NODE_CTFLT, NODE_T_FLT, 8, bytesOf(-DBL_MIN)},
        {"DECIMAL(11,2)", vrknodeCreateDecimal(decimal("-123.45", 11, 2), nullptr, nullptr), NODE_CTDEC, NODE_T_DEC,
         0x0B02, decimalBytes("-123.45", 11, 2)},
        {"DECIMAL(31,0)", vrknodeCreateDecimal(decimal("-9999999999999999999999999999999", 31, 0), nullptr, nullptr),
         NODE_CTDEC, NODE_T_DEC, 0x1F00, decimalBytes("-9999999999999999999999999999999", 31, 0)},
        {"NULL", vrknodeCreateNull(nullptr, nullptr), NODE_ATTR_NULL, NODE_T_NULL, 0, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        ASSERT_NE(c.pnode, nullptr);
        EXPECT_EQ(c.pnode->isTypeNoeud, NODE_CSTE);
        EXPECT_EQ(c.pnode->isAttr, c.isAttr);
        EXPECT_EQ(c.pnode->usCtrlType, c.usCtrlType);
        EXPECT_EQ(vrknodeGetLen(c.pnode), c.iLen);
        // Only NULL may be null; no constant is an IN list until one links it.
        EXPECT_EQ((c.pnode->usStatus & NODE_NULLABLE) != 0, c.usCtrlType == NODE_T_NULL);
        EXPECT_EQ(c.pnode->right.pnode, nullptr);
        // Only the NULL case expects no bytes, and for it the node must have no buffer at all
        // rather than an empty one.
        if (c.value.empty()) {
            EXPECT_EQ(c.pnode->left.pValue, nullptr);
            continue;
        }
        ASSERT_NE(c.pnode->left.pValue, nullptr);
        const auto* pc = static_cast<const unsigned char*>(c.pnode->left.pValue);
        EXPECT_EQ(Bytes(pc, pc + c.value.size()), c.value);
    }
    // Release has its own loop because the NULL case leaves the checking loop early with continue,
    // which would skip a destroy at the end of that body.
    for (const Case& c : cases)
        vrknodeDestroy(c.pnode);
}

TEST(Vrknode, SpanComesFromTheStartOfOneLocationAndTheEndOfAnother)
{
    const olexLocation first{3, 10, 3, 12, 0};
    const olexLocation last{4, 1, 70000 + 5, 22, 0};
    VRKNODE* pnode = vrknodeCreateInteger(1, &first, &last);
    EXPECT_EQ(pnode->isFirstLine, 3);
    EXPECT_EQ(pnode->isFirstColumn, 10);
    EXPECT_EQ(pnode->isLastLine, static_cast<int16_t>(70005));
    EXPECT_EQ(pnode->isLastColumn, 22);
    vrknodeDestroy(pnode);

    pnode = vrknodeCreateNull(nullptr, nullptr);
    // The OR of the four fields is 0 only if every one of them is 0, which is the span of a node
    // created without locations.
    EXPECT_EQ(pnode->isFirstLine | pnode->isFirstColumn | pnode->isLastLine | pnode->isLastColumn, 0);
    vrknodeDestroy(pnode);
}

TEST(Vrknode, LiteralsBecomeCharOrGraphicConstants)
{
    // Three double-byte characters: the node must report length 3 while its buffer holds all 6
    // bytes.
    const unsigned char acGraphic[] = {0x42, 0xC1, 0x42, 0xC2, 0x42, 0xC3};
    ochar* pcharGraphic = ocharCreateFromFixed(acGraphic, 6, 300);
    // These are the compiler's own character codes under an EBCDIC CCSID. That does no harm here,
    // since the constant must carry the bytes over unconverted and take only the CCSID and its
    // class from the string.
    ochar* pcharChar = ocharCreateFromFixed("ABC", 3, 37);
    ochar* pcharMixed = ocharCreateFromFixed("AB", 2, 930);
    // The 4 given at creation is not the text length: the constant must come out with length 0,
    // yet still have a buffer whose prefix can be read.
    ochar* pcharEmpty = ocharCreate(4, 850);

    struct Case
    {
        const ochar* pchar;
        int16_t isAttr;
        uint16_t usCtrlType;
        int16_t isLen;
        uint16_t usCcsid;
        // The class follows from the CCSID: 300 is double-byte, 37 and 850 are single-byte, and
        // 930 mixes both and counts as NODE_VBCS.
        uint16_t usClass;
        Bytes text;
    };
    const Case cases[] = {
        {pcharGraphic, NODE_CTGRA, NODE_T_GRA_CSTE, 3, 300, NODE_DBCS, Bytes(acGraphic, acGraphic + 6)},
        {pcharChar, NODE_CTCHR, NODE_T_CHN, 3, 37, NODE_SBCS, Bytes{'A', 'B', 'C'}},
        {pcharMixed, NODE_CTCHR, NODE_T_CHN, 2, 930, NODE_VBCS, Bytes{'A', 'B'}},
        {pcharEmpty, NODE_CTCHR, NODE_T_CHN, 0, 850, NODE_SBCS, Bytes{}},
    };
    for (const Case& c : cases) {
        VRKNODE* pnode = vrknodeCreateLitteral(c.pchar, nullptr, nullptr);
        ASSERT_NE(pnode, nullptr);
        EXPECT_EQ(pnode->isAttr, c.isAttr);
        EXPECT_EQ(pnode->usCtrlType, c.usCtrlType);
        EXPECT_EQ(pnode->usLen, c.isLen);
        EXPECT_EQ(prefixOf(pnode), c.isLen);
        EXPECT_EQ(textOf(pnode, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(pnode->usCcsid, c.usCcsid);
        EXPECT_EQ(pnode->usStatus & NODE_CLASS_MASK, c.usClass);
        vrknodeDestroy(pnode);
    }
    // The strings remain the test's to release; destroying the constants made from them does not
    // free them.
    ocharDestroy(pcharGraphic);
    ocharDestroy(pcharChar);
    ocharDestroy(pcharMixed);
    ocharDestroy(pcharEmpty);
}

TEST(Vrknode, LiteralTooLongForItsLengthFieldIsRefused)
{
    // 40000 exceeds 32767, the most a signed 16-bit length can hold; stored anyway it would read
    // back as -25536. The refusal is a null result, and the caller still has the string to free.
    std::string sText(40000, 'x');
    ochar* pchar = ocharCreateFromFixed(sText.data(), static_cast<int>(sText.size()), 850);
    EXPECT_EQ(vrknodeCreateLitteral(pchar, nullptr, nullptr), nullptr);
    ocharDestroy(pchar);
}

namespace {

// The instant that testClock hands out. Tests may move it between calls to find out whether the
// clock is read again.
timeval gtvClock;
int giClockReads = 0;

int testClock(timeval* ptv)
{
    // Counting the calls lets a test prove that an instant was reused, which equal values alone
    // would not show.
    giClockReads++;
    *ptv = gtvClock;
    return 0;
}

// Seconds of a local calendar time, so that the test holds in any time zone.
time_t localSeconds(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
{
    tm tmLocal{};
    // The tm fields count years from 1900 and months from 0, so November 2005 is stored as 105 and
    // 10.
    tmLocal.tm_year = iYear - 1900;
    tmLocal.tm_mon = iMonth - 1;
    tmLocal.tm_mday = iDay;
    tmLocal.tm_hour = iHour;
    tmLocal.tm_min = iMinute;
    tmLocal.tm_sec = iSecond;
    // A negative value makes mktime work out for itself whether daylight saving applies; 0 would
    // shift the result by an hour where it does.
    tmLocal.tm_isdst = -1;
    return mktime(&tmLocal);
}

class VrknodeCurrent : public testing::Test
{
protected:
    void SetUp() override
    {
        giClockReads = 0;
        gtvClock.tv_sec = localSeconds(2005, 11, 28, 9, 5, 7);
        // The microseconds have a leading zero once padded to six digits, 012345, so a conversion
        // that drops the padding is caught.
        gtvClock.tv_usec = 12345;
        vrknodeSetClock(testClock);
    }
    // Takes the test clock out again, so that nodes created by later tests do not depend on
    // gtvClock.
    void TearDown() override { vrknodeSetClock(nullptr); }
};

} // namespace

TEST_F(VrknodeCurrent, RegistersAreCastsOverPackedConstantsOfOneInstant)
{
    struct Case
    {
        int16_t isType;
        int16_t isOprt;
        uint16_t usCtrlType;
        Bytes value;
    };
    // Two decimal digits go into each byte, one per half: 2005-11-28 09:05:07.012345 becomes 20 05
    // 11 28 09 05 07 01 23 45 in hexadecimal. The date is the first 4 of these bytes and the time
    // the next 3.
    const Case cases[] = {
        {NODE_CTTST, NODE_TST_OP, NODE_T_TST, {0x20, 0x05, 0x11, 0x28, 0x09, 0x05, 0x07, 0x01, 0x23, 0x45}},
        {NODE_CTDTE, NODE_DTE_OP, NODE_T_DTE, {0x20, 0x05, 0x11, 0x28}},
        {NODE_CTTME, NODE_TME_OP, NODE_T_TME, {0x09, 0x05, 0x07}},
    };
    for (const Case& c : cases) {
        VRKNODE* pnode = vrknodeCreateCurrent(c.isType);
        ASSERT_NE(pnode, nullptr);
        // The register is a one-operand cast: the operator names the target type, the packed
        // constant hangs on its left and the right side stays null.
        EXPECT_TRUE(vrknodeIsOprt(pnode, c.isOprt));
        EXPECT_EQ(pnode->right.pnode, nullptr);
        const VRKNODE* pnodeCste = pnode->left.pnode;
        ASSERT_NE(pnodeCste, nullptr);
        EXPECT_EQ(pnodeCste->isTypeNoeud, NODE_CSTE);
        EXPECT_EQ(pnodeCste->isAttr, c.isType);
        EXPECT_EQ(pnodeCste->usCtrlType, c.usCtrlType);
        EXPECT_EQ(pnodeCste->usLen, static_cast<int16_t>(c.value.size()));
        // For these types the prefix counts bytes: 10, 4 and 3.
        EXPECT_EQ(prefixOf(pnodeCste), static_cast<int16_t>(c.value.size()));
        EXPECT_EQ(textOf(pnodeCste, static_cast<int>(c.value.size())), c.value);
        EXPECT_EQ(pnodeCste->isFirstLine | pnodeCste->isLastColumn | pnode->isFirstLine, 0);
        vrknodeDestroy(pnode);
        // Later registers of the process reuse the instant, whatever the clock says.
        gtvClock.tv_sec += 3600;
    }
    // The clock has moved by two hours before the TIME case, so a fresh read there would have
    // packed 11 05 07 instead of 09 05 07. The date stays the same at 10:05, so for that case this
    // count is what reveals a second read.
    EXPECT_EQ(giClockReads, 1);
}

TEST_F(VrknodeCurrent, AnotherTypeGivesABareConstant)
{
    // A type other than timestamp, date or time gets neither a cast operator nor a value buffer.
    VRKNODE* pnode = vrknodeCreateCurrent(NODE_CTINT);
    ASSERT_NE(pnode, nullptr);
    EXPECT_EQ(pnode->isTypeNoeud, NODE_CSTE);
    EXPECT_EQ(pnode->left.pValue, nullptr);
    vrknodeDestroy(pnode);
}

TEST(Vrknode, CloneOfAConstantSharesItsBufferAndOwnsNothing)
{
    ochar* pchar = ocharCreateFromFixed("HELLO", 5, 850);
    VRKNODE* pnode = vrknodeCreateLitteral(pchar, nullptr, nullptr);
    // The evaluator and the pad character are set by hand to values the clone can only have by
    // copying them.
    pnode->procEval = &fakeEval;
    pnode->usPadChar = 0x20;

    VRKNODE* pnodeCopy = vrknodeClone(pnode);
    ASSERT_NE(pnodeCopy, nullptr);
    EXPECT_EQ(pnodeCopy->left.pValue, pnode->left.pValue);
    // The copy keeps the source's flags and adds both NOT flags. Without them, destroying the copy
    // would free the buffer that the source still uses.
    EXPECT_EQ(pnodeCopy->usStatus, pnode->usStatus | NODE_LEFT_NOT | NODE_RIGHT_NOT);
    EXPECT_EQ(pnodeCopy->procEval, pnode->procEval);
    EXPECT_EQ(pnodeCopy->usPadChar, 0x20);
    EXPECT_EQ(pnodeCopy->usCtrlType, NODE_T_CHN);
    EXPECT_EQ(pnodeCopy->usCcsid, 850);

    // A copy of the copy shares the same buffer too.
    VRKNODE* pnodeCopy2 = vrknodeClone(pnodeCopy);
    EXPECT_EQ(pnodeCopy2->left.pValue, pnode->left.pValue);
    vrknodeDestroy(pnodeCopy2);
    vrknodeDestroy(pnodeCopy);
    // Reading the text after both copies are gone shows that their release left the shared buffer
    // alone.
    EXPECT_EQ(textOf(pnode, 5), (Bytes{'H', 'E', 'L', 'L', 'O'}));
    vrknodeDestroy(pnode);
    ocharDestroy(pchar);
    // Null is valid input for both calls: cloning it gives null and destroying it does nothing.
    EXPECT_EQ(vrknodeClone(nullptr), nullptr);
    vrknodeDestroy(nullptr);
}

TEST(Vrknode, CloneOfAColumnReferenceCopiesTheDescriptorWithoutItsExpression)
{
    VRKNODE* pnode = makeVar("A", 3);
    VRKCOL* pcol = pnode->left.pcolVal;
    // Gives the descriptor an expression and a default, so that the test can tell what the clone
    // leaves out from what it duplicates.
    pcol->pnodeExpression = vrknodeCreateInteger(1, nullptr, nullptr);
    pcol->pcharDefault = ocharCreateFromFixed("0", 1, 850);

    VRKNODE* pnodeCopy = vrknodeClone(pnode);
    ASSERT_NE(pnodeCopy, nullptr);
    VRKCOL* pcolCopy = pnodeCopy->left.pcolVal;
    ASSERT_NE(pcolCopy, nullptr);
    EXPECT_NE(pcolCopy, pcol);
    EXPECT_EQ(pcolCopy->pnodeExpression, nullptr);
    EXPECT_EQ(pcol->pnodeExpression->isTypeNoeud, NODE_CSTE);
    EXPECT_EQ(pcolCopy->iNumeroDb2, 3);
    // Differing pointers with equal content mean a deep copy of the name; a shared string would be
    // freed twice.
    EXPECT_NE(pcolCopy->pcharName, pcol->pcharName);
    EXPECT_EQ(ocharCompare(pcolCopy->pcharName, pcol->pcharName, ' '), 0);
    EXPECT_NE(pcolCopy->pcharDefault, pcol->pcharDefault);

    // The source goes first here, the reverse of the order for constants: a cloned reference owns
    // its descriptor and name and must outlive the original.
    vrknodeDestroy(pnode);
    EXPECT_EQ(std::string(ocharGetBuffer(pcolCopy->pcharName)), "A");
    vrknodeDestroy(pnodeCopy);
}

TEST(Vrknode, CloneOfATreeCopiesOperandsAndKeepsRawSides)
{
    // CHAR(A, 10): the length is a raw value on the right.
    VRKNODE* pnodeChar = vrknodeCreate(NODE_OPRT, NODE_CHR_OP, makeVar("A", 0), reinterpret_cast<void*>(uintptr_t{10}),
                                       NODE_RIGHT_NOT, nullptr, nullptr);
    // The right constant gets its buffer borrowed by the clone while the column below CHAR gets
    // its descriptor duplicated, so one tree covers both ways of copying.
    VRKNODE* pnodeTree = makeOprt(NODE_PLS_OP, pnodeChar, vrknodeCreateInteger(5, nullptr, nullptr));
    pnodeTree->usCtrlType = NODE_T_VINT;

    VRKNODE* pnodeCopy = vrknodeClone(pnodeTree);
    ASSERT_NE(pnodeCopy, nullptr);
    EXPECT_EQ(pnodeCopy->usCtrlType, NODE_T_VINT);
    ASSERT_NE(pnodeCopy->left.pnode, pnodeChar);
    EXPECT_EQ(pnodeCopy->left.pnode->right.ulValue, 10u);
    // The flag must travel with the raw 10. A copy without it would make a later clone or destroy
    // follow 10 as if it were a node address.
    EXPECT_EQ(pnodeCopy->left.pnode->usStatus, NODE_RIGHT_NOT);
    EXPECT_NE(pnodeCopy->left.pnode->left.pnode, pnodeChar->left.pnode);
    EXPECT_NE(pnodeCopy->right.pnode, pnodeTree->right.pnode);

    // The copy's constant shares the source's buffer: the source must outlive it,
    // so the copy goes first.
    int32_t i;
    std::memcpy(&i, pnodeCopy->right.pnode->left.pValue, 4);
    EXPECT_EQ(i, 5);
    vrknodeDestroy(pnodeCopy);
    // The source's column reference must still be readable once the copy has been released.
    EXPECT_EQ(pnodeChar->left.pnode->left.pcolVal->iNumeroDb2, 0);
    vrknodeDestroy(pnodeTree);
}

TEST(Vrknode, InListConstantsAreCopiedAndReleasedAlongTheirChain)
{
    // A IN (1, 2, ... 2000): a long list must neither leak nor nest calls deeply.
    VRKNODE* pnodeFirst = vrknodeCreateInteger(1, nullptr, nullptr);
    VRKNODE* pnodeLast = pnodeFirst;
    for (int i = 2; i <= 2000; i++) {
        // The constants of an IN list are chained through their right side, and a null right ends
        // the list.
        pnodeLast->right.pnode = vrknodeCreateInteger(i, nullptr, nullptr);
        pnodeLast = pnodeLast->right.pnode;
    }
    // The operator points only at the first constant; the other 1999 are reached, copied and freed
    // through the chain.
    VRKNODE* pnodeIn = makeOprt(NODE_IN_OP, makeVar("A", 0), pnodeFirst);

    VRKNODE* pnodeCopy = vrknodeClone(pnodeIn);
    ASSERT_NE(pnodeCopy, nullptr);
    int iCount = 0;
    for (const VRKNODE* p = pnodeCopy->right.pnode; p != nullptr; p = p->right.pnode) {
        int32_t i;
        std::memcpy(&i, p->left.pValue, 4);
        // The nth constant holds n, so this checks the order of the copied chain as well as its
        // values.
        EXPECT_EQ(i, ++iCount);
        EXPECT_TRUE(p->usStatus & NODE_LEFT_NOT);
    }
    EXPECT_EQ(iCount, 2000);
    // The copied constants borrow their buffers from pnodeIn, so the copy has to be destroyed
    // first.
    vrknodeDestroy(pnodeCopy);
    vrknodeDestroy(pnodeIn);
}

// The code-page service as start-up makes it for an en_US locale.
class VrknodeConversion : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
        // The service owns this record. Tests pass it on but never release it themselves; it goes
        // with the service in TearDown.
        ASSERT_EQ(ocnvftGetConverter(&pcached, nullptr, 37, 850), 0);
        ASSERT_NE(pcached, nullptr);
    }
    void TearDown() override
    {
        ocnvftDestroy(gpcnvft);
        // Clears the global so that nothing run later reaches the destroyed service through it.
        gpcnvft = nullptr;
    }

    // The cached record still converts: it was neither closed nor freed.
    void expectCachedUsable() const
    {
        ochar charIn, charOut;
        // The letters A and B in CCSID 37, which the 37 to 850 converter must turn into the ASCII
        // letters.
        const unsigned char acIn[] = {0xC1, 0xC2};
        EXPECT_EQ(ocharInitFromFixed(&charIn, acIn, 2, 37), 0);
        EXPECT_EQ(ocharInit(&charOut, 0, 850), 0);
        EXPECT_EQ(ocnvftUseConverter(pcached, &charIn, &charOut), 0);
        EXPECT_EQ(std::string(ocharGetBuffer(&charOut), 2), "AB");
        ocharDelete(&charIn);
        ocharDelete(&charOut);
    }

    pcnvftConverter* pcached = nullptr;
};

TEST_F(VrknodeConversion, NodeHoldsItsOwnCopyOfTheCachedConverter)
{
    VRKNODE* pnodeVar = makeVar("A", 0);
    // The conversion node takes its type from the operand but its CCSID from the target argument,
    // so VCHR in 37 must become VCHR in 850.
    pnodeVar->usCtrlType = NODE_T_VCHR;
    pnodeVar->usCcsid = 37;
    VRKNODE* pnode = vrknodeCreateConversion(pnodeVar, pcached, 850);
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(vrknodeIsOprt(pnode, NODE_CONVERSION_OP));
    EXPECT_EQ(pnode->left.pnode, pnodeVar);
    // The right side holds a converter record, not a child node, and the flag keeps tree walks
    // from following it as one.
    EXPECT_EQ(pnode->usStatus, NODE_RIGHT_NOT);
    EXPECT_EQ(pnode->usCtrlType, NODE_T_VCHR);
    EXPECT_EQ(pnode->usCcsid, 850);
    ASSERT_NE(pnode->right.pConverter, nullptr);
    EXPECT_NE(pnode->right.pConverter, pcached);
    // Copying the record alone would not be enough: if both shared one open handle, destroying the
    // node would close it for the cache too.
    EXPECT_NE(pnode->right.pConverter->pconvSrcToU, pcached->pconvSrcToU);

    // A unit's clone opens converters of its own again.
    VRKNODE* pnodeCopy = vrknodeClone(pnode);
    ASSERT_NE(pnodeCopy, nullptr);
    EXPECT_NE(pnodeCopy->right.pConverter, pnode->right.pConverter);
    EXPECT_NE(pnodeCopy->right.pConverter->pconvSrcToU, pnode->right.pConverter->pconvSrcToU);
    EXPECT_NE(pnodeCopy->right.pConverter->pconvUToTgt, pnode->right.pConverter->pconvUToTgt);

    ochar charIn, charOut;
    const unsigned char acIn[] = {0xC1};
    EXPECT_EQ(ocharInitFromFixed(&charIn, acIn, 1, 37), 0);
    EXPECT_EQ(ocharInit(&charOut, 0, 850), 0);
    // Beyond having different pointers, the clone's converter must really work: 0xC1 in CCSID 37
    // comes out as A.
    EXPECT_EQ(ocnvftUseConverter(pnodeCopy->right.pConverter, &charIn, &charOut), 0);
    EXPECT_EQ(std::string(ocharGetBuffer(&charOut), 1), "A");
    ocharDelete(&charIn);
    ocharDelete(&charOut);

    // Releasing both trees closes their copies only.
    vrknodeDestroy(pnodeCopy);
    vrknodeDestroy(pnode);
    expectCachedUsable();
}

TEST_F(VrknodeConversion, ReaimingReplacesTheConverterByAnotherCopy)
{
    VRKNODE* pnode = vrknodeCreateConversion(makeVar("A", 0), pcached, 850);
    ASSERT_NE(pnode, nullptr);
    pcnvftConverter* pcachedOther = nullptr;
    // Same source CCSID but another target, 819 in place of 850.
    ASSERT_EQ(ocnvftGetConverter(&pcachedOther, nullptr, 37, 819), 0);
    // The node must take a copy of the new record and let go of the one it held, so neither cached
    // converter ends up belonging to the tree.
    EXPECT_EQ(vrknodeSetConverter(pnode, pcachedOther), 0);
    EXPECT_NE(pnode->right.pConverter, pcachedOther);
    EXPECT_NE(pnode->right.pConverter->pconvUToTgt, pcachedOther->pconvUToTgt);
    vrknodeDestroy(pnode);
    expectCachedUsable();
}

TEST(Vrknode, IsOprtAndLengthRead)
{
    VRKNODE* pnodeOr = makeOprt(NODE_OR_OP, nullptr, nullptr);
    VRKNODE* pnodeCste = vrknodeCreateInteger(1, nullptr, nullptr);
    VRKNODE* pnodeVar = makeVar("A", 0);
    // Code 0 matches any operator, while another code must be equal to the node's own. Constants
    // and column references fail even with 0.
    EXPECT_TRUE(vrknodeIsOprt(pnodeOr, 0));
    EXPECT_TRUE(vrknodeIsOprt(pnodeOr, NODE_OR_OP));
    EXPECT_FALSE(vrknodeIsOprt(pnodeOr, NODE_AND_OP));
    EXPECT_FALSE(vrknodeIsOprt(pnodeCste, 0));
    EXPECT_FALSE(vrknodeIsOprt(pnodeVar, 0));

    // A LOB value reads its long length; others their 16-bit length, sign-extended.
    pnodeVar->usCtrlType = 0x2511;
    pnodeVar->ulLongLen = 1048576;
    // Both lengths are set to different values, so a read from the wrong field shows up as 12
    // instead of 1048576. Only the control type decides which one is used.
    pnodeVar->usLen = 12;
    EXPECT_EQ(vrknodeGetLen(pnodeVar), 1048576);
    pnodeVar->usCtrlType = NODE_T_VCHR;
    // Without sign extension this would come back as 65535.
    pnodeVar->usLen = -1;
    EXPECT_EQ(vrknodeGetLen(pnodeVar), -1);
    vrknodeDestroy(pnodeOr);
    vrknodeDestroy(pnodeCste);
    vrknodeDestroy(pnodeVar);
}

TEST(Vrknode, ListOfReferencesIsLinkedOnTheChosenSide)
{
    olist* plist = olistCreateRef(nullptr, nullptr);
    // An empty list has no first node, so the result is null.
    EXPECT_EQ(vrknodeCreateFromListRef(plist, NODE_RIGHT), nullptr);

    VRKNODE* apnode[3];
    for (auto& pnode : apnode) {
        pnode = vrknodeCreateInteger(0, nullptr, nullptr);
        // The items only refer to the nodes: destroying the list later leaves them alive, and the
        // test releases them through the chain.
        olistAppend(plist, olistCreateRefItem(plist, 0, pnode));
    }
    // Linking sets the side of each node but the last. Whatever already hangs on the last one
    // stays attached, so a caller wanting a closed chain must see that this side is null.
    VRKNODE* pnodeSentinel = vrknodeCreateNull(nullptr, nullptr);
    apnode[2]->right.pnode = pnodeSentinel; // the last node's own right stays

    EXPECT_EQ(vrknodeCreateFromListRef(plist, NODE_RIGHT), apnode[0]);
    EXPECT_EQ(apnode[0]->right.pnode, apnode[1]);
    EXPECT_EQ(apnode[1]->right.pnode, apnode[2]);
    EXPECT_EQ(apnode[2]->right.pnode, pnodeSentinel);
    // Linking the nodes does not take the items out of the list.
    EXPECT_EQ(plist->iItemCount, 3);
    olistDestroy(plist);
    vrknodeDestroy(apnode[0]); // the whole list hangs on the first
}

TEST(Vrknode, OperatorTablesGiveNamesAndSpellings)
{
    struct Case
    {
        int16_t isCode;
        const char* pzcName;
        const char* pzcMsg;
    };
    const Case cases[] = {
        {NODE_OR_OP, "NODE_OR_OP", "OR"},
        {NODE_MNSU_OP, "NODE_MNSU_OP", "-"},
        {NODE_DIFFTEMPS_OP, "NODE_DIFFTEMPS_OP", "DIFFTEMPS"},
        {232, "", ""},
        {252, "", ""},
        {NODE_LEFT_OP, "NODE_LEFT_OP", "LEFT()"},
        {NODE_GRA_OP, "NODE_GRA_OP", "GRAPHIC()"},
        {NODE_VARCHAR_OP, "NODE_VARCHAR_OP", "VARCHAR()"},
    };
    for (const Case& c : cases) {
        // Codes are multiples of 4, and the name table starts four slots earlier than the spelling
        // table to make room for the negative codes. Code 232 is therefore name 62, from (232 +
        // 16) / 4, but spelling 58. An entry added to or dropped from either table shifts all
        // those behind it.
        EXPECT_STREQ(gpzcNodeOprt[(c.isCode + 16) / 4], c.pzcName) << c.isCode;
        EXPECT_STREQ(gpzcNodeOprtMsg[c.isCode / 4], c.pzcMsg) << c.isCode;
    }
    // Slot 0 belongs to code -16, since (-16 + 16) / 4 = 0. The spelling table, indexed by code /
    // 4, has no place for such a code.
    EXPECT_STREQ(gpzcNodeOprt[0], "NODE_CONT_DUREE_OP");
}

TEST(Vrknode, PicturesNameTypesFlagsAndOperands)
{
    // An operator with both operands null, which printing and destroying have to accept.
    VRKNODE* pnodeLike = vrknodeCreate(NODE_OPRT, NODE_LIKE_ESCAPE_OP, nullptr, nullptr, 0, nullptr, nullptr);
    VRKNODE* pnodeCste = vrknodeCreateInteger(42, nullptr, nullptr);
    pnodeCste->usStatus |= NODE_VARIABLE_LENGTH | NODE_NULLABLE;
    VRKNODE* pnodeTree = makeOprt(NODE_AND_OP, pnodeCste, pnodeLike);

    FILE* pfile = std::tmpfile();
    // Printing starts at depth 0; the root's lines are expected to begin with 000 and those of its
    // operands with 001.
    vrknodePrint(pnodeTree, pfile, 0);
    std::fflush(pfile);
    // A stream open for both writing and reading must be flushed or repositioned before the
    // direction changes.
    std::rewind(pfile);
    std::string sText;
    // An int, because EOF has to stay distinct from every byte value.
    for (int c; (c = std::fgetc(pfile)) != EOF;)
        sText += static_cast<char>(c);
    std::fclose(pfile);

    // Each fragment is looked for on its own, so the order and spacing between them are free, but
    // the spelling must match the printed text exactly.
    for (const char* pzc : {"NODE_AND_OP", "NODE_CTINT", "NODE_T_INT", "VARIABLE_LENGHT NULLABLE", "= 42", "000 left",
                            "001 node", "000 <------ right"})
        EXPECT_NE(sText.find(pzc), std::string::npos) << pzc;
    vrknodeDestroy(pnodeTree);
}

TEST(VrknodeDeath, ReadingAMissingNodeIsAnInternalError)
{
    // The call runs in a child process that has to die with this text in its error output. The
    // text is the asserted condition itself, so renaming the parameter in vrknodeIsOprt or
    // vrknodeGetLen means changing it here.
    EXPECT_DEATH(vrknodeIsOprt(nullptr, 0), "pnode != NULL");
    EXPECT_DEATH(vrknodeGetLen(nullptr), "pnode != NULL");
}
