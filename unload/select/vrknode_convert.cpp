// Conversions of constants at check time: character texts into DATE, TIME and
// TIMESTAMP values (ISO, USA, EUR, JIS and the 14-digit form), numbers into
// DECIMAL, INTEGER and BIGINT, and the conversion functions put above operands
// that must share one result type. A literal is checked as DB2 checks it: the
// day must exist in its month and every part must lie in its range.
#include "vrknode_check.h"

#include "vrknode_int.h"

#include "oassert.h"
#include "odecimal.h"
#include "omsgs.h"
#include "otime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$NODE", "$NODED");

namespace {

// A character constant's text, read from its value buffer (16-bit length first).
struct _vrknodeText
{
    char* pc = nullptr;
    int n = 0;
};

bool _vrknodeGetText(const VRKNODE* pnode, _vrknodeText* ptext)
{
    if (pnode->isTypeNoeud != NODE_CSTE || pnode->usCtrlType != NODE_T_CHN || pnode->left.pValue == nullptr)
        return false;
    int16_t sLength;
    std::memcpy(&sLength, pnode->left.pValue, sizeof sLength);
    if (sLength < 0)
        return false;
    ptext->pc = static_cast<char*>(pnode->left.pValue) + sizeof sLength;
    ptext->n = sLength;
    return true;
}

// Reads between iMin and iMax digits at *pi; false when fewer than iMin are there.
bool _vrknodeDigits(const _vrknodeText& text, int* pi, int iMin, int iMax, int32_t* piValue)
{
    int32_t iValue = 0;
    int iCount = 0;
    while (iCount < iMax && *pi < text.n && text.pc[*pi] >= '0' && text.pc[*pi] <= '9') {
        iValue = iValue * 10 + (text.pc[*pi] - '0');
        (*pi)++;
        iCount++;
    }
    *piValue = iValue;
    return iCount >= iMin;
}

bool _vrknodeSeparator(const _vrknodeText& text, int* pi, const char* pzcAllowed)
{
    if (*pi >= text.n || text.pc[*pi] == '\0' || std::strchr(pzcAllowed, text.pc[*pi]) == nullptr)
        return false;
    (*pi)++;
    return true;
}

bool _vrknodeBlanksToEnd(const _vrknodeText& text, int i)
{
    for (; i < text.n; i++)
        if (text.pc[i] != ' ')
            return false;
    return true;
}

uint8_t _vrknodeBcd(int32_t iValue)
{
    return static_cast<uint8_t>(((iValue / 10) << 4) | (iValue % 10));
}

// Writes the packed value over the text: a date-time value is never longer
// than the shortest text a reader accepts for it.
void _vrknodeSetDateTime(VRKNODE* pnode, const _vrknodeText& text, const uint8_t* pucPacked, int16_t sLength,
                         int16_t isType, uint16_t usCtrlType)
{
    OASSERT(text.n >= sLength);
    std::memcpy(pnode->left.pValue, &sLength, sizeof sLength);
    std::memcpy(text.pc, pucPacked, static_cast<size_t>(sLength));
    pnode->isAttr = isType;
    pnode->usCtrlType = usCtrlType;
    pnode->usLen = sLength;
}

void _vrknodePackDate(const otimeDur& d, uint8_t* puc)
{
    puc[0] = _vrknodeBcd(d.iCen);
    puc[1] = _vrknodeBcd(d.iYea);
    puc[2] = _vrknodeBcd(d.iMon);
    puc[3] = _vrknodeBcd(d.iDay);
}

void _vrknodePackTime(const otimeDur& d, uint8_t* puc)
{
    puc[0] = _vrknodeBcd(d.iHou);
    puc[1] = _vrknodeBcd(d.iMin);
    puc[2] = _vrknodeBcd(d.iSec);
}

void _vrknodeSetYear(otimeDur* pd, int32_t iYear)
{
    pd->iCen = iYear / 100;
    pd->iYea = iYear % 100;
}

// Replaces a constant's value buffer by a new one of the given type.
void _vrknodeReplaceValue(VRKNODE* pnode, void* pvValue, int16_t isType, uint16_t usCtrlType, int16_t sLength)
{
    if ((pnode->usStatus & NODE_LEFT_NOT) == 0)
        std::free(pnode->left.pValue);
    pnode->left.pValue = pvValue;
    pnode->usStatus &= static_cast<uint16_t>(~NODE_LEFT_NOT);
    pnode->isAttr = isType;
    pnode->usCtrlType = usCtrlType;
    pnode->usLen = sLength;
}

// The digits, scale and sign of a number written as [-]d[.d][E[+-]d], the form
// that "%G" gives; false for anything else (INF, NAN).
bool _vrknodeDecimalText(const char* pzc, char* pcDigits, size_t ulSize, int* piScale, bool* pboNegative)
{
    *pboNegative = *pzc == '-';
    if (*pzc == '-' || *pzc == '+')
        pzc++;
    size_t ulCount = 0;
    int iScale = 0;
    bool boPoint = false;
    bool boDigit = false;
    for (; *pzc != '\0' && *pzc != 'E' && *pzc != 'e'; pzc++) {
        if (*pzc == '.' && !boPoint) {
            boPoint = true;
            continue;
        }
        if (*pzc < '0' || *pzc > '9' || ulCount + 1 >= ulSize)
            return false;
        boDigit = true;
        pcDigits[ulCount++] = *pzc;
        if (boPoint)
            iScale++;
    }
    if (!boDigit)
        return false;
    if (*pzc == 'E' || *pzc == 'e') {
        char* pcEnd = nullptr;
        long lExponent = std::strtol(pzc + 1, &pcEnd, 10);
        if (pcEnd == pzc + 1 || *pcEnd != '\0' || lExponent > 64 || lExponent < -64)
            return false;
        iScale -= static_cast<int>(lExponent);
    }
    // A positive exponent beyond the fraction digits appends zeros.
    for (; iScale < 0; iScale++) {
        if (ulCount + 1 >= ulSize)
            return false;
        pcDigits[ulCount++] = '0';
    }
    pcDigits[ulCount] = '\0';
    *piScale = iScale;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Character texts into date-time values.

uint32_t _vrknodeConvertToDate(VRKNODE* pnode, int16_t isType)
{
    OASSERT(pnode != nullptr);
    omsgsDebug("ConvertToDate CtrlType:%x Format:%x", pnode->usCtrlType, isType);
    uint32_t iRc;
    switch (isType) {
    case 0:
        iRc = _vrknodeConvertTST(pnode);
        if (iRc != 0)
            iRc = _vrknodeConvertDTE(pnode);
        if (iRc != 0)
            iRc = _vrknodeConvertTME(pnode);
        break;
    case NODE_CTTST: iRc = _vrknodeConvertTST(pnode); break;
    case NODE_CTDTE: iRc = _vrknodeConvertDTE(pnode); break;
    case NODE_CTTME: iRc = _vrknodeConvertTME(pnode); break;
    default: iRc = NODE_RC_DATETIME_TYPE; break;
    }
    omsgsDebug("ConvertToDate CtrlType:%x Format:%x =0x%x", pnode->usCtrlType, isType, iRc);
    return iRc;
}

// yyyy-mm-dd-hh.mm.ss.nnnnnn or yyyy-mm-dd hh:mm:ss.nnnnnn; one-digit month, day
// and hour, '.' or ':' between the time parts, up to six fraction digits.
uint32_t _vrknodeConvertTST(VRKNODE* pnode)
{
    _vrknodeText text;
    if (!_vrknodeGetText(pnode, &text) || text.n < 16)
        return NODE_RC_INVALID_TIMESTAMP;
    otime t;
    otimeExtendedInit(&t);
    otimeDur& d = t.dur;
    int i = 0;
    int32_t iYear = 0;
    if (!_vrknodeDigits(text, &i, 4, 4, &iYear) || !_vrknodeSeparator(text, &i, "-") ||
        !_vrknodeDigits(text, &i, 1, 2, &d.iMon) || !_vrknodeSeparator(text, &i, "-") ||
        !_vrknodeDigits(text, &i, 1, 2, &d.iDay) || !_vrknodeSeparator(text, &i, "- ") ||
        !_vrknodeDigits(text, &i, 1, 2, &d.iHou) || !_vrknodeSeparator(text, &i, ".:") ||
        !_vrknodeDigits(text, &i, 2, 2, &d.iMin) || !_vrknodeSeparator(text, &i, ".:") ||
        !_vrknodeDigits(text, &i, 2, 2, &d.iSec))
        return NODE_RC_INVALID_TIMESTAMP;
    _vrknodeSetYear(&d, iYear);
    if (i < text.n && text.pc[i] == '.') {
        // The digits written are the leading digits of the six.
        i++;
        int iCount = 0;
        for (; iCount < 6 && i < text.n && text.pc[i] >= '0' && text.pc[i] <= '9'; iCount++, i++)
            d.iMic = d.iMic * 10 + (text.pc[i] - '0');
        for (; iCount < 6; iCount++)
            d.iMic *= 10;
    }
    if (!_vrknodeBlanksToEnd(text, i) || otimeExtendedCheckTimestamp(&t) != 0)
        return NODE_RC_INVALID_TIMESTAMP;
    uint8_t auc[10];
    _vrknodePackDate(d, auc);
    _vrknodePackTime(d, auc + 4);
    auc[7] = _vrknodeBcd(d.iMic / 10000);
    auc[8] = _vrknodeBcd(d.iMic / 100 % 100);
    auc[9] = _vrknodeBcd(d.iMic % 100);
    _vrknodeSetDateTime(pnode, text, auc, 10, NODE_CTTST, NODE_T_TST);
    return 0;
}

// yyyy-mm-dd (ISO, JIS), mm/dd/yyyy (USA), dd.mm.yyyy (EUR); month and day may
// have one digit, the year has four.
uint32_t _vrknodeConvertDTE(VRKNODE* pnode)
{
    _vrknodeText text;
    if (!_vrknodeGetText(pnode, &text))
        return NODE_RC_INVALID_DATE;
    otime t;
    otimeExtendedInit(&t);
    otimeDur& d = t.dur;
    int i = 0;
    int32_t iYear = 0;
    if (text.n > 4 && text.pc[4] == '-') {
        if (!_vrknodeDigits(text, &i, 4, 4, &iYear) || !_vrknodeSeparator(text, &i, "-") ||
            !_vrknodeDigits(text, &i, 1, 2, &d.iMon) || !_vrknodeSeparator(text, &i, "-") ||
            !_vrknodeDigits(text, &i, 1, 2, &d.iDay))
            return NODE_RC_INVALID_DATE;
    } else {
        int32_t iFirst = 0;
        if (!_vrknodeDigits(text, &i, 1, 2, &iFirst) || i >= text.n)
            return NODE_RC_INVALID_DATE;
        char cSeparator = text.pc[i];
        if (cSeparator != '/' && cSeparator != '.')
            return NODE_RC_INVALID_DATE;
        i++;
        int32_t iSecond = 0;
        const char azcSeparator[2] = {cSeparator, '\0'};
        if (!_vrknodeDigits(text, &i, 1, 2, &iSecond) || !_vrknodeSeparator(text, &i, azcSeparator) ||
            !_vrknodeDigits(text, &i, 4, 4, &iYear))
            return NODE_RC_INVALID_DATE;
        d.iMon = cSeparator == '/' ? iFirst : iSecond;
        d.iDay = cSeparator == '/' ? iSecond : iFirst;
    }
    _vrknodeSetYear(&d, iYear);
    if (!_vrknodeBlanksToEnd(text, i) || otimeExtendedCheckDate(&t) != 0)
        return NODE_RC_INVALID_DATE;
    uint8_t auc[4];
    _vrknodePackDate(d, auc);
    _vrknodeSetDateTime(pnode, text, auc, 4, NODE_CTDTE, NODE_T_DTE);
    return 0;
}

// hh.mm.ss (ISO, EUR), hh:mm:ss (JIS), hh:mm AM or PM (USA); the seconds may be
// left out. 12 AM is hour 0 and 12 PM hour 12.
uint32_t _vrknodeConvertTME(VRKNODE* pnode)
{
    _vrknodeText text;
    if (!_vrknodeGetText(pnode, &text))
        return NODE_RC_INVALID_TIME;
    otime t;
    otimeExtendedInit(&t);
    otimeDur& d = t.dur;
    int i = 0;
    if (!_vrknodeDigits(text, &i, 1, 2, &d.iHou) || !_vrknodeSeparator(text, &i, ":.") ||
        !_vrknodeDigits(text, &i, 1, 2, &d.iMin))
        return NODE_RC_INVALID_TIME;
    if (i < text.n && (text.pc[i] == ':' || text.pc[i] == '.')) {
        i++;
        if (!_vrknodeDigits(text, &i, 1, 2, &d.iSec))
            return NODE_RC_INVALID_TIME;
    } else if (i < text.n && text.pc[i] == ' ' && !_vrknodeBlanksToEnd(text, i)) {
        i++;
        if (i + 1 >= text.n || (text.pc[i + 1] != 'M' && text.pc[i + 1] != 'm') || d.iHou > 12)
            return NODE_RC_INVALID_TIME;
        char cHalf = text.pc[i];
        if (cHalf == 'A' || cHalf == 'a')
            d.iHou = d.iHou == 12 ? 0 : d.iHou;
        else if (cHalf == 'P' || cHalf == 'p')
            d.iHou = d.iHou == 12 ? 12 : d.iHou + 12;
        else
            return NODE_RC_INVALID_TIME;
        i += 2;
    }
    if (!_vrknodeBlanksToEnd(text, i) || otimeExtendedCheckTime(&t) != 0)
        return NODE_RC_INVALID_TIME;
    uint8_t auc[3];
    _vrknodePackTime(d, auc);
    _vrknodeSetDateTime(pnode, text, auc, 3, NODE_CTTME, NODE_T_TME);
    return 0;
}

// yyyymmddhhmmss: fourteen digits, no microseconds.
uint32_t _vrknodeConvertTSTString(VRKNODE* pnode)
{
    _vrknodeText text;
    if (!_vrknodeGetText(pnode, &text) || text.n < 14)
        return NODE_RC_INVALID_TIMESTAMP;
    otime t;
    otimeExtendedInit(&t);
    otimeDur& d = t.dur;
    int i = 0;
    int32_t iYear = 0;
    if (!_vrknodeDigits(text, &i, 4, 4, &iYear) || !_vrknodeDigits(text, &i, 2, 2, &d.iMon) ||
        !_vrknodeDigits(text, &i, 2, 2, &d.iDay) || !_vrknodeDigits(text, &i, 2, 2, &d.iHou) ||
        !_vrknodeDigits(text, &i, 2, 2, &d.iMin) || !_vrknodeDigits(text, &i, 2, 2, &d.iSec))
        return NODE_RC_INVALID_TIMESTAMP;
    _vrknodeSetYear(&d, iYear);
    if (otimeExtendedCheckTimestamp(&t) != 0)
        return NODE_RC_INVALID_TIMESTAMP;
    uint8_t auc[10] = {};
    _vrknodePackDate(d, auc);
    _vrknodePackTime(d, auc + 4);
    _vrknodeSetDateTime(pnode, text, auc, 10, NODE_CTTST, NODE_T_TST);
    return 0;
}

// ---------------------------------------------------------------------------
// Numbers.

// SMALLINT and INTEGER constants become DECIMAL(digits, 0); a FLOAT constant
// becomes the DECIMAL of its six significant digits ("%G").
uint32_t _vrknodeConvertToDec(VRKNODE* pnode)
{
    char acText[64];
    switch (pnode->usCtrlType) {
    case NODE_T_SMI: {
        int16_t s;
        std::memcpy(&s, pnode->left.pValue, sizeof s);
        std::snprintf(acText, sizeof acText, "%ld", static_cast<long>(s));
        break;
    }
    case NODE_T_INT: {
        int32_t i;
        std::memcpy(&i, pnode->left.pValue, sizeof i);
        std::snprintf(acText, sizeof acText, "%ld", static_cast<long>(i));
        break;
    }
    case NODE_T_FLT: {
        double d;
        std::memcpy(&d, pnode->left.pValue, sizeof d);
        std::snprintf(acText, sizeof acText, "%G", d);
        break;
    }
    default: return 0;
    }
    char acDigits[48];
    int iScale = 0;
    bool boNegative = false;
    if (!_vrknodeDecimalText(acText, acDigits, sizeof acDigits, &iScale, &boNegative))
        return NODE_RC_NOT_DECIMAL;
    // Leading zeros of the integer part add no precision.
    const char* pcDigits = acDigits;
    int iCount = static_cast<int>(std::strlen(acDigits));
    while (iCount > iScale && iCount > 1 && *pcDigits == '0') {
        pcDigits++;
        iCount--;
    }
    // One integer digit at least, as DB2 writes 0.5.
    int iPrecision = iCount > iScale ? iCount : iScale + 1;
    if (iPrecision > 31)
        return NODE_RC_NOT_DECIMAL;
    // The text that the decimal module reads, with its own decimal character;
    // a fraction longer than the digits written starts with zeros.
    char acPacked[80];
    int iInt = iCount - iScale;
    if (iInt > 0)
        std::snprintf(acPacked, sizeof acPacked, "%s%.*s%c%s", boNegative ? "-" : "", iInt, pcDigits, gwcDecimal,
                      pcDigits + iInt);
    else
        std::snprintf(acPacked, sizeof acPacked, "%s%c%.*s%s", boNegative ? "-" : "", gwcDecimal, -iInt,
                      "0000000000000000000000000000000", pcDigits);
    // Value buffers of nodes are malloc'ed.
    auto* pdec = static_cast<odec*>(std::calloc(1, sizeof(odec)));
    if (pdec == nullptr)
        return NODE_RC_NO_MEMORY;
    if (odecInitFromFixed(pdec, acPacked, static_cast<uint16_t>(iPrecision), static_cast<uint16_t>(iScale)) != 0) {
        std::free(pdec);
        return NODE_RC_NOT_DECIMAL;
    }
    _vrknodeReplaceValue(pnode, pdec, NODE_CTDEC, NODE_T_DEC, static_cast<int16_t>(iPrecision << 8 | iScale));
    return 0;
}

// FLOAT constants truncated toward zero, DECIMAL constants cut to their integer part.
uint32_t _vrknodeConvertToInt(VRKNODE* pnode)
{
    int32_t iValue = 0;
    switch (pnode->usCtrlType) {
    case NODE_T_FLT: {
        double d;
        std::memcpy(&d, pnode->left.pValue, sizeof d);
        // Written so that a NaN fails too.
        if (!(d >= -2147483648.0 && d <= 2147483647.0))
            return NODE_RC_INT_RANGE;
        iValue = static_cast<int32_t>(d);
        break;
    }
    case NODE_T_DEC: {
        odec* pdec = static_cast<odec*>(pnode->left.pValue);
        _dec dec;
        if (decInitFromInternal(&dec, odecGetValue(pdec), pdec->ucPrecision, pdec->ucScale) != 0 ||
            dec2int(&dec, &iValue) != 0)
            return NODE_RC_INT_RANGE;
        break;
    }
    default: return 0;
    }
    auto* pi = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (pi == nullptr)
        return NODE_RC_NO_MEMORY;
    *pi = iValue;
    _vrknodeReplaceValue(pnode, pi, NODE_CTINT, NODE_T_INT, 4);
    return 0;
}

uint32_t _vrknodeConvertToBigint(VRKNODE* pnode)
{
    if (pnode->usCtrlType != NODE_T_INT)
        return 0;
    int32_t i;
    std::memcpy(&i, pnode->left.pValue, sizeof i);
    auto* pll = static_cast<int64_t*>(std::malloc(sizeof(int64_t)));
    if (pll == nullptr)
        return NODE_RC_NO_MEMORY;
    *pll = i;
    _vrknodeReplaceValue(pnode, pll, NODE_CTBIG, NODE_T_BIG, 8);
    return 0;
}

// ---------------------------------------------------------------------------
// Durations and conversion functions.

int32_t _vrknodeIsCompDuration(VRKNODE* pnode)
{
    const VRKNODE* pnodeDuration = pnode->right.pnode;
    if (pnode->left.pnode == nullptr || pnodeDuration == nullptr)
        return 0;
    uintptr_t ulUnit = pnodeDuration->right.ulValue & 0x1C;
    switch (pnode->left.pnode->isAttr) {
    case NODE_CTDTE: return ulUnit == 28 || ulUnit == 24 || ulUnit == 20 ? 0 : NODE_RC_DURATION_UNIT;
    case NODE_CTTME: return ulUnit == 16 || ulUnit == 12 || ulUnit == 8 ? 0 : NODE_RC_DURATION_UNIT;
    default: return 0;
    }
}

VRKNODE* _vrknodeInsertOpConversion(VRKNODE* pnodeReference, VRKNODE* pnodeOperand)
{
    if (pnodeOperand == nullptr || pnodeOperand->usCtrlType == NODE_T_NULL)
        return pnodeOperand;
    int iTypeRef = pnodeReference->usCtrlType & 0xFF;
    if (iTypeRef == (pnodeOperand->usCtrlType & 0xFF) && pnodeReference->usLen == pnodeOperand->usLen)
        return pnodeOperand;
    auto ulLength = static_cast<uintptr_t>(static_cast<uint16_t>(pnodeReference->usLen));
    int16_t isOperator;
    void* pvRight = nullptr;
    uint16_t usStatus = 0;
    switch (iTypeRef) {
    case NODE_CTDEC:
        isOperator = NODE_DEC_OP;
        pvRight = reinterpret_cast<void*>(ulLength);
        usStatus = NODE_RIGHT_NOT;
        break;
    case NODE_CTFLT:
        isOperator = NODE_FLT_OP;
        pvRight = reinterpret_cast<void*>(ulLength);
        usStatus = NODE_RIGHT_NOT;
        break;
    case NODE_CTBIG:
        isOperator = NODE_BIGINT_OP;
        pvRight = reinterpret_cast<void*>(ulLength);
        usStatus = NODE_RIGHT_NOT;
        break;
    case NODE_CTCHR:
    case NODE_CTGRA: {
        int iTypeOperand = pnodeOperand->usCtrlType & 0xFF;
        isOperator = iTypeRef == NODE_CTCHR ? NODE_CHR_OP : NODE_VARG_OP;
        if (iTypeRef == NODE_CTGRA || iTypeOperand == NODE_CTCHR || iTypeOperand == NODE_CTDEC) {
            pvRight = vrknodeCreateInteger(pnodeReference->usLen, nullptr, nullptr);
            if (pvRight == nullptr)
                return pnodeOperand;
        }
        break;
    }
    default: return pnodeOperand;
    }
    VRKNODE* pnodeNew = vrknodeCreate(NODE_OPRT, isOperator, pnodeOperand, pvRight, usStatus, nullptr, nullptr);
    if (pnodeNew == nullptr) {
        if ((usStatus & NODE_RIGHT_NOT) == 0)
            vrknodeDestroy(static_cast<VRKNODE*>(pvRight));
        return pnodeOperand;
    }
    omsgsDebug("-> Insert %s node", _vrknodeOprtName(isOperator));
    // A failed operand is left untyped, which the type checks of its parent refuse.
    (void)_vrknodeCheckExpression(pnodeNew, nullptr);
    return pnodeNew;
}
