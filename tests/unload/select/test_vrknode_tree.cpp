/*
 * Checks the walks over a VRKNODE tree: measuring its depth, binding column references to the
 * entries of a row, and replacing view columns by what stands for them. Small builders make the
 * trees by hand; a test destroys the root, plus any node it placed under a side marked raw. Two
 * fixtures supply what the walks need, one a checked tree with its clone and a row, the other a
 * match list of view columns.
 */
#include "vrknode.h"

#include "ochar.h"
#include "olist.h"
#include "vrkatom.h"
#include "vrkcol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A column reference to a column of that name, as the parser makes one.
VRKNODE* named(const char* pzcName)
{
    VRKCOL* pcol =
        vrkcolCreate(ocharCreateFromFixed(pzcName, static_cast<int>(std::strlen(pzcName)), 850), 0, nullptr, COL_VAR);
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, nullptr, 0, nullptr, nullptr);
}

// The length comes from iSizeUsed, so trailing blanks in a name would show up in a comparison. The
// node must still hold a column descriptor, not a bound row entry.
std::string nameOf(const VRKNODE* pnode)
{
    const ochar* pchar = pnode->left.pcolVal->pcharName;
    return std::string(ocharGetBuffer(pchar), pchar->iSizeUsed);
}

// A column reference over a descriptor of the given DB2 column number.
VRKNODE* col(int32_t iNumeroDb2)
{
    VRKCOL* pcol = vrkcolCreate(ocharCreateFromFixed("C", 1, 850), 0, nullptr, COL_VAR);
    pcol->iNumeroDb2 = iNumeroDb2;
    return vrknodeCreate(NODE_VAR, NODE_CTINT, pcol, nullptr, 0, nullptr, nullptr);
}

VRKNODE* cst(int32_t i)
{
    return vrknodeCreateInteger(i, nullptr, nullptr);
}

// With usStatus left at 0 both sides are node pointers or null, and the walks may follow them.
// NODE_LEFT_NOT or NODE_RIGHT_NOT keeps a side from being followed.
VRKNODE* op(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight = nullptr, uint16_t usStatus = 0)
{
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, pnodeRight, usStatus, nullptr, nullptr);
}

// The number itself is stored in the pointer: CHAR(A, 10) has a right side with the value 10, not
// the address of a node. NODE_RIGHT_NOT is therefore required, as a walk that followed this side
// would dereference address 10.
VRKNODE* raw(int16_t isCode, VRKNODE* pnodeLeft, uintptr_t ulRight)
{
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, reinterpret_cast<void*>(ulRight), NODE_RIGHT_NOT, nullptr,
                         nullptr);
}

// Every column reference of a tree, left before right.
void references(VRKNODE* pnode, std::vector<VRKNODE*>& out)
{
    if (pnode == nullptr)
        return;
    if (pnode->isTypeNoeud == NODE_VAR)
        out.push_back(pnode);
    if (pnode->isTypeNoeud != NODE_OPRT)
        return;
    // The flag is tested before the side is read as a node, because a raw side may hold a plain
    // number.
    if (!(pnode->usStatus & NODE_LEFT_NOT))
        references(pnode->left.pnode, out);
    if (!(pnode->usStatus & NODE_RIGHT_NOT))
        references(pnode->right.pnode, out);
}

} // namespace

TEST(VrknodeTree, DepthCountsTheOperandsOfEachOperator)
{
    struct Case
    {
        const char* pzcWhat;
        VRKNODE* pnode;
        int32_t iDepth;
    };
    // An operator adds one level to the deeper of the sides that count: in (A + 1) * B the leaves
    // give 1, the sum 2 and the product 3. Not every right side counts. If it did, the LIKE row
    // would give 3 and the NOT row 4, instead of 2 for both.
    const Case cases[] = {
        {"no tree", nullptr, 0},
        {"a column", col(0), 1},
        {"a constant", cst(1), 1},
        {"A + 1", op(NODE_PLS_OP, col(0), cst(1)), 2},
        {"(A + 1) * B", op(NODE_MLT_OP, op(NODE_PLS_OP, col(0), cst(1)), col(1)), 3},
        {"C1 = 5 AND C2 > C3", op(NODE_AND_OP, op(NODE_EQU_OP, col(0), cst(5)), op(NODE_SUP_OP, col(1), col(2))), 3},
        // The value node counts its first argument and its chain, one level per further argument.
        {"VALUE(A, B, C)", op(NODE_VAL_OP, col(0), op(NODE_CONT_VAL_OP, col(1), op(NODE_CONT_VAL_OP, col(2)))), 4},
        // DOUBLE is parsed as FLOAT with length 8.
        {"DOUBLE(A)", raw(NODE_FLT_OP, col(0), 8), 2},
        {"CHAR(A, 10)", raw(NODE_CHR_OP, col(0), 10), 2},
        {"LEFT(A + B, 3)", raw(NODE_LEFT_OP, op(NODE_PLS_OP, col(0), col(1)), 3), 3},
        {"DAYOFMONTH(A)", op(NODE_DAYOFMONTH_OP, col(0)), 2},
        {"A LIKE 'X' ESCAPE '!'", op(NODE_LIKE_OP, col(0), op(NODE_LIKE_ESCAPE_OP, cst(1), cst(2))), 2},
        {"NOT(right side not counted)", op(NODE_NOT_OP, col(0), op(NODE_NOT_OP, op(NODE_NOT_OP, col(1)))), 2},
        {"right deeper", op(NODE_OR_OP, col(0), op(NODE_AND_OP, col(1), op(NODE_EQU_OP, col(2), col(3)))), 4},
        {"operands missing", op(NODE_SUBSTR_OP, nullptr), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vrknodeGetTreeDepth(c.pnode, 0), c.iDepth) << c.pzcWhat;
        // The second argument is a start depth added to the result, so A + 1 gives 12 from 10 and
        // a null tree gives 10.
        EXPECT_EQ(vrknodeGetTreeDepth(c.pnode, 10), c.iDepth + 10) << c.pzcWhat;
        vrknodeDestroy(c.pnode);
    }
}

TEST(VrknodeTreeDeath, DepthOfAnOperatorThatNoStepCreatesIsAnInternalError)
{
    VRKNODE* pnode = op(NODE_IN_OP_RANDOM, col(0), cst(1));
    // The call runs in a child process, so the parent still has the node and must destroy it. The
    // pattern is the text of the failed condition; rewording that condition in vrknodeGetTreeDepth
    // means changing it here too.
    EXPECT_DEATH(vrknodeGetTreeDepth(pnode, 0), "sides != _nodeDepthSides::NONE");
    vrknodeDestroy(pnode);
}

namespace {

// A unit's row entries, and a tree cloned from the checked one as the run step does.
class VrknodeSubstitute : public testing::Test
{
protected:
    void SetUp() override
    {
        // Entry i is the address of aiRow[i], so a pointer found in a reference tells which column
        // number it was bound to.
        for (size_t i = 0; i < 4; i++)
            apEntries[i] = &aiRow[i];
        // C0 + CHAR(C3, 10) > C1 AND C2 IN (1, 2)
        pnodeChecked = op(NODE_AND_OP, op(NODE_SUP_OP, op(NODE_PLS_OP, col(0), raw(NODE_CHR_OP, col(3), 10)), col(1)),
                          op(NODE_IN_OP, col(2), cst(1)));
        // The second value of the IN list hangs on the right side of the first constant: root, IN
        // node, constant 1, constant 2.
        pnodeChecked->right.pnode->right.pnode->right.pnode = cst(2);
        pnodeUnit = vrknodeClone(pnodeChecked);
        ASSERT_NE(pnodeUnit, nullptr);
    }
    void TearDown() override
    {
        // A test that destroys pnodeUnit itself must set it to null, otherwise it is released
        // twice here.
        vrknodeDestroy(pnodeUnit);
        vrknodeDestroy(pnodeChecked);
    }

    int aiRow[4] = {};
    void* apEntries[4] = {};
    VRKNODE* pnodeChecked = nullptr;
    VRKNODE* pnodeUnit = nullptr;
};

} // namespace

TEST_F(VrknodeSubstitute, ReferencesPointAtTheRowEntriesOfTheirColumns)
{
    ASSERT_EQ(vrknodeSubstituteVar(pnodeUnit, apEntries, 4), 0);
    std::vector<VRKNODE*> refs;
    references(pnodeUnit, refs);
    // The walk meets C0, then C3 inside CHAR, then C1 and C2, which gives the indexes 0, 3, 1, 2.
    const void* apExpected[] = {&aiRow[0], &aiRow[3], &aiRow[1], &aiRow[2]};
    ASSERT_EQ(refs.size(), 4u);
    for (size_t i = 0; i < refs.size(); i++) {
        EXPECT_EQ(refs[i]->left.pValue, apExpected[i]) << i;
        EXPECT_TRUE(refs[i]->usStatus & NODE_SUBS) << i;
    }
    // The checked tree the copy came from is untouched.
    std::vector<VRKNODE*> refsChecked;
    references(pnodeChecked, refsChecked);
    for (const VRKNODE* pnode : refsChecked) {
        EXPECT_FALSE(pnode->usStatus & NODE_SUBS);
        EXPECT_EQ(std::string(ocharGetBuffer(pnode->left.pcolVal->pcharName)), "C");
    }
    // Binding changes leaves only, so the depth stays 5 in both trees, along AND, >, +, CHAR and
    // C3.
    EXPECT_EQ(vrknodeGetTreeDepth(pnodeUnit, 0), vrknodeGetTreeDepth(pnodeChecked, 0));
}

TEST_F(VrknodeSubstitute, SecondSubstitutionChangesNothing)
{
    ASSERT_EQ(vrknodeSubstituteVar(pnodeUnit, apEntries, 4), 0);
    std::vector<VRKNODE*> refs;
    references(pnodeUnit, refs);
    // refs points into the live tree, so the nodes are copied by value to have a state to compare
    // with.
    std::vector<VRKNODE> before;
    for (const VRKNODE* pnode : refs)
        before.push_back(*pnode);

    // Another unit's entries: a substituted reference keeps its own.
    int aiOther[4] = {};
    void* apOther[4] = {&aiOther[0], &aiOther[1], &aiOther[2], &aiOther[3]};
    EXPECT_EQ(vrknodeSubstituteVar(pnodeUnit, apOther, 4), 0);
    for (size_t i = 0; i < refs.size(); i++)
        EXPECT_EQ(std::memcmp(refs[i], &before[i], sizeof(VRKNODE)), 0) << i;
    EXPECT_EQ(vrknodeSubstituteVar(nullptr, apEntries, 4), 0);
}

TEST_F(VrknodeSubstitute, ReferenceBelowARawSideIsLeftAlone)
{
    // The raw side of CHAR(C3, 10) is its length; a reference hidden under a
    // raw left side is not the node's to touch either.
    VRKNODE* pnodeHidden = col(1);
    // NODE_LEFT_NOT hides the left node from vrknodeDestroy as well, which is why pnodeHidden is
    // destroyed on its own below.
    VRKNODE* pnode = op(NODE_PLS_OP, pnodeHidden, col(0), NODE_LEFT_NOT);
    ASSERT_EQ(vrknodeSubstituteVar(pnode, apEntries, 4), 0);
    EXPECT_FALSE(pnodeHidden->usStatus & NODE_SUBS);
    EXPECT_TRUE(pnode->right.pnode->usStatus & NODE_SUBS);
    vrknodeDestroy(pnode);
    vrknodeDestroy(pnodeHidden);
}

TEST_F(VrknodeSubstitute, ColumnWithoutRowEntryIsReportedNotRead)
{
    // The row has two entries only: C2 and C3 cannot be bound.
    EXPECT_EQ(vrknodeSubstituteVar(pnodeUnit, apEntries, 2), NODE_RC_NO_ROW_ENTRY);
    std::vector<VRKNODE*> refs;
    references(pnodeUnit, refs);
    // The references come in the order C0, C3, C1, C2, and a count of 2 admits the numbers 0 and
    // 1. C1 follows the failing C3 and is bound all the same, so a failure is reported without
    // ending the walk.
    EXPECT_TRUE(refs[0]->usStatus & NODE_SUBS);
    EXPECT_FALSE(refs[1]->usStatus & NODE_SUBS);
    EXPECT_EQ(refs[1]->left.pcolVal->iNumeroDb2, 3);
    EXPECT_TRUE(refs[2]->usStatus & NODE_SUBS);
    EXPECT_FALSE(refs[3]->usStatus & NODE_SUBS);
}

TEST_F(VrknodeSubstitute, ReleasingASubstitutedTreeLeavesTheRowAlone)
{
    // The entries are this fixture's own storage: releasing one would fail under
    // the sanitizer.
    ASSERT_EQ(vrknodeSubstituteVar(pnodeUnit, apEntries, 4), 0);
    VRKNODE* pnodeCopy = vrknodeClone(pnodeUnit);
    ASSERT_NE(pnodeCopy, nullptr);
    std::vector<VRKNODE*> refs;
    references(pnodeCopy, refs);
    // The clone carries the same row address, not a copy of the value behind it.
    EXPECT_EQ(refs[0]->left.pValue, &aiRow[0]);
    vrknodeDestroy(pnodeCopy);
    vrknodeDestroy(pnodeUnit);
    pnodeUnit = nullptr;
    EXPECT_EQ(apEntries[0], &aiRow[0]);
}

TEST(VrknodeTreeDeath, NodeOfUnknownKindIsAnInternalError)
{
    VRKNODE* pnode = vrknodeCreate(9, 0, nullptr, nullptr, NODE_LEFT_NOT | NODE_RIGHT_NOT, nullptr, nullptr);
    // Substitution stops on the unknown kind, while the depth walk below just hands back its start
    // value 2.
    EXPECT_DEATH((void)vrknodeSubstituteVar(pnode, nullptr, 0), "NODE_OPRT");
    EXPECT_EQ(vrknodeGetTreeDepth(pnode, 2), 2);
    vrknodeDestroy(pnode);
}

namespace {

// The view match list of a SELECT: V1 stands for table column T1 (DB2 number 5),
// V2 for the expression T2 + 1.
class VrknodeView : public testing::Test
{
protected:
    void SetUp() override
    {
        plist = olistCreateRef(nullptr, nullptr);
        VRKCOL* pcolT1 = vrkcolCreate(text("T1"), 0, nullptr, COL_VAR);
        pcolT1->iNumeroDb2 = 5;
        match(vrkcolCreate(text("V1"), 0, nullptr, COL_VAR), pcolT1);
        match(vrkcolCreate(text("V2"), 0, nullptr, COL_VAR),
              vrkcolCreate(text("V2"), 0, op(NODE_PLS_OP, named("T2"), cst(1)), COL_OPRT));
    }
    void TearDown() override
    {
        // The atoms are reached through the list items, so they are destroyed before the list.
        for (auto* pitem = static_cast<olistRefItem*>(plist->pitemTop); pitem != nullptr; pitem = pitem->next)
            vrkatomDestroy(static_cast<vrkatom*>(pitem->pRef));
        olistDestroy(plist);
    }

    static ochar* text(const char* pzc) { return ocharCreateFromFixed(pzc, static_cast<int>(std::strlen(pzc)), 850); }

    // Slot 0 holds the view column that is looked up, slot 1 what replaces it.
    void match(VRKCOL* pcolView, VRKCOL* pcolTable)
    {
        vrkatom* patom = vrkatomCreate(nullptr, AT_MATCHCOL, 0, 0, nullptr, nullptr);
        patom->value.apcol[0] = pcolView;
        patom->value.apcol[1] = pcolTable;
        olistAppend(plist, olistCreateRefItem(plist, 0, patom));
    }

    olist* plist = nullptr;
};

} // namespace

TEST_F(VrknodeView, ViewColumnsAreReplacedByCopiesOfWhatStandsForThem)
{
    // V1 + V2 with a reference spelled with trailing blanks.
    VRKNODE* pnode = op(NODE_PLS_OP, named("V1  "), named("V2"));
    ASSERT_EQ(vrknodeSubstituteView(pnode, plist), 0);
    EXPECT_EQ(nameOf(pnode->left.pnode), "T1");
    EXPECT_EQ(pnode->left.pnode->left.pcolVal->iNumeroDb2, 5);
    const VRKCOL* pcolV2 = pnode->right.pnode->left.pcolVal;
    ASSERT_NE(pcolV2->pnodeExpression, nullptr);
    EXPECT_TRUE(vrknodeIsOprt(pcolV2->pnodeExpression, NODE_PLS_OP));
    // Copies: the list keeps its own descriptors.
    const auto* patom = static_cast<const vrkatom*>(static_cast<olistRefItem*>(plist->pitemTop)->pRef);
    // The tree and the list are destroyed separately, so a shared descriptor would be released
    // twice.
    EXPECT_NE(pnode->left.pnode->left.pcolVal, patom->value.apcol[1]);
    vrknodeDestroy(pnode);
}

// Unlike vrknodeSubstituteVar, this walk stops at the first failure: V1 becomes T1, X has no
// match, and the right side of the AND is not visited. The half replaced tree is still destroyed
// in the usual way.
TEST_F(VrknodeView, UnknownColumnEndsTheWalkAndKeepsWhatWasReplaced)
{
    VRKNODE* pnode = op(NODE_AND_OP, op(NODE_EQU_OP, named("V1"), named("X")), op(NODE_EQU_OP, named("V2"), cst(1)));
    EXPECT_EQ(vrknodeSubstituteView(pnode, plist), NODE_RC_NO_VIEW_COLUMN);
    EXPECT_EQ(nameOf(pnode->left.pnode->left.pnode), "T1");
    EXPECT_EQ(nameOf(pnode->left.pnode->right.pnode), "X");
    EXPECT_EQ(pnode->right.pnode->left.pnode->left.pcolVal->pnodeExpression, nullptr); // V2 not reached
    vrknodeDestroy(pnode);
}

TEST_F(VrknodeView, WithoutAListOrBelowARawSideNothingChanges)
{
    VRKNODE* pnode = op(NODE_PLS_OP, named("V1"), cst(1));
    EXPECT_EQ(vrknodeSubstituteView(pnode, nullptr), 0);
    EXPECT_EQ(nameOf(pnode->left.pnode), "V1");
    EXPECT_EQ(vrknodeSubstituteView(nullptr, plist), 0);

    VRKNODE* pnodeHidden = named("X");
    // X is not in the list, so visiting it would give NODE_RC_NO_VIEW_COLUMN; the result 0 shows
    // that the raw side was skipped.
    VRKNODE* pnodeRaw = op(NODE_PLS_OP, pnodeHidden, named("V1"), NODE_LEFT_NOT);
    EXPECT_EQ(vrknodeSubstituteView(pnodeRaw, plist), 0);
    EXPECT_EQ(nameOf(pnodeRaw->right.pnode), "T1");
    vrknodeDestroy(pnodeRaw);
    vrknodeDestroy(pnodeHidden);
    vrknodeDestroy(pnode);
}
