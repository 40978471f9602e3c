// Small builders of expression trees for the check tests, and a code-page
// service made with real ICU CCSIDs: EBCDIC 37, ASCII 819, Unicode 1208 and
// 1200, local (internal) single-byte CCSID 819.
#pragma once

#include "ochar.h"
#include "ochaine.h"
#include "ocnvft.h"
#include "olist.h"
#include "ostream.h"
#include "oyacc.h"
#include "vrk3token.h"
#include "vrkatom.h"
#include "vrkcol.h"
#include "vrkdyacc.h"
#include "vrknode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Builds VRKNODE expression trees for tests, either by hand from the node helpers or by parsing
// SQL text with parseSelect. The helpers nest: leaves from nodeCol, nodeLit and nodeInt become
// operands of nodeOp or nodeOpRaw, and the root can be held in a NodePtr, which frees it through
// vrknodeDestroy. litBytes reads back the payload of a character constant. The fixture at the end
// sets up the global code-page service before each test and removes it afterwards.
struct NodeFree
{
    void operator()(VRKNODE* pnode) const { vrknodeDestroy(pnode); }
};
using NodePtr = std::unique_ptr<VRKNODE, NodeFree>;

// Catalog type ids of the column descriptors.
constexpr uint32_t CAT_SMALLINT = 1, CAT_INTEGER = 2, CAT_DECIMAL = 3, CAT_FLOAT = 5, CAT_BIGINT = 6, CAT_CHAR = 7,
                   CAT_VARCHAR = 8, CAT_LONGVARCHAR = 9, CAT_DATE = 10, CAT_TIME = 11, CAT_TIMESTAMP = 12,
                   CAT_GRAPHIC = 13, CAT_VARGRAPHIC = 14;

// A column reference over a descriptor of its own (type, length or
// precision << 8 | scale, CCSID).
inline VRKNODE* nodeCol(uint32_t ulType, uint32_t ulSubType, uint16_t usCcsid = 0, bool boNullable = false)
{
    VRKCOL* pcol = vrkcolCreate(ocharCreateFromFixed("C", 1, 850), 0, nullptr, boNullable ? COL_NULL : 0);
    pcol->ulType = ulType;
    // For a decimal, precision 7 and scale 2 are passed as 7 << 8 | 2 = 1794; for other types this
    // is the plain length.
    pcol->ulSubType = ulSubType;
    pcol->usCcsid = usCcsid;
    return vrknodeCreate(NODE_VAR, NODE_ATTR_UNCHECKED_VAR, pcol, nullptr, 0, nullptr, nullptr);
}

inline VRKNODE* nodeLit(const std::string& text, uint16_t usCcsid = 850)
{
    ochar* pchar = ocharCreateFromFixed(text.data(), static_cast<int>(text.size()), usCcsid);
    VRKNODE* pnode = vrknodeCreateLitteral(pchar, nullptr, nullptr);
    // The temporary string is released here, so the node must not depend on it after creation.
    ocharDestroy(pchar);
    return pnode;
}

inline VRKNODE* nodeInt(int32_t i)
{
    return vrknodeCreateInteger(i, nullptr, nullptr);
}

inline VRKNODE* nodeOp(int16_t isCode, VRKNODE* pnodeLeft, VRKNODE* pnodeRight = nullptr)
{
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, pnodeRight, 0, nullptr, nullptr);
}

inline VRKNODE* nodeOpRaw(int16_t isCode, VRKNODE* pnodeLeft, uint32_t ulRaw)
{
    // The right operand is a number widened to pointer size, not a node, so NODE_RIGHT_NOT is
    // passed where nodeOp passes 0.
    return vrknodeCreate(NODE_OPRT, isCode, pnodeLeft, reinterpret_cast<void*>(static_cast<uintptr_t>(ulRaw)),
                         NODE_RIGHT_NOT, nullptr, nullptr);
}

// The text of a character constant (after its 16-bit length).
inline std::vector<uint8_t> litBytes(const VRKNODE* pnode)
{
    const auto* puc = static_cast<const uint8_t*>(pnode->left.pValue);
    int16_t isLen;
    std::memcpy(&isLen, puc, sizeof(isLen));
    // For NODE_CTGRA the length counts two-byte units: a length of 3 yields 6 bytes, taken from
    // offsets 2 to 7.
    int iBytes = pnode->isAttr == NODE_CTGRA ? isLen * 2 : isLen;
    return std::vector<uint8_t>(puc + 2, puc + 2 + iBytes);
}

// The WHERE condition of a text, or its first select item; the caller owns it.
// With boClean the parse must also raise no message.
inline VRKNODE* parseSelect(const std::string& sText, bool boClean = false)
{
    tokenInitKeyword();
    ostream* pstream = ostreamCreateFromBuffer(sText.data(), static_cast<int32_t>(sText.size()));
    oyacc yacc;
    // EXPECT is used because gtest's ASSERT macros cannot return from a function that yields a
    // value; a failed check is recorded and the code carries on.
    EXPECT_EQ(0u, oyaccInitItemized(&yacc, aplexContextDefDb2, pstream, '\'', '"', '.', 850, 850, 1200, 0));
    EXPECT_EQ(vrkdyyparse(&yacc), 0) << sText;
    if (boClean) {
        EXPECT_EQ(yacc.iMaxRc, 0) << sText;
    }
    VRKNODE* pnodeWhere = nullptr;
    VRKNODE* pnodeItem = nullptr;
    if (yacc.plistResult != nullptr) {
        olistIterator it;
        olistIteratorInit(&it, yacc.plistResult);
        while (olistIteratorNext(&it)) {
            auto* patom = static_cast<vrkatom*>(olistIteratorGetRef(&it));
            if (patom == nullptr)
                continue;
            std::string sName = vrkatomGetName(patom);
            if (sName == "WHERE" && patom->ulAtomType == AT_VRKNODE) {
                pnodeWhere = patom->value.pnode;
                // Clearing the atom's pointer hands the tree to this function, so destroying the
                // atom below cannot free it.
                patom->value.pnode = nullptr;
            } else if (sName == "SELECT" && patom->ulAtomType == AT_OCHAINE && patom->value.pchaine != nullptr &&
                       patom->value.pchaine->pitemTop != nullptr) {
                // Only the top column of the select chain is looked at; its expression is detached
                // in the same way.
                auto* pcol = static_cast<VRKCOL*>(patom->value.pchaine->pitemTop);
                pnodeItem = pcol->pnodeExpression;
                pcol->pnodeExpression = nullptr;
            }
            vrkatomDestroy(patom);
        }
        olistDestroy(yacc.plistResult);
    }
    oyaccDelete(&yacc);
    // A WHERE condition takes precedence and the select item is then destroyed. With neither
    // present the result is null.
    if (pnodeWhere == nullptr)
        return pnodeItem;
    vrknodeDestroy(pnodeItem);
    return pnodeWhere;
}

class CodePageService : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200), 0);
    }
    void TearDown() override
    {
        ocnvftDestroy(gpcnvft);
        // Resetting the global keeps a later test from seeing the destroyed service.
        gpcnvft = nullptr;
    }
};
