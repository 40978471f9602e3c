// The operator check of the scalar functions, CASE's WHEN node and labeled
// durations (operator codes 116 to 276). Each case checks the operands it needs,
// judges them by their control types and types the node; what has no
// evaluation procedure is sent to DB2 later, by the binding.
#include "vrknode_func.h"
#include "vrknode_func_int.h"
#include "vrknode_check.h"
#include "vrknode_int.h"

#include "orc.h"
#include "oassert.h"
#include "ochar.h"
#include "ofail.h"
#include "omsgs.h"
#include "omsgs_table.h"

#include <cstring>

OMSGS_MODULE("$NODE", "$NODED");

static uint8_t _dataType(const VRKNODE* pnode)
{
    return static_cast<uint8_t>(pnode->usCtrlType & 0xFF);
}

static bool _isNumeric(const VRKNODE* pnode)
{
    return (pnode->usCtrlType & NODE_T_NUMERIC) != 0;
}

static bool _isCharacter(const VRKNODE* pnode)
{
    return (pnode->usCtrlType & NODE_T_CHARACTER) != 0;
}

static bool _isConstant(const VRKNODE* pnode)
{
    return (pnode->usCtrlType & NODE_T_CONSTANT) != 0;
}

static void _copyFlags(VRKNODE* pnode, const VRKNODE* pnodeFrom, uint16_t usFlags)
{
    pnode->usStatus |= pnodeFrom->usStatus & usFlags;
}

// VRKU010I over pnodeSpan, VRKU025E naming the node's operator, node untyped.
static uint32_t _typeError(VRKNODE* pnode, const VRKNODE* pnodeSpan)
{
    omsgsFMTEDO(vrku010i, pnodeSpan->isFirstLine, pnodeSpan->isFirstColumn, pnodeSpan->isLastLine,
                pnodeSpan->isLastColumn);
    pnode->usCtrlType = NODE_T_INC;
    return orcFail(NODE_RCF_INVALID_OPERAND, vrku025e, _vrknodeOprtMsg(pnode->isAttr));
}

[[nodiscard]] static uint32_t _fatal(VRKNODE* pnode, const char* pzcText)
{
    pnode->usCtrlType = NODE_T_INC;
    return orcFail(NODE_RCF_INVALID_OPERAND, vrk0666f, pzcText);
}

// ---------------------------------------------------------------------------
// One-argument functions that differ only by what they take and give.

constexpr uint32_t ACC_CHAR = 0x01;
constexpr uint32_t ACC_NUM = 0x02;
constexpr uint32_t ACC_DATE = 0x04;
constexpr uint32_t ACC_TIME = 0x08;
constexpr uint32_t ACC_TST = 0x10;

struct _vrknodeMonoRule
{
    int16_t isCode;
    int16_t isConvertTo; // type for a character constant's date conversion; -1 none
    uint32_t ulAccepted;
    uint16_t usResult; // 0: the operand's type made variable (ABS)
    int16_t isLen;     // -1: the operand's length
    uint16_t usFlags;  // status bits copied from the operand
};

static const _vrknodeMonoRule _amonoRules[] = {
    {NODE_MIC_OP, NODE_CTTST, ACC_TST | ACC_CHAR | ACC_NUM, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_DAYS_OP, 0, ACC_DATE | ACC_TST | ACC_CHAR, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_DAYOFWEEK_OP, 0, ACC_DATE | ACC_TST | ACC_CHAR, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_DAYOFYEAR_OP, 0, ACC_DATE | ACC_TST | ACC_CHAR, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_QUARTER_OP, 0, ACC_DATE | ACC_TST | ACC_CHAR, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_LEN_OP, -1, ACC_CHAR | ACC_NUM | ACC_DATE | ACC_TIME | ACC_TST, NODE_T_VINT, 4, NODE_NULLABLE},
    {NODE_MNSECONDS_OP, 0, ACC_TIME | ACC_TST | ACC_CHAR | ACC_NUM, NODE_T_VINT, 4, NODE_NULLABLE},
    // REAL() is 4 bytes, written as a REAL column is.
    {NODE_REAL_OP, -1, ACC_NUM, NODE_T_VFLT, 4, NODE_NULLABLE | NODE_VARIABLE_LENGTH},
    {NODE_SMINT_OP, -1, ACC_NUM | ACC_CHAR | ACC_DATE | ACC_TIME | ACC_TST, NODE_T_VSMI, 2,
     NODE_NULLABLE | NODE_VARIABLE_LENGTH},
    {NODE_BIGINT_OP, -1, ACC_NUM | ACC_CHAR | ACC_DATE | ACC_TIME | ACC_TST, NODE_T_VBIG, 8, NODE_NULLABLE},
    {NODE_ABS_OP, -1, ACC_NUM, 0, -1, NODE_NULLABLE | NODE_VARIABLE_LENGTH},
};

static bool _accepts(const VRKNODE* pnodeOperand, uint32_t ulAccepted)
{
    uint8_t ucType = _dataType(pnodeOperand);
    return ((ulAccepted & ACC_CHAR) && _isCharacter(pnodeOperand)) ||
           ((ulAccepted & ACC_NUM) && _isNumeric(pnodeOperand)) || ((ulAccepted & ACC_DATE) && ucType == NODE_CTDTE) ||
           ((ulAccepted & ACC_TIME) && ucType == NODE_CTTME) || ((ulAccepted & ACC_TST) && ucType == NODE_CTTST);
}

[[nodiscard]] static uint32_t _checkMono(VRKNODE* pnode, ochaine* pchaineColumns, const _vrknodeMonoRule& rule)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeOperand, pchaineColumns);
    if (pnodeOperand == nullptr)
        return _typeError(pnode, pnode);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (rule.isConvertTo >= 0 && pnodeOperand->usCtrlType == NODE_T_CHN)
        (void)_vrknodeConvertToDate(pnodeOperand, rule.isConvertTo);
    if (!_accepts(pnodeOperand, rule.ulAccepted))
        return _typeError(pnode, pnode);
    if (rule.usResult != 0)
        pnode->usCtrlType = rule.usResult;
    else
        pnode->usCtrlType = static_cast<uint16_t>((pnodeOperand->usCtrlType & ~NODE_T_CAT_MASK) | NODE_T_VARIABLE);
    // LENGTH of a constant is known now: it keeps the constant's category.
    if (rule.isCode == NODE_LEN_OP && _isConstant(pnodeOperand))
        pnode->usCtrlType = NODE_T_INT;
    pnode->usLen = rule.isLen >= 0 ? rule.isLen : pnodeOperand->usLen;
    _copyFlags(pnode, pnodeOperand, rule.usFlags);
    return 0;
}

// ---------------------------------------------------------------------------

[[nodiscard]] static uint32_t _checkValue(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeFirst = pnode->left.pnode;
    VRKNODE* pnodeRest = (pnode->usStatus & NODE_RIGHT_NOT) ? nullptr : pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeFirst, pchaineColumns);
    if (pnodeFirst == nullptr)
        return _typeError(pnode, pnode);
    _copyFlags(pnode, pnodeFirst, NODE_NULLABLE | NODE_VARIABLE_LENGTH);
    uint32_t rc = 0;
    if (pnodeRest != nullptr) {
        // A failed operand is left untyped, which the type checks of its parent refuse.
        (void)_vrknodeCheckExpression(pnodeRest, pchaineColumns);
        rc = _vrknodeDb2ResultRules(pnodeFirst, pnodeRest, pnode);
        if (!(pnodeRest->usStatus & NODE_NULLABLE))
            pnode->usStatus &= static_cast<uint16_t>(~NODE_NULLABLE);
        if (rc == 0x01069001)
            rc = 0;
    } else {
        pnode->usCtrlType = pnodeFirst->usCtrlType;
        pnode->usLen = pnodeFirst->usLen;
    }
    // Arguments after one that is never NULL are never reached.
    if (_isConstant(pnodeFirst) && pnodeRest != nullptr) {
        vrknodeDestroy(pnodeRest);
        pnode->right.pnode = nullptr;
    }
    if (orcLevel(rc) <= 4)
        rc = _vrknodeCheckValueOp(pnode, pchaineColumns);
    return rc;
}

// The integer of a constant start or length of SUBSTR, or -1 with VRK0666F.
static int32_t _substrValue(VRKNODE* pnode, const VRKNODE* pnodeValue)
{
    bool boNegate = false;
    if (vrknodeIsOprt(pnodeValue, NODE_MNSU_OP) && pnodeValue->left.pnode != nullptr) {
        boNegate = true;
        pnodeValue = pnodeValue->left.pnode;
    }
    if (pnodeValue->isTypeNoeud == NODE_CSTE && pnodeValue->left.pValue != nullptr) {
        int64_t llValue = 0;
        bool boInteger = true;
        switch (pnodeValue->isAttr) {
        case NODE_CTSMI: {
            int16_t is;
            std::memcpy(&is, pnodeValue->left.pValue, sizeof(is));
            llValue = is;
            break;
        }
        case NODE_CTINT: {
            int32_t i;
            std::memcpy(&i, pnodeValue->left.pValue, sizeof(i));
            llValue = i;
            break;
        }
        case NODE_CTBIG: std::memcpy(&llValue, pnodeValue->left.pValue, sizeof(llValue)); break;
        default: boInteger = false; break;
        }
        if (boInteger) {
            if (boNegate)
                llValue = -llValue;
            // Beyond 32 bits a value is out of every string's range anyway.
            if (llValue > INT32_MAX)
                return INT32_MAX;
            if (llValue < INT32_MIN + 1)
                return INT32_MIN + 1;
            return static_cast<int32_t>(llValue);
        }
    }
    omsgsFMTEDO(vrk0666f, "SUBSTR() INTERNAL REPRESENTATION ERROR");
    pnode->usCtrlType = NODE_T_INC;
    return -1;
}

[[nodiscard]] static uint32_t _substrOutOfRange(VRKNODE* pnode)
{
    pnode->usCtrlType = NODE_T_INC;
    return orcFail(NODE_RCF_INVALID_OPERAND, vrku448e);
}

[[nodiscard]] static uint32_t _checkSubstr(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeString = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeString, pchaineColumns);
    if (pnodeString == nullptr || !_isCharacter(pnodeString))
        return _typeError(pnode, pnodeString != nullptr ? pnodeString : pnode);
    uint8_t ucString = _dataType(pnodeString);
    pnode->usCtrlType = pnodeString->usCtrlType;
    pnode->usLen = pnodeString->usLen;
    _copyFlags(pnode, pnodeString, NODE_NULLABLE | NODE_VARIABLE_LENGTH);

    VRKNODE* pnodeArgs = (pnode->usStatus & NODE_RIGHT_NOT) ? nullptr : pnode->right.pnode;
    if (pnodeArgs == nullptr)
        return _fatal(pnode, "SUBSTR() INTERNAL MISSING PARAM");
    if (!vrknodeIsOprt(pnodeArgs, NODE_CONT_VAL_OP) || pnodeArgs->left.pnode == nullptr)
        return _fatal(pnode, "SUBSTR() INTERNAL REPRESENTATION ERROR");
    VRKNODE* pnodeStart = pnodeArgs->left.pnode;
    VRKNODE* pnodeLength = (pnodeArgs->usStatus & NODE_RIGHT_NOT) ? nullptr : pnodeArgs->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeStart, pchaineColumns);
    (void)_vrknodeCheckExpression(pnodeLength, pchaineColumns);

    uint32_t rc = 0;
    int32_t iStart = -1;
    int32_t iLength = -1;
    bool boStartConstant = false;
    if (!_isNumeric(pnodeStart))
        rc = _typeError(pnode, pnodeStart);
    else if (_isConstant(pnodeStart)) {
        boStartConstant = true;
        iStart = _substrValue(pnode, pnodeStart);
        if (iStart < 0)
            rc = NODE_RCF_INVALID_OPERAND;
        if (iStart < 1 || iStart > vrknodeGetLen(pnodeString))
            return _substrOutOfRange(pnode);
    }

    bool boLengthConstant = false;
    auto isCharType = [ucString](int16_t a) { return ucString == a; };
    if (pnodeLength != nullptr) {
        if (!_isNumeric(pnodeLength))
            return _typeError(pnode, pnodeLength);
        if (_isConstant(pnodeLength)) {
            boLengthConstant = true;
            iLength = _substrValue(pnode, pnodeLength);
            if (iLength < 0)
                return _substrOutOfRange(pnode);
            if (boStartConstant && static_cast<int64_t>(iStart) + iLength - 1 > pnodeString->usLen)
                return _substrOutOfRange(pnode);
        } else {
            iLength = pnodeString->usLen;
            if (isCharType(NODE_CTCHR))
                pnode->usCtrlType = NODE_T_VVCH;
            else if (isCharType(NODE_CTGRA))
                pnode->usCtrlType = NODE_T_VVGR;
        }
    } else if (!boStartConstant) {
        if (isCharType(NODE_CTCHR))
            pnode->usCtrlType = NODE_T_VVCH;
        else if (isCharType(NODE_CTGRA))
            pnode->usCtrlType = NODE_T_VVGR;
    }

    // A length of 0 written out is the empty string, not an absent length.
    if (iLength > 0 || boLengthConstant) {
        pnode->usLen = static_cast<int16_t>(iLength);
        switch (ucString) {
        case NODE_CTCHR: pnode->usCtrlType = boLengthConstant ? NODE_T_VCHR : NODE_T_VVCH; break;
        case NODE_CTVCH:
            if (!boLengthConstant || (iLength >= 255 && iLength < 32673))
                pnode->usCtrlType = NODE_T_VVCH;
            else if (iLength < 255)
                pnode->usCtrlType = NODE_T_VCHR;
            else {
                pnode->usCtrlType = NODE_T_INC;
                return NODE_RCF_INVALID_OPERAND;
            }
            break;
        case NODE_CTGRA: pnode->usCtrlType = boLengthConstant ? NODE_T_VGRA : NODE_T_VVGR; break;
        case NODE_CTVGR:
            if (!boLengthConstant || (iLength >= 128 && iLength < 16337))
                pnode->usCtrlType = NODE_T_VVGR;
            else if (iLength < 128)
                pnode->usCtrlType = NODE_T_VGRA;
            else {
                pnode->usCtrlType = NODE_T_INC;
                return NODE_RCF_INVALID_OPERAND;
            }
            break;
        default: break;
        }
    } else {
        if (boStartConstant)
            pnode->usLen = static_cast<int16_t>(pnodeString->usLen - (iStart - 1));
        pnode->usStatus |= NODE_VARIABLE_LENGTH;
    }
    // A start reported above leaves the node untyped whatever the length gave.
    if (rc != 0)
        pnode->usCtrlType = NODE_T_INC;
    return rc;
}

[[nodiscard]] static uint32_t _checkStrip(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeString = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeString, pchaineColumns);
    if (pnodeString == nullptr)
        return _typeError(pnode, pnode);
    if (!_isCharacter(pnodeString)) {
        uint32_t rc = _typeError(pnode, pnode);
        pnode->usLen = pnodeString->usLen;
        return rc;
    }
    switch (_dataType(pnodeString)) {
    case NODE_CTCHR:
    case NODE_CTVCH: pnode->usCtrlType = NODE_T_VVCH; break;
    case NODE_CTGRA:
    case NODE_CTVGR: pnode->usCtrlType = NODE_T_VVGR; break;
    default: break;
    }
    pnode->usLen = pnodeString->usLen;
    pnode->usStatus |= NODE_VARIABLE_LENGTH;
    _copyFlags(pnode, pnodeString, NODE_NULLABLE);
    // The result is in the operand's code page, which a trim around this one
    // needs for its own strip character before the code-page walk runs.
    pnode->usCcsid = pnodeString->usCcsid;
    // A strip character not brought into the operand's code page would strip
    // another character, or none; a substituted one is a warning only.
    uint32_t rc = _vrknodeConvertStripLit(pnode);
    if (rc == NODE_RC_NO_MEMORY) // its message is issued
        return NODE_RC_NO_MEMORY;
    if (rc == OCHAR_RC_NO_MEMORY) {
        // Counted, so that the SELECT is not handed to DB2 for want of memory.
        pnode->usCtrlType = NODE_T_INC;
        return orcNoMemory(NODE_RC_NO_MEMORY, "CHECKING AN EXPRESSION");
    }
    if (orcLevel(rc) > 4)
        return _typeError(pnode, pnode);
    return 0;
}

typedef uint32_t (*_vrknodeConvCheck)(VRKNODE* pnode, ochaine* pchaineColumns);

[[nodiscard]] static uint32_t _checkConversionFunction(VRKNODE* pnode, ochaine* pchaineColumns,
                                                       _vrknodeConvCheck procCheck)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    uint32_t rc = _vrknodeCheckExpression(pnodeOperand, pchaineColumns);
    if (pnodeOperand == nullptr)
        return _typeError(pnode, pnode);
    if (rc == 0)
        rc = procCheck(pnode, pchaineColumns);
    _copyFlags(pnode, pnodeOperand, NODE_NULLABLE);
    return rc;
}

[[nodiscard]] static uint32_t _checkDigits(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeOperand, pchaineColumns);
    if (pnodeOperand == nullptr || !_isNumeric(pnodeOperand))
        return _typeError(pnode, pnode);
    pnode->usCtrlType = NODE_T_VCHR;
    _copyFlags(pnode, pnodeOperand, NODE_NULLABLE);
    switch (_dataType(pnodeOperand)) {
    case NODE_CTSMI: pnode->usLen = 5; break;
    case NODE_CTINT:
        if (pnodeOperand->usLen == 2)
            pnode->usLen = 5;
        else if (pnodeOperand->usLen == 4)
            pnode->usLen = 10;
        else
            return NODE_RCF_INVALID_OPERAND;
        break;
    case NODE_CTDEC:
        pnode->usLen = static_cast<int16_t>((static_cast<uint16_t>(pnodeOperand->usLen) >> 8) & 0xFF);
        break;
    case NODE_CTFLT: pnode->usLen = 21; break;
    case NODE_CTBIG: pnode->usLen = 19; break;
    default: break;
    }
    return 0;
}

[[nodiscard]] static uint32_t _checkHex(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeOperand, pchaineColumns);
    // Hexadecimal digits are texts of 850 whatever happens below.
    pnode->usCcsid = 850;
    if (pnodeOperand == nullptr)
        return _typeError(pnode, pnode);
    _copyFlags(pnode, pnodeOperand, NODE_NULLABLE | NODE_VARIABLE_LENGTH);
    int32_t iLen = pnodeOperand->usLen;
    auto setChar = [pnode](int32_t iHexLen, bool boAlwaysVar) {
        pnode->usLen = static_cast<int16_t>(iHexLen);
        if (boAlwaysVar || iHexLen > 254) {
            pnode->usCtrlType = NODE_T_VVCH;
            pnode->usStatus |= NODE_VARIABLE_LENGTH;
        } else
            pnode->usCtrlType = NODE_T_VCHR;
    };
    // Only an operand of a known class has a length to double.
    bool boNumeric = _isNumeric(pnodeOperand);
    bool boCharacter = _isCharacter(pnodeOperand);
    bool boDateTime = (pnodeOperand->usCtrlType & NODE_T_DATETIME) != 0;
    uint8_t ucType = _dataType(pnodeOperand);
    if (boNumeric && ucType == NODE_CTSMI)
        setChar(4, false);
    else if (boNumeric && ucType == NODE_CTINT) {
        if (iLen != 2 && iLen != 4) {
            pnode->usCtrlType = NODE_T_VCHR;
            return NODE_RCF_INVALID_OPERAND;
        }
        setChar(iLen * 2, false);
    } else if (boNumeric && ucType == NODE_CTDEC)
        setChar(2 * (((static_cast<uint16_t>(iLen) >> 8) & 0xFF) / 2 + 1), false);
    else if (boNumeric && ucType == NODE_CTFLT)
        setChar(iLen == 4 ? 8 : 16, false);
    else if (boNumeric && ucType == NODE_CTBIG)
        setChar(16, false);
    else if (boCharacter && ucType == NODE_CTCHR)
        setChar(2 * iLen, false);
    else if (boCharacter && ucType == NODE_CTVCH)
        setChar(2 * iLen, true);
    else if (boCharacter && ucType == NODE_CTGRA)
        setChar(4 * iLen, false);
    else if (boCharacter && ucType == NODE_CTVGR)
        setChar(4 * iLen, true);
    else if (boDateTime && ucType == NODE_CTDTE)
        setChar(8, false);
    else if (boDateTime && ucType == NODE_CTTME)
        setChar(6, false);
    else if (boDateTime && ucType == NODE_CTTST)
        setChar(20, false);
    else
        return _typeError(pnode, pnodeOperand);
    return 0;
}

[[nodiscard]] static uint32_t _checkConcat(VRKNODE* pnode, ochaine* pchaineColumns)
{
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnode->left.pnode, pchaineColumns);
    (void)_vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    if (pnode->left.pnode == nullptr || pnode->right.pnode == nullptr || !_isCharacter(pnode->left.pnode) ||
        !_isCharacter(pnode->right.pnode))
        return _typeError(pnode, pnode);
    uint32_t rc = _vrknodeDetermineCharType(pnode);
    if (rc == 0)
        _vrknodeDetermineNullable(pnode, 1);
    return rc;
}

// DECIMAL(p,s) of a SIGN, CEIL or FLOOR result.
static int16_t _decLen(int iPrecision, int iScale)
{
    return static_cast<int16_t>(iPrecision << 8 | iScale);
}

[[nodiscard]] static uint32_t _checkSignCeilFloor(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeOperand, pchaineColumns);
    if (pnodeOperand == nullptr || !_isNumeric(pnodeOperand))
        return _typeError(pnode, pnode);
    bool boSign = pnode->isAttr == NODE_SIGN_OP;
    if (boSign)
        _copyFlags(pnode, pnodeOperand, NODE_NULLABLE);
    else
        pnode->usStatus |= NODE_NULLABLE;
    int iPrecision = (static_cast<uint16_t>(pnodeOperand->usLen) >> 8) & 0xFF;
    int iScale = pnodeOperand->usLen & 0xFF;
    switch (_dataType(pnodeOperand)) {
    case NODE_CTSMI: pnode->usCtrlType = NODE_T_VSMI; break;
    case NODE_CTINT: pnode->usCtrlType = NODE_T_VINT; break;
    case NODE_CTDEC:
        pnode->usCtrlType = NODE_T_VDEC;
        if (boSign)
            pnode->usLen = _decLen(iPrecision == iScale && iScale < 31 ? iPrecision + 1 : iPrecision, iScale);
        else {
            pnode->usLen = _decLen(iPrecision, 0);
            pnode->usExternalType = NODE_T_VDEC;
            pnode->isExternalLen = pnodeOperand->usLen;
        }
        break;
    case NODE_CTFLT:
        pnode->usCtrlType = NODE_T_VFLT;
        pnode->usLen = pnodeOperand->usLen;
        break;
    default:
        // BIGINT is beyond these rules: untyped, and DB2 decides.
        break;
    }
    return 0;
}

[[nodiscard]] static uint32_t _checkMod(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeLeft = pnode->left.pnode;
    VRKNODE* pnodeRight = pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeLeft, pchaineColumns);
    (void)_vrknodeCheckExpression(pnodeRight, pchaineColumns);
    if (pnodeLeft == nullptr || pnodeRight == nullptr || !_isNumeric(pnodeLeft) || !_isNumeric(pnodeRight))
        return _typeError(pnode, pnode);
    _copyFlags(pnode, pnodeLeft, NODE_NULLABLE | NODE_VARIABLE_LENGTH);
    uint8_t ucLeft = _dataType(pnodeLeft);
    uint8_t ucRight = _dataType(pnodeRight);
    auto isKnown = [](uint8_t uc) {
        return uc == NODE_CTSMI || uc == NODE_CTINT || uc == NODE_CTDEC || uc == NODE_CTFLT;
    };
    if (!isKnown(ucLeft) || !isKnown(ucRight))
        return 0;
    auto isInt = [](uint8_t uc) { return uc == NODE_CTSMI || uc == NODE_CTINT; };
    if (ucLeft == NODE_CTFLT || ucRight == NODE_CTFLT) {
        pnode->usCtrlType = NODE_T_VFLT;
        pnode->usLen = 8;
    } else if (isInt(ucLeft) && isInt(ucRight))
        pnode->usCtrlType = NODE_T_VINT;
    else if (isInt(ucLeft)) {
        pnode->usCtrlType = NODE_T_VDEC;
        pnode->usLen = pnodeRight->usLen;
    } else if (isInt(ucRight)) {
        pnode->usCtrlType = NODE_T_VDEC;
        pnode->usLen = pnodeLeft->usLen;
    } else {
        int p1 = (static_cast<uint16_t>(pnodeLeft->usLen) >> 8) & 0xFF, s1 = pnodeLeft->usLen & 0xFF;
        int p2 = (static_cast<uint16_t>(pnodeRight->usLen) >> 8) & 0xFF, s2 = pnodeRight->usLen & 0xFF;
        int s = s1 > s2 ? s1 : s2;
        int iInt = (p1 - s1) < (p2 - s2) ? p1 - s1 : p2 - s2;
        pnode->usCtrlType = NODE_T_VDEC;
        pnode->usLen = _decLen(iInt + s, s);
    }
    return 0;
}

[[nodiscard]] static uint32_t _checkTruncate(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeLeft = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeLeft, pchaineColumns);
    (void)_vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    if (pnodeLeft == nullptr)
        return _typeError(pnode, pnode);
    uint8_t ucType = _dataType(pnodeLeft);
    // Other first operands stay untyped: the evaluator has no TRUNCATE, DB2 decides.
    if (_isNumeric(pnodeLeft) && (ucType == NODE_CTSMI || ucType == NODE_CTINT)) {
        pnode->usCtrlType = static_cast<uint16_t>((pnodeLeft->usCtrlType & ~NODE_T_CAT_MASK) | NODE_T_VARIABLE);
        _copyFlags(pnode, pnodeLeft, NODE_NULLABLE | NODE_VARIABLE_LENGTH);
    }
    return 0;
}

[[nodiscard]] static uint32_t _checkWhenThen(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeCondition = pnode->left.pnode;
    VRKNODE* pnodeRest = pnode->right.pnode;
    OASSERT(pnodeCondition != nullptr && pnodeRest != nullptr);
    uint32_t rcLeft = _vrknodeCheckExpression(pnodeCondition, pchaineColumns);
    uint32_t rcRight = _vrknodeCheckExpression(pnodeRest, pchaineColumns);
    if (rcLeft != 0 || rcRight != 0) {
        pnode->usCtrlType = NODE_T_INC;
        return orcHigher(rcLeft, rcRight);
    }
    pnode->usCtrlType = pnodeRest->usCtrlType;
    pnode->usLen = pnodeRest->usLen;
    _copyFlags(pnode, pnodeRest, NODE_NULLABLE | NODE_VARIABLE_LENGTH);
    if (pnode->usCtrlType == NODE_T_NULL) {
        omsgsFMTEDO(vrku010i, pnode->isFirstLine, pnode->isFirstColumn, pnode->isLastLine, pnode->isLastColumn);
        return orcFail(NODE_RCF_INVALID_OPERAND, vrku078e);
    }
    return 0;
}

[[nodiscard]] static uint32_t _checkDuration(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeLeft = pnode->left.pnode;
    VRKNODE* pnodeDuration = pnode->right.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeLeft, pchaineColumns);
    (void)_vrknodeCheckExpression(pnodeDuration, pchaineColumns);
    if (pnodeLeft == nullptr || pnodeDuration == nullptr)
        return _typeError(pnode, pnode);
    if (pnodeDuration->usCtrlType != NODE_T_VINT)
        return _typeError(pnode, pnodeDuration);
    // A text that is no date-time stays a character constant, which the check below refuses.
    if (pnodeLeft->usCtrlType == NODE_T_CHN)
        (void)_vrknodeConvertToDate(pnodeLeft, 0);
    uint32_t rc = 0;
    uint8_t ucType = _dataType(pnodeLeft);
    if ((pnodeLeft->usCtrlType & NODE_T_DATETIME) && ucType >= NODE_CTDTE && ucType <= NODE_CTTST)
        pnode->usCtrlType = pnodeLeft->usCtrlType;
    else
        rc = _typeError(pnode, pnode);
    if (_vrknodeIsCompDuration(pnode) != 0)
        rc = _typeError(pnode, pnode);
    _vrknodeDetermineNullable(pnode, 1);
    return rc;
}

static void _checkLeftRight(VRKNODE* pnode, ochaine* pchaineColumns)
{
    VRKNODE* pnodeString = pnode->left.pnode;
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeString, pchaineColumns);
    (void)_vrknodeCheckExpression(pnode->right.pnode, pchaineColumns);
    pnode->usStatus |= NODE_VARIABLE_LENGTH;
    if (pnodeString == nullptr)
        return;
    uint8_t ucType = _dataType(pnodeString);
    // A VARCHAR as long as the string: no count past it is valid.
    if (_isCharacter(pnodeString) && (ucType == NODE_CTCHR || ucType == NODE_CTVCH)) {
        pnode->usCtrlType = NODE_T_VVCH;
        pnode->usLen = pnodeString->usLen;
    }
    _copyFlags(pnode, pnodeString, NODE_NULLABLE);
}

uint32_t _vrknodeCheckFunction(VRKNODE* pnode, ochaine* pchaineColumns)
{
    OASSERT(pnode != nullptr && pnode->isTypeNoeud == NODE_OPRT);
    pnode->usCtrlType = NODE_T_INC;
    for (const _vrknodeMonoRule& rule : _amonoRules)
        if (rule.isCode == pnode->isAttr)
            return _checkMono(pnode, pchaineColumns, rule);
    switch (pnode->isAttr) {
    case NODE_VAL_OP: return _checkValue(pnode, pchaineColumns);
    case NODE_SUBSTR_OP: return _checkSubstr(pnode, pchaineColumns);
    case NODE_STRIP_OP: return _checkStrip(pnode, pchaineColumns);
    case NODE_CHR_OP: return _checkConversionFunction(pnode, pchaineColumns, _vrknodeCheckCharOp);
    case NODE_VARG_OP: return _checkConversionFunction(pnode, pchaineColumns, _vrknodeCheckVargraphicOp);
    case NODE_GRA_OP: return _checkConversionFunction(pnode, pchaineColumns, _vrknodeCheckGraphicOp);
    case NODE_VARCHAR_OP: return _checkConversionFunction(pnode, pchaineColumns, _vrknodeCheckVarcharOp);
    case NODE_DIG_OP: return _checkDigits(pnode, pchaineColumns);
    case NODE_HEX_OP: return _checkHex(pnode, pchaineColumns);
    case NODE_CONCAT_OP: return _checkConcat(pnode, pchaineColumns);
    case NODE_CEIL_OP:
    case NODE_FLOOR_OP:
    case NODE_SIGN_OP: return _checkSignCeilFloor(pnode, pchaineColumns);
    case NODE_MOD_OP: return _checkMod(pnode, pchaineColumns);
    case NODE_TRUNC_OP: return _checkTruncate(pnode, pchaineColumns);
    case NODE_CONVERSION_OP: return 0;
    case NODE_IF_OP: return _checkWhenThen(pnode, pchaineColumns);
    case NODE_DUREE_OP: return _checkDuration(pnode, pchaineColumns);
    case NODE_LEFT_OP:
    case NODE_RIGHT_OP: _checkLeftRight(pnode, pchaineColumns); return 0;
    default: return _fatal(pnode, "UNKNOWN OPERATOR TYPE\n");
    }
}
