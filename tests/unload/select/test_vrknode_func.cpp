/*
 * Exercises the type checking of scalar functions and operators on expression trees: each test
 * builds a small tree, runs the checker on it and compares the return code, control type, length,
 * status bits and message text. Most tests are tables of cases sent through one loop, where a
 * NodePtr takes ownership of each tree. The hand-built trees go through check() or checkTree(),
 * while the LIKE tests and one VALUE test call the inner routines directly. The last test parses
 * SELECT texts instead and checks them against a small column table.
 */
#include "node_build.h"
#include "vrknode_func.h"
#include "vrknode_func_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "print_capture.h"
#include "syscolumn.h"
#include "vrknode_check.h"
#include "vrknode_int.h"
#include "vrkparm.h"

#include <gtest/gtest.h>

#include <string>

using Bytes = std::vector<uint8_t>;

// Hand-built columns get their type and length from nodeCol, so nothing is passed as second
// argument; the tests on SELECT texts pass a column table to vrknodeCheckExpression instead.
static int32_t check(VRKNODE* pnode)
{
    return _vrknodeCheckExpression(pnode, nullptr);
}

static bool has(const std::string& text, const char* pzcPiece)
{
    return text.find(pzcPiece) != std::string::npos;
}

// What one check gave: word, control type, length, and whether it spoke.
struct Typed
{
    uint32_t rc;
    uint16_t usCtrlType;
    // For a decimal this is not a length but the precision in the high byte and the scale in the
    // low byte: DECIMAL(7,2) is 0x0702.
    int16_t usLen;
    // Bit flags such as NODE_VARIABLE_LENGTH and NODE_NULLABLE, so the tests mask it and do not
    // compare the whole word.
    uint16_t usStatus;
    std::string messages;
};

// The capture is opened before the check and ends with this function, so the messages belong to
// this one check only. The node's fields are copied out whether the check succeeds or fails, which
// lets the tests see that a refused node is left with control type 0.
static Typed checkTree(VRKNODE* pnode)
{
    MsgsCapture capture;
    Typed t;
    t.rc = check(pnode);
    t.usCtrlType = pnode->usCtrlType;
    t.usLen = pnode->usLen;
    t.usStatus = pnode->usStatus;
    t.messages = capture.text();
    return t;
}

// SUBSTR has two children only: the string on the left and, on the right, a NODE_CONT_VAL_OP that
// holds the start and the length. A SUBSTR written without a length leaves the right side of that
// inner node null.
static VRKNODE* substr(VRKNODE* pnodeString, VRKNODE* pnodeStart, VRKNODE* pnodeLength = nullptr)
{
    return nodeOp(NODE_SUBSTR_OP, pnodeString, nodeOp(NODE_CONT_VAL_OP, pnodeStart, pnodeLength));
}

class VrknodeFunc : public CodePageService
{};

TEST_F(VrknodeFunc, SubstrLengths)
{
    struct Case
    {
        const char* pzcName;
        VRKNODE* pnode;
        uint32_t rc;
        uint16_t usCtrlType;
        int16_t usLen;
        // The flag is checked apart from the control type because neither follows from the other:
        // CHAR(10) from 3 is a NODE_T_VCHR with the flag, and CHAR(10) from 2 for a column's
        // length is a NODE_T_VVCH without it.
        bool boVariable;
        bool boOutOfRange;
    };
    // Without a length the result runs to the end of the string: CHAR(10) from 3 gives 10 - 3 + 1
    // = 8. A start of 8 with length 4 would end at 8 + 4 - 1 = 11, past 10, and is refused. A
    // start or length taken from a column is unknown here, so the result keeps the full 10. The
    // control type changes from NODE_T_VCHR to NODE_T_VVCH between 254 and 255.
    const Case cases[] = {
        {"CHAR(10), 3, 4", substr(nodeCol(CAT_CHAR, 10), nodeInt(3), nodeInt(4)), 0, NODE_T_VCHR, 4, false, false},
        {"CHAR(10), 3", substr(nodeCol(CAT_CHAR, 10), nodeInt(3)), 0, NODE_T_VCHR, 8, true, false},
        {"CHAR(10), 0", substr(nodeCol(CAT_CHAR, 10), nodeInt(0)), NODE_RCF_INVALID_OPERAND, 0, 10, false, true},
        {"CHAR(10), 11", substr(nodeCol(CAT_CHAR, 10), nodeInt(11)), NODE_RCF_INVALID_OPERAND, 0, 10, false, true},
        {"CHAR(10), 8, 4", substr(nodeCol(CAT_CHAR, 10), nodeInt(8), nodeInt(4)), NODE_RCF_INVALID_OPERAND, 0, 10,
         false, true},
        {"CHAR(10), -1", substr(nodeCol(CAT_CHAR, 10), nodeOp(NODE_MNSU_OP, nodeInt(1))), NODE_RCF_INVALID_OPERAND, 0,
         10, false, true},
        {"VARCHAR(300), 1, 254", substr(nodeCol(CAT_VARCHAR, 300), nodeInt(1), nodeInt(254)), 0, NODE_T_VCHR, 254, true,
         false},
        {"VARCHAR(300), 1, 255", substr(nodeCol(CAT_VARCHAR, 300), nodeInt(1), nodeInt(255)), 0, NODE_T_VVCH, 255, true,
         false},
        {"CHAR(10), column", substr(nodeCol(CAT_CHAR, 10), nodeCol(CAT_INTEGER, 4)), 0, NODE_T_VVCH, 10, true, false},
        {"CHAR(10), 2, column", substr(nodeCol(CAT_CHAR, 10), nodeInt(2), nodeCol(CAT_INTEGER, 4)), 0, NODE_T_VVCH, 10,
         false, false},
        {"GRAPHIC(10), 2, 3", substr(nodeCol(CAT_GRAPHIC, 10), nodeInt(2), nodeInt(3)), 0, NODE_T_VGRA, 3, false,
         false},
        {"VARGRAPHIC(200), 1, 127", substr(nodeCol(CAT_VARGRAPHIC, 200), nodeInt(1), nodeInt(127)), 0, NODE_T_VGRA, 127,
         true, false},
        // A length of 0 written out is the empty string of every string type.
        {"CHAR(10), 1, 0", substr(nodeCol(CAT_CHAR, 10), nodeInt(1), nodeInt(0)), 0, NODE_T_VCHR, 0, false, false},
        {"VARCHAR(20), 5, 0", substr(nodeCol(CAT_VARCHAR, 20), nodeInt(5), nodeInt(0)), 0, NODE_T_VCHR, 0, true, false},
        {"GRAPHIC(4), 2, 0", substr(nodeCol(CAT_GRAPHIC, 4), nodeInt(2), nodeInt(0)), 0, NODE_T_VGRA, 0, false, false},
        {"CHAR(10), column, 0", substr(nodeCol(CAT_CHAR, 10), nodeCol(CAT_INTEGER, 4), nodeInt(0)), 0, NODE_T_VCHR, 0,
         false, false},
    };
    for (const Case& c : cases) {
        NodePtr tree(c.pnode);
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.pzcName;
        EXPECT_EQ(t.usCtrlType, c.usCtrlType) << c.pzcName;
        // Length and flag are compared for accepted cases only; a refused one is judged by its
        // code, its cleared type and its message.
        if (c.rc == 0) {
            EXPECT_EQ(t.usLen, c.usLen) << c.pzcName;
            EXPECT_EQ((t.usStatus & NODE_VARIABLE_LENGTH) != 0, c.boVariable) << c.pzcName;
        }
        // Compared in both directions, so an accepted SUBSTR that printed the range message would
        // fail as well.
        EXPECT_EQ(has(t.messages, "VRKU448E"), c.boOutOfRange) << c.pzcName << ": " << t.messages;
    }
}

TEST_F(VrknodeFunc, SubstrOfANumberIsATypeError)
{
    // The return code is the same as for a start out of range, so the message text is what tells
    // the two refusals apart.
    NodePtr tree(substr(nodeCol(CAT_INTEGER, 4), nodeInt(1)));
    Typed t = checkTree(tree.get());
    EXPECT_EQ(t.rc, NODE_RCF_INVALID_OPERAND);
    EXPECT_TRUE(has(t.messages, "VRKU025E INVALID OPERAND FOR OPERATOR SUBSTR().")) << t.messages;
}

TEST_F(VrknodeFunc, HexLengthsAndCodePage)
{
    struct Case
    {
        uint32_t ulType;
        // The meaning depends on the type: bytes for numbers and CHAR, characters for GRAPHIC,
        // precision and scale for DECIMAL, and 0 for dates and times.
        uint32_t ulSubType;
        uint16_t usCtrlType;
        int16_t usLen;
    };
    // HEX writes two digits for each stored byte. CHAR(127) gives 254 and still fits NODE_T_VCHR,
    // while CHAR(128) gives 256 and needs NODE_T_VVCH. A GRAPHIC character is two bytes, so 63 of
    // them give 63 * 2 * 2 = 252. A packed DECIMAL(7,2) holds seven digits and a sign in 4 bytes,
    // hence 8; DECIMAL(6,0) also takes 4 bytes.
    const Case cases[] = {
        {CAT_SMALLINT, 2, NODE_T_VCHR, 4},     {CAT_INTEGER, 4, NODE_T_VCHR, 8},
        {CAT_DECIMAL, 0x0702, NODE_T_VCHR, 8}, {CAT_DECIMAL, 0x0600, NODE_T_VCHR, 8},
        {CAT_FLOAT, 8, NODE_T_VCHR, 16},       {CAT_FLOAT, 4, NODE_T_VCHR, 8},
        {CAT_BIGINT, 8, NODE_T_VCHR, 16},      {CAT_CHAR, 127, NODE_T_VCHR, 254},
        {CAT_CHAR, 128, NODE_T_VVCH, 256},     {CAT_VARCHAR, 10, NODE_T_VVCH, 20},
        {CAT_GRAPHIC, 63, NODE_T_VCHR, 252},   {CAT_GRAPHIC, 64, NODE_T_VVCH, 256},
        {CAT_VARGRAPHIC, 5, NODE_T_VVCH, 20},  {CAT_DATE, 0, NODE_T_VCHR, 8},
        {CAT_TIME, 0, NODE_T_VCHR, 6},         {CAT_TIMESTAMP, 0, NODE_T_VCHR, 20},
    };
    for (const Case& c : cases) {
        NodePtr tree(nodeOp(NODE_HEX_OP, nodeCol(c.ulType, c.ulSubType, 37)));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, 0) << c.ulType << "/" << c.ulSubType;
        EXPECT_EQ(t.usCtrlType, c.usCtrlType) << c.ulType << "/" << c.ulSubType;
        EXPECT_EQ(t.usLen, c.usLen) << c.ulType << "/" << c.ulSubType;
        // Here the flag does go with the type: even a fixed CHAR(128) gives a result of variable
        // length once it needs NODE_T_VVCH.
        EXPECT_EQ((t.usStatus & NODE_VARIABLE_LENGTH) != 0, c.usCtrlType == NODE_T_VVCH);
        // The columns are built in code page 37, yet the hexadecimal digits are in 850: the result
        // does not inherit the operand's code page.
        EXPECT_EQ(tree->usCcsid, 850);
    }
    NodePtr tree(nodeOp(NODE_HEX_OP, nodeCol(CAT_LONGVARCHAR, 100, 37)));
    Typed t = checkTree(tree.get());
    EXPECT_EQ(t.rc, NODE_RCF_INVALID_OPERAND);
    EXPECT_TRUE(has(t.messages, "HEX()")) << t.messages;
    // The code page is expected to be set even though the operand was refused.
    EXPECT_EQ(tree->usCcsid, 850);
}

TEST_F(VrknodeFunc, DigitsLengths)
{
    struct Case
    {
        uint32_t ulType;
        uint32_t ulSubType;
        uint32_t rc;
        int16_t usLen;
    };
    // The length is the number of decimal digits the type can hold: 5 for SMALLINT, 10 for
    // INTEGER, 19 for BIGINT, and the precision for DECIMAL, so 0x0702 gives 7 and the scale does
    // not count.
    const Case cases[] = {
        {CAT_SMALLINT, 2, 0, 5}, {CAT_INTEGER, 4, 0, 10}, {CAT_DECIMAL, 0x0702, 0, 7},
        {CAT_FLOAT, 8, 0, 21},   {CAT_BIGINT, 8, 0, 19},  {CAT_CHAR, 4, NODE_RCF_INVALID_OPERAND, 0},
    };
    for (const Case& c : cases) {
        NodePtr tree(nodeOp(NODE_DIG_OP, nodeCol(c.ulType, c.ulSubType, 0, true)));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.ulType;
        if (c.rc == 0) {
            EXPECT_EQ(t.usCtrlType, NODE_T_VCHR);
            EXPECT_EQ(t.usLen, c.usLen) << c.ulType;
            // The column is built with the last argument of nodeCol true, and DIGITS has to carry
            // that nullability over to its result.
            EXPECT_TRUE(t.usStatus & NODE_NULLABLE);
        }
    }
}

// LEFT and RIGHT give a VARCHAR as long as their string, whatever the count:
// the result column holds every value a valid count can take.
TEST_F(VrknodeFunc, LeftAndRightAreVarcharsOfTheStringsLength)
{
    struct Case
    {
        int16_t isCode;
        uint32_t ulType, ulLen;
    };
    const Case cases[] = {{NODE_LEFT_OP, CAT_CHAR, 10},
                          {NODE_RIGHT_OP, CAT_CHAR, 10},
                          {NODE_LEFT_OP, CAT_VARCHAR, 300},
                          {NODE_RIGHT_OP, CAT_VARCHAR, 20}};
    for (const Case& c : cases) {
        // The count is 3 in every case and matches none of the expected lengths, so a result cut
        // to the count would be noticed.
        NodePtr tree(nodeOp(c.isCode, nodeCol(c.ulType, c.ulLen, 37), nodeInt(3)));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, 0) << c.ulLen;
        EXPECT_EQ(t.usCtrlType, NODE_T_VVCH) << c.ulLen;
        EXPECT_EQ(t.usLen, static_cast<int16_t>(c.ulLen));
        EXPECT_NE(t.usStatus & NODE_VARIABLE_LENGTH, 0) << c.ulLen;
    }
}

TEST_F(VrknodeFunc, ConcatLengths)
{
    struct Case
    {
        uint32_t ulLeft, ulLeftLen, ulRight, ulRightLen;
        uint32_t rc;
        uint16_t usCtrlType;
        int16_t usLen;
        bool boVariable;
        bool boMessage;
    };
    // The result length is the sum of both sides. 200 + 54 = 254 stays NODE_T_VCHR and 200 + 55 =
    // 255 becomes NODE_T_VVCH; for GRAPHIC the change comes between 127 and 128. 3000 + 1000 =
    // 4000 is accepted and 4001 is refused. The sum 32672 + 32672 = 65344 does not fit a signed
    // 16-bit length, where it would turn into -192, so the limit must be tested on a wider value.
    const Case cases[] = {
        {CAT_CHAR, 200, CAT_CHAR, 54, 0, NODE_T_VCHR, 254, false, false},
        {CAT_CHAR, 200, CAT_CHAR, 55, 0, NODE_T_VVCH, 255, false, false},
        {CAT_VARCHAR, 3000, CAT_CHAR, 1000, 0, NODE_T_VVCH, 4000, true, false},
        {CAT_VARCHAR, 3000, CAT_CHAR, 1001, NODE_RCF_CONCAT_TOO_LONG, 0, 0, false, false},
        {CAT_VARCHAR, 32672, CAT_VARCHAR, 32672, NODE_RCF_CONCAT_TOO_LONG, 0, 0, false, false},
        {CAT_GRAPHIC, 100, CAT_GRAPHIC, 27, 0, NODE_T_VGRA, 127, false, false},
        {CAT_GRAPHIC, 100, CAT_GRAPHIC, 28, 0, NODE_T_VVGR, 128, false, false},
        {CAT_VARGRAPHIC, 1000, CAT_GRAPHIC, 1001, NODE_RCF_CONCAT_TOO_LONG, 0, 0, false, false},
        {CAT_CHAR, 5, CAT_GRAPHIC, 5, NODE_RCF_INCOMPATIBLE, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        NodePtr tree(nodeOp(NODE_CONCAT_OP, nodeCol(c.ulLeft, c.ulLeftLen, 37), nodeCol(c.ulRight, c.ulRightLen, 37)));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.ulLeftLen << "+" << c.ulRightLen;
        EXPECT_EQ(t.usCtrlType, c.usCtrlType) << c.ulLeftLen << "+" << c.ulRightLen;
        if (c.rc == 0) {
            EXPECT_EQ(t.usLen, c.usLen);
            EXPECT_EQ((t.usStatus & NODE_VARIABLE_LENGTH) != 0, c.boVariable);
        }
        EXPECT_EQ(has(t.messages, "VRKU025E INVALID OPERAND FOR OPERATOR CONCAT."), c.boMessage) << t.messages;
        // A result that is too long is refused by its return code alone, without a message. Only
        // the mix of CHAR and GRAPHIC speaks.
        if (!c.boMessage) {
            EXPECT_EQ(t.messages, "");
        }
    }
}

TEST_F(VrknodeFunc, CharOfCharacterOperandsAndWrittenLengths)
{
    struct Case
    {
        const char* pzcName;
        uint32_t ulType;
        int16_t isFunction;
        VRKNODE* pnodeSecond;
        uint32_t rc;
        int16_t usLen;
        const char* pzcMessage;
    };
    // A written length must lie in a range that depends on the function, and both sides of each
    // upper limit are tried: 255 and 256 for CHAR, 32672 and 32673 for VARCHAR, 16336 and 16337
    // for VARGRAPHIC. Without a written length the result takes the column's own 20.
    const Case cases[] = {
        {"CHAR(C)", CAT_CHAR, NODE_CHR_OP, nullptr, 0, 20, nullptr},
        {"CHAR(C, 255)", CAT_CHAR, NODE_CHR_OP, nodeInt(255), 0, 255, nullptr},
        {"CHAR(C, 256)", CAT_CHAR, NODE_CHR_OP, nodeInt(256), NODE_RCF_LENGTH_RANGE, 0,
         "VRKU035E OUT OF RANGE  (1-255)"},
        {"CHAR(C, 0)", CAT_CHAR, NODE_CHR_OP, nodeInt(0), NODE_RCF_LENGTH_RANGE, 0, "VRKU035E OUT OF RANGE  (1-255)"},
        {"CHAR(C, 'X')", CAT_CHAR, NODE_CHR_OP, nodeLit("X"), NODE_RCF_LENGTH_NOT_INT, 0, "OPERATOR CHAR()."},
        {"GRAPHIC(G, 128)", CAT_GRAPHIC, NODE_GRA_OP, nodeInt(128), NODE_RCF_LENGTH_RANGE, 0, "OUT OF RANGE (1-127)"},
        {"VARCHAR(C, 32672)", CAT_CHAR, NODE_VARCHAR_OP, nodeInt(32672), 0, 32672, nullptr},
        {"VARCHAR(C, 32673)", CAT_CHAR, NODE_VARCHAR_OP, nodeInt(32673), NODE_RCF_LENGTH_RANGE, 0, "(1-32672)"},
        {"VARGRAPHIC(G, 16336)", CAT_GRAPHIC, NODE_VARG_OP, nodeInt(16336), 0, 16336, nullptr},
        {"VARGRAPHIC(G, 16337)", CAT_GRAPHIC, NODE_VARG_OP, nodeInt(16337), NODE_RCF_LENGTH_RANGE, 0, "(1-16336)"},
    };
    for (const Case& c : cases) {
        // GRAPHIC columns are given code page 1200 and character columns 37.
        NodePtr tree(nodeOp(c.isFunction, nodeCol(c.ulType, 20, c.ulType == CAT_GRAPHIC ? 1200 : 37), c.pnodeSecond));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.pzcName;
        if (c.rc == 0) {
            EXPECT_EQ(t.usLen, c.usLen) << c.pzcName;
            // Once the length is settled, the right side holds the number itself and no longer a
            // child node. NODE_RIGHT_NOT marks this; code that walks the tree must test it before
            // using right as a pointer.
            EXPECT_TRUE(tree->usStatus & NODE_RIGHT_NOT) << c.pzcName;
            EXPECT_EQ(tree->right.ulValue, static_cast<uint32_t>(c.usLen)) << c.pzcName;
            // Checked again (a conversion put above it): the settled length stays.
            EXPECT_EQ(check(tree.get()), 0) << c.pzcName;
            EXPECT_EQ(tree->usLen, c.usLen) << c.pzcName;
        } else {
            EXPECT_EQ(t.usCtrlType, 0) << c.pzcName;
            EXPECT_TRUE(has(t.messages, c.pzcMessage)) << c.pzcName << ": " << t.messages;
        }
    }
    // A raw value on the right, the way a date or time format is passed, is refused when the
    // operand is a character column.
    NodePtr pnodeIso(nodeOpRaw(NODE_CHR_OP, nodeCol(CAT_CHAR, 20, 37), 0xC9E2D6));
    EXPECT_EQ(checkTree(pnodeIso.get()).rc, NODE_RCF_BAD_TYPE);
}

TEST_F(VrknodeFunc, CharOfNumbersAndDates)
{
    struct Case
    {
        const char* pzcName;
        uint32_t ulType, ulSubType;
        int16_t isFunction;
        VRKNODE* pnodeSecond;
        // True when the right side must end up as a number marked NODE_RIGHT_NOT; ulRaw is then
        // the value expected there.
        bool boRaw;
        uint32_t ulRaw;
        uint32_t rc;
        int16_t usLen;
    };
    // The lengths leave room for the sign: SMALLINT has 5 digits and gives 6, INTEGER 10 and 11,
    // BIGINT 19 and 20. DECIMAL(7,2) needs 7 digits, a sign and a decimal point, hence 9. A
    // decimal-point character given as second argument is folded into the right side, with the
    // comma's code 0x2C in the top byte. An integer in that place is refused for a DECIMAL.
    const Case cases[] = {
        {"CHAR(SMALLINT)", CAT_SMALLINT, 2, NODE_CHR_OP, nullptr, false, 0, 0, 6},
        {"CHAR(INTEGER)", CAT_INTEGER, 4, NODE_CHR_OP, nullptr, false, 0, 0, 11},
        {"CHAR(BIGINT)", CAT_BIGINT, 8, NODE_CHR_OP, nullptr, false, 0, 0, 20},
        {"CHAR(FLOAT)", CAT_FLOAT, 8, NODE_CHR_OP, nullptr, false, 0, 0, 24},
        {"CHAR(FLOAT, ',')", CAT_FLOAT, 8, NODE_CHR_OP, nodeLit(","), true, 0x2C000001, 0, 24},
        {"CHAR(DECIMAL(7,2), ',')", CAT_DECIMAL, 0x0702, NODE_CHR_OP, nodeLit(","), true, 0x2C000000, 0, 9},
        {"CHAR(DECIMAL(7,2), 5)", CAT_DECIMAL, 0x0702, NODE_CHR_OP, nodeInt(5), false, 0, NODE_RCF_INVALID_OPERAND, 0},
        {"CHAR(DATE)", CAT_DATE, 0, NODE_CHR_OP, nullptr, true, 0x00000000, 0, 10},
        {"CHAR(TIMESTAMP)", CAT_TIMESTAMP, 0, NODE_CHR_OP, nullptr, true, 0x00000000, 0, 26},
        {"VARCHAR(DATE)", CAT_DATE, 0, NODE_VARCHAR_OP, nullptr, true, 0x00000000, 0, 10},
        {"GRAPHIC(1)", CAT_INTEGER, 4, NODE_GRA_OP, nullptr, false, 0, NODE_RCF_BAD_TYPE, 0},
        {"VARCHAR(1)", CAT_INTEGER, 4, NODE_VARCHAR_OP, nullptr, false, 0, NODE_RCF_BAD_TYPE, 0},
    };
    for (const Case& c : cases) {
        NodePtr tree(nodeOp(c.isFunction, nodeCol(c.ulType, c.ulSubType), c.pnodeSecond));
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.pzcName;
        if (c.rc != 0) {
            EXPECT_EQ(t.usCtrlType, 0) << c.pzcName;
            continue;
        }
        EXPECT_EQ(t.usLen, c.usLen) << c.pzcName;
        // Checked for the plain cases too, where the flag must stay off.
        EXPECT_EQ((tree->usStatus & NODE_RIGHT_NOT) != 0, c.boRaw) << c.pzcName;
        if (c.boRaw) {
            EXPECT_EQ(tree->right.ulValue, c.ulRaw) << c.pzcName;
        }
    }

    // A DECIMAL column without a decimal-point character gets the "." constant.
    NodePtr pnodeDec(nodeOp(NODE_CHR_OP, nodeCol(CAT_DECIMAL, 0x0702)));
    ASSERT_EQ(check(pnodeDec.get()), 0);
    EXPECT_EQ(pnodeDec->usLen, 9);
    // Has to stop the test on failure, since the next line reads the node behind this pointer.
    ASSERT_NE(pnodeDec->right.pnode, nullptr);
    EXPECT_EQ(litBytes(pnodeDec->right.pnode), (Bytes{'.'}));
    // DECIMAL of an expression has no precision to print without one.
    NodePtr pnodeExpr(nodeOp(NODE_CHR_OP, nodeOp(NODE_MNSU_OP, nodeCol(CAT_DECIMAL, 0x0702))));
    EXPECT_EQ(checkTree(pnodeExpr.get()).rc, NODE_RCF_INVALID_OPERAND);
}

TEST_F(VrknodeFunc, DateFormatsOfCharAndGraphic)
{
    // The returned pointer leads to the live parameter, which the test overwrites in place. The
    // field is handled as 5 bytes padded with blanks, without a terminating zero, so it is saved
    // and restored with memcpy.
    auto* pcDecpdate = static_cast<char*>(parmGet(PARM_OPTDB2I_DECPDATE));
    ASSERT_NE(pcDecpdate, nullptr);
    char acSaved[5];
    std::memcpy(acSaved, pcDecpdate, 5);

    // The parameter supplies the format when none is written. With EUR, CHAR of a date takes
    // 0x02000000, while VARCHAR of the same date stays at 0 and so does not follow the parameter.
    std::memcpy(pcDecpdate, "EUR  ", 5);
    NodePtr pnodeDefault(nodeOp(NODE_CHR_OP, nodeCol(CAT_DATE, 0)));
    EXPECT_EQ(check(pnodeDefault.get()), 0);
    EXPECT_EQ(pnodeDefault->right.ulValue, 0x02000000u);
    NodePtr pnodeVarchar(nodeOp(NODE_VARCHAR_OP, nodeCol(CAT_DATE, 0)));
    EXPECT_EQ(check(pnodeVarchar.get()), 0);
    EXPECT_EQ(pnodeVarchar->right.ulValue, 0u);

    std::memcpy(pcDecpdate, "LOCAL", 5);
    NodePtr pnodeLocal(nodeOp(NODE_GRA_OP, nodeCol(CAT_DATE, 0)));
    EXPECT_EQ(check(pnodeLocal.get()), 0);
    EXPECT_EQ(pnodeLocal->right.ulValue, 0u);
    EXPECT_EQ(pnodeLocal->usCtrlType, NODE_T_VGRA);
    // The parameter is shared with the other tests, and CHAR(DATE) above expects a format of 0.
    // The checks between the overwrite and this line are EXPECT and not ASSERT, so that a failure
    // still reaches the restore.
    std::memcpy(pcDecpdate, acSaved, 5);

    // A format written in the call arrives as three raw bytes, and the check adds 0x01 in the top
    // byte: 0xE4E2C1 becomes 0x01E4E2C1. Checking the node again must leave the value as it is,
    // because a tree can be checked more than once.
    NodePtr pnodeUsa(nodeOpRaw(NODE_CHR_OP, nodeCol(CAT_TIME, 0), 0xE4E2C1));
    EXPECT_EQ(check(pnodeUsa.get()), 0);
    EXPECT_EQ(pnodeUsa->usLen, 8);
    EXPECT_EQ(pnodeUsa->right.ulValue, 0x01E4E2C1u);
    EXPECT_EQ(check(pnodeUsa.get()), 0);
    EXPECT_EQ(pnodeUsa->right.ulValue, 0x01E4E2C1u);

    // An integer second argument is a length for a character operand, but for a date it is
    // refused.
    NodePtr pnodeWritten(nodeOp(NODE_VARCHAR_OP, nodeCol(CAT_DATE, 0), nodeInt(10)));
    Typed t = checkTree(pnodeWritten.get());
    EXPECT_NE(t.rc, 0);
    EXPECT_EQ(t.usCtrlType, 0);
    EXPECT_TRUE(has(t.messages, "VRKU025E INVALID OPERAND FOR OPERATOR VARCHAR().")) << t.messages;
}

// The compiled pattern: a 16-bit total, then elements of a signed count.
TEST_F(VrknodeFunc, LikePatternsCompile)
{
    struct Case
    {
        const char* pzcPattern;
        const char* pzcEscape; // none: no ESCAPE
        Bytes compiled;        // empty: refused
    };
    // The total counts the bytes after itself. A positive count is followed by that many literal
    // bytes, a negative count stands for that many underscores, and 0 is a percent sign. A_%
    // becomes 0 1 A, then 0xFFFF for -1, then 0 0, which makes 3 + 2 + 2 = 7. Neighbouring
    // wildcards of one kind merge: in %%__% the first two share one 0 and the underscores become
    // 0xFFFE, or -2.
    const Case cases[] = {
        {"AB%", nullptr, {0, 6, 0, 2, 'A', 'B', 0, 0}},
        {"A_%", nullptr, {0, 7, 0, 1, 'A', 0xFF, 0xFF, 0, 0}},
        {"ABC", nullptr, {0, 5, 0, 3, 'A', 'B', 'C'}},
        {"%", nullptr, {0, 2, 0, 0}},
        {"%%__%", nullptr, {0, 6, 0, 0, 0xFF, 0xFE, 0, 0}},
        {"", nullptr, {0, 0}},
        {"A\\%%", "\\", {0, 6, 0, 2, 'A', '%', 0, 0}},
        {"10\\\\", "\\", {0, 5, 0, 3, '1', '0', '\\'}},
        {"A!_B", "!", {0, 5, 0, 3, 'A', '_', 'B'}},
        {"A!", "!", {0, 4, 0, 2, 'A', '!'}},
        {"A!B", "!", {}},
        {"%%", "%", {0, 3, 0, 1, '%'}},
        {"%A", "%", {}},
        {"AB", "", {}},
    };
    for (const Case& c : cases) {
        VRKNODE* pnodeRight = nodeLit(c.pzcPattern);
        // With ESCAPE, the pattern and its escape character hang under one node on the right of
        // the LIKE. The escape makes a following wildcard or a second escape literal, even when
        // the escape is itself a percent sign. At the very end of the pattern it stands for
        // itself, so A! stays two literals. Before an ordinary character, as in A!B, or when it is
        // empty, the pattern is refused.
        if (c.pzcEscape != nullptr)
            pnodeRight = nodeOp(NODE_LIKE_ESCAPE_OP, pnodeRight, nodeLit(c.pzcEscape));
        NodePtr tree(nodeOp(NODE_LIKE_OP, nodeCol(CAT_CHAR, 8, 850), pnodeRight));
        uint32_t rc = _vrknodeCheckLike(tree.get());
        if (c.compiled.empty()) {
            EXPECT_EQ(rc, NODE_RCF_BAD_LIKE) << c.pzcPattern;
            // A refused pattern must leave the right side as it was built, with the same node
            // still in place.
            EXPECT_EQ(tree->right.pnode, pnodeRight) << c.pzcPattern;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.pzcPattern;
        VRKNODE* pnodeCompiled = tree->right.pnode;
        EXPECT_EQ(pnodeCompiled->usCtrlType, NODE_T_CHN);
        EXPECT_EQ(pnodeCompiled->usCcsid, 850);
        // The node's length leaves out the two bytes of the total, so a reader of the buffer must
        // allow for 2 more.
        EXPECT_EQ(pnodeCompiled->usLen, static_cast<int16_t>(c.compiled.size() - 2));
        const auto* puc = static_cast<const uint8_t*>(pnodeCompiled->left.pValue);
        EXPECT_EQ(Bytes(puc, puc + c.compiled.size()), c.compiled) << c.pzcPattern;
    }

    // A pattern that is not a string is refused with the same code as a malformed one.
    NodePtr pnodeNumber(nodeOp(NODE_LIKE_OP, nodeCol(CAT_CHAR, 8, 850), nodeInt(5)));
    EXPECT_EQ(_vrknodeCheckLike(pnodeNumber.get()), NODE_RCF_BAD_LIKE);
}

TEST_F(VrknodeFunc, LikePatternInBitDataIsNeverConverted)
{
    // Code page 65535 marks bit data. The column is in 37, yet the literals must keep the bytes
    // they were written with, and the call still returns 0.
    NodePtr tree(nodeOp(NODE_LIKE_OP, nodeCol(CAT_CHAR, 8, 37), nodeLit("AB%", 65535)));
    ASSERT_EQ(_vrknodeCheckLike(tree.get()), 0);
    EXPECT_EQ(_vrknodeModifyLikeString(tree->right.pnode, 37), 0);
    const auto* puc = static_cast<const uint8_t*>(tree->right.pnode->left.pValue);
    EXPECT_EQ(Bytes(puc, puc + 8), (Bytes{0, 6, 0, 2, 'A', 'B', 0, 0}));
}

// A pattern's literals take the column's code page; memory running out at
// any of its allocations leaves the pattern as it was, with VRK0666F and the
// memory code or with the LIKE left to DB2, never a cut pattern.
TEST_F(VrknodeFunc, LikePatternTakesTheColumnsCodePageOrFailsOnMemoryUnchanged)
{
    // A and B are 0xC1 and 0xC2 in code page 37. The total and the counts are binary numbers and
    // not characters, so they must come through the conversion unchanged.
    const Bytes converted{0, 6, 0, 2, 0xC1, 0xC2, 0, 0};
    // Each pass builds a new tree and makes a later allocation fail. Pass 0 is the plain run that
    // must succeed. The loop ends at the first later pass whose failure point is never reached,
    // which means every allocation of the call has had its turn.
    for (uint64_t ulFail = 0;; ulFail++) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        NodePtr tree(nodeOp(NODE_LIKE_OP, nodeCol(CAT_CHAR, 8, 37), nodeLit("AB%", 819)));
        ASSERT_EQ(_vrknodeCheckLike(tree.get()), 0);
        const auto* pucBefore = static_cast<const uint8_t*>(tree->right.pnode->left.pValue);
        // The bytes are copied before the call, and the pointer is read again afterwards, because
        // the conversion may put another buffer in the node.
        Bytes before(pucBefore, pucBefore + 8);
        PrintCapture capture;
        // Armed only after the tree and the capture exist, and disarmed straight after the call,
        // so that no allocation of the test itself can fail.
        failallocArm(ulFail);
        uint32_t iRc = _vrknodeModifyLikeString(tree->right.pnode, 37);
        failallocDisarm();
        const auto* puc = static_cast<const uint8_t*>(tree->right.pnode->left.pValue);
        if (ulFail == 0 || !failallocHit()) {
            EXPECT_EQ(iRc, 0);
            EXPECT_EQ(Bytes(puc, puc + 8), converted);
            if (ulFail > 0)
                break;
            continue;
        }
        // A converter that cannot work leaves the LIKE to DB2.
        EXPECT_TRUE(iRc == NODE_RC_NO_MEMORY || iRc == NODE_RCF_TO_DB2) << iRc;
        // The message and the memory code must come together: a LIKE left to DB2 prints no
        // VRK0666F.
        EXPECT_EQ(iRc == NODE_RC_NO_MEMORY, capture.text().find("VRK0666F") != std::string::npos) << capture.text();
        EXPECT_EQ(Bytes(puc, puc + 8), before);
    }
}

TEST_F(VrknodeFunc, OneArgumentFunctions)
{
    struct Case
    {
        const char* pzcName;
        VRKNODE* pnode;
        uint32_t rc;
        uint16_t usCtrlType;
        int16_t usLen;
        const char* pzcMessage;
    };
    // SIGN needs one digit before the decimal point, so DECIMAL(3,3) becomes (4,3), but (31,31)
    // cannot grow and stays. CEIL drops the scale and keeps the precision, from 0x0702 to 0x0700.
    // MOD takes the type of its second argument, as 0x0503 shows. LENGTH of a literal is
    // NODE_T_INT and of a column NODE_T_VINT. Some accepted cases, such as SIGN of a BIGINT,
    // return 0 yet leave the control type at 0.
    const Case cases[] = {
        {"LENGTH('ABC')", nodeOp(NODE_LEN_OP, nodeLit("ABC")), 0, NODE_T_INT, 4, nullptr},
        {"LENGTH(C)", nodeOp(NODE_LEN_OP, nodeCol(CAT_CHAR, 3)), 0, NODE_T_VINT, 4, nullptr},
        {"MICROSECOND(DEC)", nodeOp(NODE_MIC_OP, nodeCol(CAT_DECIMAL, 0x1406)), 0, NODE_T_VINT, 4, nullptr},
        {"MICROSECOND(D)", nodeOp(NODE_MIC_OP, nodeCol(CAT_DATE, 0)), NODE_RCF_INVALID_OPERAND, 0, 0, "MICROSECOND()"},
        {"DAYS(T)", nodeOp(NODE_DAYS_OP, nodeCol(CAT_TIME, 0)), NODE_RCF_INVALID_OPERAND, 0, 0, "DAYS()"},
        {"QUARTER(T)", nodeOp(NODE_QUARTER_OP, nodeCol(CAT_TIME, 0)), NODE_RCF_INVALID_OPERAND, 0, 0, "QUARTER()"},
        {"MIDNIGHT_SECONDS(T)", nodeOp(NODE_MNSECONDS_OP, nodeCol(CAT_TIME, 0)), 0, NODE_T_VINT, 4, nullptr},
        {"SIGN(DEC(3,3))", nodeOp(NODE_SIGN_OP, nodeCol(CAT_DECIMAL, 0x0303)), 0, NODE_T_VDEC, 0x0403, nullptr},
        {"SIGN(DEC(31,31))", nodeOp(NODE_SIGN_OP, nodeCol(CAT_DECIMAL, 0x1F1F)), 0, NODE_T_VDEC, 0x1F1F, nullptr},
        {"CEIL(DEC(7,2))", nodeOp(NODE_CEIL_OP, nodeCol(CAT_DECIMAL, 0x0702)), 0, NODE_T_VDEC, 0x0700, nullptr},
        {"SIGN(BIGINT)", nodeOp(NODE_SIGN_OP, nodeCol(CAT_BIGINT, 8)), 0, 0, 0, nullptr},
        {"MOD(DEC(7,2), DEC(5,3))", nodeOp(NODE_MOD_OP, nodeCol(CAT_DECIMAL, 0x0702), nodeCol(CAT_DECIMAL, 0x0503)), 0,
         NODE_T_VDEC, 0x0503, nullptr},
        {"MOD(INTEGER, DEC(5,2))", nodeOp(NODE_MOD_OP, nodeCol(CAT_INTEGER, 4), nodeCol(CAT_DECIMAL, 0x0502)), 0,
         NODE_T_VDEC, 0x0502, nullptr},
        {"ABS(5)", nodeOp(NODE_ABS_OP, nodeInt(5)), 0, NODE_T_VINT, 4, nullptr},
        {"LEFT(INTEGER, 2)", nodeOp(NODE_LEFT_OP, nodeCol(CAT_INTEGER, 4), nodeInt(2)), 0, 0, 0, nullptr},
        {"RIGHT(VARCHAR, 2)", nodeOp(NODE_RIGHT_OP, nodeCol(CAT_VARCHAR, 9), nodeInt(2)), 0, NODE_T_VVCH, 9, nullptr},
        {"TRUNCATE(SMALLINT, 1)", nodeOp(NODE_TRUNC_OP, nodeCol(CAT_SMALLINT, 2), nodeInt(1)), 0, NODE_T_VSMI, 0,
         nullptr},
        {"RTRIM(INTEGER)", nodeOpRaw(NODE_STRIP_OP, nodeCol(CAT_INTEGER, 4), 0x40000080), NODE_RCF_INVALID_OPERAND, 0,
         4, "STRIP()"},
        // A strip character of no known class cannot be brought into the column's code page.
        {"STRIP(CHAR, B, ?)", nodeOpRaw(NODE_STRIP_OP, nodeCol(CAT_CHAR, 6, 37), 0x40410003), NODE_RCF_INVALID_OPERAND,
         0, 6, "STRIP()"},
        {"DIFFTEMPS", nodeOp(NODE_DIFFTEMPS_OP, nodeCol(CAT_DATE, 0), nodeCol(CAT_DATE, 0)), NODE_RCF_INVALID_OPERAND,
         0, 0, "VRK0666F FATAL ERROR : UNKNOWN OPERATOR TYPE"},
    };
    for (const Case& c : cases) {
        NodePtr tree(c.pnode);
        Typed t = checkTree(tree.get());
        EXPECT_EQ(t.rc, c.rc) << c.pzcName;
        EXPECT_EQ(t.usCtrlType, c.usCtrlType) << c.pzcName;
        // The length is compared for refused cases too: the STRIP rows keep the operand's length,
        // 4 and 6, although their control type is 0.
        EXPECT_EQ(t.usLen, c.usLen) << c.pzcName;
        if (c.pzcMessage != nullptr) {
            EXPECT_TRUE(has(t.messages, c.pzcMessage)) << c.pzcName << ": " << t.messages;
        } else {
            // A case without an expected message must print nothing at all.
            EXPECT_EQ(t.messages, "") << c.pzcName;
        }
    }
}

TEST_F(VrknodeFunc, CeilIsAlwaysNullableWithTheOperandAsExternalType)
{
    NodePtr tree(nodeOp(NODE_CEIL_OP, nodeCol(CAT_DECIMAL, 0x0702)));
    ASSERT_EQ(check(tree.get()), 0);
    EXPECT_TRUE(tree->usStatus & NODE_NULLABLE);
    // The external type keeps the operand's DECIMAL(7,2), while the node's own length drops the
    // scale and becomes 0x0700.
    EXPECT_EQ(tree->usExternalType, NODE_T_VDEC);
    EXPECT_EQ(tree->isExternalLen, 0x0702);
}

TEST_F(VrknodeFunc, ValueStopsAtAConstantArgument)
{
    // The first argument is the left child and the others hang on the right through
    // NODE_CONT_VAL_OP. A constant is never null, so nothing after it can be chosen: the rest is
    // cut off, and the nullable column in it no longer makes the result nullable.
    NodePtr tree(nodeOp(NODE_VAL_OP, nodeInt(1), nodeOp(NODE_CONT_VAL_OP, nodeCol(CAT_INTEGER, 4, 0, true))));
    EXPECT_EQ(check(tree.get()), 0);
    EXPECT_EQ(tree->right.pnode, nullptr);
    EXPECT_FALSE(tree->usStatus & NODE_NULLABLE);
}

TEST_F(VrknodeFunc, ValueRefusesAnArgumentOfAnotherClass)
{
    NodePtr tree(nodeOp(NODE_VAL_OP, nodeCol(CAT_CHAR, 4, 37), nodeOp(NODE_CONT_VAL_OP, nodeLit("ab"))));
    // The inner routine is called directly, so the types it compares are set by hand. The list
    // node claims an integer next to a character first argument, and the refusal must also clear
    // the type given to the VALUE node.
    tree->usCtrlType = NODE_T_VCHR;
    tree->right.pnode->usCtrlType = NODE_T_INT;
    MsgsCapture capture;
    EXPECT_EQ(_vrknodeCheckValueOp(tree.get(), nullptr), NODE_RCF_INCOMPATIBLE);
    EXPECT_EQ(tree->usCtrlType, 0);
    EXPECT_TRUE(has(capture.text(), "VRKU065E INCONSISTANT PARAMETER LIST")) << capture.text();
}

TEST_F(VrknodeFunc, CaseWithOnlyNullBranches)
{
    // The branch has a proper condition, but its value is NULL, so there is nothing to take a
    // result type from.
    NodePtr tree(nodeOp(NODE_IF_OP, nodeOp(NODE_EQU_OP, nodeCol(CAT_INTEGER, 4), nodeInt(1)),
                        vrknodeCreateNull(nullptr, nullptr)));
    Typed t = checkTree(tree.get());
    EXPECT_EQ(t.rc, NODE_RCF_INVALID_OPERAND);
    EXPECT_TRUE(has(t.messages, "VRKU078E CASE STATEMENT CANNOT CONTAIN ONLY NULL EXPRESSION")) << t.messages;
}

// ---------------------------------------------------------------------------
// VALUE from SELECT texts: every argument brought to the result type.

namespace {

// Lets a unique_ptr release the list through ochaineDestroy.
struct ChaineFree
{
    void operator()(ochaine* p) const { ochaineDestroy(p); }
};

std::unique_ptr<ochaine, ChaineFree> makeValueTable()
{
    struct Def
    {
        const char* pzcName;
        int32_t iType;
        int16_t sLength, sScale, sCodepage;
    };
    const Def defs[] = {{"P92", OSYSIBM_DECIMAL, 9, 2, 0},
                        {"I", OSYSIBM_INTEGER, 4, 0, 0},
                        {"B", OSYSIBM_BIGINT, 8, 0, 0},
                        {"C", OSYSIBM_CHAR, 10, 0, 37},
                        {"DT", OSYSIBM_DATE, 4, 0, 0}};
    std::unique_ptr<ochaine, ChaineFree> table(ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem));
    int16_t sColno = 0;
    // Each column is made from a temporary catalog row that goes away at the end of the pass.
    // Column numbers follow the order of the definitions, starting at 0.
    for (const Def& d : defs) {
        SyscolumnsPtr prec =
            makeSyscolumn(d.pzcName, d.iType, d.sLength, d.sScale, sColno++, 'Y', d.sCodepage, 0, d.sCodepage);
        ochaineAppend(table.get(), vrkcolCreateFromSyscolumn(prec.get()));
    }
    return table;
}

} // namespace

TEST_F(VrknodeFunc, ValueBringsEveryArgumentToTheResultType)
{
    auto table = makeValueTable();

    NodePtr pnodeDec(parseSelect("SELECT VALUE(P92, I) FROM T"));
    ASSERT_EQ(vrknodeCheckExpression(pnodeDec.get(), table.get()), 0);
    EXPECT_EQ(pnodeDec->usCtrlType, NODE_T_VDEC);
    // The second argument sits on the left of the first continuation node. The INTEGER column is
    // not changed itself but put under a NODE_DEC_OP with the length of the result.
    VRKNODE* pnodeSecond = pnodeDec->right.pnode->left.pnode;
    ASSERT_TRUE(vrknodeIsOprt(pnodeSecond, NODE_DEC_OP));
    EXPECT_EQ(pnodeSecond->usLen, pnodeDec->usLen);
    EXPECT_EQ(pnodeSecond->left.pnode->isTypeNoeud, NODE_VAR);

    NodePtr pnodeBig(parseSelect("SELECT VALUE(B, 5) FROM T"));
    ASSERT_EQ(vrknodeCheckExpression(pnodeBig.get(), table.get()), 0);
    // A constant needs no conversion above it: the 5 is turned into a BIGINT constant in place.
    EXPECT_EQ(pnodeBig->right.pnode->left.pnode->isAttr, NODE_CTBIG);

    NodePtr pnodeChar(parseSelect("SELECT VALUE(C, 'abc') FROM T"));
    ASSERT_EQ(vrknodeCheckExpression(pnodeChar.get(), table.get()), 0);
    EXPECT_EQ(pnodeChar->left.pnode->isTypeNoeud, NODE_VAR);
    // A string constant makes the result VARCHAR(10), which the constant already is;
    // it only takes the column's code page.
    EXPECT_EQ(pnodeChar->usCtrlType, NODE_T_VVCH);
    EXPECT_EQ(pnodeChar->usCcsid, 37);
    VRKNODE* pnodeAbc = pnodeChar->right.pnode->left.pnode;
    ASSERT_EQ(pnodeAbc->isTypeNoeud, NODE_CSTE);
    EXPECT_EQ(litBytes(pnodeAbc), (Bytes{0x81, 0x82, 0x83}));

    NodePtr pnodeDate(parseSelect("SELECT VALUE(DT, '2004-12-31') FROM T"));
    ASSERT_EQ(vrknodeCheckExpression(pnodeDate.get(), table.get()), 0);
    EXPECT_EQ(pnodeDate->usCtrlType, NODE_T_VDTE);
    // The string has become a date constant, so its text was read as a date during the check.
    EXPECT_EQ(pnodeDate->right.pnode->left.pnode->usCtrlType, NODE_T_DTE);

    // Month 13 makes no date, so the string cannot be brought to the result type and the whole
    // VALUE is refused as incompatible.
    NodePtr pnodeBad(parseSelect("SELECT VALUE(DT, '2004-13-01') FROM T"));
    MsgsCapture capture;
    EXPECT_EQ(vrknodeCheckExpression(pnodeBad.get(), table.get()), NODE_RCF_INCOMPATIBLE);
    EXPECT_TRUE(has(capture.text(), "VRKU065E")) << capture.text();
}
