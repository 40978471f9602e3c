// The parser binding. Source texts are cut out of the stream by the
// locations the lexer gives, which for a sub-stream are in the terms of the
// whole text, so a nested parse reports lines of the control file.
#include "oyacc.h"

#include "oassert.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "ocnvft.h"
#include "ofail.h"
#include "olex.h"
#include "omsgs.h"
#include "omsgs_table.h"
#include "ostream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string_view>

// Binds a parse to its input: oyaccInit clears the binding, records stream and defaults and sets a
// new lexer over the stream, and the other makers go through it. The two bits of ulOwner decide
// what oyaccDelete releases, so each maker sets them after oyaccInit has zeroed them. The extract
// functions turn lexer locations into stream positions and copy the text between them. The message
// helpers oyaccItemText, oyaccLineText and oyaccCaret instead read the root stream's bytes
// directly into a buffer of the caller's.
uint32_t oyaccInit(oyacc* pyacc, oyaccLexParam* plexParam, const olexContextDef* const* pplexDefs, ostream* pstream)
{
    OASSERT(pyacc != nullptr);
    OASSERT(plexParam != nullptr);
    OASSERT(pstream != nullptr);
    // Nothing held before is released, so a binding in use must go through oyaccDelete first. Zero
    // in ulOwner means that the binding owns both the stream and the parameter block.
    std::memset(pyacc, 0, sizeof(*pyacc));
    // Stored before the lexer is made, so that after a failure oyaccDelete still finds what it has
    // to release.
    pyacc->pstream = pstream;
    pyacc->plexParam = plexParam;
    pyacc->plex = olexCreate();
    if (pyacc->plex == nullptr)
        return orcNoMemory(OYACC_RC_NO_MEMORY, "PREPARING THE PARSER");
    olexSetStream(pyacc->plex, pstream);
    // The lexer fails only where its tables cannot be had.
    uint32_t ulRc =
        olexInit(pyacc->plex, pplexDefs, plexParam->ucStringQuote, plexParam->ucIdentQuote, plexParam->ucDecimalPoint,
                 plexParam->usSbcs, plexParam->usMixed, plexParam->usDbcs, plexParam->ulLexFlags);
    return ulRc == 0 ? 0 : orcNoMemory(ulRc, "PREPARING THE PARSER");
}

uint32_t oyaccInitItemized(oyacc* pyacc, const olexContextDef* const* pplexDefs, ostream* pstream,
                           unsigned char ucStringQuote, unsigned char ucIdentQuote, unsigned char ucDecimalPoint,
                           uint16_t usSbcs, uint16_t usMixed, uint16_t usDbcs, uint32_t ulLexFlags)
{
    oyaccLexParam* plexParam = static_cast<oyaccLexParam*>(std::calloc(1, sizeof(oyaccLexParam)));
    if (plexParam == nullptr) {
        // The binding is left cleared but holding the stream, with no owner bit set, so that
        // oyaccDelete can release the stream after this failure too.
        std::memset(pyacc, 0, sizeof(*pyacc));
        pyacc->pstream = pstream;
        return orcNoMemory(OYACC_RC_NO_MEMORY, "PREPARING THE PARSER");
    }
    plexParam->usSbcs = usSbcs;
    plexParam->usMixed = usMixed;
    plexParam->usDbcs = usDbcs;
    plexParam->ucStringQuote = ucStringQuote;
    plexParam->ucIdentQuote = ucIdentQuote;
    plexParam->ucDecimalPoint = ucDecimalPoint;
    plexParam->ulLexFlags = ulLexFlags;
    // ulOwner stays 0 here, which makes the block allocated above the binding's own; oyaccDelete
    // frees it.
    return oyaccInit(pyacc, plexParam, pplexDefs, pstream);
}

oyacc* oyaccCreate(oyaccLexParam* plexParam, const olexContextDef* const* pplexDefs, ostream* pstream)
{
    oyacc* pyacc = static_cast<oyacc*>(std::calloc(1, sizeof(oyacc)));
    if (pyacc == nullptr)
        return nullptr;
    if (oyaccInit(pyacc, plexParam, pplexDefs, pstream) != 0) {
        // Only the lexer and the binding go. oyaccDelete would not do here: with ulOwner still 0
        // it would also release the stream and the parameter block, which are the caller's.
        olexDestroy(pyacc->plex);
        std::free(pyacc);
        return nullptr;
    }
    // The block belongs to the caller: only a block made by oyaccInitItemized
    // is freed with its binding.
    pyacc->ulOwner |= OYACC_OWN_PARAM_SHARED;
    return pyacc;
}

// The nested binding points at the model's parameter block, so the model must outlive it; when it
// reads the model's stream, that holds for the stream as well.
uint32_t oyaccInitFromYacc(oyacc* pyacc, oyacc* pyaccModel, ostream* pstream, const olexContextDef* const* pplexDefs)
{
    OASSERT(pyaccModel != nullptr);
    OASSERT(pyaccModel->plexParam != nullptr);
    uint32_t ulOwner = OYACC_OWN_PARAM_SHARED;
    if (pstream == nullptr) {
        pstream = pyaccModel->pstream;
        ulOwner |= OYACC_OWN_STREAM_SHARED;
    }
    uint32_t ulRc = oyaccInit(pyacc, pyaccModel->plexParam, pplexDefs, pstream);
    // Set after oyaccInit, whose clearing would wipe it, and set on failure too, so that
    // oyaccDelete on a half-made binding leaves the model's block and stream alone.
    pyacc->ulOwner = ulOwner;
    return ulRc;
}

void oyaccDelete(oyacc* pyacc)
{
    OASSERT(pyacc != nullptr);
    // The lexer was set over the stream, so it goes before the stream does. The oyacc structure
    // itself is not freed, and the pointers are nulled as their targets go.
    olexDestroy(pyacc->plex);
    pyacc->plex = nullptr;
    if ((pyacc->ulOwner & OYACC_OWN_STREAM_SHARED) == 0)
        ostreamDestroy(pyacc->pstream);
    pyacc->pstream = nullptr;
    if ((pyacc->ulOwner & OYACC_OWN_PARAM_SHARED) == 0)
        std::free(pyacc->plexParam);
    pyacc->plexParam = nullptr;
}

void oyaccSetUnsuported(oyacc* pyacc, int boOn)
{
    if (boOn)
        pyacc->ulFlags |= OYACC_F_UNSUPPORTED;
    else
        pyacc->ulFlags &= ~OYACC_F_UNSUPPORTED;
}

int oyaccIsUnsuported(const oyacc* pyacc)
{
    return (pyacc->ulFlags & OYACC_F_UNSUPPORTED) != 0;
}

void oyaccSetNoMemory(oyacc* pyacc)
{
    // Tested before the flag is set below; that order gives one message however many actions run
    // out of memory.
    if ((pyacc->ulFlags & OYACC_F_NO_MEMORY) == 0)
        omsgsFMTEDO(vrk0666f, "NO MORE MEMORY WHILE PARSING A STATEMENT");
    pyacc->ulFlags |= OYACC_F_NO_MEMORY;
    // Raises only: a code of 4 becomes 8, one of 12 stays.
    if (pyacc->iMaxRc < 8)
        pyacc->iMaxRc = 8;
}

int oyaccIsNoMemory(const oyacc* pyacc)
{
    return (pyacc->ulFlags & OYACC_F_NO_MEMORY) != 0;
}

// Positions of the first line and column of A and the last of B on the
// binding's stream; the character distance between them.
static int32_t _yaccSpan(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB, ostreamPos* pposFrom,
                         ostreamPos* pposTo)
{
    OASSERT(pyacc != nullptr && pyacc->pstream != nullptr);
    ostreamPosInit(pposFrom, pyacc->pstream, plocA->first_line, plocA->first_column);
    ostreamPosInit(pposTo, pyacc->pstream, plocB->last_line, plocB->last_column);
    return ostreamPosCharDistance(pposFrom, pposTo);
}

static ochar* _yaccExtract(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB)
{
    ostreamPos posFrom;
    ostreamPos posTo;
    int32_t iLen = _yaccSpan(pyacc, plocA, plocB, &posFrom, &posTo);
    uint16_t usCcsid = pyacc->plexParam->usSbcs;
    // An empty or backward span still yields one blank, so callers get a string and not null; null
    // is left for failure.
    if (iLen < 1)
        return ocharCreateFromFixed(" ", 1, usCcsid);
    char* pc = ostreamPosExtractBuffer(&posFrom, iLen);
    if (pc == nullptr)
        return nullptr;
    // One more than the text, for the blank appended after it.
    ochar* pchar = ocharCreate(iLen + 1, usCcsid);
    if (pchar != nullptr && (ocharAppendFixedS(pchar, pc, iLen) != 0 || ocharAppendFixedS(pchar, " ", 1) != 0)) {
        ocharDestroy(pchar);
        pchar = nullptr;
    }
    std::free(pc);
    return pchar;
}

ochar* oyaccExtractRuleString(oyacc* pyacc, const olexLocation* ploc)
{
    return _yaccExtract(pyacc, ploc, ploc);
}

ochar* oyaccExtractRulesString(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB)
{
    return _yaccExtract(pyacc, plocA, plocB);
}

ostream* oyaccCreateSubStream(oyacc* pyacc, const olexLocation* plocA, const olexLocation* plocB)
{
    ostreamPos posFrom;
    ostreamPos posTo;
    // Called for the two positions alone; the distance is not needed.
    _yaccSpan(pyacc, plocA, plocB, &posFrom, &posTo);
    return ostreamCreateSubStream(pyacc->pstream, &posFrom, &posTo);
}

// Line iLine (from 1) of the root stream's bytes, without its line end; false
// when the text has no such line.
static bool _yaccRootLine(const oyacc* pyacc, int32_t iLine, std::string_view* pline)
{
    // A sub-stream keeps its root in pstreamRef; a stream without one is its own root.
    const ostream* pstream = pyacc->pstream;
    if (pstream != nullptr && pstream->pstreamRef != nullptr)
        pstream = pstream->pstreamRef;
    if (pstream == nullptr || pstream->pcBuffer == nullptr || iLine < 1)
        return false;
    std::string_view text(reinterpret_cast<const char*>(pstream->pcBuffer), static_cast<size_t>(pstream->iBufferSize));
    size_t ulStart = 0;
    for (int32_t i = 1; i < iLine; i++) {
        ulStart = text.find('\n', ulStart);
        if (ulStart == std::string_view::npos)
            return false;
        ulStart++;
    }
    // On a last line without a line end, find gives npos and the huge count is clamped by substr
    // to the rest of the text.
    std::string_view line = text.substr(ulStart, text.find('\n', ulStart) - ulStart);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    *pline = line;
    return true;
}

// Read from the root's bytes, since the places are the root's lines and
// columns whether the parse reads a window or the whole text; no allocation,
// so that a message can still quote the item when memory has run out.
size_t oyaccItemText(const oyacc* pyacc, int32_t iFirstLine, int32_t iFirstColumn, int32_t iLastLine,
                     int32_t iLastColumn, char* pcOut, size_t ulOut)
{
    constexpr size_t ulShown = 60;
    if (ulOut == 0)
        return 0;
    pcOut[0] = '\0';
    std::string_view line;
    if (iFirstColumn < 1 || !_yaccRootLine(pyacc, iFirstLine, &line))
        return 0;
    if (static_cast<size_t>(iFirstColumn) > line.size())
        return 0;
    // Columns count from 1, so column 5 drops four bytes.
    line.remove_prefix(static_cast<size_t>(iFirstColumn) - 1);
    // An item that ends on another line shows the rest of its first line and counts as cut, which
    // brings the dots.
    bool boCut = iLastLine != iFirstLine;
    if (!boCut && iLastColumn <= iFirstColumn)
        return 0;
    // The last column lies past the item: columns 5 to 9 keep 4 bytes.
    if (!boCut && static_cast<size_t>(iLastColumn - iFirstColumn) < line.size())
        line = line.substr(0, static_cast<size_t>(iLastColumn - iFirstColumn));
    if (line.size() > ulShown) {
        line = line.substr(0, ulShown);
        boCut = true;
    }
    // Room is kept for the terminator and, when cut, for the dots. With ulOut 64, an 80-byte item
    // gives 60 bytes, three dots and the terminator, exactly 64.
    size_t ulLen = std::min(line.size(), ulOut - 1 - (boCut ? std::min<size_t>(3, ulOut - 1) : 0));
    // The cast keeps bytes from 0x80 up from comparing as negative and turning into blanks.
    for (size_t i = 0; i < ulLen; i++)
        pcOut[i] = static_cast<unsigned char>(line[i]) < 0x20 ? ' ' : line[i];
    if (boCut)
        for (size_t i = 0; i < 3 && ulLen + 1 < ulOut; i++)
            pcOut[ulLen++] = '.';
    pcOut[ulLen] = '\0';
    return ulLen;
}

size_t oyaccLineText(const oyacc* pyacc, int32_t iLine, char* pcOut, size_t ulOut)
{
    if (ulOut == 0)
        return 0;
    pcOut[0] = '\0';
    std::string_view line;
    if (!_yaccRootLine(pyacc, iLine, &line))
        return 0;
    size_t ulLen = std::min(line.size(), ulOut - 1);
    for (size_t i = 0; i < ulLen; i++)
        pcOut[i] = static_cast<unsigned char>(line[i]) < 0x20 && line[i] != '\t' ? ' ' : line[i];
    pcOut[ulLen] = '\0';
    return ulLen;
}

size_t oyaccCaret(const oyacc* pyacc, int32_t iLine, int32_t iColumn, char* pcOut, size_t ulOut)
{
    char acLine[200];
    size_t ulLen = oyaccLineText(pyacc, iLine, acLine, sizeof(acLine));
    constexpr size_t ulPrefix = 7; // "%06d "
    // The sum is the longest result: two rows of prefix, text and line end, plus the caret and the
    // terminator. acLine holds at most 199 bytes, so 2 * (7 + 199 + 1) + 2 = 416 always suffices.
    // On a refusal pcOut is not written, so the length must be checked first.
    if (ulLen == 0 || iColumn < 1 || ulOut < 2 * (ulPrefix + ulLen + 1) + 2)
        return 0;
    std::snprintf(pcOut, ulOut, "%06d ", iLine % 1000000);
    size_t ulAt = ulPrefix;
    std::memcpy(pcOut + ulAt, acLine, ulLen);
    ulAt += ulLen;
    pcOut[ulAt++] = '\n';
    std::memset(pcOut + ulAt, ' ', ulPrefix);
    ulAt += ulPrefix;
    // A column beyond the copied text puts the caret right behind its last byte.
    size_t ulColumn = std::min(static_cast<size_t>(iColumn) - 1, ulLen);
    for (size_t i = 0; i < ulColumn; i++)
        pcOut[ulAt++] = acLine[i] == '\t' ? '\t' : ' ';
    pcOut[ulAt++] = '^';
    pcOut[ulAt++] = '\n';
    pcOut[ulAt] = '\0';
    return ulAt;
}

ochar* oyccess(oyacc* pyacc, const olexLocation* ploc)
{
    ostreamPos posFrom;
    ostreamPos posTo;
    int32_t iLen = _yaccSpan(pyacc, ploc, ploc, &posFrom, &posTo);
    // Without a code-page service the single-byte CCSID is used.
    bool boMixed = gpcnvft != nullptr && (gpcnvft->ucFlag & 0x80) != 0;
    uint16_t usCcsid = boMixed ? pyacc->plexParam->usMixed : pyacc->plexParam->usSbcs;
    if (iLen < 1)
        return ocharCreate(2, usCcsid);
    char* pc = ostreamPosExtractBuffer(&posFrom, iLen);
    if (pc == nullptr)
        return nullptr;
    // Upper-cased in the extracted buffer, which is freed below, so the source text keeps its
    // case.
    memupr(pc, iLen);
    ochar* pchar = ocharCreateFromFixed(pc, iLen, usCcsid);
    std::free(pc);
    return pchar;
}

int oyaccCheckIntegerRange(int32_t iValue, int32_t iLow, int32_t iHigh)
{
    // Both bounds are accepted; a low above high accepts nothing.
    return iLow <= iValue && iValue <= iHigh ? 1 : 0;
}
