// The analysers of the lexer, one entry of alexAnalysers per lexeme class: the
// chain steps that hand a lexeme to a wider class, and the Analyse, AtEof and
// Extract procedures of numbers, strings, keywords, identifiers, operators and
// the rest. Lexeme texts are read in the stream itself; a lexeme allocates only
// the value it hands to the caller.
#include "olex.h"

#include "oassert.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "odecimal.h"
#include "olex_int.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostrdict.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

// Decides where a lexeme ends and what it is worth. The table at the end gives an analyser its
// three procedures: one for a further character, one for the end of the text and one that makes
// token and value. An answer of 0 asks for more and 1 ends the lexeme. A character that does not
// fit moves the lexeme to the next class on the chain, which carries on from the shared flags and
// counts without rereading the earlier characters. Extraction then checks the text again as a
// whole, because the character step accepts some forms that have no value.
OMSGS_MODULE("$OLEX", "$OLEXD");

// --- Chain steps -------------------------------------------------------------

static inline bool _olexIsUsable(const olex* plex, const olexAnalyser* plexAnalyser)
{
    // All bits of the mask must be enabled. A mask of 0, as in the error entry, passes in any
    // context.
    return (plex->plexContextCurrent->ulClassSet & plexAnalyser->ulMask) == plexAnalyser->ulMask;
}

// Follows the chain from sID to the first class the context enables. In a context with just the
// miscellaneous class, an integer goes through value and float and ends there. The table must not
// link the classes in a circle, or this loop would not end.
void _olexSetToAnalyser(olex* plex, int16_t sID)
{
    for (;;) {
        if (sID <= eLexW_ERROR || sID >= eLexW_MAX) {
            plex->plexAnalyser = &alexAnalysers[eLexW_ERROR];
            return;
        }
        const olexAnalyser* plexAnalyser = &alexAnalysers[sID];
        if (_olexIsUsable(plex, plexAnalyser)) {
            plex->plexAnalyser = plexAnalyser;
            return;
        }
        sID = plexAnalyser->sNextWorkingID;
    }
}

// Moves on without analysing anything, which the end-of-text procedures need because they have no
// current character to pass on.
void _olexSetToNextAnalyser(olex* plex)
{
    const olexAnalyser* plexAnalyser = plex->plexAnalyser;
    OASSERT(plexAnalyser != NULL);
    OASSERT(plexAnalyser->sNextWorkingID != eLexW_NOT_USED);
    _olexSetToAnalyser(plex, plexAnalyser != nullptr ? plexAnalyser->sNextWorkingID : eLexW_ERROR);
}

// Hands the current character to the new analyser, which sees it a second time; nothing is read
// from the stream. The new analyser may pass it on again, so its answer is the one to return.
int _olexSwitchToAnalyser(olex* plex, int16_t sID)
{
    _olexSetToAnalyser(plex, sID);
    return plex->plexAnalyser->procAnalyse(plex);
}

int _olexSwitchToNextAnalyser(olex* plex)
{
    _olexSetToNextAnalyser(plex);
    return plex->plexAnalyser->procAnalyse(plex);
}

// Ends the lexeme before the current character, which starts the next one.
static inline int _olexEndBefore(olex* plex)
{
    // The character was read already, so it must go back or the next lexeme would lose it.
    _olexUngetc(plex, plex->iCurChar);
    return 1;
}

static inline uint32_t _olexCurrentToken(const olex* plex)
{
    // The kind is taken from the analyser current at this moment, so a lexeme that moved to a
    // wider class gets the token of that class.
    return _olexBaseToken(plex, plex->plexAnalyser->ulLexemeKind);
}

// Records the error and returns the error token. olexGet sees the recorded error and replaces the
// value with the text of the lexeme.
static inline uint32_t _olexRefuse(olex* plex, uint32_t ulError)
{
    _olexSetError(plex, ulError);
    return _olexBaseToken(plex, eLexeme_ERROR);
}

static inline void _olexClearValue(olexValue* pvalue)
{
    if (pvalue != nullptr)
        pvalue->ll = 0;
}

// --- Common procedures -------------------------------------------------------

static int _olexAnalyse_Error(olex* plex)
{
    _olexSetError(plex, OLEX_RC_NO_ANALYSER);
    return 1;
}

static int _olexAtEof_Error(olex* plex)
{
    _olexSetError(plex, OLEX_RC_AT_EOF);
    return 1;
}

static int _olexAtEof_NoAction(olex*)
{
    // Without a closing character to wait for, the end of the text simply ends the lexeme.
    return 1;
}

// The lexeme's text as a string in the identifier CCSID.
static uint32_t _olexExtract_Lexeme(olex* plex, olexValue* pvalue)
{
    if (pvalue != nullptr) {
        int32_t iLength = 0;
        const unsigned char* pc = _olexText(plex, &iLength);
        pvalue->ll = 0;
        pvalue->pchar = _olexNewString(plex, pc, iLength, plex->usIdentCCSID);
    }
    return _olexCurrentToken(plex);
}

static uint32_t _olexExtract_LexWithID(olex* plex, olexValue* pvalue)
{
    _olexClearValue(pvalue);
    // The token was found earlier, by the dictionary lookup or as the id of the separator.
    return plex->ulToken;
}

static uint32_t _olexExtract_NoValue(olex* plex, olexValue* pvalue)
{
    _olexClearValue(pvalue);
    return _olexCurrentToken(plex);
}

// The end-of-text token is given once, where the context asks for it; then 0.
static uint32_t _olexExtract_Eof(olex* plex, olexValue* pvalue)
{
    _olexClearValue(pvalue);
    if ((plex->ulFlags & OLEX_F_EOF_GIVEN) == 0 &&
        ((plex->plexContextCurrent->ulClassSet & OLEX_OPT_KEEP_CASE) != 0 || (plex->ulFlags & OLEX_F_EOF_TOKEN) != 0)) {
        // olexGet clears this flag as soon as it reads a character again.
        plex->ulFlags |= OLEX_F_EOF_GIVEN;
        return _olexBaseToken(plex, eLexeme_EOF);
    }
    return 0;
}

// --- Numbers -----------------------------------------------------------------

int _olexAtoi(const char* pc, int32_t iLength, int32_t* piOut)
{
    int64_t llValue = 0;
    int iRc = _olexAtoll(pc, iLength, &llValue);
    // Reads in 64 bits and then checks the range, so 2147483648 is refused instead of wrapping. On
    // failure the output is left alone.
    if (iRc != 0 || llValue < INT32_MIN || llValue > INT32_MAX)
        return -1;
    *piOut = static_cast<int32_t>(llValue);
    return 0;
}

// Reads an optional sign and decimal digits; 0 means success, -1 another character or a value too
// large. A text without digits counts as 0, so the caller has to make sure there are some.
int _olexAtoll(const char* pc, int32_t iLength, int64_t* pllOut)
{
    bool boNegative = false;
    if (iLength > 0 && (pc[0] == '-' || pc[0] == '+')) {
        boNegative = pc[0] == '-';
        ++pc;
        --iLength;
    }
    // Accumulate the magnitude unsigned: the lowest value has no positive twin.
    const uint64_t ullLimit = boNegative ? 9223372036854775808ull : 9223372036854775807ull;
    uint64_t ullValue = 0;
    for (int32_t i = 0; i < iLength; ++i) {
        if (!_olexIsDigit(static_cast<unsigned char>(pc[i])))
            return -1;
        uint64_t ullDigit = static_cast<uint64_t>(pc[i] - '0');
        // Tests before multiplying, so nothing can wrap. At 922337203685477580 a further 7 gives a
        // limit of exactly that value and passes; an 8 gives 922337203685477579 and is refused,
        // unless the number is negative, where the limit is one higher.
        if (ullValue > (ullLimit - ullDigit) / 10)
            return -1;
        ullValue = ullValue * 10 + ullDigit;
    }
    *pllOut = boNegative ? static_cast<int64_t>(0 - ullValue) : static_cast<int64_t>(ullValue);
    return 0;
}

static int _olexAnalyse_Integer(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsDigit(c))
        return 0;
    // The point is tested before the separators because the same character may be both: with a
    // decimal comma, 1,2 goes on as one decimal.
    if (_olexIsDecimalPoint(plex))
        return _olexSwitchToAnalyser(plex, eLexW_DECIMAL);
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    // Letters arrive here. In 12E3 the E goes to the value class, which passes it on to float; in
    // 10K the value class keeps the K if it is enabled.
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAnalyse_Decimal(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsDigit(c))
        return 0;
    // The flag allows one point. It is shared with the float analyser, so a number that moves
    // there cannot gain a second one.
    if ((plex->ulAnalyseFlags & OLEX_A_POINT) == 0 && _olexIsDecimalPoint(plex)) {
        plex->ulAnalyseFlags |= OLEX_A_POINT;
        return 0;
    }
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    // An exponent, as in 1.5E3, makes the decimal a float.
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAnalyse_Float(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsDigit(c))
        return 0;
    if ((plex->ulAnalyseFlags & OLEX_A_POINT) == 0 && _olexIsDecimalPoint(plex)) {
        plex->ulAnalyseFlags |= OLEX_A_POINT;
        return 0;
    }
    // One exponent letter is accepted; a second one falls through to the tests below.
    if ((plex->ulAnalyseFlags & OLEX_A_EXPONENT) == 0 && (c == 'E' || c == 'e')) {
        plex->ulAnalyseFlags |= OLEX_A_EXPONENT;
        return 0;
    }
    // This has to precede the separator test, since a sign may also be an operator: 1E+5 is one
    // number, while in 1E5+2 the sign follows a digit and ends it.
    if ((c == '+' || c == '-') && (plex->iPrevChar == 'E' || plex->iPrevChar == 'e'))
        return 0;
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAnalyse_Value(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsDigit(c))
        return 0;
    if (_olexIsDecimalPoint(plex))
        return _olexSwitchToNextAnalyser(plex);
    if (_olexIsAlpha(c)) {
        // A letter must directly follow a digit, so 10KB becomes a miscellaneous lexeme at the B.
        if (!_olexIsDigit(plex->iPrevChar))
            return _olexSwitchToAnalyser(plex, eLexW_MISC);
        int u = _olexToUpper(c);
        // Digits after the unit still pass this step: 10K5 is refused later, when
        // _olexExtract_Value finds a K inside the number.
        if (u == 'K' || u == 'M' || u == 'G')
            return 0;
        return _olexSwitchToNextAnalyser(plex);
    }
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

// A number that does not fit goes on to the first wider class the context
// enables; refused only where that is the miscellaneous class or none.
static uint32_t _olexExtractWider(olex* plex, olexValue* pvalue, int16_t sWider, uint32_t ulError)
{
    // The analyser itself is changed, so the wider procedure reads the same text again and returns
    // the token of its own class.
    _olexSetToAnalyser(plex, sWider);
    int16_t sID = plex->plexAnalyser->sWorkingID;
    if (sID != eLexW_ERROR && sID != eLexW_MISC)
        return plex->plexAnalyser->procExtract(plex, pvalue);
    return _olexRefuse(plex, ulError);
}

[[nodiscard]] static uint32_t _olexExtract_Integer(olex* plex, olexValue* pvalue)
{
    int32_t iLength = 0;
    const char* pc = reinterpret_cast<const char*>(_olexText(plex, &iLength));
    int32_t iValue = 0;
    // 3000000000 exceeds 2147483647, so it goes on to the bigint class where that is enabled.
    if (_olexAtoi(pc, iLength, &iValue) != 0)
        return _olexExtractWider(plex, pvalue, eLexW_BIGINT, OLEX_RC_INTEGER);
    if (pvalue != nullptr) {
        pvalue->ll = 0;
        pvalue->i = iValue;
    }
    return _olexCurrentToken(plex);
}

[[nodiscard]] static uint32_t _olexExtract_Bigint(olex* plex, olexValue* pvalue)
{
    int32_t iLength = 0;
    const char* pc = reinterpret_cast<const char*>(_olexText(plex, &iLength));
    int64_t llValue = 0;
    // Past 64 bits the search starts at decimal, and the value keeps its digits there if that
    // class is enabled.
    if (_olexAtoll(pc, iLength, &llValue) != 0)
        return _olexExtractWider(plex, pvalue, eLexW_DECIMAL, OLEX_RC_BIGINT);
    if (pvalue != nullptr)
        pvalue->ll = llValue;
    return _olexCurrentToken(plex);
}

// Packs the text into a decimal: digits right-aligned two to a byte, the last
// digit in the high half of the last byte, the sign in its low half.
static bool _olexPackDecimal(const char* pc, int32_t iLength, unsigned char ucPoint, odec* pdec)
{
    unsigned char ucSign = 0x0C;
    if (iLength > 0 && (pc[0] == '-' || pc[0] == '+')) {
        // The low half of the last byte is X'C' for plus or no sign and X'D' for minus.
        ucSign = pc[0] == '-' ? 0x0D : 0x0C;
        ++pc;
        --iLength;
    }
    std::memset(pdec, 0, sizeof(odec));
    int iDigits = 0;
    int iScale = 0;
    bool boPoint = false;
    // Going from the right gives the digits their final place at once. For -12.5 the 5 goes to the
    // high half of byte 15, 2 and 1 make X'12' in byte 14, and the sign completes byte 15 as
    // X'5D'; precision is 3 and scale 1.
    for (int32_t i = iLength - 1; i >= 0; --i) {
        unsigned char uc = static_cast<unsigned char>(pc[i]);
        if (!boPoint && uc == ucPoint) {
            boPoint = true;
            // The digits seen so far are those to the right of the point, which is the scale.
            iScale = iDigits;
            continue;
        }
        // The 16 bytes have room for 31 digits beside the sign, and leading zeros count too. A
        // second point ends here as a non-digit.
        if (!_olexIsDigit(uc) || iDigits >= 31)
            return false;
        int iByte = (30 - iDigits) / 2;
        unsigned char ucDigit = static_cast<unsigned char>(uc - '0');
        pdec->aucValue[iByte] |= (iDigits % 2 == 0) ? static_cast<unsigned char>(ucDigit << 4) : ucDigit;
        ++iDigits;
    }
    pdec->aucValue[15] |= ucSign;
    pdec->ucPrecision = static_cast<uint8_t>(iDigits);
    pdec->ucScale = static_cast<uint8_t>(iScale);
    return true;
}

[[nodiscard]] static uint32_t _olexExtract_Decimal(olex* plex, olexValue* pvalue)
{
    int32_t iLength = 0;
    const char* pc = reinterpret_cast<const char*>(_olexText(plex, &iLength));
    odec dec;
    // The number is packed into a local first, so one that is refused allocates nothing.
    if (!_olexPackDecimal(pc, iLength, plex->plexContextCurrent->ucDecimalPoint, &dec))
        return _olexRefuse(plex, OLEX_RC_DECIMAL);
    if (pvalue != nullptr) {
        pvalue->ll = 0;
        pvalue->pdec = odecCreate();
        if (pvalue->pdec != nullptr)
            *pvalue->pdec = dec;
    }
    return _olexCurrentToken(plex);
}

double _olexStrtod(const char* pc, char** ppcEnd)
{
    // Numbers are read the same whatever the user's locale.
    static const locale_t locC = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // The locale object is made on the first call and kept for later ones. The program's own
    // locale is not changed.
    return strtod_l(pc, ppcEnd, locC);
}

[[nodiscard]] static uint32_t _olexExtract_Float(olex* plex, olexValue* pvalue)
{
    int32_t iLength = 0;
    const unsigned char* pc = _olexText(plex, &iLength);
    // strtod needs a terminated text, which the stream does not offer, so the lexeme is copied
    // with one byte more.
    if (!_olexReserveWork(plex, static_cast<int64_t>(iLength) + 1))
        return _olexRefuse(plex, OLEX_RC_FLOAT);
    char* pcText = plex->pcWork;
    std::memcpy(pcText, pc, static_cast<size_t>(iLength));
    pcText[iLength] = '\0';
    unsigned char ucPoint = plex->plexContextCurrent->ucDecimalPoint;
    // strtod in the C locale knows just the full stop, so another decimal point of the context is
    // replaced in the copy, not in the stream.
    if (ucPoint != '.' && ucPoint != 0) {
        for (int32_t i = 0; i < iLength; ++i) {
            if (static_cast<unsigned char>(pcText[i]) == ucPoint)
                pcText[i] = '.';
        }
    }
    char* pcEnd = nullptr;
    // strtod sets errno on failure but does not clear it on success, so an old ERANGE would be
    // taken for this number's.
    errno = 0;
    double d = _olexStrtod(pcText, &pcEnd);
    // The whole text must be used up: 1E5.3 passes the character step, but strtod stops at the
    // point. 1E999 is out of range and is refused as well.
    if (errno == ERANGE || pcEnd != pcText + iLength || iLength == 0)
        return _olexRefuse(plex, OLEX_RC_FLOAT);
    if (pvalue != nullptr)
        pvalue->d = d;
    return _olexCurrentToken(plex);
}

[[nodiscard]] static uint32_t _olexExtract_Value(olex* plex, olexValue* pvalue)
{
    int32_t iLength = 0;
    const char* pc = reinterpret_cast<const char*>(_olexText(plex, &iLength));
    int32_t iUnit = 0;
    if (iLength > 0 && _olexIsAlpha(static_cast<unsigned char>(pc[iLength - 1]))) {
        int u = _olexToUpper(static_cast<unsigned char>(pc[iLength - 1]));
        // The unit is returned as a code and not multiplied in: 10K gives unit 1 and value 10, and
        // a number without a letter has unit 0.
        iUnit = u == 'K' ? 1 : u == 'M' ? 2 : u == 'G' ? 3 : 0;
        --iLength;
    }
    int32_t iValue = 0;
    if (_olexAtoi(pc, iLength, &iValue) != 0)
        return _olexRefuse(plex, OLEX_RC_VALUE);
    if (pvalue != nullptr) {
        pvalue->unit.iUnit = iUnit;
        pvalue->unit.iValue = iValue;
    }
    return _olexCurrentToken(plex);
}

// --- Strings -----------------------------------------------------------------

// Issues an end-of-text message with the line and column where the lexeme starts.
static int _olexAtEofMessage(olex* plex, const char* pzcMessage, uint32_t ulError)
{
    int32_t iLine = 0, iColumn = 0;
    // The start is reported because the end would just show the last line of the text, far from
    // the quote left open.
    ostreamPosGetLC(&plex->posStart.streampos, &iLine, &iColumn);
    omsgsFMTEDO(pzcMessage, iLine, iColumn);
    _olexSetError(plex, ulError);
    return 1;
}

// Tells the string prefixes G, N, X, GX and UX from ordinary words. It waits for a quote after at
// most two letters, and passes the lexeme on when something else comes.
static int _olexAnalyse_SpecialString(olex* plex)
{
    int c = plex->iCurChar;
    if (c != '\'') {
        // iCharCount does not include the current character, so this lets in the second letter; a
        // third goes on to the keyword analyser.
        if (_olexIsAlpha(c) && plex->iCharCount < 2)
            return 0;
        return _olexSwitchToNextAnalyser(plex);
    }
    int32_t iLength = 0;
    const unsigned char* pc = _olexText(plex, &iLength);
    if (plex->iCharCount == 1) {
        int p = _olexToUpper(plex->iPrevChar);
        if (p == 'G' || p == 'N') {
            // The analyser is set but not run: the quote at hand is the opening one, and the
            // string analyser would take it for the closing one.
            _olexSetToAnalyser(plex, eLexW_GRAPHIC_STRING);
            return 0;
        }
        if (p == 'X') {
            _olexSetToAnalyser(plex, eLexW_HEXA_STRING);
            return 0;
        }
        return _olexSwitchToNextAnalyser(plex);
    }
    if (plex->iCharCount == 2 && iLength >= 2) {
        // The text still begins with both letters, while iPrevChar would hold just the second.
        int a = _olexToUpper(pc[0]);
        int b = _olexToUpper(pc[1]);
        if (a == 'G' && b == 'X') {
            _olexSetToAnalyser(plex, eLexW_GRAPHEXA_STRING);
            return 0;
        }
        if (a == 'U' && b == 'X') {
            _olexSetToAnalyser(plex, eLexW_UTF16_STRING);
            return 0;
        }
    }
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAtEof_SpecialString(olex* plex)
{
    // A word of one or two letters at the very end of the text is still a possible keyword or
    // identifier, so the next class decides.
    _olexSetToNextAnalyser(plex);
    return plex->plexAnalyser->procAtEof(plex);
}

// Scans a string or delimited name up to its closing quote. Whether a quote closes it shows at the
// character after it, so the end is found one character late and that character goes back.
static int _olexAnalyse_SbcsString(olex* plex)
{
    int c = plex->iCurChar;
    if (c == plex->iQuote) {
        // A doubled quote clears the flag again and the text goes on.
        plex->ulAnalyseFlags ^= OLEX_A_CLOSED;
        return 0;
    }
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0) {
        if (c == OLEX_SO && olexIsMixedSite(plex)) {
            plex->ulAnalyseFlags |= OLEX_A_DBCS;
            // The mixed analyser is handed this same shift-out and counts it, which brings the
            // count to 1.
            plex->iDbcsCount = 0;
            return _olexSwitchToNextAnalyser(plex);
        }
        return 0;
    }
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    // Something stuck to the closing quote, as in 'ab'c, makes the whole a miscellaneous lexeme.
    return _olexSwitchToAnalyser(plex, eLexW_MISC);
}

static int _olexAnalyse_MixedString(olex* plex)
{
    int c = plex->iCurChar;
    if ((plex->ulAnalyseFlags & OLEX_A_DBCS) != 0) {
        // The shift-out counts as byte 1: a shift-in on an even count closes the
        // stretch after whole double-byte characters. Quotes in it are data.
        plex->iDbcsCount++;
        if (c == OLEX_SI && plex->iDbcsCount % 2 == 0)
            plex->ulAnalyseFlags &= ~OLEX_A_DBCS;
        return 0;
    }
    if (c == plex->iQuote) {
        plex->ulAnalyseFlags ^= OLEX_A_CLOSED;
        return 0;
    }
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) != 0) {
        if (_olexIsSeparator(plex, c))
            return _olexEndBefore(plex);
        return _olexSwitchToAnalyser(plex, eLexW_MISC);
    }
    if (c == OLEX_SO && olexIsMixedSite(plex)) {
        plex->ulAnalyseFlags |= OLEX_A_DBCS;
        // Here the shift-out is not analysed a second time, so it is counted directly, to match
        // the state that _olexAnalyse_SbcsString hands over.
        plex->iDbcsCount = 1;
    }
    return 0;
}

static int _olexAnalyse_DbcsIdent(olex* plex)
{
    int c = plex->iCurChar;
    if ((plex->ulAnalyseFlags & OLEX_A_DBCS) != 0) {
        plex->iDbcsCount++;
        // Counting began after the shift-out, so the test is for odd: two bytes of one character,
        // then the shift-in as the third. A shift-in value on an even count is half of a
        // character.
        if (c == OLEX_SI && plex->iDbcsCount % 2 == 1)
            plex->ulAnalyseFlags &= ~OLEX_A_DBCS;
        return 0;
    }
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

// Graphic and hexadecimal strings cannot hold their quote: a quote closes them.
static int _olexAnalyse_GraphicString(olex* plex)
{
    int c = plex->iCurChar;
    // The opening quote was taken by _olexAnalyse_SpecialString, so the first quote seen here
    // closes the string.
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0) {
        if (c == '\'')
            plex->ulAnalyseFlags |= OLEX_A_CLOSED;
        return 0;
    }
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAnalyse_HexaString(olex* plex)
{
    // Scanning just looks for the quote; wrong digits are found at extraction, so that the whole
    // string is the offending text.
    return _olexAnalyse_GraphicString(plex);
}

static int _olexAnalyse_GraphexaString(olex* plex)
{
    return _olexAnalyse_GraphicString(plex);
}

static int _olexAnalyse_Utf16String(olex* plex)
{
    return _olexAnalyse_GraphicString(plex);
}

[[nodiscard]] static int _olexAtEof_Delimited(olex* plex)
{
    // The flag tells a name whose closing quote is the last character of the text from one that
    // was cut off.
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI200E, OLEX_RC_DELIMITED_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_String(olex* plex)
{
    // The open double-byte stretch is tested first, because a quote inside it is data and the
    // missing shift-in is the cause to report.
    if ((plex->ulAnalyseFlags & OLEX_A_DBCS) != 0)
        return _olexAtEofMessage(plex, VRKI201E, OLEX_RC_STRING_EOF);
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI200E, OLEX_RC_STRING_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_DbcsIdent(olex* plex)
{
    // There is no quote to close here; a stretch that was shifted back in ends the name properly.
    if ((plex->ulAnalyseFlags & OLEX_A_DBCS) != 0)
        return _olexAtEofMessage(plex, VRKI202E, OLEX_RC_DELIMITED_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_GraphicString(olex* plex)
{
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI203E, OLEX_RC_GRAPHIC_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_HexaString(olex* plex)
{
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI204E, OLEX_RC_HEXA_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_GraphexaString(olex* plex)
{
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI203E, OLEX_RC_HEXA_EOF);
    return 1;
}

[[nodiscard]] static int _olexAtEof_Utf16String(olex* plex)
{
    if ((plex->ulAnalyseFlags & OLEX_A_CLOSED) == 0)
        return _olexAtEofMessage(plex, VRKI205E, OLEX_RC_STRING_EOF);
    return 1;
}

// The text between the quotes, each doubled quote made one.
[[nodiscard]] static uint32_t _olexExtract_SbcsString(olex* plex, olexValue* pvalue)
{
    int32_t n = 0;
    const unsigned char* t = _olexText(plex, &n);
    if (n < 2 || t[n - 1] != t[0]) {
        _olexClearValue(pvalue);
        return _olexBaseToken(plex, eLexeme_ERROR);
    }
    if (pvalue != nullptr) {
        // Removing doubled quotes can just shorten the text, so its own length is enough room.
        if (!_olexReserveWork(plex, n))
            return _olexRefuse(plex, OLEX_RC_STRING_EOF);
        unsigned char q = t[0];
        int32_t iOut = 0;
        for (int32_t i = 1; i < n - 1; ++i) {
            // One quote is copied and its twin skipped. In 'it''s' the 7 characters give i, t, one
            // quote and s, so iOut ends at 4.
            plex->pcWork[iOut++] = static_cast<char>(t[i]);
            if (t[i] == q)
                ++i;
        }
        pvalue->ll = 0;
        pvalue->pchar = _olexNewString(plex, plex->pcWork, iOut, plex->usStringCCSID);
    }
    return _olexCurrentToken(plex);
}

// Like the plain string, but it must keep apart quotes that are data inside a double-byte stretch
// and quotes that are doubled outside one. Shift-out and shift-in stay in the value.
[[nodiscard]] static uint32_t _olexExtract_MixedString(olex* plex, olexValue* pvalue)
{
    int32_t n = 0;
    const unsigned char* t = _olexText(plex, &n);
    _olexClearValue(pvalue);
    if (n < 2 || t[n - 1] != t[0] || !_olexReserveWork(plex, n))
        return _olexRefuse(plex, OLEX_RC_STRING_EOF);
    unsigned char q = t[0];
    int32_t iOut = 0;
    bool boInRun = false;
    int32_t iRunBytes = 0;
    for (int32_t i = 1; i < n - 1; ++i) {
        unsigned char b = t[i];
        if (boInRun) {
            // iRunBytes counts from the byte after the shift-out, so here the stretch closes on an
            // even count, after whole characters.
            if (b == OLEX_SI && iRunBytes % 2 == 0)
                boInRun = false;
            else
                ++iRunBytes;
        } else if (b == q) {
            // A quote outside a stretch must have its twin before the closing quote; a single one
            // means that the text does not hold together.
            if (i + 1 >= n - 1 || t[i + 1] != q)
                return _olexRefuse(plex, OLEX_RC_STRING_EOF);
            ++i;
        } else if (b == OLEX_SO) {
            boInRun = true;
            iRunBytes = 0;
        }
        plex->pcWork[iOut++] = static_cast<char>(b);
    }
    // A stretch still open at the closing quote would leave the value without its shift-in.
    if (boInRun)
        return _olexRefuse(plex, OLEX_RC_STRING_EOF);
    if (pvalue != nullptr)
        pvalue->pchar = _olexNewString(plex, plex->pcWork, iOut, plex->usStringCCSID);
    return _olexCurrentToken(plex);
}

[[nodiscard]] static uint32_t _olexExtract_DbcsIdent(olex* plex, olexValue* pvalue)
{
    int32_t n = 0;
    const unsigned char* t = _olexText(plex, &n);
    _olexClearValue(pvalue);
    // Double-byte characters between the shift-out and the closing shift-in.
    for (int32_t i = 1; i + 1 < n - 1; i += 2) {
        // Refuses a name containing a double-byte blank. With 6 bytes in all, the pairs at 1 and 3
        // are compared, and the shift characters at 0 and 5 are left out.
        if (t[i] == 0x40 && t[i + 1] == 0x40)
            return _olexRefuse(plex, OLEX_RC_DBCS_BLANK);
    }
    // The value is the whole text, shift characters included.
    if (pvalue != nullptr)
        pvalue->pchar = _olexNewString(plex, t, n, plex->usStringCCSID);
    return _olexCurrentToken(plex);
}

[[nodiscard]] static uint32_t _olexExtract_GraphicString(olex* plex, olexValue* pvalue)
{
    int32_t n = 0;
    const unsigned char* t = _olexText(plex, &n);
    _olexClearValue(pvalue);
    // The shortest form is the prefix letter and two quotes, 3 bytes, and the opening quote is at
    // index 1.
    if (n < 3 || t[n - 1] != t[1])
        return _olexRefuse(plex, OLEX_RC_GRAPHIC);
    if (pvalue == nullptr)
        return _olexCurrentToken(plex);
    int32_t m = n - 3;
    // An empty string has nothing to convert, so it is created in the graphic CCSID directly.
    if (m == 0) {
        pvalue->pchar = _olexNewString(plex, t, 0, plex->usGraphicCCSID);
        return _olexCurrentToken(plex);
    }
    // The text is written in the mixed code page; a failed conversion leaves it
    // there, but one that memory failed marks the lexer, as a value not made does.
    ochar* pchar = _olexNewString(plex, t + 2, m, plex->usStringCCSID);
    if (pchar != nullptr && plex->usGraphicCCSID != 0 &&
        ocharConvert(pchar, plex->usGraphicCCSID) == OCHAR_RC_NO_MEMORY)
        plex->ulFlags |= OLEX_F_NO_MEMORY;
    pvalue->pchar = pchar;
    return _olexCurrentToken(plex);
}

// Packs the hexadecimal digits into the work buffer; false for a non-digit.
static bool _olexPackHexa(olex* plex, const unsigned char* pc, int32_t iDigits)
{
    if (!_olexReserveWork(plex, iDigits / 2 + 1))
        return false;
    // Digits are taken in pairs, so iDigits must be even; the caller's check against the group
    // size sees to that.
    for (int32_t i = 0; i < iDigits; i += 2) {
        int h = ocharHexDigit(pc[i]);
        int l = ocharHexDigit(pc[i + 1]);
        // Checked before the conversion, because _olexConvHexa does not report a wrong digit.
        if (h < 0 || l < 0)
            return false;
        plex->pcWork[i / 2] = static_cast<char>(_olexConvHexa(reinterpret_cast<const char*>(pc + i), 2));
    }
    return true;
}

// X'..', GX'..' and UX'..': the digits between the quotes, in groups of iGroup.
[[nodiscard]] static uint32_t _olexExtractHexa(olex* plex, olexValue* pvalue, int32_t iPrefix, int32_t iGroup,
                                               uint16_t usCCSID)
{
    int32_t n = 0;
    const unsigned char* t = _olexText(plex, &n);
    _olexClearValue(pvalue);
    // Takes off the prefix letters and both quotes: X'C1C2' has 7 bytes and prefix length 1, which
    // leaves 4 digits and 2 bytes of value.
    int32_t iDigits = n - iPrefix - 2;
    // The length is tested first, so that the quotes and digits are looked at just when the text
    // is long enough to have them.
    if (iDigits < 0 || t[n - 1] != t[iPrefix] || iDigits % iGroup != 0 ||
        !_olexPackHexa(plex, t + iPrefix + 1, iDigits))
        return _olexRefuse(plex, OLEX_RC_HEXA);
    if (pvalue != nullptr)
        pvalue->pchar = _olexNewString(plex, plex->pcWork, iDigits / 2, usCCSID);
    return _olexCurrentToken(plex);
}

[[nodiscard]] static uint32_t _olexExtract_HexaString(olex* plex, olexValue* pvalue)
{
    // Two digits make one byte, so an odd number of digits is refused.
    return _olexExtractHexa(plex, pvalue, 1, 2, OCHAR_CCSID_BIT_DATA);
}

[[nodiscard]] static uint32_t _olexExtract_GraphexaString(olex* plex, olexValue* pvalue)
{
    // Four digits make one double-byte character, so GX'42' is refused as half of one.
    return _olexExtractHexa(plex, pvalue, 2, 4, plex->usGraphicCCSID);
}

[[nodiscard]] static uint32_t _olexExtract_Utf16String(olex* plex, olexValue* pvalue)
{
    return _olexExtractHexa(plex, pvalue, 2, 4, 1200);
}

// --- Keywords, identifiers, operators ----------------------------------------

// The lexeme's text upper-cased (unless the context keeps case) into the work
// buffer after one byte left free for the prefix marker X'FF'.
static const char* _olexKeyText(olex* plex, int32_t* piLength)
{
    // The result points into the shared work buffer and holds until that is filled again. It is
    // not terminated, so the length goes with it.
    int32_t iLength = 0;
    const unsigned char* pc = _olexText(plex, &iLength);
    *piLength = iLength;
    if (!_olexReserveWork(plex, static_cast<int64_t>(iLength) + 5))
        return nullptr;
    // The caller reaches the marker at w - 1 and so can search for a prefix without copying again.
    plex->pcWork[0] = static_cast<char>(0xFF);
    std::memcpy(plex->pcWork + 1, pc, static_cast<size_t>(iLength));
    if ((plex->plexContextCurrent->ulClassSet & OLEX_OPT_KEEP_CASE) == 0)
        memupr(plex->pcWork + 1, iLength);
    return plex->pcWork + 1;
}

// A definition entry of the dictionary (never a prefix marker), or null.
static const olexLDef* _olexLookup(olex* plex, const char* pc, int32_t iLength)
{
    if (iLength <= 0)
        return nullptr;
    uintptr_t ulValue = ostrdictLoadFixed(plex->plexContextCurrent->pdict, pc, iLength);
    // 0 means no entry, and a prefix marker is not a definition either, so both give null.
    return ulValue > OLEX_PREFIX_MARKER ? reinterpret_cast<const olexLDef*>(ulValue) : nullptr;
}

static void _olexTakeEntry(olex* plex, const olexLDef* pdef)
{
    // The token goes to _olexExtract_LexWithID and the definition to olexGet, which applies its
    // context action.
    plex->ulToken = pdef->ulToken;
    plex->plexLDefPending = pdef;
}

// Declared ahead because the backtrack and the analyser call each other.
static int _olexAnalyse_Keyword(olex* plex);

// Back to the place after the first prefix character, or after the last prefix
// that followed a whole keyword, and analyse from there without prefixes.
static int _olexKeywordBacktrack(olex* plex)
{
    // With a single prefix the text goes back to a plain word and may be an identifier again,
    // which the flag would prevent.
    if (plex->iPrefixCount == 1)
        plex->ulAnalyseFlags &= ~OLEX_A_PREFIX;
    // The back position was saved at this depth of the same stack, so it is never deeper.
    (void)olexSetCurrentPos(plex, &plex->posBack);
    // The position alone is not enough: the analysers decide by these two characters, so they must
    // match the place gone back to.
    plex->iPrevChar = plex->iBackPrevChar;
    plex->iCurChar = plex->iBackCurChar;
    // Prefixes are switched off from here, otherwise the same one would be found again and the
    // lexer would go round in a circle. It also rules out a second backtrack.
    plex->iPrefixCount = -1;
    return _olexAnalyse_Keyword(plex);
}

// Reads a keyword, which may contain other characters than letters. With A-B defined, the hyphen
// in A-C is accepted as a prefix; when A-C turns out not to be a keyword, the lexer goes back to
// the hyphen and settles for A as a keyword or identifier.
static int _olexAnalyse_Keyword(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsGenLetter(c))
        return 0;
    int32_t n = 0;
    const char* w = _olexKeyText(plex, &n);
    // Without memory for the key no keyword can be found, and the text goes on to the next class.
    if (w == nullptr)
        return _olexSwitchToNextAnalyser(plex);
    const olexContext* pctx = plex->plexContextCurrent;

    // A blank or quote cannot continue a keyword, so it is not looked up as part of a prefix.
    if (!_olexIsImpliciteSeparator(plex, c) && plex->iPrefixCount >= 0) {
        omsgsDebug("Check for keyword '%.*s'\n", static_cast<int>(n), w);
        // The key starts at the marker byte and includes the current character, hence n + 1 bytes.
        uintptr_t ulValue = ostrdictLoadFixed(pctx->pdict, w - 1, n + 1);
        if (ulValue != 0) {
            // Only a prefix marker begins with X'FF'; anything else is a faulty definition.
            const void* plexLDef = reinterpret_cast<const void*>(ulValue);
            // The assertion text is the expression as written.
            // clang-format off
            OASSERT(plexLDef == (void *)1);
            // clang-format on
            omsgsDebug("   Found!\n");
            // Tells the identifier and pattern analysers that the text now holds a character they
            // do not accept.
            plex->ulAnalyseFlags |= OLEX_A_PREFIX;
            plex->iPrefixCount++;
            // Remembers the first prefix, and later ones where the text before this character is a
            // whole keyword, so that going back keeps the longest keyword passed so far.
            if (plex->iPrefixCount == 1 || _olexLookup(plex, w, n - 1) != nullptr) {
                olexGetCurrentPos(plex, &plex->posBack);
                plex->iBackPrevChar = plex->iPrevChar;
                plex->iBackCurChar = c;
            }
            return 0;
        }
    }
    if (_olexIsSeparator(plex, c)) {
        // The text includes the separator just read, so n - 1 leaves it out.
        const olexLDef* pdef = _olexLookup(plex, w, n - 1);
        if (pdef != nullptr) {
            _olexTakeEntry(plex, pdef);
            return _olexEndBefore(plex);
        }
        if (plex->iPrefixCount >= 1)
            return _olexKeywordBacktrack(plex);
        return _olexSwitchToNextAnalyser(plex);
    }
    // A percent sign inside a word makes it a pattern, where the context has patterns.
    if ((pctx->ulClassSet & OLEX_CLASS_REGEX) != 0 && c == '%')
        return _olexSwitchToAnalyser(plex, eLexW_REGEX);
    if (plex->iPrefixCount >= 1)
        return _olexKeywordBacktrack(plex);
    return _olexSwitchToNextAnalyser(plex);
}

// Serves keywords and operators. There is no current character at the end of the text, so the
// lookup takes all n bytes instead of n - 1.
static int _olexAtEof_LexWithID(olex* plex)
{
    int32_t n = 0;
    const char* w = _olexKeyText(plex, &n);
    const olexLDef* pdef = w != nullptr ? _olexLookup(plex, w, n) : nullptr;
    if (pdef != nullptr) {
        _olexTakeEntry(plex, pdef);
        return 1;
    }
    // Nothing to go back to: the next class has to say whether the text may end here. Operators
    // count no prefixes and so come this way.
    if (plex->iPrefixCount < 1) {
        _olexSetToNextAnalyser(plex);
        return plex->plexAnalyser->procAtEof(plex);
    }
    // The answer may be 0, and olexGet then reads on from the place gone back to.
    return _olexKeywordBacktrack(plex);
}

static int _olexAnalyse_Identifier(olex* plex)
{
    int c = plex->iCurChar;
    // A keyword attempt took in a character such as a hyphen, so the text cannot be an identifier.
    if ((plex->ulAnalyseFlags & OLEX_A_PREFIX) != 0)
        return _olexSwitchToNextAnalyser(plex);
    if (_olexIsGenLetter(c))
        return 0;
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

static int _olexAtEof_Identifier(olex* plex)
{
    if ((plex->ulAnalyseFlags & OLEX_A_PREFIX) == 0)
        return 1;
    // The same rule as for a further character: a text with a keyword prefix in it goes to the
    // next class.
    _olexSetToNextAnalyser(plex);
    return plex->plexAnalyser->procAtEof(plex);
}

static int _olexAnalyse_Regex(olex* plex)
{
    int c = plex->iCurChar;
    if ((plex->ulAnalyseFlags & OLEX_A_PREFIX) != 0)
        return _olexSwitchToNextAnalyser(plex);
    // The two wildcards join the letters, so a word such as AB%C stays in one piece.
    if (_olexIsGenLetter(c) || c == '%' || c == '_')
        return 0;
    if (_olexIsSeparator(plex, c))
        return _olexEndBefore(plex);
    return _olexSwitchToNextAnalyser(plex);
}

static uint32_t _olexExtract_Identifier(olex* plex, olexValue* pvalue)
{
    if (pvalue != nullptr) {
        int32_t iLength = 0;
        const unsigned char* pc = _olexText(plex, &iLength);
        pvalue->ll = 0;
        pvalue->pchar = _olexNewString(plex, pc, iLength, plex->usIdentCCSID);
        // The new string is changed in place, so the text in the stream keeps its case for
        // messages and for _olexGetLexeme.
        if (pvalue->pchar != nullptr && (plex->plexContextCurrent->ulClassSet & OLEX_OPT_KEEP_CASE) == 0)
            memupr(ocharGetBuffer(pvalue->pchar), iLength);
    }
    return _olexCurrentToken(plex);
}

// Operators are matched by the longest run of operator characters.
static int _olexAnalyse_Operator(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexContextIsOperator(plex, c))
        return 0;
    int32_t n = 0;
    const unsigned char* pc = _olexText(plex, &n);
    // The run is looked up as a whole and is not shortened: with < and - as operator characters,
    // <- must be defined itself, even if < is.
    const olexLDef* pdef = _olexLookup(plex, reinterpret_cast<const char*>(pc), n - 1);
    if (pdef != nullptr) {
        _olexTakeEntry(plex, pdef);
        return _olexEndBefore(plex);
    }
    // The character is pushed back once in all: here, unless the next analyser
    // already did.
    const unsigned char* pcBefore = plex->pstream->posCurrent.pc;
    int iAnswer = _olexSwitchToNextAnalyser(plex);
    if (plex->pstream->posCurrent.pc == pcBefore)
        _olexUngetc(plex, c);
    return iAnswer;
}

static int _olexAnalyse_Misc(olex* plex)
{
    // Takes whatever comes up to a separator, which makes it the catch-all that most chains end in
    // before the error entry.
    if (_olexIsSeparator(plex, plex->iCurChar))
        return _olexEndBefore(plex);
    return 0;
}

static uint32_t _olexExtract_Misc(olex* plex, olexValue* pvalue)
{
    return _olexExtract_Lexeme(plex, pvalue);
}

static int _olexAnalyse_Blanks(olex* plex)
{
    int c = plex->iCurChar;
    if (_olexIsSpace(c)) {
        // Where line ends are lexemes of their own, a run of blanks must not swallow one.
        if (ostreamIsEOL(plex->pstream) && (plex->plexContextCurrent->ulClassSet & OLEX_CLASS_EOL) != 0)
            return _olexEndBefore(plex);
        return 0;
    }
    return _olexEndBefore(plex);
}

static int _olexAnalyse_Eol(olex* plex)
{
    // The line feed was the first character, so the one at hand already belongs to the next
    // lexeme.
    return _olexEndBefore(plex);
}

// --- The table ---------------------------------------------------------------

const olexAnalyser alexAnalysers[eLexW_MAX] = {
    {_olexAnalyse_Error, _olexAtEof_Error, _olexExtract_Lexeme, 0, eLexW_ERROR, eLexW_NOT_USED, eLexeme_ERROR},
    {_olexAnalyse_Integer, _olexAtEof_NoAction, _olexExtract_Integer, OLEX_CLASS_INTEGER, eLexW_INTEGER, eLexW_VALUE,
     eLexeme_INTEGER},
    {_olexAnalyse_Integer, _olexAtEof_NoAction, _olexExtract_Bigint, OLEX_CLASS_BIGINT, eLexW_BIGINT, eLexW_VALUE,
     eLexeme_BIGINT},
    {_olexAnalyse_Decimal, _olexAtEof_NoAction, _olexExtract_Decimal, OLEX_CLASS_DECIMAL, eLexW_DECIMAL, eLexW_FLOAT,
     eLexeme_DECIMAL},
    {_olexAnalyse_Float, _olexAtEof_NoAction, _olexExtract_Float, OLEX_CLASS_FLOAT, eLexW_FLOAT, eLexW_MISC,
     eLexeme_FLOAT},
    {_olexAnalyse_Value, _olexAtEof_NoAction, _olexExtract_Value, OLEX_CLASS_VALUE, eLexW_VALUE, eLexW_FLOAT,
     eLexeme_VALUE},
    {_olexAnalyse_Error, _olexAtEof_Error, _olexExtract_LexWithID, OLEX_CLASS_SEPARATOR, eLexW_SEPARATOR, eLexW_MISC,
     eLexeme_SEPARATOR},
    {_olexAnalyse_Operator, _olexAtEof_LexWithID, _olexExtract_LexWithID, OLEX_CLASS_OPERATOR, eLexW_OPERATOR,
     eLexW_MISC, eLexeme_OPERATOR},
    {_olexAnalyse_SbcsString, _olexAtEof_Delimited, _olexExtract_SbcsString, OLEX_CLASS_DELIMITED, eLexW_DELIMITED_SBCS,
     eLexW_DELIMITED_MIXED, eLexeme_DELIMITED},
    {_olexAnalyse_MixedString, _olexAtEof_Delimited, _olexExtract_MixedString, OLEX_CLASS_DELIMITED,
     eLexW_DELIMITED_MIXED, eLexW_DELIMITED_REGEX, eLexeme_DELIMITED},
    {_olexAnalyse_DbcsIdent, _olexAtEof_DbcsIdent, _olexExtract_DbcsIdent, OLEX_CLASS_IDENTIFIER, eLexW_DBCS_IDENT,
     eLexW_MISC, eLexeme_IDENTIFIER},
    {_olexAnalyse_SbcsString, _olexAtEof_String, _olexExtract_SbcsString, OLEX_CLASS_STRING, eLexW_SBCS_STRING,
     eLexW_MIXED_STRING, eLexeme_STRING},
    {_olexAnalyse_MixedString, _olexAtEof_String, _olexExtract_MixedString, OLEX_CLASS_STRING, eLexW_MIXED_STRING,
     eLexW_QUOTED, eLexeme_STRING},
    {_olexAnalyse_GraphicString, _olexAtEof_GraphicString, _olexExtract_GraphicString, OLEX_CLASS_STRING,
     eLexW_GRAPHIC_STRING, eLexW_MISC, eLexeme_STRING},
    {_olexAnalyse_HexaString, _olexAtEof_HexaString, _olexExtract_HexaString, OLEX_CLASS_STRING, eLexW_HEXA_STRING,
     eLexW_MISC, eLexeme_STRING},
    {_olexAnalyse_GraphexaString, _olexAtEof_GraphexaString, _olexExtract_GraphexaString, OLEX_CLASS_STRING,
     eLexW_GRAPHEXA_STRING, eLexW_MISC, eLexeme_STRING},
    {_olexAnalyse_Utf16String, _olexAtEof_Utf16String, _olexExtract_Utf16String, OLEX_CLASS_STRING, eLexW_UTF16_STRING,
     eLexW_MISC, eLexeme_STRING},
    {_olexAnalyse_SpecialString, _olexAtEof_SpecialString, _olexExtract_Lexeme, OLEX_CLASS_STRING, eLexW_SPECIAL_STRING,
     eLexW_KEYWORD, eLexeme_ERROR},
    {_olexAnalyse_Keyword, _olexAtEof_LexWithID, _olexExtract_LexWithID, OLEX_CLASS_KEYWORD, eLexW_KEYWORD,
     eLexW_IDENTIFIER, eLexeme_KEYWORD},
    {_olexAnalyse_Identifier, _olexAtEof_Identifier, _olexExtract_Identifier, OLEX_CLASS_IDENTIFIER, eLexW_IDENTIFIER,
     eLexW_REGEX, eLexeme_IDENTIFIER},
    {_olexAnalyse_Blanks, _olexAtEof_NoAction, _olexExtract_Lexeme, OLEX_CLASS_BLANKS, eLexW_BLANKS, eLexW_MISC,
     eLexeme_BLANKS},
    {_olexAnalyse_Misc, _olexAtEof_NoAction, _olexExtract_Misc, OLEX_CLASS_MISC, eLexW_MISC, eLexW_ERROR, eLexeme_MISC},
    {_olexAnalyse_Regex, _olexAtEof_Identifier, _olexExtract_Identifier, OLEX_CLASS_REGEX, eLexW_REGEX, eLexW_MISC,
     eLexeme_REGEX},
    {_olexAnalyse_SbcsString, _olexAtEof_Delimited, _olexExtract_SbcsString, OLEX_CLASS_REGEX, eLexW_DELIMITED_REGEX,
     eLexW_DELIMITED_REGEX_MIXED, eLexeme_REGEX},
    {_olexAnalyse_MixedString, _olexAtEof_Delimited, _olexExtract_MixedString, OLEX_CLASS_DELIMITED,
     eLexW_DELIMITED_REGEX_MIXED, eLexW_MISC, eLexeme_REGEX},
    {_olexAnalyse_SbcsString, _olexAtEof_Delimited, _olexExtract_SbcsString, OLEX_CLASS_QUOTED, eLexW_QUOTED,
     eLexW_MISC, eLexeme_QUOTED},
    {_olexAnalyse_Eol, _olexAtEof_NoAction, _olexExtract_NoValue, OLEX_CLASS_EOL, eLexW_EOL, eLexW_BLANKS, eLexeme_EOL},
    {_olexAnalyse_Error, _olexAtEof_Error, _olexExtract_Eof, 0, eLexW_EOF, eLexW_ERROR, eLexeme_EOF},
};
