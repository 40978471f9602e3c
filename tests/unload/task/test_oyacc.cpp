/*
 * Checks the parser binding that ties a lexer, its parameter block and a source stream together.
 * The fixture opens a binding over a two-line text; most of its tests run the lexer to the end,
 * then use the collected token locations to cut out or upper-case pieces of that text. The
 * remaining tests follow who releases the stream and the block when a binding is nested or built
 * on a caller's record, and what happens on null arguments.
 */
#include "oyacc.h"

#include "ocnvft.h"
#include "ochar.h"
#include "olex.h"
#include "ostream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Identifiers, strings, integers and a few separators.
enum : uint32_t
{
    // Numbering starts at 1 because olexGet returns 0 at the end of the text, which is what stops
    // the loop in tokens().
    T_COMMA = 1,
    T_SEMI,
    T_STAR,
    T_IDENT = 10,
    T_STRING,
    T_INT,
    T_ERROR
};
// The empty last entry ends the table, as the null pointer ends apContexts, so new entries go
// before it.
const olexLDef aEntries[] = {
    {T_COMMA, OLEX_KIND_SEPARATOR, ","},
    {T_SEMI, OLEX_KIND_SEPARATOR, ";"},
    {T_STAR, OLEX_KIND_SEPARATOR, "*"},
    {T_IDENT, OLEX_KIND_CLASS | eLexeme_IDENTIFIER, nullptr},
    {T_STRING, OLEX_KIND_CLASS | eLexeme_STRING, nullptr},
    {T_INT, OLEX_KIND_CLASS | eLexeme_INTEGER, nullptr},
    {T_ERROR, OLEX_KIND_CLASS | eLexeme_ERROR, nullptr},
    {},
};
const olexContextDef contextDef = {
    1, 0, OLEX_CLASS_IDENTIFIER | OLEX_CLASS_SEPARATOR | OLEX_CLASS_STRING | OLEX_CLASS_INTEGER, 0, 0, 0, 0, aEntries};
const olexContextDef* const apContexts[] = {&contextDef, nullptr};

struct Token
{
    uint32_t ulToken;
    olexLocation loc;
};

// Every token of the binding's lexer with its location; values released.
std::vector<Token> tokens(oyacc* pyacc)
{
    std::vector<Token> v;
    olexValue value;
    olexLocation loc;
    uint32_t ulToken;
    while ((ulToken = olexGet(&value, &loc, pyacc->plex)) != 0) {
        // For these three kinds the value holds an ochar that the caller must release; for the
        // others the pointer member must not be touched.
        if (ulToken == T_IDENT || ulToken == T_STRING || ulToken == T_ERROR)
            ocharDestroy(value.pchar);
        v.push_back({ulToken, loc});
    }
    return v;
}

std::string str(ochar* pchar)
{
    // The length comes from iSizeUsed and not from a terminator, so trailing blanks count in
    // comparisons. The function takes over pchar, which lets callers pass a fresh result straight
    // in.
    std::string s(ocharGetBuffer(pchar), pchar->iSizeUsed);
    ocharDestroy(pchar);
    return s;
}

const char acText[] = "select a, 'x;y'\n  from t ;";

class Yacc : public testing::Test
{
protected:
    oyacc yacc = {};
    void SetUp() override
    {
        // strlen leaves out the terminating zero, so the stream holds just the 26 characters of
        // the text.
        ostream* pstream = ostreamCreateFromBuffer(acText, static_cast<int32_t>(std::strlen(acText)));
        ASSERT_EQ(oyaccInitItemized(&yacc, apContexts, pstream, '\'', '"', '.', 850, 1208, 1200, 1), 0u);
    }
    void TearDown() override { oyaccDelete(&yacc); } // the stream and the block go with it
};

TEST_F(Yacc, SpansOfTokensComeBackAsWrittenWithOneBlank)
{
    EXPECT_EQ(yacc.plexParam->usMixed, 1208);
    std::vector<Token> v = tokens(&yacc);
    // The seven are select, a, the comma, 'x;y', from, t and the last semicolon; the semicolon
    // inside the quotes belongs to the string. Later indexes into v rely on this order.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[3].ulToken, T_STRING);
    EXPECT_EQ(str(oyaccExtractRuleString(&yacc, &v[3].loc)), "'x;y' ");
    // From "select" to "t": a text over two lines keeps its line end.
    ochar* pchar = oyaccExtractRulesString(&yacc, &v[0].loc, &v[5].loc);
    EXPECT_EQ(pchar->usCCSID, 850);
    EXPECT_EQ(str(pchar), "select a, 'x;y'\n  from t ");

    // Start and end are the same position and the end column is exclusive, so no character is
    // taken and only the added blank remains.
    olexLocation locEmpty = {1, 3, 1, 3, 0};
    EXPECT_EQ(str(oyaccExtractRuleString(&yacc, &locEmpty)), " ");
}

TEST_F(Yacc, UpperCasedSourceTakesTheMixedCcsidWhenTheServiceSaysSo)
{
    std::vector<Token> v = tokens(&yacc);
    // Without the global conversion service the result keeps CCSID 850. The pointer is global, so
    // it is cleared after the destroy here and at the end of the test; otherwise it would dangle.
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
    ochar* pchar = oyccess(&yacc, &v[5].loc);
    EXPECT_EQ(pchar->usCCSID, 850);
    EXPECT_EQ(str(pchar), "T");

    ASSERT_EQ(ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 1208, 1208, 1200),
              0);
    // With the service in place the result is tagged 1208, the mixed CCSID given in SetUp.
    // Upper-casing also reaches inside the quotes, and no blank is appended.
    pchar = oyccess(&yacc, &v[3].loc);
    EXPECT_EQ(pchar->usCCSID, 1208);
    EXPECT_EQ(str(pchar), "'X;Y'");
    olexLocation locEmpty = {2, 1, 2, 1, 0};
    pchar = oyccess(&yacc, &locEmpty);
    EXPECT_EQ(pchar->iSizeUsed, 0);
    ocharDestroy(pchar);
    ocnvftDestroy(gpcnvft);
    gpcnvft = nullptr;
}

TEST_F(Yacc, NestedParseOverASubStreamReportsPositionsOfTheWholeText)
{
    std::vector<Token> v = tokens(&yacc);
    ostream* psub = oyaccCreateSubStream(&yacc, &v[1].loc, &v[5].loc); // "a, 'x;y'\n  from t"
    ASSERT_NE(psub, nullptr);
    oyacc nested = {};
    ASSERT_EQ(oyaccInitFromYacc(&nested, &yacc, psub, apContexts), 0u);
    EXPECT_EQ(nested.plexParam, yacc.plexParam);
    // The owner bits name what is borrowed. The sub-stream is not among them, so deleting nested
    // releases it; in the second half both bits are set and both things must survive.
    EXPECT_EQ(nested.ulOwner, OYACC_OWN_PARAM_SHARED);
    std::vector<Token> w = tokens(&nested);
    ASSERT_EQ(w.size(), 5u);
    // The sub-stream starts at "a", column 8 of the first line. Counted from its own start the
    // token would be at 1:1.
    EXPECT_EQ(w[0].loc.first_line, 1);
    EXPECT_EQ(w[0].loc.first_column, 8);
    EXPECT_EQ(w[4].loc.first_line, 2);
    EXPECT_EQ(w[4].loc.first_column, 8);
    EXPECT_EQ(str(oyaccExtractRulesString(&nested, &w[2].loc, &w[3].loc)), "'x;y'\n  from ");
    oyaccDelete(&nested); // the sub-stream goes, the model's stream and block stay
    EXPECT_EQ(nested.pstream, nullptr);
    EXPECT_EQ(str(oyaccExtractRuleString(&yacc, &v[0].loc)), "select ");

    // Without a stream of its own the nested binding reads the model's.
    ASSERT_EQ(oyaccInitFromYacc(&nested, &yacc, nullptr, apContexts), 0u);
    EXPECT_EQ(nested.pstream, yacc.pstream);
    EXPECT_EQ(nested.ulOwner, OYACC_OWN_PARAM_SHARED | OYACC_OWN_STREAM_SHARED);
    oyaccDelete(&nested);
    EXPECT_EQ(str(oyaccExtractRuleString(&yacc, &v[5].loc)), "t ");
}

TEST_F(Yacc, FlagsAndRanges)
{
    EXPECT_EQ(yacc.iMaxRc, 0);
    EXPECT_FALSE(oyaccIsUnsuported(&yacc));
    oyaccSetUnsuported(&yacc, 1);
    EXPECT_TRUE(oyaccIsUnsuported(&yacc));
    EXPECT_EQ(yacc.ulFlags, OYACC_F_UNSUPPORTED);
    oyaccSetUnsuported(&yacc, 0);
    EXPECT_FALSE(oyaccIsUnsuported(&yacc));

    // Both bounds belong to the range: 0 and 999 pass, 1000 and -1 fail.
    EXPECT_EQ(oyaccCheckIntegerRange(0, 0, 999), 1);
    EXPECT_EQ(oyaccCheckIntegerRange(999, 0, 999), 1);
    EXPECT_EQ(oyaccCheckIntegerRange(1000, 0, 999), 0);
    EXPECT_EQ(oyaccCheckIntegerRange(-1, 0, 999), 0);
}

TEST(YaccCreate, BindingOnItsOwnRecord)
{
    oyaccLexParam param = {850, 1200, 1208, '\'', '"', '.', 0};
    ostream* pstream = ostreamCreateFromBuffer("a", 1);
    oyacc* pyacc = oyaccCreate(&param, apContexts, pstream);
    ASSERT_NE(pyacc, nullptr);
    EXPECT_EQ(tokens(pyacc).size(), 1u);
    oyaccDelete(pyacc); // the stream goes; the caller's block stays
    // oyaccDelete releases what the binding holds but not the binding itself, so the record from
    // oyaccCreate is freed separately.
    std::free(pyacc);
    EXPECT_EQ(param.usSbcs, 850);
}

TEST(YaccDeath, MissingBlockStreamOrModel)
{
    oyacc yacc = {};
    ostream* pstream = ostreamCreateFromBuffer("a", 1);
    // Each death statement runs in a child process, so the parent still has its stream and
    // destroys it once at the end. The patterns match the assertion text, so renaming a parameter
    // breaks them.
    EXPECT_DEATH((void)oyaccInit(&yacc, nullptr, apContexts, pstream), "plexParam != nullptr");
    oyaccLexParam param = {};
    EXPECT_DEATH((void)oyaccInit(&yacc, &param, apContexts, nullptr), "pstream != nullptr");
    EXPECT_DEATH((void)oyaccInitFromYacc(&yacc, nullptr, pstream, apContexts), "pyaccModel != nullptr");
    EXPECT_DEATH(oyaccDelete(nullptr), "pyacc != nullptr");
    ostreamDestroy(pstream);
}

} // namespace
