/*
 * Each text is cut into lexemes by the lexer, and what comes out is compared with a rendered form
 * of token, value, location and error word. A table covers the grammar: a row pairs a text and a
 * starting context with its lexemes and messages, and one test walks the rows. The other tests
 * cover what a row cannot show, such as a failed allocation, calls past the end, null result
 * cells, ownership of values and input from a file. They share the fixture's lexer plex, which has
 * to be set up with a text and a context before next(), all() or olexGet() reads from it.
 */
#include "failalloc.h"
#include "lex_fixture.h"
#include "ocnvft.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case
{
    const char* pzcName;
    // The context the text starts in. A keyword may change it on the way: in C_FULL the second 10K
    // of "SORTDEVT 10K 10K" is MISC again, because SORTDEVT pushes the value context for one
    // lexeme only.
    uint16_t usContext;
    std::string text;
    // Lines and columns count from 1, and the second location is the byte after the lexeme: the
    // seven bytes of 'it''s' give 1.1-1.8. The number after @ is the code page of the value, 850
    // for words and error texts, 1208 for strings, 1200 for graphic ones and 65535 for hexadecimal
    // ones. A decimal shows precision, scale and packed bytes: -0.5 is 2,1,005D, two digits padded
    // to three so that they fill two bytes together with the sign D.
    std::vector<std::string> lexemes; // rendered: TOKEN value first-last [!word]
    // In these rows a message goes with the error words 000FBnnn, given where the text ends inside
    // a literal or identifier. The words 000FAnnn come without one, so their rows expect "".
    std::string message;              // messages issued, "" for none
    uint32_t ulFlags = OLEX_F_MIXED_SITE;
};

// Strings of their own, because a hexadecimal escape takes in every hexadecimal digit after it:
// "\x0Fb" in one literal would be read as a single escape. They stand above the table since its
// rows are built from them, and objects of one file are initialized in the order they are written.
const std::string SO = "\x0E";
const std::string SI = "\x0F";

// The lexemes of every case up to the end of the text, with their values,
// locations, error words and messages.
const Case cases[] = {
    // Strings and delimited identifiers.
    {"doubled quote in a string", C_FULL, "'it''s'", {"STRING s=it's@1208 1.1-1.8", "END 1.8-1.8"}, ""},
    {"doubled quote in a delimited identifier keeps case",
     C_FULL,
     "\"My\"\"Col\"",
     {"DELIM s=My\"Col@1208 1.1-1.10", "END 1.10-1.10"},
     ""},
    {"string open at the end",
     C_FULL,
     "x 'abc",
     {"IDENT s=X@850 1.1-1.2", "ERROR s='abc@850 1.3-1.7 !000FB002", "END 1.7-1.7"},
     "VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (1, 3).\n)"},
    {"delimited identifier open at the end",
     C_FULL,
     "\n \"abc",
     {"ERROR s=\"abc@850 2.2-2.6 !000FB003", "END 2.6-2.6"},
     "VRKI200E SYNTAX ERROR - UNBALANCED DELIMITERS FOR STRING STARTING AT (2, 2).\n)"},
    {"string followed by no separator goes on as one lexeme",
     C_FULL,
     "'abc'x y",
     {"MISC s='abc'x@850 1.1-1.7", "IDENT s=Y@850 1.8-1.9", "END 1.9-1.9"},
     ""},

    // Hexadecimal, graphic and UTF-16 literals.
    {"hexadecimal in both cases",
     C_FULL,
     "X'C1C2' x'c1c2'",
     {"STRING s=\\xC1\\xC2@65535 1.1-1.8", "STRING s=\\xC1\\xC2@65535 1.9-1.16", "END 1.16-1.16"},
     ""},
    {"empty hexadecimal", C_FULL, "X''", {"STRING s=@65535 1.1-1.4", "END 1.4-1.4"}, ""},
    {"odd digit count", C_FULL, "X'C1C'", {"ERROR s=X'C1C'@850 1.1-1.7 !000FA004", "END 1.7-1.7"}, ""},
    {"not a hexadecimal digit", C_FULL, "X'G1'", {"ERROR s=X'G1'@850 1.1-1.6 !000FA004", "END 1.6-1.6"}, ""},
    {"hexadecimal open at the end",
     C_FULL,
     "X'C1",
     {"ERROR s=X'C1@850 1.1-1.5 !000FB005", "END 1.5-1.5"},
     "VRKI204E SYNTAX ERROR - UNBALANCED DELIMITER IN HEXADECIMAL STRING STARTING AT (1, 1).\n"},
    {"graphic hexadecimal", C_FULL, "GX'42C1'", {"STRING s=B\\xC1@1200 1.1-1.9", "END 1.9-1.9"}, ""},
    {"graphic hexadecimal of three digits",
     C_FULL,
     "GX'42C'",
     {"ERROR s=GX'42C'@850 1.1-1.8 !000FA004", "END 1.8-1.8"},
     ""},
    {"graphic hexadecimal open at the end",
     C_FULL,
     "gx'42",
     {"ERROR s=gx'42@850 1.1-1.6 !000FB005", "END 1.6-1.6"},
     "VRKI203E SYNTAX ERROR -  UNBALANCED DELIMITERS IN GRAPHIC STRING STARTING AT (1, 1).\n"},
    {"UTF-16 unit", C_FULL, "UX'0041'", {"STRING s=\\x00A@1200 1.1-1.9", "END 1.9-1.9"}, ""},
    {"UTF-16 open at the end",
     C_FULL,
     "ux'00",
     {"ERROR s=ux'00@850 1.1-1.6 !000FB002", "END 1.6-1.6"},
     "VRKI205E SYNTAX ERROR - UNBALANCED DELIMITERS IN UTF16 STRING STARTING AT (1, 1).\n"},
    {"graphic strings are converted to the graphic code page",
     C_FULL,
     "G'abc' n'ab'",
     {"STRING s=\\x00a\\x00b\\x00c@1200 1.1-1.7", "STRING s=\\x00a\\x00b@1200 1.8-1.13", "END 1.13-1.13"},
     ""},
    {"a quote after a graphic string starts a string",
     C_FULL,
     "G'ab''c'",
     {"STRING s=\\x00a\\x00b@1200 1.1-1.6", "STRING s=c@1208 1.6-1.9", "END 1.9-1.9"},
     ""},
    {"empty graphic string", C_FULL, "G''", {"STRING s=@1200 1.1-1.4", "END 1.4-1.4"}, ""},
    {"graphic string open at the end",
     C_FULL,
     "N'abc",
     {"ERROR s=N'abc@850 1.1-1.6 !000FB004", "END 1.6-1.6"},
     "VRKI203E SYNTAX ERROR -  UNBALANCED DELIMITERS IN GRAPHIC STRING STARTING AT (1, 1).\n"},
    {"other prefixes are words",
     C_FULL,
     "AB'c' Q'x'",
     {"IDENT s=AB@850 1.1-1.3", "STRING s=c@1208 1.3-1.6", "IDENT s=Q@850 1.7-1.8", "STRING s=x@1208 1.8-1.11",
      "END 1.11-1.11"},
     ""},

    // Mixed strings and DBCS identifiers.
    {"double-byte run in a string",
     C_FULL,
     "'a" + SO + "\x42\xC1\x42\xC2" + SI + "b'",
     {"STRING s=a\\x0EB\\xC1B\\xC2\\x0Fb@1208 1.1-1.11", "END 1.11-1.11"},
     ""},
    {"quote inside a double-byte run is data",
     C_FULL,
     "'a" + SO + "\x42'" + SI + "b'",
     {"STRING s=a\\x0EB'\\x0Fb@1208 1.1-1.9", "END 1.9-1.9"},
     ""},
    {"missing shift-in",
     C_FULL,
     "'a" + SO + "\x42\xC1",
     {"ERROR s='a\\x0EB\\xC1@850 1.1-1.6 !000FB002", "END 1.6-1.6"},
     "VRKI201E SYNTAX ERROR - MISSING SHIFT-IN IN STRING STARTING AT (1, 1).\n"},
    {"shift-out is a byte without the mixed site",
     C_FULL,
     "'a" + SO + "b'",
     {"STRING s=a\\x0Eb@1208 1.1-1.6", "END 1.6-1.6"},
     "",
     0},
    {"DBCS identifier",
     C_FULL,
     SO + "\x42\xC1" + SI + " x",
     {"IDENT s=\\x0EB\\xC1\\x0F@1208 1.1-1.5", "IDENT s=X@850 1.6-1.7", "END 1.7-1.7"},
     ""},
    {"DBCS identifier holding a DBCS blank",
     C_FULL,
     SO + "\x40\x40" + SI,
     {"ERROR s=\\x0E@@\\x0F@850 1.1-1.5 !000FA009", "END 1.5-1.5"},
     ""},
    {"DBCS identifier open at the end",
     C_FULL,
     SO + "\x42\xC1",
     {"ERROR s=\\x0EB\\xC1@850 1.1-1.4 !000FB003", "END 1.4-1.4"},
     "VRKI202E SYNTAX ERROR - MISSING SHIFT-IN IN DBCS IDENTIFIER STARTING AT (1, 1).\n"},

    // Integers and their limits.
    {"32-bit limits",
     C_UNL,
     "2147483647 -2147483648",
     {"INT i=2147483647 1.1-1.11", "INT i=-2147483648 1.12-1.23", "END 1.23-1.23"},
     ""},
    {"2147483648 becomes a big integer", C_FULL, "2147483648", {"BIGINT ll=2147483648 1.1-1.11", "END 1.11-1.11"}, ""},
    {"2147483648 without BIGINT or VALUE is floating point",
     C_FLOAT,
     "2147483648",
     {"FLOAT d=2147483648 1.1-1.11", "END 1.11-1.11"},
     ""},
    {"2147483648 where VALUE comes first",
     C_VALUE,
     "2147483648",
     {"ERROR s=2147483648@850 1.1-1.11 !000FA00A", "END 1.11-1.11"},
     ""},
    {"64-bit limits",
     C_UNL,
     "9223372036854775807 -9223372036854775808",
     {"BIGINT ll=9223372036854775807 1.1-1.20", "BIGINT ll=-9223372036854775808 1.21-1.41", "END 1.41-1.41"},
     ""},
    {"past 64 bits is a decimal",
     C_FULL,
     "9223372036854775808",
     {"DEC dec=19,0,9223372036854775808C 1.1-1.20", "END 1.20-1.20"},
     ""},
    {"32 digits is too many",
     C_FULL,
     "12345678901234567890123456789012",
     {"ERROR s=12345678901234567890123456789012@850 1.1-1.33 !000FA007", "END 1.33-1.33"},
     ""},
    {"signs", C_UNL, "+5 +x", {"INT i=5 1.1-1.3", "MISC s=+x@850 1.4-1.6", "END 1.6-1.6"}, ""},

    // Decimals in packed form and floating point.
    {"decimal with scale", C_FULL, "1.50", {"DEC dec=3,2,150C 1.1-1.5", "END 1.5-1.5"}, ""},
    {"negative decimal", C_UNL, "-0.5", {"DEC dec=2,1,005D 1.1-1.5", "END 1.5-1.5"}, ""},
    {"point at the end, point at the start",
     C_FULL,
     "5. .5",
     {"DEC dec=1,0,5C 1.1-1.3", "DEC dec=1,1,5C 1.4-1.6", "END 1.6-1.6"},
     ""},
    {"point between letters is a separator",
     C_FULL,
     "a.b",
     {"IDENT s=A@850 1.1-1.2", ". 1.2-1.3", "IDENT s=B@850 1.3-1.4", "END 1.4-1.4"},
     ""},
    {"comma as decimal point",
     C_COMMA,
     "1,5 ,5E1",
     {"DEC dec=2,1,015C 1.1-1.4", "FLOAT d=5 1.5-1.9", "END 1.9-1.9"},
     ""},
    {"floating point",
     C_FULL,
     "1E5 1.5e-3",
     {"FLOAT d=100000 1.1-1.4", "FLOAT d=0.0015 1.5-1.11", "END 1.11-1.11"},
     ""},
    {"exponent without digits", C_FULL, "1.5E ", {"ERROR s=1.5E@850 1.1-1.5 !000FA008", "END 1.6-1.6"}, ""},

    // Values with a unit letter.
    {"values",
     C_VALUE,
     "10K 10k -3G 7",
     {"VALUE u=1,10 1.1-1.4", "VALUE u=1,10 1.5-1.8", "VALUE u=3,-3 1.9-1.12", "INT i=7 1.13-1.14", "END 1.14-1.14"},
     ""},
    {"a letter after the unit", C_VALUE, "10KB", {"MISC s=10KB@850 1.1-1.5", "END 1.5-1.5"}, ""},
    {"letters after digits", C_FULL, "12ab", {"MISC s=12ab@850 1.1-1.5", "END 1.5-1.5"}, ""},
    {"letters after digits without MISC",
     C_STRICT,
     "12ab",
     {"ERROR s=12a@850 1.1-1.4 !000FA001", "IDENT s=B@850 1.4-1.5", "END 1.5-1.5"},
     ""},

    // Keywords, with and without a hyphen, and at the end of the text.
    {"keyword with a hyphen",
     C_FULL,
     "ORDER-BY x",
     {"ORDER-BY 1.1-1.9", "IDENT s=X@850 1.10-1.11", "END 1.11-1.11"},
     ""},
    {"keyword prefix that does not go on",
     C_FULL,
     "ORDER-X ",
     {"ORDER 1.1-1.6", "- 1.6-1.7", "IDENT s=X@850 1.7-1.8", "END 1.9-1.9"},
     ""},
    {"keyword prefix cut by the end of the text",
     C_FULL,
     "order-b",
     {"ORDER 1.1-1.6", "- 1.6-1.7", "IDENT s=B@850 1.7-1.8", "END 1.8-1.8"},
     ""},
    {"keyword at the end of the text",
     C_FULL,
     "abc GLOBAL",
     {"IDENT s=ABC@850 1.1-1.4", "GLOBAL 1.5-1.11", "END 1.11-1.11"},
     ""},
    {"percent sign without the REGEX class", C_FULL, "ABC%", {"MISC s=ABC%@850 1.1-1.5", "END 1.5-1.5"}, ""},
    {"keyword starting with a number sign", C_FULL, "#TAB1", {"IDENT s=#TAB1@850 1.1-1.6", "END 1.6-1.6"}, ""},
    {"case kept, end-of-text token given",
     C_KEEP,
     "Order order ABC% %a",
     {"ORDER 1.1-1.6", "IDENT s=order@850 1.7-1.12", "REGEX s=ABC%@850 1.13-1.17", "REGEX s=%a@850 1.18-1.20",
      "EOF 1.20-1.20", "END 1.20-1.20"},
     ""},

    // Operators.
    {"operators by longest run",
     C_FULL,
     "<= <> < =< | x",
     {"<= 1.1-1.3", "<> 1.4-1.6", "< 1.7-1.8", "MISC s==<@850 1.9-1.11", "MISC s=|@850 1.12-1.13",
      "IDENT s=X@850 1.14-1.15", "END 1.15-1.15"},
     ""},
    {"operator at the end of the text", C_FULL, "a||", {"IDENT s=A@850 1.1-1.2", "|| 1.2-1.4", "END 1.4-1.4"}, ""},
    {"unlisted operator run without MISC",
     C_STRICT,
     "=< x",
     {"ERROR s==<@850 1.1-1.3 !000FA001", "IDENT s=X@850 1.4-1.5", "END 1.5-1.5"},
     ""},

    // Separators, and quotes that are not the context's.
    {"separators",
     C_FULL,
     "(1,2)",
     {"( 1.1-1.2", "INT i=1 1.2-1.3", ", 1.3-1.4", "INT i=2 1.4-1.5", ") 1.5-1.6", "END 1.6-1.6"},
     ""},
    {"a quote of neither kind is an ordinary character",
     C_KEEP,
     "\"ab\"",
     {"MISC s=\"ab\"@850 1.1-1.5", "EOF 1.5-1.5", "END 1.5-1.5"},
     ""},

    // Comments, blanks and line ends.
    {"comment line", C_FULL, "-- remark\nGLOBAL", {"GLOBAL 2.1-2.7", "END 2.7-2.7"}, ""},
    {"hyphens after a blank are no comment",
     C_FULL,
     " --x",
     {"- 1.2-1.3", "- 1.3-1.4", "IDENT s=X@850 1.4-1.5", "END 1.5-1.5"},
     ""},
    {"star lines and hyphens anywhere",
     C_UNL,
     "* note\nSELECT 5 --x\n a*b\n*",
     {"SELECT 2.1-2.7", "INT i=5 2.8-2.9", "MISC s=a*b@850 3.2-3.5", "END 4.2-4.2"},
     ""},
    {"no comments at all", C_VALUE, "--5\n", {"MISC s=--5@850 1.1-1.4", "END 1.5-1.5"}, ""},
    {"blank runs and line ends",
     C_LINES,
     "  \nA",
     {"BLANKS s=  @850 1.1-1.3", "EOL 1.3-2.1", "IDENT s=A@850 2.1-2.2", "EOL 2.2-2.2", "END 2.2-2.2"},
     ""},

    // The end of the text and bytes 0xFF.
    {"empty text", C_FULL, "", {"END 1.1-1.1"}, ""},
    {"0xFF inside a text is a byte",
     C_FULL,
     "A\xFF"
     "B 5",
     {"MISC s=A\\xFFB@850 1.1-1.4", "INT i=5 1.5-1.6", "END 1.6-1.6"},
     ""},
    {"0xFF alone", C_FULL, "\xFF", {"MISC s=\\xFF@850 1.1-1.2", "END 1.2-1.2"}, ""},

    // Context actions.
    {"set, and back",
     C_FULL,
     "UNLOAD SELECT GLOBAL ORDER",
     {"UNLOAD 1.1-1.7", "SELECT 1.8-1.14", "GLOBAL 1.15-1.21", "ORDER 1.22-1.27", "END 1.27-1.27"},
     ""},
    {"push for one lexeme",
     C_FULL,
     "SORTDEVT 10K 10K",
     {"SORTDEVT 1.1-1.9", "VALUE u=1,10 1.10-1.13", "MISC s=10K@850 1.14-1.17", "END 1.17-1.17"},
     ""},
    {"end-of-text token switched on", C_FULL, "EOFON", {"EOFON 1.1-1.6", "EOF 1.6-1.6", "END 1.6-1.6"}, ""},
};

} // namespace

TEST_F(LexTest, LexemeTable)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        // Made before open() and anew for each row, so that the text taken below belongs to this
        // row alone.
        MessageCapture messages;
        open(c.text, c.usContext, c.ulFlags);
        // The lexemes have to be read first, since the messages are issued while the text is being
        // cut.
        EXPECT_EQ(all(), c.lexemes);
        EXPECT_EQ(messages.take(), c.message);
    }
}

// A graphic string that memory leaves in the mixed code page marks the lexer,
// so that the parser fails the statement for memory instead of taking the text
// in another code page. Each run starts with the code-page service's
// converters unopened, so that its cache does not absorb the allocation, and
// runs in a child of its own: ICU keeps some failed loads for the rest of
// the process.
TEST_F(LexTest, GraphicStringThatMemoryLeavesUnconvertedMarksTheLexer)
{
    // What a child reports through its exit status. CONVERTED means no allocation failed and the
    // text is right, ABSORBED that one failed and the text is right all the same, and MARKED that
    // one failed and the lexer says so. The last two are faults: a mark without a failed
    // allocation, and a wrong text without a mark.
    enum : int
    {
        CONVERTED,
        ABSORBED,
        MARKED,
        MARKED_UNHIT,
        WRONG_TEXT
    };
    uint64_t ulMarked = 0;
    // Each round moves the failure one allocation further on. The walk ends at the first round
    // that gets through without meeting it, as ul is then past the last allocation the conversion
    // makes.
    for (uint64_t ul = 1; ul < 100; ul++) {
        SCOPED_TRACE(ul);
        pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            open("G'abc'", C_FULL);
            // The old service is destroyed and its pointer cleared, so that ocnvftGlobal() has to
            // build a new one. This happens before the failure is armed, which leaves only the
            // allocations made inside olexGet to be counted.
            ocnvftDestroy(gpcnvft);
            gpcnvft = nullptr;
            if (ocnvftGlobal() == nullptr)
                _exit(WRONG_TEXT);
            olexValue value{};
            olexLocation loc{};
            failallocArm(ul);
            uint32_t ulToken = olexGet(&value, &loc, plex);
            // The hit is read while the failure is still armed, and disarming comes before the
            // checks, so that rendering the value below cannot run into the failure itself.
            bool boHit = failallocHit();
            failallocDisarm();
            // The mark is looked at before the text: a marked lexer may hold the string in the
            // mixed code page, so its value is not compared.
            if (olexIsNoMemory(plex) != 0)
                _exit(boHit ? MARKED : MARKED_UNHIT);
            if (lexValueText(ulToken, value) != "s=\\x00a\\x00b\\x00c@1200")
                _exit(WRONG_TEXT);
            // _exit ends the child at once, without exit handlers or a flush of the output buffers
            // copied from the parent. The child therefore never goes on into the rest of the test
            // program.
            _exit(boHit ? ABSORBED : CONVERTED);
        }
        int iStatus = 0;
        ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
        // WEXITSTATUS means something only for a child that exited by itself, so this check has to
        // come before it.
        ASSERT_TRUE(WIFEXITED(iStatus)) << "the child ended on a signal";
        int iOutcome = WEXITSTATUS(iStatus);
        EXPECT_NE(iOutcome, MARKED_UNHIT) << "marked for memory without a failed allocation";
        EXPECT_NE(iOutcome, WRONG_TEXT);
        if (iOutcome == MARKED)
            ulMarked++;
        if (iOutcome == CONVERTED)
            break;
    }
    // Without this the test would also pass if every failure were absorbed and the mark never set.
    EXPECT_GT(ulMarked, 0u);
}

// A caller may go on asking after the end: the token stays 0 and the location does not move.
TEST_F(LexTest, EndOfTextIsReturnedAgain)
{
    open("A", C_FULL);
    EXPECT_EQ(next(), "IDENT s=A@850 1.1-1.2");
    EXPECT_EQ(next(), "END 1.2-1.2");
    EXPECT_EQ(next(), "END 1.2-1.2");
    // The end-of-text token is given once; after that the end is 0.
    open("", C_KEEP);
    EXPECT_EQ(next(), "EOF 1.1-1.1");
    EXPECT_EQ(next(), "END 1.1-1.1");
    EXPECT_EQ(next(), "END 1.1-1.1");
}

TEST_F(LexTest, ErrorWordLastsUntilTheNextLexeme)
{
    // X'1' has an odd number of digits, but the lexeme is still taken up to its closing quote.
    // That is why the next call finds the 5 at column 6 and not the rest of a broken literal.
    open("X'1' 5", C_FULL);
    EXPECT_EQ(next(), "ERROR s=X'1'@850 1.1-1.5 !000FA004");
    EXPECT_EQ(olexGetError(plex), OLEX_RC_HEXA);
    EXPECT_EQ(next(), "INT i=5 1.6-1.7");
    EXPECT_EQ(olexGetError(plex), 0u);
}

// Without a value cell the tokens are the same and no text is handed out, so nothing here is
// destroyed. The location may be null as well, as the last two calls show.
TEST_F(LexTest, NullValueCellAllocatesNothing)
{
    open("'abc' X'C1' 1.5 ident", C_FULL);
    olexLocation loc;
    EXPECT_EQ(olexGet(nullptr, &loc, plex), static_cast<uint32_t>(T_STRING));
    EXPECT_EQ(olexGet(nullptr, &loc, plex), static_cast<uint32_t>(T_STRING));
    EXPECT_EQ(olexGet(nullptr, &loc, plex), static_cast<uint32_t>(T_DEC));
    EXPECT_EQ(olexGet(nullptr, nullptr, plex), static_cast<uint32_t>(T_IDENT));
    EXPECT_EQ(olexGet(nullptr, nullptr, plex), 0u);
}

// Lexemes longer than any dictionary key are read whole, never refused by an
// internal check.
TEST_F(LexTest, VeryLongLexemes)
{
    std::string sWord(40000, 'k');
    std::string sString = "'" + std::string(40000, 'a') + "'";
    // The hyphen after the long word matters: a word followed by a hyphen may be the start of a
    // keyword such as ORDER-BY, so the lexer has to cope with a key of that length here too. As no
    // keyword fits, the text falls into word, hyphen and x.
    open(sWord + "-x " + sString + " " + std::string(40000, '7'), C_FULL);
    olexValue value;
    olexLocation loc;
    EXPECT_EQ(olexGet(&value, &loc, plex), static_cast<uint32_t>(T_IDENT));
    // The text of a lexeme belongs to the caller, who destroys it before the same cell is filled
    // again. T_MINUS carries no text, so nothing is destroyed after it.
    EXPECT_EQ(value.pchar->iSizeUsed, 40000);
    EXPECT_EQ(ocharGetBuffer(value.pchar)[0], 'K');
    ocharDestroy(value.pchar);
    EXPECT_EQ(olexGet(&value, &loc, plex), static_cast<uint32_t>(T_MINUS));
    EXPECT_EQ(olexGet(&value, &loc, plex), static_cast<uint32_t>(T_IDENT));
    ocharDestroy(value.pchar);
    EXPECT_EQ(olexGet(&value, &loc, plex), static_cast<uint32_t>(T_STRING));
    // The two quotes are not part of the value; with them the lexeme is 40002 bytes long.
    EXPECT_EQ(value.pchar->iSizeUsed, 40000);
    ocharDestroy(value.pchar);
    // So many digits fit no decimal, just as 32 do not in the table. An error lexeme still carries
    // its whole source text, which has to be destroyed like any other.
    EXPECT_EQ(olexGet(&value, &loc, plex), static_cast<uint32_t>(T_ERROR));
    EXPECT_EQ(olexGetError(plex), OLEX_RC_DECIMAL);
    EXPECT_EQ(value.pchar->iSizeUsed, 40000);
    ocharDestroy(value.pchar);
    EXPECT_EQ(olexGet(&value, &loc, plex), 0u);
}

// A control file holding a byte 0xFF is read and cut into lexemes to its end.
TEST_F(LexTest, ControlFileWithByteFFIsReadWhole)
{
    // A writable array, because mkstemp puts the real name in place of the six X.
    char acName[] = "/tmp/olex_testXXXXXX";
    int fd = mkstemp(acName);
    ASSERT_GE(fd, 0);
    const std::string sText = "GLOBAL x\xFFy\nUNLOAD SELECT\n";
    ASSERT_EQ(write(fd, sText.data(), sText.size()), static_cast<ssize_t>(sText.size()));
    ::close(fd);
    pstream = ostreamCreateFromFileName(acName, 850);
    // The name is needed only to create the stream. Removing it before the next check means that a
    // failure from there on leaves no file behind.
    unlink(acName);
    ASSERT_NE(pstream, nullptr);
    plex = olexCreate();
    olexSetStream(plex, pstream);
    // The stream is set before olexInit, and both objects go into the fixture's members because
    // all() reads from plex.
    ASSERT_EQ(olexInit(plex, aplexTestContexts, '\'', '"', '.', 850, 1208, 1200, 0), 0u);
    EXPECT_EQ(all(), (std::vector<std::string>{"GLOBAL 1.1-1.7", "MISC s=x\\xFFy@850 1.8-1.11", "UNLOAD 2.1-2.7",
                                               "SELECT 2.8-2.14", "END 2.15-2.15"}));
}
