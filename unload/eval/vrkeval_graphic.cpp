// GRAPHIC(), VARGRAPHIC() and VARCHAR() of character, graphic and date-time
// values, and the conversion node the checks put above an operand whose code
// page differs from the one its context needs. Texts convert through the
// context's own converters; a result is never longer than the node's length,
// and a conversion that fails drops the row rather than pass text of the wrong
// code page on.
#include "vrkeval_int.h"

#include "ocnvft.h"
#include "otime.h"

namespace {

// Where a text comes from and goes to: the nodes' code pages, else the
// database's as the code-page service holds them.
uint16_t _ccsidOr(uint16_t usCcsid, uint16_t usDefault)
{
    return usCcsid != 0 ? usCcsid : usDefault;
}

void _fillBlank(unsigned char* pc, int32_t iFrom, int32_t iTo, uint16_t usBlank)
{
    for (int32_t i = iFrom; i < iTo; i++) {
        pc[2 * i] = static_cast<unsigned char>(usBlank >> 8);
        pc[2 * i + 1] = static_cast<unsigned char>(usBlank);
    }
}

// Converts into the result's text; a small block that cannot hold the text is
// exchanged for a big one and the conversion runs again. Answers the block.
vrkevalValue* _convertInto(vrkeval* peval, vrkevalValue* pvalResult, const pcnvftConverter* pconverter, uint16_t usFrom,
                           uint16_t usTo, const unsigned char* pcSource, int32_t iBytes, uint16_t usBigCtrlType,
                           int32_t iLimit, int32_t* piOut)
{
    for (;;) {
        int32_t iRoom = static_cast<int32_t>(_vrkevalTextRoom(pvalResult));
        bool boLimited = iLimit >= 0 && iLimit < iRoom;
        int32_t iRc = _vrkevalConvert(peval, pconverter, usFrom, usTo, pcSource, iBytes, _vrkevalText(pvalResult),
                                      boLimited ? iLimit : iRoom, piOut);
        if (iRc == VRKEVAL_RC_RANGE && !boLimited && (pvalResult->ucFlag & VRKEVAL_F_BIG) == 0) {
            pvalResult = _vrkevalToBig(peval, pvalResult, usBigCtrlType);
            continue;
        }
        if (iRc != 0)
            _vrkevalRestoreStartContext(peval, iRc);
        return pvalResult;
    }
}

enum DateTimeKind
{
    D_DATE,
    D_TIME,
    D_TST
};

// GRAPHIC and VARGRAPHIC of a date-time: its text, converted.
template <DateTimeKind K>
vrkevalValue* _graphicOfDateTime(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        const uint8_t* puc = reinterpret_cast<const otime*>(pval->aucValue)->acPacked;
        char acText[32];
        int iFormat = _vrkevalDateFormat(pnode);
        int n = K == D_DATE   ? _vrkevalDateText(puc, iFormat, acText)
                : K == D_TIME ? _vrkevalTimeText(puc + 4, iFormat, acText)
                              : _vrkevalTimestampText(puc, acText);
        int32_t iLength = pnode->usLen > 0 && pnode->usLen < n ? pnode->usLen : n;
        int32_t iBytes = 0;
        pvalResult = _convertInto(peval, pvalResult, nullptr, _vrkevalAsciiCcsid(),
                                  _ccsidOr(pnode->usCcsid, _vrkevalDbGraphicCcsid()),
                                  reinterpret_cast<const unsigned char*>(acText), n, NODE_T_VGRA, 2 * iLength, &iBytes);
        _fillBlank(_vrkevalText(pvalResult), iBytes / 2, iLength, _vrkevalGraphicBlank(peval, pnode));
        _vrkevalSetLength(pvalResult, iLength);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// The single-byte blank a text of the operand ends with.
unsigned char _blankOf(const VRKNODE* pnodeOperand)
{
    uint16_t us = pnodeOperand->usPadChar;
    return us != 0 && us <= 0xFF ? static_cast<unsigned char>(us) : 0x20;
}

} // namespace

vrkevalValue* _vrkevalProc_GRA_OP_DTE(vrkeval* peval, VRKNODE* pnode)
{
    return _graphicOfDateTime<D_DATE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_GRA_OP_TME(vrkeval* peval, VRKNODE* pnode)
{
    return _graphicOfDateTime<D_TIME>(peval, pnode);
}
vrkevalValue* _vrkevalProc_GRA_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _graphicOfDateTime<D_TST>(peval, pnode);
}

// GRAPHIC(string, L): the text without its trailing blanks, converted, then
// double-byte blanks up to L characters.
vrkevalValue* _vrkevalProc_GRA_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnodeOperand);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iLength = static_cast<uint16_t>(pnode->usLen);
        if (2 * static_cast<uint32_t>(iLength) > VRKEVAL_BIG_TEXT)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        if (2 * iLength > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, NODE_T_VGRA);
        int32_t iSource = _vrkevalLength(pval) < iLength ? _vrkevalLength(pval) : iLength;
        const unsigned char* pcSource = _vrkevalText(pval);
        unsigned char ucBlank = _blankOf(pnodeOperand);
        while (iSource > 0 && pcSource[iSource - 1] == ucBlank)
            iSource--;
        int32_t iBytes = 0;
        pvalResult = _convertInto(peval, pvalResult, nullptr, _ccsidOr(pnodeOperand->usCcsid, _vrkevalDbCcsid()),
                                  _ccsidOr(pnode->usCcsid, _vrkevalDbGraphicCcsid()), pcSource, iSource, NODE_T_VGRA,
                                  2 * iLength, &iBytes);
        _fillBlank(_vrkevalText(pvalResult), iBytes / 2, iLength, _vrkevalGraphicBlank(peval, pnode));
        _vrkevalSetLength(pvalResult, iLength);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// GRAPHIC and VARGRAPHIC of a graphic value, VARCHAR of a character value: the
// first L units, blank-filled up to L for GRAPHIC.
template <bool GRAPHIC, bool FILL>
vrkevalValue* _cutProc(vrkeval* peval, VRKNODE* pnode)
{
    constexpr int32_t kUNIT = GRAPHIC ? 2 : 1;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iLength = static_cast<uint16_t>(pnode->usLen);
        if (static_cast<uint32_t>(iLength * kUNIT) > VRKEVAL_BIG_TEXT)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        if (iLength * kUNIT > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, GRAPHIC ? (FILL ? NODE_T_VGRA : NODE_T_VVGR) : NODE_T_VVCH);
        int32_t iCopy = _vrkevalLength(pval) < iLength ? _vrkevalLength(pval) : iLength;
        std::memcpy(_vrkevalText(pvalResult), _vrkevalText(pval), static_cast<size_t>(iCopy * kUNIT));
        if constexpr (FILL) {
            _fillBlank(_vrkevalText(pvalResult), iCopy, iLength, _vrkevalGraphicBlank(peval, pnode));
            iCopy = iLength;
        }
        _vrkevalSetLength(pvalResult, iCopy);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

vrkevalValue* _vrkevalProc_GRA_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _cutProc<true, true>(peval, pnode);
}
vrkevalValue* _vrkevalProc_VARG_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _cutProc<true, false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_VARCHAR_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _cutProc<false, false>(peval, pnode);
}

// VARCHAR(graphic, L): the text converted into the node's code page; a text
// that does not fit L bytes drops the row.
vrkevalValue* _vrkevalProc_VARCHAR_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnodeOperand);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iLength = static_cast<uint16_t>(pnode->usLen);
        if (iLength > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, NODE_T_VVCH);
        int32_t iBytes = 0;
        pvalResult = _convertInto(peval, pvalResult, nullptr, _ccsidOr(pnodeOperand->usCcsid, _vrkevalDbGraphicCcsid()),
                                  _ccsidOr(pnode->usCcsid, _vrkevalDbCcsid()), _vrkevalText(pval),
                                  2 * _vrkevalLength(pval), NODE_T_VVCH, iLength, &iBytes);
        _vrkevalSetLength(pvalResult, iBytes);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// VARGRAPHIC(string): the whole text converted, trailing blanks too.
vrkevalValue* _vrkevalProc_VARG_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnodeOperand);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iSource = _vrkevalLength(pval);
        if (2 * iSource > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, NODE_T_VVGR);
        int32_t iBytes = 0;
        pvalResult = _convertInto(peval, pvalResult, nullptr, _ccsidOr(pnodeOperand->usCcsid, _vrkevalDbCcsid()),
                                  _ccsidOr(pnode->usCcsid, _vrkevalDbGraphicCcsid()), _vrkevalText(pval), iSource,
                                  NODE_T_VVGR, -1, &iBytes);
        _vrkevalSetLength(pvalResult, iBytes / 2);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// The conversion node: the operand's text in the node's code page, through
// the converter the checks chose (a copy of the context's own).
template <bool GRAPHIC>
vrkevalValue* _conversionProc(vrkeval* peval, VRKNODE* pnode)
{
    VRKNODE* pnodeOperand = pnode->left.pnode;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnodeOperand);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iSource = _vrkevalLength(pval) * (GRAPHIC ? 2 : 1);
        if ((GRAPHIC ? iSource : 4 * iSource) > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, GRAPHIC ? NODE_T_VGRA : NODE_T_VCHR);
        const pcnvftConverter* pconverter = (pnode->usStatus & NODE_RIGHT_NOT) != 0 ? pnode->right.pConverter : nullptr;
        int32_t iBytes = 0;
        pvalResult = _convertInto(peval, pvalResult, pconverter, pnodeOperand->usCcsid, pnode->usCcsid,
                                  _vrkevalText(pval), iSource, GRAPHIC ? NODE_T_VGRA : NODE_T_VCHR, -1, &iBytes);
        _vrkevalSetLength(pvalResult, GRAPHIC ? iBytes / 2 : iBytes);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

vrkevalValue* _vrkevalProc_CONV_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _conversionProc<false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_CONV_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _conversionProc<true>(peval, pnode);
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsGraphic()
{
    constexpr uint32_t A = VRKEVAL_ANY;
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_VARG_OP, NODE_CTCHR, A), _vrkevalProc_VARG_OP_CHAR},
        {vrkevalKey(NODE_VARG_OP, NODE_CTVCH, A), _vrkevalProc_VARG_OP_CHAR},
        {vrkevalKey(NODE_VARG_OP, NODE_CTDTE, A), _vrkevalProc_GRA_OP_DTE},
        {vrkevalKey(NODE_VARG_OP, NODE_CTTME, A), _vrkevalProc_GRA_OP_TME},
        {vrkevalKey(NODE_VARG_OP, NODE_CTTST, A), _vrkevalProc_GRA_OP_TST},
        {vrkevalKey(NODE_VARG_OP, NODE_CTGRA, A), _vrkevalProc_VARG_OP_GRA},
        {vrkevalKey(NODE_VARG_OP, NODE_CTVGR, A), _vrkevalProc_VARG_OP_GRA},
        {vrkevalKey(NODE_GRA_OP, NODE_CTDTE, A), _vrkevalProc_GRA_OP_DTE},
        {vrkevalKey(NODE_GRA_OP, NODE_CTTME, A), _vrkevalProc_GRA_OP_TME},
        {vrkevalKey(NODE_GRA_OP, NODE_CTTST, A), _vrkevalProc_GRA_OP_TST},
        {vrkevalKey(NODE_GRA_OP, NODE_CTCHR, A), _vrkevalProc_GRA_OP_CHAR},
        {vrkevalKey(NODE_GRA_OP, NODE_CTVCH, A), _vrkevalProc_GRA_OP_CHAR},
        {vrkevalKey(NODE_GRA_OP, NODE_CTGRA, A), _vrkevalProc_GRA_OP_GRA},
        {vrkevalKey(NODE_GRA_OP, NODE_CTVGR, A), _vrkevalProc_GRA_OP_GRA},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTCHR, A), _vrkevalProc_VARCHAR_OP_CHAR},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTVCH, A), _vrkevalProc_VARCHAR_OP_CHAR},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTGRA, A), _vrkevalProc_VARCHAR_OP_GRA},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTVGR, A), _vrkevalProc_VARCHAR_OP_GRA},
        {vrkevalKey(NODE_CONVERSION_OP, NODE_CTCHR, A), _vrkevalProc_CONV_OP_CHAR},
        {vrkevalKey(NODE_CONVERSION_OP, NODE_CTVCH, A), _vrkevalProc_CONV_OP_CHAR},
        {vrkevalKey(NODE_CONVERSION_OP, NODE_CTGRA, A), _vrkevalProc_CONV_OP_GRA},
        {vrkevalKey(NODE_CONVERSION_OP, NODE_CTVGR, A), _vrkevalProc_CONV_OP_GRA},
    };
    return arows;
}
