// Identifiers, hexadecimal packing, fixed fields, upper-casing and the re-flow of
// a control text into one line of lexemes (over the lexer, with a context that
// knows numbers, strings and identifiers only, so every other run of characters
// comes back as an error lexeme and is copied as it stands).
#include "ochar_sql.h"

#include "oassert.h"
#include "olex.h"
#include "omsgs.h"
#include "ostream.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

OMSGS_MODULE("$CHAR", "$CHARD");

static const unsigned char _ucSO = 0x0E;
static const unsigned char _ucSI = 0x0F;

// --- Letters and identifiers -------------------------------------------------

int ocharIsLetter(unsigned char uc)
{
    return (std::isalpha(uc) != 0 || uc == '#' || uc == '$' || uc == '@') ? 1 : 0;
}

int ocharIsGenLetter(unsigned char uc)
{
    return (ocharIsLetter(uc) != 0 || std::isdigit(uc) != 0 || uc == '_') ? 1 : 0;
}

int ocharIsOrdinaryIdent(const ochar* pochar)
{
    if (pochar == nullptr || pochar->data.pcBuffer == nullptr || pochar->iSizeUsed <= 0)
        return 0;
    if (!ocharIsSBCS(pochar) && !ocharIsVBCS(pochar))
        return 0;
    const unsigned char* pc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pochar));
    if (ocharIsLetter(pc[0]) == 0)
        return 0;
    for (int i = 1; i < pochar->iSizeUsed; ++i) {
        if (ocharIsGenLetter(pc[i]) == 0)
            return 0;
    }
    return 1;
}

int ocharBuildDelimited(ochar* pcharOut, const ochar* pocharIn, unsigned char ucQuote, int iShift)
{
    OASSERT(ocharIsSBCS(pcharOut) || ocharIsVBCS(pcharOut));
    ochar* pocharOut = pcharOut;
    if (pocharIn == nullptr || pocharIn->data.pcBuffer == nullptr || pocharIn->iSizeUsed <= 0)
        return 0;
    const unsigned char* pc = reinterpret_cast<const unsigned char*>(ocharGetBuffer(pocharIn));
    int n = pocharIn->iSizeUsed;
    if (ocharIsDBCS(pocharIn)) {
        int iAppended = 0;
        int iRc = 0;
        unsigned char acOpen[2] = {ucQuote, _ucSO};
        iRc |= ocharAppendFixedS(pocharOut, acOpen, 2);
        for (int i = 0; i < n; ++i) {
            if (iShift == 0 && pc[i] == ucQuote) {
                iRc |= ocharAppendFixedS(pocharOut, &pc[i], 1);
                ++iAppended;
            }
            iRc |= ocharAppendFixedS(pocharOut, &pc[i], 1);
            ++iAppended;
        }
        unsigned char acClose[2] = {_ucSI, ucQuote};
        iRc |= ocharAppendFixedS(pocharOut, acClose, 2);
        return iRc != 0 ? -1 : iAppended + 4;
    }
    // At most every byte doubled, plus the two quotes.
    unsigned char* pcBuilt = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) * 2 + 2));
    if (pcBuilt == nullptr)
        return -1;
    int iBuilt = 0;
    bool boInside = false;
    int iCount = 0;
    pcBuilt[iBuilt++] = ucQuote;
    for (int i = 0; i < n; ++i) {
        unsigned char b = pc[i];
        if (boInside)
            ++iCount;
        if (b == _ucSO) {
            if (!boInside && iShift != 0) {
                boInside = true;
                iCount = 0;
            }
        } else if (b == _ucSI) {
            // SI ends the stretch only on a character boundary.
            if (boInside && (iCount % 2) == 1)
                boInside = false;
        } else if (b == ucQuote && !boInside) {
            pcBuilt[iBuilt++] = ucQuote;
        }
        pcBuilt[iBuilt++] = b;
    }
    pcBuilt[iBuilt++] = ucQuote;
    int iRc = ocharAppendFixed(pocharOut, pcBuilt, iBuilt);
    std::free(pcBuilt);
    return iRc != 0 ? -1 : iBuilt;
}

int ocharBuildDelimitedIdent(ochar* pocharOut, const ochar* pocharIn, unsigned char ucQuote, int iShift)
{
    if (pocharIn == nullptr || pocharIn->data.pcBuffer == nullptr || pocharIn->iSizeUsed <= 0)
        return 0;
    ochar* pocharStripped = nullptr;
    const ochar* pocharUse = pocharIn;
    // A fixed 8-byte name (a catalog field) comes padded with blanks.
    if ((pocharIn->usFlags & OCHAR_F_VARCHAR) == 0 && pocharIn->iSizeUsed == 8) {
        pocharStripped = ocharClone(pocharIn);
        if (pocharStripped == nullptr)
            return -1;
        ocharStrip(pocharStripped, ' ');
        pocharUse = pocharStripped;
    }
    int iResult;
    if (ocharIsOrdinaryIdent(pocharUse) != 0) {
        iResult = pocharUse->iSizeUsed;
        if (ocharAppendFixedS(pocharOut, ocharGetBuffer(pocharUse), iResult) != 0)
            iResult = -1;
    } else {
        iResult = ocharBuildDelimited(pocharOut, pocharUse, ucQuote, iShift);
    }
    ocharDestroy(pocharStripped);
    return iResult;
}

// --- Hexadecimal packing -----------------------------------------------------

// Any other character counts as 0.
static unsigned _ocharHexDigit(unsigned char uc)
{
    int i = ocharHexDigit(uc);
    return i < 0 ? 0u : static_cast<unsigned>(i);
}

void ocharPack(ochar* pochar)
{
    OASSERT(ocharIsNotValid(pochar) == 0 && (ocharIsSBCS(pochar) || ocharIsFBD(pochar)));
    unsigned char* pc = reinterpret_cast<unsigned char*>(ocharGetBuffer(pochar));
    int n = pochar->iSizeUsed;
    int iOut = 0;
    int i = 0;
    for (; i < n - 1; i += 2)
        pc[iOut++] = static_cast<unsigned char>((_ocharHexDigit(pc[i]) << 4) | _ocharHexDigit(pc[i + 1]));
    if (i < n)
        pc[iOut++] = static_cast<unsigned char>(_ocharHexDigit(pc[i]) << 4);
    pc[iOut] = 0;
    pochar->iSizeUsed = iOut;
    pochar->iLen = iOut;
    if ((pochar->usFlags & OCHAR_F_VARCHAR) != 0) {
        // The prefix before the text counts bytes (one byte per character here).
        pc[-2] = static_cast<unsigned char>(iOut >> 8);
        pc[-1] = static_cast<unsigned char>(iOut);
    }
}

// --- Fixed fields ------------------------------------------------------------

int ocharStripF2C(const char* pcField, char* pcOut, int n)
{
    // A negative width is an empty field, never a place before the output.
    int iLength = n > 0 ? n : 0;
    while (iLength > 0 && (pcField[iLength - 1] == ' ' || pcField[iLength - 1] == '\0'))
        --iLength;
    if (pcOut != pcField)
        std::memmove(pcOut, pcField, static_cast<size_t>(iLength));
    pcOut[iLength] = '\0';
    return iLength;
}

void ocharC2F(const char* pzcText, char* pcField, int n, char cPad, int iTerminate)
{
    if (n < 0)
        n = 0;
    int i = 0;
    for (; i < n && pzcText[i] != '\0'; ++i)
        pcField[i] = pzcText[i];
    for (; i < n; ++i)
        pcField[i] = cPad;
    if (iTerminate != 0)
        pcField[n] = '\0';
}

void ocharLong2F(int32_t lValue, char* pcField, int n, char cPad, int iTerminate)
{
    if (n <= 0) {
        if (iTerminate != 0)
            pcField[0] = '\0';
        return;
    }
    int iFirst = 0;
    // Unsigned, so that the lowest 32-bit value has a magnitude too.
    uint32_t ulMagnitude = static_cast<uint32_t>(lValue);
    if (lValue < 0) {
        pcField[0] = '-';
        iFirst = 1;
        ulMagnitude = 0u - ulMagnitude;
    }
    for (int i = n - 1; i >= iFirst; --i) {
        pcField[i] = static_cast<char>('0' + ulMagnitude % 10);
        ulMagnitude /= 10;
    }
    // Padding stops at the first other character: a negative value keeps its
    // zeros behind the sign.
    if (cPad != '0') {
        for (int i = 0; i < n - 1 && pcField[i] == '0'; ++i)
            pcField[i] = cPad;
    }
    if (iTerminate != 0)
        pcField[n] = '\0';
}

int32_t ocharF2Long(const char* pcField, int n)
{
    int i = 0;
    bool boNegative = false;
    if (n > 0 && pcField[0] == '-') {
        boNegative = true;
        i = 1;
    }
    // Wrapping arithmetic: a field too long for 32 bits must not be undefined.
    uint32_t ulValue = 0;
    for (; i < n; ++i)
        ulValue = ulValue * 10u + (static_cast<unsigned char>(pcField[i]) & 0x0Fu);
    if (boNegative)
        ulValue = 0u - ulValue;
    return static_cast<int32_t>(ulValue);
}

// --- Upper-casing ------------------------------------------------------------

void memupr(void* pv, int n)
{
    unsigned char* pc = static_cast<unsigned char*>(pv);
    for (int i = 0; i < n; ++i)
        pc[i] = static_cast<unsigned char>(std::toupper(pc[i]));
}

// --- Control-text re-flow ----------------------------------------------------

enum : uint32_t
{
    SYSIN_INTEGER = 201,
    SYSIN_DECIMAL = 202,
    SYSIN_FLOAT = 203,
    SYSIN_STRING = 204,
    SYSIN_DELIMITED = 205,
    SYSIN_IDENTIFIER = 206,
    SYSIN_OTHER = 208,
};
static const uint16_t SYSIN_CTX = 1;

static const olexLDef _contextLDefSYSIN_CTX[] = {
    {SYSIN_INTEGER, OLEX_KIND_CLASS | eLexeme_INTEGER, nullptr},
    {SYSIN_DECIMAL, OLEX_KIND_CLASS | eLexeme_DECIMAL, nullptr},
    {SYSIN_FLOAT, OLEX_KIND_CLASS | eLexeme_FLOAT, nullptr},
    {SYSIN_STRING, OLEX_KIND_CLASS | eLexeme_STRING, nullptr},
    {SYSIN_DELIMITED, OLEX_KIND_CLASS | eLexeme_DELIMITED, nullptr},
    {SYSIN_IDENTIFIER, OLEX_KIND_CLASS | eLexeme_IDENTIFIER, nullptr},
    {SYSIN_OTHER, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr},
    {0, 0, nullptr},
};
static const olexContextDef _contextDefSYSIN_CTX = {
    SYSIN_CTX,
    0,
    OLEX_CLASS_INTEGER | OLEX_CLASS_DECIMAL | OLEX_CLASS_FLOAT | OLEX_CLASS_STRING | OLEX_CLASS_DELIMITED |
        OLEX_CLASS_IDENTIFIER,
    0,
    0,
    0,
    0,
    _contextLDefSYSIN_CTX,
};
static const olexContextDef* const aplexContextDefSysin[] = {&_contextDefSYSIN_CTX, nullptr};

int ocharFormatSysin(const ochar* pocharIn, ochar* pocharOut, unsigned char ucStringQuote, unsigned char ucIdentQuote,
                     unsigned char ucDecimalPoint, uint16_t usSBCS, uint16_t usMixed, uint16_t usDBCS,
                     uint32_t ulIdentFlag)
{
    OASSERT(pocharIn != nullptr && pocharOut != nullptr);
    if (pocharIn == nullptr || pocharOut == nullptr)
        return OCHAR_RC_NO_INPUT;
    olex* plex = olexCreate();
    if (plex == nullptr)
        return OCHAR_RC_NO_MEMORY;
    int iRc = static_cast<int>(olexInit(plex, aplexContextDefSysin, ucStringQuote, ucIdentQuote, ucDecimalPoint, usSBCS,
                                        usMixed, usDBCS, ulIdentFlag));
    if (iRc != 0) {
        olexDestroy(plex);
        return iRc;
    }
    const char* pcText = pocharIn->data.pcBuffer != nullptr ? ocharGetBuffer(pocharIn) : nullptr;
    ostream* pstream = ostreamCreateFromBuffer(pcText, pcText != nullptr ? pocharIn->iSizeUsed : 0);
    if (pstream == nullptr) {
        olexDestroy(plex);
        return OCHAR_RC_NO_MEMORY;
    }
    olexSetStream(plex, pstream);
    olexSetCurrentContext(plex, SYSIN_CTX);

    // No value cell: the re-flow copies the text itself, so a lexeme costs no
    // allocation here.
    olexLocation loc;
    uint32_t ulToken;
    while ((ulToken = olexGet(nullptr, &loc, plex)) != 0) {
        omsgsDebug("Lexeme: %d at (%d,%d) -> (%d,%d)\n", static_cast<int>(ulToken), loc.first_column, loc.first_line,
                   loc.last_line, loc.last_column);
        if (ulToken < SYSIN_INTEGER || ulToken > SYSIN_OTHER)
            continue;
        // The lexeme's own start and end: a position rebuilt from a line and
        // column stops at the last byte of the text, which would cut the last
        // character of a lexeme that ends the text.
        const ostreamPos* pposStart = &plex->posStart.streampos;
        const ostreamPos* pposEnd = &plex->posEnd.streampos;
        int32_t iCount = ostreamPosCharDistance(pposStart, pposEnd);
        if (iCount < 1) {
            iRc |= ocharAppendFixedS(pocharOut, " ", 1);
            continue;
        }
        iRc |= ocharAppendFixed(pocharOut, pposStart->pc, iCount);
        // Any blank the lexer skipped after the lexeme stands for one blank: a tab
        // or the carriage return of a CRLF line must not glue two words together.
        if (pposEnd->pc < pstream->posEnd.pc) {
            unsigned char ucNext = *pposEnd->pc;
            if (ucNext == ' ' || (ucNext >= 0x09 && ucNext <= 0x0D))
                iRc |= ocharAppendFixedS(pocharOut, " ", 1);
        }
    }
    ostreamDestroy(pstream);
    olexDestroy(plex);
    // A text cut short by a failed append is no reflowed text.
    return iRc != 0 ? OCHAR_RC_NO_MEMORY : 0;
}
