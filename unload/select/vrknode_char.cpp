// Checks of the operators whose result is a character or graphic string: CHAR,
// GRAPHIC, VARCHAR, VARGRAPHIC, CONCAT, the arguments of VALUE, and LIKE with its
// compiled pattern. They run in the control step's one thread, on a tree whose
// operands the calling case has checked already.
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
#include "vrkparm.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Each check types a node in place: it reads the type and length of the operands and writes
// usCtrlType and usLen, or returns a failing code. The four conversion functions share one path,
// steered by a _vrknodeConvFunction entry; it folds written constants into a raw right value,
// marked by NODE_RIGHT_NOT. VALUE needs the result type set on its head node beforehand and fits
// the arguments to it. LIKE replaces its pattern by a compiled constant, and
// _vrknodeModifyLikeString works on that compiled form only, so it has to come after
// _vrknodeCheckLike.
OMSGS_MODULE("$NODE", "$NODED");

// Raw format keywords of CHAR and GRAPHIC: three EBCDIC letters, by format code.
static const uint32_t _aulFormatKeyword[] = {0xC9E2D6, 0xE4E2C1, 0xC5E4D9, 0xD1C9E2}; // ISO USA EUR JIS

// The low byte of usCtrlType is the type code; the class bits (character, numeric, date-time,
// constant) are tested on the same field.
static uint8_t _dataType(const VRKNODE* pnode)
{
    return static_cast<uint8_t>(pnode->usCtrlType & 0xFF);
}

static bool _isCharClass(const VRKNODE* pnode)
{
    return (pnode->usCtrlType & NODE_T_CHARACTER) != 0;
}

static bool _isConstant(const VRKNODE* pnode)
{
    return (pnode->usCtrlType & NODE_T_CONSTANT) != 0;
}

// Accepts a null node and answers false, so callers may pass an operand without testing it first.
static bool _isCharConstant(const VRKNODE* pnode)
{
    return pnode != nullptr && _isConstant(pnode) && _isCharClass(pnode);
}

// Wants both the class bit and a code from NODE_CTDTE to NODE_CTTST; _checkDateTimeOperand relies
// on that range when it indexes its length table.
static bool _isDateTime(const VRKNODE* pnode)
{
    uint8_t ucType = _dataType(pnode);
    return (pnode->usCtrlType & NODE_T_DATETIME) != 0 && ucType >= NODE_CTDTE && ucType <= NODE_CTTST;
}

// The right operand as a node, none when it is raw or absent.
static VRKNODE* _rightNode(const VRKNODE* pnode)
{
    return (pnode->usStatus & NODE_RIGHT_NOT) ? nullptr : pnode->right.pnode;
}

static void _reportSpan(const VRKNODE* pnodeSpan)
{
    omsgsFMTEDO(vrku010i, pnodeSpan->isFirstLine, pnodeSpan->isFirstColumn, pnodeSpan->isLastLine,
                pnodeSpan->isLastColumn);
}

// VRKU010I over pnodeSpan and VRKU025E naming the operator; the node is left untyped.
[[nodiscard]] static uint32_t _reject(VRKNODE* pnode, const VRKNODE* pnodeSpan, uint32_t rc)
{
    // The span may be that of a single operand, while the type is reset on the operator node
    // itself.
    _reportSpan(pnodeSpan);
    pnode->usCtrlType = NODE_T_INC;
    return orcFail(rc, vrku025e, _vrknodeOprtMsg(pnode->isAttr));
}

// Length and bytes of a character constant's value (16-bit length first).
static int _cstText(const VRKNODE* pnode, const uint8_t** ppucText)
{
    const auto* puc = static_cast<const uint8_t*>(pnode->left.pValue);
    if (puc == nullptr) {
        *ppucText = nullptr;
        return 0;
    }
    int16_t isLen;
    // Copied byte by byte because the value need not be aligned for a 16-bit read.
    std::memcpy(&isLen, puc, sizeof(isLen));
    *ppucText = puc + 2;
    int iBytes = isLen;
    // A graphic constant counts double-byte characters: a length of 3 means 6 bytes.
    if (pnode->isAttr == NODE_CTGRA)
        iBytes *= 2;
    // A negative length is taken as an empty text, so callers can use the result as a loop bound
    // or compare it with 0.
    return iBytes < 0 ? 0 : iBytes;
}

// A node held on the right must be destroyed before this call: afterwards _rightNode answers none
// and the pointer is lost.
static void _setRaw(VRKNODE* pnode, uint32_t ulValue)
{
    pnode->right.ulValue = ulValue;
    pnode->usStatus |= NODE_RIGHT_NOT;
}

// The date format code of the parmlib's DECPDATE: ISO unless it names another.
static uint32_t _defaultDateFormat()
{
    // The order must match _aulFormatKeyword, since the index in either table is the format code.
    // Names are padded to the five bytes that are compared.
    static const char* const apzcFormat[] = {"ISO  ", "USA  ", "EUR  ", "JIS  "};
    const auto* pcField = static_cast<const char*>(parmGet(PARM_OPTDB2I_DECPDATE));
    if (pcField == nullptr)
        return 0;
    for (uint32_t ul = 0; ul < 4; ul++)
        if (std::memcmp(pcField, apzcFormat[ul], 5) == 0)
            return ul;
    return 0;
}

// Format code of a raw keyword value (its low 24 bits), or -1.
static int _formatOfKeyword(uint32_t ulValue)
{
    for (int i = 0; i < 4; i++)
        if ((ulValue & 0x00FFFFFF) == _aulFormatKeyword[i])
            return i;
    return -1;
}

// What one of the four conversion functions takes.
struct _vrknodeConvFunction
{
    uint16_t usCtrlType;
    // Highest written length accepted, inclusive; pzcRange shows the same bound to the user, so
    // both change together.
    int32_t iMaxLength;
    const char* pzcRange; // the argument of VRKU035E
    bool boFormat;        // a date-time format may be written (CHAR, GRAPHIC)
    bool boNumeric;       // numeric operands are taken (CHAR)
};

// All the maxima stay below 32768, so a length that passed the range check fits the signed 16-bit
// usLen.
static const _vrknodeConvFunction _convChar = {NODE_T_VCHR, 255, " (1-255)", true, true};
static const _vrknodeConvFunction _convGraphic = {NODE_T_VGRA, 127, "(1-127)", true, false};
static const _vrknodeConvFunction _convVarchar = {NODE_T_VVCH, 32672, "(1-32672)", false, false};
static const _vrknodeConvFunction _convVargraphic = {NODE_T_VVGR, 16336, "(1-16336)", false, false};

// Leaves the format code in the top byte of the raw right value. A keyword stays in the low 24
// bits, so checking the node again gives the same result: USA, 0xE4E2C1, becomes 0x01E4E2C1 and
// then stays so.
[[nodiscard]] static uint32_t _checkDateTimeOperand(VRKNODE* pnode, const _vrknodeConvFunction& conv)
{
    // Text lengths of a date, a time and a timestamp, indexed by the distance of the type code
    // from NODE_CTDTE.
    static const int16_t aisLen[] = {10, 8, 26};
    pnode->usLen = aisLen[_dataType(pnode->left.pnode) - NODE_CTDTE];
    if (_rightNode(pnode) != nullptr)
        // A written length or character has no meaning for a date-time value.
        return _reject(pnode, pnode, NODE_RCF_BAD_TYPE);
    // With no second operand the installation's default applies: USA, code 1, is stored as
    // 0x01000000. VARCHAR and VARGRAPHIC take no format and store 0.
    if (!(pnode->usStatus & NODE_RIGHT_NOT))
        _setRaw(pnode, conv.boFormat ? _defaultDateFormat() << 24 : 0);
    else if (!conv.boFormat)
        pnode->right.ulValue &= 0x00FFFFFF;
    else {
        // A raw value that is no keyword, such as the default stored by an earlier check, is kept
        // as it is.
        int iFormat = _formatOfKeyword(static_cast<uint32_t>(pnode->right.ulValue));
        if (iFormat >= 0)
            pnode->right.ulValue = static_cast<uint32_t>(iFormat) << 24 | (pnode->right.ulValue & 0x00FFFFFF);
    }
    return 0;
}

// The result length comes from the operand, from a raw value or from a written integer constant.
// The first and the last are stored as a raw value, which a repeated check then takes over
// unchanged.
[[nodiscard]] static uint32_t _checkCharacterOperand(VRKNODE* pnode, const _vrknodeConvFunction& conv)
{
    VRKNODE* pnodeLength = _rightNode(pnode);
    if (pnodeLength == nullptr && !(pnode->usStatus & NODE_RIGHT_NOT)) {
        pnode->usLen = pnode->left.pnode->usLen;
        // The cast to unsigned keeps a sign bit from spreading into the upper half of the raw
        // value.
        _setRaw(pnode, static_cast<uint16_t>(pnode->usLen));
        return 0;
    }
    if (pnodeLength == nullptr) {
        // A raw value is a format keyword of the parser or the length of an earlier check.
        uint32_t ulValue = static_cast<uint32_t>(pnode->right.ulValue);
        // Lengths and keywords cannot be confused: a 16-bit length is at most 0xFFFF, while the
        // smallest keyword is 0xC5E4D9. A keyword means a date-time format, which a character
        // operand does not take.
        if (_formatOfKeyword(ulValue) >= 0 && (ulValue >> 24) == 0)
            return _reject(pnode, pnode, NODE_RCF_BAD_TYPE);
        pnode->usLen = static_cast<int16_t>(ulValue);
        return 0;
    }
    // Only an integer constant will do, because the result length has to be known now, not per
    // row.
    if (pnodeLength->isTypeNoeud != NODE_CSTE || pnodeLength->isAttr != NODE_CTINT ||
        pnodeLength->left.pValue == nullptr)
        return _reject(pnode, pnodeLength, NODE_RCF_LENGTH_NOT_INT);
    int32_t iLength;
    std::memcpy(&iLength, pnodeLength->left.pValue, sizeof(iLength));
    // With CHAR, 255 passes while 0 and 256 fail. On failure the constant stays in the tree; it is
    // destroyed only once its value has been accepted.
    if (iLength < 1 || iLength > conv.iMaxLength) {
        _reportSpan(pnodeLength);
        pnode->usCtrlType = NODE_T_INC;
        return orcFail(NODE_RCF_LENGTH_RANGE, vrku035e, conv.pzcRange);
    }
    vrknodeDestroy(pnodeLength);
    _setRaw(pnode, static_cast<uint32_t>(iLength));
    pnode->usLen = static_cast<int16_t>(iLength);
    return 0;
}

// The first byte of a decimal-point constant, or -1 for an empty text.
static int _decimalPoint(const VRKNODE* pnodeCste)
{
    const uint8_t* pucText;
    int iBytes = _cstText(pnodeCste, &pucText);
    return iBytes > 0 ? pucText[0] : -1;
}

// The second operand of a decimal is the decimal-point character. A written one is folded into the
// top byte of the raw right value; an empty or non-constant one is refused.
[[nodiscard]] static uint32_t _checkDecimalOperand(VRKNODE* pnode)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    // The high byte of a decimal's usLen is its precision; two more places hold the sign and the
    // decimal point. Precision 7 gives a length of 9.
    pnode->usLen = static_cast<int16_t>(((static_cast<uint16_t>(pnodeOperand->usLen) >> 8) & 0xFF) + 2);
    VRKNODE* pnodeSecond = _rightNode(pnode);
    if (pnodeSecond != nullptr) {
        int iPoint = _isCharConstant(pnodeSecond) ? _decimalPoint(pnodeSecond) : -1;
        if (iPoint < 0)
            return _reject(pnode, pnodeSecond, NODE_RCF_INVALID_OPERAND);
        vrknodeDestroy(pnodeSecond);
        // An EBCDIC period, 0x4B, is stored as 0x4B000000.
        _setRaw(pnode, static_cast<uint32_t>(iPoint) << 24);
        return 0;
    }
    // Without a decimal-point character only a column's precision is known to the evaluator.
    if (pnodeOperand->isTypeNoeud != NODE_VAR)
        return _reject(pnode, pnode, NODE_RCF_INVALID_OPERAND);
    // A raw value from an earlier check already holds the character; otherwise a period literal
    // becomes the right operand.
    if (!(pnode->usStatus & NODE_RIGHT_NOT)) {
        ochar charPoint;
        if (ocharInitFromFixed(&charPoint, ".", 1, OCHAR_CCSID_850) != 0)
            return OCHAR_RC_NO_MEMORY;
        pnode->right.pnode = vrknodeCreateLitteral(&charPoint, nullptr, nullptr);
        ocharDelete(&charPoint);
        if (pnode->right.pnode == nullptr)
            return OCHAR_RC_NO_MEMORY;
    }
    return 0;
}

// Works as for decimals, but the second operand may be missing whatever the operand is; the right
// side is then left untouched.
[[nodiscard]] static uint32_t _checkFloatOperand(VRKNODE* pnode)
{
    pnode->usLen = 24;
    VRKNODE* pnodeSecond = _rightNode(pnode);
    if (pnodeSecond == nullptr)
        return 0;
    int iPoint = _isCharConstant(pnodeSecond) ? _decimalPoint(pnodeSecond) : -1;
    if (iPoint < 0)
        return _reject(pnode, pnodeSecond, NODE_RCF_INVALID_OPERAND);
    vrknodeDestroy(pnodeSecond);
    // Unlike the decimal case the lowest bit is set too: a period, 0x4B, gives 0x4B000001.
    _setRaw(pnode, static_cast<uint32_t>(iPoint) << 24 | 1);
    return 0;
}

// The result type is set before the operand is looked at, so each refusal below has to put
// NODE_T_INC back. An operand of no accepted class, or a numeric one where boNumeric is off, ends
// in the final _reject.
[[nodiscard]] static uint32_t _checkConvFunction(VRKNODE* pnode, const _vrknodeConvFunction& conv)
{
    OASSERT(pnode != nullptr && pnode->left.pnode != nullptr);
    VRKNODE* pnodeOperand = pnode->left.pnode;
    pnode->usCtrlType = conv.usCtrlType;
    if (_isDateTime(pnodeOperand))
        return _checkDateTimeOperand(pnode, conv);
    if (_isCharClass(pnodeOperand))
        return _checkCharacterOperand(pnode, conv);
    if (conv.boNumeric && (pnodeOperand->usCtrlType & NODE_T_NUMERIC)) {
        switch (_dataType(pnodeOperand)) {
        case NODE_CTDEC: return _checkDecimalOperand(pnode);
        // Lengths hold the longest value with its sign: -32768 takes 6 characters, -2147483648
        // takes 11 and -9223372036854775808 takes 20.
        case NODE_CTSMI: pnode->usLen = 6; return 0;
        case NODE_CTINT:
            // NODE_CTINT also covers two-byte integers, which need only the 6 characters of a
            // SMALLINT.
            if (pnodeOperand->usLen != 2 && pnodeOperand->usLen != 4) {
                pnode->usCtrlType = NODE_T_INC;
                return NODE_RCF_INVALID_OPERAND;
            }
            pnode->usLen = pnodeOperand->usLen == 4 ? 11 : 6;
            return 0;
        case NODE_CTBIG: pnode->usLen = 20; return 0;
        case NODE_CTFLT: return _checkFloatOperand(pnode);
        default: break;
        }
    }
    return _reject(pnode, pnode, NODE_RCF_BAD_TYPE);
}

uint32_t _vrknodeCheckCharOp(VRKNODE* pnode, ochaine*)
{
    return _checkConvFunction(pnode, _convChar);
}

uint32_t _vrknodeCheckGraphicOp(VRKNODE* pnode, ochaine*)
{
    return _checkConvFunction(pnode, _convGraphic);
}

uint32_t _vrknodeCheckVarcharOp(VRKNODE* pnode, ochaine*)
{
    return _checkConvFunction(pnode, _convVarchar);
}

uint32_t _vrknodeCheckVargraphicOp(VRKNODE* pnode, ochaine*)
{
    return _checkConvFunction(pnode, _convVargraphic);
}

// ---------------------------------------------------------------------------
// CONCAT

uint32_t _vrknodeDetermineCharType(VRKNODE* pnode)
{
    OASSERT(pnode != nullptr && pnode->left.pnode != nullptr && pnode->right.pnode != nullptr);
    uint8_t ucLeft = _dataType(pnode->left.pnode);
    uint8_t ucRight = _dataType(pnode->right.pnode);
    // Summed in 32 bits: two long VARCHARs overflow a 16-bit length.
    int32_t iLen = vrknodeGetLen(pnode->left.pnode) + vrknodeGetLen(pnode->right.pnode);
    pnode->usLen = static_cast<int16_t>(iLen);
    auto isIn = [](uint8_t uc, int16_t a, int16_t b) { return uc == a || uc == b; };

    if (ucLeft == NODE_CTCHR && ucRight == NODE_CTCHR) {
        // 100 + 154 = 254 stays fixed; one byte more makes the result varying.
        pnode->usCtrlType = iLen <= 254 ? NODE_T_VCHR : NODE_T_VVCH;
        return 0;
    }
    // At least one operand is varying here, since two fixed ones have returned above.
    if (isIn(ucLeft, NODE_CTCHR, NODE_CTVCH) && isIn(ucRight, NODE_CTCHR, NODE_CTVCH)) {
        // Tested on the 32-bit sum, as usLen may already have been cut: 3000 + 1500 = 4500 is
        // refused.
        if (iLen > 4000) {
            pnode->usCtrlType = NODE_T_INC;
            return NODE_RCF_CONCAT_TOO_LONG;
        }
        pnode->usCtrlType = NODE_T_VVCH;
        pnode->usStatus |= NODE_VARIABLE_LENGTH;
        return 0;
    }
    // Graphic lengths count double-byte characters, so the limits are half of those for character
    // strings: 127 and 2000.
    if (ucLeft == NODE_CTGRA && ucRight == NODE_CTGRA) {
        pnode->usCtrlType = iLen <= 127 ? NODE_T_VGRA : NODE_T_VVGR;
        return 0;
    }
    if (isIn(ucLeft, NODE_CTGRA, NODE_CTVGR) && isIn(ucRight, NODE_CTGRA, NODE_CTVGR)) {
        if (iLen > 2000) {
            pnode->usCtrlType = NODE_T_INC;
            return NODE_RCF_CONCAT_TOO_LONG;
        }
        pnode->usCtrlType = NODE_T_VVGR;
        pnode->usStatus |= NODE_VARIABLE_LENGTH;
        return 0;
    }
    return _reject(pnode, pnode, NODE_RCF_INCOMPATIBLE);
}

// ---------------------------------------------------------------------------
// VALUE and COALESCE

[[nodiscard]] static uint32_t _valueFail(VRKNODE* pnodeValue, const VRKNODE* pnodeList)
{
    _reportSpan(pnodeList);
    pnodeValue->usCtrlType = NODE_T_INC;
    return orcFail(NODE_RCF_INCOMPATIBLE, vrku065e);
}

// The list is a chain: the left of each element is an argument, the right is the next element, and
// pnode is the first. An element without a left node, or with a raw or absent right, ends it.
uint32_t _vrknodeCheckValueOp(VRKNODE* pnode, ochaine*)
{
    OASSERT(pnode != nullptr);
    // Kept aside because the loop also rewrites the type of the head, which is its own first
    // element.
    uint16_t usResult = pnode->usCtrlType;
    uint8_t ucResult = static_cast<uint8_t>(usResult & 0xFF);
    for (VRKNODE* pnodeList = pnode; pnodeList != nullptr && pnodeList->left.pnode != nullptr;
         pnodeList = _rightNode(pnodeList)) {
        VRKNODE* pnodeArg = pnodeList->left.pnode;
        if ((usResult & NODE_T_NUMERIC) &&
            (ucResult == NODE_CTDEC || ucResult == NODE_CTFLT || ucResult == NODE_CTBIG)) {
            bool boBigint = ucResult == NODE_CTBIG;
            // Constants are converted before _vrknodeInsertOpConversion is called, so that it sees
            // them in their new type.
            if (pnodeArg->isTypeNoeud == NODE_CSTE) {
                // A constant that cannot be converted keeps its type, which the argument check refuses.
                if (boBigint && pnodeArg->isAttr == NODE_CTINT)
                    (void)_vrknodeConvertToBigint(pnodeArg);
                else if (!boBigint && (pnodeArg->isAttr == NODE_CTSMI || pnodeArg->isAttr == NODE_CTINT))
                    (void)_vrknodeConvertToDec(pnodeArg);
            }
            // Tests the type noted on the list element, not that of the argument.
            if (!(pnodeList->usCtrlType & NODE_T_NUMERIC))
                return _valueFail(pnode, pnodeList);
            // A node that comes back takes the argument's place in the list; with none the
            // argument stays as it is.
            VRKNODE* pnodeNew = _vrknodeInsertOpConversion(pnode, pnodeArg);
            if (pnodeNew != nullptr)
                pnodeList->left.pnode = pnodeNew;
            if (boBigint)
                pnodeList->usCtrlType = NODE_T_VBIG;
            else {
                pnodeList->usCtrlType = usResult;
                // Every element gets the length held by the head, so all decimal or float
                // arguments share one format.
                pnodeList->usLen = pnode->usLen;
            }
        } else if (usResult & NODE_T_NUMERIC) {
            // SMALLINT and INTEGER results need no conversion of their arguments.
        } else if (usResult & NODE_T_CHARACTER) {
            if (!(pnodeList->usCtrlType & NODE_T_CHARACTER))
                return _valueFail(pnode, pnodeList);
            VRKNODE* pnodeNew = _vrknodeInsertOpConversion(pnode, pnodeArg);
            if (pnodeNew != nullptr)
                pnodeList->left.pnode = pnodeNew;
            pnodeList->usCtrlType = usResult;
        } else if (usResult & NODE_T_DATETIME) {
            // Only a character constant can be turned into a date-time value here, as its text is
            // known now; a character column or expression is refused. Arguments of other classes
            // pass unchanged.
            if (_isCharClass(pnodeArg)) {
                if (!_isConstant(pnodeArg))
                    return _valueFail(pnode, pnodeList);
                uint32_t rc = _vrknodeConvertToDate(pnodeArg, ucResult);
                // Return codes up to level 4 count as success.
                if (orcLevel(rc) > 4)
                    return _valueFail(pnode, pnodeList);
            }
        }
    }
    omsgsDebug("VALUE checked: result 0x%04x\n", pnode->usCtrlType);
    return 0;
}

// ---------------------------------------------------------------------------
// LIKE

static bool _isWildcard(uint8_t uc, int iEscape)
{
    return (uc == '%' || uc == '_') && uc != iEscape;
}

// Splits the pattern into runs. With pvecOut none it only counts the bytes of
// the elements; else it writes them. -1 for a bad escape sequence.
static int _likeCompile(const uint8_t* puc, int n, int iEscape, std::vector<uint8_t>* pvecOut)
{
    int iTotal = 0;
    auto put16 = [pvecOut](int16_t is) {
        if (pvecOut != nullptr) {
            pvecOut->push_back(static_cast<uint8_t>(static_cast<uint16_t>(is) >> 8));
            pvecOut->push_back(static_cast<uint8_t>(is));
        }
    };
    int i = 0;
    while (i < n) {
        if (_isWildcard(puc[i], iEscape)) {
            uint8_t ucWild = puc[i];
            int iRun = 0;
            while (i < n && puc[i] == ucWild) {
                iRun++;
                i++;
            }
            // Several % in a row match the same as one, so their number is dropped; for _ each one
            // stands for a character and is counted.
            put16(ucWild == '%' ? 0 : static_cast<int16_t>(-iRun));
            iTotal += 2;
            continue;
        }
        std::vector<uint8_t> vecLiteral;
        while (i < n && !_isWildcard(puc[i], iEscape)) {
            // An escape must precede itself, % or _, and only the second byte is kept: with + as
            // escape, A+%B is the single literal A%B.
            if (puc[i] == iEscape && i + 1 < n) {
                uint8_t ucNext = puc[i + 1];
                if (ucNext != iEscape && ucNext != '%' && ucNext != '_')
                    return -1;
                vecLiteral.push_back(ucNext);
                i += 2;
            } else
                vecLiteral.push_back(puc[i++]);
        }
        put16(static_cast<int16_t>(vecLiteral.size()));
        if (pvecOut != nullptr)
            pvecOut->insert(pvecOut->end(), vecLiteral.begin(), vecLiteral.end());
        iTotal += 2 + static_cast<int>(vecLiteral.size());
    }
    return iTotal;
}

// The right operand is either the pattern or an ESCAPE operator with the pattern on its left and
// the escape on its right. The tree is changed only at the end, so every failure leaves it as it
// was.
uint32_t _vrknodeCheckLike(VRKNODE* pnode)
{
    OASSERT(pnode != nullptr);
    VRKNODE* pnodeRight = _rightNode(pnode);
    if (pnodeRight == nullptr)
        return NODE_RCF_BAD_LIKE;
    VRKNODE* pnodePattern = pnodeRight;
    int iEscape = -1;
    if (vrknodeIsOprt(pnodeRight, NODE_LIKE_ESCAPE_OP)) {
        pnodePattern = pnodeRight->left.pnode;
        VRKNODE* pnodeEscape = pnodeRight->right.pnode;
        if (!_isCharConstant(pnodePattern) || !_isCharConstant(pnodeEscape))
            return NODE_RCF_BAD_LIKE;
        const uint8_t* pucEscape;
        // An empty escape constant names no escape character.
        if (_cstText(pnodeEscape, &pucEscape) == 0)
            return NODE_RCF_BAD_LIKE;
        iEscape = pucEscape[0];
    } else if (!_isCharConstant(pnodePattern))
        return NODE_RCF_BAD_LIKE;

    const uint8_t* pucPattern;
    int n = _cstText(pnodePattern, &pucPattern);
    // The first pass validates and measures. An empty pattern gives 0 and compiles to the two size
    // bytes alone.
    int iTotal = _likeCompile(pucPattern, n, iEscape, nullptr);
    // The compiled form must say its size in 16 bits.
    if (iTotal < 0 || iTotal > 0xFFFF)
        return NODE_RCF_BAD_LIKE;
    std::vector<uint8_t> vec;
    vec.reserve(static_cast<size_t>(iTotal) + 2);
    // The size leads the buffer, high byte first, and does not count its own two bytes.
    vec.push_back(static_cast<uint8_t>(iTotal >> 8));
    vec.push_back(static_cast<uint8_t>(iTotal));
    _likeCompile(pucPattern, n, iEscape, &vec);

    // Taken from malloc because _vrknodeModifyLikeString releases a pattern's value with free.
    auto* pucBuffer = static_cast<uint8_t*>(std::malloc(vec.size()));
    if (pucBuffer == nullptr)
        return OCHAR_RC_NO_MEMORY;
    std::memcpy(pucBuffer, vec.data(), vec.size());
    VRKNODE* pnodeCompiled = vrknodeCreate(NODE_CSTE, NODE_CTCHR, pucBuffer, nullptr, 0, nullptr, nullptr);
    if (pnodeCompiled == nullptr) {
        // Without a node nothing owns the buffer yet, so it is released here.
        std::free(pucBuffer);
        return OCHAR_RC_NO_MEMORY;
    }
    pnodeCompiled->usCtrlType = NODE_T_CHN;
    pnodeCompiled->usLen = static_cast<int16_t>(iTotal);
    // Must be read before pnodeRight is destroyed: the pattern is that node or hangs below it.
    pnodeCompiled->usCcsid = pnodePattern->usCcsid;
    vrknodeDestroy(pnodeRight);
    pnode->right.pnode = pnodeCompiled;
    return 0;
}

// The pattern re-encoded into vec, its total size left for the caller.
[[nodiscard]] static uint32_t _likeReencode(const uint8_t* puc, int iTotal, uint16_t usFrom, uint16_t usCcsid,
                                            std::vector<uint8_t>& vec)
{
    ochar charFrom{};
    ochar charTo{};
    // The vector may throw std::bad_alloc: both texts are released on the way out.
    auto release = [](ochar* pchar) { ocharDelete(pchar); };
    std::unique_ptr<ochar, decltype(release)> guardFrom(&charFrom, release);
    std::unique_ptr<ochar, decltype(release)> guardTo(&charTo, release);
    if (ocharInit(&charTo, iTotal, usCcsid) != 0)
        return OCHAR_RC_NO_MEMORY;
    // Elements begin after the two size bytes and end at iTotal + 2, as iTotal leaves those bytes
    // out.
    int i = 2;
    while (i + 2 <= iTotal + 2) {
        auto isCount = static_cast<int16_t>(puc[i] << 8 | puc[i + 1]);
        // Zero and negative counts are wildcards without any bytes behind them, so the count alone
        // is copied.
        if (isCount <= 0) {
            vec.insert(vec.end(), puc + i, puc + i + 2);
            i += 2;
            continue;
        }
        // A literal past the pattern's end is not re-encoded: a cut pattern
        // would match other rows.
        if (i + 2 + isCount > iTotal + 2)
            return NODE_RCF_TO_DB2;
        // Each literal is converted alone: the wildcards are no text of any code page.
        if (ocharInitFromFixed(&charFrom, puc + i + 2, isCount, usFrom) != 0)
            return OCHAR_RC_NO_MEMORY;
        ocharClean(&charTo);
        uint32_t rc = ocnvftConvert(nullptr, &charFrom, &charTo, 0);
        ocharDelete(&charFrom);
        // Lack of storage is kept apart from a failed conversion: the caller raises an error for
        // it, while other failures leave the predicate to DB2.
        if (rc == OCHAR_RC_NO_MEMORY)
            return rc;
        // A count above 0x7FFF would read back as negative, that is as a run of _.
        if (orcLevel(rc) > 4 || charTo.iSizeUsed > 0x7FFF)
            return NODE_RCF_TO_DB2;
        // The count is taken from the converted text, whose length may differ: a letter of one
        // byte in an EBCDIC page can take two in UTF-8.
        vec.push_back(static_cast<uint8_t>(charTo.iSizeUsed >> 8));
        vec.push_back(static_cast<uint8_t>(charTo.iSizeUsed));
        const auto* pucTo = reinterpret_cast<const uint8_t*>(ocharGetBuffer(&charTo));
        vec.insert(vec.end(), pucTo, pucTo + charTo.iSizeUsed);
        i += 2 + isCount;
    }
    return 0;
}

// Takes the compiled constant of _vrknodeCheckLike. The new form is built aside and put in place
// only when complete, so after any failure the node still holds its old pattern.
uint32_t _vrknodeModifyLikeString(VRKNODE* pnodePattern, uint16_t usCcsid)
{
    OASSERT(pnodePattern != nullptr);
    uint16_t usFrom = pnodePattern->usCcsid;
    const auto* puc = static_cast<const uint8_t*>(pnodePattern->left.pValue);
    // Nothing to convert when the code pages agree, when the pattern is bit data or has no CCSID,
    // or when there is no value.
    if (usFrom == usCcsid || usFrom == OCHAR_CCSID_BIT_DATA || usFrom == 0 || puc == nullptr)
        return 0;
    int iTotal = puc[0] << 8 | puc[1];
    std::vector<uint8_t> vec;
    uint32_t iRc = 0;
    try {
        // Reserves the two size bytes, which can be filled in only after all literals are
        // converted.
        vec.assign(2, 0);
        iRc = _likeReencode(puc, iTotal, usFrom, usCcsid, vec);
    } catch (const std::bad_alloc&) {
        iRc = OCHAR_RC_NO_MEMORY;
    }
    if (iRc == OCHAR_RC_NO_MEMORY)
        return orcNoMemory(NODE_RC_NO_MEMORY, "CONVERTING A LIKE PATTERN");
    // The subtraction cannot wrap: if the two bytes could not be reserved, the function has
    // returned above.
    size_t ulTotal = vec.size() - 2;
    if (iRc == 0 && ulTotal > 0xFFFF)
        iRc = NODE_RCF_TO_DB2;
    if (iRc != 0) {
        omsgsDebug("LIKE pattern without a form in CCSID %u: left to DB2\n", usCcsid);
        return iRc;
    }
    vec[0] = static_cast<uint8_t>(ulTotal >> 8);
    vec[1] = static_cast<uint8_t>(ulTotal);
    auto* pucBuffer = static_cast<uint8_t*>(std::malloc(vec.size()));
    if (pucBuffer == nullptr)
        return orcNoMemory(NODE_RC_NO_MEMORY, "CONVERTING A LIKE PATTERN");
    std::memcpy(pucBuffer, vec.data(), vec.size());
    // NODE_LEFT_NOT marks a value that must not be freed here. The new buffer belongs to the node,
    // so the bit is cleared below.
    if (!(pnodePattern->usStatus & NODE_LEFT_NOT))
        std::free(pnodePattern->left.pValue);
    pnodePattern->left.pValue = pucBuffer;
    pnodePattern->usStatus &= static_cast<uint16_t>(~NODE_LEFT_NOT);
    return 0;
}
