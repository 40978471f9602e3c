/*
 * The state inside the lexer is compared with what olexInit should build and later calls should
 * change: the table of contexts by id, the keyword dictionaries, the context stack, the current
 * analyser and the error word. Tests with definitions of their own create a separate olex and
 * destroy it, while the others work on the one open() has set up. A list of definitions ends in a
 * null pointer and a list of entries in a zero row. The death tests expect an internal check to
 * stop the process and match the text it prints.
 */
#include "lex_fixture.h"
#include "olex_int.h"
#include "ostrdict.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

TEST_F(LexTest, InitBuildsTheTableAndMakesTheFirstContextCurrent)
{
    open("", C_FULL);
    olex* p = olexCreate();
    ASSERT_EQ(olexInit(p, aplexTestContexts, '\'', '"', '.', 850, 1208, 1200, 0), 0u);
    EXPECT_EQ(p->plexContextCurrent->usID, C_FULL);
    // In both lists of this test the value is the first id plus 8, here 1 + 8. Slots without a
    // definition hold null, slot 0 among them since the ids begin at 1.
    EXPECT_EQ(p->usMaxID, 9);
    EXPECT_EQ(p->pplexContext[0], nullptr);
    EXPECT_EQ(p->pplexContext[9], nullptr);
    for (uint16_t us = C_FULL; us <= C_COMMA; ++us)
        EXPECT_EQ(p->pplexContext[us]->usID, us);
    olexDestroy(p);

    // A list that starts at id 9 sizes the table from there.
    static const olexContextDef def9 = {9, 0, OLEX_CLASS_IDENTIFIER, 0, 0, 0, 0, lexPlainEntries};
    static const olexContextDef def12 = {12, 0, OLEX_CLASS_IDENTIFIER, 0, 0, 0, 0, lexPlainEntries};
    static const olexContextDef* const list[] = {&def9, &def12, nullptr};
    p = olexCreate();
    ASSERT_EQ(olexInit(p, list, '\'', '"', '.', 850, 1208, 1200, 0), 0u);
    EXPECT_EQ(p->plexContextCurrent->usID, 9);
    // 9 + 8 = 17, which leaves room for id 12 further down the list.
    EXPECT_EQ(p->usMaxID, 17);
    olexDestroy(p);
}

TEST_F(LexTest, DefinitionQuotesOverrideTheDefaults)
{
    open("", C_FULL);
    EXPECT_EQ(plex->pplexContext[C_FULL]->ucStringQuote, '\'');
    EXPECT_EQ(plex->pplexContext[C_FULL]->ucIdentQuote, '"');
    EXPECT_EQ(plex->pplexContext[C_FULL]->ucDecimalPoint, '.');
    // This context names the single quote for identifiers, so a double quote is an ordinary
    // character in it.
    EXPECT_EQ(plex->pplexContext[C_KEEP]->ucIdentQuote, '\'');
    EXPECT_EQ(plex->pplexContext[C_COMMA]->ucDecimalPoint, ',');
}

TEST_F(LexTest, KeywordsWithAHyphenGetAPrefixMarker)
{
    // ORDER-BY needs one marker and A-B-C two, one for the text up to each hyphen. DATE_A needs
    // none, as an underscore does not split a word. The ERROR entry is there because a context
    // without one is refused.
    static const olexLDef entries[] = {
        {1, OLEX_KIND_KEYWORD, "ORDER-BY"},
        {2, OLEX_KIND_KEYWORD, "DATE_A"},
        {3, OLEX_KIND_KEYWORD, "A-B-C"},
        {900, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr},
        {0, 0, nullptr},
    };
    static const olexContextDef def = {1, 0, OLEX_CLASS_KEYWORD, 0, 0, 0, 0, entries};
    static const olexContextDef* const list[] = {&def, nullptr};
    olex* p = olexCreate();
    ASSERT_EQ(olexInit(p, list, '\'', '"', '.', 850, 1208, 1200, 0), 0u);
    ostrdict* pdict = p->plexContextCurrent->pdict;
    struct Case
    {
        std::string key;
        uintptr_t ulValue; // 1 for a marker, 2 for an entry, 0 for none
    };
    const Case cases[] = {
        {"\xFF"
         "ORDER-",
         1},
        {"ORDER-BY", 2},
        {"\xFF"
         "DATE_",
         0},
        {"DATE_A", 2},
        {"\xFF"
         "A-",
         1},
        {"\xFF"
         "A-B-",
         1},
        {"ORDER", 0},
        {"\xFF"
         "ORDER",
         0},
    };
    for (const Case& c : cases) {
        // The dictionary gives 0 for a missing key, 1 for a marker and otherwise the address of
        // the entry. The line below folds every address to 2 so that the table can name it.
        uintptr_t ul = ostrdictLoadFixed(pdict, c.key.data(), static_cast<int32_t>(c.key.size()));
        EXPECT_EQ(ul == 0 ? 0 : ul == 1 ? 1 : 2, c.ulValue) << c.key;
    }
    // Three keywords and three markers; the ERROR entry is not a key.
    EXPECT_EQ(ostrdictGetCount(pdict), 6u);
    olexDestroy(p);
}

TEST_F(LexTest, ContextStackPushPullResetSet)
{
    open("", C_FULL);
    olexPullCurrentContext(plex); // empty stack: nothing changes
    EXPECT_EQ(plex->plexContextCurrent->usID, C_FULL);
    olexPushCurrentContext(plex, C_UNL);
    olexPushCurrentContext(plex, C_FLOAT);
    EXPECT_EQ(plex->plexContextCurrent->usID, C_FLOAT);
    // The stack holds the contexts left behind, C_FULL and C_UNL, and not the current one.
    EXPECT_EQ(ostackGetCount(&plex->stackContext), 2u);
    olexPullCurrentContext(plex);
    EXPECT_EQ(plex->plexContextCurrent->usID, C_UNL);
    // Setting replaces the current context and leaves the stack alone, whereas the reset below
    // also empties it.
    olexSetCurrentContext(plex, C_VALUE);
    EXPECT_EQ(ostackGetCount(&plex->stackContext), 1u);
    olexResetContext(plex, C_LINES);
    EXPECT_EQ(plex->plexContextCurrent->usID, C_LINES);
    EXPECT_EQ(ostackGetCount(&plex->stackContext), 0u);
}

TEST_F(LexTest, SetCurrentPosPullsDownToTheSavedDepth)
{
    open("ABC DEF", C_FULL);
    olexPushCurrentContext(plex, C_UNL);
    olexPushCurrentContext(plex, C_FLOAT);
    // The position is saved at depth 2. Two more pushes make it 4, and going back has to drop
    // those two and also return the stream to ABC, which next() has passed.
    olexPos pos;
    olexGetCurrentPos(plex, &pos);
    EXPECT_EQ(pos.ulDepth, 2u);
    EXPECT_EQ(pos.usContextID, C_FLOAT);
    olexPushCurrentContext(plex, C_VALUE);
    olexPushCurrentContext(plex, C_LINES);
    next();
    EXPECT_EQ(olexSetCurrentPos(plex, &pos), 0);
    EXPECT_EQ(ostackGetCount(&plex->stackContext), 2u);
    EXPECT_EQ(plex->plexContextCurrent->usID, C_FLOAT);
    EXPECT_EQ(next(), "IDENT s=ABC@850 1.1-1.4");

    // The stack is already shallower: -1, but the stream and context are set.
    olexResetContext(plex, C_UNL);
    olexPushCurrentContext(plex, C_FULL);
    // One push after the reset gives depth 1, and a stack below the saved depth of 2 cannot be
    // filled up again.
    EXPECT_EQ(olexSetCurrentPos(plex, &pos), -1);
    EXPECT_EQ(plex->plexContextCurrent->usID, C_FLOAT);
    EXPECT_EQ(next(), "IDENT s=ABC@850 1.1-1.4");
}

TEST_F(LexTest, ChainEndsInTheErrorEntryWhereNoClassIsEnabled)
{
    open("", C_COMMA); // none of DELIMITED, REGEX, MISC
    // If the analyser asked for is not enabled in the context, the next enabled one in the chain
    // is taken. Here that passes over DELIMITED, REGEX and MISC and stops at the error entry.
    _olexSetToAnalyser(plex, eLexW_DELIMITED_SBCS);
    EXPECT_EQ(_olexGetCurrentAnalyserId(plex), eLexW_ERROR);
    olexSetCurrentContext(plex, C_FULL);
    _olexSetToAnalyser(plex, eLexW_DELIMITED_SBCS);
    EXPECT_EQ(_olexGetCurrentAnalyserId(plex), eLexW_DELIMITED_SBCS);
    _olexSetToAnalyser(plex, eLexW_REGEX); // not enabled: on to MISC
    EXPECT_EQ(_olexGetCurrentAnalyserId(plex), eLexW_MISC);
}

TEST_F(LexTest, ContextThatCannotBeBuiltFailsInit)
{
    // A key past what a string dictionary holds cannot be stored.
    static const std::string sLong(40000, 'K');
    // The entries keep only a pointer to the key, so the string is static like them.
    static const olexLDef entries[] = {
        {1, OLEX_KIND_KEYWORD, sLong.c_str()},
        {900, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr},
        {0, 0, nullptr},
    };
    static const olexContextDef def = {1, 0, OLEX_CLASS_KEYWORD, 0, 0, 0, 0, entries};
    static const olexContextDef* const list[] = {&def, nullptr};
    olex* p = olexCreate();
    // The failure comes back as a return code, and the lexer still has to be destroyed by its
    // owner.
    EXPECT_EQ(olexInit(p, list, '\'', '"', '.', 850, 1208, 1200, 0), OLEX_RC_CONTEXT);
    olexDestroy(p);
}

TEST_F(LexTest, LocationsOfAWindowAreThoseOfTheWholeText)
{
    std::string s = "GLOBAL\n  SELECT A,\n    B FROM T";
    ostream* pRoot = ostreamCreateFromBuffer(s.data(), static_cast<int32_t>(s.size()));
    ostreamPos posFrom;
    ostreamPosInit(&posFrom, pRoot, 2, 3);
    ostream* pWindow = ostreamCreateSubStream(pRoot, &posFrom, &pRoot->posEnd);
    olex* p = olexCreate();
    olexSetStream(p, pWindow);
    ASSERT_EQ(olexInit(p, aplexTestContexts, '\'', '"', '.', 850, 1208, 1200, 0), 0u);
    // next() reads from plex, so the two lexers trade places for the checks. They are swapped back
    // before p is destroyed, which leaves the fixture its own.
    std::swap(p, plex);
    EXPECT_EQ(next(), "IDENT s=SELECT@850 2.3-2.9");
    EXPECT_EQ(next(), "IDENT s=A@850 2.10-2.11");
    EXPECT_EQ(next(), ", 2.11-2.12");
    EXPECT_EQ(next(), "IDENT s=B@850 3.5-3.6");
    EXPECT_EQ(next(), "IDENT s=FROM@850 3.7-3.11");
    EXPECT_EQ(next(), "IDENT s=T@850 3.12-3.13");
    EXPECT_EQ(next(), "END 3.13-3.13");
    std::swap(p, plex);
    // The reverse of the order of creation: the lexer reads the window, and the window lies over
    // the root.
    olexDestroy(p);
    ostreamDestroy(pWindow);
    ostreamDestroy(pRoot);
}

TEST(LexDeath, ContextWithoutAnErrorTokenIsRefused)
{
    static const olexLDef entries[] = {{0, 0, nullptr}};
    static const olexContextDef def = {1, 0, OLEX_CLASS_IDENTIFIER, 0, 0, 0, 0, entries};
    static const olexContextDef* const list[] = {&def, nullptr};
    EXPECT_DEATH(
        {
            olex* p = olexCreate();
            EXPECT_EQ(olexInit(p, list, '\'', '"', '.', 850, 1208, 1200, 0), 0);
        },
        "aulBaseLexemeID\\[eLexeme_ERROR\\] != 0");
}

// Only keyword prefix markers begin with X'FF'; a keyword text that does too is a
// faulty definition, caught where the keyword analysis meets it.
TEST(LexDeath, PrefixKeyMustHoldTheMarker)
{
    // The first keyword has the very key that the marker of a word X- would have. When "X-Y" is
    // read, the lookup at the hyphen finds this entry's address instead of the value 1, and the
    // check stops the process.
    static const olexLDef entries[] = {
        {1, OLEX_KIND_KEYWORD, "\xFFX-"}, {2, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr}, {0, 0, nullptr}};
    static const olexContextDef def = {1, 0, OLEX_CLASS_KEYWORD | OLEX_CLASS_IDENTIFIER, 0, 0, 0, 0, entries};
    static const olexContextDef* const list[] = {&def, nullptr};
    EXPECT_DEATH(
        {
            static const char acText[] = "X-Y";
            ostream* ps = ostreamCreateFromBuffer(acText, 3);
            olex* p = olexCreate();
            olexSetStream(p, ps);
            EXPECT_EQ(olexInit(p, list, '\'', '"', '.', 850, 1208, 1200, 0), 0);
            olexGet(nullptr, nullptr, p);
        },
        "plexLDef == \\(void \\*\\)1");
}

// The contexts have the ids 1 to 8, so 9, the maximum itself, is the first id refused.
TEST(LexDeath, ContextIdMustBeBelowTheMaximum)
{
    EXPECT_DEATH(
        {
            olex* p = olexCreate();
            EXPECT_EQ(olexInit(p, aplexTestContexts, '\'', '"', '.', 850, 1208, 1200, 0), 0);
            olexSetCurrentContext(p, 9);
        },
        "ulID < plex->usMaxID");
}

TEST(LexServices, TextToInteger)
{
    // A return code of 0 means converted and -1 refused. The values are compared only after a 0,
    // so those beside a -1 are fillers.
    struct Case
    {
        const char* pzc;
        int iRc32;
        int32_t i32;
        int iRc64;
        int64_t i64;
    };
    const Case cases[] = {
        {"2147483647", 0, 2147483647, 0, 2147483647},
        {"-2147483648", 0, INT32_MIN, 0, -2147483648LL},
        {"2147483648", -1, 0, 0, 2147483648LL},
        {"-2147483649", -1, 0, 0, -2147483649LL},
        {"+12", 0, 12, 0, 12},
        {"-", 0, 0, 0, 0}, // a sign alone is 0
        {"12a", -1, 0, -1, 0},
        {"9223372036854775807", -1, 0, 0, INT64_MAX},
        {"-9223372036854775808", -1, 0, 0, INT64_MIN},
        {"9223372036854775808", -1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        int32_t i32 = 0;
        int64_t i64 = 0;
        int32_t n = static_cast<int32_t>(std::strlen(c.pzc));
        EXPECT_EQ(_olexAtoi(c.pzc, n, &i32), c.iRc32) << c.pzc;
        EXPECT_EQ(_olexAtoll(c.pzc, n, &i64), c.iRc64) << c.pzc;
        if (c.iRc32 == 0) {
            EXPECT_EQ(i32, c.i32) << c.pzc;
        }
        if (c.iRc64 == 0) {
            EXPECT_EQ(i64, c.i64) << c.pzc;
        }
    }
    EXPECT_EQ(_olexConvHexa("C1c2", 4), 0xC1C2u);
    EXPECT_EQ(_olexConvHexa("ffffffff", 8), 0xFFFFFFFFu);
}

TEST_F(LexTest, ErrorWordKeepsTheHighestSeverity)
{
    open("", C_FULL);
    // The digit after 000F ranks the words: A001 and A004 are equal, B002 is above both, and a
    // later A003 cannot push it out.
    _olexSetError(plex, 0x000FA001);
    _olexSetError(plex, 0x000FA004); // equal severity: the first stays
    EXPECT_EQ(olexGetError(plex), OLEX_RC_NO_ANALYSER);
    _olexSetError(plex, 0x000FB002);
    EXPECT_EQ(olexGetError(plex), OLEX_RC_STRING_EOF);
    _olexSetError(plex, 0x000FA003);
    EXPECT_EQ(olexGetError(plex), OLEX_RC_STRING_EOF);
}

TEST_F(LexTest, LexemeTextCopy)
{
    open("  GLOBAL x", C_FULL);
    EXPECT_EQ(next(), "GLOBAL 1.3-1.9");
    int32_t iLength = 0;
    // The copy holds the source bytes, shifted in length by the last argument, and is released
    // with free. Its length comes back in iLength, which is 1 and not 6 in the last call below;
    // the copy there is a small x although the value was X.
    char* pc = _olexGetLexeme(plex, &iLength, 0);
    EXPECT_EQ(std::string(pc, static_cast<size_t>(iLength)), "GLOBAL");
    std::free(pc);
    pc = _olexGetLexeme(plex, &iLength, -1);
    EXPECT_EQ(std::string(pc, static_cast<size_t>(iLength)), "GLOBA");
    std::free(pc);
    // Lengthened past the end of the text, the copy stops at its last byte.
    EXPECT_EQ(next(), "IDENT s=X@850 1.10-1.11");
    pc = _olexGetLexeme(plex, &iLength, 5);
    EXPECT_EQ(std::string(pc, static_cast<size_t>(iLength)), "x");
    std::free(pc);
}
