// The lexer object, its contexts and context stack, and the reading of one
// lexeme (olexGet): blank and comment skipping, the first-character dispatch, the
// byte-by-byte drive of the analysers, locations and context actions. The
// analysers themselves are in olex_analyse.cpp.
#include "orc.h"
#include "olex.h"

#include "oassert.h"
#include "ochar.h"
#include "ochar_sql.h"
#include "olex_int.h"
#include "omsgs.h"
#include "ostrdict.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Reads a text one lexeme at a time under a current context, which says which lexeme classes,
// separators, operators, quotes and keywords count. olexInit builds the contexts from definition
// tables, and olexSetStream supplies the text; both must come before olexGet. olexGet finds the
// first character, picks an analyser for it and feeds that analyser byte by byte until it reports
// the end, then has it extract token and value. A definition matched on the way may afterwards
// switch the context for the next lexeme. Analysers share their state through the olex object:
// current and previous character, flags, counts and the work buffer.
OMSGS_MODULE("$OLEX", "$OLEXD");

// --- Shared services ---------------------------------------------------------

void _olexSetError(olex* plex, uint32_t ulError)
{
    // The word of highest severity wins; at equal severity the first one
    // stays, though any error replaces none.
    plex->ulError = orcJoin(plex->ulError, ulError);
}

int16_t _olexGetCurrentAnalyserId(const olex* plex)
{
    // The answer 0 is also the id of the error analyser, the first in the table, so the two cases
    // look alike to a caller.
    return plex->plexAnalyser != nullptr ? plex->plexAnalyser->sWorkingID : 0;
}

// Copies the current lexeme, made longer or shorter by iDelta, into memory the caller must free.
// Null comes back when memory runs out, and the length given is then 0.
char* _olexGetLexeme(olex* plex, int32_t* piLength, int32_t iDelta)
{
    int32_t iLength = 0;
    const unsigned char* pc = _olexText(plex, &iLength);
    // A lengthening never reaches past the end of the text.
    int64_t llLength = static_cast<int64_t>(iLength) + iDelta;
    int64_t llLeft = plex->pstream->posEnd.pc - pc;
    // The length is held between 0 and what is left of the text: with length 3, a delta of 2 and 4
    // bytes left, the wanted 5 becomes 4.
    iLength = static_cast<int32_t>(llLength < 0 ? 0 : llLength > llLeft ? llLeft : llLength);
    char* pcCopy = static_cast<char*>(std::malloc(static_cast<size_t>(iLength) + 1));
    if (pcCopy != nullptr && iLength > 0)
        std::memcpy(pcCopy, pc, static_cast<size_t>(iLength));
    if (piLength != nullptr)
        *piLength = pcCopy != nullptr ? iLength : 0;
    return pcCopy;
}

// The same character may be a point or a separator. It is a point only where the context reads
// decimals or floats and a digit stands directly before or after it, as in 1. or .5.
bool _olexIsDecimalPoint(olex* plex)
{
    const olexContext* pctx = plex->plexContextCurrent;
    if (pctx->ucDecimalPoint == 0 || plex->iCurChar != pctx->ucDecimalPoint)
        return false;
    if ((pctx->ulClassSet & (OLEX_CLASS_DECIMAL | OLEX_CLASS_FLOAT)) == 0)
        return false;
    return _olexIsDigit(plex->iPrevChar) || _olexIsDigit(_olexPeek(plex));
}

// These characters end a lexeme without being listed in the context's separator set: blanks unless
// they are significant, and the two quotes where their kind of lexeme is enabled.
bool _olexIsImpliciteSeparator(const olex* plex, int c)
{
    const olexContext* pctx = plex->plexContextCurrent;
    if (_olexIsSpace(c) && (pctx->ulClassSet & OLEX_OPT_BLANKS_SIGNIFICANT) == 0)
        return true;
    if (c == pctx->ucIdentQuote && (pctx->ulClassSet & OLEX_CLASS_DELIMITED) != 0)
        return true;
    return c == pctx->ucStringQuote && (pctx->ulClassSet & OLEX_CLASS_STRING) != 0;
}

static inline bool _olexIn(const ochar* pchar, int c)
{
    // The range test comes before the narrowing to char, so a value outside one byte, such as an
    // end mark, cannot be mistaken for a real character.
    return pchar != nullptr && c >= 0 && c <= 0xFF && ocharChr(pchar, static_cast<char>(c)) >= 0;
}

bool _olexIsSeparator(const olex* plex, int c)
{
    if (_olexIsImpliciteSeparator(plex, c))
        return true;
    const olexContext* pctx = plex->plexContextCurrent;
    if ((pctx->ulClassSet & OLEX_CLASS_SEPARATOR) != 0 && _olexIn(pctx->pcharSeparators, c))
        return true;
    // Operator characters also end a neighbouring lexeme, so with + as an operator a+b splits
    // without blanks.
    return (pctx->ulClassSet & OLEX_CLASS_OPERATOR) != 0 && _olexIn(pctx->pcharOperators, c);
}

// Finds the token through the position in the separator string, which is also the position in the
// stack of ids. With ( added first as 40 and ) next as 41, the character ) is found at index 1 and
// gives 41. The answer 0 means no separator, so a separator needs a token other than 0.
uint32_t _olexContextGetSeparatorID(const olex* plex, int c)
{
    const olexContext* pctx = plex->plexContextCurrent;
    if (pctx->pcharSeparators == nullptr || c < 0 || c > 0xFF)
        return 0;
    int iIndex = ocharChr(pctx->pcharSeparators, static_cast<char>(c));
    if (iIndex < 0)
        return 0;
    return static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(ostackGetAt(&pctx->stackSeparatorIDs, static_cast<uint32_t>(iIndex))));
}

bool _olexContextIsOperator(const olex* plex, int c)
{
    return _olexIn(plex->plexContextCurrent->pcharOperators, c);
}

// Reads up to eight hexadecimal digits, the first one highest: C1 becomes 12, then 12 * 16 + 1 =
// 193. The digits must have been checked before, because a wrong one is not reported here.
uint32_t _olexConvHexa(const char* pc, int n)
{
    uint32_t ulValue = 0;
    for (int i = 0; i < n && i < 8; ++i)
        ulValue = (ulValue << 4) | static_cast<uint32_t>(ocharHexDigit(static_cast<unsigned char>(pc[i])));
    return ulValue;
}

bool olexIsMixedSite(const olex* plex)
{
    return (plex->ulFlags & OLEX_F_MIXED_SITE) != 0;
}

// Makes the work buffer hold at least iSize bytes; false when memory runs out.
// Sizes are taken in 64 bits: a lexeme may be as long as the whole text.
bool _olexReserveWork(olex* plex, int64_t llSize)
{
    // The buffer only grows. Growing may move it, so a pointer into pcWork taken before this call
    // must not be used after it.
    if (llSize <= plex->iWorkSize)
        return true;
    // iWorkSize has 32 bits, so a larger size is refused before it could be cut off.
    if (llSize > INT32_MAX)
        return false;
    // The result goes to a local first: when realloc fails the old buffer is still valid and still
    // owned by the lexer.
    char* pc = static_cast<char*>(std::realloc(plex->pcWork, static_cast<size_t>(llSize)));
    if (pc == nullptr)
        return false;
    plex->pcWork = pc;
    plex->iWorkSize = static_cast<int32_t>(llSize);
    return true;
}

// --- Contexts ----------------------------------------------------------------

olex* olexCreate()
{
    // The zeroed fields matter: they mean no context table, no current context and an empty work
    // buffer to the functions that test them later.
    return static_cast<olex*>(std::calloc(1, sizeof(olex)));
}

void olexSetStream(olex* plex, ostream* pstream)
{
    OASSERT(plex != nullptr && pstream != nullptr);
    plex->pstream = pstream;
    // This works before olexInit too, because olexGetCurrentPos copes with a missing stack and a
    // missing context.
    olexGetCurrentPos(plex, &plex->posStart);
    plex->posEnd = plex->posStart;
}

// Adds one separator character and its token, and returns 1, or 0 when memory fails. String and
// stack must stay the same length, since _olexContextGetSeparatorID uses one index for both.
int olexContextAddSeparator(olexContext* plexContext, const char* pzcText, uint32_t ulToken)
{
    if (plexContext->pcharSeparators == nullptr) {
        ochar* pchar = ocharCreate(10, OCHAR_CCSID_850);
        if (pchar == nullptr)
            return 0;
        // The string and the stack of ids live together or not at all.
        if (!ostackInit(&plexContext->stackSeparatorIDs, 10)) {
            ocharDestroy(pchar);
            return 0;
        }
        plexContext->pcharSeparators = pchar;
    }
    // The id first: a separator without its id would take another's.
    if (!ostackPush(&plexContext->stackSeparatorIDs, reinterpret_cast<void*>(static_cast<uintptr_t>(ulToken))))
        return 0;
    // Just the first byte of the text is added. A longer text would add several characters for one
    // id and shift the ids of later separators.
    if (ocharAppendFixedS(plexContext->pcharSeparators, pzcText, 1) != 0) {
        (void)ostackPull(&plexContext->stackSeparatorIDs); // the id pushed above
        return 0;
    }
    return 1;
}

// Collects the single characters operators are made of, not the operators: <= adds < and =.
// Whether a run of them is an operator is decided by the dictionary, where
// olexContextCreateFromDef stores the whole text.
int olexContextAddOperator(olexContext* plexContext, const char* pzcText)
{
    if (plexContext->pcharOperators == nullptr) {
        plexContext->pcharOperators = ocharCreate(10, OCHAR_CCSID_850);
        if (plexContext->pcharOperators == nullptr)
            return 0;
    }
    return ocharAppendFixedS(plexContext->pcharOperators, pzcText, static_cast<int>(std::strlen(pzcText))) == 0 ? 1 : 0;
}

void olexContextSetBaseLexeme(olexContext* plexContext, uint32_t ulKind, uint32_t ulToken)
{
    OASSERT(ulKind < eLexeme_MAX);
    // The kind is an index into the array, so one out of range is dropped even where the assertion
    // is not compiled in.
    if (ulKind < eLexeme_MAX)
        plexContext->aulBaseLexemeID[ulKind] = ulToken;
}

void olexContextDestroy(olexContext* plexContext)
{
    if (plexContext == nullptr)
        return;
    if (plexContext->pdict != nullptr)
        ostrdictDestroy(plexContext->pdict);
    // The stack of ids exists exactly when the separator string does, so the string tells whether
    // there is a stack to delete.
    if (plexContext->pcharSeparators != nullptr) {
        ocharDestroy(plexContext->pcharSeparators);
        ostackDelete(&plexContext->stackSeparatorIDs);
    }
    ocharDestroy(plexContext->pcharOperators);
    std::free(plexContext);
}

// Stores a keyword with a prefix marker for every non-identifier character in
// it, so the keyword analyser can go on past a hyphen where a keyword continues.
static bool _olexContextAddKeyword(olex* plex, olexContext* pctx, const olexLDef* pdef)
{
    omsgsDebug("Adding Keyword : %s\n", pdef->pzcText);
    int32_t iLength = static_cast<int32_t>(std::strlen(pdef->pzcText));
    // The reserve covers the marker byte in front of the longest prefix.
    if (!_olexReserveWork(plex, static_cast<int64_t>(iLength) + 5))
        return false;
    // The leading X'FF' keeps prefixes apart from whole keywords in the one dictionary, so a
    // prefix that is itself a keyword does not collide with it.
    plex->pcWork[0] = static_cast<char>(0xFF);
    for (int32_t i = 0; i < iLength; ++i) {
        unsigned char uc = static_cast<unsigned char>(pdef->pzcText[i]);
        if (_olexIsGenLetter(uc))
            continue;
        // Copies the text up to and including this character. For A-B the hyphen is at index 1, so
        // 2 bytes are copied and the key is X'FF', A and the hyphen, i + 2 = 3 bytes long.
        std::memcpy(plex->pcWork + 1, pdef->pzcText, static_cast<size_t>(i) + 1);
        if (ostrdictStoreFixed(pctx->pdict, plex->pcWork, i + 2, OLEX_PREFIX_MARKER) == 0)
            return false;
        omsgsDebug("  Sub-keyword : %.*s\n", static_cast<int>(i + 2), plex->pcWork);
    }
    // The dictionary holds the address of the definition, not a copy, so the definition table must
    // outlive the context.
    return ostrdictStore(pctx->pdict, pdef->pzcText, reinterpret_cast<uintptr_t>(pdef)) != 0;
}

// Builds a context from its definition table. The caller owns the result until it hands it to the
// lexer; null means that some step failed and the partly built context has been freed.
olexContext* olexContextCreateFromDef(olex* plex, const olexContextDef* plexDef)
{
    OASSERT(plexDef->usID >= 1);
    olexContext* pctx = static_cast<olexContext*>(std::calloc(1, sizeof(olexContext)));
    if (pctx == nullptr)
        return nullptr;
    pctx->usID = plexDef->usID;
    pctx->ulClassSet = plexDef->ulClassSet;
    // A zero in the definition takes the lexer's own character, so olexInit has to set those
    // before it creates contexts.
    pctx->ucStringQuote = plexDef->ucStringQuote != 0 ? plexDef->ucStringQuote : plex->ucStringQuote;
    pctx->ucIdentQuote = plexDef->ucIdentQuote != 0 ? plexDef->ucIdentQuote : plex->ucIdentQuote;
    pctx->ucDecimalPoint = plexDef->ucDecimalPoint != 0 ? plexDef->ucDecimalPoint : plex->ucDecimalPoint;
    pctx->pdict = ostrdictCreate(50, 80);
    bool boOk = pctx->pdict != nullptr;
    // The table has no length: the first entry whose kind is none of the four below ends it.
    for (const olexLDef* pdef = plexDef->plexLDef; boOk && pdef != nullptr; ++pdef) {
        uint32_t ulKind = pdef->ulKind & OLEX_KIND_MASK;
        if (ulKind == OLEX_KIND_KEYWORD) {
            boOk = _olexContextAddKeyword(plex, pctx, pdef);
        } else if (ulKind == OLEX_KIND_SEPARATOR) {
            // The character set finds the separator quickly, while the dictionary entry leads to
            // the definition and so to its context action.
            boOk = olexContextAddSeparator(pctx, pdef->pzcText, pdef->ulToken) != 0 &&
                   ostrdictStore(pctx->pdict, pdef->pzcText, reinterpret_cast<uintptr_t>(pdef)) != 0;
        } else if (ulKind == OLEX_KIND_OPERATOR) {
            boOk = olexContextAddOperator(pctx, pdef->pzcText) != 0 &&
                   ostrdictStore(pctx->pdict, pdef->pzcText, reinterpret_cast<uintptr_t>(pdef)) != 0;
        } else if (ulKind == OLEX_KIND_CLASS) {
            // For a class entry the target bits hold the lexeme kind, not a context id.
            olexContextSetBaseLexeme(pctx, pdef->ulKind & OLEX_TARGET_MASK, pdef->ulToken);
        } else {
            break;
        }
    }
    if (!boOk) {
        olexContextDestroy(pctx);
        return nullptr;
    }
    // Every context names the token of its error lexeme.
    OASSERT(pctx->aulBaseLexemeID[eLexeme_ERROR] != 0);
    return pctx;
}

// Enters the context under its id; false when the table cannot grow (the context
// is then destroyed).
static bool _olexAddContext(olex* plex, olexContext* plexContext)
{
    OASSERT(plexContext->usID >= 1);
    uint16_t usID = plexContext->usID;
    if (plex->pplexContext == nullptr || usID > plex->usMaxID) {
        // Eight spare slots avoid growing for each new id. Id 3 gives 12 slots, numbered 0 to 11,
        // and usMaxID becomes 11, the last valid index.
        size_t ulSlots = static_cast<size_t>(usID) + 9;
        olexContext** pp = static_cast<olexContext**>(std::realloc(plex->pplexContext, ulSlots * sizeof(olexContext*)));
        if (pp == nullptr) {
            olexContextDestroy(plexContext);
            return false;
        }
        // realloc leaves new slots undefined, and an empty one must be null for the lookups and
        // olexDestroy. If the last index was 11, clearing starts at 12.
        size_t ulFirstNew = plex->pplexContext == nullptr ? 0 : static_cast<size_t>(plex->usMaxID) + 1;
        for (size_t i = ulFirstNew; i < ulSlots; ++i)
            pp[i] = nullptr;
        plex->pplexContext = pp;
        plex->usMaxID = static_cast<uint16_t>(usID + 8);
    }
    if (plex->pplexContext[usID] != nullptr) {
        // A context with the same id is replaced. The current pointer is moved first, or it would
        // point to freed memory.
        if (plex->plexContextCurrent == plex->pplexContext[usID])
            plex->plexContextCurrent = plexContext;
        olexContextDestroy(plex->pplexContext[usID]);
    }
    plex->pplexContext[usID] = plexContext;
    return true;
}

// The lexer owns the context from here on and frees it, also when it cannot be entered, so the
// caller must not destroy it.
void olexAddContext(olex* plex, olexContext* plexContext)
{
    _olexAddContext(plex, plexContext);
}

// Sets the defaults, the work buffer and the stack, then builds the contexts; the first in the
// list becomes the current one. On failure the parts already made stay with the lexer for
// olexDestroy to free.
uint32_t olexInit(olex* plex, const olexContextDef* const* pplexDefs, unsigned char ucStringQuote,
                  unsigned char ucIdentQuote, unsigned char ucDecimalPoint, uint16_t usIdentCCSID,
                  uint16_t usStringCCSID, uint16_t usGraphicCCSID, uint32_t ulFlags)
{
    OASSERT(plex != nullptr);
    // Analysers are found by using their id as table index, so the order of alexAnalysers must
    // match the ids.
    for (int i = 0; i < eLexW_MAX; ++i)
        OASSERT(alexAnalysers[i].sWorkingID == i);
    plex->ucStringQuote = ucStringQuote;
    plex->ucIdentQuote = ucIdentQuote;
    plex->ucDecimalPoint = ucDecimalPoint;
    plex->usIdentCCSID = usIdentCCSID;
    plex->usStringCCSID = usStringCCSID;
    plex->usGraphicCCSID = usGraphicCCSID;
    plex->ulFlags |= ulFlags;
    plex->plexContextCurrent = nullptr;
    if (!_olexReserveWork(plex, 255))
        return OLEX_RC_CONTEXT;
    if (!ostackInit(&plex->stackContext, 8))
        return OLEX_RC_CONTEXT;
    for (const olexContextDef* const* pp = pplexDefs; pp != nullptr && *pp != nullptr; ++pp) {
        olexContext* pctx = olexContextCreateFromDef(plex, *pp);
        if (pctx == nullptr || !_olexAddContext(plex, pctx))
            return OLEX_RC_CONTEXT;
        if (plex->plexContextCurrent == nullptr)
            plex->plexContextCurrent = pctx;
    }
    uint16_t usID = plex->plexContextCurrent != nullptr ? plex->plexContextCurrent->usID : 0;
    // olexSetStream may have taken these positions before there was a context, so depth and
    // context are filled in again.
    plex->posStart.ulDepth = plex->posEnd.ulDepth = 0;
    plex->posStart.usContextID = plex->posEnd.usContextID = usID;
    return 0;
}

// Frees the contexts, stack, work buffer and the object itself, but not the stream, which stays
// with the caller. It also accepts a lexer whose olexInit failed half-way.
void olexDestroy(olex* plex)
{
    if (plex == nullptr)
        return;
    if (plex->pplexContext != nullptr) {
        // usMaxID is itself a valid index, hence the <=. Unused slots are null, which
        // olexContextDestroy ignores.
        for (uint32_t i = 0; i <= plex->usMaxID; ++i)
            olexContextDestroy(plex->pplexContext[i]);
        std::free(plex->pplexContext);
    }
    if (plex->stackContext.ulMarker == OSTACK_MARKER)
        ostackDelete(&plex->stackContext);
    std::free(plex->pcWork);
    std::free(plex);
}

static olexContext* _olexContextOf(olex* plex, uint32_t ulID)
{
    OASSERT(ulID < plex->usMaxID);
    olexContext* pctx = ulID <= plex->usMaxID ? plex->pplexContext[ulID] : nullptr;
    OASSERT(pctx != nullptr);
    return pctx;
}

void olexPushCurrentContext(olex* plex, uint16_t usID)
{
    // The target is looked up before the old context is stacked.
    olexContext* pctx = _olexContextOf(plex, usID);
    // The context stays as it was, so pushes and pulls still pair; the
    // parser names the exhausted memory.
    if (!ostackPushInt(&plex->stackContext, plex->plexContextCurrent->usID)) {
        plex->ulFlags |= OLEX_F_NO_MEMORY;
        return;
    }
    plex->plexContextCurrent = pctx;
}

void olexPullCurrentContext(olex* plex)
{
    // A pull without a matching push leaves the current context as it is.
    if (ostackIsEmpty(&plex->stackContext))
        return;
    plex->plexContextCurrent = _olexContextOf(plex, static_cast<uint32_t>(ostackPullInt(&plex->stackContext)));
}

void olexResetContext(olex* plex, uint16_t usID)
{
    olexContext* pctx = _olexContextOf(plex, usID);
    // Earlier pushes are forgotten, so later pulls have nothing to return to until something is
    // pushed again.
    ostackReset(&plex->stackContext);
    plex->plexContextCurrent = pctx;
}

void olexSetCurrentContext(olex* plex, uint16_t usID)
{
    plex->plexContextCurrent = _olexContextOf(plex, usID);
}

// A position is the place in the stream together with the depth of the context stack and the
// current context, because the same text reads differently in another context.
olexPos* olexGetCurrentPos(olex* plex, olexPos* ppos)
{
    ostreamGetPos(plex->pstream, &ppos->streampos);
    ppos->ulDepth = plex->stackContext.ulMarker == OSTACK_MARKER ? ostackGetCount(&plex->stackContext) : 0;
    ppos->usContextID = plex->plexContextCurrent != nullptr ? plex->plexContextCurrent->usID : 0;
    return ppos;
}

// Goes back to a saved position. Contexts stacked since then are dropped; ones pulled since then
// cannot be brought back, and -1 reports that, though stream and context are set all the same.
int olexSetCurrentPos(olex* plex, const olexPos* ppos)
{
    ostreamSetPos(plex->pstream, &ppos->streampos);
    while (ostackGetCount(&plex->stackContext) > ppos->ulDepth)
        ostackPullInt(&plex->stackContext);
    int iRc = ostackGetCount(&plex->stackContext) < ppos->ulDepth ? -1 : 0;
    plex->plexContextCurrent = _olexContextOf(plex, ppos->usContextID);
    return iRc;
}

uint32_t olexGetError(const olex* plex)
{
    // Valid until the next olexGet, which clears it.
    return plex->ulError;
}

int olexIsNoMemory(const olex* plex)
{
    // The mark outlasts the lexeme in which it was set, since _olexResetLexeme does not touch
    // ulFlags.
    return (plex->ulFlags & OLEX_F_NO_MEMORY) != 0 ? 1 : 0;
}

// Sets the one-lexeme flag, so the next olexGet pulls a context once it has extracted its lexeme.
void olexSetNoTrace(olex* plex)
{
    plex->ulFlags |= OLEX_F_ONE_LEXEME;
}

static void _olexApplyAction(olex* plex, const olexLDef* pdef)
{
    // One word carries both parts: the action sits above bit 15, the context it aims at in the
    // target bits.
    uint32_t ulAction = (pdef->ulKind & OLEX_ACTION_MASK) >> 16;
    uint16_t usTarget = static_cast<uint16_t>(pdef->ulKind & OLEX_TARGET_MASK);
    switch (ulAction & OLEX_ACT_CONTEXT_MASK) {
    case OLEX_ACT_PUSH: olexPushCurrentContext(plex, usTarget); break;
    case OLEX_ACT_PULL: olexPullCurrentContext(plex); break;
    case OLEX_ACT_RESET: olexResetContext(plex, usTarget); break;
    case OLEX_ACT_SET: olexSetCurrentContext(plex, usTarget); break;
    case OLEX_ACT_PUSH_ONE:
        olexPushCurrentContext(plex, usTarget);
        // olexGet tests this flag before it applies the action, so the lexeme that pushes does not
        // use it up; the one after it does.
        plex->ulFlags |= OLEX_F_ONE_LEXEME;
        break;
    default: break;
    }
    // Switching the end token is independent of the context action, and one definition can do
    // both.
    if ((ulAction & OLEX_ACT_EOF_MASK) == OLEX_ACT_EOF_ON)
        plex->ulFlags |= OLEX_F_EOF_TOKEN;
    else if ((ulAction & OLEX_ACT_EOF_MASK) == OLEX_ACT_EOF_OFF)
        plex->ulFlags &= ~OLEX_F_EOF_TOKEN;
}

// --- Reading one lexeme ------------------------------------------------------

// Skips blanks up to the first other byte; a line feed stops it where line ends
// are lexemes.
static void _olexSkipBlanks(olex* plex, bool boStopAtLineFeed)
{
    for (;;) {
        // Peeking leaves the byte that stops the loop unread for the caller.
        int c = _olexPeek(plex);
        if (!_olexIsSpace(c) || (boStopAtLineFeed && c == 0x0A))
            return;
        ostreamGetc(plex->pstream);
    }
}

static void _olexDropLine(olex* plex)
{
    ostream* pstream = plex->pstream;
    while (!ostreamIsEOL(pstream) && !ostreamIsEOF(pstream))
        ostreamGetc(pstream);
}

// The first character of the next lexeme, past blanks and comment lines; the
// start position is set on it. OLEX_CHAR_EOT at the end of the text.
static int _olexFirstValidChar(olex* plex)
{
    const olexContext* pctx = plex->plexContextCurrent;
    uint32_t ulSet = pctx->ulClassSet;
    // Blanks are kept both where they are significant and where they form lexemes of their own.
    bool boSkip = (ulSet & (OLEX_OPT_BLANKS_SIGNIFICANT | OLEX_CLASS_BLANKS)) == 0;
    bool boComments = (ulSet & OLEX_OPT_COMMENTS) != 0;
    for (;;) {
        if (boSkip)
            _olexSkipBlanks(plex, (ulSet & OLEX_CLASS_EOL) != 0);
        // Taken again in each round, so that the lexeme starts after the comments and not at the
        // first of them.
        olexGetCurrentPos(plex, &plex->posStart);
        int c = _olexReadChar(plex);
        if (c == OLEX_CHAR_EOT || (ulSet & OLEX_OPT_NO_COMMENTS) != 0)
            return c;
        bool boColumn1 = plex->posStart.streampos.iColumn == 1;
        if (c == '*' && boColumn1 && boComments) {
            _olexDropLine(plex);
            continue;
        }
        // A double hyphen starts a comment anywhere when the option is on, but just in column 1
        // when it is off.
        if (c != '-' || !(boComments || boColumn1))
            return c;
        int d = _olexReadChar(plex);
        if (d == '-') {
            _olexDropLine(plex);
            continue;
        }
        // A single hyphen is an ordinary character, so the one read to tell them apart goes back.
        _olexUngetc(plex, d);
        return c;
    }
}

// Chooses the first analyser for the first character; true when that already
// completes the lexeme.
static bool _olexStartAnalysis(olex* plex, int c)
{
    const olexContext* pctx = plex->plexContextCurrent;
    plex->iCurChar = c;
    omsgsDebug("Lu : |%c| %d\n", c, c);
    bool boPoint = _olexIsDecimalPoint(plex);
    if (boPoint)
        plex->ulAnalyseFlags |= OLEX_A_FIRST_POINT;
    else
        plex->ulAnalyseFlags &= ~OLEX_A_FIRST_POINT;

    // Separators are tried first, except for a decimal point: where the comma is both, the one in
    // ,5 starts a number.
    if ((pctx->ulClassSet & OLEX_CLASS_SEPARATOR) != 0 && !boPoint) {
        uint32_t ulToken = _olexContextGetSeparatorID(plex, c);
        if (ulToken != 0) {
            plex->plexAnalyser = &alexAnalysers[eLexW_SEPARATOR];
            plex->ulToken = ulToken;
            char ch = static_cast<char>(c);
            uintptr_t ulEntry = ostrdictLoadFixed(pctx->pdict, &ch, 1);
            // A value above the prefix marker is the address of a definition, whose context action
            // olexGet applies after the lexeme.
            plex->plexLDefPending = ulEntry > OLEX_PREFIX_MARKER ? reinterpret_cast<const olexLDef*>(ulEntry) : nullptr;
            plex->iCharCount = 1;
            return true;
        }
    }
    if ((pctx->ulClassSet & OLEX_CLASS_OPERATOR) != 0 && !boPoint && _olexContextIsOperator(plex, c)) {
        plex->plexAnalyser = &alexAnalysers[eLexW_OPERATOR];
        plex->iCharCount = 1;
        // The lexeme is not complete yet, since more operator characters may follow.
        return false;
    }

    int16_t sID;
    if (c == '_' || c == '%') {
        sID = eLexW_REGEX;
    } else if (c == '+' || c == '-') {
        // Reached when the sign is neither separator nor operator here. It belongs to a number
        // just when a digit follows at once.
        sID = _olexIsDigit(_olexPeek(plex)) ? eLexW_INTEGER : eLexW_MISC;
    } else if (c == ',' || c == '.') {
        sID = boPoint ? eLexW_DECIMAL : eLexW_MISC;
    } else if ((c == 0x22 || c == 0x27) && c == pctx->ucIdentQuote) {
        // The identifier quote is tested first, so it wins where both quotes are the same
        // character.
        sID = eLexW_DELIMITED_SBCS;
        plex->iQuote = c;
    } else if ((c == 0x22 || c == 0x27) && c == pctx->ucStringQuote) {
        sID = eLexW_SBCS_STRING;
        plex->iQuote = c;
    } else if (c == 0x0A) {
        sID = eLexW_EOL;
    } else if (c == OLEX_SO) {
        sID = eLexW_DBCS_IDENT;
        // The shift-out itself is not counted, so iDbcsCount starts from 0 with the byte after it.
        plex->ulAnalyseFlags |= OLEX_A_DBCS;
    } else if (_olexIsAlpha(c)) {
        // A letter might be the prefix of a string such as X'..'. If it is not, the chain leads on
        // to keywords and identifiers.
        sID = eLexW_SPECIAL_STRING;
    } else if (c == '#' || c == '$' || c == '@') {
        sID = eLexW_KEYWORD;
    } else if (_olexIsDigit(c)) {
        sID = eLexW_INTEGER;
    } else if (_olexIsSpace(c)) {
        sID = eLexW_BLANKS;
    } else {
        sID = eLexW_MISC;
    }
    // The id is just the first wish; the first enabled class on its chain is taken.
    _olexSetToAnalyser(plex, sID);
    plex->iCharCount = 1;
    // With no class left, the error analyser is run at once, before another character is read.
    if (plex->plexAnalyser->sWorkingID == eLexW_ERROR)
        return plex->plexAnalyser->procAnalyse(plex) != 0;
    return false;
}

static void _olexResetLexeme(olex* plex)
{
    plex->ulAnalyseFlags = 0;
    plex->iCharCount = 0;
    plex->iDbcsCount = 0;
    plex->ulToken = 0;
    plex->plexLDefPending = nullptr;
    plex->plexAnalyser = nullptr;
    // 0 allows the search for keyword prefixes; _olexKeywordBacktrack sets -1 to switch it off for
    // the rest of the lexeme.
    plex->iPrefixCount = 0;
    plex->iQuote = 0;
    // A blank here keeps a digit of the last lexeme from turning a leading point into a decimal
    // point.
    plex->iPrevChar = ' ';
    plex->iCurChar = ' ';
    plex->ulError = 0;
}

// Reads one lexeme and returns its token, with value and location if the caller asks for them. A
// result of 0 at the end of the text means that there is nothing more.
uint32_t olexGet(olexValue* pvalue, olexLocation* ploc, olex* plex)
{
    OASSERT(plex != nullptr && plex->pstream != nullptr && plex->plexContextCurrent != nullptr &&
            plex->pplexContext != nullptr);
    _olexResetLexeme(plex);
    int c = _olexFirstValidChar(plex);
    bool boDone;
    if (c == OLEX_CHAR_EOT) {
        plex->iCurChar = OLEX_CHAR_EOT;
        // Where line ends are lexemes, the end of the text first gives one more of them; the flag
        // stops it from being repeated.
        if ((plex->plexContextCurrent->ulClassSet & OLEX_CLASS_EOL) != 0 && (plex->ulFlags & OLEX_F_EOL_GIVEN) == 0) {
            plex->ulFlags |= OLEX_F_EOL_GIVEN;
            plex->plexAnalyser = &alexAnalysers[eLexW_EOL];
        } else {
            plex->plexAnalyser = &alexAnalysers[eLexW_EOF];
        }
        boDone = true;
    } else {
        // There is text again, so its end may be reported anew.
        plex->ulFlags &= ~OLEX_F_EOF_GIVEN;
        boDone = _olexStartAnalysis(plex, c);
    }
    while (!boDone) {
        plex->iPrevChar = plex->iCurChar;
        plex->iCurChar = _olexReadChar(plex);
        if (plex->iCurChar == OLEX_CHAR_EOT) {
            // An analyser may go back to an earlier position here and answer 0, and the loop then
            // reads on from there.
            boDone = plex->plexAnalyser->procAtEof(plex) != 0;
        } else {
            boDone = plex->plexAnalyser->procAnalyse(plex) != 0;
            // Counted after the analyser has run, so during a call iCharCount is the number of
            // characters before the current one.
            plex->iCharCount++;
        }
    }
    olexGetCurrentPos(plex, &plex->posEnd);

    uint32_t ulToken = plex->ulError == 0 ? plex->plexAnalyser->procExtract(plex, pvalue) : 0;
    // The pull waits until after the extraction, which still needs the old context for its decimal
    // point and case option.
    if ((plex->ulFlags & OLEX_F_ONE_LEXEME) != 0) {
        plex->ulFlags &= ~OLEX_F_ONE_LEXEME;
        olexPullCurrentContext(plex);
    }
    // Applied after the pull, so that a context pushed by this lexeme is not pulled again at once.
    // A lexeme in error changes no context through its definition.
    if (plex->plexLDefPending != nullptr && plex->ulError == 0)
        _olexApplyAction(plex, plex->plexLDefPending);
    if (plex->ulError != 0) {
        // The parser sees an ordinary error token whose value is the offending text.
        if (pvalue != nullptr) {
            int32_t iLength = 0;
            const unsigned char* pc = _olexText(plex, &iLength);
            pvalue->ll = 0;
            pvalue->pchar = _olexNewString(plex, pc, iLength, plex->usIdentCCSID);
        }
        // The token comes from the context that is current now, which may be the one just pulled.
        ulToken = plex->plexContextCurrent->aulBaseLexemeID[eLexeme_ERROR];
    }
    if (ploc != nullptr) {
        ostreamPosGetLC(&plex->posStart.streampos, &ploc->first_line, &ploc->first_column);
        ostreamPosGetLC(&plex->posEnd.streampos, &ploc->last_line, &ploc->last_column);
        ploc->iZero = 0;
        OMSGS_TRACE("ID:%d (%d, %d)->(%d, %d) \n", static_cast<int>(ulToken), ploc->first_line, ploc->first_column,
                    ploc->last_line, ploc->last_column);
    } else {
        OMSGS_TRACE("ID:%d \n", static_cast<int>(ulToken));
    }
    return ulToken;
}
