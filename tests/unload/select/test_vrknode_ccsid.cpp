#include "node_build.h"
#include "vrknode_check.h"
#include "vrknode_int.h"
#include "vrknode_func.h"
#include "vrknode_func_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "syscolumn.h"

#include "ochaine.h"
#include "ocnvft.h"
#include "olist.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkdyacc.h"

#include <gtest/gtest.h>

#include <string>

// Checks a tree through the framework's walk, then settles its code pages.
static uint32_t checkAndResolve(VRKNODE* pnode)
{
    uint32_t rc = _vrknodeCheckExpression(pnode, nullptr);
    if (rc == 0)
        _vrknodeResolveConversion(pnode, &rc);
    return rc;
}

using Bytes = std::vector<uint8_t>;

class VrknodeCcsid : public CodePageService
{};

TEST_F(VrknodeCcsid, ConstantAgainstColumnIsConvertedInPlace)
{
    VRKNODE* pnodeConst = nodeLit("AB 1");
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 10, 37), pnodeConst));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    // Same node, no conversion above it: the text is EBCDIC now.
    ASSERT_EQ(tree->right.pnode, pnodeConst);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{0xC1, 0xC2, 0x40, 0xF1}));
    EXPECT_EQ(pnodeConst->usCcsid, 37);
    EXPECT_EQ(tree->usCcsid, 0);
    EXPECT_EQ(tree->usPadChar, 0x40);
    EXPECT_EQ(tree->left.pnode->isTypeNoeud, NODE_VAR);
}

TEST_F(VrknodeCcsid, TwoColumnsOfOtherCodePagesGetOneConversionNode)
{
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 10, 37), nodeCol(CAT_CHAR, 10, 500)));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    EXPECT_EQ(tree->left.pnode->isTypeNoeud, NODE_VAR);
    VRKNODE* pnodeConv = tree->right.pnode;
    ASSERT_TRUE(vrknodeIsOprt(pnodeConv, NODE_CONVERSION_OP));
    EXPECT_EQ(pnodeConv->usCcsid, 37);
    EXPECT_EQ(pnodeConv->usStatus, NODE_RIGHT_NOT);
    EXPECT_EQ(pnodeConv->usCtrlType, NODE_T_VCHR);
    EXPECT_EQ(pnodeConv->left.pnode->usCcsid, 500);
    // The node holds its own converter, not the cache's record.
    pcnvftConverter* pcached = nullptr;
    ASSERT_EQ(ocnvftGetConverter(&pcached, nullptr, 500, 37), 0);
    ASSERT_NE(pnodeConv->right.pConverter, nullptr);
    EXPECT_NE(pnodeConv->right.pConverter, pcached);
}

// A converter that memory refuses fails the walk with VRK0666F: passed on
// as the code-page service gives it, the word has no severity, and the
// operand would stay unconverted or a conversion node would keep its old
// converter under its new code page. Each allocation of the look-up fails in
// turn, with the service's converters still to be opened.
TEST_F(VrknodeCcsid, ConverterThatMemoryRefusesFailsTheWalk)
{
    struct Case
    {
        const char* pzcWhat;
        uint16_t usTarget; // 0: the check makes the conversion node; else it is re-aimed
    };
    const Case cases[] = {{"made", 0}, {"re-aimed", 819}};
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcWhat);
        uint64_t ulFailed = 0;
        for (uint64_t ul = 1; ul < 100; ul++) {
            SCOPED_TRACE(ul);
            NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 4, 37), nodeCol(CAT_CHAR, 4, 500)));
            if (c.usTarget != 0) {
                ASSERT_EQ(checkAndResolve(tree.get()), 0u);
            }
            ocnvftDestroy(gpcnvft);
            gpcnvft = nullptr;
            ASSERT_NE(ocnvftGlobal(), nullptr);
            MsgsCapture capture;
            failallocArm(ul);
            uint32_t rc =
                c.usTarget != 0 ? _vrknodeConvert(tree.get(), NODE_RIGHT, c.usTarget) : checkAndResolve(tree.get());
            bool boHit = failallocHit();
            failallocDisarm();
            if (boHit && rc != 0) {
                ulFailed++;
                EXPECT_GE(orcLevel(rc), 8) << std::hex << rc;
                EXPECT_EQ(capture.text().rfind("VRK0666F", 0), 0u) << capture.text();
                continue;
            }
            EXPECT_EQ(rc, 0u);
            VRKNODE* pnodeConv = tree->right.pnode;
            ASSERT_TRUE(vrknodeIsOprt(pnodeConv, NODE_CONVERSION_OP));
            EXPECT_EQ(pnodeConv->usCcsid, c.usTarget != 0 ? c.usTarget : 37);
            EXPECT_NE(pnodeConv->right.pConverter, nullptr);
            if (!boHit)
                break;
        }
        EXPECT_GT(ulFailed, 0u);
    }
    failallocCountNew(true);
}

// Which operand keeps its code page, and what the other becomes.
TEST_F(VrknodeCcsid, DominanceOfComparedOperands)
{
    struct Case
    {
        const char* pzcName;
        uint16_t usLeft, usRight;
        bool boConvertedLeft, boConvertedRight;
        uint16_t usTarget;
    };
    const Case cases[] = {
        {"UTF-8 column wins on the right", 819, 1208, true, false, 1208},
        {"UTF-8 column wins on the left", 1208, 819, false, true, 1208},
        {"UTF-16 beats UTF-8", 1208, 1200, true, false, 1200},
        {"bit data to UTF-16 is relabelled local", 65535, 1200, true, false, 1200},
        {"bit data against EBCDIC converts nothing", 65535, 37, false, false, 0},
        {"1200 and 13488 are one", 13488, 1200, false, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t ulLeftType = c.usLeft == 1200 || c.usLeft == 13488 ? CAT_GRAPHIC : CAT_CHAR;
        uint32_t ulRightType = c.usRight == 1200 || c.usRight == 13488 ? CAT_GRAPHIC : CAT_CHAR;
        NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(ulLeftType, 4, c.usLeft), nodeCol(ulRightType, 4, c.usRight)));
        EXPECT_EQ(checkAndResolve(tree.get()), 0) << c.pzcName;
        EXPECT_EQ(vrknodeIsOprt(tree->left.pnode, NODE_CONVERSION_OP), c.boConvertedLeft) << c.pzcName;
        EXPECT_EQ(vrknodeIsOprt(tree->right.pnode, NODE_CONVERSION_OP), c.boConvertedRight) << c.pzcName;
        if (c.boConvertedLeft) {
            EXPECT_EQ(tree->left.pnode->usCcsid, c.usTarget) << c.pzcName;
            if (c.usLeft == 65535) {
                EXPECT_EQ(tree->left.pnode->left.pnode->usCcsid, 819) << c.pzcName;
            }
        }
        if (c.boConvertedRight) {
            EXPECT_EQ(tree->right.pnode->usCcsid, c.usTarget) << c.pzcName;
        }
    }
}

TEST_F(VrknodeCcsid, ConstantDominatesAnOperatorResult)
{
    VRKNODE* pnodeSubstr =
        nodeOp(NODE_SUBSTR_OP, nodeCol(CAT_CHAR, 10, 37), nodeOp(NODE_CONT_VAL_OP, nodeInt(1), nodeInt(2)));
    NodePtr tree(nodeOp(NODE_EQU_OP, pnodeSubstr, nodeLit("AB")));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    ASSERT_TRUE(vrknodeIsOprt(tree->left.pnode, NODE_CONVERSION_OP));
    EXPECT_EQ(tree->left.pnode->usCcsid, 850);
    EXPECT_EQ(tree->left.pnode->left.pnode, pnodeSubstr);
    EXPECT_EQ(pnodeSubstr->usCcsid, 37);
}

// VALUE('a', C37, C500): every column dominates the constant, the last one decides.
TEST_F(VrknodeCcsid, ValueTakesTheCodePageOfTheLastDominatingArgument)
{
    VRKNODE* pnodeConst = nodeLit("a");
    VRKNODE* pnodeC37 = nodeCol(CAT_CHAR, 1, 37);
    VRKNODE* pnodeC500 = nodeCol(CAT_CHAR, 1, 500);
    VRKNODE* pnodeLink2 = nodeOp(NODE_CONT_VAL_OP, pnodeC500);
    VRKNODE* pnodeLink1 = nodeOp(NODE_CONT_VAL_OP, pnodeC37, pnodeLink2);
    NodePtr tree(nodeOp(NODE_VAL_OP, pnodeConst, pnodeLink1));
    // The walk alone: the check would drop what follows a constant.
    for (VRKNODE* pnodeCol : {pnodeC37, pnodeC500})
        ASSERT_EQ(_vrknodeCheckExpression(pnodeCol, nullptr), 0);
    uint32_t rc = 0;
    EXPECT_EQ(_vrknodeResolveConversion(tree.get(), &rc), 500);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(tree->usCcsid, 500);
    EXPECT_EQ(tree->left.pnode, pnodeConst);
    EXPECT_EQ(pnodeConst->usCcsid, 500);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{0x81}));
    ASSERT_TRUE(vrknodeIsOprt(pnodeLink1->left.pnode, NODE_CONVERSION_OP));
    EXPECT_EQ(pnodeLink1->left.pnode->usCcsid, 500);
    EXPECT_EQ(pnodeLink2->left.pnode, pnodeC500);
    EXPECT_EQ(tree->usPadChar, 0x40);
    EXPECT_EQ(pnodeC37->usPadChar, 0x40);
}

// 'ab' || C37 || 'c': the innermost column dominates the whole concatenation.
TEST_F(VrknodeCcsid, ColumnInsideAConcatenationDominatesItsConstants)
{
    VRKNODE* pnodeAb = nodeLit("ab");
    VRKNODE* pnodeC = nodeLit("c");
    NodePtr tree(nodeOp(NODE_CONCAT_OP, nodeOp(NODE_CONCAT_OP, pnodeAb, nodeCol(CAT_CHAR, 3, 37)), pnodeC));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    EXPECT_EQ(tree->usCcsid, 37);
    EXPECT_EQ(litBytes(pnodeAb), (Bytes{0x81, 0x82}));
    EXPECT_EQ(litBytes(pnodeC), (Bytes{0x83}));
    EXPECT_EQ(tree->left.pnode->left.pnode, pnodeAb);
}

TEST_F(VrknodeCcsid, InListConstantsAreConvertedAndMayGrow)
{
    // 'é' is one byte in 850 and two in UTF-8.
    VRKNODE* pnodeFirst = nodeLit("A");
    VRKNODE* pnodeSecond = nodeLit("\x82");
    pnodeFirst->right.pnode = pnodeSecond;
    NodePtr tree(nodeOp(NODE_IN_OP, nodeCol(CAT_VARCHAR, 4, 1208), pnodeFirst));
    ASSERT_EQ(_vrknodeCheckExpression(tree->left.pnode, nullptr), 0);
    uint32_t rc = 0;
    _vrknodeResolveConversion(tree.get(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(litBytes(pnodeFirst), (Bytes{'A'}));
    EXPECT_EQ(litBytes(pnodeSecond), (Bytes{0xC3, 0xA9}));
    EXPECT_EQ(pnodeSecond->usCcsid, 1208);
}

TEST_F(VrknodeCcsid, ConstantConvertedToDoubleByteBecomesGraphic)
{
    VRKNODE* pnodeConst = nodeLit("AB");
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_GRAPHIC, 2, 1200), pnodeConst));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    EXPECT_EQ(pnodeConst->isAttr, NODE_CTGRA);
    EXPECT_EQ(pnodeConst->usCtrlType, NODE_T_GRA_CSTE);
    EXPECT_EQ(pnodeConst->usLen, 2);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{0x00, 'A', 0x00, 'B'}));
}

// Compared with a FOR BIT DATA column (no CCSID) a constant is taken as bit
// data; should it be converted again, its bytes are copied.
TEST_F(VrknodeCcsid, ConstantTakenAsBitDataIsCopiedLater)
{
    VRKNODE* pnodeConst = nodeLit("AB");
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 2, 0), pnodeConst));
    ASSERT_EQ(checkAndResolve(tree.get()), 0);
    EXPECT_EQ(pnodeConst->usCcsid, 0);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{'A', 'B'}));
    EXPECT_EQ(_vrknodeConvert(tree.get(), NODE_RIGHT, 37), 0);
    EXPECT_EQ(pnodeConst->usCcsid, 37);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{'A', 'B'}));
}

TEST_F(VrknodeCcsid, SecondWalkLeavesASettledTreeAsItIs)
{
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 4, 37), nodeCol(CAT_CHAR, 4, 500)));
    ASSERT_EQ(checkAndResolve(tree.get()), 0);
    VRKNODE* pnodeConv = tree->right.pnode;
    uint32_t rc = 0;
    _vrknodeResolveConversion(tree.get(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(tree->right.pnode, pnodeConv);
    EXPECT_EQ(pnodeConv->usCcsid, 37);
    EXPECT_EQ(pnodeConv->left.pnode->isTypeNoeud, NODE_VAR);
}

TEST_F(VrknodeCcsid, ConversionNodeIsDroppedOrReaimed)
{
    NodePtr tree(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 4, 37), nodeCol(CAT_CHAR, 4, 500)));
    ASSERT_EQ(checkAndResolve(tree.get()), 0);
    ASSERT_TRUE(vrknodeIsOprt(tree->right.pnode, NODE_CONVERSION_OP));
    EXPECT_EQ(_vrknodeConvert(tree.get(), NODE_RIGHT, 819), 0);
    ASSERT_TRUE(vrknodeIsOprt(tree->right.pnode, NODE_CONVERSION_OP));
    EXPECT_EQ(tree->right.pnode->usCcsid, 819);
    EXPECT_EQ(_vrknodeConvert(tree.get(), NODE_RIGHT, 500), 0);
    EXPECT_EQ(tree->right.pnode->isTypeNoeud, NODE_VAR);
}

TEST_F(VrknodeCcsid, FunctionsOfTextsReadThemInTheLocalCodePage)
{
    VRKNODE* pnodeConst = nodeLit("\xF1\xF2", 37);
    NodePtr tree(nodeOp(NODE_INT_OP, pnodeConst));
    uint32_t rc = 0;
    EXPECT_EQ(_vrknodeResolveConversion(tree.get(), &rc), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(pnodeConst->usCcsid, 819);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{'1', '2'}));
    EXPECT_EQ(tree->usCcsid, 0);
    EXPECT_EQ(tree->usPadChar, 0);
}

// DB2 reads a statement's constants in the database's code page: a constant
// standing alone is typed and leaves in it, as the SQL path returns it; a
// constant beside a column of another code page still goes to that one.
TEST_F(VrknodeCcsid, ConstantsAreTextOfTheDatabasesCodePage)
{
    struct Case
    {
        uint16_t usDb;       // 0: no database code page known yet
        const char* pzcText; // in 819
        uint16_t usCcsid;
        Bytes bytes;
        int16_t isLen;
    };
    const Case cases[] = {
        {0, "\xE9", 819, {0xE9}, 1}, {1208, "ab", 1208, {'a', 'b'}, 2}, {1208, "\xE9", 1208, {0xC3, 0xA9}, 2},
        {1208, "", 1208, {}, 0},     {850, "\xE9", 850, {0x82}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usDb) + " " + c.pzcText);
        if (c.usDb != 0)
            ocnvftSetDB(nullptr, c.usDb);
        NodePtr pnode(nodeLit(c.pzcText, 819));
        EXPECT_EQ(checkAndResolve(pnode.get()), 0);
        EXPECT_EQ(pnode->usCcsid, c.usCcsid);
        EXPECT_EQ(litBytes(pnode.get()), c.bytes);
        EXPECT_EQ(pnode->usLen, c.isLen);
    }
    // Typed before its operator: the concatenation counts the bytes in 1208.
    ocnvftSetDB(nullptr, 1208);
    NodePtr tree(nodeOp(NODE_CONCAT_OP, nodeLit("\xE9", 819), nodeLit("x", 819)));
    EXPECT_EQ(checkAndResolve(tree.get()), 0);
    EXPECT_EQ(tree->usLen, 3);
    EXPECT_EQ(tree->usCcsid, 1208);
    // Beside a column of a code page of its own it goes on to that one.
    ocnvftSetDB(nullptr, 850);
    VRKNODE* pnodeConst = nodeLit("A", 819);
    NodePtr cmp(nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 10, 37), pnodeConst));
    EXPECT_EQ(checkAndResolve(cmp.get()), 0);
    EXPECT_EQ(pnodeConst->usCcsid, 37);
    EXPECT_EQ(litBytes(pnodeConst), (Bytes{0xC1}));
}

TEST_F(VrknodeCcsid, CharAndGraphicFunctionsChangeTheCodePage)
{
    NodePtr pnodeChar(nodeOp(NODE_CHR_OP, nodeCol(CAT_GRAPHIC, 4, 1200)));
    ASSERT_EQ(checkAndResolve(pnodeChar.get()), 0);
    EXPECT_EQ(pnodeChar->usCcsid, 819);
    EXPECT_EQ(pnodeChar->usPadChar, 0x20);

    NodePtr pnodeGraphic(nodeOp(NODE_GRA_OP, nodeCol(CAT_CHAR, 4, 37)));
    ocnvftSetDB(nullptr, 1202);
    ASSERT_EQ(checkAndResolve(pnodeGraphic.get()), 0);
    EXPECT_EQ(pnodeGraphic->usCcsid, 1200);
    EXPECT_EQ(pnodeGraphic->usPadChar, 0x3000);
}

TEST_F(VrknodeCcsid, PadCharactersPerCodePage)
{
    struct Case
    {
        uint32_t ulType;
        uint16_t usCcsid;
        uint16_t usDb;
        uint16_t usPad;
    };
    const Case cases[] = {
        {CAT_CHAR, 37, 0, 0x40},           {CAT_CHAR, 500, 0, 0x40},          {CAT_CHAR, 819, 0, 0x20},
        {CAT_CHAR, 850, 0, 0x20},          {CAT_VARCHAR, 1208, 0, 0x20},      {CAT_GRAPHIC, 1200, 819, 0x3000},
        {CAT_GRAPHIC, 1200, 1208, 0x0020}, {CAT_GRAPHIC, 13488, 819, 0x3000},
    };
    for (const Case& c : cases) {
        if (c.usDb != 0)
            ocnvftSetDB(nullptr, c.usDb);
        NodePtr pnode(nodeCol(c.ulType, 4, c.usCcsid));
        ASSERT_EQ(checkAndResolve(pnode.get()), 0);
        EXPECT_EQ(pnode->usPadChar, c.usPad) << c.usCcsid << " in a database of " << c.usDb;
    }
}

// A pad character that memory leaves unmade fails the walk with VRK0666F:
// merged by its severity, the code-page service's memory word would pass as
// success and the column would be padded with 0 or the local blank. Each
// allocation fails in turn, with the service's converters still to be opened.
TEST_F(VrknodeCcsid, PadCharacterThatMemoryLeavesUnmadeFailsTheWalk)
{
    struct Case
    {
        uint32_t ulType;
        uint16_t usCcsid;
        uint16_t usPad;
    };
    const Case cases[] = {{CAT_CHAR, 273, 0x40}, {CAT_GRAPHIC, 13488, 0x3000}};
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usCcsid);
        uint64_t ulFailed = 0;
        for (uint64_t ul = 1; ul < 100; ul++) {
            ocnvftDestroy(gpcnvft);
            gpcnvft = nullptr;
            ASSERT_NE(ocnvftGlobal(), nullptr);
            ocnvftSetDB(nullptr, 819);
            NodePtr pnode(nodeCol(c.ulType, 4, c.usCcsid));
            MsgsCapture capture;
            failallocArm(ul);
            uint32_t rc = 0;
            _vrknodeResolveConversion(pnode.get(), &rc);
            bool boHit = failallocHit();
            failallocDisarm();
            if (!boHit) {
                EXPECT_EQ(rc, 0u);
                EXPECT_EQ(pnode->usPadChar, c.usPad);
                break;
            }
            ulFailed++;
            if (rc == 0) {
                EXPECT_EQ(pnode->usPadChar, c.usPad) << ul;
            } else {
                EXPECT_GE(orcLevel(rc), 8) << ul;
                EXPECT_EQ(capture.text().rfind("VRK0666F", 0), 0u) << ul << ": " << capture.text();
            }
        }
        EXPECT_GT(ulFailed, 0u);
    }
    failallocCountNew(true);
}

// Constructs no code page can be settled for go to DB2 with a word, never an assertion.
TEST_F(VrknodeCcsid, UnplaceableConstructsGoToDb2)
{
    NodePtr pnodeTrunc(nodeOp(NODE_TRUNC_OP, nodeCol(CAT_CHAR, 8, 37), nodeInt(2)));
    EXPECT_EQ(_vrknodeCheckExpression(pnodeTrunc.get(), nullptr), 0);
    EXPECT_EQ(pnodeTrunc->usCtrlType, NODE_T_INC);
    uint32_t rc = 0;
    _vrknodeResolveConversion(pnodeTrunc.get(), &rc);
    EXPECT_EQ(rc, NODE_RCF_TO_DB2);

    // A FOR BIT DATA column has no CCSID.
    NodePtr pnodeLike(nodeOp(NODE_LIKE_OP, nodeCol(CAT_CHAR, 8, 0), nodeLit("AB%")));
    EXPECT_EQ(_vrknodeCheckExpression(pnodeLike.get(), nullptr), 0);
    EXPECT_EQ(pnodeLike->usCtrlType, NODE_T_BOOL);
    rc = 0;
    _vrknodeResolveConversion(pnodeLike.get(), &rc);
    EXPECT_EQ(rc, NODE_RCF_TO_DB2);
}

TEST_F(VrknodeCcsid, LikePatternLiteralsFollowTheTestedValue)
{
    NodePtr tree(nodeOp(NODE_LIKE_OP, nodeCol(CAT_GRAPHIC, 8, 1200), nodeLit("A%BC_")));
    ASSERT_EQ(checkAndResolve(tree.get()), 0);
    const auto* puc = static_cast<const uint8_t*>(tree->right.pnode->left.pValue);
    Bytes compiled(puc, puc + 2 + (puc[0] << 8 | puc[1]));
    EXPECT_EQ(compiled, (Bytes{0, 14, 0, 2, 0, 'A', 0, 0, 0, 4, 0, 'B', 0, 'C', 0xFF, 0xFF}));
}

TEST_F(VrknodeCcsid, StripCharacterIsTheBlankOfTheTrimmedValue)
{
    struct Case
    {
        uint32_t ulType;
        uint16_t usCcsid;
        uint32_t ulStrip;
    };
    const Case cases[] = {
        {CAT_CHAR, 37, 0x400000},  {CAT_CHAR, 500, 0x400000},     {CAT_CHAR, 819, 0x200000},
        {CAT_CHAR, 850, 0x200000}, {CAT_VARCHAR, 1208, 0x200000}, {CAT_GRAPHIC, 1200, 0x300000},
    };
    for (const Case& c : cases) {
        // RTRIM: trailing end, no strip character written.
        NodePtr tree(nodeOpRaw(NODE_STRIP_OP, nodeCol(c.ulType, 6, c.usCcsid), 0x40000080));
        EXPECT_EQ(_vrknodeCheckExpression(tree.get(), nullptr), 0);
        EXPECT_EQ(tree->right.ulValue, 0x40000080 | c.ulStrip) << c.usCcsid;
    }
}

// A checked tree with a conversion node cloned, and everything released after
// the code-page cache: each node owns what it releases.
TEST_F(VrknodeCcsid, CheckedTreeClonesAndReleasesAfterTheCache)
{
    NodePtr tree(
        nodeOp(NODE_EQU_OP, nodeCol(CAT_CHAR, 4, 37), nodeOp(NODE_CONCAT_OP, nodeCol(CAT_CHAR, 4, 500), nodeLit("x"))));
    ASSERT_EQ(checkAndResolve(tree.get()), 0);
    NodePtr clone(vrknodeClone(tree.get()));
    ASSERT_NE(clone, nullptr);
    // The concatenation took the left column's code page: its column converts.
    VRKNODE* pnodeConv = tree->right.pnode->left.pnode;
    ASSERT_TRUE(vrknodeIsOprt(pnodeConv, NODE_CONVERSION_OP));
    EXPECT_NE(clone->right.pnode->left.pnode->right.pConverter, pnodeConv->right.pConverter);
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
    clone.reset();
    tree.reset();
}

// ---------------------------------------------------------------------------
// From SELECT texts through the whole check, against catalog columns.

namespace {

struct ChaineFree
{
    void operator()(ochaine* p) const { ochaineDestroy(p); }
};

// C37 and C500 in EBCDIC, U8 in UTF-8, FBD for bit data (no code page).
std::unique_ptr<ochaine, ChaineFree> makeTable()
{
    struct Def
    {
        const char* pzcName;
        int32_t iType;
        int16_t sLength;
        int16_t sCodepage;
    };
    const Def defs[] = {{"C37", OSYSIBM_CHAR, 10, 37},
                        {"C500", OSYSIBM_CHAR, 10, 500},
                        {"U8", OSYSIBM_VARCHAR, 20, 1208},
                        {"FBD", OSYSIBM_CHAR, 8, 0}};
    std::unique_ptr<ochaine, ChaineFree> table(ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem));
    int16_t sColno = 0;
    for (const Def& d : defs) {
        SyscolumnsPtr prec =
            makeSyscolumn(d.pzcName, d.iType, d.sLength, 0, sColno++, 'N', d.sCodepage, 0, d.sCodepage);
        VRKCOL* pcol = vrkcolCreateFromSyscolumn(prec.get());
        EXPECT_NE(pcol, nullptr) << d.pzcName;
        ochaineAppend(table.get(), pcol);
    }
    return table;
}

} // namespace

TEST_F(VrknodeCcsid, SelectTextsSettleTheirCodePages)
{
    auto table = makeTable();

    NodePtr pnodeConst(parseSelect("SELECT * FROM T WHERE C37 = 'AB'"));
    ASSERT_NE(pnodeConst, nullptr);
    EXPECT_EQ(vrknodeCheckExpression(pnodeConst.get(), table.get()), 0);
    ASSERT_EQ(pnodeConst->right.pnode->isTypeNoeud, NODE_CSTE);
    EXPECT_EQ(litBytes(pnodeConst->right.pnode), (Bytes{0xC1, 0xC2}));
    EXPECT_EQ(pnodeConst->usPadChar, 0x40);

    NodePtr pnodeColumns(parseSelect("SELECT * FROM T WHERE C37 = C500"));
    EXPECT_EQ(vrknodeCheckExpression(pnodeColumns.get(), table.get()), 0);
    EXPECT_TRUE(vrknodeIsOprt(pnodeColumns->right.pnode, NODE_CONVERSION_OP));

    // LIKE has no procedure: DB2 runs it, with the pattern in the column's code page.
    NodePtr pnodeLike(parseSelect("SELECT * FROM T WHERE C37 LIKE 'AB%'"));
    EXPECT_EQ(vrknodeCheckExpression(pnodeLike.get(), table.get()), NODE_RCF_TO_DB2);
    const auto* puc = static_cast<const uint8_t*>(pnodeLike->right.pnode->left.pValue);
    EXPECT_EQ(Bytes(puc, puc + 8), (Bytes{0, 6, 0, 2, 0xC1, 0xC2, 0, 0}));
}

// A user's SELECT never stops the program: what no code page can be settled
// for goes to DB2.
TEST_F(VrknodeCcsid, SelectTextsTheWalkCannotPlaceGoToDb2)
{
    auto table = makeTable();
    const char* const texts[] = {
        "SELECT TRUNCATE(C37, 2) FROM T",
        "SELECT * FROM T WHERE FBD LIKE 'AB%'",
        "SELECT * FROM T WHERE FBD NOT LIKE 'A!%' ESCAPE '!'",
    };
    for (const char* pzcText : texts) {
        NodePtr tree(parseSelect(pzcText));
        ASSERT_NE(tree, nullptr) << pzcText;
        MsgsCapture capture;
        EXPECT_EQ(vrknodeCheckExpression(tree.get(), table.get()), NODE_RCF_TO_DB2) << pzcText;
        EXPECT_EQ(capture.text(), "") << pzcText;
    }
}

TEST_F(VrknodeCcsid, CheckedSelectClonesAndReleasesAfterTheCache)
{
    auto table = makeTable();
    NodePtr tree(parseSelect("SELECT * FROM T WHERE U8 = C37 || 'x' OR C500 = C37"));
    ASSERT_EQ(vrknodeCheckExpression(tree.get(), table.get()), 0);
    std::vector<NodePtr> clones;
    for (int i = 0; i < 3; i++)
        clones.emplace_back(vrknodeClone(tree.get()));
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
    clones.clear();
    tree.reset();
}
