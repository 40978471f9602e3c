// Runs the lexer over a text in one of the test contexts and renders every
// lexeme as "TOKEN value first-last", with " !word" when an error word was
// raised, so that a case table can state whole lexeme sequences.
#pragma once

#include "lex_contexts.h"
#include "ochar.h"
#include "odecimal.h"
#include "olex.h"
#include "omsgs.h"
#include "ostack.h"
#include "ostream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// 0 becomes END, the prefix by which all() knows where to stop. A token missing from the table is
// still told apart: 999 gives T999.
inline std::string lexTokenName(uint32_t ulToken)
{
    static const std::pair<uint32_t, const char*> names[] = {
        {0, "END"},
        {T_GLOBAL, "GLOBAL"},
        {T_UNLOAD, "UNLOAD"},
        {T_ORDER, "ORDER"},
        {T_ORDER_BY, "ORDER-BY"},
        {T_SORTDEVT, "SORTDEVT"},
        {T_SELECT, "SELECT"},
        {T_EOFON, "EOFON"},
        {T_COMMA, ","},
        {T_LPAR, "("},
        {T_RPAR, ")"},
        {T_SEMI, ";"},
        {T_MINUS, "-"},
        {T_DOT, "."},
        {T_LE, "<="},
        {T_NE, "<>"},
        {T_LT, "<"},
        {T_EQ, "="},
        {T_CONCAT, "||"},
        {T_ERROR, "ERROR"},
        {T_INT, "INT"},
        {T_BIGINT, "BIGINT"},
        {T_DEC, "DEC"},
        {T_FLOAT, "FLOAT"},
        {T_VALUE, "VALUE"},
        {T_STRING, "STRING"},
        {T_DELIM, "DELIM"},
        {T_IDENT, "IDENT"},
        {T_MISC, "MISC"},
        {T_EOL, "EOL"},
        {T_REGEX, "REGEX"},
        {T_QUOTED, "QUOTED"},
        {T_EOF, "EOF"},
        {T_BLANKS, "BLANKS"},
    };
    for (const auto& n : names)
        if (n.first == ulToken)
            return n.second;
    return "T" + std::to_string(ulToken);
}

// Takes the length from the caller, so a NUL inside the text is shown and does not end it. The
// bytes 41 0A 5C give A\x0A\x5C; escaping the backslash too keeps a real one distinct from an
// escape.
inline std::string lexEscape(const char* pc, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        unsigned char uc = static_cast<unsigned char>(pc[i]);
        char ac[8];
        if (uc < 0x20 || uc > 0x7E || uc == '\\') {
            std::snprintf(ac, sizeof ac, "\\x%02X", uc);
            s += ac;
        } else {
            s += static_cast<char>(uc);
        }
    }
    return s;
}

// Renders the value that a token carries and releases it.
inline std::string lexValueText(uint32_t ulToken, olexValue& value)
{
    char ac[128];
    switch (ulToken) {
    case T_INT: return "i=" + std::to_string(value.i);
    case T_BIGINT: return "ll=" + std::to_string(value.ll);
    // 17 significant digits tell any two doubles apart; 0.1 therefore shows as
    // 0.10000000000000001.
    case T_FLOAT: std::snprintf(ac, sizeof ac, "d=%.17g", value.d); return ac;
    case T_VALUE: return "u=" + std::to_string(value.unit.iUnit) + "," + std::to_string(value.unit.iValue);
    case T_DEC: {
        odec* pdec = value.pdec;
        if (pdec == nullptr)
            return "dec=null";
        std::string s = "dec=" + std::to_string(pdec->ucPrecision) + "," + std::to_string(pdec->ucScale) + ",";
        // The packed digits end at byte 15, two to a byte with the sign in the last half.
        // Precision 5 starts at 15 - 2 = 13: three bytes for five digits and the sign. Precision 4
        // takes the same three, with a leading zero half.
        for (int i = 15 - pdec->ucPrecision / 2; i <= 15; ++i) {
            std::snprintf(ac, sizeof ac, "%02X", pdec->aucValue[i]);
            s += ac;
        }
        // The value belongs to the test once olexGet returns it, so a token can be rendered only
        // once.
        odecDestroy(pdec);
        return s;
    }
    case T_STRING:
    case T_DELIM:
    case T_IDENT:
    case T_MISC:
    case T_REGEX:
    case T_QUOTED:
    case T_BLANKS:
    case T_ERROR: {
        // T_ERROR carries text as well. The CCSID is appended so that a case also states the
        // encoding: AB in 1208 gives s=AB@1208.
        ochar* pchar = value.pchar;
        if (pchar == nullptr)
            return "s=null";
        std::string s =
            "s=" + lexEscape(ocharGetBuffer(pchar), pchar->iSizeUsed) + "@" + std::to_string(pchar->usCCSID);
        ocharDestroy(pchar);
        return s;
    }
    // Keywords, separators, line ends and END carry no value. All 64 bits must then be zero, which
    // shows up leftovers of the pattern that next() puts in.
    default: return value.ll == 0 ? "" : "?nonzero";
    }
}

// Holds one lexer on one stream. A test calls open() and then next() or all(); opening again
// starts afresh.
class LexTest : public testing::Test
{
protected:
    ostream* pstream = nullptr;
    olex* plex = nullptr;
    // Keeps the text in place while the stream made from its bytes is in use; the argument of
    // open() may be a temporary.
    std::string sText;

    void TearDown() override { close(); }

    // The lexer goes first, since it was given the stream. Clearing the pointers allows repeated
    // calls; the first open() passes null to both destroy functions.
    void close()
    {
        olexDestroy(plex);
        ostreamDestroy(pstream);
        plex = nullptr;
        pstream = nullptr;
    }

    // The order is stream, init, then context, as the context number refers to the list given to
    // olexInit. A failed ASSERT leaves only this function, not the test that called it.
    void open(const std::string& s, uint16_t usContext, uint32_t ulFlags = OLEX_F_MIXED_SITE,
              unsigned char ucDecimalPoint = '.')
    {
        close();
        sText = s;
        pstream = ostreamCreateFromBuffer(sText.data(), static_cast<int32_t>(sText.size()));
        ASSERT_NE(pstream, nullptr);
        plex = olexCreate();
        ASSERT_NE(plex, nullptr);
        olexSetStream(plex, pstream);
        ASSERT_EQ(olexInit(plex, aplexTestContexts, '\'', '"', ucDecimalPoint, 850, 1208, 1200, ulFlags), 0u);
        olexSetCurrentContext(plex, usContext);
    }

    // One lexeme, rendered.
    std::string next()
    {
        olexValue value;
        value.ll = 0x5A5A5A5A5A5A5A5ALL; // a token without a value must clear it
        olexLocation loc{};
        uint32_t ulToken = olexGet(&value, &loc, plex);
        std::string s = lexTokenName(ulToken);
        // Renders and releases the value. An empty text, for a token without one, is left out so
        // that no double blank appears.
        std::string sValue = lexValueText(ulToken, value);
        if (!sValue.empty())
            s += " " + sValue;
        s += " " + std::to_string(loc.first_line) + "." + std::to_string(loc.first_column) + "-" +
             std::to_string(loc.last_line) + "." + std::to_string(loc.last_column);
        // Asked right after olexGet, so that the word belongs to this lexeme.
        if (olexGetError(plex) != 0) {
            char ac[16];
            std::snprintf(ac, sizeof ac, " !%08X", olexGetError(plex));
            s += ac;
        }
        return s;
    }

    // Every lexeme up to and including the first END.
    std::vector<std::string> all()
    {
        std::vector<std::string> v;
        // The limit keeps a lexer that never reaches END from hanging the test; the list then has
        // 100 entries and no END.
        for (int i = 0; i < 100; ++i) {
            v.push_back(next());
            // A prefix test, because the location follows the name. No other token name starts
            // with END.
            if (v.back().rfind("END", 0) == 0)
                break;
        }
        return v;
    }
};

// Collects the messages issued while it lives (deferred mode).
class MessageCapture
{
public:
    // Keeps the former mode for the destructor, so captures can be nested.
    MessageCapture() { iOld = omsgsSetDefered(1); }
    ~MessageCapture() { omsgsSetDefered(iOld); }

    std::string take()
    {
        // Copies the texts, without separators, before the stack goes back to the module; its
        // entries are not touched afterwards.
        std::string s;
        ostack* pstack = omsgsExportDefered();
        if (pstack == nullptr)
            return s;
        for (uint32_t i = 0; i < ostackGetCount(pstack); ++i)
            s += static_cast<const char*>(ostackGetAt(pstack, i));
        omsgsRestaureDefered(pstack);
        omsgsRestaureDefered(nullptr);
        return s;
    }

private:
    int iOld;
};
