// HEX, DIGITS and CHAR: the text of a value, built in a character block of
// single-byte ASCII characters (digits, letters, punctuation, blanks, and the
// decimal character the SELECT gives). The checks fix each node's length and
// options; a value whose text would not fit that length drops the row, since a
// field never takes more than its width. CHAR of a date-time also serves VARCHAR.
#include "vrkeval_int.h"

#include "odecimal.h"
#include "otime.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace {

// Indexed by a nibble from 0 to 15; both the byte table below and _bcd draw on it.
constexpr char gacHexChar[] = "0123456789ABCDEF";

// "00" to "FF" by byte.
constexpr std::array<std::array<char, 2>, 256> _hexStrings()
{
    // Each entry is two characters without a closing zero, so users copy exactly two bytes. Entry
    // 0x3F holds '3' and 'F'.
    std::array<std::array<char, 2>, 256> a{};
    for (int i = 0; i < 256; i++)
        a[i] = {gacHexChar[i >> 4], gacHexChar[i & 15]};
    return a;
}
constexpr std::array<std::array<char, 2>, 256> gacHexString = _hexStrings();

inline char* _textOut(vrkevalValue* pval)
{
    return reinterpret_cast<char*>(_vrkevalText(pval));
}

// The common frame: a result of the node's type; NULL in, NULL out. The text
// is written by WRITE (value, text, room) into a block with room for the
// node's length; it answers the text's length.
template <typename WRITE>
vrkevalValue* _textProc(vrkeval* peval, VRKNODE* pnode, WRITE write)
{
    // The operand is freed only after the writer has run, because the writer reads straight from
    // its block. For a NULL operand the writer is not called at all.
    vrkevalValue* pvalResult = _vrkevalNewResult(peval, pnode->usCtrlType);
    vrkevalValue* pval = _vrkevalCall(peval, pnode->left.pnode);
    pvalResult->iNull = pval->iNull;
    if (pval->iNull == 0) {
        // Read as unsigned, so a length above 32767 does not turn negative.
        uint32_t ulLength = static_cast<uint16_t>(pnode->usLen);
        if (ulLength > VRKEVAL_BIG_TEXT)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        // The block is chosen from the node's length before any text exists, so the address given
        // to the writer stays valid while it writes.
        if (ulLength > 255)
            pvalResult = _vrkevalToBig(peval, pvalResult, NODE_T_VVCH);
        _vrkevalSetLength(pvalResult, write(pval, _textOut(pvalResult), _vrkevalTextRoom(pvalResult)));
    }
    _vrkevalFree(peval, pval);
    return pvalResult;
}

// A working decimal that can be written as DECIMAL(p, s) of its node.
const _dec* _decimal(vrkeval* peval, const VRKNODE* pnodeOperand, const vrkevalValue* pval, int* piPrecision,
                     int* piScale)
{
    // usLen packs both numbers: 0x0502 means precision 5 in the high byte and scale 2 in the low
    // one. The callers size their text by these, not by the digits the value happens to have.
    const auto* pd = reinterpret_cast<const _dec*>(pval->aucValue);
    *piPrecision = static_cast<uint16_t>(pnodeOperand->usLen) >> 8;
    *piScale = pnodeOperand->usLen & 0xFF;
    // 31 digits is the largest DECIMAL precision of DB2. The shape of the value is tested before
    // decChangeFormatCheck is given it.
    if (pd->iNbPair < 1 || pd->iNbPair > 4 || *piPrecision < 1 || *piPrecision > 31 || *piScale > *piPrecision)
        _vrkevalRestoreStartContext(peval, ODEC_RC_INVALID);
    // Digits above the precision would be lost from the text.
    int iRc = decChangeFormatCheck(pd, static_cast<uint16_t>(*piPrecision), static_cast<uint16_t>(*piScale), 0);
    if (iRc != 0)
        _vrkevalRestoreStartContext(peval, iRc);
    return pd;
}

// The decimal digits of an integer's magnitude into pc, right-aligned in m
// places (zero-filled when FILL); the count of digits. No negation, so the
// smallest value works too. A value with more digits than places drops the row.
template <typename T>
int _digits(vrkeval* peval, T v, char* pc, int m, bool boFill)
{
    // A 64-bit integer has at most 19 digits, so the buffer has room to spare. The digits arrive
    // lowest first and are turned round at the end.
    char ac[24];
    int n = 0;
    // The body runs once even for zero, which therefore gives the single digit '0'.
    do {
        // The remainder takes the sign of the value, so each digit is made positive by itself:
        // -128 yields 8, 2, 1, which is copied back as 128.
        T digit = v % 10;
        ac[n++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
        v /= 10;
    } while (v != 0);
    // Must come before the copy: with n above m the offset and the fill size below would be
    // negative.
    if (n > m)
        _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
    // With fill, 42 in five places has n = 2 and starts at offset 3, giving 00042. Without fill
    // the digits start at once, and the caller blanks what follows.
    int iFrom = boFill ? m - n : 0;
    if (boFill)
        std::memset(pc, '0', static_cast<size_t>(iFrom));
    for (int i = 0; i < n; i++)
        pc[iFrom + i] = ac[n - 1 - i];
    // Counts the digits without the filled zeros; _charOfInteger needs it to find where its blanks
    // begin.
    return n;
}

// Two characters of a packed BCD byte, as the nibbles stand.
inline char* _bcd(char* pc, uint8_t uc)
{
    *pc++ = gacHexChar[uc >> 4];
    *pc++ = gacHexChar[uc & 15];
    // Answers the place behind the two characters, so calls can be nested: the inner one writes
    // the first half of a year, the outer one the second.
    return pc;
}

// The packed bytes run year (two), month, day, hour, minute, second and then three bytes of
// fraction, two decimal digits to a byte.
inline const uint8_t* _packed(const vrkevalValue* pval)
{
    return reinterpret_cast<const otime*>(pval->aucValue)->acPacked;
}

} // namespace

// Writes ten characters without a closing zero and answers that count. The bytes 20 24 03 15 give
// 03/15/2024 for format 1, 15.03.2024 for format 2 and 2024-03-15 for any other.
int _vrkevalDateText(const uint8_t* puc, int iFormat, char* pc)
{
    char* p = pc;
    switch (iFormat) {
    case 1:
        // The comma operator works from left to right, so each step starts where the one before
        // left p.
        p = _bcd(p, puc[2]), *p++ = '/', p = _bcd(p, puc[3]), *p++ = '/';
        p = _bcd(_bcd(p, puc[0]), puc[1]);
        break;
    case 2:
        p = _bcd(p, puc[3]), *p++ = '.', p = _bcd(p, puc[2]), *p++ = '.';
        p = _bcd(_bcd(p, puc[0]), puc[1]);
        break;
    default:
        p = _bcd(_bcd(p, puc[0]), puc[1]);
        *p++ = '-', p = _bcd(p, puc[2]), *p++ = '-', p = _bcd(p, puc[3]);
        break;
    }
    return static_cast<int>(p - pc);
}

// Takes the hour, minute and second bytes and writes eight characters in each format, again
// without a closing zero. Format 1 has no seconds and shows AM or PM instead.
int _vrkevalTimeText(const uint8_t* puc, int iFormat, char* pc)
{
    char* p = pc;
    if (iFormat != 1) {
        // ISO and EUR separate with points, JIS with colons.
        char cSep = iFormat == 3 ? ':' : '.';
        p = _bcd(p, puc[0]), *p++ = cSep, p = _bcd(p, puc[1]), *p++ = cSep, p = _bcd(p, puc[2]);
        return static_cast<int>(p - pc);
    }
    // The hour is turned from packed digits into a number because the 12-hour form needs
    // arithmetic: 0x13 becomes 13.
    int iHour = (puc[0] >> 4) * 10 + (puc[0] & 15);
    bool boPm = false;
    // Midnight has two forms: 00:00 stays 00:00 AM, while 24:00 becomes 12:00 AM. Otherwise 00:30
    // gives 12:30 AM, 12:15 gives 12:15 PM and 13:05 gives 01:05 PM.
    if (iHour == 0)
        iHour = puc[1] != 0 ? 12 : 0;
    else if (iHour == 12)
        boPm = true;
    else if (iHour > 12 && iHour < 24) {
        iHour -= 12;
        boPm = true;
    } else if (iHour == 24)
        iHour = 12;
    *p++ = static_cast<char>('0' + iHour / 10 % 10);
    *p++ = static_cast<char>('0' + iHour % 10);
    *p++ = ':';
    p = _bcd(p, puc[1]);
    // p is not moved over these three characters, hence the 3 added in the return.
    std::memcpy(p, boPm ? " PM" : " AM", 3);
    return static_cast<int>(p + 3 - pc);
}

// Writes 26 characters from ten packed bytes, in the form 2024-03-15-13.05.09.123456. There is no
// choice of format: the date part is always asked for with format 0.
int _vrkevalTimestampText(const uint8_t* puc, char* pc)
{
    // _vrkevalDateText answers a count, and adding pc makes it the place behind the date.
    char* p = _vrkevalDateText(puc, 0, pc) + pc;
    *p++ = '-';
    p = _bcd(p, puc[4]), *p++ = '.', p = _bcd(p, puc[5]), *p++ = '.', p = _bcd(p, puc[6]), *p++ = '.';
    p = _bcd(_bcd(_bcd(p, puc[7]), puc[8]), puc[9]);
    return static_cast<int>(p - pc);
}

// ---------------------------------------------------------------------------
// HEX

vrkevalValue* _vrkevalProc_HEX_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    return _textProc(peval, pnode, [peval](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        int32_t iLength = _vrkevalLength(pval);
        // The value's own length decides the size of the text, so it is held against the room
        // before the first byte is written. Each byte takes two characters: 41 31 becomes 4131.
        if (2 * static_cast<uint32_t>(iLength) > ulRoom)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        const unsigned char* pcText = _vrkevalText(pval);
        for (int32_t i = 0; i < iLength; i++)
            std::memcpy(pc + 2 * i, gacHexString[pcText[i]].data(), 2);
        return 2 * iLength;
    });
}

vrkevalValue* _vrkevalProc_HEX_OP_GRA(vrkeval* peval, VRKNODE* pnode)
{
    // Little-endian UTF-16 shows the code unit's value, high byte first.
    bool boSwap = pnode->left.pnode->usCcsid == 1202;
    return _textProc(peval, pnode, [peval, boSwap](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        int32_t iLength = _vrkevalLength(pval);
        // A character has two bytes and so takes four hex digits.
        if (4 * static_cast<uint32_t>(iLength) > ulRoom)
            _vrkevalRestoreStartContext(peval, VRKEVAL_RC_RANGE);
        const unsigned char* pcText = _vrkevalText(pval);
        for (int32_t i = 0; i < iLength; i++) {
            // With the swap, the stored bytes 41 00 come out as 0041; without it the bytes are
            // shown in the order they stand.
            unsigned char ucFirst = pcText[2 * i + (boSwap ? 1 : 0)];
            unsigned char ucSecond = pcText[2 * i + (boSwap ? 0 : 1)];
            std::memcpy(pc + 4 * i, gacHexString[ucFirst].data(), 2);
            std::memcpy(pc + 4 * i + 2, gacHexString[ucSecond].data(), 2);
        }
        return 4 * iLength;
    });
}

vrkevalValue* _vrkevalProc_HEX_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    // Four digits for a SMALLINT, eight for an INTEGER: the low bytes, high first.
    int m = pnode->usLen == 4 ? 4 : 8;
    return _textProc(peval, pnode, [m](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        // Unsigned, so the shifts bring in zeros. The loop fills the text from the back: a
        // SMALLINT of -2 is FFFFFFFE here, and its two low bytes give FFFE.
        auto ul = static_cast<uint32_t>(vrkevalGet<int32_t>(pval));
        for (int i = m / 2 - 1; i >= 0; i--, ul >>= 8)
            std::memcpy(pc + 2 * i, gacHexString[ul & 0xFF].data(), 2);
        return m;
    });
}

vrkevalValue* _vrkevalProc_HEX_OP_BIG(vrkeval* peval, VRKNODE* pnode)
{
    return _textProc(peval, pnode, [](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        // Eight bytes always give sixteen digits, leading zeros included: 1 ends in a 1 behind
        // fifteen zeros.
        auto ull = static_cast<uint64_t>(vrkevalGet<int64_t>(pval));
        for (int i = 7; i >= 0; i--, ull >>= 8)
            std::memcpy(pc + 2 * i, gacHexString[ull & 0xFF].data(), 2);
        return 16;
    });
}

vrkevalValue* _vrkevalProc_HEX_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    const VRKNODE* pnodeOperand = pnode->left.pnode;
    return _textProc(peval, pnode, [peval, pnodeOperand](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        int p, s;
        const _dec* pd = _decimal(peval, pnodeOperand, pval, &p, &s);
        // The packed form: an even precision starts with a zero nibble.
        int iLead = p % 2 == 0 ? 1 : 0;
        // Stays only for an even precision; for an odd one dec2string starts at the same place and
        // writes over it. Precision 4 gives 1 + 4 + 1 = 6 characters, precision 5 gives 0 + 5 + 1
        // = 6, the last being the sign letter.
        pc[0] = '0';
        dec2string(pd, pc + iLead, static_cast<uint16_t>(p), static_cast<uint16_t>(s), 0, DEC2STRING_LETTER);
        return iLead + p + 1;
    });
}

vrkevalValue* _vrkevalProc_HEX_OP_DOUBLE(vrkeval* peval, VRKNODE* pnode)
{
    // The IEEE bytes of the stored big-endian form, sign and exponent first,
    // as DB2 shows them and as HEX shows the integers (a REAL as its single).
    bool boReal = pnode->left.pnode->usLen == 4;
    return _textProc(peval, pnode, [boReal](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        double d = vrkevalGet<double>(pval);
        // A REAL is held as a double, so it is narrowed before its bits are taken: 1.0 shows as
        // 3F800000 for a REAL and as 3FF0000000000000 for a DOUBLE.
        uint64_t ull = boReal ? std::bit_cast<uint32_t>(static_cast<float>(d)) : std::bit_cast<uint64_t>(d);
        int iBytes = boReal ? 4 : 8;
        for (int i = iBytes - 1; i >= 0; i--, ull >>= 8)
            std::memcpy(pc + 2 * i, gacHexString[ull & 0xFF].data(), 2);
        return 2 * iBytes;
    });
}

// ---------------------------------------------------------------------------
// DIGITS

vrkevalValue* _vrkevalProc_DIG_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    // The node's length is the number of places. The sign is not shown: both 42 and -42 in five
    // places give 00042.
    int m = pnode->usLen;
    return _textProc(peval, pnode, [peval, m](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        _digits<int32_t>(peval, vrkevalGet<int32_t>(pval), pc, m, true);
        return m;
    });
}

vrkevalValue* _vrkevalProc_DIG_OP_BIG(vrkeval* peval, VRKNODE* pnode)
{
    int m = pnode->usLen;
    return _textProc(peval, pnode, [peval, m](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        _digits<int64_t>(peval, vrkevalGet<int64_t>(pval), pc, m, true);
        return m;
    });
}

vrkevalValue* _vrkevalProc_DIG_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    const VRKNODE* pnodeOperand = pnode->left.pnode;
    return _textProc(peval, pnode, [peval, pnodeOperand](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        int p, s;
        const _dec* pd = _decimal(peval, pnodeOperand, pval, &p, &s);
        // No flag for sign or point is passed, so the text is the p digits alone and the scale is
        // not visible in it.
        dec2string(pd, pc, static_cast<uint16_t>(p), static_cast<uint16_t>(s), 0, 0);
        return p;
    });
}

// ---------------------------------------------------------------------------
// CHAR

vrkevalValue* _vrkevalProc_CHR_OP_CHAR(vrkeval* peval, VRKNODE* pnode)
{
    int32_t n = static_cast<uint16_t>(pnode->usLen);
    // The pad follows the same rule as in the string functions: zero or a value above one byte
    // means the ASCII blank.
    unsigned char ucBlank = pnode->usPadChar != 0 && pnode->usPadChar <= 0xFF ? pnode->usPadChar & 0xFF : 0x20;
    return _textProc(peval, pnode, [n, ucBlank](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        int32_t iLength = _vrkevalLength(pval);
        // The result has exactly n bytes: for n = 3, 'ABCDE' is cut to 'ABC' and 'A' gets two pad
        // characters.
        int32_t iCopy = n < iLength ? n : iLength;
        std::memcpy(pc, _vrkevalText(pval), static_cast<size_t>(iCopy));
        std::memset(pc + iCopy, ucBlank, static_cast<size_t>(n - iCopy));
        return n;
    });
}

// A sign for a negative value, its digits, blanks up to the node's length.
template <typename T>
vrkevalValue* _charOfInteger(vrkeval* peval, VRKNODE* pnode)
{
    int m = pnode->usLen;
    return _textProc(peval, pnode, [peval, m](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        T v = vrkevalGet<T>(pval);
        int iSign = v < 0 ? 1 : 0;
        if (iSign != 0)
            pc[0] = '-';
        // The sign uses up one place, so a negative value has m - 1 left for digits. For -42 and m
        // = 6 the text is the sign, two digits and three blanks.
        int n = _digits<T>(peval, v, pc + iSign, m - iSign, false);
        // The size cannot be negative, since _digits drops the row when the digits exceed the
        // places it was given.
        std::memset(pc + iSign + n, ' ', static_cast<size_t>(m - iSign - n));
        return m;
    });
}

// Serves SMALLINT as well as INTEGER, both of which are read as 32-bit values.
vrkevalValue* _vrkevalProc_CHR_OP_INT(vrkeval* peval, VRKNODE* pnode)
{
    return _charOfInteger<int32_t>(peval, pnode);
}

vrkevalValue* _vrkevalProc_CHR_OP_BIG(vrkeval* peval, VRKNODE* pnode)
{
    return _charOfInteger<int64_t>(peval, pnode);
}

vrkevalValue* _vrkevalProc_CHR_OP_DEC(vrkeval* peval, VRKNODE* pnode)
{
    // The decimal character: a literal node the checks put there, or a raw
    // character in the slot's first byte, or the point.
    char cDecimal = '.';
    // NODE_RIGHT_NOT tells how to read the right slot: clear, it holds a node pointer; set, it
    // holds a plain value that must not be followed.
    if ((pnode->usStatus & NODE_RIGHT_NOT) == 0 && pnode->right.pnode != nullptr) {
        const VRKNODE* pnodePoint = pnode->right.pnode;
        // The literal starts with a 16-bit length and its text follows at byte 2. The length is
        // copied out with memcpy, so the address need not be aligned. If the node is no constant
        // or the text is empty, the point stays.
        const auto* puc = static_cast<const unsigned char*>(pnodePoint->left.pValue);
        int16_t sLength = 0;
        if (pnodePoint->isTypeNoeud == NODE_CSTE && puc != nullptr)
            std::memcpy(&sLength, puc, 2);
        if (sLength > 0)
            cDecimal = static_cast<char>(puc[2]);
    } else if ((pnode->usStatus & NODE_RIGHT_NOT) != 0 && (pnode->right.ulValue >> 24 & 0xFF) != 0)
        cDecimal = static_cast<char>(pnode->right.ulValue >> 24 & 0xFF);
    const VRKNODE* pnodeOperand = pnode->left.pnode;
    return _textProc(peval, pnode,
                     [peval, pnodeOperand, cDecimal](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
                         int p, s;
                         const _dec* pd = _decimal(peval, pnodeOperand, pval, &p, &s);
                         dec2string(pd, pc, static_cast<uint16_t>(p), static_cast<uint16_t>(s), cDecimal,
                                    DEC2STRING_SIGN | DEC2STRING_POINT);
                         // The sign place and the decimal character come on top of the p digits:
                         // DECIMAL(5,2) gives seven characters.
                         return p + 2;
                     });
}

vrkevalValue* _vrkevalProc_CHR_OP_DATE(vrkeval* peval, VRKNODE* pnode)
{
    // The format belongs to the node, not to the value, so it is settled before the operand is
    // evaluated.
    int iFormat = _vrkevalDateFormat(pnode);
    return _textProc(peval, pnode, [iFormat](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        return _vrkevalDateText(_packed(pval), iFormat, pc);
    });
}

vrkevalValue* _vrkevalProc_CHR_OP_TIME(vrkeval* peval, VRKNODE* pnode)
{
    int iFormat = _vrkevalDateFormat(pnode);
    return _textProc(peval, pnode, [iFormat](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        // The time follows the four date bytes in the packed form, the same place from which
        // _vrkevalTimestampText takes its hour.
        return _vrkevalTimeText(_packed(pval) + 4, iFormat, pc);
    });
}

vrkevalValue* _vrkevalProc_CHR_OP_TST(vrkeval* peval, VRKNODE* pnode)
{
    return _textProc(peval, pnode, [](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        return _vrkevalTimestampText(_packed(pval), pc);
    });
}

vrkevalValue* _vrkevalProc_CHR_OP_DOUBLE(vrkeval* peval, VRKNODE* pnode)
{
    // A decimal character given to CHAR stands in the slot's first byte, with 1 below.
    char cDecimal = '.';
    if ((pnode->usStatus & NODE_RIGHT_NOT) != 0 && (pnode->right.ulValue & 0xFFFF) == 1)
        cDecimal = static_cast<char>(pnode->right.ulValue >> 24 & 0xFF);
    int m = pnode->usLen;
    return _textProc(peval, pnode, [m, cDecimal](const vrkevalValue* pval, char* pc, uint32_t ulRoom) {
        // d.ddddddddddddddde+xx without the locale, then in capitals.
        char ac[40];
        // Fifteen decimals with sign, point and a three-digit exponent come to 23 characters at
        // most, so the buffer is large enough. to_chars writes no closing zero; the end comes from
        // r.ptr.
        std::to_chars_result r =
            std::to_chars(ac, ac + sizeof ac, vrkevalGet<double>(pval), std::chars_format::scientific, 15);
        int n = static_cast<int>(r.ptr - ac);
        // Besides the exponent letter this also turns the words for infinity and NaN into
        // capitals.
        for (int i = 0; i < n; i++) {
            if (ac[i] >= 'a' && ac[i] <= 'z')
                ac[i] = static_cast<char>(ac[i] - 'a' + 'A');
        }
        // Infinity and NaN have no point, so the search may find nothing.
        char* pcPoint = static_cast<char*>(std::memchr(ac, '.', static_cast<size_t>(n)));
        if (pcPoint != nullptr)
            *pcPoint = cDecimal;
        int iCopy = n < m ? n : m;
        std::memcpy(pc, ac, static_cast<size_t>(iCopy));
        // 1.5 is written as 1.500000000000000E+00, which is 21 characters; a node of length 24
        // gets three blanks behind it.
        std::memset(pc + iCopy, ' ', static_cast<size_t>(m - iCopy));
        return m;
    });
}

// ---------------------------------------------------------------------------

vrkevalRows _vrkevalRowsText()
{
    // The second operand's type does not matter for the choice: where CHAR has a second argument,
    // the procedure reads it from the node itself.
    constexpr uint32_t A = VRKEVAL_ANY;
    // VARCHAR of a date, time or timestamp can share the CHAR procedures because _textProc takes
    // the result type from the node and the length from the writer. The array is static and so
    // outlives the call.
    static const vrkevalFuncDescriptor arows[] = {
        {vrkevalKey(NODE_CHR_OP, NODE_CTCHR, A), _vrkevalProc_CHR_OP_CHAR},
        {vrkevalKey(NODE_CHR_OP, NODE_CTVCH, A), _vrkevalProc_CHR_OP_CHAR},
        {vrkevalKey(NODE_CHR_OP, NODE_CTSMI, A), _vrkevalProc_CHR_OP_INT},
        {vrkevalKey(NODE_CHR_OP, NODE_CTINT, A), _vrkevalProc_CHR_OP_INT},
        {vrkevalKey(NODE_CHR_OP, NODE_CTBIG, A), _vrkevalProc_CHR_OP_BIG},
        {vrkevalKey(NODE_CHR_OP, NODE_CTDEC, A), _vrkevalProc_CHR_OP_DEC},
        {vrkevalKey(NODE_CHR_OP, NODE_CTDTE, A), _vrkevalProc_CHR_OP_DATE},
        {vrkevalKey(NODE_CHR_OP, NODE_CTTME, A), _vrkevalProc_CHR_OP_TIME},
        {vrkevalKey(NODE_CHR_OP, NODE_CTTST, A), _vrkevalProc_CHR_OP_TST},
        {vrkevalKey(NODE_CHR_OP, NODE_CTFLT, A), _vrkevalProc_CHR_OP_DOUBLE},
        {vrkevalKey(NODE_DIG_OP, NODE_CTSMI, A), _vrkevalProc_DIG_OP_INT},
        {vrkevalKey(NODE_DIG_OP, NODE_CTINT, A), _vrkevalProc_DIG_OP_INT},
        {vrkevalKey(NODE_DIG_OP, NODE_CTBIG, A), _vrkevalProc_DIG_OP_BIG},
        {vrkevalKey(NODE_DIG_OP, NODE_CTDEC, A), _vrkevalProc_DIG_OP_DEC},
        {vrkevalKey(NODE_HEX_OP, NODE_CTCHR, A), _vrkevalProc_HEX_OP_CHAR},
        {vrkevalKey(NODE_HEX_OP, NODE_CTVCH, A), _vrkevalProc_HEX_OP_CHAR},
        {vrkevalKey(NODE_HEX_OP, NODE_CTSMI, A), _vrkevalProc_HEX_OP_INT},
        {vrkevalKey(NODE_HEX_OP, NODE_CTINT, A), _vrkevalProc_HEX_OP_INT},
        {vrkevalKey(NODE_HEX_OP, NODE_CTBIG, A), _vrkevalProc_HEX_OP_BIG},
        {vrkevalKey(NODE_HEX_OP, NODE_CTDEC, A), _vrkevalProc_HEX_OP_DEC},
        {vrkevalKey(NODE_HEX_OP, NODE_CTFLT, A), _vrkevalProc_HEX_OP_DOUBLE},
        {vrkevalKey(NODE_HEX_OP, NODE_CTGRA, A), _vrkevalProc_HEX_OP_GRA},
        {vrkevalKey(NODE_HEX_OP, NODE_CTVGR, A), _vrkevalProc_HEX_OP_GRA},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTDTE, A), _vrkevalProc_CHR_OP_DATE},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTTME, A), _vrkevalProc_CHR_OP_TIME},
        {vrkevalKey(NODE_VARCHAR_OP, NODE_CTTST, A), _vrkevalProc_CHR_OP_TST},
    };
    return arows;
}
