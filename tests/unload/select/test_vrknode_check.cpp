/*
 * Runs the expression checker over trees parsed from SELECT texts or built by hand, and compares
 * what it leaves on the root: type, length, nullability, external type, return code and messages.
 * Small builders make the nodes, while the fixture supplies a table of typed columns and saves and
 * restores the shared DECPAR option that check() sets for each case. Other tests look inside the
 * checked tree for rewritten nodes, or call the literal, number and duration converters directly.
 * The last one repeats whole checks while allocations fail. The check changes a tree in place, so
 * the cases build fresh trees and destroy them afterwards.
 */
#include "vrknode_check.h"
#include "vrknode_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "print_capture.h"
#include "node_build.h"
#include "syscolumn.h"

#include "ochaine.h"
#include "ochar.h"
#include "ocnvft.h"
#include "odecimal.h"
#include "olist.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrknode.h"
#include "vrkparm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Trees as the SELECT parser builds them.

VRKNODE* at(VRKNODE* pnode, int16_t isFirstLine, int16_t isFirstColumn, int16_t isLastLine, int16_t isLastColumn)
{
    // Returning the node lets a call wrap a builder inside an expression. Hand-built nodes need
    // this where the expected message quotes a position.
    pnode->isFirstLine = isFirstLine;
    pnode->isFirstColumn = isFirstColumn;
    pnode->isLastLine = isLastLine;
    pnode->isLastColumn = isLastColumn;
    return pnode;
}

// The node starts with the attribute NODE_ATTR_UNCHECKED_VAR and only a name. Its real type is
// known after the check has found that name among the table's columns.
VRKNODE* col(const char* pzcName)
{
    // The name is measured with strlen, so it must end with a null byte; it is stored as code page
    // 850 text.
    VRKCOL* pcol =
        vrkcolCreate(ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850), 0, nullptr, COL_VAR);
    // The column goes into the node's left and is not destroyed here, unlike the ochar in str().
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, nullptr, 0, nullptr, nullptr);
}

VRKNODE* num(int32_t i)
{
    return vrknodeCreateInteger(i, nullptr, nullptr);
}

// Precision and scale must suit the text: "1.5" goes with 2 and 1. A reading that fails is
// recorded by EXPECT, but the node is still built because the function has to return one.
VRKNODE* dec(const char* pzcText, uint16_t usPrecision, uint16_t usScale)
{
    odec* pdec = odecCreate();
    EXPECT_EQ(odecInitFromFixed(pdec, pzcText, usPrecision, usScale), 0);
    // The odec is handed to the node and not freed here.
    return vrknodeCreateDecimal(pdec, nullptr, nullptr);
}

// The literal holds its text as a two-byte length followed by the bytes, which is the layout the
// tests read back through left.pValue. It does not depend on the ochar, which is destroyed before
// the node is returned.
VRKNODE* str(const char* pzcText)
{
    ochar* pchar = ocharCreateFromFixed(pzcText, static_cast<int>(std::strlen(pzcText)), 850);
    VRKNODE* pnode = vrknodeCreateLitteral(pchar, nullptr, nullptr);
    ocharDestroy(pchar);
    return pnode;
}

// Operators with one operand leave the right side null, which is why it has a default.
VRKNODE* op(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight = nullptr)
{
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, pnodeRight, 0, nullptr, nullptr);
}

// An operator whose right holds a raw value (DECIMAL's precision and scale).
VRKNODE* opRaw(int16_t isCode, VRKNODE* pnodeLeft, uintptr_t ulRaw)
{
    // NODE_RIGHT_NOT says that right is not a node pointer. Without it a walk over the tree, such
    // as constantTexts() below, would follow the number as an address.
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, reinterpret_cast<void*>(ulRaw), NODE_RIGHT_NOT, nullptr,
                         nullptr);
}

// An IN list: the values linked through right.
VRKNODE* in(VRKNODE* pnodeTested, std::vector<VRKNODE*> values)
{
    // Starting at 1 leaves a list of one value unlinked and skips an empty list. For {1, -22, 1.5}
    // the links are 1 to -22 and -22 to 1.5. A node may appear only once in the list, since its
    // single right pointer holds the link.
    for (size_t n = 1; n < values.size(); n++)
        values[n - 1]->right.pnode = values[n];
    // An empty list gives the operator a null right side.
    return op(NODE_IN_OP, pnodeTested, values.empty() ? nullptr : values[0]);
}

// The arguments of VALUE and COALESCE after the first, as their link chain.
VRKNODE* valueLinks(std::vector<VRKNODE*> args)
{
    // Built from the last argument to the first, so that each link can be created with its
    // successor already in hand. {a, b} makes the link of b with a null right, then the link of a
    // pointing to it; the link of a is returned. No arguments give a null pointer.
    VRKNODE* pnodeNext = nullptr;
    // The test compares before it decrements, so the unsigned counter enters the body with size -
    // 1 down to 0 and the loop ends without using a wrapped index.
    for (size_t n = args.size(); n-- > 0;)
        pnodeNext = op(NODE_CONT_VAL_OP, args[n], pnodeNext);
    return pnodeNext;
}

// The tree of a SELECT text as the parser leaves it; these texts raise no
// message while parsing.
VRKNODE* parseTree(const std::string& sText)
{
    return parseSelect(sText, true);
}

// The text is compared exactly, including the missing blank in "AT(" before the second position.
// In parsed texts the end column is one past the last character: in "SELECT * FROM T WHERE DT =
// ..." the equals sign is in column 26, so at010(1, 26, 1, 27) describes it.
std::string at010(int iFirstLine, int iFirstColumn, int iLastLine, int iLastColumn)
{
    return "VRKU010I ITEM STARTING AT (" + std::to_string(iFirstLine) + "," + std::to_string(iFirstColumn) +
           ") ENDING AT(" + std::to_string(iLastLine) + "," + std::to_string(iLastColumn) + ")\n";
}

// In the expected texts this line comes right after the position line of the same operator. Nested
// operators therefore give pairs of lines, from the innermost one outwards.
std::string bad025(const char* pzcOperator)
{
    return std::string("VRKU025E INVALID OPERAND FOR OPERATOR ") + pzcOperator + ".\n";
}

// ---------------------------------------------------------------------------
// The table's columns, built from catalog column records.

struct ColumnDef
{
    const char* pzcName;
    int32_t iType;
    // For DECIMAL columns this is the precision in digits, for example 5 for P52. DATE, TIME and
    // TIMESTAMP give their packed sizes of 4, 3 and 10 bytes.
    int16_t sLength;
    int16_t sScale;
    // 'Y' makes the column nullable, and the nullability expected of many results follows from it.
    char cNulls;
    // 0 for columns without character data; otherwise it also decides the blank that the check
    // gives to a column reference.
    int16_t sCodepage;
};

// The digits in a DECIMAL column's name are its precision and scale: P102 is (10,2) and P206 is
// (20,6). Only NI, P72, V and DT are nullable. E is the one column in code page 500. Expected
// lengths in the cases are derived from these values, so changing a row here changes results in
// several tests.
const ColumnDef kColumns[] = {
    {"S", OSYSIBM_SMALLINT, 2, 0, 'N', 0},    {"I", OSYSIBM_INTEGER, 4, 0, 'N', 0},
    {"NI", OSYSIBM_INTEGER, 4, 0, 'Y', 0},    {"B", OSYSIBM_BIGINT, 8, 0, 'N', 0},
    {"P52", OSYSIBM_DECIMAL, 5, 2, 'N', 0},   {"P73", OSYSIBM_DECIMAL, 7, 3, 'N', 0},
    {"P72", OSYSIBM_DECIMAL, 7, 2, 'Y', 0},   {"P102", OSYSIBM_DECIMAL, 10, 2, 'N', 0},
    {"P83", OSYSIBM_DECIMAL, 8, 3, 'N', 0},   {"P80", OSYSIBM_DECIMAL, 8, 0, 'N', 0},
    {"P30", OSYSIBM_DECIMAL, 3, 0, 'N', 0},   {"P60", OSYSIBM_DECIMAL, 6, 0, 'N', 0},
    {"P206", OSYSIBM_DECIMAL, 20, 6, 'N', 0}, {"F", OSYSIBM_DOUBLE, 8, 0, 'N', 0},
    {"C", OSYSIBM_CHAR, 10, 0, 'N', 819},     {"V", OSYSIBM_VARCHAR, 20, 0, 'Y', 819},
    {"E", OSYSIBM_CHAR, 5, 0, 'N', 500},      {"LV", OSYSIBM_LONGVARCHAR, 32700, 0, 'N', 819},
    {"DT", OSYSIBM_DATE, 4, 0, 'Y', 0},       {"TM", OSYSIBM_TIME, 3, 0, 'N', 0},
    {"TS", OSYSIBM_TIMESTAMP, 10, 0, 'N', 0}, {"RID", OSYSIBM_ROWID, 40, 0, 'N', 0},
    {"CL", OSYSIBM_CLOB, 0, 0, 'N', 819},
};

ochaine* makeTable()
{
    // The chain is given vrkcolDestroyChaineItem for its items, and TearDown destroys only the
    // chain.
    ochaine* pchaine = ochaineCreate(sizeof(VRKCOL), nullptr, vrkcolDestroyChaineItem);
    // Column numbers start at 0 and follow the order of kColumns.
    int16_t sColno = 0;
    for (const ColumnDef& def : kColumns) {
        // The code page is passed in two places. The last argument is the same for all columns; it
        // is the length LobValueKeepsItsLongLength expects once the CLOB column takes part.
        SyscolumnsPtr prec = makeSyscolumn(def.pzcName, def.iType, def.sLength, def.sScale, sColno++, def.cNulls,
                                           def.sCodepage, 0, def.sCodepage, 1048576);
        VRKCOL* pcol = vrkcolCreateFromSyscolumn(prec.get());
        // ASSERT needs a function returning void, so a column that cannot be built is only
        // recorded here, with its name to find it by.
        EXPECT_NE(pcol, nullptr) << def.pzcName;
        ochaineAppend(pchaine, pcol);
    }
    return pchaine;
}

// One checked tree: the root's type, length, nullability, external type and
// length, the answer and the messages.
struct CheckCase
{
    const char* pzcText; // the SELECT text, or what the tree built stands for
    VRKNODE* (*build)(); // none: the tree of the text
    // Selects the DECPAR option for this case. In the DECIMAL arithmetic cases it changes the
    // external length, while the internal one stays the same.
    bool boDecpar31;
    uint32_t iRc;
    // The cases refused with an error expect 0 here. NODE_RC_NO_EVAL_PROC can come with a type or
    // with 0.
    uint16_t usCtrlType;
    // For DECIMAL this is the packed pair made by decLen(); dates, times and timestamps expect 0
    // for a computed result.
    int16_t sLen;
    // Compared for refused trees too: DT + P30 ends with type 0 and yet nullable, because DT is.
    bool boNullable;
    // Set by the cases of DECIMAL arithmetic between two numbers; the other roots expect 0 for
    // both external values.
    uint16_t usExternalType;
    int16_t sExternalLen;
    // The whole captured text in the order of issue. An empty string asserts that the check stayed
    // silent.
    std::string strMessages;
};

// SetUp builds a new table for each test, so nothing a check does to the columns reaches the next
// test. The DECPAR byte lives outside the fixture and has to be put back by TearDown.
class VrknodeCheck : public ::testing::Test
{
protected:
    // Builds, checks, compares and destroys one tree. The option is set first, because the check
    // reads it while it works out the declared length.
    void check(const CheckCase& c)
    {
        // Some cases share the same SELECT text and differ only in DECPAR, so the trace names the
        // option as well.
        SCOPED_TRACE(std::string(c.pzcText) + (c.boDecpar31 ? " DECPAR 31" : ""));
        *pcDecpar = c.boDecpar31 ? static_cast<char>(0x80) : 0;
        VRKNODE* pnode = c.build != nullptr ? c.build() : parseTree(c.pzcText);
        // A failed ASSERT leaves only this method; the caller's loop goes on with its next case.
        ASSERT_NE(pnode, nullptr);
        // The capture starts after the tree is built, so that only messages of the check are
        // compared.
        MsgsCapture capture;
        EXPECT_EQ(vrknodeCheckExpression(pnode, pchaineTable), c.iRc);
        EXPECT_EQ(pnode->usCtrlType, c.usCtrlType);
        EXPECT_EQ(pnode->usLen, c.sLen);
        // Only this bit is compared, since the status word carries other flags as well.
        EXPECT_EQ((pnode->usStatus & NODE_NULLABLE) != 0, c.boNullable);
        EXPECT_EQ(pnode->usExternalType, c.usExternalType);
        EXPECT_EQ(pnode->isExternalLen, c.sExternalLen);
        EXPECT_EQ(capture.text(), c.strMessages);
        vrknodeDestroy(pnode);
    }

    void SetUp() override
    {
        pchaineTable = makeTable();
        // The pointer leads to the option's own byte: writing through it changes what the check
        // reads, not a copy. It must be fetched before check() runs.
        pcDecpar = static_cast<char*>(parmGet(PARM_OPTDB2I_DECPAR));
        cDecparSaved = *pcDecpar;
    }
    void TearDown() override
    {
        *pcDecpar = cDecparSaved;
        ochaineDestroy(pchaineTable);
    }

    ochaine* pchaineTable = nullptr;
    char* pcDecpar = nullptr;
    // Value of the option before the test, written back whatever the cases have set.
    char cDecparSaved = 0;
};

// A tree that checks but holds an operator without an evaluation procedure:
// the unload leaves that SELECT to DB2.
constexpr int32_t TO_DB2 = NODE_RC_NO_EVAL_PROC;

// Packs precision into the high byte and scale into the low byte, as the nodes hold a DECIMAL
// length. decLen(8, 3) is 8 * 256 + 3 = 2051, or 0x0803. The largest pair used, (31,24), gives
// 7960 and fits the signed 16-bit result. The scale must stay below 256, or it would run into the
// precision.
int16_t decLen(int p, int s)
{
    return static_cast<int16_t>(p << 8 | s);
}

// ---------------------------------------------------------------------------

TEST_F(VrknodeCheck, TypesRootsByDb2Rules)
{
    // The code depends on where the unknown name stands. As the root it gives COL_RC_NOT_FOUND;
    // under an operator the root returns that operator's own code, NODE_RC_BAD_OPERAND or, for
    // COALESCE, NODE_RC_INCOMPATIBLE.
    const std::string sUnknown = "VRKU024E COLUMN NOSUCH IS NOT PART OF THE TABLE .\n";
    // Shared by IN lists with a value of the wrong class and by VALUE, COALESCE and CASE without a
    // common type. It is compared letter by letter, so its spelling must stay that of the message
    // issued.
    const std::string sInconsistent = "VRKU065E INCONSISTANT PARAMETER LIST\n";
    using Case = CheckCase;
    // P52 + P73 keeps the larger integer part, 4 digits, the larger scale, 3, and one digit for a
    // carry: (8,3). P102 * P83 adds precisions and scales to (18,5), declared as (15,5) without
    // DECPAR 31. P72 / P52 has 5 + 2 = 7 integer digits, which leaves scale 31 - 7 = 24 inside and
    // 15 - 7 = 8 declared. I + P52 takes 11 + 1 + 2 digits: (14,2). COALESCE(NI, P52) needs no
    // carry, so 11 + 2 gives (13,2).
    const Case cases[] = {
        // DECIMAL arithmetic: 31 digits inside; declared in 15 digits unless DECPAR selects 31.
        // Of operands that are never NULL the result is never NULL: an arithmetic
        // error fails the row.
        {"SELECT P52 + P73 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(8, 3), false, NODE_T_VDEC, decLen(8, 3), ""},
        {"SELECT P52 + P73 FROM T", nullptr, true, 0, NODE_T_VDEC, decLen(8, 3), false, NODE_T_VDEC, decLen(8, 3), ""},
        {"SELECT P102 * P83 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(18, 5), false, NODE_T_VDEC, decLen(15, 5),
         ""},
        {"SELECT P102 * P83 FROM T", nullptr, true, 0, NODE_T_VDEC, decLen(18, 5), false, NODE_T_VDEC, decLen(18, 5),
         ""},
        {"SELECT P72 / P52 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(31, 24), true, NODE_T_VDEC, decLen(15, 8),
         ""},
        {"SELECT P72 / P52 FROM T", nullptr, true, 0, NODE_T_VDEC, decLen(31, 24), true, NODE_T_VDEC, decLen(31, 24),
         ""},
        // An operand of more than 15 digits declares the result in 31 whatever DECPAR says.
        {"SELECT P206 - P52 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(21, 6), false, NODE_T_VDEC, decLen(21, 6),
         ""},
        // An INTEGER counts 11 digits, a BIGINT 19.
        {"SELECT I + P52 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(14, 2), false, NODE_T_VDEC, decLen(14, 2), ""},
        {"SELECT B * P52 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(24, 2), false, NODE_T_VDEC, decLen(24, 2), ""},
        // Two SMALLINTs add up in an INTEGER, as in DB2.
        {"SELECT S + S FROM T", nullptr, false, 0, NODE_T_VINT, 4, false, 0, 0, ""},
        {"SELECT (P52 + P73) * S FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(13, 3), false, NODE_T_VDEC,
         decLen(13, 3), ""},
        {"SELECT I * F FROM T", nullptr, false, 0, NODE_T_VFLT, 8, false, 0, 0, ""},
        {"SELECT -P72 FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(7, 2), true, 0, 0, ""},

        // Dates and times.
        {"SELECT * FROM T WHERE DT = '2004-01-31'", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE DT = '2004-02-31'", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 26, 1, 27) + bad025("=")},
        {"SELECT * FROM T WHERE DT = TM", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 26, 1, 27) + bad025("=")},
        {"SELECT * FROM T WHERE TS > DT", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 26, 1, 27) + bad025(">")},
        {"SELECT DT - DT FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(8, 0), true, 0, 0, ""},
        {"SELECT TM - '10:00' FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(6, 0), true, 0, 0, ""},
        {"SELECT TS - TS FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(20, 6), true, 0, 0, ""},
        {"SELECT DT - TM FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 11, 1, 12) + bad025("-")},
        {"SELECT DT + P80 FROM T", nullptr, false, 0, NODE_T_VDTE, 0, true, 0, 0, ""},
        {"SELECT P60 + TM FROM T", nullptr, false, 0, NODE_T_VTME, 0, true, 0, 0, ""},
        {"SELECT TS - P206 FROM T", nullptr, false, 0, NODE_T_VTST, 0, true, 0, 0, ""},
        {"SELECT DT + P30 FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, true, 0, 0,
         at010(1, 11, 1, 12) + bad025("DUREE")},
        {"SELECT DT + 100 FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 11, 1, 12) + bad025("+")},
        {"SELECT P80 - DT FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 12, 1, 13) + bad025("-")},

        // DECIMAL() without a precision takes DB2's default for its operand's type.
        {"SELECT DECIMAL(S) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(5, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(I) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(11, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(B) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(19, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(P72) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(7, 2), true, 0, 0, ""},
        {"SELECT DECIMAL(F) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(15, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(C) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(15, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(DT) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(8, 0), true, 0, 0, ""},
        {"SELECT DECIMAL(TM) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(6, 0), false, 0, 0, ""},
        {"SELECT DECIMAL(TS) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(20, 6), false, 0, 0, ""},
        {"SELECT DECIMAL(I, 3, 2) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(3, 2), false, 0, 0, ""},
        {"SELECT DECIMAL(I, 3, 3) FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 8, 1, 15) + bad025("DECIMAL()")},
        {"SELECT DECIMAL(DT, 6) FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 8, 1, 15) + bad025("DECIMAL()")},

        // IN lists hold constants of the tested value's class; only DB2 evaluates IN.
        {"SELECT * FROM T WHERE I IN (1, 2, 3)", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE I IN (1, 2.5E0)", nullptr, false, NODE_RC_IN_BAD_VALUE, 0, 0, false, 0, 0,
         at010(1, 32, 1, 37) + sInconsistent},
        {"SELECT * FROM T WHERE C IN ('A', 5)", nullptr, false, NODE_RC_IN_BAD_VALUE, 0, 0, false, 0, 0,
         at010(1, 34, 1, 35) + sInconsistent},
        {"SELECT * FROM T WHERE DT IN ('2004-12-31', '12/31/2004')", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_BOOL,
         0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE DT IN ('2004-02-31')", nullptr, false, NODE_RC_IN_BAD_VALUE, 0, 0, false, 0, 0,
         at010(1, 30, 1, 42) + sInconsistent},
        {"I IN (C)", [] { return in(col("I"), {at(col("C"), 1, 7, 1, 7)}); }, false, NODE_RC_IN_BAD_VALUE, 0, 0, false,
         0, 0, at010(1, 7, 1, 7) + "VRKU037E IN() CLAUSE MUST CONTAINS CONSTANTS ONLY\n"},

        // An unknown column is named once, then every operator above it rejects it once.
        {"SELECT NOSUCH FROM T", nullptr, false, COL_RC_NOT_FOUND, 0, 0, false, 0, 0, at010(1, 8, 1, 14) + sUnknown},
        {"SELECT * FROM T WHERE (NOSUCH + 1) * 2 = 5 AND I > 0", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 24, 1, 30) + sUnknown + at010(1, 31, 1, 32) + bad025("+") + at010(1, 36, 1, 37) + bad025("*") +
             at010(1, 40, 1, 41) + bad025("=") + at010(1, 44, 1, 47) + bad025("AND")},

        // The common types of the values of VALUE, COALESCE and CASE.
        {"SELECT COALESCE(NI, P52) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(13, 2), false, 0, 0, ""},
        {"SELECT COALESCE(B, P52) FROM T", nullptr, false, 0, NODE_T_VDEC, decLen(21, 2), false, 0, 0, ""},
        {"SELECT VALUE(NI, B, 0) FROM T", nullptr, false, 0, NODE_T_VBIG, 8, false, 0, 0, ""},
        {"SELECT COALESCE(NOSUCH, 0) FROM T", nullptr, false, NODE_RC_INCOMPATIBLE, 0, 0, false, 0, 0,
         at010(1, 17, 1, 23) + sUnknown + at010(1, 17, 1, 26) + sInconsistent},
        {"SELECT COALESCE(LV, C) FROM T", nullptr, false, NODE_RC_INCOMPATIBLE, 0, 0, false, 0, 0,
         at010(1, 17, 1, 22) + sInconsistent},
        {"SELECT CASE WHEN I > 0 THEN B ELSE P52 END FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_VDEC,
         decLen(21, 2), false, 0, 0, ""},
        // A character constant is a VARCHAR: beside another or a CHAR column
        // it keeps its own length, unpadded.
        {"SELECT CASE WHEN I > 0 THEN 'BIG' ELSE 'SMALL' END FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC,
         NODE_T_CONSTANT | NODE_T_CHARACTER | NODE_CTVCH, 5, false, 0, 0, ""},
        {"SELECT CASE WHEN I > 0 THEN C ELSE 'X' END FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_VVCH, 10,
         false, 0, 0, ""},
        // The character constant is read as a DATE (the messages come all the same).
        {"SELECT CASE WHEN I > 0 THEN DT ELSE '2004-01-31' END FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC,
         NODE_T_DTE, 0, true, 0, 0, at010(1, 29, 1, 49) + sInconsistent},
        // The common types of the values of VALUE, COALESCE and CASE, on their link nodes.
        // NULL only when every value may be: P52 never is.
        {"COALESCE(.., NI, P52)", [] { return valueLinks({col("NI"), col("P52")}); }, false, 0, NODE_T_VDEC,
         decLen(13, 2), false, 0, 0, ""},
        {"COALESCE(.., B, P52)", [] { return valueLinks({col("B"), col("P52")}); }, false, 0, NODE_T_VDEC,
         decLen(21, 2), false, 0, 0, ""},
        {"COALESCE(.., P206, B)", [] { return valueLinks({col("P206"), col("B")}); }, false, 0, NODE_T_VDEC,
         decLen(25, 6), false, 0, 0, ""},
        {"COALESCE(.., C, 'AB')", [] { return valueLinks({col("C"), str("AB")}); }, false, 0, NODE_T_VVCH, 10, false, 0,
         0, ""},
        {"COALESCE(.., NOSUCH, 0)",
         [] { return valueLinks({at(col("NOSUCH"), 1, 10, 1, 15), at(num(0), 1, 18, 1, 18)}); }, false,
         NODE_RC_INCOMPATIBLE, 0, 0, false, 0, 0, at010(1, 10, 1, 15) + sUnknown + at010(1, 10, 0, 0) + sInconsistent},
        {"COALESCE(.., LV, C)", [] { return valueLinks({at(col("LV"), 1, 10, 1, 11), col("C")}); }, false,
         NODE_RC_INCOMPATIBLE, 0, 0, false, 0, 0, at010(1, 10, 0, 0) + sInconsistent},
        {"COALESCE(.., DT, TM)", [] { return valueLinks({at(col("DT"), 1, 10, 1, 11), col("TM")}); }, false,
         NODE_RC_INCOMPATIBLE, 0, 0, false, 0, 0, at010(1, 10, 0, 0) + sInconsistent},
        {"THEN B ELSE P52", [] { return op(NODE_CONT_IF_OP, col("B"), col("P52")); }, false, 0, NODE_T_VDEC,
         decLen(21, 2), false, 0, 0, ""},

        // Accepted by the check, but only DB2 evaluates it.
        {"SELECT NULLIF(NI, 0) FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_VINT, 4, true, 0, 0, ""},
        {"SELECT TIME(V) FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, 0, 0, false, 0, 0,
         at010(1, 8, 1, 12) + bad025("TIME()")},
        {"SELECT RID FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, 0, 0, false, 0, 0, ""},
    };
    // check() sets DECPAR again for each case, so the cases do not depend on their order.
    for (const Case& c : cases)
        check(c);
}

TEST_F(VrknodeCheck, OperatorsTakeOnlyTheirOperandTypes)
{
    // The position reported for a wrong operand is that of the operator: in "C = 5" the column
    // stands at 23 and the message names 25 to 26. NODE_RC_NO_EVAL_PROC appears in two shapes.
    // TIME(TS) gets its type and no message, while TIMESTAMP(DT) stays at type 0 and has a
    // message. IS NULL gives a result that is not nullable even over the nullable column NI.
    const CheckCase cases[] = {
        {"SELECT * FROM T WHERE I = 5 OR I > 2", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"I = 5 OR I", [] { return at(op(NODE_OR_OP, op(NODE_EQU_OP, col("I"), num(5)), col("I")), 1, 7, 1, 9); },
         false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0, at010(1, 7, 1, 9) + bad025("OR")},
        {"SELECT * FROM T WHERE NOT (I > 0)", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"NOT I", [] { return at(op(NODE_NOT_OP, col("I")), 1, 1, 1, 4); }, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0,
         0, at010(1, 1, 1, 4) + bad025("NOT")},
        {"SELECT * FROM T WHERE C = 'ABC'", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE C = 5", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 25, 1, 26) + bad025("=")},
        {"SELECT * FROM T WHERE NI IS NULL", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE (I + 1) IS NOT NULL", nullptr, false, 0, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT INTEGER(DT) FROM T", nullptr, false, 0, NODE_T_VINT, 4, true, 0, 0, ""},
        {"SELECT DATE(TS) FROM T", nullptr, false, 0, NODE_T_VDTE, 0, false, 0, 0, ""},
        {"SELECT DATE(TM) FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 8, 1, 12) + bad025("DATE()")},
        // Invalid literals: the parser refuses them where it sees them; the check wherever they come from.
        {"DATE('2004-02-31')", [] { return at(op(NODE_DTE_OP, str("2004-02-31")), 1, 8, 1, 12); }, false,
         NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0, at010(1, 8, 1, 12) + bad025("DATE()")},
        {"DATE('2004001')", [] { return op(NODE_DTE_OP, str("2004001")); }, false, 0, NODE_T_VDTE, 0, false, 0, 0, ""},
        {"SELECT TIME(TS) FROM T", nullptr, false, TO_DB2, NODE_T_VTME, 0, false, 0, 0, ""},
        {"TIME('25:00:00')", [] { return at(op(NODE_TME_OP, str("25:00:00")), 1, 8, 1, 12); }, false,
         NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0, at010(1, 8, 1, 12) + bad025("TIME()")},
        {"SELECT TIMESTAMP(DT, TM) FROM T", nullptr, false, 0, NODE_T_VTST, 0, true, 0, 0, ""},
        {"SELECT TIMESTAMP('2004-12-31', '12.00.00') FROM T", nullptr, false, 0, NODE_T_VTST, 0, false, 0, 0, ""},
        {"SELECT TIMESTAMP(DT) FROM T", nullptr, false, NODE_RC_NO_EVAL_PROC, 0, 0, false, 0, 0,
         at010(1, 8, 1, 17) + bad025("TIMESTAMP()")},
        {"SELECT YEAR(5) FROM T", nullptr, false, TO_DB2, NODE_T_VINT, 4, false, 0, 0, ""},
        {"SELECT MONTH('2004-12-31') FROM T", nullptr, false, 0, NODE_T_VINT, 4, false, 0, 0, ""},
        {"SELECT DAYOFMONTH(DT) FROM T", nullptr, false, 0, NODE_T_VINT, 4, true, 0, 0, ""},
        {"SELECT HOUR(DT) FROM T", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 8, 1, 12) + bad025("HOUR()")},
        {"SECOND('12:00:61')", [] { return at(op(NODE_SEC_OP, str("12:00:61")), 1, 8, 1, 14); }, false,
         NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0, at010(1, 8, 1, 14) + bad025("SECOND()")},
        {"SELECT DT + 3 DAYS FROM T", nullptr, false, 0, NODE_T_VDTE, 0, true, 0, 0, ""},
        {"SELECT TS - 2.0 HOURS FROM T", nullptr, false, 0, NODE_T_VTST, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE C LIKE 'AB%'", nullptr, false, NODE_RC_NO_EVAL_PROC, NODE_T_BOOL, 0, false, 0, 0, ""},
        {"SELECT * FROM T WHERE I LIKE 'AB%'", nullptr, false, NODE_RC_BAD_OPERAND, 0, 0, false, 0, 0,
         at010(1, 25, 1, 29) + bad025("LIKE")},
    };
    for (const CheckCase& c : cases)
        check(c);
}

// A lone column is checked to see what binding copies into the node: the unchecked attribute gives
// way to the column's type code, and length, flags and code page are filled in.
TEST_F(VrknodeCheck, ColumnReferencesTakeTheirColumnsTypeAndBlank)
{
    struct Case
    {
        const char* pzcName;
        int16_t isAttr;
        uint16_t usCtrlType;
        int16_t sLen;
        // Holds only the two flags that the mask below lets through.
        uint16_t usStatus;
        uint16_t usCcsid;
        // The blank of the column's code page: 0x40 for code page 500, 0x20 for 819. Numbers and
        // dates, with code page 0, have 0x20 too.
        uint16_t usPadChar;
    };
    // The low byte of usCtrlType repeats the type code in isAttr, as the LV row shows with 9 and
    // 0x2409; the high byte holds flags.
    const Case cases[] = {
        {"V", NODE_CTVCH, NODE_T_VVCH, 20, NODE_VARIABLE_LENGTH | NODE_NULLABLE, 819, 0x20},
        {"E", NODE_CTCHR, NODE_T_VCHR, 5, 0, 500, 0x40},
        {"F", NODE_CTFLT, NODE_T_VFLT, 8, 0, 0, 0x20},
        {"P52", NODE_CTDEC, NODE_T_VDEC, decLen(5, 2), 0, 0, 0x20},
        {"DT", NODE_CTDTE, NODE_T_VDTE, 0, NODE_NULLABLE, 0, 0x20},
        {"LV", 9, 0x2409, 32700, 0, 819, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        VRKNODE* pnode = col(c.pzcName);
        EXPECT_EQ(_vrknodeCheckExpression(pnode, pchaineTable), 0);
        EXPECT_EQ(pnode->isAttr, c.isAttr);
        EXPECT_EQ(pnode->usCtrlType, c.usCtrlType);
        EXPECT_EQ(pnode->usLen, c.sLen);
        // Other status bits may be set by the check without failing the test.
        EXPECT_EQ(pnode->usStatus & (NODE_VARIABLE_LENGTH | NODE_NULLABLE), c.usStatus);
        EXPECT_EQ(pnode->usCcsid, c.usCcsid);
        EXPECT_EQ(pnode->usPadChar, c.usPadChar);
        vrknodeDestroy(pnode);
    }
}

// The first check replaces the minus operator with NODE_DIFFTEMPS_OP, which the check does not
// accept as input. A tree may therefore be checked only once.
TEST_F(VrknodeCheck, CheckingADifferenceAgainIsAnUnknownOperator)
{
    VRKNODE* pnode = parseTree("SELECT DT - DT FROM T");
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
    ASSERT_EQ(pnode->isAttr, NODE_DIFFTEMPS_OP);
    // Capturing starts after the first check, so the text compared belongs to the second one
    // alone.
    MsgsCapture capture;
    EXPECT_EQ(_vrknodeCheckExpression(pnode, pchaineTable), NODE_RC_BAD_OPERAND);
    EXPECT_EQ(capture.text(), "VRK0666F FATAL ERROR : UNKNOWN OPERATOR TYPE\n\n");
    // The type found by the first check is lost: the failed second one leaves NODE_T_INC on the
    // node.
    EXPECT_EQ(pnode->usCtrlType, NODE_T_INC);
    vrknodeDestroy(pnode);
}

TEST_F(VrknodeCheck, AbsentTreeIsNoError)
{
    // A null tree is answered with 0, so a caller need not test for it first.
    EXPECT_EQ(vrknodeCheckExpression(nullptr, pchaineTable), 0);
}

TEST_F(VrknodeCheck, DateComparedWithStringConvertsTheConstantOnce)
{
    // The constant stands on the left and the column on the right, so the conversion has to work
    // from either side of the comparison.
    VRKNODE* pnode = op(NODE_SUP_OP, str("12/31/2004"), col("DT"));
    MsgsCapture capture;
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
    // Read from the tree after the check, so the assertions look at what the operator now holds.
    const VRKNODE* pnodeConstant = pnode->left.pnode;
    EXPECT_EQ(pnodeConstant->isAttr, NODE_CTDTE);
    EXPECT_EQ(pnodeConstant->usCtrlType, NODE_T_DTE);
    EXPECT_EQ(pnodeConstant->usLen, 4);
    const auto* puc = static_cast<const unsigned char*>(pnodeConstant->left.pValue);
    int16_t sLength;
    // The value begins with a two-byte length; memcpy reads it without relying on the alignment of
    // the buffer.
    std::memcpy(&sLength, puc, 2);
    EXPECT_EQ(sLength, 4);
    // Each byte holds two decimal digits in the order year, month, day, so 12/31/2004 becomes 20
    // 04 12 31 whatever form the text had.
    EXPECT_EQ(std::vector<unsigned char>(puc + 2, puc + 6), (std::vector<unsigned char>{0x20, 0x04, 0x12, 0x31}));
    vrknodeDestroy(pnode);
}

// A DECIMAL duration has no unit of its own. The check puts a NODE_CONT_DUREE_OP link above it, so
// that the tree has the same shape as one with a written unit such as 3 DAYS.
TEST_F(VrknodeCheck, DatePlusDecimalDurationTakesTheLabeledDurationShape)
{
    struct Case
    {
        int16_t isOperator;
        bool boDateLeft;
        // What the link's right must hold: 0 for an addition, 0x00040000 for a subtraction. The
        // low bits, where a written duration has its unit, stay 0.
        uintptr_t ulRaw;
    };
    // Addition is tried with the date on either side. Subtraction has only the date on the left,
    // since P80 - DT is refused.
    const Case cases[] = {{NODE_PLS_OP, true, 0}, {NODE_PLS_OP, false, 0}, {NODE_MNS_OP, true, 0x00040000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isOperator);
        VRKNODE* pnodeDuration = col("P80");
        VRKNODE* pnode =
            c.boDateLeft ? op(c.isOperator, col("DT"), pnodeDuration) : op(c.isOperator, pnodeDuration, col("DT"));
        ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
        EXPECT_EQ(pnode->isAttr, NODE_DUREE_OP);
        // The link takes the place of the duration, on whichever side that was.
        const VRKNODE* pnodeLink = c.boDateLeft ? pnode->right.pnode : pnode->left.pnode;
        EXPECT_TRUE(vrknodeIsOprt(pnodeLink, NODE_CONT_DUREE_OP));
        EXPECT_EQ(pnodeLink->usCtrlType, NODE_T_VDEC);
        EXPECT_EQ(pnodeLink->usStatus & NODE_RIGHT_NOT, NODE_RIGHT_NOT);
        EXPECT_EQ(pnodeLink->right.ulValue, c.ulRaw);
        // The pointer is compared, not the contents: the duration node is moved under the link and
        // not copied.
        EXPECT_EQ(pnodeLink->left.pnode, pnodeDuration);
        // The inserted link matches no text of the SELECT and so has no position.
        EXPECT_EQ(pnodeLink->isFirstLine, 0);
        vrknodeDestroy(pnode);
    }
}

TEST_F(VrknodeCheck, IntegerInListsBecomeDecimalLists)
{
    // The evaluator has no procedure for IN: such a SELECT goes to DB2.
    VRKNODE* pnode = in(col("I"), {num(1), num(-22), dec("1.5", 2, 1)});
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), NODE_RC_NO_EVAL_PROC);
    // Each constant takes the digits of its own value and not the 11 of an INTEGER: 1 gives (1,0)
    // and -22 gives (2,0). The DECIMAL 1.5 keeps its (2,1), so the list has no common length.
    const int16_t asLen[] = {decLen(1, 0), decLen(2, 0), decLen(2, 1)};
    // The text form has a sign and a decimal point even for whole numbers.
    const char* apzcValue[] = {"+1.", "-22.", "+1.5"};
    int n = 0;
    // The converted values must still be linked through right in their first order. n counts them
    // and picks the expected entry.
    for (const VRKNODE* pv = pnode->right.pnode; pv != nullptr; pv = pv->right.pnode, n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pv->usCtrlType, NODE_T_DEC);
        EXPECT_EQ(pv->usLen, asLen[n]);
        ochar* pchar = odecCreateChar(static_cast<const odec*>(pv->left.pValue), '.', 850);
        EXPECT_STREQ(ocharGetBuffer(pchar), apzcValue[n]);
        ocharDestroy(pchar);
    }
    // Without this count a list that lost its last values would pass the loop unnoticed.
    EXPECT_EQ(n, 3);
    vrknodeDestroy(pnode);

    // SMALLINT-only lists stay as they are: no conversion needed to compare.
    VRKNODE* pnodeSmall = in(col("S"), {num(1)});
    // num() makes an INTEGER, so the constant is turned into a SMALLINT by hand. The type, the
    // attribute and the stored value have to change together.
    pnodeSmall->right.pnode->usCtrlType = NODE_T_SMI;
    pnodeSmall->right.pnode->isAttr = NODE_CTSMI;
    int16_t sOne = 1;
    // The value must be written again in two bytes: on a big-endian machine the first two bytes of
    // a four-byte 1 are 0.
    std::memcpy(pnodeSmall->right.pnode->left.pValue, &sOne, 2);
    ASSERT_EQ(vrknodeCheckExpression(pnodeSmall, pchaineTable), NODE_RC_NO_EVAL_PROC);
    EXPECT_EQ(pnodeSmall->right.pnode->usCtrlType, NODE_T_SMI);
    vrknodeDestroy(pnodeSmall);
}

// A constant always has a value, so COALESCE cannot get past it to the arguments that follow.
TEST_F(VrknodeCheck, ValueLinkAfterAConstantIsDropped)
{
    VRKNODE* pnode = valueLinks({num(0), col("NI")});
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
    // The link of the constant is now the last one, and the link holding NI is gone from the
    // chain.
    EXPECT_EQ(pnode->right.pnode, nullptr);
    // The dropped argument still counted for the type; the constant before it
    // is never NULL, so neither is the value.
    EXPECT_EQ(pnode->usCtrlType, NODE_T_VINT);
    EXPECT_TRUE((pnode->usStatus & NODE_NULLABLE) == 0);
    vrknodeDestroy(pnode);
}

// The CLOB column has 0 as its ordinary length, and its real one does not fit in 16 bits. It must
// therefore be carried separately through the common type of C and CL.
TEST_F(VrknodeCheck, LobValueKeepsItsLongLength)
{
    VRKNODE* pnode = valueLinks({col("C"), col("CL")});
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
    EXPECT_EQ(pnode->usCtrlType, 0x2511);
    // Read with vrknodeGetLen() and not from usLen, which cannot hold 1048576.
    EXPECT_EQ(vrknodeGetLen(pnode), 1048576);
    vrknodeDestroy(pnode);
}

TEST_F(VrknodeCheck, CaseBranchesGetConversionFunctions)
{
    // Kept in a variable so that the test can later prove the same node still sits under its
    // conversion.
    VRKNODE* pnodeInt = col("I");
    VRKNODE* pnode = op(NODE_CONT_IF_OP, pnodeInt, col("P52"));
    ASSERT_EQ(vrknodeCheckExpression(pnode, pchaineTable), 0);
    EXPECT_EQ(pnode->usLen, decLen(13, 2));
    // P52 is wrapped too, although it is already a DECIMAL, because its (5,2) differs from the
    // common (13,2).
    for (const VRKNODE* pnodeBranch : {pnode->left.pnode, pnode->right.pnode}) {
        EXPECT_TRUE(vrknodeIsOprt(pnodeBranch, NODE_DEC_OP));
        EXPECT_EQ(pnodeBranch->usCtrlType, NODE_T_VDEC);
        EXPECT_EQ(pnodeBranch->usLen, decLen(13, 2));
    }
    EXPECT_EQ(pnode->left.pnode->left.pnode, pnodeInt);
    vrknodeDestroy(pnode);

    // A date branch and a character constant: the constant becomes a DATE.
    VRKNODE* pnodeText = str("2004-01-31");
    VRKNODE* pnodeDate = op(NODE_CONT_IF_OP, col("DT"), pnodeText);
    // This conversion issues messages even though it succeeds. The capture takes them, and their
    // text is left to the table of cases above.
    MsgsCapture capture;
    ASSERT_EQ(vrknodeCheckExpression(pnodeDate, pchaineTable), 0);
    EXPECT_EQ(pnodeText->usCtrlType, NODE_T_DTE);
    // Only the low byte, the type code, is compared; the flags above it are left open.
    EXPECT_EQ(pnodeDate->usCtrlType & 0xFF, NODE_CTDTE);
    // A constant is converted in place, so it stays the direct right branch with no function node
    // above it.
    EXPECT_EQ(pnodeDate->right.pnode, pnodeText);
    vrknodeDestroy(pnodeDate);
}

// ---------------------------------------------------------------------------
// Literal readers.

TEST(VrknodeLiteral, ReadsDateTimeTextsInEveryFormAndRefusesInvalidValues)
{
    using Bytes = std::vector<unsigned char>;
    struct Case
    {
        const char* pzcText;
        int16_t isWanted; // 0: TIMESTAMP, DATE, TIME in that order; -14: the 14-digit form
        uint32_t iRc;
        uint16_t usCtrlType;
        // Expected bytes after the two-byte length, two digits to a byte; left empty for texts
        // that are refused.
        Bytes packed;
    };
    // PM adds 12 hours except to 12 itself, so 1:30 PM is 13:30 and 12:15 PM stays 12:15, while
    // 12:00 AM is 00:00. Hour 24 is accepted only with zero minutes and seconds. A short fraction
    // is filled on the right: .5 becomes 50 00 00. Trailing blanks are ignored, other trailing
    // characters are not. When each reading fails, the code is that of the last one tried, so
    // "hello" gives NODE_RC_INVALID_TIME.
    const Case cases[] = {
        // ISO and JIS, USA, EUR dates.
        {"2004-12-31", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x12, 0x31}},
        {"12/31/2004", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x12, 0x31}},
        {"31.12.2004", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x12, 0x31}},
        {"2004-1-5", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x01, 0x05}},
        {"2004-12-31   ", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x12, 0x31}},
        {"2004-02-29", NODE_CTDTE, 0, NODE_T_DTE, {0x20, 0x04, 0x02, 0x29}},
        {"2004-12-31x", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"2004-02-31", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"2003-02-29", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"2004-00-10", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"2004-01-00", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"2004-13-01", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"0000-01-01", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        {"12/31/04", NODE_CTDTE, NODE_RC_INVALID_DATE, NODE_T_CHN, {}},
        // ISO and EUR, JIS, USA times.
        {"13.30.15", NODE_CTTME, 0, NODE_T_TME, {0x13, 0x30, 0x15}},
        {"13:30:15", NODE_CTTME, 0, NODE_T_TME, {0x13, 0x30, 0x15}},
        {"13:30", NODE_CTTME, 0, NODE_T_TME, {0x13, 0x30, 0x00}},
        {"1:30 PM", NODE_CTTME, 0, NODE_T_TME, {0x13, 0x30, 0x00}},
        {"11:59 pm", NODE_CTTME, 0, NODE_T_TME, {0x23, 0x59, 0x00}},
        {"9:05 AM", NODE_CTTME, 0, NODE_T_TME, {0x09, 0x05, 0x00}},
        {"12:00 AM", NODE_CTTME, 0, NODE_T_TME, {0x00, 0x00, 0x00}},
        {"12:15 PM", NODE_CTTME, 0, NODE_T_TME, {0x12, 0x15, 0x00}},
        {"24:00:00", NODE_CTTME, 0, NODE_T_TME, {0x24, 0x00, 0x00}},
        {"13:30 PM", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"10:30 XM", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"25:00:00", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"24:00:01", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"99.00", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"10:60", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"10:30:15xyz", NODE_CTTME, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        // Timestamps.
        {"2004-12-31-23.59.59", NODE_CTTST, 0, NODE_T_TST, {0x20, 0x04, 0x12, 0x31, 0x23, 0x59, 0x59, 0, 0, 0}},
        {"2004-12-31 23:59:59.5", NODE_CTTST, 0, NODE_T_TST, {0x20, 0x04, 0x12, 0x31, 0x23, 0x59, 0x59, 0x50, 0, 0}},
        {"2004-12-31-23.59.59.123456",
         NODE_CTTST,
         0,
         NODE_T_TST,
         {0x20, 0x04, 0x12, 0x31, 0x23, 0x59, 0x59, 0x12, 0x34, 0x56}},
        {"2004-1-5-1.02.03.123456",
         NODE_CTTST,
         0,
         NODE_T_TST,
         {0x20, 0x04, 0x01, 0x05, 0x01, 0x02, 0x03, 0x12, 0x34, 0x56}},
        {"2004-12-31-24.00.00", NODE_CTTST, 0, NODE_T_TST, {0x20, 0x04, 0x12, 0x31, 0x24, 0, 0, 0, 0, 0}},
        {"2004-12-31-23.59.59.1234567", NODE_CTTST, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
        {"2004-12-31-25.00.00", NODE_CTTST, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
        {"2004-02-30-10.00.00", NODE_CTTST, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
        {"2004-12-31-23.59.59x", NODE_CTTST, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
        // Any of the three, tried as TIMESTAMP, DATE, TIME.
        {"13:30:00", 0, 0, NODE_T_TME, {0x13, 0x30, 0x00}},
        {"2004-12-31", 0, 0, NODE_T_DTE, {0x20, 0x04, 0x12, 0x31}},
        {"hello", 0, NODE_RC_INVALID_TIME, NODE_T_CHN, {}},
        {"2004-12-31", NODE_CTVCH, NODE_RC_DATETIME_TYPE, NODE_T_CHN, {}},
        // Fourteen digits.
        {"20041231235959", -14, 0, NODE_T_TST, {0x20, 0x04, 0x12, 0x31, 0x23, 0x59, 0x59, 0, 0, 0}},
        {"20040231235959", -14, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
        {"2004123123595", -14, NODE_RC_INVALID_TIMESTAMP, NODE_T_CHN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        VRKNODE* pnode = str(c.pzcText);
        // -14 is a marker of this table only. It picks the other converter and is not passed on as
        // a type.
        uint32_t iRc = c.isWanted == -14 ? _vrknodeConvertTSTString(pnode) : _vrknodeConvertToDate(pnode, c.isWanted);
        EXPECT_EQ(iRc, c.iRc);
        EXPECT_EQ(pnode->usCtrlType, c.usCtrlType);
        // Fetched after the conversion, which may have given the node another buffer.
        const auto* puc = static_cast<const unsigned char*>(pnode->left.pValue);
        int16_t sLength;
        std::memcpy(&sLength, puc, 2);
        if (c.iRc == 0) {
            EXPECT_EQ(pnode->usLen, static_cast<int16_t>(c.packed.size()));
            EXPECT_EQ(sLength, static_cast<int16_t>(c.packed.size()));
            EXPECT_EQ(Bytes(puc + 2, puc + 2 + sLength), c.packed);
        } else {
            // A refused text stays the character constant it was.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(puc + 2), static_cast<size_t>(sLength)), c.pzcText);
        }
        vrknodeDestroy(pnode);
    }
}

TEST(VrknodeLiteral, TimestampOfFourteenDigitsIsAcceptedByTheCheck)
{
    // The tree has no column, so the check can run with a null table.
    VRKNODE* pnode = op(NODE_TST_OP, str("20041231235959"));
    ASSERT_EQ(vrknodeCheckExpression(pnode, nullptr), 0);
    EXPECT_EQ(pnode->usCtrlType, NODE_T_VTST);
    // The constant itself becomes a TIMESTAMP during the check, while the function above it is
    // typed as a computed value.
    EXPECT_EQ(pnode->left.pnode->usCtrlType, NODE_T_TST);
    vrknodeDestroy(pnode);
}

TEST(VrknodeConvert, NumbersChangeTypeOnlyWithinRange)
{
    struct Case
    {
        const char* pzcText;
        VRKNODE* (*build)();
        // Each converter changes the node in place and returns a code; the test judges both.
        uint32_t (*convert)(VRKNODE*);
        uint32_t iRc;
        // After a refusal, type and length must be those from before: the FLOAT stays at 8 bytes
        // and the DECIMAL at (10,0).
        uint16_t usCtrlType;
        int16_t sLen;
        int64_t llValue;        // INTEGER and BIGINT results
        const char* pzcDecimal; // DECIMAL results
    };
    // The fraction is cut towards zero: -2.9 gives -2 and 12.75 gives 12. The range is tested
    // before the cut, so 2147483647.5 is refused although its whole part would fit. -0.00025 takes
    // (6,5), which counts the zero before the point. For a character constant _vrknodeConvertToDec
    // returns 0 and leaves it unchanged, so a code of 0 alone does not prove that the node is now
    // a DECIMAL.
    const Case cases[] = {
        {"INTEGER 5 to DECIMAL", [] { return num(5); }, _vrknodeConvertToDec, 0, NODE_T_DEC, decLen(1, 0), 0, "+5."},
        {"FLOAT 1.5 to DECIMAL", [] { return vrknodeCreateFloat(1.5, nullptr, nullptr); }, _vrknodeConvertToDec, 0,
         NODE_T_DEC, decLen(2, 1), 0, "+1.5"},
        {"FLOAT 0.00025 to DECIMAL", [] { return vrknodeCreateFloat(-0.00025, nullptr, nullptr); },
         _vrknodeConvertToDec, 0, NODE_T_DEC, decLen(6, 5), 0, "-0.00025"},
        {"FLOAT 1.5E7 to DECIMAL", [] { return vrknodeCreateFloat(1.5e7, nullptr, nullptr); }, _vrknodeConvertToDec, 0,
         NODE_T_DEC, decLen(8, 0), 0, "+15000000."},
        {"FLOAT 1E40 to DECIMAL", [] { return vrknodeCreateFloat(1e40, nullptr, nullptr); }, _vrknodeConvertToDec,
         NODE_RC_NOT_DECIMAL, NODE_T_FLT, 8, 0, nullptr},
        {"FLOAT 2147483647.0 to INTEGER", [] { return vrknodeCreateFloat(2147483647.0, nullptr, nullptr); },
         _vrknodeConvertToInt, 0, NODE_T_INT, 4, 2147483647, nullptr},
        {"FLOAT -2147483648.0 to INTEGER", [] { return vrknodeCreateFloat(-2147483648.0, nullptr, nullptr); },
         _vrknodeConvertToInt, 0, NODE_T_INT, 4, -2147483648LL, nullptr},
        {"FLOAT 2147483647.5 to INTEGER", [] { return vrknodeCreateFloat(2147483647.5, nullptr, nullptr); },
         _vrknodeConvertToInt, NODE_RC_INT_RANGE, NODE_T_FLT, 8, 0, nullptr},
        {"FLOAT -2147483648.5 to INTEGER", [] { return vrknodeCreateFloat(-2147483648.5, nullptr, nullptr); },
         _vrknodeConvertToInt, NODE_RC_INT_RANGE, NODE_T_FLT, 8, 0, nullptr},
        {"FLOAT -2.9 to INTEGER", [] { return vrknodeCreateFloat(-2.9, nullptr, nullptr); }, _vrknodeConvertToInt, 0,
         NODE_T_INT, 4, -2, nullptr},
        {"DECIMAL 12.75 to INTEGER", [] { return dec("12.75", 4, 2); }, _vrknodeConvertToInt, 0, NODE_T_INT, 4, 12,
         nullptr},
        {"DECIMAL 3000000000 to INTEGER", [] { return dec("3000000000", 10, 0); }, _vrknodeConvertToInt,
         NODE_RC_INT_RANGE, NODE_T_DEC, decLen(10, 0), 0, nullptr},
        {"INTEGER -7 to BIGINT", [] { return num(-7); }, _vrknodeConvertToBigint, 0, NODE_T_BIG, 8, -7, nullptr},
        {"CHAR to DECIMAL", [] { return str("5"); }, _vrknodeConvertToDec, 0, NODE_T_CHN, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcText);
        VRKNODE* pnode = c.build();
        EXPECT_EQ(c.convert(pnode), c.iRc);
        EXPECT_EQ(pnode->usCtrlType, c.usCtrlType);
        EXPECT_EQ(pnode->usLen, c.sLen);
        // The stored value is read as four bytes only when the node is known to hold an INTEGER;
        // reading it by the wrong type would give a meaningless number.
        if (c.iRc == 0 && c.usCtrlType == NODE_T_INT) {
            EXPECT_EQ(*static_cast<const int32_t*>(pnode->left.pValue), c.llValue);
        }
        if (c.iRc == 0 && c.usCtrlType == NODE_T_BIG) {
            EXPECT_EQ(*static_cast<const int64_t*>(pnode->left.pValue), c.llValue);
        }
        // A null text marks the cases without a DECIMAL result, where left.pValue must not be read
        // as an odec.
        if (c.pzcDecimal != nullptr) {
            ochar* pchar = odecCreateChar(static_cast<const odec*>(pnode->left.pValue), '.', 850);
            EXPECT_STREQ(ocharGetBuffer(pchar), c.pzcDecimal);
            ocharDestroy(pchar);
        }
        vrknodeDestroy(pnode);
    }
}

TEST(VrknodeDuration, UnitMustSuitTheDateTimeType)
{
    struct Case
    {
        int16_t isLeftType;
        bool boOperatorLeft;
        // The unit sits in the low bits and 0x00040000 marks a subtraction, so 28 | 0x00040000 is
        // one unit value with the minus mark added.
        uintptr_t ulUnit;
        uint32_t iRc;
    };
    const Case cases[] = {
        {NODE_CTDTE, false, 16, NODE_RC_DURATION_UNIT}, // DATE + 3 HOURS
        {NODE_CTTME, false, 20, NODE_RC_DURATION_UNIT}, // TIME + 2 DAYS
        {NODE_CTDTE, false, 28 | 0x00040000, 0},        // DATE - 1 YEAR
        {NODE_CTTST, false, 4, 0},                      // TIMESTAMP + 1 MICROSECOND
        {NODE_CTDTE, true, 16, 0},                      // DATE(x) + 3 HOURS: an operator passes
    };
    for (const Case& c : cases) {
        // The name X is not in the table and need not be, since no column is looked up here.
        VRKNODE* pnodeLeft = c.boOperatorLeft ? op(NODE_DTE_OP, col("X")) : col("X");
        // _vrknodeIsCompDuration is called without a check before it, so the type that binding
        // would have stored is set by hand.
        if (!c.boOperatorLeft)
            pnodeLeft->isAttr = c.isLeftType;
        // The same shape as a parsed "+ 3 HOURS": the operator, the left value, and a link with
        // the count on its left and the raw unit on its right.
        VRKNODE* pnode = op(NODE_DUREE_OP, pnodeLeft, opRaw(NODE_CONT_DUREE_OP, num(3), c.ulUnit));
        EXPECT_EQ(_vrknodeIsCompDuration(pnode), c.iRc) << c.ulUnit;
        vrknodeDestroy(pnode);
    }
}

TEST(VrknodeCheckDeathTest, NodeOfUnknownKindIsAnInvariant)
{
    VRKNODE* pnode = num(1);
    // 9 stands for a kind that the check does not know; the node is otherwise an ordinary
    // constant.
    pnode->isTypeNoeud = 9;
    // The call runs in a child process and must end it with this text on its error output. The
    // parent's node is untouched, so the test can go on.
    EXPECT_DEATH((void)_vrknodeCheckExpression(pnode, nullptr), "Type de Noeud Inconnu");
    // The kind is put back so that vrknodeDestroy() sees the constant it has to free.
    pnode->isTypeNoeud = NODE_CSTE;
    vrknodeDestroy(pnode);
}

// Each character constant of the tree, with its CCSID and bytes: a constant
// left unconverted keeps the tree's types but compares wrongly on every row.
void constantTexts(const VRKNODE* pnode, std::string& str)
{
    // Ends the walk below the last link and beside operators with one operand.
    if (pnode == nullptr)
        return;
    if (pnode->isTypeNoeud == NODE_CSTE) {
        if ((pnode->usCtrlType & NODE_T_CHARACTER) && pnode->left.pValue != nullptr) {
            int16_t isLen = 0;
            std::memcpy(&isLen, pnode->left.pValue, sizeof isLen);
            // The text "abc" marked 850 adds " 850:97.98.99.". Printing numbers shows a change of
            // code page that the characters might hide.
            str += " " + std::to_string(pnode->usCcsid) + ":";
            const auto* puc = static_cast<const unsigned char*>(pnode->left.pValue) + 2;
            for (int i = 0; i < isLen; i++)
                str += std::to_string(puc[i]) + ".";
        }
        // Values of an IN list hang on each other's right, so a constant has to be followed as
        // well.
        if (!(pnode->usStatus & NODE_RIGHT_NOT))
            constantTexts(pnode->right.pnode, str);
    } else if (pnode->isTypeNoeud == NODE_OPRT) {
        // A side flagged as not being a node is skipped, because its content is a plain value and
        // no address.
        if (!(pnode->usStatus & NODE_LEFT_NOT))
            constantTexts(pnode->left.pnode, str);
        // A LIKE pattern is rewritten into a layout of its own.
        bool boLike = pnode->isAttr == NODE_LIKE_OP || pnode->isAttr == NODE_LIKE_ESCAPE_OP;
        if (!boLike && !(pnode->usStatus & NODE_RIGHT_NOT))
            constantTexts(pnode->right.pnode, str);
    }
}

} // namespace

// Memory running out at any allocation of the checks (conversions of
// constants, replaced nodes, bindings) ends the check with a message and a
// code of level 8 or more, or, where the failure was absorbed, with the same
// typed tree; never a crash or a leak. Each check starts with the converters
// of the code-page service still to be opened, as the control step's first does.
TEST_F(VrknodeCheck, EveryFailedAllocationEndsWithAMessageAndACode)
{
    // The texts lead through different rewrites: DECIMAL arithmetic, common types, date constants,
    // durations, and character constants beside columns of code pages 819 and 500.
    const char* const texts[] = {
        "SELECT (P52 + P73) * S FROM T",
        "SELECT * FROM T WHERE I = 5 OR NOT (I > 2)",
        "SELECT COALESCE(NI, P52) FROM T",
        "SELECT DECIMAL(I, 3, 2) FROM T",
        "SELECT * FROM T WHERE DT IN ('2004-12-31', '12/31/2004')",
        "SELECT CASE WHEN I > 0 THEN B ELSE P52 END FROM T",
        "SELECT * FROM T WHERE C = 'ABC' AND V LIKE 'A%'",
        "SELECT DT + P80 FROM T",
        "SELECT * FROM T WHERE E = 'abc' OR C IN ('x', 'y')",
        "SELECT SUBSTR(C, 2, 3) || V FROM T",
    };
    int64_t iAllocations = 0;
    for (const char* pzcText : texts) {
        SCOPED_TRACE(pzcText);
        // One complete run, called again and again by the sweep. It has to start from the same
        // state each time, so it parses its own tree and reopens the converters.
        auto run = [this, pzcText] {
            // Parsing and the reset of the converters are kept out of the sweep; a failure there
            // would say nothing about the check.
            failallocSuspend();
            VRKNODE* pnode = parseTree(pzcText);
            ocnvftDestroy(gpcnvft);
            // Cleared after the destroy so that the next call does not meet the old pointer and
            // opens a new service.
            gpcnvft = nullptr;
            EXPECT_NE(ocnvftGlobal(), nullptr);
            failallocResume();
            FailallocRun result;
            PrintCapture capture;
            uint32_t iRc = vrknodeCheckExpression(pnode, pchaineTable);
            // Switched off before the results are collected, since building the strings below
            // allocates memory too.
            failallocDisarm();
            // An operator the evaluator has no procedure for yet is no error,
            // and the control step merges a code below 8 away.
            result.ulRc = iRc == NODE_RC_NO_EVAL_PROC || orcLevel(static_cast<uint32_t>(iRc)) < 8
                              ? 0u
                              : static_cast<uint32_t>(iRc);
            result.strMessages = failallocMessages(capture.text());
            // The root's values are joined into one text, so that a run which absorbed its failure
            // can be compared with an undisturbed one in a single step.
            result.strResult = std::to_string(pnode->usCtrlType) + " " + std::to_string(pnode->usLen) + " " +
                               std::to_string(pnode->usStatus) + " " + std::to_string(pnode->usExternalType) + " " +
                               std::to_string(pnode->isExternalLen);
            constantTexts(pnode, result.strResult);
            // The tree is destroyed after failed checks too, so whatever a broken-off conversion
            // leaves behind must still be a tree that can be freed.
            vrknodeDestroy(pnode);
            return result;
        };
        iAllocations += failallocSweep(run, 600);
    }
    // Guards against a sweep that passes only because hardly any allocation was reached.
    EXPECT_GT(iAllocations, 5);
}
