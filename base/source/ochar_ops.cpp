// String operations: copy, append, fixed fields, copies out into caller areas,
// fitting to a length, stripping, comparing and searching. Bytes are never
// converted here; lengths count one byte per character, two for DBCS strings.
#include "ochar.h"
#include "ochar_int.h"
#include "omsgs.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

// Edits strings in place and copies their bytes out to caller areas. Operations that may grow a
// string keep one order: ask _charSetBufferSize for room, only then fetch the text pointer, move
// the bytes, set iSizeUsed, call _charSetLen, and write the zero byte behind the text. The pointer
// must come after the growth because the buffer may have moved, and iSizeUsed must come before
// _charSetLen because a varchar prefix may be written from it. Most appends end in _charAppendRaw,
// while fixed-width fields go through _ocharCatFixed and _charFill. The string's class decides
// whether a character takes one byte or two.
OMSGS_MODULE("$CHAR", "$CHARD");

// Appends iBytes bytes counting iChars characters; the string keeps its zero byte.
[[nodiscard]] static int _charAppendRaw(ochar* pochar, const void* pvBytes, int64_t iBytes, int iChars)
{
    // iBytes is 64 bits wide, so the sum cannot wrap before the size is checked; the narrowing
    // cast below comes only after the request was granted.
    int rc = _charSetBufferSize(pochar, pochar->iSizeUsed + iBytes);
    if (rc != 0) {
        return rc;
    }
    // _charText skips the two prefix bytes of a varchar string, so the offsets below count from
    // the text and not from the buffer.
    unsigned char* pucText = _charText(pochar);
    if (iBytes > 0) {
        std::memmove(pucText + pochar->iSizeUsed, pvBytes, static_cast<size_t>(iBytes));
    }
    pochar->iSizeUsed += static_cast<int>(iBytes);
    _charSetLen(pochar, pochar->iLen + iChars);
    pucText[pochar->iSizeUsed] = '\0';
    return 0;
}

// Replaces text and lengths but leaves the target's CCSID and flags alone, so both strings should
// be of the same class. Either side may be in varchar form, because each text offset is worked out
// from its own flags.
int ocharCopy(const ochar* pocharSource, ochar* pocharTarget)
{
    OASSERT(pocharSource != nullptr);
    OASSERT(pocharTarget != nullptr);
    if (pocharSource->data.pcBuffer == nullptr) {
        return 0;
    }
    OASSERT(ocharIsNotValid(pocharSource) == 0);
    if (pocharSource == pocharTarget) {
        return 0;
    }
    int rc = _charSetBufferSize(pocharTarget, pocharSource->iSizeUsed);
    if (rc != 0) {
        return rc;
    }
    // Fetched after the growth, which may have replaced the target's buffer.
    unsigned char* pucText = _charText(pocharTarget);
    std::memmove(pucText, _charText(pocharSource), static_cast<size_t>(pocharSource->iSizeUsed));
    pucText[pocharSource->iSizeUsed] = '\0';
    // Set before _charSetLen, which reads it when it rewrites a varchar prefix without
    // OCHAR_F_REAL_LENGTH.
    pocharTarget->iSizeUsed = pocharSource->iSizeUsed;
    _charSetLen(pocharTarget, pocharSource->iLen);
    return 0;
}

// Initialises the string with the source's CCSID before copying. If the copy fails, the string
// stays initialised and its code is returned; nothing is released here.
int ocharInitCopy(ochar* pochar, const ochar* pocharSource)
{
    OASSERT(pocharSource != nullptr);
    int rc = ocharInit(pochar, pocharSource->iLen, pocharSource->usCCSID);
    if (rc != 0) {
        return rc;
    }
    return ocharCopy(pocharSource, pochar);
}

int ocharAppend(ochar* pocharTarget, const ochar* pocharSource)
{
    OASSERT(pocharTarget != nullptr);
    OASSERT(pocharSource != nullptr);
    // Both counts are saved before the target changes, so that appending a string to itself
    // doubles it once: "ab" becomes "abab".
    int iBytes = pocharSource->iSizeUsed;
    int iChars = pocharSource->iLen;
    int rc = _charSetBufferSize(pocharTarget, static_cast<int64_t>(pocharTarget->iSizeUsed) + iBytes);
    if (rc != 0) {
        return rc;
    }
    // Read the source only after the growth: it may be the target itself.
    const unsigned char* pucSource = _charTextOrNull(pocharSource);
    return _charAppendRaw(pocharTarget, pucSource, iBytes, iChars);
}

int ocharAppendFixedS(ochar* pochar, const void* pvBytes, int n)
{
    OASSERT(pochar != nullptr);
    OASSERT(n >= 0);
    if (n == 0) {
        return 0;
    }
    OASSERT(pvBytes != nullptr);
    return _charAppendRaw(pochar, pvBytes, n, n);
}

// n counts characters: 3 of them append 6 bytes and add 3 to the length. The text must have an
// even size beforehand, or the new pairs would start in the middle of a character.
int ocharAppendFixedD(ochar* pochar, const void* pvBytes, int n)
{
    OASSERT(pochar != nullptr);
    OASSERT(n >= 0);
    if (n == 0) {
        return 0;
    }
    OASSERT(pvBytes != nullptr);
    OASSERT((pochar->iSizeUsed % 2) == 0);
    return _charAppendRaw(pochar, pvBytes, 2 * static_cast<int64_t>(n), n);
}

int ocharAppendFixed(ochar* pochar, const void* pvBytes, int n)
{
    OASSERT(pochar != nullptr);
    if (n == 0) {
        return 0;
    }
    // Tested before DBCS, because OCHAR_F_FBD makes _charIsSingleByte true whatever the class bits
    // say.
    if (_charIsSingleByte(pochar)) {
        return ocharAppendFixedS(pochar, pvBytes, n);
    }
    if (ocharIsDBCS(pochar)) {
        return ocharAppendFixedD(pochar, pvBytes, n);
    }
    // A string without a usable class has no character width, so n cannot be turned into bytes.
    return OCHAR_RC_INVALID;
}

// In a DBCS string 0x4E2D is stored as the bytes 4E 2D and counts as one character. In other
// strings the high byte is dropped and only 2D is stored.
int ocharAppendChar(ochar* pochar, unsigned short usChar)
{
    OASSERT(pochar != nullptr);
    if (ocharIsDBCS(pochar)) {
        const unsigned char aucPair[2] = {static_cast<unsigned char>(usChar >> 8),
                                          static_cast<unsigned char>(usChar & 0xFF)};
        return _charAppendRaw(pochar, aucPair, 2, 1);
    }
    const unsigned char ucByte = static_cast<unsigned char>(usChar & 0xFF);
    return _charAppendRaw(pochar, &ucByte, 1, 1);
}

// Fills iBytes bytes with pad characters: two-byte ones, high byte first, for DBCS.
// An odd byte left over in a DBCS field gets the pad's low byte, so that no byte of
// the field keeps what was there before.
static void _charFill(unsigned char* puc, int iBytes, bool boDbcs, unsigned short usPad)
{
    const unsigned char ucLow = static_cast<unsigned char>(usPad & 0xFF);
    if (!boDbcs) {
        std::memset(puc, ucLow, static_cast<size_t>(iBytes));
        return;
    }
    const unsigned char ucHigh = static_cast<unsigned char>(usPad >> 8);
    int i = 0;
    // Needs two free bytes per round. With 5 bytes and the pad 0x0020 it writes 00 20 00 20, and
    // the last byte then gets 20.
    for (; i + 1 < iBytes; i += 2) {
        puc[i] = ucHigh;
        puc[i + 1] = ucLow;
    }
    if (i < iBytes) {
        puc[i] = ucLow;
    }
}

// Appends the source as a field of exactly iWidth bytes, cut or filled with the pad
// character by the target's class.
[[nodiscard]] static int _ocharCatFixed(ochar* pocharTarget, const ochar* pocharSource, int iWidth,
                                        unsigned short usPad)
{
    OASSERT(iWidth >= 0);
    bool boSingle = _charIsSingleByte(pocharTarget);
    if (!boSingle && !ocharIsDBCS(pocharTarget)) {
        OCHAR_ASSERT_TEXT("Unknown xBCS");
        // Reached where the assertion compiles to nothing; the target is still unchanged.
        return OCHAR_RC_INVALID;
    }
    int rc = _charSetBufferSize(pocharTarget, static_cast<int64_t>(pocharTarget->iSizeUsed) + iWidth);
    if (rc != 0) {
        return rc;
    }
    // The cut is made in bytes: a source of 8 bytes in a field of 5 gives its first 5, and one of
    // 3 bytes leaves 2 to be filled.
    int iCopied = pocharSource->iSizeUsed < iWidth ? pocharSource->iSizeUsed : iWidth;
    unsigned char* pucField = _charText(pocharTarget) + pocharTarget->iSizeUsed;
    if (iCopied > 0) {
        std::memmove(pucField, _charText(pocharSource), static_cast<size_t>(iCopied));
    }
    _charFill(pucField + iCopied, iWidth - iCopied, !boSingle, usPad);
    pocharTarget->iSizeUsed += iWidth;
    // The length is worked out anew from the total size, not added up, so the source's own
    // character count plays no part.
    _charSetLen(pocharTarget, boSingle ? pocharTarget->iSizeUsed : pocharTarget->iSizeUsed / 2);
    _charText(pocharTarget)[pocharTarget->iSizeUsed] = '\0';
    return 0;
}

// Bytes that remain of a string once its trailing pad characters are dropped.
// -1 for a string of no class.
static int _charStrippedBytes(const ochar* pochar, unsigned short usPad)
{
    int iBytes = pochar->iSizeUsed;
    if (iBytes == 0) {
        return 0;
    }
    const unsigned char* pucText = _charText(pochar);
    if (_charIsSingleByte(pochar)) {
        const unsigned char ucPad = static_cast<unsigned char>(usPad & 0xFF);
        // Only the low byte of the pad is compared. The bound on iBytes stops the loop when the
        // text is nothing but pads.
        while (iBytes > 0 && pucText[iBytes - 1] == ucPad) {
            --iBytes;
        }
        return iBytes;
    }
    if (ocharIsDBCS(pochar)) {
        OASSERT((iBytes % 2) == 0);
        const unsigned char ucHigh = static_cast<unsigned char>(usPad >> 8);
        const unsigned char ucLow = static_cast<unsigned char>(usPad & 0xFF);
        // Compares whole pairs, so a pad byte that is merely the second half of another character
        // is not stripped.
        while (iBytes >= 2 && pucText[iBytes - 2] == ucHigh && pucText[iBytes - 1] == ucLow) {
            iBytes -= 2;
        }
        return iBytes;
    }
    OCHAR_ASSERT_TEXT("Not supported");
    return -1;
}

// Returns the characters that remain. A return of 0 can mean an empty string, one made up of pads
// alone, or one of no class, which is left unchanged.
int ocharStrip(ochar* pochar, unsigned short usPad)
{
    OASSERT(pochar != nullptr);
    OASSERT(pochar->data.pcBuffer != nullptr);
    if (pochar->iSizeUsed == 0) {
        return 0;
    }
    int iBytes = _charStrippedBytes(pochar, usPad);
    if (iBytes < 0) {
        return 0;
    }
    // The same test order as in _charStrippedBytes, so that bytes and characters are counted by
    // one width.
    int iChars = ocharIsDBCS(pochar) && !_charIsSingleByte(pochar) ? iBytes / 2 : iBytes;
    pochar->iSizeUsed = iBytes;
    _charSetLen(pochar, iChars);
    _charText(pochar)[iBytes] = '\0';
    return iChars;
}

// One side of ocharConcatene: a field of the given width, or the text without its
// trailing pad characters. *pboEmpty tells whether a stripped text was empty.
[[nodiscard]] static int _charConcatOne(ochar* pocharTarget, const ochar* pochar, int iWidth, unsigned short usPad,
                                        bool* pboEmpty)
{
    *pboEmpty = false;
    if (iWidth != 0) {
        return _ocharCatFixed(pocharTarget, pochar, iWidth, usPad);
    }
    // Without width and pad the source is appended whole, trailing blanks included, and *pboEmpty
    // stays false even for an empty text.
    if (usPad == 0) {
        return ocharAppend(pocharTarget, pochar);
    }
    int iBytes = pochar->data.pcBuffer == nullptr ? 0 : _charStrippedBytes(pochar, usPad);
    // Also takes the -1 of a string of no class, which is then treated as empty.
    if (iBytes <= 0) {
        *pboEmpty = true;
        return 0;
    }
    int iChars = ocharIsDBCS(pochar) && !_charIsSingleByte(pochar) ? iBytes / 2 : iBytes;
    int rc = _charSetBufferSize(pocharTarget, static_cast<int64_t>(pocharTarget->iSizeUsed) + iBytes);
    if (rc != 0) {
        return rc;
    }
    // The source text is fetched after the growth, since it may be the target's own; the byte
    // count was fixed before it.
    return _charAppendRaw(pocharTarget, _charText(pochar), iBytes, iChars);
}

// Appends to what the target already holds. A width other than 0 requires a pad for that side. On
// a failure the parts appended so far stay in the target.
int ocharConcatene(ochar* pocharTarget, const ochar* pochar1, int iWidth1, unsigned short isPad1, const ochar* pochar2,
                   int iWidth2, unsigned short isPad2, unsigned short usSep)
{
    OASSERT(pocharTarget != nullptr);
    int rc = 0;
    if (pochar1 != nullptr) {
        if (iWidth1 != 0) {
            OASSERT(isPad1 != 0);
        }
        bool boEmpty = false;
        rc = _charConcatOne(pocharTarget, pochar1, iWidth1, isPad1, &boEmpty);
        if (rc != 0) {
            return rc;
        }
        // The separator follows the first side unless stripping left nothing of it. With pad ' '
        // and separator '.', "AB  " and "C" give "AB.C", while "    " and "C" give just "C". The
        // second side is not looked at here, so a separator can end the result.
        if (usSep != 0 && !boEmpty) {
            rc = ocharAppendChar(pocharTarget, usSep);
            if (rc != 0) {
                return rc;
            }
        }
    }
    if (pochar2 != nullptr) {
        if (iWidth2 != 0) {
            OASSERT(isPad2 != 0);
        }
        bool boEmpty = false;
        rc = _charConcatOne(pocharTarget, pochar2, iWidth2, isPad2, &boEmpty);
    }
    return rc;
}

// Returns the number of bytes copied, at most n. No zero byte is added, so the caller has to use
// the count.
int ocharCopyToChar(const ochar* pochar, void* pvTarget, int n)
{
    OASSERT(pochar != nullptr);
    if (n < 1 || pochar->iSizeUsed <= 0) {
        return 0;
    }
    OASSERT(pvTarget != nullptr);
    int iCount = n < pochar->iSizeUsed ? n : pochar->iSizeUsed;
    std::memcpy(pvTarget, _charText(pochar), static_cast<size_t>(iCount));
    return iCount;
}

// Fills the whole area either way: a longer text is cut to iWidth and reported as
// OCHAR_RC_AREA_TOO_SMALL, a shorter one is followed by pads.
int ocharCopyToCharFixed(const ochar* pochar, void* pvTarget, int iWidth, unsigned short usPad)
{
    OASSERT(pochar != nullptr);
    OASSERT(iWidth >= 0);
    OASSERT(pvTarget != nullptr || iWidth == 0);
    int rc = 0;
    int iCopied = pochar->iSizeUsed;
    if (iCopied > iWidth) {
        iCopied = iWidth;
        rc = OCHAR_RC_AREA_TOO_SMALL;
    }
    unsigned char* pucTarget = static_cast<unsigned char*>(pvTarget);
    if (iCopied > 0) {
        std::memcpy(pucTarget, _charText(pochar), static_cast<size_t>(iCopied));
    }
    _charFill(pucTarget + iCopied, iWidth - iCopied, ocharIsDBCS(pochar) && !_charIsSingleByte(pochar), usPad);
    return rc;
}

int ocharCopyToVarchar(const ochar* pochar, void* pvTarget, int iMax, unsigned short usFlags)
{
    OASSERT(pochar != nullptr);
    OASSERT(pvTarget != nullptr);
    unsigned char* pucTarget = static_cast<unsigned char*>(pvTarget);
    int iPrefix = (usFlags & OCHAR_F_REAL_LENGTH) != 0 ? pochar->iLen : pochar->iSizeUsed;
    // The length is compared whole: cut to 16 bits it could pass as small or
    // negative and let the text run past the caller's area.
    if (iPrefix > iMax || iPrefix > OCHAR_VARCHAR_MAX) {
        // A refused text leaves a prefix of 0, so the area reads as an empty varchar; even then
        // two bytes are written.
        pucTarget[0] = 0;
        pucTarget[1] = 0;
        return OCHAR_RC_AREA_TOO_SMALL;
    }
    // The prefix is stored high byte first whatever the machine's byte order: 300 becomes 01 2C.
    pucTarget[0] = static_cast<unsigned char>(iPrefix >> 8);
    pucTarget[1] = static_cast<unsigned char>(iPrefix & 0xFF);
    if (pochar->iSizeUsed > 0) {
        std::memcpy(pucTarget + 2, _charText(pochar), static_cast<size_t>(pochar->iSizeUsed));
    }
    return 0;
}

// Brings the text to exactly n characters. OCHAR_PAD_START works on the front and keeps the end of
// the text, OCHAR_PAD_END the reverse; if both are set, the start wins. With '*' and
// OCHAR_PAD_START, "abc" becomes "**abc" for 5 and "bc" for 2.
int ocharPad(ochar* pochar, int n, int iAction, unsigned short usPad)
{
    OASSERT(pochar != nullptr);
    OASSERT(n >= 0);
    bool boSingle = _charIsSingleByte(pochar);
    if (!boSingle && !ocharIsDBCS(pochar)) {
        OCHAR_ASSERT_TEXT("Unknown xBCS");
        return OCHAR_RC_INVALID;
    }
    if ((iAction & (OCHAR_PAD_START | OCHAR_PAD_END)) == 0) {
        OCHAR_ASSERT_TEXT("Unknown Action for ocharPad()");
        return OCHAR_RC_INVALID;
    }
    int iUnit = boSingle ? 1 : 2;
    // The products are formed in 64 bits, because twice a large n would overflow an int.
    int64_t lHave = static_cast<int64_t>(pochar->iLen) * iUnit;
    int64_t lWant = static_cast<int64_t>(n) * iUnit;
    if (lWant > lHave) {
        int rc = _charSetBufferSize(pochar, lWant);
        if (rc != 0) {
            return rc;
        }
    }
    size_t szHave = static_cast<size_t>(lHave);
    size_t szWant = static_cast<size_t>(lWant);
    unsigned char* pucText = _charText(pochar);
    if ((iAction & OCHAR_PAD_START) != 0) {
        if (szHave < szWant) {
            // The text moves before the pads are written, or they would overwrite its first bytes.
            // The two ranges can overlap, hence memmove.
            std::memmove(pucText + (szWant - szHave), pucText, szHave);
            _charFill(pucText, static_cast<int>(szWant - szHave), !boSingle, usPad);
        } else if (szHave > szWant) {
            std::memmove(pucText, pucText + (szHave - szWant), szWant);
        }
    } else if (szHave < szWant) {
        _charFill(pucText + szHave, static_cast<int>(szWant - szHave), !boSingle, usPad);
    }
    pochar->iSizeUsed = static_cast<int>(lWant);
    _charSetLen(pochar, n);
    pucText[szWant] = '\0';
    return 0;
}

// Compares unsigned byte values, not characters or a collating order, and returns -1, 0 or 1.
// Different CCSIDs are only traced; the comparison goes on.
int ocharCompare(const ochar* pochar1, const ochar* pochar2, unsigned short usPad)
{
    OASSERT(pochar1 != nullptr);
    OASSERT(pochar2 != nullptr);
    if (pochar1->usCCSID != pochar2->usCCSID && pochar1->usCCSID != OCHAR_CCSID_BIT_DATA &&
        pochar2->usCCSID != OCHAR_CCSID_BIT_DATA) {
        omsgsDebug("CCSID error : %d - %d\n", pochar1->usCCSID, pochar2->usCCSID);
    }
    const unsigned char* puc1 = _charTextOrNull(pochar1);
    const unsigned char* puc2 = _charTextOrNull(pochar2);
    // A string without a buffer compares like an empty one.
    int iBytes1 = puc1 == nullptr ? 0 : pochar1->iSizeUsed;
    int iBytes2 = puc2 == nullptr ? 0 : pochar2->iSizeUsed;
    int iCommon = iBytes1 < iBytes2 ? iBytes1 : iBytes2;
    for (int i = 0; i < iCommon; ++i) {
        if (puc1[i] != puc2[i]) {
            return puc1[i] < puc2[i] ? -1 : 1;
        }
    }
    if (iBytes1 == iBytes2) {
        return 0;
    }
    const unsigned char* pucTail = iBytes1 > iBytes2 ? puc1 : puc2;
    int iEnd = iBytes1 > iBytes2 ? iBytes1 : iBytes2;
    for (int i = iCommon; i < iEnd; ++i) {
        // A longer string equals the shorter one if its surplus is all pad bytes: "ab" and "ab  "
        // match with the pad 0x20. Any other byte makes the longer one the greater, even a byte
        // below the pad. A pad above 0xFF matches no byte, so then the longer string is greater.
        if (usPad > 0xFF || pucTail[i] != usPad) {
            return iBytes1 > iBytes2 ? 1 : -1;
        }
    }
    return 0;
}

// Returns a byte offset from 0, or -1. In a DBCS string a hit may be either half of a character.
int ocharChr(const ochar* pochar, char c)
{
    OASSERT(pochar != nullptr);
    const unsigned char* pucText = _charTextOrNull(pochar);
    if (pucText == nullptr || pochar->iSizeUsed <= 0) {
        return -1;
    }
    // The search is bounded by the size, so it also goes past zero bytes inside the text.
    const void* pvHit = std::memchr(pucText, static_cast<unsigned char>(c), static_cast<size_t>(pochar->iSizeUsed));
    return pvHit == nullptr ? -1 : static_cast<int>(static_cast<const unsigned char*>(pvHit) - pucText);
}

int ocharRChr(const ochar* pochar, char c)
{
    OASSERT(pochar != nullptr);
    const unsigned char* pucText = _charTextOrNull(pochar);
    if (pucText == nullptr) {
        return -1;
    }
    // An empty text starts at -1, so the loop does not run and the result is "not found".
    for (int i = pochar->iSizeUsed - 1; i >= 0; --i) {
        // The cast matters where char is signed: a c of 0xC1 would otherwise be negative and match
        // no byte.
        if (pucText[i] == static_cast<unsigned char>(c)) {
            return i;
        }
    }
    return -1;
}
