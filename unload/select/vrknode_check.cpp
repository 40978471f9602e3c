// The expression check: resolves column references against the table's
// columns and types every node from the leaves up by DB2's rules, operator by
// operator (logic, comparisons, IN, LIKE, arithmetic with dates and durations,
// casts, date and time parts, the links of VALUE and CASE). A rejected operand
// is reported where it stands and again by every operator above it; the check
// goes on so that one pass reports every error of a statement.
#include "vrknode_check.h"

#include "vrknode_func.h"
#include "vrknode_func_int.h"
#include "vrknode_int.h"

#include "oassert.h"
#include "ochar.h"
#include "ocnvft.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <algorithm>
#include <cstring>

OMSGS_MODULE("$NODE", "$NODED");

namespace {

constexpr uint16_t kCLASSES = NODE_T_NUMERIC | NODE_T_CHARACTER | NODE_T_DATETIME;

// The raw value of a subtracted decimal duration.
constexpr uintptr_t kDURATION_SUBTRACTED = 0x00040000;

uint16_t _ct(const VRKNODE* pnode)
{
    return pnode != nullptr ? pnode->usCtrlType : 0;
}

bool _isNumeric(const VRKNODE* pnode)
{
    return (_ct(pnode) & NODE_T_NUMERIC) != 0;
}

bool _isCharacter(const VRKNODE* pnode)
{
    return (_ct(pnode) & NODE_T_CHARACTER) != 0;
}

bool _isDateTime(const VRKNODE* pnode)
{
    return (_ct(pnode) & NODE_T_DATETIME) != 0;
}

bool _isConstant(const VRKNODE* pnode)
{
    return (_ct(pnode) & NODE_T_CONSTANT) != 0;
}

bool _isCharConstant(const VRKNODE* pnode)
{
    return _ct(pnode) == NODE_T_CHN;
}

// The data-type code of a typed value; 0 for an untyped node and for the
// special words (boolean, NULL), whose low bytes name no type.
int _typeOf(const VRKNODE* pnode)
{
    return (_ct(pnode) & kCLASSES) != 0 ? _ct(pnode) & 0xFF : 0;
}

bool _isOfType(const VRKNODE* pnode, int iType1, int iType2 = -1, int iType3 = -1)
{
    int iType = _typeOf(pnode);
    return iType != 0 && (iType == iType1 || iType == iType2 || iType == iType3);
}

void _copyNullable(VRKNODE* pnode, const VRKNODE* pnodeOperand)
{
    if (pnodeOperand != nullptr)
        pnode->usStatus |= pnodeOperand->usStatus & NODE_NULLABLE;
}

int16_t _textLength(const VRKNODE* pnode)
{
    int16_t sLength = 0;
    if (pnode->left.pValue != nullptr)
        std::memcpy(&sLength, pnode->left.pValue, sizeof sLength);
    return sLength;
}

void _vrknodeLocate(const VRKNODE* pnode)
{
    omsgsFMTEDO(vrku010i, pnode->isFirstLine, pnode->isFirstColumn, pnode->isLastLine, pnode->isLastColumn);
}

// VRKU010I over pnodeSpan, VRKU025E with the spelling; the node stays untyped.
[[nodiscard]] uint32_t _vrknodeRejectAt(VRKNODE* pnode, const VRKNODE* pnodeSpan, const char* pzcSpelling)
{
    _vrknodeLocate(pnodeSpan);
    pnode->usCtrlType = NODE_T_INC;
    return orcFail(NODE_RC_BAD_OPERAND, vrku025e, pzcSpelling);
}

[[nodiscard]] uint32_t _vrknodeReject(VRKNODE* pnode)
{
    return _vrknodeRejectAt(pnode, pnode, _vrknodeOprtMsg(pnode->isAttr));
}

[[nodiscard]] uint32_t _vrknodeNoMemory(VRKNODE* pnode)
{
    pnode->usCtrlType = NODE_T_INC;
    return orcNoMemory(NODE_RC_NO_MEMORY, "CHECKING AN EXPRESSION");
}

// A character constant that no reader took is an invalid literal, an error of
// the statement. A seven-character text stays: DB2's DATE reads it as yyyyddd.
bool _isRefusedLiteral(const VRKNODE* pnode, bool boJulianAllowed)
{
    return _isCharConstant(pnode) && !(boJulianAllowed && _textLength(pnode) == 7);
}

// ---------------------------------------------------------------------------
// Operators.

[[nodiscard]] uint32_t _vrknodeCheckLogic(VRKNODE* pnode, ochaine* pchaineColumns)
{
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnode->left.pnode, pchaineColumns);
    bool boBinary = pnode->isAttr != NODE_NOT_OP;
    if (boBinary)
        (void)_vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    if (_ct(pnode->left.pnode) != NODE_T_BOOL || (boBinary && _ct(pnode->right.pnode) != NODE_T_BOOL))
        return _vrknodeReject(pnode);
    pnode->usCtrlType = NODE_T_BOOL;
    return 0;
}

// The six comparisons and NULLIF.
[[nodiscard]] uint32_t _vrknodeCheckCompare(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    VRKNODE* pR = pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    (void)_vrknodeCheckExpression(pR, pchaineColumns);
    uint16_t usType = NODE_T_BOOL;
    int16_t sLength = 0;
    if (pnode->isAttr == NODE_NUL_OP) {
        usType = _ct(pL);
        sLength = pL != nullptr ? pL->usLen : 0;
        pnode->usStatus |= NODE_NULLABLE;
    }
    bool boAccepted;
    if (_isNumeric(pL) && _isNumeric(pR))
        boAccepted = true;
    else if (_isDateTime(pL) || _isDateTime(pR)) {
        // A character constant beside a date-time value is read as that type.
        // A text that is no date-time stays a character constant, which the check below refuses.
        if (_isCharConstant(pL))
            (void)_vrknodeConvertToDate(pL, static_cast<int16_t>(_typeOf(pR)));
        if (_isCharConstant(pR))
            (void)_vrknodeConvertToDate(pR, static_cast<int16_t>(_typeOf(pL)));
        boAccepted = _isDateTime(pL) && _isDateTime(pR) && _typeOf(pL) == _typeOf(pR);
    } else
        boAccepted = _isCharacter(pL) && _isCharacter(pR);
    if (!boAccepted)
        return _vrknodeReject(pnode);
    pnode->usCtrlType = usType;
    pnode->usLen = sLength;
    return 0;
}

[[nodiscard]] uint32_t _vrknodeCheckLikeOp(VRKNODE* pnode, ochaine* pchaineColumns)
{
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnode->left.pnode, pchaineColumns);
    uint32_t iRc = _vrknodeCheckLike(pnode);
    if (iRc != 0)
        pnode->usCtrlType = NODE_T_INC;
    VRKNODE* pR = pnode->right.pnode;
    if (!_isCharacter(pnode->left.pnode) || !_isConstant(pR) || !_isCharacter(pR))
        return _vrknodeReject(pnode);
    pnode->usCtrlType = NODE_T_BOOL;
    pnode->usLen = 0;
    return iRc;
}

// A date-time value D plus or minus a DECIMAL duration P of D's length
// (yyyymmdd, hhmmss, yyyymmddhhmmss.nnnnnn): the shape of a labeled duration,
// DUREE over a duration link above P, with a raw value that names no unit.
[[nodiscard]] uint32_t _vrknodeDecimalDuration(VRKNODE* pnode, bool boDateLeft, uintptr_t ulRaw)
{
    VRKNODE* pD = boDateLeft ? pnode->left.pnode : pnode->right.pnode;
    VRKNODE* pP = boDateLeft ? pnode->right.pnode : pnode->left.pnode;
    pnode->isAttr = NODE_DUREE_OP;
    pnode->usStatus |= NODE_NULLABLE;
    pnode->usLen = pD->usLen;
    uint16_t usType = 0;
    if (_isOfType(pD, NODE_CTTME) && pP->usLen == 0x0600)
        usType = NODE_T_VTME;
    else if (_isOfType(pD, NODE_CTDTE) && pP->usLen == 0x0800)
        usType = NODE_T_VDTE;
    else if (_isOfType(pD, NODE_CTTST) && pP->usLen == 0x1406)
        usType = NODE_T_VTST;
    if (usType == 0)
        return _vrknodeReject(pnode);
    VRKNODE* pnodeLink = vrknodeCreate(NODE_OPRT, NODE_CONT_DUREE_OP, pP, reinterpret_cast<void*>(ulRaw),
                                       NODE_RIGHT_NOT, nullptr, nullptr);
    if (pnodeLink == nullptr)
        return _vrknodeNoMemory(pnode);
    pnodeLink->usCtrlType = NODE_T_VDEC;
    if (boDateLeft)
        pnode->right.pnode = pnodeLink;
    else
        pnode->left.pnode = pnodeLink;
    pnode->usCtrlType = usType;
    return 0;
}

[[nodiscard]] uint32_t _vrknodeCheckArithmetic(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    VRKNODE* pR = pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    (void)_vrknodeCheckExpression(pR, pchaineColumns);
    if (_isNumeric(pL) && _isNumeric(pR)) {
        uint32_t iRc = _vrknodeDetermineResultTypeLen(pnode);
        if (iRc == NODE_RC_BAD_OPERAND)
            return _vrknodeReject(pnode);
        // An arithmetic error fails the row, never gives NULL: the result may
        // be NULL when an operand may, as DB2 describes it.
        _vrknodeDetermineNullable(pnode, 1);
        return iRc;
    }
    if (pnode->isAttr == NODE_MLT_OP || pnode->isAttr == NODE_DIV_OP)
        return _vrknodeReject(pnode);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (_isCharConstant(pL))
        (void)_vrknodeConvertToDate(pL, 0);
    if (_isCharConstant(pR))
        (void)_vrknodeConvertToDate(pR, 0);
    if (pnode->isAttr == NODE_PLS_OP) {
        if (_isDateTime(pL) && _isOfType(pR, NODE_CTDEC))
            return _vrknodeDecimalDuration(pnode, true, 0);
        if (_isDateTime(pR) && _isOfType(pL, NODE_CTDEC))
            return _vrknodeDecimalDuration(pnode, false, 0);
        return _vrknodeReject(pnode);
    }
    if (_isDateTime(pL) && _isDateTime(pR)) {
        if (_typeOf(pL) != _typeOf(pR))
            return _vrknodeReject(pnode);
        // The difference is a DB2 duration: DECIMAL(8,0), (6,0) or (20,6).
        pnode->isAttr = NODE_DIFFTEMPS_OP;
        pnode->usCtrlType = NODE_T_VDEC;
        pnode->usStatus |= NODE_NULLABLE;
        pnode->usLen = _typeOf(pL) == NODE_CTTME ? 0x0600 : _typeOf(pL) == NODE_CTDTE ? 0x0800 : 0x1406;
        return 0;
    }
    if (_isDateTime(pL) && _isOfType(pR, NODE_CTDEC))
        return _vrknodeDecimalDuration(pnode, true, kDURATION_SUBTRACTED);
    return _vrknodeReject(pnode);
}

[[nodiscard]] uint32_t _vrknodeCheckNegate(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    if (!_isNumeric(pL))
        return _vrknodeReject(pnode);
    pnode->usCtrlType = pL->usCtrlType;
    pnode->usLen = pL->usLen;
    pnode->usExternalType = pL->usExternalType;
    pnode->isExternalLen = pL->isExternalLen;
    // The negation of a SMALLINT is an INTEGER, as in DB2: -(-32768) is a value.
    if (_typeOf(pL) == NODE_CTSMI) {
        pnode->usCtrlType = static_cast<uint16_t>((pL->usCtrlType & 0xFF00) | NODE_CTINT);
        pnode->usLen = 4;
    }
    if ((pnode->usExternalType & 0xFF) == NODE_CTSMI) {
        pnode->usExternalType = static_cast<uint16_t>((pnode->usExternalType & 0xFF00) | NODE_CTINT);
        pnode->isExternalLen = 4;
    }
    _copyNullable(pnode, pL);
    return 0;
}

[[nodiscard]] uint32_t _vrknodeCheckIs(VRKNODE* pnode, ochaine* pchaineColumns)
{
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnode->left.pnode, pchaineColumns);
    if ((_ct(pnode->left.pnode) & NODE_T_VARIABLE) == 0 || pnode->right.pnode != nullptr)
        return _vrknodeReject(pnode);
    pnode->usCtrlType = NODE_T_BOOL;
    return 0;
}

// INTEGER() and FLOAT(); the length is the raw right value: 8 for FLOAT() and
// DOUBLE() as written (FLOAT() is DOUBLE() under another name), 4 for a
// conversion to a REAL that the common-type rules inserted.
uint32_t _vrknodeCheckIntFloat(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    bool boAccepted = _isNumeric(pL) || _isCharacter(pL);
    if (pnode->isAttr == NODE_INT_OP)
        boAccepted = boAccepted || _isOfType(pL, NODE_CTDTE, NODE_CTTME, NODE_CTTST);
    if (!boAccepted)
        return _vrknodeReject(pnode);
    if (pnode->isAttr == NODE_INT_OP) {
        pnode->usCtrlType = NODE_T_VINT;
        pnode->usLen = 4;
    } else {
        pnode->usCtrlType = NODE_T_VFLT;
        pnode->usLen = static_cast<int16_t>(pnode->right.ulValue & 0xFFFF);
    }
    _copyNullable(pnode, pL);
    return 0;
}

// DECIMAL(e[, p[, s]]): without a precision, DB2's default for the operand's type.
[[nodiscard]] uint32_t _vrknodeCheckDecimal(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    uint32_t iRc = _vrknodeCheckExpression(pL, pchaineColumns);
    if (!_isNumeric(pL) && !_isCharacter(pL) && !_isOfType(pL, NODE_CTDTE, NODE_CTTME, NODE_CTTST))
        return _vrknodeReject(pnode);
    int p = static_cast<int>((pnode->right.ulValue >> 8) & 0xFF);
    int s = static_cast<int>(pnode->right.ulValue & 0xFF);
    int iType = _typeOf(pL);
    if (p == 0xFF) {
        switch (iType) {
        case NODE_CTSMI: p = 5; break;
        case NODE_CTINT:
            if (pL->usLen == 4)
                p = 11;
            else if (pL->usLen == 2)
                p = 5;
            else
                iRc = NODE_RC_BAD_OPERAND;
            break;
        case NODE_CTDEC:
            p = static_cast<uint16_t>(pL->usLen) >> 8;
            s = pL->usLen & 0xFF;
            break;
        case NODE_CTFLT:
        case NODE_CTCHR:
            p = 15;
            s = 0;
            break;
        case NODE_CTBIG: p = 19; break;
        case NODE_CTDTE: p = 8; break;
        case NODE_CTTME: p = 6; break;
        case NODE_CTTST:
            p = 20;
            s = 6;
            break;
        default: p = 15; break;
        }
    }
    bool boFits = true;
    switch (iType) {
    case NODE_CTSMI:
    case NODE_CTINT: boFits = p > s; break;
    case NODE_CTDTE: boFits = p - s >= 8; break;
    case NODE_CTTME: boFits = p - s >= 6; break;
    case NODE_CTTST: boFits = p - s >= 14; break;
    default: break;
    }
    if (!boFits)
        return _vrknodeReject(pnode);
    if (iRc != 0)
        return iRc;
    pnode->usLen = static_cast<int16_t>(p << 8 | s);
    _copyNullable(pnode, pL);
    pnode->usStatus |= NODE_RIGHT_NOT;
    pnode->usCtrlType = NODE_T_VDEC;
    return 0;
}

[[nodiscard]] uint32_t _vrknodeCheckDate(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (_isCharConstant(pL))
        (void)_vrknodeConvertToDate(pL, 0);
    if (_isRefusedLiteral(pL, true) || !(_isOfType(pL, NODE_CTDTE, NODE_CTTST) || _isCharacter(pL) || _isNumeric(pL)))
        return _vrknodeReject(pnode);
    pnode->usCtrlType = NODE_T_VDTE;
    _copyNullable(pnode, pL);
    return 0;
}

[[nodiscard]] uint32_t _vrknodeCheckTime(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (_isCharConstant(pL))
        (void)_vrknodeConvertToDate(pL, NODE_CTTME);
    if (_isOfType(pL, NODE_CTTME, NODE_CTTST)) {
        pnode->usCtrlType = NODE_T_VTME;
        _copyNullable(pnode, pL);
        return 0;
    }
    if (_isCharacter(pL) && !_isCharConstant(pL)) {
        // Reported, but left to DB2 when it stands alone.
        (void)_vrknodeReject(pnode);
        return 0;
    }
    return _vrknodeReject(pnode);
}

[[nodiscard]] uint32_t _vrknodeCheckTimestamp(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    VRKNODE* pR = pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    bool boAccepted;
    if (pR == nullptr) {
        // A text that is no timestamp stays a character constant, which the check below refuses.
        if (_isCharConstant(pL) && _textLength(pL) == 14)
            (void)_vrknodeConvertTSTString(pL);
        // A text that is no date-time stays a character constant, which the check below refuses.
        else if (_isCharConstant(pL))
            (void)_vrknodeConvertToDate(pL, NODE_CTTST);
        boAccepted = _isOfType(pL, NODE_CTTST);
    } else {
        // A text that is no date-time stays a character constant, which the check below refuses.
        if (_isCharConstant(pL))
            (void)_vrknodeConvertToDate(pL, NODE_CTDTE);
        // A failed operand is left untyped, which the type checks of its parent refuse.
        (void)_vrknodeCheckExpression(pR, pchaineColumns);
        // A text that is no date-time stays a character constant, which the check below refuses.
        if (_isCharConstant(pR))
            (void)_vrknodeConvertToDate(pR, NODE_CTTME);
        boAccepted = _isOfType(pL, NODE_CTDTE) && _isOfType(pR, NODE_CTTME);
    }
    if (!boAccepted) {
        if (_isCharConstant(pL) || _isCharConstant(pR))
            return _vrknodeReject(pnode);
        // Reported, but left to DB2 when it stands alone.
        (void)_vrknodeReject(pnode);
        return 0;
    }
    pnode->usCtrlType = NODE_T_VTST;
    // NULL in either part gives NULL.
    _copyNullable(pnode, pL);
    _copyNullable(pnode, pR);
    return 0;
}

// YEAR, MONTH, DAY (and DAYOFMONTH), HOUR, MINUTE, SECOND.
[[nodiscard]] uint32_t _vrknodeCheckDatePart(VRKNODE* pnode, ochaine* pchaineColumns)
{
    if (pnode->isAttr == NODE_DAYOFMONTH_OP)
        pnode->isAttr = NODE_DAY_OP;
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (_isCharConstant(pL))
        (void)_vrknodeConvertToDate(pL, 0);
    bool boDatePart = pnode->isAttr == NODE_YEA_OP || pnode->isAttr == NODE_MON_OP || pnode->isAttr == NODE_DAY_OP;
    bool boAccepted = boDatePart ? _isOfType(pL, NODE_CTDTE, NODE_CTTST) : _isOfType(pL, NODE_CTTME, NODE_CTTST);
    if (_isRefusedLiteral(pL, false) || !(boAccepted || _isCharacter(pL) || _isNumeric(pL)))
        return _vrknodeReject(pnode);
    pnode->usCtrlType = NODE_T_VINT;
    pnode->usLen = 4;
    _copyNullable(pnode, pL);
    return 0;
}

// The number of a labeled duration (n DAYS and the like), an INTEGER at run time.
[[nodiscard]] uint32_t _vrknodeCheckDurationLink(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    const char* pzcDuree = _vrknodeOprtMsg(NODE_DUREE_OP);
    if (!_isNumeric(pL) || _ct(pL) == NODE_T_BIG)
        return _vrknodeRejectAt(pnode, pL != nullptr ? pL : pnode, pzcDuree);
    pnode->usCtrlType = NODE_T_VINT;
    if (_isConstant(pL) && !_isOfType(pL, NODE_CTINT, NODE_CTSMI) && _vrknodeConvertToInt(pL) != 0)
        return _vrknodeRejectAt(pnode, pL, pzcDuree);
    return 0;
}

// WHEN ... THEN link of CASE: its THEN value and the rest of the CASE share one type.
[[nodiscard]] uint32_t _vrknodeCheckCaseLink(VRKNODE* pnode, ochaine* pchaineColumns)
{
    uint32_t iRcLeft = _vrknodeCheckExpression(pnode->left.pnode, pchaineColumns);
    uint32_t iRcRight = _vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    uint32_t iRc;
    if (iRcLeft == 0 && iRcRight == 0) {
        iRc = _vrknodeDb2ResultRules(pnode->left.pnode, pnode->right.pnode, pnode);
        if (iRc == NODE_RC_CONVERT_TO_DATETIME)
            iRc = _vrknodeNormalizeNodes(pnode, static_cast<int16_t>(pnode->usCtrlType & 0xFF));
        if (pnode->left.pnode != nullptr)
            pnode->left.pnode = _vrknodeInsertOpConversion(pnode, pnode->left.pnode);
        if (pnode->right.pnode != nullptr)
            pnode->right.pnode = _vrknodeInsertOpConversion(pnode, pnode->right.pnode);
    } else
        iRc = std::max(iRcLeft, iRcRight);
    const VRKNODE* pL = pnode->left.pnode;
    const VRKNODE* pR = pnode->right.pnode;
    if ((pR != nullptr && (pR->usStatus & NODE_NULLABLE) != 0) ||
        (pL != nullptr && (pL->usStatus & NODE_NULLABLE) != 0))
        pnode->usStatus |= NODE_NULLABLE;
    else
        pnode->usStatus = 0;
    return iRc;
}

// Argument link of VALUE and COALESCE: its argument and the arguments after it
// share one type. An argument that is a constant is never NULL: those after it
// are never reached and go.
[[nodiscard]] uint32_t _vrknodeCheckValueLink(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pL, pchaineColumns);
    // The arguments from here on give NULL only when every one of them is NULL.
    uint16_t usNullable = pL != nullptr ? pL->usStatus & NODE_NULLABLE : NODE_NULLABLE;
    if (pL != nullptr)
        pnode->usStatus |= pL->usStatus & NODE_VARIABLE_LENGTH;
    (void)_vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    uint32_t iRc = 0;
    pnode->usStatus &= static_cast<uint16_t>(~NODE_NULLABLE);
    if (pnode->right.pnode != nullptr)
        usNullable &= pnode->right.pnode->usStatus & NODE_NULLABLE;
    pnode->usStatus |= usNullable;
    if (pnode->right.pnode != nullptr) {
        pnode->usStatus |= pnode->right.pnode->usStatus & NODE_VARIABLE_LENGTH;
        iRc = _vrknodeDb2ResultRules(pL, pnode->right.pnode, pnode);
        if (iRc == NODE_RC_CONVERT_TO_DATETIME)
            iRc = 0;
    } else {
        pnode->usCtrlType = _ct(pL);
        pnode->usLen = pL != nullptr ? pL->usLen : 0;
        pnode->ulLongLen = pL != nullptr ? pL->ulLongLen : 0;
    }
    if (_isConstant(pL) && pnode->right.pnode != nullptr) {
        vrknodeDestroy(pnode->right.pnode);
        pnode->right.pnode = nullptr;
    }
    return iRc;
}

void _vrknodeInList(const VRKNODE* pnodeValue, const char* pzcMessage)
{
    _vrknodeLocate(pnodeValue);
    omsgsFMTEDO(pzcMessage);
}

} // namespace

// ---------------------------------------------------------------------------
// Entry and walk.

// Set before main runs, read-only afterwards.
static vrknodeBindProc gprocBind;

void vrknodeSetBinder(vrknodeBindProc procBind)
{
    gprocBind = procBind;
}

namespace {

uint32_t _nodeCheck(VRKNODE* pnode, ochaine* pchaineColumns)
{
    OMSGS_TRACE_IN("vrknodeCheckExpression");
    uint32_t iRc = _vrknodeCheckExpression(pnode, pchaineColumns);
    if (iRc == 0 && pnode != nullptr)
        _vrknodeResolveConversion(pnode, &iRc);
    if (pnode != nullptr) {
        // A type error outranks a missing procedure of the same level.
        uint32_t iRcBind = gprocBind != nullptr ? gprocBind(pnode) : NODE_RC_NO_EVAL_PROC;
        iRc = orcHigher(iRc, iRcBind);
    }
    OMSGS_TRACE_OUT("vrknodeCheckExpression", iRc);
    return iRc;
}

} // namespace

// The checks' standard strings and the binder's containers may run out of
// memory: the caller gets the code after VRK0666F, never the exception.
uint32_t vrknodeCheckExpression(VRKNODE* pnode, ochaine* pchaineColumns)
{
    try {
        return _nodeCheck(pnode, pchaineColumns);
    } catch (const std::bad_alloc&) {
        return orcNoMemory(NODE_RC_NO_MEMORY, "CHECKING AN EXPRESSION");
    }
}

uint32_t _vrknodeCheckExpression(VRKNODE* pnode, ochaine* pchaineColumns)
{
    if (pnode == nullptr) {
        omsgsDebug("NULL Expression");
        return 0;
    }
    switch (pnode->isTypeNoeud) {
    case NODE_CSTE: return _vrknodeCheckConstant(pnode);
    case NODE_VAR: return _vrknodeCheckVariable(pnode, pchaineColumns);
    case NODE_OPRT: return _vrknodeCheckOperateur(pnode, pchaineColumns);
    default: OASSERT(!"Type de Noeud Inconnu"); return NODE_RC_BAD_KIND;
    }
}

uint32_t _vrknodeCheckConstant(VRKNODE* pnode)
{
    uint32_t rc = 0;
    // Only a character constant's right side links a further one of a list.
    for (VRKNODE* pnodeCste = pnode;
         pnodeCste != nullptr && pnodeCste->isTypeNoeud == NODE_CSTE && (pnodeCste->usCtrlType & NODE_T_CHARACTER) != 0;
         pnodeCste = (pnodeCste->usStatus & NODE_RIGHT_NOT) != 0 ? nullptr : pnodeCste->right.pnode)
        rc = orcHigher(rc, _vrknodeConstantInDatabase(pnodeCste));
    return rc;
}

bool _vrknodeConvertType(VRKNODE* pnode, uint32_t ulTypeId)
{
    struct Row
    {
        int16_t isCode;
        uint16_t usCtrlType;
    };
    // Indexed by catalog type id; DOUBLE travels as FLOAT.
    static const Row aRows[] = {
        {0, 0},
        {NODE_CTSMI, NODE_T_VSMI},
        {NODE_CTINT, NODE_T_VINT},
        {NODE_CTDEC, NODE_T_VDEC},
        {NODE_CTFLT, NODE_T_VFLT},
        {NODE_CTFLT, NODE_T_VFLT},
        {NODE_CTBIG, NODE_T_VBIG},
        {NODE_CTCHR, NODE_T_VCHR},
        {NODE_CTVCH, NODE_T_VVCH},
        {9, 0x2409},
        {NODE_CTDTE, NODE_T_VDTE},
        {NODE_CTTME, NODE_T_VTME},
        {NODE_CTTST, NODE_T_VTST},
        {NODE_CTGRA, NODE_T_VGRA},
        {NODE_CTVGR, NODE_T_VVGR},
        {15, 0x240F},
        {NODE_CTBLOB, 0x2510},
        {NODE_CTCLOB, 0x2511},
        {NODE_CTDBCLOB, 0x2512},
    };
    if (ulTypeId == 0 || ulTypeId >= sizeof aRows / sizeof aRows[0])
        return false;
    pnode->isAttr = aRows[ulTypeId].isCode;
    pnode->usCtrlType = aRows[ulTypeId].usCtrlType;
    return true;
}

uint32_t _vrknodeCheckVariable(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKCOL* pcol = pnode->left.pcolVal;
    OASSERT(pcol != nullptr);
    uint32_t iRc = 0;
    if (pchaineColumns != nullptr)
        iRc = vrkcolCheckVariable(pcol, pchaineColumns);
    else
        omsgsDebug(" Col Table Null, Col Assumed OK");
    if (iRc == OCHAR_RC_NO_MEMORY)
        return _vrknodeNoMemory(pnode);
    if (iRc != 0) {
        _vrknodeLocate(pnode);
        pnode->isAttr = 0;
        return orcFail(iRc, vrku024e, pcol->pcharName != nullptr ? ocharGetBuffer(pcol->pcharName) : "");
    }
    if (!_vrknodeConvertType(pnode, pcol->ulType & 0xFFFF)) {
        // A type the unload cannot hold as a value (ROWID): left to DB2.
        omsgsDebug("Column type %u has no node type", pcol->ulType);
        pnode->isAttr = 0;
        pnode->usCtrlType = NODE_T_INC;
        return NODE_RC_NO_EVAL_PROC;
    }
    if (pnode->isAttr == NODE_CTVCH || pnode->isAttr == NODE_CTVGR)
        pnode->usStatus |= NODE_VARIABLE_LENGTH;
    if ((pcol->usFlags & COL_NULL) != 0)
        pnode->usStatus |= NODE_NULLABLE;
    pnode->usLen = static_cast<int16_t>(pcol->ulSubType & 0xFFFF);
    pnode->usCcsid = pcol->usCcsid;
    if ((pnode->usCtrlType & NODE_T_LONG) != 0)
        pnode->ulLongLen = pcol->ulSubType;

    // The blank of the column's code page pads and compares its values.
    if ((ocharGetFlagCcsid(pnode->usCcsid) & OCHAR_F_CLASS) == OCHAR_F_DBCS) {
        bool boUtf8Database = gpcnvft != nullptr && gpcnvft->ccsidDbMixed == 1208;
        const unsigned char aucBlank[2] = {static_cast<unsigned char>(boUtf8Database ? 0x00 : 0x30), 0x00};
        const unsigned char aucSpace[2] = {0x00, 0x20};
        ochar* pchar = ocharCreateFromFixed(boUtf8Database ? aucSpace : aucBlank, 2, 1200);
        if (pchar == nullptr)
            return _vrknodeNoMemory(pnode);
        iRc = ocharConvert(pchar, pnode->usCcsid);
        if (iRc == OCHAR_RC_NO_MEMORY) {
            ocharDestroy(pchar);
            return _vrknodeNoMemory(pnode);
        }
        if (iRc == 0 && pchar->iSizeUsed >= 2) {
            const auto* puc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pchar));
            pnode->usPadChar = static_cast<uint16_t>(puc[0] << 8 | puc[1]);
        }
        ocharDestroy(pchar);
    } else {
        int iRcChar = 0;
        pnode->usPadChar = ocharConvertChar(0x20, pnode->usCcsid, &iRcChar);
        if (iRcChar == OCHAR_RC_NO_MEMORY)
            return _vrknodeNoMemory(pnode);
        iRc = iRcChar;
    }
    return iRc;
}

uint32_t _vrknodeCheckOperateur(VRKNODE* pnode, ochaine* pchaineColumns)
{
    OASSERT(pnode != nullptr);
    OASSERT(pnode->isTypeNoeud == NODE_OPRT);
    omsgsDebug("Check operator %s", _vrknodeOprtName(pnode->isAttr));
    // Every path types the node itself; a second check starts from scratch.
    pnode->usCtrlType = NODE_T_INC;
    uint32_t iRc = 0;
    switch (pnode->isAttr) {
    case NODE_OR_OP:
    case NODE_AND_OP:
    case NODE_NOT_OP: iRc = _vrknodeCheckLogic(pnode, pchaineColumns); break;
    case NODE_EQU_OP:
    case NODE_INF_OP:
    case NODE_SUP_OP:
    case NODE_DIFF_OP:
    case NODE_IEG_OP:
    case NODE_SEG_OP:
    case NODE_NUL_OP: iRc = _vrknodeCheckCompare(pnode, pchaineColumns); break;
    case NODE_IN_OP: iRc = _vrknodeCheckInOp(pnode, pchaineColumns); break;
    case NODE_LIKE_OP: iRc = _vrknodeCheckLikeOp(pnode, pchaineColumns); break;
    case NODE_LIKE_ESCAPE_OP: break; // read by LIKE only
    case NODE_PLS_OP:
    case NODE_MNS_OP:
    case NODE_MLT_OP:
    case NODE_DIV_OP: iRc = _vrknodeCheckArithmetic(pnode, pchaineColumns); break;
    case NODE_MNSU_OP: iRc = _vrknodeCheckNegate(pnode, pchaineColumns); break;
    case NODE_IS_OP: iRc = _vrknodeCheckIs(pnode, pchaineColumns); break;
    case NODE_INT_OP:
    case NODE_FLT_OP: iRc = _vrknodeCheckIntFloat(pnode, pchaineColumns); break;
    case NODE_DEC_OP: iRc = _vrknodeCheckDecimal(pnode, pchaineColumns); break;
    case NODE_DTE_OP: iRc = _vrknodeCheckDate(pnode, pchaineColumns); break;
    case NODE_TME_OP: iRc = _vrknodeCheckTime(pnode, pchaineColumns); break;
    case NODE_TST_OP: iRc = _vrknodeCheckTimestamp(pnode, pchaineColumns); break;
    case NODE_YEA_OP:
    case NODE_MON_OP:
    case NODE_DAY_OP:
    case NODE_DAYOFMONTH_OP:
    case NODE_HOU_OP:
    case NODE_MIN_OP:
    case NODE_SEC_OP: iRc = _vrknodeCheckDatePart(pnode, pchaineColumns); break;
    case NODE_CONT_DUREE_OP: iRc = _vrknodeCheckDurationLink(pnode, pchaineColumns); break;
    case NODE_CONT_IF_OP: iRc = _vrknodeCheckCaseLink(pnode, pchaineColumns); break;
    case NODE_CONT_VAL_OP: iRc = _vrknodeCheckValueLink(pnode, pchaineColumns); break;
    default:
        // The scalar functions, CASE, durations and the internal conversions.
        if (pnode->isAttr >= NODE_MIC_OP) {
            iRc = _vrknodeCheckFunction(pnode, pchaineColumns);
            break;
        }
        iRc = orcFail(NODE_RC_BAD_OPERAND, vrk0666f, "UNKNOWN OPERATOR TYPE\n");
        break;
    }
    omsgsDebug("Check operator %s =0x%x", _vrknodeOprtName(pnode->isAttr), iRc);
    return iRc;
}

// ---------------------------------------------------------------------------
// IN lists: constants of the tested value's class only. Integer lists become
// DECIMAL lists when a value needs it; date-time lists are read as that type.

uint32_t _vrknodeCheckInOp(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pL = pnode->left.pnode;
    uint32_t iRc = _vrknodeCheckExpression(pL, pchaineColumns);
    if (iRc != 0) {
        pnode->usCtrlType = _ct(pL);
        return iRc;
    }
    VRKNODE* pnodeFirst = pnode->right.pnode;
    if (pnodeFirst == nullptr) {
        _vrknodeLocate(pnode);
        return orcFail(NODE_RC_IN_NO_LIST, vrku036e, "IN()");
    }
    bool boFailed = false;
    if (_isNumeric(pL)) {
        int iHighest = _ct(pnodeFirst) & 0xFF;
        for (VRKNODE* pv = pnodeFirst; pv != nullptr && !boFailed; pv = pv->right.pnode) {
            if (!_isConstant(pv)) {
                _vrknodeInList(pv, vrku037e);
                boFailed = true;
                break;
            }
            iHighest = std::max(iHighest, _ct(pv) & 0xFF);
            if (iHighest > NODE_CTDEC) {
                _vrknodeInList(pv, vrku065e);
                boFailed = true;
            }
        }
        if (!boFailed && iHighest >= NODE_CTINT)
            for (VRKNODE* pv = pnodeFirst; pv != nullptr; pv = pv->right.pnode)
                if ((_ct(pv) & 0xFF) < NODE_CTDEC && _vrknodeConvertToDec(pv) == NODE_RC_NO_MEMORY)
                    return _vrknodeNoMemory(pnode);
    } else if (_isCharacter(pL) || _isDateTime(pL)) {
        for (VRKNODE* pv = pnodeFirst; pv != nullptr; pv = pv->right.pnode) {
            if (!_isConstant(pv)) {
                _vrknodeInList(pv, vrku037e);
                boFailed = true;
                break;
            }
            if (!_isCharacter(pv)) {
                _vrknodeInList(pv, vrku065e);
                boFailed = true;
                break;
            }
            // A text that is no value of the tested type is an invalid literal.
            if (_isDateTime(pL) && _vrknodeConvertToDate(pv, static_cast<int16_t>(_typeOf(pL))) != 0) {
                _vrknodeInList(pv, vrku065e);
                boFailed = true;
                break;
            }
        }
    }
    if (boFailed) {
        pnode->usCtrlType = NODE_T_INC;
        return NODE_RC_IN_BAD_VALUE;
    }
    pnode->usCtrlType = NODE_T_BOOL;
    return 0;
}
