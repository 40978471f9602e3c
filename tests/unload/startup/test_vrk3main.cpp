#include "vrk3main.h"
#include "vrk3main_int.h"

#include "failalloc.h"
#include "msgs_capture.h"
#include "othread.h"
#include "ochaine.h"
#include "ochar.h"
#include "ostack.h"
#include "ostream.h"
#include "print_capture.h"
#include "vrk3args.h"
#include "vrk3config.h"
#include "vrk3token.h"
#include "olist.h"
#include "vrk3udb.h"
#include "vrkatom.h"
#include "vrkctrl.h"
#include "vrktask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(MainReport, EndReportOnlyAboveLevelFour)
{
    struct Case
    {
        uint32_t ulRc;
        int iLevel;
        const char* pzcMessage;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0x0110A003, 8, "VRKU366I ZAL RETURN CODE 8 (REASON CODE 0x110a003)\n"},
        {0x011E9001, 4, ""},
        {0x0124B001, 12, "VRKU366I ZAL RETURN CODE 12 (REASON CODE 0x124b001)\n"},
        {0x0124C000, 16, "VRKU366I ZAL RETURN CODE 16 (REASON CODE 0x124c000)\n"},
    };
    // Each failure here was explained where it was made; one that was not gets
    // a message of its own first (the end-to-end failure suite shows it).
    omsgsNoteErrorIssued();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulRc);
        EXPECT_EQ(orcLevel(c.ulRc), c.iLevel);
        PrintCapture print;
        MsgsCapture capture;
        _mainGetReturnCode(c.ulRc);
        // The report leaves deferred mode so that it is posted at once.
        EXPECT_EQ(print.text() + capture.text(), c.pzcMessage);
    }
    EXPECT_EQ(orcHigher(0x0110A002, 0x0124A002), 0x0110A002u);
    EXPECT_EQ(orcHigher(0x011E9001, 0x0124A002), 0x0124A002u);
    EXPECT_EQ(orcHigher(0, 0x011E9001), 0x011E9001u);
}

TEST(MainReport, HelpListsTheOptionsWithTabs)
{
    MsgsCapture capture;
    _mainZALHelpOption();
    std::string strHelp = capture.text();
    EXPECT_EQ(strHelp.rfind("Zal Data Extractor 02.02.003.02(051128) command line options:\n"
                            "\t-c|--catn\t\t\t\tspecify catalog node number\n",
                            0),
              0u);
    EXPECT_NE(strHelp.find("\t-part|--partition all|current|n,..,n\tspecify partitions\n"), std::string::npos);
    // Every option a user gives is listed, the README's -w among them.
    for (const char* pzcLine : {"\t-v|--version\t\t\t\tdisplay the version\n", "\t-w|--working-dir directory\t\t",
                                "\t-l|--local\t\t\t\t", "\t-z|--zcredits\t\t\t\t", "\t--verbose\t\t\t\t",
                                "\t-f|--file file\t\t\t\tspecify a control file (- for standard input)\n"})
        EXPECT_NE(strHelp.find(pzcLine), std::string::npos) << pzcLine;
    // Then what a run needs and what -t writes.
    EXPECT_NE(strHelp.find("\n\nA run needs -f (a control file) or -t (one table). -t [schema.]table unloads\n"
                           "the whole table as DELIMITED text to standard output, or into the file that\n-o names, "
                           "its LOB values into LOB files beside it."),
              std::string::npos);
    const std::string strLast = "installation directory.\n";
    EXPECT_EQ(strHelp.substr(strHelp.size() - strLast.size()), strLast);
    EXPECT_EQ(strHelp.find("--author"), std::string::npos);
}

TEST(MainTable, SelectTextQuotesEachName)
{
    struct Case
    {
        const char* pzcQualifier;
        const char* pzcTable;
        const char* pzcText;
    };
    const Case cases[] = {
        {"SCH", "TAB", "SELECT * FROM \"SCH\".\"TAB\" "},
        {nullptr, "TAB", "SELECT * FROM \"TAB\" "},
        {nullptr, "My Tab", "SELECT * FROM \"My Tab\" "},
        // An embedded double quote is doubled, so the name stays one identifier.
        {nullptr, "a\" FROM x; --", "SELECT * FROM \"a\"\" FROM x; --\" "},
        {"\"Q\"", "T", "SELECT * FROM \"\"\"Q\"\"\".\"T\" "},
    };
    for (const Case& c : cases) {
        ochar* pochar = _mainBuildSelectText(c.pzcQualifier, c.pzcTable, 1208);
        ASSERT_NE(pochar, nullptr);
        EXPECT_EQ(std::string(ocharGetBuffer(pochar), static_cast<size_t>(pochar->iSizeUsed)), c.pzcText);
        EXPECT_EQ(ocharGetCodePage(pochar), 1208);
        ocharDestroy(pochar);
    }
}

TEST(MainTable, TaskTreeHoldsOneStarSelect)
{
    tokenInitKeyword();
    vrkargs args{};
    args.boTable = 1;
    std::snprintf(args.acTable, sizeof args.acTable, "%s", "EMPLOYEE");
    args.boQualifier = 1;
    std::snprintf(args.acQualifier, sizeof args.acQualifier, "%s", "DB2INST1");
    vrktask* ptaskGlobal = _mainBuildTaskGlobal(&args);
    ASSERT_NE(ptaskGlobal, nullptr);
    EXPECT_EQ(ptaskGlobal->pname, gapnameTotalToken[TOKEN_GLOBAL]);
    vrkatom* patomType = vrktaskGetAtom(ptaskGlobal, gapnameTotalToken[TOKEN_TASKTYPE]);
    ASSERT_NE(patomType, nullptr);
    EXPECT_EQ(static_cast<int32_t>(vrkatomGetValue(patomType)), 9);

    ochaine* pchaine = vrktaskGetSubTasks(ptaskGlobal);
    ASSERT_NE(pchaine, nullptr);
    ASSERT_EQ(pchaine->iItemCount, 1);
    vrktask* ptaskUnload = static_cast<vrktask*>(pchaine->pitemTop);
    EXPECT_EQ(ptaskUnload->pname, gapnameTotalToken[TOKEN_UNLOAD]);
    EXPECT_EQ(ptaskUnload->ptaskOwner, ptaskGlobal);
    pchaine = vrktaskGetSubTasks(ptaskUnload);
    ASSERT_NE(pchaine, nullptr);
    ASSERT_EQ(pchaine->iItemCount, 1);
    vrktask* ptaskSelect = static_cast<vrktask*>(pchaine->pitemTop);
    EXPECT_EQ(ptaskSelect->pname, gapnameTotalToken[TOKEN_SELECT]);

    auto text = [&](int iSlot) {
        vrkatom* patom = vrktaskGetAtom(ptaskSelect, gapnameTotalToken[iSlot]);
        if (patom == nullptr)
            return std::string("<none>");
        return std::string(ocharGetBuffer(reinterpret_cast<ochar*>(vrkatomGetValue(patom))));
    };
    EXPECT_EQ(text(TOKEN_TBNAME), "EMPLOYEE");
    EXPECT_EQ(text(TOKEN_TBQUALIFIER), "DB2INST1");
    EXPECT_EQ(text(TOKEN_SELECTSQL), "SELECT * FROM \"DB2INST1\".\"EMPLOYEE\" ");
    vrkatom* patomSelect = vrktaskGetAtom(ptaskSelect, gapnameTotalToken[TOKEN_SELECT]);
    ASSERT_NE(patomSelect, nullptr);
    EXPECT_EQ(vrkatomGetType(patomSelect), static_cast<uint32_t>(AT_OCHAINE));
    ochaine* pchaineCols = reinterpret_cast<ochaine*>(vrkatomGetValue(patomSelect));
    EXPECT_EQ(pchaineCols->iItemCount, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pchaineCols->pData), 0xE2E3C1u);
    vrktaskDestroy(ptaskGlobal);
}

// A table request writes its LOBs to files beside the output, as location
// specifiers: LOBFILE named after the output (the table without -o), LOB IN
// the output's directory when it names one, LLS ON.
TEST(MainTable, LobsGoToFilesBesideTheOutput)
{
    tokenInitKeyword();
    struct Case
    {
        const char* pzcOutput; // none: standard output
        const char* pzcLobFile;
        const char* pzcLobPath; // none: the working directory
    };
    const Case cases[] = {
        {"/data/out/emp.del", "emp.del.lob", "/data/out/"},
        {"sub/emp", "emp.lob", "sub/"},
        {"emp.del", "emp.del.lob", nullptr},
        {"/emp.del", "emp.del.lob", "/"},
        {nullptr, "EMPLOYEE.lob", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pzcOutput != nullptr ? c.pzcOutput : "standard output");
        vrkargs args{};
        args.boTable = 1;
        std::snprintf(args.acTable, sizeof args.acTable, "%s", "EMPLOYEE");
        if (c.pzcOutput != nullptr) {
            args.boOutput = 1;
            args.pocharOutput = ocharCreateFromFixed(c.pzcOutput, static_cast<int>(std::strlen(c.pzcOutput)), 850);
            ASSERT_NE(args.pocharOutput, nullptr);
        }
        vrktask* ptaskGlobal = _mainBuildTaskGlobal(&args);
        ASSERT_NE(ptaskGlobal, nullptr);
        auto* ptaskUnload = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskGlobal)->pitemTop);
        auto* ptaskSelect = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskUnload)->pitemTop);
        vrkatom* patomLls = vrktaskGetAtom(ptaskSelect, gapnameTotalToken[TOKEN_LLS]);
        ASSERT_NE(patomLls, nullptr);
        EXPECT_EQ(static_cast<int32_t>(vrkatomGetValue(patomLls)), 1);
        vrkatom* patomNames = vrktaskGetAtom(ptaskSelect, gapnameTotalToken[TOKEN_LOBFILE]);
        ASSERT_NE(patomNames, nullptr);
        auto* plistNames = reinterpret_cast<olist*>(vrkatomGetValue(patomNames));
        ASSERT_EQ(plistNames->iItemCount, 1);
        auto* pcharName = static_cast<ochar*>(static_cast<olistRefItem*>(plistNames->pitemTop)->pRef);
        EXPECT_EQ(std::string(ocharGetBuffer(pcharName), static_cast<size_t>(pcharName->iSizeUsed)), c.pzcLobFile);
        vrkatom* patomPaths = vrktaskGetAtom(ptaskSelect, gapnameTotalToken[TOKEN_LOB]);
        if (c.pzcLobPath == nullptr) {
            EXPECT_EQ(patomPaths, nullptr);
        } else {
            ASSERT_NE(patomPaths, nullptr);
            auto* plistPaths = reinterpret_cast<olist*>(vrkatomGetValue(patomPaths));
            ASSERT_EQ(plistPaths->iItemCount, 1);
            auto* plob = static_cast<udbLobPath*>(static_cast<olistRefItem*>(plistPaths->pitemTop)->pRef);
            EXPECT_EQ(std::string(ocharGetBuffer(plob->pcharPath), static_cast<size_t>(plob->pcharPath->iSizeUsed)),
                      c.pzcLobPath);
        }
        // The tree goes as a control file's, its LOB paths with it.
        vrkcontrolDestroyTree(ptaskGlobal);
        ocharDestroy(args.pocharOutput);
    }
}

// Memory running out at any allocation of a table request's tree, names long
// enough to be allocated: no tree and nothing left behind, or the whole tree.
TEST(MainTable, EveryFailedAllocationGivesTheWholeTreeOrNone)
{
    tokenInitKeyword();
    for (const char* pzcOutput :
         {"/data/unloads/a-long-name-of-an-output-file.del", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(pzcOutput != nullptr ? pzcOutput : "standard output");
        vrkargs args{};
        args.boTable = 1;
        std::snprintf(args.acTable, sizeof args.acTable, "%s", "A_TABLE_WITH_A_LONG_NAME");
        args.boQualifier = 1;
        std::snprintf(args.acQualifier, sizeof args.acQualifier, "%s", "A_LONG_QUALIFIER");
        if (pzcOutput != nullptr) {
            args.boOutput = 1;
            args.pocharOutput = ocharCreateFromFixed(pzcOutput, static_cast<int>(std::strlen(pzcOutput)), 850);
            ASSERT_NE(args.pocharOutput, nullptr);
        }
        // The tree as text: its SELECT's atoms, in the task's order.
        auto describe = [](vrktask* ptaskGlobal) {
            auto* ptaskUnload = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskGlobal)->pitemTop);
            auto* ptaskSelect = static_cast<vrktask*>(vrktaskGetSubTasks(ptaskUnload)->pitemTop);
            std::string str;
            for (int iSlot : {TOKEN_FORMAT, TOKEN_TBNAME, TOKEN_TBQUALIFIER, TOKEN_SELECTSQL, TOKEN_SELECT, TOKEN_LLS,
                              TOKEN_LOBFILE, TOKEN_LOB})
                str += std::string(gapnameTotalToken[iSlot]) +
                       (vrktaskGetAtom(ptaskSelect, gapnameTotalToken[iSlot]) != nullptr ? " " : " none ");
            return str;
        };
        int64_t llAllocations = failallocSweep(
            [&]() {
                FailallocRun run;
                vrktask* ptaskGlobal = _mainBuildTaskGlobal(&args);
                failallocDisarm();
                if (ptaskGlobal == nullptr) {
                    run.ulRc = 1;
                    run.strMessages = "no tree"; // the request issues VRKU430E for it
                    return run;
                }
                run.strResult = describe(ptaskGlobal);
                vrkcontrolDestroyTree(ptaskGlobal);
                return run;
            },
            0);
        EXPECT_GT(llAllocations, 0);
        ocharDestroy(args.pocharOutput);
    }
}

// A control file with a byte its code page does not read is refused before
// it is parsed. Memory that runs out anywhere on the way ends the request
// with a memory message; it never lets the file through unchecked.
TEST(MainControlFile, EveryFailedAllocationOfTheByteCheckIsSaid)
{
    EXPECT_EQ(othreadInitPermissions(), 0);
    tokenInitKeyword();
    ASSERT_EQ(gconfig.gccsidMixed, 1208);
    char acTemplate[] = "/tmp/ctl_test_XXXXXX";
    int iFd = mkstemp(acTemplate);
    ASSERT_NE(iFd, -1);
    close(iFd);
    std::ofstream(acTemplate) << "GLOBAL LOCK NO;\nUNLOAD TABLESPACE USERSPACE1\n"
                                 "  SELECT * FROM DB2INST1.EMPLOYEE WHERE LASTNAME = 'caf\xE9';\n"
                                 "  OUTPUT(\"e.del\") FORMAT DEL;\n";
    vrkargs args{};
    std::snprintf(args.acFile, sizeof args.acFile, "%s", acTemplate);
    args.boLocal = 1;
    args.boNoExecute = 1;
    const std::string strRefused = "line 3 column 56 (byte 0xE9 is no character of CCSID 1208)";
    // The request's messages are not held: they go out as they come.
    int boDefered = omsgsSetDefered(0);
    {
        PrintCapture print;
        EXPECT_EQ(_mainZALFileOption(&args), MAIN_RC_SYNTAX);
        EXPECT_NE(print.text().find(strRefused), std::string::npos) << print.text();
    }
    // Strings are the start-up's own, and throw: only C allocations and ICU's fail.
    failallocCountNew(false);
    uint64_t ulHits = 0;
    bool boHit = true;
    for (uint64_t ul = 1; boHit; ul++) {
        PrintCapture print;
        failallocArm(ul);
        uint32_t ulRc = _mainZALFileOption(&args);
        failallocDisarm();
        boHit = failallocHit();
        ulHits += boHit;
        std::string strMessages = print.text();
        if (ulRc == MAIN_RC_MEMORY) {
            EXPECT_NE(strMessages.find("VRK0666F"), std::string::npos) << ul << strMessages;
        } else if (ulRc == MAIN_RC_SYSIN) {
            EXPECT_NE(strMessages.find("VRKU001E"), std::string::npos) << ul << strMessages;
        } else {
            EXPECT_EQ(ulRc, MAIN_RC_SYNTAX) << ul << strMessages;
            EXPECT_NE(strMessages.find(strRefused), std::string::npos) << ul << strMessages;
        }
    }
    failallocCountNew(true);
    omsgsSetDefered(boDefered);
    EXPECT_GT(ulHits, 1u);
    unlink(acTemplate);
}

class MainEcho : public testing::Test
{
protected:
    std::string strPath;
    void SetUp() override
    {
        EXPECT_EQ(othreadInitPermissions(), 0); // the file tools take the lock of this process
        char acTemplate[] = "/tmp/echo_test_XXXXXX";
        int iFd = mkstemp(acTemplate);
        ASSERT_NE(iFd, -1);
        close(iFd);
        strPath = acTemplate;
    }
    void TearDown() override { unlink(strPath.c_str()); }
    std::string echo(const std::string& strText)
    {
        FILE* pfile = std::fopen(strPath.c_str(), "wb");
        std::fwrite(strText.data(), 1, strText.size(), pfile);
        std::fclose(pfile);
        MsgsCapture capture;
        EXPECT_EQ(_mainCopySysinToSysprint(strPath.c_str()), 0u);
        std::string str = capture.text();
        size_t ulRuler = str.find('\n');
        return ulRuler == std::string::npos ? str : str.substr(ulRuler + 1);
    }
};

TEST_F(MainEcho, LinesAreCutIntoNumberedPieces)
{
    struct Case
    {
        std::string strText;
        std::string strEcho;
    };
    const std::string str133(133, 'a');
    const Case cases[] = {
        {"", "\n"},
        {"A;\nB;\n", "000001 A;\n000002 B;\n\n"},
        {"no line feed", "000001 no line feed\n\n"},
        {"\n\n", "000001 \n000002 \n\n"},
        // A line of exactly 133 bytes is followed by an empty numbered line.
        {str133 + "\nX\n", "000001 " + str133 + "\n000002 \n000003 X\n\n"},
        {std::string(300, 'b') + "\nX\n", "000001 " + std::string(133, 'b') + "\n000002 " + std::string(133, 'b') +
                                              "\n000003 " + std::string(34, 'b') + "\n000004 X\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText.substr(0, 20));
        EXPECT_EQ(echo(c.strText), c.strEcho);
    }
}

// Each message wakes the server: the lines travel in as few texts as hold
// them, every text ends at a line end, and a line with a NUL byte (where a
// text ends) goes alone so that the lines after it are not lost with it.
TEST_F(MainEcho, LinesTravelInFewTextsEndingAtLineEnds)
{
    auto texts = [&](const std::string& strText) {
        {
            std::ofstream out(strPath, std::ios::binary);
            out << strText;
        }
        MsgsCapture capture;
        EXPECT_EQ(_mainCopySysinToSysprint(strPath.c_str()), 0u);
        std::vector<std::string> v;
        for (uint32_t ul = 0; gpstackMessage != nullptr && ul < ostackGetCount(gpstackMessage); ul++)
            v.emplace_back(static_cast<const char*>(ostackGetAt(gpstackMessage, ul)));
        return v;
    };
    std::string strMany;
    for (int i = 1; i <= 300; i++)
        strMany += "SELECT * FROM T" + std::to_string(i) + ";\n";
    std::vector<std::string> v = texts(strMany);
    EXPECT_EQ(v.size(), 3u);
    std::string strAll;
    for (const std::string& str : v) {
        EXPECT_LE(str.size(), OMSGS_TEXT_MAX);
        EXPECT_EQ(str.back(), '\n');
        strAll += str;
    }
    EXPECT_EQ(std::count(strAll.begin(), strAll.end(), '\n'), 300 + 2); // ruler and closing empty line
    EXPECT_EQ(strAll.substr(strAll.size() - 28), "000300 SELECT * FROM T300;\n\n");

    v = texts("A;\n" + std::string("B\0C;\n", 5) + "D;\n");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].substr(v[0].size() - 11), "\n000001 A;\n");
    EXPECT_EQ(v[1], "000002 B");
    EXPECT_EQ(v[2], "000003 D;\n\n");
}

TEST_F(MainEcho, RulerMarksEveryColumnToOneHundredThirtyTwo)
{
    std::ofstream(strPath) << "x\n";
    MsgsCapture capture;
    ASSERT_EQ(_mainCopySysinToSysprint(strPath.c_str()), 0u);
    std::string strRuler = capture.text().substr(0, capture.text().find('\n'));
    EXPECT_EQ(strRuler.substr(0, 18), "       ----+----1-");
    EXPECT_EQ(strRuler.size(), 7u + 132u + 4u);
    // The two characters 12 stand at column 120 and push the rest right.
    EXPECT_EQ(strRuler.substr(strRuler.size() - 15), "12----+----13--");
    EXPECT_EQ(_mainCopySysinToSysprint("/nonexistent/ctl"), MAIN_RC_ECHO);
}

} // namespace

// The text sent to another host is the control file byte for byte: a file
// that ends in ';' without a line end, or in a byte 0xFF, keeps its last byte.
TEST(MainRemote, ControlTextTravelsWhole)
{
    const std::string cases[] = {"GLOBAL LOCK NO;", "UNLOAD TABLESPACE T;\n", std::string("A\xff", 2), "x", ""};
    for (const std::string& strText : cases) {
        SCOPED_TRACE(strText);
        ostream* pstream = ostreamCreateFromBuffer(strText.data(), static_cast<int32_t>(strText.size()));
        ASSERT_NE(pstream, nullptr);
        EXPECT_EQ(_mainStreamText(pstream), strText);
        ostreamDestroy(pstream);
    }
}
