// Code pages of a checked expression tree: one walk gives every node its CCSID
// and pad character and brings the character operands of each operator to one
// code page. Constants are converted once, here; a column or an operator result
// gets a conversion node that converts per row. Runs in the control step's one
// thread, before the evaluator binds its procedures; the converter cache of the
// code-page service is its only shared state.
#include "vrknode_func.h"
#include "vrknode_func_int.h"
#include "vrknode_check.h"
#include "vrknode_int.h"

#include "orc.h"
#include "oassert.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$NODE", "$NODED");

// The code-page service's OCHAR_RC_NO_MEMORY is level 0, which orcHigher would
// drop: a constant left unconverted would compare wrongly on every row.
[[nodiscard]] static uint32_t _noMemory(const char* pzcWhile)
{
    return orcNoMemory(NODE_RC_NO_MEMORY, pzcWhile);
}

// The code-page service's own defaults serve a run (or test) that set none;
// none when they cannot be made, which the caller checks.
static ocnvft* _service()
{
    return ocnvftGlobal();
}

static uint16_t _localSbcs()
{
    ocnvft* pcnvft = _service();
    return pcnvft != nullptr ? pcnvft->ccsidInternSbcs : OCHAR_CCSID_850;
}

static bool _isDbcsClass(uint16_t usCcsid)
{
    return (ocharGetFlagCcsid(usCcsid) & OCHAR_F_CLASS) == OCHAR_F_DBCS;
}

static bool _dbIs1208()
{
    ocnvft* pcnvft = _service();
    return pcnvft != nullptr && pcnvft->ccsidDbMixed == 1208;
}

// A pad character that could not be made: memory fails the walk, or the
// column would be padded with 0 or the local blank.
static void _padFailed(uint32_t* prc, uint32_t rc)
{
    *prc = orcHigher(*prc, rc == OCHAR_RC_NO_MEMORY ? _noMemory("MAKING A PAD CHARACTER") : rc);
}

// The double-byte blank of the database in usCcsid, high byte first.
static uint16_t _dbcsBlank(uint16_t usCcsid, uint32_t* prc)
{
    // UTF-16 big-endian: ideographic space, or a plain space for a UTF-8 database.
    const unsigned char aucBlank[2] = {static_cast<unsigned char>(_dbIs1208() ? 0x00 : 0x30),
                                       static_cast<unsigned char>(_dbIs1208() ? 0x20 : 0x00)};
    ochar charBlank;
    if (ocharInitFromFixed(&charBlank, aucBlank, 2, OCNVFT_CCSID_UTF16) != 0) {
        *prc = orcHigher(*prc, _noMemory("MAKING A PAD CHARACTER"));
        return 0;
    }
    uint32_t rc = ocharConvert(&charBlank, usCcsid);
    uint16_t usPad = 0;
    if (rc != 0)
        _padFailed(prc, rc);
    else if (charBlank.iSizeUsed >= 2) {
        const auto* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(&charBlank));
        usPad = static_cast<uint16_t>(puc[0] << 8 | puc[1]);
    }
    ocharDelete(&charBlank);
    return usPad;
}

uint16_t _vrknodePadCharOf(uint16_t usCcsid, uint32_t* prc)
{
    if (_isDbcsClass(usCcsid))
        return _dbcsBlank(usCcsid, prc);
    int iRc = 0;
    uint16_t usPad = ocharConvertChar(0x20, usCcsid, &iRc);
    if (iRc != 0)
        _padFailed(prc, static_cast<uint32_t>(iRc));
    return usPad;
}

// ---------------------------------------------------------------------------
// Dominance

static bool _isUtf16(uint16_t us)
{
    return us == 1200 || us == 13488;
}

int _vrknodeFindDominant(const VRKNODE* pnodeA, const VRKNODE* pnodeB)
{
    OASSERT(pnodeA != nullptr && pnodeB != nullptr);
    uint16_t a = pnodeA->usCcsid;
    uint16_t b = pnodeB->usCcsid;
    if (a == b || (_isUtf16(a) && _isUtf16(b)))
        return 0;
    if (_isUtf16(a) && b == OCHAR_CCSID_BIT_DATA)
        return 1;
    if (a == OCHAR_CCSID_BIT_DATA && _isUtf16(b))
        return 2;
    if (a == OCHAR_CCSID_BIT_DATA || b == OCHAR_CCSID_BIT_DATA)
        return 0;
    if (b == 1200)
        return 2;
    if (a == 1200)
        return 1;
    if (b == 13488)
        return 2;
    if (a == 13488)
        return 1;
    if (a == 1208)
        return 1;
    if (b == 1208)
        return 2;
    if (pnodeA->isTypeNoeud == NODE_VAR)
        return 1;
    if (pnodeB->isTypeNoeud == NODE_VAR)
        return 2;
    if (pnodeA->usCtrlType & NODE_T_CONSTANT)
        return 1;
    if (pnodeB->usCtrlType & NODE_T_CONSTANT)
        return 2;
    return 1;
}

// Kind rank among operands of one code page: a column, then a constant, then
// an operator result.
static int _kindRank(const VRKNODE* pnode)
{
    if (pnode->isTypeNoeud == NODE_VAR)
        return 2;
    return (pnode->usCtrlType & NODE_T_CONSTANT) ? 1 : 0;
}

// The operand that stands for a concatenation: the dominant innermost one.
// The walk has already brought both sides of an inner concatenation to one
// code page, so a tie is settled by kind: a column inside still beats a
// constant outside.
static VRKNODE* _concatRepresentative(VRKNODE* pnodeConcat)
{
    VRKNODE* pnodeA = pnodeConcat->left.pnode;
    VRKNODE* pnodeB = pnodeConcat->right.pnode;
    if (pnodeA == nullptr || pnodeB == nullptr)
        return pnodeConcat;
    if (vrknodeIsOprt(pnodeA, NODE_CONCAT_OP))
        pnodeA = _concatRepresentative(pnodeA);
    if (vrknodeIsOprt(pnodeB, NODE_CONCAT_OP))
        pnodeB = _concatRepresentative(pnodeB);
    int iDominant = _vrknodeFindDominant(pnodeA, pnodeB);
    if (iDominant == 1)
        return pnodeA;
    if (iDominant == 2)
        return pnodeB;
    if (pnodeA->usCcsid == pnodeB->usCcsid)
        return _kindRank(pnodeB) > _kindRank(pnodeA) ? pnodeB : pnodeA;
    return pnodeConcat;
}

int _vrknodeFindConcatenationDominante(VRKNODE* pnodeConcat, VRKNODE** ppnodeDominant)
{
    OASSERT(pnodeConcat != nullptr && ppnodeDominant != nullptr);
    VRKNODE* pnodeA = pnodeConcat->left.pnode;
    VRKNODE* pnodeB = pnodeConcat->right.pnode;
    if (pnodeA == nullptr || pnodeB == nullptr)
        return 0;
    if (vrknodeIsOprt(pnodeA, NODE_CONCAT_OP))
        pnodeA = _concatRepresentative(pnodeA);
    if (vrknodeIsOprt(pnodeB, NODE_CONCAT_OP))
        pnodeB = _concatRepresentative(pnodeB);
    int iDominant = _vrknodeFindDominant(pnodeA, pnodeB);
    if (iDominant == 1)
        *ppnodeDominant = pnodeA;
    else if (iDominant == 2)
        *ppnodeDominant = pnodeB;
    return iDominant;
}

// ---------------------------------------------------------------------------
// Conversion of one side

// Converts the text of one character constant into usCcsid, in place.
[[nodiscard]] static uint32_t _convertConstant(VRKNODE* pnodeCste, uint16_t usCcsid)
{
    auto* puc = static_cast<unsigned char*>(pnodeCste->left.pValue);
    int16_t isLen = 0;
    if (puc != nullptr)
        std::memcpy(&isLen, puc, sizeof(isLen));
    int iBytes = isLen <= 0 ? 0 : (_isDbcsClass(pnodeCste->usCcsid) ? isLen * 2 : isLen);

    ochar charIn;
    ochar charOut;
    // A text already taken as bit data (CCSID 0) is copied, not converted.
    uint16_t usFrom = pnodeCste->usCcsid;
    const unsigned char* pucText = puc != nullptr ? puc + 2 : nullptr;
    if (ocharInitFromFixed(&charIn, pucText, iBytes, usFrom != 0 ? usFrom : OCHAR_CCSID_850) != 0)
        return _noMemory("CONVERTING A CONSTANT");
    charIn.usCCSID = usFrom;
    if (ocharInit(&charOut, 255, usCcsid) != 0) {
        ocharDelete(&charIn);
        return _noMemory("CONVERTING A CONSTANT");
    }
    // ocharInit reads 0 as 850; the constant must say the CCSID it was asked for.
    charOut.usCCSID = usCcsid;
    uint32_t rc = ocnvftConvert(nullptr, &charIn, &charOut, 0);
    ocharDelete(&charIn);
    // Memory is the service's caller's to say, and its word has no severity.
    if (rc == OCHAR_RC_NO_MEMORY) {
        ocharDelete(&charOut);
        return _noMemory("CONVERTING A CONSTANT");
    }
    if (rc != 0) {
        omsgsDebug("Erreur Convert\n");
        omsgsFMTEDO(vrku005e);
    }
    int iOut = charOut.iSizeUsed;
    bool boDbcs = _isDbcsClass(usCcsid);
    if (iOut > OCHAR_VARCHAR_MAX) {
        // A text the 16-bit length cannot say stays as it was.
        ocharDelete(&charOut);
        return orcFail(OCNVFT_E_ICU, vrku005e);
    }
    if (puc == nullptr || iOut > iBytes) {
        auto* pucNew = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(iOut) + 2));
        if (pucNew == nullptr) {
            ocharDelete(&charOut);
            return _noMemory("CONVERTING A CONSTANT");
        }
        if (!(pnodeCste->usStatus & NODE_LEFT_NOT))
            std::free(puc);
        puc = pucNew;
        pnodeCste->left.pValue = puc;
        pnodeCste->usStatus &= static_cast<uint16_t>(~NODE_LEFT_NOT);
    }
    if (iOut > 0)
        std::memcpy(puc + 2, ocharGetBuffer(&charOut), static_cast<size_t>(iOut));
    // A graphic constant counts characters, as its constructor does.
    auto isNewLen = static_cast<int16_t>(boDbcs ? iOut / 2 : iOut);
    std::memcpy(puc, &isNewLen, sizeof(isNewLen));
    ocharDelete(&charOut);
    pnodeCste->usCcsid = usCcsid;
    if (boDbcs) {
        pnodeCste->isAttr = NODE_CTGRA;
        pnodeCste->usCtrlType = NODE_T_GRA_CSTE;
        pnodeCste->usLen = isNewLen;
    }
    return rc;
}

uint32_t _vrknodeConstantInDatabase(VRKNODE* pnodeCste)
{
    ocnvft* pcnvft = _service();
    uint16_t usDb = pcnvft != nullptr ? pcnvft->ccsidDbMixed : 0;
    bool boText = (pnodeCste->usCtrlType & NODE_T_CHARACTER) != 0 && pnodeCste->isAttr == NODE_CTCHR;
    if (!boText || usDb == 0 || pnodeCste->usCcsid == 0 || pnodeCste->usCcsid == OCHAR_CCSID_BIT_DATA ||
        pnodeCste->usCcsid == usDb || _isDbcsClass(usDb))
        return 0;
    uint32_t rc = _convertConstant(pnodeCste, usDb);
    // Typed by its bytes in that code page, before any operator reads its length.
    int16_t isLen = 0;
    if (pnodeCste->left.pValue != nullptr)
        std::memcpy(&isLen, pnodeCste->left.pValue, sizeof(isLen));
    pnodeCste->usLen = isLen;
    return rc;
}

uint32_t _vrknodeConvert(VRKNODE* pnode, int iSide, uint16_t usCcsid)
{
    OASSERT(iSide == NODE_LEFT || iSide == NODE_RIGHT);
    VRKNODE** ppnodeSide = iSide == NODE_LEFT ? &pnode->left.pnode : &pnode->right.pnode;
    if (iSide == NODE_LEFT ? (pnode->usStatus & NODE_LEFT_NOT) : (pnode->usStatus & NODE_RIGHT_NOT))
        return 0;
    VRKNODE* pnodeOperand = *ppnodeSide;
    if (pnodeOperand == nullptr)
        return 0;
    pnodeOperand->usPadChar = pnode->usPadChar;
    uint32_t rc = 0;

    if (pnodeOperand->isTypeNoeud == NODE_CSTE) {
        if (!(pnodeOperand->usCtrlType & NODE_T_CHARACTER))
            return 0;
        for (VRKNODE* pnodeCste = pnodeOperand;
             pnodeCste != nullptr && pnodeCste->isTypeNoeud == NODE_CSTE && (pnodeCste->usCtrlType & NODE_T_CHARACTER);
             pnodeCste = pnodeCste->right.pnode) {
            if (pnodeCste->usCcsid != usCcsid)
                rc = orcHigher(rc, _convertConstant(pnodeCste, usCcsid));
            if (pnodeCste->right.pnode != nullptr)
                pnodeCste->right.pnode->usPadChar = pnodeCste->usPadChar;
        }
        return rc;
    }
    if (pnodeOperand->isTypeNoeud == NODE_OPRT && pnodeOperand->isAttr == NODE_CONCAT_OP) {
        rc = orcHigher(rc, _vrknodeConvert(pnodeOperand, NODE_LEFT, usCcsid));
        rc = orcHigher(rc, _vrknodeConvert(pnodeOperand, NODE_RIGHT, usCcsid));
        return rc;
    }
    if (pnodeOperand->isTypeNoeud == NODE_OPRT && pnodeOperand->isAttr == NODE_CONVERSION_OP) {
        VRKNODE* pnodeInner = pnodeOperand->left.pnode;
        if (pnodeOperand->usCcsid == usCcsid || pnodeInner == nullptr)
            return 0;
        if (pnodeInner->usCcsid == usCcsid) {
            // Back to the operand's own code page: the conversion goes.
            *ppnodeSide = pnodeInner;
            pnodeOperand->left.pnode = nullptr;
            vrknodeDestroy(pnodeOperand);
            return 0;
        }
        pcnvftConverter* pconverter = nullptr;
        rc = ocnvftGetConverter(&pconverter, _service(), pnodeInner->usCcsid, usCcsid);
        if (rc == OCHAR_RC_NO_MEMORY)
            return _noMemory("CONVERTING AN OPERAND");
        if (pconverter != nullptr) {
            // Its only failure is memory.
            if (vrknodeSetConverter(pnodeOperand, pconverter) != 0)
                return _noMemory("CONVERTING AN OPERAND");
        }
        pnodeOperand->usCcsid = usCcsid;
        return rc;
    }
    OASSERT(pnodeOperand->isTypeNoeud == NODE_VAR || pnodeOperand->isTypeNoeud == NODE_OPRT);
    if (pnodeOperand->usCcsid == usCcsid)
        return 0;
    pcnvftConverter* pconverter = nullptr;
    rc = ocnvftGetConverter(&pconverter, _service(), pnodeOperand->usCcsid, usCcsid);
    if (rc == OCHAR_RC_NO_MEMORY)
        return _noMemory("CONVERTING AN OPERAND");
    if (pconverter == nullptr)
        return rc;
    // The node holds a copy: trees never release the cache's record.
    VRKNODE* pnodeConversion = vrknodeCreateConversion(pnodeOperand, pconverter, usCcsid);
    if (pnodeConversion == nullptr)
        return _noMemory("CONVERTING AN OPERAND");
    *ppnodeSide = pnodeConversion;
    return rc;
}

// ---------------------------------------------------------------------------
// Strip character

uint32_t _vrknodeConvertStripLit(VRKNODE* pnode)
{
    OASSERT(pnode != nullptr && vrknodeIsOprt(pnode, NODE_STRIP_OP));
    VRKNODE* pnodeOperand = pnode->left.pnode;
    if (pnodeOperand == nullptr)
        return 0;
    auto ul = static_cast<uint32_t>(pnode->right.ulValue);
    unsigned char aucRaw[4] = {static_cast<unsigned char>(ul >> 24), static_cast<unsigned char>(ul >> 16),
                               static_cast<unsigned char>(ul >> 8), static_cast<unsigned char>(ul)};
    ocnvft* pcnvft = _service();
    uint16_t usFrom = 0;
    int iCount = 0;
    unsigned char ucClass = aucRaw[3];
    if (!(ucClass & 0x80)) {
        switch (ucClass & 0x1F) {
        case 0x01:
            usFrom = pcnvft->ccsidInternSbcs;
            iCount = 1;
            break;
        case 0x02:
            usFrom = pcnvft->ccsidInternDbcs;
            iCount = 2;
            break;
        case 0x04:
            usFrom = pcnvft->ccsidInternMixed;
            iCount = 1;
            break;
        case 0x08:
            usFrom = OCHAR_CCSID_BIT_DATA;
            iCount = 1;
            break;
        case 0x10:
            usFrom = OCNVFT_CCSID_UTF16;
            iCount = 2;
            break;
        default: return NODE_RCF_INVALID_OPERAND; // a class the grammar never makes
        }
    } else {
        uint16_t usClass;
        if (pnodeOperand->usCtrlType & NODE_T_CONSTANT)
            usClass = pnodeOperand->usStatus & NODE_CLASS_MASK;
        else {
            OASSERT(pnodeOperand->usCtrlType & NODE_T_VARIABLE);
            usClass = static_cast<uint16_t>(ocharGetFlagCcsid(pnodeOperand->usCcsid) & NODE_CLASS_MASK);
        }
        switch (usClass) {
        case 0: return 0;
        case NODE_SBCS: usFrom = OCHAR_CCSID_850, iCount = 1, aucRaw[1] = 0x20; break;
        case NODE_DBCS:
            usFrom = OCNVFT_CCSID_UTF16, iCount = 2;
            aucRaw[1] = _dbIs1208() ? 0x00 : 0x30;
            aucRaw[2] = _dbIs1208() ? 0x20 : 0x00;
            break;
        case NODE_VBCS: usFrom = 1208, iCount = 1, aucRaw[1] = 0x20; break;
        default: usFrom = OCHAR_CCSID_BIT_DATA, iCount = 1, aucRaw[1] = 0x20; break;
        }
    }
    ochar charIn;
    ochar charOut;
    if (ocharInitFromFixed(&charIn, aucRaw + 1, iCount, usFrom != 0 ? usFrom : OCHAR_CCSID_850) != 0)
        return _noMemory("CONVERTING A STRIP CHARACTER");
    if (ocharInit(&charOut, 4, pnodeOperand->usCcsid) != 0) {
        ocharDelete(&charIn);
        return _noMemory("CONVERTING A STRIP CHARACTER");
    }
    uint32_t rc = ocnvftConvert(nullptr, &charIn, &charOut, 0);
    if (rc == OCHAR_RC_NO_MEMORY) {
        ocharDelete(&charIn);
        ocharDelete(&charOut);
        return _noMemory("CONVERTING A STRIP CHARACTER");
    }
    if (orcLevel(rc) <= 4 && charOut.iSizeUsed > 0) {
        const auto* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(&charOut));
        aucRaw[1] = puc[0];
        if (iCount == 2)
            aucRaw[2] = charOut.iSizeUsed >= 2 ? puc[1] : 0;
    } else
        omsgsFMTEDO(vrku008e);
    ocharDelete(&charIn);
    ocharDelete(&charOut);
    pnode->right.ulValue = static_cast<uint32_t>(aucRaw[0]) << 24 | static_cast<uint32_t>(aucRaw[1]) << 16 |
                           static_cast<uint32_t>(aucRaw[2]) << 8 | aucRaw[3];
    return rc;
}

// ---------------------------------------------------------------------------
// The walk

static VRKNODE* _rightNode(const VRKNODE* pnode)
{
    return (pnode->usStatus & NODE_RIGHT_NOT) ? nullptr : pnode->right.pnode;
}

static VRKNODE* _leftNode(const VRKNODE* pnode)
{
    return (pnode->usStatus & NODE_LEFT_NOT) ? nullptr : pnode->left.pnode;
}

static uint16_t _padOf(const VRKNODE* pnode)
{
    return pnode != nullptr ? pnode->usPadChar : 0;
}

static uint16_t _ccsidOf(const VRKNODE* pnode)
{
    return pnode != nullptr ? pnode->usCcsid : 0;
}

static void _comparisonRule(VRKNODE* pnode, uint32_t* prc)
{
    VRKNODE* pnodeLeft = _leftNode(pnode);
    VRKNODE* pnodeRight = _rightNode(pnode);
    if (pnodeLeft == nullptr || pnodeRight == nullptr) {
        pnode->usPadChar = _padOf(pnodeLeft);
        return;
    }
    int iDominant = _vrknodeFindDominant(pnodeLeft, pnodeRight);
    if (iDominant == 2) {
        pnode->usPadChar = pnodeRight->usPadChar;
        // Bit data against Unicode text is read as text of the local code page.
        if (pnodeLeft->usCcsid == OCHAR_CCSID_BIT_DATA)
            pnodeLeft->usCcsid = _localSbcs();
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_LEFT, pnodeRight->usCcsid));
        return;
    }
    pnode->usPadChar = pnodeLeft->usPadChar;
    if (iDominant == 1) {
        if (pnodeRight->usCcsid == OCHAR_CCSID_BIT_DATA)
            pnodeRight->usCcsid = _localSbcs();
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_RIGHT, pnodeLeft->usCcsid));
    }
}

static uint16_t _concatenationRule(VRKNODE* pnode, uint32_t* prc)
{
    VRKNODE* pnodeLeft = pnode->left.pnode;
    VRKNODE* pnodeRight = pnode->right.pnode;
    VRKNODE* pnodeScratch = nullptr;
    int iDominant = _vrknodeFindConcatenationDominante(pnode, &pnodeScratch);
    uint16_t usResult;
    if (iDominant == 1) {
        usResult = pnodeLeft->usCcsid;
        pnode->usPadChar = pnodeLeft->usPadChar;
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_RIGHT, usResult));
    } else if (iDominant == 2) {
        // The pad character of the code page the result is in.
        usResult = pnodeRight->usCcsid;
        pnode->usPadChar = pnodeRight->usPadChar;
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_LEFT, usResult));
    } else {
        usResult = _ccsidOf(pnodeRight);
        pnode->usPadChar = _padOf(pnodeLeft);
    }
    pnode->usCcsid = usResult;
    return usResult;
}

static uint16_t _valueRule(VRKNODE* pnode, uint32_t* prc)
{
    VRKNODE* pnodeFirst = pnode->left.pnode;
    uint16_t usResult = _vrknodeResolveConversion(pnodeFirst, prc);
    pnode->usPadChar = _padOf(pnodeFirst);
    for (VRKNODE* pnodeLink = _rightNode(pnode); pnodeLink != nullptr; pnodeLink = _rightNode(pnodeLink)) {
        VRKNODE* pnodeArg = pnodeLink->left.pnode;
        if (pnodeArg == nullptr)
            continue;
        _vrknodeResolveConversion(pnodeArg, prc);
        if (pnodeFirst != nullptr && _vrknodeFindDominant(pnodeFirst, pnodeArg) == 2) {
            usResult = pnodeArg->usCcsid;
            pnode->usPadChar = pnodeArg->usPadChar;
        }
    }
    *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_LEFT, usResult));
    for (VRKNODE* pnodeLink = _rightNode(pnode); pnodeLink != nullptr; pnodeLink = _rightNode(pnodeLink)) {
        // Every argument ends in the result's code page and takes its blank.
        pnodeLink->usPadChar = pnode->usPadChar;
        *prc = orcHigher(*prc, _vrknodeConvert(pnodeLink, NODE_LEFT, usResult));
    }
    pnode->usCcsid = usResult;
    return usResult;
}

static void _visit(VRKNODE* pnode, uint32_t* prc)
{
    if (pnode != nullptr)
        _vrknodeResolveConversion(pnode, prc);
}

// Operators whose result has no code page (conditions, comparisons, numbers,
// date-time parts): their operands are settled, converted where the operator
// reads text in a code page of its own. False for any other operator.
static bool _resolveWithoutCodePage(VRKNODE* pnode, uint32_t* prc)
{
    VRKNODE* pnodeLeft = _leftNode(pnode);
    VRKNODE* pnodeRight = _rightNode(pnode);
    switch (pnode->isAttr) {
    case NODE_OR_OP:
    case NODE_AND_OP:
    case NODE_TRUNC_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        // A character operand here has no code page to settle (TRUNCATE of a
        // string): the unload cannot evaluate it, DB2 decides.
        if (_ccsidOf(pnodeLeft) != 0 || _ccsidOf(pnodeRight) != 0) {
            omsgsDebug("%s over a character operand: left to DB2\n", _vrknodeOprtName(pnode->isAttr));
            *prc = orcHigher(*prc, NODE_RCF_TO_DB2);
        }
        pnode->usCcsid = 0;
        pnode->usPadChar = 0;
        return true;
    case NODE_NOT_OP:
        _visit(pnodeLeft, prc);
        pnode->usCcsid = 0;
        return true;
    case NODE_EQU_OP:
    case NODE_INF_OP:
    case NODE_SUP_OP:
    case NODE_DIFF_OP:
    case NODE_IEG_OP:
    case NODE_SEG_OP:
    case NODE_CONT_IF_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        _comparisonRule(pnode, prc);
        pnode->usCcsid = 0;
        return true;
    case NODE_IN_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        pnode->usPadChar = _padOf(pnodeLeft);
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_RIGHT, _ccsidOf(pnodeLeft)));
        pnode->usCcsid = 0;
        return true;
    case NODE_LIKE_OP:
        _visit(pnodeLeft, prc);
        pnode->usPadChar = _padOf(pnodeLeft);
        if (_ccsidOf(pnodeLeft) == 0) {
            // Bit data has no code page to match the pattern's text in: DB2 decides.
            omsgsDebug("LIKE over a value without CCSID: left to DB2\n");
            *prc = orcHigher(*prc, NODE_RCF_TO_DB2);
        } else if (pnodeRight != nullptr && pnodeRight->isTypeNoeud == NODE_CSTE)
            *prc = orcHigher(*prc, _vrknodeModifyLikeString(pnodeRight, pnodeLeft->usCcsid));
        return true;
    case NODE_PLS_OP:
    case NODE_MNS_OP:
    case NODE_MLT_OP:
    case NODE_DIV_OP:
    case NODE_DIFFTEMPS_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        pnode->usCcsid = 0;
        pnode->usPadChar = 0;
        return true;
    case NODE_MNSU_OP:
    case NODE_IS_OP:
    case NODE_LEN_OP:
    case NODE_DUREE_OP:
    case NODE_CONT_DUREE_OP:
        _visit(pnodeLeft, prc);
        pnode->usCcsid = 0;
        pnode->usPadChar = 0;
        return true;
    case NODE_INT_OP:
    case NODE_FLT_OP:
    case NODE_DEC_OP:
    case NODE_DTE_OP:
    case NODE_TME_OP:
    case NODE_TST_OP:
    case NODE_YEA_OP:
    case NODE_MON_OP:
    case NODE_DAY_OP:
    case NODE_DAYOFMONTH_OP:
    case NODE_HOU_OP:
    case NODE_MIN_OP:
    case NODE_SEC_OP:
    case NODE_MIC_OP:
    case NODE_DAYS_OP:
    case NODE_ABS_OP:
    case NODE_CEIL_OP:
    case NODE_DAYOFWEEK_OP:
    case NODE_DAYOFYEAR_OP:
    case NODE_FLOOR_OP:
    case NODE_MNSECONDS_OP:
    case NODE_MOD_OP:
    case NODE_QUARTER_OP:
    case NODE_REAL_OP:
    case NODE_SIGN_OP:
    case NODE_SMINT_OP:
    case NODE_BIGINT_OP: {
        uint16_t usLeft = pnodeLeft != nullptr ? _vrknodeResolveConversion(pnodeLeft, prc) : 0;
        // Texts read as numbers or dates are read in the local code page.
        uint16_t usLocal = _localSbcs();
        if (usLeft != 0 && usLeft != usLocal) {
            pnode->usPadChar = pnodeLeft->usPadChar;
            *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_LEFT, usLocal));
        }
        pnode->usCcsid = 0;
        pnode->usPadChar = 0;
        return true;
    }
    case NODE_CONT_IN_OP:
    case NODE_CONT_VAL_OP: pnode->usPadChar = _padOf(pnodeLeft); return true;
    default: return false;
    }
}

// Operators whose result is text: the code page and blank of the result.
static uint16_t _resolveText(VRKNODE* pnode, uint32_t* prc)
{
    VRKNODE* pnodeLeft = _leftNode(pnode);
    VRKNODE* pnodeRight = _rightNode(pnode);
    switch (pnode->isAttr) {
    case NODE_NUL_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        pnode->usPadChar = _padOf(pnodeLeft);
        *prc = orcHigher(*prc, _vrknodeConvert(pnode, NODE_RIGHT, _ccsidOf(pnodeLeft)));
        pnode->usCcsid = _ccsidOf(pnodeLeft);
        return pnode->usCcsid;
    case NODE_VAL_OP: return _valueRule(pnode, prc);
    case NODE_SUBSTR_OP:
        _visit(pnodeLeft, prc);
        if (pnodeRight != nullptr) {
            _visit(_rightNode(pnodeRight), prc);
            _visit(_leftNode(pnodeRight), prc);
        }
        pnode->usCcsid = _ccsidOf(pnodeLeft);
        pnode->usPadChar = _padOf(pnodeLeft);
        return pnode->usCcsid;
    case NODE_STRIP_OP:
    case NODE_CHR_OP:
    case NODE_VARCHAR_OP: {
        _visit(pnodeLeft, prc);
        uint16_t usLeft = _ccsidOf(pnodeLeft);
        uint8_t ucType = pnodeLeft != nullptr ? static_cast<uint8_t>(pnodeLeft->usCtrlType & 0xFF) : 0;
        if (pnode->isAttr != NODE_STRIP_OP && usLeft != 0 && (ucType == NODE_CTGRA || ucType == NODE_CTVGR)) {
            // Character text of a graphic value is in the database's code page,
            // so that the writer's conversion reports what the output lacks.
            ocnvft* pcnvft = _service();
            pnode->usCcsid = pcnvft != nullptr && pcnvft->ccsidDbMixed != 0 ? pcnvft->ccsidDbMixed : _localSbcs();
            pnode->usPadChar = _vrknodePadCharOf(pnode->usCcsid, prc);
        } else {
            pnode->usCcsid = usLeft;
            pnode->usPadChar = _padOf(pnodeLeft);
        }
        // The blank to strip is the operand's: an operand whose code page only
        // this walk sets (a SUBSTR, a concatenation) had none at the check.
        // The blank is made anew from the class, so this is no second conversion.
        if (pnode->isAttr == NODE_STRIP_OP && (pnode->right.ulValue & 0x80) != 0 && usLeft != 0)
            *prc = orcHigher(*prc, _vrknodeConvertStripLit(pnode));
        return pnode->usCcsid;
    }
    case NODE_DIG_OP:
    case NODE_HEX_OP:
        _visit(pnodeLeft, prc);
        // Digits and A to F, the same bytes in the local code page and in
        // UTF-8: a UTF-8 database's result is in its own code page, as DB2
        // gives it, and the writer sizes it a byte a character.
        pnode->usCcsid = _dbIs1208() ? static_cast<uint16_t>(1208) : _localSbcs();
        pnode->usPadChar = _vrknodePadCharOf(pnode->usCcsid, prc);
        return pnode->usCcsid;
    case NODE_VARG_OP:
    case NODE_GRA_OP: {
        _visit(pnodeLeft, prc);
        uint16_t usLeft = _ccsidOf(pnodeLeft);
        uint8_t ucType = pnodeLeft != nullptr ? static_cast<uint8_t>(pnodeLeft->usCtrlType & 0xFF) : 0;
        // A date-time's text is made in the graphic code page too: the writer
        // must know it to convert the value.
        bool boDateTime = ucType == NODE_CTDTE || ucType == NODE_CTTME || ucType == NODE_CTTST;
        if ((usLeft != 0 && (ucType == NODE_CTCHR || ucType == NODE_CTVCH)) || boDateTime) {
            ocnvft* pcnvft = _service();
            uint16_t usDbcs = pcnvft != nullptr ? pcnvft->ccsidDbDbcs : 0;
            if (usDbcs == 0 || usDbcs == 1202)
                usDbcs = OCNVFT_CCSID_UTF16;
            pnode->usCcsid = usDbcs;
            pnode->usPadChar = _dbcsBlank(usDbcs, prc);
        } else {
            pnode->usCcsid = usLeft;
            pnode->usPadChar = _padOf(pnodeLeft);
        }
        // The blank to strip is the operand's: an operand whose code page only
        // this walk sets (a SUBSTR, a concatenation) had none at the check.
        // The blank is made anew from the class, so this is no second conversion.
        if (pnode->isAttr == NODE_STRIP_OP && (pnode->right.ulValue & 0x80) != 0 && usLeft != 0)
            *prc = orcHigher(*prc, _vrknodeConvertStripLit(pnode));
        return pnode->usCcsid;
    }
    case NODE_CONCAT_OP:
        _visit(pnodeRight, prc);
        _visit(pnodeLeft, prc);
        if (pnodeLeft == nullptr || pnodeRight == nullptr)
            return 0;
        return _concatenationRule(pnode, prc);
    case NODE_IF_OP:
        _visit(pnodeLeft, prc);
        _visit(pnodeRight, prc);
        pnode->usCcsid = _ccsidOf(pnodeRight);
        pnode->usPadChar = _padOf(pnodeRight);
        return pnode->usCcsid;
    case NODE_LEFT_OP:
    case NODE_RIGHT_OP:
        // The result is a piece of the string: its code page and blank, so
        // that a comparison above it converts what must be converted.
        _visit(pnodeLeft, prc);
        pnode->usCcsid = _ccsidOf(pnodeLeft);
        pnode->usPadChar = _padOf(pnodeLeft);
        return pnode->usCcsid;
    case NODE_CONVERSION_OP:
        // Settled by an earlier walk of the same tree: its target stands.
        return pnode->usCcsid;
    default:
        // The escape pair and the codes no step creates never reach a walk
        // over a tree that checked clean.
        OASSERT("operator without code-page rule" && false);
        return 0;
    }
}

static uint16_t _resolveOperator(VRKNODE* pnode, uint32_t* prc)
{
    return _resolveWithoutCodePage(pnode, prc) ? 0 : _resolveText(pnode, prc);
}

uint16_t _vrknodeResolveConversion(VRKNODE* pnode, uint32_t* prc)
{
    if (pnode == nullptr)
        return 0;
    uint32_t rcWalk = 0;
    uint16_t usResult = 0;
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE:
        omsgsDebug("walk in: constant 0x%04x\n", pnode->usCtrlType);
        if (!(pnode->usStatus & NODE_RIGHT_NOT) && pnode->right.pnode != nullptr &&
            pnode->right.pnode->isTypeNoeud == NODE_CSTE)
            _vrknodeResolveConversion(pnode->right.pnode, &rcWalk);
        usResult = pnode->usCcsid;
        if (usResult != 0)
            pnode->usPadChar = _vrknodePadCharOf(usResult, &rcWalk);
        break;
    case NODE_VAR:
        omsgsDebug("walk in: column\n");
        if (!(pnode->usStatus & NODE_SUBS) && pnode->left.pcolVal != nullptr)
            pnode->usCcsid = pnode->left.pcolVal->usCcsid;
        usResult = pnode->usCcsid;
        if (usResult != 0)
            pnode->usPadChar = _vrknodePadCharOf(usResult, &rcWalk);
        break;
    case NODE_OPRT:
        omsgsDebug("walk in: %s\n", _vrknodeOprtName(pnode->isAttr));
        usResult = _resolveOperator(pnode, &rcWalk);
        break;
    default: OASSERT("node of unknown kind" && false); break;
    }
    omsgsDebug("walk out: rc 0x%x ccsid %u\n", static_cast<unsigned>(rcWalk), usResult);
    if (prc != nullptr)
        *prc = orcHigher(*prc, rcWalk);
    return usResult;
}
