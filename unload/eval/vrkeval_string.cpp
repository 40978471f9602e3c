// String functions over character values (bytes) and graphic values (two-byte
// characters): CONCAT, LEFT, RIGHT, SUBSTR, STRIP and LENGTH. Texts are taken
// as they stand, never converted; a result longer than a small block holds goes
// to a big block, and one longer than a big block holds drops the row.
#include "vrkeval_int.h"

#include "odecimal.h"

#include <cmath>

namespace {

// Fills iUnits units with the blank: one byte, or two bytes big-endian.
void _fill(unsigned char* pc, int32_t iUnits, uint16_t usBlank, bool boGraphic)
{
    // Works for a count of zero, where the loop does nothing, so callers pass the number of
    // missing units without testing it first.
    for (int32_t i = 0; i < iUnits; i++) {
        if (boGraphic) {
            // The high byte goes first whatever the machine's byte order: a blank of 0x3000 lands
            // as the bytes 30 00.
            pc[2 * i] = static_cast<unsigned char>(usBlank >> 8);
            pc[2 * i + 1] = static_cast<unsigned char>(usBlank);
        } else
            pc[i] = static_cast<unsigned char>(usBlank);
    }
}

// The single-byte blank of a character result: the node's pad, else 0x20.
uint16_t _charBlank(const VRKNODE* pnode)
{
    // Zero means that the node names no pad. A pad above 0xFF cannot stand in one byte, so it also
    // gives way to 0x20 instead of being cut.
    return pnode->usPadChar != 0 && pnode->usPadChar <= 0xFF ? pnode->usPadChar : 0x20;
}

// A result block for iBytes of text: a big one of the control type when a
// small one would not hold the text; none of the two holds it: the row drops.
vrkevalValue* _fitBlock(vrkeval* peval, vrkevalValue* pvalResult, uint32_t ulBytes, uint16_t usBigCtrlType)
{
    // The code after this call counts on control not coming back; the same holds wherever the row
    // is dropped in these procedures.
    if (ulBytes > VRKEVAL_BIG_TEXT)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
    // The limit counts bytes, not characters: 127 graphic characters make 254 bytes and stay in
    // the small block, 128 make 256 and move. The block may change here, so callers go on with the
    // returned pointer and ask for the text address only afterwards.
    if (ulBytes > 255)
        pvalResult = _vrkevalToBig(peval, pvalResult, usBigCtrlType);
    return pvalResult;
}

// Joins two texts of the same unit size. Lengths are held in characters and copies are made in
// bytes, so kUNIT stands in each size and offset but not in the length that is stored.
template <bool GRAPHIC>
vrkevalValue* _concatProc(vrkeval* peval, VRKNODE* pnode)
{
    constexpr uint32_t kUNIT = GRAPHIC ? 2 : 1;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    // The lambda holds pvalResult by reference, so a block exchanged by _fitBlock inside it is
    // also the one returned at the end.
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalLeft, vrkevalValue* pvalRight) {
        int32_t iLeft = _vrkevalLength(pvalLeft);
        int32_t iRight = _vrkevalLength(pvalRight);
        // Two graphic texts of 100 and 50 characters need 300 bytes and thus a big block, while
        // the length set below is 150.
        uint32_t ulBytes = static_cast<uint32_t>(iLeft + iRight) * kUNIT;
        pvalResult = _fitBlock(peval, pvalResult, ulBytes, GRAPHIC ? NODE_T_VGRA : NODE_T_VCHR);
        _vrkevalSetLength(pvalResult, iLeft + iRight);
        std::memcpy(_vrkevalText(pvalResult), _vrkevalText(pvalLeft), static_cast<size_t>(iLeft) * kUNIT);
        std::memcpy(_vrkevalText(pvalResult) + static_cast<size_t>(iLeft) * kUNIT, _vrkevalText(pvalRight),
                    static_cast<size_t>(iRight) * kUNIT);
    });
    return pvalResult;
}

// LEFT and RIGHT: n bytes of the string, blank-filled behind a shorter string.
template <bool RIGHT>
vrkevalValue* _leftRightProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    _vrkevalOperands(peval, pnode, pvalResult, [&](vrkevalValue* pvalString, vrkevalValue* pvalCount) {
        // The count is a 16-bit length; a negative one asks for nothing
        // that exists, one past the string's length for more than the
        // result column holds.
        int32_t n = static_cast<int16_t>(vrkevalGet<int32_t>(pvalCount));
        // The narrowing above turns a count of 40000 into -25536, which drops the row here. Zero
        // passes and gives an empty text.
        if (n < 0 || n > static_cast<uint16_t>(pnode->usLen))
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        pvalResult = _fitBlock(peval, pvalResult, static_cast<uint32_t>(n), NODE_T_VVCH);
        int32_t iLength = _vrkevalLength(pvalString);
        // For RIGHT the copy starts iLength - iCopy bytes into the string: two bytes of 'ABCDE'
        // start at offset 3 and give 'DE'. Four bytes of 'AB' start at offset 0 and give 'AB' with
        // two blanks behind.
        int32_t iCopy = n < iLength ? n : iLength;
        unsigned char* pcOut = _vrkevalText(pvalResult);
        // A string shorter than the count keeps its place at the start.
        std::memcpy(pcOut, _vrkevalText(pvalString) + (RIGHT ? iLength - iCopy : 0), static_cast<size_t>(iCopy));
        _fill(pcOut + iCopy, n - iCopy, _charBlank(pnode), false);
        // The length is the count asked for, not the bytes copied, so the filled blanks belong to
        // the value.
        _vrkevalSetLength(pvalResult, n);
    });
    return pvalResult;
}

// SUBSTR evaluates its operands itself, in the order string, start, length, and stops at the first
// NULL, which makes the result NULL. Positions and lengths are counted in characters and become
// bytes only where text is addressed.
template <bool GRAPHIC>
vrkevalValue* _substrProc(vrkeval* peval, VRKNODE* pnode)
{
    constexpr uint32_t kUNIT = GRAPHIC ? 2 : 1;
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    VRKNODE* pnodeString = pnode->left.pnode;
    vrkevalValue* pvalString = _vrkevalCall(peval, pnodeString);
    pvalResult->iNull = pvalString->iNull;
    // A NULL string ends the work before start and length are evaluated, so neither of them can
    // drop such a row.
    if (pvalString->iNull != 0) {
        _vrkevalFree(peval, pvalString);
        return pvalResult;
    }
    VRKNODE* pnodeArgs = pnode->right.pnode;
    VRKNODE* pnodeStart = pnodeArgs->left.pnode;
    // The slot is read as a node pointer only while NODE_RIGHT_NOT is clear; with the bit set,
    // SUBSTR has no length operand.
    VRKNODE* pnodeLength = (pnodeArgs->usStatus & NODE_RIGHT_NOT) == 0 ? pnodeArgs->right.pnode : nullptr;
    vrkevalValue* pvalStart = _vrkevalCall(peval, pnodeStart);
    vrkevalValue* pvalLength = nullptr;
    int32_t iNull = pvalStart->iNull;
    if (iNull == 0) {
        // The sums are done in 64 bits because _vrkevalInteger may answer the smallest or largest
        // 32-bit value, and taking 1 from the start or adding p and len would then overflow 32
        // bits.
        int64_t llLength = _vrkevalLength(pvalString);
        // SQL counts positions from 1, the code from 0: a start of 3 gives p = 2.
        int64_t p = static_cast<int64_t>(_vrkevalInteger(peval, pnodeStart, pvalStart)) - 1;
        int64_t len;
        // Without a length the rest of the actual value is taken: 'ABCDE' from 3 has p = 2 and
        // gives three characters. A start behind the value's end but within the declared length
        // gives an empty text.
        if (pnodeLength != nullptr) {
            pvalLength = _vrkevalCall(peval, pnodeLength);
            iNull = pvalLength->iNull;
            len = iNull == 0 ? _vrkevalInteger(peval, pnodeLength, pvalLength) : 0;
        } else
            len = llLength >= p ? llLength - p : 0;
        if (iNull == 0) {
            // Positions are bounded by the string's declared length, not this
            // value's: a start past it is out of range even for no characters.
            int64_t llAttribute = static_cast<uint16_t>(pnodeString->usLen);
            // With a declared length of 10, start 8 and length 3 reach 7 + 3 = 10 and pass; length
            // 4 reaches 11 and drops the row.
            if (p < 0 || p >= llAttribute || len < 0 || p + len > llAttribute)
                _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
            // The test above leaves len at 65535 or less, so its size in bytes fits 32 bits for
            // graphic text too.
            pvalResult =
                _fitBlock(peval, pvalResult, static_cast<uint32_t>(len) * kUNIT, GRAPHIC ? NODE_T_VGRA : NODE_T_VCHR);
            // What the value really holds from p on is copied and the rest is blanks. 'ABCDE' in a
            // column of 10, start 4, length 6: two characters are available, so the result is 'DE'
            // and four blanks.
            int64_t llAvailable = llLength >= p ? llLength - p : 0;
            int64_t llCopy = len < llAvailable ? len : llAvailable;
            unsigned char* pcOut = _vrkevalText(pvalResult);
            // When p lies at or behind the end of the value there is nothing to copy, and the
            // source address must not be formed.
            if (llCopy > 0)
                std::memcpy(pcOut, _vrkevalText(pvalString) + p * kUNIT, static_cast<size_t>(llCopy) * kUNIT);
            uint16_t usBlank = GRAPHIC ? _vrkevalGraphicBlank(peval, pnode) : _charBlank(pnode);
            _fill(pcOut + llCopy * kUNIT, static_cast<int32_t>(len - llCopy), usBlank, GRAPHIC);
            _vrkevalSetLength(pvalResult, static_cast<int32_t>(len));
        }
    }
    // Set again on the block that is final now, with the NULL state of start and length; the
    // string itself is known not to be NULL here.
    pvalResult->iNull = iNull;
    // There is no length block when the operand is absent or when a NULL start kept it from being
    // evaluated.
    if (pvalLength != nullptr)
        _vrkevalFree(peval, pvalLength);
    _vrkevalFree(peval, pvalStart);
    _vrkevalFree(peval, pvalString);
    return pvalResult;
}

// STRIP in the operand's own block: option 0x40 trailing, 0x80 leading, 0xC0
// both; the strip character stands in bytes 1 and 2 of the right slot.
template <bool GRAPHIC>
vrkevalValue* _stripProc(vrkeval* peval, VRKNODE* pnode)
{
    constexpr int32_t kUNIT = GRAPHIC ? 2 : 1;
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    // The operand's block becomes the result, so it takes the node's type, also when NULL, and is
    // not freed here.
    pval->usCtrlType = pnode->usCtrlType;
    if (pval->iNull != 0)
        return pval;
    // A slot of 0xC0200000 means both ends and the character 0x20. For graphic text 0x40300000
    // means trailing and 0x3000, since the shift by 8 and the cast keep just the two middle bytes.
    auto ulSlot = static_cast<uint32_t>(pnode->right.ulValue);
    uint32_t ulOption = ulSlot >> 24 & 0xFF;
    uint16_t usStrip = GRAPHIC ? static_cast<uint16_t>(ulSlot >> 8) : static_cast<uint16_t>(ulSlot >> 16 & 0xFF);
    unsigned char* pc = _vrkevalText(pval);
    int32_t iUnits = _vrkevalLength(pval);
    // Joins a graphic character's bytes high byte first, to match the way usStrip was taken from
    // the slot.
    auto unitAt = [pc](int32_t i) {
        return GRAPHIC ? static_cast<uint16_t>(pc[2 * i] << 8 | pc[2 * i + 1]) : static_cast<uint16_t>(pc[i]);
    };
    // The trailing end goes first, so the leading loop runs on the shortened text. Two blanks,
    // 'AB' and one blank with option 0xC0: five units become four, two lead, and 'AB' remains. A
    // text of strip characters alone ends at length zero.
    if ((ulOption & 0x40) != 0)
        while (iUnits > 0 && unitAt(iUnits - 1) == usStrip)
            iUnits--;
    if ((ulOption & 0x80) != 0) {
        int32_t iLead = 0;
        while (iLead < iUnits && unitAt(iLead) == usStrip)
            iLead++;
        // Source and target overlap within one block, so memmove is needed rather than memcpy.
        std::memmove(pc, pc + iLead * kUNIT, static_cast<size_t>(iUnits - iLead) * kUNIT);
        iUnits -= iLead;
    }
    _vrkevalSetLength(pval, iUnits);
    return pval;
}

enum LengthOf
{
    L_TEXT,
    L_NUMBER,
    L_DECIMAL,
    L_DATE,
    L_TIME,
    L_TST
};

// The operand is evaluated even where its type alone fixes the length, because a NULL operand must
// give a NULL result.
template <LengthOf L>
vrkevalValue* _lengthProc(vrkeval* peval, VRKNODE* pnode)
{
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    VRKNODE* pnodeOperand = pnode->left.pnode;
    vrkevalValue* pval = _vrkevalCall(peval, pnodeOperand);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        int32_t iLength;
        switch (L) {
        // This counts characters, so graphic text gives half its number of bytes.
        case L_TEXT: iLength = _vrkevalLength(pval); break;
        case L_NUMBER: iLength = pnodeOperand->usLen; break;
        // The precision stands in the high byte of usLen. Packed digits take two to a byte, with
        // the sign in the last half: precision 9 gives 5 bytes, precision 10 gives 6.
        case L_DECIMAL: iLength = (static_cast<uint16_t>(pnodeOperand->usLen) >> 8) / 2 + 1; break;
        case L_DATE: iLength = 4; break;
        case L_TIME: iLength = 3; break;
        default: iLength = 10; break;
        }
        vrkevalSet<int32_t>(pvalResult, iLength);
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

} // namespace

// Brings a numeric operand to 32 bits by holding it at the limits instead of letting it wrap. A
// BIGINT of 4294967297 becomes 2147483647, which the range test of _substrProc refuses; a plain
// cast would make it 1.
int32_t _vrkevalInteger(vrkeval* peval, const VRKNODE* pnodeOperand, const vrkevalValue* pval)
{
    int64_t ll;
    switch (_vrkevalType(pnodeOperand)) {
    case NODE_CTBIG: ll = vrkevalGet<int64_t>(pval); break;
    case NODE_CTFLT: {
        double d = vrkevalGet<double>(pval);
        // NaN fails both comparisons below and would reach the cast, whose result is then
        // undefined.
        if (std::isnan(d))
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        // The limits are tested before the cast, since converting a double that the integer type
        // cannot hold is undefined. Fractions are cut toward zero: 2.9 gives 2, -2.9 gives -2.
        ll = d <= INT32_MIN ? INT32_MIN : d >= INT32_MAX ? INT32_MAX : static_cast<int64_t>(d);
        break;
    }
    case NODE_CTDEC: {
        int32_t i;
        // A decimal that dec2int refuses drops the row; it is not held at the limits as BIGINT and
        // floating values are.
        if (dec2int(reinterpret_cast<const _dec*>(pval->aucValue), &i) != 0)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        ll = i;
        break;
    }
    default: ll = vrkevalGet<int32_t>(pval); break;
    }
    return ll < INT32_MIN ? INT32_MIN : ll > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ll);
}

// The named procedures from here on bind each template to its unit size or length rule, so that
// the rows of _vrkevalRowsString can point at plain functions.
vrkevalValue* _vrkevalProc_CONCAT_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _concatProc<false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_CONCAT_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _concatProc<true>(peval, pnode);
}
// LEFT and RIGHT have rows for character operands only, so one unit is one byte throughout their
// template.
vrkevalValue* _vrkevalProc_LEFT_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _leftRightProc<false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_RIGHT_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _leftRightProc<true>(peval, pnode);
}
vrkevalValue* _vrkevalProc_SUBSTR_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _substrProc<false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_SUBSTR_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _substrProc<true>(peval, pnode);
}
vrkevalValue* _vrkevalProc_TRIM_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _stripProc<false>(peval, pnode);
}
vrkevalValue* _vrkevalProc_TRIM_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    return _stripProc<true>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_TEXT>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_NUMBER>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_DECIMAL>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_DATE>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_TIME>(peval, pnode);
}
vrkevalValue* _vrkevalProc_LEN_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _lengthProc<L_TST>(peval, pnode);
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsString()
{
    // Stands where the second operand's type plays no part in the choice. LEFT and RIGHT do name
    // it, as SMALLINT or INTEGER, which is why their template reads the count directly as 32 bits.
    constexpr uint32_t A = VRKEVAL_ANY;
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_LEN_OP, NODE_CTCHR, A), _vrkevalProc_LEN_OP_CHAR},
        {vrkevalKey(NODE_LEN_OP, NODE_CTVCH, A), _vrkevalProc_LEN_OP_CHAR},
        {vrkevalKey(NODE_LEN_OP, NODE_CTGRA, A), _vrkevalProc_LEN_OP_CHAR},
        {vrkevalKey(NODE_LEN_OP, NODE_CTVGR, A), _vrkevalProc_LEN_OP_CHAR},
        {vrkevalKey(NODE_LEN_OP, NODE_CTSMI, A), _vrkevalProc_LEN_OP_INT},
        {vrkevalKey(NODE_LEN_OP, NODE_CTINT, A), _vrkevalProc_LEN_OP_INT},
        {vrkevalKey(NODE_LEN_OP, NODE_CTBIG, A), _vrkevalProc_LEN_OP_INT},
        {vrkevalKey(NODE_LEN_OP, NODE_CTFLT, A), _vrkevalProc_LEN_OP_INT},
        {vrkevalKey(NODE_LEN_OP, NODE_CTDEC, A), _vrkevalProc_LEN_OP_DEC},
        {vrkevalKey(NODE_LEN_OP, NODE_CTDTE, A), _vrkevalProc_LEN_OP_DATE},
        {vrkevalKey(NODE_LEN_OP, NODE_CTTME, A), _vrkevalProc_LEN_OP_TIME},
        {vrkevalKey(NODE_LEN_OP, NODE_CTTST, A), _vrkevalProc_LEN_OP_TST},
        {vrkevalKey(NODE_SUBSTR_OP, NODE_CTCHR, A), _vrkevalProc_SUBSTR_OP_CHAR},
        {vrkevalKey(NODE_SUBSTR_OP, NODE_CTVCH, A), _vrkevalProc_SUBSTR_OP_CHAR},
        {vrkevalKey(NODE_SUBSTR_OP, NODE_CTGRA, A), _vrkevalProc_SUBSTR_OP_GRA},
        {vrkevalKey(NODE_SUBSTR_OP, NODE_CTVGR, A), _vrkevalProc_SUBSTR_OP_GRA},
        {vrkevalKey(NODE_STRIP_OP, NODE_CTCHR, A), _vrkevalProc_TRIM_OP_CHAR},
        {vrkevalKey(NODE_STRIP_OP, NODE_CTVCH, A), _vrkevalProc_TRIM_OP_CHAR},
        {vrkevalKey(NODE_STRIP_OP, NODE_CTGRA, A), _vrkevalProc_TRIM_OP_GRA},
        {vrkevalKey(NODE_STRIP_OP, NODE_CTVGR, A), _vrkevalProc_TRIM_OP_GRA},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTCHR, NODE_CTCHR), _vrkevalProc_CONCAT_OP_CHAR},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTCHR, NODE_CTVCH), _vrkevalProc_CONCAT_OP_CHAR},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTVCH, NODE_CTCHR), _vrkevalProc_CONCAT_OP_CHAR},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTVCH, NODE_CTVCH), _vrkevalProc_CONCAT_OP_CHAR},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTGRA, NODE_CTGRA), _vrkevalProc_CONCAT_OP_GRA},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTGRA, NODE_CTVGR), _vrkevalProc_CONCAT_OP_GRA},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTVGR, NODE_CTGRA), _vrkevalProc_CONCAT_OP_GRA},
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTVGR, NODE_CTVGR), _vrkevalProc_CONCAT_OP_GRA},
        // GRAPHIC CONCAT GRAPHIC stands twice, both rows naming one procedure.
        {vrkevalKey(NODE_CONCAT_OP, NODE_CTGRA, NODE_CTGRA), _vrkevalProc_CONCAT_OP_GRA},
        {vrkevalKey(NODE_LEFT_OP, NODE_CTCHR, NODE_CTSMI), _vrkevalProc_LEFT_OP_CHAR},
        {vrkevalKey(NODE_LEFT_OP, NODE_CTCHR, NODE_CTINT), _vrkevalProc_LEFT_OP_CHAR},
        {vrkevalKey(NODE_LEFT_OP, NODE_CTVCH, NODE_CTSMI), _vrkevalProc_LEFT_OP_CHAR},
        {vrkevalKey(NODE_LEFT_OP, NODE_CTVCH, NODE_CTINT), _vrkevalProc_LEFT_OP_CHAR},
        {vrkevalKey(NODE_RIGHT_OP, NODE_CTCHR, NODE_CTSMI), _vrkevalProc_RIGHT_OP_CHAR},
        {vrkevalKey(NODE_RIGHT_OP, NODE_CTCHR, NODE_CTINT), _vrkevalProc_RIGHT_OP_CHAR},
        {vrkevalKey(NODE_RIGHT_OP, NODE_CTVCH, NODE_CTSMI), _vrkevalProc_RIGHT_OP_CHAR},
        {vrkevalKey(NODE_RIGHT_OP, NODE_CTVCH, NODE_CTINT), _vrkevalProc_RIGHT_OP_CHAR},
    };
    return arows;
}
