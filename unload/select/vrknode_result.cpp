// Result types of expressions by DB2's rules: arithmetic results with their
// DECIMAL precision and scale (31-digit arithmetic for the value the unload
// computes, 15 or 31 digits as declared towards the outside, chosen by the
// parmlib's DECPAR), the common type of the values of VALUE, COALESCE and CASE,
// and the conversion of CASE branches to a date-time result.
#include "vrknode_check.h"

#include "vrknode_int.h"

#include "omsgs.h"
#include "omsgs_table.h"
#include "osysibm.h"
#include "vrkparm.h"

#include <algorithm>

OMSGS_MODULE("$NODE", "$NODED");

namespace {

struct _vrknodePrecision
{
    int p;
    int s;
};

int _vrknodeTypeOf(uint16_t usCtrlType)
{
    return usCtrlType & 0xFF;
}

// A numeric operand as a DECIMAL of the digits it can hold; a BIGINT has 19.
_vrknodePrecision _vrknodeAsDecimal(int iType, int16_t sLength)
{
    switch (iType) {
    case NODE_CTSMI: return {5, 0};
    case NODE_CTINT: return {11, 0};
    case NODE_CTBIG: return {19, 0};
    default: return {static_cast<uint16_t>(sLength) >> 8, sLength & 0xFF};
    }
}

int16_t _vrknodeDecLength(int p, int s)
{
    return static_cast<int16_t>(p << 8 | s);
}

bool _vrknodeDecpar31()
{
    const auto* pc = static_cast<const unsigned char*>(parmGet(PARM_OPTDB2I_DECPAR));
    return pc != nullptr && (*pc & 0x80) != 0;
}

// The result of two numeric types by the arithmetic table; the DECIMAL entries
// are left to the caller (false). SMALLINT with SMALLINT is usSmallSmall: an
// INTEGER for arithmetic, a SMALLINT for the common type of two values.
bool _vrknodeArithmeticType(int iLeft, int iRight, uint16_t usSmallSmall, int16_t sSmallSmall, uint16_t* pusType,
                            int16_t* psLength)
{
    if (iLeft == NODE_CTFLT || iRight == NODE_CTFLT) {
        *pusType = NODE_T_VFLT;
        *psLength = 8;
        return true;
    }
    if (iLeft == NODE_CTDEC || iRight == NODE_CTDEC)
        return false;
    if (iLeft == NODE_CTBIG || iRight == NODE_CTBIG) {
        *pusType = NODE_T_VBIG;
        *psLength = 8;
        return true;
    }
    if (iLeft == NODE_CTSMI && iRight == NODE_CTSMI) {
        *pusType = usSmallSmall;
        *psLength = sSmallSmall;
        return true;
    }
    *pusType = NODE_T_VINT;
    *psLength = 4;
    return true;
}

bool _vrknodeIsArithmeticType(int iType)
{
    return iType == NODE_CTSMI || iType == NODE_CTINT || iType == NODE_CTDEC || iType == NODE_CTFLT ||
           iType == NODE_CTBIG;
}

// +, -, * and / in an arithmetic of iMax digits.
_vrknodePrecision _vrknodeScale(int16_t isOperator, int iMax, int s1, int s2, int p1, int p2)
{
    switch (isOperator) {
    case NODE_MLT_OP: return {std::min(iMax, p1 + p2), std::min(iMax, s1 + s2)};
    case NODE_DIV_OP: return {iMax, std::max(0, iMax - p1 + s1 - s2)};
    default: {
        int s = std::max(s1, s2);
        return {std::min(iMax, std::max(p1 - s1, p2 - s2) + s + 1), s};
    }
    }
}

bool _vrknodeIsString(int iType)
{
    return iType == NODE_CTCHR || iType == NODE_CTVCH || iType == NODE_CTGRA || iType == NODE_CTVGR ||
           iType == NODE_CTCLOB || iType == NODE_CTDBCLOB;
}

bool _vrknodeIsDateTime(int iType)
{
    return iType == NODE_CTDTE || iType == NODE_CTTME || iType == NODE_CTTST;
}

// The NULL constant, or a typed value that the rules know: a class, and an id
// of 1 to 19 other than LONG VARCHAR and LONG VARGRAPHIC.
bool _vrknodeHasRule(const VRKNODE* pnode)
{
    if (pnode == nullptr)
        return false;
    if (pnode->usCtrlType == NODE_T_NULL)
        return true;
    int iType = _vrknodeTypeOf(pnode->usCtrlType);
    return (pnode->usCtrlType & (NODE_T_NUMERIC | NODE_T_CHARACTER | NODE_T_DATETIME)) != 0 &&
           iType >= OSYSIBM_SMALLINT && iType <= OSYSIBM_ROWID && iType != OSYSIBM_LONGVARCHAR &&
           iType != OSYSIBM_LONGVARGRAPHIC;
}

// The common numeric type of two values; false for a pair without one.
bool _vrknodeCommonNumeric(const VRKNODE* pL, const VRKNODE* pR, uint16_t* pusType, int16_t* psLength)
{
    int iL = _vrknodeTypeOf(pL->usCtrlType);
    int iR = _vrknodeTypeOf(pR->usCtrlType);
    if (iL == 4)
        iL = NODE_CTFLT;
    if (iR == 4)
        iR = NODE_CTFLT;
    if (!_vrknodeIsArithmeticType(iL) || !_vrknodeIsArithmeticType(iR))
        return false;
    if (iL == NODE_CTFLT || iR == NODE_CTFLT) {
        // A DOUBLE id keeps its 8 bytes; a FLOAT its own length.
        int16_t sL = _vrknodeTypeOf(pL->usCtrlType) == 4 ? 8 : pL->usLen;
        int16_t sR = _vrknodeTypeOf(pR->usCtrlType) == 4 ? 8 : pR->usLen;
        *pusType = NODE_T_VFLT;
        *psLength = iL == NODE_CTFLT && iR == NODE_CTFLT ? std::max(sL, sR) : iL == NODE_CTFLT ? sL : sR;
        return true;
    }
    if (iL == NODE_CTDEC || iR == NODE_CTDEC) {
        _vrknodePrecision a = _vrknodeAsDecimal(iL, pL->usLen);
        _vrknodePrecision b = _vrknodeAsDecimal(iR, pR->usLen);
        int s = std::max(a.s, b.s);
        *pusType = NODE_T_VDEC;
        *psLength = _vrknodeDecLength(std::min(31, std::max(a.p - a.s, b.p - b.s) + s), s);
        return true;
    }
    return _vrknodeArithmeticType(iL, iR, NODE_T_VSMI, 2, pusType, psLength);
}

} // namespace

// ---------------------------------------------------------------------------
// Arithmetic.

uint32_t _vrknodeDetermineResultTypeLen(VRKNODE* pnode)
{
    VRKNODE* pL = pnode->left.pnode;
    VRKNODE* pR = pnode->right.pnode;
    pnode->usCtrlType = 0;
    pnode->usLen = 0;
    pnode->usExternalType = 0;
    pnode->isExternalLen = 0;
    int iL = _vrknodeTypeOf(pL->usCtrlType);
    int iR = _vrknodeTypeOf(pR->usCtrlType);
    if (!_vrknodeIsArithmeticType(iL) || !_vrknodeIsArithmeticType(iR))
        return 0;
    uint16_t usType = 0;
    int16_t sLength = 0;
    // Two SMALLINTs add up in an INTEGER, as DB2 computes them, so that no row
    // is lost to a sum that DB2 itself would give.
    if (_vrknodeArithmeticType(iL, iR, NODE_T_VINT, 4, &usType, &sLength)) {
        pnode->usCtrlType = usType;
        pnode->usLen = sLength;
    } else {
        _vrknodePrecision a = _vrknodeAsDecimal(iL, pL->usLen);
        _vrknodePrecision b = _vrknodeAsDecimal(iR, pR->usLen);
        // A quotient whose scale 31 - p1 + s1 - s2 is negative is refused by
        // DB2 for the statement (SQLSTATE 42911).
        if (pnode->isAttr == NODE_DIV_OP && 31 - a.p + a.s - b.s < 0)
            return NODE_RC_BAD_OPERAND;
        pnode->usCtrlType = NODE_T_VDEC;
        _vrknodeDetermineScaleDec(pnode, static_cast<int16_t>(a.s), static_cast<int16_t>(b.s),
                                  static_cast<int16_t>(a.p), static_cast<int16_t>(b.p));
    }
    if (pL->usExternalType == 0 && pR->usExternalType == 0)
        return 0;

    // DB2 declares the result from the operands' declared types.
    int16_t sL = pL->usLen;
    int16_t sR = pR->usLen;
    if (pL->usExternalType != 0) {
        iL = _vrknodeTypeOf(pL->usExternalType);
        sL = pL->isExternalLen;
    }
    if (pR->usExternalType != 0) {
        iR = _vrknodeTypeOf(pR->usExternalType);
        sR = pR->isExternalLen;
    }
    pnode->isExternalLen = pnode->usLen;
    if (!_vrknodeIsArithmeticType(iL) || !_vrknodeIsArithmeticType(iR))
        return 0;
    if (_vrknodeArithmeticType(iL, iR, NODE_T_VINT, 4, &usType, &sLength)) {
        pnode->usExternalType = usType;
        pnode->isExternalLen = sLength;
    } else {
        _vrknodePrecision a = _vrknodeAsDecimal(iL, sL);
        _vrknodePrecision b = _vrknodeAsDecimal(iR, sR);
        _vrknodeDetermineScaleDecExternal(pnode, static_cast<int16_t>(a.s), static_cast<int16_t>(b.s),
                                          static_cast<int16_t>(a.p), static_cast<int16_t>(b.p));
    }
    return 0;
}

void _vrknodeDetermineScaleDec(VRKNODE* pnode, int16_t s1, int16_t s2, int16_t p1, int16_t p2)
{
    _vrknodePrecision r = _vrknodeScale(pnode->isAttr, 31, s1, s2, p1, p2);
    pnode->usLen = _vrknodeDecLength(r.p, r.s);
    _vrknodeDetermineScaleDecExternal(pnode, s1, s2, p1, p2);
}

void _vrknodeDetermineScaleDecExternal(VRKNODE* pnode, int16_t s1, int16_t s2, int16_t p1, int16_t p2)
{
    pnode->usExternalType = NODE_T_VDEC;
    // An operand of more than 15 digits declares the result in 31 digits anyway.
    if (_vrknodeDecpar31() || p1 >= 16 || p2 >= 16) {
        pnode->isExternalLen = pnode->usLen;
        return;
    }
    _vrknodePrecision r = _vrknodeScale(pnode->isAttr, 15, s1, s2, p1, p2);
    pnode->isExternalLen = _vrknodeDecLength(r.p, r.s);
}

// ---------------------------------------------------------------------------
// Common type of two values.

uint32_t _vrknodeDb2ResultRules(VRKNODE* pL, VRKNODE* pR, VRKNODE* pN)
{
    uint32_t iRc = 0;
    uint16_t usType = 0;
    int16_t sLength = 0;
    // A failed operand, a LONG string or an unknown type has no rule: incompatible.
    if (!_vrknodeHasRule(pL) || !_vrknodeHasRule(pR))
        iRc = NODE_RC_INCOMPATIBLE;
    else if (pL->usCtrlType == NODE_T_NULL || pR->usCtrlType == NODE_T_NULL) {
        const VRKNODE* pOther = pL->usCtrlType == NODE_T_NULL ? pR : pL;
        usType = pOther->usCtrlType;
        sLength = pOther->usLen;
        // A constant beside NULL varies in length like a column would.
        if ((usType & NODE_T_CAT_MASK) == NODE_T_CONSTANT) {
            if (_vrknodeTypeOf(usType) == NODE_CTCHR)
                usType = static_cast<uint16_t>((usType & 0xFF00) | NODE_CTVCH);
            else if (_vrknodeTypeOf(usType) == NODE_CTGRA)
                usType = static_cast<uint16_t>((usType & 0xFF00) | NODE_CTVGR);
        }
    } else {
        int iL = _vrknodeTypeOf(pL->usCtrlType);
        int iR = _vrknodeTypeOf(pR->usCtrlType);
        if (_vrknodeCommonNumeric(pL, pR, &usType, &sLength)) {
        } else if (pL->usCtrlType == NODE_T_CHN && _vrknodeIsDateTime(iR)) {
            usType = pR->usCtrlType;
            sLength = pR->usLen;
            iRc = NODE_RC_CONVERT_TO_DATETIME;
        } else if (pR->usCtrlType == NODE_T_CHN && _vrknodeIsDateTime(iL)) {
            usType = pL->usCtrlType;
            sLength = pL->usLen;
            iRc = NODE_RC_CONVERT_TO_DATETIME;
        } else if (_vrknodeIsString(iL) && _vrknodeIsString(iR)) {
            // A column or computed value wins over a constant; the greater id wins.
            uint16_t usCategory = std::min(pL->usCtrlType & NODE_T_CAT_MASK, pR->usCtrlType & NODE_T_CAT_MASK);
            int iType = std::max(iL, iR);
            bool boConstant = (pL->usCtrlType & NODE_T_CAT_MASK) == NODE_T_CONSTANT ||
                              (pR->usCtrlType & NODE_T_CAT_MASK) == NODE_T_CONSTANT;
            if (boConstant && iType == NODE_CTCHR)
                iType = NODE_CTVCH;
            else if (boConstant && iType == NODE_CTGRA)
                iType = NODE_CTVGR;
            usType = static_cast<uint16_t>(usCategory | NODE_T_CHARACTER | iType);
            // A LOB result keeps its long length: its 16-bit length would cut it.
            if (iType == NODE_CTCLOB || iType == NODE_CTDBCLOB)
                usType |= NODE_T_LONG;
            sLength = std::max(pL->usLen, pR->usLen);
        } else if (_vrknodeIsDateTime(iL) && iL == iR) {
            usType = std::max(pL->usCtrlType, pR->usCtrlType);
            sLength = pL->usLen;
        } else if ((iL == NODE_CTBLOB && iR == NODE_CTBLOB) || (iL == NODE_CTROWID && iR == NODE_CTROWID)) {
            usType = std::max(pL->usCtrlType, pR->usCtrlType);
            sLength = iL == NODE_CTBLOB ? std::max(pL->usLen, pR->usLen) : pL->usLen;
        } else
            iRc = NODE_RC_INCOMPATIBLE;
    }
    pN->usCtrlType = iRc == NODE_RC_INCOMPATIBLE ? 0 : usType;
    pN->usLen = iRc == NODE_RC_INCOMPATIBLE ? pN->usLen : sLength;
    if (iRc != NODE_RC_INCOMPATIBLE && (usType & NODE_T_LONG) != 0) {
        int32_t iL = (pL->usCtrlType & NODE_T_LONG) != 0 ? vrknodeGetLen(pL) : static_cast<uint16_t>(pL->usLen);
        int32_t iR = (pR->usCtrlType & NODE_T_LONG) != 0 ? vrknodeGetLen(pR) : static_cast<uint16_t>(pR->usLen);
        pN->ulLongLen = static_cast<uint32_t>(std::max(iL, iR));
        pN->usLen = static_cast<int16_t>(pN->ulLongLen & 0xFFFF);
    }
    if (orcLevel(iRc) >= 4) {
        // The span runs from the first value to the last.
        const VRKNODE* pFirst = pL != nullptr ? pL : pN;
        const VRKNODE* pLast = pR != nullptr ? pR : pN;
        omsgsFMTEDO(vrku010i, pFirst->isFirstLine, pFirst->isFirstColumn, pLast->isLastLine, pLast->isLastColumn);
        omsgsFMTEDO(vrku065e);
    }
    return iRc;
}

// ---------------------------------------------------------------------------
// CASE branches brought to a date-time result.

uint32_t _vrknodeNormalizeNodes(VRKNODE* pnode, int16_t isType)
{
    if (pnode == nullptr)
        return 0;
    if (pnode->isTypeNoeud == NODE_OPRT && pnode->isAttr == NODE_IF_OP) {
        uint32_t iRc = _vrknodeNormalizeNodes(pnode->right.pnode, isType);
        if (iRc != 0)
            pnode->usCtrlType = 0;
        return iRc;
    }
    if (pnode->isTypeNoeud == NODE_OPRT && pnode->isAttr == NODE_CONT_IF_OP) {
        uint32_t iRc = _vrknodeNormalizeNodes(pnode->left.pnode, isType);
        if (iRc == 0)
            iRc = _vrknodeNormalizeNodes(pnode->right.pnode, isType);
        if (iRc != 0) {
            pnode->usCtrlType = 0;
            return iRc;
        }
        uint16_t usL = pnode->left.pnode != nullptr ? pnode->left.pnode->usCtrlType : 0;
        uint16_t usR = pnode->right.pnode != nullptr ? pnode->right.pnode->usCtrlType : 0;
        uint16_t usType = std::max(usL, usR);
        pnode->usCtrlType = usType == NODE_T_NULL ? std::min(usL, usR) : usType;
        if (pnode->left.pnode != nullptr)
            pnode->usLen = pnode->left.pnode->usLen;
        return 0;
    }
    if (pnode->isTypeNoeud == NODE_CSTE && pnode->usCtrlType == NODE_T_CHN)
        return _vrknodeConvertToDate(pnode, isType);
    if (pnode->usCtrlType == NODE_T_NULL || _vrknodeTypeOf(pnode->usCtrlType) == isType)
        return 0;
    pnode->usCtrlType = 0;
    return NODE_RC_BAD_OPERAND;
}

void _vrknodeDetermineNullable(VRKNODE* pnode, int iMode)
{
    if (iMode != 1)
        return;
    if ((pnode->usStatus & NODE_RIGHT_NOT) == 0 && pnode->right.pnode != nullptr)
        pnode->usStatus |= pnode->right.pnode->usStatus & NODE_NULLABLE;
    if ((pnode->usStatus & NODE_LEFT_NOT) == 0 && pnode->left.pnode != nullptr)
        pnode->usStatus |= pnode->left.pnode->usStatus & NODE_NULLABLE;
}
