// The unload of one table part over databases of the builder: decoded rows
// against the builder's manifest through one and four units, record forms
// (value-compressed, overflow, deleted, short records), sampling, WHERE and
// expressions, long values in each SELECT's own form, and the failure paths
// of the run, which leave no thread behind.
#include "tablepart_fixture.h"

#include "failalloc.h"
#include "process_run.h"
#include "ochaine.h"
#include "ofail.h"
#include "osysibm.h"
#include "thread_double.h"
#include "vrk3unload_int.h"
#include "vrkcol.h"
#include "vrkts.h"
#include "vrkucore.h"

#include <algorithm>
#include <cstring>

#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Fixed-width records of an output that holds n of them, sorted.
std::vector<std::string> records(const std::string& strOut, size_t n)
{
    std::vector<std::string> v;
    if (n == 0 || strOut.size() % n != 0) {
        ADD_FAILURE() << strOut.size() << " bytes are not " << n << " records of one width";
        return v;
    }
    size_t ulWidth = strOut.size() / n;
    for (size_t i = 0; i < n; i++)
        v.push_back(strOut.substr(i * ulWidth, ulWidth));
    std::sort(v.begin(), v.end());
    return v;
}

std::string selectText(const std::string& strTs, const std::string& strSelects, const char* pzcDb2 = "NO")
{
    return std::string("GLOBAL DB2 ") + pzcDb2 + ";\nUNLOAD TABLESPACE " + strTs + "\n" + strSelects + ";\n";
}

TEST_F(TablePart, DecodedRowsEqualTheManifestThroughOneAndFourUnits)
{
    struct Case
    {
        const char* pzcTs;
        const char* pzcTable;
    };
    const Case cases[] = {{"USERSPACE1", "TP.ALLT"}, {"DATATS", "TP.DMST"}, {"USERSPACE1", "TP.ADDED"}};
    for (const Case& c : cases)
        for (int32_t iThreads : {1, 4}) {
            SCOPED_TRACE(std::string(c.pzcTable) + " units " + std::to_string(iThreads));
            ASSERT_LT(orcLevel(run(selectText(c.pzcTs, std::string("  SELECT * FROM ") + c.pzcTable +
                                                           ";\n  OUTPUT(\"x\") FORMAT ASC\n"))),
                      8)
                << strPrinted;
            TablePartRun r = unloadPart(iThreads, true);
            EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
            std::vector<std::string> v = manifest(c.pzcTable);
            EXPECT_FALSE(v.empty());
            expectSameLines(lines(r.outputs.at(0)), v);
        }
}

TEST_F(TablePart, UnitsHandTheirLastBuffersOnAsTheyEnd)
{
    // Once the units are joined every gate, still open, holds no bytes: a
    // unit that ends hands its partly filled buffer on, to be written while
    // the other units work, and the rows are all there once.
    for (int32_t iThreads : {1, 4}) {
        SCOPED_TRACE(iThreads);
        ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
            << strPrinted;
        std::vector<uint32_t> vHeld;
        TablePartRun r = unloadPart(iThreads, true, nullptr, [&](vrkunload* punload) {
            uint32_t ulRc = static_cast<uint32_t>(vrkunloadUnload(punload));
            const vrkunloadSelect& select = punload->aunloadSelect[0];
            for (int32_t u = 0; u < punload->iNbThread; u++)
                for (int32_t g = 0; g < select.iNbGate; g++) {
                    const vrkaswGate* pgate = select.aapaswGate[u][g];
                    vHeld.push_back(pgate != nullptr && pgate->bufferCurrent != nullptr ? pgate->bufferCurrent->ulUsed
                                                                                        : 0u);
                }
            return ulRc;
        });
        EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
        EXPECT_EQ(vHeld, std::vector<uint32_t>(static_cast<size_t>(iThreads), 0u));
        expectSameLines(lines(r.outputs.at(0)), manifest("TP.ALLT"));
    }
}

} // namespace

namespace {

// The N column of each output line, in output order.
std::vector<int> firstColumn(const std::string& strOut)
{
    std::vector<int> v;
    std::istringstream in(strOut);
    for (std::string line; std::getline(in, line);)
        v.push_back(std::stoi(line.substr(0, line.find('\t'))));
    return v;
}

// Columns of manifest lines, tab-joined.
std::vector<std::string> project(const std::vector<std::string>& lines, std::vector<size_t> columns)
{
    std::vector<std::string> v;
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        size_t b = 0;
        for (size_t e; (e = line.find('\t', b)) != std::string::npos; b = e + 1)
            fields.push_back(line.substr(b, e - b));
        fields.push_back(line.substr(b));
        std::string s;
        for (size_t c : columns)
            s += (s.empty() ? "" : "\t") + fields.at(c);
        v.push_back(s);
    }
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// TP.SEQ holds N = 0 to 10 with B = 1 0 1 NULL 1 1 0 1 1 1 2, on one page.
TEST_F(TablePart, RecordProcessingTakesSamplesFiltersAndComputesPerSelect)
{
    struct Case
    {
        const char* pzcName;
        std::string strSelects;
        std::vector<std::vector<int>> outputs; // the N of each output's rows, in order
        uint32_t ulRc;
        const char* pzcMessage; // a message the run must issue, or none
    };
    const std::string o = " OUTPUT(\"x\") FORMAT ASC\n";
    const std::string o2 = " OUTPUT(\"y\") FORMAT ASC\n";
    const Case cases[] = {
        {"SKIP 2 INTERVAL 3", "  SELECT N FROM TP.SEQ;\n  SKIP 2 INTERVAL 3" + o, {{2, 5, 8}}, 0, nullptr},
        {"SKIP 0 INTERVAL 3", "  SELECT N FROM TP.SEQ;\n  SKIP 0 INTERVAL 3" + o, {{0, 3, 6, 9}}, 0, nullptr},
        {"SKIP alone", "  SELECT N FROM TP.SEQ;\n  SKIP 5" + o, {{5, 6, 7, 8, 9, 10}}, 0, nullptr},
        {"INTERVAL 1", "  SELECT N FROM TP.SEQ;\n  INTERVAL 1" + o, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 0, nullptr},
        {"WHERE NULL drops", "  SELECT N FROM TP.SEQ WHERE B = 1;\n " + o, {{0, 2, 4, 5, 7, 8, 9}}, 0, nullptr},
        {"division by zero refuses its row: the file is named with the count and the first place",
         "  SELECT N, N / B FROM TP.SEQ;\n " + o,
         {{0, 2, 3, 4, 5, 7, 8, 9, 10}},
         VRKUNLOAD_RC_ROWS_DROPPED,
         "EVALUATION ERROR IN SELECT EXPRESSION 1, FIRST AT PAGE 0 SLOT "},
        {"an error in the WHERE refuses its row",
         "  SELECT N FROM TP.SEQ WHERE N / B > 1;\n " + o,
         {{2, 4, 5, 7, 8, 9, 10}},
         VRKUNLOAD_RC_ROWS_DROPPED,
         "EVALUATION ERROR IN WHERE CLAUSE, FIRST AT PAGE "},
        {"only the SELECT that refused a row is failed",
         "  SELECT N, N / B FROM TP.SEQ;\n " + o + "  SELECT N FROM TP.SEQ;\n " + o2,
         {{0, 2, 3, 4, 5, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         VRKUNLOAD_RC_ROWS_DROPPED,
         "EVALUATION ERROR IN SELECT EXPRESSION 1, FIRST AT PAGE 0 SLOT "},
        {"MAXROWS ends one SELECT, the other goes on",
         "  SELECT N FROM TP.SEQ;\n  MAXROWS 3" + o + "  SELECT N FROM TP.SEQ;\n " + o2,
         {{0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         0,
         nullptr},
        {"both full end the part without error",
         "  SELECT N FROM TP.SEQ;\n  MAXROWS 2" + o + "  SELECT N FROM TP.SEQ;\n  MAXROWS 4" + o2,
         {{0, 1}, {0, 1, 2, 3}},
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        ASSERT_LT(orcLevel(run(selectText("USERSPACE1", c.strSelects))), 8) << strPrinted;
        TablePartRun r = unloadPart(1, true);
        EXPECT_EQ(r.ulRc, c.ulRc) << r.strMessages;
        ASSERT_EQ(r.outputs.size(), c.outputs.size());
        for (size_t s = 0; s < c.outputs.size(); s++) {
            EXPECT_EQ(firstColumn(r.outputs[s]), c.outputs[s]) << s;
        }
        if (c.pzcMessage != nullptr) {
            EXPECT_NE(r.strMessages.find(c.pzcMessage), std::string::npos) << r.strMessages;
        }
        // A refused row fails the first SELECT's file: it is named with the
        // count, and never announced as unloaded; the other SELECT's is.
        if (c.ulRc == VRKUNLOAD_RC_ROWS_DROPPED) {
            EXPECT_NE(r.strMessages.find("VRKU491E 2 ROWS OF TP.SEQ ARE MISSING FROM OUTPUT " + strDir + "/out0: "),
                      std::string::npos)
                << r.strMessages;
            EXPECT_EQ(r.strMessages.find("IN " + strDir + "/out0.\n"), std::string::npos) << r.strMessages;
            EXPECT_EQ(r.strMessages.find("IN " + strDir + "/out1.\n") != std::string::npos, c.outputs.size() == 2)
                << r.strMessages;
        }
    }
}

// Division results and the rows kept: N / B with B = 2 gives 5, NULL stays NULL.
TEST_F(TablePart, ExpressionResultsAreConvertedFromTheExpressionArea)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT N, N / B, N + 1 FROM TP.SEQ WHERE N > 8;\n  "
                                                    "OUTPUT(\"x\") FORMAT ASC\n"))),
              8)
        << strPrinted;
    TablePartRun r = unloadPart(1, true);
    EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
    EXPECT_EQ(r.outputs.at(0), "9\t9\t10\n10\t5\t11\n");
}

TEST_F(TablePart, SamplingCountsOnceAcrossFourUnits)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  SKIP 2 INTERVAL 3 OUTPUT(\"x\") "
                                                    "FORMAT ASC\n"))),
              8)
        << strPrinted;
    TablePartRun r = unloadPart(4, true);
    EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
    std::vector<std::string> want = manifest("TP.ALLT");
    std::vector<std::string> got = lines(r.outputs.at(0));
    // Records 2, 5, 8 ... of the offer order, whichever unit offered them.
    EXPECT_EQ(got.size(), (want.size() - 3) / 3 + 1);
    EXPECT_TRUE(std::includes(want.begin(), want.end(), got.begin(), got.end()));
}

// The first SELECT writes its LOBs to files; the second, without LOB files,
// still gets the values themselves, not the first one's file references.
TEST_F(TablePart, EachSelectGetsLongValuesInItsOwnForm)
{
    std::string strLobDir = strDir + "/lobs/";
    std::filesystem::create_directories(strLobDir);
    for (int32_t iThreads : {1, 4}) {
        SCOPED_TRACE(iThreads);
        ASSERT_LT(orcLevel(run(selectText("DATATS", "  SELECT I, CL, LVC FROM TP.DMST;\n  OUTPUT(\"x\") LOB IN(\"" +
                                                        strLobDir + "\") LOBFILE(\"l" + std::to_string(iThreads) +
                                                        "\") FORMAT ASC\n  SELECT I, CL, LVC FROM TP.DMST;\n  "
                                                        "OUTPUT(\"y\") FORMAT ASC\n"))),
                  8)
            << strPrinted;
        TablePartRun r = unloadPart(iThreads, true);
        EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
        std::vector<std::string> want = project(manifest("TP.DMST"), {0, 2, 3});
        expectSameLines(lines(r.outputs.at(1)), want);
        // The first output names a LOB file for every CLOB that is not NULL.
        std::vector<std::string> got = lines(r.outputs.at(0));
        ASSERT_EQ(got.size(), want.size());
        size_t ulFiles = 0;
        for (size_t i = 0; i < got.size(); i++) {
            std::string strRef = project({got[i]}, {1}).at(0);
            if (strRef == "\\N")
                continue;
            EXPECT_NE(strRef.find("l" + std::to_string(iThreads)), std::string::npos) << strRef;
            ulFiles++;
        }
        EXPECT_GT(ulFiles, 0u);
        EXPECT_EQ(project(got, {2}), project(want, {2}));
    }
}

// The descriptor read from the pages knows one column fewer than the catalog
// (a table altered since): refused after the readers started, which are
// stopped and joined before the access object goes.
TEST_F(TablePart, StructureMismatchAfterTheReadersStartLeavesNoThread)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT N FROM TP.SEQ;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    vrktask* psel = selects(unloads().at(0)).at(0);
    int iThreads = threadCount();
    TablePartRun r = unloadPart(4, false, [&](vrkunload* punload) {
        // A catalog of three columns for a descriptor of two.
        vrkatom* patom = atom(psel, TOKEN_COLTABLE);
        ASSERT_NE(patom, nullptr);
        patom->value.pchaine->iItemCount++;
        (void)punload;
    });
    atom(psel, TOKEN_COLTABLE)->value.pchaine->iItemCount--;
    const auto ulStructure = VRKUNLOAD_RC_STRUCTURE;
    EXPECT_EQ(r.ulRc, orcDamagedCode(ulStructure, ulStructure & 0x7FFu));
    EXPECT_NE(r.strMessages.find("VRKU480E THE TABLE STRUCTURE FOR TABLE TP.SEQ IN THE BACKUP IS INCONSISTENT"),
              std::string::npos)
        << r.strMessages;
    EXPECT_NE(r.strMessages.find("table TP.SEQ: the catalog gives 3 columns, the table's descriptor on page 0 2"),
              std::string::npos)
        << r.strMessages;
    EXPECT_EQ(r.outputs.at(0), "");
    // A thread that was there before and ends meanwhile is no leak.
    EXPECT_TRUE(eventually([&] { return threadCount() <= iThreads; }, 5000))
        << threadCount() << " threads, " << iThreads << " before";
}

// The columns that page 0 of a table of USERSPACE1 describes, read by a scan
// of its own.
static void readPage0Columns(const std::string& strDbDir, const std::string& strTableId, std::vector<TBDESCCOL>* pvcol)
{
    PageScan scan;
    ASSERT_EQ(scan.open(strDbDir, "USERSPACE1", "", std::stoi(strTableId), 1, 0), 0u);
    ASSERT_EQ(scan.launch(), 0u);
    ASSERT_NE(scan.pts->pTbDesc, nullptr);
    pvcol->assign(scan.pts->pTbDesc->pCol, scan.pts->pTbDesc->pCol + scan.pts->pTbDesc->sNbCol);
}

// The defaults that the cases below give columns of packed types, as the
// catalog holds them.
struct PackedDefaults
{
    std::unique_ptr<ochar, decltype(&ocharDestroy)> pcharDecimal{
        ocharCreateFromFixed("\x00\x00\x01\x23\x40", 5, 0xFFFF), ocharDestroy};
    std::unique_ptr<ochar, decltype(&ocharDestroy)> pcharSign{ocharCreateFromFixed("\x00\x00\x01\x23\x4D", 5, 0xFFFF),
                                                              ocharDestroy};
    std::unique_ptr<ochar, decltype(&ocharDestroy)> pcharDate{ocharCreateFromFixed("\x20\x24\x13\x01", 4, 0xFFFF),
                                                              ocharDestroy};
    // Shorter than the place: the completion pads it with zeros, 00 seconds.
    std::unique_ptr<ochar, decltype(&ocharDestroy)> pcharTime{ocharCreateFromFixed("\x23\x59", 2, 0xFFFF),
                                                              ocharDestroy};
};
PackedDefaults* gpdefaults = nullptr;

// The catalog's columns of TP.ALLT against a copy of the descriptor that its
// page 0 holds, one side changed per case: a column read with another type
// or width, through another column number, or without a NULL indicator the
// page has, is named with VRKU480E and the table, the column and what each
// side gives; so is a default of a packed type that is no value of it, which
// completes the records written before its column was added. A column the
// catalog lets be NULL and the page does not reads well and stays quiet.
TEST_F(TablePart, CatalogColumnThatPage0DescribesOtherwiseIsNamed)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    vrktask* psel = selects(unloads().at(0)).at(0);
    ochaine* pchaine = atom(psel, TOKEN_COLTABLE)->value.pchaine;
    std::vector<TBDESCCOL> page;
    ASSERT_NO_FATAL_FAILURE(
        readPage0Columns(built("b['partitions'][0]['dbdir']"), built("b['tables']['TP.ALLT']['id']"), &page));
    ASSERT_EQ(page.size(), 19u);
    PackedDefaults defaults;
    gpdefaults = &defaults;
    struct Case
    {
        const char* pzcColumn;
        void (*change)(VRKCOL* pcol, TBDESCCOL* pcd);
        const char* pzcNamed; // after "column X: "; none for a column that reads well
    };
    const Case cases[] = {
        {"VC", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_SMALLINT; },
         "the catalog gives SMALLINT, the table's descriptor on page 0 VARCHAR(20)"},
        {"BL", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_SMALLINT; },
         "the catalog gives SMALLINT, the table's descriptor on page 0 BLOB"},
        {"TS", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_DATE; },
         "the catalog gives DATE, the table's descriptor on page 0 TIMESTAMP"},
        {"R", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_DOUBLE; },
         "the catalog gives DOUBLE, the table's descriptor on page 0 REAL"},
        {"CL", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_DBCLOB; },
         "the catalog gives DBCLOB, the table's descriptor on page 0 CLOB"},
        {"LVG", [](VRKCOL* c, TBDESCCOL*) { c->ulType = OSYSIBM_LONGVARCHAR; },
         "the catalog gives LONG VARCHAR, the table's descriptor on page 0 LONG VARGRAPHIC"},
        {"VC", [](VRKCOL* c, TBDESCCOL*) { c->ulSubType = 10; },
         "the catalog gives VARCHAR(10), the table's descriptor on page 0 VARCHAR(20)"},
        // The catalog counts a graphic length in characters, the page in bytes.
        {"VG", [](VRKCOL* c, TBDESCCOL*) { c->ulSubType = 20; },
         "the catalog gives VARGRAPHIC(20), the table's descriptor on page 0 VARGRAPHIC(10)"},
        {"D", [](VRKCOL* c, TBDESCCOL*) { c->ulSubType = 9 << 8 | 3; },
         "the catalog gives DECIMAL(9,3), the table's descriptor on page 0 DECIMAL(9,2)"},
        {"SI", [](VRKCOL* c, TBDESCCOL*) { c->usFlags &= ~COL_NULL; },
         "the catalog gives SMALLINT NOT NULL, the table's descriptor on page 0 SMALLINT that may be NULL"},
        {"DT", [](VRKCOL* c, TBDESCCOL*) { c->iNumeroDb2 = 40; },
         "its column number 40 lies outside the 19 columns of the table's descriptor on page 0"},
        {"TM", [](VRKCOL* c, TBDESCCOL*) { c->iNumeroDb2 = 12; },
         "its column number 12 is not 13, its place among the table's columns"},
        {"I", [](VRKCOL*, TBDESCCOL* d) { d->usLength = 2; },
         "the catalog gives INTEGER, the table's descriptor on page 0 INTEGER of 2 bytes"},
        {"G", [](VRKCOL*, TBDESCCOL* d) { d->usLength = 7; },
         "the catalog gives GRAPHIC(4), the table's descriptor on page 0 GRAPHIC of 7 bytes"},
        {"DB", [](VRKCOL*, TBDESCCOL* d) { d->usType = 0x0777; },
         "the catalog gives DOUBLE, the table's descriptor on page 0 type code X'0777'"},
        {"D", [](VRKCOL* c, TBDESCCOL*) { c->pcharDefault = gpdefaults->pcharDecimal.get(); },
         "its default is X'0000012340', which is no DECIMAL(9,2) value"},
        {"DT", [](VRKCOL* c, TBDESCCOL*) { c->pcharDefault = gpdefaults->pcharDate.get(); },
         "its default is X'20241301', which is no DATE value"},
        {"D", [](VRKCOL* c, TBDESCCOL*) { c->pcharDefault = gpdefaults->pcharSign.get(); }, nullptr},
        {"TM", [](VRKCOL* c, TBDESCCOL*) { c->pcharDefault = gpdefaults->pcharTime.get(); }, nullptr},
        {"I", [](VRKCOL* c, TBDESCCOL*) { c->usFlags |= COL_NULL; }, nullptr},
        {"VC", [](VRKCOL*, TBDESCCOL* d) { d->usFlags &= ~VRKTS_COL_F_NULLABLE; }, nullptr},
        {"CB", [](VRKCOL*, TBDESCCOL*) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pzcColumn) + " " + (c.pzcNamed != nullptr ? c.pzcNamed : "reads well"));
        auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop);
        while (pcol != nullptr && std::string(ocharGetBuffer(pcol->pcharName)) != c.pzcColumn)
            pcol = pcol->next;
        ASSERT_NE(pcol, nullptr);
        std::vector<TBDESCCOL> copy = page;
        VRKCOL saved = *pcol;
        c.change(pcol, &copy.at(static_cast<size_t>(pcol->iNumeroDb2)));
        TBDESC desc{static_cast<int16_t>(copy.size()), 0, 0, copy.data()};
        auto pts = std::make_unique<vrkts>();
        pts->pTbDesc = &desc;
        vrkunload unload{};
        unload.pts = pts.get();
        uint32_t ulRc = 0;
        std::string strMessages;
        {
            PrintCapture capture;
            ulRc = _vrkunloadCheckStructure(&unload, psel);
            strMessages = capture.messages();
        }
        *pcol = saved;
        std::free(unload.apcharDefault);
        if (c.pzcNamed == nullptr) {
            EXPECT_EQ(ulRc, 0u) << strMessages;
            EXPECT_EQ(strMessages, "");
            continue;
        }
        const auto ulStructure = VRKUNLOAD_RC_STRUCTURE;
        EXPECT_EQ(ulRc, orcDamagedCode(ulStructure, ulStructure & 0x7FFu));
        EXPECT_NE(strMessages.find("VRKU480E THE TABLE STRUCTURE FOR TABLE TP.ALLT IN THE BACKUP"), std::string::npos)
            << strMessages;
        EXPECT_NE(
            strMessages.find(std::string("VRKU347E read FAILURE ON FILE catalog (damaged: table TP.ALLT, column ") +
                             c.pzcColumn + ": " + c.pzcNamed + ")"),
            std::string::npos)
            << strMessages;
        EXPECT_EQ(unload.apcharDefault, nullptr);
    }
}

// Compressed CHAR values are padded with the blank of their column's code
// page. Memory that runs out while ICU opens that code page's converter fails
// the check with the memory code (which the unload's end tells); it never
// leaves an EBCDIC column padded with the ASCII blank. Each failure runs in a child: ICU keeps a failed load
// of its alias table for the rest of the process.
TEST_F(TablePart, BlankOfAColumnsCodePageThatMemoryRefusesFailsTheCheck)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    vrktask* psel = selects(unloads().at(0)).at(0);
    ochaine* pchaine = atom(psel, TOKEN_COLTABLE)->value.pchaine;
    std::vector<TBDESCCOL> page;
    ASSERT_NO_FATAL_FAILURE(
        readPage0Columns(built("b['partitions'][0]['dbdir']"), built("b['tables']['TP.ALLT']['id']"), &page));
    auto* pcol = static_cast<VRKCOL*>(pchaine->pitemTop);
    while (pcol != nullptr && (pcol->ulType & 0xFF) != OSYSIBM_CHAR)
        pcol = pcol->next;
    ASSERT_NE(pcol, nullptr);
    uint16_t usCcsid = pcol->usCcsid;
    pcol->usCcsid = 37;
    enum Outcome
    {
        Told = 1, // or absorbed: the EBCDIC blank
        PaddedWrong,
        CheckedWhole,
        NotChecked,
    };
    int iOutcome = Told;
    for (uint64_t ulFail = 1; iOutcome == Told; ulFail++) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        pid_t pid = forkRun([&] {
            std::vector<TBDESCCOL> copy = page;
            TBDESC desc{static_cast<int16_t>(copy.size()), 0, 0, copy.data()};
            vrkts ts{};
            ts.pTbDesc = &desc;
            vrkunload unload{};
            unload.pts = &ts;
            failallocArm(ulFail);
            uint32_t ulRc = _vrkunloadCheckStructure(&unload, psel);
            bool boHit = failallocHit();
            failallocDisarm();
            uint16_t usBlank = copy.at(static_cast<size_t>(pcol->iNumeroDb2)).usUser;
            if (!boHit)
                return ulRc == 0 && usBlank == 0x40 ? CheckedWhole : NotChecked;
            return (ulRc == 0 && usBlank == 0x40) || ulRc == VRKUNLOAD_RC_MEMORY ? Told : PaddedWrong;
        });
        int iStatus = 0;
        ASSERT_TRUE(waitChild(pid, &iStatus, 10000));
        ASSERT_TRUE(WIFEXITED(iStatus)) << "status 0x" << std::hex << iStatus;
        iOutcome = WEXITSTATUS(iStatus);
        EXPECT_NE(iOutcome, PaddedWrong);
    }
    pcol->usCcsid = usCcsid;
    EXPECT_EQ(iOutcome, CheckedWhole);
}

// Unit 2 of 4 cannot start: units 0 and 1 read every page to the end and are
// waited for, the others never run, and the run says why.
TEST_F(TablePart, UnitThatCannotStartLeavesTheOthersToFinish)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    // How many threads the page readers start, from a run without failure.
    TablePartRun r = unloadPart(4, true, [](vrkunload*) { threadDoubleFailAt(1000000); });
    ASSERT_EQ(r.ulRc, 0u);
    int iReaders = gthreadDouble.iStarts - 4;
    ASSERT_GT(iReaders, 0);
    r = unloadPart(4, true, [&](vrkunload*) { threadDoubleFailAt(iReaders + 3); });
    threadDoubleFailAt(0);
    EXPECT_EQ(r.ulRc, VRKUNLOAD_RC_THREAD);
    EXPECT_NE(r.strMessages.find("VRKU359E ZAL COULD NOT START A NEW THREAD OR PROCESS (CODE 0x11da004)"),
              std::string::npos)
        << r.strMessages;
    expectSameLines(lines(r.outputs.at(0)), manifest("TP.ALLT"));
}

// The ASC format itself (its numbers and strings): one record per row, the
// same records through one unit and through four, in UTF-8, which holds every
// character of the generated rows.
TEST_F(TablePart, AscRecordsAreTheSameThroughOneAndFourUnits)
{
    struct Case
    {
        const char* pzcTs;
        const char* pzcSelect;
        const char* pzcTable;
    };
    const Case cases[] = {{"USERSPACE1", "SELECT SI, I, BI, D, R, DB, C, VC, G, VG FROM TP.ALLT", "TP.ALLT"},
                          {"DATATS", "SELECT I, VC FROM TP.DMST", "TP.DMST"},
                          {"USERSPACE1", "SELECT * FROM TP.ADDED", "TP.ADDED"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcTable);
        std::vector<std::vector<std::string>> results;
        for (int32_t iThreads : {1, 4}) {
            ASSERT_LT(orcLevel(run(selectText(c.pzcTs, std::string("  ") + c.pzcSelect +
                                                           ";\n  OUTPUT(\"x\") FORMAT ASC CCSID(1208)\n"))),
                      8)
                << strPrinted;
            TablePartRun r = unloadPart(iThreads, false);
            EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
            results.push_back(records(r.outputs.at(0), manifest(c.pzcTable).size()));
        }
        expectSameLines(results[1], results[0]);
    }
}

// A SELECT that only converts takes a record holding every column from its
// page; a record short of the columns added later, and every record of a
// SELECT with a WHERE, are completed in the row area first. Both ways give
// the same bytes: one run writes the SELECT without and with a WHERE that
// keeps every row, in record order (one unit), in each format.
TEST_F(TablePart, WholeRecordsFromThePageGiveTheBytesOfTheRowArea)
{
    struct Case
    {
        const char* pzcTs;
        const char* pzcSelect;
        const char* pzcKeepAll;
    };
    const Case cases[] = {
        {"USERSPACE1", "SELECT SI, I, BI, D, R, DB, C, VC, G, VG, DT, TM, TS, CB FROM TP.ALLT", "I = I"},
        {"DATATS", "SELECT I, VC, DT FROM TP.DMST", "I = I"},
        {"USERSPACE1", "SELECT * FROM TP.ADDED", "ID = ID"},
    };
    for (const Case& c : cases)
        for (const char* pzcFormat : {"DEL", "ASC"}) {
            SCOPED_TRACE(std::string(c.pzcSelect) + " " + pzcFormat);
            std::string strFormat = std::string(" FORMAT ") + pzcFormat + " CCSID(1208)\n";
            ASSERT_LT(orcLevel(run(selectText(c.pzcTs, std::string("  ") + c.pzcSelect + ";\n  OUTPUT(\"x\")" +
                                                           strFormat + "  " + c.pzcSelect + " WHERE " + c.pzcKeepAll +
                                                           ";\n  OUTPUT(\"y\")" + strFormat))),
                      8)
                << strPrinted;
            std::vector<int32_t> vFromPage;
            TablePartRun r = unloadPart(1, false, nullptr, [&](vrkunload* punload) {
                uint32_t ulRc = static_cast<uint32_t>(vrkunloadUnload(punload));
                for (int32_t s = 0; s < punload->iNbSelect; s++)
                    vFromPage.push_back(punload->aunloadSelect[s].boFromPage);
                return ulRc;
            });
            EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
            EXPECT_EQ(vFromPage, (std::vector<int32_t>{1, 0}));
            ASSERT_EQ(r.outputs.size(), 2u);
            EXPECT_GT(r.outputs[0].size(), 0u);
            EXPECT_TRUE(r.outputs[0] == r.outputs[1])
                << "the outputs part at byte "
                << std::mismatch(r.outputs[0].begin(), r.outputs[0].end(), r.outputs[1].begin(), r.outputs[1].end())
                           .first -
                       r.outputs[0].begin();
        }
}

namespace {

// What a unit's own page loop gave over the table's pages, taken in page
// order and copied so that both ways read the same bytes.
struct PageLoopRun
{
    TablePartRun r;
    bool boAtOnce = false;             // the unit had the loop that takes a page at once
    int64_t llAtOnce = 0;              // records the loop built in place
    std::vector<int64_t> vllGateBytes; // bytes the gate had handed on after each page
    std::string strPatched;            // page and slot of the patched record
    int iListed = 0;                   // pages given with the rows their check listed
};

enum class Patch
{
    NONE,
    RECORD, // a fixed part longer than its record
    VALUE,  // a VARCHAR slot that points past its record
    LENGTH, // a VARCHAR longer than its declared length, inside its record
    FORMAT  // a format byte neither standard nor value-compressed
};

// The middle of three or more whole standard records of a page after the
// first, patched as the case says.
std::string patchRecord(std::vector<std::vector<uint8_t>>& pages, const vrkts* pts, Patch patch)
{
    for (size_t p = 1; patch != Patch::NONE && p < pages.size(); p++) {
        vrktsSlots slots;
        int16_t sSlots = vrktsOpenSlots(pages[p].data(), pts->ulPageSize, &slots);
        std::vector<int16_t> whole;
        for (int16_t s = 0; s < sSlots; s++) {
            uint16_t usType = 0;
            const uint8_t* R = vrktsSlotRecord(&slots, s, &usType);
            // A value made longer than its column takes 21 bytes of the
            // varying part.
            uint32_t ulFixed = static_cast<uint32_t>(R != nullptr ? R[6] << 8 | R[7] : 0);
            if (R != nullptr && usType == VRKTS_REC_NORMAL && R[4] == 1 && ulFixed >= pts->ulFixedRecordLen &&
                (patch != Patch::LENGTH || vrktsGetRecordLength(R) >= 8 + ulFixed + 21))
                whole.push_back(s);
        }
        if (whole.size() < 3)
            continue;
        uint16_t usType = 0;
        auto* R = const_cast<uint8_t*>(vrktsSlotRecord(&slots, whole[whole.size() / 2], &usType));
        if (patch == Patch::RECORD) {
            R[6] = R[2];
            R[7] = R[3];
        } else if (patch == Patch::FORMAT) {
            R[4] = 3;
        } else {
            // VC, the eighth column of TP.ALLT, a VARCHAR(20).
            const TBDESCCOL& col = pts->pTbDesc->pCol[7];
            uint8_t* pcSlot = R + 8 + col.sOffset;
            if (patch == Patch::VALUE) {
                pcSlot[0] = 0x7F;
                pcSlot[1] = 0xF0;
            } else {
                // 21 bytes from the start of the record's varying part.
                pcSlot[0] = R[6];
                pcSlot[1] = R[7];
                pcSlot[2] = 0;
                pcSlot[3] = 21;
                if (col.sNullOffset >= 0)
                    R[8 + col.sNullOffset] = 0;
            }
        }
        uint32_t ulRc = 0;
        return "page " + std::to_string(vrktsGetLocalPageId(pages[p].data(), &ulRc)) + ", slot " +
               std::to_string(whole[whole.size() / 2]);
    }
    return "";
}

} // namespace

// A unit whose SELECTs take whole records from the page takes each page's
// records in one loop, from the unit's first page on; every record that needs
// more goes the way of one record from where it lies. The loop gives what
// record by record gives: the same bytes, messages and code, and the same
// buffer hand-overs, over records that are value-compressed, short of columns
// added later, damaged, of an unknown format or hold a value outside them in
// the middle of a page, a buffer that fills inside a page, DSNTIAUL, IXF (through
// its row converter) and two SELECTs.
// A capped output never gives room, so its unit has no loop. The loop over
// the rows that each page's check listed gives the same again.
TEST_F(TablePart, PageAtOnceGivesWhatRecordByRecordGives)
{
    const std::string strAll = "SELECT SI, I, BI, D, R, DB, C, VC, G, VG, DT, TM, TS, CB FROM TP.ALLT";
    const std::string del = " OUTPUT(\"x\") FORMAT DEL CCSID(1208)\n";
    const std::string asc = " OUTPUT(\"y\") FORMAT ASC CCSID(1208)\n";
    const std::string tia = " OUTPUT(\"z\") FORMAT DSNTIAUL CCSID(1208)\n";
    const std::string ixf = " OUTPUT(\"w\") FORMAT IXF\n";
    struct Case
    {
        const char* pzcName;
        const char* pzcTs;
        std::string strSelects;
        int32_t iBuffers; // pages go through again until that many buffers were handed on
        Patch patch;
        uint32_t ulRc;
        bool boLoop = true; // the unit has the loop
    };
    const Case cases[] = {
        {"compressed, overflow and deleted records", "USERSPACE1", "  " + strAll + ";\n " + del, 0, Patch::NONE, 0},
        {"ASC", "USERSPACE1", "  " + strAll + ";\n " + asc, 0, Patch::NONE, 0},
        {"DSNTIAUL", "USERSPACE1", "  " + strAll + ";\n " + tia, 0, Patch::NONE, 0},
        {"IXF, through the row converter", "USERSPACE1", "  " + strAll + ";\n " + ixf, 0, Patch::NONE, 0},
        {"IXF buffers that fill inside pages", "USERSPACE1", "  " + strAll + ";\n " + ixf, 3, Patch::NONE, 0},
        {"an IXF value longer than its column inside a page", "USERSPACE1", "  " + strAll + ";\n " + ixf, 0,
         Patch::LENGTH, VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"records short of columns added later", "USERSPACE1", "  SELECT * FROM TP.ADDED;\n " + del, 0, Patch::NONE, 0},
        {"a DMS tablespace of 8 KiB pages", "DATATS", "  SELECT I, VC, DT FROM TP.DMST;\n " + del, 0, Patch::NONE, 0},
        {"buffers that fill inside pages", "USERSPACE1", "  " + strAll + ";\n " + del, 3, Patch::NONE, 0},
        {"DSNTIAUL buffers that fill inside pages", "USERSPACE1", "  " + strAll + ";\n " + tia, 3, Patch::NONE, 0},
        {"a DSNTIAUL value longer than its column inside a page", "USERSPACE1", "  " + strAll + ";\n " + tia, 0,
         Patch::LENGTH, VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"a damaged record inside a page", "USERSPACE1", "  " + strAll + ";\n " + del, 0, Patch::RECORD,
         VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"a value outside its record inside a page", "USERSPACE1", "  " + strAll + ";\n " + del, 0, Patch::VALUE,
         VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"a value longer than its column inside a page", "USERSPACE1", "  " + strAll + ";\n " + del, 0, Patch::LENGTH,
         VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"a record of an unknown format inside a page", "USERSPACE1", "  " + strAll + ";\n " + del, 0, Patch::FORMAT,
         VRKUNLOAD_RC_DAMAGED | ORC_DAMAGED},
        {"MAXROWS inside a page, record by record", "USERSPACE1", "  " + strAll + ";\n  MAXROWS 40" + del, 0,
         Patch::NONE, VRKASW_RC_LIMIT, false},
        {"two SELECTs", "USERSPACE1", "  " + strAll + ";\n " + del + "  " + strAll + ";\n " + asc, 0, Patch::NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcName);
        // One by one, at once from the slot directory, or at once from the
        // rows that each page's check lists (as the readers give them).
        auto loop = [&](bool boAtOnce, bool boListed = false) {
            PageLoopRun l;
            EXPECT_LT(orcLevel(run(selectText(c.pzcTs, c.strSelects))), 8) << strPrinted;
            l.r = unloadPart(1, false, nullptr, [&](vrkunload* punload) {
                uint32_t ulRc = _vrkunloadSetUp(punload);
                vrkunloadUnit* punit = vrkunloadGiveUnit(punload);
                if (ulRc == 0) {
                    l.boAtOnce = punit->procPage != nullptr;
                    if (!boAtOnce)
                        punit->procPage = nullptr;
                    vrkts* pts = punload->pts;
                    std::vector<std::vector<uint8_t>> pages;
                    uintptr_t uCursor = 0;
                    uint32_t ulPageRc = 0;
                    while (const uint8_t* p = vrktsGetNextPage(pts, &uCursor, &ulPageRc))
                        pages.emplace_back(p, p + pts->ulPageSize);
                    std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
                        uint32_t ulA = 0, ulB = 0;
                        return vrktsGetLocalPageId(a.data(), &ulA) < vrktsGetLocalPageId(b.data(), &ulB);
                    });
                    l.strPatched = patchRecord(pages, pts, c.patch);
                    vrkaswGate* pgate = punit->apapGate[0][0];
                    int64_t llSlots = 0;
                    std::vector<vrktsPageRow> arow(vrktsRowsMax(pts->ulPageSize));
                    do {
                        for (size_t p = 0; p < pages.size() && ulRc == 0; p++) {
                            uint16_t usRows = VRKTS_ROWS_UNLISTED;
                            if (boListed)
                                (void)vrktsCheckRecords(pages[p].data(), pts->ulPageSize, UINT32_MAX, nullptr, nullptr,
                                                        pts->iTsType == VRKTS_TS_DMS, arow.data(), &usRows);
                            l.iListed += usRows != VRKTS_ROWS_UNLISTED;
                            ulRc = _vrkunloadUnloadPage(punit, pages[p].data(), &llSlots,
                                                        usRows != VRKTS_ROWS_UNLISTED ? arow.data() : nullptr, usRows);
                            l.vllGateBytes.push_back(pgate->llGateBytes);
                        }
                    } while (ulRc == 0 && pgate->llGateBytes < c.iBuffers * int64_t{pgate->powner->ulBufferSize});
                    l.llAtOnce = punit->llAtOnce;
                }
                _vrkunloadDestroyUnit(punit);
                EXPECT_EQ(vrktsDestroy(punload->pts, 0), 0);
                punload->pts = nullptr;
                return ulRc;
            });
            // An IXF file's header and its closing A record hold the second
            // they were written (the header's date and time at 26 to 40, the
            // A record's in its last 14 bytes): runs a second apart differ
            // there alone.
            for (auto& o : l.r.outputs)
                if (o.size() >= 74 && o.compare(6, 4, "HIXF") == 0) {
                    o.replace(26, 14, 14, '0');
                    if (o.compare(o.size() - 34, 7, "000028A") == 0)
                        o.replace(o.size() - 14, 14, 14, '0');
                }
            return l;
        };
        PageLoopRun atOnce = loop(true);
        PageLoopRun oneByOne = loop(false);
        PageLoopRun listed = loop(true, true);
        EXPECT_GT(listed.iListed, 0);
        EXPECT_EQ(listed.r.ulRc, c.ulRc) << listed.r.strMessages;
        EXPECT_EQ(listed.r.strMessages, oneByOne.r.strMessages);
        EXPECT_EQ(listed.vllGateBytes, oneByOne.vllGateBytes);
        EXPECT_TRUE(listed.r.outputs == oneByOne.r.outputs);
        EXPECT_EQ(atOnce.boAtOnce, c.boLoop);
        if (c.boLoop)
            EXPECT_GT(atOnce.llAtOnce, 0);
        else
            EXPECT_EQ(atOnce.llAtOnce, 0);
        EXPECT_EQ(oneByOne.llAtOnce, 0);
        EXPECT_EQ(atOnce.r.ulRc, c.ulRc) << atOnce.r.strMessages;
        EXPECT_EQ(oneByOne.r.ulRc, c.ulRc) << oneByOne.r.strMessages;
        EXPECT_EQ(atOnce.r.strMessages, oneByOne.r.strMessages);
        EXPECT_EQ(c.patch == Patch::NONE, atOnce.strPatched.empty());
        if (!atOnce.strPatched.empty() && c.ulRc != 0) {
            EXPECT_NE(atOnce.r.strMessages.find(atOnce.strPatched + " of partition 0"), std::string::npos)
                << atOnce.r.strMessages;
        }
        EXPECT_EQ(atOnce.vllGateBytes, oneByOne.vllGateBytes);
        if (c.iBuffers > 0) {
            std::vector<int64_t> handed = atOnce.vllGateBytes;
            handed.erase(std::unique(handed.begin(), handed.end()), handed.end());
            EXPECT_GE(handed.size(), 3u);
        }
        ASSERT_EQ(atOnce.r.outputs.size(), oneByOne.r.outputs.size());
        for (size_t s = 0; s < atOnce.r.outputs.size(); s++) {
            EXPECT_GT(atOnce.r.outputs[s].size(), 0u) << s;
            EXPECT_TRUE(atOnce.r.outputs[s] == oneByOne.r.outputs[s])
                << s << ": the outputs part at byte "
                << std::mismatch(atOnce.r.outputs[s].begin(), atOnce.r.outputs[s].end(), oneByOne.r.outputs[s].begin(),
                                 oneByOne.r.outputs[s].end())
                           .first -
                       atOnce.r.outputs[s].begin();
        }
    }
}

// A SELECT fetched through DB2: its columns lie in the fetched row's slots,
// a value and its indicator or 12 bytes for a varying one, whose value
// area goes behind the fixed part.
TEST_F(TablePart, SqlPathUnitLaysOutTheFetchedRow)
{
    struct Case
    {
        const char* pzcSelect;
        std::vector<int32_t> offsets;
        int32_t iFixed, iVar;
    };
    const Case cases[] = {
        {"SELECT N, B FROM TP.SEQ ORDER BY N", {0, 8}, 16, 0},
        {"SELECT I, VC, D, BI FROM TP.ALLT ORDER BY I", {0, 8, 20, 29}, 41, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcSelect);
        ASSERT_LT(orcLevel(run(selectText("USERSPACE1",
                                          std::string("  ") + c.pzcSelect + ";\n  OUTPUT(\"x\") FORMAT ASC\n", "YES"))),
                  8)
            << strPrinted;
        vrktask* psel = selects(unloads().at(0)).at(0);
        ASSERT_FALSE(vrktaskIsNativeSelect(psel));
        olist* plistFile = olistCreateRef([](void* p) -> void* { return ocharClone(static_cast<ochar*>(p)); },
                                          [](void* p) { ocharDestroy(static_cast<ochar*>(p)); });
        std::string strFile = strDir + "/sql";
        olistAppend(plistFile,
                    olistCreateRefItem(plistFile, OLIST_REF_OWNED,
                                       ocharCreateFromFixed(strFile.data(), static_cast<int>(strFile.size()), 850)));
        obf* pbf = obfCreate(1);
        obfSet(pbf, 0);
        uint32_t ulRc = 0;
        vrkunloadLink* plink = vrkunloadCreateLink(VRKUNLOAD_T_AGGREGATE, psel, pbf, 1, plistFile, nullptr, &ulRc);
        ochar* pcharHost = ocharCreateFromFixed("host", 4, 850);
        EXPECT_EQ(vrkunloadInitLink(plink, 0, 1, pcharHost), 0u);
        vrkunload* punload = vrkunloadCreate(-1, 1, 1, 0, &ulRc);
        EXPECT_EQ(vrkunloadInitSelect(punload, 0, plink, VRKUNLOAD_S_DB2), 0u);
        vrkunloadUnit* punit = vrkunloadGiveUnit(punload);
        ASSERT_EQ(_vrkunloadInitUnit(punload), 0u);
        EXPECT_EQ(punload->aunloadSelect[0].iDb2FixedSize, c.iFixed);
        EXPECT_EQ(punload->aunloadSelect[0].iDb2VarSize, c.iVar);
        EXPECT_EQ(punit->iInSize, c.iFixed + c.iVar + 8);
        EXPECT_EQ(punit->iOutSize, 6 * punit->iInSize);
        orow* prowIn = oconvertGetRowIn(punit->apconvert[0]);
        std::vector<int32_t> offsets;
        for (int32_t i = 0; i < prowIn->iNbColumn; i++)
            offsets.push_back(prowIn->pcolDef[i].iOffset);
        EXPECT_EQ(offsets, c.offsets);
        // The unit's descriptors share one work buffer, as long as its
        // longest column needs, instead of one buffer each.
        orow* prowOut = oconvertGetRowOut(punit->apconvert[0]);
        ASSERT_GT(punit->iWorkSize, 0);
        for (int32_t i = 0; i < prowOut->iNbColumn; i++) {
            auto* pd = static_cast<vrkucoreData*>(prowOut->pcolDef[i].pData);
            EXPECT_EQ(pd->pcWorkBuffer, punit->pcWork) << i;
            EXPECT_TRUE(pd->boSharedWork) << i;
        }
        _vrkunloadDestroyUnit(punit);
        EXPECT_EQ(vrkunloadDestroy(punload), 0u);
        EXPECT_EQ(vrkunloadStopLink(plink, 0), 0u);
        vrkunloadDestroyLink(plink);
        ocharDestroy(pcharHost);
        obfDestroy(pbf);
    }
}

// Once the evaluator's pools have grown on the first record, the others cost
// no allocation: expansion, completion, WHERE, expressions, conversion (a
// DELIMITED record through the unit's record converter) and the gate write
// all work in the unit's own buffers. The unit's own page loop runs the
// SELECT twice, stopped by MAXROWS after its first row and over every page,
// and both runs cost the same allocations.
TEST_F(TablePart, RecordsAllocateNothing)
{
    struct Loop
    {
        uint64_t ulAllocations = 0;
        uint32_t ulPages = 0;
        TablePartRun r;
    };
    for (std::string strFormat : {"ASC", "DELIMITED"}) {
        SCOPED_TRACE(strFormat);
        auto loop = [&](const std::string& strLimit) {
            Loop l;
            EXPECT_LT(orcLevel(run(selectText("DATATS", "  SELECT I, VC, I + 1, LVC FROM TP.DMST WHERE I > 0;\n " +
                                                            strLimit + " OUTPUT(\"x\") FORMAT " + strFormat + "\n"))),
                      8)
                << strPrinted;
            l.r = unloadPart(1, true, nullptr, [&](vrkunload* punload) {
                uint32_t ulRc = _vrkunloadSetUp(punload);
                vrkunloadUnit* punit = vrkunloadGiveUnit(punload);
                if (ulRc == 0) {
                    l.ulPages = punload->pts->ulNbPages;
                    failallocArm(0);
                    _vrkunloadUnloadUnit(punit);
                    l.ulAllocations = failallocDisarm();
                    ulRc = punit->iRc;
                }
                _vrkunloadDestroyUnit(punit);
                EXPECT_EQ(vrktsDestroy(punload->pts, 0), 0);
                punload->pts = nullptr;
                return ulRc;
            });
            EXPECT_EQ(l.r.ulRc, 0u) << l.r.strMessages;
            return l;
        };
        Loop first = loop("MAXROWS 1");
        Loop all = loop("");
        EXPECT_EQ(lines(first.r.outputs.at(0)).size(), 1u);
        std::vector<std::string> want = manifest("TP.DMST");
        EXPECT_EQ(lines(all.r.outputs.at(0)).size(),
                  static_cast<size_t>(std::count_if(want.begin(), want.end(), [](const std::string& line) {
                      return std::stoll(line.substr(0, line.find('\t'))) > 0;
                  })));
        EXPECT_GT(all.ulPages, 2u);
        EXPECT_EQ(all.ulAllocations, first.ulAllocations);
    }
}

// Pages of [pv, pv + ulSize) that the process has touched.
size_t residentPages(const void* pv, size_t ulSize)
{
    size_t ulPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    uintptr_t uFirst = reinterpret_cast<uintptr_t>(pv) / ulPage * ulPage;
    size_t ulPages = (reinterpret_cast<uintptr_t>(pv) + ulSize - uFirst + ulPage - 1) / ulPage;
    std::vector<unsigned char> resident(ulPages);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(uFirst), ulPages * ulPage, resident.data()), 0);
    return static_cast<size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return c & 1; }));
}

// A unit's row buffers cost no page until a record reaches them: the first
// unit and a clone come out of set-up with their input, output and kept rows
// untouched, and the long-field table gives every one of them.
TEST_F(TablePart, UnitRowBuffersAreNotTouchedBySetUp)
{
    ASSERT_LT(
        orcLevel(run(selectText("DATATS", "  SELECT I, VC, LVC FROM TP.DMST;\n  OUTPUT(\"x\") FORMAT DELIMITED\n"))), 8)
        << strPrinted;
    TablePartRun r = unloadPart(2, true, nullptr, [&](vrkunload* punload) {
        uint32_t ulRc = _vrkunloadSetUp(punload);
        EXPECT_EQ(ulRc, 0u);
        vrkunloadUnit* punitClone = ulRc == 0 ? _vrkunloadCloneUnit(punload->punitFirst, 1, &ulRc) : nullptr;
        for (const vrkunloadUnit* punit :
             {static_cast<const vrkunloadUnit*>(punload->punitFirst), static_cast<const vrkunloadUnit*>(punitClone)}) {
            if (punit == nullptr)
                continue;
            SCOPED_TRACE(punit->iNumber);
            EXPECT_GT(punit->iOutSize, 65536);
            EXPECT_NE(punit->pcKeep, nullptr);
            for (auto [pc, iSize] : {std::pair{punit->pcIn, punit->iInSize}, std::pair{punit->pcOut, punit->iOutSize},
                                     std::pair{punit->pcKeep, punit->iInSize}})
                if (pc != nullptr) {
                    EXPECT_EQ(residentPages(pc, static_cast<size_t>(iSize)), 0u) << iSize;
                }
        }
        if (punitClone != nullptr)
            _vrkunloadDestroyUnit(punitClone);
        EXPECT_EQ(vrktsDestroy(punload->pts, 0), 0);
        punload->pts = nullptr;
        return ulRc;
    });
    EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
}

// Every allocation of an unload's creation may fail: each failure gives no
// unload, the memory code and its message (the callers, a forked child among
// them, have nothing else to say), and releases what was made (the leak
// checker sees the rest), whichever of its parts was made already.
TEST(UnloadCreate, EveryFailedAllocationGivesNoUnloadAndTheMemoryCode)
{
    failallocArm(0);
    uint32_t ulRc = 0;
    vrkunload* punload = vrkunloadCreate(0, 4, 3, 0, &ulRc);
    uint64_t ulAllocations = failallocDisarm();
    ASSERT_NE(punload, nullptr);
    EXPECT_EQ(vrkunloadDestroy(punload), 0u);
    ASSERT_GE(ulAllocations, 3u);
    for (uint64_t ulFail = 1; ulFail <= ulAllocations; ulFail++) {
        SCOPED_TRACE("allocation " + std::to_string(ulFail));
        ulRc = 0;
        PrintCapture capture;
        failallocArm(ulFail);
        punload = vrkunloadCreate(0, 4, 3, 0, &ulRc);
        failallocDisarm();
        EXPECT_EQ(punload, nullptr);
        EXPECT_EQ(ulRc, VRKUNLOAD_RC_MEMORY);
        EXPECT_EQ(capture.messages(), "VRKU430E MEMORY ALLOCATION ERROR \n");
        if (punload != nullptr)
            (void)vrkunloadDestroy(punload); // already a failure above
    }
}

// The clone of unit 2 of 4 runs out of memory: units 0 and 1 read every page
// to the end and are waited for, units 2 and 3 never exist, and the run
// reports the allocation failure.
TEST_F(TablePart, CloneThatFailsLeavesTheMadeUnitsToFinish)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    // Allocations of the set-up before the first clone, and of one clone.
    uint64_t ulSetUp = 0, ulClone = 0;
    TablePartRun r = unloadPart(4, true, nullptr, [&](vrkunload* punload) {
        failallocArm(0);
        uint32_t ulRc = _vrkunloadSetUp(punload);
        void* pArray = calloc(4, sizeof(void*)); // the run's array of units
        ulSetUp = failallocDisarm();
        free(pArray);
        ulRc = 0;
        failallocArm(0);
        vrkunloadUnit* punit = _vrkunloadCloneUnit(punload->punitFirst, 1, &ulRc);
        ulClone = failallocDisarm();
        _vrkunloadDestroyUnit(punit);
        EXPECT_EQ(vrktsDestroy(punload->pts, 0), 0);
        punload->pts = nullptr;
        return ulRc;
    });
    ASSERT_EQ(r.ulRc, 0u);
    ASSERT_GT(ulClone, 0u);
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT * FROM TP.ALLT;\n  OUTPUT(\"x\") FORMAT ASC\n"))), 8)
        << strPrinted;
    bool boHit = false;
    r = unloadPart(
        4, true, [&](vrkunload*) { failallocArm(ulSetUp + ulClone + 1); },
        [&](vrkunload* punload) {
            uint32_t ulRc = static_cast<uint32_t>(vrkunloadUnload(punload));
            boHit = failallocHit();
            failallocDisarm();
            return ulRc;
        });
    EXPECT_TRUE(boHit);
    EXPECT_EQ(r.ulRc, VRKUNLOAD_RC_MEMORY);
    EXPECT_NE(r.strMessages.find("VRKU430E"), std::string::npos) << r.strMessages;
    expectSameLines(lines(r.outputs.at(0)), manifest("TP.ALLT"));
}

// Memory that runs out anywhere in the run of a table part (set-up of the
// units and their converters, constants, clones, records) ends the run with
// its message and a code, or is absorbed with the same files: never a code
// without a message, a crash or a leak. Each run fails in a child of its own.
TEST_F(TablePart, EveryFailedAllocationOfTheRunEndsWithAMessageOrTheSameFiles)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT I, 'K', I + 1, VC FROM TP.ALLT WHERE I > 2;\n"
                                                    "  OUTPUT(\"x\") FORMAT DELIMITED\n"))),
              8)
        << strPrinted;
    auto runPart = [&] {
        failallocSuspend();
        TablePartRun r = unloadPart(
            2, true, [](vrkunload*) { failallocResume(); },
            [](vrkunload* punload) {
                uint32_t ulRc = static_cast<uint32_t>(vrkunloadUnload(punload));
                failallocDisarm();
                return ulRc;
            });
        FailallocRun result;
        result.ulRc = r.ulRc;
        // A failure must be explained by an error of its own; the rows of
        // the two units come in either order.
        for (const std::string& strLine : lines(r.strMessages))
            if (r.ulRc == 0 || (strLine.size() > 8 && std::strchr("ESF", strLine[7]) != nullptr))
                result.strMessages += strLine + "\n";
        for (const std::string& str : r.outputs) {
            std::vector<std::string> v = lines(str);
            std::sort(v.begin(), v.end());
            for (const std::string& strLine : v)
                result.strResult += strLine + "\n";
            result.strResult += "--\n";
        }
        return result;
    };
    FailallocTally tally;
    // Every allocation of this small run fails in turn.
    int64_t llAllocations = failallocSweepForked(runPart, 2000, &tally);
    std::printf("[ SWEEP    ] table part: %lld allocations; %s", static_cast<long long>(llAllocations),
                failallocTallyText(tally).c_str());
    EXPECT_GT(llAllocations, 0);
    EXPECT_GT(tally.ulFailed, 0u);
    EXPECT_EQ(tally.ulCrashes, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulSilent, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulNoMessage, 0u) << tally.strFirst;
    EXPECT_EQ(tally.ulLeaks, 0u) << tally.strFirst;
}

// Constants are converted once, by the first unit, and copied into every
// record by all four; the prepared bytes live until the last unit ends.
TEST_F(TablePart, ConstantsArePreparedOnceAndServeEveryUnit)
{
    ASSERT_LT(orcLevel(run(selectText("USERSPACE1", "  SELECT 'CONST', I, 12345 FROM TP.ALLT;\n  "
                                                    "OUTPUT(\"x\") FORMAT ASC\n"))),
              8)
        << strPrinted;
    TablePartRun r = unloadPart(4, false);
    EXPECT_EQ(r.ulRc, 0u) << r.strMessages;
    std::vector<std::string> v = records(r.outputs.at(0), manifest("TP.ALLT").size());
    ASSERT_FALSE(v.empty());
    for (const std::string& rec : v) {
        EXPECT_EQ(rec.substr(0, 5), "CONST");
        EXPECT_NE(rec.find("12345"), std::string::npos) << rec;
    }
}
