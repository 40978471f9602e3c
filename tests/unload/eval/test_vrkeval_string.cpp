// String functions and the code-page family through the runner: CONCAT, LEFT,
// RIGHT, SUBSTR, STRIP and LENGTH at their bounds; GRAPHIC, VARGRAPHIC,
// VARCHAR and the conversion node, with the blank of the database's graphic
// code page.
#include "eval_runner.h"
#include "failalloc.h"

namespace {

using namespace evalrunner;

class VrkevalString : public Runner
{};

TEST_F(VrkevalString, ConcatLeftRightAndLength)
{
    const Case cases[] = {
        {"'AB' CONCAT 'CD'", "", field("'ABCD'")},
        {"C CONCAT D", "C CHAR(2) 'AB', D CHAR(2) 'CD'", field("'ABCD' 00")},
        // 300 bytes no longer fit a small block.
        {"V CONCAT W", "V VARCHAR(200) 'x'*200, W VARCHAR(100) 'y'*100", field("012C 00 'x'*200 'y'*100")},
        {"G CONCAT H", "G VARGRAPHIC(3) 'AB', H VARGRAPHIC(2) 'CD'", field("0008 00 u'ABCD'")},
        {"V CONCAT W", "V VARCHAR(5) NULL, W VARCHAR(5) 'AB'", field("0000 FF")},
        {"V CONCAT W", "V VARCHAR(5) 'AB', W VARCHAR(5) NULL", field("0000 FF")},
        {"LEFT(C, 2)", "C CHAR(5) 'ABCDE'", field("0002 00 'AB'")},
        {"LEFT(C, 5)", "C VARCHAR(5) 'ABC'", field("0005 00 'ABC  '")},
        {"LEFT(C, 0)", "C VARCHAR(5) 'ABC'", field("0000 00")},
        {"RIGHT(C, 2)", "C CHAR(5) 'ABCDE'", field("0002 00 'DE'")},
        {"RIGHT(C, 5)", "C VARCHAR(5) 'ABC'", field("0005 00 'ABC  '")},
        {"LEFT(C, N)", "C CHAR(5) 'ABCDE', N INTEGER NULL", field("0000 FF")},
        {"LEFT(C, N)", "C CHAR(5) 'ABCDE', N INTEGER -1", drop(VRKEVAL_RC_RANGE)},
        // The result is a VARCHAR of the string's length: a count past it
        // would write past the column, and DB2 refuses it too.
        {"LEFT(C, N)", "C CHAR(5) 'ABCDE', N INTEGER 5", field("0005 00 'ABCDE'")},
        {"LEFT(C, N)", "C CHAR(5) 'ABCDE', N INTEGER 6", drop(VRKEVAL_RC_RANGE)},
        {"RIGHT(C, N)", "C VARCHAR(5) 'ABC', N INTEGER 300", drop(VRKEVAL_RC_RANGE)},
        {"LENGTH(C)", "C CHAR(10) 'AB'", field("0000000A 00")},
        {"LENGTH(V)", "V VARCHAR(10) 'AB'", field("00000002 00")},
        {"LENGTH(G)", "G GRAPHIC(4) 'AB'", field("00000004 00")},
        {"LENGTH(G)", "G VARGRAPHIC(5) 'ABC'", field("00000003 00")},
        {"LENGTH(P)", "P DECIMAL(7,2) 1.5", field("00000004 00")},
        {"LENGTH(A)", "A SMALLINT 1", field("00000002 00")},
        {"LENGTH(A)", "A BIGINT 1", field("00000008 00")},
        {"LENGTH(A)", "A REAL 1", field("00000004 00")},
        {"LENGTH(A)", "A DATE 2005-11-28", field("00000004 00")},
        {"LENGTH(A)", "A TIME 13.45.10", field("00000003 00")},
        {"LENGTH(A)", "A TIMESTAMP 2005-11-28-13.45.10.000000", field("0000000A 00")},
        {"LENGTH(V)", "V VARCHAR(10) NULL", field("EEEEEEEE FF")},
    };
    run(cases);
}

TEST_F(VrkevalString, SubstrWithinTheDeclaredLength)
{
    const int32_t R = VRKEVAL_RC_RANGE;
    const Case cases[] = {
        {"SUBSTR(C, 2, 3)", "C CHAR(5) 'ABCDE'", field("'BCD' 00")},
        {"SUBSTR(C, 2)", "C CHAR(5) 'ABCDE'", field("'BCDE' 00")},
        // A length of 0 written out is the empty string, not an absent length.
        {"SUBSTR(C, 1, 0)", "C CHAR(5) 'ABCDE'", field("00")},
        {"SUBSTR(G, 2, 0)", "G GRAPHIC(4) 'AB'", field("00")},
        {"SUBSTR(C, 1, 0) || C", "C CHAR(2) 'AB'", field("'AB' 00")},
        // A VARCHAR(10) holding ABC: positions run to its declared length.
        {"SUBSTR(V, 2, 5)", "V VARCHAR(10) 'ABC'", field("'BC   ' 00")},
        {"SUBSTR(V, 5)", "V VARCHAR(10) 'ABC'", field("0000 00")},
        {"SUBSTR(V, N)", "V VARCHAR(10) 'ABC', N INTEGER 10", field("0000 00")},
        // A start past the declared length is out of range, even for no characters.
        {"SUBSTR(V, N)", "V VARCHAR(10) 'ABC', N INTEGER 11", drop(R)},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) 'ABC', N INTEGER 11, M INTEGER 0", drop(R)},
        {"SUBSTR(C, N)", "C CHAR(5) 'ABCDE', N INTEGER 6", drop(R)},
        {"SUBSTR(G, N)", "G GRAPHIC(4) 'AB', N INTEGER 5", drop(R)},
        {"SUBSTR(V, N)", "V VARCHAR(10) 'ABC', N INTEGER 12", drop(R)},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) 'ABC', N INTEGER 8, M INTEGER 4", drop(R)},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) 'ABC', N INTEGER 7, M INTEGER 4", field("0004 00 '    '")},
        {"SUBSTR(V, N)", "V VARCHAR(10) 'ABC', N INTEGER 0", drop(R)},
        {"SUBSTR(V, 1, M)", "V VARCHAR(10) 'ABC', M INTEGER -1", drop(R)},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) 'ABC', N BIGINT 2, M DECIMAL(3,0) 2", field("0002 00 'BC'")},
        // A NULL start or length gives NULL and raises nothing.
        {"SUBSTR(V, N)", "V VARCHAR(10) 'ABC', N INTEGER NULL", field("0000 FF")},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) 'ABC', N INTEGER 0, M INTEGER NULL", field("0000 FF")},
        {"SUBSTR(V, N, M)", "V VARCHAR(10) NULL, N INTEGER 0, M INTEGER 99", field("0000 FF")},
        // Graphic padding is the double-byte blank of the database's graphic code page.
        {"SUBSTR(G, 2, 3)", "G VARGRAPHIC(4) 'AB'", field("u'B' 3000 3000 00")},
        {"SUBSTR(G, 2, 3)", "DB 1208, G VARGRAPHIC(4) 'AB'", field("u'B  ' 00")},
        {"SUBSTR(V, 1, 300)", "V VARCHAR(400) 'x'*10", field("012C 00 'x'*10 ' '*290")},
    };
    run(cases);
}

TEST_F(VrkevalString, StripAtEitherEnd)
{
    const Case cases[] = {
        {"LTRIM(V)", "V VARCHAR(6) '  AB  '", field("0004 00 'AB  '")},
        {"RTRIM(V)", "V VARCHAR(6) '  AB  '", field("0004 00 '  AB'")},
        {"RTRIM(C)", "C CHAR(6) 'AB'", field("0002 00 'AB'")},
        {"RTRIM(V)", "V VARCHAR(6) '    '", field("0000 00")},
        {"LTRIM(G)", "DB 1208, G VARGRAPHIC(6) '  AB  '", field("0008 00 u'AB  '")},
        {"RTRIM(V)", "V VARCHAR(6) NULL", field("0000 FF")},
        // The outer trim takes the blank of what the inner one gives.
        {"RTRIM(LTRIM(V))", "V VARCHAR(6) '  AB  '", field("0002 00 'AB'")},
        {"LTRIM(RTRIM(G))", "DB 1208, G VARGRAPHIC(6) '  AB  '", field("0004 00 u'AB'")},
        {"RTRIM(SUBSTR(V, 1, 5))", "V VARCHAR(6) '  AB  '", field("0004 00 '  AB'")},
    };
    run(cases);
    // BOTH and a strip character of its own, which the SQL text has no words for.
    const Case both[] = {
        {"RTRIM(V)", "V VARCHAR(6) 'xxABxx'", field("0002 00 'AB'")},
        {"RTRIM(V)", "V VARCHAR(6) 'xxxx'", field("0000 00")},
        // A long text strips in its own big block.
        {"RTRIM(V)", "V VARCHAR(300) 'x'*100 'AB' 'x'*198", field("0002 00 'AB'")},
    };
    run(both, [](VRKNODE* pnode) { pnode->right.ulValue = 0xC0u << 24 | uint32_t{'x'} << 16 | 0x01; });
}

TEST_F(VrkevalString, GraphicVarcharAndVargraphic)
{
    const Case cases[] = {
        {"GRAPHIC(D)", "D DATE 2005-11-28", field("u'2005-11-28' 00")},
        {"GRAPHIC(D, USA)", "D DATE 2005-11-28", field("u'11/28/2005' 00")},
        {"GRAPHIC(D, EUR)", "D DATE 2005-11-28", field("u'28.11.2005' 00")},
        {"GRAPHIC(D, JIS)", "D DATE 2005-11-28", field("u'2005-11-28' 00")},
        {"GRAPHIC(T)", "T TIME 13.05.09", field("u'13.05.09' 00")},
        {"GRAPHIC(T, USA)", "T TIME 13.05.09", field("u'01:05 PM' 00")},
        {"GRAPHIC(T, JIS)", "T TIME 13.05.09", field("u'13:05:09' 00")},
        {"VARGRAPHIC(T)", "T TIME 00.30.00", field("0010 00 u'00.30.00'")},
        {"GRAPHIC(S)", "S TIMESTAMP 2005-11-28-13.45.10.123456", field("u'2005-11-28-13.45.10.123456' 00")},
        // Trailing blanks give way to the double-byte blank of the database.
        {"GRAPHIC(C, 4)", "C CHAR(4) 'AB'", field("u'AB' 3000 3000 00")},
        {"GRAPHIC(C, 4)", "DB 1208, C CHAR(4) 'AB'", field("u'AB  ' 00")},
        {"GRAPHIC(V, 3)", "V VARCHAR(4) ''", field("3000 3000 3000 00")},
        {"VARGRAPHIC(C)", "C CHAR(4) 'AB'", field("0008 00 u'AB  '")},
        {"VARGRAPHIC(V)", "V VARCHAR(4) ''", field("0000 00")},
        {"GRAPHIC(G)", "G VARGRAPHIC(200) 'g'*200", field("u'g'*200 00")},
        {"GRAPHIC(G, 2)", "G VARGRAPHIC(4) 'ABC'", field("u'AB' 00")},
        {"VARGRAPHIC(G, 2)", "G VARGRAPHIC(4) 'ABC'", field("0004 00 u'AB'")},
        {"VARCHAR(C, 3)", "C CHAR(6) 'ABCDEF'", field("0003 00 'ABC'")},
        {"VARCHAR(G)", "G VARGRAPHIC(3) 'ABC'", field("0003 00 'ABC'")},
        {"VARCHAR(G)", "G VARGRAPHIC(3) ''", field("0000 00")},
        {"VARCHAR(D)", "D DATE 2005-11-28", field("000A 00 '2005-11-28'")},
        {"GRAPHIC(C, 4)", "C CHAR(4) NULL", field("EEEEEEEEEEEEEEEE FF")},
        {"VARGRAPHIC(C)", "C CHAR(4) NULL", field("0000 FF")},
        {"VARCHAR(G)", "G VARGRAPHIC(3) NULL", field("0000 FF")},
    };
    run(cases);
}

TEST_F(VrkevalString, ConversionNodesConvertPerRow)
{
    const Case cases[] = {
        // The left column dominates: the right one is converted into its code page.
        {"E CONCAT C", "E CHAR(4) CCSID 37 x'C1C24040', C CHAR(2) 'CD'", field("C1C24040C3C4 00")},
        {"C CONCAT E", "E CHAR(4) CCSID 37 x'C1C24040', C CHAR(2) 'CD'", field("'CDAB  ' 00")},
        // 100 bytes that may become 400: the result takes a big block.
        {"C CONCAT E", "E CHAR(100) CCSID 37 x'C1'*100, C CHAR(1) 'x'", field("'x' 'A'*100 00")},
        {"C CONCAT E", "E CHAR(60) CCSID 37 x'C1'*60, C CHAR(1) 'x'", field("'x' 'A'*60 00")},
        {"C CONCAT E", "E CHAR(4) CCSID 37 NULL, C CHAR(1) 'x'", field("EEEEEEEEEE FF")},
    };
    run(cases);
}

} // namespace

namespace {

using namespace evalrunner;

// A context opens the converters of a pair at its first row and keeps them:
// later rows take neither pool blocks nor converters of their own.
TEST_F(VrkevalString, ConversionsReuseTheContextsConverters)
{
    table_("E CHAR(100) CCSID 37 x'C1'*100, C CHAR(1) 'x', G VARGRAPHIC(8) 'ABCD'");
    int32_t iRc = 0;
    VRKNODE* pnode = tree("SELECT * FROM T WHERE C CONCAT E <> VARCHAR(G) AND GRAPHIC(C, 3) <> G", &iRc);
    ASSERT_EQ(iRc, 0);
    ASSERT_EQ(vrkevalBool(peval, pnode), 1);
    opool small = peval->poolSmall, big = peval->poolBig;
    const char16_t* pusPivot = peval->pusPivot;
    ASSERT_NE(pusPivot, nullptr);
    std::vector<pcnvftConverter*> converters;
    for (const vrkevalConverter& entry : peval->aconverter)
        converters.push_back(entry.pconverter);
    for (int n = 0; n < 500; n++)
        ASSERT_EQ(vrkevalBool(peval, pnode), 1);
    EXPECT_EQ(peval->poolSmall.pblockList, small.pblockList);
    EXPECT_EQ(peval->poolBig.pblockList, big.pblockList);
    EXPECT_EQ(peval->pusPivot, pusPivot);
    for (size_t n = 0; n < converters.size(); n++)
        EXPECT_EQ(peval->aconverter[n].pconverter, converters[n]);
}

// Memory that fails a conversion loses that row alone, told as memory
// (VRK0666F) and not as an evaluation error: the pair is not kept with the
// failure, so the next row opens its converter and converts. Each run starts
// with the code-page service's converters unopened and a context of its own,
// so that no cache absorbs the allocation.
TEST_F(VrkevalString, ConversionThatMemoryCutsLosesThatRowOnly)
{
    struct MemoryCase
    {
        const char* pzcText;
        const char* pzcBytes; // the field of a select expression; none for a WHERE (true)
    };
    const MemoryCase cases[] = {
        {"SELECT GRAPHIC(C, 4) FROM T", "u'AB' 3000 3000 00"},
        {"SELECT VARGRAPHIC(C) FROM T", "0008 00 u'AB  '"},
        {"SELECT * FROM T WHERE GRAPHIC(C, 3) <> G", nullptr},
    };
    // The capture of the messages takes its memory with new.
    failallocCountNew(false);
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.pzcText);
        table_("C CHAR(4) 'AB', G VARGRAPHIC(8) 'ABCD'");
        int32_t iRc = 0;
        VRKNODE* pnode = tree(c.pzcText, &iRc);
        ASSERT_EQ(iRc, 0);
        Bytes expected = expectedBytes(c.pzcBytes != nullptr ? c.pzcBytes : "");
        auto evaluate = [&](Bytes* pout) {
            return c.pzcBytes != nullptr ? vrkevalEval(peval, pnode, pout->data()) : vrkevalBool(peval, pnode) - 1;
        };
        uint64_t ulFailed = 0;
        for (uint64_t ul = 1; ul < 100; ul++) {
            SCOPED_TRACE(ul);
            ocnvftDestroy(gpcnvft);
            gpcnvft = nullptr;
            ASSERT_EQ(
                ocnvftCreateGlobal(nullptr, 'A', 0x80, 37, 37, 1200, 819, 819, 1200, 1208, 1208, 1200, 819, 819, 1200),
                0);
            ocnvftSetDB(nullptr, 819);
            vrkevalDestroy(peval);
            peval = vrkevalCreate(2);
            ASSERT_NE(peval, nullptr);
            peval->pcRow = row.data();
            Bytes out(expected.size(), 0xEE);
            MsgsCapture capture;
            failallocArm(ul);
            int32_t iRcEval = evaluate(&out);
            bool boHit = failallocHit();
            failallocDisarm();
            if (boHit && iRcEval != 0) {
                ulFailed++;
                EXPECT_EQ(c.pzcBytes != nullptr ? iRcEval : peval->iRcJump, VRKEVAL_RC_NO_MEMORY);
                EXPECT_EQ(capture.text().rfind("VRK0666F FATAL ERROR : NO MORE MEMORY WHILE ", 0), 0u)
                    << capture.text();
                EXPECT_EQ(capture.text().find("EVALUATION ERROR"), std::string::npos) << capture.text();
                iRcEval = evaluate(&out);
            }
            EXPECT_EQ(iRcEval, 0) << capture.text();
            EXPECT_EQ(hexOf(out), hexOf(expected));
            EXPECT_EQ(peval->iBlocksUsed, 0);
            if (!boHit)
                break;
        }
        EXPECT_GT(ulFailed, 0u);
    }
    failallocCountNew(true);
}

} // namespace
