// Random texts through the lexer and the re-flow: whatever the bytes, every call
// returns, the text is read to its end in a bounded number of lexemes, every
// location lies inside the text, and the sanitizers see no fault.
#include "lex_fixture.h"
#include "ochar_sql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// Bytes that steer the analysers, drawn more often than the rest.
const char acSteering[] = "'\"\x0E\x0F"
                          "0123456789.,+-eEkKgGxXuUnN%_#$@*<=>|();:\n \t\xFF\x40ORDER-BY";

std::string randomText(std::mt19937& rng)
{
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof acSteering) - 2);
    std::string s;
    int n = length(rng);
    for (int i = 0; i < n; ++i)
        s += (byte(rng) & 1) != 0 ? acSteering[pick(rng)] : static_cast<char>(byte(rng));
    return s;
}

} // namespace

TEST_F(LexTest, RandomBytesAreReadToTheEndInEveryContext)
{
    std::mt19937 rng(20261216);
    const uint16_t ausContexts[] = {C_FULL, C_UNL, C_FLOAT, C_VALUE, C_STRICT, C_LINES, C_KEEP, C_COMMA};
    // A fixed count, so that every run reads the same texts whatever the machine.
    int iTexts = 0;
    while (iTexts < 10000) {
        std::string s = randomText(rng);
        uint16_t usContext = ausContexts[iTexts % 8];
        uint32_t ulFlags = (iTexts / 8) % 2 == 0 ? OLEX_F_MIXED_SITE : 0;
        unsigned char ucPoint = (iTexts / 16) % 2 == 0 ? '.' : ',';
        ++iTexts;
        MessageCapture messages;
        open(s, usContext, ulFlags, ucPoint);
        int iEnds = 0;
        int iLexemes = 0;
        // Each lexeme takes a byte at least; the line end, the end-of-text token
        // and the two ends make four more.
        for (; iLexemes < static_cast<int>(s.size()) + 8 && iEnds < 2; ++iLexemes) {
            olexValue value;
            value.ll = 0;
            olexLocation loc{};
            uint32_t ulToken = olexGet(&value, &loc, plex);
            lexValueText(ulToken, value);
            if (ulToken == 0)
                ++iEnds;
            ASSERT_GE(loc.first_line, 1) << lexEscape(s.data(), static_cast<int>(s.size()));
            ASSERT_GE(loc.first_column, 1);
            ASSERT_TRUE(loc.last_line > loc.first_line ||
                        (loc.last_line == loc.first_line && loc.last_column >= loc.first_column))
                << lexEscape(s.data(), static_cast<int>(s.size()));
        }
        ASSERT_EQ(iEnds, 2) << "context " << usContext << ": " << lexEscape(s.data(), static_cast<int>(s.size()));
        messages.take();
    }
}

// The same through a window over a larger text, as a SELECT text is read: every
// location lies inside the window, in the lines and columns of the whole text.
TEST(LexWindow, RandomBytesInAWindowReportRootPositions)
{
    std::mt19937 rng(5102);
    for (int i = 0; i < 5000; ++i) {
        std::string sBefore = randomText(rng), sWindow = randomText(rng), sAfter = randomText(rng);
        std::string sRoot = sBefore + sWindow + sAfter;
        ostream* pRoot = ostreamCreateFromBuffer(sRoot.data(), static_cast<int32_t>(sRoot.size()));
        ASSERT_NE(pRoot, nullptr);
        ostreamPos posFrom = {pRoot, 0, 0, pRoot->pcBuffer + sBefore.size()};
        ostreamPos posTo = {pRoot, 0, 0, posFrom.pc + sWindow.size()};
        ostream* pWindow = ostreamCreateSubStream(pRoot, &posFrom, &posTo);
        ASSERT_NE(pWindow, nullptr);
        // Lines and columns of the window's first byte and of the byte after its last.
        int32_t iFirstLine = 1, iFirstColumn = 1, iLastLine = 1, iLastColumn = 1;
        for (size_t n = 0; n < sBefore.size() + std::max<size_t>(sWindow.size(), 1); ++n) {
            if (n == sBefore.size()) {
                iFirstLine = iLastLine;
                iFirstColumn = iLastColumn;
            }
            bool boLineFeed = sRoot[n] == '\n';
            iLastLine += boLineFeed ? 1 : 0;
            iLastColumn = boLineFeed ? 1 : iLastColumn + 1;
        }
        olex* plex = olexCreate();
        ASSERT_NE(plex, nullptr);
        olexSetStream(plex, pWindow);
        ASSERT_EQ(olexInit(plex, aplexTestContexts, '\'', '"', '.', 850, 1208, 1200, OLEX_F_MIXED_SITE), 0u);
        olexSetCurrentContext(plex, static_cast<uint16_t>(1 + i % 8));
        MessageCapture messages;
        int iEnds = 0;
        for (int iLexemes = 0; iLexemes < static_cast<int>(sWindow.size()) + 8 && iEnds < 2; ++iLexemes) {
            olexValue value;
            value.ll = 0;
            olexLocation loc{};
            uint32_t ulToken = olexGet(&value, &loc, plex);
            lexValueText(ulToken, value);
            iEnds += ulToken == 0 ? 1 : 0;
            auto inside = [&](int32_t iLine, int32_t iColumn) {
                return (iLine > iFirstLine || (iLine == iFirstLine && iColumn >= iFirstColumn)) &&
                       (iLine < iLastLine || (iLine == iLastLine && iColumn <= iLastColumn));
            };
            ASSERT_TRUE(inside(loc.first_line, loc.first_column) && inside(loc.last_line, loc.last_column))
                << lexEscape(sRoot.data(), static_cast<int>(sRoot.size())) << " window at " << sBefore.size();
        }
        ASSERT_EQ(iEnds, 2);
        messages.take();
        olexDestroy(plex);
        ostreamDestroy(pWindow);
        ostreamDestroy(pRoot);
    }
}

TEST(OcharFormatSysin, RandomBytesReflowWithoutFault)
{
    std::mt19937 rng(1216);
    for (int i = 0; i < 5000; ++i) {
        std::string s = randomText(rng);
        ochar* pcharIn = ocharCreateFromFixed(s.data(), static_cast<int>(s.size()), 850);
        ochar* pcharOut = ocharCreate(16, 850);
        ASSERT_NE(pcharIn, nullptr);
        ASSERT_NE(pcharOut, nullptr);
        MessageCapture messages;
        EXPECT_EQ(ocharFormatSysin(pcharIn, pcharOut, '\'', '"', '.', 850, 1208, 1200, i % 2), 0);
        // The re-flow copies lexemes and adds at most one blank after each.
        EXPECT_LE(pcharOut->iSizeUsed, 2 * static_cast<int>(s.size()) + 1);
        messages.take();
        ocharDestroy(pcharIn);
        ocharDestroy(pcharOut);
    }
}
