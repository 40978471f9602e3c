#include "ostream.h"

#include "failalloc.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct StreamDeleter
{
    void operator()(ostream* p) const { ostreamDestroy(p); }
};
using Stream = std::unique_ptr<ostream, StreamDeleter>;

Stream FromText(const std::string& s)
{
    return Stream(ostreamCreateFromBuffer(s.data(), static_cast<int32_t>(s.size())));
}

// Reads the stream whole the way a copier does: while the end flag is clear.
std::string ReadAll(ostream* p)
{
    std::string s;
    while (!ostreamIsEOF(p))
        s.push_back(static_cast<char>(ostreamGetc(p)));
    return s;
}

// A temporary file holding the given bytes; removed at the end of the test.
struct TempFile
{
    std::string name;
    explicit TempFile(const std::string& bytes)
    {
        char ac[] = "/tmp/ostream_testXXXXXX";
        int fd = mkstemp(ac);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        name = ac;
    }
    ~TempFile() { unlink(name.c_str()); }
};

} // namespace

TEST(Ostream, GetcCountsLinesAndColumns)
{
    struct Step
    {
        int iByte;
        int32_t iLine, iColumn;
        bool boEol, boEof;
    };
    // A, LF, B: the end flag is set by the last byte already.
    const Step steps[] = {
        {'A', 1, 2, false, false}, {0x0A, 2, 1, true, false}, {'B', 2, 2, false, true},
        {255, 2, 2, false, true},  {255, 2, 2, false, true},
    };
    std::string s = "A\nB";
    Stream p = FromText(s);
    EXPECT_EQ(p->posEnd.iLine, 2);
    EXPECT_EQ(p->posEnd.iColumn, 2);
    for (const Step& st : steps) {
        EXPECT_EQ(ostreamGetc(p.get()), st.iByte);
        EXPECT_EQ(p->posCurrent.iLine, st.iLine);
        EXPECT_EQ(p->posCurrent.iColumn, st.iColumn);
        EXPECT_EQ(ostreamIsEOL(p.get()), st.boEol);
        EXPECT_EQ(ostreamIsEOF(p.get()), st.boEof);
    }
}

TEST(Ostream, FinalLineFeedLeavesAnEmptyLastLine)
{
    std::string s = "A\n";
    Stream p = FromText(s);
    EXPECT_EQ(p->posEnd.iLine, 2);
    EXPECT_EQ(p->posEnd.iColumn, 1);
    ostreamGetc(p.get());
    EXPECT_EQ(ostreamGetc(p.get()), 0x0A);
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_FALSE(ostreamIsEOL(p.get()));
    EXPECT_EQ(p->posCurrent.iLine, 1);
    EXPECT_EQ(p->posCurrent.iColumn, 3);
}

TEST(Ostream, EmptyTextIsAtItsEndAtOnce)
{
    Stream p(ostreamCreateFromBuffer(nullptr, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamGetBufferSize(p.get()), 0);
    EXPECT_EQ(p->posEnd.iLine, 1);
    EXPECT_EQ(ostreamGetc(p.get()), 255);
}

TEST(Ostream, UngetcRollsBackOverALineEnd)
{
    std::string s = "AB\nC";
    Stream p = FromText(s);
    ostreamGetc(p.get());
    ostreamGetc(p.get());
    EXPECT_EQ(ostreamGetc(p.get()), 0x0A);
    EXPECT_EQ(p->posCurrent.iLine, 2);
    EXPECT_EQ(ostreamUngetc(p.get(), 0x0A), 0x0A);
    EXPECT_EQ(p->posCurrent.iLine, 1);
    EXPECT_EQ(p->posCurrent.iColumn, 3);
    EXPECT_EQ(ostreamGetc(p.get()), 0x0A);
    EXPECT_EQ(ostreamGetc(p.get()), 'C');
}

TEST(Ostream, UngetcAtTheEdges)
{
    std::string s = "AB";
    Stream p = FromText(s);
    EXPECT_EQ(ostreamUngetc(p.get(), 'A'), 255); // at the start: nothing moves
    EXPECT_EQ(p->posCurrent.pc, p->pcBuffer);
    ostreamGetc(p.get());
    ostreamGetc(p.get());
    EXPECT_EQ(ostreamGetc(p.get()), 255);
    EXPECT_EQ(ostreamUngetc(p.get(), 255), 255); // the end marker: nothing moves
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamUngetc(p.get(), 'B'), 'B'); // the last byte comes again
    EXPECT_FALSE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamGetc(p.get()), 'B');
    EXPECT_TRUE(ostreamIsEOF(p.get()));
}

// 0xFF is text: the end is known by position, not by a byte value.
TEST(Ostream, ByteFFIsAnOrdinaryByte)
{
    std::string s("A\xFF"
                  "B\xFF",
                  4);
    Stream p = FromText(s);
    EXPECT_EQ(ReadAll(p.get()), s);
    // The last byte 0xFF pushed back is a real byte, not the end marker.
    EXPECT_EQ(ostreamUngetc(p.get(), 0xFF), 0xFF);
    EXPECT_FALSE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamGetc(p.get()), 0xFF);
    EXPECT_EQ(ostreamGetc(p.get()), 255); // now the marker
    EXPECT_EQ(ostreamUngetc(p.get(), 255), 255);
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamUngetc(p.get(), 0xFF), 0xFF);
    EXPECT_EQ(ostreamGetc(p.get()), 0xFF);
}

// Making a position does not move the stream: the end marker just handed out is
// still the marker, not the last byte 0xFF.
TEST(Ostream, PositionMadeAtTheEndKeepsTheMarker)
{
    std::string s("A\xFF", 2);
    Stream p = FromText(s);
    EXPECT_EQ(ReadAll(p.get()), s);
    EXPECT_EQ(ostreamGetc(p.get()), 255);
    ostreamPos pos;
    ostreamPosInit(&pos, p.get(), 1, 1);
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamUngetc(p.get(), 255), 255);
    EXPECT_EQ(p->posCurrent.pc, p->pcBuffer + 2);
    EXPECT_EQ(ostreamUngetc(p.get(), 0xFF), 0xFF);
    EXPECT_EQ(ostreamGetc(p.get()), 0xFF);
}

TEST(Ostream, LineTableGrowsPastItsFirstSlots)
{
    std::string s;
    for (int i = 1; i <= 10000; ++i)
        s += "L" + std::to_string(i) + "\n";
    Stream p = FromText(s);
    EXPECT_EQ(p->posEnd.iLine, 10001);
    ostreamPos pos;
    ostreamPosInit(&pos, p.get(), 7777, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pos.pc), 6), "L7777\n");
    ostreamPosInit(&pos, p.get(), 10000, 99);
    EXPECT_EQ(*pos.pc, 0x0A);
    EXPECT_EQ(pos.iColumn, 7);
}

TEST(Ostream, FileIsReadWholeWithItsCcsid)
{
    struct Case
    {
        std::string bytes;
        int32_t iLines;
    };
    std::string big(5000, 'x');
    big[1023] = '\n';
    big[1024] = '\xFF';
    big[4999] = '\xFF';
    const Case cases[] = {
        {"", 1},
        {std::string("SELECT\xFF*\nFROM T\n", 16), 3},
        {big, 2},
    };
    for (const Case& c : cases) {
        TempFile f(c.bytes);
        Stream p(ostreamCreateFromFileName(f.name.c_str(), 850));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->usCCSID, 850);
        EXPECT_EQ(ostreamGetBufferSize(p.get()), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(p->posEnd.iLine, c.iLines);
        EXPECT_EQ(ReadAll(p.get()), c.bytes);
    }
}

TEST(Ostream, FileConstructorsRefuseWhatIsNotThere)
{
    EXPECT_EQ(ostreamCreateFromFileName(nullptr, 850), nullptr);
    EXPECT_EQ(ostreamCreateFromFileName("/nonexistent/dir/file", 850), nullptr);
    EXPECT_EQ(ostreamCreateFromFile(nullptr, 850), nullptr);
    // A file that opens but cannot be read gives no stream, and errno says
    // why: the bytes read before the error are not the file's text.
    FILE* pfile = std::fopen("/", "r");
    ASSERT_NE(pfile, nullptr);
    errno = 0;
    EXPECT_EQ(ostreamCreateFromFile(pfile, 850), nullptr);
    EXPECT_EQ(errno, EISDIR);
    std::fclose(pfile);
}

// Memory that runs out while a file's stream is made gives none, and the
// text read so far is freed once: never twice, never left. The text outgrows
// the first buffer; its lines fit the line table's first slots, or outgrow
// them too, whose growth fails the stream as any allocation does.
TEST(Ostream, EveryFailedAllocationOfAFileStreamGivesTheStreamOrNone)
{
    for (int iLines : {60, 150}) {
        SCOPED_TRACE(iLines);
        std::string strText;
        for (int i = 0; i < iLines; i++)
            strText +=
                "  SELECT * FROM DB2INST1.EMPLOYEE WHERE EMPNO > " + std::to_string(i) + " ORDER BY EMPNO, LASTNAME;\n";
        ASSERT_GT(strText.size(), 4096u);
        TempFile f(strText);
        uint64_t ulHits = 0;
        bool boHit = true;
        for (uint64_t ul = 1; boHit; ul++) {
            failallocArm(ul);
            Stream p(ostreamCreateFromFileName(f.name.c_str(), 850));
            failallocDisarm();
            boHit = failallocHit();
            ulHits += boHit;
            if (p == nullptr) {
                EXPECT_EQ(errno, ENOMEM) << ul;
            }
            if (!boHit || p != nullptr) {
                ASSERT_NE(p, nullptr) << ul;
                EXPECT_EQ(ReadAll(p.get()), strText) << ul;
            }
        }
        // The buffer, its growth, the stream, its line table (and its growth).
        EXPECT_GE(ulHits, iLines > 100 ? 4u : 3u);
    }
}

TEST(Ostream, OpenFileIsReadFromItsCurrentPlaceAndLeftOpen)
{
    TempFile f("skip;keep");
    FILE* pfile = std::fopen(f.name.c_str(), "r");
    ASSERT_NE(pfile, nullptr);
    std::fseek(pfile, 5, SEEK_SET);
    Stream p(ostreamCreateFromFile(pfile, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadAll(p.get()), "keep");
    EXPECT_EQ(std::fseek(pfile, 0, SEEK_SET), 0); // still open
    std::fclose(pfile);
}

TEST(OstreamPos, PosInitOfLinesAndColumns)
{
    struct Case
    {
        std::string text;
        int32_t iLine, iColumn;
        int32_t iOffset, iWantLine, iWantColumn;
    };
    const Case cases[] = {
        {"AB\nX", 1, 2, 1, 1, 2},  {"AB\nX", 1, 99, 2, 1, 3}, // past the line: its 0x0A
        {"AB\nX", 2, 2, 4, 2, 2},                             // just after a text without a line end: the end
        {"AB\nX", 2, 99, 4, 2, 2},                            // further past it: the end too
        {"AB\nX", 3, 1, 4, 2, 2},                             // past the text: the end position
        {"AB\nX", 0, -5, 0, 1, 1},                            // below 1 taken as 1
        {"AB\n", 2, 5, 3, 2, 1},                              // the empty last line
    };
    for (const Case& c : cases) {
        Stream p = FromText(c.text);
        ostreamPos pos;
        ostreamPosInit(&pos, p.get(), c.iLine, c.iColumn);
        EXPECT_EQ(ostreamPosGetOffset(&pos), c.iOffset) << c.text << " " << c.iLine << "," << c.iColumn;
        int32_t iLine = 0, iColumn = 0;
        ostreamPosGetLC(&pos, &iLine, &iColumn);
        EXPECT_EQ(iLine, c.iWantLine);
        EXPECT_EQ(iColumn, c.iWantColumn);
    }
}

TEST(OstreamPos, SetPosMovesAndClamps)
{
    std::string s = "AB\nCD";
    Stream p = FromText(s);
    ostreamPos pos;
    ostreamPosInit(&pos, p.get(), 2, 2);
    ostreamSetPos(p.get(), &pos);
    EXPECT_EQ(ostreamGetc(p.get()), 'D');
    EXPECT_TRUE(ostreamIsEOF(p.get()));

    ostreamPos posFar = pos;
    posFar.pc = p->posEnd.pc + 10;
    ostreamSetPos(p.get(), &posFar);
    EXPECT_TRUE(ostreamIsEOF(p.get()));
    EXPECT_EQ(ostreamGetc(p.get()), 255);

    ostreamPos posBefore = pos;
    posBefore.pc = p->pcBuffer - 1;
    ostreamSetPos(p.get(), &posBefore);
    EXPECT_EQ(p->posCurrent.iLine, 1);
    EXPECT_EQ(p->posCurrent.iColumn, 1);
    EXPECT_EQ(ostreamGetc(p.get()), 'A');
}

TEST(OstreamPos, DistancesAndExtracts)
{
    std::string s = "caf\xC3\xA9 X"; // a two-byte character counts two
    Stream p = FromText(s);
    ostreamPos posA, posB;
    ostreamPosInit(&posA, p.get(), 1, 1);
    ostreamPosInit(&posB, p.get(), 1, 7);
    EXPECT_EQ(ostreamPosByteDistance(&posA, &posB), 6);
    EXPECT_EQ(ostreamPosCharDistance(&posA, &posB), 6);
    EXPECT_EQ(ostreamPosCharDistance(&posB, &posA), -6);
    char* pc = ostreamPosExtractString(&posA, 5);
    EXPECT_EQ(std::string(pc, 5), "caf\xC3\xA9");
    std::free(pc);
}

// A location just after the last lexeme of a text that ends without a line
// end cuts that lexeme out whole.
TEST(OstreamPos, LastLexemeWithoutLineEndExtractsWhole)
{
    std::string s = "OPTIONS\n  PREFORMAT";
    Stream p = FromText(s);
    ostreamPos posA, posB;
    ostreamPosInit(&posA, p.get(), 2, 3);
    ostreamPosInit(&posB, p.get(), 2, 12);
    ASSERT_EQ(ostreamPosCharDistance(&posA, &posB), 9);
    char* pc = ostreamPosExtractString(&posA, 9);
    EXPECT_EQ(std::string(pc, 9), "PREFORMAT");
    std::free(pc);
}

// Positions of nested windows are reported in the terms of the root text.
TEST(OstreamSubStream, NestedWindowsReportRootPositions)
{
    std::string s = "SELECT A\n  FROM T\n  WHERE B = 'x'\n";
    Stream pRoot = FromText(s);
    auto at = [](ostream* p, int32_t iLine, int32_t iColumn) {
        ostreamPos pos;
        ostreamPosInit(&pos, p, iLine, iColumn);
        return pos;
    };
    // Level 1: from A (line 1, column 8) to the end of the text.
    ostreamPos posFrom = at(pRoot.get(), 1, 8);
    ostreamPos posTo = pRoot->posEnd;
    Stream p1(ostreamCreateSubStream(pRoot.get(), &posFrom, &posTo));
    ASSERT_NE(p1, nullptr);
    // Level 2: from the F of FROM; a window takes lines and columns of the root.
    posFrom = at(p1.get(), 2, 3);
    posTo = p1->posEnd;
    Stream p2(ostreamCreateSubStream(p1.get(), &posFrom, &posTo));
    ASSERT_NE(p2, nullptr);
    // Level 3: from the W of WHERE.
    posFrom = at(p2.get(), 3, 3);
    posTo = p2->posEnd;
    Stream p3(ostreamCreateSubStream(p2.get(), &posFrom, &posTo));
    ASSERT_NE(p3, nullptr);

    struct Case
    {
        ostream* p;
        const char* pzcName;
        int32_t iOffset;        // offset in the root
        int32_t iSkip;          // bytes read before the position is taken
        int32_t iLine, iColumn; // root terms
    };
    const Case cases[] = {
        {p1.get(), "level 1, first byte", 7, 0, 1, 8},   {p1.get(), "level 1, F of FROM", 7, 4, 2, 3},
        {p2.get(), "level 2, first byte", 11, 0, 2, 3},  {p2.get(), "level 2, T", 11, 5, 2, 8},
        {p2.get(), "level 2, W of WHERE", 11, 9, 3, 3},  {p3.get(), "level 3, first byte", 20, 0, 3, 3},
        {p3.get(), "level 3, the quote", 20, 10, 3, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.p->pstreamRef, pRoot.get()) << c.pzcName;
        EXPECT_EQ(c.p->iRefOffset, c.iOffset) << c.pzcName;
        ostreamPos pos;
        ostreamPosInit(&pos, c.p, 1, 1);
        ostreamSetPos(c.p, &pos);
        for (int32_t i = 0; i < c.iSkip; ++i)
            ostreamGetc(c.p);
        ostreamGetPos(c.p, &pos);
        EXPECT_EQ(pos.iLine, c.iLine) << c.pzcName;
        EXPECT_EQ(pos.iColumn, c.iColumn) << c.pzcName;
        int32_t iLine = 0, iColumn = 0;
        ostreamPosGetLC(&pos, &iLine, &iColumn);
        EXPECT_EQ(iLine, c.iLine) << c.pzcName;
        EXPECT_EQ(iColumn, c.iColumn) << c.pzcName;
    }
    // A window's own lines: level 3 holds "WHERE B = 'x'\n", two lines.
    EXPECT_EQ(p3->posEnd.iLine, 2);
    // PosInit on a window takes the root's line and column.
    ostreamPos pos;
    ostreamPosInit(&pos, p2.get(), 3, 9);
    EXPECT_EQ(*pos.pc, 'B');
    ostreamPosInit(&pos, p3.get(), 1, 1); // before the window: its first byte
    EXPECT_EQ(*pos.pc, 'W');
}

TEST(OstreamSubStream, WindowOfTwoLines)
{
    std::string s = "SELECT A\n  FROM T";
    Stream pRoot = FromText(s);
    ostreamPos posFrom, posTo;
    ostreamPosInit(&posFrom, pRoot.get(), 1, 8);
    ostreamPosInit(&posTo, pRoot.get(), 2, 7); // just after the M of FROM
    Stream p(ostreamCreateSubStream(pRoot.get(), &posFrom, &posTo));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ostreamGetBufferSize(p.get()), 8);
    EXPECT_EQ(p->iRefOffset, 7);
    EXPECT_EQ(p->posEnd.iLine, 2);
    ostreamPos pos;
    ostreamGetPos(p.get(), &pos);
    EXPECT_EQ(pos.iLine, 1);
    EXPECT_EQ(pos.iColumn, 8);
    for (int i = 0; i < 4; ++i)
        ostreamGetc(p.get());
    ostreamGetPos(p.get(), &pos);
    EXPECT_EQ(*pos.pc, 'F');
    EXPECT_EQ(pos.iLine, 2);
    EXPECT_EQ(pos.iColumn, 3);
    // The window keeps its own terms for its read position.
    EXPECT_EQ(p->posCurrent.iLine, 2);
    EXPECT_EQ(p->posCurrent.iColumn, 3);
}

TEST(OstreamSubStream, EmptyWindowReadsAsOneBlank)
{
    std::string s = "AB";
    Stream pRoot = FromText(s);
    ostreamPos pos;
    ostreamPosInit(&pos, pRoot.get(), 1, 2);
    Stream p(ostreamCreateSubStream(pRoot.get(), &pos, &pos));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ostreamGetBufferSize(p.get()), 1);
    EXPECT_EQ(ostreamGetc(p.get()), ' ');
    EXPECT_TRUE(ostreamIsEOF(p.get()));
}

TEST(OstreamSubStream, WindowAtTheRootStartNeedsNoTranslation)
{
    std::string s = "AB\nCD";
    Stream pRoot = FromText(s);
    ostreamPos posFrom, posTo;
    ostreamPosInit(&posFrom, pRoot.get(), 1, 1);
    ostreamPosInit(&posTo, pRoot.get(), 2, 2);
    Stream p1(ostreamCreateSubStream(pRoot.get(), &posFrom, &posTo));
    EXPECT_EQ(p1->ulFlags & OSTREAM_F_REFERENCE, 0u);
    EXPECT_EQ(p1->pstreamRef, pRoot.get());
    // A window of that window still climbs to the root.
    ostreamPosInit(&posFrom, p1.get(), 2, 1);
    posTo = p1->posEnd;
    Stream p2(ostreamCreateSubStream(p1.get(), &posFrom, &posTo));
    EXPECT_EQ(p2->pstreamRef, pRoot.get());
    EXPECT_EQ(p2->iRefOffset, 3);
    ostreamGetPos(p2.get(), &posFrom);
    EXPECT_EQ(posFrom.iLine, 2);
    EXPECT_EQ(posFrom.iColumn, 1);
}
